#include "cardsimulator.h"

#include "controller/cardauth.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPacketSize = mc_inp_t::kSize;

// Command words with bit 14 or 15 set run the moment they are read; the
// others go through the command buffer.
constexpr quint16 kUrgentBits = 0xC000;

// Payload offsets (from the start of the 64-byte packet).
constexpr int kTaskNoOffset = 8;        // batch head, end packet: uint64
constexpr int kVecXOffset = 8;          // float32 mm
constexpr int kVecYOffset = 12;         // float32 mm
constexpr int kVecDaXOffset = 20;       // uint16
constexpr int kVecDaYOffset = 22;       // uint16
constexpr int kVecOpOffset = 28;        // mc_laser_op_t
constexpr int kParkDaXOffset = 30;      // end and stop packets: uint16
constexpr int kParkDaYOffset = 32;      // uint16
constexpr int kParkFlagOffset = 34;     // uint16, 0xFFFF when a park target is given
constexpr int kParkStepOffset = 36;     // float32, DA codes per 10 us
constexpr quint16 kParkFlag = 0xFFFF;
constexpr int kPortOffset = 8;          // outputs: uint32 port, uint32 state, uint16 pwm
constexpr int kStateOffset = 12;
constexpr int kPwmOffset = 16;
constexpr int kInputOffset = 8;         // wait for input: uint32 input, uint32 level
constexpr int kLevelOffset = 12;
constexpr int kDelayMsOffset = 8;       // delay: uint32 ms
constexpr int kLaserCfgOffset = 8;      // laser configuration: mc_laser_cfg_t
constexpr int kPLaserCfgMagicOffset = 8; // mode packet: uint32 magic, uint8 mode
constexpr quint32 kPLaserCfgMagic = 0xA5A5A5A5;
constexpr int kAxisOffset = 8;          // axis move: int32 axis, float32 target, speed, acceleration
constexpr int kAxisTargetOffset = 12;
constexpr int kAxisSpeedOffset = 16;

constexpr int kInputLines = 24;
constexpr quint32 kInputMask = 0xFFFFFF;
constexpr int kOutputPorts = 16;
constexpr int kReportedAxes = StaPack_t::kAxisCount;
constexpr quint16 kCentreDa = 32768;

// Qt keeps at most this much unread data of the link; beyond it the bytes
// stay in the operating system and the host sees its writes back up.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// As fast as possible still returns to the event loop after this many
// packets, so status requests keep being answered.
constexpr int kFastBatch = 20000;
// At a set rate no more than 10 ms of lost time is made up at once.
constexpr int kMaxCatchUpMs = 10;
// A park move longer than this (in 10 us steps) is cut short: a park step
// near zero would otherwise stall the card for ever.
constexpr qint64 kMaxParkSteps = 10000000;
constexpr quint8 kGarbageByte = 0x3C;

template <typename T>
T field(const mc_inp_t& p, int offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + offset, sizeof v);
    return v;
}

} // namespace

CardSimulator::CardSimulator(const CardSimConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_server(new QTcpServer(this))
    , m_runTimer(new QTimer(this))
    , m_replyTimer(new QTimer(this))
    , m_rate(std::max(0, config.packetsPerSecond))
{
    m_config.bufferNodes = std::max(1, m_config.bufferNodes);
    m_clock.start();
    m_pos.daX = kCentreDa;
    m_pos.daY = kCentreDa;
    m_runTimer->setTimerType(Qt::PreciseTimer);
    connect(m_runTimer, &QTimer::timeout, this, &CardSimulator::runBuffer);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_replyTimer, &QTimer::timeout, this, &CardSimulator::sendDueReplies);
    connect(m_server, &QTcpServer::newConnection, this, &CardSimulator::onNewConnection);
    publish();
}

CardSimulator::~CardSimulator()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
    }
}

bool CardSimulator::listen(QString* error)
{
    if (!m_server->listen(m_config.address, m_config.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_config.address.toString())
                         .arg(m_config.port)
                         .arg(m_server->errorString());
        return false;
    }
    m_port = m_server->serverPort();
    qInfo() << "[CardSim] listening on" << m_config.address.toString() << m_port.load()
            << "buffer" << m_config.bufferNodes << "rate" << m_rate.load();
    return true;
}

void CardSimulator::setAnswering(bool on)
{
    m_answering = on;
}

void CardSimulator::loseRepliesAfterStop(int count)
{
    m_loseAfterStop = count;
}

void CardSimulator::setStopReportedAfterEveryStop(bool on)
{
    m_stopAlwaysReported = on;
}

