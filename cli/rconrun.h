#pragma once

#include "cli/output.h"
#include "net/hostlookup.h"
#include "platform/clock.h"
#include "session/conntarget.h"
#include "session/rconclient.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace bw::cli {

enum ExitCode : int {
    Answered = 0,
    BadUsage = 1,
    Refused = 2,
    NoAnswer = 3,
};

// One run of the program: open the channel, send the commands one at a time
// through an rcon client, and print each answer once the server has gone
// quiet. Nothing waits inside the event loop; finished() tells the exit code.
// A script changes nothing on the server's log targets, so there is nothing
// to undo at the end.
class RconRun : public QObject {
    Q_OBJECT
public:
    // An answer is over when no datagram has come for this long.
    static constexpr std::chrono::milliseconds kQuiet{300};

    RconRun(const ConnTarget& target, const QStringList& commands,
            std::chrono::milliseconds timeout, Output& output, QObject* parent = nullptr);
    ~RconRun() override;

    void start();

signals:
    void finished(int exitCode);

private:
    enum class Phase { Idle, Awaiting, Collecting, Done };

    void opened(bool open);
    void send(const QString& command);
    void sendNext();
    void answerArrived(const RconClient::Answer& answer);
    void datagramRead();
    void quietPassed();
    void answerEnded();
    void refused(const RconClient::Answer& answer);
    void deadlinePassed();
    void finish(int code);

    ConnTarget target_;
    QStringList commands_;
    std::chrono::milliseconds timeout_;
    Output& output_;

    SystemClock clock_;
    QtHostLookup lookup_;
    RconClient client_;

    Phase phase_ = Phase::Idle;
    // The first answer of an auto run only proves the password and tells
    // the dialect; it is not printed.
    bool proving_ = false;
    bool answeredOnce_ = false;
    bool refusal_ = false;
    qsizetype next_ = 0;
    QStringList lines_;
    QTimer quiet_;
    QTimer deadline_;
};

} // namespace bw::cli
