// The correction tables of the field-size dialog and its correction state:
// the table list, loading and showing the active table, new, copy, delete,
// reset, the algorithm, the switch, installing into the controller and the
// remembered choices.
#include "ftheta/fieldsizedialog.h"

#include "canvas/prompts.h"
#include "controller/markcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"
#include "ftheta/fthetagridview.h"
#include "ftheta/fthetatable.h"
#include "ftheta/fthetavisualdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUrl>

namespace {

// The table that loading and deletion fall back on; ensureDefaultTable creates it when it is
// absent.
const QString kDefaultFile = QStringLiteral("default.ftheta");
const QString kSuffix = QStringLiteral(".ftheta");

// The combo keeps these strings as item data, and they are compared with m_activeTablePath
// character by character. A path for the tables folder built in another form would not be
// recognised there.
QString tablePath(const QString& fileName)
{
    return FThetaTable::defaultDir() + QLatin1Char('/') + fileName;
}

int filledCount(const FThetaTable& t)
{
    int n = 0;
    for (const FThetaTable::MeasurePoint& p : t.measures)
        n += p.filled ? 1 : 0;
    return n;
}

} // namespace

// Replaces characters one for one, then cleans the ends: " a/b:c. " becomes "a_b_c", and "..."
// becomes "default". Different inputs can give the same name, so callers have to check for an
// existing file with the result.
QString FieldSizeDialog::sanitizeFileName(const QString& name)
{
    QString s = name.trimmed();
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : s) {
        if (c.unicode() < 0x20 || reserved.contains(c))
            c = QLatin1Char('_');
    }
    // Windows does not keep trailing dots and spaces in file names. Removing one may expose
    // another, hence the loop: "x. ." ends up as "x".
    while (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    while (s.startsWith(QLatin1Char(' ')))
        s.remove(0, 1);
    return s.isEmpty() ? QStringLiteral("default") : s;
}

// Leaves an existing file untouched. A new one takes its node counts and field size from the
// boxes, so these must exist by then. Call it before refreshTableCombo, or the new file is missing
// from the list.
void FieldSizeDialog::ensureDefaultTable()
{
    const QString path = tablePath(kDefaultFile);
    if (QFile::exists(path))
        return;
    FThetaTable t;
    t.name = QStringLiteral("default");
    t.correctionRatio = 0.7;
    t.initMeasureGrid(m_gridColsSpin->value(), m_gridRowsSpin->value(), m_fieldWidthSpin->value(),
                      m_fieldHeightSpin->value());
    t.saveToFile(path); // a failure leaves the list without it
}

// Rebuilds the list without loading anything: the signal is blocked, so callers that want a table
// loaded must select it afterwards.
void FieldSizeDialog::refreshTableCombo()
{
    const QString remembered = m_activeTablePath;
    const QSignalBlocker block(m_tableCombo);
    m_tableCombo->clear();
    for (const QString& name : FThetaTable::listFiles())
        m_tableCombo->addItem(name, tablePath(name));
    if (m_tableCombo->count() == 0) {
        // The empty path marks the placeholder; onTableComboChanged takes it as no table.
        m_tableCombo->addItem(tr("（无校正表）"), QString());
        return;
    }
    if (remembered.isEmpty())
        return;
    // If the active path is not in the list, the combo stays on its first entry while m_table
    // remains what it was.
    for (int i = 0; i < m_tableCombo->count(); ++i) {
        if (m_tableCombo->itemData(i).toString() == remembered) {
            m_tableCombo->setCurrentIndex(i);
            break;
        }
    }
}

// True means that the entry was found, not that its file could be loaded: onTableComboChanged may
// warn and keep the former table.
bool FieldSizeDialog::selectTableByFileName(const QString& fileName)
{
    for (int i = 0; i < m_tableCombo->count(); ++i) {
        if (QFileInfo(m_tableCombo->itemData(i).toString()).fileName() != fileName)
            continue;
        {
            const QSignalBlocker block(m_tableCombo);
            m_tableCombo->setCurrentIndex(i);
        }
        // Called directly because the combo emits no signal when the entry is already the current
        // one. With the signal blocked above, the table is loaded exactly once in both cases.
        onTableComboChanged(i);
        return true;
    }
    return false;
}

