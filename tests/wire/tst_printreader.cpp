/*
 * Checks that an answer arriving in arbitrary pieces is turned into the same lines as the whole
 * text, and that over-long lines are cut to a fixed length with the loss counted. The tables and
 * the random test go through readAll(), which joins the results of the reads and of finish().
 * Tests about when a line or its cut is reported call read() directly, since that joining would
 * hide the moment. scannedBytes() serves to prove that the work stays in step with the input.
 */
#include "wire/bytelines.h"
#include "wire/printreader.h"

#include <QRandomGenerator>
#include <QTest>

using namespace bw;

namespace {

// Most bytes kept of one line. The cap rows split a line of this length at 5000, so it must not
// fall below that.
constexpr qsizetype kMax = PrintReader::kMaxLine;

// Every piece read in turn, then finish(), all lines and cuts together.
PrintLines readAll(PrintReader& reader, const QList<QByteArray>& pieces) {
    PrintLines all;
    auto add = [&all](const PrintLines& r) {
        all.lines += r.lines;
        all.cutLines += r.cutLines;
        all.cutBytes += r.cutBytes;
    };
    for (const QByteArray& p : pieces)
        add(reader.read(p));
    // Must follow the last piece: text after the final line feed, and any cut made in it, comes
    // out only here.
    add(reader.finish());
    return all;
}

} // namespace

