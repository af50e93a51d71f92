#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointF>

class MarkController;
class MarkDocument;
class MarkScene;
class MarkView;
class QLabel;
class QPushButton;
class TarvexRpcServer;
struct WindowSizing;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Uses the given document and controller as they are; both stay the
    // caller's.
    MainWindow(MarkDocument* document, MarkController* controller, QWidget* parent = nullptr);
    ~MainWindow() override;

    MarkDocument* document() const { return m_document; }
    MarkController* controller() const { return m_controller; }
    MarkScene* scene() const { return m_scene; }
    MarkView* view() const { return m_view; }

    // "<number>_FOR_WIN_10_11 (<date>)" from a version text such as
    // "4.4.9 (2026-12-18)"; without a date in it, the build date is used.
    static QString versionLabel(const QString& versionText, const QString& buildStamp);

public slots:
    // Asks for one font file and brings it into the application fonts folder
    // or the font library; also the font manager dialog's import callback.
    void onActionImportFont();

    void onMouseScenePosChanged(const QPointF& scenePos);
    void onGalvaPosChanged(int x, int y);
    void onDocumentEditableChanged(bool editable);
    void onDocumentModifiedChanged(bool modified);
    void onUndoStackChanged();
    void updateWindowTitle();
    void onControllerToggleClicked();
    void refreshControllerButton();

    void onControllerConnectionChanged(int state);
    void onControllerOperationChanged(int state);
    void onControllerLaserTypeReported(ushort type);
    void autoConnectController();
    void onAutoConnectFailed();
    void applyLaserTypeToController();

    // Laser types a card may report: 8, 9 and 0x8000..0xFFFE; anything else
    // is noise on the link and must not reach the settings.
    static bool isValidReportedLaserType(int type);

public:
    // One RPC request, answered synchronously; the server writes the reply.
    QJsonObject handleRpcRequest(const QJsonObject& request);
    TarvexRpcServer* rpcServer() const { return m_rpcServer; }

private:
    void initialize();
    void setupSceneAndView();
    void setupStatusBar();
    void setupController();
    void applyScreenSizes();
    struct StateLook;
    static void applyLook(QLabel* label, const StateLook& look);
    void onControllerConnected();

    MarkDocument* m_document = nullptr;
    MarkScene* m_scene = nullptr;
    MarkView* m_view = nullptr;
    MarkController* m_controller = nullptr;

    QLabel* m_coordLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_lockLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    QPushButton* m_connectButton = nullptr;
    QLabel* m_opStateLabel = nullptr;
    QLabel* m_galvoPosLabel = nullptr;

    bool m_firstShow = true;
    int m_autoConnectAttempts = 0;
    bool m_autoConnectSuspended = false;
    bool m_controllerReady = false;
    int m_lastReportedLaserType = -1;

    // The frame's own start-up steps.
    void connectCounterUpkeep();
    void checkSerialPorts();

    // Controller and document notifications as RPC events.
    void connectRpcEvents();
    void connectRpcServerEvents();
    void broadcastRpcEvent(const QString& event, const QJsonObject& data);

    TarvexRpcServer* m_rpcServer = nullptr;
    quint32 m_lastSentIoInput = 0xFFFFFFFFu;
    quint16 m_lastSentIoOutput = 0xFFFFu;
    int m_lastSentOperationState = -1;
    int m_lastSentConnectionState = -1;
    QElapsedTimer m_galvaEventTimer;

protected:
    void showEvent(QShowEvent* event) override;

    // Start-up steps over the docks and bars found by their names and
    // areas, whichever of them the window has.
    void applyStartVisibility();
    void applyDockSizes(const WindowSizing& sizes);
};
