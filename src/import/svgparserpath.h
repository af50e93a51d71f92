#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <limits>

// SVG path data ("d") to a painter path in the data's own user units, Y down.
// Never fails: a parse stops at the first thing it cannot read and returns
// what it has built.
namespace svgpath {

// Stops, too, once the path holds more than maxElements elements (a caller's
// cap: no need to build the rest of a path it will refuse). With vertices,
// the indexes of the elements where the data's segments end (moves
// included), in order: an arc's cubics and a curve's control points lie
// between them.
QPainterPath parse(const QString& d, int maxElements = std::numeric_limits<int>::max(),
                   QList<int>* vertices = nullptr);

// Reads the number at pos (separators before it skipped) into *value and
// moves pos past it; false, with pos after the separators, when there is none.
bool nextNumber(const QString& s, int& pos, double* value);

// Appends the elliptical arc from start (the path's current point) to end as
// cubic segments of at most 90 degrees each.
void arcToCubic(QPainterPath& path, const QPointF& start, double rx, double ry, double rotationDeg, bool largeArc,
                bool sweep, const QPointF& end);

} // namespace svgpath
