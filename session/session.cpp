#include "session/session.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/logreader.h"
#include "session/palette.h"
#include "wire/bytelines.h"
#include "wire/commandsafety.h"
#include "wire/cp1252.h"
#include "wire/logframe.h"
#include "wire/rcondatagram.h"
#include "wire/rconrequest.h"
#include "wire/text.h"

#include <QPointer>

namespace bw {

using std::chrono::milliseconds;

namespace {

// One or more of the digits 0 to 9, and nothing else.
bool isDecimal(const QString& s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// How long an answer may pause before it counts as ended.
constexpr milliseconds kAnswerQuiet{1000};

} // namespace

ConsoleSession::ConsoleSession(Panes& panes, const Services& p, const ConnTarget& target,
                               QObject* parent)
    : QObject(parent), panes_(panes), beeper_(p.beeper), clock_(p.clock), dialogs_(p.dialogs),
      logs_(p.logs), target_(target), replies_(state, roster_, maps_, panes_),
      loglines_(roster_, panes_, p.beeper, p.clock), rcon_(p.lookup),
      sequence_(*this, p.beeper, p.clock, ModIP(p.sockets, p.dialogs, p.process)),
      dialect_(target.protocol) {
    replies_.setDialect(dialect_.value_or(Dialect::Classic));
    connect(&rcon_, &RconChannel::datagramArrived, this, &ConsoleSession::rconDatagram);
    connect(&rcon_, &RconChannel::stateChanged, this, &ConsoleSession::rconStateChanged);
    openDeadline_.setSingleShot(true);
    openDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&openDeadline_, &QTimer::timeout, this, &ConsoleSession::finishOpening);
    mapChangeTimer_.setSingleShot(true);
    mapChangeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&mapChangeTimer_, &QTimer::timeout, this, &ConsoleSession::mapChangeDue);
    answerQuiet_.setSingleShot(true);
    connect(&answerQuiet_, &QTimer::timeout, this, [this] { replies_.answerEnded(); });
}

ConsoleSession::~ConsoleSession() {
    if (logSubscription_)
        logs_.unsubscribe(logSubscription_);
}

void ConsoleSession::replyline(const QString& line) {
    replies_.replyline(line);
}

void ConsoleSession::logline(const QString& line) {
    loglines_.logline(line);
}

// ---- Answers ---------------------------------------------------------------

void ConsoleSession::rconDatagram(const QByteArray& datagram) {
    if (closed_)
        return;
    answerQuiet_.start(clock_.limit(kAnswerQuiet));
    readAnswer(datagram);
    emit answerRead();
}

void ConsoleSession::readAnswer(const QByteArray& datagram) {
    const AnswerFrame frame = classifyAnswer(datagram);
    switch (frame.kind) {
    case AnswerKind::SplitPiece:
        // The joiner refuses a joined datagram that is itself a piece, so
        // this goes one level deep at most.
        if (const std::optional<QByteArray> whole = joiner_.add(frame))
            readAnswer(*whole);
        return;
    case AnswerKind::Challenge:
        challengeArrived(frame.challenge);
        return;
    case AnswerKind::Reject:
        rejected(frame.payload);
        return;
    case AnswerKind::PlainPrint:
        if (!dialect_ && probing_)
            found(Dialect::Plain);
        readPlainPrint(frame.payload);
        return;
    case AnswerKind::Print:
        if (!dialect_ && probing_)
            found(Dialect::Classic);
        if (dialect_ == Dialect::Challenge) {
            const ByteLines split = splitAnswerText(frame.payload);
            readAnswerLines(split.lines, split.remainder);
            return;
        }
        break;
    case AnswerKind::Unknown:
        break;
    }
    // The 2000-era reading, byte for byte.
    const ByteLines split = splitRconAnswer(datagram);
    readAnswerLines(split.lines, split.remainder);
}

void ConsoleSession::readAnswerLines(const QList<QByteArray>& lines, const QByteArray& remainder) {
    QStringList read;
    for (const QByteArray& line : lines) {
        const QString text = text::decodeLine(line);
        if (tapped(text))
            continue;
        read << text;
        replyline(text);
    }
    const QString rest = text::decodeLine(remainder);
    if (!isBlank(rest) && !tapped(rest)) {
        read << rest;
        addline(QStringLiteral("-> ") + rest, colour::Magenta);
    }
    emit answerLines(read, false);
}

