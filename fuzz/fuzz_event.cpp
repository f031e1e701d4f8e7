// Log events of every era. Half the inputs are lines of any text, read and
// put back together (eventcheck.h). The other half build a line the way the
// engines print it, from a name, ids and arguments the fuzzer picks, and the
// reader must give exactly those back: a name may hold anything a name can
// (blanks, '<', '>', ':', id-block look-alikes, either encoding), a message
// anything at all.
//
// Input: a selector byte, a flags byte, then fields separated by byte 01:
// name, user id, unique id, team, argument, kick message, password, command.
#include "eventcheck.h"
#include "fuzzcheck.h"
#include "wire/logevent.h"
#include "wire/text.h"

using namespace bw::fuzz;
using bw::LogEvent;
using bw::LogEventKind;
using bw::PlayerBlockShape;

namespace {

QString without(QString s, QStringView chars) {
    for (const QChar c : chars)
        s.remove(c);
    return s;
}

QString digits(const QString& s, bool sign) {
    QString out;
    for (const QChar c : s)
        if (c >= u'0' && c <= u'9')
            out += c;
    if (out.isEmpty())
        out = QStringLiteral("0");
    return sign && s.startsWith(u'-') ? u'-' + out : out;
}

const QString kStamps[] = {
    QString(),
    QStringLiteral("L 03/14/2024 - 21:07:55: "),
    QStringLiteral("03/14/2024 - 21:07:55: "),
    QStringLiteral("log L 01/02/2003 - 04:05:06: "),
};

struct Fields {
    QString name, userId, uniqueId, team, argument, kickMessage, password, command;
};

Fields fieldsOf(const QByteArray& rest) {
    QList<QByteArray> parts = rest.split('\x01');
    while (parts.size() < 8)
        parts.append(QByteArray());
    const auto text = [&](int i) { return bw::text::decodeLine(parts[i]); };
    return {text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7)};
}

// A player line as the engine prints it, and the event it must read as.
void playerLine(uchar selector, uchar flags, const Fields& f) {
    const QString stamp = kStamps[selector & 3];
    auto shape = PlayerBlockShape((selector >> 2) & 3);
    int verb = (selector >> 4) % 10;

    LogEvent e;
    e.player.shape = shape;
    // Human names never hold a quote.
    QString name = without(f.name, u"\"");
    const QString userId = digits(f.userId, true);
    switch (shape) {
    case PlayerBlockShape::NameOnly:
    case PlayerBlockShape::UserId:
        // A name ending in a bracket group would be that group; the engines
        // of these eras wrote no such names into these shapes.
        while (name.endsWith(u'>'))
            name.chop(1);
        break;
    case PlayerBlockShape::WonId:
    case PlayerBlockShape::Full:
        break;
    }
    e.player.name = name;
    QString inner = name;
    switch (shape) {
    case PlayerBlockShape::NameOnly:
        // Lines without an id carry no free text that could look like one.
        if (verb >= 5)
            verb = 1;
        break;
    case PlayerBlockShape::UserId:
        e.player.userId = keptUserId(userId);
        inner += u'<' + userId + u'>';
        break;
    case PlayerBlockShape::WonId: {
        const QString wonId = digits(f.uniqueId, false);
        e.player.userId = keptUserId(userId);
        e.player.uniqueId = keptUniqueId(wonId);
        inner += u'<' + userId + QStringLiteral("><WON:") + wonId + u'>';
        break;
    }
    case PlayerBlockShape::Full: {
        const QString uniqueId = without(f.uniqueId, u"<>");
        e.player.userId = keptUserId(userId);
        e.player.uniqueId = keptUniqueId(uniqueId);
        e.player.team = without(f.team, u"<>");
        // A number then a tag such as WON:345 is the 2000-era pair.
        if (isInteger(uniqueId))
            e.player.team.remove(u':');
        inner += u'<' + userId + QStringLiteral("><") + uniqueId + QStringLiteral("><") +
                 e.player.team + u'>';
        break;
    }
    }
    const QString block = u'"' + inner + u'"';
    const QString plain = without(f.argument, u"\"");
    QString text;
    switch (verb) {
    case 0:
        e.kind = LogEventKind::Entered;
        text = block + (flags & 1 ? QStringLiteral(" has entered the game")
                                  : QStringLiteral(" entered the game"));
        break;
    case 1:
        e.kind = LogEventKind::Disconnected;
        text = block + QStringLiteral(" disconnected");
        break;
    case 2:
        e.kind = LogEventKind::Validated;
        text = block + QStringLiteral(" STEAM USERID validated");
        break;
    case 3:
        e.kind = LogEventKind::Connected;
        e.address = plain;
        text = block + QStringLiteral(" connected, address \"") + plain + u'"';
        break;
    case 4:
        e.kind = LogEventKind::NameChanged;
        e.newName = plain;
        text = block + QStringLiteral(" changed name to \"") + plain + u'"';
        break;
    case 5:
    case 6:
        e.kind = verb == 5 ? LogEventKind::Say : LogEventKind::SayTeam;
        e.message = f.argument;
        e.dead = flags & 1;
        text = block + (verb == 5 ? QStringLiteral(" say \"") : QStringLiteral(" say_team \"")) +
               f.argument + u'"' + (e.dead ? QStringLiteral(" (dead)") : QString());
        break;
    case 7:
        e.kind = LogEventKind::JoinedTeam;
        e.newTeam = plain;
        text = block + QStringLiteral(" joined team \"") + plain + u'"' +
               (flags & 1 ? QStringLiteral(" (auto)") : QString());
        break;
    case 8:
        e.kind = LogEventKind::Kicked;
        e.kicker = plain;
        text =
            QStringLiteral("Kick: ") + block + QStringLiteral(" was kicked by \"") + plain + u'"';
        if (flags & 1) {
            e.message = f.kickMessage;
            text += QStringLiteral(" (message \"") + f.kickMessage + QStringLiteral("\")");
        }
        break;
    case 9:
        // The server's own line, about no player; a map's name is a file
        // name, never empty and without quotes.
        e = LogEvent{};
        e.kind = LogEventKind::MapStarted;
        e.map = plain.isEmpty() ? QStringLiteral("x") : plain;
        text = QStringLiteral("Started map \"") + e.map + u'"';
        if (flags & 1)
            text += QStringLiteral(" (CRC \"") + userId + QStringLiteral("\")");
        break;
    }
    const QString line = stamp + text;
    const LogEvent got = bw::classifyLogEvent(line);
    checkEvent(line, got);
    FUZZ_CHECK(got == e);
    if (e.kind != LogEventKind::MapStarted)
        FUZZ_CHECK(bw::parsePlayerBlock(block) == e.player);
}

