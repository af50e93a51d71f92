#pragma once

#include "commands/markcommand.h"

#include <memory>

class MarkObject;

// Takes one object out of the document on redo and gives it back on undo;
// owns the object while it is outside the document.
class RemoveObjectCommand : public MarkCommand
{
public:
    RemoveObjectCommand(MarkDocument* document, quint64 id, const QString& text);
    ~RemoveObjectCommand() override;

    void undo() override;
    void redo() override;

    quint64 objectId() const { return m_id; }
    const MarkObject* heldObject() const { return m_object.get(); }

private:
    quint64 m_id;
    std::unique_ptr<MarkObject> m_object;
};
