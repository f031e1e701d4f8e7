// Map change and the player menu's actions.

#include "practice/practiceserver.h"
#include "support/consolerig.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace bw;
using test::ConsoleRig;

namespace {
QStringList echoes(const ConsoleRig& rig) {
    return rig.lines().filter(QRegularExpression("^<- "));
}

} // namespace

class TestPlayerActions : public QObject {
    Q_OBJECT
private slots:
    void actions_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sent");
        // The red line that says why nothing was sent, if anything says so.
        QTest::addColumn<QString>("refused");
        QTest::newRow("kick") << "12"
                              << "345"
                              << "mnukick" << QStringList{"<- kick #12"} << QString();
        QTest::newRow("ban and kick")
            << "12"
            << "345"
            << "mnubankick" << QStringList{"<- banid 0 345", "<- kick #12"} << QString();
        QTest::newRow("steam-style unique id")
            << "7"
            << "STEAM_0:1:2"
            << "mnubankick" << QStringList{"<- banid 0 STEAM_0:1:2", "<- kick #7"} << QString();
        QTest::newRow("cancel does nothing") << "12"
                                             << "345"
                                             << "mnucancel" << QStringList{} << QString();
        QTest::newRow("user id with a letter") << "12a"
                                               << "345"
                                               << "mnukick" << QStringList{} << QString();
        QTest::newRow("empty user id") << ""
                                       << "345"
                                       << "mnukick" << QStringList{} << QString();
        QTest::newRow("negative user id") << "-1"
                                          << "345"
                                          << "mnukick" << QStringList{} << QString();
        QTest::newRow("user id with a space") << " 12"
                                              << "345"
                                              << "mnubankick" << QStringList{} << QString();
        QTest::newRow("unique id with a semicolon sends not even the kick")
            << "12"
            << "345;quit"
            << "mnubankick" << QStringList{} << QString("!> Not sent: the player's id holds ;");
        QTest::newRow("unique id with a quote")
            << "12"
            << "3\"4"
            << "mnubankick" << QStringList{} << QString("!> Not sent: the player's id holds \"");
        QTest::newRow("unique id with a line feed")
            << "12"
            << "3\n4"
            << "mnubankick" << QStringList{} << QString("!> Not sent: the player's id holds LF");
        QTest::newRow("unique id with a carriage return")
            << "12"
            << "34\r"
            << "mnubankick" << QStringList{} << QString("!> Not sent: the player's id holds CR");
        // Characters the engine's parser splits a word at, or starts a comment with.
        for (const char* odd : {"{", "}", "(", ")", "'", ",", "/"}) {
            QTest::addRow("unique id with %s", odd)
                << "12" << QString("STEAM_0:1:2%1x").arg(QLatin1String(odd)) << "mnubankick"
                << QStringList{}
                << QString("!> Not sent: the player's id holds %1").arg(QLatin1String(odd));
        }
        QTest::newRow("unique id with a comment")
            << "12"
            << "345//x"
            << "mnubankick" << QStringList{} << QString("!> Not sent: the player's id holds /");
        QTest::newRow("unique id with a letter outside ASCII")
            << "12"
            << "STEAM_\u00e9"
            << "mnubankick" << QStringList{}
            << QString("!> Not sent: the player's id holds \u00e9");
        QTest::newRow("2000-era and bot ids go")
            << "3"
            << "BOT"
            << "mnubankick" << QStringList{"<- banid 0 BOT", "<- kick #3"} << QString();
        QTest::newRow("empty unique id")
            << "12"
            << ""
            << "mnubankick" << QStringList{} << QString("!> Ann has no id to ban");
        QTest::newRow("kick ignores a bad unique id")
            << "12"
            << "3;4"
            << "mnukick" << QStringList{"<- kick #12"} << QString();
    }
    void actions() {
        QFETCH(QString, userId);
        QFETCH(QString, uniqueId);
        QFETCH(QString, action);
        ConsoleRig rig;
        rig.session().roster().append("Someone", "1", "1");
        rig.session().roster().append("Ann", uniqueId, userId);
        rig.selectPlayer(1);
        rig.choose(qPrintable(action));
        QTEST(echoes(rig), "sent");
        QFETCH(QString, refused);
        // A refused id sends nothing; the pane says why, in red.
        // (The rig has no server: each send also notes that it had no channel.)
        const QStringList notes =
            rig.lines().filter(QRegularExpression("^!> (?!Not sent: there is no open channel)"));
        QCOMPARE(notes, refused.isEmpty() ? QStringList{} : QStringList{refused});
        if (!notes.isEmpty())
            QCOMPARE(rig.coloured().last(), refused + "|4");
    }

    void noSelectionDoesNothing() {
        ConsoleRig rig;
        rig.session().roster().append("Ann", "345", "12");
        rig.choose("mnukick");
        rig.choose("mnubankick");
        QVERIFY(rig.lines().isEmpty());
    }

    // The roster changes under the selection: the action takes the row
    // selected at that moment, and ids are read before anything is sent.
    void rosterChangesUnderSelection() {
        ConsoleRig rig;
        Roster& roster = rig.session().roster();
        roster.append("Ann", "345", "12");
        roster.append("Bob", "346", "13");
        rig.selectPlayer(1);
        roster.removeAt(0); // Bob moves up and stays selected
        rig.choose("mnukick");
        QCOMPARE(echoes(rig), QStringList{"<- kick #13"});
        roster.removeAt(0); // nobody left, nothing selected
        rig.choose("mnukick");
        QCOMPARE(echoes(rig), QStringList{"<- kick #13"});
    }

    void mapChangeAnsweredNo() {
        ConsoleRig rig;
        rig.dialogs.answers = {false};
        rig.session().changeMap("datacore");
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.shown[0].kind, test::RecordingDialogs::Shown::Question);
        QCOMPARE(rig.dialogs.shown[0].text,
                 QStringLiteral("Are you sure you wish to change map to datacore?"));
        QVERIFY(rig.lines().isEmpty());
    }

    // Yes: the warning goes out at once, the map command only after the
    // wait; a second double-click meanwhile, or while the question is still
    // open, does nothing.
    void mapChangeAnsweredYes() {
        practice::PracticeServer server;
        server.setPort(0);
        server.setPassword("pw");
        server.setMaps({"crossfire", "datacore"});
        QVERIFY(server.start());
        ConsoleRig rig(QStringLiteral("127.0.0.1:%1 pw").arg(server.port()), 4);
        QVERIFY(rig.open());
        rig.session().client().setPassword("pw");

        rig.dialogs.holdQuestions = true;
        rig.session().changeMap("datacore");
        QVERIFY(rig.session().mapChangePending());
        rig.session().changeMap("crossfire"); // while the question is open
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.pending.size(), size_t(1));

        QElapsedTimer waited;
        waited.start();
        rig.dialogs.pending.front()(true);
        QTRY_COMPARE(server.commands(),
                     QStringList{"say Changing map to: datacore, please stand by. . ."});
        rig.session().changeMap("crossfire"); // during the wait
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QTRY_VERIFY(!rig.session().mapChangePending());
        QVERIFY(waited.elapsed() >= rig.clock.limit(std::chrono::milliseconds(2000)).count() - 5);
        QTRY_COMPARE(server.commands(),
                     (QStringList{"say Changing map to: datacore, please stand by. . .",
                                  "changelevel datacore"}));
        QCOMPARE(echoes(rig).mid(1),
                 (QStringList{"<- say Changing map to: datacore, please stand by. . .",
                              "<- changelevel datacore"}));
    }

    // The window closes while the question is still open: the answer that
    // comes afterwards sends nothing.
    void mapChangeQuestionOutlivesTheWindow() {
        ConsoleRig rig;
        rig.dialogs.holdQuestions = true;
        rig.session().changeMap("datacore");
        rig.window->close();
        const int lines = rig.lines().size();
        rig.dialogs.pending.front()(true);
        QCOMPARE(rig.lines().size(), lines);
        QVERIFY(!rig.session().mapChangePending());
    }

    // Double-clicking a row of the map list starts the change for that map.
    void mapListDoubleClick() {
        ConsoleRig rig;
        rig.dialogs.answers = {false};
        appendRow(rig.session().maps(), "stalkyard");
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* maps = rig.find<QListView>("List1");
        const QPoint at = maps->visualRect(maps->model()->index(0, 0)).center();
        QTest::mouseClick(maps->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(maps->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.shown[0].text,
                 QStringLiteral("Are you sure you wish to change map to stalkyard?"));
    }
};

QTEST_MAIN(TestPlayerActions)
#include "tst_playeractions.moc"
