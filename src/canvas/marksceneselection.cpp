// Selection bounds and handles, the selection exchange with the executor, and
// the entry points that the items and tools use for dragging and snapping.

#include "canvas/markscene.h"

#include "canvas/markview.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QGraphicsView>
#include <QSet>
#include <cmath>

namespace {

// Handle geometry, in screen pixels.
constexpr double kControlPointPadPx = 30.0;
// Pixel sizes are divided by the view scale before use, so handles keep their size on screen: at
// scale 4, these 32 pixels become 8 scene units.
constexpr double kSelectionPadPx = 32.0;
// Already in scene units, so it is not divided by the view scale.
constexpr double kRepaintMarginMM = 5.0;
constexpr double kRotateHandleOffsetPx = 22.0;
constexpr double kScaleHandleOffsetPx = 12.0;
constexpr double kCenterHandleHalfPx = 14.0;
// Radius around a control point inside which the centre handle gives way.
constexpr double kControlPointWinsPx = 8.0;
constexpr double kWideHandleHalfPx = 12.0;
constexpr double kNarrowHandleHalfPx = 8.0;
// Gives a straight line some thickness, because isValidRect() rejects a box with a zero side.
constexpr double kMinBoxSide = 0.001; // mm

// The handle functions return a default QPointF when there is no handle, so the exact point (0, 0)
// is read as "none".
bool isNull(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

bool isValidRect(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

QRectF squareAround(const QPointF& c, double half)
{
    return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// ---- selected items -------------------------------------------------------------------

QList<PathItem*> MarkScene::selectedObjectItems() const
{
    // The type test makes the static_cast valid, and items without an object are dropped here, so
    // callers use item->object() without a null check.
    QList<PathItem*> out;
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        if (item->type() == PathItem::Type && static_cast<PathItem*>(item)->object())
            out.append(static_cast<PathItem*>(item));
    }
    return out;
}

// Also true when no object item is selected at all, so the handle tests that ask this treat such a
// selection as having nothing to grab.
bool MarkScene::allSelectedLocked() const
{
    for (const PathItem* item : selectedObjectItems()) {
        if (!item->object()->isLocked())
            return false;
    }
    return true;
}

// ---- bounds and handles ------------------------------------------------------------------

namespace {

// The union of the selected objects' scene bounds, each at least a small
// box, grown by one more.
void uniteObjectBounds(QRectF& u, bool& any, const PathItem* item)
{
    // An object with no extent leaves both u and any untouched. The flag lets the first real box
    // start the union, instead of joining it to the default rectangle at the scene origin.
    const QRectF local = item->object()->localBounds();
    if (local.width() == 0 && local.height() == 0)
        return;
    QRectF r = item->sceneTransform().mapRect(local);
    r.setWidth(std::max(r.width(), kMinBoxSide));
    r.setHeight(std::max(r.height(), kMinBoxSide));
    u = any ? (u | r) : r;
    any = true;
}

} // namespace

QRectF MarkScene::computeSelectionUnionBounds() const
{
    QRectF u;
    bool any = false;
    for (const PathItem* item : selectedObjectItems())
        uniteObjectBounds(u, any, item);
    // The zero rectangle fails isValidRect(), which is how the group handles learn that there is
    // nothing to stand on.
    return any ? u : QRectF(0, 0, 0, 0);
}

// Computes the padded area that holds the selection with its handles, stores it in
// m_selectionBounds and repaints it. Call it after a change to the selection or to the geometry of
// a selected object, since the stored bounds do not follow by themselves.
void MarkScene::refreshSelectionBounds()
{
    ++m_selectionBoundsRefreshes;
    const double s = currentViewScale();
    // The objects' bounds and their control points, in one walk of the
    // selection.
    QRectF u;
    bool any = false;
    // Kept apart from u because control points can lie outside the object's bounds, and an object
    // without extent can still have some.
    QRectF points;
    for (const PathItem* item : selectedObjectItems()) {
        uniteObjectBounds(u, any, item);
        for (const QPointF& c : item->object()->controlPoints()) {
            // At scale 2 the square reaches 15 units to each side of the point; the selection pad
            // below then adds another 16.
            const QRectF square = squareAround(item->mapToScene(c), kControlPointPadPx / s);
            points = isValidRect(points) ? (points | square) : square;
        }
    }
    QRectF r = any ? u : QRectF(0, 0, 0, 0);
    if (isValidRect(points))
        r = isValidRect(r) ? (r | points) : points;
    if (isValidRect(r)) {
        const double pad = kSelectionPadPx / s;
        r.adjust(-pad, -pad, pad, pad);
    }
    // The old bounds join the repaint so that handles drawn at the former place are erased. This
    // has to be worked out before m_selectionBounds is overwritten. After a deselection r is empty
    // and the area is just the old bounds.
    const QRectF area = isValidRect(m_selectionBounds) ? (r | m_selectionBounds) : r;
    m_selectionBounds = r;
    if (isValidRect(area))
        update(area.adjusted(-kRepaintMarginMM, -kRepaintMarginMM, kRepaintMarginMM, kRepaintMarginMM));
}

// The corners come in a fixed order that the handle functions index: 0 is left and top in the
// object's own frame, 1 right and top, 2 right and bottom, 3 left and bottom. They are mapped one
// by one, so the box turns with the object. Unless exactly one object item is selected, the
// polygon is empty.
QPolygonF MarkScene::singleSelectionOBB() const
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.size() != 1 || selected.first()->type() != PathItem::Type)
        return {};
    const auto* item = static_cast<const PathItem*>(selected.first());
    if (!item->object())
        return {};
    const QRectF b = item->object()->localBounds();
    const double w = std::max(b.width(), kMinBoxSide);
    const double h = std::max(b.height(), kMinBoxSide);
    const QTransform t = item->sceneTransform();
    return QPolygonF({t.map(QPointF(b.x(), b.y())), t.map(QPointF(b.x() + w, b.y())),
                      t.map(QPointF(b.x() + w, b.y() + h)), t.map(QPointF(b.x(), b.y() + h))});
}

// Takes the middle of edge 0-1 and pushes it outwards along the edge's normal. For an unrotated 10
// by 4 box at the origin and scale 2, m is (5, 0), the normal is turned to (0, -1), and the handle
// stands at (5, -11).
QPointF MarkScene::singleSelectionRotateHandle() const
{
    const QPolygonF box = singleSelectionOBB();
    if (box.size() != 4)
        return {};
    const QPointF m = (box[0] + box[1]) / 2.0;
    QPointF n(-(box[1].y() - box[0].y()), box[1].x() - box[0].x());
    const double len = std::hypot(n.x(), n.y());
    // A collapsed edge has no direction, so the division is skipped.
    if (len > 1e-6)
        n /= len;
    const QPointF centre = (box[0] + box[1] + box[2] + box[3]) / 4.0;
    // The computed normal points into an unmirrored box but out of a mirrored one. Comparing it
    // with the direction from the centre to the edge puts the handle outside in both cases.
    if (QPointF::dotProduct(m - centre, n) < 0)
        n = -n;
    return m + n * (kRotateHandleOffsetPx / currentViewScale());
}

// Continues the diagonal from corner 3 through corner 1. For an unrotated 6 by 8 box at the origin
// and scale 1, d is (0.6, -0.8) and the handle stands at (13.2, -9.6).
QPointF MarkScene::singleSelectionScaleHandle() const
{
    const QPolygonF box = singleSelectionOBB();
    if (box.size() != 4)
        return {};
    QPointF d = box[1] - box[3];
    const double len = std::hypot(d.x(), d.y());
    if (len > 1e-6)
        d /= len;
    return box[1] + d * (kScaleHandleOffsetPx / currentViewScale());
}

// A group has no common rotation, so its handles stand on the upright union of the bounds and not
// on an oriented box.
QPointF MarkScene::multiRotateHandleCenter() const
{
    const QRectF u = computeSelectionUnionBounds();
    if (!isValidRect(u))
        return {};
    return QPointF(u.x() + u.width() / 2, u.y() - kRotateHandleOffsetPx / currentViewScale());
}

QPointF MarkScene::multiScaleHandleCenter() const
{
    const QRectF u = computeSelectionUnionBounds();
    if (!isValidRect(u))
        return {};
    // The rotate offset is used on both axes, which puts this handle level with the group's rotate
    // handle.
    const double off = kRotateHandleOffsetPx / currentViewScale();
    return QPointF(u.x() + u.width() + off, u.y() - off);
}

// Answers for a single visible, unlocked object, and not while the document refuses editing.
// objectId is written on a hit and left alone otherwise.
bool MarkScene::isOnCenterHandle(const QPointF& p, quint64& objectId) const
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.size() != 1 || selected.first()->type() != PathItem::Type)
        return false;
    const auto* item = static_cast<const PathItem*>(selected.first());
    const MarkObject* object = item->object();
    if (!object || !object->isVisible() || object->isLocked())
        return false;
    if (m_document && !m_document->isEditable())
        return false;
    const double s = currentViewScale();
    // Control points win over the centre handle.
    for (const QPointF& c : object->controlPoints()) {
        // The centre square reaches 14 pixels to each side and could cover a control point close
        // to the origin, which could then not be grabbed.
        if (distance(item->mapToScene(c), p) < kControlPointWinsPx / s)
            return false;
    }
    if (!squareAround(item->mapToScene(object->effectiveOrigin()), kCenterHandleHalfPx / s).contains(p))
        return false;
    objectId = object->id();
    return true;
}

