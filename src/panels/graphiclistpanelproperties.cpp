// The property area of the object list: its widgets and how they show the
// selected object. The edits they make are in graphiclistpaneledits.cpp.

#include "panels/graphiclistpanel.h"

#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "numbering/numberingformat.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"
#include "panels/graphiclistpanel_p.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The quiet time after the last step of a spacing, angle or inset field before the value is
// written. Another step within it starts the wait again, so a quick run of steps becomes one edit.
constexpr int kFillDebounceMs = 200;
// The index of the bitmap tab, behind the three fill groups 0 to 2. It rests on the order of the
// addTab calls in buildFillGroupBox and must change with it.
constexpr int kBitmapTab = 3;
// Both layer combos offer slots 0 to 15 from the start; selectOrAppend adds an entry when an
// object uses another one.
constexpr int kFillLayerEntries = 16;
// A longer summary is cut to 19 characters plus an ellipsis; the tool tip holds the full text.
constexpr int kSummaryMaxChars = 20;
// The macro marks the text for translation and leaves the pointer as it is; tr() translates it at
// each use. The context must be the class name, because that is where GraphicListPanel's tr()
// looks.
const char* const kFillFirstToolTip = QT_TRANSLATE_NOOP("GraphicListPanel", "勾选：所有填充 → 轮廓\n不勾：轮廓 → 所有填充");
const char* const kOutlineRepeatToolTip = QT_TRANSLATE_NOOP("GraphicListPanel",
    "轮廓加工次数\n设为 0 表示不加工轮廓\n组合对象：覆盖组内全部子对象；嵌套组合取最外层\n最终次数 = 轮廓层加工次数 × 此数值");
const char* const kWalkEdgeToolTip = QT_TRANSLATE_NOOP("GraphicListPanel",
    "填充计算完成后，绕填充区域外围再走一遍轮廓。\n边界使用本组填充的层/参数（与对象轮廓次数相互独立）。");
const char* const kAngleUnusedToolTip =
    QT_TRANSLATE_NOOP("GraphicListPanel", "该填充方式不使用角度参数\n（沿轮廓或中心自适应，无固定扫描方向）");
const char* const kDirectionUnusedToolTip =
    QT_TRANSLATE_NOOP("GraphicListPanel", "该填充方式不使用方向参数\n（沿轮廓或中心自适应）");

// Other item kinds, and null, give null; updatePropertyArea then shows the type name without
// values.
PathItem* pathItemOf(QGraphicsItem* item)
{
    return item && item->type() == PathItem::Type ? static_cast<PathItem*>(item) : nullptr;
}

// The setters below leave a field that shows its value already alone: a set
// repaints the field even when nothing changes, and the area is set again at
// every change of the selected objects (each move of a drag among them). A
// box being typed in may show other than its value, so it is set anyway.
void setSpin(QDoubleSpinBox* spin, double value)
{
    // As the box keeps it: rounded to its decimals, then bounded.
    const double kept = std::clamp(QString::number(value, 'f', spin->decimals()).toDouble(), spin->minimum(),
                                   spin->maximum());
    // The comparison has to use the rounded value: 12.3456 in a box with three decimals is kept as
    // 12.346, so comparing with the raw number would find a difference at each refresh and repaint
    // the field.
    if (spin->value() == kept && !spin->hasFocus())
        return;
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
}

void setSpin(QSpinBox* spin, int value)
{
    // Clamped first for the same reason: a value outside the range is held at the limit and would
    // otherwise look changed each time.
    if (spin->value() == std::clamp(value, spin->minimum(), spin->maximum()) && !spin->hasFocus())
        return;
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
}

void setChecked(QCheckBox* box, bool on)
{
    // Blocking keeps the toggled handlers from writing the shown state back to the object. No
    // comparison is needed, as setChecked does nothing when the state is the same.
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

void setLineText(QLineEdit* edit, const QString& text)
{
    // A text the user has changed is set even if it reads the same, which clears the modified
    // mark. In the other case the field is left alone, because setText would move the cursor to
    // the end and drop the selection.
    if (edit->text() == text && !edit->isModified())
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

void setTabTextColour(QTabBar* bar, int index, const QColor& colour)
{
    // Setting a colour makes the tab bar update, so an equal one is skipped, as with the fields
    // above.
    if (bar->tabTextColor(index) != colour)
        bar->setTabTextColor(index, colour);
}

void setTabOn(QTabWidget* tabs, int index, bool on)
{
    if (tabs->isTabEnabled(index) != on)
        tabs->setTabEnabled(index, on);
}

// Selects the entry with this item data; false when there is none.
bool selectData(QComboBox* combo, const QVariant& data)
{
    // findData gives -1 for unknown data. The combo then keeps its entry, and the caller decides
    // what to do, as selectOrAppend does.
    const int index = combo->findData(data);
    if (index < 0)
        return false;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
    return true;
}

// Selects the entry of a layer slot, appending one for a slot the list does
// not offer, so the stored value is shown and kept by the next edit.
template<typename Slot>
void selectOrAppend(QComboBox* combo, Slot value, const QString& text)
{
    // The variant is built with the exact slot type, int for fill layers and quint64 for the
    // bitmap layer, to match the data of the entries made when the combo was filled.
    const QVariant data = QVariant::fromValue<Slot>(value);
    if (selectData(combo, data))
        return;
    const QSignalBlocker blocker(combo);
    // An object on slot 20, for example, adds a seventeenth entry to a list of 0 to 15. The entry
    // stays in the combo for later objects and is then found by selectData.
    combo->addItem(text, data);
    combo->setCurrentIndex(combo->count() - 1);
}

int dpiOf(double spacing)
{
    // A spacing of about 0 has no DPI, so the default of 600 is shown instead of dividing by it.
    if (spacing <= 1e-9)
        return 600;
    // The reverse of 25.4 / DPI in editDotSpacing: 0.0423 mm gives 600.47 and shows 600. The
    // limits are those of the DPI fields, so 5 mm, which would be 5 DPI, shows 10.
    return std::clamp(int(std::lround(25.4 / spacing)), 10, 25400);
}

// Lines have nothing to fill; showBitmapRows uses this to switch off the fill tabs.
bool isLine(const MarkObject* object)
{
    const auto* shape = dynamic_cast<const MarkShape*>(object);
    return shape && shape->kind() == MarkShape::Line;
}

// Tells whether the edit button has a dialog to open. Text and barcodes are left out, since the
// font button opens theirs.
bool hasDialogEdit(const MarkObject* object)
{
    if (const auto* shape = dynamic_cast<const MarkShape*>(object)) {
        const MarkShape::Kind kind = shape->kind();
        return kind == MarkShape::Rect || kind == MarkShape::Ellipse || kind == MarkShape::Line
            || kind == MarkShape::Polygon;
    }
    return dynamic_cast<const MarkImage*>(object) || dynamic_cast<const MarkIO*>(object)
        || dynamic_cast<const MarkTimer*>(object);
}

QIcon redDot()
{
    // Built on the first call, when the application a QPixmap needs is running, and then shared.
    // Sharing matters to refreshFillTabColors, which compares cache keys: a newly drawn icon would
    // have another key and be set again each time.
    static const QIcon icon = [] {
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(QRect(0, 0, 7, 7));
        return QIcon(pixmap);
    }();
    return icon;
}

// What the bitmap tab shows of an image, barcode or text; images have no
// long side of their own and show the defaults.
struct ScanValues
{
    double spacingH = 0.0;
    double spacingV = 0.0;
    bool bidirectional = false;
    bool verticalScan = false;
    bool scanOptimize = false;
    // This default and the next are the values the fields start with in buildBitmapTab and return
    // to in clearPropertyArea.
    double longSide = 20.0;
    int sourcePx = 512;
};

// A template, so that images, barcodes and texts can be read by the getters they have in common.
// The long side and its pixel count stay at their defaults; showBitmapRows fills them in for
// barcodes and texts.
template<typename Bitmap>
ScanValues scanValuesOf(const Bitmap& b)
{
    ScanValues v;
    v.spacingH = b.dotSpacingH();
    v.spacingV = b.dotSpacingV();
    v.bidirectional = b.bidirectional();
    v.verticalScan = b.verticalScan();
    v.scanOptimize = b.scanOptimize();
    return v;
}

const NumberingConfig* numberingOf(const MarkObject* object)
{
    // Told by the type first: a selection of a thousand shapes is asked at
    // every change of it.
    if (!object || (object->type() != MarkObjectType::Text && object->type() != MarkObjectType::Barcode))
        return nullptr;
    // The result points into the object, so it holds no longer than the object does. Null means
    // the kind has no numbering.
    if (const auto* text = dynamic_cast<const MarkText*>(object))
        return &text->numberingConfig();
    if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object))
        return &barcode->numberingConfig();
    return nullptr;
}

} // namespace

// ---- building ---------------------------------------------------------------------------

QLabel* GraphicListPanel::captionLabel(const QString& text, QWidget* parent) const
{
    // The minimum width is that of the text plus a small margin, so a narrow panel takes room from
    // the fields and does not cut the captions.
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(text) + 2);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void GraphicListPanel::addFieldPair(QGridLayout* grid, int row, const QString& first, QWidget* firstField,
                                    const QString& second, QWidget* secondField) const
{
    // The first field's parent also owns the captions, so both fields are expected to sit on the
    // same page. The pair takes columns 0 to 3; the layouts let column 4 stretch.
    QWidget* parent = firstField->parentWidget();
    grid->addWidget(captionLabel(first, parent), row, 0);
    grid->addWidget(firstField, row, 1);
    grid->addWidget(captionLabel(second, parent), row, 2);
    grid->addWidget(secondField, row, 3);
}

