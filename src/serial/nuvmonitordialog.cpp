/*
 * Shows the laser's live status, sends the operator's commands to it and reads a separate power
 * meter over a second serial port. The laser side is driven by signals: the monitor polls through
 * the transaction object, and each status it emits is kept in m_lastStatus and written to the
 * labels, lamps and toggles. The command slots check the input against that last status before
 * they pass it to the monitor. The meter side is a small state machine: m_powerMeterStep names the
 * exchange under way, and its finished signal leads from version to mode to readings repeated by a
 * timer. The two links share no state, so either can be opened or closed without the other.
 */
#include "serial/nuvmonitordialog.h"

#include "canvas/prompts.h"
#include "serial/nuvlasermonitor.h"
#include "serial/powermeterexchange.h"
#include "serial/serialportconfig.h"
#include "serial/serialporttransaction.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSerialPort>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Interval in milliseconds handed to the laser monitor when polling starts.
constexpr int kPollIntervalMs = 500;
// A reading that gets no answer gives up after 6 × 50 = 300 ms of waiting, less than this
// interval, so it is normally over before the next tick. Raising the tries or the wait beyond 500
// ms in total would make ticks find the exchange busy and skip.
constexpr int kPowerMeterPollMs = 500;
// Failures in a row before the meter is dropped. With one reading every 500 ms this comes to about
// 5 seconds of silence.
constexpr int kPowerMeterMaxFailures = 10;
// Tries × wait of each exchange with the meter.
constexpr int kIdentifyTries = 8;
// With 8 tries, identification waits up to 800 ms for each of its two questions, longer than a
// reading does.
constexpr int kIdentifyTryMs = 100;
constexpr int kReadingTries = 6;
constexpr int kReadingTryMs = 50;
// Longest part of the version reply, in characters, that goes into the status line.
constexpr int kMeterVersionShown = 30;

const char* const kLinkOkStyle = "color: #2e7d32; font-weight: bold; font-size: 14px;";
const char* const kLinkDownStyle = "color: #d32f2f; font-weight: bold; font-size: 14px;";
// Orange stands for a port that is open while the laser does not answer properly; red is kept for
// a port that is closed.
const char* const kLinkFaultStyle = "color: #f57c00; font-weight: bold; font-size: 14px;";
const char* const kPortStyle = "color: #1976d2; font-family: Consolas; font-weight: bold; font-size: 13px;";
const char* const kPortMissingStyle = "color: #d32f2f; font-family: Consolas; font-weight: bold; font-size: 13px;";
const char* const kGreyLed = "background-color: #9e9e9e; border-radius: 7px; border: 1px solid #757575;";
const char* const kGreyDot = "background:#9e9e9e;border-radius:7px;";
const char* const kMeterValueStyle =
    "font-family: Consolas; font-size: 42px; font-weight: bold; color: #1976d2; border: none;";
const char* const kMeterValueBadStyle =
    "font-family: Consolas; font-size: 42px; font-weight: bold; color: #f57c00; border: none;";
const char* const kMeterDownStyle = "color: #d32f2f; font-size: 12px; border: none;";
const char* const kMeterPowerModeStyle = "color: #2e7d32; font-size: 12px; border: none;";
const char* const kMeterOtherModeStyle = "color: #f57c00; font-size: 12px; border: none;";
const char* const kPanelCaptionStyle = "color: #666; font-weight: bold; border: none;";
const char* const kGroupStyle =
    "QGroupBox { background-color: #ffffff; border: 1px solid #e0e0e0; border-radius: 6px; margin-top: 12px; "
    "font-weight: bold; color: #1976d2; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 4px; left: 10px; }";
const char* const kScrollStyle =
    "QScrollArea { background-color: #f4f6f9; border: none; }"
    "QScrollBar:vertical   { background: #f4f6f9; width: 10px; margin: 0; }"
    "QScrollBar::handle:vertical   { background: #b0bec5; border-radius: 5px; min-height: 20px; }"
    "QScrollBar::handle:vertical:hover { background: #90a4ae; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar:horizontal { background: #f4f6f9; height: 10px; margin: 0; }"
    "QScrollBar::handle:horizontal { background: #b0bec5; border-radius: 5px; min-width: 20px; }"
    "QScrollBar::handle:horizontal:hover { background: #90a4ae; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }";

// The placeholders are numbered, not positional: %3 (padding) stands before %2 (hover colour) in
// the text. The three-argument arg() replaces them in one pass, so an argument is not itself
// searched for placeholders.
QString buttonStyle(const char* background, const char* hover, const char* padding)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold; border-radius: 4px; "
                          "padding: %3; }QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(background), QLatin1String(hover), QLatin1String(padding));
}

// Look of the checkable test buttons. The :checked rule gives the "on" colour and :disabled comes
// last, so a button that is checked and disabled shows the grey disabled look, because the later
// of two equally specific rules wins.
QString toggleStyle(const char* checkedBackground)
{
    return QStringLiteral("QPushButton { background-color: #e0e0e0; color: #333; font-weight: bold; border-radius: 4px; "
                          "padding: 6px 12px; }QPushButton:hover { background-color: #bdbdbd; }"
                          "QPushButton:checked { background-color: %1; color: white; }"
                          "QPushButton:disabled { background-color: #f5f5f5; color: #aaaaaa; }")
        .arg(QLatin1String(checkedBackground));
}

// Texts a device sends are shown as they are, never read as markup.
QLabel* plainLabel(const QString& text, const char* style)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

// Stands in for texts the device left empty, so that a label does not collapse to nothing.
QString orDashes(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("--") : text;
}

QString f1(double v)
{
    return QString::number(v, 'f', 1);
}

QString f2(double v)
{
    return QString::number(v, 'f', 2);
}

// Two-state lamp for plain status bits, where the caller picks both looks. Alarm lamps go through
// updateLed(), which derives its colours from an alarm flag and an ok flag.
void setDot(QLabel* led, bool on, const char* onStyle, const char* offStyle)
{
    led->setStyleSheet(QLatin1String(on ? onStyle : offStyle));
}

// Joins the words whose flag is set, in the order given. Each word carries its own trailing space
// as separator, and the last one is trimmed: {true, "DB-25 "}, {false, "RS232 "}, {true, "BS "}
// gives "DB-25 BS". With no flag set the result is "--".
QString flagWords(std::initializer_list<std::pair<bool, const char*>> flags)
{
    QString words;
    for (const auto& [set, word] : flags) {
        if (set)
            words += QLatin1String(word);
    }
    words = words.trimmed();
    return orDashes(words);
}

QFrame* separatorLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("border: none; background-color: #e0e0e0; max-height: 1px;"));
    return line;
}

} // namespace

NuvMonitorDialog::NuvMonitorDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("NUV_MOPA 激光器监控助手"));
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #f4f6f9; font-family: 'Microsoft YaHei'; font-size: 13px; }"));
    setMinimumSize(780, 520);

    // Must come first: the signal handlers connected below and updateUiEnabledState() write to
    // widgets that are created here.
    setupUi();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The available screen area less a margin, capped at 1560 × 880 and held to the minimum
        // size. An area of 1366 × 728 gives 1306 × 648; one of 1920 × 1040 reaches the cap on both
        // sides. On a very small screen the minimum wins and the window is larger than the area.
        resize(std::max(780, std::min(area.width() - 60, 1560)), std::max(520, std::min(area.height() - 80, 880)));
    } else {
        resize(1200, 760);
    }

    // The monitor gets the transaction and the meter exchange gets its port, so each of these is
    // created before the object that uses it. All are children of the dialog and are deleted with
    // it.
    m_transaction = new SerialPortTransaction(this);
    m_monitor = new NuvLaserMonitor(m_transaction, this);
    m_powerMeterPort = new QSerialPort(this);
    m_powerMeterExchange = new PowerMeterExchange(m_powerMeterPort, this);
    m_powerMeterTimer = new QTimer(this);
    m_powerMeterTimer->setInterval(kPowerMeterPollMs);
    connect(m_powerMeterTimer, &QTimer::timeout, this, &NuvMonitorDialog::onPowerMeterPoll);
    connect(m_powerMeterExchange, &PowerMeterExchange::finished, this,
            &NuvMonitorDialog::onPowerMeterExchangeFinished);

    connect(m_monitor, &NuvLaserMonitor::statusUpdated, this, &NuvMonitorDialog::onStatusUpdated);
    connect(m_monitor, &NuvLaserMonitor::errorOccurred, this, &NuvMonitorDialog::onErrorOccurred);
    connect(m_monitor, &NuvLaserMonitor::linkHealthChanged, this, &NuvMonitorDialog::onLinkHealthChanged);
    connect(m_transaction, &SerialPortTransaction::serialStateChanged, this,
            &NuvMonitorDialog::onSerialStateChanged);

    // Sets the connect button and link label and greys out the commands, so the dialog starts in
    // the same state that a disconnect leaves behind.
    updateUiEnabledState(false);
}

