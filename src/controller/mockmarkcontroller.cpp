/*
 * Simulates marking jobs on the owner's thread, with three timers in place of a device's replies.
 * startMarkingAsync() builds a sequence and hands it to startMarking(), which goes Busy and starts
 * the progress timer; progressTick() then compares elapsed time with the computed duration and
 * ends the job at Idle. A job is accepted only when the state is Connected and Idle. The calls
 * that end a job early stop the job's timers before they change the state, so no late tick reports
 * on it.
 */
#include "controller/mockmarkcontroller.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QTimer>
#include <algorithm>
#include <new>

MockMarkController::MockMarkController(QObject* parent) : MarkController(parent)
{
    m_readyTimer = new QTimer(this);
    m_readyTimer->setInterval(5);
    connect(m_readyTimer, &QTimer::timeout, this, &MockMarkController::onReadyTimer);
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &MockMarkController::progressTick);
    // The lambda reads the duration and segment count when it fires, not when the timer is
    // started. startMarking() stops this timer before it replaces the two values.
    m_buildFinishedTimer = new QTimer(this);
    m_buildFinishedTimer->setSingleShot(true);
    connect(m_buildFinishedTimer, &QTimer::timeout, this,
            [this] { emit markingBuildFinished(m_durationMs, m_segmentCount); });
}

MockMarkController::~MockMarkController() = default;

// The member is written before the signal goes out, so a receiver that asks connectionState() gets
// the new value. Setting the present state again emits nothing.
void MockMarkController::setConnection(ConnectionState state)
{
    if (m_conn == state)
        return;
    m_conn = state;
    emit connectionStateChanged(state);
}

void MockMarkController::setOperation(OperationState state)
{
    if (m_op == state)
        return;
    m_op = state;
    emit operationStateChanged(state);
}

// The ready timer is left out because it follows the connection, not the job: abortMarking() keeps
// it running, while stop(), abort() and a disconnect stop it themselves.
void MockMarkController::stopJobTimers()
{
    m_progressTimer->stop();
    m_buildFinishedTimer->stop();
}

void MockMarkController::onReadyTimer()
{
    emit readyForNext();
}

bool MockMarkController::connectToDevice(const QString&, quint16)
{
    // From Connected the state passes through Connecting again, so a caller
    // always sees the connection being made.
    if (m_conn != ConnectionState::Connecting) {
        m_conn = ConnectionState::Connecting;
        emit connectionStateChanged(m_conn);
    }
    setConnection(ConnectionState::Connected);
    m_readyTimer->start();
    emit logMessage(QStringLiteral("[Mock] 已连接（模拟）"));
    return true;
}

void MockMarkController::disconnectFromDevice()
{
    stopJobTimers();
    m_readyTimer->stop();
    setOperation(OperationState::Idle);
    setConnection(ConnectionState::Disconnected);
    emit logMessage(QStringLiteral("[Mock] 已断开（模拟）"));
}

MarkController::ConnectionState MockMarkController::connectionState() const
{
    return m_conn;
}

MarkController::OperationState MockMarkController::operationState() const
{
    return m_op;
}

bool MockMarkController::startMarking(const MarkSequence::Sequence& seq)
{
    if (m_conn != ConnectionState::Connected) {
        emit logMessage(QStringLiteral("[Mock] 开始打标失败：未连接"));
        return false;
    }
    if (m_op != OperationState::Idle) {
        emit logMessage(QStringLiteral("[Mock] 开始打标失败：非空闲"));
        return false;
    }
    if (seq.segments.isEmpty()) {
        emit logMessage(QStringLiteral("[Mock] 开始打标失败：序列为空"));
        return false;
    }
    stopJobTimers();
    setOperation(OperationState::Busy);
    // At least 1, because progressTick() takes a duration of 0 or less as "no job" and would stop
    // without ever finishing it.
    m_durationMs = std::max<qint64>(1, seq.totalMs);
    m_segmentCount = seq.segments.size();
    emit logMessage(QStringLiteral("[Mock] 开始打标：%1 段，预计 %2 ms（%3 倍速）")
                        .arg(m_segmentCount)
                        .arg(m_durationMs)
                        .arg(1));
    m_markClock.start();
    m_markStartMs = m_clock ? m_clock() : 0;
    m_completionReported = false;
    m_progressTimer->start();
    return true;
}

