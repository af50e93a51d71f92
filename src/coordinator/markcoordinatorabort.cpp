#include "coordinator/markcoordinator.h"

#include "controller/tcpmarkcontroller.h"
#include "coordinator/markcoordinatorui.h"
#include "numbering/numberingcontroller.h"

#include <QTimer>

#include <algorithm>

namespace {
constexpr int kAbortGuardMs = 100;
constexpr int kRollbackDelayMs = 300;
// A card busy with other work answers late; after this long without its
// word the aborted job's numbers stay used.
constexpr int kVerdictWaitMs = 3000;
constexpr int kVerdictPollMs = 50;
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
        if (m_numbering && m_numberingEnabled && m_lastOptions && !m_lastOptions->redGuide
            && !m_lastOptions->borderPreview)
            scheduleRollback();
        forceReset(FinishReason::Aborted);
        syncControllerIdle();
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
        forceReset(FinishReason::Aborted);
        syncControllerIdle();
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
        forceReset(FinishReason::Aborted);
        syncControllerIdle();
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

void MarkCoordinator::scheduleRollback()
{
    const quint64 captured = sessionId();
    if (tcp()) {
        const int announced = m_numbering->pendingAdvanceCount(executedTaskNo());
        if (announced > 0)
            status(tr("中止中，跳号待回滚 %n 轮（勿立即 F2）", nullptr, announced), 2000);
    }
    QTimer::singleShot(kRollbackDelayMs, this, [this, captured] { runRollback(captured); });
}

void MarkCoordinator::runRollback(quint64 capturedSession, int waitedMs)
{
    if (capturedSession != sessionId()) {
        debug(QStringLiteral("[Coordinator] [TaskCounter] 回滚跳过：期间已启动新会话"));
        return;
    }
    if (!tcp() || !m_numbering)
        return;
    if (abortVerdictPending() && waitedMs < kVerdictWaitMs) {
        QTimer::singleShot(kVerdictPollMs, this, [this, capturedSession, waitedMs] {
            runRollback(capturedSession, waitedMs + kVerdictPollMs);
        });
        return;
    }
    // Only the rounds above the last job the card confirmed are given back:
    // a job that ran keeps its numbers, none is marked twice. A job whose
    // end the card may have run before the stop counts as run: a gap in the
    // serials, never a serial twice.
    const quint64 dispatched = dispatchedTaskNo();
    const quint64 unsettled = unsettledTaskNo();
    const quint64 executed = std::max(executedTaskNo(), unsettled);
    const quint64 pending = dispatched > executed ? dispatched - executed : 0;
    debug(QStringLiteral("[Coordinator] [TaskCounter] 回滚检查：dispatched=%1, executed=%2, pending=%3")
              .arg(dispatched)
              .arg(executed)
              .arg(pending));
    if (pending == 0) {
        if (unsettled != 0 && unsettled == dispatched)
            debug(QStringLiteral("[Coordinator] [TaskCounter] 不回滚：无法确认任务 %1 的结束指令是否已执行，序号保留")
                      .arg(unsettled));
        else
            debug(QStringLiteral("[Coordinator] [TaskCounter] 无需回滚"));
        return;
    }
    // The task numbers count every job sent; only the jobs that advanced a
    // number left a round to give back, and the user is told that count.
    const int rounds = m_numbering->pendingAdvanceCount(executed);
    const bool ok = m_numbering->rollbackTo(m_document, executed);
    debug(QStringLiteral("[Coordinator] [TaskCounter] 回滚%1：executed=%2，回滚 %3 步")
              .arg(ok ? QStringLiteral("成功") : QStringLiteral("失败"))
              .arg(executed)
              .arg(pending));
    if (ok && rounds > 0)
        status(tr("已回滚 %n 轮跳号", nullptr, rounds), 3000);
}
