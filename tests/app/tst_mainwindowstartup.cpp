/*
 * Builds real main windows on a MarkDocument and a FakeMarkController and checks what holds around
 * start: corner ownership, visibility and sizes of docks, the serial port message, and the
 * numbering counters bound to the document's objects. The counter store, the settings and the port
 * enumerator are shared by the whole process, so init() empties the store before a test, and
 * cleanup() puts back the enumerator and the serial settings after it. The counter tests never
 * call the window once it is built: they change the document and read the store.
 */
#include "app/mainwindow.h"
#include "app/windowsizing.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "document/markdocument.h"
#include "numbering/numberingtesthelpers.h"
#include "numbering/vtsstore.h"
#include "serial/serialportconfig.h"
#include "settings/appsettings.h"

#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

using NumberingTest::addText;
using NumberingTest::configOf;
using NumberingTest::numbered;
using NumberingTest::text;

namespace {

VtsStore* store()
{
    return VtsStore::instance();
}

// The other fields keep their defaults. An empty name stands for a port that is not configured, as
// in the "none configured" row.
SerialPortConfig portNamed(const QString& name)
{
    SerialPortConfig config;
    config.portName = name;
    return config;
}

// A numbered text bound to a counter of its own, as the numbering dialog
// leaves it.
VtsSource* addCountedText(MarkDocument& doc, quint64* id)
{
    *id = addText(doc, numbered());
    // *id is set by now, so the caller has a valid object even when this gives null and the
    // binding below is skipped.
    VtsSource* source = store()->ensureForObject(&doc, *id, configOf(doc, *id), QStringLiteral("SN"), nullptr);
    if (source) {
        // The config is copied out, changed in one field and set again as a whole, so what
        // numbered() put into the other fields stays.
        NumberingConfig c = configOf(doc, *id);
        c.sourceLogicalId = source->id;
        text(doc, *id)->setNumberingConfig(c);
    }
    return source;
}

// Reaches the start-up steps that work on the docks and bars.
class ProbeWindow : public MainWindow
{
public:
    using MainWindow::MainWindow;
    using MainWindow::applyDockSizes;
    using MainWindow::applyStartVisibility;

    // A plain dock in place of the window's own of that name, which leaves
    // the layout and loses its name (it stays alive: the window uses it).
    QDockWidget* addDock(const QString& name, Qt::DockWidgetArea area, bool visible)
    {
        // removeDockWidget() only hides the dock and leaves it a child of the window. Without
        // clearing its name, a later lookup by that name could still find it instead of the plain
        // dock.
        if (auto* own = findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly)) {
            removeDockWidget(own);
            own->setObjectName(QString());
        }
        auto* dock = new QDockWidget(name, this);
        dock->setObjectName(name);
        dock->setWidget(new QWidget(dock));
        addDockWidget(area, dock);
        // Set in both directions, so a test can begin from the opposite of the state it expects.
        dock->setVisible(visible);
        return dock;
    }
    QToolBar* addBar(Qt::ToolBarArea area)
    {
        auto* bar = new QToolBar(this);
        addToolBar(area, bar);
        // Starts hidden, so a bar found visible later was shown by the step under test.
        bar->hide();
        return bar;
    }
};

} // namespace

