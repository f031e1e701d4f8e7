// The program as it runs: the book first, Connect hands over to the console,
// and the program ends when its last window closes, not before.

#include "addressbook/addressbookobjectnames.h"
#include "app/program.h"
#include "console/consoleobjectnames.h"
#include "console/logpane.h"
#include "console/sessionlog.h"
#include "net/doubles/fakesocketslayer.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "platform/doubles/doubles.h"
#include "platform/doubles/fakeprotector.h"
#include "practice/practiceserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace bw;

namespace {

struct Rig {
    explicit Rig(int divisor = 20) : clock(divisor) {
        sockets.route = QHostAddress(QHostAddress::LocalHost);
        program = std::make_unique<Program>(Program::Platform{clock, bookRandom, aboutRandom,
                                                              beeper, dialogs, process, sockets,
                                                              lookup, settings, protector, logs});
    }
    test::FastClock clock;
    test::ScriptedRandom bookRandom, aboutRandom;
    test::CountingBeeper beeper;
    test::RecordingDialogs dialogs;
    test::RecordingProcessControl process;
    test::FakeSocketsLayer sockets;
    QtHostLookup lookup;
    test::MemorySettingsStore settings;
    test::FakeProtector protector;
    LogListener logs{0};
    std::unique_ptr<Program> program;
};

// Runs the event loop with `steps` spaced apart; returns exec()'s result, or
// -1 when the program did not end within a few seconds of the last step.
int run(const std::vector<std::function<void()>>& steps) {
    int at = 0;
    for (const auto& step : steps)
        QTimer::singleShot(at += 200, qApp, step);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(at + 4000);
    return QCoreApplication::exec();
}

void fillBoxes(AddressBookWindow& book, const QStringList& values) {
    const char* const names[] = {addressBookNames::nameBox, addressBookNames::addressBox,
                                 addressBookNames::portBox, addressBookNames::passwordBox};
    for (int i = 0; i < 4; ++i)
        book.findChild<QLineEdit*>(QLatin1String(names[i]))->setText(values[i]);
}

void connectTo(AddressBookWindow& book, const QString& name, quint16 port) {
    fillBoxes(book, {name, "127.0.0.1", QString::number(port), "pw"});
    book.connectToServer();
}

void type(ConsoleWindow* console, const QString& command) {
    auto* line = console->findChild<QLineEdit*>(consoleNames::commandLine);
    line->setText(command);
    QTest::keyClick(line, Qt::Key_Return);
}

struct Practice {
    explicit Practice(const QString& map) {
        server.setPort(0);
        server.setPassword("pw");
        server.setMaps({map});
        if (!server.start())
            qFatal("practice server did not start");
    }
    practice::PracticeServer server;
};

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void closingTheBookEndsTheProgram() {
        Rig rig;
        rig.program->start();
        const int code = run({[&] {
            QVERIFY(rig.program->book().isVisible());
            rig.program->book().close();
        }});
        QCOMPARE(code, 0);
        QVERIFY(!rig.program->console());
        QCOMPARE(rig.dialogs.shown.size(), size_t(1)); // the startup notice
        QVERIFY(!rig.settings.contains("#"));          // nothing saved
    }

