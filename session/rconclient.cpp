#include "session/rconclient.h"

#include "platform/clock.h"
#include "session/passwordguard.h"
#include "session/secrets.h"
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/printreader.h"
#include "wire/rcondatagram.h"
#include "wire/rconrequest.h"
#include "wire/text.h"

#include <QCoreApplication>
#include <QEventLoopLocker>
#include <algorithm>

namespace bw {

namespace {

// A refusal anywhere in an answer refuses the password, whatever follows it:
// the Steam-era engine adds a second line saying why.
bool isRefusal(const QByteArray& text) {
    const QByteArrayView all(text);
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype end = all.indexOf('\n', from);
        if (end < 0)
            end = all.size();
        const QByteArrayView t = all.sliced(from, end - from).trimmed();
        if (t == "Bad rcon_password." || t == "You have been banned from this server.")
            return true;
        from = end + 1;
    }
    return false;
}

bool isStaleChallenge(const QString& text) {
    return text.startsWith(QStringLiteral("Bad challenge")) ||
           text.startsWith(QStringLiteral("No challenge"));
}

} // namespace

RconClient::RconClient(HostLookup& lookup, Clock& clock, SecretRegistry& secrets,
                       PasswordGuard& guard, std::optional<Dialect> dialect, QObject* parent)
    : QObject(parent), lookup_(lookup), clock_(clock), secrets_(secrets), guard_(guard),
      channel_(lookup), dialect_(dialect) {
    connect(&channel_, &RconChannel::datagramArrived, this, &RconClient::datagramArrived);
    connect(&channel_, &RconChannel::stateChanged, this, &RconClient::stateChanged);
    connect(&channel_, &RconChannel::unreachable, this, [this] {
        // Said once until the server is heard again.
        if (std::exchange(unreachable_, true))
            return;
        emit unreachable();
    });
    lookupDeadline_.setSingleShot(true);
    lookupDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&lookupDeadline_, &QTimer::timeout, this, &RconClient::lookupDeadline);
    challengeDeadline_.setSingleShot(true);
    challengeDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&challengeDeadline_, &QTimer::timeout, this, &RconClient::challengeDeadline);
    answerDeadline_.setSingleShot(true);
    connect(&answerDeadline_, &QTimer::timeout, this, &RconClient::checkAnswers);
    answerSettle_.setSingleShot(true);
    connect(&answerSettle_, &QTimer::timeout, this, [this] {
        draining_ = false;
        answerLongest_.stop();
        sendNext();
    });
    answerLongest_.setSingleShot(true);
    connect(&answerLongest_, &QTimer::timeout, this, [this] {
        if (!answerSettle_.isActive())
            return; // it paused and ended first
        if (std::exchange(draining_, false)) {
            // The stream never paused after the cut either: the queue moves
            // on regardless, and the next answer is cut in its turn.
            answerSettle_.stop();
            sendNext();
            return;
        }
        cutAnswer(AnswerLimit::Duration);
    });
    waitDeadline_.setSingleShot(true);
    connect(&waitDeadline_, &QTimer::timeout, this, &RconClient::waitEnded);
    lingerDeadline_.setSingleShot(true);
    connect(&lingerDeadline_, &QTimer::timeout, this, &RconClient::lingerEnded);
    farewellRetry_.setSingleShot(true);
    connect(&farewellRetry_, &QTimer::timeout, this, &RconClient::repeatFarewell);
    answerQuiet_.setSingleShot(true);
    connect(&answerQuiet_, &QTimer::timeout, this, [this] {
        joiner_.clear();
        emit answerQuiet();
    });
}

RconClient::~RconClient() = default;

qint64 RconClient::now() const {
    return clock_.now().count();
}

// ---- Opening ---------------------------------------------------------------

void RconClient::open(const QString& host, quint16 port) {
    unreachable_ = false;
    openFailure_ = OpenFailure::None;
    opening_ = true;
    host_ = host;
    portText_ = QString::number(port);
    serverAddress_.clear();
    serverPort_ = 0;
    lookupDeadline_.start(clock_.limit(kLookupLimit));
    channel_.open(host, port);
}

