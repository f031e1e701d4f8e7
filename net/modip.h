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

    // False when the sockets layer failed: the program ends once its message
    // is closed, and the caller must stop.
    bool startsockets();
    // Dotted decimal, or empty after a reported failure. `serverHost` is the
    // server's address text, used when the host name only knows loopback.
    QString localaddress(const QString& serverHost = QString());
    // False when the clean-up failed; as for startsockets.
    bool stopsockets();

private:
    void endAfter(const QString& text);

    SocketsLayer& layer_;
    Dialogs& dialogs_;
    ProcessControl& process_;
};

} // namespace bw