// Control points do not count here. For a single object the rotate and scale squares are wider
// than in isOverInteractiveHandle(): 12 pixels to each side against 8.
bool MarkScene::isOnHandle(const QPointF& p) const
{
    if (selectedItems().isEmpty() || allSelectedLocked())
        return false;
    quint64 id = 0;
    // Can stand before the split by count, because isOnCenterHandle() itself turns down anything
    // but a single item.
    if (isOnCenterHandle(p, id))
        return true;
    const double s = currentViewScale();
    if (selectedItems().size() == 1) {
        const QPointF rotate = singleSelectionRotateHandle();
        if (!isNull(rotate) && squareAround(rotate, kWideHandleHalfPx / s).contains(p))
            return true;
        const QPointF scale = singleSelectionScaleHandle();
        return !isNull(scale) && squareAround(scale, kWideHandleHalfPx / s).contains(p);
    }
    const QRectF u = computeSelectionUnionBounds();
    // The bounds are tested first because multiRotateHandleCenter() returns (0, 0) without them,
    // and a pointer near the scene origin would then count as a hit.
    if (isValidRect(u) && squareAround(multiRotateHandleCenter(), kNarrowHandleHalfPx / s).contains(p))
        return true;
    const QPointF scale = multiScaleHandleCenter();
    return !isNull(scale) && squareAround(scale, kNarrowHandleHalfPx / s).contains(p);
}

