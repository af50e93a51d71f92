/*
 * Builds the main window, keeps its status bar and title current, and runs the controller's
 * connection life cycle. The constructor calls initialize, which creates the parts in a fixed
 * order and ends with the saved layout, the RPC server and the title. Controller signals arrive in
 * the onController slots, which update the labels and decide about retries. Automatic connection
 * is a small state machine shared by autoConnectController, onControllerConnectionChanged,
 * showControllerError and onAutoConnectFailed through the attempt count and the suspended flag.
 * Address, port and laser type are read from AppSettings whenever they are needed, so dialog
 * changes take effect at the next use.
 */
#include "app/mainwindow.h"
#include "app/cadimportservices.h"
#include "app/windowsizing.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "controller/markcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "document/layerfilemanager.h"
#include "dialogs/settings/networksettingsdialog.h"
#include "document/markdocument.h"
#include "fonts/fontimporter.h"
#include "fonts/nuvfont.h"
#include "panels/processbar.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

namespace {

// The program's own version text: a number followed by its date.
const char* const kVersionText = "4.4.9 (2026-12-18)";

} // namespace

// Text, style sheet and tool tip of a state label for one state.
struct MainWindow::StateLook
{
    // text and tip are untranslated source strings that applyLook passes through tr; style is a
    // Latin-1 style sheet.
    const char* text;
    const char* style;
    const char* tip;
};

// Passes null for both, so setupSceneAndView and setupController create a document and a
// controller as children of the window.
MainWindow::MainWindow(QWidget* parent)
    : MainWindow(nullptr, nullptr, parent)
{
}

MainWindow::MainWindow(MarkDocument* document, MarkController* controller, QWidget* parent)
    : QMainWindow(parent)
    , m_document(document)
    , m_controller(controller)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    // The size and the title are placeholders: initialize replaces them through applyScreenSizes
    // and updateWindowTitle.
    resize(800, 600);
    setWindowTitle(tr("MainWindow"));
    initialize();
}

MainWindow::~MainWindow() = default;

// The order of the steps matters. The scene step comes first because it guarantees a document for
// the later ones. The status bar must exist before setupController, which at once writes the
// controller's current state into its labels and button. The process bar must exist before
// applyScreenSizes, which measures it.
void MainWindow::initialize()
{
    setupSceneAndView();
    connectCanvasResults();
    setupToolActions();
    setupMenus();
    setupToolBar();
    setupAlignToolBar();
    setupStatusBar();
    setupController();
    setupProcessBar();
    setupCoordinator();
    setupRedGuideNudge();
    setupGraphicListPanel();
    setupLayerPanel();
    setupDebugPanel();
    setupShortcuts();
    connectSettingsMenuLock();
    connectFileActions();
    // The side docks run down past the bottom dock, which sits between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    applyScreenSizes();
    // The layout saved by the last accepted close.
    QSettings layout;
    // restoreState matches docks and tool bars by object name, so it can only run once they have
    // been created. It also follows applyScreenSizes, so that saved sizes replace the computed
    // ones. The 0 is the layout version and must equal the one given to saveState, or Qt rejects
    // the state. Without a saved layout the computed one stays.
    if (layout.contains(QStringLiteral("MainWindow/windowState")))
        restoreState(layout.value(QStringLiteral("MainWindow/windowState")).toByteArray(), 0);
    // Comes after restoreState, which would otherwise put the saved visibility back over it.
    applyStartVisibility();
    uncheckDebugPanelActionSilently();
    m_rpcServer = new TarvexRpcServer(
        [this](const QJsonObject& request, const TarvexRpcServer::Answer& later) {
            return handleRpcRequest(request, later);
        },
        this);
    // Needs m_rpcServer, so it cannot move above the construction.
    connectRpcServerEvents();
    QTimer::singleShot(1500, this, &MainWindow::checkSerialPorts);
    NuvFontCache::scanAndRegister();
    if (m_document) {
        connect(m_document->executor()->undoStack(), &QUndoStack::indexChanged, this,
                &MainWindow::onUndoStackChanged);
    }
    updateWindowTitle();
}