void CardSimulator::setReplyDelay(int ms)
{
    m_replyDelayMs = std::max(0, ms);
}

void CardSimulator::injectGarbage(int bytes)
{
    m_garbage += std::max(0, bytes);
}

void CardSimulator::setBadAuthentication(bool on)
{
    m_badAuth = on;
}

void CardSimulator::setReading(bool on)
{
    m_reading = on;
    if (on)
        QMetaObject::invokeMethod(this, &CardSimulator::processInput, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(this, &CardSimulator::publish, Qt::QueuedConnection);
}

void CardSimulator::setReadingOffNearTheEnd(int ahead)
{
    m_readingOffAhead = ahead;
    QMetaObject::invokeMethod(this, &CardSimulator::checkReadingOff, Qt::QueuedConnection);
}

// A host slowed down (a loaded machine, a sanitizer) still sees a card that
// ran the end before it read what came next, and a pause short of its
// give-up time.
void CardSimulator::checkReadingOff()
{
    const int ahead = m_readingOffAhead.load();
    if (ahead < 0 || m_endsBuffered == 0 || m_buffer.size() > size_t(ahead) + 1)
        return;
    m_reading = false;
    m_readingOffAhead = -1;
    publish();
}

void CardSimulator::setDropAfter(qint64 packets)
{
    m_dropAfter = std::max<qint64>(0, packets);
}

void CardSimulator::setGarbageOnConnect(int bytes)
{
    m_garbageOnConnect = std::max(0, bytes);
}

void CardSimulator::setLaserInputPort(quint8 bits)
{
    m_laserInputs = bits;
}

void CardSimulator::setInputPorts(quint32 bits, int afterMs)
{
    QMetaObject::invokeMethod(
        this,
        [this, bits, afterMs] {
            if (afterMs <= 0)
                applyInputs(bits);
            else
                QTimer::singleShot(afterMs, Qt::PreciseTimer, this, [this, bits] { applyInputs(bits); });
        },
        Qt::QueuedConnection);
}

void CardSimulator::setPacketsPerSecond(int rate)
{
    m_rate = std::max(0, rate);
    QMetaObject::invokeMethod(this, &CardSimulator::scheduleRun, Qt::QueuedConnection);
}

CardSimulator::Counters CardSimulator::counters() const
{
    QMutexLocker locker(&m_countersLock);
    return m_published;
}

void CardSimulator::applyInputs(quint32 bits)
{
    m_inputs = bits & kInputMask;
    if (m_wait == Wait::Input)
        runBuffer();
}

void CardSimulator::publish()
{
    m_live.bufferedPackets = int(m_buffer.size());
    m_live.readingPaused = m_readPaused;
    m_live.reading = m_reading.load();
    m_live.outputPorts = m_outputs;
    m_live.curCmd = m_curCmd;
    m_live.laserType = m_laserType;
    QMutexLocker locker(&m_countersLock);
    m_published = m_live;
}

// ---------------------------------------------------------------- the link

void CardSimulator::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // One host at a time; a new connection takes over from a stale one
        // (a host that restarted without closing the old link).
        if (m_client) {
            qInfo() << "[CardSim] new connection replaces the old one";
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
            m_client = nullptr;
            abortAll(QStringLiteral("disconnected"));
        }
        m_client = socket;
        socket->setReadBufferSize(kReadBufferBytes);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &CardSimulator::processInput);
        connect(socket, &QTcpSocket::disconnected, this, &CardSimulator::onClientGone);
        m_connectionPackets = 0;
        m_readPaused = false;
        m_heldReplies.clear();
        m_garbage += m_garbageOnConnect.load();
        ++m_live.connections;
        qInfo() << "[CardSim] host connected from" << socket->peerAddress().toString() << socket->peerPort();
    }
    publish();
    processInput();
}

void CardSimulator::onClientGone()
{
    if (!m_client || sender() != m_client)
        return;
    m_client->deleteLater();
    m_client = nullptr;
    m_readPaused = false;
    m_heldReplies.clear();
    abortAll(QStringLiteral("disconnected"));
    qInfo() << "[CardSim] host disconnected";
    publish();
}

