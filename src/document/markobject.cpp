/*
 * Stores the placement, layer, order and fill settings shared by the mark object classes and
 * derives from them the transforms, outlines and bounds in world coordinates. A geometry setter
 * rejects non-finite input, returns early when nothing changes, then stores the value and calls
 * the virtual markDirty, which only raises flags. The next const query rebuilds what it needs from
 * transform(), the parent chain looked up through the document, and the subclass's localPath().
 * Code that writes the fields directly must therefore raise the flags itself, as copyBaseTo does.
 * Queries fill mutable caches, so const here does not mean that an object stays unmodified.
 */
#include "document/markobject.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/pathutils.h"

#include <QDebug>
#include <QPainterPathStroker>
#include <cmath>
#include <cstring>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Depth of the world-transform walk in progress on this thread. A damaged
// file can bring a cyclic parent chain; past the bound the walk stops.
thread_local int t_worldDepth = 0;

const FillParams& emptyFillParams()
{
    // Lives for the whole run, so fillParams can return a reference even for a group index out of
    // range.
    static const FillParams kEmpty;
    return kEmpty;
}

// Bit for bit, so that no entry a caller stored (a tiny shift, a negative
// zero) is lost by not keeping the matrix.
bool isExactIdentity(const QTransform& t)
{
    static constexpr double kIdentity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double entries[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    return std::memcmp(entries, kIdentity, sizeof entries) == 0;
}

} // namespace

MarkObject::MarkObject(MarkObjectType type)
    : m_type(type)
{
    for (int g = 0; g < kFillGroupCount; ++g)
        m_fills[g] = kDefaultFillParams[g];
}

MarkObject::~MarkObject() = default;

void MarkObject::setDocument(MarkDocument* doc)
{
    if (m_document == doc)
        return;
    m_document = doc;
    markDirty(); // the parent lookup goes through the document
}

// The reference points either into this object's own matrix or at a shared identity. Storing an
// exact identity frees the former, so do not keep the reference across a setter.
const QTransform& MarkObject::extraTransform() const
{
    static const QTransform kIdentity;
    return m_extraTransform ? *m_extraTransform : kIdentity;
}

void MarkObject::storeExtraTransform(const QTransform& t)
{
    if (isExactIdentity(t))
        m_extraTransform.reset();
    else if (m_extraTransform)
        *m_extraTransform = t;
    else
        m_extraTransform = std::make_unique<QTransform>(t);
}

void MarkObject::notifyDocument() const
{
    // An object outside a document changes silently.
    if (m_document)
        m_document->notifyObjectChanged(m_id);
}

// ---- setters ---------------------------------------------------------------

void MarkObject::setLayerId(quint64 slot)
{
    // Does not touch m_bitmapLayer: a bitmap layer that equalled the old layer id keeps the old
    // value.
    m_layerId = slot;
}

void MarkObject::setBitmapLayer(quint64 slot)
{
    if (m_bitmapLayer == slot)
        return;
    m_bitmapLayer = slot;
    notifyDocument();
}

void MarkObject::clearBitmapLayer()
{
    // Having no bitmap layer of its own is expressed as the bitmap layer being equal to the layer
    // id, not as zero.
    if (m_bitmapLayer == m_layerId)
        return;
    m_bitmapLayer = m_layerId;
    notifyDocument();
}

void MarkObject::setBitmapInvert(bool on)
{
    if (m_bitmapInvert == on)
        return;
    m_bitmapInvert = on;
    // The subclass hook and the dirty marks come before the notice, so whatever the document reads
    // in response is built with the new flag.
    onBitmapInvertChanged();
    markDirty();
    onGeometryChanged();
    notifyDocument();
}

void MarkObject::setParentGroupId(quint64 id)
{
    if (m_parentGroupId == id)
        return;
    // A move from one group to another keeps the allocated world matrix; markDirty alone makes
    // worldTransform() refill it.
    m_parentGroupId = id;
    if (id == 0)
        m_cachedWorldTransform.reset(); // the local transform serves now
    markDirty();
}

void MarkObject::setVisible(bool on)
{
    m_visible = on;
}

void MarkObject::setLocked(bool on)
{
    if (m_locked == on)
        return;
    m_locked = on;
    notifyDocument();
}

