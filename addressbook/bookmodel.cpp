/*
 * Holds the book's entries as a table and joins them with live server status, then sorts and
 * filters that table for display. Each change to the entries is announced to the views first,
 * after which the full list of askable addresses goes to the poller. Status is not stored here:
 * data() looks it up in the poller by address each time a cell is read, and the poller's signal
 * only marks the matching rows as changed. The filter proxy reads the same cells, so status
 * changes can reorder or hide rows.
 */
#include "addressbook/bookmodel.h"

#include <algorithm>
#include <limits>

namespace bw {

BookModel::BookModel(StatusPoller& poller, QObject* parent)
    : QAbstractTableModel(parent), poller_(poller) {
    connect(&poller_, &StatusPoller::statusChanged, this, &BookModel::statusChanged);
}

// Port 0 stands for "no usable port": "abc" fails to parse and 70000 exceeds 65535, so both give
// 0. Without the range check the cast would wrap 70000 to 4464, a different port.
ServerAddress BookModel::addressOf(const ServerEntry& entry) {
    bool ok = false;
    const uint port = entry.port.trimmed().toUInt(&ok);
    return {entry.address.trimmed(), quint16(ok && port <= 65535 ? port : 0)};
}

void BookModel::tellPoller() {
    QList<ServerAddress> servers;
    for (const ServerEntry& e : std::as_const(entries_)) {
        const ServerAddress a = addressOf(e);
        // An entry without an address or a port cannot be asked.
        if (!a.host.isEmpty() && a.port != 0)
            servers << a;
    }
    poller_.setServers(servers);
}

void BookModel::setEntries(const QList<ServerEntry>& entries) {
    // The poller is told only after the reset ends, so a status signal arriving from then on finds
    // rows the views already know.
    beginResetModel();
    entries_ = entries;
    endResetModel();
    tellPoller();
}

void BookModel::append(const ServerEntry& entry) {
    const int row = int(entries_.size());
    // Qt needs the new row's number before the list grows: with 3 entries, the row announced is 3.
    beginInsertRows({}, row, row);
    entries_ << entry;
    endInsertRows();
    tellPoller();
}

void BookModel::replace(int row, const ServerEntry& entry) {
    if (row < 0 || row >= entries_.size())
        return;
    entries_[row] = entry;
    // The whole row is marked, since a new address also changes which server's status the row
    // shows.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    tellPoller();
}

void BookModel::remove(int row) {
    if (row < 0 || row >= entries_.size())
        return;
    beginRemoveRows({}, row, row);
    entries_.removeAt(row);
    endRemoveRows();
    tellPoller();
}

// Of names differing only in case, the first met keeps its spelling: "EU" then "eu" lists "EU".
QStringList BookModel::groups() const {
    QStringList all;
    for (const ServerEntry& e : entries_)
        for (const QString& g : e.groups)
            if (!all.contains(g, Qt::CaseInsensitive))
                all << g;
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return all;
}

int BookModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

int BookModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString BookModel::statusText(const ServerStatus& status) {
    switch (status.state) {
    case ServerStatus::State::Unknown:
        return QStringLiteral("asking");
    case ServerStatus::State::Answering:
        return QStringLiteral("up");
    case ServerStatus::State::Silent:
        return QStringLiteral("no answer");
    case ServerStatus::State::Unresolved:
        return QStringLiteral("host not found");
    }
    return {};
}

QVariant BookModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size() ||
        (role != Qt::DisplayRole && role != kSortRole))
        return {};
    const ServerEntry& e = entries_.at(index.row());
    // Rows with the same address and port share one status.
    const ServerStatus s = poller_.status(addressOf(e));
    const bool up = s.state == ServerStatus::State::Answering;
    const bool sorting = role == kSortRole;
    switch (index.column()) {
    case Name:
        return e.name;
    case Address:
        return e.port.isEmpty() ? e.address : e.address + u':' + e.port;
    case Status:
        return statusText(s);
    case Ping:
        // Sorting compares numbers, so 9 comes before 100, which as text would be reversed; the
        // maximum puts servers without a ping last in ascending order.
        if (sorting)
            return up ? qlonglong(s.roundTrip.count()) : std::numeric_limits<qlonglong>::max();
        return up ? QVariant(QString::number(s.roundTrip.count())) : QVariant(QString());
    case ServerName:
        return up ? s.info.name : QString();
    case Map:
        return up ? s.info.map : QString();
    case Players: {
        // -1 ranks a server that is not up below an empty one with 0 players.
        if (sorting)
            return up ? s.info.players : -1;
        if (!up)
            return QString();
        QString text = QStringLiteral("%1 / %2").arg(s.info.players).arg(s.info.maxPlayers);
        if (s.info.bots > 0)
            text += QStringLiteral(" (%1 bots)").arg(s.info.bots);
        return text;
    }
    case Groups:
        return e.groups.join(QStringLiteral(", "));
    default:
        return {};
    }
}

QVariant BookModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order must match the Column enum, whose values index this array.
    static const char* const kHeaders[ColumnCount] = {"Name",   "Address", "Status",  "Ping ms",
                                                      "Server", "Map",     "Players", "Groups"};
    return section >= 0 && section < ColumnCount ? QVariant(QLatin1String(kHeaders[section]))
                                                 : QVariant();
}

void BookModel::statusChanged(const ServerAddress& server) {
    // The loop goes on after a match because several entries may name the same server. The marked
    // range relies on Status to Players being adjacent in the enum.
    for (int row = 0; row < entries_.size(); ++row)
        if (addressOf(entries_.at(row)) == server)
            emit dataChanged(index(row, Status), index(row, Players));
}

BookFilter::BookFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(BookModel::kSortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // A status that changes re-sorts and re-filters the rows it touches.
    setDynamicSortFilter(true);
}

void BookFilter::setText(const QString& text) {
    text_ = text.trimmed();
    invalidateFilter();
}

void BookFilter::setGroup(const QString& group) {
    group_ = group;
    invalidateFilter();
}

bool BookFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const auto* book = qobject_cast<const BookModel*>(sourceModel());
    if (!book || sourceParent.isValid() || sourceRow >= book->rowCount())
        return false;
    const ServerEntry& e = book->entry(sourceRow);
    if (!group_.isEmpty() && !e.groups.contains(group_, Qt::CaseInsensitive))
        return false;
    if (text_.isEmpty())
        return true;
    for (const int column :
         {BookModel::Name, BookModel::Address, BookModel::ServerName, BookModel::Map}) {
        // This matches the displayed text, so "host:port" can be searched; server name and map are
        // empty unless the server is up.
        const QString shown = book->index(sourceRow, column).data().toString();
        if (shown.contains(text_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace bw
