#pragma once

#include "numbering/externalnumbersource.h"

#include <QString>
#include <QUndoCommand>

#include <memory>

class MarkDocument;

// Restarts a line source whose rows live in the program (a file) as a step
// of a reset. Undo puts the source back on the row it stood at, and redo
// restarts it again, each only while it still stands where the step left
// it: once a job took a value from it since, it stays, so that no value is
// handed out twice. A source that was not running stood at no row, and its
// undo leaves it as the restart left it.
class SourceRestartCommand : public QUndoCommand
{
public:
    SourceRestartCommand(MarkDocument* doc, const QString& logicalId, const QString& text,
                         QUndoCommand* parent = nullptr);

    // Whether the id names such a source.
    static bool rewindable(const QString& logicalId);

    void undo() override;
    void redo() override;

private:
    // The pool's source of the id while it is still the one this step
    // restarted (a source replaced since is left alone).
    std::shared_ptr<ExternalLineSource> live() const;

    MarkDocument* m_doc;
    QString m_id;
    std::weak_ptr<INumberSource> m_source;
    ExternalLineSource::Reading m_before;
    quint64 m_mark = 0; // where the last undo or redo left the source
    bool m_started = false;
};
