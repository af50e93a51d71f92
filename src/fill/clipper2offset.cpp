/*
 * Puts outlines in millimetres on an integer grid, runs the polygon library's unions, offsets,
 * differences and line clips there, and turns the results back into points and painter paths.
 * Every Execute runs inside guarded, so an exception ends as an ordinary failure that callers see
 * as an empty result or false. Rings leave the even-odd union with holes wound against their outer
 * ring, and the later non-zero steps rely on that. The area functions share a budget: they add
 * point counts to the caller's work counter and give up once it passes maxWork. They do not reset
 * the counter, so one budget can span several calls.
 */
#include "fill/clipper2offset.h"

#include "fill/fillalgorithm.h"
#include "fill/fillinternal.h"
#include "fill/pathboolean.h"

#include <QtGlobal>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <vector>

namespace FillAlgorithm {

namespace {

// The library refuses coordinates beyond its full range (it throws); stay a
// little inside so that rounding inside an offset cannot cross it either.
constexpr double kMaxGridCoord = 4.0e18;

// Offsets smaller than this return their input: the grid cannot express them.
constexpr double kMinOffsetDelta = 0.5;

// Sized once and written in place: the conversions run on every offset step
// of the ring fills.
ClipperLib::Path toClipper(const Path64& path)
{
    ClipperLib::Path out(size_t(path.size()));
    ClipperLib::IntPoint* q = out.data();
    for (const Point64& p : path)
        *q++ = ClipperLib::IntPoint(ClipperLib::cInt(p.x), ClipperLib::cInt(p.y));
    return out;
}

ClipperLib::Paths toClipper(const Paths64& paths)
{
    ClipperLib::Paths out;
    out.reserve(size_t(paths.size()));
    for (const Path64& p : paths)
        out.push_back(toClipper(p));
    return out;
}

Path64 fromClipper(const ClipperLib::Path& path)
{
    Path64 out(qsizetype(path.size()));
    // Taking data() detaches the list once, so the loop writes straight to memory without a
    // sharing check for each point.
    Point64* q = out.data();
    for (const ClipperLib::IntPoint& p : path)
        *q++ = Point64{qint64(p.X), qint64(p.Y)};
    return out;
}

Paths64 fromClipper(const ClipperLib::Paths& paths)
{
    Paths64 out;
    out.reserve(qsizetype(paths.size()));
    for (const ClipperLib::Path& p : paths)
        out.append(fromClipper(p));
    return out;
}

// Runs one library call; any exception it throws (coordinates out of range,
// allocation) becomes a failed call instead of crossing the interface.
bool guarded(const char* what, const std::function<bool()>& call)
{
    try {
        // A false from the call itself passes through without a warning; only exceptions are
        // logged.
        return call();
    } catch (const std::exception& e) {
        qWarning() << "[FillAlgorithm]" << what << "failed:" << e.what();
    } catch (...) {
        qWarning() << "[FillAlgorithm]" << what << "failed";
    }
    return false;
}

// The extent of some paths in grid units. The four limits mean something only while valid is true;
// without points they stay 0, which would otherwise read as a box at the origin.
struct Bounds
{
    qint64 minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool valid = false;
};

Bounds boundsOf(const Paths64& paths)
{
    Bounds b;
    for (const Path64& path : paths) {
        for (const Point64& p : path) {
            // The first point seeds all four limits, so the origin is not drawn into the box: x
            // values 5000 and 7000 give 5000 to 7000, not 0 to 7000.
            if (!b.valid) {
                b.minX = b.maxX = p.x;
                b.minY = b.maxY = p.y;
                b.valid = true;
                continue;
            }
            b.minX = std::min(b.minX, p.x);
            b.maxX = std::max(b.maxX, p.x);
            b.minY = std::min(b.minY, p.y);
            b.maxY = std::max(b.maxY, p.y);
        }
    }
    return b;
}

// Rings to the library as they are wound; with orient, each is turned to a
// positive winding first, so that the non-zero rule unites them whatever way
// they were drawn.
bool ringsToClipper(const QList<QPolygonF>& rings, bool orient, ClipperLib::Paths& out)
{
    for (const QPolygonF& ring : rings) {
        const Path64 path = pointsToPath64(ring);
        // pointsToPath64 drops points it cannot place, so a size mismatch means a lost corner and
        // a different shape. The call fails then, and out may already hold earlier rings.
        if (path.size() != ring.size())
            return false;
        // Fewer than three points enclose no area; such a ring is skipped and does not count as a
        // failure.
        if (path.size() < 3)
            continue;
        ClipperLib::Path p = toClipper(path);
        // Two overlapping rings of opposite winding would add up to +1 - 1 = 0 where they overlap,
        // which the non-zero rule reads as outside. Turned the same way they give 2, which is
        // inside.
        if (orient && !ClipperLib::Orientation(p))
            ClipperLib::ReversePath(p);
        out.push_back(std::move(p));
    }
    return true;
}

// The first point is not repeated at the end, so the result also suits the open pieces of
// clipLinesOutside.
QPolygonF toPolygon(const ClipperLib::Path& path)
{
    QPolygonF out;
    out.reserve(qsizetype(path.size()));
    for (const ClipperLib::IntPoint& p : path)
        out.append(gridPoint(Point64{qint64(p.X), qint64(p.Y)}));
    return out;
}

// Each outer ring of the tree with its holes as one region; islands inside
// the holes are regions of their own.
void collectRegions(const ClipperLib::PolyNode* node, QList<QList<QPolygonF>>& regions)
{
    // Levels of the tree alternate between outer rings and holes, so node must be the root or a
    // hole for its children to be outer rings.
    for (const ClipperLib::PolyNode* outer : node->Childs) {
        QList<QPolygonF> region{toPolygon(outer->Contour)};
        for (const ClipperLib::PolyNode* hole : outer->Childs) {
            region.append(toPolygon(hole->Contour));
            collectRegions(hole, regions);
        }
        regions.append(region);
    }
}

// Adds a node's own ring before those of its children, so a component starts with its outer ring;
// ringLoads measures that first ring. Unlike collectRegions, islands inside holes stay in the same
// list.
void collectRings(const ClipperLib::PolyNode* node, Paths64& rings)
{
    if (!node->Contour.empty())
        rings.append(fromClipper(node->Contour));
    for (const ClipperLib::PolyNode* child : node->Childs)
        collectRings(child, rings);
}

} // namespace

bool toGridUnits(double mm, qint64& units)
{
    const double v = mm * kGridUnitsPerMm;
    // Tested before rounding, because llround has no defined result for a value outside 64 bits.
    // NaN and a product that overflowed to infinity fail here too, and units is left untouched.
    if (!std::isfinite(v) || std::fabs(v) > kMaxGridCoord)
        return false;
    // Halves go away from zero: 0.0625 mm is 62.5 units and becomes 63, -0.0625 mm becomes -63.
    units = qint64(std::llround(v));
    return true;
}

Path64 pointsToPath64(const QList<QPointF>& points)
{
    Path64 path;
    path.reserve(points.size());
    for (const QPointF& p : points) {
        Point64 q;
        // A point is added only when both coordinates fit. The drop is silent, so callers that
        // need the whole shape compare the sizes of list and path.
        if (toGridUnits(p.x(), q.x) && toGridUnits(p.y(), q.y))
            path.append(q);
    }
    return path;
}

QList<QPointF> path64ToPoints(const Path64& path)
{
    QList<QPointF> points;
    points.reserve(path.size());
    for (const Point64& p : path)
        points.append(gridPoint(p));
    return points;
}

Paths64 painterPathToPaths64(const QPainterPath& outline, bool* allPlaced)
{
    Paths64 polygons;
    bool placed = true;
    for (const QList<QPointF>& list : finitePointLists(outline)) {
        Path64 path = pointsToPath64(list);
        placed = placed && path.size() == list.size();
        if (path.size() > 1)
            polygons.append(path);
    }
    // Set before the early return below, so the caller gets an answer even when no polygon is
    // left.
    if (allPlaced)
        *allPlaced = placed;
    if (polygons.isEmpty())
        return {};

    ClipperLib::Paths solution;
    // Even-odd ignores how the rings were drawn: inside two nested squares the count is 2, so the
    // inner one becomes a hole.
    const bool ok = guarded("union", [&] {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(toClipper(polygons), ClipperLib::ptSubject, true);
        return clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd,
                               ClipperLib::pftEvenOdd);
    });
    return ok ? fromClipper(solution) : Paths64();
}

