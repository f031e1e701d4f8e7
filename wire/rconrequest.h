#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// Requests of the newer dialects. The classic request is buildRconDatagram in
// wire/rcondatagram.h. Password and command are bytes already encoded for the
// dialect (wire/text.h) and are copied as they are.
namespace bw {

// FF FF FF FF challenge rcon LF: asks the Steam-era engine for the number that
// every later request must carry.
QByteArray buildChallengeRequest();

// FF FF FF FF rcon <N> "<password>" <command>. The engine reads the command as
// the raw rest of the line, so it is not quoted (a quoted command is one
// unknown word) and gets no line end.
QByteArray buildChallengeCommand(quint32 challenge, const QByteArray& password,
                                 const QByteArray& command);

// FF FF FF FF rcon "<password>" <command>, for the engine without challenge.
// It splits the command into words and quotes each again, so an argument with
// blanks must already be quoted (quoteArgument) to arrive as one word.
QByteArray buildPlainCommand(const QByteArray& password, const QByteArray& command);

// One argument as a server's command tokenizer will read it back as one word:
// bare when it is a plain word, in double quotes when it is empty or holds a
// blank, a character the tokenizer splits off on its own ({ } ( ) ' , :), a
// ';' (which ends a command outside quotes) or a "//" that would start a
// comment. Nothing when no quoting can carry it: a
// double quote or a control character inside, or a backslash at the end of a
// quoted argument (the open engine reads backslash-quote as a quote).
std::optional<QString> quoteArgument(QStringView argument);

} // namespace bw
