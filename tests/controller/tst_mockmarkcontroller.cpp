/*
 * Drives MockMarkController through connecting, refused starts, progress, pausing and document
 * builds. In the timing tests the time comes from nowMs, which useClock hands to the controller as
 * its clock: a test writes a new time and lets the event loop run until the next timer tick reads
 * it. Each test has its own controller on the stack, which starts out disconnected, so
 * connectToDevice comes before any start that is to be accepted.
 */
#include "controller/mockmarkcontroller.h"
#include "document/markdocument.h"
#include "sequence/sequencetesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

// The simulated controller: states, refusals, progress over a stepped clock
// and a document built by the real builder.
namespace {

// Lays unit segments end to end along x. totalMs is set apart from the geometry, so a test can
// pair any count with any duration; a count of 0 gives the empty sequence.
MarkSequence::Sequence sequenceOf(int segments, qint64 totalMs)
{
    MarkSequence::Sequence seq;
    for (int i = 0; i < segments; ++i) {
        MarkSequence::Segment s;
        s.start = QPointF(i, 0);
        s.end = QPointF(i + 1, 0);
        seq.segments.append(s);
    }
    seq.totalMs = totalMs;
    return seq;
}

} // namespace

class TstMockMarkController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::atomic<qint64> nowMs{0};

    void useClock(MockMarkController& mc)
    {
        // The clock goes back to 0 before the controller gets it, as nowMs outlives a test and
        // would carry over the last one's time.
        nowMs = 0;
        mc.setClock([this] { return nowMs.load(); });
    }

