/*
 * Turns marking segments into command packets and passes them to a TcpWorker that lives on its own
 * socket thread. Connect, start and stop are posted to the worker as queued calls, while packets
 * go straight into its queues and its counters are read as atomics. The worker's signals come back
 * to the controller's thread, where they move the connection and operation states. Two galvo
 * models receive the same geometry settings, but the field correction is installed in one of them
 * only. While a build uses the models, a new laser type or correction is held back until
 * applyDeferredModelChanges() finds the build ended.
 */
#include "controller/tcpmarkcontroller.h"

#include "controller/greycurvefile.h"
#include "controller/tcpworker.h"
#include "sequence/asyncbuildworker.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>
#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr quint16 kVectorMarker = 0xA55A;
// Output commands: uint32 port, uint32 state, uint16 duty (packet offsets).
constexpr int kOutputPortOffset = 8;
constexpr int kOutputStateOffset = 12;
constexpr int kOutputDutyOffset = 16;

// The offset counts from the start of the packet, not from its data field. memcpy allows any
// alignment, and the bytes go out in the host's order. There is no range check: offset plus size
// must lie inside mc_inp_t.
void putU16(mc_inp_t& p, int packetOffset, quint16 v)
{
    std::memcpy(reinterpret_cast<quint8*>(&p) + packetOffset, &v, sizeof v);
}

void putU32(mc_inp_t& p, int packetOffset, quint32 v)
{
    std::memcpy(reinterpret_cast<quint8*>(&p) + packetOffset, &v, sizeof v);
}

void putF32(mc_inp_t& p, int packetOffset, float v)
{
    std::memcpy(reinterpret_cast<quint8*>(&p) + packetOffset, &v, sizeof v);
}

// Only the two PWM-capable ports 14 and 15 take a duty below 100.
int outputDuty(int port, int pwm)
{
    // Port 14 with pwm 130 gives 100 and port 15 with 40 gives 40, but port 3 with 40 gives 100.
    return (port == 14 || port == 15) ? std::clamp(pwm, 0, 100) : 100;
}

// Has to be the last change made to an operator, so that nothing set earlier can leave the laser
// switched on. With laser_sw at 0, laserOnAfter() also reports the laser as off to the next
// packet.
void redLightOverride(mc_laser_op_t& op, bool guide)
{
    op.Q_sw = 0;
    op.laser_sw = 0;
    op.laser_online_sw = 0;
    op.red_guide_sw = guide ? 1 : 0;
    op.delay_us = 0;
}

} // namespace

// The position travels twice: as the plain coordinates in floats and as the two 16-bit values from
// the galvo's mapping. galvo is used unchecked, so callers test it first.
mc_inp_t TcpMarkController::makeVectorPacket(const QPointF& p, const Galvo* galvo, const mc_laser_op_t& op)
{
    // Zeroed first, so bytes that no field below covers go out as 0.
    mc_inp_t pk{};
    pk.cmd = C_VECTOR;
    pk.cdn = galvo->cdn;
    putF32(pk, 8, float(p.x()));
    putF32(pk, 12, float(p.y()));
    quint16 first = 0;
    quint16 second = 0;
    galvo->mapToDa16(p.x(), p.y(), first, second);
    putU16(pk, 20, first);
    putU16(pk, 22, second);
    putU16(pk, 24, kVectorMarker);
    std::memcpy(reinterpret_cast<quint8*>(&pk) + 28, &op, sizeof op);
    return pk;
}

// The port goes out as its number, not as a bit mask. An "off" packet still carries a duty; the
// switch state has its own field.
mc_inp_t TcpMarkController::makeOutputPacket(quint16 cmd, quint16 cdn, int port, bool on, int pwm)
{
    mc_inp_t p{};
    p.cmd = cmd;
    p.cdn = cdn;
    putU32(p, kOutputPortOffset, quint32(port));
    putU32(p, kOutputStateOffset, on ? 1u : 0u);
    putU16(p, kOutputDutyOffset, quint16(outputDuty(port, pwm)));
    return p;
}

bool TcpMarkController::laserOnAfter(const mc_laser_op_t& op)
{
    // A packet that has laser_sw set but laser_off set as well counts as off, so the next packet
    // is built as if from a dark laser.
    return op.laser_sw == 1 && op.laser_off == 0;
}

// ---- encoders ----

