#include "net/modip.h"

#include <QHostAddress>
#include <QStringList>
#include <algorithm>

namespace bw {

namespace {

// The version we ask for: major 1 in the low byte, minor 1 in the high byte.
constexpr quint16 requestedVersion = 0x0101;

QString dotted(const QByteArray& address) {
    QStringList parts;
    parts.reserve(address.size());
    for (char byte : address)
        parts << QString::number(static_cast<unsigned char>(byte));
    return parts.join(QLatin1Char('.'));
}

bool isLoopback(const QByteArray& address) {
    return address.size() == 4 && static_cast<unsigned char>(address.at(0)) == 127;
}

QHostAddress fromBytes(const QByteArray& address) {
    if (address.size() != 4)
        return {};
    quint32 value = 0;
    for (char byte : address)
        value = (value << 8) | static_cast<unsigned char>(byte);
    return QHostAddress(value);
}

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

QString ModIP::localaddress(const QString& serverHost) {
    QByteArray name;
    if (layer_.gethostname(name) == -1) {
        const int code = layer_.lastError();
        // The blank stands where a minus sign would be, as in a signed number's text.
        const QString sign = code >= 0 ? QStringLiteral(" ") : QString();
        dialogs_.message(QStringLiteral("Windows Socket Error ") + sign + QString::number(code),
                         {});
        return {};
    }
    const std::optional<QList<QByteArray>> addresses = layer_.gethostbyname(name);
    if (!addresses) {
        dialogs_.message(QStringLiteral("Winsock.dll error."), {});
        return {};
    }
    if (addresses->isEmpty())
        return {};

    const QString last = dotted(addresses->last());

    // Many machines map their own name to 127.x only. Telling a remote server
    // to send its log there would send it to the server itself, so ask the
    // routing table which of our addresses faces the server instead.
    const bool onlyLoopback = std::all_of(addresses->cbegin(), addresses->cend(), isLoopback);
    if (!onlyLoopback)
        return last;

    const QString host = serverHost.trimmed();
    if (host.isEmpty())
        return last;
    QHostAddress server(host);
    if (server.isNull()) {
        const auto resolved = layer_.gethostbyname(host.toUtf8());
        if (!resolved || resolved->isEmpty())
            return last;
        server = fromBytes(resolved->first());
    }
    // An IPv6 server cannot be told an IPv4 log address that is any better.
    if (server.protocol() != QAbstractSocket::IPv4Protocol || server.isLoopback())
        return last;

    const std::optional<QHostAddress> local = layer_.localAddressTowards(server);
    if (!local || local->protocol() != QAbstractSocket::IPv4Protocol || local->isNull() ||
        *local == QHostAddress(QHostAddress::AnyIPv4))
        return last;
    const quint32 value = local->toIPv4Address();
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    return dotted(bytes);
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