void RconClient::stateChanged() {
    // A lookup that has already failed ends the wait early.
    if (!opening_ || channel_.state() == RconChannel::State::ResolvingHost)
        return;
    opening_ = false;
    lookupDeadline_.stop();
    if (!channel_.isOpen()) {
        switch (channel_.failure()) {
        case RconChannel::Failure::NoIPv4:
            openFailure_ = OpenFailure::NoIPv4;
            break;
        case RconChannel::Failure::NoSocket:
            openFailure_ = OpenFailure::NoSocket;
            break;
        case RconChannel::Failure::None:
        case RconChannel::Failure::HostNotFound:
            openFailure_ = OpenFailure::HostNotFound;
            break;
        }
    } else {
        serverAddress_ = channel_.serverAddress();
        serverPort_ = channel_.serverPort();
    }
    emit opened(channel_.isOpen());
}

QString RconClient::openFailureWords(OpenFailure failure, const QString& host) {
    switch (failure) {
    case OpenFailure::None:
        break;
    case OpenFailure::LookupTimedOut:
        return QStringLiteral("looking up %1 took longer than %2 s")
            .arg(host)
            .arg(kLookupLimit.count() / 1000);
    case OpenFailure::HostNotFound:
        return QStringLiteral("the host name %1 did not resolve").arg(host);
    case OpenFailure::NoIPv4:
        return QStringLiteral("%1 has no IPv4 address").arg(host);
    case OpenFailure::NoSocket:
        return QStringLiteral("no UDP socket could be opened on this machine");
    }
    return {};
}

void RconClient::lookupDeadline() {
    if (!opening_)
        return;
    opening_ = false;
    openFailure_ = OpenFailure::LookupTimedOut;
    // A lookup that answers later finds the channel closed: nothing goes out
    // through a channel the console has already reported as failed.
    channel_.close();
    emit opened(false);
}

void RconClient::closeSoon(const QString& farewell) {
    if (closing_)
        return;
    if (!farewell.isEmpty()) {
        // However many commands wait, the farewell goes with them.
        const SendResult sent = queue(farewell, true, true);
        if (sent == SendResult::Sent || sent == SendResult::Waiting) {
            farewell_ = text::encode(dialect_.value_or(Dialect::Classic), farewell);
            farewellRetry_.start(clock_.limit(kFarewellRetry));
        }
    }
    closing_ = true;
    // The program may end as soon as its windows have closed: nothing waits
    // for an answer that may never come.
    sendWaitingNow();
    if (closeIfDone())
        return;
    lingerDeadline_.start(clock_.limit(kLinger));
    // The last window may just have closed: the program stays until the
    // farewell is answered or the linger is over, so it can go again.
    if (QCoreApplication::instance())
        closingLock_ = std::make_unique<QEventLoopLocker>();
}

void RconClient::sendWaitingNow() {
    const bool challenged = rules().request == RequestShape::Challenged;
    if (awaiting_.isEmpty() || passwordBarred() ||
        (challenged && challengeState_ != ChallengeState::Held))
        return;
    // Each goes as if the one before it had been answered; that answer is
    // still owed, ahead of the farewell's. The rest of an answer still being
    // read stays that answer's.
    const bool settling = answerSettle_.isActive();
    for (Command& command : std::exchange(awaiting_, {})) {
        if (inFlight_)
            ++farewellAhead_;
        inFlight_.reset();
        answerSettle_.stop();
        transmit(std::move(command));
    }
    if (settling)
        answerSettle_.start(clock_.limit(kAnswerSettle));
}

void RconClient::sendBeforeClose(const QString& command) {
    if (!channel_.isOpen() || passwordBarred() || !dialect_ ||
        (rules().request == RequestShape::Challenged && challengeState_ != ChallengeState::Held))
        return;
    secrets_.addSettingsIn(command);
    sendRequest(text::encode(*dialect_, command));
}

void RconClient::repeatFarewell() {
    if (!closing_ || farewell_.isEmpty())
        return;
    // Still on its way without an answer: the request or its answer was
    // lost, and it goes again as it went (waiting its turn or a challenge,
    // it goes when that comes).
    if (inFlight_ && inFlight_->bytes == farewell_ &&
        (rules().request != RequestShape::Challenged || challengeState_ == ChallengeState::Held))
        sendRequest(farewell_);
    farewellRetry_.start(clock_.limit(kFarewellRetry));
}

