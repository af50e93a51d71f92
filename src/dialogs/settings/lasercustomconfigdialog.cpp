/*
 * Builds a form for a custom laser's configuration block and turns it back into a record when the
 * user confirms. Data runs from the given record through loadFrom into the controls, and from
 * there through buildFromUi into m_result, which is written only on a valid accept. Each control's
 * change signal ends in onFieldChanged, which resolves conflicting interface choices, shows the
 * first broken rule, enables or disables the confirm button and redraws the mask preview.
 * Programmatic loads take the same path, so the widgets must exist before the first load.
 */
#include "dialogs/settings/lasercustomconfigdialog.h"

#include "canvas/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The loop-back warning is shown at most once per run of the program.
bool g_loopBackWarned = false;

// The box comes back without a parent; adding it to a group's form layout gives it one, which then
// deletes it.
QCheckBox* flagBox(const QString& text, const char* name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Keeps the low eight bits, so a complemented int still prints as two digits: ~1 is -2, and -2 &
// 0xff gives fe. The zero fill turns 4 into 04.
QString hexByte(int v)
{
    return QStringLiteral("%1").arg(v & 0xff, 2, 16, QLatin1Char('0'));
}

} // namespace

LaserCustomConfigDialog::LaserCustomConfigDialog(const mc_laser_cfg_t& cfg, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("自定义激光器配置"));
    setModal(true);
    resize(620, 500);
    setMinimumSize(560, 460);

    auto* outer = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(12);

    auto* hw = new QGroupBox(tr("硬件接口 (HW)"));
    auto* hwForm = new QFormLayout(hw);
    m_autoLatch = flagBox(tr("自动锁存数字功率 (auto_latche)"), "autoLatch");
    m_daA = flagBox(tr("DA 通道 A 使能 (da_a_ena)"), "daA");
    m_daB = flagBox(tr("DA 通道 B 使能 (da_b_ena)"), "daB");
    m_typeD = flagBox(tr("TYPED 接口 (type_d1_ena)"), "typeD");
    m_typeE = flagBox(tr("TYPEE 接口 (type_e1_ena)"), "typeE");
    m_loopBack = flagBox(tr("回环测试 (com_loop_back)"), "loopBack");
    m_loopBack->setToolTip(tr("仅用于硬件自测，正式打标必须关闭"));
    for (QCheckBox* b : {m_autoLatch, m_daA, m_daB, m_typeD, m_typeE, m_loopBack})
        hwForm->addRow(b);
    m_qPole = new QComboBox;
    m_qPole->setObjectName(QStringLiteral("qPole"));
    // Row number and stored value agree here. loadFrom and buildFromUi go by the row, so the two
    // items must stay in this order.
    m_qPole->addItem(tr("低有效 (0)"), 0);
    m_qPole->addItem(tr("高有效 (1)"), 1);
    hwForm->addRow(tr("Q 频极性："), m_qPole);

    auto* sw = new QGroupBox(tr("开关光与预燃"));
    auto* swForm = new QFormLayout(sw);
    m_byQPrr = flagBox(tr("通过 Q/PRR 开关光 (laser_sw_by_q_prr)"), "byQPrr");
    m_byEmPa = flagBox(tr("通过 EM_PA 开关光 (laser_sw_by_em_pa)"), "byEmPa");
    swForm->addRow(m_byQPrr);
    swForm->addRow(m_byEmPa);
    swForm->addRow(new QLabel);
    m_onlineDelay = new QSpinBox;
    m_onlineDelay->setObjectName(QStringLiteral("onlineDelay"));
    // The range is that of a quint16, so the cast in buildFromUi loses nothing.
    m_onlineDelay->setRange(0, 65535);
    m_onlineDelay->setSingleStep(100);
    m_onlineDelay->setSuffix(QStringLiteral(" µs"));
    swForm->addRow(tr("预燃准备时间："), m_onlineDelay);

    groups->addWidget(hw, 1);
    groups->addWidget(sw, 1);
    outer->addLayout(groups);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* result = new QGroupBox(tr("配置结果（只读，控制器自动推导）"));
    auto* resultLayout = new QVBoxLayout(result);
    m_masks = new QLabel;
    m_masks->setObjectName(QStringLiteral("masks"));
    m_masks->setWordWrap(true);
    m_masks->setStyleSheet(QStringLiteral("color:#555; font-family: monospace;"));
    resultLayout->addWidget(m_masks);
    outer->addWidget(result);

    m_validation = new QLabel;
    m_validation->setObjectName(QStringLiteral("validation"));
    m_validation->setStyleSheet(QStringLiteral("color:#b91c1c;"));
    m_validation->hide();
    outer->addWidget(m_validation);
    outer->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(tr("恢复默认"));
    reset->setObjectName(QStringLiteral("resetButton"));
    m_ok = new QPushButton(tr("确定"));
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(80);
    auto* cancel = new QPushButton(tr("取消"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumWidth(80);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    for (QCheckBox* b : {m_autoLatch, m_daA, m_daB, m_typeD, m_typeE, m_loopBack, m_byQPrr, m_byEmPa})
        connect(b, &QCheckBox::toggled, this, &LaserCustomConfigDialog::onFieldChanged);
    connect(m_qPole, &QComboBox::currentIndexChanged, this, &LaserCustomConfigDialog::onFieldChanged);
    connect(m_onlineDelay, &QSpinBox::valueChanged, this, &LaserCustomConfigDialog::onFieldChanged);
    connect(reset, &QPushButton::clicked, this, &LaserCustomConfigDialog::onResetClicked);
    connect(m_ok, &QPushButton::clicked, this, &LaserCustomConfigDialog::onAcceptClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The signals are already connected, so loading may run onFieldChanged several times, or not
    // at all when the record matches the fresh widgets. The direct call afterwards brings the
    // message, button and masks up to date in both cases.
    loadFrom(cfg);
    onFieldChanged();
    // The explicit minimum keeps the layout from setting its own: a longer
    // translation needs the room its controls ask for.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    resize(size().expandedTo(minimumSize()));
}

// This block passes validate: DA channel A and switching by Q/PRR are on, which meets both rules.
// The value initialisation leaves the fields not named here at zero, so channel B, the E1 line and
// loop back are off.
mc_laser_cfg_t LaserCustomConfigDialog::defaults()
{
    mc_laser_cfg_t cfg{};
    cfg.LASER_TYPE = mc_laser_cfg_t::kCustomTypeFlag;
    cfg.auto_latche = 1;
    cfg.da_a_ena = 1;
    cfg.type_d1_ena = 1;
    cfg.laser_sw_by_q_prr = 1;
    cfg.online_delay_us = 1000;
    return cfg;
}

void LaserCustomConfigDialog::loadFrom(const mc_laser_cfg_t& given)
{
    // A standard type's block carries no meaning in these bytes.
    const mc_laser_cfg_t cfg = (given.LASER_TYPE & mc_laser_cfg_t::kCustomTypeFlag) ? given : defaults();
    m_autoLatch->setChecked(cfg.auto_latche != 0);
    m_daA->setChecked(cfg.da_a_ena != 0);
    m_daB->setChecked(cfg.da_b_ena != 0);
    // If a record has both D1 and E1 set, D1 is checked first, and checking E1 then makes
    // onFieldChanged clear it again, so the form ends with D1 alone.
    m_typeD->setChecked(cfg.type_d1_ena != 0);
    m_typeE->setChecked(cfg.type_e1_ena != 0);
    m_loopBack->setChecked(cfg.com_loop_back != 0);
    // A polarity above 1 has no row, so the box is left without a selection; buildFromUi then
    // reads it as 0.
    m_qPole->setCurrentIndex(cfg.q_pole <= 1 ? int(cfg.q_pole) : -1);
    m_byQPrr->setChecked(cfg.laser_sw_by_q_prr != 0);
    m_byEmPa->setChecked(cfg.laser_sw_by_em_pa != 0);
    m_onlineDelay->setValue(cfg.online_delay_us);
}

// Sets the custom flag, so that a later loadFrom takes the record as it is instead of falling back
// to the defaults. Fields without a control stay zero.
mc_laser_cfg_t LaserCustomConfigDialog::buildFromUi() const
{
    mc_laser_cfg_t cfg{};
    cfg.LASER_TYPE = mc_laser_cfg_t::kCustomTypeFlag;
    cfg.auto_latche = m_autoLatch->isChecked();
    cfg.da_a_ena = m_daA->isChecked();
    cfg.da_b_ena = m_daB->isChecked();
    cfg.type_d1_ena = m_typeD->isChecked();
    cfg.type_e1_ena = m_typeE->isChecked();
    cfg.com_loop_back = m_loopBack->isChecked();
    cfg.q_pole = m_qPole->currentIndex() == 1 ? 1 : 0;
    cfg.laser_sw_by_q_prr = m_byQPrr->isChecked();
    cfg.laser_sw_by_em_pa = m_byEmPa->isChecked();
    cfg.online_delay_us = quint16(m_onlineDelay->value());
    return cfg;
}

// Holds the same two rules that onFieldChanged reports. A change to one place needs the same
// change in the other, or the button state and this check disagree.
bool LaserCustomConfigDialog::validate() const
{
    return (m_byQPrr->isChecked() || m_byEmPa->isChecked()) && (m_daA->isChecked() || m_daB->isChecked());
}

void LaserCustomConfigDialog::onFieldChanged()
{
    // The two interface lines exclude each other and D1 wins. Blocking the box's signals keeps the
    // correction from calling this slot again, and disabling E1 below stops the user from setting
    // it until D1 is cleared.
    if (m_typeD->isChecked() && m_typeE->isChecked()) {
        const QSignalBlocker block(m_typeE);
        m_typeE->setChecked(false);
    }
    m_typeE->setEnabled(!m_typeD->isChecked());

    if (m_loopBack->isChecked() && !g_loopBackWarned) {
        // Set before the prompt opens, so a change handled while it is showing cannot raise a
        // second one.
        g_loopBackWarned = true;
        Prompts::instance().warning(this, tr("注意"), tr("回环仅用于硬件自测，正式打标请务必关闭。"));
    }

    const bool anyDa = m_daA->isChecked() || m_daB->isChecked();
    QString message;
    if (!m_byQPrr->isChecked() && !m_byEmPa->isChecked())
        message = tr("⚠ 至少选择一种开关光方式");
    else if (!anyDa)
        message = tr("⚠ 至少使能一路 DA 通道");
    m_validation->setText(message);
    m_validation->setVisible(!message.isEmpty());
    m_ok->setEnabled(message.isEmpty());

    // Bit 0 stands for switching by Q/PRR and bit 1 for EM_PA; the off mask is the complement.
    // Q/PRR alone shows 0x01 and 0xfe, both together 0x03 and 0xfc. The online pair is fixed.
    // These values are display only: buildFromUi does not store them.
    const int on = (m_byQPrr->isChecked() ? 1 : 0) | (m_byEmPa->isChecked() ? 2 : 0);
    m_masks->setText(QStringLiteral("laser_on_mask      = 0x%1\nlaser_off_mask     = 0x%2\nlaser_online_mask  = "
                                    "0x%3\nlaser_offline_mask = 0x%4")
                         .arg(hexByte(on), hexByte(~on), hexByte(0x04), hexByte(0xfb)));
}

// Only refills the form; m_result is untouched until the user accepts.
void LaserCustomConfigDialog::onResetClicked()
{
    loadFrom(defaults());
    onFieldChanged();
}

void LaserCustomConfigDialog::onAcceptClicked()
{
    // The button is disabled while a rule is broken, but the slot is public and can be called
    // directly, so the rules are checked again here.
    if (!validate())
        return;
    m_result = buildFromUi();
    accept();
}
