// Log datagrams from envelope to event: what a server, or anyone who can send
// to the log port, puts in front of every function the session calls.
#include "wire/bytelines.h"
#include "wire/logevent.h"
#include "wire/logframe.h"
#include "wire/text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const bw::LogDatagram d = bw::parseLogDatagram(datagram);
    const bw::ByteLines lines = bw::splitLogDatagram(d.body);
    QString secret;
    for (const QByteArray& bytes : lines.lines) {
        const QString line = bw::text::decodeLine(bytes);
        const QStringView ev = bw::eventText(QStringView(line));
        if (ev.size() > line.size() || bw::eventText(QByteArrayView(bytes)).size() > bytes.size())
            std::abort();
        const bw::LogEvent e = bw::classifyLogEvent(line);
        if (e.player.name.size() > line.size() || e.message.size() > line.size())
            std::abort();
        (void)bw::parsePlayerBlock(ev);
        (void)bw::parseRconLogLine(line);
        (void)bw::hideRconPassword(line);
        // The first line serves as the secret for the others.
        if (secret.isNull())
            secret = line.left(8);
        else if (!secret.isEmpty() && bw::hideSecret(line, secret).contains(secret) &&
                 !secret.contains(u'*'))
            std::abort(); // a secret of no '*' must never survive masking
    }
    return 0;
}
