/*
 * Gathers arrow-key presses into a translation and hands it to a running preview in batches. The
 * event filter feeds key steps into m_matrix, and the first step of a batch arms a 200 ms timer.
 * When it fires, the batch moves from m_matrix to m_applied and goes out in a restart request. If
 * the coordinator is busy, it is first asked to abort, and the request waits until it is ready or
 * the wait limit is reached. Switching off or ending the preview drops held keys, both timers and
 * a waiting restart.
 */
#include "coordinator/redguidenudgecontroller.h"

#include "coordinator/markcoordinator.h"
#include "settings/appsettings.h"

#include <QKeyEvent>
#include <QTimer>

RedGuideNudgeController::RedGuideNudgeController(MarkCoordinator* coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_repeatTimer(new QTimer(this))
    , m_restartTimer(new QTimer(this))
{
    m_repeatTimer->setObjectName(QStringLiteral("repeatTimer"));
    // Key repeat and restart follow the key presses to the millisecond; a
    // coarse timer could fire them early.
    m_repeatTimer->setTimerType(Qt::PreciseTimer);
    m_repeatTimer->setSingleShot(false);
    connect(m_repeatTimer, &QTimer::timeout, this, &RedGuideNudgeController::onRepeatTimer);
    m_restartTimer->setObjectName(QStringLiteral("restartTimer"));
    m_restartTimer->setTimerType(Qt::PreciseTimer);
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, &RedGuideNudgeController::doRestart);
}

void RedGuideNudgeController::dropKeysAndTimers()
{
    m_heldKeys.clear();
    m_repeatTimer->stop();
    m_restartTimer->stop();
    // The single shots behind an abort have no handle to stop; restartWhenReady returns at once
    // when it finds this flag cleared.
    m_restartPending = false;
}

void RedGuideNudgeController::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on)
        dropKeysAndTimers();
}

void RedGuideNudgeController::beginPreview(const MarkOptions& options)
{
    m_baseOptions = options;
    m_baseOptions.docTransform = QTransform();
    m_baseOptions.nudgePreview = ++m_previewSerial;
    m_applied = options.docTransform;
    m_previewActive = true;
}

void RedGuideNudgeController::endPreview()
{
    m_previewActive = false;
    dropKeysAndTimers();
}

void RedGuideNudgeController::resetMatrix()
{
    if (m_matrix.isIdentity())
        return;
    m_matrix = QTransform();
    emit matrixChanged(m_matrix);
}

// Undoes the bookkeeping of doRestart. With 5 mm applied, 1 mm newly pressed and a refused batch
// of 2 mm, m_applied goes back to 3 mm and m_matrix grows to 3 mm; their sum stays 6 mm.
void RedGuideNudgeController::restartRefused(const MarkOptions& opts)
{
    // Read by restartWhenReady right after its emit, so the refusal has to arrive during that emit
    // to count there.
    m_restartWasRefused = true;
    if (opts.docTransform.isIdentity())
        return;
    // Translations only, so the order of the two does not matter.
    m_applied = opts.docTransform.inverted() * m_applied;
    m_matrix = opts.docTransform * m_matrix;
    emit matrixChanged(m_matrix);
}

bool RedGuideNudgeController::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (!m_enabled || !m_previewActive)
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        break;
    default:
        return false;
    }
    // System key repeat is swallowed, since m_repeatTimer makes the repeats at its own pace.
    if (key->isAutoRepeat())
        return true;
    if (event->type() == QEvent::KeyPress)
        handleKeyPress(key);
    else
        handleKeyRelease(key);
    return true;
}

void RedGuideNudgeController::applyKey(int key, double step)
{
    switch (key) {
    case Qt::Key_Left: applyNudge(-step, 0); break;
    case Qt::Key_Right: applyNudge(step, 0); break;
    case Qt::Key_Up: applyNudge(0, -step); break;
    case Qt::Key_Down: applyNudge(0, step); break;
    default: break;
    }
}

