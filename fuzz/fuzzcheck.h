#pragma once

// A property that failed names itself before the fuzzer stops, so a finding
// says which rule broke and not only where.

#include <QByteArray>
#include <QString>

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

namespace bw::fuzz {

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
