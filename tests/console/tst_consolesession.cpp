// A console against the practice server when the server or the operator
// does what the happy path does not expect: a password the server stops
// taking, one set from the command line, a reconnect in the middle of a
// question, a port where nothing listens, secrets in the server's own lines.

#include "console/sessionlog.h"
#include "practice/practiceserver.h"
#include "support/consolerig.h"
#include "support/practicerig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace bw;
using practice::PracticeServer;
using test::ConsoleRig;
using Step = ConnectionSequence::Step;

Q_DECLARE_METATYPE(bw::Dialect)

namespace {

const QString kPassword = test::kPracticePassword;
using Server = test::PracticeRig;
using test::anyLineHas;

// A console connected to a Steam-era server whose password then changes
// under it: its next command is refused.
void refuseRunningConsole(Server& s, ConsoleRig& rig) {
    rig.runSequence();
    s.server.setPassword(QStringLiteral("changed"));
    rig.session().send(QStringLiteral("status"));
    QTRY_COMPARE(rig.session().client().verdict(), RconClient::Verdict::Refused);
}

void refusingDialects() {
    QTest::addColumn<Dialect>("dialect");
    QTest::newRow("classic") << Dialect::Classic;
    QTest::newRow("challenge") << Dialect::Challenge;
}

} // namespace

