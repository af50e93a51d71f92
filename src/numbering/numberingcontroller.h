#pragma once

#include "numbering/inumbersource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

class MarkDocument;

// Moves the numbered texts and barcodes of a document one round on per
// marking job, shows between jobs the values the next job will mark, and
// gives back the rounds of a job the card never executed.
class NumberingController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRecords = 100;

    struct GroupItem
    {
        quint64 objectId = 0;
        NumberingConfig config;
        bool isText = true;
    };
    struct Group
    {
        QString sourceLogicalId;
        QList<GroupItem> items;
    };
    struct AdvanceObjectState
    {
        quint64 objectId = 0;
        qint64 previousCurrentValue = 0;
        bool previousCurrentValueSet = false;
        QString previousText;
    };
    // One round of a source that keeps its own counter, so that a rollback
    // can hand the values back to it.
    struct SourceRound
    {
        QString sourceLogicalId;
        NumberingRequest request;
        NumberingResult result;
    };
    struct AdvanceRecord
    {
        quint64 taskId = 0;
        QList<AdvanceObjectState> states;
        QList<SourceRound> sourceRounds;
    };

    explicit NumberingController(QObject* parent = nullptr);

    void advance(MarkDocument* doc, const QSet<quint64>& ids, quint64 taskId, quint64 processSeq);
    int lastAdvanceCount() const { return m_lastAdvanceCount; }
    int pendingAdvanceCount(quint64 executedTaskId) const;
    bool rollbackTo(MarkDocument* doc, quint64 executedTaskId);
    void clearAdvanceRecords() { m_records.clear(); }
    // Before a job takes its data: the objects of the job on a counter of
    // their own that has no position yet start at their start value, so the
    // job marks the start value and its round hands out the next one.
    void startLocalCounters(MarkDocument* doc, const QSet<quint64>& ids);
    void resetOne(MarkDocument* doc, quint64 id);
    void resetAll(MarkDocument* doc);
    void syncTextsAfterLoad(MarkDocument* doc);
    void refreshExternalDisplay(MarkDocument* doc, const QString& logicalId);

signals:
    void advanced(int count, QString summary);
    void warning(QString msg);

private:
    enum class PeekFailure { KeepText, ShowError };

    QList<Group> groupObjects(MarkDocument* doc, const QSet<quint64>& ids) const;
    QHash<QString, QVariant> buildRoundValues(const QList<Group>& groups) const;
    // True when the group went through its source's own counter.
    bool applyGroupResult(MarkDocument* doc, const Group& group, const NumberingResult& result);
    // Shows on the objects of one own-counter source the values its next
    // round will give them, walking them in the order a round takes them.
    void showSourceTexts(MarkDocument* doc, const QString& key, PeekFailure failure);
    void persistSource(const QString& key, INumberSource* source);
    void warn(const QString& msg);

    QList<AdvanceRecord> m_records;
    int m_lastAdvanceCount = 0;
};
