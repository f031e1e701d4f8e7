/*
 * Checks what an operator sees and does in the console window: its controls, the two log panes,
 * the command line, the shortcut list and the player menu. Each test function builds its own
 * ConsoleRig, finds the real widgets by object name, feeds them lines or simulated keys and mouse
 * events, and reads the result back from the widgets. No test here runs the connection sequence,
 * so a command that is sent has nowhere to go and ends as a red line. Tests with a twin ending in
 * _data run once for each row the twin adds.
 */
#include "console/localcommands.h"
#include "support/consolerig.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace bw;
using test::ConsoleRig;

class TestConsoleWindow : public QObject {
    Q_OBJECT
private slots:
    // A survey of the window as built: size limits, named widgets, stacking, fonts, shortcut rows,
    // tab order and the player menu. It compares whole lists, so a widget or menu entry added
    // later has to be entered here too.
    void controls() {
        ConsoleRig rig;
        QWidget* w = rig.window.get();
        QCOMPARE(w->objectName(), QString(consoleNames::consoleWindow));
        QCOMPARE(w->windowTitle(), QStringLiteral("Bellwick - [Quire]Vantor"));
        // The window starts at the least size it can be, about the design's
        // client area with the status line under it; it can grow and be
        // maximised.
        QCOMPARE(w->size(), w->minimumSize());
        // A window of fixed size would have a maximum equal to its minimum and fail the next
        // check, even with the maximise button there.
        QVERIFY(w->minimumWidth() >= 700 && w->minimumHeight() >= 350);
        QVERIFY(w->maximumSize().width() > 2000 && w->maximumSize().height() > 2000);
        QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The name is also the failure message, so a missing widget is reported by its name.
        for (const char* name :
             {consoleNames::mainPane, consoleNames::chatPane, consoleNames::commandLine,
              consoleNames::mapList, consoleNames::shortcutList, consoleNames::playerTable,
              consoleNames::playerFilter, consoleNames::statusLine, consoleNames::findBar})
            QVERIFY2(rig.find<QWidget>(name), name);
        QCOMPARE(rig.session().rcon().objectName(), QString(consoleNames::rconClient));
        // The player table holds every id itself: no hidden lists beside it
        // (the table's headers are its own).
        QStringList views;
        // findChildren searches the whole tree, and QHeaderView is itself a QAbstractItemView;
        // without the cast the table's headers would be counted as lists.
        for (const QAbstractItemView* v : w->findChildren<QAbstractItemView*>()) {
            if (!qobject_cast<const QHeaderView*>(v))
                views << v->objectName();
        }
        // Both lists are sorted because only the set of views matters, not the order of their
        // creation. Sorting keeps duplicates, so a second view under a known name still fails.
        views.sort();
        QStringList expectedViews = {consoleNames::mapList, consoleNames::shortcutList,
                                     consoleNames::playerTable, consoleNames::completions};
        expectedViews.sort();
        QCOMPARE(views, expectedViews);

        // The main log lies in front of the chat pane, exactly over it.
        QCOMPARE(rig.mainPane()->parentWidget(), rig.chatPane()->parentWidget());
        // Qt draws siblings in the order of the children list, the last on top, so a higher index
        // means in front. Both panes are in this list, since their parents were just found equal.
        const QObjectList kids = rig.mainPane()->parentWidget()->children();
        QVERIFY(kids.indexOf(rig.mainPane()) > kids.indexOf(rig.chatPane()));
        // The geometries are compared only once the window is exposed; before that, the children's
        // places may not be settled.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(rig.chatPane()->geometry(), rig.mainPane()->geometry());

        // This array serves twice: for the font check, where order is of no account, and as the
        // expected tab order, where it is. A new entry must stand at its place in the tab order.
        const char* const tabbed[] = {consoleNames::commandLine,  consoleNames::mainPane,
                                      consoleNames::mapList,      consoleNames::chatPane,
                                      consoleNames::shortcutList, consoleNames::playerTable};
        for (const char* name : tabbed) {
            const QFont f = rig.find<QWidget>(name)->font();
            QCOMPARE(f.family(), QStringLiteral("Courier"));
            QCOMPARE(f.pointSizeF(), 9.75);
            // QFont gives back the family that was asked for, even where it is not installed.
            // QFontInfo tells of the font really found, so this line catches a substitute with
            // letters of uneven width.
            QVERIFY2(QFontInfo(f).fixedPitch(), name);
        }

        auto* shortcuts = rig.find<QListWidget>(consoleNames::shortcutList);
        QStringList rows;
        for (int i = 0; i < shortcuts->count(); ++i)
            rows << shortcuts->item(i)->text();
        // shortcutDoubleClick picks rows 0, 6 and 9 of this list by number, counted from zero; a
        // change of order here has to be carried over to its data.
        QCOMPARE(rows, ConsoleWindow::shortcuts());
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows.at(9), QStringLiteral("tfc_clanbattle_ceasefire"));

