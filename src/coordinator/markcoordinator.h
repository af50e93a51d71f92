#pragma once

#include "controller/markcontroller.h"
#include "controller/markoptions.h"
#include "coordinator/marktaskjournal.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class IMarkProgressBar;
class IMarkViewLock;
class MarkDocument;
class MarkObject;
class NumberingController;
class QTimer;
class TcpMarkController;

// Where a start request came from; carried along, never acted upon.
enum class TaskOrigin : int { User = 0, LoopRestart = 1, Programmatic = 2 };

// The single owner of the marking session, on the GUI thread: decides when a
// job may start, takes and releases the locks, follows the controller's
// reports to the end of the job, loops, aborts and rolls numbering back.
class MarkCoordinator : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle = 0, Preparing = 1, Building = 2, Marking = 3, Aborting = 4 };
    Q_ENUM(State)
    enum class FinishReason {
        Completed = 0,
        BuildFailed = 1,
        BuildTimeout = 2,
        Aborted = 3,
        AbortTimeout = 4,
        MarkingTimeout = 5,
        Disconnected = 6,
        ControllerError = 7,
        PreCheckFailed = 8,
        RetryExhausted = 9,
        Forced = 10,
    };
    Q_ENUM(FinishReason)
    enum class UnlockReason {
        BuildFinished = 0,
        BuildFailed = 1,
        Aborted = 2,
        Disconnected = 3,
        Error = 4,
        Timeout = 5,
        Forced = 6,
        Completed = 7,
    };
    Q_ENUM(UnlockReason)
    enum class RejectReason {
        NotConnected = 0,
        ControllerBusy = 1,
        NoMarkableContent = 2,
        DocumentLocked = 3,
        BuildWorkerBusy = 4,
        InvalidOptions = 5,
        ImportRunning = 6,
        ObjectsOutsideMarkArea = 7,
    };
    Q_ENUM(RejectReason)

    // How the last job ended, as a client waiting for it is told.
    enum class JobEnd { NoJob = 0, Running = 1, Finished = 2, Aborted = 3, LinkLost = 4, CardError = 5 };
    Q_ENUM(JobEnd)
    // What became of the serial numbers an aborted job had taken.
    enum class AbortNumbers { None = 0, GivenBack = 1, Kept = 2 };
    // The card's word on an aborted job, as the link has it.
    enum class AbortVerdict {
        Pending = 0, // still awaited
        EndRan = 1,  // the card ran the job's end before the stop
        NotRun = 2,  // the card stopped before the job's end
        Unknown = 3, // the card's answer cannot tell
    };
    struct JobOutcome
    {
        JobEnd end = JobEnd::NoJob;
        QString detail; // the card's or controller's reason of a CardError
        AbortNumbers numbers = AbortNumbers::None; // of an Aborted job
    };

    struct Snapshot
    {
        State state = State::Idle;
        quint64 sessionId = 0;
        quint64 taskId = 0;
        quint64 processSeq = 0;
        bool loopActive = false;
        bool docLocked = false;
        bool uiLocked = false;
        bool idle = true;
        bool canStartNext = false;
        FinishReason lastFinishReason = FinishReason::Completed;
    };

    // No value: the start cannot be made (selection-only marking with
    // nothing selected).
    using OptionsProvider = std::function<std::optional<MarkOptions>()>;
    using TaskIdAllocator = std::function<quint64()>;
    // True while an import is about to add its objects to the document.
    using ImportProbe = std::function<bool()>;
    // Milliseconds on a monotonic time base.
    using Clock = std::function<qint64()>;

    // How long after an abort the controller must be back at Idle.
    static constexpr int kAbortTimeLimitMs = 5000;
    // A card busy with other work answers late; after this long without its
    // word on an aborted job the job's numbers stay used.
    static constexpr int kVerdictWaitMs = 3000;

    MarkCoordinator(MarkDocument* document, MarkController* controller, IMarkProgressBar* processBar,
                    IMarkViewLock* view, MarkOptions* lastOptions, bool* loopActive, bool* loopAborted,
                    quint64* sessionCounter, QMetaObject::Connection* buildFinishedConnection,
                    QObject* parent = nullptr);
    ~MarkCoordinator() override;

    // ---- set-up by the main window --------------------------------------
    void setNumberingController(NumberingController* controller) { m_numbering = controller; }
    void setNumberingEnabled(bool on) { m_numberingEnabled = on; }
    void setOptionsProvider(OptionsProvider provider) { m_optionsProvider = std::move(provider); }
    void setTaskIdAllocator(TaskIdAllocator allocator) { m_taskIdAllocator = std::move(allocator); }
    void setImportProbe(ImportProbe probe) { m_importProbe = std::move(probe); }
    void setJournalCapacity(int capacity) { m_journal.setCapacity(capacity); }
    // Tests shorten the abort time limit.
    void setAbortTimeLimitMs(int ms) { m_abortTimeLimitMs = ms; }
    // Replaces the time base of the wait for the card's word on an aborted
    // job; an empty clock restores the built-in one.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // ---- requests ------------------------------------------------------
    bool requestStart(const MarkOptions& options, TaskOrigin origin = TaskOrigin::User, bool silent = false);
    bool requestStartReplacingRedGuide(const MarkOptions& options, TaskOrigin origin = TaskOrigin::User,
                                       bool silent = false);
    void requestAbortAndPark();
    void requestAbort();
    void triggerStartFromIo();
    void triggerAbortFromIo();
    void recordLoopNext();
    void recordLoopEnded(const QString& reason);

    // ---- queries and rules ---------------------------------------------
    State state() const { return m_state; }
    quint64 sessionId() const { return m_sessionCounter ? *m_sessionCounter : 0; }
    bool loopActive() const { return m_loopActive && *m_loopActive; }
    quint64 currentTaskId() const { return m_currentTaskId; }
    FinishReason lastFinishReason() const { return m_lastFinishReason; }
    quint64 finishedSessionCount() const { return m_finishedCount; }
    bool isDocLocked() const { return m_docLocked; }
    bool isUiLocked() const { return m_uiLocked; }
    bool abortGuardActive() const { return m_abortGuard; }
    // An aborted job whose end on the card is not known yet: its numbers
    // are given back or kept once the card has said.
    bool settlingAbort() const { return m_settling; }
    // A job runs, a loop runs (also between its rounds) or an abort is being
    // settled: the document stays as the job took it.
    bool isBusy() const { return m_state != State::Idle || loopActive() || m_settling; }
    // A start now would be refused as busy, the moment after an abort
    // included.
    bool refusesStartAsBusy() const { return isBusy() || m_abortGuard; }
    // The same for whoever starts the job, with or without a session: what
    // the waits for idle wait out, so that a start right after is taken.
    static bool startRefusedAsBusy(const MarkController* controller, const MarkCoordinator* session)
    {
        return (controller && controller->operationState() != MarkController::OperationState::Idle)
            || (session && session->refusesStartAsBusy());
    }
    // A loop of real rounds has started and runs; a red-light preview gives
    // way to a start.
    bool realLoopRunning() const { return loopActive() && m_jobEnd == JobEnd::Running && !optionsRedGuide(); }
    // The coordinator has run a job: the card's end reports are its own to
    // tell (jobEndRan), not the controller's.
    bool ownsEndReports() const { return m_jobEnd != JobEnd::NoJob; }
    // A loop counts as one job, running until it is stopped.
    JobOutcome jobOutcome() const;
    // What the link knows of the aborted job `task`; NotRun without a card
    // link. Whoever gives up waiting counts Pending as Unknown.
    static AbortVerdict abortVerdict(const TcpMarkController* link, quint64 task);
    // A start refused while nothing runs leaves no job to wait for.
    void noteStartRefused();
    MarkTaskJournal* journal() { return &m_journal; }

    static bool isLegal(State from, State to);
    static UnlockReason unlockFor(FinishReason reason);
    static QString stateName(State state);
    static QString finishReasonName(FinishReason reason);
    bool canEditNowFor(UnlockReason reason) const;
    bool isPhysicallyReady() const;
    bool canStartNextSession() const;
    Snapshot snapshot() const;
    bool checkInvariants(QString* broken) const;
    bool preCheck(const MarkOptions& opts, RejectReason* reason, QString* detail) const;
    // The objects of a real job that reach beyond the mark area (the card
    // would flatten them against its edge); a preview counts none.
    int objectsOutsideMarkArea(const MarkOptions& opts) const;
    static int objectsOutsideMarkArea(MarkDocument& document, const MarkOptions& opts);
    // Whether a job of these options marks anything of `o`, or anything at
    // all: the build's own answer (GUI thread).
    static bool isMarked(MarkDocument& document, MarkObject* o, const MarkOptions& opts);
    static bool marksAnything(MarkDocument& document, const MarkOptions& opts);

    // ---- state moves and locks -------------------------------------------
    void transitionTo(State to, FinishReason reason = FinishReason::Completed);
    void forceReset(FinishReason reason);
    void lockAll();
    void unlockAll(UnlockReason reason);
    void unlockUiOnly(UnlockReason reason);

    virtual quint64 allocateTaskId();

