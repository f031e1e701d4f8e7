#pragma once

#include "session/playercommands.h"
#include "wire/banlist.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace bw {

class Clock;
class ConsoleSession;
class QuietQuery;

// One of the server's ban lists as a table: what is banned (a unique id or
// an address), for how long, and when the list was read.
class BanTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Target, Time, Read, ColumnCount };
    explicit BanTable(QString targetHeading, QObject* parent = nullptr);

    void setBans(QList<Ban> bans, const QString& readAt);
    const QList<Ban>& bans() const { return bans_; }
    // The text the table shows for a ban's time: "permanent", the minutes,
    // or "unknown" for a time the server printed out of range.
    static QString timeText(const Ban& ban);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString targetHeading_;
    QList<Ban> bans_;
    QString readAt_;
};

// The server's two ban lists, read quietly (listid, listip) and lifted on
// the operator's word (removeid or removeip, then writeid or writeip so the
// lift outlives a restart).
//
// Rcon answers name no command, so the lists are asked only once the console
// expects no other answer and the server has been quiet a moment; a command
// the console sends meanwhile ends the question, and it is asked again. Once
// the lists have been read, any ban or lift this console sends (typed, or
// from the player list) has them read again when its answers are over.
class BanLists : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,
        Waiting,          // for the console to be quiet
        ReadingIds,       // listid asked
        ReadingAddresses, // listip asked
    };
    Q_ENUM(State)
    // How long the lists wait for a quiet console before giving up.
    static constexpr std::chrono::milliseconds kBusyLimit{20000};

    BanLists(ConsoleSession& session, QuietQuery& quiet, Clock& clock, QObject* parent = nullptr);

    BanTable& ids() { return ids_; }
    BanTable& addresses() { return addresses_; }
    State state() const { return state_; }
    // The server keeps a list of banned ids (the open engine does not).
    bool keepsIds() const;

    // Reads both lists again once the console is quiet.
    void refresh();
    // Lifts the ban in that row: false, with nothing sent, when there is no
    // such row or the console cannot send.
    bool removeId(int row);
    bool removeAddress(int row);

signals:
    void stateChanged(bw::BanLists::State state);
    // A read has ended: both lists are new, or `why` says why not.
    void readEnded(bool ok, const QString& why);

private:
    void setState(State state);
    void waitForQuiet();
    void patienceOver();
    void askIds();
    void askAddresses();
    void fail(const QString& why);
    void commandSending(const QString& command);
    // Sends the commands that lift a ban, when the console can send.
    bool remove(const PlayerCommands& commands);
    QString timeOfDay() const;

    ConsoleSession& session_;
    QuietQuery& quiet_;
    Clock& clock_;
    BanTable ids_;
    BanTable addresses_;
    State state_ = State::Idle;
    bool again_ = false;  // another read is due once this one ends
    bool active_ = false; // read once: bans sent from here read them again
    QList<Ban> readIds_;
    QTimer patience_;
    QTimer busyLimit_;
};

} // namespace bw
