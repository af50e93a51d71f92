#include "coordinator/markcoordinator.h"

#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinatorui.h"
#include "numbering/numberingcontroller.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kAbortGuardMs = 100;
} // namespace

void MarkCoordinator::abortAndParkController()
{
    if (TcpMarkController* t = tcp())
        t->abortMarkingAndPark();
    else
        m_controller->abortMarking();
}

void MarkCoordinator::syncControllerIdle()
{
    if (TcpMarkController* t = tcp())
        t->syncOperationIdleFromCoordinator();
}

void MarkCoordinator::armAbortGuard()
{
    m_abortGuard = true;
    QTimer::singleShot(kAbortGuardMs, this, [this] {
        m_abortGuard = false;
        debug(QStringLiteral("[Coordinator] abortGuard 已释放"));
    });
}

// Every abort ends its session at once; a controller that is still busy
// when the time limit has run out is asked again and the user is told.
void MarkCoordinator::armAbortTimeLimit()
{
    const quint64 captured = sessionId();
    QTimer::singleShot(m_abortTimeLimitMs, this, [this, captured] {
        if (!m_controller || captured != sessionId() || m_state != State::Idle
            || m_controller->operationState() == MarkController::OperationState::Idle)
            return;
        forceReset(FinishReason::AbortTimeout);
        syncControllerIdle();
        m_lastFinishReason = FinishReason::AbortTimeout;
        recordStateEvent(TaskEventType::Aborted, finishReasonName(FinishReason::AbortTimeout));
        const QString text = tr("中止超时：控制器 %1 秒内未停止").arg(m_abortTimeLimitMs / 1000.0, 0, 'g', 3);
        debug(QStringLiteral("[Coordinator] ") + text);
        status(QStringLiteral("❌ ") + text, 5000);
        emit warningRequested(tr("中止打标"), text);
    });
}

void MarkCoordinator::requestAbortAndPark()
{
    if (!m_controller)
        return;
    armAbortGuard();
    const bool loop = loopActive();
    if (m_state != State::Idle && !loop) {
        recordStateEvent(TaskEventType::SendAborted, tr("用户中止"));
        abortAndParkController();
        if (m_processBar)
            m_processBar->setRedGuideMode(false);
        clearStatus();
        status(tr("■ 已请求中止打标"), 3000);
        settleAbortedRound(false);
    } else if (m_state != State::Idle) {
        recordStateEvent(TaskEventType::SendAborted, tr("用户中止"));
        if (m_loopAborted)
            *m_loopAborted = true;
        abortAndParkController();
        leaveLoopDisplay();
        if (m_loopActive)
            *m_loopActive = false;
        clearStatus();
        status(tr("■ 已停止循环打标"), 3000);
        // A round the card did not finish gives its numbers back, as a
        // single job does.
        settleAbortedRound(true);
    } else if (loop) {
        const bool red = optionsRedGuide();
        setLoopFlags(false, true);
        leaveLoopDisplay();
        abortAndParkController();
        recordStateEvent(TaskEventType::Aborted, red ? tr("用户中止（红光预览·循环间隙）") : tr("用户中止（循环间隙）"));
        clearStatus();
        if (red) {
            status(tr("■ 已停止红光预览"), 3000);
            debug(QStringLiteral("■ 用户中止（红光预览·循环间隙，归位）"));
        } else {
            status(tr("■ 已停止循环打标"), 3000);
            debug(QStringLiteral("■ 用户中止（循环间隙 Idle，归位）"));
        }
        forceReset(FinishReason::Aborted);
        // Idle between two rounds, so forceReset left the last round's
        // reason: the run itself ends aborted.
        m_lastFinishReason = FinishReason::Aborted;
        syncControllerIdle();
    } else {
        debug(QStringLiteral("[Coordinator] requestAbortAndPark：Idle 非循环，执行 STOP + 归位"));
        abortAndParkController();
        syncControllerIdle();
        clearStatus();
        status(tr("■ 已归位到停泊点"), 3000);
    }
    armAbortTimeLimit();
}

void MarkCoordinator::requestAbort()
{
    if (!m_controller)
        return;
    armAbortGuard();
    const bool loop = loopActive();
    m_controller->abortMarking();
    if (m_state != State::Idle) {
        recordStateEvent(TaskEventType::SendAborted, tr("用户中止"));
        if (loop) {
            if (m_loopAborted)
                *m_loopAborted = true;
            leaveLoopDisplay();
            if (m_loopActive)
                *m_loopActive = false;
            clearStatus();
            status(tr("■ 已停止循环打标"), 3000);
        } else {
            if (m_processBar)
                m_processBar->setRedGuideMode(false);
            clearStatus();
            status(tr("■ 已请求中止打标"), 3000);
        }
        settleAbortedRound(loop);
    } else if (loop) {
        setLoopFlags(false, true);
        leaveLoopDisplay();
        recordStateEvent(TaskEventType::Aborted, tr("用户中止（循环间隙）"));
        m_lastFinishReason = FinishReason::Aborted;
        clearStatus();
        status(tr("■ 已停止循环打标"), 3000);
        debug(QStringLiteral("■ 用户中止（循环间隙 Idle）"));
    } else {
        clearStatus();
        status(tr("■ 已发出停止指令"), 3000);
        debug(QStringLiteral("[Coordinator] requestAbort：Idle 非循环，已发 STOP"));
    }
    armAbortTimeLimit();
}

