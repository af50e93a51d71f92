// Segment dispatch on the build thread: each newly built segment becomes
// packets in the socket worker's normal queue, with the laser-off look-ahead,
// the preheat of run-ins and the packet hooks.

#include "sequence/asyncbuildworker.h"

#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "settings/appsettings.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using MarkSequence::Segment;

// A move this short or shorter counts as already done and produces no packets.
constexpr double kMinMoveMm = 0.000001;

void guideOff(mc_laser_op_t& op)
{
    op.Q_sw = 0;
    op.laser_sw = 0;
    op.laser_online_sw = 0;
    op.red_guide_sw = 0;
}

// The initial values suit the end of the list: laser off, nothing to preheat for.
struct LookAhead
{
    bool offAtEnd = true;
    bool nextIsMark = false;
    bool nextIsDot = false;
};

// The laser stays on into the next segment only when a mark or dot follows
// directly, or after nothing but output steps.
LookAhead lookAhead(const QList<Segment>& segments, int i)
{
    // Looks past output steps. In mark, output, output, mark, the search from index 0 stops at 3,
    // and that mark keeps the laser on at the end of segment 0.
    int k = i + 1;
    while (k < segments.size() && segments[k].kind == Segment::kOutput && !segments[k].packets.isEmpty())
        ++k;
    LookAhead r;
    if (k >= segments.size())
        return r;
    const Segment& next = segments[k];
    if (!next.packets.isEmpty() || next.isJump)
        return r;
    if (next.kind == Segment::kVector) {
        if (next.isAuxiliary)
            return r;
        // A dot sets both flags: nextIsMark asks for the preheat, nextIsDot adds the preheat power
        // to it.
        r.offAtEnd = false;
        r.nextIsMark = true;
        r.nextIsDot = next.isDot;
        return r;
    }
    r.offAtEnd = next.isAuxiliary;
    return r;
}

} // namespace

// Called again as the list grows. m_encodedCount marks where to resume and advances only after
// encodeOne succeeds, so segments may be appended but those already counted must keep their
// places.
void AsyncBuildWorker::encodeNewSegments(const QList<MarkSequence::Segment>& segments, bool final)
{
    while (m_encodedCount < segments.size()) {
        if (stopRequested())
            return;
        // Returns instead of waiting; the remaining segments are left for a later call.
        if (m_worker && m_worker->pendingPackets() > kBackPressureLimit)
            return;
        // The newest segment is held back because lookAhead cannot see its follower yet and would
        // switch the laser off. With five segments and final false, only 0 to 3 are encoded.
        if (!final && m_encodedCount == segments.size() - 1)
            return;
        if (!encodeOne(segments, m_encodedCount))
            return;
        ++m_encodedCount;
    }
}

bool AsyncBuildWorker::encodeOne(const QList<MarkSequence::Segment>& segments, int i)
{
    const Segment& seg = segments[i];
    if (!seg.packets.isEmpty()) {
        if (!appendPackets(seg.packets.constData(), seg.packets.size()))
            return false;
        // After a wait for input the laser is taken as off, so the next segment is encoded from
        // that state.
        if (seg.kind == Segment::kWaitInput)
            m_laserOn = false;
        return true;
    }

    const LookAhead next = lookAhead(segments, i);
    const int layer = seg.layer;
    // m_currentLayer changes only after the hook's packets are accepted. With the red light the
    // hook is skipped, but the layer is still tracked.
    if (layer != m_currentLayer) {
        if (!m_redLight && !appendHookPackets(onLayerSwitchPackets(m_currentLayer, layer)))
            return false;
        m_currentLayer = layer;
    }

    // Marks and dots go through the controller's encoders. A mark streams
    // in pieces under the back-pressure, whatever its length; a dot that
    // does not fit yet waits for the card to drain the queue.
    const auto encodeMark = [&] {
        return TcpMarkController::encodeSegmentToWorker(seg, m_laser, m_galvo.get(), m_redLight, m_worker, m_penPos,
                                                        m_laserOn, next.offAtEnd, seg.simpleMode, &m_lastOp, {},
                                                        m_generation, [this] { return waitBelowLimit(); });
    };
    const auto encodeDot = [&] {
        while (!stopRequested()) {
            if (TcpMarkController::encodeDotToWorker(seg, m_laser, m_galvo.get(), m_redLight, m_worker, m_penPos,
                                                     m_laserOn, seg.simpleMode, &m_lastOp, m_generation))
                return true;
            if (stopRequested() || !waitForRoom())
                return false;
        }
        return false;
    };

    // Tested first because a dot can also be auxiliary or a jump; all three forms count as the
    // bitmap phase.
    if (seg.isDot) {
        m_bitmapPhase = 1;
        m_bitmapLayer = layer;
        if (seg.isAuxiliary)
            emitHelperSegment(seg, next.offAtEnd, next.nextIsMark, next.nextIsDot);
        else if (seg.isJump)
            emitRapidSegment(seg, next.offAtEnd);
        else if (encodeDot())
            m_penPos = seg.end;
        return !stopRequested();
    }
    if (seg.isAuxiliary) {
        emitHelperSegment(seg, next.offAtEnd, next.nextIsMark, next.nextIsDot);
        return !stopRequested();
    }
    if (seg.isJump) {
        emitRapidSegment(seg, next.offAtEnd);
        return !stopRequested();
    }
    // Jumps and run-ins have returned by now, so they do not use up the change from phase 1 to 2:
    // the hook still runs at the first real mark after dots.
    if (seg.kind == Segment::kVector) {
        if (m_bitmapPhase == 1 && !appendHookPackets(onBitmapToVectorTransition(m_bitmapLayer, layer)))
            return false;
        m_bitmapPhase = 2;
    }
    if (!encodeMark())
        return false;
    m_penPos = seg.end;
    return true;
}

