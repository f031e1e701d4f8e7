#pragma once

#include "session/consolestate.h"
#include "session/output.h"
#include "session/roster.h"
#include "wire/dialect.h"
#include "wire/mapline.h"

#include <QStringList>
#include <QStringListModel>
#include <functional>

namespace bw {

// What one complete answer line of the server does: map lines fill the map
// list, shown lines go to the main log and feed the users table into the
// roster, and while a marker is awaited every line sets it.
//
// A complete users answer replaces the roster, and the first map of an answer
// to "maps" replaces the map list, so asking again never lists anyone twice.
// The users table ends at its footer, when the next command goes out, or when
// the answer's datagrams stop coming; a table cut short only adds the players
// it named.
//
// The status tables (the Steam-era engine's and the open engine's) are read
// the same way and tell the score, connected time, ping, loss and address
// too. The open engine's carries no user id: a player the roster already
// knows by that name keeps the ids the log gave it; the others are listed by
// name until a log line of theirs tells their ids.
//
// A table asked quietly (readQuietAnswer) is read the same way, and nothing
// of it is shown.
class ReplyHandler {
public:
    ReplyHandler(ConsoleState& state, Roster& roster, QStringListModel& maps, SessionOutput& output)
        : state_(state), roster_(roster), maps_(maps), output_(output) {}
    void setDialect(Dialect dialect);
    void answerLine(const QString& line);
    // A command has gone out; `command` is its text.
    void commandSent(const QString& command);
    // The answer's datagrams have stopped coming.
    void answerEnded();
    // Reads the whole answer to a table asked quietly: nothing is shown, and
    // a table the lines do not finish counts as cut short.
    void readQuietAnswer(const QStringList& lines);
    // Told when a command that lists the players goes out, and when a
    // complete table of them has replaced the roster.
    void setTableHooks(std::function<void()> asked, std::function<void()> arrived) {
        tableAsked_ = std::move(asked);
        tableArrived_ = std::move(arrived);
    }

private:
    void readUsersLine(const QString& line);
    void endUsersTable(bool complete);
    void readStatusLine(const QString& line);
    void endStatusTable(bool complete);
    void tableEnded(bool complete);

    ConsoleState& state_;
    Roster& roster_;
    QStringListModel& maps_;
    SessionOutput& output_;
    Dialect dialect_ = Dialect::Classic;
    MapListReader mapReader_{Dialect::Classic};
    bool mapsAsked_ = false;
    QList<Player> table_; // the users or status table read so far
    std::function<void()> tableAsked_, tableArrived_;
};

} // namespace bw
