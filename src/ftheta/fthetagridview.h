#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class FThetaTable;

// The measure grid of a correction table inside the field-size dialog: every
// node at its nominal place, coloured by its measured error, the selected node
// with an info box, the node under the mouse highlighted, axis spans and a
// legend. A left click on a node selects it and reports its index through
// pointSelectedCallback. The view never changes the table.
class FThetaGridView : public QWidget
{
public:
    static constexpr int kMarginPx = 36;
    static constexpr int kHitRadiusPx = 11;

    explicit FThetaGridView(QWidget* parent = nullptr);
    ~FThetaGridView() override;

    // Called with the node index after a left click on a node.
    std::function<void(int)> pointSelectedCallback;

    // Shows `table` (shared with the dialog); clears selection and hover.
    void setTable(std::shared_ptr<FThetaTable> table);
    const std::shared_ptr<FThetaTable>& table() const { return m_table; }
    // The span of the nodes' nominal positions (GridExtent).
    void recomputeBounds();

    int selectedIndex() const { return m_selectedIndex; }
    int hoverIndex() const { return m_hoverIndex; }
    double minX() const { return m_minX; }
    double maxX() const { return m_maxX; }
    double minY() const { return m_minY; }
    double maxY() const { return m_maxY; }

    // Field mm to widget pixels (larger y higher up), and the plot area.
    QPointF toPixel(double x, double y) const;
    QRectF plotRect() const;
    // The first node (list order) within 11 px of pos, rounded to whole
    // pixels; -1 for none.
    int hitTest(const QPointF& pos) const;
    // The dot colour of a node's error (mm); white for an unfilled node.
    static QColor errorColor(double errorMm);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Mapping
    {
        double scale = 1.0;
        double offX = 0.0;
        double offY = 0.0;
        double spanX = 1.0;
        double spanY = 1.0;
    };
    Mapping mapping() const;

    std::shared_ptr<FThetaTable> m_table;
    int m_selectedIndex = -1;
    int m_hoverIndex = -1;
    double m_minX = 0.0;
    double m_maxX = 1.0;
    double m_minY = 0.0;
    double m_maxY = 1.0;
};
