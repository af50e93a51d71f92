// Job start and abort, and the synchronous operations (a ready-built
// sequence, single steps, test frames) of the TCP controller.

#include "controller/tcpmarkcontroller.h"

#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "sequence/asyncbuildworker.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace {

// The build's slices on the window's thread, until its first segment: short,
// so a start holds the window up no longer than the first object takes.
constexpr int kFirstSegmentSliceMs = 1;

// Value-initialised, so every byte not set here goes out as zero. The payload fills the first 8
// bytes of data in host byte order; callers that need a park block write it afterwards.
mc_inp_t commandPacket(quint16 cmd, quint16 cdn, quint64 payload = 0)
{
    mc_inp_t p{};
    p.cmd = cmd;
    p.cdn = cdn;
    std::memcpy(p.data, &payload, sizeof payload);
    return p;
}

// Red-light mode of a single dot or dwell: the guide laser only, the delay kept.
void guideOnly(mc_laser_op_t& op)
{
    op.Q_sw = 0;
    op.laser_sw = 0;
    op.laser_online_sw = 0;
    op.red_guide_sw = 1;
}

// The park target and step a packet's park block carries, for the logs.
struct ParkArgs
{
    quint16 x = 0;
    quint16 y = 0;
    double step = 0.0;
};

// Reads the block back from the finished packet, so the logs show the values being sent rather
// than a second calculation. x sits at byte 22, y at 24 and the step at 28; bytes 26 and 27 are
// skipped.
ParkArgs parkArgs(const mc_inp_t& packet)
{
    ParkArgs a;
    // The packet holds the step as a 4-byte float, so it is copied into a float first; copying
    // straight into the double would mix in the bytes behind it.
    float step = 0.0f;
    std::memcpy(&a.x, packet.data + 22, sizeof a.x);
    std::memcpy(&a.y, packet.data + 24, sizeof a.y);
    std::memcpy(&step, packet.data + 28, sizeof step);
    a.step = double(step);
    return a;
}

} // namespace

// Two conditions, because an abort clears buildRunning at once while doBuild may still be working
// on its thread. The count drops only when that build reports, so after an abort this stays true
// until onBuildFinished or onBuildFailed has run.
bool TcpMarkController::buildInUse() const
{
    return buildRunning.load() || m_buildsOutstanding > 0;
}

// Clears only the laser half of the pen. The position is left alone, so a caller starting a new
// run sets m_penPos itself.
void TcpMarkController::resetPenLaser()
{
    m_penLaserOn = false;
    m_penLastOp = mc_laser_op_t{};
}

// sendTestFrame raises the flag around its encoding loop. Batch openings and park blocks do not
// come through here; they read m_galvo directly.
const Galvo* TcpMarkController::selectedHead() const
{
    return m_useUncorrected ? m_rawGalvo.get() : m_galvo.get();
}

// The count moves even without a worker, since the build's reports are compared with it too.
// Telling the worker the new number is what makes it refuse packets that still carry the old one.
void TcpMarkController::retireJob()
{
    ++m_jobGeneration;
    if (socketWorker)
        socketWorker->setAcceptedGeneration(m_jobGeneration);
}

void TcpMarkController::stopBuildThread()
{
    if (!buildThread)
        return;
    if (buildWorker)
        buildWorker->requestAbort();
    retireJob();
    // quit() only ends the event loop, so a running doBuild has to return first; the abort request
    // above is what shortens the wait. The worker is deleted after wait(), when its thread can no
    // longer be executing it. The thread object stays, owned by the controller.
    buildThread->quit();
    buildThread->wait();
    delete buildWorker;
    buildWorker = nullptr;
}

// Call it after clearQueues(), as the three job starters do, or the opening would be dropped with
// the old packets. Task number 0 is used for previews, ready-built sequences and test frames.
void TcpMarkController::queueBatchOpening(quint64 taskNo)
{
    const quint16 cdn = m_galvo->cdn;
    socketWorker->enqueueUrgent(commandPacket(C_MARK_START, cdn));
    socketWorker->enqueueMark(commandPacket(C_BATCH_HEAD, cdn, taskNo));
}

