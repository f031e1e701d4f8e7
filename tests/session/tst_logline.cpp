// Log lines of every era against the roster and the chat pane: the 2000-era
// shapes, the standard three-part block since 2001, Steam ids, bots, and the
// open engine's lines.

#include "platform/doubles/doubles.h"
#include "session/doubles/recordingoutput.h"
#include "session/logline.h"
#include "session/replyhandler.h"

#include <QTest>

using bw::test::CountingBeeper;
using bw::test::ManualClock;
using bw::test::RecordingOutput;

using Rows = QList<QStringList>; // name, unique id, user id

namespace {

// The stamp prefix of a log line as the server sends it, with the leading "log L ". Rows that
// leave it out check that a line is understood without any stamp.
const QString kStamp = QStringLiteral("log L 12/16/2026 - 23:13:32: ");
// The open engine's form of the same stamp, without "log L ".
const QString kBareStamp = QStringLiteral("12/16/2026 - 23:13:32: ");

// Copies the roster into plain rows in roster order, so that one comparison covers the fields, the
// number of rows and their order.
Rows rowsOf(const bw::Roster& roster) {
    Rows out;
    for (int i = 0; i < roster.count(); ++i)
        out << QStringList{roster.name(i), roster.uniqueId(i), roster.userId(i)};
    return out;
}

// Everything one test needs, built afresh for each run so that no roster row, beep or pane line
// carries over. The handler is given references to the other members, so it has to stay declared
// last: members are built in the order they are declared and destroyed in reverse.
struct Rig {
    bw::Roster roster;
    RecordingOutput panes;
    CountingBeeper beeper;
    ManualClock clock;
    bw::LogLineHandler handler{roster, panes, beeper, clock};
};

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. A
// column fetched in the test must match the name and type given there.
class TstLogLine : public QObject {
    Q_OBJECT
private slots:
    void roster_data();
    void roster();
    void chat_data();
    void chat();
    void beepsAtMostOnceASecond();
    void rosterHasALimit();
    void tableAfterTheLog_data();
    void tableAfterTheLog();
};

// A table of the players shows the server as it was when it was asked for:
// joins and leaves the log told in the meantime stay in force when it comes.
void TstLogLine::tableAfterTheLog_data() {
    QTest::addColumn<bw::Dialect>("dialect");
    QTest::addColumn<QStringList>("log");   // logged after the table was asked for
    QTest::addColumn<QStringList>("table"); // the answer, as the server sent it
    QTest::addColumn<Rows>("after");
    // The answer the three Challenge rows share: heading, rule, Ann and Bob, then the count. It
    // always lists Bob and never Cid, so any difference in the expected roster comes from the log
    // alone.
    const QStringList users = {"userid : uniqueid : name", "------ : ---------: ----",
                               "     1 : STEAM_0:0:1 : Ann", "     2 : STEAM_0:0:2 : Bob",
                               "2 users"};
    // The table still lists Bob, but he left after it was asked for, so the older answer must not
    // bring him back.
    QTest::newRow("a leave before the table")
        << bw::Dialect::Challenge << QStringList{"\"Bob<2><STEAM_0:0:2><>\" disconnected"} << users
        << Rows{{"Ann", "STEAM_0:0:1", "1"}};
    // Cid is missing from the table only because he joined after it was asked for. He is kept, and
    // comes after the rows the table supplies.
    QTest::newRow("a join before the table")
        << bw::Dialect::Challenge << QStringList{"\"Cid<3><STEAM_0:0:3><>\" entered the game"}
        << users
        << Rows{{"Ann", "STEAM_0:0:1", "1"},
                {"Bob", "STEAM_0:0:2", "2"},
                {"Cid", "STEAM_0:0:3", "3"}};
    // The leave cancels the join, so neither the log nor the table leaves a row for Cid.
    QTest::newRow("a join and its leave")
        << bw::Dialect::Challenge
        << QStringList{"\"Cid<3><STEAM_0:0:3><>\" entered the game",
                       "\"Cid<3><STEAM_0:0:3><>\" disconnected"}
        << users << Rows{{"Ann", "STEAM_0:0:1", "1"}, {"Bob", "STEAM_0:0:2", "2"}};
    // This table yields names without ids, as Ann's empty fields show. Bob's leave carries an id
    // and a user id, but only his name can tie it to the table's row.
    QTest::newRow("the open engine's table, a leave before it")
        << bw::Dialect::Plain << QStringList{"\"Bob<2><ID_LAN><2>\" disconnected"}
        << QStringList{"# score ping dev  lastmsg qport useragent\t\tname\t\taddress",
                       " 0     0    5    3 0.00000 12345 x (x-x 1)\tAnn\t127.0.0.1:5",
                       " 1     0    5    3 0.00000 12346 x (x-x 1)\tBob\t127.0.0.1:6", ""}
        << Rows{{"Ann", "", ""}};
}

// Plays the order of events the rule is about: the command goes out, the log speaks, then the
// answer arrives. Moving the log lines before the command would test something else, since they
// would then be older than the table.
void TstLogLine::tableAfterTheLog() {
    QFETCH(bw::Dialect, dialect);
    QFETCH(QStringList, log);
    QFETCH(QStringList, table);
    Rig rig;
    bw::ConsoleState state;
    QStringListModel maps;
    bw::ReplyHandler replies(state, rig.roster, maps, rig.panes);
    replies.setDialect(dialect);
    // Both handlers write to the same roster, and these hooks are how the reply side tells the log
    // side that a table was asked for or has come. The lambdas hold references to the rig, which
    // is declared before the reply handler and so outlives it.
    replies.setTableHooks([&] { rig.handler.tableAsked(); }, [&] { rig.handler.tableArrived(); });
    // The command has to be the one this dialect uses for its player table, so it is chosen by the
    // dialect's own rules and not by the test row.
    replies.commandSent(bw::rulesOf(dialect).rosterCommand == QStringView(u"status")
                            ? QStringLiteral("status")
                            : QStringLiteral("users"));
    for (const QString& line : log)
        rig.handler.logLine(kStamp + line);
    for (const QString& line : table)
        replies.answerLine(line);
    // The roster is compared only after the answer has been closed, since the joins and leaves
    // told meanwhile must hold for the finished table.
    replies.answerEnded();
    QTEST(rowsOf(rig.roster), "after");
}

// Each row gives the roster beforehand, the log lines and the roster expected afterwards. Lines
// are passed on as they stand, so a row adds its own stamp where it wants one.
void TstLogLine::roster_data() {
    QTest::addColumn<Rows>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Rows>("after");

    // 2000 (WON): two brackets, the id tagged.
    QTest::newRow("WON join") << Rows{} << QStringList{"\"Ann<12><WON:345>\" has entered the game"}
                              << Rows{{"Ann", "345", "12"}};
    // The stamp must make no difference: the row is the same as for the bare line above.
    QTest::newRow("WON join as the server logs it")
        << Rows{} << QStringList{kStamp + "\"Ann<12><WON:345>\" has entered the game"}
        << Rows{{"Ann", "345", "12"}};
    // With a single bracket there is only a user id, here 2. The unique id stays empty and does
    // not take the user id's value.
    QTest::newRow("earliest join keeps no unique id")
        << Rows{} << QStringList{kStamp + "\"Gordon<2>\" has entered the game"}
        << Rows{{"Gordon", "", "2"}};
    // The roster holds the id without its "WON:" tag, so the tagged id in the line has to find the
    // row stored as 345.
    QTest::newRow("WON leave") << Rows{{"Bob", "7", "3"}, {"Ann", "345", "12"}}
                               << QStringList{kStamp + "\"Ann<12><WON:345>\" disconnected"}
                               << Rows{{"Bob", "7", "3"}};
    // The wording is matched with regard to case, so "Has" adds nobody.
    QTest::newRow("join near-miss: capital H")
        << Rows{} << QStringList{"\"Ann<12><WON:345>\" Has entered the game"} << Rows{};

    // 2001 standard and Steam: three brackets, ids that are not numbers.
    QTest::newRow("Steam join") << Rows{}
                                << QStringList{kStamp +
                                               "\"Bob<3><STEAM_0:1:4242><CT>\" entered the game"}
                                << Rows{{"Bob", "STEAM_0:1:4242", "3"}};
    // The second line finds the row by its ids and must not append another.
    QTest::newRow("entering again at a map change keeps one row")
        << Rows{}
        << QStringList{kStamp + "\"Bob<3><STEAM_0:1:4242><>\" entered the game",
                       kStamp + "\"Bob<3><STEAM_0:1:4242><>\" entered the game"}
        << Rows{{"Bob", "STEAM_0:1:4242", "3"}};
    // The block is read from the right: the last three brackets are user id 5, the Steam id and an
    // empty team. All that stands before them is the name, brackets included.
    QTest::newRow("a name that looks like a player block")
        << Rows{}
        << QStringList{kStamp + "\"x<3><STEAM_0:0:1><CT><5><STEAM_0:1:9><>\" entered the game"}
        << Rows{{"x<3><STEAM_0:0:1><CT>", "STEAM_0:1:9", "5"}};
    // The name holds " : ", much like the end of the stamp, so a line can't be cut at its last
    // colon.
    QTest::newRow("a name with blanks, colons and non-ASCII")
        << Rows{}
        << QStringList{kStamp +
                       QString::fromUtf8("\"Димон : 1<4><STEAM_0:0:7><>\" entered the game")}
        << Rows{{QString::fromUtf8("Димон : 1"), "STEAM_0:0:7", "4"}};
    // User id 7 is what stays the same through all four lines. The pending id gives way to the
    // validated one, and the rename carries the old name in the block and the new one in quotes,
    // so a single row is left.
    QTest::newRow("connected, entered pending, validated, renamed")
        << Rows{}
        << QStringList{kStamp +
                           "\"Eve<7><STEAM_ID_PENDING><>\" connected, address \"1.2.3.4:27005\"",
                       kStamp + "\"Eve<7><STEAM_ID_PENDING><>\" entered the game",
                       kStamp + "\"Eve<7><STEAM_0:1:99><>\" STEAM USERID validated",
                       kStamp + "\"Eve<7><STEAM_0:1:99><CT>\" changed name to \"Eva\""}
        << Rows{{"Eva", "STEAM_0:1:99", "7"}};
    // The names are equal, so user id 2 decides which row goes. Removing the first Ann found would
    // drop the wrong player.
    QTest::newRow("leave by user id, names alike")
        << Rows{{"Ann", "STEAM_0:0:1", "1"}, {"Ann", "STEAM_0:0:2", "2"}}
        << QStringList{kStamp + "\"Ann<2><STEAM_0:0:2><TERRORIST>\" disconnected"}
        << Rows{{"Ann", "STEAM_0:0:1", "1"}};
    // An empty team bracket still counts as the third bracket of the block.
    QTest::newRow("leave of a player who never picked a team")
        << Rows{{"Ann", "STEAM_0:0:1", "1"}}
        << QStringList{kStamp + "\"Ann<1><STEAM_0:0:1><>\" disconnected"} << Rows{};
    QTest::newRow("leave of an unknown player")
        << Rows{{"Bob", "7", "3"}}
        << QStringList{kStamp + "\"Ann<12><STEAM_0:0:1><>\" disconnected"}
        << Rows{{"Bob", "7", "3"}};
    QTest::newRow("bots are listed")
        << Rows{} << QStringList{kStamp + "\"Bot01<9><BOT><TERRORIST>\" entered the game"}
        << Rows{{"Bot01", "BOT", "9"}};
    // The line ends just as a join does, but what follows the player block is "say", and the rest
    // is the player's own text. Testing only the end of the line would let a player forge a join.
    QTest::newRow("a chat line is no join")
        << Rows{}
        << QStringList{kStamp + "\"Ann<1><STEAM_0:0:1><CT>\" say \"x\" entered the game\""}
        << Rows{};

    // The open engine: no "L ", its own ids, the user id where a team would be.
    QTest::newRow("open engine join and leave")
        << Rows{}
        << QStringList{kBareStamp + "\"Bob Smith<1><0><>\" connected, address \"127.0.0.1:5\"",
                       kBareStamp + "\"Bob Smith<1><ID_LAN><1>\" entered the game",
                       kBareStamp + "\"Cy<2><ID_LAN><2>\" entered the game",
                       kBareStamp + "\"Bob Smith<1><ID_LAN><1>\" disconnected"}
        << Rows{{"Cy", "ID_LAN", "2"}};

    // Rows its status table listed by name alone take the ids of the first
    // line that names their player.
    const QString bob = kBareStamp + QStringLiteral("\"Bob Smith<1><ID_LAN><1>\" ");
    // The nameless ids are filled in on the existing row; a second Bob Smith would mean the name
    // was not matched.
    QTest::newRow("listed by name, then entering again")
        << Rows{{"Bob Smith", "", ""}} << QStringList{bob + "entered the game"}
        << Rows{{"Bob Smith", "ID_LAN", "1"}};
    // Chat fills in ids too, on the row of that name and not on the first row without ids: Cy
    // stays as he was.
    QTest::newRow("listed by name, then a chat line")
        << Rows{{"Cy", "", ""}, {"Bob Smith", "", ""}} << QStringList{bob + "say \"hi\""}
        << Rows{{"Cy", "", ""}, {"Bob Smith", "ID_LAN", "1"}};
    // The leave must find the row by name, since there are no ids on it to compare.
    QTest::newRow("listed by name, then leaving")
        << Rows{{"Bob Smith", "", ""}} << QStringList{bob + "disconnected"} << Rows{};
    // The old name finds the row, and the ids and the new name both come from this one line.
    QTest::newRow("listed by name, then renamed")
        << Rows{{"Bob Smith", "", ""}} << QStringList{bob + "changed name to \"Rob\""}
        << Rows{{"Rob", "ID_LAN", "1"}};
    // The engine's answers lose their colour codes, its log lines keep them.
    QTest::newRow("listed without its colour codes, then entering again")
        << Rows{{"Bob", "", ""}}
        << QStringList{kBareStamp + "\"^1Bob<1><ID_LAN><1>\" entered the game"}
        << Rows{{"^1Bob", "ID_LAN", "1"}};
    // Without ^2 and ^3 the logged name is "Bob", which finds the row. Chat supplies the ids but
    // leaves the listed name alone, whereas the entering line above also puts in the name as
    // logged.
    QTest::newRow("listed without its colour codes, then a chat line")
        << Rows{{"Bob", "", ""}} << QStringList{kBareStamp + "\"B^2o^3b<1><ID_LAN><1>\" say \"x\""}
        << Rows{{"Bob", "ID_LAN", "1"}};
    // "^B" is no colour code, so the names differ. The row gets no ids, and chat adds no row for
    // the unlisted player.
    QTest::newRow("a caret without a digit is part of the name")
        << Rows{{"Bob", "", ""}} << QStringList{kBareStamp + "\"^Bob<1><ID_LAN><1>\" say \"x\""}
        << Rows{{"Bob", "", ""}};
    // The first line gives user id 4 to the first Ann. The second passes over her, as she now has
    // ids, and gives 5 to the other. The third finds 4 again and changes nothing.
    QTest::newRow("two listed by one name take one id each")
        << Rows{{"Ann", "", ""}, {"Ann", "", ""}}
        << QStringList{kBareStamp + "\"Ann<4><ID_LAN><4>\" say \"a\"",
                       kBareStamp + "\"Ann<5><ID_LAN><5>\" say_team \"b\"",
                       kBareStamp + "\"Ann<4><ID_LAN><4>\" say \"c\""}
        << Rows{{"Ann", "ID_LAN", "4"}, {"Ann", "ID_LAN", "5"}};
    // Both players have the unique id ID_LAN, so only the user ids, 4 and 5, tell them apart.
    QTest::newRow("a row with an id is not taken by another of its name")
        << Rows{{"Ann", "ID_LAN", "4"}}
        << QStringList{kBareStamp + "\"Ann<5><ID_LAN><5>\" entered the game"}
        << Rows{{"Ann", "ID_LAN", "4"}, {"Ann", "ID_LAN", "5"}};

    QTest::newRow("empty line") << Rows{{"Ann", "345", "12"}} << QStringList{""}
                                << Rows{{"Ann", "345", "12"}};
}

void TstLogLine::roster() {
    QFETCH(Rows, before);
    QFETCH(QStringList, lines);
    QFETCH(Rows, after);

    Rig rig;
    for (const auto& r : before)
        rig.roster.append(r[0], r[1], r[2]);
    for (const auto& line : lines)
        rig.handler.logLine(line);

    QCOMPARE(rowsOf(rig.roster), after);
    // The table the window shows follows the roster row for row.
    QCOMPARE(rig.roster.rowCount(), rig.roster.count());
    // Reads each cell through the model as a view would, so a column that shows the wrong field is
    // caught even when the accessors are right.
    for (int i = 0; i < rig.roster.count(); ++i) {
        QCOMPARE(rig.roster.index(i, bw::Roster::Name).data().toString(), rig.roster.name(i));
        QCOMPARE(rig.roster.index(i, bw::Roster::UniqueId).data().toString(),
                 rig.roster.uniqueId(i));
        QCOMPARE(rig.roster.index(i, bw::Roster::UserId).data().toString(), rig.roster.userId(i));
    }
    // None of these lines may put a message in the pane. Chat is recorded apart, in chats, so the
    // rows with a chat line pass here as well.
    QVERIFY(rig.panes.lines.empty());
}

void TstLogLine::chat_data() {
    QTest::addColumn<QString>("line");
    // Where this is false no chat line is expected, and the columns after it are not looked at.
    QTest::addColumn<bool>("said"); // a player's chat line at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("team");
    QTest::addColumn<bool>("dead");

    QTest::newRow("public, 2000") << QString("\"Ann<12><WON:345>\" say \"hi\"") << true << "Ann"
                                  << "hi" << false << false;
    QTest::newRow("team, Steam") << kStamp + "\"Ann<12><STEAM_0:1:2><CT>\" say_team \"rush B\""
                                 << true << "Ann"
                                 << "rush B" << true << false;
    // The message ends at its closing quote; the tail after it sets the flag and is not part of
    // the text.
    QTest::newRow("dead tail keeps the whole message")
        << kStamp + "\"Ann<12><STEAM_0:1:2><CT>\" say \"gg\" (dead)" << true << "Ann"
        << "gg" << false << true;
    QTest::newRow("a name that starts with <")
        << kStamp + "\"<ADM>Ann<12><STEAM_0:1:2><CT>\" say \"hi\"" << true << "<ADM>Ann"
        << "hi" << false << false;
    // The first command after the player block decides, and the message runs to the last quote of
    // the line. The inner say therefore stays as text, and the line counts as team chat.
    QTest::newRow("a team message holding the public pattern is one message")
        << kStamp + "\"Ann<1><STEAM_0:0:1><CT>\" say_team \"x\" say \"y\"" << true << "Ann"
        << "x\" say \"y" << true << false;
    // Only the outermost quotes are taken off, and the markup comes through unchanged at this
    // stage.
    QTest::newRow("inner quotes and markup stay")
        << kStamp + "\"Ann<1><STEAM_0:0:1><>\" say \"<b>\"x\"</b>\"" << true << "Ann"
        << "<b>\"x\"</b>" << false << false;
    // An empty message is still a chat line and is passed on.
    QTest::newRow("empty message") << kStamp + "\"Ann<1><STEAM_0:0:1><>\" say \"\"" << true << "Ann"
                                   << QString() << false << false;
    QTest::newRow("open engine") << kBareStamp + "\"Bob Smith<1><ID_LAN><1>\" say \"hello world\""
                                 << true << "Bob Smith"
                                 << "hello world" << false << false;
    QTest::newRow("near-miss: SAY") << QString("\"Ann<1><WON:1>\" SAY \"hi\"") << false << QString()
                                    << QString() << false << false;
    // There is no player block before "say", so there is no speaker to report.
    QTest::newRow("server say is no player's")
        << kStamp + "Server say \"hi\"" << false << QString() << QString() << false << false;
}

void TstLogLine::chat() {
    QFETCH(QString, line);
    QFETCH(bool, said);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, team);
    QFETCH(bool, dead);

