// Tab completion on the command line: what each word completes from.

#include "console/completion.h"
#include "console/consolewindow.h"

#include <QTest>

using namespace bw;

Q_DECLARE_METATYPE(bw::Completion)

namespace {

CompletionSources sources() {
    CompletionSources s;
    s.shortcuts = ConsoleWindow::shortcuts();
    s.serverNames = {"sv_gravity", "sv_maxspeed", "changelevel", "kick", "banid", "status"};
    s.maps = {"de_dust2", "de_dust", "crossfire", "de_aztec"};
    s.players = {{"Bob Smith", "STEAM_0:1:5"},
                 {"Bobby", "STEAM_0:0:9"},
                 {"ann", "STEAM_0:1:7"},
                 {"Bo\"t", "BOT"}};
    return s;
}

} // namespace

class TestCompletion : public QObject {
    Q_OBJECT
private slots:
    void complete_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor"); // -1: at the end
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QString>("common");
        QTest::addColumn<int>("from");

        QTest::newRow("shortcut, one match, a blank for the value")
            << "mp_foot" << -1 << QStringList{"mp_footsteps "} << "mp_footsteps " << 0;
        QTest::newRow("a name without a value keeps its shape")
            << "tfc_clanbattle_c" << -1 << QStringList{"tfc_clanbattle_ceasefire"}
            << "tfc_clanbattle_ceasefire" << 0;
        QTest::newRow("shortcut and server name together, once each")
            << "sv_g" << -1 << QStringList{"sv_gravity "} << "sv_gravity " << 0;
        QTest::newRow("several, sorted, ignoring case")
            << "SV_" << -1
            << QStringList{"sv_aim", "sv_friction", "sv_gravity", "sv_maxspeed", "sv_password"}
            << "sv_" << 0;
        QTest::newRow("server's own word")
            << "sta" << -1 << QStringList{"status "} << "status " << 0;
        QTest::newRow("nothing") << "zz" << -1 << QStringList{} << "" << 0;
        QTest::newRow("maps after changelevel")
            << "changelevel de_d" << -1 << QStringList{"de_dust", "de_dust2"} << "de_dust" << 12;
        QTest::newRow("no maps after another verb") << "say de_d" << -1 << QStringList{} << "" << 4;
        QTest::newRow("players after kick, quoted when they hold a blank")
            << "kick bo" << -1 << QStringList{"\"Bob Smith\"", "Bobby"} << "" << 5;
        QTest::newRow("a quoted player name goes on inside its quotes")
            << "kick \"Bob S" << -1 << QStringList{"\"Bob Smith\""} << "\"Bob Smith\"" << 5;
        QTest::newRow("banid takes the unique id")
            << "banid 0 An" << -1 << QStringList{"STEAM_0:1:7"} << "STEAM_0:1:7" << 8;
        QTest::newRow("banid's minutes complete nothing")
            << "banid a" << -1 << QStringList{} << "" << 6;
        QTest::newRow("cursor inside the line")
            << "changelevel cr and more" << 14 << QStringList{"crossfire"} << "crossfire" << 12;
        QTest::newRow("first word after leading blanks")
            << "  mp_team" << -1 << QStringList{"mp_teamplay "} << "mp_teamplay " << 2;
    }
    void complete() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        const Completion c = bw::complete(text, cursor < 0 ? int(text.size()) : cursor, sources());
        QTEST(c.inserted, "inserted");
        QTEST(c.common, "common");
        QTEST(c.from, "from");
        QCOMPARE(c.shown.size(), c.inserted.size());
    }

    void banidListShowsNamesWithIds() {
        const Completion c = bw::complete("banid 5 bo", 10, sources());
        QCOMPARE(c.shown,
                 (QStringList{"Bob Smith (STEAM_0:1:5)", "Bobby (STEAM_0:0:9)", "Bo\"t (BOT)"}));
    }
};

QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
