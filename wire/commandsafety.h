#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Text that the program itself puts into a command (a map name, a user id or
// unique id, the words of the map-change warning) must stay one argument of
// one command. A ';' would start a second command, a '"' would end the
// argument early, a line end would end the request; other control characters
// have no business in any of them.
namespace bw {

// What `text` holds that may not go into a composed command, each kind once,
// in order of first appearance, named for the operator: ";", "\"" (the quote
// itself), "CR", "LF", "TAB", "NUL", "DEL", or "U+XXXX" for the other C0 and
// C1 control characters. Empty when the text is safe.
QStringList refusedInCommand(QStringView text);

inline bool isSafeInCommand(QStringView text) {
    return refusedInCommand(text).isEmpty();
}

// A whole command the operator typed (on bellwick-rcon's command line, or
// once for many servers) may hold ';' and quotes, but must stay one request:
// why `command` may not be sent, or nothing when it may. A line end would end
// the request early and a NUL cut it, whatever the dialect.
std::optional<QString> commandProblem(QStringView command);

} // namespace bw
