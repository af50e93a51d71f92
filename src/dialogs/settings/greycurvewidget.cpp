#include "dialogs/settings/greycurvewidget.h"

#include "controller/greycurvefile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeft = 64;
constexpr int kTop = 24;
constexpr int kRightMargin = 24;
constexpr int kBottomMargin = 72;

const QColor kCurveBlue(15, 76, 129);
const QColor kActiveOrange(255, 140, 0);
const QColor kFrameGrey(120, 120, 120);

} // namespace

GreyCurveWidget::GreyCurveWidget(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(480, 320);
    resetToDefault();
}

QSize GreyCurveWidget::sizeHint() const
{
    return QSize(760, 460);
}

void GreyCurveWidget::replacePoints(const QList<QPointF>& points)
{
    m_points = points;
    m_dragIndex = -1;
    m_hoverIndex = -1;
    update();
}

void GreyCurveWidget::resetToDefault()
{
    replacePoints(GreyCurveFile::defaultCurve(16));
    emit controlPointsChanged();
    emit editingFinished();
}

QList<QPointF> GreyCurveWidget::sampled(const GreyArray& array, int count) const
{
    const int n = std::clamp(count, kMinPoints, kMaxPoints);
    QList<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double x = i * 255.0 / (n - 1);
        points.append(QPointF(x, array[GreyCurveFile::powerByte(x)]));
    }
    return points;
}

void GreyCurveWidget::setControlPointCount(int n)
{
    n = std::clamp(n, kMinPoints, kMaxPoints);
    if (n == controlPointCount())
        return;
    replacePoints(sampled(toGreyArray(), n));
    emit controlPointsChanged();
    emit editingFinished();
}

void GreyCurveWidget::setControlPoints(const QList<QPointF>& points)
{
    if (points.size() < 2)
        return;
    QList<QPointF> adopted;
    adopted.reserve(points.size());
    for (const QPointF& p : points)
        adopted.append(QPointF(std::clamp(p.x(), 0.0, 255.0), GreyCurveFile::powerByte(p.y())));
    replacePoints(adopted);
    emit controlPointsChanged();
}

void GreyCurveWidget::fromGreyArray(const GreyArray& array, int count)
{
    replacePoints(sampled(array, count));
    emit controlPointsChanged();
}

GreyCurveWidget::GreyArray GreyCurveWidget::toGreyArray() const
{
    return GreyCurveFile::toGreyArray(m_points);
}

int GreyCurveWidget::findNearestPoint(const QPoint& pos, int radius) const
{
    int best = -1;
    qint64 bestDistance = qint64(radius) * radius;
    for (int i = 0; i < controlPointCount(); ++i) {
        const QPointF w = dataToWidget(m_points.at(i).x(), m_points.at(i).y());
        const qint64 dx = qint64(w.x()) - pos.x();
        const qint64 dy = qint64(w.y()) - pos.y();
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QPointF GreyCurveWidget::dataToWidget(double x, double y) const
{
    const double pw = width() - (kLeft + kRightMargin);
    const double ph = height() - (kTop + kBottomMargin);
    return QPointF(x / 255.0 * pw + kLeft, (1.0 - y / 255.0) * ph + kTop);
}

QPointF GreyCurveWidget::widgetToData(const QPointF& pos) const
{
    const double pw = width() - (kLeft + kRightMargin);
    const double ph = height() - (kTop + kBottomMargin);
    const double x = (pos.x() - kLeft) / pw * 255.0;
    const double y = (1.0 - (pos.y() - kTop) / ph) * 255.0;
    return QPointF(std::clamp(x, 0.0, 255.0), std::clamp(y, 0.0, 255.0));
}

void GreyCurveWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = findNearestPoint(event->position().toPoint(), kHitRadius);
    if (hit < 0)
        return;
    m_dragIndex = hit;
    update();
}

void GreyCurveWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (m_dragIndex < 0)
        return;
    m_dragIndex = -1;
    update();
    emit controlPointsChanged();
    emit editingFinished();
}

void GreyCurveWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragIndex >= 0) {
        const QPointF data = widgetToData(QPointF(pos));
        m_points[m_dragIndex].setY(GreyCurveFile::powerByte(data.y()));
        update();
        emit controlPointsChanged();
        return;
    }
    const int hover = findNearestPoint(pos, kHitRadius);
    if (hover != m_hoverIndex) {
        m_hoverIndex = hover;
        update();
    }
}

void GreyCurveWidget::leaveEvent(QEvent*)
{
    if (m_hoverIndex == -1)
        return;
    m_hoverIndex = -1;
    update();
}

void GreyCurveWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int pw = width() - (kLeft + kRightMargin);
    const int ph = height() - (kTop + kBottomMargin);
    const QRectF plot(kLeft, kTop, pw, ph);

    p.fillRect(plot, QColor(250, 250, 250));

    p.setPen(QPen(QColor(220, 220, 220), 1));
    for (int v = 0; v < 256; v += 32) {
        const QPointF gx = dataToWidget(v, 0);
        p.drawLine(QPointF(gx.x(), plot.bottom()), QPointF(gx.x(), plot.top()));
        const QPointF py = dataToWidget(0, v);
        p.drawLine(QPointF(plot.left(), py.y()), QPointF(plot.right(), py.y()));
    }

    p.setPen(QPen(kFrameGrey, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    QPolygonF line;
    for (const QPointF& pt : std::as_const(m_points))
        line << dataToWidget(pt.x(), pt.y());
    p.setPen(QPen(kCurveBlue, 2));
    p.drawPolyline(line);

    for (int i = 0; i < controlPointCount(); ++i) {
        const bool active = i == m_dragIndex || i == m_hoverIndex;
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(active ? kActiveOrange : kCurveBlue);
        const double r = active ? 6.0 : 4.5;
        p.drawEllipse(line.at(i), r, r);
    }

    const QRectF band(kLeft, height() - 64, pw, 32);
    const int cells = std::max(2, controlPointCount());
    p.setPen(Qt::NoPen);
    for (int i = 0; i < cells; ++i) {
        const int g = GreyCurveFile::powerByte((i + 0.5) * 255.0 / cells);
        const double x0 = band.left() + band.width() * i / cells;
        const double x1 = band.left() + band.width() * (i + 1) / cells;
        p.fillRect(QRectF(x0, band.top(), x1 - x0, band.height()), QColor(g, g, g));
    }
    p.setPen(QPen(kFrameGrey, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band);

    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int v = 0; v < 256; v += 32) {
        const double gx = dataToWidget(v, 0).x();
        p.drawText(QRectF(gx - 20, plot.bottom() + 2, 40, 14), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(v));
        const double py = dataToWidget(0, v).y();
        p.drawText(QRectF(18, py - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    p.drawText(QRectF(0, height() - 18, width(), 16), Qt::AlignHCenter | Qt::AlignBottom,
               tr("灰度 (0=黑 → 255=白)"));
    p.save();
    p.translate(16, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-80, -8, 160, 16), Qt::AlignCenter, tr("灰度功率值 rev_u8"));
    p.restore();
}