void MarkObject::setZOrder(double z)
{
    if (CompareRules::shiftedEqual(m_zOrder, z))
        return;
    m_zOrder = z;
}

void MarkObject::setMarkOrder(int n)
{
    if (n == m_markOrder)
        return;
    m_markOrder = n;
    if (m_document)
        m_document->noteMarkOrderChange();
}

void MarkObject::setPosition(const QPointF& p)
{
    // One NaN would spread through the cached matrices to every mapped point and to the bounds, so
    // the old value is kept instead.
    if (!CompareRules::isFinite(p)) {
        qWarning() << "[setPosition] 拒绝写入 NaN/Inf：" << "id=" << m_id << " pos=" << p
                   << " 原值=" << m_position;
        return;
    }
    if (CompareRules::pointEqual(m_position, p))
        return;
    m_position = p;
    markDirty();
}

void MarkObject::setRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    if (CompareRules::shiftedEqual(m_rotation, degrees))
        return;
    m_rotation = degrees;
    markDirty();
}

// Example with keep-aspect set: scale (2, 4) and s = (4, 4) give relative changes 2 and 1, mean
// 1.5, so the result is (3, 6) and the ratio 1:2 survives.
QPointF MarkObject::scaleTarget(const QPointF& s) const
{
    if (!m_keepAspect || !CompareRules::isFinite(s))
        return s;
    double cx = m_scale.x();
    double cy = m_scale.y();
    double rx, ry;
    // A factor near zero cannot be divided by, so it counts as 1. Scale (0, 2) with s = (3, 2)
    // gives changes 3 and 1, mean 2, and so (2, 4).
    if (std::abs(cx) > 1e-9) {
        rx = s.x() / cx;
    } else {
        rx = s.x();
        cx = 1.0;
    }
    if (std::abs(cy) > 1e-9) {
        ry = s.y() / cy;
    } else {
        ry = s.y();
        cy = 1.0;
    }
    const double k = (rx + ry) * 0.5;
    return QPointF(cx * k, cy * k);
}

void MarkObject::setScale(const QPointF& s)
{
    if (!CompareRules::isFinite(s)) {
        qWarning() << "[setScale] 拒绝写入 NaN/Inf 入参：" << "id=" << m_id << " s=" << s
                   << " 原值=" << m_scale;
        return;
    }
    const QPointF target = scaleTarget(s);
    // Finite input can still overflow in the division by a small factor or in the product, so the
    // result is checked again.
    if (m_keepAspect && !CompareRules::isFinite(target)) {
        qWarning() << "[setScale] keepAspect 后 target 非有限，拒绝：" << "id=" << m_id << " s=" << s
                   << " target=" << target;
        return;
    }
    if (CompareRules::pointEqual(m_scale, target))
        return;
    m_scale = target;
    markDirty();
    // Hatch spacing and inset are divided by the mean scale, so a new scale makes the local hatch
    // stale as well; a new position or rotation does not.
    markFillDirty();
    onGeometryChanged();
}

void MarkObject::setOrigin(const QPointF& o)
{
    if (!CompareRules::isFinite(o)) {
        qWarning() << "[setOrigin] 拒绝写入 NaN/Inf：" << "id=" << m_id << " o=" << o
                   << " 原值=" << m_origin;
        return;
    }
    if (CompareRules::pointEqual(m_origin, o))
        return;
    m_origin = o;
    markDirty();
}

void MarkObject::setExtraTransform(const QTransform& t)
{
    if (!CompareRules::isFinite(t)) {
        qWarning() << "[setExtraTransform] 拒绝写入 NaN/Inf 矩阵：" << "id=" << m_id;
        return;
    }
    if (extraTransform() == t)
        return;
    storeExtraTransform(t);
    markDirty();
    markFillDirty();
}

void MarkObject::clearExtraTransform()
{
    if (extraTransform().type() == QTransform::TxNone)
        return;
    storeExtraTransform(QTransform());
    markDirty();
}

