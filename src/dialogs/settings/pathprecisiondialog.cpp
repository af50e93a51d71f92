/*
 * Edits the path-processing parameters: segment merging, corner delay, simple mode and the weld
 * and crop tolerances. The constructor builds four tabs, connects the handlers and then loads the
 * settings into the widgets. Lengths are stored in millimetres but edited in whole micrometres,
 * converted on the way in and out. Until OK is pressed the widgets hold the only copy of the
 * edits; restoring defaults changes widgets alone, and Cancel leaves the settings as they were.
 * The toggle handlers only enable, show or describe widgets, so loading and restoring call them by
 * hand to cover values that did not change.
 */
#include "dialogs/settings/pathprecisiondialog.h"

#include "canvas/prompts.h"
#include "dialogs/settings/dialogfit.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"
#include "settings/helpresolver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const kHintStyle = "color: #94a3b8; font-size: 11px;";
// The file name looked for by the help button and shown when it cannot be found.
const char* const kManualFile = "path_precision_manual.html";

// Stored millimetres shown as whole micrometres, half away from zero.
int toMicrons(double mm)
{
    // Rounding rather than truncating matters because a product such as a stored decimal times
    // 1000 can land just below the whole number. A stored 0.0104 shows as 10, and OK then writes
    // 0.01.
    return int(std::round(mm * 1000.0));
}

double toMillimetres(int um)
{
    // The divisor must be a floating-point number; with integers 10 / 1000 would give 0.
    return um / 1000.0;
}

QLabel* hintLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(kHintStyle));
    return label;
}

// The range is also the input check: a later setValue is clamped to it, so a stored 0.8 mm in a
// box ending at 500 μm shows as 500. The box has no parent until a layout takes it.
QSpinBox* spinBox(const char* name, int min, int max, int step, const QString& suffix, const QString& tip)
{
    auto* box = new QSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setMinimumHeight(28);
    box->setToolTip(tip);
    return box;
}

QFormLayout* formFor(QGroupBox* group)
{
    // Passing the group to the constructor installs the form as its layout, so rows added later
    // become children of the group.
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setSpacing(8);
    return form;
}

// Stacks the groups on a fresh widget, which has no parent until addTab hands it to the tab
// widget.
QWidget* page(const QList<QGroupBox*>& groups)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);
    for (QGroupBox* g : groups)
        v->addWidget(g);
    // Takes up the spare height, so a page with few rows keeps its groups at the top instead of
    // stretching them.
    v->addStretch();
    return w;
}

QPushButton* button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(32);
    return b;
}

} // namespace

