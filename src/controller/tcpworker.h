#pragma once

#include "controller/cardauth.h"
#include "controller/cardrecords.h"
#include "controller/laser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;
class QTimer;

Q_DECLARE_METATYPE(StaPack_t)

// The socket side of the card link. Lives on its own thread; it alone reads
// and writes the card connection. It asks for the card's status every 10 ms
// (not while replies to earlier requests are still due), declares the link
// dead after 4999 ms without a valid status record (bytes that frame no
// valid record do not count), writes an urgent queue (control packets, no
// flow control) before a normal queue (job packets, under the card's flow
// control), frames and validates status records and keeps the per-job
// bookkeeping.
//
// Other threads touch it only through `mutex` (which guards the two queues
// and nothing else), the atomic fields and the queued slots.
class TcpWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPacketSize = mc_inp_t::kSize;
    static constexpr int kHeartbeatMs = 10;
    static constexpr qint64 kLinkTimeoutMs = 4999;
    static constexpr qint64 kMaxUnsentBytes = 320000;
    static constexpr int kMaxPacketsPerFlush = 3000;
    static constexpr int kStartThreshold = 50000;
    static constexpr int kFreeNodeReserve = 50000;
    static constexpr int kDrainedLevel = 49999;
    static constexpr int kBadStatusLimit = 100;
    static constexpr qint64 kNormalQueueCapacity = 2000000;
    static constexpr qint64 kUrgentQueueCapacity = 10000;
    static constexpr qint64 kReadBufferSize = 65536;
    static constexpr qint64 kWriteWarningIntervalMs = 1000;
    // How long the thread's end waits for unsent bytes before the socket is
    // aborted; well inside the controller's wait for the thread.
    static constexpr qint64 kCloseDrainMs = 1000;
    // Requests still open when a reply has come after the newest of them
    // and the card then stays quiet this long (well above what a loaded
    // host or card delays a reply by): whatever of them the card answered
    // it has answered, the rest it skipped. Until then no request is added,
    // so that quiet can come.
    static constexpr qint64 kReplyQuietMs = 1000;
    // Packets still in the card's buffer that show a job's end had not run:
    // more than the park of an abort leaves there.
    static constexpr qint32 kUnrunEvidence = 2;

    // Milliseconds on a monotonic time base.
    using Clock = std::function<qint64()>;

    explicit TcpWorker(QObject* parent = nullptr);
    ~TcpWorker() override;

    // The operator's text for a QAbstractSocket::SocketError, in the UI
    // language.
    static QString socketErrorText(int error);

    // Replaces the time base of the link timeout; an empty clock restores
    // the built-in one. Set it before the worker runs.
    void setClock(Clock clock);

    // Any thread. False when the queue is full; nothing is queued then.
    bool enqueueUrgent(const mc_inp_t& packet);
    bool enqueueMark(const mc_inp_t& packet);
    // All count packets or none, in one locking.
    bool enqueueMarkPackets(const mc_inp_t* packets, qsizetype count);
    // The same for a build job: refused (false) unless generation is the one
    // the queue accepts; generation 0 is the synchronous path and always
    // accepted.
    bool enqueueMarkPackets(const mc_inp_t* packets, qsizetype count, quint64 generation);
    // Only packets of this build generation are taken from now on; any
    // other generation's appends are refused under the queue mutex.
    void setAcceptedGeneration(quint64 generation);
    bool acceptsGeneration(quint64 generation) const;
    // Packets of the current job so far: written (packetsSent - progressBase)
    // plus those waiting in the normal queue, read in one locking.
    qint64 jobPacketCount() const;
    // A build of this generation has queued its end: sets endQueued and
    // jobTotalPackets in one locking and returns the total; -1 (nothing set)
    // once the generation is retired.
    qint64 noteJobBuilt(quint64 generation);
    // Packets the normal queue can still take.
    qint64 normalQueueRoom() const;
    // Empties the normal queue only; urgent packets are still written.
    void clearQueues();
    qint64 pendingPackets() const;
    // Any thread: posted to the worker's thread when called elsewhere.
    void flushTxBuffer();
    // Worker thread only.
    bool flushUrgentPackets();
    bool flushNormalPackets();
    // Bytes handed to the socket and not yet sent; worker thread only.
    qint64 unsentBytes() const;

    // A zero packet with the command word and the worker's cdn.
    mc_inp_t makePacket(quint16 cmd) const;

    mutable QMutex mutex;
    std::deque<mc_inp_t> txQueue;     // normal queue
    std::deque<mc_inp_t> urgentQueue;
    quint64 acceptedGeneration = 0;   // guarded by mutex

    std::atomic<qint32> cardFreeNodes{0};
    std::atomic<bool> freeNodesKnown{false};
    std::atomic<qint32> connectionState{0}; // values of MarkController::ConnectionState
    std::atomic<quint32> lastInputPorts{0};
    std::atomic<quint16> lastOutputPorts{0};
    std::atomic<quint16> reportedLaserType{0};
    std::atomic<qint32> lastGalvoPosX{0};
    std::atomic<qint32> lastGalvoPosY{0};
    mc_inp_t lastWrittenPacket{};
    StaPack_t hookStatus{};
    std::atomic<qint64> jobTotalPackets{0};
    std::atomic<qint64> progressBase{0};
    std::atomic<qint64> packetsSent{0}; // raised under mutex with the queue's erase
    std::atomic<qint64> bytesWritten{0};
    std::atomic<qint64> bytesRead{0};
    std::atomic<bool> endQueued{false};
    std::atomic<quint16> cdn{4};
    std::atomic<qint64> batchesStarted{0};   // ST
    std::atomic<qint64> batchesDone{0};      // DN
    std::atomic<qint64> batchesAborted{0};   // AB
    std::atomic<qint64> batchesConfirmed{0}; // RX
    std::atomic<quint64> dispatchedTaskNo{0};
    std::atomic<quint64> executedTaskNo{0};
    // An aborted job whose end the card may have run before the stop: until
    // the card says, its numbers count as used (0: none such).
    std::atomic<quint64> unsettledTaskNo{0};
    // The card's answer on that job is still awaited.
    std::atomic<bool> abortVerdictPending{false};
    std::atomic<bool> batchOpen{false};
    std::atomic<bool> testFrameRun{false};
    std::atomic<bool> previewRun{false};
    std::atomic<bool> markingStartedSent{false};

