/*
 * Turns the program's arguments into a Parsed value, and text from standard input into commands.
 * parseArguments first looks for a password option, then lets QCommandLineParser split the words,
 * then checks combinations and values; the first problem found ends it with a refusal. Help and
 * version leave before those later checks. An empty command list tells the caller to read standard
 * input and pass it to commandsFromInput, which splits the text but does not run commandProblem on
 * it, so the caller has to.
 */
#include "cli/arguments.h"

#include <QCommandLineParser>
#include <cmath>

namespace bw::cli {

namespace {

const QString kAuto = QStringLiteral("auto");

// Two layers of optional keep three results apart. An empty outer one is an unknown name, an empty
// inner one is "auto", and a full inner one is a named dialect.
std::optional<std::optional<Dialect>> dialectNamed(const QString& name) {
    if (name.compare(kAuto, Qt::CaseInsensitive) == 0)
        return std::optional<Dialect>();
    // The inner optional is returned only when it holds a dialect. Returned empty, it would be
    // wrapped in a full outer one and an unknown name would pass as "auto".
    if (const std::optional<Dialect> d = dialectFromName(name))
        return d;
    return std::nullopt;
}

bool isPort(const QString& text) {
    // Five characters hold the largest port, and the cap also keeps toInt() below from
    // overflowing.
    if (text.isEmpty() || text.size() > 5)
        return false;
    // The digits are checked by hand because toInt() would also take a sign, as in "+80".
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Five digits can still be out of range: "70000" gets this far and fails, while "00080" passes
    // as 80.
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// A password option is refused however it was spelled, also when its value
// is missing, so the reason is what the user reads rather than a parse error.
bool asksForPassword(const QStringList& arguments) {
    // Starts at 1 to skip the program's name. The scan does not stop at the command's first word,
    // so "say --password" is refused too unless a "--" comes before it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--")
            return false;
        // The "=" is part of the prefix so that --password-file does not match.
        if (a == u"--password" || a.startsWith(QStringLiteral("--password=")))
            return true;
    }
    return false;
}

// The options in a refused result are not to be used: they are left at their defaults, whatever
// was parsed before the problem.
Parsed refused(const QString& error) {
    Parsed p;
    p.action = Parsed::Action::Refused;
    p.error = error;
    return p;
}

} // namespace

QString usageText() {
    // The defaults named in this text, port 27015 and 5 seconds, are written out by hand and must
    // change together with those in Options. The dialect names come from dialectWords, as in the
    // --dialect refusal, so the two lists agree.
    return QStringLiteral(
               "Usage: bellwick-rcon --server NAME [OPTION...] [COMMAND...]\n"
               "       bellwick-rcon --group NAME [--server NAME...] [OPTION...] [COMMAND...]\n"
               "       bellwick-rcon --host HOST [--port PORT] [--password-file FILE] [OPTION...] "
               "[COMMAND...]\n"
               "\n"
               "Sends rcon commands to a GoldSrc server and prints its answers.\n"
               "\n"
               "The command is the remaining arguments joined by blanks. -e gives one command\n"
               "and may be repeated. Without either, the commands are read from standard input,\n"
               "one a line; empty lines are skipped. The commands go out one after another: each\n"
               "answer is read until the server goes quiet, then the next command is sent.\n"
               "\n"
               "Server:\n"
               "  --server NAME         the address book entry of that name, with its password;\n"
               "                        repeat it for several servers\n"
               "  --group NAME          every address book entry in that group (may be repeated\n"
               "                        and combined with --server; each server once)\n"
               "  --host HOST           the server's host name or address\n"
               "  --port PORT           its port (default 27015)\n"
               "  --password-file FILE  the password is the first line of FILE; without this\n"
               "                        option it is taken from BELLWICK_RCON_PASSWORD\n"
               "  --dialect DIALECT     auto, %1 (default auto: the\n"
               "                        server is asked first, with a \"users\" command; with\n"
               "                        several servers, each entry's own dialect)\n"
               "\n"
               "Commands and output:\n"
               "  -e, --execute CMD     send CMD; repeat for several commands\n"
               "  --timeout SECONDS     how long to wait for each answer (default 5)\n"
               "  -q, --quiet           print nothing but errors\n"
               "  -h, --help            print this text and exit\n"
               "  --version             print the version and exit\n"
               "\n"
               "There is no --password option: other users of the machine can read the\n"
               "command line of a running program.\n"
               "\n"
               "Answers go to standard output, one line each, as the server sent them\n"
               "(UTF-8, colour codes removed); messages go to standard error. The password\n"
               "never appears in either.\n"
               "\n"
               "With several servers (--server more than once, or --group) the commands go to\n"
               "all of them at once, and every line printed starts with the server's name and\n"
               "\": \"; each server's lines are printed together once that server is done.\n"
               "\n"
               "Exit status (with several servers, the highest of theirs):\n"
               "  0  every command was answered\n"
               "  1  bad usage, or the server or password could not be found\n"
               "  2  the server refused the password (it is never tried again)\n"
               "  3  no answer came within the timeout, or nothing listens there\n")
        .arg(dialectWords(u", "));
}

Parsed parseArguments(const QStringList& arguments) {
    if (asksForPassword(arguments))
        return refused(QStringLiteral(
            "--password is refused: other users of this machine can read a program's command "
            "line. Put the password in a file for --password-file, or in "
            "BELLWICK_RCON_PASSWORD"));

    QCommandLineParser parser;
    // Letters after one dash are separate short options: "-qe status" is -q and then -e with the
    // value "status".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // What follows the command's first word belongs to the command: "say -x"
    // is not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // The descriptions stay empty because the help text is usageText, not one built by the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("NAME"));
    const QCommandLineOption group(QStringLiteral("group"), {}, QStringLiteral("NAME"));
    const QCommandLineOption host(QStringLiteral("host"), {}, QStringLiteral("HOST"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("PORT"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), {},
                                          QStringLiteral("FILE"));
    const QCommandLineOption dialect(QStringLiteral("dialect"), {}, QStringLiteral("DIALECT"));
    const QCommandLineOption execute({QStringLiteral("e"), QStringLiteral("execute")}, {},
                                     QStringLiteral("CMD"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, {});
    parser.addOptions(
        {help, version, server, group, host, port, passwordFile, dialect, execute, timeout, quiet});
    // parse() reports a bad option by returning false, where process() would print a message and
    // end the program itself.
    if (!parser.parse(arguments))
        return refused(parser.errorText());

    Parsed parsed;
    // Tested before the values are checked, so "--help --port 0" prints the help. An unknown
    // option has already been refused above, even next to --help.
    if (parser.isSet(help)) {
        parsed.action = Parsed::Action::Help;
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = Parsed::Action::Version;
        return parsed;
    }

    // Each of these once: a second value would silently win over the first.
    for (const QCommandLineOption* once : {&host, &port, &passwordFile, &dialect, &timeout}) {
        if (parser.values(*once).size() > 1)
            return refused(
                QStringLiteral("--%1 is given more than once").arg(once->names().last()));
    }

    Options& o = parsed.options;
    // Both lists keep the order of the command line and may hold the same name twice; resolveFleet
    // drops repeated servers.
    o.servers = parser.values(server);
    o.groups = parser.values(group);
    o.host = parser.value(host);
    for (const QString& name : std::as_const(o.servers)) {
        if (name.isEmpty())
            return refused(QStringLiteral("--server needs the name of an address book entry"));
    }
    for (const QString& name : std::as_const(o.groups)) {
        if (name.trimmed().isEmpty())
            return refused(QStringLiteral("--group needs the name of a group of the address book"));
    }
    // An empty --host must be caught here. The test below looks at the text alone, so next to
    // --server an empty host would count as not given.
    if (parser.isSet(host) && o.host.isEmpty())
        return refused(QStringLiteral("--host needs a host name or address"));
    const bool fromBook = !o.servers.isEmpty() || !o.groups.isEmpty();
    // Equal sides mean that both ways of naming a server were used, or neither was. With --server
    // and --host it compares true with true, with neither false with false.
    if (fromBook == !o.host.isEmpty())
        return refused(QStringLiteral(
            "name the server with either --server or --host (or the servers with --group)"));
    if (fromBook && (parser.isSet(port) || parser.isSet(passwordFile)))
        return refused(QStringLiteral(
            "--port and --password-file go with --host; an address book entry has its own"));
    // The port is replaced only when the option was given, so that the default in Options
    // survives.
    if (parser.isSet(port)) {
        o.port = parser.value(port);
        if (!isPort(o.port))
            return refused(QStringLiteral("--port must be a whole number from 1 to 65535"));
    }
    o.passwordFile = parser.value(passwordFile);
    // resolveTarget takes an empty file name to mean the environment variable, so an empty value
    // let through here would silently change where the password comes from.
    if (parser.isSet(passwordFile) && o.passwordFile.isEmpty())
        return refused(QStringLiteral("--password-file needs a file name"));

    if (parser.isSet(dialect)) {
        const auto named = dialectNamed(parser.value(dialect));
        if (!named)
            return refused(QStringLiteral("--dialect is one of auto, ") + dialectWords(u", "));
        // For "auto" this stores an empty dialect, the same as when the option is not given at
        // all.
        o.dialect = *named;
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        // At most a day: beyond that a wait is a mistake, not a timeout.
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
            return refused(QStringLiteral("--timeout is a number of seconds above 0"));
        // Rounded to whole milliseconds but never down to 0: 2.5 becomes 2500, while 0.0004 rounds
        // to 0 and is raised to 1.
        o.timeout = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    }
    o.quiet = parser.isSet(quiet);

    const QStringList words = parser.positionalArguments();
    if (parser.isSet(execute) && !words.isEmpty())
        return refused(QStringLiteral(
            "give the commands either with -e or as the remaining arguments, not both"));
    // Each -e value is a command of its own, in the order given. The remaining words make a single
    // command instead: say hello all becomes "say hello all".
    o.commands = parser.isSet(execute) ? parser.values(execute) : QStringList();
    if (!words.isEmpty())
        o.commands = {words.join(u' ')};
    // All commands are checked before the run begins, so a bad third command keeps the first two
    // from being sent as well.
    for (const QString& command : std::as_const(o.commands)) {
        if (const std::optional<QString> problem = commandProblem(command))
            return refused(*problem);
    }
    // A new Parsed starts out as Refused, so a successful path has to set its action explicitly.
    parsed.action = Parsed::Action::Run;
    return parsed;
}

QStringList commandsFromInput(const QByteArray& input) {
    QStringList commands;
    // The loop variable is a copy because chop() changes it. A newline at the end of the input
    // yields one last empty piece, which is skipped like a blank line.
    for (QByteArray line : input.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString command = QString::fromUtf8(line);
        // Trimming serves the test alone; a command that is kept retains its own leading and
        // trailing blanks.
        if (!command.trimmed().isEmpty())
            commands << command;
    }
    return commands;
}

} // namespace bw::cli
