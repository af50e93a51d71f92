/*
 * Moves a counter to a chosen position as an undoable step. The constructor notes where the
 * counter stands, and redo and undo compare its current position with the noted values before they
 * call the shared move, which sets, saves and refreshes the texts. The source is looked up by id
 * on each call instead of being held, so a step whose counter is no longer found does nothing.
 */
#include "commands/counterpositioncommand.h"

#include "numbering/namedcountersource.h"
#include "numbering/numberinground.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtssource.h"
#include "numbering/vtsstore.h"

#include <QDebug>

#include <memory>
#include <optional>

namespace {

// Any other kind of source gives an empty pointer, and so does a null one, since casting null
// yields null.
std::shared_ptr<INumberSource> counterOf(const QString& id)
{
    std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(id);
    if (dynamic_cast<NamedCounterSource*>(source.get()) || dynamic_cast<VtsSource*>(source.get()))
        return source;
    return {};
}

std::optional<qint64> positionOf(const INumberSource* source)
{
    if (const auto* named = dynamic_cast<const NamedCounterSource*>(source))
        return named->isInitialized() ? std::optional<qint64>(named->next()) : std::nullopt;
    if (const auto* vts = dynamic_cast<const VtsSource*>(source))
        return vts->next;
    return std::nullopt;
}

} // namespace

CounterPositionCommand::CounterPositionCommand(MarkDocument* doc, const QString& logicalId, qint64 next,
                                               const QString& text, QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , m_doc(doc)
    , m_id(logicalId)
    , m_to(next)
{
    // Must be read here, before the first redo overwrites it.
    if (const std::optional<qint64> at = positionOf(counterOf(logicalId).get())) {
        m_from = *at;
        m_fromKnown = true;
    }
}

bool CounterPositionCommand::movable(const QString& logicalId)
{
    return counterOf(logicalId) != nullptr;
}

void CounterPositionCommand::redo()
{
    const std::shared_ptr<INumberSource> source = counterOf(m_id);
    if (!source)
        return;
    // The first run always moves. Later, with a step from 10 to 50 that was undone, a job taking
    // 10 leaves the counter at 11; that differs from 10, so redo leaves it there.
    const std::optional<qint64> at = positionOf(source.get());
    // A later redo finds jobs' serials taken since the undo: those stay taken.
    if (!m_done || (m_fromKnown ? at == m_from : !at))
        moveTo(m_to);
    m_done = true;
}

void CounterPositionCommand::undo()
{
    const std::shared_ptr<INumberSource> source = counterOf(m_id);
    // An empty position also compares unequal to the target, so a counter without one is left
    // alone.
    if (!source || !m_fromKnown || positionOf(source.get()) != m_to)
        return;
    moveTo(m_from);
}

// A failed save is only logged: the counter in memory has already moved, and the texts are
// refreshed all the same.
void CounterPositionCommand::moveTo(qint64 value)
{
    const std::shared_ptr<INumberSource> source = counterOf(m_id);
    QString error;
    if (auto* named = dynamic_cast<NamedCounterSource*>(source.get())) {
        named->setNext(value);
        // Saved at once: a position that a crash could take back is none.
        if (!named->save(&error))
            qWarning().noquote() << "[NamedSourceStore] 保存失败:" << named->name() << error;
    } else if (auto* vts = dynamic_cast<VtsSource*>(source.get())) {
        vts->next = value;
        vts->dirty = true;
        if (!VtsStore::instance()->writeSource(vts, &error))
            qWarning().noquote() << "[VtsStore] 保存失败:" << vts->id << error;
    }
    NumberingRound::showNextTexts(m_doc, NumberingRound::sourceKey(m_id), false);
}
