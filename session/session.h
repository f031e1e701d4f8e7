#pragma once

#include "net/loglistener.h"
#include "session/connectionsequence.h"
#include "session/conntarget.h"
#include "session/consolestate.h"
#include "session/logline.h"
#include "session/maskingoutput.h"
#include "session/output.h"
#include "session/playercommands.h"
#include "session/rconclient.h"
#include "session/replyhandler.h"
#include "session/roster.h"
#include "session/secrets.h"
#include "wire/commandline.h"
#include "wire/dialect.h"

#include <QStringListModel>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace bw {

class BanLists;
class Beeper;
class PlayerRefresh;
class QuietQuery;
class ServerWords;
class Clock;
class Dialogs;
class HostLookup;
class ProcessControl;
class SocketsLayer;

// Everything the console window does that needs no widget: the rcon channel,
// this console's place on the log port, the state, the roster and map list,
// the connection sequence and the actions on maps and players. The window
// wires its widgets to this and shows what it reports.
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
        // The passwords servers refused, shared by every sender of the program.
        PasswordGuard& guard;
    };

    ConsoleSession(SessionOutput& output, const Services& services, const ConnTarget& target,
                   QObject* parent = nullptr);
    ~ConsoleSession() override;

    // State and lists, read by the window and by tests.
    ConsoleState state;
    Roster& roster() { return roster_; }
    QStringListModel& maps() { return maps_; }
    RconClient& client() { return client_; }
    const RconClient& client() const { return client_; }
    RconChannel& rcon() { return client_.channel(); }
    LogListener& logListener() { return logs_; }
    const ConnTarget& target() const { return target_; }
    ConnectionSequence& sequence() { return sequence_; }
    // Every secret this console knows; what shows or keeps its text masks here.
    SecretRegistry& secrets() { return secrets_; }

    // Reports a line of the program's own, masked like every other.
    void report(LineKind kind, const QString& text) { output_.line(kind, text); }
    // Forgets what the client has on its way or waiting; each typed command
    // among it gets its red line, saying `why` it got no answer.
    void forgetCommands(const QString& why);

    // The dialect the server speaks: chosen in the address book, or found by
    // the client; none while it is not known yet.
    std::optional<Dialect> dialect() const { return client_.dialect(); }
    // The dialect composed commands are written for: the 2000-era shape, the
    // strictest, while the server's is not known.
    Dialect writingDialect() const { return dialect().value_or(Dialect::Classic); }
    // The command whose answer lists the players.
    QString rosterCommand() const;
    // Starts finding the dialect where the book leaves it open.
    void probeDialect() { client_.detect(); }
    bool probing() const { return client_.detecting(); }

    // Starts opening the rcon channel towards the target. False, with a red
    // line, when the port is no port; otherwise rconOpened() tells the outcome
    // within the 5-second limit.
    bool openChannel();
    // Sends a command with its echo in the main log; a command that cannot go
    // gets a red line saying why instead, and so does one left without an
    // answer, whenever it was typed.
    void send(const QString& txt);
    // The same for the connection sequence's own commands: their silence is
    // the sequence's to tell.
    void sendForSequence(const QString& txt);
    void answerLine(const QString& line);
    // The caller takes the answer as over: a plain answer's unfinished line
    // is read now, as the datagram that ends the answer would have it read.
    void endAnswer() { client_.endAnswer(); }
    void logLine(const QString& line);
    // Starts the connection sequence; it runs on from the event loop.
    void init();
    // A line the banner shows under the program's name (the window's word on
    // its local commands); none by default.
    void setStartupNotice(const QString& notice) { startupNotice_ = notice; }
    const QString& startupNotice() const { return startupNotice_; }
    // Runs the connection sequence again in the same console: whatever the
    // old one waited for ends, both channels close, the state, roster and map
    // list start afresh, and the panes keep every line. After a refused
    // password it first asks for another (setPasswordPrompt); the refused one
    // is never sent again. Does nothing once the console is closed.
    void reconnect();

    // What the console asks the server quietly, beside what the operator
    // types: the player table after each connection sequence and every
    // PlayerRefresh::kPeriod after, and the server's own words (cvarlist,
    // cmdlist) once per connection. Both off until turned on: a session
    // nobody watches asks nothing of its own.
    struct QuietReads {
        bool players = false;
        bool serverNames = false;
    };
    void setQuietReads(QuietReads reads) { quietReads_ = reads; }
    QuietQuery& quietQuery() { return *quiet_; }
    // The server's ban lists, read on demand.
    BanLists& banLists() { return *bans_; }
    PlayerRefresh& playerRefresh() { return *refresh_; }
    ServerWords& serverWords() { return *words_; }

    // Where reconnect gets a new password after a refusal: the prompt calls
    // back with one, or with none when the operator gives none.
    using PasswordGiven = std::function<void(std::optional<QString> password)>;
    using PasswordPrompt = std::function<void(const QString& refused, PasswordGiven given)>;
    void setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    // Answer lines are offered to the tap first; a line it returns true for
    // is taken by it and goes no further (not shown, not handled). A quiet
    // query collects its answer this way.
    using AnswerTap = std::function<bool(const QString& line)>;
    void setAnswerTap(AnswerTap tap) { answerTap_ = std::move(tap); }
    // Sends a command as send does, but without its echo in the main
    // log. False, with nothing sent, when it cannot go.
    bool sendQuiet(const QString& txt);

    // Takes this console's place on the log port, for its server's address
    // and port. True once the port is bound and this console hears it.
    bool listenForLog();
    bool hearsLog() const;
    // Sends the self-test datagram through the log port to this console.
    void sendSelfTest();

    // The operator's actions.
    void changeMap(const QString& map);
    // kick #<userid> [reason]; by name where the server lists players
    // without user ids. The reason goes as the engine takes it: the rest of
    // the command, one quoted argument where the server quotes every word.
    void kickPlayer(int row, const QString& reason = {});
    // banid <minutes> <unique id>, then kick #<userid>; a permanent ban
    // (0 minutes) is written with writeid so that it outlives a restart.
    void banPlayer(int row, int minutes);
    void banAndKickPlayer(int row) { banPlayer(row, 0); }
    // addip <minutes> <address>, then writeip when permanent.
    void banAddress(int row, int minutes);
    // Why the action cannot be done for the row, for the operator to read;
    // empty when it can. The actions themselves check again.
    QString kickRefusal(int row) const;
    QString banRefusal(int row) const;
    QString banAddressRefusal(int row) const;
    // The command whose quiet answer refreshes the player table.
    QString playerTableCommand() const;
    // Whether a quiet question may go now: the console is connected, its
    // sequence is over, and no answer of its own is awaited or being read.
    bool idleForQuietQuestion() const;
    // The whole answer to a player table asked quietly; `cutShort` when the
    // collection ended before the answer did.
    void readQuietTable(const QStringList& lines, bool cutShort) {
        replies_.readQuietAnswer(lines, cutShort);
    }
    // Whether a quiet player table's lines so far are its whole answer.
    bool quietTableWhole(const QStringList& lines) const {
        return replies_.quietAnswerWhole(lines);
    }
    bool mapChangePending() const { return mapChangePending_; }

    // Tells the server to send its log to `address` at the log port: beside its
    // other log targets where it keeps several, instead of them where not.
    void announceLogAddress(const QString& address);

    // The window is closing: undo what this console changed on the server's
    // log targets (and nothing else), end every wait at once, and stop
    // listening.
    void close();
    bool isClosed() const { return closed_; }

