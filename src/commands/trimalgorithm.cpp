#include "commands/trimalgorithm.h"

#include "commands/segmentgrid.h"
#include "document/pathutils.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <utility>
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

// Closed on every side, so that a horizontal or vertical segment's box still
// overlaps what it touches.
bool boxesOverlap(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

struct Interval
{
    double lo;
    double hi;
};

QRectF boxOf(const QLineF& s, double margin)
{
    return QRectF(s.p1(), s.p2()).normalized().adjusted(-margin, -margin, margin, margin);
}

// Proper crossings between two outline segments, away from their ends.
template<typename Fn>
void forEachSelfCrossing(const QList<QLineF>& segments, Fn&& fn)
{
    const double m = TrimAlgorithm::kCrossingDistance;
    QList<QRectF> boxes;
    QList<QRectF> plain;
    boxes.reserve(segments.size());
    plain.reserve(segments.size());
    for (const QLineF& s : segments) {
        boxes.append(boxOf(s, m));
        plain.append(boxOf(s, 0.0));
    }
    const SegmentGrid grid(boxes);
    grid.forEachPair([&](int i, int j) {
        const QLineF& a = segments.at(i);
        const QLineF& b = segments.at(j);
        if (!boxesOverlap(boxes.at(i), plain.at(j)))
            return;
        QPointF p;
        if (a.intersects(b, &p) != QLineF::BoundedIntersection || !finitePoint(p))
            return;
        if (distance(p, a.p1()) <= m || distance(p, a.p2()) <= m || distance(p, b.p1()) <= m
            || distance(p, b.p2()) <= m)
            return;
        fn(p);
    });
}

// The parameter stretch of A→B that one cut covers. A cut counts only when it
// lies along the segment: both of its ends within the tolerance of the line.
bool coveredInterval(const QPointF& a, const QPointF& b, double length, const QLineF& cut,
                     double tolerance, Interval* out)
{
    const QPointF ab = b - a;
    const QPointF ac = cut.p1() - a;
    const QPointF ad = cut.p2() - a;
    const double distC = std::abs(ab.x() * ac.y() - ab.y() * ac.x()) / length;
    const double distD = std::abs(ab.x() * ad.y() - ab.y() * ad.x()) / length;
    if (!std::isfinite(distC) || !std::isfinite(distD) || distC > tolerance || distD > tolerance)
        return false;
    const double l2 = length * length;
    const double tC = (ac.x() * ab.x() + ac.y() * ab.y()) / l2;
    const double tD = (ad.x() * ab.x() + ad.y() * ab.y()) / l2;
    if (!std::isfinite(tC) || !std::isfinite(tD))
        return false;
    const double lo = std::min(tC, tD);
    double hi = std::max(tC, tD);
    const double eps = TrimAlgorithm::kParamEpsilon;
    if (lo > 0.0) {
        hi = std::min(hi, 1.0);
        if (hi - lo <= eps)
            return false;
        *out = {lo, hi};
        return true;
    }
    if (hi > 1.0) {
        *out = {0.0, 1.0};
        return true;
    }
    if (hi <= eps)
        return false;
    *out = {0.0, hi};
    return true;
}

// The parts of A→B outside the intervals, longer than the minimum span.
void keptSpans(const QPointF& a, const QPointF& b, QList<Interval> intervals, QList<QLineF>* spans)
{
    const double eps = TrimAlgorithm::kParamEpsilon;
    const auto at = [&a, &b](double t) { return a + t * (b - a); };
    const auto keep = [spans](const QPointF& p, const QPointF& q) {
        if (distance(p, q) > TrimAlgorithm::kMinSpanLength)
            spans->append(QLineF(p, q));
    };
    std::sort(intervals.begin(), intervals.end(), [](const Interval& x, const Interval& y) {
        return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi);
    });
    QList<Interval> merged;
    for (const Interval& iv : intervals) {
        if (merged.isEmpty() || iv.lo - merged.last().hi > eps)
            merged.append(iv);
        else
            merged.last().hi = std::max(merged.last().hi, iv.hi);
    }
    double cursor = 0.0;
    for (const Interval& iv : merged) {
        if (iv.lo - cursor > eps)
            keep(at(cursor), at(iv.lo));
        cursor = std::max(cursor, iv.hi);
    }
    if (1.0 - cursor > eps)
        keep(at(cursor), b);
}

