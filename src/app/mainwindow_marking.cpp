// Starting and stopping marking: the coordinator and its numbering, the
// red-light nudge, the start paths of F1, F2 and the RPC, and the abort.

#include "app/mainwindow.h"

#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/markcoordinatorui.h"
#include "coordinator/redguidenudgecontroller.h"
#include "document/markdocument.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numbersourcepool.h"
#include "panels/debugpanel.h"
#include "panels/processbar.h"
#include "rpc/rpcmarkstart.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

namespace {

// The view's editing lock as the coordinator takes it; lives as long as the
// window.
class ViewLock : public QObject, public IMarkViewLock
{
public:
    // Adapts the view to the interface the coordinator expects. The parent owns the object, while
    // the view is merely watched.
    ViewLock(MarkView* view, QObject* parent)
        : QObject(parent)
        , m_view(view)
    {
    }
    void setUiLockedDuringMark(bool locked) override
    {
        if (m_view)
            m_view->setUiLockedDuringMark(locked);
    }
    bool isUiLockedDuringMark() const override { return m_view && m_view->isUiLockedDuringMark(); }

private:
    // Turns null by itself when the view is destroyed. Locking then does nothing and the lock
    // reads as off, instead of reaching a dead view.
    QPointer<MarkView> m_view;
};

// A line edit or spin box that loses the focus finishes its editing, so a value still being typed
// is delivered before the start collects its options.
void clearKeyboardFocus()
{
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
}

// The coordinator shows no box for a start that runs in a loop or quietly;
// a document with nothing to mark is still told as a single start tells it.
void tellNothingToMark(QWidget* parent, int refusalCode, const QString& title, const QString& text)
{
    // Only the code and text of the last refusal are kept, not the reason, so the code is compared
    // with the one that the reason for an empty document translates to. Other refusals show
    // nothing here.
    if (refusalCode == RpcMarkStart::refusalFor(MarkCoordinator::RejectReason::NoMarkableContent, {}).code)
        Prompts::instance().information(parent, title, text);
}

} // namespace

// Lines logged while there is no debug panel are dropped, so it can be called at any stage of the
// window's life.
void MainWindow::debugLog(const QString& line)
{
    if (m_debugPanel)
        m_debugPanel->log(line);
}

