#include "wire/statusrow.h"

#include "wire/text.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace bw {

namespace {

constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Skips blanks, then takes an integer (with an optional minus) of any length;
// empty when none is there.
QStringView takeInteger(QStringView line, qsizetype& at) {
    while (at < line.size() && line[at] == u' ')
        ++at;
    const qsizetype start = at;
    if (at < line.size() && line[at] == u'-')
        ++at;
    const qsizetype digits = at;
    while (at < line.size() && isDigit(line[at]))
        ++at;
    if (at == digits) {
        at = start;
        return {};
    }
    return line.sliced(start, at - start);
}

// The value of a number the engine printed as an int, when it lies in
// [min, max].
std::optional<int> intIn(QStringView text, qint64 min = kIntMin, qint64 max = kIntMax) {
    const std::optional<qint64> n = text::integerIn(text, min, max);
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

// "mm:ss" or "h:mm:ss", the engine's "%02i:%02i" and "%2i:%02i:%02i".
bool isDuration(QStringView text) {
    int parts = 0;
    for (QStringView part : text.tokenize(u':')) {
        if (!text::isInteger(part) || ++parts > 3 || (parts > 1 && part.size() < 2))
            return false;
    }
    return parts >= 2;
}

// A duration (isDuration) as seconds: none when a part is negative, minutes
// or seconds reach 60, or the whole is past an int of seconds.
std::optional<int> durationSeconds(QStringView text) {
    qint64 seconds = 0;
    bool first = true;
    for (QStringView part : text.tokenize(u':')) {
        const std::optional<int> n = intIn(part, 0, first ? kIntMax : 59);
        if (!n)
            return std::nullopt;
        seconds = seconds * 60 + *n;
        if (seconds > kIntMax)
            return std::nullopt;
        first = false;
    }
    return int(seconds);
}

QStringView withoutCr(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

StatusLineKind classifyStatusLine(QStringView line) {
    // A row is exactly what readStatusRow reads, from the line as it came:
    // taking its CR off first would let a line ending in two count as a row
    // that readStatusRow then refuses. Neither the header nor an empty line
    // is ever a row.
    if (readStatusRow(line))
        return StatusLineKind::Row;
    line = withoutCr(line);
    if (line.isEmpty())
        return StatusLineKind::End;
    if (line.startsWith(u"# score ping ") && line.contains(u"\tname\t"))
        return StatusLineKind::Header;
    return StatusLineKind::Other;
}

std::optional<StatusRow> readStatusRow(QStringView line) {
    line = withoutCr(line);
    const qsizetype firstTab = line.indexOf(u'\t');
    const qsizetype lastTab = line.lastIndexOf(u'\t');
    if (firstTab < 0 || lastTab == firstTab)
        return std::nullopt;
    // Slot and frags, then the ping column.
    qsizetype at = 0;
    const QStringView slot = takeInteger(line, at);
    if (slot.isEmpty() || slot.startsWith(u'-') || at >= firstTab || line[at] != u' ')
        return std::nullopt;
    const QStringView frags = takeInteger(line, at);
    if (frags.isEmpty() || at >= firstTab || line[at] != u' ')
        return std::nullopt;
    StatusRow row;
    row.slot = intIn(slot);
    row.score = intIn(frags);
    const QStringView rest = line.sliced(at + 1, firstTab - at - 1).trimmed();
    row.bot = rest.startsWith(u"Bot ");
    const QStringView ping = rest.first(std::max<qsizetype>(0, rest.indexOf(u' ')));
    if (text::isDecimal(ping))
        row.ping = intIn(ping, 0);
    QStringView name = line.sliced(firstTab + 1, lastTab - firstTab - 1);
    while (name.startsWith(u' '))
        name = name.sliced(1);
    if (name.isEmpty())
        return std::nullopt;
    row.name = name.toString();
    const QStringView address = line.sliced(lastTab + 1).trimmed();
    // A bot's "address" is the engine's placeholder.
    if (!row.bot && address != u"0.0.0.0")
        row.address = address.toString();
    return row;
}

SteamStatusLineKind classifySteamStatusLine(QStringView line) {
    // A row first: a player may call themselves "x name userid uniqueid y",
    // and their row must not start the table again. The header has no
    // quotes, so it is never a row. A row is exactly what readSteamStatusRow
    // reads, from the line as it came (see classifyStatusLine).
    if (readSteamStatusRow(line))
        return SteamStatusLineKind::Row;
    line = withoutCr(line);
    if (line.startsWith(u'#') && line.contains(u" name userid uniqueid "))
        return SteamStatusLineKind::Header;
    if (line.endsWith(u" users") && text::isDecimal(line.chopped(6)))
        return SteamStatusLineKind::Footer;
    return SteamStatusLineKind::Other;
}

std::optional<SteamStatusRow> readSteamStatusRow(QStringView line) {
    line = withoutCr(line);
    if (!line.startsWith(u'#'))
        return std::nullopt;
    const qsizetype open = line.indexOf(u'"');
    const qsizetype close = line.lastIndexOf(u'"');
    if (open < 0 || close <= open)
        return std::nullopt;
    // "#%2i " before the name: a row number and padding only.
    qsizetype at = 1;
    const QStringView number = takeInteger(line, at);
    if (number.isEmpty() || number.startsWith(u'-') ||
        !line.sliced(at, open - at).trimmed().isEmpty())
        return std::nullopt;

    QList<QStringView> words;
    for (QStringView word : line.sliced(close + 1).tokenize(u' ', Qt::SkipEmptyParts)) {
        words << word;
        if (words.size() > 9)
            return std::nullopt;
    }
    SteamStatusRow row;
    row.name = line.sliced(open + 1, close - open - 1).toString();
    qsizetype w = 0;
    auto next = [&]() { return w < words.size() ? words[w++] : QStringView(); };
    const QStringView userId = next();
    if (!text::isDecimal(userId))
        return std::nullopt;
    row.userId = text::userIdInRange(userId);
    const QStringView uniqueId = next();
    if (uniqueId.isEmpty())
        return std::nullopt;
    row.uniqueId = text::uniqueIdInRange(uniqueId);
    row.bot = uniqueId == u"BOT";
    const QStringView frags = next();
    if (frags.startsWith(u"hltv:")) {
        row.proxy = true;
        if (!next().startsWith(u"delay:"))
            return std::nullopt;
    } else {
        if (!text::isInteger(frags))
            return std::nullopt;
        row.frags = intIn(frags);
    }
    const QStringView time = next();
    const QStringView ping = next();
    const QStringView loss = next();
    if (!isDuration(time) || !text::isInteger(ping) || !text::isInteger(loss))
        return std::nullopt;
    row.connectedSeconds = durationSeconds(time);
    row.ping = intIn(ping, 0);
    // The engine's packet loss is a percentage.
    row.loss = intIn(loss, 0, 100);
    row.address = next().toString();
    if (w != words.size())
        return std::nullopt;
    return row;
}

} // namespace bw
