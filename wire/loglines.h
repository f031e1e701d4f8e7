#pragma once

#include <QString>
#include <QStringList>

namespace bw {

// A log datagram cut into lines. Complete lines are log lines; what follows the
// last break is an unfinished piece that is only shown.
struct LogLines {
    QStringList lines;
    QString remainder;
};

// `datagram` is decoded one character per byte. Bytes FF and NUL are dropped,
// CR and LF both end a line, and a break followed by one character and `)"`
// puts the `)"` back on the line and passes the four characters after the
// break over: the engine cut such lines short of their closing `)"`.
LogLines splitLogText(const QString& datagram);

} // namespace bw
