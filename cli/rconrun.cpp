/*
 * Links command runs to the printed output and the exit code. RconRun passes on the events of one
 * run as they arrive, while FleetPrinter prints a server's whole record when that server has
 * finished. Both emit finished with a code from exitCodeOf, so receivers should be connected
 * before start().
 */
#include "cli/rconrun.h"

#include <algorithm>

namespace bw::cli {

ExitCode exitCodeOf(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Answered:
        return Answered;
    case RunOutcome::Refused:
    case RunOutcome::RefusedBefore:
        return Refused;
    case RunOutcome::NoAnswer:
    case RunOutcome::Unreachable:
    case RunOutcome::HostNotFound:
    // A stopped run counts as one without an answer.
    case RunOutcome::Stopped:
        return NoAnswer;
    case RunOutcome::NotSent:
        return BadUsage;
    }
    // Reached only by a value outside the enumerators.
    return BadUsage;
}

RconRun::RconRun(HostLookup& lookup, Clock& clock, const ConnTarget& target,
                 const QStringList& commands, std::chrono::milliseconds timeout, Output& output,
                 QObject* parent)
    : QObject(parent), target_(target),
      run_(lookup, clock, output.secrets(), guard_, target, commands, timeout) {
    // The handlers keep a reference to output, which must outlive this object.
    connect(&run_, &CommandRun::dialectFound, this, [this, &output](Dialect d) {
        output.status(QStringLiteral("%1 speaks %2 rcon; --dialect %2 skips asking")
                          .arg(target_.hostPort(), dialectName(d)));
    });
    connect(&run_, &CommandRun::answered, this,
            [&output](int, const QStringList& lines) { output.answer(lines); });
    connect(&run_, &CommandRun::problem, this,
            [&output](const QString& words) { output.error(words); });
    connect(&run_, &CommandRun::finished, this,
            [this] { emit finished(exitCodeOf(run_.result().outcome)); });
}

FleetPrinter::FleetPrinter(HostLookup& lookup, Clock& clock, const QList<FleetTarget>& targets,
                           const QStringList& commands, std::chrono::milliseconds timeout,
                           Output& output, QObject* parent)
    : QObject(parent), output_(output), run_(lookup, clock, guard_, targets, commands, timeout) {
    // All passwords are registered before the run starts, so one server's lines are masked for the
    // others' passwords too.
    for (const FleetTarget& t : targets)
        output_.secrets().add(t.target.password);
    connect(&run_, &FleetRun::serverFinished, this, &FleetPrinter::print);
    // worst_ is read when the signal arrives, not when the connection is made.
    connect(&run_, &FleetRun::finished, this, [this] { emit finished(worst_); });
}

void FleetPrinter::print(int index) {
    const FleetRecord& r = run_.record(index);
    const QString prefix = r.name + QStringLiteral(": ");
    if (r.dialectFound && r.dialect)
        output_.status(prefix + QStringLiteral("%1 speaks %2 rcon; --dialect %2 skips asking")
                                    .arg(r.hostPort, dialectName(*r.dialect)));
    QStringList lines;
    for (const QString& line : r.lines)
        lines << prefix + line;
    output_.answer(lines);
    for (const QString& problem : r.problems)
        output_.error(prefix + problem);
    // Outcomes with codes 0, 3 and 2 leave 3, whatever order the servers finish in.
    worst_ = std::max<int>(worst_, exitCodeOf(r.outcome));
}

} // namespace bw::cli
