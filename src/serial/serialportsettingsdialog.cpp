/*
 * Lets the user edit one port's settings, with m_config as the working copy that the controls are
 * loaded from and that syncConfigFromUi() writes back after each change. The change handlers sync
 * first, then refresh what depends on the config: the character time and the result of an earlier
 * connection test. While the constructor fills the controls, m_updating silences those handlers.
 * OK closes the dialog only with a valid config, but asks neither for a passed test nor for a port
 * that is present.
 */
#include "serial/serialportsettingsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNeutral = QStringLiteral("#888");
const QString kBusy = QStringLiteral("#0366d6");
const QString kGood = QStringLiteral("#28a745");
const QString kChanged = QStringLiteral("#c88000");
const QString kBad = QStringLiteral("#c82020");
const QString kDetailStyle = QStringLiteral("color: #555;");
const QString kWarnDetailStyle = QStringLiteral("color: #c82020;");
const QString kCharTimeStyle = QStringLiteral("font-family: Consolas, monospace; color: #0366d6;");
const QString kCharTimeWarnStyle = QStringLiteral("font-family: Consolas, monospace; color: #c82020;");
const QString kDash = QStringLiteral("—");

// The form has no parent yet; it gets its owner when the caller adds it to a layout or sets it on
// a group box.
QFormLayout* rightAlignedForm()
{
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

void selectData(QComboBox* combo, int value)
{
    // A value that no entry carries leaves the selection as it was. The next syncConfigFromUi()
    // then copies the entry shown into m_config, so the config always follows the display.
    const int idx = combo->findData(value);
    if (idx >= 0)
        combo->setCurrentIndex(idx);
}

} // namespace