qint64 TcpMarkController::stepCount(double len, double speed)
{
    // Written as a negation so that NaN is refused together with zero and negative speeds.
    if (!(speed > 0.0))
        return 0;
    // At speed 1000 one step is 0.01, so a length of 5 takes 500 packets. A tiny positive speed
    // can still underflow to a step of 0, hence the second test.
    const double step = speed * 0.00001;
    if (!(step > 0.0))
        return 0;
    // The small addend keeps a quotient such as 499.9999999999, which is only rounding error, from
    // being cut to 499.
    const double n = std::trunc(len / step + 1e-9);
    // Saturated: no queue takes it whole, and streamed it runs until aborted.
    if (!(n < 9.0e18))
        return std::numeric_limits<qint64>::max();
    // A segment shorter than one step, or of no length, still gets one packet, and that packet
    // lands on its end.
    return std::max<qint64>(1, qint64(n));
}

// Calls make once for each index, in rising order; the encoders rely on this because their maker
// adds up the position as it goes. Without a wait the packets are queued as one block or not at
// all. With a wait they are streamed in pieces, and false then means the job ended, possibly after
// some pieces were queued.
bool TcpMarkController::queuePackets(TcpWorker* worker, qint64 count, const PacketMaker& make,
                                     const RoomWait& wait, quint64 generation)
{
    if (count <= 0)
        return true;
    // Checked before anything is allocated: a whole segment the queue
    // cannot take is refused whole.
    if (!wait && count > worker->normalQueueRoom())
        return false;
    // Without a wait the piece is the whole count, so the loop below returns in its first pass.
    // With one, a count of two and a half kPiecePackets makes two full pieces and a half one, and
    // memory stays bounded by one piece.
    const qint64 piece = wait ? std::min(count, kPiecePackets) : count;
    std::vector<mc_inp_t> packets;
    packets.reserve(size_t(piece));
    for (qint64 first = 0; first < count; first += piece) {
        const qint64 last = std::min(count, first + piece);
        packets.clear();
        for (qint64 k = first; k < last; ++k)
            packets.push_back(make(k));
        // This result is what counts: the room test above reserved nothing.
        if (!wait)
            return worker->enqueueMarkPackets(packets.data(), qsizetype(packets.size()), generation);
        // The wait ends only for room or for the end of the job, so no piece
        // is ever queued twice or left out.
        do {
            // A refused piece is offered again from the same vector. Calling make a second time
            // would move the position on.
            if (!wait())
                return false;
        } while (!worker->enqueueMarkPackets(packets.data(), qsizetype(packets.size()), generation));
    }
    return true;
}

// pos and laserOn carry the beam position and laser state from one segment to the next. They are
// written only after all packets of the segment are queued, so a false return leaves them as they
// were.
bool TcpMarkController::encodeSegmentToWorker(const MarkSequence::Segment& seg, Laser* laser, const Galvo* galvo,
                                              bool redMode, TcpWorker* worker, QPointF& pos, bool& laserOn,
                                              bool offAtEnd, bool simple, mc_laser_op_t* lastOp,
                                              const AuxHook& auxHook, quint64 generation, const RoomWait& wait)
{
    // Missing models or worker count as nothing to do, not as an error; false is kept for packets
    // that could not be queued.
    if (!laser || !galvo || !worker)
        return true;
    if (!seg.packets.isEmpty()) {
        // Ready-made packets go out unchanged, without the wait, the hook or the red-light
        // override. They leave pos alone, so the next jump still starts from the last vector.
        if (!worker->enqueueMarkPackets(seg.packets.constData(), seg.packets.size(), generation))
            return false;
        // After a wait for input the next vector is built as if the laser were off.
        if (seg.kind == MarkSequence::Segment::kWaitInput)
            laserOn = false;
        return true;
    }

    const QPointF end = seg.end;
    // A jump or auxiliary move starts where the beam is, whatever seg.start says: from pos (10, 0)
    // to end (30, 0) it covers 20. Other segments use their own start.
    const QPointF start = (seg.isJump || seg.isAuxiliary) ? pos : seg.start;
    // The auxiliary flag wins: a segment flagged as both jump and auxiliary runs at seg.speed.
    const double speed = (seg.isJump && !seg.isAuxiliary) ? seg.jumpSpeed : seg.speed;
    const QPointF delta = end - start;
    const qint64 n = stepCount(std::hypot(delta.x(), delta.y()), speed);
    // Reached when the speed gives no usable step. The segment is skipped and pos stays, so a
    // following jump covers the distance instead.
    if (n <= 0)
        return true;
    const QPointF d = delta / double(n);

    QPointF p = start;
    bool on = laserOn;
    mc_laser_op_t op{};
    const auto make = [&](qint64 i) {
        // The first packet is already one step past the start: from 0 to 8 in 4 steps gives 2, 4,
        // 6, 8. The last one takes end itself, so rounding from many additions does not reach the
        // next segment.
        p = (i == n - 1) ? end : p + d;
        op = laser->makeLaserOp(seg, i == 0, i == n - 1, seg.isJump, seg.isAuxiliary, on, offAtEnd, simple);
        // The hook takes int arguments, so index and count are capped at INT_MAX instead of
        // wrapping to negative values on very long segments.
        if (seg.isAuxiliary && auxHook)
            op = auxHook(op, int(std::min<qint64>(i, INT_MAX)), int(std::min<qint64>(n, INT_MAX)), seg);
        // Comes after the hook, so the hook cannot switch the laser on in a red-light run. The
        // guide is lit for marks and dark on jumps and auxiliary moves.
        if (redMode)
            redLightOverride(op, !seg.isJump && !seg.isAuxiliary);
        // Taken from the finished operator, after hook and override, because the next packet has
        // to follow what was really sent.
        on = laserOnAfter(op);
        return makeVectorPacket(p, galvo, op);
    };
    if (!queuePackets(worker, n, make, wait, generation))
        return false;
    pos = end;
    laserOn = on;
    // Written only when vectors were encoded. Ready-made packets and skipped segments leave the
    // caller's value as it was.
    if (lastOp)
        *lastOp = op;
    return true;
}

