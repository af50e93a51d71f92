// The mark area as a white sheet with a drop shadow on a dark background,
// its millimetre grid that adapts its step to the zoom, and the scene
// rectangle that lets the user pan well beyond the sheet.

#include "canvas/markscene.h"

#include "settings/appsettings.h"

#include <QPainter>
#include <cmath>

namespace {

constexpr double kMinMarkAreaSide = 0.1; // mm
constexpr double kSceneExtentFactor = 4.0;
constexpr double kFrameMarginMM = 4.0;
constexpr double kShadowOffsetMM = 4.0;
constexpr double kMinGridSpacingPx = 8.0;
constexpr double kMaxGridSpacingPx = 80.0;
constexpr int kMaxGridLines = 2000;
constexpr int kCoarseGridFactor = 5;

const QColor kBackground(70, 70, 70);
const QColor kShadow(0, 0, 0, 100);
const QColor kFineGrid(215, 215, 215);
const QColor kCoarseGrid(170, 170, 170);
const QColor kBorder(130, 130, 130);

double side(double value)
{
    return value < kMinMarkAreaSide ? MarkScene::kFallbackMarkAreaSide : value;
}

QPen cosmeticPen(const QColor& colour, int width)
{
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

// Lines x = i * step over the area (then y = j * step); none when either
// direction would need more than the line limit. Lines outside the shown
// rectangle leave no pixel and are skipped; the others keep their length.
void drawGrid(QPainter* painter, const QRectF& area, double step, const QRectF& shown)
{
    const qint64 x0 = qint64(std::floor(area.left() / step));
    const qint64 x1 = qint64(std::ceil(area.right() / step));
    const qint64 y0 = qint64(std::floor(area.top() / step));
    const qint64 y1 = qint64(std::ceil(area.bottom() / step));
    if (x1 - x0 > kMaxGridLines || y1 - y0 > kMaxGridLines)
        return;
    const qint64 sx0 = std::max(x0, qint64(std::floor(shown.left() / step)));
    const qint64 sx1 = std::min(x1, qint64(std::ceil(shown.right() / step)));
    const qint64 sy0 = std::max(y0, qint64(std::floor(shown.top() / step)));
    const qint64 sy1 = std::min(y1, qint64(std::ceil(shown.bottom() / step)));
    for (qint64 i = sx0; i <= sx1; ++i)
        painter->drawLine(QPointF(i * step, area.top()), QPointF(i * step, area.bottom()));
    for (qint64 j = sy0; j <= sy1; ++j)
        painter->drawLine(QPointF(area.left(), j * step), QPointF(area.right(), j * step));
}

} // namespace

QRectF MarkScene::markAreaRect()
{
    const AppSettings* settings = AppSettings::instance();
    const double w = side(settings->markAreaWidth());
    const double h = side(settings->markAreaHeight());
    return QRectF(-w / 2, -h / 2, w, h);
}

void MarkScene::updateSceneRect()
{
    const QRectF area = markAreaRect();
    double half = kSceneExtentFactor * std::max(area.width(), area.height());
    if (half <= kMinSceneHalfSide)
        half = kMinSceneHalfSide;
    setSceneRect(-half, -half, 2 * half, 2 * half);
}

void MarkScene::setGridVisible(bool visible)
{
    if (visible == m_gridVisible)
        return;
    m_gridVisible = visible;
    invalidateViewPictures(QRectF());
    update();
}

void MarkScene::setGridStep(double step)
{
    if (step <= 0 || qFuzzyCompare(step, m_gridStep))
        return;
    m_gridStep = step;
    m_snapEngine.setGridStep(step);
    invalidateViewPictures(QRectF());
    update();
}

void MarkScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, kBackground);
    const QRectF area = markAreaRect();
    const QRectF frame = area.adjusted(-kFrameMarginMM, -kFrameMarginMM, kFrameMarginMM, kFrameMarginMM);
    if (!rect.intersects(frame))
        return;
    painter->fillRect(area.translated(kShadowOffsetMM, kShadowOffsetMM), kShadow);
    painter->fillRect(area, Qt::white);

    if (m_gridVisible && m_gridStep > 0) {
        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
        const double e = std::abs(painter->worldTransform().m11());
        double step = m_gridStep;
        if (e > 0) {
            while (step * e < kMinGridSpacingPx)
                step *= 10;
            while (step * e > kMaxGridSpacingPx)
                step /= 10;
        }
        // What the painter's clip leaves open, with room for a line's
        // antialiased edge.
        const double margin = e > 0 ? 2.0 / e : 0.0;
        const QRectF shown = painter->clipBoundingRect().adjusted(-margin, -margin, margin, margin);
        painter->setPen(cosmeticPen(kFineGrid, 1));
        drawGrid(painter, area, step, shown);
        painter->setPen(cosmeticPen(kCoarseGrid, 0));
        drawGrid(painter, area, step * kCoarseGridFactor, shown);
        painter->restore();
    }
    painter->setPen(cosmeticPen(kBorder, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(area);
}
