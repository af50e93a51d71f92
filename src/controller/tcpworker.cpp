/*
 * Runs the TCP link to a marking card: callers queue packets under one mutex, and the worker's own
 * thread writes them to the socket and reads status records back. doConnect resets the state of
 * the link; the heartbeat then asks for statuses, and each read handles the replies and flushes
 * again, urgent packets ahead of normal ones. The free-node count in the replies limits how much
 * of a job goes out. A job is followed from its written head through its written end to the card's
 * report of that end, while an abort is settled by replies to requests sent around the stop.
 */
#include "controller/tcpworker.h"

#include "settings/appsettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Both the length of one record on the wire and the number of bytes copied into a StaPack_t, so
// the struct's layout must match the stream exactly.
constexpr int kStatusSize = StaPack_t::kSize;
constexpr quint16 kCmdMask = 0x7FFF;
// These numbers leave the class through connectionStateChanged, so receivers depend on the values
// as well as the names.
constexpr int kConnDisconnected = 0;
constexpr int kConnConnecting = 1;
constexpr int kConnConnected = 2;
constexpr int kConnError = 3;

// The top bit is masked off before commands are compared: 0x8012 and 0x0012 count as the same
// command.
quint16 low15(const mc_inp_t& p)
{
    return p.cmd & kCmdMask;
}

bool isBatchHead(const mc_inp_t& p)
{
    return low15(p) == C_BATCH_HEAD;
}

bool isEnd(const mc_inp_t& p)
{
    return low15(p) == C_MARK_END;
}

// Wider than isEnd: a STOP_INBUF also lets a short queue go out at once, but only C_MARK_END makes
// flushNormalPackets record the end of a job.
bool endsStream(const mc_inp_t& p)
{
    return low15(p) == C_MARK_END || low15(p) == STOP_INBUF;
}

// Reads the first eight payload bytes in host byte order. memcpy is used because the payload need
// not be aligned for a quint64.
quint64 taskNoOf(const mc_inp_t& p)
{
    quint64 v;
    std::memcpy(&v, p.data, sizeof v);
    return v;
}

// The caller must make sure that offset + 4 lies within bytes; nothing is checked here.
quint32 readU32(const QByteArray& bytes, int offset)
{
    quint32 v;
    std::memcpy(&v, bytes.constData() + offset, sizeof v);
    return v;
}

} // namespace

TcpWorker::TcpWorker(QObject* parent) : QObject(parent)
{
    // Registered so that queued connections can carry the record of rawStaPackReceived to another
    // thread.
    qRegisterMetaType<StaPack_t>("StaPack_t");
    m_elapsed.start();
}

TcpWorker::~TcpWorker() = default;

void TcpWorker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// Milliseconds from the injected clock, or else from a monotonic timer started in the constructor.
// Both reply ages and link silence are measured with it, so a change of the system time does not
// disturb them. Fields holding such a time use -1 for "none yet", as 0 is a possible reading.
qint64 TcpWorker::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

// The braces zero the packet, so a batch head built here without a payload carries task number 0,
// which noteHeadWritten does not count as a batch.
mc_inp_t TcpWorker::makePacket(quint16 cmd) const
{
    mc_inp_t p{};
    p.cmd = cmd;
    p.cdn = cdn.load();
    return p;
}

// ---- queues ----

bool TcpWorker::enqueueUrgent(const mc_inp_t& packet)
{
    QMutexLocker lock(&mutex);
    // A full queue refuses the packet and leaves the queue as it was; the caller has to look at
    // the result.
    if (qint64(urgentQueue.size()) >= kUrgentQueueCapacity)
        return false;
    urgentQueue.push_back(packet);
    return true;
}

bool TcpWorker::enqueueMark(const mc_inp_t& packet)
{
    return enqueueMarkPackets(&packet, 1);
}

bool TcpWorker::enqueueMarkPackets(const mc_inp_t* packets, qsizetype count)
{
    return enqueueMarkPackets(packets, count, 0);
}

// Adds the whole block or nothing, so a job is never queued with a hole in it. Generation 0 skips
// the generation check. False means either a stale generation or too little room, and a stale one
// is refused even when count is 0.
bool TcpWorker::enqueueMarkPackets(const mc_inp_t* packets, qsizetype count, quint64 generation)
{
    QMutexLocker lock(&mutex);
    if (generation != 0 && generation != acceptedGeneration)
        return false;
    if (count <= 0)
        return true;
    if (qint64(txQueue.size()) + count > kNormalQueueCapacity)
        return false;
    txQueue.insert(txQueue.end(), packets, packets + count);
    return true;
}

void TcpWorker::setAcceptedGeneration(quint64 generation)
{
    // Takes the same mutex as the enqueue check: once this returns, a producer still working for
    // an earlier non-zero generation can add nothing more.
    QMutexLocker lock(&mutex);
    acceptedGeneration = generation;
}

bool TcpWorker::acceptsGeneration(quint64 generation) const
{
    QMutexLocker lock(&mutex);
    return generation == 0 || generation == acceptedGeneration;
}

qint64 TcpWorker::noteJobBuilt(quint64 generation)
{
    QMutexLocker lock(&mutex);
    if (generation != 0 && generation != acceptedGeneration)
        return -1;
    // The job is complete in the queue, so flushNormalPackets need no longer wait for
    // kStartThreshold packets before sending.
    endQueued = true;
    // Packets already sent for this job plus those still queued. With 500 sent on the link, a base
    // of 200 and 40 queued, the total is 340. The sum holds because flushNormalPackets removes
    // packets and raises packetsSent in one locking.
    const qint64 total = packetsSent.load() - progressBase.load() + qint64(txQueue.size());
    jobTotalPackets = total;
    return total;
}

qint64 TcpWorker::jobPacketCount() const
{
    QMutexLocker lock(&mutex);
    return packetsSent.load() - progressBase.load() + qint64(txQueue.size());
}

