#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "settings/appsettings.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>

#include <cmath>

namespace {

bool g_pictureCacheEnabled = true;

} // namespace

void MarkView::applyZoom(double factor)
{
    if (m_uiLocked)
        return;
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
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(factor, factor);
    m_zoomFactor = z;
    setTransformationAnchor(anchor);
    emit zoomChanged(transform().m11());
    const QPoint m(viewport()->width() / 2, viewport()->height() / 2);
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
        setCursor(m_toolMode != Select ? Qt::CrossCursor : Qt::ArrowCursor);
        viewport()->update();
        emit uiLockedChanged(false);
        return;
    }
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
    if (!g_pictureCacheEnabled) {
        QPainter painter(viewport());
        painter.setRenderHints(renderHints());
        painter.setWorldTransform(viewTransform);
        painter.save();
        drawBackground(&painter, exposedScene);
        painter.restore();
        ms->drawItemsIn(&painter, exposedScene, viewTransform);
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
        const bool layered = paintMovingLayer(&painter, ms, viewTransform);
        painter.setWorldTransform(viewTransform);
        ms->drawItemsIn(&painter, exposedScene, viewTransform,
                        layered ? MarkScene::ItemPass::Markers : MarkScene::ItemPass::Live);
        painter.setWorldTransform(viewTransform);
        painter.setOpacity(1.0);
        drawForeground(&painter, exposedScene);
    }
    paintBezierAnchors();
}

void MarkView::updatePicture(MarkScene* ms, const QTransform& viewTransform)
{
    const QSize size = viewport()->size();
    const qreal dpr = viewport()->devicePixelRatioF();
    const PictureKey key{viewTransform, size, dpr, ms->pictureLook(), ms->currentViewScale()};
    const QRect all(QPoint(0, 0), size);
    if (m_picture.isNull() || !(key == m_pictureKey)) {
        m_pictureKey = key;
        const QSize pixels = (QSizeF(size) * dpr).toSize();
        if (m_picture.size() != pixels)
            m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(dpr);
        m_pictureDirty = all;
    }
    const QRect dirty = m_pictureDirty & all;
    m_pictureDirty = QRect();
    if (dirty.isEmpty())
        return;
    const QRect area = dirty.adjusted(-2, -2, 2, 2);
    const QRectF areaScene = mapToScene(area).boundingRect();
    QPainter painter(&m_picture);
    painter.setClipRect(dirty);
    // What the viewport has under its paint, for the background's
    // antialiased edges to fall on.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, viewport()->autoFillBackground() ? viewport()->palette().brush(viewport()->backgroundRole())
                                                              : QBrush(Qt::transparent));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(renderHints());
    painter.setWorldTransform(viewTransform);
    painter.save();
    drawBackground(&painter, areaScene);
    painter.restore();
    ms->drawItemsIn(&painter, areaScene, viewTransform, MarkScene::ItemPass::Picture);
}

