#pragma once

#include "wire/dialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace bw {

// What Tab on the command line completes from.
struct CompletionSources {
    struct Player {
        QString name;
        QString uniqueId;
    };
    QStringList shortcuts;   // the shortcut list's rows, as they stand
    QStringList localWords;  // the words the command line handles itself
    QStringList serverNames; // the commands and variables the server listed
    QStringList maps;
    QList<Player> players;
    // The server's dialect decides whether an argument can be quoted; while
    // it is not known, completion is as strict as for the 2000-era dialect.
    std::optional<Dialect> dialect;
};

// The matches for the word the cursor ends, ignoring case, in the order the
// list shows them. Replacing [from, to) with one of `inserted` completes it.
struct Completion {
    int from = 0;
    int to = 0;
    QStringList shown;
    QStringList inserted;
    // The longest beginning all insertions share (in the first one's case).
    QString common;
    bool isEmpty() const { return inserted.isEmpty(); }
};

// The first word completes to a command or variable name (shortcuts, the
// local commands and what the server listed); the word after "changelevel"
// to a map; after "kick" to a player's name; the third word of "banid" to
// the unique id of the player whose name it begins. A name that stands alone
// as the only match gets the blank that a value follows, unless its shortcut
// row has none (a local command never has).
//
// Completion never composes a command that the server reads otherwise than
// the operator does: a map or player name goes in as the dialect's rule
// writes it (commandArgument: quoted when it holds a blank or a character the
// tokenizer splits off), and is not offered when the server would not read it
// back whole, as when it would need quotes the dialect cannot carry (the
// 2000-era one, or a dialect not yet known). A unique id goes in bare, as the
// ban action sends it, and is offered only when the same rule lets it go.
Completion complete(const QString& text, int cursor, const CompletionSources& sources);

} // namespace bw
