// The main window's tool actions, menus and tool bars, and the small
// handlers that live with them.

#include "app/mainwindow.h"
#include "app/windowsizing.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "controller/markcontroller.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/vtsstore.h"
#include "panels/debugpanel.h"
#include "panels/graphiclistpanel.h"
#include "panels/layerpanel.h"
#include "panels/processbar.h"
#include "settings/appsettings.h"
#include "settings/translationmanager.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <functional>

namespace {

// Takes the bare name of an icon in the program's resources: "open" gives ":/icons/open.ico". The
// tables and addEntry below pass such names, without folder or ending.
QIcon icon(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".ico"));
}

const QSize kToolBarIconSize(22, 22);

// Applied by setupToolBar to the main, auxiliary and left bars. The checked state has its own
// colour and border so the active tool stands out, and a separate rule for checked and hovered
// keeps it stronger than a plain hover. The transparent border holds the space, so a button does
// not change size when it is checked.
const char* const kToolButtonStyle =
    "QToolBar QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 3px;"
    " background: transparent; }"
    "QToolBar QToolButton:hover { background-color: rgba(0, 120, 215, 0.10); }"
    "QToolBar QToolButton:checked { background-color: rgba(0, 120, 215, 0.18);"
    " border: 1px solid rgba(0, 120, 215, 0.65); }"
    "QToolBar QToolButton:checked:hover { background-color: rgba(0, 120, 215, 0.24); }"
    "QToolBar QToolButton:pressed { background-color: rgba(0, 120, 215, 0.28); }";

// One row of the table in setupToolActions. Texts are plain literals marked for translation and
// translated when the action is made, because the static table is built just once.
struct ToolRow
{
    // A pointer to the window member that receives the action, so that one loop can fill all the
    // fields.
    QAction* MainWindow::*member;
    const char* text;
    const char* icon;
    const char* shortcut;
    const char* tip;
    // Not unique: the select tool and the output, input and delay entries all carry Select, which
    // syncToolActionToView has to allow for.
    MarkView::ToolMode mode;
};

// Refuses the shortcut of the entry it watches while locked() holds; the
// entry's menu item still works.
class ShortcutGate : public QObject
{
public:
    // The condition is a function, asked at each shortcut, so the gate follows the lock without
    // being told of changes. It must stay callable as long as the gate is installed.
    ShortcutGate(std::function<bool()> locked, QObject* parent)
        : QObject(parent)
        , m_locked(std::move(locked))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A shortcut reaches an action as an event, and returning true here swallows it. A click
        // in the menu triggers the action by a direct call and does not pass this filter.
        if (event->type() == QEvent::Shortcut && m_locked())
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_locked;
};

// A menu entry with an optional icon and tool tip.
QAction* addEntry(QMenu* menu, const QString& text, const char* iconName = nullptr,
                  const QString& toolTip = QString())
{
    // The menu owns the action it creates. The returned pointer is for adding shortcuts and
    // connections or for keeping the entry in a member.
    QAction* action = menu->addAction(text);
    if (iconName)
        action->setIcon(icon(QString::fromLatin1(iconName)));
    // Without a tip of its own the action keeps the one Qt derives from its text.
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    return action;
}

} // namespace

// Null without a document, so each caller tests the result. It is looked up anew at each use
// rather than stored, which keeps it in step with m_document.
CommandExecutor* MainWindow::executor() const
{
    return m_document ? m_document->executor() : nullptr;
}

