/*
 * Turns painter paths into plain geometry in two ways: pathToPoints samples curves into polylines,
 * while appendLines picks out straight segments only. Each walks the elements once, carrying the
 * last point along as the start of the next segment; the other two functions are thin wrappers
 * around them.
 */
#include "document/pathutils.h"

QList<QList<QPointF>> PathUtils::pathToPoints(const QPainterPath& path)
{
    QList<QList<QPointF>> result;
    QList<QPointF> current;
    // Set by the first move-to and never cleared; elements before it add no points and only move
    // prev.
    bool open = false;
    QPointF prev(0, 0);
    const int n = path.elementCount();

    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A move-to ends the subpath before it; one that holds just its starting point is
            // dropped.
            if (open && current.size() > 1)
                result.append(current);
            current.clear();
            current.append(QPointF(e.x, e.y));
            open = true;
            prev = QPointF(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            if (open)
                current.append(QPointF(e.x, e.y));
            prev = QPointF(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= n) {
                i = n; // incomplete curve: dropped, walking stops
                break;
            }
            const QPainterPath::Element d1 = path.elementAt(i + 1);
            const QPainterPath::Element d2 = path.elementAt(i + 2);
            const QPointF c1(e.x, e.y);
            const QPointF c2(d1.x, d1.y);
            const QPointF end(d2.x, d2.y);
            if (open) {
                // Starts at k = 1 because the curve's start is already the last point in the list:
                // a move-to and one curve give 17 points.
                for (int k = 1; k <= kCurveSubdivisions; ++k) {
                    // The end point is taken as stored, not computed, so rounding cannot shift the
                    // joint with the next segment.
                    if (k == kCurveSubdivisions) {
                        current.append(end);
                        break;
                    }
                    // Bernstein weights of the cubic; at k = 8, t is 0.5 and they are 0.125,
                    // 0.375, 0.375 and 0.125.
                    const double t = double(k) / kCurveSubdivisions;
                    const double u = 1.0 - t;
                    const double b0 = u * u * u;
                    const double b1 = 3.0 * u * u * t;
                    const double b2 = 3.0 * u * t * t;
                    const double b3 = t * t * t;
                    current.append(QPointF(b0 * prev.x() + b1 * c1.x() + b2 * c2.x() + b3 * end.x(),
                                           b0 * prev.y() + b1 * c1.y() + b2 * c2.y() + b3 * end.y()));
                }
            }
            prev = end;
            // With the loop's own increment this passes all three elements of the curve.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break; // stray data element: ignored
        }
    }
    // No move-to follows the last subpath, so it is stored here.
    if (open && current.size() > 1)
        result.append(current);
    return result;
}

QList<QPointF> PathUtils::pathToFlatPoints(const QPainterPath& path)
{
    QList<QPointF> flat;
    for (const QList<QPointF>& list : pathToPoints(path))
        flat.append(list);
    return flat;
}

void PathUtils::appendLines(const QPainterPath& path, QList<QLineF>& out)
{
    bool havePrevious = false;
    QPointF previous;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            previous = QPointF(e.x, e.y);
            havePrevious = true;
        } else if (e.isLineTo() && havePrevious) {
            const QPointF p(e.x, e.y);
            out.append(QLineF(previous, p));
            previous = p;
        }
    }
}

QList<QLineF> PathUtils::pathToLines(const QPainterPath& path)
{
    QList<QLineF> lines;
    appendLines(path, lines);
    return lines;
}
