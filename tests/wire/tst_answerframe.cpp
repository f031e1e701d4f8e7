/*
 * Checks how one datagram is sorted into a kind of answer, and how an answer split over several
 * datagrams is put together again. piece() builds raw split datagrams, classifyAnswer() turns them
 * into frames, and SplitJoiner::add() takes the frames one by one and gives back the whole
 * datagram with the piece that completes it; that datagram can then be classified like any other.
 * The joiner keeps its held pieces between calls, so the order of the add() calls is what most
 * joiner tests are about. Arrival times are passed in as numbers, so expiry is tested without
 * waiting.
 */
#include "wire/answerframe.h"

#include <QTest>

using namespace bw;
using std::chrono::milliseconds;

namespace {

// A literal of its own, because a hex escape takes in every hex digit that follows: in
// "\xFFchallenge" the letter c would become part of the escape.
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);

// NUL bytes are built by count, since a string literal appended as text ends at its first NUL.
QByteArray nul(int n = 1) {
    return QByteArray(n, '\0');
}

// One split piece as the Steam-era engine sends it.
QByteArray piece(qint32 sequence, int index, int count, const QByteArray& bytes) {
    QByteArray d("\xFE\xFF\xFF\xFF", 4);
    // The shifts work on the unsigned form, which keeps the bit pattern: -2 goes out as FE FF FF
    // FF and 77 as 4D 00 00 00, lowest byte first.
    const auto s = quint32(sequence);
    d.append(char(s & 0xFF)).append(char(s >> 8 & 0xFF));
    d.append(char(s >> 16 & 0xFF)).append(char(s >> 24 & 0xFF));
    // The index takes the upper four bits and the count the lower four: index 3 of 5 gives 0x35.
    // Both must lie within 0 to 15, as a larger count would spill into the index. This byte ends
    // the nine-byte header.
    d.append(char(index << 4 | count));
    d.append(bytes);
    return d;
}

// One piece as it reaches the joiner, and when.
struct TimedPiece {
    // The moment handed to add(), counted from the test's start and not from the piece before;
    // within a row it must not go backwards.
    int ms = 0;
    qint32 sequence = 0;
    int index = 0;
    int count = 0;
    QByteArray bytes;
};

} // namespace

Q_DECLARE_METATYPE(QList<TimedPiece>)

