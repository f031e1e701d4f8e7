// Tab completion on the command line: what each word completes from.

#include "console/completion.h"
#include "console/consolewindow.h"
#include "console/localcommands.h"
#include "support/consolerig.h"

#include <QTest>

using namespace bw;

// These table-driven tests call bw::complete() with a typed line, a cursor position and a set of
// candidate words, then compare the returned Completion with the expected insertions, common
// prefix and start index. General cases draw on the shared fixture from sources(). The quoting
// cases instead build a set holding just the names under test, so a missing candidate can be put
// down to its characters and the dialect. Data rows carry the dialect as a word, which
// dialectNamed() turns into an optional value. One further test opens a console window through
// ConsoleRig and checks that it hands its session's dialect to the completer.
Q_DECLARE_METATYPE(bw::Completion)

namespace {

// The words overlap on purpose. sv_gravity is expected once although a shortcut and the server
// both name it, the maps are listed out of order to show sorting, and three players share the
// start "Bo", one of them with a double quote in his name. Changing an entry shifts the expected
// lists of several rows.
CompletionSources sources() {
    CompletionSources s;
    s.shortcuts = ConsoleWindow::shortcuts();
    s.localWords = localCommandWords();
    s.serverNames = {"sv_gravity", "sv_maxspeed", "changelevel", "kick", "banid", "status"};
    s.maps = {"de_dust2", "de_dust", "crossfire", "de_aztec"};
    s.players = {{"Bob Smith", "STEAM_0:1:5"},
                 {"Bobby", "STEAM_0:0:9"},
                 {"ann", "STEAM_0:1:7"},
                 {"Bo\"t", "BOT"}};
    s.dialect = Dialect::Challenge;
    return s;
}

// The dialect column of the tables below: a word of wire/dialect.h, or
// "unknown" for a server whose dialect is not found yet.
std::optional<Dialect> dialectNamed(const QString& word) {
    // An empty optional stands for a dialect not yet known, so it goes through the same
    // CompletionSources field as a real one.
    return word == u"unknown" ? std::nullopt : dialectFromName(word);
}

} // namespace

class TestCompletion : public QObject {
    Q_OBJECT
private slots:
    // A word that takes a value is expected with a trailing blank when it is the single match, so
    // typing can go on at once. With several matches the blank is left off.
    void complete_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor"); // -1: at the end
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QString>("common");
        // Index in the text where the inserted word starts replacing what was typed. "changelevel
        // " is 12 characters long, so its argument starts at 12.
        QTest::addColumn<int>("from");

