#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The answers to `status`, which list the players with what the server
// knows of their connection.
//
// The open engine's table; it has no `users`, and this table is the only
// list of the players already in the game:
//   map: crossfire
//   # score ping dev  lastmsg qport useragent<TAB><TAB>name<TAB><TAB>address
//    0     3   20  n/a 0.01000 27005 0.21 (linux-amd64 4000)<TAB>Bob Smith<TAB>127.0.0.1
//   (an empty line)
// A row is "%2i %5i %4s %4s %.5f %5i %s (%s-%s %i)\t%8s\t%8s": slot, frags, a
// ping ("Bot", "Spawning" or "Connect" while there is none), input devices,
// seconds since the last message, qport, the client's own description, then
// the name and the address without its port, each padded on the left to
// eight characters. The slot is not the user id the log lines and `kick #`
// use, and the table holds no unique id.
//
// The Steam-era engine's table, after a few lines about the server:
//   #      name userid uniqueid frag time ping loss adr
//   # 1    "Ann" 2 STEAM_0:1:345   3 01:05   20    0 127.0.0.1:27005
//   1 users
// A row is "#%2i %8s %i %s %3i %02i:%02i %4i  %3i %s": a row number, the name
// in quotes (padded on the left), user id, unique id, frags, connected time
// (h:mm:ss past an hour), ping, loss and address with its port. A bot has no
// address; an HLTV proxy shows "hltv:<spectators>/<slots> delay:<s>" where a
// player has frags.
//
// Every number is read whatever its length and kept only when it lies in its
// range (the engine's int, and never negative where it cannot be); any other
// is none, unknown, and the row is still read: a player stays listed when one
// of its numbers is nonsense.
namespace bw {

enum class StatusLineKind { Header, Row, End, Other };

struct StatusRow {
    // None when out of range.
    std::optional<int> slot;
    QString name;
    bool bot = false;
    std::optional<int> score;
    // None while the client is still joining, for a bot, and out of range.
    std::optional<int> ping;
    // Without a port; empty for a bot.
    QString address;
    bool operator==(const StatusRow&) const = default;
};

StatusLineKind classifyStatusLine(QStringView line);

// Nothing for a line that is no row. The name is what lies between the first
// and the last tab, less the padding blanks in front of it; the client's
// description before the first tab and the address after the last never hold
// a tab the engine put there, but a name shorter than eight characters always
// starts with blanks that are not its own.
std::optional<StatusRow> readStatusRow(QStringView line);

// The Steam-era table: its header, its rows, its "%i users" footer.
enum class SteamStatusLineKind { Header, Row, Footer, Other };

struct SteamStatusRow {
    QString name;
    // Empty when out of range (text::userIdInRange, text::uniqueIdInRange).
    QString userId;
    QString uniqueId;
    // None for a proxy, which has spectators there instead, and when out of
    // range.
    std::optional<int> frags;
    // None when out of range: past an int of seconds, or minutes or seconds
    // of 60 and more.
    std::optional<int> connectedSeconds;
    std::optional<int> ping;
    // A percentage: none past 100.
    std::optional<int> loss;
    // "IP:PORT"; empty for a bot.
    QString address;
    bool bot = false;
    bool proxy = false;
    bool operator==(const SteamStatusRow&) const = default;
};

SteamStatusLineKind classifySteamStatusLine(QStringView line);

// Nothing for a line that is no row. The name is what lies between the first
// quote and the last one: names may hold quotes and blanks, the columns after
// it never hold a quote.
std::optional<SteamStatusRow> readSteamStatusRow(QStringView line);

} // namespace bw
