// The scene's mirror of the document: one item per top-level object, kept
// up to date in normal, batched and frozen mode, and the fill precompute
// queue that fills hatches in short slices on the GUI thread.

#include "canvas/markscene.h"

#include "canvas/markview.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMainWindow>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

MarkScene::MarkScene(QObject* parent)
    : QGraphicsScene(parent)
{
    m_snapEngine.setGridEnabled(false);
    m_snapEngine.setEndpointEnabled(true);
    m_snapEngine.setCenterEnabled(true);
    m_snapEngine.setGridStep(kDefaultGridStep);
    m_snapEngine.setTolerancePx(SnapEngine::kDefaultTolerancePx);
    updateSceneRect();
    connect(this, &QGraphicsScene::selectionChanged, this, &MarkScene::onSelectionChanged);
    // Anyone listening to changed() makes the scene send its views damage
    // as scene rectangles, including where a moved or removed item was,
    // rather than from the per-item painted rectangles that drawItemsIn does
    // not keep.
    // The same damage keeps the views' cached pictures true to whatever
    // changed them (the grid, the layer colours, any item); while a gesture
    // runs the moving objects are painted live and their damage would only
    // throw the picture away on every move, so the items report their own.
    connect(this, &QGraphicsScene::changed, this, [this](const QList<QRectF>& rects) {
        if (pictureGestureNow() || std::exchange(m_gestureEndDamage, false))
            return;
        for (const QRectF& r : rects)
            invalidateViewPictures(r.isEmpty() ? sceneRect() : r);
    });
    connect(AppSettings::instance(), &AppSettings::markAreaSizeChanged, this, [this] {
        updateSceneRect();
        invalidateViewPictures(QRectF());
        update();
    });
}

MarkScene::~MarkScene()
{
    // The items reach back into the scene while they go; drop them first.
    for (auto& connection : m_documentConnections)
        disconnect(connection);
    m_documentConnections.clear();
    clearAllItems();
}

CommandExecutor* MarkScene::executor() const
{
    return m_document ? m_document->executor() : nullptr;
}

// ---- attaching -------------------------------------------------------------------------

void MarkScene::setDocument(MarkDocument* document)
{
    if (document == m_document)
        return;
    for (auto& connection : m_documentConnections)
        disconnect(connection);
    m_documentConnections.clear();
    m_document = document;
    if (document) {
        auto& c = m_documentConnections;
        c << connect(document, &MarkDocument::objectAdded, this, &MarkScene::onObjectAdded);
        c << connect(document, &MarkDocument::objectRemoved, this, &MarkScene::onObjectRemoved);
        c << connect(document, &MarkDocument::objectChanged, this, &MarkScene::onObjectChanged);
        c << connect(document, &MarkDocument::documentAboutToReset, this, &MarkScene::onDocumentAboutToReset);
        c << connect(document, &MarkDocument::documentReset, this, &MarkScene::onDocumentReset);
        c << connect(document, &MarkDocument::batchStarted, this, &MarkScene::onBatchStarted);
        c << connect(document, &MarkDocument::batchFinished, this, &MarkScene::onBatchFinished);
        c << connect(document, &MarkDocument::editableChanged, this, &MarkScene::applyEditableFlag);
        // The objects are drawn in their layers' colours.
        const auto coloursMayChange = [this] {
            invalidateViewPictures(QRectF());
            update();
        };
        c << connect(document, &MarkDocument::paramsChanged, this, coloursMayChange);
        c << connect(document, &MarkDocument::paramsReloaded, this, coloursMayChange);
        if (CommandExecutor* ex = document->executor())
            c << connect(ex, &CommandExecutor::selectionChanged, this, &MarkScene::onExecutorSelectionChanged);
        c << connect(this, &QGraphicsScene::selectionChanged, this, &MarkScene::pushSelectionToExecutor);
        // A document that goes first takes its objects along: the items must
        // not reach them any more.
        c << connect(document, &QObject::destroyed, this, [this] {
            for (PathItem* item : std::as_const(m_itemsById))
                item->detachObject();
            for (PathItem* item : std::as_const(m_deferredDeleteItems))
                item->detachObject();
            m_document = nullptr;
            for (auto& connection : m_documentConnections)
                disconnect(connection);
            m_documentConnections.clear();
            clearAllItems();
        });
    }
    m_inBatch = false;
    m_selectionBatchActive = false;
    m_refreshPending = false;
    m_applyingExecutorSelection = false;
    m_deferredAddIds.clear();
    m_deferredRefreshIds.clear();
    destroyDeferredDeletes();

    clearAllItems();
    if (m_document) {
        for (const auto& object : m_document->objects())
            createItemFor(object.get());
    }
    rebuildSubObjectGeometryAndRefreshAll();
}

