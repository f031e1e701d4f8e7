/*
 * Keeps one bar per server in a hash keyed by normalised host and port: note() sets it, and
 * admit() compares digests and drops it for a different password.
 */
#include "session/refusals.h"

#include <QCryptographicHash>

namespace bw {

QString Refusals::serverKey(const QString& host, const QString& port) {
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    // A numeric port is rewritten, so "027015" and " 27015 " both give 27015 and share one bar;
    // other text stays as trimmed.
    return host.trimmed().toLower() + u':' + (ok ? QString::number(number) : port.trimmed());
}

QByteArray Refusals::digest(const QString& password) {
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

void Refusals::note(const QString& host, const QString& port, const QString& password, Why why) {
    // Replaces the server's earlier bar, digest and reason together.
    refused_.insert(serverKey(host, port), Bar{digest(password), why});
}

Refusals::Why Refusals::why(const QString& host, const QString& port) const {
    return refused_.value(serverKey(host, port)).why;
}

void Refusals::givenAgain(const QString& host, const QString& port) {
    const QString key = serverKey(host, port);
    const auto it = refused_.constFind(key);
    if (it != refused_.cend() && it->why == Why::Unanswered)
        refused_.remove(key);
}

bool Refusals::admit(const QString& host, const QString& port, const QString& password) {
    const QString key = serverKey(host, port);
    const auto it = refused_.constFind(key);
    if (it == refused_.cend())
        return true;
    if (it->digest == digest(password))
        return false;
    // Asking changes state: the old bar goes before the new password is proved.
    refused_.remove(key);
    return true;
}

} // namespace bw
