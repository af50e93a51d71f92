#pragma once

#include "settings/appsettings.h"

#include <QList>
#include <QPointF>
#include <QWidget>

// The editable transfer curve from grey level (x, 0 = black) to laser power
// byte (y), both 0..255: a polyline through control points that the operator
// drags up and down. editingFinished() means the user changed the curve and
// it is to be applied; loading points only emits controlPointsChanged().
class GreyCurveWidget : public QWidget
{
    Q_OBJECT

public:
    using GreyArray = AppSettings::GreyArray;
    static constexpr int kMinPoints = 2;
    static constexpr int kMaxPoints = 33;
    static constexpr int kHitRadius = 12;

    explicit GreyCurveWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    QList<QPointF> controlPoints() const { return m_points; }
    int controlPointCount() const { return int(m_points.size()); }

    void resetToDefault();
    void setControlPointCount(int n);
    void setControlPoints(const QList<QPointF>& points);
    void fromGreyArray(const GreyArray& array, int count);
    GreyArray toGreyArray() const;
    int findNearestPoint(const QPoint& pos, int radius) const;
    QPointF dataToWidget(double x, double y) const;
    QPointF widgetToData(const QPointF& pos) const;

signals:
    void controlPointsChanged();
    void editingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void replacePoints(const QList<QPointF>& points);
    QList<QPointF> sampled(const GreyArray& array, int count) const;

    QList<QPointF> m_points;
    int m_dragIndex = -1;
    int m_hoverIndex = -1;
};
