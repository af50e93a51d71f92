/*
 * Fits a smooth surface through the measured errors and samples it into the lookup table. build
 * solves one small linear system per grid row, then one per column of that result, which yields
 * the control net; eval2D evaluates the net for each lookup cell. makeKnots and basis serve both
 * the solving and the evaluating, so the two must keep using the same knots and parameters. lookup
 * reads only the finished cells, not the stored net.
 */
#include "ftheta/fthetacorrector_bspline.h"

#include "ftheta/fthetacorrector_common.h"
#include "ftheta/fthetatable.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {

// A cubic needs four control values along each axis; interp1D returns nothing for fewer.
constexpr int kLeastGrid = 4;

// Knot difference below which a term of the recursion counts as 0.
constexpr double kKnotEps = 1e-12;

// Parameter of a field position (-1..1) over the measured area, held at the
// area's edges.
double areaParameter(double n, double ratio)
{
    // Dividing by the ratio stretches the measured part of the field to 0..1: n = 0.4 with ratio
    // 0.8 gives 0.75. Past the measured area the parameter stays at 0 or 1, so the edge error
    // carries on outwards instead of being extrapolated.
    const double p = (n / ratio + 1) * 0.5;
    if (p > 1)
        return 1;
    return p > 0 ? p : 0;
}

// Control points of the spline through a line of errors, x and y each on
// their own; empty when either cannot be solved.
QList<QPointF> interpLine(const QList<QPointF>& values)
{
    QList<double> xs;
    QList<double> ys;
    for (const QPointF& v : values) {
        xs.append(v.x());
        ys.append(v.y());
    }
    const QList<double> cx = FThetaCorrectorBSpline::interp1D(xs);
    const QList<double> cy = FThetaCorrectorBSpline::interp1D(ys);
    // interp1D reports failure as an empty list, so a size mismatch on either axis drops the whole
    // line.
    if (cx.size() != values.size() || cy.size() != values.size())
        return {};
    QList<QPointF> out;
    for (qsizetype k = 0; k < values.size(); ++k)
        out.append(QPointF(cx.at(k), cy.at(k)));
    return out;
}

} // namespace

QString FThetaCorrectorBSpline::algorithmId() const
{
    return QStringLiteral("bspline");
}

QString FThetaCorrectorBSpline::displayName() const
{
    return QCoreApplication::translate("FThetaCorrector", "三次 B 样条（C² 平滑）");
}

QString FThetaCorrectorBSpline::description() const
{
    return QCoreApplication::translate("FThetaCorrector", "C² 最平滑。抗测量噪声最好，需 ≥ 4×4 网格。");
}

bool FThetaCorrectorBSpline::needsLut() const
{
    return true;
}

bool FThetaCorrectorBSpline::build(FThetaTable& table,
                                   const std::function<QPointF(QPointF const&)>& map)
{
    using namespace FThetaCommon;
    // Without a mapping the table stays untouched. Later failures come after beginBuild has
    // replaced the id and cleared the algorithm data, so they go through failBuild to mark the
    // table dirty.
    if (!map)
        return false;
    beginBuild(table, algorithmId(), true);
    // Before the counts size anything.
    if (!gridUsable(table, kLeastGrid))
        return failBuild(table);
    const int cols = table.gridCols;
    const int rows = table.gridRows;

    // Interpolate along every row, then along every column of the result.
    QList<QPointF> net(qsizetype(cols) * rows);
    // Each row's errors become control values in net. The order of nodes is row by row, j * cols +
    // i, the same order eval2D reads.
    for (int j = 0; j < rows; ++j) {
        QList<QPointF> line(cols);
        for (int i = 0; i < cols; ++i)
            line[i] = nodeError(table, qint64(j) * cols + i);
        line = interpLine(line);
        if (line.isEmpty())
            return failBuild(table);
        for (int i = 0; i < cols; ++i)
            net[j * cols + i] = line.at(i);
    }
    // The input here is the row pass's control values, not the errors. Each column is copied out
    // before it is overwritten, so working in place in net is sound. After both passes the surface
    // meets each node's error at u = i / (cols - 1), v = j / (rows - 1).
    for (int i = 0; i < cols; ++i) {
        QList<QPointF> line(rows);
        for (int j = 0; j < rows; ++j)
            line[j] = net.at(j * cols + i);
        line = interpLine(line);
        if (line.isEmpty())
            return failBuild(table);
        for (int j = 0; j < rows; ++j)
            net[j * cols + i] = line.at(j);
    }

    // Stored flat as x, y pairs, row by row: a 5 x 4 grid gives 40 numbers. cols and rows are
    // needed to read them back.
    QVariantList ctrlPts;
    ctrlPts.reserve(2 * net.size());
    for (const QPointF& p : net)
        ctrlPts << p.x() << p.y();
    table.setAlgorithmData(QStringLiteral("ctrlPts"), ctrlPts);
    table.setAlgorithmData(QStringLiteral("cols"), cols);
    table.setAlgorithmData(QStringLiteral("rows"), rows);

    const QList<double> knotsU = makeKnots(cols);
    const QList<double> knotsV = makeKnots(rows);
    const double s = effectiveRatio(table.correctionRatio);
    // The sampler works on the local net and knots, and the codes are rounded to the nearest,
    // where buildGridLut truncates them.
    fillLut(
        table, map,
        [&](double nx, double ny) {
            return eval2D(net, cols, rows, knotsU, knotsV, areaParameter(nx, s), areaParameter(ny, s));
        },
        true);
    return finishBuild(table);
}

