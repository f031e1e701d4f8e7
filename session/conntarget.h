#pragma once

#include <QMetaType>
#include <QString>

namespace bw {

// The server a console connects to, as the address book hands it over.
struct ConnTarget {
    QString host;
    QString port; // as typed; the rcon channel checks it
    QString password;

    QString hostPort() const { return port.isEmpty() ? host : host + u':' + port; }
};

// Reads the one-line form "address:port password": the host is the text before
// the first colon, the port the text between that colon and the first space,
// the password the text after the first space.
ConnTarget parseTarget(const QString& text);

} // namespace bw

Q_DECLARE_METATYPE(bw::ConnTarget)
