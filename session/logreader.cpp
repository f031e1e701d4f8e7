#include "session/logreader.h"

#include "session/palette.h"
#include "wire/bytelines.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"

namespace bw {

namespace {
constexpr QStringView kPrefix = u"L> ";
}

void readLogDatagram(const QByteArray& datagram, Panes& panes, ConsoleState& state,
                     const std::function<void(const QString&)>& logline) {
    const ByteLines split = splitLogDatagram(datagram);
    for (const QByteArray& bytes : split.lines) {
        const QString line = text::decodeLine(bytes);
        if (!isBlank(line))
            panes.addServerLine(kPrefix, line, colour::Cyan);
        logline(line);
        if (state.waiting)
            state.logHeard = true;
    }
    // A piece without its break is shown as it stands, but it is no log line.
    if (!split.remainder.isEmpty())
        panes.addServerLine(kPrefix, text::decodeLine(split.remainder), colour::Cyan);
}

} // namespace bw
