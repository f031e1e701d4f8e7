#pragma once

#include "net/socketslayer.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"

#include <QString>

namespace bw {

// Sockets start-up and the address under which the server reaches this machine.
class ModIP {
public:
    ModIP(SocketsLayer& layer, Dialogs& dialogs, ProcessControl& process)
        : layer_(layer), dialogs_(dialogs), process_(process) {}

    // False when the program has been ended (only a test double returns then).
    bool startsockets();
    // Dotted decimal, or empty after a reported failure. `serverHost` is the
    // server's address text, used when the host name only knows loopback.
    QString localaddress(const QString& serverHost = QString());
    // False when the program has been ended (only a test double returns then).
    bool stopsockets();

private:
    SocketsLayer& layer_;
    Dialogs& dialogs_;
    ProcessControl& process_;
};

} // namespace bw