SerialPortSettingsDialog::SerialPortSettingsDialog(const SerialPortConfig& config, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
    , m_initialPortName(config.portName)
{
    setWindowTitle(tr("串口设置"));
    setMinimumWidth(520);
    setupUi();
    refreshPortList();

    // Setting the baud text fires a change signal. Without this flag the handler would sync at
    // once and overwrite m_config.dataBits with 5, the combo's first entry, before the stored
    // value had been loaded; parity, stop bits and flow control would be lost the same way.
    m_updating = true;
    {
        const QSignalBlocker block(m_portCombo);
        const int idx = findPortIndex(m_config.portName);
        if (idx >= 0)
            m_portCombo->setCurrentIndex(idx);
        else if (m_portCombo->count() > 0)
            m_portCombo->setCurrentIndex(0);
    }
    updatePortDetails();
    m_baudCombo->setEditText(QString::number(m_config.baudRate));
    selectData(m_dataBitsCombo, m_config.dataBits);
    selectData(m_parityCombo, m_config.parity);
    selectData(m_stopBitsCombo, m_config.stopBits);
    selectData(m_flowCombo, m_config.flowControl);
    m_updating = false;

    // Loading can end on other values than those passed in: with no port configured, the first one
    // listed is selected, and this call takes it into m_config.
    syncConfigFromUi();
    updateCharTimeLabel();
    updateStatusLabel(tr("配置已就绪（点击\"测试连接\"验证）"), kNeutral);
    invalidateTestState();
    // Comes last because its message about the configured port replaces the neutral one set above.
    // With no configured port the neutral text stays.
    checkInitialPortAvailability();
}

void SerialPortSettingsDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);

    auto* portGroup = new QGroupBox(tr("串口选择"), this);
    auto* portLayout = new QVBoxLayout(portGroup);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(tr("串口:"), portGroup));
    m_portCombo = new QComboBox(portGroup);
    m_portCombo->setMinimumWidth(320);
    m_portCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    portRow->addWidget(m_portCombo, 1);
    m_refreshButton = new QToolButton(portGroup);
    m_refreshButton->setText(tr("刷新"));
    m_refreshButton->setToolTip(tr("重新枚举系统可用串口"));
    portRow->addWidget(m_refreshButton);
    portLayout->addLayout(portRow);
    auto* details = rightAlignedForm();
    m_descriptionLabel = new QLabel(kDash, portGroup);
    m_manufacturerLabel = new QLabel(kDash, portGroup);
    m_locationLabel = new QLabel(kDash, portGroup);
    for (QLabel* label : {m_descriptionLabel, m_manufacturerLabel, m_locationLabel})
        label->setStyleSheet(kDetailStyle);
    details->addRow(tr("描述:"), m_descriptionLabel);
    details->addRow(tr("制造商:"), m_manufacturerLabel);
    details->addRow(tr("系统位置:"), m_locationLabel);
    portLayout->addLayout(details);
    layout->addWidget(portGroup);

    auto* lineGroup = new QGroupBox(tr("通信参数"), this);
    auto* lineForm = rightAlignedForm();
    lineGroup->setLayout(lineForm);
    m_baudCombo = new QComboBox(lineGroup);
    m_baudCombo->setEditable(true);
    // A typed rate is used as it stands and is not added to the list when Enter is pressed.
    m_baudCombo->setInsertPolicy(QComboBox::NoInsert);
    m_baudCombo->setMinimumWidth(180);
    // Limits what can be typed to 50 to 4000000. Text set from code is not checked, so a stored
    // rate outside this range is still shown.
    m_baudCombo->setValidator(new QIntValidator(50, 4000000, m_baudCombo));
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 230400,
                     256000, 460800, 921600, 1000000, 2000000})
        m_baudCombo->addItem(QString::number(rate));
    lineForm->addRow(tr("波特率:"), m_baudCombo);
    m_dataBitsCombo = new QComboBox(lineGroup);
    // The second argument is the code stored in SerialPortConfig. syncConfigFromUi() and
    // selectData() work with this code and not with the row, so entries may be reordered or
    // retranslated freely.
    for (int bits = 5; bits <= 8; ++bits)
        m_dataBitsCombo->addItem(tr("%1 位").arg(bits), bits);
    lineForm->addRow(tr("数据位:"), m_dataBitsCombo);
    m_parityCombo = new QComboBox(lineGroup);
    m_parityCombo->addItem(tr("None（无校验）"), 0);
    m_parityCombo->addItem(tr("Even（偶校验）"), 1);
    m_parityCombo->addItem(tr("Odd（奇校验）"), 2);
    m_parityCombo->addItem(tr("Space（空校验）"), 3);
    m_parityCombo->addItem(tr("Mark（标记校验）"), 4);
    lineForm->addRow(tr("校验位:"), m_parityCombo);
    m_stopBitsCombo = new QComboBox(lineGroup);
    m_stopBitsCombo->addItem(tr("1 位"), 1);
    m_stopBitsCombo->addItem(tr("2 位"), 2);
    // The code 3 means 1.5 stop bits, which is why it follows the entry for 2.
    m_stopBitsCombo->addItem(tr("1.5 位"), 3);
    lineForm->addRow(tr("停止位:"), m_stopBitsCombo);
    m_flowCombo = new QComboBox(lineGroup);
    m_flowCombo->addItem(tr("None（无）"), 0);
    m_flowCombo->addItem(tr("Hardware（硬件）"), 1);
    m_flowCombo->addItem(tr("Software（软件）"), 2);
    lineForm->addRow(tr("流控:"), m_flowCombo);
    layout->addWidget(lineGroup);

    auto* diagGroup = new QGroupBox(tr("诊断"), this);
    auto* diagForm = rightAlignedForm();
    diagGroup->setLayout(diagForm);
    m_charTimeLabel = new QLabel(kDash, diagGroup);
    m_charTimeLabel->setStyleSheet(kCharTimeStyle);
    m_charTimeLabel->setToolTip(tr("1 字符时间 = (1起始 + 数据位 + 校验位 + 停止位) / 波特率\n"
                                   "用于 Modbus RTU t3.5 等 idle line 场景\n"
                                   "注意：定时精度 ±1ms，波特率 ≥19200 时 idle line 检测不可靠"));
    diagForm->addRow(tr("1 字符时间:"), m_charTimeLabel);
    auto* testRow = new QHBoxLayout;
    m_testButton = new QPushButton(tr("测试连接"), diagGroup);
    m_testButton->setToolTip(tr("尝试打开串口并立即关闭，验证参数是否可用"));
    testRow->addWidget(m_testButton);
    testRow->addStretch();
    diagForm->addRow(testRow);
    m_statusLabel = new QLabel(diagGroup);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(QStringLiteral("color: #888; padding: 2px;"));
    diagForm->addRow(tr("状态:"), m_statusLabel);
    layout->addWidget(diagGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // OK is wired to its own slot instead of accept(), so that an invalid config keeps the dialog
    // open. The connections are made after the combos are filled, so filling them calls no
    // handler.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &SerialPortSettingsDialog::onOkClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_refreshButton, &QToolButton::clicked, this, &SerialPortSettingsDialog::onRefreshClicked);
    connect(m_portCombo, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::onPortChanged);
    connect(m_testButton, &QPushButton::clicked, this, &SerialPortSettingsDialog::onTestClicked);
    connect(m_baudCombo, &QComboBox::currentTextChanged, this, &SerialPortSettingsDialog::onBaudChanged);
    connect(m_dataBitsCombo, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::onDataBitsChanged);
    connect(m_parityCombo, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::onParityChanged);
    connect(m_stopBitsCombo, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::onStopBitsChanged);
    connect(m_flowCombo, &QComboBox::currentIndexChanged, this, &SerialPortSettingsDialog::onFlowControlChanged);
}

