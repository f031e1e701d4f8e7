#pragma once

#include "platform/beeper.h"
#include "platform/clock.h"
#include "session/output.h"
#include "session/roster.h"
#include "wire/logevent.h"

#include <QString>

namespace bw {

// What a server log line changes: players joining, being validated, renamed
// and leaving the roster, public and team messages in the chat pane. Lines of
// every era are read (wire/logevent.h); the roster is kept by user id, so a
// player who enters again (every map change) keeps one row. A row listed by
// name alone (the open engine's status table has no user ids) takes the ids of
// the first line that names its player.
//
// Its cost per line is small and bounded whatever a datagram holds: the
// roster is capped, finding a player scans a plain list of at most a few
// hundred ids, and the join beep sounds at most once a second.
class LogLineHandler {
public:
    LogLineHandler(Roster& roster, SessionOutput& output, Beeper& beeper, Clock& clock)
        : roster_(roster), output_(output), beeper_(beeper), clock_(clock) {}
    // What the line told, after the roster and the chat pane have taken it.
    LogEvent logLine(const QString& line);

    // A table of the players (users, or the status table) has been asked
    // for: the joins and leaves logged from now on are kept, since the table
    // may come after them and still show the server as it was before them.
    void tableAsked() { sinceTable_.clear(); }
    // A complete table has replaced the roster: the joins and leaves logged
    // since it was asked for are applied again on top of it.
    void tableArrived();

private:
    struct Change {
        bool entered;
        PlayerBlock player;
    };
    // What is kept of the changes since a table was asked for, at most.
    static constexpr int kMaxChanges = 512;
    void note(bool entered, const PlayerBlock& player);
    void place(const PlayerBlock& player);
    int rowOf(const PlayerBlock& player);
    void entered(const PlayerBlock& player);
    void left(const PlayerBlock& player);
    void chat(const PlayerBlock& player, const QString& message, bool team, bool dead);
    void beep();

    Roster& roster_;
    SessionOutput& output_;
    Beeper& beeper_;
    Clock& clock_;
    Clock::ms lastBeep_{-1000000};
    bool fullReported_ = false;
    QList<Change> sinceTable_;
};

} // namespace bw
