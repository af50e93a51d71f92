#pragma once

#include <QString>
#include <QUndoCommand>

class MarkDocument;

// Moves a counter that keeps its own position (a named counter or an
// object's own counter) and saves it at once. Undo gives the counter its old
// position back, and redo moves it again, only while it still stands where
// the step left it: once a job took a serial from it since, it stays, so
// that no serial is handed out twice. Either way the texts on the counter
// show what the next job marks.
class CounterPositionCommand : public QUndoCommand
{
public:
    CounterPositionCommand(MarkDocument* doc, const QString& logicalId, qint64 next, const QString& text,
                           QUndoCommand* parent = nullptr);

    // Whether the id names such a counter.
    static bool movable(const QString& logicalId);

    void undo() override;
    void redo() override;

private:
    void moveTo(qint64 value);

    MarkDocument* m_doc;
    QString m_id;
    qint64 m_from = 0;
    bool m_fromKnown = false; // a named counter never used has no position of its own
    qint64 m_to;
    bool m_done = false;
};
