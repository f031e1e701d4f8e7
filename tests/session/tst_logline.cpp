#include "session/logline.h"
#include "platform/doubles/doubles.h"
#include "session/doubles/recordingpanes.h"

#include <QTest>

using bw::test::CountingBeeper;
using bw::test::RecordingPanes;

using Rows = QList<QStringList>; // name, unique id, user id

namespace {

const QString kPrefix = QStringLiteral("log L 12/16/2026 - 23:13:32: ");

QString spaces(int n) {
    return QString(n, QChar(' '));
}

Rows rowsOf(const bw::Roster& roster) {
    Rows out;
    for (int i = 0; i < roster.count(); ++i)
        out << QStringList{roster.name(i), roster.uniqueId(i), roster.userId(i)};
    return out;
}

} // namespace

class TstLogLine : public QObject {
    Q_OBJECT
private slots:
    void roster_data();
    void roster();
    void chat_data();
    void chat();
};

void TstLogLine::roster_data() {
    QTest::addColumn<Rows>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Rows>("after");
    QTest::addColumn<int>("beeps");

    const QString annJoins = "\"Ann<12><ABC:345>\" has entered the game";

    QTest::newRow("join") << Rows{} << QStringList{annJoins} << Rows{{"Ann", "345", "12"}} << 1;
    QTest::newRow("join appends at the end, twice gives two rows")
        << Rows{{"Bob", "7", "3"}} << QStringList{annJoins, annJoins}
        << Rows{{"Bob", "7", "3"}, {"Ann", "345", "12"}, {"Ann", "345", "12"}} << 2;
    QTest::newRow("join as the server logs it")
        << Rows{} << QStringList{kPrefix + "\"Ann<12><WON:345><>\" has entered the game"}
        << Rows{{"Ann", "345", "12"}} << 1;
    QTest::newRow("join: five chars after the first > are passed over")
        << Rows{} << QStringList{kPrefix + "\"Bob<3><STEAM_0:1:4242><CT>\" has entered the game"}
        << Rows{{"Bob", "M_0:1:4242", "3"}} << 1;
    QTest::newRow("join without < or >: empty name, whole-text ids")
        << Rows{} << QStringList{"\"Ann\" has entered the game"}
        << Rows{{"", "has entered the game", "Ann\" has entered the game"}} << 1;
    QTest::newRow("join without quote, < or >")
        << Rows{} << QStringList{" has entered the game"}
        << Rows{{"", "entered the game", " has entered the game"}} << 1;
    QTest::newRow("join near-miss: capital H")
        << Rows{} << QStringList{"\"Ann<12><ABC:345>\" Has entered the game"} << Rows{} << 0;
    QTest::newRow("join near-miss: trailing space")
        << Rows{} << QStringList{annJoins + " "} << Rows{} << 0;

    const QString annLeaves = kPrefix + "\"Ann<12><WON:345><>\" disconnected";
    QTest::newRow("leave") << Rows{{"Bob", "7", "3"}, {"Ann", "345", "12"}, {"Cid", "8", "4"}}
                           << QStringList{annLeaves} << Rows{{"Bob", "7", "3"}, {"Cid", "8", "4"}}
                           << 0;
    QTest::newRow("leave removes adjacent duplicates")
        << Rows{{"Ann", "1", "1"}, {"Ann", "2", "2"}, {"Bob", "3", "3"}} << QStringList{annLeaves}
        << Rows{{"Bob", "3", "3"}} << 0;
    QTest::newRow("leave removes separated duplicates, ids stay aligned")
        << Rows{{"Ann", "1", "1"}, {"Bob", "2", "2"}, {"Ann", "3", "3"},
                {"Ann", "4", "4"}, {"Cid", "5", "5"}, {"Ann", "6", "6"}}
        << QStringList{annLeaves} << Rows{{"Bob", "2", "2"}, {"Cid", "5", "5"}} << 0;
    QTest::newRow("leave compares names only, exactly")
        << Rows{{"ann", "345", "12"}, {"Ann ", "345", "12"}} << QStringList{annLeaves}
        << Rows{{"ann", "345", "12"}, {"Ann ", "345", "12"}} << 0;
    QTest::newRow("leave of an unknown name")
        << Rows{{"Bob", "7", "3"}} << QStringList{annLeaves} << Rows{{"Bob", "7", "3"}} << 0;
    QTest::newRow("leave without quote or <: whole line is the name")
        << Rows{{"Bob", "7", "3"}, {"Bob disconnected", "1", "1"}}
        << QStringList{"Bob disconnected"} << Rows{{"Bob", "7", "3"}} << 0;
    QTest::newRow("leave near-miss: capital D")
        << Rows{{"Ann", "345", "12"}} << QStringList{"\"Ann<12><WON:345><>\" Disconnected"}
        << Rows{{"Ann", "345", "12"}} << 0;
    QTest::newRow("leave near-miss: trailing space")
        << Rows{{"Ann", "345", "12"}} << QStringList{"\"Ann<12><WON:345><>\" disconnected "}
        << Rows{{"Ann", "345", "12"}} << 0;
    QTest::newRow("join then leave") << Rows{} << QStringList{annJoins, annLeaves} << Rows{} << 1;
    QTest::newRow("empty line") << Rows{{"Ann", "345", "12"}} << QStringList{""}
                                << Rows{{"Ann", "345", "12"}} << 0;
}

