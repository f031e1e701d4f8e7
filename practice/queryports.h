#pragma once

#include "practice/queryanswerer.h"

#include <QList>
#include <QObject>

#include <vector>

class QUdpSocket;

namespace bw::practice {

// Many practice servers in one process, for trying the address book on a
// fleet: each port on 127.0.0.1 answers the public server query alone (no
// rcon, no log), as a server of its own named "<name> #N".
class QueryPorts : public QObject {
    Q_OBJECT
public:
    explicit QueryPorts(QObject* parent = nullptr);
    ~QueryPorts() override;

    // Binds `count` ports the system chooses. False, with nothing bound, when
    // one of them cannot be.
    bool start(int count, const query::ServerInfo& like);
    void setMode(QueryMode mode) { answerer_.setMode(mode); }
    QList<quint16> ports() const { return ports_; }
    QString errorString() const { return error_; }

private:
    void readPending(int index);
    void stop();

    QueryAnswerer answerer_;
    query::ServerInfo like_;
    std::vector<QUdpSocket*> sockets_;
    QList<quint16> ports_;
    QString error_;
};

} // namespace bw::practice
