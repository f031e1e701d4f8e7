#include "net/rconchannel.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bw {

namespace {

// Room for the largest datagram UDP over IPv4 can carry, so none is cut short.
constexpr std::size_t kLargest = 65536;

// Datagrams, or reports, read in one wake. Rcon answers come a few at a time;
// a flood from anyone else must not hold the thread, and whatever is left
// wakes the event loop again on its next pass.
constexpr int kPerPass = 64;

sockaddr_in ipv4(quint32 address, quint16 port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    at.sin_port = htons(port);
    return at;
}

// Whether one error-queue entry is ICMP's word that `to` cannot be reached.
// The entry names the destination of the datagram that went astray, which is
// the server only if the server is what was unreachable.
bool unreachableReport(msghdr& entry, const sockaddr_in& from, const sockaddr_in& to) {
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != to.sin_addr.s_addr ||
        from.sin_port != to.sin_port)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&entry); c; c = CMSG_NXTHDR(&entry, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err report;
        std::memcpy(&report, CMSG_DATA(c), sizeof report);
        // "Fragmentation needed" is about the path's packet size, not about
        // reaching the server.
        return report.ee_origin == SO_EE_ORIGIN_ICMP && report.ee_type == ICMP_DEST_UNREACH &&
               report.ee_code != ICMP_FRAG_NEEDED;
    }
    return false;
}

// Errors an unconnected socket's send gets only from an ICMP report.
bool reportedError(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN;
}

// Takes the socket's pending error, if any; says whether there was one.
bool takePendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0;
}

} // namespace

RconChannel::RconChannel(HostLookup& lookup, QObject* parent) : QObject(parent), lookup_(lookup) {}

RconChannel::~RconChannel() {
    closeSocket();
}

void RconChannel::open(const QString& host, quint16 port) {
    closeSocket();
    unreachable_ = false;
    failure_ = Failure::None;
    server_.clear();
    port_ = port;
    const quint64 lookup = ++lookups_;
    setState(State::ResolvingHost);
    lookup_.lookup(host, this,
                   [this, lookup](std::optional<QHostAddress> a) { resolved(lookup, a); });
}

void RconChannel::resolved(quint64 lookup, std::optional<QHostAddress> address) {
    // The channel was closed, or opened afresh, while this host was looked up.
    if (lookup != lookups_ || state_ != State::ResolvingHost)
        return;
    bool ipv4 = false;
    if (address)
        address->toIPv4Address(&ipv4);
    if (!address)
        failure_ = Failure::HostNotFound;
    else if (!ipv4)
        failure_ = Failure::NoIPv4;
    else if (!bindSocket())
        failure_ = Failure::NoSocket;
    if (failure_ != Failure::None) {
        setState(State::Error);
        return;
    }
    server_ = *address;
    setState(State::Open);
}

bool RconChannel::bindSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at = ipv4(INADDR_ANY, 0);
    socklen_t length = sizeof at;
    const int on = 1;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fd_ = fd;
    ++generation_;
    localPort_ = ntohs(at.sin_port);
    // A queued report wakes the notifier too (the socket polls as in error),
    // so one notifier serves both queues.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &RconChannel::readPending);
    return true;
}

void RconChannel::closeSocket() {
    if (fd_ < 0)
        return;
    // The notifier goes before its descriptor does.
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    localPort_ = 0;
    ++generation_;
}

void RconChannel::close() {
    ++lookups_;
    closeSocket();
    unreachable_ = false;
    failure_ = Failure::None;
    setState(State::Closed);
}

bool RconChannel::send(const QByteArray& datagram) {
    if (state_ != State::Open)
        return false;
    const sockaddr_in to = ipv4(server_.toIPv4Address(), port_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t sent;
        do {
            sent = ::sendto(fd_, datagram.constData(), std::size_t(datagram.size()), 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
        } while (sent < 0 && errno == EINTR);
        if (sent >= 0)
            return sent == datagram.size();
        // A report that has come but not yet been read leaves the socket an
        // error, which the kernel hands to the next send in place of sending
        // it. That send has taken the error; the next try goes out, and the
        // report itself stays queued for unreachable().
        if (!reportedError(errno))
            return false;
    }
    return false;
}

void RconChannel::readPending() {
    const quint64 generation = generation_;
    // Reports first: an answer read in the same wake then tells that the
    // server has been heard since.
    if (readReports(generation))
        readDatagrams(generation);
}

// Reads the ICMP reports queued on the socket, each one once; false when a
// handler closed the socket meanwhile.
bool RconChannel::readReports(quint64 generation) {
    const sockaddr_in server = ipv4(server_.toIPv4Address(), port_);
    for (int i = 0; i < kPerPass; ++i) {
        sockaddr_in from{};
        // The start of the datagram that went astray; only its destination
        // matters, and that comes as the sender's address.
        char start[64];
        iovec part{start, sizeof start};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_in))];
        msghdr entry{};
        entry.msg_name = &from;
        entry.msg_namelen = sizeof from;
        entry.msg_iov = &part;
        entry.msg_iovlen = 1;
        entry.msg_control = control;
        entry.msg_controllen = sizeof control;
        ssize_t n;
        do {
            n = ::recvmsg(fd_, &entry, MSG_ERRQUEUE | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            break;
        if (!unreachableReport(entry, from, server))
            continue;
        unreachable_ = true;
        emit unreachable();
        if (generation_ != generation)
            return false;
    }
    // Reading the queue empty clears the error a report leaves; taking it
    // here as well keeps a stale one from failing the next send.
    takePendingError(fd_);
    return true;
}

void RconChannel::readDatagrams(quint64 generation) {
    const quint32 server = server_.toIPv4Address();
    QByteArray buffer(qsizetype(kLargest), Qt::Uninitialized);
    for (int i = 0; i < kPerPass; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n;
        do {
            n = ::recvfrom(fd_, buffer.data(), kLargest, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &length);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // The error of a report that came after the queue was read: the
            // kernel hands it out once; the report waits for the next wake.
            continue;
        }
        if (from.sin_family != AF_INET || ntohl(from.sin_addr.s_addr) != server ||
            ntohs(from.sin_port) != port_)
            continue;
        unreachable_ = false;
        emit datagramArrived(QByteArray(buffer.constData(), qsizetype(n)));
        // A handler may close the channel while a burst is being read.
        if (generation_ != generation)
            return;
    }
}

void RconChannel::setState(State s) {
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

} // namespace bw
