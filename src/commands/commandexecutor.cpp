#include "commands/commandexecutor.h"

#include "document/markdocument.h"

#include <QUndoStack>

CommandExecutor::CommandExecutor(MarkDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_undoStack(new QUndoStack(this))
{
    m_undoStack->setUndoLimit(kUndoLimit);
}

CommandExecutor::~CommandExecutor() = default;

void CommandExecutor::clearHistory()
{
    m_undoStack->clear();
}

void CommandExecutor::setSelection(const QList<quint64>& ids)
{
    if (m_selection == ids)
        return;
    m_selection = ids;
    emit selectionChanged(m_selection);
}

void CommandExecutor::clearSelection()
{
    setSelection({});
}

void CommandExecutor::incrementTaskCount()
{
    if (!m_document || !m_document->isEditable() || !m_document->tryLock())
        return;
    const quint64 count = m_document->m_taskCount.fetch_add(1) + 1;
    emit m_document->taskCountChanged(count);
    m_document->unlock();
}
