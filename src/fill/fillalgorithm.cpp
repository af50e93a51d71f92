#include "fill/fillalgorithm.h"

#include "document/pathutils.h"
#include "fill/clipper2offset.h"
#include "fill/fillinternal.h"
#include "fill/simplerings.h"

#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FillAlgorithm {

namespace {

// A single contour offset step slower than this is worth a warning.
constexpr qint64 kSlowLayerMs = 500;
// Thresholds of the contour collapse, in square spacings and spacings.
constexpr double kTinyAreaFactor = 0.5;
constexpr double kThinFactor = 1.2;

// ---- contour layers -----------------------------------------------------------

struct LayerStart
{
    Paths64 first;
    double spacing = 0.0; // effective
    int cap = 0;
};

QList<RingLoad> ringLoads(const Paths64& paths)
{
    QList<RingLoad> loads;
    for (const Paths64& component : splitPaths64(paths)) {
        if (component.isEmpty())
            continue;
        qint64 minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool first = true;
        for (const Point64& p : component.first()) {
            if (first) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                first = false;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        double points = 0.0;
        for (const Path64& ring : component)
            points += double(ring.size());
        const double minExtent = std::min(double(maxX) - double(minX), double(maxY) - double(minY));
        loads.append(RingLoad{minExtent * 0.5 / kGridUnitsPerMm, points});
    }
    return loads;
}

bool contourCommonStart(const QPainterPath& outline, double spacing, double inset, LayerStart& out)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, 0.0, inset))
        return false;
    Paths64 paths = painterPathToPaths64(outline);
    if (paths.isEmpty())
        return false;
    if (inset > FillParams::kMinInset) {
        paths = offsetPaths64(paths, -kGridUnitsPerMm * inset, kInsetOffset);
        if (paths.isEmpty())
            return false;
    }
    out.first = paths;
    out.spacing = ringSpacing(ringLoads(paths), spacing, 1.0, std::numeric_limits<double>::infinity());

    const QRectF r = outline.boundingRect();
    double cap = std::ceil(std::min(r.width(), r.height()) * 0.5 / out.spacing) + 2.0;
    // The steps end anyway when an offset leaves nothing; the cap only has to
    // be a valid count.
    if (!std::isfinite(cap) || cap > double(std::numeric_limits<int>::max()))
        cap = double(std::numeric_limits<int>::max());
    out.cap = int(cap);
    return true;
}

struct LayerStep
{
    bool empty = true; // the offset left nothing
    Paths64 dashes;
    Paths64 continuing;
};

// One offset step of the previous continuing rings, with the rings that got
// too small or too thin collapsed into dashes.
LayerStep layerStep(const Paths64& current, double spacing, OffsetStyle style, const char* tag,
                    int layer)
{
    LayerStep step;
    QElapsedTimer timer;
    timer.start();
    const Paths64 result = offsetPaths64(current, -kGridUnitsPerMm * spacing, style);
    const qint64 elapsed = timer.elapsed();
    if (elapsed > kSlowLayerMs)
        qWarning().noquote().nospace() << tag << " 单层 Execute 超过 500ms layer=" << layer
                                       << " elapsed=" << elapsed << "ms";
    if (result.isEmpty())
        return step;
    step.empty = false;

    const double unitSpacing = kGridUnitsPerMm * spacing;
    const double tinyArea = kTinyAreaFactor * unitSpacing * unitSpacing;
    for (const Path64& poly : result) {
        if (poly.isEmpty())
            continue;
        qint64 minX = poly.first().x, maxX = minX, minY = poly.first().y, maxY = minY;
        Point64 left = poly.first(), right = left, low = left, high = left;
        for (const Point64& p : poly) {
            if (p.x < left.x)
                left = p;
            if (p.x > right.x)
                right = p;
            if (p.y < low.y)
                low = p;
            if (p.y > high.y)
                high = p;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const double minDim = std::min(double(maxY - minY), double(maxX - minX));
        if (absArea64(poly) < tinyArea) {
            const qint64 cx = (minX + maxX) / 2;
            const qint64 cy = (minY + maxY) / 2;
            step.dashes.append(Path64{Point64{cx, cy}, Point64{cx + 1, cy}});
        } else if (minDim < kThinFactor * unitSpacing) {
            auto dist2 = [](const Point64& a, const Point64& b) {
                const double dx = double(b.x) - double(a.x);
                const double dy = double(b.y) - double(a.y);
                return dx * dx + dy * dy;
            };
            if (dist2(left, right) >= dist2(low, high))
                step.dashes.append(Path64{left, right});
            else
                step.dashes.append(Path64{low, high});
        } else {
            step.continuing.append(poly);
        }
    }
    return step;
}

} // namespace

// ---- shared helpers ----------------------------------------------------------

bool rowsFor(double top, double height, double spacing, FillAlign align, int& n, double& start)
{
    const double nd = std::floor((height - spacing * 0.5) / spacing);
    if (!(nd >= 0.0) || nd > double(Caps::kMaxRows))
        return false;
    n = int(nd);
    start = align == FillAlignCenter ? top + (height - n * spacing) * 0.5 : top + spacing * 0.5;
    return true;
}

