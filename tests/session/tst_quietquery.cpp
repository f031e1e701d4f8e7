// Asking the server quietly, reading its listings, and running the
// connection sequence again: a session against the practice server.

#include "session/quietquery.h"
#include "support/sessionrig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(bw::Dialect)
Q_DECLARE_METATYPE(bw::RconClient::Verdict)

using Rig = test::SessionRig;

class TestQuietQuery : public QObject {
    Q_OBJECT
private slots:
    void listedNames_data() {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("cvarlist") << QStringList{"CVar List",
                                                 "--------------",
                                                 "sv_gravity      :      800, sv",
                                                 "mp_timelimit    :   30.000, sv",
                                                 "hostname        : My Server, a",
                                                 "--------------",
                                                 "  3 Total CVars",
                                                 "CvarList ? for syntax"}
                                  << QStringList{"sv_gravity", "mp_timelimit", "hostname"};
        QTest::newRow("cmdlist padded to 16")
            << QStringList{"Command List",      "--------------",   "changelevel     ",
                           "+attack         ",  "kick            ", "--------------",
                           "  3 Total Commands"}
            << QStringList{"changelevel", "+attack", "kick"};
        QTest::newRow("unknown command")
            << QStringList{"Unknown command \"cvarlist\""} << QStringList{};
        QTest::newRow("cut short after the first ruler")
            << QStringList{"CVar List", "--------------", "sv_aim : 0, sv", "sv_aim : 0, sv"}
            << QStringList{"sv_aim"};
        QTest::newRow("open engine: no rulers, a count at the end")
            << QStringList{"", " sv_gravity                       \"800\" server gravity",
                           " mp_timelimit                     \"30\" game rule", "", "2 cvars"}
            << QStringList{"sv_gravity", "mp_timelimit"};
        QTest::newRow("nothing before the count") << QStringList{"0 commands"} << QStringList{};
        QTest::newRow("no words but names")
            << QStringList{"--------------", "two words here", "3rd", "", "ok.name", "---------"}
            << QStringList{"two", "ok.name"};
    }
    void listedNames() {
        QFETCH(QStringList, answer);
        QTEST(bw::listedNames(answer), "names");
    }