// Child widgets and serial objects still exist here, since QObject deletes them after this body,
// so disconnectPowerMeter() may still write to labels and send its closing command. Polling stops
// before the transaction closes, so the monitor does not go on querying a closed port.
NuvMonitorDialog::~NuvMonitorDialog()
{
    disconnectPowerMeter();
    if (m_monitor)
        m_monitor->stopPolling();
    if (m_transaction)
        m_transaction->close();
}

// Keeps a single dialog at a time. A call while one exists restores it from the taskbar and raises
// it; the parent given with that call is not looked at. Closing the dialog deletes it, and the
// next call builds a new one with fresh connections.
NuvMonitorDialog* NuvMonitorDialog::showNonModal(QWidget* parent)
{
    // A QPointer turns null when the dialog is deleted, so the lambdas below can test it at any
    // later time without holding a dangling pointer. Being static, it is reachable from them
    // without a capture.
    static QPointer<NuvMonitorDialog> s_instance;
    static bool s_aboutToQuitConnected = false;

    if (s_instance) {
        // Clears just the minimized bit, so a window that was maximized before it was minimized
        // comes back maximized.
        s_instance->setWindowState(s_instance->windowState() & ~Qt::WindowMinimized);
        s_instance->raise();
        s_instance->activateWindow();
        return s_instance;
    }
    // Created without a Qt parent, so it is an independent top-level window that does not stay
    // above the caller's window. The price is that nothing deletes it along with the caller, which
    // the connection to the parent's destroyed signal makes up for.
    auto* dialog = new NuvMonitorDialog(nullptr);
    s_instance = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        connect(parent, &QObject::destroyed, parent, [] {
            if (s_instance)
                s_instance->close();
        }, Qt::DirectConnection);
    }
    // The static flag keeps this to one connection for the life of the process. Without it each
    // reopening of the dialog would add another handler to the application object.
    if (!s_aboutToQuitConnected && QCoreApplication::instance()) {
        s_aboutToQuitConnected = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(), [] {
            if (s_instance)
                s_instance->close();
        }, Qt::DirectConnection);
    }
    connect(dialog, &QObject::destroyed, dialog, [] { s_instance = nullptr; }, Qt::DirectConnection);
    dialog->show();
    return dialog;
}

// Tests the pointer first, because the constructor creates the transaction after the widgets.
// Slots use this as their common test for whether the laser can be addressed.
bool NuvMonitorDialog::laserPortOpen() const
{
    return m_transaction && m_transaction->isOpen();
}

void NuvMonitorDialog::warn(const QString& title, const QString& text)
{
    Prompts::instance().warning(this, title, text);
}

// --- layout -------------------------------------------------------------------

QWidget* NuvMonitorDialog::createLedIndicator(const QString& caption, QLabel** led)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* lamp = new QLabel;
    lamp->setFixedSize(14, 14);
    lamp->setStyleSheet(QLatin1String(kGreyLed));
    auto* text = new QLabel(caption);
    text->setStyleSheet(QStringLiteral("font-size: 13px; color: #333333;"));
    layout->addWidget(lamp);
    layout->addWidget(text);
    layout->addStretch();
    // The caller may pass null when it does not need to change the lamp later; otherwise the
    // lamp's pointer is stored straight into the member whose address was given.
    if (led)
        *led = lamp;
    return row;
}

// An alarm wins over ok: red when alarm is set, green when just ok is set, grey when neither is.
// The callers in onStatusUpdated() pass ok as true, so grey is the look before the first status.
void NuvMonitorDialog::updateLed(QLabel* led, bool alarm, bool ok)
{
    const char* fill = alarm ? "#d32f2f" : ok ? "#4caf50" : "#9e9e9e";
    const char* border = alarm ? "#b71c1c" : ok ? "#2e7d32" : "#757575";
    led->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 7px; border: 1px solid %2;")
                           .arg(QLatin1String(fill), QLatin1String(border)));
}

// Shows the configured port whether or not it is open. It is called while the window is built and
// again on each connect, since the settings can change in between; the tooltip is cleared in the
// empty case so that it does not describe an earlier port.
void NuvMonitorDialog::showLaserPort(const SerialPortConfig& cfg)
{
    if (cfg.portName.isEmpty()) {
        m_laserPortLabel->setText(tr("激光器: (未配置)"));
        m_laserPortLabel->setStyleSheet(QLatin1String(kPortMissingStyle));
        m_laserPortLabel->setToolTip(QString());
        return;
    }
    m_laserPortLabel->setText(tr("激光器: %1").arg(cfg.portName));
    m_laserPortLabel->setStyleSheet(QLatin1String(kPortStyle));
    m_laserPortLabel->setToolTip(tr("串口: %1\n波特率: %2\n数据位: %3\n校验: %4\n停止位: %5")
                                     .arg(cfg.portName)
                                     .arg(cfg.baudRate)
                                     .arg(cfg.dataBits)
                                     .arg(cfg.parity)
                                     .arg(cfg.stopBits));
}

