/*
 * Feeds server answers to a ReplyHandler and checks what they leave in a Roster, a list of maps, a
 * ConsoleState and a recorded output. Lines reach the handler in two ways: shown, one by one
 * through answerLine with commandSent and answerEnded around them, or quietly, as a whole list
 * through readQuietAnswer. The handler works on the very objects it is built over, so a test sets
 * flags on the state beforehand and reads the results from the others afterwards. Rosters go in
 * and come out as "name|unique id|user id" strings, which lets a data table state them in one
 * cell. The rule behind the table tests is that only a complete table may take players out, while
 * one cut short may only add.
 */
#include "session/doubles/recordingoutput.h"
#include "session/replyhandler.h"

#include <QTest>

using namespace bw;

namespace {
// "kind: text" for each line reported, so a table row reads like the log.
QStringList shown(const test::RecordingOutput& output) {
    return output.written();
}
// Writes a roster in the form StatusRig reads, in the roster's own order, so comparisons check
// order too. A player known by name alone comes out with both bars and nothing after them, as in
// "Ann||".
QStringList rows(Roster& r) {
    QStringList out;
    for (int i = 0; i < r.count(); ++i)
        out << r.name(i) + u'|' + r.uniqueId(i) + u'|' + r.userId(i);
    return out;
}
QStringList all(const QStringListModel& m) {
    return m.stringList();
}

// A handler over a roster that already holds `before` ("name|unique id|user id").
struct StatusRig {
    // The dialect is set after the rows are in, and before any line is read. Tests that build a
    // ReplyHandler themselves and never call setDialect run in its default dialect.
    StatusRig(const QStringList& before, Dialect dialect) {
        for (const QString& r : before) {
            // Each string needs both bars, even where an id is empty, because f[1] and f[2] are
            // read without a check on the size.
            const QStringList f = r.split(u'|');
            roster.append(f[0], f[1], f[2]);
        }
        handler.setDialect(dialect);
    }
    ConsoleState state;
    Roster roster;
    QStringListModel maps;
    test::RecordingOutput panes;
    // Must stay the last member: members are built in the order they are declared, and this one is
    // given the four above. It is also destroyed first, while they still exist.
    ReplyHandler handler{state, roster, maps, panes};
};

// Two tabs stand on each side of "name" here, but a player's row has a single tab before and after
// the name. Blanks therefore do not end a name, and "Bob Smith" comes through whole.
const QString kStatusHeader =
    QStringLiteral("# score ping dev  lastmsg qport useragent\t\tname\t\taddress");
} // namespace

// Each slot ending in _data fills the table for the slot it is named after, which Qt Test then
// runs once per row. State, roster and handler are locals of the test, so no row sees what another
// left behind.
class TestReplyHandler : public QObject {
    Q_OBJECT
private slots:
    // The roster and map list start empty and no command is announced, so a header line by itself
    // has to open a table. "main" holds what is shown, with its kind in front: "map" for a map
    // line, "answer" for the rest.
    void answerLine_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QStringList>("main");
        QTest::addColumn<QStringList>("maps");
        QTest::addColumn<QStringList>("roster");
        QTest::addColumn<bool>("mapsListed");

