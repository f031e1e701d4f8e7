/*
 * Cuts decoded log text into lines in one pass, collecting characters in a buffer that a CR or LF
 * hands to the list.
 */
#include "wire/loglines.h"

namespace bw {

LogLines splitLogText(const QString& datagram) {
    constexpr QChar kDrop0xFF = QChar(0x00FF);
    const qsizetype n = datagram.size();
    const QChar* t = datagram.constData();

    LogLines out;
    QString line;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c == kDrop0xFF || c == QChar(0))
            continue;
        if (c != QChar('\n') && c != QChar('\r')) {
            line.append(c);
            continue;
        }
        if (i + 3 < n && t[i + 2] == QChar(')') && t[i + 3] == QChar('"')) {
            line.append(QStringLiteral(")\""));
            // With the loop's own step, reading goes on five characters after the break.
            i += 4;
        }
        out.lines.append(line);
        line.resize(0);
    }
    out.remainder = line;
    return out;
}

} // namespace bw
