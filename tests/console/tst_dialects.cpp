// The whole console against the practice server in each dialect: the
// connection sequence, players and chat, map change, kick and ban with the
// exact datagrams of that dialect, refusals after exactly one try, stale
// challenges, split answers, log routing and the password kept off screen.

#include "practice/practiceserver.h"
#include "support/consolerig.h"
#include "support/practicerig.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace bw;
using practice::PracticeServer;
using test::ConsoleRig;
using Step = ConnectionSequence::Step;

Q_DECLARE_METATYPE(bw::Dialect)

namespace {

const QString kPassword = test::kPracticePassword;
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);

using Server = test::PracticeRig;
using test::anyLineHas;

// The datagram this dialect sends for `command`.
QByteArray request(const PracticeServer& s, Dialect d, const QByteArray& command) {
    switch (d) {
    case Dialect::Classic:
        return kOob + "rcon \"" + kPassword.toUtf8() + "\" \"" + command + "\"\r\n";
    case Dialect::Challenge:
        return kOob + "rcon " +
               QByteArray::number(s.challengeFor(QHostAddress::LocalHost).value_or(0)) + " \"" +
               kPassword.toUtf8() + "\" " + command;
    case Dialect::Plain:
        break;
    }
    return kOob + "rcon \"" + kPassword.toUtf8() + "\" " + command;
}

// What the server received, less the console's own quiet queries for names
// to complete and its quiet reads of the player table, which may go out at
// any time after connecting.
QList<QByteArray> receivedCommands(const PracticeServer& s) {
    QList<QByteArray> out;
    for (const QByteArray& d : s.received()) {
        const bool tableRead = d.endsWith(" status") || d.endsWith(" users") ||
                               d.endsWith("\"status\"\r\n") || d.endsWith("\"users\"\r\n");
        if (!d.contains("cvarlist") && !d.contains("cmdlist") && !d.endsWith("challenge rcon\n") &&
            !tableRead)
            out << d;
    }
    return out;
}

void dialectTable() {
    QTest::addColumn<Dialect>("dialect");
    QTest::addColumn<bool>("chosen"); // named in the book rather than found
    for (const Dialect d : kAllDialects) {
        QTest::newRow(qPrintable(dialectName(d) + QStringLiteral(", found"))) << d << false;
        QTest::newRow(qPrintable(dialectName(d) + QStringLiteral(", chosen"))) << d << true;
    }
}

std::unique_ptr<ConsoleRig> rigFor(const Server& s, Dialect d, bool chosen,
                                   const QString& password = kPassword) {
    ConnTarget target = parseTarget(s.target(password));
    if (chosen)
        target.protocol = d;
    return std::make_unique<ConsoleRig>(target);
}

} // namespace

