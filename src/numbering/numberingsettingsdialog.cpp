/*
 * Builds and runs a settings dialog for numbered texts and barcodes. It reads the first selected
 * object's configuration into m_pending and the fields, turns edits back into a configuration with
 * buildConfigFromFields(), and writes that to the targets through the document's command executor.
 * m_pending is the state the methods share: it carries the counter position, which has no field,
 * and is read back from the first target after a write. Whether the count lives in the object's
 * configuration or in a shared source decides what Apply and Reset do with positions and texts.
 */
#include "numbering/numberingsettingsdialog.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "commands/counterpositioncommand.h"
#include "commands/sourcerestartcommand.h"
#include "document/markdocument.h"
#include "numbering/namedcountersource.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numberinground.h"
#include "numbering/numberingtexts.h"
#include "numbering/numbersourcedialog.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtssource.h"
#include "numbering/vtsstore.h"
#include "platform/apppaths.h"
#include "settings/helpresolver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

// Serves as the logical id of the built-in counter and, in updateConnectButtonState(), as a source
// type name. An empty id in a configuration is treated like this one.
const QLatin1String kLocal("local");
// Upper end of the padding field. onFormatTextChanged() also uses it to decide whether a width
// typed in the format is copied to that field: 99 is copied, 100 is not.
const int kMaxPadding = 99;
const char* const kManualFile = "numbering_manual.html";

const char* const kPreviewOkStyle =
    "padding:10px 14px;background:#f0f8ff;border:1px solid #cce0f0;font-family:Consolas,monospace;"
    "border-radius:3px;font-size:16px;font-weight:bold;color:#0366d6;";
const char* const kPreviewEmptyStyle =
    "padding:10px 14px;background:#fafafa;border:1px solid #e0e0e0;font-family:Consolas,monospace;"
    "border-radius:3px;font-size:16px;font-weight:bold;color:#999;";
const char* const kPreviewErrorStyle =
    "padding:10px 14px;background:#fff6f6;border:1px solid #f0c0c0;font-family:Consolas,monospace;"
    "border-radius:3px;font-size:16px;font-weight:bold;color:#cc0000;";
const char* const kSmallGrey = "color:#888;font-size:11px;";

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

// Whose counter an object's own counter is: "文字 #3", "条码「QR」#5", or
// "不在本文档 #12" for an object this document does not hold (another
// document's, or one removed); empty without an owner.
QString counterOwner(const VtsSource* vts, const MarkDocument* document)
{
    const MarkObject* owner = document && vts->objectId != 0 ? document->findById(vts->objectId) : nullptr;
    // The id alone does not prove ownership, since an object here may have the same number and
    // count on a different counter. The store has to return this very counter for the object;
    // otherwise the result falls through to the wording for an object outside the document.
    if (owner && NumberedObjects::configOf(owner) && VtsStore::instance()->byObject(vts->objectId, document) == vts) {
        const QString what = dynamic_cast<const MarkText*>(owner) ? NumberingSettingsDialog::tr("文字")
                                                                  : NumberingSettingsDialog::tr("条码");
        return owner->name().isEmpty()
            ? NumberingSettingsDialog::tr("%1 #%2").arg(what).arg(owner->id())
            : NumberingSettingsDialog::tr("%1「%2」#%3").arg(what, owner->name()).arg(owner->id());
    }
    if (vts->objectId != 0)
        return NumberingSettingsDialog::tr("不在本文档 #%1").arg(vts->objectId);
    return QString();
}

// The source's display name; an object's own counter with its object, since
// several of them may carry one name.
QString sourceDisplayLabel(const QString& logicalId, const MarkDocument* document)
{
    const std::shared_ptr<INumberSource> source = pool()->getSource(logicalId);
    // A configuration can name a source the pool does not have. The raw id then serves as the
    // label, so callers need no check of their own.
    if (!source)
        return logicalId;
    if (const auto* vts = dynamic_cast<const VtsSource*>(source.get())) {
        const QString owner = counterOwner(vts, document);
        if (!owner.isEmpty())
            return NumberingSettingsDialog::tr("%1（%2）").arg(source->displayName(), owner);
    }
    return source->displayName();
}

// The built-in counter as the source list shows it.
QString localSourceLabel()
{
    return NumberingSettingsDialog::tr("%1（%2）").arg(sourceDisplayLabel(kLocal, nullptr), NumberingSettingsDialog::tr("内置"));
}

// The configuration counts in the object's own currentValue.
bool cfgUsesPerObjectCounter(const NumberingConfig& cfg)
{
    // An empty or built-in id is settled without asking the pool. A source the pool lacks gives
    // false, so callers take the shared-source path for it, on which the object keeps no position
    // of its own.
    if (cfg.sourceLogicalId.isEmpty() || cfg.sourceLogicalId == kLocal)
        return true;
    const std::shared_ptr<INumberSource> source = pool()->getSource(cfg.sourceLogicalId);
    return source && !source->ownsCounter();
}

using Numbering::shownValue;

bool isRunning(const std::shared_ptr<INumberSource>& source)
{
    return source && source->state() == INumberSource::State::Running;
}

// The source's next text without consuming it; empty when it has none.
QString peekSource(const QString& logicalId, const NumberingConfig& cfg)
{
    const std::shared_ptr<INumberSource> source = pool()->getSource(logicalId);
    QString text;
    qint64 value = 0;
    // The source must be running, the peek must succeed and the text must not be empty. The
    // caller's configuration goes along and may hold edits that are not applied yet.
    if (isRunning(source) && source->peekValue(&text, &value, &cfg) && !text.isEmpty())
        return text;
    return QString();
}

// Apply only needs the source up: restarting a running one would rewind a
// file for the objects already on it and drop the lines a device sent.
void startIfStopped(const std::shared_ptr<INumberSource>& source)
{
    // The Error state also counts as not running, so a failed source gets a new start here. No
    // error string is collected.
    if (source && source->state() != INumberSource::State::Running)
        source->start(nullptr);
}

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QLatin1String(kSmallGrey));
    return label;
}

// The form of a group box of fields.
QFormLayout* groupForm(QGroupBox* group)
{
    group->setContentsMargins(6, 6, 6, 6);
    auto* form = new QFormLayout(group);
    form->setContentsMargins(6, 6, 6, 6);
    form->setSpacing(4);
    return form;
}

const QRegularExpression& widthToken()
{
    // Splits a width token into zero flag and digits: {n:05d} gives "0" and "5", {n:5d} an empty
    // flag and "5". The flag gives way when no digit would be left, so {n:0d} has an empty flag
    // and width 0. Plain {n} and {n:hex} do not match.
    static const QRegularExpression re(QStringLiteral("\\{n:(0?)(\\d+)d\\}"));
    return re;
}

// A width that does not fit a 32-bit integer counts as 0.
int widthOf(const QRegularExpressionMatch& match)
{
    // The digits are read as 64 bits first: 3000000000 parses and is then turned down by the
    // 32-bit limit, while a longer run that overflows even 64 bits clears ok.
    bool ok = false;
    const qint64 width = match.captured(2).toLongLong(&ok);
    return ok && width <= std::numeric_limits<qint32>::max() ? int(width) : 0;
}

} // namespace

