#pragma once

#include <QString>

namespace bw {

// Where Bellwick keeps what it writes for its user, and how it keeps it to
// that user alone: folders it makes are 0700, files 0600.

// <XDG_CONFIG_HOME or ~/.config>/Marrowvale, the address book's folder.
QString settingsFolder();
// <XDG_DATA_HOME or ~/.local/share>/Bellwick.
QString dataFolder();

// Makes `folder` and any missing parents. A folder of Bellwick's own (one it
// alone writes into, such as the history or log folder) is narrowed to its
// owner even when it was already there; the parents are left as they are.
bool makeOwnFolder(const QString& folder);
// Narrows an existing file to its owner.
void makeFilePrivate(const QString& path);

// A text made safe as one part of a file name: ASCII letters, digits, '-'
// and '.' (but not a leading one) stay, anything else becomes %XX per UTF-8
// byte, so two different texts never give the same name, and parts joined
// with '_' never give the same name either.
QString fileNamePart(const QString& text);

} // namespace bw
