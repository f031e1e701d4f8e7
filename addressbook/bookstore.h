#pragma once

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/secretprotector.h"
#include "platform/settingsstore.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace bw {

// A stored password that did not open (its key file is missing, damaged or
// holds another key, or the value itself was altered).
struct UnopenedPassword {
    QString stored; // the value as it stands in the store
    QString reason; // why it did not open, in words for the operator
    bool operator==(const UnopenedPassword&) const = default;
};

// The address book as four lists kept row for row in step.
struct Book {
    QStringList names, addresses, ports, passwords;
    // By row index. Such a row's password loads empty; the save writes the
    // stored value back unchanged unless the row has a new password that
    // could be sealed, so a key file that went wrong never costs a password.
    QMap<int, UnopenedPassword> unopened;
    // By row index: the rcon dialect chosen for the row ("classic",
    // "challenge" or "plain"); a row without one finds it at connect time.
    QMap<int, QString> protocols;
    // By row index: the server's log secret, for the rows that have one.
    QMap<int, QString> logSecrets;
    // By row index: the rows whose console keeps a session log.
    QSet<int> sessionLogs;
    bool operator==(const Book&) const = default;
};

// Reads and rewrites the address book in the settings store: "#" the row
// count, "K" a number written on every save, and A/B/C/D followed by the row
// number for name, address, port and password (the password sealed). A row
// may also have E (its rcon dialect), F (its log secret, sealed like the
// password) and L ("1" when its console keeps a session log); a reader that
// knows only A to D passes over them, and a file without them loads with
// every row finding its dialect at connect time and no session log.
class BookStore {
public:
    static inline const QString kDefaultName = QStringLiteral("ARSE");
    static inline const QString kDefaultAddress = QStringLiteral("123.123.123.123");
    static inline const QString kDefaultPort = QStringLiteral("27015");
    static inline const QString kDefaultPassword = QStringLiteral("PASS");
    // A count beyond this is taken as this many rows: a damaged "#" must not
    // make the load build millions of placeholder rows.
    static constexpr int kMaxRows = 100000;

    BookStore(SettingsStore& store, SecretProtector& protector, Random& random, Clock& clock);

    // Appends every stored row to `into`, rows 1 to the stored count. A
    // password that is stored sealed but does not open is noted in
    // `into.unopened`, never taken for the password itself; any other value
    // that is not sealed is the password as it stands.
    void loadbook(Book& into);
    // Deletes the rows stored so far, then writes "#", "K" and every row of
    // `book`, the passwords sealed.
    void savebook(const Book& book, int K);
    // 0..254, from a generator seeded with the time of day.
    int randomK();

    // The stored row count; text that is not a whole number >= 0 counts as 0.
    int storedCount() const;

private:
    // What the save writes as the password of row p.
    QString storedPassword(const Book& book, int p);

    SettingsStore& store_;
    SecretProtector& protector_;
    Random& random_;
    Clock& clock_;
};

} // namespace bw
