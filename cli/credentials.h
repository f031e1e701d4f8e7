#pragma once

#include "cli/arguments.h"
#include "session/conntarget.h"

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

} // namespace bw::cli