// A dot is a single packet at seg.start; seg.end is not used. As with segments, pos and laserOn
// change only once the packet is queued.
bool TcpMarkController::encodeDotToWorker(const MarkSequence::Segment& seg, Laser* laser, const Galvo* galvo,
                                          bool redMode, TcpWorker* worker, QPointF& pos, bool& laserOn, bool simple,
                                          mc_laser_op_t* lastOp, quint64 generation)
{
    if (!worker)
        return true;
    // Other kinds take the segment path with offAtEnd set, no auxiliary hook and no wait, so a
    // full queue refuses them at once.
    if (seg.kind != MarkSequence::Segment::kVector)
        return encodeSegmentToWorker(seg, laser, galvo, redMode, worker, pos, laserOn, true, simple, lastOp,
                                     AuxHook(), generation);
    if (!laser || !galvo)
        return true;
    mc_laser_op_t op = laser->makeDotOp(seg, laserOn, simple);
    if (redMode)
        redLightOverride(op, true);
    const mc_inp_t pk = makeVectorPacket(seg.start, galvo, op);
    if (!worker->enqueueMarkPackets(&pk, 1, generation))
        return false;
    pos = seg.start;
    laserOn = laserOnAfter(op);
    if (lastOp)
        *lastOp = op;
    return true;
}

void TcpMarkController::fillParkOperator(mc_inp_t& packet, const Galvo* galvo)
{
    std::memset(packet.data, 0, 40);
    // Written before the null test, so a packet filled without a galvo still has this field set
    // and the rest of the cleared bytes at 0.
    putU16(packet, 34, 0xFFFF);
    if (!galvo)
        return;
    quint16 first = 0;
    quint16 second = 0;
    galvo->mapToDa16(galvo->parkX, galvo->parkY, first, second);
    putU16(packet, 30, first);
    putU16(packet, 32, second);
    packet.data[20] = 0;
    putF32(packet, 40, 0.0f);
    // Converts field length to 16-bit units: a width of 100 gives 655.35 per unit, and a park
    // speed of 1000 then yields 6.5535. A width of 1 or less uses 65535, which avoids a division
    // by zero.
    const double k = galvo->fieldSizeX > 1.0 ? 65535.0 / galvo->fieldSizeX : 65535.0;
    putF32(packet, 36, float(0.00001 * galvo->parkSpeed * k));
}

// ---- lifecycle ----

