/*
 * Edits the content, type and sizes of a barcode and shows a readout and a preview of the result.
 * The constructors build the same form, fill it if values were given and then run refreshAll,
 * which brings enabled states, readout and picture in line. Size and mode changes pass through
 * updateModuleInfo, which derives one size from another and writes it back without signals, and
 * through updatePreview, which draws from the boxes. The widgets themselves hold the values; the
 * getters read them and values() packs them for the caller, while a barcode passed in is not
 * modified.
 */
#include "dialogs/objects/barcodedialog.h"

#include "canvas/prompts.h"
#include "dialogs/objects/manualwindow.h"
#include "objects/markbarcode.h"
#include "settings/helpresolver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultSymbology = 58; // QR Code
constexpr int kFirstId = 1;
constexpr int kLastId = 200;
// With the label fixed at 300 by 200 px, these limits leave 8 px on each side of a picture that
// fills them.
constexpr int kPreviewWidth = 284;
constexpr int kPreview2DHeight = 184;
constexpr int kPreview1DMaxBars = 144;
constexpr double kPreviewPxPerMM = 12.0;
constexpr double kPreviewFallbackHeightFactor = 0.6;
// Both the box range and the clamps in updateModuleInfo use these bounds, so a derived X fits the
// box it is written to.
constexpr double kModuleMin = 0.05;
constexpr double kModuleMax = 5.0;
constexpr double kTotalWidthMin = 5.0;
constexpr double kTotalWidthMax = 300.0;
// Below these module sizes in mm the readout turns red; the 2D limit is twice the 1D limit.
constexpr double kSmall2DModule = 0.2;
constexpr double kNarrow1DModule = 0.1;
const char* const kManualFile = "barcode_manual.html";

const QString kStyleGood = QStringLiteral("color: #2e7d32; padding-left: 8px;");
const QString kStyleBad = QStringLiteral("color: #d32f2f; padding-left: 8px; font-weight: bold;");
const QString kStylePlain = QStringLiteral("color: #666; padding-left: 8px;");

QString friendlyName(int id, const QString& fallback)
{
    static const QHash<int, QString> kMap = {
        {55, QStringLiteral("PDF417")}, {56, QStringLiteral("Compact PDF417")},
        {57, QStringLiteral("MaxiCode")}, {58, QStringLiteral("QR Code")},
        {71, QStringLiteral("Data Matrix")}, {84, QStringLiteral("MicroPDF417")},
        {92, QStringLiteral("Aztec")}, {97, QStringLiteral("Micro QR")},
        {115, QStringLiteral("DotCode")}, {116, QStringLiteral("Han Xin")},
        {119, QStringLiteral("Mailmark 2D")}, {141, QStringLiteral("Code One")},
        {142, QStringLiteral("Grid Matrix")}, {143, QStringLiteral("UPNQR")},
        {144, QStringLiteral("Ultracode")}, {145, QStringLiteral("RMQR")},
        {1, QStringLiteral("Code 11")}, {2, QStringLiteral("Standard 2 of 5")},
        {3, QStringLiteral("Interleaved 2 of 5")}, {4, QStringLiteral("IATA 2 of 5")},
        {6, QStringLiteral("Data Logic 2 of 5")}, {7, QStringLiteral("Industrial 2 of 5")},
        {8, QStringLiteral("Code 39")}, {9, QStringLiteral("Extended Code 39")},
        {10, QStringLiteral("EAN-8")}, {15, QStringLiteral("EAN-13")},
        {16, QStringLiteral("GS1-128")}, {18, QStringLiteral("Codabar")},
        {20, QStringLiteral("Code 128")}, {21, QStringLiteral("Deutsche Post Leitcode")},
        {22, QStringLiteral("Deutsche Post Identcode")}, {23, QStringLiteral("Code 16K")},
        {24, QStringLiteral("Code 49")}, {25, QStringLiteral("Code 93")},
        {28, QStringLiteral("Flattermarken")}, {29, QStringLiteral("GS1 DataBar Omnidirectional")},
        {30, QStringLiteral("GS1 DataBar Limited")}, {31, QStringLiteral("GS1 DataBar Expanded")},
        {32, QStringLiteral("Telepen")}, {34, QStringLiteral("UPC-A")},
        {37, QStringLiteral("UPC-E")}, {40, QStringLiteral("POSTNET")},
        {47, QStringLiteral("MSI Plessey")}, {49, QStringLiteral("FIM")},
        {50, QStringLiteral("LOGMARS")}, {51, QStringLiteral("Pharmacode")},
        {52, QStringLiteral("Pharmazentralnummer")}, {53, QStringLiteral("Two-track Pharmacode")},
        {54, QStringLiteral("CEPNet")}, {70, QStringLiteral("Royal Mail 4-State")},
        {73, QStringLiteral("VIN")}, {77, QStringLiteral("Korea Post")},
        {80, QStringLiteral("GS1 DataBar Stacked")}, {81, QStringLiteral("GS1 DataBar Expanded Stacked")},
        {86, QStringLiteral("Plessey")}, {87, QStringLiteral("Telepen Numeric")},
        {89, QStringLiteral("ITF-14")}, {93, QStringLiteral("DAFT Code")},
        {96, QStringLiteral("DPD Code")}, {140, QStringLiteral("Channel Code")},
        {146, QStringLiteral("BC412")},
    };
    return kMap.value(id, fallback);
}

// The name under which a symbology is listed: the library's constant name
// without its prefix, through the friendly table. The library in use may
// encode a number it does not name (EAN-8 and EAN-13 go through one EAN
// number in older releases); those are listed when the table names them.
QString listedName(int id)
{
    QString name = BarcodeGenerator::libraryName(id);
    if (name.isEmpty()) {
        // An empty fallback marks ids that the table does not know either; the empty result makes
        // populateSymbologies skip them.
        const QString known = friendlyName(id, QString());
        return BarcodeGenerator::isSymbologyAvailable(id) ? known : QString();
    }
    // The prefix has 8 characters, so BARCODE_ABC would become ABC; this shortened name is shown
    // when the table has no entry.
    if (name.startsWith(QLatin1String("BARCODE_")))
        name.remove(0, 8);
    return friendlyName(id, name);
}

