#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// The one place where a QPainterPath becomes polylines. Every curve becomes
// exactly 16 straight segments, uniform in t.
class PathUtils
{
public:
    static constexpr int kCurveSubdivisions = 16;

    // One point list (at least 2 points) per subpath, in path order.
    static QList<QList<QPointF>> pathToPoints(const QPainterPath& path);
    // The lists of pathToPoints one after another, with no separator.
    static QList<QPointF> pathToFlatPoints(const QPainterPath& path);
    // The straight lines of a hatch path, in path order: a move-to starts a
    // run, a line-to extends it; curve elements add nothing and leave the
    // previous point where it was. appendLines adds to out.
    static void appendLines(const QPainterPath& path, QList<QLineF>& out);
    static QList<QLineF> pathToLines(const QPainterPath& path);
};
