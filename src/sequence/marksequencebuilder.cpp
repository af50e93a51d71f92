// The chunked builder: state, slices, the walk over the snapshots, the layer
// rules and the set-up of each object.

#include "sequence/marksequencebuilder.h"
#include "sequence/marksequenceemit.h"

#include "document/pathutils.h"
#include "settings/appsettings.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace MarkSequence {

namespace {

// Floor for the preview speed: a setting of 5 is previewed at 10 mm/s.
constexpr double kMinRedPreviewSpeed = 10.0; // mm/s
constexpr double kMinFillInset = 1e-9; // mm
// Third value of m_stage beside the literals 1 (outline) and 2 (fills); runPendStages tells them
// apart.
constexpr int kStageBitmap = 3;

bool isStepKind(qint32 kind)
{
    return kind == Segment::kOutput || kind == Segment::kWaitInput || kind == Segment::kDelay;
}

} // namespace

// initSharedState has to run first: initFromBundle already walks to the first object through
// advance, which reads the red preview state and the document transform.
ChunkedBuilder::ChunkedBuilder(const SnapshotBundle& bundle, const ChunkedBuilderOptions& options)
    : m_options(options)
{
    initSharedState();
    initFromBundle(bundle);
}

ChunkedBuilder::ChunkedBuilder(MarkDocument* doc, const ChunkedBuilderOptions& options)
    : m_options(options)
{
    initSharedState();
    initFromBundle(prepareSnapshots(doc, options));
}

ChunkedBuilder::~ChunkedBuilder() = default;

// Puts the builder into an empty state in which atEnd is true, so a bundle that is refused later
// leaves a builder with no work.
void ChunkedBuilder::initSharedState()
{
    // A red-light preview is decided here, once; from then on only
    // m_redPreviewActive tells the walk and the emitters.
    m_redPreviewActive = false;
    m_redPreviewSpeed = 0.0;
    if (m_options.redGuide) {
        const double speed = AppSettings::instance()->redPreviewSpeed();
        if (speed > 0.0) {
            m_redPreviewActive = true;
            m_redPreviewSpeed = speed;
        }
    }
    m_docTransform = m_options.docTransform;

    sequence = Sequence();
    m_outlinePaths.clear();
    for (FillGroupRuntime& group : m_fillGroups) {
        resetFillGroup(group);
        group.color = QColor();
        group.params = LaserParams();
        group.fillLayer = -1;
        group.fill = FillParams();
    }
    m_snapshots.clear();
    m_layerParams.clear();
    m_layerColors.clear();
    m_pending = false;
    m_objectActive = false;
    invalidBundle = false;
    error.clear();
    m_initialised = false;
    // Zero means no limit to budgetSpent; processChunk sets a real budget of at least 1.
    m_budgetMs = 0;
    m_stage = 0;
    m_fillFirst = false;
    m_fillGroupIndex = 0;
    m_repeatIndex = 0;
    m_nextIndex = 0;
    m_currentLayer = -1;
    m_params = LaserParams();
    m_color = QColor();
    m_current = ObjectSnapshot();

    // The start position is where the scanner is parked on the card, so it is
    // already in job coordinates and never goes through the document transform.
    m_penPos = m_options.startPos;
    m_hasPenPos = true;
}

// On success the builder is already placed on its first object that can be marked. Steps ahead of
// that object are appended here too, so the sequence may hold segments before the first
// processChunk.
void ChunkedBuilder::initFromBundle(const SnapshotBundle& bundle)
{
    if (!bundle.ok) {
        invalidBundle = true;
        error = bundle.error;
        return;
    }
    m_snapshots = bundle.snapshots;
    m_layerParams = bundle.layerParams;
    m_layerColors = bundle.layerColors;
    // Refused before anything is built: the dots of such a job would not fit
    // in memory, and the controller reports the reason.
    const qint64 dots = bitmapDotCount();
    // Exactly 10,000,000 dots still pass. A refusal also empties the snapshots, which makes atEnd
    // true and processChunk return false at once.
    if (dots > kMaxBitmapDots) {
        error = QStringLiteral("[Bitmap] 位图点数超过上限：%1 点（上限 10000000）").arg(dots);
        qWarning().noquote() << error;
        invalidBundle = true;
        m_snapshots.clear();
        m_layerParams.clear();
        m_layerColors.clear();
        return;
    }
    m_initialised = true;
    m_nextIndex = 0;
    if (!m_snapshots.isEmpty())
        advance();
}

