/*
 * Turns mouse events on the canvas into the steps of the active tool and shows them with temporary
 * items in the scene. A press runs through an ordered chain of checks (lock, trim, zoom window,
 * point pick, selection, right and middle button) and only what is left reaches the drawing tools,
 * with its point snapped. Two-click shapes start on one press, follow the mouse moves and end on
 * the next press, and their results leave as signals. Changing the tool first closes whatever the
 * old one had open. The temporary items belong to the scene they were made in, which m_itemScene
 * remembers.
 */
#include "canvas/markview.h"

#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvas/prompts.h"
#include "settings/appsettings.h"
#include "objects/geometry_utils.h"
#include "objects/marktext.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPen>
#include <QRubberBand>
#include <QTimer>
#include <QtMath>
#include <limits>

namespace {

constexpr double kPreviewZ = 1e9;
// Shapes below these sizes are dropped by finishDrawing, so two clicks on the same spot create
// nothing.
constexpr double kMinShapeSize = 0.001; // mm
constexpr double kMinPolygonSize = 0.05; // mm
constexpr double kMinMeasure = 1e-6; // mm

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Values beyond the range of int are
// clamped first, because converting them directly would be undefined behaviour.
int saturatingRound(double v)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Written as a negation so that NaN, for which every comparison is false, also ends here
    // instead of reaching the cast.
    if (!(v > lo))
        return std::numeric_limits<int>::min();
    if (v >= hi)
        return std::numeric_limits<int>::max();
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// A cosmetic pen keeps its width in screen pixels at every zoom; a width of 0 draws one pixel
// wide.
QPen dashedPen(const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

Qt::CursorShape cursorFor(MarkView::ToolMode mode)
{
    switch (mode) {
    case MarkView::Select:
        return Qt::ArrowCursor;
    case MarkView::Text:
    case MarkView::Barcode:
        return Qt::IBeamCursor;
    default:
        return Qt::CrossCursor;
    }
}

} // namespace

MarkView::MarkView(QWidget* parent)
    : QGraphicsView(parent)
{
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    // Repaints copy the cached picture of the objects: one rectangle over
    // many small ones costs less than clipping to their region.
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
    setDragMode(QGraphicsView::NoDrag);
    // A child of the viewport, so its geometry is in viewport pixels, which is what the release
    // handler passes to mapToScene.
    m_rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_rubberBand->hide();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt sends moves only while a button is held, and the previews of two-click
    // shapes and the trim hover follow the pointer with no button down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_markOrderTimer = new QTimer(this);
    m_markOrderTimer->setInterval(kMarkOrderIntervalMs);
    connect(m_markOrderTimer, &QTimer::timeout, this, &MarkView::onMarkOrderAnimTick);
}

MarkView::~MarkView()
{
    // The main window's scene may be gone already, and its items with it:
    // only what a live scene still holds is deleted here.
    stopMarkOrderAnimation();
    deleteAuxItem(m_rotateMarker);
    m_rotateMarker = nullptr;
    deleteAuxItem(m_pickedPointMarker);
    m_pickedPointMarker = nullptr;
    deleteAuxItem(m_previewItem);
    m_previewItem = nullptr;
}

// Null when the view has no scene or one of another class; the callers here test for that.
MarkScene* MarkView::markScene() const
{
    return qobject_cast<MarkScene*>(scene());
}

// At 4 pixels per millimetre, 10 pixels give 2.5 mm. Below a scale of 1e-6 the factor is fixed at
// 1e6, so that a scale of zero does not divide.
double MarkView::pixels(double n) const
{
    const double s = viewScale();
    return s < 1e-6 ? n * 1e6 : n / s;
}

// Event positions are fractional, while mapToScene and the rubber band work on whole pixels;
// rounding in one place keeps press, move and release on the same grid.
QPoint MarkView::viewportPoint(const QPointF& pos) const
{
    return QPoint(saturatingRound(pos.x()), saturatingRound(pos.y()));
}

QPointF MarkView::scenePointOf(const QPointF& pos) const
{
    return mapToScene(viewportPoint(pos));
}

// The signal goes out even when setToolMode returns early because Select is already active, as it
// can be after a cancelled pick.
void MarkView::returnToSelect()
{
    setToolMode(Select);
    emit selectModeRequested();
}

void MarkView::syncItemScene()
{
    if (scene() == m_itemScene.data())
        return;
    // A destroyed scene has deleted its items along with itself and the QPointer then reads null,
    // so items are deleted here only while the former scene lives.
    if (m_itemScene) {
        // Switched to another scene: the old one keeps its snap marker and
        // trim highlight; the view's own items go.
        for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(m_previewItem), static_cast<QGraphicsItem*>(m_rotateMarker),
                                    static_cast<QGraphicsItem*>(m_pickedPointMarker),
                                    static_cast<QGraphicsItem*>(m_markOrderHighlight),
                                    static_cast<QGraphicsItem*>(m_markOrderLabel)}) {
            if (item) {
                m_itemScene->removeItem(item);
                delete item;
            }
        }
    }
    m_previewItem = nullptr;
    m_rotateMarker = nullptr;
    m_pickedPointMarker = nullptr;
    m_markOrderHighlight = nullptr;
    m_markOrderLabel = nullptr;
    // These two stay in the former scene, and only the pointers are dropped; with m_trimHoverItem
    // null, initTrimHoverItem can make a new one for the current scene.
    m_snapMarker = nullptr;
    m_trimHoverItem = nullptr;
    m_itemScene = scene();
}

