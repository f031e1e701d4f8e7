#pragma once

#include "session/output.h"
#include "session/secrets.h"

namespace bw {

// The output as the session writes to it: no secret of the registry reaches
// whoever shows the lines, not even when the server's "Rcon:" log line
// repeats the request that carried it, nor when an answer echoes it.
class MaskingOutput final : public SessionOutput {
public:
    MaskingOutput(SessionOutput& inner, const SecretRegistry& secrets)
        : inner_(inner), secrets_(secrets) {}
    QString mask(const QString& text) const { return secrets_.mask(text); }

    void line(LineKind kind, const QString& text) override { inner_.line(kind, mask(text)); }
    void chat(const ChatLine& line) override {
        inner_.chat({mask(line.name), mask(line.message), line.team, line.dead});
    }

private:
    SessionOutput& inner_;
    const SecretRegistry& secrets_;
};

} // namespace bw