qint64 TcpWorker::normalQueueRoom() const
{
    // A snapshot only: other producers may fill the room before the caller enqueues, so the result
    // of the enqueue call still decides.
    QMutexLocker lock(&mutex);
    return kNormalQueueCapacity - qint64(txQueue.size());
}

void TcpWorker::clearQueues()
{
    qint64 normal = 0;
    qint64 urgent = 0;
    QElapsedTimer t;
    {
        QMutexLocker lock(&mutex);
        normal = qint64(txQueue.size());
        urgent = qint64(urgentQueue.size());
        t.start();
        // Swapping with an empty deque also gives the memory back, which clear() need not do.
        // Urgent packets stay queued.
        std::deque<mc_inp_t>().swap(txQueue);
    }
    const qint64 ms = t.elapsed();
    // Logged outside the lock: a receiver that reads the queue would
    // otherwise wait on it forever.
    emit logMessage(QStringLiteral("[Abort·Probe] clear 前 size: tx=%1, urgent=%2, sizeof(mc_inp_t)=%3, 估算字节=%4 MB")
                        .arg(normal)
                        .arg(urgent)
                        .arg(kPacketSize)
                        .arg(double(normal + urgent) * kPacketSize / 1048576.0, 0, 'f', 1));
    emit logMessage(QStringLiteral("[Abort·Probe] clear 耗时 = %1 ms").arg(ms));
}

qint64 TcpWorker::pendingPackets() const
{
    QMutexLocker lock(&mutex);
    return qint64(txQueue.size() + urgentQueue.size());
}

void TcpWorker::flushTxBuffer()
{
    // A QTcpSocket may be used only in the thread it lives in, so a call from elsewhere is posted
    // to the worker's event loop and returns before anything is written.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { flushBoth(); }, Qt::QueuedConnection);
        return;
    }
    flushBoth();
}

void TcpWorker::flushBoth()
{
    if (!socketConnected())
        return;
    // Urgent first, so that a stop or a configuration never waits behind job data queued at the
    // same moment.
    flushUrgentPackets();
    flushNormalPackets();
}

qint64 TcpWorker::unsentBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

bool TcpWorker::socketConnected() const
{
    // Both views must agree. After an error connectionState leaves kConnConnected at once, which
    // stops all writing whatever the socket itself still reports.
    return connectionState.load() == kConnConnected && m_socket
           && m_socket->state() == QAbstractSocket::ConnectedState;
}

// A card that stops reading must not make the host buffer without bound:
// nothing at all is written while this much waits unsent.
bool TcpWorker::mayWrite() const
{
    return m_socket && m_socket->bytesToWrite() < kMaxUnsentBytes;
}

void TcpWorker::warnWrite(const QString& text)
{
    // A warning inside the interval is dropped, not delayed, and does not extend the interval, so
    // a write that keeps failing is logged about once per interval.
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    if (t - m_lastWriteWarning < kWriteWarningIntervalMs)
        return;
    m_lastWriteWarning = t;
    emit logMessage(text);
}

// The laser may change the packet in place or refuse it by returning false; with no laser set
// everything passes. Callers hand in copies, so a packet kept for a retry is prepared afresh from
// its queued form.
bool TcpWorker::beforeWritePacket(mc_inp_t& packet)
{
    return m_laser ? m_laser->prepareLaserPacket(packet, hookStatus) : true;
}

void TcpWorker::afterWritePacket(const mc_inp_t& packet)
{
    if (m_laser)
        m_laser->afterLaserPacket(packet);
}

bool TcpWorker::flushUrgentPackets()
{
    if (!socketConnected() || !mayWrite())
        return false;
    std::vector<mc_inp_t> copies;
    {
        // Copied under the lock but written outside it, so producers are not held up by the
        // socket. They append at the back, which leaves these packets at the front until they are
        // erased below.
        QMutexLocker lock(&mutex);
        const size_t n = std::min<size_t>(urgentQueue.size(), kMaxPacketsPerFlush);
        copies.assign(urgentQueue.begin(), urgentQueue.begin() + qsizetype(n));
    }
    if (copies.empty())
        return false;
    QByteArray buf;
    buf.reserve(qsizetype(copies.size()) * kPacketSize);
    std::vector<mc_inp_t> sent;
    sent.reserve(copies.size());
    for (mc_inp_t& p : copies) {
        if (!beforeWritePacket(p))
            continue;
        buf.append(reinterpret_cast<const char*>(&p), kPacketSize);
        sent.push_back(p);
    }
    if (!buf.isEmpty()) {
        const qint64 written = m_socket->write(buf);
        if (written > 0)
            bytesWritten += written;
        if (written < buf.size()) {
            if (written < 0)
                warnWrite(QStringLiteral("[TCP] ⚠ urgent write 失败 (written=%1, 队列=%2, bytesToWrite=%3)，保留重试，err=%4")
                              .arg(written)
                              .arg(copies.size())
                              .arg(m_socket->bytesToWrite())
                              .arg(m_socket->errorString()));
            else
                warnWrite(QStringLiteral("[TCP] ⚠ urgent partial write: %1/%2，保留重试").arg(written).arg(buf.size()));
            return false;
        }
    }
    {
        QMutexLocker lock(&mutex);
        // Every copied packet goes, including those the laser refused; otherwise a refused one
        // would come up again at each flush.
        const size_t n = std::min(copies.size(), urgentQueue.size());
        urgentQueue.erase(urgentQueue.begin(), urgentQueue.begin() + qsizetype(n));
    }
    for (const mc_inp_t& p : sent) {
        afterWritePacket(p);
        lastWrittenPacket = p;
        // While an abort awaits its verdict, the first status request written here is the one
        // ahead of the stop and the second the one behind it. With 7 requests written before, they
        // get the marks 8 and 9. Heartbeat requests are written elsewhere and cannot take these
        // marks.
        if (p.cmd == C_GET_STATUS) {
            noteRequestWritten();
            if (abortVerdictPending && m_abortAskMark == 0)
                m_abortAskMark = m_statusRequests;
            else if (abortVerdictPending && m_abortRequestMark == 0)
                m_abortRequestMark = m_statusRequests;
        }
    }
    return !sent.empty();
}

