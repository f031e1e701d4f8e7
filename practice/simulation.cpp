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
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step();
        scheduleNext();
    });
}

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
    timer_.start(minMs_ + pick(maxMs_ - minMs_ + 1));
}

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
    ids_ = present;
    return ids_;
}

QString Simulation::step() {
    const QList<int> present = userIds();
    QSet<QString> taken;
    for (int id : present)
        taken.insert(server_.player(id)->name);
    QStringList free;
    for (const QString& name : names()) {
        if (!taken.contains(name))
            free << name;
    }

    const double join = present.size() < kMaxPlayers && !free.isEmpty() ? 0.25 : 0.0;
    const double leave = present.size() >= 2 ? 0.12 : 0.0;
    const double say = 0.40;
    const double team = 0.23;
    double r = random_.next() * (join + leave + say + team);

    QString what;
    if (present.isEmpty() || r < join) {
        const QString name = free[pick(free.size())];
        ids_ << server_.addPlayer(name);
        what = QStringLiteral("join %1").arg(name);
    } else if ((r -= join) < leave) {
        const int id = present[pick(present.size())];
        server_.removePlayer(id);
        ids_.removeAll(id);
        what = QStringLiteral("leave %1").arg(id);
    } else {
        const bool teamTalk = (r - leave) >= say;
        const QStringList lines = teamTalk ? teamLines() : publicLines();
        const int id = present[pick(present.size())];
        const QString line = lines[pick(lines.size())];
        server_.playerSay(id, line, teamTalk);
        what = QStringLiteral("%1 %2 %3")
                   .arg(teamTalk ? QStringLiteral("team") : QStringLiteral("say"),
                        QString::number(id), line);
    }
    emit stepped(what);
    return what;
}

} // namespace bw::practice
