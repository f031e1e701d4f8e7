#pragma once

#include "console/palette.h"
#include "session/output.h"

#include <QString>
#include <QStringView>

namespace bw {

// How the console shows a line of each kind: the prefix in front of its
// text and its colour in the palette. Operators read the prefixes ("<- " what
// went out, "-> " what came back, "L> " the log, "M> " a map, "!> " the
// program's own word) and the colours at a glance, so both stay as they are.
struct LineStyle {
    QStringView prefix;
    int colour;
};
LineStyle styleOf(LineKind kind);

// The line as the main pane shows it: its prefix and its text.
QString shownLine(LineKind kind, const QString& text);

// A chat line as the chat pane shows it, and its colour: every message starts
// at the same column of the fixed-pitch pane as long as the name fits.
QString shownChat(const ChatLine& line);
int chatColour(const ChatLine& line);

} // namespace bw
