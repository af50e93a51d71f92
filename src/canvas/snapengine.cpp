/*
 * Tries the visible objects of the document first, within a tolerance that snap() converts from
 * pixels to millimetres, and then the grid. If neither applies, the point comes back unchanged
 * with kind None. The engine holds only settings, so each call searches the document anew.
 */
#include "canvas/snapengine.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/marktext.h"

#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <limits>

namespace {
constexpr double kMinGridStep = 1e-6;
}

void SnapEngine::setGridStep(double step)
{
    // A NaN step fails the comparison and so becomes the minimum too.
    m_gridStep = step > kMinGridStep ? step : kMinGridStep;
}

SnapEngine::Result SnapEngine::snap(const QPointF& p, double viewScale, MarkDocument* document,
                                    quint64 excludeId) const
{
    if ((m_endpointEnabled || m_centerEnabled) && document) {
        // At 20 px/mm, 10 px become 0.5 mm. The lower bound keeps a zero scale from dividing by
        // zero.
        const double tolerance = m_tolerancePx / std::max(viewScale, kMinViewScale);
        const Result r = snapToEndpoint(p, tolerance, document, excludeId);
        if (r.kind != None)
            return r;
    }
    // The grid has no tolerance: when it is on, every point that found no object moves to it.
    if (m_gridEnabled)
        return {snapToGrid(p), Grid, 0};
    return {p, None, 0};
}

QPointF SnapEngine::snapToGrid(const QPointF& p) const
{
    // With a step of 0.5, 1.3 gives 2.6 steps, rounded to 3, hence 1.5.
    return QPointF(qRound(p.x() / m_gridStep) * m_gridStep, qRound(p.y() / m_gridStep) * m_gridStep);
}

SnapEngine::Result SnapEngine::snapToEndpoint(const QPointF& p, double t, MarkDocument* document,
                                              quint64 excludeId) const
{
    Result result{QPointF(0, 0), None, 0};
    if (!document)
        return result;
    const QRectF search(p.x() - t, p.y() - t, 2 * t, 2 * t);
    const double limit = t * t;
    double best = std::numeric_limits<double>::max();
    auto consider = [&](const QPointF& q, Kind kind, quint64 id) {
        const double dx = q.x() - p.x();
        const double dy = q.y() - p.y();
        const double d2 = dx * dx + dy * dy;
        // Squared distances save the root. The strict comparison keeps the first of equally near
        // points, so an object's endpoint beats its centre at the same place.
        if (d2 < best && d2 <= limit) {
            result = {q, kind, id};
            best = d2;
        }
    };
    // Group children are objects of the document too and snap on their own;
    // the group itself offers nothing.
    for (const auto& owned : document->objects()) {
        const MarkObject* object = owned.get();
        if (!object || !object->isVisible() || object->type() == MarkObjectType::Group
            || object->id() == excludeId)
            continue;
        // The slack gives a horizontal or vertical line's flat box some area; QRectF never reports
        // an intersection for an empty rectangle.
        const QRectF bounds = object->worldBounds().adjusted(-kBoundsSlack, -kBoundsSlack, kBoundsSlack,
                                                             kBoundsSlack);
        if (!bounds.intersects(search))
            continue;
        const QTransform w = object->worldTransform();
        const QRectF local = object->localBounds();
        if (m_endpointEnabled) {
            for (const QPointF& c : object->controlPoints())
                consider(w.map(c), Endpoint, object->id());
            // The corners are mapped one by one, so a rotated text offers its real corners, not
            // those of its upright world bounds.
            if (dynamic_cast<const MarkText*>(object) && local.width() > 0 && local.height() > 0) {
                for (const QPointF& c : {local.topLeft(), local.topRight(), local.bottomRight(),
                                         local.bottomLeft()})
                    consider(w.map(c), Endpoint, object->id());
            }
        }
        if (m_centerEnabled)
            consider(w.map(local.center()), Center, object->id());
    }
    return result;
}
