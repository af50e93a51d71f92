#pragma once

#include "coordinator/markcoordinatorui.h"

#include <QList>
#include <QMetaObject>
#include <QToolBar>
#include <functional>

class MarkController;
class MarkDocument;
class QAction;
class QCheckBox;
class QLabel;
class QBoxLayout;
class QProgressBar;
class QResizeEvent;
class QTimer;

// The bottom tool bar from which a job is started and stopped: mark-area
// size, start and abort, loop and selection-only options, red-light preview
// with its border option, progress and elapsed time. It starts nothing
// itself: it emits requests, follows the controller and the document to
// enable its controls, and the coordinator switches its display modes.
class ProcessBar : public QToolBar, public IMarkProgressBar
{
    Q_OBJECT
public:
    // Milliseconds from a fixed monotonic origin, above 0; tests inject one.
    // The elapsed time must not jump when the system clock is set.
    using Clock = std::function<qint64()>;

    explicit ProcessBar(QWidget* parent = nullptr);
    ~ProcessBar() override;

    void setController(MarkController* controller);
    void setDocument(MarkDocument* document);

    bool isLoopMarking() const;
    bool isSelectMarking() const;
    bool isBorderPreview() const;

    void setPreparing(bool on) override;
    void setRedGuideMode(bool on) override;
    void setLoopActive(bool on) override;
    void startProgress(qint64 totalMs) override;
    // How far the job got and how long it ran, marked as aborted.
    void showAborted() override;

    static QString formatMsDuration(qint64 ms);

    // The narrowest row that still shows every control whole, in the
    // window's language and font.
    int narrowestWidth();

    // An empty clock restores the monotonic one.
    void setClock(Clock clock);

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void startMarkRequested();
    void abortMarkRequested();
    void redGuideRequested();

private slots:
    void onControllerConnectionChanged(int state);
    void onControllerOperationChanged(int state);
    void onDocObjectsChanged();
    void onMarkingStarted();
    void onMarkingProgressChanged(qint64 sent, qint64 total);
    void onMarkingFinished();
    void refreshButtons();
    void updateProgress();
    void onMarkAreaSizeChanged(double w, double h);

private:
    void setupUi();
    qint64 now() const;
    void startClock();
    void showNormalBar();
    void applyOperationClock(int state);
    void setBarValueIfHigher(int value);
    void setTimeText(const QString& text);
    void showAreaSize(double w, double h);
    // What the row's controls need in each of its forms.
    struct RowMeasure;
    RowMeasure measureRow();
    void fitRow();

    MarkController* controller = nullptr;
    MarkDocument* document = nullptr;
    QAction* startAction = nullptr;
    QAction* abortAction = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* timeLabel = nullptr;
    // The progress bar and the time label, side by side or one above the
    // other where the bar is short of room.
    QWidget* progressBox = nullptr;
    QBoxLayout* progressLayout = nullptr;
    int progressMinWidth = 0;
    QLabel* areaLabel = nullptr;
    // The label's caption and value, on one line or on two.
    QString areaCaption;
    QString areaValue;
    bool areaStacked = false;
    QCheckBox* loopCheck = nullptr;
    QCheckBox* selectCheck = nullptr;
    // The loop and selection options, side by side or one above the other.
    QWidget* optionsBox = nullptr;
    QBoxLayout* optionsLayout = nullptr;
    QWidget* spacer = nullptr;
    QAction* redGuideAction = nullptr;
    QCheckBox* borderCheck = nullptr;
    QTimer* progressTimer = nullptr;
    qint64 startMs = 0; // 0 = clock not running
    qint64 stoppedElapsedMs = -1; // the elapsed time when the clock last stopped, -1 = none since it started
    qint64 expectedMs = 0;
    bool redGuideMode = false;
    bool loopActive = false;
    // A finished job's 100 % stays until the next job starts, though the
    // coordinator ends its preparing display when it releases its locks.
    bool finishedShown = false;
    bool abortShown = false; // the aborted display stands until the next start

    Clock m_clock;
    QList<QMetaObject::Connection> m_controllerConnections;
    QList<QMetaObject::Connection> m_documentConnections;
};
