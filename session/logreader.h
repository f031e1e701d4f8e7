#pragma once

#include "session/consolestate.h"
#include "session/panes.h"

#include <QString>
#include <functional>

namespace bw {

// Reads one datagram that arrived on the log port (already decoded, one
// character per byte, and already routed to this console): shows each complete
// line as "L> " in cyan unless it is blank, hands it to `logline`, marks the
// log as heard while `waiting`, and shows an unfinished remainder.
void readLogDatagram(const QString& datagram, Panes& panes, ConsoleState& state,
                     const std::function<void(const QString&)>& logline);

} // namespace bw