void MarkView::deleteAuxItem(QGraphicsItem* item)
{
    syncItemScene();
    if (!item || !scene())
        return;
    scene()->removeItem(item);
    delete item;
}

// ---- tool mode -----------------------------------------------------------------------

void MarkView::setToolMode(ToolMode mode)
{
    // Asking for the mode already active changes nothing, so a half-drawn shape goes on.
    if (m_uiLocked || mode == m_toolMode)
        return;
    // Everything the old tool has open is closed while m_toolMode still names that tool. A
    // polyline goes to finishPolyline, whereas a bezier and a two-click shape are cancelled.
    if (m_toolMode == RotateAround)
        cancelRotateAround();
    finishPolyline();
    cancelBezier();
    cancelDrawing();
    if (m_toolMode == ZoomWindow)
        clearRubberBand();
    const ToolMode previous = m_toolMode;
    m_toolMode = mode;
    if (previous == Trim) {
        syncItemScene();
        if (m_trimHoverItem) {
            m_trimHoverItem->setPath(QPainterPath());
            m_trimHoverItem->hide();
        }
        // The scene's stored target has to go too: a click in Trim cuts the stored span, so coming
        // back to the tool and clicking before any move would cut the old one.
        if (MarkScene* ms = markScene())
            ms->clearTrimHover();
    }
    setDragMode(QGraphicsView::NoDrag);
    if (mode == Select) {
        hideSnapMarker();
        setCursor(Qt::ArrowCursor);
        return;
    }
    // Of the modes that get this far, RotateAround alone keeps the selection.
    if (mode != RotateAround && scene())
        scene()->clearSelection();
    if (mode >= Select && mode <= ZoomWindow)
        setCursor(cursorFor(mode));
}

// Works only for the scene the view shows now, and does nothing if that scene already has its
// item.
void MarkView::initTrimHoverItem(QGraphicsScene* scene)
{
    syncItemScene();
    if (!scene || m_trimHoverItem || scene != this->scene())
        return;
    m_trimHoverItem = new QGraphicsPathItem;
    m_trimHoverItem->setZValue(1e10);
    QPen pen(QColor(0, 160, 255), 1.5);
    pen.setCosmetic(true);
    m_trimHoverItem->setPen(pen);
    m_trimHoverItem->setBrush(Qt::NoBrush);
    m_trimHoverItem->hide();
    scene->addItem(m_trimHoverItem);
    if (auto* ms = qobject_cast<MarkScene*>(scene))
        connect(ms, &MarkScene::trimHoverChanged, this, &MarkView::onTrimHoverChanged, Qt::UniqueConnection);
}

