/*
 * Reads a server's banned ids and addresses through quiet console questions and shows them in two
 * table models. refresh() starts a wait that patienceOver() repeats until the console is idle;
 * then askIds() and askAddresses() run one after the other and the state returns to Idle. The ids
 * are held in readIds_ until the addresses have come too, so both tables change together or not at
 * all. Bans are lifted by sending commands, and the tables follow from a later read.
 */
#include "session/banlists.h"

#include "platform/clock.h"
#include "session/quietquery.h"
#include "session/session.h"

#include <cmath>

namespace bw {

namespace {

// How often a waiting read looks whether the console has gone quiet.
constexpr std::chrono::milliseconds kLookAgain{100};

} // namespace

// ---- BanTable ----------------------------------------------------------------

BanTable::BanTable(QString targetHeading, QObject* parent)
    : QAbstractTableModel(parent), targetHeading_(std::move(targetHeading)) {}

void BanTable::setBans(QList<Ban> bans, const QString& readAt) {
    // A full reset, since the rows and the read time shown in each of them change at once.
    beginResetModel();
    bans_ = std::move(bans);
    readAt_ = readAt;
    endResetModel();
}

QString BanTable::timeText(const Ban& ban) {
    if (ban.timeUnknown)
        return QStringLiteral("unknown");
    if (!ban.minutes)
        return QStringLiteral("permanent");
    // The list reader gives no other time; one made elsewhere is no more
    // known, and would not convert to a whole number.
    const double m = *ban.minutes;
    // Checked before the qint64 conversion below, which is undefined for NaN or values out of
    // range.
    if (!std::isfinite(m) || m < 0 || m > kLongestBanTime)
        return QStringLiteral("unknown");
    if (ban.endsAtUptime)
        return QStringLiteral("until %1 s of uptime").arg(qint64(m));
    // Whole minutes as such, fractions to one place.
    const bool whole = std::abs(m - std::round(m)) < 0.0005;
    return QStringLiteral("%1 min").arg(m, 0, 'f', whole ? 0 : 1);
}

int BanTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(bans_.size());
}

int BanTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BanTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= bans_.size() || role != Qt::DisplayRole)
        return {};
    const Ban& ban = bans_.at(index.row());
    switch (index.column()) {
    case Target:
        return ban.target;
    case Time:
        return timeText(ban);
    case Read:
        return readAt_;
    default:
        return {};
    }
}

QVariant BanTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Target:
        return targetHeading_;
    case Time:
        return QStringLiteral("Time");
    case Read:
        return QStringLiteral("Read at");
    default:
        return {};
    }
}

// ---- BanLists ----------------------------------------------------------------

BanLists::BanLists(ConsoleSession& session, QuietQuery& quiet, Clock& clock, QObject* parent)
    : QObject(parent), session_(session), quiet_(quiet), clock_(clock),
      ids_(QStringLiteral("Unique id")), addresses_(QStringLiteral("Address")) {
    // patience_ is armed anew for each look at the console, while busyLimit_ runs from refresh()
    // until a quiet moment is found.
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, &BanLists::patienceOver);
    busyLimit_.setSingleShot(true);
    connect(&busyLimit_, &QTimer::timeout, this, [this] {
        if (state_ == State::Waiting)
            fail(QStringLiteral("The console stayed busy: the bans were not read"));
    });
    connect(&session_, &ConsoleSession::commandSending, this, &BanLists::commandSending);
}

// While the dialect is unknown the server is taken to keep ids, so they are asked for.
bool BanLists::keepsIds() const {
    const std::optional<Dialect> dialect = session_.dialect();
    return !dialect || rulesOf(*dialect).keepsIdFilters;
}

void BanLists::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

// Also switches on the reaction to ban commands in commandSending(). A call while still waiting
// needs nothing more, as the coming read starts with the ids; a call during a read sets again_,
// and one more read follows however many calls came.
void BanLists::refresh() {
    active_ = true;
    if (state_ != State::Idle) {
        // A read under way may have begun before the change asked for.
        if (state_ != State::Waiting)
            again_ = true;
        return;
    }
    busyLimit_.start(clock_.limit(kBusyLimit));
    waitForQuiet();
}

void BanLists::waitForQuiet() {
    setState(State::Waiting);
    patience_.start(clock_.limit(kLookAgain));
}

