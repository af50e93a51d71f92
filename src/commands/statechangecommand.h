#pragma once

#include "commands/markcommand.h"
#include "document/objectstate.h"

#include <QHash>

// The states of a set of objects before and after one edit. A following
// command over the same objects made within the merge window joins it, so a
// run of quick edits (nudges, repeated field edits) is one undo step.
class StateChangeCommand : public MarkCommand
{
public:
    static constexpr int kCommandId = 1;
    static constexpr qint64 kMergeWindowMs = 600;

    using StateMap = QHash<quint64, ObjectState>;

    // Stamped with the document executor's merge clock.
    StateChangeCommand(MarkDocument* document, StateMap before, StateMap after, const QString& text);
    StateChangeCommand(MarkDocument* document, StateMap before, StateMap after, const QString& text,
                       qint64 timeMs);
    ~StateChangeCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return kCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

    // A step that neither joins the one before it nor takes in the next (a
    // change of numbering settings: one undo must not take back a move too).
    void keepApart() { m_apart = true; }

    const StateMap& beforeStates() const { return m_before; }
    const StateMap& afterStates() const { return m_after; }
    qint64 timeMs() const { return m_time; }

    // Milliseconds since the epoch by the clock of the document's executor
    // (the system clock without one).
    static qint64 mergeClockNow(const MarkDocument* document);

private:
    // `left` holds the states the step had left, to tell whether anything
    // moved an object's counter since.
    void apply(const StateMap& states, const StateMap& left) const;

    StateMap m_before;
    StateMap m_after;
    qint64 m_time;
    bool m_apart = false;
};
