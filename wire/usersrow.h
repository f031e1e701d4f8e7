#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The answer to `users`:
//   userid : uniqueid : name          (header)
//   ------ : ---------: ----          (ruler)
//        8 : STEAM_0:1:345 : Ann      (rows, "%6i : %s : %s")
//   1 users                           (footer, "%i users")
// Steam ids hold colons without blanks and names may hold " : ", so a row is
// split at its first two " : " only and the rest is the name.
namespace bw {

enum class UsersLineKind { Header, Ruler, Footer, Row, Other };

struct UsersRow {
    QString userId;
    QString uniqueId;
    QString name;
    bool operator==(const UsersRow&) const = default;
};

// What one answer line is in a users table. The header and the footer are
// whole-line matches, so a player named "3 users" is still a row. A row needs
// an integer user id before its first " : ".
UsersLineKind classifyUsersLine(QStringView line);

// The Steam-era reading: split at the first two " : " (blank, colon, blank);
// the user id and unique id lose their surrounding blanks, the name is
// everything after the second separator, blanks and colons included. A single
// CR at the end (left by the classic answer splitter) is not part of the name.
// The WON-era rows have the same "%6i : %u : %s" shape and read the same way.
// A row without any " : " falls back to readUsersRowClassic, so colon-only
// rows still read; a row with only one " : " is no row (its Steam id's own
// colons must not stand in for the missing separator). Nothing for a line whose user id is not an
// integer (the header, a ruler, the footer, any other text). A user id past
// the engine's int, or a WON id past 32 bits, is read as empty, unknown
// (text::userIdInRange, text::uniqueIdInRange); the row is still a row.
std::optional<UsersRow> readUsersRow(QStringView line);

// The 2000-era reading, kept for the classic dialect: the line is trimmed of
// blanks, split at its first two colons whatever surrounds them, ids trimmed,
// and the name is the rest less one leading blank. It differs from
// readUsersRow in three ways: a Steam id's own colons cut the row in the wrong
// place (STEAM_0 | 1 | 345 : Ann); trailing blanks of a name are lost to the
// trim and a CR stays on the name; the user id is not checked. Nothing when
// the row has fewer than two colons.
std::optional<UsersRow> readUsersRowClassic(QStringView line);

// How many rows the "%i users" footer says its table holds: the users table
// and the Steam-era status table end with it. Nothing for any other line, and
// for a count past the engine's int.
std::optional<int> usersFooterCount(QStringView line);

} // namespace bw
