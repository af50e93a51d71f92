/*
 * Implements a group object that holds its children by id and builds its outline, caches and
 * preview from them. The ids are resolved through the document at each use, so an id that finds
 * nothing is skipped. The joined outline is built on demand and kept until markDirty flags it; a
 * dirty pass also runs down into the children. Moving, turning or scaling the group itself keeps
 * that outline, because it lies in the group's own frame. Painting walks the same child lists and
 * multiplies transforms on the way down, while the record and snapshot methods carry the id list
 * and the child placements.
 */
#include "document/markgroup.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "platform/apppaths.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QSet>
#include <QTextStream>
#include <cmath>

namespace {

constexpr double kMinMeanScale = 1e-6;
const char* const kFillDebugVariable = "TARVEX_FILLDBG";
const char* const kFillDebugFile = "filldbg.log";

const QLatin1String kChildren("children");
const QLatin1String kChildSnapshots("childSnapshots");
const QLatin1String kId("id");
const QLatin1String kParentGroupId("parentGroupId");
const QLatin1String kPx("px");
const QLatin1String kPy("py");
const QLatin1String kRotation("rotation");
const QLatin1String kSx("sx");
const QLatin1String kSy("sy");

// Groups already refreshed by the markDirty pass running on this thread. A
// damaged file can bring cyclic or shared child lists; each group is then
// refreshed once per pass instead of recursing without end.
thread_local QSet<const MarkObject*>* t_dirtyPass = nullptr;

bool allFinite(const QPainterPath& path)
{
    // Elements include the control points of curves, so a bad control point is found too. An empty
    // path counts as finite.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return false;
    }
    return true;
}

bool affineFinite(const QTransform& m)
{
    return std::isfinite(m.m11()) && std::isfinite(m.m12()) && std::isfinite(m.m21())
        && std::isfinite(m.m22()) && std::isfinite(m.dx()) && std::isfinite(m.dy());
}

int slotOf(quint64 layer)
{
    // The comparison is made in 64 bits before narrowing. Layer 4294967299 would be cut to 3 by a
    // plain cast to int; here it is out of range and gives slot 0.
    return layer < quint64(MarkParams::kSlotCount) ? int(layer) : 0;
}

QColor slotColor(const MarkDocument& doc, int slot)
{
    return QColor::fromRgba(doc.params(slot).color);
}

