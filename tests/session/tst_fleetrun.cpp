// One command to many servers: practice servers of every dialect in this
// process, each with its own password, one of them wrong.

#include "net/doubles/hostlookups.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "session/fleetrun.h"
#include "session/passwordguard.h"
#include "support/practicerig.h"
#include "support/sessionrig.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <chrono>
#include <memory>

using namespace bw;
using namespace std::chrono_literals;

// Runs one command against practice servers on loopback and checks both what the run records for
// each server and what the servers themselves received. The helpers turn a practice rig into a
// target and count the rcon requests that carried a given password. A run takes its targets in
// list order, and its records are read by that same index. What a run learns about a password goes
// into the PasswordGuard it was given, so tests that start several runs with one guard check how
// an earlier verdict governs a later run. The signal spies have to be in place before start(),
// because a run can finish inside that call.
Q_DECLARE_METATYPE(bw::RunOutcome)

namespace {

// Port 0 lets the system pick a free port. The probe is destroyed on return, which closes that
// port again, so a datagram sent there afterwards finds no listener.
quint16 portNobodyListensOn() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Passing std::nullopt as the dialect leaves the run to find it out.
FleetTarget targetOf(const QString& name, const test::PracticeRig& rig,
                     std::optional<Dialect> dialect, const QString& password) {
    FleetTarget t;
    t.name = name;
    t.target = rig.target(Dialect::Classic, password);
    // Replaces the Classic given to rig.target() above, so the caller's choice counts whatever
    // dialect the rig speaks.
    t.target.protocol = dialect;
    return t;
}

// Rcon requests the server saw carrying `password`.
int requestsWith(const test::PracticeRig& rig, const QString& password) {
    int n = 0;
    // Each match adds 1 as a bool. Requests of another kind, such as one for a challenge number,
    // are left out, and the password must be equal as a whole.
    for (const auto& r : rig.server.requests())
        n += r.kind == practice::ReceivedRequest::Kind::Rcon && r.password == password;
    return n;
}

} // namespace

class TestFleetRun : public QObject {
    Q_OBJECT