// An rcon log line in each dialect's request shape; the password must read
// back and be the one thing masked.
void rconLine(uchar selector, uchar flags, const Fields& f) {
    const QString stamp = kStamps[selector & 3];
    QString password = f.password;
    // The address never holds a quote; the command may hold anything.
    const QString from = without(f.argument, u"\"");
    const int form = (selector >> 2) % 3;
    if (form == 2) {
        // Unquoted, the password is one word, as the engines split words at
        // any blank or control character, that cannot pass for a challenge
        // nor start like a quoted one.
        password.removeIf([](QChar c) { return c.unicode() <= u' '; });
        while (password.startsWith(u'"'))
            password.remove(0, 1);
        if (isInteger(password))
            password += u'x';
    } else {
        // Quoted, it may hold quotes, but not one followed by a blank, which
        // would end it for a reader that does not know it.
        for (qsizetype i = password.size() - 2; i >= 0; --i) {
            if (password[i] == u'"' && password[i + 1].unicode() <= u' ')
                password.remove(i, 1);
        }
    }
    if (password.isEmpty())
        password = QStringLiteral("pw");
    const QString challenge = digits(f.userId, false);
    QString request, masked;
    switch (form) {
    case 0: // Steam-era: rcon N "pw" command
        request = QStringLiteral("rcon ") + challenge + QStringLiteral(" \"%1\" ") + f.command;
        break;
    case 1: // 2000-era: rcon "pw" "command"
        request = QStringLiteral("rcon \"%1\" \"") + f.command + u'"';
        break;
    case 2: // 1998: rcon pw command
        request = QStringLiteral("rcon %1 ") + f.command;
        break;
    }
    const bool bad = flags & 1;
    const QString head =
        stamp + (bad ? QStringLiteral("Bad Rcon: \"") : QStringLiteral("Rcon: \""));
    const QString tail = QStringLiteral("\" from \"") + from + u'"';
    // arg() would read % signs in the command; the place holder is replaced by hand.
    const auto fill = [&](const QString& with) {
        QString r = request;
        return r.replace(r.indexOf(QStringLiteral("%1")), 2, with);
    };
    const QString line = head + fill(password) + tail;
    const auto r = bw::parseRconLogLine(line);
    checkRconLogLine(line, r);
    FUZZ_CHECK(r && r->bad == bad && r->request == fill(password) && r->from == from);
    FUZZ_CHECK(bw::rconRequestPassword(r->request) == password);
    FUZZ_CHECK(bw::hideRconPassword(line) == head + fill(QStringLiteral("***")) + tail);
    // A quoted password the reader knows is masked whole, whatever quotes
    // and blanks it holds.
    if (form != 2 && !f.password.isEmpty()) {
        const QString known = head + fill(f.password) + tail;
        FUZZ_CHECK(bw::hideRconPassword(known, {f.password}) ==
                   head + fill(QStringLiteral("***")) + tail);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uchar selector = data[0];
    const uchar flags = data[1];
    const QByteArray rest = bytes(data + 2, size - 2);
    switch (flags >> 6) {
    case 0:
    case 1: {
        const QString line = bw::text::decodeLine(rest);
        checkEvent(line, bw::classifyLogEvent(line));
        checkRconLogLine(line, bw::parseRconLogLine(line));
        (void)bw::hideRconPassword(line);
        if (line.size() >= 2 && line.startsWith(u'"') && line.endsWith(u'"'))
            checkBlock(QStringView(line).sliced(1, line.size() - 2), *bw::parsePlayerBlock(line));
        break;
    }
    case 2:
        playerLine(selector, flags, fieldsOf(rest));
        break;
    case 3:
        rconLine(selector, flags, fieldsOf(rest));
        break;
    }
    return 0;
}
