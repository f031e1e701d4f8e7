#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

namespace bw {

// Every password a server refused, for as long as the program runs (never
// written anywhere), and the one place every sender asks before a password
// leaves this machine: a console's connect and reconnect, a command sent to
// many servers, bellwick-rcon's servers within one run. The Steam-era engine
// bans an address after a few refusals, so a refused password is final for
// that server whichever book entry, host name or window sends it.
//
// A server is its address as the host name resolved to and its port, so two
// entries of one server, or its name and its address, are one server here.
// Only a keyed digest of each password is kept, and every refused password
// stays refused, not only the last.
class PasswordGuard {
public:
    enum class Bar {
        None,
        Refused, // the server said so: never sent there again
        // A server that may be one silent on a wrong password never answered
        // it: barred until the operator gives it again.
        Unanswered,
    };

    PasswordGuard();

    // What bars `password` at the server address:port, reached under the
    // name `host` (as typed). A silence the operator has since given the
    // password again for (givenAgain, under this name or any other) no
    // longer bars it, here or for any other sender.
    Bar bar(const QString& host, const QHostAddress& address, quint16 port,
            const QString& password);
    // The server at address:port refused `password`.
    void refused(const QHostAddress& address, quint16 port, const QString& password);
    // The server at address:port, which may be one silent on a wrong
    // password, answered nothing to `password`.
    void unanswered(const QHostAddress& address, quint16 port, const QString& password);
    // The server took `password`: a silence before was a lost datagram.
    void accepted(const QHostAddress& address, quint16 port, const QString& password);
    // The operator has given the password of the server host:port (as typed)
    // again, the same or another: silence no longer bars it; a refusal
    // still does.
    void givenAgain(const QString& host, const QString& port);
    bool isEmpty() const { return servers_.isEmpty(); }
    // One server's key: its address (an IPv4 one reached as IPv6 folded to
    // IPv4) and port.
    static QString serverKey(const QHostAddress& address, quint16 port);

private:
    struct Server {
        QList<QByteArray> refused;
        // Each silenced password with the moment (in givenAgain's count) it
        // was barred.
        QHash<QByteArray, quint64> unanswered;
    };
    static QString nameKey(const QString& host, const QString& port);
    QByteArray digest(const QString& password) const;

    QByteArray key_; // for the digests, new each run
    quint64 moment_ = 0;
    QHash<QString, Server> servers_;
    // When the password of a server, as the operator names it, was last
    // given again.
    QHash<QString, quint64> givenAt_;
};

} // namespace bw
