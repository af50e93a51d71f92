#pragma once

#include <QByteArray>
#include <QString>

// The one road by which every import reader gets a file's bytes.
namespace ReaderFile {

// Larger files are refused before reading: no drawing a reader takes is that
// big, and reading it whole on the GUI thread would stall and fill memory.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// Reads a regular file whole. A path that is no regular file (a FIFO or a
// device would block or never end) or cannot be opened gives
// "无法打开文件：%1"; a file above the cap gives its own text.
bool readAll(const QString& path, QByteArray* bytes, QString* error);

// The reason given for a path that cannot be read: "无法打开文件：<path>".
QString cannotOpenText(const QString& path);

} // namespace ReaderFile