// Creates the checkable tool actions that the menus and tool bars then share. It has to run before
// setupMenus and setupToolBar, because both add these actions, and they use m_toolGroup or
// m_actPolygon without testing for null.
void MainWindow::setupToolActions()
{
    static const ToolRow rows[] = {
        {&MainWindow::m_actSelect, QT_TR_NOOP("选择"), "select_all", "V",
         QT_TR_NOOP("选择工具 (V)\n框选 / 拖动 / 双击编辑"), MarkView::Select},
        {&MainWindow::m_actRect, QT_TR_NOOP("方框"), "rectangle", "R",
         QT_TR_NOOP("画方框 (R)\n两次点击定对角；Shift 画正方形"), MarkView::Rect},
        {&MainWindow::m_actEllipse, QT_TR_NOOP("圆"), "ellipse", "O",
         QT_TR_NOOP("画圆 (O)\n点击定圆心，再次点击定半径"), MarkView::Ellipse},
        {&MainWindow::m_actLine, QT_TR_NOOP("直线"), "line", "L", QT_TR_NOOP("画直线 (L)\n两次点击；Shift 水平/垂直"),
         MarkView::Line},
        {&MainWindow::m_actPolyline, QT_TR_NOOP("多段线"), "polyline", "P",
         QT_TR_NOOP("画多段线 (P)\n点击起点，逐点延伸，右键结束"), MarkView::Polyline},
        {&MainWindow::m_actPolygon, QT_TR_NOOP("多边形"), "polygon", "G",
         QT_TR_NOOP("画多边形 (G)\n两次点击定对角；Shift 画正多边形\n边数可在绘图工具栏右侧调整"), MarkView::Polygon},
        {&MainWindow::m_actBezier, QT_TR_NOOP("贝塞尔"), "spline", "S",
         QT_TR_NOOP("画贝塞尔曲线 (S)\n逐点点击放锚点\n双击 / Enter 结束\n点击首锚点闭合"), MarkView::Bezier},
        {&MainWindow::m_actRotateAround, QT_TR_NOOP("绕点旋转"), "rotate_around", "Q",
         QT_TR_NOOP("绕任意点旋转 (Q)\n点击定中心，再次点击定角度\nShift 吸附 15°；右键取消"), MarkView::RotateAround},
        {&MainWindow::m_actText, QT_TR_NOOP("文字"), "text", "T", QT_TR_NOOP("放文字 (T)\n点击位置后弹出文字设置"),
         MarkView::Text},
        {&MainWindow::m_actTrim, QT_TR_NOOP("裁剪"), "trim", "X", QT_TR_NOOP("裁剪工具 (X)\n点击相交的线段进行裁剪"),
         MarkView::Trim},
        {&MainWindow::m_actBarcode, QT_TR_NOOP("条码"), "barcode", "B",
         QT_TR_NOOP("绘制条码 (B)\n点击位置后弹出条码设置"), MarkView::Barcode},
        {&MainWindow::m_actIoOutput, QT_TR_NOOP("输出"), "outport_1", "J", QT_TR_NOOP("绘制输出口"), MarkView::Select},
        {&MainWindow::m_actIoWaitInput, QT_TR_NOOP("输入"), "inport_1", "K", QT_TR_NOOP("绘制等待输入口"),
         MarkView::Select},
        {&MainWindow::m_actTimer, QT_TR_NOOP("延时"), "timer_1", "D", QT_TR_NOOP("绘制延时"), MarkView::Select},
        {&MainWindow::m_actMeasure, QT_TR_NOOP("测量"), "measure", "Ctrl+M",
         QT_TR_NOOP("测量两点距离 (Ctrl+M)\n点击起点→移动→点击终点\nShift 正交；右键取消"), MarkView::Measure},
        {&MainWindow::m_actZoomWindow, QT_TR_NOOP("框选缩放"), "zoom_window", "Z",
         QT_TR_NOOP("框选缩放 (Z)\n拖动框选矩形区域，视图缩放至该区域\nEsc / 右键：取消"), MarkView::ZoomWindow},
    };

    m_toolGroup = new QActionGroup(this);
    // At most one tool is checked; checking another releases the first, so no code here unchecks a
    // tool by hand.
    m_toolGroup->setExclusive(true);
    for (const ToolRow& row : rows) {
        auto* action = new QAction(tr(row.text), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setToolTip(tr(row.tip));
        action->setIcon(icon(QString::fromLatin1(row.icon)));
        // The mode is stored in the action as an int, which is how syncToolActionToView finds the
        // action that belongs to the view's mode.
        action->setData(int(row.mode));
        m_toolGroup->addAction(action);
        const MarkView::ToolMode mode = row.mode;
        // Connected to triggered, which a user's click or shortcut emits but setChecked does not.
        // The sync below can therefore check actions without setting the tool mode again.
        connect(action, &QAction::triggered, this, [this, mode] {
            if (m_view)
                m_view->setToolMode(mode);
            // The click has already checked this action, but the view may not have taken the mode;
            // the sync then moves the check back to the tool that is really active.
            syncToolActionToView();
        });
        this->*row.member = action;
    }
    m_actSelect->setChecked(true);
}

// Carries the state from the view to the buttons: the view's tool mode is the truth and the
// checked action follows it.
void MainWindow::syncToolActionToView()
{
    if (!m_view || !m_toolGroup)
        return;
    const int mode = int(m_view->toolMode());
    const QAction* checked = m_toolGroup->checkedAction();
    // A checked action that carries the right mode is left alone, even if others share that mode.
    // With the output entry checked and the view in Select, the check stays where it is.
    if (checked && checked->data().toInt() == mode)
        return;
    // Several actions carry Select, so the select tool is named directly and does not depend on
    // the order of the search below.
    if (mode == int(MarkView::Select)) {
        m_actSelect->setChecked(true);
        return;
    }
    // A mode that no action carries leaves the present check as it is.
    for (QAction* action : m_toolGroup->actions()) {
        if (action->data().toInt() == mode) {
            action->setChecked(true);
            return;
        }
    }
}

// True when the view is locked although the coordinator is not the one locking the interface.
// While the coordinator holds its own lock this is false, so the gate built on it lets the
// shortcuts through and the handlers themselves have to decide.
bool MainWindow::uiLockedOutsideMarking() const
{
    return m_view && m_view->isUiLockedDuringMark() && !(m_coordinator && m_coordinator->isUiLocked());
}

// Builds the whole menu bar and keeps in members the entries that other methods need again. It
// uses the actions of setupToolActions and creates the edit actions that setupToolBar puts on the
// main bar, so it runs between those two.
void MainWindow::setupMenus()
{
    CommandExecutor* ex = executor();
    // Without a stack the undo and redo entries are still created, but their enabled state and
    // texts do not follow any history.
    QUndoStack* stack = ex ? ex->undoStack() : nullptr;
    QMenuBar* bar = menuBar();

    // ---- File ----
    QMenu* file = bar->addMenu(tr("文件(&F)"));
    // Open, the two imports, Save, Save As and Close are created and kept in members; this method
    // does not connect their triggered signals, in contrast to the entries after them.
    m_actionOpen = addEntry(file, tr("打开(&O)..."), "open");
    // Takes the platform's standard key bindings, which may be more than one, instead of a fixed
    // key.
    m_actionOpen->setShortcuts(QKeySequence::Open);
    m_actionImportImage = addEntry(file, tr("导入位图(&I)..."), "import_image");
    m_actionImportCad = addEntry(file, tr("导入 CAD 文件(&C)..."), "import_cad",
                                 tr("导入 CAD / 矢量图形文件\n支持 .plt / .hpgl / .hgl / .dxf / .dwg"));
    QAction* importFont =
        addEntry(file, tr("导入字库(&F)..."), nullptr,
                 tr("导入 JSF / SHX / STF 等字库文件\n请确保您已获得该字库的合法使用许可。"));
    connect(importFont, &QAction::triggered, this, &MainWindow::onActionImportFont);
    file->addSeparator();
    m_actionSave = addEntry(file, tr("保存(&S)"), "save");
    m_actionSave->setShortcuts(QKeySequence::Save);
    m_actionSaveAs = addEntry(file, tr("另存为(&A)..."), "save_as");
    m_actionSaveAs->setShortcuts(QKeySequence::SaveAs);
    m_actionCloseFile = addEntry(file, tr("关闭文件(&W)"), "close");
    m_actionCloseFile->setShortcuts(QKeySequence::Close);
    // Enabled with the CAD importer (setCadImportServices).
    m_cadImportActions << m_actionImportCad;
    file->addSeparator();
    QAction* quit = addEntry(file, tr("退出(&X)"), "exit");
    quit->setShortcuts(QKeySequence::Quit);
    // Goes through the window's close event, just as the title bar's close button does, so
    // whatever is asked on closing is asked here too.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addSeparator();
    m_recentMenu = file->addMenu(icon(QStringLiteral("open")), tr("最近打开(&R)"));
    rebuildRecentMenu();

    // ---- Edit ----
    QMenu* edit = bar->addMenu(tr("编辑(&E)"));
    m_undoAction = new QAction(tr("撤销"), this);
    m_undoAction->setShortcuts(QKeySequence::Undo);
    m_undoAction->setIcon(icon(QStringLiteral("undo")));
    m_redoAction = new QAction(tr("重做"), this);
    m_redoAction->setShortcuts(QKeySequence::Redo);
    m_redoAction->setIcon(icon(QStringLiteral("redo")));
    // Looks the executor up when it is triggered, so an undo without a document does nothing.
    connect(m_undoAction, &QAction::triggered, this, [this] {
        if (CommandExecutor* e = executor())
            e->undo();
    });
    connect(m_redoAction, &QAction::triggered, this, [this] {
        if (CommandExecutor* e = executor())
            e->redo();
    });
    // Puts the name of the next step behind the word: a command text of "导入 DXF" gives "撤销 导入
    // DXF". With no text, the plain word stands alone.
    const auto undoText = [this](const QString& text) {
        m_undoAction->setText(text.isEmpty() ? tr("撤销") : tr("撤销 %1").arg(text));
    };
    const auto redoText = [this](const QString& text) {
        m_redoAction->setText(text.isEmpty() ? tr("重做") : tr("重做 %1").arg(text));
    };
    if (stack) {
        // The stack's signals report changes only, so the present state is taken over once before
        // they are connected.
        m_undoAction->setEnabled(stack->canUndo());
        m_redoAction->setEnabled(stack->canRedo());
        undoText(stack->undoText());
        redoText(stack->redoText());
        connect(stack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
        connect(stack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
        connect(stack, &QUndoStack::undoTextChanged, this, undoText);
        connect(stack, &QUndoStack::redoTextChanged, this, redoText);
    }
    edit->addAction(m_undoAction);
    edit->addAction(m_redoAction);
    edit->addSeparator();
    m_copyAction = addEntry(edit, tr("复制(&C)"), "copy");
    m_copyAction->setShortcuts(QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, &MainWindow::onActionCopy);
    m_pasteAction = addEntry(edit, tr("粘贴(&V)"), "paste");
    m_pasteAction->setShortcuts(QKeySequence::Paste);
    connect(m_pasteAction, &QAction::triggered, this, &MainWindow::onActionPaste);
    edit->addSeparator();
    m_deleteAction = addEntry(edit, tr("删除(&D)"), "delete");
    m_deleteAction->setShortcuts(QKeySequence::Delete);
    connect(m_deleteAction, &QAction::triggered, this, &MainWindow::onActionDelete);
    edit->addSeparator();
    m_groupAction = addEntry(edit, tr("组合(&G)"), "group", tr("组合选中对象 (Ctrl+G)"));
    m_groupAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    connect(m_groupAction, &QAction::triggered, this, &MainWindow::onActionGroup);
    m_ungroupAction = addEntry(edit, tr("打散(&U)"), "ungroup", tr("打散选中的组合 (Ctrl+Shift+G)"));
    m_ungroupAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    connect(m_ungroupAction, &QAction::triggered, this, &MainWindow::onActionUngroup);
    edit->addSeparator();
    m_arrayAction = addEntry(edit, tr("阵列(&A)..."), "array", tr("对选中对象做矩形或环形阵列 (Ctrl+Shift+A)"));
    m_arrayAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    connect(m_arrayAction, &QAction::triggered, this, &MainWindow::onActionArray);
    edit->addSeparator();
    // The same action object as in the tool bar and the tool group, so its checked state agrees in
    // each place.
    edit->addAction(m_actTrim);
    edit->addSeparator();
    m_weldAction = addEntry(edit, tr("图形焊接(&W)"), "weld",
                            tr("将选中的多个图形按「焊接容差」合并为一个图形\n容差位置：设置 → 加工精度 → 焊接\n"
                               "建议先调整容差再执行，避免焊接失败"));
    connect(m_weldAction, &QAction::triggered, this, &MainWindow::onActionWeld);
    edit->addSeparator();
    m_centerAction = addEntry(edit, tr("居中(&N)"), "center",
                              tr("把选中对象的整体几何中心移到原点 (0, 0) (Ctrl+Shift+C)"));
    m_centerAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    connect(m_centerAction, &QAction::triggered, this, &MainWindow::onActionCenter);
    m_mirrorAction = addEntry(edit, tr("镜像复制(&M)"), "mirror", tr("关于指定直线镜像并保留原对象"));
    connect(m_mirrorAction, &QAction::triggered, this, &MainWindow::onActionMirror);
    m_convertToPolylineAction = addEntry(edit, tr("转多段线(&P)"), "convert_polyline",
                                         tr("将选中的文字、条码等对象打散为可微调节点的多段线"));
    connect(m_convertToPolylineAction, &QAction::triggered, this, &MainWindow::onActionConvertToShape);
    m_extractFillAction = addEntry(edit, tr("提取填充(&F)"), "extract_fill",
                                   tr("将选中对象的填充线剥离成一个独立的组合对象，方便单独调整节点或顺序"));
    connect(m_extractFillAction, &QAction::triggered, this, &MainWindow::onActionExtractFill);
    // One gate object watches all the editing entries and the tools. It asks
    // uiLockedOutsideMarking at each key press, and the window owns it.
    auto* gate = new ShortcutGate([this] { return uiLockedOutsideMarking(); }, this);
    // Covers the entries the Edit menu has at this point, so an entry added to it later needs the
    // filter installed separately.
    for (QAction* action : edit->actions())
        action->installEventFilter(gate);
    // The trim tool is in both lists. Installing the same filter object twice does not make it run
    // twice; Qt just moves it to the front.
    for (QAction* action : m_toolGroup->actions())
        action->installEventFilter(gate);

    // ---- Tools ----
    QMenu* tools = bar->addMenu(tr("工具(&T)"));
    tools->addAction(m_actSelect);
    tools->addSeparator();
    for (QAction* action : {m_actRect, m_actEllipse, m_actLine, m_actPolyline, m_actPolygon, m_actBezier,
                            m_actRotateAround, m_actText, m_actBarcode})
        tools->addAction(action);
    tools->addSeparator();
    tools->addAction(m_actMeasure);
    tools->addAction(m_actZoomWindow);
    tools->addSeparator();
    // Replaces the short tips from the tool table with fuller ones. The tool bar shows them too,
    // since it uses the same action objects.
    m_actIoOutput->setToolTip(tr("在文档中插入 IO 输出口命令\n打标时按顺序输出指定端口电平"));
    m_actIoWaitInput->setToolTip(tr("在文档中插入等待输入口命令\n打标时阻塞等待指定端口达到目标电平\n等待期间激光关闭"));
    m_actTimer->setToolTip(tr("在文档中插入延时命令\n打标时阻塞 delay_ms 毫秒\n"));
    // A second slot for these actions. The one from setupToolActions was connected earlier and so
    // runs first: the view is in the select mode by the time the insert handler is called.
    connect(m_actIoOutput, &QAction::triggered, this, &MainWindow::onInsertIoOutput);
    connect(m_actIoWaitInput, &QAction::triggered, this, &MainWindow::onInsertIoWaitInput);
    connect(m_actTimer, &QAction::triggered, this, &MainWindow::onInsertMarkTimer);
    tools->addAction(m_actIoOutput);
    tools->addAction(m_actIoWaitInput);
    tools->addAction(m_actTimer);
    QAction* numberingSources = addEntry(tools, tr("跳号数据源管理..."), "numbering",
                                         tr("管理跳号使用的数据源\n（本地计数器 / 串口 / 网络等）"));
    connect(numberingSources, &QAction::triggered, this, &MainWindow::onManageNumberingSources);
    QAction* vtsMigrate = addEntry(tools, tr("迁移跳号到 vts 源(&V)"));
    connect(vtsMigrate, &QAction::triggered, this, &MainWindow::onActionVtsMigrate);
    QAction* vtsRebuild = addEntry(tools, tr("重建缺失跳号源(&B)"));
    connect(vtsRebuild, &QAction::triggered, this, &MainWindow::onActionVtsRebuild);
    QAction* playOrder = addEntry(tools, tr("播放打标顺序(&P)"), "play_order",
                                  tr("依次高亮每个对象，展示打标顺序 (Ctrl+P)\n再按一次：停止"));
    playOrder->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    // The view is tested at the time of the click, so the entry exists but does nothing without
    // one.
    connect(playOrder, &QAction::triggered, this, [this] {
        if (m_view)
            m_view->startMarkOrderAnimation();
    });

    // ---- View ----
    QMenu* view = bar->addMenu(tr("视图(&V)"));
    QAction* zoomIn = addEntry(view, tr("放大(&I)"), "zoom_in");
    zoomIn->setShortcuts(QKeySequence::ZoomIn);
    QAction* zoomOut = addEntry(view, tr("缩小(&O)"), "zoom_out");
    zoomOut->setShortcuts(QKeySequence::ZoomOut);
    QAction* fit = addEntry(view, tr("适应窗口(&F)"), "zoom_extents");
    QAction* reset = addEntry(view, tr("重置视图(&R)"), "reset_view");
    // Without a view the four entries still appear, but have no effect.
    if (m_view) {
        connect(zoomIn, &QAction::triggered, m_view, &MarkView::zoomIn);
        connect(zoomOut, &QAction::triggered, m_view, &MarkView::zoomOut);
        connect(fit, &QAction::triggered, m_view, &MarkView::zoomToFit);
        connect(reset, &QAction::triggered, m_view, &MarkView::resetZoom);
    }
    view->addSeparator();
    QAction* grid = addEntry(view, tr("显示网格(&G)"), "grid");
    grid->setCheckable(true);
    // The box takes the scene's present state before the connection is made, so setting it up does
    // not write back to the scene.
    grid->setChecked(m_scene && m_scene->isGridVisible());
    if (m_scene)
        connect(grid, &QAction::toggled, m_scene, &MarkScene::setGridVisible);
    view->addSeparator();
    QAction* galvo = addEntry(view, tr("显示振镜位置(&L)"), "galva_position", tr("在状态栏最右显示振镜当前位置"));
    galvo->setCheckable(true);
    galvo->setChecked(true);
    // The label is looked up when the box is toggled, so it may be created after the menu.
    // Checking the entry above happens before this connection and therefore does not show or hide
    // anything.
    connect(galvo, &QAction::toggled, this, [this](bool on) {
        if (m_galvoPosLabel)
            m_galvoPosLabel->setVisible(on);
    });
    view->addSeparator();
    // Reading and writing go to different classes: the state is read from the scene's snap engine,
    // but changes are made through the scene. A new row needs both functions.
    struct SnapRow
    {
        const char* text;
        const char* icon;
        const char* tip;
        bool (SnapEngine::*get)() const;
        void (MarkScene::*set)(bool);
    };
    static const SnapRow snaps[] = {
        {QT_TR_NOOP("端点捕捉(&E)"), "snap_endpoint", QT_TR_NOOP("绘制时自动吸附到已有对象的端点/顶点"),
         &SnapEngine::endpointEnabled, &MarkScene::setSnapEndpointEnabled},
        {QT_TR_NOOP("网格捕捉(&S)"), "snap_grid", QT_TR_NOOP("绘制时自动吸附到最近网格交点"),
         &SnapEngine::gridEnabled, &MarkScene::setSnapGridEnabled},
        {QT_TR_NOOP("中心捕捉(&C)"), "snap_center",
         QT_TR_NOOP("绘制时自动吸附到对象的几何中心\n（圆/椭圆的圆心、矩形的中心、线段的中点）"),
         &SnapEngine::centerEnabled, &MarkScene::setSnapCenterEnabled},
    };
    for (const SnapRow& row : snaps) {
        QAction* snap = addEntry(view, tr(row.text), row.icon, tr(row.tip));
        snap->setCheckable(true);
        if (m_scene) {
            // The extra parentheses are needed, because the call binds tighter than the member
            // pointer operator. The state is read before the connection below, so the first
            // setChecked does not call the setter.
            snap->setChecked((m_scene->snapEngine().*row.get)());
            // The member pointer is copied so that the lambda carries it by value and does not
            // refer to the table row.
            const auto set = row.set;
            connect(snap, &QAction::toggled, this, [this, set](bool on) { (m_scene->*set)(on); });
        }
    }
    view->addSeparator();
    QAction* resetLayout =
        addEntry(view, tr("重置界面布局(&Y)"), "reset_view", tr("将面板宽度、浮动状态恢复为系统默认"));
    connect(resetLayout, &QAction::triggered, this, &MainWindow::onActionResetLayout);

    // ---- Settings ----
    m_settingsMenu = bar->addMenu(tr("设置(&S)"));
    // This menu is held in a member because connectSettingsMenuLock disables it as a whole while
    // the controller is working.
    QAction* numbering = addEntry(m_settingsMenu, tr("跳号数据(&N)..."), nullptr,
                                  tr("打开跳号数据源管理（本地计数器 / vts 源 / 串口 / 网络）"));
    connect(numbering, &QAction::triggered, this, &MainWindow::onManageNumberingSources);
    QAction* fonts = addEntry(m_settingsMenu, tr("字库管理(&F)..."), nullptr,
                              tr("查看已导入的字库（单线字库 / TTF），可导入、移除"));
    connect(fonts, &QAction::triggered, this, &MainWindow::onActionFontManager);
    QAction* circle = addEntry(m_settingsMenu, tr("圆精度...(&C)"), "circle_precision",
                               tr("设置圆/椭圆由多少段折线组成\n0 = 使用 Qt 内置曲线（最平滑）\nN > 0 = N 段折线近似"));
    connect(circle, &QAction::triggered, this, &MainWindow::onActionCirclePrecision);
    QAction* path = addEntry(m_settingsMenu, tr("加工精度...(&P)"), "path_precision",
                             tr("设置矢量路径与填充路径的加工精度参数\n含短段合并规则与拐角延时触发条件\n"
                                "影响打标/模拟时的路径生成，不改动原始数据"));
    connect(path, &QAction::triggered, this, &MainWindow::onActionPathPrecision);
    m_settingsMenu->addSeparator();
    QAction* network = addEntry(m_settingsMenu, tr("网络连接...(&T)"), "network",
                                tr("设置本地绑定网卡和控制卡 IP/端口\n多网卡场景下必须选择正确的本地网卡"));
    connect(network, &QAction::triggered, this, &MainWindow::onActionNetworkSettings);
    m_settingsMenu->addSeparator();
    QAction* laser = addEntry(m_settingsMenu, tr("激光器设置...(&L)"), "laser",
                              tr("选择下位机连接的激光器类型\n保存后下次连接自动生效"));
    connect(laser, &QAction::triggered, this, &MainWindow::onActionLaserSettings);
    m_settingsMenu->addSeparator();
    QAction* io = addEntry(m_settingsMenu, tr("IO 口设置...(&I)"), "io_port",
                           tr("查看输入口 / 输出回读状态\n设置 16 路输出口"));
    connect(io, &QAction::triggered, this, &MainWindow::onActionIoSettings);
    m_settingsMenu->addSeparator();
    QAction* fieldSize = addEntry(m_settingsMenu, tr("打标幅面...(&A)"), "field_size",
                                  tr("设置打标幅面的宽度与高度\n保存后立即生效"));
    connect(fieldSize, &QAction::triggered, this, &MainWindow::onActionFieldSize);
    m_settingsMenu->addSeparator();
    QAction* serialLaser = addEntry(m_settingsMenu, tr("激光器监控串口...(&M)"), "serial_laser",
                                    tr("配置用于监控激光器状态的串口\n（读取激光器状态回读信息）"));
    connect(serialLaser, &QAction::triggered, this, &MainWindow::onActionLaserMonitorSerialSettings);
    QAction* serialGeneral = addEntry(m_settingsMenu, tr("通用串口...(&G)"), "serial_general",
                                      tr("配置用于外部数据交换的通用串口\n（如跳号数据源、PLC 通信等）"));
    connect(serialGeneral, &QAction::triggered, this, &MainWindow::onActionGeneralSerialSettings);
    m_settingsMenu->addSeparator();
    QAction* advanced = addEntry(m_settingsMenu, tr("高级设置..."), "advanced", tr("打标控制、调试等高级选项"));
    connect(advanced, &QAction::triggered, this, &MainWindow::onActionAdvancedSettings);
    m_settingsMenu->addSeparator();
    QMenu* language = m_settingsMenu->addMenu(tr("语言(&U)"));
    auto* languages = new QActionGroup(this);
    languages->setExclusive(true);
    // The stored setting is brought into the form of the codes below before it is compared.
    // onLanguageChosen does the same, so both agree on which language is the present one.
    const QString current = TranslationManager::normalizeSetting(AppSettings::instance()->uiLanguage());
    // The two language names are not passed through tr(), so they read the same whatever language
    // the interface is in. The codes are what gets stored.
    const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("auto"), TranslationManager::displayName(QStringLiteral("auto"))},
        {QStringLiteral("zh_CN"), QStringLiteral("简体中文")},
        {QStringLiteral("en_US"), QStringLiteral("English")},
    };
    for (const auto& [code, label] : choices) {
        QAction* entry = language->addAction(label);
        entry->setCheckable(true);
        entry->setData(code);
        entry->setChecked(code == current);
        languages->addAction(entry);
        // The code is copied into a capture of its own, since before C++20 a structured binding
        // cannot be captured as such. Connecting to triggered means that the setChecked above does
        // not count as a choice.
        connect(entry, &QAction::triggered, this, [this, code = code] { onLanguageChosen(code); });
    }

    // ---- Monitor ----
    QMenu* monitor = bar->addMenu(tr("监控(&M)"));
    QAction* nuv = addEntry(monitor, QStringLiteral("nuv_mopa_laser"), "nuv_monitor",
                            tr("打开 NUV_MOPA 激光器实时监控助手"));
    connect(nuv, &QAction::triggered, this, &MainWindow::onActionNuvMonitor);

    // ---- Help ----
    QMenu* help = bar->addMenu(tr("帮助(&H)"));
    connect(addEntry(help, tr("绘图指南(&D)"), nullptr, tr("打开绘图指南：构图、圆弧字、排线/填充、双码、QA")),
            &QAction::triggered, this, &MainWindow::onActionDrawingGuide);
    connect(addEntry(help, tr("工艺调节指南(&P)"), nullptr,
                     tr("打开工艺调节指南：材料、波长、功率/速度、填充、试打与质量")),
            &QAction::triggered, this, &MainWindow::onActionProcessGuide);
    help->addSeparator();
    connect(addEntry(help, tr("关于(&A)"), "properties"), &QAction::triggered, this, &MainWindow::onActionAbout);

    // ---- outside the menus ----
    auto* backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), this);
    backspace->setContext(Qt::WindowShortcut);
    connect(backspace, &QShortcut::activated, this, &MainWindow::onActionDelete);
    // A QShortcut receives the same kind of event as an action, so the gate can hold it back in
    // the same way. Without this, Backspace would still delete while the Delete key is refused.
    backspace->installEventFilter(gate);
    // Connected by the debug panel set-up.
    m_debugPanelAction = new QAction(this);
    m_debugPanelAction->setCheckable(true);
    // Set while nothing here is connected to it, so the stored setting is shown without being
    // acted on at this point.
    m_debugPanelAction->setChecked(AppSettings::instance()->showDebugPanel());
    m_debugPanelAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    m_debugPanelAction->setShortcutContext(Qt::WindowShortcut);
    m_debugPanelAction->setIcon(icon(QStringLiteral("debug_panel")));
    // The action is in no menu or tool bar here; adding it to the window itself is what makes its
    // shortcut work.
    addAction(m_debugPanelAction);
}

