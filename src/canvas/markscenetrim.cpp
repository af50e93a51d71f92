// The trim tool's scene side: the hovered span of the outline nearest to the
// pointer and the cut it asks the executor for.

#include "canvas/markscene.h"

#include "canvas/trimhover.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/pathutils.h"
#include "settings/appsettings.h"

namespace {

// In screen pixels: updateTrimHover divides it by the view scale, so at 4 pixels per millimetre
// the reach is 2.5 mm.
constexpr double kTrimHoverPx = 10.0;
// Widest gap between the end of one segment and the start of the next at which extractTrimPath
// still treats them as one line.
constexpr double kJoinDistance = 0.0001;

// Used both to pick the target and to collect the objects that cut it, so whatever cannot be
// trimmed cannot cut in the hover search either.
bool marksOutline(const MarkObject& object)
{
    return object.isVisible() && object.type() != MarkObjectType::Group && object.outlineRepeatCount() > 0;
}

} // namespace

// Writes id and segment only when it returns true. The comparison is strict, so of two outlines
// equally near the earlier one in document order wins, and one at exactly maxDistance is not
// found.
bool MarkScene::findNearestSegment(const QPointF& point, double maxDistance, quint64& id, QLineF& segment) const
{
    if (!m_document)
        return false;
    double best = maxDistance;
    bool found = false;
    // The same point lists as the cut search, so that curved outlines are
    // found along their curves.
    for (const auto& object : m_document->objects()) {
        if (!marksOutline(*object))
            continue;
        // The margin is the best distance so far and shrinks with each hit, so later objects that
        // cannot come closer are skipped before their outline is split into segments.
        const QRectF bounds = object->worldPath().boundingRect().adjusted(-best, -best, best, best);
        if (!bounds.contains(point))
            continue;
        for (const QLineF& s : TrimHover::segmentsOf(PathUtils::pathToPoints(object->worldPath()))) {
            const double d = TrimHover::distanceToSegment(point, s);
            if (d < best) {
                best = d;
                id = object->id();
                segment = s;
                found = true;
            }
        }
    }
    return found;
}

// Leaves its result in m_trimTargetId and m_trimHoverPath, which executeTrim reads later. The
// target's outline is split at its cut points, the span nearest to the pointer is chosen, and
// growRun widens it to the run that is shown.
void MarkScene::updateTrimHover(const QPointF& p)
{
    if (!m_document)
        return;
    const double reach = kTrimHoverPx / currentViewScale();
    const auto clearHover = [this] {
        m_trimTargetId = 0;
        m_trimHoverPath = QPainterPath();
        emit trimHoverChanged(QPainterPath());
    };
    quint64 id = 0;
    QLineF nearest;
    if (!findNearestSegment(p, reach, id, nearest)) {
        clearHover();
        return;
    }
    m_trimTargetId = id;
    const MarkObject* target = m_document->findById(id);
    if (!target)
        return;
    const double tol = AppSettings::instance()->cropIntersectionToleranceMM();
    const QList<QLineF> segments = TrimHover::segmentsOf(PathUtils::pathToPoints(target->worldPath()));
    const QRectF targetBounds = target->worldPath().boundingRect();
    QList<TrimHover::PointLists> others;
    for (const auto& other : m_document->objects()) {
        if (other->id() == id || !marksOutline(*other))
            continue;
        if (TrimHover::boundsNear(targetBounds, other->worldPath().boundingRect(), tol))
            others.append(PathUtils::pathToPoints(other->worldPath()));
    }
    const QList<QPointF> cuts = TrimHover::cutPoints(segments, others, tol);
    const QList<QLineF> spans = TrimHover::splitSpans(segments, cuts);
    const int start = TrimHover::nearestSpan(spans, p, reach);
    if (start < 0) {
        clearHover();
        return;
    }
    m_trimHoverPath = TrimHover::runPath(TrimHover::growRun(spans, start, cuts, tol));
    emit trimHoverChanged(m_trimHoverPath);
}

