#pragma once

#include "platform/random.h"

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
// story.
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
    // "team 3 cover me", "leave 3").
    QString step();

    // User ids of the simulated players still on the server.
    QList<int> userIds();

    static QStringList names();
    static QStringList publicLines();
    static QStringList teamLines();

signals:
    void stepped(const QString& what);

private:
    int pick(int count);
    void scheduleNext();

    PracticeServer& server_;
    StdRandom random_;
    QTimer timer_;
    int minMs_ = 1000;
    int maxMs_ = 3000;
    QList<int> ids_;
};

} // namespace bw::practice