// The kept spans of every polyline, each chained only with spans of its own
// polyline; a chain never continues through a self-crossing.
void chainSpans(const QList<QList<QLineF>>& spansPerPolyline, const QList<QLineF>& outlineSegments,
                QPainterPath* result)
{
    QList<QLineF> spans;
    std::vector<int> owner;
    for (int p = 0; p < spansPerPolyline.size(); ++p) {
        for (const QLineF& s : spansPerPolyline.at(p)) {
            spans.append(s);
            owner.push_back(p);
        }
    }
    const int count = int(spans.size());
    const auto endpoint = [&spans](int e) { return (e % 2 == 0) ? spans.at(e / 2).p1() : spans.at(e / 2).p2(); };
    const double join = TrimAlgorithm::kMinSpanLength;
    const double stop = TrimAlgorithm::kCrossingDistance;
    PointGrid grid(join);
    for (int e = 0; e < 2 * count; ++e)
        grid.insert(e, endpoint(e));
    std::vector<QPointF> ends;
    ends.reserve(std::size_t(2 * count));
    for (int e = 0; e < 2 * count; ++e)
        ends.push_back(endpoint(e));
    const OccupancyMask occupied(ends, stop);
    std::vector<bool> atCrossing(std::size_t(2 * count), false);
    forEachSelfCrossing(outlineSegments, [&](const QPointF& p) {
        if (!occupied.mayHaveNear(p))
            return;
        grid.forEachNear(p, [&](int e) {
            if (distance(endpoint(e), p) < stop)
                atCrossing[std::size_t(e)] = true;
        });
    });

    std::vector<bool> used(std::size_t(count), false);
    // The other end of the first remaining span of the polyline with an end
    // close to endpoint e; the start is tested first.
    const auto take = [&](int e, int polyline) -> int {
        const QPointF p = endpoint(e);
        int best = -1;
        grid.forEachNear(p, [&](int candidate) {
            const int k = candidate / 2;
            if (used[std::size_t(k)] || owner[std::size_t(k)] != polyline || (best >= 0 && k >= best))
                return;
            if (distance(endpoint(candidate), p) < join)
                best = k;
        });
        if (best < 0)
            return -1;
        used[std::size_t(best)] = true;
        return distance(spans.at(best).p1(), p) < join ? 2 * best + 1 : 2 * best;
    };

    for (int first = 0; first < count; ++first) {
        if (used[std::size_t(first)])
            continue;
        used[std::size_t(first)] = true;
        const int polyline = owner[std::size_t(first)];
        QList<int> ends{2 * first, 2 * first + 1};
        for (;;) {
            if (!atCrossing[std::size_t(ends.last())]) {
                const int other = take(ends.last(), polyline);
                if (other >= 0) {
                    ends.append(other);
                    continue;
                }
            }
            if (!atCrossing[std::size_t(ends.first())]) {
                const int other = take(ends.first(), polyline);
                if (other >= 0) {
                    ends.prepend(other);
                    continue;
                }
            }
            break;
        }
        result->moveTo(endpoint(ends.first()));
        for (int k = 1; k < ends.size(); ++k)
            result->lineTo(endpoint(ends.at(k)));
    }
}

} // namespace

bool TrimAlgorithm::collectCutSegments(const QPainterPath& cutPath, QList<QLineF>* cuts)
{
    for (const QList<QPointF>& points : PathUtils::pathToPoints(cutPath)) {
        for (int i = 1; i < points.size(); ++i) {
            if (!finitePoint(points.at(i - 1)) || !finitePoint(points.at(i)))
                continue;
            cuts->append(QLineF(points.at(i - 1), points.at(i)));
            if (cuts->size() > kMaxCutSegments)
                return false;
        }
    }
    return true;
}

QPainterPath TrimAlgorithm::trim(const QList<QList<QPointF>>& polylines, const QList<QLineF>& cuts,
                                 double tolerance, bool* removed)
{
    *removed = false;
    QList<QLineF> all;
    for (const QList<QPointF>& points : polylines) {
        for (int i = 1; i < points.size(); ++i)
            all.append(QLineF(points.at(i - 1), points.at(i)));
    }
    // A cut that covers part of a segment lies within the tolerance of it,
    // so its box meets the segment's box grown by the tolerance.
    QList<QRectF> cutBoxes;
    cutBoxes.reserve(cuts.size());
    for (const QLineF& cut : cuts)
        cutBoxes.append(boxOf(cut, 0.0));
    const SegmentGrid cutGrid(cutBoxes);
    const double reach = tolerance + kParamEpsilon;

    QList<QList<QLineF>> spansPerPolyline;
    for (const QList<QPointF>& points : polylines) {
        QList<QLineF> spans;
        for (int i = 1; i < points.size(); ++i) {
            const QPointF& a = points.at(i - 1);
            const QPointF& b = points.at(i);
            const double length = distance(a, b);
            if (length < kMinSegmentLength)
                continue;
            QList<Interval> intervals;
            const QRectF near = boxOf(QLineF(a, b), reach);
            cutGrid.forEachNear(near, [&](int c) {
                Interval iv;
                if (boxesOverlap(near, cutBoxes.at(c))
                    && coveredInterval(a, b, length, cuts.at(c), tolerance, &iv))
                    intervals.append(iv);
            });
            if (!intervals.isEmpty())
                *removed = true;
            keptSpans(a, b, std::move(intervals), &spans);
        }
        spansPerPolyline.append(spans);
    }
    QPainterPath result;
    if (*removed)
        chainSpans(spansPerPolyline, all, &result);
    return result;
}
