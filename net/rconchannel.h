#pragma once

#include "net/hostlookup.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace bw {

// The rcon channel (Winsock1): one UDP socket towards the server's rcon port.
// Answers are taken only from that address and port: several servers often
// share one host, and another program there must not be read as the server.
// The socket is bound, never connected: a connected UDP socket on Linux turns
// every ICMP port-unreachable into a socket error, while an unconnected one
// just keeps receiving.
class RconChannel : public QObject {
    Q_OBJECT
public:
    // Channel states; "!> Error connecting: #" reports the number.
    enum class State { Closed = 0, Open = 1, ResolvingHost = 4, Error = 9 };

    explicit RconChannel(HostLookup& lookup, QObject* parent = nullptr);

    // Starts opening towards host:port; state() becomes Open once the host
    // has resolved and the socket is bound.
    void open(const QString& host, quint16 port);
    void close();
    State state() const { return state_; }
    bool isOpen() const { return state_ == State::Open; }
    QHostAddress serverAddress() const { return server_; }
    quint16 serverPort() const { return port_; }
    quint16 localPort() const { return socket_.localPort(); }
    bool send(const QByteArray& datagram);

signals:
    void stateChanged(bw::RconChannel::State state);
    // One per datagram from the server, as its bytes.
    void datagramArrived(const QByteArray& datagram);

private:
    void resolved(std::optional<QHostAddress> address);
    void readPending();
    void setState(State s);

    HostLookup& lookup_;
    QUdpSocket socket_;
    QHostAddress server_;
    quint16 port_ = 0;
    State state_ = State::Closed;
};

} // namespace bw