void MainWindow::applyScreenSizes()
{
    // Without a primary screen an empty size goes to forScreen, and the minimum width below is not
    // capped.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const WindowSizing sizes = WindowSizing::forScreen(screen ? screen->availableGeometry().size() : QSize());
    // The process bar is one row across the window: a window narrower than
    // its narrowest form (a wide language on a small screen) would hide its
    // last controls, so the minimum grows to it, as far as the screen goes.
    QSize minimum = sizes.minimumSize;
    if (m_processBar) {
        // For example, with a computed minimum of 1000, a process bar needing 1300 and a screen
        // 1280 wide, the width grows to 1300 and is then cut to 1280.
        minimum.setWidth(qMax(minimum.width(), m_processBar->narrowestWidth()));
        if (screen)
            minimum.setWidth(qMin(minimum.width(), screen->availableGeometry().width()));
    }
    setMinimumSize(minimum);
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        if (bar != m_processBar)
            bar->setIconSize(QSize(sizes.toolBarIcon, sizes.toolBarIcon));
    }
    // Follows setMinimumSize, so a computed size below the grown minimum is raised to it by Qt.
    resize(sizes.windowSize);
    applyDockSizes(sizes);
}

void MainWindow::setupSceneAndView()
{
    // A document handed to the constructor is used untouched: it gets no default parameters and
    // keeps its modified flag and undo history.
    if (!m_document) {
        m_document = new MarkDocument(this);
        // A new document starts from the operator's default layer parameters.
        LayerFileManager::applyDefaults(m_document);
        // Whatever applying the defaults recorded must not show: a new document starts unmodified
        // and with nothing to undo.
        m_document->setModified(false);
        m_document->executor()->clearHistory();
    }
    m_scene = new MarkScene(this);
    m_scene->setDocument(m_document);
    m_view = new MarkView(this);
    m_view->setScene(m_scene);
    m_view->initTrimHoverItem(m_scene);
    setCentralWidget(m_view);

    connect(m_view, &MarkView::mouseScenePosChanged, this, &MainWindow::onMouseScenePosChanged);
    connect(m_view, &MarkView::zoomChanged, this, &MainWindow::showZoom);
    connect(m_document, &MarkDocument::modifiedChanged, this, &MainWindow::onDocumentModifiedChanged);

    connectCounterUpkeep();
}

void MainWindow::setupStatusBar()
{
    QStatusBar* bar = statusBar();
    m_coordLabel = new QLabel(tr("坐标: —"), this);
    m_zoomLabel = new QLabel(tr("缩放: 100%"), this);
    bar->addWidget(m_coordLabel);
    bar->addWidget(m_zoomLabel);

    m_lockLabel = new QLabel(tr("🔓 未锁定"), this);
    m_lockLabel->setStyleSheet(QStringLiteral("color: #888;"));
    m_lockLabel->setMinimumWidth(70);
    m_lockLabel->setToolTip(tr("文档编辑锁状态"));

    m_linkLabel = new QLabel(tr("● 控制器：未连接"), this);
    m_linkLabel->setStyleSheet(QStringLiteral("color: #888;"));
    m_linkLabel->setMinimumWidth(120);
    m_linkLabel->setToolTip(tr("控制器链路状态"));

    m_connectButton = new QPushButton(tr("连接"), this);
    m_connectButton->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 1px 8px; font-size: 12px; }QPushButton:disabled { color: #aaa; }"));
    m_connectButton->setMinimumWidth(56);
    m_connectButton->setMaximumHeight(22);
    m_connectButton->setToolTip(tr("连接/断开打标控制卡"));
    connect(m_connectButton, &QPushButton::clicked, this, &MainWindow::onControllerToggleClicked);

    m_opStateLabel = new QLabel(tr("· —"), this);
    m_opStateLabel->setStyleSheet(QStringLiteral("color: #888;"));
    m_opStateLabel->setMinimumWidth(80);
    m_opStateLabel->setToolTip(tr("控制器操作状态"));

    m_galvoPosLabel = new QLabel(tr("GAL (—, —)"), this);
    m_galvoPosLabel->setStyleSheet(QStringLiteral(
        "font-family: Consolas, monospace;font-size: 11px;color: #0f4c81;padding: 0 4px;"));
    m_galvoPosLabel->setMinimumWidth(130);
    m_galvoPosLabel->setAlignment(Qt::AlignCenter);
    m_galvoPosLabel->setToolTip(tr("振镜当前位置（DA 值）"));

    // The bar's height follows the window font: a font 16 pixels high gives 24.
    bar->setFixedHeight(QFontMetrics(font()).height() + 8);
    bar->setSizeGripEnabled(false);
    bar->addPermanentWidget(m_lockLabel);
    bar->addPermanentWidget(m_linkLabel);
    bar->addPermanentWidget(m_connectButton);
    bar->addPermanentWidget(m_opStateLabel);
    bar->addPermanentWidget(m_galvoPosLabel);

    if (m_document) {
        connect(m_document, &MarkDocument::editableChanged, this, &MainWindow::onDocumentEditableChanged);
        // The signal reports changes only, so the label is set once by hand from the current
        // state.
        onDocumentEditableChanged(m_document->isEditable());
    }
    // Does nothing yet when the window is to create its own controller, since that pointer is
    // still null; setupController reaches the button again through onControllerConnectionChanged.
    refreshControllerButton();
}

