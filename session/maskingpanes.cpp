/*
 * Runs text containing "Rcon" through hideRconPassword whatever the secret's length, then hides
 * the secret elsewhere only from kShortestMasked characters up.
 */
#include "session/maskingpanes.h"

#include "wire/logevent.h"

namespace bw {

QString MaskingPanes::mask(const QString& text) const {
    if (secret_.isEmpty())
        return text;
    QString out = text;
    if (out.contains(QStringLiteral("Rcon")))
        out = hideRconPassword(out);
    if (secret_.size() >= kShortestMasked && out.contains(secret_))
        out = hideSecret(out, secret_);
    return out;
}

} // namespace bw
