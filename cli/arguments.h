#pragma once

#include "wire/commandsafety.h"
#include "wire/dialect.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace bw::cli {

// What the command line asks for, before anything is read from disk or the
// environment.
struct Options {
    // Address book entries by name (--server, repeatable) and by group
    // (--group, repeatable); both empty with --host.
    QStringList servers;
    QStringList groups;
    QString host;
    QString port = QStringLiteral("27015");
    QString passwordFile;
    std::optional<Dialect> dialect; // none: found by asking the server
    // Empty: the commands come from standard input.
    QStringList commands;
    std::chrono::milliseconds timeout{5000};
    bool quiet = false;

    // More than one server may answer: every line is then prefixed by the
    // server's name.
    bool fleet() const { return servers.size() > 1 || !groups.isEmpty(); }
};

struct Parsed {
    enum class Action { Run, Help, Version, Refused };
    Action action = Action::Refused;
    Options options;
    QString error; // Refused only, one line, without the program's name
};

// `arguments` as QCoreApplication::arguments() gives them, program first.
Parsed parseArguments(const QStringList& arguments);

QString usageText();

// Standard input as commands: one a line, CR LF or LF, blank lines skipped.
QStringList commandsFromInput(const QByteArray& input);

} // namespace bw::cli
