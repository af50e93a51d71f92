/*
 * Builds a dock panel that shows and edits the laser parameters of the document's current layer,
 * plus one end delay that belongs to the whole document. Data flows in through loadParamsToUi,
 * which fills the widgets from a layer's MarkParams block and notes in m_shown what they display,
 * and flows out through apply and applyUiToParams, which hand a changed copy of the block to the
 * command executor. The m_updating flag is raised while widgets are filled by code, so that their
 * change signals are not taken for user edits. Connections to the document bring outside changes
 * of layer, parameters and editability back into the widgets. Without a document the panel can
 * still be built, and its handlers then do nothing.
 */
#include "panels/layerpanel.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/markparams.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace {

using Field = LayerPanel::Field;

const char* const kWarningStyle = "QDoubleSpinBox {  color: #c82020;  font-weight: bold;  background: #ffebe9;}";
constexpr int kSwatchSize = 14;
constexpr int kQuickSwatchSize = 20;
constexpr int kVerticalBarWidth = 8;

// The double fields of the "激光参数" group, in the order of its rows.
struct DoubleFieldSpec
{
    Field field;
    const char* name; // object name
    const char* label;
    double min;
    double max;
    int decimals;
    double step;
    const char* suffix;
    // Value the field holds from setupUi until loadParamsToUi first fills it; without a document
    // it simply stays.
    double build;
    // Widest text the field is expected to show, with suffix and sign. setupUi measures it in the
    // current font to set the minimum width, so it should grow along with min, max or decimals.
    const char* sample;
    const char* tip;
};

// Labels and tips are only marked for translation here; setupUi looks them up with tr() when it
// builds the rows. A new entry also needs a case in doubleMember, a place in kAllFields and in one
// of the lists in loadParamsToUi, and a place in the lists that enable and disable fields.
const DoubleFieldSpec kDoubleFields[] = {
    {Field::Power, "powerSpin", QT_TRANSLATE_NOOP("LayerPanel", "功率："), 0, 100, 3, 1, " %", 0, "100.000 %", nullptr},
    {Field::KeepPower, "keepPowerSpin", QT_TRANSLATE_NOOP("LayerPanel", "维持功率："), 0, 100, 2, 5, " %", 70, "100.000 %",
     QT_TRANSLATE_NOOP("LayerPanel", "维持功率：MOPA激光器在打标脉冲之间的低功率电平\nMO、PA高电平下生效\n")},
    {Field::Frequency, "frequencySpin", QT_TRANSLATE_NOOP("LayerPanel", "频率："), 0.001, 1000, 3, 1, " kHz", 0.001, "1000.000 kHz",
     nullptr},
    {Field::ReleaseTime, "releaseTimeSpin", QT_TRANSLATE_NOOP("LayerPanel", "释放时间："), 0, 65535, 1, 10, " μs", 2, "65535.0 μs",
     QT_TRANSLATE_NOOP("LayerPanel", "激光器 Q 开关释放时间\n低于1us可能触发不稳定\n")},
    {Field::PulseWidth, "pulseWidthSpin", QT_TRANSLATE_NOOP("LayerPanel", "脉宽："), 0, 65535, 0, 10, " ns", 200, "65535 ns",
     QT_TRANSLATE_NOOP("LayerPanel", "激光器脉宽\n单位：纳秒（ns）\n0 = 使用控制器默认脉宽\n典型值：50 ~ 500 ns")},
    {Field::Speed, "speedSpin", QT_TRANSLATE_NOOP("LayerPanel", "速度："), 0.001, 20000, 3, 50, " mm/s", 0.001, "20000.000 mm/s",
     nullptr},
    {Field::JumpSpeed, "jumpSpeedSpin", QT_TRANSLATE_NOOP("LayerPanel", "空程速度："), 0.001, 200000, 3, 500, " mm/s", 2000,
     "200000.000 mm/s", QT_TRANSLATE_NOOP("LayerPanel", "抬笔空跳移动时的速度")},
    {Field::ZHeight, "zHeightSpin", QT_TRANSLATE_NOOP("LayerPanel", "Z轴高："), -1000, 1000, 3, 1, " mm", 0, "-1000.000 mm",
     QT_TRANSLATE_NOOP("LayerPanel", "本层 Z 轴高度\n  与振镜 XY 独立，控制电机轴升降\n  单位：mm\n  默认 0")},
    {Field::CornerDelay, "cornerDelaySpin", QT_TRANSLATE_NOOP("LayerPanel", "拐弯延时："), 0, 1000000, 1, 50, " μs", 5, "1000000.0 μs",
     QT_TRANSLATE_NOOP("LayerPanel", "连续打标段在拐角处的停顿时间（激光保持开）\n目的：防止拐角过冲")},
    {Field::JumpDelay, "jumpDelaySpin", QT_TRANSLATE_NOOP("LayerPanel", "空程延时："), 0, 1000000, 1, 100, " μs", 150, "1000000.0 μs",
     QT_TRANSLATE_NOOP("LayerPanel", "空跳到达落笔点后的等待时间（不开光）\n目的：等振镜稳定")},
    {Field::LaserOnDelay, "laserOnDelaySpin", QT_TRANSLATE_NOOP("LayerPanel", "开光延时："), 0, 1000000, 1, 50, " μs", 150,
     "1000000.0 μs", QT_TRANSLATE_NOOP("LayerPanel", "空程延时之后、开始打标前的等待时间（开光）\n目的：等激光功率稳定")},
    {Field::LaserOffDelay, "laserOffDelaySpin", QT_TRANSLATE_NOOP("LayerPanel", "关光延时："), 0, 1000000, 1, 50, " μs", 150,
     "1000000.0 μs", QT_TRANSLATE_NOOP("LayerPanel", "打标段末尾、抬笔前的等待时间（开光）\n目的：尾段补光")},
};

