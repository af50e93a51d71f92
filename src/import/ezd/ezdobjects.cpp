/*
 * Turns the binary records of an EZD drawing into shapes, images and control objects collected in
 * a Builder. parseChildren reads a child count and calls parseOneObject per slot; that reads a
 * type and a header struct, then passes the rest to the reader for that type, which may recurse
 * into nested records. The read position, Builder, message text and object counter are shared
 * through the whole recursion. A reader returns true once its record is consumed, even if nothing
 * was stored; false makes parseChildren search for the next plausible record. Parametric shapes
 * share addShape, which stores the mapped path and splits its matrix into a pose.
 */
#include "import/ezd/ezdobjects.h"

#include "import/ezd/ezdfills.h"
#include "import/ezd/ezdrecords.h"
#include "import/readerfile.h"
#include "objects/markimage.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QtMath>

#include <cmath>

namespace Ezd {

namespace {

using Fields = QList<QByteArray>;

constexpr quint32 kMaxSegments = 100000;
constexpr qint32 kMaxSegmentPoints = 1000000;
constexpr int kWrapperSkipBytes = 30;
constexpr quint32 kMaxSkippedNameBytes = 0x100000;
// Serves both as the smallest arc radius worth drawing and as the largest gap at which two curve
// segments still count as joined.
constexpr double kNear = 1e-9;

// Embedded BMP files.
constexpr int kBmpHeaderBytes = 54;
// With a larger pixel offset the size fields are not used, and embeddedBmpLength falls back to the
// file size field.
constexpr quint32 kBmpMaxPixelOffset = 1048575;
constexpr qint64 kBmpMinFileBytes = 7;
// All bitmaps of one file together decode at most this many pixels: run-length
// data of a few bytes can stand for a full-size image, so a file of many such
// records would otherwise take gigabytes.
constexpr qint64 kMaxFilePixels = 2 * MarkImage::kMaxSourcePixels;
// Qt's own limit (128 MiB) sits below the pixel cap at 32 bits per pixel.
constexpr int kBmpAllocationLimitMiB = int(MarkImage::kMaxSourcePixels * 4 / (1024 * 1024)) + 1;

// Values of the type field as parseOneObject reads it. Images and control objects also keep the
// value as their ezdType, so it leaves this module with the geometry.
enum Type : int {
    TypeNone = 0,
    TypeCurve = 1,
    TypeWrapper = 2,
    TypeRect = 3,
    TypeCircle = 4,
    TypeEllipse = 5,
    TypePolygon = 6,
    TypeSkipped = 8,
    TypeHatchBlock = kTypeHatchBlock,
    TypeBitmap = 0x40,
    TypeDelay = 0x2000,
    TypeWaitInput = 0x3000,
    TypeOutput = 0x4000,
};

// Only the presence of the variable counts: EZD_DEBUG=0 turns tracing on just as EZD_DEBUG=1 does.
bool envSet(const char* name)
{
    return qEnvironmentVariableIsSet(name);
}

QString number8(double v)
{
    return QString::number(v, 'g', 8);
}

void traceStruct(int depth, int type, const Fields& header)
{
    QString line = QStringLiteral("[STR] d=%1 t=0x%2").arg(depth).arg(type, 0, 16);
    for (int i : {0, 4, 8, 9, 10, 11, 12, 14})
        line += QStringLiteral(" h%1=%2").arg(i).arg(number8(asNumber(header, i)));
    const QPointF p = asPoint(header, 13);
    line += QStringLiteral(" h13=(%1,%2) name=%3").arg(number8(p.x()), number8(p.y()), asString(header, 3));
    qWarning().noquote() << line;
}

// Header fields carry no type tag, so the byte count picks the format: 4 bytes print as an
// unsigned integer, 8 as a double, 2 as a 16-bit integer and other sizes as hex. A field of four
// FF bytes therefore shows as 4294967295, although asNumber would read it as -1.
void traceHeader(int ordinal, int type, const Fields& header)
{
    QStringList parts;
    for (const QByteArray& f : header) {
        if (f.size() == 4)
            parts << QString::number(peekU32(f, 0));
        else if (f.size() == 8)
            parts << QString::number(peekF64(f, 0), 'g', 12);
        else if (f.size() == 2)
            parts << QString::number(peekU16(f, 0));
        else
            parts << QString::fromLatin1(f.toHex());
    }
    qWarning().noquote() << QStringLiteral("[HDR] E%1 type=0x%2 %3")
                                .arg(ordinal)
                                .arg(QString::number(type, 16).toUpper(), parts.join(QLatin1Char(' ')));
}

// x, then y: two reads in one argument list would run in either order.
QPointF readPoint(Reader& r)
{
    const double x = r.f64();
    const double y = r.f64();
    return QPointF(x, y);
}

// The element addPath has just stored, or null when it stored none.
ImportGeometry::Element* addedElement(Builder& b, qsizetype before)
{
    return b.geometry.elements.size() > before ? &b.geometry.elements.last() : nullptr;
}

// Rebuilds the path because QPainterPath::closeSubpath acts on the current subpath only; closing
// the finished path once would leave the earlier subpaths open.
QPainterPath closeEverySubpath(const QPainterPath& path)
{
    QPainterPath out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new move ends the subpath before it, so that one is closed first. The first
            // element has nothing before it, and the last subpath is closed after the loop.
            if (i > 0)
                out.closeSubpath();
            out.moveTo(e);
            break;
        case QPainterPath::LineToElement:
            out.lineTo(e);
            break;
        case QPainterPath::CurveToElement:
            out.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            // Qt stores a cubic as one CurveToElement followed by two data elements; they were
            // used just above and must not be visited again.
            i += 2;
            break;
        default:
            break;
        }
    }
    if (!out.isEmpty())
        out.closeSubpath();
    return out;
}

