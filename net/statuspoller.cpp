/*
 * Asks a list of servers for their status in rounds over one UDP socket, without blocking the
 * event loop. A round walks the entries: an IPv4 host is sent its query at once, while a name is
 * looked up first and queried when that succeeds. Datagrams are matched to waiting entries by
 * sender address and port, and a readable answer or a passed deadline ends the wait. asking_
 * counts the entries being looked up or awaited; the round is over when it is zero and nothing is
 * left to send. A signal handler may stop the poller, so roundNumber_ or socket_ is checked again
 * after an emit.
 */
#include "net/statuspoller.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>

namespace bw {

StatusPoller::StatusPoller(HostLookup& lookup, const Clock& clock, QObject* parent)
    : QObject(parent), lookup_(lookup), clock_(clock) {
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &StatusPoller::startRound);
    deadlineTimer_ = new QTimer(this);
    deadlineTimer_->setSingleShot(true);
    deadlineTimer_->setTimerType(Qt::PreciseTimer);
    connect(deadlineTimer_, &QTimer::timeout, this, &StatusPoller::expire);
    lookupTimer_ = new QTimer(this);
    lookupTimer_->setSingleShot(true);
    connect(lookupTimer_, &QTimer::timeout, this, &StatusPoller::expireLookups);
    sendTimer_ = new QTimer(this);
    sendTimer_->setSingleShot(true);
    connect(sendTimer_, &QTimer::timeout, this, &StatusPoller::sendSome);
    readTimer_ = new QTimer(this);
    readTimer_->setSingleShot(true);
    connect(readTimer_, &QTimer::timeout, this, &StatusPoller::readSome);
}

StatusPoller::~StatusPoller() = default;

void StatusPoller::setServers(const QList<ServerAddress>& servers) {
    const bool running = isRunning();
    if (running)
        stop();
    // The new containers are built aside because the old pair is still read for the statuses to
    // keep. Polling is stopped first since the queues and lookup callbacks hold indexes into
    // entries_, which would point at other servers afterwards.
    std::vector<Entry> entries;
    QHash<ServerAddress, std::size_t> indexOf;
    for (const ServerAddress& server : servers) {
        // A server listed twice is asked once, at its first place.
        if (indexOf.contains(server))
            continue;
        Entry e;
        e.server = server;
        if (const auto it = indexOf_.constFind(server); it != indexOf_.cend())
            e.status = entries_[*it].status;
        indexOf.insert(server, entries.size());
        entries.push_back(std::move(e));
    }
    entries_ = std::move(entries);
    indexOf_ = std::move(indexOf);
    if (running)
        start();
}

bool StatusPoller::start() {
    stop();
    socket_ = new QUdpSocket(this);
    if (!socket_->bind(QHostAddress::AnyIPv4, 0)) {
        delete socket_;
        socket_ = nullptr;
        return false;
    }
    connect(socket_, &QUdpSocket::readyRead, this, &StatusPoller::readSome);
    // A fleet answers all at once; the system may grant less than asked.
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(1 << 20));
    refreshTimer_->start(int(clock_.limit(kRefresh).count()));
    startRound();
    return true;
}

void StatusPoller::stop() {
    for (QTimer* t : {refreshTimer_, deadlineTimer_, lookupTimer_, sendTimer_, readTimer_})
        t->stop();
    delete socket_;
    socket_ = nullptr;
    // Lookups still under way answer into a round that is over.
    ++roundNumber_;
    waitingAt_.clear();
    deadlines_.clear();
    lookupDeadlines_.clear();
    round_.clear();
    sendAt_ = 0;
    // startRound() resets the entries' flags but not this count, so it has to be zeroed here.
    asking_ = 0;
    for (Entry& e : entries_) {
        e.waiting = false;
        e.resolving = false;
    }
}

bool StatusPoller::isRunning() const {
    return socket_ != nullptr;
}

quint16 StatusPoller::localPort() const {
    return socket_ ? socket_->localPort() : 0;
}

ServerStatus StatusPoller::status(const ServerAddress& server) const {
    const auto it = indexOf_.constFind(server);
    return it == indexOf_.cend() ? ServerStatus{} : entries_[*it].status;
}

void StatusPoller::startRound() {
    // A round still under way (a very long book) is let finish.
    if (!socket_ || isAsking())
        return;
    ++roundNumber_;
    round_.clear();
    deadlines_.clear();
    lookupDeadlines_.clear();
    waitingAt_.clear();
    sendAt_ = 0;
    // With no servers round_ stays empty, and the round passes without roundFinished().
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].challenges = 0;
        entries_[i].waiting = false;
        entries_[i].resolving = false;
        round_.push_back(i);
    }
    sendSome();
}