// A group title in the list. Without flags it cannot be picked, and as it carries no id under
// Qt::UserRole, symbology() reads it as 0.
QStandardItem* headerItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::NoItemFlags);
    QFont font = item->font();
    font.setWeight(QFont::Bold);
    item->setFont(font);
    return item;
}

// Takes one unit off the size but does not go below the minimum. Qt sets a font by points or by
// pixels and reports -1 for the other, so the sign tells which branch applies. With a minimum of
// 7.5, 9 pt gives 8 and 8 pt gives 7.5.
QFont smallerFont(QFont font, double minPoint, int minPixel)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(minPoint, font.pointSizeF() - 1.0));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(minPixel, font.pixelSize() - 1));
    return font;
}

QLabel* makeInfoLabel(QWidget* parent, const QFont& dialogFont)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #2e7d32; padding-left: 4px;"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setFont(smallerFont(dialogFont, 7.0, 9));
    return label;
}

QDoubleSpinBox* makeDoubleSpin(QWidget* parent, double min, double max, double step, int decimals,
                               const QString& suffix, double value)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setValue(value);
    // valueChanged comes when the entry is finished, not per keystroke: typing 15 does not first
    // run the slots, and with them the generator, for 1.
    spin->setKeyboardTracking(false);
    return spin;
}

// Writes a derived value back without running the box's slots again.
void setSilently(QDoubleSpinBox* spin, double value)
{
    // The earlier block state is put back, so a caller that had already blocked the box keeps it
    // blocked. As no slot runs, callers must bring dependent labels and the preview up to date
    // themselves.
    const bool was = spin->blockSignals(true);
    spin->setValue(value);
    spin->blockSignals(was);
}

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

} // namespace

BarcodeDialog::BarcodeDialog(QWidget* parent)
    : QDialog(parent)
{
    setupUi();
    refreshAll();
}

// A null barcode leaves the defaults of a new code. The widgets must exist before fillFrom writes
// to them, and refreshAll comes last because enabled states and derived sizes depend on the filled
// values.
BarcodeDialog::BarcodeDialog(const MarkBarcode* barcode, QWidget* parent)
    : QDialog(parent)
{
    setupUi();
    if (barcode)
        fillFrom(BarcodeEditValues::of(*barcode));
    refreshAll();
}

BarcodeDialog::BarcodeDialog(const BarcodeEditValues& values, QWidget* parent)
    : QDialog(parent)
{
    setupUi();
    fillFrom(values);
    refreshAll();
}

BarcodeDialog::~BarcodeDialog() = default;

// The order counts. syncDotOptionsEnabled may put the dot style back to square, which the metrics
// read, and updateModuleInfo may derive the module width from which updatePreview takes the
// proportions of a 1D code.
void BarcodeDialog::refreshAll()
{
    syncDotOptionsEnabled();
    syncHrtOptionsEnabled();
    updateModuleInfo();
    updatePreview();
}

// ---- getters ----------------------------------------------------------------------

QString BarcodeDialog::text() const { return m_contentEdit->text(); }

// 0 stands for no type: a header row or an empty selection has no data under Qt::UserRole.
int BarcodeDialog::symbology() const
{
    const QVariant data = m_symbologyCombo->currentData(Qt::UserRole);
    return data.isValid() ? data.toInt() : 0;
}

int BarcodeDialog::barcodeScale() const { return m_scaleSpin->value(); }
// The tick survives a switch to a 2D type, where its box is hidden, so the type has to be asked as
// well.
bool BarcodeDialog::zintHrt() const { return !isTwoD() && m_zintHrtCheck->isChecked(); }
bool BarcodeDialog::customHrt() const { return m_customHrtCheck->isChecked(); }
// Value 1 is the built-in text and value 2 the separate text object: both give 3, and a 2D code
// with both ticked gives 2.
int BarcodeDialog::hrtMode() const { return (zintHrt() ? 1 : 0) | (customHrt() ? 2 : 0); }
bool BarcodeDialog::isBitmap() const { return m_bitmapCheck->isChecked(); }
int BarcodeDialog::dotStyle() const { return m_dotStyleCombo->currentData().toInt(); }
double BarcodeDialog::dotSizePercent() const { return m_dotSizeSpin->value(); }
double BarcodeDialog::moduleWidthMM() const { return m_moduleWidthSpin->value(); }
double BarcodeDialog::barHeightMM() const { return m_barHeightSpin->value(); }
bool BarcodeDialog::oneDFixedWidth() const { return m_oneDFixedWidthCheck->isChecked(); }
double BarcodeDialog::oneDTotalWidthMM() const { return m_oneDTotalWidthSpin->value(); }
bool BarcodeDialog::twoDFixedLongSide() const { return m_twoDFixedLongSideCheck->isChecked(); }
double BarcodeDialog::twoDLongSideMM() const { return m_twoDLongSideSpin->value(); }
bool BarcodeDialog::hrtSmallText() const { return m_hrtSmallTextCheck->isChecked(); }
bool BarcodeDialog::hrtBoldText() const { return m_hrtBoldCheck->isChecked(); }
bool BarcodeDialog::hrtEanGuard() const { return m_hrtEanGuardCheck->isChecked(); }
double BarcodeDialog::hrtTextGap() const { return m_hrtTextGapSpin->value(); }

BarcodeHrtOptions BarcodeDialog::hrtOptions() const
{
    BarcodeHrtOptions o;
    o.show = zintHrt();
    o.smallText = hrtSmallText();
    o.boldText = hrtBoldText();
    o.eanGuard = hrtEanGuard();
    o.textGap = hrtTextGap();
    o.guardDescent = MarkBarcode::kGuardDescent;
    return o;
}

