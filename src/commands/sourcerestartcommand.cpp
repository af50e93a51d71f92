#include "commands/sourcerestartcommand.h"

#include "numbering/numberinground.h"
#include "numbering/numbersourcepool.h"

namespace {

std::shared_ptr<ExternalLineSource> rewindableOf(const std::shared_ptr<INumberSource>& source)
{
    auto line = std::dynamic_pointer_cast<ExternalLineSource>(source);
    return line && line->canRewind() ? line : nullptr;
}

} // namespace

SourceRestartCommand::SourceRestartCommand(MarkDocument* doc, const QString& logicalId, const QString& text,
                                           QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , m_doc(doc)
    , m_id(logicalId)
{
}

bool SourceRestartCommand::rewindable(const QString& logicalId)
{
    return rewindableOf(NumberingSourcePool::instance()->getSource(logicalId)) != nullptr;
}

std::shared_ptr<ExternalLineSource> SourceRestartCommand::live() const
{
    const std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(m_id);
    if (!m_started || source != m_source.lock())
        return nullptr;
    return rewindableOf(source);
}

void SourceRestartCommand::redo()
{
    // The first run is the reset itself, which writes the texts once every
    // target is set; a redo writes them here.
    const bool first = !m_started;
    std::shared_ptr<ExternalLineSource> source;
    if (first) {
        source = rewindableOf(NumberingSourcePool::instance()->getSource(m_id));
        if (!source)
            return;
        m_source = source;
        m_started = true;
    } else {
        source = live();
        if (!source || source->readingMark() != m_mark)
            return;
    }
    m_before = source->reading();
    source->restart();
    // Many resets of a large file hold no copies of its rows.
    source->lighten(m_before);
    m_mark = source->readingMark();
    if (!first)
        NumberingRound::showNextTexts(m_doc, NumberingRound::sourceKey(m_id), false);
}

void SourceRestartCommand::undo()
{
    const std::shared_ptr<ExternalLineSource> source = live();
    if (!source || source->readingMark() != m_mark || m_before.state != INumberSource::State::Running)
        return;
    source->rewind(m_before);
    m_mark = source->readingMark();
    NumberingRound::showNextTexts(m_doc, NumberingRound::sourceKey(m_id), false);
}