    // The answer is collected, not shown, and the command leaves no echo,
    // in whichever dialect the server speaks.
    void askCollectsWithoutATrace_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::newRow("classic") << practice::Dialect::Classic;
        QTest::newRow("challenge") << practice::Dialect::Challenge;
        QTest::newRow("plain") << practice::Dialect::Plain;
    }
    void askCollectsWithoutATrace() {
        QFETCH(practice::Dialect, dialect);
        Rig rig(dialect);
        QVERIFY(rig.runSequence());
        QTRY_COMPARE(rig.session->roster().count(), 0);
        QTest::qWait(100); // the sequence's last answer is in
        const QStringList before = rig.mainLines();
        QuietQuery& quiet = rig.session->quietQuery();
        QStringList answer;
        bool done = false;
        QVERIFY(quiet.ask(QStringLiteral("cvarlist"), [&](const QStringList& lines) {
            answer = lines;
            done = true;
        }));
        QVERIFY(quiet.isCollecting());
        // One question at a time.
        QVERIFY(!quiet.ask(QStringLiteral("cmdlist"), [](const QStringList&) {}));
        QTRY_VERIFY(done);
        QVERIFY(!quiet.isCollecting());
        // Only the server's own log tells of the command, as it does of any.
        const QStringList after = rig.mainLines().mid(before.size());
        for (const QString& line : after)
            QVERIFY2(line.startsWith("log: ") && line.contains("cvarlist"), qPrintable(line));
        QVERIFY(rig.server.commands().contains(QStringLiteral("cvarlist")));
        const QStringList names = bw::listedNames(answer);
        QVERIFY2(names.contains(QStringLiteral("sv_gravity")), qPrintable(answer.join('\n')));
        QVERIFY(names.contains(QStringLiteral("tfc_clanbattle_ceasefire")));

        // Once it has ended, answers are shown again.
        rig.session->send(QStringLiteral("sv_gravity"));
        QTRY_VERIFY(rig.mainLines().contains("answer: \"sv_gravity\" is \"800\""));
        QVERIFY(!rig.mainLines().contains("answer: CVar List"));
    }

    // Stopped early, the query hands over what came and takes no more.
    void stopEndsTheCollection() {
        Rig rig;
        QVERIFY(rig.runSequence());
        QuietQuery& quiet = rig.session->quietQuery();
        rig.server.setAnswerDelay(200);
        int calls = 0;
        QStringList answer{"not called"};
        QVERIFY(quiet.ask(QStringLiteral("cvarlist"), [&](const QStringList& lines) {
            ++calls;
            answer = lines;
        }));
        quiet.stop();
        QCOMPARE(calls, 1);
        QCOMPARE(answer, QStringList{});
        QTRY_VERIFY(rig.mainLines().contains("answer: CVar List"));
        QCOMPARE(calls, 1);
    }

    // The datagrams of an answer may overtake each other: the open engine's
    // end mark can come before the lines it closes, and the collection still
    // holds the whole answer. (With every datagram held behind the next one,
    // the blank line that ends the status table comes after the end mark.)
    void endMarkOvertakingItsLinesEndsNothing() {
        Rig rig(practice::Dialect::Plain);
        QVERIFY(rig.runSequence());
        rig.server.addPlayer(QStringLiteral("Ann"));
        rig.server.addPlayer(QStringLiteral("Bob"));
        QTRY_COMPARE(rig.session->roster().count(), 2);
        QTest::qWait(100);
        rig.server.setReorderPercent(100);
        QuietQuery& quiet = rig.session->quietQuery();
        QStringList answer;
        bool done = false;
        QVERIFY(quiet.ask(QStringLiteral("status"), [&](const QStringList& lines) {
            answer = lines;
            done = true;
        }));
        QTRY_VERIFY(done);
        QVERIFY2(answer.contains(QString()), qPrintable(answer.join('|')));
        // Every row, however the datagrams came.
        QCOMPARE(answer.filter(QRegularExpression("\\t +Ann\\t")).size() +
                     answer.filter(QRegularExpression("\\t +Bob\\t")).size(),
                 2);
    }

    // An answer the asker can tell is complete (a table whose footer counts
    // its rows, all in) ends the collection at once, without the wait for
    // silence; one that is not complete yet waits on.
    void completeAnswerEndsWithoutSilence() {
        // Silence lasts half a minute here: only the answer itself can end
        // the collection within the test's patience.
        struct SlowClock final : Clock {
            ms now() const override { return real.now(); }
            ms limit(ms nominal) const override { return nominal * 100; }
            double secondsSinceMidnight() const override { return real.secondsSinceMidnight(); }
            SystemClock real;
        } slow;
        Rig rig(practice::Dialect::Challenge);
        QVERIFY(rig.runSequence());
        rig.server.addPlayer(QStringLiteral("Ann"));
        QTest::qWait(100);
        QuietQuery quiet(*rig.session, slow);
        QStringList answer;
        int asks = 0;
        bool done = false;
        QVERIFY(quiet.ask(
            QStringLiteral("status"),
            [&](const QStringList& lines) {
                answer = lines;
                done = true;
            },
            [&](const QStringList& lines) {
                ++asks;
                return rig.session->quietTableWhole(lines);
            }));
        QTRY_VERIFY(done);
        QVERIFY(asks > 0);
        QVERIFY2(answer.contains(QStringLiteral("1 users")), qPrintable(answer.join('|')));
    }

    void noChannelNoQuestion() {
        Rig rig;
        QuietQuery& quiet = rig.session->quietQuery();
        QVERIFY(!quiet.ask(QStringLiteral("cvarlist"), [](const QStringList&) {}));
        QVERIFY(!quiet.isCollecting());
        QVERIFY(rig.panes.lines.empty());
    }

    // The sequence runs again in the same session: both channels afresh, the
    // lists filled once, every earlier line kept.
    void reconnectRunsTheSequenceAgain() {
        Rig rig;
        rig.server.addPlayer(QStringLiteral("Ann"));
        QVERIFY(rig.runSequence());
        QTRY_COMPARE(rig.session->roster().count(), 1);
        QCOMPARE(rig.session->maps().rowCount(), 2);
        const QStringList first = rig.mainLines();
        QCOMPARE(rig.logs.subscriberCount(), 1);

        QSignalSpy steps(&rig.session->sequence(), &ConnectionSequence::stepChanged);
        rig.session->reconnect();
        QVERIFY(!steps.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.session->sequence().isWaiting(), 20000);
        QCOMPARE(rig.session->sequence().step(), ConnectionSequence::Step::Finished);
        QTRY_COMPARE(rig.session->roster().count(), 1);
        QCOMPARE(rig.session->maps().rowCount(), 2);
        QCOMPARE(rig.logs.subscriberCount(), 1);

        const QStringList all = rig.mainLines();
        QCOMPARE(all.mid(0, first.size()), first);
        QVERIFY(all.contains(
            QStringLiteral("progress: Reconnecting to 127.0.0.1:%1").arg(rig.server.port())));
        QCOMPARE(all.count(QStringLiteral("accepted: Good rcon :}")), 2);

        // The log still comes through, to this session alone.
        rig.server.playerSay(1, QStringLiteral("still here"));
        QTRY_VERIFY(!rig.panes.chats.empty());

        // Closed, it stays closed.
        rig.session->close();
        rig.session->reconnect();
        QCOMPARE(rig.session->sequence().step(), ConnectionSequence::Step::Closed);
    }

    // The server's password changes and the refusal of the next command is
    // lost on the way: the server's own log line about it stops the console
    // from sending the refused password again, in every dialect.
    void loggedRefusalCountsWhenTheAnswerIsLost_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::newRow("classic") << practice::Dialect::Classic;
        QTest::newRow("challenge") << practice::Dialect::Challenge;
        QTest::newRow("plain") << practice::Dialect::Plain;
    }
    void loggedRefusalCountsWhenTheAnswerIsLost() {
        QFETCH(practice::Dialect, dialect);
        Rig rig(dialect);
        QVERIFY(rig.runSequence());
        QTRY_VERIFY(rig.session->client().idle());
        const QHostAddress here(QHostAddress::LocalHost);
        QCOMPARE(rig.server.refusedPasswords(here), 0);
        rig.server.setPassword(QStringLiteral("changed"));
        rig.server.setDropAnswers(true);
        rig.session->send(QStringLiteral("status"));
        rig.session->send(QStringLiteral("maps *"));
        QTRY_COMPARE(rig.session->client().verdict(), RconClient::Verdict::Refused);
        QVERIFY(rig.panes.textsOf(LineKind::Error)
                    .contains(QStringLiteral("Bad rcon! The server refused the password: nothing "
                                             "more is sent with it")));
        // Long past the 5-second limit of the first: nothing more went.
        QTest::qWait(700);
        rig.session->send(QStringLiteral("users"));
        QCOMPARE(rig.server.refusedPasswords(here), 1);
    }

    // A refusal the log tells of counts only for this console's own socket
    // and, where the line repeats it, for the password in use.
    void loggedRefusalOfAnotherIsNoRefusal_data() {
        QTest::addColumn<bool>("ownPort");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("refused");
        QTest::newRow("own socket, password in use") << true << "rcon 7 \"pw\" status" << true;
        QTest::newRow("own socket, short form") << true << QString() << true;
        QTest::newRow("another socket") << false << "rcon 7 \"pw\" status" << false;
        QTest::newRow("another socket, short form") << false << QString() << false;
        QTest::newRow("own socket, another password") << true << "rcon 7 \"older\" status" << false;
    }
    void loggedRefusalOfAnotherIsNoRefusal() {
        QFETCH(bool, ownPort);
        QFETCH(QString, request);
        QFETCH(bool, refused);
        Rig rig;
        QVERIFY(rig.runSequence());
        RconClient& client = rig.session->client();
        const quint16 port =
            ownPort ? client.channel().localPort() : quint16(client.channel().localPort() + 1);
        client.requestLogged({true, request, QStringLiteral("127.0.0.1:%1").arg(port)});
        QCOMPARE(client.verdict() == RconClient::Verdict::Refused, refused);
    }

    // On a server that answers nothing to a wrong password, a command whose
    // answer is lost looks like a refusal; the server's log line that it ran
    // the request says otherwise, and the password stays in use. Without the
    // log, silence still bars the password.
    void lostAnswerOfARequestTheLogSaysRan_data() {
        QTest::addColumn<bool>("logHeard");
        QTest::addColumn<RconClient::Verdict>("verdict");
        QTest::newRow("log heard") << true << RconClient::Verdict::Accepted;
        QTest::newRow("log gone") << false << RconClient::Verdict::Unanswered;
    }
    void lostAnswerOfARequestTheLogSaysRan() {
        QFETCH(bool, logHeard);
        QFETCH(RconClient::Verdict, verdict);
        Rig rig(practice::Dialect::Plain);
        QVERIFY(rig.runSequence());
        RconClient& client = rig.session->client();
        QTRY_VERIFY(client.idle());
        if (!logHeard) {
            rig.session->send(*client.logTargetUndo());
            QTRY_VERIFY(client.idle());
        }
        rig.server.setDropAnswers(true);
        rig.session->send(QStringLiteral("status"));
        QTRY_VERIFY(rig.panes.textsOf(LineKind::Error)
                        .contains(QStringLiteral("No answer to status within 5 s")));
        QCOMPARE(client.verdict(), verdict);
        rig.server.setDropAnswers(false);
        const qsizetype before = rig.server.commands().count(QStringLiteral("users"));
        rig.session->send(QStringLiteral("users"));
        QTRY_VERIFY(client.idle());
        QCOMPARE(rig.server.commands().count(QStringLiteral("users")), before + (logHeard ? 1 : 0));
    }

    // On the same server a request lost on its way is silent too. When the
    // server's log has spoken since the command went yet named neither a
    // refusal nor the request, the request goes again, once; without the log's
    // word, or lost twice, silence bars the password as before.
    void lostRequestGoesAgainOnce_data() {
        QTest::addColumn<bool>("logSpeaks");
        QTest::addColumn<bool>("lostTwice");
        QTest::addColumn<int>("received");
        QTest::addColumn<RconClient::Verdict>("verdict");
        QTest::newRow("log spoke") << true << false << 1 << RconClient::Verdict::Accepted;
        QTest::newRow("log silent") << false << false << 0 << RconClient::Verdict::Unanswered;
        QTest::newRow("lost twice") << true << true << 0 << RconClient::Verdict::Unanswered;
    }
    void lostRequestGoesAgainOnce() {
        QFETCH(bool, logSpeaks);
        QFETCH(bool, lostTwice);
        QFETCH(int, received);
        QFETCH(RconClient::Verdict, verdict);
        Rig rig(practice::Dialect::Plain);
        QVERIFY(rig.runSequence());
        RconClient& client = rig.session->client();
        QTRY_VERIFY(client.idle());
        const qsizetype before = rig.server.commands().count(QStringLiteral("status"));
        rig.server.loseNextRequests(lostTwice ? 2 : 1);
        QSignalSpy logRead(rig.session.get(), &ConsoleSession::logRead);
        rig.session->send(QStringLiteral("status"));
        if (logSpeaks) {
            rig.server.logEvent(QStringLiteral("World triggered \"Round_Start\""));
            QTRY_VERIFY(!logRead.isEmpty());
        }
        QTRY_VERIFY(client.idle() || client.verdict() == RconClient::Verdict::Unanswered);
        QCOMPARE(client.verdict(), verdict);
        QCOMPARE(rig.server.commands().count(QStringLiteral("status")), before + received);
        QCOMPARE(rig.panes.textsOf(LineKind::Error)
                     .contains(QStringLiteral("No answer to status within 5 s")),
                 verdict != RconClient::Verdict::Accepted);
        // Once barred, nothing more goes with the password.
        const qsizetype users = rig.server.commands().count(QStringLiteral("users"));
        rig.session->send(QStringLiteral("users"));
        QTRY_VERIFY(client.idle() || verdict != RconClient::Verdict::Accepted);
        QCOMPARE(rig.server.commands().count(QStringLiteral("users")),
                 users + (verdict == RconClient::Verdict::Accepted ? 1 : 0));
    }

    // A command typed while the connection sequence runs is the operator's,
    // not the sequence's: left without an answer it gets its red line, while
    // the sequence's own unanswered requests stay its to tell.
    void typedDuringTheSequenceGetsItsRedLine() {
        Rig rig;
        rig.server.setMapAnswerDropCount(1000);
        rig.session->init();
        QTRY_COMPARE(rig.session->sequence().step(), ConnectionSequence::Step::RequestingMaps);
        rig.session->send(QStringLiteral("maps *"));
        QTRY_VERIFY(rig.panes.textsOf(LineKind::Error)
                        .contains(QStringLiteral("No map list from this server")));
        QTRY_VERIFY(rig.panes.textsOf(LineKind::Error)
                        .contains(QStringLiteral("No answer to maps * within 5 s")));
        QCOMPARE(rig.panes.textsOf(LineKind::Error)
                     .count(QStringLiteral("No answer to maps * within 5 s")),
                 1);
    }

    // A command typed while the server's dialect is still being found waits
    // for it and then goes with a deadline like any other: left without an
    // answer, it gets its red line.
    void typedWhileTheDialectIsFoundIsAwaited() {
        Rig rig;
        rig.server.setMapAnswerDropCount(1000);
        bool typed = false;
        connect(&rig.session->sequence(), &ConnectionSequence::stepChanged, this,
                [&](ConnectionSequence::Step step) {
                    if (step != ConnectionSequence::Step::CheckingPassword || typed)
                        return;
                    typed = true;
                    QVERIFY(!rig.session->client().dialect());
                    rig.session->send(QStringLiteral("maps *"));
                });
        rig.session->init();
        QTRY_VERIFY(typed);
        QTRY_VERIFY(rig.panes.textsOf(LineKind::Error)
                        .contains(QStringLiteral("No answer to maps * within 5 s")));
        QCOMPARE(rig.session->client().dialect(), std::optional<Dialect>(Dialect::Classic));
        // It went once, in the dialect's shape.
        QCOMPARE(rig.server.commands().count(QStringLiteral("maps *")), 1);
    }

    // A typed command still on its way, or waiting its turn, when the
    // operator reconnects gets its red line: the new connection never hears
    // its answer, and it is not sent again behind the operator's back.
    void reconnectReportsTypedCommandsLeftBehind() {
        Rig rig;
        QVERIFY(rig.runSequence());
        QTRY_VERIFY(rig.session->client().idle());
        const auto sent = [&](const QString& command) {
            return rig.server.commands().count(command);
        };
        const qsizetype statusBefore = sent(QStringLiteral("status"));
        const qsizetype mapsBefore = sent(QStringLiteral("maps *"));
        rig.server.setDropAnswers(true);
        rig.session->send(QStringLiteral("status"));
        rig.session->send(QStringLiteral("maps *"));
        QTRY_COMPARE(sent(QStringLiteral("status")), statusBefore + 1);
        rig.server.setDropAnswers(false);
        rig.session->reconnect();
        const QStringList errors = rig.panes.textsOf(LineKind::Error);
        QCOMPARE(errors.filter(QStringLiteral("No answer to ")),
                 (QStringList{"No answer to status: reconnected before it came",
                              "No answer to maps *: reconnected before it came"}));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.session->sequence().isWaiting(), 20000);
        // Nothing went again but what the new connection asks of its own.
        QCOMPARE(sent(QStringLiteral("status")), statusBefore + 1);
        QCOMPARE(sent(QStringLiteral("maps *")), mapsBefore + 1);
    }
};

QTEST_MAIN(TestQuietQuery)
#include "tst_quietquery.moc"
