#pragma once

#include "net/socketslayer.h"

#include <QHostAddress>
#include <QString>

namespace bw {

// The address under which a server reaches this machine: what it is told to
// send its log to.
class LocalAddress {
public:
    explicit LocalAddress(SocketsLayer& layer) : layer_(layer) {}

    // Dotted decimal: the address this machine sends from towards `server`.
    // Empty when there is no route (or the server is no IPv4 address). Never
    // blocks.
    QString towards(const QHostAddress& server) const;

private:
    SocketsLayer& layer_;
};

} // namespace bw
