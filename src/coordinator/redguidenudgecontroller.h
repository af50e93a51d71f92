#pragma once

#include "controller/markoptions.h"

#include <QObject>
#include <QSet>
#include <QTransform>

class MarkCoordinator;
class QKeyEvent;
class QTimer;

// Turns arrow keys on the canvas into an offset of a running red-light
// preview and has the preview restarted with it.
class RedGuideNudgeController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRepeatDelayMs = 300;
    static constexpr int kRepeatIntervalMs = 50;
    static constexpr int kRestartDelayMs = 200;
    static constexpr int kRestartBehindAbortMs = 300;
    // After an abort the coordinator may need a little longer to take a new
    // start; it is asked again this often, up to the limit.
    static constexpr int kRestartRetryMs = 50;
    static constexpr int kRestartWaitLimitMs = 3000;

    RedGuideNudgeController(MarkCoordinator* coordinator, QObject* parent = nullptr);

    void setEnabled(bool on);
    void beginPreview(const MarkOptions& options);
    void endPreview();
    void resetMatrix();
    // A restart the coordinator refused: its offset goes back to the
    // presses still to be applied, so none is lost.
    void restartRefused(const MarkOptions& opts);

    bool isEnabled() const { return m_enabled; }
    bool isPreviewActive() const { return m_previewActive; }
    bool isRestartPending() const { return m_restartPending; }
    QTransform matrix() const { return m_matrix; }
    // The offset this preview has handed to restarts so far; with matrix()
    // it is where the design now stands against the preview's start.
    QPointF appliedOffset() const { return m_applied.map(QPointF(0, 0)); }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void matrixChanged(QTransform t);
    void previewRestartRequested(MarkOptions opts);

private:
    void handleKeyPress(QKeyEvent* event);
    void handleKeyRelease(QKeyEvent* event);
    void applyNudge(double dx, double dy);
    void applyKey(int key, double step);
    void onRepeatTimer();
    void scheduleRestart();
    void doRestart();
    void restartWhenReady(int waitedMs);
    void dropKeysAndTimers();

    MarkCoordinator* m_coordinator = nullptr;
    bool m_enabled = false;
    bool m_previewActive = false;
    QTransform m_matrix;
    QTransform m_applied;
    MarkOptions m_baseOptions;
    quint64 m_previewSerial = 0; // tags the restarts of one preview
    QSet<int> m_heldKeys;
    QTimer* m_repeatTimer = nullptr;
    QTimer* m_restartTimer = nullptr;
    bool m_restartPending = false;
    MarkOptions m_pendingOptions; // the restart waiting behind an abort
    bool m_restartWasRefused = false;
};
