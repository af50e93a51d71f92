// Rotation, scale and batch transforms of CommandExecutor.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Position, rotation and scale of a list of objects before and after one
// transform. Holds ids only; never merges.
class TransformObjectsCommand : public QUndoCommand
{
public:
    struct TransformData
    {
        QPointF position; // mm
        double rotation = 0.0; // degrees
        QPointF scale{1, 1};
    };

    TransformObjectsCommand(MarkDocument* document, QList<quint64> ids, QList<TransformData> before,
                            QList<TransformData> after, const QString& text)
        : m_document(document)
        , m_ids(std::move(ids))
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
        setText(text);
    }

    void undo() override { apply(m_before); }
    void redo() override { apply(m_after); }

private:
    // Locks and the editable flag were checked by the operation (and are by
    // the executor's undo and redo); the object's own setters apply its limits.
    void apply(const QList<TransformData>& values) const
    {
        if (!m_document)
            return;
        for (int i = 0; i < m_ids.size() && i < values.size(); ++i) {
            MarkObject* object = m_document->findById(m_ids[i]);
            if (!object)
                continue;
            object->setPosition(values[i].position);
            object->setRotation(values[i].rotation);
            object->setScale(values[i].scale);
            m_document->notifyObjectChanged(m_ids[i]);
        }
    }

    MarkDocument* m_document;
    QList<quint64> m_ids;
    QList<TransformData> m_before;
    QList<TransformData> m_after;
};

TransformObjectsCommand::TransformData currentTransform(const MarkObject& object)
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
    const TransformObjectsCommand::TransformData before = currentTransform(*object);
    TransformObjectsCommand::TransformData after = before;
    after.position = before.position + a - b;
    after.rotation = degrees;
    m_undoStack->push(new TransformObjectsCommand(m_document, {id}, {before}, {after}, tr("旋转")));
    return true;
}

bool CommandExecutor::setScale(quint64 id, const QPointF& scale)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || CompareRules::pointEqual(object->scale(), scale))
        return false;
    const TransformObjectsCommand::TransformData before = currentTransform(*object);
    TransformObjectsCommand::TransformData after = before;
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
    QList<TransformObjectsCommand::TransformData> before;
    QList<TransformObjectsCommand::TransformData> after;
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
    QList<TransformObjectsCommand::TransformData> before;
    QList<TransformObjectsCommand::TransformData> after;
    for (const quint64 id : ids) {
        const MarkObject* object = findObj(id);
        if (!object)
            continue;
        const TransformObjectsCommand::TransformData was = currentTransform(*object);
        TransformObjectsCommand::TransformData now = was;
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
                                                  std::move(after), tr("旋转 %1 个对象").arg(count)));
    return count;
}