// The order of the calls matters. setupUi() fills the template list from m_templates,
// loadFromObjects() needs the widgets, and refreshSourceCombo() selects the source named in
// m_pending, which loadFromObjects() has set. The labels read the selected source and so come
// last.
NumberingSettingsDialog::NumberingSettingsDialog(MarkDocument* document, const QList<quint64>& ids, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_ids(ids)
    , m_several(ids.size() > 1)
{
    setWindowTitle(tr("跳号设置"));
    resize(560, 520);
    setMinimumSize(480, 360);
    setSizeGripEnabled(true);
    initTemplates();
    setupUi();
    loadFromObjects();
    refreshSourceCombo();
    refreshStatusLabel();
    refreshPreview();
    refreshCurrentValueLabel();
}

NumberingSettingsDialog::~NumberingSettingsDialog() = default;

// The order of the add() calls becomes the order of the combo box, so an index into m_templates is
// also an index into the box. add() sets no prefix or suffix on an entry.
void NumberingSettingsDialog::initTemplates()
{
    m_templates.clear();
    auto add = [this](const QString& name, const QString& format, int padding, const QString& description) {
        TemplateEntry e;
        e.name = name;
        e.format = format;
        e.padding = padding;
        e.description = description;
        m_templates.append(e);
    };
    add(tr("标准流水号（SN-00001）"), QStringLiteral("SN-{n:05d}"), 5, tr("5 位固定补零：SN-00001 → SN-00002 → ..."));
    add(tr("简版流水号（SN-001）"), QStringLiteral("SN-{n:03d}"), 3, tr("3 位固定补零：SN-001 → SN-002 → ..."));
    add(tr("纯数字（0001）"), QStringLiteral("{n:04d}"), 4, tr("4 位固定补零：0001 → 0002 → ..."));
    add(tr("纯数字（000001）"), QStringLiteral("{n:06d}"), 6, tr("6 位固定补零：000001 → 000002 → ..."));
    // The bare {n} has no width of its own, so this is the one entry whose padding takes part in
    // the template match. The other counting entries carry their width in the format string.
    add(tr("前后缀流水号"), QStringLiteral("{prefix}{n}{suffix}"), 3,
        tr("自定义前缀 / 后缀 + 补零数字\n示例：前缀 = SN-，后缀 = -A → SN-001-A\n此模板宽度由「补零」字段控制，改补零即刻生效"));
    add(tr("日期 + 流水号（20250115-0001）"), QStringLiteral("{date:yyyyMMdd}-{n:04d}"), 4,
        tr("当前日期 + 4 位流水号\n示例：20250115-0001 → 20250115-0002 ..."));
    add(tr("日期 + 流水号（2025-01-15-0001）"), QStringLiteral("{date:yyyy-MM-dd}-{n:04d}"), 4,
        tr("日期带横杠 + 4 位流水号"));
    add(tr("时间 + 流水号（143000-001）"), QStringLiteral("{time:HHmmss}-{n:03d}"), 3, tr("当前时分秒 + 3 位流水号"));
    add(tr("批次 + 日期 + 流水号"), QStringLiteral("{prefix}-{date:yyyyMMdd}-{n:04d}"), 4,
        tr("批次前缀 + 日期 + 流水号\n示例：前缀 = LOT-A → LOT-A-20250115-0001"));
    add(tr("随机码（CODE-XXXXXXXXXX）"), QStringLiteral("CODE-{random:10}"), 10, tr("10 位随机数字，每轮打标随机生成"));
    add(tr("UUID 唯一码"), QStringLiteral("{uuid}"), 0, tr("UUID v4 全局唯一，每轮不同"));
    add(tr("Unix 时间戳"), QStringLiteral("{timestamp}"), 0, tr("Unix 毫秒时间戳"));
    // Taken before the custom entry is added, so the size equals the index that entry will get:
    // twelve entries precede it, hence 12.
    m_customTemplateIndex = int(m_templates.size());
    add(tr("★ 用户自定义"), QString(), -1,
        tr("直接编辑下方格式字段。\n支持：{n} 数字、{n:05d} 固定宽度、{n:hex}/{n:HEX}、{prefix}/{suffix}、{date:...}、"
           "{time:...}、{uuid}、{random:N}、{timestamp}、{{ }} 转义"));
    // Applies to the entry just added, so nothing may be appended in between. The flag keeps the
    // entry out of template matching and keeps its empty format from being written to the format
    // field.
    m_templates.last().isCustom = true;
}

// The field signals are connected at the end, so filling the template list and setting the first
// padding run no slot. Connected earlier, a slot could use edits that are not created yet. The
// source list stays empty until refreshSourceCombo().
void NumberingSettingsDialog::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(8, 8, 8, 8);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the word-wrapped labels break their lines
    // instead of needing the horizontal scroll bar, which is switched off.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollContent = new QWidget(m_scrollArea);
    m_scrollContent->setObjectName(QStringLiteral("scrollContent"));
    auto* content = new QVBoxLayout(m_scrollContent);
    content->setSpacing(6);
    content->setContentsMargins(0, 0, 0, 0);

    m_enableBox = new QCheckBox(tr("启用跳号"), m_scrollContent);
    m_enableBox->setObjectName(QStringLiteral("enableBox"));
    content->addWidget(m_enableBox);
    m_enableHint = new QLabel(tr("勾选后，每次打标时文字 / 条码会自动变成下一个编号；取消勾选则保持当前文本不变。"),
                              m_scrollContent);
    m_enableHint->setObjectName(QStringLiteral("enableHint"));
    m_enableHint->setWordWrap(true);
    m_enableHint->setStyleSheet(QStringLiteral("color:#888;font-size:11px;padding-left:20px;"));
    content->addWidget(m_enableHint);

    auto* sourceGroup = new QGroupBox(tr("数据源"), m_scrollContent);
    sourceGroup->setContentsMargins(6, 6, 6, 6);
    auto* sourceRow = new QHBoxLayout(sourceGroup);
    sourceRow->setContentsMargins(6, 6, 6, 6);
    sourceRow->addWidget(new QLabel(tr("数据源:"), sourceGroup));
    m_sourceCombo = new QComboBox(sourceGroup);
    m_sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    m_sourceCombo->setMinimumWidth(180);
    sourceRow->addWidget(m_sourceCombo, 1);
    m_manageButton = new QPushButton(tr("管理数据源..."), sourceGroup);
    m_manageButton->setObjectName(QStringLiteral("manageButton"));
    sourceRow->addWidget(m_manageButton);
    content->addWidget(sourceGroup);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_statusLabel = new QLabel(m_scrollContent);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setStyleSheet(QStringLiteral("color:#888;font-size:11px;padding-left:6px;"));
    statusRow->addWidget(m_statusLabel, 1);
    m_connectButton = new QPushButton(tr("连接"), m_scrollContent);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setMinimumWidth(72);
    m_connectButton->setDefault(false);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // press the connect button.
    m_connectButton->setAutoDefault(false);
    m_connectButton->setToolTip(tr("重新连接选中的数据源并刷新状态"));
    statusRow->addWidget(m_connectButton);
    content->addLayout(statusRow);
    // Every object takes a value of its own from a source it shares; this
    // names the roads to one serial on a text and its codes.
    m_shareHint = smallLabel(tr("💡 几个对象共用一个数据源时，每个对象各取一个编号。要让文字和条码打出同一个序列号："
                                "文字用条码的「自定义文字」（内容跟随条码），只给条码启用跳号；或一起选中它们，"
                                "数据源选「%1」，同一起始值和步进一次应用，每个对象各自计数、每轮同号。详见「帮助」。")
                                 .arg(localSourceLabel()),
                             m_scrollContent);
    m_shareHint->setObjectName(QStringLiteral("shareHint"));
    m_shareHint->setTextFormat(Qt::PlainText);
    content->addWidget(m_shareHint);

    auto* formatGroup = new QGroupBox(tr("格式"), m_scrollContent);
    QFormLayout* formatForm = groupForm(formatGroup);
    m_templateCombo = new QComboBox(formatGroup);
    m_templateCombo->setObjectName(QStringLiteral("templateCombo"));
    m_templateCombo->setMinimumWidth(260);
    // Sizes the box from a minimum length and not from its longest entry, so a long template name
    // does not widen the form.
    m_templateCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const TemplateEntry& e : std::as_const(m_templates))
        m_templateCombo->addItem(e.name);
    formatForm->addRow(tr("常用模板:"), m_templateCombo);
    auto* line = new QFrame(formatGroup);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    formatForm->addRow(line);
    m_formatEdit = new QLineEdit(formatGroup);
    m_formatEdit->setObjectName(QStringLiteral("formatEdit"));
    m_formatEdit->setPlaceholderText(QStringLiteral("{prefix}{n}{suffix}"));
    formatForm->addRow(tr("格式:"), m_formatEdit);
    auto* affixes = new QWidget(formatGroup);
    auto* affixRow = new QHBoxLayout(affixes);
    affixRow->setContentsMargins(0, 0, 0, 0);
    affixRow->setSpacing(4);
    affixRow->addWidget(new QLabel(tr("前缀:"), affixes));
    m_prefixEdit = new QLineEdit(affixes);
    m_prefixEdit->setObjectName(QStringLiteral("prefixEdit"));
    m_prefixEdit->setPlaceholderText(tr("前缀，如 SN-"));
    affixRow->addWidget(m_prefixEdit, 1);
    affixRow->addWidget(new QLabel(tr("后缀:"), affixes));
    m_suffixEdit = new QLineEdit(affixes);
    m_suffixEdit->setObjectName(QStringLiteral("suffixEdit"));
    m_suffixEdit->setPlaceholderText(tr("后缀，如 -A"));
    affixRow->addWidget(m_suffixEdit, 1);
    formatForm->addRow(affixes);
    m_paddingSpin = new QSpinBox(formatGroup);
    m_paddingSpin->setObjectName(QStringLiteral("paddingSpin"));
    m_paddingSpin->setRange(0, kMaxPadding);
    m_paddingSpin->setValue(3);
    m_paddingSpin->setSuffix(tr(" 位"));
    m_paddingSpin->setToolTip(
        tr("数字宽度（位数），范围 0 ~ %1\n0 表示不补零；N 表示补到 N 位，不足左侧补 0。").arg(kMaxPadding));
    formatForm->addRow(tr("补零:"), m_paddingSpin);
    m_formatHelp = smallLabel(tr("支持 {n} 数字、{date:yyyyMMdd} 日期、{time:HHmmss} 时间、{prefix}/{suffix} 前后缀、"
                                 "{random:N} 随机、{uuid}、{timestamp}"),
                              formatGroup);
    formatForm->addRow(m_formatHelp);
    m_templateDescription = smallLabel(QString(), formatGroup);
    m_templateDescription->setObjectName(QStringLiteral("templateDescription"));
    formatForm->addRow(m_templateDescription);
    m_previewLabel = new QLabel(formatGroup);
    m_previewLabel->setObjectName(QStringLiteral("previewLabel"));
    m_previewLabel->setWordWrap(true);
    // The text may hold affixes typed by the user or data from a source. As plain text, a
    // character such as < is shown and not read as markup.
    m_previewLabel->setTextFormat(Qt::PlainText);
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setStyleSheet(
        QStringLiteral("color:#1565c0;font-size:16px;font-weight:bold;padding:6px;border:1px dashed #90caf9;"
                       "background:#e3f2fd;border-radius:4px;"));
    formatForm->addRow(tr("实时预览:"), m_previewLabel);
    m_previewHint = smallLabel(QString(), formatGroup);
    m_previewHint->setObjectName(QStringLiteral("previewHint"));
    m_previewHint->setTextFormat(Qt::PlainText);
    formatForm->addRow(m_previewHint);
    content->addWidget(formatGroup);

    auto* sequenceGroup = new QGroupBox(tr("数值序列"), m_scrollContent);
    QFormLayout* sequenceForm = groupForm(sequenceGroup);
    // Eighteen digits stay within 64 bits: 999999999999999999 is below the limit of
    // 9223372036854775807. The validator still lets an unfinished entry stand, such as an empty
    // field or a lone minus; buildConfigFromFields() copes with that. A step of 0 passes here and
    // is left to checkValid().
    static const QRegularExpression numberPattern(QStringLiteral("^-?\\d{1,18}$"));
    m_startEdit = new QLineEdit(sequenceGroup);
    m_startEdit->setObjectName(QStringLiteral("startEdit"));
    m_startEdit->setValidator(new QRegularExpressionValidator(numberPattern, m_startEdit));
    sequenceForm->addRow(tr("起始值:"), m_startEdit);
    m_stepEdit = new QLineEdit(sequenceGroup);
    m_stepEdit->setObjectName(QStringLiteral("stepEdit"));
    m_stepEdit->setValidator(new QRegularExpressionValidator(numberPattern, m_stepEdit));
    sequenceForm->addRow(tr("步进:"), m_stepEdit);
    m_currentValueLabel = new QLabel(sequenceGroup);
    m_currentValueLabel->setObjectName(QStringLiteral("currentValueLabel"));
    m_currentValueLabel->setWordWrap(true);
    m_currentValueLabel->setTextFormat(Qt::PlainText);
    m_currentValueLabel->setStyleSheet(QStringLiteral("color:#555;"));
    sequenceForm->addRow(tr("当前值:"), m_currentValueLabel);
    m_resetButton = new QPushButton(tr("复位为起始值"), sequenceGroup);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setToolTip(tr("把当前值复位为起始值\n（立即生效，可撤销）"));
    sequenceForm->addRow(QString(), m_resetButton);
    sequenceForm->addRow(smallLabel(tr("起始值：序列从哪个数字开始（0 → 000, 001...）；步进：每次增加量，正数递增、负数递减、"
                                       "不能为 0；复位：立即把当前值改回起始值（可撤销）。"),
                                    sequenceGroup));
    content->addWidget(sequenceGroup);

    // These widgets exist just for a selection of several objects, so the methods that use them
    // test m_applyToAllBox and m_sharedSourceWarning for null.
    if (m_several) {
        m_selectionLabel = new QLabel(tr("已选中 %1 个对象。").arg(m_ids.size()), m_scrollContent);
        m_selectionLabel->setObjectName(QStringLiteral("selectionLabel"));
        m_selectionLabel->setWordWrap(true);
        m_selectionLabel->setStyleSheet(QStringLiteral("color:#e65100;font-size:11px;"));
        content->addWidget(m_selectionLabel);
        m_applyToAllBox = new QCheckBox(tr("应用到全部选中对象"), m_scrollContent);
        m_applyToAllBox->setObjectName(QStringLiteral("applyToAllBox"));
        m_applyToAllBox->setChecked(true);
        content->addWidget(m_applyToAllBox);
        m_sharedSourceWarning = new QLabel(m_scrollContent);
        m_sharedSourceWarning->setObjectName(QStringLiteral("sharedSourceWarning"));
        m_sharedSourceWarning->setWordWrap(true);
        m_sharedSourceWarning->setTextFormat(Qt::PlainText);
        m_sharedSourceWarning->setStyleSheet(QStringLiteral("color:#e65100;font-size:11px;"));
        m_sharedSourceWarning->hide();
        content->addWidget(m_sharedSourceWarning);
        // The targets before the first one in a round move its next value.
        connect(m_applyToAllBox, &QCheckBox::toggled, this, &NumberingSettingsDialog::refreshPreview);
        connect(m_applyToAllBox, &QCheckBox::toggled, this, &NumberingSettingsDialog::refreshSharedSourceWarning);
    }
    content->addStretch(1);
    m_scrollArea->setWidget(m_scrollContent);
    layout->addWidget(m_scrollArea, 1);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply
                                           | QDialogButtonBox::Help,
                                       this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);

    // Prefix and suffix share the slot of the format field because they take part in the template
    // match too.
    for (QLineEdit* edit : {m_formatEdit, m_prefixEdit, m_suffixEdit})
        connect(edit, &QLineEdit::textChanged, this, &NumberingSettingsDialog::onFormatTextChanged);
    connect(m_paddingSpin, &QSpinBox::valueChanged, this, &NumberingSettingsDialog::onPaddingChanged);
    connect(m_templateCombo, &QComboBox::currentIndexChanged, this, &NumberingSettingsDialog::onTemplateChanged);
    // This also fires while refreshSourceCombo() clears and refills the list, so the three
    // refreshes have to cope with a list that has no selection.
    connect(m_sourceCombo, &QComboBox::currentIndexChanged, this, [this] {
        refreshStatusLabel();
        refreshPreview();
        refreshSharedSourceWarning();
    });
    // OK and Apply stay usable whatever the box says: switching numbering
    // off is one of the things this dialog is for.
    connect(m_enableBox, &QCheckBox::toggled, this, [this] {
        setFieldsEnabled(m_enableBox->isChecked());
        refreshPreview();
    });
    connect(m_manageButton, &QPushButton::clicked, this, &NumberingSettingsDialog::onManageSources);
    connect(m_resetButton, &QPushButton::clicked, this, &NumberingSettingsDialog::onReset);
    connect(m_connectButton, &QPushButton::clicked, this, &NumberingSettingsDialog::onConnectSource);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &NumberingSettingsDialog::onOk);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box has no signal of its own for Apply as it has for OK, Cancel and Help, so the button
    // is connected directly.
    connect(m_buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &NumberingSettingsDialog::onApply);
    connect(m_buttonBox, &QDialogButtonBox::helpRequested, this, &NumberingSettingsDialog::onHelp);
}

