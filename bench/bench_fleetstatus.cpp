// Times the address book's status refresh of a fleet: one practice process
// answers the server query on N loopback ports, and the status poller asks
// them all on its one socket, round after round. Prints for each round how
// long it took until every server had answered or passed its deadline, how
// many answered, and the longest the event loop went without running a 1 ms
// timer meanwhile (how long a window would have been unresponsive).
//
//   bench_fleetstatus [SERVERS (1000)] [ROUNDS (5)] [MODE (answer)]
//
// MODE is how the practice process answers: answer, challenge or older.

#include "net/hostlookup.h"
#include "net/statuspoller.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int servers = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString mode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("answer");

    QProcess practice;
    practice.setProgram(QStringLiteral(PRACTICE_EXECUTABLE));
    practice.setArguments(
        {"--port", "0", "--query", mode, "--query-ports", QString::number(servers)});
    practice.start();
    QList<bw::ServerAddress> fleet;
    while (fleet.isEmpty() && practice.waitForReadyRead(20000)) {
        while (practice.canReadLine()) {
            const QString line = QString::fromLocal8Bit(practice.readLine()).trimmed();
            if (!line.startsWith(QStringLiteral("Query ports: ")))
                continue;
            for (const QString& port : line.mid(13).split(u' '))
                fleet << bw::ServerAddress{QStringLiteral("127.0.0.1"), quint16(port.toUInt())};
        }
    }
    if (fleet.size() != servers) {
        std::fprintf(stderr, "bench_fleetstatus: the practice process did not start: %s\n",
                     practice.readAllStandardError().constData());
        return 1;
    }

    bw::SystemClock clock;
    bw::QtHostLookup lookup;
    bw::StatusPoller poller(lookup, clock);
    poller.setServers(fleet);

    // The event loop's longest pause: a 1 ms timer that notes the widest gap
    // between two of its runs.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    std::printf("%d servers on one practice process (%s answers), one socket, deadline %lld ms\n",
                servers, qPrintable(mode),
                static_cast<long long>(bw::StatusPoller::kDeadline.count()));
    QList<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer roundTime;
        longestGap = 0;
        sinceTick.start();
        ticker.start(1);
        roundTime.start();
        QObject::connect(&poller, &bw::StatusPoller::roundFinished, &app, &QCoreApplication::quit,
                         Qt::SingleShotConnection);
        poller.start();
        app.exec();
        const double ms = double(roundTime.nsecsElapsed()) / 1e6;
        ticker.stop();
        poller.stop();
        int answered = 0;
        for (const bw::ServerAddress& s : fleet)
            answered += poller.status(s).state == bw::ServerStatus::State::Answering;
        times << ms;
        std::printf("round %d: %.1f ms for all, %d of %d answered, longest event-loop pause "
                    "%.2f ms\n",
                    r + 1, ms, answered, servers, double(longestGap) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("full refresh: min %.1f ms, median %.1f ms, max %.1f ms\n", times.first(),
                times.at(times.size() / 2), times.last());
    practice.kill();
    practice.waitForFinished();
    return 0;
}
