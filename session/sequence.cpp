// The connection sequence the console runs once, right after it has shown.

#include "session/session.h"
#include "net/logchannel.h"
#include "platform/beeper.h"
#include "platform/clock.h"

#include <QScopeGuard>
#include <bellwick/version.h>

namespace bw {

using std::chrono::milliseconds;

void ConsoleSession::init() {
    // However the sequence ends, nothing may be left waiting for a marker.
    const auto clearWaiting = qScopeGuard([this] { state.waiting = false; });
    const milliseconds fiveSeconds = clock_.limit(milliseconds(5000));

    addline(QStringLiteral("Bellwick - Build ") + QString::number(version::build), 3);
    addline(QStringLiteral("Remote console for GoldSrc servers, by [Quire]Vantor"), 3);
    addline(QString(), 4);

    if (!openrcon())
        return;

    // Password check. Any answer but the refusal proves the password.
    addline(QStringLiteral("<- Trying rcon. . ."), 2);
    state.rconpass = target_.password;
    state.waiting = true;
    sendstring(QStringLiteral("users"));
    WaitEnd end = waitFor([this] { return !state.reply.isEmpty(); }, fiveSeconds, true);
    state.waiting = false;
    if (end == WaitEnd::Closed)
        return;
    if (end == WaitEnd::Deadline) {
        addline(QStringLiteral("!> No response!"), 4);
        beeper_.beep();
        return;
    }
    if (state.reply == u"b") {
        addline(QStringLiteral("!> Bad rcon!"), 4);
        beeper_.beep();
        return;
    }
    addline(QStringLiteral("-> Good rcon :}"), 9);
    state.reply.clear();

    // Tell the server where to send its log.
    addline(QStringLiteral("!> Preparing port. . ."), 6);
    addline(QStringLiteral("<- Telling server IP"), 2);
    if (!modip_.startsockets())
        return;
    const QString local = modip_.localaddress(target_.host);
    // A failure above has shown a modal box, and the window may have closed meanwhile.
    if (!modip_.stopsockets() || closed_)
        return;
    sendstring(QStringLiteral("logaddress ") + local + QStringLiteral(" 27776"));
    if (closed_ || !logch_)
        return;

    // Log channel: its state is waited for but nothing is said either way;
    // the self-test tells whether log datagrams can arrive.
    logch_->setServerAddress(rcon_.serverAddress());
    logch_->open();
    end = waitFor([this] { return logch_ && logch_->state() == 1; }, fiveSeconds);
    if (end == WaitEnd::Closed || !logch_)
        return;

    state.waiting = true;
    logch_->sendSelfTest();
    addline(QStringLiteral("!> Waiting for response. . ."), 6);
    end = waitFor([this] { return state.reply == u"a"; }, fiveSeconds);
    state.waiting = false;
    if (end == WaitEnd::Closed)
        return;
    if (state.reply != u"a") {
        addline(QStringLiteral("!> No response!"), 4);
        beeper_.beep();
        return;
    }

    sendstring(QStringLiteral("log on"));

    // Ask for the maps until a map line has come back.
    for (;;) {
        if (closed_)
            return;
        addline(QStringLiteral("<- Requesting maps. . ."), 2);
        sendstring(QStringLiteral("maps *"));
        end = waitFor([this] { return state.gotmaps; }, fiveSeconds);
        if (end == WaitEnd::Closed)
            return;
        if (state.gotmaps)
            break;
    }

    state.gotmaps = false;
    sendstring(QStringLiteral("users"));
}

} // namespace bw