bool ChunkedBuilder::processChunk(int budgetMs)
{
    // Raised to 1 because budgetSpent takes 0 as unlimited, which would let a single object run to
    // its end.
    m_budgetMs = std::max(budgetMs, 1);
    restartSlice();
    while (m_objectActive || m_nextIndex < m_snapshots.size()) {
        processCurrentObject();
        // An object stopped halfway keeps m_pending set and must stay current; advancing here
        // would drop the rest of it.
        if (!m_pending)
            advance();
        if (sliceElapsedMs() >= m_budgetMs)
            break;
    }
    return !atEnd();
}

bool ChunkedBuilder::buildFirstSegment(int budgetMs)
{
    // The last slice may append a segment and also finish the job, so the result is read from the
    // sequence and not from processChunk.
    while (sequence.segments.isEmpty() && processChunk(budgetMs)) {
    }
    return !sequence.segments.isEmpty();
}

void ChunkedBuilder::restartSlice()
{
    m_timer.restart();
    if (m_clock)
        m_sliceStartMs = m_clock();
}

qint64 ChunkedBuilder::sliceElapsedMs() const
{
    if (m_clock)
        return m_clock() - m_sliceStartMs;
    // The timer is invalid until the first restartSlice, and 0 then stands for nothing spent yet.
    return m_timer.isValid() ? m_timer.elapsed() : 0;
}

bool ChunkedBuilder::budgetSpent() const
{
    return m_budgetMs > 0 && sliceElapsedMs() >= m_budgetMs;
}

bool ChunkedBuilder::atEnd() const
{
    // Both tests are needed: m_nextIndex already points past the current object, so for the last
    // one only m_objectActive shows that work remains.
    return !m_objectActive && m_nextIndex >= m_snapshots.size();
}

Sequence ChunkedBuilder::finalize()
{
    // Every segment is in job coordinates when it is appended, so finalising
    // maps nothing and may run any number of times.
    computeTiming();
    return sequence;
}

// Moves to the next pass or the next object. A layer repeat count of 3 takes m_repeatIndex through
// 0, 1 and 2, so an object is marked in all its passes before the next one starts. Must be called
// only when m_pending is false.
void ChunkedBuilder::advance()
{
    if (m_objectActive && m_repeatIndex + 1 < m_params.repeatCount) {
        ++m_repeatIndex;
        return;
    }
    m_repeatIndex = 0;
    while (m_nextIndex < m_snapshots.size()) {
        const ObjectSnapshot& s = m_snapshots.at(m_nextIndex++);
        // A step becomes a segment on the spot and is never the current object, so the loop goes
        // on and it is not repeated. Red preview leaves steps out, as does a layer with repeat
        // count 0.
        if (s.isStep()) {
            if (m_redPreviewActive)
                continue;
            if (laserParamsForSlot(int(s.layerId)).repeatCount > 0 && !s.packets.isEmpty())
                appendStepSegment(s);
            continue;
        }
        const int layer = int(s.layerId);
        // Parameters are resolved only on a layer change. A layer with repeat count 0 is skipped
        // without touching m_currentLayer, so objects A, B, A on layers 1, 2, 1 with layer 2 off
        // keep using the values loaded for layer 1.
        if (layer != m_currentLayer) {
            const LaserParams p = applyRedPreviewSpeed(laserParamsForSlot(layer));
            if (p.repeatCount > 0) {
                m_currentLayer = layer;
                m_params = p;
                m_color = layerColorForSlot(layer);
                loadSnapshot(s);
                return;
            }
        } else if (m_params.repeatCount > 0) {
            loadSnapshot(s);
            return;
        }
    }
    m_objectActive = false;
    m_currentLayer = -1;
    m_params.repeatCount = 0;
}

void ChunkedBuilder::loadSnapshot(const ObjectSnapshot& s)
{
    m_current = s;
    m_objectActive = true;
}

