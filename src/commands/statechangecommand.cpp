#include "commands/statechangecommand.h"

#include "commands/commandexecutor.h"
#include "commands/staterestore.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QDateTime>
#include <cstdlib>
#include <utility>

StateChangeCommand::StateChangeCommand(MarkDocument* document, StateMap before, StateMap after,
                                       const QString& text)
    : StateChangeCommand(document, std::move(before), std::move(after), text, mergeClockNow(document))
{
}

StateChangeCommand::StateChangeCommand(MarkDocument* document, StateMap before, StateMap after,
                                       const QString& text, qint64 timeMs)
    : MarkCommand(document, text)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_time(timeMs)
{
}

StateChangeCommand::~StateChangeCommand() = default;

qint64 StateChangeCommand::mergeClockNow(const MarkDocument* document)
{
    if (document && document->executor())
        return document->executor()->mergeClockNow();
    return QDateTime::currentMSecsSinceEpoch();
}

void StateChangeCommand::undo()
{
    apply(m_before, m_after);
}

void StateChangeCommand::redo()
{
    apply(m_after, m_before);
}

void StateChangeCommand::apply(const StateMap& states, const StateMap& left) const
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        MarkObject* object = doc->findById(it.key());
        // An object locked since the edit keeps what it has now.
        if (!object || object->isLocked())
            continue;
        auto* barcode = dynamic_cast<MarkBarcode*>(object);
        const QString content = barcode ? barcode->text() : QString();
        const int hrtMode = barcode ? int(barcode->hrtMode()) : 0;
        const auto was = left.constFind(it.key());
        StateRestore::restoreKeepingCounter(object, it.value(), was != left.cend() ? &*was : nullptr);
        doc->notifyObjectChanged(it.key());
        // A snapshot restores the barcode's members directly; its linked text
        // shows the content and must be laid out again.
        if (barcode && (barcode->text() != content || int(barcode->hrtMode()) != hrtMode)) {
            if (auto* text = dynamic_cast<MarkText*>(doc->findById(barcode->customHrtTextId()))) {
                text->refreshDerivedContent();
                doc->notifyObjectChanged(text->id());
            }
        }
    }
}

bool StateChangeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const StateChangeCommand*>(other);
    if (!next || m_apart || next->m_apart)
        return false;
    if (std::llabs(next->m_time - m_time) > kMergeWindowMs)
        return false;
    if (next->m_before.size() != m_after.size())
        return false;
    for (auto it = next->m_before.cbegin(); it != next->m_before.cend(); ++it) {
        if (!m_after.contains(it.key()))
            return false;
    }
    for (auto it = next->m_after.cbegin(); it != next->m_after.cend(); ++it)
        m_after.insert(it.key(), it.value());
    m_time = next->m_time;
    return true;
}
