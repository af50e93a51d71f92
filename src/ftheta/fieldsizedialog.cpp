/*
 * Builds and runs the settings dialog for the marking field, the galvo wiring and parameters, the
 * park point and the F-Theta correction tables. The constructor picks a corrector, builds the
 * widgets, then loads the stored values, the tables and the test grid parameters. Controls on the
 * left start from AppSettings and are written back by onApplyClicked, while the field size has its
 * own button and handler, which also rescales the loaded table. The F-Theta part works on the
 * shared m_table, with m_activeTablePath as the file it is saved to. Widgets must exist before the
 * load steps run, because those steps and the connected slots use them through member pointers.
 */
#include "ftheta/fieldsizedialog.h"

#include "canvas/prompts.h"
#include "controller/tcpmarkcontroller.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"
#include "ftheta/fthetagridview.h"
#include "ftheta/fthetatable.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"
#include "settings/helpresolver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The not-found message in onHelpClicked spells this name out again, so a rename has to change
// both places.
constexpr const char* kManualFile = "ftheta_manual.html";

// Returns the pointer it was given, with its own type kept, so a widget can be created, named and
// assigned in one expression. The object name makes the widget reachable through findChild and
// style sheet selectors. Names go through QLatin1String, so keep them plain ASCII.
template<typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Shared recipe for lengths in millimetres with three decimals. The box has no parent yet; the
// layout it is added to hands it over to the owning widget.
QDoubleSpinBox* millimetreBox(double lo, double hi, double step, const char* name)
{
    auto* box = named(new QDoubleSpinBox, name);
    box->setRange(lo, hi);
    box->setDecimals(3);
    box->setSuffix(QStringLiteral(" mm"));
    box->setSingleStep(step);
    // With tracking off, typing 120 reports one change when the entry is finished instead of 1, 12
    // and 120. Slots that redraw or recompute are therefore spared the half-typed values. The two
    // measurement boxes in setupFThetaUi turn tracking back on.
    box->setKeyboardTracking(false);
    box->setMinimumHeight(24);
    return box;
}

// Passing the group to the constructor installs the form as its layout, so the group owns the form
// and callers just add rows. Call it once for a group, since a widget can hold a single layout.
QFormLayout* groupForm(QGroupBox* group)
{
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setSpacing(4);
    form->setContentsMargins(6, 8, 6, 6);
    return form;
}

} // namespace

// The order of the steps matters. The corrector comes first because setupFThetaUi preselects its
// algorithm, and the widgets come before any loading because the loaders write into them.
FieldSizeDialog::FieldSizeDialog(MarkController* controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
{
    // Registration has to precede create() here and the availableIds() loop in setupFThetaUi. The
    // corrector may still come back null, which is why its later uses test it first.
    FThetaCorrectorFactory::registerBuiltins();
    m_corrector = FThetaCorrectorFactory::create(FThetaCorrectorFactory::defaultId());
    setupUi();
    AppSettings* s = AppSettings::instance();
    // These values are set after setupUi has connected valueChanged, so a stored size that differs
    // from the box's starting value also refreshes the correction ratio hint.
    m_fieldWidthSpin->setValue(s->markAreaWidth());
    m_fieldHeightSpin->setValue(s->markAreaHeight());
    updateCurrentFieldLabel();
    if (m_corrector)
        m_algorithmDescLabel->setText(m_corrector->description());
    // Must run before the second refreshTableCombo() below, since setupFThetaUi has already filled
    // the list once.
    ensureDefaultTable();
    // The list was filled before the default table existed: on a first
    // opening it would be neither listed nor loaded.
    refreshTableCombo();
    // The saved state is loaded before the controls are updated, so that their enabled state is
    // worked out from the loaded values and not from the construction defaults.
    loadFThetaState();
    updateFThetaControlsState();
    loadTestGridParams();
}

FieldSizeDialog::~FieldSizeDialog()
{
    // Dropped before the two saving calls, so a late signal from a running test grid can't reach a
    // dialog that is being torn down. The test skips a connection that was never made.
    if (m_testGridConnection)
        disconnect(m_testGridConnection);
    saveFThetaState();
    saveTestGridParams();
}

// Lays out three bands from top to bottom: a hidden result banner, the two columns and the button
// row. The handlers for the left column and the bottom buttons are connected here, those of the
// correction panel in setupFThetaUi.
void FieldSizeDialog::setupUi()
{
    setWindowTitle(tr("打标幅面设置"));
    setMinimumSize(800, 600);
    resize(900, 620);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(5);

    // Stays hidden until onApplyClicked succeeds and fills it. Plain text format keeps the line
    // breaks of that message and stops anything in it from being read as markup.
    m_settingsSavedLabel = named(new QLabel, "settingsSavedLabel");
    m_settingsSavedLabel->setWordWrap(true);
    m_settingsSavedLabel->setTextFormat(Qt::PlainText);
    m_settingsSavedLabel->hide();
    main->addWidget(m_settingsSavedLabel);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    body->addWidget(buildLeftColumn());
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    // The right column is attached while still empty and is filled at the end by setupFThetaUi.
    // Its stretch of 1 gives it the spare width, while the left column has stretch 0.
    body->addLayout(right, 1);
    main->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto* help = named(new QPushButton(tr("? 帮助")), "helpButton");
    help->setMinimumSize(70, 26);
    help->setToolTip(tr("打开 F-Theta 校正使用手册"));
    help->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#64748B;border-radius:3px;}"
                                       "QPushButton:hover{background:#475569;}"));
    auto* apply = named(new QPushButton(tr("设置并保存")), "applyButton");
    apply->setMinimumSize(100, 26);
    apply->setToolTip(tr("保存校正表、界面状态与振镜参数（不改变幅面）"));
    auto* exit = named(new QPushButton(tr("退出")), "exitButton");
    exit->setMinimumSize(80, 26);
    exit->setToolTip(tr("直接关闭对话框，不保存本次修改。\n如需保存请先点【设置并保存】。"));
    bottom->addWidget(help);
    bottom->addStretch();
    bottom->addWidget(apply);
    bottom->addWidget(exit);
    main->addLayout(bottom);

    connect(m_setFieldSizeButton, &QPushButton::clicked, this, &FieldSizeDialog::onSetFieldSizeClicked);
    connect(help, &QPushButton::clicked, this, &FieldSizeDialog::onHelpClicked);
    connect(apply, &QPushButton::clicked, this, &FieldSizeDialog::onApplyClicked);
    connect(exit, &QPushButton::clicked, this, &FieldSizeDialog::onExitClicked);

    // Has to come after buildLeftColumn(), because it connects to the width and height boxes
    // created there.
    setupFThetaUi(right);
}

