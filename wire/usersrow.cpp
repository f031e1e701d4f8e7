/*
 * Sorts the lines of a users answer into kinds and splits rows into user id, unique id and name.
 * classifyUsersLine tests the fixed shapes first and leaves the rest to readUsersRow, so both
 * agree on what a row is. readUsersRow hands a line without " : " to readUsersRowClassic and adds
 * the id checks that one leaves out.
 */
#include "wire/usersrow.h"

#include "wire/text.h"

#include <climits>

namespace bw {

namespace {

constexpr QStringView kSeparator = u" : ";

QStringView trimmedBlanks(QStringView s) {
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s[a] == u' ')
        ++a;
    while (b > a && s[b - 1] == u' ')
        --b;
    return s.sliced(a, b - a);
}

} // namespace

UsersLineKind classifyUsersLine(QStringView line) {
    // A row is exactly what readUsersRow reads from the line as it came.
    const QStringView asCame = line;
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line == u"userid : uniqueid : name")
        return UsersLineKind::Header;
    // Takes no row away: text starting with two minus signs is never an integer user id.
    if (line.startsWith(u"----"))
        return UsersLineKind::Ruler;
    // "3 users" leaves "3", but "8 : 5 : 3 users" leaves "8 : 5 : 3" and goes on to the row test.
    // The count's size is not checked here, so a Footer can still give no usersFooterCount.
    if (line.endsWith(u" users")) {
        const QStringView count = line.chopped(6);
        if (!count.isEmpty() && text::isInteger(count) && !count.startsWith(u'-'))
            return UsersLineKind::Footer;
    }
    if (readUsersRow(asCame))
        return UsersLineKind::Row;
    return UsersLineKind::Other;
}

std::optional<int> usersFooterCount(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (!line.endsWith(u" users"))
        return std::nullopt;
    const std::optional<qint64> count = text::integerIn(line.chopped(6), 0, INT_MAX);
    if (!count)
        return std::nullopt;
    return int(*count);
}

std::optional<UsersRow> readUsersRow(QStringView line) {
    if (line.endsWith(u'\r'))
        line.chop(1);
    const qsizetype s1 = line.indexOf(kSeparator);
    // The search resumes after the whole separator, so two separators cannot share a blank: "8 : :
    // Ann" has only one and is no row.
    const qsizetype s2 = s1 < 0 ? -1 : line.indexOf(kSeparator, s1 + kSeparator.size());
    if (s1 < 0) {
        auto row = readUsersRowClassic(line);
        // Checked before userIdInRange, which returns empty for a non-integer and for an id out of
        // range alike; only the second is still a row.
        if (!row || !text::isInteger(row->userId))
            return std::nullopt;
        row->userId = text::userIdInRange(row->userId);
        row->uniqueId = text::uniqueIdInRange(row->uniqueId);
        return row;
    }
    if (s2 < 0)
        return std::nullopt;
    const QStringView userId = trimmedBlanks(line.first(s1));
    if (!text::isInteger(userId))
        return std::nullopt;
    const qsizetype idStart = s1 + kSeparator.size();
    return UsersRow{text::userIdInRange(userId),
                    text::uniqueIdInRange(trimmedBlanks(line.sliced(idStart, s2 - idStart))),
                    line.sliced(s2 + kSeparator.size()).toString()};
}

std::optional<UsersRow> readUsersRowClassic(QStringView line) {
    const QStringView row = trimmedBlanks(line);
    const qsizetype c1 = row.indexOf(u':');
    const qsizetype c2 = c1 < 0 ? -1 : row.indexOf(u':', c1 + 1);
    if (c2 < 0)
        return std::nullopt;
    QStringView name = row.sliced(c2 + 1);
    // Only one blank goes, so "8:5:  Ann" gives the name " Ann".
    if (name.startsWith(u' '))
        name = name.sliced(1);
    return UsersRow{trimmedBlanks(row.first(c1)).toString(),
                    trimmedBlanks(row.sliced(c1 + 1, c2 - c1 - 1)).toString(), name.toString()};
}

} // namespace bw
