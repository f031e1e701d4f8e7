#include "session/replyhandler.h"

#include "wire/rcondatagram.h"
#include "wire/statusrow.h"
#include "wire/usersrow.h"

#include <QSet>

namespace bw {

void ReplyHandler::setDialect(Dialect dialect) {
    dialect_ = dialect;
    mapReader_ = MapListReader(dialect);
}

void ReplyHandler::commandSent(const QString& command) {
    if (state_.readingUsers)
        endUsersTable(false);
    if (state_.readingStatus)
        endStatusTable(false);
    const QString verb = command.trimmed().section(u' ', 0, 0);
    if (tableAsked_ && (verb.compare(u"users", Qt::CaseInsensitive) == 0 ||
                        verb.compare(u"status", Qt::CaseInsensitive) == 0))
        tableAsked_();
    // The first map of the answer to this command replaces the list.
    if (command.trimmed().startsWith(QStringLiteral("maps"), Qt::CaseInsensitive)) {
        mapsAsked_ = true;
        mapReader_.reset();
    }
}

void ReplyHandler::answerEnded() {
    if (state_.readingUsers)
        endUsersTable(false);
    if (state_.readingStatus)
        endStatusTable(false);
}

void ReplyHandler::answerLine(const QString& line) {
    const MapLine map = mapReader_.read(line);
    if (map.entry) {
        if (mapsAsked_) {
            mapsAsked_ = false;
            maps_.setStringList({});
        }
        // A name too short to carry an extension gives no row; the line is
        // still reported and still counts as a map line.
        if (!map.name.isEmpty())
            appendRow(maps_, map.name);
        output_.line(LineKind::MapEntry, map.listed);
        state_.mapsListed = true;
    }

    if (!state_.waiting)
        readStatusLine(line);

    const bool shown = !state_.waiting && !map.listing && !isBlank(line);
    if (shown) {
        readUsersLine(line);
        output_.line(LineKind::Answer, line);
    }
}

namespace {

Player usersPlayer(const UsersRow& row) {
    Player p;
    p.name = row.name;
    p.uniqueId = row.uniqueId;
    p.userId = row.userId;
    return p;
}

} // namespace

void ReplyHandler::readUsersLine(const QString& line) {
    const UsersLineKind kind = classifyUsersLine(line);
    if (state_.readingUsers) {
        if (kind == UsersLineKind::Footer) {
            endUsersTable(usersFooterCount(line) == table_.size());
        } else if (kind == UsersLineKind::Row) {
            if (const std::optional<UsersRow> row = readUsersRow(line);
                row && table_.size() < Roster::kMaxRows)
                table_ << usersPlayer(*row);
        } else if (kind != UsersLineKind::Ruler) {
            endUsersTable(false);
        }
    }
    if (kind == UsersLineKind::Header) {
        state_.readingUsers = true;
        table_.clear();
    }
}

void ReplyHandler::endUsersTable(bool complete) {
    state_.readingUsers = false;
    tableEnded(complete, true);
}

void ReplyHandler::tableEnded(bool complete, bool counted) {
    if (complete) {
        if (counted)
            roster_.takeTable(table_);
        else
            roster_.takeUncountedTable(table_);
        if (tableArrived_)
            tableArrived_();
    } else {
        roster_.addMissing(table_);
    }
    table_.clear();
}

namespace {

// What a line is to the reader of a status table, whichever the dialect.
enum class StatusPart { Header, Row, End, Other };

StatusPart statusPart(StatusTable table, const QString& line) {
    if (table == StatusTable::OpenEngine) {
        switch (classifyStatusLine(line)) {
        case StatusLineKind::Header:
            return StatusPart::Header;
        case StatusLineKind::Row:
            return StatusPart::Row;
        case StatusLineKind::End:
            return StatusPart::End;
        case StatusLineKind::Other:
            return StatusPart::Other;
        }
        return StatusPart::Other;
    }
    switch (classifySteamStatusLine(line)) {
    case SteamStatusLineKind::Header:
        return StatusPart::Header;
    case SteamStatusLineKind::Row:
        return StatusPart::Row;
    case SteamStatusLineKind::Footer:
        return StatusPart::End;
    case SteamStatusLineKind::Other:
        return StatusPart::Other;
    }
    return StatusPart::Other;
}

// The player of a line statusPart() found to be a row; a column the
// dialect's table lacks stays empty.
Player statusPlayer(StatusTable table, const QString& line) {
    Player p;
    if (table == StatusTable::OpenEngine) {
        const StatusRow row = *readStatusRow(line);
        p.name = row.name;
        p.score = row.score;
        p.ping = row.ping;
        p.address = row.address;
        p.bot = row.bot;
        return p;
    }
    const SteamStatusRow row = *readSteamStatusRow(line);
    p.name = row.name;
    p.userId = row.userId;
    p.uniqueId = row.uniqueId;
    p.score = row.frags;
    p.connectedSeconds = row.connectedSeconds;
    p.ping = row.ping;
    p.loss = row.loss;
    p.address = row.address;
    p.bot = row.bot;
    p.proxy = row.proxy;
    return p;
}

// A players table read whole from an answer whose lines may have come in any
// order and some of them twice.
struct WholeTable {
    QList<Player> players;
    qsizetype rows = 0; // distinct rows, players or not past the roster's size
    bool headed = false;
    bool ended = false;
    // The rows the end says there are; none where it says nothing (the open
    // engine's blank line).
    std::optional<int> count;
    bool countsDisagree = false;

