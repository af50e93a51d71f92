#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHash>

class MarkShape;
class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

// Edits the parameters of one rectangle, circle, line or regular polygon
// numerically. It reads the shape once; applyTo writes the edited values
// back through the shape's setters (the caller records the undo step).
class ShapeEditDialog : public QDialog
{
    // Texts in their own context, without a meta-object of their own.
    Q_DECLARE_TR_FUNCTIONS(ShapeEditDialog)

public:
    enum class Page { None, Rect, Circle, Line, Polygon };

    ShapeEditDialog(MarkShape* shape, QWidget* parent = nullptr);

    bool isValid() const { return m_page != Page::None; }
    Page page() const { return m_page; }
    void applyTo(MarkShape* shape) const;

    void onUniformCornerToggled(bool on);
    void onUniformCornerValueChanged(double value);
    void refreshCornerLimits();

private:
    void buildRectPage(MarkShape* shape);
    void buildCirclePage(MarkShape* shape);
    void buildLinePage(MarkShape* shape);
    void buildPolygonPage(MarkShape* shape);
    // A box shows its value rounded to its decimals and clamped to its range.
    // Remembers what it was filled with, so a box the user left alone gives
    // back the stored value, not the rounded one.
    QDoubleSpinBox* remember(QDoubleSpinBox* box, double stored);
    // Notes what every remembered box shows once the page is complete.
    void captureShown();
    bool touched(const QDoubleSpinBox* box) const;
    // The stored value for an untouched box, else the box's value / factor.
    double valueOf(const QDoubleSpinBox* box, double factor) const;

    struct Stored
    {
        double shown = 0.0; // the box's value right after it was filled
        double stored = 0.0; // the parameter it stands for, unscaled
    };

    Page m_page = Page::None;
    QDoubleSpinBox* m_rectW = nullptr;
    QDoubleSpinBox* m_rectH = nullptr;
    QCheckBox* m_uniformCorner = nullptr;
    QDoubleSpinBox* m_uniformRadius = nullptr;
    QDoubleSpinBox* m_cornerTL = nullptr;
    QDoubleSpinBox* m_cornerTR = nullptr;
    QDoubleSpinBox* m_cornerBR = nullptr;
    QDoubleSpinBox* m_cornerBL = nullptr;
    QDoubleSpinBox* m_circleCx = nullptr;
    QDoubleSpinBox* m_circleCy = nullptr;
    QDoubleSpinBox* m_circleR = nullptr;
    QDoubleSpinBox* m_lineX1 = nullptr;
    QDoubleSpinBox* m_lineY1 = nullptr;
    QDoubleSpinBox* m_lineX2 = nullptr;
    QDoubleSpinBox* m_lineY2 = nullptr;
    QSpinBox* m_polySides = nullptr;
    QDoubleSpinBox* m_polyW = nullptr;
    QDoubleSpinBox* m_polyH = nullptr;
    QDoubleSpinBox* m_polyStartAngle = nullptr;
    QCheckBox* m_polyRegular = nullptr;
    QDoubleSpinBox* m_polyCx = nullptr;
    QDoubleSpinBox* m_polyCy = nullptr;
    QCheckBox* m_polyStar = nullptr;
    QDoubleSpinBox* m_polyInner = nullptr;
    QHash<const QDoubleSpinBox*, Stored> m_stored;
};