void MarkView::onTrimHoverChanged(const QPainterPath& path)
{
    syncItemScene();
    if (!m_trimHoverItem)
        return;
    if (path.isEmpty()) {
        m_trimHoverItem->hide();
        return;
    }
    m_trimHoverItem->setPath(path);
    m_trimHoverItem->show();
}

// ---- mouse -----------------------------------------------------------------------------

void MarkView::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the lock is tested, so a press on a locked view is swallowed and does not
    // travel on to the parent widget.
    event->accept();
    if (m_uiLocked)
        return;
    const Qt::MouseButton button = event->button();
    const QPoint vp = viewportPoint(event->position());
    // Cuts the span highlighted by the last mouse move; the position of the press itself is not
    // used.
    if (m_toolMode == Trim && button == Qt::LeftButton) {
        if (MarkScene* ms = markScene())
            ms->executeTrim();
        return;
    }
    // The press only notes the origin. The band appears once mouseMoveEvent sees the pointer
    // travel the drag distance.
    if (m_toolMode == ZoomWindow && button == Qt::LeftButton) {
        m_rubberOrigin = vp;
        m_rubberPending = true;
        m_rubberActive = false;
        return;
    }
    const QPointF sp = mapToScene(vp);
    // A running pick takes every button that gets here, so no tool or selection reacts to the
    // click that sets the point.
    if (m_pickActive) {
        if (button == Qt::LeftButton) {
            finishPick(sp, event->modifiers());
        } else if (button == Qt::RightButton) {
            m_suppressContextMenu = true;
            cancelPick();
            returnToSelect();
        }
        return;
    }
    if (m_toolMode == Select && button == Qt::LeftButton) {
        MarkScene* ms = markScene();
        if (event->modifiers() & Qt::ShiftModifier || (ms && ms->isOnHandle(sp))) {
            QGraphicsView::mousePressEvent(event);
            return;
        }
        bool overObject = false;
        if (scene()) {
            // Only a visible PathItem counts as an object; previews and markers under the pointer
            // do not keep a rubber band from starting.
            for (QGraphicsItem* item : scene()->items(sp, Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform())) {
                if (item->type() == PathItem::Type && item->isVisible()) {
                    overObject = true;
                    break;
                }
            }
        }
        quint64 id = 0;
        int index = -1;
        MarkScene::BezierHitRole role = MarkScene::NoHit;
        // Of the bezier hits only the in and out handles count. Any other role counts as empty
        // ground, unless the press is also over an object or an interactive handle.
        const bool overHandle = ms
            && (ms->isOverInteractiveHandle(sp)
                || (ms->hitBezierHandle(sp, id, index, role)
                    && (role == MarkScene::InHandle || role == MarkScene::OutHandle)));
        if (overHandle || overObject) {
            QGraphicsView::mousePressEvent(event);
            return;
        }
        m_rubberOrigin = vp;
        m_rubberPending = true;
        m_rubberActive = false;
        // With Ctrl held the selection survives the press and is still there when the band is
        // evaluated on release.
        if (!(event->modifiers() & Qt::ControlModifier) && scene()) {
            if (ms) {
                MarkScene::SelectionBatchGuard guard(ms);
                ms->clearSelection();
            } else {
                scene()->clearSelection();
            }
        }
        return;
    }
    // Closes the innermost open thing first: a bezier, then a polyline, then a two-click shape,
    // and only with none of these open does it leave the tool. Cancelling a shape keeps the tool,
    // so the next click starts a new one.
    if (button == Qt::RightButton) {
        if (m_bezierActive) {
            commitBezier(false);
            returnToSelect();
            // The mode is Select again by now, so the mode test in contextMenuEvent would let the
            // menu of this same click open; the flag stops it.
            m_suppressContextMenu = true;
        } else if (m_polylineActive) {
            finishPolyline();
            returnToSelect();
            m_suppressContextMenu = true;
        } else if (m_drawing) {
            cancelDrawing();
            m_suppressContextMenu = true;
        } else if (m_toolMode != Select) {
            returnToSelect();
            m_suppressContextMenu = true;
        }
        return;
    }
    if (button == Qt::MiddleButton) {
        m_panning = true;
        m_panLastPos = vp;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Depends on the numeric order of ToolMode: what passes is a left press in a mode from Rect
    // (1) to Measure (10). A new drawing tool numbered above Measure would never reach the switch
    // below.
    if (m_toolMode == Select || button != Qt::LeftButton || m_toolMode > Measure) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    // Snapping comes first and the Shift constraint second, so with Shift held the point obeys the
    // constraint even if that moves it off the snapped place.
    QPointF p = applySnap(sp, nullptr);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (shift && m_drawing)
        p = constrainShape(p);
    switch (m_toolMode) {
    case Polyline:
        if (!m_polylineActive) {
            m_polylineActive = true;
            m_polylinePoints.clear();
            deletePreview();
            makePreview(dashedPen(QColor(255, 200, 0), 0), Qt::NoBrush);
        }
        if (shift && !m_polylinePoints.isEmpty())
            p = applyOrthoConstraint(m_polylinePoints.last(), p);
        m_polylinePoints << p;
        updatePolylinePreview(p);
        break;
    case Bezier: {
        if (!m_bezierActive) {
            m_bezierActive = true;
            m_bezierAnchors.clear();
            if (!m_previewItem)
                makePreview(dashedPen(QColor(0, 120, 215), 1.5), Qt::NoBrush);
        }
        const double s = viewScale();
        // Tolerances of 8 and 2 pixels turned into millimetres: at 4 pixels per millimetre they
        // are 2 mm and 0.5 mm. The guard for tiny scales matches the one in pixels().
        const double closeDist = s < 1e-6 ? 8e6 : 8.0 / s;
        const double sameDist = s < 1e-6 ? 2e6 : 2.0 / s;
        // Tested before the repeated click, and only from three anchors on, so that a closed curve
        // has at least three.
        if (m_bezierAnchors.size() > 2 && QLineF(p, m_bezierAnchors.first()).length() < closeDist) {
            commitBezier(true);
            returnToSelect();
        } else if (!m_bezierAnchors.isEmpty() && QLineF(p, m_bezierAnchors.last()).length() < sameDist) {
            // a repeated click adds no anchor
        } else {
            m_bezierAnchors << p;
            m_bezierHoverPos = p;
            updateBezierPreview();
        }
        break;
    }
    case Text:
        runTextTool(p);
        break;
    case Barcode:
        runBarcodeTool(p);
        break;
    case RotateAround:
        if (!m_rotateActive) {
            beginRotateAround(p);
            // beginRotateAround may decline to start; the state is read again to find out, and
            // then only the position is reported.
            if (!m_rotateActive)
                emit mouseScenePosChanged(p);
        } else {
            finishRotateAround(p, shift);
        }
        break;
    default:
        // Rect, Ellipse, Line, Polygon and Measure share this: the first click begins the shape
        // and the second finishes it.
        if (m_drawing)
            finishDrawing(p);
        else
            beginDrawing(p);
        break;
    }
}

