// The console against the practice server on loopback: the rcon channel, the
// whole connection sequence, its failures, and closing the window in each wait.

#include "net/doubles/hostlookups.h"
#include "practice/practiceserver.h"
#include "session/doubles/recordingoutput.h"
#include "support/consolerig.h"
#include "support/practicerig.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace bw;
using bw::practice::PracticeServer;
using test::ConsoleRig;

namespace {

// Closing undoes what this console changed on the server's log targets, and
// nothing else: once it has set one, the echo of the undo is the last line;
// before that, closing sends nothing at all.
void verifyClosingLines(const QStringList& lines, bool targetSet) {
    const int echo = static_cast<int>(lines.lastIndexOf("<- logaddress 127.0.0.1 27776"));
    if (!targetSet) {
        QVERIFY2(echo < 0, qPrintable(lines.join('\n')));
        return;
    }
    QVERIFY2(echo >= 0, qPrintable(lines.join('\n')));
    QVERIFY2(echo == lines.size() - 1, qPrintable(lines.join('\n')));
}

// Index of the first line at or after `from` that equals `text`, or -1.
int find(const QStringList& lines, const QString& text, int from = 0) {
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
        const int i = find(lines, w, at);
        if (i < 0) {
            *missing = w;
            return false;
        }
        at = i + 1;
    }
    return true;
}

QString target(const PracticeServer& s, const QString& password = QStringLiteral("practice")) {
    return QStringLiteral("127.0.0.1:%1 %2").arg(s.port()).arg(password);
}

struct Server {
    Server() {
        server.setPort(0);
        server.setPassword(QStringLiteral("practice"));
        server.setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        if (!server.start())
            qFatal("practice server did not start");
    }
    PracticeServer server;
};

} // namespace

class TestSequence : public QObject {
    Q_OBJECT
private slots:
    // The channel alone: commands go out as datagrams, answers fill the lists.
    void rconChannel() {
        Server s;
        ConsoleRig rig(target(s.server));
        ConsoleSession& session = rig.session();
        QVERIFY(rig.open());
        QCOMPARE(rig.coloured(),
                 (QStringList{"<- Opening: 127.0.0.1:" + QString::number(s.server.port()) + "|6",
                              "!> Connected!|8"}));
        session.client().setPassword(QStringLiteral("practice"));
        s.server.addPlayer(QStringLiteral("Ann"));
        s.server.addPlayer(QString::fromUtf8("Zoë"));
        session.send(QStringLiteral("users"));
        QTRY_COMPARE(session.roster().count(), 2);
        QCOMPARE(session.roster().name(1), QString::fromUtf8("Zoë"));
        QCOMPARE(session.roster().userId(1), QStringLiteral("2"));
        session.send(QStringLiteral("maps *"));
        QTRY_COMPARE(session.maps().rowCount(), 2);
        QCOMPARE(rowText(session.maps(), 0), QStringLiteral("crossfire"));
        QVERIFY(rig.lines().contains(QStringLiteral("<- users")));
        QCOMPARE(s.server.received().first(),
                 QByteArray("\xFF\xFF\xFF\xFFrcon \"practice\" \"users\"\r\n"));

        // A wrong password: the server's refusal is shown like any answer.
        session.client().setPassword(QStringLiteral("wrong"));
        session.send(QStringLiteral("status"));
        QTRY_VERIFY(rig.lines().contains(QStringLiteral("-> Bad rcon_password.")));

        // A datagram from another host, or from another program on the
        // server's own host, changes nothing.
        const int before = rig.lines().size();
        for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
            QUdpSocket stranger;
            QVERIFY(stranger.bind(QHostAddress(QString::fromLatin1(from)), 0));
            stranger.writeDatagram(
                QByteArray("\xFF\xFF\xFF\xFFl(fs) maps/evil.bsp\nuserid : uniqueid : name\n"),
                QHostAddress::LocalHost, session.rcon().localPort());
        }
        QTest::qWait(200);
        QCOMPARE(rig.lines().size(), before);
        QCOMPARE(session.maps().rowCount(), 2);

