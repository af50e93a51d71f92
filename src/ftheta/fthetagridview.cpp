/*
 * Draws the measuring points of a correction table at their nominal positions, coloured by the
 * size of their error, and lets the user pick one. setTable caches the bounds of the table, and
 * mapping derives scale and offsets from them and the current widget size on each call, so
 * resizing needs no extra step. Painting and hit testing share toPixel, which keeps clicks in line
 * with what is drawn. Mouse handlers change just the selected or hovered index and request a
 * repaint; a press on a node also reports its index through the callback.
 */
#include "ftheta/fthetagridview.h"

#include "ftheta/fthetatable.h"
#include "ftheta/gridextent.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The view's texts share the general context, it has no meta-object.
QString trView(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

double nodeError(const FThetaTable::MeasurePoint& p)
{
    return std::hypot(p.realX - p.theoX, p.realY - p.theoY);
}

// Distinct values in node order; two within 1e-4 mm count as one.
void collectDistinct(QList<double>& values, double v)
{
    // A value is compared with those already kept, so the first of a close group stays: 10
    // followed by 10.00005 leaves 10.
    for (double known : values)
        if (std::abs(known - v) < 1e-4)
            return;
    values.append(v);
}

const QColor kUnfilledOutline(0x96, 0xA2, 0xB2);

} // namespace

FThetaGridView::FThetaGridView(QWidget* parent)
    : QWidget(parent)
{
}

FThetaGridView::~FThetaGridView()
{
    pointSelectedCallback = nullptr;
    m_table.reset();
}

void FThetaGridView::setTable(std::shared_ptr<FThetaTable> table)
{
    m_table = std::move(table);
    // Both indices point into the old table's list and mean nothing in the new one.
    m_selectedIndex = -1;
    m_hoverIndex = -1;
    // The bounds are a cached copy, so they must be computed again if points move within the same
    // table.
    recomputeBounds();
    update();
}

void FThetaGridView::recomputeBounds()
{
    const GridExtent e = GridExtent::fromTable(m_table.get());
    m_minX = e.minX;
    m_maxX = e.maxX;
    m_minY = e.minY;
    m_maxY = e.maxY;
}

FThetaGridView::Mapping FThetaGridView::mapping() const
{
    const double usableW = width() - 2 * kMarginPx;
    const double usableH = height() - 2 * kMarginPx;
    Mapping m;
    // A single column or row has no extent; the lower limit avoids dividing by zero.
    m.spanX = std::max(m_maxX - m_minX, 1e-6);
    m.spanY = std::max(m_maxY - m_minY, 1e-6);
    // The smaller scale fits both directions and keeps millimetres equal in x and y. For 100 x 50
    // mm in 400 x 400 usable pixels it is min(4, 8) = 4, so the plot is 400 x 200 and is shifted
    // down by 100 plus the margin to centre it.
    m.scale = std::min(usableW / m.spanX, usableH / m.spanY);
    m.offX = (usableW - m.spanX * m.scale) / 2 + kMarginPx;
    m.offY = (usableH - m.spanY * m.scale) / 2 + kMarginPx;
    return m;
}

QPointF FThetaGridView::toPixel(double x, double y) const
{
    const Mapping m = mapping();
    // Pixel y grows downwards and field y upwards, so y is measured from the maximum.
    return QPointF(m.offX + (x - m_minX) * m.scale, m.offY + (m_maxY - y) * m.scale);
}

QRectF FThetaGridView::plotRect() const
{
    const Mapping m = mapping();
    return QRectF(m.offX, m.offY, m.spanX * m.scale, m.spanY * m.scale);
}

int FThetaGridView::hitTest(const QPointF& pos) const
{
    if (!m_table)
        return -1;
    // std::round takes halves away from zero.
    const QPointF mouse(std::round(pos.x()), std::round(pos.y()));
    const QList<FThetaTable::MeasurePoint>& nodes = m_table->measures;
    for (int i = 0; i < nodes.size(); ++i) {
        // The first node within the radius wins, not the nearest, so list order decides where hit
        // circles overlap.
        const QPointF d = toPixel(nodes[i].theoX, nodes[i].theoY) - mouse;
        if (std::hypot(d.x(), d.y()) <= kHitRadiusPx)
            return i;
    }
    return -1;
}

