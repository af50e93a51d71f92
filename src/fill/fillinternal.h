#pragma once

#include "fill/fillalgorithm.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVarLengthArray>

#include <cmath>

// Helpers shared by the fill module's files; not for use outside src/fill/.
namespace FillAlgorithm {

// Limits that keep every fill bounded in time and memory whatever a record,
// an RPC call or an import asks for. A fill that would exceed one is made
// coarser (its spacing raised until it fits), the way the stipple fill caps
// its cells; the counters are hard stops behind that.
namespace Caps {
// Below this the editor does not go either (mm).
constexpr double kMinSpacing = 0.001;
// Scan rows per fill (all directions of a cross fill count separately).
constexpr int kMaxRows = 100000;
// Row crossings per fill, that is at most half as many segments.
constexpr double kMaxCrossings = 10e6;
// Wave samples per fill.
constexpr double kMaxWaveSamples = 5e6;
// Stipple grid cells and dots per fill.
constexpr double kMaxStippleCells = 5e6;
constexpr double kMaxStippleDots = 10e6;
// Ring fills (contour, spiral, isoline): vertices drawn, and vertices pushed
// through offset steps, per fill. kOffsetCallCost is a step's fixed cost in
// vertices.
constexpr double kMaxRingPoints = 10e6;
constexpr double kMaxRingWork = 50e6;
constexpr double kOffsetCallCost = 100.0;
// Ring sets of the resumable contour layers.
constexpr int kMaxContourLayers = 10000;
// Ring sets per spiral component.
constexpr int kSpiralSetsPerComponent = 500;
// Largest Hilbert grid order (points per side).
constexpr int kHilbertMaxOrder = 512;
} // namespace Caps

// PathUtils::pathToPoints without non-finite points; lists left with fewer
// than two points are dropped.
QList<QList<QPointF>> finitePointLists(const QPainterPath& path);

// The outline itself when every element is finite; otherwise rebuilt from
// finitePointLists. Qt's own path operations (simplified, united, strokes)
// are not safe on non-finite elements.
QPainterPath finiteOutline(const QPainterPath& outline);

// The fill boundary of the curve-walking fills (wave, Hilbert): the outline
// at the inset (the finite outline when there is none), rotated by -angle
// into the pattern's frame, and its bounds. False when it is empty or its
// bounds are not a finite area.
bool rotatedFillSource(const QPainterPath& outline, double angle, double inset,
                       QPainterPath& rotated, QRectF& bounds);

// Point-to-next edges of every point list (no closing edges).
QList<QLineF> openEdges(const QPainterPath& path);

// Crossing list of the horizontal line at y: sorted, even length.
QList<double> intersectLines(const QList<QLineF>& edges, double y);

// An edge's y range and its x range widened by a few units in the last
// place, worked out once for the many bow bridges that test it; moderate:
// no coordinate near overflow.
struct EdgeSpan
{
    explicit EdgeSpan(const QLineF& e);
    double lo;
    double hi;
    double right;
    double left;
    bool moderate;
};

// A row's crossings without an allocation per row.
using RowCrossings = QVarLengthArray<double, 64>;

// Edges bucketed by y, for the many horizontal lines a fill intersects with
// one edge list. intersect(y) returns exactly intersectLines(edges, y): the
// same edges meet the line, by the same rule and arithmetic.
class EdgeBands
{
public:
    EdgeBands() = default;
    // withSpans: also each band's EdgeSpans, for spansOf.
    explicit EdgeBands(const QList<QLineF>& edges, bool withSpans = false);
    QList<double> intersect(double y) const;
    // The same crossings into xs (cleared first), for loops over many rows.
    void intersect(double y, RowCrossings& xs) const;
    // The edges that can meet the line at y (all that do among them); null
    // when none can.
    const QList<QLineF>* edgesAt(double y) const;
    // The spans of a band edgesAt gave, in its order; null without spans.
    const QList<EdgeSpan>* spansOf(const QList<QLineF>* band) const;

private:
    QList<QList<QLineF>> m_bands;
    QList<QList<EdgeSpan>> m_spans;
    double m_minY = 0.0;
    double m_maxY = 0.0;
    double m_bandHeight = 0.0;
};

// Number of y bands for edges whose heights add up to `coverage` times the
// height indexed: a few edges per band, and edges that span many bands are
// not copied into so many that the index outgrows the edges several times.
int bandCount(qsizetype edgeCount, double coverage);

// True when the straight bridge from -> to stays inside the region whose
// row-frame edges are given.
bool bowBridgeAllowed(const QList<QLineF>& edges, const QPointF& from, const QPointF& to,
                      double spacing);
bool bowBridgeAllowed(const EdgeBands& edges, const QPointF& from, const QPointF& to,
                      double spacing);

// What the bridges between one pair of rows share: the edges of a band that
// meet their rows, split once into those crossing every row between them
// (with their x range between those rows, ordered by x, so that each bridge
// finds the few near it by bisection) and the others. Holds the two bands a
// pair of rows can straddle; rebuilt when a bridge comes from other bands or
// leaves the rows they were built for. One per fill region, not shared
// between threads.
class BridgeCache
{
public:
    BridgeCache() = default;

private:
    friend struct BridgeCacheAccess;
    struct Strip
    {
        const QList<QLineF>* band = nullptr;
        double ylo = 0.0;
        double yhi = 0.0;
        QList<qsizetype> partial;  // band indices of the edges that end between the rows
        QList<double> rights;      // of the crossing edges, ascending
        QList<double> lefts;       // of the crossing edges, ascending
        QList<double> rightByLeft; // right of each in lefts' order
        QList<qsizetype> byLeft;   // band index of each in lefts' order
        double width = 0.0;        // largest right - left among them
    };
    Strip m_strips[2];
    int m_older = 0; // the strip a new one replaces
};
// The same answer as bowBridgeAllowed(edges, from, to, spacing).
bool bowBridgeAllowed(const EdgeBands& edges, BridgeCache& cache, const QPointF& from,
                      const QPointF& to, double spacing);

// Spacing of a scan-line fill: at least the minimum, and coarse enough that
// rows and crossings stay within their caps. height is the total height
// scanned, edges every edge the rows cross.
double rowSpacing(const QList<QLineF>& edges, double height, double spacing);

// True when segments in a row frame with these bounds may be mapped back
// point by point as they are added to the hatch, instead of mapping the whole
// finished path (a copy). Both give the same elements as long as
// QPainterPath::lineTo drops no segment as a repeated point in either frame:
// its fuzzy compare is relative, and at these coordinates segments of at least
// kMinSegment stay far above it.
bool mapsPointwise(const QRectF& rowFrameBounds);

// QTransform::map of a rotation done inline, the same products and sums in
// the same order (so the same doubles) without a call per point; any other
// transform goes through map itself.
class RotationMap
{
public:
    explicit RotationMap(const QTransform& t)
        : m_t(t)
        , m_inline(t.type() == QTransform::TxRotate)
    {
    }
    QPointF map(const QPointF& p) const
    {
        if (!m_inline)
            return m_t.map(p);
        return QPointF(m_t.m11() * p.x() + m_t.m21() * p.y() + m_t.dx(),
                       m_t.m12() * p.x() + m_t.m22() * p.y() + m_t.dy());
    }

private:
    QTransform m_t;
    bool m_inline;
};

// Path elements to reserve for the segments of rows `spacing` apart across
// these edges: an estimate, never above the crossing cap.
int expectedRowElements(const QList<QLineF>& edges, double spacing);

// One region of a ring fill: half its smaller extent (mm) and its vertices.
struct RingLoad
{
    double halfExtent = 0.0;
    double points = 0.0;
};
// Spacing of a ring fill: at least the minimum, and coarse enough that the
// vertices drawn and offset stay within their caps. stepsPerSet is the number
// of offset steps per drawn ring set; setsPerRegion caps ring sets per region.
double ringSpacing(const QList<RingLoad>& loads, double spacing, double stepsPerSet,
                   double setsPerRegion);

// The finite check every pattern applies to its parameters.
bool finiteParams(double spacing, double angle, double inset);

// Crossings closer than this give no segment.
constexpr double kMinSegment = 1e-6;
// A bow bridge must be strictly shorter than this many spacings.
constexpr double kBridgeReach = 2.5;

// Row plan of a scan-line fill over [top, top + height): the last row index n
// and the y of row 0. False when there is no row.
bool rowsFor(double top, double height, double spacing, FillAlign align, int& n, double& start);

// Emits the row's segments (a, b) in traversal order: forward left to right,
// reverse starting from the right end. Near-empty pairs are skipped.
template <typename Xs, typename Out>
void traverseRow(const Xs& xs, double y, bool forward, Out out)
{
    const qsizetype count = xs.size();
    if (forward) {
        for (qsizetype k = 0; k + 1 < count; k += 2) {
            if (std::fabs(xs.at(k + 1) - xs.at(k)) < kMinSegment)
                continue;
            out(QPointF(xs.at(k), y), QPointF(xs.at(k + 1), y));
        }
    } else {
        for (qsizetype j = count - 2; j >= 0; j -= 2) {
            if (std::fabs(xs.at(j + 1) - xs.at(j)) < kMinSegment)
                continue;
            out(QPointF(xs.at(j + 1), y), QPointF(xs.at(j), y));
        }
    }
}

// Index of the pool point nearest to a among those strictly closer than
// reach; the first of equally near points wins. -1 when none.
int nearestPoolPoint(const QList<QPointF>& pool, const QPointF& a, double reach);

// One bow region in the row frame: its edges (closing edges included) and the
// bounds of its rings.
struct BowRegion
{
    QList<QLineF> edges;
    QRectF bounds;
};
QList<BowRegion> bowRegions(const QList<Component>& components, const QTransform& toRowFrame);
// The one spacing all regions of a bow fill share.
double bowSpacing(const QList<BowRegion>& regions, double spacing);

} // namespace FillAlgorithm
