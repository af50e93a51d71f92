/*
 * Builds a smooth error surface that passes through the measured points and subtracts its value
 * from a position at lookup. build normalises the filled points, solves one linear system for x
 * and one for y, and stores points, weights and affine terms in the table. readSpline checks those
 * lists and flattens them into one array, which build keeps as the parsed copy and lookup
 * otherwise makes for itself. Positions are scaled by half the field size on both sides, so a
 * changed field size needs a new build.
 */
#include "ftheta/fthetacorrector_tps.h"

#include "ftheta/fthetacorrector_common.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {

const QLatin1String kId("tps");
const QString kCount = QStringLiteral("count");
const QString kPoints = QStringLiteral("points");
const QString kWeights = QStringLiteral("weights");
const QString kAffine = QStringLiteral("affine");

constexpr int kAffineTerms = 6;

// Most control points a spline may have: every lookup costs one kernel per
// point, a build the cube of their number.
constexpr int kMaxPoints = 1024;

double distance(double ax, double ay, double bx, double by)
{
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// The spline as numbers: the 2n point coordinates, the 2n weights, then the
// six affine coefficients. False (nothing read) unless "count" is a whole
// number 1..kMaxPoints and the lists are long enough for it; the data may
// come from a file.
bool readSpline(const FThetaTable& table, QList<double>& out)
{
    const QVariant count = table.algorithmDataValue(kCount, QVariant());
    bool ok = false;
    const qlonglong n = count.toLongLong(&ok);
    // The range is tested before n is used in a size or an index, so 2 * n and 4 * n stay small.
    if (!ok || n < 1 || n > kMaxPoints)
        return false;
    bool isNumber = false;
    // A fractional count such as 2.5 converts to an integer without an error, so the value is
    // compared with its integer form.
    if (count.toDouble(&isNumber) != double(n) || !isNumber)
        return false;
    const QVariantList points = table.algorithmDataValue(kPoints, QVariant()).toList();
    const QVariantList weights = table.algorithmDataValue(kWeights, QVariant()).toList();
    const QVariantList affine = table.algorithmDataValue(kAffine, QVariant()).toList();
    if (points.size() < 2 * n || weights.size() < 2 * n || affine.size() < kAffineTerms)
        return false;
    // Three points give 4 * 3 + 6 = 18 numbers. lookup recovers n from this length, so the layout
    // must change in both places together.
    out.resize(4 * n + kAffineTerms);
    double* d = out.data();
    for (qlonglong i = 0; i < 2 * n; ++i)
        *d++ = points.at(i).toDouble();
    for (qlonglong i = 0; i < 2 * n; ++i)
        *d++ = weights.at(i).toDouble();
    for (int i = 0; i < kAffineTerms; ++i)
        *d++ = affine.at(i).toDouble();
    return true;
}

QPointF normalised(const FThetaTable& table, double x, double y)
{
    return QPointF(x / std::max(1e-6, table.fieldWidth / 2), y / std::max(1e-6, table.fieldHeight / 2));
}

} // namespace

QString FThetaCorrectorTPS::algorithmId() const
{
    return kId;
}

QString FThetaCorrectorTPS::displayName() const
{
    return QCoreApplication::translate("FThetaCorrector", "薄板样条（散点友好）");
}

QString FThetaCorrectorTPS::description() const
{
    return QCoreApplication::translate("FThetaCorrector", "支持散点测量。工件局部打标 / 异形工件首选。");
}

bool FThetaCorrectorTPS::needsLut() const
{
    return false;
}

