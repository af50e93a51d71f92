/*
 * Answers whether a point lies inside a path or a set of polygons by summing the directions of the
 * edges that cross its horizontal line at or left of it. Construction turns the outline into edges
 * and drops them into horizontal bands, so a query reads one band. Path-built objects may also
 * sort their bands for faster point queries, while polygon-built ones can hand out a Row that
 * reuses the crossings of one y. Paths with curves bypass the bands and go to Qt.
 */
#include "fill/pathcontainment.h"

#include "fill/fillinternal.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace FillAlgorithm {

PathContainment::PathContainment(const QPainterPath& path)
    : m_useRect(true)
    , m_rect(path.controlPointRect())
    , m_rule(path.fillRule())
{
    // Without edges or rectangle, contains() and row() both fall through to the empty band list
    // and answer false.
    if (path.isEmpty()) {
        m_useRect = false;
        return;
    }
    QPointF lastPt;
    QPointF lastStart;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new subpath closes the one before it, as filling does. If that one was already
            // closed or only a single point, the closing edge has no height and addEdge drops it.
            if (i > 0)
                addEdge(lastPt, lastStart, 0);
            lastStart = lastPt = QPointF(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            addEdge(lastPt, QPointF(e.x, e.y), 0);
            lastPt = QPointF(e.x, e.y);
            break;
        default:
            // One curve element makes the collected edges useless: they are cleared, no bands are
            // built, and contains() asks the stored path instead.
            m_fallback = true;
            m_path = path;
            m_edges.clear();
            return;
        }
    }
    if (lastPt != lastStart)
        addEdge(lastPt, lastStart, 0);
    buildBands();
    // Done only for paths, where one winding is summed over all edges. The sorted form mixes the
    // edges of a band and could not tell polygons apart.
    sortBands();
}

PathContainment::PathContainment(const QList<QPolygonF>& polygons, Qt::FillRule rule)
    : m_polygonCount(int(polygons.size()))
    , m_perPolygon(true)
    , m_rule(rule)
{
    // k counts empty polygons too, since row() sizes its lists by the full polygon count and
    // indexes them with this number.
    for (int k = 0; k < polygons.size(); ++k) {
        const QPolygonF& poly = polygons.at(k);
        if (poly.isEmpty())
            continue;
        for (qsizetype i = 1; i < poly.size(); ++i)
            addEdge(poly.at(i - 1), poly.at(i), k);
        if (poly.last() != poly.first())
            addEdge(poly.last(), poly.first(), k);
    }
    buildBands();
}

void PathContainment::addEdge(const QPointF& a, const QPointF& b, int polygon)
{
    // Horizontal and non-finite edges never count a crossing.
    if (qFuzzyCompare(a.y(), b.y()))
        return;
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    m_edges.append(Edge{a, b, polygon});
}

// An edge is entered in each band its y range touches, so the one band a query picks holds every
// edge that can cross there. Edges are appended in their original order, which keeps the crossings
// of one polygon together in a band; contains() depends on that.
void PathContainment::buildBands()
{
    if (m_edges.isEmpty())
        return;
    double minY = m_edges.first().p1.y();
    double maxY = minY;
    double covered = 0.0;
    for (const Edge& e : std::as_const(m_edges)) {
        minY = std::min({minY, e.p1.y(), e.p2.y()});
        maxY = std::max({maxY, e.p1.y(), e.p2.y()});
        covered += std::fabs(e.p2.y() - e.p1.y());
    }
    auto crossing = [](const Edge& e) {
        double x1 = e.p1.x();
        double y1 = e.p1.y();
        double x2 = e.p2.x();
        double y2 = e.p2.y();
        int dir = 1;
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dir = -1;
        }
        // The slope is x per y, and y1 differs from y2 because addEdge dropped level edges. An
        // edge from (4, 10) to (0, 0) becomes y1 = 0, y2 = 10, x1 = 0, slope 0.4, dir -1, and
        // crosses y = 5 at x = 2.
        return Crossing{y1, y2, x1, (x2 - x1) / (y2 - y1), dir, e.polygon};
    };
    const double height = maxY - minY;
    // The summed edge heights over the total height give the average number of edges a horizontal
    // line meets: two upright sides of 10 in a height of 10 give 2.
    const int bands = bandCount(m_edges.size(), height > 0.0 ? covered / height : 0.0);
    m_minY = minY;
    m_bandHeight = (maxY - minY) / bands;
    // When the height vanishes or overflows, a single band takes all edges, and a band height of 0
    // tells the queries to use band 0 without dividing.
    if (!(m_bandHeight > 0.0) || !std::isfinite(m_bandHeight)) {
        m_bandHeight = 0.0;
        m_bands = {QList<Crossing>()};
        for (const Edge& e : std::as_const(m_edges))
            m_bands.first().append(crossing(e));
        return;
    }
    m_bands.resize(bands);
    auto bandOf = [&](double y) {
        const double b = std::floor((y - m_minY) / m_bandHeight);
        // The clamp matters at the top: with minY 0 and five bands of height 2, y = 10 gives 5 and
        // is put in band 4.
        return int(std::clamp(b, 0.0, double(bands - 1)));
    };
    for (int i = 0; i < m_edges.size(); ++i) {
        const Edge& e = m_edges.at(i);
        const int b0 = bandOf(std::min(e.p1.y(), e.p2.y()));
        const int b1 = bandOf(std::max(e.p1.y(), e.p2.y()));
        const Crossing c = crossing(e);
        for (int b = b0; b <= b1; ++b)
            m_bands[b].append(c);
    }
}

