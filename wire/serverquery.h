#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The public server query, which every GoldSrc server answers on its game port
// without a password: what it is called, which map it runs, how full it is.
// Pure functions over one datagram; the answer is read only as far as the
// fields the book shows, and every string and the datagram itself are bounded.
namespace bw::query {

// The largest answer read; a longer datagram is not an answer (the engine's
// own packets stay under 1400 bytes, and a split answer is not asked for).
constexpr qsizetype kMaxAnswer = 1400;
// The most bytes kept of one string field; the rest of the field is skipped.
constexpr qsizetype kMaxField = 64;
// The challenge the server may answer with before it tells anything.
constexpr qsizetype kChallengeSize = 4;

// FF FF FF FF "TSource Engine Query" 00, followed by the server's challenge
// when it asked for one.
QByteArray infoRequest(QByteArrayView challenge = {});

// What a server says about itself, the same in both answer shapes.
struct ServerInfo {
    QString name, map, folder, game;
    int players = 0;
    int maxPlayers = 0;
    int bots = 0;
    bool operator==(const ServerInfo&) const = default;
};

struct Answer {
    enum class Kind {
        // Not an answer to the query (any other packet, cut short, too long,
        // a string without its end).
        None,
        // "A" and 4 bytes: ask again with them.
        Challenge,
        // "I", the answer of today's engines.
        Info,
        // "m", the older GoldSrc answer.
        OlderInfo,
    };
    Kind kind = Kind::None;
    QByteArray challenge; // Challenge: the 4 bytes to send back
    ServerInfo info;      // Info and OlderInfo
    bool operator==(const Answer&) const = default;
};

// Reads one datagram from the server's address and port.
Answer readAnswer(QByteArrayView datagram);

// The answers as a server sends them, for the practice server and tests.
// Strings are sent as UTF-8 with their terminating NUL; counts are clamped to
// a byte. `protocol` is the network protocol byte (48 for GoldSrc).
QByteArray challengeAnswer(QByteArrayView challenge);
QByteArray infoAnswer(const ServerInfo& info, int protocol = 48,
                      const QByteArray& version = QByteArrayLiteral("1.1.2.7/Stdio"));
// `address` is the "ip:port" the older answer starts with.
QByteArray olderInfoAnswer(const ServerInfo& info, const QByteArray& address, int protocol = 47);

} // namespace bw::query