// Clears the dialog's side only; the controller and the stored state are left to the caller. The
// pointer goes first, because the refresh calls at the end choose their empty display by it.
void FieldSizeDialog::dropActiveTable()
{
    m_table.reset();
    m_activeTablePath.clear();
    m_tableInfoLabel->setText(tr("（无可用校正表）"));
    m_tableInfoLabel->setToolTip(QString());
    m_selectedPoint = -1;
    m_gridView->setTable(nullptr);
    refreshMeasurePanel();
    refreshStatistics();
}

// Turns the switch off and takes the pair out of the controller together. Blocking the signal
// keeps onEnableFThetaToggled from running halfway through the caller's change, so saving the new
// state is up to the caller.
void FieldSizeDialog::removeCorrectionFromController()
{
    if (m_enableFThetaCheck->isChecked()) {
        const QSignalBlocker block(m_enableFThetaCheck);
        m_enableFThetaCheck->setChecked(false);
        if (m_controller)
            m_controller->setFThetaCorrection(nullptr, nullptr);
    }
}

// Makes the combo's current entry the active table. The path is read from the combo, not from the
// argument, so the entry must be current before this is called.
void FieldSizeDialog::onTableComboChanged(int)
{
    const QString path = m_tableCombo->currentData().toString();
    if (path.isEmpty()) {
        dropActiveTable();
        updateFThetaControlsState();
        removeCorrectionFromController();
        saveFThetaState();
        return;
    }
    // Reading into a new object means that a bad file leaves the former table, its path and an
    // installed correction as they were.
    auto loaded = std::make_shared<FThetaTable>();
    QString error;
    if (!loaded->loadFromFile(path, &error)) {
        Prompts::instance().warning(this, tr("加载失败"), tr("无法加载校正表：%1").arg(error));
        return;
    }
    m_table = loaded;
    m_activeTablePath = path;
    followTableAlgorithm();
    loadActiveTableToUi();
    updateFThetaControlsState();
    // Comes after followTableAlgorithm, so the table is installed with the algorithm it names and
    // not with that of the table before it.
    if (m_enableFThetaCheck->isChecked() && m_controller)
        applyActiveTable();
    saveFThetaState();
}

// Brings the combo, the corrector and the description into line with the table's algorithm id, an
// empty id meaning the default. An id that the combo does not list changes nothing, so the current
// corrector stays in use.
void FieldSizeDialog::followTableAlgorithm()
{
    if (!m_table)
        return;
    const QString id = m_table->correctionAlgorithmId.isEmpty() ? FThetaCorrectorFactory::defaultId()
                                                                : m_table->correctionAlgorithmId;
    const int index = m_algorithmCombo->findData(id);
    if (index < 0)
        return;
    {
        // Without the blocker onAlgorithmChanged would treat this as a user's choice, mark the
        // lookup table dirty, reinstall the pair and save the state.
        const QSignalBlocker block(m_algorithmCombo);
        m_algorithmCombo->setCurrentIndex(index);
    }
    // A corrector that already has this id is kept. If none exists yet, none is created here;
    // loadFThetaState does that.
    if (m_corrector && m_corrector->algorithmId() != id) {
        if (std::shared_ptr<FThetaCorrector> c = FThetaCorrectorFactory::create(id))
            m_corrector = std::move(c);
    }
    if (m_corrector)
        m_algorithmDescLabel->setText(m_corrector->description());
}

// Needs an active table.
void FieldSizeDialog::showTableGridInBoxes()
{
    m_loadingUi = true;
    {
        const QSignalBlocker cols(m_gridColsSpin);
        const QSignalBlocker rows(m_gridRowsSpin);
        // If the box rounds the ratio, its change handler would take the rounded figure for a new
        // ratio and reset the measured nodes.
        const QSignalBlocker ratio(m_correctionRatioSpin);
        m_gridColsSpin->setValue(m_table->gridCols);
        m_gridRowsSpin->setValue(m_table->gridRows);
        // The area shown is the active table's, so the hint and a new
        // table take the ratio it really has.
        m_correctionRatioSpin->setValue(100.0 * m_table->correctionRatio);
    }
    m_loadingUi = false;
    // The blocked ratio signal would have refreshed the hint, so it is done by hand.
    updateCorrectionRatioHint();
}

