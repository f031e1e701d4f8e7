#pragma once

#include "session/secrets.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace bw {

// The commands sent from one console's command line, oldest first, for Up
// and Down and the reverse search. With a file, the history outlives the
// program: it is read when the file is given and written back after every
// command, the last kLimit of them, one a line.
//
// The file never holds a secret. A command that sets the rcon password or
// the log secret, or that contains a secret of the console's registry (the
// password it connected with, its log secret, one set since), stays in this
// window's memory but is left out of the file.
class CommandHistory {
public:
    static constexpr int kLimit = 500;

    // <folder>/<host>_<port>.txt, host in lower case; both made safe as file names.
    static QString fileFor(const QString& folder, const QString& host, const QString& port);

    // Reads `path` (a missing file is an empty history) and writes to it from
    // now on. The file and its folder are made private to the user, the
    // folder even when it was there already.
    void setFile(const QString& path);
    QString file() const { return path_; }
    // The registry whose secrets no line of the file may contain: the
    // console's own; until one is given, a registry of the history's own.
    void setSecrets(SecretRegistry& secrets) { secrets_ = &secrets; }
    // A text no line of the file may contain; empty texts are ignored.
    void addSecret(const QString& secret) { secrets_->add(secret); }

    // A sent command becomes the newest entry (an empty one, or a repeat of
    // the newest, does not) and the walk starts again at the bottom.
    void add(const QString& command);
    const QStringList& entries() const { return entries_; }

    // Walking: older() steps up from the line being typed, `current`, which
    // is kept and comes back when newer() steps down past the newest entry.
    // Both give nothing at either end.
    std::optional<QString> older(const QString& current);
    std::optional<QString> newer();
    void resetWalk();
    // Position of the walk: entries().size() at the bottom.
    int walkIndex() const { return walk_; }

    // The newest entry before index `before` that contains `text`, ignoring
    // case, or -1.
    int searchBack(const QString& text, int before) const;

    // Whether `command` may be written to the file.
    bool keepsOnDisk(const QString& command) const;
    // False once a write of the file has failed.
    bool lastWriteOk() const { return writeOk_; }

    static QString escaped(const QString& command);
    static QString unescaped(QStringView line);

private:
    void write();

    QString path_;
    SecretRegistry ownSecrets_;
    SecretRegistry* secrets_ = &ownSecrets_;
    QStringList entries_;
    int walk_ = 0;
    QString draft_;
    bool writeOk_ = true;
};

} // namespace bw
