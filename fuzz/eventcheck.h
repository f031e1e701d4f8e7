#pragma once

// What the log event readers return must be the line they read, taken apart:
// each reading below is put back together and compared with the line, so a
// reader that drops, moves or invents text is caught on any input.

#include "fuzzcheck.h"
#include "wire/logevent.h"
#include "wire/logframe.h"

#include <QList>

namespace bw::fuzz {

inline bool isInteger(QStringView s) {
    if (s.startsWith(u'-'))
        s = s.sliced(1);
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

inline bool hasBracket(QStringView s) {
    return s.contains(u'<') || s.contains(u'>');
}

// `inner` is the block between its quotes.
inline void checkBlock(QStringView inner, const PlayerBlock& b) {
    const QString lt = QStringLiteral("<");
    const QString gt = QStringLiteral(">");
    switch (b.shape) {
    case PlayerBlockShape::NameOnly:
        FUZZ_CHECK(b.name == inner);
        FUZZ_CHECK(b.userId.isEmpty() && b.uniqueId.isEmpty() && b.team.isEmpty());
        return;
    case PlayerBlockShape::UserId: {
        FUZZ_CHECK(inner.startsWith(b.name + lt) && inner.endsWith(gt));
        const QStringView uid = inner.sliced(b.name.size() + 1).chopped(1);
        FUZZ_CHECK(isInteger(uid) && b.userId == keptUserId(uid));
        FUZZ_CHECK(b.uniqueId.isEmpty() && b.team.isEmpty());
        return;
    }
    case PlayerBlockShape::WonId: {
        // name<uid><TAG:number>; the tag's letters are not kept.
        FUZZ_CHECK(inner.startsWith(b.name + lt) && inner.endsWith(gt));
        const QStringView rest = inner.sliced(b.name.size() + 1).chopped(1);
        const qsizetype close = rest.indexOf(u"><");
        FUZZ_CHECK(close >= 0);
        const QStringView uid = rest.first(close);
        const QStringView tag = rest.sliced(close + 2);
        const qsizetype colon = tag.indexOf(u':');
        FUZZ_CHECK(colon > 0);
        for (const QChar c : tag.first(colon))
            FUZZ_CHECK(c.isLetter());
        const QStringView number = tag.sliced(colon + 1);
        FUZZ_CHECK(isInteger(uid) && b.userId == keptUserId(uid));
        FUZZ_CHECK(isInteger(number) && !number.startsWith(u'-'));
        FUZZ_CHECK(b.uniqueId == keptUniqueId(number));
        FUZZ_CHECK(b.team.isEmpty());
        return;
    }
    case PlayerBlockShape::Full: {
        // name<uid><unique id><team>, none of the three holding a bracket.
        FUZZ_CHECK(inner.startsWith(b.name + lt) && inner.endsWith(gt));
        const QList<QStringView> parts = inner.sliced(b.name.size() + 1).chopped(1).split(u"><");
        FUZZ_CHECK(parts.size() == 3);
        FUZZ_CHECK(isInteger(parts[0]) && b.userId == keptUserId(parts[0]));
        FUZZ_CHECK(!hasBracket(parts[1]) && b.uniqueId == keptUniqueId(parts[1]));
        FUZZ_CHECK(!hasBracket(parts[2]) && b.team == parts[2]);
        return;
    }
    }
    FUZZ_CHECK(false);
}

// Where the block of `t` (opening quote first) ends, by the rule the reader
// documents: the first quote and blank whose block has an id, else the first
// quote and blank.
inline qsizetype documentedBlockEnd(QStringView t) {
    qsizetype first = -1;
    for (qsizetype p = t.indexOf(u"\" ", 1); p >= 0; p = t.indexOf(u"\" ", p + 1)) {
        if (first < 0)
            first = p;
        const auto b = parsePlayerBlock(t.first(p + 1));
        if (b && b->shape != PlayerBlockShape::NameOnly)
            return p;
    }
    return first;
}

inline void checkEvent(QStringView line, const LogEvent& e) {
    QStringView t = eventText(line);
    // The server's map line is its own, never a player's: the map is the
    // whole quoted name right after the words, and nothing else is read.
    if (e.kind == LogEventKind::MapStarted) {
        FUZZ_CHECK(!e.map.isEmpty() && !e.map.contains(u'"'));
        FUZZ_CHECK(t.startsWith(QStringLiteral("Started map \"") + e.map + u'"'));
        LogEvent rest = e;
        rest.kind = LogEventKind::Other;
        rest.map.clear();
        FUZZ_CHECK((rest == LogEvent{}));
        return;
    }
    FUZZ_CHECK(e.map.isEmpty());
    if (t.startsWith(u"Started map \""))
        FUZZ_CHECK(t.sliced(13).indexOf(u'"') <= 0);
    const bool kick = t.startsWith(u"Kick: ");
    if (kick)
        t = t.sliced(6);
    const qsizetype end = t.startsWith(u'"') ? documentedBlockEnd(t) : -1;
    if (end < 0) {
        FUZZ_CHECK(e == LogEvent{});
        return;
    }
    const auto block = parsePlayerBlock(t.first(end + 1));
    FUZZ_CHECK(block && *block == e.player);
    checkBlock(t.sliced(1, end - 1), e.player);

    const QStringView verb = t.sliced(end + 2);
    const QString q = QStringLiteral("\"");
    LogEvent rest = e;
    rest.player = {};
    switch (e.kind) {
    case LogEventKind::Other:
        FUZZ_CHECK((rest == LogEvent{}));
        return;
    case LogEventKind::Entered:
        FUZZ_CHECK(!kick && (verb == u"entered the game" || verb == u"has entered the game"));
        return;
    case LogEventKind::Disconnected:
        FUZZ_CHECK(!kick && verb == u"disconnected");
        return;
    case LogEventKind::Validated:
        FUZZ_CHECK(!kick && verb == u"STEAM USERID validated");
        return;
    case LogEventKind::Connected:
        FUZZ_CHECK(!kick && verb == QStringLiteral("connected, address \"") + e.address + q);
        return;
    case LogEventKind::NameChanged:
        FUZZ_CHECK(!kick && verb == QStringLiteral("changed name to \"") + e.newName + q);
        return;
    case LogEventKind::Say:
    case LogEventKind::SayTeam: {
        // The message runs to the last quote; only " (dead)" may follow it.
        const QString head = (e.kind == LogEventKind::Say ? QStringLiteral("say \"")
                                                          : QStringLiteral("say_team \"")) +
                             e.message;
        FUZZ_CHECK(!kick && verb.startsWith(head));
        const QStringView tail = verb.sliced(head.size());
        FUZZ_CHECK(tail.isEmpty() || (tail.startsWith(u'"') && !tail.sliced(1).contains(u'"')));
        FUZZ_CHECK(e.dead == (tail == u"\" (dead)"));
        FUZZ_CHECK(!tail.isEmpty() || !e.message.contains(u'"'));
        return;
    }
    case LogEventKind::JoinedTeam:
        FUZZ_CHECK(!kick && !e.newTeam.contains(u'"'));
        FUZZ_CHECK(verb.startsWith(QStringLiteral("joined team \"") + e.newTeam + q));
        return;
    case LogEventKind::MapStarted:
        break;
    case LogEventKind::Kicked: {
        const QString by = QStringLiteral("was kicked by \"") + e.kicker + q;
        FUZZ_CHECK(kick);
        FUZZ_CHECK(verb ==
                       by + QStringLiteral(" (message \"") + e.message + QStringLiteral("\")") ||
                   (e.message.isEmpty() && verb == by));
        return;
    }
    }
    FUZZ_CHECK(false);
}

inline void checkRconLogLine(QStringView line, const std::optional<RconLogLine>& r) {
    const QStringView t = eventText(line);
    const bool good = t.startsWith(u"Rcon: \"");
    const bool bad = t.startsWith(u"Bad Rcon: \"");
    if (!good && !bad) {
        if (t.startsWith(u"Bad Rcon from \"") && t.size() > 15 && t.endsWith(u'"')) {
            FUZZ_CHECK(r && r->bad && r->request.isEmpty());
            FUZZ_CHECK(QStringLiteral("Bad Rcon from \"") + r->from + u'"' == t);
        } else {
            FUZZ_CHECK(!r);
        }
        return;
    }
    FUZZ_CHECK(r && r->bad == bad);
    const QStringView rest = t.sliced(bad ? 11 : 7);
    FUZZ_CHECK(rest == r->request + QStringLiteral("\" from \"") + r->from + u'"' ||
               (r->from.isEmpty() && rest == r->request));
    // The address never holds the separator, so it is the last one.
    FUZZ_CHECK(!r->from.contains(QStringLiteral("\" from \"")));
}

} // namespace bw::fuzz
