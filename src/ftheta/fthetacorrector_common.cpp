/*
 * Holds the steps that the table-based correctors share: checking the measurements, locating a
 * position in the grid, filling the lookup cells and interpolating them. A build runs beginBuild,
 * gridUsable and fillLut in that order and ends in finishBuild, or in failBuild when a check
 * fails; the order matters because fillLut writes into cells that beginBuild has sized. Positions
 * outside the field or the measured area are held at the edge, and codes are limited to 0..kDaMax.
 */
#include "ftheta/fthetacorrector_common.h"

#include "ftheta/fthetatable.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace FThetaCommon {

namespace {

// Limits come before the cast because converting an out-of-range double to an unsigned integer is
// undefined. NaN fails both comparisons and gives 0. A value of 524287.9 becomes 524287 here and
// 524288 in roundedDa.
quint32 truncatedDa(double z)
{
    if (z > kDaMax)
        return quint32(kDaMax);
    if (z > 0)
        return quint32(z);
    return 0;
}

quint32 roundedDa(double z)
{
    const double r = std::round(z); // half away from zero
    if (!(r > 0)) // negative, zero or not a number
        return 0;
    if (r > kDaMax)
        return quint32(kDaMax);
    return quint32(r);
}

double limitedDa(double v)
{
    if (v > kDaMax)
        return kDaMax;
    if (!(v > 0)) // NaN too
        return 0;
    return v;
}

// Cell column (or row) and fraction of a position in cell units; the edge
// cells hold beyond the field.
void lutAxis(double p, int& c0, double& f)
{
    // c0 stops at kLutSide - 2 so that c0 + 1 is still a cell; the last cell's far edge is
    // expressed as f = 1. NaN ends in the final branch.
    if (p > kLutSide - 1) {
        c0 = kLutSide - 2;
        f = 1;
    } else if (p > 0) {
        c0 = std::min(int(std::floor(p)), kLutSide - 2);
        f = p - c0;
    } else {
        c0 = 0;
        f = 0;
    }
}

// Grid node index and fraction along one axis of n nodes for a position
// -1..1 over the measured area; the edge nodes hold beyond it.
void gridAxis(double p, int n, int& i, double& f)
{
    // Needs n >= 2. For n = 5, p = 0.25 gives g = 2.5, so i = 2 and f = 0.5; p = 1 gives g = 4,
    // held to i = 3 and f = 1 so that node i + 1 exists. The negated test also turns NaN into 0.
    double g = (p + 1) * 0.5 * (n - 1);
    g = std::min(g, double(n - 1));
    if (!(g > 0))
        g = 0;
    i = std::min(int(std::floor(g)), n - 2);
    f = g - i;
}

bool finite(const FThetaTable::MeasurePoint& p)
{
    return std::isfinite(p.theoX) && std::isfinite(p.theoY) && std::isfinite(p.realX)
        && std::isfinite(p.realY);
}

} // namespace

void beginBuild(FThetaTable& table, const QString& algorithmId, bool withLut)
{
    table.correctionAlgorithmId = algorithmId;
    table.clearAlgorithmData();
    if (!withLut)
        return;
    // Resizing keeps cells that already exist; fillLut overwrites them once the checks have
    // passed.
    table.lut.resize(kLutCells); // a new cell aims at the centre
}

bool failBuild(FThetaTable& table)
{
    // The build time stays as it was, since only finishBuild sets it.
    table.lutDirty = true;
    return false;
}

bool finishBuild(FThetaTable& table)
{
    table.lutGeneratedAt = QDateTime::currentDateTime();
    table.lutDirty = false;
    return true;
}

