/*
 * Sends one command list to many servers side by side and shows the records as a table. start()
 * builds a run for each target that may be sent to, and every target, sent to or not, ends in
 * end(), which fills its record, signals it and lets the next run to the same server go. One index
 * serves targets, records, runs and table rows alike, so none of these lists may be reordered.
 * Slots may call stop() from inside a signal, which is why stopped_ is tested again after signals.
 */
#include "session/fleetrun.h"

#include "session/passwordguard.h"
#include "wire/commandsafety.h"

#include <algorithm>

namespace bw {

FleetRun::FleetRun(HostLookup& lookup, Clock& clock, PasswordGuard& guard,
                   const QList<FleetTarget>& targets, const QStringList& commands,
                   std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), lookup_(lookup), clock_(clock), guard_(guard), targets_(targets),
      commands_(commands), timeout_(timeout) {
    // Every password is registered before any run exists, so an answer from one server that
    // repeats another server's password is masked too. The records also exist from here on, which
    // lets the table show its rows before start().
    for (const FleetTarget& t : targets_) {
        secrets_.add(t.target.password);
        FleetRecord r;
        r.name = t.name;
        r.hostPort = t.target.hostPort();
        r.dialect = t.target.protocol;
        records_ << r;
    }
    // A value a command gives rcon_password is as secret as the passwords.
    for (const QString& command : std::as_const(commands_))
        secrets_.addSettingsIn(command);
}

FleetRun::~FleetRun() {
    // The runs' clients go quietly, without a word to anyone.
    stop();
}

void FleetRun::start() {
    if (started_)
        return;
    started_ = true;
    // Counts the targets nothing is sent to as well, since they pass through end() like the
    // others.
    pending_ = int(targets_.size());
    QString commandWrong;
    // One bad command fails the whole list: if the second of three has a problem, the first is not
    // sent to any server either.
    for (const QString& command : std::as_const(commands_)) {
        if (const std::optional<QString> problem = commandProblem(command)) {
            commandWrong = *problem;
            break;
        }
    }
    if (commands_.isEmpty())
        commandWrong = QStringLiteral("no command given");

    // Every run exists before any starts: a server that ends at once (a bad
    // port) reports while the others are still being set up otherwise.
    QList<int> toStart;
    // The slots of targets that get no run stay null; the loop below and stop() rely on that to
    // tell them apart.
    runs_.resize(std::size_t(targets_.size()));
    for (int i = 0; i < targets_.size(); ++i) {
        const FleetTarget& t = targets_.at(i);
        if (!commandWrong.isEmpty() || !t.notSent.isEmpty())
            continue;
        auto run = std::make_unique<CommandRun>(lookup_, clock_, secrets_, guard_, t.target,
                                                commands_, timeout_);
        connect(run.get(), &CommandRun::finished, this,
                [this, i] { end(i, runs_[std::size_t(i)]->result()); });
        run->setTurn([this, i](const QHostAddress& address, quint16 port) {
            return takeTurn(i, address, port);
        });
        runs_[std::size_t(i)] = std::move(run);
        toStart << i;
    }
    // The servers nothing goes to are done at once.
    for (int i = 0; i < targets_.size() && !stopped_; ++i) {
        if (runs_[std::size_t(i)])
            continue;
        RunResult r;
        const FleetTarget& t = targets_.at(i);
        r.problems << (commandWrong.isEmpty() ? t.notSent : commandWrong);
        r.dialect = t.target.protocol;
        end(i, r);
    }
    for (const int i : std::as_const(toStart)) {
        // A slot on serverFinished may have stopped the fleet during the loop above or an earlier
        // start; starting another run would then open a channel after stop().
        if (stopped_)
            return;
        runs_[std::size_t(i)]->start();
    }
}

void FleetRun::stop() {
    if (stopped_)
        return;
    // Set before the runs are stopped, so that anything they report while stopping is dropped by
    // end().
    stopped_ = true;
    for (const auto& run : runs_) {
        if (run)
            run->stop();
    }
}

void FleetRun::end(int index, const RunResult& result) {
    if (stopped_)
        return;
    FleetRecord& r = records_[index];
    // A second report for the same server would lower pending_ twice and bring finished() too
    // early.
    if (r.done)
        return;
    r.done = true;
    r.outcome = result.outcome;
    r.dialect = result.dialect;
    r.dialectFound = result.dialectFound;
    r.elapsedMs = result.elapsedMs;
    // The answers of all commands become one flat list of lines, masked before anything can read
    // them from the record.
    for (const QStringList& answer : result.answers) {
        for (const QString& line : answer)
            r.lines << secrets_.mask(line);
    }
    for (const QString& problem : result.problems)
        r.problems << secrets_.mask(problem);
    --pending_;
    emit serverFinished(index);
    if (pending_ == 0 && !stopped_)
        emit finished();
    // Last: the next run to this server may end at once (the password it
    // carries was just refused), and tells of itself after this one.
    passTurn(index);
}

// If runs 0 and 3 resolve to the same server, run 0 finds the queue [0] and may go, while run 3
// makes it [0, 3] and waits for passTurn() to call its proceed().
bool FleetRun::takeTurn(int index, const QHostAddress& address, quint16 port) {
    const QString server = PasswordGuard::serverKey(address, port);
    serverOf_.insert(index, server);
    QList<int>& queue = turns_[server];
    queue << index;
    return queue.size() == 1;
}

void FleetRun::passTurn(int index) {
    const auto server = serverOf_.constFind(index);
    // A run that ended before its host resolved never joined a queue, so it has no turn to pass
    // on.
    if (server == serverOf_.cend() || stopped_)
        return;
    QList<int>& queue = turns_[*server];
    // Only the end of the run at the front frees the server. With [0, 3, 5], run 3 ending while it
    // waits leaves [0, 5] and wakes nobody, as run 0 is still under way; when run 0 ends, run 5
    // proceeds.
    const bool wasFirst = !queue.isEmpty() && queue.first() == index;
    queue.removeOne(index);
    if (wasFirst && !queue.isEmpty())
        runs_[std::size_t(queue.first())]->proceed();
}

// ---- The table ----------------------------------------------------------

FleetModel::FleetModel(const FleetRun& run, QObject* parent)
    : QAbstractTableModel(parent), run_(run) {
    connect(&run_, &FleetRun::serverFinished, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
}

int FleetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : run_.size();
}

int FleetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString FleetModel::cellText(int row, int column) const {
    const FleetRecord& r = run_.record(row);
    switch (column) {
    case Server:
        return r.name;
    case DialectColumn:
        // A chosen dialect shows from the start; without one the cell stays blank while the server
        // is being asked and turns to "?" if it ended with none found.
        if (!r.dialect)
            return r.done ? QStringLiteral("?") : QString();
        return r.dialectFound ? dialectName(*r.dialect) + QStringLiteral(" (found)")
                              : dialectName(*r.dialect);
    case Result:
        return r.done ? outcomeWords(r.outcome)
                      : (run_.isStopped() ? QStringLiteral("stopped") : QStringLiteral("asking"));
    case Time:
        return r.done ? QString::number(r.elapsedMs) : QString();
    case Answer:
        // A record that is not done still has the outcome NotSent, so this picks its empty problem
        // list and the cell is blank.
        return (r.outcome == RunOutcome::Answered ? r.lines : r.problems)
            .join(QStringLiteral(" | "));
    }
    return {};
}

QVariant FleetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= run_.size())
        return {};
    const FleetRecord& r = run_.record(index.row());
    // Handled before the general display case, because cellText() joins the lines with " | " for
    // copying.
    if (role == Qt::DisplayRole && index.column() == Answer) {
        // Shown as the server sent it, a line a line.
        return (r.outcome == RunOutcome::Answered ? r.lines : r.problems).join(u'\n');
    }
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::ToolTipRole && index.column() == Server)
        return r.hostPort;
    if (role == Qt::ToolTipRole && index.column() == Answer && r.done)
        return data(index, Qt::DisplayRole);
    if (role == Qt::TextAlignmentRole && index.column() == Time)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FleetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Server:
        return QStringLiteral("Server");
    case DialectColumn:
        return QStringLiteral("Dialect");
    case Result:
        return QStringLiteral("Result");
    case Time:
        return QStringLiteral("ms");
    case Answer:
        return QStringLiteral("Answer");
    }
    return {};
}

QString FleetModel::copyText(QList<int> rows) const {
    if (rows.isEmpty()) {
        for (int row = 0; row < run_.size(); ++row)
            rows << row;
    }
    // The rows may come in any order, such as that of a selection; the copy follows the table.
    // Sorting is free to change the list because it was passed by value.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : std::as_const(rows)) {
        QStringList cells;
        // A tab left inside a cell would shift the columns after it.
        for (int column = 0; column < ColumnCount; ++column)
            cells << cellText(row, column).replace(u'\t', u' ');
        text += cells.join(u'\t') + u'\n';
    }
    return text;
}

} // namespace bw