int nearestPoolPoint(const QList<QPointF>& pool, const QPointF& a, double reach)
{
    int best = -1;
    double bestDistance = 1e9;
    for (qsizetype k = 0; k < pool.size(); ++k) {
        // The length is never below |dx| or |dy|: a point that far off loses
        // either comparison anyway, without its hypot.
        const double dx = std::fabs(a.x() - pool.at(k).x());
        const double dy = std::fabs(a.y() - pool.at(k).y());
        if (!(dx < reach && dx < bestDistance && dy < reach && dy < bestDistance))
            continue;
        const double d = QLineF(pool.at(k), a).length();
        if (d < reach && d < bestDistance) {
            bestDistance = d;
            best = int(k);
        }
    }
    return best;
}

QList<QList<QPointF>> finitePointLists(const QPainterPath& path)
{
    QList<QList<QPointF>> lists = PathUtils::pathToPoints(path);
    for (qsizetype i = lists.size() - 1; i >= 0; --i) {
        QList<QPointF>& list = lists[i];
        list.removeIf([](const QPointF& p) { return !std::isfinite(p.x()) || !std::isfinite(p.y()); });
        if (list.size() < 2)
            lists.removeAt(i);
    }
    return lists;
}

QPainterPath finiteOutline(const QPainterPath& outline)
{
    bool finite = true;
    for (int i = 0; i < outline.elementCount() && finite; ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        finite = std::isfinite(e.x) && std::isfinite(e.y);
    }
    if (finite)
        return outline;
    QPainterPath rebuilt;
    rebuilt.setFillRule(outline.fillRule());
    for (const QList<QPointF>& list : finitePointLists(outline)) {
        rebuilt.moveTo(list.first());
        for (qsizetype k = 1; k < list.size(); ++k)
            rebuilt.lineTo(list.at(k));
    }
    return rebuilt;
}

bool rotatedFillSource(const QPainterPath& outline, double angle, double inset,
                       QPainterPath& rotated, QRectF& bounds)
{
    const QPainterPath source =
        inset > FillParams::kMinInset ? insetOutline(outline, inset) : finiteOutline(outline);
    if (source.isEmpty())
        return false;
    rotated = QTransform().rotate(-angle).map(source);
    bounds = rotated.boundingRect();
    return bounds.width() > 0.0 && bounds.height() > 0.0 && std::isfinite(bounds.width())
        && std::isfinite(bounds.height());
}

QList<QLineF> openEdges(const QPainterPath& path)
{
    QList<QLineF> edges;
    for (const QList<QPointF>& list : finitePointLists(path)) {
        for (qsizetype k = 1; k < list.size(); ++k)
            edges.append(QLineF(list.at(k - 1), list.at(k)));
    }
    return edges;
}

namespace {

// intersectLines into any list with clear, append, sort and removeLast.
template <typename Xs>
void crossingsInto(const QList<QLineF>& edges, double y, Xs& xs)
{
    xs.clear();
    for (const QLineF& e : edges) {
        const double y1 = e.y1();
        const double y2 = e.y2();
        if ((y1 <= y && y < y2) || (y2 <= y && y < y1)) {
            const double x = (y - y1) / (y2 - y1) * (e.x2() - e.x1()) + e.x1();
            if (std::isfinite(x))
                xs.append(x);
        }
    }
    std::sort(xs.begin(), xs.end());
    if (xs.size() % 2 != 0)
        xs.removeLast();
}

} // namespace

QList<double> intersectLines(const QList<QLineF>& edges, double y)
{
    QList<double> xs;
    xs.reserve(16);
    crossingsInto(edges, y, xs);
    return xs;
}

int bandCount(qsizetype edgeCount, double coverage)
{
    constexpr qsizetype kEdgesPerBand = 4;
    constexpr double kMaxCopiesPerEdge = 16.0;
    constexpr int kMaxBands = 65536;
    double bands = double(edgeCount / kEdgesPerBand);
    // Entries are about edgeCount + coverage * bands.
    if (coverage > 0.0)
        bands = std::min(bands, (kMaxCopiesPerEdge - 1.0) * double(edgeCount) / coverage);
    return int(std::clamp(bands, 1.0, double(kMaxBands)));
}

EdgeBands::EdgeBands(const QList<QLineF>& edges, bool withSpans)
{
    bool first = true;
    double coverageHeight = 0.0;
    for (const QLineF& e : edges) {
        const double lo = std::min(e.y1(), e.y2());
        const double hi = std::max(e.y1(), e.y2());
        if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi))
            continue; // never meets a row
        if (first) {
            m_minY = lo;
            m_maxY = hi;
            first = false;
        }
        m_minY = std::min(m_minY, lo);
        m_maxY = std::max(m_maxY, hi);
        coverageHeight += hi - lo;
    }
    if (first)
        return;
    const double height = m_maxY - m_minY;
    const int bands = bandCount(edges.size(), height > 0.0 ? coverageHeight / height : 0.0);
    m_bandHeight = height / bands;
    if (!(m_bandHeight > 0.0) || !std::isfinite(m_bandHeight)) {
        m_bandHeight = 0.0;
        m_bands = {edges};
        return;
    }
    m_bands.resize(bands);
    auto bandOf = [&](double y) {
        return int(std::clamp(std::floor((y - m_minY) / m_bandHeight), 0.0, double(bands - 1)));
    };
    for (const QLineF& e : edges) {
        const double lo = std::min(e.y1(), e.y2());
        const double hi = std::max(e.y1(), e.y2());
        if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi))
            continue;
        const int b1 = bandOf(hi);
        for (int b = bandOf(lo); b <= b1; ++b)
            m_bands[b].append(e);
    }
    if (withSpans) {
        m_spans.resize(m_bands.size());
        for (qsizetype b = 0; b < m_bands.size(); ++b) {
            m_spans[b].reserve(m_bands.at(b).size());
            for (const QLineF& e : m_bands.at(b))
                m_spans[b].append(EdgeSpan(e));
        }
    }
}

