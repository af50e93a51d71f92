#pragma once

#include "controller/markcontroller.h"
#include "coordinator/markcoordinatorui.h"

#include <QStringList>

// A controller double for the session coordinator's tests: states are set by
// the test, every call is counted, and the test emits the controller's
// reports itself. A start it accepts goes Busy and reports its data as
// collected from inside the call, as a real controller does.
class FakeMarkController : public MarkController
{
public:
    explicit FakeMarkController(QObject* parent = nullptr)
        : MarkController(parent)
    {
    }

    bool connectToDevice(const QString&, quint16) override { return true; }
    void disconnectFromDevice() override {}
    ConnectionState connectionState() const override { return conn; }
    OperationState operationState() const override { return op; }
    bool startMarking(const MarkSequence::Sequence&) override { return false; }
    bool startMarkingAsync(MarkDocument*, const MarkOptions& options) override
    {
        ++startCalls;
        startedOptions.append(options);
        setStartRefusal(nothingToMark ? StartRefusal::NothingToMark : StartRefusal::None);
        if (!acceptStart || nothingToMark)
            return false;
        setOperation(OperationState::Busy);
        emit markingDataCollected();
        return true;
    }
    void abortMarking() override
    {
        ++abortCalls;
        if (idleOnAbort)
            setOperation(OperationState::Idle);
    }
    bool sendJump(const QPointF&, const QPointF&, const MarkSequence::Segment&) override { return false; }
    bool sendMark(const QPointF&, const QPointF&, const MarkSequence::Segment&) override { return false; }
    bool sendDot(const QPointF&, const MarkSequence::Segment&) override { return false; }
    bool sendDelay(int) override { return false; }
    void start() override {}
    void pause() override {}
    void resume() override {}
    void stop() override {}
    void abort() override {}
    uint lastInputPort() const override { return inputPort; }

    void setConnection(ConnectionState s)
    {
        conn = s;
        emit connectionStateChanged(s);
    }
    void setOperation(OperationState s)
    {
        const bool changed = s != op;
        op = s;
        if (changed)
            emit operationStateChanged(s);
    }
    // The whole end of a job as the card reports it.
    void finishJob()
    {
        setOperation(OperationState::Idle);
        emit markingFinished();
    }

    ConnectionState conn = ConnectionState::Connected;
    OperationState op = OperationState::Idle;
    bool acceptStart = true;
    // The start is refused as a real link refuses a job whose build gives
    // nothing to mark.
    bool nothingToMark = false;
    bool idleOnAbort = true;
    uint inputPort = 0;
    int startCalls = 0;
    int abortCalls = 0;
    QList<MarkOptions> startedOptions;
};

// Records what the coordinator asks of the canvas view and the process bar.
class RecordingMarkUi : public IMarkViewLock, public IMarkProgressBar
{
public:
    void setUiLockedDuringMark(bool locked) override
    {
        viewLocked = locked;
        calls << QStringLiteral("lock(%1)").arg(locked);
    }
    bool isUiLockedDuringMark() const override { return viewLocked; }
    void setPreparing(bool on) override { calls << QStringLiteral("preparing(%1)").arg(on); }
    void setRedGuideMode(bool on) override { calls << QStringLiteral("redGuide(%1)").arg(on); }
    void setLoopActive(bool on) override { calls << QStringLiteral("loop(%1)").arg(on); }
    void startProgress(qint64 expectedMs) override { calls << QStringLiteral("progress(%1)").arg(expectedMs); }
    void showAborted() override { calls << QStringLiteral("aborted"); }

    bool viewLocked = false;
    QStringList calls;
};