        // Tab order from the command line, through the panes and the lists.
        QStringList expectedOrder;
        for (const char* name : tabbed)
            expectedOrder << QLatin1String(name);
        // The focus chain is a ring through every widget of the window, so those not in the list
        // are stepped over. The walk starts at the command line, which is itself listed, so the
        // inner loop stops there at the latest.
        QStringList order;
        QWidget* f = rig.commandLine();
        for (qsizetype i = 0; i < expectedOrder.size(); ++i) {
            order << f->objectName();
            f = f->nextInFocusChain();
            while (f && !expectedOrder.contains(f->objectName()))
                f = f->nextInFocusChain();
        }
        QCOMPARE(order, expectedOrder);

        auto* popup = rig.find<QMenu>(consoleNames::playerMenu);
        QVERIFY(popup);
        // Separators become "-" so that the grouping is compared as well. The texts keep their
        // ampersands, which makes the access keys part of the check.
        QStringList items;
        for (QAction* a : popup->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items,
                 (QStringList{"&Cancel", "-", "&Kick", "Kick with &reason...", "-",
                              "&Ban and kick (permanent)", "Ban and kick &for", "Ban &address", "-",
                              "Copy &name", "Copy &unique id", "Copy a&ddress", "-", "Ba&ns..."}));
        QCOMPARE(popup->defaultAction()->objectName(), QString(consoleNames::cancelAction));
    }

    // What the session reports reaches the pane with its prefix and colour;
    // the server's text stays text, markup and all.
    void linesOrderAndColours() {
        ConsoleRig rig;
        LogPane* pane = rig.mainPane();
        rig.window->line(LineKind::Blank, QString()); // empty pane stays empty
        QCOMPARE(pane->lines(), QStringList{});
        rig.window->line(LineKind::Banner, "first");
        rig.window->line(LineKind::Blank, QString());
        rig.window->line(LineKind::Answer, "<b>x</b> <img src=a>");
        rig.window->line(LineKind::Error, "Bad rcon!");
        QCOMPARE(pane->lines(),
                 (QStringList{"first", "", "-> <b>x</b> <img src=a>", "!> Bad rcon!"}));
        // Text taken as HTML would lose its tags here.
        QCOMPARE(pane->toPlainText(),
                 QStringLiteral("first\n\n-> <b>x</b> <img src=a>\n!> Bad rcon!"));
        QCOMPARE(pane->lineColour(0), QColor(0, 128, 128));
        QCOMPARE(pane->lineColour(2), QColor(128, 0, 128));
        QCOMPARE(pane->lineColour(3), QColor(128, 0, 0));
        // The two panes must not leak into each other: the console lines leave the chat pane
        // empty, and the chat line after them leaves the main pane at four lines.
        QVERIFY(rig.chatPane()->lines().isEmpty());
        rig.window->chat({"Ann", "hi", true, false});
        QCOMPARE(rig.chatPane()->lines(), QStringList{"(TEAM) Ann:           hi"});
        QCOMPARE(rig.chatPane()->lineColour(0), QColor(0, 128, 0));
        QCOMPARE(pane->lineCount(), 4);
    }

    // The operator's selection survives new lines and the pane cannot be typed into.
    void selectionIsNeverOverwritten() {
        ConsoleRig rig;
        LogPane* pane = rig.mainPane();
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        rig.window->line(LineKind::Banner, "alpha beta");
        pane->setSelection(0, 0, 0, 5);
        rig.window->line(LineKind::Banner, "gamma");
        QCOMPARE(pane->selectedText(), QStringLiteral("alpha"));
        QCOMPARE(pane->lines(), (QStringList{"alpha beta", "gamma"}));

        // A selection dragged with the mouse across lines stays as well, and
        // Ctrl+C copies it.
        auto point = [pane](int line, int column) {
            // Gives the viewport pixel at the left edge of a column, half way down its line, so a
            // press there falls just before that character.
            const QRect r = pane->cursorRect(line, column);
            return QPoint(r.left(), r.center().y());
        };
        // Column 6 of "alpha beta" is the b, and column 3 of "gamma" lies after "gam". The move
        // stops at column 2, so the last letter comes from the place of the release.
        QTest::mousePress(pane->viewport(), Qt::LeftButton, {}, point(0, 6));
        QTest::mouseMove(pane->viewport(), point(1, 2));
        QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, point(1, 3));
        QCOMPARE(pane->selectedText(), QStringLiteral("beta\ngam"));
        // One new line goes to each pane, as either could disturb the selection.
        rig.window->line(LineKind::Banner, "delta");
        rig.window->chat({"Ann", "hi", false, false});
        QCOMPARE(pane->selectedText(), QStringLiteral("beta\ngam"));
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta\ngam"));

        QVERIFY(pane->isReadOnly());
        // The selection is still there while these keys arrive, so an editable pane would replace
        // it with the letters and the line check would fail.
        QTest::keyClicks(pane, "zzz");
        QCOMPARE(pane->lines(), (QStringList{"alpha beta", "gamma", "delta"}));
    }

    // "before" is put into the line directly, "typed" goes in key by key with \r for Return.
    // "echoes" holds the main pane's lines that begin with "<- ", and "about" how often the about
    // box was shown.
    void commandLine_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("echoes");
        QTest::addColumn<bool>("mainShown");
        QTest::addColumn<int>("about");
        QTest::newRow("! on empty line") << ""
                                         << "!"
                                         << "say " << QStringList{} << true << 0;
        QTest::newRow("! then text") << ""
                                     << "!hi"
                                     << "say hi" << QStringList{} << true << 0;
        QTest::newRow("! inside text is a character") << "a"
                                                      << "!"
                                                      << "a!" << QStringList{} << true << 0;
        QTest::newRow("text hides the main pane") << "text"
                                                  << "\r"
                                                  << "" << QStringList{} << false << 0;
        QTest::newRow("about") << "about"
                               << "\r"
                               << "" << QStringList{} << true << 1;
        QTest::newRow("help is not sent") << "help"
                                          << "\r"
                                          << "" << QStringList{} << true << 0;
        // This row and the next two show that a local command must be the whole line, in the same
        // small letters and with no space before it; otherwise the line is sent and echoed as
        // typed.
        QTest::newRow("help with a word after it is sent")
            << "help me"
            << "\r"
            << "" << QStringList{"<- help me"} << true << 0;
        QTest::newRow("other capitals are sent") << "Text"
                                                 << "\r"
                                                 << "" << QStringList{"<- Text"} << true << 0;
        QTest::newRow("leading space is sent") << " all"
                                               << "\r"
                                               << "" << QStringList{"<-  all"} << true << 0;
        // The echo of an empty line is the prefix alone, so its trailing space counts, both here
        // and in the filter that collects the echoes.
        QTest::newRow("empty line is sent") << ""
                                            << "\r"
                                            << "" << QStringList{"<- "} << true << 0;
        QTest::newRow("sent unchanged") << "sv_gravity 800 "
                                        << "\r"
                                        << "" << QStringList{"<- sv_gravity 800 "} << true << 0;
    }
    void commandLine() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        ConsoleRig rig;
        QLineEdit* line = rig.commandLine();
        line->setText(before);
        line->setCursorPosition(before.size());
        // Keys go in one at a time because the meaning of "!" depends on what the line holds at
        // that moment: first in an empty line it turns into "say ", after "a" it stays a
        // character.
        for (const QChar c : typed) {
            if (c == u'\r')
                QTest::keyClick(line, Qt::Key_Return);
            else
                QTest::keyClicks(line, QString(c));
        }
        // QTEST compares with the current row's column of that name, which is why only "before"
        // and "typed" are fetched above.
        QTEST(line->text(), "after");
        // For the rows that end in a say line the cursor must stand behind the four characters of
        // "say ". Were it left inside them, the h and i of "!hi" would split the word.
        if (QStringLiteral("say ").startsWith(line->text().left(4)) &&
            line->text().startsWith("say "))
            QVERIFY(line->cursorPosition() >= 4);
        QStringList echoes;
        for (const QString& l : rig.mainPane()->lines()) {
            if (l.startsWith("<- "))
                echoes << l;
        }
        QTEST(echoes, "echoes");
        // isHidden tells whether the pane itself was hidden and needs no window on screen. This
        // test never shows the window, and isVisible is false for every child of a window that is
        // not shown.
        QTEST(!rig.mainPane()->isHidden(), "mainShown");
        QTEST(rig.aboutShown, "about");
        // A command that had no channel to go out on says so in red.
        if (!echoes.isEmpty()) {
            QCOMPARE(rig.mainPane()->lines().last().left(3), QStringLiteral("!> "));
            QCOMPARE(rig.mainPane()->lineColour(rig.mainPane()->lines().size() - 1),
                     QColor(128, 0, 0));
        }
    }

    // Help lists every local command with its line of help, from the one
    // table; the console names them all when it opens.
    void helpAndNoticeListEveryLocalCommand() {
        ConsoleRig rig;
        rig.window->load();
        const QStringList opening = rig.mainPane()->lines();
        QVERIFY2(opening.contains(localCommandsNotice()), qPrintable(opening.join('\n')));
        rig.commandLine()->setText(QStringLiteral("help"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        const QStringList lines = rig.mainPane()->lines();
        // The expected words come from the table itself, so a command added there is checked here
        // with no change to the test.
        for (const LocalCommandEntry& e : localCommands()) {
            // The space after the word keeps a command from passing on the line of a longer one
            // that begins with the same letters. The gap between word and help is left free, so
            // the columns may be aligned differently.
            const auto listed = std::find_if(lines.begin(), lines.end(), [&e](const QString& l) {
                return l.trimmed().startsWith(e.word.toString() + u' ') &&
                       l.endsWith(e.help.toString());
            });
            QVERIFY2(listed != lines.end(), qPrintable(e.word.toString()));
        }
    }

    // Lines keep arriving while the main pane is hidden; "all" shows them all.
    void textAndAllSwitchPanes() {
        ConsoleRig rig;
        rig.window->show();
        QLineEdit* line = rig.commandLine();
        auto run = [&](const QString& cmd) {
            line->setText(cmd);
            QTest::keyClick(line, Qt::Key_Return);
        };
        run("text");
        QVERIFY(rig.mainPane()->isHidden());
        QVERIFY(rig.chatPane()->isVisible());
        rig.window->line(LineKind::Banner, "while hidden");
        // Each command is given twice in the end, to show that it sets a state and does not toggle
        // it.
        run("text");
        QVERIFY(rig.mainPane()->isHidden());
        run("all");
        QVERIFY(rig.mainPane()->isVisible());
        run("all");
        QVERIFY(rig.mainPane()->isVisible());
        // The only line is the one written while the pane was hidden, so the four commands left no
        // echo.
        QCOMPARE(rig.mainPane()->lines(), QStringList{"while hidden"});
    }

    void shortcutDoubleClick_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty line") << "" << 6 << "sv_gravity ";
        // The shortcut is added as it stands: "abc" and "mp_footsteps " make "abcmp_footsteps ".
        QTest::newRow("appended without a space") << "abc" << 0 << "abcmp_footsteps ";
        QTest::newRow("ceasefire has no trailing space") << "" << 9 << "tfc_clanbattle_ceasefire";
    }
    void shortcutDoubleClick() {
        QFETCH(QString, before);
        QFETCH(int, row);
        ConsoleRig rig;
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* list = rig.find<QListWidget>(consoleNames::shortcutList);
        rig.commandLine()->setText(before);
        // The list gets the focus first, so the last check proves that the double click moved it
        // to the command line.
        list->setFocus();
        const QRect r = list->visualItemRect(list->item(row));
        // visualItemRect is in viewport coordinates, which scrolling changes, so the point to
        // click is worked out after the row has been brought into view.
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        Q_UNUSED(r);
        // The single click must insert nothing; if it did, the shortcut would stand in the line
        // more than once.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTEST(rig.commandLine()->text(), "after");
        QCOMPARE(rig.commandLine()->cursorPosition(), rig.commandLine()->text().size());
        QVERIFY(rig.commandLine()->hasFocus());
    }

    // A press of any button anywhere over the player list opens the menu.
    void playerMenuOpensOnAnyButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    // Only a press is sent, with no release, so the menu has to open on the press itself. The wait
    // allows for one that opens from the event loop.
    void playerMenuOpensOnAnyButton() {
        QFETCH(Qt::MouseButton, button);
        ConsoleRig rig;
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* players = rig.find<QAbstractItemView>(consoleNames::playerTable);
        auto* popup = rig.find<QMenu>(consoleNames::playerMenu);
        QTest::mousePress(players->viewport(), button, {}, QPoint(50, 90)); // below any row
        QTRY_VERIFY(popup->isVisible());
        // An open popup takes the application's mouse and keyboard input, so it is closed before
        // the rig goes and the next row begins.
        popup->hide();
    }
};

// Supplies main with a QApplication, which the widgets need. The include after it brings in the
// moc code, needed because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestConsoleWindow)
#include "tst_consolewindow.moc"
