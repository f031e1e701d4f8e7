// Players and chat end to end: the practice server's log drives the roster
// and the chat pane, and the player menu acts through the server.

#include "practice/practiceserver.h"
#include "support/consolerig.h"

#include <QMenu>
#include <QTest>

using namespace bw;
using test::ConsoleRig;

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
        auto* list = rig.find<QListView>("List3");
        list->setCurrentIndex(list->model()->index(1, 0));
        rig.choose("mnukick");
        QTRY_VERIFY(server.commands().contains(QStringLiteral("kick #%1").arg(bob)));
        QTRY_COMPARE(roster.count(), 1);
        QCOMPARE(roster.name(0), QStringLiteral("Ann"));

        // Ban and kick: the ban names the unique id, the kick the user id.
        const QString annUnique = server.player(ann)->uniqueId;
        list->setCurrentIndex(list->model()->index(0, 0));
        rig.choose("mnubankick");
        QTRY_COMPARE(server.commands().mid(server.commands().size() - 2),
                     (QStringList{"banid 0 " + annUnique, QStringLiteral("kick #%1").arg(ann)}));
        QVERIFY(server.bans().contains(annUnique));
        QTRY_COMPARE(roster.count(), 0);
    }
};

QTEST_MAIN(TestPlayers)
#include "tst_players.moc"
