#include "session/connectionsequence.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "session/session.h"

#include <bellwick/version.h>

namespace bw {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds kWait{5000};
constexpr int kMapRequests = 5;
} // namespace

ConnectionSequence::ConnectionSequence(ConsoleSession& session, Beeper& beeper, Clock& clock,
                                       LocalAddress localAddress, QObject* parent)
    : QObject(parent), session_(session), beeper_(beeper), clock_(clock),
      localAddress_(localAddress) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &ConnectionSequence::deadlinePassed);
    connect(&session_, &ConsoleSession::rconOpened, this, &ConnectionSequence::channelOpened);
    connect(&session_, &ConsoleSession::answerRead, this, &ConnectionSequence::recheck);
    connect(&session_, &ConsoleSession::logRead, this, &ConnectionSequence::recheck);
    // While the password is checked, a port where nothing listens ends the
    // sequence; later, or after it failed otherwise, it is said once a burst.
    connect(&session_.client(), &RconClient::unreachable, this, [this] {
        if (step_ == Step::CheckingPassword) {
            nobodyListens();
            return;
        }
        session_.report(LineKind::Error,
                        QStringLiteral("Nothing listens at ") + session_.target().hostPort() +
                            QStringLiteral(": the server is down or the port is wrong"));
    });
}

bool ConnectionSequence::isWaiting() const {
    switch (step_) {
    case Step::OpeningChannel:
    case Step::CheckingPassword:
    case Step::OpeningLogPort:
    case Step::AwaitingSelfTest:
    case Step::RequestingMaps:
        return true;
    default:
        return false;
    }
}

void ConnectionSequence::enter(Step step, milliseconds limit) {
    step_ = step;
    deadline_.start(clock_.limit(limit));
    emit stepChanged(step);
}

void ConnectionSequence::end(Step step) {
    deadline_.stop();
    // However the sequence ends, nothing may be left waiting for a marker.
    session_.state.waiting = false;
    // A failed connection finds out nothing more: every rejection the server
    // sends from now on is shown.
    if (step == Step::Failed || step == Step::Closed)
        session_.client().stopDetecting();
    // The failure has been said: what it leaves on its way is forgotten, and
    // only the operator's own commands among it get a line of their own.
    if (step == Step::Failed)
        session_.forgetCommands(QStringLiteral("the connection failed first"));
    step_ = step;
    emit stepChanged(step);
}

void ConnectionSequence::close() {
    if (step_ == Step::Closed)
        return;
    end(Step::Closed);
}

void ConnectionSequence::start() {
    if (step_ != Step::NotStarted)
        return;
    session_.report(LineKind::Banner,
                    QStringLiteral("Bellwick - Build ") + QString::number(version::build));
    session_.report(LineKind::Banner,
                    QStringLiteral("Remote console for GoldSrc servers, by [Quire]Vantor"));
    if (!session_.startupNotice().isEmpty())
        session_.report(LineKind::Hint, session_.startupNotice());
    session_.report(LineKind::Blank, QString());

    // The channel keeps its own 5-second limit and always reports back through
    // rconOpened; this step's deadline passes unheeded.
    enter(Step::OpeningChannel, kWait);
    if (step_ == Step::OpeningChannel && !session_.openChannel())
        end(Step::Failed);
}

void ConnectionSequence::channelOpened(bool open) {
    if (step_ != Step::OpeningChannel)
        return;
    if (!open) {
        end(Step::Failed);
        return;
    }
    checkPassword();
}

void ConnectionSequence::checkPassword() {
    session_.report(LineKind::Step, QStringLiteral("Trying rcon. . ."));
    ConsoleState& state = session_.state;
    state.waiting = true;
    // Where the address book leaves the dialect open, the first answers tell it.
    session_.probeDialect();
    session_.sendForSequence(session_.rosterCommand());
    // Barred before it went (this password was refused or unanswered
    // there before): the session has said so, and there is nothing to wait for.
    if (session_.client().passwordBarred()) {
        state.waiting = false;
        end(Step::Failed);
        return;
    }
    enter(Step::CheckingPassword, kWait);
}

