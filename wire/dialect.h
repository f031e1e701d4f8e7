#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace bw {

// The three ways GoldSrc-family servers speak rcon. Everything that differs
// between them is written once, in DialectRules below; code elsewhere asks the
// rules rather than testing which dialect it has.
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

// Every dialect, in the order lists offer them (the book's box, the command
// line's help, the practice server).
inline constexpr std::array<Dialect, 3> kAllDialects = {Dialect::Classic, Dialect::Challenge,
                                                        Dialect::Plain};

// How a dialect's requests are framed.
enum class RequestShape {
    QuotedCommand, // rcon "pw" "cmd" CR LF
    Challenged,    // rcon N "pw" cmd, after asking for N
    Bare,          // rcon "pw" cmd
};

// How a dialect's status answer lists the players.
enum class StatusTable {
    None,       // not read: the 2000-era players come from its users table
    OpenEngine, // tab-separated rows: score, ping, address without port
    SteamEra,   // #-numbered rows with user id, unique id, time, ping, loss
};

// Which shapes of a `maps *` answer are read as map lines (wire/mapline).
enum class MapListing {
    // The 2000-era rule exactly: "(fs)" lines alone are maps.
    FileSystemLines,
    // Every engine's shape but the open engine's rows.
    EveryShape,
    // Every shape, the open engine's rows with their messages too.
    EveryShapeAndRows,
};

// How a server's tokenizer reads a character outside ASCII in a command.
enum class NonAscii {
    // As any other character of a word.
    InWords,
    // As a blank: the 2000-era engine compares its bytes, signed, with ' ',
    // so every byte above 127 separates words and never starts one.
    Blank,
    // Skipped where a word would start, kept inside one: the open engine's
    // line splitter compares signed bytes with ' ', its word reader unsigned
    // ones. A word in quotes starts with the quote and keeps them all.
    DroppedBeforeWord,
};

// What differs between the dialects, in one place.
struct DialectRules {
    const char16_t* name; // as the book stores it and the command line takes it
    RequestShape request;
    // Text goes out as Windows-1252 (the 2000-era engine) or UTF-8.
    bool utf8;
    // Answers come as "print" datagrams, one per printed piece, the empty
    // piece ending an answer; else as "l" datagrams with no end marker.
    bool printAnswers;
    // Answers carry ^0..^9 colour codes, removed before anything reads them.
    bool colourCodes;
    // The command whose answer lists the players: the open engine has no
    // "users", only its status table.
    const char16_t* rosterCommand;
    // The command whose answer tells the most about each player, asked
    // quietly while the console is idle: the 2000-era server has only its
    // users table (no scores, no addresses); the others list score,
    // connected time, ping and address in their status tables.
    const char16_t* playerTableCommand;
    // How the server is told to send its log here, and how that is undone.
    // A server that keeps several targets is joined with logTargetAdd and
    // left with logTargetRemove; the others have one target, which is
    // pointed back at the server's own loopback on leaving.
    const char16_t* logTargetAdd;
    const char16_t* logTargetRemove; // empty: no command removes one target
    // The server splits every command into words and quotes each again, so a
    // text of several words reaches it as one argument only when quoted.
    bool requotesWords;
    // A wrong password gets no answer at all.
    bool silentOnBadPassword;
    // A player listed without a user id (the open engine's status table) is
    // kicked by name.
    bool kicksByName;
    // banid takes a unique id that lasts beyond the player's stay; the open
    // engine's takes only a player in the game, by a user id its status
    // table does not show.
    bool bansLastingIds;
    // An argument can be put in double quotes inside the command: not in the
    // quoted 2000-era command, whose quotes it would end.
    bool quotesArguments;
    // The server runs every ';'-separated part of a request as a command of
    // its own; the newer engines run the request as one command, ';' and all.
    bool runsEveryPart;
    // The characters the server's tokenizer makes a word of their own
    // wherever they stand outside quotes, so that STEAM_0:1:345 is five words
    // to the Steam-era engine. The open engine keeps brackets and ':' inside
    // a word. Whether the 2000-era engine splits at ',' is not known: it
    // counts as splitting, the safer guess for what is sent to it.
    const char16_t* ownWords;
    NonAscii nonAscii;
    // Inside double quotes, a backslash before a quote makes it part of the
    // word rather than its end.
    bool escapedQuotes;
    // The server keeps a list of banned unique ids (listid, removeid): the
    // open engine bans only players in the game and lists nothing.
    bool keepsIdFilters;
    StatusTable statusTable;
    MapListing mapListing;
};

