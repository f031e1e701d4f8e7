#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace bw {

class Clock;
class ConsoleSession;
class QuietQuery;

// The server's own words, its cvarlist and cmdlist, asked quietly once per
// connection for completion. Rcon answers do not say what they answer, so
// each is asked only once the server has been quiet for patience(): long
// enough for the answer to a command just sent to have begun. An answer cut
// short by a command of the console's own is asked again the same way.
class ServerWords : public QObject {
    Q_OBJECT
public:
    ServerWords(ConsoleSession& session, QuietQuery& quiet, Clock& clock,
                QObject* parent = nullptr);

    // Forgets what the server said and asks both lists again.
    void start();
    // Forgets what the server said and asks nothing more.
    void forget();
    // True while a list is still to be read: it has the turn over the
    // other quiet questions.
    bool asking() const { return !due_.isEmpty(); }
    // The names listed so far, each once.
    const QStringList& names() const { return names_; }

private:
    void askNext();
    int patience() const;

    ConsoleSession& session_;
    QuietQuery& quiet_;
    Clock& clock_;
    QTimer wait_;
    QStringList due_;
    QStringList names_;
};

} // namespace bw
