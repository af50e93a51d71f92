// The build worker: job set-up, the sliced build loop with back-pressure, the
// end of a job, and the two hook classes.

#include "sequence/asyncbuildworker.h"

#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "sequence/marksequencebuilder.h"

#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr qint32 kConnected = qint32(MarkController::ConnectionState::Connected);

} // namespace

// Fresh and reused workers go through the same setJob, so a new object is set up exactly as it is
// between jobs.
AsyncBuildWorker::AsyncBuildWorker(MarkDocument* doc, const MarkOptions& options, Laser* laser, const Galvo* galvo,
                                   TcpWorker* worker, quint64 generation, QObject* parent)
    : QObject(parent)
{
    setJob(doc, options, laser, galvo, worker, generation);
}

// Defined here, where Galvo is a complete type: the header only forward-declares it, and the
// unique_ptr member needs the full type to delete its copy.
AsyncBuildWorker::~AsyncBuildWorker() = default;

void AsyncBuildWorker::setJob(MarkDocument* doc, const MarkOptions& options, Laser* laser, const Galvo* galvo,
                              TcpWorker* worker, quint64 generation)
{
    m_document = doc;
    m_laser = laser;
    m_galvo = galvo ? GalvoFactory::copyOf(*galvo) : nullptr;
    m_worker = worker;
    m_generation = generation;
    m_options = options;
    m_redLight = options.redGuide;
    if (m_options.borderPreview) {
        // A border preview is a red-light preview.
        m_options.redGuide = true;
        m_redLight = true;
    }
    // The end dwell belongs to real marking only, so any red-light job gets 0 and doBuild skips
    // the packet. m_redLight must be settled first, including by the border preview above.
    m_endDwellUs = (doc && !m_redLight) ? doc->documentParams().endTcUs : 0.0;
    // A stop request or failure left from the previous job would otherwise end the new one at its
    // first stopRequested check.
    m_abort = false;
    m_failure.clear();
    // Must follow the copy of the head, whose park point becomes the pen position.
    resetPen();
}

void AsyncBuildWorker::resetPen()
{
    m_encodedCount = 0;
    m_laserOn = false;
    m_currentLayer = -1;
    m_bitmapPhase = 0;
    m_bitmapLayer = -1;
    m_lastOp = mc_laser_op_t{};
    m_penPos = m_galvo ? QPointF(m_galvo->parkX, m_galvo->parkY) : QPointF(0, 0);
}

void AsyncBuildWorker::setPendingBundle(MarkSequence::SnapshotBundle bundle)
{
    m_bundle = std::move(bundle);
    // doBuild prefers a pending builder to the bundle, so one left over from an earlier job would
    // hide the new snapshot.
    m_pendingBuilder.reset();
}

// Only sets a flag and does not wait: the build notices it at its next stopRequested check, after
// the current slice or wait step.
void AsyncBuildWorker::requestAbort()
{
    m_abort.exchange(true);
}

// True for an abort, a recorded failure or a job the socket worker no longer accepts. Callers that
// need the reason look at m_failure, which stays empty in the first and last case.
bool AsyncBuildWorker::stopRequested() const
{
    return m_abort.load() || !m_failure.isEmpty() || (m_worker && !m_worker->acceptsGeneration(m_generation));
}

bool AsyncBuildWorker::linkUp() const
{
    return m_worker && m_worker->connectionState.load() == kConnected;
}

void AsyncBuildWorker::fail(const QString& reason)
{
    // The first reason wins; later failures are usually consequences of it and must not replace it
    // in the report.
    if (m_failure.isEmpty())
        m_failure = reason;
}

// Call only with a socket worker set: linkUp is false for a null one, which would be recorded here
// as a dropped connection.
bool AsyncBuildWorker::waitForRoom()
{
    QThread::msleep(kWaitStepMs);
    if (!linkUp()) {
        fail(QStringLiteral("构建中止：与下位机的连接已断开"));
        return false;
    }
    return !stopRequested();
}

bool AsyncBuildWorker::waitBelowLimit()
{
    while (!stopRequested()) {
        // The limit itself still passes: 199999 waiting packets let the build go on, 200000 make
        // it wait another step.
        if (!m_worker || m_worker->pendingPackets() <= kBackPressureLimit)
            return true;
        if (!waitForRoom())
            return false;
    }
    return false;
}

