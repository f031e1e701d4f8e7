#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace bw {

// The passwords servers have refused, for as long as the program runs (never
// written anywhere): a refused password is as final for a command sent to
// many servers as it is in a console, so it never goes to that server again.
// Only a digest of each password is kept, one per server (its host, as typed
// but without case, and port).
class Refusals {
public:
    // `password` has been refused by the server at host:port.
    void note(const QString& host, const QString& port, const QString& password);
    // Whether `password` may go to the server at host:port. A password other
    // than the one refused there is a new one: it clears the refusal.
    bool admit(const QString& host, const QString& port, const QString& password);
    bool isEmpty() const { return refused_.isEmpty(); }

private:
    static QString serverKey(const QString& host, const QString& port);
    static QByteArray digest(const QString& password);

    QHash<QString, QByteArray> refused_;
};

} // namespace bw
