// Appends many typical log lines to a pane and prints how fast and how much
// memory each line costs, in slices, so a cost that grows with the pane's
// length shows up as falling rates in the later slices.
//
//   bench_logpane [lines]    (default 1000000; run with QT_QPA_PLATFORM=offscreen)

#include "console/logpane.h"
#include "platform/qtplatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {
std::size_t heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}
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
    std::printf("%10s %14s\n", "lines", "lines/s (slice)");
    for (long s = 0; s < slices && done < total; ++s) {
        QElapsedTimer t;
        t.start();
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
        const double secs = t.nsecsElapsed() / 1e9;
        std::printf("%10ld %14.0f\n", done, n / secs);
    }
    QApplication::processEvents();
    const double secs = all.nsecsElapsed() / 1e9;
    const std::size_t heapAfter = heapInUse();
    const long held = pane.lineCount();
    std::printf("total: %ld lines of %lld characters in %.2f s, %.0f lines/s\n", done,
                static_cast<long long>(base.size() + 6), secs, done / secs);
    std::printf("heap: %.1f bytes per line (heap in use grew by %.1f MiB)\n",
                double(heapAfter - heapBefore) / double(done),
                double(heapAfter - heapBefore) / (1024.0 * 1024.0));
    std::printf("pane: %.1f bytes per line (%.1f MiB held for %ld lines)\n",
                double(pane.memoryBytes()) / double(std::max(1L, held)),
                double(pane.memoryBytes()) / (1024.0 * 1024.0), held);
    return held == done ? 0 : 1;
}
