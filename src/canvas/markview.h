#pragma once

#include "fonts/fontspec.h"
#include "objects/barcodegenerator.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class MarkScene;
class QGraphicsEllipseItem;
class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QRegion;
class QRubberBand;
class QTimer;

// The editing canvas's view: owns everything that depends on the active
// tool (drawing tools, zoom and panning, point picks, snap marker, rubber
// band, rotate-around, the mark-order animation) and the lock of all
// interaction while a job is marked. It never changes the document except
// through the CommandExecutor; drawing tools only emit their results.
class MarkView : public QGraphicsView
{
    Q_OBJECT
public:
    enum ToolMode {
        Select = 0,
        Rect = 1,
        Ellipse = 2,
        Line = 3,
        Polyline = 4,
        Polygon = 5,
        Bezier = 6,
        Text = 7,
        Barcode = 8,
        RotateAround = 9,
        Measure = 10,
        Trim = 11,
        ZoomWindow = 12,
    };

    static constexpr double kMinZoom = 0.001;
    static constexpr double kMaxZoom = 10000.0;
    static constexpr double kZoomStep = 1.2;
    static constexpr double kWheelStep = 1.15;
    static constexpr int kMarkOrderIntervalMs = 250;
    // From this many objects on, a drag paints them once and moves that
    // picture of them.
    static constexpr int kMovingLayerMinItems = 50;
    // The longest an idle slice of the picture a drag shows paints ahead.
    static constexpr int kDragPictureSliceMs = 8;

    explicit MarkView(QWidget* parent = nullptr);
    ~MarkView() override;

    void setToolMode(ToolMode mode);
    ToolMode toolMode() const { return m_toolMode; }
    void initTrimHoverItem(QGraphicsScene* scene);

    void applyZoom(double factor);
    double zoomFactor() const { return m_zoomFactor; }

    void setUiLockedDuringMark(bool locked);
    bool isUiLockedDuringMark() const { return m_uiLocked; }

    void startPointPick(const QPointF& start, bool showRubberLine);
    bool isPointPickActive() const { return m_pickActive; }
    void showPickedPointMarker(const QPointF& p);
    void clearPickedPoint();
    void clearPickPreview();

    void startMarkOrderAnimation();
    void stopMarkOrderAnimation();
    bool isMarkOrderAnimating() const;
    void onMarkOrderAnimTick();
    const QTimer* markOrderTimer() const { return m_markOrderTimer; }

    void setEscapeHandler(std::function<bool()> handler);
    // The view's own Esc rules in order, the installed handler included;
    // true when one of them took the key.
    bool handleEscape();

    bool isDrawing() const { return m_drawing; }
    bool isPolylineActive() const { return m_polylineActive; }
    bool isBezierActive() const { return m_bezierActive; }
    bool isRotateActive() const { return m_rotateActive; }
    bool isRubberBandPending() const { return m_rubberPending; }
    bool isRubberBandShown() const { return m_rubberActive; }
    bool isPanning() const { return m_panning; }

