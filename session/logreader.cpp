#include "session/logreader.h"

#include "session/palette.h"
#include "wire/loglines.h"
#include "wire/rcondatagram.h"

namespace bw {

namespace {
const QString kPrefix = QStringLiteral("L> ");
}

void readLogDatagram(const QString& datagram, Panes& panes, ConsoleState& state,
                     const std::function<void(const QString&)>& logline) {
    const LogLines split = splitLogText(datagram);
    for (const QString& line : split.lines) {
        if (!isBlank(line))
            panes.addline(kPrefix + line, colour::Cyan);
        logline(line);
        if (state.waiting)
            state.logHeard = true;
    }
    // A piece without its break is shown as it stands, but it is no log line.
    if (!split.remainder.isEmpty())
        panes.addline(kPrefix + split.remainder, colour::Cyan);
}

} // namespace bw