// Searches the list of the last refresh, not the system. The pointer refers into m_ports and must
// not be kept across refreshPortList(), which replaces that list.
const SerialPortEntry* SerialPortSettingsDialog::enumeratedPort(const QString& name) const
{
    for (const SerialPortEntry& port : m_ports) {
        if (port.portName == name)
            return &port;
    }
    return nullptr;
}

void SerialPortSettingsDialog::refreshPortList()
{
    // Taken from m_config and not from the combo, which is about to be cleared.
    const QString remembered = m_config.portName;
    m_ports = SerialPortEnumerator::ports();
    {
        // clear() and addItem() change the current index. Unblocked, onPortChanged() would sync in
        // the middle of the rebuild and lose the chosen port name.
        const QSignalBlocker block(m_portCombo);
        m_portCombo->clear();
        // A configured port that is unplugged keeps an entry of its own, with the bare name as
        // data. It therefore stays selected, and OK stores the name unchanged.
        if (!remembered.isEmpty() && !enumeratedPort(remembered))
            m_portCombo->addItem(tr("%1（当前不可用）").arg(remembered), remembered);
        if (!m_ports.isEmpty()) {
            m_portCombo->setEnabled(true);
            m_testButton->setEnabled(true);
            for (const SerialPortEntry& port : m_ports) {
                QString text = port.portName;
                if (!port.description.isEmpty())
                    text += QStringLiteral(" (%1)").arg(port.description);
                m_portCombo->addItem(text, port.portName);
            }
        } else if (!remembered.isEmpty()) {
            m_portCombo->setEnabled(true);
            m_testButton->setEnabled(true);
        } else {
            // This entry carries no data, which syncConfigFromUi() reads as an empty port name, so
            // OK is refused while it is shown.
            m_portCombo->addItem(tr("（无可用串口）"));
            m_portCombo->setEnabled(false);
            m_testButton->setEnabled(false);
        }
        const int idx = findPortIndex(remembered);
        // With nothing remembered, or when the name is not found, the first row is selected.
        m_portCombo->setCurrentIndex(idx >= 0 ? idx : 0);
    }
    updatePortDetails();
}

