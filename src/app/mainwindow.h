#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointF>

#include "fonts/fontspec.h"
#include "objects/barcodegenerator.h"

#include <QList>
#include <QPainterPath>
#include <QSet>
#include <memory>
#include <optional>

#include "controller/markoptions.h"
#include "import/importtask.h"

#include <functional>

class CadImportServices;
class DebugPanel;
class GraphicListPanel;
class LayerPanel;
class MarkCoordinator;
class NumberingController;
class ProcessBar;
class QShortcut;
class RedGuideNudgeController;
class MarkController;
class MarkDocument;
class MarkScene;
class MarkView;
class QLabel;
class QPushButton;
class TarvexRpcServer;
struct WindowSizing;

class ArrayDialog;
class CommandExecutor;
class QAction;
class QActionGroup;
class QMenu;
class QSpinBox;
class QToolBar;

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
    // The status bar's zoom, from the view's scale now.
    void showZoom();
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
    void showControllerError(const QString& message);
    void applyLaserTypeToController();

    // Laser types a card may report: 8, 9 and 0x8000..0xFFFE; anything else
    // is noise on the link and must not reach the settings.
    static bool isValidReportedLaserType(int type);

public:
    // One RPC request, answered synchronously; the server writes the reply.
    QJsonObject handleRpcRequest(const QJsonObject& request);
    // The same for a request that may be answered later: a method whose work
    // ends later (a CAD import) answers through `later`, and nothing is returned.
    std::optional<QJsonObject> handleRpcRequest(const QJsonObject& request,
                                                const std::function<void(const QJsonObject&)>& later);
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
    // The RPC methods' view of the window: its components and start path.
    struct RpcContext rpcContext();
    // Rebuilds the canvas after an import, with the timing line in the file log.
    void refreshSceneAfterImport();
    // An RPC client's CAD import, answered through `done` from its end.
    void startLaterImport(CadImportServices* services, const QString& path, const ImportOptions& options,
                          std::function<void(const ImportTask::Outcome&)> done);
    // Gives up every RPC import under way; each is answered cancelled now.
    void cancelLaterImports();
    // Counts an import for its scope.
    class ImportRunning
    {
    public:
        explicit ImportRunning(int* counter);
        ~ImportRunning();
        ImportRunning(const ImportRunning&) = delete;
        ImportRunning& operator=(const ImportRunning&) = delete;

    private:
        int* m_counter;
    };
    // The marking session the RPC start uses while the window has none.
    class RpcMarkStart* m_rpcMarkStart = nullptr;
    quint32 m_lastSentIoInput = 0xFFFFFFFFu;
    quint16 m_lastSentIoOutput = 0xFFFFu;
    int m_lastSentOperationState = -1;
    int m_lastSentConnectionState = -1;
    QElapsedTimer m_galvaEventTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Start-up steps over the docks and bars found by their names and
    // areas, whichever of them the window has.
    void applyStartVisibility();
    void applyDockSizes(const WindowSizing& sizes);

    // ---- menus, tool bars, drawing results, object actions, dialogs ----------
public:
    // The canvas selection in the scene's order, groups not expanded.
    QList<quint64> selectedObjectIds() const;
    // The canvas selection with every group's descendants, each id once.
    QSet<quint64> collectSelectedObjectIds() const;
    // Rebuilds every ellipse with the current circle precision; while a job
    // is marked it waits until the document is editable again.
    void rebuildAllEllipses();

    QMenu* settingsMenu() const { return m_settingsMenu; }
    QSpinBox* polygonSidesSpin() const { return m_polygonSidesSpin; }

