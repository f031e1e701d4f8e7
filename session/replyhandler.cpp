#include "session/replyhandler.h"

#include "session/palette.h"
#include "wire/rcondatagram.h"

namespace bw {

void ReplyHandler::replyline(const QString& line) {
    const QStringView first4 = QStringView(line).left(4);
    const QStringView first5 = QStringView(line).left(5);

    // Map line.
    if (first4 == u"(fs)") {
        const QString path = line.mid(5);
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        // A name too short to carry an extension gives no row; the line is
        // still reported and still counts as a map line.
        if (name.size() >= 4)
            appendRow(maps_, name.chopped(4));
        panes_.addline(QStringLiteral("M> ") + path, colour::Blue);
        state_.gotmaps = true;
    }

    // Display filter.
    const bool shown = !state_.waiting && first4 != u"(fs)" && first4 != u"Dir:" &&
                       first4 != u"----" && first5 != u"(pak)" && !isBlank(line);
    if (shown) {
        if (state_.inusers) {
            if (line.endsWith(QStringLiteral("users")) && !line.contains(u':'))
                state_.inusers = false;
            else
                readUsersRow(line);
        }
        if (line == QStringLiteral("userid : uniqueid : name"))
            state_.inusers = true;
        panes_.addline(QStringLiteral("-> ") + line, colour::Magenta);
    }

    // Reply marker.
    if (state_.waiting)
        state_.rconReply =
            line == QStringLiteral("Bad rcon_password.") ? RconReply::Bad : RconReply::Good;
}

void ReplyHandler::readUsersRow(const QString& line) {
    const QString row = trimSpaces(line);
    const qsizetype c1 = row.indexOf(u':');
    const qsizetype c2 = c1 < 0 ? -1 : row.indexOf(u':', c1 + 1);
    // Without two colons there is no id pair to keep; adding to some lists
    // and not others would break the roster's alignment, so add to none.
    if (c2 < 0)
        return;
    const QString userId = trimSpaces(row.left(c1));
    const QString uniqueId = trimSpaces(row.mid(c1 + 1, c2 - c1 - 1));
    QString name = row.mid(c2 + 1);
    if (name.startsWith(u' '))
        name.remove(0, 1);
    roster_.append(name, uniqueId, userId);
}

} // namespace bw
