// Rcon answers as they arrive on the rcon socket: framing, split-piece
// joining, both answer splitters and the plain print reader, each against a
// plain reference.
//
// The input is several datagrams separated by byte 01, so the joiner sees
// pieces in any order. A few datagram shapes are shorthand, so the fuzzer
// reaches each rule without having to guess headers or wait:
//   02 s b piece   a split piece: sequence picked by s, index/count byte b;
//                  with bit 2 of s set it is added without a time
//   03 t           the clock moves on by t x 20 ms (up to 5.1 s)
//   04             the answer has ended: the joiner is cleared and the print
//                  reader finished
//   05 r text      the text of a print datagram: `text` (r + 1) x 16 times,
//                  up to 16 KiB, so that lines grow past the reader's cap;
//                  only the print reader sees it
#include "fuzzcheck.h"
#include "wire/answerframe.h"
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/printreader.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>

using bw::fuzz::bytes;
using bw::fuzz::hasNul;
using bw::fuzz::hasNulOrFF;
using std::chrono::milliseconds;

namespace {

const QByteArray kSplit("\xFE\xFF\xFF\xFF", 4);
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);
constexpr int kMaxPending = 3;

// All the repeated print text of one input together stays below this, so
// every run stays quick.
constexpr qsizetype kRepeatBudget = 1 << 16;

// The text of a 05 datagram: its text repeated, or nothing once the input
// has used its budget.
std::optional<QByteArray> repeatedText(const QByteArray& raw, qsizetype& budget) {
    const QByteArray text = raw.mid(2);
    qsizetype times = (uchar(raw[1]) + 1) * 16;
    times = std::min(times, std::max<qsizetype>(1, 16384 / text.size()));
    if (text.size() * times > budget)
        return std::nullopt;
    budget -= text.size() * times;
    return text.repeated(times);
}

QByteArray expand(const QByteArray& datagram) {
    if (datagram.size() >= 3 && datagram[0] == '\x02') {
        // A few sequence ids only, the sign bit among them, so pieces meet.
        static constexpr quint32 kSequences[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
        const quint32 s = kSequences[uchar(datagram[1]) & 3];
        QByteArray out = kSplit;
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((s >> shift) & 0xFF));
        out.append(datagram.mid(2));
        return out;
    }
    return datagram;
}

// The joiner's rules as its header states them, kept in plain containers.
class ModelJoiner {
public:
    std::optional<QByteArray> add(const bw::AnswerFrame& f, std::optional<milliseconds> at) {
        const milliseconds now = at ? *at : lastTimed_;
        lastTimed_ = now;
        std::erase_if(open_, [now](const Sequence& s) {
            return now - s.started > bw::SplitJoiner::kPieceLifetime;
        });
        if (f.count <= 0 || f.index < 0 || f.index >= f.count)
            return std::nullopt;
        auto it = find(f.sequence);
        if (it != open_.end()) {
            const auto held = it->pieces.find(f.index);
            const bool same = held != it->pieces.end() && held->second == f.payload;
            if (it->count == f.count && same)
                return std::nullopt;
            if (it->count != f.count || held != it->pieces.end()) {
                open_.erase(it);
                it = open_.end();
            }
        }
        if (it == open_.end()) {
            while (int(open_.size()) >= kMaxPending)
                open_.pop_front();
            open_.push_back({f.sequence, f.count, now, {}});
            it = open_.end() - 1;
        }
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
    void clear() { open_.clear(); }
    int open() const { return int(open_.size()); }

private:
    struct Sequence {
        qint32 id;
        int count;
        milliseconds started;
        std::map<int, QByteArray> pieces;
    };
    std::deque<Sequence>::iterator find(qint32 id) {
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->id == id)
                return it;
        return open_.end();
    }
    std::deque<Sequence> open_;
    milliseconds lastTimed_{0};
};

