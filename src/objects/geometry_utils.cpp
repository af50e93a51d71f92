/*
 * Builds outline paths for rectangles with rounded corners, ellipses, polygons, stars and bezier
 * chains. Input is brought into range first, then the path is laid out, and degenerate sizes give
 * an empty path or a simpler one. For bezier chains, bezierSpan turns two neighbouring nodes into
 * four control points; bezierPathFromNodes flattens them into lines, while makeBezierPathScene
 * keeps them as cubic elements, so a preview follows the same curve. The functions share no state.
 */
#include "objects/geometry_utils.h"

#include "document/comparerules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinPolygonExtent = 1e-6;
constexpr double kDegenerateUnitExtent = 1e-9;
constexpr double kArcThreshold = 1e-9;
constexpr double kZeroRadius = 1e-12;
constexpr double kMinEllipseRadius = 1e-6;
constexpr double kMinSpanLength = 1e-6;

int wrapIndex(int i, int n)
{
    // The remainder keeps the sign of i, so a negative one is lifted by n: -1 with 5 nodes gives
    // -1, then 4.
    const int m = i % n;
    return m < 0 ? m + n : m;
}

} // namespace

QPointF CubicSpan::pointAt(double t) const
{
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return QPointF(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
                   a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
}

namespace GeometryUtils {

int clampPolygonSides(int sides)
{
    return std::clamp(sides, kMinPolygonSides, kMaxPolygonSides);
}

double clampStarInnerRatio(double r)
{
    if (r > kMaxStarInnerRatio)
        return kMaxStarInnerRatio;
    if (r > kMinStarInnerRatio)
        return r;
    return kMinStarInnerRatio; // NaN lands here too
}

double usableCornerRadius(double r, double halfShortSide)
{
    // Written as a negated test because NaN fails r > 0.0 and so also gives 0.
    if (!(r > 0.0))
        return 0.0;
    return r >= halfShortSide ? halfShortSide : r;
}

QPainterPath rectWithCorners(const QRectF& r, double tl, double tr, double br, double bl)
{
    // Clamping comes before the comparison, so radii that differ as passed can still match: on a
    // 10 x 4 rectangle m is 2, and 3, 5, 2 and 8 all become 2 and take the uniform branch.
    const double m = std::min(r.width(), r.height()) / 2.0;
    const double a = usableCornerRadius(tl, m);
    const double b = usableCornerRadius(tr, m);
    const double c = usableCornerRadius(br, m);
    const double d = usableCornerRadius(bl, m);
    QPainterPath path;
    if (a <= kZeroRadius && b <= kZeroRadius && c <= kZeroRadius && d <= kZeroRadius) {
        path.addRect(r);
    } else if (CompareRules::shiftedEqual(b, a) && CompareRules::shiftedEqual(c, a)
               && CompareRules::shiftedEqual(d, a)) {
        path.addRoundedRect(r, a, a, Qt::AbsoluteSize);
    } else {
        path = makeRoundedRectPath(r, a, b, c, d);
    }
    return path;
}

QPainterPath makeRoundedRectPath(const QRectF& rect, double tl, double tr, double br, double bl)
{
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath p;
    if (!(w > 0.0) || !(h > 0.0))
        return p;
    const double m = std::min(w, h) / 2.0;
    const double a = usableCornerRadius(tl, m);
    const double b = usableCornerRadius(tr, m);
    const double c = usableCornerRadius(br, m);
    const double d = usableCornerRadius(bl, m);

    p.moveTo(x + a, y);
    p.lineTo(x + w - b, y);
    // Each edge ends where the next arc starts, so arcTo adds no joining line. Qt counts angles
    // counter-clockwise from three o'clock; a start at 90 with a sweep of -90 therefore runs
    // clockwise from the top to the right side.
    if (b > kArcThreshold)
        p.arcTo(QRectF(x + w - 2 * b, y, 2 * b, 2 * b), 90, -90);
    p.lineTo(x + w, y + h - c);
    if (c > kArcThreshold)
        p.arcTo(QRectF(x + w - 2 * c, y + h - 2 * c, 2 * c, 2 * c), 0, -90);
    p.lineTo(x + d, y + h);
    if (d > kArcThreshold)
        p.arcTo(QRectF(x, y + h - 2 * d, 2 * d, 2 * d), 270, -90);
    p.lineTo(x, y + a);
    if (a > kArcThreshold)
        p.arcTo(QRectF(x, y, 2 * a, 2 * a), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath ellipsePath(const QPointF& c, double rx, double ry, int segments)
{
    QPainterPath p;
    if (segments > 0 && rx > kMinEllipseRadius && ry > kMinEllipseRadius) {
        for (int k = 0; k < segments; ++k) {
            const double a = kTwoPi * k / segments;
            // With y downwards a growing angle runs clockwise: four segments give the right,
            // bottom, left and top points.
            const QPointF v(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a));
            if (k == 0)
                p.moveTo(v);
            else
                p.lineTo(v);
        }
        p.closeSubpath();
    } else {
        p.addEllipse(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry));
    }
    return p;
}

QPainterPath polygonPath(int sides, double w, double h, double startAngle, bool star,
                         double innerRatio)
{
    if (!(w >= kMinPolygonExtent) || !(h >= kMinPolygonExtent))
        return {};
    const int s = clampPolygonSides(sides);
    const double theta0 = std::isfinite(startAngle) ? startAngle : kDefaultPolygonStartAngle;
    const int n = star ? 2 * s : s;
    const double r = star ? clampStarInnerRatio(innerRatio) : 1.0;

    QPainterPath unit;
    for (int k = 0; k < n; ++k) {
        const double a = theta0 + kTwoPi * k / n;
        const double rad = (star && (k % 2 == 1)) ? r : 1.0;
        const QPointF v(rad * std::cos(a), rad * std::sin(a));
        if (k == 0)
            unit.moveTo(v);
        else
            unit.lineTo(v);
    }
    unit.closeSubpath();

    // The unit outline is scaled by its own box, not by its radius. An upright triangle measures
    // 1.732 x 1.5, so a 10 x 10 target scales it by 5.774 and 6.667. Its box then reaches from
    // -6.667 to 3.333 in y, and the final translation by 1.667 centres it.
    const QRectF u = unit.boundingRect();
    if (u.width() < kDegenerateUnitExtent || u.height() < kDegenerateUnitExtent)
        return {};
    QPainterPath scaled = QTransform::fromScale(w / u.width(), h / u.height()).map(unit);
    const QPointF c = scaled.boundingRect().center();
    scaled.translate(-c.x(), -c.y());
    return scaled;
}

bool bezierEffectivelyClosed(int nodeCount, bool closed)
{
    // With two nodes the wrapped neighbours on both sides are the same node, so automatic handles
    // would be zero and the closing span would retrace the first.
    return closed && nodeCount > 2;
}

int bezierSegmentCount(int nodeCount, bool closed)
{
    if (nodeCount < 2)
        return 0;
    return bezierEffectivelyClosed(nodeCount, closed) ? nodeCount : nodeCount - 1;
}

QPointF bezierAutoOffset(const QList<BezierNode>& nodes, int i, bool closed)
{
    const int n = int(nodes.size());
    if (n < 2 || i < 0 || i >= n)
        return {};
    int prev, next;
    if (bezierEffectivelyClosed(n, closed)) {
        prev = wrapIndex(i - 1, n);
        next = wrapIndex(i + 1, n);
    } else {
        prev = std::max(i - 1, 0);
        next = std::min(i + 1, n - 1);
    }
    // Open anchors (0, 0), (6, 0) and (12, 6) give the middle node (2, 1). At the first node the
    // clamped neighbour is the node itself, which leaves (1, 0).
    return (nodes.at(next).anchor - nodes.at(prev).anchor) / 6.0;
}

QPointF bezierOutOffset(const QList<BezierNode>& nodes, int i, bool closed)
{
    const BezierNode& node = nodes.at(i);
    return node.autoSmooth ? bezierAutoOffset(nodes, i, closed) : node.outCtrl;
}

QPointF bezierInOffset(const QList<BezierNode>& nodes, int i, bool closed)
{
    const BezierNode& node = nodes.at(i);
    // The negated out-offset puts both handles on one line through the anchor, so the curve passes
    // an automatic node without a kink.
    return node.autoSmooth ? -bezierAutoOffset(nodes, i, closed) : node.inCtrl;
}

CubicSpan bezierSpan(const QList<BezierNode>& nodes, bool closed, int segment)
{
    const int n = int(nodes.size());
    const int i = segment;
    // Wraps for the closing segment, where the last node joins node 0. The list must not be empty,
    // and segment must stay below bezierSegmentCount, or an open chain would wrap too.
    const int j = (segment + 1) % n;
    CubicSpan s;
    s.p0 = nodes.at(i).anchor;
    s.p3 = nodes.at(j).anchor;
    s.p1 = s.p0 + bezierOutOffset(nodes, i, closed);
    s.p2 = s.p3 + bezierInOffset(nodes, j, closed);
    return s;
}

QPainterPath bezierPathFromNodes(const QList<BezierNode>& nodes, bool closed)
{
    const int n = int(nodes.size());
    QPainterPath path;
    if (n <= 1)
        return path;
    const bool isClosed = bezierEffectivelyClosed(n, closed);
    const int spans = bezierSegmentCount(n, closed);
    path.reserve(1 + spans * kBezierSpanSegments + 1);
    path.moveTo(nodes.at(0).anchor);
    for (int s = 0; s < spans; ++s) {
        const CubicSpan span = bezierSpan(nodes, isClosed, s);
        // Ends closer than 1e-6 are joined by a single line, whatever the handles say.
        if (QLineF(span.p0, span.p3).length() < kMinSpanLength) {
            path.lineTo(span.p3);
            continue;
        }
        // k starts at 1 because the path already stands at the end of the previous span.
        for (int k = 1; k <= kBezierSpanSegments; ++k)
            path.lineTo(span.pointAt(double(k) / kBezierSpanSegments));
    }
    if (isClosed)
        path.closeSubpath();
    return path;
}

void appendLine(QPainterPath& path, const QPointF& p)
{
    const int before = path.elementCount();
    path.lineTo(p);
    if (path.elementCount() > before || before == 0)
        return;
    // lineTo dropped the point. One placed a unit to the side is accepted, and its coordinates are
    // then moved back onto p without changing the element count.
    path.lineTo(p + QPointF(1, 0));
    path.setElementPositionAt(path.elementCount() - 1, p.x(), p.y());
}

int firstNonFiniteElement(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return i;
    }
    return -1;
}

} // namespace GeometryUtils

