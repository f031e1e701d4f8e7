#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QStringListModel>
#include <optional>

namespace bw {

// One player as far as this console knows: the log lines give the name and
// the ids, the server's tables what it knows of the connection. A field no
// answer has filled stays empty (none), never zero: the 2000-era table has no
// scores, the open engine's no user id or unique id.
struct Player {
    QString name;
    QString userId;
    QString uniqueId;
    // As the server's table gives it: "IP:PORT" (Steam-era engine) or the
    // address alone (open engine).
    QString address;
    std::optional<int> score;
    std::optional<int> connectedSeconds;
    std::optional<int> ping;
    std::optional<int> loss;
    bool bot = false;
    bool proxy = false;
    // When this console first listed the player.
    QDateTime firstSeen;

    bool isBot() const;
    bool isProxy() const;
    // The address without its port, or empty.
    QString host() const;
    bool operator==(const Player&) const = default;
};

// "mm:ss", or "h:mm:ss" past an hour, as the Steam-era engine prints it.
QString connectedText(int seconds);

// The player roster, in order of arrival, as the table the window shows:
// one row per player, one column per field of Player. Finding a player goes
// through the plain list of rows, never through the model's data; a hostile
// log or answer cannot make it grow past kMaxRows.
class Roster : public QAbstractTableModel {
    Q_OBJECT
public:
    // A GoldSrc server holds at most 32 players and a few proxies.
    static constexpr int kMaxRows = 256;

    enum Column { Name, UserId, UniqueId, Address, Score, Time, Ping, Loss, Kind, FirstSeen };
    static constexpr int kColumns = FirstSeen + 1;
    // What a column sorts by: numbers as numbers, text without case.
    static constexpr int SortRole = Qt::UserRole;

    explicit Roster(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // False, and nothing added, when the roster is full.
    bool append(const QString& name, const QString& uniqueId, const QString& userId);
    bool append(Player player);
    void removeAt(int row);
    // What a complete table of the server lists: rows it lists that the
    // roster has (same user id, or for rows without one the same name, each
    // roster row matched once) take what the table tells and keep the rest;
    // rows it does not list go; new rows come at the end. `table` rows that
    // leave a field empty keep the roster's value of it. At most kMaxRows.
    void takeTable(const QList<Player>& table);
    // What a complete table that cannot count its rows lists (the open
    // engine's status, one datagram per row): as takeTable, but a row goes
    // only when the table before, of this kind too, left it out as well, so
    // one lost datagram does not take out a player who is still there.
    void takeUncountedTable(const QList<Player>& table);
    // What a table cut short lists: the rows it names are updated as above
    // and the players the roster lacks added; no row goes.
    void addMissing(const QList<Player>& table);
    void setName(int row, const QString& name);
    void setUniqueId(int row, const QString& uniqueId);
    void setUserId(int row, const QString& userId);
    void clear();

    int count() const { return static_cast<int>(rows_.size()); }
    bool isFull() const { return count() >= kMaxRows; }
    const Player& player(int row) const { return rows_.at(row); }
    QString name(int row) const { return valid(row) ? rows_[row].name : QString(); }
    QString uniqueId(int row) const { return valid(row) ? rows_[row].uniqueId : QString(); }
    QString userId(int row) const { return valid(row) ? rows_[row].userId : QString(); }
    QStringList names() const;
    // The first row with this user id, or -1; an empty id matches nothing.
    int findUserId(const QString& userId) const;
    // The first row listed by name alone (no user id yet) that names this
    // player, or -1.
    int findUnidentified(const QString& name) const;

    // The model.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // One cell as text, as the table shows it (and a copy carries it).
    static QString cellText(const Player& player, int column);

private:
    bool valid(int row) const { return row >= 0 && row < count(); }
    void changed(int row);
    // What becomes of the rows a table does not list.
    enum class Unlisted { Stay, Go, GoSecondTime };
    void merge(const QList<Player>& table, Unlisted unlisted);
    QList<Player> rows_;
    // In step with rows_: the last uncounted table left the row out.
    QList<bool> unlistedOnce_;
};

// Whether a name the open engine's status table gave (its colour codes
// removed, as in every answer of that engine) names the player a log line
// calls `logged` (colour codes and all).
bool sameListedName(const QString& logged, const QString& listed);

// Appends one row at the end of a string list model.
void appendRow(QStringListModel& model, const QString& text);
QString rowText(const QStringListModel& model, int row);

} // namespace bw
