/*
 * Turns the bytes of a line into text and back, handles ^N colour codes and reads the decimal
 * numbers servers print. For a line with bytes of 0x80 and above, isValidUtf8 alone decides
 * between UTF-8 and Windows-1252. Both colour functions ask isColourCode, which keeps their texts
 * in step. The id functions rest on integerIn, and that on isInteger and isDecimal. No state is
 * kept between calls.
 */
#include "wire/text.h"

#include "wire/cp1252.h"

#include <algorithm>
#include <limits>

namespace bw::text {

namespace {

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The caller must keep i inside s, since s[i] is read unchecked. A '^' at the very end fails the
// size test and stays text.
bool isColourCode(QStringView s, qsizetype i) {
    return s[i] == u'^' && i + 1 < s.size() && s[i + 1] >= u'0' && s[i + 1] <= u'9';
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range is what rules out overlongs (E0, F0),
        // surrogates (ED) and code points past U+10FFFF (F4).
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        qsizetype length = 0;
        // C0 and C1 could only begin overlong forms, so lead bytes start at C2; stray continuation
        // bytes and F5 to FF end in the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // Must come before p[i + 1] is read. In 5A 6F EB the last byte asks for three bytes with
        // one left, so the line is not UTF-8.
        if (n - i < length)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (qsizetype k = 2; k < length; ++k) {
            if (!isContinuation(p[i + k]))
                return false;
        }
        i += length;
    }
    return true;
}

QString decodeLine(QByteArrayView bytes) {
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return cp1252::decode(bytes.toByteArray());
}

QByteArray encode(Dialect dialect, QStringView text) {
    if (!rulesOf(dialect).utf8)
        return cp1252::encode(text.toString());
    return text.toUtf8();
}

QString stripColours(QStringView line) {
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isColourCode(line, i)) {
            // Together with the loop's own step this passes both characters of the code: "^^1a"
            // becomes "^a", because the first '^' has no digit after it.
            ++i;
            continue;
        }
        out.append(line[i]);
    }
    return out;
}

QList<ColourRun> colourRuns(QStringView line) {
    QList<ColourRun> runs;
    int colour = -1;
    qsizetype start = 0;
    // Adjacent codes leave an empty stretch, which is dropped: "a^1b^2^3c" gives "a" in -1, "b" in
    // 1 and "c" in 3.
    const auto close = [&](qsizetype end) {
        if (end > start)
            runs.append({colour, line.sliced(start, end - start).toString()});
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!isColourCode(line, i))
            continue;
        close(i);
        colour = line[i + 1].unicode() - u'0';
        start = i + 2;
        ++i;
    }
    close(line.size());
    return runs;
}

bool isDecimal(QStringView s) {
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isInteger(QStringView s) {
    // A lone "-" leaves an empty rest, which isDecimal refuses.
    return isDecimal(s.startsWith(u'-') ? s.sliced(1) : s);
}

std::optional<qint64> integerIn(QStringView s, qint64 min, qint64 max) {
    if (!isInteger(s))
        return std::nullopt;
    const bool negative = s.startsWith(u'-');
    // The magnitude stops growing past 2^63, beyond every bound a caller
    // can give, so no number of digits overflows it.
    constexpr quint64 kBeyond = quint64(1) << 63;
    quint64 magnitude = 0;
    for (const QChar c : negative ? s.sliced(1) : s) {
        const quint64 digit = c.unicode() - u'0';
        // Tested before multiplying, so the new magnitude is at most 2^63: after
        // 922337203685477580 a digit 8 still fits and a 9 is refused.
        if (magnitude > (kBeyond - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    qint64 value = 0;
    // 2^63 exists as a qint64 only in negative form, so it is set directly; converting first and
    // then negating would overflow.
    if (negative)
        value = magnitude == kBeyond ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    else if (magnitude == kBeyond)
        return std::nullopt;
    else
        value = qint64(magnitude);
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

QString userIdInRange(QStringView id) {
    // The original text comes back, not the number, so leading zeros survive.
    return integerIn(id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
               ? id.toString()
               : QString();
}

QString uniqueIdInRange(QStringView id) {
    // "4294967296" comes back empty, while text with a minus sign is not isDecimal and passes
    // through unchanged.
    if (isDecimal(id) && !integerIn(id, 0, std::numeric_limits<quint32>::max()))
        return {};
    return id.toString();
}

} // namespace bw::text
