/*
 * Drags top-level tree rows to a new order, paints selected rows with layer colours, and supplies
 * a check box and a label with narrowed behaviour. A press records the candidate rows, a move past
 * the drag distance turns them into a drag with a drop line, and the release takes the rows out
 * and puts them back as one block before calling the moved-rows callback. The tree also reports
 * how much of a row each paint covered, so its owner can tell what is on screen.
 */
#include "panels/graphiclistpanel_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace {

const QColor kDropLineColour(0x00, 0x78, 0xD7);
const QColor kSelectedActive(0x2B, 0x4A, 0x66);
const QColor kSelectedInactive(0x3D, 0x45, 0x4D);
const QColor kAccentActive(0x4A, 0x90, 0xC2);
const QColor kAccentInactive(0x70, 0x78, 0x80);
const QColor kSelectedText(0xE8, 0xEE, 0xF4);
constexpr int kLayerColumn = 3;
constexpr int kStripWidth = 3;

} // namespace

// ---- FlatTreeWidget -------------------------------------------------------------

void FlatTreeWidget::resetDragState()
{
    // The drop line is all a drag shows.
    const bool shown = dropRow >= 0;
    pressedItem = nullptr;
    dragging = false;
    dropRow = -1;
    pressSelection.clear();
    dragItems.clear();
    if (shown)
        viewport()->update();
}

// Leaves pressedItem and pressSelection for mouseMoveEvent to start a drag from. Buttons other
// than the left one go to the base class and leave that state untouched.
void FlatTreeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* under = itemAt(pos);
    pressSelection.clear();
    // The rows a following drag moves are the ones selected before the base
    // handling changes the selection at this press.
    if (under && under->isSelected()) {
        for (QTreeWidgetItem* row : selectedItems())
            if (indexOfTopLevelItem(row) >= 0)
                pressSelection.append(row);
    }
    QTreeWidget::mousePressEvent(event);
    pressPos = pos;
    dragging = false;
    pressedItem = itemAt(pos);
}

void FlatTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !pressedItem) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!dragging) {
        if ((pos - pressPos).manhattanLength() < QApplication::startDragDistance()) {
            event->accept(); // a tremor never extends the selection
            return;
        }
        dragging = true;
        // Pressing a row of the selection drags the whole selection; pressing an unselected row
        // left pressSelection empty, so that row goes alone.
        dragItems = pressSelection;
        pressSelection.clear();
        if (dragItems.isEmpty())
            dragItems.append(pressedItem);
    }
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        // dropRow is a gap index from 0 to the row count, not a row. With a row top of 40 and a
        // height of 20, y = 49 gives the gap above the row and y = 50 the gap below it.
        const QRect rect = visualRect(index);
        dropRow = (pos.y() - rect.top()) >= rect.height() / 2 ? index.row() + 1 : index.row();
    } else {
        dropRow = topLevelItemCount();
    }
    viewport()->update();
    event->accept();
}

void FlatTreeWidget::paintEvent(QPaintEvent* event)
{
    // Held only while the base class paints, because drawRow, called from in there, compares each
    // row with this region.
    painting = event->region();
    QTreeWidget::paintEvent(event);
    painting = QRegion();
    if (dropRow < 0 || !viewport())
        return;
    const int count = topLevelItemCount();
    // Used for an empty list, where no row can give the line its position.
    int y = 2;
    if (count > 0) {
        const bool below = dropRow >= count;
        const QRect rect = visualItemRect(topLevelItem(below ? count - 1 : dropRow));
        if (rect.right() < rect.left() || rect.bottom() < rect.top())
            return;
        y = below ? rect.bottom() : rect.top();
    }
    QPainter painter(viewport());
    painter.setPen(QPen(kDropLineColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, y, viewport()->width(), y);
}

void FlatTreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    // Child rows are not reported. The row is cut to the viewport first, so one half scrolled out
    // still counts as whole when its visible part is painted.
    if (rowPaintedCallback && !index.parent().isValid()) {
        // All of it when the paint covers the row across the viewport.
        const QRect row = QRect(0, option.rect.top(), viewport()->width(), option.rect.height()) & viewport()->rect();
        rowPaintedCallback(itemFromIndex(index), (painting & row) == QRegion(row));
    }
}

