// The settings and tool dialogs the menus open, and the measurement box.

#include "app/mainwindow.h"

#include "canvas/prompts.h"
#include "controller/markcontroller.h"
#include "dialogs/settings/advancedsettingsdialog.h"
#include "dialogs/settings/iosettingsdialog.h"
#include "dialogs/settings/lasersettingsdialog.h"
#include "dialogs/settings/networksettingsdialog.h"
#include "dialogs/settings/pathprecisiondialog.h"
#include "fonts/fontmanagerdialog.h"
#include "ftheta/fieldsizedialog.h"
#include "numbering/numbersourcedialog.h"
#include "serial/nuvmonitordialog.h"
#include "serial/serialportsettingsdialog.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QMessageBox>
#include <QStatusBar>

// Opens the settings and tool dialogs, builds nearly all of them on the stack and runs them
// through Prompts::runDialog, so a method goes on only once its dialog has closed. The settings
// methods that report a result return early unless the dialog was accepted, then build a status
// bar line from the dialog's getters or from AppSettings. Both serial port actions share
// runSerialSettings. The measurement box is filled from a signal of the canvas instead of a menu,
// and the NUV monitor is the one window shown without blocking.
void MainWindow::onActionFontManager()
{
    FontManagerDialog dialog(this);
    // The manager is the active modal widget while it runs, so the import's
    // file dialog and boxes open over it, and it lists the result afterwards.
    dialog.importCallback = [this] { onActionImportFont(); };
    Prompts::instance().runDialog(&dialog);
}

void MainWindow::onActionNetworkSettings()
{
    NetworkSettingsDialog dialog(this);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    const QString local = dialog.localBindIp().isEmpty() ? tr("（不绑定）") : dialog.localBindIp();
    // The two-string arg() fills %1 and %2 in one pass; the port, a number, then takes the
    // remaining %3.
    statusBar()->showMessage(tr("网络设置已保存：本地 %1 → 控制卡 %2:%3")
                                 .arg(local, dialog.controllerIp())
                                 .arg(dialog.controllerPort()),
                             4000);
    // The running link keeps its address until the operator reconnects.
    if (m_controller && m_controller->connectionState() != MarkController::ConnectionState::Disconnected) {
        Prompts::instance().information(
            this, tr("网络设置"),
            tr("网络设置已保存。\n\n当前控制器处于已连接状态，新的网络设置需断开后重新连接才能生效。"));
    }
}

void MainWindow::onActionLaserSettings()
{
    LaserSettingsDialog dialog(m_controller, this);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    statusBar()->showMessage(tr("激光器设置已保存：类型 %1").arg(dialog.laserType()), 4000);
    // Reached only after an accepted dialog: a cancel has returned above, so the controller is
    // left as it was.
    applyLaserTypeToController();
}

void MainWindow::onActionIoSettings()
{
    IoSettingsDialog dialog(m_controller, this);
    Prompts::instance().runDialog(&dialog);
}

void MainWindow::onActionPathPrecision()
{
    PathPrecisionDialog dialog(this);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    // The summary is read back from AppSettings, not from the dialog, so it shows what is stored;
    // the dialog has to store its values before it reports Accepted.
    const AppSettings* settings = AppSettings::instance();
    QString summary;
    if (!settings->pathPrecisionEnabled()) {
        summary = tr("优化已禁用");
    } else {
        // The length is stored in millimetres and shown in whole micrometres: 0.05 mm gives 50 μm.
        const QString segment = settings->pathMinSegmentFromSpeed()
                                    ? tr("段长=速度自动")
                                    : tr("段长 %1 μm").arg(qRound(settings->pathMinSegmentMM() * 1000.0));
        summary = tr("%1，拐角延时阈值 %2°").arg(segment).arg(qRound(settings->cornerDelayThresholdDeg()));
    }
    statusBar()->showMessage(tr("加工精度已保存：%1").arg(summary), 3000);
}

void MainWindow::onActionAdvancedSettings()
{
    AdvancedSettingsDialog dialog(m_document, this);
    Prompts::instance().runDialog(&dialog);
}

// The flag picks the stored configuration that fills the dialog, its title, the setter and the
// message. Getter and setter must follow the same flag, or accepting one port's dialog would
// overwrite the other port's configuration.
void MainWindow::runSerialSettings(bool laserMonitor)
{
    AppSettings* settings = AppSettings::instance();
    SerialPortSettingsDialog dialog(laserMonitor ? settings->laserMonitorSerial() : settings->generalSerial(), this);
    dialog.setWindowTitle(laserMonitor ? tr("激光器监控串口设置") : tr("通用串口设置"));
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    const SerialPortConfig config = dialog.config();
    if (laserMonitor)
        settings->setLaserMonitorSerial(config);
    else
        settings->setGeneralSerial(config);
    QString message;
    // An empty port name is an accepted result: it has been stored like any other, and only the
    // message differs.
    if (config.portName.isEmpty())
        message = laserMonitor ? tr("激光器监控串口配置已清空") : tr("通用串口配置已清空");
    else
        message = (laserMonitor ? tr("激光器监控串口已保存：%1") : tr("通用串口已保存：%1")).arg(config.displayString());
    statusBar()->showMessage(message, 3000);
}

void MainWindow::onActionLaserMonitorSerialSettings()
{
    runSerialSettings(true);
}

void MainWindow::onActionGeneralSerialSettings()
{
    runSerialSettings(false);
}

// Shows the distance as passed in, while the deltas are worked out here as end minus start and
// keep their sign: from (10, 5) to (4, 13) they read -6.000 and 8.000.
void MainWindow::onMeasureFinished(const QPointF& p1, const QPointF& p2, double distance)
{
    const auto mm = [](double v) { return QString::number(v, 'f', 3); };
    // Only numbers go into this markup.
    const QString text =
        tr("<p style='font-size:16px'><b>距离：%1 mm</b></p><table cellpadding='4'>"
                       "<tr><td>起点：</td><td>(%2, %3)</td></tr><tr><td>终点：</td><td>(%4, %5)</td></tr>"
                       "<tr><td>ΔX：</td><td>%6 mm</td></tr><tr><td>ΔY：</td><td>%7 mm</td></tr></table>")
            .arg(mm(distance), mm(p1.x()), mm(p1.y()), mm(p2.x()), mm(p2.y()), mm(p2.x() - p1.x()),
                 mm(p2.y() - p1.y()));
    QMessageBox box(this);
    box.setWindowTitle(tr("测量结果"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    Prompts::instance().runDialog(&box);
    // Select is checked again only after the box has closed, whichever way it was closed.
    if (m_actSelect)
        m_actSelect->setChecked(true);
}

void MainWindow::onActionFieldSize()
{
    // The dialog installs field corrections itself.
    FieldSizeDialog dialog(m_controller, this);
    Prompts::instance().runDialog(&dialog);
}

void MainWindow::onManageNumberingSources()
{
    NumberingSourceDialog dialog(m_document, this);
    Prompts::instance().runDialog(&dialog);
}

// A non-modal window has to outlive this call, so it cannot be a local like the other dialogs; the
// static showNonModal takes care of its creation.
void MainWindow::onActionNuvMonitor()
{
    NuvMonitorDialog::showNonModal(this);
}
