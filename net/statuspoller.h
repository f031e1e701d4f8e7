#pragma once

#include "net/hostlookup.h"
#include "platform/clock.h"
#include "wire/serverquery.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <vector>

class QTimer;
class QUdpSocket;

namespace bw {

// A server as the book names it: the host as typed and the port.
struct ServerAddress {
    QString host;
    quint16 port = 0;
    bool operator==(const ServerAddress&) const = default;
};

inline size_t qHash(const ServerAddress& a, size_t seed = 0) {
    return qHashMulti(seed, a.host, a.port);
}

// What the public server query last told of one server.
struct ServerStatus {
    enum class State {
        // Not asked yet, or its first answer is still awaited.
        Unknown,
        // It answered: the fields below are its own.
        Answering,
        // No answer that could be read came within the deadline.
        Silent,
        // The host name did not resolve, or its lookup did not end within
        // kLookupLimit.
        Unresolved,
    };
    State state = State::Unknown;
    Clock::ms roundTrip{0};
    query::ServerInfo info;
    bool operator==(const ServerStatus&) const = default;
};

// Asks every server of the book the public server query, on one UDP socket,
// and again every kRefresh while running. Answers count only from the
// address and port a query went to; each query has its deadline, after which
// the server shows as silent until it answers a later round. A host name's
// lookup has its own deadline, after which the server shows as unresolved and
// is looked up again the next round, so one slow name never holds the round
// of the others. Every wait is a timer, and stop() ends them all at once.
//
// Each datagram costs bounded work: at most kMaxAnswer bytes are read of it,
// and at most kReadsPerPass are read before the event loop runs again, so a
// flood cannot hold the window.
class StatusPoller : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::ms kRefresh{10000};
    static constexpr Clock::ms kDeadline{1500};
    // How long a host name's lookup may take; the query after it has its own
    // kDeadline, and both fit in one refresh, so every round ends before the
    // next one is due.
    static constexpr Clock::ms kLookupLimit{5000};
    static_assert(kLookupLimit + kDeadline < kRefresh);
    // Queries sent, and datagrams read, in one pass of the event loop.
    static constexpr int kSendsPerPass = 100;
    static constexpr int kReadsPerPass = 200;
    // Queries awaiting their answer at one time: their answers then fit the
    // socket's receive buffer even at the system's default size, so none is
    // lost to a fleet answering all at once.
    static constexpr int kMaxInFlight = 256;
    // Challenges a server may answer with in one round before it counts as
    // silent: a server that only ever sends new challenges is not asked on.
    static constexpr int kMaxChallenges = 2;

    StatusPoller(HostLookup& lookup, const Clock& clock, QObject* parent = nullptr);
    ~StatusPoller() override;

    // The servers to ask from the next round on; statuses of servers that
    // stay in the list are kept.
    void setServers(const QList<ServerAddress>& servers);
    // Asks every server now and every kRefresh after. False when the socket
    // cannot be bound.
    bool start();
    // Ends every wait and lets the socket go; the statuses stay.
    void stop();
    bool isRunning() const;
    // True between a round's first query and the end of its last wait.
    bool isAsking() const { return asking_ > 0 || sendAt_ < round_.size(); }

    ServerStatus status(const ServerAddress& server) const;
    quint16 localPort() const;

signals:
    // One server's status changed.
    void statusChanged(const bw::ServerAddress& server);
    // Every server of the round has answered or passed its deadline.
    void roundFinished();

private:
    struct Entry {
        ServerAddress server;
        ServerStatus status;
        // This round: the address asked, the time of the last request and
        // the deadline of the first; challenges answered so far.
        quint32 ip = 0;
        Clock::ms sentAt{0};
        Clock::ms deadline{0};
        // When this round's lookup of the host name is given up.
        Clock::ms lookupDeadline{0};
        int challenges = 0;
        bool waiting = false;
        bool resolving = false;
    };

    void startRound();
    void sendSome();
    void send(std::size_t index, QByteArrayView challenge = {});
    void readSome();
    void take(quint32 ip, quint16 port, const QByteArray& datagram);
    void expire();
    void armDeadline();
    void expireLookups();
    void armLookupDeadline();
    void finishWait(std::size_t index, ServerStatus status);
    void endRoundIfDone();
    void resolved(std::size_t index, std::optional<QHostAddress> address);

    static quint64 key(quint32 ip, quint16 port) { return (quint64(ip) << 16) | port; }

    HostLookup& lookup_;
    const Clock& clock_;
    QUdpSocket* socket_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    QTimer* deadlineTimer_ = nullptr;
    QTimer* lookupTimer_ = nullptr;
    QTimer* sendTimer_ = nullptr;
    QTimer* readTimer_ = nullptr;
    std::vector<Entry> entries_;
    QHash<ServerAddress, std::size_t> indexOf_;
    // The entries waiting for an answer, by the address and port asked.
    QMultiHash<quint64, std::size_t> waitingAt_;
    // This round's entries in the order they are sent, and how far sending
    // has come; deadlines follow the same order.
    std::vector<std::size_t> round_;
    std::size_t sendAt_ = 0;
    std::deque<std::size_t> deadlines_;
    // The entries whose host name is being looked up, in the order asked,
    // which is the order of their deadlines too.
    std::deque<std::size_t> lookupDeadlines_;
    int asking_ = 0;
    // Counts rounds, so a lookup answered after its round ended is dropped.
    quint64 roundNumber_ = 0;
};

} // namespace bw

Q_DECLARE_METATYPE(bw::ServerAddress)
