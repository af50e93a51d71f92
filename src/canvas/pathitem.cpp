/*
 * Represents one document object on the canvas: places it, answers bounds and hit tests, follows
 * mouse drags and opens the dialogs for texts and barcodes. refresh() takes over changes of the
 * object and rebuilds what depends on its geometry when the geometry version has moved on.
 * Repaints and item changes are also reported to the MarkScene, which keeps a picture of the
 * objects, so they must go through the methods here. Simplified drawing and the pixmap cache are
 * switched by refresh(), the drags and a timer together. After detachObject() the item lives on
 * without an object, so m_object has to be tested for null.
 */
#include "canvas/pathitem.h"

#include "canvas/markscene.h"
#include "canvas/objectedits.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainterPathStroker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shared by all items. refresh() passes it at each start of a timer, so a new value also reaches
// timers that already exist.
int g_simplifyIntervalMs = PathItem::kSimplifyIntervalMs;

constexpr double kMinBoundsSide = 1e-9;
constexpr double kBoundsPadFraction = 0.01;
constexpr double kMinBoundsPad = 1.0; // mm
// The rectangle used for hits grows by 0.2 % of its longer side but at least 1 mm: 1000 mm gives 2
// mm, anything up to 500 mm gives 1.
constexpr double kHitRectFraction = 0.002;
constexpr double kMinHitRectPad = 1.0; // mm
constexpr double kMinScaleFactor = 0.001;

// Shifted by 1 as a relative comparison fails at 0; an outline that returns to its start with a
// tiny rounding error still counts as closed.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return qFuzzyCompare(1.0 + a.x(), 1.0 + b.x()) && qFuzzyCompare(1.0 + a.y(), 1.0 + b.y());
}

// A cheap hit area for paths too large to stroke. The padding keeps a flat path clickable: a
// horizontal line has bounds of no height.
QPainterPath paddedRect(const QRectF& b)
{
    const double pad = std::max(kHitRectFraction * std::max(b.width(), b.height()), kMinHitRectPad);
    QPainterPath p;
    p.addRect(b.adjusted(-pad, -pad, pad, pad));
    return p;
}

} // namespace

PathItem::PathItem(MarkObject* object)
    : m_object(object)
{
    // ItemSendsGeometryChanges is what makes Qt report position and transform changes to
    // itemChange(); without it the scene's picture would miss moves.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges | ItemUsesExtendedStyleOption);
    refresh();
}

PathItem::~PathItem()
{
    // Reported here because the base destructor, which takes the item out of its scene, can no
    // longer reach the itemChange() of this class.
    notePictureChange(QRectF());
    // The timer has no parent and its handler captures this, so it must end with the item.
    if (m_simplifyTimer) {
        m_simplifyTimer->stop();
        QObject::disconnect(m_simplifyTimer, nullptr, nullptr, nullptr);
        delete m_simplifyTimer;
    }
}

// Made when first started: a canvas of many objects would otherwise hold a
// timer for each.
QTimer* PathItem::simplifyTimer()
{
    if (!m_simplifyTimer) {
        m_simplifyTimer = new QTimer;
        m_simplifyTimer->setSingleShot(true);
        m_simplifyTimer->setInterval(g_simplifyIntervalMs);
        // Runs once the interval has passed without another start: the full outline comes back
        // with one repaint.
        QObject::connect(m_simplifyTimer, &QTimer::timeout, [this] {
            m_simplifiedActive = false;
            update();
        });
    }
    return m_simplifyTimer;
}

void PathItem::stopSimplifyTimer()
{
    // Tests the pointer instead of calling simplifyTimer(), which would create a timer only to
    // stop it.
    if (m_simplifyTimer)
        m_simplifyTimer->stop();
}

void PathItem::setSimplifyIntervalMs(int ms)
{
    // Negative values become 0, which lets the timer fire as soon as the event loop gets round to
    // it.
    g_simplifyIntervalMs = std::max(0, ms);
}