// Builds one path from a list of segments, each either an arc or a run of points. `end` remembers
// where the last drawn segment stopped, so a run of points starting there extends the current
// subpath instead of opening a new one. Returning false midway stores nothing, since the path
// reaches the Builder only after the loop.
bool readCurve(Reader& r, Builder& b, const Fields& header, int pen, int ordinal)
{
    const quint32 count = r.u32();
    const quint32 closedFlag = r.u32();
    if (envSet("EZD_CLOSED"))
        qWarning().noquote() << QStringLiteral("[CLOSED] E%1 count=%2 closed=%3").arg(ordinal).arg(count).arg(closedFlag);
    if (count > kMaxSegments)
        return false;

    QPainterPath path;
    bool hasEnd = false;
    QPointF end;
    for (quint32 s = 0; s < count; ++s) {
        if (r.remaining() < 6)
            return false;
        const quint8 unk1 = r.u8();
        const quint8 kind = r.u8();
        const quint16 u1 = r.u16();
        const quint16 u2 = r.u16();
        if (envSet("EZD_CURVEATTR"))
            qWarning().noquote() << QStringLiteral("[CURVE] E%1 seg%2 unk1=%3 type=%4 u1=%5 u2=%6 closed=%7")
                                        .arg(ordinal).arg(s).arg(unk1).arg(kind).arg(u1).arg(u2).arg(closedFlag);
        if (kind == 0) {
            // An arc is five doubles: centre x and y, radius, start angle and stop angle, the
            // angles in radians.
            if (r.remaining() < 40)
                return false;
            const QPointF c = readPoint(r);
            const double radius = std::abs(r.f64());
            const double start = r.f64();
            const double stop = r.f64();
            // Written as a negation so that a NaN radius is dropped too. The arc's bytes are
            // already consumed, so the next segment is read from the right place, and `end` keeps
            // its earlier value.
            if (!(radius > kNear))
                continue;
            const double sweep = qRadiansToDegrees(stop - start);
            const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
            // A nearly full turn is drawn as a closed ellipse. The sign does not matter: a sweep
            // of -360 degrees lands here as well.
            if (std::abs(sweep) >= 359.9) {
                path.addEllipse(box);
            } else {
                // Qt's angles run clockwise in the file's Y-up frame.
                path.moveTo(c + radius * QPointF(std::cos(start), std::sin(start)));
                path.arcTo(box, -qRadiansToDegrees(start), -sweep);
            }
            // The end is computed from the stop angle rather than taken from the path, so the join
            // test for the next segment compares file coordinates and not Qt's curve
            // approximation.
            end = c + radius * QPointF(std::cos(stop), std::sin(stop));
            hasEnd = true;
            continue;
        }
        const qint32 n = r.i32();
        // The count is checked against the bytes left before anything is reserved, so a false
        // count cannot cause a large allocation. Each point takes 16 bytes.
        if (n < 1 || n > kMaxSegmentPoints || r.remaining() < 16 * qint64(n))
            return false;
        // A single point draws nothing. Its 16 bytes are still stepped over to keep the reader
        // aligned with the next segment.
        if (n < 2) {
            r.skip(16);
            continue;
        }
        QList<QPointF> p;
        p.reserve(n);
        for (qint32 i = 0; i < n; ++i)
            p.append(readPoint(r));
        const bool continues = hasEnd && std::hypot(p[0].x() - end.x(), p[0].y() - end.y()) <= kNear;
        if (!continues)
            path.moveTo(p[0]);
        // Quadratic run: after the first point come pairs of control point and end point. With n =
        // 4 the loop draws p[1], p[2] and stops at i = 3; p[3] has no partner and is dropped, so
        // `end` is p[2], the last point really drawn. A run of two points falls through to the
        // straight line below.
        if (kind == 2 && n > 2) {
            qint32 i = 1;
            for (; i + 1 < n; i += 2)
                path.quadTo(p[i], p[i + 1]);
            // The loop leaves i one past the last point used, whether or not points were left
            // over.
            end = p[i - 1];
        } else if (kind == 3 && n > 3) {
            // Cubic run: three points per curve after the first. With n = 6, p[1] to p[3] are
            // drawn, p[4] and p[5] are dropped and `end` becomes p[3].
            qint32 i = 1;
            for (; i + 2 < n; i += 3)
                path.cubicTo(p[i], p[i + 1], p[i + 2]);
            end = p[i - 1];
        } else {
            for (qint32 i = 1; i < n; ++i)
                path.lineTo(p[i]);
            end = p[n - 1];
        }
        hasEnd = true;
    }
    if (closedFlag != 0)
        path = closeEverySubpath(path);
    // The element count is taken before addPath so that addedElement can tell whether a new
    // element was stored; without it the name could land on the previous shape.
    const qsizetype before = b.geometry.elements.size();
    b.addPath(path, pen, false, TypeCurve, closedFlag == 0);
    if (ImportGeometry::Element* e = addedElement(b, before)) {
        e->name = asString(header, 3);
        e->closed = closedFlag != 0;
    }
    return true;
}

