/*
 * Asks how a parsed drawing should be brought into the document, and offers only the questions
 * that the drawing raises. The constructor reads the geometry's counts, layers, fonts and fills to
 * decide which groups and notes to create and which choices to preselect. The import mode governs
 * the rest: updateGroups() enables the circle and layer groups to match it, and the getters test
 * it again when the caller collects the answers. The help button looks up a manual by a name
 * derived from the format.
 */
#include "import/cadimportdialog.h"

#include "canvas/prompts.h"
#include "platform/apppaths.h"
#include "settings/helpresolver.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kInfoStyle = "color: #0f4c81;background: #f0f9ff;border-left: 3px solid #0ea5e9;"
                               "border-radius: 6px;padding: 8px 12px;font-size: 12px;";
const char* const kNoteStyle = "color: #94a3b8; font-size: 11px;";
const char* const kTextNoteStyle = "color: #78350f;background: #fffbeb;border-left: 3px solid #f59e0b;"
                                   "border-radius: 6px;padding: 8px 12px;font-size: 12px;";
const char* const kFontWarningStyle = "color:#7f1d1d;background:#fef2f2;border-left:3px solid #ef4444;"
                                      "border-radius:6px;padding:8px 12px;font-size:12px;";
const char* const kBlockStyle = "color: #1e3a8a;background: #eff6ff;border-left: 3px solid #3b82f6;"
                                "border-radius: 6px;padding: 8px 12px;font-size: 12px;";
const char* const kFillWarningStyle = "color: #7f1d1d;background: #fef2f2;border-left: 3px solid #ef4444;"
                                      "border-radius: 6px;padding: 8px 12px;font-size: 12px;";
const char* const kHintStyle = "color:#92400e;background:#fffbeb;border-left:3px solid #f59e0b;"
                               "border-radius:6px;padding:6px 10px;font-size:11px;";

// File and font names come from the file: never let a label read them as HTML.
QLabel* plainLabel(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

// Lists each family once, in the order of first use, so the warning does not repeat a font for
// every text. Barcodes and texts without a family name are skipped, as there is no font to report
// for them.
QStringList missingFamilies(const ImportGeometry& geometry)
{
    QStringList missing;
    for (const ImportGeometry::TextElement& t : geometry.texts) {
        if (t.barcodeSym >= 0 || t.fontFamily.trimmed().isEmpty())
            continue;
        if (!GeometryImporter::isFontAvailable(t.fontFamily) && !missing.contains(t.fontFamily))
            missing.append(t.fontFamily);
    }
    return missing;
}

// A fill counts only if it has a type and a spacing above 1e-6. The constructor uses the answer to
// preselect separate objects, the mode in which fill parameters are kept.
bool anyHatch(const ImportGeometry& geometry)
{
    return std::any_of(geometry.elements.cbegin(), geometry.elements.cend(), [](const ImportGeometry::Element& e) {
        return std::any_of(e.fills.cbegin(), e.fills.cend(),
                           [](const FillParams& f) { return f.type != FillParams::None && f.spacing > 1e-6; });
    });
}

// The plotter reader counts line commands, a stroke of many segments once per
// segment; its strokes are its elements other than the circles.
int polylinesOf(const ImportGeometry& geometry)
{
    // Twelve elements with three circles give nine strokes. The lower bound of 0 covers a circle
    // count larger than the number of elements.
    if (geometry.format == QLatin1String("PLT"))
        return std::max(0, int(geometry.elements.size()) - geometry.circleCount);
    return geometry.polylineCount;
}

} // namespace

