// The commands that act on a player or a ban, as each dialect's server must
// read them, and the red lines for what cannot go.

#include "session/playercommands.h"

#include <QTest>

using namespace bw;

// Qt Test keeps column values in metatype storage, so this registration lets Dialect be a column
// type and be read back by QFETCH. It stands at global scope with the qualified name, as the macro
// requires.
Q_DECLARE_METATYPE(bw::Dialect)

namespace {

// "name|user id|unique id|address"
Player player(const QString& fields) {
    const QStringList f = fields.split(u'|');
    Player p;
    // value() gives an empty string for a field that is missing, where an index would be out of
    // range; an empty input therefore makes a player with four empty fields.
    p.name = f.value(0);
    p.userId = f.value(1);
    p.uniqueId = f.value(2);
    p.address = f.value(3);
    return p;
}

// The refusal starts with `words`; none at all when `words` is empty.
bool refusedWith(const PlayerCommands& got, const QString& words) {
    // The empty case needs its own test, because every string starts with the empty string and an
    // unexpected refusal would pass.
    return words.isEmpty() ? got.refusal.isEmpty() : got.refusal.startsWith(words);
}

} // namespace

// Qt Test runs each slot once for every row that its _data partner adds. Command lists are
// compared whole and in order, while refusals from the command builders are compared by their
// opening words. A row that expects neither commands nor a refusal says that the builder stays
// silent about such input.
class TestPlayerCommands : public QObject {
    Q_OBJECT
private slots:
    void kick_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("refusal");
        const Dialect classic = Dialect::Classic;
        const Dialect plain = Dialect::Plain;
        QTest::newRow("by user id") << classic << "Ann|8|345|"
                                    << "" << QStringList{"kick #8"} << "";
        // Spaces around the reason are trimmed: "  camping again " goes out as "camping again",
        // without quotes in this dialect.
        QTest::newRow("reason, the rest of the line")
            << Dialect::Challenge << "Ann|8|STEAM_0:1:2|"
            << "  camping again " << QStringList{"kick #8 camping again"} << "";
        QTest::newRow("reason, one quoted argument where every word is quoted again")
            << plain << "Ann|8||"
            << "camping again" << QStringList{"kick #8 \"camping again\""} << "";
        QTest::newRow("by quoted name where the table has no user ids")
            << plain << "Bob Smith|||1.2.3.4"
            << "" << QStringList{"kick \"Bob Smith\""} << "";
        // A known name is no substitute here: the Plain row above falls back to the quoted name,
        // Classic does not.
        QTest::newRow("no user id where the table has them: nothing") << classic << "Ann|||"
                                                                      << "" << QStringList{} << "";
        // The whole kick is withheld, not sent without its reason, since a semicolon would let the
        // server read "quit" as a second command.
        QTest::newRow("a reason that would end the command")
            << classic << "Ann|8||"
            << "bye; quit" << QStringList{} << "Not sent: the reason holds ;";
        // With no user id the name has to be quoted, and a quote inside it would end that argument
        // early.
        QTest::newRow("a name that cannot be quoted")
            << plain << "Say \"hi\"|||"
            << "" << QStringList{} << "Not sent: the player's name holds \"";
    }
    void kick() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, player);
        QFETCH(QString, reason);
        QFETCH(QStringList, commands);
        QFETCH(QString, refusal);
        // The leading :: is needed because the fetched string named player hides the helper
        // function of the same name.
        const PlayerCommands got = kickCommands(dialect, ::player(player), reason);
        QCOMPARE(got.commands, commands);
        QVERIFY2(refusedWith(got, refusal), qPrintable(got.refusal));
    }

    void ban_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("player");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("refusal");
        const Dialect steam = Dialect::Challenge;
        // Zero minutes means permanent. The order is part of what is checked: the ban comes first,
        // then the kick, and writeid last, so that the list is written with the new ban in it.
        QTest::newRow("permanent, written to the server's file")
            << steam << "Ann|8|STEAM_0:1:345|" << 0
            << QStringList{"banid 0 STEAM_0:1:345", "kick #8", "writeid"} << "";
        QTest::newRow("for a while, not written")
            << steam << "Ann|8|STEAM_0:1:345|" << 30
            << QStringList{"banid 30 STEAM_0:1:345", "kick #8"} << "";
        QTest::newRow("2000-era id") << Dialect::Classic << "Ann|3|345|" << 0
                                     << QStringList{"banid 0 345", "kick #3", "writeid"} << "";
        QTest::newRow("no unique id")
            << steam << "Ann|8||" << 0 << QStringList{} << "Ann has no id to ban";
        // The player has both a user id and a unique id, yet not even the kick is sent when the
        // ban itself can't be.
        QTest::newRow("a server that bans by id only players in the game")
            << Dialect::Plain << "Ann|8|ID_LAN|" << 0 << QStringList{}
            << "Not sent: This server bans by id only players in the game";
        // The id holds a space, which would split it into two arguments.
        QTest::newRow("an id the server would read as another")
            << steam << "Ann|8|STEAM 0|" << 0 << QStringList{} << "Not sent: the player's id ";
        QTest::newRow("negative minutes: nothing")
            << steam << "Ann|8|STEAM_0:1:345|" << -1 << QStringList{} << "";
    }
    void ban() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, player);
        QFETCH(int, minutes);
        QFETCH(QStringList, commands);
        QFETCH(QString, refusal);
        const PlayerCommands got = banCommands(dialect, ::player(player), minutes);
        QCOMPARE(got.commands, commands);
        QVERIFY2(refusedWith(got, refusal), qPrintable(got.refusal));
    }

    void banAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("permanent, without the port")
            << "10.0.0.5:27005" << 0 << QStringList{"addip 0 10.0.0.5", "writeip"} << "";
        QTest::newRow("for a while") << "10.0.0.5" << 60 << QStringList{"addip 60 10.0.0.5"} << "";
        QTest::newRow("no address")
            << "" << 0 << QStringList{} << "Not sent: No address: the server has not listed";
        QTest::newRow("no IPv4 address")
            << "loopback" << 0 << QStringList{}
            << "Not sent: the player's address is no IPv4 address: loopback";
    }
    void banAddress() {
        QFETCH(QString, address);
        QFETCH(int, minutes);
        QFETCH(QStringList, commands);
        QFETCH(QString, refusal);
        // The address fills the fourth field of an otherwise complete player, so it alone decides
        // the outcome.
        const PlayerCommands got =
            banAddressCommands(Dialect::Challenge, player("Ann|8|STEAM_0:1:2|" + address), minutes);
        QCOMPARE(got.commands, commands);
        QVERIFY2(refusedWith(got, refusal), qPrintable(got.refusal));
    }

    void liftBan_data() {
        QTest::addColumn<bool>("idList");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("id, bare") << true << "STEAM_0:1:345"
                                  << QStringList{"removeid STEAM_0:1:345", "writeid"};
        QTest::newRow("address") << false << "10.1.2.3"
                                 << QStringList{"removeip 10.1.2.3", "writeip"};
        // The mask stays in the command, unlike the port in an address ban.
        QTest::newRow("open engine's address with its mask")
            << false << "10.1.2.3/32" << QStringList{"removeip 10.1.2.3/32", "writeip"};
        QTest::newRow("a target that would end the command") << true << "x;quit" << QStringList{};
        QTest::newRow("empty") << false << "" << QStringList{};
    }
    void liftBan() {
        QFETCH(bool, idList);
        QFETCH(QString, target);
        QFETCH(QStringList, commands);
        const PlayerCommands got = idList ? removeIdCommands(Dialect::Challenge, target)
                                          : removeAddressCommands(Dialect::Challenge, target);
        QCOMPARE(got.commands, commands);
        // This holds for the unusable targets too: they give an empty result without an
        // explanation.
        QVERIFY(got.refusal.isEmpty());
    }

    // Why a menu item is off, for the player selected (or none).
    void refusals_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("player"); // empty: none selected
        QTest::addColumn<QString>("kick");
        QTest::addColumn<QString>("ban");
        QTest::addColumn<QString>("address");
        const QString none = "No player is selected";
        const QString noUserId = "No user id yet: the server has not named this player's id";
        QTest::newRow("none selected") << Dialect::Classic << "" << none << none << none;
        QTest::newRow("all known") << Dialect::Challenge << "Ann|8|STEAM_0:1:2|1.2.3.4:5"
                                   << ""
                                   << ""
                                   << "";
        // A placeholder id turns off the ban alone; kicking goes by user id and the address ban by
        // address.
        QTest::newRow("id not validated yet")
            << Dialect::Challenge << "Ann|8|STEAM_ID_PENDING|1.2.3.4:5"
            << ""
            << "No unique id yet: the server has not validated this player"
            << "";
        // The unique id is known, but the ban is off as well: its commands include a kick by user
        // id.
        QTest::newRow("no user id yet")
            << Dialect::Challenge << "Ann||STEAM_0:1:2|" << noUserId << noUserId
            << "No address: the server has not listed this player's address";
        QTest::newRow("open engine, by name, no lasting id bans")
            << Dialect::Plain << "Ann|||1.2.3.4"
            << ""
            << "This server bans by id only players in the game, by a user id its player table "
               "does not show"
            << "";
    }
    void refusals() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, player);
        const Player p = ::player(player);
        // No selection is passed as a null pointer, which is distinct from a player whose fields
        // are all empty. The pointer refers to the local p, which outlives the calls below.
        const Player* selected = player.isEmpty() ? nullptr : &p;
        // QTEST compares with the named column of the current row, here the full text and not just
        // its beginning.
        QTEST(kickRefusal(dialect, selected), "kick");
        QTEST(banRefusal(dialect, selected), "ban");
        QTEST(banAddressRefusal(dialect, selected), "address");
    }
};

// The tests run under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestPlayerCommands)
#include "tst_playercommands.moc"
