#pragma once

#include "document/markdocument.h"
#include "document/markobject.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

// One value per object, before and after; Apply writes a value into its
// object. Holds ids only (objects removed since are skipped); never merges.
// Locks and the editable flag were checked by the operation that made the
// command (and are by the executor's undo and redo).
template <typename Value, void (*Apply)(MarkDocument*, MarkObject*, quint64, const Value&)>
class PerObjectValueCommand : public QUndoCommand
{
public:
    PerObjectValueCommand(MarkDocument* document, QList<quint64> ids, QList<Value> before,
                          QList<Value> after, const QString& text)
        : m_document(document)
        , m_ids(std::move(ids))
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
        setText(text);
    }

    void undo() override { apply(m_before); }
    void redo() override { apply(m_after); }

private:
    void apply(const QList<Value>& values) const
    {
        if (!m_document)
            return;
        for (qsizetype i = 0; i < m_ids.size() && i < values.size(); ++i) {
            if (MarkObject* object = m_document->findById(m_ids[i]))
                Apply(m_document, object, m_ids[i], values[i]);
        }
    }

    MarkDocument* m_document;
    QList<quint64> m_ids;
    QList<Value> m_before;
    QList<Value> m_after;
};
