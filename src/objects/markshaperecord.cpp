// What a shape adds to its object record (document file) and to its undo
// snapshot (memory only).

#include "objects/markshape.h"

#include "document/comparerules.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace {

// The keys are shared by the document record and the undo snapshot. In the record they are part of
// the file format, so renaming one makes existing documents lose that value on reading.
const QLatin1String kPathKey("path");
const QLatin1String kKindKey("kind");
const QLatin1String kCornerTL("cornerTL");
const QLatin1String kCornerTR("cornerTR");
const QLatin1String kCornerBR("cornerBR");
const QLatin1String kCornerBL("cornerBL");
const QLatin1String kEllipseRx("ellipseRx");
const QLatin1String kEllipseRy("ellipseRy");
const QLatin1String kLineP1x("lineP1x");
const QLatin1String kLineP1y("lineP1y");
const QLatin1String kLineP2x("lineP2x");
const QLatin1String kLineP2y("lineP2y");
const QLatin1String kPolySides("polySides");
const QLatin1String kPolyW("polyW");
const QLatin1String kPolyH("polyH");
const QLatin1String kPolyStartAngle("polyStartAngle");
const QLatin1String kPolyStar("polyStar");
const QLatin1String kPolyInner("polyInner");
const QLatin1String kBezierNodes("bezierNodes");
const QLatin1String kBezierClosed("bezierClosed");
// Keys inside one bezier node: the anchor, the in and out handle offsets, and the automatic flag.
const QLatin1String kNodeX("x");
const QLatin1String kNodeY("y");
const QLatin1String kNodeIx("ix");
const QLatin1String kNodeIy("iy");
const QLatin1String kNodeOx("ox");
const QLatin1String kNodeOy("oy");
const QLatin1String kNodeAuto("auto");

constexpr int kPathEntrySize = 3; // [type, x, y]
// Smallest polygon width or height accepted on reading; smaller, zero and negative values are
// raised to it.
constexpr double kMinPolygonExtent = 0.001;
constexpr double kNonFinitePolygonExtent = 10.0;
constexpr double kNonFiniteEllipseRadius = 1.0;
const QPointF kNonFiniteLineP1(-1, 0);
const QPointF kNonFiniteLineP2(1, 0);

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The JSON library writes NaN and infinities as null; reading null as
// non-finite lets the repair rules see them instead of a silent 0. Value is a
// QJsonValue or an element read in place, without a copy of its value.
template<typename Value>
double readNumber(const Value& v, double missing)
{
    // A missing key is undefined rather than null, so it takes the `missing` value, as does a
    // value that is not a number. Only an explicit null turns into NaN.
    if (v.isNull())
        return kNaN;
    return v.toDouble(missing);
}

double readKey(const QJsonObject& o, QLatin1String key, double missing)
{
    return readNumber(o.value(key), missing);
}

// A record never holds a non-finite number: what the reader would make of
// one is written instead.
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// NaN gives 10, both 0 and -5 give 0.001, and 25 stays 25.
double polygonExtent(double v)
{
    if (!std::isfinite(v))
        return kNonFinitePolygonExtent;
    return v > kMinPolygonExtent ? v : kMinPolygonExtent;
}

// One bad coordinate replaces the whole point, so a fallback coordinate is not mixed with a stored
// one.
QPointF pointOr(double x, double y, const QPointF& fallback)
{
    return std::isfinite(x) && std::isfinite(y) ? QPointF(x, y) : fallback;
}

QJsonArray pathEntry(int type, double x, double y)
{
    // The type is stored as the number of QPainterPath's element type, which pathFromRecord()
    // compares against the same enum.
    return QJsonArray{type, x, y};
}

// Elements up to the first non-finite one; a curve with a non-finite point
// is left out whole so that no incomplete curve is written.
QJsonArray pathToRecord(const QPainterPath& path)
{
    QJsonArray out;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isCurveTo()) {
            // A curve takes three elements: the first control point, then two data elements for
            // the second control point and the end.
            if (i + 2 >= count)
                break;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(c2.x)
                || !std::isfinite(c2.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
                break;
            out.append(pathEntry(e.type, e.x, e.y));
            out.append(pathEntry(c2.type, c2.x, c2.y));
            out.append(pathEntry(end.type, end.x, end.y));
            // Together with the loop's own step this passes over all three elements of the curve.
            i += 2;
            continue;
        }
        // Stops instead of skipping: leaving out one point would join its neighbours by a line
        // that was never drawn.
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            break;
        out.append(pathEntry(e.type, e.x, e.y));
    }
    return out;
}

