#pragma once

#include "session/commandrun.h"
#include "session/secrets.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace bw {

class PasswordGuard;

// One server a command goes to, as the book names it.
struct FleetTarget {
    QString name;
    ConnTarget target;
    // Not empty: nothing is sent to this server, for this reason (its stored
    // password did not open, it has none).
    QString notSent;
};

// What became of one server, once it has ended. Texts are masked with the
// run's secrets.
struct FleetRecord {
    QString name;
    QString hostPort;
    bool done = false;
    RunOutcome outcome = RunOutcome::NotSent;
    std::optional<Dialect> dialect;
    bool dialectFound = false;
    // Every command's answer lines, in order.
    QStringList lines;
    // What went wrong, one message each.
    QStringList problems;
    qint64 elapsedMs = 0;
};

// One list of commands to many servers at once: one rcon client each, each
// in its own dialect (chosen, or found) and with its own password. Each
// server's record is complete when serverFinished() tells of it, and
// finished() comes once every server has ended; each server has its own
// deadline, so the whole ends within the slowest server's answer time and
// its quiet, or that server's timeout. A password a server has refused (in
// this run, an earlier one or a console, as `guard` remembers) is never sent
// to it again: each client asks the guard at the moment it sends. Servers
// listed more than once (two entries, a name and its address) take turns,
// so what the first learns of a password is known before the next sends it;
// each one's time limit counts from its turn.
class FleetRun : public QObject {
    Q_OBJECT
public:
    FleetRun(HostLookup& lookup, Clock& clock, PasswordGuard& guard,
             const QList<FleetTarget>& targets, const QStringList& commands,
             std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~FleetRun() override;

    void start();
    // Ends every wait at once: every channel closes, and nothing more is
    // signalled. Records not done stay so.
    void stop();

    int size() const { return int(records_.size()); }
    const FleetRecord& record(int index) const { return records_.at(index); }
    const QList<FleetRecord>& records() const { return records_; }
    int pending() const { return pending_; }
    bool isFinished() const { return started_ && pending_ == 0; }
    bool isStopped() const { return stopped_; }
    SecretRegistry& secrets() { return secrets_; }

signals:
    void serverFinished(int index);
    void finished();

private:
    void end(int index, const RunResult& result);
    // Whether run `index`, whose host resolved to address:port, may go now;
    // if not, it goes when the runs to that server before it have ended.
    bool takeTurn(int index, const QHostAddress& address, quint16 port);
    // Run `index` has ended: the next run to its server goes.
    void passTurn(int index);

    HostLookup& lookup_;
    Clock& clock_;
    PasswordGuard& guard_;
    QList<FleetTarget> targets_;
    QStringList commands_;
    std::chrono::milliseconds timeout_;
    SecretRegistry secrets_;
    QList<FleetRecord> records_;
    std::vector<std::unique_ptr<CommandRun>> runs_;
    // Per server (PasswordGuard::serverKey), the runs to it in the order
    // they resolved: the first is under way, the others wait.
    QHash<QString, QList<int>> turns_;
    QHash<int, QString> serverOf_;
    int pending_ = 0;
    bool started_ = false;
    bool stopped_ = false;
};

// A fleet run's records as a table, one row per server in the order given,
// each row filled in as its server ends.
class FleetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Server, DialectColumn, Result, Time, Answer, ColumnCount };

    explicit FleetModel(const FleetRun& run, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The rows given (every row when none), one line each, their columns
    // separated by tabs, as a spreadsheet takes them: an answer's lines are
    // joined by " | ", and a tab inside a text becomes a blank.
    QString copyText(QList<int> rows = {}) const;
    // One cell's text as copyText puts it.
    QString cellText(int row, int column) const;

private:
    const FleetRun& run_;
};

} // namespace bw