void NumberingSettingsDialog::loadFromObjects()
{
    // The first selected object supplies the field values; the others are not read, even where
    // they differ. Without a document, or if that object has no numbering, m_pending stays at its
    // defaults.
    m_pending = NumberingConfig();
    if (m_ids.isEmpty()) {
        const QSignalBlocker block(m_templateCombo);
        m_templateCombo->setCurrentIndex(0);
        if (!m_templates.isEmpty())
            m_templateDescription->setText(m_templates.first().description);
        return;
    }
    if (!m_document)
        return;
    const NumberingConfig* config = NumberedObjects::configOf(m_document->findById(m_ids.first()));
    if (!config)
        return;
    m_pending = *config;
    {
        // Unblocked, the first setText() would run onFormatTextChanged() while the other fields
        // still hold old values, and a width in the format could change the padding before the
        // stored one is loaded.
        const QSignalBlocker b1(m_formatEdit);
        const QSignalBlocker b2(m_prefixEdit);
        const QSignalBlocker b3(m_suffixEdit);
        const QSignalBlocker b4(m_paddingSpin);
        m_formatEdit->setText(m_pending.format);
        m_prefixEdit->setText(m_pending.prefix);
        m_suffixEdit->setText(m_pending.suffix);
        // A stored padding outside the field's range is clamped: 120 shows as 99, and the next
        // Apply writes 99, since the configuration is rebuilt from the field.
        m_paddingSpin->setValue(qBound(0, int(m_pending.padding), kMaxPadding));
    }
    // Not blocked, so a change of the box runs setFieldsEnabled() and a preview. That happens
    // before the start and step fields are filled, which works because buildConfigFromFields()
    // then falls back on m_pending.
    m_enableBox->setChecked(m_pending.enabled);
    m_startEdit->setText(QString::number(m_pending.startValue));
    m_stepEdit->setText(QString::number(m_pending.step));
    // Selecting the entry here must not count as a choice by the user: onTemplateChanged() would
    // write the template's own affixes and padding over the loaded ones.
    const QSignalBlocker block(m_templateCombo);
    const int index = detectTemplateIndexFromFormat(m_pending);
    m_templateCombo->setCurrentIndex(index);
    if (index >= 0 && index < m_templates.size())
        m_templateDescription->setText(m_templates.at(index).description);
}

