#include "commands/addobjectcommand.h"

#include "document/markdocument.h"
#include "document/markobject.h"

AddObjectCommand::AddObjectCommand(MarkDocument* document, std::unique_ptr<MarkObject> object,
                                   const QString& text)
    : MarkCommand(document, text)
    , m_object(std::move(object))
    , m_id(m_object ? m_object->id() : 0)
{
}

AddObjectCommand::~AddObjectCommand() = default;

void AddObjectCommand::redo()
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    if (m_object) {
        const quint64 added = doc->addObject(std::move(m_object)); // a refused object is destroyed
        // A refusal is a duplicate id: undo must not then take the other
        // object that owns that id out of the document.
        m_id = added;
        return;
    }
    if (m_id != 0)
        doc->notifyObjectChanged(m_id);
}

void AddObjectCommand::undo()
{
    MarkDocument* doc = document();
    if (!doc || m_id == 0)
        return;
    m_object = doc->removeObject(m_id); // deletes whatever was held before
}
