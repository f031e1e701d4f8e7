// bellwick-rcon: rcon from scripts and cron. It speaks to each server through
// the same rcon client as the window's consoles, so dialects, refusals and
// masking behave alike; what a console shows in its panes goes to the
// standard streams instead.

#include "cli/arguments.h"
#include "cli/credentials.h"
#include "cli/output.h"
#include "cli/rconrun.h"
#include "net/hostlookup.h"
#include "platform/clock.h"
#include "platform/processcontrol.h"

#include <bellwick/version.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using bw::ConnTarget;
using namespace bw::cli;

int main(int argc, char** argv) {
    bw::forbidCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bellwick-rcon"));

    const Parsed parsed = parseArguments(QCoreApplication::arguments());
    switch (parsed.action) {
    case Parsed::Action::Help:
        std::fputs(usageText().toUtf8().constData(), stdout);
        return Answered;
    case Parsed::Action::Version:
        std::printf("bellwick-rcon %s\n", bw::version::text);
        return Answered;
    case Parsed::Action::Refused:
        std::fprintf(stderr, "bellwick-rcon: %s\nTry 'bellwick-rcon --help'.\n",
                     parsed.error.toUtf8().constData());
        return BadUsage;
    case Parsed::Action::Run:
        break;
    }
    const Options& options = parsed.options;
    Output output(stdout, stderr, options.quiet);

    // One server prints as it goes; several print each server's share once
    // it is done, every line under the server's name.
    std::optional<ConnTarget> single;
    QList<bw::FleetTarget> fleet;
    if (options.fleet()) {
        const ResolvedFleet resolved = resolveFleet(options);
        if (resolved.targets.isEmpty()) {
            output.error(resolved.error);
            return BadUsage;
        }
        fleet = resolved.targets;
        for (const bw::FleetTarget& t : std::as_const(fleet))
            output.secrets().add(t.target.password);
    } else {
        const Resolved resolved = resolveTarget(options, QProcessEnvironment::systemEnvironment());
        if (!resolved.target) {
            output.error(resolved.error);
            return BadUsage;
        }
        single = resolved.target;
        output.secrets().add(single->password);
    }

    QStringList commands = options.commands;
    if (commands.isEmpty()) {
        if (::isatty(STDIN_FILENO))
            output.status(QStringLiteral("reading commands from standard input, one a line; "
                                         "Ctrl-D ends them"));
        // Read whole before the event loop starts: the commands go out one
        // answer at a time anyway, and nothing else runs yet.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            output.error(QStringLiteral("cannot read standard input"));
            return BadUsage;
        }
        commands = commandsFromInput(in.readAll());
        if (commands.isEmpty()) {
            output.error(QStringLiteral("no command given, and none on standard input"));
            return BadUsage;
        }
        for (const QString& command : std::as_const(commands)) {
            if (const std::optional<QString> problem = bw::commandProblem(command)) {
                output.error(*problem);
                return BadUsage;
            }
        }
    }

    bw::SystemClock clock;
    bw::QtHostLookup lookup;
    const auto exitWith = [](int code) { QCoreApplication::exit(code); };
    if (single) {
        RconRun run(lookup, clock, *single, commands, options.timeout, output);
        QObject::connect(&run, &RconRun::finished, &app, exitWith);
        QTimer::singleShot(0, &run, &RconRun::start);
        return QCoreApplication::exec();
    }
    FleetPrinter run(lookup, clock, fleet, commands, options.timeout, output);
    QObject::connect(&run, &FleetPrinter::finished, &app, exitWith);
    QTimer::singleShot(0, &run, &FleetPrinter::start);
    return QCoreApplication::exec();
}