NumberingConfig NumberingSettingsDialog::buildConfigFromFields() const
{
    // Starting from m_pending keeps the values that have no field, above all currentValue and
    // currentValueSet. They belong to the object last loaded, so code that writes to several
    // targets has to set them anew.
    NumberingConfig cfg = m_pending;
    cfg.enabled = m_enableBox->isChecked();
    cfg.sourceLogicalId = m_sourceCombo->currentData().toString();
    // A list without a selection gives an empty id, which becomes the built-in one here. Callers
    // can therefore rely on an id that is not empty.
    if (cfg.sourceLogicalId.isEmpty())
        cfg.sourceLogicalId = kLocal;
    cfg.format = m_formatEdit->text();
    cfg.prefix = m_prefixEdit->text();
    cfg.suffix = m_suffixEdit->text();
    cfg.padding = m_paddingSpin->value();
    bool ok = false;
    // Text that does not parse leaves the value from m_pending: with 100 loaded and the field
    // emptied, the start value is still 100. The step below works the same way.
    const qint64 start = m_startEdit->text().toLongLong(&ok);
    if (ok)
        cfg.startValue = start;
    const qint64 step = m_stepEdit->text().toLongLong(&ok);
    if (ok)
        cfg.step = step;
    return cfg;
}

QString NumberingSettingsDialog::sourceLabel(const SourceConfig& config, const INumberSource* source,
                                             const MarkDocument* document)
{
    // source may be null: the label is then the logical id, both casts below fail, and the kind
    // stays the configured type unless the id is the built-in one.
    const QString label = source ? source->displayName() : config.logicalId;
    QString kind = config.type;
    if (config.logicalId == kLocal) {
        kind = tr("内置");
    } else if (dynamic_cast<const NamedCounterSource*>(source)) {
        kind = tr("本地源");
    } else if (const auto* vts = dynamic_cast<const VtsSource*>(source)) {
        // For a counter owned by barcode 5 named QR in this document, the kind reads 对象私有 ·
        // 条码「QR」#5.
        const QString owner = counterOwner(vts, document);
        kind = owner.isEmpty() ? tr("对象私有") : tr("对象私有 · %1").arg(owner);
    }
    // Both values go into one arg() call, so a source name that itself contains %2 is inserted as
    // it is.
    return tr("%1（%2）").arg(label, kind);
}

void NumberingSettingsDialog::refreshSourceCombo()
{
    // After the refill, the source named in m_pending is selected, which is the one last loaded or
    // applied and not necessarily the one selected before the call. Index changes on the way run
    // the combo's handler.
    m_sourceCombo->clear();
    for (const SourceConfig& config : pool()->allSources())
        m_sourceCombo->addItem(sourceLabel(config, pool()->getSource(config.logicalId).get(), m_document),
                               config.logicalId);
    const QString wanted = m_pending.sourceLogicalId;
    const int index = m_sourceCombo->findData(wanted);
    if (index >= 0) {
        m_sourceCombo->setCurrentIndex(index);
    } else if (!wanted.isEmpty() && wanted != kLocal) {
        // A source the pool lacks gets an entry with the wanted id as its data. Without it the
        // list would settle on another source, and the next Apply would move the object there
        // unasked.
        m_sourceCombo->addItem(tr("%1（缺失）").arg(wanted), wanted);
        m_sourceCombo->setCurrentIndex(m_sourceCombo->count() - 1);
    } else if (m_sourceCombo->count() > 0) {
        m_sourceCombo->setCurrentIndex(0);
    }
}

