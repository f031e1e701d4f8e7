// bellwick-practice: a stand-in game server on 127.0.0.1 to try Bellwick
// against. It answers rcon the way one of three engine generations does (the
// Steam-era challenge rcon unless told otherwise), sends its log where
// "logaddress" points and, with --players, fills itself with chatting players.
// With --loss, --duplicate, --delay and --reorder its rcon traffic suffers as
// on a bad network. Lines typed on standard input move players by hand, change
// the password, renew the challenges and print counters; see "help".

#include "practice/practiceserver.h"
#include "practice/queryports.h"
#include "practice/simulation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using bw::practice::Dialect;
using bw::practice::PracticeServer;
using bw::practice::Simulation;

namespace {

// Sets up a practice server from the command line and then lets the Qt event loop drive it. main
// checks the options, configures and starts the server and any extra query ports, and then
// connects two further event sources: signals, which arrive through this socket pair, and standard
// input, whose lines go to runLine. Bad option values end the program with 2, a failed start with
// 1. The server and the simulation live on main's stack and are shared by reference with runLine.
// Both descriptors stay -1 until main creates the pair, which has to happen before the handlers
// are installed.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // The value of the byte carries no meaning; that the other end becomes readable is what wakes
    // the notifier in main.
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop does the rest.
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is buffered in blocks, so without the flush a program waiting for
    // the listening line might not see it for a long time.
    std::fflush(stdout);
}

const char* kHelp =
    "commands: join NAME | bot NAME | leave ID | say ID TEXT | team ID TEXT | "
    "rename ID NAME | map NAME | players | still | password NEW | restart | stats | "
    "quit";

