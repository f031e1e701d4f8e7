#pragma once

#include "wire/dialect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// Bytes of one line to text and text to bytes, and the colour codes of the
// open engine. Newer servers send UTF-8, older ones Windows-1252, and one log
// can hold both (a name from before a server update), so the choice is made
// per line, never per server.
namespace bw::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// cut sequence. Strict because a lenient reading would turn Windows-1252
// names such as "Zoë" (5A 6F EB) into replacement characters.
bool isValidUtf8(QByteArrayView bytes);

// One line as the operator should read it: UTF-8 when the bytes are valid
// UTF-8, Windows-1252 otherwise. Pure ASCII reads the same either way.
QString decodeLine(QByteArrayView bytes);

// Text for the wire: Windows-1252 for the classic dialect (a character it
// cannot hold becomes '?'), UTF-8 for the others.
QByteArray encode(Dialect dialect, QStringView text);

// One stretch of a line in one colour. `colour` is the digit of the ^N code
// that opened it, or -1 before the first code (the pane's own colour).
struct ColourRun {
    int colour = -1;
    QString text;
    bool operator==(const ColourRun&) const = default;
};

// The open engine marks colours with ^0..^9 inside any text it prints. A '^'
// not followed by a digit is ordinary text.
QString stripColours(QStringView line);

// The line cut at every ^N code. Runs with no text are left out, so a line of
// codes alone gives no runs and the concatenated texts equal stripColours().
QList<ColourRun> colourRuns(QStringView line);

// One or more of the digits 0 to 9, and nothing else.
bool isDecimal(QStringView s);
// A decimal number, with a minus sign before it or not.
bool isInteger(QStringView s);

// The value of a decimal number (isInteger) a server printed, when it lies
// within [min, max]; none when the text is no such number or lies outside,
// however many digits it has. Servers print with %i and %u, so no other form
// (blanks, '+', exponents) is read, and a value past the type the engine
// printed from is no value the operator can trust.
std::optional<qint64> integerIn(QStringView s, qint64 min, qint64 max);

// The ids a server prints, as they may go back into a command (kick #,
// banid): a user id is the engine's int (%i), a unique id of digits alone a
// 2000-era WON id (%u, 32 bits). An id past its range comes back empty,
// unknown, since the server's own atoi would wrap it into another player's;
// so does a user id that is no integer. Any other unique id (STEAM_0:1:2,
// BOT, HLTV) comes back as it is.
QString userIdInRange(QStringView id);
QString uniqueIdInRange(QStringView id);

} // namespace bw::text
