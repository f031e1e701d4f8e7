// The program as it runs: the book first, Connect hands over to the console,
// and the program ends when its last window closes, not before.

#include "app/program.h"
#include "net/doubles/fakesocketslayer.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "platform/doubles/doubles.h"
#include "platform/doubles/fakeprotector.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace bw;

namespace {

struct Rig {
    Rig() {
        sockets.addresses = QList<QByteArray>{test::FakeSocketsLayer::ipv4(127, 0, 0, 1)};
        sockets.route = QHostAddress(QHostAddress::LocalHost);
        program = std::make_unique<Program>(Program::Platform{clock, bookRandom, aboutRandom,
                                                              beeper, dialogs, process, sockets,
                                                              lookup, settings, protector, logs});
    }
    test::FastClock clock{20};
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
    const char* names[] = {"Text1", "Text2", "Text3", "Text4"};
    for (int i = 0; i < 4; ++i)
        book.findChild<QLineEdit*>(QLatin1String(names[i]))->setText(values[i]);
}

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

    void aboutBoxOutlivesTheConsole() {
        Rig rig;
        rig.program->start();
        bool runningWithAboutOnly = false;
        const int code = run({[&] {
                                  fillBoxes(rig.program->book(), {"Home", "127.0.0.1", "1", "pw"});
                                  rig.program->book().connectToServer();
                              },
                              [&] {
                                  auto* line =
                                      rig.program->console()->findChild<QLineEdit*>("Text1");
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
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