void MainWindow::onMouseScenePosChanged(const QPointF& scenePos)
{
    // Both coordinates are shown with one decimal: (12.34, -5) gives "12.3, -5.0".
    if (m_coordLabel)
        m_coordLabel->setText(tr("坐标: %1, %2").arg(scenePos.x(), 0, 'f', 1).arg(scenePos.y(), 0, 'f', 1));
    showZoom();
}

void MainWindow::showZoom()
{
    // m11 is the horizontal scale factor of the view's transform, so 1.5 shows as 150%.
    if (m_zoomLabel && m_view)
        m_zoomLabel->setText(tr("缩放: %1%").arg(m_view->transform().m11() * 100.0, 0, 'f', 0));
}

void MainWindow::onGalvaPosChanged(int x, int y)
{
    if (!m_galvoPosLabel)
        return;
    const int rotation = AppSettings::instance()->galvoRotationDeg();
    // A quarter turn either way exchanges the axes on display: at 90 degrees x = 100, y = 20 reads
    // "GAL (20, 100)", while at 0 or 180 it stays "GAL (100, 20)". No sign is changed here.
    const bool swapped = rotation == 90 || rotation == 270;
    m_galvoPosLabel->setText(QStringLiteral("GAL (%1, %2)").arg(swapped ? y : x).arg(swapped ? x : y));
}

void MainWindow::onDocumentEditableChanged(bool editable)
{
    if (!m_lockLabel)
        return;
    if (editable) {
        m_lockLabel->setText(tr("🔓 未锁定"));
        m_lockLabel->setStyleSheet(QStringLiteral("color: #888;"));
        m_lockLabel->setToolTip(tr("文档可编辑"));
    } else {
        m_lockLabel->setText(tr("🔒 已锁定"));
        m_lockLabel->setStyleSheet(QStringLiteral("color: #c82020;"));
        m_lockLabel->setToolTip(tr("文档已锁定，所有编辑被拒绝"));
    }
}

void MainWindow::onDocumentModifiedChanged(bool)
{
    updateWindowTitle();
}

void MainWindow::onUndoStackChanged()
{
    updateWindowTitle();
}

// Splits the version text into number and date and puts the platform suffix between them. The
// first group shaped like four, two and two digits counts as the date; its value is not checked.
QString MainWindow::versionLabel(const QString& versionText, const QString& buildStamp)
{
    QString number = versionText;
    QString date;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})")).match(versionText);
    if (match.hasMatch()) {
        date = match.captured(0);
        number = versionText.left(match.capturedStart(0)) + versionText.mid(match.capturedEnd(0));
        // Cutting the date out of "4.4.9 (<date>)" leaves "4.4.9 ()". This strips the trailing run
        // of blanks, brackets and hyphens, leaving "4.4.9"; trimmed then takes off blanks at the
        // front, as remain when the date came first.
        number.remove(QRegularExpression(QStringLiteral("[\\s\\(\\)\\-]+$")));
        number = number.trimmed();
    } else {
        const int blank = buildStamp.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            date = buildStamp.left(blank);
        else
            date = buildStamp.size() > 10 ? buildStamp.left(10) : buildStamp;
    }
    QString label = number + QStringLiteral("_FOR_WIN_10_11");
    if (!date.isEmpty())
        label += QStringLiteral(" (%1)").arg(date);
    return label;
}

