#pragma once

#include "controller/cardrecords.h"
#include "controller/markoptions.h"
#include "sequence/marksequence.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <atomic>
#include <memory>

class Galvo;
class Laser;
class MarkDocument;
class MarkObject;
class TcpWorker;

namespace MarkSequence {
class ChunkedBuilder;
}

// Builds one marking job at a time on the build thread: runs the chunked
// builder in 20 ms slices over a snapshot taken on the GUI thread, encodes
// each new segment into command packets at once and appends them to the
// socket worker's normal queue, so the card starts long before the whole job
// is built. One object serves every job of its controller.
//
// Every job carries a generation. Its packets go into the queue only while
// the socket worker still accepts that generation, and its reports (an early
// estimate, then one finished or failed) name it, so the controller can drop
// the reports of a job it has already retired.
class AsyncBuildWorker : public QObject
{
    Q_OBJECT

public:
    // More packets than this waiting to be sent hold the build back.
    static constexpr qint64 kBackPressureLimit = 199999;
    static constexpr int kSliceMs = 20;
    static constexpr int kWaitStepMs = 20;
    static constexpr int kBitmapToVectorDwellUs = 51000;

    AsyncBuildWorker(MarkDocument* doc, const MarkOptions& options, Laser* laser, const Galvo* galvo,
                     TcpWorker* worker, quint64 generation = 0, QObject* parent = nullptr);
    ~AsyncBuildWorker() override;

    // Prepares the worker for a new job. The head is copied: the build maps
    // through the head as it was when the job started.
    void setJob(MarkDocument* doc, const MarkOptions& options, Laser* laser, const Galvo* galvo,
                TcpWorker* worker, quint64 generation = 0);
    void setPendingBundle(MarkSequence::SnapshotBundle bundle);
    // The job's builder as the build thread runs it: the options' previews,
    // the head's park point, field and sync count.
    static std::shared_ptr<MarkSequence::ChunkedBuilder>
    makeBuilder(const MarkSequence::SnapshotBundle& bundle, const MarkOptions& options, const Galvo* galvo);
    // A builder made by makeBuilder and already run on another thread: the
    // next build goes on from where it stopped, instead of from the bundle.
    void setPendingBuilder(std::shared_ptr<MarkSequence::ChunkedBuilder> builder);
    // Written into the end packet; 0 for previews.
    void setTaskNumber(quint64 taskNo) { m_taskNo = taskNo; }
    quint64 taskNumber() const { return m_taskNo; }
    quint64 generation() const { return m_generation; }
    // Any thread.
    void requestAbort();

    // Packet builders for the hooks.
    mc_inp_t makeLaserPointPacket(const QPointF& p, const mc_laser_op_t& op) const;
    int currentCdn() const;
    int galvoSyncs() const;

public slots:
    void doBuild();

signals:
    void finished(quint64 generation, qlonglong totalMs, qlonglong totalPackets);
    void failed(quint64 generation, QString reason);
    // The job's estimated time, as soon as the whole job is built while the
    // card still holds its last packets back; finished repeats it.
    void estimated(quint64 generation, qlonglong totalMs);
    void dataCollected();

protected:
    virtual void onBeforeSnapshot();
    virtual QList<mc_inp_t> onLayerSwitchPackets(int fromLayer, int toLayer);
    virtual QList<mc_inp_t> onBitmapToVectorTransition(int bitmapLayer, int vectorLayer);
    // Applies the preheat to the last packets of a run-in.
    virtual mc_laser_op_t onHelperPacket(const mc_laser_op_t& op, int index, int count, bool preheat,
                                         bool preheatPower, const MarkSequence::Segment& seg);
    virtual mc_laser_op_t onRapidPacket(const mc_laser_op_t& op, int index, int count,
                                        const MarkSequence::Segment& seg);

    QPointF penPosition() const { return m_penPos; }
    const mc_laser_op_t& lastOperation() const { return m_lastOp; }