private slots:
    void init() { SequenceTest::useFreshSettings(dir); }

    void connectWhileConnectedSignalsBothStatesAgain()
    {
        MockMarkController mc;
        QSignalSpy states(&mc, &MarkController::connectionStateChanged);
        QVERIFY(mc.connectToDevice(QString(), 0));
        QVERIFY(mc.connectToDevice(QStringLiteral("ignored"), 1));
        // Connecting and Connected come once per call, also for the second call on a link that is
        // already up: two calls, four signals.
        QCOMPARE(states.count(), 4);
        QCOMPARE(states.at(2).at(0).value<MarkController::ConnectionState>(), MarkController::ConnectionState::Connecting);
        QCOMPARE(states.at(3).at(0).value<MarkController::ConnectionState>(), MarkController::ConnectionState::Connected);
        QSignalSpy ready(&mc, &MarkController::readyForNext);
        QTRY_VERIFY(ready.count() > 0);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("busyFirst");
        QTest::addColumn<int>("segments");
        QTest::addColumn<QString>("log");
        QTest::newRow("not connected") << false << false << 1 << QStringLiteral("[Mock] 开始打标失败：未连接");
        QTest::newRow("busy") << true << true << 1 << QStringLiteral("[Mock] 开始打标失败：非空闲");
        QTest::newRow("empty") << true << false << 0 << QStringLiteral("[Mock] 开始打标失败：序列为空");
    }

    void refusals()
    {
        QFETCH(bool, connect);
        QFETCH(bool, busyFirst);
        QFETCH(int, segments);
        QFETCH(QString, log);
        MockMarkController mc;
        if (connect)
            mc.connectToDevice(QString(), 0);
        if (busyFirst)
            QVERIFY(mc.startMarking(sequenceOf(3, 1000)));
        // State and spies are taken after the accepted start of the busy row, so the single log
        // line and the missing state signal belong to the refused start alone.
        const auto before = mc.operationState();
        QSignalSpy logs(&mc, &MockMarkController::logMessage);
        QSignalSpy ops(&mc, &MarkController::operationStateChanged);
        QVERIFY(!mc.startMarking(sequenceOf(segments, 1000)));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toString(), log);
        QCOMPARE(ops.count(), 0);
        QCOMPARE(mc.operationState(), before);
    }

    void progressOverHalfTheDurationThenFinish()
    {
        MockMarkController mc;
        useClock(mc);
        mc.connectToDevice(QString(), 0);
        QSignalSpy progress(&mc, &MarkController::markingProgressChanged);
        QSignalSpy finished(&mc, &MarkController::markingFinished);
        QVERIFY(mc.startMarking(sequenceOf(500, 1000)));
        QCOMPARE(mc.operationState(), MarkController::OperationState::Busy);

        // Progress covers all segments in the first half of the duration. With 500 segments and
        // 1000 ms, 200 ms of the 500 ms give 200 segments and 500 ms give all 500; the job itself
        // ends only at 1000 ms.
        nowMs = 200;
        QTRY_VERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), 200);
        QCOMPARE(progress.last().at(1).toLongLong(), 500);

        nowMs = 500;
        QTRY_VERIFY(progress.last().at(0).toLongLong() == 500);
        const int atFull = progress.count();
        nowMs = 700;
        QTest::qWait(250); // two more ticks: the full report is not repeated
        QCOMPARE(progress.count(), atFull);
        QVERIFY(finished.isEmpty());

        nowMs = 1000;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(mc.operationState(), MarkController::OperationState::Idle);
    }

    void zeroDurationFinishesOnTheFirstTick()
    {
        MockMarkController mc;
        useClock(mc);
        mc.connectToDevice(QString(), 0);
        QSignalSpy progress(&mc, &MarkController::markingProgressChanged);
        QSignalSpy finished(&mc, &MarkController::markingFinished);
        QVERIFY(mc.startMarking(sequenceOf(7, 0)));
        // With a duration of 0 there is no half to spread progress over: one tick reports all 7
        // segments and finishes the job.
        nowMs = 1;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toLongLong(), 7);
    }

    void pauseStopsReadyAndProgress()
    {
        MockMarkController mc;
        useClock(mc);
        mc.connectToDevice(QString(), 0);
        QSignalSpy finished(&mc, &MarkController::markingFinished);
        QVERIFY(mc.startMarking(sequenceOf(10, 300)));
        mc.pause();
        QCOMPARE(mc.operationState(), MarkController::OperationState::Paused);
        // Spies made after the pause do not see what the start itself has signalled.
        QSignalSpy ready(&mc, &MarkController::readyForNext);
        QSignalSpy progress(&mc, &MarkController::markingProgressChanged);
        QTest::qWait(150); // a progress tick finds the job paused
        QVERIFY(ready.isEmpty());
        mc.resume();
        // The clock is now well past the 300 ms of the job. Even so, only readyForNext comes back
        // after the resume; a job whose tick found it paused reports neither progress nor its end.
        nowMs = 1000;
        QTRY_VERIFY(ready.count() > 0);
        QTest::qWait(250);
        QVERIFY(progress.isEmpty());
        QVERIFY(finished.isEmpty());
    }

    void documentJobBuildsAndReportsItsBuild()
    {
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(0, 0, 10, 10));
        MockMarkController mc;
        mc.connectToDevice(QString(), 0);
        QSignalSpy build(&mc, &MarkController::markingBuildFinished);
        QSignalSpy logs(&mc, &MockMarkController::logMessage);
        QVERIFY(mc.startMarkingAsync(&doc, MarkOptions()));
        QVERIFY(build.isEmpty()); // reported from the event loop
        QTRY_COMPARE(build.count(), 1);
        QVERIFY(build.at(0).at(1).toLongLong() > 0);
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [](const QList<QVariant>& l) {
            return l.at(0).toString().startsWith(QStringLiteral("[Mock] build 完成："));
        }));
    }

    void emptyDocumentIsRefused()
    {
        MarkDocument doc;
        MockMarkController mc;
        mc.connectToDevice(QString(), 0);
        QSignalSpy logs(&mc, &MockMarkController::logMessage);
        QVERIFY(!mc.startMarkingAsync(&doc, MarkOptions()));
        // The two lines come in this order: first the one that ends with the count of 0 segments,
        // then the refusal. The state is Idle afterwards, so a refused document does not block the
        // controller.
        QCOMPARE(logs.count(), 2);
        QVERIFY(logs.at(0).at(0).toString().endsWith(QStringLiteral("，0 段")));
        QCOMPARE(logs.at(1).at(0).toString(), QStringLiteral("[Mock] 文档为空"));
        QCOMPARE(mc.operationState(), MarkController::OperationState::Idle);
    }
};

QTEST_GUILESS_MAIN(TstMockMarkController)
#include "tst_mockmarkcontroller.moc"
