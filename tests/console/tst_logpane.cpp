/*
 * Drives a LogPane through its public calls, its scroll bars and simulated mouse and key input,
 * then checks its text, selection, clipboard, scroll position and painted pixels. Lines go in with
 * addLine(), and expected results are built from the same strings beside it. The tests that look
 * at compressed lines pass smallChunks() to the pane and confirm through store().usage() or the
 * row numbers that old rows are involved. Painting is checked by grabbing the viewport and
 * counting pixels of a colour. The clipboard is the one thing shared by all tests, so it is
 * cleared before each.
 */
#include "console/consoleobjectnames.h"
#include "console/logpane.h"
#include "platform/qtplatform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using bw::LogPane;

namespace {

QFont courier() {
    return bw::courierFont();
}

// A pane as the console shows it: its size and font, on screen.
struct ShownPane {
    LogPane pane;
    ShownPane() {
        pane.setFont(courier());
        pane.resize(465, 305);
        pane.show();
    }
    // Numbering starts at 0 on every call, so a second batch needs another prefix if its lines are
    // to be told from the first.
    void add(int n, const QString& prefix = QStringLiteral("line ")) {
        for (int i = 0; i < n; ++i)
            pane.addLine(prefix + QString::number(i), Qt::darkCyan);
    }
};

// Chunks of half a kilobyte, one kept as it came: a few hundred lines put
// most of a pane in compressed chunks.
bw::LineStore::Limits smallChunks() {
    bw::LineStore::Limits limits;
    limits.chunkBytes = 512;
    limits.chunkLines = 16;
    limits.hotChunks = 1;
    limits.openChunks = 2;
    return limits;
}

// What a pane was given, line by line.
struct Fed {
    QStringList texts;
    QList<QColor> colours;
};

// Log lines of every kind: Latin-1, wider characters, empty lines and two
// lines longer than a chunk, in colours that change every few lines.
Fed feed(LogPane& pane, int n) {
    // The pane must be empty at the start, so that index i in the result is also line i. That
    // holds because the first text is not empty: an empty text added to an empty pane makes no
    // line and would shift all the rest.
    const QColor colours[] = {QColor(0, 128, 128), QColor(128, 0, 0), QColor(0, 0, 255)};
    Fed fed;
    for (int i = 0; i < n; ++i) {
        QString text;
        if (i == 100)
            text = QString(2000, u'x') + QStringLiteral(" long");
        else if (i == 150)
            text = QString(600, u'€');
        else if (i % 11 == 5)
            text = QString();
        else if (i % 7 == 0)
            text = QStringLiteral("€ %1 Zoë 日本").arg(i);
        else
            text = QStringLiteral("L 12/16/2026 - 23:13:32: \"Ann<12>\" say \"%1\"").arg(i);
        const QColor colour = colours[(i / 4) % 3];
        pane.addLine(text, colour);
        fed.texts << text;
        fed.colours << colour;
    }
    return fed;
}

// Where the mouse goes to point between column-1 and column of a line.
QPoint at(const LogPane& pane, int line, int column) {
    // The left edge of a column's cursor rectangle is the border before that character, and the
    // vertical centre keeps the point well inside the line. The result is in viewport coordinates
    // and follows scrolling, so take it just before use.
    const QRect r = pane.cursorRect(line, column);
    return QPoint(r.left(), r.center().y());
}

} // namespace