class TestDialects : public QObject {
    Q_OBJECT
private slots:
    void endToEnd_data() { dialectTable(); }
    void endToEnd() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, chosen);
        Server s(dialect);
        const int ann = s.server.addPlayer(QString::fromUtf8("Åsa"));
        auto rig = rigFor(s, dialect, chosen);
        rig->runSequence();
        ConsoleSession& session = rig->session();
        QCOMPARE(session.sequence().step(), Step::Finished);
        QCOMPARE(session.dialect(), std::optional<Dialect>(dialect));
        QCOMPARE(rig->lines().filter("!> Server speaks: ").size(), chosen ? 0 : 1);
        QCOMPARE(session.maps().stringList(), (QStringList{"crossfire", "datacore"}));
        QCOMPARE(rig->beeper.count, 0);

        // The server was told where to log: beside its other targets where it can.
        const QList<practice::Endpoint> targets = s.server.logTargets();
        QVERIFY(std::any_of(targets.cbegin(), targets.cend(), [&](const practice::Endpoint& e) {
            return e.port == rig->logs.port();
        }));
        const QString told = dialect == Dialect::Challenge ? "logaddress_add " : "logaddress ";
        QVERIFY(
            rig->lines().contains("<- " + told + "127.0.0.1 " + QString::number(rig->logs.port())));

        // The player list: from the users table, or the status table where the
        // server has no users, and from the log as players enter.
        QTRY_COMPARE(session.roster().count(), 1);
        QCOMPARE(session.roster().name(0), QString::fromUtf8("Åsa"));
        const int bob = s.server.addPlayer(QStringLiteral("Bob Smith"));
        QTRY_VERIFY(session.roster().findUserId(QString::number(bob)) >= 0);
        const int bobRow = session.roster().findUserId(QString::number(bob));
        QCOMPARE(session.roster().name(bobRow), QStringLiteral("Bob Smith"));
        QCOMPARE(session.roster().uniqueId(bobRow), s.server.player(bob)->uniqueId);
        s.server.playerSay(ann, QStringLiteral("hello there"));
        QTRY_VERIFY(anyLineHas(rig->chatPane()->lines(), QStringLiteral("hello there")));
        QVERIFY(rig->chatPane()->lines().last().startsWith(QString::fromUtf8("Åsa: ")));
        // Her row has her ids, from the users table or from that chat line.
        QCOMPARE(session.roster().findUserId(QString::number(ann)), 0);
        QCOMPARE(session.roster().uniqueId(0), s.server.player(ann)->uniqueId);

        // Map change, kick, ban: the exact datagrams of this dialect.
        s.server.clearRecords();
        rig->session().changeMap(QStringLiteral("datacore"));
        QTRY_COMPARE_WITH_TIMEOUT(receivedCommands(s.server).size(), 2, 5000);
        const QByteArray warning =
            dialect == Dialect::Plain
                ? QByteArray("say \"Changing map to: datacore, please stand by. . .\"")
                : QByteArray("say Changing map to: datacore, please stand by. . .");
        QCOMPARE(receivedCommands(s.server),
                 (QList<QByteArray>{request(s.server, dialect, warning),
                                    request(s.server, dialect, "changelevel datacore")}));
        // The players heard one message.
        QTRY_VERIFY(!s.server.players().isEmpty());
        s.server.clearRecords();
        const int row = session.roster().findUserId(QString::number(bob));
        rig->selectPlayer(row);
        const QByteArray bobId = s.server.player(bob)->uniqueId.toUtf8();
        if (dialect == Dialect::Plain) {
            // The open engine's banid takes no lasting id: the item is
            // disabled, and the kick goes by user id.
            QVERIFY(!rig->window->findChild<QAction*>(consoleNames::banAndKickAction)->isEnabled());
            rig->choose(consoleNames::banAndKickAction);
            rig->choose(consoleNames::kickAction);
            QTRY_COMPARE(receivedCommands(s.server).size(), 1);
            QCOMPARE(
                receivedCommands(s.server),
                QList<QByteArray>{request(s.server, dialect, "kick #" + QByteArray::number(bob))});
        } else {
            rig->choose(consoleNames::banAndKickAction);
            QTRY_COMPARE(receivedCommands(s.server).size(), 3);
            QCOMPARE(
                receivedCommands(s.server),
                (QList<QByteArray>{request(s.server, dialect, "banid 0 " + bobId),
                                   request(s.server, dialect, "kick #" + QByteArray::number(bob)),
                                   request(s.server, dialect, "writeid")}));
        }
        QTRY_VERIFY(session.roster().findUserId(QString::number(bob)) < 0);

        // Closing takes this console off the server's log targets.
        const quint16 logPort = rig->logs.port();
        rig->window->close();
        auto stillTarget = [&] {
            const QList<practice::Endpoint> now = s.server.logTargets();
            return std::any_of(now.cbegin(), now.cend(),
                               [&](const practice::Endpoint& e) { return e.port == logPort; });
        };
        QTRY_VERIFY(!stillTarget());
    }

    // The open engine's players already in the game at connect are listed by
    // name: kicked by name at once, by user id once a line of theirs gives
    // their ids. Its banid takes no lasting id: the ban by id stays disabled.
    void plainPlayersAtConnect_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("found") << false;
        QTest::newRow("chosen") << true;
    }
    void plainPlayersAtConnect() {
        QFETCH(bool, chosen);
        Server s(Dialect::Plain);
        const int bob = s.server.addPlayer(QStringLiteral("Bob Smith"));
        const int ann = s.server.addPlayer(QStringLiteral("Ann"));
        auto rig = rigFor(s, Dialect::Plain, chosen);
        rig->runSequence();
        ConsoleSession& session = rig->session();
        QCOMPARE(session.sequence().step(), Step::Finished);
        QTRY_COMPARE(session.roster().count(), 2);
        QCOMPARE(session.roster().names(), (QStringList{"Bob Smith", "Ann"}));
        QCOMPARE(session.roster().userId(0), QString());

        s.server.clearRecords();
        rig->selectPlayer(0);
        rig->choose(consoleNames::kickAction);
        QTRY_COMPARE(receivedCommands(s.server).size(), 1);
        QCOMPARE(receivedCommands(s.server).first(),
                 request(s.server, Dialect::Plain, "kick \"Bob Smith\""));
        QTRY_VERIFY(!s.server.player(bob));
        QTRY_COMPARE(session.roster().names(), QStringList{"Ann"});

        // Disabled, and nothing goes out.
        s.server.clearRecords();
        rig->selectPlayer(0);
        auto* ban = rig->window->findChild<QAction*>(consoleNames::banAndKickAction);
        QVERIFY(!ban->isEnabled());
        QVERIFY(ban->toolTip().startsWith("This server bans by id only players in the game"));
        rig->choose(consoleNames::banAndKickAction);
        QTest::qWait(100);
        QCOMPARE(receivedCommands(s.server), QList<QByteArray>{});

        s.server.playerSay(ann, QStringLiteral("hi"));
        QTRY_COMPARE(session.roster().userId(0), QString::number(ann));
        const QByteArray annId = s.server.player(ann)->uniqueId.toUtf8();
        QCOMPARE(session.roster().uniqueId(0).toUtf8(), annId);
        rig->selectPlayer(0);
        QVERIFY(!ban->isEnabled());
        rig->choose(consoleNames::kickAction);
        QTRY_COMPARE(receivedCommands(s.server).size(), 1);
        QCOMPARE(receivedCommands(s.server),
                 QList<QByteArray>{
                     request(s.server, Dialect::Plain, "kick #" + QByteArray::number(ann))});
        QTRY_COMPARE(session.roster().count(), 0);
    }

    // A wrong password is tried once and never again.
    void wrongPassword_data() { dialectTable(); }
    void wrongPassword() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, chosen);
        Server s(dialect);
        auto rig = rigFor(s, dialect, chosen, QStringLiteral("not-it"));
        rig->runSequence();
        QCOMPARE(rig->session().sequence().step(), Step::Failed);
        const QStringList lines = rig->lines();
        if (dialect == Dialect::Plain) {
            QCOMPARE(lines.mid(lines.size() - 2),
                     (QStringList{"!> No response!",
                                  "!> A server without rcon challenge does not answer a wrong "
                                  "password: check the password"}));
        } else {
            QCOMPARE(lines.last(), QStringLiteral("!> Bad rcon!"));
        }
        QCOMPARE(rig->beeper.count, 1);
        QTest::qWait(200);
        // Requests the server weighed as a password: with a valid challenge in
        // the challenge dialect, every request in the others.
        int tries = 0;
        const auto challenge = s.server.challengeFor(QHostAddress::LocalHost);
        for (const practice::ReceivedRequest& r : s.server.requests()) {
            if (r.kind != practice::ReceivedRequest::Kind::Rcon)
                continue;
            if (dialect == Dialect::Challenge &&
                (!challenge || r.challenge != QString::number(*challenge)))
                continue;
            ++tries;
        }
        QCOMPARE(tries, 1);
    }

    // The Steam-era engine's two-line refusals are refusals.
    void twoLineRefusals_data() {
        QTest::addColumn<bool>("noPasswordSet");
        QTest::newRow("no password set") << true;
        QTest::newRow("no privilege") << false;
    }
    void twoLineRefusals() {
        QFETCH(bool, noPasswordSet);
        Server s(Dialect::Challenge);
        if (noPasswordSet)
            s.server.setPassword(QString());
        else
            s.server.setRconPrivileged(false);
        ConnTarget target = parseTarget(s.target());
        target.protocol = Dialect::Challenge;
        ConsoleRig rig(target);
        rig.runSequence();
        QCOMPARE(rig.lines().last(), QStringLiteral("!> Bad rcon!"));
        QVERIFY(!rig.lines().contains("-> Good rcon :}"));
    }

    // A stale challenge gets one fresh challenge and one resend, never more.
    void staleChallenge() {
        Server s(Dialect::Challenge);
        ConnTarget target = parseTarget(s.target());
        target.protocol = Dialect::Challenge;
        ConsoleRig rig(target);
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Finished);

        s.server.renewChallenges();
        s.server.clearRecords();
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("-> hostname:")));
        QVERIFY(rig.lines().contains("!> Bad challenge."));
        QCOMPARE(s.server.commands().filter("status").size(), 2);

        // A server whose challenge goes stale again at once: one resend only.
        connect(&s.server, &PracticeServer::commandReceived, &s.server,
                [&s] { s.server.renewChallenges(); });
        s.server.renewChallenges();
        s.server.clearRecords();
        rig.session().send(QStringLiteral("echo one"));
        QTest::qWait(500);
        // The command and one resend, nothing more.
        int sent = 0;
        for (const practice::ReceivedRequest& r : s.server.requests())
            sent += r.command == u"echo one" ? 1 : 0;
        QCOMPARE(sent, 2);
    }

    // An answer too long for one datagram comes in pieces and is read whole.
    void splitAnswerJoined() {
        Server s(Dialect::Challenge);
        QStringList many;
        for (int i = 0; i < 120; ++i)
            many << QStringLiteral("map_number_%1").arg(i);
        s.server.setMaps(many);
        ConnTarget target = parseTarget(s.target());
        ConsoleRig rig(target);
        rig.runSequence();
        s.server.splitNextAnswer(300);
        rig.session().send(QStringLiteral("maps *"));
        QTRY_COMPARE(rig.session().maps().rowCount(), 120);
        QCOMPARE(rig.session().maps().stringList(), many);
    }

    // The password never reaches a pane, not even through the server's own
    // "Rcon:" log line that repeats each request.
    void passwordNeverShown_data() { dialectTable(); }
    void passwordNeverShown() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, chosen);
        Server s(dialect);
        auto rig = rigFor(s, dialect, chosen);
        rig->runSequence();
        rig->session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig->lines(), QStringLiteral("Rcon")));
        // Only the password word goes: the 2000-era engine logs the command
        // alone, whose words all stay.
        rig->session().send(QStringLiteral("say hello there"));
        const auto loggedWhole = [&] {
            const QStringList lines = rig->lines();
            return std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
                return l.contains(u"Rcon: \"") && l.contains(u"say hello there");
            });
        };
        QTRY_VERIFY2(loggedWhole(), qPrintable(rig->lines().join('\n')));
        QTest::qWait(200);
        QVERIFY2(!anyLineHas(rig->lines(), kPassword), qPrintable(rig->lines().join('\n')));
        // The Steam-era engine repeats the whole request, password and all.
        if (dialect == Dialect::Challenge)
            QVERIFY(anyLineHas(rig->lines(), QStringLiteral("\"***\"")));
    }

    // With a log secret, only datagrams that carry it are believed.
    void logSecret() {
        Server s(Dialect::Challenge);
        s.server.setLogSecret(QStringLiteral("777"));
        ConnTarget target = parseTarget(s.target());
        target.logSecret = QStringLiteral("777");
        ConsoleRig rig(target);
        rig.runSequence();
        QCOMPARE(rig.session().sequence().step(), Step::Finished);
        const int bob = s.server.addPlayer(QStringLiteral("Bob"));
        QTRY_VERIFY(rig.session().roster().findUserId(QString::number(bob)) >= 0);
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("S777")));
        // A forged line without the secret, from the server's own address and port.
        s.server.injectLog(kOob +
                           "log L 12/17/2026 - 10:00:00: \"Eve<66><STEAM_0:0:66><>\" "
                           "entered the game\n" +
                           '\0');
        s.server.injectLog(kOob +
                           "S777L 12/17/2026 - 10:00:01: \"Real<67><STEAM_0:0:67><>\" "
                           "entered the game\n" +
                           '\0');
        QTRY_VERIFY(rig.session().roster().findUserId("67") >= 0);
        QCOMPARE(rig.session().roster().findUserId("66"), -1);
    }

    // The plain engine's colour codes never show as carets.
    void plainColourCodes() {
        Server s(Dialect::Plain);
        ConsoleRig rig(s.target());
        rig.runSequence();
        rig.session().send(QStringLiteral("nosuchcommand"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("Unknown command")));
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("^")));
    }

    // A map whose name the Steam-era engine's tokenizer would cut goes in
    // quotes, and the server changes to that map, not to the one its cut
    // name would be; the 2000-era request cannot quote it, so it is refused
    // in red before anyone is asked or warned.
    void listedMapDoubleClicked_data() { dialectTable(); }
    void listedMapDoubleClicked() {
        QFETCH(Dialect, dialect);
        QFETCH(bool, chosen);
        Server s(dialect);
        s.server.setMaps({QStringLiteral("fy_pool"), QStringLiteral("fy_pool(1)")});
        auto rig = rigFor(s, dialect, chosen);
        rig->runSequence();
        QCOMPARE(rig->session().maps().stringList(),
                 (QStringList{QStringLiteral("fy_pool"), QStringLiteral("fy_pool(1)")}));
        s.server.clearRecords();
        auto* maps = rig->find<QListView>(consoleNames::mapList);
        emit maps->doubleClicked(maps->model()->index(1, 0));
        if (dialect == Dialect::Classic) {
            QCOMPARE(rig->coloured().last(),
                     QStringLiteral("!> Not sent: the map name would be split by this server, "
                                    "whose requests cannot quote it|4"));
            QVERIFY(rig->dialogs.shown.empty());
            QTest::qWait(100);
            QVERIFY2(s.server.commands().filter(QStringLiteral("fy_pool")).isEmpty(),
                     qPrintable(s.server.commands().join('|')));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(receivedCommands(s.server).size(), 2, 5000);
        QCOMPARE(receivedCommands(s.server).last(),
                 request(s.server, dialect, "changelevel \"fy_pool(1)\""));
        QTRY_COMPARE(s.server.currentMap(), QStringLiteral("fy_pool(1)"));
    }

    // A new password or log secret typed on the command line: the server
    // holds what the console believes, or nothing goes. Against the Steam-era
    // engine, which splits a word at ':' and keeps a ';' in it.
    void newPasswordWithASemicolonNeverShown() {
        Server s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        rig.runSequence();
        rig.commandLine()->setText(QStringLiteral("rcon_password abc;defgh"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("took the new rcon password")));
        QCOMPARE(s.server.password(), QStringLiteral("abc;defgh"));
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("Rcon: \"rcon")));
        QTest::qWait(200);
        QVERIFY2(!anyLineHas(rig.lines(), QStringLiteral("defgh")),
                 qPrintable(rig.lines().join('\n')));
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("Bad rcon")));
    }

    void passwordSplitAtAColonNotSent() {
        Server s(Dialect::Challenge);
        ConsoleRig rig(s.target(Dialect::Challenge));
        rig.runSequence();
        rig.commandLine()->setText(QStringLiteral("rcon_password ab:cdefg"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QCOMPARE(rig.coloured().last(),
                 QStringLiteral("!> Not sent: rcon_password *** (the server would split the "
                                "value at ':'; put the value in double quotes)|4"));
        rig.session().send(QStringLiteral("status"));
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("players :")));
        QCOMPARE(s.server.password(), kPassword);
        QCOMPARE(rig.session().client().verdict(), RconClient::Verdict::Accepted);

        // In quotes the server holds the whole value, and so does the console.
        rig.commandLine()->setText(QStringLiteral("rcon_password \"ab:cdefg\""));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QTRY_VERIFY(anyLineHas(rig.lines(), QStringLiteral("took the new rcon password")));
        QCOMPARE(s.server.password(), QStringLiteral("ab:cdefg"));
        s.server.clearRecords();
        rig.session().send(QStringLiteral("echo still here"));
        QTRY_COMPARE(receivedCommands(s.server).size(), 1);
        for (const practice::ReceivedRequest& r : s.server.requests()) {
            if (r.command == u"echo still here")
                QCOMPARE(r.password, QStringLiteral("ab:cdefg"));
        }
        QTest::qWait(200);
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("Bad rcon")));
        QVERIFY(!anyLineHas(rig.lines(), QStringLiteral("cdefg")));
    }

    void logSecretSplitAtAColonNotSent() {
        Server s(Dialect::Challenge);
        s.server.setLogSecret(QStringLiteral("777"));
        ConnTarget target = s.target(Dialect::Challenge);
        target.logSecret = QStringLiteral("777");
        ConsoleRig rig(target);
        rig.runSequence();
        rig.commandLine()->setText(QStringLiteral("sv_logsecret 12:34"));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QVERIFY(rig.lines().last().startsWith(QStringLiteral("!> Not sent: sv_logsecret ")));
        QCOMPARE(s.server.cvar(QStringLiteral("sv_logsecret")), QStringLiteral("777"));
        const int bob = s.server.addPlayer(QStringLiteral("Bob"));
        QTRY_VERIFY(rig.session().roster().findUserId(QString::number(bob)) >= 0);

        // In quotes both ends hold the whole secret, and the log goes on.
        rig.commandLine()->setText(QStringLiteral("sv_logsecret \"12:34\""));
        QTest::keyClick(rig.commandLine(), Qt::Key_Return);
        QTRY_COMPARE(s.server.cvar(QStringLiteral("sv_logsecret")), QStringLiteral("12:34"));
        QTRY_COMPARE(rig.session().target().logSecret, QStringLiteral("12:34"));
        const int ann = s.server.addPlayer(QStringLiteral("Ann"));
        QTRY_VERIFY(rig.session().roster().findUserId(QString::number(ann)) >= 0);
    }

    // A map name that would carry a second command is refused, in red.
    void mapNameInjection() {
        Server s(Dialect::Classic);
        s.server.setMaps({QStringLiteral("crossfire;sv_gravity 100")});
        ConsoleRig rig(s.target());
        rig.runSequence();
        QCOMPARE(rig.session().maps().stringList(), QStringList{"crossfire;sv_gravity 100"});
        s.server.clearRecords();
        rig.session().changeMap(rig.session().maps().stringList().first());
        QCOMPARE(rig.coloured().last(), QStringLiteral("!> Not sent: the map name holds ;|4"));
        QVERIFY(rig.dialogs.shown.empty());
        QTest::qWait(100);
        // The console's quiet player read may go meanwhile; nothing of the
        // map change does.
        const QStringList sent = s.server.commands();
        QVERIFY2(sent.filter(QStringLiteral("crossfire")).isEmpty() &&
                     sent.filter(QStringLiteral("sv_gravity")).isEmpty() &&
                     sent.filter(QStringLiteral("say")).isEmpty(),
                 qPrintable(sent.join('|')));
    }
};

QTEST_MAIN(TestDialects)
#include "tst_dialects.moc"
