#include "session/replyhandler.h"

#include "wire/rcondatagram.h"
#include "wire/statusrow.h"
#include "wire/usersrow.h"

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

void ReplyHandler::readQuietAnswer(const QStringList& lines) {
    for (const QString& line : lines) {
        readStatusLine(line);
        if (!isBlank(line))
            readUsersLine(line);
    }
    answerEnded();
}

void ReplyHandler::readUsersLine(const QString& line) {
    const UsersLineKind kind = classifyUsersLine(line);
    if (state_.readingUsers) {
        if (kind == UsersLineKind::Footer) {
            endUsersTable(true);
        } else if (kind == UsersLineKind::Row) {
            if (const std::optional<UsersRow> row = readUsersRow(line);
                row && table_.size() < Roster::kMaxRows) {
                Player p;
                p.name = row->name;
                p.uniqueId = row->uniqueId;
                p.userId = row->userId;
                table_ << p;
            }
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
    tableEnded(complete);
}

void ReplyHandler::tableEnded(bool complete) {
    if (complete) {
        roster_.takeTable(table_);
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

} // namespace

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
            endStatusTable(true);
        return;
    case StatusPart::Other:
        if (state_.readingStatus)
            endStatusTable(false);
        return;
    }
}

void ReplyHandler::endStatusTable(bool complete) {
    state_.readingStatus = false;
    tableEnded(complete);
}

} // namespace bw
