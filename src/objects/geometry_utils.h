#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// One node of a bezier shape. The handles are offsets from the anchor so that
// they move with it; an automatic node ignores them and derives both handles
// from its neighbours.
struct BezierNode
{
    QPointF anchor;
    QPointF inCtrl;
    QPointF outCtrl;
    bool autoSmooth = true;

    bool operator==(const BezierNode& o) const
    {
        return anchor == o.anchor && inCtrl == o.inCtrl && outCtrl == o.outCtrl
            && autoSmooth == o.autoSmooth;
    }
    bool operator!=(const BezierNode& o) const { return !(*this == o); }
};

// The four control points of one cubic span.
struct CubicSpan
{
    QPointF p0, p1, p2, p3;
    QPointF pointAt(double t) const;
};

// Outline builders shared by the shape object and the drawing-tool previews.
// Pure functions; lengths are millimetres, y downwards.
namespace GeometryUtils {

constexpr int kBezierSpanSegments = 128;
constexpr int kMinPolygonSides = 3;
constexpr int kMaxPolygonSides = 1024;
constexpr double kDefaultPolygonStartAngle = -1.5707963267948966; // first vertex above the centre
constexpr double kDefaultStarInnerRatio = 0.381966;
constexpr double kMinStarInnerRatio = 0.01;
constexpr double kMaxStarInnerRatio = 0.99;

int clampPolygonSides(int sides);
// Above 0.99 gives 0.99, anything else (NaN included) at least 0.01.
double clampStarInnerRatio(double r);

// Radius actually drawn for a stored corner radius: 0 for a value not above
// 0 (or NaN), at most half the rectangle's shorter side.
double usableCornerRadius(double r, double halfShortSide);
// The rectangle with the four corner radii: a plain rectangle when all are
// zero, the path library's rounded rectangle when all are equal, else the
// per-corner outline. The radii are clamped for drawing only.
QPainterPath rectWithCorners(const QRectF& r, double tl, double tr, double br, double bl);
// Per-corner rounded rectangle, clockwise from just after the top-left corner;
// empty when a side is not above 0.
QPainterPath makeRoundedRectPath(const QRectF& r, double tl, double tr, double br, double bl);

// A closed polygon of `segments` vertices starting at the rightmost point, or
// the exact curved ellipse when segments is 0 or a radius is degenerate.
QPainterPath ellipsePath(const QPointF& centre, double rx, double ry, int segments);

// Regular polygon or star whose bounding box is exactly w x h, centred on
// (0, 0); empty for a size below 1e-6.
QPainterPath polygonPath(int sides, double w, double h, double startAngle, bool star,
                         double innerRatio);

// ---- bezier chains ------------------------------------------------------------
// A two-node chain is always drawn open, whatever its flag says.
bool bezierEffectivelyClosed(int nodeCount, bool closed);
int bezierSegmentCount(int nodeCount, bool closed);
// (anchor(next) - anchor(prev)) / 6, neighbours wrapping when closed and
// clamped when open.
QPointF bezierAutoOffset(const QList<BezierNode>& nodes, int i, bool closed);
QPointF bezierOutOffset(const QList<BezierNode>& nodes, int i, bool closed);
QPointF bezierInOffset(const QList<BezierNode>& nodes, int i, bool closed);
CubicSpan bezierSpan(const QList<BezierNode>& nodes, bool closed, int segment);
// Move and line elements only: every span flattened into 128 lines.
QPainterPath bezierPathFromNodes(const QList<BezierNode>& nodes, bool closed);

// A line to p even when p is the current point, which QPainterPath::lineTo
// would drop; keeps one element per polyline vertex.
void appendLine(QPainterPath& path, const QPointF& p);

// Index of the first element with a non-finite coordinate, or -1.
int firstNonFiniteElement(const QPainterPath& path);

} // namespace GeometryUtils

// Preview outline of the polygon tool: a regular polygon (no star) with its
// first vertex above the centre, bounding box w x h centred on `centre`.
QPainterPath makePolygonPathScene(int sides, double w, double h, const QPointF& centre);
// Preview outline of the bezier tool: an automatic chain through the points
// drawn with true cubic elements.
QPainterPath makeBezierPathScene(const QList<QPointF>& points, bool closed);
