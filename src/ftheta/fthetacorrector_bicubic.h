#pragma once

#include "ftheta/fthetacorrector.h"

// Interpolates the grid's measured errors with Catmull-Rom weights over the
// sixteen surrounding nodes into the table's 256 x 256 lookup table.
class FThetaCorrectorBicubic : public FThetaCorrector
{
public:
    ~FThetaCorrectorBicubic() override = default;

    QString algorithmId() const override;
    QString displayName() const override;
    QString description() const override;
    bool needsLut() const override;
    bool build(FThetaTable& table, const std::function<QPointF(QPointF const&)>& map) override;
    QPointF lookup(const FThetaTable& table, double x, double y) const override;

    static void catmullRomWeights(double t, double& w0, double& w1, double& w2, double& w3);
    // Error (mm) at (u, v), both -1..1 over the whole field.
    static QPointF sampleOffsetBicubic(const FThetaTable& table, double u, double v);
};
