// Running the connection sequence again in a console that stays open.

#include "session/connectionsequence.h"
#include "session/quietquery.h"
#include "session/serverwords.h"
#include "session/session.h"

#include <QPointer>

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
    // What the server said of its words, and a quiet question on its way,
    // belong to the connection that ends here.
    words_->forget();
    quiet_->stop();
    if (!client_.passwordBarred()) {
        restart();
        return;
    }
    // A refused password is never tried again, this one nor any other the
    // server refused: the sequence starts over only with another one. One a
    // silent server did not answer may be given again.
    if (!passwordPrompt_) {
        report(LineKind::Error, QStringLiteral("Not reconnected: the password is not sent again"));
        return;
    }
    QPointer<ConsoleSession> self(this);
    passwordPrompt_(client_.password(), [self](std::optional<QString> password) {
        if (!self || self->closed_)
            return;
        if (!password || self->client_.refusedHere(*password)) {
            self->report(LineKind::Error,
                         QStringLiteral("Not reconnected: the server refused that password, "
                                        "and it is not sent again"));
            return;
        }
        self->target_.password = *password;
        self->secrets_.add(*password);
        self->client_.setPassword(*password);
        self->client_.passwordGivenAgain();
        self->restart();
    });
}

void ConsoleSession::restart() {
    // The old sequence and its waits end first, so nothing the channels do
    // while they close can move it on.
    sequence_.close();
    opening_ = false;
    ++connection_;
    // A map change still waiting out its warning belongs to the old
    // connection; the operator starts a new one if it is still wanted.
    mapChangeTimer_.stop();
    mapChangePending_ = false;
    // A server that keeps several log targets is asked to drop this one, as
    // on close; the sequence adds it again. Only with a password the server
    // took on this connection: a new one, not yet proved, would cost a
    // refusal more when it is wrong, since this request's answer is never read.
    if (client_.rules().logTargetRemove[0] != u'\0' &&
        client_.verdict() == RconClient::Verdict::Accepted) {
        if (const std::optional<QString> undo = logTargetUndo()) {
            echo(*undo);
            client_.sendBeforeClose(*undo);
        }
    }
    client_.forgetLogTarget();
    // What the operator typed and still waits on goes with the old
    // connection: each gets its red line rather than silence.
    forgetCommands(QStringLiteral("reconnected before it came"));
    replies_.answerEnded();
    client_.close();
    if (logSubscription_) {
        logs_.unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
    state = ConsoleState{};
    // The dialect is found again, unless the book names it; so is the challenge.
    client_.setDialect(target_.protocol);
    replies_.setDialect(dialect().value_or(Dialect::Classic));
    // The sequence fills both lists again from the server's answers.
    roster_.clear();
    maps_.setStringList({});
    report(LineKind::Progress, QStringLiteral("Reconnecting to ") + target_.hostPort());
    sequence_.restart();
}

} // namespace bw
