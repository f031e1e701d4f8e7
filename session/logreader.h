#pragma once

#include "session/consolestate.h"
#include "session/panes.h"

#include <QString>
#include <functional>

namespace bw {

// Reads one datagram that arrived on the log port (already decoded, one
// character per byte, and already past the sender test): shows each complete
// line as "L> " in colour 3 unless it is blank, hands it to `logline`, sets the
// reply marker "a" while `waiting`, and shows an unfinished remainder.
void readLogDatagram(const QString& datagram, Panes& panes, ConsoleState& state,
                     const std::function<void(const QString&)>& logline);

} // namespace bw
