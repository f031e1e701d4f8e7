#include "net/socketslayer.h"

#include <QtTest>

using bw::PosixSocketsLayer;

// Runs against this machine's own sockets; needs no network beyond loopback.
class TestPosixSocketsLayer : public QObject {
    Q_OBJECT

private slots:
    void routeTowardsLoopbackIsLoopback();
};

void TestPosixSocketsLayer::routeTowardsLoopbackIsLoopback() {
    PosixSocketsLayer layer;
    const auto local = layer.localAddressTowards(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(local.has_value());
    QCOMPARE(*local, QHostAddress(QStringLiteral("127.0.0.1")));
    // A default-built QHostAddress is null, so the result must be empty, not some local address.
    QVERIFY(!layer.localAddressTowards(QHostAddress()).has_value());
}

QTEST_GUILESS_MAIN(TestPosixSocketsLayer)
#include "tst_posixsocketslayer.moc"