void ConsoleSession::readPlainPrint(const QByteArray& text) {
    // One datagram per printed piece, and a piece may end inside a line: the
    // unfinished part waits for the next piece. The piece without text ends
    // the answer.
    QStringList read;
    if (text.isEmpty()) {
        if (!printPending_.isEmpty()) {
            const QString last = text::stripColours(text::decodeLine(printPending_));
            printPending_.clear();
            if (!tapped(last)) {
                read << last;
                replyline(last);
            }
        }
        emit answerLines(read, true);
        return;
    }
    printPending_ += text;
    const ByteLines split = splitAnswerText(printPending_);
    for (const QByteArray& line : split.lines) {
        const QString one = text::stripColours(text::decodeLine(line));
        if (tapped(one))
            continue;
        read << one;
        replyline(one);
    }
    printPending_ = split.remainder;
    emit answerLines(read, false);
}

void ConsoleSession::endAnswer() {
    if (!printPending_.isEmpty())
        readPlainPrint({});
}

void ConsoleSession::challengeArrived(quint32 challenge) {
    challenge_ = challenge;
    challengeAsked_ = false;
    if (!dialect_) {
        found(Dialect::Challenge);
        // What went out in the classic shape was refused for want of a
        // challenge; it goes again, now in the shape this server reads.
        probeRejectsExpected_ = static_cast<int>(sentWhileProbing_.size());
        awaitingChallenge_ = sentWhileProbing_ + awaitingChallenge_;
        sentWhileProbing_.clear();
    }
    if (dialect_ != Dialect::Challenge)
        return;
    const QList<QByteArray> queued = std::exchange(awaitingChallenge_, {});
    for (const QByteArray& command : queued)
        transmit(command);
    if (resendAfterChallenge_) {
        resendAfterChallenge_ = false;
        const QByteArray again = lastCommand_;
        transmit(again);
        resent_ = true;
    }
}

void ConsoleSession::rejected(const QByteArray& payload) {
    if (!dialect_ && probing_)
        return; // the classic-shaped copy of a probed command; the challenge follows
    if (probeRejectsExpected_ > 0) {
        --probeRejectsExpected_;
        return;
    }
    const QString text = text::decodeLine(payload).trimmed();
    addline(QStringLiteral("!> ") + text, colour::Red);
    // A stale challenge gets one fresh challenge and one resend, never more.
    const bool stale = text.startsWith(QStringLiteral("Bad challenge")) ||
                       text.startsWith(QStringLiteral("No challenge"));
    if (dialect_ == Dialect::Challenge && stale && !resent_ && !lastCommand_.isEmpty() &&
        rcon_.isOpen()) {
        challenge_.reset();
        resendAfterChallenge_ = true;
        askChallenge();
    }
}

void ConsoleSession::found(Dialect dialect) {
    dialect_ = dialect;
    probing_ = false;
    replies_.setDialect(dialect);
    addline(QStringLiteral("!> Server speaks: ") + dialectName(dialect) + QStringLiteral(" rcon"),
            colour::Grey);
    emit dialectFound(dialect);
}

// ---- Commands --------------------------------------------------------------

void ConsoleSession::probeDialect() {
    if (dialect_ || !rcon_.isOpen())
        return;
    probing_ = true;
    askChallenge();
}

void ConsoleSession::askChallenge() {
    if (challengeAsked_)
        return;
    challengeAsked_ = true;
    rcon_.send(buildChallengeRequest());
}

void ConsoleSession::sendstring(const QString& txt) {
    const Dialect dialect = dialect_.value_or(Dialect::Classic);
    const QByteArray command = text::encode(dialect, txt);
    // The echo shows what went out: a character the wire cannot carry shows
    // as the '?' that was sent in its place.
    const QString sent =
        dialect == Dialect::Classic ? cp1252::decode(command) : QString::fromUtf8(command);
    addline(QStringLiteral("<- ") + sent, colour::Green);
    if (!rcon_.isOpen()) {
        addline(QStringLiteral("!> Not sent: there is no open channel to the server"), colour::Red);
        return;
    }
    replies_.commandSent(txt);
    transmit(command);
}

