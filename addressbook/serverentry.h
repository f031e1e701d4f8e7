#pragma once

#include "addressbook/bookstore.h"
#include "session/conntarget.h"

#include <QMetaType>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bw {

// One server of the address book, all it knows of it in one record.
struct ServerEntry {
    QString name;
    QString address;
    QString port;
    QString password;
    // The stored password when it did not open (the password is then empty).
    std::optional<UnopenedSecret> unopenedPassword;
    // "classic", "challenge" or "plain"; empty finds it at connect time.
    QString dialect;
    QString logSecret;
    std::optional<UnopenedSecret> unopenedLogSecret;
    bool sessionLog = false;
    QStringList groups;
    bool operator==(const ServerEntry&) const = default;
};

// The server a console connects to, as the entry names it.
ConnTarget targetOf(const ServerEntry& entry);

// The book's rows as records, and back.
QList<ServerEntry> entriesOf(const Book& book);
Book bookOf(const QList<ServerEntry>& entries);

} // namespace bw

Q_DECLARE_METATYPE(bw::ServerEntry)