// Rebuilds the whole title from the document's path and modified flag, so it may be called at any
// time and in any order. An empty path means the document has no file yet and gets the placeholder
// name.
void MainWindow::updateWindowTitle()
{
    const QString path = m_document ? m_document->filePath() : QString();
    const QString name = path.isEmpty() ? tr("未命名") : QFileInfo(path).fileName();
    const QString mark = m_document && m_document->isModified() ? QStringLiteral("*") : QString();
    // Made once: the title follows every undo step, a drag's commit among them.
    static const QString version =
        versionLabel(QString::fromLatin1(kVersionText), QStringLiteral(__DATE__ " " __TIME__));
    setWindowTitle(tr("Orvane-TARVEX V%1 - %2%3").arg(version, name, mark));
}

void MainWindow::refreshControllerButton()
{
    if (!m_connectButton || !m_controller)
        return;
    switch (m_controller->connectionState()) {
    case MarkController::ConnectionState::Disconnected:
        m_connectButton->setText(tr("连接"));
        m_connectButton->setEnabled(true);
        m_connectButton->setToolTip(tr("连接到打标控制卡"));
        break;
    case MarkController::ConnectionState::Connecting:
        m_connectButton->setText(tr("连接中"));
        // Disabled while connecting, because onControllerToggleClicked has nothing to do in that
        // state.
        m_connectButton->setEnabled(false);
        m_connectButton->setToolTip(tr("正在连接..."));
        break;
    case MarkController::ConnectionState::Connected:
        m_connectButton->setText(tr("断开"));
        m_connectButton->setEnabled(true);
        m_connectButton->setToolTip(tr("断开控制卡连接"));
        break;
    case MarkController::ConnectionState::Error:
        m_connectButton->setText(tr("重连"));
        m_connectButton->setEnabled(true);
        m_connectButton->setToolTip(tr("重新连接控制卡"));
        break;
    }
}

// One button serves as connect, disconnect and reconnect, chosen from the controller's state at
// the click. A connection made here does not raise the automatic attempt count.
void MainWindow::onControllerToggleClicked()
{
    if (!m_controller)
        return;
    AppSettings* settings = AppSettings::instance();
    switch (m_controller->connectionState()) {
    case MarkController::ConnectionState::Connected:
        m_controller->disconnectFromDevice();
        break;
    case MarkController::ConnectionState::Error:
        // The failed link is closed first and reopened 300 ms later. The settings are read when
        // the timer fires, so an address changed meanwhile is the one used, and one emptied
        // meanwhile ends the reconnect quietly. With the window as the timer's context, the call
        // is dropped if the window is destroyed first.
        m_controller->disconnectFromDevice();
        QTimer::singleShot(300, this, [this] {
            AppSettings* s = AppSettings::instance();
            const QString ip = s->controllerIp();
            if (!m_controller || ip.isEmpty())
                return;
            statusBar()->showMessage(tr("重新连接控制卡 %1:%2 ...").arg(ip).arg(s->controllerPort()), 3000);
            m_controller->connectToDevice(ip, s->controllerPort());
        });
        break;
    case MarkController::ConnectionState::Disconnected: {
        const QString ip = settings->controllerIp();
        if (ip.isEmpty()) {
            statusBar()->showMessage(tr("⚠ 未配置控制卡 IP，请先在设置 → 网络连接 中配置"), 4000);
            break;
        }
        statusBar()->showMessage(tr("正在连接控制卡 %1:%2 ...").arg(ip).arg(settings->controllerPort()), 3000);
        m_controller->connectToDevice(ip, settings->controllerPort());
        break;
    }
    case MarkController::ConnectionState::Connecting:
        break;
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The bars' widths are known for sure once their style sheets apply.
    fitTopToolBars();
    // Hiding and showing the window again must not refit the view or start another connection
    // series. Both start from timers, so they run after this event has been handled.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    QTimer::singleShot(200, this, [this] {
        if (m_view)
            m_view->fitToMarkArea();
    });
    QTimer::singleShot(500, this, &MainWindow::autoConnectController);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitTopToolBars();
}