void CardSimulator::processInput()
{
    while (m_client && m_reading && m_client->bytesAvailable() >= kPacketSize) {
        quint16 cmd = 0;
        if (m_client->peek(reinterpret_cast<char*>(&cmd), sizeof cmd) != qint64(sizeof cmd))
            break;
        const bool urgent = (cmd & kUrgentBits) != 0;
        if (!urgent && m_buffer.size() >= size_t(m_config.bufferNodes)) {
            // Full: leave the packet (and everything behind it) unread until
            // the buffer has room again.
            m_readPaused = true;
            break;
        }
        m_readPaused = false;
        Packet p;
        if (m_client->read(reinterpret_cast<char*>(&p), kPacketSize) != kPacketSize)
            break;
        ++m_live.packetsReceived;
        if (urgent)
            runUrgent(p);
        else
            m_buffer.push_back(p);
        if (!urgent && cmd == C_MARK_END) {
            ++m_endsBuffered;
            checkReadingOff();
        }
        if (cmd != C_GET_STATUS && m_client) {
            ++m_connectionPackets;
            const qint64 dropAfter = m_dropAfter.load();
            if (dropAfter > 0 && m_connectionPackets >= dropAfter) {
                qInfo() << "[CardSim] dropping the link after" << m_connectionPackets << "packets";
                m_client->abort(); // runs onClientGone
                break;
            }
        }
    }
    scheduleRun();
    publish();
}

void CardSimulator::runUrgent(const Packet& p)
{
    const quint16 cmd = p.cmd;
    if (cmd == C_GET_STATUS) {
        if (m_repliesToLose > 0) {
            --m_repliesToLose;
            return;
        }
        if (m_answering)
            sendStatus();
        return;
    }
    if (cmd == C_STOP)
        m_repliesToLose += m_loseAfterStop.exchange(0);
    // A stop with nothing left to stop changes nothing: the card still
    // reports the command it ran last, the end of a job that had run whole
    // (unless this card reports every stop).
    if (cmd != C_STOP || m_stopAlwaysReported || !m_buffer.empty() || m_recorder.isOpen() || m_wait != Wait::None)
        m_curCmd = cmd;
    switch (cmd) {
    case C_SET_P_LASER_CFG:
        if (field<quint32>(p, kPLaserCfgMagicOffset) != kPLaserCfgMagic)
            qWarning() << "[CardSim] laser configuration mode packet without its magic word";
        break;
    case C_MARK_START:
        break;
    case C_STOP:
        abortAll(QStringLiteral("aborted"));
        break;
    case C_SET_LASER_CFG: {
        mc_laser_cfg_t cfg;
        std::memcpy(&cfg, reinterpret_cast<const char*>(&p) + kLaserCfgOffset, sizeof cfg);
        if (cfg.LASER_TYPE != m_laserType)
            qInfo() << "[CardSim] laser type" << cfg.LASER_TYPE;
        m_laserType = cfg.LASER_TYPE;
        m_live.lastLaserCfgPacket = QByteArray(reinterpret_cast<const char*>(&p), sizeof p);
        ++m_live.laserCfgPackets;
        break;
    }
    case C_SET_OUTPUT:
        setOutput(p);
        break;
    case C_AXIS_MOVE: {
        const qint32 axis = field<qint32>(p, kAxisOffset);
        const float speed = field<float>(p, kAxisSpeedOffset);
        if (!(speed > 0)) {
            qWarning() << "[CardSim] axis move refused: speed" << speed;
            break;
        }
        // Axes above 5 move too, but the status record reports only 0..5.
        if (axis >= 0 && axis < kReportedAxes)
            m_axisPos[size_t(axis)] = field<float>(p, kAxisTargetOffset);
        break;
    }
    default:
        if (!m_unknownLogged.contains(cmd)) {
            m_unknownLogged.insert(cmd);
            qWarning() << "[CardSim] ignoring unknown urgent command" << Qt::hex << cmd;
        }
        break;
    }
}

void CardSimulator::sendStatus()
{
    const int garbage = m_garbage.exchange(0);
    if (garbage > 0)
        m_client->write(QByteArray(garbage, char(kGarbageByte)));

    StaPack_t s;
    std::memset(&s, 0, sizeof s);
    s.head = StaPack_t::kHead;
    s.curCmd = m_curCmd;
    s.freeNodes = qint32(m_config.bufferNodes - int(m_buffer.size()));
    s.outputPorts = m_outputs;
    s.inputPorts = m_inputs.load() & kInputMask;
    for (int i = 0; i < kReportedAxes; ++i)
        s.axisPos[i] = m_axisPos[size_t(i)];
    // The scanner position in DA codes, the unit the card moves in.
    s.galvoPosX = m_pos.daX;
    s.galvoPosY = m_pos.daY;
    s.laserType = m_laserType;
    s.laserInputPort = m_laserInputs.load();
    ++m_replyCount;
    // Free words that change with every reply, so no two records are alike.
    const quint64 w0 = m_replyCount * 0x9E3779B97F4A7C15ULL;
    const quint64 w1 = quint64(m_clock.nsecsElapsed()) ^ (w0 >> 7);
    CardAuth::fillBlock(s.authBlock, w0, w1);
    if (m_badAuth)
        s.authBlock[CardAuth::kCheck2Offset] ^= 0x01;
    s.tail = StaPack_t::kTail;
    // Whoever reads this reply sees the counters of everything before it.
    ++m_live.statusReplies;
    publish();
    const int delay = m_replyDelayMs.load();
    if (delay <= 0 && m_heldReplies.empty()) {
        m_client->write(reinterpret_cast<const char*>(&s), sizeof s);
        return;
    }
    m_heldReplies.push_back({m_clock.elapsed() + delay, QByteArray(reinterpret_cast<const char*>(&s), sizeof s)});
    if (!m_replyTimer->isActive())
        m_replyTimer->start(1);
}

