#pragma once

#include <QString>

namespace bw {

// Where every Part writes its text: the main log pane (addline) and the chat
// pane (addtalk), each line in a colour index of the palette.
class Panes {
public:
    virtual ~Panes() = default;
    virtual void addline(const QString& text, int colour) = 0;
    virtual void addtalk(const QString& text, int colour) = 0;
};

} // namespace bw