// Takes a run from the front of the normal queue, limited by the unsent bytes, the packets allowed
// per flush and the card's free nodes, then removes what the socket accepted and does the job
// bookkeeping for it. Runs in the worker's thread; signals are emitted with the mutex released.
bool TcpWorker::flushNormalPackets()
{
    if (!socketConnected())
        return false;
    const qint64 backlog = m_socket->bytesToWrite();
    if (backlog >= kMaxUnsentBytes)
        return false;
    // Bytes already waiting in the socket will need nodes too, so nothing is added while they
    // exceed what the card can take. Before the first valid status the free count is 0, and any
    // backlog at all holds job data back.
    if (qint64(cardFreeNodes.load()) * kPacketSize < backlog)
        return false;
    const qint64 room = (kMaxUnsentBytes - backlog) / kPacketSize;
    if (room <= 0)
        return false;

    std::vector<mc_inp_t> copies;
    {
        QMutexLocker lock(&mutex);
        const qint64 n = qint64(txQueue.size());
        if (n == 0)
            return false;
        // A short queue waits until it reaches kStartThreshold, unless an end is among its first
        // packets or endQueued says that the job is complete. Looking at no more than
        // kStartThreshold packets keeps the time under the lock short.
        const qint64 look = std::min<qint64>(n, kStartThreshold);
        const bool endInSight = std::any_of(txQueue.begin(), txQueue.begin() + look, endsStream);
        if (!endInSight && !endQueued.load() && n < kStartThreshold)
            return false;
        const bool head = isBatchHead(txQueue.front());
        // A job started while replies are still due would run unseen, its
        // statuses taken for the earlier requests'.
        if (head && repliesDue())
            return false;
        // The head travels outside the budget and is added back in take. With room for 100
        // packets, a higher cap per flush and a head in front, the budget is 99 and 100 packets go
        // out; if the card's free nodes leave only 20, it is 21.
        qint64 budget = std::min<qint64>(room, kMaxPacketsPerFlush) - (head ? 1 : 0);
        // Until a valid status has arrived, cardFreeNodes says nothing about the card and must not
        // limit the budget.
        if (freeNodesKnown.load())
            budget = std::min<qint64>(budget, std::max<qint64>(cardFreeNodes.load() - kFreeNodeReserve, 0));
        qint64 take = 0;
        // With no budget left, a batch head may still go out alone; anything else waits for a
        // status with more free nodes.
        if (budget <= 0) {
            if (!head)
                return false;
            take = 1;
        } else {
            take = std::min<qint64>(n, budget + (head ? 1 : 0));
        }
        copies.assign(txQueue.begin(), txQueue.begin() + take);
    }

    QByteArray buf;
    buf.reserve(qsizetype(copies.size()) * kPacketSize);
    std::vector<mc_inp_t> sent;
    // Refused packets are missing from sent and buf, so this maps positions in the queue to
    // positions in the written stream.
    std::vector<bool> accepted(copies.size(), false);
    sent.reserve(copies.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        if (!beforeWritePacket(copies[i]))
            continue;
        accepted[i] = true;
        buf.append(reinterpret_cast<const char*>(&copies[i]), kPacketSize);
        sent.push_back(copies[i]);
    }

    qint64 written = 0;
    if (!buf.isEmpty()) {
        written = m_socket->write(buf);
        if (written < 0) {
            warnWrite(QStringLiteral("[TCP] ⚠ normal write 失败 (written=%1, 队列=%2, bytesToWrite=%3)，保留重试，err=%4")
                          .arg(written)
                          .arg(copies.size())
                          .arg(m_socket->bytesToWrite())
                          .arg(m_socket->errorString()));
            return false;
        }
        bytesWritten += written;
    }
    // A write of three packets and a few bytes gives whole = 3 and consumed = 4: the cut packet
    // leaves the queue as well, but is not counted as sent and gets no bookkeeping.
    const qint64 whole = written / kPacketSize;
    const qint64 tail = written % kPacketSize;
    const qint64 consumed = whole + (tail > 0 ? 1 : 0);
    const qint64 processed = std::min<qint64>(whole, qint64(sent.size()));

    qint64 queued = 0;
    {
        QMutexLocker lock(&mutex);
        // Refused packets leave together with the written ones around them.
        qint64 seen = 0;
        // Example: the second, third and fifth of five copies were accepted and two were consumed.
        // The count moves to 2, 3 and then 4, as the refused fourth leaves with the packet before
        // it, and the loop stops at the fifth.
        size_t removeCount = 0;
        for (size_t i = 0; i < copies.size(); ++i) {
            if (accepted[i])
                ++seen;
            if (seen >= 1 && seen <= consumed)
                removeCount = i + 1;
            if (seen > consumed)
                break;
        }
        removeCount = std::min(removeCount, txQueue.size());
        txQueue.erase(txQueue.begin(), txQueue.begin() + qsizetype(removeCount));
        // Counted in the same locking, so sent plus queued never skips or
        // doubles a packet for a reader holding the mutex.
        packetsSent += processed;
    }

    bool headWritten = false;
    for (qint64 i = 0; i < processed; ++i) {
        const mc_inp_t& p = sent[size_t(i)];
        afterWritePacket(p);
        lastWrittenPacket = p;
        if (isBatchHead(p))
            headWritten = true;
    }
    // The exchange limits the signal to one per session, until the flag is reset by a start, an
    // abort or a new connection.
    if (headWritten && !markingStartedSent.exchange(true))
        emit markingStarted();
    // Lowers the last reported count by what has just been written, so further flushes before the
    // next status do not spend the same nodes twice. The next valid status replaces this estimate.
    if (freeNodesKnown.load())
        cardFreeNodes = std::max<qint32>(cardFreeNodes.load() - qint32(processed), 0);

    // Kept in stream order, so a job whose head and end leave in one flush is opened before it is
    // ended. It must also come before the abort() below, whose disconnect handling drops the
    // current job.
    for (qint64 i = 0; i < processed; ++i) {
        const mc_inp_t& p = sent[size_t(i)];
        if (isBatchHead(p))
            noteHeadWritten(p);
        else if (isEnd(p))
            noteEndWritten();
    }

    {
        QMutexLocker lock(&mutex);
        queued = qint64(txQueue.size() + urgentQueue.size());
    }
    if (processed > 0)
        emit markingProgressChanged(packetsSent.load() - progressBase.load(), jobTotalPackets.load());
    // Sent after each flush that ends at or below the level, not just on crossing it, so receivers
    // must accept repeats.
    if (queued <= kDrainedLevel)
        emit bufferDrained();
    emit readyForNext();

    if (tail > 0) {
        // The card now reads every later packet shifted: the stream cannot
        // be trusted any more, so the link is dropped.
        const QString text =
            QStringLiteral("[TCP] ⚠⚠ normal 写入出现非整包尾：written=%1, tail=%2 字节，已移除对应包，连接流可能错位，建议断链重连")
                .arg(written)
                .arg(tail);
        emit logMessage(text);
        emit errorOccurred(text);
        m_socket->abort();
        return false;
    }
    return written == buf.size();
}

