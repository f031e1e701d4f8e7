#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

namespace bw {

class Clock;
class ConsoleSession;

// Asks the server something without a trace in the panes: the command goes
// out without its echo, and the answer lines that follow are collected
// instead of shown, until the server has said nothing for kSilence, or
// sooner when the asker can tell from the lines that the answer is complete.
// The first line may take up to kFirstAnswer, for a server far away.
//
// The open engine's end mark does not end the collection: the datagrams of
// one answer may overtake each other on the way, so the mark can come before
// the rows it closes.
//
// Rcon answers carry nothing that ties them to the request, so a query is
// only asked while the console expects no other answer, and the collection
// ends early when the console sends something of its own: what the server
// says after that is shown as usual, and `done` is told that what it got may
// hold the answer to that command (interrupted()).
class QuietQuery : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QStringList& lines)>;
    // Whether the lines so far are the whole answer; asked after each
    // datagram.
    using Complete = std::function<bool(const QStringList& lines)>;
    static constexpr std::chrono::milliseconds kSilence{300};
    static constexpr std::chrono::milliseconds kFirstAnswer{2000};

    QuietQuery(ConsoleSession& session, Clock& clock, QObject* parent = nullptr);
    ~QuietQuery() override;

    // Sends `command` quietly and collects its answer; `done` gets the lines
    // once the answer has ended: by silence, or when `complete` says so.
    // False, and `done` is never called, when a query is already collecting
    // or there is no open channel.
    bool ask(const QString& command, Done done, Complete complete = {});
    bool isCollecting() const { return collecting_; }
    // Ends the collection now; `done` gets what has come so far, as
    // interrupted.
    void stop();
    // While `done` runs: the collection did not end by itself (stop(), or a
    // command the console sent meanwhile), so the lines may be incomplete or
    // another command's answer. The question is best asked again later.
    bool interrupted() const { return interrupted_; }
    // At most this many lines are kept of one answer; the rest is dropped.
    static constexpr int kMaxLines = 50000;

private:
    bool take(const QString& line);
    void finish();

    ConsoleSession& session_;
    Clock& clock_;
    QTimer silence_;
    bool collecting_ = false;
    bool interrupted_ = false;
    QStringList lines_;
    Done done_;
    Complete complete_;
};

// The names a server lists in its answer to "cvarlist" or "cmdlist": the
// first word of each line between the two rulers ("--------------") that
// frame the list, or, where the list has no rulers (the open engine), of
// each line before its count ("476 cvars"). An answer with neither (a server
// that does not know the command) lists nothing.
QStringList listedNames(const QStringList& lines);

} // namespace bw
