/*
 * Drives MainWindow through its docks, saved layout, process bar, keys and RPC entry, and checks
 * what reaches the fake controller, the status bar and the recorded prompts. Each case builds its
 * own Window fixture, which holds the document, the controller and the prompts. A start passes
 * from an action, key or request through the window, and startCalls and startedOptions show
 * whether and with which options it reached the controller. Most start cases therefore set the
 * connection to Connected first. AppSettings and QSettings are shared between windows, so init()
 * resets both before each case.
 */
#include "mainwindowfixture.h"

#include "app/windowsizing.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/redguidenudgecontroller.h"
#include "document/markgroup.h"
#include "numbering/namedsourcestore.h"
#include "objects/marktext.h"
#include "panels/debugpanel.h"
#include "panels/graphiclistpanel.h"
#include "panels/layerpanel.h"
#include "panels/processbar.h"

#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QSignalSpy>
#include <QtTest>

using AppTest::Window;

namespace {

// The lookup goes by object name, so renaming a child of the process bar means changing the name
// here as well.
QCheckBox* processCheck(MainWindow* mw, const char* name)
{
    return mw->processBar()->findChild<QCheckBox*>(QLatin1String(name));
}

QAction* processAction(MainWindow* mw, const char* name)
{
    return mw->processBar()->findChild<QAction*>(QLatin1String(name));
}

// Adds a text object whose numbering is on and refers to the given source id, which may be empty.
// The returned id is the one that the missing-source messages quote.
quint64 addNumberedText(Window& w, const QString& source)
{
    auto text = std::make_unique<MarkText>();
    NumberingConfig numbering;
    numbering.enabled = true;
    numbering.sourceLogicalId = source;
    text->setNumberingConfig(numbering);
    // Ownership passes to the document, so the text must be fully configured before this call.
    return w.doc.addObject(std::move(text));
}

} // namespace

class TestMainWindowMarking : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userConfig;

