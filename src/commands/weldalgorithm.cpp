#include "commands/weldalgorithm.h"

#include "commands/segmentgrid.h"
#include "document/pathutils.h"

#include <QRectF>
#include <cmath>
#include <vector>

namespace {

bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

QRectF boxOf(const QLineF& s, double margin)
{
    return QRectF(s.p1(), s.p2()).normalized().adjusted(-margin, -margin, margin, margin);
}

// Closed on every side, so that a box of zero width or height (a horizontal
// or vertical segment) still overlaps what it touches.
bool boxesOverlap(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Endpoint 2k is the start of segment k, 2k + 1 its end.
QPointF endpoint(const QList<QLineF>& segments, int e)
{
    const QLineF& s = segments.at(e / 2);
    return (e % 2 == 0) ? s.p1() : s.p2();
}

// Every later end closer than the tolerance to an earlier end that has not
// itself been moved goes onto that end, so each cluster gathers on its first
// end in segment order.
void snapEndpoints(QList<QLineF>* segments, double tolerance)
{
    const int n = int(segments->size()) * 2;
    std::vector<QPointF> points(static_cast<std::size_t>(n));
    PointGrid grid(tolerance);
    for (int e = 0; e < n; ++e) {
        points[std::size_t(e)] = endpoint(*segments, e);
        grid.insert(e, points[std::size_t(e)]);
    }
    // Unsnapped ends keep their original place, so the grid of original
    // places answers every query exactly.
    std::vector<bool> snapped(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        if (snapped[std::size_t(i)])
            continue;
        const QPointF anchor = points[std::size_t(i)];
        grid.forEachNear(anchor, [&](int j) {
            if (j <= i || snapped[std::size_t(j)])
                return;
            const double d = distance(anchor, points[std::size_t(j)]);
            if (std::isfinite(d) && d < tolerance) {
                points[std::size_t(j)] = anchor;
                snapped[std::size_t(j)] = true;
            }
        });
    }
    for (int k = 0; k < segments->size(); ++k)
        (*segments)[k] = QLineF(points[std::size_t(2 * k)], points[std::size_t(2 * k + 1)]);
}

template<typename Fn>
void forEachCrossing(const QList<QLineF>& segments, Fn&& fn)
{
    const double margin = WeldAlgorithm::kCrossingBoxMargin;
    const double slack = WeldAlgorithm::kCrossingParamSlack;
    const double join = WeldAlgorithm::kJoinDistance;
    QList<QRectF> boxes;
    QList<QRectF> plain;
    boxes.reserve(segments.size());
    plain.reserve(segments.size());
    for (const QLineF& s : segments) {
        boxes.append(boxOf(s, margin));
        plain.append(boxOf(s, 0.0));
    }
    const SegmentGrid grid(boxes);
    grid.forEachPair([&](int i, int j) {
        const QLineF& si = segments.at(i);
        const QLineF& sj = segments.at(j);
        if (!boxesOverlap(boxes.at(i), plain.at(j)))
            return;
        const double lenI = si.length();
        const double lenJ = sj.length();
        if (lenI < 1e-12 || lenJ < 1e-12)
            return;
        const double dxI = si.dx();
        const double dyI = si.dy();
        const double dxJ = sj.dx();
        const double dyJ = sj.dy();
        const double c = dxI * dyJ - dyI * dxJ;
        if (std::abs(c) < lenI * lenJ * 1e-10)
            return; // parallel or nearly so
        const double ox = si.x1() - sj.x1();
        const double oy = si.y1() - sj.y1();
        const double t = (dxJ * oy - dyJ * ox) / c;
        const double u = (oy * dxI - ox * dyI) / c;
        if (t < -slack || t > 1.0 + slack || u < -slack || u > 1.0 + slack)
            return;
        const QPointF p(si.x1() + t * dxI, si.y1() + t * dyI);
        if (!finitePoint(p))
            return;
        if (distance(p, si.p1()) <= join || distance(p, si.p2()) <= join || distance(p, sj.p1()) <= join
            || distance(p, sj.p2()) <= join)
            return;
        fn(p);
    });
}

// Chains in the order of their first segments; at a point where several ends
// meet the chain takes the first remaining segment in list order, and it never
// continues through a crossing.
QPainterPath chain(const QList<QLineF>& segments)
{
    const int count = int(segments.size());
    const int n = count * 2;
    const double join = WeldAlgorithm::kJoinDistance;
    PointGrid grid(join);
    for (int e = 0; e < n; ++e)
        grid.insert(e, endpoint(segments, e));
    std::vector<QPointF> ends;
    ends.reserve(std::size_t(n));
    for (int e = 0; e < n; ++e)
        ends.push_back(endpoint(segments, e));
    const OccupancyMask occupied(ends, join);
    std::vector<bool> atCrossing(std::size_t(n), false);
    forEachCrossing(segments, [&](const QPointF& p) {
        if (!occupied.mayHaveNear(p))
            return;
        grid.forEachNear(p, [&](int e) {
            if (distance(endpoint(segments, e), p) < join)
                atCrossing[std::size_t(e)] = true;
        });
    });

    std::vector<bool> used(std::size_t(count), false);
    int left = count;
    // The other end of the first remaining segment with an end at endpoint e.
    const auto take = [&](int e) -> int {
        const QPointF p = endpoint(segments, e);
        int best = -1;
        grid.forEachNear(p, [&](int candidate) {
            const int k = candidate / 2;
            if (used[std::size_t(k)] || (best >= 0 && k >= best))
                return;
            if (distance(endpoint(segments, candidate), p) < join)
                best = k;
        });
        if (best < 0)
            return -1;
        used[std::size_t(best)] = true;
        --left;
        // The start is tested first.
        return distance(segments.at(best).p1(), p) < join ? 2 * best + 1 : 2 * best;
    };

    QPainterPath result;
    int next = 0;
    while (left > 0) {
        while (used[std::size_t(next)])
            ++next;
        used[std::size_t(next)] = true;
        --left;
        QList<int> ends{2 * next, 2 * next + 1};
        for (;;) {
            if (left > 0 && !atCrossing[std::size_t(ends.last())]) {
                const int other = take(ends.last());
                if (other >= 0) {
                    ends.append(other);
                    continue;
                }
            }
            if (left > 0 && !atCrossing[std::size_t(ends.first())]) {
                const int other = take(ends.first());
                if (other >= 0) {
                    ends.prepend(other);
                    continue;
                }
            }
            break;
        }
        // Snapping can pull both ends of short segments onto one point; such
        // a chain draws nothing and would only widen the result's box.
        const QPointF start = endpoint(segments, ends.first());
        bool drawsSomething = false;
        for (int k = 1; k < ends.size() && !drawsSomething; ++k)
            drawsSomething = endpoint(segments, ends.at(k)) != start;
        if (!drawsSomething)
            continue;
        result.moveTo(start);
        for (int k = 1; k < ends.size(); ++k)
            result.lineTo(endpoint(segments, ends.at(k)));
    }
    return result;
}

} // namespace

bool WeldAlgorithm::collectSegments(const QPainterPath& outline, double tolerance, QList<QLineF>* segments)
{
    const double minLength = tolerance * 0.5;
    for (const QList<QPointF>& points : PathUtils::pathToPoints(outline)) {
        for (int i = 1; i < points.size(); ++i) {
            const QPointF& a = points.at(i - 1);
            const QPointF& b = points.at(i);
            if (!finitePoint(a) || !finitePoint(b))
                continue;
            const QLineF segment(a, b);
            if (segment.length() < minLength)
                continue;
            segments->append(segment);
            if (segments->size() > kMaxSegments)
                return false;
        }
    }
    return true;
}

QList<QPointF> WeldAlgorithm::crossings(const QList<QLineF>& segments)
{
    QList<QPointF> found;
    forEachCrossing(segments, [&found](const QPointF& p) { found.append(p); });
    return found;
}

QPainterPath WeldAlgorithm::weld(QList<QLineF> segments, double tolerance)
{
    snapEndpoints(&segments, tolerance);
    return chain(segments);
}
