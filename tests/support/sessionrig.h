#pragma once

// A console session without a window, wired to test doubles for every
// platform seam, against a practice server of its own on loopback.

#include "net/doubles/fakesocketslayer.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "practice/practiceserver.h"
#include "session/doubles/recordingoutput.h"
#include "session/passwordguard.h"
#include "session/session.h"

#include <QTest>
#include <memory>

namespace bw::test {

struct SessionRig {
    explicit SessionRig(practice::Dialect dialect = practice::Dialect::Classic) {
        server.setDialect(dialect);
        server.setPort(0);
        server.setPassword(QStringLiteral("pw"));
        server.setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        if (!server.start())
            qFatal("practice server did not start");
        sockets.route = QHostAddress(QHostAddress::LocalHost);
        session = std::make_unique<ConsoleSession>(
            panes,
            ConsoleSession::Services{beeper, clock, dialogs, process, sockets, lookup, logs, guard},
            parseTarget(QStringLiteral("127.0.0.1:%1 pw").arg(server.port())));
    }
    // Runs the connection sequence; true once it has finished.
    bool runSequence() {
        session->init();
        return QTest::qWaitFor([&] { return !session->sequence().isWaiting(); }, 20000) &&
               session->sequence().step() == ConnectionSequence::Step::Finished;
    }
    // Every line reported, as "kind: text".
    QStringList mainLines() const { return panes.written(); }

    practice::PracticeServer server;
    RecordingOutput panes;
    CountingBeeper beeper;
    FastClock clock{10};
    RecordingDialogs dialogs;
    RecordingProcessControl process;
    FakeSocketsLayer sockets;
    QtHostLookup lookup;
    PasswordGuard guard;
    LogListener logs{0};
    std::unique_ptr<ConsoleSession> session;
};

} // namespace bw::test
