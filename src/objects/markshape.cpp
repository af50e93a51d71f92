/*
 * Keeps an outline, the parameters of its kind and the object's position in step. A setter that
 * brings a new outline clears the old parameters, sets the kind, builds the path, recentres it
 * with the position compensated and ends in geometryChanged(). A parameter setter acts only on its
 * own kind, rebuilds the path from the stored values and does not recentre. Scale stays apart from
 * the outline until bakeTransform() folds the whole placement into the points. Where an edit would
 * make the position non-finite, the old position stays.
 */
#include "objects/markshape.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <cmath>

namespace {

// An offset up to this size counts as centred, so rounding residue does not shift path and
// position again on each call.
constexpr double kCentreTolerance = 1e-6;
constexpr double kLineCentreTolerance = 1e-12;
constexpr double kMinLineLength = 1e-6;
constexpr double kCloseDistance = 0.001;  // polyline end this near its start closes it
constexpr double kMinParameter = 0.001;    // polygon sides, ellipse radii
// Serves both as the floor for a scale factor and as the size below which a box side counts as
// flat.
constexpr double kZeroScale = 1e-9;

// Value when above the floor, else the floor (NaN included).
double atLeast(double v, double floor)
{
    return v > floor ? v : floor;
}

int circleSegments()
{
    // Read at each build, so an existing ellipse takes a changed setting only when it is next
    // rebuilt.
    return AppSettings::instance()->circleSegments();
}

} // namespace

MarkShape::MarkShape()
    : MarkObject(MarkObjectType::Shape)
{
}

MarkShape::~MarkShape() = default;

// ---- object protocol -----------------------------------------------------------

MarkShape::ScaleFault MarkShape::scaleFault(const QPointF& stored) const
{
    // Must come first: NaN compares false with the limits below and would pass them.
    if (!CompareRules::isFinite(stored))
        return ScaleFault::NotFinite;
    // Only a scale near zero on both axes is a zero fault; (0, 1) goes on to the size checks.
    if (std::abs(stored.x()) < kZeroScale && std::abs(stored.y()) < kZeroScale)
        return ScaleFault::Zero;
    const QRectF b = m_path.boundingRect();
    // Judges the local outline times the scale, without any parent's scale. A box 200 mm wide at
    // scale 600 would be 120000 mm and is refused at 100000. The absolute value makes a mirroring
    // scale count by its size, and a flat side is skipped, so the height of a horizontal line sets
    // no limit. When both sides are too large, the width is the one reported.
    if (b.width() > kZeroScale && std::abs(stored.x()) * b.width() > kMaxExtentMM)
        return ScaleFault::TooWide;
    if (b.height() > kZeroScale && std::abs(stored.y()) * b.height() > kMaxExtentMM)
        return ScaleFault::TooHigh;
    return ScaleFault::None;
}

bool MarkShape::acceptsScale(const QPointF& s, QString* reason) const
{
    return acceptsStoredScale(scaleTarget(s), reason);
}

bool MarkShape::acceptsStoredScale(const QPointF& stored, QString* reason) const
{
    const ScaleFault fault = scaleFault(stored);
    if (fault == ScaleFault::None)
        return true;
    // The reason is optional and is written only on refusal; an accepted scale leaves the caller's
    // string as it was.
    if (!reason)
        return false;
    const QRectF b = m_path.boundingRect();
    const auto limit = QString::number(kMaxExtentMM, 'f', 0);
    switch (fault) {
    case ScaleFault::NotFinite:
        *reason = QCoreApplication::translate("MarkShape", "缩放倍率无效，未缩放");
        break;
    case ScaleFault::Zero:
        *reason = QCoreApplication::translate("MarkShape", "缩放倍率为零，未缩放");
        break;
    case ScaleFault::TooWide:
        *reason = QCoreApplication::translate("MarkShape", "宽度 %1 mm 超过上限 %2 mm，未缩放")
                      .arg(std::abs(stored.x()) * b.width(), 0, 'f', 2)
                      .arg(limit);
        break;
    case ScaleFault::TooHigh:
        *reason = QCoreApplication::translate("MarkShape", "高度 %1 mm 超过上限 %2 mm，未缩放")
                      .arg(std::abs(stored.y()) * b.height(), 0, 'f', 2)
                      .arg(limit);
        break;
    case ScaleFault::None:
        break;
    }
    return false;
}

