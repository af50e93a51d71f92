#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// The integer-grid side of the fill module: outlines become integer polygons
// (1000 units per mm), are normalised, offset and split there, and come back.
// Only clipper2offset.cpp talks to the polygon library; everything else in
// the fill module goes through these types and functions. Not for use outside
// src/fill/.
namespace FillAlgorithm {

constexpr double kGridUnitsPerMm = 1000.0;

struct Point64
{
    qint64 x = 0;
    qint64 y = 0;
    bool operator==(const Point64& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point64& o) const { return !(*this == o); }
};
using Path64 = QList<Point64>;
using Paths64 = QList<Path64>;

// Joins are always mitred on closed polygons; only these two vary.
struct OffsetStyle
{
    double miterLimit;
    double arcTolerance; // grid units; irrelevant to mitred joins
};
// The fill boundary's offsetter.
constexpr OffsetStyle kInsetOffset{10.0, 250.0};
// A default-constructed offsetter, used by the ring fills' later steps.
constexpr OffsetStyle kDefaultOffset{2.0, 0.0};

// mm to grid units, halves away from zero. False for a non-finite value or
// one beyond the grid's range.
bool toGridUnits(double mm, qint64& units);
// Scaled and rounded point by point; points that cannot be placed on the grid
// are dropped.
Path64 pointsToPath64(const QList<QPointF>& points);
QList<QPointF> path64ToPoints(const Path64& path);
// One grid point in mm, as path64ToPoints gives it.
inline QPointF gridPoint(const Point64& p)
{
    return QPointF(double(p.x) / kGridUnitsPerMm, double(p.y) / kGridUnitsPerMm);
}

// The outline's polygons normalised by an even-odd union; empty when the
// outline yields no polygon or the union fails. allPlaced, when given, tells
// whether every finite point of the outline lay within the grid's range.
Paths64 painterPathToPaths64(const QPainterPath& outline, bool* allPlaced = nullptr);
// One closed subpath per polygon of at least two points.
QPainterPath paths64ToPainterPath(const Paths64& paths);
// The same subpaths appended to out (room reserved when out is empty);
// close false: each polygon ends with a line back to its first point instead
// of closeSubpath.
void appendPaths64(QPainterPath& out, const Paths64& paths, bool close);
// One polygon of at least two points the same way; a shorter one adds nothing.
void appendPath64(QPainterPath& out, const Path64& path, bool close);
// Every polygon's edges, closing edge included, polygon after polygon.
QList<QLineF> paths64ToLineSegments(const Paths64& paths);

// Mitred offset of closed polygons by delta grid units (negative = inward).
// A |delta| below half a unit returns the input unchanged; a failure or an
// inward delta larger than the polygons' extent gives an empty result.
Paths64 offsetPaths64(const Paths64& paths, double delta, OffsetStyle style);

// Connected regions under the non-zero rule: per region its outer polygon
// first, then every nested polygon depth-first.
QList<Paths64> splitPaths64(const Paths64& paths);

// Absolute shoelace area in square grid units; 0 below three points.
double absArea64(const Path64& path);

} // namespace FillAlgorithm
