/*
 * Finds the stretch of a polyline around a point that is bounded by its meetings with other
 * polylines. The steps feed each other: segmentsOf() flattens the point lists, cutPoints() finds
 * the meetings, splitSpans() divides the segments there, nearestSpan() picks one, growRun()
 * extends it up to the cuts and runPath() makes it drawable. The functions keep no state, so
 * growRun() must get the same span list that the start index was taken from. Grids only preselect
 * candidates; exact distance tests decide.
 */
#include "canvas/trimhover.h"

#include "commands/segmentgrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TrimHover {

namespace {

// Compared with squared lengths, so it stands for a length of 1e-6.
constexpr double kDegenerate2 = 1e-12;
// A fraction of the segment, not a distance: on a segment 100 long it is 0.01.
constexpr double kParamEps = 0.0001;
constexpr double kJoinDistance = 0.0001;

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double length2(const QPointF& d)
{
    return d.x() * d.x() + d.y() * d.y();
}

double dist(const QPointF& a, const QPointF& b)
{
    return std::sqrt(length2(a - b));
}

// A line running left or up gives a negative width or height, which must be normalized before the
// box can grow outwards.
QRectF boxOf(const QLineF& l, double grow)
{
    return QRectF(l.p1(), l.p2()).normalized().adjusted(-grow, -grow, grow, grow);
}

// Cut points kept at least tol apart; the first one of a cluster stays.
class CutSet
{
public:
    // The grid needs a positive cell size even when the tolerance is zero. In that case no
    // distance is below it, and add() keeps duplicates too.
    CutSet(QList<QPointF>& cuts, double tol)
        : m_cuts(cuts)
        , m_tol(tol)
        , m_grid(tol > 0 ? tol : 1e-9)
    {
        for (int i = 0; i < m_cuts.size(); ++i)
            m_grid.insert(i, m_cuts.at(i));
    }
    void add(const QPointF& p)
    {
        bool near = false;
        // Only kept points count. With a tolerance of 1 and points at 0, 0.8 and 1.5, the second
        // is dropped and the third stays, being 1.5 from the first.
        m_grid.forEachNear(p, [&](int i) { near = near || dist(m_cuts.at(i), p) < m_tol; });
        if (near)
            return;
        // The size before appending is the new point's index, which the lookup above relies on.
        m_grid.insert(int(m_cuts.size()), p);
        m_cuts.append(p);
    }

private:
    QList<QPointF>& m_cuts;
    double m_tol;
    PointGrid m_grid;
};

} // namespace

// A list of n points gives n - 1 segments, and one with fewer than two gives none. An outline is
// closed only if its last point repeats the first.
QList<QLineF> segmentsOf(const PointLists& lists)
{
    QList<QLineF> out;
    for (const QList<QPointF>& list : lists) {
        for (int i = 1; i < list.size(); ++i)
            out.append(QLineF(list.at(i - 1), list.at(i)));
    }
    return out;
}

double distanceToSegment(const QPointF& p, const QLineF& s)
{
    const QPointF d = s.p2() - s.p1();
    const double l2 = length2(d);
    if (l2 < kDegenerate2)
        return dist(p, s.p1());
    // Clamping measures to the nearer end when the foot lies outside. For (0,0)-(10,0) and the
    // point (13,4), t is 1.3, becomes 1, and the distance is 5.
    const double t = std::clamp(QPointF::dotProduct(p - s.p1(), d) / l2, 0.0, 1.0);
    return dist(p, s.p1() + d * t);
}

// Both boxes grow by the tolerance, so a gap of up to twice that still counts as near.
bool boundsNear(const QRectF& a, const QRectF& b, double tol)
{
    return a.left() - tol <= b.right() + tol && b.left() - tol <= a.right() + tol && a.top() - tol <= b.bottom() + tol
        && b.top() - tol <= a.bottom() + tol;
}

