// Finding text in a pane's stored lines: the matcher, and the search that
// reads a large store a slice per pass of the event loop.

#include "console/linestore.h"
#include "console/panesearch.h"

#include <QTest>
#include <memory>

using namespace bw;

namespace {

// One line in a store of its own, Latin-1 or wide as its characters need.
struct OneLine {
    // The text sits in a store this object owns, so the tests keep a OneLine in a named variable
    // for as long as they use its view.
    explicit OneLine(const QString& text) { store.append(text, 0); }
    LineView view() const { return store.line(0); }
    LineStore store;
};

// What a search reported, in order.
struct Outcome {
    // The lambdas capture this and the connections name no receiver object, so nothing cuts them
    // when an Outcome goes away. An Outcome therefore has to stay where it was built and outlive
    // the signals of its search.
    explicit Outcome(PaneSearch& search) {
        QObject::connect(&search, &PaneSearch::found, [this](qsizetype line, qsizetype column) {
            found = {line, column};
            ++reports;
        });
        QObject::connect(&search, &PaneSearch::notFound, [this] {
            missed = true;
            ++reports;
        });
        // A count leaves reports alone, so reports == 1 means that one find has ended even when a
        // count runs beside it. Starting at -1 tells "no count yet" from a count of 0.
        QObject::connect(&search, &PaneSearch::counted, [this](qsizetype n) { counted = n; });
    }
    std::pair<qsizetype, qsizetype> found{-1, -1};
    bool missed = false;
    int reports = 0;
    qsizetype counted = -1;
};

constexpr qsizetype kLines = 200000;
const QString kNeedle = QStringLiteral("Needle");

QString lineAt(qsizetype i) {
    if (i == kLines - 1)
        return QStringLiteral("\u0141ukasz: needle at the very end");
    QString line =
        QStringLiteral("L> log L 12/16/2026 - 12:00:00: \"Ann<2><WON:1>\" say \"%1\"").arg(i);
    if (i == 10 || i == 150000)
        line += QStringLiteral(" needle");
    if (i == 150000)
        line += QStringLiteral(" NEEDLE");
    return line;
}

qsizetype needleAt(qsizetype i) {
    return lineAt(i).indexOf(QStringLiteral("needle"));
}

// A long pane with old lines compressed: the needle stands on a few lines only.
std::unique_ptr<LineStore> bigStore() {
    // At 512 lines a chunk, 200000 lines fill 390 chunks and 320 lines of one more, so a search
    // that crosses the store passes through many chunks.
    LineStore::Limits limits;
    limits.chunkLines = 512;
    limits.hotChunks = 1;
    auto store = std::make_unique<LineStore>(limits);
    for (qsizetype i = 0; i < kLines; ++i)
        store->append(lineAt(i), 0);
    return store;
}

} // namespace