int PathItem::simplifyIntervalMs()
{
    return g_simplifyIntervalMs;
}

void PathItem::detachObject()
{
    if (!m_object)
        return;
    // Where it was drawn is unknown once the object is forgotten.
    notePictureChange(QRectF());
    // Forgotten first: the object may be gone already (its document is
    // being destroyed), and the geometry change asks for the bounds.
    m_object = nullptr;
    prepareGeometryChange();
    stopSimplifyTimer();
    m_simplifiedPath = QPainterPath();
    m_elementCount = 0;
    m_shapeCache = QPainterPath();
    // A hit width is positive, so -1 matches none and the cached path cannot be taken for a
    // current one.
    m_shapeWidth = -1.0;
    m_strokeCache = QPainterPath();
    m_strokeWidth = -1.0;
    m_fillCaches.reset();
}

MarkScene* PathItem::markScene() const
{
    return qobject_cast<MarkScene*>(scene());
}

// A null rectangle stands for an unknown place, when no single area can be named. Without a
// MarkScene nothing happens, so this may be called before the item is added to one.
void PathItem::notePictureChange(const QRectF& sceneRect) const
{
    if (MarkScene* ms = markScene())
        ms->objectPictureChanged(this, sceneRect);
}

// The base function is not virtual and is merely hidden: a call through a QGraphicsItem pointer
// would repaint without telling the scene. As in the base class, a null rectangle means the whole
// item.
void PathItem::update(const QRectF& rect)
{
    notePictureChange(rect.isNull() ? sceneBoundingRect() : mapRectToScene(rect));
    QGraphicsItem::update(rect);
}

void PathItem::prepareGeometryChange()
{
    notePictureChange(sceneBoundingRect());
    QGraphicsItem::prepareGeometryChange();
}

// Pixels per scene millimetre of the first view; further views do not count. m11 equals the zoom
// as long as the view is not rotated. Without a view the scale is 1.
double PathItem::firstViewScale() const
{
    if (!scene() || scene()->views().isEmpty())
        return 1.0;
    return scene()->views().first()->transform().m11();
}

// Groups are 0 to 2. Another index, or an item that has no caches, gets a shared empty list, so
// the returned reference is valid in each case.
const QList<QLineF>& PathItem::drawnFillLines(int group) const
{
    static const QList<QLineF> kNone;
    return m_fillCaches && group >= 0 && group < 3 ? (*m_fillCaches)[group].lines : kNone;
}

QList<QLineF> PathItem::thinLines(const QList<QLineF>& source, int limit)
{
    const qsizetype n = source.size();
    if (limit <= 0)
        return {};
    if (n <= limit)
        return source;
    // Rounded up, so the kept lines span the whole fill, not only its start.
    const qsizetype stride = (n + limit - 1) / limit;
    QList<QLineF> out;
    // The cap keeps a very large limit from reserving memory far ahead of need.
    out.reserve(std::min<qsizetype>(limit, 2048));
    for (qsizetype i = 0; i < n && out.size() < limit; i += stride)
        out.append(source[i]);
    return out;
}

// ---- refresh -------------------------------------------------------------------------------