// ---- items ------------------------------------------------------------------------------

QGraphicsItem* MarkScene::itemForObject(quint64 id) const
{
    if (isPendingItem(id))
        makePendingItems();
    return m_itemsById.value(id, nullptr);
}

bool MarkScene::hasItemFor(const MarkObject* object) const
{
    if (!object || !m_document)
        return false;
    if (m_itemsById.contains(object->id()))
        return true;
    return pendingItemCount() > 0 && object->parentGroupId() == 0;
}

// A top-level object without an item while slices are still to come.
bool MarkScene::isPendingItem(quint64 id) const
{
    if (m_pendingNext >= m_pendingItemIds.size() || !m_document || m_itemsById.contains(id))
        return false;
    const MarkObject* object = m_document->findById(id);
    return object && object->parentGroupId() == 0;
}

void MarkScene::createPendingItem(quint64 id)
{
    MarkObject* object = m_document ? m_document->findById(id) : nullptr;
    if (!object)
        return;
    // What a reset of a smaller document rebuilds before its items are made.
    if (object->parentGroupId() == 0 && object->hasFill() && !object->isGeometryCacheValid())
        object->rebuildGeometryCache();
    createItemFor(object);
}

void MarkScene::makePendingItemsSlice()
{
    if (!m_document) {
        m_pendingItemIds.clear();
        m_pendingNext = 0;
        return;
    }
    const qint64 start = sliceNow();
    while (m_pendingNext < m_pendingItemIds.size()) {
        // An object gone or grouped meanwhile is skipped by createItemFor.
        createPendingItem(m_pendingItemIds.at(m_pendingNext++));
        if ((m_pendingNext & 63) == 0 && sliceNow() - start > kFillSliceBudgetMs)
            break;
    }
    // The index takes each slice's items now: left to the first paint, it
    // would take them all in one go and hold the window up as long.
    if (itemIndexMethod() == QGraphicsScene::BspTreeIndex)
        items(QPointF(-1e9, -1e9));
    if (m_pendingNext < m_pendingItemIds.size()) {
        QTimer::singleShot(0, this, &MarkScene::makePendingItemsSlice);
        return;
    }
    m_pendingItemIds.clear();
    m_pendingNext = 0;
    announceContentChange();
    scheduleFillPrecompute();
}

void MarkScene::makePendingItems() const
{
    if (m_pendingNext >= m_pendingItemIds.size())
        return;
    // Logically const: the items mirror the document, made now instead of
    // in the slices to come.
    auto* self = const_cast<MarkScene*>(this);
    while (m_pendingNext < m_pendingItemIds.size() && m_document)
        self->createPendingItem(m_pendingItemIds.at(m_pendingNext++));
    m_pendingItemIds.clear();
    m_pendingNext = 0;
}

PathItem* MarkScene::findTopLevelItemFor(MarkObject* object) const
{
    if (!object || !m_document)
        return nullptr;
    makePendingItems();
    if (object->parentGroupId() == 0)
        return m_itemsById.value(object->id(), nullptr);
    QSet<quint64> visited{object->id()};
    const MarkObject* current = object;
    for (int step = 0; step < kParentWalkLimit; ++step) {
        const quint64 parentId = current->parentGroupId();
        if (visited.contains(parentId)) {
            qWarning().noquote().nospace() << "[scene] findTopLevelItemFor: parentGroupId 循环引用，"
                                           << "obj id=" << object->id() << " cycle at=" << parentId;
            return nullptr;
        }
        const MarkObject* parent = m_document->findById(parentId);
        if (!parent) {
            qWarning().noquote().nospace() << "[scene] findTopLevelItemFor: 父组不存在，"
                                           << "obj id=" << object->id() << " missing parent=" << parentId;
            return nullptr;
        }
        if (parent->parentGroupId() == 0)
            return m_itemsById.value(parent->id(), nullptr);
        visited.insert(parentId);
        current = parent;
    }
    return nullptr;
}

