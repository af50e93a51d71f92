#pragma once

#include <QList>
#include <QObject>

class MarkDocument;
class QUndoStack;

// The document's mutation interface: it checks the editable flag and takes
// the document lock before it changes anything, and records undo steps.
class CommandExecutor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;

    CommandExecutor(MarkDocument* document, QObject* parent);
    ~CommandExecutor() override;

    MarkDocument* document() const { return m_document; }
    QUndoStack* undoStack() const { return m_undoStack; }

    // Drops every undo and redo step.
    void clearHistory();

    const QList<quint64>& selection() const { return m_selection; }
    void setSelection(const QList<quint64>& ids);
    void clearSelection();

    // Counts one marking task, when the document is editable and this thread
    // can take the document lock; otherwise does nothing.
    void incrementTaskCount();

signals:
    void selectionChanged(const QList<quint64>& ids);

private:
    MarkDocument* m_document;
    QUndoStack* m_undoStack;
    QList<quint64> m_selection;
};
