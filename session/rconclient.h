#pragma once

#include "net/rconchannel.h"
#include "wire/answerframe.h"
#include "wire/dialect.h"
#include "wire/logevent.h"
#include "wire/printreader.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class QEventLoopLocker;

namespace bw {

class Clock;
class HostLookup;
class PasswordGuard;
class SecretRegistry;

// One conversation with one server's rcon: the channel, which dialect the
// server speaks (chosen, or found from its first answers), the challenge, the
// password and what the server made of it, the commands on their way, and
// what this program changed on the server. Every piece of that state is named
// here and changed only here; the console session and the command-line tool
// both talk to a server through this class and hear back typed events.
//
// The rules it keeps, whatever the caller does:
// - a password the server refused never leaves this machine again: every
//   request asks the program's PasswordGuard first, so a password refused
//   through another client, entry or window is not sent either; only a new
//   password (setPassword) can be tried;
// - a challenge asked for has a deadline and a few more tries, then the
//   commands waiting for it are reported as not sent;
// - every command that went out under a challenge the server has since
//   forgotten goes again once, in order, with a fresh one;
// - commands go one at a time, each once the answer before it has paused
//   for kAnswerSettle or its deadline has passed: an answer names no
//   command, so only then is a command that got no answer the one reported;
// - an answer ends after kAnswerLongest from its first datagram or
//   kAnswerMostBytes at the most, so a server that never stops sending
//   holds nothing back; what comes after it answers nothing, and the next
//   command goes once that stream pauses, or kAnswerLongest later;
// - a queue of commands that stands still for kWaitLimit is reported as not
//   sent (a quiet command's sender judges its own);
// - closing sends what waits at once, the farewell last, so it has left
//   even when the program ends right after;
// - every datagram costs bounded time and memory.
class RconClient : public QObject {
    Q_OBJECT
public:
    enum class Verdict {
        Unknown,
        Accepted,
        Refused, // the server said so: never sent again
        // A server that stays silent on a wrong password answered nothing:
        // nothing more goes out with it until the operator gives it again.
        Unanswered,
    };
    Q_ENUM(Verdict)
    enum class ChallengeState {
        None,  // never asked, or given up on
        Asked, // a request is out, with a deadline
        Held,  // the number requests carry
        Stale, // the server has forgotten it; a fresh one is asked
    };
    Q_ENUM(ChallengeState)
    // What one answer datagram completed.
    struct Answer {
        // Whole lines, as the server sent them (the open engine's colour
        // codes removed).
        QStringList lines;
        // Text after the last line break that no later datagram finishes.
        QString unfinished;
        // The datagram marks the end of an answer, as the open engine's
        // empty print does.
        bool ended = false;
    };
    // Which bound ended an answer that went on.
    enum class AnswerLimit { Duration, Size };
    Q_ENUM(AnswerLimit)
    enum class SendResult {
        Sent,      // on its way
        Waiting,   // waits for the challenge or the answer before it, then goes
        Refused,   // not sent: the server refused this password
        NoChannel, // not sent: the channel is not open
        TooMany,   // not sent: kMaxWaiting commands wait already (notSent says so)
        // Not sent: the server would hold a value the command sets otherwise
        // than it is written, or what it would hold cannot be known
        // (notSent says why).
        Misread
    };

    static constexpr std::chrono::milliseconds kLookupLimit{5000};
    static constexpr std::chrono::milliseconds kChallengeWait{1000};
    static constexpr int kChallengeTries = 3;
    // How long an answer may pause before it counts as ended.
    static constexpr std::chrono::milliseconds kAnswerQuiet{1000};
    // How long a command counts as on its way: one without an answer by then
    // is reported, and a rejection that comes later is for another command.
    static constexpr std::chrono::milliseconds kInFlight{5000};
    // How long an answer may pause before the next command goes: the rest
    // of a long answer, or a copy of the open engine's end mark, comes
    // within moments.
    static constexpr std::chrono::milliseconds kAnswerSettle{300};
    // How long one answer may go on from its first datagram, and how many
    // bytes of text it may bring. The engines' longest answers (a cvarlist:
    // some 500 datagrams, 80 KiB at the most) leave within one server frame;
    // datagrams still coming after this long, or after this much, are no
    // part of any answer.
    static constexpr std::chrono::milliseconds kAnswerLongest{5000};
    static constexpr qsizetype kAnswerMostBytes = 256 * 1024;
    // How long the commands waiting their turn may wait without one of them
    // going: the one on its way may take kInFlight to go unanswered and its
    // answer kAnswerLongest, and a moment more. What still waits then is
    // reported as not sent, rather than held without a word behind a server
    // that never lets it go.
    static constexpr std::chrono::milliseconds kWaitLimit{12000};
    // How long closing waits for the answer to its last command (a server
    // that restarted refuses it for its challenge, and it goes again).
    static constexpr std::chrono::milliseconds kLinger{2000};
    static constexpr std::chrono::milliseconds kFarewellRetry{500};
    // What is kept of commands waiting to go, at most.
    static constexpr int kMaxWaiting = 64;