// The pose read out of a shape matrix. The numbers may be used only when ok is set; otherwise they
// keep the neutral defaults.
struct Decomposition
{
    bool ok = false;
    double rotationDeg = 0;
    double sx = 1;
    double sy = 1;
    QTransform mirror;
};

Decomposition decompose(const QTransform& m)
{
    Decomposition d;
    d.ok = decomposeShapeMatrixWithMirror(m, &d.rotationDeg, &d.sx, &d.sy, &d.mirror);
    return d;
}

// A parametric shape: its path in its own frame, mapped by the record's
// matrix. The element, when one was stored, gets the header's name, and the
// matrix's rotation and mirror when it decomposes.
struct AddedShape
{
    ImportGeometry::Element* element = nullptr;
    Decomposition pose;
};

AddedShape addShape(Builder& b, const Fields& header, int pen, const QPainterPath& path, const QTransform& m,
                    bool isCircle, int type)
{
    const qsizetype before = b.geometry.elements.size();
    // The stored path is already mapped by the matrix. Rotation, scale and mirror recorded
    // afterwards describe that path and are not still to be applied to it.
    b.addPath(m.map(path), pen, isCircle, type, false);
    AddedShape added{addedElement(b, before), Decomposition()};
    if (!added.element)
        return added;
    added.element->name = asString(header, 3);
    added.pose = decompose(m);
    if (added.pose.ok) {
        // The sign is turned round: a matrix whose x axis points to +30 degrees gives an element
        // rotation of -30.
        added.element->rotationDeg = -added.pose.rotationDeg;
        added.element->mirror = added.pose.mirror;
    }
    return added;
}

// The normalised rectangle of two opposite corners.
QRectF boxOf(const Fields& args, int first, int second)
{
    return QRectF(asPoint(args, first), asPoint(args, second)).normalized();
}

bool hasArea(const QRectF& box)
{
    // Both sides are checked separately because a product would accept two negative ones.
    return box.width() > 0 && box.height() > 0; // false for NaN too
}

// Turns a percentage of half the shorter side into a length. With half = 10, 50 gives 5, and 150
// is capped at 10. Zero, negative and NaN percentages give a square corner.
double cornerRadius(double percent, double half)
{
    if (!(percent > 0))
        return 0;
    return percent <= 100 ? percent / 100 * half : half;
}

bool readRect(Reader& r, Builder& b, const Fields& header, int pen)
{
    const Fields args = parseStruct(r);
    if (args.size() < 2)
        return false;
    const QPointF p0 = asPoint(args, 0);
    const QPointF p1 = asPoint(args, 1);
    QPainterPath path;
    // The path keeps sharp corners; corner radii are only recorded on the element further down.
    // Opposite corners may come in either order, which is why the sizes below use absolute
    // differences.
    path.addPolygon(QPolygonF({p0, QPointF(p1.x(), p0.y()), p1, QPointF(p0.x(), p1.y())}));
    path.closeSubpath();
    const AddedShape added = addShape(b, header, pen, path, asMatrix(args, 7), false, TypeRect);
    // Without a clean decomposition the mapped path stays as stored and no rectangle parameters
    // are set. The record itself was read, so this is still success.
    if (!added.element || !added.pose.ok)
        return true;
    ImportGeometry::Element* e = added.element;
    e->type = ImportGeometry::Element::Rect;
    e->rectW = std::abs(p1.x() - p0.x()) * added.pose.sx;
    e->rectH = std::abs(p1.y() - p0.y()) * added.pose.sy;
    // The radius limit comes from the scaled sides, so the corner radii are in the same units as
    // rectW and rectH. A 20 by 10 rectangle scaled by 2 gives half = 10.
    const double half = qMin(e->rectW, e->rectH) / 2;
    e->cornerBL = cornerRadius(asNumber(args, 2), half);
    e->cornerBR = cornerRadius(asNumber(args, 3), half);
    e->cornerTR = cornerRadius(asNumber(args, 4), half);
    e->cornerTL = cornerRadius(asNumber(args, 5), half);
    return true;
}