namespace {

// Spin boxes share one look: right-aligned, no buttons, committed on Enter
// or focus loss, wide enough for their widest value.
template<typename Spin>
Spin* makeSpin(QWidget* parent, const char* name, const QString& sample, int extra)
{
    auto* spin = new Spin(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without keyboard tracking valueChanged waits for Enter, focus loss or a step. Typing 125 is
    // then one edit and not three with the values 1, 12 and 125.
    spin->setKeyboardTracking(false);
    // The sample text and the extra pixels travel with the box as dynamic properties until
    // fixWidth reads them, which has to wait for range and suffix.
    spin->setProperty("widthSample", sample);
    spin->setProperty("widthExtra", extra);
    return spin;
}

// Millimetres, factors and angles share three decimals. The comparison in setSpin asks the box for
// this number, so it follows a change made here.
QDoubleSpinBox* makeDouble(QWidget* parent, const char* name, double min, double max, double step, const QString& suffix, const QString& sample, int extra)
{
    auto* spin = makeSpin<QDoubleSpinBox>(parent, name, sample, extra);
    spin->setRange(min, max);
    spin->setDecimals(3);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    return spin;
}

// The whole-number counterpart, used for counts, DPI and pixels. The suffix belongs to the
// display; value() gives the bare number.
QSpinBox* makeInt(QWidget* parent, const char* name, int min, int max, int step,
                  const QString& suffix, const QString& sample, int extra)
{
    auto* spin = makeSpin<QSpinBox>(parent, name, sample, extra);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    return spin;
}

// The fixed width is set once the value and suffix are in place, since the
// size hint depends on them.
void fixWidth(QAbstractSpinBox* spin, const QFontMetrics& metrics)
{
    // The larger of the two widths wins: the size hint covers the style's own needs, the sample
    // the longest value the field is meant to show.
    const int wanted = metrics.horizontalAdvance(spin->property("widthSample").toString())
        + spin->property("widthExtra").toInt();
    spin->setFixedWidth(qMax(spin->sizeHint().width(), wanted));
}

// The width follows the entries between 75 and 120 pixels, so a long entry added later by
// selectOrAppend cannot push the neighbouring fields away.
QComboBox* makeCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumWidth(75);
    combo->setMaximumWidth(120);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// The object name is set as for the other fields; the caption is handed to the box itself, so
// these rows need no separate label.
IndicatorOnlyCheckBox* makeCheck(const QString& text, QWidget* parent, const char* name)
{
    auto* box = new IndicatorOnlyCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QPushButton* makeButton(const QString& text, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // A button may grow in width but keeps its height, so it does not swell when its row gets
    // taller.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

QGridLayout* tabGrid(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(3, 4, 3, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(4);
    // Spare width goes to the empty fifth column and spare height to the stretch below the grid,
    // so the fields stay together at the top left.
    grid->setColumnStretch(4, 1);
    outer->addLayout(grid);
    outer->addStretch(1);
    return grid;
}

} // namespace

// Creates the rows for type, name, content, position, size, scale, rotation and locks. No signal
// is connected here: connectPropertyWidgets does that and needs these pointers to be set.
void GraphicListPanel::buildObjectSection(QWidget* page, QGridLayout* grid)
{
    const QFontMetrics metrics(font());
    // Labels whose text follows the object take the width their column has.
    typeLabel = new ElidingLabel(QString(), page);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    nameEdit = new QLineEdit(page);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setMaxLength(8);
    nameEdit->setPlaceholderText(tr("≤ 8 字符"));
    nameEdit->setToolTip(tr("用于在图形列表中标记对象，默认空白"));
    contentEdit = new QLineEdit(page);
    contentEdit->setObjectName(QStringLiteral("contentEdit"));
    contentEdit->setPlaceholderText(tr("文字内容"));
    fontButton = makeButton(tr("设置"), page, "fontButton");
    fontButton->setToolTip(tr("打开当前对象的详细设置对话框"));

    // The sample is the longest entry of the range, minus sign and decimals included, so the field
    // does not cut a coordinate at its limit.
    posXSpin = makeDouble(page, "posXSpin", -1000000, 1000000, 1.0, QString(),
                          QStringLiteral("-1000000.000"), 14);
    posYSpin = makeDouble(page, "posYSpin", -1000000, 1000000, 1.0, QString(),
                          QStringLiteral("-1000000.000"), 14);
    // No larger than a shape takes: the field stops an entry past it.
    widthSpin = makeDouble(page, "widthSpin", 0.01, MarkShape::kMaxExtentMM, 1.0, QString(),
                           QStringLiteral("1000000.000"), 14);
    heightSpin = makeDouble(page, "heightSpin", 0.01, MarkShape::kMaxExtentMM, 1.0, QString(),
                            QStringLiteral("1000000.000"), 14);
    // The lower limit is above 0, so an entry cannot flatten the object, and editScale can later
    // divide by the factor entered here.
    scaleXSpin = makeDouble(page, "scaleXSpin", 0.001, 1000, 0.1, QStringLiteral(" x"),
                            QStringLiteral("1000.000 x"), 14);
    scaleYSpin = makeDouble(page, "scaleYSpin", 0.001, 1000, 0.1, QStringLiteral(" x"),
                            QStringLiteral("1000.000 x"), 14);
    scaleXSpin->setToolTip(tr("X 轴缩放比例（1.0 = 原始大小）"));
    scaleYSpin->setToolTip(tr("Y 轴缩放比例（1.0 = 原始大小）"));
    rotationSpin = makeDouble(page, "rotationSpin", -360, 360, 1.0, QStringLiteral(" °"),
                              QStringLiteral("-360.000 °"), 16);
    // Stepping up from 360 continues at -360, so the angle can be turned on without stopping at
    // the end of the range.
    rotationSpin->setWrapping(true);
    lockAspectCheck = makeCheck(tr("等比"), page, "lockAspectCheck");
    lockAspectCheck->setToolTip(tr("锁定宽高比例：缩放时保持宽高比"));
    lockEditCheck = makeCheck(tr("锁定"), page, "lockEditCheck");
    lockEditCheck->setToolTip(tr("锁定后，对象不可被拖动、缩放、旋转或修改属性\n锁定对象仍然可以被选中和复制"));
    // Runs after the boxes are complete, since fixWidth takes their size hints, which depend on
    // range and suffix.
    for (QAbstractSpinBox* spin :
         QList<QAbstractSpinBox*>{posXSpin, posYSpin, widthSpin, heightSpin, scaleXSpin, scaleYSpin,
          rotationSpin})
        fixWidth(spin, metrics);

    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(4, 1);
    // Captions stand in column 0 and the wide fields span columns 1 to 4, so they line up with the
    // paired fields below, which use columns 1 and 3.
    grid->addWidget(captionLabel(tr("类型："), page), 0, 0);
    grid->addWidget(typeLabel, 0, 1, 1, 4);
    grid->addWidget(captionLabel(tr("名称："), page), 1, 0);
    grid->addWidget(nameEdit, 1, 1, 1, 4);
    grid->addWidget(captionLabel(tr("内容："), page), 2, 0);
    // Content field and button form a row of their own inside the cell; the stretch factor gives
    // the field the width the button leaves.
    auto* contentRow = new QHBoxLayout;
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(3);
    contentRow->addWidget(contentEdit, 1);
    contentRow->addWidget(fontButton);
    grid->addLayout(contentRow, 2, 1, 1, 4);
    addFieldPair(grid, 3, tr("X："), posXSpin, tr("Y："), posYSpin);
    addFieldPair(grid, 4, tr("W："), widthSpin, tr("H："), heightSpin);
    addFieldPair(grid, 5, tr("SX："), scaleXSpin, tr("SY："), scaleYSpin);
    grid->addWidget(captionLabel(tr("旋转："), page), 6, 0);
    grid->addWidget(rotationSpin, 6, 1);
    // The two locks share the right half of the rotation row, under the second field of the pairs
    // above.
    auto* lockRow = new QHBoxLayout;
    lockRow->setContentsMargins(0, 0, 0, 0);
    lockRow->setSpacing(2);
    lockRow->addWidget(lockAspectCheck);
    lockRow->addWidget(lockEditCheck);
    lockRow->addStretch();
    grid->addLayout(lockRow, 6, 2, 1, 3);
}

QWidget* GraphicListPanel::buildNumberingRow(QWidget* page)
{
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // However long the summary, the buttons beside it stay where they are.
    numberingSummaryLabel = new ElidingLabel(tr("未选中"), row);
    numberingSummaryLabel->setObjectName(QStringLiteral("numberingSummaryLabel"));
    numberingSummaryLabel->setStyleSheet(QStringLiteral("color:#999;"));
    numberingSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    numberingSettingsButton = makeButton(tr("跳号…"), row, "numberingSettingsButton");
    // Off until updateNumberingSummary finds a selection that can be numbered in an editable
    // document.
    numberingSettingsButton->setEnabled(false);
    numberingSettingsButton->setToolTip(tr("配置当前选中对象的跳号\n（内容格式 / 数据源 / 起始值 / 步进）"));
    editObjectButton = makeButton(tr("编辑…"), row, "editObjectButton");
    editObjectButton->setToolTip(tr("打开当前对象的详细属性编辑对话框"));
    layout->addWidget(captionLabel(tr("跳号："), row));
    // The stretch factor gives the summary the room that the caption and the two buttons leave
    // over.
    layout->addWidget(numberingSummaryLabel, 1);
    layout->addWidget(numberingSettingsButton);
    layout->addWidget(editObjectButton);
    return row;
}

QGroupBox* GraphicListPanel::buildFillGroupBox(QWidget* page)
{
    const QFontMetrics metrics(font());
    auto* box = new QGroupBox(tr("填充"), page);
    box->setObjectName(QStringLiteral("fillGroupBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(3, 4, 3, 4);
    layout->setSpacing(4);

    // Its caption here is that of a vector object; showBitmapRows changes text and tool tip for a
    // bitmap, where content takes the place of the fill.
    fillFirstCheck = makeCheck(tr("先加工填充"), box, "fillFirstCheck");
    fillFirstCheck->setToolTip(tr(kFillFirstToolTip));
    outlineRepeatSpin = makeInt(box, "outlineRepeatSpin", 0, 9999, 1, QString(), QStringLiteral("9999"), 14);
    // The one field that reports every keystroke.
    outlineRepeatSpin->setKeyboardTracking(true);
    // Set before connectPropertyWidgets links the signal, so it is a starting value and not an
    // edit. The same holds for the other setValue calls made while building.
    outlineRepeatSpin->setValue(1);
    outlineRepeatSpin->setToolTip(tr(kOutlineRepeatToolTip));
    fixWidth(outlineRepeatSpin, metrics);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(3);
    header->addWidget(fillFirstCheck);
    header->addWidget(new QLabel(tr("轮廓次数:"), box));
    header->addWidget(outlineRepeatSpin);
    header->addStretch(1);
    layout->addLayout(header);

    fillTabs = new QTabWidget(box);
    fillTabs->setObjectName(QStringLiteral("fillTabs"));
    fillTabs->tabBar()->setExpanding(false);
    // The loop index is both the tab position and the fill group number that the handlers pass to
    // fillParams() and setFillParams(), so the three tabs must come first and in this order.
    for (int g = 0; g < 3; ++g)
        fillTabs->addTab(buildFillTab(g), tr("填 %1").arg(g + 1));
    fillTabs->addTab(buildBitmapTab(), tr("位图"));
    layout->addWidget(fillTabs);

    // Single shot, so it fires once after the last start. The steps that start it and the writes
    // it triggers are linked in connectPropertyWidgets.
    fillDebounceTimer = new QTimer(this);
    fillDebounceTimer->setSingleShot(true);
    fillDebounceTimer->setInterval(kFillDebounceMs);
    return box;
}

QWidget* GraphicListPanel::buildFillTab(int group)
{
    const QFontMetrics metrics(font());
    auto* page = new QWidget;
    // The widgets are stored through this reference in the panel's own array, where the handlers
    // and the display methods find them by group number.
    FillGroupWidgets& w = fillGroups[group];
    const QByteArray suffix = QByteArray::number(group);
    // The group number makes the object names unique: group 1 gives typeCombo1. The temporary byte
    // array lives until the end of the statement that calls name(), by which time the maker
    // functions have copied the text into a QString.
    const auto name = [&](const char* base) {
        return QByteArray(base) + suffix;
    };
    w.typeCombo = makeCombo(page, name("typeCombo").constData());
    // The position in this table is the number stored as FillParams::type and kept as item data
    // below, so entries must not change places. A further type needs a caption here, or its slot
    // would be a null pointer.
    const char* const types[FillParams::kTypeCount] = {
        QT_TR_NOOP("无"),   QT_TR_NOOP("平行"), QT_TR_NOOP("交叉"), QT_TR_NOOP("绕线"), QT_TR_NOOP("弓形"),
        QT_TR_NOOP("叠层"), QT_TR_NOOP("波浪"), QT_TR_NOOP("等距"), QT_TR_NOOP("磨砂"), QT_TR_NOOP("科技迷宫")};
    for (int t = 0; t < FillParams::kTypeCount; ++t)
        w.typeCombo->addItem(tr(types[t]), t);
    w.directionCombo = makeCombo(page, name("directionCombo").constData());
    // An object with a direction other than these two gets an entry of its own from loadFillGroup.
    w.directionCombo->addItem(tr("单向"), 0);
    w.directionCombo->addItem(tr("往复"), 1);
    // The spacing starts above 0, so the field cannot ask for lines that lie on top of each other.
    w.spacingSpin = makeDouble(page, name("spacingSpin").constData(), 0.001, 1000, 0.1, QString(),
                               QStringLiteral("1000.000"), 14);
    w.spacingSpin->setValue(1.0);
    w.angleSpin = makeDouble(page, name("angleSpin").constData(), -360, 360, 1.0, QStringLiteral(" °"),
                             QStringLiteral("-360.000 °"), 16);
    w.insetSpin = makeDouble(page, name("insetSpin").constData(), 0, 1000, 0.1, QString(),
                             QStringLiteral("1000.000"), 14);
    w.repeatSpin = makeInt(page, name("repeatSpin").constData(), 1, 9999, 1, QString(),
                           QStringLiteral("9999"), 14);
    w.repeatSpin->setToolTip(tr("该组填充的重复加工次数\n最终 = 轮廓层加工次数 × 此数值"));
    // The slot is held as an int, the type in which loadFillGroup searches for it. The caption
    // shows the same number.
    w.fillLayerCombo = makeCombo(page, name("fillLayerCombo").constData());
    for (int slot = 0; slot < kFillLayerEntries; ++slot)
        w.fillLayerCombo->addItem(tr("层 %1").arg(slot), slot);
    w.alignCheck = makeCheck(tr("居中"), page, name("alignCheck").constData());
    w.alignCheck->setToolTip(
        tr("勾选后填充线在轮廓内居中排布，首尾两端留白相等；\n不勾选保持原行为。线数、密度、耗材量不变。"));
    w.walkEdgeCheck = makeCheck(tr("绕边走一次"), page, name("walkEdgeCheck").constData());
    w.walkEdgeCheck->setToolTip(tr(kWalkEdgeToolTip));
    for (QAbstractSpinBox* spin : QList<QAbstractSpinBox*>{w.spacingSpin, w.angleSpin, w.insetSpin, w.repeatSpin})
        fixWidth(spin, metrics);

    // Created after the widgets, which already belong to the page; the layout places them without
    // changing their parent.
    QGridLayout* grid = tabGrid(page);
    addFieldPair(grid, 0, tr("类型："), w.typeCombo, tr("方向："), w.directionCombo);
    addFieldPair(grid, 1, tr("间距："), w.spacingSpin, tr("角度："), w.angleSpin);
    addFieldPair(grid, 2, tr("缩进："), w.insetSpin, tr("次数："), w.repeatSpin);
    grid->addWidget(captionLabel(tr("层"), page), 3, 0);
    grid->addWidget(w.fillLayerCombo, 3, 1, 1, 4);
    grid->addWidget(w.alignCheck, 4, 0, 1, 5);
    grid->addWidget(w.walkEdgeCheck, 5, 0, 1, 5);
    return page;
}

// One tab serves images, barcodes and texts. Fields that do not apply to the shown kind stay
// visible and are disabled by showBitmapRows, so the layout does not jump between objects.
QWidget* GraphicListPanel::buildBitmapTab()
{
    const QFontMetrics metrics(font());
    auto* page = new QWidget;
    isBitmapCheck = makeCheck(tr("生成位图"), page, "isBitmapCheck");
    isBitmapCheck->setToolTip(tr("勾选：按位图方式打标（点阵采样）\n不勾：按矢量方式打标（沿轮廓走）\n对文字和条码有效；图片始终为位图"));
    bitmapLayerCombo = makeCombo(page, "bitmapLayerCombo");
    // The slot is stored as quint64, unlike the int of the fill layers; showBitmapRows searches
    // for it and onBitmapLayerChanged reads it in that type.
    for (int slot = 0; slot < kFillLayerEntries; ++slot)
        bitmapLayerCombo->addItem(tr("层 %1").arg(slot), QVariant::fromValue<quint64>(quint64(slot)));
    bitmapLayerCombo->setToolTip(tr("位图打标使用的层参数\n轮廓始终用对象自身的层参数\n创建时与对象层一致，之后可独立设置"));
    barHeightMMSpin = makeDouble(page, "barHeightMMSpin", 0.5, 200, 1.0, QStringLiteral(" mm"),
                                 QStringLiteral("500.000 mm"), 16);
    barHeightMMSpin->setValue(10.0);
    barHeightMMSpin->setToolTip(tr("一维条码的物理条高（mm）\n与内容长度无关\n内容短 → 窄，内容长 → 宽，高度不变\n仅一维条码可用；二维条码 / 图片忽略"));
    bitmapFillCheck = makeCheck(tr("填充文字"), page, "bitmapFillCheck");
    bitmapFillCheck->setChecked(true);
    bitmapFillCheck->setToolTip(tr("勾选（默认）：字形填充实心\n不勾：只画字形轮廓线（空心）\n仅对文字的位图模式有效"));
    // The range corresponds to dot distances from 2.54 mm at 10 DPI down to 0.001 mm at 25400 DPI.
    // dpiOf and computeSourceAlignedDpi clamp to the same limits and must follow a change.
    dpiHSpin = makeInt(page, "dpiHSpin", 10, 25400, 50, QStringLiteral(" DPI"), QStringLiteral("25400 DPI"), 16);
    dpiVSpin = makeInt(page, "dpiVSpin", 10, 25400, 50, QStringLiteral(" DPI"), QStringLiteral("25400 DPI"), 16);
    dpiHSpin->setValue(600);
    dpiVSpin->setValue(600);
    dpiHSpin->setToolTip(tr("打标点水平方向密度（DPI）\n600 DPI ≈ 点距 0.0423 mm\n300 DPI ≈ 0.085 mm（较疏）\n1200 DPI ≈ 0.021 mm（较密）\n数值越大越清晰，打标越慢"));
    dpiVSpin->setToolTip(tr("打标点垂直方向密度（DPI）\n通常与水平 DPI 保持一致"));
    bidirectionalCheck = makeCheck(tr("双向"), page, "bidirectionalCheck");
    bidirectionalCheck->setToolTip(tr("勾选：蛇形扫描（相邻行方向交替），减少空跳\n不勾（默认）：每行都从左到右"));
    verticalScanCheck = makeCheck(tr("垂扫"), page, "verticalScanCheck");
    verticalScanCheck->setToolTip(tr("勾选：逐列扫描（沿 Y 方向）\n不勾（默认）：逐行扫描（沿 X 方向）\n采样矩阵尺寸不随扫描方向变化"));
    scanOptimizeCheck = makeCheck(tr("优化"), page, "scanOptimizeCheck");
    scanOptimizeCheck->setToolTip(tr("勾选：DA 域等间距采样，行/列间距严格均匀\n     代价：整体尺寸允许约 ±1% 误差\n不勾（默认）：物理尺寸严格\n     行/列间距可能存在 DA 周期性跳动"));
    bitmapInvertCheck = makeCheck(tr("反色"), page, "bitmapInvertCheck");
    bitmapInvertCheck->setToolTip(tr("勾选：位图灰度翻转（白底黑字 → 黑底白字）\n不勾（默认）：保持原图灰度\n对图片 / 文字位图 / 条码位图均有效"));
    longSideMMSpin = makeDouble(page, "longSideMMSpin", 0.1, 500, 5.0, QStringLiteral(" mm"),
                                QStringLiteral("500.000 mm"), 16);
    // 20 mm and 512 px are the values shown for objects without a long side of their own;
    // ScanValues, clearPropertyArea and the vector branch of showBitmapRows repeat them.
    longSideMMSpin->setValue(20.0);
    longSideMMSpin->setToolTip(tr("位图模式下源图长边的物理尺寸（mm）"));
    sourceLongSidePxSpin = makeInt(page, "sourceLongSidePxSpin", 64, 8192, 64, QStringLiteral(" px"),
                                   QStringLiteral("8192 px"), 16);
    sourceLongSidePxSpin->setValue(512);
    sourceLongSidePxSpin->setToolTip(tr("源图长边的像素数\n由 DPI 自动同步：\n  DPI 越大 → 所需像素越多\n  DPI 越小 → 所需像素越少\n此值仅供查看，不可手动修改"));
    const QString monoStyle = QStringLiteral("font-family: Consolas, monospace;color: #64748b;padding: 2px 4px;");
    // Dashes stand for an unknown size, here and wherever a source has no pixels.
    sourceSizeLabel = new ElidingLabel(QStringLiteral("--- × ---"), page);
    sourceSizeLabel->setObjectName(QStringLiteral("sourceSizeLabel"));
    sourceSizeLabel->setStyleSheet(monoStyle);
    sourceSizeLabel->setToolTip(tr("最终生成的源位图像素尺寸\n由 DPI 和物理尺寸共同决定"));
    sourceAlignedDpiLabel = new ElidingLabel(QStringLiteral("---"), page);
    sourceAlignedDpiLabel->setObjectName(QStringLiteral("sourceAlignedDpiLabel"));
    sourceAlignedDpiLabel->setStyleSheet(monoStyle);
    sourceAlignedDpiLabel->setToolTip(tr("根据当前宽高和源分辨率计算的 DPI\n公式：DPI = 25.4 × 源像素数 / 物理尺寸\n勾选\"使用源分辨率\"会按此值自动设置 DPI"));
    applySourceSizeButton = makeButton(tr("用源分辨率"), page, "applySourceSizeButton");
    applySourceSizeButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applySourceSizeButton->setToolTip(tr("按\"源分辨率 / 物理尺寸\"计算 DPI 并应用\n效果：1 个源像素 = 1 个打标点\n应用后仍可手动微调 DPI"));
    // The two labels are not in this list: they elide their text and take the width of their cell.
    for (QAbstractSpinBox* spin : QList<QAbstractSpinBox*>{barHeightMMSpin, dpiHSpin, dpiVSpin,
                                   longSideMMSpin, sourceLongSidePxSpin})
        fixWidth(spin, metrics);

    QGridLayout* grid = tabGrid(page);
    grid->addWidget(isBitmapCheck, 0, 0, 1, 2);
    grid->addWidget(bitmapFillCheck, 0, 2, 1, 3);
    addFieldPair(grid, 1, tr("层"), bitmapLayerCombo, tr("条高"), barHeightMMSpin);
    addFieldPair(grid, 2, tr("横 DPI"), dpiHSpin, tr("纵 DPI"), dpiVSpin);
    auto* scanRow = new QHBoxLayout;
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->setSpacing(6);
    // These four boxes share one row so that their captions do not widen the columns used by the
    // field pairs.
    for (QCheckBox* box : {bidirectionalCheck, verticalScanCheck, scanOptimizeCheck, bitmapInvertCheck})
        scanRow->addWidget(box);
    scanRow->addStretch(1);
    grid->addLayout(scanRow, 3, 0, 1, 5);
    addFieldPair(grid, 4, tr("长边"), longSideMMSpin, tr("像素"), sourceLongSidePxSpin);
    grid->addWidget(captionLabel(tr("源尺寸"), page), 5, 0);
    grid->addWidget(sourceSizeLabel, 5, 1);
    grid->addWidget(captionLabel(tr("算得"), page), 5, 2);
    // "H:25400  V:25400" may use the free column beside it as well.
    grid->addWidget(sourceAlignedDpiLabel, 5, 3, 1, 2);
    grid->addWidget(applySourceSizeButton, 6, 0, 1, 5);
    return page;
}

// Must run once, after the widgets and the debounce timer have been created. The display methods
// set values with signals blocked, so what arrives at these handlers comes from the user.
void GraphicListPanel::connectPropertyWidgets()
{
    using DoubleSignal = void (QDoubleSpinBox::*)(double);
    using IntSignal = void (QSpinBox::*)(int);
    // The aliases spell out the signal's argument type, so the connection is tied to the overload
    // that carries the number.
    const DoubleSignal doubleChanged = &QDoubleSpinBox::valueChanged;
    const IntSignal intChanged = &QSpinBox::valueChanged;
    connect(numberingSettingsButton, &QPushButton::clicked, this, &GraphicListPanel::onNumberingSettingsClicked);
    // These fields are linked by valueChanged, so a step counts as an edit just as Enter does, and
    // leaving an unchanged field triggers nothing.
    connect(rotationSpin, doubleChanged, this, &GraphicListPanel::onRotationEditingFinished);
    connect(posXSpin, doubleChanged, this, &GraphicListPanel::onPosXEditingFinished);
    connect(posYSpin, doubleChanged, this, &GraphicListPanel::onPosYEditingFinished);
    connect(widthSpin, doubleChanged, this, &GraphicListPanel::onWidthEditingFinished);
    connect(heightSpin, doubleChanged, this, &GraphicListPanel::onHeightEditingFinished);
    connect(lockAspectCheck, &QCheckBox::toggled, this, &GraphicListPanel::onLockAspectToggled);
    connect(lockEditCheck, &QCheckBox::toggled, this, &GraphicListPanel::onLockEditToggled);
    // Line edits report once, on Enter or when focus leaves, and not at each letter. This may
    // happen without a change, so the handlers compare with the stored text.
    connect(contentEdit, &QLineEdit::editingFinished, this, &GraphicListPanel::onTextEditingFinished);
    connect(nameEdit, &QLineEdit::editingFinished, this, &GraphicListPanel::onNameEditingFinished);
    connect(fontButton, &QPushButton::clicked, this, &GraphicListPanel::onFontButtonClicked);
    connect(editObjectButton, &QPushButton::clicked, this, &GraphicListPanel::onEditObjectClicked);
    connect(scaleXSpin, doubleChanged, this, &GraphicListPanel::onScaleXEditingFinished);
    connect(scaleYSpin, doubleChanged, this, &GraphicListPanel::onScaleYEditingFinished);

    for (int g = 0; g < 3; ++g) {
        const FillGroupWidgets& w = fillGroups[g];
        // The lambdas capture the group number by value, as they outlive this loop.
        const auto write = [this, g] { onFillParamsChangedForGroup(g); };
        // Steps are gathered: the set holds a group once however many steps it gets, and the
        // restarted timer turns ten quick steps into one write. Two groups changed within the same
        // wait are both written.
        const auto pending = [this, g] {
            pendingFillGroups.insert(g);
            fillDebounceTimer->start();
        };
        const auto atOnce = [this, g] { applyFillGroupAtOnce(g); };
        // The align box is adjusted first, because the write that follows reads it. In the other
        // order a change from type 3 to type 1 would store the forced tick instead of the
        // remembered choice.
        connect(w.typeCombo, &QComboBox::currentIndexChanged, this, [this, g] {
            refreshAlignEnabledForGroup(g);
            onFillParamsChangedForGroup(g);
        });
        connect(w.directionCombo, &QComboBox::currentIndexChanged, this, write);
        connect(w.fillLayerCombo, &QComboBox::currentIndexChanged, this, write);
        connect(w.repeatSpin, intChanged, this, write);
        // Reached by a click of the user, since setChecked() blocks the signal. That is what keeps
        // the ticks forced by refreshAlignEnabledForGroup out of the remembered choice.
        connect(w.alignCheck, &QCheckBox::toggled, this, [this, g](bool on) {
            rememberedAlign[g] = on;
            onFillParamsChangedForGroup(g);
        });
        connect(w.walkEdgeCheck, &QCheckBox::toggled, this, write);
        for (QDoubleSpinBox* spin : {w.spacingSpin, w.angleSpin, w.insetSpin}) {
            connect(spin, doubleChanged, this, pending);
            // Enter or leaving the field does not wait for the timer. The timer may still fire for
            // the group afterwards and then finds the stored values equal.
            connect(spin, &QDoubleSpinBox::editingFinished, this, atOnce);
        }
    }
    connect(fillDebounceTimer, &QTimer::timeout, this, [this] {
        // The set is emptied before the writes, so a refresh they cause finds nothing pending and
        // does not write the groups a second time.
        const QSet<int> groups = std::exchange(pendingFillGroups, {});
        for (const int g : groups)
            onFillParamsChangedForGroup(g);
    });
    connect(fillFirstCheck, &QCheckBox::toggled, this, &GraphicListPanel::onFillFirstToggled);
    connect(outlineRepeatSpin, intChanged, this, &GraphicListPanel::onOutlineRepeatChanged);
    // Unlike the geometry fields these report when editing ends, so stepping through values writes
    // nothing until Enter or focus loss.
    connect(dpiHSpin, &QSpinBox::editingFinished, this, &GraphicListPanel::onDpiHEditingFinished);
    connect(dpiVSpin, &QSpinBox::editingFinished, this, &GraphicListPanel::onDpiVEditingFinished);
    connect(bidirectionalCheck, &QCheckBox::toggled, this, &GraphicListPanel::onBidirectionalToggled);
    connect(verticalScanCheck, &QCheckBox::toggled, this, &GraphicListPanel::onVerticalScanToggled);
    connect(scanOptimizeCheck, &QCheckBox::toggled, this, &GraphicListPanel::onScanOptimizeToggled);
    connect(bitmapInvertCheck, &QCheckBox::toggled, this, &GraphicListPanel::onBitmapInvertToggled);
    connect(longSideMMSpin, &QDoubleSpinBox::editingFinished, this, &GraphicListPanel::onLongSideMMEditingFinished);
    connect(sourceLongSidePxSpin, &QSpinBox::editingFinished, this,
            &GraphicListPanel::onSourceLongSidePxEditingFinished);
    connect(isBitmapCheck, &QCheckBox::toggled, this, &GraphicListPanel::onIsBitmapToggled);
    connect(bitmapFillCheck, &QCheckBox::toggled, this, &GraphicListPanel::onBitmapFillToggled);
    connect(bitmapLayerCombo, &QComboBox::currentIndexChanged, this, &GraphicListPanel::onBitmapLayerChanged);
    connect(barHeightMMSpin, &QDoubleSpinBox::editingFinished, this,
            &GraphicListPanel::onBarHeightMMEditingFinished);
    connect(applySourceSizeButton, &QPushButton::clicked, this, &GraphicListPanel::onApplySourceSizeClicked);
}

// ---- display ----------------------------------------------------------------------------

MarkObject* GraphicListPanel::shownObject() const
{
    // The object is looked up by id at each call instead of keeping a pointer, so an object that
    // has been removed gives null. An id of 0 stands for no single object and is answered without
    // a search.
    MarkDocument* document = m_scene ? m_scene->document() : nullptr;
    return document && currentObjectId != 0 ? document->findById(currentObjectId) : nullptr;
}

// Brings the fields in line with the selection: cleared without an item, common values for several
// objects, the object's own values for one. Edits call it as well, to put refused entries back.
void GraphicListPanel::updatePropertyArea(QGraphicsItem* item, int selected)
{
    // Must come before currentObjectId changes below, or values typed for the old object would be
    // written to the new one.
    flushPendingFillGroups();
    // An item that has left the scene is treated like no item, as its object can no longer be
    // edited here.
    if (!item || !m_scene || item->scene() != m_scene) {
        clearPropertyArea();
        return;
    }
    // A caller that has already counted the selection passes the number; a negative one has it
    // counted here.
    const int n = selected >= 0 ? selected : int(m_scene->selectedItems().size());
    if (n > 1) {
        // Every field gets its state there, once: a field switched on and
        // off again repaints.
        showMultiSelection(n);
        return;
    }
    // Switches the common fields on first; the steps below then narrow this by lock, object kind
    // and fill type. Called later, it would undo their work.
    setPropertyWidgetsEnabled(true);
    lastSelectionCount = n;
    typeLabel->setText(itemTypeName(item));
    PathItem* pathItem = pathItemOf(item);
    MarkObject* object = pathItem ? pathItem->object() : nullptr;
    if (!object) {
        // An item without an object keeps its type name in view, but with id 0 shownObject() finds
        // nothing to edit.
        currentObjectId = 0;
        return;
    }
    // Set before the fields are filled. From here on the handlers that ask shownObject() act on
    // this object.
    currentObjectId = object->id();
    const MarkDocument* document = m_scene->document();
    const bool editable = document && document->isEditable();

    setSpin(posXSpin, object->position().x());
    setSpin(posYSpin, object->position().y());
    // Shown through the same mapping that onRotationEditingFinished uses to turn an entry back
    // into the stored angle.
    setSpin(rotationSpin, object->visualRotationDelta(object->rotation()));
    setSpin(scaleXSpin, object->scale().x());
    setSpin(scaleYSpin, object->scale().y());
    scaleXSpin->setEnabled(true);
    scaleYSpin->setEnabled(true);
    setChecked(lockAspectCheck, object->keepAspect());
    setChecked(lockEditCheck, object->isLocked());
    // This box follows the document alone and not the lock, because a locked object must offer the
    // way to unlock it.
    lockEditCheck->setEnabled(editable);
    editObjectButton->setEnabled(editable && !object->isLocked() && hasDialogEdit(object));
    const QRectF lb = object->localBounds();
    // The shown size is the local extent times the factor, so 10 mm with factor 2 shows 20;
    // editSize divides by the local extent to go back. Rotation plays no part in it.
    setSpin(widthSpin, lb.width() * object->scale().x());
    setSpin(heightSpin, lb.height() * object->scale().y());
    for (int g = 0; g < 3; ++g)
        loadFillGroup(g, object->fillParams(g));
    setChecked(fillFirstCheck, object->fillFirst());
    setSpin(outlineRepeatSpin, object->outlineRepeatCount());
    // Comes after the three groups are loaded, since the marks are read from their type combos.
    refreshFillTabColors();
    setLineText(nameEdit, object->name());
    showContentRow(object);
    showBitmapRows(object);
    // clearPropertyArea and showMultiSelection switch this field off, and the bitmap rows do not
    // touch it, so it is released here.
    outlineRepeatSpin->setEnabled(true);
    outlineRepeatSpin->setToolTip(tr(kOutlineRepeatToolTip));
    updateNumberingSummary();
}

// Shows what several objects have in common: the union bounds and an accumulated angle. Position,
// size, rotation and the aspect box stay usable; an edit there acts on the selection as a whole.
void GraphicListPanel::showMultiSelection(int count)
{
    typeLabel->setText(tr("多选 (%1 个对象)").arg(count));
    // With id 0 the single-object handlers find no object, so a late signal cannot change one
    // member of the selection.
    currentObjectId = 0;
    // The angle starts from 0 when the selection has just become multiple. A refresh within a
    // multiple selection keeps it, so after a turn to 30 the field still shows 30 and the next
    // entry counts from there.
    if (lastSelectionCount <= 1)
        multiRotation = 0.0;
    lastSelectionCount = count;
    const QRectF u = m_scene->computeSelectionUnionBounds();
    setSpin(posXSpin, u.x());
    // The corner at y plus height, the one editMultiPosition measures from. Field and edit must
    // use the same corner, or entering the shown value would move the selection.
    setSpin(posYSpin, u.y() + u.height());
    setSpin(rotationSpin, multiRotation);
    // There is no common factor to show; 1.0 is a placeholder and the fields are disabled.
    setSpin(scaleXSpin, 1.0);
    setSpin(scaleYSpin, 1.0);
    scaleXSpin->setEnabled(false);
    scaleYSpin->setEnabled(false);
    setSpin(widthSpin, u.width());
    setSpin(heightSpin, u.height());
    setLineText(nameEdit, QString());
    setLineText(contentEdit, QString());
    // Ticked so that editMultiSize scales both directions alike, unless the user takes the tick
    // away.
    setChecked(lockAspectCheck, true);
    setChecked(lockEditCheck, false);
    lockEditCheck->setEnabled(false);
    // Needed because these fields may still be disabled from a time without a selection, and
    // setPropertyWidgetsEnabled is not called on this path.
    for (QWidget* w : QList<QWidget*>{posXSpin, posYSpin, rotationSpin, widthSpin, heightSpin,
                       lockAspectCheck})
        w->setEnabled(true);
    // What belongs to a single object is switched off. Disabling the tab widget covers the pages
    // in it; the fields named besides get a disabled state of their own.
    QList<QWidget*> off = {nameEdit,        contentEdit,        fontButton,       fillTabs,
                           fillFirstCheck,  outlineRepeatSpin,  isBitmapCheck,    bitmapLayerCombo,
                           dpiHSpin,        dpiVSpin,           bidirectionalCheck, verticalScanCheck,
                           scanOptimizeCheck, longSideMMSpin,   sourceLongSidePxSpin, bitmapFillCheck,
                           barHeightMMSpin, applySourceSizeButton};
    for (const FillGroupWidgets& w : fillGroups)
        off << w.typeCombo << w.spacingSpin << w.angleSpin << w.insetSpin << w.directionCombo << w.fillLayerCombo
            << w.repeatSpin;
    for (QWidget* w : std::as_const(off))
        w->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        setTabTextColour(fillTabs->tabBar(), i, Qt::black);
    // A bitmap object shown before may have left its own caption and tool tip here, so the usual
    // ones are put back.
    fillFirstCheck->setText(tr("先加工填充"));
    fillFirstCheck->setToolTip(tr(kFillFirstToolTip));
    updateNumberingSummary();
    editObjectButton->setEnabled(false);
}

void GraphicListPanel::showContentRow(MarkObject* object)
{
    if (const auto* text = dynamic_cast<const MarkText*>(object)) {
        QString content = text->text();
        // A source id other than 0 ties the text to a barcode. The barcode's content is shown and
        // the field is closed, as the content has to be changed at the barcode; if the barcode is
        // not found, the text's own content stays in view.
        const bool linked = text->sourceBarcodeId() != 0;
        if (linked && m_scene->document())
            if (const auto* barcode = dynamic_cast<const MarkBarcode*>(
                    m_scene->document()->findById(text->sourceBarcodeId())))
                content = barcode->text();
        setLineText(contentEdit, content);
        contentEdit->setEnabled(!linked);
        contentEdit->setPlaceholderText(linked ? tr("内容跟随条码（只读）") : tr("文字内容"));
        // The font button stays open for a linked text, since its look is its own even when its
        // content is not.
        fontButton->setEnabled(true);
        fontButton->setToolTip(tr("当前字体：%1 %2px\n点击修改")
                                   .arg(text->fontSpec().displayName())
                                   .arg(text->fontSpec().font.pixelSize()));
        return;
    }
    if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object)) {
        setLineText(contentEdit, barcode->text());
        contentEdit->setEnabled(true);
        contentEdit->setPlaceholderText(tr("条码内容"));
        fontButton->setEnabled(true);
        // Here the button opens the barcode dialog, see onFontButtonClicked, so the tool tip says
        // so instead of naming a font.
        fontButton->setToolTip(tr("点击打开条码设置对话框"));
        return;
    }
    // Other kinds have no content; field and button are closed and their hints reset, so nothing
    // remains of a text shown before.
    setLineText(contentEdit, QString());
    contentEdit->setEnabled(false);
    contentEdit->setPlaceholderText(tr("文字内容"));
    fontButton->setEnabled(false);
    fontButton->setToolTip(tr("仅文字或条码对象可设置"));
}

// Expects an object, which updatePropertyArea has made sure of. It sets the fields of the bitmap
// tab and also decides which tabs are open and what the order box says.
void GraphicListPanel::showBitmapRows(MarkObject* object)
{
    const auto* image = dynamic_cast<const MarkImage*>(object);
    const auto* barcode = dynamic_cast<const MarkBarcode*>(object);
    const auto* text = dynamic_cast<const MarkText*>(object);
    const bool bitmap = image || (barcode && barcode->isBitmap()) || (text && text->isBitmap());

    // Shown for any barcode but open for one-dimensional ones; other kinds show the default of 10
    // mm.
    setSpin(barHeightMMSpin, barcode ? barcode->barHeightMM() : 10.0);
    barHeightMMSpin->setEnabled(barcode && !MarkBarcode::is2DSymbology(barcode->symbology()));
    setChecked(isBitmapCheck, bitmap);
    // An image shows the box ticked but closed, because it cannot be turned into a vector object.
    isBitmapCheck->setEnabled(text || barcode);

    // These go on and off together with bitmap mode; three of them are narrowed again below
    // according to the kind.
    const QList<QWidget*> bitmapFields = {dpiHSpin,          dpiVSpin,          bidirectionalCheck,
                                          verticalScanCheck, scanOptimizeCheck, bitmapInvertCheck,
                                          longSideMMSpin,    sourceLongSidePxSpin, bitmapFillCheck,
                                          applySourceSizeButton};
    if (bitmap) {
        // The three kinds are gathered into one record, so the fields are filled by a single
        // sequence. An image leaves the long side and pixel count at their defaults.
        ScanValues v;
        QSize source;
        if (image) {
            v = scanValuesOf(*image);
            source = image->image().size();
        } else if (barcode) {
            v = scanValuesOf(*barcode);
            v.longSide = barcode->longSideMM();
            v.sourcePx = barcode->sourceLongSidePx();
            source = barcode->sourceBitmapSize();
        } else {
            v = scanValuesOf(*text);
            v.longSide = text->longSideMM();
            v.sourcePx = text->sourceLongSidePx();
            source = text->sourceBitmapSize();
        }
        const double spacingH = v.spacingH;
        const double spacingV = v.spacingV;
        // The field shows whole DPI, which may round the stored spacing, so the tool tip gives the
        // distance itself with four decimals.
        setSpin(dpiHSpin, dpiOf(spacingH));
        setSpin(dpiVSpin, dpiOf(spacingV));
        dpiHSpin->setToolTip(tr("打标点水平方向密度（DPI）\n当前对应点距：%1 mm").arg(spacingH, 0, 'f', 4));
        dpiVSpin->setToolTip(tr("打标点垂直方向密度（DPI）\n当前对应点距：%1 mm").arg(spacingV, 0, 'f', 4));
        setChecked(bidirectionalCheck, v.bidirectional);
        setChecked(verticalScanCheck, v.verticalScan);
        setChecked(scanOptimizeCheck, v.scanOptimize);
        setChecked(bitmapInvertCheck, object->bitmapInvert());
        setSpin(longSideMMSpin, v.longSide);
        setSpin(sourceLongSidePxSpin, v.sourcePx);
        // The choice belongs to texts; for images and barcodes the box shows its default and is
        // closed below.
        setChecked(bitmapFillCheck, text ? text->bitmapFill() : true);
        for (QWidget* w : bitmapFields)
            w->setEnabled(true);
        // The long side can be entered for 2D barcodes here. This and the next two lines must
        // follow the loop, which has just switched the fields on.
        longSideMMSpin->setEnabled(barcode && MarkBarcode::is2DSymbology(barcode->symbology()));
        // The pixel count is for reading: it stays closed in bitmap mode too, and
        // showSourceLongSide renews it after an edit of DPI or long side.
        sourceLongSidePxSpin->setEnabled(false);
        bitmapFillCheck->setEnabled(text != nullptr);
        sourceSizeLabel->setText(source.width() > 0 && source.height() > 0
                                     ? QStringLiteral("%1 × %2").arg(source.width()).arg(source.height())
                                     : QStringLiteral("--- × ---"));
        // The same calculation that the apply button uses, so the label shows in advance the DPI a
        // click would set.
        const QSize dpi = computeSourceAlignedDpi(object);
        sourceAlignedDpiLabel->setText(dpi.width() > 0 && dpi.height() >= 1
                                           ? QStringLiteral("H:%1  V:%2").arg(dpi.width()).arg(dpi.height())
                                           : QStringLiteral("---"));
        // The bitmap tab opens before the fill tabs close, so there is an enabled tab for the tab
        // bar to go to.
        setTabOn(fillTabs, kBitmapTab, true);
        for (int i = 0; i < 3; ++i)
            setTabOn(fillTabs, i, false);
        if (fillTabs->currentIndex() != kBitmapTab) {
            // This silences the tab widget's own signals. Its inner tab bar is not blocked, so the
            // page still changes.
            const QSignalBlocker blocker(fillTabs);
            fillTabs->setCurrentIndex(kBitmapTab);
        }
        fillFirstCheck->setText(tr("先加工轮廓"));
        fillFirstCheck->setEnabled(true);
        fillFirstCheck->setToolTip(
            tr("勾选：先打外框，再打位图内容\n不勾（默认）：先打位图内容，再打外框\n（仅在轮廓次数 > 0 时有效）"));
    } else {
        // A vector object shows the defaults, so the closed fields do not keep the numbers of a
        // bitmap seen before.
        setSpin(dpiHSpin, 600);
        setSpin(dpiVSpin, 600);
        for (QCheckBox* box : {bidirectionalCheck, verticalScanCheck, scanOptimizeCheck, bitmapInvertCheck})
            setChecked(box, false);
        setSpin(longSideMMSpin, 20.0);
        setSpin(sourceLongSidePxSpin, 512);
        setChecked(bitmapFillCheck, true);
        for (QWidget* w : bitmapFields)
            w->setEnabled(false);
        sourceSizeLabel->setText(QStringLiteral("--- × ---"));
        sourceAlignedDpiLabel->setText(QStringLiteral("---"));
        const bool line = isLine(object);
        // Text and barcodes keep the bitmap tab in vector mode, because the box that switches to
        // bitmap is on it.
        const bool bitmapTabOn = text || barcode;
        // Decided before the tabs change: the tab bar moves the current tab
        // off a tab that becomes disabled by itself.
        const bool toFirst = line || (fillTabs->currentIndex() == kBitmapTab && !bitmapTabOn);
        setTabOn(fillTabs, kBitmapTab, bitmapTabOn);
        // For a line the fill tabs are closed; any other vector object gets them back, also after
        // a bitmap had closed them.
        for (int i = 0; i < 3; ++i)
            setTabOn(fillTabs, i, !line);
        // Otherwise the current tab is left alone, so going from one object to the next does not
        // lose the tab the user works in.
        if (toFirst) {
            const QSignalBlocker blocker(fillTabs);
            fillTabs->setCurrentIndex(0);
        }
        fillFirstCheck->setText(tr("先加工填充"));
        fillFirstCheck->setEnabled(true);
        fillFirstCheck->setToolTip(tr(kFillFirstToolTip));
    }
    // Set for vector objects as well, so the field shows the stored slot the moment bitmap mode is
    // switched on; it is open in bitmap mode alone.
    selectOrAppend<quint64>(bitmapLayerCombo, object->bitmapLayer(), tr("层 %1").arg(object->bitmapLayer()));
    bitmapLayerCombo->setEnabled(bitmap);
}

void GraphicListPanel::clearPropertyArea()
{
    // Done while currentObjectId still names the old object, so its last stepped values are not
    // lost. When updatePropertyArea has already flushed, this finds nothing to do.
    flushPendingFillGroups();
    // May be reached before the widgets are built; the id is then reset and nothing else is
    // touched.
    if (!typeLabel || !posXSpin || !nameEdit) {
        currentObjectId = 0;
        return;
    }
    typeLabel->setText(QStringLiteral("—"));
    // Reset before the fields are disabled: a field that loses focus through this may report the
    // end of editing, and its handler then finds no object.
    currentObjectId = 0;
    setPropertyWidgetsEnabled(false);
    setLineText(nameEdit, QString());
    setLineText(contentEdit, QString());
    contentEdit->setEnabled(false);
    fontButton->setEnabled(false);
    fontButton->setToolTip(tr("仅文字或条码对象可设置"));
    setSpin(posXSpin, 0.0);
    setSpin(posYSpin, 0.0);
    setSpin(rotationSpin, 0.0);
    setSpin(scaleXSpin, 1.0);
    setSpin(scaleYSpin, 1.0);
    // The box does not go below its minimum, so width and height show 0.010 and not 0.
    setSpin(widthSpin, 0.0);
    setSpin(heightSpin, 0.0);
    setChecked(lockAspectCheck, true);
    setChecked(lockEditCheck, false);
    lockEditCheck->setEnabled(false);
    resetFillGroups();
    setChecked(fillFirstCheck, false);
    // The caption goes back to the vector wording in case a bitmap was shown last.
    fillFirstCheck->setText(tr("先加工填充"));
    fillFirstCheck->setToolTip(tr(kFillFirstToolTip));
    setSpin(outlineRepeatSpin, 1);
    outlineRepeatSpin->setEnabled(false);
    setSpin(dpiHSpin, 600);
    setSpin(dpiVSpin, 600);
    for (QCheckBox* box : {bidirectionalCheck, verticalScanCheck, scanOptimizeCheck, bitmapInvertCheck})
        setChecked(box, false);
    bitmapInvertCheck->setEnabled(false);
    setSpin(longSideMMSpin, 20.0);
    setSpin(sourceLongSidePxSpin, 512);
    setChecked(isBitmapCheck, false);
    isBitmapCheck->setEnabled(false);
    setChecked(bitmapFillCheck, true);
    bitmapFillCheck->setEnabled(false);
    {
        // Slot 0 is the first entry. The blocker keeps onBitmapLayerChanged from taking this for a
        // choice of the user.
        const QSignalBlocker blocker(bitmapLayerCombo);
        bitmapLayerCombo->setCurrentIndex(0);
    }
    bitmapLayerCombo->setEnabled(false);
    setSpin(barHeightMMSpin, 10.0);
    barHeightMMSpin->setEnabled(false);
    sourceSizeLabel->setText(QStringLiteral("--- × ---"));
    sourceAlignedDpiLabel->setText(QStringLiteral("---"));
    applySourceSizeButton->setEnabled(false);
    // The fill tabs are opened and the bitmap tab closed, so the tabs are in a known state for the
    // next object whatever was shown before.
    for (int i = 0; i < 3; ++i)
        setTabOn(fillTabs, i, true);
    setTabOn(fillTabs, kBitmapTab, false);
    {
        const QSignalBlocker blocker(fillTabs);
        fillTabs->setCurrentIndex(0);
    }
    editObjectButton->setEnabled(false);
    updateNumberingSummary();
}

void GraphicListPanel::setPropertyWidgetsEnabled(bool enabled)
{
    // Without the widgets there is nothing to switch; the test stands for the whole area, which is
    // built together.
    if (!posXSpin || !nameEdit)
        return;
    QList<QWidget*> widgets = {posXSpin,          posYSpin,          rotationSpin,         scaleXSpin,
                               scaleYSpin,        widthSpin,         heightSpin,           lockAspectCheck,
                               lockEditCheck,     nameEdit,          editObjectButton,     dpiHSpin,
                               dpiVSpin,          bidirectionalCheck, verticalScanCheck,   scanOptimizeCheck,
                               longSideMMSpin,    sourceLongSidePxSpin, isBitmapCheck,     bitmapLayerCombo,
                               bitmapFillCheck,   barHeightMMSpin,   applySourceSizeButton, fillTabs,
                               fillFirstCheck,    outlineRepeatSpin};
    // The align and walk-edge boxes are not in the list: their state depends on the fill type and
    // is set by refreshAlignEnabledForGroup and updateFillGroupWidgetsEnabled.
    for (const FillGroupWidgets& w : fillGroups)
        widgets << w.typeCombo << w.spacingSpin << w.angleSpin << w.insetSpin << w.directionCombo
                << w.fillLayerCombo << w.repeatSpin;
    for (QWidget* w : std::as_const(widgets))
        if (w)
            w->setEnabled(enabled);
    // Content and font button are closed here but not opened: showContentRow decides that by the
    // kind of object.
    if (!enabled) {
        contentEdit->setEnabled(false);
        fontButton->setEnabled(false);
    }
    // Comes last, because the loop above opens angle and direction for any type; this closes them
    // again for the types that do not use them.
    for (int g = 0; g < 3; ++g)
        updateFillGroupWidgetsEnabled(g);
}

// Reads the selection itself and not currentObjectId, so it serves one object, several and none.
// Both the text and the state of the numbering button come from here.
void GraphicListPanel::updateNumberingSummary()
{
    if (!numberingSummaryLabel || !numberingSettingsButton)
        return;
    const auto write = [this](const QString& text, const char* colour, bool buttonOn) {
        // A text of 20 characters fits as it is; one of 21 is cut to 19 plus the ellipsis, so the
        // result has 20 again.
        numberingSummaryLabel->setText(text.size() > kSummaryMaxChars ? text.left(kSummaryMaxChars - 1) + QStringLiteral("…")
                                                                       : text);
        // A style sheet set again polishes the label and lays out its row anew.
        const QString style = QStringLiteral("color:%1;").arg(QLatin1String(colour));
        if (numberingSummaryLabel->styleSheet() != style)
            numberingSummaryLabel->setStyleSheet(style);
        numberingSummaryLabel->setToolTip(text);
        numberingSettingsButton->setEnabled(buttonOn);
    };
    const MarkDocument* document = m_scene ? m_scene->document() : nullptr;
    if (!document) {
        write(tr("-"), "#999", false);
        return;
    }
    const QList<quint64> ids = currentSelectedIds();
    if (ids.isEmpty()) {
        write(tr("未选中"), "#999", false);
        return;
    }
    if (ids.size() >= 2) {
        int enabled = 0;
        // Objects without numbering give null and count towards the total but not as enabled:
        // three shapes and two numbered texts read as 5 objects, 2 enabled.
        for (const quint64 id : ids)
            if (const NumberingConfig* config = numberingOf(document->findById(id)); config && config->enabled)
                ++enabled;
        // For several objects the button asks the document alone and not the locks of the objects.
        write(tr("%1 个对象（%2 已启用）").arg(ids.size()).arg(enabled), "#555", document->isEditable());
        return;
    }
    const MarkObject* object = document->findById(ids.first());
    if (!object) {
        write(tr("-"), "#999", false);
        return;
    }
    // A text tied to a barcode takes its content from there, so numbering of its own is not
    // offered.
    if (const auto* text = dynamic_cast<const MarkText*>(object); text && text->sourceBarcodeId() != 0) {
        write(tr("跟随条码"), "#999", false);
        return;
    }
    const NumberingConfig* config = numberingOf(object);
    if (!config) {
        write(tr("不适用"), "#999", false);
        return;
    }
    // A single object must be unlocked as well. Numbering that is switched off still leaves the
    // button on, as that is where it is switched on.
    const bool buttonOn = document->isEditable() && !object->isLocked();
    if (!config->enabled) {
        write(tr("未启用"), "#999", buttonOn);
        return;
    }
    // A current value of 0 counts as not begun, so the start value is shown: current 0 and start
    // 100 give the text for 100, current 105 the one for 105.
    const qint64 value = config->currentValue != 0 ? config->currentValue : config->startValue;
    write(tr("%1 → %2").arg(config->format, Numbering::formatText(*config, value, {})), "#080", buttonOn);
}

// ---- fill groups ------------------------------------------------------------------------

void GraphicListPanel::loadFillGroup(int g, const FillParams& fp)
{
    FillGroupWidgets& w = fillGroups[g];
    {
        // One blocker for each widget written directly below; without them a single load would
        // come back as several edits of the object just shown. The check boxes are blocked inside
        // setChecked.
        const QSignalBlocker b1(w.typeCombo), b2(w.spacingSpin), b3(w.angleSpin), b4(w.insetSpin),
            b5(w.directionCombo), b6(w.fillLayerCombo), b7(w.repeatSpin);
        selectData(w.typeCombo, int(fp.type));
        w.spacingSpin->setValue(fp.spacing);
        w.angleSpin->setValue(fp.angle);
        w.insetSpin->setValue(fp.inset);
        // A direction beyond the two offered gets an entry with its bare number, so the next write
        // stores it unchanged.
        selectOrAppend<int>(w.directionCombo, int(fp.direction), QString::number(fp.direction));
        selectOrAppend<int>(w.fillLayerCombo, int(fp.fillLayer), tr("层 %1").arg(fp.fillLayer));
        // A stored count below 1 is shown as 1, the least the field takes and the least
        // onFillParamsChangedForGroup writes.
        w.repeatSpin->setValue(fp.repeatCount < 1 ? 1 : fp.repeatCount);
        setChecked(w.alignCheck, fp.align == FillAlignCenter);
        // Taken over for the types that leave the choice to the user. The other types have a fixed
        // alignment, which would say nothing about what the user prefers.
        if (fp.type == 1 || fp.type == 2 || fp.type == 4 || fp.type == 6)
            rememberedAlign[g] = fp.align == FillAlignCenter;
        // Runs after the remembered choice is updated, because it copies that choice into the box
        // for the types that offer it.
        refreshAlignEnabledForGroup(g);
        setChecked(w.walkEdgeCheck, fp.walkEdge);
        updateFillGroupWidgetsEnabled(g);
    }
}

// Puts the groups back to no fill and the starting values without writing them to an object.
void GraphicListPanel::resetFillGroups()
{
    for (FillGroupWidgets& w : fillGroups) {
        if (!w.typeCombo)
            continue;
        const QSignalBlocker b1(w.typeCombo), b2(w.spacingSpin), b3(w.angleSpin), b4(w.insetSpin),
            b5(w.directionCombo), b6(w.fillLayerCombo), b7(w.repeatSpin);
        // The entry is found by its data, 0 for no fill, so this does not depend on where it
        // stands in the list.
        w.typeCombo->setCurrentIndex(w.typeCombo->findData(0));
        w.spacingSpin->setValue(1.0);
        w.angleSpin->setValue(0.0);
        w.insetSpin->setValue(0.0);
        w.directionCombo->setCurrentIndex(0);
        w.fillLayerCombo->setCurrentIndex(0);
        w.repeatSpin->setValue(1);
    }
    // The signals were blocked, so the tab marks have to be renewed by hand.
    refreshFillTabColors();
}

void GraphicListPanel::updateFillGroupWidgetsEnabled(int g)
{
    if (g < 0 || g > 2)
        return;
    FillGroupWidgets& w = fillGroups[g];
    // A combo that is closed, itself or through a closed parent, means the group is not for use
    // now. Going on would open single fields in the middle of it.
    if (!w.typeCombo || !w.typeCombo->isEnabled())
        return;
    const int t = w.typeCombo->currentData().toInt();
    // These types follow the outline or scatter their marks, so angle and direction have no effect
    // and are closed with a hint that says why. Their values stay in the fields and are still
    // stored.
    const bool adaptive = t == 3 || t == 5 || t == 7 || t == 8;
    w.angleSpin->setEnabled(!adaptive);
    w.directionCombo->setEnabled(!adaptive);
    w.angleSpin->setToolTip(adaptive ? tr(kAngleUnusedToolTip) : QString());
    w.directionCombo->setToolTip(adaptive ? tr(kDirectionUnusedToolTip) : QString());
    w.spacingSpin->setToolTip(t == 3 ? tr("相邻两条绕线轮廓的间距") : t == 5 ? tr("螺旋线逐层向内的间距") : QString());
    w.insetSpin->setToolTip(t == 3 || t == 5 ? tr("第一条轨迹相对原始轮廓的起始偏移") : QString());
    // Without a fill there is no filled area to go round.
    w.walkEdgeCheck->setEnabled(t != 0);
    w.walkEdgeCheck->setToolTip(t != 0 ? tr(kWalkEdgeToolTip) : tr("先选择填充类型，再启用“绕边走一次”。"));
}

// Decides for each fill type whether the align box is open and what it shows. The remembered
// choice is read but not changed, so it comes back when the user returns from a type with fixed
// alignment.
void GraphicListPanel::refreshAlignEnabledForGroup(int g)
{
    if (g < 0 || g > 2)
        return;
    FillGroupWidgets& w = fillGroups[g];
    if (!w.typeCombo || !w.alignCheck)
        return;
    switch (w.typeCombo->currentData().toInt()) {
    case 0:
        w.alignCheck->setEnabled(false);
        // With no fill the box is closed but still shows the remembered choice, which is what a
        // type that offers it would start with.
        setChecked(w.alignCheck, rememberedAlign[g]);
        break;
    case 1:
    case 2:
    case 4:
    case 6:
        w.alignCheck->setEnabled(true);
        // From type 1 with the box cleared to type 3 and back to 1, the box is ticked for 3 and
        // cleared again here.
        setChecked(w.alignCheck, rememberedAlign[g]);
        w.alignCheck->setToolTip(tr("勾选后填充线在轮廓内居中，首尾留白相等"));
        break;
    case 3:
    case 5:
        // The box shows what onFillParamsChangedForGroup stores for these types, which is centred
        // whatever the box says.
        setChecked(w.alignCheck, true);
        w.alignCheck->setEnabled(false);
        w.alignCheck->setToolTip(tr("同心/螺旋填充由外向内收缩，天然居中"));
        break;
    case 7:
        // Cleared to match the edge alignment that is stored for this type.
        setChecked(w.alignCheck, false);
        w.alignCheck->setEnabled(false);
        w.alignCheck->setToolTip(tr("等距自适应填充暂不支持居中"));
        break;
    case 9:
        setChecked(w.alignCheck, false);
        w.alignCheck->setEnabled(false);
        w.alignCheck->setToolTip(tr("希尔伯特曲线为一笔画路径，暂不支持居中"));
        break;
    case 8:
        // The tick is left as it is, since it has no effect: FillAlignEdge is stored for this type
        // in either case.
        w.alignCheck->setEnabled(false);
        w.alignCheck->setToolTip(tr("散点填充为随机分布，对齐选项不生效"));
        break;
    default:
        break;
    }
}

// Marks the tabs of groups that have a fill with a red dot and red text, so they can be told
// without opening them.
void GraphicListPanel::refreshFillTabColors()
{
    if (!fillTabs)
        return;
    QTabBar* bar = fillTabs->tabBar();
    for (int i = 0; i < 3; ++i) {
        // Read from the combo, not from the object, so it also serves resetFillGroups, where no
        // object is shown.
        const bool active = fillGroups[i].typeCombo && fillGroups[i].typeCombo->currentData().toInt() != 0;
        const QIcon icon = active ? redDot() : QIcon();
        // Icons are compared by cache key: the shared dot keeps one key and an empty icon has the
        // key 0, so the icon is set when the state changes and the tab bar is not laid out again
        // at each refresh.
        if (fillTabs->tabIcon(i).cacheKey() != icon.cacheKey())
            fillTabs->setTabIcon(i, icon);
        setTabTextColour(bar, i, active ? QColor(200, 30, 30) : QColor(Qt::black));
    }
}

void GraphicListPanel::flushPendingFillGroups()
{
    // Values stepped but not yet written belong to the object they were
    // entered for, which is still the shown one here.
    if (!fillDebounceTimer || pendingFillGroups.isEmpty())
        return;
    // Stopped so the timer does not fire later for groups that are written now.
    fillDebounceTimer->stop();
    // The set is taken out before writing: a write may lead back to updatePropertyArea and so to
    // this method, which then finds nothing pending and returns at once.
    const QSet<int> groups = std::exchange(pendingFillGroups, {});
    for (const int g : groups)
        onFillParamsChangedForGroup(g);
}
