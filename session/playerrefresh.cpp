/*
 * Asks for the player table again and again on one single-shot timer, which due() rearms after
 * each try until stop() is called or the session is found closed. The answer returns later through
 * callbacks, apart from the timer.
 */
#include "session/playerrefresh.h"

#include "platform/clock.h"
#include "session/quietquery.h"
#include "session/session.h"

#include <QPointer>

namespace bw {

PlayerRefresh::PlayerRefresh(ConsoleSession& session, QuietQuery& quiet, Clock& clock,
                             QObject* parent)
    : QObject(parent), session_(session), quiet_(quiet), clock_(clock) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PlayerRefresh::due);
}

void PlayerRefresh::start(std::chrono::milliseconds first) {
    running_ = true;
    timer_.start(clock_.limit(first));
}

void PlayerRefresh::stop() {
    running_ = false;
    timer_.stop();
}

void PlayerRefresh::due() {
    if (!running_)
        return;
    if (session_.isClosed()) {
        stop();
        return;
    }
    // An unset hold_ means no hold; it is tested first because calling an empty std::function
    // throws.
    if ((hold_ && hold_()) || quiet_.isCollecting() || !session_.idleForQuietQuestion()) {
        timer_.start(clock_.limit(kRetry));
        return;
    }
    // The session may be destroyed before the answer comes; the guarded pointer is then null and
    // neither callback touches it.
    QPointer<ConsoleSession> session(&session_);
    QuietQuery* quiet = &quiet_;
    const bool asked = quiet_.ask(
        session_.playerTableCommand(),
        [session, quiet](const QStringList& lines) {
            if (session && !session->isClosed())
                session->readQuietTable(lines, quiet->interrupted());
        },
        [session](const QStringList& lines) { return session && session->quietTableWhole(lines); });
    if (asked)
        ++asked_;
    timer_.start(clock_.limit(asked ? kPeriod : kRetry));
}

} // namespace bw
