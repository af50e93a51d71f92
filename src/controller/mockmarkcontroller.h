#pragma once

#include "controller/markcontroller.h"

#include <QElapsedTimer>
#include <functional>

class QTimer;

// A controller without a device: connecting always succeeds, a job is built
// with the real sequence builder on the calling thread and its marking is
// simulated by timers over the sequence's computed duration. Every step is
// reported through logMessage. Sends nothing anywhere.
class MockMarkController : public MarkController
{
    Q_OBJECT

public:
    explicit MockMarkController(QObject* parent = nullptr);
    ~MockMarkController() override;

    // Milliseconds on a monotonic time base for the simulated marking; an
    // empty clock restores the built-in one. Tests step it by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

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
    void start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void abort() override;

signals:
    void logMessage(QString msg);

private slots:
    void onReadyTimer();

private:
    void setConnection(ConnectionState state);
    void setOperation(OperationState state);
    void progressTick();
    void stopJobTimers();
    qint64 markingElapsedMs() const;

    ConnectionState m_conn = ConnectionState::Disconnected;
    OperationState m_op = OperationState::Idle;
    QTimer* m_readyTimer = nullptr;
    QTimer* m_progressTimer = nullptr;
    QTimer* m_buildFinishedTimer = nullptr;
    QElapsedTimer m_buildClock;
    QElapsedTimer m_markClock;
    Clock m_clock;
    qint64 m_markStartMs = 0;
    qint64 m_durationMs = 1;
    qint64 m_segmentCount = 0;
    bool m_completionReported = false;
};
