// The rcon channel: opening through a host lookup, answers taken only from the
// server, ICMP's word that nothing listens at the server's port, and a lookup
// that answers after the channel has moved on.

#include "net/doubles/hostlookups.h"
#include "net/rconchannel.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using bw::QtHostLookup;
using bw::RconChannel;
using bw::test::HeldHostLookup;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// A loopback port nothing listens on: bound by the system's choice, then let go.
quint16 deadPort() {
    QUdpSocket probe;
    if (!probe.bind(kLoopback, 0))
        return 0;
    const quint16 port = probe.localPort();
    probe.close();
    return port;
}

// Opens `channel` towards 127.0.0.1:port and waits until it is open.
bool openTo(RconChannel& channel, quint16 port) {
    channel.open(QStringLiteral("127.0.0.1"), port);
    return QTest::qWaitFor([&] { return channel.state() != RconChannel::State::ResolvingHost; }) &&
           channel.isOpen();
}

// Takes the datagram the channel sent to `server` and answers it with `reply`.
bool answer(QUdpSocket& server, const QByteArray& reply) {
    if (!QTest::qWaitFor([&] { return server.hasPendingDatagrams(); }))
        return false;
    const QNetworkDatagram asked = server.receiveDatagram();
    return server.writeDatagram(reply, asked.senderAddress(), quint16(asked.senderPort())) ==
           reply.size();
}

} // namespace

