#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;
class QIODevice;

// The start every binary file of the document shares: an 8-byte magic and a
// 32-bit version no newer than the reader knows, each refused with the
// file kind's own text.
struct SectionFileFormat
{
    QByteArray magic;
    quint32 version;      // the newest version this build reads (and writes)
    QString notThisKind;  // the magic is missing or wrong
    QString newerVersion; // %1 the version read, %2 the newest known

    // Opens the file and reads the magic and the version; on success the
    // file stands at the first section.
    bool openForReading(QFile& file, quint32& version, QString* error) const;
};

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