        QTest::newRow("map line with path")
            << QStringList{"(fs) maps/alpha.bsp"} << false << QStringList{"map: maps/alpha.bsp"}
            << QStringList{"alpha"} << QStringList{} << true;
        // With no slash the name starts right after the "(fs) " mark, so "beta.bsp" is listed as
        // "beta".
        QTest::newRow("map line without slash")
            << QStringList{"(fs) beta.bsp"} << false << QStringList{"map: beta.bsp"}
            << QStringList{"beta"} << QStringList{} << true;
        // "abc" has three characters, fewer than ".bsp" alone, so it is shown but not listed.
        // "x.bsp" is the shortest name that still leaves something, "x".
        QTest::newRow("map name too short for an extension adds no row")
            << QStringList{"(fs) maps/abc", "(fs) maps/x.bsp"} << false
            << QStringList{"map: maps/abc", "map: maps/x.bsp"} << QStringList{"x"} << QStringList{}
            << true;
        // Waiting silences ordinary lines, as the "hello" row below shows, but map lines are still
        // both shown and listed.
        QTest::newRow("map lines fill the list while waiting too")
            << QStringList{"(fs) maps/c1a0.bsp"} << true << QStringList{"map: maps/c1a0.bsp"}
            << QStringList{"c1a0"} << QStringList{} << true;
        // Only the two "(fs)" lines count. The blank line, the "Dir:" line, the ruler and the
        // "(pak)" line are neither shown nor listed.
        QTest::newRow("whole maps answer")
            << QStringList{"",
                           "Dir:  valve",
                           "-------------",
                           "(fs) maps/crossfire.bsp",
                           "(pak) maps/boot_camp.bsp",
                           "(fs) maps/datacore.bsp"}
            << false << QStringList{"map: maps/crossfire.bsp", "map: maps/datacore.bsp"}
            << QStringList{"crossfire", "datacore"} << QStringList{} << true;
        QTest::newRow("ordinary line shown") << QStringList{"Unknown command \"x\""} << false
                                             << QStringList{"answer: Unknown command \"x\""}
                                             << QStringList{} << QStringList{} << false;
        QTest::newRow("nothing shown while waiting")
            << QStringList{"hello"} << true << QStringList{} << QStringList{} << QStringList{}
            << false;
        // The ruler under the header is dropped from what is shown, while the other lines appear
        // with their leading blanks. "Bob the users" ends in the footer's word but is still a row;
        // "2 users" is what closes the table.
        QTest::newRow("users table")
            << QStringList{"userid : uniqueid : name", "------ : ---------: ----",
                           "     3 : 345 : Ann", "    12 : 7 : Bob the users", "2 users"}
            << false
            << QStringList{"answer: userid : uniqueid : name", "answer:      3 : 345 : Ann",
                           "answer:     12 : 7 : Bob the users", "answer: 2 users"}
            << QStringList{} << QStringList{"Ann|345|3", "Bob the users|7|12"} << false;
        // The separator is " : " with one blank on each side. After the second one " a:b  " is
        // left, so the name keeps its own leading blank, its colon and both trailing blanks.
        QTest::newRow("name keeps colons and inner spaces, loses one blank")
            << QStringList{"userid : uniqueid : name", "1 : 2 :  a:b  ", "1 users"} << false
            << QStringList{"answer: userid : uniqueid : name", "answer: 1 : 2 :  a:b  ",
                           "answer: 1 users"}
            << QStringList{} << QStringList{" a:b  |2|1"} << false;
        QTest::newRow("row without two colons adds to no list")
            << QStringList{"userid : uniqueid : name", "1 : 2", "1 users"} << false
            << QStringList{"answer: userid : uniqueid : name", "answer: 1 : 2", "answer: 1 users"}
            << QStringList{} << QStringList{} << false;
        QTest::newRow("users table while waiting fills nothing")
            << QStringList{"userid : uniqueid : name", "     3 : 345 : Ann", "1 users"} << true
            << QStringList{} << QStringList{} << QStringList{} << false;
        // The second line has the shape of a row, but with no header recognised no table is open,
        // so it is only shown.
        QTest::newRow("header with other case is no header")
            << QStringList{"UserID : uniqueid : name", "1 : 2 : x"} << false
            << QStringList{"answer: UserID : uniqueid : name", "answer: 1 : 2 : x"} << QStringList{}
            << QStringList{} << false;
    }
    // QTEST looks up the expected value by column name, so the strings below must match those
    // given to addColumn.
    void answerLine() {
        QFETCH(QStringList, lines);
        QFETCH(bool, waiting);
        ConsoleState state;
        state.waiting = waiting;
        Roster roster;
        QStringListModel maps;
        test::RecordingOutput panes;
        ReplyHandler handler(state, roster, maps, panes);
        for (const QString& line : lines)
            handler.answerLine(line);
        QTEST(shown(panes), "main");
        QTEST(all(maps), "maps");
        QTEST(rows(roster), "roster");
        QTEST(state.mapsListed, "mapsListed");
    }

    // Asking again replaces: a complete users answer is the roster, and the
    // first map of an answer to "maps" starts the list afresh.
    void laterAnswersReplace() {
        // After the second pass "a1" must stand once and "x" must be gone: the first map line
        // after the new "maps *" empties the list, and the second then adds to it. Both passes
        // give the player the same ids, so only the name tells which table the roster came from.
        ConsoleState state;
        Roster roster;
        QStringListModel maps;
        test::RecordingOutput panes;
        ReplyHandler handler(state, roster, maps, panes);
        for (const QString& who : {QStringLiteral("x"), QStringLiteral("y")}) {
            handler.commandSent("maps *");
            handler.answerLine("(fs) maps/a1.bsp");
            handler.answerLine("(fs) maps/" + who + ".bsp");
            handler.commandSent("users");
            handler.answerLine("userid : uniqueid : name");
            handler.answerLine("     1 : STEAM_0:1:2 : " + who);
            handler.answerLine("1 users");
        }
        QCOMPARE(all(maps), (QStringList{"a1", "y"}));
        QCOMPARE(rows(roster), QStringList{"y|STEAM_0:1:2|1"});
        // The footer alone has ended the table here, as no command or end of answer follows it.
        QVERIFY(!state.readingUsers);
    }

    // A users table cut short (its footer lost) ends at the next command or
    // when the answer stops; it only adds the players it named, and a later
    // answer line with two colons is no player.
    void usersTableCutShort_data() {
        QTest::addColumn<bool>("byCommand");
        QTest::newRow("next command") << true;
        QTest::newRow("answer stopped") << false;
    }
    void usersTableCutShort() {
        QFETCH(bool, byCommand);
        ConsoleState state;
        Roster roster;
        // A player the table does not name. If the broken table were taken as complete, this row
        // would vanish.
        roster.append("Old", "STEAM_0:0:9", "9");
        QStringListModel maps;
        test::RecordingOutput panes;
        ReplyHandler handler(state, roster, maps, panes);
        handler.commandSent("users");
        handler.answerLine("userid : uniqueid : name");
        handler.answerLine("     2 : STEAM_0:1:2 : Ann");
        if (byCommand)
            handler.commandSent("logaddress");
        else
            handler.answerEnded();
        // Checked before the next line is fed in, so it is the command or the end of the answer
        // that closed the table, and not that line.
        QVERIFY(!state.readingUsers);
        handler.answerLine("logaddress:  1.2.3.4:27776");
        QCOMPARE(rows(roster), (QStringList{"Old|STEAM_0:0:9|9", "Ann|STEAM_0:1:2|2"}));
    }

    // The open engine's status table: names without user ids. A complete
    // table replaces the roster, a known name keeping its ids; one cut short
    // only adds names; other dialects and the password check leave it alone.
    void statusTable_data() {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("end"); // "line", "command" or "answer"
        QTest::addColumn<QStringList>("after");
        // The table lists Bob Smith but not Old. Bob shows that a known name keeps its ids, and
        // Old shows whether anyone was taken out.
        const QStringList known{"Old|ID_LAN|9", "Bob Smith|ID_LAN|1"};
        const int plain = int(Dialect::Plain);
        // Old is gone only because the test reads the table twice. Ann and Zed are new, and as
        // this table has no ids to give them, theirs stay empty.
        QTest::newRow("complete") << plain << false << known << "line"
                                  << QStringList{"Bob Smith|ID_LAN|1", "Ann||", "Zed||"};
        QTest::newRow("cut short by the next command")
            << plain << false << known << "command"
            << QStringList{"Old|ID_LAN|9", "Bob Smith|ID_LAN|1", "Ann||", "Zed||"};
        QTest::newRow("cut short by the answer's end")
            << plain << false << known << "answer"
            << QStringList{"Old|ID_LAN|9", "Bob Smith|ID_LAN|1", "Ann||", "Zed||"};
        // The same lines in a dialect whose status header differs: no table opens, so nobody is
        // added and nobody leaves, even on the second pass.
        QTest::newRow("another dialect's status")
            << int(Dialect::Challenge) << false << known << "line" << known;
        QTest::newRow("the password check") << plain << true << known << "line" << known;
    }
    void statusTable() {
        QFETCH(int, dialect);
        QFETCH(bool, waiting);
        QFETCH(QStringList, before);
        QFETCH(QString, end);
        StatusRig rig(before, Dialect(dialect));
        // Set after the handler was built, which works because the handler uses this same state
        // object and not a copy.
        rig.state.waiting = waiting;
        ReplyHandler& handler = rig.handler;
        // Twice: a player this table leaves out goes when the next one leaves
        // them out too.
        for (int pass = 0; pass < 2; ++pass) {
            handler.commandSent("status");
            handler.answerLine("map: crossfire");
            handler.answerLine(kStatusHeader);
            // The name is the field between the two tabs. In the next rows it is padded on the
            // left to eight places, and the padding is not part of the name.
            handler.answerLine(
                " 0     3   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\tBob Smith\t1.2.3.4:5");
            handler.answerLine(
                " 1     0   31  n/a 0.01000 27006 n/a (n/a-n/a 0)\t     Ann\t1.2.3.4:6");
            // A bot's row has "Bot" where the ping would be and an address without a port, and it
            // still counts as a player.
            handler.answerLine(
                " 2     0 Bot      n/a 0.01000     0 n/a (n/a-n/a 0)\t     Zed\t0.0.0.0");
            // A blank line is the regular end of this table. The other two endings leave it
            // unfinished, so both passes only add; Ann and Zed are still not doubled, since the
            // second pass finds their names already there.
            if (end == "line")
                handler.answerLine("");
            else if (end == "command")
                handler.commandSent("echo");
            else
                handler.answerEnded();
        }
        // Holds for every row of the data, including those where the status table was never taken
        // up.
        QVERIFY(!rig.state.readingStatus);
        QTEST(rows(rig.roster), "after");
        // A line after the table is no row.
        handler.answerLine(" 3     0   20  n/a 0.01000 27007 n/a (n/a-n/a 0)\t     Eve\t1.2.3.4:7");
        QTEST(rows(rig.roster), "after");
    }

    // Rows the roster knows lend their ids (and the name the log gave them)
    // to the table's rows of that name, each once; the table's names have
    // lost their colour codes.
    void statusTableKnownRows_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("after");
        // One known row can lend its ids once: the first Ann listed takes "ID_LAN|4" and the
        // second becomes a new row without ids. On the second pass two rows meet two listed names,
        // so no third Ann appears.
        QTest::newRow("two players of one name")
            << QStringList{"Ann|ID_LAN|4"} << QStringList{"Ann", "Ann"}
            << QStringList{"Ann|ID_LAN|4", "Ann||"};
        // "^1Ann" without its code is "Ann", so that row matches and keeps the name the log gave
        // it. "^Bob" is not taken for "Bob": a new row is added, and the old one goes after the
        // second miss.
        QTest::newRow("colour codes")
            << QStringList{"^1Ann|ID_LAN|4", "^Bob|ID_LAN|5"} << QStringList{"Ann", "Bob"}
            << QStringList{"^1Ann|ID_LAN|4", "Bob||"};
    }
    void statusTableKnownRows() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, listed);
        StatusRig rig(before, Dialect::Plain);
        ReplyHandler& handler = rig.handler;
        // Twice, so that a row no table lists is gone.
        for (int pass = 0; pass < 2; ++pass) {
            handler.answerLine(kStatusHeader);
            // The slot is padded to two places and the name to eight, which gives "     Ann"
            // between the tabs, as in a real row.
            for (int slot = 0; slot < listed.size(); ++slot)
                handler.answerLine(
                    QStringLiteral(
                        "%1     0   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t%2\t1.2.3.4:5")
                        .arg(slot, 2)
                        .arg(listed[slot], 8));
            handler.answerLine("");
        }
        QTEST(rows(rig.roster), "after");
    }

    // The open engine's table cannot count its rows, and each row is a
    // datagram of its own that may be lost: a player it leaves out goes only
    // when the next complete table leaves them out too, and any table that
    // lists them (even one cut short) starts the count again.
    void openEngineTableTakesOutOnSecondMiss_data() {
        // Bob is listed or harmless to miss in each case; the row to watch is Gone.
        // "whole:Bob,Gone" stands for a complete table with those two names in that order.
        QTest::addColumn<QStringList>("reads"); // per read: "whole:" or "cut:" + names
        QTest::addColumn<QStringList>("after");
        const QStringList both{"Gone|ID_LAN|6", "Bob|ID_LAN|1"};
        const QStringList bob{"Bob|ID_LAN|1"};
        QTest::newRow("one miss") << QStringList{"whole:Bob"} << both;
        QTest::newRow("two misses") << QStringList{"whole:Bob", "whole:Bob"} << bob;
        // Miss, listed, miss: being listed sets the count back to nothing, so the last read is a
        // first miss again and Gone stays.
        QTest::newRow("listed between")
            << QStringList{"whole:Bob", "whole:Bob,Gone", "whole:Bob"} << both;
        // Even a cut table is proof that the players it names are present, so it resets the count
        // for Gone. That it leaves out Bob is not held against him.
        QTest::newRow("listed by a table cut short between")
            << QStringList{"whole:Bob", "cut:Gone", "whole:Bob"} << both;
        // The cut table between neither adds a miss for Gone nor clears the one already counted,
        // so the third read is the second miss and takes the row out.
        QTest::newRow("a table cut short is no miss")
            << QStringList{"whole:Bob", "cut:Bob", "whole:Bob"} << bob;
        QTest::newRow("a table cut short takes no one out")
            << QStringList{"cut:Bob", "cut:Bob"} << both;
    }
    void openEngineTableTakesOutOnSecondMiss() {
        QFETCH(QStringList, reads);
        StatusRig rig({"Gone|ID_LAN|6", "Bob|ID_LAN|1"}, Dialect::Plain);
        for (const QString& read : reads) {
            const bool whole = read.startsWith("whole:");
            // Takes everything after the first colon, then splits it at the commas, so
            // "whole:Bob,Gone" gives two names.
            const QStringList names = read.section(u':', 1).split(u',');
            QStringList answer{kStatusHeader};
            for (int slot = 0; slot < names.size(); ++slot)
                answer << QStringLiteral(
                              "%1     0   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t%2\t1.2.3.4:5")
                              .arg(slot, 2)
                              .arg(names[slot], 8);
            // The blank end line is there in both cases. What marks a read as cut short is the
            // second argument below, and it outweighs the blank line.
            answer << QString();
            rig.handler.readQuietAnswer(answer, !whole);
        }
        QTEST(rows(rig.roster), "after");
    }

    // A table asked quietly is read whole once its answer has ended: its
    // datagrams may have come in any order and some of them twice. It is
    // complete when its header and end came and, where the end counts the
    // rows, every one of them; otherwise it only adds.
    void quietTableInAnyOrder_data() {
        // "whole" is the verdict of quietAnswerWhole, which needs a footer that counts rows.
        // "after" is the roster once the answer has been read, starting from the one player Gone.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("whole"); // complete by its own count
        const QString header = "#      name userid uniqueid frag time ping loss adr";
        const QString ann = "# 1    \"Ann\" 8 STEAM_0:1:345  12 01:02   20    3 10.0.0.5:27005";
        const QString bob = "# 2    \"Bob\" 9 STEAM_0:1:346   0 00:12   20    0 10.0.0.6:27005";
        const QStringList kept{"Gone|STEAM_0:0:9|6", "Ann|STEAM_0:1:345|8", "Bob|STEAM_0:1:346|9"};
        const QStringList taken{"Ann|STEAM_0:1:345|8", "Bob|STEAM_0:1:346|9"};
        const int steam = int(Dialect::Challenge);
        // New rows come in the order their lines came.
        QTest::newRow("Steam-era, footer first")
            << steam << QStringList{"2 users", ann, "players :  2 active (16 max)", bob, header}
            << taken << true;
        // Three row lines came, but Ann's is a repeat. Two different rows match "2 users", so the
        // table is complete and Gone is taken out.
        QTest::newRow("Steam-era, a row twice")
            << steam << QStringList{header, ann, ann, bob, "2 users"} << taken << true;
        // One row against a footer of two: Ann is added, and Gone stays because the lost row might
        // have been theirs.
        QTest::newRow("Steam-era, a row lost")
            << steam << QStringList{header, ann, "2 users"}
            << QStringList{"Gone|STEAM_0:0:9|6", "Ann|STEAM_0:1:345|8"} << false;
        // Both rows came, but with no count to hold them against the table is not known to be
        // complete, so it only adds.
        QTest::newRow("Steam-era, no footer")
            << steam << QStringList{header, ann, bob} << kept << false;
        // Two rows would satisfy "2 users", but with "3 users" also present neither count is
        // relied on.
        QTest::newRow("Steam-era, two footers that disagree")
            << steam << QStringList{header, ann, bob, "2 users", "3 users"} << kept << false;
        // Without the header the rows are not read at all: Ann and Bob are not even added.
        QTest::newRow("Steam-era, no header") << steam << QStringList{ann, bob, "2 users"}
                                              << QStringList{"Gone|STEAM_0:0:9|6"} << false;
        QTest::newRow("users table, footer first")
            << int(Dialect::Classic)
            << QStringList{"2 users", "     8 : STEAM_0:1:345 : Ann", "------ : ---------: ----",
                           "     9 : STEAM_0:1:346 : Bob", "userid : uniqueid : name"}
            << taken << true;
        const QString openAnn =
            " 0     0   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t     Ann\t1.2.3.4";
        // The blank line ends the table wherever it arrives, but it counts nothing, so the answer
        // cannot be whole by its own count. Gone has been missed once and therefore stays.
        QTest::newRow("open engine, blank line first")
            << int(Dialect::Plain) << QStringList{QString(), openAnn, kStatusHeader, "map: x"}
            << QStringList{"Gone|STEAM_0:0:9|6", "Ann||"} << false;
    }
    void quietTableInAnyOrder() {
        QFETCH(int, dialect);
        QFETCH(QStringList, answer);
        QFETCH(bool, whole);
        StatusRig rig({"Gone|STEAM_0:0:9|6"}, Dialect(dialect));
        QCOMPARE(rig.handler.quietAnswerWhole(answer), whole);
        rig.handler.readQuietAnswer(answer);
        QTEST(rows(rig.roster), "after");
        // A quiet read must not show a single line, whichever way the table turned out.
        QVERIFY(rig.panes.written().isEmpty());
    }

    // Shown as it comes, a table whose footer counts more rows than came is
    // cut short: it adds, and takes no one out.
    void shownTableShortOfItsCount_data() {
        // The users tables are read here under the Challenge dialect, so that dialect takes both
        // kinds of table.
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("status, one row of two")
            << QStringList{"#      name userid uniqueid frag time ping loss adr",
                           "# 1    \"Ann\" 8 STEAM_0:1:345  12 01:02   20    3 10.0.0.5:27005",
                           "2 users"}
            << QStringList{"Gone|STEAM_0:0:9|6", "Ann|STEAM_0:1:345|8"};
        QTest::newRow("users, one row of two")
            << QStringList{"userid : uniqueid : name", "------ : ---------: ----",
                           "     8 : STEAM_0:1:345 : Ann", "2 users"}
            << QStringList{"Gone|STEAM_0:0:9|6", "Ann|STEAM_0:1:345|8"};
        // One row matches "1 users", and Gone leaves at once. The wait for a second miss applies
        // to tables that cannot count their rows.
        QTest::newRow("users, all rows")
            << QStringList{"userid : uniqueid : name", "------ : ---------: ----",
                           "     8 : STEAM_0:1:345 : Ann", "1 users"}
            << QStringList{"Ann|STEAM_0:1:345|8"};
    }
    void shownTableShortOfItsCount() {
        QFETCH(QStringList, answer);
        StatusRig rig({"Gone|STEAM_0:0:9|6"}, Dialect::Challenge);
        // The first line tells which command the answer belongs to: the status header starts with
        // '#', the users header does not.
        rig.handler.commandSent(answer.first().startsWith('#') ? "status" : "users");
        for (const QString& line : answer)
            rig.handler.answerLine(line);
        // Comes after the footer has already closed the table, so ending the answer must change
        // nothing more.
        rig.handler.answerEnded();
        QTEST(rows(rig.roster), "after");
    }

    // The Steam-era status table, shown or read quietly: a complete one
    // fills every column it has and takes out the rows it does not list (a
    // leave the log lost); one cut short only adds.
    void steamStatusTable_data() {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("after");
        // The BOT and HLTV marks take the place of a unique id and are stored as one. Gone is
        // missing because a complete table with a count removes on the first miss.
        const QStringList whole{"Ann|STEAM_0:1:345|8", "Ringo|BOT|3", "HLTV|HLTV|4"};
        // Known rows keep their places and new ones follow in the order of their lines, so Gone
        // stays between Ann and Ringo.
        const QStringList added{"Ann|STEAM_0:1:345|8", "Gone|STEAM_0:0:9|6", "Ringo|BOT|3",
                                "HLTV|HLTV|4"};
        QTest::newRow("shown, complete") << false << true << whole;
        QTest::newRow("quiet, complete") << true << true << whole;
        QTest::newRow("shown, cut short") << false << false << added;
        QTest::newRow("quiet, cut short") << true << false << added;
    }
    void steamStatusTable() {
        QFETCH(bool, quiet);
        QFETCH(bool, complete);
        StatusRig rig({"Ann|STEAM_0:1:345|8", "Gone|STEAM_0:0:9|6"}, Dialect::Challenge);
        // The three rows differ in their fields. Ann has all of them, Ringo has no address, and
        // HLTV has "hltv:0/128 delay:30" where the score would be, so fields cannot simply be
        // counted from the left.
        QStringList answer{"hostname:  Practice",
                           "version :  48/1.1.2.7/Stdio 8684 secure  (10)",
                           "map     :  crossfire at: 0 x, 0 y, 0 z",
                           "players :  3 active (16 max)",
                           "",
                           "#      name userid uniqueid frag time ping loss adr",
                           "# 1    \"Ann\" 8 STEAM_0:1:345  12 1:02:03   20    3 10.0.0.5:27005",
                           "# 2  \"Ringo\" 3 BOT   0 00:12    0    0",
                           "# 3   \"HLTV\" 4 HLTV hltv:0/128 delay:30 05:00   10    0 "
                           "127.0.0.1:27020"};
        // The footer is the only difference between the two cases. The "players :  3 active" line
        // gives the same number but does not make the table complete.
        if (complete)
            answer << "3 users";
        rig.handler.commandSent("status");
        if (quiet) {
            rig.handler.readQuietAnswer(answer);
            QVERIFY(rig.panes.written().isEmpty());
        } else {
            for (const QString& line : answer)
                rig.handler.answerLine(line);
            rig.handler.answerEnded();
            // A complete answer has ten lines, of which nine are shown; a cut one has nine, of
            // which eight are shown.
            QCOMPARE(rig.panes.written().size(), answer.size() - 1); // the blank line
        }
        QVERIFY(!rig.state.readingStatus);
        QTEST(rows(rig.roster), "after");
        // Ann was in the roster from the start, so she is row 0 whether Gone stays or not. Bots
        // and proxies are looked up by user id instead, because their rows move.
        const Player& ann = rig.roster.player(0);
        QCOMPARE(ann.score, std::optional<int>(12));
        // "1:02:03" is 1 * 3600 + 2 * 60 + 3 = 3723 seconds. Shown again as a cell, it comes back
        // in the form it was read.
        QCOMPARE(ann.connectedSeconds, std::optional<int>(3723));
        QCOMPARE(Roster::cellText(ann, Roster::Time), QStringLiteral("1:02:03"));
        QCOMPARE(ann.ping, std::optional<int>(20));
        QCOMPARE(ann.loss, std::optional<int>(3));
        QCOMPARE(ann.address, QStringLiteral("10.0.0.5:27005"));
        QCOMPARE(ann.host(), QStringLiteral("10.0.0.5"));
        const Player& ringo = rig.roster.player(rig.roster.findUserId("3"));
        QVERIFY(ringo.isBot() && ringo.address.isEmpty());
        QCOMPARE(Roster::cellText(ringo, Roster::Kind), QStringLiteral("bot"));
        const Player& proxy = rig.roster.player(rig.roster.findUserId("4"));
        // The proxy's row has no score field, so the score is unset. Reading "hltv:0/128" as 0
        // would pass for a real score.
        QVERIFY(proxy.isProxy() && !proxy.score);
        // A column the table has no value for stays empty, not zero.
        QCOMPARE(Roster::cellText(proxy, Roster::Score), QString());
        QCOMPARE(Roster::cellText(proxy, Roster::Kind), QStringLiteral("proxy"));
    }

    // A number out of its range is shown as unknown, an empty cell, never as
    // a garbage value; the player is still listed.
    void statusNumbersOutOfRangeShowEmpty() {
        // Ann's hours alone come to about 3.6 * 10^12 seconds, far more than an int holds. Bob's
        // user id and score are too large as well, his seconds are negative, his ping is one above
        // 2147483647 and his loss is 101.
        StatusRig rig({}, Dialect::Challenge);
        rig.handler.readQuietAnswer(
            {"#      name userid uniqueid frag time ping loss adr",
             "# 1    \"Ann\" 8 STEAM_0:1:1   5 999999999:00:00   20    0 1.2.3.4:5",
             "# 2    \"Bob\" 99999999999 STEAM_0:1:2 99999999999 00:-1 2147483648  101 1.2.3.4:6",
             "2 users"});
        // Both rows still count towards "2 users". Bob's user id is left empty, and his unique id
        // is kept.
        QCOMPARE(rows(rig.roster), (QStringList{"Ann|STEAM_0:1:1|8", "Bob|STEAM_0:1:2|"}));
        const Player& ann = rig.roster.player(0);
        QCOMPARE(ann.connectedSeconds, std::nullopt);
        QCOMPARE(Roster::cellText(ann, Roster::Time), QString());
        // A bad field spoils only itself: the ping after Ann's unusable time is still read.
        QCOMPARE(Roster::cellText(ann, Roster::Ping), QStringLiteral("20"));
        for (int column : {Roster::UserId, Roster::Score, Roster::Time, Roster::Ping, Roster::Loss})
            QCOMPARE(rig.roster.index(1, column).data().toString(), QString());
    }

    // The 2000-era users table has no scores, pings or addresses: those
    // columns stay empty; a later users table keeps what a status table told.
    void usersTableLeavesColumnsEmpty() {
        StatusRig rig({}, Dialect::Classic);
        rig.handler.readQuietAnswer({"userid : uniqueid : name", "------ : ---------: ----",
                                     "     3 : 345 : Ann", "1 users"});
        QCOMPARE(rows(rig.roster), QStringList{"Ann|345|3"});
        for (int column : {Roster::Address, Roster::Score, Roster::Time, Roster::Ping, Roster::Loss,
                           Roster::Kind})
            QCOMPARE(rig.roster.index(0, column).data().toString(), QString());
        // Only the length is checked, as the value depends on when the test runs.
        QVERIFY(rig.roster.index(0, Roster::FirstSeen).data().toString().size() == 8);

        StatusRig steam({}, Dialect::Challenge);
        steam.handler.readQuietAnswer({"#      name userid uniqueid frag time ping loss adr",
                                       "# 1    \"Ann\" 8 STEAM_0:1:1   5 00:41   20    0 1.2.3.4:5",
                                       "1 users"});
        // Taken as a copy before the second read, so the comparison below is with the time as it
        // was then.
        const QDateTime firstSeen = steam.roster.player(0).firstSeen;
        // The same user id and unique id make this the player already listed. The table has no
        // score or address, and that must not blank the ones known, nor start the first-seen time
        // afresh.
        steam.handler.readQuietAnswer({"userid : uniqueid : name", "------ : ---------: ----",
                                       "     8 : STEAM_0:1:1 : Ann", "1 users"});
        QCOMPARE(steam.roster.player(0).score, std::optional<int>(5));
        QCOMPARE(steam.roster.player(0).address, QStringLiteral("1.2.3.4:5"));
        QCOMPARE(steam.roster.player(0).firstSeen, firstSeen);
    }

    // Steam-era rows: split at the first two " : " only.
    void steamRows_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expected");
        // The colons inside a Steam id have no blanks around them, so they do not split the row.
        QTest::newRow("Steam id") << "     8 : STEAM_0:1:345 : Ann"
                                  << "Ann|STEAM_0:1:345|8";
        QTest::newRow("LAN id") << "     3 : STEAM_ID_LAN : Bob"
                                << "Bob|STEAM_ID_LAN|3";
        // The first two separators give "8" and "STEAM_ID_LAN"; all that follows is the name,
        // further separators included.
        QTest::newRow("name with separators") << "     8 : STEAM_ID_LAN : 12 : STEAM_0:0:1 : x"
                                              << "12 : STEAM_0:0:1 : x|STEAM_ID_LAN|8";
        // The name reads "3 users", but the line as a whole does not, so it is a row and the table
        // goes on to its real footer.
        QTest::newRow("name like the footer") << "     4 : HLTV : 3 users"
                                              << "3 users|HLTV|4";
        QTest::newRow("WON row") << "    12 : 345 : Ann"
                                 << "Ann|345|12";
    }
    void steamRows() {
        QFETCH(QString, row);
        QFETCH(QString, expected);
        ConsoleState state;
        Roster roster;
        QStringListModel maps;
        test::RecordingOutput panes;
        ReplyHandler handler(state, roster, maps, panes);
        handler.answerLine("userid : uniqueid : name");
        handler.answerLine("------ : ---------: ----");
        handler.answerLine(row);
        handler.answerLine("1 users");
        QCOMPARE(rows(roster), QStringList{expected});
    }

    // Map listings of today's engines fill the list by bare name.
    void mapListings_data() {
        // These listings have no "(fs)" mark in front of a map. The ruler is what tells that the
        // bare names after it are maps.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("maps");
        // The "OUTDATED:" mark and its blanks are dropped, and the map is listed like the others,
        // as "old".
        QTest::newRow("Steam era")
            << int(Dialect::Challenge)
            << QStringList{"-------------", "crossfire.bsp", "OUTDATED:  old.bsp", "datacore.bsp"}
            << QStringList{"crossfire", "old", "datacore"};
        QTest::newRow("bare names before a ruler are no maps")
            << int(Dialect::Challenge) << QStringList{"crossfire.bsp"} << QStringList{};
    }
    void mapListings() {
        QFETCH(int, dialect);
        QFETCH(QStringList, lines);
        ConsoleState state;
        Roster roster;
        QStringListModel maps;
        test::RecordingOutput panes;
        ReplyHandler handler(state, roster, maps, panes);
        handler.setDialect(Dialect(dialect));
        handler.commandSent("maps *");
        for (const QString& l : lines)
            handler.answerLine(l);
        QTEST(all(maps), "maps");
    }
};

// Runs on a QCoreApplication, so no display is needed; the list and roster models are used without
// any view.
QTEST_GUILESS_MAIN(TestReplyHandler)
#include "tst_replyhandler.moc"