void MarkScene::createItemFor(MarkObject* object)
{
    if (!object || object->parentGroupId() != 0 || m_itemsById.contains(object->id()))
        return;
    auto* item = new PathItem(object);
    addItem(item);
    m_itemsById.insert(object->id(), item);
    updateMovable(item);
    keepIndexDepth();
}

// The scene's tree index takes its depth from the item count when it is
// first built, and keeps it: items that come one at a time, or in slices,
// with paints between would leave thousands of them in a tree a few levels
// deep, and every lookup would walk long leaves. When the count calls for a
// deeper tree (one level per doubling, as the index itself chooses), the
// index chooses again.
void MarkScene::keepIndexDepth()
{
    const int depth = itemIndexMethod() == QGraphicsScene::BspTreeIndex ? bspTreeDepth() : 0;
    if (depth == 0) // not chosen yet: the index will choose for what it holds
        return;
    const auto count = quint64(m_itemsById.size());
    if (count > (quint64(1) << depth))
        setBspTreeDepth(0);
}

void MarkScene::removeItemFor(quint64 id)
{
    PathItem* item = m_itemsById.take(id);
    if (item)
        destroyItem(item);
}

void MarkScene::destroyItem(PathItem* item)
{
    if (!item)
        return;
    forgetItem(item);
    for (QGraphicsView* view : views()) {
        if (auto* markView = qobject_cast<MarkView*>(view))
            markView->itemRemoved(item);
    }
    if (item->scene() == this)
        removeItem(item);
    delete item;
}

QList<PathItem*> MarkScene::scenePathItems() const
{
    QList<PathItem*> out;
    for (QGraphicsItem* item : items()) {
        if (item->type() == PathItem::Type)
            out.append(static_cast<PathItem*>(item));
    }
    return out;
}

void MarkScene::unmapItem(PathItem* item)
{
    for (auto it = m_itemsById.begin(); it != m_itemsById.end();) {
        if (it.value() == item)
            it = m_itemsById.erase(it);
        else
            ++it;
    }
}

// While frozen the announcement is owed to the unfreeze.
void MarkScene::announceContentChange()
{
    if (m_frozen)
        m_refreshPending = true;
    else
        emit sceneContentChanged();
}

void MarkScene::destroyDeferredDeletes()
{
    const QList<PathItem*> items = std::exchange(m_deferredDeleteItems, {});
    for (PathItem* item : items)
        destroyItem(item);
}

void MarkScene::clearAllItems()
{
    m_pendingItemIds.clear();
    m_pendingNext = 0;
    m_deferredAddIds.clear();
    m_deferredRefreshIds.clear();
    destroyDeferredDeletes();
    const QHash<quint64, PathItem*> items = std::exchange(m_itemsById, {});
    if (items.isEmpty())
        return;
    constexpr qsizetype kBulkRemoval = 1000;
    if (items.size() < kBulkRemoval) {
        for (PathItem* item : items)
            destroyItem(item);
        return;
    }
    // Item by item, every removal searched and shifted the scene's lists and
    // its index, and clearing grew with the square of the objects. The
    // scene's own clear() empties its index first and its list from the
    // head, in linear time; the few other items (the view's markers) step
    // out of the scene meanwhile and come back unchanged.
    const QSet<const QGraphicsItem*> mine(items.cbegin(), items.cend());
    QList<QGraphicsItem*> others;
    for (QGraphicsItem* item : this->items(Qt::AscendingOrder)) {
        if (!item->parentItem() && !mine.contains(item))
            others.append(item);
    }
    for (QGraphicsItem* item : std::as_const(others))
        removeItem(item);
    for (PathItem* item : items) {
        forgetItem(item);
        if (item->scene() != this)
            delete item;
    }
    clear();
    for (QGraphicsItem* item : std::as_const(others))
        addItem(item);
}

