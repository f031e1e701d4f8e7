#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <chrono>
#include <optional>

// What one datagram on the rcon socket is, whatever the dialect.
namespace bw {

enum class AnswerKind {
    // FF FF FF FF l + text + NULs: an answer of the classic and Steam-era
    // engines, and their refusals ("Bad rcon_password.").
    Print,
    // FF FF FF FF print LF + text: the open engine, one datagram per printed
    // piece; the piece with no text marks the end of an answer.
    PlainPrint,
    // FF FF FF FF challenge rcon N LF NUL: the number to put in requests.
    Challenge,
    // FF FF FF FF 9 + text + NUL: the Steam-era engine refusing a request
    // without a valid challenge ("No challenge for your address.").
    Reject,
    // FE FF FF FF + sequence + index/count byte + piece: one piece of an
    // answer too long for one datagram; SplitJoiner puts it back together.
    SplitPiece,
    // Anything else, a bare FF FF FF FF and a cut header included.
    Unknown,
};

struct AnswerFrame {
    AnswerKind kind = AnswerKind::Unknown;
    // The text after the header, its trailing NULs removed (Print,
    // PlainPrint, Reject); the piece's bytes as they came (SplitPiece); the
    // whole datagram (Unknown); empty for Challenge.
    QByteArray payload;
    quint32 challenge = 0; // Challenge only
    // SplitPiece only, as read: nothing here checks them, SplitJoiner does.
    qint32 sequence = 0;
    int index = 0;
    int count = 0;
};

AnswerFrame classifyAnswer(QByteArrayView datagram);

// Joins split pieces into the datagram they were cut from. The engine sends
// the pieces of one answer back to back, but UDP may reorder or repeat them,
// so pieces are kept per sequence id until all of one sequence are in.
//
// The server's sequence ids repeat, so a piece left over from an answer whose
// other pieces were lost must never meet a later answer that reuses its id.
// Three rules see to that:
// - a sequence whose first piece came more than kPieceLifetime before the
//   piece being added is dropped (all pieces of one answer leave the server
//   together, so a late piece belongs to another answer);
// - a piece whose index the sequence already holds with other bytes starts
//   that sequence again from this piece (the same bytes again are a repeated
//   datagram and are ignored);
// - clear() drops everything when the caller knows the answer has ended.
// Sequences that never complete are also dropped, oldest first, once more
// than `maxPending` are open, so a lost piece costs one answer and no memory.
class SplitJoiner {
public:
    // How long the pieces of one answer may take to come in. All of them
    // leave the server in the same frame; two seconds is far beyond any
    // reordering a network does.
    static constexpr std::chrono::milliseconds kPieceLifetime{2000};

    explicit SplitJoiner(int maxPending = 4) : maxPending_(maxPending < 1 ? 1 : maxPending) {}

    // The whole datagram (normally FF FF FF FF l ...) once the piece
    // completes its sequence; nothing while pieces are missing, for a
    // repeated piece, and for a piece whose count is 0 or whose index is not
    // below its count. `now` is the arrival time on a monotonic clock (any
    // origin, never going back): first every sequence whose first piece
    // came more than kPieceLifetime before `now` is dropped. A piece whose
    // count differs from its sequence's earlier pieces, or whose index the
    // sequence holds with other bytes, starts that sequence again. A joined
    // datagram that is itself a split piece is refused, so joining never
    // recurses.
    std::optional<QByteArray> add(const AnswerFrame& piece, std::chrono::milliseconds now);

    // For a caller without a clock: as above, taken to arrive at the time of
    // the last timed add (time zero before any), so for a caller that never
    // gives a time nothing expires by age.
    std::optional<QByteArray> add(const AnswerFrame& piece) { return add(piece, lastNow_); }

    // The answer has ended: every piece held is dropped.
    void clear() { pending_.clear(); }

    int pendingSequences() const { return int(pending_.size()); }

private:
    struct Pending {
        qint32 sequence = 0;
        int count = 0;
        int received = 0;
        std::chrono::milliseconds started{0}; // arrival of its first piece
        QList<QByteArray> pieces;
        QList<bool> have;
    };
    int maxPending_;
    std::chrono::milliseconds lastNow_{0};
    QList<Pending> pending_; // oldest first
};

} // namespace bw
