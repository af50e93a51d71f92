/*
 * Sets which part of the scene is visible, locks the view during marking, and paints it. Stepped
 * zooms multiply the transform and m_zoomFactor together, while fits replace the transform and
 * read the factor back; both report through zoomChanged. m_uiLocked turns zooming off, and
 * together with a stored snapshot it also replaces live painting. Otherwise a paint goes from
 * background through items to foreground, either directly or from a cached picture with the moving
 * objects laid over it.
 */
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "settings/appsettings.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>

#include <cmath>

void MarkView::applyZoom(double factor)
{
    if (m_uiLocked)
        return;
    // A step that would leave the range is refused whole, not cut to fit, so the zoom may stop a
    // little short of the limit.
    const double z = m_zoomFactor * factor;
    if (z < kMinZoom || z > kMaxZoom)
        return;
    scale(factor, factor);
    m_zoomFactor = z;
    emit zoomChanged(transform().m11());
}

void MarkView::zoomIn()
{
    applyZoom(kZoomStep);
}

void MarkView::zoomOut()
{
    applyZoom(1.0 / kZoomStep);
}

void MarkView::zoomToFit()
{
    if (m_uiLocked || !scene())
        return;
    const QRectF r = scene()->itemsBoundingRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    fitInView(r, Qt::KeepAspectRatio);
    // fitInView() replaces the transform, so the factor is read back from it. The step limits are
    // not applied here: a fit may land outside them.
    m_zoomFactor = transform().m11();
    emit zoomChanged(m_zoomFactor);
}

void MarkView::resetZoom()
{
    if (m_uiLocked || !scene())
        return;
    QRectF r = markScene() ? MarkScene::markAreaRect() : scene()->sceneRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The margin is 5 percent of the size in total, half on each side: a width of 200 gets 5 left
    // and 5 right.
    const double mx = 0.05 * r.width() * 0.5;
    const double my = 0.05 * r.height() * 0.5;
    r.adjust(-mx, -my, mx, my);
    fitInView(r, Qt::KeepAspectRatio);
    m_zoomFactor = transform().m11();
    emit zoomChanged(m_zoomFactor);
}

void MarkView::fitToMarkArea()
{
    resetZoom();
}

void MarkView::wheelEvent(QWheelEvent* event)
{
    if (m_uiLocked) {
        event->ignore();
        return;
    }
    // Accepted even when no zoom follows, so that a turn at the limit does not scroll a parent
    // widget.
    event->accept();
    const int dy = event->angleDelta().y();
    if (dy == 0)
        return;
    const QPoint c = viewportPoint(event->position());
    const QPointF s0 = mapToScene(c);
    const double factor = dy > 0 ? kWheelStep : 1.0 / kWheelStep;
    const double z = m_zoomFactor * factor;
    if (z < kMinZoom || z > kMaxZoom)
        return;
    const ViewportAnchor anchor = transformationAnchor();
    // The view's own anchoring would shift the scene during scale() and disturb the recentring
    // below; the previous setting is put back right after.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(factor, factor);
    m_zoomFactor = z;
    setTransformationAnchor(anchor);
    emit zoomChanged(transform().m11());
    const QPoint m(viewport()->width() / 2, viewport()->height() / 2);
    // Keeps the scene point s0 under the cursor. The distance from cursor to centre, measured at
    // the new scale, is added to s0. Going from scale 1 to 2 with the cursor 100 pixels right of
    // the centre and s0 at x = 50, the new centre is 50 - 50 = 0, and the cursor again points at
    // 50.
    centerOn(mapToScene(m) - mapToScene(c) + s0);
}

void MarkView::setUiLockedDuringMark(bool locked)
{
    if (locked == m_uiLocked)
        return;
    if (!locked) {
        m_uiLocked = false;
        m_frozenSnapshot = QPixmap();
        setInteractive(true);
        if (MarkScene* ms = markScene())
            ms->setFrozen(false);
        // Locking has put the tool back to Select, so the arrow returns unless another tool was
        // set in the meantime.
        setCursor(m_toolMode != Select ? Qt::CrossCursor : Qt::ArrowCursor);
        viewport()->update();
        emit uiLockedChanged(false);
        return;
    }
    // Every gesture ends before the snapshot is taken, so no half-finished preview is frozen into
    // it, and rotated objects are back at their start. The lock flag goes up last, after the grab
    // has painted the view in the normal way.
    cancelDrawing();
    cancelPolyline();
    cancelBezier();
    cancelRotateAround();
    if (m_pickActive)
        cancelPick();
    clearRubberBand();
    hideSnapMarker();
    stopMarkOrderAnimation();
    m_panning = false;
    m_toolMode = Select;
    setDragMode(QGraphicsView::NoDrag);
    MarkScene* ms = markScene();
    if (AppSettings::instance()->freezeUiDuringMark()) {
        m_frozenSnapshot = viewport()->grab();
        if (ms)
            ms->setFrozen(true);
    } else {
        // Without freezing, the scene keeps being painted live and only input is blocked.
        m_frozenSnapshot = QPixmap();
        if (ms)
            ms->setFrozen(false);
    }
    setInteractive(false);
    setCursor(Qt::BusyCursor);
    m_uiLocked = true;
    emit uiLockedChanged(true);
}

