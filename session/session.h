#pragma once

#include "net/loglistener.h"
#include "net/rconchannel.h"
#include "session/connectionsequence.h"
#include "session/conntarget.h"
#include "session/consolestate.h"
#include "session/logline.h"
#include "session/maskingpanes.h"
#include "session/panes.h"
#include "session/replyhandler.h"
#include "session/roster.h"
#include "wire/answerframe.h"
#include "wire/dialect.h"

#include <QStringListModel>
#include <QTimer>
#include <functional>
#include <optional>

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

    // The dialect the server speaks: chosen in the address book, or found by
    // probeDialect; none while it is not known yet.
    std::optional<Dialect> dialect() const { return dialect_; }
    // The command whose answer lists the players: the open engine has no
    // "users", only its status table.
    QString rosterCommand() const;
    // Asks for an rcon challenge. Until an answer tells which dialect the
    // server speaks, commands go out in the classic shape; a challenge answer
    // makes the server a challenge one (and what went out is sent again with
    // the challenge), an "l" answer a classic one, a "print" answer a plain one.
    void probeDialect();
    bool probing() const { return probing_; }

    // Starts opening the rcon channel towards the target. False, with a red
    // line, when the port is no port; otherwise rconOpened() tells the outcome
    // within the 5-second limit.
    bool openrcon();
    void sendstring(const QString& txt);
    void replyline(const QString& line);
    // The caller takes the answer as over: a plain answer's unfinished line
    // is read now, as the datagram that ends the answer would have it read.
    void endAnswer();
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

    // Tells the server to send its log to `address` at the log port: beside its
    // other log targets where it knows logaddress_add, instead of them where not.
    void announceLogAddress(const QString& address);

    // The window is closing: tell the server to stop sending its log here,
    // end every wait at once, and stop listening.
    void close();
    bool isClosed() const { return closed_; }

signals:
    // openrcon() has ended: the channel is open, or the failure is reported.
    void rconOpened(bool open);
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

private:
    void rconDatagram(const QByteArray& datagram);
    void readAnswer(const QByteArray& datagram);
    void readAnswerLines(const QList<QByteArray>& lines, const QByteArray& remainder);
    void readPlainPrint(const QByteArray& text);
    void challengeArrived(quint32 challenge);
    void rejected(const QByteArray& text);
    void found(Dialect dialect);
    void transmit(const QByteArray& command);
    void askChallenge();
    void logDatagram(const QByteArray& datagram);
    // False, with a red line naming what was refused, when `text` may not go
    // into a command the program composes.
    bool safeInCommand(const QString& what, const QString& text);
    void kickByName(const QString& name);
    void rconStateChanged();
    void finishOpening();
    void mapChangeDue();
    bool tapped(const QString& line) { return answerTap_ && answerTap_(line); }

    MaskingPanes panes_;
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
    QString logTarget_; // "address port" when added with logaddress_add

    std::optional<Dialect> dialect_;
    bool probing_ = false;
    QList<QByteArray> sentWhileProbing_;
    int probeRejectsExpected_ = 0;
    std::optional<quint32> challenge_;
    bool challengeAsked_ = false;
    QList<QByteArray> awaitingChallenge_;
    QByteArray lastCommand_;
    bool resendAfterChallenge_ = false;
    bool resent_ = false;
    SplitJoiner joiner_;
    QByteArray printPending_; // a plain answer's unfinished line
    QTimer answerQuiet_;
    bool opening_ = false;
    QTimer openDeadline_;
    bool mapChangePending_ = false;
    QString pendingMap_;
    QTimer mapChangeTimer_;
    bool closed_ = false;
    AnswerTap answerTap_;
};

} // namespace bw
