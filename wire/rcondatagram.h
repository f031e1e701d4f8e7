#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bw {

// One rcon command on the wire: FF FF FF FF, rcon "password" "command", CR LF.
// Password and command are copied as they are, without escaping: that is what
// the server parses.
QByteArray buildRconDatagram(const QByteArray& password, const QByteArray& command);

// An answer datagram cut into lines. Each complete line (ended by a line feed
// that counts) goes to answerLine; what is left after the last one is only shown.
struct RconLines {
    QStringList lines;
    QString remainder;
};

// `text` is the datagram decoded one character per byte. A byte FF and the
// character right after it are dropped, so are NULs; a carriage return stays.
RconLines splitRconDatagram(const QString& text);

// Empty, or made only of space characters.
bool isBlank(const QString& text);
// Without the space characters at both ends (other white space stays).
QString trimSpaces(const QString& text);

} // namespace bw
