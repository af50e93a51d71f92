/*
 * Runs marking jobs one at a time as a state machine, from Idle through Preparing, Building and
 * Marking back to Idle, driven by controller signals. requestStart refuses or sets up a job, the
 * build and card callbacks move it on, and completeJob or forceReset ends it. Callbacks that can
 * arrive late carry the session number they belong to and compare it with the current one. The
 * last options, the loop flags, the session counter and one connection are reached through
 * pointers given to the constructor, so code outside this class can see and change them. Locks are
 * taken before a job leaves Idle and given back before it returns there.
 */
#include "coordinator/markcoordinator.h"

#include "commands/commandexecutor.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinatorui.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numbersourcepool.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kReadinessDelayMs = 50;
constexpr int kLoopRestartDelayMs = 10;
constexpr int kLoopRetryStepMs = 50;
// After the first failed restart, attempt n waits n times the step: 50, 100, 150, 200 and 250 ms.
// A loop thus gives up after five retries spread over about 750 ms.
constexpr int kLoopRetryAttempts = 5;

// The numbering settings of a text or barcode, null for every other object.
const NumberingConfig* numberingOf(const MarkObject* o)
{
    // A null object gives null here too, as dynamic_cast passes null through. The result points
    // into the object, so it must not be kept longer than the object lives.
    if (auto* t = dynamic_cast<const MarkText*>(o))
        return &t->numberingConfig();
    if (auto* b = dynamic_cast<const MarkBarcode*>(o))
        return &b->numberingConfig();
    return nullptr;
}

// Rounding slack at the edge of the mark area, in mm.
constexpr double kAreaSlackMm = 1e-6;

// The build's view of a job of these options.
MarkSequence::ChunkedBuilderOptions buildOptions(const MarkOptions& opts)
{
    MarkSequence::ChunkedBuilderOptions bo;
    bo.filterIds = opts.filterIds;
    bo.borderPreview = opts.borderPreview;
    // A border preview counts as red light. requestStart applies the same rule to its own copy of
    // the options, but the query methods pass options straight from their callers, so the rule has
    // to hold here as well.
    bo.redGuide = opts.redGuide || opts.borderPreview;
    return bo;
}

bool takesPart(const MarkObject* o, const MarkOptions& opts)
{
    return MarkSequence::ChunkedBuilder::takesPart(o, buildOptions(opts));
}

QString offsetText(const QTransform& t)
{
    // Mapping the origin shows just the shift of the transform; rotation and scale do not appear.
    // A shift by 1.5 and -2 reads "1.50,-2.00".
    const QPointF p = t.map(QPointF(0, 0));
    return QStringLiteral("%1,%2").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
}

} // namespace