// Creates the groups for field size, wiring, galvo parameters and park point, and returns the
// column without a parent for setupUi to place. Stored values are read here except for width and
// height, which the constructor sets later. Editing these controls changes nothing by itself: the
// size takes effect through its own button, the rest through onApplyClicked.
QWidget* FieldSizeDialog::buildLeftColumn()
{
    AppSettings* s = AppSettings::instance();
    auto* column = new QWidget;
    column->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* sizeGroup = new QGroupBox(tr("幅面尺寸"));
    QFormLayout* sizeForm = groupForm(sizeGroup);
    m_fieldWidthSpin = millimetreBox(0.1, 2000, 10, "fieldWidthSpin");
    m_fieldHeightSpin = millimetreBox(0.1, 2000, 10, "fieldHeightSpin");
    // Shows the size in force, read from AppSettings, and so can differ from the two boxes above
    // it until the size button is pressed.
    m_currentFieldLabel = named(new QLabel, "currentFieldLabel");
    m_currentFieldLabel->setStyleSheet(
        QStringLiteral("color:#DC2626;font-weight:bold;font-family:monospace;font-size:13px;"));
    m_currentFieldLabel->setToolTip(
        tr("当前实际生效的打标幅面。\n修改上方宽度/高度后，点下方【设置幅面】按钮才会更新。"));
    m_setFieldSizeButton = named(new QPushButton(tr("设置幅面")), "setFieldSizeButton");
    m_setFieldSizeButton->setMinimumHeight(26);
    m_setFieldSizeButton->setToolTip(tr("把上方宽度 / 高度应用到软件和当前校正表。\n点击后「当前打标幅面」才会更新。"));
    m_setFieldSizeButton->setCursor(Qt::PointingHandCursor);
    m_setFieldSizeButton->setStyleSheet(
        QStringLiteral("QPushButton{color:white;font-weight:bold;background:#2563EB;border-radius:3px;}"
                       "QPushButton:hover{background:#1D4ED8;}QPushButton:pressed{background:#1E40AF;}"));
    sizeForm->addRow(tr("宽度："), m_fieldWidthSpin);
    sizeForm->addRow(tr("高度："), m_fieldHeightSpin);
    sizeForm->addRow(tr("当前打标幅面："), m_currentFieldLabel);
    sizeForm->addRow(m_setFieldSizeButton);
    layout->addWidget(sizeGroup);

    auto* wiringGroup = new QGroupBox(tr("振镜接线"));
    QFormLayout* wiringForm = groupForm(wiringGroup);
    m_swapXYCheck = named(new QCheckBox(tr("X/Y 振镜互换")), "swapXYCheck");
    m_swapXYCheck->setToolTip(tr("当振镜 X/Y 接线接反时勾选\n勾选后：软件 X 方向的坐标送往 Y 通道，反之亦然"));
    m_swapXYCheck->setChecked(s->galvoSwapXY());
    m_rotationCombo = named(new QComboBox, "rotationCombo");
    m_rotationCombo->setMinimumHeight(24);
    // The angle in degrees travels as item data, and both the lookup below and onApplyClicked use
    // that data. The visible text can thus be translated or reworded freely, but the numbers must
    // match what the settings store.
    m_rotationCombo->addItem(tr("0°   （正常）"), 0);
    m_rotationCombo->addItem(tr("90° （顺时针）"), 90);
    m_rotationCombo->addItem(tr("180°（旋转半圈）"), 180);
    m_rotationCombo->addItem(tr("270°（逆时针 90°）"), 270);
    // findData() returns -1 for an angle that is not in the list, and index -1 would leave the
    // combo without a selection. A stored 45, for example, gives max(0, -1) = 0 and selects the 0°
    // entry.
    m_rotationCombo->setCurrentIndex(std::max(0, m_rotationCombo->findData(s->galvoRotationDeg())));
    auto* note = new QLabel(tr("※ 仅在硬件接线接反 / 工件朝向不对时启用，正常保持默认。"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#94A3B8;font-size:10px;"));
    wiringForm->addRow(m_swapXYCheck);
    wiringForm->addRow(tr("打标方向："), m_rotationCombo);
    wiringForm->addRow(note);
    layout->addWidget(wiringGroup);

    auto* galvoGroup = new QGroupBox(tr("振镜参数"));
    QFormLayout* galvoForm = groupForm(galvoGroup);
    m_cdnSpin = named(new QSpinBox, "cdnSpin");
    // The range is that of an unsigned 16-bit number, which keeps the quint16 casts in
    // onApplyClicked lossless. Widening it would make them wrap.
    m_cdnSpin->setRange(0, 65535);
    m_cdnSpin->setMinimumHeight(24);
    m_cdnSpin->setValue(s->galvoCdn());
    m_cdnSpin->setToolTip(tr("下发到控制器的每个 mc_inp_t 的坐标系号（CDN）。\n默认 4；不同机型的控制卡可能不同，请参考设备手册。"));
    m_syncsSpin = named(new QSpinBox, "syncsSpin");
    // Starts at 1, so the auxiliary length from the tooltip's formula can't become zero through
    // this factor. With 14 and V1 at 1000 mm/s it gives 14 × 10 µs × 1000 mm/s = 0.14 mm.
    m_syncsSpin->setRange(1, 100);
    m_syncsSpin->setMinimumHeight(24);
    m_syncsSpin->setValue(s->galvoSyncs());
    m_syncsSpin->setToolTip(tr("简便模式下辅助段长度 L = SYNCS × 10μs × V1。\n默认 14；不同振镜型号响应不同，可按需调整。"));
    galvoForm->addRow(tr("振镜 CDN："), m_cdnSpin);
    galvoForm->addRow(tr("振镜 SYNCS："), m_syncsSpin);
    layout->addWidget(galvoGroup);

    auto* parkGroup = new QGroupBox(tr("打标完成停留点"));
    QFormLayout* parkForm = groupForm(parkGroup);
    // Negative values are allowed because the coordinates are measured from the field centre,
    // which is 0, 0. The limits are fixed and don't follow the field size.
    m_parkXSpin = millimetreBox(-2000, 2000, 1, "parkXSpin");
    m_parkXSpin->setValue(s->parkPointX());
    m_parkXSpin->setToolTip(tr("打标结束后振镜停留点的 X 坐标（mm），默认 0 为幅面中心。"));
    m_parkYSpin = millimetreBox(-2000, 2000, 1, "parkYSpin");
    m_parkYSpin->setValue(s->parkPointY());
    m_parkYSpin->setToolTip(tr("打标结束后振镜停留点的 Y 坐标（mm），默认 0 为幅面中心。"));
    // Built by hand instead of with millimetreBox(), as it needs whole numbers, another unit and a
    // lower limit above zero.
    m_parkSpeedSpin = named(new QDoubleSpinBox, "parkSpeedSpin");
    m_parkSpeedSpin->setRange(100, 20000);
    m_parkSpeedSpin->setDecimals(0);
    m_parkSpeedSpin->setSuffix(QStringLiteral(" mm/s"));
    m_parkSpeedSpin->setSingleStep(100);
    m_parkSpeedSpin->setKeyboardTracking(false);
    m_parkSpeedSpin->setMinimumHeight(24);
    m_parkSpeedSpin->setValue(s->parkSpeed());
    m_parkSpeedSpin->setToolTip(tr("归位到停泊点的移动速度，默认 2000 mm/s。"));
    parkForm->addRow(tr("X："), m_parkXSpin);
    parkForm->addRow(tr("Y："), m_parkYSpin);
    parkForm->addRow(tr("归位速度："), m_parkSpeedSpin);
    layout->addWidget(parkGroup);
    layout->addStretch();
    return column;
}

// Reads the applied size back from AppSettings, so call it after setMarkAreaSize(). It rounds to
// one decimal although the boxes accept three: a width of 110.126 appears as 110.1. Without the
// label it does nothing.
void FieldSizeDialog::updateCurrentFieldLabel()
{
    if (!m_currentFieldLabel)
        return;
    AppSettings* s = AppSettings::instance();
    m_currentFieldLabel->setText(QStringLiteral("%1 × %2 mm")
                                     .arg(s->markAreaWidth(), 0, 'f', 1)
                                     .arg(s->markAreaHeight(), 0, 'f', 1));
}

// Applies the size to the settings first and then, if a table is loaded, to that table. With no
// table, or one that already has this size, just the settings, the label and the status line
// change. The table file is written later, by onApplyClicked.
void FieldSizeDialog::onSetFieldSizeClicked()
{
    const double w = m_fieldWidthSpin->value();
    const double h = m_fieldHeightSpin->value();
    AppSettings::instance()->setMarkAreaSize(w, h);
    // An exact comparison is enough here: it merely avoids needless work, and a tiny difference
    // leads to one more rescale. Changing a single side counts too, so going from 100 × 100 to 120
    // × 100 rescales.
    if (m_table && (m_table->fieldWidth != w || m_table->fieldHeight != h)) {
        // Every node follows the new field, so the grid stays the pattern
        // the test grid marks; the lookup table is rebuilt on installation.
        m_table->rescaleToField(w, h);
        // The table was changed in place, so the grid view, the measurement panel, the statistics
        // and the table controls are refreshed by hand. This must follow the rescale, or they
        // would show the old nodes.
        m_gridView->recomputeBounds();
        m_gridView->update();
        refreshMeasurePanel();
        refreshStatistics();
        // Installs the rescaled table again when correction is switched on. With it off, the table
        // is just kept in memory with its new size.
        loadActiveTableToUi();
        if (m_enableFThetaCheck->isChecked())
            applyActiveTable();
    }
    // The status text is written last, so the result of this click replaces whatever stood there
    // before.
    updateCurrentFieldLabel();
    m_fthetaStatusLabel->setText(tr("✓ 幅面已设置为 %1 × %2 mm").arg(w, 0, 'f', 1).arg(h, 0, 'f', 1));
}

// Stores wiring, galvo and park values, passes CDN and SYNCS to a TCP controller, then writes the
// table file and the F-Theta state. The field size is left alone. The settings are stored before
// the table is written, so a failed table write doesn't undo them; it just replaces the success
// banner with a warning.
void FieldSizeDialog::onApplyClicked()
{
    AppSettings* s = AppSettings::instance();
    const int rotation = m_rotationCombo->currentData().toInt();
    s->setGalvoSwapXY(m_swapXYCheck->isChecked());
    s->setGalvoRotationDeg(rotation);
    s->setGalvoCdn(quint16(m_cdnSpin->value()));
    s->setGalvoSyncs(m_syncsSpin->value());
    s->setParkPoint(m_parkXSpin->value(), m_parkYSpin->value());
    s->setParkSpeed(m_parkSpeedSpin->value());
    // The cast gives null for another kind of controller and for no controller at all. The values
    // are then stored in the settings without being pushed to a device.
    if (auto* tcp = qobject_cast<TcpMarkController*>(m_controller))
        tcp->applyGalvoCdnAndSyncs(quint16(m_cdnSpin->value()), m_syncsSpin->value());

    QString writeError;
    // Starts as true so that having no table, or a table without a file path, counts as success:
    // there is nothing to write in that case.
    bool written = true;
    if (m_table && !m_activeTablePath.isEmpty())
        written = m_table->saveToFile(m_activeTablePath, &writeError);
    // Runs before the result is checked, so the interface state is kept even when the table file
    // could not be written.
    saveFThetaState();
    if (!written) {
        // The measurements would be lost on close without a word.
        Prompts::instance().warning(this, tr("保存失败"), writeError);
        return;
    }
    // The field size comes from the settings, not from the boxes. If the boxes were edited to 120
    // × 120 but the size button was not pressed, the banner still reports the earlier size. The
    // other figures come from the controls, whose values were stored just above.
    m_settingsSavedLabel->setText(tr("✅ 设置已保存\n   当前幅面：%1 × %2 mm\n   X/Y 互换：%3   打标方向：%4°\n"
                                     "   振镜 CDN：%5   SYNCS：%6\n   打标完成停留点：(%7, %8) mm")
                                      .arg(s->markAreaWidth(), 0, 'f', 1)
                                      .arg(s->markAreaHeight(), 0, 'f', 1)
                                      .arg(m_swapXYCheck->isChecked() ? tr("开") : tr("关"))
                                      .arg(rotation)
                                      .arg(m_cdnSpin->value())
                                      .arg(m_syncsSpin->value())
                                      .arg(m_parkXSpin->value(), 0, 'f', 2)
                                      .arg(m_parkYSpin->value(), 0, 'f', 2));
    m_settingsSavedLabel->setStyleSheet(QStringLiteral("background: #e8f5e9;border: 1px solid #22c55e;"
                                                       "border-radius: 4px;padding: 8px;color: #166534;"));
    m_settingsSavedLabel->show();
    // The banner takes height from the columns; grow rather than overlap them.
    resize(size().expandedTo(minimumSizeHint()));
}

void FieldSizeDialog::onExitClicked()
{
    reject();
}

// Looks for the manual in a few folders and opens it with the system's handler. When the search
// returns an empty path, it lists the places tried, so the user knows where to put the file.
void FieldSizeDialog::onHelpClicked()
{
    // The data folder stands in for the executable's folder (see AppPaths).
    const QString app = AppPaths::dataDir();
    // The same list feeds the search and the error message, so a folder added here shows up in
    // both.
    const QStringList roots{app, app + QStringLiteral("/docs"), app + QStringLiteral("/help"),
                            QDir::currentPath()};
    const QString file = QString::fromLatin1(kManualFile);
    const QString path = HelpResolver::findManual(file, roots);
    if (!path.isEmpty()) {
        Prompts::instance().openUrl(QUrl::fromLocalFile(path));
        return;
    }
    // Roots can coincide. If the program was started from the data folder, the first and the last
    // root are equal, and the four roots give three lines in the message.
    QStringList tried;
    for (const QString& root : roots) {
        const QString candidate = root + QLatin1Char('/') + file;
        if (!tried.contains(candidate))
            tried << candidate;
    }
    Prompts::instance().information(
        this, tr("帮助"), tr("未找到帮助文件 ftheta_manual.html。\n\n已尝试以下位置：\n%1").arg(tried.join(QLatin1Char('\n'))));
}

// Builds the correction panel from top to bottom: table and algorithm choice, grid and test
// parameters, the grid view, the entry fields for the selected point, statistics and actions.
// Initial values are set before the signals are connected near the end, so building the panel
// doesn't trigger the slots. The two refresh calls come last because they need the finished
// widgets.
void FieldSizeDialog::setupFThetaUi(QVBoxLayout* column)
{
    auto* group = new QGroupBox(tr("F-Theta 校正"));
    auto* v = new QVBoxLayout(group);
    v->setSpacing(4);
    v->setContentsMargins(6, 8, 6, 6);
    column->addWidget(group, 1);
    // Adds the new row to the group at once, so the order of the row() calls is the order on
    // screen. Widgets added straight to v in between, such as the info label and the grid view,
    // take their place in the same sequence.
    auto row = [v](int spacing = 4) {
        auto* h = new QHBoxLayout;
        h->setSpacing(spacing);
        v->addLayout(h);
        return h;
    };
    auto button = [](const QString& text, const char* name) {
        auto* b = named(new QPushButton(text), name);
        b->setMinimumHeight(24);
        return b;
    };

    QHBoxLayout* tableRow = row();
    m_enableFThetaCheck = named(new QCheckBox(tr("启用校正")), "enableFThetaCheck");
    m_enableFThetaCheck->setToolTip(tr("勾选后正式打标经过当前校正表校正"));
    m_tableCombo = named(new QComboBox, "tableCombo");
    m_tableCombo->setMinimumHeight(24);
    m_tableCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_newTableButton = button(tr("新建"), "newTableButton");
    m_newTableButton->setToolTip(tr("新建一张校正表（名称即文件名）"));
    m_openFolderButton = button(tr("目录"), "openFolderButton");
    m_openFolderButton->setToolTip(tr("打开校正表所在目录"));
    m_deleteTableButton = button(tr("删除"), "deleteTableButton");
    m_deleteTableButton->setToolTip(tr("删除当前选中的校正表"));
    m_deleteTableButton->setStyleSheet(QStringLiteral("color:#B91C1C;"));
    tableRow->addWidget(m_enableFThetaCheck);
    tableRow->addSpacing(2);
    tableRow->addWidget(new QLabel(tr("表：")));
    tableRow->addWidget(m_tableCombo, 1);
    tableRow->addWidget(m_newTableButton);
    tableRow->addWidget(m_openFolderButton);
    tableRow->addWidget(m_deleteTableButton);

    QHBoxLayout* algorithmRow = row();
    m_algorithmCombo = named(new QComboBox, "algorithmCombo");
    m_algorithmCombo->setMinimumSize(140, 24);
    m_algorithmCombo->setToolTip(tr("选择 F-Theta 校正算法"));
    // A corrector is created for each id just to read its display name and is released at the end
    // of the pass. An id that yields no corrector is left out. The id goes in as item data, so the
    // selection doesn't depend on the shown name.
    for (const QString& id : FThetaCorrectorFactory::availableIds()) {
        if (const std::shared_ptr<FThetaCorrector> c = FThetaCorrectorFactory::create(id))
            m_algorithmCombo->addItem(c->displayName(), id);
    }
    // Falls back to the default id when the constructor got no corrector. If the id isn't listed,
    // findData() returns -1 and the combo keeps the first entry, which Qt selects when an empty
    // combo receives its first item.
    const int current = m_algorithmCombo->findData(m_corrector ? m_corrector->algorithmId()
                                                               : FThetaCorrectorFactory::defaultId());
    if (current >= 0)
        m_algorithmCombo->setCurrentIndex(current);
    m_algorithmDescLabel = named(new QLabel, "algorithmDescLabel");
    m_algorithmDescLabel->setWordWrap(true);
    m_algorithmDescLabel->setTextFormat(Qt::PlainText);
    m_algorithmDescLabel->setStyleSheet(
        QStringLiteral("color:#475569;background:#F1F5F9;border-radius:3px;font-size:11px;padding:2px 4px;"));
    algorithmRow->addWidget(new QLabel(tr("算法：")));
    algorithmRow->addWidget(m_algorithmCombo);
    algorithmRow->addWidget(m_algorithmDescLabel, 1);

    m_tableInfoLabel = named(new QLabel, "tableInfoLabel");
    m_tableInfoLabel->setWordWrap(true);
    // Rich text, unlike the description and status labels, so markup in this label's text is
    // rendered and a bare line break is not kept as one.
    m_tableInfoLabel->setTextFormat(Qt::RichText);
    m_tableInfoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tableInfoLabel->setStyleSheet(QStringLiteral("color:#334155;background:#F1F5F9;padding:3px;"));
    v->addWidget(m_tableInfoLabel);

    QHBoxLayout* gridRow = row();
    m_gridColsSpin = named(new QSpinBox, "gridColsSpin");
    m_gridColsSpin->setPrefix(tr("列 "));
    m_gridRowsSpin = named(new QSpinBox, "gridRowsSpin");
    m_gridRowsSpin->setPrefix(tr("行 "));
    // The limits come from the table class, so the boxes can't ask for a grid size outside them. A
    // later setValue() beyond the range is clamped.
    for (QSpinBox* box : {m_gridColsSpin, m_gridRowsSpin}) {
        box->setRange(FThetaTable::kMinGridNodes, FThetaTable::kMaxGridNodes);
        box->setValue(5);
        box->setMinimumHeight(24);
    }
    m_markTestGridButton = button(tr("打标网格"), "markTestGridButton");
    m_markTestGridButton->setMinimumWidth(80);
    m_markTestGridButton->setToolTip(tr("打标校正测试网格"));
    m_abortTestGridButton = button(tr("中止"), "abortTestGridButton");
    // Nothing is being marked yet, so there is nothing to abort.
    m_abortTestGridButton->setEnabled(false);
    gridRow->addWidget(new QLabel(tr("网格：")));
    gridRow->addWidget(m_gridColsSpin);
    gridRow->addWidget(m_gridRowsSpin);
    gridRow->addSpacing(6);
    gridRow->addWidget(m_markTestGridButton);
    gridRow->addWidget(m_abortTestGridButton);
    gridRow->addStretch();

    QHBoxLayout* testRow = row();
    // One row of data for each test parameter box, so the loop below can build them alike. The box
    // field points to the dialog's member pointer, through which the loop hands back the widget it
    // created. An entry left out of the array would leave its member unset.
    struct TestBox
    {
        QDoubleSpinBox** box;
        const char* name;
        QString prefix;
        double lo, hi;
        int decimals;
        const char* suffix;
        double value, step;
        int minWidth;
    };
    const TestBox testBoxes[] = {
        {&m_testSpeedSpin, "testSpeedSpin", tr("速 "), 10, 20000, 0, " mm/s", 1000, 100, 100},
        {&m_testPowerSpin, "testPowerSpin", tr("功 "), 0, 100, 1, " %", 20, 5, 80},
        {&m_testFrequencySpin, "testFrequencySpin", tr("频 "), 1, 1000, 1, " kHz", 20, 5, 90},
        {&m_testReleaseSpin, "testReleaseSpin", tr("释 "), 0, 1000, 1, " µs", 2, 5, 90},
    };
    // Range and decimals are set before the value, because a spin box clamps and rounds a value to
    // the limits in force at that moment. The suffix is decoded as UTF-8 since "µs" is not ASCII
    // and would come out garbled as Latin-1.
    for (const TestBox& t : testBoxes) {
        auto* box = named(new QDoubleSpinBox, t.name);
        box->setPrefix(t.prefix);
        box->setRange(t.lo, t.hi);
        box->setDecimals(t.decimals);
        box->setSuffix(QString::fromUtf8(t.suffix));
        box->setValue(t.value);
        box->setSingleStep(t.step);
        box->setMinimumSize(t.minWidth, 24);
        box->setKeyboardTracking(false);
        testRow->addWidget(box);
        *t.box = box;
    }
    testRow->addStretch();

    QHBoxLayout* areaRow = row();
    m_correctionRatioSpin = named(new QDoubleSpinBox, "correctionRatioSpin");
    m_correctionRatioSpin->setRange(30, 100);
    m_correctionRatioSpin->setDecimals(0);
    m_correctionRatioSpin->setSuffix(QStringLiteral(" %"));
    m_correctionRatioSpin->setSingleStep(10);
    m_correctionRatioSpin->setValue(70);
    m_correctionRatioSpin->setMinimumHeight(24);
    m_ratioHintLabel = named(new QLabel, "ratioHintLabel");
    m_ratioHintLabel->setStyleSheet(QStringLiteral("color:#94A3B8;font-size:10px;"));
    areaRow->addWidget(new QLabel(tr("区域：")));
    areaRow->addWidget(m_correctionRatioSpin);
    areaRow->addWidget(m_ratioHintLabel, 1);
    areaRow->addStretch();

    m_gridView = named(new FThetaGridView, "gridView");
    m_gridView->setMinimumSize(260, 180);
    // Mouse tracking delivers move events to the view without a button being held.
    m_gridView->setMouseTracking(true);
    m_gridView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_gridView->setCursor(Qt::ArrowCursor);
    // A plain callable instead of a signal, so there is one receiver, and assigning it again would
    // replace this handler. The captured dialog is also the view's owner through the widget tree.
    m_gridView->pointSelectedCallback = [this](int index) { onGridPointSelected(index); };
    v->addWidget(m_gridView, 1);

    m_fthetaStatusLabel = named(new QLabel, "fthetaStatusLabel");
    m_fthetaStatusLabel->setWordWrap(true);
    m_fthetaStatusLabel->setTextFormat(Qt::PlainText);
    m_fthetaStatusLabel->setStyleSheet(QStringLiteral("color:#2563EB;font-size:10px;"));
    v->addWidget(m_fthetaStatusLabel);

    auto* pointGroup = new QGroupBox(tr("选中点"));
    auto* pv = new QVBoxLayout(pointGroup);
    pv->setSpacing(3);
    pv->setContentsMargins(6, 6, 6, 4);
    auto* iterateRow = new QHBoxLayout;
    iterateRow->setSpacing(6);
    m_iterateModeCheck = named(new QCheckBox(tr("迭代模式")), "iterateModeCheck");
    m_iterateModeCheck->setToolTip(tr("勾选后输入本轮实测，自动与上一轮累加，用于第二轮及之后迭代校正"));
    m_iterateHintLabel = named(new QLabel, "iterateHintLabel");
    m_iterateHintLabel->setStyleSheet(QStringLiteral("color:#7C3AED;font-family:monospace;font-size:10px;"));
    iterateRow->addWidget(m_iterateModeCheck);
    iterateRow->addStretch();
    iterateRow->addWidget(m_iterateHintLabel);
    pv->addLayout(iterateRow);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    m_pointCaptionLabel = named(new QLabel(tr("点击网格选点")), "pointCaptionLabel");
    m_pointCaptionLabel->setStyleSheet(QStringLiteral("font-family:monospace;color:#334155;font-size:11px;"));
    m_pointDeltaLabel = named(new QLabel, "pointDeltaLabel");
    m_pointDeltaLabel->setStyleSheet(QStringLiteral("font-family:monospace;color:#9AA3AF;font-size:11px;"));
    captionRow->addWidget(m_pointCaptionLabel);
    captionRow->addStretch();
    captionRow->addWidget(m_pointDeltaLabel);
    pv->addLayout(captionRow);
    auto* entryRow = new QHBoxLayout;
    entryRow->setSpacing(4);
    m_realXSpin = millimetreBox(-2000, 2000, 1, "realXSpin");
    m_realXSpin->setPrefix(QStringLiteral("X "));
    m_realYSpin = millimetreBox(-2000, 2000, 1, "realYSpin");
    m_realYSpin->setPrefix(QStringLiteral("Y "));
    m_markPointFilledButton = button(tr("标记已测"), "markPointFilledButton");
    m_clearPointButton = button(tr("清除"), "clearPointButton");
    // No point is selected at this stage, so the entry controls start disabled. The list type is
    // spelled out because spin boxes and buttons mixed in a bare brace list have no common type to
    // deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{m_realXSpin, m_realYSpin, m_markPointFilledButton,
                                                      m_clearPointButton})
        w->setEnabled(false);
    // Every typed change counts, as the operator reads the figure off.
    m_realXSpin->setKeyboardTracking(true);
    m_realYSpin->setKeyboardTracking(true);
    entryRow->addWidget(m_realXSpin, 1);
    entryRow->addWidget(m_realYSpin, 1);
    entryRow->addWidget(m_markPointFilledButton);
    entryRow->addWidget(m_clearPointButton);
    pv->addLayout(entryRow);
    v->addWidget(pointGroup);

    QHBoxLayout* statsRow = row();
    const QString statStyle = QStringLiteral("font-family:monospace;font-size:11px;color:#334155;"
                                             "background:#F8FAFC;border:1px solid #E2E8F0;border-radius:3px;");
    m_filledCountLabel = named(new QLabel(tr("已填：0/0")), "filledCountLabel");
    m_rmsLabel = named(new QLabel(tr("RMS：0.000")), "rmsLabel");
    m_maxErrorLabel = named(new QLabel(tr("最大：0.000")), "maxErrorLabel");
    for (QLabel* l : {m_filledCountLabel, m_rmsLabel, m_maxErrorLabel})
        l->setStyleSheet(statStyle);
    statsRow->addWidget(m_filledCountLabel);
    statsRow->addSpacing(4);
    statsRow->addWidget(m_rmsLabel);
    statsRow->addSpacing(4);
    statsRow->addWidget(m_maxErrorLabel);
    statsRow->addStretch();

    QHBoxLayout* actionRow = row();
    m_applyCorrectionButton = button(tr("应用校正"), "applyCorrectionButton");
    m_resetTableButton = button(tr("复位"), "resetTableButton");
    m_markAllFilledButton = button(tr("全部已测"), "markAllFilledButton");
    m_saveTableAsButton = button(tr("另存"), "saveTableAsButton");
    m_clearMeasuresButton = button(tr("清除"), "clearMeasuresButton");
    m_visualizeButton = button(tr("📊 可视化"), "visualizeButton");
    m_visualizeButton->setStyleSheet(
        QStringLiteral("QPushButton{color:white;font-weight:bold;background:#7C3AED;border-radius:3px;padding:0 8px;}"
                       "QPushButton:hover{background:#6D28D9;}QPushButton:pressed{background:#5B21B6;}"));
    for (QPushButton* b : {m_applyCorrectionButton, m_resetTableButton, m_markAllFilledButton, m_saveTableAsButton,
                           m_clearMeasuresButton})
        actionRow->addWidget(b);
    actionRow->addStretch();
    actionRow->addWidget(m_visualizeButton);

    // Connected after the defaults above were set, so those don't run the slots. Later changes
    // made by code, such as the constructor's load steps, do emit these signals unless they are
    // blocked.
    connect(m_enableFThetaCheck, &QCheckBox::toggled, this, &FieldSizeDialog::onEnableFThetaToggled);
    connect(m_tableCombo, &QComboBox::currentIndexChanged, this, &FieldSizeDialog::onTableComboChanged);
    connect(m_newTableButton, &QPushButton::clicked, this, &FieldSizeDialog::onNewTableClicked);
    connect(m_openFolderButton, &QPushButton::clicked, this, &FieldSizeDialog::onManageTablesClicked);
    connect(m_deleteTableButton, &QPushButton::clicked, this, &FieldSizeDialog::onDeleteTableClicked);
    connect(m_algorithmCombo, &QComboBox::currentIndexChanged, this, &FieldSizeDialog::onAlgorithmChanged);
    connect(m_gridColsSpin, &QSpinBox::valueChanged, this, &FieldSizeDialog::onGridSpecChanged);
    connect(m_gridRowsSpin, &QSpinBox::valueChanged, this, &FieldSizeDialog::onGridSpecChanged);
    connect(m_markTestGridButton, &QPushButton::clicked, this, &FieldSizeDialog::onMarkTestGridClicked);
    connect(m_abortTestGridButton, &QPushButton::clicked, this, &FieldSizeDialog::onAbortTestGridClicked);
    connect(m_correctionRatioSpin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { onCorrectionRatioChanged(v); });
    // The hint follows the width and height as typed into the boxes, before the size button
    // applies them. The lambdas drop the new value because updateCorrectionRatioHint() takes no
    // argument.
    connect(m_fieldWidthSpin, &QDoubleSpinBox::valueChanged, this, [this] { updateCorrectionRatioHint(); });
    connect(m_fieldHeightSpin, &QDoubleSpinBox::valueChanged, this, [this] { updateCorrectionRatioHint(); });
    connect(m_iterateModeCheck, &QCheckBox::toggled, this, &FieldSizeDialog::onIterateModeToggled);
    connect(m_realXSpin, &QDoubleSpinBox::valueChanged, this, &FieldSizeDialog::onRealXChanged);
    connect(m_realYSpin, &QDoubleSpinBox::valueChanged, this, &FieldSizeDialog::onRealYChanged);
    connect(m_markPointFilledButton, &QPushButton::clicked, this, &FieldSizeDialog::onMarkPointFilled);
    connect(m_clearPointButton, &QPushButton::clicked, this, &FieldSizeDialog::onClearSelectedPoint);
    connect(m_applyCorrectionButton, &QPushButton::clicked, this, &FieldSizeDialog::onApplyCorrectionClicked);
    connect(m_resetTableButton, &QPushButton::clicked, this, &FieldSizeDialog::onResetTableClicked);
    connect(m_markAllFilledButton, &QPushButton::clicked, this, &FieldSizeDialog::onMarkAllFilled);
    connect(m_clearMeasuresButton, &QPushButton::clicked, this, &FieldSizeDialog::onClearMeasuresClicked);
    connect(m_saveTableAsButton, &QPushButton::clicked, this, &FieldSizeDialog::onSaveTableAsClicked);
    connect(m_visualizeButton, &QPushButton::clicked, this, &FieldSizeDialog::onVisualizeClicked);

    // First fill of the table list. The constructor repeats it once the default table has been
    // ensured.
    refreshTableCombo();
    refreshMeasurePanel();
}
