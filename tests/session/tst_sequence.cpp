// The console against the practice server on loopback: the rcon channel, the
// whole connection sequence, its failures, and closing the window in each wait.

#include "console/consolerig.h"
#include "net/doubles/hostlookups.h"
#include "practice/practiceserver.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace bw;
using bw::practice::PracticeServer;
using test::ConsoleRig;

namespace {

// Index of the first line at or after `from` that equals `text`, or -1.
int find(const QStringList& lines, const QString& text, int from = 0) {
    // A start index equal to the list's size skips the loop and gives -1, which inOrder() relies
    // on once it has matched the last line and still wants more.
    for (int i = from; i < lines.size(); ++i) {
        if (lines[i] == text)
            return i;
    }
    return -1;
}

// True when `wanted` appears in `lines` in this order (other lines may stand between).
bool inOrder(const QStringList& lines, const QStringList& wanted, QString* missing) {
    int at = 0;
    for (const QString& w : wanted) {
        // Taking the earliest match is enough: it leaves the most lines over for the texts still
        // wanted.
        const int i = find(lines, w, at);
        if (i < 0) {
            *missing = w;
            return false;
        }
        // The search goes on behind the match, so a text wanted twice needs two separate lines. In
        // successfulRun "<- users|2" must be found once before the log setup and once more at the
        // end.
        at = i + 1;
    }
    return true;
}

// The default password is the one Server sets, so naming another makes a login the server refuses.
// Call it only after the server has started, because the port is not known before.
QString target(const PracticeServer& s, const QString& password = QStringLiteral("practice")) {
    return QStringLiteral("127.0.0.1:%1 %2").arg(s.port()).arg(password);
}

struct Server {
    Server() {
        // Port 0 leaves the choice of a free port to the system; target() reads the real one back
        // through port().
        server.setPort(0);
        server.setPassword(QStringLiteral("practice"));
        server.setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        // qFatal ends the whole program. A QVERIFY here would only leave the constructor, and the
        // test would go on against a server that is not running.
        if (!server.start())
            qFatal("practice server did not start");
    }
    PracticeServer server;
};

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot named like it. Each test builds its own rig, but the log port 27776 is shared
// by the whole machine, so tests that need it cannot run side by side with another program holding
// it.
class TestSequence : public QObject {
    Q_OBJECT
private slots:
    // The channel alone: commands go out as datagrams, answers fill the lists.
    void rconChannel() {
        Server s;
        ConsoleRig rig(target(s.server));
        ConsoleSession& session = rig.session();
        QVERIFY(session.openrcon());
        QCOMPARE(rig.coloured(),
                 (QStringList{"<- Opening: 127.0.0.1:" + QString::number(s.server.port()) + "|6",
                              "!> Connected!|8"}));
        // The window is not loaded here, so no connection sequence runs; the password is set by
        // hand for the commands, and the raw datagram compared below must contain it.
        session.state.rconpass = QStringLiteral("practice");
        s.server.addPlayer(QStringLiteral("Ann"));
        // The name has a letter that takes two bytes in UTF-8, so the comparison below fails if
        // the answer is decoded byte by byte. Rows count from 0 and user ids from 1: the second
        // player is row 1 with id 2.
        s.server.addPlayer(QString::fromUtf8("Zoë"));
        session.sendstring(QStringLiteral("users"));
        QTRY_COMPARE(session.roster().count(), 2);
        QCOMPARE(session.roster().name(1), QString::fromUtf8("Zoë"));
        QCOMPARE(session.roster().userId(1), QStringLiteral("2"));
        session.sendstring(QStringLiteral("maps *"));
        QTRY_COMPARE(session.maps().rowCount(), 2);
        QCOMPARE(rowText(session.maps(), 0), QStringLiteral("crossfire"));
        QVERIFY(rig.lines().contains(QStringLiteral("<- users")));
        QCOMPARE(s.server.received().first(),
                 QByteArray("\xFF\xFF\xFF\xFFrcon \"practice\" \"users\"\r\n"));

        // A wrong password: the server's refusal is shown like any answer.
        session.state.rconpass = QStringLiteral("wrong");
        session.sendstring(QStringLiteral("status"));
        QTRY_VERIFY(rig.lines().contains(QStringLiteral("-> Bad rcon_password.")));

        // A datagram from another sender changes nothing.
        const int before = rig.lines().size();
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        stranger.writeDatagram(
            QByteArray("\xFF\xFF\xFF\xFFl(fs) maps/evil.bsp\nuserid : uniqueid : name\n"),
            QHostAddress::LocalHost, session.rcon().localPort());
        // That nothing happens cannot be polled for: a QTRY check would pass at once, before the
        // datagram had time to arrive.
        QTest::qWait(200);
        QCOMPARE(rig.lines().size(), before);
        QCOMPARE(session.maps().rowCount(), 2);

        // A raw answer from the server itself is read; its unfinished tail is shown.
        s.server.injectAnswer(QByteArray("\xFF\xFF\xFF\xFFl(fs) maps/gasworks.bsp\npartial"));
        // The count goes from 2 to 3: a map line adds to the rows already there and does not start
        // the list again.
        QTRY_COMPARE(session.maps().rowCount(), 3);
        QTRY_COMPARE(rig.lines().last(), QStringLiteral("-> partial"));
    }