class TestPrintReader : public QObject {
    Q_OBJECT
private slots:
    // The pieces of one answer as the open engine sends them, and the lines
    // read from them, the answer's last unfinished line included.
    void lines_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("one line a piece")
            << QList<QByteArray>{"one\n", "two\n"} << QList<QByteArray>{"one", "two"};
        QTest::newRow("several lines in a piece")
            << QList<QByteArray>{"-------------------\nDirectory: x\n"}
            << QList<QByteArray>{"-------------------", "Directory: x"};
        QTest::newRow("line across three pieces")
            << QList<QByteArray>{"Dire", "ctory", ": x\nnext\n"}
            << QList<QByteArray>{"Directory: x", "next"};
        QTest::newRow("CR LF: CR stays")
            << QList<QByteArray>{"a\r\nb\r\n"} << QList<QByteArray>{"a\r", "b\r"};
        // Only the line feed ends a line, so the CR waits with the "a" until the second piece
        // brings it.
        QTest::newRow("CR LF cut between pieces")
            << QList<QByteArray>{"a\r", "\nb"} << QList<QByteArray>{"a\r", "b"};
        // The length 6 is given because a plain literal would end at its first NUL.
        QTest::newRow("NULs dropped")
            << QList<QByteArray>{QByteArray("a\0b\n\0c", 6), "\0"} << QList<QByteArray>{"ab", "c"};
        QTest::newRow("FF is a character")
            << QList<QByteArray>{"\xFFx\n"} << QList<QByteArray>{"\xFFx"};
        // Three line feeds make three empty lines; finish() must not add a fourth.
        QTest::newRow("empty lines")
            << QList<QByteArray>{"\n", "\n\n"} << QList<QByteArray>{"", "", ""};
        QTest::newRow("last line without line feed")
            << QList<QByteArray>{"one\ntw", "o"} << QList<QByteArray>{"one", "two"};
        QTest::newRow("only NULs after the last line: no last line")
            << QList<QByteArray>{QByteArray("x\n\0\0", 4)} << QList<QByteArray>{"x"};
        QTest::newRow("nothing") << QList<QByteArray>{} << QList<QByteArray>{};
    }
    void lines() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, lines);
        PrintReader reader;
        const PrintLines got = readAll(reader, pieces);
        QCOMPARE(got.lines, lines);
        QCOMPARE(got.cutLines, 0);
        QCOMPARE(got.cutBytes, 0);
    }

    // A line comes out with the piece that ends it, not before.
    void lineWaitsForItsEnd() {
        PrintReader reader;
        QVERIFY(reader.read("half").lines.isEmpty());
        QVERIFY(reader.hasUnfinishedLine());
        QCOMPARE(reader.read(" line\nrest").lines, QList<QByteArray>{"half line"});
        QCOMPARE(reader.finish().lines, QList<QByteArray>{"rest"});
        QVERIFY(!reader.hasUnfinishedLine());
        // finish() leaves the reader as new: nothing of the last answer
        // comes before the next one's first line.
        QVERIFY(reader.finish().lines.isEmpty());
        QCOMPARE(reader.read("next\n").lines, QList<QByteArray>{"next"});
    }

    // Wherever the pieces are cut, the lines are those of the whole text
    // read at once.
    void anyCutGivesTheSameLines() {
        // A fixed seed gives the same texts and cuts on every run, so a failing round can be
        // repeated.
        QRandomGenerator gen(11);
        for (int round = 0; round < 200; ++round) {
            // From 0 to 2999 bytes, so an empty text can occur, and no line can reach the cap: the
            // comparison below is about splitting alone.
            QByteArray whole(int(gen.bounded(3000)), '\0');
            for (char& c : whole) {
                // Mostly text, with line feeds, CRs and NULs among it.
                const int r = int(gen.bounded(40));
                c = r == 0 ? '\n' : r == 1 ? '\r' : r == 2 ? '\0' : char(gen.bounded(256));
            }
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < whole.size();) {
                // The upper bound is exclusive, giving pieces of 1 to 199 bytes. The lower bound
                // of 1 keeps the loop moving, and the minimum stops the last piece at the end of
                // the text.
                const qsizetype n = std::min(whole.size() - at, qsizetype(gen.bounded(1, 200)));
                pieces << whole.sliced(at, n);
                at += n;
            }
            PrintReader reader;
            const PrintLines got = readAll(reader, pieces);
            ByteLines expected = splitAnswerText(whole);
            // splitAnswerText() hands back the unfinished end separately, while finish() gives it
            // as a line, and gives none if nothing is left.
            if (!expected.remainder.isEmpty())
                expected.lines << expected.remainder;
            QCOMPARE(got.lines, expected.lines);
            // Counts bytes that reach no line too, such as line feeds and NULs, and is not set
            // back by the finish() in readAll().
            QCOMPARE(reader.scannedBytes(), qint64(whole.size()));
        }
    }

    // Over-long lines: what is kept, and the cut the reader reports.
    void cap_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("cutLines");
        // A value streamed into a row must have exactly the column's type, hence qint64(0) in the
        // rows and not a bare 0.
        QTest::addColumn<qint64>("cutBytes");
        const QByteArray full(kMax, 'x');
        QTest::newRow("exactly the cap")
            << QList<QByteArray>{full + "\n"} << QList<QByteArray>{full} << 0 << qint64(0);
        QTest::newRow("one byte over")
            << QList<QByteArray>{full + "y\n"} << QList<QByteArray>{full} << 1 << qint64(1);
        // The second piece goes 3 bytes over and the third adds 4 before its line feed: 7 bytes
        // lost, but one cut line.
        QTest::newRow("over, across pieces")
            << QList<QByteArray>{full.first(5000), full.sliced(5000) + "abc", "defg\nok\n"}
            << QList<QByteArray>{full, "ok"} << 1 << qint64(7);
        // Five bytes lie past the cap, three of them NULs, so 2 are counted.
        QTest::newRow("NULs past the cap are not counted")
            << QList<QByteArray>{full + QByteArray("a\0\0b\0", 5) + "\n"} << QList<QByteArray>{full}
            << 1 << qint64(2);
        QTest::newRow("NULs before the cap do not use it")
            << QList<QByteArray>{QByteArray(100, '\0') + full + "\n"} << QList<QByteArray>{full}
            << 0 << qint64(0);
        // Cuts add up to 2 + 3 = 5 bytes. The short line between them shows that a cut does not
        // carry over to the next line.
        QTest::newRow("two over-long lines in one piece")
            << QList<QByteArray>{full + "12\n" + "short\n" + full + "345\n"}
            << QList<QByteArray>{full, "short", full} << 2 << qint64(5);
        QTest::newRow("over-long last line, ended by finish")
            << QList<QByteArray>{"a\n", full, "tail"} << QList<QByteArray>{"a", full} << 1
            << qint64(4);
    }
    void cap() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, cutLines);
        QFETCH(qint64, cutBytes);
        PrintReader reader;
        const PrintLines got = readAll(reader, pieces);
        QCOMPARE(got.lines, lines);
        QCOMPARE(got.cutLines, cutLines);
        QCOMPARE(got.cutBytes, cutBytes);
    }

    // The cut is reported with the line it was cut from, and only there.
    void cutComesWithItsLine() {
        PrintReader reader;
        QVERIFY(reader.read(QByteArray(kMax + 10, 'x')).lines.isEmpty());
        // The line feed ends the over-long line, so its 10 lost bytes are reported now, along with
        // a second line that was not cut.
        const PrintLines ended = reader.read("\nnext\n");
        QCOMPARE(ended.lines.size(), 2);
        QCOMPARE(ended.cutLines, 1);
        QCOMPARE(ended.cutBytes, 10);
        const PrintLines after = reader.read("more\n");
        QCOMPARE(after.cutLines, 0);
        QCOMPARE(after.cutBytes, 0);
    }

    // A server that prints megabytes without a line feed: each byte is
    // looked at once, however long the unfinished line grows.
    void workGrowsWithTheBytes() {
        constexpr int kPieces = 8000;
        const QByteArray piece(1400, 'x');
        PrintReader reader;
        qint64 fed = 0;
        for (int i = 0; i < kPieces; ++i) {
            QVERIFY(reader.read(piece).lines.isEmpty());
            fed += piece.size();
            // Checked after every piece: a reader that went over its unfinished line again would
            // stand at 4200 instead of 2800 after the second one.
            QCOMPARE(reader.scannedBytes(), fed);
        }
        const PrintLines last = reader.finish();
        // Of 8000 * 1400 = 11,200,000 bytes only the first kMax are kept; the rest shows up in
        // cutBytes, as a single cut line.
        QCOMPARE(last.lines, QList<QByteArray>{QByteArray(kMax, 'x')});
        QCOMPARE(last.cutLines, 1);
        QCOMPARE(last.cutBytes, fed - kMax);
    }
};

QTEST_GUILESS_MAIN(TestPrintReader)
#include "tst_printreader.moc"
