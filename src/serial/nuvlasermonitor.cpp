/*
 * Polls a laser over a serial port in rounds of short text requests and keeps the parsed answers
 * in one status object. A timer starts a round, which sends its codes one at a time: each finished
 * transaction schedules the next frame, and the end of the round judges the link and publishes the
 * status. Manual commands use the same transaction object but are not entered in the set of
 * pending poll ids, which is how their replies are told apart. A generation counter makes delayed
 * calls from a stopped or paused poll do nothing. The port must be open before polling starts or a
 * command is sent.
 */
#include "serial/nuvlasermonitor.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>

namespace {

// Counted in frames across rounds. A device-info round of 16 codes and two status rounds of 13
// make 42, so a silent device triggers the pause within the third round.
constexpr int kFailuresBeforePause = 40;
// The warning and the error text name this pause as 2 seconds in words, so they have to change
// along with it.
constexpr int kPauseMs = 2000;
// Replaces the interval given to startPolling once a pause has ended.
constexpr int kResumeIntervalMs = 500;
constexpr int kFirstRoundDelayMs = 500;
constexpr int kFrameGapMs = 10;

// The constructor of the static object below registers the type during static initialisation, so
// queued signals can carry a NuvLaserStatus.
struct StatusTypeRegistration
{
    StatusTypeRegistration() { qRegisterMetaType<NuvLaserStatus>("NuvLaserStatus"); }
};
const StatusTypeRegistration kStatusTypeRegistration;

SerialPortTransaction::Config pollConfig()
{
    SerialPortTransaction::Config cfg;
    cfg.terminator = "\r";
    cfg.minBytes = 1;
    cfg.maxBytes = 512;
    cfg.timeoutMs = 200;
    return cfg;
}

// Accepts a reply whichever rule ended it, including a frame that was complete when the timeout
// came. Bytes that meet none of these are not parsed as a poll answer.
bool framed(const SerialPortTransaction::Reply& reply)
{
    return reply.byIdleGap || reply.byTerminator || reply.byExactBytes || reply.frameAtTimeout;
}

bool bit(uint word, int n)
{
    return (word >> n) & 1u;
}

} // namespace

// The transaction is used but not owned; the timer is a child object and goes with the monitor.
// Each timer tick asks for a round.
NuvLaserMonitor::NuvLaserMonitor(SerialPortTransaction* transaction, QObject* parent)
    : QObject(parent)
    , m_transaction(transaction)
    , m_pollTimer(new QTimer(this))
{
    connect(m_transaction, &SerialPortTransaction::transactionFinished, this,
            &NuvLaserMonitor::onTransactionFinished);
    connect(m_transaction, &SerialPortTransaction::serialStateChanged, this, [this](bool open) {
        if (open)
            return;
        // Whoever closes the port on purpose stops polling first; closed
        // under a running poll, even between two frames, the device is gone.
        if (isPolling())
            portDisconnected();
        else
            stopPolling();
    });
    connect(m_pollTimer, &QTimer::timeout, this, &NuvLaserMonitor::pollNext);
}

NuvLaserMonitor::~NuvLaserMonitor()
{
    stopPolling();
}

// Asked once at the start and again on request. Every code here needs a branch in parseReply, or
// its frame counts as a failure in each such round.
const QStringList& NuvLaserMonitor::deviceInfoCodes()
{
    static const QStringList codes{"1", "2", "3", "99", "14", "15", "16", "17",
                                   "18", "23", "25", "27", "46", "51", "60", "63"};
    return codes;
}

// Asked in each ordinary round, in this order. The number of codes also sets what the half rule in
// onOnePollRoundFinished demands.
const QStringList& NuvLaserMonitor::statusCodes()
{
    static const QStringList codes{"4", "11", "5", "19", "21", "22", "12", "13", "34", "38", "48", "36", "65"};
    return codes;
}

bool NuvLaserMonitor::portOpen() const
{
    return m_transaction && m_transaction->isOpen();
}

