/*
 * Keeps the players in a Qt table model and folds the server's tables into it. The three calls
 * that take a table share merge() and differ only in what happens to rows the table leaves out.
 * rows_ and unlistedOnce_ are parallel lists, so append(), removeAt() and clear() change both
 * between Qt's begin and end notifications, while edits in place announce themselves through
 * changed(). Views read back through data(), which takes its display text from cellText() and
 * gives separate values for sorting.
 */
#include "session/roster.h"

#include "wire/text.h"

namespace bw {

void appendRow(QStringListModel& model, const QString& text) {
    const int row = model.rowCount();
    model.insertRows(row, 1);
    model.setData(model.index(row), text);
}

QString rowText(const QStringListModel& model, int row) {
    return model.data(model.index(row), Qt::DisplayRole).toString();
}

// Either source is enough: the flag a status table set, or a unique id whose text marks a bot. A
// player known only from log lines can thus still count as one.
bool Player::isBot() const {
    return bot || uniqueId == u"BOT" || uniqueId == u"ID_BOT";
}

bool Player::isProxy() const {
    return proxy || uniqueId == u"HLTV";
}

QString Player::host() const {
    const qsizetype colon = address.lastIndexOf(u':');
    return colon < 0 ? address : address.first(colon);
}

// 3725 seconds give "1:02:05": 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5. The hours are
// not padded.
QString connectedText(int seconds) {
    const int hours = seconds / 3600;
    const QChar zero(u'0');
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(seconds / 60 % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    // Below an hour seconds / 60 is at most 59, so it needs no remainder; 65 gives "01:05".
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

// The unique id comes before the user id here, the reverse of their order in Player. Both are
// strings, so the compiler will not notice a swap.
bool Roster::append(const QString& name, const QString& uniqueId, const QString& userId) {
    Player p;
    p.name = name;
    p.uniqueId = uniqueId;
    p.userId = userId;
    return append(std::move(p));
}

bool Roster::append(Player player) {
    if (isFull())
        return false;
    // A time the caller already set is kept; rows built from a server table come without one and
    // are stamped on arrival.
    if (!player.firstSeen.isValid())
        player.firstSeen = QDateTime::currentDateTime();
    // Both lists must grow before endInsertRows(), since views may read the new row as soon as it
    // is announced.
    beginInsertRows({}, count(), count());
    rows_.append(std::move(player));
    unlistedOnce_.append(false);
    endInsertRows();
    return true;
}

void Roster::removeAt(int row) {
    if (!valid(row))
        return;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    unlistedOnce_.removeAt(row);
    endRemoveRows();
}

namespace {

// The table's value where it has one, the roster's where not.
void takeFilled(Player& kept, const Player& listed) {
    // An empty value means the table did not tell, so it must not wipe what the log or an earlier
    // table gave.
    auto take = [](QString& into, const QString& from) {
        if (!from.isEmpty())
            into = from;
    };
    take(kept.userId, listed.userId);
    take(kept.uniqueId, listed.uniqueId);
    take(kept.address, listed.address);
    auto takeNumber = [](std::optional<int>& into, const std::optional<int>& from) {
        if (from)
            into = from;
    };
    takeNumber(kept.score, listed.score);
    takeNumber(kept.connectedSeconds, listed.connectedSeconds);
    takeNumber(kept.ping, listed.ping);
    takeNumber(kept.loss, listed.loss);
    // The flags only ever turn on: false may just mean that this kind of table does not say.
    kept.bot = kept.bot || listed.bot;
    kept.proxy = kept.proxy || listed.proxy;
}

} // namespace

void Roster::takeTable(const QList<Player>& table) {
    merge(table, Unlisted::Go);
}

void Roster::takeUncountedTable(const QList<Player>& table) {
    merge(table, Unlisted::GoSecondTime);
}

void Roster::addMissing(const QList<Player>& table) {
    merge(table, Unlisted::Stay);
}

// Works in fixed steps: match by user id, match the rest by name, update the matched rows, drop
// unlisted ones, append new ones. Matching finishes before anything is inserted or removed,
// because matchOf and matched hold row numbers from before the merge.
void Roster::merge(const QList<Player>& table, Unlisted unlisted) {
    // Which roster row each listed row is, each roster row matched once.
    QList<int> matchOf(table.size(), -1);
    QList<bool> matched(count(), false);
    for (qsizetype t = 0; t < table.size(); ++t) {
        const Player& listed = table[t];
        if (!listed.userId.isEmpty()) {
            for (int i = 0; i < count(); ++i) {
                // Skipping matched rows means that an id listed twice takes two roster rows if
                // there are two, or else its second listing is appended as new.
                if (!matched[i] && rows_[i].userId == listed.userId) {
                    matched[i] = true;
                    matchOf[t] = i;
                    break;
                }
            }
        }
    }
    // A row without a user id (the open engine's table) is known by its name.
    for (qsizetype t = 0; t < table.size(); ++t) {
        // A listed row that has a user id is never tried by name, so one whose id is unknown here
        // counts as a new player even if the name is familiar.
        if (matchOf[t] >= 0 || !table[t].userId.isEmpty())
            continue;
        for (int i = 0; i < count(); ++i) {
            // The roster's name goes first, since only the first argument may carry colour codes.
            if (!matched[i] && sameListedName(rows_[i].name, table[t].name)) {
                matched[i] = true;
                matchOf[t] = i;
                break;
            }
        }
    }
    // Each update keeps the row where it is, so a selection stays on its
    // player; new rows come at the end.
    for (qsizetype t = 0; t < table.size(); ++t) {
        const int i = matchOf[t];
        if (i < 0)
            continue;
        Player updated = rows_[i];
        takeFilled(updated, table[t]);
        // A row known by its name keeps the name its log lines use.
        if (!table[t].userId.isEmpty())
            updated.name = table[t].name;
        // Comparing a changed copy with the row avoids telling the views about an update that
        // altered nothing.
        if (!(updated == rows_[i])) {
            rows_[i] = std::move(updated);
            changed(i);
        }
    }
    // Any table that lists a row shows the player is there.
    for (int i = count() - 1; i >= 0; --i) {
        // Running from the last row down keeps the numbers still to visit valid after a removal.
        // With GoSecondTime, a player missing from one table is marked and stays; missing from the
        // next as well, the player goes, but being listed in between clears the mark.
        if (matched[i])
            unlistedOnce_[i] = false;
        else if (unlisted == Unlisted::Go ||
                 (unlisted == Unlisted::GoSecondTime && unlistedOnce_[i]))
            removeAt(i);
        else if (unlisted == Unlisted::GoSecondTime)
            unlistedOnce_[i] = true;
    }
    // Appending comes after the removals so that freed rows can be used: a full roster that loses
    // one player has room for one new one. Only the sign of matchOf still counts, as its row
    // numbers may be out of date.
    for (qsizetype t = 0; t < table.size(); ++t) {
        if (matchOf[t] < 0 && !append(table[t]))
            break;
    }
}

// Announces the whole row, because one field can alter several cells: a new unique id may change
// Kind too.
void Roster::changed(int row) {
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void Roster::setName(int row, const QString& name) {
    if (!valid(row) || rows_[row].name == name)
        return;
    rows_[row].name = name;
    changed(row);
}

void Roster::setUniqueId(int row, const QString& uniqueId) {
    if (!valid(row) || rows_[row].uniqueId == uniqueId)
        return;
    rows_[row].uniqueId = uniqueId;
    changed(row);
}

void Roster::setUserId(int row, const QString& userId) {
    if (!valid(row) || rows_[row].userId == userId)
        return;
    rows_[row].userId = userId;
    changed(row);
}

void Roster::clear() {
    if (rows_.isEmpty())
        return;
    beginResetModel();
    rows_.clear();
    unlistedOnce_.clear();
    endResetModel();
}

QStringList Roster::names() const {
    QStringList out;
    out.reserve(rows_.size());
    for (const Player& p : rows_)
        out << p.name;
    return out;
}

int Roster::findUserId(const QString& userId) const {
    // Players listed by name alone have an empty user id, so without this check an empty search
    // would find the first of them.
    if (userId.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (rows_[i].userId == userId)
            return i;
    }
    return -1;
}

int Roster::findUnidentified(const QString& name) const {
    for (int i = 0; i < count(); ++i) {
        if (rows_[i].userId.isEmpty() && sameListedName(name, rows_[i].name))
            return i;
    }
    return -1;
}

int Roster::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent must report none.
    return parent.isValid() ? 0 : count();
}

int Roster::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString Roster::cellText(const Player& p, int column) {
    // None shows as a blank cell, while a real zero shows as "0".
    auto number = [](const std::optional<int>& n) { return n ? QString::number(*n) : QString(); };
    switch (column) {
    case Name:
        return p.name;
    case UserId:
        return p.userId;
    case UniqueId:
        return p.uniqueId;
    case Address:
        return p.address;
    case Score:
        return number(p.score);
    case Time:
        return p.connectedSeconds ? connectedText(*p.connectedSeconds) : QString();
    case Ping:
        return number(p.ping);
    case Loss:
        return number(p.loss);
    case Kind:
        // Proxy wins where a row counts as both.
        return p.isProxy() ? QStringLiteral("proxy")
               : p.isBot() ? QStringLiteral("bot")
                           : QString();
    case FirstSeen:
        return p.firstSeen.isValid() ? p.firstSeen.toString(QStringLiteral("HH:mm:ss")) : QString();
    default:
        return {};
    }
}

QVariant Roster::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row()) || index.column() >= kColumns)
        return {};
    const Player& p = rows_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(p, index.column());
    if (role == Qt::TextAlignmentRole) {
        // Columns that hold numbers align right so their digits line up.
        const int c = index.column();
        if (c == UserId || c == Score || c == Time || c == Ping || c == Loss)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role != SortRole)
        return {};
    // Empty cells sort before every number.
    auto number = [](const std::optional<int>& n) { return n ? QVariant(*n) : QVariant(INT_MIN); };
    switch (index.column()) {
    case UserId: {
        bool ok = false;
        // User ids are stored as text; converting them puts 9 before 10. An id that is not a
        // number sorts with the empty ones.
        const int id = p.userId.toInt(&ok);
        return ok ? id : INT_MIN;
    }
    case Score:
        return number(p.score);
    case Time:
        return number(p.connectedSeconds);
    case Ping:
        return number(p.ping);
    case Loss:
        return number(p.loss);
    case FirstSeen:
        // Sorts by the full date and time though the cell shows only the time of day, so order
        // holds past midnight.
        return p.firstSeen;
    default:
        return cellText(p, index.column()).toCaseFolded();
    }
}

QVariant Roster::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles must follow the order of the Column enum, because the section number indexes them
    // directly.
    static const char* const kTitles[kColumns] = {"Name",  "User id",   "Unique id", "Address",
                                                  "Score", "Time",      "Ping",      "Loss",
                                                  "Kind",  "First seen"};
    if (section < 0 || section >= kColumns)
        return {};
    return QString::fromLatin1(kTitles[section]);
}

// Only `logged` has its colour codes removed, so the arguments cannot be swapped. The comparison
// is case-sensitive, and a logged name without '^' must match exactly.
bool sameListedName(const QString& logged, const QString& listed) {
    return logged == listed || (logged.contains(u'^') && text::stripColours(logged) == listed);
}

} // namespace bw