    RconClient(HostLookup& lookup, Clock& clock, SecretRegistry& secrets, PasswordGuard& guard,
               std::optional<Dialect> dialect, QObject* parent = nullptr);
    ~RconClient() override;

    // Starts opening the channel towards host:port; opened() tells how it
    // ended, within kLookupLimit. A lookup that has not ended by then is
    // given up: the channel closes and nothing is ever sent through it.
    void open(const QString& host, quint16 port);
    // What waits its turn goes at once, in order, without waiting for the
    // answers before it (only a challenge still to come holds it back); then
    // the channel closes once what is on its way has its answer, or after
    // kLinger at the most: a command refused for a stale challenge gets its
    // fresh one and goes again meanwhile. Nothing is reported any more. A
    // `farewell` (the command that undoes what this program changed on the
    // server) goes last and is seen through: while no answer to it has come
    // it goes again every kFarewellRetry, so one lost datagram does not leave
    // the change behind. It must be a command that may run twice. Until the
    // channel has closed the application does not quit by itself.
    void closeSoon(const QString& farewell = {});
    // Sends `command` at once, ahead of what waits its turn, for a
    // connection about to be closed: its answer is not awaited. Nothing goes
    // with a barred password or without a challenge where one is needed.
    void sendBeforeClose(const QString& command);
    // Closes the channel without a word to the server; every wait ends, and
    // what is known of the dialect and challenge goes with it. The password
    // and a refusal of it stay.
    void close();
    // The dialect to speak from the next open: the chosen one, or none to
    // find it again.
    void setDialect(std::optional<Dialect> dialect);
    bool isOpen() const { return channel_.isOpen(); }
    RconChannel& channel() { return channel_; }
    const RconChannel& channel() const { return channel_; }
    // The machine said that nothing listens at the server's address and port
    // since the channel opened (ICMP port unreachable), and nothing has come
    // from there since.
    bool unreachableSeen() const { return unreachable_; }
    // Why the last open failed.
    enum class OpenFailure {
        None,
        LookupTimedOut, // the host name was still being looked up after kLookupLimit
        HostNotFound,
        NoIPv4,
        NoSocket,
    };
    Q_ENUM(OpenFailure)
    OpenFailure openFailure() const { return openFailure_; }
    bool lookupTimedOut() const { return openFailure_ == OpenFailure::LookupTimedOut; }
    // What went wrong, in words, for a server reached as `host`.
    static QString openFailureWords(OpenFailure failure, const QString& host);

    // The password requests carry. A password other than the refused one
    // clears the verdict; the refused one stays refused.
    void setPassword(const QString& password);
    const QString& password() const { return password_; }
    Verdict verdict() const { return verdict_; }
    // The password is barred by what the guard knew before this client sent
    // it (another console, entry or run saw it refused or unanswered), not
    // by an answer this client heard.
    bool barredEarlier() const { return barredEarlier_; }
    // Whether the server this client reached last refused `password`, here
    // or through any other sender.
    bool refusedHere(const QString& password) const;
    // The operator gives the password again: a password this server only
    // answered nothing to may be tried once more, from any sender.
    void passwordGivenAgain();

    std::optional<Dialect> dialect() const { return dialect_; }
    // The dialect's rules once known; the 2000-era shape's while finding it.
    const DialectRules& rules() const { return rulesOf(dialect_.value_or(Dialect::Classic)); }
    // Starts finding the dialect where it is not known: a challenge request
    // goes out, and what the server answers to it and to the first commands
    // (which go out in the 2000-era shape meanwhile) tells which it is.
    void detect();
    bool detecting() const { return detecting_; }
    // Gives up finding the dialect (the connection failed): from now on every
    // rejection the server sends is shown.
    void stopDetecting();
    // Forgets the command on its way and those waiting their turn or a
    // challenge: the connection failed or is given up. Returns the ones that
    // are not quiet (typed ones): they got no answer, and never will.
    QStringList forgetCommands();
    ChallengeState challengeState() const { return challengeState_; }
    // Nothing on its way, waiting to go, or still being answered.
    bool idle() const { return !inFlight_ && awaiting_.isEmpty() && !answerSettle_.isActive(); }

