#pragma once

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/secretprotector.h"
#include "platform/settingsstore.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace bw {

// A stored password or log secret that did not open (its key file is
// missing, damaged or holds another key, the value itself was altered, or it
// could not be sealed when the book was saved).
struct UnopenedSecret {
    QString stored; // the value as it stands in the store
    QString reason; // why it did not open, in words for the operator
    bool operator==(const UnopenedSecret&) const = default;
};

// The address book as four lists kept row for row in step.
struct Book {
    QStringList names, addresses, ports, passwords;
    // By row index. Such a row's password loads empty; the save writes the
    // stored value back unchanged unless the row has a new password that
    // could be sealed, so a key file that went wrong never costs a password.
    QMap<int, UnopenedSecret> unopened;
    // By row index: the rcon dialect chosen for the row ("classic",
    // "challenge" or "plain"); a row without one finds it at connect time.
    QMap<int, QString> protocols;
    // By row index: the server's log secret, for the rows that have one.
    QMap<int, QString> logSecrets;
    // By row index: stored log secrets that did not open. Such a row has no
    // entry in `logSecrets`; the save writes the stored value back unchanged
    // unless the row has a new secret that could be sealed.
    QMap<int, UnopenedSecret> unopenedSecrets;
    // By row index: the rows whose console keeps a session log.
    QSet<int> sessionLogs;
    // By row index: the groups (tags) of the rows that are in any.
    QMap<int, QStringList> groups;
    bool operator==(const Book&) const = default;
};

// What a save could not seal: the rows (by index) whose password or log
// secret was given but is not in the store, and why. The store holds in their
// place what it held before, or a value that loads as not opened; never the
// secret in clear and never an empty one.
struct UnsealedSecrets {
    QList<int> passwords;
    QList<int> logSecrets;
    QString reason;
    bool isEmpty() const { return passwords.isEmpty() && logSecrets.isEmpty(); }
};

// Reads and rewrites the address book in the settings store: "#" the row
// count, "K" a number written on every save, and A/B/C/D followed by the row
// number for name, address, port and password (the password sealed). A row
// may also have E (its rcon dialect), F (its log secret, sealed like the
// password), L ("1" when its console keeps a session log) and G (its groups,
// separated by commas); a reader that knows only A to D passes over them, and
// a file without them loads with every row finding its dialect at connect
// time, no session log and no group.
class BookStore {
public:
    static inline const QString kDefaultName = QStringLiteral("ARSE");
    static inline const QString kDefaultAddress = QStringLiteral("123.123.123.123");
    static inline const QString kDefaultPort = QStringLiteral("27015");
    static inline const QString kDefaultPassword = QStringLiteral("PASS");
    // A count beyond this is taken as this many rows: a damaged "#" must not
    // make the load build millions of placeholder rows.
    static constexpr int kMaxRows = 100000;
    // A group name is cut to this many characters, and a row keeps at most
    // this many groups: a damaged G value must not grow the book without end.
    static constexpr int kMaxGroupName = 64;
    static constexpr int kMaxGroups = 32;

    // Group names from text as typed or stored: split at commas, trimmed,
    // empty ones and repeats (ignoring case) left out, in the order given.
    static QStringList groupsFromText(const QString& text);

    BookStore(SettingsStore& store, SecretProtector& protector, Random& random, Clock& clock);

    // Appends every stored row to `into`, rows 1 to the stored count. A
    // password or log secret that is stored sealed but does not open is noted
    // in `into.unopened` or `into.unopenedSecrets`, never taken for the secret
    // itself; any other password that is not sealed is the password as it
    // stands.
    void load(Book& into);
    // Deletes the rows stored so far, then writes "#", "K" and every row of
    // `book`, the passwords and log secrets sealed. Says which of them could
    // not be sealed.
    UnsealedSecrets save(const Book& book, int K);

    // Written for a password or log secret that was given but could not be
    // sealed, where nothing was stored before: it loads as a secret that did
    // not open, so the row asks for it again instead of holding an empty one.
    // In the sealed form, so a version that does not know it keeps it too.
    static inline const QString kUnsealedMark = QStringLiteral("bw1:unsealed");
    // 0..254, from a generator seeded with the time of day.
    int randomK();

    // The stored row count; text that is not a whole number >= 0 counts as 0.
    int storedCount() const;

private:
    // What the save writes for a secret given as `plain`, which replaces
    // `unopened` (the value that did not open, if any) when it can be sealed.
    // Empty when there is nothing to write; `sealed` false when `plain` could
    // not be sealed.
    QString storedSecret(const QString& plain, const UnopenedSecret* unopened, bool& sealed);
    // A stored value as a secret: opened, or noted as not opened.
    SecretProtector::Opened openStored(const QString& stored);

    SettingsStore& store_;
    SecretProtector& protector_;
    Random& random_;
    Clock& clock_;
};

} // namespace bw