class TestLogPane : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and each data row. Text left by an earlier copy could
    // otherwise make a copy that did nothing look right.
    void init() { QApplication::clipboard()->clear(); }

    void addSequences_data() {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << QStringList{} << QStringList{};
        QTest::newRow("first line has no break before it") << QStringList{"a"} << QStringList{"a"};
        // Empty texts are dropped until the first real one arrives; after that each makes a line.
        // So "", "", "a" is one line, while "a", "", "" is three.
        QTest::newRow("empty text leaves an empty pane empty") << QStringList{""} << QStringList{};
        QTest::newRow("after an empty first text the next is the first line")
            << QStringList{"", "", "a"} << QStringList{"a"};
        QTest::newRow("empty later text is an empty line")
            << QStringList{"a", "", "", "b"} << QStringList{"a", "", "", "b"};
        QTest::newRow("pane may end with an empty line")
            << QStringList{"a", ""} << QStringList{"a", ""};
        QTest::newRow("markup is literal text")
            << QStringList{"<b>x</b> &amp; <img src=a>", "<!-- c -->"}
            << QStringList{"<b>x</b> &amp; <img src=a>", "<!-- c -->"};
        // € and ‰ lie outside Latin-1 and ÿ inside it, so both ways of keeping
        // text are used, in turn.
        QTest::newRow("windows-1252 characters") << QStringList{"ÿ Zoë", "€5 ‰", "ÿ", "“q” ÿ"}
                                                 << QStringList{"ÿ Zoë", "€5 ‰", "ÿ", "“q” ÿ"};
        QTest::newRow("a carriage return stays in its line")
            << QStringList{"-> abc\r", "x\ty"} << QStringList{"-> abc\r", "x\ty"};
    }
    void addSequences() {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        LogPane pane;
        for (const QString& text : added)
            pane.addLine(text, Qt::red);
        // The same content is asked for in four ways, as a list, a count, joined text and single
        // lines, and they must agree. {"a", ""} joins to "a" with one trailing line break.
        QCOMPARE(pane.lines(), expected);
        QCOMPARE(pane.lineCount(), expected.size());
        QCOMPARE(pane.toPlainText(), expected.join(u'\n'));
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(pane.line(i), expected.at(i));
        QCOMPARE(pane.line(expected.size()), QString());
    }

    void coloursPerLine() {
        LogPane pane;
        const QColor colours[] = {QColor(0, 128, 128), QColor(128, 0, 0), QColor(0, 0, 255),
                                  QColor(128, 128, 0)};
        pane.addLine(QString(), colours[1]); // nothing to colour yet
        pane.addLine("cyan", colours[0]);
        pane.addLine(QString(), colours[1]);
        pane.addLine("€ blue", colours[2]);
        pane.addLine("brown", colours[3]);
        QCOMPARE(pane.lineCount(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pane.lineColour(i), colours[i]);
        // An invalid colour tells "no such line" from a line that is black.
        QVERIFY(!pane.lineColour(-1).isValid());
        QVERIFY(!pane.lineColour(4).isValid());
    }

    // Many lines fill several chunks; a line longer than a chunk gets one of
    // its own and filling goes on where it was. Every line reads back whole.
    void manyAndLongLinesReadBack() {
        LogPane pane;
        QStringList expected;
        // Pane and list are filled together, so the long lines put in midway do not upset the row
        // numbers.
        auto add = [&](const QString& text) {
            pane.addLine(text, Qt::black);
            expected << text;
        };
        for (int i = 0; i < 3000; ++i) {
            // Alternating one and two bytes per character shifts alignment.
            const QString text = (i % 3 == 0 ? QStringLiteral("€") : QStringLiteral("a")) +
                                 QString::number(i).repeated(1 + i % 7);
            // At i = 9 the text is a euro sign and "999", since 1 + 9 % 7 is 3.
            add(text);
            if (i == 1000)
                add(QString(200000, u'x'));
            if (i == 2000)
                add(QString(70000, u'€'));
        }
        QCOMPARE(pane.lineCount(), expected.size());
        QCOMPARE(pane.lines(), expected);
        // The bound is the two long lines alone: 200000 characters at one byte and 70000 at two.
        QVERIFY(pane.memoryBytes() >= 200000 + 140000);
    }

    // Lines that went to compressed chunks read back as they were given.
    void coldLinesReadBack() {
        LogPane pane(smallChunks());
        const Fed fed = feed(pane, 400);
        // Without this the test could pass on lines that were never compressed.
        QVERIFY(pane.store().usage().coldLines > 300);
        QCOMPARE(pane.lineCount(), fed.texts.size());
        QCOMPARE(pane.lines(), fed.texts);
        QCOMPARE(pane.toPlainText(), fed.texts.join(u'\n'));
        for (int row : {399, 0, 150, 7, 100, 398, 5, 200}) {
            QCOMPARE(pane.line(row), fed.texts[row]);
            QCOMPARE(pane.lineColour(row), fed.colours[row]);
        }
        for (int row = 0; row < fed.texts.size(); ++row)
            QCOMPARE(pane.lineColour(row), fed.colours[row]);
    }

    void selectionAcrossColdAndHot_data() {
        QTest::addColumn<QList<int>>("range");
        QTest::newRow("from a cold line to the newest") << QList<int>{3, 10, 399, 4};
        QTest::newRow("across cold chunks") << QList<int>{20, 0, 80, 7};
        QTest::newRow("from inside a long line") << QList<int>{100, 1990, 152, 3};
        QTest::newRow("inside a wide long line") << QList<int>{150, 10, 150, 20};
        QTest::newRow("backwards, ending on an empty line") << QList<int>{390, 2, 5, 0};
        QTest::newRow("all") << QList<int>{0, 0, 400, 0};
    }
    void selectionAcrossColdAndHot() {
        QFETCH(QList<int>, range);
        LogPane pane(smallChunks());
        pane.setFont(courier());
        pane.resize(465, 305);
        pane.show();
        const Fed fed = feed(pane, 400);
        pane.setSelection(range[0], range[1], range[2], range[3]);

        int fromLine = range[0], fromColumn = range[1], toLine = range[2], toColumn = range[3];
        // Pairs compare by line first and by column only on equal lines, which is the order of
        // positions in the text. setSelection() gets the ends unswapped, as the pane has to cope
        // with either direction.
        if (std::pair(fromLine, fromColumn) > std::pair(toLine, toColumn)) {
            std::swap(fromLine, toLine);
            std::swap(fromColumn, toColumn);
        }
        if (toLine >= fed.texts.size()) {
            toLine = int(fed.texts.size()) - 1;
            toColumn = int(fed.texts.last().size());
        }
        QStringList parts = fed.texts.mid(fromLine, toLine - fromLine + 1);
        parts.last() = parts.last().left(toColumn);
        parts.first() = parts.first().mid(fromColumn);
        const QString expected = parts.join(u'\n');

        QCOMPARE(pane.selectedText(), expected);
        pane.copy();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        // Scrolled to where it starts, the selection is painted on cold lines.
        QPalette pal = pane.palette();
        // An unusual highlight colour, so that pixels found with it can be taken for selection and
        // not for text or background.
        pal.setColor(QPalette::Highlight, QColor(10, 200, 30));
        pane.setPalette(pal);
        // The vertical scroll bar counts in lines, so a line number can be used as its value.
        pane.verticalScrollBar()->setValue(fromLine);
        const QImage img = pane.viewport()->grab().toImage();
        int highlighted = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                highlighted += QColor(img.pixel(x, y)) == QColor(10, 200, 30) ? 1 : 0;
        QVERIFY(highlighted > 50);
        // Asked again because painting has read other chunks meanwhile, and that must not alter
        // what is selected.
        QCOMPARE(pane.selectedText(), expected);
    }

    void selectionSurvivesNewLines_data() {
        QTest::addColumn<QList<int>>("range");
        QTest::addColumn<QString>("selected");
        QTest::newRow("inside a line") << QList<int>{0, 0, 0, 5} << "alpha";
        // Columns are borders between characters: 6 is before the b of beta, and column 2 of the
        // third line ends after "ep".
        QTest::newRow("across lines") << QList<int>{0, 6, 2, 2} << "beta\ngamma delta\nep";
        QTest::newRow("backwards") << QList<int>{1, 5, 0, 6} << "beta\ngamma";
        QTest::newRow("on the last line") << QList<int>{2, 1, 2, 7} << "psilon";
        // Column 7 is the end of "epsilon" and of the whole pane at that moment. Lines added later
        // must not stretch a selection that ends there.
        QTest::newRow("to the end of the last line") << QList<int>{1, 6, 2, 7} << "delta\nepsilon";
        QTest::newRow("ends outside are pulled in")
            << QList<int>{-3, 0, 9, 99} << "alpha beta\ngamma delta\nepsilon";
        QTest::newRow("empty") << QList<int>{1, 2, 1, 2} << "";
    }
    void selectionSurvivesNewLines() {
        QFETCH(QList<int>, range);
        QFETCH(QString, selected);
        ShownPane s;
        s.pane.addLine("alpha beta", Qt::red);
        s.pane.addLine("gamma delta", Qt::red);
        s.pane.addLine("epsilon", Qt::red);
        s.pane.setSelection(range[0], range[1], range[2], range[3]);
        QCOMPARE(s.pane.selectedText(), selected);
        // A selection whose two ends are equal does not count as one.
        QCOMPARE(s.pane.hasSelection(), !selected.isEmpty());
        s.pane.addLine("zeta", Qt::blue);
        s.pane.addLine(QString(), Qt::blue);
        // Enough lines to scroll the selected ones out of view.
        s.add(200);
        QCOMPARE(s.pane.selectedText(), selected);
        QCOMPARE(s.pane.line(2), QStringLiteral("epsilon"));
        QCOMPARE(s.pane.line(3), QStringLiteral("zeta"));
        s.pane.clearSelection();
        QVERIFY(!s.pane.hasSelection());
        QCOMPARE(s.pane.selectedText(), QString());
    }

    void mouseDragSelectsAndCopies() {
        ShownPane s;
        // Mouse positions come from the layout, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&s.pane));
        s.pane.addLine("alpha beta", Qt::red);
        s.pane.addLine("gamma delta", Qt::darkGreen);
        s.pane.addLine("epsilon", Qt::blue);
        QWidget* vp = s.pane.viewport();

        QTest::mousePress(vp, Qt::LeftButton, {}, at(s.pane, 0, 6));
        QTest::mouseMove(vp, at(s.pane, 1, 3));
        // The release is two columns past the last move, and it is the release that fixes the end:
        // column 5 takes in all of "gamma".
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(s.pane, 1, 5));
        QCOMPARE(s.pane.selectedText(), QStringLiteral("beta\ngamma"));

        // A line arriving after the drag leaves the selection as it is.
        s.pane.addLine("zeta", Qt::red);
        QCOMPARE(s.pane.selectedText(), QStringLiteral("beta\ngamma"));

        QTest::keyClick(&s.pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta\ngamma"));

        // Shift+click moves the far end and keeps the near one.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, at(s.pane, 2, 3));
        QCOMPARE(s.pane.selectedText(), QStringLiteral("beta\ngamma delta\neps"));

        // A click without shift starts afresh and selects nothing.
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(s.pane, 1, 2));
        QVERIFY(!s.pane.hasSelection());

        // Dragging below the last line selects to its end.
        QTest::mousePress(vp, Qt::LeftButton, {}, at(s.pane, 2, 0));
        // The pointer is at column 2 sideways but far below the text. The whole of "zeta" is
        // selected, so below the last line the horizontal position does not count.
        QTest::mouseMove(vp, QPoint(at(s.pane, 3, 2).x(), at(s.pane, 3, 0).y() + 100));
        QTest::mouseRelease(vp, Qt::LeftButton, {},
                            QPoint(at(s.pane, 3, 2).x(), at(s.pane, 3, 0).y() + 100));
        QCOMPARE(s.pane.selectedText(), QStringLiteral("epsilon\nzeta"));

        // Copying with nothing selected leaves the clipboard alone.
        s.pane.clearSelection();
        s.pane.copy();
        // Still the text from the earlier Ctrl+C, as nothing was copied since then.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta\ngamma"));
    }

    void selectAllAndContextMenu() {
        ShownPane s;
        {
            // The caller owns the menu, hence the unique_ptr. Its actions are found by object
            // name, so the test does not depend on their captions.
            std::unique_ptr<QMenu> menu(s.pane.createStandardContextMenu());
            auto* all = menu->findChild<QAction*>(bw::consoleNames::selectAll);
            QVERIFY(all && !all->isEnabled()); // nothing to select yet
        }
        s.pane.selectAll();
        // Selecting all of an empty pane leaves no selection, in line with the disabled menu
        // action.
        QVERIFY(!s.pane.hasSelection());

        s.pane.addLine("one", Qt::red);
        s.pane.addLine(QString(), Qt::red);
        s.pane.addLine("€ three", Qt::red);
        QTest::keyClick(&s.pane, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(s.pane.selectedText(), QStringLiteral("one\n\n€ three"));

        s.pane.clearSelection();
        std::unique_ptr<QMenu> menu(s.pane.createStandardContextMenu());
        auto* copy = menu->findChild<QAction*>(bw::consoleNames::copy);
        auto* all = menu->findChild<QAction*>(bw::consoleNames::selectAll);
        QVERIFY(copy && all);
        QVERIFY(!copy->isEnabled());
        // Works through the action itself, which shows that the menu entry is connected to the
        // pane.
        all->trigger();
        QCOMPARE(s.pane.selectedText(), s.pane.toPlainText());
        // A new menu is made because the selection has changed since the first one, and its copy
        // action must now be enabled.
        std::unique_ptr<QMenu> again(s.pane.createStandardContextMenu());
        auto* copy2 = again->findChild<QAction*>(bw::consoleNames::copy);
        QVERIFY(copy2->isEnabled());
        copy2->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\n\n€ three"));
    }

    void showsTheNewestLine() {
        ShownPane s;
        QScrollBar* v = s.pane.verticalScrollBar();
        s.add(500);
        QVERIFY(v->maximum() > 0);
        QVERIFY(s.pane.isAtBottom());

        // Scrolled up by the operator, the next line still brings the view down.
        v->setValue(0);
        QVERIFY(!s.pane.isAtBottom());
        s.pane.addLine("newest", Qt::red);
        QVERIFY(s.pane.isAtBottom());
        // Being at the bottom is not enough: the last line must also be visible down to its lower
        // edge, not cut off by the viewport.
        QVERIFY(s.pane.cursorRect(s.pane.lineCount() - 1, 0).bottom() <
                s.pane.viewport()->height());

        // Lines added while the pane is hidden are in view when it shows again.
        s.pane.hide();
        s.add(300, QStringLiteral("hidden "));
        s.pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.pane));
        QVERIFY(s.pane.isAtBottom());
        // 500 lines, "newest" and 300 hidden ones make 801, so the last index is 800.
        QCOMPARE(s.pane.lineCount(), 801);
        QCOMPARE(s.pane.line(800), QStringLiteral("hidden 299"));
    }

    // A pane filled before it was ever shown opens on its newest line.
    void filledBeforeFirstShown() {
        LogPane pane;
        pane.setFont(courier());
        pane.resize(465, 305);
        for (int i = 0; i < 400; ++i)
            pane.addLine(QString::number(i), Qt::black);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Shows that the lines do not fit in the view, since a pane without any scroll range would
        // be at its bottom anyway.
        QVERIFY(pane.verticalScrollBar()->maximum() > 0);
        QVERIFY(pane.isAtBottom());
        const QRect last = pane.cursorRect(399, 0);
        // Both edges are checked, so the newest line is neither above the view nor cut off below
        // it.
        QVERIFY(last.top() >= 0);
        QVERIFY(last.bottom() < pane.viewport()->height());
    }

    // Scrolled back to lines in compressed chunks, the pane paints them in
    // their colours.
    void paintsColdLines() {
        LogPane pane(smallChunks());
        pane.setFont(courier());
        pane.resize(465, 305);
        pane.show();
        // There must be more red lines than the view is high, or blue ones would show below them
        // once it is scrolled to the top. The euro sign makes these lines wide, so wide text is
        // painted from cold chunks too.
        for (int i = 0; i < 40; ++i)
            pane.addLine("RRRRRRRRRR €", QColor(255, 0, 0));
        for (int i = 0; i < 400; ++i)
            pane.addLine("BBBBBBBBBB", QColor(0, 0, 255));
        QVERIFY(pane.store().usage().hotLines < 100);
        // Thresholds are used because smoothed glyph edges are blended with the background and
        // seldom have the exact colour. A white background is not counted, since its green is 255.
        auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; };
        auto bluish = [](QColor c) { return c.blue() > 200 && c.red() < 120 && c.green() < 120; };
        auto count = [&](auto test) {
            const QImage img = pane.viewport()->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += test(QColor(img.pixel(x, y))) ? 1 : 0;
            return n;
        };
        // The view follows new lines, so before scrolling it shows the blue ones alone.
        QVERIFY(count(bluish) > 100);
        QCOMPARE(count(reddish), 0);
        pane.verticalScrollBar()->setValue(0);
        QVERIFY(count(reddish) > 100);
        QCOMPARE(count(bluish), 0);
    }

    void keysAndWheelScroll() {
        ShownPane s;
        s.add(500);
        QScrollBar* v = s.pane.verticalScrollBar();
        const int bottom = v->value();
        // The expected values build on each other: a page up, one line up and a page down end one
        // line above the bottom. A page is the scroll bar's own page step.
        QTest::keyClick(&s.pane, Qt::Key_PageUp);
        QCOMPARE(v->value(), bottom - v->pageStep());
        QTest::keyClick(&s.pane, Qt::Key_Up);
        QCOMPARE(v->value(), bottom - v->pageStep() - 1);
        QTest::keyClick(&s.pane, Qt::Key_PageDown);
        QCOMPARE(v->value(), bottom - 1);
        QTest::keyClick(&s.pane, Qt::Key_Home);
        QCOMPARE(v->value(), 0);
        QTest::keyClick(&s.pane, Qt::Key_Down);
        QCOMPARE(v->value(), 1);
        QTest::keyClick(&s.pane, Qt::Key_End);
        QVERIFY(s.pane.isAtBottom());

        const QPoint centre = s.pane.viewport()->rect().center();
        // An angle of 120 is one notch of a usual wheel, and a positive one scrolls up. How many
        // lines that makes depends on the system's setting, so the check below asks merely for a
        // smaller value.
        QWheelEvent wheel(centre, s.pane.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.pane.viewport(), &wheel);
        QVERIFY(v->value() < bottom);
    }

    void typingChangesNothing() {
        ShownPane s;
        s.pane.addLine("alpha", Qt::red);
        s.pane.addLine("beta", Qt::red);
        // With text selected, and with something to paste, the keys below would replace or delete
        // it in an editable field. Afterwards both the lines and the selection must be as before.
        s.pane.setSelection(0, 1, 0, 3);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QVERIFY(s.pane.isReadOnly());
        QTest::keyClicks(&s.pane, "zzz");
        QTest::keyClick(&s.pane, Qt::Key_Backspace);
        QTest::keyClick(&s.pane, Qt::Key_Delete);
        QTest::keyClick(&s.pane, Qt::Key_Return);
        QTest::keyClick(&s.pane, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&s.pane, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(s.pane.lines(), (QStringList{"alpha", "beta"}));
        QCOMPARE(s.pane.selectedText(), QStringLiteral("lp"));
    }

    void longLinesScrollSideways() {
        ShownPane s;
        QScrollBar* h = s.pane.horizontalScrollBar();
        s.pane.addLine("short", Qt::red);
        // A line that fits leaves no sideways range.
        QCOMPARE(h->maximum(), 0);
        const QString wide(300, u'w');
        s.pane.addLine(wide, Qt::red);
        const int textWidth = QFontMetrics(s.pane.font()).horizontalAdvance(wide);
        QVERIFY(h->maximum() > 0);
        // Range plus viewport width is the width that can be reached. It has to cover the longest
        // line, or its end could not be seen, and may exceed it by up to 40 pixels.
        QVERIFY(h->maximum() + s.pane.viewport()->width() >= textWidth);
        QVERIFY(h->maximum() + s.pane.viewport()->width() <= textWidth + 40);
        // Lines keep coming without moving the view sideways.
        h->setValue(100);
        s.pane.addLine("short again", Qt::red);
        QCOMPARE(h->value(), 100);
        // Scrolled sideways, the mouse still picks the right column.
        QWidget* vp = s.pane.viewport();
        // The view is shifted by 100 pixels here, so a pane that forgot to add the offset would
        // pick columns too far to the left.
        QTest::mousePress(vp, Qt::LeftButton, {}, at(s.pane, 1, 20));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(s.pane, 1, 30));
        QCOMPARE(s.pane.selectedText(), QString(10, u'w'));
    }

    // Each line is drawn in its colour on the pane's base colour, and the
    // selection is shown in the highlight colour.
    void paintsLinesInTheirColours() {
        ShownPane s;
        QPalette pal = s.pane.palette();
        // Base and highlight get exact, distinct colours, so they can be compared for equality,
        // while text needs the looser tests below.
        pal.setColor(QPalette::Base, QColor(255, 255, 225));
        pal.setColor(QPalette::Highlight, QColor(10, 200, 30));
        s.pane.setPalette(pal);
        s.pane.addLine("RRRRRRRRRR", QColor(255, 0, 0));
        s.pane.addLine("BBBBBBBBBB", QColor(0, 0, 255));
        // Takes an image of one line's height and 200 pixels width. It is a snapshot, so it has to
        // be taken again after anything changes.
        auto strip = [&](int line) {
            const QRect r = s.pane.cursorRect(line, 0);
            return s.pane.viewport()->grab(QRect(0, r.top(), 200, r.height())).toImage();
        };
        auto count = [](const QImage& img, auto test) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += test(QColor(img.pixel(x, y))) ? 1 : 0;
            return n;
        };
        auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; };
        auto bluish = [](QColor c) { return c.blue() > 200 && c.red() < 120 && c.green() < 120; };
        auto base = [](QColor c) { return c == QColor(255, 255, 225); };
        auto highlight = [](QColor c) { return c == QColor(10, 200, 30); };

        const QImage first = strip(0);
        const QImage second = strip(1);
        QVERIFY(count(first, reddish) > 10);
        // No pixel of the neighbouring colour may appear, which also shows that a line does not
        // paint outside its own height.
        QCOMPARE(count(first, bluish), 0);
        QVERIFY(count(second, bluish) > 10);
        QCOMPARE(count(second, reddish), 0);
        // More than half of the strip must be plain background, so a line drawn as a filled block
        // would fail.
        QVERIFY(count(first, base) > first.width() * first.height() / 2);
        QCOMPARE(count(first, highlight), 0);

        s.pane.setSelection(0, 2, 0, 6);
        QVERIFY(count(strip(0), highlight) > 10);
        QCOMPARE(count(strip(1), highlight), 0);
    }
};

// Widgets and the clipboard need a full application object, which this macro creates before the
// tests run.
QTEST_MAIN(TestLogPane)
#include "tst_logpane.moc"