bool RconClient::closeIfDone() {
    // What waits its turn is waited for, the farewell until it is answered,
    // and a command on its way only where a stale challenge may refuse it
    // (it goes again).
    const bool done = awaiting_.isEmpty() && farewell_.isEmpty() &&
                      (!inFlight_ || rules().request != RequestShape::Challenged);
    if (closing_ && done)
        close();
    return done;
}

void RconClient::lingerEnded() {
    // Only a challenge that never came can have held anything back.
    sendWaitingNow();
    close();
}

void RconClient::close() {
    closing_ = false;
    lingerDeadline_.stop();
    farewell_.clear();
    farewellRetry_.stop();
    farewellAhead_ = 0;
    closingLock_.reset();
    answerDeadline_.stop();
    opening_ = false;
    lookupDeadline_.stop();
    challengeDeadline_.stop();
    answerQuiet_.stop();
    channel_.close();
    unreachable_ = false;
    detecting_ = false;
    probeSent_ = false;
    copies_.clear();
    challengeState_ = ChallengeState::None;
    challengeTries_ = 0;
    awaiting_.clear();
    inFlight_.reset();
    answerSettle_.stop();
    answerLongest_.stop();
    draining_ = false;
    waitDeadline_.stop();
    joiner_.clear();
    printReader_ = PrintReader{};
    logAddress_.clear();
    logHeardAt_ = -1;
    // The next connection proves the password again; a refusal stands, and
    // so does silence until the password is given again.
    if (verdict_ == Verdict::Accepted)
        verdict_ = Verdict::Unknown;
}

void RconClient::setDialect(std::optional<Dialect> dialect) {
    dialect_ = dialect;
}

// ---- Password --------------------------------------------------------------

void RconClient::setPassword(const QString& password) {
    secrets_.add(password);
    password_ = password;
    barredEarlier_ = false;
    const Verdict verdict = verdict_ == Verdict::Refused && password == refusedPassword_
                                ? Verdict::Refused
                                : Verdict::Unknown;
    if (verdict != verdict_) {
        verdict_ = verdict;
        emit verdictChanged(verdict_);
    }
}

bool RconClient::refusedHere(const QString& password) const {
    if (verdict_ == Verdict::Refused && password == refusedPassword_)
        return true;
    return serverPort_ != 0 &&
           guard_.bar(host_, serverAddress_, serverPort_, password) == PasswordGuard::Bar::Refused;
}

void RconClient::passwordGivenAgain() {
    if (!host_.isEmpty())
        guard_.givenAgain(host_, portText_);
}

bool RconClient::admitted() {
    if (passwordBarred())
        return false;
    if (serverPort_ == 0)
        return true;
    const PasswordGuard::Bar bar = guard_.bar(host_, serverAddress_, serverPort_, password_);
    if (bar == PasswordGuard::Bar::None)
        return true;
    // Another console, entry or run learnt it already: nothing goes, and
    // what waits would carry it too.
    barredEarlier_ = true;
    const bool refused = bar == PasswordGuard::Bar::Refused;
    verdict_ = refused ? Verdict::Refused : Verdict::Unanswered;
    if (refused)
        refusedPassword_ = password_;
    const QList<Command> waiting = std::exchange(awaiting_, {});
    emit verdictChanged(verdict_);
    for (const Command& c : waiting)
        emit notSent(text::decodeLine(c.bytes), barredWhy());
    return false;
}

QString RconClient::barredWhy() const {
    if (verdict_ == Verdict::Unanswered)
        return barredEarlier_
                   ? QStringLiteral("the server answered nothing to this password before")
                   : QStringLiteral("the server answered nothing to the command before it");
    return barredEarlier_ ? QStringLiteral("the server refused this password before")
                          : QStringLiteral("the password was refused");
}

void RconClient::refuse() {
    if (verdict_ == Verdict::Refused)
        return;
    verdict_ = Verdict::Refused;
    refusedPassword_ = password_;
    if (serverPort_ != 0)
        guard_.refused(serverAddress_, serverPort_, password_);
    // What waits its turn would carry the refused password.
    const QList<Command> waiting = std::exchange(awaiting_, {});
    emit verdictChanged(verdict_);
    for (const Command& c : waiting)
        emit notSent(text::decodeLine(c.bytes), QStringLiteral("the password was refused"));
}