// An injected clock may count from any origin, so the reading taken at the start is subtracted.
// The built-in timer already counts from its own start.
qint64 MockMarkController::markingElapsedMs() const
{
    return m_clock ? m_clock() - m_markStartMs : m_markClock.elapsed();
}

void MockMarkController::progressTick()
{
    if (m_op != OperationState::Busy || m_durationMs <= 0) {
        m_progressTimer->stop();
        return;
    }
    const qint64 t = markingElapsedMs();
    // Progress runs to 100 % over the first half; the job ends at the full
    // duration.
    const qint64 span = m_durationMs < 4 ? 1 : m_durationMs / 2;
    // A 1000 ms job has a span of 500: at t = 250, p is 50, and 40 segments are reported as 20 of
    // 40. Jobs under 4 ms use a span of 1, which keeps the division away from zero.
    if (t < span) {
        // Cleared here so that a clock stepped back into the first half gets its 100 % report
        // again on the way up.
        m_completionReported = false;
        const qint64 p = std::min<qint64>(100, t * 100 / span);
        emit markingProgressChanged(m_segmentCount * p / 100, m_segmentCount);
    } else if (!m_completionReported) {
        // Ticks go on through the second half of the job; the flag keeps them from repeating the
        // full count.
        m_completionReported = true;
        emit markingProgressChanged(m_segmentCount, m_segmentCount);
    }
    if (t >= m_durationMs) {
        // markingFinished goes out while the state is still Busy. A receiver that wants to start
        // the next job directly has to wait for the change to Idle, or startMarking() refuses it.
        m_progressTimer->stop();
        emit markingFinished();
        setOperation(OperationState::Idle);
        emit logMessage(QStringLiteral("[Mock] 模拟打标完成"));
    }
}

bool MockMarkController::startMarkingAsync(MarkDocument* doc, const MarkOptions& options)
{
    // Cleared before the first check, so a refusal without a reason of its own does not show the
    // reason of an earlier call.
    setStartRefusal(StartRefusal::None);
    if (!doc)
        return false;
    if (m_conn != ConnectionState::Connected) {
        emit logMessage(QStringLiteral("[Mock] 开始打标失败：未连接"));
        return false;
    }
    if (m_op != OperationState::Idle) {
        emit logMessage(QStringLiteral("[Mock] 开始打标失败：非空闲"));
        return false;
    }
    m_buildClock.start();
    // The warm-up runs only if the lock is free at once; otherwise the build goes on without it.
    if (doc->tryLock()) {
        for (const auto& object : doc->objects())
            if (object && object->isVisible())
                object->warmUpForBuild();
        doc->unlock();
    }

    MarkSequence::ChunkedBuilderOptions bo;
    bo.filterIds = options.filterIds;
    bo.borderPreview = options.borderPreview;
    // A border preview implies the red guide: redGuide = false with borderPreview = true still
    // gives true.
    bo.redGuide = options.redGuide || options.borderPreview;
    bo.docTransform = options.docTransform;
    bo.startPos = QPointF(0, 0);

    MarkSequence::Sequence seq;
    try {
        MarkSequence::ChunkedBuilder builder(doc, bo);
        AppSettings* s = AppSettings::instance();
        builder.fieldWidthMm = s->markAreaWidth();
        builder.fieldHeightMm = s->markAreaHeight();
        builder.galvoSyncs = std::clamp(s->galvoSyncs(), 1, 100);
        // Runs until the builder reports no more work, so the whole build happens inside this call
        // and blocks the caller.
        while (builder.processChunk(20)) {
        }
        seq = builder.finalize();
    } catch (const std::bad_alloc&) {
        // The state is still Idle here, since startMarking() has not been reached, so there is
        // nothing to roll back.
        emit logMessage(QStringLiteral("[Mock] 内存不足"));
        return false;
    }
    emit logMessage(QStringLiteral("[Mock] build 完成：%1 ms，%2 段").arg(m_buildClock.elapsed()).arg(seq.segments.size()));
    if (seq.segments.isEmpty()) {
        emit logMessage(QStringLiteral("[Mock] 文档为空"));
        setStartRefusal(StartRefusal::NothingToMark);
        return false;
    }
    if (!startMarking(seq))
        return false;
    // A zero timeout fires from the event loop, so markingBuildFinished comes after this call has
    // returned. An abort before that cancels it.
    m_buildFinishedTimer->start(0);
    return true;
}