bool readCircle(Reader& r, Builder& b, const Fields& header, int pen)
{
    const Fields args = parseStruct(r);
    if (args.size() < 2)
        return false;
    // A radius of the wrong size is no reason to resynchronise: parseStruct has already consumed
    // the record, so the circle is left out and reading goes on behind it.
    if (args.at(1).size() != 8)
        return true;
    const double radius = std::abs(peekF64(args.at(1), 0));
    if (radius == 0 || !std::isfinite(radius))
        return true;
    const QTransform m = asMatrix(args, 5);
    QPainterPath path;
    path.addEllipse(asPoint(args, 0), radius, radius);
    const AddedShape added = addShape(b, header, pen, path, m, true, TypeCircle);
    ImportGeometry::Element* e = added.element;
    if (!e)
        return true;
    const Decomposition& d = added.pose;
    if (d.ok) {
        e->ellipseRx = d.sx * radius;
        // A circle under unequal scales becomes an ellipse. The tolerance is relative to the
        // scale, so rounding noise in the matrix does not change the type. Radius 5 with scales 2
        // and 1 gives an ellipse of 10 by 5.
        if (std::abs(d.sx - d.sy) > d.sy * 1e-6) {
            e->type = ImportGeometry::Element::Ellipse;
            e->ellipseRy = d.sy * radius;
        } else {
            e->ellipseRy = d.sx * radius;
        }
    } else {
        // The matrix has no usable pose, for example because of shear; the radii are then only an
        // estimate from its first entry, while the path itself is exactly mapped.
        e->ellipseRx = e->ellipseRy = std::abs(m.m11()) * radius;
    }
    return true;
}

bool readEllipse(Reader& r, Builder& b, const Fields& header, int pen)
{
    const Fields args = parseStruct(r);
    if (args.size() < 3)
        return false;
    const QRectF box = boxOf(args, 1, 2);
    if (!hasArea(box))
        return true;
    QPainterPath path;
    path.addEllipse(box);
    const AddedShape added = addShape(b, header, pen, path, asMatrix(args, 6), false, TypeEllipse);
    if (!added.element || !added.pose.ok)
        return true;
    added.element->type = ImportGeometry::Element::Ellipse;
    added.element->ellipseRx = added.pose.sx * box.width() / 2;
    added.element->ellipseRy = added.pose.sy * box.height() / 2;
    return true;
}

// Accepts a field only if it is exactly 4 bytes, and leaves *value untouched otherwise. Callers
// rely on that by setting their default first.
bool int32Field(const Fields& fields, int index, qint32* value)
{
    if (index < 0 || index >= fields.size() || fields.at(index).size() != 4)
        return false;
    *value = qint32(peekU32(fields.at(index), 0));
    return true;
}

// Builds a regular polygon or a star inside the box given by two corners. Bad side counts are
// replaced or clamped rather than rejected, so any box with an area yields a shape.
bool readPolygon(Reader& r, Builder& b, const Fields& header, int pen)
{
    const Fields args = parseStruct(r);
    if (args.size() < 3)
        return false;
    const QRectF box = boxOf(args, 1, 2);
    if (!hasArea(box))
        return true;
    qint32 sides = 3;
    if (args.size() < 8 || !int32Field(args, 7, &sides))
        sides = 3;
    // The clamp keeps the point count between 3 and 512, a star having two points per side,
    // whatever number the file holds.
    sides = qBound(3, sides, 256);
    qint32 starFlag = 0;
    const bool star = int32Field(args, 0, &starFlag) && starFlag == 1;
    double ratio = 0.381966;
    qint32 inner = 0;
    // The inner radius is stored as a fraction of 255: 128 gives about 0.502. Values outside 1 to
    // 254 keep the default ratio, and the clamp raises very small ones, such as 3 / 255, to 0.02.
    if (star && args.size() >= 9 && int32Field(args, 8, &inner) && inner >= 1 && inner <= 254)
        ratio = qBound(0.02, inner / 255.0, 0.99);

    const QPointF c = box.center();
    const double a = box.width() / 2;
    const double h = box.height() / 2;
    const int points = star ? 2 * sides : sides;
    // A star starts with a tip at -90 degrees. A polygon starts half a step in: with 4 sides the
    // vertices lie at 45, 135, 225 and 315 degrees, so its edges run parallel to the axes.
    const double start = star ? -M_PI / 2 : M_PI / sides;
    QPolygonF poly;
    poly.reserve(points);
    for (int k = 0; k < points; ++k) {
        const double t = 2 * M_PI * k / points + start;
        // Even points of a star are the tips on the box's ellipse, odd ones the notches pulled in
        // by the ratio.
        const double q = star && (k % 2) ? ratio : 1.0;
        poly.append(c + QPointF(q * a * std::cos(t), q * h * std::sin(t)));
    }
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    const AddedShape added = addShape(b, header, pen, path, asMatrix(args, 9), false, TypePolygon);
    if (!added.element || !added.pose.ok)
        return true;
    ImportGeometry::Element* e = added.element;
    // The size is taken from the vertices and not from the file's box, which they need not reach.
    // A square in a 10 by 10 box has corners at about 3.54 from the centre, so its width is about
    // 7.07.
    const QRectF pointsBox = poly.boundingRect();
    e->type = ImportGeometry::Element::Polygon;
    e->polygonSides = sides;
    e->polygonStar = star;
    e->polygonStartAngleRad = start;
    e->polygonW = added.pose.sx * pointsBox.width();
    e->polygonH = added.pose.sy * pointsBox.height();
    if (star)
        e->polygonInnerRatio = ratio;
    return true;
}