// The segment has zero length and fixed laser values instead of those of its layer. The pen
// position is left alone, so a following jump still starts where the last geometry ended.
void ChunkedBuilder::appendStepSegment(const ObjectSnapshot& s)
{
    Segment seg;
    // A step is no geometry: it sits at the job origin as the document
    // transform places it.
    seg.start = seg.end = m_docTransform.map(QPointF(0, 0));
    seg.color = QColor();
    seg.power = 50;
    seg.speed = 1000;
    seg.keepPower = 20;
    seg.releaseTime = 0;
    seg.frequency = 20;
    seg.jumpSpeed = 2000;
    seg.cornerDelay = 0;
    seg.jumpDelay = 150;
    seg.laserOnDelay = 150;
    seg.laserOffDelay = 150;
    seg.pulseWidthNs = 0;
    seg.layer = int(s.layerId);
    // A kind that is none of the three step kinds is appended as an output.
    seg.kind = isStepKind(s.packetKind) ? s.packetKind : Segment::kOutput;
    seg.packets = s.packets;
    sequence.segments.append(seg);
}

// Resolves a slot to the values to mark with. If layer 3 has useLayer0 set, it takes everything
// from layer 0, repeat count included, except its own zHeight; a repeat count of 0 there therefore
// switches layer 3 off too. Without a layer 0 the slot's own values stand, and an unknown slot
// gets defaults.
LaserParams ChunkedBuilder::laserParamsForSlot(int slot) const
{
    const auto it = m_layerParams.constFind(slot);
    if (it == m_layerParams.constEnd())
        return LaserParams();
    const LaserParams& p = *it;
    if (slot != 0 && p.useLayer0) {
        const auto zero = m_layerParams.constFind(0);
        if (zero != m_layerParams.constEnd()) {
            LaserParams resolved = *zero;
            resolved.zHeight = p.zHeight;
            return resolved;
        }
        qWarning().noquote() << "[Builder] 层" << slot << "勾选取0层参数，但 0 层参数缺失";
    }
    return p;
}

// Outside a red preview p comes back unchanged; inside one p is ignored altogether.
LaserParams ChunkedBuilder::applyRedPreviewSpeed(const LaserParams& p) const
{
    if (!m_redPreviewActive)
        return p;
    // Every layer is previewed with layer 0's parameters (its repeat count
    // included) at the preview speed, without delays.
    LaserParams preview = laserParamsForSlot(0);
    preview.speed = preview.jumpSpeed = std::max(m_redPreviewSpeed, kMinRedPreviewSpeed);
    preview.cornerDelay = 0;
    preview.jumpDelay = 0;
    preview.laserOnDelay = 0;
    preview.laserOffDelay = 0;
    return preview;
}

QColor ChunkedBuilder::layerColorForSlot(int slot) const
{
    return m_layerColors.value(slot, QColor(Qt::black));
}

// ---- object emission ------------------------------------------------------

QTransform ChunkedBuilder::objectTransform() const
{
    // The world transform places the object in the document; the document
    // transform then moves the whole job, once.
    if (m_docTransform.isIdentity())
        return m_current.worldTransform;
    // Qt applies the left factor first, so the object is placed in the document before the
    // document is moved; swapping the factors changes the result once rotation or scale is
    // involved.
    return m_current.worldTransform * m_docTransform;
}

// Starts the current object or continues it. The pending test has to come first, since running the
// set-up again would reset the cursors and mark finished parts twice. Border preview is tested
// before the bitmap branch, so a bitmap also gives just its box.
void ChunkedBuilder::processCurrentObject()
{
    if (!m_objectActive)
        return;
    if (m_pending) {
        runPendStages();
        return;
    }
    if (m_options.borderPreview) {
        emitBorderBox();
        return;
    }
    if (m_current.isBitmap) {
        emitBitmapObject();
        return;
    }

    // The outline is the object's mark path as the canvas draws it.
    m_outlinePaths.clear();
    if (m_current.outlineRepeatCount > 0)
        m_outlinePaths = PathUtils::pathToPoints(objectTransform().map(m_current.localMarkPath));
    setUpFillGroups();
    m_fillFirst = m_current.fillFirst;
    m_fillGroupIndex = 0;

    const bool anyFill = std::any_of(m_fillGroups.begin(), m_fillGroups.end(),
                                     [](const FillGroupRuntime& g) { return g.active; });
    // Returning with m_pending still false lets processChunk go straight on to the next object.
    if (!anyFill && m_outlinePaths.isEmpty())
        return;
    m_pending = true;
    m_stage = m_fillFirst ? 2 : 1;
    m_pathCursor = 0;
    m_outlineRepeatIndex = 0;
    // These passes lie inside the layer's own: outline repeat 3 on a layer repeated twice gives 3
    // outlines and the fills, then the same again, 6 outlines in all.
    m_outlineRepeatTotal = m_current.outlineRepeatCount;
    runPendStages();
}