// index is the position in controlPoints(). Where squares overlap, the lower index wins. id and
// index are written on a hit only.
bool MarkScene::hitControlPoint(const QPointF& p, quint64& id, int& index) const
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.size() != 1 || selected.first()->type() != PathItem::Type)
        return false;
    const auto* item = static_cast<const PathItem*>(selected.first());
    const MarkObject* object = item->object();
    if (!object || object->isLocked())
        return false;
    const double h = kNarrowHandleHalfPx / currentViewScale();
    const QList<QPointF> points = object->controlPoints();
    for (int i = 0; i < points.size(); ++i) {
        if (squareAround(item->mapToScene(points[i]), h).contains(p)) {
            id = object->id();
            index = i;
            return true;
        }
    }
    return false;
}

// Covers control points as well as the handles, with the narrow square for the rotate and scale
// handles. The id and index filled in by the calls below are not used.
bool MarkScene::isOverInteractiveHandle(const QPointF& p) const
{
    if (selectedItems().isEmpty() || allSelectedLocked())
        return false;
    const double half = kNarrowHandleHalfPx / currentViewScale();
    if (selectedItems().size() == 1) {
        quint64 id = 0;
        int index = -1;
        if (hitControlPoint(p, id, index) || isOnCenterHandle(p, id))
            return true;
        const QPointF rotate = singleSelectionRotateHandle();
        if (!isNull(rotate) && squareAround(rotate, half).contains(p))
            return true;
        const QPointF scale = singleSelectionScaleHandle();
        return !isNull(scale) && squareAround(scale, half).contains(p);
    }
    // One test serves both calls below, since both handles are derived from these same bounds.
    if (!isValidRect(computeSelectionUnionBounds()))
        return false;
    return squareAround(multiRotateHandleCenter(), half).contains(p)
        || squareAround(multiScaleHandleCenter(), half).contains(p);
}

void MarkScene::setViewCursor(const QCursor& cursor)
{
    for (QGraphicsView* view : views())
        view->setCursor(cursor);
}

void MarkScene::unsetViewCursor()
{
    for (QGraphicsView* view : views())
        view->unsetCursor();
}

// ---- selection exchange ---------------------------------------------------------------

MarkScene::SelectionBatchGuard::SelectionBatchGuard(MarkScene* scene)
    : m_scene(scene)
{
    // Remembers the earlier flag so that guards can nest: an inner guard puts back true and stays
    // quiet, and the outermost one does the work in its destructor.
    if (m_scene) {
        m_previous = m_scene->m_selectionBatchActive;
        m_scene->m_selectionBatchActive = true;
    }
}

