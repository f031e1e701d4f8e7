// Map change and the player menu's actions.

#include "practice/practiceserver.h"
#include "support/consolerig.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

// Lets a Dialect travel in a QVariant, which the data columns and QFETCH below need. The macro
// belongs outside any namespace.
Q_DECLARE_METATYPE(bw::Dialect)

using namespace bw;
using test::ConsoleRig;

namespace {
// The commands the console echoed, in the order they went. An echo appears even when the rig has
// no server, so most tests here check commands without one.
QStringList echoes(const ConsoleRig& rig) {
    return rig.lines().filter(QRegularExpression("^<- "));
}

} // namespace

// Most tests put players in the rig's roster, select a row, trigger a menu action by its object
// name and compare the echoed commands. The map tests call the session instead, and one of them
// runs against a practice server.
class TestPlayerActions : public QObject {
    Q_OBJECT
private slots:
    // The sent column is the whole list of echoes in order, so a command too many fails a row just
    // as a missing one does.
    void actions_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sent");
        // The red line that says why nothing was sent, if anything says so.
        QTest::addColumn<QString>("refused");
        QTest::newRow("kick") << "12"
                              << "345" << consoleNames::kickAction << QStringList{"<- kick #12"}
                              << QString();
        // The order is part of the expectation: the ban goes first, then the kick, and writeid
        // last, once the ban it is to store has been given.
        QTest::newRow("ban and kick")
            << "12"
            << "345" << consoleNames::banAndKickAction
            << QStringList{"<- banid 0 345", "<- kick #12", "<- writeid"} << QString();
        QTest::newRow("steam-style unique id")
            << "7"
            << "STEAM_0:1:2" << consoleNames::banAndKickAction
            << QStringList{"<- banid 0 STEAM_0:1:2", "<- kick #7", "<- writeid"} << QString();
        QTest::newRow("cancel does nothing")
            << "12"
            << "345" << consoleNames::cancelAction << QStringList{} << QString();
        // A user id must be digits alone. A bad one stops the action without a red line, so the
        // refused column stays empty in this row and the next three.
        QTest::newRow("user id with a letter")
            << "12a"
            << "345" << consoleNames::kickAction << QStringList{} << QString();
        QTest::newRow("empty user id")
            << ""
            << "345" << consoleNames::kickAction << QStringList{} << QString();
        QTest::newRow("negative user id")
            << "-1"
            << "345" << consoleNames::kickAction << QStringList{} << QString();
        // The space is not trimmed away. The ban is held back along with the kick, although the
        // unique id 345 would do by itself.
        QTest::newRow("user id with a space")
            << " 12"
            << "345" << consoleNames::banAndKickAction << QStringList{} << QString();
        // Sent as it stands, the semicolon would end banid and make quit a command of its own. The
        // ids are checked before the first command goes, so the kick is held back too, although
        // user id 12 is good.
        QTest::newRow("unique id with a semicolon sends not even the kick")
            << "12"
            << "345;quit" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds ;");
        QTest::newRow("unique id with a quote")
            << "12"
            << "3\"4" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds \"");
        // Control characters are named in the message, as LF here and CR below, since printing
        // them would break the line or show nothing.
        QTest::newRow("unique id with a line feed")
            << "12"
            << "3\n4" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds LF");
        QTest::newRow("unique id with a carriage return")
            << "12"
            << "34\r" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds CR");
        // Characters the engine's parser splits a word at, or starts a comment with.
        for (const char* odd : {"{", "}", "(", ")", "'", ",", "/"}) {
            QTest::addRow("unique id with %s", odd)
                << "12" << QString("STEAM_0:1:2%1x").arg(QLatin1String(odd))
                << consoleNames::banAndKickAction << QStringList{}
                << QString("!> Not sent: the player's id holds %1").arg(QLatin1String(odd));
        }
        // The message names one offending character, not the whole run: two slashes give a single
        // /.
        QTest::newRow("unique id with a comment")
            << "12"
            << "345//x" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds /");
        QTest::newRow("unique id with a letter outside ASCII")
            << "12"
            << "STEAM_\u00e9" << consoleNames::banAndKickAction << QStringList{}
            << QString("!> Not sent: the player's id holds \u00e9");
        // A unique id need not hold a digit or follow one pattern; what matters is that its
        // characters are harmless to the command.
        QTest::newRow("2000-era and bot ids go")
            << "3"
            << "BOT" << consoleNames::banAndKickAction
            << QStringList{"<- banid 0 BOT", "<- kick #3", "<- writeid"} << QString();
        // The item is disabled: its tooltip says why (see refusals).
        QTest::newRow("empty unique id")
            << "12"
            << "" << consoleNames::banAndKickAction << QStringList{} << QString();
        // A kick uses the user id alone, so the bad unique id is not looked at.
        QTest::newRow("kick ignores a bad unique id")
            << "12"
            << "3;4" << consoleNames::kickAction << QStringList{"<- kick #12"} << QString();
    }
    // The short form of append takes the name, the unique id and then the user id, the reverse of
    // the column order in the data.
    void actions() {
        QFETCH(QString, userId);
        QFETCH(QString, uniqueId);
        QFETCH(QString, action);
        ConsoleRig rig;
        // A player in row 0 with other ids: an action that took the first row instead of the
        // selected one would send #1 and fail.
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
        // Compares the whole list, so a refusal has to be told exactly once and a command that
        // goes out must bring no complaint.
        QCOMPARE(notes, refused.isEmpty() ? QStringList{} : QStringList{refused});
        if (!notes.isEmpty())
            QCOMPARE(rig.coloured().last(), refused + "|4");
    }

    // The menu's new actions, as they compose their commands: a reason goes
    // as the engine takes it, a ban by time, an address ban, and the one
    // safety rule on every text the operator gives.
    void composed_data() {
        // The typed column holds the answers for the text boxes. An empty list means that the box
        // is cancelled, or that the action asks nothing.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("refused");
        // Carries a port, which the addip rows further down expect to be cut off.
        const QString at = QStringLiteral("10.1.2.3:27005");
        const Dialect steam = Dialect::Challenge;
        QTest::newRow("kick with a reason")
            << steam << at << consoleNames::kickWithReasonAction << QStringList{"team killing"}
            << QStringList{"<- kick #12 team killing"} << QString();
        // The same typed reason as in the row above, but this dialect needs it in quotes to arrive
        // as one piece.
        QTest::newRow("reason quoted where every word is quoted again")
            << Dialect::Plain << "10.1.2.3" << consoleNames::kickWithReasonAction
            << QStringList{"team killing"} << QStringList{"<- kick #12 \"team killing\""}
            << QString();
        // Blanks are trimmed to an empty reason, which still kicks. That differs from the next
        // row, where cancelling the box sends nothing.
        QTest::newRow("empty reason kicks plainly")
            << steam << at << consoleNames::kickWithReasonAction << QStringList{"  "}
            << QStringList{"<- kick #12"} << QString();
        QTest::newRow("reason box cancelled") << steam << at << consoleNames::kickWithReasonAction
                                              << QStringList{} << QStringList{} << QString();
        QTest::newRow("reason with a semicolon")
            << steam << at << consoleNames::kickWithReasonAction << QStringList{"bye;quit"}
            << QStringList{} << QString("!> Not sent: the reason holds ;");
        QTest::newRow("reason with a line feed")
            << steam << at << consoleNames::kickWithReasonAction << QStringList{"bye\nquit"}
            << QStringList{} << QString("!> Not sent: the reason holds LF");
        // A ban for a time ends with the kick: writeid follows only when the minutes are 0, as in
        // the permanent row.
        QTest::newRow("ban 5 minutes")
            << steam << at << consoleNames::banFor5MinutesAction << QStringList{}
            << QStringList{"<- banid 5 345", "<- kick #12"} << QString();
        QTest::newRow("ban 1 hour")
            << steam << at << consoleNames::banFor1HourAction << QStringList{}
            << QStringList{"<- banid 60 345", "<- kick #12"} << QString();
        // A day is 24 * 60 = 1440 minutes, the unit banid takes.
        QTest::newRow("ban 1 day") << steam << at << consoleNames::banFor1DayAction << QStringList{}
                                   << QStringList{"<- banid 1440 345", "<- kick #12"} << QString();
        QTest::newRow("ban permanently is written")
            << steam << at << consoleNames::banForeverAction << QStringList{}
            << QStringList{"<- banid 0 345", "<- kick #12", "<- writeid"} << QString();
        // Blanks around the number are trimmed before it is read, so " 90 " gives 90.
        QTest::newRow("ban for minutes typed")
            << steam << at << consoleNames::banForMinutesAction << QStringList{" 90 "}
            << QStringList{"<- banid 90 345", "<- kick #12"} << QString();
        // The upper bound is 365 days of 1440 minutes. The message repeats the typed text, which
        // is harmless there because it goes to the pane and not to the server.
        QTest::newRow("minutes that are no number")
            << steam << at << consoleNames::banForMinutesAction << QStringList{"90;quit"}
            << QStringList{}
            << QString("!> Not sent: \"90;quit\" is no number of minutes from 0 to 525600");
        // This one is a number, but below the range, and it gets the same message as text that is
        // none.
        QTest::newRow("negative minutes")
            << steam << at << consoleNames::banForMinutesAction << QStringList{"-5"}
            << QStringList{}
            << QString("!> Not sent: \"-5\" is no number of minutes from 0 to 525600");
        QTest::newRow("address for an hour")
            << steam << at << consoleNames::banAddressFor1HourAction << QStringList{}
            << QStringList{"<- addip 60 10.1.2.3"} << QString();
        // Address bans have a store command of their own, writeip, sent just for the permanent
        // ban.
        QTest::newRow("address permanently is written")
            << steam << at << consoleNames::banAddressForeverAction << QStringList{}
            << QStringList{"<- addip 0 10.1.2.3", "<- writeip"} << QString();
        QTest::newRow("address for minutes typed, open engine")
            << Dialect::Plain << "10.1.2.3" << consoleNames::banAddressForMinutesAction
            << QStringList{"30"} << QStringList{"<- addip 30 10.1.2.3"} << QString();
        QTest::newRow("address that is no IPv4 address")
            << steam << "loopback" << consoleNames::banAddressFor1HourAction << QStringList{}
            << QStringList{}
            << QString("!> Not sent: the player's address is no IPv4 address: loopback");
        // The message shows the order of the checks: characters come before the address form, or
        // this row would say that the address is no IPv4 address.
        QTest::newRow("address with a semicolon")
            << steam << "1.2.3.4;quit:5" << consoleNames::banAddressFor1HourAction << QStringList{}
            << QStringList{} << QString("!> Not sent: the player's address holds ;");
    }
    // Nothing is opened on the target; it is there to give the session a dialect, which is set by
    // hand before the rig is built from it.
    void composed() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, address);
        QFETCH(QString, action);
        QFETCH(QStringList, typed);
        ConnTarget target = parseTarget("127.0.0.1:1 pw");
        target.protocol = dialect;
        ConsoleRig rig(target);
        // The answers have to be queued before the action runs, as the box is answered from this
        // list while choose is at work.
        for (const QString& t : typed)
            rig.dialogs.texts.push_back(t);
        // A whole Player is filled in because the three-string append has no place for an address.
        Player ann;
        ann.name = "Ann";
        ann.uniqueId = "345";
        ann.userId = "12";
        ann.address = address;
        rig.session().roster().append("Someone", "1", "1");
        rig.session().roster().append(ann);
        rig.selectPlayer(1);
        // Created before the action runs, so that a signal sent during it is caught.
        QSignalSpy bans(&rig.session(), &ConsoleSession::banChanged);
        rig.choose(qPrintable(action));
        QFETCH(QStringList, sent);
        QCOMPARE(echoes(rig), sent);
        QFETCH(QString, refused);
        const QStringList notes =
            rig.lines().filter(QRegularExpression("^!> (?!Not sent: there is no open channel)"));
        QCOMPARE(notes, refused.isEmpty() ? QStringList{} : QStringList{refused});
        // A ban that went out tells whoever shows the server's bans.
        const bool banned = sent.filter(QRegularExpression("^<- (banid|addip) ")).size() == 1;
        QCOMPARE(bans.count(), banned ? 1 : 0);
    }

    // What the dialect or the row cannot do is disabled, its tooltip saying
    // why; choosing it anyway sends nothing.
    void refusals_data() {
        // Each row lacks one thing its action needs, either in the player or in what the dialect
        // can do, and the tooltip must name that very reason.
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tooltip");
        const QString noAddress = "No address: the server has not listed this player's address";
        const QString noUniqueId = "No unique id yet: the server has not validated this player";
        // The player has a unique id here, so the dialect alone is the cause; that is why choosing
        // another player does not help in the test below.
        QTest::newRow("open engine bans no lasting id")
            << Dialect::Plain << "ID_LAN"
            << "12"
            << "10.1.2.3" << consoleNames::banAndKickAction
            << "This server bans by id only players in the game, by a user id its player table "
               "does not show";
        QTest::newRow("open engine, ban for a time")
            << Dialect::Plain << "ID_LAN"
            << "12"
            << "10.1.2.3" << consoleNames::banFor1HourAction
            << "This server bans by id only players in the game, by a user id its player table "
               "does not show";
        // A placeholder in the id column counts as no id at all, so it gets the same tooltip as
        // the empty id in the next row.
        QTest::newRow("pending unique id")
            << Dialect::Challenge << "STEAM_ID_PENDING"
            << "12"
            << "10.1.2.3:1" << consoleNames::banFor5MinutesAction << noUniqueId;
        QTest::newRow("no unique id")
            << Dialect::Challenge << ""
            << "12"
            << "10.1.2.3:1" << consoleNames::banAndKickAction << noUniqueId;
        QTest::newRow("2000-era table has no addresses")
            << Dialect::Classic << "345"
            << "12"
            << "" << consoleNames::banAddressForeverAction << noAddress;
        // This dialect does list addresses, so here it is the row that lacks one. The row above
        // has the same tooltip because its table has no such column.
        QTest::newRow("bot has no address")
            << Dialect::Challenge << "BOT"
            << "3"
            << "" << consoleNames::banAddressForMinutesAction << noAddress;
        // The unique id is good but a kick goes by user id, so it cannot take the other's place.
        QTest::newRow("no user id on a server that kicks only by id")
            << Dialect::Challenge << "STEAM_0:1:2"
            << ""
            << "10.1.2.3:1" << consoleNames::kickWithReasonAction
            << "No user id yet: the server has not named this player's id";
        QTest::newRow("copy a unique id there is not")
            << Dialect::Plain << ""
            << ""
            << "10.1.2.3" << consoleNames::copyUniqueIdAction << "No unique id yet";
    }
    void refusals() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, action);
        ConnTarget target = parseTarget("127.0.0.1:1 pw");
        target.protocol = dialect;
        ConsoleRig rig(target);
        // Answers lie ready so that an action that got past its check would have minutes or a
        // reason to send. The test then expects no box to be shown at all.
        rig.dialogs.texts = {"5", "5"};
        Player ann;
        ann.name = "Ann";
        QFETCH(QString, uniqueId);
        QFETCH(QString, userId);
        QFETCH(QString, address);
        ann.uniqueId = uniqueId;
        ann.userId = userId;
        ann.address = address;
        rig.session().roster().append(ann);
        // The same action object is kept throughout, since its state has to follow the selection
        // from no row, to a row that cannot, to one that can.
        auto* item = rig.window->findChild<QAction*>(action);
        QVERIFY(item);
        QVERIFY(!item->isEnabled()); // nothing selected yet
        QCOMPARE(item->toolTip(), QStringLiteral("No player is selected"));
        rig.selectPlayer(0);
        QVERIFY(!item->isEnabled());
        QTEST(item->toolTip(), "tooltip");
        // Runs the action in spite of its disabled look, so the handler's own check is tested and
        // not just the menu's state.
        rig.choose(qPrintable(action));
        QCOMPARE(echoes(rig), QStringList{});
        QCOMPARE(rig.dialogs.shown.size(), size_t(0));
        // A row that can is enabled again, without a tooltip.
        Player bob;
        // Bob has every field filled in, so nothing about his row can keep an item disabled.
        bob.name = "Bob";
        bob.uniqueId = "STEAM_0:1:9";
        bob.userId = "13";
        bob.address = "10.9.9.9:27005";
        rig.session().roster().append(bob);
        rig.selectPlayer(1);
        // On the open engine the bans by id stay disabled whichever row is chosen.
        const bool bansById = action == QLatin1String(consoleNames::banAndKickAction) ||
                              rig.inMenu(consoleNames::banForMenu, action);
        if (dialect != Dialect::Plain || !bansById) {
            QVERIFY(item->isEnabled());
            QFETCH(QString, tooltip);
            // Not compared with an empty string, because a QAction without a tooltip of its own
            // answers with its text.
            QVERIFY(item->toolTip() != tooltip);
        }
    }

    // The pane must stay wholly empty: with no row selected there is neither an echo nor a red
    // line.
    void noSelectionDoesNothing() {
        ConsoleRig rig;
        rig.session().roster().append("Ann", "345", "12");
        rig.choose(consoleNames::kickAction);
        rig.choose(consoleNames::banAndKickAction);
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
        // Row 1 becomes row 0 here. An action that remembered the row number or the old player
        // would miss Bob or kick the wrong one.
        roster.removeAt(0); // Bob moves up and stays selected
        rig.choose(consoleNames::kickAction);
        QCOMPARE(echoes(rig), QStringList{"<- kick #13"});
        roster.removeAt(0); // nobody left, nothing selected
        rig.choose(consoleNames::kickAction);
        // Still the one echo from before, so the second kick added nothing.
        QCOMPARE(echoes(rig), QStringList{"<- kick #13"});
    }

    // The player leaves while the operator types a reason or the minutes:
    // nothing is sent, and the console says why.
    void playerGoneWhileTheBoxIsOpen_data() {
        // These actions ask for text first, which leaves a gap between choosing the player and
        // sending the command.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::newRow("kick with a reason") << consoleNames::kickWithReasonAction << "bye";
        QTest::newRow("ban for minutes typed") << consoleNames::banForMinutesAction << "30";
        QTest::newRow("ban the address for minutes typed")
            << consoleNames::banAddressForMinutesAction << "30";
    }
    void playerGoneWhileTheBoxIsOpen() {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        ConsoleRig rig;
        Player ann;
        ann.name = "Ann";
        ann.uniqueId = "STEAM_0:1:345";
        ann.userId = "12";
        ann.address = "10.1.2.3";
        rig.session().roster().append(ann);
        rig.selectPlayer(0);
        // The box stays open: its callback is parked in pendingTexts instead of being answered at
        // once, which lets the roster change in between.
        rig.dialogs.holdTexts = true;
        rig.choose(qPrintable(action));
        QCOMPARE(rig.dialogs.pendingTexts.size(), size_t(1));
        rig.session().roster().removeAt(0);
        // Plays the operator pressing OK. The callback has to look the player up again, as the row
        // it was opened for is gone.
        rig.dialogs.pendingTexts.front()(typed);
        QCOMPARE(echoes(rig), QStringList{});
        // This filter takes in the notes about a missing channel as well, so a single line also
        // proves that no send was tried.
        QCOMPARE(rig.lines().filter("!> Not sent: "),
                 QStringList{"!> Not sent: Ann is no longer listed"});
    }

    // The question is answered at once with no, and the pane stays empty: not even the warning to
    // the players goes out before a yes.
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
        // Port 0 lets the system pick a free one, so test runs do not collide; the rig asks the
        // server for the number below.
        server.setPort(0);
        server.setPassword("pw");
        server.setMaps({"crossfire", "datacore"});
        QVERIFY(server.start());
        ConsoleRig rig(QStringLiteral("127.0.0.1:%1 pw").arg(server.port()), 4);
        QVERIFY(rig.open());
        rig.session().client().setPassword("pw");

        rig.dialogs.holdQuestions = true;
        rig.session().changeMap("datacore");
        // The change counts as pending from the moment the question is put, not from the answer.
        // That state is what turns away the second call here and the one during the wait.
        QVERIFY(rig.session().mapChangePending());
        rig.session().changeMap("crossfire"); // while the question is open
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.pending.size(), size_t(1));

        QElapsedTimer waited;
        // Started before the answer is given, so the time measured cannot come out shorter than
        // the real wait.
        waited.start();
        rig.dialogs.pending.front()(true);
        QTRY_COMPARE(server.commands(),
                     QStringList{"say Changing map to: datacore, please stand by. . ."});
        // By now the question is closed and the warning has gone out. A second change would put up
        // another question, so the count of shown dialogs must stay at 1.
        rig.session().changeMap("crossfire"); // during the wait
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QTRY_VERIFY(!rig.session().mapChangePending());
        // The 2000 ms wait is converted by the rig's clock, so the bound follows the speed the
        // test runs at. The 5 ms are slack for a timer that fires slightly early.
        QVERIFY(waited.elapsed() >= rig.clock.limit(std::chrono::milliseconds(2000)).count() - 5);
        // The pending state ends on the console's side, while the command still has to reach the
        // server, hence another wait.
        QTRY_COMPARE(server.commands(),
                     (QStringList{"say Changing map to: datacore, please stand by. . .",
                                  "changelevel datacore"}));
        // The first echo was there before the map change began, so it is left out.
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
        // Counted after the close, so that lines written by closing itself would not be taken for
        // an effect of the late answer.
        const int lines = rig.lines().size();
        // The parked callback must still be callable once the window is closed, and must find that
        // there is nothing left to do.
        rig.dialogs.pending.front()(true);
        QCOMPARE(rig.lines().size(), lines);
        QVERIFY(!rig.session().mapChangePending());
    }

    // Double-clicking a row of the map list starts the change for that map.
    void mapListDoubleClick() {
        ConsoleRig rig;
        rig.dialogs.answers = {false};
        appendRow(rig.session().maps(), "stalkyard");
        // The view needs to be on screen and laid out before visualRect gives a usable place to
        // click.
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* maps = rig.find<QListView>(consoleNames::mapList);
        const QPoint at = maps->visualRect(maps->model()->index(0, 0)).center();
        // A single click comes first, as it would from a real mouse. One dialog in the end shows
        // that it did not ask by itself. The events go to the viewport because visualRect answers
        // in its coordinates.
        QTest::mouseClick(maps->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(maps->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(rig.dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.dialogs.shown[0].text,
                 QStringLiteral("Are you sure you wish to change map to stalkyard?"));
    }
};

// The rig shows a real window, so the test needs the main function that creates a full widget
// application.
QTEST_MAIN(TestPlayerActions)
#include "tst_playeractions.moc"