// Replaces the whole extra transform rather than adding to it, so an earlier matrix is lost.
// setShear(0.5, 0) takes the local offset (0, 10) to (5, 10).
void MarkObject::setShear(double sh, double sv)
{
    QTransform t;
    t.shear(sh, sv);
    if (!CompareRules::isFinite(t)) {
        qWarning() << "[setExtraTransform] 拒绝写入 NaN/Inf 矩阵：" << "id=" << m_id;
        return;
    }
    if (extraTransform() == t)
        return;
    storeExtraTransform(t);
    markDirty();
    markFillDirty();
}

void MarkObject::setFillFirst(bool on)
{
    m_fillFirst = on;
}

void MarkObject::setOutlineRepeatCount(int n)
{
    // Clamped before the comparison, so -3 on a count that is already 0 changes nothing.
    if (n < 0)
        n = 0;
    if (m_outlineRepeatCount == n)
        return;
    m_outlineRepeatCount = n;
    markDirty();
}

// ---- fill groups -------------------------------------------------------------

const FillParams& MarkObject::fillParams(int group) const
{
    if (group < 0 || group >= kFillGroupCount)
        return emptyFillParams();
    return m_fills[group];
}

bool MarkObject::hasFill(int group) const
{
    if (group < 0 || group >= kFillGroupCount)
        return false;
    return m_fills[group].isActive();
}

bool MarkObject::hasFill() const
{
    for (int g = 0; g < kFillGroupCount; ++g) {
        if (m_fills[g].isActive())
            return true;
    }
    return false;
}

// ---- virtual defaults ----------------------------------------------------------

QRectF MarkObject::localBounds() const
{
    return computeLocalBounds();
}

QRectF MarkObject::computeLocalBounds() const
{
    return localPath().boundingRect();
}

const QPainterPath& MarkObject::localMarkPath() const
{
    return localPath();
}

QList<QPointF> MarkObject::controlPoints() const { return {}; }
void MarkObject::setControlPoint(int, const QPointF&) {}
Qt::CursorShape MarkObject::controlPointCursor(int) const { return Qt::SizeAllCursor; }
QPointF MarkObject::effectiveOrigin() const { return m_origin; }
bool MarkObject::hasBitmap() const { return false; }
QImage MarkObject::toBitmap() const { return QImage(); }
bool MarkObject::prefersBitmap() const { return false; }
bool MarkObject::hasVariableData() const { return false; }
QString MarkObject::evaluateVariable(int) const { return QString(); }
int MarkObject::variableCount() const { return 1; }
std::unique_ptr<MarkObject> MarkObject::toEditableShape() const { return nullptr; }
QList<quint64> MarkObject::dependentObjectIds() const { return {}; }
void MarkObject::warmUpForBuild() {}
void MarkObject::serializeExtra(QJsonObject&) const {}
void MarkObject::deserializeExtra(const QJsonObject&) {}
QVariantMap MarkObject::captureExtra() const { return {}; }
void MarkObject::restoreExtra(const QVariantMap&) {}
void MarkObject::onBitmapInvertChanged() {}

// Flags only, nothing is computed. Local hatches stay valid because they lie in the object's own
// frame; just their world copies are marked.
void MarkObject::markDirty() const
{
    m_localTransformDirty = true;
    m_worldTransformDirty = true;
    m_worldPathDirty = true;
    m_worldMarkPathDirty = true;
    m_worldBoundsDirty = true;
    if (m_fillCache)
        m_fillCache->markWorldFillsDirty();
}

// ---- transforms ------------------------------------------------------------------

namespace {

// Qt puts each rotate or scale call in front of what the matrix already holds, so a point is
// scaled first, then rotated, then passed through the extra transform.
QTransform offsetTransform(double rotation, const QPointF& scale, const QTransform& extra)
{
    QTransform t;
    t.rotate(rotation);
    t.scale(scale.x(), scale.y());
    if (!extra.isIdentity())
        t = t * extra;
    return t;
}

} // namespace

// Leaves out origin and position, so it maps an offset from the origin, not a point.
QTransform MarkObject::localOffsetTransform() const
{
    return offsetTransform(m_rotation, m_scale, extraTransform());
}