    // The text as it goes on the wire, read back: what the operator sees as
    // sent (a character the wire cannot carry shows as the '?' sent for it).
    QString wireText(const QString& command) const;
    // Sends one command. Refused and NoChannel send nothing (Unanswered as
    // Refused). A command that sets rcon_password or sv_logsecret makes the
    // new value a secret at once, and the value the one in use once the
    // server has answered it: the value as the server reads the bytes it
    // gets, which must be the value as written (else Misread). A quiet
    // command's missing answer is reported as quiet.
    SendResult send(const QString& command, bool quiet = false);
    // Whether nothing more may go out with the password in use.
    bool passwordBarred() const {
        return verdict_ == Verdict::Refused || verdict_ == Verdict::Unanswered;
    }
    // The connection sequence heard nothing to its password check from a
    // server that may stay silent on a wrong password.
    void markUnanswered();
    // The server's log says it took (`Rcon:`) or refused (`Bad Rcon`) a
    // request. Only one from this client's own socket (the address it gave
    // the server for its log, the channel's port) and, where the line repeats
    // it, with the password in use counts. A refusal counts as if the answer
    // had said so: a refusal lost on the way no longer lets the next command
    // go with that password. A request taken tells, on a server silent on a
    // wrong password, that a missing answer to the command on its way was
    // lost, not a refusal: the password stays in use.
    void requestLogged(const RconLogLine& line);
    // The server's log (to the target this console set) has spoken: its
    // lines prove the server is up and would have named a request of ours
    // it refused.
    void logHeard();

    // Log targets. The command that has the server send its log to
    // address:port, beside its other targets where it keeps several.
    QString logTargetCommand(const QString& address, quint16 port) const;
    // That command went out: this program changed the server's log targets.
    void noteLogTarget(const QString& address, quint16 port);
    bool changedLogTarget() const { return !logTarget_.isEmpty(); }
    // The command that undoes exactly what noteLogTarget recorded, and
    // nothing else: none when this program changed nothing.
    std::optional<QString> logTargetUndo() const;
    void forgetLogTarget() { logTarget_.clear(); }

    // The answer is taken as over now: pending split pieces go, an open
    // engine's unfinished line is read.
    void endAnswer();

signals:
    void opened(bool open);
    // One answer datagram has been read (a challenge, a rejection and a
    // split piece that completes nothing are none).
    void answerArrived(const bw::RconClient::Answer& answer);
    // Any datagram of an answer has been read, a piece included.
    void datagramRead();
    // No datagram of an answer for kAnswerQuiet.
    void answerQuiet();
    // An answer went on past kAnswerLongest or kAnswerMostBytes: it is taken
    // as ended there (its unfinished line read), and the next command goes
    // once what the server sends on has paused.
    void answerCut(bw::RconClient::AnswerLimit limit);
    void verdictChanged(bw::RconClient::Verdict verdict);
    void dialectFound(bw::Dialect dialect);
    // The server rejected a request (a challenge it does not know); `text` is
    // its word for it.
    void rejected(const QString& text);
    // The challenge never came: the commands that waited for it are reported
    // through notSent.
    void challengeLost();
    // A command did not go out, and why, in a few words.
    void notSent(const QString& command, const QString& why);
    // The first datagram of a command's answer came (more may follow).
    void answerTaken(const QString& command, bool quiet);
    // A command got no answer within kInFlight.
    void unanswered(const QString& command, bool quiet);
    // The machine says nothing listens at the server's address and port.
    void unreachable();
    // A password or log secret set by a command is now the one in use.
    void passwordChanged(const QString& password);
    void logSecretChanged(const QString& secret);
    // An answer line was longer than is kept: `bytes` were dropped.
    void lineCut(qsizetype bytes);

private:
    struct Command {
        QByteArray bytes;
        bool quiet = false;
        bool resent = false;     // gone once already, refused for its challenge
        bool takenInLog = false; // the server's log says it ran the request
        bool lostOnce = false;   // gone again once, taken as lost on its way
        // What the command sets: in force once the server has answered it.
        std::optional<QString> password;
        std::optional<QString> logSecret;
        qint64 sentAt = 0;
        qint64 waitingSince = 0; // since when it waits without the queue moving
    };
    struct Copy { // a command sent in the 2000-era shape while finding the dialect
        Command command;
        bool rejected = false;
        bool resent = false;
    };