void appendPaths64(QPainterPath& out, const Paths64& paths, bool close)
{
    // Room for a new path only: a fill that appends ring set after ring set
    // grows it by the list's own doubling, where an exact reserve per set
    // would copy every time. Nothing to add leaves a null path null.
    if (out.elementCount() == 0) {
        // A polygon of n points takes n + 1 elements, a square five: one moveTo, three lines and
        // the closing one. Summing in double keeps a huge total from overflowing before it is
        // capped to an int.
        double elements = 0.0;
        for (const Path64& path : paths)
            elements += path.size() < 2 ? 0.0 : double(path.size()) + 1.0;
        if (elements > 0.0)
            out.reserve(int(std::min(elements, double(std::numeric_limits<int>::max() / 2))));
    }
    for (const Path64& path : paths)
        appendPath64(out, path, close);
}

void appendPath64(QPainterPath& out, const Path64& path, bool close)
{
    if (path.size() < 2)
        return;
    out.moveTo(gridPoint(path.first()));
    for (qsizetype i = 1; i < path.size(); ++i)
        out.lineTo(gridPoint(path.at(i)));
    if (close)
        out.closeSubpath();
    else
        out.lineTo(gridPoint(path.first()));
}

QPainterPath paths64ToPainterPath(const Paths64& paths)
{
    QPainterPath out;
    appendPaths64(out, paths, true);
    return out;
}

