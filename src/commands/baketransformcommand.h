#pragma once

#include "commands/markcommand.h"

#include <QHash>
#include <QPointF>

// A transform baked into the whole layout (the red-light nudge). It holds
// only what the bake changes, the placements, so that its undo never takes
// back what numbering wrote since. Its undo and redo move every object it
// moved, locked ones too: the bake moved them, and a layout with some
// objects left behind is one the operator never had. Bakes with the same
// non-zero merge key that follow each other on the stack are one step; a
// step whose bakes cancel out leaves the stack.
class BakeTransformCommand : public MarkCommand
{
public:
    static constexpr int kCommandId = 2;

    struct Placement
    {
        QPointF position; // mm
        double rotation = 0.0; // degrees
        QPointF scale{1, 1};
        bool operator==(const Placement& other) const;
    };
    using PlacementMap = QHash<quint64, Placement>;

    // Pushed after the bake: the first redo finds the objects placed already.
    BakeTransformCommand(MarkDocument* document, PlacementMap before, PlacementMap after, const QString& text,
                         quint64 mergeKey);
    ~BakeTransformCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return kCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

    quint64 mergeKey() const { return m_mergeKey; }

private:
    void apply(const PlacementMap& placements) const;

    PlacementMap m_before;
    PlacementMap m_after;
    quint64 m_mergeKey;
    bool m_pushed = false;
};