int SerialPortSettingsDialog::findPortIndex(const QString& name) const
{
    for (int i = 0; i < m_portCombo->count(); ++i) {
        const QVariant data = m_portCombo->itemData(i);
        // The validity check skips the entry for an empty list; its missing data would convert to
        // an empty string and match an empty name.
        if (data.isValid() && data.toString() == name)
            return i;
    }
    return -1;
}

void SerialPortSettingsDialog::updatePortDetails()
{
    // Undoes the red of an earlier warning, which would otherwise stay on after a present port is
    // selected.
    m_descriptionLabel->setStyleSheet(kDetailStyle);
    if (m_portCombo->currentIndex() < 0) {
        for (QLabel* label : {m_descriptionLabel, m_manufacturerLabel, m_locationLabel})
            label->setText(kDash);
        return;
    }
    const QString name = m_portCombo->currentData().toString();
    // Distinguishes a port that is present but reports no text from the dash, which stands for no
    // information at all.
    auto orNone = [this](const QString& text) { return text.isEmpty() ? tr("（无）") : text; };
    if (const SerialPortEntry* port = enumeratedPort(name)) {
        m_descriptionLabel->setText(orNone(port->description));
        m_manufacturerLabel->setText(orNone(port->manufacturer));
        m_locationLabel->setText(orNone(port->systemLocation));
        return;
    }
    if (!name.isEmpty()) {
        m_descriptionLabel->setStyleSheet(kWarnDetailStyle);
        m_descriptionLabel->setText(tr("⚠ 该串口当前不可用"));
    } else {
        m_descriptionLabel->setText(kDash);
    }
    m_manufacturerLabel->setText(kDash);
    m_locationLabel->setText(kDash);
}

void SerialPortSettingsDialog::syncConfigFromUi()
{
    const QVariant data = m_portCombo->currentData();
    m_config.portName = data.isValid() ? data.toString() : QString();
    bool ok = false;
    const int baud = m_baudCombo->currentText().toInt(&ok);
    // Empty or unreadable text leaves the last positive rate in m_config, so the character time
    // stays computable while the user is typing.
    if (ok && baud > 0)
        m_config.baudRate = baud;
    m_config.dataBits = m_dataBitsCombo->currentData().toInt();
    m_config.parity = m_parityCombo->currentData().toInt();
    m_config.stopBits = m_stopBitsCombo->currentData().toInt();
    m_config.flowControl = m_flowCombo->currentData().toInt();
}

void SerialPortSettingsDialog::updateCharTimeLabel()
{
    const double t = m_config.charTimeMs();
    if (t <= 0.0) {
        m_charTimeLabel->setText(kDash);
        return;
    }
    QString text = QStringLiteral("%1 ms").arg(t, 0, 'f', 3)
        + QStringLiteral("  (t3.5 = %1 ms)").arg(3.5 * t, 0, 'f', 2);
    // The silent gap t3.5 must be at least 2 ms, twice the timer's 1 ms tolerance. With 8N1, 9600
    // baud gives 3.65 ms and passes; 19200 baud gives 0.521 ms per character, so 1.82 ms, and
    // shows the warning.
    if (3.5 * t < 2.0) {
        text += tr("  ⚠ 低于定时精度（±1ms），建议改用 exactBytes");
        m_charTimeLabel->setStyleSheet(kCharTimeWarnStyle);
    } else {
        m_charTimeLabel->setStyleSheet(kCharTimeStyle);
    }
    m_charTimeLabel->setText(text);
}

void SerialPortSettingsDialog::updateStatusLabel(const QString& text, const QString& colour)
{
    m_statusLabel->setText(text);
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1; padding: 2px;").arg(colour));
}

void SerialPortSettingsDialog::invalidateTestState()
{
    // Only a passed test can go stale. Returning here leaves other messages, such as the one about
    // a missing port, in place while the user edits.
    if (!m_testPassed)
        return;
    m_testPassed = false;
    updateStatusLabel(tr("配置已修改，请重新测试"), kChanged);
}

