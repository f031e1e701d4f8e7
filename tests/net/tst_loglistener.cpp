// The program's one log port: binding with the first subscriber, routing each
// datagram to the console whose server sent it, the self-test, and letting go.

#include "net/loglistener.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using bw::LogListener;

namespace {

// A peer on this machine that sends from a fixed address and port, as a
// server sends its log from its game port.
struct Peer {
    explicit Peer(const QHostAddress& at) { QVERIFY(socket.bind(at, 0)); }
    void send(const LogListener& to, const QByteArray& bytes) {
        QCOMPARE(socket.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), to.port()),
                 qint64(bytes.size()));
    }
    QHostAddress address() const { return socket.localAddress(); }
    quint16 port() const { return socket.localPort(); }
    QUdpSocket socket;
};

// What one subscriber was handed, in order.
struct Inbox {
    LogListener::Deliver deliver() {
        return [this](const QByteArray& datagram) { got << QString::fromLatin1(datagram); };
    }
    QStringList got;
};

const QHostAddress kLoopback(QHostAddress::LocalHost);
// Other loopback addresses stand for other hosts.
const QHostAddress kHostB(QStringLiteral("127.0.0.2"));
const QHostAddress kHostC(QStringLiteral("127.0.0.3"));

} // namespace

class TstLogListener : public QObject {
    Q_OBJECT
private slots:
    void bindsWithTheFirstAndClosesWithTheLast() {
        LogListener logs(0);
        QVERIFY(!logs.isOpen());
        Inbox a, b;
        const int ida = logs.subscribe(kHostB, 27015, a.deliver());
        QVERIFY(logs.isOpen());
        const quint16 port = logs.port();
        QVERIFY(port != 0);
        const int idb = logs.subscribe(kHostB, 27016, b.deliver());
        QCOMPARE(logs.port(), port);
        logs.unsubscribe(ida);
        QVERIFY(logs.isOpen());
        logs.unsubscribe(idb);
        QVERIFY(!logs.isOpen());
        // The port is free again for anyone.
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    }

    void selfTestGoesToItsSenderOnly() {
        LogListener logs(0);
        Inbox a, b;
        logs.subscribe(kHostB, 27015, a.deliver());
        const int idb = logs.subscribe(kHostC, 27015, b.deliver());
        logs.sendSelfTest(idb);
        QTRY_COMPARE(b.got, QStringList{"Welcome to Bellwick\r\n"});
        QTest::qWait(20);
        QVERIFY(a.got.isEmpty());
    }

