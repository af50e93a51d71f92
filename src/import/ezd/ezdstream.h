#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The EZD container's low-level readers: the byte cursor, structs, the
// Huffman-coded object stream, the font table and the recognisers that find
// an object start again after damage. Internal to the EZD reader.
namespace Ezd {

// File header offsets.
constexpr int kMagicBytes = 16;
constexpr int kPenTableOffsetAt = 352;
constexpr int kFontTableOffsetAt = 356;
constexpr int kStreamOffsetAt = 364;
constexpr int kMinFileBytes = 468;
constexpr int kStreamHeaderBytes = 20; // decoded size + 16 unread bytes

constexpr quint32 kMaxDecodedSize = 0xC800000; // 200 MiB
constexpr quint32 kMaxStructFields = 10000;
constexpr quint32 kMaxFieldBytes = 0x100000; // 1 MiB
constexpr int kMaxCodeEntries = 4096;
constexpr int kMaxCodeLength = 32;
constexpr int kMaxTableCount = 256; // pens and fonts
constexpr int kFontRecordBytes = 100;
constexpr int kFontNameBytes = 60;
constexpr qint64 kResyncWindow = 1048576;

// Byte cursor over an array it does not own. Offsets are 64-bit so that an
// offset taken from a file plus a length can never wrap.
struct Reader
{
    const QByteArray* data = nullptr;
    qint64 pos = 0;

    Reader() = default;
    Reader(const QByteArray& bytes, qint64 at = 0) : data(&bytes), pos(at) {}

    qint64 size() const { return data ? data->size() : 0; }
    qint64 remaining() const { return pos < size() ? size() - pos : 0; }
    bool atEnd() const { return pos >= size(); }
    void toEnd() { pos = size(); }
    // Moves on by n bytes, stopping at the end.
    void skip(qint64 n) { pos = n >= remaining() ? size() : pos + n; }

    // Short reads move to the end and give 0.
    quint8 u8();
    quint16 u16();
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    double f64();
    // n bytes (n <= remaining()), advancing past them.
    QByteArray bytes(qint64 n);
};

// Little-endian values at an offset the caller has checked.
quint16 peekU16(const QByteArray& data, qint64 at);
quint32 peekU32(const QByteArray& data, qint64 at);
double peekF64(const QByteArray& data, qint64 at);
// 0 when the four bytes do not lie inside the data.
quint32 peekU32Checked(const QByteArray& data, qint64 at);
// `units` UTF-16LE code units at an offset the caller has checked.
QString utf16le(const QByteArray& data, qint64 at, qint64 units);

// One struct: a field count (1..10000) and length-prefixed fields. A list
// shorter than the declared count means the data ran out or a length was out
// of range.
QList<QByteArray> parseStruct(Reader& reader);

// Decodes exactly decodedSize bytes from the code table at the reader.
bool decodeHuffman(Reader& reader, quint32 decodedSize, QByteArray& out);

bool isKnownObjectType(int type);
bool headerLooksValid(const QByteArray& data, qint64 offset, int expectedType);
// Next plausible object start at or after from within 1 MiB, or -1.
qint64 findNextObjectStart(const QByteArray& data, qint64 from);

// The font names in table order (empty names kept); empty when the table is
// missing or implausible.
QStringList readFontTable(const QByteArray& file);

} // namespace Ezd
