/*
 * Plays invented players against a practice server, one random event at a time. step() first drops
 * ids the server no longer knows, works out which names are unused, and hands both lists to the
 * step for the server's dialect, which draws an event by weight and carries it out. The timer does
 * no more than call step() and arm itself again with a new pause. All draws come from one seeded
 * generator, so adding, removing or reordering a draw changes every story that follows from a
 * seed.
 */
#include "practice/simulation.h"

#include "practice/practiceserver.h"

#include <QSet>

namespace bw::practice {

QStringList Simulation::names() {
    // One name beyond ASCII in each of the two Windows-1252 ranges, and two
    // long enough to push a chat message past the usual column.
    return {QStringLiteral("Ann"),
            QStringLiteral("Boris"),
            QStringLiteral("Zo\u00eb"),
            QStringLiteral("\u20acuro"),
            QStringLiteral("Kat"),
            QStringLiteral("Mister Crowbar"),
            QStringLiteral("SnarkPitSurvivor"),
            QStringLiteral("TheGreatGluonGunner22"),
            QStringLiteral("Hector"),
            QStringLiteral("Q")};
}

QStringList Simulation::names(Dialect dialect) {
    if (dialect == Dialect::Classic)
        return names();
    // UTF-8 on the wire: Latin, Cyrillic and a sign; names that look like a
    // player block or an id, or hold the " : " of the users table.
    return {QStringLiteral("Ann"),
            QStringLiteral("\u00c5sa"),
            QStringLiteral("\u0414\u0438\u043c\u043e\u043d"),
            QStringLiteral("Zo\u00eb \u2605"),
            QStringLiteral("x<3><STEAM_0:0:1><CT>"),
            QStringLiteral("a : b"),
            QStringLiteral("<<Sniper>>"),
            QStringLiteral("Mister Crowbar"),
            QStringLiteral("TheGreatGluonGunner22"),
            QStringLiteral("STEAM_0:1:2"),
            QStringLiteral("Q")};
}

QStringList Simulation::botNames() {
    return {QStringLiteral("Ringo"), QStringLiteral("Vladimir"), QStringLiteral("Hank"),
            QStringLiteral("Kurt")};
}

QStringList Simulation::publicLines() {
    return {QStringLiteral("hi all"),
            QStringLiteral("gg"),
            QStringLiteral("anyone seen the rocket launcher?"),
            QStringLiteral("nice shot!"),
            QStringLiteral("lag..."),
            QStringLiteral("brb"),
            QStringLiteral("this map again?"),
            QStringLiteral("who keeps camping the crossbow"),
            QStringLiteral("lol"),
            QStringLiteral("one more round, caf\u00e9 after")};
}

QStringList Simulation::teamLines() {
    return {QStringLiteral("cover me"),    QStringLiteral("going left"),
            QStringLiteral("need backup"), QStringLiteral("guard the base"),
            QStringLiteral("on my way"),   QStringLiteral("holding the corridor")};
}

Simulation::Simulation(PracticeServer& server, std::uint32_t seed, QObject* parent)
    : QObject(parent), server_(server) {
    random_.seed(seed);
    // Single shot, because each pause has its own length: the handler arms the next one after the
    // step is done.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step();
        scheduleNext();
    });
}

// A negative minimum becomes 0 and a maximum below the minimum is raised to it, so (500, 200)
// means always 500 ms. A pause already running keeps its length.
void Simulation::setInterval(int minMs, int maxMs) {
    minMs_ = qMax(0, minMs);
    maxMs_ = qMax(minMs_, maxMs);
}

void Simulation::start() {
    scheduleNext();
}

void Simulation::stop() {
    timer_.stop();
}

bool Simulation::isRunning() const {
    return timer_.isActive();
}

void Simulation::scheduleNext() {
    // The + 1 makes maxMs_ reachable: 1000 to 3000 asks for pick(2001), which gives 0 to 2000.
    timer_.start(minMs_ + pick(maxMs_ - minMs_ + 1));
}

// Gives an index from 0 to count - 1: a draw of 0.6 with count 4 is 2.4, cut to 2. A count of 1 or
// less gives 0 without using a draw, so callers must make sure a list is not empty before indexing
// with the result.
int Simulation::pick(int count) {
    if (count <= 1)
        return 0;
    return qMin(count - 1, int(random_.next() * count));
}

QList<int> Simulation::userIds() {
    // A kick from the console takes players away behind our back.
    QList<int> present;
    for (int id : ids_) {
        if (server_.player(id))
            present << id;
    }
    // The pruned list is stored, so the steps that follow can look up these ids without checking
    // for a missing player.
    ids_ = present;
    return ids_;
}

QString Simulation::step() {
    const QList<int> present = userIds();
    QSet<QString> taken;
    for (int id : present)
        taken.insert(server_.player(id)->name);
    QStringList free;
    for (const QString& name : names(server_.dialect())) {
        if (!taken.contains(name))
            free << name;
    }
    const QString what = server_.dialect() == Dialect::Classic ? classicStep(present, free)
                                                               : engineStep(present, free);
    emit stepped(what);
    return what;
}

// Weights of impossible events are 0 and the draw is scaled to the sum of the rest. With three
// players the sum is 1.00: a draw of 0.30 passes join, leaves 0.05 and means a leave; 0.80 leaves
// 0.55, then 0.43 after the leave weight, which is at least 0.40 and so a team line.
QString Simulation::classicStep(const QList<int>& present, const QStringList& free) {
    const double join = present.size() < kMaxPlayers && !free.isEmpty() ? 0.25 : 0.0;
    const double leave = present.size() >= 2 ? 0.12 : 0.0;
    const double say = 0.40;
    const double team = 0.23;
    double r = random_.next() * (join + leave + say + team);

    // An empty server must get a player whatever the draw, since the other events pick from
    // `present`. No name is taken then, so `free` has entries.
    if (present.isEmpty() || r < join)
        return playerJoins(free);
    if ((r -= join) < leave)
        return playerLeaves(present);
    return playerTalks(present, (r - leave) >= say, false);
}