EdgeSpan::EdgeSpan(const QLineF& e)
    : lo(std::min(e.y1(), e.y2()))
    , hi(std::max(e.y1(), e.y2()))
{
    constexpr double kModerate = 1e290; // no overflow in a crossing
    const double x1 = e.x1();
    const double x2 = e.x2();
    moderate = std::fabs(x1) < kModerate && std::fabs(x2) < kModerate && std::fabs(lo) < kModerate
        && std::fabs(hi) < kModerate;
    const double m = 1e-9 * (std::fabs(x1) + std::fabs(x2));
    right = std::max(x1, x2) + m;
    left = std::min(x1, x2) - m;
}

const QList<EdgeSpan>* EdgeBands::spansOf(const QList<QLineF>* band) const
{
    if (m_spans.isEmpty() || !band)
        return nullptr;
    const qsizetype index = band - m_bands.constData();
    return index >= 0 && index < m_spans.size() ? &m_spans.at(index) : nullptr;
}

const QList<QLineF>* EdgeBands::edgesAt(double y) const
{
    if (m_bands.isEmpty() || !(y >= m_minY) || !(y < m_maxY))
        return nullptr;
    int band = 0;
    if (m_bandHeight > 0.0)
        band = int(std::clamp(std::floor((y - m_minY) / m_bandHeight), 0.0, double(m_bands.size() - 1)));
    return &m_bands.at(band);
}

QList<double> EdgeBands::intersect(double y) const
{
    const QList<QLineF>* edges = edgesAt(y);
    return edges ? intersectLines(*edges, y) : QList<double>();
}

void EdgeBands::intersect(double y, RowCrossings& xs) const
{
    const QList<QLineF>* edges = edgesAt(y);
    if (edges)
        crossingsInto(*edges, y, xs);
    else
        xs.clear();
}

namespace {

// What intersectLines(edges, y) would give, counted against x: its crossings
// c, those with c - tol <= x, those also with x <= c + tol, and the largest.
struct RowCounts
{
    qsizetype count = 0;
    qsizetype before = 0;
    qsizetype near = 0;
    double largest = 0.0;
};

template <typename Edges>
RowCounts countRow(const Edges& edges, double y, double x, double tol)
{
    RowCounts r;
    for (const QLineF& e : edges) {
        const double y1 = e.y1();
        const double y2 = e.y2();
        if ((y1 <= y && y < y2) || (y2 <= y && y < y1)) {
            const double c = (y - y1) / (y2 - y1) * (e.x2() - e.x1()) + e.x1();
            if (!std::isfinite(c))
                continue;
            r.largest = r.count == 0 ? c : std::max(r.largest, c);
            ++r.count;
            if (c - tol <= x) {
                ++r.before;
                if (x <= c + tol)
                    ++r.near;
            }
        }
    }
    return r;
}

// Whether x lies within tol of one of the segments that intersectLines pairs
// up from these counts, decided without building or sorting that list: one
// bridge asks this for up to 64 samples. "c - tol <= x" holds for a prefix of
// the sorted crossings and "x <= c + tol" for a suffix, so the counts give the
// same answer as the pair walk. An odd list loses its largest crossing first.
bool insideByCounts(RowCounts r, double x, double tol)
{
    if (r.count % 2 != 0) {
        --r.count;
        if (r.largest - tol <= x) {
            --r.before;
            if (x <= r.largest + tol)
                --r.near;
        }
    }
    if (r.count < 2 || r.before == 0)
        return false;
    // An odd prefix ends inside a pair; an even one needs its last crossing
    // (or, equivalently, any of it) within tol of x.
    return r.before % 2 != 0 || r.near > 0;
}

// One band's edges narrowed to one bridge: those that cross every sample's
// row wholly and clearly to the left or right of every sample are only
// counted (a crossing never leaves its edge's x range by more than a few
// units in the last place; the margins are far wider), the rest are kept.
struct BridgeBand
{
    const QList<QLineF>* band = nullptr;
    QVarLengthArray<QLineF, 32> kept;
    qsizetype left = 0;
    qsizetype right = 0;
};

// The limits narrowBand classifies a band's edges by, for one bridge.
struct BridgeLimits
{
    double ylo;
    double yhi;
    double leftOf;  // an edge wholly left has right below this
    double rightOf; // an edge wholly right has left above this
};

BridgeLimits bridgeLimits(const QPointF& from, const QPointF& to, double tol)
{
    const double my = 1e-9 * (1.0 + std::fabs(from.y()) + std::fabs(to.y()));
    const double mx = 1e-9 * (1.0 + std::fabs(from.x()) + std::fabs(to.x()) + tol);
    const double xlo = std::min(from.x(), to.x()) - tol - mx;
    const double xhi = std::max(from.x(), to.x()) + tol + mx;
    return BridgeLimits{std::min(from.y(), to.y()) - my, std::max(from.y(), to.y()) + my, xlo - mx,
                        xhi + mx};
}

// Of an edge that meets a sample's row: whether it crosses every sample's
// row, so that it may be counted instead of kept.
bool spansAllRows(const EdgeSpan& e, const BridgeLimits& l)
{
    return e.moderate && e.lo < l.ylo && l.yhi < e.hi;
}

void narrowBand(BridgeBand& out, const QList<QLineF>* band, const QList<EdgeSpan>* spans,
                const QPointF& from, const QPointF& to, double tol)
{
    out.band = band;
    out.kept.clear();
    out.left = 0;
    out.right = 0;
    const BridgeLimits l = bridgeLimits(from, to, tol);
    const qsizetype count = band->size();
    for (qsizetype k = 0; k < count; ++k) {
        const EdgeSpan e = spans ? spans->at(k) : EdgeSpan(band->at(k));
        if (e.hi < l.ylo || e.lo > l.yhi)
            continue; // meets no sample's row
        const bool spansAll = spansAllRows(e, l);
        if (spansAll && e.right < l.leftOf)
            ++out.left;
        else if (spansAll && e.left > l.rightOf)
            ++out.right;
        else
            out.kept.append(band->at(k));
    }
}

} // namespace

