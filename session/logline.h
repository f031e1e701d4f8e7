#pragma once

#include "platform/beeper.h"
#include "session/panes.h"
#include "session/roster.h"

#include <QString>

namespace bw {

// What a server log line changes: players joining and leaving the roster,
// public and team messages in the chat pane.
class LogLineHandler {
public:
    LogLineHandler(Roster& roster, Panes& panes, Beeper& beeper)
        : roster_(roster), panes_(panes), beeper_(beeper) {}
    void logline(const QString& line);

private:
    Roster& roster_;
    Panes& panes_;
    Beeper& beeper_;
};

} // namespace bw