QList<QLineF> paths64ToLineSegments(const Paths64& paths)
{
    QList<QLineF> lines;
    qsizetype count = 0;
    // A polygon of n points has n edges with the closing one. A two-point dash therefore yields
    // two segments, there and back.
    for (const Path64& path : paths)
        count += path.size() < 2 ? 0 : path.size();
    lines.reserve(count);
    for (const Path64& path : paths) {
        if (path.size() < 2)
            continue;
        QPointF previous = gridPoint(path.first());
        for (qsizetype i = 1; i < path.size(); ++i) {
            const QPointF p = gridPoint(path.at(i));
            lines.append(QLineF(previous, p));
            previous = p;
        }
        lines.append(QLineF(previous, gridPoint(path.first())));
    }
    return lines;
}

Paths64 offsetPaths64(const Paths64& paths, double delta, OffsetStyle style)
{
    // NaN needs its own test: it fails every comparison below and would otherwise reach the
    // library.
    if (paths.isEmpty() || std::isnan(delta))
        return {};
    if (std::fabs(delta) < kMinOffsetDelta)
        return paths;
    if (delta < 0.0) {
        // Shrinking by more than the whole extent leaves nothing; answering
        // here also keeps absurd deltas away from the library's arithmetic.
        const Bounds b = boundsOf(paths);
        if (!b.valid)
            return {};
        // A coarse bound from the longer side: a 10 by 4 mm rectangle has extent 10000, so a delta
        // of -6000 still goes to the library, although 2000 units inward already use the shape up.
        const double extent = std::max(double(b.maxX) - double(b.minX), double(b.maxY) - double(b.minY));
        if (-delta > extent)
            return {};
    } else if (delta > kMaxGridCoord) {
        return {};
    }

    ClipperLib::Paths solution;
    const bool ok = guarded("offset", [&] {
        ClipperLib::ClipperOffset offsetter(style.miterLimit, style.arcTolerance);
        // Holes must come in wound against their outer ring. A negative delta then shrinks the
        // outer ring and widens the hole, so a wall gets thinner from both sides.
        offsetter.AddPaths(toClipper(paths), ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        // This Execute returns nothing, so only an exception can make the step fail.
        offsetter.Execute(solution, delta);
        return true;
    });
    return ok ? fromClipper(solution) : Paths64();
}

QList<Paths64> splitPaths64(const Paths64& paths)
{
    QList<Paths64> components;
    if (paths.isEmpty())
        return components;
    // A tree rather than a flat list, because only the tree records which ring lies inside which.
    ClipperLib::PolyTree tree;
    const bool ok = guarded("split", [&] {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(toClipper(paths), ClipperLib::ptSubject, true);
        return clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero,
                               ClipperLib::pftNonZero);
    });
    if (!ok)
        return components;
    // One component per top-level ring, with everything nested in it at any depth.
    for (const ClipperLib::PolyNode* outer : tree.Childs) {
        Paths64 rings;
        collectRings(outer, rings);
        components.append(rings);
    }
    return components;
}