QPen fillPen(const QColor& color)
{
    QPen pen(QBrush(color, Qt::SolidPattern), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // With width 0 and the cosmetic flag, hatch lines stay equally thin on screen however far the
    // view or the group is scaled.
    pen.setCosmetic(true);
    return pen;
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Replaces damaged values with neutral ones, pair by pair: px = NaN with py = 12 becomes 0, 0, so
// no half-valid position is kept. Scale falls back to 1, since 0 would collapse the child. A
// finite scale of 0 is left as it is.
void sanitize(MarkGroup::ChildSnapshot& s)
{
    if (!std::isfinite(s.px) || !std::isfinite(s.py))
        s.px = s.py = 0.0;
    if (!std::isfinite(s.rotation))
        s.rotation = 0.0;
    if (!std::isfinite(s.sx) || !std::isfinite(s.sy))
        s.sx = s.sy = 1.0;
}

} // namespace

// The recursive visit of paintChildren; lives only during the call.
class MarkGroup::Painter
{
public:
    Painter(const MarkDocument& doc, QPainter& painter, const MarkGroup& root)
        : m_doc(doc)
        , m_painter(painter)
        , m_root(root)
    {
    }

    // Draws the children of one group in list order. The placement maps that group's frame to the
    // root's frame. A hidden child group is skipped together with everything below it.
    void visit(const MarkGroup& group, const QTransform& placement)
    {
        m_visited.insert(&group);
        for (const quint64 id : group.m_children) {
            MarkObject* child = m_doc.findById(id);
            if (!child || !child->isVisible())
                continue;
            // Qt applies the left factor first: the child's own transform, then the placement.
            // With a child moved by 5 inside a group scaled by 2, x = 1 goes to 6 and then to 12;
            // the swapped order would give 7.
            const QTransform m = child->transform() * placement;
            if (child->type() == MarkObjectType::Group) {
                if (auto* sub = dynamic_cast<const MarkGroup*>(child)) {
                    // Each group is drawn once per call, so cyclic or shared
                    // child lists of a damaged file cannot recurse without end.
                    if (m_visited.contains(sub))
                        continue;
                    // The subgroup's children are painted before its own hatch, so the hatch lies
                    // on top of them.
                    visit(*sub, m);
                }
                paintGroupFills(*child, m);
            } else if (child->prefersBitmap()) {
                paintBitmap(*child, m);
            } else {
                paintVector(*child, m);
            }
        }
    }

private:
    // A nested group's hatch comes from the same object cache that marking
    // uses (closed and inset outline, spacing and inset per the group's own
    // scale), so the preview shows what is marked.
    void paintGroupFills(MarkObject& sub, const QTransform& m)
    {
        if (!sub.hasFill())
            return;
        // A stale cache has to be rebuilt before its hatch is read, or the preview would lack the
        // lines.
        if (!sub.isGeometryCacheValid())
            sub.rebuildGeometryCache();
        for (int i = 0; i < kFillGroupCount; ++i) {
            if (!sub.hasFill(i))
                continue;
            const QPainterPath& hatch = sub.localFillPath(i);
            if (hatch.isEmpty())
                continue;
            const QPainterPath mapped = m.map(hatch);
            // Setting the variable is enough, even to an empty value. One line is then appended
            // for each non-empty hatch on every paint.
            if (qEnvironmentVariableIsSet(kFillDebugVariable))
                writeFillDebug(sub, hatch, mapped);
            m_painter.setPen(fillPen(slotColor(m_doc, sub.fillParams(i).fillLayer)));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(mapped);
        }
    }

    void writeFillDebug(const MarkObject& sub, const QPainterPath& hatch, const QPainterPath& mapped)
    {
        QFile file(AppPaths::dataPath(QLatin1String(kFillDebugFile)));
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return;
        const QRectF box = mapped.boundingRect();
        const QRectF clip = m_painter.clipBoundingRect();
        const QTransform w = m_painter.worldTransform();
        // A clip box with zero width and height is taken as no clipping at all, so it is not
        // reported as clipped.
        const bool clipped = (clip.width() != 0 || clip.height() != 0) && !clip.contains(box);
        QTextStream out(&file);
        out << "sub=" << sub.id() << " fills=" << hatch.elementCount() << " fillBox=" << rectText(box)
            << " clip=" << rectText(clip) << " m11=" << w.m11() << " dx=" << w.dx()
            << " dy=" << w.dy() << " clipped=" << (clipped ? 1 : 0) << "\n";
    }

    void paintBitmap(const MarkObject& child, const QTransform& m)
    {
        const QImage image = child.toBitmap();
        if (image.isNull())
            return;
        // Checked before the transform reaches the painter, where a NaN would spoil the drawing of
        // this image.
        if (!affineFinite(m)) {
            qWarning() << "[MarkGroup::paintChildren] 位图子对象变换含 NaN/Inf，跳过。"
                       << "child id=" << child.id() << " group id=" << m_root.id();
            return;
        }
        const QRectF bounds = child.localBounds();
        if (bounds.width() <= 0 || bounds.height() <= 0)
            return;
        // The size test above lets NaN through, because a comparison with NaN is false, and it
        // lets infinite sizes through as well. Both are caught here.
        if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y())
            || !std::isfinite(bounds.width()) || !std::isfinite(bounds.height())) {
            qWarning() << "[MarkGroup::paintChildren] 位图子对象 bbox 含 NaN/Inf，跳过。"
                       << "child id=" << child.id();
            return;
        }
        m_painter.save();
        // The flag true combines m with the painter's current transform instead of replacing it,
        // so the view's zoom and offset still apply. The surrounding save and restore keep m and
        // the render hint away from the next child.
        m_painter.setWorldTransform(m, true);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_painter.drawImage(bounds, image);
        m_painter.restore();
    }

    void paintVector(const MarkObject& child, const QTransform& m)
    {
        const QPainterPath outline = m.map(child.localPath());
        if (allFinite(outline)) {
            // An outline that is not marked, with a repeat count of 0 or less, is still shown, but
            // dashed.
            const bool dashed = child.effectiveOutlineRepeatCount() <= 0;
            m_painter.setPen(MarkObject::makeOutlinePen(
                slotColor(m_doc, slotOf(child.layerId())), dashed));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(outline);
        }
        for (int i = 0; i < kFillGroupCount; ++i) {
            if (!child.hasFill(i))
                continue;
            const QPainterPath& hatch = child.localFillPath(i);
            if (hatch.isEmpty())
                continue;
            const QPainterPath mapped = m.map(hatch);
            if (!allFinite(mapped))
                continue;
            m_painter.setPen(fillPen(slotColor(m_doc, child.fillParams(i).fillLayer)));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(mapped);
        }
    }

    const MarkDocument& m_doc;
    QPainter& m_painter;
    const MarkGroup& m_root;
    QSet<const MarkGroup*> m_visited;
};

MarkGroup::MarkGroup()
    : MarkObject(MarkObjectType::Group)
{
}

MarkGroup::~MarkGroup() = default;

