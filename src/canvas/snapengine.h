#pragma once

#include <QPointF>
#include <QtGlobal>

class MarkDocument;

// Pulls a point given by the user onto something nearby: a point of an
// object (a control point or a text-box corner), an object's centre, or the
// nearest grid point. Object points always win over the grid. The tolerance
// is in screen pixels, so snapping feels the same at every zoom.
class SnapEngine
{
public:
    enum Kind : int { None = 0, Grid = 1, Endpoint = 2, Center = 3 };

    struct Result
    {
        QPointF point;
        Kind kind = None;
        quint64 objectId = 0;
    };

    static constexpr double kDefaultGridStep = 0.5; // mm
    static constexpr double kDefaultTolerancePx = 10.0;
    static constexpr double kMinViewScale = 1e-6; // px/mm
    static constexpr double kBoundsSlack = 0.001; // mm

    // viewScale in pixels per millimetre; excludeId names an object to
    // ignore (the one being dragged), 0 for none.
    Result snap(const QPointF& p, double viewScale, MarkDocument* document, quint64 excludeId) const;
    // tolerance in millimetres.
    Result snapToEndpoint(const QPointF& p, double tolerance, MarkDocument* document, quint64 excludeId) const;
    QPointF snapToGrid(const QPointF& p) const;

    bool gridEnabled() const { return m_gridEnabled; }
    bool endpointEnabled() const { return m_endpointEnabled; }
    bool centerEnabled() const { return m_centerEnabled; }
    double gridStep() const { return m_gridStep; }
    double tolerancePx() const { return m_tolerancePx; }
    void setGridEnabled(bool on) { m_gridEnabled = on; }
    void setEndpointEnabled(bool on) { m_endpointEnabled = on; }
    void setCenterEnabled(bool on) { m_centerEnabled = on; }
    // A step of 1e-6 mm or less is stored as 1e-6, so rounding never divides by zero.
    void setGridStep(double step);
    void setTolerancePx(double px) { m_tolerancePx = px; }

private:
    bool m_gridEnabled = false;
    bool m_endpointEnabled = true;
    bool m_centerEnabled = true;
    double m_gridStep = kDefaultGridStep;
    double m_tolerancePx = kDefaultTolerancePx;
};
