#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace bw {

// The log channel (Winsock2): UDP port 27776 on every local IPv4 address,
// sending to itself through the IPv4 loopback. Datagrams pass the sender test
// (the server's address or 127.0.0.1) and are decoded at this edge.
class LogChannel : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 27776;
    static inline const QByteArray kSelfTest = QByteArrayLiteral("Welcome to Bellwick\r\n");

    explicit LogChannel(QObject* parent = nullptr);

    // Binds the port. A port held by another program fails quietly: state()
    // then stays not open and no datagram ever arrives.
    void open(quint16 port = kPort);
    // 1 while open, as the control reports; 0 closed; 9 after a failed bind.
    int state() const;
    void setServerAddress(const QHostAddress& address);
    // Sends the self-test datagram to 127.0.0.1 at the bound port.
    void sendSelfTest();

signals:
    // One per accepted datagram, in order of arrival.
    void datagramArrived(const QString& text);

private:
    void readPending();

    QUdpSocket socket_;
    QHostAddress server_;
    quint16 port_ = kPort;
    bool failed_ = false;
};

} // namespace bw
