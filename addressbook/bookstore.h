#pragma once

#include "addressbook/serverentry.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/secretprotector.h"
#include "platform/settingsstore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace bw {

// What a save could not seal: the entries (by their place in the book) whose password or log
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

    // Every stored row as an entry, rows 1 to the stored count. A password
    // or log secret that is stored sealed but does not open is noted in the
    // entry's `unopenedPassword` or `unopenedLogSecret`, never taken for the
    // secret itself; any other password that is not sealed is the password
    // as it stands.
    QList<ServerEntry> load();
    // Deletes the rows stored so far, then writes "#", "K" and every entry as
    // a row in its order, the passwords and log secrets sealed. Says which of
    // them could not be sealed.
    UnsealedSecrets save(const QList<ServerEntry>& entries, int K);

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
