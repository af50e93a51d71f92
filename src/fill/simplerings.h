#pragma once

#include "fill/fillalgorithm.h"

#include <QList>

// Whether closed rings already are what an even-odd normalisation would give
// (no ring crosses or touches itself or another ring), found by one sweep in
// O(n log n). Used to skip the union where there is nothing to resolve. Not
// for use outside src/fill/.
namespace FillAlgorithm {

// The point lists as closed rings without their closing point: consecutive
// repeated points are dropped, and so is a last point equal to the first.
QList<Ring> closedRings(const QList<QList<QPointF>>& lists);

// True only when every ring has at least three points and no edge meets
// another edge except where consecutive edges of one ring share their
// vertex (no spike doubles back on itself either). False when in doubt: a
// false answer only costs the caller a union.
bool ringsAreSimple(const QList<Ring>& rings);

// Work the grid union spends merging the pieces it starts at the rings'
// local minima: per ring its minima (by y) times its points. The union is
// quadratic in this, not in the point count.
double unionMergeWork(const QList<Ring>& rings);

} // namespace FillAlgorithm
