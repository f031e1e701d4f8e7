// The operator's tools in the console window: history, completion, find,
// save, session log, status line, the local commands that reach beyond the
// window, and a window that fits.

#include "console/findbar.h"
#include "console/panesaver.h"
#include "console/sessionlog.h"
#include "practice/practiceserver.h"
#include "session/quietquery.h"
#include "session/serverwords.h"
#include "support/consolerig.h"
#include "support/filemode.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

using namespace bw;
using test::ConsoleRig;

namespace {

// Keys go in one at a time, as from a keyboard, so history, search and completion see real key
// events; Return then submits the line. Tests that want text on the line without submitting it
// call keyClicks or setText directly.
void type(QLineEdit* line, const QString& command) {
    QTest::keyClicks(line, command);
    QTest::keyClick(line, Qt::Key_Return);
}

// The window shown and active, so its shortcuts answer.
void activate(QWidget* w) {
    // isVisible() and hasFocus() answer true just for a window that is on the screen and active,
    // so tests that check either call this first. QVERIFY returns from this helper alone: on a
    // timeout the test is marked failed, but its caller runs on.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// The text is split at newlines, so a file that ends with one gives an empty last element:
// "a\nb\n" becomes {"a", "b", ""}. Expected lists therefore end in "", and expected sizes are one
// more than the number of lines.
QStringList fileLines(const QString& path) {
    QFile f(path);
    // A missing file gives one recognisable element instead of an empty list. A QCOMPARE then
    // prints "(missing)", and a QTRY_COMPARE simply goes on polling until the file appears.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(missing)")};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

// The commands that went to the server, read back from the main pane, where a sent command stands
// behind "<- ". The three characters of that mark are cut off, so "<- users" gives "users"; lines
// with another mark are left out.
QStringList sent(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines) {
        if (l.startsWith("<- "))
            out << l.mid(3);
    }
    return out;
}

// A practice server on the loopback address for tests that need real answers. It lives as long as
// the test's local variable, so declare it before the ConsoleRig: locals are destroyed in reverse
// order, and the window then goes before its server.
struct Practice {
    Practice() {
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The number
        // is known after start(), which is why target() asks the server for it.
        server.setPort(0);
        server.setPassword(QStringLiteral("s3cret"));
        server.setMaps({QStringLiteral("crossfire"), QStringLiteral("datacore")});
        if (!server.start())
            qFatal("practice server did not start");
    }
    QString target() const { return QStringLiteral("127.0.0.1:%1 s3cret").arg(server.port()); }
    practice::PracticeServer server;
};

} // namespace

// Each private slot is a test that Qt Test finds by name and runs in order; a slot ending in _data
// supplies the rows for its namesake. The class has no fields, so tests share nothing through it
// and each builds the rig, folder or server it needs.
class TestWorkbench : public QObject {
    Q_OBJECT
private slots:
    // --- history -----------------------------------------------------------

    void upAndDownWalkTheHistory() {
        ConsoleRig rig;
        QLineEdit* line = rig.commandLine();
        for (const char* c : {"users", "maps *", "text", "all"})
            type(line, QString::fromLatin1(c));
        // An unfinished command, left unsent, that the walk through the history has to keep and
        // give back at the end.
        QTest::keyClicks(line, "sv_gr");
        QTest::keyClick(line, Qt::Key_Up);
        QCOMPARE(line->text(), QStringLiteral("all"));
        // The cursor stands behind the recalled text ("all" is three characters), so typing goes
        // on at its end.
        QCOMPARE(line->cursorPosition(), 3);
        QTest::keyClick(line, Qt::Key_Up);
        // Two more steps back pass "text" and stop on "maps *".
        QTest::keyClick(line, Qt::Key_Up);
        QCOMPARE(line->text(), QStringLiteral("maps *"));
        QTest::keyClick(line, Qt::Key_Up);
        QTest::keyClick(line, Qt::Key_Up); // past the oldest: stays
        QCOMPARE(line->text(), QStringLiteral("users"));
        QTest::keyClick(line, Qt::Key_Down);
        QCOMPARE(line->text(), QStringLiteral("maps *"));
        // From "maps *" three steps down go to "text", to "all", and then past the newest entry to
        // the draft.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(line, Qt::Key_Down);
        QCOMPARE(line->text(), QStringLiteral("sv_gr"));
        // A recalled command is sent as it stands.
        QTest::keyClick(line, Qt::Key_Up);
        // Three Ups from the draft again reach "maps *", by way of "all" and "text".
        QTest::keyClick(line, Qt::Key_Up);
        QTest::keyClick(line, Qt::Key_Up);
        QTest::keyClick(line, Qt::Key_Return);
        // "text" and "all" were typed too and are in the history, but they switch panes locally
        // and are not sent. The second "maps *" is the recalled one.
        QCOMPARE(sent(rig.lines()), (QStringList{"users", "maps *", "maps *"}));
    }

