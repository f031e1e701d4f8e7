// Times one command sent to many servers at once: N practice servers in this
// process on loopback (the three dialects in turn, each named, or found with
// "found"), one rcon client each. Prints for each round how long the whole
// took until every server had ended, the slowest single server's time (its
// answer and the quiet that ends it), the difference between the two (what
// the run adds on top of its slowest server), how many answered, and the
// event loop's longest pause meanwhile.
//
//   bench_fleetcommand [SERVERS (100)] [ROUNDS (3)] [MODE (named)]

#include "net/hostlookup.h"
#include "platform/clock.h"
#include "practice/practiceserver.h"
#include "session/fleetrun.h"
#include "session/passwordguard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int servers = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bool found = argc > 3 && QByteArray(argv[3]) == "found";

    const QString password = QStringLiteral("bench-pw");
    std::vector<std::unique_ptr<bw::practice::PracticeServer>> fleet;
    QList<bw::FleetTarget> targets;
    for (int i = 0; i < servers; ++i) {
        auto s = std::make_unique<bw::practice::PracticeServer>();
        const bw::Dialect dialect = bw::kAllDialects[std::size_t(i) % bw::kAllDialects.size()];
        s->setDialect(dialect);
        s->setPort(0);
        s->setPassword(password);
        s->setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        if (!s->start()) {
            std::fprintf(stderr, "bench_fleetcommand: practice server %d did not start\n", i);
            return 1;
        }
        bw::FleetTarget t;
        t.name = QStringLiteral("server %1").arg(i + 1);
        t.target.host = QStringLiteral("127.0.0.1");
        t.target.port = QString::number(s->port());
        t.target.password = password;
        if (!found)
            t.target.protocol = dialect;
        targets << t;
        fleet.push_back(std::move(s));
    }

    bw::SystemClock clock;
    bw::QtHostLookup lookup;
    bw::PasswordGuard guard;
    const std::chrono::milliseconds timeout(5000);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    std::printf("\"maps *\" to %d practice servers in this process (dialects %s), timeout %lld "
                "ms, an answer ends after %lld ms of quiet\n",
                servers, found ? "found" : "named", static_cast<long long>(timeout.count()),
                static_cast<long long>(bw::CommandRun::kQuiet.count()));
    QList<double> totals;
    QList<double> overheads;
    for (int r = 0; r < rounds; ++r) {
        bw::FleetRun run(lookup, clock, guard, targets, {QStringLiteral("maps *")}, timeout);
        QObject::connect(&run, &bw::FleetRun::finished, &app, &QCoreApplication::quit);
        QElapsedTimer total;
        longestGap = 0;
        sinceTick.start();
        ticker.start(1);
        total.start();
        QTimer::singleShot(0, &run, &bw::FleetRun::start);
        app.exec();
        const double ms = double(total.nsecsElapsed()) / 1e6;
        ticker.stop();
        qint64 slowest = 0;
        QList<qint64> each;
        int answered = 0;
        for (const bw::FleetRecord& record : run.records()) {
            slowest = std::max(slowest, record.elapsedMs);
            each << record.elapsedMs;
            answered += record.outcome == bw::RunOutcome::Answered;
        }
        std::sort(each.begin(), each.end());
        totals << ms;
        overheads << ms - double(slowest);
        std::printf("round %d: %.1f ms for all, slowest server %lld ms (median %lld ms), all "
                    "minus slowest %.1f ms, %d of %d answered, longest event-loop pause %.2f ms\n",
                    r + 1, ms, static_cast<long long>(slowest),
                    static_cast<long long>(each.at(each.size() / 2)), ms - double(slowest),
                    answered, servers, double(longestGap) / 1e6);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(overheads.begin(), overheads.end());
    std::printf("whole run: min %.1f ms, median %.1f ms, max %.1f ms; beyond the slowest server: "
                "max %.1f ms\n",
                totals.first(), totals.at(totals.size() / 2), totals.last(), overheads.last());
    return 0;
}