TcpMarkController::TcpMarkController(QObject* parent) : MarkController(parent)
{
    workerThread = new QThread(this);
    workerThread->setObjectName(QStringLiteral("TcpMarkWorker"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    // Its deletion hangs on the thread's finished signal instead.
    socketWorker = new TcpWorker();
    socketWorker->moveToThread(workerThread);
    connect(workerThread, &QThread::started, socketWorker, &TcpWorker::doStartWorker);
    // Connected before deleteLater, so the worker shuts down before it is deleted.
    connect(workerThread, &QThread::finished, socketWorker, &TcpWorker::doStopWorker);
    connect(workerThread, &QThread::finished, socketWorker, &QObject::deleteLater);

    connect(socketWorker, &TcpWorker::connectionStateChanged, this, &TcpMarkController::onWorkerConnectionState);
    // Connected ahead of the forward of the same signal below, so receivers of the controller's
    // markingFinished already find the state Idle.
    connect(socketWorker, &TcpWorker::markingFinished, this, [this] {
        if (operationState() != OperationState::Idle) {
            setOperationState(OperationState::Idle);
            emit logMessage(QStringLiteral("[TCP] [P1] markingFinished → 主线程 store(Idle)"));
        }
    });
    connect(socketWorker, &TcpWorker::errorOccurred, this, &MarkController::errorOccurred);
    connect(socketWorker, &TcpWorker::logMessage, this, &TcpMarkController::logMessage);
    connect(socketWorker, &TcpWorker::readyForNext, this, &MarkController::readyForNext);
    connect(socketWorker, &TcpWorker::deviceProgress, this, &MarkController::deviceProgress);
    connect(socketWorker, &TcpWorker::ioStateChanged, this, &MarkController::ioStateChanged);
    connect(socketWorker, &TcpWorker::controllerLaserTypeChanged, this, &MarkController::controllerLaserTypeChanged);
    connect(socketWorker, &TcpWorker::markingProgressChanged, this, &MarkController::markingProgressChanged);
    connect(socketWorker, &TcpWorker::markingStarted, this, &MarkController::markingStarted);
    connect(socketWorker, &TcpWorker::markingFinished, this, &MarkController::markingFinished);
    connect(socketWorker, &TcpWorker::galvaPosChanged, this, &MarkController::galvaPosChanged);
    connect(socketWorker, &TcpWorker::abortVerdictReached, this, &TcpMarkController::abortVerdictReached);
    connect(this, &MarkController::markingFinished, this, [this] { finalizeMark(); });

    // Type 0 serves until the card reports its laser type. The grey curve is loaded after this,
    // since it is stored in the model.
    m_laserTemplate = LaserFactory::create(0);
    loadGreyArrayFromSettings();
    m_galvo = GalvoFactory::create(0);
    m_rawGalvo = GalvoFactory::create(0);

    AppSettings* s = AppSettings::instance();
    forBothHeads([s](Galvo& g) {
        g.setFieldSize(s->markAreaWidth(), s->markAreaHeight());
        g.swapXY = s->galvoSwapXY();
        g.setRotationDeg(s->galvoRotationDeg());
        g.parkX = s->parkPointX();
        g.parkY = s->parkPointY();
        g.parkSpeed = s->parkSpeed();
    });
    emit logMessage(QStringLiteral("[Duzev] 打标完成停留点初始化：(%1, %2) mm，速度 %3 mm/s")
                        .arg(s->parkPointX(), 0, 'f', 2)
                        .arg(s->parkPointY(), 0, 'f', 2)
                        .arg(s->parkSpeed(), 0, 'f', 0));

    connect(s, &AppSettings::markAreaSizeChanged, this, [this](double w, double h) {
        forBothHeads([w, h](Galvo& g) { g.setFieldSize(w, h); });
        emit logMessage(QStringLiteral("[Duzev] 幅面更新：%1 × %2 mm").arg(w).arg(h));
    });
    connect(s, &AppSettings::parkPointChanged, this, [this](double x, double y) {
        forBothHeads([x, y](Galvo& g) {
            g.parkX = x;
            g.parkY = y;
        });
        emit logMessage(QStringLiteral("[Duzev] 打标完成停留点 → (%1, %2) mm").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2));
    });
    connect(s, &AppSettings::parkSpeedChanged, this, [this](double v) {
        forBothHeads([v](Galvo& g) { g.parkSpeed = v; });
        emit logMessage(QStringLiteral("[Duzev] 打标完成停留点速度 → %1 mm/s").arg(v, 0, 'f', 0));
    });
    connect(s, &AppSettings::galvoSwapXYChanged, this, [this](bool on) {
        forBothHeads([on](Galvo& g) { g.swapXY = on; });
        emit logMessage(QStringLiteral("[Duzev] X/Y 振镜互换：%1").arg(on ? QStringLiteral("开") : QStringLiteral("关")));
    });
    connect(s, &AppSettings::galvoRotationDegChanged, this, [this](int deg) {
        forBothHeads([deg](Galvo& g) { g.setRotationDeg(deg); });
        emit logMessage(QStringLiteral("[Duzev] 打标方向：%1°").arg(deg));
    });
    connect(socketWorker, &TcpWorker::controllerLaserTypeChanged, this, &TcpMarkController::onControllerLaserType);
    // Direct, so onStatus() runs on the socket thread. It must not touch the controller's plain
    // members: it uses an atomic and posts the rest.
    connect(socketWorker, &TcpWorker::rawStaPackReceived, this, &TcpMarkController::onStatus, Qt::DirectConnection);

    // Needs both heads and the worker to exist, as it writes the CDN to all three.
    applyCdn(s->galvoCdn());
    forBothHeads([s](Galvo& g) { g.syncs = std::clamp(s->galvoSyncs(), 1, 100); });
    connect(s, &AppSettings::galvoCdnChanged, this, [this](ushort cdn) { applyCdn(cdn); });
    connect(s, &AppSettings::galvoSyncsChanged, this, [this](int n) {
        forBothHeads([n](Galvo& g) { g.syncs = std::clamp(n, 1, 100); });
    });

    // Started last, so the models and the connections above are in place before the worker begins
    // to run.
    workerThread->start();
}

TcpMarkController::~TcpMarkController()
{
    // The order matters: the build uses the models and the worker, so it ends first, then the
    // socket thread is given up to three seconds, and only then are the models released.
    stopBuildThread();
    workerThread->quit();
    workerThread->wait(3000);
    m_rawGalvo.reset();
    m_galvo.reset();
    m_laserTemplate.reset();
}

// Changes both heads together so that they differ only in the field correction, which
// installFTheta() gives to m_galvo alone. A head that does not exist is skipped.
void TcpMarkController::forBothHeads(const std::function<void(Galvo&)>& f)
{
    if (m_galvo)
        f(*m_galvo);
    if (m_rawGalvo)
        f(*m_rawGalvo);
}

void TcpMarkController::applyCdn(quint16 cdn)
{
    // All three copies are compared, so if a single one is out of step, all are written again.
    // When they agree there is no write and no log line.
    const bool same = m_galvo && m_galvo->cdn == cdn && m_rawGalvo && m_rawGalvo->cdn == cdn && socketWorker
                      && socketWorker->cdn.load() == cdn;
    if (same)
        return;
    forBothHeads([cdn](Galvo& g) { g.cdn = cdn; });
    if (socketWorker)
        socketWorker->cdn = cdn;
    emit logMessage(QStringLiteral("[Duzev] 振镜 CDN → %1").arg(cdn));
}

// The syncs are applied even when the CDN is unchanged and applyCdn() returns early. A value of 0
// becomes 1, and 500 becomes 100.
void TcpMarkController::applyGalvoCdnAndSyncs(quint16 cdn, int syncs)
{
    applyCdn(cdn);
    forBothHeads([syncs](Galvo& g) { g.syncs = std::clamp(syncs, 1, 100); });
}

// Emits even if the state stays the same; callers that want a signal only on a change test
// operationState() first.
void TcpMarkController::setOperationState(OperationState state)
{
    m_opState = qint32(state);
    emit operationStateChanged(state);
}

// Error ends a job just as Disconnected does. Connecting and Connected leave the operation state
// alone.
void TcpMarkController::onWorkerConnectionState(int state)
{
    const auto cs = ConnectionState(state);
    m_connState = state;
    emit connectionStateChanged(cs);
    // A running build notices the dropped link itself and fails.
    if ((cs == ConnectionState::Disconnected || cs == ConnectionState::Error)
        && operationState() != OperationState::Idle) {
        setOperationState(OperationState::Idle);
        emit logMessage(QStringLiteral("[TCP] [P1] 连接断开 → 主线程 store(Idle)"));
    }
}

// Only one type is held back: if two arrive during a build, the later one is applied.
void TcpMarkController::onControllerLaserType(ushort type)
{
    if (buildInUse()) {
        // The build reads this model; the swap waits for the build's end.
        m_pendingLaserType = type;
        emit logMessage(QStringLiteral("[Duzev] 打标进行中，暂不切换主线程工艺模板（收到类型 %1）").arg(type));
        return;
    }
    applyLaserType(type);
}

void TcpMarkController::applyLaserType(quint16 type)
{
    // Replaces the model that a build would be reading, so this must not run while one is in use.
    // The new model starts with its own grey array, which is why the saved curve is copied in
    // again.
    m_laserTemplate = LaserFactory::create(type);
    {
        QWriteLocker lock(&m_laserTemplate->greyLock);
        m_laserTemplate->greyArray = AppSettings::instance()->greyArray();
    }
    emit logMessage(QStringLiteral("[Duzev] 主线程工艺模板切换到 %1").arg(m_laserTemplate->displayName()));
}

// May be called at any time: it does nothing while a build is in use or when nothing is waiting.
void TcpMarkController::applyDeferredModelChanges()
{
    if (buildInUse())
        return;
    if (m_pendingLaserType) {
        const quint16 type = *m_pendingLaserType;
        m_pendingLaserType.reset();
        applyLaserType(type);
    }
    // A flag of its own is needed because an empty pair is a valid request, namely to switch the
    // correction off.
    if (m_pendingFTheta) {
        m_pendingFTheta = false;
        installFTheta(std::move(m_pendingTable), std::move(m_pendingCorrector));
        m_pendingTable.reset();
        m_pendingCorrector.reset();
    }
}

// On the socket thread. What is told from here is told on the controller's
// own thread: a receiver there (a window, a panel) may be going away while
// the socket thread still reads the card.
void TcpMarkController::onStatus(const StaPack_t& pack)
{
    // Copied into a list that the posted lambda owns, since pack is only a reference and may be
    // gone when the lambda runs.
    QList<float> axes;
    axes.reserve(StaPack_t::kAxisCount);
    for (float v : pack.axisPos)
        axes.append(v);
    const quint8 input = pack.laserInputPort;
    // The exchange stores the new value and returns the old one in a single step, so one change is
    // reported once.
    const bool inputChanged = lastLaserInput.exchange(input) != input;
    QMetaObject::invokeMethod(
        this,
        [this, axes, input, inputChanged] {
            emit axisPositionsUpdated(axes);
            if (inputChanged)
                emit laserInputPortChanged(input);
        },
        Qt::QueuedConnection);
}

// True means only that the request was posted. The outcome arrives later through
// connectionStateChanged.
bool TcpMarkController::connectToDevice(const QString& host, quint16 port)
{
    if (!socketWorker)
        return false;
    QMetaObject::invokeMethod(socketWorker, "doConnect", Qt::QueuedConnection, Q_ARG(QString, host),
                              Q_ARG(quint16, port));
    return true;
}

void TcpMarkController::disconnectFromDevice()
{
    if (!socketWorker)
        return;
    // The build is asked to stop before the disconnect is posted. This does not wait for it to
    // end.
    if (buildWorker)
        buildWorker->requestAbort();
    QMetaObject::invokeMethod(socketWorker, "doDisconnect", Qt::QueuedConnection);
}

MarkController::ConnectionState TcpMarkController::connectionState() const
{
    return ConnectionState(m_connState.load());
}

MarkController::OperationState TcpMarkController::operationState() const
{
    return OperationState(m_opState.load());
}

bool TcpMarkController::workerConnected() const
{
    // Asks the worker's own atomic, because m_connState follows only after the worker's signal has
    // been delivered through the event loop.
    return socketWorker && socketWorker->connectionState.load() == qint32(ConnectionState::Connected);
}

// ---- job control ----

void TcpMarkController::start()
{
    if (!socketWorker)
        return;
    // Left-overs of the previous job are cleared first, so prepareMark() already works with a
    // fresh state.
    socketWorker->endQueued = false;
    m_penLaserOn = false;
    if (!prepareMark()) {
        emit logMessage(QStringLiteral("[TCP] prepareMark 拒绝，取消打标"));
        return;
    }
    // The base is the packet count at this moment. Both values are written before doStartMark is
    // posted, so the worker finds them in place.
    socketWorker->progressBase = socketWorker->packetsSent.load();
    socketWorker->jobTotalPackets = 0;
    QMetaObject::invokeMethod(socketWorker, "doStartMark", Qt::QueuedConnection);
}

void TcpMarkController::pause() {}

void TcpMarkController::resume() {}

// Only posts the request; the operation state does not change here.
void TcpMarkController::stop()
{
    if (socketWorker)
        QMetaObject::invokeMethod(socketWorker, "doStopMark", Qt::QueuedConnection);
}

bool TcpMarkController::prepareMark()
{
    return true;
}

void TcpMarkController::finalizeMark() {}

void TcpMarkController::cleanupAfterAbort(const QString&) {}

// ---- ports, laser configuration, axes ----

bool TcpMarkController::queueOutput(quint16 cmd, int port, bool on, int pwm)
{
    if (!socketWorker)
        return false;
    // Checked here because makeOutputPacket() casts the port to unsigned: -1 would go out as a
    // huge port number.
    if (port < 0 || port > 15) {
        emit logMessage(QStringLiteral("[TCP] 设置输出口失败：非法口号 %1").arg(port));
        return false;
    }
    if (!workerConnected()) {
        emit logMessage(QStringLiteral("[TCP] 设置输出口失败：未连接"));
        return false;
    }
    const mc_inp_t p = makeOutputPacket(cmd, m_galvo->cdn, port, on, pwm);
    // The log shows the duty that was sent: pwm 40 on port 3 is logged as 100.
    const int used = outputDuty(port, pwm);
    if (!socketWorker->enqueueUrgent(p))
        return false;
    emit logMessage(QStringLiteral("[TCP] ▶ 设置输出口 O%1 = %2 (pwm=%3)")
                        .arg(port)
                        .arg(on ? QStringLiteral("ON") : QStringLiteral("OFF"))
                        .arg(used));
    return true;
}

bool TcpMarkController::setOutputPort(int port, bool on, int pwm)
{
    return queueOutput(C_SET_OUTPUT, port, on, pwm);
}

// Takes the same packet layout and the same urgent path as setOutputPort(); only the command code
// differs.
bool TcpMarkController::setOutputPortinbuf(int port, bool on, int pwm)
{
    return queueOutput(C_SET_OUTPUT_INBUF, port, on, pwm);
}

bool TcpMarkController::sendLaserCfg(const mc_laser_cfg_t& cfg)
{
    if (!socketWorker)
        return false;
    if (!workerConnected()) {
        emit logMessage(QStringLiteral("[TCP] 下发激光器配置失败：未连接"));
        return false;
    }
    {
        // Drops everything still waiting in the normal queue, so a call during a job loses its
        // unsent packets. The connection test comes first so that a refused call leaves the queue
        // intact. Swapping with an empty deque also gives its memory back, and the block releases
        // the mutex before the urgent packet is queued.
        QMutexLocker lock(&socketWorker->mutex);
        std::deque<mc_inp_t>().swap(socketWorker->txQueue);
    }
    mc_inp_t p{};
    p.cmd = C_SET_LASER_CFG;
    p.cdn = m_galvo->cdn;
    std::memcpy(p.data, &cfg, sizeof cfg);
    if (!socketWorker->enqueueUrgent(p))
        return false;
    emit logMessage(QStringLiteral("[TCP] ▶ 下发激光器配置：类型=%1").arg(cfg.LASER_TYPE));
    return true;
}

bool TcpMarkController::sendLaserType(quint16 type)
{
    // Zeroed, so every field other than the type is sent as 0, not with the values the card has at
    // present.
    mc_laser_cfg_t cfg{};
    cfg.LASER_TYPE = type;
    return sendLaserCfg(cfg);
}

bool TcpMarkController::sendAxisMove(int axis, double position, double acceleration, double speed)
{
    if (!socketWorker)
        return false;
    if (axis < 0 || axis > 13) {
        emit logMessage(QStringLiteral("[TCP] 轴移动失败：非法轴号 %1").arg(axis));
        return false;
    }
    // The negated test also refuses NaN.
    if (!(speed > 0.0)) {
        emit logMessage(QStringLiteral("[TCP] 轴移动失败：速度必须 > 0"));
        return false;
    }
    if (!workerConnected()) {
        emit logMessage(QStringLiteral("[TCP] 轴移动失败：未连接"));
        return false;
    }
    mc_inp_t p{};
    p.cmd = C_AXIS_MOVE;
    p.cdn = m_galvo->cdn;
    putU32(p, 8, quint32(qint32(axis)));
    putF32(p, 12, float(position));
    // In the packet the speed comes before the acceleration, the reverse of the parameter order.
    putF32(p, 16, float(speed));
    putF32(p, 20, float(acceleration));
    if (!socketWorker->enqueueUrgent(p))
        return false;
    emit logMessage(QStringLiteral("[TCP] ▶ 轴移动：A%1 → %2 (v=%3, a=%4)").arg(axis).arg(position).arg(speed).arg(acceleration));
    return true;
}

// ---- readers ----

uint TcpMarkController::lastInputPort() const
{
    // These getters read atomics and need no lock. Without a worker they give 0, which a caller
    // cannot tell from a real 0.
    return socketWorker ? socketWorker->lastInputPorts.load() : 0;
}

quint16 TcpMarkController::lastOutputPort() const
{
    return socketWorker ? socketWorker->lastOutputPorts.load() : 0;
}

quint16 TcpMarkController::controllerLaserType() const
{
    return socketWorker ? socketWorker->reportedLaserType.load() : 0;
}

int TcpMarkController::lastLaserInputPort() const
{
    return lastLaserInput.load();
}

int TcpMarkController::controllerFreeNodes() const
{
    return socketWorker ? socketWorker->cardFreeNodes.load() : 0;
}

qint64 TcpMarkController::bufferedPackets() const
{
    return socketWorker ? socketWorker->pendingPackets() : 0;
}

qint64 TcpMarkController::totalPacketsSent() const
{
    return socketWorker ? socketWorker->packetsSent.load() : 0;
}

qint64 TcpMarkController::totalBytesSent() const
{
    return socketWorker ? socketWorker->bytesWritten.load() : 0;
}

bool TcpMarkController::canAcceptMoreData() const
{
    if (!socketWorker)
        return false;
    // Until the number of free nodes is known, data is accepted whatever the queue length.
    if (!socketWorker->freeNodesKnown.load())
        return true;
    QMutexLocker lock(&socketWorker->mutex);
    // The limit itself still counts as acceptable: a queue of exactly kSingleStepQueueLimit
    // packets returns true.
    return qint64(socketWorker->txQueue.size()) <= kSingleStepQueueLimit;
}

void TcpMarkController::enqueueUrgent(const mc_inp_t& packet)
{
    if (socketWorker)
        socketWorker->enqueueUrgent(packet);
}

// ---- grey array ----

TcpMarkController::GreyArray TcpMarkController::laserGreyArray() const
{
    // Without a model the answer is a falling ramp: index 0 gives 255 and index 255 gives 0.
    if (!m_laserTemplate) {
        GreyArray a{};
        for (int i = 0; i < 256; ++i)
            a[size_t(i)] = quint8(255 - i);
        return a;
    }
    QReadLocker lock(&m_laserTemplate->greyLock);
    return m_laserTemplate->greyArray;
}

// Changes the live model only. The settings are not written here, so a curve meant to outlast the
// program, or a change of laser type, must be stored there as well.
void TcpMarkController::setLaserGreyArray(const GreyArray& grey)
{
    if (!m_laserTemplate) {
        emit logMessage(QStringLiteral("[Laser] 灰度曲线未应用：m_laserTemplate 为空"));
        return;
    }
    QWriteLocker lock(&m_laserTemplate->greyLock);
    m_laserTemplate->greyArray = grey;
}

void TcpMarkController::loadGreyArrayFromSettings()
{
    AppSettings* s = AppSettings::instance();
    // A curve kept in the settings wins and the file is not looked at, so editing the file alone
    // has no effect while a saved array exists.
    if (s->hasSavedGreyArray()) {
        if (m_laserTemplate)
            setLaserGreyArray(s->greyArray());
        emit logMessage(QStringLiteral("[Laser] 启动加载曲线：从配置缓存"));
        return;
    }
    QString path = s->greyCurveFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // The fallback lies beside the configuration file. One that already exists is used as it
        // is; the default curve is written only when there is none.
        path = QFileInfo(AppSettings::configFilePath()).absoluteDir().filePath(QStringLiteral("default.gry"));
        if (!QFileInfo::exists(path))
            GreyCurveFile::savePoints(path, GreyCurveFile::defaultCurve(16), 0, QStringLiteral("default"));
        s->setGreyCurveFilePath(path);
    }
    GreyArray array{};
    if (GreyCurveFile::loadArray(path, array)) {
        // Stored and flushed at once, so that later starts can take the settings branch above.
        s->setGreyArray(array);
        s->flushGreyArray();
        if (m_laserTemplate)
            setLaserGreyArray(array);
        emit logMessage(QStringLiteral("[Laser] 启动加载曲线：%1").arg(path));
    } else {
        emit logMessage(QStringLiteral("[Laser] 加载曲线失败：%1").arg(path));
    }
}