    // Every byte arrives as sent, up to the largest datagram UDP carries, and
    // an array a handler keeps holds its own datagram after later ones came.
    void bytesArriveAsSent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bytes that are no text") << QByteArray("\x80\xff\x00z", 4);
        QTest::newRow("a long log line") << QByteArray(1400, 'L');
        QByteArray largest(65507, '\0');
        for (qsizetype i = 0; i < largest.size(); ++i)
            largest[i] = char(i * 7);
        QTest::newRow("the largest datagram") << largest;
    }
    void bytesArriveAsSent() {
        QFETCH(QByteArray, bytes);
        LogListener logs(0);
        Peer server(kLoopback);
        QList<QByteArray> kept;
        logs.subscribe(server.address(), server.port(),
                       [&](const QByteArray& datagram) { kept << datagram; });
        server.send(logs, bytes);
        QTRY_COMPARE(kept.size(), 1);
        server.send(logs, "after");
        QTRY_COMPARE(kept.size(), 2);
        QCOMPARE(kept.first(), bytes);
        QCOMPARE(kept.last(), QByteArray("after"));
    }

    // Which subscribers get a datagram from (address, port): those with that
    // address and port, and no others. Another program on the server's host
    // sends from another port and must reach nobody, not even a console that
    // is alone on that address.
    void routing_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("subscribers");
        QTest::addColumn<QStringList>("expected");
        // "B:1" is host B at the first peer's port, "B:x" is host B at another port.
        QTest::newRow("address and port")
            << "B:1" << QStringList{"B:1", "B:x"} << QStringList{"B:1"};
        QTest::newRow("two consoles on one server")
            << "B:1" << QStringList{"B:1", "B:1", "B:x"} << QStringList{"B:1", "B:1"};
        QTest::newRow("other port, one console on the address")
            << "B:1" << QStringList{"B:x", "C:x"} << QStringList{};
        QTest::newRow("other port, two consoles on the address")
            << "B:1" << QStringList{"B:x", "B:y"} << QStringList{};
        QTest::newRow("stranger") << "C:1" << QStringList{"B:1", "B:x"} << QStringList{};
        QTest::newRow("loopback is no longer trusted as such")
            << "L:1" << QStringList{"B:1"} << QStringList{};
    }
    void routing() {
        QFETCH(QString, sender);
        QFETCH(QStringList, subscribers);
        QFETCH(QStringList, expected);
        const QHash<QChar, QHostAddress> hosts{{'B', kHostB}, {'C', kHostC}, {'L', kLoopback}};
        Peer peer(hosts[sender[0]]);
        LogListener logs(0);
        QMap<QString, Inbox> inboxes;
        for (const QString& s : subscribers) {
            const quint16 port = s[2] == '1' ? peer.port() : s[2] == 'x' ? 1 : 2;
            logs.subscribe(hosts[s[0]], port, inboxes[s].deliver());
        }
        peer.send(logs, "line\n");
        // A marker that always arrives tells when the first one has been read.
        Inbox marker;
        Peer markerPeer(QHostAddress(QStringLiteral("127.0.0.9")));
        logs.subscribe(markerPeer.address(), markerPeer.port(), marker.deliver());
        markerPeer.send(logs, "marker\n");
        QTRY_COMPARE(marker.got.size(), 1);
        // Each subscriber named once per datagram it got; subscribers with
        // the same name share an inbox.
        QStringList got;
        for (auto it = inboxes.cbegin(); it != inboxes.cend(); ++it) {
            for (qsizetype i = 0; i < it->got.size(); ++i)
                got << it.key();
        }
        QCOMPARE(got, expected);
    }

    // How many subscribers listen to one server, as consoles come and go.
    void subscribersForOneServer() {
        LogListener logs(0);
        Inbox inbox;
        QCOMPARE(logs.subscribersFor(kHostB, 27015), 0);
        const int first = logs.subscribe(kHostB, 27015, inbox.deliver());
        const int second = logs.subscribe(kHostB, 27015, inbox.deliver());
        logs.subscribe(kHostB, 27016, inbox.deliver());
        logs.subscribe(kHostC, 27015, inbox.deliver());
        QCOMPARE(logs.subscribersFor(kHostB, 27015), 2);
        QCOMPARE(logs.subscribersFor(kHostB, 27016), 1);
        QCOMPARE(logs.subscribersFor(kHostC, 27015), 1);
        QCOMPARE(logs.subscribersFor(kHostC, 27016), 0);
        // The same server written as an IPv4-mapped IPv6 address.
        QCOMPARE(logs.subscribersFor(QHostAddress(QStringLiteral("::ffff:127.0.0.2")), 27015), 2);
        QCOMPARE(logs.subscribersFor(QHostAddress(QHostAddress::LocalHostIPv6), 27015), 0);
        logs.unsubscribe(first);
        QCOMPARE(logs.subscribersFor(kHostB, 27015), 1);
        logs.unsubscribe(second);
        QCOMPARE(logs.subscribersFor(kHostB, 27015), 0);
        QCOMPARE(logs.subscribersFor(kHostB, 27016), 1);
        // Leaving twice counts once.
        logs.unsubscribe(second);
        QCOMPARE(logs.subscribersFor(kHostB, 27016), 1);
    }

    // A burst queued before the event loop runs comes out whole and in order,
    // including an empty datagram in the middle.
    void everyPendingDatagramInOrder() {
        LogListener logs(0);
        Inbox a;
        Peer server(kLoopback);
        logs.subscribe(server.address(), server.port(), a.deliver());
        constexpr int kCount = 200;
        for (int i = 0; i < kCount; ++i)
            server.send(logs, i == kCount / 2 ? QByteArray() : QByteArray::number(i));
        QTRY_COMPARE(a.got.size(), kCount);
        for (int i = 0; i < kCount; ++i)
            QCOMPARE(a.got.at(i), i == kCount / 2 ? QString() : QString::number(i));
    }

    // A burst that takes longer to hand out than one pass may run: the event
    // loop gets its turn in between, and every datagram still comes out once
    // and in order.
    void longBurstLetsTheEventLoopIn() {
        LogListener logs(0);
        Peer server(kLoopback);
        constexpr int kCount = 200;
        QList<int> got;
        int handledWhenTimerRan = -1;
        logs.subscribe(server.address(), server.port(), [&](const QByteArray& datagram) {
            if (got.isEmpty())
                QTimer::singleShot(0, [&] { handledWhenTimerRan = int(got.size()); });
            got << datagram.toInt();
            // A slow handler: 200 of them take far longer than a pass may.
            QElapsedTimer spent;
            spent.start();
            while (spent.nsecsElapsed() < 200000) {
            }
        });
        for (int i = 0; i < kCount; ++i)
            server.send(logs, QByteArray::number(i));
        QTRY_COMPARE(got.size(), kCount);
        for (int i = 0; i < kCount; ++i)
            QCOMPARE(got.at(i), i);
        // The timer started with the first datagram ran before the last came out.
        QVERIFY2(handledWhenTimerRan >= 1 && handledWhenTimerRan < kCount,
                 qPrintable(QString::number(handledWhenTimerRan)));
    }

    // The last console leaves while a burst is handed out: the rest of what
    // was read from that socket goes nowhere, not even to a console that
    // subscribes at once and so binds the port again.
    void lastConsoleLeavesMidBurst() {
        LogListener logs(0);
        Peer server(kLoopback);
        QStringList first;
        Inbox second;
        int id = 0;
        id = logs.subscribe(server.address(), server.port(), [&](const QByteArray& datagram) {
            first << QString::fromLatin1(datagram);
            if (first.size() == 3) {
                logs.unsubscribe(id);
                QVERIFY(!logs.isOpen());
                logs.subscribe(server.address(), server.port(), second.deliver());
            }
        });
        for (int i = 0; i < 10; ++i)
            server.send(logs, QByteArray::number(i));
        QTRY_COMPARE(first.size(), 3);
        QVERIFY(logs.isOpen());
        server.send(logs, "new");
        QTRY_COMPARE(second.got, QStringList{"new"});
        QCOMPARE(first, (QStringList{"0", "1", "2"}));
    }

    // A handler that closes another console while a datagram is handed
    // round: the closed one gets nothing more, and nothing breaks.
    void subscriberLeavesDuringDelivery() {
        LogListener logs(0);
        Peer server(kHostB);
        QStringList got;
        int second = 0;
        logs.subscribe(server.address(), server.port(), [&](const QByteArray&) {
            got << "first";
            logs.unsubscribe(second);
        });
        second = logs.subscribe(server.address(), server.port(),
                                [&](const QByteArray&) { got << "second"; });
        server.send(logs, "x\n");
        QTRY_COMPARE(got, QStringList{"first"});
    }

    void portHeldElsewhere_data() {
        QTest::addColumn<QHostAddress>("address");
        QTest::addColumn<int>("mode");
        QTest::newRow("all addresses")
            << QHostAddress(QHostAddress::AnyIPv4) << int(QAbstractSocket::DontShareAddress);
        QTest::newRow("loopback only") << kLoopback << int(QAbstractSocket::DontShareAddress);
        QTest::newRow("holder allows sharing")
            << QHostAddress(QHostAddress::AnyIPv4)
            << int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }
    void portHeldElsewhere() {
        QFETCH(QHostAddress, address);
        QFETCH(int, mode);
        QUdpSocket holder;
        QVERIFY(holder.bind(address, 0, QAbstractSocket::BindMode(mode)));

        LogListener logs(holder.localPort());
        Inbox a;
        const int id = logs.subscribe(kLoopback, holder.localPort(), a.deliver());
        QVERIFY(!logs.isOpen());
        QVERIFY(logs.bindFailed());
        logs.sendSelfTest(id);
        QTest::qWait(20);
        QVERIFY(a.got.isEmpty());

        // Once the holder lets go, the next subscriber binds it.
        holder.close();
        Inbox b;
        logs.subscribe(kHostB, 1, b.deliver());
        QVERIFY(logs.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstLogListener)
#include "tst_loglistener.moc"
