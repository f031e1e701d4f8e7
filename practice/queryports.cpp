/*
 * Opens a set of UDP sockets on the loopback address and answers queries on each as if it were a
 * separate server. start() binds them and ties each socket's readyRead to its index, from which
 * readPending() derives the name and player count. One answerer serves them all, so the mode and
 * the challenges are common to every port.
 */
#include "practice/queryports.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace bw::practice {

QueryPorts::QueryPorts(QObject* parent) : QObject(parent) {}

QueryPorts::~QueryPorts() = default;

void QueryPorts::stop() {
    for (QUdpSocket* socket : sockets_)
        delete socket;
    sockets_.clear();
    ports_.clear();
}

bool QueryPorts::start(int count, const query::ServerInfo& like) {
    stop();
    like_ = like;
    for (int i = 0; i < count; ++i) {
        auto* socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress)) {
            error_ = socket->errorString();
            // This socket is not in sockets_ yet, so stop() would miss it; its error text is
            // copied before it goes.
            delete socket;
            stop();
            return false;
        }
        sockets_.push_back(socket);
        ports_ << socket->localPort();
        connect(socket, &QUdpSocket::readyRead, this, [this, i] { readPending(i); });
    }
    return true;
}

void QueryPorts::readPending(int index) {
    QUdpSocket* socket = sockets_.at(std::size_t(index));
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        if (!QueryAnswerer::isQuery(d.data()))
            continue;
        query::ServerInfo info = like_;
        info.name = QStringLiteral("%1 #%2").arg(like_.name).arg(index + 1);
        // Some full, some empty, so a sorted book has something to sort.
        info.players = index % (info.maxPlayers + 1);
        const QByteArray own = "127.0.0.1:" + QByteArray::number(socket->localPort());
        for (const QByteArray& answer : answerer_.answer(d.data(), d.senderAddress(), info, own))
            socket->writeDatagram(answer, d.senderAddress(), quint16(d.senderPort()));
    }
}

} // namespace bw::practice