// Reads and fills a BridgeCache for narrowBand's cached twin.
struct BridgeCacheAccess
{
    using Strip = BridgeCache::Strip;

    // The x range of an edge that crosses every row within l, between those
    // rows: its crossings at both limits, widened far beyond their rounding
    // (a moderate edge's crossing is a few units in the last place off the
    // exact line, which is monotone between them).
    static std::pair<double, double> stripRange(const QLineF& e, const BridgeLimits& l)
    {
        const double y1 = e.y1();
        const double y2 = e.y2();
        const double xa = (l.ylo - y1) / (y2 - y1) * (e.x2() - e.x1()) + e.x1();
        const double xb = (l.yhi - y1) / (y2 - y1) * (e.x2() - e.x1()) + e.x1();
        const double m = 1e-9 * (std::fabs(e.x1()) + std::fabs(e.x2()) + std::fabs(xa) + std::fabs(xb)) + 1e-300;
        return {std::min(xa, xb) - m, std::max(xa, xb) + m};
    }

    static void rebuild(Strip& c, const QList<QLineF>* band, const QList<EdgeSpan>* spans,
                        const BridgeLimits& l)
    {
        c.band = band;
        c.ylo = l.ylo;
        c.yhi = l.yhi;
        c.partial.clear();
        c.rights.clear();
        c.lefts.clear();
        c.rightByLeft.clear();
        c.byLeft.clear();
        c.width = 0.0;
        struct Crossing
        {
            double left;
            double right;
            qsizetype k;
            bool operator<(const Crossing& o) const { return left < o.left; }
        };
        QVarLengthArray<Crossing, 128> crossing;
        const qsizetype count = band->size();
        for (qsizetype k = 0; k < count; ++k) {
            const EdgeSpan e = spans ? spans->at(k) : EdgeSpan(band->at(k));
            if (e.hi < l.ylo || e.lo > l.yhi)
                continue;
            if (!spansAllRows(e, l)) {
                c.partial.append(k);
                continue;
            }
            const auto [left, right] = stripRange(band->at(k), l);
            if (!std::isfinite(left) || !std::isfinite(right)) {
                c.partial.append(k);
                continue;
            }
            crossing.append(Crossing{left, right, k});
            c.rights.append(right);
            c.width = std::max(c.width, right - left);
        }
        std::sort(c.rights.begin(), c.rights.end());
        std::sort(crossing.begin(), crossing.end());
        c.lefts.reserve(crossing.size());
        c.rightByLeft.reserve(crossing.size());
        c.byLeft.reserve(crossing.size());
        for (const Crossing& x : crossing) {
            c.lefts.append(x.left);
            c.rightByLeft.append(x.right);
            c.byLeft.append(x.k);
        }
    }

    // The counts narrowBand gives, the crossing edges told apart by their x
    // range between the rows instead of their whole one (what they count is
    // the same: every sample's row crosses them there), and the kept edges in
    // another order and with some that meet no sample's row (which the
    // counts do not depend on).
    static void narrow(BridgeCache& cache, BridgeBand& out, const QList<QLineF>* band,
                       const QList<EdgeSpan>* spans, const QPointF& from, const QPointF& to, double tol)
    {
        const BridgeLimits l = bridgeLimits(from, to, tol);
        // A strip built for rows that enclose this bridge's serves it too:
        // an edge that crosses them all crosses this one's, within the x
        // range it takes there, and every other edge is kept and tested.
        // Strips are built a little taller than asked, for bridges whose end
        // came back through a rotation, a few units in the last place off.
        Strip* c = nullptr;
        for (Strip& strip : cache.m_strips) {
            if (strip.band == band && strip.ylo <= l.ylo && l.yhi <= strip.yhi)
                c = &strip;
        }
        if (!c) {
            c = &cache.m_strips[cache.m_older];
            cache.m_older = 1 - cache.m_older;
            BridgeLimits taller = l;
            const double pad = 1e-9 * (1.0 + std::fabs(l.ylo) + std::fabs(l.yhi));
            taller.ylo -= pad;
            taller.yhi += pad;
            rebuild(*c, band, spans, taller);
        }
        out.band = band;
        out.kept.clear();
        // Wholly left: right < leftOf; wholly right: left > rightOf (never both).
        out.left = std::lower_bound(c->rights.cbegin(), c->rights.cend(), l.leftOf) - c->rights.cbegin();
        out.right = c->lefts.cend() - std::upper_bound(c->lefts.cbegin(), c->lefts.cend(), l.rightOf);
        for (qsizetype k : std::as_const(c->partial))
            out.kept.append(band->at(k));
        // An edge with right >= leftOf has its left at most its width below;
        // the margin covers the rounding of the widths.
        const double first = l.leftOf - (c->width + 1e-9 * (std::fabs(l.leftOf) + c->width) + 1e-300);
        const qsizetype n = c->lefts.size();
        for (qsizetype i = std::lower_bound(c->lefts.cbegin(), c->lefts.cend(), first) - c->lefts.cbegin();
             i < n && !(c->lefts.at(i) > l.rightOf); ++i) {
            if (!(c->rightByLeft.at(i) < l.leftOf))
                out.kept.append(band->at(c->byLeft.at(i)));
        }
    }
};

