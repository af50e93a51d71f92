/*
 * Picks the closed, axis-parallel five-point subpaths out of a painter path, so that a test can
 * measure bars and modules apart from curved or slanted outlines.
 */
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace BarcodeTest {

// The axis-parallel rectangles (bars and modules) among a path's subpaths.
inline QList<QPolygonF> rectanglesOf(const QPainterPath& path)
{
    QList<QPolygonF> rects;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        // Four corners plus the closing point that repeats the first.
        if (poly.size() != 5)
            continue;
        bool axis = true;
        for (int i = 0; i + 1 < poly.size(); ++i) {
            const QPointF d = poly[i + 1] - poly[i];
            if (std::abs(d.x()) > 1e-9 && std::abs(d.y()) > 1e-9)
                axis = false;
        }
        if (axis)
            rects << poly;
    }
    return rects;
}

} // namespace BarcodeTest