void NumberingSettingsDialog::refreshSharedSourceWarning()
{
    if (!m_sharedSourceWarning)
        return;
    const NumberingConfig cfg = buildConfigFromFields();
    const int count = int(targets().size());
    // Sharing matters from two targets on, and just when they draw from one counter. Targets that
    // count in their own configuration do not compete for values.
    if (count < 2 || cfgUsesPerObjectCounter(cfg)) {
        m_sharedSourceWarning->hide();
        return;
    }
    // The count goes in first by itself, then the two names in one call, so a percent sign in the
    // first name cannot be taken for the place of the second.
    m_sharedSourceWarning->setText(
        tr("⚠ 应用或复位后，选中的 %1 个对象将共用数据源「%2」，同一轮内各取一个编号，彼此不同。"
           "要让它们打出同一个序列号，数据源请选「%3」。")
            .arg(count)
            .arg(m_sourceCombo->currentText(), localSourceLabel()));
    m_sharedSourceWarning->show();
}

void NumberingSettingsDialog::refreshStatusLabel()
{
    // Done before the branches below, since two of them return early and the button must follow
    // the selection in those cases too.
    updateConnectButtonState();
    const QString id = m_sourceCombo->currentData().toString();
    if (id.isEmpty()) {
        m_statusLabel->setText(tr("状态：未选择数据源"));
        m_statusLabel->setStyleSheet(QStringLiteral("color:#999;padding-left:6px;font-size:12px;"));
        return;
    }
    const std::shared_ptr<INumberSource> source = pool()->getSource(id);
    if (!source) {
        m_statusLabel->setText(tr("状态：数据源不存在"));
        m_statusLabel->setStyleSheet(QStringLiteral("color:#c00;padding-left:6px;font-size:12px;"));
        return;
    }
    // The wording for a stopped source is the default; a state other than Running or Error keeps
    // it.
    QString text = tr("● 已停止");
    QString colour = QStringLiteral("#999");
    if (source->state() == INumberSource::State::Running) {
        text = tr("● 运行中");
        colour = QStringLiteral("#080");
    } else if (source->state() == INumberSource::State::Error) {
        text = tr("● 错误");
        colour = QStringLiteral("#c00");
    }
    m_statusLabel->setText(tr("状态：%1").arg(text));
    m_statusLabel->setStyleSheet(QStringLiteral("color:%1;padding-left:6px;font-size:12px;").arg(colour));
}

void NumberingSettingsDialog::updateConnectButtonState()
{
    if (!m_connectButton)
        return;
    const QString id = m_sourceCombo->currentData().toString();
    const std::shared_ptr<INumberSource> source = pool()->getSource(id);
    // A source with another id but the built-in type name needs no connection either. A missing
    // source does not pass as local, so the button stays usable and a click can report the error
    // from startSource().
    const bool local = id.isEmpty() || id == kLocal || (source && source->typeName() == kLocal);
    if (local) {
        m_connectButton->setEnabled(false);
        m_connectButton->setText(tr("连接"));
        m_connectButton->setToolTip(tr("本地数据源无需连接"));
        return;
    }
    // The flag is read at this moment; when a marking run begins or ends, the button follows at
    // the next refresh.
    m_connectButton->setEnabled(!pool()->markingInProgress);
    if (isRunning(source)) {
        m_connectButton->setText(tr("重新连接"));
        m_connectButton->setToolTip(tr("数据源「%1」正在运行；再次点击仅刷新状态").arg(id));
    } else {
        m_connectButton->setText(tr("连接"));
        m_connectButton->setToolTip(tr("尝试连接数据源「%1」并刷新状态").arg(sourceDisplayLabel(id, m_document)));
    }
}

void NumberingSettingsDialog::onConnectSource()
{
    const QString id = m_sourceCombo->currentData().toString();
    if (id.isEmpty() || id == kLocal)
        return;
    QString error;
    bool started = pool()->startSource(id, &error);
    // A peer that cannot be reached only shows at the first read, which the
    // refresh below makes: its failure counts as the connect's.
    const std::shared_ptr<INumberSource> source = pool()->getSource(id);
    QString detail;
    // Catches the text of an Error state raised during the refreshes below. The handler writes to
    // a local variable by reference, so the connection must end before this method returns. If
    // nothing was connected, disconnect() has nothing to undo.
    QMetaObject::Connection watch;
    if (started && source) {
        watch = connect(source.get(), &INumberSource::stateChanged, this,
                        [&detail](INumberSource::State state, const QString& text) {
                            if (state == INumberSource::State::Error)
                                detail = text;
                        });
    }
    refreshStatusLabel();
    // This and the preview peek at the source and so cause the first read. If startSource()
    // returned true but the peek puts the source into the Error state, the handler keeps the text
    // and the connect is counted as failed below.
    refreshCurrentValueLabel();
    refreshPreview();
    disconnect(watch);
    if (started && source && source->state() == INumberSource::State::Error) {
        started = false;
        error = detail;
        // The status was drawn before the read failed and would still say that the source is
        // running.
        refreshStatusLabel();
    }
    // A failure without a text opens no message box; the status label alone shows it.
    if (!started && !error.isEmpty())
        Prompts::instance().warning(this, tr("连接数据源"),
                                    tr("连接数据源「%1」失败：\n%2").arg(id, NumberingTexts::shown(error)));
}

void NumberingSettingsDialog::onManageSources()
{
    NumberingSourceDialog dialog(m_document, this);
    Prompts::instance().runDialog(&dialog);
    // The source list may have changed in that dialog, so it is rebuilt before the labels that
    // depend on its selection.
    refreshSourceCombo();
    refreshStatusLabel();
    refreshPreview();
}

void NumberingSettingsDialog::setFieldsEnabled(bool enabled)
{
    // The enable box is left out, since it must stay reachable to switch numbering on again. The
    // connect button is left out as well: updateConnectButtonState() decides about it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_sourceCombo, m_manageButton, m_templateCombo, m_formatEdit,
                                                      m_prefixEdit, m_suffixEdit, m_paddingSpin, m_startEdit,
                                                      m_stepEdit, m_resetButton})
        w->setEnabled(enabled);
    if (m_applyToAllBox)
        m_applyToAllBox->setEnabled(enabled);
}

// ---- templates and preview ----------------------------------------------------------------

int NumberingSettingsDialog::detectTemplateIndexFromFormat(const NumberingConfig& cfg) const
{
    // Looks for the first entry with exactly this format and agreeing affixes. An affix the format
    // does not use has to be empty, or the template's name would hide a stored value. SN-{n:05d}
    // with empty affixes gives index 0; with a prefix of "A" it gives the custom index.
    const QLatin1String prefixToken("{prefix}");
    const QLatin1String suffixToken("{suffix}");
    for (int i = 0; i < m_templates.size(); ++i) {
        const TemplateEntry& e = m_templates.at(i);
        if (e.isCustom || cfg.format != e.format)
            continue;
        if (e.format.contains(prefixToken) ? cfg.prefix != e.prefix : !cfg.prefix.isEmpty())
            continue;
        if (e.format.contains(suffixToken) ? cfg.suffix != e.suffix : !cfg.suffix.isEmpty())
            continue;
        // Padding is compared just where the format has a bare {n} and no token with a width.
        // {prefix}{n}{suffix} with padding 4 does not match the entry with 3, while SN-{n:05d}
        // matches whatever the padding is.
        if (!e.format.contains(QLatin1String("{n}")) || e.format.contains(QLatin1String("{n:"))
            || cfg.padding == e.padding)
            return i;
    }
    return m_customTemplateIndex;
}

