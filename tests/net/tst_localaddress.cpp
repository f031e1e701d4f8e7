/*
 * Runs LocalAddress against a fake sockets layer, so the answers do not depend on the network
 * setup of the machine running the tests. Each data row gives a server, the route the fake reports
 * and the expected text; towards() loads the route, asks once and compares.
 */
#include "net/doubles/fakesocketslayer.h"
#include "net/localaddress.h"

#include <QtTest>

using bw::LocalAddress;
using bw::test::FakeSocketsLayer;

// The address the server is told to send its log to: the one the routing
// table picks towards it, and nothing when that is no usable IPv4 address.
class TestLocalAddress : public QObject {
    Q_OBJECT

private slots:
    void towards_data();
    void towards();
};

void TestLocalAddress::towards_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("expected");

    QTest::newRow("remote server") << "203.0.113.7"
                                   << "192.168.1.20"
                                   << "192.168.1.20";
    QTest::newRow("server on this machine") << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "127.0.0.1";
    // Read as signed bytes, 255 would become -1 and 128 would become -128, and the dotted text
    // would show it.
    QTest::newRow("bytes 0 and 255 unsigned") << "203.0.113.7"
                                              << "255.0.128.255"
                                              << "255.0.128.255";
    QTest::newRow("no route") << "203.0.113.7" << QString() << QString();
    QTest::newRow("route gives no address") << "203.0.113.7"
                                            << "0.0.0.0" << QString();
    QTest::newRow("route gives an IPv6 address") << "203.0.113.7"
                                                 << "fe80::1" << QString();
    // The empty server cell becomes a null QHostAddress, so a usable route alone must not produce
    // an address.
    QTest::newRow("server not resolved") << QString() << "192.168.1.20" << QString();
}

void TestLocalAddress::towards() {
    QFETCH(QString, server);
    QFETCH(QString, route);
    QFETCH(QString, expected);

    FakeSocketsLayer layer;
    // Cleared first, so an empty route cell leaves the fake with no route at all.
    layer.route.reset();
    if (!route.isEmpty())
        layer.route = QHostAddress(route);
    const LocalAddress local(layer);

    QCOMPARE(local.towards(QHostAddress(server)), expected);
}

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "tst_localaddress.moc"