// The park block comes from the corrected head even when a test frame was encoded without
// correction. endQueued is set after the packet has been handed over, so the flag does not run
// ahead of it.
void TcpMarkController::queueParkedEnd(const QString& what)
{
    mc_inp_t end = commandPacket(C_MARK_END, m_galvo->cdn);
    fillParkOperator(end, m_galvo.get());
    const ParkArgs pa = parkArgs(end);
    emit logMessage(QStringLiteral("[TCP] %1C_MARK_END 带 park 参数：DA(%2, %3)，delta = %4 DA/10μs")
                        .arg(what)
                        .arg(pa.x)
                        .arg(pa.y)
                        .arg(pa.step, 0, 'f', 3));
    socketWorker->enqueueMark(end);
    socketWorker->endQueued = true;
}

bool TcpMarkController::readyToStart()
{
    if (connectionState() != ConnectionState::Connected) {
        emit logMessage(QStringLiteral("[TCP] 开始打标失败：未连接"));
        return false;
    }
    if (operationState() != OperationState::Idle) {
        emit logMessage(QStringLiteral("[TCP] 开始打标失败：非空闲"));
        return false;
    }
    return true;
}

// ---- asynchronous job ----

bool TcpMarkController::startMarkingAsync(MarkDocument* doc, const MarkOptions& options)
{
    // Clears the reason left by an earlier attempt. Only the "nothing to mark" exits below set a
    // new one; the other refusals leave None.
    setStartRefusal(StartRefusal::None);
    if (!doc || !socketWorker)
        return false;
    if (!readyToStart())
        return false;
    // Only the flag is tested, not m_buildsOutstanding: an aborted build that has not reported yet
    // does not block a new start, because the new job waits behind it in the build thread's event
    // queue.
    if (buildRunning.load()) {
        emit logMessage(QStringLiteral("[TCP] 已有分片构建在进行中"));
        return false;
    }
    emit logMessage(QStringLiteral("[TCP·Trace] startMarkingAsync: opState=%1").arg(int(operationState())));
    m_redLight = options.redGuide;

    // Busy only once the job is taken: a start refused below shows no busy
    // state to anyone.
    MarkSequence::ChunkedBuilderOptions so;
    so.filterIds = options.filterIds;
    so.borderPreview = options.borderPreview;
    so.redGuide = options.redGuide;
    so.docTransform = options.docTransform;
    MarkSequence::SnapshotBundle bundle = MarkSequence::ChunkedBuilder::prepareSnapshots(doc, so);
    if (!bundle.ok) {
        emit logMessage(QStringLiteral("[TCP] ❌ 快照生成失败：%1").arg(bundle.error));
        emit errorOccurred(QStringLiteral("[TCP] 快照生成失败：%1").arg(bundle.error));
        return false;
    }
    // An empty selection is not treated as an error: it is reported through the start refusal and
    // the log, whereas a failed snapshot also emits errorOccurred.
    if (bundle.snapshots.isEmpty()) {
        emit logMessage(QStringLiteral("[TCP] ⚠ 快照为空（无可打标对象），取消打标"));
        setStartRefusal(StartRefusal::NothingToMark);
        return false;
    }
    // Built here as far as its first segment, before anything goes to the
    // card: whether a job marks anything is the build's own answer, and the
    // build thread goes on from there.
    std::shared_ptr<MarkSequence::ChunkedBuilder> builder =
        AsyncBuildWorker::makeBuilder(bundle, options, m_galvo.get());
    // An invalid bundle skips the trial and travels on with its builder. A false result means the
    // whole build gave no segment, and the start is refused while the state is still Idle and the
    // card's queue untouched.
    try {
        if (!builder->invalidBundle && !builder->buildFirstSegment(kFirstSegmentSliceMs)) {
            emit logMessage(QStringLiteral("[TCP] ⚠ 构建未产生任何打标段，取消打标"));
            setStartRefusal(StartRefusal::NothingToMark);
            return false;
        }
    } catch (const std::exception&) {
        // The build thread builds it again from the bundle and reports the failure.
        builder.reset();
    }
    // From here on the job is taken: there is no further refusal, and both the reuse path and the
    // first-time path return true.
    setOperationState(OperationState::Busy);
    const bool preview = options.redGuide || options.borderPreview;
    const quint64 taskNo = preview ? 0 : doc->taskCount();
    emit markingDataCollected();
    emit logMessage(QStringLiteral("[TCP] ✅ 快照生成完成：%1 个对象，taskCounter=%2%3")
                        .arg(bundle.snapshots.size())
                        .arg(taskNo)
                        .arg(preview ? QStringLiteral("（红光/边框不占计数）") : QString()));

    // The new generation first: whatever an earlier build still appends is
    // refused from here on, so clearing the queue below really empties it.
    const quint64 generation = ++m_jobGeneration;
    socketWorker->setAcceptedGeneration(generation);
    socketWorker->endQueued = false;
    socketWorker->markingStartedSent = false;
    resetPenLaser();
    socketWorker->testFrameRun = false;
    socketWorker->previewRun = options.redGuide;
    // packetsSent runs on across jobs, so its value now serves as this job's zero: with 50000 sent
    // before, a reading of 50120 means 120 packets since the start. The total is not known yet and
    // stays 0.
    socketWorker->progressBase = socketWorker->packetsSent.load();
    socketWorker->jobTotalPackets = 0;
    socketWorker->clearQueues();

    // The batch head takes only the low 32 bits of the task number, so 4294967297 would go out as
    // 1. The build worker is given the number unshortened.
    queueBatchOpening(quint64(quint32(taskNo)));
    resetPenLaser();
    m_penPos = QPointF(m_galvo->parkX, m_galvo->parkY);

    // Both go up before the build is posted or started, so the laser model counts as in use before
    // the build thread can read it. Each posted doBuild is matched by one decrement in its
    // finished or failed report.
    buildRunning = true;
    ++m_buildsOutstanding;
    Laser* laser = m_laserTemplate.get();
    if (buildWorker) {
        // The head is copied here, on the GUI thread, where its settings change.
        std::shared_ptr<const Galvo> head(GalvoFactory::copyOf(*m_galvo));
        // Local copies of the members: the lambda runs on the build thread and must not read the
        // controller's fields there.
        BitmapToVectorHook* w = buildWorker;
        TcpWorker* sw = socketWorker;
        // Held by shared pointer so that copying the lambda does not copy the snapshots, and so
        // that the bundle can still be moved out although the captures are const. With a builder
        // at hand the bundle is left empty, since the builder carries the work on.
        auto shared = std::make_shared<MarkSequence::SnapshotBundle>(builder ? MarkSequence::SnapshotBundle()
                                                                             : std::move(bundle));
        // Runs on the build thread, once any earlier doBuild has returned to the event loop, so
        // the job is not swapped under a running build.
        QMetaObject::invokeMethod(
            w,
            [w, doc, options, laser, head, sw, generation, shared, builder, taskNo] {
                w->setJob(doc, options, laser, head.get(), sw, generation);
                if (builder)
                    w->setPendingBuilder(builder);
                else
                    w->setPendingBundle(std::move(*shared));
                w->setTaskNumber(taskNo);
            },
            Qt::QueuedConnection);
        // Posted after the setup call to the same object; Qt delivers queued calls to one receiver
        // in posting order, so doBuild finds the new job in place. Swapping the two would build
        // with the previous job's data.
        QMetaObject::invokeMethod(w, "doBuild", Qt::QueuedConnection);
        emit logMessage(QStringLiteral("[TCP] ▶ 开始分片构建打标（独立线程（复用线程））"));
        return true;
    }

    buildThread = new QThread(this);
    buildThread->setObjectName(QStringLiteral("MarkBuildThread"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. stopBuildThread therefore deletes it by hand.
    buildWorker = new BitmapToVectorHook(doc, options, laser, m_galvo.get(), socketWorker, generation);
    buildWorker->moveToThread(buildThread);
    // started fires when the thread starts, so this connection launches only the first job. Later
    // jobs find the thread running and call doBuild through the queue above.
    connect(buildThread, &QThread::started, buildWorker, &AsyncBuildWorker::doBuild);
    // The controller lives on the GUI thread and the worker on the build thread, so these reports
    // arrive queued on the GUI thread. That is why the generation and the outstanding count need
    // no lock.
    connect(buildWorker, &AsyncBuildWorker::finished, this, &TcpMarkController::onBuildFinished);
    connect(buildWorker, &AsyncBuildWorker::failed, this, &TcpMarkController::onBuildFailed);
    connect(buildWorker, &AsyncBuildWorker::estimated, this, &TcpMarkController::onBuildEstimated);
    if (builder)
        buildWorker->setPendingBuilder(std::move(builder));
    else
        buildWorker->setPendingBundle(std::move(bundle));
    buildWorker->setTaskNumber(taskNo);
    emit logMessage(QStringLiteral("[TCP] ▶ 开始分片构建打标（独立线程（首次创建））"));
    // Last on purpose: the setters above are direct calls from the GUI thread and would race with
    // doBuild if the thread were already running.
    buildThread->start();
    return true;
}

void TcpMarkController::onBuildFinished(quint64 generation, qlonglong totalMs, qlonglong totalPackets)
{
    // Counted down before the generation check, since a retired build has also stopped reading the
    // shared models. Example: job 4 is aborted (generation 5) and a new one starts as 6; the late
    // report with 4 only lowers the count and leaves job 6 alone.
    --m_buildsOutstanding;
    if (generation != m_jobGeneration || !buildRunning.load()) {
        // A retired job: its report says nothing about the current one.
        applyDeferredModelChanges();
        return;
    }
    // Cleared before the deferred changes are applied, because a build still flagged as running
    // would hold them back.
    buildRunning = false;
    applyDeferredModelChanges();
    emit markingBuildFinished(totalMs, totalPackets);
}

// An estimate arrives while the build goes on, so it leaves the outstanding count alone; one from
// a retired job is dropped.
void TcpMarkController::onBuildEstimated(quint64 generation, qlonglong totalMs)
{
    if (generation == m_jobGeneration && buildRunning.load())
        emit markingTimeEstimated(totalMs);
}

void TcpMarkController::onBuildFailed(quint64 generation, const QString& reason)
{
    // Same bookkeeping as in onBuildFinished: a retired build's failure is neither shown to the
    // user nor allowed to stop the job that replaced it.
    --m_buildsOutstanding;
    if (generation != m_jobGeneration || !buildRunning.load()) {
        applyDeferredModelChanges();
        return;
    }
    buildRunning = false;
    applyDeferredModelChanges();
    handleStartMarkFailure(reason, true);
}

void TcpMarkController::handleStartMarkFailure(const QString& reason, bool emitBuildSignals)
{
    if (buildWorker)
        buildWorker->requestAbort();
    retireJob();
    if (socketWorker)
        socketWorker->endQueued = false;
    emit logMessage(QStringLiteral("[TCP] ❌ 打标启动失败：%1").arg(reason));
    emit errorOccurred(QStringLiteral("[TCP] 打标启动失败：%1").arg(reason));
    // True for a failed asynchronous build, whose listeners wait for a build result and get an
    // empty finish followed by the reason. startMarking passes false, as it has no build thread
    // running.
    if (emitBuildSignals) {
        emit markingBuildFinished(0, 0);
        emit markingBuildFailed(reason);
    }
    // Returns only after the socket thread has run doAbortMark. Calling this from the socket
    // thread itself would deadlock; the same holds for the other blocking calls below.
    if (socketWorker)
        QMetaObject::invokeMethod(socketWorker, "doAbortMark", Qt::BlockingQueuedConnection);
}

void TcpMarkController::abortMarking()
{
    if (!socketWorker)
        return;
    m_redLight = false;
    socketWorker->endQueued = false;
    if (buildWorker)
        buildWorker->requestAbort();
    retireJob();
    // Reads and clears the flag in one step, so the message appears only when a build was really
    // running.
    if (buildRunning.exchange(false))
        emit logMessage(QStringLiteral("[TCP] 分片构建已请求中止（线程保留，等待下一轮）"));
    // The aborted build may still be unwinding and reading the models; its late report calls this
    // again, so a change that has to wait now is not lost.
    applyDeferredModelChanges();
    cleanupAfterAbort(QStringLiteral("用户请求中止"));
    QMetaObject::invokeMethod(socketWorker, "doAbortMark", Qt::BlockingQueuedConnection);
    emit logMessage(QStringLiteral("[TCP] 请求中止打标"));
}

void TcpMarkController::abort()
{
    if (!socketWorker)
        return;
    m_redLight = false;
    if (buildWorker)
        buildWorker->requestAbort();
    retireJob();
    if (buildRunning.exchange(false))
        emit logMessage(QStringLiteral("[TCP] 强制中止：构建忙标志已清（线程保留）"));
    applyDeferredModelChanges();
    socketWorker->endQueued = false;
    cleanupAfterAbort(QStringLiteral("用户强制中止"));
    QMetaObject::invokeMethod(socketWorker, "doAbortMark", Qt::BlockingQueuedConnection);
    // Unlike abortMarking, this one leaves the state Idle itself, whatever doAbortMark has done
    // with it.
    if (operationState() != OperationState::Idle)
        setOperationState(OperationState::Idle);
    emit logMessage(QStringLiteral("[TCP] 已中止打标（abort）"));
}

void TcpMarkController::abortMarkingAndPark()
{
    if (!socketWorker)
        return;
    QElapsedTimer took;
    took.start();
    m_redLight = false;
    socketWorker->endQueued = false;
    // Comes before the park packets because it blocks until the worker has carried out the abort;
    // queued earlier, they would stand in the queue while that abort was still to come.
    abortMarking();
    if (buildWorker) {
        buildWorker->requestAbort();
        emit logMessage(QStringLiteral("[TCP] 优雅中止：构建线程已请求中止"));
    }
    if (!workerConnected()) {
        emit logMessage(QStringLiteral("[TCP] 优雅中止：未连接，STOP 已发但归位跳过"));
        setOperationState(OperationState::Idle);
        return;
    }
    const quint16 cdn = m_galvo->cdn;
    // The card gets a start command as for a job, but no batch head, so the park move carries no
    // task number.
    socketWorker->enqueueUrgent(commandPacket(C_MARK_START, cdn));
    mc_inp_t park = commandPacket(STOP_INBUF, cdn);
    fillParkOperator(park, m_galvo.get());
    const ParkArgs pa = parkArgs(park);
    emit logMessage(QStringLiteral("[TCP] STOP_INBUF 归位参数：目标 DA(%1, %2)，delta = %3 DA/10μs（%4 mm/s）")
                        .arg(pa.x)
                        .arg(pa.y)
                        .arg(pa.step, 0, 'f', 3)
                        .arg(m_galvo->parkSpeed, 0, 'f', 0));
    socketWorker->enqueueMark(park);
    m_penPos = QPointF(m_galvo->parkX, m_galvo->parkY);
    setOperationState(OperationState::Idle);
    const quint64 dispatched = socketWorker->dispatchedTaskNo.load();
    const quint64 executed = socketWorker->executedTaskNo.load();
    // The comparison guards the unsigned subtraction: 12 dispatched and 10 executed gives 2
    // pending, while 10 dispatched and 12 executed gives 0 instead of wrapping to a huge number.
    emit logMessage(QStringLiteral("[TCP] [TaskCounter] 中止统计：dispatched=%1, executed=%2, pending=%3")
                        .arg(dispatched)
                        .arg(executed)
                        .arg(executed < dispatched ? dispatched - executed : 0));
    emit logMessage(QStringLiteral("[TCP] 优雅中止完成（耗时 %1 ms），归位由下位机 STOP_INBUF 执行").arg(took.elapsed()));
}

// Changes the state only: nothing is sent to the card, and neither the queues nor the job
// generation are touched.
void TcpMarkController::syncOperationIdleFromCoordinator()
{
    if (operationState() == OperationState::Idle)
        return;
    setOperationState(OperationState::Idle);
    emit logMessage(QStringLiteral("[TCP] [AbortSync] 协调器强制同步 OpIdle"));
}

// ---- synchronous marking ----

void TcpMarkController::encodeSegmentToBuffer(const MarkSequence::Segment& seg, bool offAtEnd)
{
    if (!socketWorker)
        return;
    // No generation and no room wait are passed, so the segment is queued whole or not at all. The
    // pen fields go in by reference and carry position and laser state on to the next call.
    encodeSegmentToWorker(seg, m_laserTemplate.get(), selectedHead(), m_redLight, socketWorker, m_penPos,
                          m_penLaserOn, offAtEnd, seg.simpleMode, &m_penLastOp, AuxHook());
}

void TcpMarkController::encodeDotToBuffer(const MarkSequence::Segment& seg)
{
    if (!socketWorker)
        return;
    encodeDotToWorker(seg, m_laserTemplate.get(), selectedHead(), m_redLight, socketWorker, m_penPos, m_penLaserOn,
                      seg.simpleMode, &m_penLastOp);
}

bool TcpMarkController::startMarking(const MarkSequence::Sequence& seq)
{
    if (!socketWorker)
        return false;
    if (!readyToStart())
        return false;
    if (seq.segments.isEmpty()) {
        emit logMessage(QStringLiteral("[TCP] 开始打标失败：序列为空"));
        return false;
    }
    // A subclass can refuse the job here, before the state or the queues have changed.
    if (!prepareMark()) {
        emit logMessage(QStringLiteral("[TCP] prepareMark 拒绝，取消打标"));
        return false;
    }
    setOperationState(OperationState::Busy);
    socketWorker->endQueued = false;
    resetPenLaser();
    try {
        socketWorker->testFrameRun = false;
        socketWorker->previewRun = m_redLight;
        socketWorker->progressBase = socketWorker->packetsSent.load();
        socketWorker->jobTotalPackets = 0;
        socketWorker->clearQueues();
        queueBatchOpening(0);
        resetPenLaser();
        m_penPos = QPointF(m_galvo->parkX, m_galvo->parkY);
        const qsizetype n = seq.segments.size();
        for (qsizetype k = 0; k < n; ++k) {
            const MarkSequence::Segment& seg = seq.segments[k];
            // The laser stays on between marks that follow each other and goes off before a jump,
            // an auxiliary segment or the end. For mark, mark, jump, mark the values are false,
            // true, false, true. Testing for the last index first keeps k + 1 inside the list.
            const bool offAtEnd =
                k == n - 1 || seq.segments[k + 1].isJump || seq.segments[k + 1].isAuxiliary;
            if (seg.isDot)
                encodeDotToBuffer(seg);
            else
                encodeSegmentToBuffer(seg, offAtEnd);
        }
        queueParkedEnd(QString());
        // Read after the end packet is queued; until this point jobTotalPackets stays 0, although
        // the worker may already be sending.
        const qint64 total = socketWorker->jobPacketCount();
        socketWorker->jobTotalPackets = total;
        emit logMessage(QStringLiteral("[TCP] ▶ 开始打标：%1 段，共 %2 包，预计 %3 ms").arg(n).arg(total).arg(seq.totalMs));
        return true;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first to give the
        // plainer out-of-memory text.
        handleStartMarkFailure(QStringLiteral("内存不足（编码阶段）"), false);
    } catch (const std::exception& e) {
        handleStartMarkFailure(QString::fromUtf8(e.what()), false);
    }
    return false;
}

bool TcpMarkController::singleStepAllowed() const
{
    if (connectionState() != ConnectionState::Connected)
        return false;
    const OperationState op = operationState();
    // Busy is accepted too, so a series of steps can go on while earlier ones are being worked
    // off.
    if (op != OperationState::Idle && op != OperationState::Busy)
        return false;
    // The build thread writes the same queue with its own pen.
    if (buildRunning.load())
        return false;
    return canAcceptMoreData();
}

bool TcpMarkController::sendJump(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg)
{
    Q_UNUSED(from); // a jump starts from the pen
    if (!singleStepAllowed())
        return false;
    MarkSequence::Segment s = seg;
    s.start = from;
    s.end = to;
    s.isJump = true;
    encodeSegmentToBuffer(s, true);
    // Tells whether another step may follow. A false can thus mean that this step was refused or
    // that it was queued and the queue is now full enough.
    return canAcceptMoreData();
}

bool TcpMarkController::sendMark(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg)
{
    if (!singleStepAllowed())
        return false;
    MarkSequence::Segment s = seg;
    s.start = from;
    s.end = to;
    s.isJump = false;
    // A single step does not know what comes next, so the laser is switched off at its end.
    encodeSegmentToBuffer(s, true);
    return canAcceptMoreData();
}

bool TcpMarkController::sendDot(const QPointF& pos, const MarkSequence::Segment& seg)
{
    // The worker is tested here because this method queues its packet directly; sendJump and
    // sendMark leave that test to the encoder wrappers.
    if (!socketWorker || !singleStepAllowed())
        return false;
    // Red light overrides both the application setting and the segment's own simple mode.
    const bool simple = m_redLight ? false : (AppSettings::instance()->simpleMarkMode() || seg.simpleMode);
    mc_laser_op_t op = m_laserTemplate->makeDotOp(seg, m_penLaserOn, simple);
    if (m_redLight)
        guideOnly(op);
    socketWorker->enqueueMark(makeVectorPacket(pos, selectedHead(), op));
    m_penLaserOn = m_redLight ? false : laserOnAfter(op);
    m_penLastOp = op;
    m_penPos = pos;
    return canAcceptMoreData();
}

bool TcpMarkController::sendDelay(int us)
{
    if (!socketWorker || !singleStepAllowed())
        return false;
    mc_laser_op_t op = m_laserTemplate->makeDelayOp(us, &m_penLastOp);
    if (m_redLight)
        guideOnly(op);
    mc_inp_t pk = makeVectorPacket(m_penPos, selectedHead(), op);
    std::memset(pk.data, 0, 8); // a dwell carries channel codes only
    socketWorker->enqueueMark(pk);
    // The pen position is not updated, since a dwell does not move the scanner; the operation is
    // kept because the next delay is derived from it.
    m_penLaserOn = m_redLight ? false : laserOnAfter(op);
    m_penLastOp = op;
    return canAcceptMoreData();
}

void TcpMarkController::sendTestFrame(const QList<std::pair<QPointF, QPointF>>& lines,
                                      const MarkSequence::Segment& params, bool withCorrection)
{
    if (!socketWorker)
        return;
    socketWorker->testFrameRun = true;
    socketWorker->previewRun = false;
    socketWorker->endQueued = false;
    resetPenLaser();
    socketWorker->clearQueues();
    setOperationState(OperationState::Busy);
    queueBatchOpening(0);
    // Used for the log only. Two lines of 2.3 mm at 1000 mm/s give 2 + 230 + 230 = 462. A
    // zero-length line counts as 1, and the jumps between lines are left out, so the queued number
    // can be higher.
    qint64 estimate = 2;
    for (const auto& line : lines) {
        const QPointF d = line.second - line.first;
        estimate += std::max<qint64>(1, stepCount(std::hypot(d.x(), d.y()), params.speed));
    }
    resetPenLaser();
    m_penPos = QPointF(0, 0);

    try {
        // Holds for the encoding loop only. Both the failure branch and the normal path reset it,
        // otherwise later single steps would go through the uncorrected head.
        m_useUncorrected = !withCorrection;
        for (const auto& line : lines) {
            const QPointF gap = line.first - m_penPos;
            // Lines that join end to start need no jump, and the small tolerance (in mm) keeps
            // rounding residue from adding one. A first line starting at the centre needs none
            // either.
            if (std::hypot(gap.x(), gap.y()) > 0.000001) {
                MarkSequence::Segment jump = params;
                jump.start = m_penPos;
                jump.end = line.first;
                jump.isJump = true;
                // params may describe a dot, so the flag is cleared for both the jump and the
                // mark.
                jump.isDot = false;
                encodeSegmentToBuffer(jump, true);
            }
            MarkSequence::Segment mark = params;
            mark.start = line.first;
            mark.end = line.second;
            mark.isJump = false;
            mark.isDot = false;
            encodeSegmentToBuffer(mark, true);
        }
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const std::bad_alloc*>(&e) ? QStringLiteral("内存不足")
                                                                     : QString::fromUtf8(e.what());
        m_useUncorrected = false;
        // The batch opening and part of the frame may already be queued; they are dropped before
        // the worker is told to abort.
        socketWorker->clearQueues();
        socketWorker->endQueued = false;
        emit logMessage(QStringLiteral("[TCP] ❌ 测试帧编码失败：%1").arg(why));
        emit errorOccurred(QStringLiteral("[TCP] 测试帧编码失败：%1").arg(why));
        if (operationState() != OperationState::Idle)
            setOperationState(OperationState::Idle);
        QMetaObject::invokeMethod(socketWorker, "doAbortMark", Qt::BlockingQueuedConnection);
        return;
    }
    m_useUncorrected = false;
    queueParkedEnd(QStringLiteral("测试帧 "));
    emit logMessage(QStringLiteral("[TCP] ▶ 测试帧入队：%1 段，共 %2 包（%3）")
                        .arg(lines.size())
                        .arg(estimate)
                        .arg(withCorrection ? QStringLiteral("带校正") : QStringLiteral("无校正")));
}
