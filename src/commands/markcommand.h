#pragma once

#include <QUndoCommand>

class MarkDocument;

// Base of the document's undo commands: a stack command that knows its
// document. Every command does nothing when that document is null.
class MarkCommand : public QUndoCommand
{
public:
    MarkCommand(MarkDocument* document, const QString& text);
    ~MarkCommand() override;

    MarkDocument* document() const { return m_document; }

private:
    MarkDocument* m_document;
};
