#pragma once

#include "session/output.h"

#include <QStringList>
#include <vector>

namespace bw::test {

// Keeps every line the session reports, with its kind.
class RecordingOutput final : public SessionOutput {
public:
    struct Line {
        LineKind kind;
        QString text;
        bool operator==(const Line&) const = default;
    };
    void line(LineKind kind, const QString& text) override { lines.push_back({kind, text}); }
    void chat(const ChatLine& line) override { chats.push_back(line); }

    // The texts of the lines of `kind`, in order.
    QStringList textsOf(LineKind kind) const {
        QStringList texts;
        for (const Line& l : lines) {
            if (l.kind == kind)
                texts << l.text;
        }
        return texts;
    }
    // Each line as "kind: text", in order: easy to read in a failed comparison.
    QStringList written() const {
        QStringList all;
        for (const Line& l : lines)
            all << kindName(l.kind).toString() + QStringLiteral(": ") + l.text;
        return all;
    }

    std::vector<Line> lines;
    std::vector<ChatLine> chats;
};

} // namespace bw::test
