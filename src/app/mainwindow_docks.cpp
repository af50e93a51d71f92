// The process bar, the three docks, the Esc shortcut and closing the window.

#include "app/mainwindow.h"

#include "canvas/markview.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/redguidenudgecontroller.h"
#include "numbering/namedsourcestore.h"
#include "numbering/vtsstore.h"
#include "panels/debugpanel.h"
#include "panels/graphiclistpanel.h"
#include "panels/layerpanel.h"
#include "panels/processbar.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>

namespace {

// Esc belongs to the focused widget while nothing is marked, so the view's
// cancellations run and dialogs close. While a job, a loop or a preview runs
// it aborts from every window: a modal dialog keeps the application-wide
// shortcut from firing, so the key press itself is taken here, ahead of any
// dialog, and used up by the abort (held down, its repeats are used up too).
class EscapeFilter : public QObject
{
public:
    EscapeFilter(std::function<bool()> sessionActive, std::function<void()> abort, QObject* parent)
        : QObject(parent)
        , m_sessionActive(std::move(sessionActive))
        , m_abort(std::move(abort))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        if (type == QEvent::ShortcutOverride) {
            // Accepting the override delivers the key as a key press instead
            // of triggering the shortcut. While nothing runs that is what
            // the focused widget needs; with no widget focused the window's
            // shortcut takes Esc and hands it to the canvas tools.
            if (!key->isAutoRepeat())
                m_usedUp = false;
            if (!m_sessionActive() && !(m_usedUp && key->isAutoRepeat()) && !QApplication::focusWidget())
                return QObject::eventFilter(watched, event);
            event->accept();
            return true;
        }
        if (type == QEvent::KeyRelease) {
            if (!key->isAutoRepeat())
                m_usedUp = false;
            return QObject::eventFilter(watched, event);
        }
        if (m_usedUp && key->isAutoRepeat())
            return true;
        if (!m_sessionActive())
            return QObject::eventFilter(watched, event);
        m_usedUp = true;
        m_abort();
        return true;
    }

private:
    std::function<bool()> m_sessionActive;
    std::function<void()> m_abort;
    bool m_usedUp = false;
};

} // namespace

void MainWindow::setupProcessBar()
{
    m_processBar = new ProcessBar(this);
    m_processBar->setController(m_controller);
    m_processBar->setDocument(m_document);
    m_processBar->setMinimumHeight(42);
    m_processBar->setMaximumHeight(52);
    connect(m_processBar, &ProcessBar::startMarkRequested, this, &MainWindow::ansystartMarking);
    connect(m_processBar, &ProcessBar::abortMarkRequested, this, &MainWindow::abortMarking);
    connect(m_processBar, &ProcessBar::redGuideRequested, this, &MainWindow::onRedGuideRequested);
    addToolBar(Qt::BottomToolBarArea, m_processBar);
}

void MainWindow::setupGraphicListPanel()
{
    m_graphicListPanel = new GraphicListPanel(m_scene, this);
    m_graphicListPanel->setObjectName(QStringLiteral("GraphicListDock"));
    m_graphicListPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_graphicListPanel->setAllowedAreas(Qt::LeftDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, m_graphicListPanel);
    // Re-added so the drawing tool bar stays at the far left of the dock.
    if (m_drawToolBarLeft)
        addToolBar(Qt::LeftToolBarArea, m_drawToolBarLeft);
}

void MainWindow::setupLayerPanel()
{
    m_layerPanel = new LayerPanel(m_document, this);
    m_layerPanel->setObjectName(QStringLiteral("LayerPanelDock"));
    m_layerPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_layerPanel->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_layerPanel);
    connect(m_layerPanel, &LayerPanel::moveSelectedObjectsToLayer, this, &MainWindow::onMoveSelectedObjectsToLayer);
}

void MainWindow::setupDebugPanel()
{
    m_debugPanel = new DebugPanel(m_document, m_scene, m_controller, this);
    m_debugPanel->setObjectName(QStringLiteral("DebugPanelDock"));
    addDockWidget(Qt::BottomDockWidgetArea, m_debugPanel);
    m_debugPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_debugPanel->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_debugPanel->setMaximumHeight(160);
    m_debugPanel->setVisible(AppSettings::instance()->showDebugPanel());
    // Hidden some other way (a restored layout): the action follows
    // silently.
    connect(m_debugPanel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!m_debugPanelAction || m_debugPanelAction->isChecked() == visible)
            return;
        const QSignalBlocker blocker(m_debugPanelAction);
        m_debugPanelAction->setChecked(visible);
        AppSettings::instance()->setShowDebugPanel(visible);
    });
    if (m_debugPanelAction) {
        connect(m_debugPanelAction, &QAction::toggled, this, &MainWindow::onToggleDebugPanel);
        m_debugPanelAction->setEnabled(true);
    }
    if (m_coordinator)
        m_debugPanel->setCoordinator(m_coordinator);
}

void MainWindow::setupShortcuts()
{
    m_escShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escShortcut->setContext(Qt::ApplicationShortcut);
    m_escShortcut->setEnabled(true);
    connect(m_escShortcut, &QShortcut::activated, this, [this] {
        // A key without a focus widget to take it reaches the shortcut even
        // while idle; the view then applies its own rules.
        if (!markingSessionActive()) {
            if (m_view)
                m_view->handleEscape();
            return;
        }
        abortMarking();
    });
    qApp->installEventFilter(
        new EscapeFilter([this] { return markingSessionActive(); }, [this] { abortMarking(); }, this));
    if (m_view)
        m_view->setEscapeHandler([] { return false; });
}

bool MainWindow::markingSessionActive() const
{
    if (m_redGuideNudge && m_redGuideNudge->isPreviewActive())
        return true;
    // A loop waiting between two jobs is Idle but still running, and so is
    // an aborted job until its numbers are settled.
    return m_coordinator && m_coordinator->isBusy();
}

void MainWindow::onToggleDebugPanel(bool on)
{
    if (m_debugPanel)
        m_debugPanel->setVisible(on);
    AppSettings::instance()->setShowDebugPanel(on);
    statusBar()->showMessage(on ? tr("调试面板已显示") : tr("调试面板已隐藏"), 2000);
}

void MainWindow::uncheckDebugPanelActionSilently()
{
    // Before the first show a hidden dock reports no visibility change.
    if (m_debugPanel && m_debugPanelAction && m_debugPanelAction->isChecked()) {
        const QSignalBlocker blocker(m_debugPanelAction);
        m_debugPanelAction->setChecked(false);
        AppSettings::instance()->setShowDebugPanel(false);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A quit gives up the RPC clients' imports before anything is asked:
    // each client is told at once, not once the question is answered, and
    // nothing of the import lands in the document the question is about.
    cancelLaterImports();
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    // Any begun while the question was open.
    cancelLaterImports();
    VtsStore::instance()->saveAll();
    NamedSourceStore::instance()->saveAll();
    QSettings().setValue(QStringLiteral("MainWindow/windowState"), saveState(0));
    event->accept();
}
