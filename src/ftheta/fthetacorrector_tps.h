#pragma once

#include "ftheta/fthetacorrector.h"

#include <QList>

// Thin-plate spline through the measured points (three or more, not on one
// line; no complete grid needed), evaluated directly for every point. The
// spline lives in the table's algorithm data ("count", "points", "weights",
// "affine").
class FThetaCorrectorTPS : public FThetaCorrector
{
public:
    ~FThetaCorrectorTPS() override = default;

    QString algorithmId() const override;
    QString displayName() const override;
    QString description() const override;
    bool needsLut() const override;
    bool build(FThetaTable& table, const std::function<QPointF(QPointF const&)>& map) override;
    QPointF lookup(const FThetaTable& table, double x, double y) const override;

    // U(r) = r² ln r, 0 below r = 1e-12.
    static double kernel(double r);
    static QList<double> solveLinearSystem(QList<QList<double>> a, QList<double> b);
};
