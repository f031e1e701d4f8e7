// The connection sequence on its own, in a session without a window: the
// steps it takes and the requests the server gets, in every dialect, and
// where it stops when the server refuses or stays silent.

#include "support/sessionrig.h"

#include <QSignalSpy>
#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(bw::ConnectionSequence::Step)

namespace {

using Step = ConnectionSequence::Step;

QList<Step> stepsOf(const QSignalSpy& spy) {
    QList<Step> steps;
    for (const QList<QVariant>& call : spy)
        steps << call.at(0).value<Step>();
    return steps;
}

// The server's commands, the log target's port made a word.
QStringList commandsOf(const practice::PracticeServer& server, quint16 logPort) {
    QStringList out;
    for (QString c : server.commands())
        out << c.replace(QString::number(logPort), QStringLiteral("LOGPORT"));
    return out;
}

} // namespace

class TestConnectionSequence : public QObject {
    Q_OBJECT
private slots:
    // Every step in order, each request once, and the players read at the
    // end: the password proof, the log target, logging on, the maps. The
    // proof goes in the 2000-era shape while the dialect is not known: the
    // Steam-era server refuses it for want of a challenge (it records no
    // command) and it goes again with one; the open engine reads the quoted
    // "users" as one word it does not know, which proves the password too.
    void runsEveryStep_data() {
        QTest::addColumn<practice::Dialect>("dialect");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("classic") << practice::Dialect::Classic
                                 << QStringList{"users", "logaddress 127.0.0.1 LOGPORT", "log on",
                                                "maps *", "users"};
        QTest::newRow("challenge")
            << practice::Dialect::Challenge
            << QStringList{"",       "users",  "logaddress_add 127.0.0.1 LOGPORT",
                           "log on", "maps *", "users"};
        QTest::newRow("plain") << practice::Dialect::Plain
                               << QStringList{"\"users\"", "logaddress 127.0.0.1 LOGPORT", "log on",
                                              "maps *", "status"};
    }
    void runsEveryStep() {
        QFETCH(practice::Dialect, dialect);
        test::SessionRig rig(dialect);
        rig.server.setRecording(true);
        rig.server.addPlayer(QStringLiteral("Ann"));
        QSignalSpy steps(&rig.session->sequence(), &ConnectionSequence::stepChanged);
        QVERIFY(rig.runSequence());
        QCOMPARE(stepsOf(steps),
                 (QList<Step>{Step::OpeningChannel, Step::CheckingPassword, Step::OpeningLogPort,
                              Step::AwaitingSelfTest, Step::RequestingMaps, Step::Finished}));
        QTRY_COMPARE(rig.session->roster().count(), 1);
        QTEST(commandsOf(rig.server, rig.logs.port()), "commands");
        QVERIFY(rig.server.loggingOn());
        // The server's log reaches this console.
        rig.server.logEvent(QStringLiteral("World triggered \"Round_Start\""));
        QTRY_VERIFY(!rig.mainLines().filter(QStringLiteral("Round_Start")).isEmpty());
        QCOMPARE(rig.session->maps().stringList(),
                 (QStringList{QStringLiteral("crossfire"), QStringLiteral("datacore")}));
    }

    // A refused password ends the sequence at its proof: the server is told
    // nothing about the log, and the password is not sent again.
    void refusedPasswordStopsAtTheProof() {
        test::SessionRig rig(practice::Dialect::Challenge);
        rig.server.setRecording(true);
        rig.server.setPassword(QStringLiteral("other"));
        QSignalSpy steps(&rig.session->sequence(), &ConnectionSequence::stepChanged);
        QVERIFY(!rig.runSequence());
        QCOMPARE(stepsOf(steps),
                 (QList<Step>{Step::OpeningChannel, Step::CheckingPassword, Step::Failed}));
        QCOMPARE(rig.server.refusedPasswords(QHostAddress(QHostAddress::LocalHost)), 1);
        QVERIFY(rig.server.commands().filter(QStringLiteral("logaddress")).isEmpty());
        QCOMPARE(rig.beeper.count, 1);
    }

    // A server that never answers ends the sequence after the proof's
    // deadline, with the operator told why.
    void silentServerFailsAtItsDeadline() {
        test::SessionRig rig(practice::Dialect::Classic);
        rig.server.setDropAnswers(true);
        QSignalSpy steps(&rig.session->sequence(), &ConnectionSequence::stepChanged);
        QVERIFY(!rig.runSequence());
        QCOMPARE(stepsOf(steps).last(), Step::Failed);
        QVERIFY(stepsOf(steps).contains(Step::CheckingPassword));
        QVERIFY(!stepsOf(steps).contains(Step::OpeningLogPort));
        QVERIFY(rig.mainLines().contains(QStringLiteral("error: No response!")));
    }
};

QTEST_GUILESS_MAIN(TestConnectionSequence)
#include "tst_connectionsequence.moc"