// Builds the main, auxiliary and left drawing bars from the actions made before. It needs
// setupToolActions and setupMenus to have run: the undo and redo actions are used without a test.
void MainWindow::setupToolBar()
{
    QToolBar* main = addToolBar(tr("主工具栏"));
    // Qt saves and restores a bar's place by its object name, so renaming one makes its entry in a
    // saved layout useless. The names must also differ from each other.
    main->setObjectName(QStringLiteral("MainToolBar"));
    main->setMovable(false);
    main->setIconSize(kToolBarIconSize);

    // The slot is a pointer to a window method, so the rows can be connected in one loop.
    struct FileRow
    {
        const char* icon;
        const char* text;
        const char* tip;
        void (MainWindow::*slot)();
    };
    static const FileRow files[] = {
        {"new", QT_TR_NOOP("新建"), QT_TR_NOOP("新建文档 (Ctrl+N)"), &MainWindow::onActionNew},
        {"open", QT_TR_NOOP("打开"), QT_TR_NOOP("打开文件 (Ctrl+O)"), &MainWindow::onActionOpen},
        {"save", QT_TR_NOOP("保存"), QT_TR_NOOP("保存 (Ctrl+S)"), &MainWindow::onActionSave},
        {"import_image", QT_TR_NOOP("导入位图"), QT_TR_NOOP("导入位图文件\n支持 PNG/JPG/BMP/GIF/TIFF"),
         &MainWindow::onActionImportImage},
        {"import_cad", QT_TR_NOOP("导入CAD"), QT_TR_NOOP("导入 CAD 矢量文件\n支持 PLT / DXF / SVG / Gerber / DST"),
         &MainWindow::onActionImportCad},
    };
    for (const FileRow& row : files) {
        // These are new actions, separate from the menu entries of the same name. They carry no
        // shortcut of their own, and enabling or disabling a menu entry does not reach them.
        QAction* action = main->addAction(icon(QString::fromLatin1(row.icon)), tr(row.text));
        action->setToolTip(tr(row.tip));
        connect(action, &QAction::triggered, this, row.slot);
        // The CAD button joins the menu entry in the list that setCadImportServices goes through,
        // so that both change together.
        if (row.slot == &MainWindow::onActionImportCad)
            m_cadImportActions << action;
    }
    main->addSeparator();

    m_undoAction->setIcon(icon(QStringLiteral("undo")));
    m_redoAction->setIcon(icon(QStringLiteral("redo")));
    for (QAction* action : {m_undoAction, m_redoAction, m_copyAction, m_pasteAction})
        main->addAction(action);
    QAction* remove = main->addAction(icon(QStringLiteral("delete")), tr("删除"));
    remove->setToolTip(tr("删除选中对象 (Delete)"));
    connect(remove, &QAction::triggered, this, &MainWindow::onActionDelete);
    main->addSeparator();

    // A null icon name means that the action keeps the icon it has, as the two tools do that got
    // theirs in setupToolActions.
    const QList<QPair<QAction*, const char*>> objectActions = {
        {m_groupAction, "group"},   {m_ungroupAction, "ungroup"}, {m_arrayAction, "array"},
        {m_centerAction, "center"}, {m_mirrorAction, "mirror"},   {m_actRotateAround, nullptr},
        {m_convertToPolylineAction, "convert_polyline"},          {m_extractFillAction, "extract_fill"},
        {m_weldAction, "weld"},     {m_actTrim, nullptr},
    };
    for (const auto& [action, iconName] : objectActions) {
        if (!action)
            continue;
        if (iconName)
            action->setIcon(icon(QString::fromLatin1(iconName)));
        main->addAction(action);
    }
    main->addSeparator();

    struct Zoom
    {
        const char* icon;
        const char* text;
        const char* tip;
        void (MarkView::*slot)();
    };
    static const Zoom zooms[] = {
        {"zoom_in", QT_TR_NOOP("放大"), QT_TR_NOOP("放大 (Ctrl++)"), &MarkView::zoomIn},
        {"zoom_out", QT_TR_NOOP("缩小"), QT_TR_NOOP("缩小 (Ctrl+-)"), &MarkView::zoomOut},
        {"zoom_extents", QT_TR_NOOP("适应"), QT_TR_NOOP("缩放到适应窗口"), &MarkView::zoomToFit},
        {"reset_view", QT_TR_NOOP("重置"), QT_TR_NOOP("重置视图 (100%)"), &MarkView::resetZoom},
    };
    for (const Zoom& row : zooms) {
        QAction* action = main->addAction(icon(QString::fromLatin1(row.icon)), tr(row.text));
        action->setToolTip(tr(row.tip));
        // The buttons are made in any case, but without a view they are not connected.
        if (m_view)
            connect(action, &QAction::triggered, m_view, row.slot);
    }
    main->addAction(m_actZoomWindow);
    main->addSeparator();

    // The bar is made the parent on purpose: fitTopToolBars finds the main bar again through this
    // widget's parent.
    m_polygonSidesWidget = new QWidget(main);
    auto* layout = new QHBoxLayout(m_polygonSidesWidget);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(tr("边数:"), m_polygonSidesWidget));
    m_polygonSidesSpin = new QSpinBox(m_polygonSidesWidget);
    // The range is set before the value, so a stored number outside it is pulled in: 2 becomes 3
    // and 2000 becomes 1024. The value is also set before the connection below, so start-up does
    // not write it back to the settings.
    m_polygonSidesSpin->setRange(3, 1024);
    m_polygonSidesSpin->setFixedWidth(72);
    m_polygonSidesSpin->setToolTip(tr("绘制多边形的边数 (3~1024)"));
    m_polygonSidesSpin->setValue(AppSettings::instance()->polygonSides());
    layout->addWidget(m_polygonSidesSpin);
    // A tool bar lays its widgets out by their actions' visibility, but a
    // widget hidden before the first show must be hidden itself too.
    QAction* sides = main->addWidget(m_polygonSidesWidget);
    // Each change is stored at once and needs no confirmation. The lambda uses the settings
    // singleton alone and captures nothing.
    connect(m_polygonSidesSpin, &QSpinBox::valueChanged, this,
            [](int n) { AppSettings::instance()->setPolygonSides(n); });
    const auto showSides = [this, sides](bool on) {
        sides->setVisible(on);
        m_polygonSidesWidget->setVisible(on);
    };
    // Connected to toggled and not to triggered, so the field also follows when
    // syncToolActionToView changes the tool or when the group unchecks the polygon.
    connect(m_actPolygon, &QAction::toggled, this, showSides);
    // Called once by hand, because no toggle has been reported yet; with the select tool checked
    // at start this hides the field.
    showSides(m_actPolygon->isChecked());

    QToolBar* aux = addToolBar(tr("辅助工具栏"));
    aux->setObjectName(QStringLiteral("DrawToolBar"));
    aux->setMovable(false);
    aux->setIconSize(kToolBarIconSize);
    aux->addAction(m_actMeasure);

    // Created directly and then added to the left area, while addToolBar with a title would place
    // it at the top. It is kept in a member because onActionResetLayout puts it back on that side.
    m_drawToolBarLeft = new QToolBar(tr("绘图工具栏"), this);
    m_drawToolBarLeft->setObjectName(QStringLiteral("DrawToolBarLeft"));
    m_drawToolBarLeft->setMovable(false);
    m_drawToolBarLeft->setFloatable(false);
    m_drawToolBarLeft->setIconSize(kToolBarIconSize);
    m_drawToolBarLeft->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* action : {m_actSelect, m_actRect, m_actEllipse, m_actLine, m_actPolyline, m_actPolygon,
                            m_actBezier, m_actText, m_actBarcode, m_actIoOutput, m_actIoWaitInput, m_actTimer}) {
        // A null action is passed over, so the bar is built from those that exist.
        if (action)
            m_drawToolBarLeft->addAction(action);
    }
    addToolBar(Qt::LeftToolBarArea, m_drawToolBarLeft);

    for (QToolBar* bar : {main, aux, m_drawToolBarLeft})
        bar->setStyleSheet(QString::fromLatin1(kToolButtonStyle));
}

