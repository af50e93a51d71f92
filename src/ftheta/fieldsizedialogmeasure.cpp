// Measurement entry and test-grid marking of the field-size dialog.
#include "ftheta/fieldsizedialog.h"

#include "canvas/prompts.h"
#include "controller/markcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "ftheta/fthetagridview.h"
#include "ftheta/fthetatable.h"
#include "ftheta/testgridgenerator.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>

namespace {

// These two styles also carry state: the green one marks a measured node, the grey one an
// unmeasured node or no selection.
const QString kFilledStyle = QStringLiteral("font-family: Consolas, monospace;color:#166534; font-weight:bold;");
const QString kUnfilledStyle = QStringLiteral("font-family: Consolas, monospace; color:#9aa3af;");

// Ties a settings key to the value that is used while the store has no entry under that key.
struct TestGridKey
{
    const char* key;
    double fallback;
};
// Values saved in earlier sessions are found by these exact strings. A renamed key would no longer
// find its stored value, and the box would start from the fallback.
constexpr TestGridKey kSpeedKey{"ftheta/testGrid/speed", 1000};
constexpr TestGridKey kPowerKey{"ftheta/testGrid/power", 20};
constexpr TestGridKey kFrequencyKey{"ftheta/testGrid/frequency", 20};
constexpr TestGridKey kReleaseKey{"ftheta/testGrid/releaseTime", 2};

using TestGridBoxes = std::array<std::pair<QDoubleSpinBox*, TestGridKey>, 4>;
// The one place that pairs a box with its key, shared by loading and saving, so a value cannot be
// written under one key and read under another. Null boxes are passed through and skipped by both
// callers.
TestGridBoxes testGridBoxes(QDoubleSpinBox* speed, QDoubleSpinBox* power, QDoubleSpinBox* frequency,
                            QDoubleSpinBox* release)
{
    return {{{speed, kSpeedKey}, {power, kPowerKey}, {frequency, kFrequencyKey}, {release, kReleaseKey}}};
}

} // namespace

// The index is a position in the table's measures. One out of range is ignored and the former
// selection stays. The iteration hint describes an edit of the node left behind, so it goes before
// the panel is redrawn.
void FieldSizeDialog::onGridPointSelected(int index)
{
    if (!m_table || index < 0 || index >= m_table->measures.size())
        return;
    m_selectedPoint = index;
    m_iterateHintLabel->clear();
    refreshMeasurePanel();
}

// Shows one of three states: no table, a table without a valid selection, or the selected node.
// The index is checked again against the current measures, so one left over from a larger grid
// shows as no selection instead of reading past the end.
void FieldSizeDialog::refreshMeasurePanel()
{
    // The caption stands for the whole panel: while it does not exist there is nothing to refresh.
    if (!m_pointCaptionLabel)
        return;
    const bool valid = m_table && m_selectedPoint >= 0 && m_selectedPoint < m_table->measures.size();
    m_realXSpin->setEnabled(valid);
    m_realYSpin->setEnabled(valid);
    m_markPointFilledButton->setEnabled(valid);
    m_clearPointButton->setEnabled(valid);
    // The X and Y boxes are disabled but keep their last numbers; the caption tells the user what
    // to do next.
    if (!valid) {
        m_pointCaptionLabel->setText(m_table ? tr("点击上方网格选择测量点") : tr("请先选择或新建一个校正表"));
        m_pointDeltaLabel->clear();
        m_pointDeltaLabel->setStyleSheet(kUnfilledStyle);
        return;
    }
    const FThetaTable::MeasurePoint& p = m_table->measures.at(m_selectedPoint);
    // setValue emits valueChanged, which leads to onRealChanged. The flag makes that handler
    // return; without it, merely selecting an unmeasured node could mark it as filled, and in
    // iterate mode the shown value would be added to the base as a new deviation.
    m_updatingPointFields = true;
    m_realXSpin->setValue(p.realX);
    m_realYSpin->setValue(p.realY);
    m_updatingPointFields = false;
    m_pointCaptionLabel->setText(tr("点 %1-%2    理论 (%3, %4) mm")
                                     .arg(p.col)
                                     .arg(p.row)
                                     .arg(p.theoX, 0, 'f', 3)
                                     .arg(p.theoY, 0, 'f', 3));
    // The deviation is real minus theoretical: a node meant for 50.000 that landed at 50.120 shows
    // 0.120.
    if (p.filled) {
        m_pointDeltaLabel->setText(
            tr("ΔX %1 mm    ΔY %2 mm").arg(p.realX - p.theoX, 0, 'f', 3).arg(p.realY - p.theoY, 0, 'f', 3));
        m_pointDeltaLabel->setStyleSheet(kFilledStyle);
    } else {
        m_pointDeltaLabel->setText(tr("尚未测量"));
        m_pointDeltaLabel->setStyleSheet(kUnfilledStyle);
    }
}

