#include "cardsimthread.h"
#include "common/filetesthelpers.h"
#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// The host's link against the card simulator running in-process.
namespace {

mc_inp_t packet(quint16 cmd, quint64 taskNo = 0)
{
    mc_inp_t p{};
    p.cmd = cmd;
    p.cdn = 4;
    std::memcpy(p.data, &taskNo, sizeof taskNo);
    return p;
}

CardSimConfig config(int packetsPerSecond = 0, int bufferNodes = 200000)
{
    CardSimConfig c;
    c.port = 0;
    c.packetsPerSecond = packetsPerSecond;
    c.bufferNodes = bufferNodes;
    return c;
}

} // namespace

class TstCardLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CardSimThread> sim;
    std::unique_ptr<TcpWorker> worker;
    std::atomic<qint64> clockMs{0};

    CardSimulator* card() const { return sim->simulator(); }

    bool start(const CardSimConfig& c = config())
    {
        sim = std::make_unique<CardSimThread>(c);
        if (!sim->start())
            return false;
        worker = std::make_unique<TcpWorker>();
        worker->setClock([this] { return clockMs.load(); });
        worker->doStartWorker();
        worker->doConnect(QStringLiteral("127.0.0.1"), sim->port());
        return QTest::qWaitFor([this] { return worker->freeNodesKnown.load(); }, 5000);
    }

    bool waitReplies(int n)
    {
        const qint64 target = card()->counters().statusReplies + n;
        return QTest::qWaitFor([&] { return card()->counters().statusReplies >= target; }, 5000);
    }

    // A job of n vectors along x, 0.01 mm apart, as the builder queues it.
    void queueJob(quint64 taskNo, int n)
    {
        std::unique_ptr<Galvo> galvo = GalvoFactory::create(0);
        galvo->setFieldSize(100.0, 100.0);
        std::unique_ptr<Laser> laser = LaserFactory::create(0);
        worker->enqueueMark(packet(C_BATCH_HEAD, taskNo));
        MarkSequence::Segment s;
        s.start = QPointF(0, 0);
        s.end = QPointF(0.01 * n, 0);
        s.speed = 1000.0;
        QPointF pos;
        bool on = false;
        TcpMarkController::encodeSegmentToWorker(s, laser.get(), galvo.get(), false, worker.get(), pos, on, true,
                                                 false, nullptr, {});
        mc_inp_t end = packet(C_MARK_END);
        TcpMarkController::fillParkOperator(end, galvo.get());
        std::memcpy(end.data, &taskNo, sizeof taskNo);
        worker->enqueueMark(end);
        worker->endQueued = true;
    }

