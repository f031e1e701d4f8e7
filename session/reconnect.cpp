// Running the connection sequence again in a console that stays open.

#include "session/connectionsequence.h"
#include "session/palette.h"
#include "session/session.h"

namespace bw {

void ConnectionSequence::restart() {
    deadline_.stop();
    mapRequests_ = 0;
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
    // A server that keeps several log targets is asked to drop this one, as
    // on close; the sequence adds it again.
    if (!logTarget_.isEmpty() && rcon_.isOpen())
        sendstring(QStringLiteral("logaddress_del ") + logTarget_);
    logTarget_.clear();
    answerQuiet_.stop();
    replies_.answerEnded();
    rcon_.close();
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
    state = ConsoleState{};
    // The dialect is found again, unless the book names it; so is the challenge.
    dialect_ = target_.protocol;
    replies_.setDialect(dialect_.value_or(Dialect::Classic));
    probing_ = false;
    sentWhileProbing_.clear();
    probeRejectsExpected_ = 0;
    challenge_.reset();
    challengeAsked_ = false;
    awaitingChallenge_.clear();
    lastCommand_.clear();
    resendAfterChallenge_ = false;
    resent_ = false;
    joiner_ = SplitJoiner{};
    printPending_.clear();
    logTarget_.clear();
    answerQuiet_.stop();
    // The sequence fills both lists again from the server's answers.
    roster_.clear();
    maps_.setStringList({});
    addline(QStringLiteral("!> Reconnecting to ") + target_.hostPort(), colour::Brown);
    sequence_.restart();
}

} // namespace bw