QPainterPath pathFromRecord(const QJsonArray& entries, quint64 id)
{
    QPainterPath path;
    int count = int(entries.size());
    // Bounds the work and memory a huge array in a document can cause. The elements before the
    // limit are kept.
    if (count > MarkShape::kMaxRecordPathElements) {
        qWarning().nospace() << "[deserializeExtra] path 元素过多，截断。id=" << id << " count=" << count
                   << " max=" << MarkShape::kMaxRecordPathElements;
        count = MarkShape::kMaxRecordPathElements;
    }
    path.reserve(count);
    // Each entry is taken out of the record once and read in place: a value
    // that is no array gives an empty one, which is skipped like any short
    // entry.
    const QJsonArray::const_iterator first = entries.constBegin();
    for (int i = 0; i < count; ++i) {
        const QJsonArray e = first[i].toArray();
        // A short entry is passed over and reading goes on, unlike a non-finite point, which ends
        // the path.
        if (e.size() < kPathEntrySize)
            continue;
        const QJsonArray::const_iterator v = e.constBegin();
        // A type that is not a number reads as 0, which is MoveToElement.
        const int type = v[0].toInt(0);
        const double x = readNumber(v[1], 0);
        const double y = readNumber(v[2], 0);
        // Null coordinates arrive here as NaN: [1, null, 5] ends the path, and what was read
        // before it is kept.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            qWarning().nospace() << "[deserializeExtra] path 含 NaN/Inf 点，截断。" << "id=" << id
                                 << " index=" << i << " (" << x << ", " << y << ")";
            break;
        }
        if (type == QPainterPath::MoveToElement) {
            path.moveTo(x, y);
        } else if (type == QPainterPath::LineToElement) {
            path.lineTo(x, y);
        } else if (type == QPainterPath::CurveToElement) {
            // The limit is the possibly shortened count, so a curve cut in two by the truncation
            // is dropped whole. The break leaves the entry loop.
            if (i + 2 >= count)
                break;
            // The two entries after a curve are taken by position and supply its second control
            // point and end point.
            const QJsonArray c2 = first[i + 1].toArray();
            const QJsonArray end = first[i + 2].toArray();
            if (c2.size() < kPathEntrySize || end.size() < kPathEntrySize)
                break;
            const double c2x = readNumber(c2.constBegin()[1], 0);
            const double c2y = readNumber(c2.constBegin()[2], 0);
            const double ex = readNumber(end.constBegin()[1], 0);
            const double ey = readNumber(end.constBegin()[2], 0);
            if (!std::isfinite(c2x) || !std::isfinite(c2y) || !std::isfinite(ex) || !std::isfinite(ey)) {
                qWarning().nospace() << "[deserializeExtra] curve 控制点含 NaN/Inf，截断。id=" << id;
                break;
            }
            path.cubicTo(x, y, c2x, c2y, ex, ey);
            // Skips the two entries just used; otherwise the loop would visit them again as
            // separate elements.
            i += 2;
        }
        // any other type, a lone curve-data entry included, is skipped
    }
    return path;
}

} // namespace

// ---- record ---------------------------------------------------------------------------

