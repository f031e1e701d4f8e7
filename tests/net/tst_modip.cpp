#include "net/modip.h"
#include "platform/doubles/doubles.h"
#include "net/doubles/fakesocketslayer.h"

#include <QtTest>

using bw::ModIP;
using bw::test::FakeSocketsLayer;
using bw::test::RecordingDialogs;
using bw::test::RecordingProcessControl;

namespace {

QByteArray ip(quint8 a, quint8 b, quint8 c, quint8 d) {
    return FakeSocketsLayer::ipv4(a, b, c, d);
}

// Every box this module shows is a plain OK message.
QStringList messages(const RecordingDialogs& dialogs) {
    QStringList texts;
    for (const auto& shown : dialogs.shown) {
        if (shown.kind != RecordingDialogs::Shown::Message)
            texts << QStringLiteral("<not a plain message> ") + shown.text;
        else
            texts << shown.text;
    }
    return texts;
}

} // namespace

class TestModIP : public QObject {
    Q_OBJECT

private slots:
    void startsockets_data();
    void startsockets();
    void localaddress_data();
    void localaddress();
    void stopsockets_data();
    void stopsockets();
    void loopbackOnlyHost_data();
    void loopbackOnlyHost();
    void connectionOrder();
};

void TestModIP::startsockets_data() {
    QTest::addColumn<int>("startupResult");
    QTest::addColumn<int>("granted");
    QTest::addColumn<QString>("message");

    QTest::newRow("1.1 passes") << 0 << 0x0101 << QString();
    QTest::newRow("2.2 passes") << 0 << 0x0202 << QString();
    QTest::newRow("2.0 passes on its major") << 0 << 0x0002 << QString();
    QTest::newRow("1.0 too old") << 0 << 0x0001 << "Windows Sockets version 1.0";
    QTest::newRow("0.9 too old") << 0 << 0x0900 << "Windows Sockets version 0.9";
    QTest::newRow("0.255 too old") << 0 << 0xFF00 << "Windows Sockets version 0.255";
    QTest::newRow("start-up refused") << 10091 << 0x0101 << "Winsock.dll Error.";
    QTest::newRow("start-up refused with -1") << -1 << 0x0101 << "Winsock.dll Error.";
}

void TestModIP::startsockets() {
    QFETCH(int, startupResult);
    QFETCH(int, granted);
    QFETCH(QString, message);

    FakeSocketsLayer layer;
    layer.startupResult = startupResult;
    layer.grantedVersion = static_cast<quint16>(granted);
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    const bool carriedOn = modip.startsockets();

    QCOMPARE(layer.requestedVersion, quint16(257));
    QCOMPARE(layer.calls, QStringList{"startup"});
    if (message.isEmpty()) {
        QVERIFY(carriedOn);
        QVERIFY(dialogs.shown.empty());
        QVERIFY(!process.ended());
    } else {
        QVERIFY(!carriedOn);
        QCOMPARE(messages(dialogs), QStringList{message});
        QCOMPARE(process.codes, std::vector<int>{1});
    }
}

void TestModIP::localaddress_data() {
    QTest::addColumn<int>("hostnameResult");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<QList<QByteArray>>("addresses");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");

    QTest::newRow("one address, no leading zeros")
        << 0 << 0 << true << QList<QByteArray>{ip(192, 168, 0, 5)} << "192.168.0.5" << QString();
    QTest::newRow("two addresses, the second wins")
        << 0 << 0 << true << QList<QByteArray>{ip(10, 0, 0, 1), ip(172, 16, 4, 9)} << "172.16.4.9"
        << QString();
    QTest::newRow("three addresses, the last wins")
        << 0 << 0 << true
        << QList<QByteArray>{ip(172, 16, 4, 9), ip(10, 0, 0, 1), ip(192, 168, 7, 70)}
        << "192.168.7.70" << QString();
    QTest::newRow("bytes 0 and 255 unsigned")
        << 0 << 0 << true << QList<QByteArray>{ip(255, 0, 128, 255)} << "255.0.128.255"
        << QString();
    QTest::newRow("all zero") << 0 << 0 << true << QList<QByteArray>{ip(0, 0, 0, 0)} << "0.0.0.0"
                              << QString();
    QTest::newRow("no address at all")
        << 0 << 0 << true << QList<QByteArray>{} << QString() << QString();
    QTest::newRow("host name error") << -1 << 10093 << true << QList<QByteArray>{ip(192, 168, 0, 5)}
                                     << QString() << "Windows Socket Error  10093";
    QTest::newRow("host name error code 0")
        << -1 << 0 << true << QList<QByteArray>{ip(192, 168, 0, 5)} << QString()
        << "Windows Socket Error  0";
    QTest::newRow("host name error negative code")
        << -1 << -7 << true << QList<QByteArray>{ip(192, 168, 0, 5)} << QString()
        << "Windows Socket Error -7";
    QTest::newRow("lookup fails") << 0 << 0 << false << QList<QByteArray>{} << QString()
                                  << "Winsock.dll error.";
}

void TestModIP::localaddress() {
    QFETCH(int, hostnameResult);
    QFETCH(int, errorCode);
    QFETCH(bool, resolves);
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    FakeSocketsLayer layer;
    layer.hostName = "bench-pc";
    layer.hostnameResult = hostnameResult;
    layer.errorCode = errorCode;
    layer.addresses = resolves ? std::optional(addresses) : std::nullopt;
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    const QString address = modip.localaddress(QStringLiteral("203.0.113.7"));

    QCOMPARE(address, expected);
    QCOMPARE(address.isNull() || address.isEmpty(), expected.isEmpty());
    QCOMPARE(messages(dialogs), message.isEmpty() ? QStringList{} : QStringList{message});
    QVERIFY(!process.ended());
    if (hostnameResult != 0)
        QVERIFY(layer.lookedUp.isEmpty());
    else
        QCOMPARE(layer.lookedUp, QList<QByteArray>{"bench-pc"});
    // None of these host lists is loopback-only, so no route is asked for.
    QVERIFY(layer.routedTowards.isEmpty());
}

