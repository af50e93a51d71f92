#pragma once

#include "document/markparams.h"
#include "fill/fillalgorithm.h"
#include "sequence/marksequence.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <array>
#include <functional>

class MarkDocument;
class MarkObject;

namespace MarkSequence {

struct PathSettings;

// Rewrites the times and lengths of the sequence from its segments; nothing
// else changes, so a second call gives the same result.
void computeSequenceTiming(Sequence& sequence);

// Drops vertices of runs of very short segments so the scanner keeps an even
// speed; the first and last points and every vertex turning by more than
// maxAngleDeg stay. criterion 0 cuts by accumulated length (minSegmentMM x
// cutFactor), 1 by the largest distance of a dropped vertex from its chord
// (a tolerance of 1e-9 or less falls back to the length rule).
QList<QPointF> mergeShortSegments(const QList<QPointF>& points, double minSegmentMM, double cutFactor,
                                  double maxAngleDeg, int criterion, double sagittaToleranceMM);

// Turns a snapshot bundle into a timed mark sequence in time-budgeted slices,
// so the build thread can stream the first segments while later objects are
// still being built. One builder serves one job, on one thread at a time.
//
// Calling order: construct; set the field size and sync count; call
// processChunk until it returns false (reading sequence.segments between
// calls when streaming); finalize. finalize covers what was built so far and
// may be called again.
class ChunkedBuilder
{
public:
    // Resumable state of one fill group of the current object.
    struct FillGroupRuntime
    {
        bool active = false;
        QColor color;
        LaserParams params;
        qint32 fillLayer = -1;
        FillParams fill;          // as the hatch generator is to see it
        QPainterPath outline;     // area to hatch, job coordinates
        qint32 repeatTotal = 1;   // at least 1
        qint32 repeatIndex = 0;
        bool iteratorStarted = false;
        FillAlgorithm::FillIterator iterator;
        bool precomputedLines = false; // lines given instead of generated
        QList<QLineF> lines;
        qint32 lineCursor = 0;
    };

    // Resumable state of the current bitmap's rows.
    struct BitmapRuntime
    {
        bool active = false;
        QImage image; // one pixel per dot
        QTransform transform;
        QRectF rect;
        double pitchX = 0.0; // local units per dot, after the DA-step snap
        double pitchY = 0.0;
        int period = 1;      // 10 us steps per dot
        double dotSpeed = 0.0;
        double lead = 0.0;   // local units, simple mode
        bool bidirectional = false;
        bool verticalScan = false;
        bool simple = false;
        bool redLines = false;
        QColor color;
        LaserParams params;
        qint32 layer = -1;
        int line = 0;        // next line to emit
        int lineCount = 0;
        int lineLength = 0;
    };

    // A job needing more dot segments than this is refused: the sequence of
    // such a job would not fit in memory.
    static constexpr qint64 kMaxBitmapDots = 10000000;

    ChunkedBuilder(const SnapshotBundle& bundle, const ChunkedBuilderOptions& options);
    // GUI thread: takes the snapshot itself; a failed snapshot makes an
    // invalid builder.
    ChunkedBuilder(MarkDocument* doc, const ChunkedBuilderOptions& options);
    ~ChunkedBuilder();

    ChunkedBuilder(const ChunkedBuilder&) = delete;
    ChunkedBuilder& operator=(const ChunkedBuilder&) = delete;

    // Milliseconds from an arbitrary, monotonic origin. Injected by tests so
    // that slicing does not depend on machine speed; the default is the
    // builder's elapsed timer.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Builds for about budgetMs (below 1 means 1); true while work remains.
    bool processChunk(int budgetMs);
    // Builds slice by slice until the sequence holds a segment or the job is
    // over; false when it is over with none: the job has nothing to mark.
    // Building goes on from there as if it had been one run of slices.
    bool buildFirstSegment(int budgetMs);
    bool atEnd() const;
    // Computes the times and returns a copy of the sequence.
    Sequence finalize();

    // GUI thread only: freezes the markable objects of the document, in
    // marking order, with the layer data they use, under the document lock.
    static SnapshotBundle prepareSnapshots(MarkDocument* doc, const ChunkedBuilderOptions& options);
    static ObjectSnapshot buildSnapshotStatic(MarkObject* object, const ChunkedBuilderOptions& options);
    // The objects a job takes a snapshot of: visible and, with a filter,
    // named by it.
    static bool takesPart(const MarkObject* object, const ChunkedBuilderOptions& options);
    // GUI thread only: whether a job of these options marks anything of
    // `object`, as its own build finds out: the object frozen and built as the
    // job builds it, as far as its first segment. Every check of which
    // objects a job marks asks this, so that none disagrees with the build.
    static bool marksObject(MarkDocument* doc, MarkObject* object, const ChunkedBuilderOptions& options);
    // Whether such a job marks anything at all.
    static bool marksAnything(MarkDocument* doc, const ChunkedBuilderOptions& options);

