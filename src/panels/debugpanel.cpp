#include "panels/debugpanel.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "controller/markcontroller.h"
#include "controller/mockmarkcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/marktaskjournal.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kStatsIntervalMs = 1000;
constexpr int kReconnectDelayMs = 300;

bool journalTypeLogged(TaskEventType type)
{
    switch (type) {
    case TaskEventType::StartRejected:
    case TaskEventType::BuildFailed:
    case TaskEventType::BuildTimeout:
    case TaskEventType::SendAborted:
    case TaskEventType::DeviceMarkTimeout:
    case TaskEventType::Finished:
    case TaskEventType::Aborted:
    case TaskEventType::Disconnected:
    case TaskEventType::ControllerError:
    case TaskEventType::LoopNextRequested:
    case TaskEventType::LoopEnded:
        return true;
    default:
        return false;
    }
}

} // namespace

DebugPanel::DebugPanel(MarkDocument* doc, MarkScene* canvas, MarkController* link, QWidget* parent)
    : QDockWidget(tr("调试面板"), parent)
    , document(doc)
    , scene(canvas)
    , controller(link)
{
    setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    setupUi();
    log(tr("调试面板已启动")); // dropped: the panel is not visible yet
    if (controller) {
        connect(controller, &MarkController::connectionStateChanged, this,
                [this](MarkController::ConnectionState s) { onControllerConnectionChanged(int(s)); });
        connect(controller, &MarkController::operationStateChanged, this,
                [this](MarkController::OperationState s) { onControllerOperationChanged(int(s)); });
        if (auto* tcp = qobject_cast<TcpMarkController*>(controller)) {
            connect(tcp, &TcpMarkController::logMessage, this, &DebugPanel::log);
            connect(tcp, &TcpMarkController::axisPositionsUpdated, this, &DebugPanel::onAxisPositionsUpdated);
        } else if (auto* mock = qobject_cast<MockMarkController*>(controller)) {
            connect(mock, &MockMarkController::logMessage, this, &DebugPanel::log);
        }
        connect(controller, &MarkController::errorOccurred, this,
                [this](const QString& message) { log(QStringLiteral("❌ ") + message); });
        refreshConnectButtonText();
    }
    if (document) {
        if (taskCountLabel)
            taskCountLabel->setText(QStringLiteral("taskCount: %1").arg(document->taskCount()));
        connect(document, &MarkDocument::documentReset, this, [this] {
            taskCountLabel->setText(QStringLiteral("taskCount: %1").arg(document->taskCount()));
        });
        connect(document, &MarkDocument::taskCountChanged, this, [this](quint64 count) {
            taskCountLabel->setText(QStringLiteral("TC:%1").arg(count));
            log(QStringLiteral("📊 taskCount → %1").arg(count));
        });
    }
}

DebugPanel::~DebugPanel()
{
    if (holdsDocumentLock && document)
        document->unlock();
}