// The double member of LaserParams behind a double field.
double LaserParams::*doubleMember(Field field)
{
    switch (field) {
    case Field::Power:
        return &LaserParams::power;
    case Field::Speed:
        return &LaserParams::speed;
    case Field::Frequency:
        return &LaserParams::frequency;
    case Field::KeepPower:
        return &LaserParams::keepPower;
    case Field::ReleaseTime:
        return &LaserParams::releaseTime;
    case Field::JumpSpeed:
        return &LaserParams::jumpSpeed;
    case Field::CornerDelay:
        return &LaserParams::cornerDelay;
    case Field::JumpDelay:
        return &LaserParams::jumpDelay;
    case Field::LaserOnDelay:
        return &LaserParams::laserOnDelay;
    case Field::LaserOffDelay:
        return &LaserParams::laserOffDelay;
    case Field::PulseWidth:
        return &LaserParams::pulseWidthNs;
    case Field::ZHeight:
        return &LaserParams::zHeight;
    // RepeatCount, SimpleMode and UseLayer0 are not doubles and end up here. The result must not
    // be dereferenced for them, which is why setLaserField handles those three before it calls
    // this function.
    default:
        return nullptr;
    }
}

// The twelve double fields plus RepeatCount, SimpleMode and UseLayer0. loadParamsToUi walks this
// list to record m_shown, and applyUiToParams walks it to fill a block whose marker is not set
// yet, so a field left out would be missed in both places.
constexpr Field kAllFields[] = {Field::Power,       Field::Speed,        Field::Frequency,     Field::RepeatCount,
                                Field::KeepPower,   Field::ReleaseTime,  Field::JumpSpeed,     Field::CornerDelay,
                                Field::JumpDelay,   Field::LaserOnDelay, Field::LaserOffDelay, Field::PulseWidth,
                                Field::SimpleMode,  Field::ZHeight,      Field::UseLayer0};

// Counterpart of widgetValue: all fields travel as a double, so flags arrive as 0.0 or 1.0 and the
// repeat count as a whole number from 0 to 9999, which a double holds exactly.
void setLaserField(LaserParams& laser, Field field, double value)
{
    if (field == Field::RepeatCount)
        laser.repeatCount = qint32(value);
    else if (field == Field::SimpleMode)
        laser.simpleMode = value != 0.0;
    else if (field == Field::UseLayer0)
        laser.useLayer0 = value != 0.0;
    else
        laser.*doubleMember(field) = value;
}

QPixmap swatch(QRgb argb)
{
    QPixmap pixmap(kSwatchSize, kSwatchSize);
    pixmap.fill(QColor::fromRgba(argb));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x50, 0x50, 0x50));
    // With a one pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so 13 by 13 puts the border on pixels 0 to 13, the edge of the 14 pixel pixmap.
    painter.drawRect(QRect(0, 0, kSwatchSize - 1, kSwatchSize - 1));
    return pixmap;
}

std::unique_ptr<MarkParams> copyOf(const MarkParams& block)
{
    auto copy = std::make_unique<MarkParams>(); // 64 KiB: not on the stack
    // Copies the block byte for byte, so everything in it that the panel does not edit goes back
    // to the executor unchanged.
    std::memcpy(static_cast<void*>(copy.get()), &block, sizeof(MarkParams));
    return copy;
}

} // namespace

LayerPanel::LayerPanel(MarkDocument* document, QWidget* parent)
    : QDockWidget(tr("层参数"), parent)
    , m_document(document)
    , m_copiedBlock(std::make_unique<MarkParams>())
{
    // The copy buffer starts as an all-zero block with a black colour. It is not offered for
    // pasting until m_hasCopiedBlock is set in showLayerContextMenu.
    std::memset(static_cast<void*>(m_copiedBlock.get()), 0, sizeof(MarkParams));
    m_copiedBlock->color = MarkParams::kBlack;
    // The widgets must exist before the connections below are made and before reload and
    // loadParamsToUi run, since all of these use them without a null check.
    setupUi();
    if (m_document) {
        connect(m_document, &MarkDocument::currentLayerChanged, this, &LayerPanel::onDocCurrentLayerChanged);
        connect(m_document, &MarkDocument::editableChanged, this, &LayerPanel::onEditableChanged);
        // Changes to other layers need no refresh, because the fields show the current layer
        // alone; another layer's values are read when it becomes current.
        connect(m_document, &MarkDocument::paramsChanged, this, [this](int slot) {
            if (!m_updating && slot == m_document->currentLayer())
                loadParamsToUi(slot);
        });
        // Used when all blocks may have changed at once: the layer list with its swatches is
        // rebuilt first, then the fields are loaded. reload clears m_updating itself before it
        // returns, so loadParamsToUi has to raise the flag again on its own.
        const auto reloadAll = [this] {
            m_updating = true;
            reload();
            m_updating = false;
            loadParamsToUi(m_document->currentLayer());
        };
        connect(m_document, &MarkDocument::paramsReloaded, this, reloadAll);
        connect(m_document, &MarkDocument::documentReset, this, reloadAll);
        setEditWidgetsEnabled(m_document->isEditable());
    }
    reload();
    loadParamsToUi(m_document ? m_document->currentLayer() : 0);
}

