#pragma once

#include "wire/serverquery.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>

namespace bw::practice {

// How a practice server answers the public server query on its game port.
enum class QueryMode {
    // "I" at once, as the open engine does.
    Answer,
    // "A" and a challenge first; "I" to a request that carries it back, as
    // today's Steam-era servers do.
    ChallengeFirst,
    // "m", the older GoldSrc answer.
    Older,
    // Nothing at all.
    Silent,
    // A burst of answers that must not be believed: too long, cut short,
    // strings without their end, a short challenge, and many copies.
    Hostile,
};

std::optional<QueryMode> queryModeFromName(const QString& name);
QString queryModeName(QueryMode mode);
// "answer, challenge, older, silent, hostile"
QString queryModeWords();

// The server side of the query: which datagrams go back for one request.
// Keeps the challenge it gave each sender address, as the engine does.
class QueryAnswerer {
public:
    // Datagrams of the hostile burst besides the malformed ones.
    static constexpr int kHostileCopies = 100;
    // A sender beyond this many forgets the challenges given so far, so a
    // flood of addresses cannot grow the table without end.
    static constexpr int kMaxChallenges = 4096;

    explicit QueryAnswerer(quint32 seed = QRandomGenerator::global()->generate());

    void setMode(QueryMode mode) { mode_ = mode; }
    QueryMode mode() const { return mode_; }

    // FF FF FF FF "TSource Engine Query" 00, with or without a challenge.
    static bool isQuery(const QByteArray& datagram);

    // What goes back to `from` for the query `datagram`, about `info`;
    // `ownAddress` is the "ip:port" the older answer names.
    QList<QByteArray> answer(const QByteArray& datagram, const QHostAddress& from,
                             const query::ServerInfo& info, const QByteArray& ownAddress);

    // Gives every sender a new challenge next time.
    void forgetChallenges() { challenges_.clear(); }

private:
    QByteArray challengeFor(const QHostAddress& from);

    QueryMode mode_ = QueryMode::Answer;
    QRandomGenerator random_;
    QHash<QString, QByteArray> challenges_;
};

} // namespace bw::practice