    // Segment dispatch (the build thread's encoders): encodes the segments
    // from the encoded count on; with final false the last one waits for
    // the next call.
    void encodeNewSegments(const QList<MarkSequence::Segment>& segments, bool final);
    void emitRapidSegment(const MarkSequence::Segment& seg, bool offAtEnd);
    void emitHelperSegment(const MarkSequence::Segment& seg, bool offAtEnd, bool nextIsMark, bool nextIsDot);
    int encodedCount() const { return m_encodedCount; }
    QString failure() const { return m_failure; }

private:
    // A jump (steps of jumpSpeed x 10 us) or a run-in (2 x syncs steps) from
    // the pen to seg's end, queued whole.
    void emitMove(const MarkSequence::Segment& seg, bool jump, bool offAtEnd, bool preheat, bool preheatPower);
    bool encodeOne(const QList<MarkSequence::Segment>& segments, int i);
    // Appends a whole list of packets of this job, waiting for room; false
    // when the build must stop (abort, retired job, failure set).
    bool appendPackets(const mc_inp_t* packets, qsizetype count);
    bool appendHookPackets(const QList<mc_inp_t>& packets);
    // Waits one step for the queue to drain; false (with the failure set on
    // a dropped link) when the build must stop.
    bool waitForRoom();
    // The back-pressure between the pieces of a long segment: returns once
    // no more than the limit waits to be sent; false when the build must stop.
    bool waitBelowLimit();
    bool linkUp() const;
    bool stopRequested() const;
    void resetPen();
    void fail(const QString& reason);

    MarkDocument* m_document = nullptr;
    Laser* m_laser = nullptr;
    std::unique_ptr<Galvo> m_galvo;
    TcpWorker* m_worker = nullptr;
    MarkOptions m_options;
    std::atomic<bool> m_abort{false};
    int m_encodedCount = 0;
    QPointF m_penPos;
    bool m_laserOn = false;
    bool m_redLight = false;
    double m_endDwellUs = 0.0;
    int m_currentLayer = -1;
    int m_bitmapPhase = 0;
    int m_bitmapLayer = -1;
    mc_laser_op_t m_lastOp{};
    MarkSequence::SnapshotBundle m_bundle;
    std::shared_ptr<MarkSequence::ChunkedBuilder> m_pendingBuilder;
    quint64 m_taskNo = 0;
    quint64 m_generation = 0;
    QString m_failure; // set when the running build must fail
};

// Inserts nothing when the layer slot changes; the place where a layer
// change could add packets, with the packet builders such packets need.
class LayerSwitchHook : public AsyncBuildWorker
{
    Q_OBJECT

public:
    using AsyncBuildWorker::AsyncBuildWorker;

    // The scanner held at the pen with the last operation's power, frequency
    // and pulse width, no power latch, for us microseconds (0..65535): laser
    // off, or on.
    mc_inp_t makeLaserOffDelayPacket(int us) const;
    mc_inp_t makeLaserOnDelayPacket(int us) const;
    // C_SET_OUTPUT with the head's cdn; only ports 14 and 15 take a duty
    // below 100.
    mc_inp_t makeOutputPortPacket(int port, bool on, int pwm) const;

protected:
    QList<mc_inp_t> onLayerSwitchPackets(int fromLayer, int toLayer) override;
    virtual void onLayerSwitchLog(int fromLayer, int toLayer);
    // No layer has a representative object yet: null.
    virtual MarkObject* queryLayerRepresentativeObject(int layer);

private:
    mc_inp_t makeDelayPacket(bool laserOn, int us) const;
};

// Holds the scanner still with the laser off for two 51 ms dwells before
// vector marking resumes after bitmap dots.
class BitmapToVectorHook : public LayerSwitchHook
{
    Q_OBJECT

public:
    using LayerSwitchHook::LayerSwitchHook;

protected:
    QList<mc_inp_t> onBitmapToVectorTransition(int bitmapLayer, int vectorLayer) override;
};