// Defined here, where MarkParams is a complete type, because the unique_ptr member needs that in
// order to delete its block.
LayerPanel::~LayerPanel() = default;

void LayerPanel::setupUi()
{
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setMinimumWidth(230);

    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto* container = new QWidget;
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    container->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(5);

    const QFontMetrics metrics(font());
    const int h = metrics.height();
    auto sizeButton = [&](QPushButton* button) {
        button->setFixedWidth(metrics.horizontalAdvance(button->text()) + 18);
        button->setMaximumHeight(h + 4);
    };
    auto sizeCombo = [&](QComboBox* combo) {
        combo->setMinimumWidth(80);
        combo->setMaximumHeight(h + 4);
    };
    auto sizeSpin = [&](QAbstractSpinBox* spin, const QString& sample) {
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // The size hint alone may be too narrow for the longest value, so the larger of the hint
        // and the measured sample text plus 16 pixels is used.
        spin->setMinimumWidth(qMax(spin->sizeHint().width(), metrics.horizontalAdvance(sample) + 16));
        spin->setMaximumHeight(h + 4);
    };
    auto formLayout = [](QGroupBox* group) {
        auto* form = new QFormLayout(group);
        form->setLabelAlignment(Qt::AlignRight);
        form->setHorizontalSpacing(3);
        form->setVerticalSpacing(3);
        form->setContentsMargins(4, 3, 4, 3);
        return form;
    };

    // Layer-parameter files.
    auto* fileGroup = new QGroupBox(tr("层参数文件"), container);
    fileGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->setContentsMargins(4, 3, 4, 3);
    fileLayout->setSpacing(3);
    slyCombo = new QComboBox(fileGroup);
    slyCombo->setObjectName(QStringLiteral("slyCombo"));
    slyCombo->setToolTip(tr("选择 nuvlayer 目录下的层参数文件\n切换后立即覆盖当前所有层的参数"));
    sizeCombo(slyCombo);
    saveSlyButton = new QPushButton(tr("保存..."), fileGroup);
    saveSlyButton->setObjectName(QStringLiteral("saveSlyButton"));
    saveSlyButton->setToolTip(tr("将当前所有层参数保存为 .sly 文件"));
    sizeButton(saveSlyButton);
    fileLayout->addWidget(slyCombo, 1);
    fileLayout->addWidget(saveSlyButton);
    layout->addWidget(fileGroup);

    // Current layer.
    auto* layerGroup = new QGroupBox(tr("当前层"), container);
    layerGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFormLayout* layerForm = formLayout(layerGroup);
    layerCombo = new QComboBox(layerGroup);
    layerCombo->setObjectName(QStringLiteral("layerCombo"));
    sizeCombo(layerCombo);
    layerForm->addRow(tr("层："), layerCombo);
    colorButton = new QPushButton(tr("层颜色..."), layerGroup);
    colorButton->setObjectName(QStringLiteral("colorButton"));
    sizeButton(colorButton);
    layerForm->addRow(QString(), colorButton);
    auto* quickRow = new QWidget(layerGroup);
    quickRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* quickLayout = new QHBoxLayout(quickRow);
    quickLayout->setContentsMargins(0, 1, 0, 0);
    quickLayout->setSpacing(2);
    for (int i = 0; i < kQuickButtonCount; ++i) {
        auto* button = new QPushButton(quickRow);
        button->setObjectName(QStringLiteral("quickLayer%1").arg(i));
        button->setFixedSize(22, 22);
        button->setFlat(true);
        button->setToolTip(tr("单击：切换到层 %1\n双击：将选中对象移到层 %1").arg(i));
        // eventFilter reads this property to learn which layer a double-clicked button stands for,
        // and ignores buttons that lack it.
        button->setProperty("layerIndex", i);
        button->installEventFilter(this);
        quickLayout->addWidget(button);
        quickButtons.append(button);
    }
    quickLayout->addStretch();
    layerForm->addRow(tr("快捷："), quickRow);
    layout->addWidget(layerGroup);

    // Laser parameters.
    auto* laserGroup = new QGroupBox(tr("激光参数"), container);
    laserGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFormLayout* laserForm = formLayout(laserGroup);
    repeatSpin = new QSpinBox(laserGroup);
    repeatSpin->setObjectName(QStringLiteral("repeatSpin"));
    repeatSpin->setRange(0, 9999);
    repeatSpin->setSingleStep(1);
    // Qt shows the special text in place of the minimum, so a count of 0 reads as "不打" instead of
    // a number.
    repeatSpin->setSpecialValueText(tr("不打"));
    repeatSpin->setValue(0);
    repeatSpin->setToolTip(tr("当前层的打标次数\n0 = 本层不打，N = 循环 N 次"));
    sizeSpin(repeatSpin, QStringLiteral("9999"));
    laserForm->addRow(tr("次数："), repeatSpin);
    useLayer0Check = new QCheckBox(tr("取0层参数"), laserGroup);
    useLayer0Check->setObjectName(QStringLiteral("useLayer0Check"));
    useLayer0Check->setToolTip(
        tr("勾选后本层打标时使用 0 层的全部加工参数\n（功率、速度、频率、填充、延时等）\n层颜色不受影响"));
    useLayer0Check->setMaximumHeight(h + 2);
    laserForm->addRow(QString(), useLayer0Check);
    simpleModeCheck = new QCheckBox(tr("简便模式"), laserGroup);
    simpleModeCheck->setObjectName(QStringLiteral("simpleModeCheck"));
    simpleModeCheck->setToolTip(tr("勾选后本层使用简便模式：\n  拐弯延时 / 空程延时 / 开光延时 / 关光延时 全部禁用\n  "
                                   "打标时不再插入加减速辅助段"));
    simpleModeCheck->setMaximumHeight(h + 2);
    laserForm->addRow(tr("简便模式："), simpleModeCheck);
    for (const DoubleFieldSpec& spec : kDoubleFields) {
        auto* spin = new QDoubleSpinBox(laserGroup);
        spin->setObjectName(QLatin1String(spec.name));
        spin->setRange(spec.min, spec.max);
        spin->setDecimals(spec.decimals);
        spin->setSingleStep(spec.step);
        spin->setSuffix(QString::fromUtf8(spec.suffix));
        spin->setValue(spec.build);
        if (spec.tip)
            spin->setToolTip(tr(spec.tip));
        sizeSpin(spin, QString::fromUtf8(spec.sample));
        laserForm->addRow(tr(spec.label), spin);
        // The enum value is the index into m_doubleFields. The slots of the three fields that are
        // not doubles are not filled here, so doubleField must not be used for them.
        m_doubleFields[size_t(spec.field)] = spin;
    }
    layout->addWidget(laserGroup);

    // Job parameters.
    auto* jobGroup = new QGroupBox(tr("任务参数"), container);
    auto* jobForm = new QFormLayout(jobGroup);
    jobForm->setContentsMargins(8, 6, 8, 6);
    jobForm->setVerticalSpacing(6);
    endTcSpin = new QDoubleSpinBox(jobGroup);
    endTcSpin->setObjectName(QStringLiteral("endTcSpin"));
    endTcSpin->setRange(0, DocumentMarkParams::kMaxEndTcUs);
    endTcSpin->setDecimals(0);
    endTcSpin->setSingleStep(50);
    endTcSpin->setSuffix(QStringLiteral(" μs"));
    endTcSpin->setValue(m_document ? m_document->documentParams().endTcUs : 0.0);
    endTcSpin->setMinimumWidth(110);
    endTcSpin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    endTcSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    endTcSpin->setToolTip(tr("结束延时（μs）：整个标刻任务完成后，等待激光器彻底关闭的时间。\n作用于整个文件（每个"
                             "打标任务结束后），不是每层参数。\n0 = 不下发。"));
    jobForm->addRow(tr("结束延时："), endTcSpin);
    layout->addWidget(jobGroup);
    layout->addStretch();
    // The scroll area resizes its content to the viewport. This minimum height keeps the rows from
    // being squeezed in a short dock, so the vertical bar appears instead.
    container->setMinimumHeight(container->sizeHint().height());

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:%1px;margin:0;}"
                                         "QScrollBar::handle:vertical{min-height:50px;}"
                                         "QScrollBar:horizontal{height:0px;}")
                              .arg(kVerticalBarWidth));
    scroll->setWidget(container);
    setWidget(scroll);
    // The content never scrolls sideways, so the dock may not get narrower
    // than the content with the vertical bar beside it (the fields' sizes
    // come from the font, and so does this width).
    const int frame = style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this);
    // The frame counts twice, for left and right. A content hint of 240 with a frame of 1 gives
    // 240 + 8 + 2 = 250; a hint of 200 gives 210, and the 230 set at the top stays.
    setMinimumWidth(std::max(minimumWidth(), container->minimumSizeHint().width() + kVerticalBarWidth + 2 * frame));

    // With the custom policy a right click on these two widgets emits customContextMenuRequested,
    // which is connected below, instead of going to their own context menu handling.
    layerCombo->setContextMenuPolicy(Qt::CustomContextMenu);
    colorButton->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(layerCombo, &QComboBox::currentIndexChanged, this, &LayerPanel::onLayerComboChanged);
    connect(colorButton, &QPushButton::clicked, this, &LayerPanel::onColorButtonClicked);
    for (const DoubleFieldSpec& spec : kDoubleFields) {
        const Field field = spec.field;
        // editingFinished comes on Enter or on loss of focus, so a number being typed is committed
        // once and not at each key. It also comes when nothing was changed, a case applyUiToParams
        // deals with through m_shown.
        connect(m_doubleFields[size_t(field)], &QDoubleSpinBox::editingFinished, this, [this, field] { apply(field); });
    }
    // Unlike the double fields, the count is applied on each change of value. setValue emits this
    // signal too, so loading a layer depends on the m_updating check in apply.
    connect(repeatSpin, &QSpinBox::valueChanged, this, [this] { apply(Field::RepeatCount); });
    // The warning compares these two fields, so it follows both while the user is still typing,
    // before either value is committed.
    for (const Field f : {Field::Frequency, Field::ReleaseTime})
        connect(doubleField(f), &QDoubleSpinBox::valueChanged, this, &LayerPanel::refreshReleaseTimeWarning);
    connect(simpleModeCheck, &QCheckBox::toggled, this, &LayerPanel::onSimpleModeToggled);
    connect(useLayer0Check, &QCheckBox::toggled, this, &LayerPanel::onUseLayer0Toggled);
    connect(endTcSpin, &QDoubleSpinBox::valueChanged, this, &LayerPanel::onEndTcChanged);
    for (int i = 0; i < quickButtons.size(); ++i)
        connect(quickButtons.at(i), &QPushButton::clicked, this, [this, i] { onQuickLayerButtonClicked(i); });
    for (QWidget* w : {static_cast<QWidget*>(layerCombo), static_cast<QWidget*>(colorButton)}) {
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { showLayerContextMenu(w->mapToGlobal(p)); });
    }
    connect(slyCombo, &QComboBox::currentIndexChanged, this, &LayerPanel::onSlyComboChanged);
    connect(saveSlyButton, &QPushButton::clicked, this, &LayerPanel::onSaveSlyClicked);
    if (m_document)
        connect(m_document, &MarkDocument::documentParamsChanged, this, &LayerPanel::showEndDelay);

    refreshSlyCombo();

    // Has to run after all the widgets are created, because it visits the children that exist now.
    // Combos and spin boxes get the filter that swallows the wheel. Labels, groups and other plain
    // widgets accept focus on a click, so clicking beside a spin box takes the focus from it and
    // commits its value. Line edits, including those inside spin boxes, and push buttons keep
    // their own focus policy.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            w->installEventFilter(this);
        else if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPushButton*>(w))
            w->setFocusPolicy(Qt::ClickFocus);
    }
}

