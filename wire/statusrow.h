#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The open engine's answer to `status`; it has no `users`, and this table is
// the only list of the players already in the game:
//   map: crossfire
//   # score ping dev  lastmsg qport useragent<TAB><TAB>name<TAB><TAB>address
//    0     3   20  n/a 0.01000 27005 0.21 (linux-amd64 4000)<TAB>Bob Smith<TAB>127.0.0.1:27005
//   (an empty line)
// A row is "%2i %5i %4s %4s %.5f %5i %s (%s-%s %i)\t%8s\t%8s": slot, frags, a
// ping ("Bot     " for a bot), input devices, seconds since the last message,
// qport, the client's own description, then the name and the address, each
// padded on the left to eight characters. The slot is not the user id the
// log lines and `kick #` use, and the table holds no unique id.
namespace bw {

enum class StatusLineKind { Header, Row, End, Other };

struct StatusRow {
    int slot = 0;
    QString name;
    bool bot = false;
    bool operator==(const StatusRow&) const = default;
};

StatusLineKind classifyStatusLine(QStringView line);

// Nothing for a line that is no row. The name is what lies between the first
// and the last tab, less the padding blanks in front of it; the client's
// description before the first tab and the address after the last never hold
// a tab the engine put there, but a name shorter than eight characters always
// starts with blanks that are not its own.
std::optional<StatusRow> readStatusRow(QStringView line);

} // namespace bw
