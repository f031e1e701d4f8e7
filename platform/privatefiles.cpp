/*
 * Builds the paths of the per-user folders without creating them, narrows folders and files to
 * their owner with chmod, and turns free text into parts of file names.
 */
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace bw {

QString settingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Marrowvale");
}

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Bellwick");
}

bool makeOwnFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        return false;
    // chmod sets the mode outright, whatever the umask left; it follows mkpath because the folder
    // must exist.
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

void makeFilePrivate(const QString& path) {
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

QString fileNamePart(const QString& text) {
    QString out;
    // Works on UTF-8 bytes: ".a_é" becomes "%2Ea%5F%C3%A9", while the dot in "a.b" stays because
    // out already holds a character.
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        // '%' itself is escaped, so the escapes cannot be told from typed
        // text, and so is '_', which joins parts into one name.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || (u == '.' && !out.isEmpty()))
            out += QChar(u);
        else
            out += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

} // namespace bw
