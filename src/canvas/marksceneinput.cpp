// The mouse side of the selection tool: which gesture a press starts, the
// selection drag with snapping, Alt-click cycling of stacked items, hover
// feedback on the centre handle, and each drag's commit as one undo step.

#include "canvas/markscene.h"

#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QTimer>
#include <algorithm>

// Qt gives the distance in screen pixels, while the event positions compared with it are scene
// units. A distance of 10 pixels is 5 units at view scale 2.
double MarkScene::dragThreshold() const
{
    return QApplication::startDragDistance() / currentViewScale();
}

// Without an index the scene need not keep a tree up to date while items move. A pending restore
// is stopped first, so it cannot rebuild the tree during the new drag. If the last drag's switch
// still holds, the method saved then is kept; reading it again would save NoIndex.
void MarkScene::switchItemIndexForDrag()
{
    if (m_indexRestoreTimer)
        m_indexRestoreTimer->stop();
    if (m_dragIndexSwitched)
        return;
    m_dragSavedIndexMethod = int(itemIndexMethod());
    // A scene that had no index before leaves the flag down, and the restore then has nothing to
    // do.
    if (itemIndexMethod() != QGraphicsScene::NoIndex) {
        setItemIndexMethod(QGraphicsScene::NoIndex);
        m_dragIndexSwitched = true;
    }
}

// Called at the end of every gesture, and does nothing unless a switch is outstanding. Starting a
// running timer begins its delay again.
void MarkScene::restoreItemIndexAfterDrag()
{
    if (!m_dragIndexSwitched)
        return;
    // The tree index is built anew over every item: left to a quiet moment,
    // the gesture's end is drawn first, and a drag that follows soon keeps
    // the plain list.
    if (!m_indexRestoreTimer) {
        m_indexRestoreTimer = new QTimer(this);
        m_indexRestoreTimer->setSingleShot(true);
        m_indexRestoreTimer->setInterval(kIndexRestoreDelayMs);
        connect(m_indexRestoreTimer, &QTimer::timeout, this, &MarkScene::restoreItemIndexNow);
    }
    m_indexRestoreTimer->start();
}

void MarkScene::restoreItemIndexNow()
{
    if (!m_dragIndexSwitched)
        return;
    // The timer can fire while a batch runs or a press is waiting to become a drag. The restore is
    // then put off by another delay, and the flag stays up so that it is not lost.
    if (m_inBatch || m_dragging || m_dragArmed || m_pressedItem) {
        m_indexRestoreTimer->start();
        return;
    }
    if (m_dragSavedIndexMethod != int(QGraphicsScene::NoIndex))
        setItemIndexMethod(QGraphicsScene::ItemIndexMethod(m_dragSavedIndexMethod));
    m_dragIndexSwitched = false;
}

// Turns a press into a drag of the whole selection. mouseMoveEvent() passes the place of the
// press, not the current one, so the distance covered before the threshold counts in the offset
// and the items stay under the pointer.
void MarkScene::beginDragActual(const QPointF& scenePos)
{
    if (m_dragging)
        return;
    m_dragging = true;
    m_dragStartScenePos = scenePos;
    m_dragObjectIds.clear();
    m_dragStartPositions.clear();
    if (m_document) {
        m_dragStarting = true;
        for (PathItem* item : selectedObjectItems()) {
            const MarkObject* object = item->object();
            if (object->isLocked())
                continue;
            // The ids and start positions are parallel lists: entry i of one belongs to entry i of
            // the other. Locked objects enter neither and so stay where they are.
            m_dragObjectIds.append(object->id());
            m_dragStartPositions.append(object->position());
            item->beginSceneDrag();
        }
        m_dragStarting = false;
    }
    switchItemIndexForDrag();
}

// Only one item is raised at a time. The previous one goes back first, so its raised value does
// not enter the maximum below. With others at 3 and 7 the item gets 1007.
void MarkScene::boostItemZ(PathItem* item)
{
    if (!item || item == m_boostedItem)
        return;
    restoreBoostedZ();
    m_boostedItem = item;
    m_boostedItemSavedZ = item->zValue();
    item->setZRaised(true);
    // Starting from 0 gives at least 1000, even when all the others have negative values.
    double top = 0.0;
    for (const PathItem* other : std::as_const(m_itemsById)) {
        if (other != item)
            top = std::max(top, other->zValue());
    }
    item->setZValue(top + 1000.0);
}

