#pragma once

#include "platform/random.h"
#include "practice/dialect.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>

namespace bw::practice {

class PracticeServer;

// A handful of made-up players who come and go and chat, so that a console
// pointed at the practice server has something to show. Runs on its own timer
// (start()) or one event at a time (step()); the same seed gives the same
// story. On the newer engines (the server's dialect) they also change names,
// pick teams, frag each other, bots join (challenge) and the map changes.
class Simulation : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxPlayers = 6;

    explicit Simulation(PracticeServer& server, std::uint32_t seed = 1, QObject* parent = nullptr);

    // Pause between events, drawn evenly from [minMs, maxMs].
    void setInterval(int minMs, int maxMs);
    void start();
    void stop();
    bool isRunning() const;

    // Makes one thing happen now and describes it ("join Ann", "say 3 hi",
    // "team 3 cover me", "leave 3"; on the newer engines also "bot Ringo",
    // "dead 3 gg", "rename 3 Q", "pick 3 CT", "kill 3 4 awp", "map bounce");
    // "refused Ann" when the server turns a banned player away.
    QString step();

    // User ids of the simulated players still on the server.
    QList<int> userIds();

    // Names the 2000-era console must cope with: all of them fit Windows-1252.
    static QStringList names();
    // Names for the dialect: the newer engines send UTF-8 and their names
    // hold Cyrillic, id-block look-alikes and " : ".
    static QStringList names(Dialect dialect);
    static QStringList botNames();
    static QStringList publicLines();
    static QStringList teamLines();

signals:
    void stepped(const QString& what);

private:
    int pick(int count);
    void scheduleNext();
    QString classicStep(const QList<int>& present, const QStringList& free);
    QString engineStep(const QList<int>& present, const QStringList& free);
    // The steps both kinds of server take: a player joins or leaves, or says
    // a public or team line (now and then from the dead, where `mayDie`: the
    // tail some Steam-era games log).
    QString playerJoins(const QStringList& free);
    QString playerLeaves(const QList<int>& present);
    QString playerTalks(const QList<int>& present, bool team, bool mayDie);

    PracticeServer& server_;
    StdRandom random_;
    QTimer timer_;
    int minMs_ = 1000;
    int maxMs_ = 3000;
    QList<int> ids_;
};

} // namespace bw::practice
