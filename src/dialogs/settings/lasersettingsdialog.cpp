/*
 * Lets the user pick a laser type, edit the custom configuration and shape the grey curve, and
 * passes the results to the settings store and the card. The type box row drives the description
 * and the configure button; onApplyClicked then stores the chosen code and sends either that code
 * or the whole custom block. The custom dialog only updates m_customCfg and the settings, so its
 * result reaches the card with the next apply. Curve edits take a shorter path through
 * onCurveEditingFinished, straight to the controller and the settings. Sending needs a
 * TcpMarkController; with another controller the values are only stored.
 */
#include "dialogs/settings/lasersettingsdialog.h"

#include "canvas/prompts.h"
#include "controller/greycurvefile.h"
#include "controller/tcpmarkcontroller.h"
#include "dialogs/settings/greycurvewidget.h"
#include "dialogs/settings/lasercustomconfigdialog.h"
#include "settings/appsettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iterator>

namespace {

// One row of the type list. The texts are kept as source strings and translated when shown, so
// they must be marked with the context that tr() uses in this class.
struct LaserTypeEntry
{
    const char* name;
    int code;
    const char* description;
};

// Bit 15 alone, 32768: the code stored and sent when the custom row is chosen.
constexpr int kCustomCode = 0x8000;

// The table is indexed in two ways: by combo box row in onTypeChanged and by type code in
// laserTypeToName. A standard type must therefore sit at the row equal to its code, with the
// custom entry after them.
const LaserTypeEntry kLaserTypes[] = {
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "无激光器 (None)"), 0,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "未连接激光器")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "DPSS 固体激光器"), 1,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "Diode Pumped Solid State，1064nm / 532nm / 355nm")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "CO2 激光器"), 2,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "10.6um，非金属打标")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 准连续脉冲 TD (IPG QP TD)"), 3,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 准连续（QCW）脉冲，TD 型")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 准连续脉冲 TE (IPG QP TE)"), 4,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 准连续（QCW）脉冲，TE 型")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 连续脉冲 TD (IPG MP TD)"), 5,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 连续（CW）调制脉冲，TD 型")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 连续脉冲 TE (IPG MP TE)"), 6,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "IPG 连续（CW）调制脉冲，TE 型")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "SPI 连续激光器 (SPI M)"), 7,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "SPI 连续（CW）激光器")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "NUV 连续脉冲 BM TD (NUV M/P BM TD)"), 8,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "NUV 连续/脉冲，BM 型，TD")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "UV 紫外激光器 (UV)"), 9,
     QT_TRANSLATE_NOOP("LaserSettingsDialog", "355nm，紫外 / 精细打标")},
    {QT_TRANSLATE_NOOP("LaserSettingsDialog", "自定义激光器 (User Type)"), kCustomCode,
     QT_TRANSLATE_NOOP("LaserSettingsDialog",
                       "手动配置激光器接口时序 / DA 通道 / 开关光信号（点击 [配置...] 编辑）")},
};
constexpr int kTypeCount = int(std::size(kLaserTypes));

// True for a 16-bit code with bit 15 set, whatever its lower bits: 0x7FFF is not custom, 0x8000
// and 0x8003 are.
bool isCustom(int code)
{
    return code > 0x7FFF;
}

const char* const kReadbackGrey = "color: #aaa; padding: 2px;";
const char* const kBoldBlue = "color: #0f4c81; font-weight: bold; padding: 2px;";
const char* const kCurveFilter = QT_TRANSLATE_NOOP("LaserSettingsDialog", "灰度曲线文件 (*.gry)");

// The button has no parent yet; the layout it is added to provides one, which then owns it.
QPushButton* button(const QString& text, const char* name, int minWidth, const QString& tip)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(minWidth);
    b->setToolTip(tip);
    return b;
}

} // namespace

