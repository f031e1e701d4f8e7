#pragma once

#include "net/localaddress.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace bw {

class Beeper;
class Clock;
class ConsoleSession;

// The connection sequence a console runs once, right after it has shown:
// open the rcon channel, prove the password, tell the server where to log,
// open the log port, prove this console hears it, switch logging on, fetch the
// maps and the players. Each step is a state; each wait is a deadline timer
// that the step's own events can end early. Closing the window moves it to
// its final state at once, from any step.
class ConnectionSequence : public QObject {
    Q_OBJECT
public:
    enum class Step {
        NotStarted,
        OpeningChannel,   // the rcon channel resolves the host (5 s)
        CheckingPassword, // "users" ("status" on the open engine) is out; any answer but
                          // the refusal proves it (5 s)
        OpeningLogPort,   // the log port binds (5 s)
        AwaitingSelfTest, // the self-test datagram comes back (5 s)
        RequestingMaps,   // "maps *" until a map line arrives (5 s a try, five tries)
        Finished,         // the last "users" (or "status") is out
        Failed,           // ended early; the reason is in the main log
        Closed,           // the window closed
    };
    Q_ENUM(Step)

    ConnectionSequence(ConsoleSession& session, Beeper& beeper, Clock& clock,
                       LocalAddress localAddress, QObject* parent = nullptr);

    void start();
    // Back to the beginning and start again: any wait ends, and the whole
    // sequence runs as if for the first time.
    void restart();
    // The window is closing: every wait ends now and nothing more is sent.
    void close();

    Step step() const { return step_; }
    // A step that waits for the server or the log port.
    bool isWaiting() const;

signals:
    void stepChanged(bw::ConnectionSequence::Step step);

private:
    void enter(Step step, std::chrono::milliseconds limit);
    void end(Step step);
    void recheck();
    void deadlinePassed();
    void channelOpened(bool open);
    void checkPassword();
    void announceLogAddress();
    void sendSelfTest();
    void requestMaps();
    void noResponse();
    void nobodyListens();

    ConsoleSession& session_;
    Beeper& beeper_;
    Clock& clock_;
    LocalAddress localAddress_;
    Step step_ = Step::NotStarted;
    int mapRequests_ = 0;
    QTimer deadline_;
};

} // namespace bw
