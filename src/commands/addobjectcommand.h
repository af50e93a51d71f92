#pragma once

#include "commands/markcommand.h"

#include <memory>

class MarkObject;

// Puts one object into the document on redo and takes it out again on undo;
// owns the object while it is outside the document.
class AddObjectCommand : public MarkCommand
{
public:
    AddObjectCommand(MarkDocument* document, std::unique_ptr<MarkObject> object, const QString& text);
    ~AddObjectCommand() override;

    void undo() override;
    void redo() override;

    quint64 objectId() const { return m_id; }
    // Null while the document holds the object.
    const MarkObject* heldObject() const { return m_object.get(); }

private:
    std::unique_ptr<MarkObject> m_object;
    quint64 m_id = 0;
};