// ---- job bookkeeping ----

void TcpWorker::noteHeadWritten(const mc_inp_t& packet)
{
    if (abortVerdictPending) {
        // A new job before the card's answer on the aborted one: that one
        // stays unsettled.
        if (batchOpen.exchange(false))
            ++batchesAborted;
        forgetJob();
    }
    const quint64 taskNo = taskNoOf(packet);
    // Test frames, previews and heads without a task number are followed as jobs, but stay out of
    // the batch counters and never set executedTaskNo.
    const bool counted = taskNo != 0 && !testFrameRun.load() && !previewRun.load();
    if (taskNo != 0)
        dispatchedTaskNo = taskNo;
    if (counted) {
        ++batchesStarted;
        batchOpen = true;
    }
    m_jobActive = true;
    m_jobCounted = counted;
    m_jobEndWritten = false;
    m_jobEndArmed = false;
    m_jobTaskNo = taskNo;
}

// batchesDone counts ends handed to the socket; whether the card ran them is counted separately in
// batchesConfirmed, once a status says so.
void TcpWorker::noteEndWritten()
{
    if (m_jobActive && m_jobCounted)
        ++batchesDone;
    testFrameRun = false;
    emit logMessage(QStringLiteral("[TCP] ✅ C_MARK_END 已写出，本轮发送完成"));
    endQueued = false;
    if (m_jobActive) {
        m_jobEndWritten = true;
        // Only a request written after the end can be answered with news of it. With 5 requests
        // written by now, a reply to number 5 proves nothing, while one to number 6 may.
        m_endRequestMark = m_statusRequests;
    }
}

// Clears the current job without touching the batch counters or unsettledTaskNo; callers settle
// those first. An awaited verdict ends here too, and the exchange makes sure abortVerdictReached
// is sent once for it.
void TcpWorker::forgetJob()
{
    m_jobActive = false;
    m_jobCounted = false;
    m_jobEndWritten = false;
    m_jobEndArmed = false;
    m_jobTaskNo = 0;
    m_abortAskMark = 0;
    m_abortRequestMark = 0;
    m_abortSawUnrun = false;
    if (abortVerdictPending.exchange(false))
        emit abortVerdictReached();
}

// A job that will not be settled: its open batch counts as aborted.
void TcpWorker::dropJob()
{
    if (batchOpen.exchange(false))
        ++batchesAborted;
    forgetJob();
}

// The card's answer on an aborted job whose end had been written. Without
// one (the link went first), or with one that cannot tell, the job stays
// unsettled: its numbers stay used, a gap rather than a serial marked twice.
void TcpWorker::settleAbortedJob(Verdict verdict)
{
    const bool ran = verdict == Verdict::Ran;
    if (batchOpen.exchange(false)) {
        if (ran)
            ++batchesConfirmed;
        else
            ++batchesAborted;
    }
    if (ran)
        executedTaskNo = m_jobTaskNo;
    // An unknown outcome leaves the number in unsettledTaskNo; a clear answer, either way,
    // releases it.
    if (verdict != Verdict::Unknown && unsettledTaskNo.load() == m_jobTaskNo)
        unsettledTaskNo = 0;
    const QString what = ran                             ? QStringLiteral("已执行，序号保留")
                         : verdict == Verdict::Stopped ? QStringLiteral("未执行")
                                                         : QStringLiteral("是否执行无法确认，序号保留");
    // Has to come before forgetJob, which sets m_jobTaskNo to 0.
    emit logMessage(QStringLiteral("[TCP] [TaskCounter] 中止时任务 %1 的结束指令%2").arg(m_jobTaskNo).arg(what));
    forgetJob();
}

void TcpWorker::noteRequestWritten()
{
    ++m_statusRequests;
    // The reply count is stored with the request so that repliesDue can tell whether anything has
    // come back since this request was written.
    m_openRequests.push_back({m_statusRequests, m_statusReplies});
}

// The request a status record answers: the oldest one still open, a lower
// bound of its own. A record with none open answers one let go (0: not
// known which).
qint64 TcpWorker::answeredRequest()
{
    ++m_statusReplies;
    m_lastReplyAt = now();
    if (m_openRequests.empty())
        return 0;
    // With requests 1, 2 and 3 open and number 1 skipped by the card, the reply to 2 is taken for
    // 1. The number may be too low but never too high, so a comparison with a mark can delay a
    // decision but not make it too early.
    const qint64 number = m_openRequests.front().number;
    m_openRequests.pop_front();
    return number;
}

