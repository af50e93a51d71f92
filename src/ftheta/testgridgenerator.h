#pragma once

#include "sequence/marksequence.h"

#include <QList>
#include <QPointF>

#include <utility>

// The pattern marked on a test plate to measure the scan field's distortion:
// frame, centre cross, grid lines, a cross at every grid point and the axis
// marks, with its laser template and a time estimate.
class TestGridGenerator
{
public:
    struct Config
    {
        int cols = 5;
        int rows = 5;
        double width = 100.0;  // mm, outer columns at +-width / 2
        double height = 100.0; // mm
        bool drawBorder = true;
        bool drawCenterCross = true;
        bool drawGridLines = true;
        bool drawPointCrosses = true;
        bool drawAxisLabels = true;
        bool drawAxisArrows = true;
        double crossSize = 2.0; // mm, length of each stroke of a point cross
        double power = 20.0;    // %
        double speed = 1000.0;  // mm/s
        double frequency = 20.0; // kHz
        double releaseTime = 2.0;
    };

    // Straight marks (from, to) in mm around the field origin, in marking order.
    static QList<std::pair<QPointF, QPointF>> generateSegments(const Config& config);
    // The laser values the controller link copies into every jump and mark.
    static MarkSequence::Segment makeParams(const Config& config);
    static qint64 estimateDurationMs(const Config& config);
};
