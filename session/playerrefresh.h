#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace bw {

class Clock;
class ConsoleSession;
class QuietQuery;

// Keeps the player table true to the server: asks its player table (status,
// or users on the 2000-era server) quietly once the connection is made and
// every kPeriod after, so a player whose leave line was lost on the way
// disappears at the next complete table, and scores, pings and times stay
// fresh. It asks only while the console is idle (never while an answer of
// the operator's own is awaited) and while no other quiet question has the
// turn; a read that cannot go now is tried again after kRetry.
class PlayerRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{15000};
    static constexpr std::chrono::milliseconds kRetry{1000};

    PlayerRefresh(ConsoleSession& session, QuietQuery& quiet, Clock& clock,
                  QObject* parent = nullptr);

    // Reads after `first`, then every kPeriod, until stop().
    void start(std::chrono::milliseconds first);
    void stop();
    bool isRunning() const { return running_; }
    // True while another quiet question has the turn.
    void setHold(std::function<bool()> hold) { hold_ = std::move(hold); }
    // Tables asked so far (whatever became of them).
    int asked() const { return asked_; }

private:
    void due();

    ConsoleSession& session_;
    QuietQuery& quiet_;
    Clock& clock_;
    QTimer timer_;
    std::function<bool()> hold_;
    bool running_ = false;
    int asked_ = 0;
};

} // namespace bw