void MarkShape::serializeExtra(QJsonObject& record) const
{
    // The path is written for every kind. It is the only geometry for kinds without parameters,
    // and the reader falls back on it when the parameters are absent.
    record[kPathKey] = pathToRecord(m_path);
    record[kKindKey] = m_kind;
    switch (m_kind) {
    case Rect:
        record[kCornerTL] = finiteOr(m_cornerTL, 0.0);
        record[kCornerTR] = finiteOr(m_cornerTR, 0.0);
        record[kCornerBR] = finiteOr(m_cornerBR, 0.0);
        record[kCornerBL] = finiteOr(m_cornerBL, 0.0);
        break;
    case Ellipse:
        record[kEllipseRx] = finiteOr(m_ellipseRx, kNonFiniteEllipseRadius);
        record[kEllipseRy] = finiteOr(m_ellipseRy, kNonFiniteEllipseRadius);
        break;
    case Line: {
        // Each end is replaced on its own, so a valid end survives next to a broken one.
        const QPointF a = CompareRules::isFinite(m_lineP1) ? m_lineP1 : kNonFiniteLineP1;
        const QPointF b = CompareRules::isFinite(m_lineP2) ? m_lineP2 : kNonFiniteLineP2;
        record[kLineP1x] = a.x();
        record[kLineP1y] = a.y();
        record[kLineP2x] = b.x();
        record[kLineP2y] = b.y();
        break;
    }
    case Polygon:
        record[kPolySides] = m_polySides;
        // Only non-finite sizes are replaced here; the lower limit is applied when the record is
        // read.
        record[kPolyW] = finiteOr(m_polyW, kNonFinitePolygonExtent);
        record[kPolyH] = finiteOr(m_polyH, kNonFinitePolygonExtent);
        record[kPolyStartAngle] = finiteOr(m_polyStartAngle, GeometryUtils::kDefaultPolygonStartAngle);
        record[kPolyStar] = m_polyStar;
        record[kPolyInner] = finiteOr(m_polyInner, GeometryUtils::kDefaultStarInnerRatio);
        break;
    case Bezier: {
        QJsonArray nodes;
        for (const BezierNode& n : m_bezierNodes) {
            // Nodes after the bad one are left out as well: with nodes 0 and 1 good and 2 bad, two
            // are written even if 3 is good.
            if (!CompareRules::isFinite(n.anchor) || !CompareRules::isFinite(n.inCtrl)
                || !CompareRules::isFinite(n.outCtrl))
                break; // the reader would stop here too
            QJsonObject o;
            o[kNodeX] = n.anchor.x();
            o[kNodeY] = n.anchor.y();
            o[kNodeIx] = n.inCtrl.x();
            o[kNodeIy] = n.inCtrl.y();
            o[kNodeOx] = n.outCtrl.x();
            o[kNodeOy] = n.outCtrl.y();
            o[kNodeAuto] = n.autoSmooth;
            nodes.append(o);
        }
        record[kBezierNodes] = nodes;
        record[kBezierClosed] = m_bezierClosed;
        break;
    }
    default:
        break;
    }
}