double absArea64(const Path64& path)
{
    const qsizetype n = path.size();
    if (n < 3)
        return 0.0;
    // Doubles: products of grid coordinates overflow 64 bits long before the
    // area loses meaningful precision.
    double sum = 0.0;
    // j trails i and starts at the last point, which brings in the closing edge. The square (0,0),
    // (2,0), (2,2), (0,2) sums to -8, and half of its absolute value is 4.
    for (qsizetype i = 0, j = n - 1; i < n; j = i++)
        sum += (double(path.at(j).x) + double(path.at(i).x)) * (double(path.at(j).y) - double(path.at(i).y));
    return std::fabs(sum * 0.5);
}

QPainterPath insetOutlineClipper(const QPainterPath& outline, double inset)
{
    // Written as a negated comparison so that a NaN inset also returns the outline, which then
    // comes back as drawn and not normalised.
    if (outline.isEmpty() || !(inset > FillParams::kMinInset))
        return outline;
    const Paths64 paths = painterPathToPaths64(outline);
    if (paths.isEmpty())
        return {};
    // Millimetres inward become a negative grid delta: an inset of 0.2 gives -200.
    const Paths64 solution = offsetPaths64(paths, -kGridUnitsPerMm * inset, kInsetOffset);
    if (solution.isEmpty())
        return {};
    return paths64ToPainterPath(solution);
}

// Each component lists its outer ring first. Rings do not repeat their first point; bowRegions
// adds the closing edge itself.
QList<Component> splitComponentsClipper(const QPainterPath& outline)
{
    QList<Component> components;
    for (const Paths64& rings : splitPaths64(painterPathToPaths64(outline))) {
        Component component;
        for (const Path64& ring : rings)
            component.append(path64ToPoints(ring));
        components.append(component);
    }
    return components;
}

namespace {

// Signed areas are summed, so holes subtract through their opposite winding: a 10 by 10 ring with
// a 4 by 4 hole gives 100 - 16 = 84.
double netArea(const ClipperLib::Paths& paths)
{
    double sum = 0;
    for (const ClipperLib::Path& p : paths)
        sum += ClipperLib::Area(p);
    return sum;
}

// The unit in which work is charged against maxWork.
double pointCount(const ClipperLib::Paths& paths)
{
    double n = 0;
    for (const ClipperLib::Path& p : paths)
        n += double(p.size());
    return n;
}

// Measures open lines, so no closing edge is added. Coordinates placed by toGridUnits lie within
// 4e18 of zero, so a difference is at most 8e18 and still fits in 64 bits.
double length(const ClipperLib::Paths& paths)
{
    double sum = 0;
    for (const ClipperLib::Path& p : paths) {
        for (size_t i = 1; i < p.size(); ++i)
            sum += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y));
    }
    return sum;
}