// Starts from an empty status, so values from an earlier session are not shown. With the port
// closed it does nothing, and isPolling stays false.
void NuvLaserMonitor::startPolling(int intervalMs)
{
    if (!portOpen())
        return;
    m_status = NuvLaserStatus();
    m_consecutiveFailures = 0;
    // Makes the first round the device-info one; status rounds follow.
    m_deviceInfoPending = true;
    m_roundIsDeviceInfo = false;
    // Set without a signal. A link that is bad from the start then still counts as a change and is
    // reported after the first round.
    m_linkHealthy = true;
    m_pollTimer->start(intervalMs);
    // The first round does not wait for a full timer interval. If polling is stopped within the
    // delay, the generation no longer matches and the shot does nothing.
    const int generation = m_generation;
    QTimer::singleShot(kFirstRoundDelayMs, this, [this, generation] {
        if (generation == m_generation)
            pollNext();
    });
}

// May be called at any time, also when nothing runs. Raising the generation disarms delayed
// frames, and clearing the ids means a late reply no longer counts towards a round. The link state
// is left as it was.
void NuvLaserMonitor::stopPolling()
{
    ++m_generation;
    m_pollTimer->stop();
    m_pendingCodes.clear();
    m_pendingIds.clear();
    m_roundActive = false;
    m_roundIsDeviceInfo = false;
    m_validFrames = 0;
    m_framesInRound = 0;
}

bool NuvLaserMonitor::isPolling() const
{
    return m_pollTimer->isActive();
}

// During a round only the flag is set, and the next round then asks for the device info. When
// idle, the round starts at once, even if the timer is not running.
void NuvLaserMonitor::refreshDeviceInfo()
{
    if (!portOpen())
        return;
    m_deviceInfoPending = true;
    if (!m_roundActive)
        pollNext();
}

// Only one round runs at a time: a tick that comes while the last round is still busy is dropped,
// not queued.
void NuvLaserMonitor::pollNext()
{
    if (!portOpen() || m_roundActive)
        return;
    m_pendingCodes.clear();
    const bool deviceInfo = m_deviceInfoPending;
    m_pendingCodes = deviceInfo ? deviceInfoCodes() : statusCodes();
    // Cleared when the round starts, so a refresh asked for during it is kept for the next one.
    m_deviceInfoPending = false;
    m_roundIsDeviceInfo = deviceInfo;
    m_validFrames = 0;
    m_roundActive = true;
    m_framesInRound = int(m_pendingCodes.size());
    sendNextInQueue();
}

// Sends a single code and returns. The round goes on from onTransactionFinished, so at most one
// poll request is under way.
void NuvLaserMonitor::sendNextInQueue()
{
    if (!m_roundActive)
        return;
    if (!portOpen()) {
        m_pendingCodes.clear();
        m_pendingIds.clear();
        m_roundActive = false;
        return;
    }
    if (m_pendingCodes.isEmpty()) {
        // Cleared before the round is judged, so a slot that reacts to the signals by asking for a
        // refresh can start a new round.
        m_roundActive = false;
        onOnePollRoundFinished();
        return;
    }
    const QString code = m_pendingCodes.takeFirst();
    const quint64 id = m_transaction->sendRequest("$" + code.toUtf8() + "\r", pollConfig());
    // An id of 0 means that no request was started and no reply will come. The code is skipped and
    // the round moves on; it still lowers the share of valid frames.
    if (id == 0) {
        scheduleNextFrame();
        return;
    }
    m_pendingIds.insert(id);
}

// Leaves 10 ms between frames. The generation check stops a frame planned before a stop or pause
// from being sent after it.
void NuvLaserMonitor::scheduleNextFrame()
{
    const int generation = m_generation;
    QTimer::singleShot(kFrameGapMs, this, [this, generation] {
        if (generation == m_generation)
            sendNextInQueue();
    });
}

// Signals only on a change, so repeated losses raise a single notification.
void NuvLaserMonitor::setLinkHealthy(bool healthy)
{
    if (m_linkHealthy == healthy)
        return;
    m_linkHealthy = healthy;
    emit linkHealthChanged(healthy);
}

