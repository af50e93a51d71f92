// Control points and Bézier handles: hit tests, the selected point, drags
// committed as one step, the auto-smooth toggle and vertex removal.

#include "canvas/markscene.h"

#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Reach in screen pixels around a Bézier handle. The dot is drawn with a radius of 3, which leaves
// one pixel to spare.
constexpr double kHandleHitPx = 4.0;
constexpr double kNodeHitPx = 6.0;

// dynamic_cast passes null through, so the result of findObject() can be handed in unchecked. Null
// comes back for a missing object, another class or another kind.
MarkShape* shapeOfKind(MarkObject* object, MarkShape::Kind kind)
{
    auto* shape = dynamic_cast<MarkShape*>(object);
    return shape && shape->kind() == kind ? shape : nullptr;
}

double squared(const QPointF& d)
{
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

// Finds the nearest handle or anchor among the selected Bézier shapes. The outputs are reset on
// entry, so after a miss the id is 0, the index -1 and the role NoHit.
bool MarkScene::hitBezierHandle(const QPointF& p, quint64& id, int& index, BezierHitRole& role) const
{
    id = 0;
    index = -1;
    role = NoHit;
    if (!m_document)
        return false;
    const double s = currentViewScale();
    double best = std::numeric_limits<double>::max();
    const MarkShape* bestShape = nullptr;
    for (const PathItem* item : selectedObjectItems()) {
        const MarkShape* shape = shapeOfKind(item->object(), MarkShape::Bezier);
        if (!shape || shape->bezierNodes().isEmpty())
            continue;
        const QTransform w = shape->worldTransform();
        const QList<BezierNode>& nodes = shape->bezierNodes();
        const bool closed = shape->bezierClosed();
        const auto consider = [&](const QPointF& at, double limitPx, int i, BezierHitRole r) {
            // Distances are compared squared and in screen pixels. A point 2 scene units away at
            // view scale 3 is 6 pixels off, or 36 squared: within reach of an anchor (36) but not
            // of a handle (16).
            const double d2 = squared((w.map(at) - p) * s);
            // The strict comparison gives a tie to the candidate tested first, so within one shape
            // a handle wins over an anchor at the same distance.
            if (d2 <= limitPx * limitPx && d2 < best) {
                best = d2;
                bestShape = shape;
                index = i;
                role = r;
            }
        };
        for (int i = 0; i < nodes.size(); ++i) {
            const BezierNode& n = nodes.at(i);
            if (n.autoSmooth)
                continue;
            if ((closed || i > 0) && !(n.inCtrl.x() == 0.0 && n.inCtrl.y() == 0.0))
                consider(n.anchor + n.inCtrl, kHandleHitPx, i, InHandle);
            if ((closed || i < nodes.size() - 1) && !(n.outCtrl.x() == 0.0 && n.outCtrl.y() == 0.0))
                consider(n.anchor + n.outCtrl, kHandleHitPx, i, OutHandle);
        }
        // Anchors are tested for every node, auto-smooth ones included, or a double-click could
        // not switch the smoothing off again.
        for (int i = 0; i < nodes.size(); ++i)
            consider(nodes.at(i).anchor, kNodeHitPx, i, Node);
    }
    if (!bestShape) {
        index = -1;
        role = NoHit;
        return false;
    }
    id = bestShape->id();
    return true;
}

// Returns true when the press has started a drag. Bézier handles are tried first; a hit on an
// anchor is left to hitControlPoint(), and locked objects start nothing. mouseMoveEvent() then
// feeds updateControlPointDrag(), and the release calls endControlPointDrag().
bool MarkScene::startControlPointGesture(const QPointF& p)
{
    quint64 id = 0;
    int index = -1;
    BezierHitRole role = NoHit;
    if (hitBezierHandle(p, id, index, role) && (role == InHandle || role == OutHandle)) {
        if (const MarkObject* object = findObject(id); object && !object->isLocked()) {
            m_draggingControlPoint = true;
            m_controlPointDragObjectId = id;
            m_controlPointDragIndex = index;
            m_controlPointDragRole = role;
            // Taken before anything moves: it is the state undo returns to, and the one a refused
            // commit or cancelGesture() restores.
            m_controlPointDragStartState = object->captureState();
            setViewCursor(Qt::CrossCursor);
            return true;
        }
    }
    if (hitControlPoint(p, id, index)) {
        if (const MarkObject* object = findObject(id); object && !object->isLocked()) {
            if (id != m_editControlPointObjectId || index != m_selectedControlPointIndex) {
                m_editControlPointObjectId = id;
                m_selectedControlPointIndex = index;
                update();
            }
            m_draggingControlPoint = true;
            m_controlPointDragObjectId = id;
            m_controlPointDragIndex = index;
            m_controlPointDragRole = Node;
            m_controlPointDragStartState = object->captureState();
            setViewCursor(object->controlPointCursor(index));
            return true;
        }
    }
    // The press started no drag here, so a point selected earlier loses its selection.
    if (m_editControlPointObjectId != 0) {
        m_editControlPointObjectId = 0;
        m_selectedControlPointIndex = -1;
        update();
    }
    return false;
}

void MarkScene::updateControlPointDrag(const QPointF& p, Qt::KeyboardModifiers mods)
{
    CommandExecutor* ex = executor();
    MarkObject* object = findObject(m_controlPointDragObjectId);
    PathItem* item = object ? m_itemsById.value(object->id(), nullptr) : nullptr;
    if (!ex || !object || !item)
        return;
    // Anchors and ordinary control points snap in scene coordinates first, and the result is then
    // mapped into the object. Handles further down do not snap.
    if (m_controlPointDragRole == Node) {
        QPointF target = p;
        const SnapEngine::Result r = m_snapEngine.snap(p, currentViewScale(), m_document, object->id());
        if (r.kind != SnapEngine::None)
            target = r.point;
        ex->updateControlPointDuringDrag(object->id(), m_controlPointDragIndex,
                                         object->worldTransform().inverted().map(target));
        refreshSelectionBounds();
        return;
    }
    MarkShape* shape = shapeOfKind(object, MarkShape::Bezier);
    // The index dates from the press, so it is checked against the current nodes on every move.
    if (!shape || m_controlPointDragIndex < 0 || m_controlPointDragIndex >= shape->bezierNodes().size())
        return;
    // A live preview changes the shape only while a commit could follow.
    if (!m_document->isEditable())
        return;
    const int i = m_controlPointDragIndex;
    // Handles are stored relative to their anchor in local coordinates. A pointer at local (12, 5)
    // with the anchor at (10, 5) gives (2, 0).
    const QPointF offset = shape->worldTransform().inverted().map(p) - shape->bezierNodes().at(i).anchor;
    // With Alt held only the grabbed handle changes and the other keeps its place, which allows a
    // corner at the node.
    const bool alone = mods & Qt::AltModifier;
    if (m_controlPointDragRole == OutHandle) {
        if (alone)
            shape->setBezierNodeOutCtrl(i, offset);
        else
            shape->setBezierNodeHandlesSmooth(i, offset);
    } else {
        // Without Alt the outgoing handle mirrors the incoming one: (-2, 1) on one side sets (2,
        // -1) on the other, so the curve runs straight through the node.
        shape->setBezierNodeInCtrl(i, offset);
        if (!alone)
            shape->setBezierNodeOutCtrl(i, -offset);
    }
    refreshItem(item);
    refreshSelectionBounds();
    update();
}

// Commits the whole drag from the state at the press to the state now, so the many small changes
// in between make one undo step. After a click without movement both states are equal and nothing
// needs restoring.
void MarkScene::endControlPointDrag()
{
    m_draggingControlPoint = false;
    unsetViewCursor();
    CommandExecutor* ex = executor();
    MarkObject* object = findObject(m_controlPointDragObjectId);
    if (object && ex) {
        const ObjectState after = object->captureState();
        // Refused (the document was taken): the object goes back to the
        // press, as no undo step could take it there.
        if (!ex->commitControlPointDrag(object->id(), m_controlPointDragStartState, after)
            && after != m_controlPointDragStartState) {
            object->restoreState(m_controlPointDragStartState);
            m_document->notifyObjectChanged(object->id());
        }
    }
    // Only now, as the commit and the restore above look the object up by this id.
    m_controlPointDragObjectId = 0;
    m_controlPointDragIndex = -1;
    m_controlPointDragRole = Node;
    update();
}

void MarkScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_document && m_document->isEditable()) {
        quint64 id = 0;
        int index = -1;
        BezierHitRole role = NoHit;
        // Only an anchor toggles; a double-click on a handle goes to the base class, as does one
        // on a locked shape.
        if (hitBezierHandle(event->scenePos(), id, index, role) && role == Node) {
            MarkShape* shape = shapeOfKind(findObject(id), MarkShape::Bezier);
            if (shape && !shape->isLocked()) {
                const bool on = shape->bezierNodeAutoSmooth(index);
                if (CommandExecutor* ex = executor()) {
                    // States are captured on both sides of the toggle, because the commit takes a
                    // finished change and does not make it.
                    const ObjectState before = shape->captureState();
                    shape->setBezierNodeAutoSmooth(index, !on);
                    ex->commitControlPointDrag(id, before, shape->captureState());
                }
                m_document->notifyObjectChanged(id);
                event->accept();
                return;
            }
        }
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void MarkScene::clearSelectedControlPoint()
{
    if (m_editControlPointObjectId == 0 && m_selectedControlPointIndex < 0)
        return;
    m_editControlPointObjectId = 0;
    m_selectedControlPointIndex = -1;
    update();
}

// Vertices are removed from polylines only; for other objects just the point's selection goes. It
// is cleared after a removal too, since the old index would then mean another vertex or none.
void MarkScene::deleteSelectedControlPoint()
{
    if (m_editControlPointObjectId == 0 || !m_document)
        return;
    CommandExecutor* ex = executor();
    if (shapeOfKind(findObject(m_editControlPointObjectId), MarkShape::Polyline) && ex)
        ex->removeControlPoint(m_editControlPointObjectId, m_selectedControlPointIndex);
    clearSelectedControlPoint();
}

// Looks for the place on the single selected polyline nearest to p, within maxDistance in scene
// units. The outputs are written only on success, so callers must not read them after false.
bool MarkScene::findPolylineSegmentForInsert(const QPointF& p, double maxDistance, quint64& id, int& insertIndex,
                                             QPointF& localPoint) const
{
    // The negated test turns away NaN as well as zero and negative distances.
    if (!m_document || !(maxDistance > 0))
        return false;
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.size() != 1 || selected.first()->type() != PathItem::Type)
        return false;
    const auto* item = static_cast<const PathItem*>(selected.first());
    const MarkShape* shape = shapeOfKind(item->object(), MarkShape::Polyline);
    if (!shape || shape->isLocked())
        return false;
    const QPainterPath& path = shape->localPath();
    if (path.elementCount() <= 1)
        return false;
    QList<QPointF> points;
    QList<bool> starts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // One curve element rules out the whole path: the search below treats each element as a
        // vertex joined by straight lines.
        if (!e.isMoveTo() && !e.isLineTo())
            return false;
        points.append(QPointF(e.x, e.y));
        // Marks the points that begin a new subpath. No segment leads to them, and without the
        // mark the gap between two subpaths would count as one.
        starts.append(e.isMoveTo());
    }
    if (points.size() < 2)
        return false;
    const QTransform t = item->sceneTransform();
    double best = maxDistance;
    int bestIndex = -1;
    QPointF bestFoot;
    for (int i = 1; i < points.size(); ++i) {
        if (starts.at(i))
            continue;
        const QPointF a = t.map(points.at(i - 1));
        const QPointF b = t.map(points.at(i));
        const QPointF d = b - a;
        const double len2 = squared(d);
        // Coinciding points have no direction, and the division below would be by zero.
        if (len2 < 1e-12)
            continue;
        // The position along the segment, from 0 at a to 1 at b. For a = (0, 0), b = (10, 0) and p
        // = (4, 3) it is 40 / 100 = 0.4, the foot is (4, 0) and the distance 3. Beyond an end it
        // is held at that end.
        const double u = std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0);
        const QPointF foot = a + d * u;
        const double dist = std::sqrt(squared(p - foot));
        // best starts at maxDistance, so a segment exactly that far away does not count. Among
        // equally near segments the first wins.
        if (dist < best) {
            best = dist;
            bestIndex = i;
            bestFoot = foot;
        }
    }
    if (bestIndex < 0)
        return false;
    id = shape->id();
    // The index of the segment's end point: a vertex inserted there falls between i - 1 and i.
    insertIndex = bestIndex;
    // The foot on the segment is returned and not p itself, so a vertex inserted there leaves the
    // outline unchanged.
    localPoint = item->mapFromScene(bestFoot);
    return true;
}