void RconClient::requestLogged(const RconLogLine& line) {
    if (!channel_.isOpen() || closing_ || logAddress_.isEmpty() || verdict_ == Verdict::Refused)
        return;
    if (line.from != logAddress_ + u':' + QString::number(channel_.localPort()))
        return;
    // The open engine's refusal names no request; the others must name the
    // password in use, not one an earlier command set or tried.
    if (!line.request.isEmpty() && rconRequestPassword(line.request) != password_)
        return;
    if (!line.bad) {
        // Only a line that repeats the request says which password it took.
        if (inFlight_ && !line.request.isEmpty())
            inFlight_->takenInLog = true;
        return;
    }
    // The command on its way was the one refused: no answer follows it.
    if (inFlight_) {
        inFlight_.reset();
        answerDeadline_.stop();
    }
    refuse();
    sendNext();
}

void RconClient::logHeard() {
    if (channel_.isOpen() && !logAddress_.isEmpty())
        logHeardAt_ = now();
}

void RconClient::weigh(const QByteArray& text, const std::optional<Command>& of) {
    if (isRefusal(text)) {
        refuse();
        return;
    }
    // The server took a command that set a new value: the new one is in
    // force from the next command on.
    if (of && of->password) {
        password_ = *of->password;
        emit passwordChanged(password_);
    }
    if (of && of->logSecret)
        emit logSecretChanged(*of->logSecret);
    // An answer that was only late clears the silence as well.
    if (verdict_ == Verdict::Unknown || verdict_ == Verdict::Unanswered) {
        barredEarlier_ = false;
        if (serverPort_ != 0)
            guard_.accepted(serverAddress_, serverPort_, password_);
        verdict_ = Verdict::Accepted;
        emit verdictChanged(verdict_);
    }
}

void RconClient::markUnanswered() {
    if (verdict_ == Verdict::Refused || verdict_ == Verdict::Unanswered)
        return;
    verdict_ = Verdict::Unanswered;
    if (serverPort_ != 0)
        guard_.unanswered(serverAddress_, serverPort_, password_);
    const QList<Command> waiting = std::exchange(awaiting_, {});
    emit verdictChanged(verdict_);
    for (const Command& c : waiting)
        emit notSent(text::decodeLine(c.bytes),
                     QStringLiteral("the server answered nothing to the command before it"));
}

// ---- Answers ---------------------------------------------------------------

void RconClient::datagramArrived(const QByteArray& datagram) {
    unreachable_ = false;
    answerQuiet_.start(clock_.limit(kAnswerQuiet));
    readDatagram(datagram);
    if (closing_) {
        closeIfDone();
        return;
    }
    emit datagramRead();
}

void RconClient::readDatagram(const QByteArray& datagram) {
    const AnswerFrame frame = classifyAnswer(datagram);
    switch (frame.kind) {
    case AnswerKind::SplitPiece:
        // The joiner refuses a joined datagram that is itself a piece, so
        // this goes one level deep at most.
        if (const std::optional<QByteArray> whole = joiner_.add(frame, clock_.now()))
            readDatagram(*whole);
        return;
    case AnswerKind::Challenge:
        challengeArrived(frame.challenge);
        return;
    case AnswerKind::Reject:
        rejectArrived(frame.payload);
        return;
    case AnswerKind::PlainPrint:
        if (!dialect_ && detecting_)
            found(Dialect::Plain);
        answerCame(frame.payload);
        readPrint(frame.payload);
        return;
    case AnswerKind::Print:
        if (!dialect_ && detecting_)
            found(Dialect::Classic);
        answerCame(frame.payload);
        if (rules().request != RequestShape::QuotedCommand) {
            const ByteLines split = splitAnswerText(frame.payload);
            readLines(split.lines, split.remainder);
            return;
        }
        break;
    case AnswerKind::Unknown:
        break;
    }
    // The 2000-era reading, byte for byte.
    const ByteLines split = splitRconAnswer(datagram);
    readLines(split.lines, split.remainder);
}

void RconClient::readLines(const QList<QByteArray>& lines, const QByteArray& remainder) {
    Answer answer;
    answer.lines.reserve(lines.size());
    for (const QByteArray& line : lines)
        answer.lines << text::decodeLine(line);
    if (const QString rest = text::decodeLine(remainder); !isBlank(rest))
        answer.unfinished = rest;
    emit answerArrived(answer);
}

