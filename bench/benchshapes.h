#pragma once

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

// Outlines the benchmarks share.
namespace BenchShapes {

// A star of 2 * tips points alternating between radius and inner (mm), with a
// round hole of holeVertices points, all centred on the origin.
inline QPainterPath starWithHole(int tips, double radius, double inner, int holeVertices, double holeRadius)
{
    QPolygonF star;
    for (int i = 0; i < 2 * tips; ++i) {
        const double a = M_PI * i / tips;
        const double r = (i % 2 == 0) ? radius : inner;
        star.append(QPointF(r * std::cos(a), r * std::sin(a)));
    }
    QPainterPath p;
    p.addPolygon(star);
    p.closeSubpath();
    QPolygonF hole;
    for (int i = 0; i < holeVertices; ++i) {
        const double a = 2 * M_PI * i / holeVertices;
        hole.append(QPointF(holeRadius * std::cos(a), holeRadius * std::sin(a)));
    }
    p.addPolygon(hole);
    p.closeSubpath();
    return p;
}

} // namespace BenchShapes
