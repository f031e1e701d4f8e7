#include "wire/logevent.h"

#include "wire/logframe.h"
#include "wire/text.h"

#include <optional>
#include <utility>

namespace bw {

namespace {

// A 2000-era id tag such as WON:345: letters, a colon, digits.
bool isTaggedNumber(QStringView s) {
    const qsizetype colon = s.indexOf(u':');
    if (colon <= 0 || colon + 1 == s.size())
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!s[i].isLetter())
            return false;
    }
    for (qsizetype i = colon + 1; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return true;
}

// The start of the bracket group `<...>` that ends right before `end`, with
// no '<' or '>' inside; -1 when there is none.
qsizetype groupStart(QStringView s, qsizetype end) {
    if (end < 2 || s[end - 1] != u'>')
        return -1;
    for (qsizetype i = end - 2; i >= 0; --i) {
        if (s[i] == u'<')
            return i;
        if (s[i] == u'>')
            return -1;
    }
    return -1;
}

QStringView inside(QStringView s, qsizetype start, qsizetype end) {
    return s.sliced(start + 1, end - start - 2);
}

PlayerBlock parseInner(QStringView s) {
    PlayerBlock b;
    const qsizetype e3 = s.size();
    const qsizetype g3 = groupStart(s, e3);
    const qsizetype g2 = g3 < 0 ? -1 : groupStart(s, g3);
    const qsizetype g1 = g2 < 0 ? -1 : groupStart(s, g2);

    // A last bracket like WON:345 after a number is the 2000-era pair even
    // when the name itself ends in something like <1>.
    const bool wonPair =
        g2 >= 0 && text::isInteger(inside(s, g2, g3)) && isTaggedNumber(inside(s, g3, e3));
    if (g1 >= 0 && !wonPair && text::isInteger(inside(s, g1, g2))) {
        b.shape = PlayerBlockShape::Full;
        b.name = s.first(g1).toString();
        b.userId = text::userIdInRange(inside(s, g1, g2));
        b.uniqueId = text::uniqueIdInRange(inside(s, g2, g3));
        b.team = inside(s, g3, e3).toString();
        return b;
    }
    // Only a tagged number makes the pair: a bare second bracket (<345>, <>,
    // a Steam id) is no 2000-era id, and its text after a colon would be no
    // id to kick or ban by.
    if (wonPair) {
        b.shape = PlayerBlockShape::WonId;
        b.name = s.first(g2).toString();
        b.userId = text::userIdInRange(inside(s, g2, g3));
        const QStringView tag = inside(s, g3, e3);
        b.uniqueId = text::uniqueIdInRange(tag.sliced(tag.indexOf(u':') + 1));
        return b;
    }
    if (g3 >= 0 && text::isInteger(inside(s, g3, e3))) {
        b.shape = PlayerBlockShape::UserId;
        b.name = s.first(g3).toString();
        b.userId = text::userIdInRange(inside(s, g3, e3));
        return b;
    }
    b.name = s.toString();
    return b;
}

// Where the player block of `t` (which starts with its opening quote) ends:
// the first closing quote followed by a blank whose block has an id. Human
// names cannot hold a quote, so the first such place is the real end even
// when the rest of the line (a message, a new name) looks like a block
// again. A block without any id ends at the first quote and blank.
qsizetype blockEnd(QStringView t, PlayerBlock& block) {
    qsizetype firstEnd = -1;
    for (qsizetype p = t.indexOf(u"\" ", 1); p >= 0; p = t.indexOf(u"\" ", p + 1)) {
        if (firstEnd < 0)
            firstEnd = p;
        if (t[p - 1] != u'>')
            continue;
        PlayerBlock b = parseInner(t.sliced(1, p - 1));
        if (b.shape != PlayerBlockShape::NameOnly) {
            block = std::move(b);
            return p;
        }
    }
    if (firstEnd >= 0)
        block = parseInner(t.sliced(1, firstEnd - 1));
    return firstEnd;
}

// `s` without its `prefix` and the closing quote at its end; nothing when
// either is missing.
std::optional<QStringView> quotedAfter(QStringView s, QStringView prefix) {
    if (!s.startsWith(prefix) || s.size() <= prefix.size() || !s.endsWith(u'"'))
        return std::nullopt;
    return s.sliced(prefix.size(), s.size() - prefix.size() - 1);
}

void readMessage(QStringView rest, LogEvent& e) {
    // Up to the last quote: the game takes one quote off each end of what
    // the player typed and nothing else, so quotes and " say " inside stay.
    const qsizetype last = rest.lastIndexOf(u'"');
    if (last < 0) {
        e.message = rest.toString();
        return;
    }
    e.message = rest.first(last).toString();
    e.dead = rest.sliced(last + 1) == u" (dead)";
}

void readVerb(QStringView verb, LogEvent& e) {
    if (verb == u"entered the game" || verb == u"has entered the game") {
        e.kind = LogEventKind::Entered;
    } else if (verb == u"disconnected") {
        e.kind = LogEventKind::Disconnected;
    } else if (verb == u"STEAM USERID validated") {
        e.kind = LogEventKind::Validated;
    } else if (const auto a = quotedAfter(verb, u"connected, address \"")) {
        e.kind = LogEventKind::Connected;
        e.address = a->toString();
    } else if (const auto n = quotedAfter(verb, u"changed name to \"")) {
        e.kind = LogEventKind::NameChanged;
        e.newName = n->toString();
    } else if (verb.startsWith(u"say \"")) {
        e.kind = LogEventKind::Say;
        readMessage(verb.sliced(5), e);
    } else if (verb.startsWith(u"say_team \"")) {
        e.kind = LogEventKind::SayTeam;
        readMessage(verb.sliced(10), e);
    } else if (verb.startsWith(u"joined team \"")) {
        const QStringView rest = verb.sliced(13);
        const qsizetype close = rest.indexOf(u'"');
        if (close >= 0) {
            e.kind = LogEventKind::JoinedTeam;
            e.newTeam = rest.first(close).toString();
        }
    }
}

void readKick(QStringView verb, LogEvent& e) {
    constexpr QStringView kBy = u"was kicked by \"";
    constexpr QStringView kWith = u"\" (message \"";
    if (!verb.startsWith(kBy))
        return;
    const QStringView rest = verb.sliced(kBy.size());
    // The kicker is the console or a player, neither of which can hold a
    // quote, so the first `" (message "` starts the message.
    const qsizetype with = rest.indexOf(kWith);
    if (with >= 0 && rest.endsWith(u"\")") && rest.size() >= with + kWith.size() + 2) {
        e.kind = LogEventKind::Kicked;
        e.kicker = rest.first(with).toString();
        e.message =
            rest.sliced(with + kWith.size(), rest.size() - with - kWith.size() - 2).toString();
    } else if (rest.endsWith(u'"')) {
        e.kind = LogEventKind::Kicked;
        e.kicker = rest.chopped(1).toString();
    }
}

} // namespace