bool AsyncBuildWorker::appendPackets(const mc_inp_t* packets, qsizetype count)
{
    // Without a socket worker the packets are dropped and the call succeeds, so a build can run to
    // its end with no card.
    if (!m_worker || count <= 0)
        return true;
    while (!stopRequested()) {
        if (m_worker->enqueueMarkPackets(packets, count, m_generation))
            return true;
        // A refusal means either a full queue or a retired job. The check separates the two, so a
        // retired job leaves at once instead of sleeping first; otherwise the same whole list is
        // offered again after one step.
        if (stopRequested() || !waitForRoom())
            return false;
    }
    return false;
}

// Queues packets supplied by a hook, then takes over the laser state they leave behind, so the
// next encoded packet continues from what the card will really have. On failure the state is left
// as it was.
bool AsyncBuildWorker::appendHookPackets(const QList<mc_inp_t>& packets)
{
    if (packets.isEmpty())
        return true;
    if (!appendPackets(packets.constData(), packets.size()))
        return false;
    // Searches from the back because only the last vector packet decides the final state; other
    // commands carry no laser operation at byte 28 and are passed over.
    for (auto it = packets.crbegin(); it != packets.crend(); ++it) {
        if (it->cmd != C_VECTOR)
            continue;
        std::memcpy(&m_lastOp, reinterpret_cast<const quint8*>(&*it) + 28, sizeof m_lastOp);
        m_laserOn = TcpMarkController::laserOnAfter(m_lastOp);
        break;
    }
    return true;
}

mc_inp_t AsyncBuildWorker::makeLaserPointPacket(const QPointF& p, const mc_laser_op_t& op) const
{
    if (m_galvo)
        return TcpMarkController::makeVectorPacket(p, m_galvo.get(), op);
    // With no head there is no mapping to apply: the point goes out as two plain floats, with the
    // same cdn of 4 that currentCdn falls back to.
    mc_inp_t pk{};
    pk.cmd = C_VECTOR;
    pk.cdn = 4;
    float x = float(p.x());
    float y = float(p.y());
    std::memcpy(pk.data, &x, sizeof x);
    std::memcpy(pk.data + 4, &y, sizeof y);
    const quint16 marker = 0xA55A;
    std::memcpy(reinterpret_cast<quint8*>(&pk) + 24, &marker, sizeof marker);
    std::memcpy(reinterpret_cast<quint8*>(&pk) + 28, &op, sizeof op);
    return pk;
}

int AsyncBuildWorker::currentCdn() const
{
    return m_galvo ? m_galvo->cdn : 4;
}

int AsyncBuildWorker::galvoSyncs() const
{
    return m_galvo ? m_galvo->syncs : 14;
}

// The base hooks add no packets and change no operation; subclasses override those they need.
void AsyncBuildWorker::onBeforeSnapshot() {}

QList<mc_inp_t> AsyncBuildWorker::onLayerSwitchPackets(int, int)
{
    return {};
}

QList<mc_inp_t> AsyncBuildWorker::onBitmapToVectorTransition(int, int)
{
    return {};
}

mc_laser_op_t AsyncBuildWorker::onRapidPacket(const mc_laser_op_t& op, int, int, const MarkSequence::Segment&)
{
    return op;
}

void AsyncBuildWorker::setPendingBuilder(std::shared_ptr<MarkSequence::ChunkedBuilder> builder)
{
    m_pendingBuilder = std::move(builder);
    // The builder holds its own copy; an older bundle would only hold memory.
    m_bundle = MarkSequence::SnapshotBundle();
}

std::shared_ptr<MarkSequence::ChunkedBuilder>
AsyncBuildWorker::makeBuilder(const MarkSequence::SnapshotBundle& bundle, const MarkOptions& options, const Galvo* galvo)
{
    MarkSequence::ChunkedBuilderOptions bo;
    bo.filterIds = options.filterIds;
    bo.borderPreview = options.borderPreview;
    // Repeats the rule of setJob, because this static function can be given options that never
    // went through it.
    bo.redGuide = options.redGuide || options.borderPreview;
    bo.docTransform = options.docTransform;
    // Same start as resetPen gives the pen, so the builder's first jump and the encoder's first
    // move begin at one point.
    bo.startPos = galvo ? QPointF(galvo->parkX, galvo->parkY) : QPointF(0, 0);
    auto builder = std::make_shared<MarkSequence::ChunkedBuilder>(bundle, bo);
    if (galvo) {
        builder->fieldWidthMm = galvo->fieldSizeX;
        builder->fieldHeightMm = galvo->fieldSizeY;
        builder->galvoSyncs = std::clamp(galvo->syncs, 1, 100);
    }
    return builder;
}

