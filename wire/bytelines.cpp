#include "wire/bytelines.h"

namespace bw {

ByteLines splitRconAnswer(QByteArrayView datagram) {
    ByteLines out;
    const char* d = datagram.data();
    const qsizetype n = datagram.size();
    qsizetype start = 0; // first byte of the current run of kept bytes
    QByteArray line;
    bool previousFF = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        const bool ff = c == '\xFF';
        // The byte after FF goes whatever it is, a line feed included.
        const bool drop = ff || previousFF || c == '\0';
        previousFF = ff;
        if (!drop && c != '\n')
            continue;
        line.append(d + start, i - start);
        start = i + 1;
        if (!drop) {
            out.lines.append(line);
            line.clear();
        }
    }
    line.append(d + start, n - start);
    out.remainder = line;
    return out;
}

ByteLines splitAnswerText(QByteArrayView text) {
    ByteLines out;
    const char* d = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    QByteArray line;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        if (c != '\0' && c != '\n')
            continue;
        line.append(d + start, i - start);
        start = i + 1;
        if (c == '\n') {
            out.lines.append(line);
            line.clear();
        }
    }
    line.append(d + start, n - start);
    out.remainder = line;
    return out;
}

ByteLines splitLogDatagram(QByteArrayView datagram) {
    ByteLines out;
    const char* d = datagram.data();
    const qsizetype n = datagram.size();
    qsizetype start = 0;
    QByteArray line;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        if (c != '\xFF' && c != '\0' && c != '\n' && c != '\r')
            continue;
        line.append(d + start, i - start);
        start = i + 1;
        if (c == '\xFF' || c == '\0')
            continue;
        // A line end, one byte and `)"`: the line was cut short of its
        // closing `)"`, which goes back on it; the four bytes after the line
        // end are passed over unread.
        if (i + 3 < n && d[i + 2] == ')' && d[i + 3] == '"') {
            line.append(")\"", 2);
            i += 4;
            start = i + 1;
        }
        out.lines.append(line);
        line.clear();
    }
    if (start < n)
        line.append(d + start, n - start);
    out.remainder = line;
    return out;
}

} // namespace bw
