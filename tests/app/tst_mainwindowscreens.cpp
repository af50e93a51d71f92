// The main window on a screen of a given size (TARVEX_TEST_SCREEN, "WxH"):
// every field and button of the docks can be reached, whatever layout was
// stored by an earlier run, and the window fits the screen.
#include "mainwindowfixture.h"
#include "common/offscreenscreen.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "common/languagetexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

const int kCode128 = 20; // the symbology number of Code 128
const char* const kLayoutKey = "MainWindow/windowState";
const char* const kSideDocks[] = {"GraphicListDock", "LayerPanelDock"};

bool barShown(const QScrollBar* bar)
{
    return bar && bar->isVisible() && bar->width() > 0 && bar->height() > 0 && bar->maximum() > bar->minimum();
}

QRect rectIn(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Why the operator cannot reach this widget, or empty when it can: the
// widget must lie inside every ancestor up to the window, except where a
// scroll area cuts it and shows the bar that brings the rest in.
QString unreachable(const QWidget* widget, const QWidget* window)
{
    QRect shown = rectIn(widget, window);
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        const QRect area = rectIn(p, window);
        const bool cutH = shown.left() < area.left() || shown.right() > area.right();
        const bool cutV = shown.top() < area.top() || shown.bottom() > area.bottom();
        if (cutH || cutV) {
            const auto* scroll = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            const bool scrolls = scroll && scroll->viewport() == p && (!cutH || barShown(scroll->horizontalScrollBar()))
                                 && (!cutV || barShown(scroll->verticalScrollBar()));
            if (!scrolls) {
                return QStringLiteral("%1 \"%2\" %3 cut by %4 %5")
                    .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                    .arg(QStringLiteral("(%1,%2 %3x%4)")
                             .arg(shown.x())
                             .arg(shown.y())
                             .arg(shown.width())
                             .arg(shown.height()))
                    .arg(QString::fromLatin1(p->metaObject()->className()))
                    .arg(QStringLiteral("(%1,%2 %3x%4)")
                             .arg(area.x())
                             .arg(area.y())
                             .arg(area.width())
                             .arg(area.height()));
            }
            shown &= area;
            // Scrolled out of sight entirely: the bar brings it back.
            if (shown.isEmpty())
                return QString();
        }
        if (p == window)
            break;
    }
    return QString();
}

bool isField(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w)
           || (qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget())
               && !qobject_cast<const QComboBox*>(w->parentWidget()));
}

// Every field or button of the docks the operator cannot reach.
QStringList cutFields(MainWindow& window, int* fields)
{
    QStringList cut;
    *fields = 0;
    for (QDockWidget* dock : window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dock->isVisible())
            continue;
        for (QWidget* w : dock->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&window) || !isField(w) || qobject_cast<QScrollBar*>(w))
                continue;
            // The dock's own title buttons are not the panel's content.
            if (w->parentWidget() == dock && qobject_cast<QAbstractButton*>(w))
                continue;
            ++*fields;
            const QString why = unreachable(w, &window);
            if (!why.isEmpty())
                cut << dock->objectName() + QStringLiteral(": ") + why;
        }
    }
    return cut;
}

QAction* debugPanelAction(MainWindow& window)
{
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Shift+D")))
            return action;
    }
    return nullptr;
}

int dockWidth(MainWindow& window, const char* name)
{
    auto* dock = window.findChild<QDockWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    return dock ? dock->width() : -1;
}

void settle(MainWindow& window)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Dock layouts apply on the next passes of the event loop.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}


// Every widget of the property editor that sticks out sideways of the
// scroll area's viewport; an editor that needs no sideways scrolling has none.
QStringList sidewaysCut(QScrollArea* area)
{
    QStringList cut;
    const QWidget* viewport = area->viewport();
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(area) || w->width() <= 0)
            continue;
        const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
        if (r.left() < 0 || r.right() >= viewport->width())
            cut << QStringLiteral("%1 \"%2\" \"%3\" x %4..%5 of %6")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                            w->property("text").toString())
                       .arg(r.left())
                       .arg(r.right())
                       .arg(viewport->width());
    }
    return cut;
}