void NumberingSettingsDialog::updateTemplateAndPreview()
{
    const int index = detectTemplateIndexFromFormat(buildConfigFromFields());
    {
        // Unblocked, this selection would reach onTemplateChanged(), which would replace what the
        // user is typing with the template's values.
        const QSignalBlocker block(m_templateCombo);
        const int shown = index < 0 ? m_customTemplateIndex : index;
        m_templateCombo->setCurrentIndex(shown);
        if (shown >= 0 && shown < m_templates.size())
            m_templateDescription->setText(m_templates.at(shown).description);
    }
    refreshPreview();
}

void NumberingSettingsDialog::onTemplateChanged(int idx)
{
    // The combo box sends -1 when it has no selection; the fields then stay as they are.
    if (idx < 0 || idx >= m_templates.size())
        return;
    const TemplateEntry& e = m_templates.at(idx);
    m_templateDescription->setText(e.description);
    if (!e.isCustom) {
        // The four fields change as one step. The blockers keep the slots from matching templates
        // against a half-written set, m_updating covers a slot that is reached all the same, and
        // one preview refresh follows at the end.
        m_updating = true;
        {
            const QSignalBlocker b1(m_formatEdit);
            const QSignalBlocker b2(m_prefixEdit);
            const QSignalBlocker b3(m_suffixEdit);
            const QSignalBlocker b4(m_paddingSpin);
            m_formatEdit->setText(e.format);
            m_prefixEdit->setText(e.format.contains(QLatin1String("{prefix}")) ? e.prefix : QString());
            m_suffixEdit->setText(e.format.contains(QLatin1String("{suffix}")) ? e.suffix : QString());
            // A negative padding leaves the field alone. Zero is a real value and is written, as
            // for the UUID entry.
            if (e.padding >= 0)
                m_paddingSpin->setValue(qMin(e.padding, kMaxPadding));
        }
        m_updating = false;
    }
    refreshPreview();
}

void NumberingSettingsDialog::onFormatTextChanged()
{
    if (m_updating) {
        refreshPreview();
        return;
    }
    // The first width token sets the padding field: typing SN-{n:06d} makes it 6. Later tokens are
    // not looked at, and a format without one leaves the field alone. A width above the field's
    // range is not copied, since the field would clamp it and then disagree with the format.
    const QRegularExpressionMatch match = widthToken().match(m_formatEdit->text());
    if (match.hasMatch()) {
        const int width = widthOf(match);
        if (width <= kMaxPadding && width != m_paddingSpin->value()) {
            m_updating = true;
            {
                // Without the blocker onPaddingChanged() would run and write to the format field
                // while the user is typing in it.
                const QSignalBlocker block(m_paddingSpin);
                m_paddingSpin->setValue(width);
            }
            m_updating = false;
        }
    }
    updateTemplateAndPreview();
}

void NumberingSettingsDialog::onPaddingChanged(int newPadding)
{
    if (m_updating) {
        refreshPreview();
        return;
    }
    // Carries the new padding into the width tokens and keeps their zero flag: with 3, SN-{n:05d}
    // becomes SN-{n:03d} and {n:5d} becomes {n:3d}. A bare {n} has no width to change and stays.
    QString format = m_formatEdit->text();
    QList<QRegularExpressionMatch> matches;
    for (auto it = widthToken().globalMatch(format); it.hasNext();)
        matches.append(it.next());
    bool changed = false;
    // Last to first, so that a replacement keeps the earlier positions.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        // A token that already has this width stays as typed. If none differs, the format field is
        // not written at all, so its cursor does not move.
        if (widthOf(*m) == newPadding)
            continue;
        const QString token = m->captured(1) == QLatin1String("0") ? QStringLiteral("{n:0%1d}").arg(newPadding)
                                                                    : QStringLiteral("{n:%1d}").arg(newPadding);
        format.replace(m->capturedStart(), m->capturedLength(), token);
        changed = true;
    }
    if (changed) {
        m_updating = true;
        {
            const QSignalBlocker block(m_formatEdit);
            m_formatEdit->setText(format);
        }
        m_updating = false;
    }
    updateTemplateAndPreview();
}

QString NumberingSettingsDialog::peekForTargets(const NumberingConfig& cfg) const
{
    const QList<quint64> ids = targets();
    // Without a document or a target there is no object to work out a round for, so the source is
    // asked directly.
    if (!m_document || ids.isEmpty())
        return peekSource(cfg.sourceLogicalId, cfg);
    // Apply writes these settings to every target; the first one is shown.
    // Switched on, so that the preview says what the object gets once the
    // box is ticked.
    NumberingConfig assumed = cfg;
    assumed.enabled = true;
    QHash<quint64, NumberingConfig> settings;
    for (quint64 id : ids)
        settings.insert(id, assumed);
    QString text;
    // If the text stays empty there is no next value, and the callers put the source's error text
    // in its place.
    NumberingRound::nextTextOf(m_document, ids.first(), settings, &text);
    return text;
}

bool NumberingSettingsDialog::nextDisplayText(const NumberingConfig& cfg, QString* text) const
{
    // The result is false just when the built-in counter renders an empty text. For another source
    // it is true even if the text is an error message, so a caller that cares has to compare it
    // with Numbering::sourceErrorText(). text may be null.
    if (text)
        text->clear();
    const QString id = cfg.sourceLogicalId.isEmpty() ? QString(kLocal) : cfg.sourceLogicalId;
    if (id == kLocal) {
        const QString rendered = Numbering::formatText(cfg, shownValue(cfg), {});
        if (rendered.isEmpty())
            return false;
        if (text)
            *text = rendered;
        return true;
    }
    QString peeked = peekForTargets(cfg);
    if (peeked.isEmpty())
        peeked = Numbering::sourceErrorText(id);
    if (text)
        *text = peeked;
    return true;
}

void NumberingSettingsDialog::refreshPreview()
{
    if (!m_previewLabel)
        return;
    const NumberingConfig cfg = buildConfigFromFields();
    const QString& id = cfg.sourceLogicalId;
    if (id == kLocal) {
        // The format, affixes and padding come from the fields, but the number comes from
        // m_pending, the position last loaded or applied. Typing another start value or step does
        // not move it before Apply or Reset.
        const QString text = Numbering::formatText(cfg, shownValue(m_pending), {});
        if (text.isEmpty()) {
            m_previewLabel->setText(tr("（空）"));
            m_previewLabel->setStyleSheet(QLatin1String(kPreviewEmptyStyle));
        } else {
            m_previewLabel->setText(text);
            m_previewLabel->setStyleSheet(QLatin1String(kPreviewOkStyle));
        }
        if (m_previewHint)
            m_previewHint->setText(cfg.enabled ? tr("💡 上方为下一次打标将打出的内容（屏幕上当前显示的就是这个）。")
                                               : tr("💡 当前未启用跳号，以上仅为格式预览；勾选顶部「启用跳号」后才会实际生效。"));
        return;
    }
    const QString label = sourceDisplayLabel(id, m_document);
    const QString peeked = peekForTargets(cfg);
    if (!peeked.isEmpty()) {
        m_previewLabel->setText(peeked);
        m_previewLabel->setStyleSheet(QLatin1String(kPreviewOkStyle));
        if (m_previewHint)
            m_previewHint->setText(tr("💡 上方为数据源「%1」的下一个值（预览不会消费它）。").arg(label));
        return;
    }
    // Reached when there is no next text. The label gives the error, and the hint below tells a
    // source the pool has from one it lacks.
    m_previewLabel->setText(Numbering::sourceErrorText(id));
    m_previewLabel->setStyleSheet(QLatin1String(kPreviewErrorStyle));
    if (m_previewHint)
        m_previewHint->setText(pool()->exists(id) ? tr("💡 跳号源「%1」已停止（不处于运行状态），请启动后再试。").arg(label)
                                                  : tr("💡 跳号源「%1」不存在，请到“管理数据源”里检查。").arg(label));
}

