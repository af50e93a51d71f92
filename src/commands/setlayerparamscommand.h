#pragma once

#include "commands/markcommand.h"
#include "document/markparams.h"

#include <memory>

// One layer's parameter block before and after an edit. Quick successive
// edits of the same layer join into one step, as state changes do.
class SetLayerParamsCommand : public MarkCommand
{
public:
    static constexpr int kCommandId = 1000;
    static constexpr qint64 kMergeWindowMs = 600;

    // Stamped with the document executor's merge clock.
    SetLayerParamsCommand(MarkDocument* document, int layer, const MarkParams& before,
                          const MarkParams& after, const QString& text);
    ~SetLayerParamsCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return kCommandId; }
    bool mergeWith(const QUndoCommand* other) override;

    int layer() const { return m_layer; }
    qint64 timeMs() const { return m_time; }

private:
    int m_layer;
    // 64 KiB each, so on the heap.
    std::unique_ptr<MarkParams> m_before;
    std::unique_ptr<MarkParams> m_after;
    qint64 m_time;
};
