#include "net/socketslayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bw {

namespace {

// Closes the probe socket on every way out.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The discard port: nothing is ever sent, but connect() wants a port.
constexpr quint16 probePort = 9;

} // namespace

int PosixSocketsLayer::startup(quint16 /*requested*/, quint16* granted) {
    // POSIX sockets need no start-up; report the version we are compatible with.
    if (granted)
        *granted = 0x0101;
    return 0;
}

int PosixSocketsLayer::gethostname(QByteArray& name) {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer) == -1) {
        lastError_ = errno;
        return -1;
    }
    // A name that fills the buffer need not be terminated.
    buffer[sizeof buffer - 1] = '\0';
    name = QByteArray(buffer);
    return 0;
}

int PosixSocketsLayer::lastError() {
    return lastError_;
}

std::optional<QList<QByteArray>> PosixSocketsLayer::gethostbyname(const QByteArray& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (rc != 0) {
        lastError_ = rc == EAI_SYSTEM ? errno : rc;
        return std::nullopt;
    }
    QList<QByteArray> addresses;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr ||
            ai->ai_addrlen < static_cast<socklen_t>(sizeof(sockaddr_in)))
            continue;
        sockaddr_in sin;
        std::memcpy(&sin, ai->ai_addr, sizeof sin);
        const QByteArray bytes(reinterpret_cast<const char*>(&sin.sin_addr.s_addr), 4);
        if (!addresses.contains(bytes))
            addresses.append(bytes);
    }
    ::freeaddrinfo(list);
    return addresses;
}

int PosixSocketsLayer::cleanup() {
    return 0;
}

std::optional<QHostAddress> PosixSocketsLayer::localAddressTowards(const QHostAddress& peer) {
    sockaddr_storage remote{};
    socklen_t remoteLength = 0;
    int family = 0;
    if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(probePort);
        sin.sin_addr.s_addr = htonl(peer.toIPv4Address());
        std::memcpy(&remote, &sin, sizeof sin);
        remoteLength = sizeof sin;
        family = AF_INET;
    } else if (peer.protocol() == QAbstractSocket::IPv6Protocol) {
        sockaddr_in6 sin6{};
        sin6.sin6_family = AF_INET6;
        sin6.sin6_port = htons(probePort);
        const Q_IPV6ADDR bytes = peer.toIPv6Address();
        std::memcpy(&sin6.sin6_addr, bytes.c, sizeof bytes.c);
        sin6.sin6_scope_id = peer.scopeId().toUInt();
        std::memcpy(&remote, &sin6, sizeof sin6);
        remoteLength = sizeof sin6;
        family = AF_INET6;
    } else {
        return std::nullopt;
    }

    // Connecting a datagram socket only picks a route and a source address;
    // no packet leaves the machine.
    FdGuard fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        lastError_ = errno;
        return std::nullopt;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&remote), remoteLength) != 0) {
        lastError_ = errno;
        return std::nullopt;
    }
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        lastError_ = errno;
        return std::nullopt;
    }
    QHostAddress address(reinterpret_cast<const sockaddr*>(&local));
    if (address.isNull())
        return std::nullopt;
    return address;
}

} // namespace bw