    Rig rig;
    rig.handler.logLine(line);

    std::vector<bw::ChatLine> want;
    if (said)
        want.push_back({name, message, team, dead});
    // The size is compared first because a failed QCOMPARE leaves the test, so chats[0] is read
    // only when it exists.
    QCOMPARE(rig.panes.chats.size(), want.size());
    if (said)
        QCOMPARE(rig.panes.chats[0], want[0]);
    QVERIFY(rig.panes.lines.empty());
    // The speaker is not on the roster, and talking does not put him there, nor does it beep as a
    // join would.
    QCOMPARE(rig.roster.count(), 0);
    QCOMPARE(rig.beeper.count, 0);
}

// A flood of joins gives one beep a second, not one a join.
void TstLogLine::beepsAtMostOnceASecond() {
    Rig rig;
    rig.clock.t = std::chrono::milliseconds(5000);
    // Fifty joins at one and the same instant. arg() replaces every %1, so 7 gives
    // "P7<7><STEAM_0:0:7><>" and each player is a new one.
    for (int i = 0; i < 50; ++i)
        rig.handler.logLine(QStringLiteral("\"P%1<%1><STEAM_0:0:%1><>\" entered the game").arg(i));
    QCOMPARE(rig.beeper.count, 1);
    // 999 ms after the beep at 5000 is still too soon.
    rig.clock.t += std::chrono::milliseconds(999);
    rig.handler.logLine("\"Q<99><STEAM_0:0:99><>\" entered the game");
    QCOMPARE(rig.beeper.count, 1);
    // At 6000 a full second has passed since the last beep, and that is enough. The silent join at
    // 5999 did not start the second anew.
    rig.clock.t += std::chrono::milliseconds(1);
    rig.handler.logLine("\"R<98><STEAM_0:0:98><>\" entered the game");
    QCOMPARE(rig.beeper.count, 2);
    // 50 joins, Q and R: a join without a beep is still listed.
    QCOMPARE(rig.roster.count(), 52);
}

