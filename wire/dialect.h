#pragma once

#include <QString>
#include <optional>

namespace bw {

// The three ways GoldSrc-family servers speak rcon. Each changes the request
// shape, the answer framing and the text encoding, so every wire function that
// differs between them takes one of these.
enum class Dialect {
    // FF FF FF FF rcon "pw" "cmd" CR LF, Windows-1252 text: the 2000-era shape,
    // kept byte for byte.
    Classic,
    // Steam-era engine: a challenge number first, then rcon N "pw" cmd; UTF-8.
    Challenge,
    // The open engine without challenge: rcon "pw" cmd, answers as print
    // datagrams with colour codes; UTF-8.
    Plain,
};

// The dialect's word, as the address book stores it and the command line
// takes it: "classic", "challenge" or "plain".
inline QString dialectName(Dialect d) {
    switch (d) {
    case Dialect::Classic:
        return QStringLiteral("classic");
    case Dialect::Challenge:
        return QStringLiteral("challenge");
    case Dialect::Plain:
        return QStringLiteral("plain");
    }
    return {};
}

// The dialect a word names, in any case; none for any other word.
inline std::optional<Dialect> dialectFromName(const QString& name) {
    for (Dialect d : {Dialect::Classic, Dialect::Challenge, Dialect::Plain}) {
        if (name.compare(dialectName(d), Qt::CaseInsensitive) == 0)
            return d;
    }
    return std::nullopt;
}

} // namespace bw
