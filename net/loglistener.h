#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace bw {

// The program's one log port: UDP 27776 on every local IPv4
// address, shared by every console. A console subscribes with its server's
// address and port and is handed the datagrams that server sends. A GoldSrc
// server sends its log from its game port, so a datagram goes only to the
// consoles whose server's address and port are the sender's. One host often
// runs several servers, and any other program there could otherwise feed a
// console log lines (players who are not there); whatever no console's
// server sent is dropped without a trace.
//
// The socket is bound when the first console subscribes and closed when the
// last one leaves. The self-test datagram goes from the port to itself and is
// handed to the console that sent it, which proves that console hears the port.
//
// A busy server sends tens of thousands of datagrams a second. Each wake
// reads the socket dry, many datagrams to a system call, but hands them out
// for a few milliseconds at most before it lets the event loop run again; the
// rest follow on the next pass, in the order they came.
class LogListener : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 27776;
    static inline const QByteArray kSelfTest = QByteArrayLiteral("Welcome to Bellwick\r\n");

    // Datagrams are handed over as bytes: which text encoding they hold is
    // for the session to decide, line by line. A handler may keep a copy of
    // the array; the listener's own buffer is never shared with it.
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
    // How many current subscribers listen to `server` at `port` (none for an
    // address that is not IPv4): a console that is the last one tells the
    // server to stop logging here.
    int subscribersFor(const QHostAddress& server, quint16 port) const;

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
    struct Batch;
    void bind();
    void closeSocket();
    void readPending();
    int receive();
    void route(quint32 sender, quint16 senderPort, const QByteArray& data);
    void deliverTo(int id, const QByteArray& datagram);

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Datagrams read in one system call, while the socket is open.
    std::unique_ptr<Batch> batch_;
    // The datagram being handed out; its buffer is used again for the next.
    QByteArray datagram_;
    // Counts binds and closes, so a pass notices a handler closed the socket.
    quint64 generation_ = 0;
    quint16 requestedPort_;
    quint16 port_;
    bool failed_ = false;
    int nextId_ = 1;
    std::vector<Subscriber> subscribers_;
    // Subscribers whose self-test is on its way, oldest first.
    std::vector<int> selfTests_;
};

} // namespace bw