void PathContainment::sortBands()
{
    // Far below overflow in any product or margin used here.
    constexpr double kModerate = 1e100;
    // Returning here leaves m_sorted empty, and contains() then goes through the band edge by
    // edge.
    if (m_bands.size() < 2 || !(m_bandHeight > 0.0) || std::fabs(m_minY) > kModerate
        || m_bandHeight * double(m_bands.size()) > kModerate)
        return;
    const double height = m_bandHeight * double(m_bands.size());
    // A query y that floor((y - minY) / band height) puts into band b lies within
    // this of the band's nominal limits.
    const double my = 1e-9 * (std::fabs(m_minY) + std::fabs(m_minY + height) + height);
    m_sorted.resize(m_bands.size());
    for (qsizetype b = 0; b < m_bands.size(); ++b) {
        SortedBand& out = m_sorted[b];
        const double ylo = m_minY + double(b) * m_bandHeight - my;
        const double yhi = m_minY + double(b + 1) * m_bandHeight + my;
        struct Span
        {
            double left;
            double right;
            Crossing e;
        };
        QList<Span> spans;
        for (const Crossing& e : m_bands.at(b)) {
            const bool moderate = std::fabs(e.x1) < kModerate && std::fabs(e.y1) < kModerate
                && std::fabs(e.y2) < kModerate && std::fabs(e.slope) < kModerate;
            // Only edges that span the widened band entirely are sorted, so their y test can be
            // skipped later. For a band from 2 to 4, an edge from 0 to 10 qualifies, one from 3 to
            // 10 goes to others.
            if (!moderate || !(e.y1 < ylo && yhi < e.y2)) {
                out.others.append(e);
                continue;
            }
            // The crossing x = x1 + slope * (y - y1) is a few units in the
            // last place off the exact line, monotone between the limits.
            const double xa = e.x1 + e.slope * (ylo - e.y1);
            const double xb = e.x1 + e.slope * (yhi - e.y1);
            // The margin keeps the x computed at query time within left and right despite
            // rounding. It scales with the coordinates, and the tiny constant keeps it above zero
            // when they are all zero.
            const double m = 1e-9 * (std::fabs(e.x1) + std::fabs(xa) + std::fabs(xb)) + 1e-300;
            spans.append(Span{std::min(xa, xb) - m, std::max(xa, xb) + m, e});
        }
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& c) { return a.right < c.right; });
        out.rights.reserve(spans.size());
        out.windingBefore.reserve(spans.size() + 1);
        int winding = 0;
        // Entry k is the winding of the first k spans by right end, so there is one entry more
        // than spans: directions +1, -1, +1 give 0, 1, 0, 1.
        out.windingBefore.append(0);
        for (const Span& sp : std::as_const(spans)) {
            out.rights.append(sp.right);
            winding += sp.e.dir;
            out.windingBefore.append(winding);
            out.width = std::max(out.width, sp.right - sp.left);
        }
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& c) { return a.left < c.left; });
        out.lefts.reserve(spans.size());
        out.rightByLeft.reserve(spans.size());
        out.byLeft.reserve(spans.size());
        for (const Span& sp : std::as_const(spans)) {
            out.lefts.append(sp.left);
            out.rightByLeft.append(sp.right);
            out.byLeft.append(sp.e);
        }
        out.usable = true;
    }
}

// The winding the edge-by-edge loop below adds up, for a point in this
// band with a non-NaN x: the same crossings counted, in another order.
int PathContainment::sortedWinding(const SortedBand& band, const QPointF& p) const
{
    const double px = p.x();
    const double y = p.y();
    // Crossings wholly at or left of px.
    const qsizetype left = std::upper_bound(band.rights.cbegin(), band.rights.cend(), px) - band.rights.cbegin();
    int winding = band.windingBefore.at(left);
    // Those that may lie either side: right above px, left at or below it.
    const double first = px - (band.width + 1e-9 * (std::fabs(px) + band.width) + 1e-300);
    const qsizetype n = band.lefts.size();
    for (qsizetype i = std::lower_bound(band.lefts.cbegin(), band.lefts.cend(), first) - band.lefts.cbegin();
         i < n && band.lefts.at(i) <= px; ++i) {
        if (band.rightByLeft.at(i) <= px)
            continue; // counted above
        const Crossing& e = band.byLeft.at(i);
        const double x = e.x1 + e.slope * (y - e.y1);
        if (x <= px)
            winding += e.dir;
    }
    // These edges may start or end within the band, so y is tested here. The range is half open:
    // where edges from 0 to 5 and 5 to 10 share a vertex, y = 5 counts only the second.
    for (const Crossing& e : band.others) {
        if (y >= e.y1 && y < e.y2) {
            const double x = e.x1 + e.slope * (y - e.y1);
            if (x <= px)
                winding += e.dir;
        }
    }
    return winding;
}