// No log, however hostile, grows the player list past its limit; what is
// refused is said once.
void TstLogLine::rosterHasALimit() {
    Rig rig;
    // Goes 100 joins past the limit, so that many are refused, yet only one line may tell of it.
    for (int i = 0; i < bw::Roster::kMaxRows + 100; ++i)
        rig.handler.logLine(QStringLiteral("\"P%1<%1><STEAM_0:0:%1><>\" entered the game").arg(i));
    QCOMPARE(rig.roster.count(), bw::Roster::kMaxRows);
    QCOMPARE(rig.panes.lines.size(), size_t(1));
    QCOMPARE(rig.panes.lines[0].kind, bw::LineKind::Error);
    QVERIFY(rig.panes.lines[0].text.startsWith("The player list is full"));
    // Once there is room again, a later overflow is said again.
    rig.handler.logLine("\"P0<0><STEAM_0:0:0><>\" disconnected");
    // P0's leave frees one row and this player takes it, so the next join overflows again. User
    // ids 1000 and 1001 must not be listed already, which holds while kMaxRows is no more than
    // 1000.
    rig.handler.logLine("\"New<1000><STEAM_0:0:1000><>\" entered the game");
    QCOMPARE(rig.roster.count(), bw::Roster::kMaxRows);
    rig.handler.logLine("\"New2<1001><STEAM_0:0:1001><>\" entered the game");
    QCOMPARE(rig.panes.lines.size(), size_t(2));
}

// Supplies a main() without a GUI. The moc file is included below it because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstLogLine)
#include "tst_logline.moc"
