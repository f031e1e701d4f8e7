// Appends many typical log lines to a pane and prints how fast, in slices, so
// a cost that grows with the pane's length shows up as falling rates in the
// later slices; then what a line costs in memory, hot and cold, and how long
// the pane takes to paint a page scrolled to anywhere in it. Last, the same
// memory figures for a store of varied log lines, which compress less well
// than the repeated line above.
//
//   bench_logpane [lines]    (default 1000000; run with QT_QPA_PLATFORM=offscreen)
//
// Rates are given per wall-clock second and per second of this process's CPU
// time; on a shared machine the second is the steadier of the two.

#include "console/linestore.h"
#include "console/logpane.h"
#include "platform/qtplatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

std::size_t heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Bytes a cold line costs against the goal of a quarter of its text plus four.
void printCold(const char* what, const bw::LineStore::Usage& u) {
    if (u.coldLines == 0) {
        std::printf("%s: no cold lines yet\n", what);
        return;
    }
    const double lines = double(u.coldLines);
    const double goal = double(u.coldTextBytes) / 4 + 4 * lines;
    std::printf("%s: cold %.2f bytes per line for %lld lines (text %.1f bytes per line); "
                "goal text/4 + 4 = %.2f; %.3f of the goal\n",
                what, double(u.coldBytes) / lines, static_cast<long long>(u.coldLines),
                double(u.coldTextBytes) / lines, goal / lines, double(u.coldBytes) / goal);
}

// Log lines as a busy server writes them: players and weapons from short
// lists, counters and addresses that vary, chat that repeats little.
class VariedLog {
public:
    QString next() {
        static const char* const names[] = {"Ann",       "Bob Smith", "[RK]Zoë",  "gg_Ren",
                                            "Mr. Bean",  "player",    "Ölaf",     "xX_K1ller_Xx",
                                            "Dust2 fan", "Łukasz",    "CaptainO", "sniper(1)"};
        static const char* const teams[] = {"CT", "TERRORIST", "SPECTATOR", ""};
        static const char* const weapons[] = {"ak47", "m4a1",  "awp",       "deagle",
                                              "usp",  "knife", "hegrenade", "glock18"};
        static const char* const words[] = {"gg",   "nice", "round", "lol",  "rush", "b",
                                            "mid",  "eco",  "save",  "plz",  "noob", "wp",
                                            "push", "long", "smoke", "drop", "me",   "awp"};
        seconds_ += std::uniform_int_distribution<int>(0, 2)(rng_);
        const long s = seconds_;
        QString line = QStringLiteral("L> log L 12/%1/2026 - %2:%3:%4: ")
                           .arg(16 + s / 86400 % 14)
                           .arg(s / 3600 % 24, 2, 10, QChar(u'0'))
                           .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                           .arg(s % 60, 2, 10, QChar(u'0'));
        auto pick = [&](auto& list) {
            return QString::fromUtf8(
                list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng_)]);
        };
        auto who = [&]() {
            const int uid = std::uniform_int_distribution<int>(1, 400)(rng_);
            return QStringLiteral("\"%1<%2><STEAM_0:%3:%4><%5>\"")
                .arg(pick(names))
                .arg(uid)
                .arg(uid % 2)
                .arg(1000000 + uid * 7919 % 9000000)
                .arg(pick(teams));
        };
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng_);
        if (kind < 4) {
            line += who() + QStringLiteral(" killed ") + who() + QStringLiteral(" with \"") +
                    pick(weapons) + u'"';
        } else if (kind < 7) {
            QString said;
            const int n = std::uniform_int_distribution<int>(1, 8)(rng_);
            for (int i = 0; i < n; ++i)
                said += (i ? QStringLiteral(" ") : QString()) + pick(words);
            line += who() + QStringLiteral(" say \"") + said + u'"';
        } else if (kind < 8) {
            line += who() + QStringLiteral(" connected, address \"%1.%2.%3.%4:%5\"")
                                .arg(std::uniform_int_distribution<int>(1, 223)(rng_))
                                .arg(std::uniform_int_distribution<int>(0, 255)(rng_))
                                .arg(std::uniform_int_distribution<int>(0, 255)(rng_))
                                .arg(std::uniform_int_distribution<int>(1, 254)(rng_))
                                .arg(std::uniform_int_distribution<int>(1024, 65535)(rng_));
        } else if (kind < 9) {
            line += who() + QStringLiteral(" joined team \"") + pick(teams) + u'"';
        } else {
            line += QStringLiteral("World triggered \"Round_Start\"");
        }
        return line;
    }