    void connectHandsOverToTheConsole() {
        Rig rig;
        rig.program->start();
        bool consoleShown = false;
        const int code = run({[&] {
                                  fillBoxes(rig.program->book(), {"Home", "127.0.0.1", "1", "pw"});
                                  rig.program->book().connectToServer();
                              },
                              [&] {
                                  QVERIFY(!rig.program->book().isVisible());
                                  consoleShown =
                                      rig.program->console() && rig.program->console()->isVisible();
                              },
                              [&] { rig.program->console()->close(); }});
        QCOMPARE(code, 0);
        QVERIFY(consoleShown);
        const ConnTarget target = rig.program->console()->session().target();
        QCOMPARE(target.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(target.port, QStringLiteral("1"));
        QCOMPARE(target.password, QStringLiteral("pw"));
        QCOMPARE(rig.settings.read("K", ""), QStringLiteral("32"));
        QVERIFY(rig.program->console()->session().isClosed());
    }

    // A password a console's server refused is not sent again: not by the
    // next console of that server, nor by a command the book sends to many
    // servers.
    void consoleRefusalReachesEverySender() {
        Rig rig;
        Practice practice("crossfire");
        const QString port = QString::number(practice.server.port());
        AddressBookWindow& book = rig.program->book();
        rig.program->start();
        QStringList secondLines;
        const int code = run(
            {[&] {
                 fillBoxes(book, {"Home", "127.0.0.1", port, "not-pw"});
                 book.connectToServer();
             },
             [] {}, [] {}, [] {},
             [&] {
                 book.showAgain();
                 rig.program->console()->close();
             },
             [&] {
                 fillBoxes(book, {"Home again", "127.0.0.1", port, "not-pw"});
                 book.connectToServer();
             },
             [] {}, [] {}, [] {},
             [&] {
                 secondLines =
                     rig.program->console()->findChild<LogPane*>(consoleNames::mainPane)->lines();
                 rig.program->console()->close();
                 book.close();
             }});
        QCOMPARE(code, 0);
        QCOMPARE(practice.server.refusedPasswords(QHostAddress(QHostAddress::LocalHost)), 1);
        QVERIFY2(!secondLines.filter("refused this password before").isEmpty(),
                 qPrintable(secondLines.join('\n')));
        PasswordGuard& guard = book.guard();
        const QHostAddress local(QHostAddress::LocalHost);
        QCOMPARE(guard.bar("127.0.0.1", local, port.toUShort(), "not-pw"),
                 PasswordGuard::Bar::Refused);
        QCOMPARE(guard.bar("127.0.0.1", local, port.toUShort(), "pw"), PasswordGuard::Bar::None);
    }

    void aboutBoxOutlivesTheConsole() {
        Rig rig;
        rig.program->start();
        bool runningWithAboutOnly = false;
        const int code = run({[&] {
                                  fillBoxes(rig.program->book(), {"Home", "127.0.0.1", "1", "pw"});
                                  rig.program->book().connectToServer();
                              },
                              [&] {
                                  auto* line = rig.program->console()->findChild<QLineEdit*>(
                                      consoleNames::commandLine);
                                  line->setText("about");
                                  QTest::keyClick(line, Qt::Key_Return);
                                  QVERIFY(rig.program->about()->isVisible());
                                  rig.program->console()->close();
                              },
                              [&] {
                                  runningWithAboutOnly = rig.program->about()->isVisible();
                                  rig.program->about()->close();
                              }});
        QCOMPARE(code, 0);
        QVERIFY(runningWithAboutOnly);
    }

    // Two consoles side by side, each with its own server, each working
    // while the other does; connecting again to an open server raises its
    // console; the program ends only when the last window closes.
    void consolesSideBySide() {
        Practice a("crossfire");
        Practice b("datacore");
        Rig rig;
        rig.program->start();
        QTRY_VERIFY(rig.program->book().isVisible());
        connectTo(rig.program->book(), "Alpha", a.server.port());
        ConsoleWindow* first = rig.program->console();
        QVERIFY(first && first->isVisible());
        QVERIFY(!rig.program->book().isVisible());

        // The book comes back from the console, and its Connect opens another.
        type(first, "book");
        QVERIFY(rig.program->book().isVisible());
        connectTo(rig.program->book(), "Bravo", b.server.port());
        ConsoleWindow* second = rig.program->console();
        QVERIFY(second != first);
        QCOMPARE(rig.program->consoles(), (QList<ConsoleWindow*>{first, second}));
        QVERIFY(first->isVisible() && second->isVisible());
        QVERIFY(second->pos() != first->pos());

        QTRY_VERIFY_WITH_TIMEOUT(
            first->session().sequence().step() == ConnectionSequence::Step::Finished &&
                second->session().sequence().step() == ConnectionSequence::Step::Finished,
            20000);
        QCOMPARE(first->session().maps().stringList(), QStringList{"crossfire"});
        QCOMPARE(second->session().maps().stringList(), QStringList{"datacore"});

        // Each console talks to its own server and hears its own log.
        type(first, "say from alpha");
        type(second, "say from bravo");
        QTRY_VERIFY(a.server.commands().contains("say from alpha"));
        QTRY_VERIFY(b.server.commands().contains("say from bravo"));
        QVERIFY(!a.server.commands().contains("say from bravo"));
        QVERIFY(!b.server.commands().contains("say from alpha"));
        const int ann = a.server.addPlayer("Ann");
        const int bob = b.server.addPlayer("Bob");
        QTRY_COMPARE(first->session().roster().count(), 1);
        QTRY_COMPARE(second->session().roster().count(), 1);
        a.server.playerSay(ann, "in alpha");
        b.server.playerSay(bob, "in bravo");
        auto chat = [](ConsoleWindow* c) {
            return c->findChild<LogPane*>(consoleNames::chatPane)->toPlainText();
        };
        QTRY_VERIFY(chat(first).contains("in alpha"));
        QTRY_VERIFY(chat(second).contains("in bravo"));
        QVERIFY(!chat(first).contains("in bravo"));
        QVERIFY(!chat(second).contains("in alpha"));

        // The same server again, its host in other capitals: no third console.
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QTest::keyClick(second->findChild<QLineEdit*>(consoleNames::commandLine), Qt::Key_B,
                        Qt::ControlModifier);
        QVERIFY(rig.program->book().isVisible());
        fillBoxes(rig.program->book(),
                  {"Alpha again", "127.0.0.1", QString::number(a.server.port()), "pw"});
        QVERIFY(rig.program->consoleFor(
                    parseTarget("127.0.0.1:" + QString::number(a.server.port()) + " x")) == first);
        rig.program->book().connectToServer();
        QCOMPARE(rig.program->consoles().size(), 2);
        QCOMPARE(rig.program->console(), second);
        QTRY_COMPARE(QApplication::activeWindow(), first);

        // Each close leaves the others running; the last one ends the program.
        bool runningWithOneConsole = false;
        const int code = run({[&] { first->close(); },
                              [&] {
                                  runningWithOneConsole =
                                      second->isVisible() && second->session().rcon().isOpen();
                                  type(second, "users");
                              },
                              [&] { second->close(); }});
        QCOMPARE(code, 0);
        QVERIFY(runningWithOneConsole);
        QVERIFY(first->session().isClosed() && second->session().isClosed());
    }

    // One server reached by two names (localhost and 127.0.0.1): the newer
    // console gives way before it sends anything, and the older one keeps
    // the server's log target it set.
    void oneConsolePerServerByAnyName() {
        Practice a("crossfire");
        Rig rig;
        rig.program->start();
        QTRY_VERIFY(rig.program->book().isVisible());
        connectTo(rig.program->book(), "Alpha", a.server.port());
        ConsoleWindow* first = rig.program->console();
        QTRY_COMPARE_WITH_TIMEOUT(first->session().sequence().step(),
                                  ConnectionSequence::Step::Finished, 20000);
        type(first, "book");
        fillBoxes(rig.program->book(),
                  {"Alpha by name", "localhost", QString::number(a.server.port()), "pw"});
        rig.program->book().connectToServer();
        QTRY_COMPARE(rig.program->consoles(), QList<ConsoleWindow*>{first});
        const QString said = "!> localhost:" + QString::number(a.server.port()) +
                             " is this server: this console serves it";
        QTRY_VERIFY(first->findChild<LogPane*>(consoleNames::mainPane)->lines().contains(said));
        QTest::qWait(300);
        // Everything the server heard came from the first console.
        const quint16 firstPort = first->session().rcon().localPort();
        for (const practice::ReceivedRequest& r : a.server.requests())
            QCOMPARE(r.from.port, firstPort);
        const QList<practice::Endpoint> targets = a.server.logTargets();
        QVERIFY(std::any_of(targets.cbegin(), targets.cend(), [&](const practice::Endpoint& e) {
            return e.port == rig.logs.port();
        }));
        first->close();
    }

    // The book brought back after every console has closed: its Connect
    // hands over to a new console as the first one did, without the program
    // ending in between.
    void bookAloneHandsOverAgain() {
        Rig rig;
        rig.program->start();
        bool secondShown = false;
        const int code = run(
            {[&] { connectTo(rig.program->book(), "Home", 1); },
             [&] { type(rig.program->console(), "book"); },
             [&] { rig.program->console()->close(); },
             [&] {
                 QVERIFY(rig.program->book().isVisible());
                 QVERIFY(rig.program->consoles().isEmpty());
                 connectTo(rig.program->book(), "Home", 2);
             },
             [&] { secondShown = rig.program->console() && rig.program->console()->isVisible(); },
             [&] { rig.program->console()->close(); }});
        QCOMPARE(code, 0);
        QVERIFY(secondShown);
        QCOMPARE(rig.program->console()->session().target().port, QStringLiteral("2"));
    }

    // A console closed while its `maps *` is unanswered and the server
    // answers nothing more: the undo of its log target goes at once, and
    // again while unanswered, for as long as closing lingers, though the
    // program's last window has closed or the book opens another console
    // at once; then the program ends by itself.
    void closedConsoleSeesItsUndoThrough_data() {
        QTest::addColumn<bool>("another");
        QTest::newRow("the program ends") << false;
        QTest::newRow("another console opens at once") << true;
    }
    void closedConsoleSeesItsUndoThrough() {
        QFETCH(bool, another);
        Practice practice("crossfire");
        practice.server.setMapAnswerDropCount(1000);
        // Limits only halved: the undo's second copy comes well after the
        // moment the program would end if it did not wait for it.
        Rig rig(2);
        rig.program->start();
        bool closed = false;
        const int code = run({[&] {
            connectTo(rig.program->book(), "Alpha", practice.server.port());
            ConsoleWindow* console = rig.program->console();
            connect(&console->session().sequence(), &ConnectionSequence::stepChanged, console,
                    [&, console](ConnectionSequence::Step step) {
                        if (step != ConnectionSequence::Step::RequestingMaps || closed)
                            return;
                        closed = true;
                        QTimer::singleShot(0, qApp, [&, console] {
                            practice.server.setDropAnswers(true);
                            if (another)
                                type(console, "book");
                            console->close();
                            if (!another)
                                return;
                            connectTo(rig.program->book(), "Home", 1);
                            ConsoleWindow* home = rig.program->console();
                            QTimer::singleShot(300, home, [home] { home->close(); });
                        });
                    });
        }});
        // As main() ends: every window and its channel go with the program.
        rig.program.reset();
        QCOMPARE(code, 0);
        QVERIFY(closed);
        QTRY_VERIFY(practice.server.commands().count("logaddress 127.0.0.1 27776") >= 2);
    }

    // Where each window stood and its size come back on the next start.
    void windowPlacesAreRemembered() {
        test::MemorySettingsStore kept;
        {
            Rig rig;
            rig.program = std::make_unique<Program>(Program::Platform{
                rig.clock, rig.bookRandom, rig.aboutRandom, rig.beeper, rig.dialogs, rig.process,
                rig.sockets, rig.lookup, kept, rig.protector, rig.logs});
            rig.program->start();
            QTRY_VERIFY(rig.program->book().isVisible());
            rig.program->book().resize(600, 400);
            QTRY_COMPARE(rig.program->book().size(), QSize(600, 400));
            connectTo(rig.program->book(), "Home", 1);
            ConsoleWindow* console = rig.program->console();
            console->resize(1000, 700);
            QTRY_COMPARE(console->size(), QSize(1000, 700));
            console->close();
        }
        QVERIFY(kept.contains("Window.Book"));
        QVERIFY(kept.contains("Window.Console.127.0.0.1:1"));
        // The address book's own keys are untouched by them.
        QCOMPARE(kept.read("#", ""), QStringLiteral("0"));

        Rig rig;
        rig.program = std::make_unique<Program>(
            Program::Platform{rig.clock, rig.bookRandom, rig.aboutRandom, rig.beeper, rig.dialogs,
                              rig.process, rig.sockets, rig.lookup, kept, rig.protector, rig.logs});
        rig.program->start();
        QTRY_VERIFY(rig.program->book().isVisible());
        QCOMPARE(rig.program->book().size(), QSize(600, 400));
        connectTo(rig.program->book(), "Home", 1);
        QCOMPARE(rig.program->console()->size(), QSize(1000, 700));
        rig.program->console()->close();
    }

    // The book's tick turns the console's session log on; history and log
    // go where the program keeps them.
    void storageReachesTheConsole() {
        QTemporaryDir dir;
        Rig rig;
        rig.program->setStorage({dir.filePath("history"), dir.filePath("logs")});
        rig.program->start();
        QTRY_VERIFY(rig.program->book().isVisible());
        connectTo(rig.program->book(), "Home", 1);
        QVERIFY(!rig.program->console()->sessionLog());
        QCOMPARE(rig.program->console()->history().file(), dir.filePath("history/127.0.0.1_1.txt"));
        QVERIFY(rig.program->console()->statusText().startsWith("Home (127.0.0.1:1)"));

        type(rig.program->console(), "book");
        fillBoxes(rig.program->book(), {"Logged", "127.0.0.1", "2", "pw"});
        rig.program->book()
            .findChild<QCheckBox*>(addressBookNames::sessionLogTick)
            ->setChecked(true);
        rig.program->book().connectToServer();
        QVERIFY(rig.program->console()->sessionLog());
        QVERIFY(rig.program->console()
                    ->sessionLog()
                    ->fileFor(QDate(2026, 1, 2))
                    .startsWith(dir.filePath("logs/127.0.0.1_2-2026-01-02")));
        for (ConsoleWindow* c : rig.program->consoles())
            c->close();
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