// True when a request is still open although a reply has arrived since the newest was written. If
// the newest went out after 2 replies, the third makes this true as long as it does not close the
// last open request. A card that has not answered at all since then gives false.
bool TcpWorker::repliesDue() const
{
    return !m_openRequests.empty() && !abortVerdictPending
           && m_statusReplies > m_openRequests.back().repliesBefore;
}

bool TcpWorker::mayAskStatus()
{
    // Every heartbeat asks otherwise: while the card's word on an aborted
    // job is awaited, so each reply the card skips after the stop holds the
    // word back by a heartbeat only; and while the card is not reading or
    // slow to reply, as requests it has not answered are never let go for
    // their age.
    if (!repliesDue())
        return true;
    // The last reply may have answered the newest request. The link waits
    // for those still on their way; what is open when the card has been
    // quiet a while it skipped.
    if (!m_socket || m_socket->bytesAvailable() > 0 || now() - m_lastReplyAt < kReplyQuietMs)
        return false;
    // A late reply to one of these gets number 0, which passes none of the request marks.
    m_openRequests.clear();
    return true;
}

// ---- connection ----

void TcpWorker::setState(int state)
{
    // Stored before the signal, so a directly connected slot that reads connectionState sees the
    // new value.
    connectionState = state;
    emit connectionStateChanged(state);
}

// Creates the socket and the timer here rather than in the constructor, so they belong to the
// thread this runs in. A repeated call creates nothing new and just restarts the heartbeat.
void TcpWorker::doStartWorker()
{
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        m_socket->setReadBufferSize(kReadBufferSize);
    }
    if (!m_heartbeat) {
        m_heartbeat = new QTimer(this);
        m_heartbeat->setInterval(kHeartbeatMs);
        connect(m_heartbeat, &QTimer::timeout, this, &TcpWorker::onHeartbeatTick);
    }
    m_heartbeat->start();
}

void TcpWorker::doStopWorker()
{
    if (m_heartbeat)
        m_heartbeat->stop();
    if (!m_socket)
        return;
    // The event loop that writes the socket has ended, and abort() drops what
    // is still unsent: a STOP queued by an abort just before (a host shutting
    // down mid-job) would never reach the card. Push it out first, bounded.
    if (socketConnected() && m_socket->bytesToWrite() > 0) {
        const QSignalBlocker quiet(m_socket); // no reply handling while closing
        const QDeadlineTimer deadline(kCloseDrainMs);
        while (m_socket->bytesToWrite() > 0 && !deadline.hasExpired()
               && m_socket->waitForBytesWritten(int(deadline.remainingTime()))) {
        }
    }
    m_socket->abort();
}

void TcpWorker::doConnect(QString host, quint16 port)
{
    // A new connection starts only from the disconnected or the error state; otherwise the request
    // is logged and ignored, with the running link untouched.
    const int st = connectionState.load();
    if (st == kConnConnected || st == kConnConnecting) {
        emit logMessage(QStringLiteral("[TCP] 拒绝：已连接或连接中"));
        return;
    }
    setState(kConnConnecting);
    m_rxBuffer.clear();
    m_dropNextByte = false;
    {
        // Packets queued before this point are discarded, so a job must be enqueued after the
        // connection has been requested.
        QMutexLocker lock(&mutex);
        std::deque<mc_inp_t>().swap(txQueue);
        urgentQueue.clear();
    }
    packetsSent = 0;
    bytesWritten = 0;
    bytesRead = 0;
    progressBase = 0;
    jobTotalPackets = 0;
    endQueued = false;
    markingStartedSent = false;
    freeNodesKnown = false;
    m_firstStatusSeen = false;
    m_linkTimedOut = false;
    cardFreeNodes = 0;
    m_badStatusCount = 0;
    m_lastReceive = -1;
    m_statusRequests = 0;
    m_statusReplies = 0;
    m_openRequests.clear();
    m_lastReplyAt = -1;
    m_replyTo = 0;
    m_idleFreeNodes = 0;
    forgetJob();
    // Read once per connection: changed keys take effect at the next connect.
    m_authKeys = AppSettings::instance()->cardAuthKeys();

    if (m_socket) {
        // Slots are detached before abort(). Otherwise the old socket's disconnected signal would
        // set the state back to disconnected in the middle of the new attempt.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->close();
        delete m_socket;
    }
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(kReadBufferSize);
    connect(m_socket, &QTcpSocket::connected, this, &TcpWorker::onSocketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpWorker::onSocketDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpWorker::onSocketReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onSocketError(int(e)); });

    // An empty setting leaves the choice of interface to the system. An address that this machine
    // does not have, or a bind that fails, is logged, and the connection goes on over the default
    // route.
    const QString bindIp = AppSettings::instance()->localBindIp().trimmed();
    if (!bindIp.isEmpty()) {
        const QHostAddress addr(bindIp);
        if (!addr.isNull() && QNetworkInterface::allAddresses().contains(addr)) {
            // Signals are blocked so that nothing emitted during bind reaches the slots connected
            // above; a failed bind must not look like a failed connection. Port 0 lets the system
            // choose.
            const bool blocked = m_socket->blockSignals(true);
            const bool ok = m_socket->bind(addr, 0);
            m_socket->blockSignals(blocked);
            if (ok)
                emit logMessage(QStringLiteral("[TCP] bind %1:0 → OK").arg(bindIp));
            else
                emit logMessage(QStringLiteral("[TCP] ⚠ bind %1:0 失败（%2），改用系统默认接口")
                                    .arg(bindIp, m_socket->errorString()));
        } else {
            emit logMessage(QStringLiteral("[TCP] ⚠ 本地绑定网卡 %1 不在本机，跳过 bind，走系统默认接口").arg(bindIp));
        }
    }
    emit logMessage(QStringLiteral("[TCP] 连接 %1:%2 ...").arg(host).arg(port));
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpWorker::doDisconnect()
{
    if (m_socket) {
        // With the slots detached, onSocketDisconnected does not run for a deliberate disconnect,
        // so the state is set and announced below. The socket object stays until doConnect
        // replaces it.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->close();
    }
    setState(kConnDisconnected);
    emit logMessage(QStringLiteral("[TCP] 主动断开（abort + close）"));
}