// ---- children --------------------------------------------------------------------

void MarkGroup::addChild(quint64 id)
{
    // A duplicate id is ignored without any invalidation. Only this list changes here; the child's
    // parentGroupId is not touched.
    if (m_children.contains(id))
        return;
    m_children.append(id);
    markDirty();
}

void MarkGroup::removeChild(quint64 id)
{
    const qsizetype at = m_children.indexOf(id);
    if (at < 0)
        return;
    m_children.removeAt(at);
    markDirty();
}

bool MarkGroup::hasChild(quint64 id) const
{
    return m_children.contains(id);
}

void MarkGroup::setChildren(const QList<quint64>& ids)
{
    // The comparison includes order, so 1, 2 and 2, 1 differ. Unlike addChild, this takes the list
    // as given and does not filter duplicates.
    if (m_children == ids)
        return;
    m_children = ids;
    markDirty();
}

// ---- own transform -------------------------------------------------------------------

template<typename Setter>
void MarkGroup::transformSelf(Setter&& setter)
{
    // While the flag is set, a markDirty reached from the base setter leaves the joined outline
    // valid.
    m_selfTransforming = true;
    setter();
    m_selfTransforming = false;
}

void MarkGroup::setPosition(const QPointF& p)
{
    transformSelf([&] { MarkObject::setPosition(p); });
}

void MarkGroup::setRotation(double degrees)
{
    transformSelf([&] { MarkObject::setRotation(degrees); });
}

void MarkGroup::setScale(const QPointF& s)
{
    transformSelf([&] { MarkObject::setScale(s); });
}

QPointF MarkGroup::effectiveOrigin() const
{
    // The origin is fixed, so adding or moving children changes the outline's box without shifting
    // the point the group turns and scales about.
    return QPointF(0, 0);
}

// ---- invalidation and outline -----------------------------------------------------------

void MarkGroup::markDirty() const
{
    // The outermost call owns the set on its stack, and nested calls on this thread find it
    // through t_dirtyPass. If A lists B and B lists A, A and B are each entered once, and the
    // second call on A returns at once.
    const bool outermost = t_dirtyPass == nullptr;
    QSet<const MarkObject*> pass;
    if (outermost)
        t_dirtyPass = &pass;
    else if (t_dirtyPass->contains(this))
        return;
    t_dirtyPass->insert(this);

    if (!m_selfTransforming) {
        if (!m_pathDirty)
            invalidateGeometryCache();
        m_pathDirty = true;
    }
    MarkObject::markDirty();
    markFillDirty();
    if (m_document) {
        for (const quint64 id : m_children) {
            if (const MarkObject* child = m_document->findById(id))
                child->markDirty();
        }
    }

    // The set dies with this call, so the pointer must be cleared before returning; the next
    // markDirty then starts a new pass.
    if (outermost)
        t_dirtyPass = nullptr;
}

const QPainterPath& MarkGroup::localPath() const
{
    if (!m_pathDirty)
        return m_cachedLocalPath;
    // Reached when a child list leads back to this group while it is being joined. The inner call
    // gets an empty path, which ends the recursion and adds nothing to the outline.
    if (m_buildingPath) {
        static const QPainterPath kEmpty;
        return kEmpty;
    }
    // The empty result is cached as valid, so once a document is set, a markDirty is needed before
    // the real outline is built.
    if (!m_document) {
        m_cachedLocalPath = QPainterPath();
        m_pathDirty = false;
        return m_cachedLocalPath;
    }
    m_buildingPath = true;
    QPainterPath joined;
    int skipped = 0;
    for (const quint64 id : m_children) {
        const MarkObject* child = m_document->findById(id);
        if (!child || !child->isVisible())
            continue;
        const QPainterPath local = child->localPath();
        if (local.isEmpty())
            continue;
        // Brings the child's outline into the group's frame. A child whose mapped outline holds
        // NaN or infinity is left out and counted, so it cannot spoil the outline of the others.
        const QPainterPath placed = child->transform().map(local);
        if (allFinite(placed))
            joined.addPath(placed);
        else
            ++skipped;
    }
    m_buildingPath = false;
    if (skipped > 0) {
        qWarning() << "[MarkGroup::localPath] 跳过" << skipped << "个被污染的子对象。group id="
                   << m_id << " total=" << m_children.size();
    }
    m_cachedLocalPath = joined;
    m_pathDirty = false;
    return m_cachedLocalPath;
}

// ---- copies ---------------------------------------------------------------------------------

std::unique_ptr<MarkObject> MarkGroup::clone() const
{
    auto copy = std::make_unique<MarkGroup>();
    copyBaseTo(*copy, true);
    copy->m_children = m_children;
    copy->m_childSnapshots = m_childSnapshots;
    return copy;
}

