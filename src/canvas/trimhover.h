#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// The geometry of the trim tool's hover, on point lists as PathUtils makes
// them of world paths: where other outlines cut the target, the spans
// between the cuts, and the run of spans under the pointer that stops only
// at cuts. No widgets; scene millimetres throughout.
namespace TrimHover {

using PointLists = QList<QList<QPointF>>;

// Consecutive point pairs of every list, in order.
QList<QLineF> segmentsOf(const PointLists& lists);

// Where another segment crosses (or, parallel, overlaps) a target segment
// within tol; false for degenerate segments.
bool crossing(const QLineF& target, const QLineF& other, double tol, QPointF* point);

// The crossings of every segment of the other outlines' lists with the
// target segments, and the feet of the lists' end points that stop within
// tol of a target segment, outline by outline; a point closer than tol to
// one found before is left out.
QList<QPointF> cutPoints(const QList<QLineF>& target, const QList<PointLists>& others, double tol);

// The target segments split at every cut point's projection strictly inside.
QList<QLineF> splitSpans(const QList<QLineF>& segments, const QList<QPointF>& cuts);

// The span nearest to p, closer than maxDistance; -1 when none.
int nearestSpan(const QList<QLineF>& spans, const QPointF& p, double maxDistance);

// The spans joined to the start one through ends that no cut point lies
// within tol of, breadth first.
QList<QLineF> growRun(const QList<QLineF>& spans, int start, const QList<QPointF>& cuts, double tol);

// One moveTo and one lineTo per span.
QPainterPath runPath(const QList<QLineF>& run);

// Distance from p to the nearest point of the segment (its start when
// shorter than 1e-6).
double distanceToSegment(const QPointF& p, const QLineF& segment);

// Sides moved outward by tol before the overlap test.
bool boundsNear(const QRectF& a, const QRectF& b, double tol);

} // namespace TrimHover