// `point` is written only when the result is true, and it always lies on the target segment.
bool crossing(const QLineF& target, const QLineF& other, double tol, QPointF* point)
{
    const QPointF p1 = target.p1();
    const QPointF d = target.p2() - p1;
    const QPointF q1 = other.p1();
    const QPointF e = other.p2() - q1;
    const double lp = std::sqrt(length2(d));
    const double lq = std::sqrt(length2(e));
    if (lp < 1e-12 || lq < 1e-12)
        return false;
    const double c = cross(d, e);
    // The cross product is both lengths times the sine of the angle, so this tests the angle
    // alone, whatever the lengths.
    if (std::abs(c) >= lp * lq * 1e-10) {
        // For a target (0,0)-(10,0) and another segment (4,-2)-(4,6), c is 80, t is 32/80 = 0.4
        // and u is 20/80 = 0.25, which gives the point (4,0).
        const double t = cross(q1 - p1, e) / c;
        const double u = cross(q1 - p1, d) / c;
        // Dividing by the length turns the tolerance into a fraction of each segment, so both may
        // miss the meeting by the same distance.
        if (t < -tol / lp || t > 1 + tol / lp || u < -tol / lq || u > 1 + tol / lq)
            return false;
        *point = p1 + d * std::clamp(t, 0.0, 1.0);
        return true;
    }
    // Parallel segments meet only if the other's line lies within the tolerance of the target's.
    if (std::abs(cross(q1 - p1, d)) / lp > tol)
        return false;
    const double t1 = QPointF::dotProduct(q1 - p1, d) / (lp * lp);
    const double t2 = QPointF::dotProduct(other.p2() - p1, d) / (lp * lp);
    // The overlap in fractions of the target, whose middle becomes the one cut. On a target 10
    // long, another segment from 6 to 14 gives 0.6 to 1 and so a cut at 8.
    const double lo = std::max(std::min(t1, t2), 0.0);
    const double hi = std::min(std::max(t1, t2), 1.0);
    if (lo > hi + 1e-9)
        return false;
    *point = p1 + d * ((lo + hi) / 2);
    return true;
}

QList<QPointF> cutPoints(const QList<QLineF>& target, const QList<PointLists>& others, double tol)
{
    QList<QPointF> cuts;
    if (target.isEmpty())
        return cuts;
    QList<QRectF> boxes;
    boxes.reserve(target.size());
    // One box per segment in the same order, so an index from the grid is also an index into
    // `target`.
    for (const QLineF& s : target)
        boxes.append(boxOf(s, tol));
    // The grid only narrows the pairs; the exact tests decide, in the order
    // the segments come, so that the kept cut points do not depend on it.
    const SegmentGrid grid(boxes);
    CutSet set(cuts, tol);
    std::vector<int> near;
    const auto candidates = [&](const QRectF& box) {
        near.clear();
        grid.forEachNear(box, [&](int i) { near.push_back(i); });
        std::sort(near.begin(), near.end());
    };
    for (const PointLists& other : others) {
        for (const QList<QPointF>& list : other) {
            for (int k = 1; k < list.size(); ++k) {
                const QLineF q(list.at(k - 1), list.at(k));
                candidates(boxOf(q, tol));
                for (const int i : near) {
                    QPointF hit;
                    if (crossing(target.at(i), q, tol, &hit))
                        set.add(hit);
                }
            }
            if (list.isEmpty())
                continue;
            // The ends are measured straight to the target, which catches a line that stops just
            // short of it. A list of one point has no segment and can cut only here.
            QList<QPointF> ends{list.first()};
            if (list.size() > 1)
                ends.append(list.last());
            for (const QPointF& end : std::as_const(ends)) {
                candidates(QRectF(end, end).adjusted(-tol, -tol, tol, tol));
                for (const int i : near) {
                    const QLineF& s = target.at(i);
                    const QPointF d = s.p2() - s.p1();
                    const double l2 = length2(d);
                    if (l2 < kDegenerate2)
                        continue;
                    const double t = std::clamp(QPointF::dotProduct(end - s.p1(), d) / l2, 0.0, 1.0);
                    const QPointF foot = s.p1() + d * t;
                    if (dist(end, foot) < tol)
                        set.add(foot);
                }
            }
        }
    }
    return cuts;
}