void MarkShape::setScale(const QPointF& s)
{
    const QRectF b = m_path.boundingRect();
    // Judged on what would be stored: the keep-aspect mean can take one
    // axis past the limit that the request kept within it, and back.
    const QPointF t = scaleTarget(s);
    // This is the test acceptsScale() makes, so a caller that asked first is not refused here
    // unless the shape changed in between. A refused case returns with the old scale in place; an
    // accepted one passes on the request s, not t.
    switch (scaleFault(t)) {
    case ScaleFault::NotFinite:
        qWarning().nospace() << "MarkShape::setScale 收到 NaN/Inf，拒绝：" << s;
        return;
    case ScaleFault::Zero:
        qWarning().nospace() << "MarkShape::setScale 收到零倍率，拒绝：" << s;
        return;
    case ScaleFault::TooWide:
        qWarning().nospace() << "MarkShape::setScale 物理宽度过大，拒绝" << " localW=" << b.width()
                             << " s.x=" << t.x() << " physicalW=" << std::abs(t.x()) * b.width() << " mm";
        return;
    case ScaleFault::TooHigh:
        qWarning().nospace() << "MarkShape::setScale 物理高度过大，拒绝" << " localH=" << b.height()
                             << " s.y=" << t.y() << " physicalH=" << std::abs(t.y()) * b.height() << " mm";
        return;
    case ScaleFault::None:
        break;
    }
    // No guard compares the scale with the position: a shape at (1, 1) must
    // be able to take scale (1, 1) again, or undoing a resize would fail.
    MarkObject::setScale(s);
}

Qt::CursorShape MarkShape::controlPointCursor(int index) const
{
    switch (m_kind) {
    case Line:
        return Qt::CrossCursor;
    case Ellipse:
        return Qt::SizeHorCursor;
    case Rect:
    case Polygon:
        // Opposite corners share a diagonal and so a cursor; an index above 3 gets the move
        // cursor.
        if (index == 0 || index == 2)
            return Qt::SizeFDiagCursor;
        if (index == 1 || index == 3)
            return Qt::SizeBDiagCursor;
        return Qt::SizeAllCursor;
    default:
        return Qt::SizeAllCursor;
    }
}

std::unique_ptr<MarkObject> MarkShape::clone() const
{
    // Members are copied one by one, so a new field has to be added here as well. The outline is
    // taken as it stands, without recentring, and therefore still fits the copied position and
    // parameters.
    auto copy = std::make_unique<MarkShape>();
    copyBaseTo(*copy, true);
    copy->m_path = m_path;
    copy->m_kind = m_kind;
    copy->m_cornerTL = m_cornerTL;
    copy->m_cornerTR = m_cornerTR;
    copy->m_cornerBR = m_cornerBR;
    copy->m_cornerBL = m_cornerBL;
    copy->m_ellipseRx = m_ellipseRx;
    copy->m_ellipseRy = m_ellipseRy;
    copy->m_lineP1 = m_lineP1;
    copy->m_lineP2 = m_lineP2;
    copy->m_polySides = m_polySides;
    copy->m_polyW = m_polyW;
    copy->m_polyH = m_polyH;
    copy->m_polyStartAngle = m_polyStartAngle;
    copy->m_polyStar = m_polyStar;
    copy->m_polyInner = m_polyInner;
    copy->m_bezierNodes = m_bezierNodes;
    copy->m_bezierClosed = m_bezierClosed;
    return copy;
}

std::unique_ptr<MarkObject> MarkShape::toEditableShape() const
{
    // These kinds are held as a bare outline with no parameters to dissolve, so the answer is null
    // and callers must check for it.
    if (m_kind == Path || m_kind == Polyline)
        return nullptr;
    return editableFrom(*this, m_path, kEditableCurveSegments);
}

std::unique_ptr<MarkShape> MarkShape::editableFrom(const MarkObject& source, const QPainterPath& outline,
                                                   int segmentsPerCurve)
{
    // The base fields have to be in place before the outline is set: setDiscretizedPath()
    // recentres it and corrects the position through the shape's own transform. In the other order
    // the copied position would overwrite that correction. If the outline yields nothing usable,
    // the result is an empty shape that still carries the source's fields.
    auto shape = std::make_unique<MarkShape>();
    source.copyBaseTo(*shape, false); // a shape keeps its own type
    shape->setDiscretizedPath(outline, segmentsPerCurve);
    for (int g = 0; g < kFillGroupCount; ++g)
        shape->m_fills[g] = source.fillParams(g);
    shape->m_outlineRepeatCount = source.outlineRepeatCount() > 0 ? 1 : 0;
    shape->m_fillFirst = source.fillFirst();
    return shape;
}

