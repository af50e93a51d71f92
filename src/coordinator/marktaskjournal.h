#pragma once

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

enum class TaskEventType : qint32 {
    StartRequested = 0,
    StartRejected = 1,
    Started = 2,
    BuildBegin = 3,
    BuildFirstChunk = 4,
    BuildFinished = 5,
    BuildFailed = 6,
    BuildTimeout = 7,
    SendBegin = 8,
    SendFinished = 9,
    SendAborted = 10,
    DeviceMarkEndReceived = 11,
    DeviceMarkTimeout = 12,
    Finished = 13,
    Aborted = 14,
    Disconnected = 15,
    ControllerError = 16,
    LoopNextRequested = 17,
    LoopEnded = 18,
};

// One event of a marking session.
struct TaskEventRecord
{
    quint64 taskId = 0;       // 0 for a session without one (previews)
    quint64 processSeq = 0;
    quint64 sessionId = 0;
    TaskEventType type = TaskEventType::StartRequested;
    qint64 timestampMs = 0;   // since the epoch
    QString detail;
    qint64 value1 = 0;
    qint64 value2 = 0;
    quint64 objectCount = 0;  // object ids of the job's options, 0 = all visible
    bool loop = false;
    bool redGuide = false;
    bool borderPreview = false;

    QString typeName() const;
};
Q_DECLARE_METATYPE(TaskEventRecord)

// In-memory ring of the latest session events. Every operation may be called
// from any thread; signals go out after the mutex is released, so receivers
// may call back in.
class MarkTaskJournal : public QObject
{
    Q_OBJECT
public:
    explicit MarkTaskJournal(int capacity = 256, QObject* parent = nullptr);

    void record(const TaskEventRecord& e);
    void clear();
    void setCapacity(int capacity);

    int capacity() const;
    int size() const;
    QList<TaskEventRecord> all() const;
    QList<TaskEventRecord> lastN(int n) const;
    QList<TaskEventRecord> eventsOfType(TaskEventType type, int maxCount = 0) const;
    QList<TaskEventRecord> eventsForTask(quint64 taskId) const;
    QList<TaskEventRecord> eventsForSession(quint64 sessionId) const;
    int eventCount(TaskEventType type) const;
    bool lastEventOfType(TaskEventType type, TaskEventRecord* out) const;
    int taskCount() const;

signals:
    void eventRecorded(TaskEventRecord e);
    void journalCleared();

private:
    // Oldest first; the caller holds the mutex.
    QList<TaskEventRecord> orderedLocked() const;
    template <typename Pred>
    QList<TaskEventRecord> filtered(Pred pred, int maxCount = 0) const;

    mutable QMutex m_mutex;
    QList<TaskEventRecord> m_entries;
    int m_capacity = 1;
    int m_head = 0;
    int m_count = 0;
};
