#pragma once

#include "session/consolestate.h"
#include "session/output.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace bw {

// Reads one datagram that arrived on the log port (already routed to this
// console): reports each complete line as a log line unless it is blank,
// hands it to `logLine`, marks the log as heard while `waiting`, and shows an
// unfinished remainder as one too. Each line is decoded by itself: UTF-8 when it is valid
// UTF-8, Windows-1252 otherwise.
void readLogDatagram(const QByteArray& datagram, SessionOutput& output, ConsoleState& state,
                     const std::function<void(const QString&)>& logLine);

} // namespace bw
