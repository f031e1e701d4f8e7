#include "session/logreader.h"

#include "wire/bytelines.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"

namespace bw {

void readLogDatagram(const QByteArray& datagram, SessionOutput& output, ConsoleState& state,
                     const std::function<void(const QString&)>& logLine) {
    const ByteLines split = splitLogDatagram(datagram);
    for (const QByteArray& bytes : split.lines) {
        const QString line = text::decodeLine(bytes);
        if (!isBlank(line))
            output.line(LineKind::LogLine, line);
        logLine(line);
        if (state.waiting)
            state.logHeard = true;
    }
    // A piece without its break is shown as it stands, but it is no log line.
    if (!split.remainder.isEmpty())
        output.line(LineKind::LogLine, text::decodeLine(split.remainder));
}

} // namespace bw
