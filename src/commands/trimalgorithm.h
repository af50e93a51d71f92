#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// Removes from flattened outlines the stretches that a cutting path runs
// along, and chains what is left into open polylines. Both inputs are in the
// same (the object's local) coordinates; pure functions, any thread.
class TrimAlgorithm
{
public:
    // Bounds the work of testing every outline segment against every cut.
    static constexpr int kMaxCutSegments = 2000;
    static constexpr double kMinSegmentLength = 1e-6;
    // Kept spans this short or shorter disappear; kept ends this close join.
    static constexpr double kMinSpanLength = 0.001;
    static constexpr double kParamEpsilon = 1e-4;
    static constexpr double kCrossingDistance = 1e-4;

    // The finite segments of a cutting path. False when they pass
    // kMaxCutSegments.
    static bool collectCutSegments(const QPainterPath& cutPath, QList<QLineF>* cuts);

    // The outline polylines without what the cuts cover. *removed tells
    // whether any stretch was covered; when none was, the result is empty.
    static QPainterPath trim(const QList<QList<QPointF>>& polylines, const QList<QLineF>& cuts,
                             double tolerance, bool* removed);
};