    bool whole() const { return headed && ended && !countsDisagree && (!count || *count == rows); }
};

WholeTable readWholeTable(Dialect dialect, const QStringList& lines) {
    const StatusTable statusTable = rulesOf(dialect).statusTable;
    // The answer holds the status table when it has that header, or else the
    // users table.
    bool status = false;
    for (const QString& line : lines) {
        if (statusTable != StatusTable::None && statusPart(statusTable, line) == StatusPart::Header)
            status = true;
    }
    WholeTable t;
    QSet<QString> rows; // a row that came twice is one row
    auto end = [&t](const QString& line) {
        t.ended = true;
        const std::optional<int> count = usersFooterCount(line);
        if (t.count && count != t.count)
            t.countsDisagree = true;
        t.count = count;
    };
    auto row = [&t, &rows](const QString& line, auto player) {
        if (rows.contains(line))
            return;
        rows.insert(line);
        ++t.rows;
        if (t.players.size() < Roster::kMaxRows)
            t.players << player();
    };
    for (const QString& line : lines) {
        if (status) {
            switch (statusPart(statusTable, line)) {
            case StatusPart::Header:
                t.headed = true;
                break;
            case StatusPart::Row:
                row(line, [&] { return statusPlayer(statusTable, line); });
                break;
            case StatusPart::End:
                if (statusTable == StatusTable::OpenEngine)
                    t.ended = true;
                else
                    end(line);
                break;
            case StatusPart::Other:
                break;
            }
            continue;
        }
        switch (classifyUsersLine(line)) {
        case UsersLineKind::Header:
            t.headed = true;
            break;
        case UsersLineKind::Row:
            row(line, [&] { return usersPlayer(*readUsersRow(line)); });
            break;
        case UsersLineKind::Footer:
            end(line);
            break;
        case UsersLineKind::Ruler:
        case UsersLineKind::Other:
            break;
        }
    }
    return t;
}

} // namespace

void ReplyHandler::readQuietAnswer(const QStringList& lines, bool cutShort) {
    WholeTable t = readWholeTable(dialect_, lines);
    if (!t.headed)
        return;
    table_ = std::move(t.players);
    tableEnded(t.whole() && !cutShort, t.count.has_value());
}

bool ReplyHandler::quietAnswerWhole(const QStringList& lines) const {
    // No players table runs this long: it is no answer to take early.
    if (lines.size() > Roster::kMaxRows + kQuietPreamble)
        return false;
    const WholeTable t = readWholeTable(dialect_, lines);
    return t.whole() && t.count;
}

void ReplyHandler::readStatusLine(const QString& line) {
    const StatusTable table = rulesOf(dialect_).statusTable;
    if (table == StatusTable::None)
        return;
    switch (statusPart(table, line)) {
    case StatusPart::Header:
        state_.readingStatus = true;
        table_.clear();
        return;
    case StatusPart::Row:
        // No more rows than the roster can take, whatever the answer holds.
        if (state_.readingStatus && table_.size() < Roster::kMaxRows)
            table_ << statusPlayer(table, line);
        return;
    case StatusPart::End:
        if (state_.readingStatus)
            endStatusTable(table == StatusTable::OpenEngine ||
                           usersFooterCount(line) == table_.size());
        return;
    case StatusPart::Other:
        if (state_.readingStatus)
            endStatusTable(false);
        return;
    }
}

void ReplyHandler::endStatusTable(bool complete) {
    state_.readingStatus = false;
    tableEnded(complete, rulesOf(dialect_).statusTable != StatusTable::OpenEngine);
}

} // namespace bw