    // The objects are painted once into a picture of the viewport and
    // repaints copy it; this drops the part of it over the scene rectangle
    // (a null one: all of it), which changed by the item (when known).
    void invalidatePicture(const QRectF& sceneRect, const QGraphicsItem* by = nullptr);
    // A gesture began, with the objects it changes, or ended, with the
    // objects selected then: the picture goes over to the gesture's look
    // (the one painted ahead for the selection when it fits) or back to the
    // plain one (the objects put back where they are).
    void pictureGestureChanged(bool active, const QList<QGraphicsItem*>& selected);
    // The selection changed: the picture a drag of it shows is painted
    // ahead, in idle slices.
    void scheduleDragPicture();
    // That picture is painted whole for the selection, the view and the
    // objects as they are now.
    bool isDragPictureReady() const;
    // How many of its rows, from the top, are painted.
    int dragPictureRows() const { return m_dragPicture.image.isNull() ? 0 : m_dragPicture.rows; }
    // How many gestures began on it since the view was made.
    int dragPictureSwaps() const { return m_dragPictureSwaps; }
    // Tests shorten its slices (0: a strip each).
    static void setDragPictureSliceMs(int ms);
    // Drops the picture of the objects a gesture moves: they changed more
    // than their place.
    void invalidateMovingLayer();
    // How many times a gesture's moving objects were painted into their
    // own picture since the view was made.
    int movingLayerBuilds() const { return m_movingLayerBuilds; }
    // An object item leaves the scene: nothing kept may point at it, and a
    // picture a gesture keeps loses it.
    void itemRemoved(const QGraphicsItem* item);
    // How many places of the last repaint were painted again for an object
    // a gesture changes that lies under another.
    int restackedPlaces() const { return m_restackedPlaces; }
    // Off paints every object on every repaint, as a reference for the
    // cached picture.
    static void setPictureCacheEnabled(bool enabled);
    static bool isPictureCacheEnabled();

public slots:
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void resetZoom();
    void fitToMarkArea();

signals:
    void mouseScenePosChanged(QPointF scenePos);
    void pointPicked(QPointF scenePos);
    void pointPickCancelled();
    void shapeDrawn(QPainterPath localPath, QPointF position);
    void polylineDrawn(QList<QPointF> worldPoints);
    void polygonDrawn(double worldW, double worldH, QPointF centerScene);
    void bezierDrawn(QList<QPointF> worldAnchors, bool closed);
    void textDrawn(QString text, FontSpec fontSpec, int layoutMode, double charSpacing, int charSpacingMode,
                   double lineSpacing, int textAlign, bool perCharFill, double arcDiameter, double arcBaseAngle,
                   bool arcLimitAngle, double arcTotalAngle, bool strictBaselineAlign, QPointF position);
    void barcodeDrawn(QString text, int symbology, int scale, BarcodeHrtOptions hrt, int hrtMode, bool isBitmap,
                      int dotStyle, double dotSizePercent, double moduleWidthMM, double barHeightMM,
                      bool oneDFixedWidth, double oneDTotalWidthMM, bool twoDFixedLongSide, double twoDLongSideMM,
                      QPointF Pos);
    void selectModeRequested();
    void measureFinished(QPointF p1, QPointF p2, double distance);
    void uiLockedChanged(bool locked);
    // The view scale (pixels per millimetre) after a zoom, fit or reset.
    void zoomChanged(double scale);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MarkScene* markScene() const;
    // Pixels per millimetre of the view transform.
    double viewScale() const { return transform().m11(); }
    // n pixels in millimetres at the current scale.
    double pixels(double n) const;
    QPoint viewportPoint(const QPointF& pos) const;
    QPointF scenePointOf(const QPointF& pos) const;
    void returnToSelect();
    // Aux items belong to the scene they were made in; when the view's
    // scene changed or went, the old pointers are dropped.
    void syncItemScene();
    void deleteAuxItem(QGraphicsItem* item);

    void beginDrawing(const QPointF& p);
    void updateDrawing(const QPointF& p);
    void finishDrawing(const QPointF& p);
    void cancelDrawing();
    QPointF constrainShape(const QPointF& p) const;
    QPointF applySnap(const QPointF& p, bool* snapped) const;
    static QPointF applyOrthoConstraint(const QPointF& ref, const QPointF& p);
    QGraphicsPathItem* makePreview(const QPen& pen, const QBrush& brush);
    void deletePreview();
    void runTextTool(const QPointF& p);
    void runBarcodeTool(const QPointF& p);
    void onTrimHoverChanged(const QPainterPath& path);

    void beginRotateAround(const QPointF& pivot);
    void updateRotateAround(const QPointF& p, bool snap15);
    void applyRotatePreview(double angleDeg);
    void finishRotateAround(const QPointF& p, bool snap15);
    void cancelRotateAround();
    void cleanupRotateState();
    void showRotateMarker(const QPointF& p);
    void hideRotateMarker();
    double rotateAngleTo(const QPointF& p, bool snap15) const;

    QPointF pickPoint(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) const;
    void finishPick(const QPointF& scenePos, Qt::KeyboardModifiers modifiers);
    void cancelPick();
    void updateSnapMarker(const QPointF& p);
    void hideSnapMarker();