void ConsoleSession::transmit(const QByteArray& command) {
    const Dialect dialect = dialect_.value_or(Dialect::Classic);
    const QByteArray password = text::encode(dialect, state.rconpass);
    switch (dialect) {
    case Dialect::Classic:
        rcon_.send(buildRconDatagram(password, command));
        if (probing_)
            sentWhileProbing_ << command;
        return;
    case Dialect::Plain:
        rcon_.send(buildPlainCommand(password, command));
        return;
    case Dialect::Challenge:
        if (!challenge_) {
            awaitingChallenge_ << command;
            askChallenge();
            return;
        }
        lastCommand_ = command;
        resent_ = false;
        rcon_.send(buildChallengeCommand(*challenge_, password, command));
        return;
    }
}

bool ConsoleSession::safeInCommand(const QString& what, const QString& text) {
    const QStringList refused = refusedInCommand(text);
    if (refused.isEmpty())
        return true;
    addline(QStringLiteral("!> Not sent: ") + what + QStringLiteral(" holds ") +
                refused.join(QStringLiteral(", ")),
            colour::Red);
    return false;
}

// ---- Opening and the log port ----------------------------------------------

bool ConsoleSession::openrcon() {
    addline(QStringLiteral("<- Opening: ") + target_.hostPort(), colour::Brown);

    bool ok = false;
    const uint port = target_.port.toUInt(&ok, 10);
    if (!isDecimal(target_.port) || !ok || port < 1 || port > 65535) {
        addline(QStringLiteral("!> Bad port: \"") + target_.port +
                    QStringLiteral("\" is not a whole number from 1 to 65535"),
                colour::Red);
        return false;
    }

    opening_ = true;
    openDeadline_.start(clock_.limit(milliseconds(5000)));
    rcon_.open(target_.host, static_cast<quint16>(port));
    return true;
}

void ConsoleSession::rconStateChanged() {
    // A lookup that has already failed ends the wait early; the report is the same.
    if (opening_ && rcon_.state() != RconChannel::State::ResolvingHost)
        finishOpening();
}

void ConsoleSession::finishOpening() {
    if (!opening_ || closed_)
        return;
    opening_ = false;
    openDeadline_.stop();
    if (!rcon_.isOpen()) {
        addline(QStringLiteral("!> Error connecting: #") +
                    QString::number(static_cast<int>(rcon_.state())),
                colour::Red);
        emit rconOpened(false);
        return;
    }
    addline(QStringLiteral("!> Connected!"), colour::Grey);
    emit rconOpened(true);
}

void ConsoleSession::init() {
    panes_.setSecret(target_.password);
    sequence_.start();
}

bool ConsoleSession::listenForLog() {
    if (closed_)
        return false;
    if (!logSubscription_)
        logSubscription_ = logs_.subscribe(rcon_.serverAddress(), rcon_.serverPort(),
                                           [this](const QByteArray& d) { logDatagram(d); });
    return hearsLog();
}

bool ConsoleSession::hearsLog() const {
    return logSubscription_ != 0 && logs_.isOpen();
}

void ConsoleSession::sendSelfTest() {
    if (logSubscription_)
        logs_.sendSelfTest(logSubscription_);
}

void ConsoleSession::announceLogAddress(const QString& address) {
    const QString target = address + u' ' + QString::number(logs_.port());
    // The Steam-era engine keeps several log targets: joining them leaves the
    // stats tools a server already feeds with their feed.
    if (dialect_ == Dialect::Challenge) {
        logTarget_ = target;
        sendstring(QStringLiteral("logaddress_add ") + target);
    } else {
        sendstring(QStringLiteral("logaddress ") + target);
    }
}

void ConsoleSession::logDatagram(const QByteArray& datagram) {
    if (closed_)
        return;
    const LogDatagram frame = parseLogDatagram(datagram);
    QByteArray bytes = datagram;
    if (!target_.logSecret.isEmpty() && datagram != LogListener::kSelfTest) {
        // Only the server knows its secret: anything without it is not its log.
        if (frame.framing != LogFraming::Secret ||
            frame.secret != text::encode(Dialect::Challenge, target_.logSecret))
            return;
    }
    if (frame.framing == LogFraming::Secret) {
        // Shown like any log line: the secret stays off the screen.
        bytes = QByteArrayLiteral("\xFF\xFF\xFF\xFFlog ") + frame.body;
    }
    readLogDatagram(bytes, panes_, state, [this](const QString& line) { logline(line); });
    emit logRead();
}

