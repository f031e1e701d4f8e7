#pragma once

// A property that failed names itself before the fuzzer stops, so a finding
// says which rule broke and not only where.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <climits>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The same for two texts that must be equal: both are shown, every
// character outside printable ASCII as \u{XXXX}.
#define FUZZ_CHECK_SAME(got, expected)                                                             \
    do {                                                                                           \
        const QString got_ = (got);                                                                \
        const QString expected_ = (expected);                                                      \
        if (got_ != expected_) {                                                                   \
            std::fprintf(stderr,                                                                   \
                         "property failed: %s == %s (%s:%d)\n  got:      %s\n  expected: %s\n",    \
                         #got, #expected, __FILE__, __LINE__, bw::fuzz::shown(got_).constData(),   \
                         bw::fuzz::shown(expected_).constData());                                  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace bw::fuzz {

inline QByteArray shown(const QString& s) {
    QByteArray out = "\"";
    for (const QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += char(c.unicode());
        else
            out += "\\u{" + QByteArray::number(c.unicode(), 16) + '}';
    }
    return out + '"';
}

// An id as the readers keep it: itself, or empty past the range the engine
// prints it in (a user id an int, a unique id of digits alone 32 bits);
// judged here by Qt's own conversion, not the readers' code.
inline QString keptUserId(QStringView id) {
    bool ok = false;
    const qlonglong v = id.toLongLong(&ok);
    return ok && v >= INT_MIN && v <= INT_MAX ? id.toString() : QString();
}
inline QString keptUniqueId(QStringView id) {
    if (id.isEmpty() || !std::all_of(id.begin(), id.end(),
                                     [](QChar c) { return c.isDigit() && c.unicode() < 0x80; }))
        return id.toString();
    bool ok = false;
    const qulonglong v = id.toULongLong(&ok);
    return ok && v <= 0xFFFFFFFFu ? id.toString() : QString();
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Text the operator reads holds no NUL, whatever the wire carried.
inline bool hasNul(const QString& s) {
    return s.contains(QChar(0));
}
inline bool hasNulOrFF(const QByteArray& b) {
    return b.contains('\0') || b.contains('\xFF');
}

} // namespace bw::fuzz
