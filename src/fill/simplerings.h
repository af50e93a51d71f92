#pragma once

#include "fill/fillalgorithm.h"

#include <QList>

// What closing an outline needs to choose how to resolve its rings: whether
// they already are what an even-odd normalisation would give (no ring crosses
// or touches itself or another ring, found by one sweep in O(n log n)), and
// what the grid union would spend on them. Not for use outside src/fill/.
namespace FillAlgorithm {

// The point lists as closed rings without their closing point: consecutive
// repeated points are dropped, and so is a last point equal to the first.
QList<Ring> closedRings(const QList<QList<QPointF>>& lists);

// True only when every ring has at least three points and no edge meets
// another edge except where consecutive edges of one ring share their
// vertex (no spike doubles back on itself either). False when in doubt: a
// false answer only costs the caller the slower resolution.
bool ringsAreSimple(const QList<Ring>& rings);

// Work the grid union spends merging the pieces it starts at the rings'
// local minima: per ring its minima (by y) times its points. The union's
// time grows with this product, not with the point count alone.
double unionMergeWork(const QList<Ring>& rings);

} // namespace FillAlgorithm