void NumberingSettingsDialog::refreshCurrentValueLabel()
{
    if (!m_currentValueLabel)
        return;
    const NumberingConfig cfg = buildConfigFromFields();
    const QString id = cfg.sourceLogicalId.isEmpty() ? QString(kLocal) : cfg.sourceLogicalId;
    QString text;
    const bool ok = nextDisplayText(cfg, &text);
    if (id == kLocal) {
        // Both a stored position and a text are needed here; if either is missing, the label says
        // that the counter is not initialised.
        if (Numbering::hasLocalPosition(m_pending) && ok)
            m_currentValueLabel->setText(tr("当前值 = %1（下次打标将打出 %2）").arg(shownValue(m_pending)).arg(text));
        else
            m_currentValueLabel->setText(tr("未初始化（启用跳号后自动应用起始值）"));
        return;
    }
    // nextDisplayText() hands back an error as ordinary text, so a failure is recognised by
    // comparing it with the error text for the same id.
    if (text == Numbering::sourceErrorText(id))
        m_currentValueLabel->setText(tr("数据源「%1」不可用（已停止或不存在）").arg(sourceDisplayLabel(id, m_document)));
    else
        m_currentValueLabel->setText(tr("数据源「%1」下一个值：%2（下次打标将打出）").arg(sourceDisplayLabel(id, m_document), text));
}

// ---- apply, OK, reset ---------------------------------------------------------------------

QList<quint64> NumberingSettingsDialog::targets() const
{
    // With the box unticked just the first selected object remains, the same one that filled the
    // fields. The list can be empty, so callers check that before they use first().
    if (m_several && m_applyToAllBox && !m_applyToAllBox->isChecked())
        return m_ids.mid(0, 1);
    return m_ids;
}

bool NumberingSettingsDialog::editsAllowed()
{
    // A missing document, one that is not editable and a running marking job are all refused. The
    // message is shown here, so callers simply return.
    if (m_document && m_document->isEditable() && !pool()->markingInProgress)
        return true;
    Prompts::instance().warning(this, tr("跳号设置"), tr("打标进行中，不能修改跳号设置。"));
    return false;
}

bool NumberingSettingsDialog::checkValid(const NumberingConfig& cfg)
{
    // The pattern of the step field admits 0, so it has to be caught before a command is made. The
    // padding field cannot give a negative number, as its range starts at 0.
    if (cfg.isValid())
        return true;
    Prompts::instance().warning(this, tr("配置无效"), tr("step 不能为 0，padding 不能为负。"));
    return false;
}

void NumberingSettingsDialog::writeText(quint64 id, const QString& text)
{
    CommandExecutor* executor = m_document->executor();
    // Texts and barcodes have separate commands, picked by the object's class. For an id the
    // document does not hold, both casts fail and nothing is written. The executor is used
    // unchecked, so callers must have tested it.
    const MarkObject* object = m_document->findById(id);
    if (dynamic_cast<const MarkText*>(object))
        executor->setTextForNumbering(id, text);
    else if (dynamic_cast<const MarkBarcode*>(object))
        executor->setBarcodeTextForNumbering(id, text);
}

void NumberingSettingsDialog::onApply()
{
    if (!m_document || !m_document->executor())
        return;
    if (!editsAllowed())
        return;
    // Checked before the undo macro opens, so settings that are turned down leave no step in the
    // history.
    if (checkValid(buildConfigFromFields()))
        applyConfigToAll();
}

void NumberingSettingsDialog::onOk()
{
    // With nothing to write to, OK just closes. If edits are refused or the settings are invalid,
    // the dialog stays open and keeps the input.
    if (!m_document || !m_document->executor()) {
        accept();
        return;
    }
    if (!editsAllowed())
        return;
    if (!checkValid(buildConfigFromFields()))
        return;
    applyConfigToAll();
    accept();
}

void NumberingSettingsDialog::applyConfigToAll()
{
    const NumberingConfig n0 = buildConfigFromFields();
    m_pending = n0;
    const QList<quint64> ids = targets();
    // This return has to come before beginMacro(), so that each macro begun is also ended.
    // ids.first() further down relies on it as well.
    if (ids.isEmpty())
        return;
    CommandExecutor* executor = m_document->executor();
    executor->beginMacro(ids.size() >= 2 ? tr("修改跳号配置（%n 个对象）", nullptr, int(ids.size())) : tr("修改跳号配置"));
    QHash<quint64, NumberingConfig> before;
    for (quint64 id : ids) {
        const NumberingConfig* current = NumberedObjects::configOf(m_document->findById(id));
        if (!current)
            continue;
        // A copy, because the pointer leads into the object that setNumberingConfig() is about to
        // change, while the branches and showAfterChange() need the old settings.
        const NumberingConfig o = *current;
        before.insert(id, o);
        NumberingConfig n = n0;
        // Decided from the source chosen in the dialog, before a newly made counter replaces the
        // id in n.
        const bool nOwn = cfgUsesPerObjectCounter(n);
        const bool sameSource = n.sourceLogicalId == o.sourceLogicalId;
        // n still carries the position from m_pending, which is that of the first object. Each
        // branch below must therefore set the position for its own target, or the targets would
        // take over the first one's count.
        auto takeOldPosition = [&] {
            n.currentValue = o.currentValue;
            n.currentValueSet = o.currentValueSet;
        };
        auto clearPosition = [&] {
            n.currentValue = 0;
            n.currentValueSet = false;
        };
        auto startPosition = [&] {
            // The start value itself goes on the object now, so the stored position is already one
            // step further: start 100 and step 5 are stored as advancedBy(100, 5).
            n.currentValue = Numbering::advancedBy(n.startValue, n.step);
            n.currentValueSet = true;
        };
        if (!n.enabled) {
            // d: switched off; the counter and the text stay as they are.
            takeOldPosition();
        } else if (!o.enabled) {
            // e: switched on; the object starts afresh and shows its start value.
            if (nOwn) {
                // The store supplies a counter for this object, and n names it in place of the
                // dialog's source. If that fails, the failure is logged, n keeps the chosen source
                // and the object still begins at its start value.
                QString error;
                if (VtsSource* own = VtsStore::instance()->ensureForObject(m_document, id, n, QString(), &error))
                    n.sourceLogicalId = own->id;
                else
                    qWarning() << "[VtsStore] 自动建源失败:" << error;
                startPosition();
            } else {
                // The source should be up before showAfterChange() asks for the texts. The count
                // is the source's, so the object's own position is cleared.
                startIfStopped(pool()->getSource(n.sourceLogicalId));
                clearPosition();
            }
        } else if (sameSource) {
            // a and b: the counter goes on.
            if (nOwn)
                takeOldPosition();
            else
                clearPosition();
        } else {
            // c: another source.
            if (nOwn) {
                // From one per-object counter to another the count goes on: a stored position of 7
                // stays 7. An object that comes from a shared source has no position of its own to
                // bring along and begins at the start value.
                if (cfgUsesPerObjectCounter(o))
                    takeOldPosition();
                else
                    startPosition();
            } else {
                startIfStopped(pool()->getSource(n.sourceLogicalId));
                clearPosition();
            }
        }
        executor->setNumberingConfig(id, n);
    }
    // Written once every target is set: objects that share a counter take
    // its values one after another.
    NumberingRound::showAfterChange(m_document, before);
    executor->endMacro();
    // What was stored can differ from the fields, for instance in the source id of a newly made
    // counter, so m_pending is read back from the object.
    reloadPendingConfigFromObject(ids.first());
    // An object switched on now counts on a counter of its own: the list
    // shows it, or the next Apply or OK would bind the object back to the
    // built-in counter and drop the new one.
    if (m_sourceCombo->currentData().toString() != m_pending.sourceLogicalId)
        refreshSourceCombo();
    refreshCurrentValueLabel();
    refreshPreview();
}

