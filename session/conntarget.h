#pragma once

#include "wire/dialect.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace bw {

// The server a console connects to, as the address book hands it over.
struct ConnTarget {
    QString host;
    QString port; // as typed; the rcon channel checks it
    QString password;
    // The dialect the operator chose; none means find it at connect time.
    std::optional<Dialect> protocol;
    // sv_logsecret of the server, when it has one: then only log datagrams
    // that carry it are believed.
    QString logSecret;

    QString hostPort() const { return port.isEmpty() ? host : host + u':' + port; }
};

// Reads the one-line form "address:port password": the host is the text before
// the first colon, the port the text between that colon and the first space,
// the password the text after the first space.
ConnTarget parseTarget(const QString& text);

} // namespace bw

Q_DECLARE_METATYPE(bw::ConnTarget)
