#include "dialogs/settings/iosettingsdialog.h"

#include "canvas/prompts.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kInputs = 24;
constexpr int kOutputs = 16;
constexpr int kLaserBits = 8;
constexpr uchar kLaserUnavailable = 255;
constexpr int kDebounceMin = 10;
constexpr int kDebounceMax = 2000;
const char* const kOk = "color: #28a745;";
const char* const kBad = "color: #c82020;";
const char* const kMono = "font-family: Consolas, monospace; font-size: 12px;";

const QString& darkStyle()
{
    static const QString s = QStringLiteral("QLabel {  background: #e0e0e0;  border: 1px solid #9e9e9e;  "
                                            "border-radius: 6px;  min-width: 12px; max-width: 12px;  min-height: "
                                            "12px; max-height: 12px;}");
    return s;
}

const QString& litStyle()
{
    static const QString s = QStringLiteral("QLabel {  background: #4caf50;  border: 1px solid #2e7d32;  "
                                            "border-radius: 6px;  min-width: 12px; max-width: 12px;  min-height: "
                                            "12px; max-height: 12px;}");
    return s;
}

QLabel* makeDotLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(darkStyle());
    label->setProperty("ioOn", false);
    return label;
}

void setDotState(QLabel* label, bool on)
{
    if (label->property("ioOn").toBool() == on)
        return;
    label->setProperty("ioOn", on);
    label->setStyleSheet(on ? litStyle() : darkStyle());
}

