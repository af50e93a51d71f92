/*
 * Paints a framed panel and fits previewPath into its middle. All the work happens in
 * paintEvent(), which reads both public fields afresh and caches nothing, so a changed field shows
 * only after the next repaint.
 */
#include "dialogs/objects/textpreviewwidget.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

constexpr double kMargin = 10.0;
constexpr double kMaxScale = 2.5;

} // namespace

TextPreviewWidget::TextPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
}

TextPreviewWidget::~TextPreviewWidget() = default;

void TextPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
    painter.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);

    if (previewPath.isEmpty()) {
        painter.setPen(QColor(0x88, 0x88, 0x88));
        painter.drawText(rect(), Qt::AlignCenter, QCoreApplication::translate("TextInputDialog", "预览文字 Aa"));
        return;
    }

    const QRectF b = previewPath.boundingRect();
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    // A one-stroke glyph ("一", "1") has no height or no width: fit it by
    // the side it has. A single point has neither and shows nothing.
    if (!(b.width() > 0.0) && !(b.height() > 0.0))
        return;
    double scale = kMaxScale;
    // The tighter side wins: a 400 x 100 path in a 300 x 120 widget gets min(2.5, 0.7, 1.0) = 0.7.
    if (b.width() > 0.0)
        scale = std::min(scale, (w - 2 * kMargin) / b.width());
    if (b.height() > 0.0)
        scale = std::min(scale, (h - 2 * kMargin) / b.height());
    // A widget no larger than its two margins, 20 pixels, leaves no room and a scale of zero or
    // less.
    if (!(scale > 0.0))
        return;

    painter.translate(w / 2.0, h / 2.0);
    painter.scale(scale, scale);
    painter.translate(-(b.x() + b.width() / 2.0), -(b.y() + b.height() / 2.0));
    if (strokeMode) {
        // The painter scales the pen too: width 2 at scale 0.5 still covers one pixel, while width
        // 1 at scale 2.5 covers 2.5.
        QPen pen(Qt::black, std::max(1.0 / scale, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
    }
    painter.drawPath(previewPath);
}
