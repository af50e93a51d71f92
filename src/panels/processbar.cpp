/*
 * Runs the marking tool bar: its buttons only emit requests, while the controller's signals and
 * outside calls such as setPreparing() and startProgress() drive the display. They share one
 * clock, startMs: whichever comes first starts it, later ones leave it running, and a timer
 * redraws the time and the bar from it. When the job ends, finishedShown and abortShown keep late
 * reports from wiping the result. A changed time, area size or bar width leads to fitRow(), which
 * measures the controls and picks the widest row form that fits.
 */
#include "panels/processbar.h"

#include "controller/markcontroller.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSizePolicy>
#include <QTimer>

#include <iterator>

namespace {

constexpr int kTickMs = 100;
constexpr int kProgressWidth = 200;
constexpr int kRowSpacing = 4;
constexpr int kStackSpacing = 2;

const char* const kBarStyle = "QToolBar { background: #f0f4f8; border-top: 1px solid #d0d7de;            "
                              "padding: 3px; spacing: 4px; }QToolButton { padding: 4px 12px; font-weight: bold; "
                              "}QToolButton:enabled:hover { background: #e0e8f0; }";
const char* const kProgressNormal = "QProgressBar {  border: 1px solid #b0bec5;  border-radius: 3px;  background: "
                                    "#ffffff;  text-align: center;  font-size: 11px;  color: #0f4c81;}"
                                    "QProgressBar::chunk {  background-color: #4caf50;  border-radius: 2px;}";
const char* const kProgressPreparing = "QProgressBar {  border: 1px solid #f0c000;  border-radius: 3px;  background: "
                                       "#fff8e1;  text-align: center;  font-size: 11px;  color: #8a6d00;}"
                                       "QProgressBar::chunk {  background-color: #f0c000;  border-radius: 2px;}";
const char* const kProgressRed = "QProgressBar {  border: 1px solid #dc2626;  border-radius: 3px;  background: "
                                 "#fff5f5;  text-align: center;  font-size: 11px;  font-weight: bold;  color: "
                                 "#991b1b;}QProgressBar::chunk {  background-color: #dc2626;  border-radius: 2px;}";
const char* const kTimeNormal = "font-family: Consolas, monospace;font-size: 12px;color: #0f4c81;padding: 0 8px;"
                                "background: #ffffff;border: 1px solid #b0bec5;border-radius: 3px;";
const char* const kTimeRed = "font-family: Consolas, monospace;font-size: 12px;color: #991b1b;padding: 0 8px;"
                             "background: #fff5f5;border: 1px solid #dc2626;border-radius: 3px;";

qint64 monotonicMs()
{
    // The timer starts on the first call, so a reading means nothing by itself; only the
    // difference between two readings does.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed() + 1; // above 0: 0 means "not running"
}

// A label as wide as the longest of its texts needs, in the window's
// language and font: its size hint leaves out the style sheet's padding, and
// a text cut at both ends is no longer read. It only grows.
void fitLabelWidth(QLabel* label, const QStringList& texts)
{
    // Without this the metrics could be those of the font before the style sheet is applied, and
    // the width would be wrong.
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    int widest = 0;
    for (const QString& text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    // What the frame and padding take on both sides, added to the bare text width below.
    const int around = label->width() - label->contentsRect().width();
    if (label->minimumWidth() < widest + around)
        label->setMinimumWidth(widest + around);
}

// The mark area's text split before the size: the caption and the size.
QPair<QString, QString> areaTexts(double w, double h)
{
    // With 110 by 90 the parts are "加工范围：" and "110 × 90 mm". A translation that begins with %1
    // gives an empty caption, and one without %1 an empty size; measureRow() refuses to stack the
    // label in either case.
    const QString form = ProcessBar::tr("加工范围：%1 × %2 mm");
    const QString whole = form.arg(w, 0, 'f', 0).arg(h, 0, 'f', 0);
    const int at = form.indexOf(QLatin1String("%1"));
    // Nothing before the first number changes when the numbers go in.
    const int split = at < 0 ? int(whole.size()) : at;
    return {whole.left(split), whole.mid(split)};
}

// How a row short of room is made narrower, step by step: the time goes
// under the progress, then the loop and selection options one above the
// other, then the mark area's size under its caption.
struct RowForm
{
    bool timeUnder;
    bool optionsStacked;
    bool areaStacked;
    int spacerWidth;
};
// Ordered from widest to narrowest. fitRow() takes the first entry that fits, and narrowestWidth()
// relies on the last one being the narrowest, so a new form must go in at its place in that order.
constexpr RowForm kRowForms[] = {
    {false, false, false, 20},
    {true, false, false, 20},
    {true, true, false, 0},
    {true, true, true, 0},
};

} // namespace

ProcessBar::ProcessBar(QWidget* parent)
    : QToolBar(tr("加工"), parent)
{
    setObjectName(QStringLiteral("ProcessBar"));
    setMovable(false);
    setIconSize(QSize(20, 20));
    // The timer does not exist yet while this runs, so nothing called from setupUi() may touch
    // progressTimer.
    setupUi();
    progressTimer = new QTimer(this);
    progressTimer->setInterval(kTickMs);
    connect(progressTimer, &QTimer::timeout, this, &ProcessBar::updateProgress);
}

ProcessBar::~ProcessBar() = default;

void ProcessBar::setupUi()
{
    setStyleSheet(QString::fromLatin1(kBarStyle));

    areaLabel = new QLabel(this);
    areaLabel->setObjectName(QStringLiteral("areaLabel"));
    QFont areaFont = areaLabel->font();
    areaFont.setWeight(QFont::Bold);
    areaFont.setPointSize(areaFont.pointSize() + 1);
    areaLabel->setFont(areaFont);
    areaLabel->setStyleSheet(QStringLiteral("color: #2563eb; padding: 0 10px;"));
    AppSettings* settings = AppSettings::instance();
    showAreaSize(settings->markAreaWidth(), settings->markAreaHeight());
    connect(settings, &AppSettings::markAreaSizeChanged, this, &ProcessBar::onMarkAreaSizeChanged);
    addWidget(areaLabel);
    addSeparator();

    startAction = new QAction(tr("▶ 开始打标"), this);
    startAction->setObjectName(QStringLiteral("startAction"));
    startAction->setShortcut(QKeySequence(Qt::Key_F2));
    // Lets the key work from any window of the application, not only while the bar's own window
    // has the focus.
    startAction->setShortcutContext(Qt::ApplicationShortcut);
    startAction->setToolTip(tr("开始打标 (F2)"));
    startAction->setEnabled(false);
    connect(startAction, &QAction::triggered, this, &ProcessBar::startMarkRequested);
    addAction(startAction);

    abortAction = new QAction(tr("■ 中止打标"), this);
    abortAction->setObjectName(QStringLiteral("abortAction"));
    abortAction->setToolTip(tr("中止打标 (Esc)"));
    connect(abortAction, &QAction::triggered, this, &ProcessBar::abortMarkRequested);
    addAction(abortAction);

    optionsBox = new QWidget(this);
    optionsBox->setObjectName(QStringLiteral("optionsBox"));
    // Fixed in width, so that spare room goes to the spacer and not into this box.
    optionsBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    optionsLayout = new QBoxLayout(QBoxLayout::LeftToRight, optionsBox);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(kRowSpacing);

    loopCheck = new QCheckBox(tr("循环打标"), optionsBox);
    loopCheck->setObjectName(QStringLiteral("loopCheck"));
    loopCheck->setToolTip(tr("勾选后：打标完成后自动重新开始，直到按\"中止打标\"或 Esc"));
    optionsLayout->addWidget(loopCheck);

    selectCheck = new QCheckBox(tr("选择打标"), optionsBox);
    selectCheck->setObjectName(QStringLiteral("selectCheck"));
    selectCheck->setToolTip(tr("勾选后：只打标当前选中的对象\n未选中任何对象时拒绝开始"));
    optionsLayout->addWidget(selectCheck);
    addWidget(optionsBox);

    redGuideAction = new QAction(tr("🔴 红光预览"), this);
    redGuideAction->setObjectName(QStringLiteral("redGuideAction"));
    redGuideAction->setShortcut(QKeySequence(Qt::Key_F1));
    redGuideAction->setShortcutContext(Qt::ApplicationShortcut);
    redGuideAction->setToolTip(tr("按 F1 启动红光预览（红光沿实际路径循环打标）\n红光模式下：laser_sw / Q_sw / "
                                  "laser_online_sw 全部关，\n只开 red_guide_sw\n按\"中止打标\"或 Esc 停止"));
    connect(redGuideAction, &QAction::triggered, this, &ProcessBar::redGuideRequested);
    addAction(redGuideAction);

    borderCheck = new QCheckBox(tr("边框预览"), this);
    borderCheck->setObjectName(QStringLiteral("borderCheck"));
    borderCheck->setToolTip(tr("勾选后：红光预览时，每个对象只打外框（AABB）一圈\n不勾选：红光沿实际路径走"));
    addWidget(borderCheck);

    // Takes up the spare width and so pushes the progress box to the right end. Its minimum is
    // part of each row form and is changed by fitRow().
    spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer->setMinimumWidth(kRowForms[0].spacerWidth);
    addWidget(spacer);

    progressBox = new QWidget(this);
    progressBox->setObjectName(QStringLiteral("progressBox"));
    progressBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    progressLayout = new QBoxLayout(QBoxLayout::LeftToRight, progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(kRowSpacing);

    progressBar = new QProgressBar(progressBox);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    // Only the starting width; fitRow() sets the real one, between progressMinWidth and this.
    progressBar->setFixedSize(kProgressWidth, 18);
    progressBar->setTextVisible(true);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setToolTip(tr("打标进度（发送 + 等待）"));
    progressBar->setStyleSheet(QString::fromLatin1(kProgressNormal));
    progressLayout->addWidget(progressBar);
    {
        // Finds the least width at which each of the bar's texts can still be read, measured in
        // bold as the widest case. A longest text of 70 px gives 86; the result is capped at 200
        // so that it can serve as the lower bound in fitRow().
        QFont bold = progressBar->font(); // the red-light style's text is bold
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        int widest = metrics.horizontalAdvance(QStringLiteral("100%"));
        for (const QString& text : {tr("准备中..."), tr("已中止"), tr("红光预览")})
            widest = qMax(widest, metrics.horizontalAdvance(text));
        // Its border and a little air on both sides.
        progressMinWidth = qMin(kProgressWidth, widest + 16);
    }

    timeLabel = new QLabel(QStringLiteral("--:--.-"), progressBox);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    timeLabel->setMinimumWidth(100);
    timeLabel->setAlignment(Qt::AlignCenter);
    timeLabel->setStyleSheet(QString::fromLatin1(kTimeNormal));
    timeLabel->setToolTip(tr("打标时间"));
    progressLayout->addWidget(timeLabel);
    // Every state's text, with a time of the usual width.
    const QString time = formatMsDuration(0);
    fitLabelWidth(timeLabel, {QStringLiteral("--:--.-"), time, tr("%1 / 完成").arg(time),
                              tr("%1 / 已中止").arg(time), tr("循环中...")});
    addWidget(progressBox);
    fitRow();

    refreshButtons();
}

// A clock given here must return values above 0, because startMs uses 0 for "not running". An
// empty one brings monotonicMs() back. Changing it during a job would subtract readings of two
// different clocks.
void ProcessBar::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 ProcessBar::now() const
{
    return m_clock ? m_clock() : monotonicMs();
}

void ProcessBar::setController(MarkController* c)
{
    // The connections are kept one by one, so a change of controller cuts just these and the old
    // controller can no longer move the display. Passing null leaves the bar without a controller,
    // and refreshButtons() then disables everything.
    for (const QMetaObject::Connection& connection : std::as_const(m_controllerConnections))
        disconnect(connection);
    m_controllerConnections.clear();
    controller = c;
    if (c) {
        m_controllerConnections
            << connect(c, &MarkController::connectionStateChanged, this,
                       [this](MarkController::ConnectionState s) { onControllerConnectionChanged(int(s)); })
            << connect(c, &MarkController::operationStateChanged, this,
                       [this](MarkController::OperationState s) { onControllerOperationChanged(int(s)); })
            << connect(c, &MarkController::markingStarted, this, &ProcessBar::onMarkingStarted)
            << connect(c, &MarkController::markingProgressChanged, this, &ProcessBar::onMarkingProgressChanged)
            << connect(c, &MarkController::markingFinished, this, &ProcessBar::onMarkingFinished);
    }
    refreshButtons();
}

// Follows the objects only to know whether there is anything to mark: adding, removing or
// resetting may switch the start and preview buttons.
void ProcessBar::setDocument(MarkDocument* d)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();
    document = d;
    if (d) {
        m_documentConnections << connect(d, &MarkDocument::objectAdded, this, &ProcessBar::onDocObjectsChanged)
                              << connect(d, &MarkDocument::objectRemoved, this, &ProcessBar::onDocObjectsChanged)
                              << connect(d, &MarkDocument::documentReset, this, &ProcessBar::onDocObjectsChanged);
    }
    refreshButtons();
}

bool ProcessBar::isLoopMarking() const
{
    return loopCheck && loopCheck->isChecked();
}

bool ProcessBar::isSelectMarking() const
{
    return selectCheck && selectCheck->isChecked();
}

bool ProcessBar::isBorderPreview() const
{
    return borderCheck && borderCheck->isChecked();
}

void ProcessBar::onControllerConnectionChanged(int)
{
    refreshButtons();
}

void ProcessBar::onControllerOperationChanged(int state)
{
    // Busy starts the clock if nothing has yet; any other state stops it and keeps the elapsed
    // time for the end label.
    applyOperationClock(state);
    refreshButtons();
}

// Marks the start of a job and drops the time kept from the last one. It does not start the redraw
// timer; the callers do. After an abort startMs is 0, so the next job has to pass through here,
// and that is where the abort display is cleared.
void ProcessBar::startClock()
{
    startMs = now();
    stoppedElapsedMs = -1;
    if (abortShown) {
        abortShown = false;
        showNormalBar();
    }
}

// Also leaves the preparing state, since a maximum of 0 is what marks it. The value goes back to
// 0, so a caller that wants to keep it must read it first.
void ProcessBar::showNormalBar()
{
    progressBar->setRange(0, 100);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setValue(0);
    progressBar->setStyleSheet(QString::fromLatin1(kProgressNormal));
}

void ProcessBar::applyOperationClock(int state)
{
    if (state == int(MarkController::OperationState::Busy)) {
        // setPreparing() or startProgress() may have started the clock already. Starting it again
        // would lose the time spent on preparing.
        if (startMs <= 0) {
            startClock();
            setTimeText(QStringLiteral("00:00.0"));
            if (!progressTimer->isActive())
                progressTimer->start();
            updateProgress();
        }
        return;
    }
    // Reached for every state other than Busy.
    if (progressTimer->isActive())
        progressTimer->stop();
    // The card reports Idle just before the job's end: the finish label
    // still shows how long the job took.
    if (startMs > 0)
        stoppedElapsedMs = qMax<qint64>(now() - startMs, 0);
    // Ends the clock after its reading has been saved. A job started at 5000 that goes idle at
    // 17300 leaves 12300 in stoppedElapsedMs, and onMarkingFinished() then shows "00:12.3 / 完成".
    startMs = 0;
}

void ProcessBar::onDocObjectsChanged()
{
    refreshButtons();
}

// Works out all enabled states afresh from the controller and the document, so it can be called
// after any change and in any order.
void ProcessBar::refreshButtons()
{
    if (!startAction || !abortAction)
        return;
    if (!controller) {
        for (QAction* a : {startAction, redGuideAction, abortAction})
            a->setEnabled(false);
        for (QCheckBox* box : {loopCheck, selectCheck, borderCheck})
            box->setEnabled(false);
        return;
    }
    const bool connected = controller->connectionState() == MarkController::ConnectionState::Connected;
    const bool idle = controller->operationState() == MarkController::OperationState::Idle;
    const bool ready = connected && idle;
    // Idle without a card there is nothing to stop or park.
    abortAction->setEnabled(connected || !idle);
    const bool hasObjects = document && !document->objects().empty();
    // Start is also allowed during the red-light preview, when the controller need not be idle, so
    // a job can be requested straight from the preview. It still needs a connection and at least
    // one object.
    startAction->setEnabled(hasObjects && (ready || (redGuideMode && connected)));
    redGuideAction->setEnabled(ready && hasObjects);
    for (QCheckBox* box : {loopCheck, selectCheck, borderCheck})
        box->setEnabled(ready);
}

void ProcessBar::onMarkingStarted()
{
    if (redGuideMode)
        return;
    finishedShown = false;
    // The clock usually runs already, from the preparing step or the Busy state; this covers a job
    // that reports its start first.
    if (startMs <= 0)
        startClock();
    if (!progressTimer->isActive())
        progressTimer->start();
    updateProgress();
}

void ProcessBar::setPreparing(bool on)
{
    if (redGuideMode || !progressBar)
        return;
    // After the end display is up, a late "off" would put the bar back to 0% and erase the
    // finished or aborted text. Each start of a new job clears finishedShown, so the "off" of that
    // job works again.
    if (!on && finishedShown)
        return;
    finishedShown = false;
    if (on) {
        // A loop repeats its job, so a later round may follow the first
        // round's estimate before its own build has ended; any other job
        // has none until then.
        if (!loopActive)
            expectedMs = 0;
        // The time shown includes the preparing, so the clock starts here and is not restarted
        // when the marking begins.
        if (startMs <= 0) {
            startClock();
            setTimeText(QStringLiteral("00:00.0"));
            if (!progressTimer->isActive())
                progressTimer->start();
        }
        // A range of 0 to 0 makes the bar a busy indicator. The other methods read maximum() == 0
        // as "still preparing", so this range is state as well as display.
        progressBar->setRange(0, 0);
        progressBar->setFormat(tr("准备中..."));
        progressBar->setStyleSheet(QString::fromLatin1(kProgressPreparing));
        return;
    }
    showNormalBar();
}

void ProcessBar::startProgress(qint64 totalMs)
{
    if (redGuideMode)
        return;
    // At least 1, as it is a divisor below and 0 stands for "no estimate". A job estimated at 0 ms
    // is thus treated as 1 ms.
    expectedMs = qMax<qint64>(totalMs, 1);
    finishedShown = false;
    // Only for a job whose clock nothing else has started. A running clock keeps its start, and
    // the bar keeps its present look.
    if (startMs < 1) {
        startClock();
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        progressBar->setFormat(QStringLiteral("%p%"));
        setTimeText(QStringLiteral("00:00.0"));
        if (!progressTimer->isActive())
            progressTimer->start();
    }
    updateProgress();
}

// Two sources feed the bar, the clock and the packets sent, and they rarely agree. Taking only
// higher values keeps the bar from stepping back within a job; going back to 0 needs
// showNormalBar() or a direct setValue().
void ProcessBar::setBarValueIfHigher(int value)
{
    if (progressBar && value > progressBar->value())
        progressBar->setValue(value);
}

void ProcessBar::updateProgress()
{
    // Ticks that arrive after the end, or while the preview shows its own text, must not overwrite
    // the display.
    if (redGuideMode || startMs <= 0)
        return;
    const qint64 elapsed = qMax<qint64>(now() - startMs, 0);
    setTimeText(formatMsDuration(elapsed));
    // 3000 ms of an expected 10000 give 3000 * 99 / 10000 = 29. The clock stops at 99 however late
    // the job is, since 100 is left to onMarkingFinished(). Without an estimate only the time
    // moves.
    if (progressBar && expectedMs > 0)
        setBarValueIfHigher(int(qMin<qint64>(elapsed * 99 / expectedMs, 99)));
}

void ProcessBar::onMarkingProgressChanged(qint64 sent, qint64 total)
{
    if (redGuideMode || !progressBar)
        return;
    // A build held back by the card's flow control lasts as long as the job:
    // the card is marking from its first packets on, so the preparing
    // display ends there and the bar follows the clock against the job's
    // estimate until the build's total is known.
    if (progressBar->maximum() == 0 && sent > 0) {
        // Order matters: the bar needs its 0 to 100 range back before updateProgress() can put a
        // percentage into it.
        showNormalBar();
        updateProgress();
    }
    if (total <= 0 || expectedMs <= 0)
        return;
    // The share of the estimate that has passed, from 0 to 99. With 50 of 200 sent the packets
    // give 24, and 4000 of 10000 ms give 39, so the bar goes to 39. Once everything is sent the
    // value is 99, as the end itself is reported separately.
    const qint64 t = startMs > 0 ? qMin(qMax<qint64>(now() - startMs, 0), expectedMs) * 99 / expectedMs : 0;
    qint64 v = 0;
    if (sent <= 0)
        v = t;
    else if (sent < total)
        v = qMax(sent * 99 / total, t);
    else
        v = 99;
    setBarValueIfHigher(int(qBound(qint64(0), v, qint64(100))));
}

// Shows the full bar and the job's duration. It has to cope with both orders of events, the
// controller going idle before this report or after it.
void ProcessBar::onMarkingFinished()
{
    if (progressTimer->isActive())
        progressTimer->stop();
    // The preview loops on; an aborted job's late end report changes nothing.
    if (redGuideMode || abortShown)
        return;
    // Brings back the normal range and colours, and must come before the value of 100, which it
    // would reset, and before finishedShown is set, which would make it return at once.
    setPreparing(false);
    progressBar->setValue(100);
    // The running clock is preferred, then the time kept when the controller went idle, and the
    // estimate only if neither exists.
    qint64 shown = qMax<qint64>(expectedMs, 0);
    if (startMs > 0)
        shown = now() - startMs;
    else if (stoppedElapsedMs >= 0)
        shown = stoppedElapsedMs;
    stoppedElapsedMs = -1;
    setTimeText(tr("%1 / 完成").arg(formatMsDuration(shown)));
    startMs = 0;
    finishedShown = true;
}

// Freezes the bar where it was and shows the time reached. Calling it with no clock and no kept
// time shows "00:00.0 / 已中止".
void ProcessBar::showAborted()
{
    if (!progressBar)
        return;
    if (progressTimer->isActive())
        progressTimer->stop();
    qint64 shown = 0;
    if (startMs > 0)
        shown = now() - startMs;
    else if (stoppedElapsedMs >= 0)
        shown = stoppedElapsedMs;
    stoppedElapsedMs = -1;
    startMs = 0;
    // A busy indicator (still preparing) got nowhere.
    const int reached = progressBar->maximum() == 0 ? 0 : progressBar->value();
    // This sets the value to 0 and the format to a percentage, so the reached value is read before
    // it and put back, with the abort text, after it.
    showNormalBar();
    progressBar->setValue(reached);
    progressBar->setFormat(tr("已中止"));
    setTimeText(tr("%1 / 已中止").arg(formatMsDuration(shown)));
    // Releasing the locks afterwards does not reset the display.
    finishedShown = true;
    // From here onMarkingFinished() is ignored until startClock() begins another job.
    abortShown = true;
}

void ProcessBar::setRedGuideMode(bool on)
{
    // A repeated call must not wipe the display: switching off a mode that is already off would
    // otherwise replace the result of a finished job with the empty time.
    if (on == redGuideMode)
        return;
    redGuideMode = on;
    finishedShown = false;
    if (on) {
        // The preview loops without an end, so neither a percentage nor an elapsed time is shown.
        // While the mode is on, the progress methods return early and leave these texts alone.
        if (progressTimer->isActive())
            progressTimer->stop();
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        progressBar->setFormat(tr("红光预览"));
        progressBar->setStyleSheet(QString::fromLatin1(kProgressRed));
        setTimeText(tr("循环中..."));
        timeLabel->setStyleSheet(QString::fromLatin1(kTimeRed));
        return;
    }
    showNormalBar();
    setTimeText(QStringLiteral("--:--.-"));
    timeLabel->setStyleSheet(QString::fromLatin1(kTimeNormal));
}

void ProcessBar::setLoopActive(bool on)
{
    // The flag decides whether setPreparing() keeps the estimate of the previous round or clears
    // it.
    if (on == loopActive)
        return;
    loopActive = on;
    refreshButtons();
}

// Minutes, seconds and tenths, cut and not rounded: 75430 ms gives "01:15.4". Minutes are not
// carried into hours, so 6000000 ms gives "100:00.0", and a negative duration counts as 0.
QString ProcessBar::formatMsDuration(qint64 ms)
{
    const qint64 m = qMax<qint64>(ms, 0);
    return QStringLiteral("%1:%2.%3")
        .arg(m / 60000, 2, 10, QLatin1Char('0'))
        .arg((m / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((m % 1000) / 100);
}

void ProcessBar::onMarkAreaSizeChanged(double w, double h)
{
    if (areaLabel)
        showAreaSize(w, h);
}

void ProcessBar::setTimeText(const QString& text)
{
    timeLabel->setText(text);
    // A job of 100 minutes and more has a longer time than the one sized for.
    fitLabelWidth(timeLabel, {text});
    // A wider time label needs more of the row, so the layout is worked out again. Where no width
    // has changed this alters nothing, although it runs on each tick.
    fitRow();
}

void ProcessBar::showAreaSize(double w, double h)
{
    const auto [caption, value] = areaTexts(w, h);
    areaCaption = caption;
    areaValue = value;
    // On one line until the row says otherwise.
    areaStacked = false;
    // The text must match areaStacked at this point, because fitRow() only changes it when the
    // wanted form differs from that flag.
    areaLabel->setText(caption + value);
    fitRow();
}

// A new width can make a different row form fit, wider as well as narrower.
void ProcessBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    fitRow();
}

// One measurement of the controls, taken without changing them, from which the width of any row
// form can be computed. This lets fitRow() compare the forms before it touches a widget.
struct ProcessBar::RowMeasure
{
    int others = 0; // the other controls with the bar's margins and spacing
    int loopWidth = 0;
    int selectWidth = 0;
    int areaWide = 0;
    int areaTall = 0;
    int timeWidth = 0;
    bool areaCanStack = false;
    QString areaLines;

    // The row without the progress box, and what the box needs.
    int fixedWidth(const RowForm& form) const
    {
        // With others 500, an area label of 200 or 110 stacked, and options of 80 and 90, the
        // first form takes 500 + 200 + 174 + 20 = 894 and the last 500 + 110 + 90 + 0 = 700.
        return others + (form.areaStacked ? areaTall : areaWide)
               + (form.optionsStacked ? qMax(loopWidth, selectWidth) : loopWidth + kRowSpacing + selectWidth)
               + form.spacerWidth;
    }
    int progressNeed(const RowForm& form, int progressMinWidth) const
    {
        // With a bar of at least 80 and a time of 130, side by side needs 80 + 4 + 130 = 214, and
        // one under the other needs 130.
        return form.timeUnder ? qMax(progressMinWidth, timeWidth) : progressMinWidth + kRowSpacing + timeWidth;
    }
};

ProcessBar::RowMeasure ProcessBar::measureRow()
{
    RowMeasure m;
    QLayout* bar = layout();
    const int spacing = bar ? qMax(bar->spacing(), 0) : 0;
    const QMargins margins = bar ? bar->contentsMargins() : QMargins();
    // The largest of the three widths, so that a control is not counted narrower than the layout
    // may make it.
    const auto widthOf = [](const QWidget* w) {
        return qMax(qMax(w->sizeHint().width(), w->minimumSizeHint().width()), w->minimumWidth());
    };
    m.others = margins.left() + margins.right();
    int items = 0;
    for (QAction* action : actions()) {
        QWidget* w = widgetForAction(action);
        if (!w || !action->isVisible())
            continue;
        ++items;
        // These four change with the row form and are counted in fixedWidth() and progressNeed().
        // Adding them here would count them twice; a new control whose width depends on the form
        // must be left out here too.
        if (w != progressBox && w != optionsBox && w != areaLabel && w != spacer)
            m.others += widthOf(w);
    }
    // The four still take part in the gaps, so the spacing is counted over all visible items: 12
    // items have 11 gaps.
    m.others += qMax(items - 1, 0) * spacing;

    m.loopWidth = qMax(loopCheck->sizeHint().width(), loopCheck->minimumSizeHint().width());
    m.selectWidth = qMax(selectCheck->sizeHint().width(), selectCheck->minimumSizeHint().width());
    // The label's own size hint holds its padding and whatever else it adds
    // around the text; both forms get the same.
    areaLabel->ensurePolished();
    const QFontMetrics areaMetrics = areaLabel->fontMetrics();
    // The label may hold either form at this moment. Subtracting the width of that same text
    // leaves only what surrounds it, which is then valid for both forms.
    const int areaAround = qMax(areaLabel->sizeHint().width() - areaMetrics.size(0, areaLabel->text()).width(),
                                areaLabel->width() - areaLabel->contentsRect().width());
    m.areaCanStack = !areaCaption.trimmed().isEmpty() && !areaValue.trimmed().isEmpty();
    m.areaLines = areaCaption.trimmed() + QLatin1Char('\n') + areaValue.trimmed();
    m.areaWide = areaMetrics.size(0, areaCaption + areaValue).width() + areaAround;
    // The size of a text with a line break is that of its widest line, so this is the longer of
    // caption and size. If the label cannot be split, the stacked form is no narrower than the
    // plain one.
    m.areaTall = m.areaCanStack ? areaMetrics.size(0, m.areaLines).width() + areaAround : m.areaWide;
    m.timeWidth = qMax(timeLabel->minimumWidth(), timeLabel->minimumSizeHint().width());
    return m;
}

// The bar's width in its last form with the progress bar at its least width. Below it fitRow() has
// nothing left to give up. The result is 0 until the controls exist.
int ProcessBar::narrowestWidth()
{
    if (!progressBox || !optionsBox || !areaLabel)
        return 0;
    ensurePolished();
    const RowMeasure m = measureRow();
    const RowForm& narrowest = kRowForms[std::size(kRowForms) - 1];
    return m.fixedWidth(narrowest) + m.progressNeed(narrowest, progressMinWidth);
}

// A tool bar short of room hides its last controls behind its extension
// button, where the operator neither sees the time nor reaches the options.
// So the progress bar is 200 px where the row has room and gives way down to
// its longest text where it has not; where even that is too wide (a wider
// language, a narrow window) the row takes the first of its narrower forms
// that fits, and its narrowest where none does.
void ProcessBar::fitRow()
{
    // showAreaSize() calls this while setupUi() is still building the bar, before the boxes are
    // there.
    if (!progressBox || !progressLayout || !optionsBox || !areaLabel)
        return;
    const RowMeasure m = measureRow();
    // Before the bar has a width of its own (not shown yet), it is laid out as
    // though it had all the room it wants.
    const bool sized = isVisible() || testAttribute(Qt::WA_Resized);
    RowForm form = kRowForms[std::size(kRowForms) - 1];
    int room = 0;
    for (const RowForm& candidate : kRowForms) {
        // Using the example widths above in a bar of 1000 px, the first two forms leave 106, less
        // than the 214 and 130 they need. The third takes 790 and leaves 210, so it is chosen. If
        // none fits, the loop ends with the last form and its room.
        room = sized ? width() - m.fixedWidth(candidate) : QWIDGETSIZE_MAX;
        form = candidate;
        if (room >= m.progressNeed(candidate, progressMinWidth))
            break;
    }
    const int timeWidth = m.timeWidth;
    QLayout* bar = layout();

    // Each property is compared before it is set. A call that finds the row as it should be
    // therefore asks for no new layout, which matters because resizes and timer ticks both lead
    // here.
    bool changed = false;
    const auto direct = [&changed](QBoxLayout* layout, bool stacked, int stackSpacing) {
        const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (layout->direction() != direction) {
            layout->setDirection(direction);
            layout->setSpacing(stacked ? stackSpacing : kRowSpacing);
            changed = true;
        }
    };
    direct(progressLayout, form.timeUnder, kStackSpacing);
    direct(optionsLayout, form.optionsStacked, 0);

    // The form may ask for a stacked label that has no two parts to stack; it then stays on one
    // line at its full width.
    const bool stackArea = form.areaStacked && m.areaCanStack;
    if (stackArea != areaStacked) {
        areaStacked = stackArea;
        areaLabel->setText(stackArea ? m.areaLines : areaCaption + areaValue);
        changed = true;
    }
    const int areaWidth = stackArea ? m.areaTall : m.areaWide;
    if (areaLabel->minimumWidth() != areaWidth) {
        areaLabel->setMinimumWidth(areaWidth);
        changed = true;
    }
    if (spacer && spacer->minimumWidth() != form.spacerWidth) {
        spacer->setMinimumWidth(form.spacerWidth);
        changed = true;
    }

    int progressWidth = kProgressWidth;
    int boxWidth = 0;
    int boxHeight = 0;
    if (!form.timeUnder) {
        // With 256 px of room and a time of 130, the bar gets 256 - 4 - 130 = 122 and the box 256.
        // With more room the bar stops at 200 and the spacer takes the rest.
        progressWidth = qBound(progressMinWidth, room - kRowSpacing - timeWidth, kProgressWidth);
        boxWidth = progressWidth + kRowSpacing + timeWidth;
    } else {
        // The bar is made at least as wide as the time under it, within its limits, even when the
        // room is smaller or negative. The box then has the width of the wider of the two.
        progressWidth = qBound(progressMinWidth, qMax(room, timeWidth), kProgressWidth);
        boxWidth = qMax(progressWidth, timeWidth);
        boxHeight = progressBar->height() + kStackSpacing + timeLabel->sizeHint().height();
    }
    if (progressBar->minimumWidth() != progressWidth || progressBar->maximumWidth() != progressWidth) {
        progressBar->setFixedWidth(progressWidth);
        changed = true;
    }
    if (progressBox->minimumWidth() != boxWidth || progressBox->maximumWidth() != boxWidth) {
        progressBox->setFixedWidth(boxWidth);
        changed = true;
    }
    // Stacked, the box needs the height of both lines. Side by side boxHeight is 0, which removes
    // the minimum again so that the bar can return to its normal height.
    if (progressBox->minimumHeight() != boxHeight) {
        progressBox->setMinimumHeight(boxHeight);
        changed = true;
    }
    // A box the bar has put behind its extension button tells the bar of no
    // change of its own size, so the bar is asked to lay out again.
    if (changed && bar)
        bar->invalidate();
}