// Length of the embedded BMP file from its headers, or -1 when it cannot be
// told within the data. 64-bit throughout: width, depth and height are the
// file's and may be anything.
qint64 embeddedBmpLength(const QByteArray& d, qint64 p, qint64 available)
{
    const quint32 o = peekU32(d, p + 10);
    const qint64 w = qint32(peekU32(d, p + 18));
    const qint64 h = qint32(peekU32(d, p + 22));
    const quint32 bits = peekU16(d, p + 28);
    const quint32 compression = peekU32(d, p + 30);
    const quint32 imageSize = peekU32(d, p + 34);
    const quint32 fileSize = peekU32(d, p + 2);
    if (o >= quint32(kBmpHeaderBytes) && o <= kBmpMaxPixelOffset) {
        qint64 length = -1;
        if (imageSize == 0 && w > 0) {
            if (h != 0 && compression == 0 && bits != 0) {
                // BMP rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up
                // to 12 bytes. With 2 rows and a pixel offset of 54 the length is 78. The width
                // and bit count are known to be positive here, so rowBytes is at least 4 and the
                // division below is defined.
                const qint64 rowBytes = (w * bits + 31) / 32 * 4;
                // A negative height marks a top-down bitmap; the amount of data is the same.
                const qint64 rows = std::abs(h);
                // Dividing the available space avoids multiplying two huge values from the file,
                // which could overflow even 64 bits. If the offset lies beyond the data, the
                // quotient is zero or negative and no row count passes.
                if (rows <= (available - qint64(o)) / rowBytes)
                    length = o + rowBytes * rows;
            } else {
                length = o;
            }
        } else {
            length = qint64(o) + imageSize;
        }
        if (length >= 1 && length <= available)
            return length;
    }
    // Last resort when the pixel data gave no usable length: the file size field, accepted only if
    // it fits in the data.
    return fileSize >= kBmpMinFileBytes && fileSize <= available ? qint64(fileSize) : -1;
}

// Pixels the embedded file's own header declares, read before any decoder
// sees it. 64-bit: |INT_MIN| and a width near 2^31 are plain numbers here.
qint64 declaredBmpPixels(const QByteArray& bmp)
{
    if (bmp.size() < 26)
        return 0;
    constexpr quint32 kCoreHeaderBytes = 12;
    // The old 12-byte core header stores width and height as unsigned 16-bit values; the longer
    // ones use signed 32-bit fields, where the sign only gives the direction.
    if (peekU32(bmp, 14) == kCoreHeaderBytes)
        return qint64(peekU16(bmp, 18)) * peekU16(bmp, 20);
    const qint64 w = qint32(peekU32(bmp, 18));
    const qint64 h = qint32(peekU32(bmp, 22));
    return std::abs(w) * std::abs(h);
}

