// Control-point edits of CommandExecutor: live drags without undo, the drag's
// commit as one step, and single-step point moves, insertions and removals.

#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/statechangecommand.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QUndoStack>

namespace {

// Edits the control points of one object, found by id under the document's edit lock. While a drag
// runs, updateControlPointDuringDrag writes straight to the object and puts nothing on the undo
// stack; commitControlPointDrag then pushes the whole drag as one StateChangeCommand, so its
// caller has to capture the before state ahead of the first live update. Single moves, insertions
// and removals go through recordEdit and record themselves. A move takes whatever findObj returns,
// while insertion and removal need polyline, which gives null for null, another class or another
// shape kind.
MarkShape* polyline(MarkObject* object)
{
    auto* shape = dynamic_cast<MarkShape*>(object);
    return shape && shape->kind() == MarkShape::Polyline ? shape : nullptr;
}

} // namespace

bool CommandExecutor::updateControlPointDuringDrag(quint64 id, int index, const QPointF& point)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || index < 0 || index >= object->controlPoints().size())
        return false;
    object->setControlPoint(index, point);
    m_document->notifyObjectChanged(id);
    return true;
}

bool CommandExecutor::commitControlPointDrag(quint64 id, const ObjectState& before, const ObjectState& after)
{
    DocumentEditLock lock(m_document);
    // Equal states come from a drag that ended where it began; pushing them would add an undo step
    // that changes nothing.
    if (!lock || !m_undoStack || !findObj(id) || before == after)
        return false;
    // The object already shows the after state; the push re-applies it.
    m_undoStack->push(new StateChangeCommand(m_document, {{id, before}}, {{id, after}}, tr("拖拽控制点")));
    return true;
}

bool CommandExecutor::setControlPoint(quint64 id, int index, const QPointF& point)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object)
        return false;
    const QList<QPointF> points = object->controlPoints();
    // The range test stands first because QList::at must not get an index outside the list.
    // QPointF's == is fuzzy, so a minute move counts as none.
    if (index < 0 || index >= points.size() || points.at(index) == point)
        return false;
    return recordEdit(id, tr("移动控制点"), [&] { object->setControlPoint(index, point); });
}

bool CommandExecutor::insertControlPoint(quint64 id, int index, const QPointF& point)
{
    DocumentEditLock lock(m_document);
    MarkShape* shape = lock ? polyline(findObj(id)) : nullptr;
    // The index may equal the point count, the place behind the last point: with 3 points 0 to 3
    // are accepted and 4 is refused.
    if (!shape || index < 0 || index > shape->controlPoints().size())
        return false;
    const bool pushed = recordEdit(id, tr("增加节点"), [&] { shape->insertControlPoint(index, point); });
    m_document->notifyObjectChanged(id);
    return pushed;
}

bool CommandExecutor::removeControlPoint(quint64 id, int index)
{
    DocumentEditLock lock(m_document);
    MarkShape* shape = lock ? polyline(findObj(id)) : nullptr;
    if (!shape)
        return false;
    const int count = int(shape->controlPoints().size());
    // Two points must remain: a polyline of 3 can lose one, a polyline of 2 refuses every index.
    if (count <= 2 || index < 0 || index >= count)
        return false;
    const bool pushed = recordEdit(id, tr("删除节点"), [&] { shape->removeControlPoint(index); });
    m_document->notifyObjectChanged(id);
    return pushed;
}