MarkCoordinator::AbortVerdict MarkCoordinator::abortVerdict(const TcpMarkController* link, quint64 task)
{
    const TcpWorker* worker = link ? link->worker() : nullptr;
    if (!worker)
        return AbortVerdict::NotRun;
    // Task numbers only grow, so the card's last executed job at or past
    // this one is this one.
    if (task != 0 && worker->executedTaskNo.load() >= task)
        return AbortVerdict::EndRan;
    if (worker->abortVerdictPending.load())
        return AbortVerdict::Pending;
    if (worker->unsettledTaskNo.load() == task)
        return AbortVerdict::Unknown;
    return AbortVerdict::NotRun;
}

qint64 MarkCoordinator::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return elapsed.elapsed();
}

// The session ends now; the numbers of a real job (or loop round) wait for
// the card's word on whether it ran the job's end.
void MarkCoordinator::settleAbortedRound(bool loop)
{
    const bool preview = !m_lastOptions || m_lastOptions->redGuide || m_lastOptions->borderPreview;
    if (!preview && m_currentTaskId != 0)
        beginSettle(m_numbering && m_numberingEnabled && tcp(), loop);
    forceReset(FinishReason::Aborted);
    syncControllerIdle();
    settleAbort();
}

// The aborted job stays the running one, for the waits and for new starts,
// until the card has said whether it ran the job's end.
void MarkCoordinator::beginSettle(bool rollback, bool loop)
{
    m_settling = true;
    m_settleRollback = rollback;
    m_settleLoop = loop;
    m_settleTaskId = m_currentTaskId;
    m_settleSinceMs = now();
    if (rollback && tcp()) {
        const int announced = m_numbering->pendingAdvanceCount(m_settleTaskId - 1);
        if (announced > 0)
            status(tr("中止中，跳号待回滚 %n 轮（勿立即 F2）", nullptr, announced), 2000);
    }
}

// Run when the link tells that the card's word is in, and by the give-up
// timer.
void MarkCoordinator::settleAbort()
{
    if (!m_settling)
        return;
    const qint64 waited = now() - m_settleSinceMs;
    if (abortVerdictPending() && waited < kVerdictWaitMs) {
        if (!m_settleTimer) {
            m_settleTimer = new QTimer(this);
            m_settleTimer->setSingleShot(true);
            connect(m_settleTimer, &QTimer::timeout, this, &MarkCoordinator::settleAbort);
        }
        // The give-up, on the coordinator's own clock.
        m_settleTimer->start(int(std::max<qint64>(kVerdictWaitMs - waited, 1)));
        m_settleLater = true;
        return;
    }
    const bool later = m_settleLater;
    m_settleLater = false;
    if (m_settleTimer)
        m_settleTimer->stop();
    m_settling = false;
    const quint64 task = m_settleTaskId;
    const quint64 dispatched = dispatchedTaskNo();
    const quint64 executed = executedTaskNo();
    const AbortVerdict verdict = abortVerdict(tcp(), task);
    const bool ran = verdict == AbortVerdict::EndRan;
    // The card never said: the numbers stay used, a gap rather than a
    // serial marked twice.
    const bool unknown = verdict == AbortVerdict::Pending || verdict == AbortVerdict::Unknown;
    const int used = m_settleRollback && !ran ? m_numbering->pendingAdvanceCount(task - 1) : 0;
    const int rounds = unknown ? 0 : used;
    if (tcp())
        debug(QStringLiteral("[Coordinator] [TaskCounter] 回滚检查：dispatched=%1, executed=%2, pending=%3")
                  .arg(dispatched)
                  .arg(executed)
                  .arg(rounds));
    if (ran) {
        debug(QStringLiteral("[Coordinator] [TaskCounter] 不回滚：中止前控制卡已执行任务 %1 的结束指令，序号保留").arg(task));
        // The part is marked whole: a single job counts as finished; a loop
        // stays stopped.
        if (m_jobEnd == JobEnd::Aborted && !m_settleLoop)
            m_jobEnd = JobEnd::Finished;
        emit jobEndRan();
    } else if (unknown) {
        debug(QStringLiteral("[Coordinator] [TaskCounter] 不回滚：无法确认任务 %1 的结束指令是否已执行，序号保留")
                  .arg(task));
        if (used > 0)
            m_abortNumbers = AbortNumbers::Kept;
    } else if (m_settleRollback && rounds == 0) {
        debug(QStringLiteral("[Coordinator] [TaskCounter] 无需回滚"));
    } else if (m_settleRollback) {
        const bool ok = m_numbering->rollbackTo(m_document, task - 1);
        debug(QStringLiteral("[Coordinator] [TaskCounter] 回滚%1：executed=%2，回滚 %3 步")
                  .arg(ok ? QStringLiteral("成功") : QStringLiteral("失败"))
                  .arg(task - 1)
                  .arg(rounds));
        m_abortNumbers = ok ? AbortNumbers::GivenBack : AbortNumbers::Kept;
        if (ok)
            status(tr("已回滚 %n 轮跳号", nullptr, rounds), 3000);
    }
    // The check of the session's end found the job still being settled.
    if (later)
        scheduleReadinessCheck();
}
