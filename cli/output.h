#pragma once

#include "session/maskingpanes.h"
#include "session/panes.h"

#include <QStringList>
#include <cstdio>

namespace bw::cli {

// Where a run's text goes: answer lines to one stream, messages to the
// other, each prefixed with the program's name. Everything written is masked
// as the window's panes are, the session's own lines included, so the
// password never leaves the program, not even inside a server's "Rcon:" log
// line echoed into an answer.
class Output {
public:
    Output(std::FILE* answers, std::FILE* messages, bool quiet);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void setSecret(const QString& secret) { masking_.setSecret(secret); }
    // What the session writes to: its failures (red lines) are shown as
    // errors, the rest of its log is the window's business.
    Panes& panes() { return masking_; }

    void answer(const QStringList& lines);
    // Said unless quiet.
    void status(const QString& message);
    void error(const QString& message);

private:
    class SessionLines final : public Panes {
    public:
        explicit SessionLines(Output& out) : out_(out) {}
        void addline(const QString& text, int colour) override;
        void addtalk(const QString&, int) override {}

    private:
        Output& out_;
    };

    void writeMessage(const QString& maskedText);

    std::FILE* answers_;
    std::FILE* messages_;
    bool quiet_;
    SessionLines sessionLines_{*this};
    MaskingPanes masking_{sessionLines_};
};

} // namespace bw::cli