void TestModIP::stopsockets_data() {
    QTest::addColumn<int>("cleanupResult");
    QTest::addColumn<QString>("message");

    QTest::newRow("clean-up succeeds") << 0 << QString();
    QTest::newRow("clean-up fails") << -1 << "Socket Error -1 occurred In Cleanup ";
    QTest::newRow("other value") << 10093 << "Socket Error 10093 occurred In Cleanup ";
}

void TestModIP::stopsockets() {
    QFETCH(int, cleanupResult);
    QFETCH(QString, message);

    FakeSocketsLayer layer;
    layer.cleanupResult = cleanupResult;
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    const bool carriedOn = modip.stopsockets();

    QCOMPARE(layer.calls, QStringList{"cleanup"});
    QCOMPARE(carriedOn, message.isEmpty());
    QCOMPARE(messages(dialogs), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(process.codes, message.isEmpty() ? std::vector<int>{} : std::vector<int>{1});
}

// A host name that only knows 127.x would have a remote server send its log
// to itself; the address that faces the server is used instead.
void TestModIP::loopbackOnlyHost_data() {
    QTest::addColumn<QList<QByteArray>>("addresses");
    QTest::addColumn<QString>("serverHost");
    QTest::addColumn<QByteArray>("serverName");
    QTest::addColumn<QList<QByteArray>>("serverAddresses");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("routedTowards");
    QTest::addColumn<QString>("expected");

    const QList<QByteArray> loop{ip(127, 0, 0, 1), ip(127, 0, 1, 1)};
    const QList<QByteArray> none;

    QTest::newRow("remote server: routed address")
        << loop << "203.0.113.7" << QByteArray() << none << "192.168.1.20"
        << "203.0.113.7"
        << "192.168.1.20";
    QTest::newRow("remote server with blanks around it")
        << loop << " 203.0.113.7 " << QByteArray() << none << "192.168.1.20"
        << "203.0.113.7"
        << "192.168.1.20";
    QTest::newRow("server by name: resolved, then routed")
        << loop << "game.example.net" << QByteArray("game.example.net")
        << QList<QByteArray>{ip(198, 51, 100, 4), ip(198, 51, 100, 5)} << "10.1.2.3"
        << "198.51.100.4"
        << "10.1.2.3";
    QTest::newRow("server on this machine: loopback kept")
        << loop << "127.0.0.1" << QByteArray() << none << "192.168.1.20" << QString()
        << "127.0.1.1";
    QTest::newRow("server on another loopback address")
        << loop << "127.5.5.5" << QByteArray() << none << "192.168.1.20" << QString()
        << "127.0.1.1";
    QTest::newRow("localhost by name: loopback kept")
        << loop << "localhost" << QByteArray("localhost") << QList<QByteArray>{ip(127, 0, 0, 1)}
        << "192.168.1.20" << QString() << "127.0.1.1";
    QTest::newRow("server unknown: loopback kept")
        << loop << QString() << QByteArray() << none << "192.168.1.20" << QString() << "127.0.1.1";
    QTest::newRow("server name does not resolve")
        << loop << "nowhere.invalid" << QByteArray() << none << "192.168.1.20" << QString()
        << "127.0.1.1";
    QTest::newRow("route fails: last address kept")
        << loop << "203.0.113.7" << QByteArray() << none << QString() << "203.0.113.7"
        << "127.0.1.1";
    QTest::newRow("route gives no address: last kept")
        << loop << "203.0.113.7" << QByteArray() << none << "0.0.0.0"
        << "203.0.113.7"
        << "127.0.1.1";
    QTest::newRow("a real address among them: plain last address")
        << QList<QByteArray>{ip(127, 0, 1, 1), ip(10, 0, 0, 2)} << "203.0.113.7" << QByteArray()
        << none << "192.168.1.20" << QString() << "10.0.0.2";
}

void TestModIP::loopbackOnlyHost() {
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(QString, serverHost);
    QFETCH(QByteArray, serverName);
    QFETCH(QList<QByteArray>, serverAddresses);
    QFETCH(QString, route);
    QFETCH(QString, routedTowards);
    QFETCH(QString, expected);

    FakeSocketsLayer layer;
    layer.addresses = addresses;
    if (!serverName.isEmpty())
        layer.otherHosts.insert(serverName, serverAddresses);
    if (!route.isEmpty())
        layer.route = QHostAddress(route);
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    QCOMPARE(modip.localaddress(serverHost), expected);

    QVERIFY(dialogs.shown.empty());
    QVERIFY(!process.ended());
    if (routedTowards.isEmpty())
        QVERIFY(layer.routedTowards.isEmpty());
    else
        QCOMPARE(layer.routedTowards, QList<QHostAddress>{QHostAddress(routedTowards)});
}

// The connection sequence runs the three once each, in this order.
void TestModIP::connectionOrder() {
    FakeSocketsLayer layer;
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    QVERIFY(modip.startsockets());
    QCOMPARE(modip.localaddress(), QStringLiteral("192.168.0.5"));
    QVERIFY(modip.stopsockets());
    QCOMPARE(layer.calls, (QStringList{"startup", "gethostname", "gethostbyname", "cleanup"}));
    QVERIFY(dialogs.shown.empty());
}

QTEST_GUILESS_MAIN(TestModIP)
#include "tst_modip.moc"
