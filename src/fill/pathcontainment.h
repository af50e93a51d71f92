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

private:
    struct Edge
    {
        QPointF p1;
        QPointF p2;
        int polygon;
    };
    void addEdge(const QPointF& a, const QPointF& b, int polygon);
    void buildBands();

    QList<Edge> m_edges;
    QList<QList<int>> m_bands;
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

} // namespace FillAlgorithm
