// Painting of an object item: bitmap, outline in the layer colour, selection
// highlight, hatch fills and the arc-text centre marker, with cheaper
// renderings by level of detail and while the canvas drags or transforms.

#include "canvas/pathitem.h"

#include "canvas/markscene.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "document/markparams.h"
#include "fonts/nuvfont.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

// The Lod limits compare with the painter's level of detail, roughly pixels per local unit: at
// 0.08 an object 100 units long covers about 8 pixels.
constexpr double kAntialiasLod = 0.5;
constexpr double kBlockLod = 0.08;
constexpr double kSimplifiedLod = 0.4;
constexpr double kBitmapBoxLod = 0.3;
constexpr double kSmoothPixmapLod = 3.0;
constexpr double kRoughPitchMM = 0.5;
constexpr int kMaxBoxedSelection = 50;
constexpr int kMaxSlot = MarkParams::kSlotCount - 1;

const QColor kSelection(255, 200, 0);
const QColor kSelectedInterior(255, 200, 0, 60);
const QColor kArcCentre(180, 0, 255);
const QString kStrokeFontSuffix = QStringLiteral("_nuv单线条");

// Painting happens in local units, so the pen must be cosmetic: its lines stay one pixel wide at
// any zoom instead of scaling with the transform.
QPen cosmetic(const QColor& colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, 0, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

// A slot beyond the last one takes the colour of slot 0, and no document gives black. The range
// test runs on the full 64 bits before the cast, so 4294967297 falls back to 0 instead of being
// narrowed to slot 1.
QColor slotColour(const MarkDocument* doc, quint64 slot)
{
    if (!doc)
        return Qt::black;
    return QColor::fromRgba(doc->params(slot > quint64(kMaxSlot) ? 0 : int(slot)).color);
}

} // namespace

// Tells whether a selected object gets a translucent interior. Qt closes open subpaths when it
// fills them, so a polyline or an open Bezier would show an area it does not enclose. Objects that
// are neither shapes nor texts count as having an interior.
bool PathItem::selectedInterior() const
{
    if (const auto* shape = dynamic_cast<const MarkShape*>(m_object)) {
        if (shape->kind() == MarkShape::Polyline)
            return false;
        if (shape->kind() == MarkShape::Bezier && !shape->bezierClosed())
            return false;
        return true;
    }
    if (const auto* text = dynamic_cast<const MarkText*>(m_object)) {
        const FontSpec& spec = text->fontSpec();
        if (spec.kind == FontSpec::kShx)
            return false;
        const QString family = spec.font.family();
        if (NuvFontCache::isNuvFamily(family) || family.contains(kStrokeFontSuffix))
            return false;
    }
    return true;
}

// Two strokes over the same rectangle: the solid layer colour first, then yellow dashes, so a
// selected box still shows its layer in the gaps. The cost does not depend on the number of path
// elements.
void PathItem::paintBox(QPainter* painter, const QColor& layer)
{
    const QRectF b = m_object->localBounds();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cosmetic(layer));
    painter->drawRect(b);
    if (isSelected()) {
        painter->setPen(cosmetic(kSelection, Qt::DashLine));
        painter->drawRect(b);
    }
}

void PathItem::paintLodBlock(QPainter* painter, const QColor& layer)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(isSelected() ? kSelection : layer);
    painter->drawRect(m_object->localBounds());
}

// Only pen and brush change, and every later step sets its own; the scene
// keeps the painter's state around each item, so a save here would be a
// second one per object on every repaint.
void PathItem::paintOutline(QPainter* painter, const QColor& layer, bool dashed, bool withInterior)
{
    const bool selected = isSelected();
    painter->setPen(MarkObject::makeOutlinePen(selected ? kSelection : layer, dashed));
    // The brush has to be set in either case: one left by an earlier step would otherwise fill the
    // path.
    painter->setBrush(selected && withInterior && selectedInterior() ? QBrush(kSelectedInterior) : Qt::NoBrush);
    painter->drawPath(m_object->localPath());
}

