// Group and ungroup operations of CommandExecutor.

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/groupcommand.h"
#include "commands/ungroupcommand.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "numbering/numberinground.h"

#include <QUndoStack>

// Joins objects into a group and takes a group apart, each by pushing one command inside a
// numbering edit scope and the edit lock. groupObjects returns the id of the new group, or 0 when
// it refuses; ungroupObject refuses an id that does not name a group.
quint64 CommandExecutor::groupObjects(const QList<quint64>& ids, quint64 layerId)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    if (!lock || ids.size() < 2)
        return 0;
    // A repeated id would be grouped once but moved once per occurrence.
    QList<quint64> members;
    for (const quint64 id : ids) {
        const MarkObject* object = m_document->findById(id);
        if (object && object->parentGroupId() == 0 && !members.contains(id))
            members.append(id);
    }
    // Counted again on what is left: ids 5, 5, 7 can give the members 5 and 7, but 5, 5 gives one
    // at most and is refused.
    if (members.size() < 2)
        return 0;
    // Layer 0 stands for no choice and is replaced by the first member's layer.
    if (layerId == 0)
        layerId = m_document->findById(members.first())->layerId();
    auto* command = new GroupCommand(m_document, members, layerId, QString());
    m_undoStack->push(command);
    return command->groupId();
}

bool CommandExecutor::ungroupObject(quint64 id)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    if (!lock || !dynamic_cast<MarkGroup*>(m_document->findById(id)))
        return false;
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->push(new UngroupCommand(m_document, {id}, QString()));
    return true;
}