// Ends polling and marks the link as bad without an error text, for callers that have already
// reported one.
void NuvLaserMonitor::portLost()
{
    stopPolling();
    m_consecutiveFailures = 0;
    setLinkHealthy(false);
}

void NuvLaserMonitor::portDisconnected()
{
    // Read before portLost clears it. The message then appears once, even when both the state
    // change and a finished transaction report the same loss.
    const bool wasHealthy = m_linkHealthy;
    portLost();
    if (wasHealthy)
        emit errorOccurred(tr("串口已断开（可能 USB 被拔出）"));
}

// Handles poll frames and manual commands alike. A known id belongs to the round and is counted;
// any other id is treated as a manual command, whose errors are shown to the user directly.
void NuvLaserMonitor::onTransactionFinished(qulonglong id, SerialPortTransaction::Reply reply)
{
    if (!portOpen()) {
        // The port is gone, so the content of the reply no longer matters, whoever asked for it.
        m_pendingIds.remove(id);
        portDisconnected();
        return;
    }

    // remove returns true only for an id that was in the set, so the test and the clean-up are one
    // step.
    if (m_pendingIds.remove(id)) {
        if (reply.ok && framed(reply) && parseReply(reply.data)) {
            ++m_validFrames;
            // One valid frame is enough to start the failure count again; only an unbroken run of
            // failures leads to the pause.
            m_consecutiveFailures = 0;
        } else {
            // Timeouts and aborted requests are not shown one by one during polling, but they
            // count as failures like unreadable replies.
            if (!reply.ok && !reply.timedOut && !reply.aborted) {
                emit errorOccurred(reply.error);
                // Asked again after the signal, since the error may have come with the loss of the
                // port. The error is already reported, so the quiet portLost is used.
                if (!portOpen()) {
                    portLost();
                    return;
                }
            }
            if (++m_consecutiveFailures >= kFailuresBeforePause) {
                // The pause has already ended the round, so no further frame may be scheduled.
                pauseAfterFailures();
                return;
            }
        }
        if (m_roundActive && portOpen())
            scheduleNextFrame();
        else
            stopPolling();
        return;
    }

    if (reply.ok) {
        if (framed(reply) && parseReply(reply.data)) {
            // A manual reply publishes the status at once, while poll frames wait for the end of
            // their round.
            emit statusUpdated(m_status);
            const QString text = QString::fromUtf8(reply.data).trimmed();
            // Codes 49 and 62 are the two pulse-duration commands. A reply with a Y in it leads to
            // a new device-info round, which reads the nominal values again.
            if ((text.startsWith(QLatin1String("49;")) || text.startsWith(QLatin1String("62;")))
                && text.contains(QLatin1Char('Y'))) {
                qDebug().noquote() << "[NuvMonitor] 脉宽设置成功，触发常量扫描刷新标称参数";
                if (portOpen()) {
                    m_deviceInfoPending = true;
                    if (!m_roundActive)
                        pollNext();
                }
            }
        }
        return;
    }
    if (reply.timedOut) {
        emit errorOccurred(tr("手动指令超时：%1").arg(reply.error));
        return;
    }
    // An aborted command ends silently, with neither an error nor a change of the link state.
    if (reply.aborted)
        return;
    emit errorOccurred(reply.error);
    if (!portOpen())
        portLost();
}

// Drops the current round and tries again after the pause. isPolling is false in the meantime
// because the timer is stopped, so a port closed during the pause takes the quiet path in the
// constructor.
void NuvLaserMonitor::pauseAfterFailures()
{
    qWarning().noquote() << "[NuvMonitor] 连续" << m_consecutiveFailures << "帧无有效回复，暂停轮询 2 秒";
    m_consecutiveFailures = 0;
    m_pollTimer->stop();
    m_roundActive = false;
    m_pendingCodes.clear();
    m_pendingIds.clear();
    setLinkHealthy(false);
    emit errorOccurred(tr("连续 %1 帧无有效回复，暂停轮询 2 秒").arg(kFailuresBeforePause));
    // Raised first and captured afterwards: frames planned before the pause are disarmed, while
    // the restart below stays valid unless stopPolling is called.
    const int generation = ++m_generation;
    QTimer::singleShot(kPauseMs, this, [this, generation] {
        // The link is not called healthy here: only a round that passes the
        // half rule says so, or a dead source would look healthy once per pause.
        if (generation == m_generation && portOpen())
            m_pollTimer->start(kResumeIntervalMs);
    });
}