// One line from standard input. Returns false when it asks us to stop.
bool runLine(PracticeServer& server, Simulation& simulation, const QString& line) {
    const QString verb = line.section(' ', 0, 0, QString::SectionSkipEmpty).toLower();
    // For "say 3 hello there" the verb is "say", the rest "3 hello there", the id "3" and the text
    // "hello there". Commands that take a name use the whole rest, so "join Big Bob" adds one
    // player called "Big Bob".
    const QString rest = line.section(' ', 1, -1, QString::SectionSkipEmpty);
    const QString id = rest.section(' ', 0, 0);
    const QString text = rest.section(' ', 1, -1);
    bool ok = false;
    // When the first word is not a plain number, `ok` stays false and the commands that need a
    // player id fall through to the help text. The id is typed without "#", although the replies
    // show it with one.
    const int number = id.toInt(&ok);

    if (verb.isEmpty())
        return true;
    if (verb == "quit" || verb == "exit")
        return false;
    if ((verb == "join" || verb == "bot") && !rest.isEmpty()) {
        const int userId = verb == "bot" ? server.addBot(rest) : server.addPlayer(rest);
        // A user id of 0 means the player was refused by a ban.
        say(userId == 0 ? QStringLiteral("%1 is banned").arg(rest)
                        : QStringLiteral("joined %1 as #%2").arg(rest, QString::number(userId)));
    } else if (verb == "rename" && ok && !text.isEmpty()) {
        if (!server.renamePlayer(number, text))
            say(QStringLiteral("no player #%1").arg(number));
    } else if (verb == "map" && !rest.isEmpty()) {
        if (!server.changeMap(rest))
            say(QStringLiteral("no map %1").arg(rest));
    } else if (verb == "leave" && ok) {
        say(server.removePlayer(number) ? QStringLiteral("#%1 left").arg(number)
                                        : QStringLiteral("no player #%1").arg(number));
    } else if ((verb == "say" || verb == "team") && ok && !text.isEmpty()) {
        // "say" and "team" share this branch; the last argument tells the server which of the two
        // was typed. A successful message prints nothing here.
        if (!server.playerSay(number, text, verb == "team"))
            say(QStringLiteral("no player #%1").arg(number));
    } else if (verb == "password" && !rest.isEmpty()) {
        server.setPassword(rest);
        say(QStringLiteral("password changed"));
    } else if (verb == "restart") {
        server.renewChallenges();
        say(QStringLiteral("challenges renewed"));
    } else if (verb == "stats") {
        for (const QString& stat : server.statsLines())
            say(stat);
    } else if (verb == "still") {
        // The simulated players stop coming and going, so a client's list can
        // be compared with the server's at leisure.
        simulation.stop();
        say(QStringLiteral("players still"));
    } else if (verb == "players") {
        // The id is filled in first and the name and unique id together in one pass, so a "%"
        // sequence in a name is not taken for a place to fill.
        for (const auto& p : server.players())
            say(QStringLiteral("#%1 %2 (%3)").arg(p.userId).arg(p.name, p.uniqueId));
        say(QStringLiteral("%1 players").arg(server.players().size()));
    } else {
        // Reached by unknown commands and also by known ones whose arguments are absent or
        // malformed, such as "leave Bob".
        say(QString::fromLatin1(kHelp));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("bellwick-practice");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A practice game server on 127.0.0.1 that answers rcon and sends its log.\n"
        "Dialects: challenge (Steam-era engine: \"challenge rcon\" first, Steam ids),\n"
        "plain (open engine: no challenge, \"print\" answers, silent on a bad password),\n"
        "classic (2000-era engine: rcon \"pw\" \"cmd\", WON ids, Windows-1252).");
    parser.addHelpOption();
    const QCommandLineOption portOpt("port", "UDP port to listen on (0: any free one).", "N",
                                     QString::number(PracticeServer::kDefaultPort));
    const QCommandLineOption passwordOpt("password", "The rcon password.", "P", "practice");
    const QCommandLineOption mapsOpt("maps", "Comma-separated map list.", "a,b,c",
                                     "crossfire,datacore,stalkyard,bounce,boot_camp,snark_pit,"
                                     "subtransit,undertow,gasworks,frenzy");
    const QCommandLineOption dialectOpt(
        "dialect", QStringLiteral("How to speak rcon: %1.").arg(bw::dialectWords(u", ")), "D",
        "challenge");
    const QCommandLineOption playersOpt("players", "Let simulated players join, chat and leave.");
    const QCommandLineOption seedOpt(
        "seed", "Seed for the simulated players, challenge numbers and network faults.", "N");
    const QCommandLineOption lossOpt(
        "loss", "Drop each rcon datagram, request or reply, with this chance (log lines never).",
        "PERCENT", "0");
    const QCommandLineOption duplicateOpt(
        "duplicate", "Send each rcon reply datagram twice with this chance.", "PERCENT", "0");
    const QCommandLineOption delayOpt(
        "delay", "Send each rcon reply datagram after a random delay of up to MS milliseconds.",
        "MS", "0");
    const QCommandLineOption reorderOpt(
        "reorder", "Hold an rcon reply datagram back until after the next one with this chance.",
        "PERCENT", "0");
    const QCommandLineOption renewOpt(
        "renew-challenge-every",
        "Give every address new challenge numbers every SECONDS; an old number is then "
        "refused with \"Bad challenge.\" (0: never).",
        "SECONDS", "0");
    const QCommandLineOption queryOpt(
        "query",
        QStringLiteral("How to answer the public server query on the game port: %1.")
            .arg(bw::practice::queryModeWords()),
        "MODE", "answer");
    const QCommandLineOption queryPortsOpt(
        "query-ports",
        "Also answer the server query, and nothing else, on N more ports the system "
        "chooses, each as a server of its own; their numbers are printed on one line.",
        "N", "0");
    const QCommandLineOption verboseOpt("verbose", "Print every command and log event.");
    const QCommandLineOption eofOpt("exit-on-eof", "Stop when standard input closes.");
    parser.addOptions({portOpt, passwordOpt, mapsOpt, dialectOpt, playersOpt, seedOpt, lossOpt,
                       duplicateOpt, delayOpt, reorderOpt, renewOpt, queryOpt, queryPortsOpt,
                       verboseOpt, eofOpt});
    // process() handles --help and unknown options itself by printing a message and ending the
    // program, so the code below only sees options that were declared above.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    // Text and negative numbers already fail in toUInt. The upper limit matters because the value
    // is later cast to quint16, where 65536 would turn into 0, which asks for any free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "bellwick-practice: bad --port\n");
        return 2;
    }
    const auto dialect = bw::practice::dialectFromName(parser.value(dialectOpt));
    if (!dialect) {
        std::fprintf(stderr, "bellwick-practice: bad --dialect (%s)\n",
                     qPrintable(bw::dialectWords(u", ")));
        return 2;
    }
    // Without --seed the clock supplies the value, cut to its low 32 bits, so each start normally
    // differs. The same number feeds both the server and the simulation.
    std::uint32_t seed = std::uint32_t(QDateTime::currentMSecsSinceEpoch());
    if (parser.isSet(seedOpt)) {
        seed = parser.value(seedOpt).toUInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "bellwick-practice: bad --seed\n");
            return 2;
        }
    }

    // Chances in percent, times as whole non-negative numbers; anything else
    // is a usage error rather than a fault the run would silently not have.
    auto percent = [&](const QCommandLineOption& option) -> std::optional<double> {
        bool valid = false;
        const double value = parser.value(option).toDouble(&valid);
        // Written as a negated range so that NaN is refused as well: both comparisons are false
        // for it, whereas a test for "below 0 or above 100" would let it through.
        if (!valid || !(value >= 0.0 && value <= 100.0))
            return std::nullopt;
        return value;
    };
    auto count = [&](const QCommandLineOption& option) -> std::optional<int> {
        bool valid = false;
        const int value = parser.value(option).toInt(&valid);
        // Numbers beyond the range of int fail the conversion and are refused like text.
        if (!valid || value < 0)
            return std::nullopt;
        return value;
    };
    const auto loss = percent(lossOpt);
    const auto duplicate = percent(duplicateOpt);
    const auto reorder = percent(reorderOpt);
    const auto delay = count(delayOpt);
    const auto renewEvery = count(renewOpt);
    const auto queryPorts = count(queryPortsOpt);
    const auto queryMode = bw::practice::queryModeFromName(parser.value(queryOpt));
    // All of these options are converted first and then checked in this order, so the first bad
    // one in the list is reported. The dereferences further down rely on this loop having returned
    // for an empty value.
    for (const auto& [valid, name] :
         {std::pair{loss.has_value(), "--loss (0 to 100)"},
          std::pair{duplicate.has_value(), "--duplicate (0 to 100)"},
          std::pair{reorder.has_value(), "--reorder (0 to 100)"},
          std::pair{delay.has_value(), "--delay (milliseconds)"},
          std::pair{renewEvery.has_value(), "--renew-challenge-every (seconds)"},
          std::pair{queryPorts.has_value(), "--query-ports (a count)"},
          std::pair{queryMode.has_value(),
                    "--query (answer, challenge, older, silent, hostile)"}}) {
        if (!valid) {
            std::fprintf(stderr, "bellwick-practice: bad %s\n", name);
            return 2;
        }
    }

    PracticeServer server;
    server.setSeed(seed);
    server.setLossPercent(*loss);
    server.setDuplicatePercent(*duplicate);
    server.setReorderPercent(*reorder);
    server.setRandomDelay(*delay);
    server.setChallengeRenewalInterval(*renewEvery);
    // A demo may run for days; keeping every datagram would only grow.
    server.setRecording(false);
    server.setDialect(*dialect);
    server.setPort(quint16(port));
    server.setPassword(parser.value(passwordOpt));
    server.setMaps(parser.value(mapsOpt).split(',', Qt::SkipEmptyParts));
    server.setQueryMode(*queryMode);
    // Everything above is configured before the socket opens, so the first request already meets
    // the chosen dialect, password and maps. A failure here comes from the system rather than from
    // the usage, hence 1 instead of 2.
    if (!server.start()) {
        std::fprintf(stderr, "bellwick-practice: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    bw::practice::QueryPorts fleet;
    fleet.setMode(*queryMode);
    // The extra ports come after the main server has started, because they are given its
    // queryInfo(). With a count of 0 the fleet is never started.
    if (*queryPorts > 0 && !fleet.start(*queryPorts, server.queryInfo())) {
        std::fprintf(stderr, "bellwick-practice: cannot listen on %d more ports: %s\n", *queryPorts,
                     qPrintable(fleet.errorString()));
        return 1;
    }

    // This must precede the sigaction calls: a signal arriving earlier would make the handler
    // write to descriptor -1, and the request to stop would be lost.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("bellwick-practice: socketpair");
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop, not in the handler, so calling into Qt is allowed here. The byte is
    // read first; left unread, it would keep the notifier firing.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets a read interrupted by one of these signals resume. Otherwise it could fail, and the
    // input code below takes any failed read for the end of input.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Started in the background from a terminal, a read would stop the whole
    // process; ignored, the read fails instead and we stop reading.
    std::signal(SIGTTIN, SIG_IGN);

    if (parser.isSet(verboseOpt)) {
        QObject::connect(&server, &PracticeServer::commandReceived, &app,
                         [](const QString& c) { say("rcon> " + c); });
        QObject::connect(&server, &PracticeServer::logged, &app,
                         [](const QString& e) { say("log> " + e); });
    }

    // Created even without --players, so that the "still" command has an object to stop. It is
    // declared after the server it refers to and is therefore destroyed before it.
    Simulation simulation(server, seed);
    if (parser.isSet(playersOpt))
        simulation.start();

    const bool exitOnEof = parser.isSet(eofOpt);
    // Keeps the bytes of an unfinished line between reads, since a read may end anywhere, even
    // inside a multi-byte character.
    QByteArray pending;
    QSocketNotifier* input = nullptr;
    // The call fails when standard input was closed before the start; then there is nothing to
    // watch and the server runs without typed commands.
    if (::fcntl(STDIN_FILENO, F_GETFD) != -1) {
        input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&] {
            char buffer[4096];
            const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // Zero is the end of input and a negative value a failed read; both are treated alike.
            // The notifier has to be switched off, as a descriptor at its end stays readable and
            // would fire without pause.
            if (n <= 0) {
                // Without a terminal (stdin from /dev/null) this comes at
                // once: the server keeps running unless told otherwise.
                input->setEnabled(false);
                if (exitOnEof)
                    app.quit();
                return;
            }
            pending.append(buffer, n);
            qsizetype end;
            // One read can bring several lines: "map frenzy\nstats\nqu" runs two commands and
            // leaves "qu" for the next read. Decoding waits for the full line, and trimming also
            // removes a carriage return.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
                pending.remove(0, end + 1);
                // Lines still waiting behind a "quit" are not run.
                if (!runLine(server, simulation, line)) {
                    app.quit();
                    return;
                }
            }
        });
    }

    // The seed is told so that a run with faults can be replayed.
    say(QStringLiteral("Practice server listening on 127.0.0.1:%1 (rcon password \"%2\", %3, "
                       "seed %4)")
            .arg(QString::number(server.port()), server.password(),
                 bw::practice::dialectName(server.dialect()), QString::number(seed)));

    // The system picks these port numbers, so printing them is how a user learns where to send
    // queries.
    if (!fleet.ports().isEmpty()) {
        QStringList ports;
        for (const quint16 p : fleet.ports())
            ports << QString::number(p);
        say(QStringLiteral("Query ports: %1").arg(ports.join(u' ')));
    }

    const int rc = app.exec();
    // The notifier's callback refers to locals of main such as `pending`. As a child of app it
    // would otherwise live until app is destroyed, after those locals are gone. Deleting a null
    // pointer is allowed when there was no input to watch.
    delete input;
    return rc;
}