// Builds the whole window inside one scroll area: a column with the top bar, the six groups and
// the commands, and the meter panel at its right. Most labels are made in loops over tables
// holding the address of a member pointer, so a row's label lands in its member as the row is
// built.
void NuvMonitorDialog::setupUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QLatin1String(kScrollStyle));
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    contentLayout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    contentLayout->addLayout(column, 1);

    // Top bar: connect, port, link state, device identity.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(16);
    m_connectButton = new QPushButton(tr("连接串口"));
    m_connectButton->setMinimumWidth(100);
    connect(m_connectButton, &QPushButton::clicked, this, &NuvMonitorDialog::onConnectClicked);
    top->addWidget(m_connectButton);
    m_laserPortLabel = new QLabel;
    m_laserPortLabel->setTextFormat(Qt::PlainText);
    // Needs m_laserPortLabel to exist already, since it sets the label's text, style and tooltip.
    showLaserPort(AppSettings::instance()->laserMonitorSerial());
    top->addWidget(m_laserPortLabel);
    top->addSpacing(8);
    m_linkStateLabel = new QLabel(tr("未连接"));
    m_linkStateLabel->setStyleSheet(QLatin1String(kLinkDownStyle));
    top->addWidget(m_linkStateLabel);
    auto* info = new QFrame;
    info->setStyleSheet(QStringLiteral("QFrame { background-color: #ffffff; border: 1px solid #e0e0e0; border-radius: "
                                       "4px; }QLabel { color: #333333; font-size: 12px; }"));
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(12, 6, 12, 6);
    infoLayout->setSpacing(24);
    // QT_TRANSLATE_NOOP only marks the text for the translation tools; the lookup happens at
    // tr(caption) in the loop. A caption that needs translating but lacks the marker would not be
    // collected from this table.
    const std::pair<const char*, QLabel**> identity[] = {
        {"ID:", &m_idLabel},
        {"SN:", &m_snLabel},
        {"FW:", &m_fwLabel},
        {QT_TRANSLATE_NOOP("NuvMonitorDialog", "厂商:"), &m_vendorLabel}};
    for (const auto& [caption, target] : identity) {
        auto* pair = new QWidget;
        auto* pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        pairLayout->setSpacing(6);
        auto* captionLabel = new QLabel(tr(caption));
        captionLabel->setStyleSheet(QStringLiteral("color: #666666; font-weight: bold;"));
        *target = plainLabel(QStringLiteral("--"), "color: #1976d2; font-family: Consolas; font-weight: bold;");
        pairLayout->addWidget(captionLabel);
        pairLayout->addWidget(*target);
        infoLayout->addWidget(pair);
    }
    infoLayout->addStretch();
    top->addWidget(info, 1);
    column->addLayout(top);

    // The six groups.
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    auto group = [](const QString& title) {
        auto* box = new QGroupBox(title);
        box->setStyleSheet(QLatin1String(kGroupStyle));
        return box;
    };
    auto* alarms = group(tr("Alarms 报警"));
    auto* alarmsLayout = new QVBoxLayout(alarms);
    alarmsLayout->setSpacing(4);
    alarmsLayout->addWidget(createLedIndicator(tr("回光报警 (BR Alarm)"), &m_ledBrAlarm));
    alarmsLayout->addWidget(createLedIndicator(tr("模块温度报警"), &m_ledModuleTempAlarm));
    alarmsLayout->addWidget(createLedIndicator(tr("系统故障 (Sys Alarm)"), &m_ledSysAlarm));
    alarmsLayout->addWidget(createLedIndicator(tr("电源报警 (24V)"), &m_ledPowerAlarm));
    auto* state = group(tr("State 状态"));
    auto* stateLayout = new QVBoxLayout(state);
    stateLayout->setSpacing(4);
    stateLayout->addWidget(createLedIndicator(tr("准备出光 (Ready)"), &m_ledReady));
    stateLayout->addWidget(createLedIndicator(tr("急停触发 (E-Stop)"), &m_ledEStop));
    stateLayout->addWidget(createLedIndicator(tr("正在出光 (Emission)"), &m_ledEmission));
    stateLayout->addWidget(createLedIndicator(tr("红光指示 (Guide)"), &m_ledGuide));

    struct ValueRow
    {
        const char* caption;
        const char* unit;
        QLabel** label;
    };
    // Makes one group of caption, value and unit rows. The value column takes the spare width, so
    // the right-aligned numbers end in line next to their units. Each row must name a distinct
    // member, because the new label overwrites whatever pointer was there.
    auto valueGroup = [&](const QString& title, const char* style, std::initializer_list<ValueRow> rows) {
        auto* box = group(title);
        auto* layout = new QGridLayout(box);
        layout->setVerticalSpacing(8);
        layout->setColumnStretch(1, 1);
        int r = 0;
        for (const ValueRow& row : rows) {
            layout->addWidget(new QLabel(tr(row.caption)), r, 0);
            *row.label = new QLabel(QStringLiteral("0.0"));
            (*row.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            (*row.label)->setStyleSheet(QLatin1String(style));
            layout->addWidget(*row.label, r, 1);
            // A null unit marks a bare count or setting, for which the third column stays empty.
            // The text goes through fromUtf8 because "°C" is not ASCII.
            if (row.unit)
                layout->addWidget(new QLabel(QString::fromUtf8(row.unit)), r, 2);
            ++r;
        }
        return box;
    };
    auto* monitor = valueGroup(tr("Monitor 监控"), "font-family: Consolas; font-size: 14px; font-weight: bold; color: #333;",
                               {{QT_TRANSLATE_NOOP("NuvMonitorDialog", "模块温度:"), "°C", &m_moduleTempLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "远端头温度:"), "°C", &m_remoteHeadTempLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "24V 主电压:"), "V", &m_mainVoltageLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "24V 辅电压:"), "V", &m_auxVoltageLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "回光计数:"), nullptr, &m_brCountLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "会话回光:"), nullptr, &m_sessionBrCountLabel}});
    auto* operating = valueGroup(tr("Operating parameters 运行参数"),
                                 "font-family: Consolas; font-size: 14px; color: #1976d2; font-weight: bold;",
                                 {{QT_TRANSLATE_NOOP("NuvMonitorDialog", "脉冲宽度:"), "ns", &m_pulseWidthLabel},
                                  {QT_TRANSLATE_NOOP("NuvMonitorDialog", "脉冲能量:"), "mJ", &m_pulseEnergyLabel},
                                  {QT_TRANSLATE_NOOP("NuvMonitorDialog", "设定功率:"), "%", &m_powerPercentLabel},
                                  {QT_TRANSLATE_NOOP("NuvMonitorDialog", "重复频率:"), "kHz", &m_prrLabel},
                                  {"Prepump:", nullptr, &m_prepumpLabel},
                                  {"Max Prepump:", nullptr, &m_maxPrepumpLabel}});
    auto* nominal = valueGroup(tr("Nominal parameters 标称参数"), "font-family: Consolas; font-size: 14px; color: #555;",
                               {{QT_TRANSLATE_NOOP("NuvMonitorDialog", "平均功率:"), "W", &m_nominalAvgPowerLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "脉宽:"), "ns", &m_nominalPulseWidthLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "脉冲能量:"), "mJ", &m_nominalPulseEnergyLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "峰值功率:"), "kW", &m_nominalPeakPowerLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "标准频率范围:"), "kHz", &m_prrRangeLabel},
                                {QT_TRANSLATE_NOOP("NuvMonitorDialog", "扩展频率范围:"), "kHz", &m_extPrrRangeLabel}});

    auto* modes = group(tr("Mode / Options 模式与选项"));
    auto* modesLayout = new QVBoxLayout(modes);
    modesLayout->setSpacing(6);
    const std::tuple<const char*, QLabel**, const char*> modeRows[] = {
        {QT_TRANSLATE_NOOP("NuvMonitorDialog", "模式:"),
         &m_modeLabel, "font-family: Consolas; font-size: 12px; color: #1976d2;"},
        {QT_TRANSLATE_NOOP("NuvMonitorDialog", "选项:"),
         &m_optionsLabel, "font-family: Consolas; font-size: 12px; color: #388e3c;"},
        {QT_TRANSLATE_NOOP("NuvMonitorDialog", "脉宽列表:"),
         &m_pulseListLabel, "font-family: Consolas; font-size: 12px; color: #555;"}};
    for (const auto& [caption, target, style] : modeRows) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* captionLabel = new QLabel(tr(caption));
        captionLabel->setMinimumWidth(70);
        captionLabel->setStyleSheet(QStringLiteral("color: #666; font-weight: bold;"));
        *target = plainLabel(QStringLiteral("--"), style);
        (*target)->setWordWrap(true);
        rowLayout->addWidget(captionLabel);
        rowLayout->addWidget(*target, 1);
        modesLayout->addWidget(row);
    }
    modesLayout->addStretch();

    grid->addWidget(alarms, 0, 0);
    grid->addWidget(state, 0, 1);
    grid->addWidget(monitor, 0, 2);
    grid->addWidget(operating, 1, 0);
    grid->addWidget(nominal, 1, 1);
    grid->addWidget(modes, 1, 2);
    column->addLayout(grid);

    column->addWidget(buildCommandArea());

    // Stretch 0 against the column's 1: extra window width goes to the status column first, and
    // the panel stays within its own minimum and maximum width.
    contentLayout->addWidget(buildPowerMeterPanel(), 0);
    // No fixed floor: the scroll area follows the content's own minimum,
    // which grows with the texts the source reports.
    scroll->setWidget(content);

    // Names for finding the parts (tests, style sheets), after their members.
    const std::pair<QObject*, const char*> names[] = {
        {m_connectButton, "connectButton"}, {m_linkStateLabel, "linkStateLabel"},
        {m_laserPortLabel, "laserPortLabel"}, {m_idLabel, "idLabel"}, {m_snLabel, "snLabel"}, {m_fwLabel, "fwLabel"},
        {m_vendorLabel, "vendorLabel"}, {m_ledBrAlarm, "ledBrAlarm"}, {m_ledModuleTempAlarm, "ledModuleTempAlarm"},
        {m_ledSysAlarm, "ledSysAlarm"}, {m_ledPowerAlarm, "ledPowerAlarm"}, {m_ledReady, "ledReady"},
        {m_ledEStop, "ledEStop"}, {m_ledEmission, "ledEmission"}, {m_ledGuide, "ledGuide"},
        {m_moduleTempLabel, "moduleTempLabel"}, {m_prrRangeLabel, "prrRangeLabel"},
        {m_maxPrepumpLabel, "maxPrepumpLabel"}, {m_modeLabel, "modeLabel"}, {m_optionsLabel, "optionsLabel"},
        {m_pulseListLabel, "pulseListLabel"}, {m_pulseWidthCombo, "pulseWidthCombo"},
        {m_setPulseWidthButton, "setPulseWidthButton"}, {m_powerEdit, "powerEdit"},
        {m_setPowerButton, "setPowerButton"}, {m_prrEdit, "prrEdit"}, {m_setPrrButton, "setPrrButton"},
        {m_prepumpEdit, "prepumpEdit"}, {m_setPrepumpButton, "setPrepumpButton"},
        {m_resetAlarmsButton, "resetAlarmsButton"}, {m_saveParamsButton, "saveParamsButton"},
        {m_refreshInfoButton, "refreshInfoButton"}, {m_guideTestButton, "guideTestButton"},
        {m_emissionTestButton, "emissionTestButton"}, {m_powerMeterPortCombo, "powerMeterPortCombo"},
        {m_powerMeterBaudCombo, "powerMeterBaudCombo"}, {m_powerMeterRefreshButton, "powerMeterRefreshButton"},
        {m_powerMeterConnectButton, "powerMeterConnectButton"}, {m_powerMeterStatusLabel, "powerMeterStatusLabel"},
        {m_powerValueLabel, "powerValueLabel"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));

    // Fills the port list for the first time. It touches the port combo and the connect button of
    // the meter panel, so it cannot run before buildPowerMeterPanel().
    onPowerMeterRefreshClicked();
}

