/*
 * Drives Simulation against a PracticeServer and checks that the two agree on who is in the game
 * and on what was said. Each test builds its own server and simulation, calls step() directly or
 * lets the timer do it, and reads the first word of the returned text as the kind of event. That
 * text is then compared with the server's player list and with the lines caught from its logged
 * signal. Fixed seeds make the runs repeatable, so the step counts must be large enough for the
 * chosen seed to produce every expected kind.
 */
#include "practice/practiceserver.h"
#include "practice/simulation.h"
#include "practice/udpclient.h"
#include "wire/cp1252.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using bw::practice::Dialect;
using bw::practice::PracticeServer;
using bw::practice::Simulation;

// The data-driven test keeps this type in a QTest column, which stores values as QVariant, so the
// type has to be known to the meta-type system. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(bw::Dialect)

class TestPracticeSimulation : public QObject {
    Q_OBJECT

    static QStringList run(std::uint32_t seed, int steps, Dialect dialect = Dialect::Classic) {
        PracticeServer server; // never started: the story needs no socket
        server.setDialect(dialect);
        server.setMaps({"crossfire", "bounce"});
        Simulation simulation(server, seed);
        QStringList story;
        for (int i = 0; i < steps; ++i)
            story << simulation.step();
        return story;
    }

private slots:
    void seedDecidesTheStory() {
        QCOMPARE(run(42, 200), run(42, 200));
        // Repeatability alone would also hold for a simulation that ignored its seed, so a
        // neighbouring seed must give a different story.
        QVERIFY(run(42, 200) != run(43, 200));
        QCOMPARE(run(42, 200, Dialect::Challenge), run(42, 200, Dialect::Challenge));
    }

    void storyStaysInBoundsAndMatchesTheLog() {
        PracticeServer server;
        Simulation simulation(server, 7);
        QSignalSpy events(&server, &PracticeServer::logged);
        QSet<QString> kinds;
        int talk = 0;
        for (int i = 0; i < 400; ++i) {
            const QString what = simulation.step();
            kinds.insert(what.section(' ', 0, 0));
            // The || yields one bool, added as 0 or 1, so a step counts at most once. The trailing
            // spaces make the whole first word match.
            talk += what.startsWith("say ") || what.startsWith("team ");
            // Holds from the first step on, so that step has to bring somebody in.
            QVERIFY(!server.players().isEmpty());
            QVERIFY(server.players().size() <= Simulation::kMaxPlayers);
            QCOMPARE(simulation.userIds().size(), server.players().size());
        }
        // Equality of sets fails on a missing kind as well as on an unexpected one.
        QCOMPARE(kinds, (QSet<QString>{"join", "leave", "say", "team"}));

        int logged = 0;
        for (const auto& e : events) {
            const QString event = e.at(0).toString();
            // The quotes on both sides tie the match to the end of the quoted player and the start
            // of the quoted message, and keep say and say_team apart.
            logged += event.contains("\" say \"") || event.contains("\" say_team \"");
        }
        QCOMPARE(logged, talk);
    }

    void playersRemovedBehindItsBackAreForgotten() {
        PracticeServer server;
        Simulation simulation(server, 3);
        for (int i = 0; i < 30; ++i)
            simulation.step();
        for (const auto& p : server.players())
            server.removePlayer(p.userId); // a kick from the console
        // Checked before another step runs, so the simulation must already have dropped the
        // removed ids by itself.
        QVERIFY(simulation.userIds().isEmpty());
        QVERIFY(simulation.step().startsWith("join "));
        QCOMPARE(server.players().size(), 1);
    }

    // A player the server turns away is not counted as in the game.
    void bannedPlayersAreRefused() {
        PracticeServer server;
        // Port 0 lets the system pick a free one, which is why the client asks server.port() after
        // start().
        server.setPort(0);
        server.setPassword("pw");
        QVERIFY(server.start());
        bw::test::UdpClient client;
        client.rcon(server.port(), "pw", "addip 0 127.0.0.1");
        // Waiting for the reply makes sure the ban has been handled before the first simulated
        // player tries to join.
        QVERIFY(!client.nextBytes().isEmpty());
        Simulation simulation(server, 3);
        QVERIFY(simulation.step().startsWith("refused "));
        QVERIFY(simulation.userIds().isEmpty());
        QVERIFY(server.players().isEmpty());
    }

    void namesExerciseTheConsole() {
        const QStringList names = Simulation::names();
        bool beyondAscii = false;
        bool long14 = false;
        for (const QString& name : names) {
            // Every name must survive the wire unchanged.
            QCOMPARE(bw::cp1252::decode(bw::cp1252::encode(name)), name);
            // One character above 0x7f in any name is enough: U+00E9 sets the flag, 'z' (0x7a)
            // does not.
            for (QChar c : name)
                beyondAscii |= c.unicode() > 0x7f;
            long14 |= name.size() >= 14;
        }
        QVERIFY(beyondAscii);
        QVERIFY(long14);
        QVERIFY(names.size() > Simulation::kMaxPlayers); // never runs out of free names
    }

