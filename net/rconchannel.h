#pragma once

#include "net/hostlookup.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace bw {

// The rcon channel: one UDP socket towards the server's rcon port.
// Answers are taken only from that address and port: several servers often
// share one host, and another program there must not be read as the server.
//
// The socket is bound, never connected, and asks the kernel to queue the ICMP
// reports about what it sent (IP_RECVERR). A port nobody listens on is then
// told apart from a wrong password: each report that the server's address and
// port cannot be reached is one unreachable(). The reports are read off the
// socket's error queue as they come, so a pending one neither wakes the event
// loop again and again nor makes a later send fail; the socket keeps receiving
// throughout, and a server that starts later on that port is heard.
class RconChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Open, ResolvingHost, Error };
    Q_ENUM(State)
    // Why the channel is in Error.
    enum class Failure {
        None,
        HostNotFound, // the host name did not resolve
        NoIPv4,       // it resolved, but to no IPv4 address (servers speak IPv4)
        NoSocket,     // no UDP socket could be bound on this machine
    };
    Q_ENUM(Failure)

    explicit RconChannel(HostLookup& lookup, QObject* parent = nullptr);
    ~RconChannel() override;

    // Starts opening towards host:port, dropping whatever was open before;
    // state() becomes Open once the host has resolved and the socket is
    // bound. Only the latest open's lookup counts: an earlier one that answers
    // late changes nothing.
    void open(const QString& host, quint16 port);
    // Lets the socket go; a lookup still under way is forgotten.
    void close();
    State state() const { return state_; }
    Failure failure() const { return failure_; }
    bool isOpen() const { return state_ == State::Open; }
    QHostAddress serverAddress() const { return server_; }
    quint16 serverPort() const { return port_; }
    // The port the socket is bound to; 0 while it is not.
    quint16 localPort() const { return localPort_; }
    bool send(const QByteArray& datagram);
    // True once this machine has been told the server cannot be reached, until
    // a datagram from the server arrives or the channel is opened or closed.
    bool wasUnreachable() const { return unreachable_; }

signals:
    void stateChanged(bw::RconChannel::State state);
    // One per datagram from the server, as its bytes.
    void datagramArrived(const QByteArray& datagram);
    // One per ICMP report that the server's address and port cannot be
    // reached (nothing listens there, or the host or its network is out of
    // reach).
    void unreachable();

private:
    void resolved(quint64 lookup, std::optional<QHostAddress> address);
    bool bindSocket();
    void closeSocket();
    void readPending();
    bool readReports(quint64 generation);
    void readDatagrams(quint64 generation);
    void setState(State s);

    HostLookup& lookup_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Counts binds and closes, so a read notices a handler closed the socket.
    quint64 generation_ = 0;
    // Counts opens and closes; a lookup answer counts only if none came since.
    quint64 lookups_ = 0;
    QHostAddress server_;
    quint16 port_ = 0;
    quint16 localPort_ = 0;
    bool unreachable_ = false;
    State state_ = State::Closed;
    Failure failure_ = Failure::None;
};

} // namespace bw