void ConnectionSequence::recheck() {
    ConsoleState& state = session_.state;
    switch (step_) {
    case Step::CheckingPassword: {
        const RconClient::Verdict verdict = session_.client().verdict();
        if (verdict == RconClient::Verdict::Unknown)
            return;
        state.waiting = false;
        if (verdict == RconClient::Verdict::Refused) {
            session_.report(LineKind::Error, QStringLiteral("Bad rcon!"));
            beeper_.beep();
            end(Step::Failed);
            return;
        }
        session_.report(LineKind::Accepted, QStringLiteral("Good rcon :}"));
        announceLogAddress();
        return;
    }
    case Step::OpeningLogPort:
        if (session_.hearsLog())
            sendSelfTest();
        return;
    case Step::AwaitingSelfTest:
        if (!state.logHeard)
            return;
        state.waiting = false;
        session_.sendForSequence(QStringLiteral("log on"));
        requestMaps();
        return;
    case Step::RequestingMaps:
        if (!state.mapsListed)
            return;
        state.mapsListed = false;
        end(Step::Finished);
        session_.send(session_.rosterCommand());
        return;
    default:
        return;
    }
}

void ConnectionSequence::announceLogAddress() {
    session_.report(LineKind::Progress, QStringLiteral("Preparing port. . ."));
    session_.report(LineKind::Step, QStringLiteral("Telling server IP"));
    const QString local = localAddress_.towards(session_.rcon().serverAddress());
    if (local.isEmpty()) {
        // "logaddress  27776" would leave the server with nowhere to send.
        session_.report(LineKind::Error,
                        QStringLiteral("This machine has no address towards the server: its "
                                       "log cannot reach this console"));
        beeper_.beep();
        end(Step::Failed);
        return;
    }
    // The port is taken first, quietly, so the server is told the port that
    // was really bound. Its state is waited for but nothing is said either
    // way: the self-test tells whether log datagrams can arrive.
    if (!session_.listenForLog() && session_.logListener().bindFailed()) {
        // Waiting would only end in "No response!": say why now.
        session_.report(LineKind::Error,
                        QStringLiteral("The log port %1 is in use by another program: no "
                                       "players or chat can arrive")
                            .arg(session_.logListener().port()));
        beeper_.beep();
        end(Step::Failed);
        return;
    }
    session_.announceLogAddress(local);
    enter(Step::OpeningLogPort, kWait);
    recheck();
}

void ConnectionSequence::sendSelfTest() {
    session_.state.logHeard = false;
    session_.state.waiting = true;
    session_.sendSelfTest();
    session_.report(LineKind::Progress, QStringLiteral("Waiting for response. . ."));
    enter(Step::AwaitingSelfTest, kWait);
}

void ConnectionSequence::requestMaps() {
    // A server that never lists its maps must not be asked for ever.
    if (mapRequests_ == kMapRequests) {
        session_.report(LineKind::Error, QStringLiteral("No map list from this server"));
        end(Step::Finished);
        session_.send(session_.rosterCommand());
        return;
    }
    ++mapRequests_;
    session_.report(LineKind::Step, QStringLiteral("Requesting maps. . ."));
    session_.sendForSequence(QStringLiteral("maps *"));
    enter(Step::RequestingMaps, kWait);
    recheck();
}

void ConnectionSequence::nobodyListens() {
    session_.state.waiting = false;
    session_.report(LineKind::Error,
                    QStringLiteral("No response! Nothing listens at ") +
                        session_.target().hostPort() +
                        QStringLiteral(": the server is down or the port is wrong"));
    beeper_.beep();
    end(Step::Failed);
}

void ConnectionSequence::noResponse() {
    // This machine was told that nothing listens there: no password to blame.
    if (session_.client().unreachableSeen()) {
        nobodyListens();
        return;
    }
    session_.state.waiting = false;
    session_.report(LineKind::Error, QStringLiteral("No response!"));
    // A server that stays silent on a wrong password; a server whose dialect
    // is still unknown may be one of those.
    const std::optional<Dialect> dialect = session_.dialect();
    if (step_ == Step::CheckingPassword && (!dialect || rulesOf(*dialect).silentOnBadPassword)) {
        // Not tried again until the operator gives it again.
        session_.client().markUnanswered();
        session_.report(LineKind::Error,
                        QStringLiteral("A server without rcon challenge does not answer a "
                                       "wrong password: check the password"));
    }
    beeper_.beep();
    end(Step::Failed);
}

void ConnectionSequence::deadlinePassed() {
    switch (step_) {
    case Step::CheckingPassword:
    case Step::AwaitingSelfTest:
        noResponse();
        return;
    case Step::OpeningLogPort:
        sendSelfTest();
        return;
    case Step::RequestingMaps:
        requestMaps();
        return;
    default:
        return;
    }
}

} // namespace bw
