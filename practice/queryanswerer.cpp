/*
 * Turns one server-query datagram into the list of datagrams to send back, chosen by the current
 * mode. Only the challenge-first mode keeps state: answer() asks challengeFor(), which fills a
 * table from sender address to challenge as requests arrive. The name functions all walk
 * kModeNames, so parsing, printing and the listed order follow that one table.
 */
#include "practice/queryanswerer.h"

#include <QtEndian>

namespace bw::practice {

namespace {

struct ModeName {
    QueryMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {QueryMode::Answer, "answer"},   {QueryMode::ChallengeFirst, "challenge"},
    {QueryMode::Older, "older"},     {QueryMode::Silent, "silent"},
    {QueryMode::Hostile, "hostile"},
};

} // namespace

std::optional<QueryMode> queryModeFromName(const QString& name) {
    for (const ModeName& m : kModeNames)
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return m.mode;
    return std::nullopt;
}

QString queryModeName(QueryMode mode) {
    for (const ModeName& m : kModeNames)
        if (m.mode == mode)
            return QLatin1String(m.name);
    return {};
}

QString queryModeWords() {
    QStringList words;
    for (const ModeName& m : kModeNames)
        words << QLatin1String(m.name);
    return words.join(QStringLiteral(", "));
}

QueryAnswerer::QueryAnswerer(quint32 seed) : random_(seed) {}

bool QueryAnswerer::isQuery(const QByteArray& datagram) {
    return datagram.startsWith(query::infoRequest());
}

// The key is the address without its port, so several sockets on one host share a challenge. A
// full table is emptied before the insert, and senders who held a challenge are then told a new
// one.
QByteArray QueryAnswerer::challengeFor(const QHostAddress& from) {
    const QString key = from.toString();
    auto it = challenges_.find(key);
    if (it != challenges_.end())
        return *it;
    if (challenges_.size() >= kMaxChallenges)
        challenges_.clear();
    QByteArray challenge(query::kChallengeSize, '\0');
    // Writes the four bytes of a quint32, so the buffer must be at least that long.
    qToLittleEndian(random_.generate(), challenge.data());
    challenges_.insert(key, challenge);
    return challenge;
}

QList<QByteArray> QueryAnswerer::answer(const QByteArray& datagram, const QHostAddress& from,
                                        const query::ServerInfo& info,
                                        const QByteArray& ownAddress) {
    switch (mode_) {
    case QueryMode::Silent:
        return {};
    case QueryMode::Answer:
        return {query::infoAnswer(info)};
    case QueryMode::Older:
        return {query::olderInfoAnswer(info, ownAddress)};
    case QueryMode::ChallengeFirst: {
        const QByteArray challenge = challengeFor(from);
        // A request without the challenge, or with another one, is told it.
        if (datagram == query::infoRequest(challenge))
            return {query::infoAnswer(info)};
        return {query::challengeAnswer(challenge)};
    }
    case QueryMode::Hostile: {
        const QByteArray header(4, '\xff');
        // Without a version string, so the last seven bytes are the counts
        // and what follows them.
        const QByteArray good = query::infoAnswer(info, 48, QByteArray());
        // The third entry is 4 header bytes, 2 for "I0" and kMaxAnswer - 6 letters: exactly
        // kMaxAnswer, so its length is acceptable and only the missing terminator is wrong.
        QList<QByteArray> burst = {
            good + QByteArray(query::kMaxAnswer, 'x'),              // too long
            good.first(good.size() - 7),                            // cut after the player count
            header + "I0" + QByteArray(query::kMaxAnswer - 6, 'n'), // name without its end
            header + "A\x01\x02",                                   // short challenge
        };
        // Indexes 0 to 3 stay the malformed originals while the list grows, so 100 copies add 25
        // of each.
        for (int i = 0; i < kHostileCopies; ++i)
            burst << burst.at(i % 4);
        return burst;
    }
    }
    return {};
}

} // namespace bw::practice
