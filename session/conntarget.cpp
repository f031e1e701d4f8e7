/*
 * Cuts the text at its first space before looking for the port's colon, so in "h a:b" the colon
 * stays in the password and the port is empty.
 */
#include "session/conntarget.h"

namespace bw {

ConnTarget parseTarget(const QString& text) {
    ConnTarget t;
    const qsizetype colon = text.indexOf(u':');
    const qsizetype space = text.indexOf(u' ');
    const QString hostPort = space < 0 ? text : text.left(space);
    const qsizetype hostColon = hostPort.indexOf(u':');
    t.host = hostColon < 0 ? hostPort : hostPort.left(hostColon);
    if (colon >= 0 && hostColon >= 0)
        t.port = hostPort.mid(hostColon + 1);
    t.password = space < 0 ? QString() : text.mid(space + 1);
    return t;
}

} // namespace bw