    // Read-only for callers.
    bool invalidBundle = false;
    QString error; // why nothing is built; empty for a valid builder
    Sequence sequence;

    // Set by callers before the first slice.
    double fieldWidthMm = 140.0;
    double fieldHeightMm = 140.0;
    int galvoSyncs = 14;

private:
    // The laser data of the slots the snapshots use.
    static void takeLayers(MarkDocument* doc, const QList<ObjectSnapshot>& snapshots, SnapshotBundle& bundle);
    void initSharedState();
    void initFromBundle(const SnapshotBundle& bundle);
    void advance();
    void loadSnapshot(const ObjectSnapshot& s);
    void appendStepSegment(const ObjectSnapshot& s);

    // Object emission.
    void processCurrentObject();
    void runPendStages();
    void emitBorderBox();
    void emitBitmapObject();
    void emitBitmapFrame();
    void finishBitmapObject();
    qint64 bitmapDotCount() const;
    static int dotPeriod(double frequencyKHz);
    void setUpFillGroups();
    static void resetFillGroup(FillGroupRuntime& group);
    QTransform objectTransform() const;

    // Emitters.
    bool appendPathsResumable(const QList<QList<QPointF>>& paths, const QColor& color,
                              const LaserParams& params, int& cursor);
    // All paths at once, whatever the budget.
    bool appendPaths(const QList<QList<QPointF>>& paths, const QColor& color, const LaserParams& params);
    void emitPath(QList<QPointF> points, const QColor& color, const LaserParams& params,
                  const PathSettings& settings);
    void appendRapid(const QPointF& to, const QColor& color, const LaserParams& params);
    bool emitFillsResumable();
    void encodeFillLines(const QList<QLineF>& lines, const QColor& color, const LaserParams& params,
                         int layer);
    void encodeFillLines(const QList<QLineF>& lines, const QColor& color, const LaserParams& params,
                         int layer, const PathSettings& settings);
    // Sets up the rows of a bitmap placed on rect under transform and emits
    // them until the budget is spent; false while rows remain.
    bool appendBitmapFromImage(const QTransform& transform, const QRectF& rect, const QImage& image,
                               bool bidirectional, bool verticalScan, bool scanOptimize,
                               const QColor& color, const LaserParams& params, int layer);
    bool emitBitmapRowsResumable();
    void emitBitmapLine(int line);
    Segment makeSegment(const QPointF& from, const QPointF& to, const QColor& color,
                        const LaserParams& params) const;
    void restartSlice();
    qint64 sliceElapsedMs() const;
    // The slice's budget is used up; emitters stop between paths then.
    bool budgetSpent() const;

    void computeTiming();

    LaserParams laserParamsForSlot(int slot) const;
    LaserParams applyRedPreviewSpeed(const LaserParams& p) const;
    QColor layerColorForSlot(int slot) const;

    QElapsedTimer m_timer;
    Clock m_clock;
    qint64 m_sliceStartMs = 0;
    int m_budgetMs = 0;
    bool m_pending = false;
    QList<QList<QPointF>> m_outlinePaths; // job coordinates
    bool m_fillFirst = false;
    int m_stage = 0; // 1 outline, 2 fills
    int m_pathCursor = 0;
    std::array<FillGroupRuntime, kFillGroupCount> m_fillGroups;
    int m_fillGroupIndex = 0;
    BitmapRuntime m_bitmap;
    bool m_initialised = false;
    ChunkedBuilderOptions m_options;
    QHash<int, LaserParams> m_layerParams;
    QHash<int, QColor> m_layerColors;
    int m_repeatIndex = 0;
    int m_currentLayer = -1;
    LaserParams m_params;
    QColor m_color;
    QPointF m_penPos;
    bool m_hasPenPos = true;
    bool m_redPreviewActive = false;
    double m_redPreviewSpeed = 0.0;
    QTransform m_docTransform;
    QList<ObjectSnapshot> m_snapshots;
    int m_nextIndex = 0;
    ObjectSnapshot m_current;
    bool m_objectActive = false;
    int m_outlineRepeatTotal = 0;
    int m_outlineRepeatIndex = 0;
};

} // namespace MarkSequence
