#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>

namespace bw {

// The words the command line handles itself. Typed alone, exactly and with
// case significant, they never reach the server; anything else is sent.
enum class LocalCommand {
    About,     // the about box
    Text,      // the chat pane alone
    All,       // the main pane again
    Book,      // the address book
    Reconnect, // the connection sequence again
    Bans,      // the server's ban lists
    Help,      // this table, in the main pane
};

struct LocalCommandEntry {
    LocalCommand command;
    QStringView word;
    QStringView help; // one line: what it does
};

// Every local command, in the order help lists them. The command line, Tab
// completion, the startup notice and help all read this one table.
std::span<const LocalCommandEntry> localCommands();

// The local command a whole command line names, if it names one.
std::optional<LocalCommand> localCommandFor(const QString& line);

// The words alone, in the table's order.
QStringList localCommandWords();

// The line the console shows when it opens: the words, and where to learn more.
QString localCommandsNotice();

// What help shows: a title line, then one line per command.
QStringList localCommandsHelp();

} // namespace bw
