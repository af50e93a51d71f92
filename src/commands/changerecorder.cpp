#include "commands/changerecorder.h"

#include "commands/statechangecommand.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QUndoStack>

ChangeRecorder::ChangeRecorder(MarkDocument* document, QUndoStack* stack, const QString& text)
    : m_document(document)
    , m_stack(stack)
    , m_text(text)
{
}

ChangeRecorder::~ChangeRecorder()
{
    if (!m_committed)
        abort();
}

void ChangeRecorder::record(quint64 id)
{
    if (!m_document || m_recorded.contains(id))
        return;
    const MarkObject* object = m_document->findById(id);
    if (!object)
        return;
    m_recorded.insert(id, object->captureState());
    // Inserted before the walk, so a dependency cycle ends here.
    for (const quint64 dependent : object->dependentObjectIds()) {
        if (dependent != 0 && dependent != id)
            record(dependent);
    }
}

void ChangeRecorder::record(const QList<quint64>& ids)
{
    for (const quint64 id : ids)
        record(id);
}

bool ChangeRecorder::commit()
{
    if (m_committed)
        return false;
    m_committed = true;
    if (!m_document || !m_stack || m_recorded.isEmpty())
        return false;

    StateChangeCommand::StateMap before;
    StateChangeCommand::StateMap after;
    for (auto it = m_recorded.cbegin(); it != m_recorded.cend(); ++it) {
        const MarkObject* object = m_document->findById(it.key());
        if (!object)
            continue;
        ObjectState now = object->captureState();
        if (now == it.value())
            continue;
        before.insert(it.key(), it.value());
        after.insert(it.key(), std::move(now));
    }
    if (after.isEmpty())
        return false;
    auto* command = new StateChangeCommand(m_document, std::move(before), std::move(after), m_text);
    if (m_apart)
        command->keepApart();
    m_stack->push(command);
    return true;
}

void ChangeRecorder::abort()
{
    m_committed = true;
    m_recorded.clear();
}
