#pragma once

#include "net/loglistener.h"
#include "net/rconchannel.h"
#include "session/connectionsequence.h"
#include "session/conntarget.h"
#include "session/consolestate.h"
#include "session/logline.h"
#include "session/panes.h"
#include "session/replyhandler.h"
#include "session/roster.h"

#include <QStringListModel>
#include <QTimer>
#include <functional>

namespace bw {

class Beeper;
class Clock;
class Dialogs;
class HostLookup;
class ProcessControl;
class SocketsLayer;

// Everything the console window does that needs no widget: the rcon channel,
// this console's place on the log port, the state, the roster and map list,
// the connection sequence and the actions on maps and players. The window
// wires its widgets to this and provides the panes.
//
// Nothing here waits inside the event loop: every wait is a state with a
// deadline timer, so each handler runs to its end before the next one starts.
class ConsoleSession : public QObject {
    Q_OBJECT
public:
    // The platform seams and shared services a console works through.
    struct Services {
        Beeper& beeper;
        Clock& clock;
        Dialogs& dialogs;
        ProcessControl& process;
        SocketsLayer& sockets;
        HostLookup& lookup;
        LogListener& logs;
    };

    ConsoleSession(Panes& panes, const Services& services, const ConnTarget& target,
                   QObject* parent = nullptr);
    ~ConsoleSession() override;

    // State and lists, read by the window and by tests.
    ConsoleState state;
    Roster& roster() { return roster_; }
    QStringListModel& maps() { return maps_; }
    RconChannel& rcon() { return rcon_; }
    LogListener& logListener() { return logs_; }
    const ConnTarget& target() const { return target_; }
    ConnectionSequence& sequence() { return sequence_; }

    void addline(const QString& text, int colour) { panes_.addline(text, colour); }
    void addtalk(const QString& text, int colour) { panes_.addtalk(text, colour); }

    // Starts opening the rcon channel towards the target. False, with a red
    // line, when the port is no port; otherwise rconOpened() tells the outcome
    // within the 5-second limit.
    bool openrcon();
    void sendstring(const QString& txt);
    void replyline(const QString& line);
    void logline(const QString& line);
    // Starts the connection sequence; it runs on from the event loop.
    void init();
    // Runs the connection sequence again in the same console: whatever the
    // old one waited for ends, both channels close without a word to the
    // server, the state, roster and map list start afresh, and the panes
    // keep every line. Does nothing once the console is closed.
    void reconnect();

    // Answer lines are offered to the tap first; a line it returns true for
    // is taken by it and goes no further (not shown, not handled). A quiet
    // query collects its answer this way.
    using AnswerTap = std::function<bool(const QString& line)>;
    void setAnswerTap(AnswerTap tap) { answerTap_ = std::move(tap); }
    // Sends a command as sendstring does, but without its echo in the main
    // log. False when there is no open channel.
    bool sendQuiet(const QString& txt);

    // Takes this console's place on the log port, for its server's address
    // and port. True once the port is bound and this console hears it.
    bool listenForLog();
    bool hearsLog() const;
    // Sends the self-test datagram through the log port to this console.
    void sendSelfTest();

    // The operator's actions.
    void changeMap(const QString& map);
    void kickPlayer(int row);
    void banAndKickPlayer(int row);
    bool mapChangePending() const { return mapChangePending_; }

    // The window is closing: tell the server to stop sending its log here,
    // end every wait at once, and stop listening.
    void close();
    bool isClosed() const { return closed_; }

signals:
    // openrcon() has ended: the channel is open, or the failure is reported.
    void rconOpened(bool open);
    // Every line of one rcon datagram has been handled.
    void answerRead();
    // Every line of one log datagram has been handled.
    void logRead();

private:
    void rconDatagram(const QByteArray& datagram);
    void logDatagram(const QByteArray& datagram);
    void rconStateChanged();
    void finishOpening();
    void mapChangeDue();

    Panes& panes_;
    Beeper& beeper_;
    Clock& clock_;
    Dialogs& dialogs_;
    LogListener& logs_;
    ConnTarget target_;
    Roster roster_;
    QStringListModel maps_;
    ReplyHandler replies_;
    LogLineHandler loglines_;
    RconChannel rcon_;
    ConnectionSequence sequence_;
    int logSubscription_ = 0;
    bool opening_ = false;
    QTimer openDeadline_;
    bool mapChangePending_ = false;
    QString pendingMap_;
    QTimer mapChangeTimer_;
    bool closed_ = false;
    AnswerTap answerTap_;
};

} // namespace bw