void MarkScene::rebuildAll()
{
    clearAllItems();
    if (!m_document)
        return;
    for (const auto& object : m_document->objects())
        createItemFor(object.get());
}

void MarkScene::updateMovable(PathItem* item)
{
    if (!item)
        return;
    const bool editable = !m_document || m_document->isEditable();
    const MarkObject* object = item->object();
    item->setFlag(QGraphicsItem::ItemIsMovable, editable && (!object || !object->isLocked()));
}

void MarkScene::applyEditableFlag(bool editable)
{
    if (!editable)
        cancelGesture();
    for (PathItem* item : std::as_const(m_itemsById))
        updateMovable(item);
}

void MarkScene::refreshItem(PathItem* item)
{
    if (!item)
        return;
    item->refresh();
    updateMovable(item);
}

void MarkScene::refreshAllItems()
{
    for (PathItem* item : std::as_const(m_itemsById))
        refreshItem(item);
    for (PathItem* item : scenePathItems()) {
        const MarkObject* object = item->object();
        if (object && (!m_document || m_document->findById(object->id())))
            continue;
        unmapItem(item);
        m_deferredDeleteItems.removeAll(item);
        destroyItem(item);
    }
    refreshSelectionBounds();
    update();
}

void MarkScene::rebuildSubObjectGeometryAndRefreshAll()
{
    if (!m_document)
        return;
    int rebuilt = 0;
    // Right after a large reset every object is a top-level one whose item
    // is still to be made, and each gets its geometry then: walking them all
    // here too would hold the window up for nothing.
    if (pendingItemCount() != qsizetype(m_document->objects().size())) {
        for (const auto& object : m_document->objects()) {
            if (object->hasFill() && !object->isGeometryCacheValid()) {
                object->rebuildGeometryCache();
                ++rebuilt;
            }
        }
    }
    for (PathItem* item : std::as_const(m_itemsById))
        refreshItem(item);
    if (rebuilt > 0)
        qDebug().noquote() << "[scene] 加载后同步重建几何缓存：" << rebuilt << "个对象";
    update();
}

void MarkScene::refreshAfterImport()
{
    rebuildSubObjectGeometryAndRefreshAll();
}

void MarkScene::markItemNeedsRefresh(quint64)
{
    m_refreshPending = true;
}

void MarkScene::drawItemsIn(QPainter* painter, const QRectF& rect, const QTransform& deviceTransform)
{
    QList<QGraphicsItem*> list = items(rect, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder, deviceTransform);
    if (list.isEmpty())
        return;
    // Without a widget the base class records nothing per item; it ignores
    // the options and builds each item's own.
    QGraphicsScene::drawItems(painter, int(list.size()), list.data(), nullptr, nullptr);
}

