#include "addressbook/serverentry.h"

#include "wire/dialect.h"

namespace bw {

ConnTarget targetOf(const ServerEntry& entry) {
    return {entry.address, entry.port, entry.password, dialectFromName(entry.dialect),
            entry.logSecret};
}

QList<ServerEntry> entriesOf(const Book& book) {
    QList<ServerEntry> entries;
    for (int row = 0; row < book.names.size(); ++row) {
        ServerEntry e;
        e.name = book.names.at(row);
        e.address = book.addresses.value(row);
        e.port = book.ports.value(row);
        e.password = book.passwords.value(row);
        if (const auto it = book.unopened.constFind(row); it != book.unopened.cend())
            e.unopenedPassword = *it;
        e.dialect = book.protocols.value(row);
        e.logSecret = book.logSecrets.value(row);
        if (const auto it = book.unopenedSecrets.constFind(row); it != book.unopenedSecrets.cend())
            e.unopenedLogSecret = *it;
        e.sessionLog = book.sessionLogs.contains(row);
        e.groups = book.groups.value(row);
        entries << e;
    }
    return entries;
}

Book bookOf(const QList<ServerEntry>& entries) {
    Book book;
    for (int row = 0; row < entries.size(); ++row) {
        const ServerEntry& e = entries.at(row);
        book.names << e.name;
        book.addresses << e.address;
        book.ports << e.port;
        book.passwords << e.password;
        if (e.unopenedPassword)
            book.unopened.insert(row, *e.unopenedPassword);
        if (!e.dialect.isEmpty())
            book.protocols.insert(row, e.dialect);
        if (!e.logSecret.isEmpty())
            book.logSecrets.insert(row, e.logSecret);
        if (e.unopenedLogSecret)
            book.unopenedSecrets.insert(row, *e.unopenedLogSecret);
        if (e.sessionLog)
            book.sessionLogs.insert(row);
        if (!e.groups.isEmpty())
            book.groups.insert(row, e.groups);
    }
    return book;
}

} // namespace bw
