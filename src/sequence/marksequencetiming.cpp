// Sequence timing: how long the card needs and how far the scanner travels.
// The estimate follows the laser values each segment carries; acceleration
// is not modelled.

#include "sequence/marksequencebuilder.h"

#include <algorithm>
#include <cmath>

namespace MarkSequence {

namespace {

constexpr double kMinSpeed = 0.1;  // mm/s
constexpr double kDotTimeMs = 0.01; // one 10 us card step
constexpr double kUsToMs = 0.001;

double travelMs(double length, double speed)
{
    return length / std::max(speed, kMinSpeed) * 1000.0;
}

} // namespace

void ChunkedBuilder::computeTiming()
{
    computeSequenceTiming(sequence);
}

void computeSequenceTiming(Sequence& sequence)
{
    sequence.timesMs.clear();
    sequence.timesMs.reserve(sequence.segments.size());
    sequence.markLength = 0.0;
    sequence.jumpLength = 0.0;

    double t = 0.0;
    bool hasPrev = false;
    bool prevJump = false;
    bool prevDot = false;
    for (const Segment& seg : std::as_const(sequence.segments)) {
        if (seg.kind != Segment::kVector) {
            // I/O and delay steps take no time in the estimate and do not
            // break the delay chain of the marks around them.
            sequence.timesMs.append(qint64(t));
            continue;
        }
        const double len = std::hypot(seg.end.x() - seg.start.x(), seg.end.y() - seg.start.y());
        if (seg.isJump) {
            sequence.jumpLength += len;
            t += seg.isDot ? kDotTimeMs : travelMs(len, seg.jumpSpeed);
            if (!seg.simpleMode && hasPrev && !prevJump)
                t += seg.laserOffDelay * kUsToMs;
        } else {
            if (!seg.isAuxiliary)
                sequence.markLength += len;
            t += seg.isDot ? kDotTimeMs : travelMs(len, seg.speed);
            if (!seg.simpleMode) {
                if (!hasPrev)
                    t += seg.laserOnDelay * kUsToMs;
                else if (prevJump)
                    t += (seg.jumpDelay + seg.laserOnDelay) * kUsToMs;
                else if (!(seg.isDot && prevDot))
                    t += seg.cornerDelay * kUsToMs;
            }
        }
        sequence.timesMs.append(qint64(t));
        hasPrev = true;
        prevJump = seg.isJump;
        prevDot = seg.isDot;
    }
    sequence.totalMs = sequence.timesMs.isEmpty() ? 0 : sequence.timesMs.last();
}

} // namespace MarkSequence
