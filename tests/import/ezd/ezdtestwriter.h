#pragma once

// Builds EZD files byte by byte for the reader's tests. The default code
// table gives each byte value an 8-bit code equal to itself, so the bit stream
// is the decoded stream.

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QtEndian>

#include <cstring>

namespace EzdTest {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray i32(qint32 v)
{
    return le32(quint32(v));
}

inline QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}

inline QByteArray point(QPointF p)
{
    return f64(p.x()) + f64(p.y());
}

inline QByteArray utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        b += le16(c.unicode());
    return b;
}

// The affine part of a transform as the file's 3x3 row-major matrix.
inline QByteArray matrix(const QTransform& t)
{
    return f64(t.m11()) + f64(t.m12()) + f64(0) + f64(t.m21()) + f64(t.m22()) + f64(0) + f64(t.dx())
           + f64(t.dy()) + f64(1);
}

// A struct: field count, then each field's length and bytes.
inline QByteArray structOf(const QList<QByteArray>& fields)
{
    QByteArray b = le32(quint32(fields.size()));
    for (const QByteArray& f : fields)
        b += le32(quint32(f.size())) + f;
    return b;
}

// An object header of `count` fields: pen, type, name and position.
inline QByteArray header(int type, int pen = 0, const QString& name = QString(), QPointF pos = QPointF(),
                         int count = 15)
{
    QList<QByteArray> f(count);
    if (count > 0)
        f[0] = i32(pen);
    if (count > 1)
        f[1] = le16(quint16(type));
    if (count > 3)
        f[3] = utf16(name);
    if (count > 13)
        f[13] = point(pos);
    return structOf(f);
}

inline QByteArray object(int type, const QByteArray& body, int pen = 0, const QString& name = QString(),
                         QPointF pos = QPointF(), int headerFields = 15)
{
    return i32(type) + header(type, pen, name, pos, headerFields) + body;
}

// Curve segments.
inline QByteArray polySegment(const QList<QPointF>& pts, int kind = 1)
{
    QByteArray b = QByteArray(1, '\0') + QByteArray(1, char(kind)) + le16(0) + le16(0) + i32(int(pts.size()));
    for (QPointF p : pts)
        b += point(p);
    return b;
}

inline QByteArray arcSegment(QPointF c, double r, double start, double end)
{
    return QByteArray(1, '\0') + QByteArray(1, '\0') + le16(0) + le16(0) + point(c) + f64(r) + f64(start) + f64(end);
}

inline QByteArray curve(const QList<QByteArray>& segments, bool closed, int pen = 0, const QString& name = QString())
{
    QByteArray body = le32(quint32(segments.size())) + le32(closed ? 1 : 0);
    for (const QByteArray& s : segments)
        body += s;
    return object(1, body, pen, name);
}

inline QByteArray rect(QPointF p0, QPointF p1, const QTransform& m = QTransform(), QList<double> corners = {0, 0, 0, 0},
                       int pen = 0)
{
    QList<QByteArray> f{point(p0), point(p1), f64(corners[0]), f64(corners[1]), f64(corners[2]), f64(corners[3]),
                        QByteArray(), matrix(m)};
    return object(3, structOf(f), pen);
}

inline QByteArray circle(QPointF c, double r, const QTransform& m = QTransform(), int pen = 0)
{
    QList<QByteArray> f{point(c), f64(r), QByteArray(), QByteArray(), QByteArray(), matrix(m)};
    return object(4, structOf(f), pen);
}

inline QByteArray ellipse(QPointF a, QPointF b, const QTransform& m = QTransform())
{
    QList<QByteArray> f{QByteArray(), point(a), point(b), QByteArray(), QByteArray(), QByteArray(), matrix(m)};
    return object(5, structOf(f));
}

inline QByteArray polygon(QPointF a, QPointF b, int sides, bool star = false, int inner = 0,
                          const QTransform& m = QTransform())
{
    QList<QByteArray> f{i32(star ? 1 : 0), point(a), point(b), {}, {}, {}, {}, i32(sides), i32(inner), matrix(m)};
    return object(6, structOf(f));
}

inline QByteArray control(int type, const QList<QByteArray>& args, int pen = 0, const QString& name = QString(),
                          QPointF pos = QPointF())
{
    return object(type, structOf(args), pen, name, pos);
}

