#pragma once

#include "net/socketslayer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QStringList>
#include <optional>

namespace bw::test {

// A sockets layer that answers from its public fields and records each call.
class FakeSocketsLayer final : public SocketsLayer {
public:
    // The raw bytes of an IPv4 address, as the resolver hands them out.
    static QByteArray ipv4(quint8 a, quint8 b, quint8 c, quint8 d) {
        QByteArray bytes(4, '\0');
        bytes[0] = static_cast<char>(a);
        bytes[1] = static_cast<char>(b);
        bytes[2] = static_cast<char>(c);
        bytes[3] = static_cast<char>(d);
        return bytes;
    }

    int startup(quint16 requested, quint16* granted) override {
        calls << QStringLiteral("startup");
        requestedVersion = requested;
        if (granted)
            *granted = grantedVersion;
        return startupResult;
    }
    int gethostname(QByteArray& name) override {
        calls << QStringLiteral("gethostname");
        if (hostnameResult == 0)
            name = hostName;
        return hostnameResult;
    }
    int lastError() override {
        calls << QStringLiteral("lastError");
        return errorCode;
    }
    // This machine's own name answers with `addresses`; any other name with
    // its entry in `otherHosts`, or a failed lookup when it has none.
    std::optional<QList<QByteArray>> gethostbyname(const QByteArray& name) override {
        calls << QStringLiteral("gethostbyname");
        lookedUp << name;
        if (name == hostName)
            return addresses;
        return otherHosts.value(name, std::nullopt);
    }
    int cleanup() override {
        calls << QStringLiteral("cleanup");
        return cleanupResult;
    }
    std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) override {
        calls << QStringLiteral("localAddressTowards");
        routedTowards << peer;
        return route;
    }

    // Script.
    int startupResult = 0;
    quint16 grantedVersion = 0x0101;
    int hostnameResult = 0;
    QByteArray hostName = "workstation";
    int errorCode = 0;
    std::optional<QList<QByteArray>> addresses = QList<QByteArray>{ipv4(192, 168, 0, 5)};
    QMap<QByteArray, std::optional<QList<QByteArray>>> otherHosts;
    int cleanupResult = 0;
    // Every test server lives on loopback, which this machine reaches from
    // loopback.
    std::optional<QHostAddress> route = QHostAddress(QHostAddress::LocalHost);

    // Record.
    QStringList calls;
    quint16 requestedVersion = 0;
    QList<QByteArray> lookedUp;
    QList<QHostAddress> routedTowards;
};

} // namespace bw::test