bool MarkView::paintMovingLayer(QPainter* painter, MarkScene* ms, const QTransform& viewTransform)
{
    MovingLayer& layer = m_movingLayer;
    if (!ms->isTranslationGestureActive()) {
        layer = MovingLayer();
        return false;
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    if (dpr != std::round(dpr))
        return false;
    // A few objects cost little to paint where they are, and so exactly;
    // the layer's antialiased edges may come out a shade apart from that.
    const QList<QGraphicsItem*> moving = ms->movingItems();
    if (moving.size() < kMovingLayerMinItems || !ms->markersAboveMoving())
        return false;
    const QSize size = viewport()->size();
    const PictureKey key{viewTransform, size, dpr, ms->pictureLook(), ms->currentViewScale()};
    const QRect all(QPoint(0, 0), size);
    // Every moving object has gone the same way since the layer was
    // painted, by whole device pixels, and stays within what it holds.
    QPoint offset;
    bool reuse = layer.valid && layer.key == key && layer.positions.size() == moving.size();
    if (reuse) {
        QPointF moved;
        bool first = true;
        for (const QGraphicsItem* item : moving) {
            const auto it = layer.positions.constFind(item);
            if (it == layer.positions.constEnd()) {
                reuse = false;
                break;
            }
            const QPointF d = item->pos() - *it;
            if (first) {
                moved = d;
                first = false;
            } else if (d != moved) {
                reuse = false;
                break;
            }
        }
        // Viewport pixels; whole ones are whole device pixels too at a
        // whole device pixel ratio.
        const QPointF px = viewTransform.map(moved) - viewTransform.map(QPointF(0, 0));
        offset = px.toPoint();
        constexpr double kWholePixel = 1e-6;
        if (reuse && (std::abs(px.x() - offset.x()) > kWholePixel || std::abs(px.y() - offset.y()) > kWholePixel)) {
            // Painted live where the drag put them; the layer stays for the
            // next whole-pixel offset.
            return false;
        }
        const QRect shown = layer.itemsRect.translated(offset) & all;
        reuse = reuse && (shown.isEmpty() || layer.rect.contains(shown.translated(-offset)));
    }
    if (!reuse) {
        // Painted where the objects are now.
        offset = QPoint();
        layer = MovingLayer();
        layer.key = key;
        for (const QGraphicsItem* item : moving) {
            layer.positions.insert(item, item->pos());
            if (item->isVisible()) {
                const QRectF r = viewTransform.mapRect(item->sceneBoundingRect());
                layer.itemsRect |= r.toAlignedRect().adjusted(-2, -2, 2, 2);
            }
        }
        // A margin of the viewport around it, so that the drag may go some
        // way before the layer is painted again.
        const int mx = size.width() / 4;
        const int my = size.height() / 4;
        layer.rect = layer.itemsRect & all.adjusted(-mx, -my, mx, my);
        layer.valid = true;
        ++m_movingLayerBuilds;
        if (!layer.rect.isEmpty()) {
            layer.image = QImage((QSizeF(layer.rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            layer.image.setDevicePixelRatio(dpr);
            layer.image.fill(Qt::transparent);
            QPainter p(&layer.image);
            p.setRenderHints(renderHints());
            const QTransform t = viewTransform * QTransform::fromTranslate(-layer.rect.left(), -layer.rect.top());
            p.setWorldTransform(t);
            const QRectF area = mapToScene(layer.rect.adjusted(-2, -2, 2, 2)).boundingRect();
            ms->drawItemsIn(&p, area, t, MarkScene::ItemPass::Moving);
        }
    }
    if (!layer.image.isNull())
        painter->drawImage(QPointF(layer.rect.topLeft() + offset), layer.image);
    return true;
}

void MarkView::invalidateMovingLayer()
{
    m_movingLayer.valid = false;
}

void MarkView::invalidatePicture(const QRectF& sceneRect)
{
    if (m_picture.isNull())
        return;
    if (sceneRect.isNull()) {
        m_pictureDirty = QRect(QPoint(0, 0), viewport()->size());
        return;
    }
    const QRect r = viewportTransform().mapRect(sceneRect).toAlignedRect().adjusted(-2, -2, 2, 2)
        & QRect(QPoint(0, 0), viewport()->size());
    if (!r.isEmpty())
        m_pictureDirty |= r;
}

void MarkView::hideEvent(QHideEvent* event)
{
    // A hidden canvas keeps no viewport-sized picture.
    m_picture = QImage();
    m_pictureDirty = QRect();
    m_movingLayer = MovingLayer();
    QGraphicsView::hideEvent(event);
}

void MarkView::setPictureCacheEnabled(bool enabled)
{
    g_pictureCacheEnabled = enabled;
}

bool MarkView::isPictureCacheEnabled()
{
    return g_pictureCacheEnabled;
}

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
    if (m_bezierAnchors.size() > 2) {
        QPen ring(QColor(0, 180, 0), 2.0);
        ring.setCosmetic(true);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(mapFromScene(m_bezierAnchors.first())), 1.8 * r, 1.8 * r);
    }
}