// ---- semantics bookkeeping ---------------------------------------------------------

void MarkShape::resetSemantics()
{
    // Run before the new kind stores its own values, so nothing of the former kind survives into a
    // later rebuild. Outline and kind are left to the caller.
    m_cornerTL = m_cornerTR = m_cornerBR = m_cornerBL = 0.0;
    m_ellipseRx = m_ellipseRy = 0.0;
    m_lineP1 = m_lineP2 = QPointF(0, 0);
    resetPolygonSemantics();
    resetBezierSemantics();
}

void MarkShape::resetPolygonSemantics()
{
    // These must match the member initialisers, so that a reset shape equals a newly made one.
    m_polySides = 6;
    m_polyW = 0.0;
    m_polyH = 0.0;
    m_polyStartAngle = GeometryUtils::kDefaultPolygonStartAngle;
    m_polyStar = false;
    m_polyInner = GeometryUtils::kDefaultStarInnerRatio;
}

void MarkShape::resetBezierSemantics()
{
    m_bezierNodes.clear();
    m_bezierClosed = false;
}

void MarkShape::geometryChanged()
{
    markDirty();
    markFillDirty();
    onGeometryChanged();
}

// ---- new outline and kind -------------------------------------------------------------

void MarkShape::setPath(const QPainterPath& path)
{
    // An empty path is accepted and empties the shape, whereas setPolyline() and
    // setDiscretizedPath() ignore input they cannot use.
    resetSemantics();
    m_kind = Path;
    m_path = path;
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setTrimmedPath(const QPainterPath& path)
{
    // Ends as a plain Path too: a parametric shape loses its parameters here.
    setPath(path);
}

void MarkShape::setRect(const QRectF& rect)
{
    resetSemantics();
    m_kind = Rect;
    QPainterPath p;
    // No size is stored for a rectangle. Its outline's box is the only record of it, and
    // rebuildPathFromSemantics() reads it back from there.
    p.addRect(rect);
    m_path = p;
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setEllipse(const QRectF& rect)
{
    resetSemantics();
    m_kind = Ellipse;
    // The radii do not depend on where the rectangle lies, so they can be stored before
    // recentring. A 40 by 20 rectangle gives 20 and 10.
    m_ellipseRx = rect.width() / 2.0;
    m_ellipseRy = rect.height() / 2.0;
    m_path = GeometryUtils::ellipsePath(rect.center(), m_ellipseRx, m_ellipseRy, circleSegments());
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setLine(const QLineF& line)
{
    resetSemantics();
    m_kind = Line;
    QPainterPath p;
    p.moveTo(line.p1());
    p.lineTo(line.p2());
    m_path = p;
    centerGeometryAndCompensate();
    // Read back only after recentring, because the stored ends must be in the coordinates of the
    // centred outline: a line from (0, 0) to (10, 0) is kept as (-5, 0) and (5, 0). If both ends
    // coincide, lineTo adds nothing, the path has one element and the ends stay at the reset
    // value.
    if (m_path.elementCount() >= 2) {
        m_lineP1 = m_path.elementAt(0);
        m_lineP2 = m_path.elementAt(m_path.elementCount() - 1);
    }
    geometryChanged();
}

void MarkShape::setPolyline(const QList<QPointF>& points)
{
    // Too few points leave the former shape untouched, since nothing has been reset yet.
    if (points.size() < 2)
        return;
    resetSemantics();
    m_kind = Polyline;
    QList<QPointF> pts = points;
    bool close = false;
    // A last point that nearly meets the first is dropped and the subpath closed instead, so no
    // tiny extra edge remains. (0, 0), (10, 0), (10, 10), (0, 0.0005) becomes a closed triangle,
    // the gap of 0.0005 being below 0.001.
    if (pts.size() >= 3 && QLineF(pts.first(), pts.last()).length() < kCloseDistance) {
        pts.removeLast();
        close = true;
    }
    QPainterPath p;
    p.moveTo(pts.first());
    for (int i = 1; i < pts.size(); ++i)
        GeometryUtils::appendLine(p, pts.at(i));
    if (close)
        p.closeSubpath();
    m_path = p;
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setPolygon(int sides, double w, double h, double startAngle)
{
    resetSemantics();
    m_kind = Polygon;
    m_polySides = GeometryUtils::clampPolygonSides(sides);
    // Sizes of zero, below zero or NaN become 0.001, and a non-finite angle becomes the default,
    // so the parameters never hold NaN.
    m_polyW = atLeast(w, kMinParameter);
    m_polyH = atLeast(h, kMinParameter);
    m_polyStartAngle = std::isfinite(startAngle) ? startAngle : GeometryUtils::kDefaultPolygonStartAngle;
    rebuildPathFromSemantics();
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setDiscretizedPath(const QPainterPath& path, int segmentsPerCurve)
{
    if (path.isEmpty())
        return;
    // Works in two passes: the first replaces curves by short lines, the second rebuilds each
    // subpath with a clean closure. The shape itself is not touched until both are done.
    QPainterPath walked;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            walked.moveTo(e);
        } else if (e.isLineTo()) {
            walked.lineTo(e);
        } else if (e.isCurveTo()) {
            if (i + 2 >= count)
                break; // an incomplete curve ends the walk
            // A cubic takes three elements: this one holds the first control point, the next two
            // the second control point and the end. Hence the extra step of 2 below.
            CubicSpan span{walked.currentPosition(), e, path.elementAt(i + 1), path.elementAt(i + 2)};
            // Starts at 1 because the curve's start is already the current point; four segments
            // sample t = 0.25, 0.5, 0.75 and 1. The count must be at least 1, or the curve adds no
            // points at all.
            for (int k = 1; k <= segmentsPerCurve; ++k)
                walked.lineTo(span.pointAt(double(k) / segmentsPerCurve));
            i += 2;
        }
        // stray curve data is skipped
    }

    QPainterPath result;
    const QList<QPolygonF> polys = walked.toSubpathPolygons();
    for (const QPolygonF& poly : polys) {
        // A subpath of a single point has no length to mark and is dropped.
        if (poly.size() < 2)
            continue;
        // Here the last point repeats the first, so it is left out and closeSubpath() draws that
        // edge. The test runs for each subpath, so open and closed ones can stand side by side.
        if (poly.size() > 2 && QLineF(poly.first(), poly.last()).length() < kCloseDistance) {
            result.moveTo(poly.first());
            for (int k = 1; k < poly.size() - 1; ++k)
                result.lineTo(poly.at(k));
            result.closeSubpath();
        } else {
            result.moveTo(poly.first());
            for (int k = 1; k < poly.size(); ++k)
                result.lineTo(poly.at(k));
        }
    }
    // Checked before the reset, so an outline without a usable subpath leaves the shape as it was.
    if (result.isEmpty())
        return;
    resetSemantics();
    m_kind = Polyline;
    m_path = result;
    centerGeometryAndCompensate();
    geometryChanged();
}

void MarkShape::setLineEndpoints(const QPointF& p1, const QPointF& p2)
{
    if (m_kind != Line)
        return;
    if (!CompareRules::isFinite(p1) || !CompareRules::isFinite(p2)) {
        qWarning().nospace() << "[setLineEndpoints] 端点含 NaN/Inf，拒绝。id=" << m_id << " p1=" << p1
                   << " p2=" << p2;
        return;
    }
    // Ends that nearly coincide are refused without a message and the old line stays.
    if (QLineF(p1, p2).length() < kMinLineLength)
        return;
    // Both ends are taken relative to their midpoint, which keeps the line centred. (0, 0) and
    // (10, 4) have the midpoint (5, 2) and become (-5, -2) and (5, 2); the position takes up the
    // midpoint.
    const QPointF c = (p1 + p2) / 2.0;
    const QPointF a = p1 - c;
    const QPointF b = p2 - c;
    if (std::abs(c.x()) > kLineCentreTolerance || std::abs(c.y()) > kLineCentreTolerance) {
        // The midpoint is mapped from local coordinates before it is added to the position, so a
        // rotated or scaled line stays in place. Both finite checks come before the first member
        // is written, so a refusal leaves position and ends consistent.
        const QPointF delta = localOffsetTransform().map(c);
        if (!CompareRules::isFinite(delta)) {
            qWarning().nospace() << "[setLineEndpoints] delta 含 NaN/Inf，拒绝。id=" << m_id << " c=" << c
                       << " delta=" << delta;
            return;
        }
        const QPointF newPos = m_position + delta;
        if (!CompareRules::isFinite(newPos)) {
            qWarning().nospace() << "[setLineEndpoints] newPos 含 NaN/Inf，拒绝。id=" << m_id
                       << " origPos=" << m_position << " delta=" << delta << " newPos=" << newPos;
            return;
        }
        m_position = newPos;
        m_origin = QPointF(0, 0);
    }
    m_lineP1 = a;
    m_lineP2 = b;
    rebuildPathFromSemantics();
    geometryChanged();
}

// ---- parameter setters ---------------------------------------------------------------

void MarkShape::setPolygonSides(int sides)
{
    if (m_kind != Polygon)
        return;
    // Compared after clamping, so a request that clamps to the current count triggers no rebuild.
    const int s = GeometryUtils::clampPolygonSides(sides);
    if (s == m_polySides)
        return;
    m_polySides = s;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setPolygonSize(double w, double h)
{
    if (m_kind != Polygon)
        return;
    const double cw = atLeast(w, kMinParameter);
    const double ch = atLeast(h, kMinParameter);
    if (CompareRules::shiftedEqual(cw, m_polyW) && CompareRules::shiftedEqual(ch, m_polyH))
        return;
    m_polyW = cw;
    m_polyH = ch;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setPolygonStartAngle(double radians)
{
    // A non-finite angle is ignored and the current one kept, unlike setPolygon(), which falls
    // back to the default.
    if (m_kind != Polygon || !std::isfinite(radians))
        return;
    if (CompareRules::shiftedEqual(radians, m_polyStartAngle))
        return;
    m_polyStartAngle = radians;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setPolygonStar(bool on)
{
    if (m_kind != Polygon || on == m_polyStar)
        return;
    m_polyStar = on;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setPolygonInnerRatio(double ratio)
{
    if (m_kind != Polygon)
        return;
    const double r = GeometryUtils::clampStarInnerRatio(ratio);
    if (CompareRules::shiftedEqual(r, m_polyInner))
        return;
    m_polyInner = r;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setBezierClosed(bool closed)
{
    if (m_kind != Bezier)
        return;
    // Closing needs at least three nodes; opening is possible with any number.
    if (closed && m_bezierNodes.size() <= 2)
        return;
    if (closed == m_bezierClosed)
        return;
    m_bezierClosed = closed;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setCornerRadii(double tl, double tr, double br, double bl)
{
    if (m_kind != Rect)
        return;
    // Negative and NaN radii become 0, a square corner. No upper limit is applied here, so the
    // members hold the radii as asked for, even ones too large for the rectangle.
    auto clampRadius = [](double r) { return r > 0.0 ? r : 0.0; };
    const double a = clampRadius(tl);
    const double b = clampRadius(tr);
    const double c = clampRadius(br);
    const double d = clampRadius(bl);
    if (CompareRules::shiftedEqual(a, m_cornerTL) && CompareRules::shiftedEqual(b, m_cornerTR)
        && CompareRules::shiftedEqual(c, m_cornerBR) && CompareRules::shiftedEqual(d, m_cornerBL))
        return;
    m_cornerTL = a;
    m_cornerTR = b;
    m_cornerBR = c;
    m_cornerBL = d;
    rebuildPathFromSemantics();
    geometryChanged();
}

void MarkShape::setEllipseRadius(double rx, double ry)
{
    if (m_kind != Ellipse)
        return;
    const double a = atLeast(rx, kMinParameter);
    const double b = atLeast(ry, kMinParameter);
    if (CompareRules::shiftedEqual(a, m_ellipseRx) && CompareRules::shiftedEqual(b, m_ellipseRy))
        return;
    m_ellipseRx = a;
    m_ellipseRy = b;
    rebuildPathFromSemantics();
    geometryChanged();
}

// ---- maintenance -------------------------------------------------------------------------

void MarkShape::rebuildPathFromSemantics()
{
    // Overwrites the outline with one built from the members, so they must be up to date before
    // the call. Position and dirty state are the caller's business.
    switch (m_kind) {
    case Rect: {
        // The size comes from the present outline, so an empty or flat one cannot be rebuilt and
        // stays; the negated tests also catch NaN. Repeated rebuilds hold the size only as long as
        // rectWithCorners() fills the box it is given.
        if (m_path.isEmpty())
            return;
        const QRectF b = m_path.boundingRect();
        if (!(b.width() > 0.0) || !(b.height() > 0.0))
            return;
        m_path = GeometryUtils::rectWithCorners(b, m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL);
        return;
    }
    case Ellipse:
        // Built around the local origin, where recentring had put the outline, so the position
        // needs no correction.
        m_path = GeometryUtils::ellipsePath(QPointF(0, 0), m_ellipseRx, m_ellipseRy, circleSegments());
        return;
    case Line: {
        QPainterPath p;
        p.moveTo(m_lineP1);
        p.lineTo(m_lineP2);
        m_path = p;
        return;
    }
    case Polygon:
        m_path = GeometryUtils::polygonPath(m_polySides, m_polyW, m_polyH, m_polyStartAngle, m_polyStar,
                                            m_polyInner);
        return;
    case Bezier:
        m_path = GeometryUtils::bezierPathFromNodes(m_bezierNodes, m_bezierClosed);
        return;
    default:
        return; // Path, Polyline and unknown kinds: the outline is the data
    }
}

// The reverse of rebuildPathFromSemantics(): the outline counts as true and the sizes are read
// from it. Corner radii are lost, since a box does not show them. Side count, start angle, star
// settings and bezier nodes keep their values.
void MarkShape::syncSemanticsFromPath()
{
    m_cornerTL = m_cornerTR = m_cornerBR = m_cornerBL = 0.0;
    m_ellipseRx = m_ellipseRy = 0.0;
    m_lineP1 = m_lineP2 = QPointF(0, 0);
    m_polyW = m_polyH = 0.0;
    const QRectF b = m_path.boundingRect();
    switch (m_kind) {
    case Line:
        if (m_path.elementCount() >= 2) {
            m_lineP1 = m_path.elementAt(0);
            m_lineP2 = m_path.elementAt(m_path.elementCount() - 1);
        }
        break;
    case Polygon:
        m_polyW = b.width();
        m_polyH = b.height();
        break;
    case Ellipse:
        m_ellipseRx = b.width() / 2.0;
        m_ellipseRy = b.height() / 2.0;
        break;
    default:
        break;
    }
}

// Moves the box centre to the local origin and the position by the same offset, so the shape stays
// in place. An outline spanning x 10..50 and y 20..40 has its centre at (30, 30); it becomes
// -20..20 by -10..10, and the position of an unrotated, unscaled shape gains (30, 30). Outline and
// position change together or not at all.
void MarkShape::centerGeometryAndCompensate()
{
    if (m_path.isEmpty()) {
        m_origin = QPointF(0, 0);
        return;
    }
    const QRectF b = m_path.boundingRect();
    if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width())
        || !std::isfinite(b.height())) {
        qWarning().nospace() << "[centerGeometry] bbox 含 NaN/Inf，跳过居中。" << "id=" << m_id << " bbox=" << b
                   << " elems=" << m_path.elementCount();
        m_origin = QPointF(0, 0);
        return;
    }
    // Checked apart from the box, because a NaN point can fail every comparison that would widen
    // the box and so leave no trace in it.
    const int bad = GeometryUtils::firstNonFiniteElement(m_path);
    if (bad >= 0) {
        const QPainterPath::Element e = m_path.elementAt(bad);
        qWarning().nospace() << "[centerGeometry] 路径含 NaN/Inf 点，跳过居中。" << "id=" << m_id
                             << " index=" << bad << " (" << e.x << ", " << e.y << ")";
        m_origin = QPointF(0, 0);
        return;
    }
    const QPointF c = b.center();
    if (std::abs(c.x()) <= kCentreTolerance && std::abs(c.y()) <= kCentreTolerance) {
        m_origin = QPointF(0, 0);
        return;
    }

    // Kept so that the outline can be put back if the position turns out not to be finite.
    const QPainterPath previous = m_path;
    QPainterPath candidate = m_path.translated(-c);
    const int badMoved = GeometryUtils::firstNonFiniteElement(candidate);
    if (badMoved >= 0) {
        const QPainterPath::Element e = candidate.elementAt(badMoved);
        qWarning().nospace() << "[centerGeometry] 平移后路径含 NaN/Inf，回滚。" << "id=" << m_id
                             << " index=" << badMoved << " (" << e.x << ", " << e.y << ")";
        m_origin = QPointF(0, 0);
        return;
    }
    m_path = candidate;
    // The offset is in local coordinates and the position is not, so it passes through the shape's
    // transform first. Adding c directly would shift a rotated or scaled shape.
    const QPointF delta = localOffsetTransform().map(c);
    if (!CompareRules::isFinite(delta)) {
        qWarning().nospace() << "[centerGeometry] 位置补偿 delta 含 NaN/Inf，回滚。" << "id=" << m_id << " c=" << c
                   << " delta=" << delta;
        m_path = previous;
        m_origin = QPointF(0, 0);
        return;
    }
    const QPointF newPos = m_position + delta;
    if (!CompareRules::isFinite(newPos)) {
        qWarning().nospace() << "[centerGeometry] 位置补偿后 pos 含 NaN/Inf，回滚。" << "id=" << m_id
                   << " origPos=" << m_position << " delta=" << delta << " newPos=" << newPos;
        m_path = previous;
        m_origin = QPointF(0, 0);
        return;
    }
    m_position = newPos;
    // Anchors are points of the outline and have to follow it, or the next rebuild would undo the
    // centring. Handles are offsets from their anchor and stay as they are.
    if (m_kind == Bezier) {
        for (BezierNode& n : m_bezierNodes)
            n.anchor -= c;
    }
    m_origin = QPointF(0, 0);
    markDirty(); // the position moved
}

// Ellipse radii, line ends and polygon size are not updated here. syncSemanticsFromPath() takes
// them from the new outline; a rebuild before that would bring the old size back.
void MarkShape::bakeTransform(const QPointF& scale)
{
    // Without points there is nothing to fold into, so the scale goes to the base setter and the
    // rotation stays.
    if (m_path.isEmpty()) {
        MarkObject::setScale(scale);
        return;
    }
    const QTransform world = worldTransform();
    const QPainterPath worldOutline = world.map(m_path);
    // The extra scale acts along the world axes about the centre of the visible box. With the
    // centre at (50, 20) and a factor of 2, a point at (60, 20) goes to (10, 0), (20, 0) and
    // finally (70, 20).
    const QPointF wc = worldOutline.boundingRect().center();
    const QTransform extraScale = QTransform::fromTranslate(-wc.x(), -wc.y())
        * QTransform::fromScale(scale.x(), scale.y()) * QTransform::fromTranslate(wc.x(), wc.y());

    // What still places the shape once its own rotation and scale are gone: the position, then the
    // parent group if the document finds it.
    QTransform placement = QTransform::fromTranslate(m_position.x(), m_position.y());
    if (m_document && m_parentGroupId != 0) {
        if (const MarkObject* parent = m_document->findById(m_parentGroupId))
            placement = placement * parent->worldTransform();
    }
    bool invertible = false;
    const QTransform back = placement.inverted(&invertible);
    // A parent flattened to zero scale, for instance, has no inverse, so the outline cannot be
    // brought back to local coordinates and is left alone.
    if (!invertible) {
        MarkObject::setScale(scale);
        return;
    }
    // QTransform products apply from left to right: old local to world, the extra scale, then back
    // into the new local coordinates.
    const QTransform total = world * extraScale * back;
    m_path = total.map(m_path);
    if (m_kind == Bezier) {
        for (BezierNode& n : m_bezierNodes) {
            const QPointF a = total.map(n.anchor);
            // A handle is mapped as a full point and the new anchor subtracted, so the translation
            // in total cancels out. For a pure shift by (5, 0), a handle of (1, 0) on an anchor at
            // the origin maps to (6, 0) and stays (1, 0).
            const QPointF in = total.map(n.anchor + n.inCtrl) - a;
            const QPointF out = total.map(n.anchor + n.outCtrl) - a;
            n.anchor = a;
            n.inCtrl = in;
            n.outCtrl = out;
        }
    }
    // These parts are now in the points; any left set would act a second time.
    m_rotation = 0.0;
    m_scale = QPointF(1, 1);
    storeExtraTransform(QTransform());
    m_origin = QPointF(0, 0);
    markDirty();
    // Must follow the reset, since the position is corrected through the shape's transform, which
    // has to be the new one by then.
    centerGeometryAndCompensate();
    geometryChanged();
}
