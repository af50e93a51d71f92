#include "document/sectionio.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace {

// A device whose size is unknown (a pipe) is read in steps of this size, so
// the buffer only grows with data that really arrives.
constexpr qint64 kSequentialChunk = 1 << 20;

} // namespace

bool SectionFileFormat::openForReading(QFile& file, quint32& versionRead, QString* error) const
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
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