class TestConsoleSession : public QObject {
    Q_OBJECT
private slots:
    // The server stops taking the password (someone changed it): the first
    // command that hears so is the last one sent with it. Typed commands get
    // a red line, quiet queries stop, and the close sends nothing.
    void refusedPasswordLeavesOnce_data() { refusingDialects(); }
    void refusedPasswordLeavesOnce() {
        QFETCH(Dialect, dialect);
        Server s(dialect);
        ConsoleRig rig(s.target(dialect));
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Finished);
        s.server.setPassword(QStringLiteral("changed"));

        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("!> Bad rcon!")));
        QCOMPARE(s.refused(), 1);
        rig.session().send(QStringLiteral("users"));
        QCOMPARE(rig.lines().last(),
                 QStringLiteral("!> Not sent: the server refused the password, and it is not sent "
                                "again; reconnect to give another"));
        QVERIFY(!rig.session().sendQuiet(QStringLiteral("cvarlist")));
        rig.commandLine()->setText(QStringLiteral("echo typed"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        rig.window->close();
        QTest::qWait(300);
        QCOMPARE(s.refused(), 1);
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("<- logaddress 127.0.0.1 27776")));
    }

    // A quiet query is the first to hear the refusal: it is said all the same.
    void quietQueryHearsTheRefusal() {
        Server s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        rig.runSequence();
        s.server.setPassword(QStringLiteral("changed"));
        QVERIFY(rig.session().sendQuiet(QStringLiteral("cvarlist")));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("!> Bad rcon!")));
        QCOMPARE(rig.session().client().verdict(), RconClient::Verdict::Refused);
        QCOMPARE(rig.beeper.count, 1);
    }

    // After a refusal, reconnect asks for another password; the refused one
    // is never tried again, and none given means no reconnect.
    void reconnectAfterRefusal_data() {
        QTest::addColumn<QStringList>("given"); // what the operator types, in turn
        QTest::addColumn<bool>("connects");
        QTest::newRow("a new password") << QStringList{"changed"} << true;
        QTest::newRow("the refused one again") << QStringList{kPassword} << false;
        QTest::newRow("cancelled") << QStringList{} << false;
    }
    void reconnectAfterRefusal() {
        QFETCH(QStringList, given);
        QFETCH(bool, connects);
        Server s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        refuseRunningConsole(s, rig);
        for (const QString& p : given)
            rig.dialogs.passwords.push_back(p);

        rig.commandLine()->setText(QStringLiteral("reconnect"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QCOMPARE(rig.dialogs.shown.back().kind, test::RecordingDialogs::Shown::Password);
        if (connects) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), Step::Finished, 20000);
            QCOMPARE(rig.session().client().verdict(), RconClient::Verdict::Accepted);
        } else {
            QTest::qWait(300);
            QCOMPARE(rig.lines().last().left(22), QStringLiteral("!> Not reconnected: th"));
            QVERIFY(rig.session().client().isOpen());
        }
        QCOMPARE(s.refused(), 1);
    }

    // Every password the server refused stays refused, not only the last:
    // the first refused one, given again after another, is not sent.
    void reconnectRemembersEveryRefusal() {
        Server s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        refuseRunningConsole(s, rig);
        rig.dialogs.passwords.push_back(QStringLiteral("also-wrong"));
        rig.session().reconnect();
        QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), Step::Failed, 20000);
        QCOMPARE(s.refused(), 2);
        rig.dialogs.passwords.push_back(kPassword);
        rig.session().reconnect();
        QTest::qWait(300);
        QCOMPARE(rig.lines().last().left(22), QStringLiteral("!> Not reconnected: th"));
        QCOMPARE(s.refused(), 2);
    }

    // The book's password, when it has changed since, is taken without asking.
    void reconnectTakesTheBooksNewPassword() {
        Server s(Dialect::Classic);
        ConsoleRig rig(s.target(Dialect::Classic));
        ConsoleWindow::Workbench workbench;
        workbench.bookPassword = [] { return QStringLiteral("from the book"); };
        rig.window->setWorkbench(workbench);
        rig.runSequence();
        s.server.setPassword(QStringLiteral("from the book"));
        rig.session().send(QStringLiteral("status"));
        QTRY_COMPARE(rig.session().client().verdict(), RconClient::Verdict::Refused);
        rig.session().reconnect();
        QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), Step::Finished, 20000);
        QVERIFY(rig.dialogs.shown.empty());
        QCOMPARE(s.refused(), 1);
    }

    // A typed command whose answer never comes gets a red line naming it.
    void unansweredCommandIsSaid() {
        Server s(Dialect::Classic);
        ConsoleRig rig(s.target(Dialect::Classic));
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Finished);
        s.server.setDropAnswers(true);
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(rig.lines().contains(QStringLiteral("!> No answer to status within 5 s")));
    }

    // A server that keeps one answer coming for ever: the console says, in
    // red, that the answer was cut, and the command typed behind it still
    // goes, a longest answer's time later.
    void endlessAnswerIsCut() {
        Server s(Dialect::Classic);
        // Limits as they are: the flood's pauses stay well within the settle.
        ConsoleRig rig(s.target(Dialect::Classic), 1);
        rig.runSequence();
        rig.session().send(QStringLiteral("cvarlist"));
        QTRY_VERIFY(s.server.commands().contains(QStringLiteral("cvarlist")));
        QTimer flood;
        connect(&flood, &QTimer::timeout, this,
                [&] { s.server.injectAnswer(QByteArray("\xFF\xFF\xFF\xFFlsv_gravity 800\n")); });
        flood.start(20);
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY_WITH_TIMEOUT(s.server.commands().contains(QStringLiteral("status")),
                                 int(3 * RconClient::kAnswerLongest.count()));
        QVERIFY2(rig.coloured().contains(
                     QStringLiteral("!> An answer went on for more than 5 s: it is taken as ended "
                                    "here, and the next command goes|4")),
                 qPrintable(rig.lines().join('\n')));
    }

    // The map the console names: one it sent a changelevel for, not one it
    // only echoed without sending.
    void mapNamedByWhatWasSent() {
        Server s(Dialect::Classic);
        ConsoleRig rig(s.target(Dialect::Classic));
        rig.runSequence();
        QSignalSpy named(&rig.session(), &ConsoleSession::mapNamed);
        rig.session().send(QStringLiteral("changelevel  de_aztec now"));
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.at(0).at(0).toString(), QStringLiteral("de_aztec"));

        rig.session().client().setPassword(QStringLiteral("wrong"));
        rig.session().send(QStringLiteral("status"));
        QTRY_COMPARE(rig.session().client().verdict(), RconClient::Verdict::Refused);
        rig.session().send(QStringLiteral("changelevel crossfire"));
        QCOMPARE(named.size(), 1);
    }

    // The map the log names: only the server's own line, never a player who
    // says the same words.
    void mapNamedByTheServersLineOnly() {
        ConsoleRig rig;
        QSignalSpy named(&rig.session(), &ConsoleSession::mapNamed);
        const QString stamp = QStringLiteral("L 05/01/2026 - 10:00:00: ");
        for (const char* line : {
                 "\"Eve<3><STEAM_0:0:7><CT>\" say \"Started map \"fy_fake\" (CRC \"1\")\"",
                 "\"Eve<3><STEAM_0:0:7><CT>\" say_team \"x\" Started map \"fy_fake\"",
                 "\"Started map \"fy_fake\"<3><STEAM_0:0:7><>\" entered the game",
             })
            rig.session().logLine(stamp + QString::fromUtf8(line));
        QCOMPARE(named.size(), 0);
        rig.session().logLine(stamp + "Started map \"crossfire\" (CRC \"-1\")");
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.at(0).at(0).toString(), QStringLiteral("crossfire"));
    }

    // A server silent on a wrong password, and its log silent too (a log
    // line of the refusal would tell): one unanswered command bars the
    // password; reconnect asks, rather than take the book's password, which
    // is the one the console opened with and no newer.
    void silenceAsksForThePassword() {
        Server s(Dialect::Plain);
        ConsoleRig rig(s.target(Dialect::Plain));
        ConsoleWindow::Workbench workbench;
        workbench.bookPassword = [] { return kPassword; };
        rig.window->setWorkbench(workbench);
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Finished);
        // The server stops sending its log to this console.
        const std::optional<QString> undo = rig.session().client().logTargetUndo();
        QVERIFY(undo);
        rig.session().send(*undo);
        QTRY_VERIFY(rig.session().client().idle());
        s.server.setPassword(QStringLiteral("changed"));
        rig.session().send(QStringLiteral("status"));
        rig.session().send(QStringLiteral("users"));
        QTRY_COMPARE(rig.session().client().verdict(), RconClient::Verdict::Unanswered);
        QCOMPARE(s.refused(), 1);
        rig.dialogs.passwords.push_back(QStringLiteral("changed"));
        rig.session().reconnect();
        QCOMPARE(rig.dialogs.shown.back().kind, test::RecordingDialogs::Shown::Password);
        QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), Step::Finished, 20000);
        QCOMPARE(s.refused(), 1);
    }

    // The server's Rcon lines repeat every request with its password; a
    // password of one letter, and a wrong one, are masked there too, in the
    // pane, the session log and a saved pane alike.
    void rconLinesMaskedWhateverThePassword() {
        Server s(Dialect::Challenge, QStringLiteral("x"));
        QTemporaryDir dir;
        ConsoleRig rig(s.target(Dialect::Challenge, QStringLiteral("x")));
        ConsoleWindow::Workbench workbench;
        workbench.sessionLogFolder = dir.path();
        rig.window->setWorkbench(workbench);
        rig.runSequence();
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("Rcon: \"rcon")));
        const QByteArray oob("\xFF\xFF\xFF\xFF", 4);
        s.server.injectLog(oob + "log L 12/17/2026 - 10:00:00: Bad Rcon: \"rcon 5 \"hunter3\" "
                                 "status\" from \"127.0.0.9:5\"\n");
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("Bad Rcon: \"rcon 5 \"***\"")));
        const QStringList rconLines = rig.lines().filter(QStringLiteral("Rcon: \"rcon"));
        for (const QString& line : rconLines) {
            QVERIFY2(line.contains(QStringLiteral("\"***\"")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("\"x\"")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("hunter3")), qPrintable(line));
        }
        const QString path = rig.window->sessionLog()->fileFor(QDate::currentDate());
        auto written = [&path] {
            QFile log(path);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        QTRY_VERIFY(written().contains("Bad Rcon: \"rcon 5 \"***\""));
        QVERIFY(!written().contains("\"x\""));
        QVERIFY(!written().contains("hunter3"));
    }

    // A password set from the command line: masked at once in the pane, the
    // session log and the history file, and used once the server took it.
    void passwordSetFromTheCommandLine() {
        Server s(Dialect::Challenge);
        QTemporaryDir dir;
        ConsoleRig rig(s.target(Dialect::Challenge));
        ConsoleWindow::Workbench workbench;
        workbench.historyFolder = dir.filePath("history");
        workbench.sessionLogFolder = dir.filePath("logs");
        rig.window->setWorkbench(workbench);
        rig.runSequence();
        // This server runs the line as one command: the part after ';' sets
        // nothing, yet the value is masked as a secret all the same.
        rig.commandLine()->setText(QStringLiteral("echo hi; rcon_password 0therpw"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        rig.commandLine()->setText(QStringLiteral("rcon_password n3wpass"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("took the new rcon password")));
        QCOMPARE(rig.session().client().password(), QStringLiteral("n3wpass"));
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY2(anyLineHas(rig.lines(), QStringLiteral("-> hostname")),
                     qPrintable(rig.lines().mid(rig.lines().size() - 12).join('\n')));
        QCOMPARE(s.refused(), 0);
        QVERIFY2(!anyLineHas(rig.lines(), QStringLiteral("n3wpass")),
                 qPrintable(rig.lines().join('\n')));
        QVERIFY(rig.lines().contains(QStringLiteral("<- echo hi; rcon_password ***")));
        QVERIFY(rig.lines().contains(QStringLiteral("<- rcon_password ***")));
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("0therpw")));

        QFile history(CommandHistory::fileFor(workbench.historyFolder, "127.0.0.1",
                                              QString::number(s.server.port())));
        QVERIFY(!history.exists() ||
                (history.open(QIODevice::ReadOnly) && !history.readAll().contains("n3wpass")));
        QFile log(rig.window->sessionLog()->fileFor(QDate::currentDate()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray written = log.readAll();
        QVERIFY(written.contains("rcon_password ***"));
        QVERIFY(!written.contains("n3wpass"));
    }

    // The map-change question belongs to the connection that asked it: an
    // answer after reconnect warns nobody and changes nothing.
    void mapQuestionDiesWithItsConnection() {
        Server s(Dialect::Classic);
        ConsoleRig rig(s.target(Dialect::Classic));
        rig.runSequence();
        rig.dialogs.holdQuestions = true;
        rig.session().changeMap(QStringLiteral("datacore"));
        QCOMPARE(rig.dialogs.pending.size(), size_t(1));
        rig.session().reconnect();
        QTRY_COMPARE_WITH_TIMEOUT(rig.session().sequence().step(), Step::Finished, 20000);
        s.server.clearRecords();
        rig.dialogs.pending.front()(true);
        QTest::qWait(600);
        QVERIFY(s.server.commands().filter(QStringLiteral("say")).isEmpty());
        QVERIFY(s.server.commands().filter(QStringLiteral("changelevel")).isEmpty());
        // A new question in this connection works.
        rig.dialogs.holdQuestions = false;
        rig.session().changeMap(QStringLiteral("datacore"));
        QTRY_VERIFY(!s.server.commands().filter(QStringLiteral("changelevel")).isEmpty());
    }

    // Nothing listens at the address: said as such, and the password is not
    // blamed, whatever the dialect.
    void nothingListens_data() {
        QTest::addColumn<std::optional<Dialect>>("dialect");
        QTest::newRow("found") << std::optional<Dialect>();
        QTest::newRow("plain") << std::optional<Dialect>(Dialect::Plain);
        QTest::newRow("challenge") << std::optional<Dialect>(Dialect::Challenge);
    }
    void nothingListens() {
        QFETCH(std::optional<Dialect>, dialect);
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 deadPort = probe.localPort();
        probe.close();
        ConnTarget target = parseTarget(QStringLiteral("127.0.0.1:%1 pw").arg(deadPort));
        target.protocol = dialect;
        ConsoleRig rig(target);
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Failed);
        QVERIFY2(rig.lines().last().startsWith(
                     QStringLiteral("!> No response! Nothing listens at 127.0.0.1:")),
                 qPrintable(rig.lines().join('\n')));
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("check the password")));
    }
};

QTEST_MAIN(TestConsoleSession)
#include "tst_consolesession.moc"