// The print reader's rules byte by byte: NULs go, LF ends a line, a line
// keeps its first kMaxLine bytes and the rest is counted as cut.
class ModelPrintReader {
public:
    bw::PrintLines read(const QByteArray& text) {
        bw::PrintLines out;
        for (const char c : text) {
            if (c == '\0')
                continue;
            if (c == '\n') {
                end(out);
                continue;
            }
            if (line_.size() < bw::PrintReader::kMaxLine)
                line_.append(c);
            ++length_;
        }
        return out;
    }
    bw::PrintLines finish() {
        bw::PrintLines out;
        if (length_ > 0)
            end(out);
        return out;
    }
    bool unfinished() const { return length_ > 0; }

private:
    void end(bw::PrintLines& out) {
        out.lines.append(line_);
        if (length_ > line_.size()) {
            ++out.cutLines;
            out.cutBytes += length_ - line_.size();
        }
        line_.clear();
        length_ = 0;
    }
    QByteArray line_;
    qint64 length_ = 0;
};

void checkPrintLines(const bw::PrintLines& got, const bw::PrintLines& expected) {
    FUZZ_CHECK(got.lines == expected.lines);
    FUZZ_CHECK(got.cutLines == expected.cutLines);
    FUZZ_CHECK(got.cutBytes == expected.cutBytes);
    FUZZ_CHECK(got.cutLines <= got.lines.size() && (got.cutLines > 0) == (got.cutBytes > 0));
    for (const QByteArray& l : got.lines) {
        FUZZ_CHECK(!l.contains('\n') && !l.contains('\0'));
        FUZZ_CHECK(l.size() <= bw::PrintReader::kMaxLine);
    }
}

// What the session does with a plain print: its text is read, the empty one
// ends the answer.
void readPrint(bw::PrintReader& reader, ModelPrintReader& model, const QByteArray& text) {
    if (text.isEmpty()) {
        checkPrintLines(reader.finish(), model.finish());
    } else {
        const qint64 before = reader.scannedBytes();
        checkPrintLines(reader.read(text), model.read(text));
        // Each byte is looked at once, however long the line has grown.
        FUZZ_CHECK(reader.scannedBytes() - before == text.size());
    }
    FUZZ_CHECK(reader.hasUnfinishedLine() == model.unfinished());
}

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
    bw::PrintReader reader;
    ModelPrintReader modelReader;
    milliseconds now{0};
    qsizetype repeatBudget = kRepeatBudget;
    for (const QByteArray& raw : bytes(data, size).split('\x01')) {
        if (raw.size() == 2 && raw[0] == '\x03') {
            now += milliseconds(20 * uchar(raw[1]));
            continue;
        }
        if (raw == "\x04") {
            joiner.clear();
            model.clear();
            FUZZ_CHECK(joiner.pendingSequences() == 0);
            readPrint(reader, modelReader, {});
            continue;
        }
        const bool untimed = raw.size() >= 3 && raw[0] == '\x02' && (uchar(raw[1]) & 4);
        if (raw.size() >= 3 && raw[0] == '\x05') {
            if (const auto text = repeatedText(raw, repeatBudget)) {
                readPrint(reader, modelReader, *text);
                continue;
            }
        }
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
            const auto joined = untimed ? joiner.add(f) : joiner.add(f, now);
            FUZZ_CHECK(joined == model.add(f, untimed ? std::nullopt : std::optional(now)));
            FUZZ_CHECK(joiner.pendingSequences() == model.open());
            FUZZ_CHECK(joiner.pendingSequences() <= kMaxPending);
            if (!joined)
                continue;
            f = bw::classifyAnswer(*joined);
            checkFrame(*joined, f);
            FUZZ_CHECK(f.kind != bw::AnswerKind::SplitPiece);
        }
        checkLines(bw::splitAnswerText(f.payload), referenceTextSplit(f.payload), true);
        if (f.kind == bw::AnswerKind::PlainPrint)
            readPrint(reader, modelReader, f.payload);
    }
    readPrint(reader, modelReader, {});
    return 0;
}