void PathItem::refresh()
{
    // Fill lines are dropped at each refresh, even when the geometry version below has not
    // changed.
    if (m_fillCaches) {
        for (FillLineCache& c : *m_fillCaches) {
            c.lines.clear();
            c.valid = false;
        }
    }
    if (!m_object)
        return;
    // A mere move or change of z skips this block, and with it the walk over the whole path.
    if (m_object->geometryVersion() != m_seenGeometryRevision) {
        m_seenGeometryRevision = m_object->geometryVersion();
        // Drops the cached pixmap of the old outline; updateCacheMode() further down decides
        // afresh whether the new one gets a cache.
        setCacheMode(NoCache);
        prepareGeometryChange();
        if (m_object->type() != MarkObjectType::Group)
            buildSimplifiedPath();
        // A heavy object is drawn simplified while changes keep coming. Each one restarts the
        // single-shot timer, so full detail returns only after a quiet interval.
        if (isHeavy()) {
            m_simplifiedActive = true;
            simplifyTimer()->start(g_simplifyIntervalMs);
        }
    }
    setPos(m_object->position());
    // Asked only when something is to change: the item's transform data is
    // made on the first call, and a large drawing has hundreds of thousands
    // of items that keep none.
    if (rotation() != 0)
        setRotation(0);
    if (scale() != 1)
        setScale(1);
    const QPointF o = m_object->effectiveOrigin();
    // The left factor applies first: the effective origin moves to the item's zero, then the
    // offset transform works around it. An origin of (10, 5) takes the local point (10, 5) to (0,
    // 0).
    const QTransform t = QTransform::fromTranslate(-o.x(), -o.y()) * m_object->localOffsetTransform();
    // An identity still has to be set when the item holds an older transform, which would
    // otherwise stay in force.
    if (!t.isIdentity() || !transform().isIdentity())
        setTransform(t);
    // The base class reports a change of z even to the same value.
    if (!m_zRaised && zValue() != m_object->zOrder())
        setZValue(m_object->zOrder());
    setVisible(m_object->isVisible());
    updateCacheMode(-1);
    update();
}

// Leaves the simplified path empty for light paths and for paths with curves, whose control points
// cannot be dropped one by one. The element count is recorded in either case.
void PathItem::buildSimplifiedPath()
{
    m_simplifiedPath = QPainterPath();
    if (!m_object) {
        m_elementCount = 0;
        return;
    }
    const QPainterPath& p = m_object->localPath();
    m_elementCount = p.elementCount();
    if (m_elementCount <= kHeavyElementCount)
        return;
    for (int i = 0; i < m_elementCount; ++i) {
        if (p.elementAt(i).type == QPainterPath::CurveToElement)
            return;
    }
    // At ten times kSimplifiedPointTarget elements the step is 10. It must not reach 0, which
    // would break the modulo below, so kHeavyElementCount may not be set below the target.
    const int step = m_elementCount / kSimplifiedPointTarget;
    for (int i = 0; i < m_elementCount; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        // Moves are kept whatever their index; dropping one would join two separate subpaths with
        // a line.
        if (e.isMoveTo())
            m_simplifiedPath.moveTo(e.x, e.y);
        else if (i % step == 0)
            m_simplifiedPath.lineTo(e.x, e.y);
    }
    // The last point is rarely a multiple of the step; added here, it lets the outline end, or
    // close, where the full one does.
    const QPainterPath::Element last = p.elementAt(m_elementCount - 1);
    if (!last.isMoveTo())
        m_simplifiedPath.lineTo(last.x, last.y);
}

int PathItem::currentLodBucket() const
{
    if (!scene() || scene()->views().isEmpty())
        return 2;
    const double s = firstViewScale();
    if (s < 0.2)
        return 0;
    if (s < 0.5)
        return 1;
    if (s < 1)
        return 2;
    if (s < 2)
        return 3;
    return 4;
}

// The argument is ignored; the scale is read from the first view. A device pixmap pays off for a
// heavy object at rest, but not beyond kMaxDeviceCachePx a side: 100 mm at a scale of 5 needs 500
// pixels. An object with a flat side gets none.
void PathItem::updateCacheMode(double)
{
    if (m_object && isHeavy() && !m_moving) {
        const QRectF b = m_object->localBounds();
        const double s = firstViewScale();
        const double w = b.width() * s;
        const double h = b.height() * s;
        if (w <= kMaxDeviceCachePx && h <= kMaxDeviceCachePx && w > 0 && h > 0) {
            setCacheMode(DeviceCoordinateCache);
            return;
        }
    }
    setCacheMode(NoCache);
}

// ---- geometry -----------------------------------------------------------------------------

