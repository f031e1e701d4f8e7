// The cost of one quiet read of the player table: the Steam-era and the
// open engine's status answers for a full server, read and merged into a
// roster that already lists every player (the every-15-seconds case), and
// the same with the table view's sorting proxy over the roster.

#include "session/consolestate.h"
#include "session/replyhandler.h"
#include "session/roster.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// Stands in for the windows: text is measured and dropped, so the timing holds reading and merging
// rather than display.
class NullOutput final : public bw::SessionOutput {
public:
    void line(bw::LineKind, const QString& t) override { bytes += t.size(); }
    void chat(const bw::ChatLine& c) override { bytes += c.name.size() + c.message.size(); }
    qsizetype bytes = 0;
};

// The lines of a Steam-era status answer for `players` players; `round`
// changes every score and ping, as fifteen seconds of play do.
QStringList steamStatus(int players, int round) {
    QStringList lines{QStringLiteral("hostname:  Practice"),
                      QStringLiteral("version :  48/1.1.2.7/Stdio 8684 secure  (10)"),
                      QStringLiteral("tcp/ip  :  127.0.0.1:27015"),
                      QStringLiteral("map     :  crossfire at: 0 x, 0 y, 0 z"),
                      QStringLiteral("players :  %1 active (32 max)").arg(players),
                      QString(),
                      QStringLiteral("#      name userid uniqueid frag time ping loss adr")};
    for (int i = 0; i < players; ++i)
        lines << QStringLiteral("#%1 %2 %3 STEAM_0:1:%4 %5 %6:%7 %8  %9 10.0.%10.%11:27005")
                     .arg(i + 1, 2)
                     .arg(QStringLiteral("\"Player %1\"").arg(i), 8)
                     .arg(100 + i)
                     .arg(5000 + i)
                     .arg((i + round) % 50, 3)
                     .arg(10 + round % 50, 2, 10, QChar(u'0'))
                     .arg(i % 60, 2, 10, QChar(u'0'))
                     .arg(20 + (i * 7 + round) % 200, 4)
                     .arg(round % 3, 3)
                     .arg(i / 200)
                     .arg(i % 200 + 1);
    lines << QStringLiteral("%1 users").arg(players);
    return lines;
}

QStringList plainStatus(int players, int round) {
    QStringList lines{
        QStringLiteral("map: crossfire"),
        QStringLiteral("# score ping dev  lastmsg qport useragent\t\tname\t\taddress")};
    // This layout has no user id or unique id. Tabs set off the name, because both it and the
    // client text before it contain spaces.
    for (int i = 0; i < players; ++i)
        lines << QStringLiteral("%1 %2 %3    m 0.01000 %4 0.21 (linux-amd64 1)\t%5\t10.0.0.%6")
                     .arg(i, 2)
                     .arg((i + round) % 50, 5)
                     .arg(20 + (i * 7 + round) % 200, 4)
                     .arg(27005 + i, 5)
                     .arg(QStringLiteral("Player %1").arg(i), 8)
                     .arg(i % 250 + 1);
    lines << QString();
    return lines;
}

// The answer builder is a template argument, so one body serves both dialects; it must match the
// dialect passed in.
template <QStringList (*Answer)(int, int)>
void readTable(benchmark::State& state, bw::Dialect dialect, bool withView) {
    const int players = int(state.range(0));
    bw::ConsoleState console;
    bw::Roster roster;
    QStringListModel maps;
    NullOutput output;
    bw::ReplyHandler handler(console, roster, maps, output);
    handler.setDialect(dialect);
    QSortFilterProxyModel view;
    // The proxy sorts dynamically by default, so score changes in the roster can make it move rows
    // during the timed read.
    if (withView) {
        view.setSourceModel(&roster);
        view.setSortRole(bw::Roster::SortRole);
        view.setFilterKeyColumn(-1);
        view.sort(bw::Roster::Score, Qt::DescendingOrder);
    }
    // Both answers are built before the loop, keeping string formatting out of the timing.
    const QStringList rounds[2] = {Answer(players, 0), Answer(players, 1)};
    // Fills the roster untimed, so that the loop measures merging into existing rows.
    handler.readQuietAnswer(rounds[0]);
    int round = 0;
    for (auto _ : state) {
        // Goes 1, 0, 1 and so on. The first timed read thus already differs from the round 0
        // answer loaded above, and no read repeats the one before it.
        round ^= 1;
        handler.commandSent(QStringLiteral("status"));
        handler.readQuietAnswer(rounds[round]);
        benchmark::DoNotOptimize(roster.count());
    }
    // Rows lost in reading or added twice in merging would change the count, and the run is then
    // reported as an error instead of a time.
    if (roster.count() != players)
        state.SkipWithError("the roster does not list every player");
    state.SetItemsProcessed(state.iterations() * players);
}

void BM_SteamStatusRead(benchmark::State& state) {
    readTable<steamStatus>(state, bw::Dialect::Challenge, false);
}
// Set against BM_SteamStatusRead at the same player count, the difference is the cost of the
// proxy.
void BM_SteamStatusReadWithView(benchmark::State& state) {
    readTable<steamStatus>(state, bw::Dialect::Challenge, true);
}
void BM_PlainStatusReadWithView(benchmark::State& state) {
    readTable<plainStatus>(state, bw::Dialect::Plain, true);
}

} // namespace

BENCHMARK(BM_SteamStatusRead)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteamStatusReadWithView)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStatusReadWithView)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