    void datagramArrived(const QByteArray& datagram);
    void readDatagram(const QByteArray& datagram);
    void readLines(const QList<QByteArray>& lines, const QByteArray& remainder);
    void readPrint(const QByteArray& text);
    // What an answer says of the password; `of` is the command answered.
    void weigh(const QByteArray& text, const std::optional<Command>& of);
    // The password in use is refused: nothing more goes out with it.
    void refuse();
    // Why a command did not go while the password is barred, in a few words.
    QString barredWhy() const;
    void challengeArrived(quint32 challenge);
    void rejectArrived(const QByteArray& text);
    void found(Dialect dialect);
    void askChallenge();
    void challengeDeadline();
    // send(), where `pastLimit` lets the command wait even when kMaxWaiting
    // others do (the farewell must not be lost to a full queue).
    SendResult queue(const QString& command, bool quiet, bool pastLimit);
    // Whether the command went out now rather than waiting its turn.
    bool transmit(Command command);
    // The request that carries `command` in the dialect's shape, sent;
    // false, and nothing sent, when the password may not go (the guard
    // bars it).
    bool sendRequest(const QByteArray& command);
    // Whether the password may go to the server now; where the guard bars
    // it, the client takes the bar as its verdict.
    bool admitted();
    void sendNext();
    // The command waits its turn (or a challenge), within kWaitLimit; ahead
    // of the others when `first`.
    void wait(Command command, bool first = false);
    // A command that waited has gone: the others' wait starts again.
    void queueMoved();
    void waitEnded();
    // The answer being read goes on: `bytes` more of it came.
    void settle(qsizetype bytes);
    // The answer being read is taken as ended by `limit`; what the server
    // sends on is drained before the next command goes.
    void cutAnswer(AnswerLimit limit);
    // Closing: what waits its turn goes now, in order.
    void sendWaitingNow();
    // While closing, whether an answer datagram is owed to a command sent
    // before the farewell rather than to the farewell on its way.
    bool answerAheadOfFarewell();
    void lingerEnded();
    void repeatFarewell();
    void checkAnswers();
    bool closeIfDone();
    void flushAwaiting();
    // An answer datagram with this text came.
    void answerCame(const QByteArray& text);
    void lookupDeadline();
    void stateChanged();
    qint64 now() const;
    void dropExpired();

    HostLookup& lookup_;
    Clock& clock_;
    SecretRegistry& secrets_;
    PasswordGuard& guard_;
    RconChannel channel_;
    QTimer lookupDeadline_;
    bool opening_ = false;
    bool unreachable_ = false;
    OpenFailure openFailure_ = OpenFailure::None;

    QString password_;
    QString refusedPassword_;
    Verdict verdict_ = Verdict::Unknown;
    bool barredEarlier_ = false;
    // The server as last opened, kept after close: the guard's bars are
    // noted for it.
    QString host_;
    QString portText_;
    QHostAddress serverAddress_;
    quint16 serverPort_ = 0;

    std::optional<Dialect> dialect_;
    bool detecting_ = false;
    bool probeSent_ = false; // the command that tells the dialect has gone
    QList<Copy> copies_;

    ChallengeState challengeState_ = ChallengeState::None;
    quint32 challenge_ = 0;
    int challengeTries_ = 0;
    QTimer challengeDeadline_;
    QList<Command> awaiting_;
    std::optional<Command> inFlight_; // one at a time
    QTimer answerDeadline_;
    // Running while the last answer may still have pieces on their way.
    QTimer answerSettle_;
    QTimer answerLongest_; // from the first datagram of the answer being read
    qsizetype answerBytes_ = 0;
    // An answer was cut and the server still sends: answerSettle_ and
    // answerLongest_ time the stream until it pauses.
    bool draining_ = false;
    QTimer waitDeadline_; // for the command that has waited longest
    bool closing_ = false;
    QTimer lingerDeadline_;
    QByteArray farewell_; // as it went on the wire; empty once answered
    QTimer farewellRetry_;
    // Answers owed to commands sent before the farewell, still to come.
    int farewellAhead_ = 0;
    std::unique_ptr<QEventLoopLocker> closingLock_;

    SplitJoiner joiner_;
    PrintReader printReader_;
    QTimer answerQuiet_;

    QString logTarget_;  // "address port", as it was sent
    QString logAddress_; // this machine's address as the server sees it
    qint64 logHeardAt_ = -1;
};

} // namespace bw