QDoubleSpinBox* LayerPanel::doubleField(Field field) const
{
    return m_doubleFields[size_t(field)];
}

// Reads a field as the widget holds it, already rounded to its decimals and clamped to its range.
// Both m_shown and the comparison in applyUiToParams use this function, so an untouched field
// compares exactly equal.
double LayerPanel::widgetValue(Field field) const
{
    switch (field) {
    case Field::RepeatCount:
        return repeatSpin->value();
    case Field::SimpleMode:
        return simpleModeCheck->isChecked() ? 1.0 : 0.0;
    case Field::UseLayer0:
        return useLayer0Check->isChecked() ? 1.0 : 0.0;
    default:
        return doubleField(field)->value();
    }
}

bool LayerPanel::editable() const
{
    // Without a document there is nothing to lock, so the fields count as editable.
    return !m_document || m_document->isEditable();
}

void LayerPanel::showEndDelay()
{
    if (!m_document)
        return;
    // Setting the value would otherwise run onEndTcChanged and write the displayed number back.
    // The field has no decimals, so a stored 120.4 shows as 120 and must stay 120.4 in the
    // document.
    const QSignalBlocker blocker(endTcSpin);
    endTcSpin->setValue(m_document->documentParams().endTcUs);
}

void LayerPanel::reload()
{
    if (!m_document)
        return;
    // clear() and the first addItem() both change the combo's current index. Without the flag,
    // onLayerComboChanged would take the jump to index 0 for a user choice and switch the document
    // to layer 0.
    m_updating = true;
    layerCombo->clear();
    // Items are added in slot order, so the combo index is the slot number; onLayerComboChanged
    // and onColorButtonClicked rely on that.
    for (int slot = 0; slot < MarkParams::kSlotCount; ++slot)
        layerCombo->addItem(QIcon(swatch(m_document->params(slot).color)), tr("层 %1").arg(slot));
    layerCombo->setCurrentIndex(m_document->currentLayer());
    showEndDelay();
    m_updating = false;
    refreshQuickButtons();
}

