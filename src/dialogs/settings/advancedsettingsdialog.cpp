/*
 * Shows the application-wide settings in a scrolling form and writes them back to AppSettings only
 * when OK is pressed; Cancel drops the edits. The constructor fills each control from AppSettings,
 * and onAccepted() reads the same controls in return, so a new setting needs a line in both. The
 * layer reset stands apart from this cycle: it acts at once on default.sly and the open document,
 * and Cancel does not take it back.
 */
#include "dialogs/settings/advancedsettingsdialog.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <new>

namespace {

const char* const kGreyStyle = "color: #888; font-size: 11px;";

// Created without a parent; the layout the caller adds it to hands it to the group box. The same
// holds for the two box helpers below.
QLabel* greyLabel(const QString& text, bool wrap)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QString::fromLatin1(kGreyStyle));
    label->setWordWrap(wrap);
    return label;
}

QDoubleSpinBox* decimalBox(const char* name, double min, double max, double step, const QString& suffix,
                           const QString& tip)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    // The range has to be in place before the caller's setValue(), which clamps to it: under the
    // default maximum of 99.99, a speed of 5000 would be cut down.
    box->setRange(min, max);
    box->setDecimals(3);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    // While a number is being typed, valueChanged() waits until editing ends, so half-typed values
    // are not announced.
    box->setKeyboardTracking(false);
    box->setToolTip(tip);
    return box;
}

QCheckBox* checkBox(const QString& text, const char* name, const QString& tip)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(tip);
    return box;
}

// Layout must be constructible from a parent widget, as QFormLayout and QVBoxLayout are; that
// constructor also installs it on the group.
template<typename Layout>
Layout* groupLayout(QGroupBox* group)
{
    auto* layout = new Layout(group);
    layout->setContentsMargins(8, 12, 8, 4);
    layout->setSpacing(2);
    return layout;
}

// Used for the first text and again on each toggle, so the explanation matches the state of the
// check box.
QString orderExplanation(bool byObject)
{
    return byObject ? AdvancedSettingsDialog::tr("当前：按对象列表顺序打标\n· 所有对象按图形列表顺序（可拖动排序）依次打标\n· "
                                                 "相邻的同层对象仍合并为一批，按该层加工次数循环\n· "
                                                 "不相邻的同层对象各自独立循环加工次数")
                    : AdvancedSettingsDialog::tr("当前：按层号升序打标（默认）\n· 先打完 0 层所有对象，再打 1 层……\n· "
                                                 "同层内按对象列表顺序\n· 每层按该层加工次数整体循环");
}

} // namespace