// Runs the stages in order, outline then fills or the reverse with m_fillFirst. An emitter that
// returns false has run out of budget; the return leaves stage, cursors and counters as they are,
// so the next slice enters at the same place.
void ChunkedBuilder::runPendStages()
{
    if (budgetSpent())
        return;
    while (m_pending) {
        if (m_stage == 1) {
            while (m_outlineRepeatIndex < m_outlineRepeatTotal) {
                if (!appendPathsResumable(m_outlinePaths, m_color, m_params, m_pathCursor))
                    return;
                // The cursor has to go back to the first path before the next pass, which would
                // otherwise start at the end of the list and emit nothing.
                m_pathCursor = 0;
                ++m_outlineRepeatIndex;
            }
            if (m_fillFirst) {
                m_pending = false;
            } else {
                m_stage = 2;
                m_fillGroupIndex = 0;
            }
        } else if (m_stage == kStageBitmap) {
            if (!emitBitmapRowsResumable())
                return;
            finishBitmapObject();
        } else if (m_stage == 2) {
            if (!emitFillsResumable())
                return;
            if (m_fillFirst) {
                m_stage = 1;
                m_pathCursor = 0;
            } else {
                m_pending = false;
            }
        } else {
            // Clearing the flag for an unknown stage keeps the loop from running forever.
            m_pending = false;
        }
    }
}

// The per-object part of a group; the iterator is begun afresh for every
// pass (iteratorStarted false), so it needs no reset of its own.
void ChunkedBuilder::resetFillGroup(FillGroupRuntime& group)
{
    group.active = false;
    group.outline = QPainterPath();
    group.repeatTotal = 1;
    group.repeatIndex = 0;
    group.iteratorStarted = false;
    group.precomputedLines = false;
    group.lines.clear();
    group.lineCursor = 0;
}

// Prepares each group from the current object, with its lines given or with an outline to hatch,
// so that emitFillsResumable needs only the runtime state.
void ChunkedBuilder::setUpFillGroups()
{
    const QTransform t = objectTransform();
    // Rotation of the object in job coordinates: a quarter turn has m11 = 0 and m12 = 1, which
    // gives 90 degrees. It is needed only for generated hatches.
    double rot = std::atan2(t.m12(), t.m11()) * kRadToDeg;
    if (!std::isfinite(rot))
        rot = 0.0;
    for (int i = 0; i < kFillGroupCount; ++i) {
        FillGroupRuntime& group = m_fillGroups[std::size_t(i)];
        // Done before the activity test, so a group the previous object used does not stay active
        // for this one.
        resetFillGroup(group);
        const FillParams& fill = m_current.fills[std::size_t(i)];
        if (!fill.isActive())
            continue;
        group.active = true;
        group.fill = fill;
        group.fillLayer = fill.fillLayer;
        group.color = layerColorForSlot(fill.fillLayer);
        group.params = applyRedPreviewSpeed(laserParamsForSlot(fill.fillLayer));
        group.repeatTotal = fill.repeatCount > 0 ? fill.repeatCount : 1;

        // The model's hatch is the one the canvas shows, edge walk included;
        // it is in world coordinates, so only the document transform is left.
        const QPainterPath& hatch = m_current.fillPaths[std::size_t(i)];
        if (!hatch.isEmpty()) {
            // Given lines skip the outline, inset and angle handling below, which serves generated
            // hatches alone.
            group.lines = PathUtils::pathToLines(m_docTransform.isIdentity() ? hatch : m_docTransform.map(hatch));
            group.precomputedLines = true;
            continue;
        }
        // Hand-made snapshots carry no hatch: it is generated from the outline.
        group.outline = FillAlgorithm::closeOpenSubpaths(t.map(m_current.localPath));
        if (fill.inset > kMinFillInset)
            group.outline = FillAlgorithm::insetOutline(group.outline, fill.inset);
        // The inset is already in the outline, so it is zeroed to keep the generator from applying
        // it a second time. The outline is already rotated as well, so the angle has to follow: 45
        // degrees on an object turned by 90 becomes 135.
        group.fill.inset = 0.0;
        group.fill.angle = fill.angle + rot;
    }
}

