#pragma once

#include <QString>

class QFileInfo;

// Readers of paths the user chose open regular files only: opening a FIFO or
// a device to read blocks until something writes to it, or never ends, and
// would hold the reading thread (often the GUI's) with it.
namespace RegularFile {

// True when path names something that exists but is no regular file: a FIFO,
// a device, a socket or a folder (a link counts as what it points to). A path
// that does not exist gives false: the reader's own open reports it.
bool existsButNotRegular(const QString& path);
// The same for a file already looked at, so that one stat serves the caller.
bool existsButNotRegular(const QFileInfo& info);

// True when path names an existing regular file (a link counts as what it
// points to); false for an empty path, a missing one and anything else.
bool isRegular(const QString& path);

// The reason a reader gives for such a path: "不是普通文件".
QString notRegularText();

} // namespace RegularFile