void MarkShape::deserializeExtra(const QJsonObject& record)
{
    m_path = QPainterPath();
    QPainterPath path = pathFromRecord(record.value(kPathKey).toArray(), m_id);
    // A single element is only a position and draws nothing, so it is dropped in favour of an
    // empty path.
    if (path.elementCount() < 2) {
        if (path.elementCount() == 1)
            qWarning().nospace() << "[deserializeExtra] path 解析后元素数 < 2，清空。id=" << m_id;
        path = QPainterPath();
    }
    m_path = path;
    // A missing kind or one that is not a number reads as 0. A number without a case of its own is
    // kept and handled by the default branch below.
    m_kind = record.value(kKindKey).toInt(0);

    switch (m_kind) {
    case Bezier: {
        m_bezierNodes.clear();
        m_bezierClosed = record.value(kBezierClosed).toBool(false);
        const QJsonArray entries = record.value(kBezierNodes).toArray();
        int count = int(entries.size());
        // Caps the node count as the path reader caps its elements; the first nodes are kept.
        if (count > kMaxRecordBezierNodes) {
            qWarning().nospace() << "[deserializeExtra] bezier 节点过多，截断。id=" << m_id << " count=" << count
                       << " max=" << kMaxRecordBezierNodes;
            count = kMaxRecordBezierNodes;
        }
        m_bezierNodes.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QJsonObject o = entries.at(i).toObject();
            // A missing coordinate reads as 0, which for a handle means no offset. A null one
            // reads as NaN and ends the list at the check below.
            const double x = readKey(o, kNodeX, 0);
            const double y = readKey(o, kNodeY, 0);
            const double ix = readKey(o, kNodeIx, 0);
            const double iy = readKey(o, kNodeIy, 0);
            const double ox = readKey(o, kNodeOx, 0);
            const double oy = readKey(o, kNodeOy, 0);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(ix) || !std::isfinite(iy)
                || !std::isfinite(ox) || !std::isfinite(oy)) {
                qWarning().nospace() << "[deserializeExtra] bezier 节点含 NaN/Inf，截断。id=" << m_id;
                break;
            }
            // A node without the automatic flag counts as automatic.
            m_bezierNodes.append(
                BezierNode{QPointF(x, y), QPointF(ix, iy), QPointF(ox, oy), o.value(kNodeAuto).toBool(true)});
        }
        // Tested after reading because truncation or a bad node may have shortened the chain. Two
        // nodes or fewer cannot form a ring.
        if (m_bezierClosed && m_bezierNodes.size() <= 2)
            m_bezierClosed = false;
        if (m_bezierNodes.size() < 2) {
            qWarning().nospace() << "[deserializeExtra] bezier 节点不足，降级为多段线。id=" << m_id;
            // Too few nodes to draw a bezier, so the path stored beside them is used if it has at
            // least two elements. Otherwise the shape ends up empty.
            if (m_path.elementCount() >= 2) {
                setDiscretizedPath(m_path, kFallbackCurveSegments);
            } else {
                m_path = QPainterPath();
                m_bezierNodes.clear();
            }
        } else {
            // The nodes decide the shape: the path read above is replaced by one built from them,
            // so the two cannot disagree.
            m_path = GeometryUtils::bezierPathFromNodes(m_bezierNodes, m_bezierClosed);
        }
        break;
    }
    case Rect:
        // The first key stands for the whole group. If it is present, other missing corners read
        // as 0; if it is absent, the parameters are left to syncSemanticsFromPath(), which needs
        // the path and kind set above.
        if (record.contains(kCornerTL)) {
            m_cornerTL = finiteOr(readKey(record, kCornerTL, 0), 0.0);
            m_cornerTR = finiteOr(readKey(record, kCornerTR, 0), 0.0);
            m_cornerBR = finiteOr(readKey(record, kCornerBR, 0), 0.0);
            m_cornerBL = finiteOr(readKey(record, kCornerBL, 0), 0.0);
        } else {
            syncSemanticsFromPath();
        }
        break;
    case Ellipse:
        if (record.contains(kEllipseRx)) {
            // A missing radius reads as 0, while a null one is non-finite and becomes 1.
            m_ellipseRx = finiteOr(readKey(record, kEllipseRx, 0), kNonFiniteEllipseRadius);
            m_ellipseRy = finiteOr(readKey(record, kEllipseRy, 0), kNonFiniteEllipseRadius);
        } else {
            syncSemanticsFromPath();
        }
        break;
    case Line:
        if (record.contains(kLineP1x)) {
            // A null in either coordinate replaces the whole end by (-1, 0) here and by (1, 0) for
            // the other end.
            m_lineP1 = pointOr(readKey(record, kLineP1x, 0), readKey(record, kLineP1y, 0),
                               kNonFiniteLineP1);
            m_lineP2 = pointOr(readKey(record, kLineP2x, 0), readKey(record, kLineP2y, 0),
                               kNonFiniteLineP2);
        } else {
            syncSemanticsFromPath();
        }
        break;
    case Polygon:
        if (record.contains(kPolySides)) {
            const QJsonValue sides = record.value(kPolySides);
            // toInt() also gives its default for a number that is not whole, so 5.5 and a text
            // both read as 6 sides. The clamp then applies to whatever was read.
            m_polySides = GeometryUtils::clampPolygonSides(sides.isDouble() ? sides.toInt(6) : 6);
            // Missing and null differ here: a missing width reads as 0 and is raised to 0.001, a
            // null one becomes 10.
            m_polyW = polygonExtent(readKey(record, kPolyW, 0));
            m_polyH = polygonExtent(readKey(record, kPolyH, 0));
            // A key that is missing reads as the field's default, not as 0.
            m_polyStartAngle = finiteOr(readKey(record, kPolyStartAngle, GeometryUtils::kDefaultPolygonStartAngle),
                                        GeometryUtils::kDefaultPolygonStartAngle);
            m_polyStar = record.value(kPolyStar).toBool(false);
            const double inner = readKey(record, kPolyInner, GeometryUtils::kDefaultStarInnerRatio);
            // NaN is sorted out before the clamp, because comparisons with NaN are false and a
            // range check alone need not catch it.
            m_polyInner = std::isfinite(inner) ? GeometryUtils::clampStarInnerRatio(inner)
                                               : GeometryUtils::kDefaultStarInnerRatio;
        } else {
            syncSemanticsFromPath();
        }
        break;
    default:
        syncSemanticsFromPath();
        break;
    }
    // The origin is not part of the record, so it starts at (0, 0) after each load.
    m_origin = QPointF(0, 0);
}