class TestPaneSearch : public QObject {
    Q_OBJECT
private slots:
    // The index is that of the first match at or after from, while the count covers the whole line
    // whatever from says: "ab" in "abab" from column 1 gives index 2 and count 2.
    void matcher_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::newRow("ignoring case") << "abc" << true << "xxABCxxabc" << 0 << 2 << 2;
        QTest::newRow("exact case") << "abc" << false << "xxABCxxabc" << 0 << 7 << 1;
        QTest::newRow("from a column") << "ab" << false << "abab" << 1 << 2 << 2;
        QTest::newRow("one character") << "x" << true << "aXbx" << 0 << 1 << 2;
        // Counting goes on after the end of a match: "aa" is taken at 0 and at 2, and the fifth a
        // is left over.
        QTest::newRow("counted without overlap") << "aa" << false << "aaaaa" << 0 << 0 << 2;
        QTest::newRow("longer than the line") << "abcdef" << true << "abc" << 0 << -1 << 0;
        QTest::newRow("accented, Latin-1 line")
            << "caf\u00e9" << true << "A CAF\u00c9" << 0 << 2 << 1;
        // The micro sign is a Latin-1 character, but its case folding is the Greek small mu, which
        // is not. A needle folded this way must still match a line stored as Latin-1.
        QTest::newRow("micro sign folds beyond Latin-1")
            << "\u00b5s" << true << "5\u00b5S" << 0 << 1 << 1;
        QTest::newRow("Greek mu finds the micro sign")
            << "\u039c" << true << "5\u00b5s" << 0 << 1 << 1;
        QTest::newRow("Kelvin sign folds into Latin-1") << "o\u212a" << true << "OK" << 0 << 0 << 1;
        QTest::newRow("beyond Latin-1, exact, never in a Latin-1 line")
            << "\u0141" << false << "Lukasz" << 0 << -1 << 0;
        QTest::newRow("wide line") << "\u0142uk" << true << "\u0141UKASZ \u0142uk" << 0 << 0 << 2;
        QTest::newRow("wide line, Latin-1 needle") << "ASZ" << true << "\u0141ukasz" << 0 << 3 << 1;
        // The capital of this Latin-1 letter lies beyond Latin-1, so a Latin-1 needle has to match
        // inside a wide line.
        QTest::newRow("y with diaeresis, both cases")
            << "\u00ff" << true << "x\u0178" << 0 << 1 << 1;
        QTest::newRow("empty needle finds nothing") << "" << true << "abc" << 0 << -1 << 0;
    }
    void matcher() {
        QFETCH(QString, needle);
        QFETCH(bool, ignoreCase);
        QFETCH(QString, line);
        QFETCH(int, from);
        const TextMatcher m(needle, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
        const OneLine one(line);
        QTEST(int(m.indexIn(one.view(), from)), "index");
        QTEST(int(m.countIn(one.view())), "count");
        // The same answer as Qt gives for the whole text.
        QFETCH(int, index);
        // Qt finds an empty needle at from, where the matcher answers -1, so that row is left out
        // of the comparison.
        if (!needle.isEmpty())
            QCOMPARE(int(line.indexOf(needle, from, m.caseSensitivity())), index);
    }

    // The column is an exclusive bound on where a match may start. Matches stand at 0, 3 and 6:
    // before 6 the last is 3, before 3 it is 0, before 0 there is none, and a column past the end
    // gives 6.
    void lastIndexBeforeAColumn() {
        const TextMatcher m("ab", Qt::CaseInsensitive);
        const OneLine one("abXABxab");
        QCOMPARE(m.lastIndexIn(one.view(), 6), 3);
        QCOMPARE(m.lastIndexIn(one.view(), 3), 0);
        QCOMPARE(m.lastIndexIn(one.view(), 0), -1);
        QCOMPARE(m.lastIndexIn(one.view(), 100), 6);
    }

    // Forwards and backwards, from a place, wrapping at the ends; the store
    // is read a slice per pass, never all at once.
    void findWalksAndWraps_data() {
        QTest::addColumn<qsizetype>("line");
        QTest::addColumn<qsizetype>("column");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<qsizetype>("foundLine");
        QTest::addColumn<qsizetype>("foundColumn");
        const qsizetype at10 = needleAt(10);
        const qsizetype at150k = needleAt(150000);
        const qsizetype atLast = needleAt(kLines - 1);
        QTest::newRow("from the top")
            << qsizetype(0) << qsizetype(0) << false << qsizetype(10) << at10;
        QTest::newRow("a match at the start counts")
            << qsizetype(10) << at10 << false << qsizetype(10) << at10;
        QTest::newRow("next on the same line")
            << qsizetype(150000) << at150k + 1 << false << qsizetype(150000) << at150k + 7;
        QTest::newRow("far down, many slices")
            << qsizetype(11) << qsizetype(0) << false << qsizetype(150000) << at150k;
        QTest::newRow("wraps to the top")
            << kLines - 1 << atLast + 1 << false << qsizetype(10) << at10;
        QTest::newRow("backwards")
            << qsizetype(149999) << qsizetype(0) << true << qsizetype(10) << at10;
        QTest::newRow("backwards on the same line")
            << qsizetype(150000) << at150k + 7 << true << qsizetype(150000) << at150k;
        QTest::newRow("backwards wraps to the bottom")
            << qsizetype(10) << at10 << true << kLines - 1 << atLast;
    }
    void findWalksAndWraps() {
        QFETCH(qsizetype, line);
        QFETCH(qsizetype, column);
        QFETCH(bool, backward);
        // Built for the first row and shared by the later ones, as the rows do nothing but search
        // it.
        static const std::unique_ptr<LineStore> store = bigStore();
        PaneSearch search;
        Outcome outcome(search);
        const qsizetype passesBefore = search.passes();
        // The test keeps no pointer to the matcher, so it lives on only as long as the search
        // holds it.
        search.find(*store, std::make_shared<TextMatcher>(kNeedle, Qt::CaseInsensitive), line,
                    column, backward);
        QVERIFY(search.isFinding());
        QCOMPARE(outcome.reports, 0); // nothing is read before the event loop runs
        QTRY_COMPARE(outcome.reports, 1);
        QFETCH(qsizetype, foundLine);
        QFETCH(qsizetype, foundColumn);
        QCOMPARE(outcome.found, std::make_pair(foundLine, foundColumn));
        QVERIFY(!search.isFinding());
        // Lines read per pass are capped: a far match takes several passes.
        const qsizetype distance =
            backward ? (line >= foundLine ? line - foundLine : line + kLines - foundLine)
                     : (foundLine >= line ? foundLine - line : kLines - line + foundLine);
        QVERIFY(search.passes() - passesBefore >= distance / PaneSearch::kSliceLines);
    }

    void countAndMiss() {
        const std::unique_ptr<LineStore> store = bigStore();
        PaneSearch search;
        Outcome outcome(search);
        auto matcher = std::make_shared<TextMatcher>(kNeedle, Qt::CaseInsensitive);
        // Started so that a find and a count run on one search object at the same time with the
        // same matcher; its own result is not checked.
        search.find(*store, matcher, 0, 0, false);
        search.count(*store, matcher);
        QTRY_VERIFY(outcome.counted >= 0);
        QCOMPARE(outcome.counted, qsizetype(4));
        QVERIFY(search.passes() >= kLines / PaneSearch::kSliceLines);

        // A fresh Outcome starts at -1 again, so the wait below cannot be met by the earlier count
        // of 4.
        Outcome exact(search);
        search.count(*store, std::make_shared<TextMatcher>(kNeedle, Qt::CaseSensitive));
        QTRY_COMPARE(exact.counted, qsizetype(0));

        Outcome missing(search);
        search.find(*store, std::make_shared<TextMatcher>("absent", Qt::CaseInsensitive), 5, 0,
                    false);
        QTRY_VERIFY(missing.missed);
        QCOMPARE(missing.reports, 1);
    }

    // A search dropped before it ends reports nothing.
    void cancelReportsNothing() {
        const std::unique_ptr<LineStore> store = bigStore();
        PaneSearch search;
        Outcome outcome(search);
        // With an absent needle the find cannot stop early at a match, so it is likely still under
        // way when cancelled.
        auto matcher = std::make_shared<TextMatcher>("absent", Qt::CaseInsensitive);
        search.find(*store, matcher, 0, 0, false);
        search.count(*store, matcher);
        QTest::qWait(1);
        search.cancel();
        QVERIFY(!search.isFinding() && !search.isCounting());
        // Time for a pass queued before the cancel to show itself, if one were left.
        QTest::qWait(50);
        QCOMPARE(outcome.reports, 0);
        QCOMPARE(outcome.counted, qsizetype(-1));
    }

    void emptyStore() {
        LineStore store;
        PaneSearch search;
        Outcome outcome(search);
        auto matcher = std::make_shared<TextMatcher>("x", Qt::CaseInsensitive);
        search.find(store, matcher, 0, 0, true);
        search.count(store, matcher);
        QTRY_VERIFY(outcome.missed);
        QTRY_COMPARE(outcome.counted, qsizetype(0));
    }
};

QTEST_MAIN(TestPaneSearch)
#include "tst_panesearch.moc"
