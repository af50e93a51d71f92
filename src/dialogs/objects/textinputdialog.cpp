/*
 * Builds the text entry dialog and keeps its preview in step with the controls. The chosen font
 * lives in spec; a font merely pointed at in the open list lives in highlightSpec and takes its
 * place in the preview while highlightActive is set. Changes of text, layout and font end in
 * applyFontToPreview, which rebuilds the outline from the active font and the controls' present
 * values. The setters built on setQuietly change a control without running its reactions. setupUi
 * needs spec to be set first and fills the controls before it connects them.
 */
#include "dialogs/objects/textinputdialog.h"

#include "dialogs/objects/textinputdialog_p.h"
#include "dialogs/objects/textpreviewwidget.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sets a control with its signals held back, so a caller filling in several values starts no
// preview rebuild for each one; the new value is drawn the next time applyFontToPreview runs. A
// null control is skipped. The blocker restores the earlier signal state when the function ends.
template <typename Control, typename Value, typename Setter>
void setQuietly(Control* control, Value value, Setter setter)
{
    if (!control)
        return;
    const QSignalBlocker blocker(control);
    (control->*setter)(value);
}

} // namespace

using TextInputDialogDetail::realSpin;

TextInputDialog::TextInputDialog(const QFont& font, QWidget* parent)
    : QDialog(parent)
{
    QFont f = font;
    // A font sized in points reports a pixel size of -1. QFontInfo then gives the size really in
    // use, and 20 stands in if even that is below 1, so spec starts with a size of at least 1.
    if (f.pixelSize() < 1) {
        const int reported = QFontInfo(f).pixelSize();
        f.setPixelSize(reported >= 1 ? reported : 20);
    }
    // systemFont is what the dialog goes back to after a library font, so a family that is not
    // installed is replaced by Arial at the same pixel size.
    if (QFontDatabase::families().contains(f.family())) {
        systemFont = f;
    } else {
        systemFont = QFont(QStringLiteral("Arial"));
        systemFont.setPixelSize(f.pixelSize());
    }
    // The given font, not the remembered one: a family that is not installed
    // stays the caller's choice until the operator picks another.
    spec = FontSpec::makeSystem(f);
    // Needs spec in place: the size field takes its first value from it, and refreshNuvFontList
    // selects the entry that belongs to it.
    setupUi();
    applyFontToPreview();
}

TextInputDialog::~TextInputDialog() = default;

