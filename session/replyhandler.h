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
// A table ends complete at its footer only when the footer's count ("%i
// users") matches the rows read; the open engine's table has no count, and a
// player it leaves out goes only when the next such table leaves them out too.
//
// A table asked quietly (readQuietAnswer) is read whole once its answer has
// ended, its lines in any order, and nothing of it is shown: the datagrams of
// one answer may overtake each other on the way, and a datagram may come
// twice.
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
    // Reads the whole answer to a table asked quietly: nothing is shown. The
    // table is complete when its header and its end are among the lines and,
    // where the end gives a count, that many distinct rows; else, or when
    // `cutShort` (the collection ended before the answer), it only adds.
    void readQuietAnswer(const QStringList& lines, bool cutShort = false);
    // Whether `lines` hold a table that says how many rows it has and every
    // one of them: the answer is complete, whatever may still come.
    bool quietAnswerWhole(const QStringList& lines) const;
    // Lines a players answer may hold besides its rows (the Steam-era
    // status's lines about the server, header, footer).
    static constexpr int kQuietPreamble = 64;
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
    // `counted`: a complete table's own count vouched for its rows; the open
    // engine's gives none.
    void tableEnded(bool complete, bool counted);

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
