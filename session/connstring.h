#pragma once

#include <QString>

namespace bw {

// The connection target as one text: address, colon, port, one space, rcon
// password. The address book's Connect sets it; the console reads it.
extern QString connstring;

struct ConnTarget {
    QString host;     // before the first colon
    QString port;     // between that colon and the first space
    QString password; // after the first space
    QString hostPort; // before the first space
};

ConnTarget splitConnstring(const QString& text);

} // namespace bw