// ---- field correction ----

void TcpMarkController::setFThetaCorrection(std::shared_ptr<FThetaTable> table,
                                            std::shared_ptr<FThetaCorrector> corrector)
{
    // The pair is kept as given, even if empty, and a later call during the same build replaces
    // it.
    if (buildInUse()) {
        // The build maps through the installed pair; the new one waits.
        m_pendingFTheta = true;
        m_pendingTable = std::move(table);
        m_pendingCorrector = std::move(corrector);
        return;
    }
    installFTheta(std::move(table), std::move(corrector));
}

void TcpMarkController::installFTheta(std::shared_ptr<FThetaTable> table,
                                      std::shared_ptr<FThetaCorrector> corrector)
{
    if (!m_galvo)
        return;
    // Table and corrector work only as a pair: if either is missing, both are removed.
    if (!table || !corrector) {
        m_galvo->fthetaTable.reset();
        m_galvo->fthetaCorrector.reset();
        emit logMessage(QStringLiteral("[Duzev] F-Theta 校正：已禁用"));
        return;
    }
    m_galvo->fthetaTable = table;
    m_galvo->fthetaCorrector = corrector;
    const QString id = corrector->algorithmId();
    const bool differs = id != table->correctionAlgorithmId;
    // The stored LUT is reused only if it is not marked dirty and was made by the same algorithm.
    // A clean table with another algorithm id is rebuilt.
    if (!table->lutDirty && !differs) {
        emit logMessage(QStringLiteral("[Duzev] F-Theta 校正：已启用（缓存 LUT）"));
        return;
    }
    // Logged before build() is given the table, so the message still shows the id of the previous
    // algorithm.
    if (differs)
        emit logMessage(QStringLiteral("[Duzev] F-Theta 算法切换：%1 → %2，重建 LUT")
                            .arg(table->correctionAlgorithmId.isEmpty() ? QStringLiteral("(空)")
                                                                        : table->correctionAlgorithmId,
                                 id));
    // The builder sees positions through mapToDa16Raw() with its 32-bit results, not through the
    // 16-bit mapping used for vector packets. Field size, swap and rotation must be set on m_galvo
    // before this runs.
    const auto mapping = [this](const QPointF& mm) {
        quint32 cx = 0;
        quint32 cy = 0;
        m_galvo->mapToDa16Raw(mm.x(), mm.y(), cx, cy);
        return QPointF(double(cx), double(cy));
    };
    if (corrector->build(*table, mapping))
        emit logMessage(QStringLiteral("[Duzev] F-Theta 校正：已启用（%1，%2 点）")
                            .arg(corrector->displayName())
                            .arg(table->measures.size()));
    else
        emit logMessage(QStringLiteral("[Duzev] F-Theta 校正：LUT 构建失败"));
}