// A null doc is allowed: the settings still work and only the reset button is disabled.
AdvancedSettingsDialog::AdvancedSettingsDialog(MarkDocument* doc, QWidget* parent)
    : QDialog(parent)
    , m_document(doc)
{
    const AppSettings* s = AppSettings::instance();
    setWindowTitle(tr("高级设置"));
    setStyleSheet(QStringLiteral(
        "QDoubleSpinBox { padding: 0px 2px; }QCheckBox { spacing: 4px; }QPushButton { padding: 1px 10px; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 4, 8, 4);
    contentLayout->setSpacing(4);

    // ---- marking control
    auto* markGroup = new QGroupBox(tr("打标控制"));
    auto* mark = groupLayout<QFormLayout>(markGroup);
    m_lockBox = checkBox(tr("打标时禁止 UI 编辑"), "lockBox",
                         tr("勾选后，打标期间用户无法进行缩放、平移、编辑、绘制等操作。\n数据层不受影响，RPC "
                            "调用依然可修改文档。\n下方\"同时冻结画面\"决定数据更新是否实时可见。"));
    m_lockBox->setChecked(s->lockUiDuringMark());
    mark->addRow(m_lockBox);
    mark->addRow(greyLabel(tr("提示：数据层不受影响，RPC 调用依然可修改文档。"), false));
    m_freezeBox = checkBox(tr("同时冻结画面（不更新显示）"), "freezeBox",
                           tr("勾选：打标期间画面 100% 静止，跳号 / RPC 改动在打标结束后才显示。\n不勾：打标期间画面实时"
                              "刷新，跳号 / RPC 改动立即可见，\n      但用户依然无法操作（主开关生效中）。"));
    m_freezeBox->setChecked(s->freezeUiDuringMark());
    // The toggled() connection is made further down, after setChecked(), so the starting state has
    // to be set by hand. Disabling the box keeps its check mark, and onAccepted() saves that mark
    // even while the lock is off.
    m_freezeBox->setEnabled(m_lockBox->isChecked());
    mark->addRow(m_freezeBox);
    m_freezeHint = greyLabel(tr("提示：推荐勾选。若需要打标期间观察跳号 / RPC 改动，取消勾选。"), true);
    m_freezeHint->setObjectName(QStringLiteral("freezeHint"));
    mark->addRow(m_freezeHint);
    m_rpcTestBox = checkBox(tr("允许RPC全权测试"), "rpcTestBox",
                            tr("危险：仅用于调试/测试。\n勾选后 RPC 可执行全权测试操作；状态可通过 allowRpcFullTest "
                               "读取。\n该开关持久化保存，默认关闭。"));
    m_rpcTestBox->setStyleSheet(QStringLiteral("QCheckBox { color: #c00000; font-weight: bold; }"));
    m_rpcTestBox->setChecked(s->allowRpcFullTest());
    mark->addRow(m_rpcTestBox);
    auto* rpcHint = new QLabel(tr("仅调试用：勾选后 RPC 可执行全权测试；状态由 allowRpcFullTest 返回。"));
    rpcHint->setStyleSheet(QStringLiteral("color: #c00000; font-size: 11px;"));
    rpcHint->setWordWrap(true);
    mark->addRow(rpcHint);
    connect(m_lockBox, &QCheckBox::toggled, this, [this](bool on) {
        m_freezeBox->setEnabled(on);
        m_freezeHint->setEnabled(on);
    });

    // ---- marking order
    auto* orderGroup = new QGroupBox(tr("打标顺序"));
    auto* order = groupLayout<QVBoxLayout>(orderGroup);
    m_objectOrderBox = checkBox(tr("按对象列表标记"), "objectOrderBox",
                                tr("勾选：按图形列表的顺序逐个打标\n不勾选：按层号升序打标（先打完 0 层，再打 1 层……）"));
    m_objectOrderBox->setChecked(s->markByObjectOrder());
    auto* orderText = greyLabel(orderExplanation(m_objectOrderBox->isChecked()), true);
    orderText->setObjectName(QStringLiteral("orderExplanation"));
    order->addWidget(m_objectOrderBox);
    order->addWidget(orderText);
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after the label is gone.
    connect(m_objectOrderBox, &QCheckBox::toggled, orderText,
            [orderText](bool on) { orderText->setText(orderExplanation(on)); });

    // ---- object nudging
    auto* nudgeGroup = new QGroupBox(tr("对象移位"));
    auto* nudge = groupLayout<QFormLayout>(nudgeGroup);
    m_keyStepBox = decimalBox("keyStepBox", 0.001, 10, 0.01, QStringLiteral(" mm"),
                              tr("非红光预览时，方向键单次移动选中对象的距离。\n长按方向键时也按此步距连续移动。\n与红光"
                                 "预览的\"调整步距\"完全独立。\n默认 0.1 mm；典型值 0.01 ~ 1.0 mm。"));
    // A stored value outside the box's range is clamped here, and OK then saves the clamped one:
    // 25 would show, and be written back, as 10.
    m_keyStepBox->setValue(s->keyNudgeStepMM());
    nudge->addRow(tr("按键移位步距："), m_keyStepBox);
    nudge->addRow(greyLabel(tr("提示：仅当有选中对象且文档可编辑时生效；\n无选中对象时方向键恢复为视图滚动。"), true));

    // ---- red-light preview
    auto* redGroup = new QGroupBox(tr("红光预览"));
    auto* red = groupLayout<QFormLayout>(redGroup);
    m_previewSpeedBox = decimalBox("previewSpeedBox", 0.001, 200000, 100, QStringLiteral(" mm/s"),
                                   tr("红光指示器执行预览扫描时的移动速度\n仅影响预览红光走位快慢，不影响实际打标速度\n"
                                      "典型值：1000 ~ 10000 mm/s"));
    m_previewSpeedBox->setValue(s->redPreviewSpeed());
    red->addRow(tr("预览速度："), m_previewSpeedBox);
    red->addRow(greyLabel(tr("提示：数值越大预览越快；过小会显得卡顿。"), false));
    m_guideAdjustBox = checkBox(tr("使能红光调整位置"), "guideAdjustBox",
                                tr("勾选后：红光预览过程中允许通过方向键调整红光位置。\n不勾（默认）：红光严格按文档几何"
                                   "输出，不允许临时调整。"));
    m_guideAdjustBox->setChecked(s->redGuideAdjustPosition());
    red->addRow(m_guideAdjustBox);
    m_guideStepBox = decimalBox("guideStepBox", 0.001, 10, 0.01, QStringLiteral(" mm"),
                                tr("红光预览期间方向键单次移动的步距。\n长按方向键时也按此步距连续移动。\n默认 0.1 mm；典型"
                                   "值 0.01 ~ 1.0 mm。"));
    m_guideStepBox->setValue(s->redGuideNudgeStepMM());
    // Sets the starting state; the connection below only reacts to later changes. A disabled step
    // box still holds its value, which OK saves with the others.
    m_guideStepBox->setEnabled(m_guideAdjustBox->isChecked());
    red->addRow(tr("调整步距："), m_guideStepBox);
    red->addRow(greyLabel(tr("提示：仅在红光预览（未实际出光）时生效，不影响正式打标。"), false));
    connect(m_guideAdjustBox, &QCheckBox::toggled, m_guideStepBox, &QWidget::setEnabled);

    // ---- layer parameters
    auto* layerGroup = new QGroupBox(tr("层参数管理"));
    auto* layer = groupLayout<QVBoxLayout>(layerGroup);
    m_resetButton = new QPushButton(tr("恢复出厂层参数..."));
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setToolTip(tr("将 default.sly 覆盖为软件出厂默认值，\n并立即重置当前文档的全部层参数\n（功率、速度、"
                                 "频率、延时、颜色等）\n此操作不可撤销"));
    m_resetButton->setEnabled(m_document != nullptr);
    connect(m_resetButton, &QPushButton::clicked, this, &AdvancedSettingsDialog::onResetLayerDefaults);
    layer->addWidget(m_resetButton);
    layer->addWidget(greyLabel(tr("提示：会覆盖 <程序目录>/nuvlayer/default.sly，\n影响下次启动 / 新建 / "
                                  "关闭文件时的默认层参数。\n仅重置层参数，不影响文档中的对象。"),
                               true));

    for (QGroupBox* g : {markGroup, orderGroup, nudgeGroup, redGroup, layerGroup})
        contentLayout->addWidget(g);
    // Takes up spare height, so the groups stay packed at the top when the dialog is taller than
    // its content.
    contentLayout->addStretch();
    // The scroll area takes ownership of content, whose layout is already installed, as
    // setWidget() requires.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setContentsMargins(8, 2, 8, 4);
    // OK runs through onAccepted(), which stores the settings before it closes the dialog. Cancel
    // goes straight to reject() and stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &AdvancedSettingsDialog::onAccepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    // Has to come last, because it measures the finished content and button row.
    fitToScreen(content, buttons);
}

// Opens at up to 540 x 600 and grows taller only if the content needs it and the screen allows it.
// With 1040 pixels available the cap is 884, so content and buttons needing 744 in all get 744;
// with 768 available the cap is 652 and the rest scrolls.
void AdvancedSettingsDialog::fitToScreen(QWidget* content, QWidget* buttons)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int tallest = int(available.height() * 0.85);
    resize(std::min(int(available.width() * 0.9), 540), std::min(tallest, 600));
    // The minimum wins over the 85 percent cap on a very low screen: 400 available pixels give a
    // cap of 340, but the dialog becomes 360 high.
    setMinimumSize(420, 360);
    // Here the first resize has already used the full height allowed, for example 595 of 700
    // available pixels, so there is nothing left to grow into.
    if (tallest <= 600)
        return;
    // The dialog has not been shown yet, so pending layout work is carried out now, before the
    // size hint is read.
    content->layout()->activate();
    const int needed = content->sizeHint().height() + buttons->sizeHint().height() + 4;
    if (needed > height())
        resize(width(), std::min(needed, tallest));
}

void AdvancedSettingsDialog::onAccepted()
{
    AppSettings* s = AppSettings::instance();
    s->setLockUiDuringMark(m_lockBox->isChecked());
    s->setFreezeUiDuringMark(m_freezeBox->isChecked());
    s->setAllowRpcFullTest(m_rpcTestBox->isChecked());
    s->setMarkByObjectOrder(m_objectOrderBox->isChecked());
    s->setRedPreviewSpeed(m_previewSpeedBox->value());
    s->setRedGuideAdjustPosition(m_guideAdjustBox->isChecked());
    s->setRedGuideNudgeStepMM(m_guideStepBox->value());
    s->setKeyNudgeStepMM(m_keyStepBox->value());
    accept();
}

// Runs in a fixed order: confirm, build a fresh document, save it as default.sly, apply the
// defaults to the open document, mark that modified, clear its history. Each failure returns at
// once, so a failed save ends the reset before the open document is handed to applyDefaults().
void AdvancedSettingsDialog::onResetLayerDefaults()
{
    if (!m_document)
        return;
    Prompts& prompts = Prompts::instance();
    const auto answer = prompts.question(
        this, tr("恢复出厂层参数"),
        tr("确定要将 default.sly 恢复为软件出厂默认值吗？\n\n以下操作会立即执行，且不可撤销：\n  · 现有的 default.sly "
           "文件会被覆盖\n  · 当前文档的全部 256 层参数（含颜色）会被重置\n  · 当前文档的撤销历史会被清空\n\n是否继续？"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Anything but an explicit Yes cancels, before a file or the document has been touched.
    if (answer != QMessageBox::Yes)
        return;

    // Declared outside the try block so that it lives on until the save below. It is a temporary
    // source of factory values, freed on every return path. Only running out of memory is handled
    // here; another exception would pass through.
    std::unique_ptr<MarkDocument> factory;
    try {
        factory = std::make_unique<MarkDocument>();
    } catch (const std::bad_alloc&) {
        prompts.warning(this, tr("失败"), tr("内存不足，无法创建出厂默认文档"));
        return;
    }
    const QString path = LayerFileManager::defaultFilePath();
    QString error;
    if (!LayerFileManager::saveFromDocument(path, factory.get(), &error)) {
        prompts.warning(this, tr("失败"), tr("保存 default.sly 失败：\n%1\n\n路径：%2").arg(error, path));
        return;
    }
    // By now default.sly has been replaced and is not rolled back, hence the "partly done"
    // message. Returning here also leaves the modified flag and the undo history as they were.
    if (!LayerFileManager::applyDefaults(m_document)) {
        prompts.warning(this, tr("部分成功"),
                        tr("default.sly 已恢复为出厂默认值，\n但应用到当前文档失败（文件系统异常），请重启软件。"));
        return;
    }
    // The layers changed without an undo step; the document now differs
    // from its file, and earlier unsaved edits must still be asked about.
    m_document->setModified(true);
    // The undo steps date from before the reset, and undoing one could mix old layer values into
    // the new ones. A document without an executor skips this.
    if (CommandExecutor* executor = m_document->executor())
        executor->clearHistory();
    prompts.information(this, tr("完成"),
                        tr("default.sly 已恢复为出厂默认值，\n当前文档的层参数也已重置。\n\n本次操作已清空撤销历史。"));
}