class TstRconChannel : public QObject {
    Q_OBJECT
private slots:
    // Which senders the channel hears: the server's address and port only.
    void answersOnlyFromTheServer_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("samePort");
        QTest::addColumn<bool>("heard");
        QTest::newRow("the server") << "127.0.0.1" << true << true;
        QTest::newRow("another program on the server's host") << "127.0.0.1" << false << false;
        QTest::newRow("the server's port on another host") << "127.0.0.2" << true << false;
    }
    void answersOnlyFromTheServer() {
        QFETCH(QString, address);
        QFETCH(bool, samePort);
        QFETCH(bool, heard);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QUdpSocket server;
        QVERIFY(server.bind(kLoopback, 0));
        QVERIFY(openTo(channel, server.localPort()));
        QList<QByteArray> got;
        connect(&channel, &RconChannel::datagramArrived,
                [&](const QByteArray& datagram) { got << datagram; });

        // The server itself, unasked, or a socket of its own.
        QUdpSocket other;
        const bool isServer = QHostAddress(address) == kLoopback && samePort;
        if (!isServer)
            QVERIFY(other.bind(QHostAddress(address), samePort ? server.localPort() : 0));
        QUdpSocket& sender = isServer ? server : other;
        sender.writeDatagram("maybe", kLoopback, channel.localPort());
        // The server's own answer, sent after, shows the first was read.
        QVERIFY(channel.send("ask"));
        QVERIFY(answer(server, "answer"));
        QTRY_VERIFY(got.contains("answer"));
        QCOMPARE(got, heard ? (QList<QByteArray>{"maybe", "answer"}) : QList<QByteArray>{"answer"});
    }

    // Nothing listens at the server's port: the kernel's report comes as
    // unreachable(), the channel stays open, and a server that starts on that
    // port later is heard.
    void reportsAnUnreachablePortAndKeepsListening() {
        const quint16 port = deadPort();
        QVERIFY(port);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QVERIFY(openTo(channel, port));
        QSignalSpy unreachable(&channel, &RconChannel::unreachable);
        QSignalSpy got(&channel, &RconChannel::datagramArrived);
        QVERIFY(!channel.wasUnreachable());

        QVERIFY(channel.send("challenge rcon\n"));
        QTRY_COMPARE(unreachable.size(), 1);
        QVERIFY(channel.wasUnreachable());
        QVERIFY(channel.isOpen());

        QUdpSocket server;
        QVERIFY(server.bind(kLoopback, port));
        QVERIFY(channel.send("challenge rcon\n"));
        QVERIFY(answer(server, "challenge rcon 42\n"));
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first().at(0).toByteArray(), QByteArray("challenge rcon 42\n"));
        QVERIFY(!channel.wasUnreachable());
        QCOMPARE(unreachable.size(), 1);
    }

    // A report that has come in but not yet been read must not cost the next
    // datagram: the kernel would hand its error to that send instead.
    void aSendRightAfterAReportStillGoesOut() {
        const quint16 port = deadPort();
        QVERIFY(port);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QVERIFY(openTo(channel, port));
        QSignalSpy unreachable(&channel, &RconChannel::unreachable);
        // On loopback the report is queued before the send returns; the event
        // loop does not run between the two sends.
        QVERIFY(channel.send("first"));
        QUdpSocket server;
        QVERIFY(server.bind(kLoopback, port));
        QVERIFY(channel.send("second"));
        QTRY_VERIFY(server.hasPendingDatagrams());
        QCOMPARE(server.receiveDatagram().data(), QByteArray("second"));
        // The report of the first was still read.
        QTRY_COMPARE(unreachable.size(), 1);
    }

    // Once read, a report leaves nothing behind that wakes the event loop
    // again and again.
    void aReadReportLetsTheEventLoopSleep() {
        const quint16 port = deadPort();
        QVERIFY(port);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QVERIFY(openTo(channel, port));
        QSignalSpy unreachable(&channel, &RconChannel::unreachable);
        QVERIFY(channel.send("x"));
        QTRY_COMPARE(unreachable.size(), 1);

        int wakes = 0;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        const QMetaObject::Connection counting =
            connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakes; });
        QEventLoop idle;
        QTimer::singleShot(100, &idle, &QEventLoop::quit);
        idle.exec();
        disconnect(counting);
        // An idle loop wakes for its timer and little else; one kept awake
        // by the socket wakes thousands of times.
        QVERIFY2(wakes < 50, qPrintable(QString::number(wakes)));
        QCOMPARE(unreachable.size(), 1);
    }

    // Opening again and closing forget the report.
    void wasUnreachableIsForgottenOnCloseAndOpen_data() {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("opened again") << true;
    }
    void wasUnreachableIsForgottenOnCloseAndOpen() {
        QFETCH(bool, reopen);
        const quint16 port = deadPort();
        QVERIFY(port);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QVERIFY(openTo(channel, port));
        QVERIFY(channel.send("x"));
        QTRY_VERIFY(channel.wasUnreachable());
        if (reopen)
            channel.open(QStringLiteral("127.0.0.1"), port);
        else
            channel.close();
        QVERIFY(!channel.wasUnreachable());
    }

    // A handler that closes the channel on a report: nothing more is read
    // from the socket that was let go, and nothing breaks.
    void handlerClosesTheChannelOnAReport() {
        const quint16 port = deadPort();
        QVERIFY(port);
        QtHostLookup lookup;
        RconChannel channel(lookup);
        QVERIFY(openTo(channel, port));
        int reports = 0;
        connect(&channel, &RconChannel::unreachable, [&] {
            ++reports;
            channel.close();
        });
        QVERIFY(channel.send("a"));
        QVERIFY(channel.send("b"));
        QTRY_COMPARE(channel.state(), RconChannel::State::Closed);
        QTest::qWait(20);
        QCOMPARE(reports, 1);
        QCOMPARE(channel.localPort(), quint16(0));
        QVERIFY(!channel.send("c"));
    }

    // A lookup that answers after the channel has been closed, or opened
    // towards another host, changes nothing; only the latest open's answer
    // counts.
    void lateLookupAnswers_data() {
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("closed") << false << true;
        QTest::newRow("closed, then opened again") << true << true;
        QTest::newRow("opened again") << true << false;
    }
    void lateLookupAnswers() {
        QFETCH(bool, reopen);
        QFETCH(bool, closeFirst);
        HeldHostLookup lookup;
        RconChannel channel(lookup);
        channel.open(QStringLiteral("old.example"), 27015);
        if (closeFirst)
            channel.close();
        if (reopen)
            channel.open(QStringLiteral("new.example"), 27016);
        const RconChannel::State before = channel.state();
        QSignalSpy changed(&channel, &RconChannel::stateChanged);

        lookup.answer(0, QHostAddress(QStringLiteral("127.0.0.2")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(channel.state(), before);
        QCOMPARE(channel.localPort(), quint16(0));
        QVERIFY(!channel.send("x"));
        if (!reopen)
            return;
        lookup.answer(1, QHostAddress(QStringLiteral("127.0.0.3")));
        QVERIFY(channel.isOpen());
        QCOMPARE(channel.serverAddress(), QHostAddress(QStringLiteral("127.0.0.3")));
        QCOMPARE(channel.serverPort(), quint16(27016));
    }

    // A lookup that fails, or finds no address a server of these engines
    // speaks on, is an error that says which.
    void lookupThatFailsIsAnError_data() {
        QTest::addColumn<QString>("address"); // empty: the lookup failed
        QTest::addColumn<RconChannel::Failure>("failure");
        QTest::newRow("not found") << QString() << RconChannel::Failure::HostNotFound;
        QTest::newRow("IPv6 only") << QStringLiteral("::1") << RconChannel::Failure::NoIPv4;
    }
    void lookupThatFailsIsAnError() {
        QFETCH(QString, address);
        QFETCH(RconChannel::Failure, failure);
        HeldHostLookup lookup;
        RconChannel channel(lookup);
        channel.open(QStringLiteral("nowhere.invalid"), 27015);
        QCOMPARE(channel.state(), RconChannel::State::ResolvingHost);
        QCOMPARE(channel.failure(), RconChannel::Failure::None);
        lookup.answer(0, address.isEmpty() ? std::nullopt
                                           : std::optional<QHostAddress>(QHostAddress(address)));
        QCOMPARE(channel.state(), RconChannel::State::Error);
        QCOMPARE(channel.failure(), failure);
        QVERIFY(!channel.send("x"));
        // Opened again, the failure is forgotten until the lookup tells.
        channel.open(QStringLiteral("nowhere.invalid"), 27015);
        QCOMPARE(channel.failure(), RconChannel::Failure::None);
    }
};

QTEST_GUILESS_MAIN(TstRconChannel)
#include "tst_rconchannel.moc"
