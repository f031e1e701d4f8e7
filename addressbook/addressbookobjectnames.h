#pragma once

// The object names of the address book window and its controls. The window
// sets them; the tests and the benchmarks find its controls by them, so each
// name is written once, here.

namespace bw::addressBookNames {

inline constexpr char addressBookWindow[] = "addressBookWindow";

// The table of servers, and what narrows the rows it shows.
inline constexpr char serverTable[] = "serverTable";
inline constexpr char serverFilter[] = "serverFilter";
inline constexpr char groupChoice[] = "groupChoice";

// The four boxes that hold the chosen server, each under its label.
inline constexpr char nameLabel[] = "nameLabel";
inline constexpr char nameBox[] = "nameBox";
inline constexpr char addressLabel[] = "addressLabel";
inline constexpr char addressBox[] = "addressBox";
inline constexpr char portLabel[] = "portLabel";
inline constexpr char portBox[] = "portBox";
inline constexpr char passwordLabel[] = "passwordLabel";
inline constexpr char passwordBox[] = "passwordBox";

inline constexpr char addButton[] = "addButton";
inline constexpr char updateButton[] = "updateButton";
inline constexpr char removeButton[] = "removeButton";
inline constexpr char connectButton[] = "connectButton";
inline constexpr char saveBookButton[] = "saveBookButton";
inline constexpr char sendMany[] = "sendMany";

// What else the chosen server keeps: its session log, its groups, its rcon
// dialect and its log secret.
inline constexpr char sessionLogTick[] = "sessionLogTick";
inline constexpr char groupsBox[] = "groupsBox";
inline constexpr char dialectChoice[] = "dialectChoice";
inline constexpr char logSecretBox[] = "logSecretBox";

// The red note, shown only when stored passwords or log secrets did not open.
inline constexpr char unopenedNote[] = "unopenedNote";

} // namespace bw::addressBookNames
