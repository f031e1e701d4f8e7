#pragma once

#include "session/panes.h"

#include <QString>

namespace bw {

// The panes as the session writes to them: the rcon password never reaches a
// pane, not even when the server's "Rcon:" log line repeats the request that
// carried it, nor when an answer echoes it. Lines of an rcon request lose
// the password word whatever it is; every other line loses each occurrence of
// the password itself, when it is long enough that masking it cannot garble
// ordinary text.
class MaskingPanes final : public Panes {
public:
    static constexpr int kShortestMasked = 3;

    explicit MaskingPanes(Panes& inner) : inner_(inner) {}
    void setSecret(const QString& secret) { secret_ = secret; }
    QString mask(const QString& text) const;

    void addline(const QString& text, int colour) override { inner_.addline(mask(text), colour); }
    void addtalk(const QString& text, int colour) override { inner_.addtalk(mask(text), colour); }

private:
    Panes& inner_;
    QString secret_;
};

} // namespace bw
