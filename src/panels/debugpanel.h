#pragma once

#include <QDockWidget>
#include <QList>
#include <QPointF>
#include <utility>

class MarkController;
class MarkCoordinator;
class MarkDocument;
class MarkScene;
class MockMarkView;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
struct TaskEventRecord;

// A dock for service engineers: a live log of the card link, the task
// journal and the panel's own actions; the link's job counters and the
// card's axis positions; connect and disconnect, the document and UI locks,
// and test functions (test objects, a test pattern and axis moves on the
// card, the playback window).
class DebugPanel : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLogLines = 500;
    static constexpr int kAxisCount = 6;
    // The test pattern: concentric squares of half side 5, 7, ... mm.
    static constexpr int kTestSquares = 34;

    DebugPanel(MarkDocument* document, MarkScene* scene, MarkController* controller, QWidget* parent = nullptr);
    ~DebugPanel() override;

    void setCoordinator(MarkCoordinator* coordinator);
    void log(const QString& message);

    // The edges "测试打标" marks, smallest square first.
    static QList<std::pair<QPointF, QPointF>> testMarkPattern();

private slots:
    void onAddRect();
    void onAddEllipse();
    void onAddText();
    void onDeleteLast();
    void onClearAll();
    void onToggleEditableLock();
    void onEditableChanged(bool editable);
    void onIncrementTaskCount();
    void onTestButton();
    void onToggleLockUi();
    void onShowMockView();
    void onStartMock();
    void onStopMock();
    void onShowRapidToggled(bool on);
    void onToggleCardConnection();
    void onControllerConnectionChanged(int state);
    void onControllerOperationChanged(int state);
    void onAxisPositionsUpdated(QList<float> positions);
    void onTestMark();
    void refreshTaskStats();

private:
    void setupUi();
    void refreshConnectButtonText();
    void refreshLockButtonText();
    void refreshLockUiButtonText();
    void refreshToolButtons();
    void logJournalEvent(const TaskEventRecord& record);
    void showMockView();

    MarkDocument* document = nullptr;
    MarkScene* scene = nullptr;
    MarkController* controller = nullptr;
    MockMarkView* mockView = nullptr;
    bool documentLocked = false;
    bool holdsDocumentLock = false;
    QList<QWidget*> toolButtons;
    QList<QLabel*> axisValueLabels;
    QTimer* statsTimer = nullptr;
    QPlainTextEdit* logView = nullptr;

    QPushButton* lockButton = nullptr;
    QPushButton* lockUiButton = nullptr;
    QPushButton* connectButton = nullptr;
    QPushButton* testMarkButton = nullptr;
    QCheckBox* redBorderCheck = nullptr;
    QCheckBox* rapidCheck = nullptr;
    QLabel* taskCountLabel = nullptr;
    QLabel* statsLabel = nullptr;
};