// First and last visible top-level row, both inclusive. The pair {-1, -2} is an empty range: a
// loop from first to last runs zero times. When the rows end above the viewport's bottom edge, the
// last row of the list closes the range.
QPair<int, int> FlatTreeWidget::shownRows() const
{
    const int count = topLevelItemCount();
    if (count == 0)
        return {-1, -2};
    const QModelIndex first = indexAt(QPoint(0, 0));
    const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    if (!first.isValid())
        return {-1, -2};
    return {first.row(), last.isValid() ? last.row() : count - 1};
}

void FlatTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A plain click ends in the base class; a release that ends a drag does not reach it.
    if (!dragging) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // The drop is carried on in locals and the members are cleared first, since taking rows out
    // below emits model signals that other code may answer.
    const int target = dropRow;
    dragging = false;
    dropRow = -1;
    const QList<QTreeWidgetItem*> taken = std::exchange(dragItems, {});

    QList<int> rows;
    for (QTreeWidgetItem* row : taken) {
        const int index = indexOfTopLevelItem(row);
        if (index >= 0)
            rows.append(index);
    }
    if (rows.isEmpty()) {
        pressedItem = nullptr;
        viewport()->update();
        event->accept();
        return;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Dragged rows above the drop position leave from above it.
    const int above = int(std::count_if(rows.cbegin(), rows.cend(), [target](int r) { return r < target; }));
    // Dragging rows 1 and 3 of 0 to 4 to gap 4 gives above = 2 and insertAt = 2, so the list
    // becomes 0, 2, 1, 3, 4.
    int insertAt = qMax(target - above, 0);

    QList<QTreeWidgetItem*> moved;
    // From the bottom up, so that each removal leaves the smaller indexes valid; prepending
    // restores the top-down order.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        moved.prepend(takeTopLevelItem(*it));
    insertAt = qBound(0, insertAt, topLevelItemCount());
    for (int i = 0; i < moved.size(); ++i)
        insertTopLevelItem(insertAt + i, moved.at(i));

    clearSelection();
    for (QTreeWidgetItem* row : std::as_const(moved))
        row->setSelected(true);
    // NoUpdate moves the current row without replacing the selection just made.
    setCurrentItem(moved.first(), 0, QItemSelectionModel::NoUpdate);

    pressedItem = nullptr;
    pressSelection.clear();
    viewport()->update();
    if (rowsMovedCallback)
        rowsMovedCallback();
    event->accept();
}

// ---- IndustrialRowDelegate --------------------------------------------------------

void IndustrialRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    // The filled copy serves only the selected look; an unselected row gets the untouched option,
    // as the base class fills its own.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (!(opt.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool active = opt.state & QStyle::State_Active;
    painter->fillRect(opt.rect, active ? kSelectedActive : kSelectedInactive);
    const QRect strip(opt.rect.left(), opt.rect.top(), kStripWidth, opt.rect.height());
    if (index.column() == kLayerColumn) {
        const QColor layer = opt.backgroundBrush.color();
        // A layer cell without a usable background colour keeps just the selection fill, with no
        // strip.
        if (opt.backgroundBrush.style() != Qt::NoBrush && layer.isValid()) {
            if (layer.alpha() > 0) {
                QColor wash = layer;
                // 102 of 255 is 40 percent, so the selection colour still shows through the
                // layer's. The strip drawn afterwards is opaque, whatever alpha the model's colour
                // has.
                wash.setAlpha(102);
                painter->fillRect(opt.rect, wash);
            }
            QColor solid = layer;
            solid.setAlpha(255);
            painter->fillRect(strip, solid);
        }
    } else {
        painter->fillRect(strip, active ? kAccentActive : kAccentInactive);
    }
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        opt.palette.setColor(group, QPalette::Text, kSelectedText);
        opt.palette.setColor(group, QPalette::HighlightedText, kSelectedText);
    }
    opt.font.setWeight(QFont::Bold);
    // Without the brush and the two state flags the style draws only the cell's content; otherwise
    // it would paint its own background or highlight over the fills above.
    opt.backgroundBrush = QBrush();
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

// ---- IndicatorOnlyCheckBox ----------------------------------------------------------

bool IndicatorOnlyCheckBox::hitButton(const QPoint& pos) const
{
    // Only the indicator square takes clicks; the caption beside it does not toggle the box.
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this).contains(pos);
}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // The layout ignores the text's width, so a long text cannot widen the panel. It works
    // together with the zero minimum width below.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // Shortened anew at each paint for the current width; text() keeps the full string.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
