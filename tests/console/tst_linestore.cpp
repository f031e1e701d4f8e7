/*
 * Fills LineStore objects with known lines and checks that text, length and colour come back
 * unchanged from recent and compressed chunks alike. A test builds a list of strings, fill()
 * appends it with a colour worked out from the row number, and readsBack() computes the same
 * colour again to compare, so no list of colours has to be kept. Apart from the LineView cuts, the
 * tests take their limits from small(), which makes a few dozen lines enough to leave the hot
 * chunk. Each test makes its own store, so nothing carries over between them.
 */
#include "console/linestore.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

using bw::LineStore;
using bw::LineView;

namespace bw {
// Reaches the compressed chunks, to damage one.
struct LineStoreProbe {
    static std::size_t coldChunks(const LineStore& store) { return store.cold_.size(); }
    // Rows [first, end) of cold chunk `i`.
    static std::pair<qsizetype, qsizetype> rows(const LineStore& store, std::size_t i) {
        // The end is the chunk's first row plus its own line count, because chunks need not hold
        // equally many lines. A chunk that starts at row 8 and has 8 lines gives {8, 16}, and row
        // 16 belongs to the next one.
        return {store.cold_[i].first, store.cold_[i].first + store.coldLines(i)};
    }
    static void cut(LineStore& store, std::size_t i, std::size_t keep) {
        // Lowers the recorded size and leaves the packed bytes themselves alone. The minimum makes
        // this purely a cut: a `keep` above the present size changes nothing, so the store is
        // never told of more bytes than it had.
        store.cold_[i].packedBytes = std::min(keep, store.cold_[i].packedBytes);
    }
};
} // namespace bw

using bw::LineStoreProbe;

namespace {

// Chunks of a few hundred bytes and a handful of lines, one kept hot and two
// kept open, so a few lines reach every path: cold, hot, opened and dropped.
LineStore::Limits small() {
    LineStore::Limits limits;
    // Either limit can be the one that matters. Eight lines of 20 Latin-1 characters are 160
    // bytes, so short lines reach the count first, while one string of 1000 characters is past the
    // byte limit by itself.
    limits.chunkBytes = 256;
    limits.chunkLines = 8;
    limits.hotChunks = 1;
    limits.openChunks = 2;
    return limits;
}

// Colours in runs of three, over the whole 32 bits.
std::uint32_t colourOf(qsizetype i) {
    // The unsigned product wraps modulo 2^32, which is well defined. Rows 0 to 2 get 0, rows 3 to
    // 5 get 2654435761, and rows 6 to 8 get 1013904226, so neighbouring runs differ in high and
    // low bits.
    return std::uint32_t(i / 3) * 2654435761u;
}

// The store must be empty: colours are numbered from 0 here, and readsBack() expects row i to have
// colourOf(i).
void fill(LineStore& store, const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i)
        store.append(texts[i], colourOf(i));
}

// Every line read back in `order`, with its colour and length.
bool readsBack(const LineStore& store, const QStringList& texts, const QList<qsizetype>& order) {
    for (qsizetype row : order) {
        // Length is compared apart from the text because the store reports it through a call of
        // its own. Every row in `order` must be a valid index of `texts`, which is read without a
        // range check of its own.
        if (store.text(row) != texts[row] || store.colour(row) != colourOf(row) ||
            store.length(row) != texts[row].size()) {
            // The failing row is logged here because the caller sees just a bool. Text is cut to
            // 40 characters, as some lines have a thousand.
            qWarning() << "row" << row << "reads" << store.text(row).left(40) << "colour"
                       << store.colour(row);
            return false;
        }
    }
    return true;
}

// `which` 0 is oldest first, 1 newest first and 2 shuffled; another value gives the plain
// ascending order. The generator has a fixed seed, so a failing shuffled run can be repeated.
QList<qsizetype> orders(qsizetype n, int which) {
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (which == 1)
        std::reverse(order.begin(), order.end());
    if (which == 2)
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
    return order;
}

} // namespace