void ChunkedBuilder::emitBorderBox()
{
    const QRectF r = m_current.localBounds;
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return;
    const QTransform t = objectTransform();
    // The corners are mapped one by one, so a rotated object gets a rotated box and not its
    // upright bounds. The first corner is repeated to close the path.
    const QList<QPointF> box{t.map(r.topLeft()), t.map(r.topRight()), t.map(r.bottomRight()),
                             t.map(r.bottomLeft()), t.map(r.topLeft())};
    appendPaths({box}, m_color, m_params);
}

// Marks the frame with the colour and parameters of the object's layer, even if the dots use a
// separate bitmap layer. It ignores the budget, so a slice can overrun by all passes of the frame.
void ChunkedBuilder::emitBitmapFrame()
{
    if (m_current.outlineRepeatCount <= 0)
        return;
    const QList<QList<QPointF>> frame = PathUtils::pathToPoints(objectTransform().map(m_current.localMarkPath));
    for (int pass = 0; pass < m_current.outlineRepeatCount; ++pass)
        appendPaths(frame, m_color, m_params);
}

void ChunkedBuilder::emitBitmapObject()
{
    // Leaves m_pending false, so the walk simply moves on past this object.
    if (m_current.bitmap.isNull()) {
        qWarning().noquote().nospace() << "[Builder] 位图缓存未就绪，跳过对象 id=" << m_current.id
                                       << " type=" << m_current.type;
        return;
    }
    QColor color = m_color;
    LaserParams params = m_params;
    int layer = m_currentLayer;
    const int bitmapLayer = int(m_current.bitmapLayer);
    // Colour, laser values and slot move to the bitmap layer together, or all stay with the
    // object's layer if the bitmap layer has no parameters. The number of passes still comes from
    // the object's layer through m_params.
    if (m_current.bitmapLayer != m_current.layerId) {
        if (m_layerParams.contains(bitmapLayer)) {
            color = layerColorForSlot(bitmapLayer);
            params = applyRedPreviewSpeed(laserParamsForSlot(bitmapLayer));
            // The controller switches layers by the slot a segment carries.
            layer = bitmapLayer;
        } else {
            qWarning().noquote().nospace()
                << "[Builder] 位图独立层参数缺失，回退轮廓层参数" << " id=" << m_current.id
                << " bitmapLayer=" << bitmapLayer << " layerId=" << m_current.layerId;
        }
    }
    m_fillFirst = m_current.fillFirst;
    // With fillFirst the frame comes before the dots, the reverse of a hatch.
    if (m_fillFirst)
        emitBitmapFrame();
    // Both are set before any row is emitted. An image that fits in one slice reaches
    // finishBitmapObject right below, which clears m_pending; setting it afterwards would run that
    // ending again and mark the frame twice.
    m_pending = true;
    m_stage = kStageBitmap;
    if (appendBitmapFromImage(objectTransform(), m_current.localBounds, m_current.bitmap,
                              m_current.bidirectional, m_current.verticalScan, m_current.scanOptimize,
                              color, params, layer))
        finishBitmapObject();
}

// Common ending for a bitmap done in one slice and one resumed by runPendStages. m_current is
// still this object, because advance waits until m_pending is cleared.
void ChunkedBuilder::finishBitmapObject()
{
    if (!m_fillFirst)
        emitBitmapFrame();
    // mapRect gives the upright bounds of the mapped image: a 10 x 10 bitmap turned by 45 degrees
    // is recorded as about 14.14 x 14.14.
    const QRectF r = objectTransform().mapRect(m_current.localBounds);
    if (r.width() > 0.0 && r.height() > 0.0)
        sequence.images.append(Image{m_current.bitmap, r});
    m_pending = false;
}

} // namespace MarkSequence
