#include "session/serverwords.h"

#include "platform/clock.h"
#include "session/quietquery.h"
#include "session/session.h"

namespace bw {

ServerWords::ServerWords(ConsoleSession& session, QuietQuery& quiet, Clock& clock, QObject* parent)
    : QObject(parent), session_(session), quiet_(quiet), clock_(clock) {
    wait_.setSingleShot(true);
    connect(&wait_, &QTimer::timeout, this, &ServerWords::askNext);
    // Asked only once the server's answers have stopped coming.
    connect(&session_, &ConsoleSession::answerRead, this, [this] {
        if (wait_.isActive())
            wait_.start();
    });
    // An answer to the console's own command is on the way: the wait starts
    // again.
    connect(&session_, &ConsoleSession::commandSending, this, [this] {
        if (wait_.isActive())
            wait_.start(patience());
    });
}

void ServerWords::start() {
    names_.clear();
    due_ = {QStringLiteral("cvarlist"), QStringLiteral("cmdlist")};
    wait_.start(patience());
}

void ServerWords::forget() {
    due_.clear();
    wait_.stop();
    names_.clear();
}

int ServerWords::patience() const {
    return static_cast<int>(clock_.limit(QuietQuery::kFirstAnswer).count());
}

void ServerWords::askNext() {
    if (due_.isEmpty() || quiet_.isCollecting())
        return;
    const QString command = due_.first();
    const bool asked = quiet_.ask(command, [this, command](const QStringList& lines) {
        if (quiet_.interrupted()) {
            // The console sent something of its own meanwhile: what came may
            // be its answer. Ask again once the server has gone quiet.
            if (!due_.isEmpty())
                wait_.start(patience());
            return;
        }
        due_.removeOne(command);
        for (const QString& name : listedNames(lines)) {
            if (!names_.contains(name))
                names_.append(name);
        }
        askNext();
    });
    if (!asked)
        due_.clear();
}

} // namespace bw
