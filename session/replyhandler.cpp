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

    if (rulesOf(dialect_).rosterCommand == QStringView(u"status") && !state_.waiting)
        readStatusLine(line);

    const bool shown = !state_.waiting && !map.listing && !isBlank(line);
    if (shown) {
        const UsersLineKind kind = classifyUsersLine(line);
        if (state_.readingUsers) {
            if (kind == UsersLineKind::Footer) {
                endUsersTable(true);
            } else if (kind == UsersLineKind::Row) {
                if (const std::optional<UsersRow> row = readUsersRow(line)) {
                    names_ << row->name;
                    uniqueIds_ << row->uniqueId;
                    userIds_ << row->userId;
                }
            } else if (kind != UsersLineKind::Ruler) {
                endUsersTable(false);
            }
        }
        if (kind == UsersLineKind::Header) {
            state_.readingUsers = true;
            names_.clear();
            uniqueIds_.clear();
            userIds_.clear();
        }
        output_.line(LineKind::Answer, line);
    }
}

void ReplyHandler::endUsersTable(bool complete) {
    state_.readingUsers = false;
    if (complete) {
        roster_.replaceAll(names_, uniqueIds_, userIds_);
        if (tableArrived_)
            tableArrived_();
    } else {
        for (qsizetype i = 0; i < names_.size(); ++i) {
            if (roster_.findUserId(userIds_[i]) < 0)
                roster_.append(names_[i], uniqueIds_[i], userIds_[i]);
        }
    }
    names_.clear();
    uniqueIds_.clear();
    userIds_.clear();
}

void ReplyHandler::readStatusLine(const QString& line) {
    switch (classifyStatusLine(line)) {
    case StatusLineKind::Header:
        state_.readingStatus = true;
        statusNames_.clear();
        return;
    case StatusLineKind::Row:
        // No more rows than the roster can take, whatever the answer holds.
        if (state_.readingStatus && statusNames_.size() < Roster::kMaxRows)
            statusNames_ << readStatusRow(line)->name;
        return;
    case StatusLineKind::End:
        if (state_.readingStatus)
            endStatusTable(true);
        return;
    case StatusLineKind::Other:
        if (state_.readingStatus)
            endStatusTable(false);
        return;
    }
}

void ReplyHandler::endStatusTable(bool complete) {
    state_.readingStatus = false;
    if (complete) {
        // Each listed row keeps the ids of the roster row of that name, each
        // roster row lending its ids once, so two players of one name stay two.
        // A lent row keeps its name too: the one its log lines use.
        QStringList names, uniqueIds, userIds;
        QList<bool> lent(roster_.count(), false);
        for (const QString& listed : std::as_const(statusNames_)) {
            QString name = listed, uniqueId, userId;
            for (int i = 0; i < roster_.count(); ++i) {
                if (!lent[i] && sameListedName(roster_.name(i), listed)) {
                    lent[i] = true;
                    name = roster_.name(i);
                    uniqueId = roster_.uniqueId(i);
                    userId = roster_.userId(i);
                    break;
                }
            }
            names << name;
            uniqueIds << uniqueId;
            userIds << userId;
        }
        roster_.replaceAll(names, uniqueIds, userIds);
        if (tableArrived_)
            tableArrived_();
    } else {
        for (const QString& name : std::as_const(statusNames_)) {
            bool listed = false;
            for (int i = 0; i < roster_.count() && !listed; ++i)
                listed = sameListedName(roster_.name(i), name);
            if (!listed)
                roster_.append(name, QString(), QString());
        }
    }
    statusNames_.clear();
}

} // namespace bw