// Qt Test runs the private slots one by one. A slot with a partner ending in _data runs once for
// each row its partner adds, and QFETCH picks up that row's values by column name.
class TestLineStore : public QObject {
    Q_OBJECT
private slots:
    void readsBackWhatWasAdded_data() {
        QTest::addColumn<QStringList>("texts");
        QStringList latin1;
        // ÿ is U+00FF, the last character of Latin-1, so these lines reach the edge of what fits
        // in one byte.
        for (int i = 0; i < 60; ++i)
            latin1 << QStringLiteral("L 12/16/2026 - 23:13:%1: \"Ann<12>\" say \"gg\" ÿ").arg(i);
        QTest::newRow("Latin-1 lines") << latin1;

        QStringList mixed;
        for (int i = 0; i < 60; ++i) {
            // Row 1 of each four is Latin-1 and the other three are not, so the two kinds keep
            // alternating within a chunk. The emoji is a surrogate pair: "😀 x0" has length 5, and
            // a length counted in whole characters would be 4.
            mixed << QStringLiteral("€%1 ‰").arg(i) << QStringLiteral("Zoë ÿ %1").arg(i)
                  << QStringLiteral("日本語のログ %1").arg(i) << QStringLiteral("😀 x%1").arg(i);
        }
        QTest::newRow("lines outside Latin-1 between Latin-1 ones") << mixed;

        QStringList empties{"first"};
        // Empty lines bring no characters, so it takes the line count to end a chunk here. Thirty
        // in a row are more than three times the limit of 8.
        for (int i = 0; i < 30; ++i)
            empties << QString();
        empties << "middle" << QString() << "€" << QString() << QString() << "last" << QString();
        QTest::newRow("empty lines, more than a chunk's count") << empties;

        // The explicit length 3 keeps the NUL and the b after it. A string of one NUL has length 1
        // and must not be confused with an empty line.
        QTest::newRow("control characters and NUL")
            << QStringList{QStringView(u"a\0b", 3).toString(), "-> abc\r", "x\ty\x7f",
                           QString(1, QChar(0)), QString(300, QChar(1))};

        QStringList longLines{QString(1000, u'x'), "after"};
        for (int i = 0; i < 20; ++i)
            longLines << QString::number(i);
        // These lengths sit around 256 bytes: 257 y's are one over and 255 z's one under, 128
        // two-byte characters are exactly 256 and 129 are 258.
        longLines << QString(300, u'€') << "€ short" << QString(257, u'y') << QString(255, u'z')
                  << QString(128, u'日') << QString(129, u'日') << "tail";
        QTest::newRow("lines longer than a chunk, one and two bytes a character") << longLines;

        // Every length around a chunk's size, so some lines end a chunk
        // exactly and some miss by one, at even and odd offsets.
        QStringList lengths;
        for (int n = 0; n <= 520; n += 3) {
            // For n = 255 this line has 255 one-byte characters. The next has 127 euro signs and a
            // b, which is 128 UTF-16 units or 256 bytes, just a chunk's size.
            lengths << QString(n, u'a');
            lengths << QString(n / 2, u'€') + QString(n % 2, u'b');
        }
        QTest::newRow("every length up to two chunks") << lengths;
    }
    void readsBackWhatWasAdded() {
        QFETCH(QStringList, texts);
        LineStore store(small());
        fill(store, texts);
        QCOMPARE(store.count(), texts.size());
        const LineStore::Usage usage = store.usage();
        // A line is counted as hot or as cold, not as both and not as neither. The check after it
        // makes sure the row's data really reached compressed chunks, without which the reading
        // below would prove little.
        QCOMPARE(usage.hotLines + usage.coldLines, texts.size());
        QVERIFY(usage.coldLines > 0);
        // The three orders run on one store, so the second and third start with whatever chunks
        // the earlier reading left open.
        for (int which = 0; which < 3; ++which)
            QVERIFY2(readsBack(store, texts, orders(texts.size(), which)),
                     "order " + QByteArray::number(which));
    }