void MarkScene::drawItemsIn(QPainter* painter, const QRectF& rect, const QTransform& deviceTransform, ItemPass pass)
{
    const bool gesture = isPictureGestureActive();
    if (pass == ItemPass::All) {
        drawItemsIn(painter, rect, deviceTransform);
        return;
    }
    if (pass == ItemPass::Picture) {
        QList<QGraphicsItem*> list = items(rect, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder, deviceTransform);
        const bool leaveOut = gesture || m_dragLookPainting;
        qsizetype kept = 0;
        for (QGraphicsItem* item : std::as_const(list)) {
            if (item->type() == PathItem::Type && !(leaveOut && item->isSelected()))
                list[kept++] = item;
        }
        if (kept > 0)
            QGraphicsScene::drawItems(painter, int(kept), list.data(), nullptr, nullptr);
        return;
    }
    // The few items over the picture, gathered without asking the index for
    // every item in the view and put in stacking order here: by z, then in
    // the order they came into the scene.
    struct Live
    {
        QGraphicsItem* item;
        quint64 order;
    };
    std::vector<Live> live;
    if (pass != ItemPass::Moving && pass != ItemPass::Held) {
        quint64 scanned = 0;
        for (QGraphicsItem* item : items(Qt::SortOrder(-1))) {
            ++scanned;
            if (item->type() != PathItem::Type && !item->parentItem())
                live.push_back({item, std::numeric_limits<quint64>::max() / 2 + scanned});
        }
    }
    if ((gesture || m_dragLookPainting) && pass != ItemPass::Markers) {
        // The moving pass takes what a drag moves, the held one what of the
        // selection stays.
        if (pass == ItemPass::Moving) {
            for (QGraphicsItem* item : dragMovedItems())
                live.push_back({item, static_cast<PathItem*>(item)->stackOrder()});
        } else {
            std::vector<const QGraphicsItem*> moved;
            if (pass == ItemPass::Held) {
                const QList<QGraphicsItem*> items = dragMovedItems();
                moved.assign(items.cbegin(), items.cend());
                std::sort(moved.begin(), moved.end());
            }
            for (QGraphicsItem* item : selectedTopItems()) {
                if (!std::binary_search(moved.cbegin(), moved.cend(), item))
                    live.push_back({item, static_cast<PathItem*>(item)->stackOrder()});
            }
        }
    }
    live.erase(std::remove_if(live.begin(), live.end(),
                              [&](const Live& l) {
                                  // The markers are few, and some keep their size on screen: only
                                  // the objects are tested against the rectangle.
                                  return !l.item->isVisible()
                                      || (l.item->type() == PathItem::Type
                                          && !l.item->sceneBoundingRect().intersects(rect));
                              }),
               live.end());
    if (live.empty())
        return;
    std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) {
        const double za = a.item->zValue();
        const double zb = b.item->zValue();
        return za != zb ? za < zb : a.order < b.order;
    });
    QList<QGraphicsItem*> list;
    list.reserve(qsizetype(live.size()));
    for (const Live& l : live)
        list.append(l.item);
    QGraphicsScene::drawItems(painter, int(list.size()), list.data(), nullptr, nullptr);
}

QList<QGraphicsItem*> MarkScene::movingItems() const
{
    return isPictureGestureActive() ? selectedTopItems() : QList<QGraphicsItem*>();
}

QList<QGraphicsItem*> MarkScene::selectedTopItems() const
{
    QList<QGraphicsItem*> selected;
    for (QGraphicsItem* item : selectedItems()) {
        if (item->type() == PathItem::Type && !item->parentItem())
            selected.append(item);
    }
    return selected;
}

QList<QGraphicsItem*> MarkScene::dragMovedItems() const
{
    QList<QGraphicsItem*> moved;
    if (m_dragging) {
        for (const quint64 id : m_dragObjectIds) {
            if (PathItem* item = m_itemsById.value(id, nullptr); item && item->isSelected() && !item->parentItem())
                moved.append(item);
        }
        return moved;
    }
    for (QGraphicsItem* item : selectedTopItems()) {
        const MarkObject* object = static_cast<PathItem*>(item)->object();
        if (object && !object->isLocked())
            moved.append(item);
    }
    return moved;
}

void MarkScene::drawGivenItems(QPainter* painter, const QList<QGraphicsItem*>& items)
{
    if (items.isEmpty())
        return;
    QList<QGraphicsItem*> list = items;
    QGraphicsScene::drawItems(painter, int(list.size()), list.data(), nullptr, nullptr);
}

void MarkScene::paintObjectItems(QPainter* painter, const QList<QGraphicsItem*>& items)
{
    // The base class's road, without what it does per item for a view's
    // bookkeeping: a few objects painted many times over in small places
    // cost mostly that.
    const QTransform view = painter->worldTransform();
    const QPainter::RenderHints hints = painter->renderHints();
    const auto restore = [&] {
        painter->setWorldTransform(view);
        painter->setRenderHints(~hints, false);
        painter->setRenderHints(hints, true);
    };
    QStyleOptionGraphicsItem option;
    for (QGraphicsItem* item : items) {
        const MarkObject* object = item->type() == PathItem::Type ? static_cast<PathItem*>(item)->object() : nullptr;
        // A shape sets all it paints with before it paints; anything else
        // goes the base class's way, on the painter as it was given.
        if (!object || object->type() == MarkObjectType::Group || item->cacheMode() != QGraphicsItem::NoCache
            || !item->childItems().isEmpty() || item->effectiveOpacity() != 1.0) {
            restore();
            drawGivenItems(painter, {item});
            continue;
        }
        if (!item->isVisible())
            continue;
        option.state = QStyle::State_None;
        if (item->isEnabled())
            option.state |= QStyle::State_Enabled;
        if (item->isSelected())
            option.state |= QStyle::State_Selected;
        option.exposedRect = item->boundingRect();
        option.rect = option.exposedRect.toAlignedRect();
        painter->setWorldTransform(item->sceneTransform() * view);
        item->paint(painter, &option, nullptr);
    }
    restore();
}