// The link counts as good when at least half the frames were valid. Of 13 status frames 7 pass (14
// >= 13) and 6 do not (12 < 13). Signals and messages go out only when the verdict changes; the
// status goes out after every round.
void NuvLaserMonitor::onOnePollRoundFinished()
{
    const int v = m_validFrames;
    const int n = m_framesInRound;
    // Says that the round has run, not that its values arrived; it is set however few frames were
    // valid.
    if (m_roundIsDeviceInfo)
        m_status.deviceInfoRoundDone = true;
    if (n > 0 && 2 * v >= n) {
        if (!m_linkHealthy) {
            m_linkHealthy = true;
            emit linkHealthChanged(true);
            emit errorOccurred(tr("通讯恢复正常"));
        }
    } else if (m_linkHealthy) {
        m_linkHealthy = false;
        emit linkHealthChanged(false);
        emit errorOccurred(tr("链路异常：本轮 %1/%2 帧有效，请检查激光器上电/串口配置").arg(v).arg(n));
    }
    emit statusUpdated(m_status);
}

// The returned id is not stored, which is what sends the reply to the manual branch of
// onTransactionFinished. With the port closed the command is dropped without a signal.
void NuvLaserMonitor::sendCommand(const QByteArray& bytes, int timeoutMs)
{
    if (!portOpen())
        return;
    SerialPortTransaction::Config cfg;
    cfg.terminator = "\r";
    cfg.minBytes = 1;
    cfg.maxBytes = 4096;
    cfg.timeoutMs = timeoutMs;
    m_transaction->sendRequest(bytes, cfg);
}

void NuvLaserMonitor::resetAlarms() { sendCommand("$50\r"); }
// Waits up to a second for the answer instead of the default time.
void NuvLaserMonitor::saveParameters() { sendCommand("$54\r", 1000); }
void NuvLaserMonitor::setEmission(bool on) { sendCommand(on ? "$30\r" : "$31\r"); }
void NuvLaserMonitor::setGuideLaser(bool on) { sendCommand(on ? "$40\r" : "$41\r"); }
void NuvLaserMonitor::setPulseDuration(int ns) { sendCommand("$49;" + QByteArray::number(ns) + "\r"); }
void NuvLaserMonitor::setPulseDurationPs(uint ps) { sendCommand("$62;" + QByteArray::number(ps) + "\r"); }
// Negative values are sent as 0; there is no upper limit here.
void NuvLaserMonitor::setPrepump(int value) { sendCommand("$64;" + QByteArray::number(std::max(0, value)) + "\r"); }

// Sent with exactly one decimal and a point, whatever the locale: 20 becomes $28;20.0.
void NuvLaserMonitor::setPRR(float kHz)
{
    sendCommand("$28;" + QByteArray::number(double(kHz), 'f', 1) + "\r");
}

// Limited to 0 to 100 before formatting, so 120 is sent as $32;100.0.
void NuvLaserMonitor::setPowerPercent(float percent)
{
    sendCommand("$32;" + QByteArray::number(double(std::clamp(percent, 0.0f, 100.0f)), 'f', 1) + "\r");
}

