#include "session/logline.h"

#include "session/palette.h"

#include <algorithm>

namespace bw {

namespace {

// Cuts on positions counted from 1, where 0 stands for "not found", so each
// missing delimiter falls through to the value its caller documents.

// Position of the first occurrence of `s` in `t`, 0 when there is none.
qsizetype pos(const QString& t, const QString& s) {
    return t.indexOf(s) + 1;
}
qsizetype pos(const QString& t, QChar c) {
    return t.indexOf(c) + 1;
}

// `t` from position `k` to its end; empty when `k` lies beyond it.
QString rest(const QString& t, qsizetype k) {
    if (k > t.size())
        return {};
    return t.mid(k < 1 ? 0 : k - 1);
}

// The first `m` characters of `t`, or `otherwise` when `m` is negative.
QString first(const QString& t, qsizetype m, const QString& otherwise) {
    if (m < 0)
        return otherwise;
    return t.left(m);
}

constexpr QChar kQuote = QChar('"');
const QString kJoined = QStringLiteral(" has entered the game");
const QString kLeft = QStringLiteral("disconnected");
const QString kSayTeam = QStringLiteral("\" say_team \"");
const QString kSay = QStringLiteral("\" say \"");

// A log line quotes its subject; the player's name starts right after the quote.
QString afterFirstQuote(const QString& line) {
    return rest(line, pos(line, kQuote) + 1);
}

QString messageText(const QString& line, const QString& pattern) {
    const QString m = rest(line, pos(line, pattern) + pattern.size());
    // Drops the closing quote.
    return first(m, m.size() - 1, QString());
}

QString messageName(const QString& line) {
    const QString n = afterFirstQuote(line);
    return first(n, pos(n, QChar('<')) - 1, n);
}

// Every message starts at the same column of the fixed-pitch chat pane as long
// as the name fits in `width`.
QString gap(const QString& name, qsizetype width) {
    return QString(std::max<qsizetype>(0, width - name.size()), QChar(' '));
}

} // namespace

void LogLineHandler::logline(const QString& line) {
    if (line.endsWith(kJoined)) {
        beeper_.beep();
        const QString a = afterFirstQuote(line);
        const QString name = first(a, pos(a, QChar('<')) - 1, QString());
        const QString b = rest(a, pos(a, QChar('<')) + 1);
        const QString userId = first(b, pos(b, QChar('>')) - 1, b);
        // The five characters after the first ">" open the id's own tag.
        const QString c = rest(a, pos(a, QChar('>')) + 6);
        const QString uniqueId = first(c, pos(c, QChar('>')) - 1, c);
        roster_.append(name, uniqueId, userId);
    }

    if (line.endsWith(kLeft)) {
        const QString a = afterFirstQuote(line);
        const QString name = first(a, pos(a, QChar('<')) - 1, a);
        // From the bottom up, so a removal never moves an unvisited row.
        for (int i = roster_.count() - 1; i >= 0; --i) {
            if (roster_.name(i) == name)
                roster_.removeAt(i);
        }
    }

    if (line.contains(kSayTeam)) {
        const QString name = messageName(line);
        panes_.addtalk(QStringLiteral("(TEAM) ") + name + QStringLiteral(": ") + gap(name, 13) +
                           messageText(line, kSayTeam),
                       colour::Green);
    }

    if (line.contains(kSay)) {
        const QString name = messageName(line);
        panes_.addtalk(name + QStringLiteral(": ") + gap(name, 20) + messageText(line, kSay),
                       colour::Cyan);
    }
}

} // namespace bw