// Redraws what depends on the active table and starts afresh: no node is selected and no iteration
// base is left. It is also run after the table's content changed, to bring the counts and the
// lookup table's time up to date.
void FieldSizeDialog::loadActiveTableToUi()
{
    if (!m_table)
        return;
    showTableGridInBoxes();
    followTableAlgorithm();

    const QString name = m_activeTablePath.isEmpty() ? tr("(未加载)") : QFileInfo(m_activeTablePath).fileName();
    QString lutLine = tr("LUT 生成：—（未生成）");
    if (m_table->lutGeneratedAt.isValid()) {
        // Whole units, rounded down: 59 s is "just now", 3599 s is 59 minutes, 7200 s is 2 hours
        // and 90000 s is 1 day. A time in the future, as after the clock was set back, gives a
        // negative number and also reads as "just now".
        const qint64 s = m_table->lutGeneratedAt.secsTo(QDateTime::currentDateTime());
        QString age;
        if (s < 60)
            age = tr("刚刚");
        else if (s < 3600)
            age = tr("%1 分钟前").arg(s / 60);
        else if (s >= 86400)
            age = tr("%1 天前").arg(s / 86400);
        else
            age = tr("%1 小时前").arg(s / 3600);
        lutLine = tr("LUT 生成：%1（%2）")
                      .arg(m_table->lutGeneratedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), age);
    }
    // The line is rich text: a file name must not become markup.
    m_tableInfoLabel->setText(
        tr("📄 <b>正在使用：%1</b>&nbsp;&nbsp;&nbsp;幅面 %2 × %3 mm&nbsp;&nbsp;&nbsp;网格 %4 × %5<br>%6")
            .arg(name.toHtmlEscaped())
            .arg(m_table->fieldWidth, 0, 'f', 1)
            .arg(m_table->fieldHeight, 0, 'f', 1)
            .arg(m_table->gridCols)
            .arg(m_table->gridRows)
            .arg(lutLine.toHtmlEscaped()));
    m_tableInfoLabel->setToolTip(tr("文件路径：\n%1").arg(m_activeTablePath));

    m_selectedPoint = -1;
    m_gridView->setTable(m_table);
    // Ends the iteration pass. After a correction is applied, the next pass builds on the applied
    // positions: with 50.25 stored and theory 50, typing 50.01 gives 50.26.
    m_iterationBase.clear();
    refreshMeasurePanel();
    refreshStatistics();
}

// To be called after m_table or m_testGridRunning changes. Choosing or creating a table stays
// possible without an active one; the controls that work on a table follow its presence.
void FieldSizeDialog::updateFThetaControlsState()
{
    const bool has = bool(m_table);
    for (QWidget* w : std::initializer_list<QWidget*>{m_tableCombo, m_newTableButton, m_openFolderButton,
                                                      m_algorithmCombo})
        w->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_deleteTableButton, m_gridColsSpin, m_gridRowsSpin,
                                                      m_applyCorrectionButton, m_resetTableButton,
                                                      m_saveTableAsButton, m_clearMeasuresButton,
                                                      m_markAllFilledButton, m_gridView, m_visualizeButton})
        w->setEnabled(has);
    // Start and abort are never enabled together, and without a table neither is.
    m_markTestGridButton->setEnabled(has && !m_testGridRunning);
    m_abortTestGridButton->setEnabled(has && m_testGridRunning);
    refreshMeasurePanel();
}