void TcpWorker::onSocketConnected()
{
    markingStartedSent = false;
    // Must be set before onConnected, whose flush writes nothing unless socketConnected() holds.
    connectionState = kConnConnected;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectionStateChanged(kConnConnected);
    emit logMessage(QStringLiteral("[TCP] ✅ 已连接（Nagle 已禁用）"));
    if (!onConnected())
        emit logMessage(QStringLiteral("[Hook::Connected] 子类返回 false（预留路径）"));
}

bool TcpWorker::onConnected()
{
    mc_inp_t p = makePacket(C_SET_P_LASER_CFG);
    const quint32 magic = 0xA5A5A5A5u;
    std::memcpy(p.data, &magic, sizeof magic);
    p.data[4] = 1; // the card parses laser configurations in the host's own mode
    // Sent as an urgent packet, so the configuration reaches the card ahead of any job data on
    // this link.
    enqueueUrgent(p);
    flushBoth();
    emit logMessage(QStringLiteral("[Hook::Connected] 已下发 C_SET_P_LASER_CFG（CFG[0]=1，Orvane解析方式）"));
    return true;
}

void TcpWorker::onSocketDisconnected()
{
    // Comes first, so that receivers of the state change find the batch counters settled and no
    // verdict pending. An unsettled task number is kept.
    dropJob();
    testFrameRun = false;
    connectionState = kConnDisconnected;
    endQueued = false;
    m_firstStatusSeen = false;
    m_linkTimedOut = false;
    m_lastReceive = -1;
    m_badStatusCount = 0;
    emit connectionStateChanged(kConnDisconnected);
    emit logMessage(QStringLiteral("[TCP] 已断开"));
}

QString TcpWorker::socketErrorText(int error)
{
    // The socket's own text is the platform's English; the operator reads
    // the UI language.
    static const struct
    {
        QAbstractSocket::SocketError error;
        const char* text;
    } texts[] = {
        {QAbstractSocket::ConnectionRefusedError, QT_TR_NOOP("连接被拒绝（控制卡未在该地址和端口监听）")},
        {QAbstractSocket::RemoteHostClosedError, QT_TR_NOOP("控制卡关闭了连接")},
        {QAbstractSocket::HostNotFoundError, QT_TR_NOOP("找不到控制卡地址")},
        {QAbstractSocket::SocketAccessError, QT_TR_NOOP("无权访问网络")},
        {QAbstractSocket::SocketResourceError, QT_TR_NOOP("网络资源不足")},
        {QAbstractSocket::SocketTimeoutError, QT_TR_NOOP("连接超时")},
        {QAbstractSocket::NetworkError, QT_TR_NOOP("网络错误（网线或网卡断开？）")},
        {QAbstractSocket::AddressInUseError, QT_TR_NOOP("本地地址已被占用")},
        {QAbstractSocket::SocketAddressNotAvailableError, QT_TR_NOOP("本地地址不可用")},
    };
    // Texts are only marked in the table and translated here, at each call, so a change of UI
    // language takes effect. A code not listed is shown by its number.
    for (const auto& entry : texts) {
        if (entry.error == error)
            return tr(entry.text);
    }
    return tr("网络错误（代码 %1）").arg(error);
}

void TcpWorker::onSocketError(int error)
{
    // The socket's own text goes into the log only; errorOccurred carries the translated one for
    // the operator.
    const QString native = m_socket ? m_socket->errorString() : QStringLiteral("unknown");
    const QString text = socketErrorText(error);
    connectionState = kConnError;
    emit connectionStateChanged(kConnError);
    emit errorOccurred(QStringLiteral("[TCP] %1").arg(text));
    emit logMessage(QStringLiteral("[TCP] ❌ %1 (%2)").arg(text, native));
    m_linkTimedOut = false;
    m_lastReceive = -1;
    m_badStatusCount = 0;
    m_rxBuffer.clear();
}

void TcpWorker::onHeartbeatTick()
{
    if (!socketConnected())
        return;
    const qint64 t = now();
    // The first tick on a link starts the silence count, so a peer that accepts the connection but
    // never sends a valid status is dropped as well.
    if (m_lastReceive.load() == -1) {
        m_lastReceive = t;
    } else if (t - m_lastReceive.load() > kLinkTimeoutMs) {
        // Reported once per link. The messages come before abort(), so the reason is logged ahead
        // of the disconnect it causes.
        if (m_linkTimedOut.exchange(true))
            return;
        const qint64 silence = t - m_lastReceive.load();
        emit logMessage(QStringLiteral("[TCP] ❌ 链路超时：%1 ms 未收到任何数据，判定断网，主动断开连接").arg(silence));
        emit errorOccurred(QStringLiteral("[TCP] 链路超时（%1 ms 无任何数据），连接已断开").arg(silence));
        m_socket->abort();
        m_rxBuffer.clear();
        return;
    }
    // Checked after the timeout, so a card that has stopped reading, and keeps the backlog full,
    // can still be declared lost.
    if (!mayWrite())
        return;
    if (mayAskStatus())
        writeStatusRequest();
    else
        flushUrgentPackets(); // no reply to flush them may come for a while
}

// Writes straight to the socket instead of through the urgent queue, so the request must be
// counted here rather than in flushUrgentPackets.
bool TcpWorker::writeStatusRequest()
{
    const mc_inp_t p = makePacket(C_GET_STATUS);
    const qint64 written = m_socket->write(reinterpret_cast<const char*>(&p), kPacketSize);
    if (written <= 0)
        return false;
    bytesWritten += written;
    noteRequestWritten();
    return true;
}

// ---- receive ----

