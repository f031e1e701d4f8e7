#pragma once

#include "cli/arguments.h"
#include "session/conntarget.h"
#include "session/fleetrun.h"

#include <QProcessEnvironment>
#include <optional>

namespace bw::cli {

inline constexpr char kPasswordVariable[] = "BELLWICK_RCON_PASSWORD";

struct Resolved {
    std::optional<ConnTarget> target;
    QString error; // when there is no target: why, one line
};

// The server and its password: the address book entry (its password opened
// with the user's key, as the window opens it), or --host and --port with the
// password from the file or the environment. The book is only read.
Resolved resolveTarget(const Options& options, const QProcessEnvironment& environment);

struct ResolvedFleet {
    // Each entry once: the --server ones in the order given, then the
    // entries of the --group ones in the book's order. An entry whose
    // password does not open or is missing is listed as not to be sent to.
    QList<FleetTarget> targets;
    QString error; // when there are no targets: why, one line
};

// The servers --server (several times) and --group name, from the book.
// A name no entry has, a name two entries share, and a group no entry is in
// are errors.
ResolvedFleet resolveFleet(const Options& options);

} // namespace bw::cli