// The origin is moved to zero first, so scale and rotation act about it, and the position is added
// last. With origin (0, 0), scale (2, 1), rotation 90 and position (10, 0), the point (1, 0) goes
// to (2, 0), (0, 2) and finally (10, 2).
QTransform MarkObject::transformWith(const QPointF& scale, const QTransform& extra) const
{
    const QPointF o = effectiveOrigin();
    return QTransform::fromTranslate(-o.x(), -o.y()) * offsetTransform(m_rotation, scale, extra)
        * QTransform::fromTranslate(m_position.x(), m_position.y());
}

QTransform MarkObject::transform() const
{
    if (m_localTransformDirty) {
        m_cachedLocalTransform = transformWith(m_scale, extraTransform());
        m_localTransformDirty = false;
    }
    return m_cachedLocalTransform;
}

// The cached product is not compared with the parent's state: after a parent moves, this object's
// own world flags must be raised too, or the old placement is returned.
QTransform MarkObject::worldTransform() const
{
    if (m_parentGroupId == 0 || !m_document)
        return transform();
    if (!m_worldTransformDirty && m_cachedWorldTransform)
        return *m_cachedWorldTransform;

    QTransform world = transform();
    if (const MarkObject* parent = m_document->findById(m_parentGroupId)) {
        if (t_worldDepth >= kParentWalkLimit)
            return world; // cyclic or absurdly deep chain: cut, and not cached
        ++t_worldDepth;
        // The left factor applies first: the child's own placement, then the parent's. A child at
        // (5, 0) in a group at (10, 0) turned by 90 degrees, with zero origins, lands at (10, 5).
        world = world * parent->worldTransform();
        --t_worldDepth;
    }
    if (m_cachedWorldTransform)
        *m_cachedWorldTransform = world;
    else
        m_cachedWorldTransform = std::make_unique<QTransform>(world);
    m_worldTransformDirty = false;
    return world;
}

// A scale factor of 0 leaves no inverse; the identity is returned then, and world points pass
// through unchanged.
QTransform MarkObject::inverseWorldTransform() const
{
    bool invertible = false;
    const QTransform inv = worldTransform().inverted(&invertible);
    return invertible ? inv : QTransform();
}

// The direction of the mapped local x axis, from -180 to 180 degrees. A mirrored x axis therefore
// counts as a turn: scale (-1, 1) without rotation gives 180.
double MarkObject::worldRotation() const
{
    const QTransform w = worldTransform();
    return std::atan2(w.m12(), w.m11()) * kRadToDeg;
}

double MarkObject::visualRotationDelta(double angle) const
{
    const QTransform& e = extraTransform();
    if (e.isIdentity())
        return angle;
    QTransform r;
    r.rotate(angle);
    bool invertible = false;
    const QTransform einv = e.inverted(&invertible);
    if (!invertible)
        return angle;
    // The extra transform applies after the rotation, so a turn seen behind it has to be carried
    // back in front of it: through e, turned, and back through its inverse. With e mirroring x, a
    // visual turn of 30 degrees needs -30 in the rotation field.
    const QTransform n = e * r * einv;
    const double det = n.determinant();
    if (std::isfinite(det) && std::abs(det - 1.0) <= 0.001)
        return std::atan2(n.m12(), n.m11()) * kRadToDeg;
    return angle;
}

const QPainterPath& MarkObject::worldPath() const
{
    if (m_worldPathDirty) {
        m_cachedWorldPath = worldTransform().map(localPath());
        m_worldPathDirty = false;
    }
    return m_cachedWorldPath;
}

const QPainterPath& MarkObject::worldMarkPath() const
{
    if (m_worldMarkPathDirty) {
        m_cachedWorldMarkPath = worldTransform().map(localMarkPath());
        m_worldMarkPathDirty = false;
    }
    return m_cachedWorldMarkPath;
}

QRectF MarkObject::worldBounds() const
{
    if (m_worldBoundsDirty) {
        // Maps the local box, not the outline, so the result can be larger than the shape: a
        // circle of diameter 10 turned by 45 degrees gets a box about 14.14 wide.
        m_cachedWorldBounds = worldTransform().mapRect(localBounds());
        m_worldBoundsDirty = false;
    }
    return m_cachedWorldBounds;
}

QList<QList<QPointF>> MarkObject::localPoints() const
{
    return PathUtils::pathToPoints(localMarkPath());
}

