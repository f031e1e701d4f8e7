/*
 * Checks the readers for the lines of a users table: one sorts a line into header, ruler, footer,
 * row or other, one takes the count from the footer, and two split a row into user id, unique id
 * and name. The two row readers can differ on the same line, so each has its own table: the
 * classic one cuts at the first two colons and takes the user id unchecked, the other wants a
 * numeric user id and keeps the colons inside a unique id. A further test ties the classifier to
 * the latter, so the two have to change together.
 */
#include "wire/usersrow.h"

#include <QTest>

using namespace bw;

// The macro specialises a Qt template and so stands at global scope; it lets a whole UsersRow be a
// table cell.
Q_DECLARE_METATYPE(bw::UsersRow)

class TestUsersRow : public QObject {
    Q_OBJECT
private slots:
    void classify_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::newRow("header") << "userid : uniqueid : name" << int(UsersLineKind::Header);
        QTest::newRow("header with CR")
            << "userid : uniqueid : name\r" << int(UsersLineKind::Header);
        // The ruler has two colons just like a row, so colons alone cannot tell them apart; its
        // first field is no number.
        QTest::newRow("ruler") << "------ : ---------: ----" << int(UsersLineKind::Ruler);
        QTest::newRow("footer") << "3 users" << int(UsersLineKind::Footer);
        QTest::newRow("footer zero") << "0 users" << int(UsersLineKind::Footer);
        QTest::newRow("footer, million") << "1000000 users" << int(UsersLineKind::Footer);
        // The end of this line looks like a footer, but a footer has nothing before its number,
        // and a player's name may well read like this.
        QTest::newRow("row named like the footer")
            << "     5 : STEAM_0:1:2 : 3 users" << int(UsersLineKind::Row);
        QTest::newRow("steam row") << "     8 : STEAM_0:1:345 : Ann" << int(UsersLineKind::Row);
        QTest::newRow("won row") << "     1 : 345 : Ann" << int(UsersLineKind::Row);
        QTest::newRow("not running")
            << "Can't 'users', not running a server" << int(UsersLineKind::Other);
        QTest::newRow("users alone") << "users" << int(UsersLineKind::Other);
        QTest::newRow("negative count") << "-1 users" << int(UsersLineKind::Other);
        QTest::newRow("words before users") << "no users" << int(UsersLineKind::Other);
        QTest::newRow("empty") << "" << int(UsersLineKind::Other);
    }
    void classify() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QCOMPARE(int(classifyUsersLine(line)), kind);
    }

    // A line is a row to the classifier exactly when the reader reads it,
    // whatever CRs end it.
    void classifierAgreesWithReader_data() {
        QTest::addColumn<QString>("line");
        // One set of rows per line end: qstrlen gives 0, 1 or 2, which goes into the tag to keep
        // the tags distinct and the CRs visible in the test output.
        for (const char* end : {"", "\r", "\r\r"}) {
            const QByteArray crs = QByteArray::number(qstrlen(end));
            QTest::newRow("Steam id, CRs: " + crs)
                << QStringLiteral("     8 : STEAM_0:1:345 : Ann") + QString::fromLatin1(end);
            QTest::newRow("colons only, CRs: " + crs)
                << QStringLiteral("3:345:Ann") + QString::fromLatin1(end);
        }
    }
    void classifierAgreesWithReader() {
        QFETCH(QString, line);
        QCOMPARE(classifyUsersLine(line) == UsersLineKind::Row, readUsersRow(line).has_value());
    }

    // The footer's count tells a reader whether every row of the table came.
    void footerCount_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("count"); // -1: no count
        QTest::newRow("three") << "3 users" << 3;
        QTest::newRow("zero") << "0 users" << 0;
        QTest::newRow("with CR") << "12 users\r" << 12;
        QTest::newRow("largest int") << "2147483647 users" << 2147483647;
        // One past the largest int gives no count at all, rather than one that wraps or is
        // clamped, since a wrong count would mislead a check for missing rows.
        QTest::newRow("past an int") << "2147483648 users" << -1;
        QTest::newRow("negative") << "-1 users" << -1;
        QTest::newRow("row named like the footer") << "     5 : STEAM_0:1:2 : 3 users" << -1;
        QTest::newRow("no count") << " users" << -1;
        QTest::newRow("blank before the count") << " 3 users" << -1;
    }
    void footerCount() {
        QFETCH(QString, line);
        QFETCH(int, count);
        QCOMPARE(usersFooterCount(line).value_or(-1), count);
    }

    void steamEra_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<UsersRow>("row");
        QTest::newRow("steam id") << "     8 : STEAM_0:1:345 : Ann" << true
                                  << UsersRow{"8", "STEAM_0:1:345", "Ann"};
        // Only the first two separators cut the line, so everything after them is the name, even
        // text that looks like another id.
        QTest::newRow("name holds separators and a steam id")
            << "     8 : STEAM_ID_LAN : 12 : STEAM_0:0:1 : x" << true
            << UsersRow{"8", "STEAM_ID_LAN", "12 : STEAM_0:0:1 : x"};
        QTest::newRow("won-era row") << "     1 : 345 : Ann" << true << UsersRow{"1", "345", "Ann"};
        QTest::newRow("name 3 users")
            << "     5 : STEAM_0:1:2 : 3 users" << true << UsersRow{"5", "STEAM_0:1:2", "3 users"};
        // Trailing blanks belong to the name here; the classic reader drops them.
        QTest::newRow("name with angle brackets and trailing blanks")
            << "    12 : VALVE_0:1:2 : <x>:y  " << true << UsersRow{"12", "VALVE_0:1:2", "<x>:y  "};
        QTest::newRow("non-ascii name")
            << u"     3 : HLTV : Zoë 日本"_qs << true << UsersRow{"3", "HLTV", u"Zoë 日本"_qs};
        QTest::newRow("wide user id")
            << "1000000 : STEAM_0:0:9 : Big" << true << UsersRow{"1000000", "STEAM_0:0:9", "Big"};
        QTest::newRow("empty name") << "     4 : BOT : " << true << UsersRow{"4", "BOT", ""};
        QTest::newRow("CR from the classic splitter")
            << "     8 : STEAM_0:1:345 : Ann\r" << true << UsersRow{"8", "STEAM_0:1:345", "Ann"};
        // Bare colons are accepted as separators too. The row "one separator" below shows the
        // limit: 8 : STEAM_0:1:345 has three colons, yet it must not be cut inside the id, so it
        // is no row.
        QTest::newRow("colons without blanks")
            << "1:345:Ann" << true << UsersRow{"1", "345", "Ann"};
        QTest::newRow("header") << "userid : uniqueid : name" << false << UsersRow{};
        QTest::newRow("ruler") << "------ : ---------: ----" << false << UsersRow{};
        QTest::newRow("footer") << "3 users" << false << UsersRow{};
        QTest::newRow("one separator") << "     8 : STEAM_0:1:345" << false << UsersRow{};
        QTest::newRow("text with colons") << "Usage: a : b : c" << false << UsersRow{};
        QTest::newRow("empty") << "" << false << UsersRow{};
        // An id past what the engine prints is unknown; the player is still
        // listed, by name.
        QTest::newRow("user id at the largest int") << "2147483647 : STEAM_0:0:9 : Big" << true
                                                    << UsersRow{"2147483647", "STEAM_0:0:9", "Big"};
        // An empty string, not the digits as printed, marks the unknown id. The same holds for the
        // unique id at 4294967296, one past 32 bits.
        QTest::newRow("user id one past an int")
            << "2147483648 : STEAM_0:0:9 : Big" << true << UsersRow{"", "STEAM_0:0:9", "Big"};
        QTest::newRow("user id at the smallest int")
            << "-2147483648 : STEAM_0:0:9 : Big" << true
            << UsersRow{"-2147483648", "STEAM_0:0:9", "Big"};
        QTest::newRow("user id one below an int")
            << "-2147483649 : STEAM_0:0:9 : Big" << true << UsersRow{"", "STEAM_0:0:9", "Big"};
        QTest::newRow("huge user id") << QString(40, u'9') + " : STEAM_0:0:9 : Big" << true
                                      << UsersRow{"", "STEAM_0:0:9", "Big"};
        QTest::newRow("won id at 32 bits")
            << "     1 : 4294967295 : Ann" << true << UsersRow{"1", "4294967295", "Ann"};
        QTest::newRow("won id one past 32 bits")
            << "     1 : 4294967296 : Ann" << true << UsersRow{"1", "", "Ann"};
        QTest::newRow("ids past range without blanks")
            << "99999999999:99999999999:Ann" << true << UsersRow{"", "", "Ann"};
        // This is not a number at all, unlike the oversized digits above, so the line is no row
        // and nothing is kept of it.
        QTest::newRow("nan for a user id") << "nan : STEAM_0:0:9 : Big" << false << UsersRow{};
    }
    void steamEra() {
        QFETCH(QString, line);
        QFETCH(bool, isRow);
        QFETCH(UsersRow, row);
        const auto r = readUsersRow(line);
        // A failed QCOMPARE returns from the slot, so r is not dereferenced below when a row was
        // expected and none came. For lines that are no row, the row column is not looked at.
        QCOMPARE(r.has_value(), isRow);
        if (isRow) {
            QCOMPARE(r->userId, row.userId);
            QCOMPARE(r->uniqueId, row.uniqueId);
            QCOMPARE(r->name, row.name);
        }
    }

    // The 2000-era reading, as the classic session reads users tables today.
    void classic_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<UsersRow>("row");
        QTest::newRow("won-era row") << "     1 : 345 : Ann" << true << UsersRow{"1", "345", "Ann"};
        QTest::newRow("padded user id")
            << "    12 : 4711 : Bob" << true << UsersRow{"12", "4711", "Bob"};
        // The first two colons cut, so the id loses its tail to the name; steamEra() expects
        // STEAM_0:1:345 and Ann from the same line.
        QTest::newRow("steam id cut at its own colons")
            << "     8 : STEAM_0:1:345 : Ann" << true << UsersRow{"8", "STEAM_0", "1:345 : Ann"};
        QTest::newRow("trailing blanks trimmed")
            << "     1 : 345 : Ann  " << true << UsersRow{"1", "345", "Ann"};
        // Blanks at the end go but a CR does not, so a caller that does not want it has to remove
        // it; steamEra() expects it gone.
        QTest::newRow("CR stays on the name")
            << "     1 : 345 : Ann\r" << true << UsersRow{"1", "345", "Ann\r"};
        QTest::newRow("name ending in users")
            << "     2 : 7 : lost users" << true << UsersRow{"2", "7", "lost users"};
        // Any text passes as a user id, so two colons are enough to make a row here.
        QTest::newRow("user id not checked") << "x:y:z" << true << UsersRow{"x", "y", "z"};
        QTest::newRow("one colon") << "map: crossfire" << false << UsersRow{};
    }
    void classic() {
        QFETCH(QString, line);
        QFETCH(bool, isRow);
        QFETCH(UsersRow, row);
        const auto r = readUsersRowClassic(line);
        QCOMPARE(r.has_value(), isRow);
        if (isRow) {
            QCOMPARE(r->userId, row.userId);
            QCOMPARE(r->uniqueId, row.uniqueId);
            QCOMPARE(r->name, row.name);
        }
    }
};

QTEST_GUILESS_MAIN(TestUsersRow)
#include "tst_usersrow.moc"