std::optional<PlayerBlock> parsePlayerBlock(QStringView quoted) {
    if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"'))
        return std::nullopt;
    return parseInner(quoted.sliced(1, quoted.size() - 2));
}

LogEvent classifyLogEvent(QStringView line) {
    LogEvent e;
    QStringView t = eventText(line);
    // A map's name is a file name and holds no quote, so it ends at the
    // first one. A player's line starts with their quoted block, so no chat
    // can pass for this.
    constexpr QStringView kStarted = u"Started map \"";
    if (t.startsWith(kStarted)) {
        const QStringView rest = t.sliced(kStarted.size());
        if (const qsizetype close = rest.indexOf(u'"'); close > 0) {
            e.kind = LogEventKind::MapStarted;
            e.map = rest.first(close).toString();
        }
        return e;
    }
    constexpr QStringView kKick = u"Kick: ";
    const bool kick = t.startsWith(kKick);
    if (kick)
        t = t.sliced(kKick.size());
    if (!t.startsWith(u'"'))
        return e;
    const qsizetype end = blockEnd(t, e.player);
    if (end < 0) {
        e.player = {};
        return e;
    }
    const QStringView verb = t.sliced(end + 2);
    if (kick)
        readKick(verb, e);
    else
        readVerb(verb, e);
    return e;
}

std::optional<RconLogLine> parseRconLogLine(QStringView line) {
    const QStringView t = eventText(line);
    RconLogLine r;
    QStringView rest;
    if (t.startsWith(u"Rcon: \"")) {
        rest = t.sliced(7);
    } else if (t.startsWith(u"Bad Rcon: \"")) {
        r.bad = true;
        rest = t.sliced(11);
    } else if (const auto from = quotedAfter(t, u"Bad Rcon from \"")) {
        r.bad = true;
        r.from = from->toString();
        return r;
    } else {
        return std::nullopt;
    }
    // The address never holds a quote, so the last `" from "` is the one the
    // engine wrote, whatever the request holds.
    constexpr QStringView kFrom = u"\" from \"";
    const qsizetype from = rest.lastIndexOf(kFrom);
    if (from >= 0 && rest.endsWith(u'"') && rest.size() >= from + kFrom.size() + 1) {
        r.request = rest.first(from).toString();
        r.from = rest.sliced(from + kFrom.size(), rest.size() - from - kFrom.size() - 1).toString();
    } else {
        r.request = rest.toString();
    }
    return r;
}