// Cuts what the last updateTrimHover stored and takes no position of its own. The stored target
// and path are dropped whether or not a cut was asked for, so a second call without a new hover
// does nothing.
void MarkScene::executeTrim()
{
    if (!m_document)
        return;
    CommandExecutor* ex = executor();
    if (m_trimTargetId != 0 && !m_trimHoverPath.isEmpty() && ex)
        ex->trimObject(m_trimTargetId, m_trimHoverPath);
    m_trimTargetId = 0;
    m_trimHoverPath = QPainterPath();
    emit trimHoverChanged(QPainterPath());
}

// Refreshes the hover first, so the cut belongs to p and not to an earlier pointer position.
void MarkScene::executeTrimAt(const QPointF& p)
{
    if (!m_document)
        return;
    updateTrimHover(p);
    executeTrim();
}

void MarkScene::clearTrimHover()
{
    if (m_trimTargetId == 0 && m_trimHoverPath.isEmpty())
        return;
    m_trimTargetId = 0;
    m_trimHoverPath = QPainterPath();
    emit trimHoverChanged(QPainterPath());
}

// Compares bounding boxes, not outlines, and returns the first visible match in document order, or
// 0 when there is none.
quint64 MarkScene::getTrimTargetId(const QPainterPath& path) const
{
    if (!m_document)
        return 0;
    const QRectF wanted = path.boundingRect();
    for (const auto& object : m_document->objects()) {
        if (object->isVisible() && object->worldBounds().adjusted(-0.001, -0.001, 0.001, 0.001).contains(wanted))
            return object->id();
    }
    return 0;
}

// Here k indexes the target's segments as segmentsOf lists them. An unknown id or a k out of range
// gives an empty path.
QPainterPath MarkScene::extractTrimPath(quint64 id, int k) const
{
    QPainterPath result;
    const MarkObject* target = m_document ? m_document->findById(id) : nullptr;
    if (!target)
        return result;
    const QList<QLineF> segments = TrimHover::segmentsOf(PathUtils::pathToPoints(target->worldPath()));
    if (k < 0 || k >= segments.size())
        return result;
    const double tol = AppSettings::instance()->cropIntersectionToleranceMM();
    const QRectF bounds = target->worldBounds();
    QList<QPointF> crossings;
    for (const auto& other : m_document->objects()) {
        if (other->id() == id || !other->isVisible() || other->worldPath().isEmpty()
            || !other->worldBounds().intersects(bounds))
            continue;
        const QList<QLineF> others = TrimHover::segmentsOf(PathUtils::pathToPoints(other->worldPath()));
        for (const QLineF& s : segments) {
            for (const QLineF& o : others) {
                QPointF hit;
                // A bounded hit lies on both segments; one that lies only on their extensions is
                // ignored.
                if (s.intersects(o, &hit) == QLineF::BoundedIntersection)
                    crossings.append(hit);
            }
        }
    }
    const auto nearCrossing = [&](const QPointF& p) {
        for (const QPointF& c : std::as_const(crossings)) {
            if (QLineF(c, p).length() < tol)
                return true;
        }
        return false;
    };
    int first = k;
    // Each step tests the joint between segment i and the one after it before taking i in. With k
    // = 3 and a crossing at the start of segment 2, segment 2 is still taken, then the test for
    // segment 1 stops the run, so first is 2.
    for (int i = k - 1; i >= 0; --i) {
        if (nearCrossing(segments.at(i + 1).p1())
            || QLineF(segments.at(i).p2(), segments.at(i + 1).p1()).length() > kJoinDistance)
            break;
        first = i;
    }
    int last = k;
    for (int i = k + 1; i < segments.size(); ++i) {
        if (nearCrossing(segments.at(i - 1).p2())
            || QLineF(segments.at(i - 1).p2(), segments.at(i).p1()).length() > kJoinDistance)
            break;
        last = i;
    }
    result.moveTo(segments.at(first).p1());
    for (int i = first; i <= last; ++i)
        result.lineTo(segments.at(i).p2());
    return result;
}
