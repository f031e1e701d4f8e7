#pragma once

#include "wire/dialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// A command line as a server of each dialect reads it: which commands it runs
// for one request and the words each is made of. Two things rest on it: every
// text the program composes into a command is written so that the server
// reads back that text and nothing else (commandArgument), and what a typed
// line gives the server's variables is taken from what the server will read,
// not from what the line looks like (readVariables).
namespace bw {

// One word of a command as the server's tokenizer made it.
struct CommandWord {
    QString text;
    // Where it stands in the text read: its first character (an opening
    // quote included) and just after its last.
    qsizetype from = 0;
    qsizetype to = 0;
};
using CommandWords = QList<CommandWord>;

// The commands a server of `dialect` runs for a request whose command is
// `command` (the text as it goes on the wire, read back), each as its words;
// a command without words is left out. The server stops at the first line end.
// None when what the server runs cannot be known: the 2000-era command
// travels inside the request's own quotes, which a '"' inside it would end.
std::optional<QList<CommandWords>> readCommand(Dialect dialect, QStringView command);

// `text` as it goes on the wire to a server of `dialect`, read back: a
// character the wire cannot carry comes back as the '?' sent for it.
QString wireText(Dialect dialect, QStringView text);

// What a text the program composes is in a command.
enum class ArgumentRole {
    // One argument: a map, a player's name, a user id, an address.
    Word,
    // The free text that ends a command: a message, a reason. Most servers
    // take the rest of the line as it is; one that quotes every word again
    // takes it as one quoted argument.
    Text,
    // A unique id after banid or removeid. It goes bare: the Steam-era engine
    // joins again the pieces its tokenizer cut at ':', so only letters,
    // digits, '_' and ':' keep it one id.
    SplitId,
};

// `text` written for a command to a server of `dialect` so that the server
// reads back exactly `text`; or, when it cannot be, why, in words that follow
// the name of what was to go ("the map name ..."): "holds ;, \"" for what no
// composed command may hold, "cannot be quoted", "would be split by this
// server, whose requests cannot quote it", "holds a blank".
struct Argument {
    std::optional<QString> written;
    QString problem;
};
Argument commandArgument(Dialect dialect, QStringView text, ArgumentRole role = ArgumentRole::Word);

// A value a request gives one of the server's variables.
struct VariableValue {
    QString name; // as `names` gives it
    QString value;
    friend bool operator==(const VariableValue&, const VariableValue&) = default;
};

// What a server does with the variables named in `names` (in any case) when
// it runs `typed`, sent to it as one request: the values it will hold, in the
// order it sets them, read from the text as it goes on the wire. A name alone
// asks for the value and sets nothing.
//
// `problem` is empty when every value the server will hold is the value as
// written: the word after the name, as blanks and double quotes alone delimit
// it. Otherwise it says why not, in a few words: the server splits the word
// at a character its tokenizer makes a word of its own (put the value in
// quotes), runs what follows a ';' as a command of its own, reads a character
// outside ASCII otherwise, or gets '?' for a character its text cannot hold;
// or what it will hold cannot be known at all (a '"' inside a 2000-era
// command; a dialect not known yet, when the dialects read the line
// differently). `values` lists what the server will hold even then.
struct VariableReading {
    QList<VariableValue> values;
    QString problem;
};
VariableReading readVariables(std::optional<Dialect> dialect, QStringView typed,
                              const QStringList& names);

} // namespace bw
