#include "net/rconchannel.h"

#include <QNetworkDatagram>

namespace bw {

RconChannel::RconChannel(HostLookup& lookup, QObject* parent) : QObject(parent), lookup_(lookup) {
    connect(&socket_, &QUdpSocket::readyRead, this, &RconChannel::readPending);
}

void RconChannel::open(const QString& host, quint16 port) {
    port_ = port;
    setState(State::ResolvingHost);
    lookup_.lookup(host, this, [this](std::optional<QHostAddress> a) { resolved(a); });
}

void RconChannel::resolved(std::optional<QHostAddress> address) {
    if (state_ != State::ResolvingHost)
        return;
    if (!address || !socket_.bind(QHostAddress::AnyIPv4, 0)) {
        setState(State::Error);
        return;
    }
    server_ = *address;
    setState(State::Open);
}

void RconChannel::close() {
    socket_.close();
    setState(State::Closed);
}

bool RconChannel::send(const QByteArray& datagram) {
    if (state_ != State::Open)
        return false;
    return socket_.writeDatagram(datagram, server_, port_) == datagram.size();
}

void RconChannel::readPending() {
    const quint32 server = server_.toIPv4Address();
    // A handler may close the channel while a burst is being read.
    while (socket_.state() == QAbstractSocket::BoundState && socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        if (!d.isValid())
            break;
        bool ok = false;
        const quint32 sender = d.senderAddress().toIPv4Address(&ok);
        if (!ok || sender != server || d.senderPort() != port_)
            continue;
        emit datagramArrived(d.data());
    }
}

void RconChannel::setState(State s) {
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged(s);
}

} // namespace bw
