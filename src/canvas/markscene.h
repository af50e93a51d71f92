#pragma once

#include "canvas/snapengine.h"
#include "document/objectstate.h"

#include <QGraphicsScene>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QSet>
#include <QTransform>
#include <functional>
#include <memory>
#include <vector>

class CommandExecutor;
class MarkDocument;
class MarkObject;
class PathItem;
class QAction;
class QMenu;

// The editing canvas: mirrors the attached document with one PathItem per
// top-level object (group members are drawn by their group's item), draws
// the mark area with its grid, keeps the selection equal to the executor's,
// and precomputes hatch fills in short slices. It changes the document only
// through the CommandExecutor.
class MarkScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Publishes a selection changed in several steps once, when the
    // outermost guard ends.
    class SelectionBatchGuard
    {
    public:
        explicit SelectionBatchGuard(MarkScene* scene);
        ~SelectionBatchGuard();
        SelectionBatchGuard(const SelectionBatchGuard&) = delete;
        SelectionBatchGuard& operator=(const SelectionBatchGuard&) = delete;

    private:
        MarkScene* m_scene;
        bool m_previous = false;
    };

    enum BezierHitRole { NoHit = 0, Node = 1, InHandle = 2, OutHandle = 3 };

    struct RotateStartState
    {
        quint64 id = 0;
        QPointF position;
        double rotation = 0.0;
    };

    // Where a right click would insert a node: a polyline vertex (index and
    // local point) or a Bézier split (segment and parameter).
    struct InsertTarget
    {
        enum Kind { None, Polyline, Bezier } kind = None;
        quint64 id = 0;
        int index = -1;
        QPointF localPoint;
        double t = 0.0;
    };

    // The context menu's entries, as the data of their actions.
    enum class MenuEntry { InsertNode = 1, Copy, Paste, Delete, Group, Ungroup };

    // Milliseconds from any fixed start; times the fill slices.
    using SliceClock = std::function<qint64()>;

    static constexpr qint64 kFillSliceBudgetMs = 10;
    static constexpr int kParentWalkLimit = 32;
    static constexpr double kMinViewScale = 0.001;
    static constexpr double kDefaultGridStep = 0.5; // mm
    static constexpr double kFallbackMarkAreaSide = 100.0; // mm, for a side below 0.1
    static constexpr double kMinSceneHalfSide = 100.0; // mm

    explicit MarkScene(QObject* parent = nullptr);
    ~MarkScene() override;

    // ---- document mirror ---------------------------------------------------------
    void setDocument(MarkDocument* document);
    MarkDocument* document() const { return m_document; }
    CommandExecutor* executor() const;

    QGraphicsItem* itemForObject(quint64 id) const;
    // True when the object has its item or gets one in the slices still to
    // come; unlike itemForObject it makes none.
    bool hasItemFor(const MarkObject* object) const;
    PathItem* findTopLevelItemFor(MarkObject* object) const;
    void createItemFor(MarkObject* object);
    void removeItemFor(quint64 id);
    void clearAllItems();
    void rebuildAll();
    void refreshAllItems();
    void rebuildSubObjectGeometryAndRefreshAll();
    void refreshAfterImport();
    void markItemNeedsRefresh(quint64 id);
    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }
    bool isInBatch() const { return m_inBatch; }
    // A SelectionBatchGuard is open.
    bool isSelectionBatchActive() const { return m_selectionBatchActive; }

    QRectF allObjectsBounds(bool visibleOnly) const;
    // Draws the items that meet rect (scene coordinates) with a painter that
    // a view has set up. The view's own item painting keeps, per item and
    // view, a record of where it painted the item (about a kilobyte each in
    // this Qt); a drawing of 400,000 strokes would carry 450 MB of them. This
    // road keeps none: the scene reports damage in scene rectangles instead.
    void drawItemsIn(QPainter* painter, const QRectF& rect, const QTransform& deviceTransform);
    // Which items a paint takes: all of them; those a view keeps in its
    // cached picture (the objects that no gesture is changing); or those
    // painted over that picture on every repaint (the tools' markers and
    // the objects a gesture changes); or of those only the objects a drag
    // moves, only the selected ones it leaves where they are, or only the
    // markers.
    enum class ItemPass { All, Picture, Live, Moving, Held, Markers };
    void drawItemsIn(QPainter* painter, const QRectF& rect, const QTransform& deviceTransform, ItemPass pass);
    // The gesture only moves the selected objects, all by one offset: a
    // view may paint them once and copy that picture along.
    bool isTranslationGestureActive() const { return m_dragging || m_itemMoveActive; }
    // The objects a gesture changes (the selected object items).
    QList<QGraphicsItem*> movingItems() const;
    // The selected object items, gesture or not.
    QList<QGraphicsItem*> selectedTopItems() const;
    // Those a drag of the selection moves while it runs, or would move (the
    // unlocked ones): a locked one stays where it is.
    QList<QGraphicsItem*> dragMovedItems() const;
    // Paints the items, in the order given, with a painter a view has set up.
    void drawGivenItems(QPainter* painter, const QList<QGraphicsItem*>& items);
    // The same, as the base class paints them, for object items painted
    // again and again in small places.
    void paintObjectItems(QPainter* painter, const QList<QGraphicsItem*>& items);
    // While on, the picture pass leaves the selection out and the items
    // paint as a drag shows them, as when a view paints ahead the picture
    // a drag will show.
    void setDragLookPainting(bool on) { m_dragLookPainting = on; }
    bool paintsDragLook() const { return m_dragging || m_dragLookPainting; }
    // Every shown marker stacks above every moving object, so that the
    // markers may be painted after them as a pass of their own.
    bool markersAboveMoving() const;
    // A gesture is changing the selected objects on every move: they are
    // painted live, and only changes to the others reach the cached pictures.
    bool isPictureGestureActive() const
    {
        return m_dragging || m_rotating || m_scaling || m_draggingControlPoint || m_itemMoveActive;
    }
    // Whether the gesture's look of the objects is in force, as the items
    // paint it; a cached picture made under another look is stale.
    int pictureLook() const
    {
        return (m_dragging ? 1 : 0) | (isTransforming() ? 2 : 0) | (isPictureGestureActive() ? 4 : 0);
    }
    // That look while the selection is dragged.
    static constexpr int kSelectionDragLook = 1 | 2 | 4;
    // An object's item changed its picture over the scene rectangle (a null
    // one: anywhere); the views drop that part of their cached pictures.
    // A move only (moved) leaves the look of a moving object alone.
    void objectPictureChanged(const PathItem* item, const QRectF& sceneRect, bool moved = false);
    // An item moves the selection itself (the base item drag).
    void setItemMoveActive(bool active);
    // Tells the views of a gesture that began or ended since they last
    // heard, before they paint.
    void syncPictureGesture() { pictureGestureNow(); }
    // Counts the object items into the scene: equal z stacks in that order.
    quint64 nextStackOrder();
    // Pixels per millimetre of the first view; 1 without a view or below 0.001.
    double currentViewScale() const;

    // ---- fill precompute --------------------------------------------------------------
    void requestFillCompute(quint64 id);
    void scheduleFillPrecompute();
    const QList<quint64>& fillQueue() const { return m_fillQueue; }
    // Objects of a large reset whose items are still to be made.
    qsizetype pendingItemCount() const { return m_pendingItemIds.size() - m_pendingNext; }
    // An empty clock restores the monotonic one.
    void setFillSliceClock(SliceClock clock);

    // ---- background, grid and mark area --------------------------------------------------
    static QRectF markAreaRect();
    void setGridVisible(bool visible);
    bool isGridVisible() const { return m_gridVisible; }
    void setGridStep(double step);
    double gridStep() const { return m_gridStep; }

    // ---- snapping -------------------------------------------------------------------------
    const SnapEngine& snapEngine() const { return m_snapEngine; }
    void setSnapGridEnabled(bool on) { m_snapEngine.setGridEnabled(on); }
    void setSnapEndpointEnabled(bool on) { m_snapEngine.setEndpointEnabled(on); }
    void setSnapCenterEnabled(bool on) { m_snapEngine.setCenterEnabled(on); }
    void setSnapTolerancePx(double px) { m_snapEngine.setTolerancePx(px); }
    QPointF snapPoint(const QPointF& scenePos) const;

    // ---- selection bounds and handles ------------------------------------------------------
    QRectF computeSelectionUnionBounds() const;
    void refreshSelectionBounds();
    QRectF selectionBounds() const { return m_selectionBounds; }
    QPolygonF singleSelectionOBB() const;
    QPointF singleSelectionRotateHandle() const;
    QPointF singleSelectionScaleHandle() const;
    QPointF multiRotateHandleCenter() const;
    QPointF multiScaleHandleCenter() const;
    QPointF singleRotateHandleCenter() const { return multiRotateHandleCenter(); }
    bool isOnCenterHandle(const QPointF& scenePos, quint64& objectId) const;
    bool isOnHandle(const QPointF& scenePos) const;
    bool isOverInteractiveHandle(const QPointF& scenePos) const;
    // The first control point of the only selected unlocked object whose
    // 8-pixel square holds the point.
    bool hitControlPoint(const QPointF& scenePos, quint64& id, int& index) const;
    void setViewCursor(const QCursor& cursor);
    void unsetViewCursor();

    // ---- gesture entry points used by the items --------------------------------------------
    // A left press on an item: selects it (one published change) and arms
    // the scene's move; false when the item may not be dragged.
    bool beginDragFromItem(PathItem* item, const QPointF& scenePos);
    bool isActuallyDragging() const { return m_dragging; }
    bool isTransforming() const { return m_dragging || m_rotating || m_scaling; }
    bool isRotating() const { return m_rotating; }
    bool isScaling() const { return m_scaling; }
    bool isDraggingControlPoint() const { return m_draggingControlPoint; }
    PathItem* pressedItem() const { return m_pressedItem; }
    PathItem* boostedItem() const { return m_boostedItem; }
    void beginDragActual(const QPointF& scenePos);
    void boostItemZ(PathItem* item);
    void restoreBoostedZ();
    // Object items under the point, topmost first.
    QList<PathItem*> pathItemsAt(const QPointF& scenePos) const;
    bool isSnapMarkerVisible() const { return m_snapMarkerVisible; }
    QPointF snapMarkerPos() const { return m_snapMarkerPos; }

    // A message in the status bar of the main window that shows this scene.
    void showStatusMessage(const QString& text) const;

    // ---- clipboard and structure edits --------------------------------------------------
    void copySelected();
    void pasteAt(const QPointF& scenePos);
    void groupSelected();
    void ungroupSelected();
    void deleteSelected();
    const std::vector<std::unique_ptr<MarkObject>>& clipboard() const { return m_clipboard; }

    // ---- selection transforms -------------------------------------------------------------
    void moveSelectedObjects(const QPointF& from, const QPointF& to);
    void rotateSelectedObjects(const QPointF& centre, double angle);
    // A scale that any selected shape refuses is refused whole: nothing moves,
    // and the status bar says why. True when the scale was applied.
    bool scaleSelectedObjects(const QPointF& anchor, const QPointF& factors);
    void applyMultiRotation(double delta);
    void applyMultiScale(double factor);

    // ---- control points and Bézier handles -------------------------------------------------
    bool hitBezierHandle(const QPointF& scenePos, quint64& id, int& index, BezierHitRole& role) const;
    void clearSelectedControlPoint();
    void deleteSelectedControlPoint();
    quint64 editControlPointObjectId() const { return m_editControlPointObjectId; }
    int selectedControlPointIndex() const { return m_selectedControlPointIndex; }
    bool findPolylineSegmentForInsert(const QPointF& scenePos, double maxDistance, quint64& id, int& insertIndex,
                                      QPointF& localPoint) const;

    // ---- trim ---------------------------------------------------------------------------
    void updateTrimHover(const QPointF& scenePos);
    void executeTrim();
    void executeTrimAt(const QPointF& scenePos);
    void clearTrimHover();
    bool findNearestSegment(const QPointF& point, double maxDistance, quint64& id, QLineF& segment) const;
    quint64 getTrimTargetId(const QPainterPath& path) const;
    QPainterPath extractTrimPath(quint64 id, int segmentIndex) const;
    quint64 trimTargetId() const { return m_trimTargetId; }
    const QPainterPath& trimHoverPath() const { return m_trimHoverPath; }

    // ---- context menu ---------------------------------------------------------------------
    InsertTarget findInsertTarget(const QPointF& scenePos) const;
    // The menu a right click at the point offers; each action's data is its
    // MenuEntry. The caller owns the menu.
    QMenu* buildContextMenu(const QPointF& scenePos);
    // Carries out the chosen entry of a menu built at the point; nothing for
    // null or a disabled entry.
    void runMenuEntry(QAction* chosen, const QPointF& scenePos, const InsertTarget& target);

