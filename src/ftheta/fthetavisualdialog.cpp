/*
 * Builds the window that plays the correction arrows beside a statistics card and a table of the
 * algorithm's data. The constructor creates the widgets, hands the table to the canvas and only
 * then fills the card, because the error figures are read back from the canvas. The table and the
 * corrector are checked for null before anything is read from them. One timer drives the
 * animation: its ticks raise a progress value from 0 to 1 and pass it on to the canvas, while the
 * replay and reset buttons move the same value and start or stop the same timer.
 */
#include "ftheta/fthetavisualdialog.h"

#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"
#include "ftheta/fthetavisualcanvas.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Set on the dialog, so Qt applies it to the widgets inside as well; a widget with a sheet of its
// own overrides just the properties named there.
const char* const kDialogStyle =
    "QDialog { background: #0f172a; }QLabel { color: #e2e8f0; }QPushButton {  background: #2563eb;  color: white;  "
    "border: none;  border-radius: 6px;  padding: 8px 18px;  font-size: 13px;}QPushButton:hover { background: "
    "#1d4ed8; }QPushButton:pressed { background: #1e40af; }QTableWidget {  background: #1e293b;  color: #e2e8f0;  "
    "gridline-color: #334155;  border: 1px solid #334155;  border-radius: 6px;  font-family: Consolas, monospace;  "
    "font-size: 12px;}QHeaderView::section {  background: #0f172a;  color: #94a3b8;  border: none;  padding: "
    "6px;}QTableWidget::item { padding: 4px 8px; }QTableWidget::item:selected { background: #2563eb; }";
// The QWidget selector also matches labels inside a card, since QLabel derives from QWidget. The
// heading and tile sheets therefore ask for a transparent background; without it a label would be
// painted with the card's own colour.
const char* const kCardStyle = "QWidget {  background: #1e293b;  border: 1px solid #334155;  border-radius: 10px;}";
const char* const kHeadingStyle = "font-size: 13px;font-weight: bold;color: #e2e8f0;background: transparent;";
const QString kSeparator = QStringLiteral("——————");

// Strings are kept out of the list branch so that they are shown as text. Up to six numbers are
// listed in full; a longer list shows its first four and its size, so nine entries give four
// numbers followed by the total 9.
QString valueText(const QVariant& value)
{
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
        const QVariantList list = value.toList();
        QStringList numbers;
        const qsizetype shown = list.size() > 6 ? 4 : list.size();
        for (qsizetype i = 0; i < shown; ++i)
            numbers << QString::number(list.at(i).toDouble(), 'f', 6);
        const QString joined = numbers.join(QStringLiteral(", "));
        return list.size() > 6 ? QCoreApplication::translate("FThetaVisualDialog", "%1 ... (共 %2 项)").arg(joined).arg(list.size()) : joined;
    }
    bool isInt = false;
    const int i = value.toInt(&isInt);
    if (isInt)
        return QString::number(i);
    return value.toString();
}

} // namespace

// Both pointers are moved into the members, so the body has to use m_table and m_corrector; the
// parameters are empty by then.
FThetaVisualDialog::FThetaVisualDialog(std::shared_ptr<FThetaTable> table, std::shared_ptr<FThetaCorrector> corrector,
                                       QWidget* parent)
    : QDialog(parent)
    , m_table(std::move(table))
    , m_corrector(std::move(corrector))
{
    m_animProgress = 1.0;
    setupUi();
    // setupUi() has to run first, as it creates the canvas, the labels and the timer used from
    // here on. The canvas gets the table before updateStatsCard() reads rms() and the other
    // figures from it; in the other order the card would not show this table's errors.
    m_canvas->setTable(m_table);
    m_canvas->setProgress(1.0);
    fillCoeffTable();
    updateStatsCard();
    // The arrows grow from nothing when the window opens.
    m_animProgress = 0.0;
    m_canvas->setProgress(0.0);
    // Starting the timer only arms it. The first tick arrives from the event loop, so the progress
    // stays at 0 until the constructor has returned.
    m_animTimer->start();
}