void CardSimulator::sendDueReplies()
{
    const qint64 t = m_clock.elapsed();
    while (!m_heldReplies.empty() && m_heldReplies.front().dueMs <= t) {
        if (m_client)
            m_client->write(m_heldReplies.front().record);
        m_heldReplies.pop_front();
    }
    if (m_heldReplies.empty())
        m_replyTimer->stop();
}

// ---------------------------------------------------------------- the buffer

void CardSimulator::scheduleRun()
{
    if (m_buffer.empty() && m_wait == Wait::None) {
        m_runTimer->stop();
        return;
    }
    // A wait polls every millisecond; running flat out yields to the event
    // loop between batches.
    const int interval = (m_rate.load() <= 0 && m_wait == Wait::None) ? 0 : 1;
    if (!m_runTimer->isActive() || m_runTimer->interval() != interval)
        m_runTimer->start(interval);
}

bool CardSimulator::waitOver()
{
    switch (m_wait) {
    case Wait::None:
        return true;
    case Wait::Delay:
        if (m_clock.elapsed() < m_waitUntilMs)
            return false;
        break;
    case Wait::Input:
        if (bool((m_inputs.load() >> m_waitInput) & 1u) != m_waitLevel)
            return false;
        break;
    }
    m_wait = Wait::None;
    return true;
}

void CardSimulator::runBuffer()
{
    const qint64 now = m_clock.elapsed();
    const int rate = m_rate.load();
    if (waitOver()) {
        qint64 budget = kFastBatch;
        if (rate > 0) {
            qint64 allowed = (now - m_creditBaseMs) * rate / 1000 - m_stepsSinceBase;
            const qint64 cap = std::max<qint64>(1, qint64(rate) * kMaxCatchUpMs / 1000);
            if (allowed > cap) {
                m_stepsSinceBase += allowed - cap;
                allowed = cap;
            }
            budget = allowed;
        }
        while (budget > 0 && !m_buffer.empty() && m_wait == Wait::None) {
            const Packet p = m_buffer.front();
            m_buffer.pop_front();
            if (p.cmd == C_MARK_END)
                m_endsBuffered = std::max(0, m_endsBuffered - 1);
            const qint64 steps = execute(p);
            ++m_live.packetsExecuted;
            checkReadingOff();
            m_stepsSinceBase += steps;
            budget -= rate > 0 ? steps : 1;
        }
    }
    // An idle card saves up no time to burst with later.
    if (m_buffer.empty() || m_wait != Wait::None) {
        m_creditBaseMs = now;
        m_stepsSinceBase = 0;
    }
    if (m_readPaused && m_buffer.size() < size_t(m_config.bufferNodes))
        processInput(); // schedules and publishes
    else {
        scheduleRun();
        publish();
    }
}

