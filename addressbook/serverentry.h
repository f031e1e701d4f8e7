#pragma once

#include "session/conntarget.h"

#include <QMetaType>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bw {

// A stored password or log secret that did not open (its key file is
// missing, damaged or holds another key, the value itself was altered, or it
// could not be sealed when the book was saved).
struct UnopenedSecret {
    QString stored; // the value as it stands in the store
    QString reason; // why it did not open, in words for the operator
    bool operator==(const UnopenedSecret&) const = default;
};

// One server of the address book, all it knows of it in one record.
struct ServerEntry {
    QString name;
    QString address;
    QString port;
    QString password;
    // The stored password when it did not open. The password then loads
    // empty, and the save writes the stored value back unchanged unless the
    // entry has a new password that could be sealed, so a key file that went
    // wrong never costs a password.
    std::optional<UnopenedSecret> unopenedPassword;
    // "classic", "challenge" or "plain"; empty finds it at connect time.
    QString dialect;
    // The server's log secret; empty when it has none.
    QString logSecret;
    // The stored log secret when it did not open (the log secret is then
    // empty); kept as the password is.
    std::optional<UnopenedSecret> unopenedLogSecret;
    // True when the entry's console keeps a session log.
    bool sessionLog = false;
    // The groups (tags) the entry is in.
    QStringList groups;
    bool operator==(const ServerEntry&) const = default;
};

// The server a console connects to, as the entry names it.
ConnTarget targetOf(const ServerEntry& entry);

} // namespace bw

Q_DECLARE_METATYPE(bw::ServerEntry)