void MarkView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint vp = viewportPoint(event->position());
    const QPointF q0 = mapToScene(vp);
    // The lock blocks interaction but not the position report, so listeners keep following the
    // pointer.
    if (m_uiLocked) {
        emit mouseScenePosChanged(q0);
        event->accept();
        return;
    }
    if (m_panning) {
        const QPoint d = vp - m_panLastPos;
        m_panLastPos = vp;
        // The scroll bars move against the pointer so that the scene follows it: 10 pixels to the
        // right lower the horizontal value by 10.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        event->accept();
        return;
    }
    if (m_toolMode == Trim) {
        if (MarkScene* ms = markScene())
            ms->updateTrimHover(q0);
        event->accept();
        return;
    }
    if (m_pickActive) {
        // The marker and the rubber line use the adjusted point r, while the position reported
        // below is the plain one under the pointer.
        const QPointF r = pickPoint(q0, event->modifiers());
        updateSnapMarker(r);
        if (m_pickRubberLine && m_previewItem) {
            QPainterPath path(m_pickStart);
            path.lineTo(r);
            m_previewItem->setPath(path);
        }
        emit mouseScenePosChanged(q0);
        event->accept();
        return;
    }
    if ((m_toolMode == Select || m_toolMode == ZoomWindow) && m_rubberPending
        && (event->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both axes: with a drag distance of 10, a move of 6 by 5
        // pixels gives 11 and starts the band. Once active, the band stays even if the pointer
        // returns to its origin.
        const int d = qAbs(vp.x() - m_rubberOrigin.x()) + qAbs(vp.y() - m_rubberOrigin.y());
        if (m_rubberActive || d >= QApplication::startDragDistance()) {
            m_rubberActive = true;
            updateRubberBand(vp);
            event->accept();
            return;
        }
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    QPointF q = q0;
    if (m_toolMode == Select || m_toolMode == ZoomWindow) {
        hideSnapMarker();
    } else {
        q = applySnap(q0, nullptr);
        // The marker is given the raw position, not the snapped q.
        updateSnapMarker(q0);
    }
    QPointF point = q;
    if (shift) {
        if (m_drawing)
            point = constrainShape(q);
        else if (m_polylineActive && !m_polylinePoints.isEmpty())
            point = applyOrthoConstraint(m_polylinePoints.last(), q);
    }
    if (m_polylineActive) {
        updatePolylinePreview(point);
    } else if (m_drawing) {
        updateDrawing(point);
    } else if (m_bezierActive) {
        m_bezierHoverPos = point;
        updateBezierPreview();
    } else if (m_rotateActive) {
        updateRotateAround(point, shift);
    }
    // Reports the snapped point without the Shift constraint, so while Shift is held it may differ
    // from the end of the preview.
    emit mouseScenePosChanged(q);
    QGraphicsView::mouseMoveEvent(event);
}

void MarkView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_uiLocked) {
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (m_panning) {
            m_panning = false;
            setCursor(m_pickActive ? Qt::CrossCursor : Qt::ArrowCursor);
            event->accept();
        } else if (m_pickActive) {
            event->accept();
        } else {
            QGraphicsView::mouseReleaseEvent(event);
        }
        return;
    }
    if (m_pickActive) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_rubberPending) {
        const QPoint vp = viewportPoint(event->position());
        if (m_rubberActive) {
            const QRect band = m_rubberBand->geometry();
            m_rubberBand->hide();
            m_rubberActive = false;
            if (m_toolMode == ZoomWindow) {
                // A band of 5 pixels or less on either side does not zoom and leaves the tool
                // active for another try.
                if (band.width() > 5 && band.height() > 5) {
                    const QRectF r = mapToScene(band).boundingRect();
                    if (r.width() > 1e-6 && r.height() > 1e-6) {
                        fitInView(r, Qt::KeepAspectRatio);
                        // fitInView replaces the view's transform, so the stored factor has to be
                        // read back from it.
                        m_zoomFactor = transform().m11();
                        emit zoomChanged(m_zoomFactor);
                    }
                    // Cleared before the tool changes, so that neither setToolMode nor a listener
                    // of selectModeRequested finds a band still pending.
                    m_rubberPending = false;
                    m_rubberOrigin = QPoint();
                    returnToSelect();
                }
            } else {
                // The last argument is true for a drag that ended left of its origin; the
                // rectangle alone does not show the direction.
                performCustomRubberBand(band, event->modifiers(), vp.x() < m_rubberOrigin.x());
            }
        }
        m_rubberPending = false;
        m_rubberOrigin = QPoint();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void MarkView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_uiLocked) {
        event->accept();
        return;
    }
    // The double click takes the place of a second press, so it adds no anchor; the bezier is
    // committed open with those it has.
    if (m_toolMode == Bezier && m_bezierActive && event->button() == Qt::LeftButton) {
        commitBezier(false);
        returnToSelect();
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void MarkView::contextMenuEvent(QContextMenuEvent* event)
{
    // The flag is read and reset in one step, so it suppresses a single menu. While the view is
    // locked the test ends earlier and the flag stays set.
    if (m_uiLocked || std::exchange(m_suppressContextMenu, false) || m_drawing || m_polylineActive
        || m_toolMode != Select) {
        event->accept();
        return;
    }
    QGraphicsView::contextMenuEvent(event);
}

// ---- two-click shapes ----------------------------------------------------------------------

QPointF MarkView::applyOrthoConstraint(const QPointF& ref, const QPointF& p)
{
    // Keeps the longer axis: from (0, 0), the point (5, 3) becomes (5, 0). Equal distances stay
    // horizontal.
    if (qAbs(p.x() - ref.x()) >= qAbs(p.y() - ref.y()))
        return QPointF(p.x(), ref.y());
    return QPointF(ref.x(), p.y());
}

// Rect and Polygon become square by the longer side, keeping the drag's direction: from (10, 10)
// to (14, 4) the side is 6 and the corner lands on (16, 4). The other two-click tools are held to
// one axis.
QPointF MarkView::constrainShape(const QPointF& p) const
{
    if (m_toolMode == Rect || m_toolMode == Polygon) {
        const double dx = p.x() - m_drawStart.x();
        const double dy = p.y() - m_drawStart.y();
        const double s = qMax(qAbs(dx), qAbs(dy));
        return m_drawStart + QPointF(dx < 0 ? -s : s, dy < 0 ? -s : s);
    }
    if (m_toolMode == Ellipse || m_toolMode == Line || m_toolMode == Measure)
        return applyOrthoConstraint(m_drawStart, p);
    return p;
}

// Overwrites m_previewItem without deleting what it held, so callers must delete the old preview
// or check that there is none.
QGraphicsPathItem* MarkView::makePreview(const QPen& pen, const QBrush& brush)
{
    syncItemScene();
    m_previewItem = new QGraphicsPathItem;
    m_previewItem->setPen(pen);
    m_previewItem->setBrush(brush);
    m_previewItem->setZValue(kPreviewZ);
    if (scene())
        scene()->addItem(m_previewItem);
    return m_previewItem;
}

void MarkView::deletePreview()
{
    deleteAuxItem(m_previewItem);
    m_previewItem = nullptr;
}

void MarkView::beginDrawing(const QPointF& p)
{
    m_drawStart = p;
    m_drawing = true;
    deletePreview();
    makePreview(dashedPen(QColor(255, 200, 0), 0), QColor(255, 200, 0, 30));
}

void MarkView::updateDrawing(const QPointF& p)
{
    syncItemScene();
    if (!m_drawing || !m_previewItem)
        return;
    QPainterPath path;
    const QRectF box = QRectF(m_drawStart, p).normalized();
    switch (m_toolMode) {
    case Rect:
        path.addRect(box);
        break;
    case Ellipse: {
        // The tool draws a circle, with the first click as centre and the distance to the pointer
        // as radius. The lower bound keeps the preview from collapsing at the start.
        const double r = qMax(QLineF(m_drawStart, p).length(), kMinShapeSize);
        path.addEllipse(m_drawStart, r, r);
        break;
    }
    case Line:
    case Measure:
        path.moveTo(m_drawStart);
        path.lineTo(p);
        break;
    case Polygon:
        if (box.width() >= 1e-6 && box.height() >= 1e-6)
            path = makePolygonPathScene(AppSettings::instance()->polygonSides(), box.width(), box.height(),
                                        box.center());
        break;
    default:
        return;
    }
    m_previewItem->setPath(path);
}

void MarkView::finishDrawing(const QPointF& p)
{
    // The gesture ends before any size check or signal, so a shape that is too small also closes
    // it, and receivers find no drawing in progress.
    m_drawing = false;
    deletePreview();
    const QRectF box = QRectF(m_drawStart, p).normalized();
    QPainterPath path;
    switch (m_toolMode) {
    case Rect:
        if (box.width() < kMinShapeSize || box.height() < kMinShapeSize)
            return;
        // The path is centred on its own origin and the place goes separately: corners (10, 10)
        // and (30, 20) give a 20 by 10 path from (-10, -5), positioned at (20, 15). Ellipse and
        // Line split shape and position likewise.
        path.addRect(-box.width() / 2, -box.height() / 2, box.width(), box.height());
        emit shapeDrawn(path, box.center());
        return;
    case Ellipse: {
        const double r = QLineF(m_drawStart, p).length();
        if (r < kMinShapeSize)
            return;
        path.addEllipse(QRectF(-r, -r, 2 * r, 2 * r));
        emit shapeDrawn(path, m_drawStart);
        return;
    }
    case Line:
        if (QLineF(m_drawStart, p).length() < kMinShapeSize)
            return;
        path.moveTo((m_drawStart - p) / 2);
        path.lineTo((p - m_drawStart) / 2);
        emit shapeDrawn(path, (m_drawStart + p) / 2);
        return;
    case Polygon:
        if (box.width() < kMinPolygonSize || box.height() < kMinPolygonSize)
            return;
        // Only size and centre are sent; the number of sides, which the preview takes from the
        // settings, is not part of the signal.
        emit polygonDrawn(box.width(), box.height(), box.center());
        return;
    case Measure: {
        const double d = QLineF(m_drawStart, p).length();
        if (d >= kMinMeasure)
            emit measureFinished(m_drawStart, p, d);
        return;
    }
    default:
        return;
    }
}

void MarkView::cancelDrawing()
{
    if (!m_drawing)
        return;
    m_drawing = false;
    deletePreview();
}

// Without a MarkScene the point comes back unchanged. The snapped argument may be null when the
// caller needs only the point.
QPointF MarkView::applySnap(const QPointF& p, bool* snapped) const
{
    MarkScene* ms = markScene();
    if (!ms) {
        if (snapped)
            *snapped = false;
        return p;
    }
    const SnapEngine::Result r = ms->snapEngine().snap(p, viewScale(), ms->document(), 0);
    if (snapped)
        *snapped = r.kind != SnapEngine::None;
    return r.point;
}

// ---- dialog tools ----------------------------------------------------------------------------

void MarkView::runTextTool(const QPointF& p)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(MarkText::pixelSizeForCapHeightMM(5.0, QStringLiteral("Arial")));
    TextEditValues current;
    current.fontSpec = FontSpec::makeSystem(font);
    // Starts as a copy of the values offered, so the font set above is there even in fields the
    // dialog leaves alone.
    TextEditValues v = current;
    // No title of ours: the dialog keeps its own.
    if (!Prompts::instance().editText(this, QString(), current, &v) || v.text.isEmpty())
        return;
    // Many neighbouring arguments are plain numbers or flags that convert into one another, so a
    // swapped pair would still compile; the order has to match the signal's declaration.
    emit textDrawn(v.text, v.fontSpec, v.layoutMode, v.charSpacing, v.charSpacingMode, v.lineSpacing, v.textAlign,
                   v.perCharFill, v.arcDiameter, v.arcBaseAngle, v.arcLimitAngle, v.arcTotalAngle,
                   v.strictBaselineAlign, p);
}

void MarkView::runBarcodeTool(const QPointF& p)
{
    // A new barcode starts from the dialog's own defaults (module, long side).
    BarcodeEditValues v;
    if (!Prompts::instance().newBarcode(this, &v) || v.text.isEmpty())
        return;
    // The readable text's settings travel together in this struct, except hrtMode, which the
    // signal carries as an argument of its own.
    BarcodeHrtOptions hrt;
    hrt.show = v.showHrt;
    hrt.smallText = v.hrtSmallText;
    hrt.boldText = v.hrtBoldText;
    hrt.eanGuard = v.hrtEanGuard;
    hrt.textGap = v.hrtTextGap;
    emit barcodeDrawn(v.text, v.symbology, v.scale, hrt, v.hrtMode, v.isBitmap, v.dotStyle, v.dotSizePercent,
                      v.moduleWidthMM, v.barHeightMM, v.oneDFixedWidth, v.oneDTotalWidthMM, v.twoDFixedLongSide,
                      v.longSideMM, p);
}