QLabel* makePortLabel(int n, QWidget* parent)
{
    auto* label = new QLabel(QString::number(n), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-family: Consolas, monospace;font-size: 11px;color: #555;"));
    label->setFixedWidth(20);
    return label;
}

QGridLayout* lampGrid(QGroupBox* group)
{
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    return grid;
}

QComboBox* portBox(const char* name)
{
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItem(IoSettingsDialog::tr("无"), -1);
    for (int i = 0; i < kInputs; ++i)
        box->addItem(QStringLiteral("I%1").arg(i), i);
    box->setMinimumWidth(110);
    return box;
}

QComboBox* levelBox(const char* name)
{
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->addItem(IoSettingsDialog::tr("低电平（按下读到 0）"), 0);
    box->addItem(IoSettingsDialog::tr("高电平（按下读到 1）"), 1);
    box->setMinimumWidth(170);
    box->setToolTip(IoSettingsDialog::tr("低电平触发：非触发读到 1，按下读到 0（常见，按钮接 GND）\n高电平触发：非触发读到 "
                                         "0，按下读到 1（按钮接 VCC）"));
    return box;
}

QSpinBox* debounceBox(const char* name)
{
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(kDebounceMin, kDebounceMax);
    box->setSingleStep(10);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(50);
    box->setMinimumWidth(110);
    box->setToolTip(IoSettingsDialog::tr("按钮按下后需持续稳定 N 毫秒才触发\n范围 %1 ~ %2 ms")
                        .arg(kDebounceMin)
                        .arg(kDebounceMax));
    return box;
}

void selectData(QComboBox* box, int value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

IoSettingsDialog::IoSettingsDialog(MarkController* controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
{
    setupUi();
    loadTriggerSettings();
    if (m_controller) {
        connect(m_controller, &MarkController::ioStateChanged, this, &IoSettingsDialog::onIoStateChanged);
        connect(m_controller, &MarkController::connectionStateChanged, this,
                &IoSettingsDialog::onConnectionStateChanged);
        connect(m_controller, &MarkController::laserInputPortChanged, this,
                &IoSettingsDialog::onLaserInputPortChanged);
        onConnectionStateChanged(m_controller->connectionState());
        applyInputPortToUi(m_controller->lastInputPort());
        applyOutputPortToUi(m_controller->lastOutputPort());
        syncCheckboxesFromOutputPort(m_controller->lastOutputPort());
        onLaserInputPortChanged(uchar(m_controller->lastLaserInputPort()));
    } else {
        setStatus(tr("⚠ 控制器未初始化"), kBad);
        setControlsEnabled(false);
    }
}

void IoSettingsDialog::setupUi()
{
    setWindowTitle(tr("IO 口设置"));
    setMinimumWidth(920);
    auto* outer = new QVBoxLayout(this);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #555; padding: 4px;"));
    outer->addWidget(m_status);

    auto* inputs = new QGroupBox(tr("输入口 I0~I23（读回）"));
    QGridLayout* inGrid = lampGrid(inputs);
    for (int i = 0; i < kInputs; ++i) {
        inGrid->addWidget(makePortLabel(i, inputs), 0, 2 * i);
        QLabel* lamp = makeDotLabel(inputs);
        lamp->setObjectName(QStringLiteral("inputLamp%1").arg(i));
        m_inputLamps << lamp;
        inGrid->addWidget(lamp, 0, 2 * i + 1);
    }
    outer->addWidget(inputs);

    auto* triggers = new QGroupBox(tr("打标触发输入设置"));
    auto* trigGrid = new QGridLayout(triggers);
    trigGrid->setHorizontalSpacing(10);
    trigGrid->setVerticalSpacing(6);
    int row = 0;
    setupTriggerUi(trigGrid, row);
    outer->addWidget(triggers);

    auto* outputs = new QGroupBox(tr("输出回读 O0~O15"));
    QGridLayout* outGrid = lampGrid(outputs);
    for (int i = 0; i < kOutputs; ++i) {
        outGrid->addWidget(makePortLabel(i, outputs), 0, 2 * i);
        QLabel* lamp = makeDotLabel(outputs);
        lamp->setObjectName(QStringLiteral("outputLamp%1").arg(i));
        m_outputLamps << lamp;
        outGrid->addWidget(lamp, 0, 2 * i + 1);
    }
    outer->addWidget(outputs);

    auto* laser = new QGroupBox(tr("激光器输出口（激光器 → 控制器信号）"));
    QGridLayout* laserGrid = lampGrid(laser);
    for (int i = 0; i < kLaserBits; ++i) {
        laserGrid->addWidget(makePortLabel(i, laser), 0, 2 * i);
        QLabel* lamp = makeDotLabel(laser);
        lamp->setObjectName(QStringLiteral("laserLamp%1").arg(i));
        lamp->setToolTip(tr("激光器输出口 bit %1\n来源：StaPack.laser_input.laser_inport_u8\n极性：原始值（1=高电平绿，0="
                            "低电平灰）")
                             .arg(i));
        m_laserLamps << lamp;
        laserGrid->addWidget(lamp, 0, 2 * i + 1);
    }
    auto* laserNote = new QLabel(tr("※ 该值来自激光器自身输出，未经极性转换（1=高，0=低）。"));
    laserNote->setWordWrap(true);
    laserNote->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    laserGrid->addWidget(laserNote, 1, 0, 1, 16);
    outer->addWidget(laser);

    auto* boxes = new QGroupBox(tr("输出设置（勾选后立即下发）"));
    QGridLayout* boxGrid = lampGrid(boxes);
    for (int i = 0; i < kOutputs; ++i) {
        auto* spacer = new QLabel(boxes);
        spacer->setFixedWidth(20);
        boxGrid->addWidget(spacer, 0, 2 * i);
        auto* box = new QCheckBox(boxes);
        box->setObjectName(QStringLiteral("outputBox%1").arg(i));
        box->setFixedWidth(14);
        box->setToolTip(tr("O%1 输出开关（勾选立即下发）").arg(i));
        m_outputBoxes << box;
        boxGrid->addWidget(box, 0, 2 * i + 1);
        connect(box, &QCheckBox::toggled, this, [this, i](bool ticked) {
            if (!m_syncing)
                sendOneOutput(i, ticked);
        });
    }
    outer->addWidget(boxes);

    auto* pwm = new QGroupBox(tr("PWM 占空比（仅 O14 / O15，松开鼠标时下发）"));
    auto* pwmGrid = new QGridLayout(pwm);
    pwmGrid->setHorizontalSpacing(10);
    pwmGrid->setVerticalSpacing(8);
    const auto addSlider = [&](int port, int gridRow, QSlider*& slider, QLabel*& value, const QString& tip) {
        auto* name = new QLabel(QStringLiteral("O%1").arg(port));
        name->setStyleSheet(QString::fromLatin1(kMono));
        name->setFixedWidth(40);
        slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QStringLiteral("o%1Slider").arg(port));
        slider->setRange(0, 100);
        slider->setValue(100);
        slider->setMinimumWidth(400);
        slider->setToolTip(tip);
        value = new QLabel(QStringLiteral("100 %"));
        value->setObjectName(QStringLiteral("o%1Value").arg(port));
        value->setFixedWidth(56);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setStyleSheet(QString::fromLatin1(kMono));
        pwmGrid->addWidget(name, gridRow, 0);
        pwmGrid->addWidget(slider, gridRow, 1);
        pwmGrid->addWidget(value, gridRow, 2);
        QLabel* shown = value;
        connect(slider, &QSlider::sliderMoved, shown, [shown](int v) { shown->setText(QStringLiteral("%1 %").arg(v)); });
        connect(slider, &QSlider::valueChanged, shown, [shown](int v) {
            const QString text = QStringLiteral("%1 %").arg(v);
            if (shown->text() != text)
                shown->setText(text);
        });
        connect(slider, &QSlider::sliderReleased, this, [this, port] {
            if (m_syncing)
                return;
            QCheckBox* box = m_outputBoxes.value(port);
            if (box && !box->isChecked())
                return;
            sendOneOutput(port, true);
        });
    };
    addSlider(14, 0, m_o14Slider, m_o14Value, tr("O14 占空比（0~100%），松开鼠标时下发"));
    addSlider(15, 1, m_o15Slider, m_o15Value, tr("O15 占空比（0~100%），松开鼠标时下发"));
    auto* pwmNote = new QLabel(tr("※ 拖动滑块时实时显示数值，松开鼠标时下发命令。\n   仅当对应输出口已勾选时才下发。"));
    pwmNote->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    pwmGrid->addWidget(pwmNote, 2, 0, 1, 3);
    outer->addWidget(pwm);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void IoSettingsDialog::setupTriggerUi(QGridLayout* grid, int& row)
{
    QFont bold = font();
    bold.setBold(true);
    const QStringList headers{tr("功能"), tr("输入口"), tr("触发极性"), tr("去抖")};
    for (int c = 0; c < headers.size(); ++c) {
        auto* h = new QLabel(headers.at(c));
        h->setFont(bold);
        grid->addWidget(h, row, c);
    }
    ++row;

    m_startPort = portBox("startPort");
    m_startLevel = levelBox("startLevel");
    m_startDebounce = debounceBox("startDebounce");
    grid->addWidget(new QLabel(tr("开始打标:")), row, 0);
    grid->addWidget(m_startPort, row, 1);
    grid->addWidget(m_startLevel, row, 2);
    grid->addWidget(m_startDebounce, row, 3);
    ++row;

    m_abortPort = portBox("abortPort");
    m_abortLevel = levelBox("abortLevel");
    m_abortDebounce = debounceBox("abortDebounce");
    grid->addWidget(new QLabel(tr("中止打标:")), row, 0);
    grid->addWidget(m_abortPort, row, 1);
    grid->addWidget(m_abortLevel, row, 2);
    grid->addWidget(m_abortDebounce, row, 3);
    ++row;

    m_flyPort = portBox("flyPort");
    m_flyPort->setToolTip(tr("飞行打标触发口（备用功能，当前版本不生效）"));
    m_flyLevel = levelBox("flyLevel");
    m_flyPlaceholder = new QLabel(tr("（不适用）"));
    m_flyPlaceholder->setStyleSheet(QStringLiteral("color: #999;"));
    m_flyPlaceholder->setMinimumWidth(110);
    grid->addWidget(new QLabel(tr("飞行打标:")), row, 0);
    grid->addWidget(m_flyPort, row, 1);
    grid->addWidget(m_flyLevel, row, 2);
    grid->addWidget(m_flyPlaceholder, row, 3);
    ++row;

    auto* note = new QLabel(QStringList{tr("※ \"无\"表示不启用该触发方式。"), tr("※ 三个触发口不能相同（可为无）。"),
                                        tr("※ 低电平触发：非触发读到 1，按下读到 0（常开按钮接 GND）。"),
                                        tr("※ 高电平触发：非触发读到 0，按下读到 1（按钮接 VCC）。"),
                                        tr("※ 飞行打标为备用功能，当前版本不生效。")}
                                .join(QLatin1Char('\n')));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    grid->addWidget(note, row, 0, 1, 4);
    ++row;

    connect(m_startPort, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onStartInputPortChanged);
    connect(m_abortPort, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onAbortInputPortChanged);
    connect(m_flyPort, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onFlyInputPortChanged);
    connect(m_startLevel, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onStartPolarityChanged);
    connect(m_abortLevel, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onAbortPolarityChanged);
    connect(m_flyLevel, &QComboBox::currentIndexChanged, this, &IoSettingsDialog::onFlyPolarityChanged);
    connect(m_startDebounce, &QSpinBox::valueChanged, this, &IoSettingsDialog::onStartDebounceChanged);
    connect(m_abortDebounce, &QSpinBox::valueChanged, this, &IoSettingsDialog::onAbortDebounceChanged);
}

void IoSettingsDialog::setStatus(const QString& text, const char* style)
{
    if (m_status->text() != text)
        m_status->setText(text);
    m_status->setStyleSheet(QString::fromLatin1(style));
}

int IoSettingsDialog::pwmForPort(int port) const
{
    if (port == 14 && m_o14Slider)
        return m_o14Slider->value();
    if (port == 15 && m_o15Slider)
        return m_o15Slider->value();
    return 100;
}

void IoSettingsDialog::sendOneOutput(int port, bool on)
{
    if (!m_controller)
        return;
    if (m_controller->connectionState() != MarkController::ConnectionState::Connected) {
        setStatus(tr("⚠ 未连接，无法设置 O%1").arg(port), kBad);
        return;
    }
    // A ticked box stands for an active (0) bit of the output word.
    if (!m_controller->setOutputPort(port, !on, pwmForPort(port)))
        setStatus(tr("⚠ 下发 O%1 失败").arg(port), kBad);
}

void IoSettingsDialog::setControlsEnabled(bool on)
{
    QList<QWidget*> widgets;
    for (QCheckBox* b : std::as_const(m_outputBoxes))
        widgets << b;
    widgets << m_o14Slider << m_o15Slider;
    for (QWidget* w : widgets)
        if (w && w->isEnabled() != on)
            w->setEnabled(on);
}

void IoSettingsDialog::applyInputPortToUi(uint word)
{
    for (int i = 0; i < m_inputLamps.size(); ++i)
        setDotState(m_inputLamps.at(i), ((word >> i) & 1u) == 0);
}

void IoSettingsDialog::applyOutputPortToUi(ushort word)
{
    for (int i = 0; i < m_outputLamps.size(); ++i)
        setDotState(m_outputLamps.at(i), ((word >> i) & 1u) == 0);
}

void IoSettingsDialog::applyLaserInputPortToUi(uchar value)
{
    for (QLabel* lamp : std::as_const(m_laserLamps))
        setDotState(lamp, false);
    if (value == kLaserUnavailable)
        return;
    for (int i = 0; i < m_laserLamps.size(); ++i)
        setDotState(m_laserLamps.at(i), ((value >> i) & 1u) != 0);
}

void IoSettingsDialog::syncCheckboxesFromOutputPort(ushort word)
{
    m_syncing = true;
    for (int i = 0; i < m_outputBoxes.size(); ++i)
        m_outputBoxes.at(i)->setChecked(((word >> i) & 1u) == 0);
    m_syncing = false;
}

void IoSettingsDialog::onIoStateChanged(uint inputPort, ushort outputPort)
{
    if (inputPort != m_lastInputWord) {
        applyInputPortToUi(inputPort);
        m_lastInputWord = inputPort;
    }
    if (outputPort != m_lastOutputWord) {
        applyOutputPortToUi(outputPort);
        m_lastOutputWord = outputPort;
    }
    const QString line = tr("IO 状态：输入=0x%1  输出=0x%2")
                             .arg(inputPort, 6, 16, QLatin1Char('0'))
                             .arg(outputPort, 4, 16, QLatin1Char('0'));
    if (line != m_lastStateText) {
        m_lastStateText = line;
        m_status->setText(line);
        m_status->setStyleSheet(QString::fromLatin1(kOk));
    }
}

void IoSettingsDialog::onConnectionStateChanged(MarkController::ConnectionState s)
{
    const bool connected = s == MarkController::ConnectionState::Connected;
    setControlsEnabled(connected);
    if (connected) {
        setStatus(tr("✅ 已连接，等待 IO 状态刷新 ..."), kOk);
        return;
    }
    setStatus(tr("⚠ 控制器未连接，输出设置已禁用"), kBad);
    m_lastLaserByte = kLaserUnavailable;
    applyLaserInputPortToUi(kLaserUnavailable);
}

void IoSettingsDialog::onLaserInputPortChanged(uchar value)
{
    if (value == m_lastLaserByte)
        return;
    m_lastLaserByte = value;
    applyLaserInputPortToUi(value);
}

void IoSettingsDialog::loadTriggerSettings()
{
    const AppSettings* s = AppSettings::instance();
    m_loading = true;
    selectData(m_startPort, s->markStartInputPort());
    m_lastGoodStartPort = s->markStartInputPort();
    selectData(m_startLevel, s->markStartInputPolarity());
    m_startDebounce->setValue(s->markStartDebounceMs());
    selectData(m_abortPort, s->markAbortInputPort());
    m_lastGoodAbortPort = s->markAbortInputPort();
    selectData(m_abortLevel, s->markAbortInputPolarity());
    m_abortDebounce->setValue(s->markAbortDebounceMs());
    selectData(m_flyPort, s->flyMarkInputPort());
    m_lastGoodFlyPort = s->flyMarkInputPort();
    selectData(m_flyLevel, s->flyMarkInputPolarity());
    m_loading = false;
    updateTriggerControlsEnabled();
}

void IoSettingsDialog::updateTriggerControlsEnabled()
{
    const bool start = m_startPort->currentData().toInt() >= 0;
    m_startLevel->setEnabled(start);
    m_startDebounce->setEnabled(start);
    const bool abort = m_abortPort->currentData().toInt() >= 0;
    m_abortLevel->setEnabled(abort);
    m_abortDebounce->setEnabled(abort);
    m_flyLevel->setEnabled(m_flyPort->currentData().toInt() >= 0);
}

bool IoSettingsDialog::validateTriggerPorts()
{
    const int start = m_startPort->currentData().toInt();
    const int abort = m_abortPort->currentData().toInt();
    const int fly = m_flyPort->currentData().toInt();
    const struct
    {
        int a;
        int b;
        QString first;
        QString second;
    } pairs[] = {{start, abort, tr("开始打标"), tr("中止打标")},
                 {start, fly, tr("开始打标"), tr("飞行打标")},
                 {abort, fly, tr("中止打标"), tr("飞行打标")}};
    for (const auto& p : pairs) {
        if (p.a >= 0 && p.a == p.b) {
            Prompts::instance().warning(this, tr("触发口冲突"),
                                        tr("%1 和 %2 不能使用同一个输入口（I%3）。\n请选择不同的输入口。")
                                            .arg(p.first, p.second)
                                            .arg(p.a));
            return false;
        }
    }
    return true;
}

void IoSettingsDialog::portChanged(QComboBox* box, int& lastGood)
{
    if (m_loading)
        return;
    if (validateTriggerPorts()) {
        lastGood = box->currentData().toInt();
        updateTriggerControlsEnabled();
        saveTriggerSettings();
        return;
    }
    const QSignalBlocker block(box);
    selectData(box, lastGood);
}

void IoSettingsDialog::onStartInputPortChanged(int)
{
    portChanged(m_startPort, m_lastGoodStartPort);
}

void IoSettingsDialog::onAbortInputPortChanged(int)
{
    portChanged(m_abortPort, m_lastGoodAbortPort);
}

void IoSettingsDialog::onFlyInputPortChanged(int)
{
    portChanged(m_flyPort, m_lastGoodFlyPort);
}

void IoSettingsDialog::onStartPolarityChanged(int)
{
    if (!m_loading)
        saveTriggerSettings();
}

void IoSettingsDialog::onAbortPolarityChanged(int)
{
    if (!m_loading)
        saveTriggerSettings();
}

void IoSettingsDialog::onFlyPolarityChanged(int)
{
    if (!m_loading)
        saveTriggerSettings();
}

void IoSettingsDialog::onStartDebounceChanged(int)
{
    if (!m_loading)
        saveTriggerSettings();
}

void IoSettingsDialog::onAbortDebounceChanged(int)
{
    if (!m_loading)
        saveTriggerSettings();
}

void IoSettingsDialog::saveTriggerSettings()
{
    AppSettings* s = AppSettings::instance();
    s->setMarkStartInputPort(m_startPort->currentData().toInt());
    s->setMarkStartInputPolarity(m_startLevel->currentData().toInt());
    s->setMarkStartDebounceMs(m_startDebounce->value());
    s->setMarkAbortInputPort(m_abortPort->currentData().toInt());
    s->setMarkAbortInputPolarity(m_abortLevel->currentData().toInt());
    s->setMarkAbortDebounceMs(m_abortDebounce->value());
    s->setFlyMarkInputPort(m_flyPort->currentData().toInt());
    s->setFlyMarkInputPolarity(m_flyLevel->currentData().toInt());
}
