// bellwick-soak: a console window, offscreen, connected to the practice
// server for as long as asked while the server's log runs at a high rate
// (players joining, chatting, leaving, maps changing, fed to the practice
// server's standard input). Prints what was handled and the memory held, once
// a minute and at the end, so a long run shows whether anything grows that
// should not. The panes keep every line by design; what they hold is printed
// beside the process's resident size, so growth elsewhere stands out.
//
//   bellwick-soak --practice PATH [--minutes N] [--rate LINES_PER_SECOND]

#include "console/consolewindow.h"
#include "console/logpane.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"
#include "session/conntarget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>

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

// A box would mean something went wrong; it is reported and closed at once.
class ReportingDialogs final : public bw::Dialogs {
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
    int shown = 0;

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

struct Soak {
    QString practicePath;
    int minutes = 30;
    int rate = 200;

    QProcess practice;
    QByteArray practiceOut;
    quint16 port = 0;

    bw::SystemClock clock;
    CountingBeeper beeper;
    ReportingDialogs dialogs;
    ReportingEnd end;
    bw::PosixSocketsLayer sockets;
    bw::QtHostLookup lookup;
    bw::LogListener logs{0};
    std::unique_ptr<bw::ConsoleWindow> window;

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
    QTimer load, report, finish, settle;
    qint64 rssAtLoad = 0;
    qint64 heapAtLoad = 0;
    qint64 panesAtLoad = 0;
    qint64 rssAfterMinute = 0;
    qint64 heapAfterMinute = 0;
    qint64 panesAfterMinute = 0;
    bool finishing = false;

    bw::LogPane* pane(const char* name) const {
        return window->findChild<bw::LogPane*>(QLatin1String(name));
    }
    qint64 paneBytes() const {
        return pane("RichTextBox1")->memoryBytes() + pane("RichTextBox2")->memoryBytes();
    }

    void send(const QString& command) {
        practice.write(command.toUtf8() + '\n');
        ++commands;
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
        practice.start(practicePath,
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--password"),
                        QStringLiteral("practice"), QStringLiteral("--players"),
                        QStringLiteral("--dialect"), QStringLiteral("classic"),
                        QStringLiteral("--verbose"), QStringLiteral("--exit-on-eof")});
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
        practiceOut += practice.readAllStandardOutput();
        qsizetype end;
        while ((end = practiceOut.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(practiceOut.left(end));
            practiceOut.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("log> "))) {
                ++serverLines;
            } else if (const auto m = joined.match(line); m.hasMatch()) {
                ours.append(m.captured(2).toInt());
            } else if (const auto m = players.match(line); m.hasMatch()) {
                serverPlayers = m.captured(1).toInt();
            } else if (const auto m = listening.match(line); m.hasMatch() && !window) {
                port = quint16(m.captured(1).toUInt());
                openConsole();
            }
        }
    }

    void openConsole() {
        window = std::make_unique<bw::ConsoleWindow>(
            bw::ConsoleWindow::Deps{beeper, clock, dialogs, end, sockets, lookup, logs},
            bw::parseTarget(QStringLiteral("127.0.0.1:%1 practice").arg(port)), [] {});
        bw::ConsoleSession& session = window->session();
        QObject::connect(&session, &bw::ConsoleSession::logRead, [this] { ++logDatagrams; });
        QObject::connect(&session, &bw::ConsoleSession::answerRead, [this] { ++answers; });
        QObject::connect(&session.sequence(), &bw::ConnectionSequence::stepChanged,
                         [this](bw::ConnectionSequence::Step step) {
                             if (step == bw::ConnectionSequence::Step::Finished)
                                 startLoad();
                             else if (step == bw::ConnectionSequence::Step::Failed)
                                 failed();
                         });
        window->load();
    }

    void failed() {
        say(QStringLiteral("the connection sequence failed; the main pane says:"));
        for (const QString& line : pane("RichTextBox1")->lines())
            say(QStringLiteral("  ") + line);
        QCoreApplication::exit(2);
    }

    void startLoad() {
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
        report.setInterval(60 * 1000);
        QObject::connect(&report, &QTimer::timeout, [this] {
            if (!rssAfterMinute) {
                rssAfterMinute = residentKb();
                heapAfterMinute = heapKb();
                panesAfterMinute = paneBytes();
            }
            print(QStringLiteral("at"));
        });
        report.start();
        finish.setSingleShot(true);
        QObject::connect(&finish, &QTimer::timeout, [this] { stopLoad(); });
        finish.start(minutes * 60 * 1000);
    }

    void tick() {
        const int perTick = qMax(1, rate / 20);
        for (int i = 0; i < perTick; ++i)
            oneCommand();
        // Now and then the operator asks for the status: the answer path
        // runs as well.
        if (commands % (rate * 5) < perTick)
            window->session().sendstring(QStringLiteral("status"));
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

    void stopLoad() {
        finishing = true;
        load.stop();
        report.stop();
        // The last datagrams and the server's own count of its players.
        send(QStringLiteral("players"));
        settle.setSingleShot(true);
        QObject::connect(&settle, &QTimer::timeout, [this] { finishRun(); });
        settle.start(3000);
    }

    void print(const QString& when) {
        const qint64 seconds = clockSinceLoad.elapsed() / 1000;
        say(QStringLiteral("%1 %2 s: server sent %3 log lines, console read %4 log datagrams "
                           "and %5 answers; main pane %6 lines, chat %7; roster %8; "
                           "rss %9 kB (practice %10 kB), heap %11 kB, panes hold %12 kB")
                .arg(when)
                .arg(seconds)
                .arg(serverLines)
                .arg(logDatagrams)
                .arg(answers)
                .arg(pane("RichTextBox1")->lineCount())
                .arg(pane("RichTextBox2")->lineCount())
                .arg(window->session().roster().count())
                .arg(residentKb())
                .arg(residentKb(QString::number(practice.processId())))
                .arg(heapKb())
                .arg(paneBytes() / 1024));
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
        window->close();
        practice.closeWriteChannel();
        QObject::connect(&practice, &QProcess::finished, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(10000, [this] {
            practice.kill();
            QCoreApplication::exit(0);
        });
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window closes before the practice server has ended.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs a console window against the practice server and prints what it handled and the "
        "memory it holds.");
    parser.addHelpOption();
    const QCommandLineOption practiceOpt("practice", "The bellwick-practice executable.", "PATH");
    const QCommandLineOption minutesOpt("minutes", "How long the load runs.", "N", "30");
    const QCommandLineOption rateOpt("rate", "Log lines a second the server is made to send.", "N",
                                     "200");
    parser.addOptions({practiceOpt, minutesOpt, rateOpt});
    parser.process(app);

    Soak soak;
    bool minutesOk = false;
    bool rateOk = false;
    soak.practicePath = parser.value(practiceOpt);
    soak.minutes = parser.value(minutesOpt).toInt(&minutesOk);
    soak.rate = parser.value(rateOpt).toInt(&rateOk);
    if (soak.practicePath.isEmpty() || !minutesOk || soak.minutes < 1 || !rateOk || soak.rate < 1) {
        std::fputs("bellwick-soak: --practice PATH, --minutes N >= 1, --rate N >= 1\n", stderr);
        return 2;
    }
    soak.start();
    return QApplication::exec();
}