int TcpWorker::onStaPackReceived(StaPack_t& pack)
{
    return CardAuth::blockIsValid(pack.authBlock, m_authKeys) ? 1 : -1;
}

// Called once per link with the first correctly framed record, before that record has been
// validated.
bool TcpWorker::onFirstStaPackReceived(StaPack_t&)
{
    return true;
}

void TcpWorker::onSocketReadyRead()
{
    if (!m_socket)
        return;
    QElapsedTimer took;
    took.start();
    const QByteArray bytes = m_socket->readAll();
    bytesRead += bytes.size();
    m_rxBuffer.append(bytes);

    qsizetype pos = 0;
    // The byte to skip had not arrived when the last bad record was handled. That record had used
    // up the whole buffer, so the byte is now the first one.
    if (m_dropNextByte && !m_rxBuffer.isEmpty()) {
        m_dropNextByte = false;
        pos = 1;
    }
    while (m_rxBuffer.size() - pos >= kStatusSize) {
        const QByteArray rec = m_rxBuffer.mid(pos, kStatusSize);
        // Example of regaining the framing: with one stray byte in front, the first record fails,
        // and stepping over it plus one byte lands exactly on the second real record. Three stray
        // bytes cost three bad records.
        pos += kStatusSize;
        if (readU32(rec, offsetof(StaPack_t, head)) != StaPack_t::kHead
            || readU32(rec, offsetof(StaPack_t, tail)) != StaPack_t::kTail) {
            // A reply's worth of bytes: it answered a request, whichever. As
            // each garbage byte costs a bad record, no more requests count
            // answered than replies came.
            answeredRequest();
            // One byte more per bad record walks the framing back into line.
            if (pos < m_rxBuffer.size())
                ++pos;
            else
                m_dropNextByte = true;
            continue;
        }
        StaPack_t pack;
        std::memcpy(&pack, rec.constData(), kStatusSize);
        m_replyTo = answeredRequest();
        if (!m_firstStatusSeen) {
            m_firstStatusSeen = true;
            onFirstStaPackReceived(pack);
        }
        const bool valid = onStaPackReceived(pack) == 1;
        // Sent for records that failed validation too; receivers of the raw record must not take
        // it as verified.
        emit rawStaPackReceived(pack);
        if (!valid) {
            // Counts failures in a row, since one valid record sets it back to 0. The first and
            // every twentieth are logged, which keeps a bad link from flooding the log.
            ++m_badStatusCount;
            if (m_badStatusCount == 1 || m_badStatusCount % 20 == 0)
                emit logMessage(QStringLiteral("[TCP] ⚠ StaPack 校验失败（连续 %1 个），已丢弃该包").arg(m_badStatusCount));
            if (m_badStatusCount > kBadStatusLimit - 1) {
                m_badStatusCount = 0;
                emit logMessage(QStringLiteral("[TCP] ❌ 连续 %1 个 StaPack 校验失败，判定链路异常，主动断开").arg(kBadStatusLimit));
                emit errorOccurred(QStringLiteral("[TCP] 连续 %1 个数据包校验失败，连接已断开").arg(kBadStatusLimit));
                doDisconnect();
            }
            continue;
        }
        m_badStatusCount = 0;
        // Only a valid record shows the card alive: a peer streaming garbage
        // or failing records is as dead as a silent one.
        m_lastReceive = now();
        handleValidStatus(pack);
    }
    // An incomplete record at the end stays in the buffer and is completed by the next read.
    m_rxBuffer.remove(0, std::min(pos, m_rxBuffer.size()));

    // The statuses just handled may have raised the free-node count, so this is where a job held
    // back by its budget moves on.
    if (connectionState.load() == kConnConnected)
        flushBoth();

    const qint64 ms = took.elapsed();
    if (ms > 5)
        qWarning() << "[Rx·W] onSocketReadyRead 耗时" << ms << "ms" << "剩余 rxBuffer=" << m_rxBuffer.size();
}

void TcpWorker::handleValidStatus(const StaPack_t& pack)
{
    const quint16 cur = pack.curCmd & kCmdMask;
    // The highest free count seen on this link stands for an empty card; the difference to it is
    // what the card still holds.
    m_idleFreeNodes = std::max(m_idleFreeNodes, pack.freeNodes);
    // C_MARK_END may be left over from the previous job, so it counts only once this job is armed.
    // Another command arms it, and so does a reply requested after the end that shows the card
    // empty. With a highest count of 1000 and a mark of 5, an end reported in reply 6 arms at 1000
    // free nodes, but not at 980.
    if (m_jobActive && !m_jobEndArmed) {
        if (cur != C_MARK_END)
            m_jobEndArmed = true;
        else if (m_jobEndWritten && m_replyTo > m_endRequestMark && pack.freeNodes >= m_idleFreeNodes)
            m_jobEndArmed = true; // the whole job ran between two polls
    }
    // Both results are taken before settling, because forgetJob clears the fields they come from
    // and the last step still needs them.
    const bool aborted = abortVerdictPending;
    const bool finished = m_jobActive && m_jobEndWritten && m_jobEndArmed && cur == C_MARK_END;
    if (finished && aborted) {
        settleAbortedJob(Verdict::Ran);
    } else if (finished) {
        if (batchOpen.exchange(false))
            ++batchesConfirmed;
        if (m_jobCounted && m_jobTaskNo != 0)
            executedTaskNo = m_jobTaskNo;
        forgetJob();
    } else if (aborted) {
        // The whole job was written before the request ahead of the stop,
        // so what the card still holds then is the job's own: its end, the
        // last of it, had not run, and the stop read next ends the job.
        if (m_abortAskMark != 0 && m_replyTo >= m_abortAskMark && cur != C_MARK_END
            && m_idleFreeNodes - pack.freeNodes >= kUnrunEvidence)
            m_abortSawUnrun = true;
        // What the card reports after a stop is its own affair; only the
        // end reported says the end ran.
        if (m_abortRequestMark != 0 && m_replyTo >= m_abortRequestMark)
            settleAbortedJob(m_abortSawUnrun ? Verdict::Stopped : Verdict::Unknown);
    }

    // Only the low 24 bits are kept as inputs: 0xFF000003 becomes 0x000003.
    const quint32 in = pack.inputPorts & 0xFFFFFFu;
    lastInputPorts = in;
    lastOutputPorts = pack.outputPorts;
    emit ioStateChanged(in, pack.outputPorts);
    // The laser object is replaced only when the reported type changes, so its state lasts from
    // one status to the next. The factory may return null, which the other methods treat as "no
    // laser".
    if (pack.laserType != reportedLaserType.load()) {
        reportedLaserType = pack.laserType;
        emit controllerLaserTypeChanged(pack.laserType);
        m_laser = LaserFactory::create(pack.laserType);
        emit logMessage(QStringLiteral("[Duzev] 激光器切换：%1").arg(m_laser ? m_laser->displayName() : QString()));
    }
    if (pack.galvoPosX != lastGalvoPosX.load() || pack.galvoPosY != lastGalvoPosY.load()) {
        lastGalvoPosX = pack.galvoPosX;
        lastGalvoPosY = pack.galvoPosY;
        emit galvaPosChanged(pack.galvoPosX, pack.galvoPosY);
    }
    // Replaces the estimate that flushNormalPackets has been counting down since the last status.
    cardFreeNodes = pack.freeNodes;
    freeNodesKnown = true;
    // An aborted job never reports its end: its session is over already.
    if (finished && !aborted)
        emit markingFinished();
}

