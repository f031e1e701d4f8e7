#pragma once

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/secretprotector.h"
#include "platform/settingsstore.h"

#include <QString>
#include <QStringList>

namespace bw {

// The address book as four lists kept row for row in step.
struct Book {
    QStringList names, addresses, ports, passwords;
    bool operator==(const Book&) const = default;
};

// Reads and rewrites the address book in the settings store: "#" the row
// count, "K" a number written on every save, and A/B/C/D followed by the row
// number for name, address, port and password (the password sealed).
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

    // Appends every stored row to `into`, rows 1 to the stored count.
    void loadbook(Book& into);
    // Deletes the rows stored so far, then writes "#", "K" and every row of
    // `book`.
    void savebook(const Book& book, int K);
    // 0..254, from a generator seeded with the time of day.
    int randomK();

    // The stored row count; text that is not a whole number >= 0 counts as 0.
    int storedCount() const;

private:
    SettingsStore& store_;
    SecretProtector& protector_;
    Random& random_;
    Clock& clock_;
};

} // namespace bw
