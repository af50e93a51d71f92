/*
 * Runs whole marking jobs through a TcpMarkController over loopback TCP and checks what reaches
 * the other end. A test fills a MarkDocument, calls startMarkingAsync, lets the event loop turn
 * until the awaited packets or signals have come, then reads fields out of the packets by byte
 * offset. With TestCardPeer the test itself plays the card, setting fields such as freeNodes or
 * curCmd; CardSimThread executes the job at a set rate. Fresh settings come before each test, and
 * cleanup drops the controller before the card it talks to.
 */
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/testcardpeer.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "sequence/asyncbuildworker.h"
#include "sequence/marksequencebuilder.h"
#include "sequence/sequencetesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

// Document jobs from start to the card: wire order, geometry, job end,
// aborts, link loss and test frames, against a bare loopback card (which
// keeps every packet) and the card simulator (which runs them).
namespace {

// The laser part starts at byte 28, counted from the packet's first byte and not from its data.
// memcpy keeps the read within the alignment and aliasing rules, which a cast pointer need not do.
mc_laser_op_t opOf(const mc_inp_t& p)
{
    mc_laser_op_t op;
    std::memcpy(&op, reinterpret_cast<const quint8*>(&p) + 28, sizeof op);
    return op;
}

quint64 taskOf(const mc_inp_t& p)
{
    quint64 v;
    std::memcpy(&v, p.data, sizeof v);
    return v;
}

// packetOffset also counts from the packet's first byte. The tests read a vector's x at 8 and y at
// 12, in millimetres; u16At finds the DA values of the same point at 20 and 22.
float floatAt(const mc_inp_t& p, int packetOffset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const quint8*>(&p) + packetOffset, sizeof v);
    return v;
}

quint16 u16At(const mc_inp_t& p, int packetOffset)
{
    quint16 v;
    std::memcpy(&v, reinterpret_cast<const quint8*>(&p) + packetOffset, sizeof v);
    return v;
}

// Searches from the back, so after an abort it gives the newest C_STOP, and -1 when the command
// never came.
qsizetype lastIndexOf(const QList<mc_inp_t>& packets, quint16 cmd)
{
    for (qsizetype i = packets.size() - 1; i >= 0; --i)
        if (packets[i].cmd == cmd)
            return i;
    return -1;
}

bool isVector(const mc_inp_t& p)
{
    return p.cmd == C_VECTOR;
}

// Many large squares: a job that streams for seconds.
void addManySquares(MarkDocument& doc, int count)
{
    // The squares lie on top of each other, as only the amount counts. One is 160 mm round; at the
    // ratio of the simulator test below (8000 packets for 80 mm) that makes some 16000 packets, so
    // 60 squares come to about 960000.
    for (int i = 0; i < count; ++i)
        SequenceTest::addRect(doc, QRectF(-20, -20, 40, 40));
}

} // namespace

class TstMarkJob : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed from the last to the first, so mc goes ahead of the cards it is
    // connected to. Keep that order when adding one.
    QTemporaryDir dir;
    std::unique_ptr<TestCardPeer> peer;
    std::unique_ptr<CardSimThread> sim;
    std::unique_ptr<TcpMarkController> mc;

    bool connectTo(quint16 port)
    {
        mc = std::make_unique<TcpMarkController>();
        mc->connectToDevice(QStringLiteral("127.0.0.1"), port);
        // Being connected is not enough: until a status has arrived the free nodes are unknown. A
        // timeout gives false, so that the caller's QVERIFY ends the test; a QVERIFY in here would
        // only leave the helper.
        return QTest::qWaitFor(
            [this] {
                return mc->connectionState() == MarkController::ConnectionState::Connected
                       && mc->worker()->freeNodesKnown.load();
            },
            5000);
    }

    bool connectPeer()
    {
        peer = std::make_unique<TestCardPeer>();
        return connectTo(peer->port());
    }

    // Packets other than status requests after the connection's set-up.
    QList<mc_inp_t> jobPackets() const
    {
        // Dropping the laser configuration puts the job's C_MARK_START at index 0, from where the
        // tests count. The list is a copy of the moment and does not grow.
        QList<mc_inp_t> out;
        for (const mc_inp_t& p : peer->commands())
            if (p.cmd != C_SET_P_LASER_CFG)
                out.append(p);
        return out;
    }

    bool peerGot(quint16 cmd) const { return lastIndexOf(peer->commands(), cmd) >= 0; }

