#include "net/modip.h"

#include <QHostAddress>

namespace bw {

namespace {

// The version we ask for: major 1 in the low byte, minor 1 in the high byte.
constexpr quint16 requestedVersion = 0x0101;

} // namespace

void ModIP::endAfter(const QString& text) {
    // The program ends once the operator has read why; until then the caller
    // has stopped, so nothing more is sent.
    ProcessControl& process = process_;
    dialogs_.message(text, [&process] { process.endNow(1); });
}

bool ModIP::startsockets() {
    quint16 granted = 0;
    if (layer_.startup(requestedVersion, &granted) != 0) {
        endAfter(QStringLiteral("Winsock.dll Error."));
        return false;
    }
    const int major = granted & 0xFF;
    const int minor = (granted >> 8) & 0xFF;
    if (major < 1 || (major == 1 && minor < 1)) {
        endAfter(QStringLiteral("Windows Sockets version %1.%2").arg(major).arg(minor));
        return false;
    }
    return true;
}

QString ModIP::localaddress(const QHostAddress& server) {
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

bool ModIP::stopsockets() {
    const int result = layer_.cleanup();
    if (result != 0) {
        endAfter(QStringLiteral("Socket Error ") + QString::number(result) +
                 QStringLiteral(" occurred In Cleanup "));
        return false;
    }
    return true;
}

} // namespace bw