// Adds the align and distribute buttons from one table. Their handlers take the selection at the
// time of the click and report if too few objects are selected.
void MainWindow::setupAlignToolBar()
{
    QToolBar* bar = addToolBar(tr("对齐/分布"));
    bar->setObjectName(QStringLiteral("AlignToolBar"));
    bar->setMovable(false);
    bar->setIconSize(kToolBarIconSize);

    struct AlignRow
    {
        const char* text;
        const char* icon;
        const char* tip;
        int mode; // AlignMode, or DistributeMode when distributing
        // Tells which of the two enums the mode belongs to. The plain int does not show it, so a
        // wrong flag would send an align value to distributeSelection.
        bool distribute;
    };
    static const AlignRow rows[] = {
        {QT_TR_NOOP("左对齐"), "align_left", QT_TR_NOOP("所有对象左边界对齐"), CommandExecutor::AlignLeft, false},
        {QT_TR_NOOP("水平居中"), "align_hcenter", QT_TR_NOOP("所有对象水平中心对齐"), CommandExecutor::AlignHCenter,
         false},
        {QT_TR_NOOP("右对齐"), "align_right", QT_TR_NOOP("所有对象右边界对齐"), CommandExecutor::AlignRight, false},
        {QT_TR_NOOP("顶对齐"), "align_top", QT_TR_NOOP("所有对象上边界对齐"), CommandExecutor::AlignTop, false},
        {QT_TR_NOOP("垂直居中"), "align_vcenter", QT_TR_NOOP("所有对象垂直中心对齐"), CommandExecutor::AlignVCenter,
         false},
        {QT_TR_NOOP("底对齐"), "align_bottom", QT_TR_NOOP("所有对象下边界对齐"), CommandExecutor::AlignBottom, false},
        {QT_TR_NOOP("水平分布"), "distribute_horizontal", QT_TR_NOOP("水平方向：中心点等距分布"),
         CommandExecutor::DistributeHorizontal, true},
        {QT_TR_NOOP("垂直分布"), "distribute_vertical", QT_TR_NOOP("垂直方向：中心点等距分布"),
         CommandExecutor::DistributeVertical, true},
    };
    int index = 0;
    for (const AlignRow& row : rows) {
        QAction* action = bar->addAction(tr(row.text));
        action->setToolTip(tr(row.tip));
        action->setIcon(icon(QString::fromLatin1(row.icon)));
        const int mode = row.mode;
        // Distributing takes one more argument than aligning; the bar always spaces the objects by
        // their centres.
        if (row.distribute) {
            connect(action, &QAction::triggered, this,
                    [this, mode] { distributeSelection(mode, CommandExecutor::DistributeCentres); });
        } else {
            connect(action, &QAction::triggered, this, [this, mode] { alignSelection(mode); });
        }
        // The count is raised first, so it is the number of the button just added: a separator
        // follows the third and the sixth, which parts horizontal alignment, vertical alignment
        // and distribution. A new row in the table shifts these places.
        if (++index == 3 || index == 6)
            bar->addSeparator();
    }
}

