#pragma once

#include "document/objectstate.h"

#include <QHash>
#include <QList>
#include <QString>

class MarkDocument;
class QUndoStack;

// Makes a direct edit of existing objects one undo step: record the objects
// the edit may change, change them, commit. Only the objects whose state
// really changed go into the step; an edit that changed nothing pushes none.
// Checks neither the editable flag nor object locks: that is the caller's.
class ChangeRecorder
{
public:
    ChangeRecorder(MarkDocument* document, QUndoStack* stack, const QString& text);
    // Without a commit nothing is pushed and nothing is restored.
    ~ChangeRecorder();
    ChangeRecorder(const ChangeRecorder&) = delete;
    ChangeRecorder& operator=(const ChangeRecorder&) = delete;

    // The first snapshot of an object stays; its dependent objects are
    // recorded with it.
    void record(quint64 id);
    void record(const QList<quint64>& ids);
    // The step joins no neighbour on the stack (StateChangeCommand::keepApart).
    void keepApart() { m_apart = true; }
    // True when a step was pushed. Works once.
    bool commit();
    void abort();

    bool isCommitted() const { return m_committed; }

private:
    MarkDocument* m_document;
    QUndoStack* m_stack;
    QString m_text;
    QHash<quint64, ObjectState> m_recorded;
    bool m_committed = false;
    bool m_apart = false;
};
