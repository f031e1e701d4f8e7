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

    // The Steam-era request: rcon N "password" command, UTF-8, nothing after.
    void rcon(quint16 to, quint32 challenge, const QString& password, const QString& command) {
        sendRaw(QByteArray(4, '\xff') + "rcon " + QByteArray::number(challenge) + " \"" +
                    password.toUtf8() + "\" " + command.toUtf8(),
                to);
    }

    // Asks for a challenge number; nothing when no well-formed answer comes.
    std::optional<quint32> challenge(quint16 to) {
        sendRaw(QByteArray(4, '\xff') + "challenge rcon\n", to);
        const QByteArray answer = nextBytes();
        const QByteArray head = QByteArray(4, '\xff') + "challenge rcon ";
        if (!answer.startsWith(head) || !answer.endsWith(QByteArray("\n\0", 2)))
            return std::nullopt;
        bool ok = false;
        const quint32 n = answer.mid(head.size(), answer.size() - head.size() - 2).toUInt(&ok);
        return ok ? std::optional<quint32>(n) : std::nullopt;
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

    // Every datagram up to the first quiet spell of `quietMs`.
    QList<QByteArray> drain(int quietMs = 200) {
        QList<QByteArray> all;
        while (const auto d = next(quietMs))
            all << d->data();
        return all;
    }

    QUdpSocket socket;
};

// The text of one answer datagram (FF FF FF FF 'l' text NUL, Windows-1252).
// Anything else comes back as a description that no expected answer can equal.
inline QString answerText(const QByteArray& datagram) {
    const QByteArray head = QByteArray(4, '\xff') + 'l';
    if (!datagram.startsWith(head) || !datagram.endsWith('\0'))
        return QStringLiteral("<not an answer: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    return cp1252::decode(datagram.mid(head.size(), datagram.size() - head.size() - 1));
}

// The text of one Steam-era answer datagram (FF FF FF FF 'l' text NUL NUL, UTF-8).
inline QString flushText(const QByteArray& datagram) {
    const QByteArray head = QByteArray(4, '\xff') + 'l';
    if (!datagram.startsWith(head) || !datagram.endsWith(QByteArray(2, '\0')))
        return QStringLiteral("<not a flush: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    return QString::fromUtf8(datagram.mid(head.size(), datagram.size() - head.size() - 2));
}

} // namespace bw::test
