#include "wire/statusrow.h"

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

} // namespace

StatusLineKind classifyStatusLine(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty())
        return StatusLineKind::End;
    if (line.startsWith(u"# score ping ") && line.contains(u"\tname\t"))
        return StatusLineKind::Header;
    if (readStatusRow(line))
        return StatusLineKind::Row;
    return StatusLineKind::Other;
}

std::optional<StatusRow> readStatusRow(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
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
    row.bot = line.sliced(at + 1, firstTab - at - 1).trimmed().startsWith(u"Bot ");
    QStringView name = line.sliced(firstTab + 1, lastTab - firstTab - 1);
    while (name.startsWith(u' '))
        name = name.sliced(1);
    if (name.isEmpty())
        return std::nullopt;
    row.name = name.toString();
    return row;
}

} // namespace bw