    QtHostLookup lookup_;
    // Lookup and clock serve all the tests, but the guard is not a member: each test brings its
    // own, so a password barred in one test cannot change the outcome of another.
    SystemClock clock_;

private slots:
    // Three servers, three dialects (one found, two chosen), one wrong
    // password: each server's own result, and the refused password is not
    // sent again by a later command, until the book has a new one.
    void everyDialectAndARefusal() {
        test::PracticeRig classic(Dialect::Classic);
        test::PracticeRig challenge(Dialect::Challenge);
        test::PracticeRig plain(Dialect::Plain);
        const QString wrong = QStringLiteral("not-the-pw");
        const QList<FleetTarget> targets{
            targetOf("Old box", classic, Dialect::Classic, test::kPracticePassword),
            targetOf("Steam box", challenge, std::nullopt, wrong),
            targetOf("Open box", plain, Dialect::Plain, test::kPracticePassword)};
        // All four runs below share this guard. The refusal that the first one meets is what the
        // second and the last are checked against.
        PasswordGuard guard;

        FleetRun run(lookup_, clock_, guard, targets, {"maps *"}, 2s);
        QSignalSpy each(&run, &FleetRun::serverFinished);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(all.size(), 1, 10000);
        // The refused server counts as finished too: one signal per target, whatever its outcome.
        QCOMPARE(each.size(), 3);

        const FleetRecord& old = run.record(0);
        QCOMPARE(old.name, QString("Old box"));
        QCOMPARE(old.hostPort, QString("127.0.0.1:%1").arg(classic.server.port()));
        QCOMPARE(old.outcome, RunOutcome::Answered);
        QCOMPARE(old.dialect, std::optional<Dialect>(Dialect::Classic));
        QVERIFY(!old.dialectFound);
        // Each dialect lists maps in its own form: "maps/crossfire.bsp" here, "crossfire
        // (Half-Life)" from the plain server and "crossfire.bsp" from the challenge one. The text
        // matched therefore also shows which server's answer landed in the record.
        QVERIFY2(test::anyLineHas(old.lines, "maps/crossfire.bsp"),
                 qPrintable(old.lines.join('\n')));
        QVERIFY(old.problems.isEmpty());

        const FleetRecord& steam = run.record(1);
        QCOMPARE(steam.outcome, RunOutcome::Refused);
        // The server's refusal is told as a problem and not as an answer, so the lines stay empty.
        QVERIFY(steam.lines.isEmpty());
        QVERIFY2(test::anyLineHas(steam.problems,
                                  "the server refused the password (Bad rcon_password.)"),
                 qPrintable(steam.problems.join('\n')));
        QCOMPARE(challenge.refused(), 1);
        // The command itself never got as far as being carried out on the server that refused the
        // password.
        QVERIFY(challenge.server.commands().filter("maps").isEmpty());

        const FleetRecord& open = run.record(2);
        QCOMPARE(open.outcome, RunOutcome::Answered);
        QVERIFY(test::anyLineHas(open.lines, "crossfire (Half-Life)"));
        for (const FleetRecord& r : run.records()) {
            QVERIFY(r.done);
            QVERIFY(r.elapsedMs >= 0);
        }

        // The same command again: the refused password stays here.
        const int sentBefore = requestsWith(challenge, wrong);
        FleetRun again(lookup_, clock_, guard, targets, {"maps *"}, 2s);
        QSignalSpy againDone(&again, &FleetRun::finished);
        again.start();
        QTRY_COMPARE_WITH_TIMEOUT(againDone.size(), 1, 10000);
        QCOMPARE(again.record(1).outcome, RunOutcome::RefusedBefore);
        QVERIFY(test::anyLineHas(again.record(1).problems, "refused this password before"));
        QCOMPARE(again.record(0).outcome, RunOutcome::Answered);
        QCOMPARE(again.record(2).outcome, RunOutcome::Answered);
        QCOMPARE(challenge.refused(), 1);
        // Compared with the count taken after the first run, not with a fixed number, so the check
        // holds however many requests it took to find the dialect.
        QCOMPARE(requestsWith(challenge, wrong), sentBefore);

        // A new password in the book is tried, and the server takes it.
        QList<FleetTarget> mended = targets;
        // Changes only the copy. `targets` keeps the wrong password, which the last run below
        // needs. Host and port stay the same, so it is the password alone that makes this entry
        // acceptable again.
        mended[1].target.password = test::kPracticePassword;
        FleetRun mendedRun(lookup_, clock_, guard, mended, {"maps *"}, 2s);
        QSignalSpy mendedDone(&mendedRun, &FleetRun::finished);
        mendedRun.start();
        QTRY_COMPARE_WITH_TIMEOUT(mendedDone.size(), 1, 10000);
        QCOMPARE(mendedRun.record(1).outcome, RunOutcome::Answered);
        QVERIFY(test::anyLineHas(mendedRun.record(1).lines, "crossfire.bsp"));

        // Back to the first wrong password: every password the server
        // refused stays refused, not only the last.
        FleetRun backAgain(lookup_, clock_, guard, targets, {"maps *"}, 2s);
        QSignalSpy backDone(&backAgain, &FleetRun::finished);
        backAgain.start();
        QTRY_COMPARE_WITH_TIMEOUT(backDone.size(), 1, 10000);
        // The success in between with the right password has not cleared the bar on the wrong one.
        QCOMPARE(backAgain.record(1).outcome, RunOutcome::RefusedBefore);
        QCOMPARE(challenge.refused(), 1);
        QCOMPARE(requestsWith(challenge, wrong), sentBefore);
    }

    // One server listed twice (two book entries of it): the two take turns,
    // so a password the first finds refused is not sent by the second in the
    // same run; one that opens opens for both.
    void oneServerTwiceTakesTurns_data() {
        QTest::addColumn<QString>("firstPassword");
        QTest::addColumn<QString>("secondPassword");
        QTest::addColumn<RunOutcome>("first");
        QTest::addColumn<RunOutcome>("second");
        // Refusals counted by the server over both entries. With both wrong it is 1 and not 2,
        // because the second entry ends as RefusedBefore without the server seeing it.
        QTest::addColumn<int>("refused");
        const QString right = test::kPracticePassword;
        const QString wrong = QStringLiteral("not-the-pw");
        QTest::newRow("both wrong")
            << wrong << wrong << RunOutcome::Refused << RunOutcome::RefusedBefore << 1;
        QTest::newRow("both right")
            << right << right << RunOutcome::Answered << RunOutcome::Answered << 0;
        // The bar is on the password and not on the server: the second entry still goes out after
        // the first was refused, and is answered.
        QTest::newRow("wrong, then right")
            << wrong << right << RunOutcome::Refused << RunOutcome::Answered << 1;
    }
    void oneServerTwiceTakesTurns() {
        QFETCH(QString, firstPassword);
        QFETCH(QString, secondPassword);
        QFETCH(RunOutcome, first);
        QFETCH(RunOutcome, second);
        QFETCH(int, refused);
        test::PracticeRig challenge(Dialect::Challenge);
        PasswordGuard guard;
        FleetRun run(lookup_, clock_, guard,
                     {targetOf("Steam box", challenge, Dialect::Challenge, firstPassword),
                      targetOf("Steam box again", challenge, Dialect::Challenge, secondPassword)},
                     {"maps *"}, 2s);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(all.size(), 1, 10000);
        // The entry listed first has its turn first, so the refusal falls to record 0 and whatever
        // follows from it to record 1.
        QCOMPARE(run.record(0).outcome, first);
        QCOMPARE(run.record(1).outcome, second);
        QCOMPARE(challenge.refused(), refused);
    }

