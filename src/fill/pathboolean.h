#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

// Cutting areas out of outlines on the fill module's integer grid (1000
// units per mm), for readers whose files clear what was drawn before. Curves
// are flattened. The only road from outside src/fill/ to the polygon library.
namespace FillAlgorithm {

// Asked between the library's calls: true gives the cut up (false, result
// empty), so that a reading given up on does not run on through a long cut.
using StopCheck = std::function<bool()>;

// The union of the areas (each read as positively wound, whatever way it was
// drawn) as connected regions: per region its outer ring, then its holes,
// wound opposite ways so that the non-zero rule reads them back. work grows
// by the points handed to the library; false once it passes maxWork, when a
// point lies beyond the grid or the library fails.
bool uniteAreas(const QList<QPolygonF>& areas, QList<QList<QPolygonF>>* regions, double* work, double maxWork,
                const StopCheck& stopped = {});

// The closed outline (even-odd) minus the union of the areas (each read as
// positively wound, overlapping as they may). False when a point lay beyond
// the grid, the library failed or work (the points handed to the library,
// grown here) passed maxWork; result is then empty. An outline wholly covered
// gives true and an empty result. changed tells whether anything was cut off
// (the result is then still the polygon form).
bool subtractAreas(const QPainterPath& outline, const QList<QPolygonF>& areas, QPainterPath* result, bool* changed,
                   double* work, double maxWork, const StopCheck& stopped = {});

// Open polylines (one per subpath) with their parts inside the areas removed;
// what is left of each line comes back as open subpaths.
bool clipLinesOutside(const QPainterPath& lines, const QList<QPolygonF>& areas, QPainterPath* result, bool* changed,
                      double* work, double maxWork, const StopCheck& stopped = {});

} // namespace FillAlgorithm