QWidget* NuvMonitorDialog::buildCommandArea()
{
    auto* area = new QWidget;
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(8);

    // Two settings a row: one row of four passes a 1366-pixel screen in
    // the longer languages.
    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(10);
    settings->setVerticalSpacing(8);
    // The validator is made before the edit it serves, so it is given to the edit as a child here;
    // without that nothing would delete it. Validators limit typing, but a click on a button does
    // not consult them, which is why the slots parse and check the text again.
    auto editor = [](int width, QValidator* validator, const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setFixedWidth(width);
        validator->setParent(edit);
        edit->setValidator(validator);
        edit->setAlignment(Qt::AlignRight);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    auto doubles = [](double low, double high) {
        auto* validator = new QDoubleValidator(low, high, 1);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        return validator;
    };

    m_pulseWidthCombo = new QComboBox;
    // Has to come before the lineEdit() calls below: a combo box that is not editable has no line
    // edit and returns null.
    m_pulseWidthCombo->setEditable(true);
    m_pulseWidthCombo->setFixedWidth(100);
    // A typed width is used for the command but is not added to the list, which mirrors what the
    // laser reported. With the completer removed as well, typing "10" is not extended to a listed
    // "100".
    m_pulseWidthCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pulseWidthCombo->setCompleter(nullptr);
    m_pulseWidthCombo->lineEdit()->setValidator(new QIntValidator(1, 100000, m_pulseWidthCombo->lineEdit()));
    m_pulseWidthCombo->lineEdit()->setAlignment(Qt::AlignRight);
    m_pulseWidthCombo->lineEdit()->setPlaceholderText(tr("输入脉宽"));
    m_setPulseWidthButton = new QPushButton(tr("设置脉宽 (ns)"));

    m_powerEdit = editor(80, doubles(0.0, 100.0), tr("0~100"));
    m_powerEdit->setToolTip(tr("设定功率百分比，允许范围 0.0 ~ 100.0 %"));
    m_setPowerButton = new QPushButton(tr("设置功率 (%)"));
    m_prrEdit = editor(80, doubles(0.0, 100000.0), tr("kHz"));
    m_prrEdit->setToolTip(tr("运行脉冲重复频率，单位 kHz"));
    m_setPrrButton = new QPushButton(tr("设置频率 (kHz)"));
    m_prepumpEdit = editor(80, new QIntValidator(0, 65535), tr("0~Max"));
    m_prepumpEdit->setToolTip(tr("Prepump 预泵值，允许范围 0 ~ Max Prepump"));
    m_setPrepumpButton = new QPushButton(tr("设置 Prepump"));

    const struct
    {
        QString caption;
        QWidget* field;
        QPushButton* button;
    } settingRows[] = {{tr("目标脉宽:"), m_pulseWidthCombo, m_setPulseWidthButton},
                       {tr("功率(%):"), m_powerEdit, m_setPowerButton},
                       {tr("频率(kHz):"), m_prrEdit, m_setPrrButton},
                       {tr("Prepump:"), m_prepumpEdit, m_setPrepumpButton}};
    // Each setting takes three grid columns, two settings to a row. Index 2 gives row 1, column 0
    // and index 3 gives row 1, column 4, so the second block uses columns 4 to 6. Column 3 is the
    // gap between the blocks and column 7 takes the spare width, which the two calls after the
    // loop rely on.
    for (int i = 0; i < 4; ++i) {
        const int row = i / 2;
        const int column = (i % 2) * 4;
        settings->addWidget(new QLabel(settingRows[i].caption), row, column);
        settings->addWidget(settingRows[i].field, row, column + 1);
        settings->addWidget(settingRows[i].button, row, column + 2);
    }
    settings->setColumnMinimumWidth(3, 8);
    settings->setColumnStretch(7, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch();
    m_refreshInfoButton = new QPushButton(tr("刷新设备信息"));
    m_resetAlarmsButton = new QPushButton(tr("复位报警 (Reset)"));
    m_saveParamsButton = new QPushButton(tr("保存参数 (Save)"));
    actions->addWidget(m_refreshInfoButton);
    actions->addWidget(m_resetAlarmsButton);
    actions->addWidget(m_saveParamsButton);

    const std::tuple<QPushButton*, const char*, const char*> colours[] = {
        {m_setPulseWidthButton, "#4caf50", "#43a047"}, {m_setPowerButton, "#5e35b1", "#4527a0"},
        {m_setPrrButton, "#0277bd", "#01579b"},        {m_setPrepumpButton, "#00897b", "#00796b"},
        {m_refreshInfoButton, "#7b1fa2", "#6a1b9a"},   {m_resetAlarmsButton, "#f57c00", "#ef6c00"},
        {m_saveParamsButton, "#1976d2", "#1565c0"}};
    for (const auto& [button, background, hover] : colours)
        button->setStyleSheet(buttonStyle(background, hover, "6px 12px"));

    connect(m_setPulseWidthButton, &QPushButton::clicked, this, &NuvMonitorDialog::onSetPulseDurationClicked);
    connect(m_setPowerButton, &QPushButton::clicked, this, &NuvMonitorDialog::onSetPowerClicked);
    connect(m_setPrrButton, &QPushButton::clicked, this, &NuvMonitorDialog::onSetPRRClicked);
    connect(m_setPrepumpButton, &QPushButton::clicked, this, &NuvMonitorDialog::onSetPrepumpClicked);
    connect(m_refreshInfoButton, &QPushButton::clicked, this, &NuvMonitorDialog::onRefreshDeviceInfoClicked);
    connect(m_resetAlarmsButton, &QPushButton::clicked, this, &NuvMonitorDialog::onResetAlarmsClicked);
    connect(m_saveParamsButton, &QPushButton::clicked, this, &NuvMonitorDialog::onSaveParamsClicked);

    auto* tests = new QHBoxLayout;
    tests->setSpacing(12);
    auto* testCaption = new QLabel(tr("测试区:"));
    testCaption->setMinimumWidth(50);
    testCaption->setStyleSheet(QStringLiteral("color: #666; font-weight: bold;"));
    m_guideTestButton = new QPushButton(tr("红光: OFF"));
    m_emissionTestButton = new QPushButton(tr("出光: OFF"));
    m_guideTestButton->setStyleSheet(toggleStyle("#d32f2f"));
    m_emissionTestButton->setStyleSheet(toggleStyle("#1976d2"));
    m_guideTestButton->setToolTip(tr("打开/关闭红光指示（红光与出光互斥）"));
    m_emissionTestButton->setToolTip(tr("打开/关闭激光出光（需要 Ready，红光与出光互斥）"));
    for (QPushButton* toggle : {m_guideTestButton, m_emissionTestButton}) {
        toggle->setCheckable(true);
        toggle->setMinimumWidth(120);
    }
    // toggled fires for setChecked() in code as well as for a click. Any code that merely shows
    // the laser's state on these buttons must therefore block their signals, or it would send a
    // command to the laser.
    connect(m_guideTestButton, &QPushButton::toggled, this, &NuvMonitorDialog::onTestGuideLaserToggled);
    connect(m_emissionTestButton, &QPushButton::toggled, this, &NuvMonitorDialog::onTestEmissionToggled);
    tests->addWidget(testCaption);
    tests->addWidget(m_guideTestButton);
    tests->addWidget(m_emissionTestButton);
    tests->addStretch();

    areaLayout->addLayout(settings);
    areaLayout->addLayout(actions);
    auto* wrapper = new QWidget;
    auto* wrapperLayout = new QVBoxLayout(wrapper);
    wrapperLayout->setContentsMargins(0, 0, 0, 0);
    wrapperLayout->setSpacing(12);
    wrapperLayout->addWidget(area);
    wrapperLayout->addLayout(tests);
    return wrapper;
}

// Builds the panel and leaves the port list empty; setupUi() fills it afterwards. Nothing here
// opens a port.
QWidget* NuvMonitorDialog::buildPowerMeterPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("powerMeterPanel"));
    // The rule is tied to the panel's object name because QLabel derives from QFrame: a bare
    // QFrame selector would draw the border around each label inside too. The object name set
    // above must match the one in the selector.
    panel->setStyleSheet(QStringLiteral(
        "QFrame#powerMeterPanel { background-color: #ffffff; border: 1px solid #e0e0e0; border-radius: 6px; }"));
    panel->setMinimumWidth(300);
    panel->setMaximumWidth(360);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto caption = [](const QString& text) {
        auto* label = new QLabel(text);
        label->setStyleSheet(QLatin1String(kPanelCaptionStyle));
        return label;
    };

    auto* title = new QLabel(tr("功率计"));
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #1976d2; border: none;"));
    layout->addWidget(title);

    auto* modelRow = new QHBoxLayout;
    modelRow->setSpacing(8);
    m_powerMeterModelCombo = new QComboBox;
    m_powerMeterModelCombo->addItem(QStringLiteral("PC = Gentec_EO"), QStringLiteral("Gentec_EO"));
    m_powerMeterModelCombo->setToolTip(tr("选择功率计厂家与型号"));
    modelRow->addWidget(caption(tr("型号:")));
    modelRow->addWidget(m_powerMeterModelCombo, 1);
    layout->addLayout(modelRow);
    layout->addWidget(separatorLine());

    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(6);
    m_powerMeterPortCombo = new QComboBox;
    m_powerMeterPortCombo->setToolTip(tr("INTEGRA 的 COM 口（USB 或 RS-232）"));
    m_powerMeterRefreshButton = new QPushButton(tr("刷新"));
    m_powerMeterRefreshButton->setMinimumWidth(56);
    m_powerMeterRefreshButton->setStyleSheet(buttonStyle("#607d8b", "#455a64", "4px 8px"));
    connect(m_powerMeterRefreshButton, &QPushButton::clicked, this, &NuvMonitorDialog::onPowerMeterRefreshClicked);
    portRow->addWidget(caption(tr("串口:")));
    portRow->addWidget(m_powerMeterPortCombo, 1);
    portRow->addWidget(m_powerMeterRefreshButton);
    layout->addLayout(portRow);

    auto* baudRow = new QHBoxLayout;
    baudRow->setSpacing(6);
    m_powerMeterBaudCombo = new QComboBox;
    // The texts double as the values: connecting converts the chosen text to the baud rate with
    // toInt(), so an entry must be a bare number.
    m_powerMeterBaudCombo->addItems({"9600", "19200", "38400", "57600", "115200"});
    m_powerMeterBaudCombo->setCurrentText(QStringLiteral("115200"));
    m_powerMeterBaudCombo->setToolTip(tr("USB 模式参数无效，RS-232 模式必须与设备一致"));
    baudRow->addWidget(caption(tr("波特率:")));
    baudRow->addWidget(m_powerMeterBaudCombo, 1);
    layout->addLayout(baudRow);

    m_powerMeterConnectButton = new QPushButton(tr("连接功率计"));
    connect(m_powerMeterConnectButton, &QPushButton::clicked, this, &NuvMonitorDialog::onPowerMeterConnectClicked);
    layout->addWidget(m_powerMeterConnectButton);
    m_powerMeterStatusLabel = plainLabel(tr("未连接"), kMeterDownStyle);
    m_powerMeterStatusLabel->setWordWrap(true);
    layout->addWidget(m_powerMeterStatusLabel);
    layout->addWidget(separatorLine());

    auto* valueCaption = new QLabel(tr("当前功率"));
    valueCaption->setAlignment(Qt::AlignCenter);
    valueCaption->setStyleSheet(QStringLiteral("color: #666; font-size: 12px; border: none;"));
    layout->addWidget(valueCaption);
    m_powerValueLabel = plainLabel(QStringLiteral("--"), kMeterValueStyle);
    m_powerValueLabel->setAlignment(Qt::AlignCenter);
    m_powerValueLabel->setMinimumHeight(72);
    layout->addWidget(m_powerValueLabel);
    auto* unit = new QLabel(QStringLiteral("W"));
    unit->setAlignment(Qt::AlignCenter);
    unit->setStyleSheet(QStringLiteral("color: #666; font-size: 16px; font-weight: bold; border: none;"));
    layout->addWidget(unit);
    layout->addStretch();

    // Gives the connect button its text and colour. It reaches the combos and the refresh button
    // too, so it stands after all of them are created.
    updatePowerMeterUiState(false);
    return panel;
}

