#pragma once

#include "commands/markcommand.h"
#include "document/objectstate.h"

#include <QHash>

// A transform baked into the whole layout (the red-light nudge). Its undo
// and redo move every object it moved, locked ones too: the bake moved them,
// and a layout with some objects left behind is one the operator never had.
// Bakes with the same non-zero merge key that follow each other on the stack
// are one step; a step whose bakes cancel out leaves the stack.
class BakeTransformCommand : public MarkCommand
{
public:
    static constexpr int kCommandId = 2;

    using StateMap = QHash<quint64, ObjectState>;

    // Pushed after the bake: the first redo finds the objects placed already.
    BakeTransformCommand(MarkDocument* document, StateMap before, StateMap after, const QString& text,
                         quint64 mergeKey);
    ~BakeTransformCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return kCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

    quint64 mergeKey() const { return m_mergeKey; }

private:
    void apply(const StateMap& states) const;

    StateMap m_before;
    StateMap m_after;
    quint64 m_mergeKey;
    bool m_pushed = false;
};