// ---- snapshot ----------------------------------------------------------------------------

QVariantMap MarkShape::captureExtra() const
{
    QVariantMap map;
    // Held as a QPainterPath rather than as number entries. The class is implicitly shared, so a
    // snapshot does not copy the elements until one side changes.
    map.insert(kPathKey, QVariant::fromValue(m_path));
    map.insert(kKindKey, int(m_kind));
    switch (m_kind) {
    case Rect:
        // Values go in as they are, non-finite ones included. The checks are made in
        // restoreExtra().
        map.insert(kCornerTL, m_cornerTL);
        map.insert(kCornerTR, m_cornerTR);
        map.insert(kCornerBR, m_cornerBR);
        map.insert(kCornerBL, m_cornerBL);
        break;
    case Ellipse:
        map.insert(kEllipseRx, m_ellipseRx);
        map.insert(kEllipseRy, m_ellipseRy);
        break;
    case Line:
        map.insert(kLineP1x, m_lineP1.x());
        map.insert(kLineP1y, m_lineP1.y());
        map.insert(kLineP2x, m_lineP2.x());
        map.insert(kLineP2y, m_lineP2.y());
        break;
    case Polygon:
        map.insert(kPolySides, int(m_polySides));
        map.insert(kPolyW, m_polyW);
        map.insert(kPolyH, m_polyH);
        map.insert(kPolyStartAngle, m_polyStartAngle);
        map.insert(kPolyStar, m_polyStar);
        map.insert(kPolyInner, m_polyInner);
        break;
    case Bezier: {
        QVariantList nodes;
        nodes.reserve(m_bezierNodes.size());
        for (const BezierNode& n : m_bezierNodes) {
            // Each node is a map with the same keys as in the record, but here a node with bad
            // numbers does not end the list.
            QVariantMap node;
            node.insert(kNodeX, n.anchor.x());
            node.insert(kNodeY, n.anchor.y());
            node.insert(kNodeIx, n.inCtrl.x());
            node.insert(kNodeIy, n.inCtrl.y());
            node.insert(kNodeOx, n.outCtrl.x());
            node.insert(kNodeOy, n.outCtrl.y());
            node.insert(kNodeAuto, n.autoSmooth);
            nodes.append(node);
        }
        map.insert(kBezierNodes, nodes);
        map.insert(kBezierClosed, m_bezierClosed);
        break;
    }
    default:
        break;
    }
    return map;
}

