#include "session/session.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/logreader.h"
#include "session/palette.h"
#include "wire/cp1252.h"
#include "wire/rcondatagram.h"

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
} // namespace

ConsoleSession::ConsoleSession(Panes& panes, const Services& p, const ConnTarget& target,
                               QObject* parent)
    : QObject(parent), panes_(panes), beeper_(p.beeper), clock_(p.clock), dialogs_(p.dialogs),
      logs_(p.logs), target_(target), replies_(state, roster_, maps_, panes),
      loglines_(roster_, panes, p.beeper), rcon_(p.lookup),
      sequence_(*this, p.beeper, p.clock, ModIP(p.sockets, p.dialogs, p.process)) {
    connect(&rcon_, &RconChannel::datagramArrived, this, &ConsoleSession::rconDatagram);
    connect(&rcon_, &RconChannel::stateChanged, this, &ConsoleSession::rconStateChanged);
    openDeadline_.setSingleShot(true);
    openDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&openDeadline_, &QTimer::timeout, this, &ConsoleSession::finishOpening);
    mapChangeTimer_.setSingleShot(true);
    mapChangeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&mapChangeTimer_, &QTimer::timeout, this, &ConsoleSession::mapChangeDue);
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

void ConsoleSession::rconDatagram(const QByteArray& datagram) {
    if (closed_)
        return;
    const RconLines split = splitRconDatagram(cp1252::decode(datagram));
    for (const QString& line : split.lines) {
        if (answerTap_ && answerTap_(line))
            continue;
        replyline(line);
    }
    if (!isBlank(split.remainder) && !(answerTap_ && answerTap_(split.remainder)))
        addline(QStringLiteral("-> ") + split.remainder, colour::Magenta);
    emit answerRead();
}

void ConsoleSession::logDatagram(const QByteArray& datagram) {
    if (closed_)
        return;
    readLogDatagram(cp1252::decode(datagram), panes_, state,
                    [this](const QString& line) { logline(line); });
    emit logRead();
}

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

void ConsoleSession::sendstring(const QString& txt) {
    addline(QStringLiteral("<- ") + txt, colour::Green);
    if (!rcon_.isOpen()) {
        addline(QStringLiteral("!> Not sent: there is no open channel to the server"), colour::Red);
        return;
    }
    rcon_.send(buildRconDatagram(cp1252::encode(state.rconpass), cp1252::encode(txt)));
}

void ConsoleSession::init() {
    sequence_.start();
}

bool ConsoleSession::listenForLog() {
    if (closed_)
        return false;
    if (!logSubscription_)
        logSubscription_ =
            logs_.subscribe(rcon_.serverAddress(), rcon_.serverPort(),
                            [this](const QByteArray& datagram) { logDatagram(datagram); });
    return hearsLog();
}

bool ConsoleSession::hearsLog() const {
    return logSubscription_ != 0 && logs_.isOpen();
}

void ConsoleSession::sendSelfTest() {
    if (logSubscription_)
        logs_.sendSelfTest(logSubscription_);
}

void ConsoleSession::changeMap(const QString& map) {
    // One change at a time: a second request while the first waits out its
    // warning would send two changelevels in an order the operator can't see.
    if (mapChangePending_ || closed_)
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
                     self->sendstring(QStringLiteral("say Changing map to: ") + map +
                                      QStringLiteral(", please stand by. . ."));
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
    if (!isDecimal(userId))
        return;
    sendstring(QStringLiteral("kick #") + userId);
}

void ConsoleSession::banAndKickPlayer(int row) {
    if (row < 0 || row >= roster_.count())
        return;
    // Both ids now: the roster may change while the first command is out.
    const QString uniqueId = roster_.uniqueId(row);
    const QString userId = roster_.userId(row);
    if (!isDecimal(userId) || uniqueId.isEmpty() || uniqueId.contains(u'"') ||
        uniqueId.contains(u';') || uniqueId.contains(u'\r') || uniqueId.contains(u'\n'))
        return;
    sendstring(QStringLiteral("banid 0 ") + uniqueId);
    sendstring(QStringLiteral("kick #") + userId);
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
    mapChangePending_ = false;
    // Its echo goes into the closing window's pane; nothing after it does.
    sendstring(QStringLiteral("logaddress 127.0.0.1 27776"));
    rcon_.close();
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
}

} // namespace bw
