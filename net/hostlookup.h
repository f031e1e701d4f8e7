#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace bw {

// Resolves a host text to one IPv4 address without blocking the thread. The
// callback runs later on the same thread, and never once context is gone.
class HostLookup {
public:
    using Done = std::function<void(std::optional<QHostAddress>)>;
    virtual ~HostLookup() = default;
    virtual void lookup(const QString& host, QObject* context, Done done) = 0;
};

class QtHostLookup final : public HostLookup {
public:
    void lookup(const QString& host, QObject* context, Done done) override;
};

} // namespace bw
