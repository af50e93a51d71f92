// Geometry extraction for the job builder and the canvas, bounding
// rectangles, and the bake of a transform into the objects.

#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/pathutils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kShearTolerance = 1e-6;

bool isStep(MarkObjectType type)
{
    return type == MarkObjectType::IO || type == MarkObjectType::Timer;
}

bool markedBefore(const MarkObject* a, const MarkObject* b)
{
    return a->markOrder() < b->markOrder();
}

qint32 slotOf(const MarkObject& object)
{
    return qint32(object.layerId());
}

// The hatch of every object, groups included, comes from the object's own
// fill cache (closed and inset outline in its local frame, spacing and inset
// per its own scale), which is also what the canvas and the group preview
// draw. A stale cache is rebuilt first: it would otherwise yield no lines.
ObjectPoints makeObjectPoints(MarkObject& object)
{
    ObjectPoints points;
    points.type = object.type();
    points.id = object.id();
    points.layer = slotOf(object);
    points.outlineRepeat = object.effectiveOutlineRepeatCount();
    if (isStep(points.type))
        return points;

    const bool bitmap = object.prefersBitmap();
    if (points.type != MarkObjectType::Group && (bitmap || points.outlineRepeat > 0))
        points.outline = object.worldPoints();
    if (!bitmap) {
        for (int j = 0; j < MarkObject::kFillGroupCount; ++j) {
            const FillParams& fill = object.fillParams(j);
            ObjectPoints::Polylines lines = PathUtils::pathToPoints(object.markedFillPath(j));
            if (lines.isEmpty())
                continue;
            ObjectPoints::Fill& entry = points.fills[std::size_t(j)];
            entry.layer = fill.fillLayer;
            entry.lines = std::move(lines);
            entry.repeat = std::max(1, fill.repeatCount);
        }
    }
    points.fillFirst = object.fillFirst();
    return points;
}

bool worthMarking(const ObjectPoints& points)
{
    if (isStep(points.type) || !points.outline.isEmpty())
        return true;
    return std::any_of(points.fills.begin(), points.fills.end(),
                       [](const ObjectPoints::Fill& f) { return !f.lines.isEmpty(); });
}

void appendSorted(std::vector<MarkObject*> objects, QList<ObjectPoints>& out)
{
    std::stable_sort(objects.begin(), objects.end(), markedBefore);
    for (MarkObject* object : objects) {
        ObjectPoints points = makeObjectPoints(*object);
        if (worthMarking(points))
            out.append(std::move(points));
    }
}

QTransform linearPart(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
}

bool isPureTranslation(const QTransform& t)
{
    return t.m11() == 1.0 && t.m12() == 0.0 && t.m21() == 0.0 && t.m22() == 1.0;
}

struct BakedPlacement
{
    MarkObject* object = nullptr;
    QPointF position;
    double rotation = 0.0;
    QPointF scale;
    bool moveOnly = false;
};

// The object's chain is: minus origin, scale S, rotate R, extra transform E,
// plus position. Mapping its world by t afterwards keeps origin and E and
// needs S'R' = S R E_lin t_lin E_lin^-1 and p' = t(p + e) - e (e: E's
// translation). S'R' keeps the sign of the old x scale, so a mirrored object
// stays mirrored instead of turning by 180 degrees.
bool decompose(MarkObject& object, const QTransform& t, BakedPlacement& out)
{
    out.object = &object;
    const QTransform& extra = object.extraTransform();
    const QPointF e(extra.dx(), extra.dy());
    if (isPureTranslation(t)) {
        out.moveOnly = true;
        out.position = object.position() + QPointF(t.dx(), t.dy());
        out.rotation = object.rotation();
        out.scale = object.scale();
        return true;
    }
    bool invertible = false;
    const QTransform extraLinear = linearPart(extra);
    const QTransform extraInverse = extraLinear.inverted(&invertible);
    if (!invertible)
        return false;
    QTransform sr;
    sr.rotate(object.rotation());
    sr.scale(object.scale().x(), object.scale().y());
    const QTransform a = sr * extraLinear * linearPart(t) * extraInverse;

    const double row1 = std::hypot(a.m11(), a.m12());
    const double row2 = std::hypot(a.m21(), a.m22());
    const double dot = a.m11() * a.m21() + a.m12() * a.m22();
    if (std::abs(dot) > kShearTolerance * row1 * row2)
        return false;
    const double sx = object.scale().x() < 0 ? -row1 : row1;
    double angle = object.rotation() / kRadToDeg;
    if (sx != 0.0)
        angle = std::atan2(a.m12() / sx, a.m11() / sx);
    const double sy = -a.m21() * std::sin(angle) + a.m22() * std::cos(angle);
    out.position = t.map(object.position() + e) - e;
    out.rotation = angle * kRadToDeg;
    out.scale = QPointF(sx, sy);
    return std::isfinite(out.rotation) && std::isfinite(sy) && std::isfinite(out.position.x())
        && std::isfinite(out.position.y());
}

} // namespace

