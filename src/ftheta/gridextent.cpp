#include "ftheta/gridextent.h"

#include "ftheta/fthetatable.h"

#include <cmath>

namespace {

// Extends [lo, hi] over the finite values; a point without a place does not
// stretch the view.
void extend(double v, double& lo, double& hi)
{
    if (!std::isfinite(v))
        return;
    if (v < lo)
        lo = v;
    if (v > hi)
        hi = v;
}

// A span that is empty or a single value is widened by 0.5 mm on each side;
// one with no finite value at all keeps 0..1.
void settle(double& lo, double& hi)
{
    if (lo > hi) {
        lo = 0;
        hi = 1;
    } else if (hi - lo < 1e-6) {
        lo -= 0.5;
        hi += 0.5;
    }
}

} // namespace

GridExtent GridExtent::fromTable(const FThetaTable* table)
{
    GridExtent e;
    if (!table || table->measures.isEmpty())
        return e;
    e.minX = e.minY = 1e18;
    e.maxX = e.maxY = -1e18;
    for (const FThetaTable::MeasurePoint& p : table->measures) {
        extend(p.theoX, e.minX, e.maxX);
        extend(p.theoY, e.minY, e.maxY);
    }
    settle(e.minX, e.maxX);
    settle(e.minY, e.maxY);
    return e;
}
