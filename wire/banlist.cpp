#include "wire/banlist.h"

#include "wire/text.h"

#include <QRegularExpression>

#include <cmath>

namespace bw {

namespace {

// A ban's time as the engine printed it ("%.3f", "%f"): none when it is no
// number, or one outside [0, kLongestBanTime] (negative, NaN, infinite).
std::optional<double> banTime(QStringView text) {
    bool ok = false;
    const double t = text.toDouble(&ok);
    if (!ok || !std::isfinite(t) || t < 0 || t > kLongestBanTime)
        return std::nullopt;
    // "-0.000" is no negative time, and is shown as 0.
    return t + 0.0;
}

// A ban whose time word stood where `text` stands.
Ban timedBan(const QString& target, QStringView text, bool endsAtUptime) {
    const std::optional<double> t = banTime(text);
    if (!t)
        return Ban{target, std::nullopt, false, true};
    return Ban{target, t, endsAtUptime};
}

// " : permanent" or " : 30.000 min" at the end of a Steam-era entry; none
// when the tail is neither shape.
std::optional<Ban> steamBan(const QString& target, QStringView tail) {
    const QStringView t = tail.trimmed();
    if (t == u"permanent")
        return Ban{target, std::nullopt};
    if (!t.endsWith(u" min"))
        return std::nullopt;
    const QStringView time = t.chopped(4).trimmed();
    if (time.isEmpty() || time.contains(u' '))
        return std::nullopt;
    return timedBan(target, time, false);
}

} // namespace

bool isIdBanTarget(QStringView target) {
    if (target.isEmpty() || target.size() > 64)
        return false;
    for (const QChar c : target) {
        const char16_t u = c.unicode();
        const bool fine = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'_' || u == u':';
        if (!fine)
            return false;
    }
    return true;
}

bool isAddressBanTarget(QStringView target) {
    static const QRegularExpression address(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(/(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = address.match(target);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (m.capturedView(i).toInt() > 255)
            return false;
    }
    return !m.hasCaptured(6) || m.capturedView(6).toInt() <= 32;
}

std::optional<QList<Ban>> readIdBans(const QStringList& lines, bool emptyMeansNone) {
    QList<Ban> bans;
    bool listed = false;
    for (const QString& line : lines) {
        const QStringView text = QStringView(line).trimmed();
        if (text.startsWith(u"UserID filter list:")) {
            listed = true;
            continue;
        }
        if (!listed)
            continue;
        // "1 STEAM_0:1:345 : permanent": the place, the id, the time.
        const qsizetype space = text.indexOf(u' ');
        const qsizetype colon = text.lastIndexOf(u" : ");
        if (space < 0 || colon <= space)
            continue;
        // The place only counts the entries and is kept nowhere: any number
        // from 1 on will do, however long.
        const QStringView place = text.first(space);
        const QStringView id = text.sliced(space + 1, colon - space - 1).trimmed();
        const bool counted = text::isDecimal(place) && place.count(u'0') < place.size();
        if (!counted || !isIdBanTarget(id))
            continue;
        const std::optional<Ban> ban = steamBan(id.toString(), text.sliced(colon + 3));
        if (ban && bans.size() < kMaxBans)
            bans.append(*ban);
    }
    if (listed)
        return bans;
    if (emptyMeansNone && lines.isEmpty())
        return bans;
    return std::nullopt;
}

std::optional<QList<Ban>> readAddressBans(const QStringList& lines) {
    static const QRegularExpression plainEntry(
        QStringLiteral("^(\\S+) \\((permanent|(\\S+) minutes)\\)$"));
    QList<Ban> bans;
    bool listed = false;
    for (const QString& line : lines) {
        const QStringView text = QStringView(line).trimmed();
        if (text == u"IP filter list is empty" || text == u"IP filter list: empty")
            return bans;
        if (text.startsWith(u"IP filter list:")) {
            listed = true;
            continue;
        }
        if (!listed || bans.size() >= kMaxBans)
            continue;
        if (const QRegularExpressionMatch m = plainEntry.match(text); m.hasMatch()) {
            if (!isAddressBanTarget(m.capturedView(1)))
                continue;
            bans.append(m.hasCaptured(3) ? timedBan(m.captured(1), m.capturedView(3), true)
                                         : Ban{m.captured(1), std::nullopt});
            continue;
        }
        // " 10.  1.  2.  3 : 30.000 min": the octets padded to three places.
        const qsizetype colon = text.lastIndexOf(u" : ");
        if (colon < 0)
            continue;
        QString address = text.first(colon).toString();
        address.remove(u' ');
        if (!isAddressBanTarget(address))
            continue;
        if (const std::optional<Ban> ban = steamBan(address, text.sliced(colon + 3)))
            bans.append(*ban);
    }
    if (listed)
        return bans;
    return std::nullopt;
}

} // namespace bw
