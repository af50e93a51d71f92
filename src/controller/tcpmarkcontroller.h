#pragma once

#include "controller/cardrecords.h"
#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/markcontroller.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BitmapToVectorHook;
class QThread;
class TcpWorker;

// The controller the application drives a real card (or the card simulator)
// with. It owns the socket worker on the thread "TcpMarkWorker", the laser
// model and two scanner heads: the corrected one maps every job and park
// move, the uncorrected one follows the same settings without a field
// correction. Public operations and handlers run on the GUI thread; the
// status handler runs on the socket thread.
class TcpMarkController : public MarkController
{
    Q_OBJECT

public:
    using GreyArray = std::array<quint8, 256>;
    using AuxHook = std::function<mc_laser_op_t(const mc_laser_op_t&, int, int, const MarkSequence::Segment&)>;
    // More packets than this in the normal queue hold the single steps back.
    static constexpr qint64 kSingleStepQueueLimit = 8999;

    explicit TcpMarkController(QObject* parent = nullptr);
    ~TcpMarkController() override;

    // Waits until the normal queue may take the next piece of a long
    // segment; false stops the segment (the job is ending).
    using RoomWait = std::function<bool()>;
    using PacketMaker = std::function<mc_inp_t(qint64 index)>;
    // Packets a piecewise encode builds and queues at a time.
    static constexpr qint64 kPiecePackets = 10000;

    // Encoders shared by the build thread and the synchronous operations.
    // Without a wait they queue a whole segment (or dot) in one locking and
    // move the pen; false only when it does not fit the normal queue, in
    // which case nothing is queued and the pen stays. With a wait (the build
    // thread) the segment goes in pieces, each queued once the wait lets it
    // through, so a segment of any length streams within the queue's
    // bounds; false then means the wait stopped it midway. Missing laser,
    // galvo or worker, or a speed not above 0, queue nothing and return
    // true. A build passes its job's generation: once the job is retired its
    // packets are refused (false) as well.
    static bool encodeSegmentToWorker(const MarkSequence::Segment& seg, Laser* laser, const Galvo* galvo,
                                      bool redMode, TcpWorker* worker, QPointF& pos, bool& laserOn,
                                      bool offAtEnd, bool simple, mc_laser_op_t* lastOp, const AuxHook& auxHook,
                                      quint64 generation = 0, const RoomWait& wait = RoomWait());
    // Queues count packets, packet k made by make(k) in order: whole or
    // pieces as the encoders above do.
    static bool queuePackets(TcpWorker* worker, qint64 count, const PacketMaker& make, const RoomWait& wait,
                             quint64 generation);
    static bool encodeDotToWorker(const MarkSequence::Segment& seg, Laser* laser, const Galvo* galvo,
                                  bool redMode, TcpWorker* worker, QPointF& pos, bool& laserOn, bool simple,
                                  mc_laser_op_t* lastOp, quint64 generation = 0);
    static void fillParkOperator(mc_inp_t& packet, const Galvo* galvo);
    // A C_VECTOR packet that puts the scanner at p (mm) with operation op.
    static mc_inp_t makeVectorPacket(const QPointF& p, const Galvo* galvo, const mc_laser_op_t& op);
    // An output command (immediate or buffered) for port: on as 0/1 and the
    // duty, which only ports 14 and 15 take below 100 (clamped to 0..100).
    static mc_inp_t makeOutputPacket(quint16 cmd, quint16 cdn, int port, bool on, int pwm);
    // The laser is left on after a packet with this operation.
    static bool laserOnAfter(const mc_laser_op_t& op);
    // 10 us steps of a move of len mm at speed mm/s; 0 when speed is not
    // above 0. A tiny allowance keeps 2.3 mm at 1000 mm/s at 230 steps.
    static qint64 stepCount(double len, double speed);

    bool connectToDevice(const QString& host, quint16 port) override;
    void disconnectFromDevice() override;
    ConnectionState connectionState() const override;
    OperationState operationState() const override;

    bool startMarking(const MarkSequence::Sequence& seq) override;
    bool startMarkingAsync(MarkDocument* doc, const MarkOptions& options) override;
    void abortMarking() override;
    bool sendJump(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg) override;
    bool sendMark(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg) override;
    bool sendDot(const QPointF& pos, const MarkSequence::Segment& seg) override;
    bool sendDelay(int us) override;
    void abort() override;
    // Aborts and has the card park the scanner itself (STOP_INBUF).
    void abortMarkingAndPark();
    void syncOperationIdleFromCoordinator();
    void handleStartMarkFailure(const QString& reason, bool emitBuildSignals);

    // Synchronous encoders with the controller's own pen.
    void encodeSegmentToBuffer(const MarkSequence::Segment& seg, bool offAtEnd);
    void encodeDotToBuffer(const MarkSequence::Segment& seg);
    // Line segments marked with the parameters of params, from the field
    // centre; without correction through the uncorrected head.
    void sendTestFrame(const QList<std::pair<QPointF, QPointF>>& lines, const MarkSequence::Segment& params,
                       bool withCorrection);

    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;