bool FThetaCorrectorTPS::build(FThetaTable& table, const std::function<QPointF(QPointF const&)>&)
{
    using namespace FThetaCommon;
    beginBuild(table, algorithmId(), false);
    if (!gridUsable(table, 0)) // scattered points: no grid
        return failBuild(table);

    QList<QPointF> p;
    QList<QPointF> disp;
    for (const FThetaTable::MeasurePoint& m : table.measures) {
        if (!m.filled)
            continue;
        p.append(normalised(table, m.theoX, m.theoY));
        disp.append(QPointF(m.realX - m.theoX, m.realY - m.theoY));
    }
    const qsizetype n = p.size();
    // A plane needs three points, and the affine part is a plane.
    if (n <= 2 || n > kMaxPoints)
        return failBuild(table);

    // The unknowns are n kernel weights and three affine terms: constant, u and v.
    const qsizetype size = n + 3;
    QList<QList<double>> a(size, QList<double>(size, 0.0));
    QList<double> bx(size, 0.0);
    QList<double> by(size, 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        QList<double>& row = a[i];
        for (qsizetype j = 0; j < n; ++j) {
            // The diagonal is kernel(0) = 0, so elimination depends on the solver's row exchanges.
            row[j] = kernel(distance(p.at(i).x(), p.at(i).y(), p.at(j).x(), p.at(j).y()));
        }
        row[n] = 1;
        row[n + 1] = p.at(i).x();
        row[n + 2] = p.at(i).y();
        // The last three equations keep a right side of 0. They make the weights, and the weights
        // times u and times v, sum to zero, which leaves constant and linear trends to the affine
        // part and makes the system square.
        a[n][i] = 1;
        a[n + 1][i] = p.at(i).x();
        a[n + 2][i] = p.at(i).y();
        bx[i] = disp.at(i).x();
        by[i] = disp.at(i).y();
    }
    // The solver takes its arguments by value, so the matrix is still intact for the y solve.
    const QList<double> wx = solveLinearSystem(a, bx);
    const QList<double> wy = solveLinearSystem(a, by);
    // Two points at the same position give two equal rows, and points on one line make the affine
    // columns dependent; either leaves no usable pivot and an empty result.
    if (wx.size() != size || wy.size() != size)
        return failBuild(table);

    QVariantList points;
    QVariantList weights;
    for (qsizetype i = 0; i < n; ++i) {
        points << p.at(i).x() << p.at(i).y();
        weights << wx.at(i) << wy.at(i);
    }
    QVariantList affine;
    // Stored in pairs as x and y constants, x and y factors of u, then of v. lookup therefore
    // reads c[0], c[2], c[4] for x and c[1], c[3], c[5] for y.
    for (qsizetype k = n; k < size; ++k)
        affine << wx.at(k) << wy.at(k);
    table.setAlgorithmData(kCount, int(n));
    table.setAlgorithmData(kPoints, points);
    table.setAlgorithmData(kWeights, weights);
    table.setAlgorithmData(kAffine, affine);

    QList<double> parsed;
    if (readSpline(table, parsed))
        table.setParsedAlgorithmData(kId, parsed);
    return finishBuild(table);
}

QPointF FThetaCorrectorTPS::lookup(const FThetaTable& table, double x, double y) const
{
    QList<double> own;
    const QList<double>* spline = table.parsedAlgorithmData(kId);
    // Without a parsed copy the lists are converted again on every call, which is much slower.
    if (!spline) {
        if (!readSpline(table, own))
            return QPointF(FThetaCommon::kDaCentre, FThetaCommon::kDaCentre);
        spline = &own;
    }
    // The length is the sole source of n here, so an array stored under kId must have readSpline's
    // layout.
    const qsizetype n = (spline->size() - kAffineTerms) / 4;
    const double* pts = spline->constData();
    const double* w = pts + 2 * n;
    const double* c = w + 2 * n;
    const QPointF uv = normalised(table, x, y);
    double dx = c[0] + c[2] * uv.x() + c[4] * uv.y();
    double dy = c[1] + c[3] * uv.x() + c[5] * uv.y();
    for (qsizetype i = 0; i < n; ++i) {
        const double u = kernel(distance(uv.x(), uv.y(), pts[2 * i], pts[2 * i + 1]));
        dx += w[2 * i] * u;
        dy += w[2 * i + 1] * u;
    }
    return FThetaCommon::toDa(table, x, y, dx, dy);
}

double FThetaCorrectorTPS::kernel(double r)
{
    // log(0) is minus infinity and 0 times that is NaN, although the function itself tends to 0.
    // Below r = 1 the value is negative: r = 0.5 gives 0.25 * -0.693 = -0.173.
    return r >= 1e-12 ? r * r * std::log(r) : 0.0;
}

QList<double> FThetaCorrectorTPS::solveLinearSystem(QList<QList<double>> a, QList<double> b)
{
    return FThetaCommon::solveGauss(std::move(a), std::move(b));
}
