#include "net/doubles/hostlookups.h"
#include "net/hostlookup.h"
#include "platform/doubles/doubles.h"
#include "session/passwordguard.h"
#include "session/rconclient.h"
#include "session/secrets.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace bw;

namespace {

const QByteArray kHeader("\xFF\xFF\xFF\xFF", 4);

QByteArray answer(const QByteArray& text) {
    return kHeader + 'l' + text + QByteArray(2, '\0');
}
QByteArray reject(const QByteArray& text) {
    return kHeader + '9' + text + '\0';
}
QByteArray challengeAnswer(quint32 n) {
    return kHeader + "challenge rcon " + QByteArray::number(n) + "\n" + '\0';
}
bool isChallengeRequest(const QByteArray& d) {
    return d == kHeader + "challenge rcon\n";
}

// The server end, scripted by the test: it sees every datagram the client
// sends and answers what the test tells it to.
struct Peer {
    Peer() {
        if (!socket.bind(QHostAddress::LocalHost, 0))
            qFatal("no port for the test peer");
    }
    // The next datagram from the client, or an empty one after `ms`.
    QByteArray next(int ms = 2000) {
        if (!socket.hasPendingDatagrams() &&
            !QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, ms))
            return {};
        const QNetworkDatagram d = socket.receiveDatagram();
        client = d.senderPort();
        return d.data();
    }
    // Everything that arrives within `ms`.
    QList<QByteArray> during(int ms) {
        QList<QByteArray> got;
        QTest::qWait(ms);
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            client = d.senderPort();
            got << d.data();
        }
        return got;
    }
    void send(const QByteArray& datagram) {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, client);
    }
    QUdpSocket socket;
    quint16 client = 0;
};

struct Rig {
    // Limits as they are unless `divisor` shortens them: a retry that came
    // early would stand between the datagrams a test expects.
    explicit Rig(std::optional<Dialect> dialect, const QString& password = "pw", int divisor = 1)
        : clock(divisor), owned(std::in_place, lookup, clock, secrets, guard, dialect),
          client(*owned) {
        client.setPassword(password);
        QSignalSpy opened(&client, &RconClient::opened);
        client.open(QStringLiteral("127.0.0.1"), peer.socket.localPort());
        if (!opened.wait(2000) || !client.isOpen())
            qFatal("the client did not open");
    }
    // The program ends: the client goes, and nothing more leaves through it.
    void end() { owned.reset(); }
    QtHostLookup lookup;
    test::FastClock clock;
    SecretRegistry secrets;
    PasswordGuard guard;
    Peer peer;
    std::optional<RconClient> owned;
    RconClient& client;
};

QByteArray challenged(quint32 n, const QByteArray& password, const QByteArray& command) {
    return kHeader + "rcon " + QByteArray::number(n) + " \"" + password + "\" " + command;
}

// A first command answered under challenge `n`: the client then holds it
// and the password is accepted.
bool holdChallenge(Rig& rig, quint32 n) {
    rig.client.send("say hi");
    if (!isChallengeRequest(rig.peer.next()))
        return false;
    rig.peer.send(challengeAnswer(n));
    if (rig.peer.next() != challenged(n, "pw", "say hi"))
        return false;
    rig.peer.send(answer(""));
    return QTest::qWaitFor([&] { return rig.client.verdict() == RconClient::Verdict::Accepted; });
}
QByteArray classic(const QByteArray& password, const QByteArray& command) {
    return kHeader + "rcon \"" + password + "\" \"" + command + "\"\r\n";
}

} // namespace

