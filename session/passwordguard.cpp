/*
 * Decides whether a password may go to a server by looking up its keyed digest in that server's
 * record. A sender asks bar() first and reports the outcome through refused(), unanswered() or
 * accepted(). Refusals stay for the life of the object, while a silence holds until the password
 * is given again or accepted. One counter, moment_, stamps both silences and givings, so their
 * order needs no clock.
 */
#include "session/passwordguard.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace bw {

PasswordGuard::PasswordGuard() {
    // A digest of a password someone may guess is as good as the password
    // to a reader of this process's memory; keyed, it tells nothing.
    key_.resize(32);
    QRandomGenerator::system()->generate(key_.begin(), key_.end());
}

QString PasswordGuard::serverKey(const QHostAddress& address, quint16 port) {
    // An IPv4 server reached through an IPv6 socket is the same server.
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    const QString text = v4 ? QHostAddress(ipv4).toString() : address.toString();
    return text + u'|' + QString::number(port);
}

QString PasswordGuard::nameKey(const QString& host, const QString& port) {
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    // A numeric port is written afresh, so "027015" and "27015" share a key; other text is kept,
    // trimmed.
    return host.trimmed().toLower() + u'|' + (ok ? QString::number(number) : port.trimmed());
}

QByteArray PasswordGuard::digest(const QString& password) const {
    return QMessageAuthenticationCode::hash(password.toUtf8(), key_, QCryptographicHash::Sha256);
}

PasswordGuard::Bar PasswordGuard::bar(const QString& host, const QHostAddress& address,
                                      quint16 port, const QString& password) {
    const auto it = servers_.find(serverKey(address, port));
    if (it == servers_.end())
        return Bar::None;
    const QByteArray d = digest(password);
    if (it->refused.contains(d))
        return Bar::Refused;
    const auto silent = it->unanswered.find(d);
    if (silent == it->unanswered.end())
        return Bar::None;
    // The password may have been given under the host name or the address, so the later moment
    // counts. A name never given reads as 0, below every stamp, as the first is 1.
    const quint64 given =
        std::max(givenAt_.value(nameKey(host, QString::number(port))),
                 givenAt_.value(nameKey(address.toString(), QString::number(port))));
    // Silent at 3 and given at 5, the password may go; given at 2, it stays barred.
    if (given <= silent.value())
        return Bar::Unanswered;
    // Given again since: lifted for every name of this server.
    it->unanswered.erase(silent);
    return Bar::None;
}

void PasswordGuard::refused(const QHostAddress& address, quint16 port, const QString& password) {
    Server& server = servers_[serverKey(address, port)];
    const QByteArray d = digest(password);
    server.unanswered.remove(d);
    if (!server.refused.contains(d))
        server.refused << d;
}

void PasswordGuard::unanswered(const QHostAddress& address, quint16 port, const QString& password) {
    Server& server = servers_[serverKey(address, port)];
    const QByteArray d = digest(password);
    // A refusal outranks silence, so a digest already refused is not entered here.
    if (!server.refused.contains(d))
        server.unanswered.insert(d, ++moment_);
}

void PasswordGuard::accepted(const QHostAddress& address, quint16 port, const QString& password) {
    const auto it = servers_.find(serverKey(address, port));
    if (it != servers_.end())
        it->unanswered.remove(digest(password));
}

void PasswordGuard::givenAgain(const QString& host, const QString& port) {
    givenAt_.insert(nameKey(host, port), ++moment_);
}

} // namespace bw