// The order matters: widgets first, since handlers and loader use them, then connections, then
// loading, then the enabled state and final size.
PathPrecisionDialog::PathPrecisionDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("加工精度"));
    setMinimumWidth(600);
    resize(640, 520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(10);

    auto* info = new QLabel(
        tr("本页参数用于优化矢量路径的加工质量。\n· 短段合并：减少振镜因短段速度偏差导致的能量不均；\n· "
           "拐角延时过滤：让尖角处获得更充分的能量；\n· 简便模式：用辅助段几何补偿振镜物理延迟；\n· "
           "操作精度：图形焊接与裁剪的交点判定容差。\n修改后立即保存，下次打标 / 模拟 / 裁剪时生效。"));
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: #475569;background: #f1f5f9;border-radius: 6px;padding: 8px "
                                       "14px;font-size: 12px;line-height: 1.5;"));
    outer->addWidget(info);

    // Governs the merging and corner groups only. Simple mode and the tolerances stay editable
    // whatever its state.
    m_precisionEnabled = new QCheckBox(tr("精度加工参数使能"));
    m_precisionEnabled->setObjectName(QStringLiteral("precisionEnabled"));
    m_precisionEnabled->setStyleSheet(
        QStringLiteral("QCheckBox {  font-weight: bold;  font-size: 13px;  padding: 4px 0;}"));
    m_precisionEnabled->setToolTip(tr("取消勾选后，「短段合并」与「拐角延时过滤」两页不生效：\n  · 不做短段合并\n  · "
                                      "不做拐角延时过滤\n  · 行为与优化前完全一致\n\n注：「简便模式」独立于此开关。"));
    outer->addWidget(m_precisionEnabled);

    auto* tabs = new QTabWidget;
    tabs->setMinimumHeight(340);
    outer->addWidget(tabs, 1);

    // ---- short-segment merging
    m_mergeGroup = new QGroupBox(tr("短段合并"));
    m_mergeGroup->setObjectName(QStringLiteral("mergeGroup"));
    QFormLayout* merge = formFor(m_mergeGroup);
    m_minSegFromSpeed = new QCheckBox(tr("依据层参数速度自动计算最小段长"));
    m_minSegFromSpeed->setObjectName(QStringLiteral("minSegFromSpeed"));
    m_minSegFromSpeed->setToolTip(tr("勾选后：最小段长 = 层速度 × 10μs\n  1000 mm/s → 10 μm\n   500 mm/s →  5 "
                                     "μm\n  2000 mm/s → 20 μm\n\n不勾选：用下方输入的固定值。"));
    merge->addRow(m_minSegFromSpeed);
    // A lower bound of 0 is a real choice here, meaning no merging, unlike the weld and crop
    // boxes, which start at 1.
    m_minSegment = spinBox("minSegment", 0, 500, 1, tr(" μm"),
                           tr("短于此长度的连续线段会被累积合并。\n0 = 不合并（保留所有原始顶点）"));
    m_autoLabel = new QLabel(tr("（自动）"));
    m_autoLabel->setObjectName(QStringLiteral("autoLabel"));
    m_autoLabel->setStyleSheet(QStringLiteral("color: #7c3aed;font-size: 11px;font-style: italic;"));
    // Hidden to match an unchecked speed box; onMinSegFromSpeedToggled shows it in step with
    // disabling the fixed value.
    m_autoLabel->hide();
    auto* minRow = new QHBoxLayout;
    minRow->addWidget(m_minSegment);
    minRow->addWidget(m_autoLabel);
    minRow->addStretch();
    merge->addRow(tr("最小段长："), minRow);

    m_criterion = new QComboBox;
    m_criterion->setObjectName(QStringLiteral("criterion"));
    m_criterion->setMinimumHeight(28);
    // The item data, 0 or 1, is what gets stored and compared, so the translated text and the
    // order of the entries can change without affecting saved settings.
    m_criterion->addItem(tr("长度倍率"), 0);
    m_criterion->addItem(tr("弦高容差（曲线推荐）"), 1);
    m_criterion->setToolTip(tr("选择何时切段的判据：\n\n【长度倍率】\n  累积到「最小段长 × 倍率」时切段。\n  "
                               "适合直线、方框等简单图形。\n\n【弦高容差】\n  用直线替代曲线时的偏差超过容差就切段。\n  "
                               "适合圆弧、贝塞尔曲线等曲线图形。"));
    m_criterionHint = new QLabel;
    m_criterionHint->setObjectName(QStringLiteral("criterionHint"));
    m_criterionHint->setStyleSheet(QString::fromLatin1(kHintStyle));
    m_criterionHint->setWordWrap(true);
    auto* critRow = new QHBoxLayout;
    critRow->addWidget(m_criterion, 1);
    critRow->addWidget(m_criterionHint, 2);
    merge->addRow(tr("切段判据："), critRow);

    m_cutFactorLabel = new QLabel(tr("切段倍率："));
    m_cutFactor = new QDoubleSpinBox;
    m_cutFactor->setObjectName(QStringLiteral("cutFactor"));
    m_cutFactor->setRange(1.0, 5.0);
    m_cutFactor->setSingleStep(0.5);
    // With one decimal a stored 2.04 is shown, and saved again, as 2.0.
    m_cutFactor->setDecimals(1);
    m_cutFactor->setSuffix(tr(" ×"));
    m_cutFactor->setMinimumHeight(28);
    m_cutFactor->setToolTip(tr("累积到「倍率 × 最小段长」时切段。\n2.0 让段长趋于 [最小段长, "
                               "2×最小段长]。\n\n仅在「长度倍率」判据下生效。"));
    merge->addRow(m_cutFactorLabel, m_cutFactor);

    m_sagittaLabel = new QLabel(tr("弦高容差："));
    m_sagitta = spinBox("sagitta", 0, 500, 1, tr(" μm"),
                        tr("用直线（弦）替代一段曲线时，\n弦相对曲线的最大偏差。\n\n值越小，形状越接近原曲线，但段数越多；"
                           "\n值越大，合并越激进，加工越快。\n\n推荐 5 ~ 20 μm。\n\n仅在「弦高容差」判据下生效。"));
    merge->addRow(m_sagittaLabel, m_sagitta);
    m_sagittaHint = hintLabel(tr("· 用直线替代曲线时的最大偏差，越小形状越精确。\n· 推荐 5 ~ 20 μm。"));
    merge->addRow(m_sagittaHint);

    // Shared by both angle tooltips, since both measure the change of direction, not the inner
    // angle. By these tooltips merging applies below its angle and the corner delay above its own:
    // with 15° and 30°, a 20° bend is neither merged nor delayed.
    const QString angleDefinition = tr("\n\n角度定义（越大越尖锐）：\n  · 直线延伸：0°\n  · 直角拐弯：90°\n  · 急折返回：180°");
    m_mergeAngle = spinBox("mergeAngle", 0, 90, 5, tr(" °"),
                           tr("方向变化量小于此值的顶点才会被合并。\n偏转量较大的尖角会保留，避免形状失真。")
                               + angleDefinition);
    merge->addRow(tr("可合并角度："), m_mergeAngle);
    merge->addRow(hintLabel(tr("· 合并发生在打标序列生成阶段，不影响原始数据。\n· 位图内容（图片/条码）不参与合并。")));

    // ---- corner delay
    m_cornerGroup = new QGroupBox(tr("拐角延时过滤"));
    m_cornerGroup->setObjectName(QStringLiteral("cornerGroup"));
    QFormLayout* corner = formFor(m_cornerGroup);
    m_cornerEnabled = new QCheckBox(tr("只在尖角处应用层参数的拐角延时"));
    m_cornerEnabled->setObjectName(QStringLiteral("cornerEnabled"));
    m_cornerEnabled->setToolTip(tr("勾选：偏转角大于阈值的拐角才应用层参数中的 cornerDelay，\n      "
                                   "其它情况延时被置为 0。\n取消：所有段都直接使用层参数里的 cornerDelay（原行为）。"));
    corner->addRow(m_cornerEnabled);
    // Reaches 180°, a full reversal, while the merge angle stops at 90°, so a bend sharper than a
    // right angle cannot be made mergeable.
    m_cornerAngle = spinBox("cornerAngle", 0, 180, 5, tr(" °"),
                            tr("方向变化量大于此值的拐角才应用层参数中的 cornerDelay。") + angleDefinition);
    corner->addRow(tr("触发角度："), m_cornerAngle);
    corner->addRow(hintLabel(tr("· 延时的具体数值来自每层的「拐角延时」参数。\n· 本页只决定「哪些拐角触发这个延时」。\n· "
                                "典型设置：启用，阈值 30°。")));

    // ---- simple mode
    auto* simpleGroup = new QGroupBox(tr("简便模式打标（辅助线）"));
    QFormLayout* simple = formFor(simpleGroup);
    m_simpleMode = new QCheckBox(tr("启用辅助段替代开关光延时"));
    m_simpleMode->setObjectName(QStringLiteral("simpleMode"));
    m_simpleMode->setToolTip(tr("勾选：在打标段首尾自动生成 L1/L2 辅助段，\n      用几何位置补偿振镜物理延迟，\n      "
                                "替代开光延时、关光延时、拐角延时。\n\n取消：使用传统延时模式（原行为）。\n\n"
                                "适用于填充线、位图、以及夹角大于拐角阈值的轮廓。"));
    simple->addRow(m_simpleMode);
    simple->addRow(hintLabel(tr("· 利用振镜光点滞后指令 SYNCS 步的物理特性；\n· 辅助段使光点在正确时刻开关光，无停顿；\n· "
                                "不影响传统模式，可随时切换。")));
    // The labels and hints of these rows are members, so that they can be greyed out together with
    // their boxes.
    m_preFireLabel = new QLabel(tr("预出光时长："));
    m_preFire = spinBox("preFire", 0, 1000, 20, tr(" μs"),
                        tr("辅助段末尾提前打开激光的时长。\n用于让激光器在打标段起点前达到稳定状态。\n\n默认 280 μs（= 2 "
                           "× SYNCS 默认值 140 μs）。\n范围 0 ~ 1000 μs。0 = 禁用预出光。\n\n推荐：\n  · 200 μs "
                           "左右——常规打标\n  · 280 μs 左右——高精度起点\n  · 0     ——仅调试用"));
    simple->addRow(m_preFireLabel, m_preFire);
    m_preFireHint = hintLabel(tr("· 时长 = 预出光步数 × 10μs；过短则起点欠打，\n  过长则激光器预热充分但节拍略增。\n· 若超过 "
                                 "2×SYNCS×10μs，整段辅助段都预出光。"));
    simple->addRow(m_preFireHint);
    m_preheatLabel = new QLabel(tr("位图预热 rev_u8："));
    // The range is that of one byte, which the value is stored as.
    m_preheat = spinBox("preheat", 0, 255, 1, QString(),
                        tr("仅当辅助段后面紧接位图点时生效。\n\n辅助段末尾进入位图采样模式（rev_sw2=1），\n以极低能量输出，"
                           "让激光器预热。\n\n值越小，预热能量越低：\n  · 0   ——理论最低，某些激光器可能不点亮\n  · 5   "
                           "——推荐（默认）\n  · 20  ——明显可见的微光\n  · 255 ——等同打标能量（不推荐）"));
    simple->addRow(m_preheatLabel, m_preheat);
    m_preheatHint = hintLabel(tr("· 与 rev_sw2=1 配合，通知控制器进入位图模式；\n· 用于稳定激光器状态，避免首点灰度跳变；\n· "
                                 "建议从 5 开始试，观察位图首行效果再调。"));
    simple->addRow(m_preheatHint);

    // ---- operation tolerances
    auto* weldGroup = new QGroupBox(tr("图形焊接"));
    QFormLayout* weld = formFor(weldGroup);
    // Starts at 1, so the tolerance cannot be set to zero; a stored 0 would be shown as 1.
    m_weld = spinBox("weld", 1, 1000, 10, tr(" μm"),
                     tr("两个对象的端点距离小于此值时，视为同一焊接点。\n\n端点被吸附到同一点后，路径会重新拓扑合并成一个"
                        "对象。\n\n推荐：\n  · 5~20 μm   —— 精密小图形\n  · 50 μm     —— 默认（常规图形）\n  · "
                        "200~500 μm —— 粗线条/大图形"));
    weld->addRow(tr("焊接容差："), m_weld);
    weld->addRow(hintLabel(tr("· 焊接会把选中图形的端点按容差合并后重新串联成一个路径；\n· "
                              "两个对象的端点被吸附到同一位置后即视为连接；\n· "
                              "分叉点（三条及以上线段的交点）不会被自动连成一条链；\n· "
                              "位图、纯位图文字等无路径对象会被跳过，不会丢失。")));
    auto* cropGroup = new QGroupBox(tr("裁剪"));
    QFormLayout* crop = formFor(cropGroup);
    m_crop = spinBox("crop", 1, 500, 5, tr(" μm"),
                     tr("两个对象的路径段相交时，交点距段端点小于此值，\n该端点即被标为断点，裁剪高亮在此停止。\n"
                        "彼此距离小于此值的交点视为同一个。\n\n推荐：\n  · 1~10 μm    —— 精密图形\n  · 10 μm      "
                        "—— 默认（常规图形）\n  · 50~200 μm  —— 粗线条"));
    crop->addRow(tr("裁剪交点容差："), m_crop);
    crop->addRow(hintLabel(tr("· 容差越大，相近的交点越会合并成一个断点，\n  高亮段更短，裁剪更果断；\n· "
                              "容差越小，越贴合真实几何切割，\n  但绘制不精确的图形可能留下不干净的切口。")));

    // Adding a page passes its ownership to the tab widget. The last page holds two groups,
    // stacked in the order given.
    tabs->addTab(page({m_mergeGroup}), tr("短段合并"));
    tabs->addTab(page({m_cornerGroup}), tr("拐角延时"));
    tabs->addTab(page({simpleGroup}), tr("简便模式"));
    tabs->addTab(page({weldGroup, cropGroup}), tr("操作精度"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* restore = button(tr("恢复默认"), "restoreDefaults");
    QPushButton* help = button(tr("帮助"), "help");
    help->setToolTip(tr("打开《加工精度手册》"));
    QPushButton* cancel = button(tr("取消"), "cancel");
    QPushButton* ok = button(tr("确定"), "ok");
    // Makes Enter confirm the dialog.
    ok->setDefault(true);
    buttons->addWidget(restore);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    outer->addLayout(buttons);

    // Connected before loading, so some handlers already run while values are being set. They only
    // adjust other widgets, so an extra call does no more than repeat the same state.
    connect(m_precisionEnabled, &QCheckBox::toggled, this, &PathPrecisionDialog::onPrecisionEnabledToggled);
    connect(m_minSegFromSpeed, &QCheckBox::toggled, this, &PathPrecisionDialog::onMinSegFromSpeedToggled);
    connect(m_criterion, &QComboBox::currentIndexChanged, this, &PathPrecisionDialog::onMergeCriterionChanged);
    connect(m_cornerEnabled, &QCheckBox::toggled, this, &PathPrecisionDialog::onCornerEnabledToggled);
    connect(m_simpleMode, &QCheckBox::toggled, this, &PathPrecisionDialog::onSimpleModeToggled);
    connect(restore, &QPushButton::clicked, this, &PathPrecisionDialog::onRestoreDefaultsClicked);
    connect(help, &QPushButton::clicked, this, &PathPrecisionDialog::onHelpClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &PathPrecisionDialog::onOkClicked);

    loadFromSettings();
    // Needed although the main box is connected: it starts unchecked, so loading a saved "off"
    // changes nothing, emits nothing and would leave both groups enabled.
    refreshEnabledState();
    // A longer translation wraps its hints onto more lines than the usual
    // height holds.
    growToContents(this);
}

// Disables the groups, not their tabs, so the pages can still be read. Qt keeps a child's own
// disabled state apart from its parent's: a minimum length greyed out by the speed option stays
// grey when the group is enabled again.
void PathPrecisionDialog::refreshEnabledState()
{
    const bool on = m_precisionEnabled->isChecked();
    m_mergeGroup->setEnabled(on);
    m_cornerGroup->setEnabled(on);
}

void PathPrecisionDialog::onPrecisionEnabledToggled(bool)
{
    refreshEnabledState();
}

// The fixed length is disabled but not cleared, so it returns when the option is switched off, and
// it is still saved meanwhile.
void PathPrecisionDialog::onMinSegFromSpeedToggled(bool on)
{
    m_minSegment->setEnabled(!on);
    m_autoLabel->setVisible(on);
}

void PathPrecisionDialog::onMergeCriterionChanged(int)
{
    // Decides by the stored data value, not by the item's position.
    const bool sagitta = m_criterion->currentData().toInt() == 1;
    // Exactly one of the two parameters is active at a time. The other keeps its value, so
    // switching the criterion back and forth loses nothing.
    m_cutFactorLabel->setEnabled(!sagitta);
    m_cutFactor->setEnabled(!sagitta);
    m_sagittaLabel->setEnabled(sagitta);
    m_sagitta->setEnabled(sagitta);
    m_sagittaHint->setEnabled(sagitta);
    m_criterionHint->setText(sagitta ? tr("按形状偏差切段，曲线更精确") : tr("按累积长度切段，通用"));
}

void PathPrecisionDialog::onCornerEnabledToggled(bool on)
{
    m_cornerAngle->setEnabled(on);
}

void PathPrecisionDialog::onSimpleModeToggled(bool on)
{
    // The casts give the list a single element type; labels and spin boxes mixed would leave the
    // compiler none to deduce.
    for (QWidget* w : {static_cast<QWidget*>(m_preFireLabel), static_cast<QWidget*>(m_preFire),
                       static_cast<QWidget*>(m_preFireHint), static_cast<QWidget*>(m_preheatLabel),
                       static_cast<QWidget*>(m_preheat), static_cast<QWidget*>(m_preheatHint)})
        w->setEnabled(on);
}

// Copies the settings into the widgets, where each box clamps and rounds to what it can show. It
// writes nothing back.
void PathPrecisionDialog::loadFromSettings()
{
    const AppSettings* s = AppSettings::instance();
    m_precisionEnabled->setChecked(s->pathPrecisionEnabled());
    m_minSegFromSpeed->setChecked(s->pathMinSegmentFromSpeed());
    m_minSegment->setValue(toMicrons(s->pathMinSegmentMM()));
    // An unknown stored value finds no item. The selection then stays on the first entry, length
    // multiple, and OK would store its 0.
    const int criterion = m_criterion->findData(s->mergeCriterion());
    if (criterion >= 0) {
        // The matching handler runs below in any case, so the signal is held back here.
        const QSignalBlocker block(m_criterion);
        m_criterion->setCurrentIndex(criterion);
    }
    m_cutFactor->setValue(s->pathSegmentCutFactor());
    m_sagitta->setValue(toMicrons(s->sagittaToleranceMM()));
    // Angles are stored as floating-point degrees but edited as whole ones: 14.6 shows as 15.
    m_mergeAngle->setValue(int(std::round(s->pathMergeMaxAngleDeg())));
    m_cornerEnabled->setChecked(s->cornerDelayEnabled());
    m_cornerAngle->setValue(int(std::round(s->cornerDelayThresholdDeg())));
    m_simpleMode->setChecked(s->simpleMarkMode());
    m_preFire->setValue(s->preheatUs());
    m_preheat->setValue(s->preheatRevU8());
    m_weld->setValue(toMicrons(s->weldToleranceMM()));
    m_crop->setValue(toMicrons(s->cropIntersectionToleranceMM()));

    // Called directly because setters emit nothing when the value is unchanged. With simple mode
    // saved as off, the box was already unchecked, and its six dependent widgets would otherwise
    // stay enabled.
    onMinSegFromSpeedToggled(m_minSegFromSpeed->isChecked());
    onMergeCriterionChanged(m_criterion->currentIndex());
    onCornerEnabledToggled(m_cornerEnabled->isChecked());
    onSimpleModeToggled(m_simpleMode->isChecked());
}

// Fills in the defaults without touching the settings, so Cancel still discards them. The numbers
// are in the units of the boxes: 10 for the minimum length is 10 μm, stored by OK as 0.01 mm.
void PathPrecisionDialog::onRestoreDefaultsClicked()
{
    m_precisionEnabled->setChecked(true);
    m_minSegFromSpeed->setChecked(false);
    m_minSegment->setValue(10);
    // Looks the length criterion up by its data, so it need not be the first item.
    m_criterion->setCurrentIndex(m_criterion->findData(0));
    m_cutFactor->setValue(2.0);
    m_sagitta->setValue(10);
    m_mergeAngle->setValue(15);
    m_cornerEnabled->setChecked(true);
    m_cornerAngle->setValue(30);
    m_simpleMode->setChecked(false);
    m_preFire->setValue(280);
    m_preheat->setValue(5);
    m_weld->setValue(50);
    m_crop->setValue(10);

    // The same direct calls as after loading: a default equal to the current value emits no
    // signal.
    onMinSegFromSpeedToggled(false);
    onMergeCriterionChanged(m_criterion->currentIndex());
    onCornerEnabledToggled(true);
    onSimpleModeToggled(false);
    refreshEnabledState();
}

// Writes the fields whether their widgets are enabled or not, so switching precision off keeps the
// merging and corner values for later. This is the single place where the dialog changes the
// settings.
void PathPrecisionDialog::applyToSettings()
{
    AppSettings* s = AppSettings::instance();
    s->setPathPrecisionEnabled(m_precisionEnabled->isChecked());
    s->setPathMinSegmentFromSpeed(m_minSegFromSpeed->isChecked());
    // The reverse of the conversion in loadFromSettings: a shown 10 becomes 0.01 mm.
    s->setPathMinSegmentMM(toMillimetres(m_minSegment->value()));
    s->setMergeCriterion(m_criterion->currentData().toInt());
    s->setPathSegmentCutFactor(m_cutFactor->value());
    s->setSagittaToleranceMM(toMillimetres(m_sagitta->value()));
    s->setPathMergeMaxAngleDeg(m_mergeAngle->value());
    s->setCornerDelayEnabled(m_cornerEnabled->isChecked());
    s->setCornerDelayThresholdDeg(m_cornerAngle->value());
    s->setSimpleMarkMode(m_simpleMode->isChecked());
    s->setPreheatUs(m_preFire->value());
    // The box ends at 255, so the mask and the cast to a byte leave the value as it is.
    s->setPreheatRevU8(quint8(m_preheat->value() & 0xff));
    s->setWeldToleranceMM(toMillimetres(m_weld->value()));
    s->setCropIntersectionToleranceMM(toMillimetres(m_crop->value()));
}

// No checks are needed first, since the ranges of the boxes already bound the input. The settings
// are written before the dialog reports acceptance.
void PathPrecisionDialog::onOkClicked()
{
    applyToSettings();
    accept();
}

// Leaves the dialog open and its edits untouched, whether or not the manual can be shown.
void PathPrecisionDialog::onHelpClicked()
{
    // The data folder stands in for the executable's folder (see AppPaths).
    const QString folder = AppPaths::dataDir();
    const QString file = QString::fromLatin1(kManualFile);
    Prompts& prompts = Prompts::instance();
    // The data folder is the only one passed to the search; an empty path means the manual was not
    // found.
    const QString path = HelpResolver::findManual(file, {folder});
    if (path.isEmpty()) {
        // Names the full expected path, so the operator can see where the file has to be placed.
        prompts.information(this, tr("帮助"),
                            tr("未找到帮助文档：\n%1\n\n请确认安装目录下存在 path_precision_manual.html。")
                                .arg(folder + QLatin1Char('/') + file));
        return;
    }
    // fromLocalFile builds a proper file URL, so characters such as '#' or spaces in the folder
    // name are taken as part of the path. A false result gets a warning of its own, apart from the
    // missing-file case.
    if (!prompts.openUrl(QUrl::fromLocalFile(path)))
        prompts.warning(this, tr("帮助"), tr("无法打开帮助文档：\n%1").arg(path));
}