class TestAnswerFrame : public QObject {
    Q_OBJECT
private slots:
    // For an unknown datagram the expected payload is the whole input, header included. The
    // challenge column is 0 wherever no valid challenge is expected.
    void classify_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<quint32>("challenge");
        const int print = int(AnswerKind::Print);
        const int plain = int(AnswerKind::PlainPrint);
        const int chal = int(AnswerKind::Challenge);
        const int reject = int(AnswerKind::Reject);
        const int unknown = int(AnswerKind::Unknown);
        QTest::newRow("steam-era answer, two NULs")
            << kOob + "lBad rcon_password.\n" + nul(2) << print
            << QByteArray("Bad rcon_password.\n") << 0u;
        QTest::newRow("classic answer, one NUL")
            << kOob + "luserid : uniqueid : name\n" + nul() << print
            << QByteArray("userid : uniqueid : name\n") << 0u;
        QTest::newRow("unknown command: empty answer")
            << kOob + "l" + nul(2) << print << QByteArray() << 0u;
        QTest::newRow("answer without its NULs") << kOob + "lhi" << print << QByteArray("hi") << 0u;
        // Only NULs at the end are removed. The expected value needs its length of 3, or it would
        // stop after the "a".
        QTest::newRow("NUL inside the text stays")
            << kOob + "la" + nul() + "b" + nul() << print << QByteArray("a\0b", 3) << 0u;
        QTest::newRow("plain print") << kOob + "print\n^3Warning: ^7x\n"
                                     << plain << QByteArray("^3Warning: ^7x\n") << 0u;
        QTest::newRow("plain end marker") << kOob + "print\n" << plain << QByteArray() << 0u;
        QTest::newRow("challenge")
            << kOob + "challenge rcon 2583649107\n" + nul() << chal << QByteArray() << 2583649107u;
        QTest::newRow("challenge without line end")
            << kOob + "challenge rcon 17" << chal << QByteArray() << 17u;
        QTest::newRow("challenge largest")
            << kOob + "challenge rcon 4294967295\n" + nul() << chal << QByteArray() << 4294967295u;
        // 4294967295 is the largest 32-bit number; one more must make the datagram unknown instead
        // of wrapping round to challenge 0.
        QTest::newRow("challenge too large")
            << kOob + "challenge rcon 4294967296\n" + nul() << unknown
            << kOob + "challenge rcon 4294967296\n" + nul() << 0u;
        // The digits before the stray letter must not be taken as challenge 12.
        QTest::newRow("challenge not a number") << kOob + "challenge rcon 12a\n"
                                                << unknown << kOob + "challenge rcon 12a\n"
                                                << 0u;
        QTest::newRow("challenge without number") << kOob + "challenge rcon \n"
                                                  << unknown << kOob + "challenge rcon \n"
                                                  << 0u;
        QTest::newRow("no challenge for your address")
            << kOob + "9No challenge for your address.\n" + nul() << reject
            << QByteArray("No challenge for your address.\n") << 0u;
        QTest::newRow("only the header") << kOob << unknown << kOob << 0u;
        QTest::newRow("three FF") << QByteArray("\xFF\xFF\xFF") << unknown
                                  << QByteArray("\xFF\xFF\xFF") << 0u;
        QTest::newRow("empty") << QByteArray() << unknown << QByteArray() << 0u;
        QTest::newRow("no header")
            << QByteArray("lhello\n") << unknown << QByteArray("lhello\n") << 0u;
        QTest::newRow("other type byte") << kOob + "m0" << unknown << kOob + "m0" << 0u;
        QTest::newRow("print without its line feed")
            << kOob + "print" << unknown << kOob + "print" << 0u;
        // Eight bytes: the marker and the sequence are there, but the byte with index and count is
        // missing. The length is given because the data contains NULs.
        QTest::newRow("cut split header")
            << QByteArray("\xFE\xFF\xFF\xFF\x01\x00\x00\x00", 8) << unknown
            << QByteArray("\xFE\xFF\xFF\xFF\x01\x00\x00\x00", 8) << 0u;
    }
    void classify() {
        QFETCH(QByteArray, datagram);
        QFETCH(int, kind);
        QFETCH(QByteArray, payload);
        QFETCH(quint32, challenge);
        const AnswerFrame f = classifyAnswer(datagram);
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.payload, payload);
        QCOMPARE(f.challenge, challenge);
    }

    void splitPieceHeader() {
        // Sequence -2 has the same four bytes as the split marker in front of it, so this also
        // shows that the two are told apart by position and that the sign is kept.
        const AnswerFrame f = classifyAnswer(piece(-2, 3, 5, "abc"));
        QCOMPARE(f.kind, AnswerKind::SplitPiece);
        QCOMPARE(f.sequence, -2);
        QCOMPARE(f.index, 3);
        QCOMPARE(f.count, 5);
        QCOMPARE(f.payload, QByteArray("abc"));
        // A header with nothing after it is an empty piece, not a cut one.
        QCOMPARE(classifyAnswer(piece(1, 0, 1, {})).kind, AnswerKind::SplitPiece);
    }

    // The order in which the pieces of one answer arrive, each a piece index;
    // repeats are duplicates the network delivered twice.
    void join_data() {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("in order") << QList<int>{0, 1, 2};
        QTest::newRow("reversed") << QList<int>{2, 1, 0};
        QTest::newRow("middle first") << QList<int>{1, 0, 2};
        QTest::newRow("duplicated before completion") << QList<int>{0, 0, 2, 2, 1};
    }
    void join() {
        QFETCH(QList<int>, order);
        // 4 + 1 + 1500 + 5 + 2 = 1512 bytes, cut into pieces of 600, 600 and 312. Its own header
        // and closing NULs belong to the data and must come back unchanged.
        const QByteArray whole = kOob + "l" + QByteArray(1500, 'x') + "\nend\n" + nul(2);
        const QList<QByteArray> parts{whole.first(600), whole.sliced(600, 600), whole.sliced(1200)};
        SplitJoiner joiner;
        std::optional<QByteArray> joined;
        for (qsizetype i = 0; i < order.size(); ++i) {
            const int k = order[i];
            const auto r = joiner.add(classifyAnswer(piece(77, k, 3, parts[k])));
            // Each row is arranged so that its last entry supplies the last missing index; an
            // earlier result would mean that a duplicate was counted as a new piece.
            if (i + 1 < order.size())
                QVERIFY(!r);
            else
                joined = r;
        }
        QVERIFY(joined);
        QCOMPARE(*joined, whole);
        QCOMPARE(classifyAnswer(*joined).kind, AnswerKind::Print);
        QCOMPARE(joiner.pendingSequences(), 0);
        // A duplicate arriving after completion starts nothing that completes.
        QVERIFY(!joiner.add(classifyAnswer(piece(77, 0, 3, parts[0]))));
    }

    void joinSinglePiece() {
        SplitJoiner joiner;
        const auto r = joiner.add(classifyAnswer(piece(5, 0, 1, kOob + "lhi\n")));
        QVERIFY(r);
        QCOMPARE(*r, kOob + "lhi\n");
    }

    // Valid indexes run from 0 to count - 1. Such a piece could not be part of a complete answer,
    // so it must be refused without being held.
    void joinRefusesBadPieces_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::newRow("count zero") << 0 << 0;
        QTest::newRow("index equals count") << 2 << 2;
        QTest::newRow("index above count") << 15 << 3;
    }
    void joinRefusesBadPieces() {
        QFETCH(int, index);
        QFETCH(int, count);
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(piece(9, index, count, "x"))));
        QCOMPARE(joiner.pendingSequences(), 0);
    }

    void joinKeepsSequencesApart() {
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 0, 2, "a1"))));
        QVERIFY(!joiner.add(classifyAnswer(piece(2, 1, 2, "b2"))));
        QCOMPARE(joiner.pendingSequences(), 2);
        // Index 1 of this sequence came first, yet the result is in index order. value_or() turns
        // a missing result into a readable mismatch instead of reading an empty optional.
        QCOMPARE(joiner.add(classifyAnswer(piece(2, 0, 2, "b1"))).value_or("<none>"),
                 QByteArray("b1b2"));
        QCOMPARE(joiner.add(classifyAnswer(piece(1, 1, 2, "a2"))).value_or("<none>"),
                 QByteArray("a1a2"));
    }

    void joinDropsOldestIncompleteSequence() {
        // Room for two unfinished sequences, so the first piece of a third pushes out the oldest.
        SplitJoiner joiner(2);
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 0, 2, "a1"))));
        QVERIFY(!joiner.add(classifyAnswer(piece(2, 0, 2, "b1"))));
        QVERIFY(!joiner.add(classifyAnswer(piece(3, 0, 2, "c1"))));
        QCOMPARE(joiner.pendingSequences(), 2);
        // Sequence 1 was dropped: its second piece starts it afresh.
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 1, 2, "a2"))));
        // With room for two, starting 1 afresh has to push out 2, by now the oldest; 3 still holds
        // "c1" and can complete.
        QCOMPARE(joiner.add(classifyAnswer(piece(3, 1, 2, "c2"))).value_or("<none>"),
                 QByteArray("c1c2"));
    }

    void joinRestartsOnChangedCount() {
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(piece(4, 0, 3, "old"))));
        // The count changes from 3 to 2, so this piece belongs to another answer, and "old" must
        // not be kept for index 0.
        QVERIFY(!joiner.add(classifyAnswer(piece(4, 0, 2, "n1"))));
        QCOMPARE(joiner.add(classifyAnswer(piece(4, 1, 2, "n2"))).value_or("<none>"),
                 QByteArray("n1n2"));
    }

    // Pieces of answers whose sequence ids meet: the server reuses ids, and a
    // piece of an answer whose other pieces were lost stays behind.
    void joinTimed_data() {
        QTest::addColumn<QList<TimedPiece>>("pieces");
        QTest::addColumn<QList<QByteArray>>("joined");
        QTest::addColumn<int>("pendingAfter");
        // Rows about the exact limit are built from the constant. The rows with fixed times need
        // it to lie between 100 and 5000 ms.
        const int life = int(SplitJoiner::kPieceLifetime.count());
        // Without expiry the piece with index 1 would complete the old one and yield "OLD one NEW
        // two".
        QTest::newRow("lost answer's piece, id reused later, reordered")
            << QList<TimedPiece>{{0, 7, 0, 2, "OLD one "},
                                 {5000, 7, 1, 2, "NEW two"},
                                 {5000, 7, 0, 2, "NEW one "}}
            << QList<QByteArray>{"NEW one NEW two"} << 0;
        QTest::newRow("lost answer's piece, id reused later, in order")
            << QList<TimedPiece>{{0, 7, 0, 2, "OLD one "},
                                 {5000, 7, 0, 2, "NEW one "},
                                 {5000, 7, 1, 2, "NEW two"}}
            << QList<QByteArray>{"NEW one NEW two"} << 0;
        // Only 100 ms have passed, so age does not help here; the differing bytes for index 0 are
        // what shows that a new answer has begun.
        QTest::newRow("id reused at once, other bytes for a held index")
            << QList<TimedPiece>{{0, 7, 0, 2, "OLD one "},
                                 {100, 7, 0, 2, "NEW one "},
                                 {100, 7, 1, 2, "NEW two"}}
            << QList<QByteArray>{"NEW one NEW two"} << 0;
        // "n0" must drop "o1" along with "o0". If "o1" stayed, "n2" would complete the mixed
        // answer "n0o1n2".
        QTest::newRow("other bytes drop every earlier piece")
            << QList<TimedPiece>{{0, 3, 0, 3, "o0"},
                                 {0, 3, 1, 3, "o1"},
                                 {10, 3, 0, 3, "n0"},
                                 {10, 3, 2, 3, "n2"},
                                 {10, 3, 1, 3, "n1"}}
            << QList<QByteArray>{"n0n1n2"} << 0;
        QTest::newRow("same bytes again are a repeated datagram")
            << QList<TimedPiece>{{0, 3, 0, 2, "a"}, {10, 3, 0, 2, "a"}, {20, 3, 1, 2, "b"}}
            << QList<QByteArray>{"ab"} << 0;
        QTest::newRow("last piece at the lifetime still joins")
            << QList<TimedPiece>{{0, 1, 0, 2, "a1"}, {life, 1, 1, 2, "a2"}}
            << QList<QByteArray>{"a1a2"} << 0;
        // "a1" has expired, so "a2" becomes the first piece of a new, unfinished sequence, which
        // is the one still pending.
        QTest::newRow("last piece past the lifetime")
            << QList<TimedPiece>{{0, 1, 0, 2, "a1"}, {life + 1, 1, 1, 2, "a2"}}
            << QList<QByteArray>{} << 1;
        QTest::newRow("any piece expires other sequences")
            << QList<TimedPiece>{{0, 1, 0, 2, "a1"}, {0, 2, 0, 2, "b1"}, {life + 1, 3, 0, 2, "c1"}}
            << QList<QByteArray>{} << 1;
        // Index 2 of 2 is refused and not held, but its arrival time still counts, so nothing is
        // left pending.
        QTest::newRow("a bad piece expires them too")
            << QList<TimedPiece>{{0, 1, 0, 2, "a1"}, {life + 1, 3, 2, 2, "bad"}}
            << QList<QByteArray>{} << 0;
        // "a2" arrives just in time but does not renew the age. One millisecond later both pieces
        // are dropped and "a3" stands alone.
        QTest::newRow("age counts from a sequence's first piece")
            << QList<TimedPiece>{{0, 1, 0, 3, "a1"},
                                 {life, 1, 1, 3, "a2"},
                                 {life + 1, 1, 2, 3, "a3"}}
            << QList<QByteArray>{} << 1;
        // The differing bytes restart the sequence at the lifetime, so the last piece finds it
        // only 10 ms old.
        QTest::newRow("a restarted sequence ages from its restart")
            << QList<TimedPiece>{{0, 1, 0, 2, "old"},
                                 {life, 1, 0, 2, "new"},
                                 {life + 10, 1, 1, 2, "2"}}
            << QList<QByteArray>{"new2"} << 0;
    }
    void joinTimed() {
        QFETCH(QList<TimedPiece>, pieces);
        QFETCH(QList<QByteArray>, joined);
        QFETCH(int, pendingAfter);
        SplitJoiner joiner;
        QList<QByteArray> got;
        for (const TimedPiece& p : pieces) {
            const AnswerFrame f = classifyAnswer(piece(p.sequence, p.index, p.count, p.bytes));
            if (const auto whole = joiner.add(f, milliseconds(p.ms)))
                got << *whole;
        }
        QCOMPARE(got, joined);
        QCOMPARE(joiner.pendingSequences(), pendingAfter);
    }

    void clearDropsHeldPieces() {
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 0, 2, "a1")), milliseconds(0)));
        QVERIFY(!joiner.add(classifyAnswer(piece(2, 0, 2, "b1")), milliseconds(0)));
        joiner.clear();
        QCOMPARE(joiner.pendingSequences(), 0);
        // Second halves that would complete both answers if clear() had left the first halves in
        // place.
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 1, 2, "a2")), milliseconds(0)));
        QVERIFY(!joiner.add(classifyAnswer(piece(2, 1, 2, "b2")), milliseconds(0)));
    }

    // Without a time, pieces are taken to arrive when the last timed one did.
    void untimedAddKeepsTheLastTime() {
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(piece(1, 0, 2, "a1")), milliseconds(100)));
        QVERIFY(!joiner.add(classifyAnswer(piece(2, 0, 2, "b1"))));
        // 2100 - 100 is 2000 ms, exactly the lifetime, so the pieces still join. These times are
        // fixed numbers and must be adapted if the lifetime changes.
        QCOMPARE(
            joiner.add(classifyAnswer(piece(1, 1, 2, "a2")), milliseconds(2100)).value_or("<none>"),
            QByteArray("a1a2"));
        // b1 counts as arrived at 100 ms, so at 2101 it is past its lifetime.
        QVERIFY(!joiner.add(classifyAnswer(piece(9, 0, 2, "x")), milliseconds(2101)));
        // Only the piece of sequence 9 is left; with "b1" still held there would be two.
        QCOMPARE(joiner.pendingSequences(), 1);
    }

    void joinRefusesNestedSplit() {
        SplitJoiner joiner;
        // The outer piece is complete by itself, but its content is a split piece again; add()
        // must neither return that nor hold it.
        QVERIFY(!joiner.add(classifyAnswer(piece(8, 0, 1, piece(9, 0, 1, "x")))));
        QCOMPARE(joiner.pendingSequences(), 0);
    }

    void joinIgnoresOtherFrames() {
        SplitJoiner joiner;
        QVERIFY(!joiner.add(classifyAnswer(kOob + "lhi")));
        QCOMPARE(joiner.pendingSequences(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAnswerFrame)
#include "tst_answerframe.moc"
