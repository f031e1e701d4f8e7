#include "net/doubles/hostlookups.h"
#include "net/statuspoller.h"
#include "platform/doubles/doubles.h"
#include "practice/practiceserver.h"
#include "practice/udpclient.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using bw::ServerAddress;
using bw::ServerStatus;
using bw::StatusPoller;
using bw::practice::PracticeServer;
using bw::practice::QueryMode;
using State = bw::ServerStatus::State;

Q_DECLARE_METATYPE(bw::practice::QueryMode)
Q_DECLARE_METATYPE(bw::ServerStatus::State)

namespace {

// A server on a port of its own, answering the query in `mode`.
std::unique_ptr<PracticeServer> practiceServer(QueryMode mode, const QString& name = "Live") {
    auto server = std::make_unique<PracticeServer>();
    server->setPort(0);
    server->setMaps({"crossfire", "bounce"});
    server->setCvar("hostname", name);
    server->setQueryMode(mode);
    server->setMaxPlayers(10);
    if (!server->start())
        return nullptr;
    return server;
}

ServerAddress at(const PracticeServer& server) {
    return {QStringLiteral("127.0.0.1"), server.port()};
}

} // namespace

class TestStatusPoller : public QObject {
    Q_OBJECT

    // Waits a tenth of the real limits.
    bw::test::FastClock clock_{10};
    bw::test::FailingHostLookup failingLookup_;

    // Waits for the poller's current round to end.
    static bool roundEnds(StatusPoller& poller) {
        QSignalSpy finished(&poller, &StatusPoller::roundFinished);
        return !poller.isAsking() || finished.wait(5000);
    }

private slots:
    // Every way a server may answer, or not, shows as it should.
    void oneServer_data() {
        QTest::addColumn<QueryMode>("mode");
        QTest::addColumn<State>("state");
        QTest::newRow("I at once") << QueryMode::Answer << State::Answering;
        QTest::newRow("challenge first") << QueryMode::ChallengeFirst << State::Answering;
        QTest::newRow("older m") << QueryMode::Older << State::Answering;
        QTest::newRow("silent") << QueryMode::Silent << State::Silent;
        QTest::newRow("hostile") << QueryMode::Hostile << State::Silent;
    }
    void oneServer() {
        QFETCH(QueryMode, mode);
        QFETCH(State, state);
        auto server = practiceServer(mode);
        QVERIFY(server);
        server->addPlayer("Ann");
        server->addBot("Bot");
        StatusPoller poller(failingLookup_, clock_);
        poller.setServers({at(*server)});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        const ServerStatus status = poller.status(at(*server));
        QCOMPARE(status.state, state);
        if (state == State::Answering)
            QCOMPARE(status.info,
                     (bw::query::ServerInfo{"Live", "crossfire", "valve", "Half-Life", 2, 10, 1}));
        else
            QCOMPARE(status.info, bw::query::ServerInfo{});
    }