inline QByteArray delay(int ms)
{
    return control(0x2000, {i32(ms)});
}

// An uncompressed BMP file (info header of 40 bytes, no palette), pixel data
// zero, image size field 0 unless given.
inline QByteArray bmp(qint32 w, qint32 h, quint16 bits = 24, quint32 imageSize = 0, quint32 compression = 0,
                      qint64 pixelBytes = -1)
{
    const qint64 row = (qint64(w) * bits + 31) / 32 * 4;
    const qint64 data = pixelBytes >= 0 ? pixelBytes : row * qAbs(qint64(h));
    QByteArray b = "BM" + le32(quint32(54 + data)) + le32(0) + le32(54);
    b += le32(40) + i32(w) + i32(h) + le16(1) + le16(bits) + le32(compression) + le32(imageSize) + le32(2835)
         + le32(2835) + le32(0) + le32(0);
    b += QByteArray(data, '\0');
    return b;
}

inline QByteArray bitmap(const QByteArray& bmpFile, double widthMm = 10, double heightMm = 5,
                         const QString& source = QString(), int pen = 0, QPointF pos = QPointF())
{
    QList<QByteArray> args(10);
    args[0] = utf16(source);
    args[4] = f64(heightMm);
    args[5] = f64(widthMm);
    args[9] = f64(300);
    return object(0x40, structOf(args) + bmpFile, pen, QStringLiteral("bmp"), pos);
}

// 256 codes of length 8, code = symbol.
inline QByteArray identityTable()
{
    QByteArray b = le16(256);
    for (int s = 0; s < 256; ++s)
        b += QByteArray(1, char(s)) + le32(quint32(s)) + le16(8);
    return b;
}

struct Code
{
    quint8 symbol;
    quint32 code;
    quint16 length;
};

inline QByteArray codeTable(const QList<Code>& codes)
{
    QByteArray b = le16(quint16(codes.size()));
    for (const Code& c : codes)
        b += QByteArray(1, char(c.symbol)) + le32(c.code) + le16(c.length);
    return b;
}

// A pen struct of 24 fields, each an 8-byte double 0 unless overridden;
// enabled, one pass.
inline QList<QByteArray> penFields()
{
    QList<QByteArray> f(24);
    for (int i = 0; i < 24; ++i)
        f[i] = f64(0);
    f[2] = i32(1);
    f[4] = i32(1);
    return f;
}

inline QByteArray fontRecord(const QString& name)
{
    QByteArray b = utf16(name).left(60);
    b += QByteArray(100 - b.size(), '\0');
    return b;
}

// One hatch group of an argument record.
struct Hatch
{
    int enable = 1;
    int pen = -1;
    int flags = 0;
    double edge = 0;
    double spacing = 0.1;
    double angle = 0;
    int loop = 1;
};

// A hatch argument record's fields in the first layout: outline flag, then
// up to three groups at their fixed indices. enableBytes 2 gives the short
// enable field of a hatch container's record.
inline QList<QByteArray> hatchFields(const QList<Hatch>& groups, int count = 45, int enableBytes = 4)
{
    QList<QByteArray> f(count);
    for (int i = 0; i < count; ++i)
        f[i] = i32(0);
    const int en[3] = {1, 9, 20}, pen[3] = {2, 10, 21}, flags[3] = {3, 11, 22}, edge[3] = {4, 12, 23},
              space[3] = {5, 13, 24}, ang[3] = {8, 16, 27}, loop[3] = {42, 43, 44};
    f[0] = i32(1);
    for (int g = 0; g < 3; ++g) {
        const Hatch h = g < groups.size() ? groups.at(g) : Hatch{0, -1, 0, 0, 0, 0, 1};
        auto set = [&](int idx, const QByteArray& v) {
            if (idx < count)
                f[idx] = v;
        };
        set(en[g], enableBytes == 2 && g == 0 ? le16(quint16(h.enable)) : i32(h.enable));
        set(pen[g], i32(h.pen));
        set(flags[g], i32(h.flags));
        set(edge[g], f64(h.edge));
        set(space[g], f64(h.spacing));
        set(ang[g], f64(h.angle));
        set(loop[g], i32(h.loop));
    }
    return f;
}