CadImportDialog::CadImportDialog(const QString& formatName, const QString& filePath, const ImportGeometry& geometry,
                                 QWidget* parent)
    : QDialog(parent)
    , m_format(formatName)
    , m_manualName(manualNameFor(formatName))
{
    // Compared in upper case, so the spelling of the format name does not matter. The flag selects
    // the pen wording, the preselected layer mapping, the text note and the initial mode.
    const bool ezd = formatName.toUpper() == QLatin1String("EZD");
    setWindowTitle(tr("导入 %1").arg(formatName));
    setMinimumWidth(540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    layout->addWidget(plainLabel(tr("文件：%1").arg(QFileInfo(filePath).fileName()),
                                 "color: #475569; font-size: 12px;", this));

    QStringList counts;
    // Kinds that do not occur are left out, and if none occurs the whole summary line is dropped.
    const auto addCount = [&counts](int n, const QString& text) {
        if (n > 0)
            counts << text.arg(n);
    };
    addCount(polylinesOf(geometry), tr("%1 段折线"));
    addCount(geometry.circleCount, tr("%1 个圆"));
    addCount(geometry.arcCount, tr("%1 个圆弧"));
    addCount(geometry.textCount, tr("%1 段文字"));
    addCount(geometry.blockCount, tr("%1 个块"));
    addCount(geometry.fillCount, tr("%1 个填充"));
    if (!counts.isEmpty())
        layout->addWidget(plainLabel(tr("包含：%1").arg(counts.join(tr("、"))), kInfoStyle, this));

    // Radio buttons with the same parent exclude one another, so each question has its own group
    // box as parent. Under one shared parent, picking a circle option would clear the import mode.
    auto* modeGroup = new QGroupBox(tr("导入模式"), this);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    m_wholeRadio = new QRadioButton(tr("整体为一个对象（推荐）"), modeGroup);
    m_wholeRadio->setToolTip(tr("所有图形合并为一个对象\n移动/旋转/缩放整体操作，对象列表最干净"));
    m_perLayerRadio = new QRadioButton(tr("每个图层一个对象"), modeGroup);
    m_perLayerRadio->setToolTip(tr("按源文件的图层分组\n同一图层的所有图形 → 1 个对象\n适合按图层分配不同激光参数"));
    m_perShapeRadio = new QRadioButton(tr("每段独立对象"), modeGroup);
    m_perShapeRadio->setToolTip(
        tr("每个图形元素为一个独立对象\n适合需要单独编辑每段图形\n（填充参数只在“每个对象独立”模式下保留）"));
    modeLayout->addWidget(m_wholeRadio);
    modeLayout->addWidget(m_perLayerRadio);
    modeLayout->addWidget(m_perShapeRadio);
    layout->addWidget(modeGroup);

    // Created only when there are circles, so circleAsEllipse() tests the group before it touches
    // these buttons.
    if (geometry.circleCount > 0) {
        m_circleGroup = new QGroupBox(tr("圆处理"), this);
        auto* circleLayout = new QVBoxLayout(m_circleGroup);
        circleLayout->addWidget(plainLabel(tr("仅在「每段独立对象」模式下生效"), kNoteStyle, m_circleGroup));
        m_trueCircleRadio = new QRadioButton(tr("圆作为真圆导入（可拖半径）"), m_circleGroup);
        m_polylineCircleRadio = new QRadioButton(tr("圆离散为折线"), m_circleGroup);
        m_trueCircleRadio->setChecked(true);
        circleLayout->addWidget(m_trueCircleRadio);
        circleLayout->addWidget(m_polylineCircleRadio);
        layout->addWidget(m_circleGroup);
    }

    const QStringList& layers = geometry.layerNames;
    // With a single layer there is nothing to distribute, so the group is not created and
    // mapLayerToLayer() answers false.
    if (layers.size() > 1) {
        m_layerGroup = new QGroupBox(tr("图层映射"), this);
        auto* layerLayout = new QVBoxLayout(m_layerGroup);
        // At most five names are spelled out: seven layers show the first five and an ellipsis,
        // while the count in front still says 7.
        QString names = layers.mid(0, 5).join(tr("、"));
        if (layers.size() > 5)
            names += QStringLiteral("…");
        // The count is filled in before the names. The names come from the file and may contain a
        // percent sign followed by a digit, which a later arg() call would take for a place
        // marker.
        layerLayout->addWidget(
            plainLabel(tr("本文件含 %1 个图层：%2").arg(layers.size()).arg(names), kNoteStyle, m_layerGroup));
        m_currentLayerRadio = new QRadioButton(tr("全部归入当前活动层"), m_layerGroup);
        // Both branches create the mapping button, with different wording and a different default:
        // pens map to layers from the start, while other formats begin with everything on the
        // current layer.
        if (ezd) {
            m_layerMapRadio = new QRadioButton(tr("按笔号分层（笔号 = 层号）"), m_layerGroup);
            m_layerMapRadio->setToolTip(
                tr("每个笔号对应一个层：\n笔号 0 → 层 0，笔号 2 → 层 2 …\n外轮廓、填充都按笔号还原"));
            m_layerMapRadio->setChecked(true);
        } else {
            m_layerMapRadio =
                new QRadioButton(tr("按图层出现顺序分层（第 1 个图层 → 层 0，第 2 个 → 层 1，…）"), m_layerGroup);
            m_layerMapRadio->setToolTip(
                tr("第 1 个出现的图层 → 层 0\n第 2 个出现的图层 → 层 1\n以此类推，最多 256 个图层"));
            m_currentLayerRadio->setChecked(true);
        }
        layerLayout->addWidget(m_currentLayerRadio);
        layerLayout->addWidget(m_layerMapRadio);
        layout->addWidget(m_layerGroup);
    }

    if (geometry.textCount > 0) {
        const QStringList missing = missingFamilies(geometry);
        // The checkbox exists only when a font is missing; substituteMissingFont() relies on that
        // and tests the pointer.
        if (!missing.isEmpty()) {
            m_substituteFontCheck = new QCheckBox(tr("字体缺失时使用替代字体（保留可编辑文字）"), this);
            m_substituteFontCheck->setChecked(true);
            layout->addWidget(m_substituteFontCheck);
        }
        layout->addWidget(plainLabel(ezd ? tr("ℹ 文字将作为可编辑文字对象导入") : tr("ℹ 文字已离散为线段，导入后不可编辑内容。"),
                                     kTextNoteStyle, this));
        if (!missing.isEmpty()) {
            layout->addWidget(plainLabel(tr("⚠ 以下字体未安装：%1\n这些文字将按轮廓曲线导入（不可编辑）；安装字体后可恢复可编辑文字。")
                                             .arg(missing.join(tr("、"))),
                                         kFontWarningStyle, this));
        }
    }
    if (geometry.blockCount > 0)
        layout->addWidget(plainLabel(tr("ℹ 块引用已展开为图形。"), kBlockStyle, this));
    if (geometry.fillCount > 0) {
        layout->addWidget(plainLabel(tr("⚠ 本文件含 %1 个填充区域，已按边界轮廓导入，填充图案未导入。\n"
                                        "如需填充，请在导入的轮廓上启用 TARVEX 填充。")
                                         .arg(geometry.fillCount),
                                     kFillWarningStyle, this));
    }
    layout->addWidget(plainLabel(tr("提示：部分导入图档可能丢失图元，请详细核对。"), kHintStyle, this));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    auto* help = new QPushButton(tr("? 帮助"), this);
    help->setMinimumSize(80, 28);
    help->setToolTip(tr("打开 %1 导入使用手册").arg(formatName));
    connect(help, &QPushButton::clicked, this, &CadImportDialog::onHelpClicked);
    bottom->addWidget(help);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Connected after the optional groups are built, because the handler enables or disables them.
    // A change of mode toggles two buttons, one off and one on, and reacting only to the one
    // switched on updates the groups once. An EZD drawing, or one with a real hatch, starts with
    // separate objects, others with a single object.
    for (QRadioButton* radio : {m_wholeRadio, m_perLayerRadio, m_perShapeRadio}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                updateGroups();
        });
    }
    (ezd || anyHatch(geometry) ? m_perShapeRadio : m_wholeRadio)->setChecked(true);
    updateGroups();
}

