// Path emission: polylines become jumps and marks of the sequence, with
// short-segment merging, the corner-delay filter and simple mode.

#include "sequence/marksequencebuilder.h"
#include "sequence/marksequenceemit.h"

#include "settings/appsettings.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace MarkSequence {

namespace {

constexpr double kMinMergeLength = 1e-6;   // mm: below this merging is off
constexpr double kMinTolerance = 1e-9;     // mm: below this the chord rule is off
// A squared length in mm2, equal to a chord of 1e-6 mm.
constexpr double kDegenerateChord2 = 1e-12;
constexpr qsizetype kMaxReserve = 100000;

// Distance to the segment, not to the endless line through it. A chord too short to divide by is
// treated as the point a.
double pointToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    if (len2 < kDegenerateChord2)
        return distance(p, a);
    // The clamp keeps the foot of the perpendicular between a and b; a point beyond an end is
    // measured to that end.
    const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0);
    return distance(p, QPointF(a.x() + t * dx, a.y() + t * dy));
}

} // namespace

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double turnAngleDeg(const QPointF& a, const QPointF& b, const QPointF& c)
{
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu < kDegenerateLength || lv < kDegenerateLength)
        return 0.0;
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN. Legs (1,0)
    // and (0,1) give a cosine of 0 and so 90 degrees.
    const double cosine = std::clamp((u.x() * v.x() + u.y() * v.y()) / (lu * lv), -1.0, 1.0);
    return std::acos(cosine) * kRadToDeg;
}

PathSettings PathSettings::read()
{
    const AppSettings* s = AppSettings::instance();
    PathSettings p;
    p.precision = s->pathPrecisionEnabled();
    p.cornerDelay = s->cornerDelayEnabled();
    p.cornerThresholdDeg = s->cornerDelayThresholdDeg();
    p.minSegmentMM = s->pathMinSegmentMM();
    p.minSegmentFromSpeed = s->pathMinSegmentFromSpeed();
    p.cutFactor = s->pathSegmentCutFactor();
    p.mergeMaxAngleDeg = s->pathMergeMaxAngleDeg();
    p.criterion = s->mergeCriterion();
    p.sagittaMM = s->sagittaToleranceMM();
    p.simpleMarkMode = s->simpleMarkMode();
    return p;
}

Segment vectorSegment(const QPointF& from, const QPointF& to, const QColor& color, const LaserParams& params)
{
    Segment seg;
    seg.start = from;
    seg.end = to;
    seg.color = color;
    seg.setLaser(params);
    return seg;
}

// Walks the points once and keeps some of the original ones; no new point is made up. The first
// and last points survive, as do corners when the length rule is used. By default a point is kept
// once enough path has built up since the last kept one; criterion 1 keeps points by how far the
// path bulges from its chord.
QList<QPointF> mergeShortSegments(const QList<QPointF>& points, double minSegmentMM, double cutFactor,
                                  double maxAngleDeg, int criterion, double sagittaToleranceMM)
{
    const qsizetype n = points.size();
    if (minSegmentMM <= kMinMergeLength || n <= 2)
        return points;
    const bool chord = criterion == 1 && sagittaToleranceMM > kMinTolerance;
    // Only the length rule uses this value: 0.01 mm with a factor of 2 keeps a point after 0.02 mm
    // of path. A factor of 1 or less has no effect. The chord rule compares with minSegmentMM
    // directly.
    const double threshold = cutFactor > 1.0 ? minSegmentMM * cutFactor : minSegmentMM;

    QList<QPointF> out;
    if (n < kMaxReserve)
        out.reserve(n);
    out.append(points[0]);
    qsizetype anchor = 0;
    double acc = 0.0;
    for (qsizetype i = 1; i < n; ++i) {
        // Path length since the last kept point, summed along the original legs, so a tight curl
        // counts with its full length.
        acc += distance(points[i - 1], points[i]);
        const bool last = i == n - 1;
        // Measured on the original neighbours, not on the kept points. The last point has no leg
        // after it and is handled by its own flag.
        const bool corner = !last && turnAngleDeg(points[i - 1], points[i], points[i + 1]) > maxAngleDeg;
        qsizetype keep = -1;
        if (!chord) {
            if (acc >= threshold || last || corner)
                keep = i;
        } else {
            // Two steps from the anchor are needed before there is a point in between whose
            // deviation can be measured.
            if (acc >= minSegmentMM && i - anchor >= 2) {
                double dev = 0.0;
                for (qsizetype j = anchor + 1; j < i; ++j)
                    dev = std::max(dev, pointToSegment(points[j], points[anchor], points[i]));
                // The chord to point i strays too far, so the point before it is kept. With a
                // tolerance of 0.01 mm, a deviation of 0.008 at i = 5 and 0.012 at i = 6 keeps
                // point 5.
                if (dev > sagittaToleranceMM)
                    keep = i - 1;
            }
            if (keep < 0 && (last || corner))
                keep = i;
        }
        if (keep < 0)
            continue;
        out.append(points[keep]);
        anchor = keep;
        if (keep == i) {
            acc = 0.0;
        } else {
            // Point i - 1 became the anchor, so the leg from it to i already belongs to the next
            // stretch.
            acc = distance(points[i - 1], points[i]);
            // Keeping i - 1 on the final step would lose the end of the path, so the end is added
            // as well.
            if (last) {
                out.append(points[i]);
                anchor = i;
                acc = 0.0;
            }
        }
    }
    return out;
}

