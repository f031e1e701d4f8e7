// Rcon answers as they arrive on the rcon socket: framing, split-piece
// joining and both answer splitters, each against a plain reference.
//
// The input is several datagrams separated by byte 01, so the joiner sees
// pieces in any order. A datagram that starts with byte 02 is shorthand for a
// split piece: 02, a sequence byte, the index/count byte, then the piece, so
// the fuzzer reaches the joiner without having to guess headers.
#include "fuzzcheck.h"
#include "wire/answerframe.h"
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"

#include <deque>
#include <map>
#include <optional>

using bw::fuzz::bytes;
using bw::fuzz::hasNul;
using bw::fuzz::hasNulOrFF;

namespace {

const QByteArray kSplit("\xFE\xFF\xFF\xFF", 4);
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);
constexpr int kMaxPending = 3;

QByteArray expand(const QByteArray& datagram) {
    if (datagram.size() < 3 || datagram[0] != '\x02')
        return datagram;
    // A few sequence ids only, the sign bit among them, so pieces meet.
    static constexpr quint32 kSequences[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
    const quint32 s = kSequences[uchar(datagram[1]) & 3];
    QByteArray out = kSplit;
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((s >> shift) & 0xFF));
    out.append(datagram.mid(2));
    return out;
}

// The joiner's rules as its header states them, kept in plain containers.
class ModelJoiner {
public:
    std::optional<QByteArray> add(const bw::AnswerFrame& f) {
        if (f.count <= 0 || f.index < 0 || f.index >= f.count)
            return std::nullopt;
        auto it = find(f.sequence);
        if (it != open_.end() && it->count != f.count) {
            open_.erase(it);
            it = open_.end();
        }
        if (it == open_.end()) {
            while (int(open_.size()) >= kMaxPending)
                open_.pop_front();
            open_.push_back({f.sequence, f.count, {}});
            it = open_.end() - 1;
        }
        if (it->pieces.count(f.index))
            return std::nullopt;
        it->pieces[f.index] = f.payload;
        if (int(it->pieces.size()) < it->count)
            return std::nullopt;
        QByteArray whole;
        for (const auto& [index, piece] : it->pieces)
            whole += piece;
        open_.erase(it);
        if (whole.startsWith(kSplit))
            return std::nullopt;
        return whole;
    }
    int open() const { return int(open_.size()); }

private:
    struct Sequence {
        qint32 id;
        int count;
        std::map<int, QByteArray> pieces;
    };
    std::deque<Sequence>::iterator find(qint32 id) {
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->id == id)
                return it;
        return open_.end();
    }
    std::deque<Sequence> open_;
};

QByteArray withoutTrailingNuls(QByteArray b) {
    while (b.endsWith('\0'))
        b.chop(1);
    return b;
}

void checkFrame(const QByteArray& d, const bw::AnswerFrame& f) {
    using bw::AnswerKind;
    const QByteArray body = d.mid(4);
    switch (f.kind) {
    case AnswerKind::SplitPiece: {
        FUZZ_CHECK(d.startsWith(kSplit) && d.size() >= 9);
        FUZZ_CHECK(f.payload == d.mid(9));
        const auto* p = reinterpret_cast<const uchar*>(d.constData());
        FUZZ_CHECK(quint32(f.sequence) == (p[4] | p[5] << 8 | p[6] << 16 | quint32(p[7]) << 24));
        FUZZ_CHECK(f.index == p[8] >> 4 && f.count == (p[8] & 15));
        return;
    }
    case AnswerKind::Print:
        FUZZ_CHECK(d.startsWith(kOob) && body.startsWith('l'));
        FUZZ_CHECK(f.payload == withoutTrailingNuls(body.mid(1)));
        return;
    case AnswerKind::Reject:
        FUZZ_CHECK(d.startsWith(kOob) && body.startsWith('9'));
        FUZZ_CHECK(f.payload == withoutTrailingNuls(body.mid(1)));
        return;
    case AnswerKind::PlainPrint:
        FUZZ_CHECK(d.startsWith(kOob) && body.startsWith("print\n"));
        FUZZ_CHECK(f.payload == withoutTrailingNuls(body.mid(6)));
        return;
    case AnswerKind::Challenge: {
        FUZZ_CHECK(d.startsWith(kOob) && body.startsWith("challenge rcon "));
        QByteArray digits = withoutTrailingNuls(body.mid(15));
        if (digits.endsWith('\n'))
            digits.chop(1);
        bool ok = false;
        const qulonglong n = digits.toULongLong(&ok);
        FUZZ_CHECK(ok && !digits.startsWith('+') && n <= 0xFFFFFFFFu && f.challenge == n);
        FUZZ_CHECK(f.payload.isEmpty());
        return;
    }
    case AnswerKind::Unknown:
        FUZZ_CHECK(!(d.startsWith(kSplit) && d.size() >= 9));
        FUZZ_CHECK(!(d.startsWith(kOob) &&
                     (body.startsWith('l') || body.startsWith('9') || body.startsWith("print\n"))));
        FUZZ_CHECK(f.payload == d);
        return;
    }
    FUZZ_CHECK(false);
}