// Circle handling matters only for separate objects, layer mapping for separate objects and for
// one object per layer. Disabling a group leaves its radio buttons checked, which is why the
// getters cannot rely on isChecked() of those buttons alone.
void CadImportDialog::updateGroups()
{
    if (m_circleGroup)
        m_circleGroup->setEnabled(m_perShapeRadio->isChecked());
    if (m_layerGroup)
        m_layerGroup->setEnabled(m_perShapeRadio->isChecked() || m_perLayerRadio->isChecked());
}

ImportOptions::Mode CadImportDialog::mode() const
{
    if (m_perShapeRadio->isChecked())
        return ImportOptions::PerElement;
    if (m_perLayerRadio->isChecked())
        return ImportOptions::PerLayer;
    // The remaining case is the single object, so the whole-drawing button need not be asked.
    return ImportOptions::OneObject;
}

bool CadImportDialog::substituteMissingFont() const
{
    return m_substituteFontCheck && m_substituteFontCheck->isChecked();
}

bool CadImportDialog::circleAsEllipse() const
{
    // The group is tested first, since its buttons exist only along with it. The true circle
    // option stays checked when the mode changes to a single object, so without the mode test it
    // would still be reported.
    return m_circleGroup && m_perShapeRadio->isChecked() && m_trueCircleRadio->isChecked();
}

// For an EZD drawing with several layers this is true at first, as separate objects and pen
// mapping are both preselected. Switching to a single object makes it false although the mapping
// button stays checked.
bool CadImportDialog::mapLayerToLayer() const
{
    return m_layerGroup && (m_perShapeRadio->isChecked() || m_perLayerRadio->isChecked())
        && m_layerMapRadio->isChecked();
}

// Depends on nothing but its argument, so the constructor can call it while the members are still
// being initialised. The three plotter names share one manual, DXF gives dxf_import_manual.html,
// and a format not listed, EZD among them, gets the general one.
QString CadImportDialog::manualNameFor(const QString& formatName)
{
    const QString f = formatName.toUpper();
    if (f == QLatin1String("PLT") || f == QLatin1String("HPGL") || f == QLatin1String("HGL"))
        return QStringLiteral("plt_import_manual.html");
    if (f == QLatin1String("DXF") || f == QLatin1String("DWG") || f == QLatin1String("SVG")
        || f == QLatin1String("GBR") || f == QLatin1String("DST"))
        return f.toLower() + QStringLiteral("_import_manual.html");
    return QStringLiteral("cad_import_manual.html");
}

void CadImportDialog::onHelpClicked()
{
    const QString appDir = AppPaths::dataDir();
    const QString path = HelpResolver::findManual(m_manualName, {appDir});
    Prompts& prompts = Prompts::instance();
    // An empty path means that no manual was found; the message then names the expected place.
    // Passing both texts to a single arg() call fills the markers in one pass, so a percent sign
    // in the directory is not taken for a marker.
    if (path.isEmpty()) {
        prompts.information(this, tr("帮助"),
                            tr("未找到帮助文档：\n%1\n\n请确认安装目录下存在 %2。")
                                .arg(appDir + QLatin1Char('/') + m_manualName, m_manualName));
        return;
    }
    // Finding the file does not mean that it can be shown, so a failure to open it gets its own
    // message with the full path.
    if (!prompts.openUrl(QUrl::fromLocalFile(path)))
        prompts.warning(this, tr("帮助"), tr("无法打开帮助文档：\n%1").arg(path));
}