    // Per server and across a restart; the password is never in the file.
    // A history file that cannot be written is said once, in red, not for
    // every command; the commands still go.
    void historyThatCannotBeWritten() {
        // A plain file stands where a folder is needed, so creating "not-a-folder/history" fails
        // for every user, root included. Taking away write permission would not stop root.
        QTemporaryDir dir;
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ConsoleRig rig;
        // The values are the friendly name, the history folder, the session log folder and whether
        // to read the server's word lists. An empty folder leaves that feature off.
        rig.window->setWorkbench({"Home", dir.filePath("not-a-folder/history"), {}, false, {}});
        for (const char* command : {"users", "status"}) {
            rig.commandLine()->setText(command);
            QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        }
        // Two commands were entered and both failed to reach the file, yet one message is
        // expected.
        QCOMPARE(rig.lines().filter(QStringLiteral("!> History not saved: ")).size(), 1);
        // "status" is the second command, entered after the first failure, so its presence shows
        // that a failed write does not hold commands back.
        QVERIFY(rig.lines().contains(QStringLiteral("<- status")));
    }

    // Two windows in turn use one history folder. The first is closed and destroyed at the end of
    // the inner block, so what the second recalls can have come from the file alone.
    void historyOutlivesTheWindow() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Marrowvale/history");
        const QString target = QStringLiteral("Example.org:27015 s3cret");
        {
            ConsoleRig rig(target);
            rig.window->setWorkbench({"Home", folder, {}, false, {}});
            // Six commands go in and two may be kept. The first rcon_password line and "say
            // s3cret!" contain the password from the target; the second rcon_password line sets
            // "next1", so the "say next1" after it must be held back as well. The secret counts
            // wherever it stands in the line.
            for (const char* c : {"users", "rcon_password s3cret", "say s3cret!", "sv_gravity 800",
                                  "rcon_password next1", "say next1"})
                type(rig.commandLine(), QString::fromLatin1(c));
            rig.window->close();
        }
        // The window was given "Example.org" and the path is asked for with "example.org". Both
        // have to lead to the same file, because host names do not depend on case.
        const QString path = CommandHistory::fileFor(folder, "example.org", "27015");
        QCOMPARE(fileLines(path), (QStringList{"users", "sv_gravity 800", ""}));
        // Read and write for the owner alone on the file, and access for the owner alone on the
        // folder, since commands can reveal how a server is run.
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));

        // The same host and port with another password still finds the old history: the file is
        // chosen by host and port, so changing the password loses nothing.
        ConsoleRig again(QStringLiteral("example.org:27015 other"));
        again.window->setWorkbench({"Home", folder, {}, false, {}});
        QTest::keyClick(again.commandLine(), Qt::Key_Up);
        QCOMPARE(again.commandLine()->text(), QStringLiteral("sv_gravity 800"));
        // Another server has a history of its own.
        ConsoleRig other(QStringLiteral("example.org:27016 s3cret"));
        other.window->setWorkbench({"Home", folder, {}, false, {}});
        // Up with an empty history leaves the line empty, which shows that port 27016 did not pick
        // up the entries of 27015.
        QTest::keyClick(other.commandLine(), Qt::Key_Up);
        QCOMPARE(other.commandLine()->text(), QString());
    }

    void ctrlRSearchesBackwards() {
        ConsoleRig rig;
        activate(rig.window.get());
        QLineEdit* line = rig.commandLine();
        // Two entries contain "grav" in different case with others between them, so the search has
        // to ignore case, skip what does not match and go from newest to oldest.
        for (const char* c : {"sv_gravity 800", "say hello", "sv_GRAVITY 100", "users"})
            type(line, QString::fromLatin1(c));
        QTest::keyClicks(line, "draft");
        auto* prompt = rig.find<QLabel>(consoleNames::historySearch);
        QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(prompt->isVisible());
        // The prompt is drawn inside the line edit, so its geometry is in the line's own
        // coordinates and can be compared with rect() directly.
        QVERIFY(line->rect().contains(prompt->geometry()));
        // While the search is on, typed characters extend the pattern instead of the line; the
        // line shows the match. "grav" finds "sv_GRAVITY 100" first because it is the newer of the
        // two.
        QTest::keyClicks(line, "grav");
        QCOMPARE(line->text(), QStringLiteral("sv_GRAVITY 100"));
        QCOMPARE(prompt->text(), QStringLiteral("search: grav"));
        // Ctrl+R pressed again during a search keeps the pattern and goes on to the next older
        // match.
        QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(line->text(), QStringLiteral("sv_gravity 800"));
        QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier); // nothing older
        QCOMPARE(line->text(), QStringLiteral("sv_gravity 800"));
        // Enter takes the entry onto the line; nothing is sent yet.
        const int before = int(rig.lines().size());
        // The count of pane lines is compared before and after, so any echo of a sent command or
        // any message would show up here.
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(!prompt->isVisible());
        QCOMPARE(line->text(), QStringLiteral("sv_gravity 800"));
        QCOMPARE(rig.lines().size(), before);

        // Escape gives back what was typed before the search.
        line->setText("draft");
        QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClicks(line, "hel");
        QCOMPARE(line->text(), QStringLiteral("say hello"));
        QTest::keyClicks(line, "x");
        // The failed pattern stays visible in the prompt, so the operator can see which character
        // broke the match.
        QCOMPARE(prompt->text(), QStringLiteral("no match: helx"));
        QTest::keyClick(line, Qt::Key_Escape);
        QCOMPARE(line->text(), QStringLiteral("draft"));
        QVERIFY(!prompt->isVisible());
    }

    // --- completion --------------------------------------------------------

    void tabCompletes() {
        ConsoleRig rig;
        activate(rig.window.get());
        QLineEdit* line = rig.commandLine();
        auto* list = rig.find<QListWidget>(consoleNames::completions);
        // Map names are put into the session's list by hand, so map completion can be tested
        // without a server.
        appendRow(rig.session().maps(), "crossfire");
        appendRow(rig.session().maps(), "datacore");

        // One candidate fits "mp_fr", so it goes in whole with a space behind it, ready for a
        // value. Focus has to stay, because Tab would otherwise carry it to the next control.
        QTest::keyClicks(line, "mp_fr");
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(line->text(), QStringLiteral("mp_friendlyfire "));
        QVERIFY(line->hasFocus());

        // Several: the shared part goes in and a list shows them all.
        line->clear();
        QTest::keyClicks(line, "tfc_c");
        QTest::keyClick(line, Qt::Key_Tab);
        // The three candidates share "tfc_clanbattle", so Tab extends "tfc_c" that far and leaves
        // the choice to the list.
        QCOMPARE(line->text(), QStringLiteral("tfc_clanbattle"));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 3);
        // It stands on the command line, from its left end.
        const QPoint lineAt = line->mapTo(rig.window.get(), QPoint(0, 0));
        // QRect::bottom() is the last row of pixels inside the rectangle, so one more gives the
        // first row below it, which has to be the top of the command line. mapTo puts both into
        // window coordinates.
        QCOMPARE(list->geometry().bottom() + 1, lineAt.y());
        QCOMPARE(list->x(), lineAt.x());
        // The keys are sent to the command line, which keeps the focus. While the list is open it
        // takes Down and Return from there, so Down does not walk the history and Return does not
        // send.
        QTest::keyClick(line, Qt::Key_Down);
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(line->text(), QStringLiteral("tfc_clanbattle_ceasefire"));
        QVERIFY(!list->isVisible());
        QCOMPARE(sent(rig.lines()), QStringList{}); // Enter chose; nothing went out

        // A click on a row chooses it; Escape closes the list.
        line->setText("changelevel ");
        // After "changelevel " the candidates are map names, not commands: the two rows added at
        // the start of this test.
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(list->count(), 2);
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(line->text(), QStringLiteral("changelevel datacore"));
        line->setText("sv_");
        QTest::keyClick(line, Qt::Key_Tab);
        QVERIFY(list->isVisible());
        QTest::keyClick(line, Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        // The names that begin with "sv_" share nothing longer, so Tab added no text, and Escape
        // leaves the line as it was typed.
        QCOMPARE(line->text(), QStringLiteral("sv_"));

        // On an empty line Tab moves on to the next control, as it always did.
        line->clear();
        QTest::keyClick(line, Qt::Key_Tab);
        QVERIFY(!line->hasFocus());
    }

    // The server's cvarlist and cmdlist are read once per connection,
    // without a line in the panes, and complete like the shortcuts.
    void completesFromTheServersLists() {
        Practice p;
        // The variable is set before the window connects, so it is in the list the server gives to
        // the first query.
        p.server.setCvar("sv_maxspeed", "320");
        ConsoleRig rig(p.target());
        rig.window->setWorkbench({"Home", {}, {}, true, {}});
        rig.runSequence();
        // The two lists arrive separately: sv_maxspeed is a variable and changelevel a command, so
        // waiting for both names means both answers have been read.
        QTRY_VERIFY(rig.window->session().serverWords().names().contains("sv_maxspeed"));
        QTRY_VERIFY(rig.window->session().serverWords().names().contains("changelevel"));
        // Neither the queries nor the headings of their answers may show in the pane. The
        // offending line is printed on failure.
        for (const QString& l : rig.lines())
            QVERIFY2(!l.contains("CVar List") && !l.contains("Command List") &&
                         l != "<- cvarlist" && l != "<- cmdlist",
                     qPrintable(l));
        QLineEdit* line = rig.commandLine();
        QTest::keyClicks(line, "sv_maxs");
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(line->text(), QStringLiteral("sv_maxspeed "));
        line->setText("changel");
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(line->text(), QStringLiteral("changelevel "));
        // The map name comes from the practice server's own list this time. A completed map gets
        // no space behind it, unlike a completed command.
        QTest::keyClicks(line, "cro");
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(line->text(), QStringLiteral("changelevel crossfire"));

        // Asked again after a reconnect.
        p.server.clearRecords();
        line->clear();
        type(line, "reconnect");
        // The server's records were emptied just before, so a "cmdlist" found now belongs to the
        // new connection. The limit is longer than the usual five seconds, to leave time for the
        // reconnect and for the quiet wait before the queries.
        QTRY_VERIFY_WITH_TIMEOUT(p.server.commands().contains("cmdlist"), 20000);
        QTRY_VERIFY(rig.window->session().serverWords().names().contains("sv_maxspeed"));
    }

    // Unless asked to, a console sends nothing the sequence does not.
    void serverListsOnlyWhenAsked() {
        Practice p;
        ConsoleRig rig(p.target());
        // setWorkbench is not called here, so this checks the default: the word lists stay off
        // until a caller turns them on.
        rig.runSequence();
        QTest::qWait(400); // well past the wait before a quiet query
        QVERIFY(!p.server.commands().contains("cvarlist"));
        QVERIFY(rig.window->session().serverWords().names().isEmpty());
    }

    // A command the operator sends while a quiet query collects is never
    // swallowed: the query gives way, and asks again once the server is quiet.
    void operatorsCommandIsNeverSwallowed() {
        Practice p;
        ConsoleRig rig(p.target());
        rig.window->setWorkbench({"Home", {}, {}, true, {}});
        rig.runSequence();
        // Slow answers keep the quiet query open long enough for the test to catch it collecting.
        // The delay is set after the connecting sequence, so that part still runs at full speed.
        p.server.setAnswerDelay(100);
        QTRY_VERIFY(rig.window->session().quietQuery().isCollecting());
        type(rig.commandLine(), "sv_gravity");
        // Checked without waiting: the query has to let go during the key press itself, or the
        // answer to the operator's command could be taken for part of the list.
        QVERIFY(!rig.window->session().quietQuery().isCollecting());
        QTRY_VERIFY(rig.lines().contains("-> \"sv_gravity\" is \"800\""));
        // With the delay gone the abandoned query can run to its end. Both names have to turn up,
        // so giving way postpones the lists and does not drop them.
        p.server.setAnswerDelay(0);
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->session().serverWords().names().contains("sv_gravity"),
                                 10000);
        QTRY_VERIFY(rig.window->session().serverWords().names().contains("changelevel"));
    }

    // --- find --------------------------------------------------------------

    void findOnALargePane() {
        ConsoleRig rig;
        activate(rig.window.get());
        LogPane* pane = rig.mainPane();
        const int lines = 300000;
        for (int i = 0; i < lines; ++i)
            rig.window->line(LineKind::Banner, i % 100000 == 5
                                                   ? QStringLiteral("%1 the Needle").arg(i)
                                                   : QStringLiteral("L> line %1").arg(i));
        auto* bar = rig.find<FindBar>(consoleNames::findBar);
        QVERIFY(bar->isHidden());
        // Kept to check that opening the bar shrinks the pane and that closing it gives back
        // exactly the same geometry.
        const QRect panesBefore = pane->geometry();
        QTest::keyClick(rig.commandLine(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QVERIFY(rig.find<QLineEdit>(consoleNames::findText)->hasFocus());
        // The bar takes its room under the panes, above the command line.
        QVERIFY(pane->geometry().height() < panesBefore.height());
        QVERIFY(bar->geometry().top() > pane->geometry().bottom());
        QVERIFY(bar->geometry().bottom() < rig.commandLine()->geometry().top());

        // From the top of the view (the newest lines): wraps to the first.
        QTest::keyClicks(rig.find<QLineEdit>(consoleNames::findText), "needle");
        QTRY_COMPARE(bar->matchLine(), 5);
        QCOMPARE(pane->selectedText(), QStringLiteral("Needle"));
        // Forty lines is a generous height for the view; the match has to lie inside it, so
        // finding also scrolls.
        QVERIFY(pane->firstVisibleLine() <= 5 && 5 < pane->firstVisibleLine() + 40);
        QVERIFY(!pane->marksIn(5).isEmpty());
        QTRY_COMPARE(bar->countLabel()->text(), QStringLiteral("3 matches"));
        // The scan is cut into slices of kSliceLines, and at least this many passes are needed to
        // cover the pane. Fewer would mean long stretches were scanned in one go, with the window
        // frozen meanwhile.
        QVERIFY(bar->search().passes() >= lines / PaneSearch::kSliceLines);

        // F3 goes to the command line, not to the find field, so the shortcut has to work wherever
        // the focus is in the window.
        QTest::keyClick(rig.commandLine(), Qt::Key_F3);
        QTRY_COMPARE(bar->matchLine(), 100005);
        QVERIFY(pane->firstVisibleLine() <= 100005 && 100005 < pane->firstVisibleLine() + 40);
        QTest::keyClick(rig.commandLine(), Qt::Key_F3);
        QTRY_COMPARE(bar->matchLine(), 200005);
        QTest::keyClick(rig.commandLine(), Qt::Key_F3); // wraps
        QTRY_COMPARE(bar->matchLine(), 5);
        // Backwards from the first match wraps the other way, to the last one.
        QTest::keyClick(rig.commandLine(), Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(bar->matchLine(), 200005);

        // Match case: "needle" is in no line.
        rig.find<QCheckBox>(consoleNames::findCase)->setChecked(true);
        QTRY_COMPARE(bar->countLabel()->text(), QStringLiteral("0 matches"));
        // With no match the line is -1, since 0 is a valid line number.
        QCOMPARE(bar->matchLine(), -1);

        QTest::keyClick(rig.find<QLineEdit>(consoleNames::findText), Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QCOMPARE(pane->geometry(), panesBefore);
        // Closing the bar also takes the highlighting off the pane and returns the focus to the
        // command line, so the operator can type on at once.
        QVERIFY(!pane->marks());
        QVERIFY(rig.commandLine()->hasFocus());
    }

    // The bar searches the pane shown: the chat pane while "text" shows it.
    void findFollowsThePaneShown() {
        ConsoleRig rig;
        activate(rig.window.get());
        rig.window->line(LineKind::Banner, "main only");
        // "gg" is in the chat pane and not in the main one, so the number of matches tells which
        // pane was searched.
        rig.window->chat({"Ann", "gg", false, false});
        type(rig.commandLine(), "text");
        QTest::keyClick(rig.commandLine(), Qt::Key_F, Qt::ControlModifier);
        auto* bar = rig.find<FindBar>(consoleNames::findBar);
        QCOMPARE(bar->pane(), rig.chatPane());
        QTest::keyClicks(rig.find<QLineEdit>(consoleNames::findText), "gg");
        QTRY_COMPARE(bar->matchLine(), 0);
        QCOMPARE(rig.chatPane()->selectedText(), QStringLiteral("gg"));
        rig.commandLine()->setFocus();
        type(rig.commandLine(), "all");
        // The bar changes panes as soon as "all" does, while the new count arrives later from a
        // fresh search with the same pattern.
        QCOMPARE(bar->pane(), rig.mainPane());
        QTRY_COMPARE(bar->countLabel()->text(), QStringLiteral("0 matches"));
    }

    // --- save --------------------------------------------------------------

    void ctrlSSavesThePaneShown() {
        QTemporaryDir dir;
        ConsoleRig rig;
        activate(rig.window.get());
        rig.window->setWorkbench({"My: Server", {}, {}, false, {}});
        QString suggested;
        const QString path = dir.filePath("saved.txt");
        // Stands in for the file dialog: it records the suggested name and answers at once with a
        // path in the temporary folder, so no dialog opens and the test does not block.
        rig.window->setSavePathAsker(
            [&](const QString& s, std::function<void(const QString&)> chosen) {
                suggested = s;
                chosen(path);
            });
        // Letters outside ASCII check that the file is written as UTF-8, and the empty line checks
        // that blank lines are neither dropped nor left out of the count.
        const QStringList lines = {"first", "caf\u00e9 \u0141ukasz", "", "last"};
        for (const QString& l : lines)
            rig.window->line(LineKind::Banner, l);
        QTest::keyClick(rig.commandLine(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(rig.lines().last().startsWith("!> Saved 4 lines to "));
        // The colon in "My: Server" becomes an underscore and the space stays, giving "My_
        // Server-".
        QVERIFY(QFileInfo(suggested).fileName().startsWith("My_ Server-"));
        // The "Saved 4 lines" message is itself a line of the main pane, but it is added after the
        // save, so the file does not hold it.
        QCOMPARE(fileLines(path), lines + QStringList{""});

        // The chat pane when it is the one shown, with a name of its own.
        type(rig.commandLine(), "text");
        rig.window->chat({"Ann", "hi", false, false});
        QTest::keyClick(rig.commandLine(), Qt::Key_S, Qt::ControlModifier);
        // The path is the same as before, so this also shows that a second save replaces the file
        // instead of adding to it.
        QTRY_COMPARE(fileLines(path), (QStringList{"Ann:                  hi", ""}));
        QVERIFY(QFileInfo(suggested).fileName().startsWith("My_ Server-chat-"));
    }

    void saveNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        QTest::newRow("friendly name") << "Home"
                                       << "10.0.0.1:27015 pw"
                                       << "Home-2026-05-01.txt";
        // Host and port stand in for the empty name, and the colon between them is replaced too.
        QTest::newRow("no name: host and port") << ""
                                                << "10.0.0.1:27015 pw"
                                                << "10.0.0.1_27015-2026-05-01.txt";
        // Traced by character: "/" gives one underscore, the backslash and the quote after "b"
        // give two, and the closing quote gives the last, hence "a_b__c_".
        QTest::newRow("slashes and quotes") << "a/b\\\"c\""
                                            << "h:1 pw"
                                            << "a_b__c_-2026-05-01.txt";
    }
    void saveNames() {
        QFETCH(QString, name);
        QFETCH(QString, target);
        ConsoleRig rig(target);
        rig.window->setWorkbench({name, {}, {}, false, {}});
        // The date is passed in, so the expected names do not depend on the day the test runs.
        // QTEST compares the result with the "file" column of the current row.
        QTEST(rig.window->defaultSaveName(QDate(2026, 5, 1)), "file");
    }

    void saveToAFolderThatIsNotThere() {
        ConsoleRig rig;
        rig.window->line(LineKind::Banner, "x");
        // The path is given directly, without the asker. The message is checked without waiting,
        // so this failure has to be reported before the call returns.
        rig.window->saveShownPaneTo("/nonexistent/folder/x.txt");
        QVERIFY(rig.lines().last().startsWith("!> Not saved: "));
        QCOMPARE(rig.mainPane()->lineColour(rig.mainPane()->lineCount() - 1), QColor(128, 0, 0));
    }

    // --- session log -------------------------------------------------------

    void sessionLogKeepsEveryMainLine() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Bellwick/logs");
        ConsoleRig plain;
        plain.window->setWorkbench({"Home", {}, {}, false, {}});
        QVERIFY(!plain.window->sessionLog()); // off unless ticked

        // Capitals in the host and the colon before the port are there to be changed: the file
        // name below is in lower case with an underscore.
        ConsoleRig rig(QStringLiteral("Game.Example.org:27015 pw"));
        rig.window->setWorkbench({"Home", {}, folder, false, {}});
        rig.window->line(LineKind::Sent, "users");
        rig.window->line(LineKind::LogLine,
                         "log L 05/01/2026 - 10:00:00: \"Ann\" say \"caf\u00e9\"");
        rig.window->chat({"Ann", "chat is not in it", false, false});
        const QString path = rig.window->sessionLog()->fileFor(QDate::currentDate());
        QCOMPARE(QFileInfo(path).fileName(),
                 "game.example.org_27015-" + QDate::currentDate().toString(Qt::ISODate) + ".log");
        // Two lines and the empty element after the last newline make three. The chat line would
        // make four, so this also shows that chat stays out of the log.
        QTRY_COMPARE(fileLines(path).size(), 3);
        const QStringList got = fileLines(path);
        // The stamp is 10 characters of date, a space, 8 of time and a space, 20 in all, which is
        // why the comparisons below begin at mid(20). The kind fills the next nine: "sent" and
        // five spaces, "log" and six.
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
        QVERIFY(stamp.match(got[0]).hasMatch());
        // The kind in a column of its own, then the line as the pane shows it.
        QCOMPARE(got[0].mid(20), QStringLiteral("sent     <- users"));
        QCOMPARE(got[1].mid(20),
                 "log      L> log L 05/01/2026 - 10:00:00: \"Ann\" say \"caf\u00e9\"");
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
        // Closing the window loses nothing: what came just before is written
        // by the time it has closed, and is the last line (this console
        // changed no log target, so closing adds no line of its own).
        rig.window->line(LineKind::Hint, "last words");
        rig.window->close();
        // Compared without waiting, because close() has to finish the writing itself. Three lines
        // and the trailing empty element make four, so the last words are at index 2.
        QCOMPARE(fileLines(path).size(), 4);
        QCOMPARE(fileLines(path).at(2).mid(20), QStringLiteral("hint     last words"));
    }

    // A log that cannot be written says so once, in red, and the console goes on.
    void sessionLogThatCannotBeWritten() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        ConsoleRig rig;
        rig.window->setWorkbench({"Home", {}, dir.filePath("not-a-folder/logs"), false, {}});
        rig.window->line(LineKind::Hint, "one");
        // The failure shows up some time after the line was added, so the test waits for it.
        QTRY_VERIFY(rig.lines().last().startsWith("!> Session log not written: "));
        rig.window->line(LineKind::Hint, "two");
        // Time for a second message to arrive if one were coming. Without the pause the count
        // below could pass too early.
        QTest::qWait(20);
        QCOMPARE(rig.lines().filter("Session log not written").size(), 1);
        QVERIFY(!rig.window->sessionLog()->ok());
    }

    // A log folder that is already there but open to others (made by hand,
    // or by an older build) is narrowed when the log opens its file.
    void sessionLogNarrowsAnExistingFolder() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("logs");
        QVERIFY(makeOpenFolder(folder));
        // The log is used on its own here, without a window. The folder is handled when the file
        // is opened, so a line has to be appended and flushed before the mode can be checked.
        SessionLog log(folder, "h", "1");
        log.append(LineKind::Answer, "one");
        log.flush();
        QVERIFY(log.ok());
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    // A file a day, by the time each line arrived; a line stays one line.
    void sessionLogStartsAFileEachDay() {
        QTemporaryDir dir;
        QDateTime now(QDate(2026, 5, 1), QTime(23, 59, 59));
        {
            // The clock is a function that reads "now" through a reference, so changing the
            // variable moves the log's time without waiting for a real midnight.
            SessionLog log(dir.path(), "h", "1", [&] { return now; });
            log.append(LineKind::Answer, "before midnight\nwith a break");
            // 23:59:59 and two seconds make 00:00:01 on the next day. The two lines go in back to
            // back, so each has to keep the time at which it was appended, even if both are
            // written later.
            now = now.addSecs(2);
            log.append(LineKind::Progress, "after midnight");
        }
        // Leaving the block destroyed the log, which has to write what was pending. The newline
        // inside the text became a space, so one entry cannot look like two.
        QCOMPARE(fileLines(dir.filePath("h_1-2026-05-01.log")),
                 (QStringList{"2026-05-01 23:59:59 answer   before midnight with a break", ""}));
        QCOMPARE(fileLines(dir.filePath("h_1-2026-05-02.log")),
                 (QStringList{"2026-05-02 00:00:01 progress after midnight", ""}));
    }

    // --- status line -------------------------------------------------------

    void statusLineShowsServerDialectMapAndPlayers() {
        ConsoleRig rig("10.0.0.1:27015 pw");
        rig.window->setWorkbench({"Home", {}, {}, false, {}});
        auto* status = rig.find<QLabel>(consoleNames::statusLine);
        // What is not known yet shows as "?", while the number of players starts at a real 0.
        QCOMPARE(status->text(), "Home (10.0.0.1:27015)  |  dialect ?  |  map ?  |  0 players");
        rig.window->setDialectText("challenge");
        // The signal is emitted by hand in place of a server's answer, so the label's reaction can
        // be checked by itself.
        emit rig.session().mapNamed(QStringLiteral("de_dust2"));
        rig.session().roster().append("Ann", "STEAM_0:1:1", "2");
        QCOMPARE(status->text(),
                 "Home (10.0.0.1:27015)  |  challenge  |  map de_dust2  |  1 player");
        // The log says which map really started.
        rig.session().logLine("L 05/01/2026 - 10:00:00: Started map \"crossfire\" (CRC \"-1\")");
        // The roster grows to two, so the label has to change to the plural; after the removal
        // below it goes back to "1 player".
        rig.session().roster().append("Bob", "STEAM_0:1:2", "3");
        QCOMPARE(rig.window->currentMap(), QStringLiteral("crossfire"));
        QVERIFY(status->text().endsWith("map crossfire  |  2 players"));
        rig.session().roster().removeAt(0);
        QVERIFY(status->text().endsWith("1 player"));
    }

    // --- local commands ----------------------------------------------------

    void bookComesBack() {
        ConsoleRig rig;
        activate(rig.window.get());
        // The window asks for the book with a signal and does not open it itself, so counting
        // signals is enough. The typed command and the shortcut add one each.
        QSignalSpy book(rig.window.get(), &ConsoleWindow::bookRequested);
        type(rig.commandLine(), "book");
        QCOMPARE(book.count(), 1);
        QTest::keyClick(rig.commandLine(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(book.count(), 2);
        QCOMPARE(sent(rig.lines()), QStringList{});
    }

    // --- a window that fits ------------------------------------------------

    void resizeKeepsEveryControlUsable_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("findBar");
        // expandedTo() takes the larger value in each direction, so a size of 0 by 0 comes out as
        // the window's own minimum.
        QTest::newRow("least") << QSize(0, 0) << false;
        QTest::newRow("least with find bar") << QSize(0, 0) << true;
        QTest::newRow("wide and tall") << QSize(1400, 900) << true;
        QTest::newRow("full HD") << QSize(1920, 1080) << false;
        QTest::newRow("too small: held at the least") << QSize(300, 200) << true;
    }
    void resizeKeepsEveryControlUsable() {
        QFETCH(QSize, size);
        QFETCH(bool, findBar);
        ConsoleRig rig;
        activate(rig.window.get());
        QWidget* window = rig.window.get();
        // The window opens at its minimum size, so the measurements taken before the resize are
        // the base for all the sums below.
        const QSize least = window->size();
        QCOMPARE(least, window->minimumSize());
        // geometry() is relative to a widget's parent, and these widgets have different parents.
        // Everything is mapped to the window first, so the rectangles can be compared.
        auto at = [window](const QWidget* w) {
            return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        const QRect paneBefore = at(rig.mainPane());
        const int listsWidth = rig.find<QWidget>(consoleNames::mapList)->width();
        if (findBar)
            QTest::keyClick(rig.commandLine(), Qt::Key_F, Qt::ControlModifier);
        // Measured again with the bar open (or the same as before without it), so the growth of
        // the pane can be told apart from the height the bar takes.
        const QRect paneWithBar = at(rig.mainPane());
        window->resize(size);
        const QSize got = size.expandedTo(least);
        QTRY_COMPARE(window->size(), got);

        QStringList names = {consoleNames::mainPane,    consoleNames::commandLine,
                             consoleNames::mapList,     consoleNames::shortcutList,
                             consoleNames::playerTable, consoleNames::statusLine};
        if (findBar)
            names << consoleNames::findBar;
        QList<QWidget*> shown;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->parentWidget() != nullptr && names.contains(w->objectName()))
                shown << w;
        }
        // Equal sizes mean that every name was found, visible, once. A hidden or missing control
        // would otherwise just escape the checks in the loop.
        QCOMPARE(shown.size(), names.size());
        for (QWidget* w : shown) {
            QVERIFY2(window->rect().contains(at(w)), qPrintable(w->objectName()));
            // A widget squeezed to nothing would lie inside the window and overlap nothing, so a
            // least width and height are asked for as well.
            QVERIFY2(w->width() >= 19 && w->height() >= 16, qPrintable(w->objectName()));
            for (QWidget* other : shown) {
                if (other != w)
                    QVERIFY2(!at(w).intersects(at(other)),
                             qPrintable(w->objectName() + " / " + other->objectName()));
            }
        }
        // The chat pane lies exactly under the main one.
        QCOMPARE(at(rig.chatPane()), at(rig.mainPane()));
        // The find bar sits between the panes and the command line.
        if (findBar) {
            // Without the bar the pane would have grown by the whole added height; it has to be
            // shorter than that, because the bar takes its share.
            QVERIFY(at(rig.mainPane()).height() <
                    paneBefore.height() + got.height() - least.height());
            QVERIFY(at(rig.find<QWidget>(consoleNames::findBar)).top() >
                    at(rig.mainPane()).bottom());
            QVERIFY(at(rig.find<QWidget>(consoleNames::findBar)).bottom() <
                    at(rig.commandLine()).top());
        }
        // The panes take the room that was added; the lists keep their width
        // and share the column's height.
        const QSize gained = got - least;
        // Width and height both go to the pane in full: a window 200 pixels wider and 100 taller
        // makes the pane 200 wider and 100 taller.
        QCOMPARE(at(rig.mainPane()).size(), paneWithBar.size() + gained);
        QCOMPARE(rig.commandLine()->width(), paneBefore.width() + gained.width());
        QCOMPARE(rig.commandLine()->x(), rig.mainPane()->x());
        const QRect maps = at(rig.find<QWidget>(consoleNames::mapList));
        const QRect shortcuts = at(rig.find<QWidget>(consoleNames::shortcutList));
        // The player table shares its third of the column with its filter box.
        const QRect players = at(rig.find<QWidget>(consoleNames::playersBox));
        const QRect table = at(rig.find<QWidget>(consoleNames::playerTable));
        QCOMPARE(table.width(), listsWidth);
        QVERIFY(table.bottom() == players.bottom() && table.top() > players.top());
        QVERIFY(at(rig.find<QWidget>(consoleNames::playerFilter)).bottom() < table.top());
        for (const QRect& list : {maps, shortcuts, players}) {
            QCOMPARE(list.width(), listsWidth);
            QVERIFY(list.left() > at(rig.mainPane()).right());
            // A height that does not divide by three leaves pixels over, so the lists may differ
            // by one.
            QVERIFY(std::abs(list.height() - maps.height()) <= 1);
        }
        QVERIFY(maps.bottom() < shortcuts.top() && shortcuts.bottom() < players.top());
        QCOMPARE(maps.top(), at(rig.mainPane()).top());
        // The status line runs along the bottom, under the panes and the lists.
        const QRect status = at(rig.find<QWidget>(consoleNames::statusLine));
        QVERIFY(status.top() > players.bottom() && status.top() > at(rig.commandLine()).bottom());
        QCOMPARE(status.left(), at(rig.mainPane()).left());
        QCOMPARE(status.right(), players.right());
        QVERIFY(got.height() - status.bottom() <= 8);
    }

    // A status line longer than the window is cut at its end; it never
    // makes the window wider.
    void longStatusLineKeepsTheWindowsWidth() {
        ConsoleRig rig;
        activate(rig.window.get());
        // Both the minimum and the actual size are kept, because a long label could raise the
        // minimum first and push the window wider afterwards.
        const QSize least = rig.window->minimumSize();
        const QSize size = rig.window->size();
        rig.window->setWorkbench({QString(300, u'N'), {}, {}, false, {}});
        // The label keeps the full text; what does not fit is cut when it is shown, not taken out
        // of the string.
        QVERIFY(rig.find<QLabel>(consoleNames::statusLine)->text().startsWith(QString(300, u'N')));
        QCoreApplication::sendPostedEvents(); // the layout's request to fit again
        QCOMPARE(rig.window->minimumSize(), least);
        QCOMPARE(rig.window->size(), size);
    }

    // The operator drags the splitter to give the lists more room or less;
    // what the panes lose the lists gain, and a window that grows after
    // keeps the lists at the width chosen.
    void splitterMovesTheBoundary_data() {
        QTest::addColumn<int>("drag");
        // A negative drag goes left, towards the panes, so the lists gain what the panes lose.
        QTest::newRow("lists wider") << -120;
        QTest::newRow("lists narrower") << 100;
    }
    void splitterMovesTheBoundary() {
        QFETCH(int, drag);
        ConsoleRig rig;
        activate(rig.window.get());
        // More than the minimum width, so that there is room to move the handle both ways.
        rig.window->resize(1000, 500);
        QTRY_COMPARE(rig.window->size(), QSize(1000, 500));
        auto* splitter = rig.find<QSplitter>(consoleNames::splitter);
        QVERIFY(splitter);
        QWidget* pane = rig.mainPane();
        QWidget* maps = rig.find<QWidget>(consoleNames::mapList);
        const int paneWidth = pane->width();
        const int listsWidth = maps->width();

        // A history search under way keeps its prompt at the line's right end.
        QLineEdit* line = rig.commandLine();
        QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
        auto* prompt = rig.find<QLabel>(consoleNames::historySearch);
        QVERIFY(prompt->isVisible());

        // Handle 1 is the one between the first and the second widget; Qt keeps handle 0 hidden.
        QSplitterHandle* handle = splitter->handle(1);
        // The handle moves under the pointer: positions are fixed on the screen.
        const QPoint from = handle->mapToGlobal(handle->rect().center());
        // Each event gets its local position from the fixed screen position at the moment it is
        // sent. The handle has moved since the last event, so a local position worked out once
        // would be wrong.
        auto mouse = [handle](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The drag goes in two steps, for example to -60 and then to -120, as a real one would.
        // The second step shows that the distance is measured from the press and not added up
        // twice.
        mouse(QEvent::MouseMove, from + QPoint(drag / 2, 0), Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPoint(drag, 0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + QPoint(drag, 0), Qt::NoButton);

        // With a drag of -120 the pane is 120 narrower and the lists 120 wider; the total stays
        // the same.
        QTRY_COMPARE(pane->width(), paneWidth + drag);
        QCOMPARE(maps->width(), listsWidth - drag);
        QCOMPARE(line->width(), pane->width());
        QVERIFY(prompt->isVisible());
        QVERIFY(line->rect().contains(prompt->geometry()));
        // The prompt has to be placed again when the line changes width; left at its old position
        // it would stand away from the right end or outside the line.
        QVERIFY(line->width() - prompt->geometry().right() <= 4);
        for (const char* list : {consoleNames::shortcutList, consoleNames::playerTable})
            QCOMPARE(rig.find<QWidget>(list)->width(), maps->width());
        QVERIFY(pane->mapTo(rig.window.get(), QPoint(pane->width(), 0)).x() <
                maps->mapTo(rig.window.get(), QPoint(0, 0)).x());

        // The window grows by 200, from 1000 to 1200, and all of it goes to the pane, so the width
        // chosen for the lists survives a resize.
        rig.window->resize(1200, 500);
        QTRY_COMPARE(rig.window->size(), QSize(1200, 500));
        QCOMPARE(maps->width(), listsWidth - drag);
        QCOMPARE(pane->width(), paneWidth + drag + 200);
    }
};

// Makes a main() that sets up the application object and runs the tests. The class with Q_OBJECT
// is defined in a source file, so its moc output has to be included below, after the definition.
QTEST_MAIN(TestWorkbench)
#include "tst_workbench.moc"
