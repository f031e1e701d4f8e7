/*
 * Builds display text and palette colours for console lines, by kind, and for chat lines, by team
 * flag; it keeps no state.
 */
#include "console/linestyle.h"

#include <algorithm>

namespace bw {

LineStyle styleOf(LineKind kind) {
    switch (kind) {
    case LineKind::Banner:
        return {u"", colour::Cyan};
    case LineKind::Hint:
        return {u"", colour::Grey};
    case LineKind::Blank:
        return {u"", colour::Red};
    case LineKind::Opening:
        return {u"<- ", colour::Brown};
    case LineKind::Step:
    case LineKind::Sent:
        return {u"<- ", colour::Green};
    case LineKind::Progress:
        return {u"!> ", colour::Brown};
    case LineKind::Notice:
        return {u"!> ", colour::Grey};
    case LineKind::Error:
        return {u"!> ", colour::Red};
    case LineKind::Accepted:
        return {u"-> ", colour::LightBlue};
    case LineKind::Answer:
        return {u"-> ", colour::Magenta};
    case LineKind::MapEntry:
        return {u"M> ", colour::Blue};
    case LineKind::LogLine:
        return {u"L> ", colour::Cyan};
    }
    // Reached only by a value no case matches; without a default label, compilers can warn about a
    // kind left out.
    return {u"", colour::Black};
}

QString shownLine(LineKind kind, const QString& text) {
    return styleOf(kind).prefix.toString() + text;
}

QString shownChat(const ChatLine& line) {
    // A name longer than the width gets no padding, so its message starts further right.
    const auto gap = [&](qsizetype width) {
        return QString(std::max<qsizetype>(0, width - line.name.size()), QChar(u' '));
    };
    const QString message = line.dead ? line.message + QStringLiteral(" (dead)") : line.message;
    // The 7-character tag plus 13 equals the 20 used below: a 5-letter name puts the message at
    // column 22 either way, 7+5+2+8 or 5+2+15.
    if (line.team)
        return QStringLiteral("(TEAM) ") + line.name + QStringLiteral(": ") + gap(13) + message;
    return line.name + QStringLiteral(": ") + gap(20) + message;
}

int chatColour(const ChatLine& line) {
    return line.team ? colour::Green : colour::Cyan;
}

} // namespace bw
