#pragma once

#include <QString>
#include <QStringView>

namespace bw {

// Where the session writes its text: the main log pane (addline) and the chat
// pane (addtalk), each line in a colour index of the palette.
class Panes {
public:
    virtual ~Panes() = default;
    virtual void addline(const QString& text, int colour) = 0;
    virtual void addtalk(const QString& text, int colour) = 0;
    // A line of the server's (`text`, as it sent it) behind the program's own
    // prefix ("-> ", "L> ", ...): kept apart so that the server's text can be
    // masked as the server wrote it.
    virtual void addServerLine(QStringView prefix, const QString& text, int colour) {
        addline(prefix.toString() + text, colour);
    }
};

} // namespace bw
