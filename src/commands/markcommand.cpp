#include "commands/markcommand.h"

MarkCommand::MarkCommand(MarkDocument* document, const QString& text)
    : QUndoCommand(text)
    , m_document(document)
{
}

MarkCommand::~MarkCommand() = default;