void MarkScene::restoreBoostedZ()
{
    if (!m_boostedItem)
        return;
    // The member is cleared before the item is touched, so a call that comes back here finds
    // nothing left to restore.
    PathItem* item = std::exchange(m_boostedItem, nullptr);
    item->setZRaised(false);
    item->setZValue(m_boostedItemSavedZ);
}

// Clears the raw pointers without calling into the item. A stale m_boostedItem would be
// dereferenced by the next restoreBoostedZ(), and a stale m_pressedItem would let a later move
// start a drag.
void MarkScene::forgetItem(PathItem* item)
{
    if (item == m_pressedItem)
        m_pressedItem = nullptr;
    if (item == m_boostedItem)
        m_boostedItem = nullptr;
}

// Lists the objects under a point from front to back, the order in which Alt-click steps through
// them. contains() works in item coordinates, hence the mapping.
QList<PathItem*> MarkScene::pathItemsAt(const QPointF& p) const
{
    QList<PathItem*> out;
    for (QGraphicsItem* item : items(p, Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform())) {
        if (item->type() != PathItem::Type)
            continue;
        auto* pathItem = static_cast<PathItem*>(item);
        if (pathItem->object() && pathItem->isVisible() && pathItem->contains(pathItem->mapFromScene(p)))
            out.append(pathItem);
    }
    return out;
}

// ---- press -------------------------------------------------------------------------------

void MarkScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    makePendingItems(); // a press may land on any object
    if (event->button() != Qt::LeftButton || (m_document && !m_document->isEditable())) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    const QPointF p = event->scenePos();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The order of the tests below is their priority. Control points come first because they can
    // lie on top of an object's body or centre handle, which would otherwise take the press. A
    // miss here also drops the selected control point.
    if (startControlPointGesture(p)) {
        event->accept();
        return;
    }

    // The centre handle moves its own object alone, even when more are selected. The press only
    // arms the drag; mouseMoveEvent() starts it once the threshold is passed, so a plain click
    // moves nothing.
    quint64 centreId = 0;
    if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier)) && isOnCenterHandle(p, centreId)) {
        // For a locked object the press falls through to the tests below.
        if (const MarkObject* object = findObject(centreId); object && !object->isLocked()) {
            m_dragArmed = true;
            m_dragging = false;
            m_hoverHandle = false;
            m_dragStartScenePos = p;
            m_dragObjectIds = {centreId};
            m_dragStartPositions = {object->position()};
            switchItemIndexForDrag();
            refreshSelectionBounds();
            setViewCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
    }

    // With Shift and a selection, a drag of all unlocked selected objects starts at once, wherever
    // the pointer is and without a threshold.
    if ((mods & Qt::ShiftModifier) && !selectedItems().isEmpty()) {
        m_dragging = true;
        m_dragStartScenePos = p;
        m_dragObjectIds.clear();
        m_dragStartPositions.clear();
        for (const PathItem* item : selectedObjectItems()) {
            if (item->object()->isLocked())
                continue;
            m_dragObjectIds.append(item->object()->id());
            m_dragStartPositions.append(item->object()->position());
        }
        // With everything locked the press is used up here. The base class never sees it, so the
        // selection stays as it was.
        if (m_dragObjectIds.isEmpty()) {
            m_dragging = false;
            event->accept();
            return;
        }
        switchItemIndexForDrag();
        refreshSelectionBounds();
        setViewCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }

    if (!selectedItems().isEmpty() && startHandleGesture(p)) {
        event->accept();
        return;
    }

    // Alt raises the object behind the selected one, so that the base class press below lands on
    // it. In a stack of three with index 1 selected, next is 2; with index 2 selected it wraps to
    // 0. The release puts the z value back, so the next press finds the stack in its own order.
    if (mods & Qt::AltModifier) {
        const QList<PathItem*> stack = pathItemsAt(p);
        if (stack.size() > 1) {
            int next = 0;
            for (int i = 0; i < stack.size(); ++i) {
                if (stack.at(i)->isSelected()) {
                    next = (i + 1) % int(stack.size());
                    break;
                }
            }
            boostItemZ(stack.at(next));
        }
    } else {
        restoreBoostedZ();
    }
    QGraphicsScene::mousePressEvent(event);
}

