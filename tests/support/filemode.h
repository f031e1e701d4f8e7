#pragma once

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