// --- laser link -----------------------------------------------------------------

void NuvMonitorDialog::updateUiEnabledState(bool connected)
{
    // Puts the laser side into its connected or disconnected look. The pulse width box is not in
    // the list below, so a width can be chosen before connecting; its button is what gets locked.
    m_connectButton->setText(connected ? tr("断开串口") : tr("连接串口"));
    m_connectButton->setStyleSheet(connected ? buttonStyle("#d32f2f", "#c62828", "6px")
                                             : buttonStyle("#1976d2", "#1565c0", "6px"));
    m_linkStateLabel->setText(connected ? tr("● 已连接") : tr("● 未连接"));
    m_linkStateLabel->setStyleSheet(QLatin1String(connected ? kLinkOkStyle : kLinkDownStyle));
    for (QWidget* w : std::initializer_list<QWidget*>{m_setPulseWidthButton, m_powerEdit, m_setPowerButton, m_prrEdit,
                                                      m_setPrrButton, m_prepumpEdit, m_setPrepumpButton,
                                                      m_resetAlarmsButton, m_saveParamsButton, m_refreshInfoButton})
        w->setEnabled(connected);
    // The two test toggles are left disabled on connect. onStatusUpdated() enables them once a
    // status has told which outputs are on, so neither can be clicked while the laser's state is
    // unknown.
    if (connected)
        return;
    for (QPushButton* toggle : {m_guideTestButton, m_emissionTestButton}) {
        // Unchecking without the blocker would run the toggled slots for a change the user did not
        // make.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(false);
        toggle->setEnabled(false);
    }
    m_guideTestButton->setText(tr("红光: OFF"));
    m_emissionTestButton->setText(tr("出光: OFF"));
    // Forgets the old laser's ready flag and limits. With m_hasStatus false the command slots skip
    // their checks against them, so the next source is not judged by the ranges of the previous
    // one.
    m_lastStatus = NuvLaserStatus();
    m_hasStatus = false;
}

// One button for both directions, decided by the actual state of the port and not by the button's
// text. The settings are read again on each connect, so a changed port or baud rate applies
// without reopening the dialog.
void NuvMonitorDialog::onConnectClicked()
{
    if (laserPortOpen()) {
        // Polling ends before the port goes away, so that the monitor does not see this deliberate
        // close as a lost link.
        m_monitor->stopPolling();
        m_transaction->close();
        // Comes after close(), so the plain "not connected" text is written last even if closing
        // reports a state change at once, whose handler would show the text for an unplugged port.
        updateUiEnabledState(false);
        m_deviceInfoShown = false;
        return;
    }
    const SerialPortConfig cfg = AppSettings::instance()->laserMonitorSerial();
    if (cfg.portName.isEmpty()) {
        warn(tr("提示"), tr("尚未配置激光器监控串口，请先在系统设置中配置。"));
        return;
    }
    showLaserPort(cfg);
    QString error;
    // On failure the error text comes back through the last argument and the dialog keeps its
    // disconnected look, since nothing has been switched over yet.
    if (!m_transaction->open(cfg.portName, cfg.baudRate, cfg.dataBits, cfg.parity, cfg.stopBits, cfg.flowControl,
                             &error)) {
        Prompts::instance().critical(this, tr("连接失败"), error);
        return;
    }
    // Switches the look before polling starts, so that whatever the monitor reports from then on
    // is not overwritten by the fresh "connected" text.
    updateUiEnabledState(true);
    m_monitor->startPolling(kPollIntervalMs);
}

void NuvMonitorDialog::onLinkHealthChanged(bool healthy)
{
    // The monitor also reports the link as lost when the port closes. Without this test that
    // report could replace the "not connected" text with "communication fault" on a port that is
    // no longer open.
    if (!laserPortOpen())
        return;
    m_linkStateLabel->setText(healthy ? tr("● 已连接") : tr("● 通讯异常"));
    m_linkStateLabel->setStyleSheet(QLatin1String(healthy ? kLinkOkStyle : kLinkFaultStyle));
}

void NuvMonitorDialog::onSerialStateChanged(bool open)
{
    // Opening is handled in onConnectClicked(), which knows whether the whole connect succeeded;
    // this slot acts on a port that has closed.
    if (open)
        return;
    // Must run first, because it writes the general "not connected" text that the next lines
    // replace with the one for an unplugged port.
    updateUiEnabledState(false);
    m_linkStateLabel->setText(tr("● 未连接 (已拔出)"));
    m_linkStateLabel->setStyleSheet(QLatin1String(kLinkDownStyle));
    // The next connection may reach another source: its first device round
    // must replace this one's identity.
    m_deviceInfoShown = false;
}

void NuvMonitorDialog::onErrorOccurred(QString err)
{
    // Errors go to the log and not to a message box. The user sees link trouble through the label
    // that onLinkHealthChanged() sets.
    qWarning().noquote() << "[NUV Laser Monitor]" << err;
}

