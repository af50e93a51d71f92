/*
 * Checks a fixed-size event ring: recording past the capacity drops the oldest entry, and the
 * queries answer from what is still held, oldest first. Most tests label records with a running
 * value1 and compare lists of those labels, which shows both content and order. They also cover
 * resizing, clearing, the signals sent on recording and clearing, and the names of the event
 * types.
 */
#include "coordinator/marktaskjournal.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The session id is derived as task id plus 100, so a query that mixes up the two ids gets caught:
// task 8 belongs to session 108.
TaskEventRecord entry(quint64 taskId, TaskEventType type = TaskEventType::StartRequested, qint64 value1 = 0)
{
    TaskEventRecord e;
    e.taskId = taskId;
    e.sessionId = taskId + 100;
    e.type = type;
    e.value1 = value1;
    return e;
}

QList<qint64> values(const QList<TaskEventRecord>& list)
{
    QList<qint64> out;
    for (const auto& e : list)
        out << e.value1;
    return out;
}
} // namespace

class TstMarkTaskJournal : public QObject
{
    Q_OBJECT

private slots:
    void ringReplacesTheOldest()
    {
        MarkTaskJournal j;
        QCOMPARE(j.capacity(), 256);
        QSignalSpy recorded(&j, &MarkTaskJournal::eventRecorded);
        for (int i = 1; i <= 257; ++i)
            j.record(entry(1, TaskEventType::SendBegin, i));
        QCOMPARE(j.size(), 256);
        const auto all = j.all();
        QCOMPARE(all.first().value1, qint64(2));
        QCOMPARE(all.last().value1, qint64(257));
        QCOMPARE(recorded.count(), 257);
        QCOMPARE(recorded.last().at(0).value<TaskEventRecord>().value1, qint64(257));
        QCOMPARE(values(j.lastN(3)), (QList<qint64>{255, 256, 257}));
        QVERIFY(j.lastN(0).isEmpty());
        QCOMPARE(j.lastN(1000).size(), 256);
    }

    void capacityChanges_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("expectedCapacity");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::newRow("shrink keeps the newest") << 2 << 2 << QList<qint64>{4, 5};
        QTest::newRow("zero does nothing") << 0 << 8 << QList<qint64>{1, 2, 3, 4, 5};
        QTest::newRow("negative does nothing") << -3 << 8 << QList<qint64>{1, 2, 3, 4, 5};
        QTest::newRow("grow keeps all") << 20 << 20 << QList<qint64>{1, 2, 3, 4, 5};
    }
    void capacityChanges()
    {
        QFETCH(int, capacity);
        QFETCH(int, expectedCapacity);
        QFETCH(QList<qint64>, kept);
        MarkTaskJournal j(8);
        for (int i = 1; i <= 5; ++i)
            j.record(entry(1, TaskEventType::SendBegin, i));
        j.setCapacity(capacity);
        QCOMPARE(j.capacity(), expectedCapacity);
        QCOMPARE(values(j.all()), kept);
    }

    void shrunkRingOverwritesTheOlderOfTheKept()
    {
        MarkTaskJournal j(8);
        for (int i = 1; i <= 5; ++i)
            j.record(entry(1, TaskEventType::SendBegin, i));
        j.setCapacity(2);
        // After the shrink 4 and 5 fill the ring, so the next write must land on 4; a write
        // position left over from the old size would break the order.
        j.record(entry(1, TaskEventType::SendBegin, 6));
        QCOMPARE(values(j.all()), (QList<qint64>{5, 6}));
        // The constructor turns 0 into 1, whereas setCapacity(0) changes nothing.
        QCOMPARE(MarkTaskJournal(0).capacity(), 1);
    }

    void queries()
    {
        MarkTaskJournal j(4);
        j.record(entry(0, TaskEventType::StartRequested, 1)); // dropped by the ring below
        j.record(entry(7, TaskEventType::Finished, 2));
        j.record(entry(8, TaskEventType::Finished, 3));
        j.record(entry(0, TaskEventType::Aborted, 4));
        j.record(entry(7, TaskEventType::Finished, 5));
        // The limit counts from the oldest match, giving 2 and not 5; a limit of 0 means no limit.
        QCOMPARE(values(j.eventsOfType(TaskEventType::Finished, 1)), (QList<qint64>{2}));
        QCOMPARE(values(j.eventsOfType(TaskEventType::Finished, 0)), (QList<qint64>{2, 3, 5}));
        QCOMPARE(values(j.eventsForTask(7)), (QList<qint64>{2, 5}));
        QCOMPARE(values(j.eventsForSession(108)), (QList<qint64>{3}));
        QCOMPARE(j.eventCount(TaskEventType::Finished), 3);
        QCOMPARE(j.eventCount(TaskEventType::StartRequested), 0);
        // Task id 0 is not counted, though the Aborted record with id 0 is still held; 7 and 8
        // remain.
        QCOMPARE(j.taskCount(), 2);
        TaskEventRecord last;
        QVERIFY(j.lastEventOfType(TaskEventType::Finished, &last));
        QCOMPARE(last.value1, qint64(5));
        // The output pointer may be null when just the yes or no matters. On a miss the output
        // stays untouched, hence the 5 below.
        QVERIFY(j.lastEventOfType(TaskEventType::Aborted, nullptr));
        QVERIFY(!j.lastEventOfType(TaskEventType::LoopEnded, &last));
        QCOMPARE(last.value1, qint64(5));
    }

    void clearEmptiesAndSignals()
    {
        MarkTaskJournal j(2);
        QSignalSpy cleared(&j, &MarkTaskJournal::journalCleared);
        // Three records into two slots wrap the ring before the clear, so the record made
        // afterwards also shows that the read and write positions start over.
        j.record(entry(1));
        j.record(entry(2));
        j.record(entry(3));
        j.clear();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(j.size(), 0);
        j.record(entry(4));
        QCOMPARE(j.all().size(), 1);
        QCOMPARE(j.all().first().taskId, quint64(4));
    }

    void receiverMayCallBackIn()
    {
        MarkTaskJournal j(4);
        int seen = 0;
        // The slot runs inside record(), so the entry must already be stored when the signal goes
        // out, and no lock that size() would block on may be held then.
        connect(&j, &MarkTaskJournal::eventRecorded, this, [&] { seen = j.size(); });
        j.record(entry(1));
        QCOMPARE(seen, 1);
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "StartRequested";
        QTest::newRow("11") << 11 << "DeviceMarkEndReceived";
        QTest::newRow("18") << 18 << "LoopEnded";
        // 18 is the last named value; numbers on either side of the range fall back to Unknown.
        QTest::newRow("19") << 19 << "Unknown";
        QTest::newRow("-1") << -1 << "Unknown";
    }
    void typeNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        TaskEventRecord e;
        e.type = TaskEventType(type);
        QCOMPARE(e.typeName(), name);
    }
};

QTEST_GUILESS_MAIN(TstMarkTaskJournal)
#include "tst_marktaskjournal.moc"
