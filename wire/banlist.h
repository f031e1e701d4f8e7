#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The server's ban lists as `listid` and `listip` print them.
//
// listid, the Steam-era engine (and the 2000-era one, whose ids are numbers):
//   UserID filter list: 2 entries
//   1 STEAM_0:1:345 : permanent
//   2 STEAM_0:1:7 : 30.000 min          (the minutes the ban was given)
//   UserID filter list: empty
// The open engine keeps no id filters: its answer is empty.
//
// listip, the Steam-era engine (each octet "%3i"):
//   IP filter list:
//    10.  1.  2.  3 : 30.000 min
//    10.  9.  9.  9 : permanent
//   IP filter list: empty
// The open engine (a datagram per line; what it calls minutes is the moment
// the ban ends, in seconds of the server's uptime):
//   IP filter list:
//   10.1.2.3/32 (1822.945068 minutes)
//   10.9.9.9/32 (permanent)
//   IP filter list is empty
namespace bw {

struct Ban {
    // The unique id, or the address ("10.1.2.3", or "10.1.2.3/32" as the
    // open engine lists it), as the remove command takes it back.
    QString target;
    // None for a permanent ban, and when the time is unknown.
    std::optional<double> minutes;
    // `minutes` is no length but when the ban ends, in seconds of the
    // server's uptime (the open engine's list).
    bool endsAtUptime = false;
    // The server printed a time that is no number of its range (not a
    // number, negative, infinite, or past kLongestBanTime): the ban is listed,
    // so that it can still be lifted, with its time unknown.
    bool timeUnknown = false;
    bool operator==(const Ban&) const = default;
};

// A list holds at most this many entries (the engines' own filter limit);
// the rest of a longer answer is dropped.
inline constexpr int kMaxBans = 32768;

// The longest time a ban is read with, in minutes or in seconds of uptime:
// far past any ban an operator gives or any uptime, and small enough that
// the table can show it as a whole number without any conversion
// overflowing.
inline constexpr double kLongestBanTime = 1e12;

// The bans an answer to `listid` lists; none when the answer is no such
// list (an unknown command, a refusal, nothing at all). `emptyMeansNone`: the
// server answers an empty list with nothing (the open engine).
std::optional<QList<Ban>> readIdBans(const QStringList& lines, bool emptyMeansNone);
// The bans an answer to `listip` lists; none when it is no such list.
std::optional<QList<Ban>> readAddressBans(const QStringList& lines);

// Whether `target` can go as the argument of removeid / removeip as it is:
// an id of letters, digits, '_' and ':' (banid's own alphabet), an address
// of four octets with an optional "/bits".
bool isIdBanTarget(QStringView target);
bool isAddressBanTarget(QStringView target);

} // namespace bw