void MarkView::paintEvent(QPaintEvent* event)
{
    if (m_uiLocked && !m_frozenSnapshot.isNull()) {
        QPainter painter(viewport());
        // The snapshot is stretched over the viewport, so it still fills the view if the window is
        // resized while locked.
        painter.drawPixmap(QRect(0, 0, viewport()->width(), viewport()->height()), m_frozenSnapshot);
        return;
    }
    MarkScene* ms = markScene();
    if (!ms) {
        QGraphicsView::paintEvent(event);
        paintBezierAnchors();
        return;
    }
    // The view's own item painting is bypassed (see MarkScene::drawItemsIn);
    // background, items and foreground in the order it paints them. The
    // painter is clipped to the exposed region; a margin catches
    // antialiased edges.
    const QRect exposed = event->region().boundingRect().adjusted(-2, -2, 2, 2);
    const QRectF exposedScene = mapToScene(exposed).boundingRect();
    const QTransform viewTransform = viewportTransform();
    if (!isPictureCacheEnabled()) {
        QPainter painter(viewport());
        painter.setRenderHints(renderHints());
        painter.setWorldTransform(viewTransform);
        painter.save();
        drawBackground(&painter, exposedScene);
        painter.restore();
        ms->drawItemsIn(&painter, exposedScene, viewTransform);
        // Transform and opacity are set again so that the foreground does not depend on what the
        // items' painting left in the painter.
        painter.setWorldTransform(viewTransform);
        painter.setOpacity(1.0);
        drawForeground(&painter, exposedScene);
    } else {
        // Thousands of antialiased outlines cost far more than a frame;
        // they are painted once into the picture, which a repaint copies,
        // and only what a gesture moves is painted over it each time.
        updatePicture(ms, viewTransform);
        QPainter painter(viewport());
        painter.setRenderHints(renderHints());
        painter.drawImage(QPointF(0, 0), m_picture);
        // The result chooses the branch below: with a moving layer, held objects and markers are
        // painted in separate passes around the restacking; without one, a single live pass comes
        // first.
        const bool layered = paintMovingLayer(&painter, ms, viewTransform);
        painter.setWorldTransform(viewTransform);
        // The markers go over the places painted again when they stack
        // above every moving object (as they must for the layer).
        if (layered) {
            ms->drawItemsIn(&painter, exposedScene, viewTransform, MarkScene::ItemPass::Held);
            restackLiveObjects(painter, ms, viewTransform, exposed, true);
            painter.setWorldTransform(viewTransform);
            ms->drawItemsIn(&painter, exposedScene, viewTransform, MarkScene::ItemPass::Markers);
        } else {
            ms->drawItemsIn(&painter, exposedScene, viewTransform, MarkScene::ItemPass::Live);
            restackLiveObjects(painter, ms, viewTransform, exposed, false);
        }
        painter.setWorldTransform(viewTransform);
        painter.setOpacity(1.0);
        drawForeground(&painter, exposedScene);
    }
    paintBezierAnchors();
}

// Paints the anchor dots over everything else. Positions are mapped to the viewport first, so the
// dots keep their radius of 4 pixels at any zoom.
void MarkView::paintBezierAnchors()
{
    if (!m_bezierActive || m_bezierAnchors.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(0, 120, 215), 1.5);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    constexpr double r = 4.0;
    for (const QPointF& a : m_bezierAnchors)
        painter.drawEllipse(QPointF(mapFromScene(a)), r, r);
    // From three anchors on, the number a closed curve needs, a ring marks the first one.
    if (m_bezierAnchors.size() > 2) {
        QPen ring(QColor(0, 180, 0), 2.0);
        ring.setCosmetic(true);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(mapFromScene(m_bezierAnchors.first())), 1.8 * r, 1.8 * r);
    }
}
