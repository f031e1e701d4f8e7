#include "console/commandhistory.h"

#include "platform/privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace bw {

QString CommandHistory::fileFor(const QString& folder, const QString& host, const QString& port) {
    return folder + u'/' + fileNamePart(host.toLower()) + u'_' + fileNamePart(port) +
           QStringLiteral(".txt");
}

QString CommandHistory::escaped(const QString& command) {
    QString out;
    out.reserve(command.size());
    for (const QChar c : command) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString CommandHistory::unescaped(QStringView line) {
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const QChar e = line[++i];
        out += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e;
    }
    return out;
}

void CommandHistory::setFile(const QString& path) {
    path_ = path;
    entries_.clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts))
            entries_.append(unescaped(line));
        file.close();
        makeFilePrivate(path);
    }
    // The folder is narrowed as the file is, whoever made it: a folder left
    // open lets other users list the servers this user commands.
    const QString folder = QFileInfo(path).absolutePath();
    if (!path.isEmpty() && QFileInfo(folder).isDir())
        makeOwnFolder(folder);
    if (entries_.size() > kLimit)
        entries_.erase(entries_.begin(), entries_.end() - kLimit);
    resetWalk();
}

bool CommandHistory::keepsOnDisk(const QString& command) const {
    return secrets_->keepsOnDisk(command);
}

void CommandHistory::add(const QString& command) {
    // A value set from this console is as secret as the password it came
    // with, quoted or not.
    secrets_->addSettingsIn(command);
    if (!command.isEmpty() && (entries_.isEmpty() || entries_.last() != command)) {
        entries_.append(command);
        if (entries_.size() > kLimit)
            entries_.removeFirst();
        write();
    }
    resetWalk();
}

void CommandHistory::resetWalk() {
    walk_ = static_cast<int>(entries_.size());
    draft_.clear();
}

std::optional<QString> CommandHistory::older(const QString& current) {
    if (walk_ <= 0)
        return std::nullopt;
    if (walk_ == entries_.size())
        draft_ = current;
    return entries_.at(--walk_);
}

std::optional<QString> CommandHistory::newer() {
    if (walk_ >= entries_.size())
        return std::nullopt;
    ++walk_;
    return walk_ == entries_.size() ? draft_ : entries_.at(walk_);
}

int CommandHistory::searchBack(const QString& text, int before) const {
    for (int i = std::min<int>(before, static_cast<int>(entries_.size())) - 1; i >= 0; --i) {
        if (entries_.at(i).contains(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void CommandHistory::write() {
    if (path_.isEmpty())
        return;
    // Made if missing and narrowed if not: one that cannot be made shows
    // as the file not written.
    makeOwnFolder(QFileInfo(path_).absolutePath());
    QString text;
    for (const QString& command : entries_) {
        if (keepsOnDisk(command))
            text += escaped(command) + u'\n';
    }
    // Written whole and swapped in, so a crash never leaves half a history;
    // the new file is private from its first byte.
    QSaveFile file(path_);
    writeOk_ = file.open(QIODevice::WriteOnly) &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
               file.write(text.toUtf8()) >= 0 && file.commit();
}

} // namespace bw