bool readBitmap(Reader& r, Builder& b, const Fields& header, int pen)
{
    const Fields args = parseStruct(r);
    const QByteArray& d = *r.data;
    // Requiring 54 bytes here is what allows embeddedBmpLength to read its header fields without
    // checks of its own.
    if (r.remaining() < kBmpHeaderBytes || d.at(r.pos) != 'B' || d.at(r.pos + 1) != 'M')
        return false;
    const qint64 length = embeddedBmpLength(d, r.pos, r.remaining());
    if (length < 0)
        return false;
    QByteArray bytes = d.mid(r.pos, length);
    // The reader moves past the image before it is judged or decoded, so each early return below
    // leaves it behind the record.
    r.skip(length);

    const qint64 declared = declaredBmpPixels(bytes);
    // First of two budget checks: an oversized image is turned away by its header, before memory
    // is spent on decoding. The second check uses the decoded size, which is what gets counted.
    if (declared > MarkImage::kMaxSourcePixels || b.imagePixels + declared > kMaxFilePixels) {
        ++b.skippedImages;
        return true;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // In Qt 6 this is a static setting, so the new limit applies to every QImageReader in the
    // process, not just this one.
    reader.setAllocationLimit(kBmpAllocationLimitMiB);
    const QImage image = reader.read();
    if (image.isNull())
        return true; // not decodable: skipped without a message
    const qint64 pixels = qint64(image.width()) * image.height();
    if (pixels > MarkImage::kMaxSourcePixels || b.imagePixels + pixels > kMaxFilePixels) {
        ++b.skippedImages;
        return true;
    }
    // Only images that are kept use up the shared budget; rejected or undecodable ones leave it
    // unchanged.
    b.imagePixels += pixels;

    ImportGeometry::ImageElement img;
    img.ezdType = TypeBitmap;
    img.name = asString(header, 3);
    img.sourcePath = asString(args, 0); // recorded only, never opened
    const QPointF at = asPoint(header, 13);
    // The y coordinate changes sign here, as it does for control objects.
    img.center = QPointF(at.x(), -at.y());
    img.widthMM = asNumber(args, 5);
    img.heightMM = asNumber(args, 4);
    // A missing, zero, negative or NaN size falls back to the pixel count, so an image 640 pixels
    // wide becomes 640 mm wide.
    if (!(img.widthMM > 0))
        img.widthMM = image.width();
    if (!(img.heightMM > 0))
        img.heightMM = image.height();
    img.dpi = asNumber(args, 9);
    img.layerIndex = pen;
    img.image = image;
    b.geometry.images.append(img);
    // The reference holds an index into the image list, so it must be made after the append.
    b.appendChildRef({ImportGeometry::ChildRef::Image, int(b.geometry.images.size() - 1)});
    return true;
}

// Reads the three non-drawing records. Each is checked for its minimum fields before the append,
// so a short one leaves no half-filled control object behind.
bool readControl(Reader& r, Builder& b, const Fields& header, int pen, int type)
{
    const Fields args = parseStruct(r);
    ImportGeometry::ControlObject c;
    c.ezdType = type;
    c.layerIndex = pen;
    c.name = asString(header, 3);
    const QPointF at = asPoint(header, 13);
    c.center = QPointF(at.x(), -at.y());
    qint32 v = 0;
    switch (type) {
    case TypeDelay:
        if (args.size() < 1)
            return false;
        c.kind = ImportGeometry::ControlObject::Delay;
        // Negative delays become 0; converted straight to unsigned they would turn into delays of
        // many days.
        c.delayMs = int32Field(args, 0, &v) && v > 0 ? quint32(v) : 0;
        break;
    case TypeWaitInput:
        if (args.size() < 1)
            return false;
        c.kind = ImportGeometry::ControlObject::WaitInput;
        c.port = int32Field(args, 0, &v) ? v : 0;
        c.description = asString(args, 1);
        break;
    default:
        if (args.size() < 2)
            return false;
        c.kind = ImportGeometry::ControlObject::Output;
        c.port = int32Field(args, 0, &v) ? v : 0;
        // A level field that is not a 4-byte integer counts as on; a readable one is on for
        // anything but 0.
        c.level = int32Field(args, 1, &v) ? v != 0 : true;
        if (args.size() > 4)
            c.holdMs = asNumber(args, 4);
        break;
    }
    b.geometry.controls.append(c);
    b.appendChildRef({ImportGeometry::ChildRef::Control, int(b.geometry.controls.size() - 1)});
    return true;
}

// Types without a reader yet step over to the next plausible record start.
bool skipUnsupported(Reader& r, Builder& b, int type, QString& messages)
{
    ++b.skippedObjects;
    // The type and header are already consumed, so the search begins in the record's body, whose
    // length is not known.
    const qint64 resume = findNextObjectStart(*r.data, r.pos);
    if (envSet("EZD_DEBUG"))
        qWarning().noquote() << QStringLiteral("[EZD] unknown 0x%1 pos=%2 resume=%3")
                                    .arg(QString::number(type, 16).toUpper()).arg(r.pos).arg(resume);
    const QString hex = QString::number(quint32(type), 16);
    if (resume < 1) {
        appendMessage(messages, QStringLiteral("遇到不支持的对象类型 0x%1，且无法重同步，后续解析已停止").arg(hex));
        return false;
    }
    r.pos = resume;
    appendMessage(messages, QStringLiteral("跳过了不支持的对象类型 0x%1").arg(hex));
    return true;
}

} // namespace

void appendMessage(QString& messages, const QString& message)
{
    if (!messages.isEmpty())
        messages += QLatin1Char('\n');
    messages += message;
}

// The field size selects the number format. Two-byte values are unsigned and four-byte ones
// signed, so FF FF reads as 65535 but FF FF FF FF as -1. A missing field or another size yields
// the fallback.
double asNumber(const Fields& fields, int index, double fallback)
{
    if (index < 0 || index >= fields.size())
        return fallback;
    const QByteArray& f = fields.at(index);
    switch (f.size()) {
    case 2:
        return peekU16(f, 0);
    case 4:
        return qint32(peekU32(f, 0));
    case 8:
        return peekF64(f, 0);
    default:
        return fallback;
    }
}

QPointF asPoint(const Fields& fields, int index, QPointF fallback)
{
    if (index < 0 || index >= fields.size() || fields.at(index).size() != 16)
        return fallback;
    const QByteArray& f = fields.at(index);
    return QPointF(peekF64(f, 0), peekF64(f, 8));
}

