#include "practice/practiceserver.h"
#include "practice/simulation.h"
#include "wire/cp1252.h"

#include <QSignalSpy>
#include <QTest>

using bw::practice::PracticeServer;
using bw::practice::Simulation;

class TestPracticeSimulation : public QObject {
    Q_OBJECT

    static QStringList run(std::uint32_t seed, int steps) {
        PracticeServer server; // never started: the story needs no socket
        Simulation simulation(server, seed);
        QStringList story;
        for (int i = 0; i < steps; ++i)
            story << simulation.step();
        return story;
    }

private slots:
    void seedDecidesTheStory() {
        QCOMPARE(run(42, 200), run(42, 200));
        QVERIFY(run(42, 200) != run(43, 200));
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
            talk += what.startsWith("say ") || what.startsWith("team ");
            QVERIFY(!server.players().isEmpty());
            QVERIFY(server.players().size() <= Simulation::kMaxPlayers);
            QCOMPARE(simulation.userIds().size(), server.players().size());
        }
        QCOMPARE(kinds, (QSet<QString>{"join", "leave", "say", "team"}));

        int logged = 0;
        for (const auto& e : events) {
            const QString event = e.at(0).toString();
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
        QVERIFY(simulation.userIds().isEmpty());
        QVERIFY(simulation.step().startsWith("join "));
        QCOMPARE(server.players().size(), 1);
    }

    void namesExerciseTheConsole() {
        const QStringList names = Simulation::names();
        bool beyondAscii = false;
        bool long14 = false;
        for (const QString& name : names) {
            // Every name must survive the wire unchanged.
            QCOMPARE(bw::cp1252::decode(bw::cp1252::encode(name)), name);
            for (QChar c : name)
                beyondAscii |= c.unicode() > 0x7f;
            long14 |= name.size() >= 14;
        }
        QVERIFY(beyondAscii);
        QVERIFY(long14);
        QVERIFY(names.size() > Simulation::kMaxPlayers); // never runs out of free names
    }

    void timerDrivesIt() {
        PracticeServer server;
        Simulation simulation(server, 1);
        simulation.setInterval(1, 5);
        QSignalSpy stepped(&simulation, &Simulation::stepped);
        simulation.start();
        QVERIFY(simulation.isRunning());
        QTRY_VERIFY(stepped.size() >= 3);
        simulation.stop();
        QVERIFY(!simulation.isRunning());
        const auto count = stepped.size();
        QTest::qWait(30);
        QCOMPARE(stepped.size(), count);
    }
};

QTEST_GUILESS_MAIN(TestPracticeSimulation)
#include "tst_practicesimulation.moc"
