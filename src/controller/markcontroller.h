#pragma once

#include "controller/markoptions.h"
#include "sequence/marksequence.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>

class FThetaCorrector;
class FThetaTable;
class MarkDocument;

// The one interface through which the rest of the application drives a
// marking card. Callers hold a MarkController* and reach a concrete
// controller's extras by casting. Used from the GUI thread; an
// implementation may emit some signals from its own threads.
class MarkController : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Error = 3 };
    Q_ENUM(ConnectionState)
    enum class OperationState { Idle = 0, Busy = 1, Paused = 2, Stopping = 3 };
    Q_ENUM(OperationState)

    // Why the last startMarkingAsync refused its job, where the caller
    // answers it otherwise than a controller fault.
    enum class StartRefusal { None = 0, NothingToMark = 1 };

    explicit MarkController(QObject* parent = nullptr);
    ~MarkController() override;

    StartRefusal lastStartRefusal() const { return m_startRefusal; }

    virtual bool connectToDevice(const QString& host, quint16 port) = 0;
    virtual void disconnectFromDevice() = 0;
    virtual ConnectionState connectionState() const = 0;
    virtual OperationState operationState() const = 0;
    virtual bool startMarking(const MarkSequence::Sequence& seq) = 0;
    virtual bool startMarkingAsync(MarkDocument* doc, const MarkOptions& options);
    virtual void abortMarking() = 0;
    virtual bool sendJump(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg) = 0;
    virtual bool sendMark(const QPointF& from, const QPointF& to, const MarkSequence::Segment& seg) = 0;
    virtual bool sendDot(const QPointF& pos, const MarkSequence::Segment& seg) = 0;
    virtual bool sendDelay(int us) = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void abort() = 0;
    virtual bool setOutputPort(int port, bool on, int pwm);
    // Ports 0..15 in ascending order through setOutputPort; pwm14 and pwm15
    // go to ports 14 and 15, 100 to the others. False when not connected
    // (nothing sent) or when no port was accepted.
    virtual bool setOutputPorts(quint16 mask, int pwm14, int pwm15);
    virtual bool setOutputPortinbuf(int port, bool on, int pwm);
    // Walks the ports like setOutputPorts, each through the immediate setter.
    virtual bool setOutputPortsinbuf(quint16 mask, int pwm14, int pwm15);
    virtual uint lastInputPort() const;
    virtual quint16 lastOutputPort() const;
    virtual quint16 controllerLaserType() const;
    virtual void setLaserGreyArray(const std::array<quint8, 256>& grey);
    virtual void setFThetaCorrection(std::shared_ptr<FThetaTable> table,
                                     std::shared_ptr<FThetaCorrector> corrector);
    virtual int lastLaserInputPort() const;

signals:
    void connectionStateChanged(MarkController::ConnectionState newState);
    void operationStateChanged(MarkController::OperationState newState);
    void errorOccurred(QString message);
    void readyForNext();
    void deviceProgress(qlonglong segmentsDone);
    void ioStateChanged(uint inputPort, ushort outputPort);
    void controllerLaserTypeChanged(ushort type);
    void galvaPosChanged(int x, int y);
    void markingProgressChanged(qlonglong sent, qlonglong total);
    void markingStarted();
    void markingFinished();
    void markingBuildFinished(qlonglong totalMs, qlonglong totalPackets);
    // The job's estimated time, known before its build ends (a build held
    // back by the card); markingBuildFinished repeats it.
    void markingTimeEstimated(qlonglong totalMs);
    void markingBuildFailed(QString reason);
    void markingDataCollected();
    void laserInputPortChanged(uchar value);

protected:
    // Every startMarkingAsync sets it, None for a job it takes.
    void setStartRefusal(StartRefusal refusal) { m_startRefusal = refusal; }

private:
    StartRefusal m_startRefusal = StartRefusal::None;
};