// The areas (each read as positively wound) united as one set of rings, a
// batch per call: a stack of areas on one spot is quadratic for the library
// within one call, and collapses to one ring per batch here.
bool unitePaths(const QList<QPolygonF>& areas, ClipperLib::Paths& united, double* work, double maxWork,
                const StopCheck& stopped)
{
    constexpr size_t kBatch = 64;
    std::vector<ClipperLib::Paths> items;
    items.reserve(size_t(areas.size()));
    for (const QPolygonF& area : areas) {
        ClipperLib::Paths one;
        if (!ringsToClipper({area}, true, one))
            return false;
        if (!one.empty())
            items.push_back(std::move(one));
    }
    // No usable area is a success, with united left as it was.
    if (items.empty())
        return true;
    // Each round leaves about a 64th of the items: 5000 areas become 79, then 2, then 1. A single
    // item skips the loop and is passed on without a union, so its ring may still cross itself.
    while (items.size() > 1) {
        std::vector<ClipperLib::Paths> next;
        next.reserve(items.size() / kBatch + 1);
        for (size_t i = 0; i < items.size(); i += kBatch) {
            const size_t end = std::min(items.size(), i + kBatch);
            for (size_t j = i; j < end; ++j)
                *work += pointCount(items[j]);
            // The batch is charged before it runs, so one that would break the budget is not
            // started. Later rounds charge the merged rings again.
            if (*work > maxWork || (stopped && stopped()))
                return false;
            ClipperLib::Paths batch;
            const bool ok = guarded("union", [&] {
                ClipperLib::Clipper clipper;
                for (size_t j = i; j < end; ++j)
                    clipper.AddPaths(items[j], ClipperLib::ptSubject, true);
                // Holes from an earlier round count -1 and survive (1 - 1 = 0), unless another
                // item covers them (1 - 1 + 1 = 1).
                return clipper.Execute(ClipperLib::ctUnion, batch, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            });
            if (!ok)
                return false;
            next.push_back(std::move(batch));
        }
        items.swap(next);
    }
    united.insert(united.end(), items.front().begin(), items.front().end());
    return true;
}

} // namespace

bool uniteAreas(const QList<QPolygonF>& areas, QList<QList<QPolygonF>>* regions, double* work, double maxWork,
                const StopCheck& stopped)
{
    // Cleared first and filled only at the end, so every failure leaves regions empty.
    regions->clear();
    ClipperLib::Paths united;
    if (!unitePaths(areas, united, work, maxWork, stopped) || (stopped && stopped()))
        return false;
    if (united.empty())
        return true;
    *work += pointCount(united);
    if (*work > maxWork)
        return false;
    // unitePaths returns flat rings; this second union sorts them into outer rings and holes, and
    // also resolves a lone area that skipped the batches.
    ClipperLib::PolyTree tree;
    const bool ok = guarded("regions", [&] {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(united, ClipperLib::ptSubject, true);
        return clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    });
    if (!ok)
        return false;
    collectRegions(&tree, *regions);
    return true;
}

namespace {

// The areas as the clip of one cut. A few go in as they are, each wound
// positively (the non-zero rule reads their overlaps as inside); many are
// united first, in batches.
bool cutClip(const QList<QPolygonF>& areas, ClipperLib::Paths& clip, double* work, double maxWork,
             const StopCheck& stopped)
{
    constexpr qsizetype kDirect = 64;
    // Exactly 64 areas still go in directly; 65 are united, in two batches.
    if (areas.size() > kDirect)
        return unitePaths(areas, clip, work, maxWork, stopped);
    if (!ringsToClipper(areas, true, clip))
        return false;
    *work += pointCount(clip);
    return *work <= maxWork;
}

} // namespace