void PathItem::paintBitmap(QPainter* painter, double lod, const QColor& layer, bool dashed)
{
    const QImage image = m_object->toBitmap();
    const QRectF b = m_object->localBounds();
    if (!image.isNull()) {
        // From 3 pixels per unit up, smoothing is off and the image's own pixels show with hard
        // edges.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, lod < kSmoothPixmapLod);
        painter->drawImage(b, image);
    }
    const QPainterPath& mark = m_object->localMarkPath();
    // paint() sets dashed when this same count is below 1, so a mark path drawn here arrives with
    // dashed false.
    if (m_object->effectiveOutlineRepeatCount() > 0 && !mark.isEmpty()) {
        painter->setPen(MarkObject::makeOutlinePen(layer, dashed));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(mark);
    }
    if (isSelected() && lod > kBitmapBoxLod) {
        painter->setPen(cosmetic(kSelection, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(b);
    }
}

// Picks one rendering per active fill group: a solid region, the exact hatch lines or the rough
// ones. Whatever is missing is requested for a later paint, and this one draws what it has. The
// scale s turns scene lengths into view pixels.
void PathItem::paintFills(QPainter* painter, double s, bool interactive)
{
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    const quint64 id = m_object->id();
    const bool valid = m_object->isGeometryCacheValid();
    const bool stale = m_object->fillLinesStale();
    const bool exact = valid && !stale;
    const int bucket = currentLodBucket();
    const MarkDocument* colours = m_object->document();

    for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
        const FillParams& fill = m_object->fillParams(g);
        if (!fill.isActive())
            continue;
        const QColor colour = slotColour(colours, fill.fillLayer);
        // A spacing of 0.05 at s = 10 is 0.5 pixel and becomes a solid region; at s = 20 it is a
        // full pixel and is drawn as lines. A zero spacing also goes to the line branch.
        const double px = fill.spacing * s;
        if (px > 1e-9 && px < 1.0) {
            // Lines closer than a pixel: the area as a solid region.
            const QPainterPath& boundary = m_object->getFillBoundary(g);
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawPath(boundary);
            // The region has just covered the outline painted before the fills, so it is stroked
            // again on top. A group skips this, since its outlines come from its children.
            if (m_object->type() != MarkObjectType::Group) {
                painter->setPen(cosmetic(slotColour(colours, m_object->layerId())));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(m_object->localPath());
            }
            // An empty boundary with a valid cache is an inset that leaves
            // nothing; rebuilding it again would only repeat the same result.
            if (boundary.isEmpty() && !valid && !interactive && doc)
                doc->scheduleGeometryRebuild(id, true);
            continue;
        }
        // Rough lines are the fallback, used while the geometry is invalid, the exact lines are
        // stale or the exact list is empty.
        const QList<QLineF>* source = &m_object->localFillLinesRough(g, kRoughPitchMM);
        if (exact) {
            const QList<QLineF>& lines = m_object->localFillLines(g);
            if (!lines.isEmpty())
                source = &lines;
        }
        if (source->isEmpty()) {
            if (ms)
                ms->requestFillCompute(id);
            continue;
        }
        // The array holds three entries and g indexes it directly, so kFillGroupCount must not
        // exceed three.
        if (!m_fillCaches)
            m_fillCaches = std::make_unique<std::array<FillLineCache, 3>>();
        FillLineCache& c = (*m_fillCaches)[g];
        const qsizetype n = source->size();
        // The thinned copy is reused while bucket, exactness and source count all match. Lines
        // that change without altering any of these are picked up only once valid is false.
        if (!c.valid || c.lodBucket != bucket || c.exact != exact || c.sourceCount != n) {
            // With 2,500,000 source lines the step is 3, which leaves 833,334 lines to draw.
            c.lines = thinLines(*source, kMaxDrawnFillLines);
            c.valid = true;
            c.lodBucket = bucket;
            c.exact = exact;
            c.sourceCount = n;
        }
        // The hint is put back after the lines, because the next group's region and the arc marker
        // rely on the value paint() chose.
        const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(cosmetic(colour));
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(c.lines);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
    }
    // Covers groups that did draw something: rough lines shown in place of stale ones still need
    // the exact set computed.
    if (m_object->fillLinesStale() && ms)
        ms->requestFillCompute(id);
    // No rebuild is scheduled during a drag or transform; the first paint after it finds the
    // geometry still invalid and schedules one.
    if (!valid && !interactive && doc)
        doc->scheduleGeometryRebuild(id, false);
}

void PathItem::paintArcCentre(QPainter* painter, double s)
{
    const auto* text = dynamic_cast<const MarkText*>(m_object);
    if (!text || text->layoutMode() != MarkText::Arc)
        return;
    const QPointF c = text->arcCenterLocal();
    // Converts the marker size from pixels to local units: at s = 2 the arms are 3 units long and
    // the circle's radius is 1.5. The lower bound keeps a zero scale from dividing by zero.
    const double d = kArcCentreMarkerPx / std::max(s, 1e-6);
    painter->save();
    painter->setPen(cosmetic(kArcCentre));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(c, c + QPointF(d, 0));
    painter->drawLine(c, c - QPointF(d, 0));
    painter->drawLine(c, c + QPointF(0, d));
    painter->drawLine(c, c - QPointF(0, d));
    painter->drawEllipse(c, d / 2, d / 2);
    painter->restore();
}

bool PathItem::paintsAliased() const
{
    return m_object
        && (m_object->hasFill() || m_object->prefersBitmap() || m_object->type() == MarkObjectType::Group);
}

void PathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (!m_object || !m_object->isVisible() || !option->exposedRect.intersects(boundingRect()))
        return;
    const double lod = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    // Unlike lod, s leaves out the item's own transform and reads the first view alone. It stays 1
    // without a view, or when m11 is zero or negative, as in a view turned by 90 degrees.
    double s = 1.0;
    if (scene() && !scene()->views().isEmpty()) {
        const double v = scene()->views().first()->transform().m11();
        if (v >= 1e-6)
            s = v;
    }
    painter->setRenderHint(QPainter::Antialiasing, lod > kAntialiasLod);
    const QColor layer = slotColour(m_object->document(), m_object->layerId());
    const bool dashed = m_object->effectiveOutlineRepeatCount() < 1;

    if (m_object->prefersBitmap()) {
        paintBitmap(painter, lod, layer, dashed);
        return;
    }
    const bool group = m_object->type() == MarkObjectType::Group;
    // Children come first and ahead of the returns below, so they are painted during a drag too,
    // and the group's box or block lies over them.
    if (group) {
        if (const auto* g = dynamic_cast<const MarkGroup*>(m_object))
            g->paintChildren(*painter);
    }

    MarkScene* ms = markScene();
    // A drag wins over a transform, so at most one of the two is true. Both count as interactive,
    // but only a drag hides the arc centre.
    const bool drag = m_moving || m_sceneDragging || (ms && ms->paintsDragLook());
    const bool transform = !drag && ms && ms->isTransforming();
    const bool interactive = drag || transform;
    const bool heavy = isHeavy();

    if (heavy && interactive) {
        paintBox(painter, layer);
        return;
    }
    // With 51 items selected each selected one becomes a box during a transform; with 50 they keep
    // their outlines.
    if (transform && isSelected() && ms && ms->selectedItems().size() > kMaxBoxedSelection) {
        paintBox(painter, layer);
        return;
    }
    // Interactive painting has already returned for heavy items. With thinning inactive, lod 0.5
    // gives the full outline and fills, 0.2 the thinned path and 0.05 a block; active thinning
    // also replaces the full outline at higher lod.
    if (heavy) {
        if (!m_simplifiedActive && lod >= kSimplifiedLod) {
            paintOutline(painter, layer, dashed, false);
            if (m_object->hasFill())
                paintFills(painter, s, interactive);
        } else if (lod < kBlockLod) {
            paintLodBlock(painter, layer);
            return;
        } else if (m_simplifiedPath.isEmpty()) {
            paintOutline(painter, layer, dashed, false);
        } else {
            painter->setPen(MarkObject::makeOutlinePen(isSelected() ? kSelection : layer, dashed));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(m_simplifiedPath);
        }
    } else {
        if (lod < kBlockLod) {
            paintLodBlock(painter, layer);
            return;
        }
        if (group) {
            if (isSelected()) {
                painter->setPen(cosmetic(kSelection, Qt::DashLine));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(m_object->localBounds());
            }
        } else {
            paintOutline(painter, layer, dashed, true);
        }
        if (m_object->hasFill())
            paintFills(painter, s, interactive);
    }
    if (!drag && isSelected())
        paintArcCentre(painter, s);
}
