// The work done for every datagram that arrives: splitting rcon answers,
// reading log datagrams and handling their lines.

#include "session/consolestate.h"
#include "session/logline.h"
#include "session/logreader.h"
#include "session/replyhandler.h"
#include "session/roster.h"
#include "wire/cp1252.h"
#include "wire/printreader.h"
#include "wire/rcondatagram.h"

#include <benchmark/benchmark.h>

namespace {

class NullOutput final : public bw::SessionOutput {
public:
    void line(bw::LineKind, const QString& t) override { bytes += t.size(); }
    void chat(const bw::ChatLine& c) override { bytes += c.name.size() + c.message.size(); }
    qsizetype bytes = 0;
};

class NullBeeper final : public bw::Beeper {
public:
    void beep() override {}
};

QByteArray usersAnswer(int players) {
    QByteArray a("\xFF\xFF\xFF\xFFluserid : uniqueid : name\n------ : ---------: ----\n");
    for (int i = 0; i < players; ++i)
        a += QByteArray::number(i).rightJustified(6, ' ') + " : " + QByteArray::number(1000 + i) +
             " : Player" + QByteArray::number(i) + "\n";
    a += QByteArray::number(players) + " users\n";
    a.append('\0');
    return a;
}

void BM_RconSplit(benchmark::State& state) {
    const QByteArray d = usersAnswer(int(state.range(0)));
    for (auto _ : state) {
        bw::RconLines lines = bw::splitRconDatagram(bw::cp1252::decode(d));
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.size());
}
BENCHMARK(BM_RconSplit)->Arg(1)->Arg(32);

void BM_UsersAnswer(benchmark::State& state) {
    const QByteArray d = usersAnswer(32);
    NullOutput panes;
    for (auto _ : state) {
        bw::ConsoleState cs;
        bw::Roster roster;
        QStringListModel maps;
        bw::ReplyHandler handler(cs, roster, maps, panes);
        for (const QString& line : bw::splitRconDatagram(bw::cp1252::decode(d)).lines)
            handler.answerLine(line);
        benchmark::DoNotOptimize(roster.count());
    }
}
BENCHMARK(BM_UsersAnswer);

void BM_LogDatagram(benchmark::State& state) {
    const QByteArray d("\xFF\xFF\xFF\xFFlog L 12/16/2026 - 23:13:32: \"Ann<12><WON:345>\" say "
                       "\"gg, nice round\"\n\0",
                       92);
    NullOutput panes;
    NullBeeper beeper;
    bw::ConsoleState cs;
    bw::Roster roster;
    bw::SystemClock clock;
    bw::LogLineHandler handler(roster, panes, beeper, clock);
    for (auto _ : state) {
        bw::readLogDatagram(d, panes, cs, [&](const QString& line) { handler.logLine(line); });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogDatagram);

// Join and leave against a roster of N players (capped at its limit).
void BM_JoinLeave(benchmark::State& state) {
    NullOutput panes;
    NullBeeper beeper;
    bw::Roster roster;
    for (int i = 0; i < state.range(0); ++i)
        roster.append(QStringLiteral("P%1").arg(i), QString::number(i), QString::number(i));
    bw::SystemClock clock;
    bw::LogLineHandler handler(roster, panes, beeper, clock);
    const QString join = QStringLiteral("\"Zed<99><WON:9>\" has entered the game");
    const QString leave = QStringLiteral("\"Zed<99><WON:9>\" disconnected");
    for (auto _ : state) {
        handler.logLine(join);
        handler.logLine(leave);
    }
}
BENCHMARK(BM_JoinLeave)->Arg(32)->Arg(1000);

// A hostile 64 KiB datagram on the log port, handled whole: joins of new
// players (the roster fills to its limit, the beep is limited), or leaves
// that match nobody. Its time is the longest the window can be held by one
// datagram; the aim is well under 50 ms.
void BM_HostileLogDatagram(benchmark::State& state) {
    const bool joins = state.range(0) == 0;
    QByteArray d("\xFF\xFF\xFF\xFFlog ", 8);
    for (int i = 0; d.size() < 65000; ++i) {
        d += "L 12/16/2026 - 23:13:32: \"P" + QByteArray::number(i) + "<" + QByteArray::number(i) +
             "><STEAM_0:0:" + QByteArray::number(i) + "><>\" " +
             (joins ? "entered the game" : "disconnected") + "\n";
    }
    NullOutput panes;
    NullBeeper beeper;
    bw::SystemClock clock;
    bw::ConsoleState cs;
    for (auto _ : state) {
        bw::Roster roster;
        if (!joins) {
            for (int i = 0; i < bw::Roster::kMaxRows; ++i)
                roster.append(QStringLiteral("Q%1").arg(i), QString(), QString::number(100000 + i));
        }
        bw::LogLineHandler handler(roster, panes, beeper, clock);
        bw::readLogDatagram(d, panes, cs, [&](const QString& line) { handler.logLine(line); });
        benchmark::DoNotOptimize(roster.count());
    }
    state.SetBytesProcessed(state.iterations() * d.size());
}
BENCHMARK(BM_HostileLogDatagram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A plain server printing one endless line: N print pieces of 1400 bytes
// without a line feed, then the empty piece that ends the answer. Each byte
// is looked at once, so the time per byte stays flat however many pieces
// come.
void BM_PlainPrintWithoutLineFeed(benchmark::State& state) {
    const QByteArray piece(1400, 'x');
    const int pieces = int(state.range(0));
    for (auto _ : state) {
        bw::PrintReader reader;
        for (int i = 0; i < pieces; ++i)
            benchmark::DoNotOptimize(reader.read(piece));
        const bw::PrintLines last = reader.finish();
        benchmark::DoNotOptimize(last);
    }
    state.SetBytesProcessed(state.iterations() * pieces * piece.size());
}
BENCHMARK(BM_PlainPrintWithoutLineFeed)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
