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
    enum class Why {
        Refused, // the server said so
        // A server that may be one silent on a wrong password never
        // answered it: barred until the operator gives it again.
        Unanswered,
    };

    // `password` has been refused by the server at host:port.
    void note(const QString& host, const QString& port, const QString& password,
              Why why = Why::Refused);
    // Whether `password` may go to the server at host:port. A password other
    // than the one refused there is a new one: it clears the refusal.
    bool admit(const QString& host, const QString& port, const QString& password);
    // Why the server's password is barred; Refused when it is not.
    Why why(const QString& host, const QString& port) const;
    // The operator has given the server's password again (the same or
    // another): silence no longer bars it; a refusal still does.
    void givenAgain(const QString& host, const QString& port);
    bool isEmpty() const { return refused_.isEmpty(); }

private:
    struct Bar {
        QByteArray digest;
        Why why = Why::Refused;
    };
    static QString serverKey(const QString& host, const QString& port);
    static QByteArray digest(const QString& password);

    QHash<QString, Bar> refused_;
};

} // namespace bw