void RconClient::readPrint(const QByteArray& text) {
    // One datagram per printed piece, and a piece may end inside a line: the
    // unfinished part waits for the next piece. The piece without text ends
    // the answer.
    const PrintLines read = text.isEmpty() ? printReader_.finish() : printReader_.read(text);
    Answer answer;
    answer.lines.reserve(read.lines.size());
    for (const QByteArray& line : read.lines)
        answer.lines << text::stripColours(text::decodeLine(line));
    answer.ended = text.isEmpty();
    if (read.cutBytes > 0)
        emit lineCut(read.cutBytes);
    emit answerArrived(answer);
}

void RconClient::endAnswer() {
    joiner_.clear();
    if (printReader_.hasUnfinishedLine())
        readPrint({});
}

// ---- Dialect and challenge -------------------------------------------------

void RconClient::detect() {
    if (dialect_ || !channel_.isOpen())
        return;
    detecting_ = true;
    probeSent_ = false;
    askChallenge();
}

void RconClient::stopDetecting() {
    detecting_ = false;
    copies_.clear();
    if (!dialect_) {
        challengeDeadline_.stop();
        challengeState_ = ChallengeState::None;
    }
}

QStringList RconClient::forgetCommands() {
    QList<Command> lost;
    if (inFlight_)
        lost << *inFlight_;
    lost << std::exchange(awaiting_, {});
    inFlight_.reset();
    answerDeadline_.stop();
    answerSettle_.stop();
    answerLongest_.stop();
    // A stream cut just before is no longer waited out: the next command's
    // answer is its own.
    draining_ = false;
    challengeDeadline_.stop();
    if (challengeState_ == ChallengeState::Asked || challengeState_ == ChallengeState::Stale)
        challengeState_ = ChallengeState::None;
    QStringList typed;
    for (const Command& c : lost) {
        if (!c.quiet)
            typed << text::decodeLine(c.bytes);
    }
    return typed;
}

void RconClient::found(Dialect dialect) {
    dialect_ = dialect;
    detecting_ = false;
    // Only a server that wants a challenge rejects the 2000-era shape; the
    // others took the copies as the commands they were.
    if (dialect != Dialect::Challenge) {
        copies_.clear();
        challengeDeadline_.stop();
        challengeState_ = ChallengeState::None;
        // What waited for the dialect goes once this answer has paused.
        settle(0);
    }
    emit dialectFound(dialect);
}

void RconClient::askChallenge() {
    if (challengeDeadline_.isActive() || !channel_.isOpen())
        return;
    // A number the server has forgotten is stale until a fresh one comes.
    challengeState_ =
        challengeState_ == ChallengeState::Held || challengeState_ == ChallengeState::Stale
            ? ChallengeState::Stale
            : ChallengeState::Asked;
    challengeTries_ = 1;
    channel_.send(buildChallengeRequest());
    challengeDeadline_.start(clock_.limit(kChallengeWait));
}

void RconClient::challengeDeadline() {
    if (challengeState_ != ChallengeState::Asked && challengeState_ != ChallengeState::Stale)
        return;
    if (challengeTries_ < kChallengeTries) {
        ++challengeTries_;
        channel_.send(buildChallengeRequest());
        challengeDeadline_.start(clock_.limit(kChallengeWait));
        return;
    }
    challengeState_ = ChallengeState::None;
    // While the dialect is still being found, silence only says the server
    // is no Steam-era one.
    if (!dialect_)
        return;
    const QList<Command> waiting = std::exchange(awaiting_, {});
    emit challengeLost();
    for (const Command& c : waiting)
        emit notSent(text::decodeLine(c.bytes), QStringLiteral("no challenge from the server"));
}

void RconClient::challengeArrived(quint32 challenge) {
    challenge_ = challenge;
    challengeState_ = ChallengeState::Held;
    challengeDeadline_.stop();
    if (!dialect_)
        found(Dialect::Challenge);
    if (dialect_ != Dialect::Challenge)
        return;
    // What went out in the 2000-era shape was refused for want of a
    // challenge, or will be: it goes again, first and in order.
    for (Copy& copy : copies_) {
        if (!copy.resent) {
            copy.resent = true;
            transmit(copy.command);
        }
    }
    flushAwaiting();
}