void DebugPanel::setupUi()
{
    auto* content = new QWidget(this);
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(4, 4, 4, 4);
    main->setSpacing(4);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    auto addButton = [&](const QString& text, int minWidth, const QString& tip, const char* name,
                         void (DebugPanel::*slot)()) {
        auto* button = new QPushButton(text, content);
        button->setObjectName(QLatin1String(name));
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->setMinimumWidth(minWidth);
        if (!tip.isEmpty())
            button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    auto addCheck = [&](const QString& text, bool checked, const QString& tip, const char* name) {
        auto* box = new QCheckBox(text, content);
        box->setObjectName(QLatin1String(name));
        box->setFixedHeight(24);
        box->setChecked(checked);
        box->setToolTip(tip);
        buttons->addWidget(box);
        return box;
    };
    QPushButton* deleteLast = addButton(tr("删末"), 50, QString(), "deleteLastButton", &DebugPanel::onDeleteLast);
    QPushButton* clearAll = addButton(tr("清空"), 50, QString(), "clearAllButton", &DebugPanel::onClearAll);
    for (QWidget* w : {static_cast<QWidget*>(deleteLast), static_cast<QWidget*>(clearAll)})
        if (!toolButtons.contains(w))
            toolButtons.append(w);
    lockButton = addButton(tr("🔒 锁定"), 68, tr("锁定/解锁文档\n锁定时所有编辑操作被拒绝"), "lockButton",
                           &DebugPanel::onToggleEditableLock);
    lockUiButton = addButton(tr("🔒 锁定UI"), 90,
                             tr("切换 AppSettings::lockUiDuringMark 并立即应用到当前视图。\n无需真打标即可测试 UI "
                                "冻结效果。"),
                             "lockUiButton", &DebugPanel::onToggleLockUi);
    buttons->addSpacing(8);
    connectButton = addButton(tr("连接"), 50, tr("连接/断开打标控制卡"), "connectButton",
                              &DebugPanel::onToggleCardConnection);
    // Says what onTestMark really sends.
    testMarkButton = addButton(tr("测试打标"), 72,
                               tr("发送 %1 个同心方框（边长 10 ~ 142 mm，功率 50 %，速度 1000 mm/s，不带校正）到控制器")
                                   .arg(kTestSquares),
                               "testMarkButton", &DebugPanel::onTestMark);
    buttons->addSpacing(8);
    addButton(tr("模拟"), 50, tr("打开独立的模拟打标视图窗口"), "mockViewButton", &DebugPanel::onShowMockView);
    addButton(tr("▶模拟"), 58, tr("从零开始按打标速度模拟加工过程"), "startMockButton", &DebugPanel::onStartMock);
    addButton(tr("■模拟"), 58, tr("中止模拟（保留已画内容）"), "stopMockButton", &DebugPanel::onStopMock);
    redBorderCheck = addCheck(tr("红光框"), false, tr("勾选后模拟红光边框预览"), "redBorderCheck");
    rapidCheck = addCheck(tr("空跳"), true, tr("勾选：模拟视图显示抬笔移动的虚线轨迹"), "rapidCheck");
    connect(rapidCheck, &QCheckBox::toggled, this, &DebugPanel::onShowRapidToggled);
    buttons->addSpacing(8);
    addButton(tr("测试"), 50, tr("运行 onTestButton() 中的临时测试代码"), "testButton", &DebugPanel::onTestButton);
    addButton(QStringLiteral("++"), 34, tr("测试按钮：调 incrementTaskCount()"), "incrementButton",
              &DebugPanel::onIncrementTaskCount);
    taskCountLabel = new QLabel(QStringLiteral("TC:0"), content);
    taskCountLabel->setObjectName(QStringLiteral("taskCountLabel"));
    taskCountLabel->setFixedHeight(24);
    taskCountLabel->setAlignment(Qt::AlignCenter);
    taskCountLabel->setToolTip(tr("命令通道任务计数器"));
    taskCountLabel->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; color: #2a6;"));
    buttons->addWidget(taskCountLabel);
    buttons->addStretch(1);
    main->addLayout(buttons);

    logView = new QPlainTextEdit(content);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    logView->setMaximumBlockCount(kMaxLogLines);
    logView->setMinimumHeight(50);
    logView->setStyleSheet(QStringLiteral("font-family: Consolas, monospace;font-size: 11px;background: #fafafa;"
                                          "border: 1px solid #d0d0d0;"));
    main->addWidget(logView, 1);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    statsLabel = new QLabel(QStringLiteral("ST:0  DN:0  AB:0"), content);
    statsLabel->setObjectName(QStringLiteral("statsLabel"));
    statsLabel->setMinimumWidth(180);
    statsLabel->setAlignment(Qt::AlignCenter);
    statsLabel->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;padding: 1px 6px; "
                                             "background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 3px;"));
    statsLabel->setToolTip(tr("打标任务计数（数据层面）"));
    status->addWidget(statsLabel);
    auto* axes = new QHBoxLayout;
    axes->setContentsMargins(0, 0, 0, 0);
    axes->setSpacing(4);
    auto* axesTitle = new QLabel(tr("轴位置:"), content);
    axesTitle->setStyleSheet(QStringLiteral("font-weight: bold; color: #333; font-size: 11px;"));
    axes->addWidget(axesTitle);
    for (int i = 0; i < kAxisCount; ++i) {
        auto* name = new QLabel(QStringLiteral("A%1").arg(i), content);
        name->setStyleSheet(QStringLiteral("color: #666; font-weight: bold; font-size: 11px;"));
        axes->addWidget(name);
        auto* value = new QLabel(QStringLiteral("--.---"), content);
        value->setObjectName(QStringLiteral("axisValue%1").arg(i));
        value->setMinimumWidth(62);
        value->setMaximumWidth(78);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;color: #06c; "
                                            "background: #eef; padding: 0 4px; border-radius: 3px;"));
        axes->addWidget(value);
        axisValueLabels.append(value);
    }
    axes->addStretch();
    status->addLayout(axes, 1);
    main->addLayout(status);

    if (document)
        connect(document, &MarkDocument::editableChanged, this, &DebugPanel::onEditableChanged);
    // The button row is wider than the space between the side docks on a
    // small screen; it scrolls instead of pushing the side docks narrower.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("debugScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    setWidget(scroll);

    statsTimer = new QTimer(this);
    statsTimer->setInterval(kStatsIntervalMs);
    connect(statsTimer, &QTimer::timeout, this, &DebugPanel::refreshTaskStats);
    statsTimer->start();
    refreshTaskStats();
    refreshConnectButtonText();
    refreshLockUiButtonText();
}

