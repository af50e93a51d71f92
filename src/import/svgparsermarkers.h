#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QTransform>
#include <QXmlStreamAttributes>

// Where the SVG reader draws a shape's markers and how each is placed.
namespace SvgMarkers {

// Shapes that take markers.
bool isMarkable(QStringView name);

// One marker to draw at a vertex, with the direction (degrees, SVG's:
// clockwise from +x, Y down) its orient "auto" turns it by.
struct Placement
{
    QString id;
    QPointF at;
    double autoAngle = 0;
    bool atStart = false;
};

// The shape's markers: marker-start at its first vertex, marker-end at its
// last, marker-mid at every other (ends: the indexes of the elements where
// its segments end). Turned along the path: the bisector of the directions
// in and out, the one there is at the ends.
QList<Placement> placements(const QPainterPath& shape, const QList<int>& ends, const QString& start,
                            const QString& mid, const QString& end);

// The marker's content at its placement, in the shape's user units: its
// viewBox fitted to markerWidth by markerHeight, its refX, refY on the
// vertex, scaled by the stroke width unless it is in user units, turned by
// its orient. False when its box is empty (it draws nothing).
bool contentTransform(const QXmlStreamAttributes& marker, const Placement& p, double strokeWidth,
                      QTransform* place);

} // namespace SvgMarkers
