/*
 * Decides for each line of a map listing whether it belongs to the listing and which map it names.
 * MapListReader::read sends the classic dialect to classicLine, which keeps no state; other lines
 * lose their colours and a CR and are tried against the shapes in turn, the first match returning.
 * afterRuler_ carries over between calls and decides whether a bare "x.bsp" counts as a map.
 * Open-engine rows come last, and only where the dialect's rules ask for them.
 */
#include "wire/mapline.h"

#include "wire/text.h"

#include <algorithm>
#include <iterator>

namespace bw {

namespace {

QString withoutBsp(QStringView file) {
    if (file.endsWith(u".bsp", Qt::CaseInsensitive))
        file.chop(4);
    return file.toString();
}

QStringView afterLastSlash(QStringView path) {
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

bool isRuler(QStringView line) {
    if (line.size() < 4)
        return false;
    for (const QChar c : line) {
        if (c != u'-')
            return false;
    }
    return true;
}

// A single file name: no blank, ends in ".bsp".
bool isBareBsp(QStringView s) {
    return s.size() > 4 && s.endsWith(u".bsp", Qt::CaseInsensitive) && !s.contains(u' ');
}

MapLine classicLine(QStringView line) {
    MapLine m;
    const QStringView first4 = line.first(qMin<qsizetype>(4, line.size()));
    const QStringView first5 = line.first(qMin<qsizetype>(5, line.size()));
    if (first4 == u"(fs)") {
        m.listing = true;
        m.entry = true;
        m.listed = line.size() > 5 ? line.sliced(5).toString() : QString();
        const QStringView name = afterLastSlash(m.listed);
        // The last four characters go whatever they are: "(fs) maps/x.bsp" gives "x", while a
        // shorter name leaves m.name empty with entry still set.
        if (name.size() >= 4)
            m.name = name.chopped(4).toString();
        return m;
    }
    m.listing = first4 == u"Dir:" || first4 == u"----" || first5 == u"(pak)";
    return m;
}

// An open-engine row, its colour codes already gone:
// "%16s (%s) message compiler generator", the bracket holding the BSP
// format's description. Only the engine's own descriptions count, so other
// answer lines of the shape "word (text)" are not taken for maps.
bool openEngineRow(QStringView line, MapLine& m) {
    static constexpr QStringView kFormats[] = {
        u"Half-Life",
        u"Half-Life extended",
        u"XashXT old format",
        u"Paranoia 2: Savior",
        u"Quake",
        u"Darkplaces BSP2",
        u"??",
    };
    const QStringView s = line.trimmed();
    const qsizetype open = s.indexOf(u" (");
    if (open <= 0)
        return false;
    const qsizetype close = s.indexOf(u')', open + 2);
    if (close < 0 || (close + 1 < s.size() && s[close + 1] != u' '))
        return false;
    // For "crossfire (Half-Life) text" open is 9 and close is 20, so the format is the 9
    // characters from 11 on.
    const QStringView format = s.sliced(open + 2, close - open - 2);
    if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats))
        return false;
    const QStringView name = s.first(open);
    if (name.contains(u' '))
        return false;
    // m is written only after every test has passed, so a refused line leaves it as it was.
    m.listing = true;
    m.entry = true;
    m.name = name.toString();
    m.listed = m.name;
    return true;
}

} // namespace

MapLine MapListReader::read(QStringView raw) {
    const MapListing listing = rulesOf(dialect_).mapListing;
    if (listing == MapListing::FileSystemLines)
        return classicLine(raw);

    // The view below may point into this string, which therefore has to live to the end of the
    // call.
    const QString stripped = raw.contains(u'^') ? text::stripColours(raw) : QString();
    QStringView line = stripped.isNull() ? raw : QStringView(stripped);
    // A CR left on the end would hide the ".bsp" ending from the tests below.
    if (line.endsWith(u'\r'))
        line.chop(1);

    MapLine m;
    if (line.startsWith(u"(fs) ") || line.startsWith(u"(pak) ")) {
        const QStringView file = line.sliced(line.indexOf(u' ') + 1);
        m.listing = true;
        m.entry = true;
        m.listed = file.toString();
        m.name = withoutBsp(afterLastSlash(file));
        afterRuler_ = true;
        return m;
    }
    if (isRuler(line) || line.startsWith(u"Dir:")) {
        m.listing = true;
        afterRuler_ = true;
        return m;
    }
    if (line.startsWith(u"Directory: \"") && line.contains(u"\" - Maps listed: ")) {
        m.listing = true;
        // The footer closes what the ruler above it opened, so bare names after it do not count.
        afterRuler_ = false;
        return m;
    }
    if (afterRuler_) {
        QStringView file = line;
        if (file.startsWith(u"OUTDATED:")) {
            file = file.sliced(9).trimmed();
            m.outdated = true;
        }
        if (isBareBsp(file)) {
            m.listing = true;
            m.entry = true;
            m.listed = file.toString();
            m.name = withoutBsp(file);
            return m;
        }
        // The same m goes on to openEngineRow and the caller, so the mark is taken back from a
        // line that was no entry.
        m.outdated = false;
        // A blank line separates the WON-era search paths; anything else
        // ends the listing.
        if (!line.trimmed().isEmpty())
            afterRuler_ = false;
    }
    if (listing == MapListing::EveryShapeAndRows)
        openEngineRow(line, m);
    return m;
}

} // namespace bw
