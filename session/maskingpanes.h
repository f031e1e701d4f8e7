#pragma once

#include "session/panes.h"
#include "session/secrets.h"

#include <QString>

namespace bw {

// The panes as the session writes to them: no secret of the registry reaches
// a pane, not even when the server's "Rcon:" log line repeats the request
// that carried it, nor when an answer echoes it. The server's text is masked
// before the program's prefix goes in front of it.
class MaskingPanes final : public Panes {
public:
    MaskingPanes(Panes& inner, const SecretRegistry& secrets) : inner_(inner), secrets_(secrets) {}
    QString mask(const QString& text) const { return secrets_.mask(text); }

    void addline(const QString& text, int colour) override { inner_.addline(mask(text), colour); }
    void addtalk(const QString& text, int colour) override { inner_.addtalk(mask(text), colour); }
    void addServerLine(QStringView prefix, const QString& text, int colour) override {
        inner_.addline(prefix.toString() + mask(text), colour);
    }

private:
    Panes& inner_;
    const SecretRegistry& secrets_;
};

} // namespace bw
