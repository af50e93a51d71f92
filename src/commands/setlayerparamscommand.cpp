#include "commands/setlayerparamscommand.h"

#include "commands/statechangecommand.h"
#include "document/markdocument.h"

#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<MarkParams> copyBlock(const MarkParams& block)
{
    auto copy = std::make_unique<MarkParams>();
    std::memcpy(static_cast<void*>(copy.get()), &block, sizeof(MarkParams));
    return copy;
}

} // namespace

SetLayerParamsCommand::SetLayerParamsCommand(MarkDocument* document, int layer,
                                             const MarkParams& before, const MarkParams& after,
                                             const QString& text)
    : MarkCommand(document, text)
    , m_layer(layer)
    , m_before(copyBlock(before))
    , m_after(copyBlock(after))
    , m_time(StateChangeCommand::mergeClockNow(document))
{
}

SetLayerParamsCommand::~SetLayerParamsCommand() = default;

void SetLayerParamsCommand::redo()
{
    if (MarkDocument* doc = document())
        doc->setParams(m_layer, *m_after); // ignores a slot outside 0..255
}

void SetLayerParamsCommand::undo()
{
    if (MarkDocument* doc = document())
        doc->setParams(m_layer, *m_before);
}

bool SetLayerParamsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const SetLayerParamsCommand*>(other);
    if (!next || next->m_layer != m_layer || std::llabs(next->m_time - m_time) > kMergeWindowMs)
        return false;
    std::memcpy(static_cast<void*>(m_after.get()), next->m_after.get(), sizeof(MarkParams));
    m_time = next->m_time;
    return true;
}