// In each test the window is declared after its document and controller. It is therefore destroyed
// first, while the pointers it was given are still valid.
class TestMainWindowStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once before any window is built; cleanup() leaves these two settings alone.
        AppSettings::instance()->setControllerIp(QString());
        AppSettings::instance()->setRpcListenPort(0);
    }

    // Object ids repeat across documents: each test starts without counters.
    void init()
    {
        for (VtsSource* source : store()->sources())
            store()->removeSource(source->id);
    }

    void cleanup()
    {
        // Replaces the two made-up ports of serialPortCheck(). QtTest calls cleanup() after a
        // failed test and after each data row too, so nothing carries over to the next one.
        SerialPortEnumerator::install({});
        AppSettings::instance()->setLaserMonitorSerial(SerialPortConfig());
        AppSettings::instance()->setGeneralSerial(SerialPortConfig());
    }

    void sideDocksOwnTheBottomCorners()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        // With the corners given to the side areas, the left and right docks reach down to the
        // window's bottom edge and the bottom dock lies between them.
        QCOMPARE(window.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
        QCOMPARE(window.corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);
    }

    void everyStartShowsPanelsAndHidesDebugPanel()
    {
        MarkDocument document;
        FakeMarkController controller;
        ProbeWindow window(&document, &controller);
        // isVisible() is true only if the parents are shown as well, so without this every
        // positive check below would fail.
        window.show();
        QDockWidget* list = window.addDock(QStringLiteral("GraphicListDock"), Qt::LeftDockWidgetArea, false);
        QDockWidget* layers = window.addDock(QStringLiteral("LayerPanelDock"), Qt::RightDockWidgetArea, false);
        QDockWidget* debug = window.addDock(QStringLiteral("DebugPanelDock"), Qt::BottomDockWidgetArea, true);
        QToolBar* draw = window.addBar(Qt::LeftToolBarArea);
        QToolBar* process = window.addBar(Qt::BottomToolBarArea);
        // The top bar is the counterexample: it starts hidden like the other two bars and must
        // stay so.
        QToolBar* top = window.addBar(Qt::TopToolBarArea);
        window.applyStartVisibility();
        QVERIFY(list->isVisible());
        QVERIFY(layers->isVisible());
        QVERIFY(!debug->isVisible());
        QVERIFY(draw->isVisible());
        QVERIFY(process->isVisible());
        QVERIFY(!top->isVisible());
    }

    void docksTakeTheScreensSizes()
    {
        MarkDocument document;
        FakeMarkController controller;
        ProbeWindow window(&document, &controller);
        QDockWidget* list = window.addDock(QStringLiteral("GraphicListDock"), Qt::LeftDockWidgetArea, true);
        QDockWidget* layers = window.addDock(QStringLiteral("LayerPanelDock"), Qt::RightDockWidgetArea, true);
        QDockWidget* debug = window.addDock(QStringLiteral("DebugPanelDock"), Qt::BottomDockWidgetArea, true);
        const WindowSizing sizes = WindowSizing::forScreen(QSize(1920, 1040));
        window.setMinimumSize(sizes.minimumSize);
        window.resize(sizes.windowSize);
        window.show();
        // The sizes are applied to a window that is on screen, where the docks already have a real
        // layout to be resized in.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.applyDockSizes(sizes);
        // Retried, because the layout may need some turns of the event loop to settle.
        QTRY_COMPARE(list->width(), 340);
        QTRY_COMPARE(layers->width(), 280);
        QTRY_COMPARE(debug->height(), 160);
        // The minimum lies below the size applied, so the panel can still be made 50 pixels lower
        // than its 160.
        QCOMPARE(debug->minimumHeight(), 110);
    }

    void serialPortCheck_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("message");
        // Only ttyS9 and ttyUSB0 exist in the test below. Two absent ports share one message, and
        // an empty text means that no message may come at all.
        QTest::newRow("both absent") << "ttyMON" << "ttyGEN"
                                     << "⚠ 激光器监控串口 ttyMON 当前不可用；通用串口 ttyGEN 当前不可用（可在 设置 菜单中修改）";
        QTest::newRow("general absent") << "ttyS9" << "ttyGEN" << "⚠ 通用串口 ttyGEN 当前不可用（可在 设置 菜单中修改）";
        QTest::newRow("both present") << "ttyS9" << "ttyUSB0" << "";
        QTest::newRow("none configured") << "" << "" << "";
        // The name must match exactly.
        QTest::newRow("other case") << "TTYS9" << "" << "⚠ 激光器监控串口 TTYS9 当前不可用（可在 设置 菜单中修改）";
    }

    void serialPortCheck()
    {
        QFETCH(QString, monitor);
        QFETCH(QString, general);
        QFETCH(QString, message);
        // Has to be in place before the window is built, as the window looks at the ports on its
        // own later.
        SerialPortEnumerator::install([] {
            return QList<SerialPortEntry>{{QStringLiteral("ttyS9"), {}, {}, {}},
                                          {QStringLiteral("ttyUSB0"), {}, {}, {}}};
        });
        AppSettings::instance()->setLaserMonitorSerial(portNamed(monitor));
        AppSettings::instance()->setGeneralSerial(portNamed(general));
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        QStringList messages;
        connect(window.statusBar(), &QStatusBar::messageChanged, this, [&](const QString& m) {
            // The status bar also reports an empty text when a message is cleared; that is not a
            // message of the check.
            if (!m.isEmpty())
                messages << m;
        });
        // A marker after the check's moment shows that nothing came before it.
        QTimer::singleShot(1600, &window, [&] { window.statusBar()->showMessage(QStringLiteral("marker")); });
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("marker")), 5000);
        messages.removeAll(QStringLiteral("marker"));
        // The whole list is compared, so a second or repeated message fails as well. The marker
        // was taken out first.
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void copiedNumberedObjectGetsCounterOfItsOwn()
    {
        MarkDocument doc;
        FakeMarkController controller;
        MainWindow window(&doc, &controller);
        quint64 original = 0;
        VtsSource* counter = addCountedText(doc, &original);
        QVERIFY(counter);
        // A value set by hand, so that the 42 found in the copy's counter can only come from this
        // one.
        counter->next = 42;
        const int before = store()->sources().size();

        // The config handed over still names the original's counter. The new object must end up
        // with another id, a source that points back to it, and a file of its own.
        const quint64 copy = addText(doc, configOf(doc, original));
        QCOMPARE(store()->sources().size(), before + 1);
        const QString copyId = configOf(doc, copy).sourceLogicalId;
        QVERIFY(copyId != counter->id);
        VtsSource* own = store()->byId(copyId);
        QVERIFY(own);
        QCOMPARE(own->objectId, copy);
        QCOMPARE(own->next, qint64(42));
        QVERIFY(QFile::exists(own->filePath));
        // The original keeps its counter; a locally counting object gets none.
        QCOMPARE(configOf(doc, original).sourceLogicalId, counter->id);
        addText(doc, numbered());
        QCOMPARE(store()->sources().size(), before + 1);
    }

    void removedObjectsCounterGoesWithTheSave()
    {
        // Declared first and so destroyed last: the directory outlives the document and the window
        // that use paths in it.
        QTemporaryDir jobs;
        MarkDocument doc;
        doc.setFilePath(jobs.filePath(QStringLiteral("job.nuv")));
        FakeMarkController controller;
        MainWindow window(&doc, &controller);
        quint64 id = 0;
        VtsSource* counter = addCountedText(doc, &id);
        QVERIFY(counter);
        // Copied while the source exists, since the last checks run after it has left the store.
        const QString counterId = counter->id;
        const QString path = counter->filePath;
        QCOMPARE(doc.executor()->removeObject(id), 1);
        // Kept for undo until the document is saved without the object and
        // no undo step can bring it back.
        QVERIFY(store()->byId(counterId));
        store()->saveAll(&doc);
        QVERIFY(store()->byId(counterId));
        QVERIFY(QFile::exists(path));
        // Now the removal is final. The same saveAll() call that kept the counter a moment ago
        // drops it together with its file.
        doc.executor()->clearHistory();
        store()->saveAll(&doc);
        QVERIFY(!store()->byId(counterId));
        QVERIFY(!QFile::exists(path));
    }

    void resetPrunesUnusedCounters()
    {
        MarkDocument doc;
        FakeMarkController controller;
        MainWindow window(&doc, &controller);
        quint64 id = 0;
        VtsSource* counter = addCountedText(doc, &id);
        QVERIFY(counter);
        const QString counterId = counter->id;
        // No save follows here: unlike the removal of a single object, the reset has to take the
        // counter out of the store by itself.
        doc.reset();
        QVERIFY(!store()->byId(counterId));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindowStartup)
#include "tst_mainwindowstartup.moc"