QString hideSecret(QStringView line, QStringView secret) {
    if (secret.isEmpty())
        return line.toString();
    QString out;
    out.reserve(line.size());
    qsizetype from = 0;
    for (qsizetype at = line.indexOf(secret); at >= 0; at = line.indexOf(secret, from)) {
        out.append(line.sliced(from, at - from));
        out.append(u"***");
        from = at + secret.size();
    }
    out.append(line.sliced(from));
    return out;
}

namespace {

// The engines split words at any control character or blank.
bool isBlank(QChar c) {
    return c.unicode() <= u' ';
}

// The quote that ends a quoted password starting at `start`: a known password
// followed by its quote and a blank (or the end) first, longest first, since
// it may hold a quote and a blank itself; else the first quote followed by a
// blank or the end, since the client writes `"pw" command` and a password
// may hold quotes; else there is none, and the password runs to the end.
qsizetype closingQuote(QStringView req, qsizetype start, const QStringList& known) {
    const QStringView rest = req.sliced(start);
    for (const QString& k : known) {
        const qsizetype after = k.size() + 1;
        if (!k.isEmpty() && rest.startsWith(k) && rest.size() >= after && rest[k.size()] == u'"' &&
            (rest.size() == after || isBlank(rest[after])))
            return start + k.size();
    }
    for (qsizetype q = req.indexOf(u'"', start); q >= 0; q = req.indexOf(u'"', q + 1)) {
        if (q + 1 == req.size() || isBlank(req[q + 1]))
            return q;
    }
    return req.size();
}

// Where the password word of `request` lies, without its quotes, when the
// request holds one. Only a request the server logs whole does: it starts
// with the word rcon, then the Steam-era engine's challenge number when there
// is one, then the password. The 2000-era engine logs the command alone
// ("log on", "maps *"), whose words are no password.
std::optional<std::pair<qsizetype, qsizetype>> passwordSpan(QStringView req,
                                                            const QStringList& known) {
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < req.size() && isBlank(req[i]))
            ++i;
    };
    const auto skipWord = [&] {
        while (i < req.size() && !isBlank(req[i]))
            ++i;
    };
    skipBlanks();
    constexpr QStringView kRcon = u"rcon";
    if (!req.sliced(i).startsWith(kRcon, Qt::CaseInsensitive))
        return std::nullopt;
    i += kRcon.size();
    if (i >= req.size() || !isBlank(req[i]))
        return std::nullopt;
    skipBlanks();
    qsizetype word = i;
    skipWord();
    if (text::isInteger(req.sliced(word, i - word)) && i < req.size()) {
        skipBlanks();
        word = i;
    }
    if (word >= req.size())
        return std::nullopt;
    qsizetype pwStart = word;
    qsizetype pwEnd;
    if (req[word] == u'"') {
        pwStart = word + 1;
        pwEnd = closingQuote(req, pwStart, known);
    } else {
        i = word;
        skipWord();
        pwEnd = i;
    }
    if (pwEnd == pwStart)
        return std::nullopt;
    return std::pair{pwStart, pwEnd};
}

} // namespace

QString rconRequestPassword(QStringView request) {
    const auto span = passwordSpan(request, {});
    return span ? request.sliced(span->first, span->second - span->first).toString() : QString();
}

QString hideRconPassword(QStringView line, const QStringList& known) {
    const auto r = parseRconLogLine(line);
    if (!r || r->request.isEmpty())
        return line.toString();
    // Where the request starts in the line: right after the opening quote.
    const qsizetype start =
        line.indexOf(r->bad ? u"Bad Rcon: \"" : u"Rcon: \"") + (r->bad ? 11 : 7);
    const auto span = passwordSpan(line.sliced(start, r->request.size()), known);
    if (!span)
        return line.toString();
    QString out = line.toString();
    out.replace(start + span->first, span->second - span->first, QStringLiteral("***"));
    return out;
}

} // namespace bw
