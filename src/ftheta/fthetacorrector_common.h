#pragma once

#include "ftheta/fthetatable.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

// What several correction algorithms share: the build steps every
// algorithm takes, the grid's node errors, the 256 x 256 lookup table and the
// conversion of a corrected position into 20-bit DA values.
namespace FThetaCommon {

using Mapping = std::function<QPointF(const QPointF&)>;

// 20-bit galvo DA range; the centre is where a corrector without data aims.
constexpr double kDaCentre = FThetaTable::kDaCentre;
constexpr double kDaMax = FThetaTable::kDaMax;

constexpr int kLutSide = FThetaTable::kLutNodesPerAxis;
constexpr int kLutCells = FThetaTable::kLutCells;

// Builds take no lock although the build thread may be reading the table:
// whoever installs a correction builds and swaps it only while no job is
// being encoded.
//
// The first change of every build: the table now belongs to `algorithmId`
// and its old algorithm data are gone. With `withLut` the lookup table is
// brought to exactly 65536 cells (added cells aim at the centre).
void beginBuild(FThetaTable& table, const QString& algorithmId, bool withLut);

// A build that gave up after beginBuild. Its old cells or data no longer
// belong to the id it now carries, so the table must not pass for current.
bool failBuild(FThetaTable& table);

// The end of a successful build.
bool finishBuild(FThetaTable& table);

// The first test of every build after beginBuild, made before anything is
// sized or indexed by the table's counts, which may have been set in memory
// to anything: the grid interpolators want the grid the file reader accepts,
// from `leastGrid` nodes a side (the bilinear grid starts below the reader's
// 3) and exactly cols × rows nodes; the scattered-point fits (leastGrid 0)
// use no grid and want only the field size. Both want finite positions in
// every measured node. The reason is logged when the table fails.
bool gridUsable(const FThetaTable& table, int leastGrid);

// Error (real - nominal, mm) of grid node `index` (row-major over the grid);
// (0, 0) for unfilled nodes and indices outside the list.
QPointF nodeError(const FThetaTable& table, qint64 index);

// The correction ratio as the grid samplers use it: above 1 acts as 1,
// 0.3 or less as 0.3.
double effectiveRatio(double ratio);

// Where a normalised field position (u, v, -1..1) falls in the measure grid:
// the cell's first column and row and the fractions within it. Outside the
// measured area it stays at the nearest edge of the grid. False (and no
// cell) with fewer than 2 columns or rows.
struct GridCell
{
    int cols = 0;
    int ix = 0;
    int iy = 0;
    double fx = 0;
    double fy = 0;
    QPointF error(const FThetaTable& table, int col, int row) const;
};
bool gridCell(const FThetaTable& table, double u, double v, GridCell& cell);

// Build of the grid interpolators: `sample` gives the error at a normalised
// position; grids below leastGrid x leastGrid fail.
bool buildGridLut(FThetaTable& table, const Mapping& map, const QString& algorithmId,
                  int leastGrid, QPointF (*sample)(const FThetaTable&, double, double));

// Interpolation of the lookup table at (x, y) mm; the centre pair when the
// table does not hold exactly 65536 cells.
QPointF lutLookup(const FThetaTable& table, double x, double y);

// Fills every lookup-table node with the mapping of its nominal position less
// `error(nx, ny)` (nx, ny the node's position over the field, -1..1). Cells
// are truncated toward zero or, with `round`, rounded half away from zero;
// both are limited to 0..1048575.
void fillLut(FThetaTable& table, const Mapping& map,
             const std::function<QPointF(double nx, double ny)>& error, bool round);

// (x - dx, y - dy) mm in 20-bit DA values of the table's own field size,
// for the algorithms that work without a lookup table.
QPointF toDa(const FThetaTable& table, double x, double y, double dx, double dy);

// Gaussian elimination with partial pivoting (first of equal pivots wins);
// empty when the sizes disagree or a pivot is below 1e-12.
QList<double> solveGauss(QList<QList<double>> a, QList<double> b);

} // namespace FThetaCommon