QPointF FThetaCorrectorBSpline::lookup(const FThetaTable& table, double x, double y) const
{
    return FThetaCommon::lutLookup(table, x, y);
}

QList<double> FThetaCorrectorBSpline::makeKnots(int n)
{
    if (n < 0)
        return {};
    QList<double> k(n + 4, 0.0);
    for (int i = 0; i < n + 4; ++i) {
        // Testing i >= n first keeps n - 3 from being a zero divisor. For n = 6 the knots are 0,
        // 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1; the fourfold ends make the curve start and finish on its
        // outer control values.
        if (i >= n)
            k[i] = 1;
        else if (i >= 4)
            k[i] = double(i - 3) / (n - 3);
    }
    return k;
}

double FThetaCorrectorBSpline::basis(int i, double t, const QList<double>& knots)
{
    const qsizetype s = knots.size();
    if (s < 5 || i < 0)
        return 0;
    if (t < 0)
        t = 0;
    // The spans below are half-open, so t = 1 would fall in none of them and every basis function
    // would be 0.
    if (t >= 1)
        t = 0.999999999999;
    const auto K = [&knots](qsizetype at) { return knots.at(at); };
    double N[4];
    for (int k = 0; k < 4; ++k) {
        const qsizetype a = qsizetype(i) + k;
        N[k] = (a + 1 < s && K(a) <= t && t < K(a + 1)) ? 1.0 : 0.0;
    }
    // Raises the degree in place. N[k] needs the previous degree's N[k] and N[k + 1], so k must
    // run upwards. Repeated knots give zero-width terms, which are skipped rather than divided by.
    // With the knots of n = 5, basis 2 at t = 0.5 ends as 0.25 + 0.25 = 0.5.
    for (int p = 1; p <= 3; ++p) {
        for (int k = 0; k <= 3 - p; ++k) {
            const qsizetype ik = qsizetype(i) + k;
            double left = 0;
            if (ik + p < s) {
                const double d = K(ik + p) - K(ik);
                if (std::abs(d) > kKnotEps)
                    left = (t - K(ik)) / d * N[k];
            }
            double right = 0;
            if (ik + p + 1 < s) {
                const double d = K(ik + p + 1) - K(ik + 1);
                if (std::abs(d) > kKnotEps)
                    right = (K(ik + p + 1) - t) / d * N[k + 1];
            }
            N[k] = left + right;
        }
    }
    return N[0];
}

QPointF FThetaCorrectorBSpline::eval2D(const QList<QPointF>& ctrl, int nu, int nv,
                                       const QList<double>& knotsU, const QList<double>& knotsV,
                                       double u, double v)
{
    if (nu <= 0 || nv <= 0 || ctrl.size() < qint64(nu) * nv)
        return {};
    // The column weights depend on u alone, so they are computed once and reused for every row. At
    // most four per axis are non-zero, and the thresholds below skip the rest.
    QList<double> bu(nu);
    for (int c = 0; c < nu; ++c)
        bu[c] = basis(c, u, knotsU);
    QPointF sum;
    for (int r = 0; r < nv; ++r) {
        const double bv = basis(r, v, knotsV);
        if (std::abs(bv) < 1e-14)
            continue;
        QPointF row;
        for (int c = 0; c < nu; ++c) {
            if (std::abs(bu.at(c)) < 1e-14)
                continue;
            row += bu.at(c) * ctrl.at(qsizetype(r) * nu + c);
        }
        sum += bv * row;
    }
    return sum;
}

QList<double> FThetaCorrectorBSpline::interp1D(const QList<double>& values)
{
    const qsizetype n = values.size();
    if (n <= 3)
        return {};
    const QList<double> k = makeKnots(int(n));
    QList<QList<double>> m(n, QList<double>(n, 0.0));
    for (qsizetype l = 0; l < n; ++l) {
        // Row l states that the spline at l / (n - 1) equals values[l]. For n = 5 the middle row
        // is 0, 0.25, 0.5, 0.25, 0.
        const double t = double(l) / (n - 1);
        for (qsizetype c = 0; c < n; ++c)
            m[l][c] = basis(int(c), t, k);
    }
    return solveLinearSystem(std::move(m), values);
}

QList<double> FThetaCorrectorBSpline::solveLinearSystem(QList<QList<double>> a, QList<double> b)
{
    return FThetaCommon::solveGauss(std::move(a), std::move(b));
}