    void clearRubberBand();
    void updateRubberBand(const QPoint& current);
    void performCustomRubberBand(const QRect& viewRect, Qt::KeyboardModifiers modifiers, bool crossing);

    bool nudgeSelection(int key);

    void finishPolyline();
    void cancelPolyline();
    void updatePolylinePreview(const QPointF& cursor);
    void commitBezier(bool closed);
    void cancelBezier();
    void updateBezierPreview();
    void paintBezierAnchors();

    // Brings the cached picture up to date for the current transform, size
    // and look of the objects.
    void updatePicture(MarkScene* ms, const QTransform& viewTransform);
    // Puts the objects a gesture changed back onto the picture that left
    // them out, with whatever they go under and the heavy outlines it
    // showed as boxes painted again.
    void settlePicture(MarkScene* ms, const QTransform& viewTransform);
    // Paints background and objects over the region of an image of the
    // viewport: the items given (in painting order), or those of the
    // picture pass.
    void paintPictureArea(QImage& image, MarkScene* ms, const QTransform& viewTransform, const QRegion& region,
                          const QList<QGraphicsItem*>* items);
    void paintDragPictureSlice();
    bool pictureDirtyWhole() const;
    // The viewport's ground and the scene's background over the whole view,
    // with a painter on an image of the viewport (Source composition on
    // entry, identity transform on return).
    void paintGround(QPainter& painter, const QTransform& viewTransform);
    // That alone, kept for the places a gesture's end paints again; null at
    // a device pixel ratio that is not whole.
    const QImage* groundPicture(MarkScene* ms, const QTransform& viewTransform);
    bool hasGroundPicture(MarkScene* ms, const QTransform& viewTransform) const;
    // Viewport pixels an object item's paint may touch.
    static QRect paintedViewRect(const QGraphicsItem* item, const QTransform& viewTransform);

    struct PictureKey
    {
        QTransform transform;
        QSize size;
        qreal dpr = 0;
        int look = -1;
        // The items take their detail from the scene's first view.
        double itemScale = 0;
        bool operator==(const PictureKey& o) const
        {
            return transform == o.transform && size == o.size && dpr == o.dpr && look == o.look
                && itemScale == o.itemScale;
        }
    };
    PictureKey pictureKeyFor(MarkScene* ms, const QTransform& viewTransform, int look) const;
    // Items by address, sorted.
    using ItemSet = std::vector<const QGraphicsItem*>;
    static ItemSet sortedItems(const QList<QGraphicsItem*>& items);

    // Background and every object no gesture changes, in device pixels.
    QImage m_picture;
    PictureKey m_pictureKey;
    // Viewport pixels of the picture still to be painted again.
    QRect m_pictureDirty;
    // The objects a gesture changes, which the picture leaves out while it
    // runs; after it, those still to be put back.
    ItemSet m_pictureLacks;
    ItemSet m_pictureAdds;
    // The look of the picture they were left out of.
    int m_settleFromLook = 0;

    // The picture a drag of the selection shows, painted ahead from the
    // top down; rows below those painted, and the dirty rectangle, are
    // still to be painted.
    struct DragPicture
    {
        QImage image;
        PictureKey key;
        ItemSet lacks;
        int rows = 0;
        QRect dirty;
    };
    DragPicture m_dragPicture;
    struct GroundPicture
    {
        QImage image;
        PictureKey key;
        QBrush brush;
    };
    GroundPicture m_ground;
    QTimer* m_dragPictureTimer = nullptr;
    int m_dragPictureSwaps = 0;

    // Paints the objects a drag moves from their own picture, made once and
    // put down at the drag's offset; false when they are to be painted live
    // (not a drag, an offset of part of a pixel, markers below them).
    bool paintMovingLayer(QPainter* painter, MarkScene* ms, const QTransform& viewTransform);
    struct MovingLayer
    {
        QImage image;
        // Viewport rectangle of the image, and of all the moving objects,
        // when it was painted.
        QRect rect;
        QRect itemsRect;
        // Where the image was last put down.
        QPoint shownAt;
        PictureKey key;
        QHash<const QGraphicsItem*, QPointF> positions;
        bool valid = false;
        // Painted ahead of a drag, for the selection.
        bool ahead = false;
    };
    void paintMovingLayerNow(MarkScene* ms, const QTransform& viewTransform, const QList<QGraphicsItem*>& moving,
                             const PictureKey& key);
    // For the objects a drag of the selection would move.
    bool wantsMovingLayerAhead(MarkScene* ms, const QList<QGraphicsItem*>& moved) const;
    bool hasMovingLayerAhead(MarkScene* ms, const QList<QGraphicsItem*>& moved) const;
    MovingLayer m_movingLayer;
    int m_movingLayerBuilds = 0;