// Brings the whole window in line with one status. Measured values are rewritten each time,
// identity texts once per device round, and edit fields just when the user is not in them. The
// status is stored first, so the command slots check against the same values that are on screen.
void NuvMonitorDialog::onStatusUpdated(NuvLaserStatus status)
{
    m_lastStatus = status;
    m_hasStatus = true;

    // An empty list leaves the choices as they are. Otherwise empty parts and repeats are dropped
    // with the order kept: "10;20;;10" becomes 10, 20.
    if (!status.pulseWidthList.isEmpty()) {
        QStringList widths;
        for (const QString& part : status.pulseWidthList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!widths.contains(part))
                widths << part;
        }
        // Compares count and order with what the box already holds. Without this the list would be
        // rebuilt on each status, closing or resetting the box while the user is choosing from it.
        bool same = widths.size() == m_pulseWidthCombo->count();
        for (int i = 0; same && i < widths.size(); ++i)
            same = m_pulseWidthCombo->itemText(i) == widths.at(i);
        if (!same) {
            const QSignalBlocker blocker(m_pulseWidthCombo);
            // Saved before clear(), which also empties the edit text. Adding items to an empty box
            // selects the first one, so the typed text is put back after addItems(); if there was
            // none, the first width stays selected.
            const QString typed = m_pulseWidthCombo->currentText();
            m_pulseWidthCombo->clear();
            m_pulseWidthCombo->addItems(widths);
            if (!typed.isEmpty())
                m_pulseWidthCombo->setEditText(typed);
        }
    }

    // Makes a field track the laser's value unless it has the focus, so that a poll does not
    // overwrite a number being typed. Once the focus moves elsewhere, the next status replaces a
    // number that was typed but not sent. Equal text is left alone to keep the cursor and
    // selection.
    auto follow = [](QLineEdit* edit, const QString& text) {
        if (!edit->hasFocus() && edit->text() != text)
            edit->setText(text);
    };
    follow(m_powerEdit, f1(status.powerPercent));
    follow(m_prrEdit, f1(status.prrKhz));
    m_prepumpEdit->setToolTip(tr("Prepump 预泵值，允许范围 0 ~ %1").arg(status.maxPrepump));
    follow(m_prepumpEdit, QString::number(status.prepump));

    // Identity, mode and option texts wait for a completed device round and are then written once.
    // m_deviceInfoShown holds further updates back until a disconnect, an unplugged port or the
    // refresh button clears it.
    if (status.deviceInfoRoundDone && !m_deviceInfoShown) {
        m_idLabel->setText(orDashes(status.deviceId));
        m_snLabel->setText(orDashes(status.serialNumber));
        m_fwLabel->setText(orDashes(status.firmwareVersion));
        m_vendorLabel->setText(orDashes(status.vendor));
        m_maxPrepumpLabel->setText(QString::number(status.maxPrepump));
        m_modeLabel->setText(flagWords({{status.modeDb25, "DB-25 "},
                                        {status.modeRs232, "RS232 "},
                                        {status.modeEStopPin, "EStopPin "},
                                        {status.modeGuidePin, "GuidePin "},
                                        {status.modeAdjPulse, "AdjPulse "},
                                        {status.modeExtPrr, "ExtPRR "},
                                        {status.modeJumpPrr, "JumpPRR "},
                                        {status.modeBs1, "BS1 "},
                                        {status.modeBs, "BS "},
                                        {status.modeManualPrepump, "ManualPrepump "}}));
        m_optionsLabel->setText(flagWords({{status.optionRs232, "RS232 "},
                                           {status.optionExtPrr, "ExtPRR "},
                                           {status.optionAdjPulse, "AdjPulse "},
                                           {status.optionPwrMon, "PwrMon "},
                                           {status.optionRemoteAmp, "RemoteAmp "},
                                           {status.optionGuide, "Guide "},
                                           {status.optionHc, "HC "},
                                           {status.optionBs1, "BS1 "},
                                           {status.optionBs, "BS "},
                                           {status.optionManualPrepump, "ManualPrepump "}}));
        m_pulseListLabel->setText(orDashes(status.pulseWidthList));
        m_deviceInfoShown = true;
    }

    updateLed(m_ledBrAlarm, status.brAlarm, true);
    // Two alarm bits share one lamp here, and likewise for the power alarm below; either bit turns
    // it red.
    updateLed(m_ledModuleTempAlarm, status.tempAlarm1 || status.tempAlarm2, true);
    updateLed(m_ledSysAlarm, status.sysAlarm, true);
    updateLed(m_ledPowerAlarm, status.powerAlarm1 || status.powerAlarm2, true);
    setDot(m_ledReady, status.ready, "background:#4caf50;border-radius:7px;", kGreyDot);
    // Unlike the other three dots, this one is green and not grey when its bit is clear, because a
    // released emergency stop is a good state and not merely an inactive one.
    setDot(m_ledEStop, status.eStop, "background:#d32f2f;border-radius:7px;", "background:#4caf50;border-radius:7px;");
    setDot(m_ledEmission, status.emissionOn, "background:#1976d2;border-radius:7px;", kGreyDot);
    setDot(m_ledGuide, status.guideOn, "background:#d32f2f;border-radius:7px;", kGreyDot);

    m_moduleTempLabel->setText(f1(status.moduleTemp));
    m_remoteHeadTempLabel->setText(f1(status.remoteHeadTemp));
    m_mainVoltageLabel->setText(f1(status.mainVoltage));
    m_auxVoltageLabel->setText(f1(status.auxVoltage));
    m_brCountLabel->setText(QString::number(status.brCount));
    m_sessionBrCountLabel->setText(QString::number(status.sessionBrCount));
    m_pulseWidthLabel->setText(QString::number(status.pulseWidthNs));
    m_pulseEnergyLabel->setText(f2(status.pulseEnergy));
    m_powerPercentLabel->setText(f1(status.powerPercent));
    m_prrLabel->setText(f1(status.prrKhz));
    m_prepumpLabel->setText(QString::number(status.prepump));
    m_nominalAvgPowerLabel->setText(f1(status.nominalAvgPower));
    m_nominalPulseWidthLabel->setText(QString::number(status.nominalPulseWidth));
    m_nominalPulseEnergyLabel->setText(f2(status.nominalPulseEnergy));
    m_nominalPeakPowerLabel->setText(f1(status.nominalPeakPower));
    m_prrRangeLabel->setText(QStringLiteral("%1 - %2").arg(f1(status.prrRangeMin), f1(status.prrRangeMax)));
    m_extPrrRangeLabel->setText(QStringLiteral("%1 - %2").arg(f1(status.extPrrRangeMin), f1(status.extPrrRangeMax)));

    // A maximum of 0 means no range has been reported so far, so the general tooltip stays instead
    // of one that reads "0.0 ~ 0.0".
    if (status.prrRangeMax > 0)
        m_prrEdit->setToolTip(tr("运行脉冲重复频率，允许范围 %1 ~ %2 kHz")
                                  .arg(f1(status.prrRangeMin), f1(status.prrRangeMax)));

    const bool open = laserPortOpen();
    // Guide light and emission exclude each other: while one is reported on, the other's button is
    // locked. With both off, both can be clicked; the button of the output that is on stays
    // enabled so that it can be switched off.
    m_guideTestButton->setEnabled(open && !status.emissionOn);
    m_emissionTestButton->setEnabled(open && !status.guideOn);
    // Both blockers last until the end of the function and cover the setChecked() calls below.
    // Those calls copy the laser's state to the buttons; without the blockers, an emission
    // switched on elsewhere would open the confirmation question here.
    const QSignalBlocker guideBlocker(m_guideTestButton);
    const QSignalBlocker emissionBlocker(m_emissionTestButton);
    m_guideTestButton->setChecked(status.guideOn);
    m_guideTestButton->setText(status.guideOn ? tr("红光: ON") : tr("红光: OFF"));
    m_emissionTestButton->setChecked(status.emissionOn);
    m_emissionTestButton->setText(status.emissionOn ? tr("出光: ON") : tr("出光: OFF"));
}

// --- commands and tests ---------------------------------------------------------------

void NuvMonitorDialog::onSetPulseDurationClicked()
{
    bool ok = false;
    // Parsed as 64 bits and then compared with the int maximum, so that 3000000000 is refused with
    // a message and the cast to int below cannot wrap. Empty text and text that is not a number
    // fail through ok.
    const qlonglong value = m_pulseWidthCombo->currentText().trimmed().toLongLong(&ok, 10);
    if (!ok || value <= 0 || value > std::numeric_limits<int>::max()) {
        warn(tr("提示"), tr("请输入有效的脉宽值（正整数，单位 ns）。"));
        return;
    }
    m_monitor->setPulseDuration(int(value));
}