private slots:
    void cleanup()
    {
        worker.reset();
        sim.reset();
        clockMs = 0;
    }

    void connectsAndReadsTheCard()
    {
        QVERIFY(start());
        QVERIFY(worker->cardFreeNodes.load() > 50000);
        QTRY_VERIFY(card()->counters().curCmd == C_SET_P_LASER_CFG);
        QCOMPARE(worker->connectionState.load(), 2);
    }

    void garbageBeforeARecordRealigns_data()
    {
        QTest::addColumn<int>("garbage");
        QTest::newRow("1") << 1;
        QTest::newRow("17") << 17;
        QTest::newRow("200") << 200;
    }

    void garbageBeforeARecordRealigns()
    {
        QFETCH(int, garbage);
        QVERIFY(start());
        QSignalSpy errors(worker.get(), &TcpWorker::errorOccurred);
        QSignalSpy io(worker.get(), &TcpWorker::ioStateChanged);
        card()->injectGarbage(garbage);
        QTRY_VERIFY_WITH_TIMEOUT(io.count() > garbage + 20, 20000);
        QVERIFY(errors.isEmpty());
        QCOMPARE(worker->connectionState.load(), 2);
    }

    void jobWithoutEndHeldBelowThreshold()
    {
        QVERIFY(start());
        worker->enqueueMark(packet(C_BATCH_HEAD));
        for (int i = 1; i < TcpWorker::kStartThreshold - 1; ++i)
            worker->enqueueMark(packet(C_VECTOR));
        QVERIFY(waitReplies(10));
        QCOMPARE(worker->packetsSent.load(), qint64(0));
        worker->enqueueMark(packet(C_VECTOR));
        QTRY_VERIFY(worker->packetsSent.load() > 0);
        QTRY_COMPARE(card()->counters().curCmd, quint16(C_VECTOR));
    }

    void lowFreeNodesLetOnlyTheBatchHeadOut()
    {
        QVERIFY(start(config(0, 50000)));
        queueJob(0, 500);
        QTRY_COMPARE(card()->counters().curCmd, quint16(C_BATCH_HEAD));
        QVERIFY(waitReplies(10));
        QCOMPARE(worker->packetsSent.load(), qint64(1));
        QCOMPARE(card()->counters().curCmd, quint16(C_BATCH_HEAD));
    }

    void atMostThreeThousandPacketsPerReply()
    {
        QVERIFY(start(config(0, 1000000)));
        qint64 last = 0;
        qint64 largest = 0;
        QObject receiver;
        connect(worker.get(), &TcpWorker::readyForNext, &receiver, [&] {
            largest = std::max(largest, worker->packetsSent.load() - last);
            last = worker->packetsSent.load();
        });
        queueJob(0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(worker->packetsSent.load(), qint64(20002), 20000);
        QVERIFY(largest > 0);
        QVERIFY(largest <= TcpWorker::kMaxPacketsPerFlush + 1);
        QTRY_COMPARE(card()->counters().jobsEnded, qint64(1));
    }

    void silentCardTimesOutOnce()
    {
        QVERIFY(start());
        QSignalSpy errors(worker.get(), &TcpWorker::errorOccurred);
        card()->setAnswering(false);
        QVERIFY(waitReplies(0));
        QTest::qWait(30);
        clockMs = 100; // the last byte arrived at clock 0 at the latest
        QTest::qWait(30);
        QCOMPARE(worker->connectionState.load(), 2);
        clockMs = 5100;
        QTRY_COMPARE(worker->connectionState.load(), 0);
        clockMs = 20000;
        QTest::qWait(50);
        QCOMPARE(errors.count(), 1);
    }

    void urgentPacketsSurviveClearQueues()
    {
        QVERIFY(start());
        mc_inp_t cfg = packet(C_SET_LASER_CFG);
        const quint16 type = 9;
        std::memcpy(cfg.data, &type, sizeof type);
        worker->enqueueUrgent(cfg);
        for (int i = 0; i < 100; ++i)
            worker->enqueueMark(packet(C_VECTOR));
        worker->clearQueues();
        QTRY_COMPARE(card()->counters().laserType, type);
        QTRY_COMPARE(worker->reportedLaserType.load(), type);
        QCOMPARE(worker->packetsSent.load(), qint64(0));
    }

    // The card reports the end command from a job's end until the next
    // job's first command runs; the second job must wait for its own end.
    void backToBackJobsConfirmedAfterTheirOwnEnd()
    {
        QVERIFY(start(config(100000)));
        QList<qint64> endedAtFinish;
        QObject receiver;
        connect(worker.get(), &TcpWorker::markingFinished, &receiver,
                [&] { endedAtFinish.append(card()->counters().jobsEnded); });
        queueJob(1, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(endedAtFinish.size(), 1, 10000);
        QCOMPARE(worker->executedTaskNo.load(), quint64(1));
        queueJob(2, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(endedAtFinish.size(), 2, 10000);
        QVERIFY(endedAtFinish[0] >= 1);
        QVERIFY(endedAtFinish[1] >= 2);
        QCOMPARE(worker->batchesStarted.load(), qint64(2));
        QCOMPARE(worker->batchesDone.load(), qint64(2));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(2));
        QCOMPARE(worker->executedTaskNo.load(), quint64(2));
    }

    void shortJobEndsEvenBetweenPolls()
    {
        QVERIFY(start(config(0)));
        QSignalSpy finished(worker.get(), &TcpWorker::markingFinished);
        queueJob(5, 2);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(worker->executedTaskNo.load(), quint64(5));
        queueJob(6, 2);
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(worker->executedTaskNo.load(), quint64(6));
    }

    void unsentBytesBoundedWhenTheCardStopsReading()
    {
        QVERIFY(start(config(1000, 2000000)));
        const std::vector<mc_inp_t> job(600000, packet(C_VECTOR));
        worker->enqueueMark(packet(C_BATCH_HEAD));
        QVERIFY(worker->enqueueMarkPackets(job.data(), qsizetype(job.size())));
        worker->endQueued = true;
        QTRY_VERIFY(worker->packetsSent.load() > 3000);
        card()->setReading(false);
        qint64 largest = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, &probe, [&] {
            worker->flushTxBuffer();
            largest = std::max(largest, worker->unsentBytes());
        });
        probe.start(1);
        QTest::qWait(500);
        QVERIFY(largest < TcpWorker::kMaxUnsentBytes + 64);
        QVERIFY(worker->pendingPackets() > 0);
    }

    // A host shut down mid-job aborts and then ends the worker's thread at
    // once: the STOP must reach the card, not be dropped with the socket.
    void stopQueuedJustBeforeTheThreadEndsReachesTheCard()
    {
        QTemporaryDir records;
        CardSimConfig c = config(1000);
        c.recordDir = records.path();
        QVERIFY(start(c));
        queueJob(3, 5000);
        QTRY_VERIFY(card()->counters().packetsExecuted > 0);
        worker->doAbortMark();
        worker->doStopWorker(); // no event loop in between, as at the thread's end
        QTRY_COMPARE(card()->counters().jobsEnded, qint64(1));
        const QStringList files = QDir(records.path()).entryList({"*.jsonl"});
        QCOMPARE(files.size(), 1);
        const QByteArray record = TestFiles::readFile(QDir(records.path()).filePath(files.first()));
        QVERIFY2(record.contains("\"aborted\""), record.left(200).constData());
    }

    void droppedLinkCountsTheOpenBatch()
    {
        QVERIFY(start(config(1000)));
        card()->setDropAfter(200);
        queueJob(3, 1000);
        QTRY_COMPARE(worker->connectionState.load(), 0);
        QCOMPARE(worker->batchesStarted.load(), qint64(1));
        QCOMPARE(worker->batchesAborted.load(), qint64(1));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(0));
        QVERIFY(!worker->batchOpen.load());
    }

    void inputBitsReachTheHost()
    {
        QVERIFY(start());
        QSignalSpy io(worker.get(), &TcpWorker::ioStateChanged);
        card()->setInputPorts(0x800001u);
        QTRY_COMPARE(worker->lastInputPorts.load(), 0x800001u);
        QVERIFY(!io.isEmpty());
        QCOMPARE(io.last().first().toUInt(), 0x800001u);
    }

    void outputsThroughTheController()
    {
        sim = std::make_unique<CardSimThread>(config());
        QVERIFY(sim->start());
        TcpMarkController ctl;
        ctl.connectToDevice(QStringLiteral("127.0.0.1"), sim->port());
        QTRY_COMPARE(ctl.connectionState(), MarkController::ConnectionState::Connected);
        QVERIFY(ctl.setOutputPorts(0x4021, 250, -5));
        QTRY_COMPARE(card()->counters().outputPorts, quint16(0x4021));
        QTRY_COMPARE(ctl.lastOutputPort(), quint16(0x4021));
        QVERIFY(ctl.sendLaserType(8));
        QTRY_COMPARE(ctl.controllerLaserType(), quint16(8));
        QTRY_COMPARE(ctl.laserTemplate()->type, quint16(8));
    }
};

QTEST_MAIN(TstCardLink)
#include "tst_cardlink.moc"
