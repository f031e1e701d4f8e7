/*
 * Cuts a target text at its first colon and first space: "h:27015 a b" gives host "h", port
 * "27015", password "a b" and hostPort "h:27015".
 */
#include "session/connstring.h"

namespace bw {

QString connstring;

ConnTarget splitConnstring(const QString& text) {
    ConnTarget t;
    const qsizetype colon = text.indexOf(u':');
    const qsizetype space = text.indexOf(u' ');
    t.host = colon < 0 ? text : text.left(colon);
    if (colon >= 0)
        t.port = space > colon ? text.mid(colon + 1, space - colon - 1)
                               : (space < 0 ? text.mid(colon + 1) : QString());
    t.password = space < 0 ? QString() : text.mid(space + 1);
    t.hostPort = space < 0 ? text : text.left(space);
    return t;
}

} // namespace bw