// The error labels read rmsError and maxError from the table, so updateStatistics has to run
// before they are set. The filled count is taken here from the nodes themselves.
void FieldSizeDialog::refreshStatistics()
{
    if (!m_table) {
        m_filledCountLabel->setText(tr("已填：0/0"));
        m_rmsLabel->setText(tr("RMS：0.000 mm"));
        m_maxErrorLabel->setText(tr("最大：0.000 mm"));
        return;
    }
    m_table->updateStatistics();
    int filled = 0;
    for (const FThetaTable::MeasurePoint& p : m_table->measures)
        filled += p.filled ? 1 : 0;
    m_filledCountLabel->setText(tr("已填：%1/%2").arg(filled).arg(m_table->measures.size()));
    m_rmsLabel->setText(tr("RMS：%1 mm").arg(m_table->rmsError, 0, 'f', 3));
    m_maxErrorLabel->setText(tr("最大：%1 mm").arg(m_table->maxError, 0, 'f', 3));
}

// Common tail of the node edits; the caller must have checked m_table. The dirty flag says that
// the lookup table no longer matches the nodes. Nothing is installed here: that waits for
// applyActiveTable, which also reads the flag to tell whether a build succeeded.
void FieldSizeDialog::afterNodeChange()
{
    m_table->lutDirty = true;
    m_gridView->recomputeBounds();
    m_gridView->update();
    refreshMeasurePanel();
    refreshStatistics();
}

void FieldSizeDialog::onRealXChanged(double v)
{
    onRealChanged(v, true);
}

void FieldSizeDialog::onRealYChanged(double v)
{
    onRealChanged(v, false);
}

// Stores a typed coordinate for one axis of the selected node and marks the whole node as filled;
// the other axis keeps its stored value. In iterate mode the number is first converted from a
// landing point of this pass into an accumulated position.
void FieldSizeDialog::onRealChanged(double v, bool isX)
{
    if (m_updatingPointFields || !m_table || m_selectedPoint < 0 || m_selectedPoint >= m_table->measures.size())
        return;
    FThetaTable::MeasurePoint& p = m_table->measures[m_selectedPoint];
    const double theo = isX ? p.theoX : p.theoY;
    double& real = isX ? p.realX : p.realY;
    double value = v;
    if (m_iterateModeCheck->isChecked()) {
        // The base is taken at the first edit of a node in a pass and reused by later edits, so
        // correcting a typed figure does not add up twice. With theory 50, base 50.2 and 50.05
        // typed, 50.25 is stored; typing 50.04 afterwards gives 50.24, not 50.29.
        auto base = m_iterationBase.find(m_selectedPoint);
        if (base == m_iterationBase.end())
            base = m_iterationBase.insert(m_selectedPoint, QPointF(p.realX, p.realY));
        const double b = isX ? base->x() : base->y();
        // The figure typed is this pass's landing point: its deviation adds
        // to where the node stood before the pass.
        value = v - theo + b;
        m_iterateHintLabel->setText((isX ? tr("本轮 X=%1 → real=%2（基准 %3）") : tr("本轮 Y=%1 → real=%2（基准 %3）"))
                                        .arg(v, 0, 'f', 3)
                                        .arg(value, 0, 'f', 3)
                                        .arg(b, 0, 'f', 3));
    } else {
        m_iterateHintLabel->clear();
    }
    // qFuzzyCompare is relative and fails near zero: 0 and 1e-15 would count as different. Adding
    // 1.0 to both sides avoids that for nodes on an axis. An unfilled node passes even with an
    // equal value, since it still has to become filled.
    if (p.filled && qFuzzyCompare(value + 1.0, real + 1.0))
        return;
    real = value;
    p.filled = true;
    afterNodeChange();
}

