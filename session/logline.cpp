/*
 * Applies server log lines to the roster and the chat, and hands the classified event back to the
 * caller. Joins and leaves are also noted in a list that tableAsked() empties and tableArrived()
 * replays, so a table that is older than those lines does not undo them. Nearly every change finds
 * its row through rowOf(), which also fills in missing ids on the way.
 */
#include "session/logline.h"

#include "wire/logevent.h"

#include <utility>

namespace bw {

namespace {

constexpr Clock::ms kBeepInterval{1000};

} // namespace

LogEvent LogLineHandler::logLine(const QString& line) {
    LogEvent event = classifyLogEvent(line);
    switch (event.kind) {
    case LogEventKind::Entered:
        entered(event.player);
        break;
    case LogEventKind::Disconnected:
        left(event.player);
        break;
    case LogEventKind::Validated: {
        const int row = rowOf(event.player);
        // A line without a unique id must not wipe one already known.
        if (row >= 0 && !event.player.uniqueId.isEmpty())
            roster_.setUniqueId(row, event.player.uniqueId);
        break;
    }
    case LogEventKind::NameChanged: {
        const int row = rowOf(event.player);
        if (row >= 0)
            roster_.setName(row, event.newName);
        break;
    }
    case LogEventKind::Say:
    case LogEventKind::SayTeam:
        // Called for its side effect: a chat line is enough to give a row listed by name alone its
        // ids.
        rowOf(event.player);
        chat(event.player, event.message, event.kind == LogEventKind::SayTeam, event.dead);
        break;
    default:
        break;
    }
    return event;
}

int LogLineHandler::rowOf(const PlayerBlock& player) {
    int row = roster_.findUserId(player.userId);
    if (row >= 0 || player.userId.isEmpty())
        return row;
    row = roster_.findUnidentified(player.name);
    if (row >= 0) {
        roster_.setUserId(row, player.userId);
        if (!player.uniqueId.isEmpty())
            roster_.setUniqueId(row, player.uniqueId);
    }
    return row;
}

void LogLineHandler::note(bool entered, const PlayerBlock& player) {
    // Once the list is full, later changes still reach the roster but are not replayed.
    if (sinceTable_.size() < kMaxChanges)
        sinceTable_ << Change{entered, player};
}

void LogLineHandler::tableArrived() {
    // Replayed in the order they were logged; what they note again is the
    // same list, so it is taken out first.
    const QList<Change> changes = std::exchange(sinceTable_, {});
    for (const Change& c : changes) {
        // Goes to place() and not entered(), so replayed joins do not beep.
        if (c.entered)
            place(c.player);
        else
            left(c.player);
    }
    // Put back, not cleared, so another table arriving before the next tableAsked() gets the same
    // changes.
    sinceTable_ = changes;
}

void LogLineHandler::entered(const PlayerBlock& player) {
    beep();
    note(true, player);
    place(player);
}

void LogLineHandler::place(const PlayerBlock& player) {
    // Games log "entered the game" again for everyone at each map change.
    const int row = rowOf(player);
    if (row >= 0) {
        roster_.setName(row, player.name);
        if (!player.uniqueId.isEmpty())
            roster_.setUniqueId(row, player.uniqueId);
        return;
    }
    if (roster_.append(player.name, player.uniqueId, player.userId)) {
        // A row was free again, so the next time the list fills up is reported anew.
        fullReported_ = false;
        return;
    }
    if (!fullReported_) {
        fullReported_ = true;
        output_.line(LineKind::Error,
                     QStringLiteral("The player list is full (%1 rows): more players are "
                                    "not listed")
                         .arg(Roster::kMaxRows));
    }
}

void LogLineHandler::left(const PlayerBlock& player) {
    // Noted even if no row matches, since the table still to come may list this player.
    note(false, player);
    const int row = rowOf(player);
    if (row >= 0) {
        roster_.removeAt(row);
        return;
    }
    // A line without a user id can only name the player.
    if (!player.userId.isEmpty())
        return;
    // Runs backwards because removing a row shifts those after it; all rows with the name go.
    for (int i = roster_.count() - 1; i >= 0; --i) {
        if (roster_.name(i) == player.name)
            roster_.removeAt(i);
    }
}

void LogLineHandler::chat(const PlayerBlock& player, const QString& message, bool team, bool dead) {
    output_.chat({player.name, message, team, dead});
}

void LogLineHandler::beep() {
    // A flood of joins must not become a flood of beeps.
    const Clock::ms now = clock_.now();
    // With joins at 5000, 5900 and 6000 ms, the first and last beep. A silent join leaves
    // lastBeep_ alone, so a steady flood still beeps about once a second.
    if (now - lastBeep_ < kBeepInterval)
        return;
    lastBeep_ = now;
    beeper_.beep();
}

} // namespace bw
