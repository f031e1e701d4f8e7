#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of a file, 0 when it does not exist.
inline mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Makes `folder` open for everyone to list, as a umask of 022 leaves a new
// one; false when it cannot.
inline bool makeOpenFolder(const QString& folder) {
    return QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0 &&
           modeOf(folder) == 0755;
}
