// Marking order and multi-object moves of CommandExecutor.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/perobjectvaluecommand.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"

#include <QSet>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

namespace {

// Setting a mark order reports nothing: the surrounding document batch
// refreshes the views.
void applyMarkOrder(MarkDocument*, MarkObject* object, quint64, const int& order)
{
    object->setMarkOrder(order);
}

void applyPosition(MarkDocument* document, MarkObject* object, quint64 id, const QPointF& position)
{
    object->setPosition(position);
    document->notifyObjectChanged(id);
}

using ReorderMarkOrderCommand = PerObjectValueCommand<int, &applyMarkOrder>;
using MoveObjectsCommand = PerObjectValueCommand<QPointF, &applyPosition>;

// The top-level objects by ascending mark order; equal numbers keep the
// document's list order, as the job builder keeps them.
QList<MarkObject*> collectTopLevelInListOrder(const MarkDocument* document)
{
    QList<MarkObject*> list;
    if (!document)
        return list;
    for (const auto& object : document->objects()) {
        if (object->parentGroupId() == 0)
            list.append(object.get());
    }
    std::stable_sort(list.begin(), list.end(), [](const MarkObject* a, const MarkObject* b) {
        return a->markOrder() < b->markOrder();
    });
    return list;
}

struct OrderEntry
{
    quint64 id;
    int oldOrder;
    int newOrder;
};

// Members take consecutive numbers in the given order. A group takes the
// number of its first member, so that the top-level list (sorted by number)
// shows the group where the user put it and the marking follows the same
// order; a group without members takes a number of its own.
void flattenForOrder(const MarkDocument* document, MarkObject* object, QList<OrderEntry>& entries,
                     int& counter, QSet<const MarkObject*>& path)
{
    const auto* group = dynamic_cast<const MarkGroup*>(object);
    if (!group) {
        entries.append({object->id(), object->markOrder(), counter++});
        return;
    }
    if (path.contains(object))
        return; // a damaged file can make a group its own descendant
    path.insert(object);
    const int first = counter;
    const qsizetype at = entries.size();
    for (const quint64 childId : group->children()) {
        if (MarkObject* child = document->findById(childId))
            flattenForOrder(document, child, entries, counter, path);
    }
    path.remove(object);
    if (counter == first)
        entries.append({object->id(), object->markOrder(), counter++});
    else
        entries.insert(at, {object->id(), object->markOrder(), first});
}

} // namespace

int CommandExecutor::topLevelCount() const
{
    return int(collectTopLevelInListOrder(m_document).size());
}

quint64 CommandExecutor::topLevelIdAt(int index) const
{
    const QList<MarkObject*> list = collectTopLevelInListOrder(m_document);
    if (index < 0 || index >= list.size())
        return 0;
    return list[index]->id();
}

bool CommandExecutor::reorderObjects(const QList<quint64>& ids)
{
    DocumentEditLock lock(m_document);
    if (!lock || ids.isEmpty())
        return false;
    QList<OrderEntry> entries;
    QSet<const MarkObject*> path;
    int counter = 0;
    for (const quint64 id : ids) {
        if (MarkObject* object = m_document->findById(id))
            flattenForOrder(m_document, object, entries, counter, path);
    }
    const bool inPlace = std::all_of(entries.cbegin(), entries.cend(),
                                     [](const OrderEntry& e) { return e.oldOrder == e.newOrder; });
    if (entries.isEmpty() || inPlace)
        return false;
    QList<quint64> entryIds;
    QList<int> before;
    QList<int> after;
    for (const OrderEntry& e : entries) {
        entryIds.append(e.id);
        before.append(e.oldOrder);
        after.append(e.newOrder);
    }
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->push(new ReorderMarkOrderCommand(m_document, std::move(entryIds), std::move(before),
                                                  std::move(after), tr("调整打标顺序")));
    return true;
}

int CommandExecutor::moveObjectsTo(const QList<quint64>& ids, const QList<QPointF>& positions)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return 0;
    if (ids.isEmpty() || ids.size() != positions.size())
        return 0;
    QList<quint64> moved;
    QList<QPointF> before;
    QList<QPointF> after;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const MarkObject* object = findObj(ids[i]);
        if (!object || CompareRules::pointEqual(object->position(), positions[i]))
            continue;
        moved.append(ids[i]);
        before.append(object->position());
        after.append(positions[i]);
    }
    if (moved.isEmpty())
        return 0;
    const int count = int(moved.size());
    // Opened only now: a refused or empty move leaves no signal behind.
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->push(new MoveObjectsCommand(m_document, std::move(moved), std::move(before),
                                             std::move(after), tr("移动 %n 个对象", nullptr, count)));
    return count;
}
