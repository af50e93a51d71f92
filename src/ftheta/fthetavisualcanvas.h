#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <memory>

class FThetaTable;

// The drawing area of the correction visualisation: every measured point of
// a table as a grey dot at its nominal place and an arrow to where its mark
// landed, grown by the animation progress. Wheel zoom, drag pan, double
// click reset, hover tooltip; it also computes the error statistics.
class FThetaVisualCanvas : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.15;
    static constexpr double kMinZoom = 0.2;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kHoverRadiusPx = 12.0;

    explicit FThetaVisualCanvas(QWidget* parent = nullptr);
    ~FThetaVisualCanvas() override;

    void setTable(std::shared_ptr<FThetaTable> table);
    void setProgress(double p);
    double progress() const { return m_progress; }
    void resetView();
    double zoom() const { return m_zoom; }
    QPointF toScreen(double x, double y) const;
    QPointF fromScreen(const QPoint& pos) const;
    int hitTest(const QPoint& pos) const;
    int hoverIndex() const { return m_hoverIndex; }
    // The tooltip text of a measure point.
    QString hoverText(int index) const;

    double rms() const { return m_rms; }
    double maxErr() const { return m_maxErr; }
    double rmsX() const { return m_rmsX; }
    double rmsY() const { return m_rmsY; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void computeStats();
    double scale() const { return m_baseScale * m_zoom; }
    void updateBaseScale();

    std::shared_ptr<FThetaTable> m_table;
    double m_zoom = 1.0;
    QPointF m_pan;
    double m_baseScale = 1.0;
    double m_progress = 1.0;
    int m_hoverIndex = -1;
    QPoint m_mousePos;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPointF m_panAtPress;
    double m_fieldW = 100.0;
    double m_fieldH = 100.0;
    double m_rms = 0.0;
    double m_maxErr = 0.0;
    double m_rmsX = 0.0;
    double m_rmsY = 0.0;
};