// Splits a reply such as 5;31.5 at the semicolons and stores the value under its code. Returns
// true for a code it knows with a readable value, and that result decides whether a poll frame is
// valid.
bool NuvLaserMonitor::parseReply(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data).trimmed();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(';'));
    // A code without a value field is no answer, not even for an acknowledgement.
    if (parts.size() < 2)
        return false;
    const QString& code = parts.at(0);
    const QString& value = parts.at(1);
    bool ok = false;

    // This and the next two helpers write only after a successful conversion, so a garbled number
    // leaves the last good reading in place and the frame counts as invalid.
    auto u32 = [&](quint32& out) {
        const uint v = value.toUInt(&ok);
        if (ok)
            out = v;
        return ok;
    };
    auto u16 = [&](quint16& out) {
        const ushort v = value.toUShort(&ok);
        if (ok)
            out = v;
        return ok;
    };
    auto f32 = [&](float& out) {
        const float v = value.toFloat(&ok);
        if (ok)
            out = v;
        return ok;
    };
    // Needs both fields to be present, but only the first must be a number. An unreadable second
    // one sets the upper end to 0 and the reply still counts as valid.
    auto range = [&](float& low, float& high) {
        if (parts.size() < 3)
            return false;
        const float a = value.toFloat(&ok);
        if (!ok)
            return false;
        bool okB = false;
        const float b = parts.at(2).toFloat(&okB);
        low = a;
        high = okB ? b : 0.0f;
        return true;
    };

    if (code == QLatin1String("1")) { m_status.deviceId = value; return true; }
    if (code == QLatin1String("2")) { m_status.serialNumber = value; return true; }
    if (code == QLatin1String("3")) { m_status.firmwareVersion = value; return true; }
    if (code == QLatin1String("99")) { m_status.vendor = value; return true; }
    // The list uses the same separator as the frame, so the fields are joined again: 51;10;20
    // stores 10;20.
    if (code == QLatin1String("51")) { m_status.pulseWidthList = parts.mid(1).join(QLatin1Char(';')); return true; }
    if (code == QLatin1String("60")) { m_status.reply60 = parts.mid(1).join(QLatin1Char(';')); return true; }
    if (code == QLatin1String("63")) return u16(m_status.maxPrepump);
    // The three codes share one conversion, and a word that is not a number changes no flag.
    if (code == QLatin1String("4") || code == QLatin1String("10") || code == QLatin1String("11")) {
        const uint word = value.toUInt(&ok);
        if (!ok)
            return false;
        if (code == QLatin1String("4"))
            parseCmd4(word);
        else if (code == QLatin1String("10"))
            parseCmd10(word);
        else
            parseCmd11(word);
        return true;
    }
    if (code == QLatin1String("5")) return f32(m_status.moduleTemp);
    if (code == QLatin1String("19")) return f32(m_status.remoteHeadTemp);
    if (code == QLatin1String("21")) return f32(m_status.mainVoltage);
    if (code == QLatin1String("22")) return f32(m_status.auxVoltage);
    if (code == QLatin1String("12")) return u32(m_status.brCount);
    if (code == QLatin1String("13")) return u32(m_status.sessionBrCount);
    if (code == QLatin1String("33")) return f32(m_status.value33);
    if (code == QLatin1String("34")) return f32(m_status.powerPercent);
    if (code == QLatin1String("36")) return f32(m_status.pulseEnergy);
    if (code == QLatin1String("38")) return f32(m_status.prrKhz);
    if (code == QLatin1String("48")) return u16(m_status.pulseWidthNs);
    // Accepted as a valid frame, but its value is not kept.
    if (code == QLatin1String("61")) return true;
    if (code == QLatin1String("65")) return u16(m_status.prepump);
    if (code == QLatin1String("14")) return f32(m_status.nominalAvgPower);
    if (code == QLatin1String("16")) return f32(m_status.nominalPulseEnergy);
    if (code == QLatin1String("17")) return f32(m_status.nominalPeakPower);
    if (code == QLatin1String("15")) return u32(m_status.nominalPulseWidth);
    if (code == QLatin1String("18")) return range(m_status.prrRangeMin, m_status.prrRangeMax);
    if (code == QLatin1String("46")) return range(m_status.extPrrRangeMin, m_status.extPrrRangeMax);
    // Codes 25 and 52 go through the same decoder, so whichever came last sets the option fields.
    if (code == QLatin1String("23") || code == QLatin1String("25") || code == QLatin1String("52")) {
        const ushort word = value.toUShort(&ok);
        if (!ok)
            return false;
        if (code == QLatin1String("23"))
            parseCmd23(word);
        else
            parseCmd25(word);
        return true;
    }
    if (code == QLatin1String("27")) return u16(m_status.value27);
    // Replies to commands, which count as valid whatever their value says. A code not listed here
    // or above returns false.
    static const QStringList acknowledgements{"24", "26", "28", "30", "31", "32", "40",
                                              "41", "49", "50", "54", "62", "64"};
    return acknowledgements.contains(code);
}