QRectF PathItem::boundingRect() const
{
    // A detached item still answers Qt with a small valid rectangle instead of touching the
    // forgotten object.
    if (!m_object)
        return QRectF(-0.5, -0.5, 1, 1);
    const QRectF b = m_object->localBounds();
    const double m = std::max(b.width(), b.height());
    QRectF r;
    // A single point would have empty bounds; it gets a 1 mm square around it.
    if (m <= kMinBoundsSide) {
        r = QRectF(b.center().x() - 0.5, b.center().y() - 0.5, 1, 1);
    } else {
        // 1 % of the longer side, at least 1 mm: 50 mm is padded by 1 and 300 mm by 3.
        const double pad = std::max(m * kBoundsPadFraction, kMinBoundsPad);
        r = b.adjusted(-pad, -pad, pad, pad);
    }
    // The arc centre marker may lie far outside the text's outline.
    if (const auto* text = dynamic_cast<const MarkText*>(m_object); text && text->layoutMode() == MarkText::Arc) {
        const double s = firstViewScale();
        // The marker has a fixed size on screen, so its local size shrinks as the zoom grows, and
        // the bounds of an arc text change with the zoom. The lower limit prevents a division by
        // zero.
        const double d = kArcCentreMarkerPx / std::max(s, 1e-6) + kMinBoundsPad;
        const QPointF c = text->arcCenterLocal();
        r |= QRectF(c.x() - d, c.y() - d, 2 * d, 2 * d);
    }
    return r;
}

// Gives the unpadded bounds where they are known to hold all that is painted, and the padded ones
// otherwise. The flag, which may be null, tells the caller which of the two came back.
QRectF PathItem::paintedBounds(bool* outline) const
{
    if (outline)
        *outline = false;
    // A shape paints its outline, its fills (inset into it) and, as a box or
    // a block, its bounds; texts, codes, bitmaps, steps and groups draw
    // more than one outline.
    if (m_object && m_object->type() != MarkObjectType::Group && dynamic_cast<const MarkShape*>(m_object)) {
        const QRectF b = m_object->localBounds();
        if (std::max(b.width(), b.height()) > kMinBoundsSide) {
            if (outline)
                *outline = true;
            return b;
        }
    }
    return boundingRect();
}

// kHitWidthPx on screen, in local millimetres.
double PathItem::hitWidth() const
{
    double s = firstViewScale();
    if (s < kMinScaleFactor)
        s = 1.0;
    const QPointF sc = m_object->scale();
    // The object's own scale enlarges the stroke as well, so it is divided out. A zoom of 2 and
    // scales of 3 and 1 give kHitWidthPx / 6; the larger axis decides. The lower limit covers a
    // scale of 0.
    const double k = std::max({std::abs(sc.x()), std::abs(sc.y()), kMinScaleFactor});
    return kHitWidthPx / (s * k);
}

