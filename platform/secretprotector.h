#pragma once

#include <QString>
#include <optional>

namespace bw {

// Turns a secret into a text that only the same user can open again.
class SecretProtector {
public:
    // What a stored value turned out to be.
    struct Opened {
        enum class State {
            Open,      // sealed here and opened: `text` is the secret
            NotSealed, // not in the sealed form: `text` is the value itself
            Locked,    // in the sealed form but it does not open: see `reason`
        };
        State state = State::NotSealed;
        QString text;
        // Why a Locked value does not open, in words for the operator.
        QString reason;
        bool operator==(const Opened&) const = default;
    };

    virtual ~SecretProtector() = default;
    // nullopt when there is no usable key: a secret is never stored in clear.
    virtual std::optional<QString> protect(const QString& plain) = 0;
    virtual Opened open(const QString& stored) = 0;
    // Why the last protect() gave nothing, in words for the operator; empty
    // when it sealed.
    virtual QString sealingProblem() const = 0;
};

} // namespace bw