namespace {

template <typename EdgesAt, typename SpansOf>
bool bridgeInside(EdgesAt edgesAt, SpansOf spansOf, BridgeCache* cache, const QPointF& from,
                  const QPointF& to, double spacing)
{
    const double length = QLineF(from, to).length();
    if (!(length > 1e-9) || !(spacing > 1e-9))
        return false;
    const double countD = std::clamp(std::ceil(length / (spacing * 0.25)), 2.0, 64.0);
    const int count = int(countD);
    const double tol = std::max(1e-6 * spacing, 1e-9);
    BridgeBand narrowed;
    for (int i = 1; i < count; ++i) {
        const double t = double(i) / count;
        const double y = from.y() + (to.y() - from.y()) * t;
        const double x = from.x() + (to.x() - from.x()) * t;
        const QList<QLineF>* edges = edgesAt(y);
        if (!edges)
            return false;
        if (narrowed.band != edges) {
            if (cache)
                BridgeCacheAccess::narrow(*cache, narrowed, edges, spansOf(edges), from, to, tol);
            else
                narrowBand(narrowed, edges, spansOf(edges), from, to, tol);
        }
        RowCounts r = countRow(narrowed.kept, y, x, tol);
        r.count += narrowed.left + narrowed.right;
        r.before += narrowed.left;
        // The largest crossing of an odd list may be a counted one.
        if (r.count % 2 != 0)
            r = countRow(*edges, y, x, tol);
        if (!insideByCounts(r, x, tol))
            return false;
    }
    return true;
}

} // namespace

bool bowBridgeAllowed(const QList<QLineF>& edges, const QPointF& from, const QPointF& to,
                      double spacing)
{
    return bridgeInside([&](double) { return &edges; },
                        [](const QList<QLineF>*) -> const QList<EdgeSpan>* { return nullptr; }, nullptr,
                        from, to, spacing);
}

bool bowBridgeAllowed(const EdgeBands& edges, const QPointF& from, const QPointF& to,
                      double spacing)
{
    return bridgeInside([&](double y) { return edges.edgesAt(y); },
                        [&](const QList<QLineF>* band) { return edges.spansOf(band); }, nullptr, from,
                        to, spacing);
}

bool bowBridgeAllowed(const EdgeBands& edges, BridgeCache& cache, const QPointF& from,
                      const QPointF& to, double spacing)
{
    return bridgeInside([&](double y) { return edges.edgesAt(y); },
                        [&](const QList<QLineF>* band) { return edges.spansOf(band); }, &cache, from,
                        to, spacing);
}

double rowSpacing(const QList<QLineF>& edges, double height, double spacing)
{
    double s = std::max(spacing, Caps::kMinSpacing);
    if (std::isfinite(height) && height > 0.0)
        s = std::max(s, height / Caps::kMaxRows);
    double sumDy = 0.0;
    for (const QLineF& e : edges) {
        const double dy = std::fabs(e.y2() - e.y1());
        if (std::isfinite(dy))
            sumDy += dy;
    }
    if (std::isfinite(sumDy))
        s = std::max(s, sumDy / Caps::kMaxCrossings);
    return s;
}

double ringSpacing(const QList<RingLoad>& loads, double spacing, double stepsPerSet,
                   double setsPerRegion)
{
    double s = std::max(spacing, Caps::kMinSpacing);
    double maxHalf = 0.0;
    for (const RingLoad& l : loads)
        maxHalf = std::max(maxHalf, l.halfExtent);
    auto fits = [&](double trial) {
        double work = 0.0;
        double drawn = 0.0;
        for (const RingLoad& l : loads) {
            const double sets = std::min(setsPerRegion, std::ceil(l.halfExtent / trial) + 1.0);
            work += (l.points + Caps::kOffsetCallCost) * sets * stepsPerSet;
            drawn += l.points * sets;
        }
        return work <= Caps::kMaxRingWork && drawn <= Caps::kMaxRingPoints;
    };
    // Each pass grows the spacing by a quarter; past the largest half extent
    // every region takes at most two ring sets, so this ends quickly.
    for (int i = 0; i < 1000 && s < maxHalf && !fits(s); ++i)
        s *= 1.25;
    return s;
}

bool finiteParams(double spacing, double angle, double inset)
{
    return std::isfinite(spacing) && std::isfinite(angle) && std::isfinite(inset);
}

bool mapsPointwise(const QRectF& rowFrameBounds)
{
    constexpr double kLimit = 1e5; // mm
    return rowFrameBounds.left() >= -kLimit && rowFrameBounds.right() <= kLimit
        && rowFrameBounds.top() >= -kLimit && rowFrameBounds.bottom() <= kLimit;
}

