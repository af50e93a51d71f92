#pragma once

#include "commands/markcommand.h"

#include <memory>
#include <vector>

// An ordered list of commands run as one: redo in order, undo in reverse.
class MacroCommand : public MarkCommand
{
public:
    MacroCommand(MarkDocument* document, const QString& text);
    ~MacroCommand() override;

    // Takes ownership; a null command is ignored.
    void addCommand(MarkCommand* command);
    int commandCount() const { return int(m_commands.size()); }

    void undo() override;
    void redo() override;

private:
    std::vector<std::unique_ptr<MarkCommand>> m_commands;
};