public slots:
    void doStartWorker();
    void doStopWorker();
    void doConnect(QString host, quint16 port);
    void doDisconnect();
    void doStartMark();
    void doStopMark();
    void doAbortMark();
    void onHeartbeatTick();
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError(int socketError);
    void onSocketReadyRead();

protected:
    // After every successful connection; queues the laser-config mode packet.
    virtual bool onConnected();
    virtual bool onFirstStaPackReceived(StaPack_t& pack);
    // 1 valid, -1 invalid.
    virtual int onStaPackReceived(StaPack_t& pack);

signals:
    void connectionStateChanged(int state);
    void errorOccurred(QString msg);
    void logMessage(QString msg);
    void readyForNext();
    void deviceProgress(qlonglong value);
    void ioStateChanged(uint inputPort, ushort outputPort);
    void controllerLaserTypeChanged(ushort type);
    void galvaPosChanged(int x, int y);
    void markingProgressChanged(qlonglong sent, qlonglong total);
    void markingFinished();
    void markingStarted();
    void bufferDrained();
    void rawStaPackReceived(StaPack_t pack);
    // The card's word on an aborted job has come, or will not come any
    // more: executedTaskNo and unsettledTaskNo tell which.
    void abortVerdictReached();

private:
    qint64 now() const;
    void setState(int state);
    bool socketConnected() const;
    bool mayWrite() const;
    void flushBoth();
    void warnWrite(const QString& text);
    void handleValidStatus(const StaPack_t& pack);
    void noteHeadWritten(const mc_inp_t& packet);
    void noteEndWritten();
    void forgetJob();
    void dropJob();
    bool writeStatusRequest();
    enum class Verdict { Ran, Stopped, Unknown };
    void settleAbortedJob(Verdict verdict);
    void noteRequestWritten();
    qint64 answeredRequest();
    // A reply came after the newest request went out, and requests are
    // still open: more replies may be on their way.
    bool repliesDue() const;
    bool mayAskStatus();
    bool beforeWritePacket(mc_inp_t& packet);
    void afterWritePacket(const mc_inp_t& packet);

    QTcpSocket* m_socket = nullptr;
    QTimer* m_heartbeat = nullptr;
    QByteArray m_rxBuffer;
    bool m_dropNextByte = false; // a bad record's extra byte had not arrived yet
    qint64 m_lastWriteWarning = 0;
    std::atomic<qint64> m_lastReceive{-1}; // last valid status record; -1 none yet
    std::atomic<bool> m_linkTimedOut{false};
    QElapsedTimer m_elapsed;
    Clock m_clock;
    int m_badStatusCount = 0;
    bool m_firstStatusSeen = false;
    std::unique_ptr<Laser> m_laser;
    CardAuth::Keys m_authKeys;

    // Job end detection. The card keeps reporting the end command after a
    // job, so an end report counts only once it is armed: by a status that
    // shows the job running, or by one asked for after the end was written
    // that shows the card's buffer drained to its idle level.
    bool m_jobActive = false;
    bool m_jobCounted = false;
    bool m_jobEndWritten = false;
    bool m_jobEndArmed = false;
    quint64 m_jobTaskNo = 0;
    qint64 m_statusRequests = 0;   // status requests written on this connection
    qint64 m_statusReplies = 0;    // status records taken on this connection, framed or not
    // Requests not yet answered, oldest first. Replies come in the order of
    // the requests, so a reply is matched with the oldest open one: never a
    // later request than its own, however late it comes, which is what lets
    // a reply prove it came after a stop. Only a quiet card (kReplyQuietMs)
    // lets the open ones go, never their age alone: a card that is not
    // reading leaves them unread, not skipped.
    struct OpenRequest
    {
        qint64 number;
        qint64 repliesBefore; // m_statusReplies when it was written
    };
    std::deque<OpenRequest> m_openRequests;
    qint64 m_lastReplyAt = -1;     // when the last status record was taken
    qint64 m_replyTo = 0;          // the request the record being read answers; 0 unknown
    qint64 m_endRequestMark = 0;   // m_statusRequests when the end was written
    qint32 m_idleFreeNodes = 0;    // largest free-node count of this connection
    // An abort reached a job whose end was already written. Two requests go
    // with the stop, one right ahead of it and one right behind it. The
    // card's word is a reply from after the stop: the end ran when a reply
    // shows it; it did not when the reply to the request ahead of the stop
    // (or a later one) still shows the job's packets waiting in the card;
    // otherwise nothing tells and the job's numbers stay used.
    qint64 m_abortAskMark = 0;     // the request ahead of the stop
    qint64 m_abortRequestMark = 0; // the request behind it
    bool m_abortSawUnrun = false;
};
