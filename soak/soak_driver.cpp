// bellwick-soak: a console window, offscreen, connected to the practice
// server for as long as asked while the server's log runs at a high rate
// (players joining, chatting, leaving, maps changing, fed to the practice
// server's standard input). Prints what was handled and the memory held, once
// a minute and at the end, so a long run shows whether anything grows that
// should not. The panes keep every line by design; what they hold is printed
// beside the process's resident size, so growth elsewhere stands out.
//
// Meanwhile it works the console as an operator would: every few seconds it
// types a command on the command line and checks that the command got its
// answer or a red line saying it was not sent (an answer whose text was lost
// on the way while a datagram of it came is counted apart: the console took
// it as answered, and no answer says how many datagrams it has); a third of
// the way in the server's rcon password changes, and the driver checks that
// the refused password went out once only and that "reconnect" with the new
// one brings the console back. At the end it compares the player list with the server's
// players, closes the window and checks that the server no longer sends its
// log here. One line per rule, PASS or FAIL, closes the run; any FAIL ends
// the program with 1.
//
//   bellwick-soak --practice PATH [--minutes N] [--rate LINES_PER_SECOND]
//                 [--dialect classic|challenge|plain] [fault options of the
//                 practice server: --loss --duplicate --delay --reorder
//                 --renew-challenge-every --seed]

#include "console/consoleobjectnames.h"
#include "console/consolewindow.h"
#include "console/logpane.h"
#include "console/palette.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"
#include "session/conntarget.h"
#include "session/passwordguard.h"
#include "session/roster.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer runtime; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// VmRSS of a process in kB, 0 when it cannot be read.
qint64 residentKb(const QString& pid = QStringLiteral("self")) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Bytes the program holds on the heap: unlike the resident size, this does
// not count what the allocator keeps free for later, so it is the figure a
// leak moves.
qint64 heapKb() {
#ifdef __SANITIZE_ADDRESS__
    return qint64(__sanitizer_get_current_allocated_bytes()) / 1024;
#else
    return qint64(mallinfo2().uordblks + mallinfo2().hblkhd) / 1024;
#endif
}

void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class CountingBeeper final : public bw::Beeper {
public:
    void beep() override { ++beeps; }
    qint64 beeps = 0;
};

// The operator at the console. A message box would mean something went
// wrong; it is reported and closed at once. A password box is answered with
// the password the practice server takes now.
class OperatorDialogs final : public bw::Dialogs {
public:
    void message(const QString& text, Closed closed) override {
        report(text);
        if (closed)
            closed();
    }
    void information(const QString& text, Closed closed) override { message(text, closed); }
    void ask(const QString& text, Answered answered) override {
        report(text);
        if (answered)
            answered(false);
    }
    void askPassword(const QString& text, PasswordGiven given) override {
        ++passwordBoxes;
        say(QStringLiteral("password box: %1 (answered with the server's password)")
                .arg(text.simplified()));
        if (given)
            given(password);
    }
    int shown = 0;
    int passwordBoxes = 0;
    QString password;

private:
    void report(const QString& text) {
        ++shown;
        say(QStringLiteral("dialog: ") + text);
    }
};

class ReportingEnd final : public bw::ProcessControl {
public:
    void endNow(int code) override {
        say(QStringLiteral("the console asked to end the program (%1)").arg(code));
        QCoreApplication::exit(3);
    }
};

const QStringList kMaps = {QStringLiteral("crossfire"), QStringLiteral("datacore"),
                           QStringLiteral("stalkyard"), QStringLiteral("bounce"),
                           QStringLiteral("boot_camp")};
// Chat of every length the pane must take, with what trips parsers.
const QStringList kChat = {
    QStringLiteral("gg"),
    QStringLiteral("anyone up for another round?"),
    QStringLiteral("say \"quoted\" words"),
    QStringLiteral("\"Ann<3><WON:12>\" say \"not me\""),
    QStringLiteral("Zoë says hi to Ægir"),
    QStringLiteral("%s %d %n"),
    QStringLiteral("x : y : z"),
    QString(180, u'w'),
};

const QString kFirstPassword = QStringLiteral("practice");
// The address the console and the practice server share.
const QString kLoopback = QStringLiteral("127.0.0.1");

// How often the driver types a command, and how long a command has to get
// its answer or a red line. Commands go one at a time, each with 5 seconds
// for its answer: one typed behind two others whose datagrams were lost
// waits out their limits before its own, and may still need a challenge
// asked three times (a second each), a resend, the practice server's delays
// and a reply held back behind the next one. The rule is that the line
// comes, not how soon.
constexpr int kTypeEveryMs = 3000;
constexpr int kVerdictAfterMs = 30000;
// After the password change: how long the console may take to hear the
// refusal, and how long it stays refused before the operator reconnects.
constexpr int kRefusalWaitMs = 30000;
constexpr int kReconnectAfterMs = 10000;
// After a failed connection sequence the operator types "reconnect"; this
// many failures in a row end the run.
constexpr int kFailuresInARow = 8;
// Silent commands printed one by one; later ones are only counted.
constexpr int kSilentShown = 20;

// What the practice server's "stats" printed.
struct ServerStats {
    QMap<QString, int> badRcon; // refused passwords by address
    QStringList logTargets;     // address:port
    QList<std::pair<int, QString>> players;
    int badFrom(const QString& address) const { return badRcon.value(address); }
};

