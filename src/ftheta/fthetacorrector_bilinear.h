#pragma once

#include "ftheta/fthetacorrector.h"

// Interpolates the grid's measured errors bilinearly between the four
// surrounding nodes into the table's 256 x 256 lookup table.
class FThetaCorrectorBilinear : public FThetaCorrector
{
public:
    ~FThetaCorrectorBilinear() override = default;

    QString algorithmId() const override;
    QString displayName() const override;
    QString description() const override;
    bool needsLut() const override;
    bool build(FThetaTable& table, const std::function<QPointF(QPointF const&)>& map) override;
    QPointF lookup(const FThetaTable& table, double x, double y) const override;

    // Error (mm) at (u, v), both -1..1 over the whole field.
    static QPointF sampleOffset(const FThetaTable& table, double u, double v);
};
