/*
 * Drives a complete main window through its menus, tool bars, keys and status bar, and checks the
 * effect on the document, the undo stack, the settings, the prompts and the pixels of the view.
 * Tests find entries by their visible text, trigger them or send key presses and clicks, then read
 * the state back from the fixture's Window. Those that send keys or read the visibility of widgets
 * call showActive() first. The settings are made fresh before each test, because some tests write
 * to them and a new window reads from them.
 */
#include "mainwindowfixture.h"

#include "objects/markio.h"
#include "settings/appsettings.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

using AppTest::Window;

namespace {

// Separators read "-", submenus by their title.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    // actions() gives the entries in menu order and includes hidden ones, so a list made here
    // covers those too.
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Pixels of b that differ from a within one pixel of p.
bool changedNear(const QImage& a, const QImage& b, const QPoint& p)
{
    // The block of 3 x 3 pixels absorbs a shift by one pixel from rounding: for p = (10, 10) it
    // spans (9, 9) to (11, 11).
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            // Only the bounds of a are tested, so both images must have the same size. Points
            // outside count as unchanged.
            if (a.rect().contains(q) && a.pixel(q) != b.pixel(q))
                return true;
        }
    }
    return false;
}

QList<QPoint> edgeMidpoints(const QRect& r)
{
    // QRect's right() and bottom() are the last pixels inside it. With left 10 and width 121,
    // right() is 130 and the centre lies at x = 70.
    const QPoint c = r.center();
    return {QPoint(c.x(), r.top()), QPoint(c.x(), r.bottom()), QPoint(r.left(), c.y()), QPoint(r.right(), c.y())};
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row, with init() before each run.
class TestMainWindowToolBars : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppTest::freshSettings(); }

    void toolKeysChooseToolModes_data()
    {
        // Enum values travel as int and are cast back where they are used, so the table needs no
        // metatype for them.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("mode");
        QTest::newRow("R") << int(Qt::Key_R) << 0 << int(MarkView::Rect);
        QTest::newRow("O") << int(Qt::Key_O) << 0 << int(MarkView::Ellipse);
        QTest::newRow("L") << int(Qt::Key_L) << 0 << int(MarkView::Line);
        QTest::newRow("P") << int(Qt::Key_P) << 0 << int(MarkView::Polyline);
        QTest::newRow("G") << int(Qt::Key_G) << 0 << int(MarkView::Polygon);
        QTest::newRow("S") << int(Qt::Key_S) << 0 << int(MarkView::Bezier);
        QTest::newRow("Q") << int(Qt::Key_Q) << 0 << int(MarkView::RotateAround);
        QTest::newRow("T") << int(Qt::Key_T) << 0 << int(MarkView::Text);
        QTest::newRow("X") << int(Qt::Key_X) << 0 << int(MarkView::Trim);
        QTest::newRow("B") << int(Qt::Key_B) << 0 << int(MarkView::Barcode);
        // The one row with a modifier: plain M is not what selects measuring here.
        QTest::newRow("Ctrl+M") << int(Qt::Key_M) << int(Qt::ControlModifier) << int(MarkView::Measure);
        QTest::newRow("Z") << int(Qt::Key_Z) << 0 << int(MarkView::ZoomWindow);
    }
    void toolKeysChooseToolModes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, mode);
        Window w;
        w.showActive();
        QTest::keyClick(w.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(w.view()->toolMode()), mode);
        // V brings the select tool back.
        QTest::keyClick(w.window.get(), Qt::Key_V);
        QCOMPARE(w.view()->toolMode(), MarkView::Select);
        QVERIFY(w.action(QStringLiteral("选择"))->isChecked());
    }

    void selectIsCheckedAndSideBoxHiddenAtStart()
    {
        Window w;
        w.showActive();
        QVERIFY(w.action(QStringLiteral("选择"))->isChecked());
        QSpinBox* spin = w.window->polygonSidesSpin();
        QVERIFY(spin);
        // The tool bar shows the box through its action (the box itself may
        // sit in the overflow menu of a narrow window).
        QWidgetAction* sides = nullptr;
        for (QAction* action : w.window->findChild<QToolBar*>(QStringLiteral("MainToolBar"))->actions()) {
            auto* widgetAction = qobject_cast<QWidgetAction*>(action);
            // The action holds the container around the spin box, not the box itself, so the match
            // goes through the parent widget.
            if (widgetAction && widgetAction->defaultWidget() == spin->parentWidget())
                sides = widgetAction;
        }
        QVERIFY(sides);
        QVERIFY(!sides->isVisible());
        // isVisibleTo() asks whether the box would be visible with the window shown, so it reports
        // hiding below the window, not the state of the window.
        QVERIFY(!spin->isVisibleTo(w.window.get()));
        // Choosing the polygon tool brings the box out, and changing to another drawing tool takes
        // it away again.
        QTest::keyClick(w.window.get(), Qt::Key_G);
        QVERIFY(sides->isVisible());
        QTest::keyClick(w.window.get(), Qt::Key_R);
        QVERIFY(!sides->isVisible());
        QVERIFY(!spin->isVisibleTo(w.window.get()));
    }

    void sideCountIsClampedAndStoredAtOnce_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("stored");
        // The rows sit on both sides of the limits 3 and 1024: 2 is raised to 3, 1024 is kept and
        // 1025 is lowered to 1024.
        QTest::newRow("below") << 2 << 3;
        QTest::newRow("inside") << 7 << 7;
        QTest::newRow("top") << 1024 << 1024;
        QTest::newRow("above") << 1025 << 1024;
    }
    void sideCountIsClampedAndStoredAtOnce()
    {
        QFETCH(int, typed);
        QFETCH(int, stored);
        Window w;
        // QSpinBox limits the value to its range before it reports a change, so box, settings and
        // file must all show the limited number.
        w.window->polygonSidesSpin()->setValue(typed);
        QCOMPARE(w.window->polygonSidesSpin()->value(), stored);
        QCOMPARE(AppSettings::instance()->polygonSides(), stored);
        // Opened by path beside AppSettings, which also fixes the key under which the number is
        // stored. Renaming the key would lose the stored value for users and fails here.
        QSettings file(AppSettings::configFilePath(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("draw/polygonSides")).toInt(), stored);
        // A new window starts from it.
        Window again;
        QCOMPARE(again.window->polygonSidesSpin()->value(), stored);
    }

    void outputButtonInsertsOneStepAndStaysChecked()
    {
        Window w;
        w.showActive();
        // Another layer than 0 is made current, so the 0 checked below shows that the step does
        // not take the current layer.
        w.doc.setCurrentLayer(5);
        auto* left = w.window->findChild<QToolBar*>(QStringLiteral("DrawToolBarLeft"));
        QVERIFY(left);
        QAction* output = w.action(QStringLiteral("输出"));
        // The bar creates the button for the action itself, so it has to be asked for the widget
        // before a real click can be made.
        auto* button = qobject_cast<QToolButton*>(left->widgetForAction(output));
        QVERIFY(button);
        button->click();
        QCOMPARE(w.doc.objects().size(), size_t(1));
        auto* io = dynamic_cast<MarkIO*>(w.doc.objects().front().get());
        QVERIFY(io);
        QCOMPARE(io->kind(), MarkIO::Output);
        QCOMPARE(io->port(), 1);
        QCOMPARE(io->layerId(), quint64(0));
        // The expected place is the middle of what the view shows at the moment, taken in scene
        // coordinates, not a fixed point of the scene.
        const QPointF centre = w.view()->mapToScene(w.view()->viewport()->rect().center());
        QCOMPARE(io->position(), centre);
        // One click makes one undo step.
        QCOMPARE(w.stack()->count(), 1);
        QCOMPARE(w.status(), QStringLiteral("已插入 IO 输出口"));
        // The step is inserted at once and no canvas tool is armed: the entry is checked while the
        // view stays in Select mode.
        QVERIFY(output->isChecked());
        QCOMPARE(w.view()->toolMode(), MarkView::Select);
        // J does the same.
        QTest::keyClick(w.window.get(), Qt::Key_J);
        // The entry was already checked, yet the key inserts a second step, so the checked state
        // does not block a repeat.
        QCOMPARE(w.doc.objects().size(), size_t(2));
    }

    void menusHoldTheirEntriesInOrder()
    {
        Window w;
        QStringList titles;
        for (const QAction* action : w.window->menuBar()->actions())
            titles << action->text();
        // The lookups below use these titles, so a renamed menu has to be changed there as well.
        QCOMPARE(titles, QStringList({"文件(&F)", "编辑(&E)", "工具(&T)", "视图(&V)", "设置(&S)", "监控(&M)", "帮助(&H)"}));
        // The full texts are compared, with mnemonics, dots and separators. Adding, moving or
        // renaming an entry needs the same change in these lists.
        QCOMPARE(entries(w.menu(QStringLiteral("文件(&F)"))),
                 QStringList({"打开(&O)...", "导入位图(&I)...", "导入 CAD 文件(&C)...", "导入字库(&F)...", "-",
                              "保存(&S)", "另存为(&A)...", "关闭文件(&W)", "-", "退出(&X)", "-", "最近打开(&R)"}));
        QCOMPARE(entries(w.menu(QStringLiteral("编辑(&E)"))),
                 QStringList({"撤销", "重做", "-", "复制(&C)", "粘贴(&V)", "-", "删除(&D)", "-", "组合(&G)",
                              "打散(&U)", "-", "阵列(&A)...", "-", "裁剪", "-", "图形焊接(&W)", "-", "居中(&N)",
                              "镜像复制(&M)", "转多段线(&P)", "提取填充(&F)"}));
        QCOMPARE(entries(w.menu(QStringLiteral("工具(&T)"))),
                 QStringList({"选择", "-", "方框", "圆", "直线", "多段线", "多边形", "贝塞尔", "绕点旋转", "文字",
                              "条码", "-", "测量", "框选缩放", "-", "输出", "输入", "延时", "跳号数据源管理...",
                              "迁移跳号到 vts 源(&V)", "重建缺失跳号源(&B)", "播放打标顺序(&P)"}));
        QCOMPARE(entries(w.menu(QStringLiteral("视图(&V)"))),
                 QStringList({"放大(&I)", "缩小(&O)", "适应窗口(&F)", "重置视图(&R)", "-", "显示网格(&G)", "-",
                              "显示振镜位置(&L)", "-", "端点捕捉(&E)", "网格捕捉(&S)", "中心捕捉(&C)", "-",
                              "重置界面布局(&Y)"}));
        QCOMPARE(entries(w.menu(QStringLiteral("设置(&S)"))),
                 QStringList({"跳号数据(&N)...", "字库管理(&F)...", "圆精度...(&C)", "加工精度...(&P)", "-",
                              "网络连接...(&T)", "-", "激光器设置...(&L)", "-", "IO 口设置...(&I)", "-",
                              "打标幅面...(&A)", "-", "激光器监控串口...(&M)", "通用串口...(&G)", "-", "高级设置...",
                              "-", "语言(&U)"}));
        QCOMPARE(entries(w.menu(QStringLiteral("监控(&M)"))), QStringList({"nuv_mopa_laser"}));
        QCOMPARE(entries(w.menu(QStringLiteral("帮助(&H)"))),
                 QStringList({"绘图指南(&D)", "工艺调节指南(&P)", "-", "关于(&A)"}));
        // QVERIFY2 takes a C string for its message, so the plain literal serves both for the
        // lookup and to name the entry that failed.
        for (const char* launcher : {"跳号数据源管理...", "跳号数据(&N)...", "打标幅面...(&A)", "nuv_mopa_laser"})
            QVERIFY2(w.action(QString::fromUtf8(launcher))->isEnabled(), launcher);
        // Enabled although this test has added and selected nothing.
        QVERIFY(w.action(QStringLiteral("阵列(&A)..."))->isEnabled());
    }

    void everyMenuHasUniqueMnemonics()
    {
        Window w;
        // The menu bar and every menu of the window, submenus included.
        QList<QWidget*> menus{w.window->menuBar()};
        for (QMenu* menu : w.window->findChildren<QMenu*>())
            menus << menu;
        // Guards against an empty pass. The menu bar and its seven menus make 8, so at least one
        // submenu must have been found too.
        QVERIFY(menus.size() > 8);
        // Clashes are collected and reported together at the end, so one run names them all.
        QStringList clashes;
        for (QWidget* menu : std::as_const(menus)) {
            // Starts empty for each menu, since a mnemonic only has to be unique among its
            // neighbours: C serves both the CAD import in one menu and copying in another.
            QHash<QKeySequence, QString> seen;
            for (const QAction* action : menu->actions()) {
                // A hidden entry cannot be reached by its key, so it may share one with a visible
                // entry.
                if (action->isSeparator() || !action->isVisible())
                    continue;
                // For "保存(&S)" this gives Alt+S; a text without a marked letter, such as "重做",
                // gives an empty sequence and is passed over.
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                if (key.isEmpty())
                    continue;
                // The first entry keeps the key, so a third one with the same letter is reported
                // against the first. The menu bar is no QMenu and has no title, hence the fixed
                // name.
                if (seen.contains(key))
                    clashes << QStringLiteral("%1: \"%2\" and \"%3\"")
                                   .arg(qobject_cast<QMenu*>(menu) ? qobject_cast<QMenu*>(menu)->title()
                                                                   : QStringLiteral("menu bar"),
                                        seen.value(key), action->text());
                else
                    seen.insert(key, action->text());
            }
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }

    void standardShortcutsFollowThePlatform_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("key");
        QTest::newRow("open") << "打开(&O)..." << int(QKeySequence::Open);
        QTest::newRow("save") << "保存(&S)" << int(QKeySequence::Save);
        QTest::newRow("save as") << "另存为(&A)..." << int(QKeySequence::SaveAs);
        QTest::newRow("close") << "关闭文件(&W)" << int(QKeySequence::Close);
        QTest::newRow("quit") << "退出(&X)" << int(QKeySequence::Quit);
        // Undo and redo show these bare texts only while there is nothing to undo or redo;
        // otherwise the name of the step is appended.
        QTest::newRow("undo") << "撤销" << int(QKeySequence::Undo);
        QTest::newRow("redo") << "重做" << int(QKeySequence::Redo);
        QTest::newRow("copy") << "复制(&C)" << int(QKeySequence::Copy);
        QTest::newRow("paste") << "粘贴(&V)" << int(QKeySequence::Paste);
        QTest::newRow("delete") << "删除(&D)" << int(QKeySequence::Delete);
        QTest::newRow("zoom in") << "放大(&I)" << int(QKeySequence::ZoomIn);
        QTest::newRow("zoom out") << "缩小(&O)" << int(QKeySequence::ZoomOut);
    }
    void standardShortcutsFollowThePlatform()
    {
        QFETCH(QString, entry);
        QFETCH(int, key);
        Window w;
        QAction* action = w.action(entry);
        QVERIFY(action);
        // The complete list is compared, because a platform may bind several keys to one standard
        // action. Taking it from keyBindings() keeps the table free of keys that hold on one
        // platform only.
        QCOMPARE(action->shortcuts(), QKeySequence::keyBindings(QKeySequence::StandardKey(key)));
    }

    void fixedShortcuts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("keys");
        QTest::newRow("group") << "组合(&G)" << "Ctrl+G";
        QTest::newRow("ungroup") << "打散(&U)" << "Ctrl+Shift+G";
        QTest::newRow("array") << "阵列(&A)..." << "Ctrl+Shift+A";
        QTest::newRow("centre") << "居中(&N)" << "Ctrl+Shift+C";
        QTest::newRow("play order") << "播放打标顺序(&P)" << "Ctrl+P";
        QTest::newRow("measure") << "测量" << "Ctrl+M";
        QTest::newRow("timer") << "延时" << "D";
    }
    void fixedShortcuts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, keys);
        Window w;
        // Only the first shortcut is compared; an entry with further ones would still pass.
        QCOMPARE(w.action(entry)->shortcut(), QKeySequence(keys));
    }

    void backspaceAndDeleteBothDelete_data()
    {
        QTest::addColumn<int>("key");
        // Tested beside Delete because the platform's own bindings for deletion need not include
        // Backspace.
        QTest::newRow("backspace") << int(Qt::Key_Backspace);
        QTest::newRow("delete") << int(Qt::Key_Delete);
    }
    void backspaceAndDeleteBothDelete()
    {
        QFETCH(int, key);
        Window w;
        w.showActive();
        const quint64 id = w.addRect(QPointF(0, 0));
        // The key acts on the selection, so the rectangle has to be selected first; the status
        // text then reports how many objects went.
        w.select({id});
        QTest::keyClick(w.window.get(), Qt::Key(key));
        QVERIFY(!w.doc.findById(id));
        QCOMPARE(w.status(), QStringLiteral("已删除 1 个图形"));
    }

    void undoAndRedoEntriesFollowTheStack()
    {
        Window w;
        const quint64 id = w.addRect(QPointF(0, 0));
        // Drops any step left by adding the rectangle, so both entries start disabled and the move
        // below is the only thing to undo.
        w.ex()->clearHistory();
        QAction* undo = w.action(QStringLiteral("撤销"));
        QAction* redo = w.action(QStringLiteral("重做"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        // Returns how many objects were moved; the same number appears in the text of the entry.
        QCOMPARE(w.ex()->moveObjectsTo({id}, {QPointF(5, 5)}), 1);
        QCOMPARE(undo->text(), QStringLiteral("撤销 移动 1 个对象"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        // The position goes from (0, 0) to (5, 5), back with undo and forth again with redo, while
        // the step's name passes from one entry to the other.
        QCOMPARE(w.doc.findById(id)->position(), QPointF(0, 0));
        QCOMPARE(undo->text(), QStringLiteral("撤销"));
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("重做 移动 1 个对象"));
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(w.doc.findById(id)->position(), QPointF(5, 5));
    }

    void languageChoiceIsStoredForTheNextStart()
    {
        Window w;
        QMenu* language = w.action(QStringLiteral("语言(&U)"))->menu();
        QVERIFY(language);
        const QList<QAction*> choices = language->actions();
        QCOMPARE(choices.size(), 3);
        QCOMPARE(choices.at(1)->text(), QStringLiteral("简体中文"));
        QCOMPARE(choices.at(2)->text(), QStringLiteral("English"));
        QVERIFY(choices.at(0)->isChecked()); // "auto"
        // Choosing what is already in force must not ask the user for a restart.
        choices.at(0)->trigger();
        QVERIFY(w.prompts.calls.isEmpty());
        choices.at(2)->trigger();
        QCOMPARE(AppSettings::instance()->uiLanguage(), QStringLiteral("en_US"));
        // The fixture records a prompt as one text: kind with icon number, title and message,
        // parted by bars. The whole list is compared, so a second prompt would fail.
        QCOMPARE(w.prompts.calls,
                 QStringList({QStringLiteral("message%1|界面语言|界面语言设置已保存，重启程序后生效。")
                                  .arg(int(QMessageBox::Information))}));
        // The running window keeps its texts.
        QVERIFY(w.menu(QStringLiteral("文件(&F)")));
        // English is stored by now, so choosing it again changes nothing and the number of prompts
        // stays at 1.
        choices.at(2)->trigger();
        QCOMPARE(w.prompts.calls.size(), 1);
    }

    void snapSwitchesWriteTheEngine_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("endpoint") << "端点捕捉(&E)";
        QTest::newRow("grid") << "网格捕捉(&S)";
        QTest::newRow("centre") << "中心捕捉(&C)";
    }
    void snapSwitchesWriteTheEngine()
    {
        QFETCH(QString, entry);
        Window w;
        // A reference, so state() reads the live engine after each trigger and not a copy taken at
        // the start.
        const SnapEngine& engine = w.scene()->snapEngine();
        // Picks the getter by the first words of the entry; a text that matches neither of the two
        // falls through to the centre switch, so a new row needs a branch here.
        const auto state = [&engine, &entry] {
            if (entry.startsWith(QStringLiteral("端点")))
                return engine.endpointEnabled();
            if (entry.startsWith(QStringLiteral("网格")))
                return engine.gridEnabled();
            return engine.centerEnabled();
        };
        QAction* snap = w.action(entry);
        QVERIFY(snap->isCheckable());
        // Entry and engine must agree from the start. Comparing with the state found, not with a
        // fixed value, lets the test hold for either default.
        QCOMPARE(snap->isChecked(), state());
        const bool before = state();
        snap->trigger();
        QCOMPARE(state(), !before);
        snap->trigger();
        QCOMPARE(state(), before);
    }

    void galvoEntryHidesTheLabel()
    {
        Window w;
        w.showActive();
        QLabel* galvo = nullptr;
        for (QLabel* label : w.window->statusBar()->findChildren<QLabel*>()) {
            // Found by its tool tip, because its text changes with each position.
            if (label->toolTip() == QStringLiteral("振镜当前位置（DA 值）"))
                galvo = label;
        }
        QVERIFY(galvo);
        QAction* entry = w.action(QStringLiteral("显示振镜位置(&L)"));
        QVERIFY(entry->isChecked());
        QVERIFY(galvo->isVisible());
        entry->trigger();
        QVERIFY(!galvo->isVisible());
        // A position that arrives while the label is hidden still updates the text, so the label
        // is up to date when it is shown again.
        w.window->onGalvaPosChanged(200, 100);
        QCOMPARE(galvo->text(), QStringLiteral("GAL (200, 100)"));
        entry->trigger();
        QVERIFY(galvo->isVisible());
    }

    // The status bar's zoom follows a zoom from the tool bar at once, with
    // no mouse move over the canvas; clicked as the operator clicks them in
    // a 1366 x 768 window.
    void statusZoomFollowsTheToolBar_data()
    {
        QTest::addColumn<QString>("button");
        // These are the short texts on the tool bar; the menu entries for zooming carry a mnemonic
        // as well and would not match.
        QTest::newRow("zoom in") << QStringLiteral("放大");
        QTest::newRow("zoom out") << QStringLiteral("缩小");
        QTest::newRow("fit") << QStringLiteral("适应");
        QTest::newRow("reset") << QStringLiteral("重置");
    }
    void statusZoomFollowsTheToolBar()
    {
        QFETCH(QString, button);
        Window w;
        w.window->resize(1366, 768);
        // Connected before the window is shown, so the fit that follows the first show cannot be
        // missed.
        QSignalSpy firstFit(w.view(), &MarkView::zoomChanged);
        w.showActive();
        // Waits for that fit to be over. Coming later, it would overwrite the scale set below.
        QTRY_COMPARE(firstFit.count(), 1);
        w.addRect(QPointF(30, 20), 4, 4);
        QLabel* zoom = nullptr;
        for (QLabel* label : w.window->statusBar()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("缩放: ")))
                zoom = label;
        }
        QVERIFY(zoom);
        const auto shown = [&] {
            // Worked out anew at each call from the view's horizontal scale, without decimals: a
            // scale of 0.37 reads 37%.
            return QStringLiteral("缩放: %1%").arg(w.view()->transform().m11() * 100.0, 0, 'f', 0);
        };
        // A start away from every button's result.
        w.view()->setTransform(QTransform::fromScale(0.37, 0.37));
        auto* bar = w.window->findChild<QToolBar*>(QStringLiteral("MainToolBar"));
        QAction* action = nullptr;
        for (QAction* a : bar->actions()) {
            if (a->text() == button)
                action = a;
        }
        QVERIFY(action);
        QWidget* widget = bar->widgetForAction(action);
        // The click needs a button that is really on the bar. One pushed into the overflow menu by
        // a narrow window would not be visible and fails here.
        QVERIFY(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
        // Makes sure that the click did change the scale; the comparison of texts alone could not
        // tell.
        QVERIFY(!qFuzzyCompare(w.view()->transform().m11(), 0.37));
        // Compared without waiting: the label has to be right as soon as the click returns.
        QCOMPARE(zoom->text(), shown());
    }

    void settingsMenuLocksWhileBusyLasts()
    {
        Window w;
        QMenu* settings = w.window->settingsMenu();
        QVERIFY(settings->isEnabled());
        w.controller.setOperation(MarkController::OperationState::Busy);
        // Retried, because the lock does not come with the signal but after a delay;
        // shortBusyLeavesTheSettingsMenuAlone() relies on the same delay.
        QTRY_VERIFY(!settings->isEnabled());
        QCOMPARE(settings->toolTip(), QStringLiteral("打标进行中，禁止修改设置"));
        // The menu's action is its title in the menu bar, so this keeps the menu from being opened
        // there.
        QVERIFY(!settings->menuAction()->isEnabled());
        w.controller.setOperation(MarkController::OperationState::Idle);
        QTRY_VERIFY(settings->isEnabled());
        // The reason for the lock must go with it, or an open menu would still claim that marking
        // is running.
        QCOMPARE(settings->toolTip(), QString());
    }

    void settingsMenuLocksForACardBusyAtStart()
    {
        RecordingPrompts prompts;
        MarkDocument doc;
        FakeMarkController controller;
        // Set before the window exists, so no change of state can reach it: the window has to ask
        // the controller itself when it starts.
        controller.op = MarkController::OperationState::Busy;
        MainWindow window(&doc, &controller);
        QTRY_VERIFY(!window.settingsMenu()->isEnabled());
    }

    void shortBusyLeavesTheSettingsMenuAlone()
    {
        Window w;
        QMenu* settings = w.window->settingsMenu();
        // Counts each change that leaves the title disabled. A brief lock that is already over
        // would escape a check of the final state alone.
        int disables = 0;
        connect(settings->menuAction(), &QAction::changed, settings,
                [&] { disables += settings->menuAction()->isEnabled() ? 0 : 1; });
        w.controller.setOperation(MarkController::OperationState::Busy);
        // Due before the Busy check, so it runs first however late both are.
        QTimer::singleShot(50, &w.controller,
                           [&w] { w.controller.setOperation(MarkController::OperationState::Idle); });
        // Lets the timer run. The controller is Busy until then, so the test cannot go on before
        // the short busy spell has ended.
        QTRY_COMPARE(w.controller.operationState(), MarkController::OperationState::Idle);
        // Both checks have run after this.
        QTest::qWait(200);
        QCOMPARE(disables, 0);
        QVERIFY(settings->isEnabled());
    }

    void drawnRectangleShowsAndUndoClearsIt()
    {
        Window w;
        w.showActive();
        // The first show fits the view to the mark area after 200 ms.
        QTest::qWait(300);
        // The rectangle must take over this layer, unlike the output step, which goes to layer 0.
        w.doc.setCurrentLayer(2);
        // Snapping could pull the clicked corners to other points, and the width checked below
        // would no longer follow from the clicks.
        w.scene()->setSnapGridEnabled(false);
        w.scene()->setSnapEndpointEnabled(false);
        w.scene()->setSnapCenterEnabled(false);
        QWidget* viewport = w.view()->viewport();
        // Taken after the fit and before the tool is chosen, as the reference for both comparisons
        // below.
        const QImage before = viewport->grab().toImage();

        QTest::keyClick(w.window.get(), Qt::Key_R);
        QCOMPARE(w.view()->toolMode(), MarkView::Rect);
        const QPoint centre = viewport->rect().center();
        // The two clicks set opposite corners, 120 pixels apart across and 80 down, around the
        // middle of the viewport.
        w.clickViewport(centre - QPoint(60, 40));
        w.clickViewport(centre + QPoint(60, 40));

        QCOMPARE(w.doc.objects().size(), size_t(1));
        const MarkObject* rect = w.doc.objects().front().get();
        QCOMPARE(rect->layerId(), quint64(2));
        QCOMPARE(w.stack()->count(), 1);
        QCOMPARE(w.stack()->undoText(), QStringLiteral("画图形"));
        const QRectF world = w.ex()->objectBounds(rect->id());
        // Goes from scene coordinates back to viewport pixels, since those are the coordinates of
        // the grabbed images.
        const QRect onScreen(w.view()->mapFromScene(world.topLeft()), w.view()->mapFromScene(world.bottomRight()));
        // The corners are 60 + 60 = 120 pixels apart, and a QRect made from two points counts both
        // ends, which gives 121.
        QCOMPARE(onScreen.width(), 121);
        const QImage drawn = viewport->grab().toImage();
        // One point on each side is enough to show that all four edges were painted; the point is
        // named on failure.
        for (const QPoint& p : edgeMidpoints(onScreen))
            QVERIFY2(changedNear(before, drawn, p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));

        QTest::keyClick(w.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.doc.objects().empty());
        const QImage undone = viewport->grab().toImage();
        // Here no pixel around the same points may differ from the first image, so an outline left
        // on the screen after undo fails even though the document is already empty.
        for (const QPoint& p : edgeMidpoints(onScreen))
            QVERIFY(!changedNear(before, undone, p));
    }
};

QTEST_MAIN(TestMainWindowToolBars)
#include "tst_mainwindowtoolbars.moc"
