#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace FillAlgorithm {

// Point containment with exactly the crossing rule of QPainterPath::contains
// and QPolygonF::containsPoint, but with the edges bucketed by y so that one
// query looks at a handful of edges instead of all of them.
class PathContainment
{
public:
    // The path's own fill rule and its control-point rectangle, as
    // QPainterPath::contains uses them.
    explicit PathContainment(const QPainterPath& path);
    // Closed polygons (implicitly closed), tested one after another as
    // QPolygonF::containsPoint with the given rule: inside when any contains.
    PathContainment(const QList<QPolygonF>& polygons, Qt::FillRule rule);

    bool contains(const QPointF& p) const;

    // The crossings of one horizontal line, sorted, for fills that test many
    // points of the same y: row(y).contains(x) == contains(QPointF(x, y)).
    class Row
    {
    public:
        bool contains(double x) const;

    private:
        friend class PathContainment;
        const PathContainment* m_owner = nullptr;
        double m_y = 0.0;
        bool m_direct = false; // asks the owner point by point
        // Per polygon: crossing x ascending, and the winding up to each.
        QList<QList<double>> m_xs;
        QList<QList<int>> m_windings;
    };
    Row row(double y) const;

private:
    struct Edge
    {
        QPointF p1;
        QPointF p2;
        int polygon;
    };
    void addEdge(const QPointF& a, const QPointF& b, int polygon);
    void buildBands();

    // An edge as the crossing test reads it: ordered by y, with its slope
    // worked out once instead of at every query.
    struct Crossing
    {
        double y1;
        double y2;
        double x1;
        double slope;
        int dir;
        int polygon;
    };

    // One band's crossings sorted for a path's point queries: the edges that
    // cross every y of the band, by the x range they take there (those
    // wholly left of a point count without a look, those wholly right not at
    // all), and the others, tested one by one. Only where every coordinate is
    // moderate; other bands are tested edge by edge.
    struct SortedBand
    {
        bool usable = false;
        QList<double> rights;       // of the crossing edges, ascending
        QList<int> windingBefore;   // dir sum of the first k in rights' order
        QList<double> lefts;        // ascending
        QList<double> rightByLeft;  // in lefts' order
        QList<Crossing> byLeft;     // in lefts' order
        QList<Crossing> others;
        double width = 0.0;         // largest right - left
    };
    void sortBands();
    int sortedWinding(const SortedBand& band, const QPointF& p) const;

    QList<Edge> m_edges;
    QList<QList<Crossing>> m_bands;
    QList<SortedBand> m_sorted;
    double m_minY = 0.0;
    double m_bandHeight = 1.0;
    int m_polygonCount = 1;
    bool m_perPolygon = false;
    bool m_useRect = false;
    QRectF m_rect;
    Qt::FillRule m_rule = Qt::OddEvenFill;
    // A path with curves is tested by Qt itself.
    bool m_fallback = false;
    QPainterPath m_path;
};

// Samples clipped to a region, for the fills that walk a curve point by
// point: the samples inside the region are joined into runs, and a sample
// outside ends the current run.
class InsideRuns
{
public:
    InsideRuns(const PathContainment& region, QPainterPath& out)
        : m_region(region)
        , m_out(out)
    {
    }
    void add(const QPointF& p) { add(p, m_region.contains(p)); }
    // The same with the region's answer for p already known.
    void add(const QPointF& p, bool inside)
    {
        if (inside) {
            if (m_inRun)
                m_out.lineTo(p);
            else
                m_out.moveTo(p);
        }
        m_inRun = inside;
    }
    // The next sample starts a run of its own even when it lies inside.
    void breakRun() { m_inRun = false; }

private:
    const PathContainment& m_region;
    QPainterPath& m_out;
    bool m_inRun = false;
};

} // namespace FillAlgorithm