void BanLists::patienceOver() {
    if (state_ != State::Waiting)
        return;
    if (session_.isClosed() || !session_.client().isOpen() || session_.client().passwordBarred()) {
        fail(QStringLiteral("Not read: there is no open channel to the server"));
        return;
    }
    // Only while nothing else of the console's is answered.
    if (quiet_.isCollecting() || !session_.idleForQuietQuestion()) {
        patience_.start(clock_.limit(kLookAgain));
        return;
    }
    busyLimit_.stop();
    askIds();
}

void BanLists::askIds() {
    if (!keepsIds()) {
        // Leaves an empty list for askAddresses() to publish, so ids from an earlier read do not
        // linger in the table.
        readIds_.clear();
        askAddresses();
        return;
    }
    setState(State::ReadingIds);
    const bool asked = quiet_.ask(QStringLiteral("listid"), [this](const QStringList& lines) {
        // An interrupted answer may be incomplete, so it is dropped and the read goes back to
        // waiting. The same happens for addresses, and the ids are then asked for again as well.
        if (quiet_.interrupted()) {
            waitForQuiet();
            return;
        }
        const std::optional<QList<Ban>> bans = readIdBans(lines, !keepsIds());
        if (!bans) {
            fail(QStringLiteral("The server did not list its banned ids"));
            return;
        }
        readIds_ = *bans;
        askAddresses();
    });
    if (!asked)
        waitForQuiet();
}

void BanLists::askAddresses() {
    setState(State::ReadingAddresses);
    const bool asked = quiet_.ask(QStringLiteral("listip"), [this](const QStringList& lines) {
        if (quiet_.interrupted()) {
            waitForQuiet();
            return;
        }
        const std::optional<QList<Ban>> bans = readAddressBans(lines);
        if (!bans) {
            fail(QStringLiteral("The server did not list its banned addresses"));
            return;
        }
        const QString readAt = timeOfDay();
        ids_.setBans(std::exchange(readIds_, {}), readAt);
        addresses_.setBans(*bans, readAt);
        // Idle has to come before the refresh() below, which would otherwise only set again_ and
        // start nothing.
        setState(State::Idle);
        emit readEnded(true, {});
        if (std::exchange(again_, false))
            refresh();
    });
    if (!asked)
        waitForQuiet();
}

// Ends a read from any state. The tables keep what the last complete read gave them, and a repeat
// asked for meanwhile is dropped.
void BanLists::fail(const QString& why) {
    patience_.stop();
    busyLimit_.stop();
    readIds_.clear();
    again_ = false;
    setState(State::Idle);
    emit readEnded(false, why);
}

void BanLists::commandSending(const QString& command) {
    // A ban or a lift this console sends changes the lists.
    static const QStringList changes = {QStringLiteral("banid"), QStringLiteral("removeid"),
                                        QStringLiteral("addip"), QStringLiteral("removeip")};
    // Only the first word counts, in any case: " BanID 0 7" gives "banid". refresh() merely arms a
    // timer here, so no list is asked for from within this signal.
    const QString verb = command.trimmed().section(u' ', 0, 0).toLower();
    if (active_ && changes.contains(verb))
        refresh();
}

bool BanLists::removeId(int row) {
    if (row < 0 || row >= ids_.bans().size())
        return false;
    return remove(removeIdCommands(session_.writingDialect(), ids_.bans().at(row).target));
}

bool BanLists::removeAddress(int row) {
    if (row < 0 || row >= addresses_.bans().size())
        return false;
    return remove(
        removeAddressCommands(session_.writingDialect(), addresses_.bans().at(row).target));
}

// True means the commands were handed to the session, not that the ban is gone. The row stays in
// its table until a read completes.
bool BanLists::remove(const PlayerCommands& commands) {
    if (commands.commands.isEmpty() || session_.isClosed() || !session_.client().isOpen() ||
        session_.client().passwordBarred())
        return false;
    for (const QString& command : commands.commands)
        session_.send(command);
    return true;
}

QString BanLists::timeOfDay() const {
    // The remainder keeps the hour below 24: 86400 gives 00:00:00, and 45296 gives 12:34:56.
    const int seconds = static_cast<int>(clock_.secondsSinceMidnight()) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace bw
