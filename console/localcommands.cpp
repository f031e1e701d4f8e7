/*
 * Matches typed lines against one constant table of local commands and builds the notice and help
 * texts from it. Lookup only names the command; carrying it out is left to the caller. The table
 * is fixed at compile time, so the functions share no changing state and can be called in any
 * order.
 */
#include "console/localcommands.h"

#include <algorithm>
#include <array>

namespace bw {

namespace {

constexpr std::array kLocalCommands{
    LocalCommandEntry{LocalCommand::About, u"about", u"opens the about box"},
    LocalCommandEntry{LocalCommand::Text, u"text", u"shows the chat pane alone"},
    LocalCommandEntry{LocalCommand::All, u"all", u"shows the main pane again"},
    LocalCommandEntry{LocalCommand::Book, u"book",
                      u"brings the address book back to open another console (Ctrl+B)"},
    LocalCommandEntry{LocalCommand::Reconnect, u"reconnect",
                      u"runs the connection sequence again, asking for the password after a "
                      u"refusal"},
    LocalCommandEntry{LocalCommand::Bans, u"bans",
                      u"opens the server's ban lists, to see and lift bans (Ctrl+Shift+B)"},
    LocalCommandEntry{LocalCommand::Help, u"help", u"lists these local commands"},
};

} // namespace

// The span points into static storage, so it stays valid for the whole run.
std::span<const LocalCommandEntry> localCommands() {
    return kLocalCommands;
}

std::optional<LocalCommand> localCommandFor(const QString& line) {
    // Compares the whole line untrimmed, so "help" matches but "Help" and "help " do not.
    const auto found = std::find_if(kLocalCommands.begin(), kLocalCommands.end(),
                                    [&line](const LocalCommandEntry& e) { return line == e.word; });
    if (found == kLocalCommands.end())
        return std::nullopt;
    return found->command;
}

QStringList localCommandWords() {
    QStringList words;
    for (const LocalCommandEntry& e : kLocalCommands)
        words << e.word.toString();
    return words;
}

QString localCommandsNotice() {
    return QStringLiteral("Local commands: %1 (\"help\" says what each does)")
        .arg(localCommandWords().join(QStringLiteral(", ")));
}

QStringList localCommandsHelp() {
    // The longest word sets the column: "reconnect" makes it 9.
    qsizetype width = 0;
    for (const LocalCommandEntry& e : kLocalCommands)
        width = std::max(width, e.word.size());
    QStringList lines{QStringLiteral("Local commands, handled here and never sent to the server:")};
    // A negative field width pads on the right, so "text" gets five spaces and each help text
    // starts at column 2+9+2 = 13. The second arg call scans the text with the word already in it,
    // so a word must not contain a marker such as %1.
    for (const LocalCommandEntry& e : kLocalCommands)
        lines << QStringLiteral("  %1  %2").arg(e.word.toString(), -int(width)).arg(e.help);
    return lines;
}

} // namespace bw
