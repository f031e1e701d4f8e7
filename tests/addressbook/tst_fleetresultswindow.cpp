// The window of one command sent to many servers, as it opens: its title
// names the command as the operator typed it, its secrets masked.

#include "addressbook/fleetresultswindow.h"
#include "net/doubles/hostlookups.h"
#include "platform/doubles/doubles.h"
#include "session/passwordguard.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

class TestFleetResultsWindow : public QObject {
    Q_OBJECT

    bw::test::FailingHostLookup lookup_;
    bw::test::ManualClock clock_;
    bw::PasswordGuard guard_;

private slots:
    void titleShowsTheCommandAsTyped_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "maps *"
                               << "Bellwick - maps * to 2 servers";
        QTest::newRow("a place marker") << "say 100%1 sure"
                                        << "Bellwick - say 100%1 sure to 2 servers";
        QTest::newRow("place markers") << "say %2 %1 %L1 %%1"
                                       << "Bellwick - say %2 %1 %L1 %%1 to 2 servers";
        // A server that runs the line as one command takes "n3wpass;" as the
        // value: that is masked whole.
        QTest::newRow("a password set") << "rcon_password n3wpass; say %1"
                                        << "Bellwick - rcon_password *** say %1 to 2 servers";
        QTest::newRow("a server's password") << "say s3cret %1"
                                             << "Bellwick - say *** %1 to 2 servers";
    }
    void titleShowsTheCommandAsTyped() {
        QFETCH(QString, command);
        QFETCH(QString, title);
        const QList<bw::FleetTarget> targets = {
            {"One", {"10.0.0.1", "27015", "s3cret", {}, {}}, {}},
            {"Two", {"10.0.0.2", "27015", "other", {}, {}}, {}},
        };
        bw::FleetResultsWindow window(lookup_, clock_, guard_, targets, command, 1s);
        QCOMPARE(window.windowTitle(), title);
    }
};

QTEST_MAIN(TestFleetResultsWindow)
#include "tst_fleetresultswindow.moc"
