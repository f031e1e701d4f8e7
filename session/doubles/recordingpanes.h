#pragma once

#include "session/panes.h"

#include <QString>
#include <vector>

namespace bw::test {

// Keeps every line written to either pane, in order, with its colour.
class RecordingPanes final : public Panes {
public:
    struct Line {
        QString text;
        int colour;
        bool operator==(const Line&) const = default;
    };
    void addline(const QString& text, int colour) override { main.push_back({text, colour}); }
    void addtalk(const QString& text, int colour) override { chat.push_back({text, colour}); }
    std::vector<Line> main, chat;
};

} // namespace bw::test