// Works from the field-size boxes, not from the table: 110 × 110 at 70 % shows 77.0 × 77.0. The
// 0.7 applies while the ratio box does not exist.
void FieldSizeDialog::updateCorrectionRatioHint()
{
    if (!m_ratioHintLabel)
        return;
    const double w = m_fieldWidthSpin->value();
    const double h = m_fieldHeightSpin->value();
    const double r = m_correctionRatioSpin ? m_correctionRatioSpin->value() / 100.0 : 0.7;
    m_ratioHintLabel->setText(tr("幅面 %1×%2 mm，实际测量 %3×%4 mm")
                                  .arg(w, 0, 'f', 1)
                                  .arg(h, 0, 'f', 1)
                                  .arg(w * r, 0, 'f', 1)
                                  .arg(h * r, 0, 'f', 1));
}

// Writes the new table to disk first and then loads it back through the combo, so it becomes
// active on the same path as a table picked by hand.
void FieldSizeDialog::onNewTableClicked()
{
    Prompts& prompts = Prompts::instance();
    QString proposal = tr("新建表");
    // The time stamp comes in only when the plain name is taken, so accepting the proposal does
    // not normally lead to the overwrite question.
    if (QFile::exists(tablePath(proposal + kSuffix)))
        proposal = tr("表_%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    bool ok = false;
    const QString text = prompts.textInput(this, tr("新建校正表"), tr("请输入校正表名称（会作为文件名）："), proposal, &ok);
    if (!ok)
        return;
    // Checked before sanitizing, which would turn a blank name into "default" and aim at the
    // default table.
    if (text.trimmed().isEmpty()) {
        prompts.information(this, tr("新建校正表"), tr("名称不能为空。"));
        return;
    }
    const QString name = sanitizeFileName(text);
    const QString path = tablePath(name + kSuffix);
    if (QFile::exists(path)
        && prompts.question(this, tr("文件已存在"), tr("名为「%1.ftheta」的文件已存在。\n是否覆盖？").arg(name))
               != QMessageBox::Yes)
        return;
    auto created = std::make_shared<FThetaTable>();
    created->name = name;
    created->correctionRatio = m_correctionRatioSpin ? m_correctionRatioSpin->value() / 100.0 : 0.7;
    created->initMeasureGrid(m_gridColsSpin->value(), m_gridRowsSpin->value(), m_fieldWidthSpin->value(),
                             m_fieldHeightSpin->value());
    QString error;
    // Nothing in the dialog has changed up to here, so after a failed write the former table stays
    // active.
    if (!created->saveToFile(path, &error)) {
        prompts.warning(this, tr("保存失败"), error);
        return;
    }
    // Set before the rebuild, because refreshTableCombo looks for this path to choose the current
    // entry.
    m_activeTablePath = path;
    refreshTableCombo();
    // If the folder listing does not return the file, the object in memory becomes the active
    // table instead.
    if (!selectTableByFileName(name + kSuffix)) {
        m_table = created;
        loadActiveTableToUi();
        updateFThetaControlsState();
    }
    saveFThetaState();
}

// Writes a copy. In the tables folder the copy becomes the active table; anywhere else it is just
// an export and the former table stays active.
void FieldSizeDialog::onSaveTableAsClicked()
{
    if (!m_table)
        return;
    Prompts& prompts = Prompts::instance();
    const QString base = QFileInfo(m_activeTablePath).completeBaseName();
    // For "lens.ftheta" the proposal adds the copy suffix to "lens". completeBaseName cuts only
    // the last extension, so "a.b.ftheta" keeps "a.b".
    const QString proposal = tablePath((base.isEmpty() ? tr("副本") : base + tr("_副本")) + kSuffix);
    const QString chosen = prompts.saveFileName(this, tr("另存为"), proposal, tr("F-Theta 校正表 (*.ftheta)"));
    if (chosen.isEmpty())
        return;
    QString error;
    if (!m_table->saveToFile(chosen, &error)) {
        prompts.warning(this, tr("保存失败"), error);
        return;
    }
    const QFileInfo info(chosen);
    // Both sides are made absolute, so a relative path or other separators do not hide that it is
    // the same folder.
    if (info.absoluteDir().absolutePath() == QDir(FThetaTable::defaultDir()).absolutePath()) {
        m_activeTablePath = chosen;
        refreshTableCombo();
        selectTableByFileName(info.fileName());
    }
    prompts.information(this, tr("保存成功"), tr("已保存到：\n%1\n\n可以拷贝此文件到其它机器使用。").arg(chosen));
}

void FieldSizeDialog::onDeleteTableClicked()
{
    Prompts& prompts = Prompts::instance();
    if (!m_table || m_activeTablePath.isEmpty()) {
        prompts.information(this, tr("删除校正表"), tr("当前没有可删除的校正表。"));
        return;
    }
    // Copied because the member is cleared before the file is removed.
    const QString path = m_activeTablePath;
    const QString fileName = QFileInfo(path).fileName();
    QString text = tr("确定要删除校正表：\n\n    %1\n\n删除后无法恢复。").arg(fileName);
    if (fileName == kDefaultFile)
        text += tr("\n\n注意：这是默认表，删除后系统会自动重新创建一个空的 default 表。");
    if (prompts.message(this, QMessageBox::Warning, tr("删除校正表"), text, QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The correction leaves the controller before its file goes. The switch is then off, so
    // selecting the default table below does not install that one unasked.
    removeCorrectionFromController();
    m_table.reset();
    m_activeTablePath.clear();
    // The file could not be removed, but the dialog has already let go of the table, so it falls
    // back to the default one.
    if (!QFile::remove(path)) {
        prompts.warning(this, tr("删除失败"), tr("无法删除文件：\n%1").arg(path));
        ensureDefaultTable();
        refreshTableCombo();
        selectTableByFileName(kDefaultFile);
        return;
    }
    // Comes before the list is rebuilt, so that deleting the default table itself still leaves an
    // entry to select.
    ensureDefaultTable();
    refreshTableCombo();
    if (!selectTableByFileName(kDefaultFile)) {
        m_tableInfoLabel->setText(tr("（无可用校正表）"));
        m_gridView->setTable(nullptr);
        refreshMeasurePanel();
        refreshStatistics();
    }
    updateFThetaControlsState();
    saveFThetaState();
}

// The size in the question is the table's own, which can differ from the field boxes. Declining
// leaves the measurements as they are.
void FieldSizeDialog::onResetTableClicked()
{
    if (!m_table)
        return;
    if (Prompts::instance().question(this, tr("复位校正表"),
                                     tr("将按当前幅面 %1 × %2 mm 重建整个网格，\n并把所有测量点标记为未测量。\n\n是否继续？")
                                         .arg(m_table->fieldWidth, 0, 'f', 1)
                                         .arg(m_table->fieldHeight, 0, 'f', 1))
        != QMessageBox::Yes)
        return;
    m_table->resetAllToTheory();
    m_selectedPoint = -1;
    m_gridView->setTable(m_table);
    refreshMeasurePanel();
    refreshStatistics();
    loadActiveTableToUi();
    m_fthetaStatusLabel->setText(tr("✓ 已复位（按当前幅面重建，全部未测量）"));
}

void FieldSizeDialog::onManageTablesClicked()
{
    Prompts::instance().openUrl(QUrl::fromLocalFile(FThetaTable::defaultDir()));
}

void FieldSizeDialog::onVisualizeClicked()
{
    Prompts& prompts = Prompts::instance();
    if (!m_table) {
        prompts.information(this, tr("可视化"), tr("请先加载一张校正表。"));
        return;
    }
    if (filledCount(*m_table) == 0) {
        prompts.information(this, tr("可视化"),
                            tr("当前表没有任何已测点。\n请先录入实测值，或点击「标记全部为已测」后再看。"));
        return;
    }
    // show() does not block, so nodes can still be edited while the window is open.
    // WA_DeleteOnClose frees it on closing; otherwise closed windows would pile up until this
    // dialog is destroyed.
    auto* visual = new FThetaVisualDialog(m_table, m_corrector, this);
    visual->setAttribute(Qt::WA_DeleteOnClose);
    visual->show();
}

// --- correction state ---

void FieldSizeDialog::saveFThetaState()
{
    // Path, switch and algorithm are written together, so the store describes one consistent
    // choice. A path outside the tables folder is kept as well, and loadFThetaState can open it
    // again.
    QSettings store(QStringLiteral("TARVEX"), QStringLiteral("TARVEX"));
    store.setValue(QStringLiteral("ftheta/activeTablePath"), m_activeTablePath);
    store.setValue(QStringLiteral("ftheta/enabled"), m_enableFThetaCheck && m_enableFThetaCheck->isChecked());
    store.setValue(QStringLiteral("ftheta/algorithmId"),
                   m_corrector ? m_corrector->algorithmId() : FThetaCorrectorFactory::defaultId());
}

// Restores the algorithm first, then the switch, then the table, because onTableComboChanged reads
// the switch to decide whether to install. The combos must be filled beforehand. An algorithm
// named by the table takes precedence over the stored one.
void FieldSizeDialog::loadFThetaState()
{
    QSettings store(QStringLiteral("TARVEX"), QStringLiteral("TARVEX"));
    const QString path = store.value(QStringLiteral("ftheta/activeTablePath")).toString();
    const bool enabled = store.value(QStringLiteral("ftheta/enabled"), false).toBool();
    const QString id = store.value(QStringLiteral("ftheta/algorithmId"), FThetaCorrectorFactory::defaultId()).toString();
    const int index = m_algorithmCombo->findData(id);
    if (index >= 0) {
        const QSignalBlocker block(m_algorithmCombo);
        m_algorithmCombo->setCurrentIndex(index);
    }
    if (std::shared_ptr<FThetaCorrector> c = FThetaCorrectorFactory::create(id))
        m_corrector = std::move(c);
    // With no table remembered, the stored switch value is not applied.
    if (path.isEmpty()) {
        selectTableByFileName(kDefaultFile);
        return;
    }
    {
        // No table is loaded yet, so an unblocked signal would make onEnableFThetaToggled ask for
        // one and turn the switch off again.
        const QSignalBlocker block(m_enableFThetaCheck);
        m_enableFThetaCheck->setChecked(enabled);
    }
    for (int i = 0; i < m_tableCombo->count(); ++i) {
        if (m_tableCombo->itemData(i).toString() != path)
            continue;
        {
            const QSignalBlocker block(m_tableCombo);
            m_tableCombo->setCurrentIndex(i);
        }
        onTableComboChanged(i);
        return;
    }
    // A remembered table may lie outside the tables folder and so have no entry in the combo; it
    // is loaded directly from its path.
    auto outside = std::make_shared<FThetaTable>();
    if (QFile::exists(path) && outside->loadFromFile(path)) {
        m_table = outside;
        m_activeTablePath = path;
        loadActiveTableToUi();
        updateFThetaControlsState();
        if (enabled && m_controller)
            applyActiveTable();
        return;
    }
    {
        // The remembered table cannot be loaded. The switch goes off before the default table is
        // selected, or onTableComboChanged would install that one in its place.
        const QSignalBlocker block(m_enableFThetaCheck);
        m_enableFThetaCheck->setChecked(false);
    }
    selectTableByFileName(kDefaultFile);
}

bool FieldSizeDialog::applyActiveTable()
{
    // With nothing to install there is no failure to report, hence true.
    if (!m_controller || !m_table || !m_corrector)
        return true;
    m_controller->setFThetaCorrection(m_table, m_corrector);
    // Only an installation that took place now has built the lookup table;
    // while a job is built the controller installs later.
    auto* tcp = qobject_cast<TcpMarkController*>(m_controller);
    // The controller's galvo must hold this very table object. For a controller of another class,
    // or an installation put off until later, the dirty flag says nothing about a failed build.
    const bool installedNow = tcp && tcp->correctedGalvo() && tcp->correctedGalvo()->fthetaTable == m_table;
    // A build that succeeded clears lutDirty, so a flag still set after an installation means
    // failure.
    if (!installedNow || !m_table->lutDirty)
        return true;
    // The build failed: marking through a table the algorithm could not
    // fit would send every point wrong, so the controller marks uncorrected.
    m_controller->setFThetaCorrection(nullptr, nullptr);
    m_fthetaStatusLabel->setText(tr("⚠ LUT 生成失败：算法「%1」无法用当前网格建立校正，打标不使用校正。")
                                     .arg(m_corrector->displayName()));
    return false;
}

// Choosing the algorithm already in use changes nothing. One that cannot be created gives a
// warning, and the former corrector stays in use.
void FieldSizeDialog::onAlgorithmChanged(int index)
{
    if (index < 0)
        return;
    const QString id = m_algorithmCombo->itemData(index).toString();
    if (id.isEmpty() || (m_corrector && m_corrector->algorithmId() == id))
        return;
    std::shared_ptr<FThetaCorrector> c = FThetaCorrectorFactory::create(id);
    if (!c) {
        Prompts::instance().warning(this, tr("算法"), tr("算法「%1」在本机未注册。").arg(id));
        return;
    }
    m_corrector = std::move(c);
    // Written before the pair is installed, so that a failure reported by applyActiveTable
    // replaces this line.
    m_fthetaStatusLabel->setText(tr("✓ 已切换算法：%1").arg(m_corrector->displayName()));
    m_algorithmDescLabel->setText(m_corrector->description());
    if (m_table) {
        // The lookup table was made by the former algorithm. Marking it dirty asks for a new build
        // and lets applyActiveTable notice when that build fails.
        m_table->lutDirty = true;
        if (m_enableFThetaCheck->isChecked() && m_controller)
            applyActiveTable();
    }
    saveFThetaState();
}

void FieldSizeDialog::onEnableFThetaToggled(bool on)
{
    if (m_controller) {
        if (on && !m_table) {
            Prompts::instance().information(this, tr("F-Theta"), tr("请先新建或选择一个校正表"));
            // Blocked, because turning the switch back would call this slot a second time. The
            // save at the end then stores it as off.
            const QSignalBlocker block(m_enableFThetaCheck);
            m_enableFThetaCheck->setChecked(false);
        } else if (on) {
            applyActiveTable();
        } else {
            m_controller->setFThetaCorrection(nullptr, nullptr);
        }
    }
    updateFThetaControlsState();
    saveFThetaState();
}

// Builds the lookup table from the nodes entered so far; one filled node is enough to go ahead.
// The result takes effect for marking only if the switch is on.
void FieldSizeDialog::onApplyCorrectionClicked()
{
    if (!m_table)
        return;
    Prompts& prompts = Prompts::instance();
    const int n = filledCount(*m_table);
    if (n == 0) {
        prompts.information(this, tr("应用校正"), tr("请先填写至少一个测量点的实际位置。"));
        return;
    }
    const bool built = applyActiveTable();
    const bool on = m_enableFThetaCheck->isChecked();
    // With the switch off the pair was installed just to have its lookup table built, so it is
    // taken out again at once.
    if (!on && m_controller)
        m_controller->setFThetaCorrection(nullptr, nullptr);
    // Runs after the build so that the info line shows the new generation time. It also clears the
    // iteration bases, so the next measurements count from the positions just applied.
    loadActiveTableToUi();
    if (!built) {
        // The controller's log alone would leave the ✓ line standing.
        prompts.warning(this, tr("应用校正"),
                        tr("LUT 生成失败：算法「%1」无法用当前 %2 × %3 网格（%4 个测量点）建立校正。\n\n"
                           "打标不会使用该校正，请换用其它算法或调整网格。")
                            .arg(m_corrector->displayName())
                            .arg(m_table->gridCols)
                            .arg(m_table->gridRows)
                            .arg(n));
        return;
    }
    if (on) {
        m_fthetaStatusLabel->setText(tr("✓ 已应用校正并生效（%1 个测量点）").arg(n));
        return;
    }
    m_fthetaStatusLabel->setText(
        tr("✓ 已生成 LUT（%1 个测量点）。当前未勾选\"启用校正\"，打标时校正不会生效。").arg(n));
    prompts.information(this, tr("应用校正"),
                        tr("LUT 已生成。\n\n当前\"启用校正\"复选框未勾选，打标不会使用该校正。\n\n如需生效，请勾选上方的\"启用校正\"。"));
}
