#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

// Cutting areas out of outlines on the fill module's integer grid (1000
// units per mm), for readers whose files clear what was drawn before. Curves
// are flattened. The only road from outside src/fill/ to the polygon library.
namespace FillAlgorithm {

// The closed outline (even-odd) minus the union of the areas. False when a
// point lay beyond the grid or the library failed; result is then empty. An
// outline wholly covered gives true and an empty result. changed tells
// whether anything was cut off (the result is then still the polygon form).
bool subtractAreas(const QPainterPath& outline, const QList<QPolygonF>& areas, QPainterPath* result,
                   bool* changed = nullptr);

// Open polylines (one per subpath) with their parts inside the union of the
// areas removed; what is left of each line comes back as open subpaths.
bool clipLinesOutside(const QPainterPath& lines, const QList<QPolygonF>& areas, QPainterPath* result,
                      bool* changed = nullptr);

} // namespace FillAlgorithm