public slots:
    void onShapeDrawn(const QPainterPath& localPath, const QPointF& position);
    void onPolylineDrawn(const QList<QPointF>& worldPoints);
    void onPolygonDrawn(double worldW, double worldH, const QPointF& centerScene);
    void onBezierDrawn(const QList<QPointF>& worldAnchors, bool closed);
    void onTextDrawn(const QString& text, const FontSpec& fontSpec, int layoutMode, double charSpacing,
                     int charSpacingMode, double lineSpacing, int textAlign, bool perCharFill, double arcDiameter,
                     double arcBaseAngle, bool arcLimitAngle, double arcTotalAngle, bool strictBaselineAlign,
                     const QPointF& position);
    void onBarcodeDrawn(const QString& text, int symbology, double scale, const BarcodeHrtOptions& hrtOpts,
                        int hrtMode, bool isBitmap, int dotStyle, int dotSizePercent, double moduleWidthMM,
                        double barHeightMM, bool oneDFixedWidth, double oneDTotalWidthMM, bool twoDFixedLongSide,
                        double twoDLongSideMM, const QPointF& position);
    void onInsertIoOutput();
    void onInsertIoWaitInput();
    void onInsertMarkTimer();

    void onActionCopy();
    void onActionPaste();
    void onActionCenter();
    void onActionMirror();
    void onActionCirclePrecision();
    void onActionDelete();
    void onActionGroup();
    void onActionUngroup();
    void onActionArray();
    void onActionWeld();
    void onActionConvertToShape();
    void onActionExtractFill();
    void onMoveSelectedObjectsToLayer(int slot);
    void onActionVtsMigrate();
    void onActionVtsRebuild();
    void onActionResetLayout();
    void onLanguageChosen(const QString& code);

    void onActionFontManager();
    void onActionNetworkSettings();
    void onActionLaserSettings();
    void onActionIoSettings();
    void onActionPathPrecision();
    void onActionAdvancedSettings();
    void onActionLaserMonitorSerialSettings();
    void onActionGeneralSerialSettings();
    void onMeasureFinished(const QPointF& p1, const QPointF& p2, double distance);
    // Entries whose dialogs are not built yet; their actions stay disabled.
    void onActionFieldSize();
    void onManageNumberingSources();
    void onActionNuvMonitor();

private:
    void setupToolActions();
    // The checked tool follows the view's, which a locked view keeps at the
    // select tool whatever was chosen.
    void syncToolActionToView();
    // The debug panel's UI lock holds the canvas (the marking lock is the
    // coordinator's): the editing shortcuts are refused.
    bool uiLockedOutsideMarking() const;
    void setupMenus();
    void setupToolBar();
    void setupAlignToolBar();
    // The top tool bars wrap into more rows where one row is short of room.
    void fitTopToolBars();
    // The view's results and picks, the ellipse rebuild and the Settings
    // menu lock.
    void connectCanvasResults();
    void connectSettingsMenuLock();
    void onPointPickedForMirror(const QPointF& p);
    // False when the array is refused: the dialog then stays open.
    bool onArrayAccepted(ArrayDialog* dialog, const QList<quint64>& ids);
    void alignSelection(int mode);
    void distributeSelection(int mode, int spacing);
    void runSerialSettings(bool laserMonitor);
    CommandExecutor* executor() const;

    QActionGroup* m_toolGroup = nullptr;
    QAction* m_actSelect = nullptr;
    QAction* m_actRect = nullptr;
    QAction* m_actEllipse = nullptr;
    QAction* m_actLine = nullptr;
    QAction* m_actPolyline = nullptr;
    QAction* m_actPolygon = nullptr;
    QAction* m_actBezier = nullptr;
    QAction* m_actRotateAround = nullptr;
    QAction* m_actText = nullptr;
    QAction* m_actTrim = nullptr;
    QAction* m_actBarcode = nullptr;
    QAction* m_actIoOutput = nullptr;
    QAction* m_actIoWaitInput = nullptr;
    QAction* m_actTimer = nullptr;
    QAction* m_actMeasure = nullptr;
    QAction* m_actZoomWindow = nullptr;
    QToolBar* m_drawToolBarLeft = nullptr;
    QWidget* m_polygonSidesWidget = nullptr;
    QSpinBox* m_polygonSidesSpin = nullptr;

    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_groupAction = nullptr;
    QAction* m_ungroupAction = nullptr;
    QAction* m_arrayAction = nullptr;
    QAction* m_weldAction = nullptr;
    QAction* m_centerAction = nullptr;
    QAction* m_mirrorAction = nullptr;
    QAction* m_convertToPolylineAction = nullptr;
    QAction* m_extractFillAction = nullptr;
    QAction* m_debugPanelAction = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    // The file actions whose handlers come with the document files and
    // import; disabled until then.
    QAction* m_actionOpen = nullptr;
    QAction* m_actionImportImage = nullptr;
    QAction* m_actionImportCad = nullptr;
    QAction* m_actionSave = nullptr;
    QAction* m_actionSaveAs = nullptr;
    QAction* m_actionCloseFile = nullptr;

    bool m_mirrorPickFirst = false;
    bool m_mirrorPickSecond = false;
    QPointF m_mirrorFirstPoint;
    // A circle precision change made while marking, to apply once the
    // document is editable again.
    bool m_ellipseRebuildPending = false;

    // ---- docks, marking, document files, import, About and guides ----------
