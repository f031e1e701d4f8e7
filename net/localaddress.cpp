#include "net/localaddress.h"

namespace bw {

QString LocalAddress::towards(const QHostAddress& server) const {
    // The routing table knows which of this machine's addresses faces the
    // server: asking it sends nothing and looks nothing up, so the window's
    // thread never waits on a resolver. The server's address is the one the
    // rcon channel has already resolved.
    if (server.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    const std::optional<QHostAddress> local = layer_.localAddressTowards(server);
    if (!local || local->protocol() != QAbstractSocket::IPv4Protocol || local->isNull() ||
        *local == QHostAddress(QHostAddress::AnyIPv4))
        return {};
    return local->toString();
}

} // namespace bw
