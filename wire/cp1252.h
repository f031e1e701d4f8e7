#pragma once

#include <QByteArray>
#include <QString>

// Text on the wire is Windows-1252, one byte per character. These are the only
// places where bytes become text and back; everything past the socket edge
// works on QString.
namespace bw::cp1252 {

// Every byte maps to exactly one character, so the text has as many characters
// as the datagram has bytes.
// The five bytes Windows-1252 leaves undefined come back as the C1 controls
// U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows itself does, so every
// byte value survives a round trip.
QString decode(const QByteArray& bytes);

// A character Windows-1252 cannot hold becomes one '?'.
QByteArray encode(const QString& text);

} // namespace bw::cp1252
