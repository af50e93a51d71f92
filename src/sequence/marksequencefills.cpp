// Fill emission: each active fill group of the current object is emitted,
// pass by pass, from the model's hatch or from the resumable generator.

#include "sequence/marksequencebuilder.h"
#include "sequence/marksequenceemit.h"

#include "document/pathutils.h"

#include <cmath>

namespace MarkSequence {

namespace {

// Relative tolerance for coordinates that are not zero, absolute tolerance in mm when one of them
// is.
constexpr double kFuzzy = 1e-12;

// Compares against the smaller magnitude: near 100 mm the allowed gap is 1e-10 mm. With a zero on
// either side that product would be 0 and only exact equality would pass, so the gap is then
// checked against kFuzzy itself.
bool fuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= kFuzzy;
    return std::abs(a - b) <= kFuzzy * std::min(std::abs(a), std::abs(b));
}

// The generator already ends these patterns with the edge contour when the
// group walks its edge, so it is not traced again.
bool generatorWalksEdge(int type)
{
    // An inclusive range test on the enum values, so the answer depends on the order in which
    // FillParams declares its types.
    return type >= FillParams::Spiral && type <= FillParams::Hilbert;
}

// Turns each subpath into its legs and adds a closing leg when the ends lie apart. Points (0,0),
// (10,0), (10,10) give three lines, the last from (10,10) back to (0,0). Subpaths of fewer than
// two points give none.
QList<QLineF> edgeLines(const QPainterPath& outline)
{
    QList<QLineF> lines;
    for (const QList<QPointF>& poly : PathUtils::pathToPoints(outline)) {
        if (poly.size() < 2)
            continue;
        for (qsizetype k = 1; k < poly.size(); ++k)
            lines.append(QLineF(poly[k - 1], poly[k]));
        const QPointF& a = poly.first();
        const QPointF& b = poly.last();
        if (!(fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y())))
            lines.append(QLineF(b, a));
    }
    return lines;
}

} // namespace

// Returns true once every group is done and false when the time slice is used up. The cursor, pass
// count and iterator live in the group, so the next call carries on where this one left off.
bool ChunkedBuilder::emitFillsResumable()
{
    for (;;) {
        if (m_fillGroupIndex >= kFillGroupCount)
            return true;
        FillGroupRuntime& group = m_fillGroups[std::size_t(m_fillGroupIndex)];
        if (!group.active) {
            ++m_fillGroupIndex;
            continue;
        }

        if (group.precomputedLines) {
            const PathSettings settings = PathSettings::read();
            while (group.lineCursor < group.lines.size()) {
                // One line goes out per call so that the budget can be checked between lines. The
                // settings are read once per entry instead of once per line.
                encodeFillLines({group.lines.at(group.lineCursor)}, group.color, group.params,
                                group.fillLayer, settings);
                // Advanced before the budget check; otherwise a resumed call would emit the same
                // line twice.
                ++group.lineCursor;
                if (budgetSpent())
                    return false;
            }
            // The count rises after a full pass, so a repeatTotal of 3 runs passes 0, 1 and 2, and
            // a total of 0 or 1 still gives one pass.
            ++group.repeatIndex;
            group.lineCursor = 0;
            if (group.repeatIndex < group.repeatTotal)
                continue;
            group.active = false;
            group.precomputedLines = false;
            group.lines.clear();
            group.repeatIndex = 0;
            ++m_fillGroupIndex;
            continue;
        }

        if (!group.iteratorStarted) {
            group.iterator.setClock(m_clock);
            group.iterator.begin(group.outline, group.fill);
            group.iteratorStarted = true;
            if (budgetSpent())
                return false;
        }
        QList<QLineF> chunk;
        const bool finished = group.iterator.nextChunk(chunk, m_budgetMs);
        if (!chunk.isEmpty())
            encodeFillLines(chunk, group.color, group.params, group.fillLayer);
        if (!finished) {
            // With a time budget the caller gets control back between chunks; without one the loop
            // keeps asking the iterator until it reports the end.
            if (m_budgetMs > 0)
                return false;
            continue;
        }
        // Makes the next pass begin the generator again from the outline.
        group.iteratorStarted = false;
        // The edge follows the hatch in every pass, not only in the last one.
        if (group.fill.walkEdge && !generatorWalksEdge(group.fill.type) && !group.outline.isEmpty()) {
            const QList<QLineF> edge = edgeLines(group.outline);
            if (!edge.isEmpty())
                encodeFillLines(edge, group.color, group.params, group.fillLayer);
        }
        if (++group.repeatIndex >= group.repeatTotal) {
            group.repeatIndex = 0;
            group.active = false;
            ++m_fillGroupIndex;
        }
    }
}

void ChunkedBuilder::encodeFillLines(const QList<QLineF>& lines, const QColor& color,
                                     const LaserParams& params, int layer)
{
    encodeFillLines(lines, color, params, layer, PathSettings::read());
}

void ChunkedBuilder::encodeFillLines(const QList<QLineF>& lines, const QColor& color,
                                     const LaserParams& params, int layer, const PathSettings& settings)
{
    // Remembers where the new segments start, so that the final loop stamps only these and leaves
    // earlier ones alone.
    const qsizetype first = sequence.segments.size();
    const bool simple = !m_redPreviewActive && (settings.simpleMarkMode || params.simpleMode);
    if (!simple) {
        for (const QLineF& line : lines)
            emitPath({line.p1(), line.p2()}, color, params, settings);
    } else {
        // The distance travelled at mark speed in galvoSyncs card steps: 20 steps at 1000 mm/s
        // give 20 * 0.00001 * 1000 = 0.2 mm.
        const double lead = galvoSyncs * kStepSeconds * params.speed;
        for (const QLineF& line : lines) {
            if (!isFinitePoint(line.p1()) || !isFinitePoint(line.p2()))
                continue;
            appendSimpleSmoothSegment(sequence, {line.p1(), line.p2()}, 0, 1, params.speed, lead, color,
                                      params, m_penPos, m_hasPenPos);
        }
    }
    // emitPath stamps the object's current layer on its segments, so the fill's own layer has to
    // be written afterwards, jumps included.
    for (qsizetype k = first; k < sequence.segments.size(); ++k) {
        Segment& seg = sequence.segments[k];
        seg.layer = layer;
        seg.simpleMode = simple;
    }
}

} // namespace MarkSequence