void AsyncBuildWorker::doBuild()
{
    const quint64 gen = m_generation;
    // Moving empties the member, so a later build cannot pick up this job's builder again. A ready
    // builder also makes the bundle's ok flag irrelevant.
    std::shared_ptr<MarkSequence::ChunkedBuilder> made = std::move(m_pendingBuilder);
    if (!made && !m_bundle.ok) {
        emit failed(gen, QStringLiteral("快照未就绪：%1").arg(m_bundle.error));
        return;
    }
    try {
        if (!made)
            made = makeBuilder(m_bundle, m_options, m_galvo.get());
        MarkSequence::ChunkedBuilder& builder = *made;
        const auto unusable = [&builder] {
            return builder.error.isEmpty() ? QStringLiteral("构建失败：快照数据无效") : builder.error;
        };
        if (builder.invalidBundle) {
            emit failed(gen, unusable());
            return;
        }
        // A builder already run elsewhere may hold many segments. With the encoded count back at
        // 0, all of them are encoded from the first one on.
        resetPen();
        m_failure.clear();

        bool builderDone = false;
        // The builder has walked the whole job while packets still wait to be
        // queued: the job's time is known now, long before its last packets.
        const auto reportEstimate = [&] { emit estimated(gen, builder.finalize().totalMs); };
        while (!stopRequested()) {
            // Without a socket worker nothing waits to be sent; a card that
            // is gone fails the build at the next slice.
            if (m_worker && !linkUp()) {
                fail(QStringLiteral("构建中止：与下位机的连接已断开"));
                break;
            }
            if (m_worker && m_worker->pendingPackets() > kBackPressureLimit) {
                // The card is behind: build on ahead of it, segments only (the
                // queue stays bounded), instead of idling.
                if (builderDone) {
                    QThread::msleep(kWaitStepMs);
                } else {
                    // Segments made here are not encoded yet; they wait in the builder until the
                    // queue is back at the limit or below, when encodeNewSegments catches up from
                    // the encoded count.
                    builderDone = !builder.processChunk(kSliceMs);
                    if (builder.invalidBundle) {
                        fail(unusable());
                        break;
                    }
                    if (builderDone)
                        reportEstimate();
                }
                // The slice or sleep above takes time in which the link can drop. fail sets
                // m_failure, so the loop condition ends the build right after the continue.
                if (!linkUp())
                    fail(QStringLiteral("构建中止：与下位机的连接已断开"));
                continue;
            }
            if (!builderDone) {
                const bool more = builder.processChunk(kSliceMs);
                if (builder.invalidBundle) {
                    fail(unusable());
                    break;
                }
                // While more segments may come, the last one is held back, since its encoding can
                // depend on what follows. Only the finished builder passes true.
                encodeNewSegments(builder.sequence.segments, !more);
                if (more)
                    continue;
            } else {
                encodeNewSegments(builder.sequence.segments, true);
            }
            // When everything is encoded already, no estimate is sent, as finished follows
            // directly with the same time. Otherwise the estimate goes out once and the loop
            // returns for the remainder.
            if (m_encodedCount >= builder.sequence.segments.size())
                break;
            if (!builderDone)
                reportEstimate();
            builderDone = true;
        }
        // Tested before stopRequested, which is also true for a failure; the other order would
        // replace the specific reason with the general abort text.
        if (!m_failure.isEmpty()) {
            emit failed(gen, m_failure);
            return;
        }
        if (stopRequested()) {
            emit failed(gen, QStringLiteral("构建被中止"));
            return;
        }

        const MarkSequence::Sequence seq = builder.finalize();
        if (seq.segments.isEmpty()) {
            emit failed(gen, QStringLiteral("构建完成但未产生任何打标段（对象可能为空或填充/轮廓未开启）"));
            return;
        }

        if (m_endDwellUs > 0.0 && m_laser && m_galvo && m_worker) {
            // Rounds to whole microseconds and limits the value to 16 bits: 120.5 gives 121, 70000
            // gives 65535. A setting of 0.4 passes the test above but rounds to 0, and the packet
            // is still queued.
            const int us = int(std::clamp(std::trunc(m_endDwellUs + 0.5), 0.0, 65535.0));
            const mc_laser_op_t op = m_laser->makeDelayOp(us, &m_lastOp);
            mc_inp_t pk = TcpMarkController::makeVectorPacket(m_penPos, m_galvo.get(), op);
            std::memset(pk.data, 0, 8); // the dwell carries channel codes only
            if (!appendPackets(&pk, 1)) {
                emit failed(gen, m_failure.isEmpty() ? QStringLiteral("构建被中止") : m_failure);
                return;
            }
            m_lastOp = op;
            m_laserOn = TcpMarkController::laserOnAfter(op);
        }

        // The end packet comes last, behind the optional dwell, because the queue keeps the job's
        // order. Its data starts with the 8-byte task number.
        mc_inp_t end{};
        end.cmd = C_MARK_END;
        end.cdn = quint16(currentCdn());
        TcpMarkController::fillParkOperator(end, m_galvo.get());
        std::memcpy(end.data, &m_taskNo, sizeof m_taskNo);
        if (!appendPackets(&end, 1)) {
            emit failed(gen, m_failure.isEmpty() ? QStringLiteral("构建被中止") : m_failure);
            return;
        }
        const qint64 total = m_worker ? m_worker->noteJobBuilt(m_generation) : 0;
        // A negative total is treated as a job that was stopped, even though all its packets were
        // queued. Without a socket worker the total is 0 and the job still finishes.
        if (total < 0) {
            emit failed(gen, QStringLiteral("构建被中止"));
            return;
        }
        // Reached only when every segment, the dwell and the end packet are queued; the card may
        // still be marking.
        emit finished(gen, seq.totalMs, total);
    } catch (const std::bad_alloc&) {
        emit failed(gen, QStringLiteral("内存不足（构建过程）"));
    } catch (const std::exception& e) {
        emit failed(gen, QString::fromUtf8(e.what()));
    }
}

