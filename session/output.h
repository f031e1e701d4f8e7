#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace bw {

// What a line the session reports is. The session says what happened; how it
// looks (the pane's prefix and colour, the command-line tool's rendering, the
// session log's column) is for whoever shows it to choose.
enum class LineKind : std::uint8_t {
    Banner,   // the program's name and credit at the start of a console
    Hint,     // a word from the program to the operator (the local commands, their help)
    Blank,    // an empty line that sets the banner off
    Opening,  // the address the console opens towards
    Step,     // a step of the connection sequence that asks the server something
    Sent,     // a command going to the server, as it goes on the wire
    Progress, // a step on this machine that takes a while
    Notice,   // a fact worth knowing: connected, the dialect, a password taken
    Error,    // what failed or was refused, and why
    Accepted, // the server took the password
    Answer,   // a line of the server's answer
    MapEntry, // a line of the server's answer that lists a map
    LogLine,  // a line of the server's log
};

// A chat line of the server's log, as the chat pane shows it.
struct ChatLine {
    QString name;
    QString message;
    bool team = false;
    bool dead = false;
    bool operator==(const ChatLine&) const = default;
};

// Where the session reports what it has to say. `text` is the line itself:
// the server's text as the server sent it, or the program's own words,
// without any prefix.
class SessionOutput {
public:
    virtual ~SessionOutput() = default;
    virtual void line(LineKind kind, const QString& text) = 0;
    virtual void chat(const ChatLine& line) = 0;
};

// The kind's name as the session log and the tests write it.
QStringView kindName(LineKind kind);

} // namespace bw
