/*
 * Drives ModIP's three calls against a fake sockets layer, with dialogs and process endings
 * recorded instead of carried out. Each test scripts the fake first, makes the call, then compares
 * the return value with the layer's call log, the texts shown and the exit codes. A failing
 * startsockets or stopsockets must do three things together: return false, show one message and
 * end with code 1. localaddress differs, reporting failure by an empty string alone. The last test
 * runs all three calls on one object and checks their order.
 */
#include "net/doubles/fakesocketslayer.h"
#include "net/modip.h"
#include "platform/doubles/doubles.h"

#include <QtTest>

using bw::ModIP;
using bw::test::FakeSocketsLayer;
using bw::test::RecordingDialogs;
using bw::test::RecordingProcessControl;

namespace {

// Every box this module shows is a plain OK message.
QStringList messages(const RecordingDialogs& dialogs) {
    QStringList texts;
    for (const auto& shown : dialogs.shown) {
        // A box of another kind is marked rather than dropped, so the comparison with the expected
        // text fails and shows what came in it.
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
    // Qt Test calls the _data slot first, then the slot of the same name once per row.
    void startsockets_data();
    void startsockets();
    void localaddress_data();
    void localaddress();
    void stopsockets_data();
    void stopsockets();
    void connectionOrder();
};

void TestModIP::startsockets_data() {
    QTest::addColumn<int>("startupResult");
    QTest::addColumn<int>("granted");
    // Empty means that start-up must succeed.
    QTest::addColumn<QString>("message");

    QTest::newRow("1.1 passes") << 0 << 0x0101 << QString();
    QTest::newRow("2.2 passes") << 0 << 0x0202 << QString();
    // The low byte is the major version and the high byte the minor, so 0x0002 is 2.0. As a plain
    // number it is below 0x0101, yet it must pass, while 0x0900 (0.9) is above it and must not.
    QTest::newRow("2.0 passes on its major") << 0 << 0x0002 << QString();
    QTest::newRow("1.0 too old") << 0 << 0x0001 << "Windows Sockets version 1.0";
    QTest::newRow("0.9 too old") << 0 << 0x0900 << "Windows Sockets version 0.9";
    QTest::newRow("0.255 too old") << 0 << 0xFF00 << "Windows Sockets version 0.255";
    // The granted version is a good one here, so only the start-up result can cause the refusal.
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

    // 257 is 0x0101, a request for version 1.1.
    QCOMPARE(layer.requestedVersion, quint16(257));
    // Holds for the refused rows too: no clean-up call follows a failed start.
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

// The address this machine sends from towards the server, as the routing
// table tells it: no host name, no lookup, no box.
void TestModIP::localaddress_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("expected");

    QTest::newRow("remote server") << "203.0.113.7"
                                   << "192.168.1.20"
                                   << "192.168.1.20";
    QTest::newRow("server on this machine") << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "127.0.0.1";
    // Bytes above 127 would come out negative if read as signed.
    QTest::newRow("bytes 0 and 255 unsigned") << "203.0.113.7"
                                              << "255.0.128.255"
                                              << "255.0.128.255";
    QTest::newRow("no route") << "203.0.113.7" << QString() << QString();
    QTest::newRow("route gives no address") << "203.0.113.7"
                                            << "0.0.0.0" << QString();
    QTest::newRow("route gives an IPv6 address") << "203.0.113.7"
                                                 << "fe80::1" << QString();
    // The route is usable here, so the empty result has to come from the null server address.
    QTest::newRow("server not resolved") << QString() << "192.168.1.20" << QString();
}

void TestModIP::localaddress() {
    QFETCH(QString, server);
    QFETCH(QString, route);
    QFETCH(QString, expected);

    FakeSocketsLayer layer;
    // With an empty route the fake keeps its initial state, which stands for no route.
    if (!route.isEmpty())
        layer.route = QHostAddress(route);
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    QCOMPARE(modip.localaddress(QHostAddress(server)), expected);
    QVERIFY(dialogs.shown.empty());
    QVERIFY(!process.ended());
    // Nothing is looked up by name.
    QVERIFY(layer.lookedUp.isEmpty());
    QVERIFY(!layer.calls.contains("gethostname"));
}

void TestModIP::stopsockets_data() {
    QTest::addColumn<int>("cleanupResult");
    QTest::addColumn<QString>("message");

    QTest::newRow("clean-up succeeds") << 0 << QString();
    // The trailing space is part of the expected text.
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
    // Comparing whole lists also catches a second box, or one shown on success.
    QCOMPARE(messages(dialogs), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(process.codes, message.isEmpty() ? std::vector<int>{} : std::vector<int>{1});
}

// The connection sequence runs the three once each, in this order.
void TestModIP::connectionOrder() {
    FakeSocketsLayer layer;
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    ModIP modip(layer, dialogs, process);

    layer.route = QHostAddress(QStringLiteral("192.168.0.5"));
    QVERIFY(modip.startsockets());
    QCOMPARE(modip.localaddress(QHostAddress(QStringLiteral("203.0.113.7"))),
             QStringLiteral("192.168.0.5"));
    QVERIFY(modip.stopsockets());
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(layer.calls, (QStringList{"startup", "localAddressTowards", "cleanup"}));
    QVERIFY(dialogs.shown.empty());
}

QTEST_GUILESS_MAIN(TestModIP)
#include "tst_modip.moc"
