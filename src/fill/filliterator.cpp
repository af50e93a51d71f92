/*
 * Hands out one group's hatch as lines in time-limited slices. begin() resets the cursors, closes
 * the outline and picks a mode from the fill type, and nextChunk() then resumes that mode where
 * the last slice stopped. Parallel, cross and bow rows are intersected on demand and contour
 * layers are pulled one at a time, while the remaining patterns are generated whole in begin() and
 * only delivered in slices. The loops check the clock after some work is done, so even a tiny
 * budget makes progress. m_done ends the fill and stays set until the next begin().
 */
#include "fill/fillalgorithm.h"

#include "fill/fillinternal.h"

#include <chrono>

namespace FillAlgorithm {

namespace {

// ModeRows has no case in nextChunk(), which runs it after its switch. ModeNone is only ever left
// together with m_done set.
enum Mode {
    ModeNone = 0,
    ModeRows = 1,
    ModeContour = 2,
    ModeBow = 3,
    ModeWholePath = 4,
};

} // namespace

FillIterator::FillIterator()
    : m_contourLayers(new ContourLayerIterator)
{
}

FillIterator::~FillIterator()
{
    delete m_contourLayers;
}

void FillIterator::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// Callers use only the difference between two readings, so the clock's origin does not matter.
qint64 FillIterator::now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FillIterator::begin(const QPainterPath& outline, const FillParams& params)
{
    m_rows.clear();
    m_rowStateIndex = 0;
    m_mode = ModeNone;
    m_pendingLayer.clear();
    m_pendingIndex = 0;
    m_bow = BowState();
    m_simpleLines.clear();
    m_simpleIndex = 0;
    m_simpleExhausted = false;
    // Set before the early returns below: a rejected group leaves a finished iterator, and
    // nextChunk() returns true without adding lines.
    m_done = true;

    // The negated comparison also turns away a NaN spacing, which a plain <= test would let
    // through.
    if (params.type == FillParams::None || !(params.spacing > FillParams::kMinSpacing)
        || outline.isEmpty())
        return;
    if (!finiteParams(params.spacing, params.angle, params.inset))
        return;
    // openEdges() adds no closing edges, so the row fills depend on the rings being closed here.
    const QPainterPath closed = closeOpenSubpaths(outline);
    if (closed.isEmpty())
        return;
    const bool bidirectional = params.direction == 1;

    switch (params.type) {
    case FillParams::Parallel:
    case FillParams::Cross: {
        const int angles = params.type == FillParams::Cross ? 2 : 1;
        // A cross fill is two independent parallel fills: at angle 30 the passes run at 30 and 120
        // degrees, one after the other. A direction without rows is not queued.
        for (int k = 0; k < angles; ++k) {
            ParallelState state;
            if (prepareParallel(closed, params.spacing, params.angle + 90.0 * k, params.inset,
                                params.align, state)) {
                state.bidirectional = bidirectional;
                m_rows.append(state);
            }
        }
        m_mode = ModeRows;
        m_done = m_rows.isEmpty();
        break;
    }
    case FillParams::Contour:
        m_contourLayers->begin(closed, params.spacing, params.inset, -1);
        m_pendingLayer.clear();
        m_pendingIndex = 0;
        m_mode = ModeContour;
        m_done = m_contourLayers->isDone();
        break;
    case FillParams::Bow:
        if (prepareBow(closed, params, params.spacing))
            m_mode = ModeBow;
        // Judged by the components, not by the return value: prepareBow() also returns true when
        // every region was skipped.
        m_done = m_bow.components.isEmpty();
        break;
    default: {
        // The whole pattern is computed inside this call, outside any budget.
        const QPainterPath hatch = generate(closed, params);
        if (hatch.isEmpty())
            break;
        for (const QList<QPointF>& list : finitePointLists(hatch)) {
            // A list of 4 points gives 3 lines; nothing joins the end of one list to the start of
            // the next.
            for (qsizetype k = 1; k < list.size(); ++k)
                m_simpleLines.append(QLineF(list.at(k - 1), list.at(k)));
        }
        m_simpleExhausted = m_simpleLines.isEmpty();
        m_mode = ModeWholePath;
        m_done = m_simpleLines.isEmpty();
        break;
    }
    }
}

// Shrinks the outline, splits it into connected regions and rotates them by -angle so that the
// rows are horizontal. False only when no region survives the inset.
bool FillIterator::prepareBow(const QPainterPath& closed, const FillParams& params, double spacing)
{
    const QList<Component> regions = splitComponentsClipper(insetOutlineClipper(closed, params.inset));
    if (regions.isEmpty())
        return false;
    BowState& bow = m_bow;
    bow.toRowFrame = QTransform().rotate(-params.angle);
    bow.toOutline = QTransform().rotate(params.angle);
    bow.bidirectional = params.direction == 1;
    bow.finished = false;
    bow.componentIndex = 0;
    bow.rowIndex = 0;
    bow.endPool.clear();

    const QList<BowRegion> mapped = bowRegions(regions, bow.toRowFrame);
    // May be coarser than requested, and is shared by all regions. Row positions and bridge reach
    // must both use this value.
    bow.spacing = bowSpacing(mapped, spacing);
    for (const BowRegion& region : mapped) {
        const QRectF r = region.bounds;
        if (region.edges.isEmpty() || !(r.width() > 0.0) || !(r.height() > 0.0))
            continue;
        const double top = r.y();
        const double bottom = top + r.height();
        int n = 0;
        double start = 0.0;
        if (!(bottom - top > 0.0) || !(bow.spacing > 1e-9)
            || !rowsFor(top, bottom - top, bow.spacing, params.align, n, start))
            continue;
        BowState::Component component;
        component.edges = region.edges;
        // The spans are built as well because nextBowChunk() tests bridges against these bands.
        component.bands = std::make_shared<const EdgeBands>(region.edges, true);
        component.start = start;
        component.bottom = bottom;
        // rowsFor() gives the last row's index, so n = 4 means five rows, 0 to 4.
        component.rowCount = n + 1;
        bow.components.append(component);
    }
    return true;
}

// Plans one direction without intersecting any row. On false, state may be partly filled and must
// not be used.
bool FillIterator::prepareParallel(const QPainterPath& outline, double spacing, double angle,
                                   double inset, FillAlign align, ParallelState& state)
{
    if (!(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, angle, inset))
        return false;
    const QPainterPath inner = insetOutlineClipper(outline, inset);
    if (inner.isEmpty())
        return false;
    const QPainterPath rotated = QTransform().rotate(-angle).map(inner);
    const QRectF r = rotated.boundingRect();
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return false;
    state.edges = openEdges(rotated);
    if (state.edges.isEmpty())
        return false;
    state.bands = std::make_shared<const EdgeBands>(state.edges);

    const double top = r.y();
    const double bottom = top + r.height();
    const double s = rowSpacing(state.edges, bottom - top, spacing);
    int n = 0;
    double start = top;
    if (rowsFor(top, bottom - top, s, align, n, start)) {
        state.rowCount = n + 1;
    } else {
        state.rowCount = 0;
        start = top;
    }
    state.spacing = s;
    state.start = start;
    state.bottom = bottom;
    state.currentRow = 0;
    state.forward = true;
    state.toOutline = QTransform().rotate(angle);
    return state.rowCount > 0;
}

QList<double> FillIterator::intersectEdges(const QList<QLineF>& edges, double y)
{
    return intersectLines(edges, y);
}

bool FillIterator::nextChunk(QList<QLineF>& lines, int budget)
{
    if (m_done)
        return true;
    // With zero the elapsed-time check would pass at once, ending the slice after a single row or
    // line.
    if (budget <= 0)
        budget = 1;
    switch (m_mode) {
    case ModeContour:
        return nextContourIncrementalChunk(lines, budget);
    case ModeBow:
        return nextBowChunk(lines, budget);
    case ModeWholePath:
        return nextSimplePathChunk(lines, budget);
    default:
        break;
    }

    const qint64 t0 = now();
    while (m_rowStateIndex < m_rows.size()) {
        ParallelState& st = m_rows[m_rowStateIndex];
        while (st.currentRow < st.rowCount) {
            // Computed from the index rather than by repeated addition, so rounding does not build
            // up: start 0.5, spacing 0.2, row 3 gives 1.1.
            const double y = double(st.currentRow) * st.spacing + st.start;
            if (y >= st.bottom)
                break;
            const QList<double> xs = st.bands ? st.bands->intersect(y) : intersectLines(st.edges, y);
            if (xs.size() >= 2) {
                traverseRow(xs, y, !st.bidirectional || st.forward,
                            [&](const QPointF& a, const QPointF& b) {
                                lines.append(QLineF(st.toOutline.map(a), st.toOutline.map(b)));
                            });
                // Flipped only on rows with crossings. If row 2 of a bidirectional fill is empty,
                // rows 1 and 3 still run in opposite directions.
                st.forward = !st.forward;
            }
            // Must advance before the budget check, or the next slice would emit this row again.
            ++st.currentRow;
            if (now() - t0 >= budget)
                return false;
        }
        ++m_rowStateIndex;
    }
    m_done = true;
    return true;
}

bool FillIterator::nextContourIncrementalChunk(QList<QLineF>& lines, int budget)
{
    if (m_done)
        return true;
    const qint64 t0 = now();
    for (;;) {
        while (m_pendingIndex < m_pendingLayer.size()) {
            lines.append(m_pendingLayer.at(m_pendingIndex++));
            if (now() - t0 >= budget) {
                if (m_pendingIndex < m_pendingLayer.size())
                    return false;
                // The layer is used up, so leave the loop instead of returning: if it was the last
                // one, this same call can report completion.
                break;
            }
        }
        if (m_contourLayers->isDone())
            break;
        m_pendingLayer.clear();
        m_pendingIndex = 0;
        if (!m_contourLayers->nextLayer(m_pendingLayer))
            break;
        if (now() - t0 >= budget)
            return false;
    }
    m_done = true;
    return true;
}

bool FillIterator::nextSimplePathChunk(QList<QLineF>& lines, int budget)
{
    if (m_simpleExhausted) {
        m_done = true;
        return true;
    }
    const qint64 t0 = now();
    for (;;) {
        if (m_simpleIndex >= m_simpleLines.size()) {
            m_simpleExhausted = true;
            m_done = true;
            return true;
        }
        lines.append(m_simpleLines.at(m_simpleIndex++));
        // When time runs out on the last line, the loop goes round once more and returns true.
        if (now() - t0 >= budget && m_simpleIndex < m_simpleLines.size())
            return false;
    }
}

bool FillIterator::nextBowChunk(QList<QLineF>& lines, int budget)
{
    BowState& bow = m_bow;
    if (bow.finished) {
        m_done = true;
        return true;
    }
    const qint64 t0 = now();
    // At spacing 0.2 the reach is 0.5 mm, and a gap of exactly that is not bridged.
    const double reach = kBridgeReach * bow.spacing;
    while (bow.componentIndex < bow.components.size()) {
        const BowState::Component& c = bow.components.at(bow.componentIndex);
        // Limited to one component, since it refers to that component's bands. A resumed slice
        // starts with an empty cache, which costs a rebuild but does not change the answers.
        BridgeCache bridges;
        // Keeps a new component from bridging to the previous one. When a slice resumes at a later
        // row, the pool is kept so bridges can span the pause.
        if (bow.rowIndex == 0)
            bow.endPool.clear();
        while (bow.rowIndex < c.rowCount) {
            const double y = double(bow.rowIndex) * bow.spacing + c.start;
            if (y >= c.bottom)
                break;
            const QList<double> xs = c.bands ? c.bands->intersect(y) : intersectLines(c.edges, y);
            if (xs.size() >= 2) {
                // Collected apart from the pool, so segments of one row cannot be bridged to each
                // other.
                QList<QPointF> ends;
                traverseRow(xs, y, bow.forward, [&](const QPointF& rowA, const QPointF& rowB) {
                    const QPointF a = bow.toOutline.map(rowA);
                    const QPointF b = bow.toOutline.map(rowB);
                    if (!bow.endPool.isEmpty()) {
                        const int best = nearestPoolPoint(bow.endPool, a, reach);
                        if (best >= 0
                            && (c.bands ? bowBridgeAllowed(*c.bands, bridges, bow.toRowFrame.map(bow.endPool.at(best)),
                                                           rowA, bow.spacing)
                                        : bowBridgeAllowed(c.edges, bow.toRowFrame.map(bow.endPool.at(best)),
                                                           rowA, bow.spacing))) {
                            // Added before the segment, so the lines run on from the old end
                            // through a to b. Removing the point then limits each end to one
                            // bridge.
                            lines.append(QLineF(bow.endPool.at(best), a));
                            bow.endPool.removeAt(best);
                        }
                    }
                    lines.append(QLineF(a, b));
                    ends.append(b);
                });
                // An empty row leaves the pool alone, so ends two rows back, 2 spacings away, can
                // still be within the reach of 2.5.
                bow.endPool = ends;
                bow.forward = !bow.forward;
            }
            ++bow.rowIndex;
            if (now() - t0 >= budget)
                return false;
        }
        // Reset together with the component index; a row index of 0 is also what clears the pool
        // for the next component.
        bow.rowIndex = 0;
        bow.forward = true;
        ++bow.componentIndex;
    }
    bow.finished = true;
    m_done = true;
    return true;
}

} // namespace FillAlgorithm
