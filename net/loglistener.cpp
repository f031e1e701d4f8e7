#include "net/loglistener.h"

#include <QSocketNotifier>
#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bw {

namespace {

// A busy server sends a datagram per log line; a burst must not overflow the
// kernel's queue while the one thread is busy elsewhere. The kernel may cap it.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;

constexpr quint32 kLoopback = 0x7F000001;

// Datagrams read with one system call.
constexpr int kBatch = 32;
// Room for the largest datagram UDP over IPv4 can carry, so none is cut
// short. Only the pages a datagram touches are ever made real.
constexpr std::size_t kSlot = 65536;

// How long one pass may go on reading before the event loop gets its turn.
// The loop looks at its timers before a pass and runs them after it, so a
// timer that falls due during one pass can wait out the next as well: two
// passes and a repaint must fit in a frame. A pass checks the time between
// batches, so it may run over by one batch's handling.
constexpr std::chrono::milliseconds kPassBudget(4);

} // namespace

// Room for one system call's worth of datagrams and who sent each.
struct LogListener::Batch {
    std::unique_ptr<char[]> arena = std::make_unique_for_overwrite<char[]>(kBatch * kSlot);
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    sockaddr_in senders[kBatch];
};

LogListener::LogListener(quint16 port, QObject* parent)
    : QObject(parent), requestedPort_(port), port_(port) {}

LogListener::~LogListener() {
    closeSocket();
}

int LogListener::subscribe(const QHostAddress& server, quint16 serverPort, Deliver deliver) {
    bool ok = false;
    const quint32 address = server.toIPv4Address(&ok);
    const int id = nextId_++;
    subscribers_.push_back({id, ok ? address : 0u, serverPort, std::move(deliver)});
    bind();
    return id;
}

int LogListener::subscribersFor(const QHostAddress& server, quint16 port) const {
    bool ok = false;
    const quint32 address = server.toIPv4Address(&ok);
    if (!ok)
        return 0;
    return static_cast<int>(
        std::count_if(subscribers_.begin(), subscribers_.end(),
                      [&](const Subscriber& s) { return s.address == address && s.port == port; }));
}

void LogListener::unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const Subscriber& s) { return s.id == id; });
    std::erase(selfTests_, id);
    if (subscribers_.empty()) {
        closeSocket();
        failed_ = false;
        port_ = requestedPort_;
    }
}

void LogListener::bind() {
    if (fd_ >= 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    at.sin_port = htons(requestedPort_);
    socklen_t length = sizeof at;
    // No SO_REUSEADDR: a port another program holds must fail here rather
    // than leave two listeners splitting the server's log between them.
    failed_ = fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0;
    if (failed_) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    fd_ = fd;
    ++generation_;
    port_ = ntohs(at.sin_port);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    batch_ = std::make_unique<Batch>();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LogListener::readPending);
}

void LogListener::closeSocket() {
    if (fd_ < 0)
        return;
    // The notifier goes before its descriptor does.
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
    ++generation_;
    batch_.reset();
}

bool LogListener::isOpen() const {
    return fd_ >= 0;
}

void LogListener::sendSelfTest(int id) {
    if (!isOpen())
        return;
    // The IPv4 loopback by number: the name may resolve to ::1 first, which
    // this IPv4 socket neither reaches nor accepts.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    to.sin_port = htons(port_);
    if (::sendto(fd_, kSelfTest.constData(), std::size_t(kSelfTest.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) == kSelfTest.size())
        selfTests_.push_back(id);
}

// Reads as many datagrams as have arrived, up to a batch, in one call;
// returns how many.
int LogListener::receive() {
    Batch& b = *batch_;
    for (int i = 0; i < kBatch; ++i) {
        b.parts[i] = {b.arena.get() + std::size_t(i) * kSlot, kSlot};
        msghdr& h = b.messages[i].msg_hdr;
        h = {};
        h.msg_name = &b.senders[i];
        h.msg_namelen = sizeof b.senders[i];
        h.msg_iov = &b.parts[i];
        h.msg_iovlen = 1;
    }
    int n;
    do {
        n = ::recvmmsg(fd_, b.messages, kBatch, MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    return std::max(n, 0);
}

void LogListener::readPending() {
    if (fd_ < 0)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kPassBudget;
    const quint64 generation = generation_;
    // Whole batches only: what is left when the time is up waits in the
    // kernel's queue, where the notifier sees it and calls again on the event
    // loop's next pass, after whatever else is due has had its turn.
    for (;;) {
        const int n = receive();
        Batch& b = *batch_;
        for (int i = 0; i < n; ++i) {
            const sockaddr_in& from = b.senders[i];
            const std::size_t length = b.messages[i].msg_len;
            // Resizing detaches the array from a copy a handler kept, so the
            // copy keeps its bytes; otherwise the buffer is the same every time.
            datagram_.resize(qsizetype(length));
            if (length)
                std::memcpy(datagram_.data(), b.parts[i].iov_base, length);
            if (from.sin_family == AF_INET)
                route(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), datagram_);
            // A handler may close the last console, and with it the socket;
            // what this pass read from that socket goes with it.
            if (generation_ != generation)
                return;
        }
        // A short batch means the queue was empty.
        if (n < kBatch || Clock::now() >= deadline)
            return;
    }
}

void LogListener::route(quint32 sender, quint16 senderPort, const QByteArray& data) {
    // Our own port talking to itself: a self-test, for whoever sent the oldest.
    if (sender == kLoopback && senderPort == port_) {
        if (selfTests_.empty())
            return;
        const int id = selfTests_.front();
        selfTests_.erase(selfTests_.begin());
        deliverTo(id, data);
        return;
    }

    // The ids first: a handler may subscribe or leave while they are handed out.
    QVarLengthArray<int, 4> targets;
    for (const Subscriber& s : subscribers_) {
        if (s.address == sender && s.port == senderPort)
            targets.push_back(s.id);
    }
    for (int id : targets)
        deliverTo(id, data);
}

void LogListener::deliverTo(int id, const QByteArray& datagram) {
    // A handler may close a console, and so unsubscribe it, while this
    // datagram is still being handed round.
    for (const Subscriber& s : subscribers_) {
        if (s.id == id) {
            const Deliver deliver = s.deliver;
            deliver(datagram);
            return;
        }
    }
}

} // namespace bw
