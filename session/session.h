#pragma once

#include "session/connstring.h"
#include "session/consolestate.h"
#include "session/panes.h"
#include "session/roster.h"
#include "net/logchannel.h"
#include "session/logline.h"
#include "net/modip.h"
#include "net/rconchannel.h"
#include "session/replyhandler.h"

#include <QPointer>
#include <QStringListModel>
#include <functional>
#include <optional>

namespace bw {

class Beeper;
class Clock;
class Dialogs;
class HostLookup;
class ProcessControl;
class SocketsLayer;

// Everything the console window does that needs no widget: the two channels,
// the state variables, the roster and map list, the connection sequence and
// the actions on maps and players. The window wires its widgets to this and
// provides the panes.
class ConsoleSession : public QObject {
    Q_OBJECT
public:
    // The platform seams a console works through.
    struct Services {
        Beeper& beeper;
        Clock& clock;
        Dialogs& dialogs;
        ProcessControl& process;
        SocketsLayer& sockets;
        HostLookup& lookup;
    };

    ConsoleSession(Panes& panes, const Services& services, const QString& connstring,
                   QObject* parent = nullptr);
    ~ConsoleSession() override;

    // State variables and lists, read by the window and by tests.
    ConsoleState state;
    Roster& roster() { return roster_; }
    QStringListModel& maps() { return maps_; }
    RconChannel& rcon() { return rcon_; }
    LogChannel* logChannel() { return logch_; }

    void addline(const QString& text, int colour) { panes_.addline(text, colour); }
    void addtalk(const QString& text, int colour) { panes_.addtalk(text, colour); }

    bool openrcon();
    void sendstring(const QString& txt);
    void replyline(const QString& line);
    void logline(const QString& line);
    void init();

    // The operator's actions.
    void changeMap(const QString& map);
    void kickPlayer(int row);
    void banAndKickPlayer(int row);

    // The window is closing: tell the server to stop sending its log here,
    // end every wait at once, and stop listening.
    void close();
    bool isClosed() const { return closed_; }
    // How many waits are on the stack right now.
    int waitDepth() const { return waitDepth_; }
    bool mapChangePending() const { return mapChangePending_; }

    enum class WaitEnd { Met, Deadline, Closed };
    // Sleeps in the event loop until `condition` holds, `limit` has passed
    // (none: no limit) or the window closes. `testFirst` tests the condition
    // before each pass's events instead of after them.
    WaitEnd waitFor(const std::function<bool()>& condition,
                    std::optional<std::chrono::milliseconds> limit, bool testFirst = false);

private:
    void rconDatagram(const QString& text);
    void logDatagram(const QString& text);

    Panes& panes_;
    Beeper& beeper_;
    Clock& clock_;
    Dialogs& dialogs_;
    ModIP modip_;
    ConnTarget target_;
    Roster roster_;
    QStringListModel maps_;
    ReplyHandler replies_;
    LogLineHandler loglines_;
    RconChannel rcon_;
    QPointer<LogChannel> logch_;
    bool closing_ = false;
    bool closed_ = false;
    int waitDepth_ = 0;
    bool mapChangePending_ = false;
};

} // namespace bw