void MarkShape::restoreExtra(const QVariantMap& map)
{
    // Without a path key the present path stays as it is.
    if (map.contains(kPathKey)) {
        const QPainterPath path = map.value(kPathKey).value<QPainterPath>();
        // A negative index means all elements are finite. One bad element discards the whole path,
        // whereas the record reader keeps the part before it.
        const int bad = GeometryUtils::firstNonFiniteElement(path);
        if (bad < 0) {
            m_path = path;
        } else {
            qWarning().nospace() << "[restoreExtra] path 含 NaN/Inf 点，丢弃。" << "id=" << m_id << " index=" << bad;
            m_path = QPainterPath();
        }
    }
    // The kind must be settled before the branch below, which depends on it.
    if (map.contains(kKindKey))
        m_kind = map.value(kKindKey).toInt();

    auto number = [&map](QLatin1String key) { return map.value(key).toDouble(); };
    // A missing key reads as the field's default rather than as 0.
    auto numberOr = [&map](QLatin1String key, double missing) {
        return map.contains(key) ? map.value(key).toDouble() : missing;
    };

    // The parameter group is found by its first key and not by the kind. captureExtra() writes at
    // most one group, so the order of these tests does not affect its snapshots. The path is not
    // rebuilt from the parameters; the one restored above stands.
    if (m_kind != Bezier) {
        if (map.contains(kCornerTL)) {
            m_cornerTL = finiteOr(number(kCornerTL), 0.0);
            m_cornerTR = finiteOr(number(kCornerTR), 0.0);
            m_cornerBR = finiteOr(number(kCornerBR), 0.0);
            m_cornerBL = finiteOr(number(kCornerBL), 0.0);
        } else if (map.contains(kEllipseRx)) {
            m_ellipseRx = finiteOr(number(kEllipseRx), kNonFiniteEllipseRadius);
            m_ellipseRy = finiteOr(number(kEllipseRy), kNonFiniteEllipseRadius);
        } else if (map.contains(kLineP1x)) {
            m_lineP1 = pointOr(number(kLineP1x), number(kLineP1y), kNonFiniteLineP1);
            m_lineP2 = pointOr(number(kLineP2x), number(kLineP2y), kNonFiniteLineP2);
        } else if (map.contains(kPolySides)) {
            // A side count that cannot be converted reads as 0 and is then brought into range by
            // the clamp.
            m_polySides = GeometryUtils::clampPolygonSides(map.value(kPolySides).toInt());
            m_polyW = polygonExtent(number(kPolyW));
            m_polyH = polygonExtent(number(kPolyH));
            m_polyStartAngle = finiteOr(numberOr(kPolyStartAngle, GeometryUtils::kDefaultPolygonStartAngle),
                                        GeometryUtils::kDefaultPolygonStartAngle);
            m_polyStar = map.value(kPolyStar).toBool();
            const double inner = numberOr(kPolyInner, GeometryUtils::kDefaultStarInnerRatio);
            m_polyInner = std::isfinite(inner) ? GeometryUtils::clampStarInnerRatio(inner)
                                               : GeometryUtils::kDefaultStarInnerRatio;
        } else {
            syncSemanticsFromPath();
        }
    } else {
        m_bezierNodes.clear();
        m_bezierClosed = map.value(kBezierClosed).toBool();
        const QVariantList entries = map.value(kBezierNodes).toList();
        for (const QVariant& entry : entries) {
            const QVariantMap node = entry.toMap();
            const double x = node.value(kNodeX).toDouble();
            const double y = node.value(kNodeY).toDouble();
            // Only this node is dropped and reading goes on, so its neighbours become adjacent.
            // The record reader stops at such a node instead.
            if (!std::isfinite(x) || !std::isfinite(y)) {
                qWarning().nospace() << "[restoreExtra] bezier 节点含 NaN/Inf，丢弃。id=" << m_id;
                continue;
            }
            const bool autoSmooth = node.contains(kNodeAuto) ? node.value(kNodeAuto).toBool() : true;
            m_bezierNodes.append(BezierNode{QPointF(x, y),
                                            QPointF(node.value(kNodeIx).toDouble(), node.value(kNodeIy).toDouble()),
                                            QPointF(node.value(kNodeOx).toDouble(), node.value(kNodeOy).toDouble()),
                                            autoSmooth});
        }
        // Dropped nodes may have left too few for a ring, so the flag is corrected before the path
        // is built from it.
        if (m_bezierNodes.size() <= 2)
            m_bezierClosed = false;
        // With fewer than two nodes the list is emptied, and the path restored above remains as
        // the shape's geometry.
        if (m_bezierNodes.size() < 2) {
            qWarning().nospace() << "[restoreExtra] bezier 节点不足，清空。id=" << m_id;
            m_bezierNodes.clear();
            m_bezierClosed = false;
        } else {
            // Built from the nodes so that path and nodes agree even if some nodes were dropped.
            m_path = GeometryUtils::bezierPathFromNodes(m_bezierNodes, m_bezierClosed);
        }
    }

    m_origin = QPointF(0, 0);
    // Done on every restore, without comparing old and new values, since any part of the geometry
    // may have been replaced.
    markDirty();
    markFillDirty();
}