    // The objects a gesture changes are painted over the picture (from
    // their layer when layered); where one meets an object stacked after
    // it, the place is painted again from the background up, in stacking
    // order, within the exposed viewport rectangle.
    void restackLiveObjects(QPainter& painter, MarkScene* ms, const QTransform& viewTransform, const QRect& exposed,
                            bool layered);
    // The objects the picture holds while a gesture runs, by where they
    // paint; kept for the gesture.
    struct StillObjects;
    StillObjects& stillObjects(MarkScene* ms, const QTransform& viewTransform, ItemSet lacks, int look);
    // Ahead of a drag of the selection, their sprites, until the clock has
    // run so long; true when all are painted.
    bool paintStillSpritesAhead(MarkScene* ms, const QList<QGraphicsItem*>& selected, qint64 untilNs,
                                const QElapsedTimer& clock);
    bool hasStillSpritesAhead(MarkScene* ms, const QList<QGraphicsItem*>& selected) const;
    // That index, when it holds for the view as it is and just these objects
    // left out, whatever their look.
    const StillObjects* stillIndexFor(const QTransform& viewTransform, const ItemSet& lacks);
    // The i-th of them painted alone on its own image; null when it is to be
    // painted as it is.
    const QImage* stillSprite(StillObjects& still, int i, MarkScene* ms, const QTransform& viewTransform);
    // One place painted again: the background, then the items given, in
    // painting order.
    void paintPlace(QPainter& painter, const QRect& place, const QImage* ground, const QList<QGraphicsItem*>& items,
                    MarkScene* ms, const QTransform& viewTransform);
    std::shared_ptr<StillObjects> m_still;
    // What the places are painted on, of the viewport's size.
    QImage m_restackScratch;
    void prepareRestackScratch();
    int m_restackedPlaces = 0;

    QPixmap m_frozenSnapshot;
    double m_zoomFactor = 1.0;
    bool m_panning = false;
    QPoint m_panLastPos;
    bool m_suppressContextMenu = false;
    QRubberBand* m_rubberBand = nullptr;
    QPoint m_rubberOrigin;
    // Kept apart from the origin so that a band may start at pixel (0, 0).
    bool m_rubberPending = false;
    bool m_rubberActive = false;
    ToolMode m_toolMode = Select;
    bool m_drawing = false;
    QPointF m_drawStart;
    QGraphicsPathItem* m_previewItem = nullptr;
    QGraphicsRectItem* m_snapMarker = nullptr;
    bool m_polylineActive = false;
    QList<QPointF> m_polylinePoints;
    bool m_bezierActive = false;
    QList<QPointF> m_bezierAnchors;
    QPointF m_bezierHoverPos;
    bool m_rotateActive = false;
    QPointF m_rotatePivot;
    QGraphicsRectItem* m_rotateMarker = nullptr;
    QList<quint64> m_rotateIds;
    QList<QPointF> m_rotateStartPositions;
    QList<double> m_rotateStartRotations;
    bool m_pickActive = false;
    QGraphicsEllipseItem* m_pickedPointMarker = nullptr;
    QPointF m_pickStart;
    bool m_pickRubberLine = false;
    QTimer* m_markOrderTimer = nullptr;
    QGraphicsRectItem* m_markOrderHighlight = nullptr;
    QGraphicsSimpleTextItem* m_markOrderLabel = nullptr;
    QList<quint64> m_markOrderIds;
    int m_markOrderIndex = 0;
    std::function<bool()> m_escapeHandler;
    bool m_uiLocked = false;
    QGraphicsPathItem* m_trimHoverItem = nullptr;
    QPointer<QGraphicsScene> m_itemScene;
};
