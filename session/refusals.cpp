#include "session/refusals.h"

#include <QCryptographicHash>

namespace bw {

QString Refusals::serverKey(const QString& host, const QString& port) {
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    return host.trimmed().toLower() + u':' + (ok ? QString::number(number) : port.trimmed());
}

QByteArray Refusals::digest(const QString& password) {
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

void Refusals::note(const QString& host, const QString& port, const QString& password) {
    refused_.insert(serverKey(host, port), digest(password));
}

bool Refusals::admit(const QString& host, const QString& port, const QString& password) {
    const QString key = serverKey(host, port);
    const auto it = refused_.constFind(key);
    if (it == refused_.cend())
        return true;
    if (*it == digest(password))
        return false;
    refused_.remove(key);
    return true;
}

} // namespace bw
