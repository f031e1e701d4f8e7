#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <optional>

namespace bw {

// The few sockets-layer calls that finding the local address needs.
class SocketsLayer {
public:
    virtual ~SocketsLayer() = default;
    // 0 on success; *granted gets the version word (major in the low byte).
    virtual int startup(quint16 requested, quint16* granted) = 0;
    // 0 and the host name, or -1 (then lastError() tells why).
    virtual int gethostname(QByteArray& name) = 0;
    virtual int lastError() = 0;
    // The addresses the name resolves to, each as its raw bytes, in the
    // resolver's order; nullopt when the lookup fails.
    virtual std::optional<QList<QByteArray>> gethostbyname(const QByteArray& name) = 0;
    // 0 on success, -1 on failure.
    virtual int cleanup() = 0;
    // The local address this machine would send from to reach `peer`.
    virtual std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) = 0;
};

class PosixSocketsLayer final : public SocketsLayer {
public:
    int startup(quint16 requested, quint16* granted) override;
    int gethostname(QByteArray& name) override;
    int lastError() override;
    std::optional<QList<QByteArray>> gethostbyname(const QByteArray& name) override;
    int cleanup() override;
    std::optional<QHostAddress> localAddressTowards(const QHostAddress& peer) override;

private:
    int lastError_ = 0;
};

} // namespace bw