// Marked as auxiliary, which keeps its length out of the sequence's mark length while its travel
// time still counts.
void appendSimpleHelper(Sequence& sequence, const QPointF& from, const QPointF& to, double speed,
                        const QColor& color, const LaserParams& params)
{
    if (distance(from, to) < kDegenerateLength)
        return;
    Segment seg = vectorSegment(from, to, color, params);
    seg.isAuxiliary = true;
    seg.simpleMode = true;
    seg.speed = speed;
    sequence.segments.append(seg);
}

// With points (0,0) and (10,0) and a lead of 0.2, the pen jumps to (-0.2,0), the helper runs to
// (0.2,0) and the mark goes on to (10.2,0). The caller sets the layer.
void appendSimpleSmoothSegment(Sequence& sequence, const QList<QPointF>& points, int first, int last,
                               double speed, double lead, const QColor& color,
                               const LaserParams& params, QPointF& lastPoint, bool& hasLastPoint)
{
    if (first >= last)
        return;
    const double firstLeg = distance(points[first], points[first + 1]);
    const double lastLeg = distance(points[last - 1], points[last]);
    // Both end legs supply a direction, and dividing by a length near zero would spoil it. Such a
    // run adds nothing and leaves the pen position as it was.
    if (firstLeg < kDegenerateLength || lastLeg < kDegenerateLength)
        return;
    const QPointF d = (points[first + 1] - points[first]) / firstLeg;
    const QPointF e = (points[last] - points[last - 1]) / lastLeg;
    const QPointF a = points[first] - lead * d;
    const QPointF b = points[first] + lead * d;
    const QPointF c = points[last] + lead * e;

    // Without a known pen position there is nowhere to jump from, so the run starts directly with
    // the helper.
    if (hasLastPoint && distance(a, lastPoint) > kJoinTolerance) {
        Segment jump = vectorSegment(lastPoint, a, color, params);
        jump.isJump = true;
        jump.simpleMode = true;
        jump.speed = params.jumpSpeed;
        sequence.segments.append(jump);
    }
    appendSimpleHelper(sequence, a, b, speed, color, params);

    QPointF from = b;
    // The start moves on only when a mark is really added. A leg that is too short is therefore
    // absorbed by the next mark and leaves no gap.
    auto mark = [&](const QPointF& to) {
        if (distance(from, to) < kDegenerateLength)
            return;
        Segment seg = vectorSegment(from, to, color, params);
        seg.simpleMode = true;
        seg.speed = speed;
        seg.cornerDelay = 0.0;
        sequence.segments.append(seg);
        from = to;
    };
    for (int j = first + 1; j <= last - 1; ++j)
        mark(points[j]);
    mark(c);
    // The pen rests past the path's last point, by the lead, so the next run measures its jump
    // from there.
    lastPoint = c;
    hasLastPoint = true;
}

Segment ChunkedBuilder::makeSegment(const QPointF& from, const QPointF& to, const QColor& color,
                                    const LaserParams& params) const
{
    Segment seg = vectorSegment(from, to, color, params);
    seg.layer = m_currentLayer;
    return seg;
}

// Adds nothing when the pen position is unknown or the target is within the join tolerance. An
// unknown position stays unknown; the segment that follows sets it.
void ChunkedBuilder::appendRapid(const QPointF& to, const QColor& color, const LaserParams& params)
{
    if (!m_hasPenPos || distance(m_penPos, to) <= kJoinTolerance)
        return;
    Segment seg = makeSegment(m_penPos, to, color, params);
    seg.isJump = true;
    seg.simpleMode = !m_redPreviewActive
        && (AppSettings::instance()->simpleMarkMode() || params.simpleMode);
    sequence.segments.append(seg);
    m_penPos = to;
    m_hasPenPos = true;
}

