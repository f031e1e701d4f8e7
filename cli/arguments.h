#pragma once

#include "wire/dialect.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace bw::cli {

// What the command line asks for, before anything is read from disk or the
// environment.
struct Options {
    QString server; // an address book entry's name; empty with --host
    QString host;
    QString port = QStringLiteral("27015");
    QString passwordFile;
    std::optional<Dialect> dialect; // none: found by asking the server
    // Empty: the commands come from standard input.
    QStringList commands;
    std::chrono::milliseconds timeout{5000};
    bool quiet = false;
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

// Why `command` may not be sent, or nothing when it may. A line end would end
// the request early and a NUL cut it, whatever the dialect.
std::optional<QString> commandProblem(const QString& command);

// Standard input as commands: one a line, CR LF or LF, blank lines skipped.
QStringList commandsFromInput(const QByteArray& input);

} // namespace bw::cli