// Creates the coordinator, wires its signals to the status bar, the prompts and the debug log, and
// then gives it the numbering controller and the two callbacks it asks at start time. The
// document, controller, view and process bar are handed over as they are at this moment, so they
// must have been set up before.
void MainWindow::setupCoordinator()
{
    IMarkViewLock* viewLock = m_view ? new ViewLock(m_view, this) : nullptr;
    // The coordinator gets the addresses of the window's session options, loop flags, session id
    // and loop connection. Both sides thus work on the same variables, which is why the start
    // methods here set the loop flags before they make a request.
    m_coordinator = new MarkCoordinator(m_document, m_controller, m_processBar, viewLock, &m_sessionOptions,
                                        &m_loopActive, &m_loopAborted, &m_sessionId, &m_loopRestartConnection, this);
    MarkCoordinator* c = m_coordinator;
    // First and direct: a refusal inside a start request is recorded before
    // the request returns.
    connect(c, &MarkCoordinator::startRejected, this,
            [this](qulonglong, MarkCoordinator::RejectReason reason, const QString& detail) {
                // Turned into the code and text an RPC client gets. doStartMarking clears both
                // before it asks and reads them after a refusal; a code still at 0 tells it that
                // no reason was given.
                const RpcContext::StartError error = RpcMarkStart::refusalFor(reason, detail);
                m_lastStartErrorCode = error.code;
                m_lastStartErrorText = error.text;
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::statusMessage, this,
            [this](const QString& text, int timeoutMs) {
                // An empty text with timeout 0 is the request to clear the bar; an empty text with
                // a timeout is still passed on as a message.
                if (!text.isEmpty() || timeoutMs != 0)
                    statusBar()->showMessage(text, timeoutMs);
                else
                    statusBar()->clearMessage();
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::warningRequested, this,
            [this](const QString& title, const QString& message) { Prompts::instance().warning(this, title, message); },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::informationRequested, this,
            [this](const QString& title, const QString& message) {
                Prompts::instance().information(this, title, message);
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::debugLogMessage, this, [this](const QString& line) { debugLog(line); },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::sessionStarted, this,
            [this](qulonglong taskId, qulonglong processSeq, qulonglong sessionId, const MarkOptions& opts) {
                debugLog(QStringLiteral("[Coordinator] 会话开始 T%1/P%2/S%3 (loop=%4 red=%5)")
                             .arg(taskId)
                             .arg(processSeq)
                             .arg(sessionId)
                             .arg(opts.loop ? 1 : 0)
                             .arg(opts.redGuide ? 1 : 0));
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::documentUnlocked, this,
            [this](qulonglong sessionId, MarkCoordinator::UnlockReason reason, bool canEdit) {
                debugLog(QStringLiteral("[Coordinator] 文档解锁 S%1 reason=%2 canEdit=%3")
                             .arg(sessionId)
                             .arg(int(reason))
                             .arg(canEdit ? 1 : 0));
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::sessionFinished, this,
            [this](qulonglong taskId, qulonglong processSeq, qulonglong sessionId,
                   MarkCoordinator::FinishReason reason) {
                debugLog(QStringLiteral("[Coordinator] 会话结束 T%1/P%2/S%3 reason=%4")
                             .arg(taskId)
                             .arg(processSeq)
                             .arg(sessionId)
                             .arg(int(reason)));
            },
            Qt::DirectConnection);
    // A second slot on the same signal, for the log alone. Qt runs slots in the order they were
    // connected, so the error code is already recorded when this line is written.
    connect(c, &MarkCoordinator::startRejected, this,
            [this](qulonglong attemptId, MarkCoordinator::RejectReason reason, const QString& detail) {
                debugLog(
                    QStringLiteral("[Coordinator] 拒绝启动 S%1 reason=%2: %3").arg(attemptId).arg(int(reason)).arg(detail));
            },
            Qt::DirectConnection);
    connect(c, &MarkCoordinator::readyForNextSession, this,
            [this](qulonglong previousSessionId, MarkCoordinator::FinishReason prevReason) {
                debugLog(QStringLiteral("[Coordinator] 就绪 S%1 prevReason=%2").arg(previousSessionId).arg(int(prevReason)));
            },
            Qt::DirectConnection);

    m_numberingController = new NumberingController(this);
    c->setNumberingController(m_numberingController);
    c->setNumberingEnabled(true);

    NumberingSourcePool* pool = NumberingSourcePool::instance();
    // A change in one source refreshes the display of objects with that source's id. Controller
    // and document are tested at the time of the signal, because the pool is a singleton and not
    // tied to this window's life.
    connect(pool, &NumberingSourcePool::sourceStateChanged, this, [this](const QString& logicalId) {
        if (m_numberingController && m_document)
            m_numberingController->refreshExternalDisplay(m_document, logicalId);
    });
    connect(pool, &NumberingSourcePool::sourcesChanged, this, [this] {
        if (m_numberingController && m_document)
            m_numberingController->refreshExternalDisplay(m_document, QString());
    });

    // Asked at each trigger rather than read now, so the loop and selection settings that count
    // are those of the process bar at that moment.
    c->setOptionsProvider([this] { return markOptionsForTrigger(); });
    c->setImportProbe([this] { return isImportRunning(); });
}

// An empty optional means that this trigger must not start. That happens when marking is limited
// to the selection and nothing is selected; without a process bar the default options are returned
// instead.
std::optional<MarkOptions> MainWindow::markOptionsForTrigger() const
{
    MarkOptions options;
    if (!m_processBar)
        return options;
    options.loop = m_processBar->isLoopMarking();
    if (m_processBar->isSelectMarking()) {
        options.filterIds = collectSelectedObjectIds();
        // An empty set would mean every visible object: not what a
        // selection-only start asks for.
        if (options.filterIds.isEmpty())
            return std::nullopt;
    }
    return options;
}

void MainWindow::setupRedGuideNudge()
{
    m_redGuideNudge = new RedGuideNudgeController(m_coordinator, this);
    if (m_view) {
        // A scroll area gets key presses on itself but mouse input on its viewport, so the filter
        // is put on both to see either.
        m_view->installEventFilter(m_redGuideNudge);
        m_view->viewport()->installEventFilter(m_redGuideNudge);
    }
    AppSettings* settings = AppSettings::instance();
    // The signal connected next reports later changes only, so the present setting is applied by
    // hand first.
    m_redGuideNudge->setEnabled(settings->redGuideAdjustPosition());
    connect(settings, &AppSettings::redGuideAdjustPositionChanged, m_redGuideNudge,
            &RedGuideNudgeController::setEnabled);
    connect(m_redGuideNudge, &RedGuideNudgeController::matrixChanged, this, [this](const QTransform& t) {
        // Resetting the matrix leaves it at identity; without this test that could replace the
        // last offset shown with a message of its own.
        if (t.isIdentity())
            return;
        // Where the design stands against the preview's start: what earlier
        // restarts moved it by and the presses not yet applied.
        const QPointF offset = m_redGuideNudge->appliedOffset() + t.map(QPointF(0, 0));
        // Mapping the origin gives the matrix's shift. If earlier restarts moved the design by 1.0
        // in X and a press not yet applied adds 0.1, the message reads X=1.1.
        statusBar()->showMessage(
            tr("红光偏移：X=%1 mm, Y=%2 mm").arg(offset.x(), 0, 'f', 1).arg(offset.y(), 0, 'f', 1), 2000);
    });
    connect(m_redGuideNudge, &RedGuideNudgeController::previewRestartRequested, this,
            [this](const MarkOptions& opts) {
                // The flags are set before the request because the coordinator shares them. If it
                // refuses, or there is no coordinator, they are put back and the nudge controller
                // gets the options again through restartRefused, so that it learns its restart did
                // not happen.
                if (opts.loop) {
                    m_loopActive = true;
                    m_loopAborted = false;
                }
                // The controller took the offset out of its matrix when it
                // asked; what is there now came later and is still to apply.
                if (m_coordinator && m_coordinator->requestStart(opts, TaskOrigin::User, false))
                    return;
                m_loopActive = false;
                m_loopAborted = false;
                m_redGuideNudge->restartRefused(opts);
            });
}

// Starts without asking the user anything and reports by its result: on false,
// m_lastStartErrorCode and m_lastStartErrorText hold the reason, except without a coordinator,
// where they are left as they were. The red-light start uses it too.
bool MainWindow::doStartMarking(const MarkOptions& options)
{
    if (!m_coordinator)
        return false;
    // Cleared first, so a refusal left from an earlier start cannot be taken for the answer to
    // this one.
    m_lastStartErrorCode = 0;
    m_lastStartErrorText.clear();

    // A missing source is caught here, before the coordinator is asked.
    QString missing;
    if (RpcMarkStart::missingNumberSource(m_document, &missing)) {
        m_lastStartErrorCode = 15;
        m_lastStartErrorText = missing;
        return false;
    }

    // Busy, the moment after an abort included: the client tries again.
    const bool wasIdle = !m_coordinator->refusesStartAsBusy();
    // A running loop is one job until it is stopped: no second start.
    if (m_coordinator->realLoopRunning()) {
        // The same code and text as for a busy coordinator further down, so a caller can treat
        // both as a start to repeat later.
        m_lastStartErrorCode = 7;
        m_lastStartErrorText = tr("上一次打标尚未完全结束，请稍候");
        return false;
    }
    // Set ahead of the request, since the coordinator looks at the same two variables while it
    // handles it; the refusal path below takes them back.
    m_loopAborted = false;
    m_loopActive = options.loop;
    if (m_coordinator->requestStartReplacingRedGuide(options, TaskOrigin::Programmatic, true))
        return true;
    // The startRejected slot runs directly, inside the request, so a known reason is already
    // stored here and must not be overwritten. The general answers below are for a refusal that
    // came without one.
    if (m_lastStartErrorCode == 0) {
        // Uses the state sampled before the request, because the request itself may have changed
        // it: busy then gives code 7, idle then gives 16.
        if (!wasIdle) {
            m_lastStartErrorCode = 7;
            m_lastStartErrorText = tr("上一次打标尚未完全结束，请稍候");
        } else {
            m_lastStartErrorCode = 16;
            m_lastStartErrorText = tr("控制器状态异常，无法开始打标");
        }
    }
    m_loopActive = false;
    m_loopAborted = false;
    return false;
}

// The preview of the nudge controller ends before the coordinator is told to abort. Its matrix is
// reset as well, otherwise the next red-light start, which takes that matrix along, would shift
// the design by presses from the stopped one.
void MainWindow::abortMarking()
{
    if (m_redGuideNudge) {
        m_redGuideNudge->endPreview();
        m_redGuideNudge->resetMatrix();
    }
    if (m_coordinator)
        m_coordinator->requestAbortAndPark();
}

// The interactive start: it may show boxes and ask questions, and it passes the user as the
// origin, where doStartMarking passes a programmatic one.
void MainWindow::ansystartMarking()
{
    clearKeyboardFocus();
    MarkOptions options;
    options.loop = m_processBar && m_processBar->isLoopMarking();
    // The same rule as in markOptionsForTrigger, that an empty selection must not widen to every
    // visible object, but here the user is told why nothing starts.
    if (m_processBar && m_processBar->isSelectMarking()) {
        options.filterIds = collectSelectedObjectIds();
        if (options.filterIds.isEmpty()) {
            Prompts::instance().information(this, tr("选择打标"), tr("未选中任何对象。\n请先选中要打标的对象，再按 F2。"));
            return;
        }
    }
    if (!m_coordinator)
        return;
    // Asked before the start: the card would flatten such a part against
    // the edge of its field.
    if (const int outside = m_coordinator->objectsOutsideMarkArea(options); outside > 0) {
        // No is the default button, so pressing Enter by habit does not start a job that runs over
        // the edge of the field.
        if (Prompts::instance().question(this, tr("开始打标"),
                                         tr("%n 个对象有部分超出打标区域，仍要打标吗？", nullptr, outside),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        options.markOutsideArea = true;
    }
    // Touched only after the checks and the question, so a start the user declines leaves the
    // flags and the last error as they were.
    m_loopActive = options.loop;
    m_loopAborted = false;
    m_lastStartErrorCode = 0;
    m_lastStartErrorText.clear();
    if (!m_coordinator->requestStartReplacingRedGuide(options, TaskOrigin::User, false)) {
        m_loopActive = false;
        m_loopAborted = false;
        if (options.loop)
            tellNothingToMark(this, m_lastStartErrorCode, tr("开始打标"), m_lastStartErrorText);
    }
}

// Starts the preview as an endless loop with the red-light option, through the same path as a
// programmatic start, and then hands the running preview to the nudge controller.
void MainWindow::onRedGuideRequested()
{
    clearKeyboardFocus();
    // The view takes the focus so that key presses reach the nudge controller's event filter,
    // which sits on the view and its viewport.
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    MarkOptions options;
    options.loop = true;
    options.redGuide = true;
    options.borderPreview = m_processBar && m_processBar->isBorderPreview();
    if (m_processBar && m_processBar->isSelectMarking()) {
        options.filterIds = collectSelectedObjectIds();
        if (options.filterIds.isEmpty()) {
            Prompts::instance().information(
                this, tr("红光预览"), tr("选择了\"选择打标\"，但未选中任何对象。\n请先选中对象，或取消\"选择打标\"。"));
            return;
        }
    }
    m_loopActive = true;
    m_loopAborted = false;
    // Presses made before the start travel with the options, so the preview begins at the shifted
    // place.
    if (m_redGuideNudge)
        options.docTransform = m_redGuideNudge->matrix();
    if (doStartMarking(options)) {
        // Told once the preview runs: a refused one shows no preview at all.
        statusBar()->showMessage(tr("🔴 红光预览中... 按 Esc 或\"中止打标\"停止"));
        if (m_redGuideNudge) {
            // The start has moved the design by the matrix it carried.
            m_redGuideNudge->beginPreview(options);
            // Done only after a successful start. A shift of 0.5 left in the matrix would
            // otherwise be added a second time at the next start; after a refused start it is kept
            // and still to be applied.
            m_redGuideNudge->resetMatrix();
        }
        return;
    }
    m_loopActive = false;
    m_loopAborted = false;
    // No session came into being that would put the bar back, so its red-light and loop displays
    // are switched off here.
    if (m_processBar) {
        m_processBar->setRedGuideMode(false);
        m_processBar->setLoopActive(false);
    }
    tellNothingToMark(this, m_lastStartErrorCode, tr("红光预览"), m_lastStartErrorText);
}