signals:
    void itemGeometryChanged(QGraphicsItem* item);
    void sceneContentChanged();
    void documentAboutToReset();
    void trimHoverChanged(QPainterPath hoverPath);
    void batchSelectionSyncRequested();
    void selectionBatchFinished();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private slots:
    void onObjectAdded(qulonglong id);
    void onObjectRemoved(qulonglong id);
    void onObjectChanged(qulonglong id);
    void onBatchStarted();
    void onBatchFinished();
    void onDocumentReset();
    void onDocumentAboutToReset();
    void onSelectionChanged();
    void processFillComputeQueue();
    void onExecutorSelectionChanged(const QList<quint64>& ids);

private:
    void updateSceneRect();
    void keepIndexDepth();
    void pushSelectionToExecutor();
    void applyEditableFlag(bool editable);
    // Refreshes an item and keeps its movable flag true exactly while the
    // document is editable and the object unlocked.
    void refreshItem(PathItem* item);
    void updateMovable(PathItem* item);
    void destroyItem(PathItem* item);
    void destroyDeferredDeletes();
    // Every object item in the scene, mapped or not.
    QList<PathItem*> scenePathItems() const;
    // Takes the item out of the map under whatever id it stands.
    void unmapItem(PathItem* item);
    void announceContentChange();
    QList<PathItem*> selectedObjectItems() const;
    bool allSelectedLocked() const;
    qint64 sliceNow() const;
    double dragThreshold() const;
    // What the snap marker at the point covers, with room for its pen.
    QRectF snapMarkerRect(const QPointF& at) const;
    void switchItemIndexForDrag();
    // Soon after, when no gesture or batch runs.
    void restoreItemIndexAfterDrag();
    void restoreItemIndexNow();
    static constexpr int kIndexRestoreDelayMs = 250;
    QTimer* m_indexRestoreTimer = nullptr;
    void commitSelectionDrag();
    void commitItemPositions(Qt::KeyboardModifiers modifiers);
    bool startHandleGesture(const QPointF& scenePos);
    void updateHandleScale(const QPointF& scenePos);
    void endHandleGesture();
    bool startControlPointGesture(const QPointF& scenePos);
    void updateControlPointDrag(const QPointF& scenePos, Qt::KeyboardModifiers modifiers);
    void endControlPointDrag();
    // The document stopped being editable: a running gesture goes back to
    // where it started, as its commit would be refused.
    void cancelGesture();
    // Items that go may not be remembered by a gesture.
    void forgetItem(PathItem* item);
    void insertNode(const InsertTarget& target);
    // One recorded step over the selected unlocked objects; the text takes
    // their count.
    void transformSelected(const std::function<QString(int)>& textForCount,
                           const std::function<void(MarkObject*)>& change);
    MarkObject* findObject(quint64 id) const;

    void invalidateViewPictures(const QRectF& sceneRect, const QGraphicsItem* by = nullptr);
    bool pictureGestureNow();

    bool m_rotating = false;
    bool m_dragging = false;
    bool m_itemMoveActive = false;
    bool m_pictureGesture = false;
    bool m_dragLookPainting = false;
    // The items of a drag that begins take its look.
    bool m_dragStarting = false;
    // The scene's next report of damage holds that of a gesture's end,
    // which its objects reported themselves.
    bool m_gestureEndDamage = false;
    static constexpr int kGestureEndDamageMs = 500;
    quint64 m_stackOrderCounter = 0;
    MarkDocument* m_document = nullptr;
    QHash<quint64, PathItem*> m_itemsById;
    bool m_gridVisible = true;
    double m_gridStep = kDefaultGridStep;
    SnapEngine m_snapEngine;
    QRectF m_selectionBounds;
    // Counts the refreshes, for a caller to tell whether a batch made one.
    quint64 m_selectionBoundsRefreshes = 0;
    QList<quint64> m_fillQueue;
    QSet<quint64> m_fillQueued;
    bool m_scaling = false;
    bool m_applyingExecutorSelection = false;
    bool m_frozen = false;
    bool m_refreshPending = false;
    bool m_inBatch = false;
    int m_batchSavedIndexMethod = 0;
    QList<PathItem*> m_deferredDeleteItems;
    QList<quint64> m_deferredAddIds;
    QSet<quint64> m_deferredRefreshIds;
    bool m_selectionBatchActive = false;
    quint64 m_editControlPointObjectId = 0;
    int m_selectedControlPointIndex = -1;
    PathItem* m_pressedItem = nullptr;
    QPointF m_pressScenePos;
    bool m_dragArmed = false;
    QPointF m_dragStartScenePos;
    QList<quint64> m_dragObjectIds;
    QList<QPointF> m_dragStartPositions;
    bool m_snapMarkerVisible = false;
    QPointF m_snapMarkerPos;
    // The running drag's first move repainted the whole canvas.
    bool m_dragDrawn = false;
    int m_dragSavedIndexMethod = 0;
    bool m_dragIndexSwitched = false;
    PathItem* m_boostedItem = nullptr;
    double m_boostedItemSavedZ = 0.0;
    bool m_hoverHandle = false;
    QPointF m_rotateCenter;
    double m_rotateStartAngleDeg = 0.0;
    QList<RotateStartState> m_rotateStartStates;
    QList<quint64> m_scaleObjectIds;
    QList<QPointF> m_scaleStartPositions;
    QList<QPointF> m_scaleStartScales;
    QRectF m_scaleStartBounds;
    QPointF m_scaleAnchor;
    double m_scalePressX = 0.0;
    QRectF m_singleScaleLocalBounds;
    QPointF m_singleScalePressPos;
    QTransform m_singleScaleInverseTransform;
    QPointF m_singleScaleStartPosition;
    QPointF m_singleScaleStartScale;
    bool m_draggingControlPoint = false;
    quint64 m_controlPointDragObjectId = 0;
    int m_controlPointDragIndex = -1;
    BezierHitRole m_controlPointDragRole = Node;
    ObjectState m_controlPointDragStartState;
    std::vector<std::unique_ptr<MarkObject>> m_clipboard;
    quint64 m_trimTargetId = 0;
    QPainterPath m_trimHoverPath;
    SliceClock m_sliceClock;
    QList<QMetaObject::Connection> m_documentConnections;

    // A large document's items are made in slices after a reset, so that
    // the event loop runs on; whatever needs them all makes the rest at once.
    static constexpr qsizetype kSlicedItemsFrom = 2000;
    void createPendingItem(quint64 id);
    void makePendingItemsSlice();
    void makePendingItems() const;
    bool isPendingItem(quint64 id) const;
    mutable QList<quint64> m_pendingItemIds; // in document order
    mutable qsizetype m_pendingNext = 0;     // those before it are made
};