MarkCoordinator::MarkCoordinator(MarkDocument* document, MarkController* controller,
                                 IMarkProgressBar* processBar, IMarkViewLock* view, MarkOptions* lastOptions,
                                 bool* loopActive, bool* loopAborted, quint64* sessionCounter,
                                 QMetaObject::Connection* buildFinishedConnection, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_controller(controller)
    , m_processBar(processBar)
    , m_view(view)
    , m_lastOptions(lastOptions)
    , m_loopActive(loopActive)
    , m_loopAborted(loopAborted)
    , m_sessionCounter(sessionCounter)
    , m_buildFinishedConnection(buildFinishedConnection)
    , m_journal(256)
{
    // The record type has to be known to Qt's meta-type system before it can travel through a
    // queued connection.
    qRegisterMetaType<TaskEventRecord>();
    // Without a controller nothing is connected, and preCheck refuses a start with InvalidOptions.
    if (!m_controller)
        return;
    connect(m_controller, &MarkController::connectionStateChanged, this,
            [this](MarkController::ConnectionState s) { onConnectionChanged(int(s)); });
    connect(m_controller, &MarkController::operationStateChanged, this,
            [this](MarkController::OperationState s) { onOperationChanged(int(s)); });
    connect(m_controller, &MarkController::errorOccurred, this, &MarkCoordinator::onControllerError);
    connect(m_controller, &MarkController::markingFinished, this, &MarkCoordinator::onMarkingFinished);
    connect(m_controller, &MarkController::markingStarted, this, &MarkCoordinator::onMarkingStarted);
    if (TcpMarkController* t = tcp())
        connect(t, &TcpMarkController::abortVerdictReached, this, &MarkCoordinator::settleAbort);
    connect(m_controller, &MarkController::markingProgressChanged, this, &MarkCoordinator::onMarkingProgress);
    connect(m_controller, &MarkController::markingDataCollected, this, &MarkCoordinator::onDataCollected);

    // Signals report changes, so the states the controller already has are fed in by hand once. In
    // Idle with nothing locked this emits no documentUnlocked, but a controller that is not
    // connected does clear the shared loop flags.
    onConnectionChanged(int(m_controller->connectionState()));
    onOperationChanged(int(m_controller->operationState()));
    connect(m_controller, &MarkController::ioStateChanged, this, &MarkCoordinator::onIoStateChanged);
    connect(AppSettings::instance(), &AppSettings::ioTriggerSettingsChanged, this,
            &MarkCoordinator::onIoTriggerSettingsChanged);
    onIoTriggerSettingsChanged();
}

MarkCoordinator::~MarkCoordinator() = default;

// ---- rules and names -------------------------------------------------------

bool MarkCoordinator::isLegal(State from, State to)
{
    if (from == to)
        return true;
    // Each busy state may fall back to Idle, so a job can end at any stage. Aborting can be
    // entered from Building and Marking but not from Preparing, where the controller has not yet
    // taken the job. Marking is reached through Building alone, which is why
    // onBuildFinishedInternal insists on that state.
    switch (from) {
    case State::Idle:
        return to == State::Preparing;
    case State::Preparing:
        return to == State::Idle || to == State::Building;
    case State::Building:
        return to == State::Idle || to == State::Marking || to == State::Aborting;
    case State::Marking:
        return to == State::Idle || to == State::Aborting;
    case State::Aborting:
        return to == State::Idle;
    }
    return false;
}

// Condenses the reason for a session's end into the reason given with documentUnlocked. The three
// timeouts become one; reasons without a case of their own, such as PreCheckFailed and
// RetryExhausted, come out as Forced.
MarkCoordinator::UnlockReason MarkCoordinator::unlockFor(FinishReason reason)
{
    switch (reason) {
    case FinishReason::BuildFailed:
        return UnlockReason::BuildFailed;
    case FinishReason::BuildTimeout:
    case FinishReason::AbortTimeout:
    case FinishReason::MarkingTimeout:
        return UnlockReason::Timeout;
    case FinishReason::Aborted:
        return UnlockReason::Aborted;
    case FinishReason::Disconnected:
        return UnlockReason::Disconnected;
    case FinishReason::ControllerError:
        return UnlockReason::Error;
    default:
        return UnlockReason::Forced;
    }
}

QString MarkCoordinator::stateName(State state)
{
    switch (state) {
    case State::Idle: return QStringLiteral("Idle");
    case State::Preparing: return QStringLiteral("Preparing");
    case State::Building: return QStringLiteral("Building");
    case State::Marking: return QStringLiteral("Marking");
    case State::Aborting: return QStringLiteral("Aborting");
    }
    return QStringLiteral("?");
}

QString MarkCoordinator::finishReasonName(FinishReason reason)
{
    // Indexed by the enumerator's integer value, so the entries must stay in the order of the enum
    // and grow with it; value 3 gives "Aborted". A value outside the table gives "?" instead of
    // reading past its end.
    static const char* const names[] = {
        "Completed", "BuildFailed", "BuildTimeout", "Aborted", "AbortTimeout", "MarkingTimeout",
        "Disconnected", "ControllerError", "PreCheckFailed", "RetryExhausted", "Forced",
    };
    const int v = int(reason);
    if (v < 0 || v >= int(std::size(names)))
        return QStringLiteral("?");
    return QString::fromLatin1(names[v]);
}

// BuildFinished means the card still has the job to mark, or that a loop goes on to its next
// round, so editing is not offered yet. An active loop overrules the other reasons.
bool MarkCoordinator::canEditNowFor(UnlockReason reason) const
{
    if (loopActive())
        return false;
    return reason != UnlockReason::BuildFinished;
}

// Keeps the first end of a job. The outcome changes only while it is Running, which requestStart
// sets once the controller has taken a job; a later report, such as a disconnect following an
// error, leaves the outcome as it is.
void MarkCoordinator::noteJobFinished(FinishReason reason)
{
    if (m_jobEnd != JobEnd::Running)
        return;
    // The link is sampled at the moment of the end, because it may be up again by the time
    // somebody asks for the outcome.
    const bool linkUp = m_controller && m_controller->connectionState() == MarkController::ConnectionState::Connected;
    switch (reason) {
    case FinishReason::Completed:
        if (!loopActive()) // a loop's round: the loop runs on
            m_jobEnd = JobEnd::Finished;
        return;
    case FinishReason::Aborted:
    case FinishReason::AbortTimeout:
        m_jobEnd = JobEnd::Aborted;
        return;
    case FinishReason::Disconnected:
        m_jobEnd = JobEnd::LinkLost;
        return;
    default:
        m_jobEnd = JobEnd::CardError;
        m_jobLinkLost = !linkUp;
        // onControllerError stores the controller's own message before the job is ended, and that
        // message is kept. Without one the name of the finish reason stands in, so a CardError
        // always has a text.
        if (m_jobError.isEmpty())
            m_jobError = finishReasonName(reason);
        return;
    }
}

MarkCoordinator::JobOutcome MarkCoordinator::jobOutcome() const
{
    if (isBusy())
        return {JobEnd::Running, QString()};
    if (m_jobEnd == JobEnd::Running) // a loop stopped between two rounds
        return {JobEnd::Aborted, QString()};
    // A dropped link reaches the coordinator as an error report first, the
    // state change after it.
    if (m_jobEnd == JobEnd::CardError
        && (m_jobLinkLost
            || (m_controller && m_controller->connectionState() != MarkController::ConnectionState::Connected)))
        return {JobEnd::LinkLost, QString()};
    // The error text goes out with CardError alone and the abort numbers with Aborted alone, so
    // leftovers of another kind of end do not show.
    return {m_jobEnd, m_jobEnd == JobEnd::CardError ? m_jobError : QString(),
            m_jobEnd == JobEnd::Aborted ? m_abortNumbers : AbortNumbers::None};
}

void MarkCoordinator::noteStartRefused()
{
    // The loop flag alone may be the refused start's own, set by its caller;
    // a loop between its rounds has its job still running.
    const bool running = m_state != State::Idle || m_settling || (loopActive() && m_jobEnd == JobEnd::Running);
    // Without this, jobOutcome would go on giving the previous job's result as if it belonged to
    // the start just refused.
    if (!running)
        m_jobEnd = JobEnd::NoJob;
}

// Null for any other kind of controller. The callers then use neutral values: task number 0, no
// build running, no verdict pending.
TcpMarkController* MarkCoordinator::tcp() const
{
    return qobject_cast<TcpMarkController*>(m_controller);
}

quint64 MarkCoordinator::dispatchedTaskNo() const
{
    TcpMarkController* t = tcp();
    return t && t->worker() ? t->worker()->dispatchedTaskNo.load() : 0;
}

quint64 MarkCoordinator::executedTaskNo() const
{
    TcpMarkController* t = tcp();
    return t && t->worker() ? t->worker()->executedTaskNo.load() : 0;
}

bool MarkCoordinator::abortVerdictPending() const
{
    TcpMarkController* t = tcp();
    return t && t->worker() && t->worker()->abortVerdictPending.load();
}

bool MarkCoordinator::isPhysicallyReady() const
{
    // The settle of an aborted job and the document's own edit state are tested next to m_state,
    // because either can outlast the return to Idle.
    if (m_state != State::Idle || m_settling || !m_document || !m_document->isEditable()
        || m_document->hasPendingGeometryRebuilds() || !m_controller)
        return false;
    if (m_controller->connectionState() != MarkController::ConnectionState::Connected
        || m_controller->operationState() != MarkController::OperationState::Idle)
        return false;
    // The build worker can still be running after the controller has gone back to idle, so its
    // flag is asked separately; preCheck does the same.
    if (TcpMarkController* t = tcp(); t && t->buildRunning.load())
        return false;
    return !loopActive();
}

bool MarkCoordinator::isMarked(MarkDocument& document, MarkObject* o, const MarkOptions& opts)
{
    return MarkSequence::ChunkedBuilder::marksObject(&document, o, buildOptions(opts));
}

bool MarkCoordinator::marksAnything(MarkDocument& document, const MarkOptions& opts)
{
    return MarkSequence::ChunkedBuilder::marksAnything(&document, buildOptions(opts));
}

bool MarkCoordinator::objectTakesPart(const MarkObject* o, const MarkOptions& opts) const
{
    return takesPart(o, opts);
}

int MarkCoordinator::objectsOutsideMarkArea(const MarkOptions& opts) const
{
    return m_document ? objectsOutsideMarkArea(*m_document, opts) : 0;
}

int MarkCoordinator::objectsOutsideMarkArea(MarkDocument& document, const MarkOptions& opts)
{
    // The limit is not applied to red-light and border previews.
    if (opts.redGuide || opts.borderPreview)
        return 0;
    const AppSettings* settings = AppSettings::instance();
    const double w = settings->markAreaWidth();
    const double h = settings->markAreaHeight();
    // Written as a negated comparison so that a NaN is caught along with zero and negative sizes;
    // without a usable area nothing counts as outside. The area is centred on the origin: a width
    // of 100 reaches from -50 to 50, and the slack keeps an edge at 50.0000005 inside while one at
    // 50.00001 is out.
    if (!(w > 0) || !(h > 0))
        return 0;
    // An outline drawn exactly on the edge is inside.
    const QRectF area(-w / 2 - kAreaSlackMm, -h / 2 - kAreaSlackMm, w + 2 * kAreaSlackMm, h + 2 * kAreaSlackMm);
    int outside = 0;
    for (const auto& o : document.objects()) {
        // An I/O or delay step has no place on the part.
        if (!takesPart(o.get(), opts) || o->type() == MarkObjectType::IO || o->type() == MarkObjectType::Timer)
            continue;
        // What the build marks of an object lies within its bounds. A straight
        // line has no height: QRectF::contains would call it outside.
        const QRectF b = o->worldBounds().normalized();
        const bool beyond =
            b.left() < area.left() || b.right() > area.right() || b.top() < area.top() || b.bottom() > area.bottom();
        // The bounds are compared first, so the builder is asked only about objects that stick
        // out. One that sticks out but would not be marked is not counted.
        if (beyond && isMarked(document, o.get(), opts))
            ++outside;
    }
    return outside;
}

bool MarkCoordinator::canStartNextSession() const
{
    // The order matters: isPhysicallyReady returns false for a null document, which makes the
    // dereference after it valid. Default options are weighed here, not those of the last job.
    return isPhysicallyReady() && marksAnything(*m_document, MarkOptions());
}

MarkCoordinator::Snapshot MarkCoordinator::snapshot() const
{
    Snapshot s;
    s.state = m_state;
    s.sessionId = sessionId();
    s.taskId = m_currentTaskId;
    s.processSeq = m_processSeq;
    s.loopActive = loopActive();
    s.docLocked = m_docLocked;
    s.uiLocked = m_uiLocked;
    s.idle = m_state == State::Idle;
    s.canStartNext = canStartNextSession();
    s.lastFinishReason = m_lastFinishReason;
    return s;
}

bool MarkCoordinator::checkInvariants(QString* broken) const
{
    // The chain reports the first broken rule only. A document lock in Marking is not tested,
    // since the build's end releases the document while the card still marks. The UI may stay
    // locked in Idle during a loop, because completeJob holds it from one round to the next.
    QString text;
    if ((m_state == State::Preparing || m_state == State::Building) && !m_docLocked)
        text = QStringLiteral("Preparing/Building 状态但 m_docLocked=false");
    else if (m_state == State::Idle && m_docLocked)
        text = QStringLiteral("Idle 状态但 m_docLocked=true");
    else if (m_state == State::Idle && m_uiLocked && !loopActive())
        text = QStringLiteral("Idle 状态但 m_uiLocked=true");
    else if (m_state != State::Idle && m_currentTaskId == 0)
        text = QStringLiteral("非 Idle 但 m_currentTaskId=0");
    if (broken)
        *broken = text;
    return text.isEmpty();
}

quint64 MarkCoordinator::allocateTaskId()
{
    // An installed allocator replaces the numbering below entirely, including its floor, so it
    // must itself avoid numbers already used.
    if (m_taskIdAllocator)
        return m_taskIdAllocator();
    return nextTaskId(m_document, m_controller, &m_lastTaskId);
}

// Returns 0, which is also the id of a red-light job, when there is no document or no executor to
// count with.
quint64 MarkCoordinator::nextTaskId(MarkDocument* document, MarkController* controller, quint64* lastTaskId)
{
    if (!document || !document->executor())
        return 0;
    // A loaded document counts its jobs from 0 again; the card link tells
    // its jobs apart by number, so a number is never used twice. The link
    // knows only the numbers it wrote: a job aborted before its first packet
    // went out is known here alone.
    auto* t = qobject_cast<TcpMarkController*>(controller);
    const TcpWorker* w = t ? t->worker() : nullptr;
    // The largest number known from the three places becomes the floor: with 7 dispatched, 6
    // executed and 9 last handed out it is 9. The executor's count is raised to it before counting
    // on, so the new number lies above all three.
    const quint64 floor = std::max({w ? w->dispatchedTaskNo.load() : quint64(0),
                                    w ? w->executedTaskNo.load() : quint64(0), *lastTaskId});
    document->executor()->raiseTaskCount(floor);
    document->executor()->incrementTaskCount();
    *lastTaskId = std::max(*lastTaskId, document->taskCount());
    return document->taskCount();
}

// ---- small helpers ---------------------------------------------------------

void MarkCoordinator::status(const QString& text, int timeoutMs)
{
    emit statusMessage(text, timeoutMs);
}

void MarkCoordinator::clearStatus()
{
    emit statusMessage(QString(), 0);
}

void MarkCoordinator::debug(const QString& line)
{
    emit debugLogMessage(line);
}

bool MarkCoordinator::optionsRedGuide() const
{
    return m_lastOptions && m_lastOptions->redGuide;
}

MarkOptions MarkCoordinator::lastOptionsCopy() const
{
    return m_lastOptions ? *m_lastOptions : MarkOptions();
}

// Both flags are changed together, and either pointer may be null. Callers clear them ahead of
// unlockAll or forceReset when a loop is to end, because those keep the loop's display and UI
// state while loopActive() holds.
void MarkCoordinator::setLoopFlags(bool loop, bool aborted)
{
    if (m_loopActive)
        *m_loopActive = loop;
    if (m_loopAborted)
        *m_loopAborted = aborted;
}

void MarkCoordinator::leaveLoopDisplay()
{
    if (m_processBar) {
        m_processBar->setRedGuideMode(false);
        m_processBar->setLoopActive(false);
    }
}

// Stamps the record with the current task, session and last options, so it has to be called while
// these still describe the job meant. The object count is the size of the id filter, not the
// number of objects marked; an empty filter gives 0.
TaskEventRecord MarkCoordinator::makeRecord(TaskEventType type, const QString& detail, qint64 value1,
                                            qint64 value2) const
{
    TaskEventRecord e;
    e.taskId = m_currentTaskId;
    e.processSeq = m_processSeq;
    e.sessionId = sessionId();
    e.type = type;
    e.timestampMs = QDateTime::currentMSecsSinceEpoch();
    e.detail = detail;
    e.value1 = value1;
    e.value2 = value2;
    if (m_lastOptions) {
        e.objectCount = quint64(m_lastOptions->filterIds.size());
        e.loop = m_lastOptions->loop;
        e.redGuide = m_lastOptions->redGuide;
        e.borderPreview = m_lastOptions->borderPreview;
    }
    return e;
}

void MarkCoordinator::recordStateEvent(TaskEventType type, const QString& detail)
{
    m_journal.record(makeRecord(type, detail, 0, 0));
}

void MarkCoordinator::recordLoopNext()
{
    recordStateEvent(TaskEventType::LoopNextRequested);
}

void MarkCoordinator::recordLoopEnded(const QString& reason)
{
    recordStateEvent(TaskEventType::LoopEnded, reason);
}

// ---- state moves -------------------------------------------------------------

void MarkCoordinator::transitionTo(State to, FinishReason reason)
{
    if (to == m_state)
        return;
    // An illegal move is not just ignored: the session is ended as Forced, which also stops a busy
    // controller and releases the locks. Preparing straight to Marking would end up here.
    if (!isLegal(m_state, to)) {
        qWarning().noquote() << "[MarkCoordinator] Illegal transition" << stateName(m_state) << "->"
                             << stateName(to);
        forceReset(FinishReason::Forced);
        return;
    }
    const State from = m_state;
    m_state = to;
    debug(QStringLiteral("[Coordinator] %1 → %2").arg(stateName(from), stateName(to)));
    if (to == State::Idle) {
        // Reason, count and outcome are stored before sessionFinished goes out, so a directly
        // connected slot already sees the finished state. noteJobFinished reads the loop flag, so
        // a completed round of a running loop leaves the outcome at Running.
        m_lastFinishReason = reason;
        ++m_finishedCount;
        noteJobFinished(reason);
        emit sessionFinished(m_currentTaskId, m_processSeq, sessionId(), reason);
        scheduleReadinessCheck();
    }
}

void MarkCoordinator::forceReset(FinishReason reason)
{
    // Ends a session from whatever state it is in, without asking isLegal. A busy controller is
    // stopped first, so that the document is not opened for editing while a build may still be at
    // work on it.
    if (m_controller && m_controller->operationState() != MarkController::OperationState::Idle)
        m_controller->abortMarking();
    // Before the locks go, whose release resets the bar's display.
    if (reason == FinishReason::Aborted && m_state != State::Idle && m_processBar && !optionsRedGuide()
        && !(m_lastOptions && m_lastOptions->borderPreview))
        m_processBar->showAborted();
    // Done in Idle as well, so a reset also clears locks left over between sessions; no session
    // end is reported then. The state changes only further down, so a slot directly connected to
    // documentUnlocked still sees the old one.
    unlockAll(unlockFor(reason));
    if (m_state == State::Idle)
        return;
    const State from = m_state;
    // A job that failed before anything was sent leaves no end for the card
    // to report: nothing else would bring the controller back to idle.
    if ((from == State::Preparing || from == State::Building)
        && (reason == FinishReason::BuildFailed || reason == FinishReason::ControllerError))
        syncControllerIdle();
    m_state = State::Idle;
    m_lastFinishReason = reason;
    ++m_finishedCount;
    debug(QStringLiteral("[Coordinator] forceReset %1 → Idle (%2)").arg(stateName(from), finishReasonName(reason)));
    if (reason == FinishReason::Aborted || reason == FinishReason::AbortTimeout)
        recordStateEvent(TaskEventType::Aborted, finishReasonName(reason));
    noteJobFinished(reason);
    emit sessionFinished(m_currentTaskId, m_processSeq, sessionId(), reason);
    scheduleReadinessCheck();
}

void MarkCoordinator::scheduleReadinessCheck()
{
    const quint64 session = sessionId();
    // The delay lets the callbacks of the session's end run out first. The session number is
    // captured because a new job may start within these 50 ms.
    QTimer::singleShot(kReadinessDelayMs, this, [this, session] { readinessCheck(session, 0); });
}

void MarkCoordinator::readinessCheck(quint64 session, int waitedMs)
{
    // A session started since has its own check: this one would report
    // that session's end a second time.
    if (session != sessionId())
        return;
    if (isPhysicallyReady()) {
        // The settle of an aborted job looks once more: one report a session.
        if (m_readyReportedSession == session)
            return;
        // Stored before the signal, so that a check triggered from one of its slots does not
        // report the same session again.
        m_readyReportedSession = session;
        emit readyForNextSession(sessionId(), m_lastFinishReason);
        return;
    }
    // A job shorter than the geometry debounce ends while the rebuilds queued
    // by its numbering advance still wait: look again until they are done,
    // as long as nothing else keeps the system from being ready.
    if (!m_document || !m_document->hasPendingGeometryRebuilds()
        || waitedMs + kReadinessDelayMs > MarkDocument::kMaxGeometryDebounceMs)
        return;
    // Looking again helps only if the rebuilds are what is missing. If the state, the edit lock,
    // the link, the controller, a loop or a running build is in the way too, the checks stop here
    // and no readiness is reported by this chain.
    bool onlyRebuildsMissing = m_state == State::Idle && m_document->isEditable() && m_controller
        && m_controller->connectionState() == MarkController::ConnectionState::Connected
        && m_controller->operationState() == MarkController::OperationState::Idle && !loopActive();
    if (TcpMarkController* t = tcp(); t && t->buildRunning.load())
        onlyRebuildsMissing = false;
    if (!onlyRebuildsMissing)
        return;
    QTimer::singleShot(kReadinessDelayMs, this,
                       [this, session, waitedMs] { readinessCheck(session, waitedMs + kReadinessDelayMs); });
}

// ---- locks -------------------------------------------------------------------

void MarkCoordinator::lockAll()
{
    // The flag makes a repeated call harmless: the document is locked once, and the list of locked
    // objects is not cleared while it is still needed.
    if (!m_docLocked && m_document) {
        m_document->setEditable(false);
        m_docLocked = true;
        if (m_numberingEnabled) {
            m_lockedIds.clear();
            MarkDocument::BatchGuard batch(m_document);
            for (const auto& o : m_document->objects()) {
                const NumberingConfig* cfg = numberingOf(o.get());
                // An object that is locked already is skipped and not remembered. Otherwise
                // unlockAll would take away a lock the job never set.
                if (!cfg || !cfg->enabled || o->isLocked())
                    continue;
                o->setLocked(true);
                m_lockedIds.append(o->id());
            }
        }
    }
    // The setting is read when the lock is taken, and m_uiLocked records whether it was. In later
    // rounds of a loop the UI is still locked from the round before and this step is skipped.
    if (!m_uiLocked && m_view && AppSettings::instance()->lockUiDuringMark()) {
        m_view->setUiLockedDuringMark(true);
        m_uiLocked = true;
    }
    if (m_processBar)
        m_processBar->setPreparing(true);
    if (m_numberingEnabled)
        NumberingSourcePool::instance()->markingInProgress = true;
}

void MarkCoordinator::unlockView()
{
    // Asks the view itself instead of m_uiLocked, so a view that has already been unlocked from
    // elsewhere is not told again.
    if (m_view && m_view->isUiLockedDuringMark())
        m_view->setUiLockedDuringMark(false);
    m_uiLocked = false;
}

void MarkCoordinator::unlockAll(UnlockReason reason)
{
    // BuildFinished is a partial release: the document opens, while the UI lock, loop display and
    // loop flags stay. Any other reason also frees the UI, and resets the loop display and flags
    // if no loop is active. Whether something was locked is noted before it is released, so that a
    // call with nothing to release emits no signal.
    const bool wasLocked = m_docLocked || m_uiLocked;
    if (m_docLocked) {
        if (m_document)
            m_document->setEditable(true);
        m_docLocked = false;
        if (m_document && !m_lockedIds.isEmpty()) {
            MarkDocument::BatchGuard batch(m_document);
            // The document may have been editable since its data was collected, so a locked object
            // can be gone by now. Looking it up by id instead of keeping a pointer makes that
            // harmless.
            for (quint64 id : std::as_const(m_lockedIds))
                if (MarkObject* o = m_document->findById(id))
                    o->setLocked(false);
        }
        m_lockedIds.clear();
    }
    if (m_uiLocked && reason != UnlockReason::BuildFinished)
        unlockView();
    if (m_processBar)
        m_processBar->setPreparing(false);
    // A loop that waits to retry a failed build passes here with its flag still set and must keep
    // it, or the retry timer would find no loop. When no loop is active the aborted flag goes too;
    // left set, it would refuse the next start.
    if (reason != UnlockReason::BuildFinished && !loopActive()) {
        leaveLoopDisplay();
        setLoopFlags(false, false);
    }
    if (m_numberingEnabled)
        NumberingSourcePool::instance()->markingInProgress = false;
    if (wasLocked)
        emit documentUnlocked(sessionId(), reason, canEditNowFor(reason));
}

void MarkCoordinator::unlockUiOnly(UnlockReason reason)
{
    if (!m_uiLocked)
        return;
    unlockView();
    emit documentUnlocked(sessionId(), reason, canEditNowFor(reason));
}

// ---- start -------------------------------------------------------------------

bool MarkCoordinator::requestStartReplacingRedGuide(const MarkOptions& options, TaskOrigin origin, bool silent)
{
    if (m_lastOptions && m_lastOptions->redGuide) {
        debug(QStringLiteral("[Coordinator] requestStartReplacingRedGuide：红光预览中 → 停止红光 → 启动正式打标"));
        requestAbortAndPark();
        // requestStart refuses while the abort guard or the loop's aborted flag is set, so both
        // are cleared after the red light is stopped. The loop flag is set from the new options,
        // not from those of the red light.
        m_abortGuard = false;
        setLoopFlags(options.loop, false);
    }
    return requestStart(options, origin, silent);
}

bool MarkCoordinator::preCheck(const MarkOptions& opts, RejectReason* reason, QString* detail) const
{
    // Both outputs may be null. The first failing test wins, so the order below decides which
    // message appears when several things are wrong.
    auto fail = [&](RejectReason r, const QString& text) {
        if (reason)
            *reason = r;
        if (detail)
            *detail = text;
        return false;
    };
    if (!m_controller)
        return fail(RejectReason::InvalidOptions, tr("控制器未初始化"));
    if (!m_document)
        return fail(RejectReason::InvalidOptions, tr("文档未初始化"));
    // The import would add its objects to the document while the job
    // marks it.
    if (m_importProbe && m_importProbe())
        return fail(RejectReason::ImportRunning, tr("正在导入，请等待导入完成后再打标"));
    if (m_controller->connectionState() != MarkController::ConnectionState::Connected)
        return fail(RejectReason::NotConnected, tr("控制器未连接"));
    if (m_controller->operationState() != MarkController::OperationState::Idle)
        return fail(RejectReason::ControllerBusy, tr("控制器忙"));
    if (TcpMarkController* t = tcp(); t && t->buildRunning.load())
        return fail(RejectReason::BuildWorkerBusy, tr("上一次打标正在清理"));
    if (!m_document->isEditable())
        return fail(RejectReason::DocumentLocked, tr("文档已锁定"));
    // Whether the job marks anything is the build's answer, given when the
    // controller takes the job (requestStart).
    if (!opts.markOutsideArea) {
        if (const int outside = objectsOutsideMarkArea(opts); outside > 0)
            return fail(RejectReason::ObjectsOutsideMarkArea, tr("%n 个对象有部分超出打标区域", nullptr, outside));
    }

    if (!m_numberingEnabled)
        return true;
    QSet<QString> sources;
    for (const auto& o : m_document->objects()) {
        if (!objectTakesPart(o.get(), opts) || o->type() == MarkObjectType::Group)
            continue;
        const NumberingConfig* cfg = numberingOf(o.get());
        if (!cfg || !cfg->enabled)
            continue;
        // A bad configuration stops the start before any session, lock or task number exists, and
        // the object is named, by its id if it has no name.
        if (!cfg->isValid()) {
            const QString name = o->name().isEmpty() ? QStringLiteral("#%1").arg(o->id()) : o->name();
            return fail(RejectReason::InvalidOptions, tr("对象 %1 跳号配置无效（step 或 padding 非法）").arg(name));
        }
        // A set, so ten objects sharing one source lead to one lookup and one entry in the
        // message.
        sources.insert(cfg->sourceLogicalId);
    }
    QStringList missing;
    QStringList notRunning;
    for (const QString& id : std::as_const(sources)) {
        const auto source = NumberingSourcePool::instance()->getSource(id);
        if (!source)
            missing << id;
        else if (source->state() != INumberSource::State::Running)
            notRunning << id;
    }
    // Missing sources are reported ahead of those not running; if both occur, the second message
    // appears only once the first is settled. The ids come out of a QSet, so their order in the
    // text is not fixed.
    if (!missing.isEmpty())
        return fail(RejectReason::InvalidOptions, tr("以下跳号数据源未配置：%1").arg(missing.join(QStringLiteral(", "))));
    if (!notRunning.isEmpty())
        return fail(RejectReason::InvalidOptions,
                    tr("以下跳号数据源未就绪：%1").arg(notRunning.join(QStringLiteral(", "))));
    return true;
}

void MarkCoordinator::reportStartRejected(RejectReason reason, const QString& detail, bool silent)
{
    debug(QStringLiteral("[Coordinator] requestStart preCheck 失败：reject=%1 detail=%2").arg(int(reason)).arg(detail));
    // While a loop is active the messages to the operator are left out, as its restarts can be
    // refused several times in a row; the journal entry and the signal still follow. Silent
    // suppresses just the dialogs, not the status line. Reasons such as ControllerBusy never open
    // a dialog.
    if (!loopActive()) {
        status(detail, 3000);
        if (!silent) {
            if (reason == RejectReason::NotConnected || reason == RejectReason::DocumentLocked
                || reason == RejectReason::ImportRunning || reason == RejectReason::ObjectsOutsideMarkArea)
                emit warningRequested(tr("开始打标"), detail);
            else if (reason == RejectReason::NoMarkableContent)
                emit informationRequested(tr("开始打标"), detail);
        }
    }
    recordStateEvent(TaskEventType::StartRejected, detail);
    emit startRejected(sessionId(), reason, detail);
}

// Goes from tests that change nothing to steps that are hard to take back: guards, preCheck,
// serial start values, weighing, then session, lock and controller. The guards at the top return
// false without startRejected or a journal entry, so a caller must look at the return value.
bool MarkCoordinator::requestStart(const MarkOptions& options, TaskOrigin origin, bool silent)
{
    if (m_abortGuard) {
        debug(QStringLiteral("[Coordinator] requestStart 被拒：abortGuard"));
        if (!silent)
            status(tr("刚执行了中止，请稍候再启动"), 1000);
        return false;
    }
    MarkOptions effective = options;
    effective.redGuide = options.redGuide || options.borderPreview;

    if (m_settling) {
        debug(QStringLiteral("[Coordinator] requestStart 被拒：中止的任务 %1 尚待控制卡确认").arg(m_settleTaskId));
        status(tr("上一次打标尚未完全结束，请稍候..."), 2000);
        return false;
    }
    if (m_state != State::Idle) {
        debug(QStringLiteral("[Coordinator] requestStart 被拒：state=%1（非 Idle）").arg(stateName(m_state)));
        status(tr("上一次打标尚未完全结束，请稍候..."), 2000);
        return false;
    }
    // Set when a loop has been told to stop. A restart that was already on its way ends here
    // instead of bringing the loop back to life.
    if (m_loopAborted && *m_loopAborted) {
        debug(QStringLiteral("[Coordinator] requestStart 被拒：loopAborted=true"));
        return false;
    }
    // Each start connects these three signals anew. Without dropping the old connections, every
    // round of a loop would add another set of handlers.
    if (m_buildFinishedConnection && *m_buildFinishedConnection)
        disconnect(*m_buildFinishedConnection);
    if (m_buildFailedConnection)
        disconnect(m_buildFailedConnection);
    if (m_buildEstimatedConnection)
        disconnect(m_buildEstimatedConnection);

    RejectReason reason = RejectReason::InvalidOptions;
    QString detail;
    if (!preCheck(effective, &reason, &detail)) {
        reportStartRejected(reason, detail, silent);
        // An import about to add its objects counts as busy, as on the RPC line.
        if (origin != TaskOrigin::LoopRestart && reason != RejectReason::ImportRunning)
            noteStartRefused();
        return false;
    }

    // A serial without a counter position yet is marked as its start value by
    // this job, so that the round after the job hands out the next one. Its
    // text is what the job marks, so it is set before the job is weighed.
    if (m_numbering && m_numberingEnabled && !effective.redGuide)
        m_numbering->startLocalCounters(m_document, effective.filterIds);
    // Setting a serial's start value can leave geometry to be rebuilt. The rebuild has to be
    // finished here, or the job would be weighed by outdated outlines.
    flushStaleGeometry();
    // Weighed before anything changes, so that a start refused for it shows
    // no session, lock or busy state at all.
    if (!marksAnything(*m_document, effective)) {
        reportStartRejected(RejectReason::NoMarkableContent, tr("文档没有可打标内容"), silent);
        if (origin != TaskOrigin::LoopRestart)
            noteStartRefused();
        return false;
    }

    // The offset is taken out of the options before they are stored, because loop rounds start
    // from that stored copy. Left in, a shift of 1 mm would be baked into the document once per
    // round: 3 mm after three rounds.
    const QTransform docTransform = effective.docTransform;
    effective.docTransform = QTransform();
    if (!docTransform.isIdentity()) {
        if (effective.redGuide) {
            QString error;
            // One undo step, so that undoing an earlier edit never leaves
            // one object behind the rest of the nudged layout.
            CommandExecutor* executor = m_document->executor();
            const bool baked = executor
                ? executor->bakeTransform(docTransform, tr("红光偏移"), effective.nudgePreview, &error)
                : m_document->bakeTransform(docTransform, &error);
            // A failed offset does not stop the red light, which then runs at the old position.
            // The operator is told, unless a loop is active.
            if (baked) {
                debug(QStringLiteral("[Coordinator] 红光预览 bakeTransform 成功（offset=%1）").arg(offsetText(docTransform)));
            } else {
                debug(QStringLiteral("[Coordinator] 红光预览 bakeTransform 失败：%1").arg(error));
                if (!loopActive())
                    status(tr("⚠ 红光预览变换未应用（%1），按原位置继续").arg(error), 5000);
                recordStateEvent(TaskEventType::StartRequested, QStringLiteral("redGuide bakeTransform failed: ") + error);
            }
        } else {
            debug(QStringLiteral("[Coordinator] 正式打标忽略 docTransform（offset=%1），路径和文档不变").arg(offsetText(docTransform)));
            recordStateEvent(TaskEventType::StartRequested,
                             QStringLiteral("non-redGuide docTransform ignored (offset=%1)").arg(offsetText(docTransform)));
        }
    }

    // Raised after the refusals above, so a start refused by them keeps the session number. From
    // here on, timers and build callbacks of earlier sessions no longer match and drop out.
    if (m_sessionCounter)
        ++*m_sessionCounter;
    // Red light uses up no task number and runs under 0.
    m_currentTaskId = effective.redGuide ? 0 : allocateTaskId();
    m_processSeq = ++m_processSeqCounter;
    m_finalProgressRecorded = false;
    m_endReportedWhileBuilding = false;
    m_expectedJobMs = 0;
    // Stored before the first journal entry, since makeRecord copies the job's details from here.
    if (m_lastOptions)
        *m_lastOptions = effective;
    recordStateEvent(TaskEventType::StartRequested);
    // Comes before the move to Preparing, so that Preparing is never seen with an open document,
    // as checkInvariants demands.
    lockAll();
    transitionTo(State::Preparing);
    // The red-light offset above moved the design.
    flushStaleGeometry();
    if (m_processBar) {
        m_processBar->setRedGuideMode(effective.redGuide);
        m_processBar->setLoopActive(effective.loop);
    }

    if (!m_controller->startMarkingAsync(m_document, effective)) {
        // Read before forceReset, which may call into the controller and could change the answer.
        // That reset emits sessionFinished with PreCheckFailed for a session whose sessionStarted
        // never went out.
        const bool nothingToMark =
            m_controller->lastStartRefusal() == MarkController::StartRefusal::NothingToMark;
        forceReset(FinishReason::PreCheckFailed);
        if (origin != TaskOrigin::LoopRestart)
            noteStartRefused();
        if (nothingToMark) {
            reportStartRejected(RejectReason::NoMarkableContent, tr("文档没有可打标内容"), silent);
            return false;
        }
        if (silent)
            status(tr("无法开始打标（控制器状态异常）"), 2000);
        else
            emit warningRequested(tr("开始打标"), tr("无法开始打标。\n请检查控制器状态。"));
        return false;
    }
    transitionTo(State::Building);
    recordStateEvent(TaskEventType::Started);
    recordStateEvent(TaskEventType::BuildBegin);
    // Set only now that the controller has the job. noteJobFinished ignores an end unless this
    // says Running, so a start refused above cannot overwrite an outcome as if a job had run.
    m_jobEnd = JobEnd::Running;
    m_abortNumbers = AbortNumbers::None;
    m_jobError.clear();
    m_jobLinkLost = false;
    emit sessionStarted(m_currentTaskId, m_processSeq, sessionId(), effective);
    const quint64 session = sessionId();
    // The session is captured by value, so a signal delivered after a newer start is recognised as
    // belonging to an older build.
    QMetaObject::Connection finished = connect(
        m_controller, &MarkController::markingBuildFinished, this,
        [this, session](qlonglong totalMs, qlonglong totalPackets) { onBuildFinishedInternal(totalMs, totalPackets, session); });
    if (m_buildFinishedConnection)
        *m_buildFinishedConnection = finished;
    m_buildFailedConnection = connect(m_controller, &MarkController::markingBuildFailed, this,
                                      [this, session](const QString& reason) { onBuildFailedInternal(reason, session); });
    m_buildEstimatedConnection = connect(m_controller, &MarkController::markingTimeEstimated, this,
                                         [this, session](qlonglong totalMs) { onBuildEstimatedInternal(totalMs, session); });
    debug(QStringLiteral("[Coordinator] requestStart 成功 S%1/T%2").arg(session).arg(m_currentTaskId));
    return true;
}

void MarkCoordinator::flushStaleGeometry()
{
    // Geometry can be stale in two ways: a debounced rebuild still waits, or a visible filled
    // object has an invalid cache. The second is looked for even when nothing is queued. Groups
    // are passed over.
    bool stale = m_document->hasPendingGeometryRebuilds();
    auto staleObject = [](const MarkObject* o) {
        return o && o->isVisible() && o->type() != MarkObjectType::Group && o->hasFill() && !o->isGeometryCacheValid();
    };
    for (const auto& o : m_document->objects())
        stale = stale || staleObject(o.get());
    if (!stale)
        return;
    status(tr("数据准备中..."), 0);
    m_document->flushPendingGeometryRebuilds();
    // Tested again after the flush, so that only objects it did not bring up to date are rebuilt
    // one by one.
    for (const auto& o : m_document->objects())
        if (staleObject(o.get()))
            o->rebuildGeometryCache();
    clearStatus();
}

void MarkCoordinator::onDataCollected()
{
    // An editable document means that the release has already happened. A second signal for the
    // same job thus does not advance the serials again.
    if (m_document && m_document->isEditable())
        return;
    debug(QStringLiteral("[Coordinator] 文档数据收集完成，已解锁"));
    if (m_document && m_docLocked) {
        // m_docLocked stays set on purpose of the later release: unlockAll looks at it to decide
        // whether the numbered objects still have to be unlocked.
        m_document->setEditable(true);
        status(tr("📦 文档数据已就绪（可编辑，但请勿删除对象）"), 3000);
    }
    if (m_numbering && m_numberingEnabled && m_document) {
        const MarkOptions opts = lastOptionsCopy();
        // The build has its data, so the serials can move on to the next values while this job is
        // still being marked. A preview uses up no number.
        if (!opts.redGuide && !opts.borderPreview)
            m_numbering->advance(m_document, opts.filterIds, m_currentTaskId, m_processSeq);
    }
}

// ---- build, progress and completion ------------------------------------------

void MarkCoordinator::onBuildFinishedInternal(qint64 totalMs, qint64 totalPackets, quint64 session)
{
    if (session != sessionId()) {
        // A late signal from an older build changes no state. It merely reopens a document left
        // locked, and not while the controller is busy or a loop is being aborted.
        if (m_document && !m_document->isEditable() && !(m_loopAborted && *m_loopAborted) && m_controller
            && m_controller->operationState() == MarkController::OperationState::Idle)
            m_document->setEditable(true);
        return;
    }
    if (m_state != State::Building)
        return;
    debug(QStringLiteral("▶ 构建完成：%1 包 / %2 ms").arg(totalPackets).arg(totalMs));
    unlockAll(UnlockReason::BuildFinished);
    if (totalPackets < 1) {
        recordStateEvent(TaskEventType::BuildFailed, tr("分片构建未产生任何数据"));
        // Cleared before the reset, because unlockAll keeps the loop's display and flags while a
        // loop is active. It also makes an empty build end a loop at once, without the retries a
        // failed build gets.
        setLoopFlags(false, false);
        forceReset(FinishReason::BuildFailed);
        status(tr("■ 分片构建未产生任何数据"), 3000);
        return;
    }
    // At least 1, so the progress bar is never started with a zero duration.
    const qint64 expected = qMax<qint64>(totalMs, 1);
    if (m_processBar) {
        m_processBar->setPreparing(false);
        m_processBar->startProgress(expected);
    }
    m_expectedJobMs = expected;
    // A successful build ends a run of failures, so the retry limit counts consecutive failures
    // and not those of the whole loop.
    m_buildRetryCount = 0;
    m_journal.record(makeRecord(TaskEventType::BuildFinished, QString(), totalPackets, totalMs));
    transitionTo(State::Marking);
    status(tr("▶ 已开始打标：%1 包，预计 %2 ms").arg(totalPackets).arg(expected), 5000);
    // The card can report the end of a short job before the build's own signal arrives.
    // onMarkingFinished then just notes it, and the job is completed here, after BuildFinished is
    // recorded and Marking entered.
    if (m_endReportedWhileBuilding) {
        m_endReportedWhileBuilding = false;
        completeJob();
    }
}

void MarkCoordinator::onBuildEstimatedInternal(qint64 totalMs, quint64 session)
{
    // A build held back by the card: the card marks already, so the bar
    // follows the job's time from here instead of waiting for the build's end.
    if (session != sessionId() || m_state != State::Building || !m_processBar)
        return;
    m_processBar->startProgress(qMax<qint64>(totalMs, 1));
}

void MarkCoordinator::onBuildFailedInternal(const QString& reason, quint64 session)
{
    if (session != sessionId() || m_state == State::Idle)
        return;
    recordStateEvent(TaskEventType::BuildFailed, reason);
    // A failure reported in Marking or Aborting is written to the journal but changes nothing;
    // those states have their own ways to end.
    if (m_state != State::Preparing && m_state != State::Building)
        return;
    if (!loopActive()) {
        if (m_loopAborted)
            *m_loopAborted = false;
        forceReset(FinishReason::BuildFailed);
        status(tr("❌ 打标启动失败：%1").arg(reason), 5000);
        return;
    }
    // With a limit of 3, failures one to three each schedule a restart and the fourth ends the
    // loop.
    if (m_buildRetryCount < m_buildRetryLimit) {
        ++m_buildRetryCount;
        debug(QStringLiteral("[Coordinator] 循环构建失败(%1/%2)，%3ms 后重试")
                  .arg(m_buildRetryCount)
                  .arg(m_buildRetryLimit)
                  .arg(m_buildRetryDelayMs));
        // The loop flag is still set at this point, so the reset frees the locks but leaves the
        // loop alive for the timer below.
        forceReset(FinishReason::BuildFailed);
        const quint64 captured = sessionId();
        QTimer::singleShot(m_buildRetryDelayMs, this, [this, captured] {
            // Within the delay the loop may have been stopped or another job started, so the
            // conditions are tested when the timer fires.
            if (captured == sessionId() && loopActive() && !(m_loopAborted && *m_loopAborted) && m_state == State::Idle)
                requestStart(lastOptionsCopy(), TaskOrigin::LoopRestart, false);
        });
        return;
    }
    recordStateEvent(TaskEventType::LoopEnded, tr("重试耗尽（%1 次）").arg(m_buildRetryCount));
    setLoopFlags(false, false);
    forceReset(FinishReason::RetryExhausted);
    status(tr("❌ 打标启动失败：%1").arg(reason), 5000);
}

void MarkCoordinator::onMarkingStarted()
{
    // Building is accepted too, because the card can begin with the first packets while later ones
    // are still being built.
    if (m_state == State::Building || m_state == State::Marking)
        recordStateEvent(TaskEventType::SendBegin);
}

void MarkCoordinator::onMarkingProgress(qlonglong sent, qlonglong total)
{
    // Records the end of sending once per session. With a total of 1200, a report of 1199 is
    // passed over, the first 1200 is recorded and a repeated one is ignored.
    if (total <= 0 || sent < total || m_finalProgressRecorded)
        return;
    if (m_state != State::Building && m_state != State::Marking)
        return;
    m_finalProgressRecorded = true;
    m_journal.record(makeRecord(TaskEventType::SendFinished, QString(), total, 0));
}

void MarkCoordinator::onMarkingFinished()
{
    recordStateEvent(TaskEventType::DeviceMarkEndReceived);
    // The journal entry above is written in any state, but an end counts as completion only in
    // Building or Marking. One that arrives during Aborting therefore does not turn an aborted job
    // into a completed one.
    if (m_state == State::Building) {
        m_endReportedWhileBuilding = true;
        return;
    }
    if (m_state == State::Marking)
        completeJob();
}

void MarkCoordinator::completeJob()
{
    recordStateEvent(TaskEventType::Finished);
    if (tcp())
        debug(QStringLiteral("[Coordinator] [TaskCounter] 完成：dispatched=%1, executed=%2")
                  .arg(dispatchedTaskNo())
                  .arg(executedTaskNo()));
    // Released before the move to Idle, since Idle must not be seen with a locked document. Within
    // a loop the BuildFinished reason keeps the UI locked, so it does not flicker open between
    // rounds.
    unlockAll(loopActive() ? UnlockReason::BuildFinished : UnlockReason::Completed);
    transitionTo(State::Idle, FinishReason::Completed);
    syncControllerIdle();
    emit jobEndRan();
    // Asked afresh, because a slot of the signals above may have stopped the loop in the meantime.
    if (loopActive())
        scheduleLoopNext();
}

void MarkCoordinator::onOperationChanged(int state)
{
    // Catches a UI lock that is still held when the controller goes idle. In a loop the controller
    // goes idle between rounds, so the lock must survive it there.
    if (state != int(MarkController::OperationState::Idle) || loopActive() || !m_uiLocked)
        return;
    unlockView();
    emit documentUnlocked(sessionId(), UnlockReason::Completed, true);
}

void MarkCoordinator::onConnectionChanged(int state)
{
    const bool error = state == int(MarkController::ConnectionState::Error);
    if (!error && state != int(MarkController::ConnectionState::Disconnected))
        return;
    // Remembered before the flags are cleared. Clearing comes first, so that the release below is
    // a full one and no pending restart timer goes on with the loop.
    const bool loop = loopActive();
    setLoopFlags(false, false);
    if (m_state == State::Idle) {
        // Between rounds the last session has already been reported as finished, but the job's
        // outcome is still Running. It is closed here as a lost link, without a second
        // sessionFinished.
        if (loop) // between two rounds: the loop ends here
            noteJobFinished(FinishReason::Disconnected);
        unlockAll(error ? UnlockReason::Error : UnlockReason::Disconnected);
        return;
    }
    recordStateEvent(error ? TaskEventType::ControllerError : TaskEventType::Disconnected);
    forceReset(error ? FinishReason::ControllerError : FinishReason::Disconnected);
}

void MarkCoordinator::onControllerError(QString msg)
{
    const bool loop = loopActive();
    setLoopFlags(false, false);
    if (m_state == State::Idle) {
        // In Idle the message is kept only if it ends a loop. Otherwise it belongs to no job and
        // must not be attached to one already finished.
        if (loop) {
            m_jobError = msg;
            noteJobFinished(FinishReason::ControllerError);
        }
        return;
    }
    // Set before the reset, so that noteJobFinished finds this text and does not fall back to the
    // name of the reason.
    m_jobError = msg;
    recordStateEvent(TaskEventType::ControllerError, msg);
    forceReset(FinishReason::ControllerError);
}

// ---- loop ----------------------------------------------------------------------

void MarkCoordinator::scheduleLoopNext()
{
    recordStateEvent(TaskEventType::LoopNextRequested);
    const quint64 captured = sessionId();
    const bool red = optionsRedGuide();
    // Red light goes on without a pause, marking after 10 ms. Even a delay of 0 passes through the
    // event loop, so the next round never starts from inside the handlers of the last one's end.
    const int delay = m_lastOptions ? (red ? 0 : kLoopRestartDelayMs) : kLoopRestartDelayMs;
    QTimer::singleShot(delay, this, [this, captured, red] {
        if (!loopActive() || (m_loopAborted && *m_loopAborted) || captured != sessionId() || m_state != State::Idle)
            return;
        // The undo history is emptied ahead of a numbered round, so an undo cannot reach back past
        // the start of that round. Red-light rounds leave it alone.
        if (m_numbering && m_numberingEnabled && m_document && !red && m_document->executor())
            m_document->executor()->clearHistory();
        if (!requestStart(lastOptionsCopy(), TaskOrigin::LoopRestart, false)) {
            debug(QStringLiteral("[Coordinator] 循环重启首次失败，开始重试"));
            retryLoopRestart(1);
        }
    });
}

void MarkCoordinator::retryLoopRestart(int attempt)
{
    if (!loopActive() || (m_loopAborted && *m_loopAborted))
        return;
    // Another start has come through, so this chain ends without touching the flags or locks that
    // job now uses.
    if (m_state != State::Idle) {
        debug(QStringLiteral("[Coordinator] 循环重试放弃（state=%1，非 Idle）").arg(stateName(m_state)));
        return;
    }
    if (attempt <= kLoopRetryAttempts) {
        QTimer::singleShot(attempt * kLoopRetryStepMs, this, [this, attempt] {
            // Tested again when the timer fires, as the loop may have been stopped or a job
            // started during the wait.
            if (!loopActive() || (m_loopAborted && *m_loopAborted) || m_state != State::Idle)
                return;
            if (!requestStart(lastOptionsCopy(), TaskOrigin::LoopRestart, false)) {
                debug(QStringLiteral("[Coordinator] 循环重启第 %1 次重试失败").arg(attempt));
                retryLoopRestart(attempt + 1);
            } else {
                debug(QStringLiteral("[Coordinator] 循环重启成功（第 %1 次重试）").arg(attempt));
            }
        });
        return;
    }
    // The flags go first, so that unlockAll sees no loop, resets the loop display and reports the
    // document as editable. The UI lock held since the last completed round is released here too.
    setLoopFlags(false, false);
    unlockAll(UnlockReason::Completed);
    status(tr("⚠ 循环打标已停止（重启失败）"), 3000);
    debug(QStringLiteral("[Coordinator] 循环重启 5 次全部失败，停止循环"));
}
