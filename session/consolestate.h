#pragma once

#include <QString>
#include <optional>

namespace bw {

// What an rcon answer line says while a marker is awaited: the refusal, or
// anything else, which proves the password.
enum class RconReply { Good, Bad };

// The console's state; it lives as long as the window. The two channels mark
// what they saw in fields of their own, so an answer and a log line arriving
// in the same pass can never overwrite each other.
struct ConsoleState {
    QString rconpass;                   // written into every rcon datagram
    bool waiting = false;               // a marker is awaited; answer lines are not shown
    std::optional<RconReply> rconReply; // set by every answer line while waiting
    bool logHeard = false;              // set by every complete log line while waiting
    bool gotmaps = false;               // a map line has arrived
    bool inusers = false;               // the rows of a users table are being read
    bool instatus = false;              // the rows of the open engine's status table are being read
};

} // namespace bw
