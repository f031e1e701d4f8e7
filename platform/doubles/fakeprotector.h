#pragma once

#include "platform/secretprotector.h"

namespace bw::test {

// A reversible stand-in: sealed values are "sealed:" and the plain text, so a
// test can see both that a value went through protect() and what it held.
class FakeProtector final : public SecretProtector {
public:
    static inline const QString kPrefix = QStringLiteral("sealed:");
    QString protect(const QString& plain) override {
        ++protects;
        return kPrefix + plain;
    }
    std::optional<QString> open(const QString& stored) override {
        if (!stored.startsWith(kPrefix))
            return std::nullopt;
        return stored.mid(kPrefix.size());
    }
    int protects = 0;
};

} // namespace bw::test
