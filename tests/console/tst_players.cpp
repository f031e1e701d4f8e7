// Players and chat end to end: the practice server's log drives the roster
// and the chat pane, and the player menu acts through the server.

#include "console/bansobjectnames.h"
#include "console/banswindow.h"
#include "practice/practiceserver.h"
#include "session/banlists.h"
#include "session/playerrefresh.h"
#include "support/consolerig.h"
#include "support/practicerig.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

using namespace bw;
using test::ConsoleRig;

Q_DECLARE_METATYPE(bw::Dialect)

namespace {

QString cell(Roster& roster, int row, int column) {
    return roster.index(row, column).data().toString();
}

// The commands the server received since `from`, less the console's quiet
// reads of the player table, which go out on their own every few seconds.
QStringList commandsSince(const practice::PracticeServer& server, qsizetype from) {
    QStringList out;
    for (const QString& c : server.commands().mid(from)) {
        if (c != u"status" && c != u"users")
            out << c;
    }
    return out;
}

void dialects() {
    QTest::addColumn<Dialect>("dialect");
    for (const Dialect d : kAllDialects)
        QTest::newRow(qPrintable(dialectName(d))) << d;
}

} // namespace

class TestPlayers : public QObject {
    Q_OBJECT
private slots:
    void joinChatKickBan() {
        practice::PracticeServer server;
        server.setPort(0);
        server.setPassword("pw");
        server.setMaps({"crossfire"});
        QVERIFY(server.start());
        const int ann = server.addPlayer("Ann");
        ConsoleRig rig(QStringLiteral("127.0.0.1:%1 pw").arg(server.port()));
        rig.runSequence();
        Roster& roster = rig.session().roster();
        QTRY_COMPARE(roster.count(), 1);
        QCOMPARE(rig.beeper.count, 0);

        // A player enters: a row, with the ids the server's users table shows, and a beep.
        const int bob = server.addPlayer(QString::fromUtf8("Bøb"));
        QTRY_COMPARE(roster.count(), 2);
        QCOMPARE(roster.name(1), QString::fromUtf8("Bøb"));
        QCOMPARE(roster.userId(1), QString::number(bob));
        QCOMPARE(roster.uniqueId(1), server.player(bob)->uniqueId);
        QCOMPARE(rig.beeper.count, 1);

        // Public and team messages line up in one column, shown as plain text.
        server.playerSay(ann, "<b>hi</b>", false);
        server.playerSay(ann, "go B", true);
        QTRY_COMPARE(rig.chatPane()->lines().size(), 2);
        QCOMPARE(rig.chatPane()->lines(),
                 (QStringList{"Ann: " + QString(17, ' ') + "<b>hi</b>",
                              "(TEAM) Ann: " + QString(10, ' ') + "go B"}));
        QCOMPARE(rig.chatPane()->lineColour(0), QColor(0, 128, 128));
        QCOMPARE(rig.chatPane()->lineColour(1), QColor(0, 128, 0));

        // Kick: the player leaves the list only when the server logs it.
        auto* list = rig.find<QAbstractItemView>(consoleNames::playerTable);
        list->setCurrentIndex(list->model()->index(1, 0));
        rig.choose(consoleNames::kickAction);
        QTRY_VERIFY(server.commands().contains(QStringLiteral("kick #%1").arg(bob)));
        QTRY_COMPARE(roster.count(), 1);
        QCOMPARE(roster.name(0), QStringLiteral("Ann"));

        // Ban and kick: the ban names the unique id, the kick the user id.
        const QString annUnique = server.player(ann)->uniqueId;
        list->setCurrentIndex(list->model()->index(0, 0));
        rig.choose(consoleNames::banAndKickAction);
        // A permanent ban is written, so that it outlives a restart.
        QTRY_COMPARE(
            server.commands().mid(server.commands().size() - 3),
            (QStringList{"banid 0 " + annUnique, QStringLiteral("kick #%1").arg(ann), "writeid"}));
        QVERIFY(server.bans().contains(annUnique));
        QTRY_COMPARE(roster.count(), 0);
    }