    // An ICMP port unreachable (nobody listens at the target) must not close
    // the channel: answers that come later are still read.
    void channelSurvivesUnreachablePort() {
        // Binding to port 0 and closing again yields a port number at which nobody listens.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 deadPort = probe.localPort();
        probe.close();
        ConsoleRig rig(QStringLiteral("127.0.0.1:%1 pw").arg(deadPort));
        QVERIFY(rig.session().openrcon());
        rig.session().sendstring(QStringLiteral("status"));
        // The pause lets an error caused by the first command come back before the second one is
        // sent and the channel's state is checked.
        QTest::qWait(100);
        rig.session().sendstring(QStringLiteral("status"));
        QCOMPARE(rig.session().rcon().state(), int(RconChannel::Open));
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, deadPort));
        rig.session().sendstring(QStringLiteral("status"));
        // The commands sent before this socket was bound are lost, so what waits here comes from
        // the third one.
        QTRY_VERIFY(server.hasPendingDatagrams());
        const QNetworkDatagram d = server.receiveDatagram();
        // The answer leaves from the socket bound to the target's own address and port; from any
        // other sender the channel would ignore it.
        server.writeDatagram(QByteArray("\xFF\xFF\xFF\xFFlstill here\n"), d.senderAddress(),
                             quint16(d.senderPort()));
        QTRY_VERIFY(rig.lines().contains(QStringLiteral("-> still here")));
    }

    void badPorts_data() {
        QTest::addColumn<QString>("connstring");
        QTest::newRow("zero") << "127.0.0.1:0 pw";
        // 65536 is one more than a 16-bit port can hold, so a conversion that wrapped would turn
        // it into 0.
        QTest::newRow("too large") << "127.0.0.1:65536 pw";
        QTest::newRow("not a number") << "127.0.0.1:http pw";
        QTest::newRow("sign") << "127.0.0.1:+27015 pw";
        QTest::newRow("missing") << "127.0.0.1 pw";
    }
    void badPorts() {
        QFETCH(QString, connstring);
        ConsoleRig rig(connstring);
        QVERIFY(!rig.session().openrcon());
        QCOMPARE(rig.lines().size(), 2);
        QVERIFY(rig.coloured().last().startsWith("!> Bad port: "));
        QVERIFY(rig.coloured().last().endsWith("|4"));
        QVERIFY(!rig.process.ended());
    }

    void unresolvedHost() {
        // This lookup gives no answer at all, so the wait has to run out, which is error 4; a
        // lookup that answers with a failure gives error 9 in the next test. The divisor 50
        // shortens the time limit.
        test::SilentHostLookup never;
        ConsoleRig rig(QStringLiteral("nowhere.invalid:27015 pw"), 50, &never);
        QVERIFY(!rig.session().openrcon());
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> Error connecting: #4|4"));
        QCOMPARE(rig.beeper.count, 0);
    }

    // A host that does not resolve: the lookup's failure is the channel's error.
    void hostDoesNotResolve() {
        test::FailingHostLookup fails;
        ConsoleRig rig(QStringLiteral("no-such-host.invalid:27015 pw"), 10, &fails);
        QVERIFY(!rig.session().openrcon());
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> Error connecting: #9|4"));
        QVERIFY(!rig.lines().contains("!> Connected!"));
    }

    // The whole sequence with the real time limits.
    void successfulRun() {
        Server s;
        s.server.addPlayer(QStringLiteral("Ann"));
        ConsoleRig rig(target(s.server), 1);
        // load() returns only when the sequence has ended, so the transcript can be read straight
        // after it.
        rig.window->load();
        const QString port = QString::number(s.server.port());
        QString missing;
        const QStringList transcript = rig.coloured();
        // The second line's text is not fixed, so it is wanted as whatever it is, and only its
        // colour is checked below.
        QVERIFY2(inOrder(transcript,
                         {"Bellwick - Build 9|3", transcript.value(1), "|4",
                          "<- Opening: 127.0.0.1:" + port + "|6", "!> Connected!|8",
                          "<- Trying rcon. . .|2", "<- users|2", "-> Good rcon :}|9",
                          "!> Preparing port. . .|6", "<- Telling server IP|2",
                          "<- logaddress 127.0.0.1 27776|2", "!> Waiting for response. . .|6",
                          "L> Welcome to Bellwick|3", "<- log on|2", "<- Requesting maps. . .|2",
                          "<- maps *|2", "M> maps/crossfire.bsp|1", "M> maps/datacore.bsp|1",
                          "<- users|2"},
                         &missing),
                 qPrintable(missing + "\n" + transcript.join('\n')));
        QVERIFY(transcript.value(1).endsWith("|3"));
        // First and last position being equal means that the maps were asked for exactly once.
        QCOMPARE(find(rig.lines(), "<- Requesting maps. . ."),
                 rig.lines().lastIndexOf("<- Requesting maps. . ."));
        // The sequence ends with sending the last "users"; its answer may still be under way,
        // hence the polling.
        QTRY_COMPARE(rig.session().roster().count(), 1);
        QCOMPARE(rig.session().roster().name(0), QStringLiteral("Ann"));
        QCOMPARE(rig.beeper.count, 0);
        QVERIFY(!rig.session().state.waiting);
        QCOMPARE(s.server.logAddress().port, quint16(27776));
        QVERIFY(s.server.loggingOn());
        // The password proof's answer was not shown and filled nothing.
        QCOMPARE(rig.lines().filter("-> userid : uniqueid : name").size(), 1);

        // From now on the server's log shows up as log lines.
        s.server.logEvent(QStringLiteral("World triggered \"Round_Start\""));
        // Each call fetches the pane's lines anew, as QTRY_VERIFY repeats it until the log
        // datagram has arrived. Only the start and the end are compared, since the part between
        // varies.
        auto logged = [&rig] {
            const QStringList lines = rig.lines();
            return std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
                return l.startsWith("L> log L ") && l.endsWith(": World triggered \"Round_Start\"");
            });
        };
        QTRY_VERIFY(logged());

        // Closing points the server's log back at itself.
        rig.window->close();
        QTRY_VERIFY(s.server.commands().contains("logaddress 127.0.0.1 27776"));
        QCOMPARE(s.server.logAddress().address, QHostAddress(QHostAddress::LocalHost));
    }

    void refusedPassword() {
        Server s;
        ConsoleRig rig(target(s.server, "wrong"));
        rig.window->load();
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> Bad rcon!|4"));
        QCOMPARE(rig.beeper.count, 1);
        // The password is proved before the log setup, so a refused one must stop the sequence
        // before any logaddress command.
        QVERIFY(s.server.commands().filter("logaddress").isEmpty());
        QVERIFY(!rig.session().state.waiting);
    }

    void serverNeverAnswers() {
        Server s;
        s.server.setDropAnswers(true);
        ConsoleRig rig(target(s.server));
        rig.window->load();
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> No response!|4"));
        // "<- users" as the line before the error shows that the sequence stopped at the password
        // proof and went no further.
        QCOMPARE(rig.lines().at(rig.lines().size() - 2), QStringLiteral("<- users"));
        QCOMPARE(rig.beeper.count, 1);
        QVERIFY(!rig.session().state.waiting);
    }

    void logPortTaken() {
        Server s;
        QUdpSocket holder;
        // Holding the log port without sharing keeps the session from receiving the server's log,
        // so the self-test gets no answer and "log on", which follows it, is not sent.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 27776, QUdpSocket::DontShareAddress));
        ConsoleRig rig(target(s.server));
        rig.window->load();
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> No response!|4"));
        QCOMPARE(rig.lines().at(rig.lines().size() - 2),
                 QStringLiteral("!> Waiting for response. . ."));
        QCOMPARE(rig.beeper.count, 1);
        QVERIFY(!s.server.commands().contains("log on"));
    }

    void mapsArriveOnSecondRequest() {
        Server s;
        // Only the first answer to "maps *" is lost, so the sequence must ask a second time and
        // then go on to its last request.
        s.server.setMapAnswerDropCount(1);
        ConsoleRig rig(target(s.server));
        rig.window->load();
        QCOMPARE(rig.lines().filter("<- Requesting maps. . .").size(), 2);
        QCOMPARE(s.server.commands().filter("maps *").size(), 2);
        QCOMPARE(rig.session().maps().rowCount(), 2);
        QCOMPARE(rig.lines().last(), QStringLiteral("<- users"));
    }

    // Closing the window ends whatever wait is under way: after the closing
    // echo nothing more is written, and nothing crashes.
    void closeDuringWait_data() {
        QTest::addColumn<QString>("wait");
        QTest::newRow("channel opening") << "open";
        QTest::newRow("password") << "password";
        QTest::newRow("self-test") << "selftest";
        QTest::newRow("maps") << "maps";
        QTest::newRow("map change") << "mapchange";
    }
    void closeDuringWait() {
        QFETCH(QString, wait);
        Server s;
        // The lookup and the socket stand before the rig so that they outlive it; the rig is
        // destroyed first and may use them until then.
        test::SilentHostLookup never;
        QUdpSocket holder;
        if (wait == "password")
            s.server.setDropAnswers(true);
        if (wait == "selftest")
            QVERIFY(holder.bind(QHostAddress::AnyIPv4, 27776, QUdpSocket::DontShareAddress));
        if (wait == "maps")
            s.server.setMapAnswerDropCount(1000);
        ConsoleRig rig(wait == "open" ? QStringLiteral("far.invalid:27015 x") : target(s.server), 1,
                       wait == "open" ? &never : nullptr);

        // Stays -1 if the timer does not fire or its QVERIFY fails, because that macro only leaves
        // the lambda; the check after the wait then fails the test.
        int linesAtClose = -1;
        // The timer fires inside the event loop that the wait itself runs, which waitDepth()
        // confirms. The maps row needs 1500 ms because the password and the self-test must be
        // through first; the others are already in their wait at 300 ms.
        QTimer::singleShot(wait == "maps" ? 1500 : 300, rig.window.get(), [&] {
            QVERIFY(rig.session().waitDepth() > 0);
            rig.window->close();
            linesAtClose = rig.lines().size();
        });
        // A map change needs only an open channel, so load() is left out. Closing during its wait
        // must also keep the changelevel command from being sent.
        if (wait == "mapchange") {
            QVERIFY(rig.session().openrcon());
            rig.session().changeMap(QStringLiteral("datacore"));
        } else {
            rig.window->load();
        }
        QVERIFY(linesAtClose > 0);
        QCOMPARE(rig.session().waitDepth(), 0);
        QVERIFY(rig.session().isClosed());
        // Time for anything left over from the ended wait to write a line, which the comparison
        // after it would notice.
        QTest::qWait(100);
        QCOMPARE(rig.lines().size(), linesAtClose);
        QVERIFY(rig.lines().contains("<- logaddress 127.0.0.1 27776"));
        QVERIFY(!rig.session().state.waiting);
        if (wait == "mapchange")
            QVERIFY(s.server.commands().filter("changelevel").isEmpty());
    }
};

// The rig builds a real window, so these tests need a full QApplication and not the guiless main.
QTEST_MAIN(TestSequence)
#include "tst_sequence.moc"
