// Times Bellwick's start and its first connection, then counts the wake-ups
// of a connected console that has nothing to do. It is the program as
// main() builds it, with the real platform seams; only the settings and the
// key live in a temporary directory, the log port is one of the system's
// choosing, and the startup notice is accepted as soon as it shows.
//
//   bench_startup PORT PASSWORD PLAYERS [IDLE_SECONDS]
//
// PORT is a practice server on 127.0.0.1 with PLAYERS players in it;
// IDLE_SECONDS (default 60, 0 for none) is how long the connected console is
// watched doing nothing: once as it is, once more with the caret of its
// command line not blinking. Start times count from BELLWICK_BENCH_LAUNCHED
// (CLOCK_REALTIME nanoseconds taken just before this program was started)
// when it is set, else from main(). bench/startup_idle.sh runs it all.

#include "addressbook/addressbookobjectnames.h"
#include "app/program.h"
#include "app/realplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace {

double realtimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double mainThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (double(ru.ru_utime.tv_sec) + double(ru.ru_stime.tv_sec)) * 1e3 +
           (double(ru.ru_utime.tv_usec) + double(ru.ru_stime.tv_usec)) / 1e3;
}

// Context switches of each of this process's threads, by thread id. A
// voluntary switch is the thread going to sleep, so between two readings
// it counts the times the thread was woken.
struct ThreadSwitches {
    QString name;
    long long voluntary = 0;
    long long involuntary = 0;
};

QMap<QString, ThreadSwitches> threadSwitches() {
    QMap<QString, ThreadSwitches> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSwitches t;
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            t.name = QString::fromLocal8Bit(comm.readAll().trimmed());
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                t.voluntary = line.mid(24).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                t.involuntary = line.mid(27).trimmed().toLongLong();
        }
        out.insert(tid, t);
    }
    return out;
}

QString describe(QObject* o) {
    QString what = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        what += u' ' + o->objectName();
    if (o->parent())
        what +=
            QStringLiteral(" in ") + QString::fromLatin1(o->parent()->metaObject()->className());
    return what;
}

// Watches every event of the main thread: the windows showing and painting
// for the start times, and during the idle watch what woke the loop.
class Watcher : public QObject {
public:
    std::function<void(QObject*, QEvent*)> onEvent;
    bool counting = false;
    QMap<QString, int> wakers;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (counting && (event->type() == QEvent::Timer || event->type() == QEvent::SockAct ||
                         event->type() == QEvent::MetaCall))
            ++wakers[QString::fromLatin1(event->type() == QEvent::Timer     ? "timer: "
                                         : event->type() == QEvent::SockAct ? "socket: "
                                                                            : "queued call: ") +
                     describe(watched)];
        if (onEvent)
            onEvent(watched, event);
        return false;
    }
};

void ratio(const char* what, double value, double goal, const char* unit) {
    if (value <= 0) {
        std::printf("%-52s %9.1f %s  goal %g %s: met\n", what, value, unit, goal, unit);
        return;
    }
    std::printf("%-52s %9.1f %s  goal %g %s: %.2f of the goal\n", what, value, unit, goal, unit,
                goal / value);
}

} // namespace

