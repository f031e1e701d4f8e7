#pragma once

namespace bw {

// The console's state; it lives as long as the window. The two channels mark
// what they saw in fields of their own, so an answer and a log line arriving
// in the same pass can never overwrite each other.
struct ConsoleState {
    bool waiting = false;       // a marker is awaited; answer lines are not shown
    bool logHeard = false;      // set by every complete log line while waiting
    bool mapsListed = false;    // a map line has arrived
    bool readingUsers = false;  // the rows of a users table are being read
    bool readingStatus = false; // the rows of the open engine's status table are being read
};

} // namespace bw