// A tool bar short of room hides its last buttons behind its extension
// button, so the top bars take as many rows as they need. The main bar keeps
// the room of the polygon tool's sides field whether the field shows or not:
// a bar that grows under a field being shown keeps its extension button, and
// choosing a tool never moves the canvas.
void MainWindow::fitTopToolBars()
{
    if (m_polygonSidesWidget) {
        // The cast gives null if the widget ever sits in something other than a tool bar, and the
        // reserve is then skipped.
        if (auto* main = qobject_cast<QToolBar*>(m_polygonSidesWidget->parentWidget())) {
            // The style sheet adds padding and borders to the buttons, so it has to be applied
            // before the size hint is read.
            main->ensurePolished();
            // Tests whether the field was hidden explicitly, which also gives the right answer
            // before the window is shown. With a bar of 900, a field of 120 and a spacing of 4, a
            // hidden field adds 124 to reach 1024; a shown one is already in the hint and adds 0.
            const int sides = m_polygonSidesWidget->isHidden()
                                  ? m_polygonSidesWidget->sizeHint().width() + qMax(main->layout()->spacing(), 0)
                                  : 0;
            main->setMinimumWidth(main->sizeHint().width() + sides);
        }
    }
    // In the order they were added, each bar starts a new row where the row
    // so far has no room for it.
    int row = 0;
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Bars on other sides or switched off take no room at the top, so they do not count
        // towards a row.
        if (toolBarArea(bar) != Qt::TopToolBarArea || bar->isHidden())
            continue;
        bar->ensurePolished();
        const int need = qMax(bar->sizeHint().width(), bar->minimumWidth());
        // In a window 1200 wide, bars of 900, 40 and 300 fill the row to 940, and the third would
        // need 1240, so it starts a new row at 300. The test for row > 0 keeps a single bar wider
        // than the window from being given an empty row above it.
        const bool newRow = row > 0 && row + need > width();
        row = newRow ? need : row + need;
        // A bar whose break already fits is left alone, so calling this again with nothing changed
        // does not disturb the layout.
        if (newRow == toolBarBreak(bar))
            continue;
        if (newRow)
            insertToolBarBreak(bar);
        else
            removeToolBarBreak(bar);
    }
}

