// Log datagrams from envelope to event: what a server, or anyone who can send
// to the log port, puts in front of every function the session calls. The
// envelope must put back together into the datagram, the splitter must keep
// every byte a plain reference keeps, in order, and the session's splitter on
// the decoded text must give the same lines.
#include "eventcheck.h"
#include "fuzzcheck.h"
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/logevent.h"
#include "wire/logframe.h"
#include "wire/text.h"

using namespace bw::fuzz;

namespace {

const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);

// FF and NUL go; CR and LF end a line; a line end, any byte and `)"` put
// `)"` back on the line and the four bytes after the line end are passed
// over.
bw::ByteLines referenceLogSplit(const QByteArray& d) {
    bw::ByteLines out;
    for (qsizetype i = 0; i < d.size(); ++i) {
        const char c = d[i];
        if (c == '\xFF' || c == '\0')
            continue;
        if (c != '\n' && c != '\r') {
            out.remainder.append(c);
            continue;
        }
        if (i + 3 < d.size() && d[i + 2] == ')' && d[i + 3] == '"') {
            out.remainder.append(")\"");
            i += 4;
        }
        out.lines.append(out.remainder);
        out.remainder.clear();
    }
    return out;
}

bool isStampAt(const QByteArray& b, qsizetype from) {
    static constexpr char kShape[] = "dd/dd/dddd - dd:dd:dd: ";
    if (b.size() - from < 23)
        return false;
    for (int k = 0; k < 23; ++k) {
        const char c = b[from + k];
        if (kShape[k] == 'd' ? (c < '0' || c > '9') : c != kShape[k])
            return false;
    }
    return true;
}

void checkEnvelope(const QByteArray& datagram, const bw::LogDatagram& d) {
    QByteArray v = datagram;
    while (v.endsWith('\0'))
        v.chop(1);
    FUZZ_CHECK(!d.body.endsWith('\0'));
    FUZZ_CHECK(d.secret.has_value() == (d.framing == bw::LogFraming::Secret));
    switch (d.framing) {
    case bw::LogFraming::None:
        FUZZ_CHECK(!v.startsWith(kOob) && d.body == v);
        break;
    case bw::LogFraming::Log:
        FUZZ_CHECK(v == kOob + "log " + d.body ||
                   (v == kOob + 'R' + d.body && d.body.startsWith("L ") && isStampAt(d.body, 2)));
        break;
    case bw::LogFraming::Secret:
        FUZZ_CHECK(v == kOob + 'S' + *d.secret + d.body ||
                   v == kOob + "log S" + *d.secret + d.body);
        FUZZ_CHECK(d.body.startsWith("L ") && isStampAt(d.body, 2));
        break;
    case bw::LogFraming::Unknown:
        FUZZ_CHECK(v == kOob + d.body && !d.body.startsWith("log "));
        break;
    }
    const bool withL = d.body.startsWith("L ") && isStampAt(d.body, 2);
    FUZZ_CHECK((d.stamp == bw::LogStamp::WithL) == withL);
    FUZZ_CHECK((d.stamp == bw::LogStamp::Bare) == (!withL && isStampAt(d.body, 0)));
}

void checkSplit(const QByteArray& bytes) {
    const bw::ByteLines got = bw::splitLogDatagram(bytes);
    const bw::ByteLines expected = referenceLogSplit(bytes);
    FUZZ_CHECK(got.lines == expected.lines);
    FUZZ_CHECK(got.remainder == expected.remainder);
    for (const QByteArray& l : got.lines)
        FUZZ_CHECK(!hasNulOrFF(l) && !l.contains('\n') && !l.contains('\r'));
    FUZZ_CHECK(!hasNulOrFF(got.remainder));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram = bytes(data, size);
    const bw::LogDatagram d = bw::parseLogDatagram(datagram);
    checkEnvelope(datagram, d);
    // The session splits the whole datagram, header and all; the newer
    // readers split the body.
    checkSplit(datagram);
    checkSplit(d.body);

    QString secret;
    for (const QByteArray& bytes : bw::splitLogDatagram(d.body).lines) {
        const QString line = bw::text::decodeLine(bytes);
        FUZZ_CHECK(!hasNul(line));
        // The stamp is ASCII, so both readings find the same one.
        const qsizetype stamp = bw::stampLength(QByteArrayView(bytes));
        FUZZ_CHECK(stamp == bw::stampLength(QStringView(line)));
        FUZZ_CHECK(bw::eventText(QStringView(line)) == QStringView(line).sliced(stamp));
        FUZZ_CHECK(bw::eventText(QByteArrayView(bytes)) == QByteArrayView(bytes).sliced(stamp));

        checkEvent(line, bw::classifyLogEvent(line));
        const auto rcon = bw::parseRconLogLine(line);
        checkRconLogLine(line, rcon);
        const QString masked = bw::hideRconPassword(line);
        FUZZ_CHECK(rcon || masked == line);

        // The first line serves as the secret for the others.
        if (secret.isNull())
            secret = line.left(8);
        else if (!secret.isEmpty() && !secret.contains(u'*'))
            FUZZ_CHECK(!bw::hideSecret(line, secret).contains(secret));
    }
    return 0;
}