    // Lines read back the same at every step while the store grows: a line
    // is hot when added and cold soon after.
    void readsBackWhileGrowing() {
        LineStore store(small());
        QStringList texts;
        for (int i = 0; i < 400; ++i) {
            // The Latin-1 lines are 1 to 39 letters long, as multiples of 40 are also multiples of
            // 5 and take the other branch. Row 27 is 27 times the letter b.
            texts << (i % 5 == 0 ? QStringLiteral("€ %1").arg(i)
                                 : QString(i % 40, QChar(char16_t(u'a' + i % 26))));
            store.append(texts.last(), colourOf(i));
            // Jumps about among the rows added so far. At i = 10 there are 11 rows and 79190 % 11
            // is 1, so row 1 is read. The largest product, 399 * 7919, still fits an int.
            const qsizetype probe = (i * 7919) % texts.size();
            QCOMPARE(store.text(i), texts.last());
            QCOMPARE(store.text(probe), texts[probe]);
            QCOMPARE(store.colour(probe), colourOf(probe));
        }
    }

    void outOfRangeIsEmpty() {
        LineStore store(small());
        QCOMPARE(store.count(), 0);
        QCOMPARE(store.text(0), QString());
        QCOMPARE(store.colour(0), 0u);
        fill(store, QStringList{"a", "b"});
        // Covers a negative row, the row just past the end and a huge one. The low 32 bits of 1 <<
        // 40 are zero, so a row number narrowed to 32 bits would turn into row 0 and read "a".
        for (qsizetype row : {qsizetype(-1), qsizetype(2), qsizetype(1) << 40}) {
            QCOMPARE(store.text(row), QString());
            QCOMPARE(store.length(row), 0);
            QCOMPARE(store.colour(row), 0u);
        }
    }

