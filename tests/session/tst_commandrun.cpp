// One server's commands as a run: the practice server on loopback answers,
// refuses or stays silent, and the run tells each in its own terms.

#include "net/doubles/hostlookups.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "session/commandrun.h"
#include "session/passwordguard.h"
#include "session/secrets.h"
#include "support/practicerig.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>

using namespace bw;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(bw::RunOutcome)

class TestCommandRun : public QObject {
    Q_OBJECT

    QtHostLookup lookup_;
    SystemClock clock_;
    SecretRegistry secrets_;
    PasswordGuard guard_;

private slots:
    // Each command's answer by its place in the list, in order; the proof
    // a found dialect needs is nobody's answer.
    void answersInTurn_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("dialect named") << true;
        QTest::newRow("dialect found") << false;
    }
    void answersInTurn() {
        QFETCH(bool, named);
        test::PracticeRig rig(Dialect::Classic);
        ConnTarget target = rig.target(Dialect::Classic);
        if (!named)
            target.protocol.reset();
        CommandRun run(lookup_, clock_, secrets_, guard_, target,
                       {"maps *", "nosuchcommand", "maps c*"}, 2s);
        QSignalSpy answered(&run, &CommandRun::answered);
        QSignalSpy found(&run, &CommandRun::dialectFound);
        QSignalSpy finished(&run, &CommandRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        const RunResult& r = run.result();
        QCOMPARE(r.outcome, RunOutcome::Answered);
        QCOMPARE(r.answers.size(), 3);
        QCOMPARE(answered.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(answered[i][0].toInt(), i);
            QCOMPARE(answered[i][1].toStringList(), r.answers[i]);
        }
        QVERIFY(test::anyLineHas(r.answers[0], "maps/datacore.bsp"));
        QVERIFY(!test::anyLineHas(r.answers[2], "datacore"));
        QCOMPARE(r.dialect, std::optional<Dialect>(Dialect::Classic));
        QCOMPARE(r.dialectFound, !named);
        QCOMPARE(found.size(), named ? 0 : 1);
        QVERIFY(r.problems.isEmpty());
        QCOMPARE(rig.server.commands().filter("maps").size(), 2);
    }

    // The whole run's limit is every command's timeout and quiet, the lookup
    // and a second, cut to what a timer holds when a day's timeout meets
    // many commands, with no overflow on the way.
    void overallLimitFitsATimer_data() {
        QTest::addColumn<qint64>("timeoutMs");
        QTest::addColumn<int>("commands");
        QTest::addColumn<qint64>("limitMs");
        // What a timer holds: some 24.8 days.
        const qint64 longest = 2147483647;
        QTest::newRow("5 s, one command") << qint64(5000) << 1 << qint64(17200);
        QTest::newRow("5 s, 100000 commands") << qint64(5000) << 100000 << qint64(560011600);
        QTest::newRow("5 s, 500000 commands") << qint64(5000) << 500000 << longest;
        QTest::newRow("a day, one command") << qint64(86400000) << 1 << qint64(172807200);
        QTest::newRow("a day, 23 commands") << qint64(86400000) << 23 << qint64(2073620400);
        QTest::newRow("a day, 24 commands") << qint64(86400000) << 24 << longest;
        QTest::newRow("a day, 50 commands") << qint64(86400000) << 50 << longest;
        QTest::newRow("8 days, 5 commands") << qint64(715826283) << 5 << longest;
        QTest::newRow("a day, 10000 commands") << qint64(86400000) << 10000 << longest;
        QTest::newRow("a month, one command") << qint64(2592000000) << 1 << longest;
    }
    void overallLimitFitsATimer() {
        QFETCH(qint64, timeoutMs);
        QFETCH(int, commands);
        QFETCH(qint64, limitMs);
        CommandRun run(lookup_, clock_, secrets_, guard_, parseTarget("127.0.0.1:27015 pw"),
                       QStringList(commands, QStringLiteral("status")),
                       std::chrono::milliseconds(timeoutMs));
        QCOMPARE(qint64(run.overallLimit().count()), limitMs);
    }

    // Eight days' timeout over five commands made a whole-run limit of
    // 2^32 + 2 ms, which a timer held as 2 ms: the run ended before its first
    // answer. Every command is answered now.
    void longTimeoutIsNotCutShort() {
        test::PracticeRig rig(Dialect::Plain);
        const QStringList commands(5, QStringLiteral("maps *"));
        CommandRun run(lookup_, clock_, secrets_, guard_, rig.target(Dialect::Plain), commands,
                       715826283ms);
        QSignalSpy finished(&run, &CommandRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QVERIFY2(run.result().problems.isEmpty(), qPrintable(run.result().problems.join('\n')));
        QCOMPARE(run.result().outcome, RunOutcome::Answered);
        QCOMPARE(run.result().answers.size(), 5);
    }

    // A host that is not found, and a port that is no port: nothing goes out.
    void endsBeforeSending_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("lookupFails");
        QTest::addColumn<RunOutcome>("outcome");
        QTest::addColumn<QString>("said");
        QTest::newRow("host not found")
            << "27015" << true << RunOutcome::HostNotFound << "cannot find the host 127.0.0.1";
        QTest::newRow("bad port") << "0x10" << false << RunOutcome::NotSent << "bad port: \"0x10\"";
    }
    void endsBeforeSending() {
        QFETCH(QString, port);
        QFETCH(bool, lookupFails);
        QFETCH(RunOutcome, outcome);
        QFETCH(QString, said);
        test::FailingHostLookup failing;
        ConnTarget target = parseTarget("127.0.0.1:" + port + " pw");
        target.protocol = Dialect::Challenge;
        CommandRun run(lookupFails ? static_cast<HostLookup&>(failing) : lookup_, clock_, secrets_,
                       guard_, target, {"status"}, 1s);
        QSignalSpy finished(&run, &CommandRun::finished);
        run.start();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(run.result().outcome, outcome);
        QVERIFY2(test::anyLineHas(run.result().problems, said),
                 qPrintable(run.result().problems.join('\n')));
    }

    // A list with a command the server would read as another password than
    // the one written goes nowhere, not even its commands before that one;
    // found dialect or named, the check waits for the dialect.
    void misreadPasswordSendsNothing_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("dialect named") << true;
        QTest::newRow("dialect found") << false;
    }
    void misreadPasswordSendsNothing() {
        QFETCH(bool, named);
        test::PracticeRig rig(Dialect::Challenge);
        ConnTarget target = rig.target(Dialect::Challenge);
        if (!named)
            target.protocol.reset();
        CommandRun run(lookup_, clock_, secrets_, guard_, target,
                       {"echo first", "rcon_password ab:cdefg"}, 2s);
        QSignalSpy finished(&run, &CommandRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(run.result().outcome, RunOutcome::NotSent);
        QVERIFY2(test::anyLineHas(run.result().problems,
                                  "not sent: rcon_password ab:cdefg (the server would split the "
                                  "value at ':'"),
                 qPrintable(run.result().problems.join('\n')));
        QVERIFY(rig.server.commands().filter("echo").isEmpty());
        QCOMPARE(rig.server.password(), test::kPracticePassword);
    }

    // Stopped while the server is silent: the wait ends, nothing is told.
    void stopTellsNothing() {
        test::PracticeRig rig(Dialect::Classic);
        rig.server.setDropAnswers(true);
        CommandRun run(lookup_, clock_, secrets_, guard_, rig.target(Dialect::Classic), {"status"},
                       300ms);
        QSignalSpy finished(&run, &CommandRun::finished);
        QSignalSpy problem(&run, &CommandRun::problem);
        run.start();
        QTRY_COMPARE(int(rig.server.commands().size()), 1);
        run.stop();
        QVERIFY(run.isDone());
        QCOMPARE(run.result().outcome, RunOutcome::Stopped);
        QTest::qWait(500); // past the answer's deadline
        QCOMPARE(finished.size(), 0);
        QCOMPARE(problem.size(), 0);
    }

    // Stopped before it started (a window closed at once): it took no time,
    // and a start afterwards sends nothing.
    void stopBeforeStart() {
        test::PracticeRig rig(Dialect::Classic);
        CommandRun run(lookup_, clock_, secrets_, guard_, rig.target(Dialect::Classic), {"status"},
                       300ms);
        run.stop();
        QCOMPARE(run.result().outcome, RunOutcome::Stopped);
        QCOMPARE(run.result().elapsedMs, 0);
        run.start();
        QTest::qWait(100);
        QVERIFY(rig.server.requests().isEmpty());
    }

    // A server that never stops answering its first command: the run ends
    // when that answer has gone on for its longest, saying so, rather than
    // at the whole run's limit; nothing more is sent to it.
    void endlessAnswerEndsTheRun() {
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        QStringList heard;
        quint16 client = 0;
        QTimer flood;
        connect(&server, &QUdpSocket::readyRead, this, [&] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                client = quint16(d.senderPort());
                heard << QString::fromLatin1(d.data());
            }
            flood.start(10);
        });
        connect(&flood, &QTimer::timeout, this, [&] {
            // The literal's own length: its two closing NULs are part of it.
            static const char line[] = "\xFF\xFF\xFF\xFFlsv_gravity 800\n\0\0";
            server.writeDatagram(QByteArray(line, sizeof line - 1), QHostAddress::LocalHost,
                                 client);
        });
        // Halved: the flood's pauses stay well within the client's settle.
        test::FastClock clock(2);
        ConnTarget target = parseTarget("127.0.0.1:" + QString::number(server.localPort()) + " pw");
        target.protocol = Dialect::Classic;
        CommandRun run(lookup_, clock, secrets_, guard_, target, {"cvarlist", "status"}, 2s);
        QSignalSpy finished(&run, &CommandRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, int(run.overallLimit().count()) + 5000);
        QCOMPARE(run.result().outcome, RunOutcome::NoAnswer);
        QVERIFY2(test::anyLineHas(run.result().problems, "its answer went on for more than 5 s"),
                 qPrintable(run.result().problems.join('\n')));
        QVERIFY(run.result().answers.isEmpty());
        QCOMPARE(heard.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCommandRun)
#include "tst_commandrun.moc"