// ---- hooks ----

QList<mc_inp_t> LayerSwitchHook::onLayerSwitchPackets(int fromLayer, int toLayer)
{
    onLayerSwitchLog(fromLayer, toLayer);
    return {};
}

void LayerSwitchHook::onLayerSwitchLog(int, int) {}

MarkObject* LayerSwitchHook::queryLayerRepresentativeObject(int)
{
    return nullptr;
}

mc_inp_t LayerSwitchHook::makeDelayPacket(bool laserOn, int us) const
{
    // Starting from the last operation keeps its frequency and pulse width; only the switch,
    // delays and power latch fields are replaced.
    mc_laser_op_t op = lastOperation();
    op.laser_sw = laserOn ? 1 : 0;
    op.laser_off = 0;
    op.power_latch = 0;
    op.power_byte = 0;
    // Clamped before the narrowing cast: 70000 becomes 65535, where the cast alone would wrap it
    // to 4464.
    op.delay_us = quint16(std::clamp(us, 0, 65535));
    return makeLaserPointPacket(penPosition(), op);
}

mc_inp_t LayerSwitchHook::makeLaserOffDelayPacket(int us) const
{
    return makeDelayPacket(false, us);
}

mc_inp_t LayerSwitchHook::makeLaserOnDelayPacket(int us) const
{
    return makeDelayPacket(true, us);
}

mc_inp_t LayerSwitchHook::makeOutputPortPacket(int port, bool on, int pwm) const
{
    return TcpMarkController::makeOutputPacket(C_SET_OUTPUT, quint16(currentCdn()), port & 0xFFFF, on, pwm);
}

QList<mc_inp_t> BitmapToVectorHook::onBitmapToVectorTransition(int, int)
{
    const mc_inp_t pk = makeLaserOffDelayPacket(kBitmapToVectorDwellUs);
    qDebug("bm to v in");
    // One packet can hold at most 65535 us, so the 102000 us of rest take two equal packets of
    // 51000.
    return {pk, pk};
}