        // A raw answer from the server itself is read; its unfinished tail is shown.
        s.server.injectAnswer(QByteArray("\xFF\xFF\xFF\xFFl(fs) maps/gasworks.bsp\npartial"));
        QTRY_COMPARE(session.maps().rowCount(), 3);
        QTRY_COMPARE(rig.lines().last(), QStringLiteral("-> partial"));
    }

    // An ICMP port unreachable (nobody listens at the target) must not close
    // the channel: answers that come later are still read.
    void channelSurvivesUnreachablePort() {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 deadPort = probe.localPort();
        probe.close();
        ConsoleRig rig(QStringLiteral("127.0.0.1:%1 pw").arg(deadPort));
        QVERIFY(rig.open());
        rig.session().send(QStringLiteral("status"));
        QTest::qWait(100);
        rig.session().send(QStringLiteral("status"));
        QVERIFY(rig.session().rcon().isOpen());
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, deadPort));
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(server.hasPendingDatagrams());
        const QNetworkDatagram d = server.receiveDatagram();
        server.writeDatagram(QByteArray("\xFF\xFF\xFF\xFFlstill here\n"), d.senderAddress(),
                             quint16(d.senderPort()));
        QTRY_VERIFY(rig.lines().contains(QStringLiteral("-> still here")));
    }

    void badPorts_data() {
        QTest::addColumn<QString>("connstring");
        QTest::newRow("zero") << "127.0.0.1:0 pw";
        QTest::newRow("too large") << "127.0.0.1:65536 pw";
        QTest::newRow("not a number") << "127.0.0.1:http pw";
        QTest::newRow("sign") << "127.0.0.1:+27015 pw";
        QTest::newRow("missing") << "127.0.0.1 pw";
    }
    void badPorts() {
        QFETCH(QString, connstring);
        ConsoleRig rig(connstring);
        QVERIFY(!rig.open());
        QCOMPARE(rig.lines().size(), 2);
        QVERIFY(rig.coloured().last().startsWith("!> Bad port: "));
        QVERIFY(rig.coloured().last().endsWith("|4"));
        QVERIFY(!rig.process.ended());
    }

    void unresolvedHost() {
        test::SilentHostLookup never;
        ConsoleRig rig(QStringLiteral("nowhere.invalid:27015 pw"), 50, &never);
        QVERIFY(!rig.open());
        QCOMPARE(rig.coloured().last(),
                 QStringLiteral("!> Error connecting: #4 (looking up nowhere.invalid took longer "
                                "than 5 s)|4"));
        QCOMPARE(rig.beeper.count, 0);
    }

    // A host that does not resolve: the lookup's failure is the channel's error.
    void hostDoesNotResolve() {
        test::FailingHostLookup fails;
        ConsoleRig rig(QStringLiteral("no-such-host.invalid:27015 pw"), 10, &fails);
        QVERIFY(!rig.open());
        QCOMPARE(rig.coloured().last(),
                 QStringLiteral("!> Error connecting: #9 (the host name no-such-host.invalid did "
                                "not resolve)|4"));
        QVERIFY(!rig.lines().contains("!> Connected!"));
    }

    // The whole sequence with the real time limits.
    void successfulRun() {
        Server s;
        s.server.addPlayer(QStringLiteral("Ann"));
        ConsoleRig rig(target(s.server), 1);
        rig.runSequence();
        const QString port = QString::number(s.server.port());
        const QString logPort = QString::number(rig.logs.port());
        QString missing;
        const QStringList transcript = rig.coloured();
        QVERIFY2(inOrder(transcript,
                         {"Bellwick - Build 9|3", transcript.value(1), "|4",
                          "<- Opening: 127.0.0.1:" + port + "|6", "!> Connected!|8",
                          "<- Trying rcon. . .|2", "<- users|2", "-> Good rcon :}|9",
                          "!> Preparing port. . .|6", "<- Telling server IP|2",
                          "<- logaddress 127.0.0.1 " + logPort + "|2",
                          "!> Waiting for response. . .|6", "L> Welcome to Bellwick|3",
                          "<- log on|2", "<- Requesting maps. . .|2", "<- maps *|2",
                          "M> maps/crossfire.bsp|1", "M> maps/datacore.bsp|1", "<- users|2"},
                         &missing),
                 qPrintable(missing + "\n" + transcript.join('\n')));
        QVERIFY(transcript.value(1).endsWith("|3"));
        QCOMPARE(find(rig.lines(), "<- Requesting maps. . ."),
                 rig.lines().lastIndexOf("<- Requesting maps. . ."));
        QTRY_COMPARE(rig.session().roster().count(), 1);
        QCOMPARE(rig.session().roster().name(0), QStringLiteral("Ann"));
        QCOMPARE(rig.beeper.count, 0);
        QVERIFY(!rig.session().state.waiting);
        QCOMPARE(s.server.logAddress().port, rig.logs.port());
        QVERIFY(s.server.loggingOn());
        // The password proof's answer was not shown and filled nothing.
        QCOMPARE(rig.lines().filter("-> userid : uniqueid : name").size(), 1);

        // From now on the server's log shows up as log lines.
        s.server.logEvent(QStringLiteral("World triggered \"Round_Start\""));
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
        rig.runSequence();
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> Bad rcon!|4"));
        QCOMPARE(rig.beeper.count, 1);
        QVERIFY(s.server.commands().filter("logaddress").isEmpty());
        QVERIFY(!rig.session().state.waiting);
    }

    void serverNeverAnswers() {
        Server s;
        s.server.setDropAnswers(true);
        ConsoleRig rig(target(s.server));
        rig.runSequence();
        // The dialect is still unknown: the server may be one that stays
        // silent on a wrong password, and the operator is told so.
        const QStringList lines = rig.lines();
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{"<- users", "!> No response!",
                              "!> A server without rcon challenge does not answer a wrong "
                              "password: check the password"}));
        QVERIFY(rig.coloured().last().endsWith("|4"));
        QCOMPARE(rig.beeper.count, 1);
        QVERIFY(!rig.session().state.waiting);
    }

    // The log port held by another program is said at once, not after two
    // waits of 5 s that end in "No response!".
    void logPortTaken() {
        Server s;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
        ConsoleRig rig(target(s.server), 10, nullptr, holder.localPort());
        rig.runSequence();
        QCOMPARE(rig.coloured().last(),
                 QStringLiteral("!> The log port %1 is in use by another program: no players or "
                                "chat can arrive|4")
                     .arg(holder.localPort()));
        QCOMPARE(rig.beeper.count, 1);
        QVERIFY(!s.server.commands().contains("log on"));
        QVERIFY(s.server.commands().filter("logaddress").isEmpty());
    }

    // Without an address towards the server, nothing tells it to log here.
    void noLocalAddress() {
        Server s;
        ConsoleRig rig(target(s.server));
        rig.sockets.route.reset();
        rig.runSequence();
        QCOMPARE(rig.coloured().last(),
                 QStringLiteral("!> This machine has no address towards the server: its log "
                                "cannot reach this console|4"));
        QVERIFY(s.server.commands().filter("logaddress").isEmpty());
        QCOMPARE(rig.session().sequence().step(), ConnectionSequence::Step::Failed);
    }

    void mapsArriveOnSecondRequest() {
        Server s;
        s.server.setMapAnswerDropCount(1);
        ConsoleRig rig(target(s.server));
        rig.runSequence();
        QCOMPARE(rig.lines().filter("<- Requesting maps. . .").size(), 2);
        QCOMPARE(s.server.commands().filter("maps *").size(), 2);
        QCOMPARE(rig.session().maps().rowCount(), 2);
        QCOMPARE(rig.lines().filter(QRegularExpression("^<- ")).last(), QStringLiteral("<- users"));
    }

    // Closing the window in any step of the sequence ends it there: the
    // closing echo is the last line, nothing else is sent, and a server
    // answer that comes later writes nothing.
    void closeInEveryStep_data() {
        QTest::addColumn<ConnectionSequence::Step>("step");
        QTest::newRow("channel opening") << ConnectionSequence::Step::OpeningChannel;
        QTest::newRow("password") << ConnectionSequence::Step::CheckingPassword;
        QTest::newRow("log port") << ConnectionSequence::Step::OpeningLogPort;
        QTest::newRow("self-test") << ConnectionSequence::Step::AwaitingSelfTest;
        QTest::newRow("maps") << ConnectionSequence::Step::RequestingMaps;
    }
    void closeInEveryStep() {
        QFETCH(ConnectionSequence::Step, step);
        Server s;
        s.server.addPlayer(QStringLiteral("Ann"));
        ConsoleRig rig(target(s.server), 1);
        ConnectionSequence& sequence = rig.session().sequence();
        int linesAtClose = -1;
        QList<ConnectionSequence::Step> seen;
        connect(&sequence, &ConnectionSequence::stepChanged, this,
                [&](ConnectionSequence::Step now) {
                    seen << now;
                    if (now == step && linesAtClose < 0) {
                        rig.window->close();
                        linesAtClose = rig.lines().size();
                    }
                });
        rig.window->load();
        QTRY_VERIFY(linesAtClose > 0);
        QCOMPARE(sequence.step(), ConnectionSequence::Step::Closed);
        QVERIFY(rig.session().isClosed());
        QVERIFY(!rig.session().state.waiting);
        // Long enough for any answer, self-test or map retry that was under way.
        QTest::qWait(300);
        QCOMPARE(rig.lines().size(), linesAtClose);
        verifyClosingLines(rig.lines(), step != ConnectionSequence::Step::OpeningChannel &&
                                            step != ConnectionSequence::Step::CheckingPassword);
        QCOMPARE(seen.last(), ConnectionSequence::Step::Closed);
        QCOMPARE(seen.count(step), 1);
        // The server heard nothing the pane does not show as sent.
        for (const QString& command : s.server.commands())
            QVERIFY2(rig.lines().contains("<- " + command), qPrintable(command));
        QCOMPARE(rig.logs.subscriberCount(), 0);
        QVERIFY(!rig.logs.isOpen());
    }

    // Closing in any wait of the sequence, the program ending on the next
    // pass (the window goes with it): once this console has told the server
    // to log here, the server has the undo, whatever was still on its way or
    // unanswered, and logs here no more; before that it hears nothing.
    void closeInEveryWaitUndoesTheLogTarget_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("wait");
        for (const Dialect dialect : {Dialect::Classic, Dialect::Challenge, Dialect::Plain}) {
            for (const char* wait :
                 {"password", "logaddress", "self-test", "log on", "maps unanswered", "players"})
                QTest::addRow("%s, %s", qPrintable(dialectName(dialect)), wait)
                    << dialect << QString::fromLatin1(wait);
        }
    }
    void closeInEveryWaitUndoesTheLogTarget() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, wait);
        using Step = ConnectionSequence::Step;
        test::PracticeRig practice(dialect);
        if (wait == "maps unanswered")
            practice.server.setMapAnswerDropCount(1000);
        ConsoleRig rig(practice.target(dialect));
        const QMap<QString, Step> steps{
            {"password", Step::CheckingPassword},      {"logaddress", Step::OpeningLogPort},
            {"self-test", Step::AwaitingSelfTest},     {"log on", Step::RequestingMaps},
            {"maps unanswered", Step::RequestingMaps}, {"players", Step::Finished}};
        const Step at = steps.value(wait);
        bool closed = false;
        quint16 logPort = 0;
        const auto close = [&] {
            logPort = rig.logs.port();
            rig.window->close();
            QTimer::singleShot(0, this, [&] { rig.window.reset(); });
        };
        connect(&rig.session().sequence(), &ConnectionSequence::stepChanged, this, [&](Step now) {
            if (now != at || closed)
                return;
            closed = true;
            if (wait == "maps unanswered") // well into the wait for the map list
                QTimer::singleShot(RconClient::kInFlight / 20, this, close);
            else if (wait == "players") // the last table is asked for after this
                QTimer::singleShot(0, this, close);
            else
                close();
        });
        rig.window->load();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window, 10000);
        if (wait == "password") {
            QTest::qWait(200);
            QVERIFY(practice.server.commands().filter("logaddress").isEmpty());
            return;
        }
        const QString undo = dialect == Dialect::Challenge
                                 ? QStringLiteral("logaddress_del 127.0.0.1 %1").arg(logPort)
                                 : QStringLiteral("logaddress 127.0.0.1 27776");
        QTRY_VERIFY2(practice.server.commands().contains(undo),
                     qPrintable(practice.server.commands().join('\n')));
        for (const practice::Endpoint& target : practice.server.logTargets())
            QVERIFY(target.port != logPort);
    }

    // Closing while a wait runs out its time, rather than as it starts.
    void closeDuringWait_data() {
        QTest::addColumn<QString>("wait");
        QTest::newRow("channel opening") << "open";
        QTest::newRow("password") << "password";
        QTest::newRow("maps") << "maps";
        QTest::newRow("map change") << "mapchange";
    }
    void closeDuringWait() {
        QFETCH(QString, wait);
        Server s;
        test::SilentHostLookup never;
        if (wait == "password")
            s.server.setDropAnswers(true);
        if (wait == "maps")
            s.server.setMapAnswerDropCount(1000);
        ConsoleRig rig(wait == "open" ? QStringLiteral("far.invalid:27015 x") : target(s.server), 1,
                       wait == "open" ? &never : nullptr);

        using Step = ConnectionSequence::Step;
        const Step expected = wait == "open"       ? Step::OpeningChannel
                              : wait == "password" ? Step::CheckingPassword
                                                   : Step::RequestingMaps;
        if (wait == "mapchange") {
            QVERIFY(rig.open());
            rig.session().changeMap(QStringLiteral("datacore"));
            QVERIFY(rig.session().mapChangePending());
        } else {
            rig.window->load();
            QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), expected, 10000);
        }
        // Well into the wait, after every event that could end it early.
        QTest::qWait(wait == "maps" ? 1500 : 300);
        if (wait != "mapchange")
            QCOMPARE(rig.session().sequence().step(), expected);
        rig.window->close();
        const int linesAtClose = rig.lines().size();
        QVERIFY(rig.session().isClosed());
        QVERIFY(!rig.session().sequence().isWaiting());
        QVERIFY(!rig.session().mapChangePending());
        QTest::qWait(wait == "mapchange" ? 2500 : 200);
        QCOMPARE(rig.lines().size(), linesAtClose);
        verifyClosingLines(rig.lines(), wait == "maps");
        QVERIFY(!rig.session().state.waiting);
        if (wait == "mapchange")
            QVERIFY(s.server.commands().filter("changelevel").isEmpty());
    }

    // An operator command answered while the self-test is awaited: the answer
    // and the log line mark different things, so the sequence goes on.
    void answerDuringSelfTestIsNoFalseNoResponse() {
        Server s;
        ConsoleRig rig(target(s.server), 1);
        bool sent = false;
        connect(&rig.session().sequence(), &ConnectionSequence::stepChanged, this,
                [&](ConnectionSequence::Step now) {
                    if (now == ConnectionSequence::Step::AwaitingSelfTest && !sent) {
                        sent = true;
                        rig.session().send(QStringLiteral("status"));
                    }
                });
        rig.runSequence();
        QVERIFY(sent);
        QCOMPARE(rig.session().sequence().step(), ConnectionSequence::Step::Finished);
        QVERIFY(!rig.lines().contains("!> No response!"));
    }

    // Two consoles on two servers of one host share the log port; each sees
    // only its own server's players and chat, and closing one leaves the
    // other listening.
    void twoConsolesShareTheLogPort() {
        PracticeServer first, second;
        for (PracticeServer* p : {&first, &second}) {
            p->setPort(0);
            p->setPassword(QStringLiteral("practice"));
            p->setMaps({QStringLiteral("crossfire")});
            QVERIFY(p->start());
        }
        test::CountingBeeper beeper;
        test::FastClock clock(10);
        test::RecordingDialogs dialogs;
        test::RecordingProcessControl process;
        test::FakeSocketsLayer sockets;
        sockets.route = QHostAddress(QHostAddress::LocalHost);
        QtHostLookup lookup;
        LogListener logs(0);
        PasswordGuard guard;
        const ConsoleSession::Services services{beeper,  clock,  dialogs, process,
                                                sockets, lookup, logs,    guard};
        test::RecordingOutput panesA, panesB;
        ConsoleSession a(panesA, services, parseTarget(target(first)));
        ConsoleSession b(panesB, services, parseTarget(target(second)));
        a.init();
        b.init();
        using Step = ConnectionSequence::Step;
        QTRY_COMPARE_WITH_TIMEOUT(a.sequence().step(), Step::Finished, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b.sequence().step(), Step::Finished, 10000);
        QCOMPARE(logs.subscriberCount(), 2);
        QCOMPARE(first.logAddress().port, logs.port());
        QCOMPARE(second.logAddress().port, logs.port());
        // The last users answers are in before any player joins.
        auto usersRead = [](const test::RecordingOutput& p) {
            return p.textsOf(LineKind::Answer).contains(QStringLiteral("0 users"));
        };
        QTRY_VERIFY(usersRead(panesA) && usersRead(panesB));

        const int ann = first.addPlayer(QStringLiteral("Ann"));
        second.addPlayer(QStringLiteral("Bob"));
        first.playerSay(ann, QStringLiteral("hello from one"));
        QTRY_COMPARE(a.roster().count(), 1);
        QTRY_COMPARE(b.roster().count(), 1);
        QTRY_VERIFY(!panesA.chats.empty());
        QCOMPARE(a.roster().name(0), QStringLiteral("Ann"));
        QCOMPARE(b.roster().name(0), QStringLiteral("Bob"));
        QCOMPARE(panesA.chats.back().message, QStringLiteral("hello from one"));
        QVERIFY(panesB.chats.empty());

        a.close();
        QCOMPARE(logs.subscriberCount(), 1);
        QVERIFY(logs.isOpen());
        const int bob2 = second.addPlayer(QStringLiteral("Cy"));
        second.playerSay(bob2, QStringLiteral("still here"));
        QTRY_COMPARE(b.roster().count(), 2);
        QTRY_VERIFY(!panesB.chats.empty());
        QCOMPARE(a.roster().count(), 1);
        b.close();
        QVERIFY(!logs.isOpen());
    }
};

QTEST_MAIN(TestSequence)
#include "tst_sequence.moc"