void RedGuideNudgeController::handleKeyPress(QKeyEvent* event)
{
    applyKey(event->key(), AppSettings::instance()->redGuideNudgeStepMM());
    m_heldKeys.insert(event->key());
    if (!m_repeatTimer->isActive()) {
        m_repeatTimer->setInterval(kRepeatDelayMs);
        m_repeatTimer->start();
    }
}

void RedGuideNudgeController::handleKeyRelease(QKeyEvent* event)
{
    m_heldKeys.remove(event->key());
    if (m_heldKeys.isEmpty())
        m_repeatTimer->stop();
}

void RedGuideNudgeController::onRepeatTimer()
{
    // A held key steps at 0, 300, 350 and 400 ms: the first timeout swaps the long delay for the
    // short interval.
    if (m_repeatTimer->interval() != kRepeatIntervalMs)
        m_repeatTimer->setInterval(kRepeatIntervalMs);
    const double step = AppSettings::instance()->redGuideNudgeStepMM();
    // A copy, because matrixChanged is emitted inside the loop and a slot that ends the preview
    // would clear m_heldKeys under it.
    const QSet<int> keys = m_heldKeys;
    for (int key : keys)
        applyKey(key, step);
}

void RedGuideNudgeController::applyNudge(double dx, double dy)
{
    m_matrix = QTransform::fromTranslate(dx, dy) * m_matrix;
    emit matrixChanged(m_matrix);
    scheduleRestart();
}

void RedGuideNudgeController::scheduleRestart()
{
    // A running timer is left alone; starting it anew per step would put the restart off for as
    // long as a key repeats, as 50 ms is shorter than 200 ms.
    if (!m_restartTimer->isActive())
        m_restartTimer->start(kRestartDelayMs);
}

void RedGuideNudgeController::doRestart()
{
    if (!m_enabled || !m_previewActive || !m_coordinator || m_restartPending)
        return;
    const QTransform m = m_matrix;
    if (m.isIdentity())
        return;
    m_matrix = QTransform();
    // Both matrices change before the signal, so a listener that adds matrix() and appliedOffset()
    // sees the same position as before.
    m_applied = m * m_applied;
    emit matrixChanged(m_matrix);
    MarkOptions opts = m_baseOptions;
    opts.docTransform = m;
    if (m_coordinator->state() != MarkCoordinator::State::Idle) {
        // Flag, options and timer are set before the abort, so slots that run during requestAbort
        // already see the restart as pending.
        m_restartPending = true;
        m_pendingOptions = opts;
        QTimer::singleShot(kRestartBehindAbortMs, this, [this] { restartWhenReady(kRestartBehindAbortMs); });
        m_coordinator->requestAbort();
        return;
    }
    emit previewRestartRequested(opts);
}

// The restart behind an abort goes out once the coordinator would take it:
// a start it refused would drop the presses it carries.
void RedGuideNudgeController::restartWhenReady(int waitedMs)
{
    if (!m_restartPending)
        return; // the preview ended or nudging was switched off meanwhile
    if (!m_enabled || !m_previewActive || !m_coordinator) {
        m_restartPending = false;
        return;
    }
    const bool ready = m_coordinator->state() == MarkCoordinator::State::Idle
        && !m_coordinator->abortGuardActive() && m_coordinator->isPhysicallyReady();
    // waitedMs starts at 300 and grows by 50; at 3000 the request goes out even if the coordinator
    // is not ready, and restartRefused can take the offset back.
    if (!ready && waitedMs < kRestartWaitLimitMs) {
        QTimer::singleShot(kRestartRetryMs, this, [this, waitedMs] { restartWhenReady(waitedMs + kRestartRetryMs); });
        return;
    }
    m_restartPending = false;
    m_restartWasRefused = false;
    emit previewRestartRequested(m_pendingOptions);
    // The presses that came while this restart waited make the next one.
    if (!m_restartWasRefused && m_enabled && m_previewActive && !m_matrix.isIdentity())
        scheduleRestart();
}