public:
    // The next task number of a real job on this document and link, never
    // below one the link or `lastTaskId` already used; `lastTaskId` follows.
    // 0 without a document.
    static quint64 nextTaskId(MarkDocument* document, MarkController* controller, quint64* lastTaskId);

protected:

signals:
    void statusMessage(QString text, int timeoutMs);
    void warningRequested(QString title, QString message);
    void informationRequested(QString title, QString message);
    void debugLogMessage(QString message);
    void sessionStarted(qulonglong taskId, qulonglong processSeq, qulonglong sessionId, MarkOptions opts);
    void documentUnlocked(qulonglong sessionId, MarkCoordinator::UnlockReason reason, bool canEditNow);
    void sessionFinished(qulonglong taskId, qulonglong processSeq, qulonglong sessionId,
                         MarkCoordinator::FinishReason reason);
    void readyForNextSession(qulonglong previousSessionId, MarkCoordinator::FinishReason prevReason);
    void startRejected(qulonglong attemptId, MarkCoordinator::RejectReason reason, QString detail);
    // The card ran the end of the job (or of a loop's round), once per job;
    // also for a job aborted after the card had run its end.
    void jobEndRan();

private slots:
    void onMarkingFinished();
    void onMarkingStarted();
    void onMarkingProgress(qlonglong sent, qlonglong total);
    void onConnectionChanged(int state);
    void onOperationChanged(int state);
    void onControllerError(QString msg);
    void retryLoopRestart(int attempt);
    void onIoStateChanged(uint inputPort, ushort outputPort);
    void onStartDebounceTimeout();
    void onAbortDebounceTimeout();
    void onIoTriggerSettingsChanged();