// Needs two objects, since a single one has nothing to be aligned with. The mode must be a value
// of AlignMode, as it is cast without a check.
void MainWindow::alignSelection(int mode)
{
    const QList<quint64> ids = selectedObjectIds();
    if (ids.size() < 2) {
        statusBar()->showMessage(tr("请至少选中 2 个对象"), 2000);
        return;
    }
    if (CommandExecutor* ex = executor())
        ex->alignObjects(ids, CommandExecutor::AlignMode(mode));
}

// Needs three objects: with two, both are ends and there is none between them to space out. Both
// numbers are cast to their enums unchecked, so callers must pass values of DistributeMode and
// DistributeSpacing.
void MainWindow::distributeSelection(int mode, int spacing)
{
    const QList<quint64> ids = selectedObjectIds();
    if (ids.size() < 3) {
        statusBar()->showMessage(tr("请至少选中 3 个对象"), 2000);
        return;
    }
    if (CommandExecutor* ex = executor())
        ex->distributeObjects(ids, CommandExecutor::DistributeMode(mode), CommandExecutor::DistributeSpacing(spacing));
}

// Keeps the settings menu disabled while the controller is anything but idle, through a delayed
// check after each change of state.
void MainWindow::connectSettingsMenuLock()
{
    if (!m_controller)
        return;
    // Only a state that still holds 100 ms later locks or unlocks the menu,
    // so short Busy blips (a single command) leave it alone.
    const auto check = [this](MarkController::OperationState state) {
        // The timer carries the state it was started for. If Busy comes at 0 ms and Idle at 40 ms,
        // the check at 100 ms finds Idle instead of Busy and does nothing, and the one at 140 ms
        // confirms Idle. The window as context drops the call if it is destroyed first.
        QTimer::singleShot(100, this, [this, state] {
            // The members are tested again, because this runs later than the signal and they may
            // have changed in between.
            if (!m_settingsMenu || !m_controller || m_controller->operationState() != state)
                return;
            const bool idle = state == MarkController::OperationState::Idle;
            m_settingsMenu->setEnabled(idle);
            m_settingsMenu->setToolTip(idle ? QString() : tr("打标进行中，禁止修改设置"));
        });
    };
    connect(m_controller, &MarkController::operationStateChanged, this, check);
    // A card that is already working when the window opens.
    check(m_controller->operationState());
}