QList<QList<QPointF>> MarkObject::worldPoints() const
{
    return PathUtils::pathToPoints(worldMarkPath());
}

bool MarkObject::hitTest(const QPointF& worldPoint, double tolerance) const
{
    // The cheap box test comes first, grown on each side so that a point just outside a thin or
    // flat outline still gets through.
    const QRectF b = worldBounds();
    const QRectF grown(b.x() - tolerance, b.y() - tolerance, b.width() + 2 * tolerance,
                       b.height() + 2 * tolerance);
    if (!grown.contains(worldPoint))
        return false;
    const QPainterPath& path = localPath();
    // Stroking a very long path on each query is too slow, so above the limit the box test alone
    // decides.
    if (path.elementCount() > kHitTestElementLimit)
        return true;
    QPainterPathStroker stroker;
    // The stroke reaches half its width to either side of the line. Only points near the outline
    // hit; the interior of a closed shape does not.
    stroker.setWidth(2.0 * tolerance);
    return stroker.createStroke(path).contains(inverseWorldTransform().map(worldPoint));
}

// The outermost group decides for everything inside it: an object with count 1 in a group with 2,
// itself inside a group with 3, gets 3. The group itself reports 0.
int MarkObject::effectiveOutlineRepeatCount() const
{
    if (m_type == MarkObjectType::Group)
        return 0;
    if (!m_document || m_parentGroupId == 0)
        return m_outlineRepeatCount;
    const MarkObject* outermost = nullptr;
    quint64 id = m_parentGroupId;
    // The step bound ends the walk on a cyclic parent chain, and an id the document does not know
    // ends it early. The last group found up to then counts, or the object's own value if there
    // was none.
    for (int step = 0; step < kParentWalkLimit && id != 0; ++step) {
        const MarkObject* found = m_document->findById(id);
        if (!found)
            break;
        if (found->type() == MarkObjectType::Group)
            outermost = found;
        id = found->parentGroupId();
    }
    return outermost ? outermost->outlineRepeatCount() : m_outlineRepeatCount;
}

// The target keeps its own document pointer, and with copyType false also the type it was
// constructed with, as a conversion to another class needs.
void MarkObject::copyBaseTo(MarkObject& target, bool copyType) const
{
    target.m_id = m_id;
    if (copyType)
        target.m_type = m_type;
    target.m_layerId = m_layerId;
    target.m_bitmapLayer = m_bitmapLayer;
    target.m_parentGroupId = m_parentGroupId;
    target.m_visible = m_visible;
    target.m_locked = m_locked;
    target.m_zOrder = m_zOrder;
    // Goes through the setter, unlike its neighbours, so that a target already in a document
    // reports the changed mark order.
    target.setMarkOrder(m_markOrder);
    target.m_position = m_position;
    target.m_rotation = m_rotation;
    target.m_scale = m_scale;
    target.m_origin = m_origin;
    target.m_keepAspect = m_keepAspect;
    target.storeExtraTransform(extraTransform());
    for (int g = 0; g < kFillGroupCount; ++g)
        target.m_fills[g] = m_fills[g];
    target.m_fillFirst = m_fillFirst;
    target.m_outlineRepeatCount = m_outlineRepeatCount;
    target.m_bitmapInvert = m_bitmapInvert;

    // Raised by hand rather than through the virtual markDirty, so no override in the target's
    // class runs during the copy.
    target.m_localTransformDirty = true;
    target.m_worldTransformDirty = true;
    target.m_worldPathDirty = true;
    target.m_worldMarkPathDirty = true;
    target.m_worldBoundsDirty = true;
    // The target's outlines are its own; its hatches are of other fills now.
    if (target.m_fillCache)
        target.m_fillCache->markFillsDirty();
}

QPen MarkObject::makeOutlinePen(const QColor& color, bool dashed)
{
    // Width 0 and the cosmetic flag keep the line one pixel wide at any zoom.
    QPen pen(QBrush(color, Qt::SolidPattern), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    if (dashed) {
        pen.setStyle(Qt::DashLine);
        // Square caps would lengthen each dash at both ends and eat into the gaps.
        pen.setCapStyle(Qt::FlatCap);
    }
    return pen;
}