FThetaVisualDialog::~FThetaVisualDialog() = default;

bool FThetaVisualDialog::isAnimating() const
{
    // The timer itself is the animation state: it stops when the progress reaches 1 or the view is
    // reset, so there is no separate flag to keep in step.
    return m_animTimer->isActive();
}

// Creates and connects the widgets from top to bottom; the real values come later from
// updateStatsCard() and fillCoeffTable(). The Qt parents own the widgets, so the raw member
// pointers need no delete.
void FThetaVisualDialog::setupUi()
{
    setWindowTitle(tr("F-Theta 校正可视化"));
    setMinimumSize(1100, 700);
    resize(1200, 780);
    setStyleSheet(QString::fromUtf8(kDialogStyle));

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 16);
    main->setSpacing(12);

    auto* header = new QWidget(this);
    header->setFixedHeight(64);
    header->setStyleSheet(QStringLiteral("QWidget {  background: qlineargradient(x1:0, y1:0, x2:1, y2:0,    stop:0 "
                                         "#1e40af, stop:1 #3b82f6);  border-radius: 10px;}"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 0, 24, 0);
    // Kept in a member because updateStatsCard() adds the corrector's name to the title.
    m_titleLabel = new QLabel(tr("F-Theta 校正可视化"), header);
    m_titleLabel->setStyleSheet(
        QStringLiteral("font-size: 18px;font-weight: bold;color: white;background: transparent;"));
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addSpacing(12);
    auto* subtitle = new QLabel(tr("Correction Visualization"), header);
    subtitle->setStyleSheet(QStringLiteral(
        "font-size: 11px;color: rgba(255,255,255,0.75);background: transparent;padding-top: 4px;"));
    headerLayout->addWidget(subtitle);
    headerLayout->addStretch();
    main->addWidget(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    auto* frame = new QWidget(this);
    frame->setStyleSheet(
        QStringLiteral("QWidget {  background: #0f172a;  border: 1px solid #334155;  border-radius: 10px;}"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    m_canvas = new FThetaVisualCanvas(frame);
    frameLayout->addWidget(m_canvas);
    // The side panel has a fixed width of 360, so the canvas takes the width gained when the
    // window is enlarged.
    body->addWidget(frame, 3);

    auto* panel = new QWidget(this);
    panel->setFixedWidth(360);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(12);

    auto* stats = new QWidget(panel);
    stats->setStyleSheet(QString::fromUtf8(kCardStyle));
    auto* grid = new QGridLayout(stats);
    grid->setContentsMargins(18, 16, 18, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    auto* statsHeading = new QLabel(tr("统计"), stats);
    statsHeading->setStyleSheet(QString::fromUtf8(kHeadingStyle));
    grid->addWidget(statsHeading, 0, 0, 1, 2);
    // Returns the tile and its value label: the first goes into the grid, the second is kept in a
    // member so that its text can be replaced.
    auto tile = [stats](const QString& caption, const QString& initial, const QString& colour) {
        auto* widget = new QWidget(stats);
        widget->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto* captionLabel = new QLabel(caption, widget);
        captionLabel->setStyleSheet(QStringLiteral("font-size: 11px;color: #94a3b8;background: transparent;"));
        auto* value = new QLabel(initial, widget);
        value->setStyleSheet(QStringLiteral("font-size: 20px;font-weight: bold;color: %1;font-family: Consolas, "
                                            "monospace;background: transparent;")
                                 .arg(colour));
        layout->addWidget(captionLabel);
        layout->addWidget(value);
        return std::make_pair(widget, value);
    };
    const QString zero = QStringLiteral("0.000 mm");
    auto rms = tile(tr("RMS 综合"), zero, QStringLiteral("#22c55e"));
    auto max = tile(tr("最大偏差"), zero, QStringLiteral("#f59e0b"));
    auto rmsX = tile(tr("RMS · X"), zero, QStringLiteral("#60a5fa"));
    auto rmsY = tile(tr("RMS · Y"), zero, QStringLiteral("#a78bfa"));
    auto points = tile(tr("已测点"), QStringLiteral("0 / 0"), QStringLiteral("#e2e8f0"));
    grid->addWidget(rms.first, 1, 0);
    grid->addWidget(max.first, 1, 1);
    grid->addWidget(rmsX.first, 2, 0);
    grid->addWidget(rmsY.first, 2, 1);
    grid->addWidget(points.first, 3, 0, 1, 2);
    m_rmsLabel = rms.second;
    m_maxLabel = max.second;
    m_rmsXLabel = rmsX.second;
    m_rmsYLabel = rmsY.second;
    m_pointsLabel = points.second;
    panelLayout->addWidget(stats);

    auto* algorithm = new QWidget(panel);
    algorithm->setStyleSheet(QString::fromUtf8(kCardStyle));
    auto* algorithmLayout = new QVBoxLayout(algorithm);
    algorithmLayout->setContentsMargins(18, 16, 18, 16);
    algorithmLayout->setSpacing(8);
    auto* algorithmHeading = new QLabel(tr("算法系数"), algorithm);
    algorithmHeading->setStyleSheet(QString::fromUtf8(kHeadingStyle));
    algorithmLayout->addWidget(algorithmHeading);
    // No rows yet, but both columns must exist here, since the resize modes below are set for
    // sections 0 and 1.
    m_coeffTable = new QTableWidget(0, 2, algorithm);
    m_coeffTable->setHorizontalHeaderLabels({tr("参数"), tr("数值")});
    m_coeffTable->verticalHeader()->hide();
    m_coeffTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_coeffTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_coeffTable->setAlternatingRowColors(true);
    // A sheet on the table itself is combined with the dialog's, so the colours from kDialogStyle
    // stay and the alternate row colour is added.
    m_coeffTable->setStyleSheet(m_coeffTable->styleSheet()
                                + QStringLiteral("QTableWidget { alternate-background-color: #0f172a; }"));
    m_coeffTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_coeffTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    algorithmLayout->addWidget(m_coeffTable, 1);
    panelLayout->addWidget(algorithm, 1);
    body->addWidget(panel);
    // The layout was made without a parent and passes to the main one here. Stretch 1 gives this
    // row the height that the header and the buttons leave over.
    main->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    auto* replay = new QPushButton(tr("▶  重放动画"), this);
    auto* reset = new QPushButton(tr("⟲  复位视图"), this);
    reset->setStyleSheet(QStringLiteral("QPushButton {  background: #334155;  color: white;  border-radius: 6px;  "
                                        "padding: 8px 18px;}QPushButton:hover { background: #475569; }"));
    auto* hint = new QLabel(tr("提示：滚轮缩放 · 拖动平移 · 双击复位 · 悬停查看点数据"), this);
    hint->setStyleSheet(QStringLiteral("color: #64748b;font-size: 11px;"));
    bottom->addWidget(replay);
    bottom->addWidget(reset);
    bottom->addStretch();
    bottom->addWidget(hint);
    main->addLayout(bottom);

    connect(replay, &QPushButton::clicked, this, &FThetaVisualDialog::onReplayClicked);
    connect(reset, &QPushButton::clicked, this, &FThetaVisualDialog::onResetViewClicked);
    // Created stopped; the constructor starts it once the progress is back at 0.
    m_animTimer = new QTimer(this);
    m_animTimer->setInterval(kTickMs);
    connect(m_animTimer, &QTimer::timeout, this, &FThetaVisualDialog::onAnimationTick);
}

// Copies the canvas's figures into the labels; only the number of filled points is counted here.
// Nothing refreshes the card by itself, so it must be called again if the canvas is given another
// table. Without a table the initial texts from setupUi() stay.
void FThetaVisualDialog::updateStatsCard()
{
    if (!m_table)
        return;
    // With 25 measure points of which 20 are filled, the card reads 20 / 25.
    const auto filled = std::count_if(m_table->measures.cbegin(), m_table->measures.cend(),
                                      [](const FThetaTable::MeasurePoint& m) { return m.filled; });
    // Four decimals: 0.01234 becomes 0.0123 mm.
    auto mm = [](double v) { return QStringLiteral("%1 mm").arg(v, 0, 'f', 4); };
    m_rmsLabel->setText(mm(m_canvas ? m_canvas->rms() : 0.0));
    m_maxLabel->setText(mm(m_canvas ? m_canvas->maxErr() : 0.0));
    m_rmsXLabel->setText(mm(m_canvas ? m_canvas->rmsX() : 0.0));
    m_rmsYLabel->setText(mm(m_canvas ? m_canvas->rmsY() : 0.0));
    m_pointsLabel->setText(QStringLiteral("%1 / %2").arg(filled).arg(m_table->measures.size()));
    m_titleLabel->setText(m_corrector ? tr("F-Theta 校正可视化 — %1").arg(m_corrector->displayName())
                                      : tr("F-Theta 校正可视化"));
}

void FThetaVisualDialog::fillCoeffTable()
{
    if (!m_coeffTable || !m_table)
        return;
    // Emptying the table first lets the method run again without doubling the rows.
    m_coeffTable->setRowCount(0);
    // The row count before the insert is the index of the new last row. The table widget takes
    // ownership of both items.
    auto row = [this](const QString& name, const QString& value) {
        const int r = m_coeffTable->rowCount();
        m_coeffTable->insertRow(r);
        m_coeffTable->setItem(r, 0, new QTableWidgetItem(name));
        m_coeffTable->setItem(r, 1, new QTableWidgetItem(value));
    };
    const FThetaTable& t = *m_table;
    row(tr("算法 id"), t.correctionAlgorithmId.isEmpty() ? QStringLiteral("—") : t.correctionAlgorithmId);
    // Without a corrector these two rows are left out; the id above comes from the table and is
    // shown either way.
    if (m_corrector) {
        row(tr("算法名"), m_corrector->displayName());
        row(tr("是否需要 LUT"), m_corrector->needsLut() ? tr("是") : tr("否"));
    }
    row(tr("幅面"), QStringLiteral("%1 × %2 mm").arg(t.fieldWidth, 0, 'f', 1).arg(t.fieldHeight, 0, 'f', 1));
    row(tr("网格"), QStringLiteral("%1 × %2").arg(t.gridCols).arg(t.gridRows));
    // Leaving here also skips the separator, so the table does not end in a heading line with
    // nothing below it.
    if (t.algorithmData.isEmpty())
        return;
    row(kSeparator, kSeparator);
    for (auto it = t.algorithmData.cbegin(); it != t.algorithmData.cend(); ++it)
        row(it.key(), valueText(it.value()));
}

void FThetaVisualDialog::onAnimationTick()
{
    // The step is one 16 ms tick in seconds, so it has to change together with kTickMs. Each tick
    // adds 0.016 / 1.5, about 0.0107, and the 94th reaches 1, after roughly 1.5 s. Ticks are
    // counted, not elapsed time, so late ticks lengthen the run.
    m_animProgress += 0.016 / kAnimationSeconds;
    if (m_animProgress >= 1.0) {
        // Set to exactly 1 because the last step overshoots: 94 steps add up to about 1.0027.
        m_animProgress = 1.0;
        m_animTimer->stop();
    }
    m_canvas->setProgress(std::clamp(m_animProgress, 0.0, 1.0));
}

// Also works in mid-run: start() on an active timer restarts its interval, so the arrows begin
// again from 0 with the one timer.
void FThetaVisualDialog::onReplayClicked()
{
    m_animProgress = 0.0;
    m_canvas->setProgress(0.0);
    m_animTimer->start();
}

void FThetaVisualDialog::onResetViewClicked()
{
    if (!m_canvas)
        return;
    // Jumps to the fully grown arrows and ends a running animation. If the timer were left active,
    // the arrows would be complete already and its next tick would have nothing to add.
    m_animProgress = 1.0;
    m_canvas->setProgress(1.0);
    m_canvas->resetView();
    m_animTimer->stop();
}
