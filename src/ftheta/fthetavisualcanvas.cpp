/*
 * Draws a table's filled nodes as arrows from nominal to measured position on a view that can be
 * zoomed, dragged and hovered. toScreen and fromScreen convert between field mm and widget pixels
 * from base scale, zoom and pan, and both painting and hit testing rely on them. setTable copies
 * the field size and works out the statistics, so it must be called again after the table changes.
 * Mouse and wheel handlers only change the view state and request a repaint; paintEvent draws from
 * that state.
 */
#include "ftheta/fthetavisualcanvas.h"

#include "ftheta/fthetatable.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

const QColor kBgTop(0x0f172a);
const QColor kBgBottom(0x1e293b);
// A colour built from one hex number is opaque; the four-channel form sets an alpha of 120 out of
// 255, so the background shows through the lines.
const QColor kGridLine(0x33, 0x41, 0x55, 120);
const QColor kTheoryDot(0x94a3b8);
const QColor kRealDot(0xef4444);
const QColor kArrow(0x60a5fa);
const QColor kHoverRing(0xfacc15);
const QColor kTextMain(0xe2e8f0);
const QColor kTextMuted(0x94a3b8);

double length(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

FThetaVisualCanvas::FThetaVisualCanvas(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(500, 500);
    // Without tracking, Qt sends move events only while a button is held, and hovering over a node
    // would go unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
}

FThetaVisualCanvas::~FThetaVisualCanvas() = default;

void FThetaVisualCanvas::setTable(std::shared_ptr<FThetaTable> table)
{
    m_table = std::move(table);
    if (m_table) {
        // At least 1 mm, because updateBaseScale divides by both sizes. With a null table the
        // previous size stays and the statistics drop to zero.
        m_fieldW = std::max(1.0, m_table->fieldWidth);
        m_fieldH = std::max(1.0, m_table->fieldHeight);
    }
    computeStats();
    update();
}

void FThetaVisualCanvas::setProgress(double p)
{
    // The test for p > 0 also sends NaN to 0; 1.5 becomes 1.
    m_progress = p > 0 ? std::min(p, 1.0) : 0.0;
    update();
}

void FThetaVisualCanvas::resetView()
{
    m_zoom = 1.0;
    m_pan = QPointF();
    update();
}

// Fits the field with 60 px free on each side and takes the tighter axis, so both share one scale.
// A 500 x 500 widget gives 3.8 px per mm for a 100 x 100 mm field and 1.9 for 200 x 100. The lower
// limit keeps the scale positive when the widget is smaller than the margins.
void FThetaVisualCanvas::updateBaseScale()
{
    m_baseScale = std::max(0.001, std::min((width() - 120) / m_fieldW, (height() - 120) / m_fieldH));
}

// The pan is in mm, so it is multiplied by the scale too. Larger field y is drawn higher, while a
// positive pan y moves the picture down. At 3.8 px per mm without pan in a 500 x 500 widget, (10,
// 10) lands at (288, 212).
QPointF FThetaVisualCanvas::toScreen(double x, double y) const
{
    const double s = scale();
    return QPointF(width() / 2.0 + m_pan.x() * s + x * s, height() / 2.0 + m_pan.y() * s - y * s);
}

// The exact inverse of toScreen; any change of sign or pan there must be made here and in
// wheelEvent too. A scale near zero gives the origin.
QPointF FThetaVisualCanvas::fromScreen(const QPoint& pos) const
{
    const double s = scale();
    if (s < 1e-9)
        return QPointF();
    return QPointF((pos.x() - width() / 2.0 - m_pan.x() * s) / s, -(pos.y() - height() / 2.0 - m_pan.y() * s) / s);
}

void FThetaVisualCanvas::computeStats()
{
    // Cleared before the early returns, so a null table or one without filled nodes shows zeros.
    // One node off by 0.3 and 0.4 mm gives m_rmsX 0.3, m_rmsY 0.4 and m_rms 0.5.
    m_rms = m_maxErr = m_rmsX = m_rmsY = 0.0;
    if (!m_table)
        return;
    int n = 0;
    double sum = 0, sumX = 0, sumY = 0;
    for (const FThetaTable::MeasurePoint& m : m_table->measures) {
        if (!m.filled)
            continue;
        const double dx = m.realX - m.theoX;
        const double dy = m.realY - m.theoY;
        sumX += dx * dx;
        sumY += dy * dy;
        sum += dx * dx + dy * dy;
        m_maxErr = std::max(m_maxErr, std::sqrt(dx * dx + dy * dy));
        ++n;
    }
    if (n == 0)
        return;
    m_rms = std::sqrt(sum / n);
    m_rmsX = std::sqrt(sumX / n);
    m_rmsY = std::sqrt(sumY / n);
}

int FThetaVisualCanvas::hitTest(const QPoint& pos) const
{
    if (!m_table)
        return -1;
    int best = -1;
    // Starting at the radius with a strict comparison finds the nearest node inside it; on a tie
    // the earlier one stays. Measured positions are tested, whatever m_progress is.
    double bestDistance = kHoverRadiusPx;
    for (qsizetype i = 0; i < m_table->measures.size(); ++i) {
        const FThetaTable::MeasurePoint& m = m_table->measures.at(i);
        if (!m.filled)
            continue;
        const double d = length(toScreen(m.realX, m.realY) - QPointF(pos));
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

QString FThetaVisualCanvas::hoverText(int index) const
{
    if (!m_table || index < 0 || index >= m_table->measures.size())
        return QString();
    const FThetaTable::MeasurePoint& m = m_table->measures.at(index);
    const double dx = m.realX - m.theoX;
    const double dy = m.realY - m.theoY;
    // Each arg() call fills the lowest-numbered marker left, so the calls must stay in the order
    // %1 to %9.
    return tr("点 %1-%2\n理论  (%3, %4) mm\n实测  (%5, %6) mm\n偏差  ΔX=%7  ΔY=%8\n      |Δ| = %9 mm")
        .arg(m.col)
        .arg(m.row)
        .arg(m.theoX, 0, 'f', 3)
        .arg(m.theoY, 0, 'f', 3)
        .arg(m.realX, 0, 'f', 3)
        .arg(m.realY, 0, 'f', 3)
        .arg(dx, 0, 'f', 3)
        .arg(dy, 0, 'f', 3)
        .arg(std::hypot(dx, dy), 0, 'f', 3);
}

void FThetaVisualCanvas::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    // A horizontal scroll changes nothing.
    if (dy == 0) {
        event->accept();
        return;
    }
    // The widget may have been resized since the last paint, and the position before and after the
    // zoom must rest on the same base scale.
    updateBaseScale();
    const QPoint p = event->position().toPoint();
    const QPointF before = fromScreen(p);
    m_zoom = std::clamp(dy > 0 ? m_zoom * kZoomStep : m_zoom / kZoomStep, kMinZoom, kMaxZoom);
    const double s = scale();
    // Solves toScreen for the pan that keeps the field point under the cursor in place. With the
    // cursor 95 px right of the centre, going from 3.8 to 4.75 px per mm moves that distance from
    // 25 to 20 mm, so an unpanned view gets a pan x of -5. At a zoom limit the pan stays the same.
    m_pan = QPointF((p.x() - width() / 2.0) / s - before.x(), (p.y() - height() / 2.0) / s + before.y());
    update();
    event->accept();
}

void FThetaVisualCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressPos = event->position().toPoint();
    m_panAtPress = m_pan;
    setCursor(Qt::ClosedHandCursor);
}

void FThetaVisualCanvas::mouseMoveEvent(QMouseEvent* event)
{
    m_mousePos = event->position().toPoint();
    if (m_dragging) {
        const double s = scale();
        // The offset is taken from the press point each time, so rounding does not add up over a
        // drag. 38 px at 3.8 px per mm move the view by 10 mm.
        if (s > 1e-9)
            m_pan = m_panAtPress + QPointF(m_mousePos - m_pressPos) / s;
        update();
        return;
    }
    const int hit = hitTest(m_mousePos);
    // On the same node a repaint is still needed, because the info box follows the mouse; over
    // empty space nothing changes.
    if (hit == m_hoverIndex) {
        if (hit >= 0)
            update();
        return;
    }
    m_hoverIndex = hit;
    setCursor(hit >= 0 ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    update();
}

void FThetaVisualCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    // Hovering is not updated during a drag, so the cursor goes by the node found before it began.
    setCursor(m_hoverIndex >= 0 ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void FThetaVisualCanvas::mouseDoubleClickEvent(QMouseEvent*)
{
    resetView();
}

void FThetaVisualCanvas::leaveEvent(QEvent*)
{
    const bool had = m_hoverIndex >= 0;
    m_hoverIndex = -1;
    if (had)
        update();
}

void FThetaVisualCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kBgTop);
    gradient.setColorAt(1, kBgBottom);
    p.fillRect(rect(), gradient);
    // Must come before the first toScreen below, so that a resized widget is drawn at its new
    // scale.
    updateBaseScale();

    if (!m_table || m_table->measures.isEmpty()) {
        QFont font = p.font();
        font.setPointSize(12);
        p.setFont(font);
        p.setPen(kTextMuted);
        p.drawText(rect(), Qt::AlignCenter, tr("暂无数据"));
        return;
    }

    const QRectF field = QRectF(toScreen(-m_fieldW / 2, m_fieldH / 2), toScreen(m_fieldW / 2, -m_fieldH / 2))
                             .normalized();
    p.setPen(QPen(QColor(0x475569), 1.5));
    p.setBrush(QColor(0x1e, 0x29, 0x3b, 80));
    p.drawRoundedRect(field, 6, 6);

    QFont small = p.font();
    small.setPointSize(9);
    p.setFont(small);
    p.setPen(kTextMuted);
    const QString label = QStringLiteral("%1 × %2 mm").arg(m_fieldW, 0, 'f', 1).arg(m_fieldH, 0, 'f', 1);
    const QRectF labelBox(field.left(), field.top(), field.width(), field.height() - 4);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignBottom, label);

    p.setPen(QPen(kGridLine, 1));
    p.setBrush(Qt::NoBrush);
    const int cols = m_table->gridCols;
    const int rows = m_table->gridRows;
    if (cols > 1) {
        for (int i = 0; i < cols; ++i) {
            // Lines divide the whole field: 5 columns on 100 mm stand at -50, -25, 0, 25 and 50.
            // The check above keeps the divisor from being zero for a single column.
            const double x = i * m_fieldW / (cols - 1) - m_fieldW / 2;
            p.drawLine(toScreen(x, m_fieldH / 2), toScreen(x, -m_fieldH / 2));
        }
    }
    if (rows > 1) {
        for (int j = 0; j < rows; ++j) {
            const double y = j * m_fieldH / (rows - 1) - m_fieldH / 2;
            p.drawLine(toScreen(-m_fieldW / 2, y), toScreen(m_fieldW / 2, y));
        }
    }

    for (qsizetype i = 0; i < m_table->measures.size(); ++i) {
        const FThetaTable::MeasurePoint& m = m_table->measures.at(i);
        if (!m.filled)
            continue;
        const QPointF t = toScreen(m.theoX, m.theoY);
        const QPointF r = toScreen(m.realX, m.realY);
        // The tip moves from the nominal position at progress 0 to the measured one at 1.
        const QPointF e = t + (r - t) * m_progress;
        p.setPen(Qt::NoPen);
        p.setBrush(kTheoryDot);
        p.drawEllipse(t, 3, 3);
        const double len = length(e - t);
        // Shorter offsets show the nominal dot alone: at 3.8 px per mm an error of 0.3 mm is 1.14
        // px and gets no arrow, 0.5 mm is 1.9 px and does.
        if (len > 1.5) {
            p.setPen(QPen(kArrow, 2));
            p.drawLine(t, e);
            // The head is 6 px long, so a shorter shaft would not reach its base. u points along
            // the arrow and n sideways, which makes the base 6 px wide.
            if (len > 6) {
                const QPointF u = (e - t) / len;
                const QPointF b = e - 6 * u;
                const QPointF n = 3 * QPointF(-u.y(), u.x());
                QPainterPath head;
                head.setFillRule(Qt::OddEvenFill);
                head.addPolygon(QPolygonF({e, b + n, b - n}));
                head.closeSubpath();
                p.fillPath(head, kArrow);
            }
            p.setPen(QPen(QColor(0x7f1d1d), 1.2));
            p.setBrush(kRealDot);
            p.drawEllipse(e, 4.5, 4.5);
        }
        if (int(i) == m_hoverIndex) {
            p.setPen(QPen(kHoverRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(e, 10, 10);
        }
    }

    // setTable does not reset the hover index, so it may lie beyond the end of a smaller new
    // table.
    if (m_hoverIndex < 0 || m_hoverIndex >= m_table->measures.size())
        return;
    const QString text = hoverText(m_hoverIndex);
    // Measured with the same font and wrap flag as the drawing below; the added 16 and 12 px are
    // the padding of 8 and 6 px on each side.
    const QRect bounds = p.boundingRect(QRect(0, 0, 260, 200), Qt::TextWordWrap, text);
    const QSize size(bounds.width() + 16, bounds.height() + 12);
    QPoint topLeft = m_mousePos + QPoint(14, 14);
    // Flips the box to the other side of the mouse where it would cross the edge: at x 400 in a
    // 500 px widget, a 150 px box would end at 564 and starts at 236 instead.
    if (topLeft.x() + size.width() > width())
        topLeft.setX(m_mousePos.x() - 14 - size.width());
    if (topLeft.y() + size.height() > height())
        topLeft.setY(m_mousePos.y() - 14 - size.height());
    const QRect box(topLeft, size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0f, 0x17, 0x2a, 235));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(QPen(QColor(0x94a3b8), 1));
    p.drawRect(box);
    p.setPen(kTextMain);
    p.drawText(box.adjusted(8, 6, -8, -6), Qt::TextWordWrap, text);
}
