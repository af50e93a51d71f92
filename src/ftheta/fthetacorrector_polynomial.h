#pragma once

#include "ftheta/fthetacorrector.h"

#include <QList>

// Least-squares polynomial (order 1 to 3, by the number of measured points)
// of the measured errors, evaluated directly for every point; it also
// extrapolates beyond the measured area. Coefficients live in the table's
// algorithm data ("coeffsX", "coeffsY", "order").
class FThetaCorrectorPolynomial : public FThetaCorrector
{
public:
    ~FThetaCorrectorPolynomial() override = default;

    QString algorithmId() const override;
    QString displayName() const override;
    QString description() const override;
    bool needsLut() const override;
    bool build(FThetaTable& table, const std::function<QPointF(QPointF const&)>& map) override;
    QPointF lookup(const FThetaTable& table, double x, double y) const override;

    // The ten basis terms 1, u, v, u², uv, v², u³, u²v, uv², v³ at u = x / max(1e-9, sx), v = y / max(1e-9, sy).
    static void basisRow(double x, double y, double sx, double sy, double* out);
    static double evalPoly(const QList<double>& coeffs, double x, double y, double sx, double sy);
    // Least squares of a·c = b over the first n columns of a (QR by modified
    // Gram-Schmidt); empty when a column depends on the ones before it.
    static QList<double> solveLeastSquares(const QList<QList<double>>& a, const QList<double>& b,
                                           int n);
};
