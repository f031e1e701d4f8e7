#pragma once

#include <QHostAddress>
#include <optional>

namespace bw {

// What the program asks the machine's sockets directly: which of its
// addresses it would send from to reach a peer (the routing table's answer).
class SocketsLayer {
public:
    virtual ~SocketsLayer() = default;
    // The local address this machine would send from to reach `peer`; none
    // without a route. Sends nothing and looks nothing up.
    virtual std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) = 0;
};

class PosixSocketsLayer final : public SocketsLayer {
public:
    std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) override;
};

} // namespace bw