LaserSettingsDialog::LaserSettingsDialog(MarkController* controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
{
    AppSettings* s = AppSettings::instance();
    m_customCfg = s->laserCustomCfg();
    // A stored block without the custom flag does not describe a custom laser, so the dialog works
    // from the defaults instead. From here on m_customCfg always holds a block that can be edited
    // and sent.
    if (!(m_customCfg.LASER_TYPE & mc_laser_cfg_t::kCustomTypeFlag))
        m_customCfg = LaserCustomConfigDialog::defaults();

    setWindowTitle(tr("激光器设置"));
    setMinimumSize(580, 520);
    resize(640, 580);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    m_banner = new QLabel;
    m_banner->setObjectName(QStringLiteral("banner"));
    m_banner->setWordWrap(true);
    // Paths and card answers are shown as they stand, never as markup.
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->hide();
    outer->addWidget(m_banner);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);
    form->setHorizontalSpacing(8);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(4);
    m_typeBox = new QComboBox;
    m_typeBox->setObjectName(QStringLiteral("typeBox"));
    m_typeBox->setMinimumWidth(220);
    m_applyButton = button(tr("设置"), "applyButton", 70, tr("保存并下发激光器类型"));
    m_configButton = button(tr("配置..."), "configButton", 70, tr("编辑自定义激光器参数"));
    m_configButton->hide();
    typeRow->addWidget(m_typeBox, 1);
    typeRow->addWidget(m_applyButton);
    typeRow->addWidget(m_configButton);
    form->addRow(tr("激光器类型："), typeRow);
    m_readback = new QLabel;
    m_readback->setObjectName(QStringLiteral("readback"));
    m_readback->setWordWrap(true);
    m_readback->setStyleSheet(QString::fromLatin1(kReadbackGrey));
    form->addRow(tr("控制器回读："), m_readback);
    outer->addLayout(form);

    m_typeInfo = new QLabel;
    m_typeInfo->setObjectName(QStringLiteral("typeInfo"));
    m_typeInfo->setWordWrap(true);
    m_typeInfo->setMinimumHeight(50);
    m_typeInfo->setStyleSheet(QStringLiteral(
        "background: #e7f3ff;border: 1px solid #3b82f6;border-radius: 4px;padding: 6px;color: #0f4c81;"));
    outer->addWidget(m_typeInfo);

    auto* curveGroup = new QGroupBox(tr("位图灰度曲线（拖动控制点，松手自动生效）"));
    auto* curveLayout = new QVBoxLayout(curveGroup);
    curveLayout->setContentsMargins(6, 6, 6, 6);
    curveLayout->setSpacing(4);
    m_curve = new GreyCurveWidget;
    m_curve->setMinimumHeight(280);
    curveLayout->addWidget(m_curve, 1);
    auto* curveRow = new QHBoxLayout;
    curveRow->setSpacing(4);
    curveRow->addWidget(new QLabel(tr("控制点:")));
    m_pointCount = new QSpinBox;
    m_pointCount->setObjectName(QStringLiteral("pointCount"));
    m_pointCount->setRange(GreyCurveWidget::kMinPoints, GreyCurveWidget::kMaxPoints);
    // Set before valueChanged is connected below, so restoring the saved count neither changes the
    // curve nor writes the setting back.
    m_pointCount->setValue(s->greyCurvePointCount());
    curveRow->addWidget(m_pointCount);
    QPushButton* reset = button(tr("复位"), "resetCurveButton", 60, tr("恢复默认线性映射，立即生效"));
    QPushButton* load = button(tr("加载..."), "loadCurveButton", 60, tr("从 .gry 加载，立即生效"));
    QPushButton* save = button(tr("保存..."), "saveCurveButton", 60, tr("保存到 .gry 文件（不影响生效曲线）"));
    curveRow->addWidget(reset);
    curveRow->addWidget(load);
    curveRow->addWidget(save);
    curveRow->addStretch();
    curveLayout->addLayout(curveRow);
    m_curveFile = new QLabel(tr("当前文件：未指定"));
    m_curveFile->setObjectName(QStringLiteral("curveFile"));
    m_curveFile->setTextFormat(Qt::PlainText);
    m_curveFile->setStyleSheet(QStringLiteral("color: #888; padding: 2px;"));
    curveLayout->addWidget(m_curveFile);
    outer->addWidget(curveGroup, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton* exit = button(tr("退出"), "exitButton", 80, tr("关闭对话框"));
    bottom->addWidget(exit);
    outer->addLayout(bottom);

    connect(m_typeBox, &QComboBox::currentIndexChanged, this, &LaserSettingsDialog::onTypeChanged);
    connect(m_applyButton, &QPushButton::clicked, this, &LaserSettingsDialog::onApplyClicked);
    connect(m_configButton, &QPushButton::clicked, this, &LaserSettingsDialog::onCustomConfigClicked);
    connect(exit, &QPushButton::clicked, this, &LaserSettingsDialog::onExitClicked);
    connect(m_pointCount, &QSpinBox::valueChanged, this, &LaserSettingsDialog::onControlPointCountChanged);
    connect(reset, &QPushButton::clicked, this, &LaserSettingsDialog::onResetCurveClicked);
    connect(load, &QPushButton::clicked, this, &LaserSettingsDialog::onLoadCurveClicked);
    connect(save, &QPushButton::clicked, this, &LaserSettingsDialog::onSaveCurveClicked);
    connect(m_curve, &GreyCurveWidget::editingFinished, this, &LaserSettingsDialog::onCurveEditingFinished);
    // Must come after the widgets used by onTypeChanged have been created: adding the first item
    // to an empty combo box selects it and emits currentIndexChanged at once.
    populateTypes();

    // A stored code that is not in the table gives -1 and leaves the first row chosen. The direct
    // call below is needed because setCurrentIndex emits nothing when the row stays the same.
    const int stored = m_typeBox->findData(s->laserType());
    if (stored >= 0)
        m_typeBox->setCurrentIndex(stored);
    onTypeChanged(m_typeBox->currentIndex());

    if (m_controller) {
        connect(m_controller, &MarkController::connectionStateChanged, this,
                &LaserSettingsDialog::onConnectionStateChanged);
        connect(m_controller, &MarkController::controllerLaserTypeChanged, this,
                &LaserSettingsDialog::onControllerLaserTypeChanged);
        // The signal reports later changes only, so the present state is applied by hand once.
        onConnectionStateChanged(m_controller->connectionState());
    } else {
        // With no controller there is no state change to wait for, so the type stays locked for
        // the life of the dialog.
        setEditable(false);
        showBanner(tr("⚠ 控制器未初始化，无法修改"), Banner::Plain);
    }
    refreshReadbackLabel();
    reloadCurveFromController();
    updateCurveFileLabel();
}

// Flushing here covers each way of closing the dialog, not just the exit button.
LaserSettingsDialog::~LaserSettingsDialog()
{
    AppSettings::instance()->flushGreyArray();
}

void LaserSettingsDialog::populateTypes()
{
    for (const LaserTypeEntry& e : kLaserTypes)
        m_typeBox->addItem(tr(e.name), e.code);
}

// Reads the code stored with the row, not the row number: the custom row yields 32768. With no row
// selected the data is invalid and converts to 0.
int LaserSettingsDialog::laserType() const
{
    return m_typeBox->currentData().toInt();
}

// Custom codes are caught first, so the table is indexed only by 0 to 9. For example, 2 gives the
// name in row 2, 12 gives the unknown text with its number, and 0x8003 gives the custom name.
QString LaserSettingsDialog::laserTypeToName(ushort type)
{
    if (isCustom(type))
        return tr("自定义激光器 (User Type)");
    if (type <= 9)
        return tr(kLaserTypes[type].name);
    return tr("未知 (%1)").arg(type);
}

// The arg calls fill %1 to %9 in order, so a new field must be added to the text and the chain at
// the same position. The loop back flag is not part of this summary.
QString LaserSettingsDialog::customCfgSummary(const mc_laser_cfg_t& c)
{
    return tr("auto_latche=%1  da_a=%2  da_b=%3  D1=%4  E1=%5\nQ/PRR=%6  EM_PA=%7  Q极性=%8  预燃=%9µs")
        .arg(c.auto_latche)
        .arg(c.da_a_ena)
        .arg(c.da_b_ena)
        .arg(c.type_d1_ena)
        .arg(c.type_e1_ena)
        .arg(c.laser_sw_by_q_prr)
        .arg(c.laser_sw_by_em_pa)
        .arg(c.q_pole)
        .arg(c.online_delay_us);
}

void LaserSettingsDialog::showBanner(const QString& text, Banner style)
{
    switch (style) {
    // Keeps the style sheet the banner already has. The one caller is the constructor, where none
    // has been set yet.
    case Banner::Plain:
        break;
    case Banner::Success:
        m_banner->setStyleSheet(QStringLiteral(
            "background: #e8f5e9;border: 1px solid #22c55e;border-radius: 4px;padding: 8px;color: #166534;"));
        break;
    case Banner::Information:
        m_banner->setStyleSheet(QStringLiteral(
            "background: #e7f3ff;border: 1px solid #3b82f6;border-radius: 4px;padding: 8px;color: #0f4c81;"));
        break;
    case Banner::Warning:
        m_banner->setStyleSheet(QStringLiteral(
            "background: #fff8e1;border: 1px solid #f0c000;border-radius: 4px;padding: 8px;color: #8a6d00;"));
        break;
    }
    m_banner->setText(text);
    m_banner->show();
}

// Expects the row, not the type code. Also called directly to redraw the summary after m_customCfg
// has changed, since the row itself does not change then. A row of -1, meaning no selection, just
// clears the text.
void LaserSettingsDialog::onTypeChanged(int index)
{
    if (index < 0 || index >= kTypeCount) {
        m_typeInfo->clear();
        return;
    }
    const LaserTypeEntry& e = kLaserTypes[index];
    const QString details = isCustom(e.code) ? customCfgSummary(m_customCfg) : tr(e.description);
    m_typeInfo->setText(tr("当前选择：%1\n\n%2").arg(tr(e.name), details));
    m_configButton->setVisible(isCustom(laserType()));
}

// Locks choosing and applying a type. The configure button stays enabled either way, because
// editing the custom block only touches m_customCfg and the settings and needs no card.
void LaserSettingsDialog::setEditable(bool on)
{
    m_editable = on;
    m_typeBox->setEnabled(on);
    m_applyButton->setEnabled(on);
    m_applyButton->setToolTip(on ? tr("保存并下发激光器类型") : tr("控制器未连接，无法修改"));
    m_configButton->setEnabled(true);
}

// Each state other than Connected counts as not connected, including those on the way to a
// connection. Reaching Connected hides the banner whatever it was showing.
void LaserSettingsDialog::onConnectionStateChanged(MarkController::ConnectionState state)
{
    const bool connected = state == MarkController::ConnectionState::Connected;
    setEditable(connected);
    if (connected)
        m_banner->hide();
    else
        showBanner(tr("⚠ 控制器未连接，无法修改激光器设置。\n    请先连接控制卡后再修改。"), Banner::Warning);
    refreshReadbackLabel();
}

void LaserSettingsDialog::onControllerLaserTypeChanged(ushort)
{
    refreshReadbackLabel();
}

// Shows what the controller reports, which is separate from the row chosen above. Three cases are
// told apart: no connection, connected with nothing reported yet, and a known type.
void LaserSettingsDialog::refreshReadbackLabel()
{
    if (!m_controller || m_controller->connectionState() != MarkController::ConnectionState::Connected) {
        m_readback->setText(m_controller ? tr("—  （未连接）") : QStringLiteral("—"));
        m_readback->setStyleSheet(QString::fromLatin1(kReadbackGrey));
        return;
    }
    const quint16 type = m_controller->controllerLaserType();
    // A reported 0 is read as no data so far; controllerLaserTypeChanged refreshes the label when
    // a value comes in.
    if (type == 0) {
        m_readback->setText(tr("等待数据 ..."));
        m_readback->setStyleSheet(QStringLiteral("color: #888; padding: 2px;"));
        return;
    }
    m_readback->setText(isCustom(type) ? tr("自定义激光器  (值=%1)").arg(type)
                                       : tr("%1  (值=%2)").arg(laserTypeToName(type)).arg(type));
    m_readback->setStyleSheet(QString::fromLatin1(kBoldBlue));
}

void LaserSettingsDialog::onApplyClicked()
{
    // The button is disabled in this state, but the slot is public, so the flag is checked again
    // before anything is stored or sent.
    if (!m_editable)
        return;
    // Sending a laser setting resets the card's queue: never in a running job.
    if (m_controller && m_controller->operationState() != MarkController::OperationState::Idle) {
        showBanner(tr("⚠ 打标进行中，暂不能下发激光器设置。"), Banner::Warning);
        return;
    }
    const int code = laserType();
    AppSettings* s = AppSettings::instance();
    // Stored before sending, so the choice is kept even if the controller refuses the command
    // below.
    s->setLaserType(code);
    // The cast gives null for a missing controller or one of another kind. Nothing is sent then
    // and accepted keeps its initial value.
    auto* tcp = qobject_cast<TcpMarkController*>(m_controller);
    bool accepted = true;
    if (!isCustom(code)) {
        if (tcp)
            accepted = tcp->sendLaserType(quint16(code));
    } else {
        // The block carries its own type field, so it is set to the chosen code before the block
        // is stored and sent; the two must agree.
        m_customCfg.LASER_TYPE = quint16(code);
        s->setLaserCustomCfg(m_customCfg);
        if (tcp)
            accepted = tcp->sendLaserCfg(m_customCfg);
    }
    if (!accepted) {
        showBanner(tr("⚠ 下发失败：控制器未接受命令。"), Banner::Warning);
        return;
    }
    // Success here means the command was accepted, not that the laser type has changed. That is
    // why the text points the user to the readback line.
    showBanner(isCustom(code) ? tr("✅ 已下发自定义激光器配置（type=%1），请观察上方回读确认。").arg(code)
                              : tr("✅ 已下发激光器类型 %1，请观察上方回读确认。").arg(code),
               Banner::Success);
}

// Works on a copy: the dialog's record replaces m_customCfg only when it was accepted, and
// cancelling leaves both the block and the settings as they were. Nothing is sent here, hence the
// hint to press the apply button.
void LaserSettingsDialog::onCustomConfigClicked()
{
    LaserCustomConfigDialog dialog(m_customCfg, this);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    m_customCfg = dialog.config();
    AppSettings::instance()->setLaserCustomCfg(m_customCfg);
    onTypeChanged(m_typeBox->currentIndex());
    showBanner(tr("已更新自定义配置，点击 [设置] 下发到控制器。"), Banner::Information);
}

void LaserSettingsDialog::onExitClicked()
{
    reject();
}

// Passes the curve on as a grey array, to the controller if it is a TcpMarkController and in any
// case to the settings, which are flushed at once. It does not depend on the connection state or
// the editable flag. onLoadCurveClicked calls it directly.
void LaserSettingsDialog::onCurveEditingFinished()
{
    const GreyCurveWidget::GreyArray array = m_curve->toGreyArray();
    if (auto* tcp = qobject_cast<TcpMarkController*>(m_controller))
        tcp->setLaserGreyArray(array);
    AppSettings* s = AppSettings::instance();
    s->setGreyArray(array);
    s->flushGreyArray();
}

// Stores the number of points apart from the grey array, because reloadCurveFromController needs
// both to rebuild the curve.
void LaserSettingsDialog::onControlPointCountChanged(int n)
{
    m_curve->setControlPointCount(n);
    AppSettings::instance()->setGreyCurvePointCount(n);
}

void LaserSettingsDialog::onResetCurveClicked()
{
    m_curve->resetToDefault();
    // Brings the spin box in line with the curve. If the number differs, this runs
    // onControlPointCountChanged, which hands the curve the count it already has and stores it.
    m_pointCount->setValue(m_curve->controlPointCount());
}

// A TcpMarkController's own array takes precedence over the stored one, so the dialog opens with
// the curve that controller holds. The number of points comes from the settings in both cases.
void LaserSettingsDialog::reloadCurveFromController()
{
    auto* tcp = qobject_cast<TcpMarkController*>(m_controller);
    const GreyCurveWidget::GreyArray array = tcp ? tcp->laserGreyArray() : AppSettings::instance()->greyArray();
    const int n = AppSettings::instance()->greyCurvePointCount();
    m_curve->fromGreyArray(array, n);
    // Without the blocker, a changed value would run onControlPointCountChanged and alter the
    // curve that has just been loaded.
    const QSignalBlocker block(m_pointCount);
    m_pointCount->setValue(n);
}

void LaserSettingsDialog::onLoadCurveClicked()
{
    AppSettings* s = AppSettings::instance();
    const QString path =
        Prompts::instance().openFileName(this, tr("加载灰度曲线"), s->greyCurveFilePath(), tr(kCurveFilter));
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return;
    QList<QPointF> points;
    // Points are read into a local list first, so a file that cannot be used leaves the curve, the
    // settings and the remembered path unchanged.
    if (!GreyCurveFile::loadPoints(path, points)) {
        Prompts::instance().warning(this, tr("加载失败"), tr("文件内容无效或无有效控制点。"));
        return;
    }
    m_curve->setControlPoints(points);
    // The count is read back from the widget after the points are set, so the box and the setting
    // follow what the curve really holds. The setting is written explicitly because the spin box
    // emits nothing when its value does not change.
    m_pointCount->setValue(m_curve->controlPointCount());
    s->setGreyCurvePointCount(m_curve->controlPointCount());
    s->setGreyCurveFilePath(path);
    updateCurveFileLabel();
    // Applies the loaded curve at once, in the same way as a finished drag.
    onCurveEditingFinished();
}

// Writes a copy of the control points to a file and changes neither the controller nor the stored
// grey array. The chosen type's code and name go into the call along with the points.
void LaserSettingsDialog::onSaveCurveClicked()
{
    AppSettings* s = AppSettings::instance();
    QString start = s->greyCurveFilePath();
    // With no remembered file, the prompt starts at default.gry in the current working directory.
    if (start.isEmpty())
        start = QDir::current().filePath(QStringLiteral("default.gry"));
    const QString path = Prompts::instance().saveFileName(this, tr("保存灰度曲线"), start, tr(kCurveFilter));
    if (path.isEmpty())
        return;
    const quint16 code = quint16(laserType());
    if (!GreyCurveFile::savePoints(path, m_curve->controlPoints(), code, laserTypeToName(code))) {
        Prompts::instance().warning(this, tr("保存失败"), tr("无法写入文件。"));
        return;
    }
    // Remembered only after a successful write, so a failed save keeps the former path and label.
    s->setGreyCurveFilePath(path);
    updateCurveFileLabel();
    showBanner(tr("✅ 已另存为 %1").arg(QFileInfo(path).fileName()), Banner::Success);
}

// Takes the path from the settings, so callers must store a new one before calling. The label
// shows only the file name, and the full path goes into the tooltip.
void LaserSettingsDialog::updateCurveFileLabel()
{
    const QString path = AppSettings::instance()->greyCurveFilePath();
    if (path.isEmpty()) {
        m_curveFile->setText(tr("当前文件：未指定"));
        m_curveFile->setToolTip(QString());
        m_curveFile->setStyleSheet(QStringLiteral("color: #888; padding: 2px;"));
        return;
    }
    m_curveFile->setText(tr("当前文件：%1").arg(QFileInfo(path).fileName()));
    // Tooltips guess the format: markup around the escaped path keeps any
    // '<' in a file name literal.
    m_curveFile->setToolTip(QStringLiteral("<span>%1</span>").arg(path.toHtmlEscaped()));
    m_curveFile->setStyleSheet(QString::fromLatin1(kBoldBlue));
}