// ---- direct job control ----

void TcpWorker::doStartMark()
{
    {
        // Empties the normal queue, so the job's own packets must be enqueued after this call, not
        // before it.
        QMutexLocker lock(&mutex);
        std::deque<mc_inp_t>().swap(txQueue);
    }
    if (m_laser) {
        m_laser->onMarkStart();
        emit logMessage(QStringLiteral("[Duzev] 打标开始，激光器=%1").arg(m_laser->displayName()));
    }
    // Left true, it would let the new head go out alone at once instead of waiting for
    // kStartThreshold packets.
    endQueued = false;
    markingStartedSent = false;
    {
        QMutexLocker lock(&mutex);
        // The start goes through the urgent queue and the head through the normal one, so the
        // start is written first. Nothing is flushed here; a later flush sends both.
        urgentQueue.push_back(makePacket(C_MARK_START));
        txQueue.push_back(makePacket(C_BATCH_HEAD));
    }
    emit logMessage(QStringLiteral("[TCP] MarkStart"));
    emit readyForNext();
}

void TcpWorker::doStopMark()
{
    {
        QMutexLocker lock(&mutex);
        txQueue.push_back(makePacket(C_MARK_END));
    }
    // Lets the rest of the job go out even when it is shorter than kStartThreshold. noteEndWritten
    // clears the flag once the end has been written.
    endQueued = true;
    flushBoth();
    if (m_laser) {
        // Follows the flush, but packets beyond the card's budget may still be queued at this
        // point.
        m_laser->onMarkEnd();
        emit logMessage(QStringLiteral("[Duzev] 打标结束"));
    }
    emit logMessage(QStringLiteral("[TCP] MarkEnd（等待响应）"));
}

void TcpWorker::doAbortMark()
{
    // A job whose end has gone out may have run it already, status not yet
    // read. The card is asked right ahead of the stop and right behind it,
    // and the job is kept until a reply from after the stop has come.
    const bool endMayHaveRun = m_jobActive && m_jobCounted && m_jobTaskNo != 0 && m_jobEndWritten;
    bool askAfterStop = false;
    // If the end was written and the link is up, the job is kept for the card's answer, with its
    // number unsettled meanwhile. Other jobs are dropped at once. A second abort while an answer
    // is awaited changes none of this and just queues another stop.
    if (endMayHaveRun && !abortVerdictPending) {
        unsettledTaskNo = m_jobTaskNo;
        if (socketConnected())
            askAfterStop = true;
        else
            dropJob();
    } else if (!abortVerdictPending) {
        if (unsettledTaskNo.load() == m_jobTaskNo)
            unsettledTaskNo = 0;
        dropJob();
    }
    endQueued = false;
    markingStartedSent = false;
    {
        QMutexLocker lock(&mutex);
        // Emptied before the stop is queued, so no leftover job data can follow the stop to the
        // card.
        std::deque<mc_inp_t>().swap(txQueue);
    }
    if (m_laser) {
        m_laser->onMarkAborted();
        emit logMessage(QStringLiteral("[Duzev] 打标中止"));
    }
    {
        QMutexLocker lock(&mutex);
        // In one write with the stop: the card reads the three in a row.
        if (askAfterStop)
            urgentQueue.push_back(makePacket(C_GET_STATUS));
        // Pushed directly rather than through enqueueUrgent, so a full urgent queue cannot refuse
        // a stop.
        urgentQueue.push_back(makePacket(C_STOP));
        if (askAfterStop)
            urgentQueue.push_back(makePacket(C_GET_STATUS));
    }
    if (askAfterStop) {
        // Must be set before flushBoth, because flushUrgentPackets records the two request marks
        // only while a verdict is pending.
        abortVerdictPending = true;
        // Set when those requests are written.
        m_abortAskMark = 0;
        m_abortRequestMark = 0;
        m_abortSawUnrun = false;
    }
    flushBoth();
    emit logMessage(QStringLiteral("[StopGate] doAbortMark: STOP 已入 urgent 队列 （queued=%1, state=%2, bytesToWrite=%3）")
                        .arg(1)
                        .arg(m_socket ? int(m_socket->state()) : -1)
                        .arg(m_socket ? m_socket->bytesToWrite() : -1));
    emit logMessage(QStringLiteral("立即中止（STOP 入 urgent 队列 + 清空 tx）"));
}