private:
    struct Trigger
    {
        int bit = -1;
        int polarity = 0;
        int debounceMs = 50;
        bool active = false;
        bool fired = false;
        QTimer* timer = nullptr;
    };

    void onBuildFinishedInternal(qint64 totalMs, qint64 totalPackets, quint64 sessionId);
    void onBuildEstimatedInternal(qint64 totalMs, quint64 sessionId);
    void onBuildFailedInternal(const QString& reason, quint64 sessionId);
    void onDataCollected();
    void completeJob();
    void scheduleLoopNext();
    void scheduleReadinessCheck();
    void readinessCheck(quint64 sessionId, int waitedMs);
    void armAbortGuard();
    void armAbortTimeLimit();
    void settleAbortedRound(bool loop);
    void beginSettle(bool rollback, bool loop);
    void settleAbort();
    qint64 now() const;
    void abortAndParkController();
    void syncControllerIdle();
    void unlockView();
    void status(const QString& text, int timeoutMs);
    // A refused start as the user and the callers are told of it.
    void reportStartRejected(RejectReason reason, const QString& detail, bool silent);
    void clearStatus();
    // Pending geometry rebuilds and stale hatches made good before a build.
    void flushStaleGeometry();
    void debug(const QString& line);
    bool optionsRedGuide() const;
    MarkOptions lastOptionsCopy() const;
    void setLoopFlags(bool loop, bool aborted);
    void leaveLoopDisplay();
    bool objectTakesPart(const MarkObject* o, const MarkOptions& opts) const;
    bool triggerActive(const Trigger& t, uint inputPort) const;
    void readTrigger(Trigger& t, int bit, int polarity, int debounceMs, void (MarkCoordinator::*slot)());
    void ioStateFor(Trigger& t, uint inputPort);
    bool debounceExpired(Trigger& t);
    TcpMarkController* tcp() const;
    quint64 dispatchedTaskNo() const;
    quint64 executedTaskNo() const;
    bool abortVerdictPending() const;
    TaskEventRecord makeRecord(TaskEventType type, const QString& detail, qint64 value1, qint64 value2) const;
    void recordStateEvent(TaskEventType type, const QString& detail = QString());
    void noteJobFinished(FinishReason reason);

    TaskIdAllocator m_taskIdAllocator;
    Trigger m_startTrigger;
    Trigger m_abortTrigger;
    OptionsProvider m_optionsProvider;
    ImportProbe m_importProbe;
    MarkDocument* m_document = nullptr;
    MarkController* m_controller = nullptr;
    IMarkProgressBar* m_processBar = nullptr;
    IMarkViewLock* m_view = nullptr;
    MarkOptions* m_lastOptions = nullptr;
    bool* m_loopActive = nullptr;
    bool* m_loopAborted = nullptr;
    quint64* m_sessionCounter = nullptr;
    QMetaObject::Connection* m_buildFinishedConnection = nullptr;
    QMetaObject::Connection m_buildFailedConnection;
    QMetaObject::Connection m_buildEstimatedConnection;
    State m_state = State::Idle;
    quint64 m_currentTaskId = 0;
    // The highest task number handed out.
    quint64 m_lastTaskId = 0;
    quint64 m_processSeq = 0;
    quint64 m_processSeqCounter = 0;
    FinishReason m_lastFinishReason = FinishReason::Completed;
    quint64 m_finishedCount = 0;
    bool m_docLocked = false;
    bool m_uiLocked = false;
    NumberingController* m_numbering = nullptr;
    bool m_numberingEnabled = false;
    QList<quint64> m_lockedIds;
    qint64 m_expectedJobMs = 0;
    int m_buildRetryLimit = 3;
    int m_buildRetryDelayMs = 500;
    int m_buildRetryCount = 0;
    bool m_finalProgressRecorded = false;
    MarkTaskJournal m_journal;
    bool m_abortGuard = false;
    // The card's end report can overtake the build report: it is kept while
    // Building and the job completes right after the build report.
    bool m_endReportedWhileBuilding = false;
    int m_abortTimeLimitMs = kAbortTimeLimitMs;
    Clock m_clock;
    // The aborted job being settled.
    bool m_settling = false;
    bool m_settleRollback = false; // its numbers go back unless the card ran it
    bool m_settleLoop = false;     // a loop's round: the loop stays stopped
    bool m_settleLater = false;    // the word was awaited after the session ended
    quint64 m_settleTaskId = 0;
    qint64 m_settleSinceMs = 0;
    QTimer* m_settleTimer = nullptr;
    quint64 m_readyReportedSession = 0; // the session readyForNextSession last told of
    JobEnd m_jobEnd = JobEnd::NoJob;
    AbortNumbers m_abortNumbers = AbortNumbers::None;
    QString m_jobError;          // the last controller error of the running job
    bool m_jobLinkLost = false;  // the link was down when the job ended
};