// The classic rule byte by byte: FF goes and takes the next byte with it,
// NULs go, LF ends a line unless an FF took it.
bw::ByteLines referenceRconSplit(const QByteArray& d) {
    bw::ByteLines out;
    bool afterFF = false;
    for (const char c : d) {
        if (c == '\xFF') {
            afterFF = true;
            continue;
        }
        if (afterFF) {
            afterFF = false;
            continue;
        }
        if (c == '\0')
            continue;
        if (c == '\n') {
            out.lines.append(out.remainder);
            out.remainder.clear();
            continue;
        }
        out.remainder.append(c);
    }
    return out;
}

bw::ByteLines referenceTextSplit(const QByteArray& d) {
    bw::ByteLines out;
    for (const char c : d) {
        if (c == '\0')
            continue;
        if (c == '\n') {
            out.lines.append(out.remainder);
            out.remainder.clear();
            continue;
        }
        out.remainder.append(c);
    }
    return out;
}

void checkLines(const bw::ByteLines& got, const bw::ByteLines& expected, bool ffKept) {
    FUZZ_CHECK(got.lines == expected.lines);
    FUZZ_CHECK(got.remainder == expected.remainder);
    for (const QByteArray& l : got.lines) {
        FUZZ_CHECK(!l.contains('\n') && !l.contains('\0'));
        FUZZ_CHECK(ffKept || !l.contains('\xFF'));
        FUZZ_CHECK(!hasNul(bw::text::decodeLine(l)));
    }
    FUZZ_CHECK(ffKept || !hasNulOrFF(got.remainder));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::SplitJoiner joiner(kMaxPending);
    ModelJoiner model;
    for (const QByteArray& raw : bytes(data, size).split('\x01')) {
        const QByteArray datagram = expand(raw);
        bw::AnswerFrame f = bw::classifyAnswer(datagram);
        checkFrame(datagram, f);

        // The live session splits the datagram decoded one character per
        // byte; the byte splitter must give the same lines.
        const bw::ByteLines byteLines = bw::splitRconAnswer(datagram);
        checkLines(byteLines, referenceRconSplit(datagram), false);
        const bw::RconLines textLines = bw::splitRconDatagram(bw::cp1252::decode(datagram));
        FUZZ_CHECK(textLines.lines.size() == byteLines.lines.size());
        for (qsizetype i = 0; i < textLines.lines.size(); ++i)
            FUZZ_CHECK(textLines.lines[i] == bw::cp1252::decode(byteLines.lines[i]));
        FUZZ_CHECK(textLines.remainder == bw::cp1252::decode(byteLines.remainder));

        if (f.kind == bw::AnswerKind::SplitPiece) {
            const auto joined = joiner.add(f);
            FUZZ_CHECK(joined == model.add(f));
            FUZZ_CHECK(joiner.pendingSequences() == model.open());
            FUZZ_CHECK(joiner.pendingSequences() <= kMaxPending);
            if (!joined)
                continue;
            f = bw::classifyAnswer(*joined);
            checkFrame(*joined, f);
            FUZZ_CHECK(f.kind != bw::AnswerKind::SplitPiece);
        }
        checkLines(bw::splitAnswerText(f.payload), referenceTextSplit(f.payload), true);
    }
    return 0;
}