    // The table against the practice server in each dialect: the columns
    // after connecting and after a later read, a row whose leave line was
    // lost taken out by the next complete table, and no trace of the reads
    // in the panes.
    void tableFromEveryDialect_data() { dialects(); }
    void tableFromEveryDialect() {
        QFETCH(Dialect, dialect);
        test::PracticeRig s(dialect);
        const int ann = s.server.addPlayer("Ann");
        s.server.setFrags(ann, 7);
        s.server.setPing(ann, 42, 3);
        ConsoleRig rig(s.target(dialect));
        rig.runSequence();
        Roster& roster = rig.session().roster();
        const PlayerRefresh& refresh = rig.window->session().playerRefresh();
        const qsizetype echoed = rig.lines().filter(QRegularExpression("^<- ")).size();
        const qsizetype shown = rig.lines().size();

        // After connecting: the first quiet read fills what the dialect has.
        const practice::Player p = *s.server.player(ann);
        const bool scores = dialect != Dialect::Classic;
        QTRY_COMPARE(cell(roster, 0, Roster::Score), scores ? QString("7") : QString());
        QCOMPARE(cell(roster, 0, Roster::Name), QStringLiteral("Ann"));
        QCOMPARE(cell(roster, 0, Roster::Ping), scores ? QString("42") : QString());
        QCOMPARE(cell(roster, 0, Roster::Loss),
                 dialect == Dialect::Challenge ? QString("3") : QString());
        QCOMPARE(cell(roster, 0, Roster::Address), dialect == Dialect::Challenge ? p.address()
                                                   : dialect == Dialect::Plain
                                                       ? QString("127.0.0.1")
                                                       : QString());
        QCOMPARE(cell(roster, 0, Roster::UserId),
                 dialect == Dialect::Plain ? QString() : QString::number(ann));
        QCOMPARE(cell(roster, 0, Roster::UniqueId),
                 dialect == Dialect::Plain ? QString() : p.uniqueId);
        QCOMPARE(cell(roster, 0, Roster::Time).isEmpty(), dialect != Dialect::Challenge);
        QVERIFY(!cell(roster, 0, Roster::FirstSeen).isEmpty());

        // A later read brings the new score, and takes out a player the
        // server no longer lists although no leave line said so.
        Player ghost;
        ghost.name = "Ghost";
        if (dialect != Dialect::Plain) {
            ghost.userId = "77";
            ghost.uniqueId = "STEAM_0:0:77";
        }
        roster.append(ghost);
        s.server.setFrags(ann, 9);
        const int asked = refresh.asked();
        QTRY_VERIFY(refresh.asked() > asked);
        QTRY_COMPARE(roster.names(), QStringList{"Ann"});
        if (scores)
            QTRY_COMPARE(cell(roster, 0, Roster::Score), QStringLiteral("9"));

        // The reads leave no trace in the panes (only the server's own
        // log lines of rcon requests would show there).
        QCOMPARE(rig.lines().filter(QRegularExpression("^<- ")).size(), echoed);
        for (const QString& line : rig.lines().mid(shown))
            QVERIFY2(line.startsWith("L ") || line.contains("Rcon: "), qPrintable(line));
        QVERIFY(rig.chatPane()->lines().isEmpty());

        // The window closing stops the reads.
        rig.window->close();
        QVERIFY(!refresh.isRunning());
    }

    // A read waits while the operator's own command waits for its answer,
    // and goes once the answer is in.
    void readsWaitForTheOperatorsAnswer() {
        test::PracticeRig s(Dialect::Challenge);
        s.server.addPlayer("Ann");
        ConsoleRig rig(s.target(Dialect::Challenge));
        rig.runSequence();
        ConsoleSession& session = rig.session();
        const PlayerRefresh& refresh = rig.window->session().playerRefresh();
        QTRY_VERIFY(refresh.asked() >= 1);
        QTRY_VERIFY(session.idleForQuietQuestion());
        s.server.setAnswerDelay(150);
        session.send("sv_gravity");
        QVERIFY(!session.idleForQuietQuestion());
        QTRY_VERIFY(rig.lines().contains("-> \"sv_gravity\" is \"800\""));
        QTRY_VERIFY(session.idleForQuietQuestion());
        const int asked = refresh.asked();
        QTRY_VERIFY(refresh.asked() > asked);
        // The operator's answer was shown once, and nothing of the reads.
        QCOMPARE(rig.lines().filter("-> \"sv_gravity\"").size(), 1);
    }