    bool setOutputPort(int port, bool on, int pwm) override;
    bool setOutputPortinbuf(int port, bool on, int pwm) override;
    bool sendLaserCfg(const mc_laser_cfg_t& cfg);
    bool sendLaserType(quint16 type);
    bool sendAxisMove(int axis, double position, double acceleration, double speed);

    uint lastInputPort() const override;
    quint16 lastOutputPort() const override;
    quint16 controllerLaserType() const override;
    int lastLaserInputPort() const override;

    int controllerFreeNodes() const;
    qint64 bufferedPackets() const;
    qint64 totalPacketsSent() const;
    qint64 totalBytesSent() const;
    bool canAcceptMoreData() const;
    void enqueueUrgent(const mc_inp_t& packet);

    GreyArray laserGreyArray() const;
    void setLaserGreyArray(const GreyArray& grey) override;
    void loadGreyArrayFromSettings();

    // Installed at once while no build runs; during a build the pair waits
    // for applyDeferredModelChanges.
    void setFThetaCorrection(std::shared_ptr<FThetaTable> table,
                             std::shared_ptr<FThetaCorrector> corrector) override;
    // Whoever clears buildRunning calls this on the GUI thread: a laser model
    // or correction that arrived during the build takes effect now.
    void applyDeferredModelChanges();
    // CDN and SYNCS taken at once, as the controller follows their settings.
    void applyGalvoCdnAndSyncs(quint16 cdn, int syncs);

    TcpWorker* worker() const { return socketWorker; }
    Laser* laserTemplate() const { return m_laserTemplate.get(); }
    Galvo* correctedGalvo() const { return m_galvo.get(); }
    Galvo* uncorrectedGalvo() const { return m_rawGalvo.get(); }

    // A build of the current job is running: the laser model and the
    // correction the build reads are not replaced meanwhile.
    std::atomic<bool> buildRunning{false};
    // Created by the first accepted job, reused by every later one.
    QThread* buildThread = nullptr;
    BitmapToVectorHook* buildWorker = nullptr;

signals:
    void logMessage(QString msg);
    void axisPositionsUpdated(QList<float> positions);
    // The card's word on an aborted job is in (or will not come): the
    // socket worker's task numbers tell what it was.
    void abortVerdictReached();

protected:
    virtual bool prepareMark();
    virtual void finalizeMark();
    virtual void cleanupAfterAbort(const QString& reason);

private:
    void onBuildFinished(quint64 generation, qlonglong totalMs, qlonglong totalPackets);
    void onBuildFailed(quint64 generation, const QString& reason);
    void onBuildEstimated(quint64 generation, qlonglong totalMs);
    // Ends the current build job: its later packets and reports are refused.
    void retireJob();
    // A build still reads the laser model or the corrected head's pair.
    bool buildInUse() const;
    void resetPenLaser();
    void stopBuildThread();
    // C_MARK_START (urgent) and C_BATCH_HEAD with the task number (normal).
    void queueBatchOpening(quint64 taskNo);
    // C_MARK_END with the park block; what prefixes the log text.
    void queueParkedEnd(const QString& what);
    const Galvo* selectedHead() const;
    bool singleStepAllowed() const;
    // Connected and Idle; logs the refusal otherwise.
    bool readyToStart();
    bool queueOutput(quint16 cmd, int port, bool on, int pwm);
    bool workerConnected() const;
    void setOperationState(OperationState state);
    void onWorkerConnectionState(int state);
    void onControllerLaserType(ushort type);
    void onStatus(const StaPack_t& pack);
    void applyLaserType(quint16 type);
    void installFTheta(std::shared_ptr<FThetaTable> table, std::shared_ptr<FThetaCorrector> corrector);
    void applyCdn(quint16 cdn);
    void forBothHeads(const std::function<void(Galvo&)>& f);

    QThread* workerThread = nullptr;
    TcpWorker* socketWorker = nullptr;
    std::atomic<qint32> m_connState{qint32(ConnectionState::Disconnected)};
    std::atomic<qint32> m_opState{qint32(OperationState::Idle)};
    std::unique_ptr<Laser> m_laserTemplate;
    std::unique_ptr<Galvo> m_galvo;
    std::unique_ptr<Galvo> m_rawGalvo;
    bool m_useUncorrected = false;
    QPointF m_penPos;
    bool m_penLaserOn = false;
    mc_laser_op_t m_penLastOp{};
    bool m_redLight = false;
    std::atomic<quint8> lastLaserInput{255};
    quint64 m_jobGeneration = 0;
    int m_buildsOutstanding = 0; // doBuild calls posted and not yet reported

    std::optional<quint16> m_pendingLaserType;
    bool m_pendingFTheta = false;
    std::shared_ptr<FThetaTable> m_pendingTable;
    std::shared_ptr<FThetaCorrector> m_pendingCorrector;
};
