#pragma once

#include "net/socketslayer.h"

#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <optional>

namespace bw::test {

// A sockets layer that answers from its public field and records each call.
class FakeSocketsLayer final : public SocketsLayer {
public:
    std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) override {
        calls << QStringLiteral("localAddressTowards");
        routedTowards << peer;
        return route;
    }

    // Script.
    // Every test server lives on loopback, which this machine reaches from
    // loopback.
    std::optional<QHostAddress> route = QHostAddress(QHostAddress::LocalHost);

    // Record.
    QStringList calls;
    QList<QHostAddress> routedTowards;
};

} // namespace bw::test