void StatusPoller::sendSome() {
    // A few at a time, so a thousand servers never hold the event loop.
    for (int n = 0;
         n < kSendsPerPass && sendAt_ < round_.size() && waitingAt_.size() < kMaxInFlight; ++n) {
        const std::size_t index = round_[sendAt_++];
        Entry& e = entries_[index];
        bool isIpv4 = false;
        const quint32 ip = QHostAddress(e.server.host).toIPv4Address(&isIpv4);
        if (isIpv4) {
            e.ip = ip;
            send(index);
            continue;
        }
        e.resolving = true;
        ++asking_;
        // Lookups share one limit and the clock is monotonic, so appending keeps the queue sorted
        // by deadline and one timer for its front is enough.
        e.lookupDeadline = clock_.now() + clock_.limit(kLookupLimit);
        lookupDeadlines_.push_back(index);
        if (!lookupTimer_->isActive())
            armLookupDeadline();
        const quint64 round = roundNumber_;
        // A lookup that ends after its deadline finds its entry no longer
        // resolving: the server has been told as unresolved this round.
        lookup_.lookup(e.server.host, this,
                       [this, index, round](std::optional<QHostAddress> address) {
                           if (round == roundNumber_ && entries_[index].resolving)
                               resolved(index, address);
                       });
    }
    // With queries in flight up to the cap, the next answer or deadline
    // sends more.
    if (sendAt_ < round_.size() && waitingAt_.size() < kMaxInFlight)
        sendTimer_->start(0);
    else
        endRoundIfDone();
}

// Runs on a lookup's answer, or from expireLookups() with no address. On success asking_ drops
// here and rises again in send(), with no end-of-round check in between, so the round cannot end
// early.
void StatusPoller::resolved(std::size_t index, std::optional<QHostAddress> address) {
    Entry& e = entries_[index];
    e.resolving = false;
    --asking_;
    bool isIpv4 = false;
    const quint32 ip = address ? address->toIPv4Address(&isIpv4) : 0;
    if (!isIpv4) {
        if (e.status.state != ServerStatus::State::Unresolved) {
            e.status = {ServerStatus::State::Unresolved, {}, {}};
            emit statusChanged(e.server);
        }
        endRoundIfDone();
        return;
    }
    e.ip = ip;
    send(index);
}

// Sends the first request of a round and also the repeat that carries a challenge. Only the first
// sets the deadline and counts in asking_; sentAt moves each time. Asked at 0 ms, challenged at 40
// and answered at 90, a server shows a round trip of 50 ms, and its deadline stays at 1500.
void StatusPoller::send(std::size_t index, QByteArrayView challenge) {
    Entry& e = entries_[index];
    e.sentAt = clock_.now();
    if (!e.waiting) {
        e.waiting = true;
        ++asking_;
        e.deadline = e.sentAt + clock_.limit(kDeadline);
        waitingAt_.insert(key(e.ip, e.server.port), index);
        deadlines_.push_back(index);
        if (!deadlineTimer_->isActive())
            armDeadline();
    }
    // A send that fails (no route) is a server that does not answer: its
    // deadline says so.
    socket_->writeDatagram(query::infoRequest(challenge), QHostAddress(e.ip), e.server.port);
}

void StatusPoller::readSome() {
    if (!socket_)
        return;
    for (int n = 0; n < kReadsPerPass && socket_->hasPendingDatagrams(); ++n) {
        // One byte more than an answer may have, so a longer one is seen as such.
        const QNetworkDatagram d = socket_->receiveDatagram(query::kMaxAnswer + 1);
        bool isIpv4 = false;
        const quint32 ip = d.senderAddress().toIPv4Address(&isIpv4);
        if (d.isValid() && isIpv4 && d.senderPort() > 0)
            take(ip, quint16(d.senderPort()), d.data());
        // A handler run from take() may have called stop(), which deletes the socket.
        if (!socket_)
            return;
    }
    // The rest waits for the next pass of the event loop: 450 queued datagrams are read as 200,
    // 200 and 50.
    if (socket_->hasPendingDatagrams())
        readTimer_->start(0);
}