void RconClient::flushAwaiting() {
    if (closing_) {
        sendWaitingNow();
        return;
    }
    for (const Command& c : std::exchange(awaiting_, {}))
        transmit(c);
}

void RconClient::rejectArrived(const QByteArray& payload) {
    dropExpired();
    // A copy sent in the 2000-era shape while finding the dialect: its
    // rejection is expected, and says the server wants a challenge.
    for (Copy& copy : copies_) {
        if (copy.rejected)
            continue;
        copy.rejected = true;
        if (!dialect_)
            found(Dialect::Challenge);
        if (copy.resent)
            return;
        if (challengeState_ != ChallengeState::Held) {
            // It goes once the challenge comes.
            askChallenge();
            return;
        }
        copy.resent = true;
        transmit(copy.command);
        return;
    }
    const QString text = text::decodeLine(payload).trimmed();
    if (!closing_)
        emit rejected(text);
    if (dialect_ != Dialect::Challenge || !isStaleChallenge(text))
        return;
    // The server has forgotten the challenge (it restarted): the command on
    // its way (there is one at a time) is the one refused, and it goes
    // again, once, ahead of what waits.
    if (inFlight_) {
        Command refused = *std::exchange(inFlight_, std::nullopt);
        answerDeadline_.stop();
        // The farewell goes again for as long as closing lingers.
        if (refused.resent && refused.bytes != farewell_) {
            emit notSent(text::decodeLine(refused.bytes),
                         QStringLiteral("refused again for want of a valid challenge"));
        } else {
            refused.resent = true;
            wait(std::move(refused), true);
        }
    }
    askChallenge();
}

void RconClient::answerCame(const QByteArray& text) {
    // An answer carries nothing that names its command: it is the answer of
    // the one command on its way, and the datagrams that follow it closely
    // are the rest of it. One that comes when nothing is on its way is the
    // late answer of a command already reported: it is shown, and answers
    // nothing. So is one past the bytes an answer may bring, and the rest of
    // a stream that was cut.
    if (draining_) {
        weigh(text, std::nullopt);
        answerSettle_.start(clock_.limit(kAnswerSettle));
        return;
    }
    if (!inFlight_ && answerSettle_.isActive() && answerBytes_ + text.size() > kAnswerMostBytes) {
        cutAnswer(AnswerLimit::Size);
        weigh(text, std::nullopt);
        return;
    }
    const bool expected = inFlight_ || answerSettle_.isActive();
    const std::optional<Command> of =
        closing_ && answerAheadOfFarewell() ? std::nullopt : std::exchange(inFlight_, std::nullopt);
    if (of) {
        answerDeadline_.stop();
        if (of->bytes == farewell_)
            farewell_.clear();
        emit answerTaken(text::decodeLine(of->bytes), of->quiet);
    }
    weigh(text, of);
    if (!expected)
        return;
    // The next command waits until the answer has paused a moment, also
    // after the open engine's end mark: a copy of the mark the network
    // doubled or held back then still counts for this answer, not as the
    // answer to the next command (which, on a server silent on a wrong
    // password, would let one more command go with a changed password).
    settle(text.size());
}

void RconClient::settle(qsizetype bytes) {
    if (!answerSettle_.isActive()) {
        answerLongest_.start(clock_.limit(kAnswerLongest));
        answerBytes_ = 0;
    }
    answerBytes_ += bytes;
    answerSettle_.start(clock_.limit(kAnswerSettle));
}

void RconClient::cutAnswer(AnswerLimit limit) {
    endAnswer();
    // What the server goes on sending answers nothing, and whatever comes
    // while it does cannot be told from it: the next command goes once the
    // stream pauses for kAnswerSettle, or after kAnswerLongest more.
    draining_ = true;
    answerSettle_.start(clock_.limit(kAnswerSettle));
    answerLongest_.start(clock_.limit(kAnswerLongest));
    if (!closing_)
        emit answerCut(limit);
}

