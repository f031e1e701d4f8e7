#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Player events of a server log, in the shapes of every era since 2000. Names
// may hold '<', '>', ':', blanks, non-ASCII and, for bots, double quotes; a
// message may hold anything, a whole fake log line included. So the player
// block is read from the right and each event is told by what follows the
// first place where a well-formed block ends.
namespace bw {

enum class PlayerBlockShape {
    NameOnly, // "Bob": no id at all (some disconnected lines)
    UserId,   // "Gordon<2>": the earliest logs
    WonId,    // "Ann<12><WON:345>": before 1.1.0.6, the second bracket tagged
    Full,     // "Ann<12><STEAM_0:1:345><CT>": from 1.1.0.6 on, every engine since
};

struct PlayerBlock {
    PlayerBlockShape shape = PlayerBlockShape::NameOnly;
    QString name; // everything left of the id brackets, as it stands
    // The number in the first id bracket; empty for NameOnly, and when it is
    // past the engine's int (text::userIdInRange).
    QString userId;
    // What kick and ban need: a Full block's second bracket whole
    // (STEAM_0:1:345, STEAM_ID_LAN, BOT, 1290334; on the open engine the
    // slot number at connect); for WonId the number after the tag's colon, as
    // the 2000-era roster keeps it (345); empty for UserId and NameOnly, and
    // for a number past 32 bits (text::uniqueIdInRange).
    QString uniqueId;
    // Full only: the third bracket, which may be empty, a team name, or the
    // user id again (deathmatch).
    QString team;
    bool operator==(const PlayerBlock&) const = default;
};

// `quoted` is the block with its quotes: `"Ann<12><STEAM_0:1:345><CT>"`. The
// brackets are taken from the right, so the name keeps whatever it holds.
// Any quoted text is at least a NameOnly block; nothing when the quotes are
// missing.
std::optional<PlayerBlock> parsePlayerBlock(QStringView quoted);

enum class LogEventKind {
    Other,        // not one of the kinds below, or not a player line at all
    Entered,      // " entered the game", and the 2000-era " has entered the game"
    Disconnected, // " disconnected"
    Connected,    // " connected, address "IP:PORT""
    Validated,    // " STEAM USERID validated"
    NameChanged,  // " changed name to "X""
    Say,          // " say "..."", with an optional " (dead)" tail
    SayTeam,      // " say_team "...""
    JoinedTeam,   // " joined team "X"", with an optional tail such as " (auto)"
    Kicked,       // Kick: "..." was kicked by "WHO" [(message "...")]
    // The server's own `Started map "NAME"`, with or without the
    // ` (CRC "...")` that follows it since 1.1; never a player's line that
    // holds the same words.
    MapStarted,
};

struct LogEvent {
    LogEventKind kind = LogEventKind::Other;
    PlayerBlock player; // the player the line is about
    QString newName;    // NameChanged
    QString newTeam;    // JoinedTeam
    QString address;    // Connected
    QString kicker;     // Kicked: who kicked, "Console" from the server
    QString map;        // MapStarted
    // Say and SayTeam: the words as the player typed them, quotes included;
    // Kicked: the kick message, empty when none was given.
    QString message;
    bool dead = false; // Say and SayTeam: the line ended in " (dead)"
    bool operator==(const LogEvent&) const = default;
};

// One log line, or only its event text: a leading time stamp is passed over
// (wire/logframe.h eventText).
LogEvent classifyLogEvent(QStringView line);

// A log line about an rcon request: `Rcon: "REQUEST" from "ADDR"`,
// `Bad Rcon: "REQUEST" from "ADDR"`, or the open engine's `Bad Rcon from
// "ADDR"`. The request is the raw packet text, password included. A request
// that ended in a line feed breaks the line in two; the first half is still
// recognised, with an empty address.
struct RconLogLine {
    bool bad = false;
    QString request; // empty in the open engine's short form
    QString from;
    bool operator==(const RconLogLine&) const = default;
};
std::optional<RconLogLine> parseRconLogLine(QStringView line);

// `line` with every occurrence of `secret` replaced by ***. Matching the bare
// secret masks it in both forms it takes on the wire, quoted ("pw", the
// classic and Steam-era requests) and bare (rcon pw cmd). An empty secret
// masks nothing.
QString hideSecret(QStringView line, QStringView secret);

// The password word of an rcon request as a log line repeats it
// (RconLogLine::request): `rcon 123 "pw" status`, `rcon "pw" status` or
// `rcon pw status` give pw. A quoted password ends at the first quote
// followed by a blank or the end, so quotes inside it stay in it. Empty when
// the request holds none: one that does not start with the word rcon, as the
// 2000-era engine logs the command alone (`log on`).
QString rconRequestPassword(QStringView request);

// In an rcon log line (parseRconLogLine), the password word of the request,
// whatever it is, replaced by ***, keeping its quotes: `rcon 123 "***" status`.
// A wrong password is often a near miss of the right one, so it is hidden too.
// A quoted word that starts with one of the `known` passwords (longest first)
// followed by its closing quote is that password whole, even when it holds a
// quote and a blank. Any other line, and a request without a password, comes
// back unchanged.
QString hideRconPassword(QStringView line, const QStringList& known = {});

} // namespace bw