bool ChunkedBuilder::appendPaths(const QList<QList<QPointF>>& paths, const QColor& color,
                                 const LaserParams& params)
{
    // The budget is set to 0 for the length of the call and then put back, so a resumable build
    // around this call keeps its slice.
    const int budget = m_budgetMs;
    m_budgetMs = 0;
    int cursor = 0;
    const bool done = appendPathsResumable(paths, color, params, cursor);
    m_budgetMs = budget;
    return done;
}

// The cursor is the index of the next path to emit. On false it points at the first path not yet
// done and the caller passes it back unchanged; on true it equals the number of paths. A path is
// never split between calls.
bool ChunkedBuilder::appendPathsResumable(const QList<QList<QPointF>>& paths, const QColor& color,
                                          const LaserParams& params, int& cursor)
{
    if (cursor >= paths.size())
        return true;
    PathSettings settings = PathSettings::read();
    for (int i = cursor; i < paths.size(); ++i) {
        // The simple-mode switch may be flipped while a long job builds; it
        // takes effect from the next path.
        if (i > cursor)
            settings.simpleMarkMode = AppSettings::instance()->simpleMarkMode();
        emitPath(paths[i], color, params, settings);
        // The budget is not asked after the last path, so finished work is reported as done even
        // when the time has run out.
        if (i + 1 < paths.size() && budgetSpent()) {
            cursor = i + 1;
            return false;
        }
    }
    cursor = int(paths.size());
    return true;
}

// Takes the points by value because it filters and merges its own copy. Non-finite points are
// dropped and their neighbours joined directly; fewer than two points left means nothing is
// emitted.
void ChunkedBuilder::emitPath(QList<QPointF> points, const QColor& color, const LaserParams& params,
                              const PathSettings& settings)
{
    points.removeIf([](const QPointF& p) { return !isFinitePoint(p); });
    if (points.size() < 2)
        return;
    if (settings.precision) {
        points = mergeShortSegments(points, settings.minimumFor(params), settings.cutFactor,
                                    settings.mergeMaxAngleDeg, settings.criterion, settings.sagittaMM);
        if (points.size() < 2)
            return;
    }
    const qsizetype first = sequence.segments.size();
    const bool simple = !m_redPreviewActive && (settings.simpleMarkMode || params.simpleMode);
    const qsizetype m = points.size();
    if (!simple) {
        if (m_hasPenPos && distance(m_penPos, points.first()) > kJoinTolerance)
            appendRapid(points.first(), color, params);
        // Without the filter each segment keeps the corner delay that setLaser gave it.
        const bool filter = settings.precision && settings.cornerDelay;
        for (qsizetype k = 0; k + 1 < m; ++k) {
            Segment seg = makeSegment(points[k], points[k + 1], color, params);
            if (filter) {
                // The delay sits on the segment that leaves the corner, so the first segment never
                // has one. With a threshold of 30 degrees, a turn of exactly 30 counts as straight
                // and gets 0.
                const bool corner = k >= 1
                    && turnAngleDeg(points[k - 1], points[k], points[k + 1]) > settings.cornerThresholdDeg;
                seg.cornerDelay = corner ? params.cornerDelay : 0.0;
            }
            sequence.segments.append(seg);
            m_penPos = points[k + 1];
            m_hasPenPos = true;
        }
    } else {
        // Same lead as for fill lines: travel at mark speed during galvoSyncs card steps.
        const double lead = galvoSyncs * kStepSeconds * params.speed;
        const QPointF before = m_penPos;
        // The path is cut into runs at its sharp corners. The corner point ends one run and starts
        // the next, so each run leads out past the corner and the next one gets its own run-in.
        int runStart = 0;
        for (int j = 1; j < m; ++j) {
            const bool end = j == m - 1;
            if (!end && !(turnAngleDeg(points[j - 1], points[j], points[j + 1]) > settings.cornerThresholdDeg))
                continue;
            appendSimpleSmoothSegment(sequence, points, runStart, j, params.speed, lead, color, params,
                                      m_penPos, m_hasPenPos);
            runStart = j;
        }
        // Covers a pen that stands where it did before the runs, for instance because each run was
        // too short to give a direction. It is then moved to the start of the path.
        if (m_hasPenPos && distance(before, m_penPos) < kJoinTolerance
            && distance(m_penPos, points.first()) > kJoinTolerance)
            appendRapid(points.first(), color, params);
    }
    // Needed for the simple runs above all, since appendSimpleSmoothSegment does not set a layer.
    for (qsizetype k = first; k < sequence.segments.size(); ++k) {
        Segment& seg = sequence.segments[k];
        seg.layer = m_currentLayer;
        seg.simpleMode = simple;
    }
}

} // namespace MarkSequence
