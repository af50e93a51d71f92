#pragma once

// Pieces the builder's emitters share across its source files; not part of
// the builder's interface.

#include "document/markparams.h"
#include "sequence/marksequence.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace MarkSequence {

inline constexpr double kJoinTolerance = 1e-6;   // mm: closer ends are joined without a jump
inline constexpr double kDegenerateLength = 1e-9; // mm: shorter legs are no direction
inline constexpr double kStepSeconds = 0.00001;  // one 10 us card step
inline constexpr double kRadToDeg = 57.29577951308232;

// The path settings, read once per emitter call.
struct PathSettings
{
    bool precision = true;
    bool cornerDelay = true;
    double cornerThresholdDeg = 30.0;
    double minSegmentMM = 0.01;
    bool minSegmentFromSpeed = false;
    double cutFactor = 2.0;
    double mergeMaxAngleDeg = 15.0;
    int criterion = 0;
    double sagittaMM = 0.01;
    bool simpleMarkMode = false;

    static PathSettings read();
    double minimumFor(const LaserParams& params) const
    {
        return minSegmentFromSpeed ? params.speed * kStepSeconds : minSegmentMM;
    }
};

// Turn angle at b in degrees: 0 straight on, 180 a reversal; 0 when either
// leg is shorter than 1e-9 mm.
double turnAngleDeg(const QPointF& a, const QPointF& b, const QPointF& c);

double distance(const QPointF& a, const QPointF& b);
bool isFinitePoint(const QPointF& p);

// A vector segment with the layer's laser values; layer and flags are the
// caller's.
Segment vectorSegment(const QPointF& from, const QPointF& to, const QColor& color,
                      const LaserParams& params);

// One simple-mode run of points[first..last]: a jump to the run-in start when
// needed, the run-in straddling points[first], then marks to lead past
// points[last].
void appendSimpleSmoothSegment(Sequence& sequence, const QList<QPointF>& points, int first, int last,
                               double speed, double lead, const QColor& color,
                               const LaserParams& params, QPointF& lastPoint, bool& hasLastPoint);
// One auxiliary run-in; the last point does not move.
void appendSimpleHelper(Sequence& sequence, const QPointF& from, const QPointF& to, double speed,
                        const QColor& color, const LaserParams& params);

} // namespace MarkSequence