// One command typed on the command line, until it is judged.
struct TypedCommand {
    int fromRow = 0;        // the first main-pane row that can tell its fate
    bool redAtOnce = false; // a red line came while Enter was handled
    bool answered = false;
    // The console took an answer datagram for it. Its lines may still be
    // missing: a piece of the answer was lost on the way, and an answer says
    // nowhere how many pieces it has.
    bool answerTaken = false;
    bool reachedServer = false; // the practice server printed it as received
};

enum class PasswordPhase {
    Before,       // the server still takes the console's password
    Changed,      // the server has a new one; the console does not know yet
    Refused,      // the console heard the refusal
    Reconnecting, // "reconnect" typed; the sequence runs with the new password
    Done,         // connected again with the new password
    NeverHeard,   // the console never heard the refusal; the old password was given back
};

struct Soak {
    QString practicePath;
    int minutes = 30;
    int rate = 200;
    QString dialect = QStringLiteral("classic");
    QStringList faults; // passed to the practice server as they are

    QProcess practice;
    QByteArray practiceOut;
    quint16 port = 0;

    bw::SystemClock clock;
    CountingBeeper beeper;
    OperatorDialogs dialogs;
    ReportingEnd end;
    bw::PosixSocketsLayer sockets;
    bw::QtHostLookup lookup;
    bw::PasswordGuard guard;
    bw::LogListener logs{0};
    std::unique_ptr<bw::ConsoleWindow> window;
    // Timers of single waits belong to this, so none outlives the driver.
    QObject context;

    std::mt19937 random{20240314};
    QList<int> ours; // user ids of the players this driver joined
    int nextName = 1;
    qint64 commands = 0;
    qint64 serverLines = 0; // log lines the practice server reports sending
    qint64 logDatagrams = 0;
    // Both counts when the load started: the server logs before it knows
    // where to send its log.
    qint64 serverLinesAtLoad = 0;
    qint64 logDatagramsAtLoad = 0;
    qint64 answers = 0;
    int serverPlayers = -1;

    QElapsedTimer clockSinceLoad;
    QTimer load, report, typer;
    qint64 rssAtLoad = 0;
    qint64 heapAtLoad = 0;
    qint64 panesAtLoad = 0;
    qint64 rssAfterMinute = 0;
    qint64 heapAfterMinute = 0;
    qint64 panesAfterMinute = 0;
    bool loadStarted = false;
    bool finishing = false;

    // The log port stays bound for the whole run, as the program's fixed
    // port would: a second subscriber (another server's console, as far as
    // the port knows) keeps it open while this console reconnects.
    int portHolder = 0;
    QSet<quint16> logPorts; // every port the server was told to log to

    // The practice server's "stats", answered in the order asked.
    QList<std::function<void(const ServerStats&)>> statsWaiting;
    ServerStats statsRead;

    // Typed commands.
    QMap<int, TypedCommand> typed;
    int typedCount = 0;
    int answeredCount = 0;
    int piecesLostCount = 0; // an answer taken, its lines lost on the way
    int redCount = 0;
    int silentCount = 0;
    int silentReached = 0; // silent ones the server did receive

    // The password change.
    PasswordPhase phase = PasswordPhase::Before;
    QString serverPassword = kFirstPassword;
    int badBefore = -1;      // the server's count for 127.0.0.1 before the change
    int badAtRefusal = -1;   // ... when the console heard the refusal
    int badHighest = -1;     // ... the highest seen since the change
    qint64 changedAt = 0;    // ms since the load started
    qint64 refusedAt = 0;    // ... the console heard the refusal
    qint64 reconnectAt = 0;  // ... "reconnect" was typed
    qint64 connectedAt = -1; // ... the sequence finished with the new password
    int boxesBefore = 0;     // password boxes before "reconnect"
    // ... between it and the connection with the new password (later silences
    // on the open engine ask again, each for itself)
    int boxesToConnect = 0;
    int unexpectedRefusals = 0;
    int unansweredShown = 0;
    int silences = 0; // unanswered commands outside the password change

    // Connection sequences.
    int sequenceFailures = 0;
    int failuresInARow = 0;
    int reconnectsDone = 0;

    // What explains a failed rule: when players left the server (ms since
    // the load started, by user id), when the console connected again, and
    // the last commands the server received, with the time.
    QMap<int, qint64> leftAt;
    QList<qint64> reconnectedAt;
    qint64 closedAt = 0;
    bool closing = false;
    QStringList received;

    // Rules decided at the end.
    QString playersRule;
    QString logTargetRule;

    bw::LogPane* pane(const char* name) const {
        return window->findChild<bw::LogPane*>(QLatin1String(name));
    }
    bw::LogPane* mainPane() const { return pane(bw::consoleNames::mainPane); }
    qint64 paneBytes() const {
        return pane(bw::consoleNames::mainPane)->memoryBytes() +
               pane(bw::consoleNames::chatPane)->memoryBytes();
    }
    qint64 sinceLoad() const { return clockSinceLoad.isValid() ? clockSinceLoad.elapsed() : 0; }

    // A line of load for the practice server: a player moves or talks.
    void send(const QString& command) {
        tell(command);
        ++commands;
    }
    // A line for the practice server that is not load.
    void tell(const QString& line) { practice.write(line.toUtf8() + '\n'); }

    void askStats(std::function<void(const ServerStats&)> then) {
        statsWaiting.append(std::move(then));
        tell(QStringLiteral("stats"));
    }

