#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRegion>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>

// The object list's own classes, shared by the panel's source files and its
// tests.

// The object tree. Rows are moved by the tree's own mouse handling and drop
// line (no drag object, no MIME data); after a drop the callback runs.
class FlatTreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    // Drops any drag in progress; called before rows are deleted.
    void resetDragState();

    std::function<void()> rowsMovedCallback;
    // A row was painted, all of it (every column) or a part.
    std::function<void(QTreeWidgetItem* row, bool whole)> rowPaintedCallback;
    // The top-level rows the viewport shows, first and last; -1 and -2 for
    // none.
    QPair<int, int> shownRows() const;

    bool isDragging() const { return dragging; }
    int dropPosition() const { return dropRow; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPoint pressPos;
    QTreeWidgetItem* pressedItem = nullptr;
    bool dragging = false;
    int dropRow = -1; // rows go before row k; the row count puts them last; -1 = no drag
    QList<QTreeWidgetItem*> pressSelection;
    QList<QTreeWidgetItem*> dragItems;
    QRegion painting; // what the paint under way covers
};

// Selected rows in the panel's dark fill with bold light text and an accent
// strip instead of the style's highlight, and never a focus rectangle.
class IndustrialRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A check box that toggles only when its indicator square is hit, so a
// click on its text does nothing.
class IndicatorOnlyCheckBox : public QCheckBox
{
public:
    IndicatorOnlyCheckBox(const QString& text, QWidget* parent)
        : QCheckBox(text, parent)
    {
    }

protected:
    bool hitButton(const QPoint& pos) const override;
};

// A label that takes the room its row leaves it, neither more nor less, and
// ends its text with "…" where that room is too narrow; text() keeps it whole.
class ElidingLabel : public QLabel
{
public:
    ElidingLabel(const QString& text, QWidget* parent);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
