#pragma once

#include "net/hostlookup.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace bw {

// The rcon channel (Winsock1): one UDP socket towards the server's rcon port.
// The socket is bound, never connected: a connected UDP socket on Linux turns
// every ICMP port-unreachable into a socket error, while an unconnected one
// just keeps receiving.
class RconChannel : public QObject {
    Q_OBJECT
public:
    // Channel states; "!> Error connecting: #" reports the number.
    enum State { Closed = 0, Open = 1, ResolvingHost = 4, Error = 9 };

    explicit RconChannel(HostLookup& lookup, QObject* parent = nullptr);

    // Starts opening towards host:port; state() becomes Open once the host
    // has resolved and the socket is bound.
    void open(const QString& host, quint16 port);
    void close();
    int state() const { return state_; }
    QHostAddress serverAddress() const { return server_; }
    quint16 localPort() const { return socket_.localPort(); }
    bool send(const QByteArray& datagram);

signals:
    void stateChanged(int state);
    // One per datagram from the server, decoded one character per byte.
    void datagramArrived(const QString& text);

private:
    void resolved(std::optional<QHostAddress> address);
    void readPending();
    void setState(State s);

    HostLookup& lookup_;
    QUdpSocket socket_;
    QHostAddress server_;
    quint16 port_ = 0;
    State state_ = Closed;
};

} // namespace bw
