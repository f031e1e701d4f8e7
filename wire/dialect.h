#pragma once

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

} // namespace bw
