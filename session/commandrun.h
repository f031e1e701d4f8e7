#pragma once

#include "net/hostlookup.h"
#include "platform/clock.h"
#include "session/conntarget.h"
#include "session/rconclient.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>

namespace bw {

class SecretRegistry;

// How one server's commands ended.
enum class RunOutcome {
    Answered,      // every command got its answer
    Refused,       // the server refused the password; `serverWords` says how
    RefusedBefore, // the server refused this password earlier: nothing was sent
    NoAnswer,      // a command got no answer within the timeout
    Unreachable,   // the machine says nothing listens at the address and port
    HostNotFound,  // the host name did not resolve, or not in time
    NotSent,       // nothing went out (a bad port, no password, ...); `problems` says why
    Stopped,       // ended from outside before the server was done
};

// The words for an outcome, as a table cell or a report shows them.
QString outcomeWords(RunOutcome outcome);

// What one run of commands against one server came to.
struct RunResult {
    RunOutcome outcome = RunOutcome::NotSent;
    // The dialect spoken: the chosen one, or the one found; none when the
    // server never told.
    std::optional<Dialect> dialect;
    bool dialectFound = false; // found from the server's answers rather than chosen
    // Each command's answer lines, for the commands answered, in order.
    QList<QStringList> answers;
    // A refusal: the server's own words for it.
    QString serverWords;
    // Nothing was ever answered by a server that may be one silent on a
    // wrong password: the password is in doubt.
    bool passwordInDoubt = false;
    // What went wrong, one message each, in the order it happened; the
    // server's text unmasked (whoever shows it masks it).
    QStringList problems;
    qint64 elapsedMs = 0;
};

// Sends a list of commands to one server through one rcon client, one at a
// time, each once the answer before it has gone quiet, and tells how each
// ended as typed events and a result. Nothing waits inside the event loop:
// every wait (the host lookup, each answer, the quiet that ends an answer,
// the whole run) is a state with a deadline timer, and finished() comes once.
// Nothing is changed on the server's log targets, so there is nothing to
// undo at the end.
class CommandRun : public QObject {
    Q_OBJECT
public:
    // An answer is over when no datagram has come for this long.
    static constexpr std::chrono::milliseconds kQuiet{300};
    // The longest wait a timer holds (an int of milliseconds, some 24 days);
    // a longer one is cut to it.
    static constexpr std::chrono::milliseconds kLongestWait{std::numeric_limits<int>::max()};

    CommandRun(HostLookup& lookup, Clock& clock, SecretRegistry& secrets, PasswordGuard& guard,
               const ConnTarget& target, const QStringList& commands,
               std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~CommandRun() override;

    // Asked once the host has resolved, before anything is sent: false
    // holds the run there until proceed(), its own limit not running.
    using Turn = std::function<bool(const QHostAddress& address, quint16 port)>;
    void setTurn(Turn turn) { turn_ = std::move(turn); }
    void start();
    // A run held by its turn goes on.
    void proceed();
    // Ends every wait at once and closes the channel; finished() does not
    // come. What was learned so far stays in result(), as Stopped.
    void stop();
    bool isDone() const { return phase_ == Phase::Done; }

    const ConnTarget& target() const { return target_; }
    const RunResult& result() const { return result_; }
    // The longest a run can take before its own deadline ends it: the host
    // lookup, and each command (the dialect's proof included) its timeout
    // and a little quiet, with a second to spare; kLongestWait at most.
    std::chrono::milliseconds overallLimit() const;

signals:
    // The dialect has been found from the server's first answers (not sent
    // when it was chosen).
    void dialectFound(bw::Dialect dialect);
    // Command `index` (of the list given) has been answered.
    void answered(int index, const QStringList& lines);
    // Something went wrong, in words; the last ones before finished() say
    // why the run ended early.
    void problem(const QString& words);
    void finished();

private:
    enum class Phase { Idle, Awaiting, Collecting, Done };

    void opened(bool open);
    // The channel is open and it is this run's turn: the first command goes.
    void begin();
    void send(const QString& command);
    void sendNext();
    void answerArrived(const RconClient::Answer& answer);
    void datagramRead();
    void quietPassed();
    void answerEnded();
    void refused(const RconClient::Answer& answer);
    // The guard barred the password before it went: nothing was sent.
    void barredEarlier();
    void deadlinePassed();
    void overallPassed();
    void say(const QString& words);
    void finish(RunOutcome outcome);

    Clock& clock_;
    ConnTarget target_;
    QStringList commands_;
    std::chrono::milliseconds timeout_;
    RconClient client_;
    RunResult result_;
    std::chrono::milliseconds startedAt_{0};

    Phase phase_ = Phase::Idle;
    bool started_ = false;
    Turn turn_;
    bool held_ = false; // open, waiting for its turn
    // The first answer of an auto run only proves the password and tells
    // the dialect; it is not an answer to any command given.
    bool proving_ = false;
    bool answeredOnce_ = false;
    bool refusal_ = false;
    qsizetype next_ = 0;
    QStringList lines_;
    QTimer quiet_;
    QTimer deadline_;
    QTimer overall_;
};

} // namespace bw