// Creates the controls first and the connections after them, so the starting values set here run
// no reactions. The widgets are owned by the dialog through their parents. The call of
// onFontTypeChanged at the end brings buttons, size field and preview in line with spec.
void TextInputDialog::setupUi()
{
    setWindowTitle(tr("输入文字"));
    setMinimumWidth(820);
    resize(1000, 640);

    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    outer->addLayout(columns, 1);

    auto* left = new QWidget(this);
    left->setMinimumWidth(480);
    left->setMaximumWidth(600);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    auto* form = new QFormLayout;
    leftLayout->addLayout(form);

    m_textEdit = new QPlainTextEdit(left);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setPlaceholderText(tr("请输入文字内容\n支持多行"));
    m_textEdit->setMinimumHeight(80);
    m_textEdit->setMaximumHeight(120);
    form->addRow(tr("内容："), m_textEdit);

    auto* filterRow = new QHBoxLayout;
    fontSearch = new QLineEdit(left);
    fontSearch->setObjectName(QStringLiteral("fontSearch"));
    fontSearch->setPlaceholderText(tr("搜索字体名（如 song、shx）..."));
    fontSearch->setClearButtonEnabled(true);
    fontSearch->setToolTip(tr("按字体文件名/类型筛选；支持空格分隔多个关键字"));
    fontFilterCombo = new QComboBox(left);
    fontFilterCombo->setObjectName(QStringLiteral("fontFilterCombo"));
    // refreshNuvFontList reads the row number and not the item data, so these entries must stay in
    // the order 0, 1, 2.
    fontFilterCombo->addItem(tr("全部字库"), 0);
    fontFilterCombo->addItem(tr("SHX"), 1);
    fontFilterCombo->addItem(tr("NUV (STF)"), 2);
    filterRow->addWidget(fontSearch, 1);
    filterRow->addWidget(fontFilterCombo);
    form->addRow(tr("字体筛选："), filterRow);

    fontTypeCombo = new QComboBox(left);
    fontTypeCombo->setObjectName(QStringLiteral("fontTypeCombo"));
    // Row 0 stays the system font: refreshNuvFontList removes and refills only the rows after it,
    // and onFontTypeChanged recognises the system font by index 0.
    fontTypeCombo->addItem(tr("系统字体 (TrueType)"), 0);
    form->addRow(tr("字体类型："), fontTypeCombo);
    // Can run this early because, besides spec, it reads and fills only the search field, the
    // filter and the list, which exist by now.
    refreshNuvFontList();

    auto* fileRow = new QHBoxLayout;
    m_chooseButton = new QPushButton(tr("选择字体..."), left);
    m_chooseButton->setObjectName(QStringLiteral("chooseFontButton"));
    m_convertButton = new QPushButton(tr("转单线条字库..."), left);
    m_convertButton->setObjectName(QStringLiteral("convertButton"));
    m_convertButton->setToolTip(tr("将当前系统字体转换为单线条字库，保存到 nuvfont 目录"));
    fontInfo = new QLabel(left);
    fontInfo->setObjectName(QStringLiteral("fontInfo"));
    fontInfo->setStyleSheet(QStringLiteral("color: #666;"));
    // It shows file names, which are no markup.
    fontInfo->setTextFormat(Qt::PlainText);
    fontInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(m_chooseButton);
    fileRow->addWidget(m_convertButton);
    fileRow->addWidget(fontInfo, 1);
    form->addRow(tr("字体文件："), fileRow);

    m_sizeSpin = new QSpinBox(left);
    m_sizeSpin->setObjectName(QStringLiteral("fontSizeSpin"));
    m_sizeSpin->setRange(1, 2000);
    m_sizeSpin->setSingleStep(1);
    // Typing 40 reports 40 once editing is finished, not 4 and then 40, so no outline is built for
    // a half-typed size.
    m_sizeSpin->setKeyboardTracking(false);
    m_sizeSpin->setValue(spec.font.pixelSize());
    form->addRow(tr("字高 (px)："), m_sizeSpin);

    m_layoutCombo = new QComboBox(left);
    m_layoutCombo->setObjectName(QStringLiteral("layoutCombo"));
    // The row number is the mode that layoutMode returns, and updateArcUiEnabled relies on the arc
    // being row 2.
    m_layoutCombo->addItem(tr("水平排布"), 0);
    m_layoutCombo->addItem(tr("垂直排布"), 1);
    m_layoutCombo->addItem(tr("圆弧排布"), 2);
    form->addRow(tr("排布方向："), m_layoutCombo);

    m_alignCombo = new QComboBox(left);
    m_alignCombo->setObjectName(QStringLiteral("alignCombo"));
    m_alignCombo->addItem(tr("左对齐 / 靠上"), 0);
    m_alignCombo->addItem(tr("居中对齐"), 1);
    m_alignCombo->addItem(tr("右对齐 / 靠下"), 2);
    form->addRow(tr("对齐方式："), m_alignCombo);

    m_strictCheck = new QCheckBox(tr("严格对齐底边 (字底平齐)"), left);
    m_strictCheck->setObjectName(QStringLiteral("strictCheck"));
    m_strictCheck->setToolTip(tr("勾选：所有字符的底部保持绝对平齐\n取消：按包围盒中心平齐（适合处理高矮不一的字符）"));
    m_strictCheck->setChecked(true);
    form->addRow(QString(), m_strictCheck);

    // The numbers are lowest, highest, step, decimals and starting value: this box runs from -200
    // to 200 mm in steps of 1, keeps 3 decimals and starts at 2 mm.
    m_lineSpacingSpin = realSpin(left, "lineSpacingSpin", -200, 200, 1, 3, 2, tr(" mm"));
    form->addRow(tr("行/列间距："), m_lineSpacingSpin);
    m_charSpacingSpin = realSpin(left, "charSpacingSpin", -200, 200, 0.5, 3, 0, tr(" mm"));
    form->addRow(tr("字间距："), m_charSpacingSpin);

    m_spacingModeCombo = new QComboBox(left);
    m_spacingModeCombo->setObjectName(QStringLiteral("spacingModeCombo"));
    m_spacingModeCombo->addItem(tr("标准字宽 (含边距)"), 0);
    m_spacingModeCombo->addItem(tr("视觉边缘 (紧贴)"), 1);
    form->addRow(tr("字间距基准："), m_spacingModeCombo);

    m_perCharCheck = new QCheckBox(tr("逐字符填充"), left);
    m_perCharCheck->setObjectName(QStringLiteral("perCharCheck"));
    form->addRow(QString(), m_perCharCheck);

    m_arcGroup = new QGroupBox(tr("圆弧设置"), left);
    m_arcGroup->setObjectName(QStringLiteral("arcGroup"));
    auto* arcForm = new QFormLayout(m_arcGroup);
    m_arcDiameterSpin = realSpin(m_arcGroup, "arcDiameterSpin", 1, 5000, 10, 1, 100);
    arcForm->addRow(tr("圆直径 (px)："), m_arcDiameterSpin);
    m_arcBaseAngleSpin = realSpin(m_arcGroup, "arcBaseAngleSpin", -360, 360, 15, 1, 90);
    arcForm->addRow(tr("基准角度："), m_arcBaseAngleSpin);
    m_arcLimitCheck = new QCheckBox(tr("角度范围限制"), m_arcGroup);
    m_arcLimitCheck->setObjectName(QStringLiteral("arcLimitCheck"));
    arcForm->addRow(QString(), m_arcLimitCheck);
    m_arcTotalSpin = realSpin(m_arcGroup, "arcTotalSpin", 1, 360, 15, 1, 90);
    // Matches the limit box above, which starts unticked; updateArcUiEnabled decides from then on.
    m_arcTotalSpin->setEnabled(false);
    arcForm->addRow(tr("限制范围 (度)："), m_arcTotalSpin);
    leftLayout->addWidget(m_arcGroup);
    leftLayout->addStretch(1);
    columns->addWidget(left);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    right->addWidget(new QLabel(tr("预览"), this));
    m_preview = new TextPreviewWidget(this);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_preview->setMinimumSize(300, 260);
    right->addWidget(m_preview, 1);
    columns->addLayout(right, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    outer->addWidget(buttons);

    // The popup consists of a view, the window around it and the viewport inside it. Hide, close
    // and wheel events can arrive at different ones of these, so eventFilter watches all three.
    QAbstractItemView* popupView = fontTypeCombo->view();
    m_textEdit->installEventFilter(this);
    popupView->installEventFilter(this);
    popupView->window()->installEventFilter(this);
    popupView->viewport()->installEventFilter(this);
    // Three signals report the row pointed at, so that both mouse and keyboard movement reach the
    // preview. They may name the same row more than once; onFontHighlighted drops the repeats.
    connect(fontTypeCombo, qOverload<int>(&QComboBox::highlighted), this, &TextInputDialog::onFontHighlighted);
    connect(popupView, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (index.isValid())
            onFontHighlighted(index.row());
    });
    if (QItemSelectionModel* selection = popupView->selectionModel()) {
        connect(selection, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current, const QModelIndex&) {
                    if (current.isValid())
                        onFontHighlighted(current.row());
                });
    }
    // Dragging the scroll bar moves the rows while the list reports no new one, so the row to
    // preview has to be looked up.
    connect(popupView->verticalScrollBar(), &QScrollBar::sliderMoved, this,
            [this](int) { previewFontUnderCursor(); });

    connect(m_textEdit, &QPlainTextEdit::textChanged, this, &TextInputDialog::onTextChanged);
    connect(fontSearch, &QLineEdit::textChanged, this, [this] { refreshNuvFontList(); });
    connect(fontFilterCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { refreshNuvFontList(); });
    connect(fontTypeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TextInputDialog::onFontTypeChanged);
    connect(m_sizeSpin, qOverload<int>(&QSpinBox::valueChanged), this, &TextInputDialog::onFontSizeChanged);
    connect(m_layoutCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TextInputDialog::onLayoutChanged);
    // Enough for controls whose values are read from the widgets when the outline is built. Font,
    // size and layout changes have more to update and get slots of their own.
    const auto refresh = [this] { applyFontToPreview(); };
    connect(m_alignCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(m_lineSpacingSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
    connect(m_charSpacingSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
    connect(m_spacingModeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(m_perCharCheck, &QCheckBox::toggled, this, refresh);
    connect(m_arcDiameterSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
    connect(m_arcBaseAngleSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
    connect(m_arcTotalSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, refresh);
    connect(m_strictCheck, &QCheckBox::toggled, this, refresh);
    // Ticking the limit also switches the range box, which has to happen besides the redraw.
    connect(m_arcLimitCheck, &QCheckBox::toggled, this, [this] {
        updateArcUiEnabled();
        applyFontToPreview();
    });
    connect(m_chooseButton, &QPushButton::clicked, this, &TextInputDialog::onChooseFont);
    connect(m_convertButton, &QPushButton::clicked, this, &TextInputDialog::onConvertToStrokeFont);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    updateArcUiEnabled();
    m_textEdit->setFocus();
    // Called by hand because row 0 or the entry for spec was selected before the connection
    // existed, so no signal will come. It uses the buttons, the size field and the preview, hence
    // its place at the end.
    onFontTypeChanged(fontTypeCombo->currentIndex());
}

// ---- accessors ---------------------------------------------------------------------------

QString TextInputDialog::text() const
{
    return m_textEdit ? m_textEdit->toPlainText() : QString();
}

void TextInputDialog::setText(const QString& text)
{
    if (!m_textEdit)
        return;
    // Signals are not blocked here, so the new text reaches the preview through onTextChanged.
    // Selecting it all lets the operator replace it by simply typing.
    m_textEdit->setPlainText(text);
    m_textEdit->selectAll();
}

FontSpec TextInputDialog::fontSpec() const
{
    // The chosen font, never the one merely highlighted in the open list.
    return spec;
}

TextInputDialog::FontType TextInputDialog::fontType() const
{
    // Taken from spec and not from the list's selection; a kind that is neither SHX nor NUV counts
    // as the system font.
    if (spec.kind == FontSpec::kShx)
        return FontType::Shx;
    if (spec.kind == FontSpec::kNuv)
        return FontType::Stroke;
    return FontType::System;
}

int TextInputDialog::layoutMode() const
{
    return m_layoutCombo ? m_layoutCombo->currentIndex() : 0;
}

void TextInputDialog::setLayoutMode(int mode)
{
    if (!m_layoutCombo)
        return;
    // Not blocked: the change runs onLayoutChanged like a choice in the box.
    m_layoutCombo->setCurrentIndex(mode);
    // Selecting the mode that is already set emits no signal, so the arc controls are brought up
    // to date here as well.
    updateArcUiEnabled();
}

double TextInputDialog::lineSpacing() const
{
    return m_lineSpacingSpin ? m_lineSpacingSpin->value() : 0.0;
}

void TextInputDialog::setLineSpacing(double value)
{
    setQuietly(m_lineSpacingSpin, value, &QDoubleSpinBox::setValue);
}

double TextInputDialog::charSpacing() const
{
    return m_charSpacingSpin ? m_charSpacingSpin->value() : 0.0;
}

void TextInputDialog::setCharSpacing(double value)
{
    setQuietly(m_charSpacingSpin, value, &QDoubleSpinBox::setValue);
}

int TextInputDialog::charSpacingMode() const
{
    return m_spacingModeCombo ? m_spacingModeCombo->currentIndex() : 0;
}

void TextInputDialog::setCharSpacingMode(int mode)
{
    setQuietly(m_spacingModeCombo, mode, &QComboBox::setCurrentIndex);
}

int TextInputDialog::textAlign() const
{
    return m_alignCombo ? m_alignCombo->currentIndex() : 0;
}

void TextInputDialog::setTextAlign(int align)
{
    setQuietly(m_alignCombo, align, &QComboBox::setCurrentIndex);
}

bool TextInputDialog::isPerCharFill() const
{
    return m_perCharCheck && m_perCharCheck->isChecked();
}

void TextInputDialog::setPerCharFill(bool on)
{
    setQuietly(m_perCharCheck, on, &QCheckBox::setChecked);
}

double TextInputDialog::arcDiameter() const
{
    return m_arcDiameterSpin ? m_arcDiameterSpin->value() : 0.0;
}

void TextInputDialog::setArcDiameter(double value)
{
    setQuietly(m_arcDiameterSpin, value, &QDoubleSpinBox::setValue);
}

double TextInputDialog::arcBaseAngle() const
{
    return m_arcBaseAngleSpin ? m_arcBaseAngleSpin->value() : 0.0;
}

void TextInputDialog::setArcBaseAngle(double value)
{
    setQuietly(m_arcBaseAngleSpin, value, &QDoubleSpinBox::setValue);
}

bool TextInputDialog::arcLimitAngle() const
{
    return m_arcLimitCheck && m_arcLimitCheck->isChecked();
}

void TextInputDialog::setArcLimitAngle(bool on)
{
    // With its signals blocked the box does not run its toggled reaction, so the range box has to
    // be switched separately below.
    setQuietly(m_arcLimitCheck, on, &QCheckBox::setChecked);
    // The range box's own state; the group stays off outside the arc layout.
    if (m_arcTotalSpin)
        m_arcTotalSpin->setEnabled(on);
}

double TextInputDialog::arcTotalAngle() const
{
    return m_arcTotalSpin ? m_arcTotalSpin->value() : 0.0;
}

void TextInputDialog::setArcTotalAngle(double value)
{
    setQuietly(m_arcTotalSpin, value, &QDoubleSpinBox::setValue);
}

bool TextInputDialog::isStrictBaselineAlign() const
{
    // Without the control the answer is true, the same as the ticked state setupUi gives it.
    return !m_strictCheck || m_strictCheck->isChecked();
}

void TextInputDialog::setStrictBaselineAlign(bool on)
{
    setQuietly(m_strictCheck, on, &QCheckBox::setChecked);
}

// ---- reactions ---------------------------------------------------------------------------

void TextInputDialog::onTextChanged()
{
    applyFontToPreview();
}

void TextInputDialog::onLayoutChanged()
{
    // The arc controls follow the layout before the redraw, so what is enabled and what is drawn
    // belong to the same mode.
    updateArcUiEnabled();
    applyFontToPreview();
}

void TextInputDialog::updateArcUiEnabled()
{
    // The range box needs both the arc layout and the ticked limit. With the limit ticked, a
    // switch from arc to horizontal disables the group and the range box; the tick itself stays,
    // so switching back to arc enables both again.
    const bool arc = layoutMode() == 2;
    if (m_arcGroup)
        m_arcGroup->setEnabled(arc);
    if (m_arcTotalSpin)
        m_arcTotalSpin->setEnabled(arc && arcLimitAngle());
}

// The one place that feeds the preview widget. Every path that changes spec or the highlight has
// to end here, or the drawing and the information line keep showing the earlier font.
void TextInputDialog::applyFontToPreview()
{
    if (!m_preview)
        return;
    // The highlighted font while there is one, otherwise spec. refreshFontInfo makes the same
    // choice, so the line names the font that is drawn.
    const FontSpec& active = activeSpec();
    m_preview->previewPath = buildPreviewPath(active);
    // SHX and NUV fonts are drawn in stroke mode, a system font is not.
    m_preview->strokeMode = active.kind != FontSpec::kSystem;
    m_preview->update();
    refreshFontInfo();
}

// Serves two purposes: accepting the dialog from the text field by keyboard, and following the
// popup of the font list as it scrolls and closes.
bool TextInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Plain Enter still makes a new line in the multi-line field; only together with Ctrl does
        // it accept. Key_Enter is the key on the number pad.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier)) {
            accept();
            // Reports the key as handled, so the text field does not receive it after the dialog
            // has been accepted.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (fontTypeCombo) {
        QAbstractItemView* view = fontTypeCombo->view();
        // The view is asked for its window and viewport on each event, the same three objects on
        // which setupUi installed the filter.
        const bool popupPart = watched == view || watched == view->window() || watched == view->viewport();
        if (popupPart) {
            // Closing the list ends the highlight, and the preview returns to spec. For the wheel,
            // this filter runs before the view has scrolled; the zero timer puts the lookup after
            // the scrolling, when the new row is under the cursor.
            if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
                clearHighlightPreview();
            else if (event->type() == QEvent::Wheel && watched != view->window())
                QTimer::singleShot(0, this, [this] { previewFontUnderCursor(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}