// Keeps a controller given to the constructor or creates a TCP one, then connects its signals to
// the window's slots. The states go on as ints because the slots take ints and use them as table
// indexes.
void MainWindow::setupController()
{
    if (!m_controller)
        m_controller = new TcpMarkController(this);
    MarkController* c = m_controller;
    connect(c, &MarkController::connectionStateChanged, this,
            [this](MarkController::ConnectionState s) { onControllerConnectionChanged(int(s)); });
    connect(c, &MarkController::operationStateChanged, this,
            [this](MarkController::OperationState s) { onControllerOperationChanged(int(s)); });
    connect(c, &MarkController::errorOccurred, this, &MainWindow::showControllerError);
    connect(c, &MarkController::controllerLaserTypeChanged, this, &MainWindow::onControllerLaserTypeReported);
    connect(c, &MarkController::galvaPosChanged, this, &MainWindow::onGalvaPosChanged);
    connectRpcEvents();
    // A controller passed in may already be connected or working and will not signal that again,
    // so both slots are called once with the present state.
    onControllerConnectionChanged(int(c->connectionState()));
    onControllerOperationChanged(int(c->operationState()));
}

// Translates at display time: the tables are static and hold only source text, so each call uses
// the language installed at that moment.
void MainWindow::applyLook(QLabel* label, const StateLook& look)
{
    label->setText(tr(look.text));
    label->setStyleSheet(QString::fromLatin1(look.style));
    label->setToolTip(tr(look.tip));
}

void MainWindow::onControllerConnectionChanged(int state)
{
    // Indexed by the ConnectionState value, so the rows must stay in the enum's order. A value
    // outside 0 to 3 leaves the label as it was.
    static const StateLook looks[] = {
        {QT_TR_NOOP("● 控制器：未连接"), "color: #888;", QT_TR_NOOP("控制卡未连接")},
        {QT_TR_NOOP("● 控制器：连接中..."), "color: #d8a020;", QT_TR_NOOP("正在连接控制卡")},
        {QT_TR_NOOP("● 控制器：已连接"), "color: #28a745;", QT_TR_NOOP("控制卡已连接")},
        {QT_TR_NOOP("● 控制器：错误"), "color: #c82020;", QT_TR_NOOP("控制卡错误，请检查连接")},
    };
    if (m_linkLabel && state >= 0 && state <= 3) {
        applyLook(m_linkLabel, looks[state]);
    }
    refreshControllerButton();
    switch (state) {
    case int(MarkController::ConnectionState::Disconnected):
    case int(MarkController::ConnectionState::Error):
        // A reconnected card reports its laser type afresh.
        m_lastReportedLaserType = -1;
        if (m_document && m_document->isEditable())
            statusBar()->showMessage(tr("⚠ 控制器已断开，文档已自动解锁"), 5000);
        m_controllerReady = false;
        // Only a running automatic series is retried. The count was raised before connecting, so
        // failures at 1 and 2 schedule another try in 3 seconds, and the failure at 3 goes to
        // onAutoConnectFailed. At 0, as after a successful connection, a link error starts no
        // retry.
        if (state == int(MarkController::ConnectionState::Error) && !m_autoConnectSuspended
            && m_autoConnectAttempts > 0) {
            if (m_autoConnectAttempts < 3) {
                statusBar()->showMessage(
                    tr("连接失败（第 %1/%2 次），%3 秒后重试...").arg(m_autoConnectAttempts).arg(3).arg(3), 3000);
                QTimer::singleShot(3000, this, &MainWindow::autoConnectController);
            } else {
                onAutoConnectFailed();
            }
        }
        // The last position no longer holds once the link is gone, so it is blanked and greyed.
        // Connecting again restores only the colour; the numbers return with the next position
        // report.
        if (m_galvoPosLabel) {
            m_galvoPosLabel->setText(tr("GAL (—, —)"));
            m_galvoPosLabel->setStyleSheet(QStringLiteral(
                "font-family: Consolas, monospace;font-size: 12px;color: #aaa;padding: 0 4px;"));
        }
        break;
    case int(MarkController::ConnectionState::Connected):
        // Connected may be signalled again while the link stays up. The flag limits the
        // initialisation, which sends the laser type, to once per connection; the other states
        // clear it.
        if (!m_controllerReady) {
            onControllerConnected();
            m_controllerReady = true;
        }
        // Success ends the series, so a later failure starts counting from 0.
        m_autoConnectAttempts = 0;
        if (m_galvoPosLabel) {
            m_galvoPosLabel->setStyleSheet(QStringLiteral(
                "font-family: Consolas, monospace;font-size: 12px;color: #0f4c81;padding: 0 4px;"));
        }
        break;
    default:
        m_controllerReady = false;
        break;
    }
}