private slots:
    void init() { SequenceTest::useFreshSettings(dir); }

    void cleanup()
    {
        mc.reset();
        peer.reset();
        sim.reset();
    }

    void documentJobInWireOrder()
    {
        QVERIFY(connectPeer());
        MarkDocument doc;
        CommandExecutor exec(&doc, nullptr);
        exec.incrementTaskCount();
        exec.incrementTaskCount();
        SequenceTest::addRect(doc, QRectF(-5, -5, 10, 10));
        SequenceTest::addRect(doc, QRectF(10, 10, 4, 4));
        QSignalSpy built(mc.get(), &MarkController::markingBuildFinished);
        QSignalSpy finished(mc.get(), &MarkController::markingFinished);
        QSignalSpy logs(mc.get(), &TcpMarkController::logMessage);
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        QTRY_COMPARE(built.count(), 1);
        QTRY_VERIFY(peerGot(C_MARK_END));

        const QList<mc_inp_t> pk = jobPackets();
        QCOMPARE(pk.first().cmd, C_MARK_START);
        QCOMPARE(pk[1].cmd, C_BATCH_HEAD);
        QCOMPARE(taskOf(pk[1]), doc.taskCount());
        QCOMPARE(doc.taskCount(), quint64(2));
        QCOMPARE(pk.last().cmd, C_MARK_END);
        QCOMPARE(taskOf(pk.last()), quint64(2));
        QCOMPARE(u16At(pk.last(), 34), quint16(0xFFFF));
        // Between head and end there is nothing but vectors. With n of them pk holds n + 3 packets
        // and the build reports n + 2, since C_MARK_START is not part of its count.
        for (qsizetype i = 2; i < pk.size() - 1; ++i)
            QVERIFY(isVector(pk[i]));
        // What the build reported is what the card got: head to end.
        QCOMPARE(built.at(0).at(1).toLongLong(), qint64(pk.size() - 1));

        // Marks lie on the squares' outlines, within one DA step, and each
        // jump into marking ends with the 150 us jump delay.
        const Galvo* head = mc->correctedGalvo();
        const double daStep = head->fieldSizeX / 65535.0;
        int jumpsIntoMarks = 0;
        for (qsizetype i = 2; i < pk.size() - 1; ++i) {
            const mc_laser_op_t op = opOf(pk[i]);
            const double x = floatAt(pk[i], 8);
            const double y = floatAt(pk[i], 12);
            quint16 cx = 0;
            quint16 cy = 0;
            // Each point travels twice, in millimetres and as DA values. Mapping the first again
            // must give the second, with one step left for the rounding of millimetres to float.
            head->mapToDa16(x, y, cx, cy);
            QVERIFY(std::abs(int(cx) - int(u16At(pk[i], 20))) <= 1);
            QVERIFY(std::abs(int(cy) - int(u16At(pk[i], 22))) <= 1);
            if (op.laser_sw == 1) {
                // The first square is centred on the origin, so absolute values fold its four
                // sides into two tests: (5, 3) passes by x, (-2, -5) by y.
                const bool onFirst = (std::abs(std::abs(x) - 5) <= daStep && std::abs(y) <= 5 + daStep)
                                     || (std::abs(std::abs(y) - 5) <= daStep && std::abs(x) <= 5 + daStep);
                // Off centre, the second square needs its side lines at 10 and 14 and the box
                // around them: (12, 14) passes, (10, 30) is on a side line but outside the box.
                const bool onSecond = (std::abs(x - 10) <= daStep || std::abs(x - 14) <= daStep || std::abs(y - 10) <= daStep
                                       || std::abs(y - 14) <= daStep)
                                      && x >= 10 - daStep && x <= 14 + daStep && y >= 10 - daStep && y <= 14 + daStep;
                QVERIFY2(onFirst || onSecond, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            } else if (i + 1 < pk.size() - 1 && opOf(pk[i + 1]).laser_sw == 1) {
                // A dark packet followed by a lit one is the last of a jump, and two squares need
                // two of them. The bound in the condition keeps the end packet from being read as
                // a vector.
                ++jumpsIntoMarks;
                QCOMPARE(int(op.delay_us), 150);
            }
        }
        QCOMPARE(jumpsIntoMarks, 2);
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [](const QList<QVariant>& l) {
            return l.at(0).toString().contains(QStringLiteral("（首次创建）"));
        }));

        // The end packet has been written, but the card has not reported it.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(mc->operationState(), MarkController::OperationState::Busy);
        // The status now names C_MARK_END as the current command. That report, not the sending of
        // the end packet, is what ends the job and brings back Idle.
        peer->curCmd = C_MARK_END;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(mc->operationState(), MarkController::OperationState::Idle);
    }

    void endDwellIsOnePacketOfTheLongestDelay()
    {
        QVERIFY(connectPeer());
        MarkDocument doc;
        DocumentMarkParams params;
        // More than a 16-bit delay can hold: split up, 200000 us would take four packets. What is
        // expected is a single dark dwell of 65535 us right before the end packet.
        params.endTcUs = 200000;
        doc.setDocumentParams(params);
        SequenceTest::addRect(doc, QRectF(0, 0, 5, 5));
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        QTRY_VERIFY(peerGot(C_MARK_END));
        const QList<mc_inp_t> pk = jobPackets();
        const mc_inp_t dwell = pk[pk.size() - 2];
        QVERIFY(isVector(dwell));
        QCOMPARE(int(opOf(dwell).delay_us), 65535);
        QCOMPARE(int(opOf(dwell).laser_sw), 0);
        QCOMPARE(floatAt(dwell, 8), 0.0f);
        QCOMPARE(int(std::count_if(pk.cbegin(), pk.cend(), [](const mc_inp_t& p) {
                     return isVector(p) && opOf(p).delay_us == 65535;
                 })),
                 1);
    }

    // A job refused at its start leaves the link idle, never busy for a
    // moment, and the card untouched; one whose build gives nothing to mark
    // says so.
    void refusedSnapshotLeavesTheControllerIdle_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("nothingToMark");
        QTest::newRow("empty") << "empty" << true;
        QTest::newRow("locked") << "locked" << false;
        QTest::newRow("outline without a path") << "no path" << true;
        QTest::newRow("layer off") << "layer off" << true;
    }

    void refusedSnapshotLeavesTheControllerIdle()
    {
        QFETCH(QString, setup);
        QFETCH(bool, nothingToMark);
        QVERIFY(connectPeer());
        MarkDocument doc;
        if (setup == QLatin1String("locked")) {
            SequenceTest::addRect(doc, QRectF(0, 0, 5, 5));
            // The lock is taken on another thread, and join makes sure it is held before the start
            // is tried.
            std::thread([&doc] { doc.tryLock(); }).join();
        } else if (setup == QLatin1String("no path")) {
            doc.addObject(std::make_unique<TestObject>());
        } else if (setup == QLatin1String("layer off")) {
            SequenceTest::setLayer(doc, 2, SequenceTest::withRepeat(0));
            SequenceTest::addRect(doc, QRectF(0, 0, 5, 5), 2);
        }
        // A Busy taken back at once would not show in the final state; an empty list of state
        // signals rules it out.
        QSignalSpy states(mc.get(), &MarkController::operationStateChanged);
        QSignalSpy collected(mc.get(), &MarkController::markingDataCollected);
        QVERIFY(!mc->startMarkingAsync(&doc, MarkOptions()));
        QCOMPARE(mc->lastStartRefusal() == MarkController::StartRefusal::NothingToMark, nothingToMark);
        QCOMPARE(mc->operationState(), MarkController::OperationState::Idle);
        QVERIFY(states.isEmpty());
        QVERIFY(collected.isEmpty());
        // Status requests written after the refusal: nothing went before them.
        const qsizetype seen = peer->packets.size();
        // packets counts the status requests too, which commands leaves out. TCP keeps the order,
        // so once three more have come, whatever was written before them is here as well.
        QTRY_VERIFY(peer->packets.size() >= seen + 3);
        QVERIFY(jobPackets().isEmpty());
        // And the next start is accepted.
        MarkDocument next;
        SequenceTest::addRect(next, QRectF(0, 0, 5, 5));
        QVERIFY(mc->startMarkingAsync(&next, MarkOptions()));
        QVERIFY(mc->lastStartRefusal() == MarkController::StartRefusal::None);
    }

    void abortWithParkSendsStopStartAndParkOnly()
    {
        QVERIFY(connectPeer());
        MarkDocument doc;
        addManySquares(doc, 150);
        QSignalSpy failed(mc.get(), &MarkController::markingBuildFailed);
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        // Past 1000 packets the job is in full flow, and with some 2.4 million to build it cannot
        // be finished, so the abort meets a running build.
        QTRY_VERIFY(peer->commands().size() > 1000);
        QVERIFY(mc->buildRunning.load());
        mc->abortMarkingAndPark();
        QCOMPARE(mc->operationState(), MarkController::OperationState::Idle);
        QTRY_VERIFY(peerGot(STOP_INBUF));
        QTest::qWait(300); // the aborted build's own report comes and goes
        const QList<mc_inp_t> pk = jobPackets();
        const qsizetype stop = lastIndexOf(pk, C_STOP);
        QVERIFY(stop > 0);
        // C_STOP, C_MARK_START and STOP_INBUF are the last three packets, so not one vector of the
        // aborted job slips in after the stop. An abort that was asked for is no failure either,
        // hence the empty failed spy.
        QCOMPARE(pk.size() - stop, 3);
        QCOMPARE(pk[stop + 1].cmd, C_MARK_START);
        QCOMPARE(pk[stop + 2].cmd, STOP_INBUF);
        quint16 px = 0;
        quint16 py = 0;
        mc->correctedGalvo()->mapToDa16(mc->correctedGalvo()->parkX, mc->correctedGalvo()->parkY, px, py);
        QCOMPARE(u16At(pk[stop + 2], 30), px);
        QCOMPARE(u16At(pk[stop + 2], 32), py);
        QCOMPARE(u16At(pk[stop + 2], 34), quint16(0xFFFF));
        QVERIFY(failed.isEmpty());
    }

    void nextJobStartedAtOnceGetsNothingOfTheAbortedOne()
    {
        QVERIFY(connectPeer());
        MarkDocument big;
        addManySquares(big, 150);
        CommandExecutor exec(&big, nullptr);
        exec.incrementTaskCount();
        QSignalSpy built(mc.get(), &MarkController::markingBuildFinished);
        QSignalSpy failed(mc.get(), &MarkController::markingBuildFailed);
        QSignalSpy logs(mc.get(), &TcpMarkController::logMessage);
        QVERIFY(mc->startMarkingAsync(&big, MarkOptions()));
        QTRY_VERIFY(peer->commands().size() > 1000);
        // The abort is followed by the sync to Idle and only then by the next start. The first
        // build may still be winding down at that point, yet neither its packets nor its report
        // may turn up in the second job. The task numbers, 1 and 7, tell the two apart.
        mc->abortMarking();
        mc->syncOperationIdleFromCoordinator();

        MarkDocument small;
        CommandExecutor exec2(&small, nullptr);
        for (int i = 0; i < 7; ++i)
            exec2.incrementTaskCount();
        SequenceTest::addRect(small, QRectF(0, 0, 3, 3));
        QVERIFY(mc->startMarkingAsync(&small, MarkOptions()));
        QTRY_COMPARE(built.count(), 1);
        QTRY_VERIFY(peerGot(C_MARK_END));
        QTest::qWait(200);
        QVERIFY(failed.isEmpty());
        QCOMPARE(built.count(), 1);

        const QList<mc_inp_t> pk = jobPackets();
        const qsizetype stop = lastIndexOf(pk, C_STOP);
        QVERIFY(stop > 0);
        QCOMPARE(pk[stop + 1].cmd, C_MARK_START);
        QCOMPARE(pk[stop + 2].cmd, C_BATCH_HEAD);
        QCOMPARE(taskOf(pk[stop + 2]), quint64(7));
        QCOMPARE(pk.last().cmd, C_MARK_END);
        QCOMPARE(taskOf(pk.last()), quint64(7));
        // The stop, all before it and the new C_MARK_START do not count: with the stop at index
        // 1200 and 1500 packets in all, the build reports 298, head and end included.
        QCOMPARE(built.at(0).at(1).toLongLong(), qint64(pk.size() - stop - 2));
        // 3 x 3 mm square: every mark of the second job lies inside it.
        for (qsizetype i = stop + 3; i < pk.size() - 1; ++i) {
            QVERIFY(isVector(pk[i]));
            if (opOf(pk[i]).laser_sw == 1)
                QVERIFY(floatAt(pk[i], 8) >= -0.01f && floatAt(pk[i], 8) <= 3.01f);
        }
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [](const QList<QVariant>& l) {
            return l.at(0).toString().contains(QStringLiteral("（复用线程）"));
        }));
    }

    void droppedLinkFailsTheWaitingBuild()
    {
        QVERIFY(connectPeer());
        peer->freeNodes = 0; // the card takes nothing: the queue fills up
        MarkDocument doc;
        addManySquares(doc, 60);
        QSignalSpy failed(mc.get(), &MarkController::markingBuildFailed);
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        // With more than the limit queued the build stands still and waits for room, the state in
        // which the loss of the link has to reach it.
        QTRY_VERIFY(mc->bufferedPackets() > AsyncBuildWorker::kBackPressureLimit);
        QVERIFY(mc->buildRunning.load());
        MarkSequence::Segment params;
        QVERIFY(!mc->sendJump(QPointF(), QPointF(1, 1), params)); // no single steps during a build
        // Destroying the peer closes its end of the link. The waiting build has to give up, with
        // one failure and not a silent stop.
        peer.reset();
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("构建中止：与下位机的连接已断开"));
        QVERIFY(!mc->buildRunning.load());
    }

    // A card that takes nothing holds the build back from its first 200000
    // packets on; the job's time is reported all the same, as the sequence
    // builder computes it for the whole job, while the build still waits.
    void heldBackBuildReportsTheJobsTimeAhead()
    {
        QVERIFY(connectPeer());
        peer->freeNodes = 0;
        MarkDocument doc;
        addManySquares(doc, 60);
        QSignalSpy estimated(mc.get(), &MarkController::markingTimeEstimated);
        QSignalSpy built(mc.get(), &MarkController::markingBuildFinished);
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        QTRY_COMPARE(estimated.count(), 1);
        QVERIFY(mc->buildRunning.load());
        QVERIFY(mc->bufferedPackets() > AsyncBuildWorker::kBackPressureLimit);
        QCOMPARE(built.count(), 0);

        // The expected time comes from running the builder here to its end. It is given the park
        // position as its start, because the total can depend on where the first jump begins.
        MarkSequence::ChunkedBuilderOptions options;
        options.startPos = QPointF(mc->correctedGalvo()->parkX, mc->correctedGalvo()->parkY);
        MarkSequence::ChunkedBuilder whole(&doc, options);
        while (whole.processChunk(20)) {
        }
        const qint64 totalMs = whole.finalize().totalMs;
        QVERIFY(totalMs > 0);
        QCOMPARE(estimated.first().at(0).toLongLong(), totalMs);
        mc->abortMarking();
        QTRY_VERIFY(!mc->buildRunning.load());
        QCOMPARE(estimated.count(), 1);
    }

    void singleStepsWaitForTheBuild()
    {
        // A card that never answers: its free nodes stay unknown, so only the
        // running build can hold the single steps back.
        peer = std::make_unique<TestCardPeer>();
        // connectTo would time out with this card, as it waits for free nodes to be known; the
        // test therefore connects by hand and waits for the link only.
        peer->answering = false;
        mc = std::make_unique<TcpMarkController>();
        mc->connectToDevice(QStringLiteral("127.0.0.1"), peer->port());
        QTRY_COMPARE(mc->connectionState(), MarkController::ConnectionState::Connected);
        MarkDocument doc;
        addManySquares(doc, 60);
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        QTRY_VERIFY(mc->bufferedPackets() > AsyncBuildWorker::kBackPressureLimit);
        QVERIFY(mc->buildRunning.load());
        // True in spite of the full queue, as the free nodes are unknown, so the refusals below
        // can only come from the running build. After the abort and the sync the same jump is
        // accepted.
        QVERIFY(mc->canAcceptMoreData());
        MarkSequence::Segment params;
        QVERIFY(!mc->sendJump(QPointF(), QPointF(1, 1), params));
        QVERIFY(!mc->sendMark(QPointF(), QPointF(1, 1), params));
        QVERIFY(!mc->sendDot(QPointF(1, 1), params));
        QVERIFY(!mc->sendDelay(10));
        mc->abortMarking();
        mc->syncOperationIdleFromCoordinator();
        QVERIFY(mc->sendJump(QPointF(), QPointF(1, 1), params));
    }

    void testFrameOfTwoLines()
    {
        QVERIFY(connectPeer());
        QSignalSpy logs(mc.get(), &TcpMarkController::logMessage);
        MarkSequence::Segment params;
        params.speed = 500.0;
        // 18 mm at 500 mm/s take 36 ms, and 3600 vectors make that one every 10 us. The log counts
        // 3602 because two more packets are no vectors, C_MARK_END being one of them.
        mc->sendTestFrame({{QPointF(0, 0), QPointF(10, 0)}, {QPointF(10, 0), QPointF(10, 8)}}, params, true);
        QCOMPARE(mc->operationState(), MarkController::OperationState::Busy);
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [](const QList<QVariant>& l) {
            return l.at(0).toString() == QStringLiteral("[TCP] ▶ 测试帧入队：2 段，共 3602 包（带校正）");
        }));
        QTRY_VERIFY(peerGot(C_MARK_END));
        const QList<mc_inp_t> pk = jobPackets();
        const int marks = int(std::count_if(pk.cbegin(), pk.cend(),
                                            [](const mc_inp_t& p) { return isVector(p) && opOf(p).laser_sw == 1; }));
        const int vectors = int(std::count_if(pk.cbegin(), pk.cend(), isVector));
        QCOMPARE(marks, 3600);
        QCOMPARE(vectors, 3600); // shared end points: no jump
    }

    void markingFinishedOnlyAfterTheCardRanTheJob()
    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = 100000;
        sim = std::make_unique<CardSimThread>(c);
        QVERIFY(sim->start());
        QVERIFY(connectTo(sim->port()));
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20)); // 8000 packets, 80 ms on the card
        QSignalSpy built(mc.get(), &MarkController::markingBuildFinished);
        qint64 executedAtFinish = -1;
        qint64 endedAtFinish = -1;
        // The counters are read inside the signal, so they show what the card had done at the
        // moment the controller called the job finished. Read later, they could not tell an early
        // signal from a timely one.
        connect(mc.get(), &MarkController::markingFinished, this, [&] {
            const CardSimulator::Counters k = sim->simulator()->counters();
            executedAtFinish = k.packetsExecuted;
            endedAtFinish = k.jobsEnded;
        });
        QVERIFY(mc->startMarkingAsync(&doc, MarkOptions()));
        QTRY_VERIFY(endedAtFinish >= 0);
        QCOMPARE(built.count(), 1);
        QCOMPARE(endedAtFinish, qint64(1));
        // The build's count takes in the head and the end packet; one packet of slack is left
        // between it and what the card had executed.
        QVERIFY(executedAtFinish >= built.at(0).at(1).toLongLong() - 1);
        QCOMPARE(mc->operationState(), MarkController::OperationState::Idle);
    }
};

QTEST_GUILESS_MAIN(TstMarkJob)
#include "tst_markjob.moc"