// Each call sets all eight flags, so an alarm that has gone is cleared again. A word of 65 is 64 +
// 1 and sets ready and brAlarm only.
void NuvLaserMonitor::parseCmd4(uint word)
{
    m_status.brAlarm = bit(word, 0);
    m_status.tempAlarm1 = bit(word, 1);
    m_status.tempAlarm2 = bit(word, 2);
    m_status.sysAlarm = bit(word, 3);
    m_status.powerAlarm1 = bit(word, 4);
    m_status.powerAlarm2 = bit(word, 5);
    m_status.ready = bit(word, 6);
    m_status.statusBit7 = bit(word, 7);
}

// Nothing is stored for this word, yet parseReply still requires it to be a number.
void NuvLaserMonitor::parseCmd10(uint)
{
}

// The word reaches past 16 bits, hence the wider type than in the two decoders below. A value of
// 288 is 256 + 32 and sets emissionOn and guideOn. Bits 6, 7, 9 and 10 are not kept.
void NuvLaserMonitor::parseCmd11(uint word)
{
    m_status.eStop = bit(word, 0);
    m_status.stateBit1 = bit(word, 1);
    m_status.stateBit2 = bit(word, 2);
    m_status.stateBit3 = bit(word, 3);
    m_status.stateBit4 = bit(word, 4);
    m_status.guideOn = bit(word, 5);
    m_status.emissionOn = bit(word, 8);
    m_status.stateBit11 = bit(word, 11);
    m_status.stateBit12 = bit(word, 12);
    m_status.stateBit13 = bit(word, 13);
    m_status.stateBit14 = bit(word, 14);
    m_status.stateBit15 = bit(word, 15);
    m_status.stateBit16 = bit(word, 16);
}

void NuvLaserMonitor::parseCmd23(ushort word)
{
    // The raw word is stored too, and is the only place where bits without a field of their own,
    // such as 6 and 8, can still be read.
    m_status.modeWord = word;
    m_status.modeDb25 = bit(word, 0);
    m_status.modeRs232 = bit(word, 1);
    m_status.modeEStopPin = bit(word, 2);
    m_status.modeGuidePin = bit(word, 3);
    m_status.modeAdjPulse = bit(word, 4);
    m_status.modeExtPrr = bit(word, 5);
    m_status.modeJumpPrr = bit(word, 7);
    m_status.modeBs1 = bit(word, 9);
    m_status.modeBs = bit(word, 10);
    m_status.modeManualPrepump = bit(word, 11);
}

// The layout differs from parseCmd23 although the field names look alike: ExtPrr is bit 2 here and
// bit 5 there, so the two cannot share one table. Bits without a field remain readable in
// optionsWord.
void NuvLaserMonitor::parseCmd25(ushort word)
{
    m_status.optionsWord = word;
    m_status.optionBit0 = bit(word, 0);
    m_status.optionRs232 = bit(word, 1);
    m_status.optionExtPrr = bit(word, 2);
    m_status.optionAdjPulse = bit(word, 3);
    m_status.optionPwrMon = bit(word, 4);
    m_status.optionRemoteAmp = bit(word, 6);
    m_status.optionGuide = bit(word, 7);
    m_status.optionHc = bit(word, 8);
    m_status.optionBs1 = bit(word, 10);
    m_status.optionBs = bit(word, 11);
    m_status.optionManualPrepump = bit(word, 12);
}