void SerialPortSettingsDialog::checkInitialPortAvailability()
{
    if (m_initialPortName.isEmpty())
        return;
    // Compares the name the dialog was opened with, not the current selection, against the ports
    // listed by the constructor's refresh.
    if (enumeratedPort(m_initialPortName)) {
        updateStatusLabel(tr("原配置串口 %1 当前可用").arg(m_initialPortName), kGood);
        return;
    }
    updateStatusLabel(tr("⚠ 原配置串口 %1 当前不可用\n（可能未插入 / 被其它程序占用 / 已移除）\n"
                         "请检查硬件连接，或从下拉框选择其它串口。\n"
                         "直接点\"确定\"会保留原配置，下次设备插入后即可使用。")
                          .arg(m_initialPortName),
                      kBad);
}

void SerialPortSettingsDialog::onRefreshClicked()
{
    refreshPortList();
    // The rebuild runs with the combo's signals blocked, so the selection it ends on has to be
    // copied into m_config here.
    syncConfigFromUi();
    invalidateTestState();
}

void SerialPortSettingsDialog::onPortChanged(int)
{
    if (m_updating)
        return;
    updatePortDetails();
    syncConfigFromUi();
    invalidateTestState();
}

void SerialPortSettingsDialog::onBaudChanged()
{
    if (m_updating)
        return;
    syncConfigFromUi();
    updateCharTimeLabel();
    invalidateTestState();
}

void SerialPortSettingsDialog::onDataBitsChanged()
{
    // Data bits, parity and stop bits all change the length of a character, so they need the same
    // steps as the baud rate, including the new character time.
    onBaudChanged();
}

void SerialPortSettingsDialog::onParityChanged()
{
    onBaudChanged();
}

void SerialPortSettingsDialog::onStopBitsChanged()
{
    onBaudChanged();
}

void SerialPortSettingsDialog::onFlowControlChanged()
{
    if (m_updating)
        return;
    // Flow control adds no bits to a character, so the character time is left alone.
    syncConfigFromUi();
    invalidateTestState();
}

void SerialPortSettingsDialog::onTestClicked()
{
    // Tests m_config as the change handlers left it, without another sync. The steps go from cheap
    // to costly: valid settings, then a name in the last list, and only then an attempt to open.
    if (!m_config.isValid()) {
        updateStatusLabel(tr("⚠ 配置无效，无法测试"), kBad);
        m_testPassed = false;
        return;
    }
    if (!enumeratedPort(m_config.portName)) {
        updateStatusLabel(tr("❌ 串口 %1 当前不可用，无法测试\n请检查硬件连接，或点\"刷新\"重新枚举")
                              .arg(m_config.portName),
                          kBad);
        m_testPassed = false;
        return;
    }
    // A port object local to the test, so nothing stays open afterwards. QSerialPort opens
    // exclusively, so a port that is already in use fails here even when its settings are right.
    // No data is sent: success shows that the port opens, not that a device answers.
    QSerialPort port;
    m_config.applyTo(port);
    updateStatusLabel(tr("正在尝试打开 %1 ...").arg(m_config.portName), kBusy);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        updateStatusLabel(tr("✅ 打开成功（已立即关闭），参数可用"), kGood);
        m_testPassed = true;
    } else {
        updateStatusLabel(tr("❌ 打开失败：%1").arg(port.errorString()), kBad);
        m_testPassed = false;
    }
}

void SerialPortSettingsDialog::onOkClicked()
{
    syncConfigFromUi();
    // Presence is not required, so settings for an unplugged device can be kept. On refusal the
    // dialog stays open with the message below.
    if (m_config.isValid()) {
        accept();
        return;
    }
    updateStatusLabel(tr("⚠ 配置不完整或无效，请检查后重试"), kBad);
}