QString asString(const Fields& fields, int index)
{
    if (index < 0 || index >= fields.size())
        return QString();
    const QByteArray& f = fields.at(index);
    if (f.isEmpty() || f.size() % 2)
        return QString();
    QString s = utf16le(f, 0, f.size() / 2);
    // Embedded and trailing null characters are removed, since they would otherwise stay in the
    // QString and break comparisons.
    s.remove(QChar(0));
    return s.trimmed();
}

// The field is a 3 by 3 matrix of doubles stored row by row. Entries 2, 5 and 8, the third column,
// are ignored, which keeps the result affine. A missing or wrongly sized field gives the identity.
QTransform asMatrix(const Fields& fields, int index)
{
    if (index < 0 || index >= fields.size() || fields.at(index).size() != 72)
        return QTransform();
    const QByteArray& f = fields.at(index);
    const auto d = [&](int i) { return peekF64(f, 8 * i); };
    return QTransform(d(0), d(1), d(3), d(4), d(6), d(7));
}

// Splits a matrix into rotation, two positive scales and an optional mirror. It fails for
// singular, sheared or non-finite matrices; then rotation and scales are not written, while
// *mirror is the identity.
bool decomposeShapeMatrixWithMirror(const QTransform& m, double* rotationDeg, double* scaleX, double* scaleY,
                                    QTransform* mirror)
{
    *mirror = QTransform();
    const auto orthogonal = [](const QTransform& t, double* rot, double* sx, double* sy) {
        const double det = t.m11() * t.m22() - t.m12() * t.m21();
        if (!std::isfinite(det) || !(det > 1e-12))
            return false;
        // The dot product of the two rows is zero when the axes stay perpendicular. It is compared
        // with the determinant so that the test works alike for large and small scales.
        if (std::abs(t.m11() * t.m21() + t.m12() * t.m22()) > std::abs(det) * 1e-6)
            return false;
        // Row lengths are the scales. For rows (0, 2) and (-3, 0) the determinant is 6, the
        // rotation 90 degrees and the scales 2 and 3.
        const double x = std::hypot(t.m11(), t.m12());
        const double y = std::hypot(t.m21(), t.m22());
        if (x < 1e-9 || y < 1e-9)
            return false;
        *rot = qRadiansToDegrees(std::atan2(t.m12(), t.m11()));
        *sx = x;
        *sy = y;
        return true;
    };
    const double det = m.m11() * m.m22() - m.m12() * m.m21();
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return false;
    if (det > 0)
        return orthogonal(m, rotationDeg, scaleX, scaleY);
    // A negative determinant means the shape is reflected, which no rotation can express.
    // Multiplying by a flip on the right undoes it after the matrix; since a flip is its own
    // inverse, the original is the decomposed part followed by *mirror. For scales (-2, 3) the
    // first flip gives scales 2 and 3 with no rotation.
    for (const QTransform& flip : {QTransform::fromScale(-1, 1), QTransform::fromScale(1, -1)}) {
        if (orthogonal(m * flip, rotationDeg, scaleX, scaleY)) {
            *mirror = flip;
            return true;
        }
    }
    return false;
}