// ---- move ----------------------------------------------------------------------------------

void MarkScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    const bool left = event->buttons() & Qt::LeftButton;
    if (m_dragArmed) {
        // The button went up without a release reaching the scene, so the armed drag is dropped.
        if (!left) {
            m_dragArmed = false;
        } else if (QLineF(p, m_dragStartScenePos).length() < dragThreshold()) {
            event->accept();
            return;
        } else {
            // The ids and start positions were already filled in by the press, so
            // beginDragActual() is not needed here.
            m_dragArmed = false;
            m_dragging = true;
        }
    }
    // A press on an item waits here for the threshold. Until then moves are swallowed, so the base
    // class cannot begin moving the item on its own.
    if (!m_dragging && m_pressedItem) {
        if (!left) {
            m_pressedItem = nullptr;
        } else if (QLineF(p, m_pressScenePos).length() >= dragThreshold()) {
            m_pressedItem = nullptr;
            beginDragActual(m_pressScenePos);
        } else {
            event->accept();
            return;
        }
    }
    if (m_dragging) {
        if (!m_dragDrawn) {
            // The first move shows the drag's look: no selection frame and
            // heavy outlines as boxes, everywhere.
            m_dragDrawn = true;
            update();
        }
        // The old marker is remembered before it is overwritten, because both its old and its new
        // place must be repainted.
        const bool markerWas = m_snapMarkerVisible;
        const QPointF markerWasAt = m_snapMarkerPos;
        m_snapMarkerVisible = false;
        QPointF offset = p - m_dragStartScenePos;
        // Snapping applies to a single object and is switched off by Alt. The offset is worked out
        // again from the snapped point: from a start of (10, 10), an offset of (4.8, 0) and a snap
        // at (15, 10) it becomes (5, 0).
        if (m_dragObjectIds.size() == 1 && m_document && !(event->modifiers() & Qt::AltModifier)) {
            const QPointF start = m_dragStartPositions.first();
            const SnapEngine::Result r =
                m_snapEngine.snap(start + offset, currentViewScale(), m_document, m_dragObjectIds.first());
            if (r.kind != SnapEngine::None) {
                offset = r.point - start;
                m_snapMarkerVisible = true;
                m_snapMarkerPos = r.point;
            }
        }
        // The moved items report where they were and are; only the snap
        // marker needs its own damage.
        for (int i = 0; i < m_dragObjectIds.size(); ++i) {
            // Each position is the start plus the whole offset, never a step added to the last
            // one, so neither rounding nor snapping builds up. An id whose item is gone is
            // skipped.
            if (PathItem* item = m_itemsById.value(m_dragObjectIds.at(i), nullptr))
                item->setPos(m_dragStartPositions.at(i) + offset);
        }
        if (markerWas)
            update(snapMarkerRect(markerWasAt));
        if (m_snapMarkerVisible)
            update(snapMarkerRect(m_snapMarkerPos));
        event->accept();
        return;
    }
    if (m_draggingControlPoint) {
        updateControlPointDrag(p, event->modifiers());
        event->accept();
        return;
    }
    if (m_rotating || m_scaling) {
        if (m_rotating) {
            // atan2 gives radians and the factor turns them into degrees. The rotation passed on
            // is the total since the press: a start at 30 and a pointer at 75 give 45.
            const double angle = std::atan2(p.y() - m_rotateCenter.y(), p.x() - m_rotateCenter.x())
                * 57.29577951308232;
            applyMultiRotation(angle - m_rotateStartAngleDeg);
        } else {
            updateHandleScale(p);
        }
        refreshSelectionBounds();
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        quint64 id = 0;
        const bool over = isOnCenterHandle(p, id);
        // Cursors are touched only when the pointer enters or leaves the handle, not on every
        // move. On leaving, only an open hand is taken away, so another cursor on the view
        // survives.
        if (over != m_hoverHandle) {
            m_hoverHandle = over;
            for (QGraphicsView* view : views()) {
                if (over)
                    view->setCursor(Qt::OpenHandCursor);
                else if (view->cursor().shape() == Qt::OpenHandCursor)
                    view->unsetCursor();
            }
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
    // Here the base class may have moved the selected items itself, so their new geometry is
    // announced. Those moves are committed on release by commitItemPositions().
    if (left) {
        for (PathItem* item : selectedObjectItems())
            emit itemGeometryChanged(item);
    }
}

// ---- release -------------------------------------------------------------------------------

void MarkScene::commitSelectionDrag()
{
    // The flag goes down before the commit, so anything repainted from here on shows the selection
    // frame again.
    m_dragging = false;
    m_dragDrawn = false;
    m_snapMarkerVisible = false;
    unsetViewCursor();
    const quint64 boundsRefreshes = m_selectionBoundsRefreshes;
    if (m_document && !m_dragObjectIds.isEmpty()) {
        QList<QPointF> positions;
        bool moved = false;
        for (int i = 0; i < m_dragObjectIds.size(); ++i) {
            const PathItem* item = m_itemsById.value(m_dragObjectIds.at(i), nullptr);
            // An item that is gone contributes its start position. This keeps the two lists the
            // same length and counts as no movement.
            positions.append(item ? item->pos() : m_dragStartPositions.at(i));
            moved = moved || positions.last() != m_dragStartPositions.at(i);
        }
        CommandExecutor* ex = executor();
        // A refused commit (a job took the document) leaves nothing behind:
        // the items go back onto their objects.
        if (moved && !(ex && ex->moveObjectsTo(m_dragObjectIds, positions) > 0)) {
            for (const quint64 id : std::as_const(m_dragObjectIds))
                refreshItem(m_itemsById.value(id, nullptr));
        }
    }
    restoreItemIndexAfterDrag();
    for (const quint64 id : std::as_const(m_dragObjectIds)) {
        if (PathItem* item = m_itemsById.value(id, nullptr))
            item->endSceneDrag();
    }
    // The commit's batch has them where they are now (ending the drag
    // moves nothing); a walk of a large selection costs most of a
    // millisecond.
    if (m_selectionBoundsRefreshes == boundsRefreshes)
        refreshSelectionBounds();
    // Cleared last, since the loops above still need the ids.
    m_dragObjectIds.clear();
    m_dragStartPositions.clear();
    update();
}

// Commits what the base class moved without one of the scene's own gestures. The items already
// stand at their new places, and comparing them with their objects tells whether anything moved.
void MarkScene::commitItemPositions(Qt::KeyboardModifiers mods)
{
    CommandExecutor* ex = executor();
    if (!m_document || !ex)
        return;
    QList<quint64> ids;
    QList<QPointF> positions;
    bool moved = false;
    bool anyGroup = false;
    for (const PathItem* item : selectedObjectItems()) {
        const MarkObject* object = item->object();
        if (object->isLocked())
            continue;
        ids.append(object->id());
        positions.append(item->pos());
        moved = moved || item->pos() != object->position();
        anyGroup = anyGroup || object->type() == MarkObjectType::Group;
    }
    if (ids.isEmpty())
        return;
    // Control and Shift together at the release leave copies at the new places. Selections that
    // contain a group, or that did not move, take the plain path below.
    const bool duplicate = (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier);
    if (duplicate && !anyGroup && moved) {
        // The macro joins the copying and the moving into one undo step. An object at (0, 0)
        // dropped at (30, 0) leaves its copy at (30, 0).
        ex->beginMacro(tr("拖动复制 %n 个对象", nullptr, int(ids.size())));
        const QList<quint64> copies = ex->duplicateObjects(ids, QPointF(0, 0));
        // Positions are cut to the number of copies, so both lists match when fewer came back than
        // were asked for.
        if (!copies.isEmpty())
            ex->moveObjectsTo(copies, positions.mid(0, copies.size()));
        ex->endMacro();
        // The originals were only dragged on screen; refreshing puts their items back onto the
        // unmoved objects.
        for (PathItem* item : selectedObjectItems())
            refreshItem(item);
        if (!copies.isEmpty()) {
            // The selection passes to the copies, so the next drag moves them and not the
            // originals.
            SelectionBatchGuard guard(this);
            clearSelection();
            for (const quint64 id : copies) {
                if (PathItem* item = m_itemsById.value(id, nullptr))
                    item->setSelected(true);
            }
        }
        return;
    }
    ex->moveObjectsTo(ids, positions);
}

void MarkScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_hoverHandle = false;
    m_dragArmed = false;
    restoreBoostedZ();
    m_pressedItem = nullptr;
    // Noted before the commit, which clears m_dragging. Otherwise a finished drag would go on to
    // the base class and be committed a second time.
    const bool gesture = m_dragging || m_draggingControlPoint || m_rotating || m_scaling;
    if (m_dragging)
        commitSelectionDrag();
    // A centre-handle press released before the threshold armed the no-index
    // mode without a drag to end it.
    restoreItemIndexAfterDrag();
    if (gesture) {
        if (m_draggingControlPoint)
            endControlPointDrag();
        else if (m_rotating || m_scaling)
            endHandleGesture();
        // The pressed item still grabs the mouse; the base class would have
        // let it go with the last button.
        if (event->buttons() == Qt::NoButton) {
            if (QGraphicsItem* grabber = mouseGrabberItem())
                grabber->ungrabMouse();
        }
        event->accept();
        return;
    }
    // For a plain click or a move by the base class, Qt must finish first; only then are the item
    // positions final.
    QGraphicsScene::mouseReleaseEvent(event);
    commitItemPositions(event->modifiers());
}

