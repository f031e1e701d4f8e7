// Running the connection sequence again in a console that stays open.

#include "session/connectionsequence.h"
#include "session/palette.h"
#include "session/session.h"

namespace bw {

void ConnectionSequence::restart() {
    deadline_.stop();
    step_ = Step::NotStarted;
    emit stepChanged(step_);
    start();
}

void ConsoleSession::reconnect() {
    if (closed_)
        return;
    // The old sequence and its waits end first, so nothing the channels do
    // while they close can move it on.
    sequence_.close();
    opening_ = false;
    openDeadline_.stop();
    // A map change still waiting out its warning belongs to the old
    // connection; the operator starts a new one if it is still wanted.
    mapChangeTimer_.stop();
    mapChangePending_ = false;
    rcon_.close();
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
    state = ConsoleState{};
    // The sequence fills both lists again from the server's answers.
    roster_.names()->setStringList({});
    roster_.uniqueIds()->setStringList({});
    roster_.userIds()->setStringList({});
    maps_.setStringList({});
    addline(QStringLiteral("!> Reconnecting to ") + target_.hostPort(), colour::Brown);
    sequence_.restart();
}

} // namespace bw