// Reads one record of any type at the current position. False covers both a broken record and a
// stop because of depth, end of data, object limit or cancelling; parseChildren tells these apart
// by testing the limit and cancellation itself.
bool parseOneObject(Reader& r, Builder& b, int depth, QString& messages, int& objectCounter)
{
    // One top-level group may hold the whole drawing: a reading given up on
    // is looked at by every record, not only between the top-level ones.
    if (depth > kMaxDepth || r.atEnd() || objectCounter > kMaxObjects || ReaderFile::cancelled())
        return false;
    // Known fill positions are tried before the bytes are taken as a type. If consumeFillToken
    // declines, the normal reading below goes ahead.
    if (!b.fillTokens.isEmpty() && b.fillTokens.contains(int(r.pos)) && !b.consumedFillTokens.contains(int(r.pos))
        && consumeFillToken(r, b, depth, messages, objectCounter))
        return true;
    const qint64 at = r.pos;
    const int type = r.i32();
    if (envSet("EZD_DEBUG"))
        qWarning().noquote() << QStringLiteral("[EZD] obj depth=%1 type=0x%2 at %3")
                                    .arg(depth).arg(QString::number(type, 16).toUpper()).arg(at);
    if (type == TypeNone)
        return false;
    // Hatch blocks and the skipped type have a layout without the common header, so they must be
    // handled before parseStruct reads one. They do not raise the object counter here either.
    if (type == TypeHatchBlock)
        return readHatchBlock(r, b, messages);
    if (type == TypeSkipped) {
        if (r.remaining() < 4)
            return false;
        const quint32 nameBytes = r.u32();
        // The extra 4 bytes make sure that something is left to read as a struct after the name.
        if (nameBytes > kMaxSkippedNameBytes || r.remaining() < qint64(nameBytes) + 4)
            return false;
        r.skip(nameBytes);
        const Fields fields = parseStruct(r);
        if (fields.isEmpty())
            return false;
        ++b.skippedObjects;
        if (envSet("EZD_DEBUG"))
            qWarning().noquote() << QStringLiteral("[EZD] 0x8 skipped nameBytes=%1 struct=%2").arg(nameBytes).arg(fields.size());
        return true;
    }

    const Fields header = parseStruct(r);
    if (header.size() < kMinHeaderFields)
        return false;
    if (depth <= 1 && envSet("EZD_STRUCT"))
        traceStruct(depth, type, header);
    // Counted only after the header has proved long enough; the ordinal used in trace output
    // therefore starts at 0.
    ++objectCounter;
    const int ordinal = objectCounter - 1;
    if (envSet("EZD_HEADERS"))
        traceHeader(ordinal, type, header);
    qint32 pen = 0;
    // The result is ignored on purpose: a first field that is not 4 bytes leaves pen 0.
    int32Field(header, 0, &pen);

    switch (type) {
    case TypeCurve:
        return readCurve(r, b, header, pen, ordinal);
    case TypeWrapper:
        if (r.remaining() < kWrapperSkipBytes)
            return false;
        r.skip(kWrapperSkipBytes);
        // The wrapped record is read as a full object of its own, with its own count. Passing
        // depth + 1 lets the depth limit end a long chain of wrappers.
        return parseOneObject(r, b, depth + 1, messages, objectCounter);
    case TypeRect:
        return readRect(r, b, header, pen);
    case TypeCircle:
        return readCircle(r, b, header, pen);
    case TypeEllipse:
        return readEllipse(r, b, header, pen);
    case TypePolygon:
        return readPolygon(r, b, header, pen);
    case TypeBitmap:
        return readBitmap(r, b, header, pen);
    case kTypeGroup:
    case kTypeCombined:
    case kTypeVectorFile:
        return readGroup(r, b, header, pen, type, depth, messages, objectCounter);
    case kTypeHatch:
        return readHatchContainer(r, b, header, pen, depth, messages, objectCounter);
    case kTypeText:
        return readText(r, b, header, pen, depth, messages, objectCounter);
    case kTypeBarcode:
        return readBarcode(r, b, header, pen, depth, messages, objectCounter);
    case TypeDelay:
    case TypeWaitInput:
    case TypeOutput:
        return readControl(r, b, header, pen, type);
    default:
        return skipUnsupported(r, b, type, messages);
    }
}

// Reads a counted list of records and recovers from broken ones. A failed child uses up its slot:
// with a count of 3 and a bad second child, the search finds the next start, the third slot is
// read there and the list ends normally.
bool parseChildren(Reader& r, Builder& b, int depth, QString& messages, int& objectCounter)
{
    // Too little is left even for a count; the rest is discarded and treated as an empty list.
    if (r.remaining() < 4) {
        r.toEnd();
        return true;
    }
    const quint32 count = r.u32();
    // A count with the top bit set, negative as a signed number, is taken as no children rather
    // than as an error.
    if (count == 0 || (count & 0x80000000u))
        return true;
    if (count > kMaxChildren)
        return false;
    const bool debug = envSet("EZD_DEBUG");
    quint32 i = 0;
    for (; !r.atEnd(); ++i) {
        const qint64 before = r.pos;
        if (parseOneObject(r, b, depth + 1, messages, objectCounter)) {
            if (debug && depth <= 1)
                qWarning().noquote() << QStringLiteral("[EZD] child depth=%1 i=%2 before=%3 after=%4")
                                            .arg(depth).arg(i).arg(before).arg(r.pos);
            if (debug && r.pos - before > 100000)
                qWarning().noquote() << QStringLiteral("[EZD] BIG child depth=%1 i=%2/%3 before=%4 after=%5 delta=%6")
                                            .arg(depth).arg(i).arg(count).arg(before).arg(r.pos).arg(r.pos - before);
        } else {
            // Past the object limit, or given up on, nothing more is read:
            // no resynchronisation.
            if (objectCounter > kMaxObjects || ReaderFile::cancelled())
                return false;
            if (debug)
                qWarning().noquote() << QStringLiteral("[EZD] child parse fail depth=%1 i=%2/%3 pos=%4")
                                            .arg(depth).arg(i).arg(count).arg(r.pos);
            const qint64 resume = findNextObjectStart(*r.data, r.pos);
            // Nothing plausible follows, so the failure is passed up. Position 0 is never accepted
            // as a place to resume.
            if (resume < 1)
                return false;
            r.pos = resume;
            ++b.skippedObjects;
            appendMessage(messages, QStringLiteral("跳过了无法解析的对象（从偏移 %1 继续）").arg(before));
        }
        if (i + 1 == count)
            return true;
    }
    if (debug)
        qWarning().noquote() << QStringLiteral("[EZD] children EOF depth=%1 i=%2/%3 pos=%4 size=%5").arg(depth).arg(i).arg(count).arg(r.pos).arg(r.size());
    // The data ran out before the promised number of children was reached; those already stored
    // stay in the Builder.
    return false;
}

} // namespace Ezd