void LayerPanel::loadParamsToUi(int slot)
{
    if (!m_document)
        return;
    // Keeps the setValue and setChecked calls below from reaching apply, which would write
    // half-loaded fields into the layer.
    m_updating = true;
    const MarkParams& block = m_document->params(slot);
    const LaserParams laser = readLaserParams(block);
    repeatSpin->setValue(laser.repeatCount);
    const Field doubleOrder[] = {Field::Power,       Field::Speed,     Field::Frequency,    Field::ReleaseTime,
                                 Field::PulseWidth};
    for (const Field f : doubleOrder)
        doubleField(f)->setValue(laser.*doubleMember(f));
    simpleModeCheck->setChecked(laser.simpleMode);
    doubleField(Field::ZHeight)->setValue(laser.zHeight);
    useLayer0Check->setChecked(laser.useLayer0);
    for (const Field f : {Field::JumpSpeed, Field::CornerDelay, Field::JumpDelay, Field::LaserOnDelay,
                          Field::LaserOffDelay, Field::KeepPower})
        doubleField(f)->setValue(laser.*doubleMember(f));
    // Recorded after all the widgets are set, and read back from them instead of from the block,
    // because a field may round or clamp. A stored power of 45.6789 is shown, and recorded here,
    // as 45.679.
    for (const Field f : kAllFields)
        m_shown[size_t(f)] = widgetValue(f);
    colorButton->setIcon(QIcon(swatch(block.color)));
    // The toggle handlers return early while m_updating is set, so the enabled states are worked
    // out here. The warning has already run on mixed old and new values as the fields were filled
    // one by one; this call settles it on the final pair.
    refreshReleaseTimeWarning();
    refreshSimpleModeState();
    refreshUseLayer0State();
    m_updating = false;
}

