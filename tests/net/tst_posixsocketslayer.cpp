#include "net/socketslayer.h"

#include <QtTest>

using bw::PosixSocketsLayer;

// Runs against this machine's own sockets layer; needs no network beyond loopback.
class TestPosixSocketsLayer : public QObject {
    Q_OBJECT

private slots:
    void startupGrantsOneOne();
    void hostNameIsThere();
    void localhostResolvesWithoutDuplicates();
    void routeTowardsLoopbackIsLoopback();
    void cleanupSucceeds();
};

void TestPosixSocketsLayer::startupGrantsOneOne() {
    PosixSocketsLayer layer;
    quint16 granted = 0;
    QCOMPARE(layer.startup(0x0101, &granted), 0);
    QCOMPARE(granted, quint16(0x0101));
}

void TestPosixSocketsLayer::hostNameIsThere() {
    PosixSocketsLayer layer;
    QByteArray name;
    QCOMPARE(layer.gethostname(name), 0);
    QVERIFY(!name.isEmpty());
    QVERIFY(!name.contains('\0'));
}

void TestPosixSocketsLayer::localhostResolvesWithoutDuplicates() {
    PosixSocketsLayer layer;
    const auto addresses = layer.gethostbyname("localhost");
    QVERIFY(addresses.has_value());
    const QByteArray loopback("\x7f\x00\x00\x01", 4);
    QVERIFY(addresses->contains(loopback));
    // getaddrinfo repeats an address once per protocol unless filtered.
    for (const QByteArray& address : *addresses) {
        QCOMPARE(address.size(), 4);
        QCOMPARE(addresses->count(address), 1);
    }
}

void TestPosixSocketsLayer::routeTowardsLoopbackIsLoopback() {
    PosixSocketsLayer layer;
    const auto local = layer.localAddressTowards(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(local.has_value());
    QCOMPARE(*local, QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(!layer.localAddressTowards(QHostAddress()).has_value());
}

void TestPosixSocketsLayer::cleanupSucceeds() {
    PosixSocketsLayer layer;
    QCOMPARE(layer.cleanup(), 0);
}

QTEST_GUILESS_MAIN(TestPosixSocketsLayer)
#include "tst_posixsocketslayer.moc"
