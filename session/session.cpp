#include "session/session.h"

#include "net/logchannel.h"
#include "session/logreader.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "wire/cp1252.h"
#include "platform/dialogs.h"
#include "wire/rcondatagram.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>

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

ConsoleSession::ConsoleSession(Panes& panes, const Services& p, const QString& connstring,
                               QObject* parent)
    : QObject(parent), panes_(panes), beeper_(p.beeper), clock_(p.clock), dialogs_(p.dialogs),
      modip_(p.sockets, p.dialogs, p.process), target_(splitConnstring(connstring)),
      replies_(state, roster_, maps_, panes), loglines_(roster_, panes, p.beeper), rcon_(p.lookup),
      logch_(new LogChannel(this)) {
    connect(&rcon_, &RconChannel::datagramArrived, this, &ConsoleSession::rconDatagram);
    connect(logch_, &LogChannel::datagramArrived, this, &ConsoleSession::logDatagram);
}

ConsoleSession::~ConsoleSession() = default;

void ConsoleSession::replyline(const QString& line) {
    replies_.replyline(line);
}

void ConsoleSession::logline(const QString& line) {
    loglines_.logline(line);
}

void ConsoleSession::rconDatagram(const QString& text) {
    if (closed_)
        return;
    const RconLines split = splitRconDatagram(text);
    for (const QString& line : split.lines)
        replyline(line);
    if (!isBlank(split.remainder))
        addline(QStringLiteral("-> ") + split.remainder, 5);
}

void ConsoleSession::logDatagram(const QString& text) {
    if (closed_)
        return;
    readLogDatagram(text, panes_, state, [this](const QString& line) { logline(line); });
}

bool ConsoleSession::openrcon() {
    addline(QStringLiteral("<- Opening: ") + target_.hostPort, 6);

    bool ok = false;
    const uint port = target_.port.toUInt(&ok, 10);
    if (!isDecimal(target_.port) || !ok || port < 1 || port > 65535) {
        addline(QStringLiteral("!> Bad port: \"") + target_.port +
                    QStringLiteral("\" is not a whole number from 1 to 65535"),
                4);
        return false;
    }

    rcon_.open(target_.host, static_cast<quint16>(port));
    // A lookup that has already failed ends the wait early; the report is the same.
    const WaitEnd end = waitFor([this] { return rcon_.state() != RconChannel::ResolvingHost; },
                                clock_.limit(milliseconds(5000)));
    if (end == WaitEnd::Closed)
        return false;
    if (rcon_.state() != RconChannel::Open) {
        addline(QStringLiteral("!> Error connecting: #") + QString::number(rcon_.state()), 4);
        return false;
    }
    addline(QStringLiteral("!> Connected!"), 8);
    return true;
}

void ConsoleSession::sendstring(const QString& txt) {
    addline(QStringLiteral("<- ") + txt, 2);
    if (rcon_.state() != RconChannel::Open) {
        addline(QStringLiteral("!> Not sent: there is no open channel to the server"), 4);
        return;
    }
    rcon_.send(buildRconDatagram(cp1252::encode(state.rconpass), cp1252::encode(txt)));
    QCoreApplication::processEvents();
}

ConsoleSession::WaitEnd ConsoleSession::waitFor(const std::function<bool()>& condition,
                                                std::optional<milliseconds> limit, bool testFirst) {
    ++waitDepth_;
    const auto leave = qScopeGuard([this] { --waitDepth_; });
    const milliseconds deadline = limit ? clock_.now() + *limit : milliseconds::max();

    // The timer only wakes the loop at the deadline; whether it has passed is
    // always decided by the clock.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);

    for (;;) {
        if (closed_)
            return WaitEnd::Closed;
        if (testFirst && condition())
            return WaitEnd::Met;
        const milliseconds now = clock_.now();
        if (limit && now >= deadline)
            return WaitEnd::Deadline;
        if (limit && !wake.isActive())
            wake.start(std::max<milliseconds::rep>(1, (deadline - now).count()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (closed_)
            return WaitEnd::Closed;
        if (!testFirst && condition())
            return WaitEnd::Met;
    }
}

void ConsoleSession::changeMap(const QString& map) {
    // One change at a time: a second request while the first waits out its
    // warning would send two changelevels in an order the operator can't see.
    if (mapChangePending_ || closed_)
        return;
    if (!dialogs_.question(QStringLiteral("Are you sure you wish to change map to ") + map +
                           QStringLiteral("?")))
        return;
    mapChangePending_ = true;
    const auto done = qScopeGuard([this] { mapChangePending_ = false; });
    sendstring(QStringLiteral("say Changing map to: ") + map +
               QStringLiteral(", please stand by. . ."));
    if (waitFor([] { return false; }, clock_.limit(milliseconds(2000))) == WaitEnd::Closed)
        return;
    sendstring(QStringLiteral("changelevel ") + map);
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
    if (closed_ || closing_)
        return;
    closing_ = true;
    sendstring(QStringLiteral("logaddress 127.0.0.1 27776"));
    closed_ = true;
    // Nothing that arrives from now on may reach the closing window.
    rcon_.close();
    if (logch_) {
        logch_->disconnect(this);
        logch_->deleteLater();
        logch_ = nullptr;
    }
}

} // namespace bw
