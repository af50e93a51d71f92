/*
 * Draws each component of the outline as nested rings, one set inside the other, until an offset
 * leaves nothing or the set budget is used up. An inset, when given, shrinks the outline before it
 * is split into components. The ring spacing is settled once from the loads of all components, so
 * they share one pitch.
 */
#include "fill/fillalgorithm.h"

#include "fill/clipper2offset.h"
#include "fill/fillinternal.h"

#include <algorithm>

namespace FillAlgorithm {

namespace {

// Half the shorter side of the first ring's box limits how far inward offsets can reach: a 20 by 6
// mm box gives 3 mm. Points are summed over all rings.
QList<RingLoad> loadsOf(const QList<Component>& components)
{
    QList<RingLoad> loads;
    for (const Component& component : components) {
        if (component.isEmpty() || component.first().isEmpty())
            continue;
        const QRectF r = QPolygonF(component.first()).boundingRect();
        double points = 0.0;
        for (const Ring& ring : component)
            points += double(ring.size());
        loads.append(RingLoad{std::min(r.width(), r.height()) * 0.5, points});
    }
    return loads;
}

} // namespace

QPainterPath spiralFill(const QPainterPath& outline, double spacing, double inset)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, 0.0, inset))
        return {};
    const QPainterPath source = inset > FillParams::kMinInset ? insetOutlineClipper(outline, inset) : outline;
    if (source.isEmpty())
        return {};
    const QList<Component> components = splitComponentsClipper(source);
    const double s = ringSpacing(loadsOf(components), spacing, 1.0, Caps::kSpiralSetsPerComponent);

    QPainterPath hatch;
    for (const Component& component : components) {
        Paths64 current;
        for (const Ring& ring : component)
            current.append(pointsToPath64(ring));
        int budget = Caps::kSpiralSetsPerComponent;
        while (!current.isEmpty()) {
            // Every ring of two or more points, back to its first point.
            appendPaths64(hatch, current, false);
            Paths64 next = offsetPaths64(current, -kGridUnitsPerMm * s, kDefaultOffset);
            if (next.isEmpty())
                break;
            current = std::move(next);
            // Counted after a set is drawn, so a budget of N draws at most N sets.
            if (--budget <= 0)
                break;
        }
    }
    return hatch;
}

} // namespace FillAlgorithm
