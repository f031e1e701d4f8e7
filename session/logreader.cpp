#include "session/logreader.h"

namespace bw {

namespace {

constexpr QChar kDrop0xFF = QChar(0x00FF);
constexpr int kLogColour = 3;
const QString kPrefix = QStringLiteral("L> ");

} // namespace

void readLogDatagram(const QString& datagram, Panes& panes, ConsoleState& state,
                     const std::function<void(const QString&)>& logline) {
    const qsizetype n = datagram.size();
    const QChar* t = datagram.constData();

    QString line;
    // Tracked while appending so the blank test needs no second pass over the line.
    bool blank = true;

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c == kDrop0xFF || c == QChar(0))
            continue;
        if (c != QChar('\n') && c != QChar('\r')) {
            line.append(c);
            if (c != QChar(' '))
                blank = false;
            continue;
        }

        // A break followed by one character and `)"` cut the line short of its
        // closing `)"`: that goes back on the line, and the four characters after
        // the break are passed over unread.
        if (i + 3 < n && t[i + 2] == QChar(')') && t[i + 3] == QChar('"')) {
            line.append(QStringLiteral(")\""));
            blank = false;
            i += 4;
        }

        if (!blank)
            panes.addline(kPrefix + line, kLogColour);
        logline(line);
        if (state.waiting)
            state.reply = QStringLiteral("a");
        line.resize(0);
        blank = true;
    }

    // A piece without its break is shown as it stands, but it is no log line.
    if (!line.isEmpty())
        panes.addline(kPrefix + line, kLogColour);
}

} // namespace bw
