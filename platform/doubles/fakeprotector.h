#pragma once

#include "platform/secretprotector.h"

namespace bw::test {

// A reversible stand-in: sealed values are "sealed:" and the plain text, so a
// test can see both that a value went through protect() and what it held.
class FakeProtector final : public SecretProtector {
public:
    static inline const QString kPrefix = QStringLiteral("sealed:");
    std::optional<QString> protect(const QString& plain) override {
        ++protects;
        if (!canSeal)
            return std::nullopt;
        return kPrefix + plain;
    }
    Opened open(const QString& stored) override {
        if (!stored.startsWith(kPrefix))
            return {Opened::State::NotSealed, stored, {}};
        if (!lockedReason.isEmpty())
            return {Opened::State::Locked, {}, lockedReason};
        return {Opened::State::Open, stored.mid(kPrefix.size()), {}};
    }
    QString sealingProblem() const override { return canSeal ? QString() : noKeyReason; }
    // When set, no sealed value opens, and this is why (as with a lost key).
    QString lockedReason;
    // False: no key to seal with.
    bool canSeal = true;
    // What sealingProblem() says while canSeal is false.
    QString noKeyReason = QStringLiteral("there is no key");
    int protects = 0;
};

} // namespace bw::test
