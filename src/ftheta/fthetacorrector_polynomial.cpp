/*
 * Fits the measured errors with one polynomial for x and one for y, and subtracts the fitted error
 * from a position at lookup. build turns filled points into basis rows, solves both fits, stores
 * ten coefficients per axis in the table and adds a flat parsed copy of the twenty numbers. lookup
 * prefers that copy, falls back to the stored lists, and aims at the DA centre when neither is
 * usable. Both sides scale positions by half the field size, so coefficients hold only for the
 * field size they were built with.
 */
#include "ftheta/fthetacorrector_polynomial.h"

#include "ftheta/fthetacorrector_common.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {

const QLatin1String kId("polynomial3");
const QString kCoeffsX = QStringLiteral("coeffsX");
const QString kCoeffsY = QStringLiteral("coeffsY");
const QString kOrder = QStringLiteral("order");

constexpr int kTerms = 10;

// Terms of each order: 3 (linear), 6 (quadratic), 10 (cubic).
int termsOfOrder(int order)
{
    return (order + 1) * (order + 2) / 2;
}

// The x then the y coefficients as the algorithm data hold them; false when
// either list is shorter than ten.
bool readCoefficients(const FThetaTable& table, double* out)
{
    const QVariantList cx = table.algorithmDataValue(kCoeffsX, QVariant()).toList();
    const QVariantList cy = table.algorithmDataValue(kCoeffsY, QVariant()).toList();
    if (cx.size() < kTerms || cy.size() < kTerms)
        return false;
    for (int k = 0; k < kTerms; ++k) {
        // An entry that does not convert to a number becomes 0; entries past the tenth are
        // ignored.
        out[k] = cx.at(k).toDouble();
        out[kTerms + k] = cy.at(k).toDouble();
    }
    return true;
}

double dot(const double* c, const double* basis)
{
    double s = 0;
    for (int k = 0; k < kTerms; ++k)
        s += c[k] * basis[k];
    return s;
}

} // namespace

QString FThetaCorrectorPolynomial::algorithmId() const
{
    return kId;
}

QString FThetaCorrectorPolynomial::displayName() const
{
    return QCoreApplication::translate("FThetaCorrector", "三阶多项式（适合外推）");
}

QString FThetaCorrectorPolynomial::description() const
{
    return QCoreApplication::translate("FThetaCorrector", "可幅面外推。参数少、全局光滑，适合中心对称畸变。");
}

bool FThetaCorrectorPolynomial::needsLut() const
{
    return false;
}

bool FThetaCorrectorPolynomial::build(FThetaTable& table,
                                      const std::function<QPointF(QPointF const&)>&)
{
    using namespace FThetaCommon;
    beginBuild(table, algorithmId(), false);
    if (!gridUsable(table, 0)) // scattered points: no grid
        return failBuild(table);

    // Dividing by half the field puts its edges at -1 and 1: on a 100 mm wide field, x = 25 gives
    // u = 0.5. This keeps the cubic terms comparable in size to the linear ones, which the fixed
    // pivot limit in solveLeastSquares relies on.
    const double sx = table.fieldWidth / 2;
    const double sy = table.fieldHeight / 2;
    QList<QList<double>> rows;
    QList<double> ex;
    QList<double> ey;
    for (const FThetaTable::MeasurePoint& p : table.measures) {
        if (!p.filled)
            continue;
        QList<double> row(kTerms, 0.0);
        basisRow(p.theoX, p.theoY, sx, sy, row.data());
        rows.append(row);
        ex.append(p.realX - p.theoX);
        ey.append(p.realY - p.theoY);
    }
    const qsizetype m = rows.size();
    // The starting order needs more points than unknowns: 20 for ten terms, 10 for six, 6 for
    // three. Twelve points start at order 2; five fail.
    int order = m >= 20 ? 3 : m >= 10 ? 2 : m >= 6 ? 1 : 0;
    if (order == 0)
        return failBuild(table);

    // A grid with only three distinct columns or rows cannot carry a cubic
    // term in that direction; such a fit steps down an order instead of
    // failing.
    QList<double> cx;
    QList<double> cy;
    for (; order >= 1; --order) {
        const int n = termsOfOrder(order);
        // The basis is sorted by degree, so its first n columns form the complete polynomial of
        // the lower order and the rows need no rebuilding. Both solves share the same matrix, so a
        // dependent column fails both.
        cx = solveLeastSquares(rows, ex, n);
        cy = solveLeastSquares(rows, ey, n);
        if (!cx.isEmpty() && !cy.isEmpty())
            break;
    }
    // Not even a plane could be fitted, as when the points share one x.
    if (order < 1)
        return failBuild(table);

    QVariantList vx;
    QVariantList vy;
    // readCoefficients wants ten entries, so a lower order is padded: a quadratic fit fills 0 to 5
    // and leaves 6 to 9 at zero.
    for (int k = 0; k < kTerms; ++k) {
        vx.append(k < cx.size() ? cx.at(k) : 0.0);
        vy.append(k < cy.size() ? cy.at(k) : 0.0);
    }
    table.setAlgorithmData(kCoeffsX, vx);
    table.setAlgorithmData(kCoeffsY, vy);
    table.setAlgorithmData(kOrder, order);

    QList<double> parsed(2 * kTerms);
    // Reading back what was just stored makes both lookup paths use the same numbers. The result
    // needs no test because the loop above wrote ten entries to each list.
    readCoefficients(table, parsed.data());
    table.setParsedAlgorithmData(kId, parsed);
    return finishBuild(table);
}