std::unique_ptr<MarkObject> MarkGroup::toEditableShape() const
{
    // Unlike clone, this does not copy the child ids and snapshots. The outline repeat count is
    // reduced to on or off: 3 becomes 1, and 0 stays 0.
    auto copy = std::make_unique<MarkGroup>();
    copyBaseTo(*copy, true);
    copy->m_outlineRepeatCount = m_outlineRepeatCount > 0 ? 1 : 0;
    return copy;
}

// ---- record and snapshot ----------------------------------------------------------------------

void MarkGroup::serializeExtra(QJsonObject& json) const
{
    QJsonArray children;
    // Ids are written as decimal text, because a JSON number read as a double is exact only up to
    // 2^53: 9007199254740993 would come back as 9007199254740992.
    for (const quint64 id : m_children)
        children.append(QString::number(id));
    QJsonArray snapshots;
    for (const ChildSnapshot& s : m_childSnapshots) {
        QJsonObject o;
        o[kId] = QString::number(s.id);
        o[kParentGroupId] = QString::number(s.parentGroupId);
        o[kPx] = s.px;
        o[kPy] = s.py;
        o[kRotation] = s.rotation;
        o[kSx] = s.sx;
        o[kSy] = s.sy;
        snapshots.append(o);
    }
    json[kChildren] = children;
    json[kChildSnapshots] = snapshots;
}

void MarkGroup::deserializeExtra(const QJsonObject& json)
{
    m_children.clear();
    // Text that is not a decimal number gives id 0, which is still appended.
    for (const QJsonValue v : json.value(kChildren).toArray())
        m_children.append(v.toString().toULongLong(nullptr, 10));

    m_childSnapshots.clear();
    for (const QJsonValue v : json.value(kChildSnapshots).toArray()) {
        const QJsonObject o = v.toObject();
        ChildSnapshot s;
        s.id = o.value(kId).toString().toULongLong(nullptr, 10);
        s.parentGroupId = o.value(kParentGroupId).toString().toULongLong(nullptr, 10);
        s.px = o.value(kPx).toDouble(0);
        s.py = o.value(kPy).toDouble(0);
        s.rotation = o.value(kRotation).toDouble(0);
        // A missing or non-numeric scale reads as 1, while position and rotation fall back to 0.
        s.sx = o.value(kSx).toDouble(1.0);
        s.sy = o.value(kSy).toDouble(1.0);
        sanitize(s);
        m_childSnapshots.append(s);
    }
}

QVariantMap MarkGroup::captureExtra() const
{
    QVariantList children;
    for (const quint64 id : m_children)
        children.append(QVariant(qulonglong(id)));
    QVariantList snapshots;
    for (const ChildSnapshot& s : m_childSnapshots) {
        QMap<QString, QVariant> m;
        m[kId] = QVariant(qulonglong(s.id));
        m[kParentGroupId] = QVariant(qulonglong(s.parentGroupId));
        m[kPx] = s.px;
        m[kPy] = s.py;
        m[kRotation] = s.rotation;
        m[kSx] = s.sx;
        m[kSy] = s.sy;
        snapshots.append(QVariant(m));
    }
    QVariantMap map;
    map[kChildren] = children;
    map[kChildSnapshots] = snapshots;
    return map;
}

// Expects a map made by captureExtra. No default of 1 is given for the scale here, so a missing sx
// or sy would read as 0, which sanitize accepts as finite.
void MarkGroup::restoreExtra(const QVariantMap& map)
{
    m_children.clear();
    for (const QVariant& v : map.value(kChildren).toList())
        m_children.append(v.toULongLong());

    m_childSnapshots.clear();
    for (const QVariant& v : map.value(kChildSnapshots).toList()) {
        const QVariantMap m = v.toMap();
        ChildSnapshot s;
        s.id = m.value(kId).toULongLong();
        s.parentGroupId = m.value(kParentGroupId).toULongLong();
        s.px = m.value(kPx).toDouble();
        s.py = m.value(kPy).toDouble();
        s.rotation = m.value(kRotation).toDouble();
        s.sx = m.value(kSx).toDouble();
        s.sy = m.value(kSy).toDouble();
        sanitize(s);
        m_childSnapshots.append(s);
    }

    m_pathDirty = true;
    markDirty();
    markFillDirty();
}

// ---- painting -------------------------------------------------------------------------------------

void MarkGroup::paintChildren(QPainter& painter) const
{
    if (!m_document)
        return;
    Painter visitor(*m_document, painter, *this);
    // Starting from the identity draws the children in this group's own frame. The group's own
    // transform and hatch are not applied here, so the caller's painter must already carry the
    // placement.
    visitor.visit(*this, QTransform());
}
