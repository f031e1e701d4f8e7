#pragma once

#include "session/consolestate.h"
#include "session/panes.h"
#include "session/roster.h"

#include <QStringListModel>

namespace bw {

// What one complete answer line of the server does: map lines fill the map
// list, shown lines go to the main log and feed the users table into the
// roster, and while a marker is awaited every line sets it.
class ReplyHandler {
public:
    ReplyHandler(ConsoleState& state, Roster& roster, QStringListModel& maps, Panes& panes)
        : state_(state), roster_(roster), maps_(maps), panes_(panes) {}
    void replyline(const QString& line);

private:
    void readUsersRow(const QString& line);

    ConsoleState& state_;
    Roster& roster_;
    QStringListModel& maps_;
    Panes& panes_;
};

} // namespace bw