inline const DialectRules& rulesOf(Dialect d) {
    static constexpr DialectRules kClassic{.name = u"classic",
                                           .request = RequestShape::QuotedCommand,
                                           .utf8 = false,
                                           .printAnswers = false,
                                           .colourCodes = false,
                                           .rosterCommand = u"users",
                                           .playerTableCommand = u"users",
                                           .logTargetAdd = u"logaddress",
                                           .logTargetRemove = u"",
                                           .requotesWords = false,
                                           .silentOnBadPassword = false,
                                           .kicksByName = false,
                                           .bansLastingIds = true,
                                           .quotesArguments = false,
                                           .runsEveryPart = true,
                                           .ownWords = u"{}()',:",
                                           .nonAscii = NonAscii::Blank,
                                           .escapedQuotes = false,
                                           .keepsIdFilters = true,

                                           .statusTable = StatusTable::None,
                                           .mapListing = MapListing::FileSystemLines};
    static constexpr DialectRules kChallenge{.name = u"challenge",
                                             .request = RequestShape::Challenged,
                                             .utf8 = true,
                                             .printAnswers = false,
                                             .colourCodes = false,
                                             .rosterCommand = u"users",
                                             .playerTableCommand = u"status",
                                             .logTargetAdd = u"logaddress_add",
                                             .logTargetRemove = u"logaddress_del",
                                             .requotesWords = false,
                                             .silentOnBadPassword = false,
                                             .kicksByName = false,
                                             .bansLastingIds = true,
                                             .quotesArguments = true,
                                             .runsEveryPart = false,
                                             .ownWords = u"{}()',:",
                                             .nonAscii = NonAscii::InWords,
                                             .escapedQuotes = false,
                                             .keepsIdFilters = true,

                                             .statusTable = StatusTable::SteamEra,
                                             .mapListing = MapListing::EveryShape};
    static constexpr DialectRules kPlain{.name = u"plain",
                                         .request = RequestShape::Bare,
                                         .utf8 = true,
                                         .printAnswers = true,
                                         .colourCodes = true,
                                         .rosterCommand = u"status",
                                         .playerTableCommand = u"status",
                                         .logTargetAdd = u"logaddress",
                                         .logTargetRemove = u"",
                                         .requotesWords = true,
                                         .silentOnBadPassword = true,
                                         .kicksByName = true,
                                         .bansLastingIds = false,
                                         .quotesArguments = true,
                                         .runsEveryPart = false,
                                         .ownWords = u"{}',",
                                         .nonAscii = NonAscii::DroppedBeforeWord,
                                         .escapedQuotes = true,
                                         .keepsIdFilters = false,

                                         .statusTable = StatusTable::OpenEngine,
                                         .mapListing = MapListing::EveryShapeAndRows};
    switch (d) {
    case Dialect::Classic:
        return kClassic;
    case Dialect::Challenge:
        return kChallenge;
    case Dialect::Plain:
        return kPlain;
    }
    return kClassic;
}

// The dialect's word, as the address book stores it and the command line
// takes it: "classic", "challenge" or "plain".
inline QString dialectName(Dialect d) {
    return QString::fromUtf16(rulesOf(d).name);
}

// Every dialect's word, in the order of the list, joined by `separator`.
inline QString dialectWords(QStringView separator) {
    QString words;
    for (const Dialect d : kAllDialects) {
        if (!words.isEmpty())
            words += separator;
        words += dialectName(d);
    }
    return words;
}

// The dialect a word names, in any case; none for any other word.
inline std::optional<Dialect> dialectFromName(QStringView name) {
    for (Dialect d : kAllDialects) {
        if (name.compare(QStringView(rulesOf(d).name), Qt::CaseInsensitive) == 0)
            return d;
    }
    return std::nullopt;
}

} // namespace bw