// ---- The operator's actions ------------------------------------------------

void ConsoleSession::changeMap(const QString& map) {
    // One change at a time: a second request while the first waits out its
    // warning would send two changelevels in an order the operator can't see.
    if (mapChangePending_ || closed_)
        return;
    if (!safeInCommand(QStringLiteral("the map name"), map))
        return;
    mapChangePending_ = true;
    QPointer<ConsoleSession> self(this);
    dialogs_.ask(QStringLiteral("Are you sure you wish to change map to ") + map +
                     QStringLiteral("?"),
                 [self, map](bool yes) {
                     if (!self || self->closed_)
                         return;
                     if (!yes) {
                         self->mapChangePending_ = false;
                         return;
                     }
                     QString warning = QStringLiteral("Changing map to: ") + map +
                                       QStringLiteral(", please stand by. . .");
                     // The plain engine quotes every word again: the warning
                     // reaches the players as one message only when quoted.
                     if (self->dialect_ == Dialect::Plain)
                         warning = quoteArgument(warning).value_or(warning);
                     self->sendstring(QStringLiteral("say ") + warning);
                     self->pendingMap_ = map;
                     self->mapChangeTimer_.start(self->clock_.limit(milliseconds(2000)));
                 });
}

void ConsoleSession::mapChangeDue() {
    mapChangePending_ = false;
    if (closed_)
        return;
    sendstring(QStringLiteral("changelevel ") + pendingMap_);
}

void ConsoleSession::kickPlayer(int row) {
    if (row < 0 || row >= roster_.count())
        return;
    const QString userId = roster_.userId(row);
    if (userId.isEmpty()) {
        kickByName(roster_.name(row));
        return;
    }
    if (!isDecimal(userId))
        return;
    sendstring(QStringLiteral("kick #") + userId);
}

void ConsoleSession::kickByName(const QString& name) {
    // Only the open engine's status table lists a player without a user id;
    // that engine kicks by exact name as well.
    if (dialect_ != Dialect::Plain)
        return;
    if (!safeInCommand(QStringLiteral("the player's name"), name))
        return;
    const std::optional<QString> quoted = quoteArgument(name);
    if (!quoted) {
        addline(QStringLiteral("!> Not sent: the player's name cannot be quoted"), colour::Red);
        return;
    }
    sendstring(QStringLiteral("kick ") + *quoted);
}

void ConsoleSession::banAndKickPlayer(int row) {
    if (row < 0 || row >= roster_.count())
        return;
    // Both ids now: the roster may change while the first command is out.
    const QString name = roster_.name(row);
    const QString uniqueId = roster_.uniqueId(row);
    const QString userId = roster_.userId(row);
    if (uniqueId.isEmpty()) {
        addline(QStringLiteral("!> ") + name + QStringLiteral(" has no id to ban"), colour::Red);
        return;
    }
    if (!isDecimal(userId))
        return;
    if (!safeInCommand(QStringLiteral("the player's id"), uniqueId))
        return;
    if (uniqueId.contains(u' ')) {
        addline(QStringLiteral("!> Not sent: the player's id holds a blank"), colour::Red);
        return;
    }
    sendstring(QStringLiteral("banid 0 ") + uniqueId);
    sendstring(QStringLiteral("kick #") + userId);
}

QString ConsoleSession::rosterCommand() const {
    return dialect_ == Dialect::Plain ? QStringLiteral("status") : QStringLiteral("users");
}

void ConsoleSession::close() {
    if (closed_)
        return;
    // Marked first: whatever the send below sets off must find this console closing.
    closed_ = true;
    sequence_.close();
    opening_ = false;
    openDeadline_.stop();
    mapChangeTimer_.stop();
    answerQuiet_.stop();
    mapChangePending_ = false;
    // Its echo goes into the closing window's pane; nothing after it does.
    if (!logTarget_.isEmpty())
        sendstring(QStringLiteral("logaddress_del ") + logTarget_);
    else
        sendstring(QStringLiteral("logaddress 127.0.0.1 27776"));
    rcon_.close();
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
}

} // namespace bw
