#include "commands/macrocommand.h"

MacroCommand::MacroCommand(MarkDocument* document, const QString& text)
    : MarkCommand(document, text)
{
}

MacroCommand::~MacroCommand() = default;

void MacroCommand::addCommand(MarkCommand* command)
{
    if (command)
        m_commands.emplace_back(command);
}

void MacroCommand::redo()
{
    if (!document())
        return;
    for (auto& command : m_commands)
        command->redo();
}

void MacroCommand::undo()
{
    if (!document())
        return;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        (*it)->undo();
}