// A leastGrid of 0 or less checks the field size alone, for algorithms that need no grid. Filled
// points must be finite in either case, since one NaN would spread through the interpolation. The
// first failure ends the loop and its reason is logged.
bool gridUsable(const FThetaTable& table, int leastGrid)
{
    QString reason;
    bool ok = leastGrid > 0 ? FThetaTable::checkGridShape(table.fieldWidth, table.fieldHeight, table.gridCols,
                                                          table.gridRows, table.measures.size(), leastGrid, &reason)
                            : FThetaTable::checkFieldSize(table.fieldWidth, table.fieldHeight, &reason);
    for (qsizetype i = 0; ok && i < table.measures.size(); ++i) {
        const FThetaTable::MeasurePoint& p = table.measures.at(i);
        if (p.filled && !finite(p)) {
            reason = QStringLiteral("测量点坐标无效");
            ok = false;
        }
    }
    if (!ok)
        qWarning() << "[FTheta]" << table.correctionAlgorithmId << "校正表不可用，构建失败：" << reason;
    return ok;
}

// Measured minus theoretical position, in mm. An unfilled point or an index outside the list
// counts as no error, so gaps in the measurements pull the correction towards zero there.
QPointF nodeError(const FThetaTable& table, qint64 index)
{
    if (index < 0 || index >= table.measures.size())
        return {};
    const FThetaTable::MeasurePoint& p = table.measures.at(index);
    if (!p.filled)
        return {};
    return QPointF(p.realX - p.theoX, p.realY - p.theoY);
}

double effectiveRatio(double ratio)
{
    // The negated test sends NaN to 1 along with values above 1. The floor of 0.3 keeps the
    // divisions by this ratio away from zero.
    if (!(ratio <= 1))
        return 1;
    return ratio > 0.3 ? ratio : 0.3;
}

// Depends on cols having been set by gridCell. The product is taken in 64 bits so that it cannot
// overflow int.
QPointF GridCell::error(const FThetaTable& table, int col, int row) const
{
    return nodeError(table, qint64(row) * cols + col);
}

bool gridCell(const FThetaTable& table, double u, double v, GridCell& cell)
{
    const int cols = table.gridCols;
    const int rows = table.gridRows;
    if (cols < 2 || rows < 2)
        return false;
    // From a position over the field to one over the measured area.
    const double s = effectiveRatio(table.correctionRatio);
    cell.cols = cols;
    // With ratio 0.8 and 5 columns, u = 0.2 becomes 0.25 over the measured area and lands halfway
    // between nodes 2 and 3.
    gridAxis(u / s, cols, cell.ix, cell.fx);
    gridAxis(v / s, rows, cell.iy, cell.fy);
    return true;
}

bool buildGridLut(FThetaTable& table, const Mapping& map, const QString& algorithmId,
                  int leastGrid, QPointF (*sample)(const FThetaTable&, double, double))
{
    if (!map)
        return false;
    beginBuild(table, algorithmId, true);
    if (!gridUsable(table, leastGrid))
        return failBuild(table);
    fillLut(table, map, [&table, sample](double nx, double ny) { return sample(table, nx, ny); },
            false);
    return finishBuild(table);
}

QPointF lutLookup(const FThetaTable& table, double x, double y)
{
    // The pointer arithmetic below relies on the full cell count, so any other size answers with
    // the centre.
    if (table.lut.size() != kLutCells)
        return QPointF(kDaCentre, kDaCentre);
    // Maps -half..+half of the field to 0..kLutSide - 1. With 256 cells a side and a 100 mm field,
    // x = 25 gives 191.25: cell 191, fraction 0.25. The lower bound on the half width avoids
    // dividing by zero.
    const double px = (x / std::max(table.fieldWidth / 2, 1e-6) + 1) * 0.5 * (kLutSide - 1);
    const double py = (y / std::max(table.fieldHeight / 2, 1e-6) + 1) * 0.5 * (kLutSide - 1);
    int c0 = 0;
    int r0 = 0;
    double t = 0;
    double s = 0;
    lutAxis(px, c0, t);
    lutAxis(py, r0, s);
    const FThetaTable::Cell* row0 = table.lut.constData() + r0 * kLutSide + c0;
    const FThetaTable::Cell* row1 = row0 + kLutSide;
    const double x0 = (1 - t) * row0[0].daX + t * row0[1].daX;
    const double x1 = (1 - t) * row1[0].daX + t * row1[1].daX;
    const double y0 = (1 - t) * row0[0].daY + t * row0[1].daY;
    const double y1 = (1 - t) * row1[0].daY + t * row1[1].daY;
    return QPointF((1 - s) * x0 + s * x1, (1 - s) * y0 + s * y1);
}

