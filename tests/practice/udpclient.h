#pragma once

#include "wire/cp1252.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <optional>

namespace bw::test {

// A plain UDP socket on loopback, playing the console's side of the wire.
class UdpClient {
public:
    UdpClient() { socket.bind(QHostAddress::LocalHost, 0); }

    quint16 port() const { return socket.localPort(); }

    void sendRaw(const QByteArray& bytes, quint16 to) {
        socket.writeDatagram(bytes, QHostAddress::LocalHost, to);
    }

    void rcon(quint16 to, const QString& password, const QString& command) {
        sendRaw(QByteArray(4, '\xff') + "rcon \"" + cp1252::encode(password) + "\" \"" +
                    cp1252::encode(command) + "\"\r\n",
                to);
    }

    // The next datagram, or nothing when none comes within `ms`.
    std::optional<QNetworkDatagram> next(int ms = 5000) {
        if (!socket.hasPendingDatagrams() &&
            !QTest::qWaitFor([this] { return socket.hasPendingDatagrams(); }, ms))
            return std::nullopt;
        return socket.receiveDatagram();
    }

    QByteArray nextBytes(int ms = 5000) {
        const auto d = next(ms);
        return d ? d->data() : QByteArray();
    }

    QUdpSocket socket;
};

// The text of one answer datagram (FF FF FF FF 'l' text NUL). Anything else
// comes back as a description that no expected answer can equal.
inline QString answerText(const QByteArray& datagram) {
    const QByteArray head = QByteArray(4, '\xff') + 'l';
    if (!datagram.startsWith(head) || !datagram.endsWith('\0'))
        return QStringLiteral("<not an answer: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    return cp1252::decode(datagram.mid(head.size(), datagram.size() - head.size() - 1));
}

} // namespace bw::test
