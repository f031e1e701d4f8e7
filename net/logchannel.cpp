#include "net/logchannel.h"

#include "wire/cp1252.h"

#include <QNetworkDatagram>
#include <QVariant>

namespace bw {

namespace {

// A busy server sends a datagram per log line; a burst must not overflow the
// kernel's queue while the one thread is busy elsewhere. The kernel may cap it.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;

constexpr quint32 kLoopback = 0x7F000001;

} // namespace

LogChannel::LogChannel(QObject* parent) : QObject(parent) {
    connect(&socket_, &QUdpSocket::readyRead, this, &LogChannel::readPending);
}

void LogChannel::open(quint16 port) {
    if (socket_.state() == QAbstractSocket::BoundState)
        return;
    // Not shared: a port another program holds must fail here rather than
    // leave two listeners splitting the server's log between them.
    failed_ = !socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
    if (failed_)
        return;
    port_ = socket_.localPort();
    socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                            QVariant(kReceiveBuffer));
}

int LogChannel::state() const {
    if (socket_.state() == QAbstractSocket::BoundState)
        return 1;
    return failed_ ? 9 : 0;
}

void LogChannel::setServerAddress(const QHostAddress& address) {
    server_ = address;
}

void LogChannel::sendSelfTest() {
    if (state() != 1)
        return;
    // The IPv4 loopback by number: the name may resolve to ::1 first, which
    // this IPv4 socket neither reaches nor accepts.
    socket_.writeDatagram(kSelfTest, QHostAddress(QHostAddress::LocalHost), port_);
}

void LogChannel::readPending() {
    bool serverOk = false;
    const quint32 server = server_.toIPv4Address(&serverOk);
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        if (!datagram.isValid())
            break;
        bool senderOk = false;
        const quint32 sender = datagram.senderAddress().toIPv4Address(&senderOk);
        if (!senderOk || !(sender == kLoopback || (serverOk && sender == server)))
            continue;
        emit datagramArrived(cp1252::decode(datagram.data()));
    }
}

} // namespace bw