// Needs a non-empty `free`. The id is remembered only when the server accepted the player.
QString Simulation::playerJoins(const QStringList& free) {
    const QString name = free[pick(free.size())];
    const int id = server_.addPlayer(name);
    // A banned player is turned away at the door.
    if (id == 0)
        return QStringLiteral("refused %1").arg(name);
    ids_ << id;
    return QStringLiteral("join %1").arg(name);
}

QString Simulation::playerLeaves(const QList<int>& present) {
    const int id = present[pick(present.size())];
    server_.removePlayer(id);
    ids_.removeAll(id);
    return QStringLiteral("leave %1").arg(id);
}

QString Simulation::playerTalks(const QList<int>& present, bool team, bool mayDie) {
    const QStringList lines = team ? teamLines() : publicLines();
    const int id = present[pick(present.size())];
    const QString line = lines[pick(lines.size())];
    // One line in six comes from the dead. Where `mayDie` is false the draw is skipped altogether.
    const bool dead = mayDie && pick(6) == 0;
    server_.playerSay(id, line, team, dead);
    // The label "team" wins over "dead", though the server is told both. All three values go in
    // through one arg() call, so a percent sign in the line is not taken for a placeholder.
    return QStringLiteral("%1 %2 %3")
        .arg(team   ? QStringLiteral("team")
             : dead ? QStringLiteral("dead")
                    : QStringLiteral("say"),
             QString::number(id), line);
}

// Works like classicStep() with more events: each test subtracts the weight before it. With every
// event possible the sum is 1.00, and a draw of 0.78 becomes 0.58 after join, 0.48 after leave and
// 0.04 after both kinds of talk, which is below 0.06 and so a rename.
QString Simulation::engineStep(const QList<int>& present, const QStringList& free) {
    const bool steam = server_.dialect() == Dialect::Challenge;
    QList<int> teamless;
    int bots = 0;
    for (int id : present) {
        const Player p = *server_.player(id);
        bots += p.bot;
        if (steam && p.team.isEmpty())
            teamless << id;
    }
    const double join = present.size() < kMaxPlayers && !free.isEmpty() ? 0.20 : 0.0;
    const double leave = present.size() >= 2 ? 0.10 : 0.0;
    const double say = 0.30;
    const double team = 0.14;
    const double rename = free.isEmpty() ? 0.0 : 0.06;
    const double choose = teamless.isEmpty() ? 0.0 : 0.10;
    const double kill = present.size() >= 2 ? 0.08 : 0.0;
    const double map = server_.maps().size() >= 2 ? 0.02 : 0.0;
    double r = random_.next() * (join + leave + say + team + rename + choose + kill + map);

    if (present.isEmpty() || r < join) {
        // Now and then a bot (the Steam-era game's own), never more than two.
        if (steam && bots < 2 && pick(4) == 0) {
            QStringList freeBots;
            // `free` comes from names(), which holds no bot names, so these are checked against
            // the players present.
            for (const QString& name : botNames()) {
                bool used = false;
                for (int id : present)
                    used |= server_.player(id)->name == name;
                if (!used)
                    freeBots << name;
            }
            if (!freeBots.isEmpty()) {
                const QString name = freeBots[pick(freeBots.size())];
                // A bot's id joins the others, so it counts towards kMaxPlayers and can later
                // talk, be renamed or leave.
                ids_ << server_.addBot(name);
                return QStringLiteral("bot %1").arg(name);
            }
        }
        return playerJoins(free);
    }
    if ((r -= join) < leave)
        return playerLeaves(present);
    // Both kinds of talk share one test; what is left of the draw then separates them, with 0.30
    // and above meaning a team line.
    if ((r -= leave) < say + team)
        return playerTalks(present, r >= say, steam);
    if ((r -= say + team) < rename) {
        const int id = present[pick(present.size())];
        const QString name = free[pick(free.size())];
        server_.renamePlayer(id, name);
        return QStringLiteral("rename %1 %2").arg(id).arg(name);
    }
    if ((r -= rename) < choose) {
        const int id = teamless[pick(teamless.size())];
        const QString side = pick(2) == 0 ? QStringLiteral("CT") : QStringLiteral("TERRORIST");
        server_.joinTeam(id, side);
        return QStringLiteral("pick %1 %2").arg(id).arg(side);
    }
    if ((r -= choose) < kill) {
        const int killer = present[pick(present.size())];
        // The killer is taken out so nobody frags himself. The kill weight is above 0 only with
        // two or more players, so a victim remains.
        QList<int> others = present;
        others.removeAll(killer);
        const int victim = others[pick(others.size())];
        const QStringList weapons =
            steam ? QStringList{"ak47", "m4a1", "awp", "deagle", "knife"}
                  : QStringList{"crowbar", "9mmAR", "crossbow", "gluon gun", "tau_cannon"};
        const QString weapon = weapons[pick(weapons.size())];
        server_.playerKill(killer, victim, weapon);
        return QStringLiteral("kill %1 %2 %3").arg(killer).arg(victim).arg(weapon);
    }
    // On to the next map of the list: everybody enters the game again.
    const QStringList maps = server_.maps();
    // Wraps from the last map to the first. A current map that is not in the list has index -1,
    // which also leads to the first.
    const QString next = maps[(maps.indexOf(server_.currentMap()) + 1) % maps.size()];
    server_.changeMap(next);
    return QStringLiteral("map %1").arg(next);
}

} // namespace bw::practice