void StatusPoller::take(quint32 ip, quint16 port, const QByteArray& datagram) {
    // A copy, because finishWait() removes from waitingAt_ during the loop. Two names may lead to
    // the same address and port, and one answer then settles both. An answer after the deadline
    // finds no entry and is dropped.
    const QList<std::size_t> asked = waitingAt_.values(key(ip, port));
    if (asked.isEmpty())
        return;
    const query::Answer answer = query::readAnswer(datagram);
    const quint64 round = roundNumber_;
    for (const std::size_t index : asked) {
        // A handler of statusChanged may have ended the round.
        if (round != roundNumber_)
            return;
        Entry& e = entries_[index];
        switch (answer.kind) {
        // An unreadable datagram does not end the wait; a proper answer can still come before the
        // deadline.
        case query::Answer::Kind::None:
            break;
        case query::Answer::Kind::Challenge:
            // A third challenge is ignored, and the wait runs on to its deadline.
            if (e.challenges < kMaxChallenges) {
                ++e.challenges;
                send(index, answer.challenge);
            }
            break;
        case query::Answer::Kind::Info:
        case query::Answer::Kind::OlderInfo:
            finishWait(index, {ServerStatus::State::Answering,
                               std::max(Clock::ms{0}, clock_.now() - e.sentAt), answer.info});
            break;
        }
    }
}

// Walks the queue from the earliest deadline, dropping settled entries, up to the first one still
// waiting and not yet due. With deadlines at 1500 and 1510 ms, a call at 1500 silences the first
// and re-arms the timer for 10 ms.
void StatusPoller::expire() {
    const Clock::ms now = clock_.now();
    const quint64 round = roundNumber_;
    while (!deadlines_.empty() && round == roundNumber_) {
        const std::size_t index = deadlines_.front();
        const Entry& e = entries_[index];
        if (e.waiting && e.deadline > now)
            break;
        // Removed before finishWait(), whose signals may lead to stop() and an empty queue.
        deadlines_.pop_front();
        if (e.waiting)
            finishWait(index, {ServerStatus::State::Silent, {}, {}});
    }
    armDeadline();
}

void StatusPoller::expireLookups() {
    const Clock::ms now = clock_.now();
    const quint64 round = roundNumber_;
    while (!lookupDeadlines_.empty() && round == roundNumber_) {
        const std::size_t index = lookupDeadlines_.front();
        const Entry& e = entries_[index];
        if (e.resolving && e.lookupDeadline > now)
            break;
        lookupDeadlines_.pop_front();
        // Given up as a lookup that failed; the next round asks again.
        if (e.resolving)
            resolved(index, std::nullopt);
    }
    armLookupDeadline();
}

void StatusPoller::armLookupDeadline() {
    while (!lookupDeadlines_.empty() && !entries_[lookupDeadlines_.front()].resolving)
        lookupDeadlines_.pop_front();
    if (lookupDeadlines_.empty()) {
        lookupTimer_->stop();
        return;
    }
    const Clock::ms left = entries_[lookupDeadlines_.front()].lookupDeadline - clock_.now();
    // An overdue deadline would give a negative interval, which QTimer does not accept; zero fires
    // on the next pass.
    lookupTimer_->start(int(std::max<qint64>(0, left.count())));
}

void StatusPoller::armDeadline() {
    while (!deadlines_.empty() && !entries_[deadlines_.front()].waiting)
        deadlines_.pop_front();
    if (deadlines_.empty()) {
        deadlineTimer_->stop();
        return;
    }
    const Clock::ms left = entries_[deadlines_.front()].deadline - clock_.now();
    deadlineTimer_->start(int(std::max<qint64>(0, left.count())));
}

void StatusPoller::finishWait(std::size_t index, ServerStatus status) {
    Entry& e = entries_[index];
    e.waiting = false;
    --asking_;
    // Removes this entry alone, leaving others that wait on the same address and port.
    waitingAt_.remove(key(e.ip, e.server.port), index);
    // A place under kMaxInFlight is free again, so sending that paused at the cap resumes, from
    // the timer rather than nested in this call.
    if (sendAt_ < round_.size() && !sendTimer_->isActive())
        sendTimer_->start(0);
    // The comparison includes the round trip, so a server that keeps answering is still reported
    // when only its timing changed.
    if (status != e.status) {
        e.status = std::move(status);
        emit statusChanged(e.server);
    }
    endRoundIfDone();
}

void StatusPoller::endRoundIfDone() {
    // Clearing round_ before the signal makes roundFinished() come once per round and lets its
    // handler see isAsking() as false. The socket check covers a stop() made by a statusChanged
    // handler just before.
    if (socket_ && !round_.empty() && !isAsking()) {
        round_.clear();
        sendAt_ = 0;
        deadlineTimer_->stop();
        lookupTimer_->stop();
        emit roundFinished();
    }
}

} // namespace bw
