#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// Joins straight segments whose ends meet into open polylines. Nothing is
// clipped or united: every segment ends up in the result. Coordinates are
// millimetres; pure functions, any thread.
class WeldAlgorithm
{
public:
    static constexpr int kReservedSegments = 1024;
    // Bounds the pairwise steps; a larger weld tolerance drops more short
    // segments before they count.
    static constexpr int kMaxSegments = 5000;
    // Chain ends closer than this join; a chain stops this close to a crossing.
    static constexpr double kJoinDistance = 1e-4;
    static constexpr double kCrossingBoxMargin = 1e-4;
    static constexpr double kCrossingParamSlack = 1e-6;

    // Appends the segments of an outline that are finite and at least half
    // the tolerance long. False when the list passes kMaxSegments.
    static bool collectSegments(const QPainterPath& outline, double tolerance, QList<QLineF>* segments);

    // Snaps ends closer than the tolerance onto the earliest end of their
    // cluster, then chains the segments. Moves, then lines; never closed.
    static QPainterPath weld(QList<QLineF> segments, double tolerance);

    // Proper crossings between two segments, away from both segments' ends;
    // a chain stops at them. A point may appear more than once.
    static QList<QPointF> crossings(const QList<QLineF>& segments);
};
