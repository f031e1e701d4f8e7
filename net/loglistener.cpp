#include "net/loglistener.h"

#include <QNetworkDatagram>
#include <QVariant>
#include <algorithm>

namespace bw {

namespace {

// A busy server sends a datagram per log line; a burst must not overflow the
// kernel's queue while the one thread is busy elsewhere. The kernel may cap it.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;

constexpr quint32 kLoopback = 0x7F000001;

} // namespace

LogListener::LogListener(quint16 port, QObject* parent)
    : QObject(parent), requestedPort_(port), port_(port) {
    connect(&socket_, &QUdpSocket::readyRead, this, &LogListener::readPending);
}

LogListener::~LogListener() = default;

int LogListener::subscribe(const QHostAddress& server, quint16 serverPort, Deliver deliver) {
    bool ok = false;
    const quint32 address = server.toIPv4Address(&ok);
    const int id = nextId_++;
    subscribers_.push_back({id, ok ? address : 0u, serverPort, std::move(deliver)});
    bind();
    return id;
}

void LogListener::unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const Subscriber& s) { return s.id == id; });
    std::erase(selfTests_, id);
    if (subscribers_.empty()) {
        socket_.close();
        failed_ = false;
        port_ = requestedPort_;
    }
}

void LogListener::bind() {
    if (socket_.state() == QAbstractSocket::BoundState)
        return;
    // Not shared: a port another program holds must fail here rather than
    // leave two listeners splitting the server's log between them.
    failed_ =
        !socket_.bind(QHostAddress::AnyIPv4, requestedPort_, QAbstractSocket::DontShareAddress);
    if (failed_)
        return;
    port_ = socket_.localPort();
    socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                            QVariant(kReceiveBuffer));
}

bool LogListener::isOpen() const {
    return socket_.state() == QAbstractSocket::BoundState;
}

void LogListener::sendSelfTest(int id) {
    if (!isOpen())
        return;
    // The IPv4 loopback by number: the name may resolve to ::1 first, which
    // this IPv4 socket neither reaches nor accepts.
    if (socket_.writeDatagram(kSelfTest, QHostAddress(QHostAddress::LocalHost), port_) ==
        kSelfTest.size())
        selfTests_.push_back(id);
}

void LogListener::readPending() {
    // A handler may close the last console, and with it the socket.
    while (socket_.state() == QAbstractSocket::BoundState && socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        if (!datagram.isValid())
            break;
        bool ok = false;
        const quint32 sender = datagram.senderAddress().toIPv4Address(&ok);
        if (!ok)
            continue;
        route(sender, static_cast<quint16>(datagram.senderPort()), datagram.data());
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

    std::vector<int> targets;
    for (const Subscriber& s : subscribers_) {
        if (s.address == sender && s.port == senderPort)
            targets.push_back(s.id);
    }
    if (targets.empty()) {
        int onAddress = 0;
        int only = 0;
        for (const Subscriber& s : subscribers_) {
            if (s.address == sender) {
                only = s.id;
                ++onAddress;
            }
        }
        if (onAddress == 1)
            targets.push_back(only);
    }
    if (targets.empty())
        return;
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
