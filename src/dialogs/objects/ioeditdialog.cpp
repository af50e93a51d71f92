#include "dialogs/objects/ioeditdialog.h"

#include "dialogs/objects/editdialoglayout.h"
#include "objects/markio.h"
#include "objects/marktimer.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr Qt::Alignment kLabels = Qt::AlignRight | Qt::AlignVCenter;

constexpr int kWaitKind = 1;
constexpr int kOutputPortLimit = 15;
constexpr int kInputPortLimit = 23;

} // namespace

// ---- I/O step ----------------------------------------------------------------------

IoEditDialog::IoEditDialog(MarkIO* io, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    if (!io)
        return;
    m_kind = int(io->kind());
    setupUi(io);
    addEditDialogButtons(this);
    m_valid = true;
    setMinimumWidth(320);
    setWindowTitle(m_kind == kWaitKind ? tr("编辑等待输入口") : tr("编辑输出口"));
}

int IoEditDialog::portLimit() const
{
    return m_kind == kWaitKind ? kInputPortLimit : kOutputPortLimit;
}

void IoEditDialog::setupUi(MarkIO* io)
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("IO 参数"), this);
    auto* form = makeEditDialogForm(group, kLabels);
    const bool wait = m_kind == kWaitKind;

    m_kindLabel = new QLabel(wait ? tr("等待输入口") : tr("输出口"), group);
    m_portSpin = new QSpinBox(group);
    m_portSpin->setAlignment(Qt::AlignRight);
    m_portSpin->setKeyboardTracking(false);
    m_portSpin->setRange(0, portLimit());
    m_portSpin->setValue(qBound(0, io->port(), portLimit()));
    m_levelCombo = new QComboBox(group);
    m_levelCombo->addItem(tr("高电平"), true);
    m_levelCombo->addItem(tr("低电平"), false);
    m_levelCombo->setCurrentIndex(io->value() ? 0 : 1);
    m_pwmSpin = new QSpinBox(group);
    m_pwmSpin->setAlignment(Qt::AlignRight);
    m_pwmSpin->setKeyboardTracking(false);
    m_pwmSpin->setRange(0, 65535);
    m_pwmSpin->setValue(io->pwm());

    form->addRow(tr("类型："), m_kindLabel);
    form->addRow(tr("口号："), m_portSpin);
    form->addRow(tr("电平："), m_levelCombo);
    form->addRow(tr("PWM："), m_pwmSpin);
    layout->addWidget(group);

    adjustPortRange();
    m_pwmSpin->setEnabled(!wait);
    if (wait)
        m_pwmSpin->setValue(0);
}

void IoEditDialog::adjustPortRange()
{
    if (!m_portSpin)
        return;
    const int limit = portLimit();
    if (m_portSpin->value() > limit)
        m_portSpin->setValue(limit);
    m_portSpin->setRange(0, limit);
    m_portSpin->setToolTip(tr("可选范围 0–%1").arg(limit));
}

void IoEditDialog::applyTo(MarkIO* io) const
{
    if (!io || !m_valid || !m_portSpin || !m_levelCombo || !m_pwmSpin)
        return;
    io->setPort(qBound(0, m_portSpin->value(), portLimit()));
    io->setValue(m_levelCombo->currentData().toBool());
    io->setPwm(m_kind == kWaitKind ? quint16(0) : quint16(m_pwmSpin->value()));
}

// ---- delay step --------------------------------------------------------------------

TimerEditDialog::TimerEditDialog(MarkTimer* timer, QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    if (!timer)
        return;
    setupUi(timer);
    addEditDialogButtons(this);
    m_valid = true;
    setMinimumWidth(320);
    setWindowTitle(tr("编辑延时"));
}

void TimerEditDialog::setupUi(MarkTimer* timer)
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("延时参数"), this);
    auto* form = makeEditDialogForm(group, kLabels);
    m_kindLabel = new QLabel(tr("延时对象"), group);
    m_delaySpin = new QSpinBox(group);
    m_delaySpin->setRange(0, kMaxDelayMs);
    m_delaySpin->setSuffix(tr(" ms"));
    m_delaySpin->setSingleStep(100);
    m_delaySpin->setAccelerated(true);
    m_delaySpin->setAlignment(Qt::AlignRight);
    m_delaySpin->setKeyboardTracking(false);
    m_delaySpin->setValue(int(std::min<quint64>(timer->delayMs(), kMaxDelayMs)));
    m_hintLabel = new QLabel(group);
    form->addRow(tr("类型："), m_kindLabel);
    form->addRow(tr("延时："), m_delaySpin);
    form->addRow(tr("等价："), m_hintLabel);
    layout->addWidget(group);

    m_noteLabel = new QLabel(tr("打标时阻塞指定毫秒数，延时期间激光关闭；延时期间可响应中止命令。"), this);
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    layout->addWidget(m_noteLabel);

    updateHint();
    connect(m_delaySpin, &QSpinBox::valueChanged, this, &TimerEditDialog::updateHint);
}

void TimerEditDialog::updateHint()
{
    if (!m_hintLabel || !m_delaySpin)
        return;
    const int v = m_delaySpin->value();
    if (v <= 0)
        m_hintLabel->setText(tr("（不延时）"));
    else if (v <= 999)
        m_hintLabel->setText(tr("≈ %1 毫秒").arg(v));
    else
        m_hintLabel->setText(tr("≈ %1 秒").arg(v / 1000.0, 0, 'f', 3));
}

void TimerEditDialog::applyTo(MarkTimer* timer) const
{
    if (!timer || !m_valid || !m_delaySpin)
        return;
    timer->setDelayMs(unsigned(qBound(0, m_delaySpin->value(), kMaxDelayMs)));
}