int main(int argc, char** argv) {
    const double mainAt = realtimeMs();
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_startup PORT PASSWORD PLAYERS [IDLE_SECONDS]\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const int players = std::atoi(argv[3]);
    const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 60;
    const QByteArray launched = qgetenv("BELLWICK_BENCH_LAUNCHED");
    const double startAt = launched.isEmpty() ? mainAt : launched.toDouble() / 1e6;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bellwick"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double appAt = realtimeMs();

    QTemporaryDir home;
    bw::RealPlatform real(home.filePath(QStringLiteral("Marrowvale.ini")),
                          home.filePath(QStringLiteral("bellwick.key")), 0);
    bw::Program program(real.platform());
    const double programAt = realtimeMs();

    double noticeAt = 0, bookAt = 0, bookPaintedAt = 0;
    double connectAt = 0, connectCpu = 0, filledAt = 0, filledCpu = 0, finishedAt = 0;
    int answersToFill = 0;
    bool idleStarted = false;
    int exitCode = 0;

    Watcher watcher;
    app.installEventFilter(&watcher);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        std::fprintf(stderr, "bench_startup: the console did not fill its player list in time\n");
        QCoreApplication::exit(1);
    });
    watchdog.start(30000);

    QMap<QString, ThreadSwitches> idleBefore;
    double idleCpuBefore = 0, idleFrom = 0;
    int watches = 0;
    std::function<void()> startIdle;
    auto endIdle = [&] {
        const QMap<QString, ThreadSwitches> after = threadSwitches();
        const double seconds = (realtimeMs() - idleFrom) / 1e3;
        watcher.counting = false;
        long long all = 0, mainWakes = 0;
        std::printf("\nidle for %.1f s, connected, no traffic%s; wake-ups by thread:\n", seconds,
                    watches == 1 ? "" : ", the caret not blinking");
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const ThreadSwitches before = idleBefore.value(it.key());
            long long woke = it->voluntary - before.voluntary;
            // The timer that ends this watch woke the main thread once.
            const bool isMain = it.key() == QString::number(::getpid());
            if (isMain)
                woke -= 1;
            all += woke;
            if (isMain)
                mainWakes = woke;
            std::printf("  %-16s %s%6lld wake-ups (%lld involuntary switches)%s\n",
                        qPrintable(it->name), isMain ? "main " : "     ", woke,
                        it->involuntary - before.involuntary,
                        idleBefore.contains(it.key()) ? "" : " (thread started meanwhile)");
        }
        for (auto it = idleBefore.cbegin(); it != idleBefore.cend(); ++it) {
            if (!after.contains(it.key()))
                std::printf("  %-16s       thread ended meanwhile\n", qPrintable(it->name));
        }
        std::printf("what the main thread's loop was woken for (the watch's own timer aside):\n");
        watcher.wakers.remove(QStringLiteral("timer: QSingleShotTimer in QPAEventDispatcherGlib"));
        if (watcher.wakers.isEmpty())
            std::printf("  nothing\n");
        for (auto it = watcher.wakers.cbegin(); it != watcher.wakers.cend(); ++it)
            std::printf("  %5d  %s\n", it.value(), qPrintable(it.key()));
        std::printf("CPU time while idle: %.1f ms\n", processCpuMs() - idleCpuBefore);
        ratio("wake-ups a second, main thread", double(mainWakes) / seconds, 1, "/s");
        ratio("wake-ups a second, all threads", double(all) / seconds, 1, "/s");
        if (watches == 1) {
            // What is left once the command line's caret stops blinking, as
            // some desktops have it do after a few idle seconds.
            QApplication::setCursorFlashTime(0);
            QTimer::singleShot(1000, startIdle);
            return;
        }
        program.console()->close();
    };
    startIdle = [&] {
        ++watches;
        idleBefore = threadSwitches();
        idleCpuBefore = processCpuMs();
        idleFrom = realtimeMs();
        watcher.wakers.clear();
        watcher.counting = true;
        QTimer::singleShot(idleSeconds * 1000, endIdle);
    };

    auto printStart = [&] {
        std::printf("start (ms from %s):\n", launched.isEmpty() ? "main()" : "launch");
        std::printf("  main() entered %27.1f ms\n", mainAt - startAt);
        std::printf("  QApplication made %24.1f ms\n", appAt - startAt);
        std::printf("  Program made %29.1f ms\n", programAt - startAt);
        std::printf("  startup notice shown %21.1f ms\n", noticeAt - startAt);
        std::printf("  book shown (notice accepted at once) %5.1f ms\n", bookAt - startAt);
        std::printf("  book painted %29.1f ms\n", bookPaintedAt - startAt);
        ratio("start to the address book shown", bookAt - startAt, 150, "ms");
        std::printf("connect (ms from the click):\n");
        std::printf("  player list filled (%d players) %10.1f ms, %.1f ms of it main-thread CPU, "
                    "after %d answers\n",
                    players, filledAt - connectAt, filledCpu - connectCpu, answersToFill);
        std::printf("  connection sequence finished %13.1f ms\n", finishedAt - connectAt);
        ratio("Connect to the player list filled", filledAt - connectAt, 100, "ms");
        ratio("  of it our own CPU time", filledCpu - connectCpu, 100, "ms");
    };

    auto maybeIdle = [&] {
        if (idleStarted || !filledAt || !finishedAt)
            return;
        idleStarted = true;
        watchdog.stop();
        printStart();
        if (idleSeconds <= 0) {
            program.console()->close();
            return;
        }
        // The last answers and the first lines settle before the watch begins.
        QTimer::singleShot(2000, startIdle);
    };

    auto connectNow = [&] {
        const char* const names[] = {
            bw::addressBookNames::nameBox, bw::addressBookNames::addressBox,
            bw::addressBookNames::portBox, bw::addressBookNames::passwordBox};
        const QString values[] = {QStringLiteral("Practice"), QStringLiteral("127.0.0.1"), port,
                                  password};
        for (int i = 0; i < 4; ++i)
            program.book().findChild<QLineEdit*>(QLatin1String(names[i]))->setText(values[i]);
        connectAt = realtimeMs();
        connectCpu = mainThreadCpuMs();
        program.book().connectToServer();
        bw::ConsoleWindow* console = program.console();
        if (!console) {
            std::fprintf(stderr, "bench_startup: Connect opened no console\n");
            QCoreApplication::exit(1);
            return;
        }
        bw::ConsoleSession& session = console->session();
        QObject::connect(&session, &bw::ConsoleSession::answerRead, [&] {
            if (!filledAt)
                ++answersToFill;
        });
        auto checkFilled = [&] {
            if (!filledAt && program.console()->session().roster().count() >= players) {
                filledAt = realtimeMs();
                filledCpu = mainThreadCpuMs();
                maybeIdle();
            }
        };
        bw::Roster* rosterModel = &session.roster();
        QObject::connect(rosterModel, &QAbstractItemModel::rowsInserted, checkFilled);
        QObject::connect(rosterModel, &QAbstractItemModel::modelReset, checkFilled);
        QObject::connect(&session.sequence(), &bw::ConnectionSequence::stepChanged,
                         [&](bw::ConnectionSequence::Step step) {
                             if (step == bw::ConnectionSequence::Step::Finished) {
                                 finishedAt = realtimeMs();
                                 maybeIdle();
                             } else if (step == bw::ConnectionSequence::Step::Failed) {
                                 std::fprintf(stderr, "bench_startup: the connection failed\n");
                                 exitCode = 1;
                                 QCoreApplication::exit(1);
                             }
                         });
    };

    watcher.onEvent = [&](QObject* o, QEvent* e) {
        if (e->type() == QEvent::Show && !noticeAt && qobject_cast<QMessageBox*>(o)) {
            noticeAt = realtimeMs();
            // The operator reads nothing: the notice goes on the next pass.
            auto* box = static_cast<QMessageBox*>(o);
            QTimer::singleShot(0, box, [box] { box->accept(); });
        } else if (e->type() == QEvent::Show && o == &program.book() && !bookAt) {
            bookAt = realtimeMs();
            QTimer::singleShot(0, connectNow);
        } else if (e->type() == QEvent::Paint && o == &program.book() && !bookPaintedAt) {
            bookPaintedAt = realtimeMs();
        }
    };

    program.start();
    const int code = QCoreApplication::exec();
    return exitCode ? exitCode : code;
}
