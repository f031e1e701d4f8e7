#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Datagrams cut into lines on bytes, before any decoding, so that each line can
// be decoded by itself (wire/text.h decodeLine): one datagram may carry a
// UTF-8 line next to a Windows-1252 one.
namespace bw {

struct ByteLines {
    QList<QByteArray> lines; // complete lines, without their line end
    QByteArray remainder;    // what followed the last line end
};

// An rcon answer datagram by the classic rule: a byte FF and the byte right
// after it are dropped (so the header FF FF FF FF and the type byte after it
// go), NULs are dropped, LF ends a line (unless it follows an FF), CR stays.
// Same lines as splitRconDatagram on the Windows-1252 decoding.
ByteLines splitRconAnswer(QByteArrayView datagram);

// The text of an answer whose header has already been taken off
// (AnswerFrame::payload): NULs are dropped, LF ends a line, every other byte
// stays, FF included, since in text it is a character ("ÿ" in Windows-1252).
ByteLines splitAnswerText(QByteArrayView text);

// A log datagram by the classic rule: FF and NUL are dropped; CR and LF each
// end a line, so CR LF gives an empty line after the text; a line end
// followed by any one byte and `)"` puts `)"` back on the line and passes
// over those four bytes. Same lines as today's log reader on the Windows-1252
// decoding.
ByteLines splitLogDatagram(QByteArrayView datagram);

} // namespace bw
