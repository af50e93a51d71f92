#pragma once

// Builds small SHX font files byte by byte for the tests, in the three
// variants the reader knows. Nothing here comes from a real font.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

namespace ShxBuilder {

struct Shape
{
    quint16 number = 0;
    QByteArray code;          // the shape's code bytes, usually ending in 0
    QByteArray name = "S";    // stored before a zero byte
    QByteArray entry() const { return name + QByteArray(1, '\0') + code; }
};

inline void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void putU32(QByteArray& out, quint32 v)
{
    putU16(out, quint16(v & 0xFFFF));
    putU16(out, quint16(v >> 16));
}

inline void setU16(QByteArray& out, qsizetype at, quint16 v)
{
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

inline void setU32(QByteArray& out, qsizetype at, quint32 v)
{
    setU16(out, at, quint16(v & 0xFFFF));
    setU16(out, at + 2, quint16(v >> 16));
}

inline QByteArray header(const char* text, int size)
{
    QByteArray h(text);
    h.append("\r\n\x1a");
    h.resize(size, '\0');
    return h;
}

// Description entry of a shape file: name, zero, above, below, modes, zero.
inline QByteArray shapeDescription(quint8 above, quint8 below)
{
    QByteArray d("TEST FONT");
    d.append('\0');
    d.append(char(above));
    d.append(char(below));
    d.append('\0');
    d.append('\0');
    return d;
}

// Shape file: 28-byte header, count, (number, size) index, then the bytes.
inline QByteArray shapeFile(const QList<Shape>& shapes, const QByteArray& description = QByteArray())
{
    QByteArray out = header("TEST shapes 1.0", 28);
    QList<QPair<quint16, QByteArray>> entries;
    if (!description.isEmpty())
        entries.append({0, description});
    for (const Shape& s : shapes)
        entries.append({s.number, s.entry()});
    putU16(out, quint16(entries.size()));
    for (const auto& e : entries) {
        putU16(out, e.first);
        putU16(out, quint16(e.second.size()));
    }
    for (const auto& e : entries)
        out.append(e.second);
    if (out.size() < 40)
        out.resize(40, '\0');
    return out;
}

// Big font description bytes after the name.
inline QByteArray bigDescription(const QByteArray& afterName)
{
    return QByteArray("TEST BIG") + QByteArray(1, '\0') + afterName;
}

// Big font: 27-byte header, count, range count, ranges, (number, size,
// offset) index, then the bytes.
inline QByteArray bigFont(const QList<Shape>& shapes, const QByteArray& description,
                          quint16 ranges = 1)
{
    QByteArray out = header("TEST bigfont 1.0", 27);
    QList<QPair<quint16, QByteArray>> entries;
    if (!description.isEmpty())
        entries.append({0, description});
    for (const Shape& s : shapes)
        entries.append({s.number, s.entry()});
    putU16(out, quint16(entries.size()));
    putU16(out, ranges);
    for (int r = 0; r < ranges; ++r) {
        putU16(out, 0x81);
        putU16(out, 0xFE);
    }
    quint32 offset = quint32(out.size() + 8 * entries.size());
    for (const auto& e : entries) {
        putU16(out, e.first);
        putU16(out, quint16(e.second.size()));
        putU32(out, offset);
        offset += quint32(e.second.size());
    }
    for (const auto& e : entries)
        out.append(e.second);
    return out;
}

// Offset of the i-th index entry of a big font built by bigFont().
inline qsizetype bigIndexEntry(quint16 ranges, int i)
{
    return 31 + 4 * ranges + 8 * i;
}

// Unicode font: 25-byte header, record count, description length, the
// description (name, zero, above, below, modes, encoding, type, zero), records.
inline QByteArray uniFont(const QList<Shape>& shapes, quint8 above, quint8 below)
{
    QByteArray out = header("TEST unifont 1.0", 25);
    putU32(out, quint32(shapes.size()));
    QByteArray desc("TEST UNI");
    desc.append('\0');
    desc.append(char(above));
    desc.append(char(below));
    desc.append(char(2)); // modes
    desc.append(char(0)); // encoding
    desc.append(char(0)); // type
    desc.append('\0');
    putU16(out, quint16(desc.size()));
    out.append(desc);
    for (const Shape& s : shapes) {
        const QByteArray e = s.entry();
        putU16(out, s.number);
        putU16(out, quint16(e.size()));
        out.append(e);
    }
    return out;
}

// A usable shape file of one glyph: a short stroke for the given code.
inline QByteArray oneGlyphFont(quint16 code = 0x41)
{
    return shapeFile({{code, QByteArray::fromHex("848000")}}, shapeDescription(8, 2));
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace ShxBuilder
