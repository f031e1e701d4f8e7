/*
 * Turns console text into words and numbers, and packs the server's printed replies into
 * datagrams. Word splitting rests on one scanner that moves a position through the text;
 * tokenize() uses it for a single line, while skipWords() lets it cross line ends. Replies are
 * framed either in a buffer of fixed size or as pieces that end in a newline, and splitPacket()
 * cuts a datagram into numbered parts. Nothing is kept between calls, so each result depends on
 * the arguments alone.
 */
#include "practice/dialect.h"

#include "wire/cp1252.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace bw::practice {

namespace {

const QByteArray kHeader("\xff\xff\xff\xff", 4);

// The colon is among these, so with punctuation on STEAM_0:1:345 falls into five words.
bool isPunctuation(QChar c) {
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ',' || c == ':';
}

// Everything up to and including the space character counts as blank, as in
// the engine (which compares bytes with ' ').
bool isBlank(QChar c) {
    return c.unicode() <= ' ';
}

// One word from `text` starting at `pos`; false at the end of the text (or,
// when `stopAtLineEnd`, at a line end).
bool nextWord(const QString& text, qsizetype& pos, bool punctuation, bool stopAtLineEnd,
              QString* word) {
    for (;;) {
        while (pos < text.size() && isBlank(text[pos])) {
            if (stopAtLineEnd && text[pos] == '\n')
                return false;
            ++pos;
        }
        if (pos >= text.size())
            return false;
        // A // comment runs to the end of the line.
        if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
            // Stops on the newline without passing it, so the next turn still sees the line end
            // when stopAtLineEnd is set.
            while (pos < text.size() && text[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    word->clear();
    if (text[pos] == '"') {
        // A quote that is never closed takes the rest of the text, newlines included. An empty
        // pair of quotes is a word too.
        const qsizetype close = text.indexOf('"', pos + 1);
        const qsizetype end = close < 0 ? text.size() : close;
        *word = text.mid(pos + 1, end - pos - 1);
        pos = close < 0 ? text.size() : close + 1;
        return true;
    }
    if (punctuation && isPunctuation(text[pos])) {
        *word = text[pos];
        ++pos;
        return true;
    }
    const qsizetype start = pos;
    // Quotes and // end nothing inside a word, so a//b stays whole.
    while (pos < text.size() && !isBlank(text[pos]) && !(punctuation && isPunctuation(text[pos])))
        ++pos;
    *word = text.mid(start, pos - start);
    return true;
}

} // namespace

// Reads at most nine digits, which always fit an int: 1234567890 gives 123456789. "12abc" gives
// 12, and text without a leading number gives 0.
int leadingInt(const QString& word) {
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d{1,9}"));
    const auto m = number.match(word);
    return m.hasMatch() ? m.captured(0).trimmed().toInt() : 0;
}

// Exponents are not read: "1e3" gives 1, while ".5" gives 0.5.
double leadingFloat(const QString& word) {
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    const auto m = number.match(word);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

QStringList dialectNames() {
    return {dialectName(Dialect::Classic), dialectName(Dialect::Challenge),
            dialectName(Dialect::Plain)};
}

QByteArray encodeText(Dialect dialect, const QString& text) {
    return dialect == Dialect::Classic ? cp1252::encode(text) : text.toUtf8();
}

QString decodeText(Dialect dialect, const QByteArray& bytes) {
    return dialect == Dialect::Classic ? cp1252::decode(bytes) : QString::fromUtf8(bytes);
}

CommandLine tokenize(const QString& line, bool punctuation) {
    CommandLine out;
    qsizetype pos = 0;
    QString word;
    for (;;) {
        // True on the one turn after the first word, so `rest` is the line as typed behind the
        // verb, with its quotes kept.
        if (out.words.size() == 1) {
            qsizetype restStart = pos;
            while (restStart < line.size() && isBlank(line[restStart]) && line[restStart] != '\n')
                ++restStart;
            const qsizetype lineEnd = line.indexOf('\n', restStart);
            out.rest = line.mid(restStart, lineEnd < 0 ? -1 : lineEnd - restStart);
        }
        if (!nextWord(line, pos, punctuation, true, &word))
            break;
        out.words << word;
    }
    return out;
}

// Gives nothing when the text has fewer than `count` words, though those found are already in
// `words`. The remainder keeps its leading blank: two words off "a b c" leaves " c".
std::optional<QString> skipWords(const QString& text, int count, bool punctuation,
                                 QStringList* words) {
    qsizetype pos = 0;
    QString word;
    for (int i = 0; i < count; ++i) {
        if (!nextWord(text, pos, punctuation, false, &word))
            return std::nullopt;
        if (words)
            *words << word;
    }
    return text.mid(pos);
}

QList<QByteArray> frameFlushes(const QList<QByteArray>& prints, int bufferSize) {
    const int room = qMax(1, bufferSize - 1); // the buffer keeps a NUL
    QList<QByteArray> datagrams;
    QByteArray buffer;
    auto flush = [&] {
        datagrams << kHeader + 'l' + buffer + QByteArray(2, '\0');
        buffer.clear();
    };
    for (const QByteArray& print : prints) {
        // A print that no longer fits goes whole into the next datagram: with room for 9 bytes,
        // prints of 5 and 4 share one, 5 and 6 do not.
        if (buffer.size() + print.size() > room)
            flush();
        // A single piece longer than the buffer is cut, as strncat does.
        buffer += print.left(room - buffer.size());
    }
    // Sent even when the buffer is empty, so a command that printed nothing still gets an answer.
    flush();
    return datagrams;
}

QList<QByteArray> splitPacket(const QByteArray& datagram, qint32 sequence, int pieceSize) {
    // The count has four bits: never more than 15 pieces.
    pieceSize = std::max({1, pieceSize, int((datagram.size() + 14) / 15)});
    // Rounds up: 30000 bytes at 1400 would need 22 pieces, so the size was raised to 2000, which
    // makes 15. An empty datagram still gives one piece.
    const int count = qMax(1, int((datagram.size() + pieceSize - 1) / pieceSize));
    QList<QByteArray> pieces;
    for (int i = 0; i < count; ++i) {
        QByteArray piece("\xfe\xff\xff\xff", 4);
        char seq[4];
        qToLittleEndian<qint32>(sequence, seq);
        piece.append(seq, 4);
        // The piece's index, from 0, sits in the high four bits and the count in the low four: the
        // third of five is 0x25.
        piece.append(char((i << 4) | count));
        piece += datagram.mid(qsizetype(i) * pieceSize, pieceSize);
        pieces << piece;
    }
    return pieces;
}

QList<QByteArray> framePrintPieces(const QList<QByteArray>& prints) {
    const QByteArray head = kHeader + "print\n";
    QList<QByteArray> datagrams;
    QByteArray buffer;
    for (const QByteArray& print : prints) {
        buffer += print;
        if (buffer.endsWith('\n')) {
            datagrams << head + buffer;
            buffer.clear();
        }
    }
    // Whatever follows the last newline goes out here, even if empty: "a\n" alone gives two
    // datagrams, the second with just the header.
    datagrams << head + buffer;
    return datagrams;
}

} // namespace bw::practice
