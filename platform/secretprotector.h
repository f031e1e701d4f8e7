#pragma once

#include <QString>
#include <optional>

namespace bw {

// Turns a secret into a text that only the same user can open again.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    virtual QString protect(const QString& plain) = 0;
    // nullopt when the value is not something this protector sealed, or it
    // was sealed under another key, or it was altered.
    virtual std::optional<QString> open(const QString& stored) = 0;
};

} // namespace bw