QPainterPath makePolygonPathScene(int sides, double w, double h, const QPointF& centre)
{
    QPainterPath p = GeometryUtils::polygonPath(sides, w, h, GeometryUtils::kDefaultPolygonStartAngle,
                                                false, 1.0);
    if (!p.isEmpty())
        p.translate(centre);
    return p;
}

QPainterPath makeBezierPathScene(const QList<QPointF>& points, bool closed)
{
    const int n = int(points.size());
    QPainterPath path;
    if (n <= 1)
        return path;
    QList<BezierNode> nodes;
    nodes.reserve(n);
    for (const QPointF& p : points)
        nodes.append(BezierNode{p, {}, {}, true});
    const bool isClosed = GeometryUtils::bezierEffectivelyClosed(n, closed);
    const int spans = GeometryUtils::bezierSegmentCount(n, closed);
    path.moveTo(points.at(0));
    for (int s = 0; s < spans; ++s) {
        const CubicSpan span = GeometryUtils::bezierSpan(nodes, isClosed, s);
        if (QLineF(span.p0, span.p3).length() < kMinSpanLength)
            path.lineTo(span.p3);
        else
            path.cubicTo(span.p1, span.p2, span.p3);
    }
    if (isClosed)
        path.closeSubpath();
    return path;
}