// Common entry for user edits. Values set by code while m_updating is raised stop here.
void LayerPanel::apply(Field committed)
{
    if (!m_updating && m_document)
        applyUiToParams(m_document->currentLayer(), committed);
}

void LayerPanel::applyUiToParams(int slot, Field committed)
{
    if (!m_document || !m_document->executor())
        return;
    // The executor gets an edited copy; the block inside the document is not touched from here.
    std::unique_ptr<MarkParams> block = copyOf(m_document->params(slot));
    if (block->marker == MarkParams::kMarkerSet) {
        // Only the committed field changes: the others keep their stored
        // values, also those beyond a field's range or decimals.
        const double value = widgetValue(committed);
        // Leaving a field without editing it also gets here. With 45.6789 stored, both sides are
        // 45.679, so the block keeps 45.6789 and not the rounded number.
        if (value != m_shown[size_t(committed)])
            setLaserField(block->laser, committed, value);
    } else {
        // The block has no stored laser values of its own yet, so the whole set on screen is
        // written, not just the committed field, and then the marker is set. From then on edits
        // take the single-field branch above.
        for (const Field f : kAllFields)
            setLaserField(block->laser, f, widgetValue(f));
        block->marker = MarkParams::kMarkerSet;
    }
    m_document->executor()->setLayerParams(slot, *block);
}

void LayerPanel::onPowerChanged(double)
{
    apply(Field::Power);
}

void LayerPanel::onSpeedChanged(double)
{
    apply(Field::Speed);
}

void LayerPanel::onFrequencyChanged(double)
{
    apply(Field::Frequency);
}

void LayerPanel::onDocCurrentLayerChanged(int slot)
{
    if (m_updating)
        return;
    // The layer is already current in the document, so the combo just follows; the flag stops
    // onLayerComboChanged from setting it a second time.
    m_updating = true;
    layerCombo->setCurrentIndex(slot);
    m_updating = false;
    loadParamsToUi(slot);
    refreshQuickButtons();
}

void LayerPanel::onLayerComboChanged(int index)
{
    // An index of -1 means that the combo has no selection, which is not a layer.
    if (m_updating || index < 0 || !m_document)
        return;
    m_document->setCurrentLayer(index);
    loadParamsToUi(index);
}

void LayerPanel::onQuickLayerButtonClicked(int slot)
{
    if (m_updating || !m_document || slot < 0 || slot >= kQuickButtonCount)
        return;
    // The combo, the fields and the highlighted button are not touched here; they follow through
    // currentLayerChanged and onDocCurrentLayerChanged.
    m_document->setCurrentLayer(slot);
}

void LayerPanel::onEditableChanged(bool isEditable)
{
    setEditWidgetsEnabled(isEditable);
}

// Applies the plain state first and then the two refresh functions, which may switch fields off
// again for simple mode or for layer 0 parameters, so they must come last. The four delay fields
// are missing from the list because refreshSimpleModeState sets them. The layer combo and the
// quick buttons are left alone, so layers can still be viewed while editing is off.
void LayerPanel::setEditWidgetsEnabled(bool enabled)
{
    colorButton->setEnabled(enabled);
    repeatSpin->setEnabled(enabled);
    for (const Field f : {Field::Power, Field::Speed, Field::Frequency, Field::ReleaseTime, Field::PulseWidth,
                          Field::KeepPower, Field::JumpSpeed, Field::ZHeight})
        doubleField(f)->setEnabled(enabled);
    simpleModeCheck->setEnabled(enabled);
    useLayer0Check->setEnabled(enabled);
    endTcSpin->setEnabled(enabled);
    refreshSimpleModeState();
    refreshUseLayer0State();
}

void LayerPanel::refreshSimpleModeState()
{
    // Does not look at useLayer0Check. That is enough when the user toggles simple mode, since its
    // check box is disabled while layer 0 parameters are in use; refreshUseLayer0State covers the
    // other case.
    const bool on = editable() && !simpleModeCheck->isChecked();
    for (const Field f : {Field::CornerDelay, Field::JumpDelay, Field::LaserOnDelay, Field::LaserOffDelay})
        doubleField(f)->setEnabled(on);
}