void NumberingSettingsDialog::reloadPendingConfigFromObject(quint64 id)
{
    if (!m_document || id == 0)
        return;
    // If the object is gone or has no numbering, m_pending keeps its last values.
    if (const NumberingConfig* config = NumberedObjects::configOf(m_document->findById(id)))
        m_pending = *config;
}

// What the question promises must hold for the dialog's source: counters
// and a file's rows are put back by Ctrl+Z, a device or a peer that was
// restarted is not.
QString NumberingSettingsDialog::resetConsequences(const NumberingConfig& f) const
{
    // Null stands for per-object counting and for a source the pool lacks. The tests follow the
    // order in which onReset() acts: move the counter, go back to the file's first row, restart.
    // Change one of the two methods and the other has to follow, or the question promises the
    // wrong thing.
    const std::shared_ptr<INumberSource> source =
        cfgUsesPerObjectCounter(f) ? nullptr : pool()->getSource(f.sourceLogicalId);
    if (!source || CounterPositionCommand::movable(f.sourceLogicalId))
        return tr("\n\n复位后：\n · 对象文本立即变为起始值对应的内容\n · 下一次打标从起始值开始\n\n此操作可撤销（Ctrl+Z）。");
    const QString name = source->displayName();
    if (SourceRestartCommand::rewindable(f.sourceLogicalId))
        return tr("\n\n复位后：\n · 数据源「%1」从文件的第一行重新读取\n · 对象文本立即变为第一行对应的内容\n"
                  " · 下一次打标从第一行开始\n\n此操作可撤销（Ctrl+Z）。")
            .arg(name);
    return tr("\n\n复位后：\n · 数据源「%1」重新启动，已收到但尚未打标的数据将被丢弃\n"
              " · 对象文本立即变为数据源发来的下一个值\n · 下一次打标使用数据源发来的下一个值\n\n"
              "数据源的复位不能撤销：撤销（Ctrl+Z）只恢复对象的跳号设置。")
        .arg(name);
}

void NumberingSettingsDialog::onReset()
{
    if (!m_document || !m_document->executor())
        return;
    const QList<quint64> ids = targets();
    if (ids.isEmpty())
        return;
    if (!editsAllowed())
        return;
    Prompts& prompts = Prompts::instance();
    const QString question =
        (ids.size() >= 2 ? tr("确定复位 %1 个对象的当前值吗？").arg(ids.size()) : tr("确定复位当前值吗？"))
        + resetConsequences(buildConfigFromFields());
    if (prompts.question(this, tr("复位当前值"), question) != QMessageBox::Yes)
        return;
    // Reset takes the fields as they stand, with edits not applied yet, and writes the whole
    // configuration to each target, not just the position.
    const NumberingConfig f = buildConfigFromFields();
    if (!checkValid(f))
        return;
    const bool own = cfgUsesPerObjectCounter(f);
    CommandExecutor* executor = m_document->executor();
    executor->beginMacro(ids.size() >= 2 ? tr("复位跳号（%n 个对象）", nullptr, int(ids.size())) : tr("复位跳号"));
    // Objects that share the source take its values one after another, so
    // their texts are written once every target is set.
    bool showShared = false;
    QStringList moved;
    for (quint64 id : ids) {
        if (!NumberedObjects::configOf(m_document->findById(id)))
            continue;
        NumberingConfig r = f;
        // Drops the position that came from m_pending. The per-object branch then sets its own
        // through atStartValue(), while on the shared path it stays cleared.
        r.currentValue = 0;
        r.currentValueSet = false;
        if (own) {
            // The start value is passed in directly, so the text does not depend on the position:
            // start 1 with SN-{n:03d} gives SN-001.
            const QString text = Numbering::formatText(r, f.startValue, {});
            r = Numbering::atStartValue(r);
            // A target with numbering switched off gets its position reset but keeps its text.
            if (r.enabled)
                writeText(id, text);
        } else {
            const std::shared_ptr<INumberSource> source = pool()->getSource(r.sourceLogicalId);
            // A counter that keeps its own position moves back as a step of
            // the reset (saved at once), so Ctrl+Z takes the reset back.
            // A file source goes back to its first row as a step too. A
            // device or peer is restarted once, whatever the targets.
            if (!moved.contains(r.sourceLogicalId)) {
                // Noted before the attempt, so a source that fails is not tried again for the next
                // target. restart() is the last resort: it runs when both commands return false
                // and the source exists.
                moved.append(r.sourceLogicalId);
                if (!executor->moveCounter(r.sourceLogicalId, r.startValue)
                    && !executor->restartLineSource(r.sourceLogicalId) && source)
                    source->restart();
            }
            // One enabled target is enough. If numbering is off, the source is still moved back,
            // but no texts are written.
            showShared = showShared || r.enabled;
        }
        executor->setNumberingConfig(id, r);
    }
    // Every target names the dialog's source. One missing, stopped or
    // failing (a file gone, say) shows its error text, as any next text.
    if (showShared)
        NumberingRound::showNextTexts(m_document, NumberingRound::sourceKey(f.sourceLogicalId), true);
    // The shared texts are written before the macro closes, so they belong to the same undo step
    // as the configurations.
    executor->endMacro();
    reloadPendingConfigFromObject(ids.first());
    refreshCurrentValueLabel();
    refreshPreview();
}

// ---- help ---------------------------------------------------------------------------------

void NumberingSettingsDialog::onHelp()
{
    // The data folder stands in for the executable's folder (see AppPaths).
    const QString base = AppPaths::dataDir();
    const QStringList roots = {base, base + QStringLiteral("/doc"), base + QStringLiteral("/../doc"),
                               base + QStringLiteral("/../TARVEX/doc")};
    const QString path = HelpResolver::findManual(QString::fromLatin1(kManualFile), roots);
    Prompts& prompts = Prompts::instance();
    if (path.isEmpty()) {
        prompts.information(this, tr("帮助"),
                            tr("未找到帮助文件（numbering_manual.html）。\n\n该文件应位于软件安装目录下，请联系管理员。"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.warning(this, tr("帮助"), tr("无法读取帮助文件：\n%1").arg(path));
        return;
    }
    // Lives on the stack, so the window and its child widgets go when the method returns;
    // runDialog() has to be finished by then.
    QDialog help(this);
    help.setWindowTitle(tr("跳号功能使用说明"));
    help.resize(960, 720);
    help.setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(&help);
    auto* browser = new QTextBrowser(&help);
    browser->setOpenExternalLinks(true);
    browser->setStyleSheet(QStringLiteral("QTextBrowser { background:#ffffff; border:1px solid #e1e4e8; }"));
    // The whole file is read here and taken as UTF-8, before the window is shown.
    browser->setHtml(QString::fromUtf8(file.readAll()));
    layout->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
    QPushButton* inBrowser = buttons->addButton(tr("用浏览器打开"), QDialogButtonBox::ActionRole);
    // path is captured by value. The external browser opens the file itself, not the text loaded
    // above.
    connect(inBrowser, &QPushButton::clicked, &help, [path] { Prompts::instance().openUrl(QUrl::fromLocalFile(path)); });
    // The Close button has the reject role, so it reports through rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
    layout->addWidget(buttons);
    prompts.runDialog(&help);
}