QPainterPath PathItem::shape() const
{
    if (!m_object)
        return {};
    const QPainterPath& p = m_object->localPath();
    const int count = p.elementCount();
    if (count < 2)
        return p;

    const double width = hitWidth();
    // The width is part of the key because strokes are a fixed number of pixels wide: a zoom makes
    // the cached shape stale although the geometry is the same.
    if (m_shapeRevision == m_object->geometryVersion() && m_shapeWidth == width)
        return m_shapeCache;

    // Split into subpaths; a subpath is closed when it ends on its start.
    QList<QPair<int, int>> subpaths; // [first, last]
    // Each subpath is assumed to run to the end until the next move corrects it. Moves at 0 and 5
    // among 9 elements give [0, 4] and [5, 8].
    for (int i = 0; i < count; ++i) {
        if (p.elementAt(i).isMoveTo()) {
            if (!subpaths.isEmpty())
                subpaths.last().second = i - 1;
            subpaths.append({i, count - 1});
        }
    }
    // A subpath of a single move is not closed, although its start and end are the same point.
    auto isClosed = [&](const QPair<int, int>& sp) {
        const QPainterPath::Element a = p.elementAt(sp.first);
        const QPainterPath::Element b = p.elementAt(sp.second);
        return sp.second > sp.first && samePoint(QPointF(a.x, a.y), QPointF(b.x, b.y));
    };

    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);

    QPainterPath result;
    if (subpaths.isEmpty()) {
        result = count > kHeavyElementCount ? paddedRect(m_object->localBounds()) : p;
    } else if (subpaths.size() == 1) {
        if (isClosed(subpaths.first()))
            result = p;
        else if (count <= kHeavyElementCount)
            result = stroker.createStroke(p);
        else
            result = paddedRect(m_object->localBounds());
    } else {
        // Several subpaths: the closed ones are hit inside, the open ones
        // along a stroke, so that open lines can be clicked too.
        QPainterPath closed;
        // Without the path's fill rule, holes could turn solid or overlaps turn into holes.
        closed.setFillRule(p.fillRule());
        QPainterPath open;
        for (const auto& sp : subpaths) {
            QPainterPath& target = isClosed(sp) ? closed : open;
            for (int i = sp.first; i <= sp.second; ++i) {
                const QPainterPath::Element e = p.elementAt(i);
                if (e.isMoveTo()) {
                    target.moveTo(e.x, e.y);
                } else if (e.isLineTo()) {
                    target.lineTo(e.x, e.y);
                } else if (e.type == QPainterPath::CurveToElement && i + 2 <= sp.second) {
                    // Qt stores a curve as three elements: the first control point, then the
                    // second and the end point. The loop skips the two it has used here.
                    const QPainterPath::Element c2 = p.elementAt(i + 1);
                    const QPainterPath::Element end = p.elementAt(i + 2);
                    target.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
                    i += 2;
                }
            }
        }
        // Without open parts the path serves unchanged. Otherwise heavy paths fall back to the
        // padded bounds, since both the stroke and the union get slow with many elements.
        if (open.isEmpty())
            result = p;
        else if (count > kHeavyElementCount)
            result = paddedRect(m_object->localBounds());
        else if (closed.isEmpty())
            result = stroker.createStroke(open);
        else
            result = closed.united(stroker.createStroke(open));
    }
    // Path, version and width must be stored together, or the test at the top would accept a shape
    // that belongs to another state.
    m_shapeCache = result;
    m_shapeRevision = m_object->geometryVersion();
    m_shapeWidth = width;
    return result;
}

// A click exactly on a closed outline, or a few pixels beside it, takes
// the object as a click inside does: hits test the shape and a stroke along
// the outline. The stroke stays out of shape(), whose union with it would
// cost a long text a noticeable pause at the first click of every zoom.
bool PathItem::contains(const QPointF& point) const
{
    if (QGraphicsItem::contains(point))
        return true;
    const QPainterPath& stroke = outlineStroke();
    return !stroke.isEmpty() && stroke.contains(point);
}

bool PathItem::collidesWithPath(const QPainterPath& path, Qt::ItemSelectionMode mode) const
{
    if (QGraphicsItem::collidesWithPath(path, mode))
        return true;
    // The stroke widens only the intersecting test. Modes that ask for the whole item inside the
    // path, or for its bounding rectangle, keep the base answer.
    if (mode != Qt::IntersectsItemShape)
        return false;
    const QPainterPath& stroke = outlineStroke();
    return !stroke.isEmpty() && path.intersects(stroke);
}

// Empty for a detached item, a path without a line and a heavy path, whose stroke would take too
// long; callers test for that. The cache has its own version and width, since shape() may be asked
// at other times. The reference points into the item and changes with the next rebuild or
// detachObject().
const QPainterPath& PathItem::outlineStroke() const
{
    static const QPainterPath kNone;
    if (!m_object)
        return kNone;
    const QPainterPath& p = m_object->localPath();
    const int count = p.elementCount();
    if (count < 2 || count > kHeavyElementCount)
        return kNone;
    const double width = hitWidth();
    if (m_strokeRevision != m_object->geometryVersion() || m_strokeWidth != width) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        m_strokeCache = stroker.createStroke(p);
        m_strokeRevision = m_object->geometryVersion();
        m_strokeWidth = width;
    }
    return m_strokeCache;
}

