/*
 * Runs the practice server as a child process and checks it from outside: by its UDP answers, the
 * lines it prints for stdin commands, and its exit code. launch() starts it and learns its port
 * from the first printed line, ask() sends one rcon command and reads one reply, and readUntil()
 * gathers printed lines. Stdout is one ordered stream, so a test must take each reply off it
 * before it looks for the next. Stdin and UDP have no order between them, so a test waits for the
 * answer on one before it relies on the effect through the other.
 */
#include "practice/udpclient.h"
#include "wire/serverquery.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using bw::test::answerText;
using bw::test::flushText;
using bw::test::UdpClient;

// The executable as a run script or a person uses it.
class TestPracticeMain : public QObject {
    Q_OBJECT

    // Starts it and reads the port from the line it prints. These tests speak
    // the classic dialect unless they pass --dialect themselves.
    static quint16 launch(QProcess& process, const QStringList& extra = {},
                          const QStringList& dialect = {"--dialect", "classic"}) {
        process.setProgram(QStringLiteral(PRACTICE_EXECUTABLE));
        // Port 0 lets the system pick a free port, so runs do not collide. "pw" is the password
        // that ask() sends.
        process.setArguments(QStringList{"--port", "0", "--password", "pw"} + dialect + extra);
        process.start();
        // 0 stands for any failure to start or to name a port, and callers check for it before
        // they send anything.
        if (!process.waitForStarted() || !process.waitForReadyRead(10000))
            return 0;
        // Takes one line only; what was printed after it stays buffered for the test to read.
        const QString line = QString::fromLocal8Bit(process.readLine());
        const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(line);
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }

    // Sends no challenge, so it suits a server started with the classic dialect. It reads a single
    // datagram, so the answer has to fit in one.
    static QString ask(UdpClient& client, quint16 port, const QString& command) {
        client.rcon(port, "pw", command);
        return answerText(client.nextBytes());
    }

    // Lines a script reads back after each stdin command, up to and with `last`.
    static QStringList readUntil(QProcess& process, const QString& last) {
        QStringList lines;
        while (!lines.contains(last)) {
            // Buffered lines are looked for first, as waitForReadyRead() waits for new data and
            // would sit out its time over lines already here. After ten silent seconds the loop
            // gives up, and the caller's compare shows what did arrive.
            if (!process.canReadLine() && !process.waitForReadyRead(10000))
                break;
            // Takes every whole line at hand, even past `last`, so `last` should be the final line
            // of the reply. chopped(1) drops the line break.
            while (process.canReadLine())
                lines << QString::fromLocal8Bit(process.readLine()).chopped(1);
        }
        return lines;
    }

private slots:
    void keepsServingAfterStdinClosesAndStopsOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void keepsServingAfterStdinClosesAndStopsOnSignal() {
        QFETCH(int, signal);
        QProcess process;
        const quint16 port = launch(process);
        QVERIFY(port != 0);
        process.closeWriteChannel(); // as with stdin from /dev/null
        // False means the wait ran out with the process still alive, which is what is wanted here.
        QVERIFY(!process.waitForFinished(300));

        UdpClient client;
        QVERIFY(ask(client, port, "users").endsWith("0 users\n"));
        QVERIFY(ask(client, port, "maps *").contains("(fs) maps/crossfire.bsp\n"));

        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(10000));
        // A signal left to its default action would show as CrashExit; NormalExit with code 0
        // means the program caught it and ended by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    void exitOnEofWhenAsked() {
        QProcess process;
        QVERIFY(launch(process, {"--exit-on-eof"}) != 0);
        // The same closed stdin that the server outlives in the test above ends it here, because
        // of the option.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    void stdinMovesPlayers() {
        QProcess process;
        // Two named maps make the list short and known, so the whole answer can be compared.
        const quint16 port = launch(process, {"--maps", "alpha,beta"});
        QVERIFY(port != 0);
        process.write("join Ann\n");
        QVERIFY(process.waitForReadyRead(10000));
        // Reading the reply first makes sure Ann is in before users is asked over UDP. Her #1 is
        // the userid in that answer.
        QCOMPARE(process.readLine(), QByteArray("joined Ann as #1\n"));