qint64 CardSimulator::execute(const Packet& p)
{
    const quint16 cmd = p.cmd;
    m_curCmd = cmd;
    switch (cmd) {
    case C_BATCH_HEAD:
        if (m_recorder.isOpen())
            endJob(QStringLiteral("no end"));
        startJobIfNone(field<quint64>(p, kTaskNoOffset));
        return 0;
    case C_VECTOR: {
        CardSimRecorder::Point to;
        to.daX = field<quint16>(p, kVecDaXOffset);
        to.daY = field<quint16>(p, kVecDaYOffset);
        const float x = field<float>(p, kVecXOffset);
        const float y = field<float>(p, kVecYOffset);
        const bool daMoved = to.daX != m_pos.daX || to.daY != m_pos.daY;
        // Dwell packets leave the millimetres at 0: they hold the scanner.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            to.mmKnown = false;
        } else if (x != 0.0f || y != 0.0f || daMoved) {
            to.mmKnown = true;
            to.mm = QPointF(x, y);
        } else {
            to.mmKnown = m_pos.mmKnown;
            to.mm = m_pos.mm;
        }
        const mc_laser_op_t op = field<mc_laser_op_t>(p, kVecOpOffset);
        // The guide laser of a red-light preview draws as a mark too.
        const bool mark = op.laser_sw != 0 || op.red_guide_sw != 0;
        startJobIfNone(0);
        m_recorder.step(m_pos, to, mark);
        m_pos = to;
        return 1 + op.delay_us / 10;
    }
    case C_MARK_END: {
        const qint64 steps = park(p);
        endJob(QStringLiteral("done"));
        return steps;
    }
    case STOP_INBUF: {
        const qint64 steps = park(p);
        endJob(QStringLiteral("stopped"));
        return steps;
    }
    case C_SET_OUTPUT_INBUF:
        setOutput(p);
        return 0;
    case C_WAIT_INPUT: {
        const quint32 input = field<quint32>(p, kInputOffset);
        if (input >= quint32(kInputLines)) {
            qWarning() << "[CardSim] wait for input" << input << "skipped: no such input";
            return 0;
        }
        m_wait = Wait::Input;
        m_waitInput = int(input);
        m_waitLevel = field<quint32>(p, kLevelOffset) != 0;
        return 0;
    }
    case C_DELAY:
        m_wait = Wait::Delay;
        m_waitUntilMs = m_clock.elapsed() + qint64(field<quint32>(p, kDelayMsOffset));
        return 0;
    default:
        if (!m_unknownLogged.contains(cmd)) {
            m_unknownLogged.insert(cmd);
            qWarning() << "[CardSim] ignoring unknown buffered command" << cmd;
        }
        return 0;
    }
}

qint64 CardSimulator::park(const Packet& p)
{
    if (field<quint16>(p, kParkFlagOffset) != kParkFlag)
        return 0;
    const quint16 x = field<quint16>(p, kParkDaXOffset);
    const quint16 y = field<quint16>(p, kParkDaYOffset);
    if (x == m_pos.daX && y == m_pos.daY)
        return 0;
    const double dist = std::hypot(double(x) - m_pos.daX, double(y) - m_pos.daY);
    const double step = double(field<float>(p, kParkStepOffset));
    qint64 steps = 1;
    if (std::isfinite(step) && step > 0)
        steps = qint64(std::min(std::ceil(dist / step), double(kMaxParkSteps)));
    // The card parks by DA codes alone; where that is in millimetres it
    // does not know.
    m_pos = CardSimRecorder::Point{x, y, false, QPointF()};
    return std::max<qint64>(1, steps);
}

void CardSimulator::setOutput(const Packet& p)
{
    const quint32 port = field<quint32>(p, kPortOffset);
    if (port >= quint32(kOutputPorts)) {
        qWarning() << "[CardSim] output" << port << "ignored: no such port";
        return;
    }
    const quint16 bit = quint16(1u << port);
    m_live.outputPwm[port] = field<quint16>(p, kPwmOffset);
    ++m_live.outputCommands;
    if (field<quint32>(p, kStateOffset) != 0)
        m_outputs |= bit;
    else
        m_outputs &= quint16(~bit);
}

void CardSimulator::startJobIfNone(quint64 taskNo)
{
    if (m_recorder.isOpen())
        return;
    m_recorder.begin(++m_jobNumber, taskNo);
}

void CardSimulator::endJob(const QString& reason)
{
    if (!m_recorder.isOpen())
        return;
    const int job = m_jobNumber;
    const quint64 taskNo = m_recorder.taskNo();
    const qint64 packets = m_recorder.packets();
    const qint64 segments = m_recorder.segmentCount();
    QString jsonPath;
    QString error;
    if (!m_recorder.finish(m_config.recordDir, reason, &jsonPath, &error))
        qWarning() << "[CardSim] job" << job << "not recorded:" << error;
    ++m_live.jobsEnded;
    qInfo().noquote() << "[CardSim] job" << job << "task" << taskNo << reason << "-" << packets << "vector packets,"
                      << segments << "segments" << (jsonPath.isEmpty() ? QString() : "→ " + jsonPath);
}

void CardSimulator::abortAll(const QString& reason)
{
    m_buffer.clear();
    m_endsBuffered = 0;
    m_wait = Wait::None;
    m_readPaused = false;
    endJob(reason);
    scheduleRun();
}
