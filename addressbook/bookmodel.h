#pragma once

#include "addressbook/serverentry.h"
#include "net/statuspoller.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

namespace bw {

// The address book as a table of records, with what the server query last
// told of each server beside it. The status comes from a poller the model
// keeps told of the book's servers; the model never owns a socket itself.
class BookModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Address, Status, Ping, ServerName, Map, Players, Groups, ColumnCount };
    // What a column sorts by: numbers for the ping and the players, text
    // otherwise (a server that does not answer sorts after those that do).
    static constexpr int kSortRole = Qt::UserRole;

    explicit BookModel(StatusPoller& poller, QObject* parent = nullptr);

    void setEntries(const QList<ServerEntry>& entries);
    const QList<ServerEntry>& entries() const { return entries_; }
    const ServerEntry& entry(int row) const { return entries_.at(row); }
    void append(const ServerEntry& entry);
    void replace(int row, const ServerEntry& entry);
    void remove(int row);

    // Every group some entry is in, sorted ignoring case.
    QStringList groups() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The status column's words.
    static QString statusText(const ServerStatus& status);

private:
    void statusChanged(const ServerAddress& server);
    void tellPoller();
    static ServerAddress addressOf(const ServerEntry& entry);

    StatusPoller& poller_;
    QList<ServerEntry> entries_;
};

// The book as shown: filtered by a text (in the name, address, server name
// or map) and by one group, sortable by any column.
class BookFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit BookFilter(QObject* parent = nullptr);
    void setText(const QString& text);
    // Empty shows every entry.
    void setGroup(const QString& group);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
    QString group_;
};

} // namespace bw