void MainWindow::onControllerOperationChanged(int state)
{
    if (!m_opStateLabel)
        return;
    // Indexed by the OperationState value, in the enum's order, like the connection table.
    static const StateLook looks[] = {
        {QT_TR_NOOP("· 空闲"), "color: #888;", QT_TR_NOOP("控制卡空闲")},
        {QT_TR_NOOP("· 打标中"), "color: #0366d6;", QT_TR_NOOP("控制卡正在打标")},
        {QT_TR_NOOP("· 暂停"), "color: #d8a020;", QT_TR_NOOP("控制卡已暂停")},
        {QT_TR_NOOP("· 停止中"), "color: #d8a020;", QT_TR_NOOP("控制卡正在优雅停止")},
    };
    if (state >= 0 && state <= 3) {
        applyLook(m_opStateLabel, looks[state]);
    }
}

void MainWindow::onControllerConnected()
{
    statusBar()->showMessage(tr("🔧 控制器已连接，正在初始化 ..."), 3000);
    applyLaserTypeToController();
}

// Sends the stored laser type to the card. A controller that is not a TcpMarkController, or one
// that is not connected, is skipped without a message; the next connection sends the type through
// onControllerConnected.
void MainWindow::applyLaserTypeToController()
{
    auto* tcp = qobject_cast<TcpMarkController*>(m_controller);
    if (!tcp || tcp->connectionState() != MarkController::ConnectionState::Connected)
        return;
    if (!tcp->sendLaserType(quint16(AppSettings::instance()->laserType())))
        statusBar()->showMessage(tr("⚠ 下发激光器配置失败"), 3000);
}

bool MainWindow::isValidReportedLaserType(int type)
{
    return type == 8 || type == 9 || (type >= 0x8000 && type <= 0xFFFE);
}

// Takes over the laser type the card reports. With 8 stored and 9 reported, 9 is saved, sent back
// to the card and announced; further reports of 9 stop at the first check. A type the operator
// picks afterwards is therefore not overwritten by the same report until a disconnect or error
// resets the remembered value to -1, which no ushort can equal.
void MainWindow::onControllerLaserTypeReported(ushort type)
{
    if (!m_controller || int(type) == m_lastReportedLaserType)
        return;
    if (!isValidReportedLaserType(type)) {
        qWarning().noquote() << QStringLiteral("[MainWindow] 忽略控制卡上报的激光器类型 %1").arg(type);
        return;
    }
    AppSettings* settings = AppSettings::instance();
    const int previous = settings->laserType();
    // Remembered only after the range check, so a rejected value never becomes the last report,
    // and before the comparison, so a report equal to the setting is remembered too.
    m_lastReportedLaserType = type;
    if (int(type) == previous)
        return;
    // Must precede the send, because applyLaserTypeToController reads the type back from the
    // settings.
    settings->setLaserType(type);
    applyLaserTypeToController();
    statusBar()->showMessage(tr("已按控制卡上报同步激光器类型：%1（原设置 %2）").arg(type).arg(previous), 5000);
}

// Makes one automatic attempt. It is called by timers, so it checks everything afresh: if the
// operator has connected by hand during the wait, or a connection is under way, the pending retry
// ends here.
void MainWindow::autoConnectController()
{
    if (m_autoConnectSuspended || !m_controller)
        return;
    const MarkController::ConnectionState state = m_controller->connectionState();
    if (state == MarkController::ConnectionState::Connecting || state == MarkController::ConnectionState::Connected)
        return;
    if (m_autoConnectAttempts > 2) {
        onAutoConnectFailed();
        return;
    }
    AppSettings* settings = AppSettings::instance();
    const QString ip = settings->controllerIp();
    const quint16 port = settings->controllerPort();
    // Without an address nothing is counted and no retry is scheduled, so the series simply does
    // not start.
    if (ip.isEmpty()) {
        statusBar()->showMessage(tr("未配置控制卡 IP，跳过自动连接"), 3000);
        return;
    }
    // Raised before connecting, since the slots that handle a failure read it as the number of the
    // attempt that failed.
    ++m_autoConnectAttempts;
    statusBar()->showMessage(
        tr("正在自动连接控制器 %1:%2 ... (第 %3/%4 次)").arg(ip).arg(port).arg(m_autoConnectAttempts).arg(3), 3000);
    m_controller->connectToDevice(ip, port);
}

