#include "wire/statusrow.h"

#include <QList>

namespace bw {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Skips blanks, then reads an integer (with an optional minus); false when
// none is there.
bool readInteger(QStringView line, qsizetype& at, int& value) {
    while (at < line.size() && line[at] == u' ')
        ++at;
    const qsizetype start = at;
    if (at < line.size() && line[at] == u'-')
        ++at;
    const qsizetype digits = at;
    while (at < line.size() && isDigit(line[at]) && at - digits < 9)
        ++at;
    if (at == digits)
        return false;
    value = line.sliced(start, at - start).toInt();
    return true;
}

// The whole text as a number of at most nine digits, or none.
std::optional<int> wholeNumber(QStringView text) {
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
    }
    return text.toInt();
}

// "mm:ss" or "h:mm:ss" as seconds; none for anything else.
std::optional<int> readDuration(QStringView text) {
    int seconds = 0;
    int parts = 0;
    for (QStringView part : text.tokenize(u':')) {
        const std::optional<int> n = wholeNumber(part);
        if (!n || ++parts > 3 || (parts > 1 && part.size() != 2))
            return std::nullopt;
        seconds = seconds * 60 + *n;
    }
    if (parts < 2)
        return std::nullopt;
    return seconds;
}

QStringView withoutCr(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

StatusLineKind classifyStatusLine(QStringView line) {
    line = withoutCr(line);
    if (line.isEmpty())
        return StatusLineKind::End;
    if (line.startsWith(u"# score ping ") && line.contains(u"\tname\t"))
        return StatusLineKind::Header;
    if (readStatusRow(line))
        return StatusLineKind::Row;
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
    int slot = 0;
    int frags = 0;
    if (!readInteger(line, at, slot) || slot < 0 || at >= firstTab || line[at] != u' ' ||
        !readInteger(line, at, frags) || at >= firstTab || line[at] != u' ')
        return std::nullopt;
    StatusRow row;
    row.slot = slot;
    row.score = frags;
    const QStringView rest = line.sliced(at + 1, firstTab - at - 1).trimmed();
    row.bot = rest.startsWith(u"Bot ");
    row.ping = wholeNumber(rest.first(std::max<qsizetype>(0, rest.indexOf(u' '))));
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
    line = withoutCr(line);
    if (line.startsWith(u'#') && line.contains(u" name userid uniqueid "))
        return SteamStatusLineKind::Header;
    if (line.endsWith(u" users") && wholeNumber(line.chopped(6)))
        return SteamStatusLineKind::Footer;
    if (readSteamStatusRow(line))
        return SteamStatusLineKind::Row;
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
    int number = 0;
    if (!readInteger(line, at, number) || number < 0 ||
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
    if (!wholeNumber(userId))
        return std::nullopt;
    row.userId = userId.toString();
    row.uniqueId = next().toString();
    if (row.uniqueId.isEmpty())
        return std::nullopt;
    row.bot = row.uniqueId == u"BOT";
    const QStringView frags = next();
    if (frags.startsWith(u"hltv:")) {
        row.proxy = true;
        if (!next().startsWith(u"delay:"))
            return std::nullopt;
    } else {
        qsizetype f = 0;
        int value = 0;
        if (!readInteger(frags, f, value) || f != frags.size())
            return std::nullopt;
        row.frags = value;
    }
    const std::optional<int> seconds = readDuration(next());
    const std::optional<int> ping = wholeNumber(next());
    const std::optional<int> loss = wholeNumber(next());
    if (!seconds || !ping || !loss)
        return std::nullopt;
    row.connectedSeconds = *seconds;
    row.ping = *ping;
    row.loss = *loss;
    row.address = next().toString();
    if (w != words.size())
        return std::nullopt;
    return row;
}

} // namespace bw