MarkScene::SelectionBatchGuard::~SelectionBatchGuard()
{
    if (!m_scene)
        return;
    // Has to come before onSelectionChanged(), which returns early while the flag is set.
    m_scene->m_selectionBatchActive = m_previous;
    if (m_previous)
        return;
    m_scene->onSelectionChanged();
    // The ids are handed over here because pushSelectionToExecutor() did nothing during the batch.
    // The signal follows, so its receivers find the executor already told.
    if (CommandExecutor* ex = m_scene->executor()) {
        QList<quint64> ids;
        for (const PathItem* item : m_scene->selectedObjectItems())
            ids.append(item->object()->id());
        ex->setSelectedIds(ids);
    }
    emit m_scene->selectionBatchFinished();
}

void MarkScene::onSelectionChanged()
{
    // The moving objects are the selected ones: a selection that changes
    // under a gesture changes what the cached pictures leave out.
    if (isPictureGestureActive())
        invalidateViewPictures(QRectF());
    // Runs even inside a batch, unlike everything after the flag test below.
    for (QGraphicsView* view : views()) {
        if (auto* markView = qobject_cast<MarkView*>(view))
            markView->scheduleDragPicture();
    }
    if (m_selectionBatchActive)
        return;
    const QList<PathItem*> objects = selectedObjectItems();
    const QList<QGraphicsItem*> selected = selectedItems();
    if (m_editControlPointObjectId != 0) {
        // Both counts are needed: selectedItems() may also hold an item that is not an object, and
        // that too ends control point editing.
        const bool same = selected.size() == 1 && objects.size() == 1
            && objects.first()->object()->id() == m_editControlPointObjectId;
        if (!same) {
            m_editControlPointObjectId = 0;
            m_selectedControlPointIndex = -1;
            update();
        }
    }
    // The current layer follows a single selected object, as long as its layer number is at most
    // 255.
    if (selected.size() == 1 && m_document && objects.size() == 1
        && objects.first()->object()->layerId() <= 255)
        m_document->setCurrentLayer(int(objects.first()->object()->layerId()));
    for (PathItem* item : objects)
        item->update();
    refreshSelectionBounds();
}

void MarkScene::pushSelectionToExecutor()
{
    // While an executor selection is being applied, each clear or select could otherwise send a
    // half-built list back to the executor.
    if (m_selectionBatchActive || m_applyingExecutorSelection || !m_document)
        return;
    CommandExecutor* ex = executor();
    if (!ex)
        return;
    QList<quint64> ids;
    for (const PathItem* item : selectedObjectItems())
        ids.append(item->object()->id());
    ex->setSelectedIds(ids);
}

void MarkScene::onExecutorSelectionChanged(const QList<quint64>& ids)
{
    // Comes before the ids are looked up in m_itemsById, as an id that has no item there is
    // skipped.
    if (!ids.isEmpty())
        makePendingItems();
    QSet<quint64> current;
    for (const PathItem* item : selectedObjectItems())
        current.insert(item->object()->id());
    // Compared as sets, so order and repeats do not count: 5, 3, 3 equals 3, 5. Leaving before the
    // guard exists also avoids sending the same selection back through its destructor.
    if (current == QSet<quint64>(ids.cbegin(), ids.cend()))
        return;
    // Lives to the end of the function, so the bounds are refreshed once for the whole change, and
    // the executor is then given the ids that really became selected.
    SelectionBatchGuard guard(this);
    m_applyingExecutorSelection = true;
    clearSelection();
    for (const quint64 id : ids) {
        if (PathItem* item = m_itemsById.value(id, nullptr))
            item->setSelected(true);
    }
    m_applyingExecutorSelection = false;
}

// ---- gesture entry points --------------------------------------------------------------

bool MarkScene::beginDragFromItem(PathItem* item, const QPointF& scenePos)
{
    if (!m_document || !m_document->isEditable() || !item || !item->object() || item->object()->isLocked())
        return false;
    // An item that is already selected keeps the whole selection, so a group can be dragged by any
    // of its members.
    if (!item->isSelected()) {
        // The guard ends with this block, so the selection has been announced before the press is
        // stored.
        SelectionBatchGuard guard(this);
        clearSelection();
        item->setSelected(true);
    }
    m_pressedItem = item;
    m_pressScenePos = scenePos;
    return true;
}

QPointF MarkScene::snapPoint(const QPointF& scenePos) const
{
    const SnapEngine::Result r = m_snapEngine.snap(scenePos, currentViewScale(), m_document, 0);
    // Without a snap target the point comes back unchanged.
    return r.kind == SnapEngine::None ? scenePos : r.point;
}