private:
    std::mt19937 rng_{20261216};
    long seconds_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long total = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const long slices = 10;
    const long perSlice = std::max(1L, total / slices);

    bw::LogPane pane;
    pane.setFont(bw::courierFont());
    pane.resize(465, 305);
    pane.show();
    QApplication::processEvents();

    // A typical server log line: 77 characters with its counter.
    const QString base = QStringLiteral(
        "L> log L 12/16/2026 - 23:13:32: \"Ann<12><WON:345>\" say \"gg, nice round\"");
    const QColor colours[] = {QColor(0, 128, 128), QColor(128, 0, 128), QColor(0, 128, 0)};

    const std::size_t heapBefore = heapInUse();
    QElapsedTimer all;
    all.start();
    long done = 0;
    std::vector<double> wallRates;
    std::vector<double> cpuRates;
    std::printf("%10s %16s %16s\n", "lines", "lines/s (slice)", "lines/CPU-s");
    for (long s = 0; s < slices && done < total; ++s) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuSeconds();
        const long n = std::min(perSlice, total - done);
        for (long i = 0; i < n; ++i) {
            QString line = base;
            line.append(QString::number((done + i) % 100000).rightJustified(6, u'0'));
            pane.addLine(line, colours[(done + i) % 3]);
            // Let the pane update as it would between datagrams.
            if ((i & 1023) == 0)
                QApplication::processEvents();
        }
        done += n;
        const double secs = double(t.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        wallRates.push_back(double(n) / secs);
        cpuRates.push_back(double(n) / std::max(cpu, 1e-9));
        std::printf("%10ld %16.0f %16.0f\n", done, wallRates.back(), cpuRates.back());
    }
    QApplication::processEvents();
    const double secs = double(all.nsecsElapsed()) / 1e9;
    const std::size_t heapAfter = heapInUse();
    const long held = pane.lineCount();
    std::printf("total: %ld lines of %lld characters in %.2f s, %.0f lines/s\n", done,
                static_cast<long long>(base.size() + 6), secs, double(done) / secs);
    if (wallRates.size() > 1) {
        std::printf("last slice / first slice: %.3f (wall clock), %.3f (CPU time)\n",
                    wallRates.back() / wallRates.front(), cpuRates.back() / cpuRates.front());
    }
    std::printf("heap: %.1f bytes per line (heap in use grew by %.1f MiB)\n",
                double(heapAfter - heapBefore) / double(done),
                double(heapAfter - heapBefore) / (1024.0 * 1024.0));
    std::printf("pane: %.1f bytes per line (%.1f MiB held for %ld lines)\n",
                double(pane.memoryBytes()) / double(std::max(1L, held)),
                double(pane.memoryBytes()) / (1024.0 * 1024.0), held);
    const bw::LineStore::Usage u = pane.store().usage();
    if (u.hotLines > 0) {
        std::printf("hot: %.1f bytes per line for %lld lines\n",
                    double(u.hotBytes) / double(u.hotLines), static_cast<long long>(u.hotLines));
    }
    printCold("pane", u);

    // Paint a page scrolled to random places: each is most likely in a
    // chunk not opened yet.
    QScrollBar* bar = pane.verticalScrollBar();
    std::mt19937 rng(7);
    std::vector<double> paints;
    for (int i = 0; i < 200 && bar->maximum() > 0; ++i) {
        bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(rng));
        QElapsedTimer t;
        t.start();
        pane.viewport()->repaint();
        paints.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (!paints.empty()) {
        std::sort(paints.begin(), paints.end());
        std::printf("paint at a random line: worst %.2f ms, median %.2f ms (%zu paints)\n",
                    paints.back(), paints[paints.size() / 2], paints.size());
    }

    // Varied lines, straight into a store.
    {
        bw::LineStore store;
        VariedLog log;
        const long n = std::min(total, 1000000L);
        QElapsedTimer t;
        t.start();
        double chars = 0;
        for (long i = 0; i < n; ++i) {
            const QString line = log.next();
            chars += double(line.size());
            store.append(line, 0xff008080u + std::uint32_t(i % 7 == 0));
        }
        std::printf("varied: %ld lines of %.1f characters on average in %.2f s\n", n,
                    chars / double(n), double(t.nsecsElapsed()) / 1e9);
        printCold("varied", store.usage());
    }
    return held == done ? 0 : 1;
}
