#include "wire/banlist.h"

#include <QRegularExpression>

namespace bw {

namespace {

// " : permanent" or " : 30.000 min" at the end of a Steam-era entry.
std::optional<std::optional<double>> steamTime(QStringView tail) {
    const QStringView t = tail.trimmed();
    if (t == u"permanent")
        return std::optional<double>{};
    if (!t.endsWith(u" min"))
        return std::nullopt;
    bool ok = false;
    const double minutes = t.chopped(4).trimmed().toDouble(&ok);
    if (!ok || minutes < 0)
        return std::nullopt;
    return std::optional<double>{minutes};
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
        bool placeOk = false;
        const int place = text.first(space).toInt(&placeOk);
        const QStringView id = text.sliced(space + 1, colon - space - 1).trimmed();
        const auto time = steamTime(text.sliced(colon + 3));
        if (!placeOk || place < 1 || !time || !isIdBanTarget(id))
            continue;
        if (bans.size() < kMaxBans)
            bans.append(Ban{id.toString(), *time});
    }
    if (listed)
        return bans;
    if (emptyMeansNone && lines.isEmpty())
        return bans;
    return std::nullopt;
}

std::optional<QList<Ban>> readAddressBans(const QStringList& lines) {
    static const QRegularExpression plainEntry(
        QStringLiteral("^(\\S+) \\((permanent|([0-9.]+) minutes)\\)$"));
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
            std::optional<double> minutes;
            if (m.hasCaptured(3)) {
                bool ok = false;
                minutes = m.capturedView(3).toDouble(&ok);
                if (!ok)
                    continue;
            }
            bans.append(Ban{m.captured(1), minutes, minutes.has_value()});
            continue;
        }
        // " 10.  1.  2.  3 : 30.000 min": the octets padded to three places.
        const qsizetype colon = text.lastIndexOf(u" : ");
        if (colon < 0)
            continue;
        QString address = text.first(colon).toString();
        address.remove(u' ');
        const auto time = steamTime(text.sliced(colon + 3));
        if (!time || !isAddressBanTarget(address))
            continue;
        bans.append(Ban{address, *time});
    }
    if (listed)
        return bans;
    return std::nullopt;
}

} // namespace bw