// Records the node as landing exactly on its theoretical position, replacing whatever had been
// entered for it.
void FieldSizeDialog::onMarkPointFilled()
{
    if (!m_table || m_selectedPoint < 0 || m_selectedPoint >= m_table->measures.size())
        return;
    FThetaTable::MeasurePoint& p = m_table->measures[m_selectedPoint];
    p.realX = p.theoX;
    p.realY = p.theoY;
    p.filled = true;
    // With the base gone, the next iterate edit starts from the theoretical position just stored.
    // A kept base would add the new deviation to a position that has been discarded.
    m_iterationBase.remove(m_selectedPoint);
    m_iterateHintLabel->clear();
    afterNodeChange();
}

// Undoes a measurement. The real position goes back to theory as well as the flag, so a later edit
// of one axis finds the other without a deviation.
void FieldSizeDialog::onClearSelectedPoint()
{
    if (!m_table || m_selectedPoint < 0 || m_selectedPoint >= m_table->measures.size())
        return;
    FThetaTable::MeasurePoint& p = m_table->measures[m_selectedPoint];
    p.realX = p.theoX;
    p.realY = p.theoY;
    p.filled = false;
    m_iterationBase.remove(m_selectedPoint);
    m_iterateHintLabel->clear();
    afterNodeChange();
}

// Fills the gaps with theoretical positions and leaves measured nodes alone: with 7 of 25 filled,
// 18 change. A grid without nodes counts as already complete, because 0 equals 0.
void FieldSizeDialog::onMarkAllFilled()
{
    if (!m_table)
        return;
    Prompts& prompts = Prompts::instance();
    int filled = 0;
    for (const FThetaTable::MeasurePoint& p : m_table->measures)
        filled += p.filled ? 1 : 0;
    if (filled == m_table->measures.size()) {
        prompts.information(this, tr("标记全部为已测"), tr("当前所有点已经是已测状态。"));
        return;
    }
    // The question comes up only when some nodes are already filled; an untouched table is marked
    // without asking.
    if (filled > 0
        && prompts.question(this, tr("标记全部为已测"),
                            tr("将把所有未测点标记为已测（实测 = 理论）。\n已填的 %1 个测量点保持不变。\n\n是否继续？")
                                .arg(filled))
               != QMessageBox::Yes)
        return;
    for (FThetaTable::MeasurePoint& p : m_table->measures) {
        if (p.filled)
            continue;
        p.realX = p.theoX;
        p.realY = p.theoY;
        p.filled = true;
    }
    // Bases of the nodes that stayed unchanged go too, so their next iterate edit takes the
    // current real position as its base.
    m_iterationBase.clear();
    m_iterateHintLabel->clear();
    afterNodeChange();
    m_fthetaStatusLabel->setText(tr("✓ 已将全部点标记为已测（实测 = 理论）"));
}

void FieldSizeDialog::onClearMeasuresClicked()
{
    if (!m_table)
        return;
    if (Prompts::instance().question(this, tr("清除测量值"),
                                     tr("确定要清除所有测量值吗？\n所有点将恢复为「未测」状态（理论位置不变）。"))
        != QMessageBox::Yes)
        return;
    for (FThetaTable::MeasurePoint& p : m_table->measures) {
        p.realX = p.theoX;
        p.realY = p.theoY;
        p.filled = false;
    }
    m_iterationBase.clear();
    m_iterateHintLabel->clear();
    afterNodeChange();
}

// Switching in either direction ends the current pass. After switching on, the first edit of a
// node takes its present real position as the base.
void FieldSizeDialog::onIterateModeToggled(bool on)
{
    m_iterationBase.clear();
    if (on) {
        m_fthetaStatusLabel->setText(tr("🔁 迭代模式已启用。输入框中填「本轮打标后的实测落点」，软件会自动与上一轮累加。"));
        m_fthetaStatusLabel->setStyleSheet(QStringLiteral("color: #7c3aed;background: #f5f3ff;border-left: 3px solid "
                                                          "#7c3aed;padding: 6px 10px;border-radius: 4px;font-size: 11px;"));
    } else {
        m_iterateHintLabel->clear();
        m_fthetaStatusLabel->setText(tr("迭代模式已关闭。输入框直接作为 real 存入。"));
        m_fthetaStatusLabel->setStyleSheet(QStringLiteral("color: #2563eb; font-size: 11px; padding: 0 2px;"));
    }
    refreshMeasurePanel();
}