// Divides each segment at the cuts that fall inside it. Fractions of 0.25 and 0.6 give three
// spans: 0 to 0.25, 0.25 to 0.6 and 0.6 to 1.
QList<QLineF> splitSpans(const QList<QLineF>& segments, const QList<QPointF>& cuts)
{
    QList<QLineF> spans;
    std::vector<double> params;
    for (const QLineF& s : segments) {
        const QPointF d = s.p2() - s.p1();
        const double l2 = length2(d);
        // Too short to divide by its length, so it is passed on whole.
        if (l2 < kDegenerate2) {
            spans.append(s);
            continue;
        }
        params.assign({0.0, 1.0});
        for (const QPointF& c : cuts) {
            const double t = QPointF::dotProduct(c - s.p1(), d) / l2;
            // A cut at either end would only split off a sliver, so it is left out.
            if (t > kParamEps && t < 1 - kParamEps)
                params.push_back(t);
        }
        std::sort(params.begin(), params.end());
        double previous = params.front();
        for (std::size_t i = 1; i < params.size(); ++i) {
            // Skips a cut that nearly repeats the previous one. The closing 1.0 is kept, because
            // the filter above holds the cuts away from it.
            if (params[i] - previous < kParamEps)
                continue;
            spans.append(QLineF(s.p1() + d * previous, s.p1() + d * params[i]));
            previous = params[i];
        }
    }
    return spans;
}

// The distance must be below `maxDistance`, and the first of equally near spans wins. If none
// qualifies the result is -1, for which growRun() returns an empty run.
int nearestSpan(const QList<QLineF>& spans, const QPointF& p, double maxDistance)
{
    int best = -1;
    double bestDistance = maxDistance;
    for (int i = 0; i < spans.size(); ++i) {
        const double d = distanceToSegment(p, spans.at(i));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Spreads breadth first from the start span across touching ends and stops at each end that lies
// on a cut. Where several spans meet without a cut, all of them join the run.
QList<QLineF> growRun(const QList<QLineF>& spans, int start, const QList<QPointF>& cuts, double tol)
{
    QList<QLineF> run;
    if (start < 0 || start >= spans.size())
        return run;
    PointGrid cutGrid(tol > 0 ? tol : 1e-9);
    for (int i = 0; i < cuts.size(); ++i)
        cutGrid.insert(i, cuts.at(i));
    PointGrid ends(kJoinDistance);
    for (int i = 0; i < spans.size(); ++i) {
        // Both ends carry the span's index, so one lookup can return the same span twice.
        ends.insert(i, spans.at(i).p1());
        ends.insert(i, spans.at(i).p2());
    }
    std::vector<char> visited(std::size_t(spans.size()), 0);
    QList<int> queue{start};
    // Spans are marked when queued, not when taken out, so a closed outline reaches none of them
    // twice and the loop ends.
    visited[std::size_t(start)] = 1;
    run.append(spans.at(start));
    std::vector<int> joined;
    for (int head = 0; head < queue.size(); ++head) {
        const QLineF span = spans.at(queue.at(head));
        for (const QPointF& end : {span.p1(), span.p2()}) {
            bool cut = false;
            cutGrid.forEachNear(end, [&](int i) { cut = cut || dist(cuts.at(i), end) < tol; });
            if (cut)
                continue;
            joined.clear();
            ends.forEachNear(end, [&](int i) {
                if (!visited[std::size_t(i)]
                    && (dist(spans.at(i).p1(), end) < kJoinDistance || dist(spans.at(i).p2(), end) < kJoinDistance))
                    joined.push_back(i);
            });
            // Sorting makes the order of the run independent of the grid's, and brings the
            // duplicates together for removal.
            std::sort(joined.begin(), joined.end());
            joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
            for (const int i : joined) {
                visited[std::size_t(i)] = 1;
                queue.append(i);
                run.append(spans.at(i));
            }
        }
    }
    return run;
}

QPainterPath runPath(const QList<QLineF>& run)
{
    QPainterPath path;
    for (const QLineF& span : run) {
        // Each span starts anew, because neighbours in the run need not touch: it grows in both
        // directions from the start span.
        path.moveTo(span.p1());
        path.lineTo(span.p2());
    }
    return path;
}

} // namespace TrimHover
