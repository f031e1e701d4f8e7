#pragma once

#include "net/socketslayer.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"

#include <QHostAddress>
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
    // The address under which `server` reaches this machine, dotted decimal:
    // the one this machine sends from towards it. Empty when there is no
    // route (or the server is no IPv4 address). Never blocks.
    QString localaddress(const QHostAddress& server);
    // False when the clean-up failed; as for startsockets.
    bool stopsockets();

private:
    void endAfter(const QString& text);

    SocketsLayer& layer_;
    Dialogs& dialogs_;
    ProcessControl& process_;
};

} // namespace bw