// Every control of the window's tool bars that the operator cannot see
// whole: a bar short of room hides its last ones behind its extension
// button, where they are neither seen nor reached with one click.
QStringList hiddenToolBarControls(MainWindow& window, int* controls)
{
    QStringList hidden;
    *controls = 0;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->objectName() == QLatin1String("qt_toolbar_ext_button") && w->isVisible())
                hidden << bar->objectName() + QStringLiteral(": the extension button is shown");
        }
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            ++*controls;
            QWidget* w = bar->widgetForAction(action);
            QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
            if (name.isEmpty() && w)
                name = w->objectName();
            if (!w || !w->isVisible()) {
                hidden << bar->objectName() + QStringLiteral(": \"%1\" not shown").arg(name);
                continue;
            }
            const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
            if (!bar->rect().contains(r) || w->width() < w->minimumSizeHint().width())
                hidden << bar->objectName()
                              + QStringLiteral(": \"%1\" at %2,%3 %4x%5 in %6x%7")
                                    .arg(name)
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height())
                                    .arg(bar->width())
                                    .arg(bar->height());
        }
    }
    return hidden;
}

// Every control of the tool bars and the status bar that the operator
// cannot see whole: outside its bar, narrower than its text needs, or
// behind a bar's extension button. Controls inside a bar's own widgets
// (a stacked box) count as much as the bar's buttons.
QStringList clippedBarControls(MainWindow& window, int* controls)
{
    QStringList clipped;
    *controls = 0;
    QList<QWidget*> bars;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (bar->isVisible())
            bars << bar;
    }
    if (QStatusBar* status = window.statusBar(); status && status->isVisible())
        bars << status;
    const auto describe = [](const QWidget* w, const QWidget* bar) {
        const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
        QString name = w->objectName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && name.isEmpty())
            name = button->text();
        if (const auto* label = qobject_cast<const QLabel*>(w); label && name.isEmpty())
            name = label->text();
        return QStringLiteral("%1: %2 \"%3\" at %4,%5 %6x%7 in %8x%9")
            .arg(bar->objectName().isEmpty() ? QString::fromLatin1(bar->metaObject()->className()) : bar->objectName(),
                 QString::fromLatin1(w->metaObject()->className()), name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(bar->width())
            .arg(bar->height());
    };
    for (QWidget* bar : bars) {
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            if (w->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                if (w->isVisible())
                    clipped << bar->objectName() + QStringLiteral(": the extension button is shown");
                continue;
            }
            if (!w->isVisibleTo(bar)) {
                // A tool bar hides the widgets it has no room for; one hidden
                // with its action is not meant to show.
                if (auto* toolBar = qobject_cast<QToolBar*>(bar)) {
                    for (QAction* action : toolBar->actions()) {
                        if (action->isVisible() && toolBar->widgetForAction(action) == w)
                            clipped << describe(w, bar) + QStringLiteral(" not shown");
                    }
                }
                continue;
            }
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)
                                 || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
                                 || qobject_cast<QProgressBar*>(w);
            if (!control || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue;
            ++*controls;
            const QString why = unreachable(w, &window);
            if (!why.isEmpty()) {
                clipped << describe(w, bar) + QStringLiteral(": ") + why;
                continue;
            }
            // A button needs its whole text and frame; a label or a progress
            // bar what its text takes.
            const bool button = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w)
                                || qobject_cast<QComboBox*>(w);
            const QSize need = button ? w->sizeHint() : w->minimumSizeHint();
            bool whole = w->width() >= need.width() && w->height() >= w->fontMetrics().height();
            if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap()) {
                const QSize text = label->fontMetrics().size(0, label->text());
                whole = whole && text.width() <= label->contentsRect().width()
                        && text.height() <= label->contentsRect().height();
            }
            if (!whole)
                clipped << describe(w, bar) + QStringLiteral(" needs %1x%2").arg(need.width()).arg(need.height());
        }
    }
    return clipped;
}

using AppTest::Window;

} // namespace

class TestMainWindowScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        qInfo() << "[Screens] available" << screen->availableGeometry();
        QVERIFY(!qEnvironmentVariableIsEmpty("TARVEX_TEST_SCREEN"));
    }

    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        QSettings().remove(QLatin1String(kLayoutKey));
    }

    void windowFitsTheScreen()
    {
        Window w;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(w.window->width() <= available.width() && w.window->height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(w.window->width()).arg(w.window->height())));
        QVERIFY(w.window->minimumWidth() <= available.width());
        QVERIFY(w.window->minimumHeight() <= available.height());
    }

    void debugPanelGivesTheSideDocksBack()
    {
        Window w;
        w.window->show();
        settle(*w.window);
        QAction* debug = debugPanelAction(*w.window);
        QVERIFY(debug);
        const int list = dockWidth(*w.window, "GraphicListDock");
        const int layers = dockWidth(*w.window, "LayerPanelDock");
        debug->trigger();
        settle(*w.window);
        QVERIFY(w.window->findChild<QDockWidget*>(QStringLiteral("DebugPanelDock"))->isVisible());
        debug->trigger();
        settle(*w.window);
        QTRY_COMPARE(dockWidth(*w.window, "GraphicListDock"), list);
        QTRY_COMPARE(dockWidth(*w.window, "LayerPanelDock"), layers);
    }

    void dockFieldsReachable_data()
    {
        QTest::addColumn<bool>("squeezed");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("debugShown");
        QTest::newRow("after a debug-panel toggle") << false << false << false;
        QTest::newRow("after a debug-panel toggle, maximized") << false << true << false;
        QTest::newRow("side docks at their minimum") << true << false << false;
        QTest::newRow("side docks at their minimum, maximized") << true << true << false;
        QTest::newRow("debug panel shown") << false << false << true;
        QTest::newRow("debug panel shown, docks at their minimum") << true << true << true;
    }
    void dockFieldsReachable()
    {
        QFETCH(bool, squeezed);
        QFETCH(bool, maximized);
        QFETCH(bool, debugShown);
        {
            // An earlier run: the operator shows and hides the debug panel
            // (or narrows the side docks as far as they go) and closes.
            Window first;
            first.window->show();
            settle(*first.window);
            QAction* debug = debugPanelAction(*first.window);
            QVERIFY(debug);
            debug->trigger();
            settle(*first.window);
            debug->trigger();
            settle(*first.window);
            if (squeezed) {
                QList<QDockWidget*> docks;
                for (const char* name : kSideDocks)
                    docks << first.window->findChild<QDockWidget*>(QLatin1String(name));
                first.window->resizeDocks(docks, {1, 1}, Qt::Horizontal);
                settle(*first.window);
            }
            QVERIFY(first.window->close());
        }
        QVERIFY(QSettings().contains(QLatin1String(kLayoutKey)));

        Window w;
        if (maximized)
            w.window->showMaximized();
        else
            w.window->show();
        settle(*w.window);
        if (debugShown) {
            debugPanelAction(*w.window)->trigger();
            settle(*w.window);
        }
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(w.window->width() <= available.width() && w.window->height() <= available.height());
        int fields = 0;
        const QStringList cut = cutFields(*w.window, &fields);
        qInfo() << "[Screens]" << fields << "fields," << cut.size() << "cut; window" << w.window->size() << "docks"
                << dockWidth(*w.window, "GraphicListDock") << dockWidth(*w.window, "LayerPanelDock");
        QVERIFY(fields > 40);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // At the default layout (and after the layout is reset) every field,
    // button and caption of the property editor lies inside the dock, in
    // both languages, with a numbered object shown, on every fill tab.
    void propertyEditorNeedsNoSidewaysScroll_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("resetLayout");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN") << false;
        QTest::newRow("English") << QStringLiteral("en_US") << false;
        QTest::newRow("Chinese, layout reset") << QStringLiteral("zh_CN") << true;
        QTest::newRow("English, layout reset") << QStringLiteral("en_US") << true;
    }
    void propertyEditorNeedsNoSidewaysScroll()
    {
        QFETCH(QString, language);
        QFETCH(bool, resetLayout);
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());

        Window w;
        auto plain = std::make_unique<MarkBarcode>();
        plain->setBarcodeParams(QStringLiteral("ABC"), kCode128, 2, false, false);
        const quint64 plainId = w.ex()->addObject(std::move(plain), QStringLiteral("add"));
        auto numbered = std::make_unique<MarkBarcode>();
        numbered->setBarcodeParams(QStringLiteral("ABC"), kCode128, 2, false, false);
        NumberingConfig config;
        config.enabled = true;
        config.prefix = QStringLiteral("LINE-A-");
        numbered->setNumberingConfig(config);
        const quint64 numberedId = w.ex()->addObject(std::move(numbered), QStringLiteral("add"));
        w.window->show();
        settle(*w.window);
        if (resetLayout) {
            QAction* reset = w.action(QCoreApplication::translate("MainWindow", "重置界面布局(&Y)"));
            QVERIFY(reset);
            reset->trigger();
            // The dock sizes follow a moment after the redocking.
            QTest::qWait(150);
            settle(*w.window);
        }
        auto* area = w.window->findChild<QScrollArea*>(QStringLiteral("propertyScrollArea"));
        QVERIFY(area);
        auto* tabs = area->findChild<QTabWidget*>(QStringLiteral("fillTabs"));
        auto* numberingButton = area->findChild<QPushButton*>(QStringLiteral("numberingSettingsButton"));
        QVERIFY(tabs && numberingButton);

        w.select({plainId});
        settle(*w.window);
        const int buttonX = numberingButton->mapTo(area->viewport(), QPoint(0, 0)).x();
        w.select({numberedId});
        settle(*w.window);
        QVERIFY(area->findChild<QLabel*>(QStringLiteral("numberingSummaryLabel"))->toolTip().contains(
            QStringLiteral("LINE-A-")));
        // A long summary takes what room there is; it moves nothing.
        const int numberedX = numberingButton->mapTo(area->viewport(), QPoint(0, 0)).x();
        QCOMPARE(numberedX, buttonX);

        qInfo() << "[Screens] dock" << dockWidth(*w.window, "GraphicListDock") << "viewport"
                << area->viewport()->width() << "editor" << area->widget()->minimumSizeHint().width();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            settle(*w.window);
            QVERIFY2(!barShown(area->horizontalScrollBar()), qPrintable(QStringLiteral("tab %1").arg(tab)));
            const QStringList cut = sidewaysCut(area);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("tab %1:\n").arg(tab) + cut.join(QLatin1Char('\n'))));
        }
        // Both together: the type row names the count.
        w.select({plainId, numberedId});
        settle(*w.window);
        const QStringList cut = sidewaysCut(area);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
    // Every tool bar shows all its controls whole, in both languages, in
    // the window as it opens and maximized: none behind an extension button.
    void toolBarsShowEveryControl_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("maximized");
        for (const char* language : {"zh_CN", "en_US"}) {
            QTest::addRow("%s", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s, maximized", language) << QString::fromLatin1(language) << true;
        }
    }
    void toolBarsShowEveryControl()
    {
        QFETCH(QString, language);
        QFETCH(bool, maximized);
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());
        Window w;
        if (maximized)
            w.window->showMaximized();
        else
            w.window->show();
        settle(*w.window);
        int controls = 0;
        const QStringList hidden = hiddenToolBarControls(*w.window, &controls);
        qInfo() << "[Screens]" << controls << "tool-bar controls; window" << w.window->size();
        QVERIFY(controls > 40);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char('\n'))));
    }

    // At the window's narrowest (the operator may drag it down to its
    // minimum size) every control of the tool bars and the status bar is
    // shown whole, and every field of the docks can be reached, in both
    // languages, in the plain window, with the polygon tool's sides and with
    // the debug panel.
    void everyControlWholeAtTheNarrowestWindow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("narrowest");
        QTest::addColumn<bool>("polygonTool");
        QTest::addColumn<bool>("debugShown");
        for (const char* language : {"zh_CN", "en_US"}) {
            const QString code = QString::fromLatin1(language);
            QTest::addRow("%s, as opened", language) << code << false << false << false;
            QTest::addRow("%s, as opened, polygon tool", language) << code << false << true << false;
            QTest::addRow("%s, narrowest", language) << code << true << false << false;
            QTest::addRow("%s, narrowest, polygon tool", language) << code << true << true << false;
            QTest::addRow("%s, narrowest, debug panel", language) << code << true << false << true;
        }
    }
    void everyControlWholeAtTheNarrowestWindow()
    {
        QFETCH(QString, language);
        QFETCH(bool, narrowest);
        QFETCH(bool, polygonTool);
        QFETCH(bool, debugShown);
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());
        Window w;
        if (narrowest)
            w.window->resize(w.window->minimumSize());
        w.window->show();
        settle(*w.window);
        if (polygonTool) {
            // The polygon tool's key shows its sides field in the main bar.
            QTest::keyClick(w.window.get(), Qt::Key_G);
            QVERIFY(w.window->polygonSidesSpin()->isVisibleTo(w.window.get()));
            settle(*w.window);
        }
        if (debugShown) {
            QTest::keyClick(w.window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
            settle(*w.window);
            QVERIFY(w.window->findChild<QDockWidget*>(QStringLiteral("DebugPanelDock"))->isVisible());
        }
        if (narrowest)
            QTRY_COMPARE(w.window->width(), w.window->minimumWidth());
        int controls = 0;
        QStringList clipped;
        // A bar lays its row out again once it knows its new width.
        (void)QTest::qWaitFor([&] { return (clipped = clippedBarControls(*w.window, &controls)).isEmpty(); }, 2000);
        qInfo() << "[Screens]" << controls << "bar controls; window" << w.window->size();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        QVERIFY(controls > 50);
        int fields = 0;
        const QStringList cut = cutFields(*w.window, &fields);
        QVERIFY(fields > 40);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    const QByteArray size = qgetenv("TARVEX_TEST_SCREEN");
    QTemporaryDir dir;
    useOffscreenScreen(size, dir);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("TarvexTest"));
    QApplication::setApplicationName(QStringLiteral("tst_mainwindowscreens_") + QString::fromLatin1(size));
    TestMainWindowScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowscreens.moc"
