// Answer lines: users rows, the open engine's status rows and map listings, each reading put back
// together into the line it came from, the ban lists, and the checks on text that goes into
// composed commands.
#include "fuzzcheck.h"
#include "wire/banlist.h"
#include "wire/bytelines.h"
#include "wire/commandsafety.h"
#include "wire/mapline.h"
#include "wire/rconrequest.h"
#include "wire/statusrow.h"
#include "wire/text.h"
#include "wire/usersrow.h"

#include <cmath>

using namespace bw::fuzz;

namespace {

QStringView trimmedBlanks(QStringView s) {
    while (s.startsWith(u' '))
        s = s.sliced(1);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// line == A " : " B " : " name, A and B holding no separator.
void checkSteamRow(QStringView line, const bw::UsersRow& row) {
    const QString tail = QStringLiteral(" : ") + row.name;
    FUZZ_CHECK(line.endsWith(tail));
    const QStringView head = line.chopped(tail.size());
    const qsizetype s = head.indexOf(u" : ");
    FUZZ_CHECK(s >= 0);
    const QStringView a = head.first(s);
    const QStringView b = head.sliced(s + 3);
    FUZZ_CHECK(!b.contains(u" : "));
    FUZZ_CHECK(keptUserId(trimmedBlanks(a)) == row.userId);
    FUZZ_CHECK(keptUniqueId(trimmedBlanks(b)) == row.uniqueId);
}

// trimmed line == A ':' B ':' [' '] name, A and B holding no colon; the
// blank after the second colon goes only when there is one.
void checkClassicRow(QStringView line, const bw::UsersRow& row) {
    const QStringView r = trimmedBlanks(line);
    FUZZ_CHECK(r.endsWith(row.name));
    QStringView head = r.chopped(row.name.size());
    if (head.endsWith(u' '))
        head.chop(1);
    else
        FUZZ_CHECK(!row.name.startsWith(u' '));
    FUZZ_CHECK(head.endsWith(u':'));
    head.chop(1);
    const qsizetype c = head.indexOf(u':');
    FUZZ_CHECK(c >= 0 && !head.sliced(c + 1).contains(u':'));
    FUZZ_CHECK(trimmedBlanks(head.first(c)) == row.userId);
    FUZZ_CHECK(trimmedBlanks(head.sliced(c + 1)) == row.uniqueId);
}

void checkUsers(const QString& line) {
    const bw::UsersLineKind kind = bw::classifyUsersLine(line);
    QStringView l = line;
    if (l.endsWith(u'\r'))
        l.chop(1);
    const auto classic = bw::readUsersRowClassic(line);
    if (classic)
        checkClassicRow(line, *classic);
    FUZZ_CHECK(classic.has_value() == (line.count(u':') >= 2));

    const auto row = bw::readUsersRow(line);
    FUZZ_CHECK(!row || kind != bw::UsersLineKind::Other);
    if (!row)
        return;
    // Empty only when the id was past an int.
    for (qsizetype i = row->userId.startsWith(u'-') ? 1 : 0; i < row->userId.size(); ++i)
        FUZZ_CHECK(row->userId[i] >= u'0' && row->userId[i] <= u'9');
    if (l.contains(u" : ")) {
        checkSteamRow(l, *row);
    } else {
        const auto fallback = bw::readUsersRowClassic(l);
        FUZZ_CHECK(fallback && fallback->name == row->name);
        FUZZ_CHECK(keptUserId(fallback->userId) == row->userId);
        FUZZ_CHECK(keptUniqueId(fallback->uniqueId) == row->uniqueId);
    }
}

// A status row's name is the text between the first and the last tab, less
// the blanks in front of it; a row is what its kind says.
void checkStatus(const QString& line) {
    const bw::StatusLineKind kind = bw::classifyStatusLine(line);
    const auto row = bw::readStatusRow(line);
    FUZZ_CHECK(row.has_value() == (kind == bw::StatusLineKind::Row));
    if (!row)
        return;
    QStringView l = line;
    if (l.endsWith(u'\r'))
        l.chop(1);
    const qsizetype first = l.indexOf(u'\t');
    const qsizetype last = l.lastIndexOf(u'\t');
    FUZZ_CHECK(first >= 0 && last > first && (!row->slot || *row->slot >= 0));
    FUZZ_CHECK(!row->ping || *row->ping >= 0);
    FUZZ_CHECK(!row->name.isEmpty() && !row->name.startsWith(u' '));
    const QStringView between = l.sliced(first + 1, last - first - 1);
    FUZZ_CHECK(between.endsWith(row->name));
    FUZZ_CHECK(between.chopped(row->name.size()).count(u' ') == between.size() - row->name.size());
}

void checkMaps(bw::MapListReader& reader, bw::Dialect dialect, const QString& line) {
    const bw::MapLine m = reader.read(line);
    FUZZ_CHECK(!m.entry || m.listing);
    FUZZ_CHECK(!m.outdated || m.entry);
    FUZZ_CHECK(m.name.isEmpty() || m.entry);
    // Names and what is shown are cut from the line, never made up.
    const QString seen = dialect == bw::Dialect::Classic ? line : bw::text::stripColours(line);
    FUZZ_CHECK(seen.contains(m.name) && seen.contains(m.listed));
}

// A ban's time is permanent, unknown, or a number within its range.
void checkBanTime(const bw::Ban& b) {
    FUZZ_CHECK(!b.timeUnknown || (!b.minutes && !b.endsAtUptime));
    FUZZ_CHECK(!b.endsAtUptime || b.minutes);
    if (b.minutes)
        FUZZ_CHECK(std::isfinite(*b.minutes) && *b.minutes >= 0 &&
                   *b.minutes <= bw::kLongestBanTime && !std::signbit(*b.minutes));
}

// Every listed ban goes back into removeid / removeip as one safe argument.
void checkBans(const QStringList& lines) {
    for (const bool emptyMeansNone : {false, true}) {
        if (const auto ids = bw::readIdBans(lines, emptyMeansNone)) {
            FUZZ_CHECK(ids->size() <= bw::kMaxBans);
            for (const bw::Ban& b : *ids) {
                FUZZ_CHECK(bw::isIdBanTarget(b.target) && bw::isSafeInCommand(b.target));
                FUZZ_CHECK(!b.endsAtUptime);
                checkBanTime(b);
            }
        }
    }
    if (const auto addresses = bw::readAddressBans(lines)) {
        FUZZ_CHECK(addresses->size() <= bw::kMaxBans);
        for (const bw::Ban& b : *addresses) {
            FUZZ_CHECK(bw::isAddressBanTarget(b.target) && bw::isSafeInCommand(b.target));
            checkBanTime(b);
        }
    }
}

} // namespace

// A Steam-era status row's name is the text between the first and the last
// quote; its numbers, where known, are never negative but the frags, and its
// address is one word.
void checkSteamStatus(const QString& line) {
    const bw::SteamStatusLineKind kind = bw::classifySteamStatusLine(line);
    const auto row = bw::readSteamStatusRow(line);
    FUZZ_CHECK(row.has_value() == (kind == bw::SteamStatusLineKind::Row));
    if (!row)
        return;
    QStringView l = line;
    if (l.endsWith(u'\r'))
        l.chop(1);
    const qsizetype open = l.indexOf(u'"');
    const qsizetype close = l.lastIndexOf(u'"');
    FUZZ_CHECK(open >= 0 && close > open);
    FUZZ_CHECK(l.sliced(open + 1, close - open - 1) == row->name);
    FUZZ_CHECK(!row->connectedSeconds || *row->connectedSeconds >= 0);
    FUZZ_CHECK(!row->ping || *row->ping >= 0);
    FUZZ_CHECK(!row->loss || (*row->loss >= 0 && *row->loss <= 100));
    FUZZ_CHECK(row->userId.isEmpty() || keptUserId(row->userId) == row->userId);
    FUZZ_CHECK(!row->address.contains(u' ') && (!row->proxy || !row->frags));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer = bytes(data, size);
    const bw::Dialect dialects[] = {bw::Dialect::Classic, bw::Dialect::Challenge,
                                    bw::Dialect::Plain};
    bw::MapListReader readers[] = {bw::MapListReader(dialects[0]), bw::MapListReader(dialects[1]),
                                   bw::MapListReader(dialects[2])};
    QStringList lines;
    for (const QByteArray& bytes : bw::splitAnswerText(answer).lines) {
        const QString line = bw::text::decodeLine(bytes);
        checkUsers(line);
        checkStatus(line);
        checkSteamStatus(line);
        for (int d = 0; d < 3; ++d)
            checkMaps(readers[d], dialects[d], line);
        lines << line;

        QStringList refused = bw::refusedInCommand(line);
        FUZZ_CHECK(refused.isEmpty() == bw::isSafeInCommand(line));
        FUZZ_CHECK(refused.removeDuplicates() == 0);
        if (const auto q = bw::quoteArgument(line)) {
            // A carried argument is the text itself, bare or between two quotes.
            FUZZ_CHECK(*q == line || *q == u'"' + line + u'"');
            FUZZ_CHECK(!line.contains(u'"'));
        }
    }
    checkBans(lines);
    return 0;
}