void TstLogLine::roster() {
    QFETCH(Rows, before);
    QFETCH(QStringList, lines);
    QFETCH(Rows, after);
    QFETCH(int, beeps);

    bw::Roster roster;
    for (const auto& r : before)
        roster.append(r[0], r[1], r[2]);
    RecordingPanes panes;
    CountingBeeper beeper;
    bw::LogLineHandler handler(roster, panes, beeper);
    for (const auto& line : lines)
        handler.logline(line);

    QCOMPARE(rowsOf(roster), after);
    QCOMPARE(roster.uniqueIds()->rowCount(), roster.count());
    QCOMPARE(roster.userIds()->rowCount(), roster.count());
    QCOMPARE(beeper.count, beeps);
    QVERIFY(panes.chat.empty());
    QVERIFY(panes.main.empty());
}

void TstLogLine::chat_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("colours");

    QTest::newRow("public") << QString("\"Ann<12><ABC:345>\" say \"hi\"")
                            << QStringList{"Ann: " + spaces(17) + "hi"} << QList<int>{3};
    QTest::newRow("team") << QString("\"Ann<12><ABC:345>\" say_team \"hi\"")
                          << QStringList{"(TEAM) Ann: " + spaces(10) + "hi"} << QList<int>{2};
    QTest::newRow("public as the server logs it")
        << kPrefix + "\"Ann<12><WON:345><>\" say \"gg all\""
        << QStringList{"Ann: " + spaces(17) + "gg all"} << QList<int>{3};
    QTest::newRow("team as the server logs it")
        << kPrefix + "\"Ann<12><WON:345><CT>\" say_team \"rush B\""
        << QStringList{"(TEAM) Ann: " + spaces(10) + "rush B"} << QList<int>{2};
    // A name of n characters followed by the player's tags.
    const auto from = [](int n) { return "\"" + QString(n, QChar('n')) + "<1><WON:1><>\""; };
    const auto name = [](int n) { return QString(n, QChar('n')); };
    QTest::newRow("team, 13-char name: no gap")
        << from(13) + " say_team \"x\"" << QStringList{"(TEAM) " + name(13) + ": x"}
        << QList<int>{2};
    QTest::newRow("team, 14-char name: no gap, message one column later")
        << from(14) + " say_team \"x\"" << QStringList{"(TEAM) " + name(14) + ": x"}
        << QList<int>{2};
    QTest::newRow("public, 13-char name")
        << from(13) + " say \"x\"" << QStringList{name(13) + ": " + spaces(7) + "x"}
        << QList<int>{3};
    QTest::newRow("public, 20-char name: no gap")
        << from(20) + " say \"x\"" << QStringList{name(20) + ": x"} << QList<int>{3};
    QTest::newRow("public, 25-char name: no gap")
        << from(25) + " say \"x\"" << QStringList{name(25) + ": x"} << QList<int>{3};
    QTest::newRow("line ends right after the team pattern")
        << QString("\"Ann<1><WON:1><>\" say_team \"") << QStringList{"(TEAM) Ann: " + spaces(10)}
        << QList<int>{2};
    QTest::newRow("empty quoted message") << QString("\"Ann<1><WON:1><>\" say \"\"")
                                          << QStringList{"Ann: " + spaces(17)} << QList<int>{3};
    QTest::newRow("team message holding the public pattern")
        << QString("\"Ann<1><WON:1><CT>\" say_team \"x\" say \"y\"")
        << QStringList{"(TEAM) Ann: " + spaces(10) + "x\" say \"y", "Ann: " + spaces(17) + "y"}
        << QList<int>{2, 3};
    QTest::newRow("message name without <: rest of the line")
        << QString("\"Ann\" say \"hi\"") << QStringList{"Ann\" say \"hi\": " + spaces(7) + "hi"}
        << QList<int>{3};
    QTest::newRow("message keeps inner quotes and markup")
        << QString("\"Ann<1><WON:1><>\" say \"<b>\"x\"</b>\"")
        << QStringList{"Ann: " + spaces(17) + "<b>\"x\"</b>"} << QList<int>{3};
    QTest::newRow("near-miss: SAY")
        << QString("\"Ann<1><WON:1><>\" SAY \"hi\"") << QStringList{} << QList<int>{};
    QTest::newRow("near-miss: say without quotes")
        << QString("Ann say hi") << QStringList{} << QList<int>{};
    QTest::newRow("no quote and no <")
        << QString("Server cvar sv_gravity = 800") << QStringList{} << QList<int>{};
}

void TstLogLine::chat() {
    QFETCH(QString, line);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, colours);

    bw::Roster roster;
    RecordingPanes panes;
    CountingBeeper beeper;
    bw::LogLineHandler(roster, panes, beeper).logline(line);

    QStringList gotTexts;
    QList<int> gotColours;
    for (const auto& l : panes.chat) {
        gotTexts << l.text;
        gotColours << l.colour;
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotColours, colours);
    QCOMPARE(roster.count(), 0);
    QCOMPARE(beeper.count, 0);
}

QTEST_GUILESS_MAIN(TstLogLine)
#include "tst_logline.moc"