    void namesForTheNewerEngines() {
        QCOMPARE(Simulation::names(Dialect::Classic), Simulation::names());
        const QStringList names = Simulation::names(Dialect::Challenge);
        QCOMPARE(Simulation::names(Dialect::Plain), names);
        QVERIFY(names.size() > Simulation::kMaxPlayers);
        bool outsideWindows1252 = false;
        // The reverse of the check for the classic names: at least one name here must not survive
        // the round trip.
        for (const QString& name : names)
            outsideWindows1252 |= bw::cp1252::decode(bw::cp1252::encode(name)) != name;
        QVERIFY(outsideWindows1252);
        // At least one name must itself look like a logged player, such as Al<7><x><CT>, to try
        // out code that takes log lines apart.
        QVERIFY(!names.filter(QRegularExpression("^[^<>]*<\\d+><[^<>]*><[^<>]*>$")).isEmpty());
        QVERIFY(!names.filter(" : ").isEmpty());
    }

    // The column names and types must match those used by QFETCH and QTEST. The kinds are written
    // in sorted order because the test sorts what it collected before comparing.
    void storiesInTheNewerDialects_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("idShape");
        QTest::newRow("challenge")
            << Dialect::Challenge << QStringList{"bot", "dead", "join",   "kill", "leave",
                                                 "map", "pick", "rename", "say",  "team"}
            << "STEAM_0:[01]:\\d+|BOT";
        QTest::newRow("plain") << Dialect::Plain << QStringList{"join",   "kill", "leave", "map",
                                                                "rename", "say",  "team"}
                               << "ID_LAN";
    }
    void storiesInTheNewerDialects() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, idShape);
        PracticeServer server;
        server.setDialect(dialect);
        server.setMaps({"crossfire", "bounce"});
        Simulation simulation(server, 11);
        QSignalSpy events(&server, &PracticeServer::logged);
        QSet<QString> kinds;
        int mapChanges = 0;
        for (int i = 0; i < 1500; ++i) {
            // Marks where this step's log lines begin: with 120 events before and 131 after, the
            // step wrote indexes 120 to 130.
            const int before = int(events.size());
            const QString what = simulation.step();
            kinds.insert(what.section(' ', 0, 0));
            QVERIFY(server.players().size() <= Simulation::kMaxPlayers);
            QCOMPARE(simulation.userIds().size(), server.players().size());
            if (what.startsWith("map ")) {
                // Everybody enters again, nobody leaves.
                ++mapChanges;
                QStringList after;
                for (qsizetype e = before; e < events.size(); ++e)
                    after << events[e].at(0).toString();
                // One entry line per player still present shows that the map change brought
                // everybody back in.
                QCOMPARE(after.filter(" entered the game").size(), server.players().size());
                QVERIFY(after.filter(" disconnected").isEmpty());
            }
        }
        QStringList got = kinds.values();
        // A QSet has no defined order, so the list is sorted to compare with the expected one.
        got.sort();
        QTEST(got, "kinds");
        QVERIFY(mapChanges > 0);

        // Every player line names the player the dialect's way.
        static const QRegularExpression block(
            "^\"(.*)<(\\d+)><([^<>]*)><([^<>]*)>\" (entered the game|disconnected|say|say_team|"
            "changed name|joined team|connected|STEAM USERID)");
        // The parentheses keep both anchors around the whole alternation. Without them
        // "^STEAM_0:[01]:\d+|BOT$" would also accept an id that merely ends in BOT.
        const QRegularExpression id("^(" + idShape + ")$");
        int checked = 0;
        for (const auto& e : events) {
            const QString event = e.at(0).toString();
            // The greedy (.*) leaves only the last block to the other groups. For
            // "Al<7><x><CT><12><BOT><CT>" say, the name is Al<7><x><CT> and the user id is 12.
            const auto m = block.match(event);
            // Lines that do not start with a player followed by one of the listed events are
            // skipped and not counted.
            if (!m.hasMatch())
                continue;
            ++checked;
            if (dialect == Dialect::Plain && m.captured(5) == "connected") {
                QVERIFY2(m.captured(3).toInt() < Simulation::kMaxPlayers,
                         qPrintable(event)); // the slot
                continue;
            }
            QVERIFY2(id.match(m.captured(3)).hasMatch(), qPrintable(event));
            if (dialect == Dialect::Plain)
                QCOMPARE(m.captured(4), m.captured(2)); // the user id where a team would be
            else
                QVERIFY2(QStringList({"", "CT", "TERRORIST"}).contains(m.captured(4)),
                         qPrintable(event));
        }
        // Keeps the loop from passing without having tested much, as it would if the pattern
        // stopped matching the log format.
        QVERIFY(checked > 500);
    }

    void timerDrivesIt() {
        PracticeServer server;
        Simulation simulation(server, 1);
        simulation.setInterval(1, 5);
        QSignalSpy stepped(&simulation, &Simulation::stepped);
        simulation.start();
        QVERIFY(simulation.isRunning());
        // Runs the event loop while it waits, which the timer needs in order to fire.
        QTRY_VERIFY(stepped.size() >= 3);
        simulation.stop();
        QVERIFY(!simulation.isRunning());
        const auto count = stepped.size();
        // The event loop keeps running here, so a timer still active after stop() would get the
        // chance to add steps.
        QTest::qWait(30);
        QCOMPARE(stepped.size(), count);
    }
};

// Supplies a QCoreApplication, enough for timers and sockets without a display. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPracticeSimulation)
#include "tst_practicesimulation.moc"
