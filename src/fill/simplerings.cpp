#include "fill/simplerings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace FillAlgorithm {

namespace {

// The sweep runs in a frame turned by this angle (radians), so that the
// axis-parallel edges of rectangles and the like are never vertical in it.
constexpr double kSweepTurn = 1.0;

struct Pt
{
    double x;
    double y;
};

double orient(const Pt& a, const Pt& b, const Pt& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool onSegment(const Pt& a, const Pt& b, const Pt& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y
        && p.y <= std::max(a.y, b.y);
}

// Crossing or touching, collinear overlap included.
bool segmentsMeet(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const double d1 = orient(c, d, a);
    const double d2 = orient(c, d, b);
    const double d3 = orient(a, b, c);
    const double d4 = orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b))
        || (d3 == 0 && onSegment(a, b, c)) || (d4 == 0 && onSegment(a, b, d));
}

struct Edge
{
    Pt left;  // smaller x, in the sweep frame
    Pt right;
    double slope;
    int ring;
    int index; // edge index within its ring
    int ringSize;
};

bool adjacent(const Edge& e, const Edge& f)
{
    if (e.ring != f.ring)
        return false;
    const int d = std::abs(e.index - f.index);
    return d == 1 || d == e.ringSize - 1;
}

// Order of the edges crossing the sweep line at x, bottom to top; edges
// through one point by slope. Only edges that do not cross are ever compared
// before a meeting is found, so the order stays consistent until then.
struct SweepOrder
{
    const std::vector<Edge>* edges;
    const double* x;

    double yAt(const Edge& e) const
    {
        if (*x <= e.left.x)
            return e.left.y;
        if (*x >= e.right.x)
            return e.right.y;
        return e.left.y + (*x - e.left.x) * e.slope;
    }
    bool operator()(int a, int b) const
    {
        if (a == b)
            return false;
        const Edge& ea = (*edges)[size_t(a)];
        const Edge& eb = (*edges)[size_t(b)];
        const double ya = yAt(ea);
        const double yb = yAt(eb);
        if (ya != yb)
            return ya < yb;
        if (ea.slope != eb.slope)
            return ea.slope < eb.slope;
        return a < b;
    }
};

struct Event
{
    double x;
    double y;
    int edge;
    bool insert;
};

} // namespace

QList<Ring> closedRings(const QList<QList<QPointF>>& lists)
{
    QList<Ring> rings;
    rings.reserve(lists.size());
    for (const QList<QPointF>& list : lists) {
        Ring ring;
        ring.reserve(list.size());
        for (const QPointF& p : list) {
            if (ring.isEmpty() || ring.last() != p)
                ring.append(p);
        }
        while (ring.size() > 1 && ring.last() == ring.first())
            ring.removeLast();
        rings.append(ring);
    }
    return rings;
}

double unionMergeWork(const QList<Ring>& rings)
{
    double work = 0.0;
    for (const Ring& ring : rings) {
        const qsizetype n = ring.size();
        qsizetype minima = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const double y = ring.at(i).y();
            if (y < ring.at((i + n - 1) % n).y() && y <= ring.at((i + 1) % n).y())
                ++minima;
        }
        work += double(minima) * double(n);
    }
    return work;
}

bool ringsAreSimple(const QList<Ring>& rings)
{
    const double c = std::cos(kSweepTurn);
    const double s = std::sin(kSweepTurn);
    std::vector<Edge> edges;
    qsizetype total = 0;
    for (const Ring& ring : rings)
        total += ring.size();
    edges.reserve(size_t(total));

    for (int r = 0; r < int(rings.size()); ++r) {
        const Ring& ring = rings.at(r);
        const int n = int(ring.size());
        if (n < 3)
            return false;
        std::vector<Pt> pts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // A vertex where the outline doubles back on itself, tested in
            // the given coordinates, where collinear points are exactly so.
            const QPointF d1 = ring.at(i) - ring.at((i + n - 1) % n);
            const QPointF d2 = ring.at((i + 1) % n) - ring.at(i);
            if (d1.x() * d2.y() - d1.y() * d2.x() == 0 && d1.x() * d2.x() + d1.y() * d2.y() <= 0)
                return false;
            const QPointF& p = ring.at(i);
            pts[size_t(i)] = Pt{c * p.x() - s * p.y(), s * p.x() + c * p.y()};
        }
        for (int i = 0; i < n; ++i) {
            Pt a = pts[size_t(i)];
            Pt b = pts[size_t((i + 1) % n)];
            if (a.x == b.x)
                return false; // vertical in the sweep frame: not worth the special case
            if (b.x < a.x)
                std::swap(a, b);
            const double slope = (b.y - a.y) / (b.x - a.x);
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)
                || !std::isfinite(slope))
                return false; // beyond what the sweep's arithmetic holds
            edges.push_back(Edge{a, b, slope, r, i, n});
        }
    }
    if (edges.empty())
        return false;

    std::vector<Event> events;
    events.reserve(edges.size() * 2);
    for (int i = 0; i < int(edges.size()); ++i) {
        const Edge& e = edges[size_t(i)];
        events.push_back(Event{e.left.x, e.left.y, i, true});
        events.push_back(Event{e.right.x, e.right.y, i, false});
    }
    // At one x every edge starting there is in the line before any edge
    // ending there leaves it, so that edges meeting at that x are compared.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.insert != b.insert)
            return a.insert;
        if (a.y != b.y)
            return a.y < b.y;
        return a.edge < b.edge;
    });

    double sweepX = events.front().x;
    using Line = std::set<int, SweepOrder>;
    Line line(SweepOrder{&edges, &sweepX});
    std::vector<Line::iterator> where(edges.size(), line.end());
    // The meeting test runs in the given coordinates, where a vertex placed
    // on another edge is exactly on it.
    auto given = [&](const Edge& e, int offset) {
        const QPointF& p = rings.at(e.ring).at((e.index + offset) % e.ringSize);
        return Pt{p.x(), p.y()};
    };
    auto meet = [&](int a, int b) {
        const Edge& ea = edges[size_t(a)];
        const Edge& eb = edges[size_t(b)];
        return !adjacent(ea, eb) && segmentsMeet(given(ea, 0), given(ea, 1), given(eb, 0), given(eb, 1));
    };

    for (const Event& ev : events) {
        sweepX = ev.x;
        if (ev.insert) {
            const auto [it, inserted] = line.insert(ev.edge);
            if (!inserted)
                return false;
            where[size_t(ev.edge)] = it;
            if (it != line.begin() && meet(*std::prev(it), ev.edge))
                return false;
            const auto next = std::next(it);
            if (next != line.end() && meet(*next, ev.edge))
                return false;
        } else {
            const auto it = where[size_t(ev.edge)];
            if (it == line.end())
                return false;
            const auto next = std::next(it);
            if (it != line.begin() && next != line.end() && meet(*std::prev(it), *next))
                return false;
            line.erase(it);
            where[size_t(ev.edge)] = line.end();
        }
    }
    return true;
}

} // namespace FillAlgorithm
