#include "practice/practiceserver.h"
#include "practice/udpclient.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using bw::cp1252::decode;
using bw::practice::PracticeServer;
using bw::test::answerText;
using bw::test::UdpClient;

namespace {

const QByteArray kFF(4, '\xff');

// The event text of one log datagram: FF FF FF FF "log L MM/DD/YYYY - HH:MM:SS: "
// event LF NUL. Anything else comes back as a description of what it was.
QString logEvent(const QByteArray& datagram) {
    static const QRegularExpression shape(
        QStringLiteral(
            "^\\x{ff}{4}log L \\d\\d/\\d\\d/\\d{4} - \\d\\d:\\d\\d:\\d\\d: (.*)\\n\\x{0}$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = shape.match(decode(datagram));
    if (!m.hasMatch())
        return QStringLiteral("<not a log line: %1>").arg(QString::fromLatin1(datagram.toHex(' ')));
    return m.captured(1);
}

} // namespace

class TestPracticeServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PracticeServer> server;
    std::unique_ptr<UdpClient> client;
    std::unique_ptr<UdpClient> logs;

    QString ask(const QString& command, const QString& password = "secret") {
        client->rcon(server->port(), password, command);
        return answerText(client->nextBytes());
    }
    QString from() const { return QStringLiteral("127.0.0.1:%1").arg(client->port()); }
    void startLogging() {
        QCOMPARE(ask(QStringLiteral("logaddress 127.0.0.1 %1").arg(logs->port())),
                 QStringLiteral("logaddress:  127.0.0.1:%1\n").arg(logs->port()));
        ask("log on");
        QVERIFY(server->loggingOn());
    }

private slots:
    void init() {
        server = std::make_unique<PracticeServer>();
        server->setPort(0);
        server->setPassword("secret");
        server->setMaps({"crossfire", "bounce"});
        QVERIFY(server->start());
        QVERIFY(server->port() != 0);
        client = std::make_unique<UdpClient>();
        logs = std::make_unique<UdpClient>();
    }
    void cleanup() {
        client.reset();
        logs.reset();
        server.reset();
    }

    void parseRequest_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("command");

        QTest::newRow("crlf") << kFF + "rcon \"pw\" \"users\"\r\n"
                              << true << "pw"
                              << "users";
        QTest::newRow("no line end") << kFF + "rcon \"pw\" \"users\"" << true << "pw"
                                     << "users";
        QTest::newRow("lf and nul") << kFF + "rcon \"pw\" \"users\"\n\0" << true << "pw"
                                    << "users";
        QTest::newRow("quotes inside") << kFF + "rcon \"pw\" \"say \"hi\"\"\r\n"
                                       << true << "pw"
                                       << "say \"hi\"";
        QTest::newRow("empty password") << kFF + "rcon \"\" \"users\"\r\n"
                                        << true << ""
                                        << "users";
        QTest::newRow("empty command") << kFF + "rcon \"pw\" \"\"\r\n"
                                       << true << "pw"
                                       << "";
        QTest::newRow("unquoted") << kFF + "rcon pw maps *\n"
                                  << true << "pw"
                                  << "maps *";
        QTest::newRow("cp1252") << kFF + "rcon \"p\xe9\" \"say Zo\xeb\"\r\n"
                                << true << QStringLiteral("p\u00e9")
                                << QStringLiteral("say Zo\u00eb");
        QTest::newRow("no header") << QByteArray("rcon \"pw\" \"users\"\r\n") << false << ""
                                   << "";
        QTest::newRow("other query") << kFF + "getstatus\n"
                                     << false << ""
                                     << "";
        QTest::newRow("rcon glued") << kFF + "rconx \"pw\" \"users\"" << false << ""
                                    << "";
        QTest::newRow("password unclosed") << kFF + "rcon \"pw users" << false << ""
                                           << "";
        QTest::newRow("nothing after rcon") << kFF + "rcon \r\n"
                                            << false << ""
                                            << "";
    }
    void parseRequest() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        const auto request = PracticeServer::parseRequest(datagram);
        QCOMPARE(request.has_value(), valid);
        if (valid) {
            QTEST(request->password, "password");
            QTEST(request->command, "command");
        }
    }

    void frameAnswer_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxText");
        QTest::addColumn<QList<QByteArray>>("pieces");

        QTest::newRow("fits") << QByteArray("a\nb\n") << 4 << QList<QByteArray>{"a\nb\n"};
        QTest::newRow("empty answer") << QByteArray() << 4 << QList<QByteArray>{""};
        QTest::newRow("split at line end")
            << QByteArray("aaa\nbbb\nc\n") << 6 << QList<QByteArray>{"aaa\n", "bbb\nc\n"};
        QTest::newRow("line longer than a datagram")
            << QByteArray("x\nabcdefgh\n") << 4 << QList<QByteArray>{"x\n", "abcd", "efgh", "\n"};
    }
    void frameAnswer() {
        QFETCH(QByteArray, text);
        QFETCH(int, maxText);
        QFETCH(QList<QByteArray>, pieces);
        QList<QByteArray> framed;
        for (const QByteArray& p : pieces)
            framed << kFF + 'l' + p + '\0';
        QCOMPARE(PracticeServer::frameAnswer(text, maxText), framed);
    }

    void password_data() {
        QTest::addColumn<QString>("serverPassword");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "secret"
                               << "secret" << true;
        QTest::newRow("wrong") << "secret"
                               << "guess" << false;
        QTest::newRow("case differs") << "secret"
                                      << "Secret" << false;
        QTest::newRow("empty sent") << "secret"
                                    << "" << false;
        // A server without an rcon password lets nobody in.
        QTest::newRow("none set") << ""
                                  << "" << false;
    }
    void password() {
        QFETCH(QString, serverPassword);
        QFETCH(QString, sent);
        QFETCH(bool, accepted);
        server->setPassword(serverPassword);
        const QString answer = ask("users", sent);
        if (accepted)
            QVERIFY(answer.startsWith("userid : uniqueid : name\n"));
        else
            QCOMPARE(answer, QStringLiteral("Bad rcon_password.\n"));
        QCOMPARE(server->commands(), QStringList{"users"});
        QCOMPARE(server->lastClient().port, client->port());
    }

    void usersTable() {
        QCOMPARE(ask("users"), QStringLiteral("userid : uniqueid : name\n"
                                              "------ : ---------: ----\n"
                                              "0 users\n"));
        server->addPlayer("Ann", "345");
        server->addPlayer(QStringLiteral("Zo\u00eb"));
        server->addPlayer("SnarkPitSurvivor", "1234567");
        client->rcon(server->port(), "secret", "users");
        const QByteArray raw = client->nextBytes();
        QCOMPARE(answerText(raw), QStringLiteral("userid : uniqueid : name\n"
                                                 "------ : ---------: ----\n"
                                                 "     1 : 345 : Ann\n"
                                                 "     2 : 346 : Zo\u00eb\n"
                                                 "     3 : 1234567 : SnarkPitSurvivor\n"
                                                 "3 users\n"));
        QVERIFY(raw.contains("Zo\xeb\n")); // one byte on the wire
    }

    void mapsAnswer_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("all") << "maps *"
                             << "\nDir:  valve\n-------------\n"
                                "(fs) maps/crossfire.bsp\n(fs) maps/bounce.bsp\n";
        QTest::newRow("some") << "maps cross"
                              << "\nDir:  valve\n-------------\n(fs) maps/crossfire.bsp\n";
        QTest::newRow("no argument") << "maps"
                                     << "Usage:  maps <substring>\nmaps * for full listing\n";
    }
    void mapsAnswer() {
        QFETCH(QString, command);
        QTEST(ask(command), "answer");
    }

    void longAnswerIsSplitAtLineEnds() {
        QStringList maps;
        QString expected = "\nDir:  valve\n-------------\n";
        for (int i = 0; i < 200; ++i) {
            maps << QStringLiteral("a_rather_long_map_name_%1").arg(i, 3, 10, QChar('0'));
            expected += QStringLiteral("(fs) maps/%1.bsp\n").arg(maps.last());
        }
        server->setMaps(maps);
        client->rcon(server->port(), "secret", "maps *");

        QString joined;
        int datagrams = 0;
        while (joined.size() < expected.size()) {
            const QByteArray raw = client->nextBytes();
            QVERIFY2(!raw.isEmpty(), "answer stopped early");
            QVERIFY(raw.size() <= PracticeServer::kMaxAnswerText + 6);
            const QString piece = answerText(raw);
            QVERIFY2(piece.endsWith('\n'), qPrintable(piece.right(40)));
            joined += piece;
            ++datagrams;
        }
        QCOMPARE(joined, expected);
        QVERIFY(datagrams >= expected.size() / PracticeServer::kMaxAnswerText + 1);
    }

    void logDatagrams() {
        server->addPlayer("Early"); // before logging: not sent anywhere
        startLogging();
        QCOMPARE(server->logAddress().port, logs->port());

        ask("say hello there");
        const int ann = server->addPlayer(QStringLiteral("Zo\u00eb"), "345");
        server->playerSay(ann, "hi", false);
        server->playerSay(ann, "cover me", true);
        ask("changelevel bounce");
        ask("users", "wrong-guess");
        server->removePlayer(ann);

        const QStringList expected = {
            QStringLiteral("Rcon: \"say hello there\" from \"%1\"").arg(from()),
            "Server say \"hello there\"",
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" has entered the game"),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" say \"hi\""),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" say_team \"cover me\""),
            QStringLiteral("Rcon: \"changelevel bounce\" from \"%1\"").arg(from()),
            "Started map \"bounce\"",
            QStringLiteral("Bad Rcon from \"%1\"").arg(from()),
            QStringLiteral("\"Zo\u00eb<2><WON:345>\" disconnected"),
        };
        for (const QString& event : expected) {
            const auto d = logs->next();
            QVERIFY2(d, qPrintable("missing: " + event));
            QCOMPARE(logEvent(d->data()), event);
            QCOMPARE(d->senderPort(), server->port()); // from the rcon port itself
            QVERIFY(!d->data().contains("wrong-guess"));
        }
        QVERIFY(!logs->next(50));
    }

    void logOffStopsLogging() {
        startLogging();
        ask("log off");
        QVERIFY(!server->loggingOn());
        // The command is logged before it runs, as the last line of the log.
        QCOMPARE(logEvent(logs->nextBytes()),
                 QStringLiteral("Rcon: \"log off\" from \"%1\"").arg(from()));
        server->addPlayer("Quiet");
        QVERIFY(server->injectLog("marker"));
        QCOMPARE(logs->nextBytes(), QByteArray("marker"));
    }

    void kick_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("by id") << "kick #1"
                               << "Kicked Ann\n"
                               << true;
        QTest::newRow("spaced id") << "kick # 1"
                                   << "Kicked Ann\n"
                                   << true;
        QTest::newRow("by name") << "kick Ann"
                                 << "Kicked Ann\n"
                                 << true;
        QTest::newRow("unknown id") << "kick #99"
                                    << "kick:  no player #99 on the server\n"
                                    << false;
        QTest::newRow("not a number") << "kick #x1"
                                      << "kick:  no player #x1 on the server\n"
                                      << false;
        QTest::newRow("nobody") << "kick"
                                << "Usage:  kick < name > | < # userid >\n"
                                << false;
    }
    void kick() {
        QFETCH(QString, command);
        QFETCH(bool, kicked);
        server->addPlayer("Ann", "345");
        server->addPlayer("Bob", "346");
        startLogging();

        QTEST(ask(command), "answer");
        QCOMPARE(server->players().size(), kicked ? 1 : 2);
        QCOMPARE(server->players().last().name, QStringLiteral("Bob"));

        QCOMPARE(logEvent(logs->nextBytes()),
                 QStringLiteral("Rcon: \"%1\" from \"%2\"").arg(command, from()));
        if (kicked)
            QCOMPARE(logEvent(logs->nextBytes()),
                     QStringLiteral("\"Ann<1><WON:345>\" disconnected"));
        QVERIFY(!logs->next(50));
    }

    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("bans");

        QTest::newRow("changelevel") << "changelevel bounce"
                                     << ""
                                     << "bounce" << QStringList();
        QTest::newRow("changelevel unknown")
            << "changelevel nowhere"
            << "changelevel:  map \"nowhere\" not found on server\n"
            << "crossfire" << QStringList();
        QTest::newRow("banid") << "banid 0 345"
                               << "Ban added for 345, permanently\n"
                               << "crossfire" << QStringList{"345"};
        QTest::newRow("banid twice") << "banid 0 345; banid 0 345"
                                     << "Ban added for 345, permanently\n"
                                        "Ban added for 345, permanently\n"
                                     << "crossfire" << QStringList{"345"};
        QTest::newRow("banid bad") << "banid 345"
                                   << "Usage:  banid <minutes> <uniqueid or #userid> { kick }\n"
                                   << "crossfire" << QStringList();
        QTest::newRow("cvar read") << "sv_gravity"
                                   << "\"sv_gravity\" is \"800\"\n"
                                   << "crossfire" << QStringList();
        QTest::newRow("cvar set then read") << "sv_gravity 100;sv_gravity"
                                            << "\"sv_gravity\" is \"100\"\n"
                                            << "crossfire" << QStringList();
        QTest::newRow("unknown") << "sv_cheats 1"
                                 << "Unknown command \"sv_cheats\"\n"
                                 << "crossfire" << QStringList();
        QTest::newRow("logaddress bad") << "logaddress here 27776"
                                        << "logaddress:  usage\nlogaddress ip port\n"
                                        << "crossfire" << QStringList();
        QTest::newRow("say answers nothing") << "say hi"
                                             << ""
                                             << "crossfire" << QStringList();
    }
    void commands() {
        QFETCH(QString, command);
        QTEST(ask(command), "answer");
        QTEST(server->currentMap(), "map");
        QTEST(server->bans(), "bans");
    }

    void dropAnswers() {
        server->setDropAnswers(true);
        QSignalSpy seen(server.get(), &PracticeServer::commandReceived);
        client->rcon(server->port(), "secret", "users");
        QVERIFY(seen.wait());
        QCOMPARE(server->received().size(), 1);
        QCOMPARE(server->commands(), QStringList{"users"});

        server->setDropAnswers(false);
        // The first answer to arrive is to the second command: the first got none.
        QCOMPARE(ask("sv_gravity"), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
    }

    void answerDelay() {
        server->setAnswerDelay(400);
        QSignalSpy seen(server.get(), &PracticeServer::commandReceived);
        QElapsedTimer clock;
        clock.start();
        client->rcon(server->port(), "secret", "users");
        QVERIFY(seen.wait());
        server->setAnswerDelay(0);

        QCOMPARE(ask("sv_gravity"), QStringLiteral("\"sv_gravity\" is \"800\"\n"));
        QVERIFY(answerText(client->nextBytes()).startsWith("userid"));
        QVERIFY(clock.elapsed() >= 300);
    }

    void mapAnswerDropCount() {
        server->setMapAnswerDropCount(1);
        client->rcon(server->port(), "secret", "maps *");
        QVERIFY(ask("users").startsWith("userid")); // the maps answer never came
        QVERIFY(ask("maps *").contains("(fs) maps/crossfire.bsp\n"));
    }

    void unreachableLogAddressKeepsServing_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("closed loopback port") << "127.0.0.1";
        // Refused by the socket itself: nothing leaves the machine.
        QTest::newRow("broadcast, not allowed on this socket") << "255.255.255.255";
    }
    void unreachableLogAddressKeepsServing() {
        QFETCH(QString, address);
        quint16 closed = 0;
        {
            UdpClient gone;
            closed = gone.port();
        }
        ask(QStringLiteral("logaddress %1 %2").arg(address).arg(closed));
        ask("log on");
        for (int i = 0; i < 5; ++i)
            server->playerSay(server->addPlayer(QStringLiteral("P%1").arg(i)), "hello", false);
        QVERIFY(ask("users").endsWith("5 users\n"));
        QVERIFY(ask("maps *").contains("bounce"));
    }

    void injectRawBytes() {
        QVERIFY(!server->injectAnswer("too early")); // no client yet
        ask("users");
        const QByteArray odd = QByteArray("\xff\xff\xff\xffl half a line", 17);
        QVERIFY(server->injectAnswer(odd));
        QCOMPARE(client->nextBytes(), odd);

        QVERIFY(!server->injectLog("nowhere yet"));
        startLogging();
        QVERIFY(server->injectLog("raw\r\n)\"x"));
        QCOMPARE(logs->nextBytes(), QByteArray("raw\r\n)\"x"));
        UdpClient other;
        QVERIFY(server->injectLog("direct", QHostAddress::LocalHost, other.port()));
        QCOMPARE(other.nextBytes(), QByteArray("direct"));
    }

    void busyPortFailsToStart() {
        PracticeServer second;
        second.setPort(server->port());
        QVERIFY(!second.start());
        QVERIFY(!second.errorString().isEmpty());
        QCOMPARE(second.port(), quint16(0));
        QVERIFY(ask("users").startsWith("userid")); // the first one still serves
    }
};

QTEST_GUILESS_MAIN(TestPracticeServer)
#include "tst_practiceserver.moc"