void MainWindow::showControllerError(const QString& message)
{
    // The link reports a failed attempt first and its reason after it; the
    // reason joins the attempt count instead of replacing it.
    QString text = message;
    // At count 2 the text says that attempt 2 of 3 failed, gives the reason and announces the
    // retry. The suspended case comes first: it covers the reason arriving after
    // onAutoConnectFailed has set the flag, for instance while its dialog is open. At count 0 the
    // message is shown as it came.
    if (m_autoConnectAttempts > 0) {
        if (m_autoConnectSuspended)
            text = tr("⚠ 自动连接控制器失败（已尝试 %1 次）：%2，请检查网络设置").arg(m_autoConnectAttempts).arg(message);
        else if (m_autoConnectAttempts < 3)
            text = tr("连接失败（第 %1/%2 次）：%3，%4 秒后重试...").arg(m_autoConnectAttempts).arg(3).arg(message).arg(3);
        else
            text = tr("连接失败（第 %1/%2 次）：%3").arg(m_autoConnectAttempts).arg(3).arg(message);
    }
    statusBar()->showMessage(text, 5000);
}

// Ends a series of failed attempts and lets the operator correct the network settings. Accepting
// starts a new series of three; declining leaves the suspended flag set, so autoConnectController
// returns at once from then on while the connect button still works.
void MainWindow::onAutoConnectFailed()
{
    if (m_autoConnectSuspended)
        return;
    if (m_controller && m_controller->connectionState() == MarkController::ConnectionState::Connected)
        return;
    // Set before the dialog opens, because events keep running under it: a further error then
    // neither schedules a retry nor opens a second dialog.
    m_autoConnectSuspended = true;
    statusBar()->showMessage(tr("⚠ 自动连接控制器失败（已尝试 %1 次），请检查网络设置").arg(m_autoConnectAttempts), 5000);
    // The dialog stores what the operator accepts; the retry reads it back.
    NetworkSettingsDialog dialog(this);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted) {
        // The series is over; later link errors carry no attempt count.
        m_autoConnectAttempts = 0;
        return;
    }
    AppSettings* settings = AppSettings::instance();
    statusBar()->showMessage(
        tr("网络设置已更新，正在重新连接 %1:%2 ...").arg(settings->controllerIp()).arg(settings->controllerPort()), 3000);
    // Both are reset before the disconnect, so state changes it causes meet a count of 0 and
    // schedule no retry of their own. The new series starts 300 ms later, giving the old link time
    // to close.
    m_autoConnectAttempts = 0;
    m_autoConnectSuspended = false;
    if (m_controller)
        m_controller->disconnectFromDevice();
    QTimer::singleShot(300, this, &MainWindow::autoConnectController);
}

// Serves the menu and the font manager alike. FontImporter supplies the message text for success
// and failure; only the kind of box differs.
void MainWindow::onActionImportFont()
{
    // While the font manager is open its dialog owns the file dialog and the
    // message boxes.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = this;
    Prompts& prompts = Prompts::instance();
    const QString path = prompts.openFileName(
        parent, tr("导入字库（请确保您已获得合法使用许可）"), QString(),
        tr("字库文件 (*.jsf *.shx *.stf *.ttf *.otf);;TrueType / OpenType 字体 (*.ttf *.otf);;JSF 单线字库 (*.jsf);;"
           "SHX 字库 (*.shx);;TARVEX 单线字库 (*.stf);;所有文件 (*)"));
    // An empty path means the file dialog was cancelled, which ends the import without a message.
    if (path.isEmpty())
        return;
    const FontImporter::Outcome outcome = FontImporter::importFile(path);
    if (outcome.ok)
        prompts.information(parent, tr("导入字库"), outcome.message);
    else
        prompts.warning(parent, tr("导入字库"), outcome.message);
}