private slots:
    // The variable has to be set before the first window reads its settings. It stays set for the
    // whole process, and the folder lasts as long as the test object.
    void initTestCase()
    {
        // The per-user layout store of these windows stays in the test's folder.
        qputenv("XDG_CONFIG_HOME", m_userConfig.path().toLocal8Bit());
    }
    // Runs before every data row too. Clearing QSettings drops the window state that a closed
    // window in an earlier case has stored, which would otherwise shape the next window.
    void init()
    {
        AppTest::freshSettings();
        QSettings().clear();
    }

    void docksHaveTheirNamesAreasAndNoFeatures()
    {
        Window w;
        MainWindow* mw = w.window.get();
        // area is where the dock sits now and allowed is where it may be put. They differ for the
        // debug panel, which starts at the bottom but accepts all areas.
        struct Dock
        {
            QDockWidget* dock;
            const char* name;
            Qt::DockWidgetArea area;
            Qt::DockWidgetAreas allowed;
        };
        const Dock docks[] = {
            {mw->graphicListPanel(), "GraphicListDock", Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea},
            {mw->layerPanel(), "LayerPanelDock", Qt::RightDockWidgetArea, Qt::RightDockWidgetArea},
            {mw->debugPanel(), "DebugPanelDock", Qt::BottomDockWidgetArea, Qt::AllDockWidgetAreas},
        };
        for (const Dock& d : docks) {
            QVERIFY(d.dock);
            QCOMPARE(d.dock->objectName(), QString::fromLatin1(d.name));
            QCOMPARE(mw->dockWidgetArea(d.dock), d.area);
            QCOMPARE(d.dock->allowedAreas(), d.allowed);
            // With no features set, the user cannot close, move or float the dock, so its
            // visibility is changed from code alone.
            QCOMPARE(d.dock->features(), QDockWidget::NoDockWidgetFeatures);
        }
        QCOMPARE(mw->toolBarArea(mw->processBar()), Qt::BottomToolBarArea);
        QCOMPARE(mw->processBar()->minimumHeight(), 42);
        QCOMPARE(mw->processBar()->maximumHeight(), 52);
        QCOMPARE(mw->debugPanel()->maximumHeight(), 160);
        QCOMPARE(mw->debugPanel()->minimumHeight(), 110);
        // The process bar keeps its own icons.
        QCOMPARE(mw->processBar()->iconSize(), QSize(20, 20));
        // The window is not shown in this case, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the panel would appear along with the window.
        QVERIFY(mw->graphicListPanel()->isVisibleTo(mw));
        QVERIFY(mw->layerPanel()->isVisibleTo(mw));
    }

    // The expected widths are computed from the same screen size, so the case holds on any screen.
    void docksTakeTheScreenSizes()
    {
        Window w;
        // The docks get their final widths only when the window is laid out, hence the shown
        // window and the retrying first comparison.
        w.showActive();
        MainWindow* mw = w.window.get();
        const WindowSizing sizes = WindowSizing::forScreen(QGuiApplication::primaryScreen()->availableGeometry().size());
        // The panels' own minimum widths win on a small screen.
        QTRY_COMPARE(mw->graphicListPanel()->width(),
                     qMax(sizes.graphicListWidth, mw->graphicListPanel()->minimumWidth()));
        QCOMPARE(mw->layerPanel()->width(), qMax(sizes.layerPanelWidth, mw->layerPanel()->minimumWidth()));
    }

    // The third row is the strict one: both the setting and the stored layout ask for a visible
    // panel, and it must still start hidden.
    void debugPanelStartsHiddenWhateverTheLayout_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("savedVisible");
        QTest::newRow("setting off") << false << false;
        QTest::newRow("setting on") << true << false;
        QTest::newRow("saved layout shows it") << true << true;
    }
    void debugPanelStartsHiddenWhateverTheLayout()
    {
        QFETCH(bool, setting);
        QFETCH(bool, savedVisible);
        // Builds the stored layout the way a user would: a first window shows the panel and is
        // closed, which writes the window state.
        if (savedVisible) {
            Window first;
            first.showActive();
            first.window->debugPanelAction()->setChecked(true);
            QVERIFY(first.window->debugPanel()->isVisible());
            first.window->close();
            QVERIFY(QSettings().contains(QStringLiteral("MainWindow/windowState")));
        }
        // Set after the first window is done, because its toggle writes the same setting.
        AppSettings::instance()->setShowDebugPanel(setting);
        Window w;
        w.showActive();
        QVERIFY(!w.window->debugPanel()->isVisible());
        QVERIFY(!w.window->debugPanelAction()->isChecked());
        // The setting is switched off along with the panel, even in the rows that turned it on.
        // The empty status shows that this start-up hiding is not announced.
        QVERIFY(!AppSettings::instance()->showDebugPanel());
        QVERIFY(w.status().isEmpty());
    }

    void debugPanelToggleAndRestore()
    {
        Window w;
        w.showActive();
        MainWindow* mw = w.window.get();
        // Taken while the panel is still hidden, so restoring it later hides the panel without
        // going through the action.
        const QByteArray hiddenState = mw->saveState(0);
        mw->debugPanelAction()->trigger();
        QVERIFY(mw->debugPanel()->isVisible());
        QCOMPARE(w.status(), QStringLiteral("调试面板已显示"));
        QVERIFY(AppSettings::instance()->showDebugPanel());
        // Clears the message about showing the panel. Otherwise the check for an empty status
        // after the restore could not tell an old text from a new one.
        mw->statusBar()->clearMessage();
        // Hidden by a restored layout: the action follows without a message.
        QVERIFY(mw->restoreState(hiddenState, 0));
        QTRY_VERIFY(!mw->debugPanel()->isVisible());
        QVERIFY(!mw->debugPanelAction()->isChecked());
        QVERIFY(!AppSettings::instance()->showDebugPanel());
        QVERIFY(w.status().isEmpty());
        // The first trigger shows the panel and the second hides it, so the status ends with the
        // message for hiding.
        mw->debugPanelAction()->trigger();
        mw->debugPanelAction()->trigger();
        QCOMPARE(w.status(), QStringLiteral("调试面板已隐藏"));
        QVERIFY(!mw->debugPanel()->isVisible());
    }

    void layoutResetRedocksAndHidesTheDebugPanel()
    {
        Window w;
        w.showActive();
        MainWindow* mw = w.window.get();
        // Stores a layout first, so that the later check proves the reset removed the key and not
        // that it was missing all along.
        QSettings().setValue(QStringLiteral("MainWindow/windowState"), mw->saveState(0));
        mw->debugPanelAction()->trigger();
        QVERIFY(mw->debugPanel()->isVisible());
        // Removing a dock also hides it, and adding it back on the left does not show it. The
        // reset therefore has to move the layer panel to the right and make it visible again.
        mw->removeDockWidget(mw->layerPanel());
        mw->addDockWidget(Qt::LeftDockWidgetArea, mw->layerPanel());
        w.action(QStringLiteral("重置界面布局(&Y)"))->trigger();
        QVERIFY(!QSettings().contains(QStringLiteral("MainWindow/windowState")));
        QCOMPARE(mw->dockWidgetArea(mw->layerPanel()), Qt::RightDockWidgetArea);
        QVERIFY(mw->layerPanel()->isVisible());
        QVERIFY(!mw->debugPanel()->isVisible());
        QCOMPARE(mw->toolBarArea(mw->processBar()), Qt::BottomToolBarArea);
        // The panel is hidden at once, but the action may follow a little later, so this check
        // retries.
        QTRY_VERIFY(!mw->debugPanelAction()->isChecked());
        QVERIFY(!AppSettings::instance()->showDebugPanel());
    }

    void closeCancelledWritesNothing()
    {
        Window w;
        w.showActive();
        w.addRect(QPointF(0, 0));
        // Answers the question about unsaved changes, which the added rectangle brings up, with
        // Cancel.
        w.prompts.buttons = {QMessageBox::Cancel};
        QVERIFY(!w.window->close());
        QVERIFY(w.window->isVisible());
        // init() cleared the store, so the key could only come from this refused close.
        QVERIFY(!QSettings().contains(QStringLiteral("MainWindow/windowState")));
        QCOMPARE(w.prompts.calls.filter(QStringLiteral("未保存的修改")).size(), 1);
    }

    void acceptedCloseStoresTheLayoutForTheNextWindow()
    {
        QByteArray stored;
        {
            Window w;
            w.showActive();
            // The hidden toolbar is the mark by which the second window shows that it loaded this
            // layout.
            w.window->findChild<QToolBar*>(QStringLiteral("AlignToolBar"))->hide();
            QVERIFY(w.window->close());
            stored = QSettings().value(QStringLiteral("MainWindow/windowState")).toByteArray();
            // The stored bytes must equal the state of the window after closing, taken with the
            // same version number 0.
            QCOMPARE(stored, w.window->saveState(0));
        }
        Window next;
        // The first window is gone by now, so the hidden state can only come from the store. The
        // new window is not shown, hence isVisibleTo().
        QVERIFY(!next.window->findChild<QToolBar*>(QStringLiteral("AlignToolBar"))->isVisibleTo(next.window.get()));
    }

    // Builds a group inside a group: inner holds a and b, outer holds inner, c and d. Selecting
    // only outer must give a filter of all six ids, the two groups included, while the object
    // called other stays out.
    void selectionOnlyStartExpandsGroups()
    {
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        MainWindow* mw = w.window.get();
        const quint64 a = w.addRect(QPointF(0, 0));
        const quint64 b = w.addRect(QPointF(20, 0));
        const quint64 c = w.addRect(QPointF(40, 0));
        const quint64 other = w.addRect(QPointF(60, 0));
        const quint64 inner = w.ex()->groupObjects({a, b}, 0);
        QVERIFY(inner);
        const quint64 d = w.addRect(QPointF(0, 30));
        const quint64 outer = w.ex()->groupObjects({inner, c, d}, 0);
        QVERIFY(outer);
        processCheck(mw, "selectCheck")->setChecked(true);

        // Nothing selected: the box and no start.
        w.select({});
        processAction(mw, "startAction")->trigger();
        QCOMPARE(w.prompts.calls,
                 QStringList{QStringLiteral("message1|选择打标|未选中任何对象。\n请先选中要打标的对象，再按 F2。")});
        // The refusal has to come before the controller is reached, so the count is still 0 and
        // the next start makes it 1.
        QCOMPARE(w.controller.startCalls, 0);

        w.select({outer});
        processAction(mw, "startAction")->trigger();
        QCOMPARE(w.controller.startCalls, 1);
        QCOMPARE(w.controller.startedOptions.first().filterIds, (QSet<quint64>{outer, inner, a, b, c, d}));
        QVERIFY(!w.controller.startedOptions.first().filterIds.contains(other));
    }

    // Two results must be kept apart. Options with an empty filter mean that no selection limits
    // the job, while no options at all mean that nothing may start because selection-only is on
    // and nothing is selected.
    void inputTriggerWithNothingSelectedHasNoOptions()
    {
        Window w;
        MainWindow* mw = w.window.get();
        const quint64 id = w.addRect(QPointF(0, 0));
        QVERIFY(mw->markOptionsForTrigger().has_value());
        QVERIFY(mw->markOptionsForTrigger()->filterIds.isEmpty());
        processCheck(mw, "selectCheck")->setChecked(true);
        processCheck(mw, "loopCheck")->setChecked(true);
        QVERIFY(!mw->markOptionsForTrigger().has_value());
        w.select({id});
        QCOMPARE(mw->markOptionsForTrigger()->filterIds, QSet<quint64>{id});
        // The loop box was checked while there were still no options, and it counts as soon as a
        // selection makes them available.
        QVERIFY(mw->markOptionsForTrigger()->loop);
    }

    void redGuideStartCarriesTheBorderFlag()
    {
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        MainWindow* mw = w.window.get();
        w.addRect(QPointF(0, 0));
        processCheck(mw, "borderCheck")->setChecked(true);
        // Records every change of the status text, since the order matters here and the bar itself
        // holds just the latest one.
        QSignalSpy messages(mw->statusBar(), &QStatusBar::messageChanged);
        processAction(mw, "redGuideAction")->trigger();
        QCOMPARE(w.controller.startCalls, 1);
        QVERIFY(w.controller.startedOptions.first().borderPreview);
        QVERIFY(w.controller.startedOptions.first().redGuide);
        // The loop box was not checked: the preview sets loop by itself, and the window then
        // reports an active loop.
        QVERIFY(w.controller.startedOptions.first().loop);
        // Told once the start is taken, after what the start itself reports,
        // so that it stands while the preview runs.
        QCOMPARE(messages.last().first().toString(), QStringLiteral("🔴 红光预览中... 按 Esc 或\"中止打标\"停止"));
        QVERIFY(mw->redGuideNudge()->isPreviewActive());
        QVERIFY(mw->loopActive());
    }

    void refusedRedGuideResetsTheBar()
    {
        Window w; // not connected: the bar's button is disabled, so straight to the slot
        MainWindow* mw = w.window.get();
        w.addRect(QPointF(0, 0));
        // The slot is called directly and has to clean up after the refusal itself: no loop, no
        // preview, and the bar back at its idle texts.
        mw->onRedGuideRequested();
        QCOMPARE(w.controller.startCalls, 0);
        QVERIFY(w.status().isEmpty());
        // 10 is the code for a controller that is not connected, as in the rows of
        // doStartMarkingErrors().
        QCOMPARE(mw->lastStartErrorCode(), 10);
        QVERIFY(!mw->loopActive());
        QVERIFY(!mw->loopAborted());
        QVERIFY(!mw->redGuideNudge()->isPreviewActive());
        QCOMPARE(mw->processBar()->findChild<QProgressBar*>(QStringLiteral("progressBar"))->format(),
                 QStringLiteral("%p%"));
        QCOMPARE(mw->processBar()->findChild<QLabel*>(QStringLiteral("timeLabel"))->text(), QStringLiteral("--:--.-"));
        // The coordinator's own boxes stay away from this start path.
        QVERIFY(w.prompts.calls.isEmpty());
    }

    // Each row names a setup, the expected code and the expected text, with 0 standing for a start
    // that succeeds. In the texts %1 is the object's id, %2 the path of the source file and %3 the
    // source id itself.
    void doStartMarkingErrors_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // An id in braces stands for a per-object counter and gets a different message from a
        // plain name such as abc.
        const QString uuid = QStringLiteral("{0b8f6c2e-5d7a-4f51-9a3e-2c4d5e6f7a81}");
        QTest::newRow("missing named source")
            << "abc" << 15
            << QStringLiteral("跳号源缺失：abc（对象 %1）。\n请把源文件放到：%2\n或在“数据源管理”里点“重新扫描源目录”");
        QTest::newRow("missing per-object counter") << uuid << 15
                                                    << QStringLiteral("跳号源缺失：%3（对象 %1），请先重建跳号源");
        QTest::newRow("local counter passes") << "local" << 0 << QString();
        // Past this check the coordinator finds no source of that id.
        QTest::newRow("empty source passes") << "" << 15 << QStringLiteral("以下跳号数据源未配置：");
        QTest::newRow("not connected") << "disconnected" << 10 << QStringLiteral("控制器未连接");
        QTest::newRow("document locked") << "locked" << 13 << QStringLiteral("文档已锁定");
        QTest::newRow("previous job running") << "running" << 7 << QStringLiteral("上一次打标尚未完全结束，请稍候");
        // Busy for a moment after an abort: a client retries, as for a running job.
        QTest::newRow("just aborted") << "aborted" << 7 << QStringLiteral("上一次打标尚未完全结束，请稍候");
    }
    void doStartMarkingErrors()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, text);
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        MainWindow* mw = w.window.get();
        w.addRect(QPointF(0, 0));
        quint64 first = 0;
        // An empty setup is also a numbered case: it adds a text whose source id is empty.
        const bool numbered = setup.isEmpty() || setup == QLatin1String("abc") || setup == QLatin1String("local")
                              || setup.startsWith(QLatin1Char('{'));
        if (numbered) {
            first = addNumberedText(w, setup);
            if (setup == QLatin1String("abc") || setup.startsWith(QLatin1Char('{')))
                addNumberedText(w, QStringLiteral("zzz")); // a second missing one is not reported
        } else if (setup == QLatin1String("disconnected")) {
            w.controller.setConnection(MarkController::ConnectionState::Disconnected);
        } else if (setup == QLatin1String("locked")) {
            w.doc.setEditable(false);
        } else if (setup == QLatin1String("running")) {
            // The fake controller does not finish the job by itself, so the first job is still
            // open when the second start is tried.
            QVERIFY(mw->doStartMarking(MarkOptions()));
            QVERIFY(mw->coordinator()->state() != MarkCoordinator::State::Idle);
        } else if (setup == QLatin1String("aborted")) {
            // Nothing runs at this point, yet the abort alone makes the start that follows at once
            // be refused with code 7.
            mw->abortMarking();
        }
        // Read after the setup, because the running row has already made a start of its own.
        const int startsBefore = w.controller.startCalls;
        const bool started = mw->doStartMarking(MarkOptions());
        QVERIFY2(started == (code == 0), qPrintable(mw->lastStartErrorText()));
        QCOMPARE(mw->lastStartErrorCode(), code);
        // arg() fills the lowest marker left, so the first call replaces %1 and the second
        // replaces %2 or %3, whichever the text has. Rows without either marker are compared as
        // they stand.
        if (text.contains(QLatin1String("%2")))
            text = text.arg(first).arg(NamedSourceStore::instance()->filePathFor(setup));
        else if (text.contains(QLatin1String("%3")))
            text = text.arg(first).arg(setup);
        QCOMPARE(mw->lastStartErrorText(), text);
        QCOMPARE(w.controller.startCalls, startsBefore + (started ? 1 : 0));
        if (!started) {
            QVERIFY(!mw->loopActive());
            QVERIFY(!mw->loopAborted());
        }
        // doStartMarking() reports through its code and text, so no row may open a box.
        QVERIFY(w.prompts.calls.isEmpty());
    }

    void nudgeOffsetSettingAndRefusedRestart()
    {
        AppSettings::instance()->setRedGuideAdjustPosition(true);
        Window w;
        MainWindow* mw = w.window.get();
        RedGuideNudgeController* nudge = mw->redGuideNudge();
        QVERIFY(nudge->isEnabled());
        // The controller follows the setting while the window is open; no new window is needed.
        AppSettings::instance()->setRedGuideAdjustPosition(false);
        QVERIFY(!nudge->isEnabled());
        AppSettings::instance()->setRedGuideAdjustPosition(true);
        QVERIFY(nudge->isEnabled());

        // An identity matrix means no offset, and it must not write a message.
        emit nudge->matrixChanged(QTransform());
        QVERIFY(w.status().isEmpty());
        // The message rounds to one decimal, so -1.24 is shown as -1.2.
        emit nudge->matrixChanged(QTransform::fromTranslate(0.5, -1.24));
        QCOMPARE(w.status(), QStringLiteral("红光偏移：X=0.5 mm, Y=-1.2 mm"));
        // Rotated as well: only where the origin goes.
        emit nudge->matrixChanged(QTransform().translate(2, 3).rotate(30));
        QCOMPARE(w.status(), QStringLiteral("红光偏移：X=2.0 mm, Y=3.0 mm"));

        // Not connected: the restart is refused and leaves no loop behind.
        w.addRect(QPointF(0, 0));
        MarkOptions opts;
        opts.loop = true;
        opts.redGuide = true;
        // The restart asks for a loop although the controller is not connected. Both loop flags
        // must be down after the refusal, or the window would seem to be looping with no job.
        emit nudge->previewRestartRequested(opts);
        QVERIFY(!mw->loopActive());
        QVERIFY(!mw->loopAborted());
    }

    // The checked tool and the view's tool agree through a lock, a tool key
    // pressed under it and the unlock, whoever holds the lock.
    void checkedToolFollowsTheViewThroughALock_data()
    {
        QTest::addColumn<bool>("marking");
        QTest::newRow("debug panel's UI lock") << false;
        QTest::newRow("lock while marking") << true;
    }
    void checkedToolFollowsTheViewThroughALock()
    {
        QFETCH(bool, marking);
        // Decides whether a running job locks the window. In the other row the debug panel's
        // button does it, so both ways to the same lock are covered.
        AppSettings::instance()->setLockUiDuringMark(marking);
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        MainWindow* mw = w.window.get();
        auto* left = mw->findChild<QToolBar*>(QStringLiteral("DrawToolBarLeft"));
        QAction* select = w.action(QStringLiteral("选择"));
        QAction* ellipse = w.action(QStringLiteral("圆"));
        // Clicks the real button instead of calling setToolMode(), so the checked action and the
        // view's tool are set together as they are for a user.
        QTest::mouseClick(left->widgetForAction(ellipse), Qt::LeftButton);
        QVERIFY(ellipse->isChecked());
        QCOMPARE(w.view()->toolMode(), MarkView::Ellipse);

        mw->debugPanelAction()->trigger();
        auto* lockUi = mw->debugPanel()->findChild<QPushButton*>(QStringLiteral("lockUiButton"));
        if (marking) {
            w.addRect(QPointF(0, 0));
            QTest::keyClick(mw, Qt::Key_F2);
            // The job stays in the Building state until the build signal is emitted further down,
            // which keeps the lock on for the checks between.
            QCOMPARE(mw->coordinator()->state(), MarkCoordinator::State::Building);
        } else {
            QTest::mouseClick(lockUi, Qt::LeftButton);
        }
        QVERIFY(w.view()->isUiLockedDuringMark());
        // The lock drops the drawing tool and checks the select action with it.
        QCOMPARE(w.view()->toolMode(), MarkView::Select);
        QVERIFY(select->isChecked());
        // The tool key must change neither the view's tool nor the checked action while the lock
        // holds.
        QTest::keyClick(mw, Qt::Key_R);
        QCOMPARE(w.view()->toolMode(), MarkView::Select);
        QVERIFY(select->isChecked());

        if (marking) {
            // Ends the job in order: first the build is reported as finished, then the job itself,
            // and the lock goes with it.
            emit w.controller.markingBuildFinished(20, 10);
            w.controller.finishJob();
        } else {
            QTest::mouseClick(lockUi, Qt::LeftButton);
        }
        QVERIFY(!w.view()->isUiLockedDuringMark());
        // The ellipse tool does not come back by itself after the unlock; it has to be chosen
        // again.
        QCOMPARE(w.view()->toolMode(), MarkView::Select);
        QVERIFY(select->isChecked());
        // Chosen again, the tool draws.
        QTest::mouseClick(left->widgetForAction(ellipse), Qt::LeftButton);
        QCOMPARE(w.view()->toolMode(), MarkView::Ellipse);
        const size_t before = w.doc.objects().size();
        const QPoint centre = w.view()->viewport()->rect().center();
        // Two clicks 30 pixels apart draw one ellipse, so the document must grow by exactly one
        // object.
        w.clickViewport(centre);
        w.clickViewport(centre + QPoint(30, 0));
        QCOMPARE(w.doc.objects().size(), before + 1);
    }

    // The debug panel's UI lock refuses the editing shortcuts as well; once
    // it is off, the same key edits again.
    void debugPanelUiLockRefusesEditingShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << int(Qt::ControlModifier);
        QTest::newRow("D inserts a delay") << int(Qt::Key_D) << int(Qt::NoModifier);
    }
    void debugPanelUiLockRefusesEditingShortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // Keeps the marking lock out of this case, so the lock comes from the debug panel's button
        // alone.
        AppSettings::instance()->setLockUiDuringMark(false);
        Window w;
        w.showActive();
        MainWindow* mw = w.window.get();
        const quint64 a = w.addRect(QPointF(0, 0));
        const quint64 b = w.addRect(QPointF(20, 0));
        mw->debugPanelAction()->trigger();
        auto* lockUi = mw->debugPanel()->findChild<QPushButton*>(QStringLiteral("lockUiButton"));
        QTest::mouseClick(lockUi, Qt::LeftButton);
        QVERIFY(w.view()->isUiLockedDuringMark());
        // The selection is set from code while the lock is on, so a refused key has objects it
        // could have changed.
        w.select({a, b});
        const size_t count = w.doc.objects().size();
        const int index = w.stack()->index();
        QTest::keyClick(mw, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.doc.objects().size(), count);
        QCOMPARE(w.stack()->index(), index);
        // Index and count are equal when nothing waits to be redone, so this also catches an undo
        // that slipped through.
        QCOMPARE(w.stack()->count(), index);

        QTest::mouseClick(lockUi, Qt::LeftButton);
        QVERIFY(!w.view()->isUiLockedDuringMark());
        // Selects again, so the second key press starts from the same selection as the refused
        // one.
        w.select({a, b});
        QTest::keyClick(mw, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The keys leave different traces, so one change is enough: an undo moves the stack index,
        // and an inserted delay adds an object.
        QVERIFY(w.doc.objects().size() != count || w.stack()->index() != index);
    }

    void escWhileIdleStaysWithTheFocusedWidget()
    {
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        MarkView* view = w.view();
        view->setToolMode(MarkView::Rect);
        view->setFocus();
        const QPoint centre = view->viewport()->rect().center();
        w.clickViewport(centre);
        // Makes sure a rectangle is really in progress; otherwise the check after Esc would pass
        // without testing anything.
        QVERIFY(view->isDrawing());
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->isDrawing());

        // The dialog is a child of the window but not modal, so Esc has to stay with it and not
        // end up as an abort.
        QDialog dialog(w.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(w.controller.abortCalls, 0);
    }

    // Nothing runs: Esc in a modal dialog closes it, and nothing is aborted.
    void escWhileIdleClosesAModalDialog()
    {
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        QDialog dialog(w.window.get());
        bool sent = false;
        // exec() blocks until the dialog closes, so the key press is queued beforehand and runs
        // inside the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != &dialog || !QTest::qWaitForWindowExposed(modal))
                return;
            // Proves that the key was sent, since a dialog rejected for another reason would give
            // the same result.
            sent = true;
            QTest::keyClick(modal, Qt::Key_Escape);
            // If Esc did not close the dialog, accepting it ends exec() and the comparison with
            // Rejected fails, so the test does not hang.
            if (dialog.isVisible())
                dialog.accept();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(sent);
        QCOMPARE(w.controller.abortCalls, 0);
    }

    // Nothing runs and, as after an F2 job, no widget has the keyboard: Esc
    // reaches the window's shortcut, which hands it to the canvas tools.
    void escWhileIdleCancelsTheCanvasTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("focused");
        QTest::newRow("zoom window, no focus") << "zoom" << false;
        QTest::newRow("polyline in progress, no focus") << "polyline" << false;
        QTest::newRow("point pick, no focus") << "pick" << false;
        QTest::newRow("polyline in progress, view focused") << "polyline" << true;
    }
    void escWhileIdleCancelsTheCanvasTools()
    {
        QFETCH(QString, tool);
        QFETCH(bool, focused);
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        MarkView* view = w.view();
        // Tells whether the row's tool is still in use. It is asked once before Esc, to prove the
        // setup worked, and once after it.
        const auto active = [&] {
            if (tool == QLatin1String("zoom"))
                return view->toolMode() == MarkView::ZoomWindow;
            if (tool == QLatin1String("pick"))
                return view->isPointPickActive();
            return view->isPolylineActive();
        };
        if (tool == QLatin1String("zoom")) {
            view->setToolMode(MarkView::ZoomWindow);
        } else if (tool == QLatin1String("pick")) {
            view->startPointPick(QPointF(0, 0), true);
        } else {
            view->setToolMode(MarkView::Polyline);
            // Choosing the polyline tool is not enough; the first click puts a line in progress
            // for Esc to cancel.
            w.clickViewport(view->viewport()->rect().center());
        }
        QVERIFY(active());
        // F2 takes the focus away from every widget, so after a job Esc
        // finds none.
        if (focused) {
            view->setFocus();
        } else if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        // Confirms the row's starting point, as the route of the key depends on whether a widget
        // has the focus.
        QCOMPARE(QApplication::focusWidget() != nullptr, focused);
        // Without a focused widget the key goes to the window itself, as it would after a job.
        QTest::keyClick(focused ? static_cast<QWidget*>(view) : w.window.get(), Qt::Key_Escape);
        QVERIFY(!active());
        QCOMPARE(w.controller.abortCalls, 0);
    }

    // An object that reaches beyond the mark area would be flattened against
    // its edge: F2 asks first (default No), the red-light preview does not
    // ask, and an RPC start is refused with its own reason.
    void startAsksAboutObjectsOutsideTheMarkArea_data()
    {
        QTest::addColumn<QString>("road");
        // The area runs from -50 to 50 and a square reaches 5 mm to each side of its centre. At
        // -50 it spans -55 to -45 and at 47 it spans 42 to 52, so both overhang. At 45 it ends
        // exactly on 50, which still counts as inside.
        QTest::addColumn<double>("x"); // centre of a 10 mm square; the area is 100 mm wide
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("started");
        QTest::newRow("F2, overhang, default answer") << "F2" << -50.0 << int(QMessageBox::Ok) << true << false;
        QTest::newRow("F2, overhang, No") << "F2" << -50.0 << int(QMessageBox::No) << true << false;
        QTest::newRow("F2, overhang, Yes") << "F2" << 47.0 << int(QMessageBox::Yes) << true << true;
        QTest::newRow("F2, touching the edge") << "F2" << 45.0 << int(QMessageBox::No) << false << true;
        QTest::newRow("F1 preview, overhang") << "F1" << -50.0 << int(QMessageBox::No) << false << true;
        QTest::newRow("RPC, overhang") << "rpc" << -50.0 << int(QMessageBox::Yes) << false << false;
        QTest::newRow("RPC, inside") << "rpc" << 0.0 << int(QMessageBox::Yes) << false << true;
        QTest::newRow("RPC preview, overhang") << "rpcRed" << -50.0 << int(QMessageBox::No) << false << true;
    }
    void startAsksAboutObjectsOutsideTheMarkArea()
    {
        QFETCH(QString, road);
        QFETCH(double, x);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, started);
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        // This square lies well inside the area, so the question must speak of one object and not
        // of two.
        w.addRect(QPointF(0, 0));
        w.addRect(QPointF(x, 0));
        // Set in every row, including those that must not ask, where the answer stays unused.
        w.prompts.buttons = {QMessageBox::StandardButton(answer)};
        QJsonObject reply;
        if (road.startsWith(QLatin1String("rpc"))) {
            // Without params the request is a normal start; with redGuide set to true it is a
            // preview, which an overhang does not stop.
            QJsonObject request{{QStringLiteral("method"), QStringLiteral("startMarking")}};
            if (road == QLatin1String("rpcRed"))
                request.insert(QStringLiteral("params"), QJsonObject{{QStringLiteral("redGuide"), true}});
            reply = w.window->handleRpcRequest(request);
        } else {
            QTest::keyClick(w.window.get(), road == QLatin1String("F2") ? Qt::Key_F2 : Qt::Key_F1);
        }
        const QString question = QStringLiteral("message4|开始打标|1 个对象有部分超出打标区域，仍要打标吗？");
        // Checked in both directions: the question must be there when the row expects it and
        // absent otherwise.
        QCOMPARE(w.prompts.calls.contains(question), asked);
        QCOMPARE(w.controller.startCalls, started ? 1 : 0);
        if (road == QLatin1String("rpc") && !started) {
            // The reply must match as a whole, so a renamed or an additional field in it fails
            // here too.
            QCOMPARE(reply, (QJsonObject{{QStringLiteral("result"), false},
                                         {QStringLiteral("error"), QStringLiteral("objects outside the mark area")},
                                         {QStringLiteral("errorCode"), 17}}));
        }
        // The option is set only after the user was asked and agreed. Starts that were not asked,
        // such as the F1 preview with an overhang, must leave it off.
        if (started && road != QLatin1String("rpc"))
            QCOMPARE(w.controller.startedOptions.first().markOutsideArea, asked);
    }

    void escMidJobAbortsFromEveryWindow()
    {
        Window w;
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.showActive();
        w.addRect(QPointF(0, 0));
        MainWindow* mw = w.window.get();
        // Started directly, so no key press is involved before the Esc under test.
        QVERIFY(mw->doStartMarking(MarkOptions()));
        QVERIFY(mw->coordinator()->state() != MarkCoordinator::State::Idle);
        // A top-level window of its own still reaches the abort.
        QWidget other;
        other.show();
        // The widget has no parent and is now the active window, so Esc is pressed outside the
        // main window and its children.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(w.controller.abortCalls, 1);
        // Read without waiting: the coordinator has to be idle as soon as the key press has been
        // handled.
        QCOMPARE(mw->coordinator()->state(), MarkCoordinator::State::Idle);
        QCOMPARE(mw->coordinator()->lastFinishReason(), MarkCoordinator::FinishReason::Aborted);
    }
};

QTEST_MAIN(TestMainWindowMarking)
#include "tst_mainwindowmarking.moc"