        QTest::newRow("shortcut, one match, a blank for the value")
            << "mp_foot" << -1 << QStringList{"mp_footsteps "} << "mp_footsteps " << 0;
        QTest::newRow("a name without a value keeps its shape")
            << "tfc_clanbattle_c" << -1 << QStringList{"tfc_clanbattle_ceasefire"}
            << "tfc_clanbattle_ceasefire" << 0;
        QTest::newRow("shortcut and server name together, once each")
            << "sv_g" << -1 << QStringList{"sv_gravity "} << "sv_gravity " << 0;
        // The common part comes from the candidates, not from the typing: "SV_" becomes "sv_".
        // Here sv_maxspeed is a server name, merged into one sorted list with the others.
        QTest::newRow("several, sorted, ignoring case")
            << "SV_" << -1
            << QStringList{"sv_aim", "sv_friction", "sv_gravity", "sv_maxspeed", "sv_password"}
            << "sv_" << 0;
        QTest::newRow("server's own word")
            << "sta" << -1 << QStringList{"status "} << "status " << 0;
        QTest::newRow("nothing") << "zz" << -1 << QStringList{} << "" << 0;
        QTest::newRow("a local command, alone on its line")
            << "recon" << -1 << QStringList{"reconnect"} << "reconnect" << 0;
        QTest::newRow("local commands beside the server's words")
            << "he" << -1 << QStringList{"help"} << "help" << 0;
        // Both names go on past "de_d", so the common part reaches "de_dust", while de_aztec drops
        // out at its fourth letter.
        QTest::newRow("maps after changelevel")
            << "changelevel de_d" << -1 << QStringList{"de_dust", "de_dust2"} << "de_dust" << 12;
        QTest::newRow("no maps after another verb") << "say de_d" << -1 << QStringList{} << "" << 4;
        // One candidate starts with a quote and the other with B, so nothing is common and the
        // typed text cannot be extended. Bo"t matches "bo" too but is left out, as his name holds
        // a double quote.
        QTest::newRow("players after kick, quoted when they hold a blank")
            << "kick bo" << -1 << QStringList{"\"Bob Smith\"", "Bobby"} << "" << 5;
        // The open quote belongs to the word, so replacement starts at 5, on the quote itself.
        // Starting after it would leave two opening quotes in the line.
        QTest::newRow("a quoted player name goes on inside its quotes")
            << "kick \"Bob S" << -1 << QStringList{"\"Bob Smith\""} << "\"Bob Smith\"" << 5;
        // The match is made on the player's name, ignoring case, but his id is what goes in: "An"
        // finds ann and inserts STEAM_0:1:7.
        QTest::newRow("banid takes the unique id")
            << "banid 0 An" << -1 << QStringList{"STEAM_0:1:7"} << "STEAM_0:1:7" << 8;
        QTest::newRow("banid's minutes complete nothing")
            << "banid a" << -1 << QStringList{} << "" << 6;
        // The cursor at 14 stands right after "cr", so the word is matched up to there and " and
        // more" plays no part.
        QTest::newRow("cursor inside the line")
            << "changelevel cr and more" << 14 << QStringList{"crossfire"} << "crossfire" << 12;
        QTest::newRow("first word after leading blanks")
            << "  mp_team" << -1 << QStringList{"mp_teamplay "} << "mp_teamplay " << 2;
    }
    void complete() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        // A negative cursor is turned into the text's length here, so complete() gets a real
        // position in each row.
        const Completion c = bw::complete(text, cursor < 0 ? int(text.size()) : cursor, sources());
        QTEST(c.inserted, "inserted");
        QTEST(c.common, "common");
        QTEST(c.from, "from");
        // The shown and inserted lists run in parallel: entry i of one describes entry i of the
        // other, so their lengths must agree.
        QCOMPARE(c.shown.size(), c.inserted.size());
    }

    // Names come from log lines that players shape (or a forged line), so a
    // completed name must reach the server as the one argument it reads as.
    void playerNameAfterKick_data() {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("inserted");

        // A colon is split off by the Steam-era tokenizer outside quotes:
        // "kick Bob:x" kicks Bob.
        QTest::newRow("colon, challenge: quoted") << "challenge"
                                                  << "Bob:x" << QStringList{"\"Bob:x\""};
        QTest::newRow("colon, plain: quoted") << "plain"
                                              << "Bob:x" << QStringList{"\"Bob:x\""};
        QTest::newRow("colon, classic: not offered") << "classic"
                                                     << "Bob:x" << QStringList{};
        // With no dialect known the completer is held to the same result as classic: a name that
        // would need quotes is dropped, not inserted bare.
        QTest::newRow("colon, unknown: not offered") << "unknown"
                                                     << "Bob:x" << QStringList{};
        QTest::newRow("blank, plain: quoted") << "plain"
                                              << "Bob Smith" << QStringList{"\"Bob Smith\""};
        QTest::newRow("blank, classic: not offered") << "classic"
                                                     << "Bob Smith" << QStringList{};
        QTest::newRow("other split character, challenge: quoted")
            << "challenge"
            << "Bob(1)" << QStringList{"\"Bob(1)\""};
        QTest::newRow("comment start, challenge: quoted") << "challenge"
                                                          << "Bob//x" << QStringList{"\"Bob//x\""};
        // Quotes are not accepted as enough for a semicolon. The name is dropped even in the
        // dialects where a blank or a colon would just get it quoted.
        QTest::newRow("semicolon, challenge: not offered") << "challenge"
                                                           << "Bob;quit" << QStringList{};
        QTest::newRow("semicolon, plain: not offered") << "plain"
                                                       << "Bob;quit" << QStringList{};
        QTest::newRow("semicolon, classic: not offered") << "classic"
                                                         << "Bob;quit" << QStringList{};
        QTest::newRow("double quote, challenge: not offered") << "challenge"
                                                              << "Bob\"x" << QStringList{};
        QTest::newRow("line end, challenge: not offered") << "challenge"
                                                          << "Bob\nquit" << QStringList{};
        // The blank forces quotes, and the name's last backslash would then stand directly before
        // the closing quote.
        QTest::newRow("backslash at the end of a quoted name, plain: not offered")
            << "plain"
            << "Bob x\\" << QStringList{};
        QTest::newRow("plain word, classic: bare") << "classic"
                                                   << "Bobby" << QStringList{"Bobby"};
        QTest::newRow("plain word, unknown: bare") << "unknown"
                                                   << "Bobby" << QStringList{"Bobby"};
    }
    // The names in the table begin with "Bob", so each matches the typed word and an empty result
    // means the name was refused, not that it failed to match.
    void playerNameAfterKick() {
        QFETCH(QString, dialect);
        QFETCH(QString, name);
        CompletionSources s;
        s.players = {{name, "STEAM_0:1:5"}};
        s.dialect = dialectNamed(dialect);
        const QString text = QStringLiteral("kick Bob");
        const Completion c = bw::complete(text, int(text.size()), s);
        QTEST(c.inserted, "inserted");
        // The list shows the name as it is, without the quotes that the inserted form may carry. A
        // refused name must vanish from both lists.
        QCOMPARE(c.shown, c.inserted.isEmpty() ? QStringList{} : QStringList{name});
    }

    // The fault as the operator met it: the colon typed, then Tab.
    void colonTypedThenTab() {
        // The typed word has to be taken as "Bob:", starting at 5. Were it split at the colon, the
        // start would move to the end of the line and the match would be lost. Plain Bob is there
        // to show that he no longer matches.
        CompletionSources s;
        s.players = {{"Bob:x", "STEAM_0:1:5"}, {"Bob", "STEAM_0:1:6"}};
        s.dialect = Dialect::Challenge;
        const Completion c = bw::complete("kick Bob:", 9, s);
        QCOMPARE(c.inserted, QStringList{"\"Bob:x\""});
        QCOMPARE(c.from, 5);
    }

    void mapAfterChangelevel_data() {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("inserted");

        QTest::newRow("semicolon, challenge: not offered") << "challenge"
                                                           << "de_x;quit" << QStringList{};
        QTest::newRow("semicolon, classic: not offered") << "classic"
                                                         << "de_x;quit" << QStringList{};
        QTest::newRow("blank, challenge: quoted") << "challenge"
                                                  << "de_x y" << QStringList{"\"de_x y\""};
        QTest::newRow("blank, classic: not offered") << "classic"
                                                     << "de_x y" << QStringList{};
        QTest::newRow("plain word, unknown: bare") << "unknown"
                                                   << "de_xmas" << QStringList{"de_xmas"};
    }
    // Map names follow the same rule as player names: bare if plain, quoted where the dialect
    // allows it, otherwise dropped.
    void mapAfterChangelevel() {
        QFETCH(QString, dialect);
        QFETCH(QString, map);
        CompletionSources s;
        s.maps = {map};
        s.dialect = dialectNamed(dialect);
        const QString text = QStringLiteral("changelevel de_x");
        const Completion c = bw::complete(text, int(text.size()), s);
        QTEST(c.inserted, "inserted");
    }

    // A unique id goes in bare, as the ban action sends it: the engine reads
    // "banid <minutes> STEAM_0:1:345" with the id as one argument.
    void uniqueIdAfterBanid_data() {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<QStringList>("inserted");

        // Both rows are repeated for the four dialect words because an id's outcome must not
        // depend on the dialect. The word is part of the row name, which keeps the names distinct.
        for (const QString dialect : {"challenge", "plain", "classic", "unknown"}) {
            QTest::addRow("Steam id, %s", qPrintable(dialect))
                << dialect << "STEAM_0:1:345" << QStringList{"STEAM_0:1:345"};
            QTest::addRow("semicolon, %s", qPrintable(dialect))
                << dialect << "x;quit" << QStringList{};
        }
        // Unlike a name, an id with a blank is dropped even under challenge, since an id is not
        // put in quotes.
        QTest::newRow("blank") << "challenge"
                               << "STEAM_0:1:3 kick" << QStringList{};
        QTest::newRow("double quote") << "challenge"
                                      << "STEAM_\"0" << QStringList{};
        QTest::newRow("line end") << "challenge"
                                  << "STEAM_0:1:3\rquit" << QStringList{};
        QTest::newRow("lan id") << "challenge"
                                << "STEAM_ID_LAN" << QStringList{"STEAM_ID_LAN"};
        QTest::newRow("no id") << "challenge"
                               << "" << QStringList{};
    }
    void uniqueIdAfterBanid() {
        QFETCH(QString, dialect);
        QFETCH(QString, uniqueId);
        CompletionSources s;
        // The typed "Bo" matches the fixed name Bob, so the id under test decides the result
        // without affecting the match.
        s.players = {{"Bob", uniqueId}};
        s.dialect = dialectNamed(dialect);
        const QString text = QStringLiteral("banid 0 Bo");
        const Completion c = bw::complete(text, int(text.size()), s);
        QTEST(c.inserted, "inserted");
    }

    // The console completes by the dialect its session speaks: one the
    // operator chose, none until the server's answers tell it.
    void windowPassesTheSessionsDialect_data() {
        QTest::addColumn<QString>("dialect");
        QTest::newRow("challenge chosen") << "challenge";
        QTest::newRow("plain chosen") << "plain";
        QTest::newRow("not yet known") << "unknown";
    }
    void windowPassesTheSessionsDialect() {
        QFETCH(QString, dialect);
        ConnTarget target = parseTarget("127.0.0.1:1 pw");
        // Overwrites whatever parseTarget() left in the field, and must come before the rig is
        // built from the target. For "unknown" it is empty, and two empty optionals compare equal
        // below.
        target.protocol = dialectNamed(dialect);
        test::ConsoleRig rig(target);
        QVERIFY(rig.window->completionSources().dialect == target.protocol);
    }

    // Bo"t is listed here though kick leaves him out: his id goes into the line, and the name with
    // its quote is just shown. The expected order is that of the players in sources().
    void banidListShowsNamesWithIds() {
        const Completion c = bw::complete("banid 5 bo", 10, sources());
        QCOMPARE(c.shown,
                 (QStringList{"Bob Smith (STEAM_0:1:5)", "Bobby (STEAM_0:0:9)", "Bo\"t (BOT)"}));
    }
};

// Creates the application object and runs the private slots, feeding each test the rows of the
// slot with the same name plus _data. The .moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