    void start() {
        practice.setProcessEnvironment([] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            return env;
        }());
        practice.setReadChannel(QProcess::StandardOutput);
        // Its sanitizer reports go where ours go.
        practice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&practice, &QProcess::readyReadStandardOutput, [this] { readPractice(); });
        QObject::connect(&practice, &QProcess::finished, [this](int code, QProcess::ExitStatus) {
            if (!finishing) {
                say(QStringLiteral("the practice server ended early (%1)").arg(code));
                QCoreApplication::exit(2);
            }
        });
        const QStringList arguments = QStringList{QStringLiteral("--port"),
                                                  QStringLiteral("0"),
                                                  QStringLiteral("--password"),
                                                  kFirstPassword,
                                                  QStringLiteral("--players"),
                                                  QStringLiteral("--dialect"),
                                                  dialect,
                                                  QStringLiteral("--verbose"),
                                                  QStringLiteral("--exit-on-eof")} +
                                      faults;
        say(QStringLiteral("dialect %1, faults: %2")
                .arg(dialect, faults.isEmpty() ? QStringLiteral("none") : faults.join(u' ')));
        practice.start(practicePath, arguments);
        if (!practice.waitForStarted(10000)) {
            say(QStringLiteral("cannot start %1: %2").arg(practicePath, practice.errorString()));
            QTimer::singleShot(0, [] { QCoreApplication::exit(2); });
        }
    }

    void readPractice() {
        static const QRegularExpression listening(
            QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        static const QRegularExpression joined(QStringLiteral("^joined (Soak.*) as #(\\d+)$"));
        static const QRegularExpression players(QStringLiteral("^(\\d+) players$"));
        static const QRegularExpression typedReceived(QStringLiteral("^rcon> .*\\bsoak-(\\d+)"));
        // The user id is the last number in angle brackets before the id
        // block's end; a name may hold such brackets itself.
        static const QRegularExpression disconnected(
            QStringLiteral(".*<(\\d+)><[^<>]*>(?:<[^<>]*>)?\" disconnected$"));
        practiceOut += practice.readAllStandardOutput();
        qsizetype end;
        while ((end = practiceOut.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(practiceOut.left(end));
            practiceOut.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("log> "))) {
                ++serverLines;
                if (line.endsWith(QStringLiteral("\" disconnected"))) {
                    if (const auto m = disconnected.match(line); m.hasMatch())
                        leftAt.insert(m.captured(1).toInt(), sinceLoad());
                }
            } else if (line.startsWith(QStringLiteral("rcon> "))) {
                received << QStringLiteral("%1 ms %2").arg(sinceLoad()).arg(line);
                if (received.size() > 16)
                    received.removeFirst();
                if (const auto m = typedReceived.match(line); m.hasMatch()) {
                    const auto it = typed.find(m.captured(1).toInt());
                    if (it != typed.end())
                        it->reachedServer = true;
                }
            } else if (!statsWaiting.isEmpty() && readStatsLine(line)) {
                continue;
            } else if (const auto m = joined.match(line); m.hasMatch()) {
                ours.append(m.captured(2).toInt());
            } else if (const auto m = players.match(line); m.hasMatch()) {
                serverPlayers = m.captured(1).toInt();
            } else if (const auto m = listening.match(line); m.hasMatch() && !window) {
                // The seed is in it: a run with faults can be replayed.
                say(line);
                port = quint16(m.captured(1).toUInt());
                openConsole();
            }
        }
    }

    // One line of the server's "stats"; false when it is none.
    bool readStatsLine(const QString& line) {
        static const QRegularExpression bad(QStringLiteral("^bad-rcon (\\S+) (\\d+)$"));
        static const QRegularExpression target(QStringLiteral("^logtarget (\\S+)$"));
        static const QRegularExpression player(QStringLiteral("^player (\\d+) (.*)$"));
        if (line == u"end") {
            const ServerStats read = std::exchange(statsRead, {});
            const auto then = statsWaiting.takeFirst();
            noteBadCount(read);
            then(read);
        } else if (const auto m = bad.match(line); m.hasMatch()) {
            statsRead.badRcon.insert(m.captured(1), m.captured(2).toInt());
        } else if (const auto m = target.match(line); m.hasMatch()) {
            statsRead.logTargets << m.captured(1);
        } else if (const auto m = player.match(line); m.hasMatch()) {
            statsRead.players.append({m.captured(1).toInt(), m.captured(2)});
        } else {
            return false;
        }
        return true;
    }

    // Every count after the change counts: the refused password may leave
    // this machine once, whenever one looks.
    void noteBadCount(const ServerStats& stats) {
        if (phase == PasswordPhase::Before || phase == PasswordPhase::NeverHeard)
            return;
        badHighest = std::max(badHighest, stats.badFrom(kLoopback));
    }

    void openConsole() {
        portHolder = logs.subscribe(QHostAddress(kLoopback), 1, [](const QByteArray&) {});
        window = std::make_unique<bw::ConsoleWindow>(
            bw::ConsoleWindow::Deps{beeper, clock, dialogs, end, sockets, lookup, logs, guard},
            bw::parseTarget(QStringLiteral("127.0.0.1:%1 %2").arg(port).arg(kFirstPassword)),
            [] {});
        // As the program sets it up: the server's words are read for
        // completion, and the book still holds the first password, so after
        // the refusal the console has to ask for another.
        bw::ConsoleWindow::Workbench workbench;
        workbench.serverName = QStringLiteral("Soak (%1)").arg(dialect);
        workbench.askServerNames = true;
        workbench.bookPassword = [] { return kFirstPassword; };
        window->setWorkbench(workbench);
        dialogs.password = serverPassword;

        bw::ConsoleSession& session = window->session();
        QObject::connect(&session, &bw::ConsoleSession::logRead, [this] { ++logDatagrams; });
        QObject::connect(&session, &bw::ConsoleSession::answerRead, [this] { ++answers; });
        QObject::connect(&session, &bw::ConsoleSession::answerLines,
                         [this](const QStringList& lines, bool) { answerLines(lines); });
        QObject::connect(&session.client(), &bw::RconClient::answerTaken,
                         [this](const QString& command, bool) { answerTaken(command); });
        QObject::connect(&session.client(), &bw::RconClient::unanswered,
                         [this](const QString& command, bool quiet) {
                             if (++unansweredShown > kSilentShown)
                                 return;
                             say(QStringLiteral("at %1 s: unanswered%2: \"%3\"")
                                     .arg(sinceLoad() / 1000)
                                     .arg(quiet ? QStringLiteral(" (quiet)") : QString())
                                     .arg(command));
                             showLastLines(14);
                             showReceived();
                         });
        QObject::connect(&session.client(), &bw::RconClient::verdictChanged,
                         [this](bw::RconClient::Verdict verdict) { verdictChanged(verdict); });
        QObject::connect(&session.sequence(), &bw::ConnectionSequence::stepChanged,
                         [this](bw::ConnectionSequence::Step step) { sequenceStep(step); });
        window->load();
        QTimer::singleShot(60000, &context, [this] {
            if (!loadStarted) {
                say(QStringLiteral("the console did not connect within a minute"));
                showLastLines(20);
                QCoreApplication::exit(2);
            }
        });
    }

    void showReceived() {
        say(QStringLiteral("the last commands the server received:"));
        for (const QString& line : std::as_const(received))
            say(QStringLiteral("  ") + line);
    }

    void showLastLines(int count) {
        const int lines = mainPane()->lineCount();
        for (int row = std::max(0, lines - count); row < lines; ++row)
            say(QStringLiteral("  ") + mainPane()->line(row));
    }

    void sequenceStep(bw::ConnectionSequence::Step step) {
        using Step = bw::ConnectionSequence::Step;
        if (step == Step::Finished) {
            failuresInARow = 0;
            logPorts << logs.port();
            if (!loadStarted) {
                startLoad();
                return;
            }
            ++reconnectsDone;
            reconnectedAt << sinceLoad();
            say(QStringLiteral("at %1 s: connected again").arg(sinceLoad() / 1000));
            if (phase == PasswordPhase::Reconnecting) {
                phase = PasswordPhase::Done;
                connectedAt = sinceLoad();
                boxesToConnect = dialogs.passwordBoxes - boxesBefore;
            }
        } else if (step == Step::Failed) {
            ++sequenceFailures;
            ++failuresInARow;
            say(QStringLiteral("at %1 s: the connection sequence failed; the main pane ends:")
                    .arg(sinceLoad() / 1000));
            showLastLines(12);
            showReceived();
            if (finishing)
                return;
            if (failuresInARow >= kFailuresInARow) {
                say(QStringLiteral("%1 failures in a row: the run ends").arg(failuresInARow));
                QCoreApplication::exit(2);
                return;
            }
            // The operator tries again.
            QTimer::singleShot(3000, &context, [this] {
                if (!finishing)
                    typeLine(QStringLiteral("reconnect"));
            });
        }
    }

    void startLoad() {
        loadStarted = true;
        say(QStringLiteral("connected to the practice server on port %1; the log port is %2")
                .arg(port)
                .arg(logs.port()));
        serverLinesAtLoad = serverLines;
        logDatagramsAtLoad = logDatagrams;
        rssAtLoad = residentKb();
        heapAtLoad = heapKb();
        panesAtLoad = paneBytes();
        clockSinceLoad.start();
        // Twenty times a second, an even share of the lines asked for.
        load.setInterval(50);
        QObject::connect(&load, &QTimer::timeout, [this] { tick(); });
        load.start();
        typer.setInterval(kTypeEveryMs);
        QObject::connect(&typer, &QTimer::timeout, [this] { typeCommand(); });
        typer.start();
        report.setInterval(60 * 1000);
        QObject::connect(&report, &QTimer::timeout, [this] {
            if (!rssAfterMinute) {
                rssAfterMinute = residentKb();
                heapAfterMinute = heapKb();
                panesAfterMinute = paneBytes();
            }
            print(QStringLiteral("at"));
            // Keeps an eye on the refused passwords between the checks.
            askStats([](const ServerStats&) {});
        });
        report.start();
        QTimer::singleShot(minutes * 60 * 1000 / 3, &context, [this] { changePassword(); });
        QTimer::singleShot(minutes * 60 * 1000, &context, [this] { stopLoad(); });
    }

    void tick() {
        const int perTick = qMax(1, rate / 20);
        for (int i = 0; i < perTick; ++i)
            oneCommand();
        // Now and then the operator asks for the status: the answer path
        // runs as well.
        if (commands % (rate * 5) < perTick)
            window->session().send(QStringLiteral("status"));
    }

    void oneCommand() {
        const int r = int(random() % 100);
        const auto pick = [this](int n) { return int(random() % unsigned(n)); };
        if (ours.size() < 4 || (r < 12 && ours.size() < 24)) {
            // Each name once, so the roster can be checked against the server's.
            static const QStringList decor = {QString(), QStringLiteral(" (1)"),
                                              QStringLiteral("<3>"), QStringLiteral(" : x"),
                                              QStringLiteral("Zoë")};
            send(QStringLiteral("join Soak%1%2").arg(nextName++).arg(decor[pick(decor.size())]));
        } else if (r < 24) {
            send(QStringLiteral("leave %1").arg(ours.takeAt(pick(int(ours.size())))));
        } else if (r < 26) {
            send(QStringLiteral("map ") + kMaps[pick(int(kMaps.size()))]);
        } else {
            send(QStringLiteral("%1 %2 %3")
                     .arg(r < 40 ? QStringLiteral("team") : QStringLiteral("say"))
                     .arg(ours[pick(int(ours.size()))])
                     .arg(kChat[pick(int(kChat.size()))]));
        }
    }

    // ---- The command line ---------------------------------------------------

    // Types `text` on the command line and presses Enter.
    void typeLine(const QString& text) {
        auto* line = window->findChild<QLineEdit*>(bw::consoleNames::commandLine);
        line->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(line, &enter);
    }

    bool isRed(int row) const {
        static const QColor red = [] {
            const bw::Rgb c = bw::paletteColour(bw::colour::Red);
            return QColor(c.r, c.g, c.b);
        }();
        return mainPane()->lineColour(row) == red && mainPane()->line(row).startsWith(u"!> ");
    }

    // A command whose answer names it: the practice server has no such map in
    // any dialect, and every dialect says so with the name.
    static QString typedText(int n) { return QStringLiteral("changelevel soak-%1").arg(n); }

    void typeCommand() {
        const int n = ++typedCount;
        TypedCommand command;
        command.fromRow = mainPane()->lineCount();
        typed.insert(n, command);
        typeLine(typedText(n));
        // A command that cannot go gets its red line at once.
        const int rows = mainPane()->lineCount();
        for (int row = command.fromRow; row < rows; ++row) {
            if (isRed(row))
                typed[n].redAtOnce = true;
        }
        QTimer::singleShot(kVerdictAfterMs, &context, [this, n] { judge(n); });
    }

    void answerLines(const QStringList& lines) {
        static const QRegularExpression name(QStringLiteral("\\bsoak-(\\d+)\\b"));
        for (const QString& line : lines) {
            for (auto it = name.globalMatch(line); it.hasNext();) {
                const auto found = typed.find(it.next().captured(1).toInt());
                if (found != typed.end())
                    found->answered = true;
            }
        }
    }

    // A red line since the command was typed that says it did not go: one
    // that names it, or one that says no command goes (the password was
    // refused, the challenge never came).
    bool redLineFor(int n, int fromRow) const {
        const QRegularExpression name(QStringLiteral("\\bsoak-%1\\b").arg(n));
        const int rows = mainPane()->lineCount();
        for (int row = fromRow; row < rows; ++row) {
            if (!isRed(row))
                continue;
            const QString text = mainPane()->line(row);
            if (name.match(text).hasMatch() || text.startsWith(u"!> Bad rcon!") ||
                text.startsWith(u"!> No challenge from the server"))
                return true;
        }
        return false;
    }

    void answerTaken(const QString& command) {
        static const QRegularExpression name(QStringLiteral("^changelevel soak-(\\d+)$"));
        if (const auto m = name.match(command); m.hasMatch()) {
            const auto found = typed.find(m.captured(1).toInt());
            if (found != typed.end())
                found->answerTaken = true;
        }
    }

    void judge(int n) {
        const TypedCommand command = typed.take(n);
        if (command.answered) {
            ++answeredCount;
        } else if (command.redAtOnce || redLineFor(n, command.fromRow)) {
            ++redCount;
        } else if (command.answerTaken) {
            ++piecesLostCount;
        } else {
            ++silentCount;
            if (command.reachedServer)
                ++silentReached;
            if (silentCount <= kSilentShown)
                say(QStringLiteral("at %1 s: silent: \"%2\" got neither an answer nor a red line "
                                   "in %3 s (%4)")
                        .arg(sinceLoad() / 1000)
                        .arg(typedText(n))
                        .arg(kVerdictAfterMs / 1000)
                        .arg(command.reachedServer
                                 ? QStringLiteral("the server received it")
                                 : QStringLiteral("it never reached the server")));
        }
    }

    // ---- The password change ------------------------------------------------

    void changePassword() {
        if (finishing)
            return;
        askStats([this](const ServerStats& stats) {
            badBefore = stats.badFrom(kLoopback);
            badHighest = badBefore;
            serverPassword = QStringLiteral("renewed%1").arg(random() % 1000000);
            dialogs.password = serverPassword;
            tell(QStringLiteral("password ") + serverPassword);
            phase = PasswordPhase::Changed;
            changedAt = sinceLoad();
            say(QStringLiteral("at %1 s: the server's rcon password changed (bad-rcon from %2: %3)")
                    .arg(changedAt / 1000)
                    .arg(kLoopback)
                    .arg(badBefore));
            QTimer::singleShot(kRefusalWaitMs, &context, [this] {
                if (phase == PasswordPhase::Changed)
                    refusalNeverHeard();
            });
        });
    }

    void verdictChanged(bw::RconClient::Verdict verdict) {
        // A server silent on a wrong password is not told apart from a lost
        // datagram by the console: silence bars the password either way.
        const bool silence = verdict == bw::RconClient::Verdict::Unanswered;
        if (verdict != bw::RconClient::Verdict::Refused && !silence)
            return;
        if (silence && phase != PasswordPhase::Changed) {
            // A lost datagram: the operator gives the same password again.
            ++silences;
            say(QStringLiteral("at %1 s: the console heard silence (a lost datagram); reconnect")
                    .arg(sinceLoad() / 1000));
            // Also while the run finishes: the checks at the end want the
            // console connected, as an operator would have it.
            QTimer::singleShot(1000, &context, [this] {
                if (!closing)
                    typeLine(QStringLiteral("reconnect"));
            });
            return;
        }
        if (phase != PasswordPhase::Changed) {
            ++unexpectedRefusals;
            say(QStringLiteral("at %1 s: the console heard a refusal it should not have")
                    .arg(sinceLoad() / 1000));
            return;
        }
        phase = PasswordPhase::Refused;
        refusedAt = sinceLoad();
        askStats([this](const ServerStats& stats) {
            badAtRefusal = stats.badFrom(kLoopback);
            say(QStringLiteral("at %1 s: the console heard the refusal %2 ms after the change "
                               "(bad-rcon from %3: %4)")
                    .arg(refusedAt / 1000)
                    .arg(refusedAt - changedAt)
                    .arg(kLoopback)
                    .arg(badAtRefusal));
        });
        // Commands typed meanwhile must each get their red line; then the
        // operator reconnects and gives the new password.
        QTimer::singleShot(kReconnectAfterMs, &context, [this] {
            if (finishing)
                return;
            askStats([this](const ServerStats&) {
                if (finishing)
                    return;
                phase = PasswordPhase::Reconnecting;
                reconnectAt = sinceLoad();
                boxesBefore = dialogs.passwordBoxes;
                say(QStringLiteral("at %1 s: reconnect").arg(reconnectAt / 1000));
                typeLine(QStringLiteral("reconnect"));
            });
        });
    }

    // The console went on sending the changed password without ever hearing
    // that it was refused; the server gets its old password back so that the
    // rest of the run means something.
    void refusalNeverHeard() {
        askStats([this](const ServerStats& stats) {
            badHighest = std::max(badHighest, stats.badFrom(kLoopback));
            phase = PasswordPhase::NeverHeard;
            say(QStringLiteral("at %1 s: the console never heard that its password was refused "
                               "(bad-rcon from %2 rose by %3); the server takes the old one again")
                    .arg(sinceLoad() / 1000)
                    .arg(kLoopback)
                    .arg(badHighest - badBefore));
            serverPassword = kFirstPassword;
            dialogs.password = serverPassword;
            tell(QStringLiteral("password ") + serverPassword);
        });
    }

    // ---- The end ------------------------------------------------------------

    void stopLoad() {
        finishing = true;
        load.stop();
        report.stop();
        typer.stop();
        // The server's own simulated players stop coming and going, so that
        // its list holds still for the comparison at the end.
        tell(QStringLiteral("still"));
        // The last datagrams and the server's own count of its players.
        send(QStringLiteral("players"));
        // Every typed command judged, and the log settled.
        QTimer::singleShot(kVerdictAfterMs + 1000, &context, [this] { compareRoster(1); });
    }

    // The server's players against the console's list. The practice server's
    // own players are held still by now, but a last join or leave may still be
    // on its way: the list is compared when two looks at the server half a
    // second apart agree, and again a little later while they differ.
    void compareRoster(int attempt) {
        askStats([this, attempt](const ServerStats& first) {
            QTimer::singleShot(500, &context, [this, attempt, first] {
                askStats([this, attempt, first](const ServerStats& second) {
                    const bool steady = first.players == second.players;
                    const QString difference = rosterDifference(second.players);
                    if (steady && difference.isEmpty()) {
                        playersRule =
                            QStringLiteral("PASS (%1 players)").arg(second.players.size());
                    } else if (attempt < 10) {
                        QTimer::singleShot(1000, &context,
                                           [this, attempt] { compareRoster(attempt + 1); });
                        return;
                    } else {
                        playersRule =
                            steady ? QStringLiteral("FAIL (server %1 players, console %2: %3)")
                                         .arg(second.players.size())
                                         .arg(window->session().roster().count())
                                         .arg(difference)
                                   : QStringLiteral("FAIL (the server's players never held still)");
                    }
                    finishRun();
                });
            });
        });
    }

    // What the console's list lacks and what it has too many, or empty when
    // they agree. A row that carries a user id matches by it and must bear
    // the player's name; a row listed by name alone (the open engine's status
    // table) matches by name.
    QString rosterDifference(const QList<std::pair<int, QString>>& players) {
        bw::Roster& roster = window->session().roster();
        QList<bool> used(roster.count(), false);
        QStringList missing;
        for (const auto& [userId, name] : players) {
            int row = roster.findUserId(QString::number(userId));
            if (row >= 0 && (used[row] || roster.name(row) != name))
                row = -1;
            for (int r = 0; row < 0 && r < roster.count(); ++r) {
                if (!used[r] && roster.userId(r).isEmpty() &&
                    bw::sameListedName(name, roster.name(r)))
                    row = r;
            }
            if (row < 0)
                missing << QStringLiteral("#%1 %2").arg(userId).arg(name);
            else
                used[row] = true;
        }
        QStringList extra;
        for (int r = 0; r < roster.count(); ++r) {
            if (used[r])
                continue;
            QString row = QStringLiteral("#%1 %2").arg(roster.userId(r), roster.name(r));
            bool isNumber = false;
            const int userId = roster.userId(r).toInt(&isNumber);
            if (isNumber && leftAt.contains(userId))
                row += QStringLiteral(" (left at %1 ms)").arg(leftAt.value(userId));
            extra << row;
        }
        if (missing.isEmpty() && extra.isEmpty())
            return {};
        QStringList reconnects;
        for (const qint64 at : std::as_const(reconnectedAt))
            reconnects << QStringLiteral("%1 ms").arg(at);
        return QStringLiteral("missing [%1], extra [%2]; connected again at [%3]")
            .arg(missing.join(QStringLiteral(", ")), extra.join(QStringLiteral(", ")),
                 reconnects.join(QStringLiteral(", ")));
    }

    void print(const QString& when) {
        const qint64 seconds = sinceLoad() / 1000;
        say(QStringLiteral("%1 %2 s: server sent %3 log lines, console read %4 log datagrams "
                           "and %5 answers; main pane %6 lines, chat %7; roster %8; "
                           "rss %9 kB (practice %10 kB), heap %11 kB, panes hold %12 kB")
                .arg(when)
                .arg(seconds)
                .arg(serverLines)
                .arg(logDatagrams)
                .arg(answers)
                .arg(pane(bw::consoleNames::mainPane)->lineCount())
                .arg(pane(bw::consoleNames::chatPane)->lineCount())
                .arg(window->session().roster().count())
                .arg(residentKb())
                .arg(residentKb(QString::number(practice.processId())))
                .arg(heapKb())
                .arg(paneBytes() / 1024));
        say(QStringLiteral("%1 %2 s: typed %3 commands: %4 answered, %5 answered with their "
                           "lines lost, %6 red, %7 silent, %8 waiting")
                .arg(when)
                .arg(seconds)
                .arg(typedCount)
                .arg(answeredCount)
                .arg(piecesLostCount)
                .arg(redCount)
                .arg(silentCount)
                .arg(typed.size()));
    }

    void finishRun() {
        print(QStringLiteral("end"));
        const qint64 rss = residentKb();
        const qint64 heap = heapKb();
        const qint64 panes = paneBytes();
        // What grew besides the panes' own text.
        const auto grew = [&](qint64 fromRss, qint64 fromHeap, qint64 fromPanes) {
            const qint64 paneKb = (panes - fromPanes) / 1024;
            return QStringLiteral("rss +%1 kB, heap +%2 kB, panes +%3 kB; heap besides the "
                                  "panes %4 kB")
                .arg(rss - fromRss)
                .arg(heap - fromHeap)
                .arg(paneKb)
                .arg(heap - fromHeap - paneKb);
        };
        const qint64 sent = serverLines - serverLinesAtLoad;
        const qint64 read = logDatagrams - logDatagramsAtLoad;
        say(QStringLiteral("summary: %1 commands sent in %2 minutes; under load %3 log lines sent, "
                           "%4 read (%5 missing); roster %6, server players %7; beeps %8; "
                           "dialogs %9")
                .arg(commands)
                .arg(minutes)
                .arg(sent)
                .arg(read)
                .arg(sent - read)
                .arg(window->session().roster().count())
                .arg(serverPlayers)
                .arg(beeper.beeps)
                .arg(dialogs.shown));
        say(QStringLiteral("summary: %1 failed connection sequences, %2 reconnects, %3 password "
                           "boxes, %4 refusals heard outside the password change, %5 silences "
                           "(unanswered commands on a server silent on a wrong password)")
                .arg(sequenceFailures)
                .arg(reconnectsDone)
                .arg(dialogs.passwordBoxes)
                .arg(unexpectedRefusals)
                .arg(silences));
        say(QStringLiteral("memory: rss %1 kB and heap %2 kB at the start of the load, rss %3 kB "
                           "and heap %4 kB at the end; since the start: %5")
                .arg(rssAtLoad)
                .arg(heapAtLoad)
                .arg(rss)
                .arg(heap)
                .arg(grew(rssAtLoad, heapAtLoad, panesAtLoad)));
        if (rssAfterMinute)
            say(QStringLiteral("memory since the first minute: %1")
                    .arg(grew(rssAfterMinute, heapAfterMinute, panesAfterMinute)));
        closedAt = sinceLoad();
        closing = true;
        window->close();
        logs.unsubscribe(portHolder);
        // What the console's close sent has had time to arrive, a command
        // refused for a stale challenge and sent again included.
        QTimer::singleShot(int(bw::RconClient::kLinger.count()) + 2000, &context, [this] {
            askStats([this](const ServerStats& stats) {
                QStringList left;
                for (const QString& target : stats.logTargets) {
                    for (const quint16 logPort : std::as_const(logPorts)) {
                        if (target == QStringLiteral("%1:%2").arg(kLoopback).arg(logPort))
                            left << target;
                    }
                }
                logTargetRule = left.isEmpty() ? QStringLiteral("PASS")
                                               : QStringLiteral("FAIL (%1 still a log target)")
                                                     .arg(left.join(QStringLiteral(", ")));
                if (!stats.logTargets.isEmpty())
                    say(QStringLiteral("the server's log targets after the close: ") +
                        stats.logTargets.join(QStringLiteral(", ")));
                if (!left.isEmpty()) {
                    say(QStringLiteral("closed at %1 ms; the main pane ends:").arg(closedAt));
                    showLastLines(6);
                    showReceived();
                }
                const bool passed = printRules();
                practice.closeWriteChannel();
                QObject::connect(&practice, &QProcess::finished,
                                 [passed] { QCoreApplication::exit(passed ? 0 : 1); });
                QTimer::singleShot(10000, &context, [this, passed] {
                    practice.kill();
                    QCoreApplication::exit(passed ? 0 : 1);
                });
            });
        });
    }

    QString passwordRule() const {
        if (phase == PasswordPhase::Before)
            return QStringLiteral("FAIL (the password never changed)");
        const int rose = badHighest - badBefore;
        if (phase == PasswordPhase::Changed || phase == PasswordPhase::NeverHeard)
            return QStringLiteral("FAIL (bad-rcon %1; the console never heard the refusal)")
                .arg(rose);
        QString figures = QStringLiteral("bad-rcon %1").arg(rose);
        if (badAtRefusal >= 0 && badAtRefusal - badBefore != rose)
            figures +=
                QStringLiteral("; %1 when the refusal was heard").arg(badAtRefusal - badBefore);
        return QStringLiteral("%1 (%2)").arg(
            rose == 1 ? QStringLiteral("PASS") : QStringLiteral("FAIL"), figures);
    }

    QString reconnectRule() const {
        const int boxes =
            phase == PasswordPhase::Done ? boxesToConnect : dialogs.passwordBoxes - boxesBefore;
        switch (phase) {
        case PasswordPhase::Done:
            return QStringLiteral("%1 (%2 password box, connected again %3 ms after reconnect)")
                .arg(boxes == 1 ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                .arg(boxes)
                .arg(connectedAt - reconnectAt);
        case PasswordPhase::Reconnecting:
            return QStringLiteral("FAIL (%1 password box, not connected again by the end)")
                .arg(boxes);
        case PasswordPhase::Refused:
            return QStringLiteral("FAIL (the run ended before reconnect)");
        default:
            return QStringLiteral("FAIL (no refusal heard, nothing to reconnect for)");
        }
    }

    // Prints one line per rule; true when all pass.
    bool printRules() {
        QString commandsRule =
            QStringLiteral("%1 (%2 commands: %3 answered, %4 answered with their lines lost "
                           "on the way, %5 red, %6 silent")
                .arg(silentCount == 0 && typed.isEmpty() ? QStringLiteral("PASS")
                                                         : QStringLiteral("FAIL"))
                .arg(typedCount)
                .arg(answeredCount)
                .arg(piecesLostCount)
                .arg(redCount)
                .arg(silentCount);
        if (silentCount)
            commandsRule +=
                QStringLiteral("; the server received %1 of the silent ones").arg(silentReached);
        if (!typed.isEmpty())
            commandsRule += QStringLiteral("; %1 never judged").arg(typed.size());
        commandsRule += u')';
        const QList<std::pair<QString, QString>> rules = {
            {QStringLiteral("refused-password-sent-once"), passwordRule()},
            {QStringLiteral("reconnect-with-new-password"), reconnectRule()},
            {QStringLiteral("every-command-answered-or-red"), commandsRule},
            {QStringLiteral("players-match-server"), playersRule},
            {QStringLiteral("no-log-target-left"), logTargetRule},
        };
        bool passed = true;
        for (const auto& [name, verdict] : rules) {
            say(QStringLiteral("rule %1: %2").arg(name, verdict));
            passed = passed && verdict.startsWith(u"PASS");
        }
        return passed;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window closes before the practice server has ended, and the
    // console's channel, seeing its undo through, must not end the driver
    // when it lets go: the driver ends itself once the rules are read.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setQuitLockEnabled(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs a console window against the practice server, types commands on it, changes the "
        "server's password once, and prints what it handled, the memory it holds and whether "
        "each rule held.");
    parser.addHelpOption();
    const QCommandLineOption practiceOpt("practice", "The bellwick-practice executable.", "PATH");
    const QCommandLineOption minutesOpt("minutes", "How long the load runs.", "N", "30");
    const QCommandLineOption rateOpt("rate", "Log lines a second the server is made to send.", "N",
                                     "200");
    const QCommandLineOption dialectOpt(
        "dialect", "The practice server's rcon: classic, challenge or plain.", "D", "classic");
    // Handed to the practice server as given; it checks them.
    const QList<QCommandLineOption> faultOpts = {
        {"loss", "Lose this share of rcon datagrams (practice server).", "PERCENT"},
        {"duplicate", "Send this share of rcon replies twice (practice server).", "PERCENT"},
        {"delay", "Delay rcon replies by up to MS (practice server).", "MS"},
        {"reorder", "Hold this share of rcon replies back (practice server).", "PERCENT"},
        {"renew-challenge-every", "Renew the challenges every SECONDS (practice server).",
         "SECONDS"},
        {"seed", "Seed of the practice server's players and faults.", "N"},
    };
    parser.addOptions({practiceOpt, minutesOpt, rateOpt, dialectOpt});
    parser.addOptions(faultOpts);
    parser.process(app);

    Soak soak;
    bool minutesOk = false;
    bool rateOk = false;
    soak.practicePath = parser.value(practiceOpt);
    soak.minutes = parser.value(minutesOpt).toInt(&minutesOk);
    soak.rate = parser.value(rateOpt).toInt(&rateOk);
    soak.dialect = parser.value(dialectOpt).toLower();
    const bool dialectOk =
        QStringList{QStringLiteral("classic"), QStringLiteral("challenge"), QStringLiteral("plain")}
            .contains(soak.dialect);
    if (soak.practicePath.isEmpty() || !minutesOk || soak.minutes < 1 || !rateOk || soak.rate < 1 ||
        !dialectOk) {
        std::fputs("bellwick-soak: --practice PATH, --minutes N >= 1, --rate N >= 1, "
                   "--dialect classic|challenge|plain\n",
                   stderr);
        return 2;
    }
    for (const QCommandLineOption& option : faultOpts) {
        if (parser.isSet(option))
            soak.faults << QStringLiteral("--") + option.names().first() << parser.value(option);
    }
    soak.start();
    return QApplication::exec();
}
