/*
 * Takes the envelope off a log datagram and measures the time stamp in front of a line.
 * parseLogDatagram narrows one view step by step (trailing NULs, header, "log ", then secret or R)
 * and copies what is left into the body once the framing is known. Finding the secret and naming
 * the stamp rest on the same shape check that stampLength and eventText use. That check is a
 * template, so bytes and decoded text follow one rule.
 */
#include "wire/logframe.h"

#include <type_traits>

namespace bw {

namespace {

constexpr QByteArrayView kOob("\xFF\xFF\xFF\xFF", 4);
constexpr QByteArrayView kLog("log ");
// "MM/DD/YYYY - HH:MM:SS: ": 'd' is a digit, every other byte is itself.
constexpr char kStampShape[] = "dd/dd/dddd - dd:dd:dd: ";
// 23 characters; the NUL that sizeof counts is taken off.
constexpr qsizetype kStampSize = sizeof(kStampShape) - 1;

// Bytes go through unsigned char so that FF reads as 0x00FF, not as 0xFFFF where char is signed.
template <typename View> char16_t at(View v, qsizetype i) {
    if constexpr (std::is_same_v<View, QStringView>)
        return v[i].unicode();
    else
        return char16_t(static_cast<unsigned char>(v[i]));
}

template <typename View> bool bareStampAt(View v, qsizetype from) {
    if (v.size() - from < kStampSize)
        return false;
    for (qsizetype k = 0; k < kStampSize; ++k) {
        const char16_t c = at(v, from + k);
        if (kStampShape[k] == 'd' ? (c < u'0' || c > u'9') : c != char16_t(kStampShape[k]))
            return false;
    }
    return true;
}

template <typename View> bool startsWithAscii(View v, qsizetype from, const char* s) {
    for (qsizetype k = 0; s[k]; ++k) {
        if (from + k >= v.size() || at(v, from + k) != char16_t(s[k]))
            return false;
    }
    return true;
}

// Length of the "L " or bare stamp at `from`, 0 when there is none.
template <typename View> qsizetype stampAt(View v, qsizetype from) {
    if (startsWithAscii(v, from, "L ") && bareStampAt(v, from + 2))
        return 2 + kStampSize;
    if (bareStampAt(v, from))
        return kStampSize;
    return 0;
}

template <typename View> qsizetype stampLengthOf(View v) {
    if (const qsizetype s = stampAt(v, 0))
        return s;
    if (startsWithAscii(v, 0, "log ")) {
        if (const qsizetype s = stampAt(v, 4))
            return 4 + s;
    }
    return 0;
}

LogStamp stampKind(QByteArrayView body) {
    if (startsWithAscii(body, 0, "L ") && bareStampAt(body, 2))
        return LogStamp::WithL;
    if (bareStampAt(body, 0))
        return LogStamp::Bare;
    return LogStamp::None;
}

// S<secret> directly followed by a stamped "L " line: the secret's length,
// or -1 when `v` is not in that shape.
qsizetype secretLength(QByteArrayView v) {
    if (v.isEmpty() || v.front() != 'S')
        return -1;
    // The first "L " with a whole stamp behind it ends the secret, so an "L " without one can be
    // part of it. "SabcL 01/02/..." gives 3, and "SL 01/02/..." gives 0, an empty secret rather
    // than none.
    for (qsizetype i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == 'L' && v[i + 1] == ' ' && bareStampAt(v, i + 2))
            return i - 1;
    }
    return -1;
}

} // namespace

LogDatagram parseLogDatagram(QByteArrayView datagram) {
    LogDatagram out;
    QByteArrayView v = datagram;
    while (!v.isEmpty() && v.back() == '\0')
        v.chop(1);
    if (!v.startsWith(kOob)) {
        out.stamp = stampKind(v);
        out.body = v.toByteArray();
        return out;
    }
    v = v.sliced(kOob.size());
    bool logWord = false;
    if (v.startsWith(kLog)) {
        v = v.sliced(kLog.size());
        logWord = true;
    }
    // Tested before logWord, or "log S..." would pass as plain Log and its secret would stay in
    // the body.
    if (const qsizetype s = secretLength(v); s >= 0) {
        out.framing = LogFraming::Secret;
        out.secret = v.sliced(1, s).toByteArray();
        v = v.sliced(1 + s);
    } else if (logWord) {
        out.framing = LogFraming::Log;
    } else if (v.startsWith("RL ") && bareStampAt(v, 3)) {
        // The Source engine's unsecured form, R then the "L " line.
        out.framing = LogFraming::Log;
        // Only the R goes, so stampKind still finds the "L ".
        v = v.sliced(1);
    } else {
        out.framing = LogFraming::Unknown;
    }
    out.stamp = stampKind(v);
    out.body = v.toByteArray();
    return out;
}

qsizetype stampLength(QByteArrayView line) {
    return stampLengthOf(line);
}
qsizetype stampLength(QStringView line) {
    return stampLengthOf(line);
}

QStringView eventText(QStringView line) {
    // The length is 0 or was checked against the line's size, so the slice stays in range; the
    // result points into the caller's text.
    return line.sliced(stampLengthOf(line));
}
QByteArrayView eventText(QByteArrayView line) {
    return line.sliced(stampLengthOf(line));
}

} // namespace bw