// ---- a job takes the document mid-gesture --------------------------------------------------

void MarkScene::cancelGesture()
{
    // Puts everything back as it was at the press, without a command, so no undo step appears.
    // Each block clears its flag and its saved state, and the later release then finds no gesture
    // to commit.
    m_dragArmed = false;
    m_pressedItem = nullptr;
    restoreBoostedZ();
    if (m_dragging) {
        m_dragging = false;
        m_dragDrawn = false;
        m_snapMarkerVisible = false;
        // A selection drag has moved only the items, so refreshing them from their objects is
        // enough.
        for (int i = 0; i < m_dragObjectIds.size(); ++i) {
            if (PathItem* item = m_itemsById.value(m_dragObjectIds.at(i), nullptr)) {
                item->endSceneDrag();
                refreshItem(item);
            }
        }
        m_dragObjectIds.clear();
        m_dragStartPositions.clear();
        unsetViewCursor();
    }
    restoreItemIndexAfterDrag();
    if (m_rotating) {
        m_rotating = false;
        // Rotation changes the objects themselves, so both values are written back; turning about
        // a shared centre shifts positions as well as angles.
        for (const RotateStartState& s : std::as_const(m_rotateStartStates)) {
            if (MarkObject* object = findObject(s.id)) {
                object->setPosition(s.position);
                object->setRotation(s.rotation);
                refreshItem(m_itemsById.value(s.id, nullptr));
            }
        }
        m_rotateStartStates.clear();
        unsetViewCursor();
    }
    if (m_scaling) {
        m_scaling = false;
        // The ids, scales and positions are parallel lists, so they are read with one index and
        // cleared together.
        for (int i = 0; i < m_scaleObjectIds.size(); ++i) {
            if (MarkObject* object = findObject(m_scaleObjectIds.at(i))) {
                object->setScale(m_scaleStartScales.at(i));
                object->setPosition(m_scaleStartPositions.at(i));
                refreshItem(m_itemsById.value(object->id(), nullptr));
            }
        }
        m_scaleObjectIds.clear();
        m_scaleStartPositions.clear();
        m_scaleStartScales.clear();
        unsetViewCursor();
    }
    if (m_draggingControlPoint) {
        m_draggingControlPoint = false;
        if (MarkObject* object = findObject(m_controlPointDragObjectId)) {
            // A point or handle drag can change any part of the shape, so the whole captured state
            // returns.
            object->restoreState(m_controlPointDragStartState);
            m_document->notifyObjectChanged(object->id());
        }
        m_controlPointDragObjectId = 0;
        m_controlPointDragIndex = -1;
        m_controlPointDragRole = Node;
        unsetViewCursor();
    }
    refreshSelectionBounds();
    update();
}
