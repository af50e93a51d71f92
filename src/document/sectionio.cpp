#include "document/sectionio.h"

#include "document/parallelruns.h"
#include "platform/fileaccess.h"
#include "platform/regularfile.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <atomic>

namespace {

// A device whose size is unknown (a pipe) is read in steps of this size, so
// the buffer only grows with data that really arrives.
constexpr qint64 kSequentialChunk = 1 << 20;

// A section at least this large is read in parts of about this size on
// several threads: filling fresh memory costs more than the copy itself, and
// threads share that cost out. A few are enough to reach the memory's speed.
constexpr qint64 kParallelPartBytes = 4 << 20;
constexpr int kMaxReadThreads = 6;

// The bytes at [offset, offset + length) of a file on several threads at
// once; false if the device has no native handle or any part fails.
bool readOnThreads(QIODevice& device, qint64 offset, char* data, qint64 length)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file || file->handle() < 0)
        return false;
    const qint64 parts = std::min<qint64>(length / kParallelPartBytes, kMaxReadThreads);
    std::atomic<bool> failed{false};
    ParallelRuns::forEachRun(
        std::size_t(parts),
        [&](std::size_t part) {
            const qint64 from = length * qint64(part) / parts;
            const qint64 to = length * (qint64(part) + 1) / parts;
            if (!readFileAt(*file, offset + from, data + from, to - from))
                failed.store(true);
        },
        kMaxReadThreads);
    return !failed.load();
}

} // namespace

bool SectionFileFormat::openForReading(QFile& file, quint32& versionRead, QString* error) const
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Opening a FIFO would wait for a writer that may never come.
    if (RegularFile::existsButNotRegular(file.fileName()))
        return fail(RegularFile::notRegularText());
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    SectionReader in(file);
    QByteArray read;
    if (!in.readBytes(magic.size(), read) || read != magic)
        return fail(notThisKind);
    versionRead = in.readUInt32();
    if (versionRead > version)
        return fail(newerVersion.arg(versionRead).arg(version));
    return true;
}

SectionReader::SectionReader(QIODevice& device)
    : m_device(device)
{
}

quint32 SectionReader::readUInt32()
{
    uchar bytes[4];
    if (m_device.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return 0;
    return qFromBigEndian<quint32>(bytes);
}

bool SectionReader::readBytes(qint64 length, QByteArray& out)
{
    out.clear();
    if (length < 0)
        return false;
    if (length == 0)
        return true;
    if (!m_device.isSequential()) {
        if (length > m_device.size() - m_device.pos())
            return false;
        out.resize(length);
        if (length >= 2 * kParallelPartBytes) {
            const qint64 at = m_device.pos();
            if (readOnThreads(m_device, at, out.data(), length) && m_device.seek(at + length))
                return true;
            if (!m_device.seek(at)) {
                out.clear();
                return false;
            }
        }
        qint64 done = 0;
        while (done < length) {
            const qint64 got = m_device.read(out.data() + done, length - done);
            if (got <= 0) {
                out.clear();
                return false;
            }
            done += got;
        }
        return true;
    }
    while (out.size() < length) {
        const qint64 step = std::min(kSequentialChunk, length - out.size());
        const QByteArray part = m_device.read(step);
        if (part.isEmpty())
            break;
        out.append(part);
    }
    if (out.size() == length)
        return true;
    out.clear();
    return false;
}

SectionWriter::SectionWriter(QIODevice& device)
    : m_device(device)
{
}

void SectionWriter::writeUInt32(quint32 value)
{
    uchar bytes[4];
    qToBigEndian(value, bytes);
    writeBytes(reinterpret_cast<const char*>(bytes), 4);
}

void SectionWriter::writeBytes(const char* data, qint64 length)
{
    while (m_ok && length > 0) {
        const qint64 written = m_device.write(data, length);
        if (written <= 0) {
            m_ok = false;
            return;
        }
        data += written;
        length -= written;
    }
}
