#pragma once

#include <QString>

namespace bw {

// The console window's state variables; they live as long as the window.
struct ConsoleState {
    QString rconpass;     // written into every rcon datagram
    bool waiting = false; // a reply marker is awaited; answer lines are not shown
    QString reply;        // the reply marker: empty, "b", "g" or "a"
    bool gotmaps = false; // a map line has arrived
    bool inusers = false; // the rows of a users table are being read
};

} // namespace bw