// Runs for either count box. Loading a table also sets these boxes, which m_loadingUi and the
// comparison with the table's own counts keep from being taken as a user's change.
void FieldSizeDialog::onGridSpecChanged()
{
    if (m_loadingUi || !m_table)
        return;
    const int cols = m_gridColsSpin->value();
    const int rows = m_gridRowsSpin->value();
    if (cols == m_table->gridCols && rows == m_table->gridRows)
        return;
    m_table->resizeMeasureGrid(cols, rows);
    // Reads the counts back from the table, so the boxes show what it holds after the resize.
    showTableGridInBoxes();
    // An old index may name another node, or none, in the new grid. The reload below also drops
    // the iteration bases, which are keyed by the same index.
    m_selectedPoint = -1;
    m_gridView->setTable(m_table);
    refreshMeasurePanel();
    refreshStatistics();
    loadActiveTableToUi();
}

// The box holds a percentage and the table a fraction: 70 is stored as 0.7. The hint is refreshed
// before the guards because it follows the box even when no table is loaded.
void FieldSizeDialog::onCorrectionRatioChanged(double v)
{
    updateCorrectionRatioHint();
    if (m_updatingPointFields || !m_table)
        return;
    if (qFuzzyCompare(v / 100.0, m_table->correctionRatio))
        return;
    m_table->correctionRatio = v / 100.0;
    // The ratio sets the area that is measured, so positions measured over the former area cannot
    // be carried over.
    m_table->resetAllToTheory();
    m_selectedPoint = -1;
    m_gridView->setTable(m_table);
    loadActiveTableToUi();
    refreshMeasurePanel();
    refreshStatistics();
}

// --- test grid ---

void FieldSizeDialog::onMarkTestGridClicked()
{
    // Refuses for one cause at a time: no controller, no connection, a busy card, no table and,
    // further down, a controller without test-frame support. The connection and the running flag
    // change only after the last check, so a refusal leaves both as they were.
    Prompts& prompts = Prompts::instance();
    const QString title = tr("打标");
    if (!m_controller) {
        prompts.warning(this, title, tr("控制器未初始化"));
        return;
    }
    if (m_controller->connectionState() != MarkController::ConnectionState::Connected) {
        prompts.warning(this, title, tr("控制卡未连接"));
        return;
    }
    if (m_controller->operationState() != MarkController::OperationState::Idle) {
        prompts.warning(this, title, tr("控制卡忙，请稍后"));
        return;
    }
    if (!m_table) {
        prompts.warning(this, title, tr("请先选择或新建一个校正表"));
        return;
    }
    TestGridGenerator::Config config;
    config.cols = m_gridColsSpin->value();
    config.rows = m_gridRowsSpin->value();
    config.drawBorder = config.drawCenterCross = config.drawGridLines = true;
    config.drawPointCrosses = config.drawAxisLabels = config.drawAxisArrows = true;
    config.crossSize = 2.0;
    config.power = m_testPowerSpin->value();
    config.speed = m_testSpeedSpin->value();
    config.frequency = m_testFrequencySpin->value();
    config.releaseTime = m_testReleaseSpin->value();
    // The grid has to cover the area of the active table, which may differ from the field boxes: a
    // width of 110 with ratio 0.7 gives 77. The boxes step in only when the table has no positive
    // ratio.
    if (m_table->correctionRatio > 0) {
        config.width = m_table->fieldWidth * m_table->correctionRatio;
        config.height = m_table->fieldHeight * m_table->correctionRatio;
    } else {
        config.width = m_fieldWidthSpin->value() * m_correctionRatioSpin->value() / 100.0;
        config.height = m_fieldHeightSpin->value() * m_correctionRatioSpin->value() / 100.0;
    }
    const QList<std::pair<QPointF, QPointF>> lines = TestGridGenerator::generateSegments(config);
    const MarkSequence::Segment params = TestGridGenerator::makeParams(config);
    auto* tcp = qobject_cast<TcpMarkController*>(m_controller);
    if (!tcp) {
        prompts.warning(this, title, tr("当前控制器不支持测试打标"));
        return;
    }
    // An earlier connection is dropped first, or one finished signal would call the slot twice.
    if (m_testGridConnection)
        disconnect(m_testGridConnection);
    m_testGridConnection =
        connect(m_controller, &MarkController::markingFinished, this, &FieldSizeDialog::onTestGridFinished);
    // Set before sending, because onTestGridFinished ignores a signal that arrives while the flag
    // is down.
    m_testGridRunning = true;
    updateFThetaControlsState();
    // An uncorrected grid shows the raw deviation of the field, a corrected one the residual that
    // iterate mode adds to the former values.
    const bool corrected = m_enableFThetaCheck->isChecked();
    tcp->sendTestFrame(lines, params, corrected);
    m_fthetaStatusLabel->setText(corrected ? tr("正在打标测试网格（带校正，用于迭代验证残余误差）...")
                                           : tr("正在打标测试网格（无校正，用于首次测量原始误差）..."));
}

