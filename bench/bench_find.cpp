// How long finding takes on a pane of ten million lines: a text that only the
// last line holds is looked for from the top, so every line is read; then the
// matches of a common word are counted. The search reads a slice of lines per
// pass of the event loop; the longest pass is how long the window could be
// kept waiting, measured by a zero-timer that ticks between slices.
//
//   bench_find [lines]    (default 10000000)

#include "console/linestore.h"
#include "console/panesearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// CPU time of the whole process, all threads together. Only the difference between two readings is
// used.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Server log lines of a few shapes with varying names, numbers and words.
QString logLine(std::mt19937& rng, long i) {
    static const char* const names[] = {"Ann", "Bob Smith", "[RK]Zo\u00eb", "gg_Ren", "Mr. Bean",
                                        "player", "xX_K1ller_Xx", "Dust2 fan", "sniper(1)"};
    static const char* const words[] = {"gg", "nice", "round", "lol", "rush", "b", "mid",
                                        "eco", "save", "plz", "wp", "push", "smoke", "drop"};
    auto pick = [&](const auto& list) {
        return QString::fromUtf8(
            list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)]);
    };
    const long s = i / 3;
    QString line = QStringLiteral("L> log L 12/16/2026 - %1:%2:%3: \"%4<%5><STEAM_0:1:%6><CT>\" ")
                       .arg(s / 3600 % 24, 2, 10, QChar(u'0'))
                       .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                       .arg(s % 60, 2, 10, QChar(u'0'))
                       .arg(pick(names))
                       .arg(i % 400)
                       .arg(1000000 + i % 9000000);
    // Every third line is a kill and the other two are chat, so the counted word "nice" can occur
    // in chat lines only.
    if (i % 3 == 0)
        return line + QStringLiteral("killed \"%1<7><STEAM_0:0:77><TERRORIST>\" with \"ak47\"")
                          .arg(pick(names));
    // One to six words, each followed by a space; the trim below drops the last one, so the
    // closing quote follows the word directly.
    QString said;
    for (int w = std::uniform_int_distribution<int>(1, 6)(rng); w > 0; --w)
        said += pick(words) + u' ';
    return line + QStringLiteral("say \"") + said.trimmed() + u'"';
}

// One measured search. `start` only sets it going; the result comes later through one of the
// search's signals.
struct Stage {
    const char* what;
    std::function<void(bw::PaneSearch&)> start;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering lets each result appear as its stage ends, even when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Text that is not a number gives 0, and any total below 2 leaves a store of just the marked
    // line.
    const long total = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000000;

    bw::LineStore store;
    // A fixed seed, so repeated runs of one build search the same lines.
    std::mt19937 rng(20261216);
    QElapsedTimer build;
    build.start();
    // Stops one short to leave room for the marked line: a total of 10 makes 9 random lines and
    // that one.
    for (long i = 0; i + 1 < total; ++i)
        store.append(logLine(rng, i), 0xff008080u);
    store.append(QStringLiteral("L> the one line with zebra-quokka in it"), 0xff008080u);
    std::printf("pane: %lld lines, %.1f MiB held, built in %.1f s\n",
                static_cast<long long>(store.count()), double(store.memoryBytes()) / 1048576.0,
                double(build.nsecsElapsed()) / 1e9);

    bw::PaneSearch search;
    // Differs in case from the stored text, so it matches only if case is really ignored.
    const auto lastOnly = std::make_shared<bw::TextMatcher>(QStringLiteral("ZEBRA-quokka"),
                                                            Qt::CaseInsensitive);
    const auto lastExact =
        std::make_shared<bw::TextMatcher>(QStringLiteral("zebra-quokka"), Qt::CaseSensitive);
    const auto common =
        std::make_shared<bw::TextMatcher>(QStringLiteral("nice"), Qt::CaseInsensitive);
    // The stages run in this order on one store and one search. The match starts at column 21 of
    // the last line, counted from 0, so the backward search from column 0 there has it behind its
    // start and must wrap to reach it.
    const std::vector<Stage> stages = {
        {"find the last line, ignoring case",
         [&](bw::PaneSearch& s) { s.find(store, lastOnly, 0, 0, false); }},
        {"find the last line, exact case",
         [&](bw::PaneSearch& s) { s.find(store, lastExact, 0, 0, false); }},
        {"find backwards from the bottom to the last line's match, wrapping once",
         [&](bw::PaneSearch& s) { s.find(store, lastOnly, store.count() - 1, 0, true); }},
        {"count \"nice\", ignoring case", [&](bw::PaneSearch& s) { s.count(store, common); }},
    };

    std::size_t next = 0;
    QElapsedTimer wall;
    double cpu0 = 0;
    qsizetype passes0 = 0;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer heartbeat; // stands for the window: it runs whenever a slice ends
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = wall.nsecsElapsed();
        // Ticks at 5, 12 and 30 ms make the longest gap 18 ms.
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    std::function<void()> startNext = [&] {
        if (next == stages.size()) {
            QCoreApplication::quit();
            return;
        }
        // passes() is not reset between stages, so its value now is kept and subtracted in the
        // report.
        passes0 = search.passes();
        longestGap = 0;
        cpu0 = cpuSeconds();
        wall.start();
        // Zero matches the clock just restarted, so the first gap is counted from the start of the
        // stage.
        lastTick = 0;
        stages[next].start(search);
        heartbeat.start();
    };
    // Ends a stage whatever its outcome, so a search that finds nothing still leads on to the
    // next. The heartbeat stops and the time is read before anything is printed.
    auto report = [&](const QString& outcome) {
        heartbeat.stop();
        const double secs = double(wall.nsecsElapsed()) / 1e9;
        std::printf("%s: %s in %.3f s (%.3f s CPU), %.1f M lines/s, %lld passes, "
                    "longest wait for the window %.1f ms\n",
                    stages[next].what, qPrintable(outcome), secs, cpuSeconds() - cpu0,
                    double(store.count()) / secs / 1e6,
                    static_cast<long long>(search.passes() - passes0),
                    double(longestGap) / 1e6);
        ++next;
        // Started from the event loop and not from here, because this runs inside the search's own
        // signal, which should return before the search is used again.
        QTimer::singleShot(0, startNext);
    };
    QObject::connect(&search, &bw::PaneSearch::found, [&](qsizetype line, qsizetype column) {
        report(QStringLiteral("line %1, column %2").arg(line).arg(column));
    });
    QObject::connect(&search, &bw::PaneSearch::notFound, [&] { report(QStringLiteral("none")); });
    QObject::connect(&search, &bw::PaneSearch::counted,
                     [&](qsizetype n) { report(QStringLiteral("%1 matches").arg(n)); });

    // The first stage waits for the loop as well: the quit that follows the last stage works only
    // while exec() is running.
    QTimer::singleShot(0, startNext);
    return QCoreApplication::exec();
}