void DebugPanel::setCoordinator(MarkCoordinator* coordinator)
{
    if (!coordinator)
        return;
    connect(coordinator->journal(), &MarkTaskJournal::eventRecorded, this, &DebugPanel::logJournalEvent);
}

void DebugPanel::logJournalEvent(const TaskEventRecord& record)
{
    if (!journalTypeLogged(record.type))
        return;
    QString line = QStringLiteral("[Journal] S%1 T%2 %3").arg(record.sessionId).arg(record.taskId).arg(record.typeName());
    if (!record.detail.isEmpty())
        line += QStringLiteral(" | %1").arg(record.detail);
    log(line);
}

void DebugPanel::log(const QString& message)
{
    if (!isVisible() || !logView)
        return; // lines logged while hidden are lost
    logView->appendPlainText(
        QStringLiteral("[%1] %2").arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")), message));
}

void DebugPanel::refreshTaskStats()
{
    if (!isVisible() || !statsLabel)
        return;
    auto* tcp = qobject_cast<TcpMarkController*>(controller);
    if (!tcp) {
        statsLabel->setText(QStringLiteral("ST:--  DN:--  AB:--"));
        return;
    }
    const TcpWorker* worker = tcp->worker();
    auto counter = [](const std::atomic<qint64>* value) { return quint64(value ? value->load() : 0); };
    statsLabel->setText(QStringLiteral("<span style='color:#1e40af;'>ST:%1</span>&nbsp;&nbsp;<span "
                                       "style='color:#15803d;'>DN:%2</span>&nbsp;&nbsp;<span "
                                       "style='color:#b91c1c;'>AB:%3</span>&nbsp;&nbsp;<span "
                                       "style='color:#7c3aed;'>RX:%4</span>")
                            .arg(counter(worker ? &worker->batchesStarted : nullptr))
                            .arg(counter(worker ? &worker->batchesDone : nullptr))
                            .arg(counter(worker ? &worker->batchesAborted : nullptr))
                            .arg(counter(worker ? &worker->batchesConfirmed : nullptr)));
}

void DebugPanel::refreshConnectButtonText()
{
    if (!connectButton || !controller)
        return;
    switch (controller->connectionState()) {
    case MarkController::ConnectionState::Disconnected:
        connectButton->setText(tr("连接控制卡"));
        connectButton->setEnabled(true);
        break;
    case MarkController::ConnectionState::Connecting:
        connectButton->setText(tr("连接中..."));
        connectButton->setEnabled(false);
        break;
    case MarkController::ConnectionState::Connected:
        connectButton->setText(tr("断开控制卡"));
        connectButton->setEnabled(true);
        break;
    case MarkController::ConnectionState::Error:
        connectButton->setText(tr("重连控制卡"));
        connectButton->setEnabled(true);
        break;
    }
}

void DebugPanel::onControllerConnectionChanged(int state)
{
    static const char* const kLines[] = {QT_TR_NOOP("🔌 控制卡已断开"), QT_TR_NOOP("🔌 控制卡连接中..."),
                                         QT_TR_NOOP("🔌 控制卡已连接"), QT_TR_NOOP("🔌 控制卡错误")};
    if (state >= 0 && state < 4)
        log(tr(kLines[state]));
    refreshConnectButtonText();
    refreshTaskStats();
}

void DebugPanel::onControllerOperationChanged(int state)
{
    static const char* const kLines[] = {QT_TR_NOOP("⚙ 控制卡空闲"), QT_TR_NOOP("⚙ 控制卡打标中"), QT_TR_NOOP("⚙ 控制卡暂停"),
                                         QT_TR_NOOP("⚙ 控制卡停止中")};
    if (state >= 0 && state < 4)
        log(tr(kLines[state]));
    if (testMarkButton && controller)
        testMarkButton->setEnabled(controller->connectionState() == MarkController::ConnectionState::Connected
                                   && controller->operationState() == MarkController::OperationState::Idle);
    refreshTaskStats();
}

void DebugPanel::onToggleCardConnection()
{
    if (!controller)
        return;
    AppSettings* settings = AppSettings::instance();
    const QString address = settings->controllerIp();
    const quint16 port = settings->controllerPort();
    switch (controller->connectionState()) {
    case MarkController::ConnectionState::Disconnected:
        log(tr("🔌 正在连接控制卡 %1:%2 ...").arg(address).arg(port));
        controller->connectToDevice(address, port);
        break;
    case MarkController::ConnectionState::Connecting:
        break;
    case MarkController::ConnectionState::Connected:
        log(tr("🔌 断开控制卡 ..."));
        controller->disconnectFromDevice();
        break;
    case MarkController::ConnectionState::Error:
        log(tr("🔌 断开错误连接，重新连接 ..."));
        controller->disconnectFromDevice();
        QTimer::singleShot(kReconnectDelayMs, this, [this, address, port] {
            if (controller)
                controller->connectToDevice(address, port);
        });
        break;
    }
}

void DebugPanel::onToggleEditableLock()
{
    if (!document)
        return;
    if (documentLocked) {
        if (holdsDocumentLock) {
            document->unlock();
            holdsDocumentLock = false;
        }
        document->setEditable(true);
        return;
    }
    holdsDocumentLock = document->tryLock();
    log(holdsDocumentLock ? tr("🔒 已持有文档锁（阻止其它线程访问）")
                          : tr("⚠ 文档锁已被其它线程持有，仅设置用户锁"));
    document->setEditable(false);
}

void DebugPanel::onEditableChanged(bool editable)
{
    documentLocked = !editable;
    if (editable && holdsDocumentLock) {
        document->unlock();
        holdsDocumentLock = false;
    }
    refreshLockButtonText();
    refreshToolButtons();
    log(documentLocked ? tr("🔒 文档已锁定，编辑操作将被拒绝") : tr("🔓 文档已解锁，可正常编辑"));
}

void DebugPanel::refreshLockButtonText()
{
    if (!lockButton)
        return;
    lockButton->setText(documentLocked ? tr("🔓 解锁文档") : tr("🔒 锁定文档"));
    lockButton->setToolTip(documentLocked ? tr("点击解锁，恢复编辑") : tr("点击锁定，禁止编辑"));
}

void DebugPanel::refreshToolButtons()
{
    for (QWidget* w : std::as_const(toolButtons))
        w->setEnabled(!documentLocked);
}

void DebugPanel::onToggleLockUi()
{
    AppSettings* settings = AppSettings::instance();
    const bool on = !settings->lockUiDuringMark();
    settings->setLockUiDuringMark(on);
    if (scene && !scene->views().isEmpty())
        if (auto* view = qobject_cast<MarkView*>(scene->views().first()))
            view->setUiLockedDuringMark(on);
    refreshLockUiButtonText();
    log(on ? tr("🔒 已开启 UI 锁定（缩放/平移/编辑/快捷键全部禁用，光标跟随保留）")
           : tr("🔓 已解除 UI 锁定（恢复正常交互）"));
}

void DebugPanel::refreshLockUiButtonText()
{
    if (!lockUiButton)
        return;
    if (AppSettings::instance()->lockUiDuringMark()) {
        lockUiButton->setText(tr("🔓 解锁UI"));
        lockUiButton->setToolTip(tr("当前：UI 锁定【已开启】\n打标期间会自动锁定界面。\n点击立即解锁。"));
    } else {
        lockUiButton->setText(tr("🔒 锁定UI"));
        lockUiButton->setToolTip(tr("当前：UI 锁定【已关闭】\n打标期间不会锁定界面。\n点击立即锁定测试效果。"));
    }
}

void DebugPanel::onAxisPositionsUpdated(QList<float> positions)
{
    if (!isVisible())
        return;
    for (int i = 0; i < positions.size() && i < axisValueLabels.size(); ++i)
        axisValueLabels.at(i)->setText(QString::number(double(positions.at(i)), 'f', 3));
}