QPointF FThetaCorrectorPolynomial::lookup(const FThetaTable& table, double x, double y) const
{
    double own[2 * kTerms];
    const double* c = own;
    const QList<double>* parsed = table.parsedAlgorithmData(kId);
    // The size test comes before the pointer is used, since the y coefficients are read at c +
    // kTerms.
    if (parsed && parsed->size() == 2 * kTerms)
        c = parsed->constData();
    else if (!readCoefficients(table, own))
        return QPointF(FThetaCommon::kDaCentre, FThetaCommon::kDaCentre);

    double basis[kTerms];
    basisRow(x, y, table.fieldWidth / 2, table.fieldHeight / 2, basis);
    return FThetaCommon::toDa(table, x, y, dot(c, basis), dot(c + kTerms, basis));
}

void FThetaCorrectorPolynomial::basisRow(double x, double y, double sx, double sy, double* out)
{
    // The lower limit keeps a zero field size from dividing by zero.
    const double u = x / std::max(1e-9, sx);
    const double v = y / std::max(1e-9, sy);
    out[0] = 1;
    out[1] = u;
    out[2] = v;
    out[3] = u * u;
    out[4] = u * v;
    out[5] = v * v;
    out[6] = u * u * u;
    out[7] = u * u * v;
    out[8] = u * v * v;
    out[9] = v * v * v;
}

double FThetaCorrectorPolynomial::evalPoly(const QList<double>& coeffs, double x, double y,
                                           double sx, double sy)
{
    if (coeffs.size() < kTerms)
        return 0;
    double basis[kTerms];
    basisRow(x, y, sx, sy, basis);
    return dot(coeffs.constData(), basis);
}

QList<double> FThetaCorrectorPolynomial::solveLeastSquares(const QList<QList<double>>& a,
                                                           const QList<double>& b, int n)
{
    const qsizetype r = a.size();
    // With fewer rows than unknowns the fit has no unique solution.
    if (n <= 0 || r < n || b.size() != r)
        return {};
    // Columns of a, each r long.
    QList<QList<double>> q(n, QList<double>(r, 0.0));
    for (qsizetype i = 0; i < r; ++i) {
        if (a.at(i).size() < n)
            return {};
        for (int k = 0; k < n; ++k)
            q[k][i] = a.at(i).at(k);
    }
    QList<QList<double>> R(n, QList<double>(n, 0.0));
    for (int k = 0; k < n; ++k) {
        QList<double>& qk = q[k];
        for (int j = 0; j < k; ++j) {
            const QList<double>& qj = q.at(j);
            double d = 0;
            for (qsizetype i = 0; i < r; ++i)
                d += qj.at(i) * qk.at(i);
            // The projection is taken from the column as already reduced by earlier j, not from
            // the original one. That keeps the columns closer to orthogonal under rounding, so the
            // two steps must stay in one loop.
            R[j][k] = d;
            for (qsizetype i = 0; i < r; ++i)
                qk[i] -= d * qj.at(i);
        }
        double norm = 0;
        for (qsizetype i = 0; i < r; ++i)
            norm += qk.at(i) * qk.at(i);
        norm = std::sqrt(norm);
        R[k][k] = norm;
        // What remains of the column is its part independent of the earlier ones. The negated test
        // also rejects NaN, which a plain "less than" would let through.
        if (!(norm >= 1e-12))
            return {};
        for (qsizetype i = 0; i < r; ++i)
            qk[i] /= norm;
    }
    QList<double> y(n, 0.0);
    for (int j = 0; j < n; ++j) {
        double d = 0;
        for (qsizetype i = 0; i < r; ++i)
            d += q.at(j).at(i) * b.at(i);
        y[j] = d;
    }
    // Back substitution runs from the last unknown because R is upper triangular; its diagonal was
    // checked above, so the division is defined. With one column of ones and b = 1, 2, 3, R is √3,
    // y is 6/√3 and c is 2, the mean.
    QList<double> c(n, 0.0);
    for (int j = n - 1; j >= 0; --j) {
        double s = y.at(j);
        for (int i = j + 1; i < n; ++i)
            s -= R.at(j).at(i) * c.at(i);
        c[j] = s / R.at(j).at(j);
    }
    return c;
}
