#pragma once

#include "canvas/snapengine.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPainterPath>
#include <QList>
#include <QPolygonF>
#include <QSet>
#include <functional>

class CommandExecutor;
class MarkDocument;
class MarkObject;
class PathItem;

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

    QRectF allObjectsBounds(bool visibleOnly) const;
    // Pixels per millimetre of the first view; 1 without a view or below 0.001.
    double currentViewScale() const;

    // ---- fill precompute --------------------------------------------------------------
    void requestFillCompute(quint64 id);
    void scheduleFillPrecompute();
    const QList<quint64>& fillQueue() const { return m_fillQueue; }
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
    PathItem* pressedItem() const { return m_pressedItem; }

signals:
    void itemGeometryChanged(QGraphicsItem* item);
    void sceneContentChanged();
    void documentAboutToReset();
    void trimHoverChanged(QPainterPath hoverPath);
    void batchSelectionSyncRequested();
    void selectionBatchFinished();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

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

    bool m_rotating = false;
    bool m_dragging = false;
    MarkDocument* m_document = nullptr;
    QHash<quint64, PathItem*> m_itemsById;
    bool m_gridVisible = true;
    double m_gridStep = kDefaultGridStep;
    SnapEngine m_snapEngine;
    QRectF m_selectionBounds;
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
    SliceClock m_sliceClock;
    QList<QMetaObject::Connection> m_documentConnections;
};