int expectedRowElements(const QList<QLineF>& edges, double spacing)
{
    // Rows cross an edge about |dy| / spacing times and every two crossings
    // make a segment of two elements; rowSpacing keeps the sum within the
    // crossing cap. Reserving up front spares the regrowth of a path of a
    // few hundred thousand elements.
    double crossings = 0.0;
    for (const QLineF& e : edges) {
        const double dy = std::fabs(e.y2() - e.y1());
        if (std::isfinite(dy))
            crossings += dy / spacing;
    }
    if (!std::isfinite(crossings))
        return 0;
    return int(std::min(crossings + 16.0, Caps::kMaxCrossings + 16.0));
}

namespace {
bool appendParallel(QPainterPath& hatch, const QPainterPath& outline, double spacing, double angle,
                    double inset, bool bidirectional, FillAlign align, int directions = 1);
} // namespace

// ---- dispatch -------------------------------------------------------------------

QPainterPath generate(const QPainterPath& outline, const FillParams& params)
{
    if (params.type == FillParams::None || !(params.spacing > FillParams::kMinSpacing)
        || outline.isEmpty())
        return {};
    if (!finiteParams(params.spacing, params.angle, params.inset))
        return {};

    const bool bidirectional = params.direction == 1;
    const double s = params.spacing;
    const double a = params.angle;
    const double inset = params.inset;
    QPainterPath hatch;
    switch (params.type) {
    case FillParams::Parallel:
        hatch = parallelFill(outline, s, a, inset, bidirectional, params.align);
        break;
    case FillParams::Cross: {
        const bool first = appendParallel(hatch, outline, s, a, inset, bidirectional, params.align, 2);
        const bool second = appendParallel(hatch, outline, s, a + 90.0, inset, bidirectional, params.align);
        if (!first && !second)
            hatch = QPainterPath();
        break;
    }
    case FillParams::Contour:
        hatch = contourFill(outline, s, inset);
        break;
    case FillParams::Bow:
        hatch = bowFill(outline, s, a, inset, bidirectional, params.align);
        break;
    case FillParams::Spiral:
        hatch = spiralFill(outline, s, inset);
        break;
    case FillParams::Wave:
        hatch = waveFill(outline, s, a, inset, bidirectional, params.align);
        break;
    case FillParams::Isoline:
        hatch = isolineFill(outline, s, inset);
        break;
    case FillParams::Stipple:
        hatch = stippleFill(outline, s, inset);
        break;
    case FillParams::Hilbert:
        hatch = hilbertFill(outline, s, a, inset);
        break;
    default:
        break;
    }

    if (params.walkEdge) {
        const QPainterPath edge = closeOpenSubpaths(insetOutlineClipper(outline, inset));
        if (!edge.isEmpty())
            hatch.addPath(edge);
    }
    return hatch;
}

// ---- scan-line fills --------------------------------------------------------------

namespace {

// The rows of one direction appended to hatch (a cross fill puts both of its
// directions into one path without copying either); false when there is no
// segment, hatch then as it was or holding only its reserved start element.
// directions: room is reserved for that many directions like this one, so
// that the second of a cross fill does not regrow the path.
bool appendParallel(QPainterPath& hatch, const QPainterPath& outline, double spacing, double angle,
                    double inset, bool bidirectional, FillAlign align, int directions)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, angle, inset))
        return false;
    const QPainterPath inner = insetOutlineClipper(outline, inset);
    if (inner.isEmpty())
        return false;
    const QPainterPath rotated = QTransform().rotate(-angle).map(inner);
    const QRectF r = rotated.boundingRect();
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return false;
    const double top = r.y();
    const double bottom = top + r.height();
    const double height = bottom - top;
    if (!(height > 0.0) || !std::isfinite(height))
        return false;

    // The rows all cross the same outline: flatten it once.
    const QList<QLineF> edges = openEdges(rotated);
    const double s = rowSpacing(edges, height, spacing);
    int n = 0;
    double start = 0.0;
    if (!rowsFor(top, height, s, align, n, start))
        return false;

    const EdgeBands bands(edges);
    const QTransform back = QTransform().rotate(angle);
    const RotationMap backEach(back);
    const bool mapEach = mapsPointwise(r);
    QPainterPath rows; // row frame, when the points are not mapped one by one
    QPainterPath& out = mapEach ? hatch : rows;
    out.reserve(int(std::min(double(out.elementCount()) + double(directions) * expectedRowElements(edges, s),
                             double(std::numeric_limits<int>::max() / 2))));
    bool added = false;
    bool forward = true;
    RowCrossings xs;
    for (int i = 0; i <= n; ++i) {
        const double y = double(i) * s + start;
        if (y >= bottom)
            break;
        bands.intersect(y, xs);
        if (xs.size() < 2)
            continue;
        traverseRow(xs, y, forward || !bidirectional, [&](const QPointF& a, const QPointF& b) {
            out.moveTo(mapEach ? backEach.map(a) : a);
            out.lineTo(mapEach ? backEach.map(b) : b);
            added = true;
        });
        forward = !forward;
    }
    if (added && !mapEach)
        hatch.addPath(back.map(rows));
    return added;
}

} // namespace

QPainterPath parallelFill(const QPainterPath& outline, double spacing, double angle,
                          double inset, bool bidirectional, FillAlign align)
{
    QPainterPath hatch;
    if (!appendParallel(hatch, outline, spacing, angle, inset, bidirectional, align))
        return {}; // not a reserved path's lone start element
    return hatch;
}