void MockMarkController::abortMarking()
{
    stopJobTimers();
    setOperation(OperationState::Idle);
    emit logMessage(QStringLiteral("[Mock] 中止打标"));
}

// The four send calls check neither the connection nor the operation state; they log their
// arguments and return true.
bool MockMarkController::sendJump(const QPointF& from, const QPointF& to, const MarkSequence::Segment&)
{
    emit logMessage(QStringLiteral("[Mock] Jump (%1, %2) → (%3, %4)")
                        .arg(from.x(), 0, 'f', 2)
                        .arg(from.y(), 0, 'f', 2)
                        .arg(to.x(), 0, 'f', 2)
                        .arg(to.y(), 0, 'f', 2));
    return true;
}

bool MockMarkController::sendMark(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg)
{
    emit logMessage(QStringLiteral("[Mock] Mark (%1, %2) → (%3, %4)  speed=%5")
                        .arg(from.x(), 0, 'f', 2)
                        .arg(from.y(), 0, 'f', 2)
                        .arg(to.x(), 0, 'f', 2)
                        .arg(to.y(), 0, 'f', 2)
                        .arg(seg.speed, 0, 'f', 0));
    return true;
}

bool MockMarkController::sendDot(const QPointF& pos, const MarkSequence::Segment& seg)
{
    emit logMessage(QStringLiteral("[Mock] Dot (%1, %2)  freq=%3")
                        .arg(pos.x(), 0, 'f', 3)
                        .arg(pos.y(), 0, 'f', 3)
                        .arg(seg.frequency, 0, 'f', 1));
    return true;
}

bool MockMarkController::sendDelay(int us)
{
    emit logMessage(QStringLiteral("[Mock] Delay %1 μs").arg(us));
    return true;
}

// Sets the state only: without the progress timer there is no simulated end, and Busy lasts until
// another call changes it.
void MockMarkController::start()
{
    setOperation(OperationState::Busy);
    emit logMessage(QStringLiteral("[Mock] 开始打标"));
}

void MockMarkController::pause()
{
    m_readyTimer->stop();
    setOperation(OperationState::Paused);
    emit logMessage(QStringLiteral("[Mock] 暂停"));
}

void MockMarkController::resume()
{
    m_readyTimer->start();
    setOperation(OperationState::Busy);
    emit logMessage(QStringLiteral("[Mock] 恢复"));
}

// The job ends without markingFinished. readyForNext stays silent until connectToDevice() or
// resume() starts its timer again.
void MockMarkController::stop()
{
    stopJobTimers();
    m_readyTimer->stop();
    setOperation(OperationState::Idle);
    emit logMessage(QStringLiteral("[Mock] 优雅停止"));
}

void MockMarkController::abort()
{
    stopJobTimers();
    m_readyTimer->stop();
    setOperation(OperationState::Idle);
    emit logMessage(QStringLiteral("[Mock] 立即中止"));
}
