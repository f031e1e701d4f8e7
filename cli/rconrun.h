#pragma once

#include "cli/output.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"
#include "session/session.h"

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
// through a console session, and print each answer once the server has gone
// quiet. Nothing waits inside the event loop; finished() tells the exit code.
//
// The session's close() is never called: it points the server's log back at
// the server, which is the window's leave-taking, not a script's.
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
    class NoBeeper final : public Beeper {
    public:
        void beep() override {}
    };
    // A command-line run composes no command that needs the operator's yes.
    class NoDialogs final : public Dialogs {
    public:
        void message(const QString&, Closed closed) override;
        void information(const QString&, Closed closed) override;
        void ask(const QString&, Answered answered) override;
    };

    enum class Phase { Idle, Awaiting, Collecting, Done };

    void opened(bool open);
    void send(const QString& command);
    void sendNext();
    void linesRead(const QStringList& lines, bool ended);
    void datagramRead();
    void quietPassed();
    void answerEnded();
    void deadlinePassed();
    void finish(int code);

    ConnTarget target_;
    QStringList commands_;
    std::chrono::milliseconds timeout_;
    Output& output_;

    SystemClock clock_;
    NoBeeper beeper_;
    NoDialogs dialogs_;
    RealProcessControl process_;
    PosixSocketsLayer sockets_;
    QtHostLookup lookup_;
    LogListener logs_;
    ConsoleSession session_;

    Phase phase_ = Phase::Idle;
    // The first answer of an auto run only proves the password and tells
    // the dialect; it is not printed.
    bool proving_ = false;
    bool answeredOnce_ = false;
    qsizetype next_ = 0;
    QStringList lines_;
    QTimer quiet_;
    QTimer deadline_;
};

} // namespace bw::cli