void NuvMonitorDialog::onSetPowerClicked()
{
    if (!laserPortOpen())
        return;
    bool ok = false;
    double value = m_powerEdit->text().trimmed().toDouble(&ok);
    if (!ok) {
        warn(tr("提示"), tr("请输入有效的功率百分比（0.0 ~ 100.0）。"));
        return;
    }
    // Out-of-range input is pulled to the nearest limit without a message, 150 becoming 100. The
    // frequency slot differs: it refuses such input.
    value = std::clamp(value, 0.0, 100.0);
    qDebug().noquote() << "[NuvMonitor] 设置功率 =" << value << "%";
    m_monitor->setPowerPercent(float(value));
}

void NuvMonitorDialog::onSetPRRClicked()
{
    if (!laserPortOpen())
        return;
    bool ok = false;
    const double value = m_prrEdit->text().trimmed().toDouble(&ok);
    // Written as a negated comparison so that a NaN is refused too, as every comparison with NaN
    // is false. Zero and negative numbers fail the same way.
    if (!ok || !(value > 0)) {
        warn(tr("提示"), tr("请输入有效的频率值（正数，单位 kHz）。"));
        return;
    }
    // The range is enforced once the laser has reported one. With 20 to 200 kHz reported, 250 is
    // refused and 200 passes, since both ends are allowed; before that any positive number goes to
    // the monitor.
    if (m_hasStatus && m_lastStatus.prrRangeMax > 0
        && (value < m_lastStatus.prrRangeMin || value > m_lastStatus.prrRangeMax)) {
        warn(tr("超出范围"), tr("频率 %1 kHz 不在允许范围 %2 ~ %3 kHz 内。")
                                 .arg(f1(value), f1(m_lastStatus.prrRangeMin), f1(m_lastStatus.prrRangeMax)));
        return;
    }
    qDebug().noquote() << "[NuvMonitor] 设置频率 =" << value << "kHz";
    m_monitor->setPRR(float(value));
}

void NuvMonitorDialog::onSetPrepumpClicked()
{
    if (!laserPortOpen())
        return;
    bool ok = false;
    // toInt() also clears ok for a number too large for an int, so an overflow ends in the message
    // below.
    int value = m_prepumpEdit->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        warn(tr("提示"), tr("请输入有效的 Prepump 整数值（0 或正整数）。"));
        return;
    }
    // A negative number becomes 0, while one above the reported maximum is refused and has to be
    // entered again. The maximum itself is allowed.
    if (value < 0) {
        value = 0;
    } else if (m_hasStatus && value > int(m_lastStatus.maxPrepump)) {
        warn(tr("超出范围"), tr("Prepump 值 %1 超过最大值 %2，请重新输入。").arg(value).arg(m_lastStatus.maxPrepump));
        return;
    }
    qDebug().noquote() << "[NuvMonitor] 设置 Prepump =" << value;
    m_monitor->setPrepump(value);
}

void NuvMonitorDialog::onResetAlarmsClicked()
{
    m_monitor->resetAlarms();
}

void NuvMonitorDialog::onSaveParamsClicked()
{
    m_monitor->saveParameters();
}

void NuvMonitorDialog::onRefreshDeviceInfoClicked()
{
    // Cleared before the request, so that the next status marked with a finished device round
    // fills the identity texts again. Without this the refreshed values would arrive but stay
    // hidden behind the flag.
    m_deviceInfoShown = false;
    m_monitor->refreshDeviceInfo();
}

// Runs for a change of the button that was not blocked, which in this class means a click. The
// button has already flipped by then, so each refusal has to flip it back. An accepted click sends
// the command, and the next status sets the button to what the laser reports.
void NuvMonitorDialog::onTestGuideLaserToggled(bool checked)
{
    // The blocker keeps setChecked(false) from calling this slot again, which would send an "off"
    // command for a request that was refused.
    auto uncheck = [this] {
        const QSignalBlocker blocker(m_guideTestButton);
        m_guideTestButton->setChecked(false);
    };
    if (!laserPortOpen()) {
        uncheck();
        return;
    }
    // Applies to switching on; switching the guide light off goes through whatever the other
    // button shows.
    if (checked && m_emissionTestButton->isChecked()) {
        warn(tr("提示"), tr("请先关闭激光出光，再打开红光。"));
        uncheck();
        return;
    }
    qDebug().noquote() << "[NuvMonitor] 测试红光:" << (checked ? "ON" : "OFF");
    m_monitor->setGuideLaser(checked);
}

// Switching on has to pass four checks in turn: open port, ready flag, guide light off, and the
// user's confirmation. Each refusal flips the button back without a signal. The question comes
// last, so the user is not asked about something that would be refused anyway.
void NuvMonitorDialog::onTestEmissionToggled(bool checked)
{
    auto uncheck = [this] {
        const QSignalBlocker blocker(m_emissionTestButton);
        m_emissionTestButton->setChecked(false);
    };
    if (!laserPortOpen()) {
        uncheck();
        return;
    }
    // Switching off leaves before the ready, guide and confirmation checks, so that none of them
    // can delay or block it. A new check for switching on belongs below this block.
    if (!checked) {
        qDebug().noquote() << "[NuvMonitor] 测试出光:" << "OFF";
        m_monitor->setEmission(false);
        return;
    }
    // Judged by the last polled status, so the flag can be as old as one polling round.
    if (m_hasStatus && !m_lastStatus.ready) {
        warn(tr("未就绪"), tr("激光器当前未就绪（Ready = false），不允许测试出光。\n请检查温度、电源、系统报警等状态。"));
        uncheck();
        return;
    }
    if (m_guideTestButton->isChecked()) {
        warn(tr("提示"), tr("请先关闭红光，再启动激光出光。"));
        uncheck();
        return;
    }
    const QMessageBox::StandardButton answer =
        Prompts::instance().question(this, tr("确认出光"), tr("确认要在激光器上测试出光吗？\n请确保光路安全、无人员处于光路中。"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        uncheck();
        return;
    }
    qDebug().noquote() << "[NuvMonitor] 测试出光:" << "ON";
    m_monitor->setEmission(true);
}

// --- power meter --------------------------------------------------------------------

void NuvMonitorDialog::updatePowerMeterUiState(bool connected)
{
    // Locks the model, port, baud and refresh controls while the meter is connected, so that what
    // they show stays true of the open port. The button keeps its enabled state here; the port
    // list decides that.
    m_powerMeterConnectButton->setText(connected ? tr("断开功率计") : tr("连接功率计"));
    m_powerMeterConnectButton->setStyleSheet(connected ? buttonStyle("#d32f2f", "#c62828", "8px 12px")
                                                       : buttonStyle("#00897b", "#00796b", "8px 12px"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_powerMeterModelCombo, m_powerMeterPortCombo,
                                                      m_powerMeterBaudCombo, m_powerMeterRefreshButton})
        w->setEnabled(!connected);
}

// Rebuilds the list and keeps the earlier choice if that port is still there; otherwise the first
// entry stays selected. With no ports a placeholder in brackets is shown and the connect button is
// locked until a later refresh finds one.
void NuvMonitorDialog::onPowerMeterRefreshClicked()
{
    const QString remembered = m_powerMeterPortCombo->currentText();
    m_powerMeterPortCombo->clear();
    const QList<SerialPortEntry> ports = SerialPortEnumerator::ports();
    for (const SerialPortEntry& port : ports)
        m_powerMeterPortCombo->addItem(port.portName);
    if (m_powerMeterPortCombo->count() > 0) {
        m_powerMeterConnectButton->setEnabled(true);
        const int at = m_powerMeterPortCombo->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0)
            m_powerMeterPortCombo->setCurrentIndex(at);
    } else {
        m_powerMeterPortCombo->addItem(tr("(无串口)"));
        m_powerMeterConnectButton->setEnabled(false);
    }
}

