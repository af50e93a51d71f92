/*
 * Walks a Hilbert curve over a square grid laid across the turned outline and keeps the stretches
 * that lie inside. Samples go through InsideRuns in curve order, so neighbours that are both
 * inside get joined by a line and an outside sample breaks the run. The finished hatch is rotated
 * by angle at the very end.
 */
#include "fill/fillalgorithm.h"

#include "fill/fillinternal.h"
#include "fill/pathcontainment.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace FillAlgorithm {

namespace {

// Grid point (x, y) of curve index d on a g x g grid, g a power of two.
void hilbertPoint(int g, qint64 d, int& x, int& y)
{
    // Each pass reads two bits of d, lowest first, and turns the smaller cell before placing it in
    // its quadrant. With g = 2, d = 0 to 3 gives (0,0), (0,1), (1,1), (1,0).
    qint64 t = d;
    x = 0;
    y = 0;
    for (int q = 1; q < g; q *= 2) {
        const int rx = int(1 & (t / 2));
        const int ry = int(1 & (t ^ rx));
        if (ry == 0) {
            if (rx == 1) {
                x = q - 1 - x;
                y = q - 1 - y;
            }
            std::swap(x, y);
        }
        x += q * rx;
        y += q * ry;
        t /= 4;
    }
}

// Doubles g until g spacings cover the side: side 10 at spacing 3 fails at 2 (6) and passes at 4
// (12), if the cap allows 4. Past the cap the cells grow wider than spacing.
int gridOrder(double side, double spacing)
{
    for (int g = 2; g <= Caps::kHilbertMaxOrder / 2; g *= 2) {
        if (side <= g * spacing)
            return g;
    }
    return Caps::kHilbertMaxOrder;
}

} // namespace

QPainterPath hilbertFill(const QPainterPath& outline, double spacing, double angle, double inset)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, angle, inset))
        return {};
    QPainterPath rotated;
    QRectF r;
    if (!rotatedFillSource(outline, angle, inset, rotated, r))
        return {};
    const double width = r.width();
    const double height = r.height();
    const QList<QPolygonF> polygons = rotated.toFillPolygons(QTransform());
    if (polygons.isEmpty())
        return {};
    const PathContainment inside(polygons, Qt::OddEvenFill);

    const double side = std::max(width, height);
    const int g = gridOrder(side, spacing);
    // g points leave g - 1 gaps, so the step can slightly exceed spacing: 10 / 3 = 3.33 in that
    // example.
    const double step = side / (g - 1);
    const double originX = r.left() + width / 2 - side / 2;
    const double originY = r.top() + height / 2 - side / 2;

    // The curve visits every grid row many times: sort each row's crossings
    // once, when it is first visited.
    QList<PathContainment::Row> rows(g);
    QList<bool> rowReady(g, false);
    QPainterPath hatch;
    InsideRuns runs(inside, hatch);
    // Widened before multiplying, so that g * g is not computed in int.
    const qint64 total = qint64(g) * g;
    for (qint64 d = 0; d < total; ++d) {
        int x = 0;
        int y = 0;
        hilbertPoint(g, d, x, y);
        const QPointF p(originX + x * step, originY + y * step);
        if (!rowReady.at(y)) {
            // Samples with the same y index compute the identical p.y(), so the cached row answers
            // for exactly their line. The rows point back to inside, which has to outlive them.
            rows[y] = inside.row(p.y());
            rowReady[y] = true;
        }
        runs.add(p, rows.at(y).contains(p.x()));
    }
    return QTransform().rotate(angle).map(hatch);
}

} // namespace FillAlgorithm
