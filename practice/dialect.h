#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "wire/dialect.h"

// How the three kinds of GoldSrc server take an rcon command apart and put
// their answers and log lines on the wire. Pure functions over bytes and text.
namespace bw::practice {

// The three kinds of server are the three the console speaks, by the same
// names.
using bw::Dialect;
using bw::dialectFromName;
using bw::dialectName;

QStringList dialectNames();

// Windows-1252 for the classic engine, UTF-8 for the others.
QByteArray encodeText(Dialect dialect, const QString& text);
QString decodeText(Dialect dialect, const QByteArray& bytes);

// One command line as the engine's tokeniser sees it: words split at blanks, a
// quoted run is one word without its quotes, the first line end stops it.
// With `punctuation` (the Steam-era parser) each of { } ( ) ' , : is a word of
// its own, so STEAM_0:1:345 is five words. `rest` is the raw text after the
// first word, leading blanks skipped, which commands taking free text (say)
// read instead of the words.
struct CommandLine {
    QStringList words;
    QString rest;
};
CommandLine tokenize(const QString& line, bool punctuation);

// Takes `count` words off the front of `text` the way the engine's parser does
// (line ends are blanks here) and returns what follows them, or nothing when
// the text runs out first.
std::optional<QString> skipWords(const QString& text, int count, bool punctuation,
                                 QStringList* words = nullptr);

// C atoi and atof on a word: the number at its start (after blanks), 0 when
// there is none; whatever follows is ignored.
int leadingInt(const QString& word);
double leadingFloat(const QString& word);

// Steam-era answer: the printed pieces gathered in a buffer of `bufferSize`
// bytes that is sent whenever the next piece would not fit, and once more at
// the end; each send is FF FF FF FF 'l' text NUL NUL.
QList<QByteArray> frameFlushes(const QList<QByteArray>& prints, int bufferSize = 1400);

// A datagram cut into split packets: FE FF FF FF, the sequence number (int32
// little-endian), one byte (piece index << 4 | piece count), the piece.
QList<QByteArray> splitPacket(const QByteArray& datagram, qint32 sequence, int pieceSize);
// The engine splits what is longer than this, into pieces of kSplitPiece bytes.
inline constexpr int kMaxUnsplit = 1400;
inline constexpr int kSplitPiece = 1400 - 9;

// Open-engine answer: a datagram FF FF FF FF "print\n" + text each time the
// printed text so far ends in a line end, then one with whatever is left
// (exactly 10 bytes when nothing is).
QList<QByteArray> framePrintPieces(const QList<QByteArray>& prints);

} // namespace bw::practice
