/*
 * Turns two bits of the input port, one for start and one for abort, into marking requests once
 * they have been debounced. onIoStateChanged feeds every port reading to both triggers, and an
 * inactive-to-active edge starts that trigger's timer. When the timer runs out, debounceExpired
 * looks at the controller's last port value again and lets the activation through once.
 * readTrigger has to run first, since a trigger without a timer ignores its input.
 */
#include "coordinator/markcoordinator.h"

#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QTimer>

void MarkCoordinator::readTrigger(Trigger& t, int bit, int polarity, int debounceMs, void (MarkCoordinator::*slot)())
{
    t.bit = bit;
    t.polarity = polarity;
    if (t.timer) {
        // Drops a debounce still running under the old settings.
        t.timer->stop();
        t.timer->setInterval(debounceMs);
    } else {
        t.timer = new QTimer(this);
        // A coarse timer may expire before the debounce time is over.
        t.timer->setTimerType(Qt::PreciseTimer);
        t.timer->setSingleShot(true);
        t.timer->setInterval(debounceMs);
        // Connected only when the timer is created; connecting again at each settings change would
        // run the slot several times per timeout.
        connect(t.timer, &QTimer::timeout, this, slot);
    }
    t.debounceMs = debounceMs;
    t.active = false;
    t.fired = false;
}

void MarkCoordinator::onIoTriggerSettingsChanged()
{
    AppSettings* s = AppSettings::instance();
    readTrigger(m_startTrigger, s->markStartInputPort(), s->markStartInputPolarity(), s->markStartDebounceMs(),
                &MarkCoordinator::onStartDebounceTimeout);
    readTrigger(m_abortTrigger, s->markAbortInputPort(), s->markAbortInputPolarity(), s->markAbortDebounceMs(),
                &MarkCoordinator::onAbortDebounceTimeout);
}

bool MarkCoordinator::triggerActive(const Trigger& t, uint inputPort) const
{
    // A bit outside 0 to 23 never counts as active, which also keeps the shift below in range.
    if (t.bit < 0 || t.bit > 23)
        return false;
    const uint level = (inputPort >> t.bit) & 1u;
    // With bit 3 and port value 0x08 the level is 1: active for polarity 1, inactive for any other
    // polarity, which means active low.
    return t.polarity == 1 ? level == 1u : level == 0u;
}

void MarkCoordinator::ioStateFor(Trigger& t, uint inputPort)
{
    if (t.bit < 0 || !t.timer)
        return;
    const bool now = triggerActive(t, inputPort);
    // Only the edge starts the timer. Further readings at the same level leave it running, so
    // frequent port reports cannot postpone the timeout.
    if (now && !t.active) {
        t.fired = false;
        t.timer->start();
    } else if (!now && t.active) {
        t.timer->stop();
        t.fired = false;
    }
    t.active = now;
}

void MarkCoordinator::onIoStateChanged(uint inputPort, ushort outputPort)
{
    Q_UNUSED(outputPort);
    ioStateFor(m_startTrigger, inputPort);
    ioStateFor(m_abortTrigger, inputPort);
}

bool MarkCoordinator::debounceExpired(Trigger& t)
{
    if (t.fired || !m_controller || t.bit < 0)
        return false;
    // The input may have dropped since the last reading handled by ioStateFor.
    if (!triggerActive(t, m_controller->lastInputPort()))
        return false;
    t.fired = true;
    return true;
}

void MarkCoordinator::onStartDebounceTimeout()
{
    if (debounceExpired(m_startTrigger))
        triggerStartFromIo();
}

void MarkCoordinator::onAbortDebounceTimeout()
{
    if (debounceExpired(m_abortTrigger))
        triggerAbortFromIo();
}

void MarkCoordinator::triggerStartFromIo()
{
    // A red-light preview loops too; a start trigger replaces it, loop or not.
    const bool preview = optionsRedGuide();
    // With a preview excepted, a running loop ignores the trigger even in the idle gap between two
    // rounds, which the state check below would let through.
    if (loopActive() && !preview)
        return;
    if (m_state != State::Idle && !preview)
        return;
    if (!m_controller || m_controller->connectionState() != MarkController::ConnectionState::Connected) {
        status(tr("IO 触发开始失败：控制器未连接"), 1500);
        return;
    }
    if (!preview && (!m_document || !m_document->isEditable())) {
        status(tr("IO 触发开始失败：文档已锁定"), 1500);
        return;
    }
    // Without a provider the default options apply; a provider that returns nothing refuses the
    // start.
    const std::optional<MarkOptions> opts = m_optionsProvider ? m_optionsProvider() : std::optional<MarkOptions>(MarkOptions());
    if (!opts) {
        // Selection-only marking with nothing selected: marking every
        // visible object instead would not be what the operator asked for.
        status(tr("IO 触发开始失败：未选中任何对象"), 1500);
        return;
    }
    // The loop flags are set before the request and cleared again if it is refused, so no loop
    // stays active without a job.
    setLoopFlags(opts->loop, false);
    if (!requestStartReplacingRedGuide(*opts, TaskOrigin::User, true))
        setLoopFlags(false, false);
}

void MarkCoordinator::triggerAbortFromIo()
{
    requestAbortAndPark();
}