signals:
    // openChannel() has ended: the channel is open, or the failure is reported.
    void rconOpened(bool open);
    // The server's address is known (rcon().serverAddress()), before
    // anything is sent to it.
    void serverResolved();
    // Every line of one rcon datagram has been handled.
    void answerRead();
    // One datagram of an answer has been read (a challenge number, a
    // refused request and a split piece that completes nothing are none).
    // `lines` are the lines it completed, as the server sent them: no pane
    // prefix, no masking, the plain engine's colour codes removed. `ended`
    // when it marks the end of the answer, as the plain engine's empty
    // print does.
    void answerLines(const QStringList& lines, bool ended);
    // Every line of one log datagram has been handled.
    void logRead();
    // probeDialect has found what the server speaks.
    void dialectFound(bw::Dialect dialect);
    // A command is about to go to the server (its echo is in the pane).
    void commandSending(const QString& command);
    // The map the server plays, as far as this console knows: a changelevel
    // sent from here, or the log's "Started map".
    void mapNamed(const QString& map);
    // A ban went out from this console (by id or by address): a list of the
    // server's bans shown somewhere is out of date.
    void banChanged();

private:
    void answerArrived(const RconClient::Answer& answer);
    void dialectKnown(Dialect dialect);
    void logDatagram(const QByteArray& datagram);
    // `text` as it goes into a command the program composes, by the one rule
    // of the server's dialect (as strict as the 2000-era one's while the
    // dialect is not known): none, with a red line saying why `what` cannot
    // go, when the server would not read back exactly `text`.
    std::optional<QString> argument(const QString& what, const QString& text,
                                    ArgumentRole role = ArgumentRole::Word);
    // False, with a red line saying why, when nothing can go to the server.
    bool canSend();
    // The roster's row, or null when there is none.
    const Player* playerAt(int row) const;
    // Sends the commands in order, or shows the refusal as a red line; true
    // when something went.
    bool sendAll(const PlayerCommands& commands);
    void opened(bool open);
    // Starts or stops the quiet reads as the connection sequence moves on.
    void sequenceMoved(ConnectionSequence::Step step);
    void mapChangeDue();
    void restart();
    // The command that undoes this console's log target on the server, when
    // it has one to undo and no other console here still listens; forgets it.
    std::optional<QString> logTargetUndo();
    // The "<- " line of a command about to go.
    void echo(const QString& command);
    void sendAs(const QString& txt, bool quiet);
    bool tapped(const QString& line) { return answerTap_ && answerTap_(line); }

    SecretRegistry secrets_;
    MaskingOutput output_;
    Beeper& beeper_;
    Clock& clock_;
    Dialogs& dialogs_;
    LogListener& logs_;
    ConnTarget target_;
    QString startupNotice_;
    Roster roster_;
    QStringListModel maps_;
    ReplyHandler replies_;
    LogLineHandler loglines_;
    RconClient client_;
    ConnectionSequence sequence_;
    int logSubscription_ = 0;
    bool opening_ = false;
    bool mapChangePending_ = false;
    // The map a change waits to go to, as the changelevel writes it.
    QString pendingMap_;
    QTimer mapChangeTimer_;
    // Counts connections: a question asked during one is void in the next.
    int connection_ = 0;
    bool closed_ = false;
    AnswerTap answerTap_;
    PasswordPrompt passwordPrompt_;
    // The quiet readers: declared last, so they go first, the query they
    // ask through after its askers, while the answer path is still here.
    QuietReads quietReads_;
    std::unique_ptr<QuietQuery> quiet_;
    std::unique_ptr<BanLists> bans_;
    std::unique_ptr<PlayerRefresh> refresh_;
    std::unique_ptr<ServerWords> words_;
};

} // namespace bw