bool PathContainment::contains(const QPointF& p) const
{
    if (m_fallback)
        return m_path.contains(p);
    if (m_useRect && !m_rect.contains(p))
        return false;
    if (m_bands.isEmpty())
        return false;
    int band = 0;
    if (m_bandHeight > 0.0) {
        const double b = std::floor((p.y() - m_minY) / m_bandHeight);
        // Written as a negation so that a NaN y is turned away too, before the cast to int.
        if (!(b >= 0.0) || b >= double(m_bands.size()))
            return false; // no edge spans this y
        band = int(b);
    }

    auto insideBy = [&](int winding) {
        // Compared with 0 and not 1, because a negative odd winding leaves -1 as its remainder.
        return m_rule == Qt::WindingFill ? winding != 0 : (winding % 2) != 0;
    };
    // A NaN x takes the loop below, where no comparison with it succeeds. The binary search would
    // instead run to the end and count all sorted crossings.
    if (!m_sorted.isEmpty() && m_sorted.at(band).usable && !std::isnan(p.x()))
        return insideBy(sortedWinding(m_sorted.at(band), p));
    int winding = 0;
    int polygon = -1;
    const double y = p.y();
    for (const Crossing& e : m_bands.at(band)) {
        if (m_perPolygon && e.polygon != polygon) {
            // The crossings of the previous polygon are complete once the number changes, so its
            // winding is judged before the reset. The last polygon has no successor and is judged
            // by the final return.
            if (insideBy(winding))
                return true;
            winding = 0;
            polygon = e.polygon;
        }
        // The crossing rule of Qt's own containment tests, operation for
        // operation (the slope is the same quotient, taken once), so that
        // results agree to the last bit.
        if (y >= e.y1 && y < e.y2) {
            const double x = e.x1 + e.slope * (y - e.y1);
            if (x <= p.x())
                winding += e.dir;
        }
    }
    return insideBy(winding);
}

PathContainment::Row PathContainment::row(double y) const
{
    Row row;
    // The row keeps a plain pointer to this object and must not be used after it is gone or moved
    // elsewhere.
    row.m_owner = this;
    row.m_y = y;
    // Path-built objects answer point by point, which keeps the rectangle test and the curve
    // fallback in force. The early returns below leave a row without crossings, which contains
    // nothing.
    if (m_fallback || m_useRect) {
        row.m_direct = true;
        return row;
    }
    if (m_bands.isEmpty())
        return row;
    int band = 0;
    if (m_bandHeight > 0.0) {
        const double b = std::floor((y - m_minY) / m_bandHeight);
        if (!(b >= 0.0) || b >= double(m_bands.size()))
            return row;
        band = int(b);
    }
    QList<QList<std::pair<double, int>>> crossings(m_perPolygon ? m_polygonCount : 1);
    for (const Crossing& e : m_bands.at(band)) {
        if (!(y >= e.y1 && y < e.y2))
            continue;
        const double x = e.x1 + e.slope * (y - e.y1);
        // A NaN would also break the ordering std::sort needs.
        if (std::isnan(x))
            continue; // never counts
        crossings[m_perPolygon ? e.polygon : 0].append({x, e.dir});
    }
    for (QList<std::pair<double, int>>& list : crossings) {
        if (list.isEmpty())
            continue;
        // The order among equal x does not matter: the lookup passes all of them and reads the
        // winding after the last.
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<double> xs;
        QList<int> windings;
        int winding = 0;
        for (const auto& [x, dir] : std::as_const(list)) {
            winding += dir;
            xs.append(x);
            windings.append(winding);
        }
        // Polygons without a crossing were skipped, so positions in m_xs are not polygon numbers;
        // m_windings is filled in step with it.
        row.m_xs.append(xs);
        row.m_windings.append(windings);
    }
    return row;
}

bool PathContainment::Row::contains(double x) const
{
    if (m_direct)
        return m_owner->contains(QPointF(x, m_y));
    if (std::isnan(x))
        return false;
    for (qsizetype k = 0; k < m_xs.size(); ++k) {
        const QList<double>& xs = m_xs.at(k);
        // Crossings at or left of x count, as in contains().
        const qsizetype n = std::upper_bound(xs.begin(), xs.end(), x) - xs.begin();
        // The last crossing at or left of x holds the running sum. For crossings at 0 (+1) and 4
        // (-1) the windings are 1 and 0: x = 3 reads 1 and is inside, x = 4 reads 0 and is
        // outside.
        const int winding = n > 0 ? m_windings.at(k).at(n - 1) : 0;
        if (m_owner->m_rule == Qt::WindingFill ? winding != 0 : (winding % 2) != 0)
            return true;
    }
    return false;
}

} // namespace FillAlgorithm
