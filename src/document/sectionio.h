#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Reads the fields of the binary document and layer files. Like a data
// stream, a number that cannot be read whole reads as 0. A section is checked
// against the bytes that remain before its buffer is allocated, so a length
// field of a short or hostile file costs no memory.
class SectionReader
{
public:
    explicit SectionReader(QIODevice& device);

    // Big-endian; 0 when fewer than 4 bytes remain.
    quint32 readUInt32();
    // Exactly length bytes into out; false (out empty) when fewer arrive.
    bool readBytes(qint64 length, QByteArray& out);

private:
    QIODevice& m_device;
};

// Writes the same fields. A device may accept fewer bytes than offered
// without reporting an error (a full disk, a size limit); the rest is offered
// again, so that the failure surfaces with the device's own error text
// instead of a silently shortened file.
class SectionWriter
{
public:
    explicit SectionWriter(QIODevice& device);

    void writeUInt32(quint32 value); // big-endian
    void writeBytes(const char* data, qint64 length);
    void writeBytes(const QByteArray& bytes) { writeBytes(bytes.constData(), bytes.size()); }
    // False once any write failed; later writes are then skipped.
    bool ok() const { return m_ok; }

private:
    QIODevice& m_device;
    bool m_ok = true;
};
