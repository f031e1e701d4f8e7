/*
 * Drives LogChannel through real UDP sockets on this machine at the fixed port LogChannel::kPort,
 * so that port must be free when the tests run. A typical test opens a channel, attaches a spy to
 * datagramArrived, sends from a chosen loopback address and lets QTRY_COMPARE run the event loop
 * until the signal comes. The cases cover decoding, which senders are let through, order within a
 * burst and a port that is already taken.
 */
#include "net/logchannel.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using bw::LogChannel;

namespace {

// A datagram that reaches the channel from `from`, as a peer on this machine.
void sendFrom(const QHostAddress& from, const QByteArray& bytes) {
    QUdpSocket peer;
    // Port 0 lets the system pick a free source port. A failed check here returns from this helper
    // alone; the calling test carries on.
    QVERIFY(peer.bind(from, 0));
    QCOMPARE(peer.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), LogChannel::kPort),
             qint64(bytes.size()));
}

// 127.0.0.2 is a loopback address, but not the one the channel trusts.
const QHostAddress kStranger(QStringLiteral("127.0.0.2"));
const QHostAddress kLoopback(QHostAddress::LocalHost);

} // namespace

class TstLogChannel : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheLogPort();
    void selfTestArrivesDecoded();
    void bytesDecodeAsWindows1252();
    void strangerDropped();
    void serverAddressAccepted_data();
    void serverAddressAccepted();
    void everyPendingDatagramInOrder();
    void portHeldElsewhere_data();
    void portHeldElsewhere();
};

void TstLogChannel::opensOnTheLogPort() {
    LogChannel channel;
    QCOMPARE(channel.state(), 0);
    channel.open();
    QCOMPARE(channel.state(), 1);
    channel.open(); // a second open keeps the bound socket
    QCOMPARE(channel.state(), 1);

    // An exclusive bind from outside has to fail, which shows that the port is really held, beyond
    // what state() reports.
    QUdpSocket other;
    QVERIFY(
        !other.bind(QHostAddress::AnyIPv4, LogChannel::kPort, QAbstractSocket::DontShareAddress));
}

void TstLogChannel::selfTestArrivesDecoded() {
    LogChannel channel;
    channel.open();
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    channel.sendSelfTest();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("Welcome to Bellwick\r\n"));
}

void TstLogChannel::bytesDecodeAsWindows1252() {
    LogChannel channel;
    channel.open();
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    // The explicit length keeps the zero byte, where a plain C string would end after two bytes.
    // 0x80 becomes U+20AC, 0xff becomes U+00FF, and the zero stays a character of its own.
    sendFrom(kLoopback, QByteArray("\x80\xff\x00z", 4));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString::fromUtf8("\u20ac\u00ff") + QChar(0) + "z");
}

void TstLogChannel::strangerDropped() {
    LogChannel channel;
    channel.open();
    channel.setServerAddress(QHostAddress("192.0.2.7"));
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    sendFrom(kStranger, "stranger\n");
    // Loopback keeps order: once the second one is in, the first was read.
    sendFrom(kLoopback, "local\n");
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("local\n"));
}

void TstLogChannel::serverAddressAccepted_data() {
    QTest::addColumn<QHostAddress>("server");
    QTest::newRow("IPv4") << kStranger;
    // Names the same host as kStranger, so it has to match a datagram sent from plain 127.0.0.2.
    QTest::newRow("IPv4-mapped IPv6") << QHostAddress("::ffff:127.0.0.2");
}

void TstLogChannel::serverAddressAccepted() {
    QFETCH(QHostAddress, server);
    LogChannel channel;
    channel.open();
    channel.setServerAddress(server);
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    sendFrom(kStranger, "from the server\n");
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("from the server\n"));
}

// A burst queued before the event loop runs must come out whole and in order,
// including an empty datagram in the middle.
void TstLogChannel::everyPendingDatagramInOrder() {
    LogChannel channel;
    channel.open();
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i)
        sendFrom(kLoopback, i == kCount / 2 ? QByteArray() : QByteArray::number(i));
    // The empty datagram at index 100 must raise the signal too; if it were skipped, the count
    // would stop at 199 and this would time out.
    QTRY_COMPARE(spy.count(), kCount);
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(spy.at(i).at(0).toString(), i == kCount / 2 ? QString() : QString::number(i));
}

void TstLogChannel::portHeldElsewhere_data() {
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<int>("mode");
    QTest::newRow("all addresses")
        << QHostAddress(QHostAddress::AnyIPv4) << int(QAbstractSocket::DontShareAddress);
    QTest::newRow("loopback only") << kLoopback << int(QAbstractSocket::DontShareAddress);
    QTest::newRow("holder allows sharing")
        << QHostAddress(QHostAddress::AnyIPv4)
        << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void TstLogChannel::portHeldElsewhere() {
    QFETCH(QHostAddress, address);
    QFETCH(int, mode);
    QUdpSocket holder;
    QVERIFY(holder.bind(address, LogChannel::kPort, QAbstractSocket::BindMode(mode)));

    LogChannel channel;
    QSignalSpy spy(&channel, &LogChannel::datagramArrived);
    channel.open();
    QVERIFY(channel.state() != 1);
    channel.sendSelfTest();
    // Sent straight to the port, so the holder has something to receive whatever the self-test
    // did.
    sendFrom(kLoopback, "to the holder\n");
    QTRY_VERIFY(holder.hasPendingDatagrams());
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);

    // Once the holder lets go, opening again succeeds.
    holder.close();
    // The same channel object is used again, so a failed open must leave it able to retry.
    channel.open();
    QCOMPARE(channel.state(), 1);
}

QTEST_GUILESS_MAIN(TstLogChannel)
#include "tst_logchannel.moc"