void AsyncBuildWorker::emitRapidSegment(const MarkSequence::Segment& seg, bool offAtEnd)
{
    // A jump into marking ends with the jump delay: the look-ahead decides,
    // as it does for marks.
    emitMove(seg, true, offAtEnd, false, false);
}

void AsyncBuildWorker::emitHelperSegment(const MarkSequence::Segment& seg, bool offAtEnd, bool nextIsMark,
                                         bool nextIsDot)
{
    emitMove(seg, false, offAtEnd, nextIsMark, nextIsDot);
}

void AsyncBuildWorker::emitMove(const MarkSequence::Segment& seg, bool jump, bool offAtEnd, bool preheat,
                                bool preheatPower)
{
    if (!m_laser || !m_galvo || !m_worker)
        return;
    const QPointF start = m_penPos;
    const QPointF end = seg.end;
    const double len = std::hypot(end.x() - start.x(), end.y() - start.y());
    // Leaves pen position and laser state as they were; a NaN or infinite length ends here too.
    if (!std::isfinite(len) || len <= kMinMoveMm)
        return;
    // A run-in always lasts 2 x syncs steps, whatever its length.
    const qint64 n = jump ? TcpMarkController::stepCount(len, seg.jumpSpeed) : 2 * std::clamp(m_galvo->syncs, 1, 100);
    if (n <= 0)
        return;
    const QPointF d = (end - start) / double(n);
    bool on = m_laserOn;
    mc_laser_op_t op{};
    const auto make = [&](qint64 k) {
        // The last step uses end itself, so rounding cannot leave the pen beside it. From 0 to 10
        // with n = 4 the points are 2.5, 5, 7.5 and 10.
        const QPointF p = k == n - 1 ? end : start + d * double(k + 1);
        op = m_laser->makeLaserOp(seg, k == 0, k == n - 1, jump, !jump, on, offAtEnd, seg.simpleMode);
        const int index = int(std::min<qint64>(k, INT_MAX));
        const int count = int(std::min<qint64>(n, INT_MAX));
        // The order matters: guideOff follows the hook so that the hook cannot turn a switch back
        // on, and the laser state is read from the final op, because the next packet starts from
        // it.
        op = jump ? onRapidPacket(op, index, count, seg) : onHelperPacket(op, index, count, preheat, preheatPower, seg);
        if (m_redLight)
            guideOff(op);
        on = TcpMarkController::laserOnAfter(op);
        return TcpMarkController::makeVectorPacket(p, m_galvo.get(), op);
    };
    // The members are updated only once all n packets are queued; until then the running state
    // lives in on and op.
    if (!TcpMarkController::queuePackets(m_worker, n, make, [this] { return waitBelowLimit(); }, m_generation))
        return;
    m_laserOn = on;
    m_penPos = end;
    m_lastOp = op;
}

mc_laser_op_t AsyncBuildWorker::onHelperPacket(const mc_laser_op_t& op, int index, int count, bool preheat,
                                               bool preheatPower, const MarkSequence::Segment&)
{
    if (!preheat || m_redLight)
        return op;
    AppSettings* s = AppSettings::instance();
    // The division rounds down and the result is capped at count. With preheatUs 95 and count 20,
    // k is 9, so indexes 11 to 19 are preheated; a negative setting gives k = 0 and no preheat.
    const int k = std::min(count, std::max(0, s->preheatUs()) / 10);
    if (count - 1 - index >= k)
        return op;
    mc_laser_op_t r = op;
    r.Q_sw = 0;
    r.laser_sw = 1;
    r.laser_off = 0;
    r.laser_online_sw = 1;
    r.power_latch = preheatPower ? 1 : 0;
    r.power_byte = preheatPower ? s->preheatRevU8() : 0;
    return r;
}