        UdpClient client;
        QCOMPARE(ask(client, port, "users"), QStringLiteral("userid : uniqueid : name\n"
                                                            "------ : ---------: ----\n"
                                                            "     1 : 345 : Ann\n"
                                                            "1 users\n"));
        QCOMPARE(ask(client, port, "maps *"),
                 QStringLiteral("\nDir:  valve\n-------------\n"
                                "(fs) maps/alpha.bsp\n(fs) maps/beta.bsp\n"));

        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
    }

    // A player from a banned address is turned away, and the script hears so.
    void stdinJoinOfABannedPlayer() {
        QProcess process;
        const quint16 port = launch(process);
        QVERIFY(port != 0);
        UdpClient client;
        QCOMPARE(ask(client, port, "addip 0 127.0.0.1"), QString());
        // Both commands go in one write and are answered in order, so the count from players marks
        // the end of both replies.
        process.write("join Ann\nplayers\n");
        QCOMPARE(readUntil(process, "0 players"), (QStringList{"Ann is banned", "0 players"}));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    // Without --dialect it speaks the Steam-era challenge rcon, as a run
    // script expects.
    void challengeIsTheDefault() {
        QProcess process;
        // The empty third argument replaces the default list, so no --dialect is passed at all.
        const quint16 port = launch(process, {"--maps", "alpha,beta"}, {});
        QVERIFY(port != 0);
        // A letter outside ASCII has to pass through stdin and come back unchanged in the rcon
        // answer.
        process.write("join \u00c5sa\n");
        QVERIFY(process.waitForReadyRead(10000));
        // Takes the join reply off the stream.
        process.readLine();

        UdpClient client;
        client.rcon(port, "pw", "users"); // the 2000-era shape: no challenge on file
        // The zero byte is added by hand because the end mark of a literal is not part of a
        // QByteArray, and the server does send one.
        QCOMPARE(client.nextBytes(),
                 QByteArray(4, '\xff') + "9No challenge for your address.\n" + '\0');
        const auto challenge = client.challenge(port);
        QVERIFY(challenge);
        client.rcon(port, *challenge, "pw", "users");
        QCOMPARE(flushText(client.nextBytes()), QStringLiteral("userid : uniqueid : name\n"
                                                               "------ : ---------: ----\n"
                                                               "     1 : STEAM_0:1:345 : \u00c5sa\n"
                                                               "1 users\n"));
        // The challenge is not used up by one command: the same one serves again.
        client.rcon(port, *challenge, "pw", "maps *");
        QCOMPARE(flushText(client.nextBytes()),
                 QStringLiteral("-------------\nalpha.bsp\nbeta.bsp\n"));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    void plainOnRequest() {
        QProcess process;
        const quint16 port = launch(process, {}, {"--dialect", "plain"});
        QVERIFY(port != 0);
        UdpClient client;
        // Built by hand: four 0xff bytes, then the command with the password and no challenge.
        client.sendRaw(QByteArray(4, '\xff') + "rcon pw users\n", port);
        // Two datagrams are expected in this order, the message and then an empty print. This
        // dialect has no users command, so the warning is the right answer.
        QCOMPARE(client.drain(),
                 (QList<QByteArray>{QByteArray("\xff\xff\xff\xffprint\n^3Warning: ^7Unknown "
                                               "command \"users\"\n"),
                                    QByteArray("\xff\xff\xff\xffprint\n")}));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    void badDialectIsAnError() {
        QProcess process;
        process.start(QStringLiteral(PRACTICE_EXECUTABLE), {"--port", "0", "--dialect", "quake"});
        QVERIFY(process.waitForFinished(10000));
        // Bad arguments exit with 2, while a port that cannot be opened exits with 1, so a script
        // can tell them apart.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--dialect"));

        QProcess help;
        help.start(QStringLiteral(PRACTICE_EXECUTABLE), {"--help"});
        QVERIFY(help.waitForFinished(10000));
        const QByteArray text = help.readAllStandardOutput();
        // The word is also the failure message, so a missing option is named.
        for (const char* word :
             {"--dialect", "challenge", "plain", "classic", "--loss", "--duplicate", "--delay",
              "--reorder", "--renew-challenge-every", "--seed"})
            QVERIFY2(text.contains(word), word);
    }

    void busyPortIsAnError() {
        // The client's own socket holds a port for as long as holder lives, so the server finds
        // that port taken.
        UdpClient holder;
        QProcess process;
        process.start(QStringLiteral(PRACTICE_EXECUTABLE),
                      {"--port", QString::number(holder.port())});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("cannot listen"));
    }
    void stdinChangesPasswordRenewsChallengesAndPrintsStats() {
        QProcess process;
        const quint16 port = launch(process, {}, {});
        QVERIFY(port != 0);
        UdpClient client;
        const auto old = client.challenge(port);
        QVERIFY(old);
        client.rcon(port, *old, "wrong", "users");
        QCOMPARE(flushText(client.nextBytes()), QStringLiteral("Bad rcon_password.\n"));

        // What follows the command word is taken whole, so "Ann Lee" and "fresh pw" keep their
        // spaces. stats closes its reply with "end", which readUntil() waits for.
        process.write("join Ann Lee\npassword fresh pw\nrestart\nstats\n");
        QCOMPARE(readUntil(process, "end"),
                 (QStringList{"joined Ann Lee as #1", "password changed", "challenges renewed",
                              "bad-rcon 127.0.0.1 1", "player 1 Ann Lee", "end"}));

        client.rcon(port, *old, "fresh pw", "users");
        // The password is right but restart made the old challenge void. This refusal does not add
        // to the bad-rcon count.
        QCOMPARE(client.nextBytes(), QByteArray(4, '\xff') + "9Bad challenge.\n" + '\0');
        const auto fresh = client.challenge(port);
        QVERIFY(fresh && fresh != old);
        // The former password is now a wrong one, and this brings the count to 2.
        client.rcon(port, *fresh, "pw", "users");
        QCOMPARE(flushText(client.nextBytes()), QStringLiteral("Bad rcon_password.\n"));
        client.rcon(port, *fresh, "fresh pw",
                    QStringLiteral("logaddress_add 127.0.0.1 %1").arg(client.port()));
        // Takes the answer to logaddress_add before stats is asked through stdin, so the log
        // target can be in the list.
        client.drain();
        process.write("stats\n");
        QCOMPARE(readUntil(process, "end"),
                 (QStringList{"bad-rcon 127.0.0.1 2",
                              QStringLiteral("logtarget 127.0.0.1:%1").arg(client.port()),
                              "player 1 Ann Lee", "end"}));
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    void faultOptionsReachTheServer() {
        QProcess process;
        const quint16 port = launch(process, {"--duplicate", "100", "--delay", "50"});
        QVERIFY(port != 0);
        UdpClient client;
        client.rcon(port, "pw", "sv_gravity");
        // Duplication at 100 percent sends each answer twice, so one request fills both places.
        // Calls in a braced list run left to right, so answers[0] is the first to arrive.
        const QList<QByteArray> answers = {client.nextBytes(), client.nextBytes()};
        QCOMPARE(answerText(answers[0]), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
        QCOMPARE(answers[1], answers[0]);
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    void challengesRenewedOnATimer() {
        QProcess process;
        const quint16 port = launch(process, {"--renew-challenge-every", "1"}, {});
        QVERIFY(port != 0);
        UdpClient client;
        const auto old = client.challenge(port);
        QVERIFY(old);
        const QByteArray badChallenge = QByteArray(4, '\xff') + "9Bad challenge.\n" + '\0';
        // The lambda runs again on each try. Until the timer renews the challenges the old one
        // still gets a normal answer, which does not match and leads to another try. Each try
        // reads one reply for its one request, so the two stay in step.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client.rcon(port, *old, "pw", "sv_gravity");
                return client.nextBytes() == badChallenge;
            }(),
            10000);
        process.write("quit\n");
        QVERIFY(process.waitForFinished(10000));
    }

    // --query-ports: one process answers the server query on many more ports,
    // each as a server of its own, in the mode --query names.
    void queryPortsAnswerAsServersOfTheirOwn() {
        QProcess process;
        const quint16 port = launch(process, {"--query-ports", "3", "--query", "older"});
        QVERIFY(port != 0);
        // The second line may have come together with the one launch() read, and then no new data
        // would arrive to wait for.
        if (!process.canReadLine())
            QVERIFY(process.waitForReadyRead(10000));
        const QString portsLine = QString::fromLocal8Bit(process.readLine()).trimmed();
        QVERIFY2(portsLine.startsWith("Query ports: "), qPrintable(portsLine));
        // "Query ports: " is 13 characters long; the port numbers follow, parted by single spaces.
        const QStringList ports = portsLine.mid(13).split(u' ');
        QCOMPARE(ports.size(), 3);

        UdpClient client;
        QStringList names;
        for (const QString& p : ports) {
            client.sendRaw(bw::query::infoRequest(), quint16(p.toUInt()));
            const bw::query::Answer a = bw::query::readAnswer(client.nextBytes());
            QCOMPARE(a.kind, bw::query::Answer::Kind::OlderInfo);
            // Gathered in the order the ports were printed, so the names must number the servers
            // in that same order.
            names << a.info.name;
        }
        QCOMPARE(names,
                 QStringList({"Practice Server #1", "Practice Server #2", "Practice Server #3"}));
        // The game port answers too, in the same mode.
        client.sendRaw(bw::query::infoRequest(), port);
        QCOMPARE(bw::query::readAnswer(client.nextBytes()).kind,
                 bw::query::Answer::Kind::OlderInfo);
        // The exit code is of no interest here, so the process is killed, then waited for so that
        // it is not still running when QProcess is destroyed.
        process.kill();
        process.waitForFinished();
    }

    void badFaultValuesAreErrors_data() {
        // The option name must come first in each row, as the test looks for it in the error text.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("loss over 100") << QStringList{"--loss", "101"};
        QTest::newRow("negative duplicate") << QStringList{"--duplicate", "-1"};
        QTest::newRow("reorder not a number") << QStringList{"--reorder", "often"};
        QTest::newRow("negative delay") << QStringList{"--delay", "-5"};
        QTest::newRow("fractional renewal") << QStringList{"--renew-challenge-every", "1.5"};
        QTest::newRow("unknown query mode") << QStringList{"--query", "sometimes"};
        QTest::newRow("negative query ports") << QStringList{"--query-ports", "-1"};
    }
    void badFaultValuesAreErrors() {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral(PRACTICE_EXECUTABLE), QStringList{"--port", "0"} + arguments);
        // A value wrongly accepted would leave the server running, and this wait would run out.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains(arguments.first().toLatin1()));
    }
};

// Gives the tests a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestPracticeMain)
#include "tst_practicemain.moc"