    // What ends a server's share early, each on its own, beside a server
    // that answers: the others are not held up. Silence from a server that
    // may be one silent on a wrong password bars the password, as in a
    // console, until it is given again.
    void endsEarly_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<RunOutcome>("outcome");
        QTest::addColumn<QString>("said");
        // Whether the run leaves something in the guard. Of these rows only the two that end in
        // silence do.
        QTest::addColumn<bool>("barred");
        QTest::newRow("silent server")
            << "silent" << RunOutcome::NoAnswer << "no answer from 127.0.0.1:" << true;
        QTest::newRow("nothing listens")
            << "absent" << RunOutcome::Unreachable << "nothing listens at 127.0.0.1:" << false;
        QTest::newRow("bad port") << "badport" << RunOutcome::NotSent << "bad port" << false;
        QTest::newRow("unopened password")
            << "unopened" << RunOutcome::NotSent << "the stored password did not open" << false;
        QTest::newRow("plain server, wrong password: silence")
            << "plainwrong" << RunOutcome::NoAnswer << "does not answer a wrong password" << true;
    }
    void endsEarly() {
        QFETCH(QString, how);
        QFETCH(RunOutcome, outcome);
        QFETCH(QString, said);
        QFETCH(bool, barred);
        test::PracticeRig good(Dialect::Challenge);
        // Only the last row needs a server that is silent on a wrong password by itself. In the
        // "silent" row a classic server is made mute instead.
        test::PracticeRig odd(how == "plainwrong" ? Dialect::Plain : Dialect::Classic);
        // The dialect is left open, so the run cannot rule out a server that keeps quiet about a
        // wrong password. That is why plain silence is enough to bar it.
        FleetTarget other = targetOf("Other", odd, std::nullopt, test::kPracticePassword);
        if (how == "silent")
            odd.server.setDropAnswers(true);
        if (how == "absent")
            other.target.port = QString::number(portNobodyListensOn());
        // Above 65535, the highest UDP port, so it is a number but no port.
        if (how == "badport")
            other.target.port = "70000";
        // A target that arrives with this text set is not sent to. The text comes back as the
        // record's problem, which is how the reason reaches the operator.
        if (how == "unopened")
            other.notSent = "not sent: the stored password did not open (another key)";
        if (how == "plainwrong")
            other.target.password = "not-it";
        PasswordGuard guard;
        FleetRun run(lookup_, clock_, guard,
                     {targetOf("Good", good, Dialect::Challenge, test::kPracticePassword), other},
                     {"maps *"}, 500ms);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(all.size(), 1, 10000);
        QCOMPARE(run.record(0).outcome, RunOutcome::Answered);
        QCOMPARE(run.record(1).outcome, outcome);
        QVERIFY2(test::anyLineHas(run.record(1).problems, said),
                 qPrintable(run.record(1).problems.join('\n')));
        // Not even a password proof or a request for a challenge number has gone out in these two
        // rows.
        if (how == "unopened" || how == "badport")
            QVERIFY(odd.server.requests().isEmpty());
        // The good server's success leaves no entry behind, so anything in the guard comes from
        // the other target.
        QCOMPARE(!guard.isEmpty(), barred);
        if (!barred)
            return;
        // The next command goes nowhere near it, and says why; given again,
        // the password is tried once more.
        const qsizetype requests = odd.server.requests().size();
        FleetRun again(lookup_, clock_, guard, {other}, {"maps *"}, 500ms);
        QSignalSpy againDone(&again, &FleetRun::finished);
        again.start();
        QTRY_COMPARE_WITH_TIMEOUT(againDone.size(), 1, 10000);
        QCOMPARE(again.record(0).outcome, RunOutcome::RefusedBefore);
        QVERIFY(test::anyLineHas(again.record(0).problems, "answered nothing to this password"));
        // The practice server lives in this process and needs the event loop to receive. Without
        // the wait, a datagram sent by mistake would still be unread and the counts would agree
        // too early.
        QTest::qWait(50);
        QCOMPARE(odd.server.requests().size(), requests);
        // Takes host and port but no password, and lifts the bar for that server. The password is
        // still the same, so the run below ends in NoAnswer again, but this time after requests
        // have really gone out.
        guard.givenAgain(other.target.host, other.target.port);
        FleetRun given(lookup_, clock_, guard, {other}, {"maps *"}, 500ms);
        QSignalSpy givenDone(&given, &FleetRun::finished);
        given.start();
        QTRY_COMPARE_WITH_TIMEOUT(givenDone.size(), 1, 10000);
        QCOMPARE(given.record(0).outcome, RunOutcome::NoAnswer);
        QVERIFY(odd.server.requests().size() > requests);
    }

    // A console's password check that a server silent on a wrong password
    // never answered bars that password for a command sent to many servers
    // too, as the console's own refusal does.
    void consoleVerdictsReachTheRun_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::addColumn<QString>("said");
        QTest::newRow("silence") << practice::Dialect::Plain << "answered nothing to this password";
        QTest::newRow("refusal") << practice::Dialect::Challenge << "refused this password before";
    }
    void consoleVerdictsReachTheRun() {
        QFETCH(practice::Dialect, dialect);
        QFETCH(QString, said);
        test::SessionRig rig(dialect);
        // Changed on the server only. The session goes on using the password it started with,
        // which is now wrong.
        rig.server.setPassword(QStringLiteral("another"));
        QVERIFY(!rig.runSequence());
        QTRY_VERIFY(rig.session->client().passwordBarred());
        const auto withPassword = [&] {
            int n = 0;
            for (const auto& r : rig.server.requests())
                n += r.kind == practice::ReceivedRequest::Kind::Rcon && r.password == "pw";
            return n;
        };
        // Taken once the bar is in place, so the console's own attempts are already in the number
        // and a rise would come from the run.
        const int requests = withPassword();
        FleetTarget t;
        t.name = "Console's server";
        t.target = rig.session->target();
        // The guard is the rig's own and not a fresh one: it carries the console's verdict over to
        // the run. The target comes from the session for the same reason, so that host, port and
        // password match what was barred.
        FleetRun run(lookup_, clock_, rig.guard, {t}, {"maps *"}, 500ms);
        QSignalSpy done(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        QCOMPARE(run.record(0).outcome, RunOutcome::RefusedBefore);
        QVERIFY2(test::anyLineHas(run.record(0).problems, said),
                 qPrintable(run.record(0).problems.join('\n')));
        QCOMPARE(withPassword(), requests);
    }

    // A command that would be two requests goes nowhere.
    void lineEndSendsNothing() {
        test::PracticeRig rig(Dialect::Challenge);
        PasswordGuard guard;
        FleetRun run(lookup_, clock_, guard,
                     {targetOf("One", rig, Dialect::Challenge, test::kPracticePassword)},
                     {"status\nquit"}, 500ms);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        // Checked without waiting: with nothing to send, the run finishes inside start() itself.
        QCOMPARE(all.size(), 1);
        QCOMPARE(run.record(0).outcome, RunOutcome::NotSent);
        QVERIFY(test::anyLineHas(run.record(0).problems, "line end"));
        QTest::qWait(50);
        QVERIFY(rig.server.requests().isEmpty());
    }

    // Stopping ends every wait at once, and nothing is told afterwards.
    void stopEndsEveryWait() {
        test::PracticeRig rig(Dialect::Classic);
        rig.server.setDropAnswers(true);
        PasswordGuard guard;
        // The list types are spelled out because make_unique cannot deduce a type from a bare
        // braced list.
        auto run = std::make_unique<FleetRun>(
            lookup_, clock_, guard,
            QList<FleetTarget>{targetOf("Mute", rig, Dialect::Classic, test::kPracticePassword)},
            QStringList{"status"}, 5s);
        QSignalSpy all(run.get(), &FleetRun::finished);
        QSignalSpy each(run.get(), &FleetRun::serverFinished);
        run->start();
        // The command has arrived and its answer is dropped, so the run is now in the middle of a
        // wait. With a 5 s timeout that wait cannot run out by itself during the 100 ms below.
        QTRY_VERIFY(!rig.server.commands().isEmpty());
        run->stop();
        QVERIFY(run->isStopped());
        QVERIFY(!run->record(0).done);
        QTest::qWait(100);
        QCOMPARE(all.size(), 0);
        QCOMPARE(each.size(), 0);
    }

    // Answers and the secrets in them: a password the server echoes, and the
    // value a command gives rcon_password, never show.
    void secretsAreMasked() {
        test::PracticeRig rig(Dialect::Classic);
        PasswordGuard guard;
        // Silences the server's own answers, so the text injected below is the only thing the run
        // hears.
        rig.server.setDropAnswers(true);
        connect(&rig.server, &practice::PracticeServer::commandReceived, this, [&] {
            // The two NULs are added as single characters because a NUL inside a C string literal
            // would end it when it is appended.
            rig.server.injectAnswer(QByteArray(4, '\xff') + "lsaid " +
                                    test::kPracticePassword.toUtf8() + " and n3w-s3cret\n" + '\0' +
                                    '\0');
        });
        // The new password stands behind a semicolon, in the second command of the line, so
        // masking has to look further than the first word. The echoed "said <password> and
        // n3w-s3cret" must come out as "said *** and ***".
        FleetRun run(lookup_, clock_, guard,
                     {targetOf("One", rig, Dialect::Classic, test::kPracticePassword)},
                     {"echo; rcon_password n3w-s3cret"}, 1s);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(all.size(), 1, 10000);
        const QStringList lines = run.record(0).lines;
        // Without this check an empty answer would pass, since the loop below would have nothing
        // to compare.
        QVERIFY2(!lines.isEmpty(), qPrintable(outcomeWords(run.record(0).outcome) +
                                              run.record(0).problems.join(u'\n')));
        for (const QString& line : lines)
            QCOMPARE(line, QString("said *** and ***"));
    }

    // The table: a row per server from the start, filled as each ends, and
    // the copy of chosen rows or all of them.
    void tableFollowsTheRun() {
        test::PracticeRig rig(Dialect::Challenge);
        PasswordGuard guard;
        FleetTarget locked;
        locked.name = "Locked";
        locked.target = rig.target(Dialect::Challenge, "");
        locked.notSent = "not sent: the entry has no password";
        // The tab in the name is deliberate. Copied cells are separated by tabs, so one inside a
        // name would shift the columns; the copy below has "Steam box" with a space.
        FleetRun run(lookup_, clock_, guard,
                     {targetOf("Steam\tbox", rig, std::nullopt, test::kPracticePassword), locked},
                     {"maps *"}, 2s);
        FleetModel model(run);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), int(FleetModel::ColumnCount));
        QCOMPARE(model.cellText(0, FleetModel::Result), QString("asking"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy all(&run, &FleetRun::finished);
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(all.size(), 1, 10000);
        // One change per server, and the locked entry counts although nothing was sent for it.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.cellText(0, FleetModel::DialectColumn), QString("challenge (found)"));
        QCOMPARE(model.cellText(0, FleetModel::Result), QString("answered"));
        // cellText() puts a long answer on one line with " | " between its lines, while the
        // display data checked next keeps the line breaks.
        QCOMPARE(model.cellText(0, FleetModel::Answer),
                 QString("------------- | crossfire.bsp | datacore.bsp"));
        QCOMPARE(model.index(0, FleetModel::Answer).data().toString(),
                 QString("-------------\ncrossfire.bsp\ndatacore.bsp"));
        QCOMPARE(model.cellText(1, FleetModel::DialectColumn), QString("challenge"));
        QCOMPARE(model.cellText(1, FleetModel::Result), QString("not sent"));

        // The time differs from run to run, so it is read back from the model and put into the
        // expected row.
        const QString time = model.cellText(0, FleetModel::Time);
        // For a server that gave no answer, the last column holds the problem instead. Its time is
        // 0 because it was never asked.
        QCOMPARE(model.copyText({1}),
                 QString("Locked\tchallenge\tnot sent\t0\tnot sent: the entry has no password\n"));
        // Without an argument every row is copied. Each row ends in a line break, so the empty
        // piece after the last one has to be skipped.
        const QStringList rows = model.copyText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], "Steam box\tchallenge (found)\tanswered\t" + time +
                              "\t------------- | crossfire.bsp | datacore.bsp");
    }
};

// A core application without a GUI is enough: it gives the sockets and timers their event loop,
// and the table is tested through its model without a view.
QTEST_GUILESS_MAIN(TestFleetRun)
#include "tst_fleetrun.moc"
