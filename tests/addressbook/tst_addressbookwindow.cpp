/*
 * Tests the address book window from the outside: stored values go into a settings store in
 * memory, start() loads them, and the tests click, type and read back the boxes, the book, the
 * store and the signal that Connect sends. A row is kept under numbered keys, and editing changes
 * the book in memory until Save book or Connect writes it. Rows count from 0 in the book and from
 * 1 in the store, and a sorted or filtered table has an order of its own. The later tests run
 * practice servers on the local host to check the status query and the sending of one command to
 * several servers.
 */
#include "addressbook/addressbookobjectnames.h"
#include "addressbook/addressbookwindow.h"
#include "addressbook/fleetresultsobjectnames.h"
#include "addressbook/fleetresultswindow.h"
#include "net/doubles/hostlookups.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "platform/doubles/fakeprotector.h"
#include "practice/practiceserver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTest>
#include <QTimer>

using bw::AddressBookWindow;
using bw::BookStore;
namespace names = bw::addressBookNames;

namespace {

// Notes how many servers the table held when the startup notice was shown, to see
// that the notice comes before the load.
class NoticeDialogs final : public bw::Dialogs {
public:
    void message(const QString& text, Closed closed) override {
        texts << text;
        if (closed)
            closed();
    }
    void information(const QString& text, Closed closed) override {
        texts << text;
        const auto* list = window ? window->findChild<QTableView*>(names::serverTable) : nullptr;
        rowsAtNotice = list ? list->model()->rowCount() : -1;
        visibleAtNotice = window && window->isVisible();
        if (closed)
            closed();
    }
    void ask(const QString& text, Answered answered) override {
        texts << text;
        if (answered)
            answered(true);
    }
    QWidget* window = nullptr;
    QStringList texts;
    int rowsAtNotice = -2;
    bool visibleAtNotice = true;
};

// The book's names, addresses, ports or passwords (1 to 4), row by row.
QStringList columnOf(AddressBookWindow& window, int n) {
    // Pointers to members let one loop read whichever field is asked for; n runs from 1 to 4 and
    // has no check. The values come from the book and not from the table, so sorting and filtering
    // do not change their order.
    static constexpr QString bw::ServerEntry::*kFields[4] = {
        &bw::ServerEntry::name, &bw::ServerEntry::address, &bw::ServerEntry::port,
        &bw::ServerEntry::password};
    QStringList values;
    for (const bw::ServerEntry& e : window.model().entries())
        values << e.*kFields[n - 1];
    return values;
}

// The target the last Connect handed over, as "address:port password".
QString handedOver(const QSignalSpy& spy) {
    // A readable text in place of the missing signal lets the comparison fail with a message,
    // where last() on an empty list would stop the program.
    if (spy.isEmpty())
        return QStringLiteral("(nothing)");
    const auto e = spy.last().at(0).value<bw::ServerEntry>();
    return e.address + u':' + e.port + u' ' + e.password;
}

} // namespace

// The fakes are members that last for the whole run, and init() clears what one test could leave
// for the next; the store and the window are new for each test. A test that needs another clock,
// lookup or set of dialogs builds a second window on the same store.
class TestAddressBookWindow : public QObject {
    Q_OBJECT

private:
    bw::test::MemorySettingsStore settings_;
    bw::test::FakeProtector protector_;
    bw::test::ScriptedRandom random_;
    bw::test::ManualClock clock_;
    bw::test::CountingBeeper beeper_;
    bw::test::RecordingDialogs dialogs_;
    bw::test::FailingHostLookup lookup_;
    // The window works on the store, and the store on the fakes above, so they are declared in
    // that order and destroyed in the reverse one.
    std::unique_ptr<BookStore> store_;
    std::unique_ptr<AddressBookWindow> window_;