bool RconClient::answerAheadOfFarewell() {
    if (!inFlight_ || farewell_.isEmpty() || inFlight_->bytes != farewell_)
        return false;
    // The rest of an answer being read is that answer's; one that begins
    // while answers to the commands sent before the farewell are owed is
    // theirs. Taking a later one for the farewell's only sends it again.
    if (answerSettle_.isActive())
        return true;
    if (farewellAhead_ == 0)
        return false;
    --farewellAhead_;
    return true;
}

void RconClient::sendNext() {
    if (inFlight_ || answerSettle_.isActive() || !channel_.isOpen()) {
        closeIfDone();
        return;
    }
    // A command may go back to waiting (for a challenge); the next one then
    // waits behind it.
    bool moved = false;
    while (!awaiting_.isEmpty() && !inFlight_ && !answerSettle_.isActive()) {
        if (!transmit(awaiting_.takeFirst()))
            break;
        moved = true;
    }
    if (moved)
        queueMoved();
    closeIfDone();
}

void RconClient::queueMoved() {
    // What waits behind a command that has just gone waits anew: a queue
    // that moves holds nothing back, however long it is.
    const qint64 at = now();
    for (Command& c : awaiting_)
        c.waitingSince = at;
    if (awaiting_.isEmpty())
        waitDeadline_.stop();
    else
        waitDeadline_.start(clock_.limit(kWaitLimit));
}

void RconClient::wait(Command command, bool first) {
    command.waitingSince = now();
    if (first)
        awaiting_.prepend(std::move(command));
    else
        awaiting_ << std::move(command);
    if (!waitDeadline_.isActive())
        waitDeadline_.start(clock_.limit(kWaitLimit));
}

void RconClient::waitEnded() {
    if (closing_)
        return;
    const qint64 limit = clock_.limit(kWaitLimit).count();
    const qint64 at = now();
    QList<Command> late;
    qint64 next = -1; // when the next command waiting reaches the limit
    for (auto it = awaiting_.begin(); it != awaiting_.end();) {
        const qint64 due = it->waitingSince + limit;
        if (due <= at) {
            late << std::move(*it);
            it = awaiting_.erase(it);
            continue;
        }
        next = next < 0 ? due : std::min(next, due);
        ++it;
    }
    if (next >= 0)
        waitDeadline_.start(std::chrono::milliseconds(next - at));
    for (const Command& c : late) {
        // A quiet command's sender has a deadline of its own and says what
        // its silence means; the operator did not type it.
        if (!c.quiet)
            emit notSent(
                text::decodeLine(c.bytes),
                QStringLiteral("its turn did not come within %1 s").arg(kWaitLimit.count() / 1000));
    }
}

void RconClient::dropExpired() {
    const qint64 oldest = now() - clock_.limit(kInFlight).count();
    while (!copies_.isEmpty() && copies_.first().command.sentAt < oldest)
        copies_.removeFirst();
}

void RconClient::checkAnswers() {
    if (!inFlight_)
        return;
    const Command late = *std::exchange(inFlight_, std::nullopt);
    if (closing_) {
        sendNext();
        return;
    }
    // A server that says nothing to a wrong password: silence may be one,
    // and what waits is not sent (markUnanswered says so), unless the
    // server's log says it ran the command: then only the answer was lost.
    if (rules().silentOnBadPassword && !late.takenInLog) {
        // The same server logs a refused request as `Bad Rcon` and a taken
        // one as `Rcon:`. When its log has spoken since the command went yet
        // named neither, while this password has been taken before, the
        // request itself was lost on its way: it goes again, once.
        if (!late.lostOnce && verdict_ == Verdict::Accepted && logHeardAt_ >= late.sentAt) {
            Command again = late;
            again.lostOnce = true;
            wait(std::move(again), true);
            sendNext();
            return;
        }
        markUnanswered();
    }
    emit unanswered(text::decodeLine(late.bytes), late.quiet);
    sendNext();
}

// ---- Commands --------------------------------------------------------------

QString RconClient::wireText(const QString& command) const {
    const QByteArray bytes = text::encode(dialect_.value_or(Dialect::Classic), command);
    return rules().utf8 ? QString::fromUtf8(bytes) : cp1252::decode(bytes);
}

RconClient::SendResult RconClient::send(const QString& command, bool quiet) {
    return queue(command, quiet, false);
}