bool MarkScene::markersAboveMoving() const
{
    double top = -std::numeric_limits<double>::infinity();
    for (const QGraphicsItem* item : selectedTopItems()) {
        if (item->isVisible())
            top = std::max(top, item->zValue());
    }
    // A marker of the same z already goes after the objects.
    for (const QGraphicsItem* item : items(Qt::SortOrder(-1))) {
        if (item->type() != PathItem::Type && !item->parentItem() && item->isVisible() && item->zValue() < top)
            return false;
    }
    return true;
}

quint64 MarkScene::nextStackOrder()
{
    return ++m_stackOrderCounter;
}

void MarkScene::objectPictureChanged(const PathItem* item, const QRectF& sceneRect, bool moved)
{
    if (pictureGestureNow() && item->isSelected()) {
        // The views' pictures of the moving objects hold them as they looked;
        // a drag that begins only gives them the drag's look, which a picture
        // painted ahead has.
        if (!moved && !m_dragStarting) {
            for (QGraphicsView* view : views()) {
                if (auto* markView = qobject_cast<MarkView*>(view))
                    markView->invalidateMovingLayer();
            }
        }
        return;
    }
    invalidateViewPictures(sceneRect, item);
}

bool MarkScene::pictureGestureNow()
{
    // A picture made before a gesture began holds the moving objects where
    // they were; one made during it lacks them. The views hear of it when
    // a gesture begins or ends, before any change is passed over.
    const bool gesture = isPictureGestureActive();
    if (gesture != m_pictureGesture) {
        m_pictureGesture = gesture;
        if (!gesture) {
            // Its first report after the end holds that damage; a later
            // one, should none come soon, not.
            m_gestureEndDamage = true;
            QTimer::singleShot(kGestureEndDamageMs, this, [this] { m_gestureEndDamage = false; });
        }
        const QList<QGraphicsItem*> selected = selectedTopItems();
        for (QGraphicsView* view : views()) {
            if (auto* markView = qobject_cast<MarkView*>(view))
                markView->pictureGestureChanged(gesture, selected);
        }
    }
    return gesture;
}

void MarkScene::setItemMoveActive(bool active)
{
    m_itemMoveActive = active;
    pictureGestureNow();
}

void MarkScene::invalidateViewPictures(const QRectF& sceneRect, const QGraphicsItem* by)
{
    for (QGraphicsView* view : views()) {
        if (auto* markView = qobject_cast<MarkView*>(view)) {
            markView->invalidatePicture(sceneRect, by);
            if (sceneRect.isNull())
                markView->invalidateMovingLayer();
        }
    }
}

QRectF MarkScene::allObjectsBounds(bool visibleOnly) const
{
    return m_document ? m_document->allObjectsBounds(visibleOnly) : QRectF();
}

double MarkScene::currentViewScale() const
{
    const QList<QGraphicsView*> all = views();
    if (all.isEmpty())
        return 1.0;
    const double s = all.first()->transform().m11();
    return s > kMinViewScale ? s : 1.0;
}

// ---- document signals ---------------------------------------------------------------

void MarkScene::onObjectAdded(qulonglong id)
{
    if (!m_document)
        return;
    if (m_inBatch) {
        m_deferredAddIds.append(id);
        return;
    }
    if (MarkObject* object = m_document->findById(id))
        createItemFor(object);
    announceContentChange();
}

