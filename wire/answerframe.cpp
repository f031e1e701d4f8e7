/*
 * Sorts a received datagram by its first bytes and joins answers that came in several pieces.
 * classifyAnswer() returns a frame with its kind and a copied payload; a frame of kind SplitPiece
 * is what SplitJoiner::add() takes. The joiner holds pieces by sequence id and hands out the whole
 * answer, as raw bytes and not as a frame, with the last missing piece.
 */
#include "wire/answerframe.h"

namespace bw {

namespace {

constexpr QByteArrayView kOob("\xFF\xFF\xFF\xFF", 4);
constexpr QByteArrayView kSplit("\xFE\xFF\xFF\xFF", 4);
constexpr QByteArrayView kPrint("print\n");
constexpr QByteArrayView kChallenge("challenge rcon ");
constexpr qsizetype kSplitHeader = 9; // FE FF FF FF, int32 sequence, index/count byte

QByteArrayView withoutTrailingNuls(QByteArrayView v) {
    while (!v.isEmpty() && v.back() == '\0')
        v.chop(1);
    return v;
}

// The decimal number of a challenge answer, which ends in LF and NUL in the
// engine's shape; either may be missing, nothing else may follow.
std::optional<quint32> readChallenge(QByteArrayView v) {
    v = withoutTrailingNuls(v);
    if (!v.isEmpty() && v.back() == '\n')
        v.chop(1);
    // Ten digits hold the largest 32-bit value, 4294967295, and keep n far below the limit of 64
    // bits in the loop.
    if (v.isEmpty() || v.size() > 10)
        return std::nullopt;
    quint64 n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + quint64(c - '0');
    }
    if (n > 0xFFFFFFFFu)
        return std::nullopt;
    return quint32(n);
}

} // namespace

AnswerFrame classifyAnswer(QByteArrayView datagram) {
    AnswerFrame f;
    if (datagram.startsWith(kSplit) && datagram.size() >= kSplitHeader) {
        // The bytes must be unsigned, because a signed char of 0x80 or more would spread its sign
        // into the upper bits.
        const auto* p = reinterpret_cast<const unsigned char*>(datagram.data());
        f.kind = AnswerKind::SplitPiece;
        f.sequence =
            qint32(quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24);
        // The high half is the index, counted from 0, and the low half the count: 0x12 is index 1
        // of 2 pieces.
        f.index = p[8] >> 4;
        f.count = p[8] & 0x0F;
        f.payload = datagram.sliced(kSplitHeader).toByteArray();
        return f;
    }
    if (datagram.startsWith(kOob) && datagram.size() > kOob.size()) {
        const QByteArrayView body = datagram.sliced(kOob.size());
        if (body.front() == 'l') {
            f.kind = AnswerKind::Print;
            f.payload = withoutTrailingNuls(body.sliced(1)).toByteArray();
            return f;
        }
        if (body.front() == '9') {
            f.kind = AnswerKind::Reject;
            f.payload = withoutTrailingNuls(body.sliced(1)).toByteArray();
            return f;
        }
        if (body.startsWith(kPrint)) {
            f.kind = AnswerKind::PlainPrint;
            f.payload = withoutTrailingNuls(body.sliced(kPrint.size())).toByteArray();
            return f;
        }
        if (body.startsWith(kChallenge)) {
            if (const auto n = readChallenge(body.sliced(kChallenge.size()))) {
                f.kind = AnswerKind::Challenge;
                f.challenge = *n;
                return f;
            }
        }
    }
    // A split header that is too short and a challenge with a bad number also end here; the kind
    // stays at its default and the bytes keep their header.
    f.payload = datagram.toByteArray();
    return f;
}

std::optional<QByteArray> SplitJoiner::add(const AnswerFrame& piece,
                                           std::chrono::milliseconds now) {
    lastNow_ = now;
    // Age counts from the first piece, so later pieces do not extend it.
    pending_.removeIf([now](const Pending& p) { return now - p.started > kPieceLifetime; });

    // Keeps the index valid for the lists below, which are sized by count.
    if (piece.kind != AnswerKind::SplitPiece || piece.count <= 0 || piece.index < 0 ||
        piece.index >= piece.count)
        return std::nullopt;

    qsizetype at = -1;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        if (pending_[i].sequence == piece.sequence) {
            at = i;
            break;
        }
    }
    if (at >= 0) {
        const Pending& held = pending_[at];
        if (held.count == piece.count && held.have[piece.index] &&
            held.pieces[piece.index] == piece.payload)
            return std::nullopt; // the same datagram twice
        // Another count, or other bytes for a piece already held: a later
        // answer that reuses the sequence id.
        if (held.count != piece.count || held.have[piece.index]) {
            pending_.removeAt(at);
            at = -1;
        }
    }
    if (at < 0) {
        // New answers are appended, so the first is the one begun earliest.
        while (pending_.size() >= maxPending_)
            pending_.removeFirst();
        Pending p;
        p.sequence = piece.sequence;
        p.count = piece.count;
        p.started = now;
        p.pieces.resize(piece.count);
        p.have.resize(piece.count, false);
        pending_.append(std::move(p));
        at = pending_.size() - 1;
    }

    Pending& p = pending_[at];
    p.have[piece.index] = true;
    p.pieces[piece.index] = piece.payload;
    // Duplicates have returned above, so this counts distinct pieces.
    ++p.received;
    if (p.received < p.count)
        return std::nullopt;

    QByteArray whole;
    // Joins in index order, whatever the order of arrival.
    for (const QByteArray& b : p.pieces)
        whole.append(b);
    pending_.removeAt(at);
    // A joined answer that itself starts like a piece is dropped, so pieces do not nest.
    if (whole.startsWith(kSplit))
        return std::nullopt;
    return whole;
}

} // namespace bw