QList<ObjectPoints> MarkDocument::extractAllPaths() const
{
    std::vector<MarkObject*> visible;
    for (const auto& object : m_objects) {
        if (object->isVisible())
            visible.push_back(object.get());
    }
    QList<ObjectPoints> out;
    appendSorted(std::move(visible), out);
    return out;
}

QList<ObjectPoints> MarkDocument::extractAllPathsByLayerOrder() const
{
    std::map<qint32, std::vector<MarkObject*>> buckets;
    for (const auto& object : m_objects) {
        if (object->isVisible())
            buckets[slotOf(*object)].push_back(object.get());
    }
    QList<ObjectPoints> out;
    for (auto& [slot, objects] : buckets)
        appendSorted(std::move(objects), out);
    return out;
}

QList<ObjectPoints> MarkDocument::extractPathsBySlot(int slot) const
{
    std::vector<MarkObject*> objects;
    for (const auto& object : m_objects) {
        if (object->isVisible() && slotOf(*object) == slot)
            objects.push_back(object.get());
    }
    QList<ObjectPoints> out;
    appendSorted(std::move(objects), out);
    return out;
}

QList<QPointF> MarkDocument::extractAllPoints() const
{
    QList<QPointF> points;
    for (const auto& object : m_objects) {
        if (!object->isVisible())
            continue;
        for (const QList<QPointF>& polyline : object->worldPoints())
            points.append(polyline);
    }
    return points;
}

QRectF MarkDocument::allObjectsBounds(bool visibleOnly) const
{
    QRectF bounds;
    bool any = false;
    for (const auto& object : m_objects) {
        if (visibleOnly && !object->isVisible())
            continue;
        const QRectF b = object->worldBounds();
        if (b.width() == 0 && b.height() == 0)
            continue;
        bounds = any ? bounds.united(b) : b;
        any = true;
    }
    return any ? bounds : QRectF(0, 0, 0, 0);
}

QRectF MarkDocument::objectsBounds(const QList<quint64>& ids) const
{
    QRectF bounds;
    bool any = false;
    for (const quint64 id : ids) {
        const MarkObject* object = findById(id);
        if (!object || object->localPath().isEmpty())
            continue;
        const QRectF b = object->worldPath().boundingRect();
        bounds = any ? bounds.united(b) : b;
        any = true;
    }
    return any ? bounds : QRectF(0, 0, 0, 0);
}

bool MarkDocument::bakeTransform(const QTransform& t, QString* error)
{
    if (t.isIdentity())
        return true;
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString shearText = tr("变换矩阵包含错切分量，无法分解为位置+旋转+缩放。");
    if (!t.isAffine() || std::abs(t.m11() * t.m21() + t.m12() * t.m22()) > kShearTolerance)
        return fail(shearText);
    if (!m_editable)
        return fail(tr("文档处于锁定状态（可能有打标任务正在进行），无法烘焙变换。请等待任务结束后重试。"));
    if (!tryLock())
        return fail(tr("文档被其他线程占用，无法烘焙变换。"));

    // Every placement is worked out before any object changes, so a refusal
    // leaves the document as it was. An object whose parent id names nothing
    // is placed as a top-level object, so it is baked like one.
    std::vector<BakedPlacement> plan;
    for (const auto& object : m_objects) {
        const quint64 parent = object->parentGroupId();
        if (parent != 0 && findById(parent))
            continue;
        BakedPlacement placement;
        if (!decompose(*object, t, placement)) {
            unlock();
            return fail(shearText);
        }
        plan.push_back(placement);
    }
    for (const BakedPlacement& p : plan) {
        MarkObject& object = *p.object;
        object.setPosition(p.position);
        if (!p.moveOnly) {
            object.setRotation(p.rotation);
            // The computed scale is exact; the aspect lock would average it.
            const bool keepAspect = object.keepAspect();
            object.setKeepAspect(false);
            object.setScale(p.scale);
            object.setKeepAspect(keepAspect);
        }
        object.markDirty();
    }
    unlock();
    for (const BakedPlacement& p : plan)
        notifyObjectChanged(p.object->id());
    return true;
}