void MarkScene::onObjectRemoved(qulonglong id)
{
    if (m_inBatch) {
        if (PathItem* item = m_itemsById.take(id)) {
            // The document has handed the object to a caller that may
            // destroy it before the batch ends.
            item->detachObject();
            m_deferredDeleteItems.append(item);
        }
        return;
    }
    removeItemFor(id);
    announceContentChange();
}

void MarkScene::onObjectChanged(qulonglong id)
{
    if (!m_document)
        return;
    MarkObject* object = m_document->findById(id);
    if (!object)
        return;
    if (isPendingItem(id))
        makePendingItems(); // the change may concern its group or its order
    const bool child = object->parentGroupId() != 0;
    PathItem* own = m_itemsById.value(id, nullptr);

    if (m_frozen) {
        if (!child && !own)
            createItemFor(object);
        else if (child && own)
            removeItemFor(id);
        m_refreshPending = true;
        return;
    }
    if (m_inBatch) {
        if (!child) {
            if (own)
                m_deferredRefreshIds.insert(id);
            else
                m_deferredAddIds.append(id);
            return;
        }
        if (own)
            removeItemFor(id);
        if (PathItem* top = findTopLevelItemFor(object))
            m_deferredRefreshIds.insert(top->object()->id());
        return;
    }

    if (!child) {
        if (!own) {
            createItemFor(object);
            emit sceneContentChanged();
        } else {
            refreshItem(own);
            emit itemGeometryChanged(own);
        }
    } else if (own) {
        removeItemFor(id);
        emit sceneContentChanged();
    } else if (PathItem* top = findTopLevelItemFor(object)) {
        refreshItem(top);
        emit itemGeometryChanged(top);
    }
    if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
        for (const quint64 childId : group->children()) {
            if (PathItem* item = m_itemsById.value(childId, nullptr))
                refreshItem(item);
        }
    }
    refreshSelectionBounds();
}

void MarkScene::onBatchStarted()
{
    if (m_inBatch)
        return;
    m_inBatch = true;
    m_deferredAddIds.clear();
    m_deferredRefreshIds.clear();
    destroyDeferredDeletes();
    m_batchSavedIndexMethod = int(itemIndexMethod());
    if (itemIndexMethod() != QGraphicsScene::NoIndex)
        setItemIndexMethod(QGraphicsScene::NoIndex);
}

void MarkScene::onBatchFinished()
{
    if (!m_inBatch)
        return;
    m_inBatch = false;
    destroyDeferredDeletes();
    const QList<quint64> added = std::exchange(m_deferredAddIds, {});
    for (const quint64 id : added) {
        if (MarkObject* object = m_document ? m_document->findById(id) : nullptr)
            createItemFor(object);
    }
    if (!m_deferredRefreshIds.isEmpty()) {
        const QSet<quint64> refresh = std::exchange(m_deferredRefreshIds, {});
        for (const quint64 id : refresh)
            refreshItem(m_itemsById.value(id, nullptr));
    } else if (m_refreshPending) {
        refreshAllItems();
        m_refreshPending = false;
    }
    if (m_batchSavedIndexMethod != int(QGraphicsScene::NoIndex))
        setItemIndexMethod(QGraphicsScene::ItemIndexMethod(m_batchSavedIndexMethod));
    refreshSelectionBounds();
    emit batchSelectionSyncRequested();
    announceContentChange();
}

void MarkScene::onDocumentAboutToReset()
{
    clearAllItems();
    emit documentAboutToReset();
}

void MarkScene::onDocumentReset()
{
    // A reset inside a batch (a batch import) ends the batch here, so the
    // index the batch set aside must come back here too.
    if (m_inBatch && m_batchSavedIndexMethod != int(QGraphicsScene::NoIndex))
        setItemIndexMethod(QGraphicsScene::ItemIndexMethod(m_batchSavedIndexMethod));
    m_inBatch = false;
    m_selectionBatchActive = false;
    m_refreshPending = false;
    m_deferredRefreshIds.clear();
    clearAllItems();
    if (m_document && qsizetype(m_document->objects().size()) >= kSlicedItemsFrom) {
        m_pendingItemIds.reserve(qsizetype(m_document->objects().size()));
        for (const auto& object : m_document->objects()) {
            if (object->parentGroupId() == 0)
                m_pendingItemIds.append(object->id());
        }
        // Hatched objects get their geometry as their items are made.
        QTimer::singleShot(0, this, &MarkScene::makePendingItemsSlice);
        emit sceneContentChanged();
        return;
    }
    if (m_document) {
        for (const auto& object : m_document->objects())
            createItemFor(object.get());
    }
    rebuildSubObjectGeometryAndRefreshAll();
    emit sceneContentChanged();
    scheduleFillPrecompute();
}