public:
    ProcessBar* processBar() const { return m_processBar; }
    GraphicListPanel* graphicListPanel() const { return m_graphicListPanel; }
    LayerPanel* layerPanel() const { return m_layerPanel; }
    DebugPanel* debugPanel() const { return m_debugPanel; }
    MarkCoordinator* coordinator() const { return m_coordinator; }
    NumberingController* numberingController() const { return m_numberingController; }
    RedGuideNudgeController* redGuideNudge() const { return m_redGuideNudge; }
    QAction* debugPanelAction() const { return m_debugPanelAction; }

    // The start shared by the red-light request and the RPC; on false the
    // last start error tells why.
    bool doStartMarking(const MarkOptions& options);
    int lastStartErrorCode() const { return m_lastStartErrorCode; }
    // An import is reading or converting off the GUI thread.
    bool isImportRunning() const;
    // Tells the user that an import runs (true) or does nothing (false).
    bool refuseWhileImporting(const QString& title);
    QString lastStartErrorText() const { return m_lastStartErrorText; }
    bool loopActive() const { return m_loopActive; }
    bool loopAborted() const { return m_loopAborted; }
    // What an input-port start marks; no value when selection-only marking
    // is on and nothing is selected.
    std::optional<MarkOptions> markOptionsForTrigger() const;

    bool openFileByPath(const QString& path);
    // True when the caller may go on (saved, discarded or nothing to save).
    bool maybeSave();
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void rebuildRecentMenu();
    QMenu* recentMenu() const { return m_recentMenu; }
    QList<QAction*> recentActions() const { return m_recentActions; }

    // The CAD reader, its options dialog and the vector import; not owned.
    // Null keeps the CAD import entries disabled.
    void setCadImportServices(CadImportServices* services);

public slots:
    void abortMarking();
    void ansystartMarking();
    void onRedGuideRequested();
    void onToggleDebugPanel(bool on);

private slots:
    void onActionNew();
    void onActionOpen();
    void onActionSave();
    void onActionSaveAs();
    void onActionCloseFile();
    void onActionImportCad();
    void onActionImportImage();
    void onActionAbout();
    void showAiGuideDoc(const QString& docId, const QString& title);
    void onActionDrawingGuide();
    void onActionProcessGuide();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupProcessBar();
    void setupCoordinator();
    void setupRedGuideNudge();
    void setupGraphicListPanel();
    void setupLayerPanel();
    void setupDebugPanel();
    void setupShortcuts();
    // The debug panel hidden by the start or a layout reset: its action and
    // setting follow without a status message.
    void uncheckDebugPanelActionSilently();
    void connectFileActions();
    // Esc ends a running job or preview from every window; otherwise the
    // focused widget keeps it.
    bool markingSessionActive() const;
    void debugLog(const QString& line);
    // New, Open, Close and a recent entry replace what a job works on.
    bool refuseWhileMarking();
    void clearDocument(const QString& message);
    void resetJobState();
    bool saveDocumentTo(const QString& path);

    ProcessBar* m_processBar = nullptr;
    GraphicListPanel* m_graphicListPanel = nullptr;
    LayerPanel* m_layerPanel = nullptr;
    DebugPanel* m_debugPanel = nullptr;
    MarkCoordinator* m_coordinator = nullptr;
    NumberingController* m_numberingController = nullptr;
    RedGuideNudgeController* m_redGuideNudge = nullptr;
    QShortcut* m_escShortcut = nullptr;
    MarkOptions m_sessionOptions;
    bool m_loopActive = false;
    bool m_loopAborted = false;
    quint64 m_sessionId = 0;
    QMetaObject::Connection m_loopRestartConnection;
    int m_lastStartErrorCode = 0;
    QString m_lastStartErrorText;
    QList<QAction*> m_recentActions;
    QList<QAction*> m_cadImportActions;
    CadImportServices* m_cadImport = nullptr;
    // Imports reading or converting off the GUI thread (the window's or an
    // RPC client's); while there are any, RPC edits get the busy reply.
    int m_importsRunning = 0;
    // RPC clients' imports under way, answered from their ends.
    QList<ImportTask::LaterImport*> m_laterImports;
    // The real one, until a test sets another; shared with a reading still
    // running on a worker after the window is gone.
    std::shared_ptr<CadImportServices> m_ownCadImport;
};