QColor FThetaGridView::errorColor(double e)
{
    // Limits are in mm and belong to the next band: exactly 0.05 gets the second colour. A NaN
    // error fails each comparison and ends up red.
    if (e < 0.05)
        return QColor(0x22, 0xC5, 0x5E);
    if (e < 0.1)
        return QColor(0x65, 0xC7, 0x4A);
    if (e < 0.2)
        return QColor(0xEA, 0xB3, 0x08);
    if (e < 0.5)
        return QColor(0xF9, 0x73, 0x16);
    return QColor(0xEF, 0x44, 0x44);
}

void FThetaGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = hitTest(event->position());
    // A press beside the nodes keeps the current selection.
    if (hit < 0)
        return;
    // Set before the callback runs, so code called from there already meets the new selection.
    // Pressing the selected node again calls it again.
    m_selectedIndex = hit;
    update();
    if (pointSelectedCallback)
        pointSelectedCallback(hit);
}

void FThetaGridView::mouseMoveEvent(QMouseEvent* event)
{
    const int hit = hitTest(event->position());
    // Repainting only when the hovered node changes avoids a full redraw for each mouse move.
    if (hit == m_hoverIndex)
        return;
    m_hoverIndex = hit;
    setCursor(hit >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void FThetaGridView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hoverIndex == -1)
        return;
    m_hoverIndex = -1;
    update();
}

void FThetaGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), QColor(0xF9, 0xFA, 0xFC));
    p.setPen(QPen(QColor(0xDB, 0xE2, 0xEC), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the one-pixel pen on whole pixels, so the border stays sharp
    // with antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);

    if (!m_table || m_table->measures.isEmpty()) {
        QFont f = p.font();
        f.setPointSize(10);
        p.setFont(f);
        p.setPen(QColor(0x96, 0x9B, 0xA5));
        p.drawText(rect(), Qt::AlignCenter, trView(QT_TRANSLATE_NOOP("QObject", "暂无校正表\n点击「新建」创建一个校正网格")));
        return;
    }
    const QList<FThetaTable::MeasurePoint>& nodes = m_table->measures;
    const QRectF plot = plotRect();

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xF7, 0xFD));
    p.drawRoundedRect(plot, 3, 3);

    // Grid lines come from the points' own coordinates rather than from a column and row count, so
    // scattered points get lines too.
    QList<double> xs;
    QList<double> ys;
    for (const FThetaTable::MeasurePoint& n : nodes) {
        collectDistinct(xs, n.theoX);
        collectDistinct(ys, n.theoY);
    }
    p.setPen(QPen(QColor(0xD6, 0xE1, 0xF1), 1));
    for (double x : xs) {
        const double px = toPixel(x, 0).x();
        p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    }
    for (double y : ys) {
        const double py = toPixel(0, y).y();
        p.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
    }
    p.setPen(QPen(QColor(0xB0, 0xC2, 0xDA), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plot, 3, 3);

    for (int i = 0; i < nodes.size(); ++i) {
        const FThetaTable::MeasurePoint& n = nodes[i];
        const QPointF c = toPixel(n.theoX, n.theoY);
        double radius = 5.5;
        double outline = 1.4;
        // Selection is tested before hover, so a node that is both is drawn as selected. The
        // translucent halo goes down first and the node is painted over it.
        if (i == m_selectedIndex) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(59, 130, 246, 70));
            p.drawEllipse(c, 14, 14);
            radius = 8;
            outline = 2.4;
        } else if (i == m_hoverIndex) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(148, 163, 184, 60));
            p.drawEllipse(c, 13, 13);
            radius = 7;
        }
        QColor fill = Qt::white;
        QColor edge = kUnfilledOutline;
        // An unfilled node stays white with a grey edge, and its measured position is not used for
        // the colour.
        if (n.filled) {
            fill = errorColor(nodeError(n));
            edge = fill.darker(150);
        }
        p.setPen(QPen(edge, outline));
        p.setBrush(fill);
        p.drawEllipse(c, radius, radius);
    }

    // The upper limit matters because the table is shared and its list may have become shorter
    // since the selection. Drawing after the node loop keeps the label above neighbouring nodes.
    if (m_selectedIndex >= 0 && m_selectedIndex < nodes.size()) {
        const FThetaTable::MeasurePoint& n = nodes[m_selectedIndex];
        const QPointF c = toPixel(n.theoX, n.theoY);
        const QString text = trView(QT_TRANSLATE_NOOP("QObject", "(%1, %2)  Δ(%3, %4)"))
                                 .arg(n.theoX, 0, 'f', 1)
                                 .arg(n.theoY, 0, 'f', 1)
                                 .arg(n.realX - n.theoX, 0, 'f', 3)
                                 .arg(n.realY - n.theoY, 0, 'f', 3);
        // The 250 px box is centred over the node and kept 4 px inside the view. With w = 600 and
        // a node at x = 580, 455 is cut to 346, so the box ends at 596. In a view too narrow for
        // it the left limit wins. Its lower edge is 20 px above the node, clear of the 14 px halo,
        // unless the top limit pushes it down.
        const QRectF box(std::max(4.0, std::min(double(w - 254), c.x() - 125)), std::max(4.0, c.y() - 42), 250,
                         22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 41, 59, 225));
        p.drawRoundedRect(box, 5, 5);
        QFont f = p.font();
        f.setPointSize(8);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(QColor(0xF8, 0xFA, 0xFC));
        p.drawText(box, Qt::AlignCenter, text);
    }

    // Size and weight are set again because the selection label may have left a bold font in the
    // painter.
    QFont axisFont = p.font();
    axisFont.setPointSize(8);
    axisFont.setWeight(QFont::Normal);
    p.setFont(axisFont);
    p.setPen(QColor(0x78, 0x84, 0x96));
    p.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("%1 mm").arg(m_maxX - m_minX, 0, 'f', 1));
    p.save();
    // After the turn, local x runs up the screen and local y to the right, so the rectangle from
    // -18 to 0 lies left of the new origin, 10 to 28 px from the plot. The restore below returns
    // the legend to widget coordinates.
    p.translate(plot.left() - 10, plot.top() + plot.height() / 2);
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -18, plot.height(), 18), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("%1 mm").arg(m_maxY - m_minY, 0, 'f', 1));
    p.restore();

    struct Entry
    {
        const char* label;
        QColor colour;
    };
    // These colours repeat values from errorColor and must be changed together with them. The
    // bands ending at 0.1 and 0.5 have no entry.
    const Entry legend[] = {{QT_TRANSLATE_NOOP("QObject", "未测"), Qt::white},
                            {"<0.05", QColor(0x22, 0xC5, 0x5E)},
                            {"<0.20", QColor(0xEA, 0xB3, 0x08)},
                            {">0.50", QColor(0xEF, 0x44, 0x44)}};
    QFont legendFont = p.font();
    legendFont.setPointSize(7);
    p.setFont(legendFont);
    // Measuring for the painter's device makes the widths match the text as drawn.
    const QFontMetricsF legendMetrics(legendFont, p.device());
    // Entries 62 px apart, or further where a label in this language is
    // longer: the next entry's dot must not cover it.
    constexpr qreal kEntryStep = 62;
    constexpr qreal kDotToNextLabel = 18; // the dot 7 px left of its label, 4 px radius, a gap
    qreal x = 24;
    for (const Entry& e : legend) {
        const QString label = trView(e.label);
        const qreal labelWidth = std::ceil(legendMetrics.horizontalAdvance(label));
        p.setPen(QPen(kUnfilledOutline, 1));
        p.setBrush(e.colour);
        p.drawEllipse(QPointF(x - 7, h - 14), 4, 4);
        p.setPen(QColor(0x78, 0x84, 0x96));
        p.drawText(QRectF(x, h - 22, qMax<qreal>(52, labelWidth), 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        // A 40 px label needs 58 and keeps the 62 px step. A 70 px label moves on by 88, which
        // puts the next dot's left edge at 77, 7 px past the text.
        x += qMax(kEntryStep, labelWidth + kDotToNextLabel);
    }
}