// ---- drags ------------------------------------------------------------------------------------

void PathItem::beginSceneDrag()
{
    if (m_sceneDragging)
        return;
    m_sceneDragging = true;
    // A timeout still pending would bring back full detail in the middle of the drag.
    stopSimplifyTimer();
    m_simplifiedActive = true;
    updateCacheMode(-1);
    update();
}

void PathItem::endSceneDrag()
{
    if (!m_sceneDragging)
        return;
    // Cleared before the repaint, so the item is drawn in full again at its final place.
    m_sceneDragging = false;
    m_simplifiedActive = false;
    stopSimplifyTimer();
    updateCacheMode(-1);
    update();
}

void PathItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Ctrl+click takes the object into the selection or out of it and moves
    // nothing, as the object list does. Toggled here at the press, so the
    // base release must not toggle it back.
    m_selectionToggled = event->button() == Qt::LeftButton && m_object
        && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == Qt::ControlModifier;
    if (m_selectionToggled) {
        MarkScene::SelectionBatchGuard guard(markScene());
        setSelected(!isSelected());
        event->accept();
        return;
    }
    // A locked object skips the preparations for a drag and goes straight to the base handler, so
    // it can still be selected.
    if (!(m_object && m_object->isLocked())) {
        MarkScene* ms = markScene();
        // The scene is offered the drag first. If it takes it, this item's own move handling stays
        // out, and the base class does not see the press.
        if (event->button() == Qt::LeftButton && m_object && ms
            && ms->beginDragFromItem(this, event->scenePos())) {
            event->accept();
            return;
        }
        m_pressScenePos = event->scenePos();
        m_moving = false;
        if (event->button() == Qt::LeftButton && scene()) {
            for (QGraphicsView* view : scene()->views())
                view->setCursor(Qt::ClosedHandCursor);
        }
    }
    QGraphicsItem::mousePressEvent(event);
}

void PathItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_sceneDragging || m_selectionToggled) {
        event->accept();
        return;
    }
    const bool left = event->buttons() & Qt::LeftButton;
    if (!m_moving) {
        // A locked object moves nothing (nor the selection with it): no
        // gesture begins.
        if (left && m_object && (flags() & ItemIsMovable)) {
            // Measured in scene millimetres, then turned into pixels to match startDragDistance():
            // 3 mm at a scale of 4 counts as 12.
            double d = QLineF(m_pressScenePos, event->scenePos()).length();
            if (scene() && !scene()->views().isEmpty())
                d *= firstViewScale();
            if (d >= QApplication::startDragDistance()) {
                m_moving = true;
                if (MarkScene* ms = markScene())
                    ms->setItemMoveActive(true);
                // From here on the item is drawn simplified and uncached, as updateCacheMode()
                // refuses a cache while m_moving is set.
                stopSimplifyTimer();
                m_simplifiedActive = true;
                updateCacheMode(-1);
            }
        }
        if (!m_moving) {
            QGraphicsItem::mouseMoveEvent(event);
            return;
        }
    }
    if (!left || !m_object) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
    // For a heavy object the selection bounds are not recomputed at each mouse move; the release
    // catches up on that.
    if (!isHeavy()) {
        if (MarkScene* ms = markScene())
            ms->refreshSelectionBounds();
    }
    event->accept();
}

void PathItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The exchange reads the flag and clears it, so the press that toggled the selection swallows
    // exactly one release.
    if (m_sceneDragging || std::exchange(m_selectionToggled, false)) {
        event->accept();
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
    if (!m_moving)
        return;
    // Must be cleared before updateCacheMode() below, or the object at rest would be left without
    // its cache.
    m_moving = false;
    if (MarkScene* ms = markScene())
        ms->setItemMoveActive(false);
    if (scene()) {
        for (QGraphicsView* view : scene()->views())
            view->unsetCursor();
    }
    m_simplifiedActive = false;
    stopSimplifyTimer();
    updateCacheMode(-1);
    if (MarkScene* ms = markScene())
        ms->refreshSelectionBounds();
}

