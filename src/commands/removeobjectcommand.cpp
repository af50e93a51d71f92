#include "commands/removeobjectcommand.h"

#include "document/markdocument.h"
#include "document/markobject.h"

RemoveObjectCommand::RemoveObjectCommand(MarkDocument* document, quint64 id, const QString& text)
    : MarkCommand(document, text)
    , m_id(id)
{
}

RemoveObjectCommand::~RemoveObjectCommand() = default;

void RemoveObjectCommand::redo()
{
    MarkDocument* doc = document();
    if (!doc || m_id == 0 || m_object)
        return;
    m_object = doc->removeObject(m_id);
}

void RemoveObjectCommand::undo()
{
    MarkDocument* doc = document();
    if (!doc || !m_object)
        return;
    // The document turns mark order 0 into "after the last one"; the object
    // comes back to the place in the marking order it had.
    const int markOrder = m_object->markOrder();
    MarkObject* object = m_object.get();
    if (doc->addObject(std::move(m_object)) != 0)
        object->setMarkOrder(markOrder);
}