// ---- frozen mode --------------------------------------------------------------------------

void MarkScene::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    makePendingItems();
    m_frozen = frozen;
    if (frozen)
        return;
    if (!m_deferredDeleteItems.isEmpty()) {
        qWarning().noquote() << "[scene] setFrozen(false): 清理残留待删 item" << m_deferredDeleteItems.size()
                             << "个";
        destroyDeferredDeletes();
    }
    for (PathItem* item : scenePathItems()) {
        const MarkObject* object = item->object();
        if (object && object->id() == 0)
            continue;
        if (object && m_document && m_document->findById(object->id())) {
            if (m_itemsById.value(object->id(), nullptr) != item)
                m_itemsById.insert(object->id(), item);
            continue;
        }
        const quint64 id = object ? object->id() : 0;
        qWarning().noquote() << "[scene] setFrozen(false): 清理孤儿 PathItem" << id;
        unmapItem(item);
        destroyItem(item);
    }
    if (m_refreshPending) {
        refreshAllItems();
        m_refreshPending = false;
    }
}

// ---- fill precompute queue --------------------------------------------------------------

void MarkScene::setFillSliceClock(SliceClock clock)
{
    m_sliceClock = std::move(clock);
}

qint64 MarkScene::sliceNow() const
{
    if (m_sliceClock)
        return m_sliceClock();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

void MarkScene::requestFillCompute(quint64 id)
{
    if (m_fillQueued.contains(id))
        return;
    m_fillQueued.insert(id);
    m_fillQueue.append(id);
    QTimer::singleShot(0, this, &MarkScene::processFillComputeQueue);
}

void MarkScene::scheduleFillPrecompute()
{
    m_fillQueue.clear();
    m_fillQueued.clear();
    if (!m_document)
        return;
    for (const auto& object : m_document->objects()) {
        for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
            if (!object->fillParams(g).isActive())
                continue;
            if (object->fillLinesStale() && !m_fillQueued.contains(object->id())) {
                m_fillQueued.insert(object->id());
                m_fillQueue.append(object->id());
            }
            break;
        }
    }
    if (!m_fillQueue.isEmpty())
        QTimer::singleShot(0, this, &MarkScene::processFillComputeQueue);
}

void MarkScene::processFillComputeQueue()
{
    if (m_fillQueue.isEmpty() || !m_document)
        return;
    const qint64 start = sliceNow();
    while (!m_fillQueue.isEmpty()) {
        const quint64 id = m_fillQueue.takeFirst();
        m_fillQueued.remove(id);
        const MarkObject* object = m_document->findById(id);
        if (!object)
            continue;
        object->localFillLines();
        // Lines that are still stale wait for the geometry rebuild, whose
        // change notice repaints the item; repainting now would only ask
        // again and restart the rebuild's debounce.
        if (!object->fillLinesStale()) {
            if (PathItem* item = m_itemsById.value(id, nullptr))
                item->update();
        }
        if (sliceNow() - start > kFillSliceBudgetMs)
            break;
    }
    if (!m_fillQueue.isEmpty())
        QTimer::singleShot(0, this, &MarkScene::processFillComputeQueue);
}

void MarkScene::showStatusMessage(const QString& text) const
{
    // Long enough to read a refusal that came without any other sign.
    constexpr int kShownMs = 5000;
    for (const QGraphicsView* view : views()) {
        if (auto* window = qobject_cast<QMainWindow*>(view->window())) {
            window->statusBar()->showMessage(text, kShownMs);
            return;
        }
    }
}