bool subtractAreas(const QPainterPath& outline, const QList<QPolygonF>& areas, QPainterPath* result, bool* changed,
                   double* work, double maxWork, const StopCheck& stopped)
{
    *result = QPainterPath();
    // Both outputs are reset before anything can fail, so a false return leaves an empty result
    // and changed false.
    if (changed)
        *changed = false;
    bool placed = true;
    const Paths64 subject = painterPathToPaths64(outline, &placed);
    ClipperLib::Paths clip;
    if (!placed || !cutClip(areas, clip, work, maxWork, stopped))
        return false;
    // With nothing to cut, or nothing to cut with, the result is the normalised outline and
    // changed stays false.
    if (subject.isEmpty() || clip.empty()) {
        *result = paths64ToPainterPath(subject);
        return true;
    }
    ClipperLib::Paths solution;
    const ClipperLib::Paths subjectPaths = toClipper(subject);
    *work += pointCount(subjectPaths);
    if (*work > maxWork || (stopped && stopped()))
        return false;
    const bool ok = guarded("difference", [&] {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subjectPaths, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        return clipper.Execute(ClipperLib::ctDifference, solution, ClipperLib::pftNonZero,
                               ClipperLib::pftNonZero);
    });
    if (!ok)
        return false;
    // Rings with integer corners have areas in steps of half a square unit, so 0.5 is the smallest
    // real difference; anything less is rounding in the sums.
    if (changed)
        *changed = std::fabs(netArea(subjectPaths) - netArea(solution)) >= 0.5;
    *result = paths64ToPainterPath(fromClipper(solution));
    return true;
}

bool clipLinesOutside(const QPainterPath& lines, const QList<QPolygonF>& areas, QPainterPath* result, bool* changed,
                      double* work, double maxWork, const StopCheck& stopped)
{
    *result = QPainterPath();
    if (changed)
        *changed = false;
    ClipperLib::Paths subject;
    for (const QList<QPointF>& list : finitePointLists(lines)) {
        const Path64 path = pointsToPath64(list);
        // One point off the grid fails the whole call, since the line would otherwise run straight
        // past the missing corner.
        if (path.size() != list.size())
            return false;
        subject.push_back(toClipper(path));
    }
    // United even when few: a line along the edge two areas share lies
    // inside their union, but on the border of each.
    ClipperLib::Paths clip;
    if (!unitePaths(areas, clip, work, maxWork, stopped))
        return false;
    ClipperLib::Paths open;
    if (clip.empty()) {
        // Without areas the lines pass through whole, though still rounded to the grid.
        open = subject;
    } else if (!subject.empty()) {
        *work += pointCount(subject);
        if (*work > maxWork || (stopped && stopped()))
            return false;
        const bool ok = guarded("line clip", [&] {
            ClipperLib::Clipper clipper;
            // False marks the lines as open paths. The library delivers open results only through
            // a PolyTree, hence the tree here instead of a plain path list.
            clipper.AddPaths(subject, ClipperLib::ptSubject, false);
            clipper.AddPaths(clip, ClipperLib::ptClip, true);
            ClipperLib::PolyTree tree;
            if (!clipper.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
                return false;
            ClipperLib::OpenPathsFromPolyTree(tree, open);
            return true;
        });
        if (!ok)
            return false;
    }
    // Compared by length, as open lines have no area: a 10 mm line crossing a 2 mm wide area goes
    // from 10000 to 8000 units. Differences under half a unit are ignored.
    if (changed)
        *changed = std::fabs(length(subject) - length(open)) >= 0.5;
    for (const ClipperLib::Path& p : open) {
        // addPolygon starts a new subpath and does not close it, so each remaining piece stays an
        // open line.
        if (p.size() >= 2)
            result->addPolygon(toPolygon(p));
    }
    return true;
}

} // namespace FillAlgorithm