void LayerPanel::refreshUseLayer0State()
{
    const bool e = editable();
    const bool u = useLayer0Check->isChecked();
    repeatSpin->setEnabled(e && !u);
    for (const Field f : {Field::Power, Field::KeepPower, Field::Speed, Field::Frequency, Field::ReleaseTime,
                          Field::PulseWidth, Field::JumpSpeed})
        doubleField(f)->setEnabled(e && !u);
    simpleModeCheck->setEnabled(e && !u);
    // The Z height stays the layer's own even when the other parameters come from layer 0, so it
    // depends on editability alone.
    doubleField(Field::ZHeight)->setEnabled(e);
    if (u) {
        simpleModeCheck->setToolTip(tr("本层已勾选\"取 0 层参数\"，\n简便模式由 0 层的设置决定（本层设置不生效）"));
        doubleField(Field::ZHeight)->setToolTip(tr("本层 Z 轴高度（与振镜 XY 独立，控制电机轴升降）\n★ 不受\"取 0 "
                                                   "层参数\"影响，始终使用本层设置\n单位：mm"));
    } else {
        simpleModeCheck->setToolTip(tr("勾选后本层使用简便模式：\n  · 拐弯延时 / 空程延时 / 开光延时 / 关光延时 全部"
                                       "禁用\n  · 打标时不再插入加减速辅助段"));
        doubleField(Field::ZHeight)->setToolTip(
            tr("本层 Z 轴高度\n  · 与振镜 XY 独立，控制电机轴升降\n  · 单位：mm\n  · 默认 0"));
    }
    refreshSimpleModeState();
    // Must follow refreshSimpleModeState, which enables the four delays whenever this layer's own
    // simple mode is off. With layer 0 parameters in use they have to be disabled again.
    if (u) {
        for (const Field f : {Field::CornerDelay, Field::JumpDelay, Field::LaserOnDelay, Field::LaserOffDelay})
            doubleField(f)->setEnabled(false);
    }
}

void LayerPanel::onSimpleModeToggled(bool)
{
    if (m_updating || !m_document)
        return;
    refreshSimpleModeState();
    apply(Field::SimpleMode);
}

void LayerPanel::onUseLayer0Toggled(bool)
{
    if (m_updating || !m_document)
        return;
    // The enabled states are updated before the value is stored, so the panel already matches the
    // check box when the document reports the change.
    refreshUseLayer0State();
    apply(Field::UseLayer0);
}

void LayerPanel::refreshReleaseTimeWarning()
{
    QDoubleSpinBox* release = doubleField(Field::ReleaseTime);
    const double f = doubleField(Field::Frequency)->value();
    const double r = release->value();
    // The field has one decimal, so its smallest value above zero is 0.1 and this test matches
    // just a displayed 0.
    if (r <= 1e-9) {
        release->setStyleSheet(QString::fromLatin1(kWarningStyle));
        release->setToolTip(tr("⚠ 释放时间不能为 0\n建议 ≥ 1 μs，否则激光切换 Q 开关时可能不稳定。"));
        return;
    }
    // Frequency is in kHz and the period in μs, so 20 kHz gives 1000 / 20 = 50 μs: a release time
    // of 50.0 gets the warning, 49.9 does not. The frequency field starts at 0.001, which rules
    // out a division by zero.
    const double period = 1000.0 / f;
    if (r >= period) {
        release->setStyleSheet(QString::fromLatin1(kWarningStyle));
        release->setToolTip(tr("⚠ 释放时间 %1 μs ≥ 频率周期 %2 μs（频率 %3 kHz）\n释放时间必须小于频率周期，否则激光无法"
                               "正常出光。")
                                .arg(r, 0, 'f', 2)
                                .arg(period, 0, 'f', 2)
                                .arg(f, 0, 'f', 2));
        return;
    }
    release->setStyleSheet(QString());
    release->setToolTip(tr("激光器 Q 开关释放时间\n对应下位机 Q_releas 字段\n约束：0 < 释放时间 < 频率周期"));
}

void LayerPanel::refreshQuickButtons()
{
    if (!m_document)
        return;
    // Button i stands for layer i, so there must not be more quick buttons than parameter slots.
    for (int i = 0; i < quickButtons.size(); ++i) {
        QPixmap pixmap(kQuickSwatchSize, kQuickSwatchSize);
        pixmap.fill(QColor::fromRgba(m_document->params(i).color));
        QPainter painter(&pixmap);
        if (i == m_document->currentLayer()) {
            painter.setPen(QPen(QColor(0, 120, 215), 3));
            // A 3 pixel pen reaches one pixel to each side of its line. Lines at 1 and 18
            // therefore fill pixels 0 to 2 and 17 to 19, just inside the 20 pixel pixmap.
            painter.drawRect(QRect(1, 1, 17, 17));
            quickButtons.at(i)->setToolTip(tr("当前层 %1").arg(i));
        } else {
            painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            painter.drawRect(QRect(0, 0, 19, 19));
            quickButtons.at(i)->setToolTip(tr("切换到层 %1").arg(i));
        }
        // Painting has to end before the pixmap is handed to the icon, since a pixmap should not
        // be copied while a painter is active on it.
        painter.end();
        quickButtons.at(i)->setIcon(QIcon(pixmap));
        quickButtons.at(i)->setIconSize(QSize(kQuickSwatchSize, kQuickSwatchSize));
    }
}

