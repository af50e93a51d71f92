#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The process's memory from the kernel's own account, for the benches.
namespace BenchMemory {

// A line of /proc/self/status such as "VmRSS" or "VmHWM", in kB; -1 where
// there is none.
inline qint64 statusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak (VmHWM) from the current size; false where the kernel
// does not allow it.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace BenchMemory