inline QByteArray childList(const QList<QByteArray>& children)
{
    QByteArray b = le32(quint32(children.size()));
    for (const QByteArray& c : children)
        b += c;
    return b;
}

// Cached hatch lines: the 15-field block header, a count and the records.
inline QByteArray cachedLines(const QList<QByteArray>& records = {})
{
    return structOf(QList<QByteArray>(15)) + i32(qint32(records.size())) + childList(records).mid(4);
}

// A group (0x10), combined group (0x30) or vector file (0x50) and what
// follows its child list.
inline QByteArray group(const QList<QByteArray>& children, int type = 0x10, const QByteArray& tail = QByteArray(),
                        int pen = 0, const QString& name = QString())
{
    return object(type, childList(children) + tail, pen, name);
}

// A hatch container: children, the argument record (field 1 of 2 bytes),
// then `tail`, by default empty cached lines.
inline QByteArray hatchContainer(const QList<QByteArray>& children, const QList<Hatch>& hatches,
                                 const QByteArray& tail = cachedLines(), int pen = 0)
{
    return object(0x20, childList(children) + structOf(hatchFields(hatches, 45, 2)) + tail, pen);
}

// Text arguments: font index, height, matrix and text, plus `extra` fields.
inline QList<QByteArray> textArgs(const QString& text, int fontIndex = -1, const QString& fontName = QString(),
                                  int count = 103)
{
    QList<QByteArray> f(count);
    if (fontIndex >= 0)
        f[0] = i32(fontIndex);
    f[1] = f64(2);
    f[9] = matrix(QTransform());
    f[10] = utf16(text);
    if (!fontName.isEmpty())
        f[18] = utf16(fontName);
    return f;
}

inline QByteArray text(const QList<QByteArray>& args, const QList<QByteArray>& children = {}, qint32 extras = 0,
                       int pen = 0, const QByteArray& extraBytes = QByteArray())
{
    return object(0x800, structOf(args) + i32(extras) + extraBytes + childList(children), pen);
}

inline QByteArray barcode(const QString& data, const QString& symbology, const QList<QByteArray>& children = {})
{
    QList<QByteArray> f(103);
    f[1] = f64(5);
    f[9] = matrix(QTransform());
    f[10] = utf16(data);
    f[78] = utf16(symbology);
    return object(0x200, structOf(f) + childList(children));
}

constexpr int kHeaderBytes = 468;

struct File
{
    QByteArray stream;                 // decoded stream
    QByteArray table = identityTable(); // code table
    QByteArray bits;                   // empty: the stream itself
    qint64 decodedSize = -1;           // -1: the stream's size
    QList<QByteArray> pens;            // pen structs
    qint32 penCount = -1;              // -1: pens.size()
    QByteArray fontTable;              // raw bytes at the font offset (count + records)

    QByteArray build() const
    {
        QByteArray h = utf16(QStringLiteral("EZCADUNI"));
        h += QByteArray(kHeaderBytes - h.size(), '\0');
        QByteArray tail;
        qint32 penOffset = 0;
        if (!pens.isEmpty() || penCount >= 0) {
            penOffset = kHeaderBytes;
            QByteArray records;
            for (const QByteArray& p : pens)
                records += p;
            tail += i32(penCount >= 0 ? penCount : qint32(pens.size())) + le32(quint32(kHeaderBytes + 8)) + records;
        }
        qint32 fontOffset = 0;
        if (!fontTable.isEmpty()) {
            fontOffset = kHeaderBytes + int(tail.size());
            tail += fontTable;
        }
        const qint32 streamOffset = kHeaderBytes + int(tail.size());
        h.replace(352, 4, i32(penOffset));
        h.replace(356, 4, i32(fontOffset));
        h.replace(364, 4, i32(streamOffset));
        const quint32 size = decodedSize >= 0 ? quint32(decodedSize) : quint32(stream.size());
        return h + tail + le32(size) + QByteArray(16, '\0') + table + (bits.isEmpty() ? stream : bits);
    }
};

inline QByteArray fontTableOf(const QStringList& names, qint32 count = -1)
{
    QByteArray b = le32(quint32(count >= 0 ? count : names.size()));
    for (const QString& n : names)
        b += fontRecord(n);
    return b;
}

} // namespace EzdTest