class TestRconClient : public QObject {
    Q_OBJECT
private slots:
    // What refuses a password: a refusal line anywhere in one answer, and
    // nothing else; the words inside another line are no refusal.
    void verdict_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("refusal alone") << QByteArray("Bad rcon_password.\n") << true;
        QTest::newRow("with the reason after it")
            << QByteArray("Bad rcon_password.\nNo password set for this server.\n") << true;
        QTest::newRow("after an ordinary line")
            << QByteArray("x\nBad rcon_password.\nNo privilege.\n") << true;
        QTest::newRow("carriage return") << QByteArray("Bad rcon_password.\r\n") << true;
        QTest::newRow("without a line end") << QByteArray("Bad rcon_password.") << true;
        QTest::newRow("banned for failures")
            << QByteArray("You have been banned from this server.\n") << true;
        QTest::newRow("the words inside a line")
            << QByteArray("echo Bad rcon_password.\n") << false;
        QTest::newRow("empty answer") << QByteArray() << false;
        QTest::newRow("blank line") << QByteArray("   \n") << false;
    }
    void verdict() {
        QFETCH(QByteArray, text);
        QFETCH(bool, refused);
        Rig rig(Dialect::Classic);
        QSignalSpy verdicts(&rig.client, &RconClient::verdictChanged);
        QCOMPARE(rig.client.send("users"), RconClient::SendResult::Sent);
        QVERIFY(!rig.peer.next().isEmpty());
        rig.peer.send(answer(text));
        QVERIFY(verdicts.wait(2000));
        QCOMPARE(rig.client.verdict(),
                 refused ? RconClient::Verdict::Refused : RconClient::Verdict::Accepted);
    }

    // Once refused, the password never leaves this machine again, however
    // the client is asked; only another password can be tried.
    void refusedPasswordIsNeverSentAgain_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("classic") << Dialect::Classic;
        QTest::newRow("challenge") << Dialect::Challenge;
    }
    void refusedPasswordIsNeverSentAgain() {
        QFETCH(Dialect, dialect);
        Rig rig(dialect, "wrong");
        rig.client.send("status");
        QByteArray first = rig.peer.next();
        if (dialect == Dialect::Challenge) {
            QVERIFY(isChallengeRequest(first));
            rig.peer.send(challengeAnswer(77));
            first = rig.peer.next();
        }
        QVERIFY(first.contains("\"wrong\""));
        rig.peer.send(answer("Bad rcon_password.\n"));
        QTRY_COMPARE(rig.client.verdict(), RconClient::Verdict::Refused);

        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Refused);
        QCOMPARE(rig.client.send("logaddress 127.0.0.1 27776"), RconClient::SendResult::Refused);
        rig.client.setPassword("wrong");
        QCOMPARE(rig.client.send("users"), RconClient::SendResult::Refused);
        QCOMPARE(rig.peer.during(200), QList<QByteArray>{});

        rig.client.setPassword("right");
        QCOMPARE(rig.client.verdict(), RconClient::Verdict::Unknown);
        QCOMPARE_NE(rig.client.send("users"), RconClient::SendResult::Refused);
        QVERIFY(rig.peer.next().contains("\"right\""));
    }

    // Commands that wait for a challenge when the refusal comes do not go out.
    void refusalDropsWhatWaitsForTheChallenge() {
        Rig rig(Dialect::Challenge);
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        rig.client.send("status");
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(challengeAnswer(5));
        QVERIFY(!rig.peer.next().isEmpty());
        rig.peer.send(reject("Bad challenge.\n")); // a restart: the status goes again
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(answer("Bad rcon_password.\n")); // a late answer from before
        QTRY_COMPARE(notSent.size(), 1);
        rig.peer.send(challengeAnswer(6));
        QCOMPARE(rig.peer.during(200), QList<QByteArray>{});
    }

    // A challenge request that gets no answer is asked a few times, each
    // with its deadline; then the commands that waited for it are reported.
    void lostChallengeIsReported() {
        Rig rig(Dialect::Challenge, "pw", 10);
        QSignalSpy lost(&rig.client, &RconClient::challengeLost);
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Waiting);
        QCOMPARE(rig.client.send("users"), RconClient::SendResult::Waiting);
        for (int i = 0; i < RconClient::kChallengeTries; ++i)
            QVERIFY(isChallengeRequest(rig.peer.next()));
        QVERIFY(lost.wait(2000));
        QCOMPARE(notSent.size(), 2);
        QCOMPARE(notSent.at(0).at(0).toString(), QStringLiteral("status"));
        QCOMPARE(notSent.at(1).at(0).toString(), QStringLiteral("users"));
        QCOMPARE(rig.client.challengeState(), RconClient::ChallengeState::None);
        QCOMPARE(rig.peer.during(300), QList<QByteArray>{});

        // The next command asks afresh, and goes once a challenge comes.
        rig.client.send("status");
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(challengeAnswer(9));
        QCOMPARE(rig.peer.next(), challenged(9, "pw", "status"));
    }

    // A challenge the server forgot (it restarted): every command sent under
    // it goes again once, in order, with a fresh one: ban and kick both.
    void staleChallengeResendsEveryCommand() {
        Rig rig(Dialect::Challenge);
        QVERIFY(holdChallenge(rig, 1));

        rig.client.send("banid 0 STEAM_0:1:2");
        QCOMPARE(rig.client.send("kick #3"), RconClient::SendResult::Waiting);
        QCOMPARE(rig.peer.next(), challenged(1, "pw", "banid 0 STEAM_0:1:2"));
        QSignalSpy rejected(&rig.client, &RconClient::rejected);
        rig.peer.send(reject("Bad challenge.\n"));
        QVERIFY(isChallengeRequest(rig.peer.next()));
        QTRY_COMPARE(rejected.size(), 1);
        rig.peer.send(challengeAnswer(2));
        QCOMPARE(rig.peer.next(), challenged(2, "pw", "banid 0 STEAM_0:1:2"));
        rig.peer.send(answer(""));
        QCOMPARE(rig.peer.next(), challenged(2, "pw", "kick #3"));
        // The server restarts again before the kick is read: it goes again too.
        rig.peer.send(reject("Bad challenge.\n"));
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(challengeAnswer(3));
        QCOMPARE(rig.peer.next(), challenged(3, "pw", "kick #3"));

        // Refused again: not a third time, and said.
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        rig.peer.send(reject("Bad challenge.\n"));
        QTRY_COMPARE(notSent.size(), 1);
        QCOMPARE(notSent.at(0).at(0).toString(), QStringLiteral("kick #3"));
        for (const QByteArray& datagram : rig.peer.during(300))
            QVERIFY2(isChallengeRequest(datagram), datagram.constData());
    }

    // Finding the dialect: the 2000-era copy's rejection may come before the
    // challenge or after it; either way it is expected once, and a later
    // real rejection is still shown.
    void detectionExpectsEachCopyOnce_data() {
        QTest::addColumn<bool>("rejectFirst");
        QTest::newRow("rejection before the challenge") << true;
        QTest::newRow("challenge before the rejection") << false;
    }
    void detectionExpectsEachCopyOnce() {
        QFETCH(bool, rejectFirst);
        Rig rig(std::nullopt);
        QSignalSpy rejected(&rig.client, &RconClient::rejected);
        rig.client.detect();
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.client.send("users");
        QCOMPARE(rig.peer.next(), classic("pw", "users"));
        if (rejectFirst) {
            rig.peer.send(reject("No challenge for your address.\n"));
            QTRY_COMPARE(rig.client.dialect(), std::optional<Dialect>(Dialect::Challenge));
            rig.peer.send(challengeAnswer(4));
        } else {
            rig.peer.send(challengeAnswer(4));
            QTRY_COMPARE(rig.client.dialect(), std::optional<Dialect>(Dialect::Challenge));
            rig.peer.send(reject("No challenge for your address.\n"));
        }
        QCOMPARE(rig.peer.next(), challenged(4, "pw", "users"));
        rig.peer.send(answer("0 users\n"));
        QTRY_COMPARE(rig.client.verdict(), RconClient::Verdict::Accepted);
        QCOMPARE(rejected.size(), 0);

        rig.client.send("status");
        QCOMPARE(rig.peer.next(), challenged(4, "pw", "status"));
        rig.peer.send(reject("Bad challenge.\n"));
        QVERIFY(rejected.wait(2000));
        QCOMPARE(rejected.at(0).at(0).toString(), QStringLiteral("Bad challenge."));
    }

    // The challenge answer lost while finding the dialect: the copy's
    // rejection tells the dialect, and the challenge is asked again.
    void detectionSurvivesALostChallenge() {
        Rig rig(std::nullopt);
        rig.client.detect();
        QVERIFY(isChallengeRequest(rig.peer.next())); // lost
        rig.client.send("users");
        QCOMPARE(rig.peer.next(), classic("pw", "users"));
        rig.peer.send(reject("No challenge for your address.\n"));
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(challengeAnswer(8));
        QCOMPARE(rig.peer.next(), challenged(8, "pw", "users"));
    }

    // Detection given up (the connection failed): rejections are shown.
    void rejectionsShownAfterDetectionEnds() {
        Rig rig(std::nullopt);
        QSignalSpy rejected(&rig.client, &RconClient::rejected);
        rig.client.detect();
        rig.client.send("users");
        rig.peer.during(100);
        rig.client.stopDetecting();
        rig.peer.send(reject("No challenge for your address.\n"));
        QVERIFY(rejected.wait(2000));
    }

    // A lookup that answers after its deadline finds the channel closed:
    // nothing is ever sent, with an empty password or any other.
    void lateLookupSendsNothing() {
        test::HeldHostLookup lookup;
        test::FastClock clock(50);
        SecretRegistry secrets;
        PasswordGuard guard;
        Peer peer;
        RconClient client(lookup, clock, secrets, guard, Dialect::Classic);
        QSignalSpy opened(&client, &RconClient::opened);
        client.open(QStringLiteral("slow.example"), peer.socket.localPort());
        QVERIFY(opened.wait(2000));
        QCOMPARE(opened.at(0).at(0).toBool(), false);
        QVERIFY(client.lookupTimedOut());
        lookup.answer(0, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(client.isOpen(), false);
        QCOMPARE(client.send("status"), RconClient::SendResult::NoChannel);
        QCOMPARE(peer.during(200), QList<QByteArray>{});
        QCOMPARE(opened.size(), 1);
    }

    // A password set by a command is a secret at once and the one in use
    // once the server has answered the command: in a later part where the
    // server runs every part, in quotes where its requests can carry them.
    void passwordSetByCommand_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("next");
        QTest::newRow("later part, classic")
            << Dialect::Classic << "echo hi; rcon_password n3wpass"
            << "n3wpass" << classic("old", "echo hi; rcon_password n3wpass")
            << classic("n3wpass", "status");
        QTest::newRow("quoted with a blank, open engine")
            << Dialect::Plain << "rcon_password \"n3w pass\""
            << "n3w pass" << kHeader + "rcon \"old\" rcon_password \"n3w pass\""
            << kHeader + "rcon \"n3w pass\" status";
    }
    void passwordSetByCommand() {
        QFETCH(Dialect, dialect);
        QFETCH(QString, command);
        QFETCH(QString, password);
        Rig rig(dialect, "old");
        QSignalSpy changed(&rig.client, &RconClient::passwordChanged);
        QCOMPARE(rig.client.send(command), RconClient::SendResult::Sent);
        QVERIFY(rig.secrets.secrets().contains(password));
        QTEST(rig.peer.next(), "sent");
        rig.peer.send(dialect == Dialect::Plain ? kHeader + "print\n" : answer("hi\n"));
        QVERIFY(changed.wait(2000));
        QCOMPARE(rig.client.password(), password);
        rig.client.send("status");
        QTEST(rig.peer.next(), "next");
    }

    // A command whose value the server would hold otherwise than written,
    // or whose value cannot be known, does not go: the console would believe
    // a password or log secret the server does not have. The value is a
    // secret all the same, and the password in use stays.
    void misreadValueNotSent_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("why");
        QTest::newRow("colon, Steam-era")
            << true << Dialect::Challenge << "rcon_password ab:cdefg"
            << "ab:cdefg"
            << "split the value at ':'; put the value in double quotes";
        QTest::newRow("log secret with a comma, open engine")
            << true << Dialect::Plain << "sv_logsecret 12,34"
            << "12,34"
            << "at ','";
        QTest::newRow("quotes inside a 2000-era command")
            << true << Dialect::Classic << "echo hi; rcon_password \"n3w pass\""
            << "n3w pass"
            << "cannot carry a '\"'";
        QTest::newRow("no Windows-1252 form")
            << true << Dialect::Classic << u"rcon_password Ωmega"_qs << u"Ωmega"_qs << "'?'";
        QTest::newRow("dialect not known yet")
            << false << Dialect::Classic << "say hi; rcon_password xyz"
            << "xyz"
            << "not known yet";
    }
    void misreadValueNotSent() {
        QFETCH(bool, known);
        QFETCH(Dialect, dialect);
        QFETCH(QString, command);
        QFETCH(QString, secret);
        QFETCH(QString, why);
        Rig rig(known ? std::optional(dialect) : std::nullopt, "old");
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        QCOMPARE(rig.client.send(command), RconClient::SendResult::Misread);
        QCOMPARE(notSent.size(), 1);
        QCOMPARE(notSent.at(0).at(0).toString(), command);
        const QString said = notSent.at(0).at(1).toString();
        QVERIFY2(said.contains(why), qPrintable(said));
        QVERIFY(rig.secrets.secrets().contains(secret));
        QCOMPARE(rig.peer.during(200), QList<QByteArray>{});
        QCOMPARE(rig.client.password(), QStringLiteral("old"));
    }

    // Closing waits a moment for its last command: refused for a challenge
    // the server forgot, it goes again with a fresh one before the channel
    // closes; nothing answering, the channel closes all the same.
    void closeSeesTheLastCommandThrough() {
        Rig rig(Dialect::Challenge, "pw", 10);
        QVERIFY(holdChallenge(rig, 1));

        QSignalSpy rejected(&rig.client, &RconClient::rejected);
        rig.client.send("logaddress_del 127.0.0.1 27776");
        rig.client.closeSoon();
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::NoChannel);
        QCOMPARE(rig.peer.next(), challenged(1, "pw", "logaddress_del 127.0.0.1 27776"));
        rig.peer.send(reject("Bad challenge.\n"));
        QVERIFY(isChallengeRequest(rig.peer.next()));
        rig.peer.send(challengeAnswer(2));
        QCOMPARE(rig.peer.next(), challenged(2, "pw", "logaddress_del 127.0.0.1 27776"));
        QVERIFY(rig.client.isOpen());
        rig.peer.send(answer("deleting:  127.0.0.1:27776\n"));
        QTRY_VERIFY(!rig.client.isOpen());
        QCOMPARE(rejected.size(), 0); // nothing is reported once closing

        // A server that answers nothing: closed after the linger.
        Rig silent(Dialect::Challenge, "pw", 10);
        silent.client.send("status");
        QVERIFY(isChallengeRequest(silent.peer.next()));
        silent.client.closeSoon();
        QVERIFY(silent.client.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!silent.client.isOpen(), 2000);
    }

    // A command without an answer is reported. A server that stays silent
    // on a wrong password gets one command at a time, and nothing more with
    // the password after one went unanswered, until it is given again.
    void unansweredCommands_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<bool>("silent");
        QTest::newRow("classic") << Dialect::Classic << false;
        QTest::newRow("plain") << Dialect::Plain << true;
    }
    void unansweredCommands() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, silent);
        Rig rig(dialect, "pw", 10);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Sent);
        QCOMPARE(rig.client.send("users", true), RconClient::SendResult::Waiting);
        QCOMPARE(rig.peer.during(100).size(), 1);
        QTRY_COMPARE(unanswered.size() + notSent.size(), 2);
        QCOMPARE(unanswered.at(0).at(0).toString(), QStringLiteral("status"));
        QCOMPARE(unanswered.at(0).at(1).toBool(), false);
        if (silent)
            QCOMPARE(notSent.at(0).at(0).toString(), QStringLiteral("users"));
        else
            QCOMPARE(unanswered.at(1).at(1).toBool(), true); // quiet
        QCOMPARE(rig.client.passwordBarred(), silent);
        QCOMPARE(rig.client.send("status") == RconClient::SendResult::Refused, silent);
        // Given again by the operator, the same password is tried once more.
        rig.client.setPassword("pw");
        rig.client.passwordGivenAgain();
        QCOMPARE_NE(rig.client.send("status"), RconClient::SendResult::Refused);
    }

    // A request the network lost is the one reported, not the command typed
    // after it, whose answer came.
    void lostRequestIsReportedAsItself() {
        Rig rig(Dialect::Classic, "pw", 10);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        rig.client.send("changelevel one");
        QCOMPARE(rig.peer.next(), classic("pw", "changelevel one")); // lost
        rig.client.send("changelevel two");
        QCOMPARE(rig.peer.next(), classic("pw", "changelevel two"));
        rig.peer.send(answer("changelevel: no map two\n"));
        QTRY_COMPARE(unanswered.size(), 1);
        QCOMPARE(unanswered.at(0).at(0).toString(), QStringLiteral("changelevel one"));
    }

    // Commands go one at a time, so an answer of several datagrams answers
    // one command only: the command after it, lost on the way, is reported.
    void longAnswerLeavesALostCommandReported_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QList<QByteArray>>("answer");
        const QByteArray print = kHeader + "print\n";
        QTest::newRow("classic, two flushes")
            << Dialect::Classic << QList<QByteArray>{answer("part one\n"), answer("part two\n")};
        QTest::newRow("open engine, pieces and the end mark")
            << Dialect::Plain
            << QList<QByteArray>{print + "part one\n", print + "part two\n", print};
    }
    void longAnswerLeavesALostCommandReported() {
        QFETCH(Dialect, dialect);
        QFETCH(QList<QByteArray>, answer);
        Rig rig(dialect, "pw", 10);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        rig.client.send("status", true);
        QCOMPARE(rig.client.send("changelevel x"), RconClient::SendResult::Waiting);
        QVERIFY(rig.peer.next().contains("status"));
        for (const QByteArray& datagram : answer)
            rig.peer.send(datagram);
        const QByteArray lost = rig.peer.next();
        QVERIFY2(lost.contains("changelevel x"), lost.constData());
        QTRY_COMPARE(unanswered.size(), 1);
        QCOMPARE(unanswered.at(0).at(0).toString(), QStringLiteral("changelevel x"));
        QCOMPARE(unanswered.at(0).at(1).toBool(), false);
    }

    // A password set by a command switches with that command's answer, not
    // with the answer to a command before it: the command itself goes with
    // the password the server still has.
    void passwordSwitchesWithItsOwnAnswer() {
        Rig rig(Dialect::Classic, "old");
        QSignalSpy changed(&rig.client, &RconClient::passwordChanged);
        rig.client.send("echo hi");
        rig.client.send("rcon_password n3w");
        QCOMPARE(rig.peer.next(), classic("old", "echo hi"));
        rig.peer.send(answer("hi\n"));
        QCOMPARE(rig.peer.next(), classic("old", "rcon_password n3w"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(rig.client.password(), QStringLiteral("old"));
        rig.peer.send(answer(""));
        QVERIFY(changed.wait(2000));
        rig.client.send("status");
        QCOMPARE(rig.peer.next(), classic("n3w", "status"));
    }

    // The farewell (the undo of this program's log target) is seen through
    // a lost datagram: unanswered, it goes again until its answer comes.
    void farewellGoesAgainUntilAnswered_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("classic") << Dialect::Classic;
        QTest::newRow("challenge") << Dialect::Challenge;
        QTest::newRow("open engine") << Dialect::Plain;
    }
    void farewellGoesAgainUntilAnswered() {
        QFETCH(Dialect, dialect);
        Rig rig(dialect);
        if (dialect == Dialect::Challenge)
            QVERIFY(holdChallenge(rig, 1));
        rig.client.closeSoon(QStringLiteral("logaddress_del 127.0.0.1 40001"));
        const QByteArray first = rig.peer.next();
        QVERIFY2(first.contains("logaddress_del 127.0.0.1 40001"), first.constData());
        // Lost: it comes again, the same.
        QCOMPARE(rig.peer.next(), first);
        QVERIFY(rig.client.isOpen());
        rig.peer.send(dialect == Dialect::Plain ? kHeader + "print\n" : answer(""));
        QTRY_VERIFY(!rig.client.isOpen());
        QCOMPARE(rig.peer.during(RconClient::kFarewellRetry.count() + 100), QList<QByteArray>{});
    }

    // Closing sends what waits its turn at once, in order, the farewell last,
    // without waiting for the answer to the command on its way (here one that
    // never comes): the program may end right after, and nothing of it may be
    // left behind.
    void closeSendsWhatWaitsAtOnce_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::newRow("classic") << Dialect::Classic;
        QTest::newRow("challenge") << Dialect::Challenge;
        QTest::newRow("open engine") << Dialect::Plain;
    }
    void closeSendsWhatWaitsAtOnce() {
        QFETCH(Dialect, dialect);
        Rig rig(dialect, "pw", 10);
        if (dialect == Dialect::Challenge)
            QVERIFY(holdChallenge(rig, 1));
        rig.client.send("maps *", true);
        QCOMPARE(rig.client.send("kick #2"), RconClient::SendResult::Waiting);
        rig.client.closeSoon("logaddress 127.0.0.1 27776");
        rig.end();
        for (const char* command : {"maps *", "kick #2", "logaddress 127.0.0.1 27776"}) {
            const QByteArray got = rig.peer.next();
            QVERIFY2(got.contains(command), qPrintable(command + (" missing: " + got)));
        }
        QCOMPARE(rig.peer.during(100), QList<QByteArray>{});
    }

    // The farewell went ahead of a command still on its way: the first
    // answer may be that command's, so the farewell goes again until an
    // answer comes after the one owed before it.
    void farewellAheadOfAnAnswerGoesAgain() {
        Rig rig(Dialect::Classic);
        rig.client.send("maps *", true);
        QCOMPARE(rig.peer.next(), classic("pw", "maps *"));
        rig.client.closeSoon("logaddress 127.0.0.1 27776");
        const QByteArray farewell = classic("pw", "logaddress 127.0.0.1 27776");
        QCOMPARE(rig.peer.next(), farewell);
        rig.peer.send(answer("maps/crossfire.bsp\n")); // the map list, late
        QCOMPARE(rig.peer.next(), farewell);
        QVERIFY(rig.client.isOpen());
        rig.peer.send(answer("logaddress:  127.0.0.1:27776\n"));
        QTRY_VERIFY(!rig.client.isOpen());
    }

    // A refusal for a stale challenge may come twice for one restart (the
    // farewell went ahead of a command under the same challenge, or the
    // network held one back): however often it comes, the farewell goes
    // again with a fresh challenge while closing lingers.
    void farewellOutlastsStaleChallenges() {
        Rig rig(Dialect::Challenge);
        QVERIFY(holdChallenge(rig, 1));
        QTRY_VERIFY(rig.client.idle());
        rig.client.closeSoon("logaddress_del 127.0.0.1 40001");
        for (quint32 challenge = 1; challenge <= 3; ++challenge) {
            QCOMPARE(rig.peer.next(),
                     challenged(challenge, "pw", "logaddress_del 127.0.0.1 40001"));
            if (challenge == 3)
                break;
            rig.peer.send(reject("Bad challenge.\n"));
            QVERIFY(isChallengeRequest(rig.peer.next()));
            rig.peer.send(challengeAnswer(challenge + 1));
        }
        rig.peer.send(answer("deleting:  127.0.0.1:40001\n"));
        QTRY_VERIFY(!rig.client.isOpen());
    }

    // A server that never stops sending holds nothing back: the answer is
    // taken as ended after its longest time or its most bytes, with a word.
    // What the server sends on answers nothing: the command waiting behind
    // goes once the stream pauses (and its own answer is the next one), or,
    // where the stream never pauses, a longest time later. Limits as they
    // are: the flood's pauses stay far within kAnswerSettle.
    void endlessAnswerEnds_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("perTick");
        QTest::addColumn<RconClient::AnswerLimit>("limit");
        QTest::addColumn<bool>("pauses"); // the flood stops once the answer is cut
        QTest::addColumn<QByteArray>("reply");
        const QByteArray line("sv_gravity : 800\n");
        const QByteArray plainReply = kHeader + "print\nhostname: x\n";
        QTest::newRow("a line every 20 ms")
            << Dialect::Classic << answer(line) << 1 << RconClient::AnswerLimit::Duration << true
            << answer("hostname: x\n");
        QTest::newRow("open engine, a piece every 20 ms")
            << Dialect::Plain << kHeader + "print\n" + line << 1
            << RconClient::AnswerLimit::Duration << true << plainReply;
        QTest::newRow("10 KB every 20 ms")
            << Dialect::Classic << answer(QByteArray(999, 'x') + '\n') << 10
            << RconClient::AnswerLimit::Size << true << answer("hostname: x\n");
        QTest::newRow("a line every 20 ms, never pausing")
            << Dialect::Classic << answer(line) << 1 << RconClient::AnswerLimit::Duration << false
            << QByteArray();
    }
    void endlessAnswerEnds() {
        QFETCH(Dialect, dialect);
        QFETCH(QByteArray, datagram);
        QFETCH(int, perTick);
        QFETCH(RconClient::AnswerLimit, limit);
        QFETCH(bool, pauses);
        QFETCH(QByteArray, reply);
        Rig rig(dialect);
        QSignalSpy cut(&rig.client, &RconClient::answerCut);
        QSignalSpy taken(&rig.client, &RconClient::answerTaken);
        rig.client.send("cvarlist");
        QVERIFY(rig.peer.next().contains("cvarlist"));
        QTimer flood;
        connect(&flood, &QTimer::timeout, this, [&] {
            for (int i = 0; i < perTick; ++i)
                rig.peer.send(datagram);
        });
        flood.start(20);
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Waiting);
        QTRY_COMPARE_WITH_TIMEOUT(cut.size(), 1, int(3 * RconClient::kAnswerLongest.count()));
        QCOMPARE(cut.at(0).at(0).value<RconClient::AnswerLimit>(), limit);
        // While the stream goes on, the next command waits.
        QCOMPARE(rig.peer.during(int(2 * RconClient::kAnswerSettle.count())), QList<QByteArray>{});
        if (pauses)
            flood.stop();
        const QByteArray next = rig.peer.next(int(2 * RconClient::kAnswerLongest.count()));
        QVERIFY2(next.contains("status"), next.constData());
        flood.stop();
        if (pauses) {
            rig.peer.send(reply);
            QTRY_COMPARE(taken.size(), 2);
            QCOMPARE(taken.at(1).at(0).toString(), QStringLiteral("status"));
            QCOMPARE(cut.size(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.client.idle(), int(2 * RconClient::kInFlight.count()));
    }

    // Commands forgotten (the connection sequence failed) right after an
    // answer was cut: the next command's answer is its own, not taken for
    // the rest of the flood.
    void forgottenCommandsEndTheDrain() {
        Rig rig(Dialect::Classic);
        QSignalSpy cut(&rig.client, &RconClient::answerCut);
        QSignalSpy taken(&rig.client, &RconClient::answerTaken);
        rig.client.send("cvarlist");
        QVERIFY(rig.peer.next().contains("cvarlist"));
        QTimer flood;
        connect(&flood, &QTimer::timeout, this,
                [&] { rig.peer.send(answer("sv_gravity : 800\n")); });
        flood.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(cut.size(), 1, int(3 * RconClient::kAnswerLongest.count()));
        flood.stop();
        rig.client.forgetCommands();
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Sent);
        QVERIFY(rig.peer.next().contains("status"));
        rig.peer.send(answer("hostname: x\n"));
        QTRY_COMPARE(taken.size(), 2);
        QCOMPARE(taken.at(1).at(0).toString(), QStringLiteral("status"));
    }

    // The engines' longest answers still arrive whole, as one answer: the
    // open engine's cvarlist (a datagram a line, then the end mark) and a
    // Steam-era one of the same size in full flushes.
    void longestRealAnswerArrivesWhole_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<int>("lines");
        QList<QByteArray> pieces;
        for (int i = 0; i < 476; ++i)
            pieces << kHeader + "print\ncvar_" + QByteArray::number(i) + " : " +
                          QByteArray(150, '0') + '\n';
        pieces << kHeader + "print\n";
        QTest::newRow("open engine, 476 pieces") << Dialect::Plain << pieces << 476;
        QList<QByteArray> flushes;
        for (int i = 0; i < 60; ++i)
            flushes << answer(QByteArray(1398, 'v') + "\n");
        QTest::newRow("Steam-era, 60 full flushes") << Dialect::Challenge << flushes << 60;
    }
    void longestRealAnswerArrivesWhole() {
        QFETCH(Dialect, dialect);
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(int, lines);
        Rig rig(dialect);
        if (dialect == Dialect::Challenge)
            QVERIFY(holdChallenge(rig, 1));
        QTRY_VERIFY(rig.client.idle());
        QSignalSpy cut(&rig.client, &RconClient::answerCut);
        int read = 0;
        connect(&rig.client, &RconClient::answerArrived, this,
                [&](const RconClient::Answer& a) { read += int(a.lines.size()); });
        rig.client.send("cvarlist");
        QVERIFY(rig.peer.next().contains("cvarlist"));
        QCOMPARE(rig.client.send("status"), RconClient::SendResult::Waiting);
        // In bursts the client's receive buffer holds; the engine's pieces
        // leave as fast as the network takes them.
        for (qsizetype i = 0; i < datagrams.size(); ++i) {
            rig.peer.send(datagrams[i]);
            if (i % 16 == 15)
                QTest::qWait(1);
        }
        QVERIFY(rig.peer.next().contains("status"));
        QCOMPARE(read, lines);
        QCOMPARE(cut.size(), 0);
    }

    // A command waiting its turn is not held for ever: here it waits for a
    // dialect the server never tells, and is reported as not sent; a quiet
    // one is dropped without a word, as its sender judges its silence.
    void waitingCommandHasADeadline_data() {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("typed") << false;
        QTest::newRow("quiet") << true;
    }
    void waitingCommandHasADeadline() {
        QFETCH(bool, quiet);
        Rig rig(std::nullopt, "pw", 10);
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        rig.client.detect();
        QVERIFY(isChallengeRequest(rig.peer.next()));
        QCOMPARE(rig.client.send("users", true), RconClient::SendResult::Sent);
        QCOMPARE(rig.client.send("status", quiet), RconClient::SendResult::Waiting);
        QTRY_VERIFY_WITH_TIMEOUT(rig.client.idle(), int(2 * RconClient::kWaitLimit.count()));
        if (quiet) {
            QCOMPARE(notSent.size(), 0);
        } else {
            QCOMPARE(notSent.size(), 1);
            QCOMPARE(notSent.at(0).at(0).toString(), QStringLiteral("status"));
        }
        QCOMPARE(unanswered.size(), 0);
    }

    // The limit is on a queue that stands still, not on its length: behind
    // commands that each go unanswered (the server ran them and said
    // nothing), the last of four still goes, later than kWaitLimit after it
    // was typed.
    void movingQueueHoldsNothingBack() {
        Rig rig(Dialect::Classic, "pw", 10);
        QSignalSpy notSent(&rig.client, &RconClient::notSent);
        const QList<QByteArray> commands{"sv_gravity 800", "mp_timelimit 30", "mp_fraglimit 0",
                                         "say done"};
        for (const QByteArray& command : commands)
            rig.client.send(QString::fromLatin1(command));
        for (const QByteArray& command : commands)
            QCOMPARE(rig.peer.next(int(2 * RconClient::kInFlight.count())), classic("pw", command));
        QCOMPARE(notSent.size(), 0);
    }

    // However many commands wait when the console closes, the farewell goes
    // behind them.
    void farewellGoesBehindAFullQueue() {
        Rig rig(Dialect::Classic, "pw", 10);
        rig.client.send("maps *", true);
        for (int i = 0; i < RconClient::kMaxWaiting; ++i)
            QCOMPARE(rig.client.send(QStringLiteral("say %1").arg(i)),
                     RconClient::SendResult::Waiting);
        rig.client.closeSoon("logaddress 127.0.0.1 27776");
        rig.end();
        QList<QByteArray> got;
        for (QByteArray d = rig.peer.next(); !d.isEmpty(); d = rig.peer.next(200))
            got << d;
        QCOMPARE(got.size(), RconClient::kMaxWaiting + 2);
        QCOMPARE(got.last(), classic("pw", "logaddress 127.0.0.1 27776"));
    }

    // A failed connection forgets what it left on its way and waiting; the
    // typed commands among them are reported, the program's quiet ones not.
    void failedConnectionReportsTypedCommands() {
        Rig rig(Dialect::Classic, "pw", 10);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        rig.client.send("status", true);
        rig.client.send("changelevel x");
        rig.client.send("users", true);
        QCOMPARE(rig.peer.next(), classic("pw", "status"));
        QCOMPARE(rig.client.forgetCommands(), QStringList{"changelevel x"});
        QVERIFY(rig.client.idle());
        QCOMPARE(rig.peer.during(RconClient::kInFlight.count() / 10 + 200), QList<QByteArray>{});
        QCOMPARE(unanswered.size(), 0);
    }

    // A doubled end mark of one answer does not answer the next command: on
    // a server silent on a wrong password that would let a second command go
    // with a password it no longer takes.
    void doubledEndMarkAnswersNothingMore() {
        Rig rig(Dialect::Plain, "pw", 10);
        QSignalSpy unanswered(&rig.client, &RconClient::unanswered);
        rig.client.send("status", true);
        rig.client.send("changelevel x");
        QCOMPARE(rig.peer.next(), kHeader + "rcon \"pw\" status");
        rig.peer.send(kHeader + "print\nhostname: x\n");
        rig.peer.send(kHeader + "print\n");
        rig.peer.send(kHeader + "print\n"); // the network's copy
        QCOMPARE(rig.peer.next(), kHeader + "rcon \"pw\" changelevel x");
        QTRY_COMPARE(unanswered.size(), 1);
        QCOMPARE(unanswered.at(0).at(0).toString(), QStringLiteral("changelevel x"));
        QVERIFY(rig.client.passwordBarred());
    }

    // Anything the silent server sends lets the next command go.
    void silentServerTakesOneAtATime() {
        Rig rig(Dialect::Plain);
        rig.client.send("banid 0 ID_LAN");
        QCOMPARE(rig.client.send("kick #2"), RconClient::SendResult::Waiting);
        QCOMPARE(rig.peer.next(), kHeader + "rcon \"pw\" banid 0 ID_LAN");
        QCOMPARE(rig.peer.during(100), QList<QByteArray>{});
        rig.peer.send(kHeader + "print\n");
        QCOMPARE(rig.peer.next(), kHeader + "rcon \"pw\" kick #2");
    }

    // What this program changed on the server's log targets, and only that,
    // is undone.
    void logTargetUndo_data() {
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("undo");
        QTest::newRow("classic") << Dialect::Classic << "logaddress 10.0.0.2 40001"
                                 << "logaddress 127.0.0.1 27776";
        QTest::newRow("challenge") << Dialect::Challenge << "logaddress_add 10.0.0.2 40001"
                                   << "logaddress_del 10.0.0.2 40001";
        QTest::newRow("plain") << Dialect::Plain << "logaddress 10.0.0.2 40001"
                               << "logaddress 127.0.0.1 27776";
    }
    void logTargetUndo() {
        QFETCH(Dialect, dialect);
        test::SilentHostLookup lookup;
        test::FastClock clock;
        SecretRegistry secrets;
        PasswordGuard guard;
        RconClient client(lookup, clock, secrets, guard, dialect);
        QCOMPARE(client.logTargetUndo(), std::nullopt);
        QTEST(client.logTargetCommand("10.0.0.2", 40001), "add");
        client.noteLogTarget("10.0.0.2", 40001);
        QTEST(client.logTargetUndo().value_or(QString()), "undo");
        client.forgetLogTarget();
        QCOMPARE(client.logTargetUndo(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestRconClient)
#include "tst_rconclient.moc"
