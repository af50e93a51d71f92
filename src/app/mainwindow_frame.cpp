// The main window's frame steps of start-up: per-object counter upkeep, dock
// sizes, what is shown at every start, and the serial-port check.
#include "app/mainwindow.h"
#include "app/windowsizing.h"

#include "document/markdocument.h"
#include "numbering/vtsstore.h"
#include "serial/serialportconfig.h"
#include "settings/appsettings.h"

#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>

void MainWindow::connectCounterUpkeep()
{
    // A pasted or duplicated numbered object counts on a counter of its own.
    VtsStore::instance()->follow(m_document, this);
}

void MainWindow::applyStartVisibility()
{
    // After the layout restore: the object list, the layer panel, the drawing
    // bar (left) and the process bar (bottom) are always shown, the debug
    // panel never at start, whatever the saved layout says.
    for (const char* name : {"GraphicListDock", "LayerPanelDock"}) {
        if (auto* dock = findChild<QDockWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            dock->show();
    }
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        const Qt::ToolBarArea area = toolBarArea(bar);
        if (area == Qt::LeftToolBarArea || area == Qt::BottomToolBarArea)
            bar->show();
    }
    if (auto* debug = findChild<QDockWidget*>(QStringLiteral("DebugPanelDock"), Qt::FindDirectChildrenOnly))
        debug->hide();
}

void MainWindow::applyDockSizes(const WindowSizing& sizes)
{
    // One dock per call: resizeDocks shares a size among the docks it gets.
    const struct
    {
        const char* name;
        int size;
        Qt::Orientation orientation;
    } docks[] = {
        {"GraphicListDock", sizes.graphicListWidth, Qt::Horizontal},
        {"LayerPanelDock", sizes.layerPanelWidth, Qt::Horizontal},
        {"DebugPanelDock", sizes.debugPanelHeight, Qt::Vertical},
    };
    for (const auto& entry : docks) {
        if (auto* dock = findChild<QDockWidget*>(QLatin1String(entry.name), Qt::FindDirectChildrenOnly))
            resizeDocks({dock}, {entry.size}, entry.orientation);
    }
    if (auto* debug = findChild<QDockWidget*>(QStringLiteral("DebugPanelDock"), Qt::FindDirectChildrenOnly))
        debug->setMinimumHeight(110);
}

void MainWindow::checkSerialPorts()
{
    QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    AppSettings* settings = AppSettings::instance();
    const struct
    {
        QString portName;
        const char* text;
    } ports[] = {
        {settings->laserMonitorSerial().portName, QT_TR_NOOP("激光器监控串口 %1 当前不可用")},
        {settings->generalSerial().portName, QT_TR_NOOP("通用串口 %1 当前不可用")},
    };
    QStringList problems;
    for (const auto& port : ports) {
        if (!port.portName.isEmpty() && !SerialPortConfig::isPortAvailable(port.portName))
            problems << tr(port.text).arg(port.portName);
    }
    if (!problems.isEmpty())
        bar->showMessage(tr("⚠ %1（可在 设置 菜单中修改）").arg(problems.join(tr("；"))), 10000);
}
