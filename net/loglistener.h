#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <vector>

namespace bw {

// The program's one log port (Winsock2): UDP 27776 on every local IPv4
// address, shared by every console. A console subscribes with its server's
// address and port and is handed the datagrams that server sends. A GoldSrc
// server sends its log from its game port, and one host often runs several
// servers, so the sender's port decides first; a sender whose port no console
// knows goes to the one console on its address, if there is exactly one.
// Anything else is dropped without a trace.
//
// The socket is bound when the first console subscribes and closed when the
// last one leaves. The self-test datagram goes from the port to itself and is
// handed to the console that sent it, which proves that console hears the port.
class LogListener : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 27776;
    static inline const QByteArray kSelfTest = QByteArrayLiteral("Welcome to Bellwick\r\n");

    // Datagrams are handed over as bytes: which text encoding they hold is
    // for the session to decide, line by line.
    using Deliver = std::function<void(const QByteArray& datagram)>;

    // Port 0 binds an ephemeral port (tests); port() tells which once bound.
    explicit LogListener(quint16 port = kPort, QObject* parent = nullptr);
    ~LogListener() override;

    // Starts handing `server`'s datagrams to `deliver`, binding the port if
    // this is the first subscriber. Returns an id for unsubscribe and
    // sendSelfTest. A port held by another program fails quietly: isOpen()
    // stays false and nothing arrives.
    int subscribe(const QHostAddress& server, quint16 serverPort, Deliver deliver);
    void unsubscribe(int id);

    bool isOpen() const;
    // True after a bind was tried and refused.
    bool bindFailed() const { return failed_; }
    // The port the server is told to log to.
    quint16 port() const { return port_; }
    int subscriberCount() const { return static_cast<int>(subscribers_.size()); }

    // Sends the self-test datagram to 127.0.0.1 at the bound port; when it
    // comes back it is handed to subscriber `id` alone.
    void sendSelfTest(int id);

private:
    struct Subscriber {
        int id;
        quint32 address;
        quint16 port;
        Deliver deliver;
    };
    void bind();
    void readPending();
    void route(quint32 sender, quint16 senderPort, const QByteArray& data);
    void deliverTo(int id, const QByteArray& datagram);

    QUdpSocket socket_;
    quint16 requestedPort_;
    quint16 port_;
    bool failed_ = false;
    int nextId_ = 1;
    std::vector<Subscriber> subscribers_;
    // Subscribers whose self-test is on its way, oldest first.
    std::vector<int> selfTests_;
};

} // namespace bw
