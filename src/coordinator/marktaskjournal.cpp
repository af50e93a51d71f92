/*
 * Keeps the latest events in a ring that overwrites its oldest entry when full, and answers
 * queries from it. m_head is the index of the oldest entry and m_count the number held, so the
 * i-th oldest event sits at (m_head + i) % m_capacity. The mutex is not recursive: code that holds
 * it may call orderedLocked, but not a public method that locks again.
 */
#include "coordinator/marktaskjournal.h"

#include <QMutexLocker>
#include <QSet>

// The enum value is the index into the table, so the names must keep the order of TaskEventType:
// value 14 gives "Aborted".
QString TaskEventRecord::typeName() const
{
    static const char* const names[] = {
        "StartRequested", "StartRejected", "Started", "BuildBegin", "BuildFirstChunk",
        "BuildFinished", "BuildFailed", "BuildTimeout", "SendBegin", "SendFinished",
        "SendAborted", "DeviceMarkEndReceived", "DeviceMarkTimeout", "Finished", "Aborted",
        "Disconnected", "ControllerError", "LoopNextRequested", "LoopEnded",
    };
    const qint32 v = qint32(type);
    if (v < 0 || v >= qint32(std::size(names)))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[v]);
}

// The capacity is at least 1, since it is the divisor in every index calculation.
MarkTaskJournal::MarkTaskJournal(int capacity, QObject* parent)
    : QObject(parent)
    , m_capacity(qMax(capacity, 1))
{
    m_entries.reserve(m_capacity);
}

void MarkTaskJournal::record(const TaskEventRecord& e)
{
    {
        QMutexLocker lock(&m_mutex);
        // While the ring fills, m_head stays 0 and storage order is age order.
        if (m_count < m_capacity) {
            m_entries.append(e);
            ++m_count;
        } else {
            // With capacity 3 holding A, B, C and m_head 0, D replaces A and m_head becomes 1, so
            // the order reads B, C, D.
            m_entries[m_head] = e;
            m_head = (m_head + 1) % m_capacity;
        }
    }
    emit eventRecorded(e);
}

void MarkTaskJournal::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
        m_entries.reserve(m_capacity);
        m_head = 0;
        m_count = 0;
    }
    emit journalCleared();
}

void MarkTaskJournal::setCapacity(int capacity)
{
    QMutexLocker lock(&m_mutex);
    if (capacity <= 0 || capacity == m_capacity)
        return;
    // The entries are laid out again from index 0, because the old wrapped positions mean nothing
    // under another capacity and record appends at the end while there is room.
    QList<TaskEventRecord> ordered = orderedLocked();
    const int keep = qMin(m_count, capacity);
    // Shrinking drops the oldest: 5 events cut to capacity 3 keep those from index 2 on.
    m_entries = ordered.mid(ordered.size() - keep);
    m_entries.reserve(capacity);
    m_head = 0;
    m_count = keep;
    m_capacity = capacity;
}

int MarkTaskJournal::capacity() const
{
    QMutexLocker lock(&m_mutex);
    return m_capacity;
}

int MarkTaskJournal::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_count;
}

QList<TaskEventRecord> MarkTaskJournal::orderedLocked() const
{
    QList<TaskEventRecord> out;
    out.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        out.append(m_entries.at((m_head + i) % m_capacity));
    return out;
}

// Matches come oldest first, so a positive maxCount returns the earliest ones, not the latest; 0
// or less means no limit. The predicate runs under the mutex and must not call back into the
// journal.
template <typename Pred>
QList<TaskEventRecord> MarkTaskJournal::filtered(Pred pred, int maxCount) const
{
    QMutexLocker lock(&m_mutex);
    QList<TaskEventRecord> out;
    for (int i = 0; i < m_count; ++i) {
        const TaskEventRecord& e = m_entries.at((m_head + i) % m_capacity);
        if (!pred(e))
            continue;
        out.append(e);
        if (maxCount > 0 && out.size() >= maxCount)
            break;
    }
    return out;
}

QList<TaskEventRecord> MarkTaskJournal::all() const
{
    QMutexLocker lock(&m_mutex);
    return orderedLocked();
}

QList<TaskEventRecord> MarkTaskJournal::lastN(int n) const
{
    if (n <= 0)
        return {};
    QMutexLocker lock(&m_mutex);
    const QList<TaskEventRecord> ordered = orderedLocked();
    // An n beyond the number held returns everything.
    return ordered.mid(ordered.size() - qMin(n, m_count));
}

QList<TaskEventRecord> MarkTaskJournal::eventsOfType(TaskEventType type, int maxCount) const
{
    return filtered([type](const TaskEventRecord& e) { return e.type == type; }, maxCount);
}

QList<TaskEventRecord> MarkTaskJournal::eventsForTask(quint64 taskId) const
{
    return filtered([taskId](const TaskEventRecord& e) { return e.taskId == taskId; });
}

QList<TaskEventRecord> MarkTaskJournal::eventsForSession(quint64 sessionId) const
{
    return filtered([sessionId](const TaskEventRecord& e) { return e.sessionId == sessionId; });
}

int MarkTaskJournal::eventCount(TaskEventType type) const
{
    // Takes no lock here, as eventsOfType locks for itself.
    return int(eventsOfType(type).size());
}

bool MarkTaskJournal::lastEventOfType(TaskEventType type, TaskEventRecord* out) const
{
    QMutexLocker lock(&m_mutex);
    // Walks from the newest entry back, so the first match is the latest.
    for (int i = m_count - 1; i >= 0; --i) {
        const TaskEventRecord& e = m_entries.at((m_head + i) % m_capacity);
        if (e.type == type) {
            // Passing null just asks whether such an event exists; without a match, out is left
            // untouched.
            if (out)
                *out = e;
            return true;
        }
    }
    return false;
}

int MarkTaskJournal::taskCount() const
{
    QMutexLocker lock(&m_mutex);
    QSet<quint64> ids;
    // Order does not matter for counting, so the storage is walked directly. Only tasks whose
    // events are still in the ring are counted.
    for (const TaskEventRecord& e : m_entries)
        if (e.taskId != 0)
            ids.insert(e.taskId);
    return int(ids.size());
}