QList<double> intersectHorizontal(const QPainterPath& path, double y)
{
    return intersectLines(openEdges(path), y);
}

// ---- contour and bow ------------------------------------------------------------

QPainterPath contourFill(const QPainterPath& outline, double spacing, double inset)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing))
        return {};
    QList<QPainterPath> layers;
    contourLayersClipper(outline, spacing, inset, layers);
    QPainterPath hatch;
    int elements = 0;
    for (const QPainterPath& layer : std::as_const(layers)) {
        if (!layer.isEmpty())
            elements = int(std::min(double(elements) + layer.elementCount(),
                                    double(std::numeric_limits<int>::max() / 2)));
    }
    hatch.reserve(elements); // none: the path stays null
    for (const QPainterPath& layer : std::as_const(layers)) {
        if (!layer.isEmpty())
            hatch.addPath(layer);
    }
    return hatch;
}

QList<BowRegion> bowRegions(const QList<Component>& components, const QTransform& toRowFrame)
{
    QList<BowRegion> regions;
    regions.reserve(components.size());
    for (const Component& component : components) {
        BowRegion region;
        QPainterPath mapped;
        for (const Ring& ring : component) {
            if (ring.size() <= 1)
                continue;
            const QPolygonF poly = toRowFrame.map(QPolygonF(ring));
            for (qsizetype k = 1; k < poly.size(); ++k)
                region.edges.append(QLineF(poly.at(k - 1), poly.at(k)));
            region.edges.append(QLineF(poly.last(), poly.first()));
            mapped.addPolygon(poly);
        }
        region.bounds = mapped.boundingRect();
        regions.append(region);
    }
    return regions;
}

double bowSpacing(const QList<BowRegion>& regions, double spacing)
{
    QList<QLineF> edges;
    double height = 0.0;
    for (const BowRegion& region : regions) {
        if (region.edges.isEmpty() || !(region.bounds.width() > 0.0) || !(region.bounds.height() > 0.0))
            continue;
        edges.append(region.edges);
        height += region.bounds.height();
    }
    return rowSpacing(edges, height, spacing);
}

QPainterPath bowFill(const QPainterPath& outline, double spacing, double angle, double inset,
                     bool bidirectional, FillAlign align)
{
    Q_UNUSED(bidirectional) // the bow always alternates
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, angle, inset))
        return {};
    const QPainterPath inner = insetOutlineClipper(outline, inset);
    if (inner.isEmpty())
        return {};
    const QList<Component> components = splitComponentsClipper(inner);
    if (components.isEmpty())
        return {};

    const QTransform fwd = QTransform().rotate(-angle);
    const QTransform back = QTransform().rotate(angle);
    const QList<BowRegion> regions = bowRegions(components, fwd);
    const double s = bowSpacing(regions, spacing);
    const double reach = kBridgeReach * s;

    QRectF all;
    int expected = 0;
    for (const BowRegion& region : regions) {
        all = all.united(region.bounds);
        // Every segment may bring a bridge of its own.
        expected = int(std::min(2.0 * expectedRowElements(region.edges, s) + double(expected),
                                4.0 * Caps::kMaxCrossings));
    }
    const bool mapEach = mapsPointwise(all);
    const RotationMap backEach(back);
    auto add = [&](QPainterPath& path, const QPointF& a, const QPointF& b) {
        path.moveTo(mapEach ? backEach.map(a) : a);
        path.lineTo(mapEach ? backEach.map(b) : b);
    };
    QPainterPath hatch;
    bool added = false;
    hatch.reserve(expected);
    for (const BowRegion& region : regions) {
        const QRectF r = region.bounds;
        if (!(r.width() > 0.0) || !(r.height() > 0.0))
            continue;
        const double top = r.y();
        const double bottom = top + r.height();
        const double height = bottom - top;
        int n = 0;
        double start = 0.0;
        if (!(height > 0.0) || !rowsFor(top, height, s, align, n, start))
            continue;

        const EdgeBands bands(region.edges, true);
        BridgeCache bridges;
        bool forward = true;
        QList<QPointF> pool;
        RowCrossings xs;
        for (int i = 0; i <= n; ++i) {
            const double y = double(i) * s + start;
            if (y >= bottom)
                break;
            bands.intersect(y, xs);
            if (xs.size() < 2)
                continue;
            QList<QPointF> ends;
            traverseRow(xs, y, forward, [&](const QPointF& a, const QPointF& b) {
                if (!pool.isEmpty()) {
                    const int best = nearestPoolPoint(pool, a, reach);
                    if (best >= 0 && bowBridgeAllowed(bands, bridges, pool.at(best), a, s)) {
                        add(hatch, pool.at(best), a);
                        pool.removeAt(best);
                    }
                }
                add(hatch, a, b);
                added = true;
                ends.append(b);
            });
            pool = ends;
            forward = !forward;
        }
    }
    if (!added)
        return {}; // not the reserved path's lone start element
    return mapEach ? hatch : back.map(hatch);
}

// ---- outline services -------------------------------------------------------------

QPainterPath insetOutline(const QPainterPath& outline, double inset)
{
    return insetOutlineClipper(outline, inset);
}