    // The live, the silent and the hostile server in one book, on one socket:
    // each shows as itself, and the hostile one's burst changes nothing for
    // the others.
    void liveSilentAndHostileTogether() {
        auto live = practiceServer(QueryMode::ChallengeFirst, "Live");
        auto silent = practiceServer(QueryMode::Silent, "Silent");
        auto hostile = practiceServer(QueryMode::Hostile, "Hostile");
        QVERIFY(live && silent && hostile);
        StatusPoller poller(failingLookup_, clock_);
        QSignalSpy changed(&poller, &StatusPoller::statusChanged);
        poller.setServers({at(*hostile), at(*live), at(*silent)});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(at(*live)).state, State::Answering);
        QCOMPARE(poller.status(at(*live)).info.name, QString("Live"));
        QCOMPARE(poller.status(at(*silent)).state, State::Silent);
        QCOMPARE(poller.status(at(*hostile)).state, State::Silent);
        QCOMPARE(changed.size(), 3);
    }

    // The round trip is the time from the request that was answered to its
    // answer, as the platform clock tells it.
    void roundTripIsMeasured() {
        auto server = practiceServer(QueryMode::Answer);
        QVERIFY(server);
        server->setAnswerDelay(60);
        StatusPoller poller(failingLookup_, clock_);
        poller.setServers({at(*server)});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        const ServerStatus status = poller.status(at(*server));
        QCOMPARE(status.state, State::Answering);
        QVERIFY2(status.roundTrip >= std::chrono::milliseconds(60),
                 qPrintable(QString::number(status.roundTrip.count())));
        QVERIFY(status.roundTrip < StatusPoller::kDeadline / 10);
    }

    // An answer from any other address or port than the one asked is not the
    // server's, however well formed.
    void answersFromAnotherSenderDoNotCount() {
        auto silent = practiceServer(QueryMode::Silent);
        QVERIFY(silent);
        StatusPoller poller(failingLookup_, clock_);
        poller.setServers({at(*silent)});
        QVERIFY(poller.start());
        bw::test::UdpClient impostor;
        impostor.sendRaw(bw::query::infoAnswer({"Fake", "x", "valve", "Half-Life", 1, 2, 0}),
                         poller.localPort());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(at(*silent)).state, State::Silent);
    }

    // A server that answers only with new challenges is asked a bounded
    // number of times, then counts as silent.
    void endlessChallengesEndAsSilent() {
        bw::test::UdpClient fake;
        StatusPoller poller(failingLookup_, clock_);
        const ServerAddress server{"127.0.0.1", fake.port()};
        poller.setServers({server});
        QVERIFY(poller.start());
        int requests = 0;
        for (quint32 n = 1; n < 10; ++n) {
            const auto request = fake.next(300);
            if (!request)
                break;
            ++requests;
            QByteArray challenge(4, '\0');
            challenge[0] = char(n);
            fake.socket.writeDatagram(bw::query::challengeAnswer(challenge),
                                      request->senderAddress(), quint16(request->senderPort()));
        }
        QCOMPARE(requests, 1 + StatusPoller::kMaxChallenges);
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(server).state, State::Silent);
    }

    void unresolvedHost() {
        StatusPoller poller(failingLookup_, clock_);
        const ServerAddress server{"no-such-host.invalid", 27015};
        poller.setServers({server});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(server).state, State::Unresolved);
    }

    // A host name whose lookup never ends holds nobody: at its deadline it
    // shows as unresolved and the round ends, the other server is asked
    // again every round and followed as it changes and goes down, and the
    // slow name is looked up again each round.
    void slowLookupHoldsNoOne() {
        auto live = practiceServer(QueryMode::Answer);
        QVERIFY(live);
        bw::test::SilentHostLookup silentLookup;
        StatusPoller poller(silentLookup, clock_);
        const ServerAddress slow{"slow.example.org", 27015};
        poller.setServers({slow, at(*live)});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(slow).state, State::Unresolved);
        QCOMPARE(poller.status(at(*live)).state, State::Answering);
        QCOMPARE(silentLookup.asked, QStringList{"slow.example.org"});
        QVERIFY(live->changeMap("bounce"));
        QTRY_COMPARE_WITH_TIMEOUT(poller.status(at(*live)).info.map, QString("bounce"), 5000);
        live->setQueryMode(QueryMode::Silent);
        QTRY_COMPARE_WITH_TIMEOUT(poller.status(at(*live)).state, State::Silent, 5000);
        QVERIFY(silentLookup.asked.size() >= 2);
        QCOMPARE(poller.status(slow).state, State::Unresolved);
    }

    // A lookup that ends after its deadline is too late for its round: no
    // query goes out on it and the round stays over. The next round looks the
    // name up again, and an answer in time is asked as usual.
    void lookupAnsweredLateIsDropped() {
        bw::test::UdpClient fake;
        bw::test::HeldHostLookup heldLookup;
        StatusPoller poller(heldLookup, clock_);
        const ServerAddress server{"late.example.org", fake.port()};
        poller.setServers({server});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(server).state, State::Unresolved);
        heldLookup.answer(0, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(fake.drain(), QList<QByteArray>());
        QVERIFY(!poller.isAsking());
        QTRY_COMPARE_WITH_TIMEOUT(heldLookup.asked.size(), 2, 5000);
        heldLookup.answer(1, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(fake.next(1000));
    }

    // Every refresh asks again: what changed on the server shows by the next
    // round, and a server that stops answering shows as silent.
    void refreshShowsChanges() {
        auto server = practiceServer(QueryMode::Answer);
        QVERIFY(server);
        StatusPoller poller(failingLookup_, clock_);
        poller.setServers({at(*server)});
        QVERIFY(poller.start());
        QVERIFY(roundEnds(poller));
        QCOMPARE(poller.status(at(*server)).info.map, QString("crossfire"));
        QVERIFY(server->changeMap("bounce"));
        QTRY_COMPARE_WITH_TIMEOUT(poller.status(at(*server)).info.map, QString("bounce"), 5000);
        server->setQueryMode(QueryMode::Silent);
        QTRY_COMPARE_WITH_TIMEOUT(poller.status(at(*server)).state, State::Silent, 5000);
    }

    // Stopped, it sends nothing more and no wait is left running.
    void stopEndsEveryWait() {
        bw::test::UdpClient fake;
        StatusPoller poller(failingLookup_, clock_);
        const ServerAddress server{"127.0.0.1", fake.port()};
        poller.setServers({server});
        QVERIFY(poller.start());
        QVERIFY(fake.next(1000));
        poller.stop();
        QVERIFY(!poller.isAsking());
        QVERIFY(!poller.isRunning());
        QCOMPARE(fake.drain(StatusPoller::kRefresh.count() / 10 + 300), QList<QByteArray>());
        QCOMPARE(poller.status(server).state, State::Unknown);
    }
};

QTEST_GUILESS_MAIN(TestStatusPoller)
#include "tst_statuspoller.moc"