    void readWalksInOrder_data() {
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("last");
        QTest::addColumn<int>("stopAfter"); // visits before the visitor says stop; -1 never
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("to");
        QTest::newRow("across chunks")
            << qsizetype(3) << qsizetype(57) << -1 << qsizetype(3) << qsizetype(57);
        QTest::newRow("everything")
            << qsizetype(0) << qsizetype(100) << -1 << qsizetype(0) << qsizetype(100);
        QTest::newRow("ends cut to the store")
            << qsizetype(-5) << qsizetype(500) << -1 << qsizetype(0) << qsizetype(100);
        QTest::newRow("nothing") << qsizetype(40) << qsizetype(40) << -1 << qsizetype(40)
                                 << qsizetype(40);
        QTest::newRow("backwards is nothing")
            << qsizetype(40) << qsizetype(10) << -1 << qsizetype(40) << qsizetype(40);
        QTest::newRow("visitor stops")
            << qsizetype(5) << qsizetype(90) << 20 << qsizetype(5) << qsizetype(25);
    }
    void readWalksInOrder() {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, last);
        QFETCH(int, stopAfter);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, to);
        LineStore store(small());
        QStringList texts;
        for (int i = 0; i < 100; ++i)
            texts << (i % 4 == 0 ? QStringLiteral("€uro %1") : QStringLiteral("line %1")).arg(i);
        fill(store, texts);
        qsizetype next = from;
        int visits = 0;
        store.read(first, last, [&](qsizetype row, const LineView& line) {
            // A wrong row, text or colour ends the walk without moving `next`, so an early
            // mismatch shows up as a wrong end position in the final comparison.
            if (row != next || line.toString() != texts[row] || line.colour() != colourOf(row))
                return false;
            ++next;
            // Visits count from 1, so -1 is never met and the walk runs to its end. With 20 the
            // twentieth visit still counts before it stops: starting at 5, `next` ends at 25.
            return ++visits != stopAfter;
        });
        QCOMPARE(next, to);
    }

    void lineViewCuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Latin-1 middle") << "alpha beta" << qsizetype(2) << qsizetype(3) << "pha";
        QTest::newRow("wide middle") << "a€b€c" << qsizetype(1) << qsizetype(3) << "€b€";
        QTest::newRow("to the end") << "a€b€c" << qsizetype(3) << qsizetype(-1) << "€c";
        QTest::newRow("past the end") << "alpha" << qsizetype(3) << qsizetype(99) << "ha";
        // A start before the line is moved to 0 and the count runs from there, so -4 with 2 gives
        // two characters and not none.
        QTest::newRow("start outside") << "alpha" << qsizetype(-4) << qsizetype(2) << "al";
        QTest::newRow("nothing left") << "alpha" << qsizetype(9) << qsizetype(2) << "";
    }
    void lineViewCuts() {
        QFETCH(QString, text);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, n);
        QFETCH(QString, expected);
        LineStore store;
        store.append(text, 1);
        const LineView line = store.line(0);
        QCOMPARE(line.isLatin1(), !text.contains(u'€'));
        // The output starts with a character of its own to show that appendTo() adds to the string
        // and does not replace it.
        QString out = QStringLiteral(">");
        line.appendTo(out, from, n);
        QCOMPARE(out, ">" + expected);
        // The lambda is generic so that it takes whichever kind of view the line passes, narrow or
        // wide.
        QCOMPARE(line.visit([](auto v) { return v.toString(); }), text);
    }

    // However the lines are read, only a few chunks stay open.
    void openChunksStayFew() {
        LineStore::Limits limits = small();
        LineStore store(limits);
        QStringList texts;
        // With at most 8 lines to a chunk this makes at least 375 chunks, and the shuffled reading
        // goes back and forth among them.
        for (int i = 0; i < 3000; ++i)
            texts << QStringLiteral("line %1 of a few").arg(i);
        fill(store, texts);
        QVERIFY(readsBack(store, texts, orders(texts.size(), 2)));
        // Open chunks and a couple of spare buffers, each a chunk and its index.
        const qsizetype most = (limits.openChunks + 2) * 2 * qsizetype(limits.chunkBytes);
        // With two open chunks of 256 bytes the bound is (2 + 2) * 2 * 256 = 2048 bytes, whatever
        // the number of lines.
        QVERIFY2(store.usage().openBytes <= most, QByteArray::number(store.usage().openBytes));
    }

    // A compressed chunk that lost bytes reads as empty lines of its own,
    // and its neighbours as they were.
    void damagedChunkReadsAsEmptyLines_data() {
        QTest::addColumn<int>("keep");
        QTest::newRow("cut short") << 12;
        QTest::newRow("cut to its header") << 6;
        QTest::newRow("cut to nothing") << 0;
    }
    void damagedChunkReadsAsEmptyLines() {
        QFETCH(int, keep);
        LineStore store(small());
        QStringList texts;
        for (int i = 0; i < 60; ++i)
            texts << QStringLiteral("line %1 ÿ").arg(i);
        fill(store, texts);
        // Chunk 1 is the one to be cut, so three are needed for it to have a cold neighbour on
        // either side.
        QVERIFY(LineStoreProbe::coldChunks(store) >= 3);
        LineStoreProbe::cut(store, 1, std::size_t(keep));
        const auto [from, to] = LineStoreProbe::rows(store, 1);
        // Has to be set before the first read of the damaged chunk. It also demands the warning:
        // Qt Test fails the test if no such message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read back"));
        // The number of lines does not shrink with the damage, so later rows keep their numbers.
        QCOMPARE(store.count(), texts.size());
        for (qsizetype row = 0; row < texts.size(); ++row) {
            const bool lost = row >= from && row < to;
            QCOMPARE(store.text(row), lost ? QString() : texts[row]);
            QCOMPARE(store.colour(row), lost ? 0u : colourOf(row));
        }
    }
};

// The tests run without an application object. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestLineStore)
#include "tst_linestore.moc"