// Requires table.lut to hold kLutCells cells already. The outermost cells lie exactly on the
// field's border, matching the scaling in lutLookup.
void fillLut(FThetaTable& table, const Mapping& map,
             const std::function<QPointF(double nx, double ny)>& error, bool round)
{
    const double w = table.fieldWidth;
    const double h = table.fieldHeight;
    FThetaTable::Cell* cells = table.lut.data();
    for (int r = 0; r < kLutSide; ++r) {
        const double ny = double(r) / (kLutSide - 1) * 2 - 1;
        for (int c = 0; c < kLutSide; ++c) {
            const double nx = double(c) / (kLutSide - 1) * 2 - 1;
            const QPointF e = error(nx, ny);
            // Subtracting the error aims the beam short by the amount it overshoots: a target of
            // 10 mm with an error of 0.2 mm is mapped from 9.8 mm.
            const QPointF d = map(QPointF(w * nx * 0.5 - e.x(), h * ny * 0.5 - e.y()));
            FThetaTable::Cell& cell = cells[r * kLutSide + c];
            cell.daX = round ? roundedDa(d.x()) : truncatedDa(d.x());
            cell.daY = round ? roundedDa(d.y()) : truncatedDa(d.y());
        }
    }
}

// Linear mapping from mm to codes with the offset (dx, dy) taken off first, as fillLut does with
// its error. The result is limited but not rounded, and an axis with no usable field size stays at
// the centre.
QPointF toDa(const FThetaTable& table, double x, double y, double dx, double dy)
{
    const double w = table.fieldWidth;
    const double h = table.fieldHeight;
    const double X = w > 1e-6 ? limitedDa((x - dx) * kDaMax / w + kDaCentre) : kDaCentre;
    const double Y = h > 1e-6 ? limitedDa((y - dy) * kDaMax / h + kDaCentre) : kDaCentre;
    return QPointF(X, Y);
}

// Gaussian elimination with partial pivoting on copies of its arguments. An empty, mismatched or
// singular system gives an empty list, which callers must check for.
QList<double> solveGauss(QList<QList<double>> a, QList<double> b)
{
    const qsizetype n = a.size();
    if (n == 0 || n != b.size())
        return {};
    for (qsizetype i = 0; i < n; ++i) {
        if (a.at(i).size() != n) // a ragged matrix cannot be solved
            return {};
        // The right-hand side becomes column n, so row swaps and eliminations carry it along.
        a[i].append(b.at(i));
    }
    for (qsizetype c = 0; c < n; ++c) {
        qsizetype pivot = c;
        double best = std::abs(a.at(c).at(c));
        for (qsizetype r = c + 1; r < n; ++r) {
            const double m = std::abs(a.at(r).at(c));
            if (m > best) {
                best = m;
                pivot = r;
            }
        }
        // Written negated so that a NaN pivot is rejected as well as one too small to divide by.
        if (!(best >= 1e-12))
            return {};
        if (pivot != c)
            a.swapItemsAt(pivot, c);
        // Taken after the swap, so that it refers to the pivot row.
        const QList<double>& pr = a.at(c);
        for (qsizetype r = c + 1; r < n; ++r) {
            QList<double>& row = a[r];
            const double f = row.at(c) / pr.at(c);
            for (qsizetype k = c; k <= n; ++k)
                row[k] -= f * pr.at(k);
        }
    }
    // Back substitution runs from the last row up, because each unknown needs the ones after it.
    QList<double> x(n, 0.0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QList<double>& row = a.at(i);
        double sum = row.at(n);
        for (qsizetype j = i + 1; j < n; ++j)
            sum -= row.at(j) * x.at(j);
        x[i] = sum / row.at(i);
    }
    return x;
}

} // namespace FThetaCommon