    // Each action's exact commands at the server, and what the server made
    // of them.
    void actionsAtTheServer_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        // %1 is the user id, %2 the unique id, %3 the address without port.
        QTest::addColumn<QStringList>("sent");
        const Dialect steam = Dialect::Challenge;
        QTest::newRow("kick with a reason") << steam << consoleNames::kickWithReasonAction
                                            << "camping" << QStringList{"kick #%1 camping"};
        QTest::newRow("ban an hour") << steam << consoleNames::banFor1HourAction << QString()
                                     << QStringList{"banid 60 %2", "kick #%1"};
        QTest::newRow("ban permanently") << steam << consoleNames::banForeverAction << QString()
                                         << QStringList{"banid 0 %2", "kick #%1", "writeid"};
        QTest::newRow("ban minutes typed") << steam << consoleNames::banForMinutesAction << "45"
                                           << QStringList{"banid 45 %2", "kick #%1"};
        QTest::newRow("ban address a day") << steam << consoleNames::banAddressFor1DayAction
                                           << QString() << QStringList{"addip 1440 %3"};
        QTest::newRow("open engine, kick with a reason")
            << Dialect::Plain << consoleNames::kickWithReasonAction << "camping here"
            << QStringList{"kick #%1 \"camping here\""};
        QTest::newRow("open engine, ban address")
            << Dialect::Plain << consoleNames::banAddressFor5MinutesAction << QString()
            << QStringList{"addip 5 %3"};
        QTest::newRow("2000-era, ban a day")
            << Dialect::Classic << consoleNames::banFor1DayAction << QString()
            << QStringList{"banid 1440 %2", "kick #%1"};
    }
    void actionsAtTheServer() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        test::PracticeRig s(dialect);
        ConsoleRig rig(s.target(dialect));
        rig.runSequence();
        // Joined after connecting: the log names its ids, a read its address.
        const int bob = s.server.addPlayer("Bob");
        Roster& roster = rig.session().roster();
        QTRY_VERIFY(roster.findUserId(QString::number(bob)) >= 0);
        // An item of the "Ban address" menu bans the address; one of the "Ban
        // and kick for" menu bans the id and kicks.
        const bool byAddress = rig.inMenu(consoleNames::banAddressMenu, action);
        const bool byId = rig.inMenu(consoleNames::banForMenu, action);
        if (byAddress)
            QTRY_VERIFY(!roster.player(roster.findUserId(QString::number(bob))).host().isEmpty());
        const practice::Player p = *s.server.player(bob);
        rig.selectPlayer(roster.findUserId(QString::number(bob)));
        if (!typed.isEmpty())
            rig.dialogs.texts.push_back(typed);
        const qsizetype from = s.server.commands().size();
        rig.choose(qPrintable(action));
        QStringList expected;
        for (const QString& c : sent)
            expected << QString(c)
                            .replace("%1", QString::number(bob))
                            .replace("%2", p.uniqueId)
                            .replace("%3", QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(commandsSince(s.server, from), expected);
        if (byId) {
            QTRY_COMPARE(s.server.idBans().size(), 1);
            QCOMPARE(s.server.idBans().first().minutes,
                     double(expected.first().section(' ', 1, 1).toInt()));
        }
        if (byAddress) {
            QTRY_COMPARE(s.server.addressBans().size(), 1);
        }
        // The player leaves the table as the server logs the kick.
        if (!byAddress)
            QTRY_VERIFY(roster.findUserId(QString::number(bob)) < 0);
    }

    // The Bans window opens from the command line and reads the lists; a ban
    // made from the player table shows there without a refresh, and Remove
    // lifts it on the server.
    void banSeenInTheBansWindowAndLifted() {
        test::PracticeRig s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        rig.runSequence();
        const int bob = s.server.addPlayer("Bob");
        Roster& roster = rig.session().roster();
        QTRY_VERIFY(roster.findUserId(QString::number(bob)) >= 0);
        const QString uniqueId = s.server.player(bob)->uniqueId;

        rig.commandLine()->setText(QStringLiteral("bans"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        BansWindow* bans = rig.window->bansWindow();
        QVERIFY(bans);
        QVERIFY(bans->isVisible());
        QCOMPARE(bans->objectName(), QString(bansNames::bansWindow));
        auto* ids = bans->findChild<QTableView*>(bansNames::banIds);
        QVERIFY(ids);
        QTRY_COMPARE(bans->statusText(), QStringLiteral("0 ids, 0 addresses"));

        rig.selectPlayer(roster.findUserId(QString::number(bob)));
        rig.choose(consoleNames::banForeverAction);
        QTRY_COMPARE_WITH_TIMEOUT(ids->model()->rowCount(), 1, 20000);
        QCOMPARE(ids->model()->index(0, BanTable::Target).data().toString(), uniqueId);
        QCOMPARE(ids->model()->index(0, BanTable::Time).data().toString(),
                 QStringLiteral("permanent"));

        ids->selectRow(0);
        auto* remove = bans->findChild<QPushButton*>(bansNames::banRemove);
        QVERIFY(remove && remove->isEnabled());
        remove->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.server.idBans().isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ids->model()->rowCount(), 0, 20000);
        const QStringList commands = s.server.commands();
        QCOMPARE(commands.mid(commands.lastIndexOf("removeid " + uniqueId), 2),
                 (QStringList{"removeid " + uniqueId, "writeid"}));

        // Closing the console closes its Bans window.
        rig.window->close();
        QVERIFY(!bans->isVisible());
    }

    // Ctrl+C copies the selected rows as tab-separated text, name first;
    // the filter box finds a player by any column; a click on a header sorts.
    void copyFilterAndSort() {
        ConsoleRig rig;
        Roster& roster = rig.session().roster();
        Player ann;
        ann.name = "Ann";
        ann.userId = "12";
        ann.uniqueId = "STEAM_0:1:345";
        ann.address = "10.0.0.5:27005";
        ann.score = 3;
        ann.ping = 20;
        roster.append(ann);
        Player bob;
        bob.name = "Bob";
        bob.userId = "4";
        bob.uniqueId = "STEAM_0:0:9";
        bob.score = 11;
        roster.append(bob);
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        auto* table = rig.find<QAbstractItemView>(consoleNames::playerTable);
        table->selectAll();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("Ann\t12\tSTEAM_0:1:345\t10.0.0.5:27005\t3\t\t20\t\t\t"));
        QVERIFY(lines[1].startsWith("Bob\t4\tSTEAM_0:0:9\t\t11\t"));
        QCOMPARE(lines[2], QString());

        // Sorted by score, highest first; by user id as a number.
        auto* header =
            rig.window->findChild<QTableView*>(consoleNames::playerTable)->horizontalHeader();
        header->setSortIndicator(Roster::Score, Qt::DescendingOrder);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Bob"));
        header->setSortIndicator(Roster::UserId, Qt::AscendingOrder);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Bob"));
        header->setSortIndicator(Roster::UserId, Qt::DescendingOrder);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Ann"));

        // The filter finds by any column; the menu acts on the row found.
        auto* filter = rig.find<QLineEdit>(consoleNames::playerFilter);
        filter->setText("0:0:9");
        QCOMPARE(table->model()->rowCount(), 1);
        rig.selectPlayer(0);
        rig.choose(consoleNames::kickAction);
        QVERIFY(rig.lines().contains("<- kick #4"));
        filter->setText("10.0.0");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Ann"));
        rig.selectPlayer(0);
        rig.choose(consoleNames::copyAddressAction);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.0.0.5:27005"));
        rig.choose(consoleNames::copyUniqueIdAction);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("STEAM_0:1:345"));
        rig.choose(consoleNames::copyNameAction);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Ann"));
        filter->clear();
        QCOMPARE(table->model()->rowCount(), 2);
    }
};

QTEST_MAIN(TestPlayers)
#include "tst_players.moc"