QVariant PathItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    switch (change) {
    case ItemSelectedHasChanged:
        update();
        break;
    // Where the item was drawn before the change and where it is after.
    case ItemPositionChange:
    case ItemPositionHasChanged:
        if (MarkScene* ms = markScene())
            ms->objectPictureChanged(this, sceneBoundingRect(), true);
        break;
    // Qt reports most of these before and after the change, so both the old and the new place
    // reach the scene.
    case ItemTransformChange:
    case ItemTransformHasChanged:
    case ItemRotationChange:
    case ItemRotationHasChanged:
    case ItemScaleChange:
    case ItemScaleHasChanged:
    case ItemTransformOriginPointChange:
    case ItemTransformOriginPointHasChanged:
    case ItemZValueChange:
    case ItemVisibleChange:
    case ItemVisibleHasChanged:
    case ItemOpacityHasChanged:
    case ItemEnabledHasChanged:
        notePictureChange(sceneBoundingRect());
        break;
    case ItemSceneHasChanged:
        // Leaving a scene ends here too, but then there is no MarkScene any more and the old stack
        // order stays.
        if (MarkScene* ms = markScene())
            m_stackOrder = ms->nextStackOrder();
        notePictureChange(sceneBoundingRect());
        break;
    // Sent before the change, so markScene() still names the scene being left; for an item that
    // had none this does nothing.
    case ItemSceneChange:
        // Leaving this scene: its picture of the item goes whole.
        notePictureChange(QRectF());
        break;
    default:
        break;
    }
    // The value goes on untouched: this override observes changes but neither alters nor refuses
    // them.
    return QGraphicsItem::itemChange(change, value);
}

// ---- double click: text and barcode edits -------------------------------------------------

void PathItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Other objects, and other buttons, get the base behaviour.
    if (event->button() == Qt::LeftButton && m_object) {
        if (dynamic_cast<MarkText*>(m_object)) {
            editText();
            event->accept();
            return;
        }
        if (dynamic_cast<MarkBarcode*>(m_object)) {
            editBarcode();
            event->accept();
            return;
        }
    }
    QGraphicsItem::mouseDoubleClickEvent(event);
}

// Call only when m_object is known to be a MarkText, as the cast does not check. The id and the
// values are taken before the dialog opens, because it runs events and the text may be gone
// afterwards; applyTextEdit() looks it up anew.
void PathItem::editText()
{
    auto* text = static_cast<MarkText*>(m_object);
    const quint64 id = text->id();
    const QString title = text->sourceBarcodeId() != 0 ? tr("编辑 HRT 文字（内容跟随条码）") : tr("编辑文字");
    const TextEditValues current = TextEditValues::of(*text);
    // Starts as a copy, so whatever the dialog leaves alone compares as unchanged.
    TextEditValues v = current;
    if (!Prompts::instance().editText(nullptr, title, current, &v))
        return;
    MarkScene* ms = markScene();
    // Without a scene or a document the executor is null, which applyTextEdit() takes as nothing
    // to do.
    MarkDocument* doc = ms ? ms->document() : nullptr;
    applyTextEdit(doc ? doc->executor() : nullptr, id, v, tr("编辑文字"));
}

// Same course as editText(), for an object known to be a MarkBarcode; a cancelled dialog changes
// nothing.
void PathItem::editBarcode()
{
    auto* barcode = static_cast<MarkBarcode*>(m_object);
    const quint64 id = barcode->id();
    const BarcodeEditValues current = BarcodeEditValues::of(*barcode);
    BarcodeEditValues v = current;
    if (!Prompts::instance().editBarcode(nullptr, tr("编辑条码"), current, &v))
        return;
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    applyBarcodeEdit(doc ? doc->executor() : nullptr, id, v, tr("编辑条码"));
}