    // Gives null when no child has both the name and the type, so a renamed control shows up as a
    // failed check or a crash at the first use.
    template <typename T> T* find(const char* name) {
        return window_->findChild<T*>(QLatin1String(name));
    }
    QTableView* table() { return find<QTableView>(names::serverTable); }
    QLineEdit* box(const char* name) { return find<QLineEdit>(name); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    QStringList column(int n) { return columnOf(*window_, n); }
    // The rows whose console keeps a session log.
    QList<int> sessionLogRows() {
        const QList<bw::ServerEntry> entries = window_->model().entries();
        QList<int> rows;
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).sessionLog)
                rows << i;
        return rows;
    }
    // The boxes that hold the chosen server: name, address, port, password.
    static constexpr const char* kEntryBoxes[4] = {names::nameBox, names::addressBox,
                                                   names::portBox, names::passwordBox};
    QStringList boxes() {
        QStringList texts;
        for (const char* name : kEntryBoxes)
            texts << box(name)->text();
        return texts;
    }
    // value() gives an empty string past the end of the list, so a shorter list empties the boxes
    // that are left.
    void type(const QStringList& texts) {
        for (int i = 0; i < 4; ++i)
            box(kEntryBoxes[i])->setText(texts.value(i));
    }
    // Writes rows as a saved book would hold them: the count under "#", then name, address, port
    // and sealed password under A, B, C and D with the row number from 1. The third of the
    // threeRows becomes A3 "Charlie" to D3 "sealed:pw three". Other keys are left alone, so a test
    // may set a log secret or groups before or after this call, as long as start() comes later.
    void storeRows(const QList<QStringList>& rows) {
        settings_.values["#"] = QString::number(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QString n = QString::number(i + 1);
            settings_.values["A" + n] = rows[i][0];
            settings_.values["B" + n] = rows[i][1];
            settings_.values["C" + n] = rows[i][2];
            settings_.values["D" + n] = "sealed:" + rows[i][3];
        }
    }
    void startWith(const QList<QStringList>& rows) {
        storeRows(rows);
        // start() reads the store, so whatever the test wants loaded, and the protector's state,
        // must be in place by now. The wait gives the table its final layout, which the clicks
        // need for their positions.
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Where the book's row `row` shows in the table.
    QPoint rowCentre(int row) {
        // The row is counted as the table shows it. With the names sorted from Z to A, 0 is
        // Charlie, which is row 2 of the book.
        QTableView* t = table();
        return t->visualRect(t->model()->index(row, 0)).center();
    }
    void clickRow(int row) {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    }

    // What a real double-click delivers: press, release, double-click, release.
    void doubleClickRow(int row) {
        QTableView* l = table();
        const QPoint at = rowCentre(row);
        // The first press already selects the row and fills the boxes, which is what the double
        // click then connects with.
        QTest::mousePress(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, at);
    }

    // No two rows share a value, so a field that ends up beside the wrong row shows in a
    // comparison.
    const QList<QStringList> threeRows = {
        {"Alpha", "127.0.0.1", "27015", "pw one"},
        {"Bravo", "127.0.0.2", "27016", "pw two"},
        {"Charlie", "127.0.0.3", "27017", "pw three"},
    };

private slots:
    void init() {
        // Both the keys and the record of removed ones start empty, so a test can tell what its
        // own actions wrote or removed.
        settings_ = {};
        protector_.lockedReason.clear();
        protector_.canSeal = true;
        beeper_.count = 0;
        dialogs_.shown.clear();
        // A new generator has no draws and no seeds on record, which the checks on Connect and
        // Save book count from.
        random_ = bw::test::ScriptedRandom();
        store_ = std::make_unique<BookStore>(settings_, protector_, random_, clock_);
        window_ = std::make_unique<AddressBookWindow>(*store_, beeper_, dialogs_, lookup_, clock_);
    }
    void cleanup() {
        // The window goes first because it still refers to the store.
        window_.reset();
        store_.reset();
    }

    void windowFrame() {
        QCOMPARE(window_->objectName(), QString(names::addressBookWindow));
        QCOMPARE(window_->windowTitle(), QString("Bellwick - Address Book"));
        // The window starts at the least size its controls need; it can
        // grow and be maximised.
        QCOMPARE(window_->size(), window_->minimumSize());
        // Any limit near the starting size would keep the window from being maximised on a large
        // screen.
        QVERIFY(window_->maximumSize().width() > 2000);
        const Qt::WindowFlags flags = window_->windowFlags();
        QCOMPARE(window_->windowType(), Qt::Window);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowMaximizeButtonHint);
        // The book may be the only window; without this attribute closing it would not end the
        // program.
        QVERIFY(window_->testAttribute(Qt::WA_QuitOnClose));
        // The book takes its background from the tooltip colour of the palette, so the test
        // compares two palette roles and fixes no colour of its own.
        const QColor info = window_->palette().color(QPalette::ToolTipBase);
        QCOMPARE(window_->palette().color(QPalette::Window), info);
        QVERIFY(window_->autoFillBackground());
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // The object name serves as the row's name too, so a failure says which control it was. An
        // empty caption marks a control whose caption is not compared.
        const auto row = [](const char* name, const char* caption) {
            QTest::newRow(name) << QString(name) << QString(caption);
        };
        row(names::serverTable, "");
        row(names::serverFilter, "");
        row(names::groupChoice, "");
        row(names::nameLabel, "Friendly server name:");
        row(names::addressLabel, "IP address:");
        row(names::portLabel, "Port:");
        row(names::passwordLabel, "rcon_password:");
        for (const char* box : {names::nameBox, names::addressBox, names::portBox,
                                names::passwordBox, names::groupsBox})
            row(box, "");
        row(names::addButton, "&Add");
        row(names::updateButton, "&Update");
        row(names::removeButton, "&Remove");
        row(names::connectButton, "&Connect");
        row(names::saveBookButton, "&Save book");
        row(names::sendMany, "Sen&d to selected...");
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        auto* w = window_->findChild<QWidget*>(name);
        QVERIFY(w);
        // isVisible() would be false here, as the window has not been shown; isHidden() tells
        // whether the control itself was hidden.
        QVERIFY(!w->isHidden());
        QCOMPARE(w->font().family(), QString("Courier"));
        QCOMPARE(w->font().pointSizeF(), 9.75);
        const QColor info = window_->palette().color(QPalette::ToolTipBase);
        // The type decides what is compared: a label its text and clear background, a button its
        // text and button colour, the rest their base colour.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QCOMPARE(label->text(), caption);
            QVERIFY(!label->autoFillBackground());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(b->text(), caption);
            QCOMPARE(b->palette().color(QPalette::Button), info);
        } else {
            QCOMPARE(w->palette().color(QPalette::Base), info);
        }
    }

    void tableCoversTheOthersAndTabOrderHolds() {
        startWith(threeRows);
        // The table (its header at the top) is what shows at the left.
        QCOMPARE(window_->childAt(QPoint(20, 230)), table()->viewport());
        // The point lies in the header, which is a child of the table but not of its viewport,
        // hence the looser check.
        QVERIFY(table()->isAncestorOf(window_->childAt(QPoint(20, 20))));
        const QStringList expected = {
            names::serverTable,   names::nameBox,        names::addressBox,   names::portBox,
            names::passwordBox,   names::addButton,      names::updateButton, names::removeButton,
            names::connectButton, names::saveBookButton, names::sendMany,     names::sessionLogTick,
            names::groupsBox,     names::dialectChoice,  names::logSecretBox, names::serverFilter,
            names::groupChoice};
        QStringList chain;
        QWidget* w = table();
        // Follows the tab chain from the table for as many steps as there are names expected.
        // Widgets that take no focus or have no object name are stepped over, since they are inner
        // parts or labels and not stops the book names.
        for (int i = 0; i < expected.size(); ++i) {
            chain << w->objectName();
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty());
        }
        QCOMPARE(chain, expected);
    }

    void passwordBoxShowsXs() {
        // The box keeps what was typed and changes just what it displays: four characters, the
        // space among them, show as four X.
        QTest::keyClicks(box(names::passwordBox), "ab c");
        QCOMPARE(box(names::passwordBox)->text(), QString("ab c"));
        QCOMPARE(box(names::passwordBox)->displayText(), QString("XXXX"));
    }

    void startShowsNoticeThenLoads() {
        NoticeDialogs dialogs;
        AddressBookWindow w(*store_, beeper_, dialogs, lookup_, clock_);
        dialogs.window = &w;
        // The rows are stored after the window has been built, so finding them later shows that
        // start() does the loading and not the constructor.
        storeRows(threeRows);
        w.start();
        QCOMPARE(dialogs.texts.size(), 1);
        QCOMPARE(dialogs.texts[0],
                 QString("PLEASE REMEMBER THIS IS ALPHA SOFTWARE!\n"
                         "If you mess up your comp, as a result of using this proggy, then its "
                         "not Vantors fault :}\n\nCommands:\ntext all about"));
        // Three rows were in the store by then, so a table of 0 rows means that the notice came
        // before the load.
        QCOMPARE(dialogs.rowsAtNotice, 0);
        QVERIFY(!dialogs.visibleAtNotice);
        QVERIFY(w.isVisible());
        QCOMPARE(columnOf(w, 1), QStringList({"Alpha", "Bravo", "Charlie"}));
        QCOMPARE(columnOf(w, 4), QStringList({"pw one", "pw two", "pw three"}));
        QCOMPARE(w.selectedRow(), -1);

        // The same through the recording fake, which also tells an information box from a plain
        // message.
        window_->start();
        QCOMPARE(dialogs_.shown.size(), std::size_t(1));
        QCOMPARE(dialogs_.shown[0].kind, bw::test::RecordingDialogs::Shown::Information);
        QCOMPARE(dialogs_.shown[0].text, AddressBookWindow::startupNotice());
    }

    void selectingARowFillsTheBoxes() {
        startWith(threeRows);
        // Loading selects nothing, so the boxes stay empty until a row is chosen.
        QCOMPARE(boxes(), QStringList({"", "", "", ""}));
        clickRow(1);
        QCOMPARE(window_->selectedRow(), 1);
        QCOMPARE(boxes(), threeRows[1]);
        // Arrow keys select too.
        QTest::keyClick(table(), Qt::Key_Down);
        QCOMPARE(boxes(), threeRows[2]);
        // A click on the selected row brings its values back after an edit.
        box(names::nameBox)->setText("edited");
        // The row is current already, so the selection does not change; the click itself has to
        // refill the boxes.
        clickRow(2);
        QCOMPARE(boxes(), threeRows[2]);
    }

    void addAppendsAlignedRowAndEmptiesBoxes() {
        startWith(threeRows);
        clickRow(0);
        type({"Delta", "127.0.0.4", "27018", "pw four"});
        button(names::addButton)->click();
        QCOMPARE(boxes(), QStringList({"", "", "", ""}));
        // Add empties the boxes and leaves the selection where it was, on Alpha.
        QCOMPARE(window_->selectedRow(), 0);
        QCOMPARE(column(1).last(), QString("Delta"));
        QCOMPARE(column(2).last(), QString("127.0.0.4"));
        QCOMPARE(column(3).last(), QString("27018"));
        QCOMPARE(column(4).last(), QString("pw four"));

        button(names::addButton)->click(); // four empty boxes: an empty row
        QCOMPARE(column(1).size(), 5);
        QCOMPARE(column(1).last(), QString());
        QCOMPARE(column(4).last(), QString());
        QVERIFY(settings_.removed.isEmpty());
        // Two rows were added to the book, and the store still counts the first three, as Add does
        // not save.
        QCOMPARE(settings_.values.value("#"), QString("3"));
    }

    void updateReplacesTheSelectedRow() {
        startWith(threeRows);
        clickRow(1);
        box(names::passwordBox)->setText("new pw");
        button(names::updateButton)->click();
        QCOMPARE(column(1), QStringList({"Alpha", "Bravo", "Charlie"}));
        QCOMPARE(column(4), QStringList({"pw one", "new pw", "pw three"}));
        QCOMPARE(boxes(), QStringList({"Bravo", "127.0.0.2", "27016", "new pw"}));

        // No row is clicked in between: Update keeps the selection and the boxes, so a second
        // Update goes to the same row.
        type({"B2", "h", "p", "w"});
        button(names::updateButton)->click();
        QCOMPARE(column(1), QStringList({"Alpha", "B2", "Charlie"}));
        QCOMPARE(column(2), QStringList({"127.0.0.1", "h", "127.0.0.3"}));
        QCOMPARE(column(3), QStringList({"27015", "p", "27017"}));
    }

    void removeKeepsTheListsAligned() {
        startWith(threeRows);
        clickRow(1);
        button(names::removeButton)->click();
        QCOMPARE(column(1), QStringList({"Alpha", "Charlie"}));
        QCOMPARE(column(2), QStringList({"127.0.0.1", "127.0.0.3"}));
        QCOMPARE(column(3), QStringList({"27015", "27017"}));
        QCOMPARE(column(4), QStringList({"pw one", "pw three"}));
        QCOMPARE(boxes(), QStringList({"", "", "", ""}));
        QCOMPARE(window_->selectedRow(), -1);

        // Charlie was row 2 and has moved up to row 1. A password left behind under the old number
        // would show in the boxes here.
        clickRow(1);
        QCOMPARE(boxes(), threeRows[2]);
        clickRow(0);
        button(names::removeButton)->click();
        button(names::removeButton)->click(); // nothing selected now: no effect
        QCOMPARE(column(1), QStringList({"Charlie"}));
        QCOMPARE(column(4), QStringList({"pw three"}));
    }

    void updateAndRemoveWithoutSelectionDoNothing() {
        startWith(threeRows);
        type({"X", "Y", "Z", "W"});
        button(names::updateButton)->click();
        button(names::removeButton)->click();
        QCOMPARE(column(1), QStringList({"Alpha", "Bravo", "Charlie"}));
        QCOMPARE(column(4), QStringList({"pw one", "pw two", "pw three"}));
        // Without a selection the typed values stay, so the user can still press Add.
        QCOMPARE(boxes(), QStringList({"X", "Y", "Z", "W"}));
    }

    // Each run leaves one of the four boxes empty. A refused Connect beeps once, writes nothing,
    // sends no signal and leaves the window open.
    void connectRefusedWhileABoxIsEmpty_data() {
        QTest::addColumn<int>("emptyBox");
        for (int i = 1; i <= 4; ++i)
            QTest::newRow(kEntryBoxes[i - 1]) << i;
    }
    void connectRefusedWhileABoxIsEmpty() {
        QFETCH(int, emptyBox);
        startWith(threeRows);
        const auto before = settings_.values;
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        QStringList texts = {"Name", "127.0.0.11", "27015", "pw"};
        texts[emptyBox - 1].clear();
        type(texts);
        button(names::connectButton)->click();
        QCOMPARE(beeper_.count, 1);
        QCOMPARE(settings_.values, before);
        QVERIFY(settings_.removed.isEmpty());
        QCOMPARE(spy.count(), 0);
        QVERIFY(window_->isVisible());
    }

    void connectSavesHandsOverAndCloses_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringList{"Home", "127.1.2.3", "27015", "hunter2"}
                               << "127.1.2.3:27015 hunter2";
        QTest::newRow("password with spaces")
            << QStringList{"Home", "127.1.2.3", "27016", "my  rcon pw "}
            << "127.1.2.3:27016 my  rcon pw ";
        // A space counts as filled, since just an empty text is refused, and no value is trimmed.
        // The port and the password are one space each, so the text is a space, the colon, and
        // then three spaces: port, separator and password.
        QTest::newRow("spaces only count as filled") << QStringList{" ", " ", " ", " "} << " :   ";
    }
    void connectSavesHandsOverAndCloses() {
        QFETCH(QStringList, typed);
        QFETCH(QString, expected);
        startWith(threeRows);
        clickRow(1);
        button(names::removeButton)->click(); // unsaved change that Connect must write
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        type(typed);
        button(names::connectButton)->click();
        QCOMPARE(beeper_.count, 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(handedOver(spy), expected);
        QVERIFY(!window_->isVisible());
        // Connect writes K as 32 without a draw, as the check on random_ at the end confirms; Save
        // book draws its K.
        QCOMPARE(settings_.values.value("K"), QString("32"));
        QCOMPARE(settings_.values.value("#"), QString("2"));
        QCOMPARE(settings_.values.value("A2"), QString("Charlie"));
        QCOMPARE(settings_.values.value("D2"), QString("sealed:pw three"));
        // The book shrank from three rows to two, so the keys of the old third row have to go as
        // well.
        QVERIFY(!settings_.values.contains("A3"));
        // Typed into the boxes, not added: the book does not gain the row.
        QVERIFY(!settings_.values.values().contains(typed[1]));
        QCOMPARE(random_.drawn, 0);
    }

    void connectWithAnEmptyBook() {
        // A book without rows is saved as well, as a count of 0, and the typed server is handed
        // over all the same.
        startWith({});
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        type({"Typed", "127.0.0.10", "27015", "pw"});
        button(names::connectButton)->click();
        QCOMPARE(settings_.values.value("#"), QString("0"));
        QCOMPARE(settings_.values.value("K"), QString("32"));
        QCOMPARE(handedOver(spy), QString("127.0.0.10:27015 pw"));
    }

    void doubleClickConnectsWithTheRow() {
        startWith(threeRows);
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        doubleClickRow(2);
        // The sequence holds two presses and a double click, and still just one signal may come
        // out of it.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(handedOver(spy), QString("127.0.0.3:27017 pw three"));
        QCOMPARE(settings_.values.value("K"), QString("32"));
    }

    void doubleClickOnARowWithAnEmptyPort() {
        startWith({{"Alpha", "127.0.0.1", "", "pw one"}, {"Bravo", "127.0.0.2", "27016", "pw"}});
        const auto before = settings_.values;
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        doubleClickRow(0);
        // The first click filled the boxes before the double click was refused, so the user sees
        // which one is empty. The refusal beeps once and changes nothing in the store.
        QCOMPARE(boxes(), QStringList({"Alpha", "127.0.0.1", "", "pw one"}));
        QCOMPARE(beeper_.count, 1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(settings_.values, before);
        QVERIFY(settings_.removed.isEmpty());
        QVERIFY(window_->isVisible());
    }

    // Stored passwords that do not open (the key file went wrong): the box
    // stays empty, a note says why, Connect asks for the password and sends
    // nothing, and every save writes the stored values back untouched.
    void passwordThatDoesNotOpen() {
        // Set before startWith(), because the passwords are opened while the book loads.
        protector_.lockedReason = "the key file is damaged";
        startWith(threeRows);
        const auto stored = settings_.values;
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        auto* note = find<QLabel>(names::unopenedNote);
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("3 stored passwords could not be opened: the key file is "
                                       "damaged. They stay stored as they are until you type new "
                                       "ones."));
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(Qt::red));
        // The window grows to show the whole note below the book.
        QVERIFY(window_->rect().contains(note->geometry()));
        QVERIFY(note->geometry().top() >= table()->geometry().bottom());

        clickRow(1);
        QCOMPARE(boxes(), QStringList({"Bravo", "127.0.0.2", "27016", ""}));
        // With a row selected the note names that server; before that it gave the number of
        // passwords.
        QVERIFY(note->text().contains("\"Bravo\" could not be opened: the key file is damaged"));
        QVERIFY(!box(names::passwordBox)->placeholderText().isEmpty());
        button(names::connectButton)->click();
        QCOMPARE(beeper_.count, 1);
        QCOMPARE(spy.count(), 0);
        QVERIFY(window_->isVisible());
        // The refused Connect must not save either: the store is equal to its copy down to the
        // last key.
        QCOMPARE(settings_.values, stored);
        QVERIFY(note->text().startsWith("Type the rcon password of \"Bravo\""));
        // The cursor is put where the missing password has to be typed.
        QCOMPARE(window_->focusWidget(), box(names::passwordBox));

        doubleClickRow(2);
        QCOMPARE(beeper_.count, 2);
        QCOMPARE(spy.count(), 0);
        QVERIFY(note->text().startsWith("Type the rcon password of \"Charlie\""));

        // Editing the row's other boxes keeps its stored password.
        clickRow(1);
        box(names::nameBox)->setText("Bravo 2");
        button(names::updateButton)->click();
        // The password box was empty when Update was pressed. For a row whose password did not
        // open that means no change, and the sealed text is written back as it was read.
        button(names::saveBookButton)->click();
        QCOMPARE(settings_.values.value("A2"), QString("Bravo 2"));
        for (const char* key : {"D1", "D2", "D3"})
            QCOMPARE(settings_.values.value(key), stored.value(key));

        // A password typed for the row replaces the stored one.
        box(names::passwordBox)->setText("new pw");
        button(names::updateButton)->click();
        // Bravo has a password again, so the count falls from 3 to 2 and its placeholder goes; the
        // other two still wait.
        QVERIFY(note->text().startsWith("2 stored passwords could not be opened"));
        QVERIFY(box(names::passwordBox)->placeholderText().isEmpty());
        button(names::connectButton)->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(handedOver(spy), QString("127.0.0.2:27016 new pw"));
        QCOMPARE(settings_.values.value("D2"), QString("sealed:new pw"));
        QCOMPARE(settings_.values.value("D1"), stored.value("D1"));
        QCOMPARE(settings_.values.value("D3"), stored.value("D3"));
    }

    // A log secret that does not open is kept as stored, as a password is:
    // the note says so, its box shows it did not open, saves write it back,
    // and a secret typed for the row replaces it.
    void logSecretThatDoesNotOpen() {
        protector_.lockedReason = "the key file is damaged";
        // F holds the log secret of a row. storeRows() does not touch that key, so it can be set
        // ahead of startWith().
        settings_.values["F1"] = "sealed:4242";
        startWith(threeRows);
        auto* note = find<QLabel>(names::unopenedNote);
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains("1 stored log secret could not be opened: the key file is "
                                       "damaged"),
                 qPrintable(note->text()));
        clickRow(0);
        QCOMPARE(box(names::logSecretBox)->text(), QString());
        QVERIFY(box(names::logSecretBox)->placeholderText().contains("did not open"));
        QVERIFY(note->text().contains("log secret of \"Alpha\" could not be opened"));
        // Bravo has no stored secret, so its empty box must not claim that one failed to open.
        clickRow(1);
        QVERIFY(!box(names::logSecretBox)->placeholderText().contains("did not open"));

        button(names::saveBookButton)->click();
        QCOMPARE(settings_.values.value("F1"), QString("sealed:4242"));
        // A row without a secret gets no key at all, not an empty value.
        QVERIFY(!settings_.values.contains("F2"));

        clickRow(0);
        box(names::nameBox)->setText("Alpha 2");
        button(names::updateButton)->click(); // Update with the secret box left empty
        button(names::saveBookButton)->click();
        QCOMPARE(settings_.values.value("F1"), QString("sealed:4242"));

        box(names::logSecretBox)->setText("5151");
        button(names::updateButton)->click();
        // Just the part about the log secret goes from the note; the passwords are still unopened.
        QVERIFY(!note->text().contains("log secret"));
        button(names::saveBookButton)->click();
        QCOMPARE(settings_.values.value("F1"), QString("sealed:5151"));
    }

    // No key to seal with (a key file left empty, say): Save and Connect
    // say which passwords and secrets were not saved and why; the store
    // holds neither an empty password nor one in clear, and the typed
    // password still connects.
    void sealingFailureIsSaid() {
        protector_.canSeal = false;
        protector_.noKeyReason = "the key file k is damaged: it holds 0 bytes, a key has 32";
        // Opening and sealing fail for the same reason here, so the stored rows load without their
        // passwords and a new one cannot be saved.
        protector_.lockedReason = protector_.noKeyReason;
        startWith(threeRows);
        type({"Delta", "127.0.0.4", "27018", "pw four"});
        box(names::logSecretBox)->setText("77");
        button(names::addButton)->click();          // Add
        button(names::saveBookButton)->click();     // Save book
        QCOMPARE(dialogs_.shown.size(), size_t(2)); // the startup notice, then this
        const auto& said = dialogs_.shown.back();
        QCOMPARE(said.kind, bw::test::RecordingDialogs::Shown::Message);
        // One message covers both values of the new row, with the reason after them. The stored
        // passwords are not in it, because they are written back and not sealed again.
        QVERIFY2(said.text.startsWith("Not saved: the rcon password of \"Delta\", the log "
                                      "secret of \"Delta\". They could not be sealed") &&
                     said.text.contains("the log secret of \"Delta\"") &&
                     said.text.contains("the key file k is damaged"),
                 qPrintable(said.text));
        // The three stored ones stay as they were; the new row holds the mark.
        QCOMPARE(settings_.values.value("D1"), QString("sealed:pw one"));
        QCOMPARE(settings_.values.value("D3"), QString("sealed:pw three"));
        // The mark takes the place of the value, so the row is saved with its name, address and
        // port and the loss stays visible in the store.
        QCOMPARE(settings_.values.value("D4"), BookStore::kUnsealedMark);
        QCOMPARE(settings_.values.value("F4"), BookStore::kUnsealedMark);
        // Looks through all values and not just D4 and F4, so typed text that ended up under
        // another key would be found too.
        for (auto it = settings_.values.cbegin(); it != settings_.values.cend(); ++it)
            QVERIFY2(!it.value().contains("pw four") && !it.value().contains("77"),
                     qPrintable(it.key()));

        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        // Delta is still in memory with its typed password, so its row fills the box and Connect
        // can hand it over. Connect saves too, which is why the message comes a second time.
        clickRow(3);
        button(names::connectButton)->click();
        QCOMPARE(dialogs_.shown.size(), size_t(3));
        QVERIFY(dialogs_.shown.back().text.contains("the rcon password of \"Delta\""));
        QCOMPARE(handedOver(spy), QString("127.0.0.4:27018 pw four"));
        QCOMPARE(settings_.values.value("D4"), BookStore::kUnsealedMark);
    }

    // The log secret box says what the secret is for: telling the server's
    // log from datagrams that others send to the console's log port.
    void logSecretBoxSaysWhatItGuards() {
        const QString tip = box(names::logSecretBox)->toolTip();
        // Three parts of the text are checked and not the whole, so the wording around them may
        // change.
        QVERIFY2(tip.contains("sv_logsecret") && tip.contains("only log datagrams that carry it") &&
                     tip.contains("other programs on the server's host"),
                 qPrintable(tip));
    }

    // Without a stored password that failed, the note and the placeholder
    // never show and the window keeps its size.
    void noNoteWhilePasswordsOpen() {
        startWith(threeRows);
        clickRow(0);
        // The password did open and the box was emptied by hand. Connect refuses with the usual
        // beep, and the note stays away because nothing failed to open.
        box(names::passwordBox)->clear();
        button(names::connectButton)->click();
        QCOMPARE(beeper_.count, 1);
        QVERIFY(!find<QLabel>(names::unopenedNote)->isVisible());
        QVERIFY(box(names::passwordBox)->placeholderText().isEmpty());
        QCOMPARE(window_->size(), window_->minimumSize());
    }

    void saveBookWritesARandomK() {
        startWith(threeRows);
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        // Save book takes one draw for K, and a draw of 0.2 gives 51 below.
        random_.push(0.2);
        clock_.midnightSeconds = 10.0;
        clickRow(0);
        box(names::nameBox)->setText("Renamed");
        button(names::updateButton)->click();
        button(names::saveBookButton)->click();
        QCOMPARE(settings_.values.value("K"), QString("51"));
        // The generator is seeded with the time of day in thousandths of a second: 10.0 seconds
        // give 10000.
        QCOMPARE(random_.seeds, std::vector<std::uint32_t>{10000u});
        QCOMPARE(settings_.values.value("A1"), QString("Renamed"));
        QCOMPARE(settings_.values.value("#"), QString("3"));
        QVERIFY(window_->isVisible());
        QCOMPARE(spy.count(), 0);
    }

    // The session log tick goes with its row as the four boxes do; the
    // store keeps it beside the row only when it is on.
    void sessionLogTickFollowsItsRow() {
        startWith(threeRows);
        auto* tick = find<QCheckBox>(names::sessionLogTick);
        // The tick starts off, since none of the stored rows has an L key.
        QVERIFY(tick && tick->isVisible() && !tick->isChecked());
        // Under the buttons, in the column of the boxes it goes with.
        QVERIFY(tick->geometry().top() > button(names::connectButton)->geometry().bottom());
        QCOMPARE(tick->x(), box(names::nameBox)->x());
        clickRow(1);
        tick->setChecked(true);
        button(names::updateButton)->click(); // Update
        clickRow(0);
        QVERIFY(!tick->isChecked());
        clickRow(1);
        QVERIFY(tick->isChecked());

        // The selection is still on Bravo, but Add takes the boxes and the tick as a new row and
        // leaves Bravo alone. After that the tick goes back to off with the boxes.
        type({"Delta", "127.0.0.4", "27018", "pw four"});
        tick->setChecked(true);
        button(names::addButton)->click(); // Add
        QVERIFY(!tick->isChecked());
        clickRow(0);
        button(names::removeButton)->click(); // Remove: the rows below move up with their ticks
        QVERIFY(!tick->isChecked());
        button(names::saveBookButton)->click(); // Save book
        // Bravo and Delta were ticked as rows 2 and 4. With Alpha removed they are rows 1 and 3,
        // so L1 and L3 are written, and Charlie in row 2 has no key.
        QCOMPARE(settings_.values.value("L1"), QString("1"));
        QVERIFY(!settings_.values.contains("L2"));
        QCOMPARE(settings_.values.value("L3"), QString("1"));
        QCOMPARE(sessionLogRows(), QList<int>({0, 2}));

        clickRow(0);
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        button(names::connectButton)->click();
        QCOMPARE(spy.count(), 1);
        const auto handed = spy.last().at(0).value<bw::ServerEntry>();
        QCOMPARE(handed.name, QString("Bravo"));
        // The signal carries the whole entry, so the console learns from it whether to keep a log.
        QVERIFY(handed.sessionLog);
        QVERIFY(!window_->isVisible());

        // A console can bring the book back, as it was.
        window_->showAgain();
        QVERIFY(window_->isVisible());
        QCOMPARE(column(1), (QStringList{"Bravo", "Charlie", "Delta"}));
    }

    // Grown, the names list takes the room; the boxes and buttons keep
    // their size at the top right and nothing overlaps, the note included.
    void resizeKeepsEveryControlUsable_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("note");
        QTest::newRow("least") << QSize(0, 0) << false;
        QTest::newRow("larger") << QSize(900, 640) << false;
        QTest::newRow("too small: held at the least") << QSize(200, 100) << false;
        QTest::newRow("least with the note") << QSize(0, 0) << true;
        QTest::newRow("larger with the note") << QSize(900, 640) << true;
        QTest::newRow("too small with the note") << QSize(200, 100) << true;
    }
    void resizeKeepsEveryControlUsable() {
        QFETCH(QSize, size);
        QFETCH(bool, note);
        if (note)
            protector_.lockedReason = "the key file is damaged";
        // Taken once the note is showing, so the smallest size already includes it.
        startWith(threeRows);
        const QSize least = window_->size();
        QCOMPARE(least, window_->minimumSize());
        const QRect listBefore = table()->geometry();
        const QRect boxBefore = box(names::nameBox)->geometry();
        const QRect buttonBefore = button(names::saveBookButton)->geometry();

        window_->resize(size);
        // Each side is the larger of the size asked for and the minimum. The window system may
        // apply a resize later, hence the retrying comparison that follows.
        const QSize got = size.expandedTo(window_->minimumSize());
        QTRY_COMPARE(window_->size(), got);
        QList<QWidget*> shown;
        // Direct children are enough: headers, viewports and the inner parts of combo boxes lie
        // inside their parents and would count as overlaps.
        for (QWidget* w : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible())
                shown << w;
        }
        // The table, 4 labels, 4 boxes, 6 buttons, the tick, the groups box, the
        // dialect, the log secret, the filter box, the group choice and the
        // note when it shows
        QCOMPARE(shown.size(), note ? 22 : 21);
        // A new control has to be added to the count above; that it lies inside the window and
        // clear of the others is then checked here for each pair.
        for (QWidget* w : shown) {
            QVERIFY2(window_->rect().contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget* other : shown) {
                if (other != w)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(w->objectName() + " / " + other->objectName()));
            }
        }
        // The note lies under everything else.
        if (note) {
            auto* noteLabel = find<QLabel>(names::unopenedNote);
            for (QWidget* w : shown)
                QVERIFY2(w == noteLabel || w->geometry().bottom() < noteLabel->geometry().top(),
                         qPrintable(w->objectName()));
            // The text wraps, so the height it needs depends on the width; a lower label would cut
            // off its last line.
            QVERIFY(noteLabel->height() >= noteLabel->heightForWidth(noteLabel->width()));
        }
        // What the window gained went to the names list, both ways.
        const QSize gained = got - least;
        // The table grows by the full gain in both directions and keeps its top left corner. The
        // box and the button move right by the gained width and do not move down or change size.
        QCOMPARE(table()->geometry(), QRect(listBefore.topLeft(), listBefore.size() + gained));
        QCOMPARE(box(names::nameBox)->geometry(), boxBefore.translated(gained.width(), 0));
        QCOMPARE(button(names::saveBookButton)->geometry(),
                 buttonBefore.translated(gained.width(), 0));
    }

    // A note naming a server whose name is longer than the window is cut;
    // it never makes the window wider.
    void longNoteKeepsTheWindowsWidth() {
        // Measured before the load, when no note can have asked for room yet.
        const int width = window_->width();
        protector_.lockedReason = "the key file is damaged";
        startWith({{QString(300, u'N'), "127.0.0.1", "27015", "pw"}});
        clickRow(0);
        // The label holds the full name of 300 letters; just what is painted is cut.
        QVERIFY(find<QLabel>(names::unopenedNote)->text().contains(QString(300, u'N')));
        QCoreApplication::sendPostedEvents(); // the layout's request to fit again
        QCOMPARE(window_->minimumWidth(), width);
        QCOMPARE(window_->width(), width);
    }

    // The dialect box and the log secret box are wide enough for every
    // entry and for their placeholders, whole.
    void dialectAndLogSecretShowTheirWholeText() {
        startWith(threeRows);
        auto* combo = find<QComboBox>(names::dialectChoice);
        QVERIFY(combo && combo->isVisible());
        // The test asks the style where the text may go, as the arrow and the frame take their
        // share of the box in a way that differs from style to style.
        QStyleOptionComboBox comboOption;
        comboOption.initFrom(combo);
        // initFrom() fills in the size, the state and the font but not what is special to a combo
        // box, so the frame is set by hand.
        comboOption.frame = true;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &comboOption,
                                                           QStyle::SC_ComboBoxEditField, combo);
        QVERIFY(combo->width() >= combo->sizeHint().width());
        for (int i = 0; i < combo->count(); ++i)
            QVERIFY2(field.width() >= combo->fontMetrics().horizontalAdvance(combo->itemText(i)),
                     qPrintable(combo->itemText(i)));

        QLineEdit* secret = box(names::logSecretBox);
        QVERIFY(secret->isVisible());
        QStyleOptionFrame frameOption;
        frameOption.initFrom(secret);
        // As with the combo box, the frame width has to be added by hand, or the style would
        // report more room than the text really has.
        frameOption.lineWidth =
            secret->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frameOption, secret);
        // A line edit keeps two pixels either side of its text.
        const int room = secret->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &frameOption, secret)
                             .marginsRemoved(secret->textMargins())
                             .width() -
                         4;
        QCOMPARE(secret->placeholderText(), QString("sv_logsecret (optional)"));
        // The second text appears when a secret did not open and is not on show here, so both are
        // measured from these literals, which have to match the wording of the window.
        for (const char* text : {"sv_logsecret (optional)", "sv_logsecret (did not open)"})
            QVERIFY2(room >= secret->fontMetrics().horizontalAdvance(text), text);
    }

    // The window has no say over groups yet: a save keeps every row's groups
    // as stored, following the row when another is removed.
    void saveKeepsTheGroups() {
        storeRows(threeRows);
        // G holds the groups of a row, separated by commas. Bravo, in row 2, has none.
        settings_.values["G1"] = "Clan,EU";
        settings_.values["G3"] = "US";
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        clickRow(0);
        button(names::removeButton)->click();
        button(names::saveBookButton)->click();
        // With Alpha gone, Charlie is row 2 and its G3 becomes G2. Bravo, now row 1, has no
        // groups, so the old G1 must go and not pass to it.
        QCOMPARE(settings_.values.value("G2"), QString("US"));
        QVERIFY(!settings_.values.contains("G1") && !settings_.values.contains("G3"));

        // Connect hands the selected row's groups over with the rest.
        clickRow(1);
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        button(names::connectButton)->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(0).value<bw::ServerEntry>().groups, QStringList{"US"});
    }

    // The rows as the table shows them, in its order, in `column`.
    QStringList shownColumn(int column) {
        // Read through the table's own model, where sorting and filtering have been applied;
        // column() gives the order of the book instead.
        QStringList texts;
        const QAbstractItemModel* m = table()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            texts << m->index(row, column).data().toString();
        return texts;
    }

    // Sorted by a header, a click still picks the entry it shows: the boxes,
    // Update and Connect act on that one.
    void sortedTableActsOnTheRowClicked() {
        startWith(threeRows);
        table()->horizontalHeader()->setSortIndicator(bw::BookModel::Name, Qt::DescendingOrder);
        QCOMPARE(shownColumn(bw::BookModel::Name), QStringList({"Charlie", "Bravo", "Alpha"}));
        clickRow(0);
        // Row 0 of the table is Charlie, and selectedRow() has to turn that into row 2 of the
        // book.
        QCOMPARE(window_->selectedRow(), 2);
        QCOMPARE(boxes(), threeRows[2]);
        box(names::passwordBox)->setText("new pw");
        button(names::updateButton)->click();
        // In the order of the book the new password stands third; had Update used the table's row
        // it would have landed on Alpha.
        QCOMPARE(column(4), QStringList({"pw one", "pw two", "new pw"}));
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        doubleClickRow(2);
        QCOMPARE(handedOver(spy), QString("127.0.0.1:27015 pw one"));
    }

    // The filter box and the group choice narrow what shows; the book keeps
    // every entry, and the groups typed for an entry are saved with it.
    void filterAndGroups() {
        storeRows(threeRows);
        // Alpha and Charlie are in EU, Charlie in Clan as well, and Bravo in no group.
        settings_.values["G1"] = "EU";
        settings_.values["G3"] = "EU,Clan";
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* groupChoice = find<QComboBox>(names::groupChoice);
        QStringList choices;
        for (int i = 0; i < groupChoice->count(); ++i)
            choices << groupChoice->itemText(i);
        // The list starts with the choice that filters nothing, followed by each group once and in
        // order, though EU is stored first and twice.
        QCOMPARE(choices, QStringList({"Every group", "Clan", "EU"}));
        groupChoice->setCurrentIndex(2);
        QCOMPARE(shownColumn(bw::BookModel::Name), QStringList({"Alpha", "Charlie"}));
        // Both filters hold together: EU leaves Alpha and Charlie, and "char" leaves Charlie,
        // whose capital C makes no difference.
        find<QLineEdit>(names::serverFilter)->setText("char");
        QCOMPARE(shownColumn(bw::BookModel::Name), QStringList({"Charlie"}));
        find<QLineEdit>(names::serverFilter)->clear();
        groupChoice->setCurrentIndex(0);
        QCOMPARE(shownColumn(bw::BookModel::Name).size(), 3);

        // The filters are off again, so the second row shown is Bravo, row 1 of the book.
        clickRow(1);
        QCOMPARE(box(names::groupsBox)->text(), QString());
        box(names::groupsBox)->setText(" US , eu,US");
        button(names::updateButton)->click();
        button(names::saveBookButton)->click();
        // Spaces around a group are dropped and so is the second US, while the order and the small
        // letters of "eu" stay as typed.
        QCOMPARE(settings_.values.value("G2"), QString("US,eu"));
        QCOMPARE(column(1), QStringList({"Alpha", "Bravo", "Charlie"}));
    }

    // The book shows what the server query tells of each server while it is
    // open: a live one with its name, map and players, one that does not
    // answer as such, and that one still connects.
    void statusOfLiveAndSilentServers() {
        bw::practice::PracticeServer live;
        // Port 0 lets the system pick a free port, so that runs side by side do not collide;
        // port() is read once the server has started.
        live.setPort(0);
        live.setMaps({"crossfire"});
        live.setCvar("hostname", "Live box");
        live.setMaxPlayers(12);
        QVERIFY(live.start());
        live.addPlayer("Ann");
        bw::practice::PracticeServer silent;
        silent.setPort(0);
        // This server ignores the status query alone, which is a different case from an entry with
        // a wrong address.
        silent.setQueryMode(bw::practice::QueryMode::Silent);
        QVERIFY(silent.start());
        storeRows({{"Live", "127.0.0.1", QString::number(live.port()), "pw"},
                   {"Silent", "127.0.0.1", QString::number(silent.port()), "pw"}});
        bw::test::FastClock fast(10);
        AddressBookWindow w(*store_, beeper_, dialogs_, lookup_, fast);
        w.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* table = w.findChild<QTableView*>(names::serverTable);
        const auto shown = [table](int row, int column) {
            return table->model()->index(row, column).data().toString();
        };
        // The silent server is waited for because "no answer" comes after the longest wait; the
        // live one has answered by then.
        QTRY_COMPARE_WITH_TIMEOUT(shown(1, bw::BookModel::Status), QString("no answer"), 5000);
        QCOMPARE(shown(0, bw::BookModel::Status), QString("up"));
        QCOMPARE(shown(0, bw::BookModel::ServerName), QString("Live box"));
        QCOMPARE(shown(0, bw::BookModel::Map), QString("crossfire"));
        // One player was added and the server has 12 places.
        QCOMPARE(shown(0, bw::BookModel::Players), QString("1 / 12"));
        QVERIFY(w.poller().isRunning());

        QSignalSpy spy(&w, &AddressBookWindow::connectRequested);
        table->selectRow(1);
        // The status is for information and does not stand in the way: a server that shows no
        // answer can still be connected to.
        w.connectToServer();
        QCOMPARE(spy.size(), 1);
        // Closed, the book asks nothing more.
        QVERIFY(!w.isVisible());
        // Connect closes the book, and the query must stop with it so that no packets go out
        // behind the console.
        QVERIFY(!w.poller().isRunning());
    }

    void closingOtherwiseSavesNothing() {
        startWith(threeRows);
        QSignalSpy spy(window_.get(), &AddressBookWindow::connectRequested);
        type({"New", "127.0.0.9", "1", "p"});
        button(names::addButton)->click();
        // Taken after Add, so it would show at once if closing the window wrote the new row.
        const auto before = settings_.values;
        // Closing the first window while it is the only one must end the
        // program: run the application's own loop and close from inside it.
        QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
        // A timer of 0 fires once the loop is running. Closing before exec() would emit the signal
        // too early to end the loop.
        QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
        // If the close does not end the program, this ends the loop with 1 after five seconds.
        // Being a local object, it cannot fire in a later test.
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        fallback.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(last.count(), 1);
        QVERIFY(!window_->isVisible());
        QCOMPARE(settings_.values, before);
        QVERIFY(settings_.removed.isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    // Several rows may be selected; the boxes show the current one, and
    // follow it as rows join and leave the selection.
    void severalRowsSelected() {
        startWith(threeRows);
        clickRow(0);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
        QCOMPARE(window_->selectedRows(), (QList<int>{0, 2}));
        // Of several selected rows the one clicked last is the current one, and that is the one
        // the boxes show.
        QCOMPARE(window_->selectedRow(), 2);
        QCOMPARE(boxes(), threeRows[2]);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
        QCOMPARE(window_->selectedRows(), (QList<int>{0, 1, 2}));
        QCOMPARE(boxes(), threeRows[1]);
        // Ctrl+click on a selected row takes it out: the boxes go to one
        // still selected.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
        QCOMPARE(window_->selectedRows(), (QList<int>{0, 2}));
        // The row just taken out may not stay in the boxes, or Update would change a server that
        // is no longer selected.
        QCOMPARE(boxes(), threeRows[0]);
    }

    // Where the command goes: the selected rows; with none, the chosen
    // group's rows as listed; with neither, nowhere (a beep, no question).
    void sendTargets() {
        storeRows(threeRows);
        settings_.values["G1"] = "EU";
        settings_.values["G3"] = "EU";
        window_->start();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Nothing is selected and no group is chosen yet, so there is nowhere to send to, even
        // though three servers are listed.
        QCOMPARE(window_->sendTargets(), QList<int>());
        button(names::sendMany)->click();
        QCOMPARE(beeper_.count, 1);
        QVERIFY(dialogs_.shown.size() == 1); // the startup notice only
        auto* groups = find<QComboBox>(names::groupChoice);
        // Chosen by its data and not by its position, so the place of the group in the list does
        // not matter.
        groups->setCurrentIndex(groups->findData("EU"));
        QCOMPARE(window_->sendTargets(), (QList<int>{0, 2}));
        clickRow(1); // Charlie, as the group lists it
        // The selection goes before the group: one row clicked replaces the two of EU. It is the
        // second row shown and row 2 of the book.
        QCOMPARE(window_->sendTargets(), QList<int>{2});
    }

    // An entry without a password that opens is not sent to, and says why.
    void entriesNotSentTo_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unopened");
        QTest::addColumn<QString>("notSent");
        QTest::newRow("password") << "pw" << false << "";
        QTest::newRow("none") << "" << false << "not sent: the entry has no password";
        QTest::newRow("did not open")
            << "" << true << "not sent: the stored password did not open (no key here)";
        QTest::newRow("typed again after it did not open") << "new pw" << true << "";
    }
    void entriesNotSentTo() {
        QFETCH(QString, password);
        QFETCH(bool, unopened);
        QFETCH(QString, notSent);
        bw::ServerEntry e;
        e.name = "A";
        e.address = "127.0.0.1";
        e.port = "27015";
        e.password = password;
        e.dialect = "plain";
        if (unopened)
            e.unopenedPassword = bw::UnopenedSecret{"sealed-junk", "no key here"};
        // fleetTargetOf() needs no window, so the entry is built by hand and no book is loaded.
        const bw::FleetTarget t = AddressBookWindow::fleetTargetOf(e);
        QCOMPARE(t.notSent, notSent);
        QCOMPARE(t.target.password, password);
        // The dialect is stored as a word and has to reach the target as the matching value; the
        // type is optional because an entry need not name one.
        QCOMPARE(t.target.protocol, std::optional<bw::Dialect>(bw::Dialect::Plain));
    }

    // Send to selected: each server's result in its own row as it ends; a
    // refused password is not sent again by the next command; Ctrl+C and
    // Copy take rows tab-separated; closing the window ends its waits.
    void sendToSelectedShowsEachServer() {
        using bw::Dialect;
        using bw::practice::PracticeServer;
        PracticeServer servers[3];
        const Dialect dialects[3] = {Dialect::Classic, Dialect::Challenge, Dialect::Plain};
        // Each server speaks another dialect, so one command has to go out in three forms.
        for (int i = 0; i < 3; ++i) {
            servers[i].setDialect(dialects[i]);
            servers[i].setPort(0);
            servers[i].setPassword("right pw");
            servers[i].setMaps({"crossfire"});
            QVERIFY(servers[i].start());
        }
        const auto port = [&](int i) { return QString::number(servers[i].port()); };
        // Four outcomes in one run: two good passwords, a wrong one and a missing one. The last
        // row shares its port with the first, so it is the missing password that keeps it from
        // being sent to.
        storeRows({{"Old", "127.0.0.1", port(0), "right pw"},
                   {"Steam", "127.0.0.1", port(1), "wrong pw"},
                   {"Open", "127.0.0.1", port(2), "right pw"},
                   {"Empty", "127.0.0.1", port(0), ""}});
        // E holds the dialect. Rows 1 and 3 name theirs, row 2 leaves it to be found out, and row
        // 4 is not asked at all.
        settings_.values["E1"] = "classic";
        settings_.values["E3"] = "plain";
        bw::QtHostLookup lookup;
        bw::test::FastClock fast(10);
        AddressBookWindow w(*store_, beeper_, dialogs_, lookup, fast);
        w.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* table = w.findChild<QTableView*>(names::serverTable);
        table->selectAll();
        // The text that the fake dialog gives as the answer when the window asks for the command.
        dialogs_.texts = {"maps *"};
        w.findChild<QPushButton*>(names::sendMany)->click();
        // All selected rows are counted, the one without a password too; it gets its own line in
        // the results.
        QCOMPARE(dialogs_.shown.back().text, QString("Command to send to 4 servers:"));
        QCOMPARE(w.fleetWindows().size(), 1);
        // The results window is deleted when it closes, and the guarded pointer turns null then,
        // which is checked at the end.
        QPointer<bw::FleetResultsWindow> results = w.fleetWindows().first();
        QCOMPARE(results->objectName(), QString(bw::fleetResultsNames::fleetResultsWindow));
        QVERIFY(QTest::qWaitForWindowExposed(results));
        auto* rows = results->findChild<QTableView*>(bw::fleetResultsNames::fleetTable);
        QVERIFY(rows);
        QCOMPARE(rows->model()->rowCount(), 4);
        const auto cell = [&](int row, int column) {
            return rows->model()->index(row, column).data().toString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(results->run().isFinished(), 10000);
        QCOMPARE(cell(0, bw::FleetModel::Server), QString("Old"));
        QCOMPARE(cell(0, bw::FleetModel::DialectColumn), QString("classic"));
        QCOMPARE(cell(0, bw::FleetModel::Result), QString("answered"));
        QVERIFY2(cell(0, bw::FleetModel::Answer).contains("maps/crossfire.bsp"),
                 qPrintable(cell(0, bw::FleetModel::Answer)));
        // The word in brackets tells a dialect found by asking from one stored with the entry, as
        // in row 0.
        QCOMPARE(cell(1, bw::FleetModel::DialectColumn), QString("challenge (found)"));
        QCOMPARE(cell(1, bw::FleetModel::Result), QString("refused"));
        QCOMPARE(cell(2, bw::FleetModel::Result), QString("answered"));
        QVERIFY(cell(2, bw::FleetModel::Answer).contains("crossfire (Half-Life)"));
        QCOMPARE(cell(3, bw::FleetModel::Result), QString("not sent"));
        QCOMPARE(cell(3, bw::FleetModel::Answer), QString("not sent: the entry has no password"));
        QVERIFY(!cell(0, bw::FleetModel::Time).isEmpty());
        // One wrong password reached the server. The number matters because the second command
        // below must not raise it.
        QCOMPARE(servers[1].refusedPasswords(QHostAddress(QHostAddress::LocalHost)), 1);

        // Ctrl+C copies the selected row; Copy with none selected, every row.
        rows->setFocus();
        rows->selectRow(3);
        QTest::keyClick(rows, Qt::Key_C, Qt::ControlModifier);
        // The columns are name, dialect, result, time and answer, with a tab between them and a
        // line end after the row. The dialect is "?" because the server was not asked.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("Empty\t?\tnot sent\t0\tnot sent: the entry has no password\n"));
        rows->clearSelection();
        results->findChild<QPushButton*>(bw::fleetResultsNames::fleetCopy)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), results->model().copyText());
        // One line end for each of the four rows, so there is no heading line.
        QCOMPARE(QGuiApplication::clipboard()->text().count('\n'), 4);

        // Again: the refused password stays here.
        dialogs_.texts = {"maps *"};
        w.findChild<QPushButton*>(names::sendMany)->click();
        // Each command opens a results window of its own and leaves the earlier one as it was.
        QCOMPARE(w.fleetWindows().size(), 2);
        bw::FleetResultsWindow* again = w.fleetWindows().last();
        QTRY_VERIFY_WITH_TIMEOUT(again->run().isFinished(), 10000);
        QCOMPARE(again->model().cellText(1, bw::FleetModel::Result), QString("refused earlier"));
        // Still 1: the result came from what was remembered of the first run, and the password did
        // not go out again.
        QCOMPARE(servers[1].refusedPasswords(QHostAddress(QHostAddress::LocalHost)), 1);

        results->close();
        // Deletion waits for the event loop, so the pointer is checked until it is null; the book
        // must drop the window from its list as well.
        QTRY_VERIFY(!results);
        QCOMPARE(w.fleetWindows().size(), 1);
    }

    // Closing the results window while a server is still silent ends its
    // wait at once: nothing more goes out, nothing is told.
    void closingResultsEndsTheWaits() {
        bw::practice::PracticeServer mute;
        mute.setDialect(bw::Dialect::Classic);
        mute.setPort(0);
        mute.setPassword("pw");
        // The server takes the command and keeps quiet, so the run stays in its waiting state for
        // as long as the clock allows.
        mute.setDropAnswers(true);
        QVERIFY(mute.start());
        storeRows({{"Mute", "127.0.0.1", QString::number(mute.port()), "pw"}});
        settings_.values["E1"] = "classic";
        bw::QtHostLookup lookup;
        bw::SystemClock clock; // the full five seconds: the close must come first
        AddressBookWindow w(*store_, beeper_, dialogs_, lookup, clock);
        w.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.findChild<QTableView*>(names::serverTable)->selectAll();
        dialogs_.texts = {"status"};
        w.findChild<QPushButton*>(names::sendMany)->click();
        // value(0) gives null when no window was opened, which the next line reports.
        QPointer<bw::FleetResultsWindow> results = w.fleetWindows().value(0);
        QVERIFY(results);
        QSignalSpy finished(&results->run(), &bw::FleetRun::finished);
        // The command has to have arrived first; closing earlier would not test a run that is
        // waiting for an answer.
        QTRY_COMPARE(int(mute.commands().size()), 1);
        QCOMPARE(results->model().cellText(0, bw::FleetModel::Result), QString("asking"));
        results->close();
        QTRY_VERIFY(!results);
        QCOMPARE(finished.size(), 0);
        // Counted after the window is gone. The 300 milliseconds that follow would show a repeat
        // sent by a run that lived on.
        const int requests = int(mute.requests().size());
        QTest::qWait(300);
        QCOMPARE(int(mute.requests().size()), requests);
    }
};

// Makes a full application with widgets. The class is declared in a source file and not in a
// header, so its generated meta-object code is included below.
QTEST_MAIN(TestAddressBookWindow)
#include "tst_addressbookwindow.moc"