// Takes the boxes as they stand, even those disabled for the chosen type: a QR code still carries
// the bar height. Derived sizes are those last written back by updateModuleInfo.
BarcodeEditValues BarcodeDialog::values() const
{
    BarcodeEditValues v;
    v.text = text();
    v.symbology = symbology();
    v.scale = barcodeScale();
    v.showHrt = showHrt();
    v.isBitmap = isBitmap();
    v.dotStyle = dotStyle();
    v.dotSizePercent = dotSizePercent();
    v.moduleWidthMM = moduleWidthMM();
    v.barHeightMM = barHeightMM();
    v.oneDFixedWidth = oneDFixedWidth();
    v.oneDTotalWidthMM = oneDTotalWidthMM();
    v.twoDFixedLongSide = twoDFixedLongSide();
    v.longSideMM = twoDLongSideMM();
    v.hrtSmallText = hrtSmallText();
    v.hrtBoldText = hrtBoldText();
    v.hrtEanGuard = hrtEanGuard();
    v.hrtTextGap = hrtTextGap();
    v.hrtMode = hrtMode();
    return v;
}

bool BarcodeDialog::isTwoD() const
{
    return MarkBarcode::is2DSymbology(symbology());
}

// ---- set-up -------------------------------------------------------------------------

void BarcodeDialog::setupUi()
{
    setWindowTitle(tr("条码设置"));
    setMinimumSize(300, 200);
    setSizeGripEnabled(true);
    // Comes before the rows, since font() is read again below for the readout labels. A 9 pt font
    // becomes 8 pt here and 7 pt in those labels.
    setFont(smallerFont(font(), 7.5, 10));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(4, 4, 4, 4);
    mainLayout->setSpacing(4);

    // The form scrolls while the bottom bar stays outside it, so OK and Cancel remain in reach
    // when sizeWindow has to cut the window to the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(2);
    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setHorizontalSpacing(6);
    m_form->setVerticalSpacing(2);
    contentLayout->addLayout(m_form);

    m_symbologyCombo = new QComboBox(content);
    populateSymbologies();
    m_form->addRow(tr("类型："), m_symbologyCombo);

    m_contentEdit = new QLineEdit(content);
    m_contentEdit->setPlaceholderText(tr("请输入条码内容"));
    m_form->addRow(tr("内容："), m_contentEdit);

    m_scaleSpin = new QSpinBox(content);
    m_scaleSpin->setRange(1, 20);
    m_scaleSpin->setSingleStep(1);
    m_scaleSpin->setValue(2);
    m_scaleSpin->setKeyboardTracking(false);
    m_scaleSpin->setToolTip(tr("Zint 生成时的缩放系数（影响矢量精度）"));
    m_form->addRow(tr("缩放："), m_scaleSpin);

    m_dotStyleCombo = new QComboBox(content);
    m_dotStyleCombo->addItem(tr("方块 (Square)"), 0);
    m_dotStyleCombo->addItem(tr("圆点 (Dotty)"), 1);
    m_dotStyleCombo->setToolTip(tr("仅对二维码生效；圆点使用 Zint 的 --dotty 模式"));
    m_form->addRow(tr("点样式："), m_dotStyleCombo);

    m_dotSizeSpin = makeDoubleSpin(content, 10, 120, 5, 0, QStringLiteral(" %"), 80);
    m_dotSizeSpin->setToolTip(tr("圆点直径占模块宽度的百分比\n100% = 内切圆（相邻圆相切，不重叠）\n"
                                 ">100% 圆点重叠，可能影响打标质量与识别率\n默认 80%（与 Zint 默认一致）"));
    m_form->addRow(tr("点大小："), m_dotSizeSpin);

    auto* showRow = new QWidget(content);
    auto* showLayout = new QHBoxLayout(showRow);
    showLayout->setContentsMargins(0, 0, 0, 0);
    showLayout->setSpacing(10);
    m_zintHrtCheck = new QCheckBox(tr("Zint 内置 HRT"), showRow);
    m_zintHrtCheck->setToolTip(tr("由条码引擎在条码下方生成可读文字\n可调字号/粗细/EAN 静区标记/间距；与自定义文字可同时使用"));
    m_customHrtCheck = new QCheckBox(tr("自定义文字"), showRow);
    m_customHrtCheck->setToolTip(tr("在画布上生成一个独立文字对象（内容跟随条码，只读）\n"
                                    "可任意拖动、换字体、单独设层与打标顺序；删除条码时一并删除\n"
                                    "与 Zint 内置 HRT 可同时勾选"));
    m_bitmapCheck = new QCheckBox(tr("生成位图（否则为矢量路径）"), showRow);
    m_bitmapCheck->setToolTip(tr("矢量：打标时沿轮廓走，速度较快、精度高\n位图：按点阵采样打标，适合二维码扫描条带"));
    m_oneDFixedWidthCheck = new QCheckBox(tr("固定总宽 (自动计算X)"), showRow);
    m_oneDFixedWidthCheck->setToolTip(
        tr("开启后，条码总宽保持恒定，系统根据内容模块数自动计算单模块宽X\n"
           "内容变长时X变小，内容变短时X变大，总宽始终等于设定值\n关闭后由用户手动设置X，总宽随内容长度变化"));
    showLayout->addWidget(m_zintHrtCheck);
    showLayout->addWidget(m_customHrtCheck);
    showLayout->addWidget(m_bitmapCheck);
    showLayout->addWidget(m_oneDFixedWidthCheck);
    showLayout->addStretch();
    m_form->addRow(tr("显示："), showRow);

    // One widget holds the row so that setRowVisible can hide it together with its label.
    m_hrtOptionsRow = new QWidget(content);
    auto* hrtLayout = new QHBoxLayout(m_hrtOptionsRow);
    hrtLayout->setContentsMargins(0, 0, 0, 0);
    hrtLayout->setSpacing(8);
    m_hrtSmallTextCheck = new QCheckBox(tr("小号字"), m_hrtOptionsRow);
    m_hrtSmallTextCheck->setToolTip(tr("字号 7X→5X；EAN/UPC 10X→7X（位图/矢量均生效）"));
    m_hrtBoldCheck = new QCheckBox(tr("粗体"), m_hrtOptionsRow);
    m_hrtBoldCheck->setToolTip(tr("位图由 Zint 原生加粗；矢量由本程序加粗；EAN/UPC 不生效"));
    m_hrtEanGuardCheck = new QCheckBox(tr("EAN<>"), m_hrtOptionsRow);
    m_hrtEanGuardCheck->setToolTip(tr("仅 EAN/UPC：在静区显示 “<” “>” 标记"));
    m_hrtTextGapSpin = makeDoubleSpin(m_hrtOptionsRow, -5, 10, 0.5, 1, QStringLiteral(" X"), 1);
    m_hrtTextGapSpin->setMaximumWidth(90);
    m_hrtTextGapSpin->setToolTip(tr("条与字间距，单位 = 单模块宽 X；范围 -5 ~ 10，默认 1"));
    hrtLayout->addWidget(m_hrtSmallTextCheck);
    hrtLayout->addWidget(m_hrtBoldCheck);
    hrtLayout->addWidget(m_hrtEanGuardCheck);
    hrtLayout->addWidget(new QLabel(tr("间距"), m_hrtOptionsRow));
    hrtLayout->addWidget(m_hrtTextGapSpin);
    hrtLayout->addStretch();
    m_form->addRow(tr("HRT 选项："), m_hrtOptionsRow);

    const QFont dialogFont = font();
    auto* totalRow = new QWidget(content);
    auto* totalLayout = new QHBoxLayout(totalRow);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    totalLayout->setSpacing(6);
    m_oneDTotalWidthSpin = makeDoubleSpin(totalRow, kTotalWidthMin, kTotalWidthMax, 5, 2,
                                          QStringLiteral(" mm"), 30);
    m_oneDTotalWidthSpin->setToolTip(tr("条码总物理宽度（含静区），开启固定总宽模式时生效"));
    m_moduleInfoLabel = makeInfoLabel(totalRow, dialogFont);
    totalLayout->addWidget(m_oneDTotalWidthSpin, 1);
    totalLayout->addWidget(m_moduleInfoLabel, 1);
    m_form->addRow(tr("总宽："), totalRow);

    m_moduleWidthSpin = makeDoubleSpin(content, kModuleMin, kModuleMax, 0.05, 3, QStringLiteral(" mm"), 0.25);
    m_moduleWidthSpin->setToolTip(
        tr("单个模块（最窄的条/空）的物理宽度，不是条码总宽！\n\n总宽 = 模块数 × 单模块宽\n"
           "模块数由内容和条码类型决定（如 Code128 80 字符约 500 个模块）\n\n"
           "扫码枪按此宽度识别，工业常用 0.25mm（10 mil）\n开启固定总宽后此项自动计算，不可手动修改"));
    m_form->addRow(tr("单模块宽 (X)："), m_moduleWidthSpin);

    auto* barRow = new QWidget(content);
    auto* barLayout = new QHBoxLayout(barRow);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(6);
    m_barHeightSpin = makeDoubleSpin(barRow, 1, 50, 1, 2, QStringLiteral(" mm"), 10);
    m_barHeightSpin->setToolTip(tr("一维条码的物理条高（垂直方向），与内容长度无关。\n"
                                   "改此项只改条高，总宽由模块数 × 单模块宽决定。\n"
                                   "二维条码不使用此值，控件会被自动禁用。\n默认 10mm。"));
    m_barInfoLabel = makeInfoLabel(barRow, dialogFont);
    barLayout->addWidget(m_barHeightSpin, 1);
    barLayout->addWidget(m_barInfoLabel, 1);
    m_form->addRow(tr("条高 (H)："), barRow);

    auto* longRow = new QWidget(content);
    auto* longLayout = new QHBoxLayout(longRow);
    longLayout->setContentsMargins(0, 0, 0, 0);
    longLayout->setSpacing(10);
    m_twoDFixedLongSideCheck = new QCheckBox(tr("固定长边"), longRow);
    // A new 2D code thus starts from the 20 mm long side set below and derives X from it; 25
    // modules give 0.8 mm.
    m_twoDFixedLongSideCheck->setChecked(true);
    m_twoDFixedLongSideCheck->setToolTip(
        tr("开启后二维码长边固定为设定值（矢量/位图均生效），模块尺寸自动按内容反算；"
           "关闭后可直接设置单模块尺寸，长边自动按模块数 × 模块尺寸计算，矢量/位图尺寸一致。\n"
           "两种模式都不会出现切换位图/矢量时外框跳变的问题。"));
    m_twoDLongSideSpin = makeDoubleSpin(longRow, 1, 200, 1, 2, QStringLiteral(" mm"), 20);
    m_twoDLongSideSpin->setToolTip(tr("二维码长边物理尺寸（mm）；短边按模块比例自动计算"));
    m_twoDInfoLabel = makeInfoLabel(longRow, dialogFont);
    longLayout->addWidget(m_twoDFixedLongSideCheck);
    longLayout->addWidget(m_twoDLongSideSpin, 1);
    longLayout->addWidget(m_twoDInfoLabel, 1);
    longLayout->addStretch(0);
    m_form->addRow(tr("长边："), longRow);

    m_previewLabel = new QLabel(content);
    // A fixed size keeps the layout still while pictures and messages of different sizes
    // alternate.
    m_previewLabel->setFixedSize(300, 200);
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_previewLabel->setStyleSheet(QStringLiteral("border: 1px solid #bbb; background: #fafafa; border-radius: 4px;"));
    contentLayout->addWidget(m_previewLabel, 0, Qt::AlignHCenter);

    scroll->setWidget(content);
    mainLayout->addWidget(scroll, 1);

    auto* bottomBar = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottomBar);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(8);
    m_helpButton = new QPushButton(tr("帮助"), bottomBar);
    // Keeps Help from turning into the button that Enter presses.
    m_helpButton->setAutoDefault(false);
    m_helpButton->setToolTip(tr("打开条码手册（barcode_manual.html）"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, bottomBar);
    bottomLayout->addWidget(m_helpButton, 0, Qt::AlignLeft);
    bottomLayout->addStretch();
    bottomLayout->addWidget(buttons, 0, Qt::AlignRight);
    mainLayout->addWidget(bottomBar);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected after the whole form exists: the slots read widgets from many rows, and a value
    // set during construction would reach pointers not yet assigned.
    connect(m_symbologyCombo, &QComboBox::currentIndexChanged, this, &BarcodeDialog::onSymbologyChanged);
    connect(m_symbologyCombo, &QComboBox::currentIndexChanged, this, &BarcodeDialog::updatePreview);
    connect(m_contentEdit, &QLineEdit::textChanged, this, &BarcodeDialog::updatePreview);
    connect(m_scaleSpin, &QSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_zintHrtCheck, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
    connect(m_zintHrtCheck, &QCheckBox::toggled, this, &BarcodeDialog::syncHrtOptionsEnabled);
    connect(m_bitmapCheck, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
    connect(m_dotStyleCombo, &QComboBox::currentIndexChanged, this, &BarcodeDialog::onDotStyleChanged);
    connect(m_dotStyleCombo, &QComboBox::currentIndexChanged, this, &BarcodeDialog::updatePreview);
    connect(m_dotSizeSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_moduleWidthSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_moduleWidthSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updateModuleInfo);
    connect(m_barHeightSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_barHeightSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updateModuleInfo);
    // Slots run in the order of their connection. The fixed-width tick and the total-width box
    // therefore derive X before the preview is drawn from it.
    connect(m_oneDFixedWidthCheck, &QCheckBox::toggled, this, &BarcodeDialog::onOneDModeChanged);
    connect(m_oneDFixedWidthCheck, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
    connect(m_oneDTotalWidthSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updateModuleInfo);
    connect(m_oneDTotalWidthSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    for (QCheckBox* box : {m_customHrtCheck, m_hrtSmallTextCheck, m_hrtBoldCheck, m_hrtEanGuardCheck})
        connect(box, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
    connect(m_hrtTextGapSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_twoDFixedLongSideCheck, &QCheckBox::toggled, this, &BarcodeDialog::onTwoDModeChanged);
    connect(m_twoDFixedLongSideCheck, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
    connect(m_twoDLongSideSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updatePreview);
    connect(m_twoDLongSideSpin, &QDoubleSpinBox::valueChanged, this, &BarcodeDialog::updateModuleInfo);
    connect(m_helpButton, &QPushButton::clicked, this, &BarcodeDialog::openManual);

    // Names for tests and style sheets.
    const std::pair<QObject*, const char*> names[] = {
        {m_symbologyCombo, "symbology"}, {m_contentEdit, "content"}, {m_scaleSpin, "scale"},
        {m_zintHrtCheck, "zintHrt"}, {m_customHrtCheck, "customHrt"}, {m_bitmapCheck, "bitmap"},
        {m_dotStyleCombo, "dotStyle"}, {m_dotSizeSpin, "dotSize"}, {m_previewLabel, "preview"},
        {m_oneDFixedWidthCheck, "fixedWidth"}, {m_oneDTotalWidthSpin, "totalWidth"},
        {m_moduleWidthSpin, "moduleWidth"}, {m_barHeightSpin, "barHeight"}, {m_barInfoLabel, "barInfo"},
        {m_moduleInfoLabel, "moduleInfo"}, {m_twoDFixedLongSideCheck, "fixedLongSide"},
        {m_twoDLongSideSpin, "longSide"}, {m_twoDInfoLabel, "twoDInfo"}, {m_helpButton, "help"},
        {m_hrtSmallTextCheck, "hrtSmall"}, {m_hrtBoldCheck, "hrtBold"}, {m_hrtEanGuardCheck, "hrtEanGuard"},
        {m_hrtTextGapSpin, "hrtTextGap"}, {m_hrtOptionsRow, "hrtOptions"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));

    // Settles which rows are hidden before sizeWindow measures the content.
    refreshAll();
    sizeWindow();
    m_contentEdit->setFocus();
}

// Asks for a name for ids 1 to 200 and drops those without one, then lists 2D and 1D types under a
// header each, sorted by name without regard to case.
void BarcodeDialog::populateSymbologies()
{
    struct Item
    {
        int id;
        QString text;
    };
    QList<Item> twoD;
    QList<Item> oneD;
    for (int id = kFirstId; id <= kLastId; ++id) {
        const QString text = listedName(id);
        if (text.isEmpty())
            continue;
        (MarkBarcode::is2DSymbology(id) ? twoD : oneD).append({id, text});
    }
    const auto byText = [](const Item& a, const Item& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(twoD.begin(), twoD.end(), byText);
    std::stable_sort(oneD.begin(), oneD.end(), byText);

    // A model of its own: headers need item flags, and selectSymbology may insert rows later.
    m_symbologyModel = new QStandardItemModel(this);
    const auto append = [this](const QList<Item>& items) {
        for (const Item& it : items) {
            auto* item = new QStandardItem(it.text);
            item->setData(it.id, Qt::UserRole);
            m_symbologyModel->appendRow(item);
        }
    };
    // This header must stay in row 0; selectSymbology relies on that to insert below it.
    m_symbologyModel->appendRow(headerItem(tr("── 二维码 ──")));
    append(twoD);
    m_symbologyModel->appendRow(headerItem(tr("── 一维码 ──")));
    append(oneD);
    m_symbologyCombo->setModel(m_symbologyModel);
    // Without the default type in the list, row 0 is taken; it is a header, so symbology() is 0
    // and the preview asks for a type.
    const int row = m_symbologyCombo->findData(kDefaultSymbology, Qt::UserRole, Qt::MatchExactly);
    m_symbologyCombo->setCurrentIndex(row >= 0 ? row : 0);
}

// An id that is not in the list gets a row of its own, so editing an existing code does not change
// its type. An id of 0 or less that is not found leaves the selection as it was.
void BarcodeDialog::selectSymbology(int id)
{
    int row = m_symbologyCombo->findData(id, Qt::UserRole, Qt::MatchExactly);
    if (row < 0 && id > 0) {
        // Right below the header of its group: a bare number sorts first.
        const int header = MarkBarcode::is2DSymbology(id) ? 0 : m_symbologyCombo->findText(tr("── 一维码 ──"));
        // For an unlisted 1D id 199 with its header in row 30, the text "199" goes into row 31 and
        // the rows below move down by one.
        auto* item = new QStandardItem(QString::number(id));
        item->setData(id, Qt::UserRole);
        row = header + 1;
        m_symbologyModel->insertRow(row, item);
    }
    if (row >= 0)
        m_symbologyCombo->setCurrentIndex(row);
}

// Goes through the normal setters, so connected slots run in between on half-filled values; the
// constructors call refreshAll afterwards to bring states, readout and picture in line. Values
// outside a box's range are clamped by the box.
void BarcodeDialog::fillFrom(const BarcodeEditValues& v)
{
    // Type and content come first, because slots set off further down ask isTwoD() and count the
    // modules of the content.
    selectSymbology(v.symbology);
    m_contentEdit->setText(v.text);
    // A stored scale of 0 or less counts as 1; above 20 the box clamps.
    m_scaleSpin->setValue(v.scale <= 0 ? 1 : v.scale);
    // Reverse of hrtMode(): 3 ticks both boxes, 2 the separate text alone.
    m_zintHrtCheck->setChecked((v.hrtMode & 1) != 0);
    m_customHrtCheck->setChecked((v.hrtMode & 2) != 0);
    m_bitmapCheck->setChecked(v.isBitmap);
    const int dot = m_dotStyleCombo->findData(v.dotStyle);
    if (dot >= 0)
        m_dotStyleCombo->setCurrentIndex(dot);
    m_dotSizeSpin->setValue(v.dotSizePercent);
    m_oneDFixedWidthCheck->setChecked(v.oneDFixedWidth);
    // Has to follow the tick above: switching it on runs onOneDModeChanged, which can write a
    // total of its own, and the stored one must win.
    m_oneDTotalWidthSpin->setValue(v.oneDTotalWidthMM);
    m_moduleWidthSpin->setValue(v.moduleWidthMM);
    m_barHeightSpin->setValue(v.barHeightMM);
    m_twoDFixedLongSideCheck->setChecked(v.twoDFixedLongSide);
    m_twoDLongSideSpin->setValue(v.longSideMM);
    m_hrtSmallTextCheck->setChecked(v.hrtSmallText);
    m_hrtBoldCheck->setChecked(v.hrtBoldText);
    m_hrtEanGuardCheck->setChecked(v.hrtEanGuard);
    m_hrtTextGapSpin->setValue(v.hrtTextGap);
}

void BarcodeDialog::sizeWindow()
{
    auto* mainLayout = layout();
    // Applies pending layout changes, so the size hints below reflect the rows now visible.
    mainLayout->activate();
    auto* scroll = findChild<QScrollArea*>();
    QWidget* content = scroll->widget();
    QWidget* bottomBar = m_helpButton->parentWidget();
    const QMargins m = mainLayout->contentsMargins();
    const int frame = scroll->frameWidth();
    // The window must hold the content plus scroll frame, margins and 24 px to spare: a hint of
    // 500 px with a frame of 0 and margins of 4 gives 532.
    int w = content->sizeHint().width() + 2 * frame + m.left() + m.right() + 24;
    int h = content->sizeHint().height() + 2 * frame + bottomBar->sizeHint().height() + mainLayout->spacing()
        + m.top() + m.bottom() + 24;
    w = std::max(w, minimumWidth());
    h = std::max(h, minimumHeight());
    // The screen limit is applied after the minimum and so wins over it in w and h; with 1080 px
    // of available height, h is at most 1032. The scroll area takes up what no longer fits.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        w = std::min(w, avail.width() - 12);
        h = std::min(h, avail.height() - 48);
    }
    resize(w, h);
}

// ---- enabling -----------------------------------------------------------------------------

void BarcodeDialog::setRowVisible(QWidget* field, bool visible)
{
    if (!field)
        return;
    // The label belongs to the form, not to the field, so it has to be switched separately. field
    // must be the widget passed to addRow; one nested inside it has no label.
    field->setVisible(visible);
    if (QWidget* label = m_form->labelForField(field))
        label->setVisible(visible);
}

// Sets what can be edited for the type and modes, the size boxes included. X is an input in free
// mode and an output when a total width or a long side is fixed.
void BarcodeDialog::syncDotOptionsEnabled()
{
    const bool twoD = isTwoD();
    m_dotStyleCombo->setEnabled(twoD);
    if (!twoD) {
        // A 1D type goes back to square, and the former style is not restored on a return to 2D.
        // The change runs onDotStyleChanged and with it this method once more; that pass finds
        // square already set, so no further signal follows.
        const int square = m_dotStyleCombo->findData(0);
        if (square >= 0)
            m_dotStyleCombo->setCurrentIndex(square);
    }
    m_dotSizeSpin->setEnabled(twoD && dotStyle() != 0);

    m_oneDFixedWidthCheck->setEnabled(!twoD);
    m_oneDTotalWidthSpin->setEnabled(!twoD && m_oneDFixedWidthCheck->isChecked());
    // Picks the mode of the current group, since the tick of the other group keeps its state.
    const bool derived = twoD ? m_twoDFixedLongSideCheck->isChecked() : m_oneDFixedWidthCheck->isChecked();
    m_moduleWidthSpin->setEnabled(!derived);
    m_moduleWidthSpin->setReadOnly(derived);
    m_moduleWidthSpin->setButtonSymbols(derived ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    m_moduleInfoLabel->setVisible(true);
    m_barHeightSpin->setEnabled(!twoD);
    m_barInfoLabel->setVisible(!twoD);
    m_twoDFixedLongSideCheck->setVisible(twoD);
    m_twoDLongSideSpin->setVisible(twoD);
    m_twoDInfoLabel->setVisible(twoD);
    m_twoDLongSideSpin->setEnabled(twoD && m_twoDFixedLongSideCheck->isChecked());
}

// The built-in text is offered for 1D types, so its tick and options disappear for 2D. Its options
// also need the tick itself, while the separate text object stays available for both groups.
void BarcodeDialog::syncHrtOptionsEnabled()
{
    const bool twoD = isTwoD();
    setRowVisible(m_hrtOptionsRow, !twoD);
    m_zintHrtCheck->setVisible(!twoD);
    const bool on = !twoD && m_zintHrtCheck->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_hrtSmallTextCheck, m_hrtBoldCheck, m_hrtEanGuardCheck,
                                                      m_hrtTextGapSpin})
        w->setEnabled(on);
    m_customHrtCheck->setEnabled(true);
    m_customHrtCheck->setVisible(true);
}

// ---- mode slots -------------------------------------------------------------------------

void BarcodeDialog::onSymbologyChanged()
{
    refreshAll();
}

void BarcodeDialog::onDotStyleChanged()
{
    syncDotOptionsEnabled();
    updatePreview();
}

void BarcodeDialog::onTwoDModeChanged()
{
    // The last derived sizes stay in the boxes, so the code keeps its size on a switch: a 20 mm
    // side over 25 modules leaves X at 0.8 mm, and in free mode 25 × 0.8 mm gives 20 mm again.
    syncDotOptionsEnabled();
    updateModuleInfo();
}

void BarcodeDialog::onOneDModeChanged()
{
    syncDotOptionsEnabled();
    // On switching to a fixed total, the present width becomes that total and X stays about as it
    // was: 100 modules at 0.25 mm give 25 mm. The clamp to the box range can change X: 2000
    // modules at 0.25 mm would be 500 mm, so the total becomes 300 mm and X 0.15 mm.
    if (m_oneDFixedWidthCheck->isChecked() && !isTwoD() && !text().isEmpty()) {
        const BarcodeMetrics m = metrics();
        if (m.valid && m.widthModules > 0)
            m_oneDTotalWidthSpin->setValue(
                qBound(kTotalWidthMin, m.widthModules * moduleWidthMM(), kTotalWidthMax));
    }
    // Called even after setValue above, which emits nothing when the number is unchanged.
    updateModuleInfo();
}

// ---- readout and preview ----------------------------------------------------------------

BarcodeMetrics BarcodeDialog::metrics() const
{
    // Runs the generator on the current boxes at each call; nothing is cached here. Callers check
    // valid before they use the counts.
    return BarcodeGenerator::barcodeMetrics(text(), symbology(), barcodeScale(), hrtOptions(), dotStyle() != 0,
                                            dotSizePercent());
}

void BarcodeDialog::updateModuleInfo()
{
    // With no type or content the labels go blank and the size boxes keep their numbers.
    if (symbology() == 0 || text().isEmpty()) {
        m_moduleInfoLabel->clear();
        m_barInfoLabel->clear();
        m_twoDInfoLabel->clear();
        return;
    }
    if (isTwoD()) {
        m_barInfoLabel->clear();
        const BarcodeMetrics m = metrics();
        if (!m.valid || m.widthModules <= 0 || m.heightModules <= 0) {
            m_moduleInfoLabel->clear();
            m_twoDInfoLabel->setText(tr("（无法计算模块数）"));
            return;
        }
        const int longModules = std::max(m.widthModules, m.heightModules);
        const int shortModules = std::min(m.widthModules, m.heightModules);
        const bool fixed = m_twoDFixedLongSideCheck->isChecked();
        double module = 0;
        double longSide = 0;
        // One of the two sizes leads and the other is written back. Fixed: 20 mm over 25 modules
        // gives X = 0.8 mm. Free: X = 0.5 mm times 25 gives a long side of 12.5 mm.
        if (fixed) {
            longSide = m_twoDLongSideSpin->value();
            module = qBound(kModuleMin, longSide / longModules, kModuleMax);
            setSilently(m_moduleWidthSpin, module);
        } else {
            module = qBound(kModuleMin, m_moduleWidthSpin->value(), kModuleMax);
            longSide = module * longModules;
            setSilently(m_twoDLongSideSpin, longSide);
        }
        // A 48 × 16 code with a 24 mm long side has a short side of 8 mm. longSide is a double and
        // is multiplied in first, so the integer counts are not divided by one another.
        const double shortSide = shortModules * longSide / longModules;
        m_moduleInfoLabel->setText(tr("模块尺寸 %1 mm").arg(module, 0, 'f', 3));
        QString info = tr("≈ %1 × %2 模块，%3边约 %4 mm，短边约 %5 mm")
                           .arg(m.widthModules)
                           .arg(m.heightModules)
                           .arg(fixed ? tr("长") : tr("长（由模块尺寸推导）"))
                           .arg(longSide, 0, 'f', 2)
                           .arg(shortSide, 0, 'f', 2);
        // 20 mm over 120 modules is about 0.167 mm and gets the red warning. Both branches set the
        // style, since the label keeps the last one.
        if (module < kSmall2DModule) {
            m_twoDInfoLabel->setStyleSheet(kStyleBad);
            info += tr("  ⚠ 模块过小，建议增大模块尺寸或减少内容");
        } else {
            m_twoDInfoLabel->setStyleSheet(kStyleGood);
        }
        m_twoDInfoLabel->setText(info);
        return;
    }

    m_twoDInfoLabel->clear();
    const BarcodeMetrics m = metrics();
    if (!m.valid || m.widthModules <= 0) {
        m_moduleInfoLabel->setText(tr("（无法计算模块数）"));
        m_barInfoLabel->clear();
        return;
    }
    QString info;
    double total = 0;
    if (m_oneDFixedWidthCheck->isChecked()) {
        total = m_oneDTotalWidthSpin->value();
        // A 30 mm total over 150 modules gives X = 0.2 mm; over 400 it gives 0.075 mm and the
        // warning below. The silent write keeps updateModuleInfo from calling itself through
        // valueChanged.
        const double x = qBound(kModuleMin, total / m.widthModules, kModuleMax);
        setSilently(m_moduleWidthSpin, x);
        info = tr("≈ %1 个模块，自动计算 X = %2 mm（固定总宽 %3 mm）")
                   .arg(m.widthModules)
                   .arg(x, 0, 'f', 3)
                   .arg(total, 0, 'f', 2);
        if (x < kNarrow1DModule) {
            m_moduleInfoLabel->setStyleSheet(kStyleBad);
            info += tr("  ⚠ X过窄，建议减少内容或增大总宽");
        } else {
            m_moduleInfoLabel->setStyleSheet(kStyleGood);
        }
    } else {
        // Free mode runs the other way: 150 modules at 0.25 mm make 37.5 mm. The grey style
        // carries no verdict on X.
        const double x = m_moduleWidthSpin->value();
        total = m.widthModules * x;
        info = tr("≈ %1 个模块 × %2 mm = 总宽 %3 mm").arg(m.widthModules).arg(x, 0, 'f', 3).arg(total, 0, 'f', 2);
        m_moduleInfoLabel->setStyleSheet(kStylePlain);
    }
    m_moduleInfoLabel->setText(info);
    // %1 occurs twice, so the one height argument fills both places.
    m_barInfoLabel->setText(
        tr("条高 %1 mm，总尺寸约 %2 × %1 mm").arg(barHeightMM(), 0, 'f', 2).arg(total, 0, 'f', 2));
}

// Shows a message when type or content is missing or the generator fails, otherwise a picture. A
// 2D code is fitted to the preview area regardless of its mm sizes; a 1D code is drawn, where its
// metrics allow, in the ratio of its total width to its bar height.
void BarcodeDialog::updatePreview()
{
    const auto showText = [this](const QString& t) {
        m_previewLabel->setPixmap(QPixmap());
        m_previewLabel->setText(t);
    };
    const int sym = symbology();
    if (sym == 0) {
        showText(tr("（请选择条码类型）"));
        return;
    }
    const QString content = text();
    if (content.isEmpty()) {
        showText(tr("（请输入内容）"));
        return;
    }
    const BarcodeHrtOptions hrt = hrtOptions();
    const bool twoD = isTwoD();
    const bool dotty = twoD && dotStyle() != 0;
    QImage image;
    if (twoD) {
        image = BarcodeGenerator::generate(content, sym, barcodeScale(), kPreviewWidth, kPreview2DHeight, hrt, 0,
                                           dotty, dotSizePercent());
    } else {
        const BarcodeMetrics m = metrics();
        // Excludes a zero vectorWidth, by which the text height is divided below, and counts that
        // would make the ratio meaningless.
        if (m.valid && m.widthModules > 0 && m.vectorWidth > 1e-6 && m.geometryHeight > 1e-6) {
            const double w = m.widthModules * moduleWidthMM();
            const double h = barHeightMM();
            const double ratio = w / h;
            if (std::isfinite(ratio) && ratio > 0) {
                // Bar height in pixels at 12 px per mm. A code of 25 × 10 mm is 120 px high with a
                // ratio of 2.5, so 300 px wide, which exceeds 284; the height shrinks to 284 / 300
                // × 120, rounded to 114. At least 1 px remains for very flat codes.
                int bars = std::max(1, roundHalfAway(kPreviewPxPerMM * h));
                const int px = roundHalfAway(bars * ratio);
                if (px > kPreviewWidth)
                    bars = std::max(1, roundHalfAway(double(kPreviewWidth) / px * bars));
                // Limits tall, narrow codes that pass the width test: 20 mm high and 10 mm wide
                // would be 240 px high at a width of 120 px.
                bars = std::min(bars, kPreview1DMaxBars);
                double textPx = 0;
                // The text height goes from the generator's vector units to mm by w / vectorWidth,
                // then to pixels by bars / h. With 114 px for 10 mm, 25 mm over 200 units and 16
                // extra units, that is 11.4 × 16 × 0.125 = 22.8 px.
                if (hrt.show && m.textExtraHeight > 0)
                    textPx = (bars / h) * m.textExtraHeight * (w / m.vectorWidth);
                image = BarcodeGenerator::generate1D(content, sym, barcodeScale(), bars, ratio, hrt, false,
                                                     dotSizePercent(), textPx);
            }
        }
        // Reached when the metrics were unusable or generate1D gave nothing. This picture uses a
        // fixed height factor instead of the mm sizes, so it does not show the real proportions.
        if (image.isNull())
            image = BarcodeGenerator::generate(content, sym, barcodeScale(), kPreviewWidth, kPreview2DHeight, hrt,
                                               kPreviewFallbackHeightFactor, false, dotSizePercent());
    }
    // lastError() is read right after the failed call, before anything here runs the generator
    // again.
    if (image.isNull()) {
        showText(tr("生成失败：%1").arg(BarcodeGenerator::lastError()));
        return;
    }
    m_previewLabel->setText(QString());
    m_previewLabel->setPixmap(QPixmap::fromImage(image));
}

// ---- manual ---------------------------------------------------------------------------------

void BarcodeDialog::openManual()
{
    const QString file = QString::fromLatin1(kManualFile);
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString cwd = QDir::currentPath();
    // Places to look in: the program folder, its manual and resources subfolders, the folder two
    // levels up, and the working directory with the same subfolders.
    const QStringList roots = {appDir, appDir + QStringLiteral("/manual"), appDir + QStringLiteral("/resources"),
                               appDir + QStringLiteral("/../.."), cwd, cwd + QStringLiteral("/manual"),
                               cwd + QStringLiteral("/resources")};
    Prompts& prompts = Prompts::instance();
    const QString path = HelpResolver::findManual(file, roots);
    if (path.isEmpty()) {
        // The desktop cannot open a compiled-in resource: it is shown here.
        const QString resource = QStringLiteral(":/") + file;
        if (QFile::exists(resource)) {
            // Lives on the stack and is gone once runDialog returns.
            ManualWindow window(tr("条码手册"), resource, this);
            prompts.runDialog(&window);
            return;
        }
        prompts.information(this, tr("条码手册"),
                            tr("未找到 %1。\n\n请把该文件放到程序所在目录（或程序目录下的 manual/ 子目录）后重试。")
                                .arg(file));
        return;
    }
    // A failed launch still gives the user the path to open by hand.
    if (!prompts.openUrl(QUrl::fromLocalFile(path)))
        prompts.information(this, tr("条码手册"), tr("无法调用系统默认程序打开手册，请手动打开：\n%1").arg(path));
}
