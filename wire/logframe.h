#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <optional>

// The envelope of a log datagram and the time stamp in front of each line.
namespace bw {

enum class LogFraming {
    None,    // no FF FF FF FF header (our own self-test, or not a log datagram)
    Log,     // FF FF FF FF log <line> (or R<line>, the Source engine's form)
    Secret,  // FF FF FF FF [log ] S<secret>L <line>: only the right secret may be believed
    Unknown, // FF FF FF FF followed by something that is not a log line
};

enum class LogStamp {
    None,  // the body does not start with a time stamp
    WithL, // L MM/DD/YYYY - HH:MM:SS: (classic and Steam-era engines)
    Bare,  // MM/DD/YYYY - HH:MM:SS: (the open engine)
};

struct LogDatagram {
    LogFraming framing = LogFraming::None;
    // The secret as it stood between S and L; only with LogFraming::Secret.
    std::optional<QByteArray> secret;
    LogStamp stamp = LogStamp::None;
    // Everything after the envelope, starting with the stamp, trailing NULs
    // removed; the line end stays, so splitLogDatagram (wire/bytelines.h)
    // cuts it into lines as it does any datagram. Without a header this is
    // the whole datagram.
    QByteArray body;
};

LogDatagram parseLogDatagram(QByteArrayView datagram);

// The stamp a line starts with: an optional "log " (left on a line when the
// whole datagram went through the classic splitter), an optional "L ", and
// MM/DD/YYYY - HH:MM:SS: with its trailing blank. Digits are checked, values
// are not. Both return the number of characters to pass over, 0 when the
// line holds no stamp.
qsizetype stampLength(QByteArrayView line);
qsizetype stampLength(QStringView line);

// The event text after the stamp; the whole line when there is no stamp.
QStringView eventText(QStringView line);
QByteArrayView eventText(QByteArrayView line);

} // namespace bw