void MainWindow::onLanguageChosen(const QString& code)
{
    AppSettings* settings = AppSettings::instance();
    // Choosing the language already in use ends here, without writing the setting or showing the
    // restart message.
    if (TranslationManager::normalizeSetting(settings->uiLanguage()) == code)
        return;
    settings->setUiLanguage(code);
    Prompts::instance().information(this, tr("界面语言"), tr("界面语言设置已保存，重启程序后生效。"));
}

// Brings the bars and docks back to their places by hand, in the running window, and then sets the
// sizes in a second step once the layout has settled.
void MainWindow::onActionResetLayout()
{
    // Drops the saved layout as well, so that the old arrangement is not restored from it later.
    QSettings().remove(QStringLiteral("MainWindow/windowState"));
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        // These two belong to the left and bottom sides and are put back separately below; in this
        // loop they would end up at the top.
        if (bar == m_drawToolBarLeft || bar == m_processBar)
            continue;
        removeToolBar(bar);
        addToolBar(Qt::TopToolBarArea, bar);
        // removeToolBar also hides the bar, so it has to be shown again after it was added.
        bar->show();
    }
    if (m_processBar) {
        removeToolBar(m_processBar);
        addToolBar(Qt::BottomToolBarArea, m_processBar);
        m_processBar->show();
    }
    // Puts one dock back at its side, first ending its floating state so that it really docks. The
    // visibility is set last and explicitly, whatever it was before; a missing panel is skipped.
    const auto redock = [this](QDockWidget* dock, Qt::DockWidgetArea area, bool visible) {
        if (!dock)
            return;
        dock->setFloating(false);
        addDockWidget(area, dock);
        dock->setVisible(visible);
    };
    redock(m_graphicListPanel, Qt::LeftDockWidgetArea, true);
    redock(m_layerPanel, Qt::RightDockWidgetArea, true);
    if (m_drawToolBarLeft) {
        removeToolBar(m_drawToolBarLeft);
        addToolBar(Qt::LeftToolBarArea, m_drawToolBarLeft);
        m_drawToolBarLeft->show();
    }
    redock(m_debugPanel, Qt::BottomDockWidgetArea, false);
    // Called when the bars are back at the top and visible, because it measures only those and
    // sets the row breaks from their widths.
    fitTopToolBars();
    // The docks were just moved, and their sizes are set after a short delay so that the layout
    // has taken in the move first. If the window is destroyed before then, the call is dropped.
    QTimer::singleShot(100, this, [this] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen an empty size is passed, so forScreen has to cope with that.
        applyDockSizes(WindowSizing::forScreen(screen ? screen->availableGeometry().size() : QSize()));
        // The debug panel was hidden above, so its menu action must not stay checked.
        uncheckDebugPanelActionSilently();
        updateWindowTitle();
    });
}

// Reports the number of objects moved even if it is 0. Failures do not stop the message: they are
// collected in a list and written to the log, one line each.
void MainWindow::onActionVtsMigrate()
{
    QList<QString> errors;
    const int count = VtsStore::instance()->migrateLocal(m_document, &errors);
    statusBar()->showMessage(tr("已迁移 %1 个跳号对象到 vts 源").arg(count), 5000);
    for (const QString& error : errors)
        qWarning().noquote() << "[VtsStore]" << error;
}

// Reports in the same way as the migration: the count in the status bar for five seconds, each
// error as a log line of its own, without a box for the user.
void MainWindow::onActionVtsRebuild()
{
    QList<QString> errors;
    const int count = VtsStore::instance()->rebuildMissing(m_document, &errors);
    statusBar()->showMessage(tr("已重建 %1 个跳号源").arg(count), 5000);
    for (const QString& error : errors)
        qWarning().noquote() << "[VtsStore]" << error;
}