RconClient::SendResult RconClient::queue(const QString& command, bool quiet, bool pastLimit) {
    if (!channel_.isOpen() || closing_)
        return SendResult::NoChannel;
    if (!admitted())
        return SendResult::Refused;
    // Every value the line may set is a secret at once; the one in use
    // changes only with what this server really runs.
    secrets_.addSettingsIn(command);
    if (awaiting_.size() >= kMaxWaiting && !pastLimit) {
        emit notSent(command, QStringLiteral("too many commands wait for the server"));
        return SendResult::TooMany;
    }
    // What the server will hold is read from the bytes it gets, as it reads
    // them. A value it would hold otherwise than written is not sent: taking
    // the written one would leave the console with a password or log secret
    // the server does not have, and the server's would be a surprise.
    const SecretRegistry::ServerSettings sets = SecretRegistry::serverSettings(dialect_, command);
    if (!sets.problem.isEmpty()) {
        emit notSent(command, sets.problem);
        return SendResult::Misread;
    }
    Command c;
    c.bytes = text::encode(dialect_.value_or(Dialect::Classic), command);
    c.quiet = quiet;
    for (const SecretSetting& s : sets.settings) {
        if (s.kind == SecretSetting::Kind::RconPassword)
            c.password = s.value;
        else
            c.logSecret = s.value;
    }
    return transmit(std::move(c)) ? SendResult::Sent : SendResult::Waiting;
}

bool RconClient::sendRequest(const QByteArray& command) {
    // Every request that carries the password passes here: the last word
    // on whether it may go.
    if (!admitted())
        return false;
    const QByteArray password = text::encode(dialect_.value_or(Dialect::Classic), password_);
    switch (rules().request) {
    case RequestShape::QuotedCommand:
        channel_.send(buildRconDatagram(password, command));
        break;
    case RequestShape::Bare:
        channel_.send(buildPlainCommand(password, command));
        break;
    case RequestShape::Challenged:
        channel_.send(buildChallengeCommand(challenge_, password, command));
        break;
    }
    return true;
}

bool RconClient::transmit(Command command) {
    dropExpired();
    const QByteArray& bytes = command.bytes;
    if (!dialect_) {
        // The first command tells the dialect; the ones after it wait for it
        // and then go in its shape, each with its deadline, rather than as
        // copies no answer is awaited for.
        if (detecting_ && probeSent_) {
            wait(std::move(command));
            return false;
        }
        // While the dialect is unknown the 2000-era shape goes.
        if (!sendRequest(bytes)) {
            emit notSent(text::decodeLine(bytes), barredWhy());
            return true;
        }
        if (detecting_) {
            probeSent_ = true;
            command.sentAt = now();
            command.resent = true; // a copy goes again at most once
            copies_ << Copy{std::move(command)};
        }
        return true;
    }
    if (rules().request == RequestShape::Challenged && challengeState_ != ChallengeState::Held) {
        wait(std::move(command));
        askChallenge();
        return false;
    }
    // One at a time (see the class comment); on a server silent on a wrong
    // password this also keeps a changed password from going out more than
    // once.
    if (inFlight_ || answerSettle_.isActive()) {
        wait(std::move(command));
        return false;
    }
    if (!sendRequest(bytes)) {
        emit notSent(text::decodeLine(bytes), barredWhy());
        return true;
    }
    command.sentAt = now();
    inFlight_ = std::move(command);
    answerDeadline_.start(clock_.limit(kInFlight));
    return true;
}

// ---- Log targets -----------------------------------------------------------

QString RconClient::logTargetCommand(const QString& address, quint16 port) const {
    return QString::fromUtf16(rules().logTargetAdd) + u' ' + address + u' ' + QString::number(port);
}

void RconClient::noteLogTarget(const QString& address, quint16 port) {
    logTarget_ = address + u' ' + QString::number(port);
    logAddress_ = address;
}

std::optional<QString> RconClient::logTargetUndo() const {
    if (logTarget_.isEmpty())
        return std::nullopt;
    const QString remove = QString::fromUtf16(rules().logTargetRemove);
    if (!remove.isEmpty())
        return remove + u' ' + logTarget_;
    // A server with one target has nothing to remove it with: the log is
    // pointed at the server's own loopback instead, so it no longer comes here.
    return QStringLiteral("logaddress 127.0.0.1 27776");
}

} // namespace bw