// Stops the marking and returns the controls to their idle state at once, without waiting for the
// card to confirm. Without a controller only the dialog's own state is reset.
void FieldSizeDialog::onAbortTestGridClicked()
{
    if (auto* tcp = qobject_cast<TcpMarkController*>(m_controller))
        tcp->abortMarkingAndPark(); // a plain abort would leave the card link Busy for good
    else if (m_controller)
        m_controller->abortMarking();
    // A finished signal that arrives late would otherwise report the aborted grid as completed.
    if (m_testGridConnection)
        disconnect(m_testGridConnection);
    m_testGridRunning = false;
    updateFThetaControlsState();
    m_fthetaStatusLabel->setText(tr("⚠ 已请求中止测试网格打标"));
}

void FieldSizeDialog::keyPressEvent(QKeyEvent* event)
{
    // The base class must not see this key press, since QDialog rejects the dialog on Escape.
    if (m_testGridRunning && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        onAbortTestGridClicked();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles one run and then disconnects itself. The signal comes from the controller and is not
// specific to test grids, so a connection left in place would react to later jobs as well.
void FieldSizeDialog::onTestGridFinished()
{
    if (m_testGridConnection)
        disconnect(m_testGridConnection);
    if (!m_testGridRunning)
        return;
    m_testGridRunning = false;
    updateFThetaControlsState();
    m_fthetaStatusLabel->setText(m_enableFThetaCheck->isChecked()
                                     ? tr("✓ 打标完成（带校正）。测量残余偏差：\n  · 全部 < 0.01mm → 校正完成\n"
                                          "  · 某点仍偏大 → 勾选「迭代模式」后把残余值填入\n"
                                          "    实测框，软件自动累加，再点【应用校正】迭代")
                                     : tr("✓ 打标完成（无校正）。请测量并填入实测坐标，然后点【应用校正】生成 LUT"));
}

// A missing key gives the fallback. Stored text that is not a number reads as 0, and setValue then
// limits the value to the range of the box.
void FieldSizeDialog::loadTestGridParams()
{
    QSettings store(QStringLiteral("TARVEX"), QStringLiteral("TARVEX"));
    const TestGridBoxes boxes = testGridBoxes(m_testSpeedSpin, m_testPowerSpin, m_testFrequencySpin, m_testReleaseSpin);
    for (const auto& [box, key] : boxes) {
        if (box)
            box->setValue(store.value(QLatin1String(key.key), key.fallback).toDouble());
    }
}

// Writes the current value of each existing box, including those still at their fallback, so later
// changes to the fallbacks do not affect a store that has been written once.
void FieldSizeDialog::saveTestGridParams() const
{
    QSettings store(QStringLiteral("TARVEX"), QStringLiteral("TARVEX"));
    const TestGridBoxes boxes = testGridBoxes(m_testSpeedSpin, m_testPowerSpin, m_testFrequencySpin, m_testReleaseSpin);
    for (const auto& [box, key] : boxes) {
        if (box)
            store.setValue(QLatin1String(key.key), box->value());
    }
}