void LayerPanel::onColorButtonClicked()
{
    if (!m_document)
        return;
    // Taken before the dialog opens, so the chosen colour goes to the layer the dialog was opened
    // for.
    const int layer = m_document->currentLayer();
    QColorDialog dialog(QColor::fromRgba(m_document->params(layer).color), this);
    dialog.setWindowTitle(tr("选择层颜色"));
    // Qt's own dialog contains a button box that can take the extra reset button; a native dialog
    // offers none to find.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* reset = box->addButton(tr("恢复默认"), QDialogButtonBox::ResetRole);
        reset->setObjectName(QStringLiteral("resetColourButton"));
        reset->setToolTip(tr("恢复为层 %1 的系统默认颜色").arg(layer));
        // Resetting just selects the default colour in the dialog, which stays open; nothing is
        // stored until the user accepts, and cancelling still discards it.
        connect(reset, &QPushButton::clicked, &dialog,
                [&dialog, layer] { dialog.setCurrentColor(MarkDocument::defaultLayerColor(layer)); });
    }
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor colour = dialog.currentColor();
    // If the executor is absent or refuses the colour, return before any swatch changes, so that
    // the panel keeps showing the stored one.
    if (!colour.isValid() || !m_document->executor() || !m_document->executor()->setLayerColor(layer, colour))
        return;
    const QIcon icon(swatch(colour.rgba()));
    colorButton->setIcon(icon);
    // loadParamsToUi renews the swatch on the colour button but not the one in the layer list, so
    // the list item is updated here and the quick buttons below.
    layerCombo->setItemIcon(layer, icon);
    // The objects themselves are not modified, but those on this layer are reported as changed, so
    // that whoever listens for object changes learns of the new layer colour.
    for (const auto& object : m_document->objects())
        if (object->layerId() == quint64(layer))
            m_document->notifyObjectChanged(object->id());
    refreshQuickButtons();
}

void LayerPanel::showStatus(const QString& text)
{
    // A floating dock is its own top-level window, so the cast gives null and no message is shown.
    // Docked in the main window, the text stays for 3000 ms.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window()))
        mainWindow->statusBar()->showMessage(text, 3000);
}

void LayerPanel::showLayerContextMenu(QPoint globalPos)
{
    if (!m_document)
        return;
    const int layer = m_document->currentLayer();
    const bool canEdit = m_document->isEditable();
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("复制层 %1 参数").arg(layer));
    copy->setToolTip(tr("复制层 %1 的加工参数（不含层颜色）").arg(layer));
    copy->setEnabled(canEdit);
    QAction* paste = menu.addAction(tr("粘贴层参数到层 %1").arg(layer));
    paste->setToolTip(tr("粘贴后保留层 %1 当前的颜色\n粘贴后可用 Ctrl+Z 撤销").arg(layer));
    // Pasting needs an earlier copy in this panel. The copied block is not cleared when the
    // document is reset, so it can also be pasted after that.
    paste->setEnabled(m_hasCopiedBlock && canEdit);
    QAction* chosen = Prompts::instance().runMenu(&menu, globalPos);
    // Null means the menu was closed without a choice.
    if (!chosen || !chosen->isEnabled())
        return;
    if (chosen == copy) {
        // The whole block is copied, colour included; the colour is replaced at paste time with
        // that of the target layer.
        std::memcpy(static_cast<void*>(m_copiedBlock.get()), &m_document->params(layer), sizeof(MarkParams));
        m_hasCopiedBlock = true;
        showStatus(tr("已复制层 %1 的加工参数（不含颜色）").arg(layer));
        return;
    }
    if (chosen != paste || !m_hasCopiedBlock || !m_document->executor())
        return;
    // Works on a second copy, so setting the colour does not alter the stored block and it can be
    // pasted again into other layers.
    std::unique_ptr<MarkParams> block = copyOf(*m_copiedBlock);
    block->color = m_document->params(layer).color;
    if (m_document->executor()->setLayerParamsUndoable(layer, *block, tr("粘贴层参数到层 %1").arg(layer)))
        showStatus(tr("已粘贴参数到层 %1（颜色保留，Ctrl+Z 撤销）").arg(layer));
}

void LayerPanel::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_document) {
        QDockWidget::contextMenuEvent(event);
        return;
    }
    showLayerContextMenu(event->globalPos());
    // Accepting the event keeps it from going on to the parent, where a main window would open its
    // own menu.
    event->accept();
}

bool LayerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel
        && (qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSpinBox*>(watched)))
        return true; // the wheel never changes a value or a selection here
    // The first click of the pair has already made this layer current through the clicked signal.
    // The double click adds the request to move the selected objects, and does so only while the
    // document is editable.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QPushButton*>(watched)) {
        const QVariant index = watched->property("layerIndex");
        if (index.isValid() && m_document && m_document->isEditable())
            emit moveSelectedObjectsToLayer(index.toInt());
    }
    // The double click is not swallowed, so the button still goes through its normal press and
    // release.
    return QDockWidget::eventFilter(watched, event);
}

void LayerPanel::onEndTcChanged(double v)
{
    if (m_updating || !m_document)
        return;
    // Takes the current document parameters as a whole and replaces one member, so the others are
    // kept. This value belongs to the document and goes straight to it, not through the executor
    // as layer parameters do.
    DocumentMarkParams params = m_document->documentParams();
    params.endTcUs = v;
    m_document->setDocumentParams(params);
}
