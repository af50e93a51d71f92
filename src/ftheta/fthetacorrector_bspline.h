#pragma once

#include "ftheta/fthetacorrector.h"

#include <QList>

// Interpolating bicubic B-spline surface (C²) through the grid's measured
// errors, evaluated into the table's 256 x 256 lookup table; the control net
// is kept in the algorithm data ("ctrlPts", "cols", "rows"). Needs a grid of
// at least 4 x 4.
class FThetaCorrectorBSpline : public FThetaCorrector
{
public:
    ~FThetaCorrectorBSpline() override = default;

    QString algorithmId() const override;
    QString displayName() const override;
    QString description() const override;
    bool needsLut() const override;
    bool build(FThetaTable& table, const std::function<QPointF(QPointF const&)>& map) override;
    QPointF lookup(const FThetaTable& table, double x, double y) const override;

    // Clamped uniform cubic knot vector of n + 4 values for n control values.
    static QList<double> makeKnots(int n);
    // Cubic basis function i at t (Cox-de Boor); t = 1 counts in the last span.
    static double basis(int i, double t, const QList<double>& knots);
    static QPointF eval2D(const QList<QPointF>& ctrl, int nu, int nv, const QList<double>& knotsU,
                          const QList<double>& knotsV, double u, double v);
    // Control values of the cubic spline through `values` at l / (n - 1);
    // empty for three values or fewer, or a singular system.
    static QList<double> interp1D(const QList<double>& values);
    static QList<double> solveLinearSystem(QList<QList<double>> a, QList<double> b);
};
