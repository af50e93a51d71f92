#pragma once

#include "document/fillparams.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <functional>
#include <memory>

// Hatch-fill geometry: a closed outline plus one FillParams group in, hatch
// geometry out, in the outline's own coordinates (mm, degrees). The functions
// keep no state; the only shared state is the stipple fill's generator, which
// is locked. Safe to call from the GUI thread and the build thread at once.
//
// Every fill ends in bounded time and memory whatever the parameters: see
// FillAlgorithm::Caps in fill/fillinternal.h for the limits.
namespace FillAlgorithm {

class EdgeBands;

// A ring is a closed polygon without its closing point; a component is one
// connected region: its outer ring first, then every ring nested inside it.
using Ring = QList<QPointF>;
using Component = QList<Ring>;

// --- Dispatch and patterns -------------------------------------------------

// The whole fill of one group at once; empty when the group is inactive or
// the outline is empty. The walk-edge contour is appended after the pattern.
QPainterPath generate(const QPainterPath& outline, const FillParams& params);

QPainterPath parallelFill(const QPainterPath& outline, double spacing, double angle,
                          double inset, bool bidirectional, FillAlign align);
QPainterPath contourFill(const QPainterPath& outline, double spacing, double inset);
// bidirectional is accepted for symmetry; the bow always alternates.
QPainterPath bowFill(const QPainterPath& outline, double spacing, double angle,
                     double inset, bool bidirectional, FillAlign align);
QPainterPath spiralFill(const QPainterPath& outline, double spacing, double inset);
QPainterPath waveFill(const QPainterPath& outline, double spacing, double angle,
                      double inset, bool bidirectional, FillAlign align);
QPainterPath isolineFill(const QPainterPath& outline, double spacing, double inset);
QPainterPath stippleFill(const QPainterPath& outline, double spacing, double inset);
QPainterPath hilbertFill(const QPainterPath& outline, double spacing, double angle,
                         double inset);

// Sorted, even-length x crossings of the horizontal line at y with the
// flattened path (no closing edges are added).
QList<double> intersectHorizontal(const QPainterPath& path, double y);

// --- Outline services --------------------------------------------------------

// The fill boundary: the outline shrunk by inset mm (a copy when inset <= 1e-6).
QPainterPath insetOutline(const QPainterPath& outline, double inset);
// Every subpath closed and the whole normalised under the even-odd rule.
// Rings that neither cross nor touch come back as they are (repeated points
// dropped); others as the non-overlapping polygons of the even-odd union on
// the 0.001 mm grid (closed as they are when a point lies off that grid), or
// of QPainterPath::simplified where that union's merging would cost more.
QPainterPath closeOpenSubpaths(const QPainterPath& outline);

// --- Integer-grid bridge (fill/clipper2offset.cpp) ---------------------------

QPainterPath insetOutlineClipper(const QPainterPath& outline, double inset);
QList<Component> splitComponentsClipper(const QPainterPath& outline);

// --- Contour layers ------------------------------------------------------------

// All ring sets at once: the boundary at the inset, then per offset step the
// collapsed slivers (if any) and the continuing rings. Returns layers.size().
int contourLayersClipper(const QPainterPath& outline, double spacing, double inset,
                         QList<QPainterPath>& layers);
// The same as line lists (closing edges included); maxLayers <= 0: no limit of
// its own. Returns layers.size().
int contourLayersClipperLines(const QPainterPath& outline, double spacing, double inset,
                              int maxLayers, QList<QList<QLineF>>& layers);

// One contour ring set per call.
class ContourLayerIterator
{
public:
    ContourLayerIterator();
    ~ContourLayerIterator();
    ContourLayerIterator(const ContourLayerIterator&) = delete;
    ContourLayerIterator& operator=(const ContourLayerIterator&) = delete;

    // maxLayers <= 0: no limit of its own (the layer cap still applies).
    void begin(const QPainterPath& outline, double spacing, double inset, int maxLayers);
    // Clears lines; true when lines holds a layer.
    bool nextLayer(QList<QLineF>& lines);
    bool isDone() const;

private:
    struct State;
    State* m_state;
};

// --- Resumable fill ------------------------------------------------------------

// Produces one group's hatch lines a slice at a time for the build thread.
// Call begin() once per group, then nextChunk() until it returns true.
class FillIterator
{
public:
    // Milliseconds from an arbitrary, monotonic origin. Injected by tests so
    // that chunking does not depend on machine speed.
    using Clock = std::function<qint64()>;

    struct ParallelState
    {
        QList<QLineF> edges;    // inset outline in the row frame
        std::shared_ptr<const EdgeBands> bands; // edges indexed by y
        QTransform toOutline;   // row frame back to outline coordinates
        double start = 0.0;     // y of row 0
        double bottom = 0.0;    // rows must lie below this
        double spacing = 0.0;
        int rowCount = 0;
        int currentRow = 0;
        bool forward = true;
        bool bidirectional = false;
    };

    struct BowState
    {
        struct Component
        {
            QList<QLineF> edges; // row frame, closing edges included
            std::shared_ptr<const EdgeBands> bands;
            double start = 0.0;
            double bottom = 0.0;
            int rowCount = 0;
        };
        QList<Component> components;
        int componentIndex = 0;
        int rowIndex = 0;
        double spacing = 0.0;
        bool forward = true;
        bool bidirectional = false;
        bool finished = false;
        QTransform toRowFrame;
        QTransform toOutline;
        QList<QPointF> endPool; // outline coordinates
    };

    FillIterator();
    ~FillIterator();
    FillIterator(const FillIterator&) = delete;
    FillIterator& operator=(const FillIterator&) = delete;

    void begin(const QPainterPath& outline, const FillParams& params);
    // Appends to lines (never clears). True when the fill is complete after
    // this call; false when the budget (ms) ran out with lines remaining.
    bool nextChunk(QList<QLineF>& lines, int budget);

    // An empty clock restores the steady clock.
    void setClock(Clock clock);

    static bool prepareParallel(const QPainterPath& outline, double spacing, double angle,
                                double inset, FillAlign align, ParallelState& state);
    static QList<double> intersectEdges(const QList<QLineF>& edges, double y);

private:
    bool nextContourIncrementalChunk(QList<QLineF>& lines, int budget);
    bool nextBowChunk(QList<QLineF>& lines, int budget);
    bool nextSimplePathChunk(QList<QLineF>& lines, int budget);
    bool prepareBow(const QPainterPath& closed, const FillParams& params, double spacing);
    qint64 now() const;

    QList<ParallelState> m_rows;
    int m_rowStateIndex = 0;
    bool m_done = true;
    int m_mode = 0;
    ContourLayerIterator* m_contourLayers;
    QList<QLineF> m_pendingLayer;
    int m_pendingIndex = 0;
    BowState m_bow;
    QList<QLineF> m_simpleLines;
    int m_simpleIndex = 0;
    bool m_simpleExhausted = false;
    Clock m_clock;
};

} // namespace FillAlgorithm
