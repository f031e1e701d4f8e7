/*
 * Finds which of this machine's addresses the kernel would use to reach a given peer. The peer is
 * turned into a socket address of its own family, a throwaway datagram socket is connected to it,
 * and the source address the kernel chose is read back. An unsupported protocol or a failed system
 * call yields nullopt, and no state outlives the call.
 */
#include "net/socketslayer.h"

#include <arpa/inet.h>
#include <cstring>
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
        // A failed socket() leaves -1 here, which must not be closed.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, perhaps after its number had been reused.
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The discard port: nothing is ever sent, but connect() wants a port.
constexpr quint16 probePort = 9;

} // namespace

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
        // These bytes are already in network order, so they are copied unswapped.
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
    if (fd.get() < 0)
        return std::nullopt;
    // Fails when the kernel has no route to the peer.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&remote), remoteLength) != 0)
        return std::nullopt;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return std::nullopt;
    QHostAddress address(reinterpret_cast<const sockaddr*>(&local));
    if (address.isNull())
        return std::nullopt;
    return address;
}

} // namespace bw