void NuvMonitorDialog::onPowerMeterConnectClicked()
{
    // The port opens before the meter has identified itself, so a second click during
    // identification also lands here and cancels the attempt.
    if (m_powerMeterPort->isOpen()) {
        disconnectPowerMeter();
        return;
    }
    const QString portName = m_powerMeterPortCombo->currentText().trimmed();
    // The opening bracket marks the placeholder entry for an empty list, which is not a port name.
    if (portName.isEmpty() || portName.startsWith(QLatin1Char('('))) {
        warn(tr("提示"), tr("请选择一个有效的功率计串口。"));
        return;
    }
    m_powerMeterPort->setPortName(portName);
    m_powerMeterPort->setBaudRate(m_powerMeterBaudCombo->currentText().toInt());
    m_powerMeterPort->setDataBits(QSerialPort::Data8);
    m_powerMeterPort->setParity(QSerialPort::NoParity);
    m_powerMeterPort->setStopBits(QSerialPort::OneStop);
    m_powerMeterPort->setFlowControl(QSerialPort::NoFlowControl);
    // 8 data bits, no parity, one stop bit and no flow control are fixed; the baud rate comes from
    // the combo box. On failure nothing has been started, so there is nothing to undo.
    if (!m_powerMeterPort->open(QIODevice::ReadWrite)) {
        Prompts::instance().critical(this, tr("连接失败"),
                                     tr("打开功率计串口失败：%1").arg(m_powerMeterPort->errorString()));
        return;
    }
    // Set before start(), so that the reply is handed to the right step however soon the exchange
    // finishes. The panel does not show "connected" yet; onPowerMeterMode() does that after both
    // questions.
    m_powerMeterStep = PowerMeterStep::Version;
    m_powerMeterExchange->start("*VER", kIdentifyTries, kIdentifyTryMs, false);
}

// Routes a finished exchange to the handler of the step that started it. A finish that arrives
// with the step at Idle, as after a disconnect, is dropped.
void NuvMonitorDialog::onPowerMeterExchangeFinished(bool written, const QString& reply)
{
    // Takes the step and resets it to Idle before calling the handler. The order matters: the
    // version handler sets the step to Mode for its next question, and a reset after the switch
    // would erase that and lose the reply.
    const PowerMeterStep step = std::exchange(m_powerMeterStep, PowerMeterStep::Idle);
    switch (step) {
    case PowerMeterStep::Version:
        onPowerMeterVersion(reply);
        break;
    case PowerMeterStep::Mode:
        onPowerMeterMode(reply);
        break;
    case PowerMeterStep::Reading:
        onPowerMeterReading(written, reply);
        break;
    case PowerMeterStep::Idle:
        break;
    }
}

void NuvMonitorDialog::onPowerMeterVersion(const QString& reply)
{
    // Silence means that no meter answers on this port or at this baud rate. The port is closed
    // before the message so that it is free for other programs while the user reads the advice.
    // The panel still shows "disconnected" at this point and needs no reset.
    if (reply.isEmpty()) {
        m_powerMeterPort->close();
        warn(tr("验证失败"), tr("未收到 INTEGRA 回复。\n\n排查建议：\n1. USB 模式：检查 COM 口选择是否正确；\n2. RS-232 "
                                "模式：尝试其它波特率（9600/19200/38400/57600/115200）；\n3. 确认没有其它程序占用该串口。"));
        return;
    }
    qDebug().noquote() << "[PowerMeter] *VER 回复:" << reply;
    // Kept because the status line is put together one exchange later, when the mode is known too.
    m_powerMeterVersion = reply;
    m_powerMeterStep = PowerMeterStep::Mode;
    m_powerMeterExchange->start("*GMD", kIdentifyTries, kIdentifyTryMs, false);
}

// Completes the connection whatever the reply: the mode affects the text and its colour, not
// whether readings start. "0" is shown in green, while other replies, an empty one included, stay
// orange as a hint that the figures may not be power.
void NuvMonitorDialog::onPowerMeterMode(const QString& reply)
{
    qDebug().noquote() << "[PowerMeter] *GMD 回复:" << reply;
    QString text = tr("已连接 | %1").arg(m_powerMeterVersion.left(kMeterVersionShown));
    const char* style = kMeterOtherModeStyle;
    if (reply == QLatin1String("0")) {
        text += tr(" | POWER 模式");
        style = kMeterPowerModeStyle;
    } else if (reply == QLatin1String("1")) {
        text += tr(" | ⚠ ENERGY 模式");
    } else if (reply == QLatin1String("2")) {
        text += tr(" | ⚠ SSE 模式");
    } else {
        text += tr(" | 模式未知(%1)").arg(reply);
    }
    m_powerMeterStatusLabel->setText(text);
    m_powerMeterStatusLabel->setStyleSheet(QLatin1String(style));
    m_powerMeterFailCount = 0;
    // The timer's first tick is a full interval away, so the direct call below asks for the first
    // reading at once.
    m_powerMeterTimer->start(kPowerMeterPollMs);
    onPowerMeterPoll();
    updatePowerMeterUiState(true);
}

void NuvMonitorDialog::onPowerMeterPoll()
{
    // A tick that finds an exchange still under way leaves it alone.
    if (!m_powerMeterPort->isOpen() || m_powerMeterExchange->isActive())
        return;
    // Reached just when no exchange is running, so this cannot overwrite a step whose reply is
    // still awaited.
    m_powerMeterStep = PowerMeterStep::Reading;
    m_powerMeterExchange->start("*CVU", kReadingTries, kReadingTryMs, true);
}

// Handles three kinds of failure, a failed write, no reply and a reply that is not a number, and
// all of them feed one counter. After a failed write or silence the last value stays on screen; an
// unreadable reply is shown as such.
void NuvMonitorDialog::onPowerMeterReading(bool written, const QString& reply)
{
    if (!written) {
        countPowerMeterFailure("[PowerMeter] 连续写失败，自动断开");
        return;
    }
    if (reply.isEmpty()) {
        countPowerMeterFailure("[PowerMeter] 连续 10 次无回复，自动断开");
        return;
    }
    bool ok = false;
    // Parsed with the C locale, so the dot is the decimal separator on every system. A reply of
    // "12.5" is shown as "12.500".
    const double watts = QLocale::c().toDouble(reply, &ok);
    if (!ok) {
        m_powerValueLabel->setText(tr("异常"));
        m_powerValueLabel->setStyleSheet(QLatin1String(kMeterValueBadStyle));
        qWarning().noquote() << "[PowerMeter] 解析失败，原始回复:" << reply;
        // Called after the label is set, because the tenth failure disconnects and writes "--"
        // there; the other order would leave the error text on a closed meter.
        countPowerMeterFailure("[PowerMeter] 连续 10 次解析失败，自动断开");
        return;
    }
    // One good reading clears the count, so scattered failures do not add up to a disconnect over
    // a long session.
    m_powerMeterFailCount = 0;
    m_powerValueLabel->setText(QString::number(watts, 'f', 3));
    m_powerValueLabel->setStyleSheet(QLatin1String(kMeterValueStyle));
}

// Counts 1 to 9 return and the 10th disconnects, which also sets the count back to 0. The message
// logged is that of the last failure, even if the earlier ones were of another kind.
void NuvMonitorDialog::countPowerMeterFailure(const char* message)
{
    if (++m_powerMeterFailCount < kPowerMeterMaxFailures)
        return;
    qWarning().noquote() << message;
    disconnectPowerMeter();
}

// Brings the meter side back to its starting state from any point: during identification, while
// reading, or when nothing is open, in which case just the fields and texts are reset. The button,
// the failure counter and the destructor all use it, so it must stay callable more than once.
void NuvMonitorDialog::disconnectPowerMeter()
{
    // Stopped first, so that no tick starts a new reading while the port is being shut down.
    if (m_powerMeterTimer)
        m_powerMeterTimer->stop();
    if (m_powerMeterExchange)
        m_powerMeterExchange->abort();
    // A finish that still arrives after this finds the step at Idle and is ignored.
    m_powerMeterStep = PowerMeterStep::Idle;
    if (m_powerMeterPort && m_powerMeterPort->isOpen()) {
        // Drops bytes still waiting in either direction, so that the closing command is not queued
        // behind an unfinished question. It has to stand before the write, or it would discard the
        // command itself.
        m_powerMeterPort->clear(QSerialPort::AllDirections);
        m_powerMeterPort->write("*CSU");
        // Handed to the system at once; the bounded wait only covers a line
        // that holds it back (flow control).
        m_powerMeterPort->flush();
        if (m_powerMeterPort->bytesToWrite() > 0)
            m_powerMeterPort->waitForBytesWritten(PowerMeterExchange::kWriteWaitMs);
        // Comes after the flush and the wait, because closing discards whatever is still in the
        // port's write buffer.
        m_powerMeterPort->close();
        qDebug().noquote() << "[PowerMeter] 已断开并关闭串口";
    }
    m_powerMeterFailCount = 0;
    m_powerValueLabel->setText(QStringLiteral("--"));
    m_powerMeterStatusLabel->setText(tr("未连接"));
    m_powerMeterStatusLabel->setStyleSheet(QLatin1String(kMeterDownStyle));
    // Unlocks the port and baud choices, so that another port can be tried right away.
    updatePowerMeterUiState(false);
}