namespace {

// Above this merge work (about a tenth of a second of it) the grid union
// falls behind QPainterPath::simplified, which then resolves the rings.
constexpr double kMaxUnionMergeWork = 2.5e7;

QPainterPath ringsPath(const QList<Ring>& rings)
{
    QPainterPath path;
    for (const Ring& ring : rings) {
        if (ring.size() < 2)
            continue;
        path.moveTo(ring.first());
        for (qsizetype k = 1; k < ring.size(); ++k)
            path.lineTo(ring.at(k));
        path.lineTo(ring.first());
    }
    return path;
}

} // namespace

QPainterPath closeOpenSubpaths(const QPainterPath& outline)
{
    if (outline.isEmpty())
        return outline;
    const QList<QList<QPointF>> lists = finitePointLists(outline);
    if (lists.isEmpty())
        return outline;
    // QPainterPath::simplified is quadratic in the vertex count (seconds at
    // 1e5 vertices, no end at the record cap). Rings that neither cross nor
    // touch are their own even-odd normal form and keep their points; the
    // others go through the even-odd union on the grid, unless its merging
    // would cost more than Qt's simplification.
    const QList<Ring> rings = closedRings(lists);
    if (ringsAreSimple(rings))
        return ringsPath(rings);
    if (unionMergeWork(rings) > kMaxUnionMergeWork)
        return ringsPath(rings).simplified();
    bool allPlaced = false;
    const Paths64 polygons = painterPathToPaths64(outline, &allPlaced);
    if (allPlaced)
        return paths64ToPainterPath(polygons);
    // Off the grid: the rings closed but not normalised, the same even-odd
    // region in bounded time.
    return ringsPath(rings);
}

// ---- contour layers -----------------------------------------------------------------

int contourLayersClipper(const QPainterPath& outline, double spacing, double inset,
                         QList<QPainterPath>& layers)
{
    layers.clear();
    LayerStart start;
    if (!contourCommonStart(outline, spacing, inset, start))
        return 0;
    layers.append(paths64ToPainterPath(start.first));
    Paths64 current = start.first;
    for (int step = 0; step < start.cap; ++step) {
        LayerStep next = layerStep(current, start.spacing, kInsetOffset, "[contourLayersClipper]", step);
        if (next.empty)
            break;
        if (!next.dashes.isEmpty())
            layers.append(paths64ToPainterPath(next.dashes));
        if (next.continuing.isEmpty())
            break;
        layers.append(paths64ToPainterPath(next.continuing));
        current = std::move(next.continuing);
    }
    return int(layers.size());
}

int contourLayersClipperLines(const QPainterPath& outline, double spacing, double inset,
                              int maxLayers, QList<QList<QLineF>>& layers)
{
    layers.clear();
    LayerStart start;
    if (!contourCommonStart(outline, spacing, inset, start))
        return 0;
    layers.append(paths64ToLineSegments(start.first));
    int limit = maxLayers > 0 ? std::min(maxLayers, start.cap) : start.cap;
    limit = std::min(limit, Caps::kMaxContourLayers);
    Paths64 current = start.first;
    for (int step = 0; step < limit; ++step) {
        LayerStep next = layerStep(current, start.spacing, kInsetOffset, "[contourLayersClipperLines]", step);
        if (next.empty)
            break;
        if (!next.dashes.isEmpty())
            layers.append(paths64ToLineSegments(next.dashes));
        if (next.continuing.isEmpty())
            break;
        layers.append(paths64ToLineSegments(next.continuing));
        current = std::move(next.continuing);
    }
    return int(layers.size());
}

struct ContourLayerIterator::State
{
    Paths64 current; // what the offsetter holds
    int layerIndex = 0;
    int maxLayers = 0;
    double spacing = 0.0;
    double inset = 0.0;
    bool done = true;
    bool firstLayerEmitted = false;
};

ContourLayerIterator::ContourLayerIterator()
    : m_state(new State)
{
}

ContourLayerIterator::~ContourLayerIterator()
{
    delete m_state;
}

void ContourLayerIterator::begin(const QPainterPath& outline, double spacing, double inset, int maxLayers)
{
    State& st = *m_state;
    st.current.clear();
    st.spacing = spacing;
    st.inset = inset;
    st.layerIndex = 0;
    st.done = true;
    st.firstLayerEmitted = false;
    LayerStart start;
    if (!contourCommonStart(outline, spacing, inset, start))
        return;
    st.current = start.first;
    st.spacing = start.spacing;
    st.maxLayers = std::min(maxLayers > 0 ? std::min(maxLayers, start.cap) : start.cap,
                            Caps::kMaxContourLayers);
    st.done = false;
}

bool ContourLayerIterator::nextLayer(QList<QLineF>& lines)
{
    State& st = *m_state;
    lines.clear();
    if (st.done)
        return false;
    if (!st.firstLayerEmitted) {
        lines = paths64ToLineSegments(st.current);
        st.firstLayerEmitted = true;
        return true;
    }
    if (st.layerIndex + 1 >= st.maxLayers) {
        st.done = true;
        return false;
    }
    LayerStep next = layerStep(st.current, st.spacing, kDefaultOffset, "[ContourLayerIterator]", st.layerIndex);
    if (next.empty) {
        st.done = true;
        return false;
    }
    if (!next.dashes.isEmpty())
        lines = paths64ToLineSegments(next.dashes);
    if (next.continuing.isEmpty()) {
        st.done = true;
        return !lines.isEmpty();
    }
    st.current = std::move(next.continuing);
    ++st.layerIndex;
    lines.append(paths64ToLineSegments(st.current));
    return true;
}

bool ContourLayerIterator::isDone() const
{
    return m_state->done;
}

} // namespace FillAlgorithm
