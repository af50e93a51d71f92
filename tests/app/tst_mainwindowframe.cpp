/*
 * Builds a main window and checks its outer parts: size, tool bars, title, status labels and
 * connect button. Widgets are found by type, tooltip or text prefix and read the way a user would
 * see them. Some tests let the window create its own document; others hand in a document and a
 * fake controller, which are declared before the window so that they outlive it.
 */
#include "app/mainwindow.h"
#include "app/windowsizing.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "panels/processbar.h"
#include "common/fakemarkcontroller.h"
#include "settings/appsettings.h"
#include "common/testobjects.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

namespace {

// Matches the tooltip as it is at the time of the call and returns null if no label has it. A
// label whose tooltip changes with its state must be looked up once and the pointer kept.
QLabel* statusLabel(MainWindow& window, const QString& toolTip)
{
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->toolTip() == toolTip)
            return label;
    }
    return nullptr;
}

// Returns the label's full current text, or an empty string if none matches, which then fails the
// caller's comparison. The whole window is searched and the first match wins, so a prefix must be
// unique.
QString labelStartingWith(MainWindow& window, const QString& prefix)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix))
            return label->text();
    }
    return QString();
}

std::unique_ptr<TestObject> square()
{
    auto object = std::make_unique<TestObject>();
    QPainterPath path;
    path.addRect(0, 0, 10, 10);
    object->setPath(path);
    return object;
}

} // namespace

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void canvasIsTheCentralWidget()
    {
        MainWindow window;
        QVERIFY(window.view());
        QCOMPARE(window.centralWidget(), window.view());
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(static_cast<QGraphicsScene*>(window.scene()), window.view()->scene());
        QVERIFY(window.document());
        QVERIFY(!window.document()->isModified());
        // Setting up the window must not leave an undo step or an edit behind.
        QCOMPARE(window.document()->executor()->undoStack()->count(), 0);
        // Sized for the screen it opens on.
        const WindowSizing sizes =
            WindowSizing::forScreen(QGuiApplication::primaryScreen()->availableGeometry().size());
        QCOMPARE(window.minimumSize(), sizes.minimumSize);
        QCOMPARE(window.size(), sizes.windowSize);
    }

    void toolBarIconsFollowTheScreenButTheProcessBar()
    {
        MainWindow window;
        const WindowSizing sizes =
            WindowSizing::forScreen(QGuiApplication::primaryScreen()->availableGeometry().size());
        const QSize icon(sizes.toolBarIcon, sizes.toolBarIcon);
        QVERIFY(icon != QSize(20, 20)); // else the exemption would not show
        auto* processBar = window.findChild<ProcessBar*>();
        QVERIFY(processBar);
        QCOMPARE(processBar->iconSize(), QSize(20, 20));
        const QList<QToolBar*> bars = window.findChildren<QToolBar*>();
        // The process bar is one of these, so at least two others are left for the loop to check.
        QVERIFY(bars.size() > 2);
        for (QToolBar* bar : bars) {
            if (bar != processBar)
                QCOMPARE(bar->iconSize(), icon);
        }
    }

    void injectedDocumentKeepsItsState()
    {
        MarkDocument document;
        document.executor()->addObject(square(), QStringLiteral("add"));
        document.executor()->addObject(square(), QStringLiteral("add"));
        QVERIFY(document.isModified());
        // Taken before the window exists, so it can be compared with the count after construction:
        // the window must neither clear nor add to the history it is given.
        const int steps = document.executor()->undoStack()->count();
        QVERIFY(steps > 0);
        FakeMarkController controller;
        {
            // Lives in its own block so that it is destroyed while the document and the controller
            // are still in use.
            MainWindow window(&document, &controller);
            QCOMPARE(window.document(), &document);
            QCOMPARE(window.controller(), static_cast<MarkController*>(&controller));
            QCOMPARE(int(document.objects().size()), 2);
            QVERIFY(document.isModified());
            QCOMPARE(document.executor()->undoStack()->count(), steps);
            QVERIFY(window.windowTitle().endsWith(QStringLiteral("未命名*")));
        }
        // The window leaves what it was given alive.
        QCOMPARE(int(document.objects().size()), 2);
        // Still without a parent: a QObject parent deletes its children, which would be fatal for
        // a controller on the stack.
        QCOMPARE(controller.parent(), nullptr);
    }

    // Coordinates show one decimal, so 7.96 becomes 8.0 and 0.04 becomes 0.0. Zoom shows whole
    // percent: 1.5 gives 150%, and 0.0015 is 0.15%, shown as 0%.
    void coordinatesAndZoom_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("coords");
        QTest::addColumn<QString>("zoom");
        QTest::newRow("rounded") << QPointF(12.345, 7.96) << 1.5 << "坐标: 12.3, 8.0" << "缩放: 150%";
        QTest::newRow("tiny zoom") << QPointF(0.04, 100.0) << 0.0015 << "坐标: 0.0, 100.0" << "缩放: 0%";
    }

    void coordinatesAndZoom()
    {
        QFETCH(QPointF, pos);
        QFETCH(double, scale);
        QFETCH(QString, coords);
        QFETCH(QString, zoom);
        MainWindow window;
        // QGraphicsView has no signal for a changed transform, so the scale is set before the
        // mouse signal is sent, and both labels are read after it.
        window.view()->setTransform(QTransform::fromScale(scale, scale));
        emit window.view()->mouseScenePosChanged(pos);
        QCOMPARE(labelStartingWith(window, QStringLiteral("坐标")), coords);
        QCOMPARE(labelStartingWith(window, QStringLiteral("缩放")), zoom);
    }

    // A quarter turn swaps the two values: (100, 200) reads (200, 100) at 90 and 270 degrees. At 0
    // and 180 they keep their order, and no sign changes.
    void galvoPosition_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "GAL (100, 200)";
        QTest::newRow("90") << 90 << "GAL (200, 100)";
        QTest::newRow("180") << 180 << "GAL (100, 200)";
        QTest::newRow("270") << 270 << "GAL (200, 100)";
    }

    void galvoPosition()
    {
        QFETCH(int, rotation);
        QFETCH(QString, text);
        AppSettings::instance()->setGalvoRotationDeg(rotation);
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        // Until the first position arrives the label shows dashes, so an unknown position is not
        // taken for (0, 0).
        QCOMPARE(labelStartingWith(window, QStringLiteral("GAL")), QStringLiteral("GAL (—, —)"));
        window.onGalvaPosChanged(100, 200);
        QCOMPARE(labelStartingWith(window, QStringLiteral("GAL")), text);
        // The settings object is shared by the whole run, so the rotation goes back to 0 for the
        // tests that follow.
        AppSettings::instance()->setGalvoRotationDeg(0);
    }

    void lockLabelFollowsTheDocument()
    {
        MarkDocument document;
        // Locked before the window exists, so the window has to read the state at construction and
        // not just react to later changes.
        document.setEditable(false);
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        // Found by its locked tooltip. The pointer is kept because unlocking changes the tooltip,
        // and the same search would then find nothing.
        QLabel* lock = statusLabel(window, QStringLiteral("文档已锁定，所有编辑被拒绝"));
        QVERIFY(lock);
        QCOMPARE(lock->text(), QStringLiteral("🔒 已锁定"));
        QCOMPARE(lock->styleSheet(), QStringLiteral("color: #c82020;"));
        document.setEditable(true);
        QCOMPARE(lock->text(), QStringLiteral("🔓 未锁定"));
        QCOMPARE(lock->styleSheet(), QStringLiteral("color: #888;"));
        QCOMPARE(lock->toolTip(), QStringLiteral("文档可编辑"));
    }

    void titleFollowsFileAndEdits()
    {
        MainWindow window;
        // Spelled out in full, so this text has to be updated whenever the application's version
        // or date changes.
        const QString base = QStringLiteral("Orvane-TARVEX V4.4.9_FOR_WIN_10_11 (2026-12-18) - ");
        QCOMPARE(window.windowTitle(), base + QStringLiteral("未命名"));
        window.document()->executor()->addObject(square(), QStringLiteral("add"));
        QCOMPARE(window.windowTitle(), base + QStringLiteral("未命名*"));
        window.document()->setFilePath(QStringLiteral("/some/folder/job.tvx"));
        window.document()->setModified(false);
        QCOMPARE(window.windowTitle(), base + QStringLiteral("job.tvx"));
        // The document was marked unmodified after the add, so undoing that add moves it away from
        // the saved state and the star returns.
        window.document()->executor()->undoStack()->undo();
        QCOMPARE(window.windowTitle(), base + QStringLiteral("job.tvx*"));
    }

    // A date inside the version wins, so "dated" ignores its December 1 stamp. Without one the
    // date comes from the stamp: "2026-12-01 10:00:00" and "2026-12-01T10:00" both give
    // 2026-12-01. In "dash" the separator and the trailing blank are dropped before the suffix is
    // added.
    void versionLabel_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("label");
        QTest::newRow("dated") << "4.4.9 (2026-12-18)" << "Dec 1 2026 10:00:00" << "4.4.9_FOR_WIN_10_11 (2026-12-18)";
        QTest::newRow("dash") << "V2 - 2025-01-02 " << "x y" << "V2_FOR_WIN_10_11 (2025-01-02)";
        QTest::newRow("undated") << "4.5" << "2026-12-01 10:00:00" << "4.5_FOR_WIN_10_11 (2026-12-01)";
        QTest::newRow("no blank") << "4.5" << "2026-12-01T10:00" << "4.5_FOR_WIN_10_11 (2026-12-01)";
    }

    void versionLabel()
    {
        QFETCH(QString, version);
        QFETCH(QString, stamp);
        QFETCH(QString, label);
        QCOMPARE(MainWindow::versionLabel(version, stamp), label);
    }

    // The numbers are cast to ConnectionState in the test, so they depend on the order of that
    // enum. Only the connecting state disables the button.
    void connectButtonFollowsTheLink_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("disconnected") << 0 << "连接" << true;
        QTest::newRow("connecting") << 1 << "连接中" << false;
        QTest::newRow("connected") << 2 << "断开" << true;
        QTest::newRow("error") << 3 << "重连" << true;
    }

    void connectButtonFollowsTheLink()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        MarkDocument document;
        FakeMarkController controller;
        controller.setConnection(MarkController::ConnectionState(state));
        MainWindow window(&document, &controller);
        window.refreshControllerButton();
        // Searches by type alone, so a second QPushButton in the status bar could be the one
        // found.
        auto* button = window.statusBar()->findChild<QPushButton*>();
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isEnabled(), enabled);
    }
};

QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
