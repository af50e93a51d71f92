// Rotation, scale and batch transforms of CommandExecutor.

#include "commands/commandexecutor.h"
#include "commands/baketransformcommand.h"
#include "commands/editguard.h"
#include "commands/perobjectvaluecommand.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QDebug>
#include <QTransform>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Position, rotation and scale of an object before or after one transform.
struct TransformData
{
    QPointF position; // mm
    double rotation = 0.0; // degrees
    QPointF scale{1, 1};
};

// The object's own setters apply its limits.
void applyTransform(MarkDocument* document, MarkObject* object, quint64 id, const TransformData& value)
{
    object->setPosition(value.position);
    object->setRotation(value.rotation);
    object->setScale(value.scale);
    document->notifyObjectChanged(id);
}

using TransformObjectsCommand = PerObjectValueCommand<TransformData, &applyTransform>;

TransformData currentTransform(const MarkObject& object)
{
    return {object.position(), object.rotation(), object.scale()};
}

// The offset of a local point from the position under the object's own
// rotation, scale and extra transform, with the rotation replaced.
QPointF offsetWithRotation(const MarkObject& object, const QPointF& local, double rotation)
{
    QTransform t;
    t.rotate(rotation);
    t.scale(object.scale().x(), object.scale().y());
    if (!object.extraTransform().isIdentity())
        t = t * object.extraTransform();
    return t.map(local);
}

} // namespace

bool CommandExecutor::setRotation(quint64 id, double degrees)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || CompareRules::shiftedEqual(object->rotation(), degrees))
        return false;
    const QRectF bounds = object->localBounds();
    const QPointF pivot = QPointF(bounds.x() + bounds.width() * 0.5, bounds.y() + bounds.height() * 0.5)
        - object->effectiveOrigin();
    // Mapped through the object's own chain (scale, rotation, then the extra
    // transform), so that a mirrored or sheared object keeps its centre too.
    const QPointF a = offsetWithRotation(*object, pivot, object->rotation());
    const QPointF b = offsetWithRotation(*object, pivot, degrees);
    const TransformData before = currentTransform(*object);
    TransformData after = before;
    after.position = before.position + a - b;
    after.rotation = degrees;
    m_undoStack->push(new TransformObjectsCommand(m_document, {id}, {before}, {after}, tr("旋转")));
    return true;
}

bool CommandExecutor::setScale(quint64 id, const QPointF& scale, QString* why)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || CompareRules::pointEqual(object->scale(), scale))
        return false;
    // Asked here, where the panel, the RPC and the SDK meet: a refused scale
    // must not leave an undo step that changed nothing.
    const auto* shape = dynamic_cast<const MarkShape*>(object);
    QString reason;
    if (shape && !shape->acceptsScale(scale, &reason)) {
        qInfo().noquote() << "[CommandExecutor] scale refused, id" << id << reason;
        if (why)
            *why = reason;
        return false;
    }
    const TransformData before = currentTransform(*object);
    TransformData after = before;
    after.scale = scale; // keep-aspect and refusals are the object's, in redo
    m_undoStack->push(new TransformObjectsCommand(m_document, {id}, {before}, {after}, tr("缩放")));
    return true;
}

bool CommandExecutor::transformObjectsBatch(const QList<quint64>& ids, const QList<QPointF>& oldPositions,
                                            const QList<double>& oldRotations,
                                            const QList<QPointF>& oldScales,
                                            const QList<QPointF>& newPositions,
                                            const QList<double>& newRotations,
                                            const QList<QPointF>& newScales, const QString& text)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    const qsizetype n = ids.size();
    if (n == 0 || oldPositions.size() != n || oldRotations.size() != n || oldScales.size() != n
        || newPositions.size() != n || newRotations.size() != n || newScales.size() != n)
        return false;
    QList<TransformData> before;
    QList<TransformData> after;
    before.reserve(n);
    after.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        before.append({oldPositions[i], oldRotations[i], oldScales[i]});
        after.append({newPositions[i], newRotations[i], newScales[i]});
    }
    // The redo's reports arrive inside one batch. The caller's text is
    // already translated.
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->push(new TransformObjectsCommand(m_document, ids, std::move(before), std::move(after), text));
    return true;
}

int CommandExecutor::rotateObjectsAround(const QList<quint64>& ids, const QPointF& centre, double angleDeg,
                                         const QList<QPointF>& newPositions,
                                         const QList<double>& newRotations)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return 0;
    // The lists only vouch for the caller's count: the values are computed
    // from the objects as they stand now.
    if (ids.isEmpty() || newPositions.size() != ids.size() || newRotations.size() != ids.size())
        return 0;
    QTransform turn;
    turn.rotate(angleDeg);
    QList<quint64> kept;
    QList<TransformData> before;
    QList<TransformData> after;
    for (const quint64 id : ids) {
        const MarkObject* object = findObj(id);
        if (!object)
            continue;
        const TransformData was = currentTransform(*object);
        TransformData now = was;
        now.position = centre + turn.map(was.position - centre);
        now.rotation = was.rotation + object->visualRotationDelta(angleDeg);
        kept.append(id);
        before.append(was);
        after.append(now);
    }
    if (kept.isEmpty())
        return 0;
    const int count = int(kept.size());
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->push(new TransformObjectsCommand(m_document, std::move(kept), std::move(before),
                                                  std::move(after), tr("旋转 %n 个对象", nullptr, count)));
    return count;
}

bool CommandExecutor::bakeTransform(const QTransform& transform, const QString& text, quint64 mergeKey,
                                    QString* error)
{
    if (transform.isIdentity())
        return true;
    using Placement = BakeTransformCommand::Placement;
    const auto placementOf = [](const MarkObject& object) {
        return Placement{object.position(), object.rotation(), object.scale()};
    };
    // The objects the bake places: the top-level ones, and those whose
    // parent id names nothing.
    BakeTransformCommand::PlacementMap before;
    for (const auto& object : m_document->objects()) {
        const quint64 parent = object->parentGroupId();
        if (parent == 0 || !m_document->findById(parent))
            before.insert(object->id(), placementOf(*object));
    }
    // The document checks the editable flag and takes its lock itself.
    if (!m_document->bakeTransform(transform, error))
        return false;
    BakeTransformCommand::PlacementMap changedBefore;
    BakeTransformCommand::PlacementMap after;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const MarkObject* object = m_document->findById(it.key());
        if (!object)
            continue;
        const Placement now = placementOf(*object);
        if (now == it.value())
            continue;
        changedBefore.insert(it.key(), it.value());
        after.insert(it.key(), now);
    }
    if (!after.isEmpty())
        m_undoStack->push(new BakeTransformCommand(m_document, std::move(changedBefore), std::move(after), text,
                                                   mergeKey));
    return true;
}
