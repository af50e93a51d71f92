#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// The one road by which every import reader gets a file's bytes.
namespace ReaderFile {

// Larger files are refused before reading: no drawing a reader takes is that
// big, and reading it whole on the GUI thread would stall and fill memory.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// Reads a regular file whole. A path that is no regular file (a FIFO or a
// device would block or never end) or cannot be opened gives
// "无法打开文件：%1"; a file above the cap gives its own text.
bool readAll(const QString& path, QByteArray* bytes, QString* error);

// Gives the readers on this thread a flag to look at between elements
// while the scope lasts: a reading that is given up on (Cancel, a quit)
// then ends within moments instead of running to the end of the file.
class CancelScope
{
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// True once the reading on this thread was given up on; a reader then
// fails with cancelledText().
bool cancelled();
QString cancelledText();

// The reason given for a path that cannot be read: "无法打开文件：<path>".
QString cannotOpenText(const QString& path);

} // namespace ReaderFile
