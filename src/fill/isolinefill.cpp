#include "fill/fillalgorithm.h"

#include "fill/clipper2offset.h"
#include "fill/fillinternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FillAlgorithm {

namespace {

// Offset step per spacing (five steps per ring set), and the smallest step the
// grid can take: below one unit the offset would return its input and the
// rings would never move.
constexpr double kStepFactor = 0.2;
constexpr double kStepsPerSpacing = 5.0;
constexpr double kMinStepMm = 1.0 / kGridUnitsPerMm;
// Rings smaller than this many square spacings are not drawn.
constexpr double kMinAreaFactor = 0.1;

double halfExtentMm(const Component& component)
{
    if (component.isEmpty() || component.first().isEmpty())
        return 0.0;
    const QRectF r = QPolygonF(component.first()).boundingRect();
    return std::min(r.width(), r.height()) * 0.5;
}

} // namespace

QPainterPath isolineFill(const QPainterPath& outline, double spacing, double inset)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, 0.0, inset))
        return {};
    const QPainterPath source = inset > FillParams::kMinInset ? insetOutlineClipper(outline, inset) : outline;
    if (source.isEmpty())
        return {};
    const QList<Component> components = splitComponentsClipper(source);

    QList<RingLoad> loads;
    for (const Component& component : components) {
        double points = 0.0;
        for (const Ring& ring : component)
            points += double(ring.size());
        loads.append(RingLoad{halfExtentMm(component), points});
    }
    const double s = ringSpacing(loads, spacing, kStepsPerSpacing, std::numeric_limits<double>::infinity());
    const double step = std::max(kStepFactor * s, kMinStepMm);
    const double minArea = kMinAreaFactor * (kGridUnitsPerMm * s) * (kGridUnitsPerMm * s);

    QPainterPath hatch;
    for (const Component& component : components) {
        Paths64 current;
        for (const Ring& ring : component)
            current.append(pointsToPath64(ring));
        if (current.isEmpty())
            continue;
        // A region is gone once the offsets have eaten half its smaller
        // extent; twice that, plus a margin, bounds a loop that rounding slows.
        const double maxSteps = 2.0 * std::ceil(halfExtentMm(component) / step) + 10.0;
        double distance = 0.0;
        double threshold = s;
        for (double n = 0.0; n < maxSteps; n += 1.0) {
            Paths64 next = offsetPaths64(current, -kGridUnitsPerMm * step, kDefaultOffset);
            if (next.isEmpty() || next == current)
                break;
            current = std::move(next);
            distance += step;
            if (threshold <= distance) {
                for (const Path64& ring : std::as_const(current)) {
                    if (ring.size() >= 3 && absArea64(ring) >= minArea)
                        appendPath64(hatch, ring, true);
                }
                threshold += s;
            }
        }
    }
    return hatch;
}

} // namespace FillAlgorithm
