#pragma once

#include "cli/output.h"
#include "session/commandrun.h"
#include "session/fleetrun.h"
#include "session/passwordguard.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

namespace bw::cli {

// The exit codes; with several servers the run exits with the highest of
// theirs.
enum ExitCode : int {
    Answered = 0,
    BadUsage = 1,
    Refused = 2,
    NoAnswer = 3,
};

ExitCode exitCodeOf(RunOutcome outcome);

// One server: the command run's events printed as they come (answers to one
// stream, messages to the other), and its exit code once it has ended.
class RconRun : public QObject {
    Q_OBJECT
public:
    RconRun(HostLookup& lookup, Clock& clock, const ConnTarget& target, const QStringList& commands,
            std::chrono::milliseconds timeout, Output& output, QObject* parent = nullptr);

    void start() { run_.start(); }

signals:
    void finished(int exitCode);

private:
    ConnTarget target_;
    PasswordGuard guard_;
    CommandRun run_;
};

// Several servers at once: each server's lines are printed together, every
// one prefixed by the server's name, when that server has ended, so no two
// servers' lines mix within a server's share.
class FleetPrinter : public QObject {
    Q_OBJECT
public:
    FleetPrinter(HostLookup& lookup, Clock& clock, const QList<FleetTarget>& targets,
                 const QStringList& commands, std::chrono::milliseconds timeout, Output& output,
                 QObject* parent = nullptr);

    void start() { run_.start(); }

signals:
    void finished(int exitCode);

private:
    void print(int index);

    Output& output_;
    PasswordGuard guard_;
    FleetRun run_;
    int worst_ = Answered;
};

} // namespace bw::cli
