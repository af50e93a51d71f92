/*
 * Checks MarkCoordinator's sessions from the pre-check through building and marking to their end,
 * with aborts, loop restarts and the rollback of numbers. Rig ties a document, a controller and a
 * recording view to one coordinator; tests then play the controller by emitting its build, end and
 * error reports and look at the state, journal, status texts and signals. State changes happen
 * within the emitting call, whereas readiness, loop restarts and the release after an abort come
 * through the event loop and have to be waited for. init resets the numbering, the view lock
 * setting and the input ports, which the tests share.
 */
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/languagetexts.h"
#include "common/nothingtomark.h"
#include "common/testobjects.h"
#include "controller/mockmarkcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numberingtesthelpers.h"
#include "numbering/numbersourcepool.h"
#include "objects/markio.h"
#include "objects/marktext.h"
#include "settings/appsettings.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

using State = MarkCoordinator::State;
using Finish = MarkCoordinator::FinishReason;
using Unlock = MarkCoordinator::UnlockReason;
using Reject = MarkCoordinator::RejectReason;
using Conn = MarkController::ConnectionState;
using Op = MarkController::OperationState;

namespace {

// Gives the document a 10 by 10 square and its ownership; the returned id is how tests reach the
// object afterwards.
quint64 addRect(MarkDocument& doc)
{
    auto o = std::make_unique<TestObject>();
    o->setPath(TestObject::rect(0, 0, 10, 10));
    return doc.addObject(std::move(o));
}

// Only enabled and format are set, the rest keeps its defaults. With these the first text shown is
// 001, and each build moves it on by one.
quint64 addNumberedText(MarkDocument& doc)
{
    NumberingConfig c;
    c.enabled = true;
    c.format = QStringLiteral("{n}");
    auto t = std::make_unique<MarkText>();
    t->setNumberingConfig(c);
    return doc.addObject(std::move(t));
}

// A TCP controller whose start is accepted without a card: the rollback reads
// the socket worker's task numbers, which the test sets.
class AcceptingTcpController : public TcpMarkController
{
public:
    // Reporting Connected without a socket lets the coordinator's connection check pass.
    ConnectionState connectionState() const override { return ConnectionState::Connected; }
    OperationState operationState() const override { return busy ? OperationState::Busy : OperationState::Idle; }
    bool startMarkingAsync(MarkDocument*, const MarkOptions&) override
    {
        // busy is raised before the signal because directly connected slots run inside emit and
        // may already ask for the operation state there.
        busy = true;
        emit markingDataCollected();
        return true;
    }
    // Goes idle at once and emits nothing, so the end of an aborted session has to come from the
    // coordinator itself.
    void abortMarking() override { busy = false; }
    bool busy = false;
};

// The coordinator with its records, its controller double and a recording
// view and process bar.
struct Rig
{
    // In the initialiser the name controller means the parameter, so a null argument selects the
    // rig's own fake. A controller passed in stays with the caller; the tests declare it ahead of
    // the rig, so it outlives the coordinator.
    explicit Rig(MarkController* controller = nullptr)
        : controller(controller ? controller : &fake)
    {
        // Each rig begins with one object to mark, so a start is refused only when a test arranges
        // for it.
        objectId = addRect(doc);
        make();
    }
    // The coordinator receives the addresses of the rig's own fields. Changes on either side are
    // seen by the other at once, and the rig has to stay at its place in memory.
    void make()
    {
        // ui is given twice, as the view and as the process bar, so its single list of calls shows
        // how the two are interleaved.
        coordinator = std::make_unique<MarkCoordinator>(&doc, controller, &ui, &ui, &lastOptions, &loopActive,
                                                        &loopAborted, &counter, &buildConnection);
        QObject::connect(coordinator.get(), &MarkCoordinator::debugLogMessage,
                         [this](const QString& l) { log << l; });
        // Empty texts are left out. The others are stored with their display time, so a text shown
        // for 3 seconds is looked up as "text|3000".
        QObject::connect(coordinator.get(), &MarkCoordinator::statusMessage,
                         [this](const QString& t, int ms) { if (!t.isEmpty()) status << QStringLiteral("%1|%2").arg(t).arg(ms); });
    }
    // Sets the shared loop flags as a caller must: loopActive before the request, since the
    // coordinator reads it through its pointer, and back to false if the start is refused. Tests
    // that expect a refusal inside a loop call requestStart themselves.
    bool start(MarkOptions opts = MarkOptions(), bool silent = false)
    {
        loopActive = opts.loop;
        loopAborted = false;
        const bool ok = coordinator->requestStart(opts, TaskOrigin::User, silent);
        if (!ok)
            loopActive = false;
        return ok;
    }
    void useNumbering(NumberingController& numbering)
    {
        coordinator->setNumberingController(&numbering);
        coordinator->setNumberingEnabled(true);
    }
    // Mind the order: this takes packets first, the signal takes the time first. build(10, 0)
    // reports 10 packets built in 0 ms.
    void build(qint64 packets = 10, qint64 ms = 20) { emit controller->markingBuildFinished(ms, packets); }
    // rig-> reaches the coordinator, while rig. reaches the document, the doubles and the recorded
    // texts.
    MarkCoordinator* operator->() { return coordinator.get(); }
    // Follows the journal's own order, so last() is the newest event.
    QList<TaskEventType> journalTypes() const
    {
        QList<TaskEventType> out;
        for (const auto& e : coordinator->journal()->all())
            out << e.type;
        return out;
    }
    // Counts log lines that contain the part; a line holding it twice counts once.
    int logCount(const QString& part) const
    {
        int n = 0;
        for (const QString& l : log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    // The document, the fake, the view and the flags are declared ahead of the coordinator that
    // points to them. Members are destroyed in reverse order, so the coordinator goes before all
    // of these.
    MarkDocument doc;
    FakeMarkController fake;
    MarkController* controller;
    RecordingMarkUi ui;
    MarkOptions lastOptions;
    // Shared with the coordinator, which clears it when a loop ends for good. Several tests read
    // it to tell a stopped loop from one that is between two rounds.
    bool loopActive = false;
    bool loopAborted = false;
    quint64 counter = 0;
    QMetaObject::Connection buildConnection;
    quint64 objectId = 0;
    std::unique_ptr<MarkCoordinator> coordinator;
    QStringList log;
    QStringList status;
};

} // namespace

class TstMarkCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before all tests.
        NumberingTest::prepareTestCase();
        // QSignalSpy keeps signal arguments as QVariant, for which these enum types must be
        // registered before the first spy is attached.
        qRegisterMetaType<MarkCoordinator::FinishReason>();
        qRegisterMetaType<MarkCoordinator::UnlockReason>();
        qRegisterMetaType<MarkCoordinator::RejectReason>();
    }
    // Runs before every test and every data row, so a view lock or an input port set by one of
    // them does not reach the next.
    void init()
    {
        NumberingTest::resetNumbering();
        AppSettings::instance()->setLockUiDuringMark(false);
        AppSettings::instance()->setMarkStartInputPort(-1);
        AppSettings::instance()->setMarkAbortInputPort(-1);
    }

    // The numbers are the values of State, in the order of the row names. Every state may stay as
    // it is and every state may go to Idle (0); Idle itself leads only to Preparing.
    void transitionRule_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("legalTargets");
        QTest::newRow("Idle") << 0 << "0,1";
        QTest::newRow("Preparing") << 1 << "0,1,2";
        QTest::newRow("Building") << 2 << "0,2,3,4";
        QTest::newRow("Marking") << 3 << "0,3,4";
        QTest::newRow("Aborting") << 4 << "0,4";
    }
    void transitionRule()
    {
        QFETCH(int, from);
        QFETCH(QString, legalTargets);
        QStringList legal;
        // All five targets are tried and the accepted ones joined, so an edge too many fails the
        // comparison just as a missing one does.
        for (int to = 0; to <= 4; ++to)
            if (MarkCoordinator::isLegal(State(from), State(to)))
                legal << QString::number(to);
        QCOMPARE(legal.join(','), legalTargets);
    }

    void illegalTransitionForcesTheEnd()
    {
        Rig rig;
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QVERIFY(rig.start());
        QCOMPARE(rig->state(), State::Building);
        // Has to be announced before the call that logs it. The test also fails if the warning
        // does not appear, so this checks the message as well.
        QTest::ignoreMessage(QtWarningMsg, "[MarkCoordinator] Illegal transition Building -> Preparing");
        // Building -> Preparing is not an edge: the session ends by force.
        rig->transitionTo(State::Preparing, Finish::Completed);
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(finished.count(), 1);
        // Argument 3 of sessionFinished is the reason. It is Forced, although the refused call had
        // passed Completed.
        QCOMPARE(finished.at(0).at(3).value<Finish>(), Finish::Forced);
        QVERIFY(rig.doc.isEditable());
        QVERIFY(!rig->isDocLocked());
        // In Idle the end by force still unlocks but finishes no session.
        rig->forceReset(Finish::Forced);
        // Idle to Idle is a legal step that changes nothing, so the count stays at 1.
        rig->transitionTo(State::Idle);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(rig->lastFinishReason(), Finish::Forced);
    }

    void unlockReasons_data()
    {
        QTest::addColumn<int>("finish");
        QTest::addColumn<int>("unlock");
        // Completed and RetryExhausted have no unlock reason of their own and map to Forced; both
        // time limits share Timeout.
        QTest::newRow("Completed") << int(Finish::Completed) << int(Unlock::Forced);
        QTest::newRow("BuildFailed") << int(Finish::BuildFailed) << int(Unlock::BuildFailed);
        QTest::newRow("BuildTimeout") << int(Finish::BuildTimeout) << int(Unlock::Timeout);
        QTest::newRow("Aborted") << int(Finish::Aborted) << int(Unlock::Aborted);
        QTest::newRow("AbortTimeout") << int(Finish::AbortTimeout) << int(Unlock::Timeout);
        QTest::newRow("Disconnected") << int(Finish::Disconnected) << int(Unlock::Disconnected);
        QTest::newRow("ControllerError") << int(Finish::ControllerError) << int(Unlock::Error);
        QTest::newRow("RetryExhausted") << int(Finish::RetryExhausted) << int(Unlock::Forced);
    }
    void unlockReasons()
    {
        QFETCH(int, finish);
        QFETCH(int, unlock);
        QCOMPARE(MarkCoordinator::unlockFor(Finish(finish)), Unlock(unlock));
        // 99 lies outside the enum, and the name falls back to "?" for it.
        QCOMPARE(MarkCoordinator::finishReasonName(Finish(99)), QStringLiteral("?"));
    }

    // box names the message box expected, empty for none. A busy controller is refused without
    // one. Silent starts drop the box but keep the status text, starts in a loop drop both.
    void preCheck_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("box");
        QTest::newRow("not connected") << "disconnected" << false << false << int(Reject::NotConnected) << "控制器未连接" << "warning";
        QTest::newRow("busy") << "busy" << false << false << int(Reject::ControllerBusy) << "控制器忙" << "";
        QTest::newRow("locked") << "locked" << false << false << int(Reject::DocumentLocked) << "文档已锁定" << "warning";
        QTest::newRow("silent") << "disconnected" << true << false << int(Reject::NotConnected) << "控制器未连接" << "";
        QTest::newRow("loop") << "disconnected" << false << true << int(Reject::NotConnected) << "控制器未连接" << "";
    }
    void preCheck()
    {
        QFETCH(QString, setup);
        QFETCH(bool, silent);
        QFETCH(bool, loop);
        QFETCH(int, reason);
        QFETCH(QString, detail);
        QFETCH(QString, box);
        Rig rig;
        if (setup == "disconnected")
            rig.fake.conn = Conn::Disconnected;
        else if (setup == "busy")
            rig.fake.op = Op::Busy;
        else if (setup == "locked")
            rig.doc.setEditable(false);
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        QSignalSpy warnings(rig.coordinator.get(), &MarkCoordinator::warningRequested);
        QSignalSpy infos(rig.coordinator.get(), &MarkCoordinator::informationRequested);
        MarkOptions opts;
        opts.loop = loop;
        rig.loopActive = loop;
        // Calls the coordinator directly, with loopActive set by hand above, because rig.start
        // would clear that flag again on a refusal.
        QVERIFY(!rig->requestStart(opts, TaskOrigin::User, silent));
        QCOMPARE(rejected.last().at(0).toULongLong(), 0ull); // the counter was not incremented
        QCOMPARE(rejected.last().at(1).value<Reject>(), Reject(reason));
        QCOMPARE(rejected.last().at(2).toString(), detail);
        QCOMPARE(rig.status.contains(detail + "|3000"), !loop);
        QCOMPARE(warnings.isEmpty(), box != "warning");
        QCOMPARE(infos.isEmpty(), box != "information");
        QCOMPARE(rig.journalTypes().last(), TaskEventType::StartRejected);
        QCOMPARE(rig.fake.startCalls, 0);
        // The pre-check comes ahead of any session: no id is given out and the controller's start
        // is never called.
        QCOMPARE(rig->sessionId(), 0ull);
    }

    // Whether a job marks anything is the build's answer, given when the
    // controller takes the job: its refusal is told as the pre-check's are,
    // and the session it opened ends at once with nothing locked.
    void nothingToMarkIsToldAsAPreCheckRefusal_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("loop");
        QTest::newRow("from the user") << false << false;
        QTest::newRow("silent") << true << false;
        QTest::newRow("loop") << false << true;
    }
    void nothingToMarkIsToldAsAPreCheckRefusal()
    {
        QFETCH(bool, silent);
        QFETCH(bool, loop);
        // The view lock is switched on so that an unlocked view at the end shows a release; with
        // the setting off it would prove nothing.
        AppSettings::instance()->setLockUiDuringMark(true);
        Rig rig;
        NumberingController numbering;
        rig.useNumbering(numbering);
        rig.fake.nothingToMark = true;
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QSignalSpy warnings(rig.coordinator.get(), &MarkCoordinator::warningRequested);
        QSignalSpy infos(rig.coordinator.get(), &MarkCoordinator::informationRequested);
        MarkOptions opts;
        opts.loop = loop;
        rig.loopActive = loop;
        QVERIFY(!rig->requestStart(opts, TaskOrigin::User, silent));
        // Unlike a pre-check refusal this one needs the controller's answer, so exactly one start
        // call has been made.
        QCOMPARE(rig.fake.startCalls, 1);
        QCOMPARE(rejected.count(), 1);
        // The refusal carries the id of the session opened for it, where the pre-check's carries
        // 0.
        QCOMPARE(rejected.last().at(0).toULongLong(), rig->sessionId());
        QCOMPARE(rejected.last().at(1).value<Reject>(), Reject::NoMarkableContent);
        QCOMPARE(rejected.last().at(2).toString(), QStringLiteral("文档没有可打标内容"));
        QCOMPARE(rig.status.contains(QStringLiteral("文档没有可打标内容|3000")), !loop);
        QVERIFY(warnings.isEmpty());
        // The condition reads as (silent || loop) ? 0 : 1: one information box, and only for a
        // start that is neither silent nor part of a loop.
        QCOMPARE(infos.count(), silent || loop ? 0 : 1);
        QCOMPARE(rig.journalTypes().last(), TaskEventType::StartRejected);
        // No start is announced for this session, but its end is, with PreCheckFailed as the
        // reason.
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(3).value<Finish>(), Finish::PreCheckFailed);
        QCOMPARE(rig->state(), State::Idle);
        QVERIFY(rig.doc.isEditable());
        QVERIFY(!rig->isDocLocked());
        QVERIFY(!rig.ui.viewLocked);
        // The controller never took the job, so there is nothing to ask it to stop.
        QCOMPARE(rig.fake.abortCalls, 0);
        QVERIFY(!NumberingSourcePool::instance()->markingInProgress);

        // Something to mark now: the next start is taken.
        rig.fake.nothingToMark = false;
        QVERIFY(rig.start());
        QCOMPARE(rig->state(), State::Building);
    }

    // With numbering in use the pre-check also looks at each numbered text: first at its step,
    // then at the source it names.
    void numberingPreCheck()
    {
        Rig rig;
        NumberingController numbering;
        rig.useNumbering(numbering);
        auto t = std::make_unique<MarkText>();
        NumberingConfig c;
        c.enabled = true;
        // A step of 0 is refused, and the refusal names the object by its id.
        c.step = 0;
        t->setNumberingConfig(c);
        const quint64 id = rig.doc.addObject(std::move(t));
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        QVERIFY(!rig.start());
        QCOMPARE(rejected.last().at(2).toString(), QStringLiteral("对象 #%1 跳号配置无效（step 或 padding 非法）").arg(id));
        // The step is put right so that the check gets as far as the source, for which nothing is
        // configured under this name.
        c.step = 1;
        c.sourceLogicalId = QStringLiteral("nowhere");
        static_cast<MarkText*>(rig.doc.findById(id))->setNumberingConfig(c);
        QVERIFY(!rig.start());
        QCOMPARE(rejected.last().at(2).toString(), QStringLiteral("以下跳号数据源未配置：nowhere"));
    }

    void sessionLocksViewAndDrivesTheProcessBar()
    {
        AppSettings::instance()->setLockUiDuringMark(true);
        Rig rig;
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        QSignalSpy unlocked(rig.coordinator.get(), &MarkCoordinator::documentUnlocked);
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        QVERIFY(rig.start());
        QCOMPARE(started.count(), 1);
        // The session id and the document's task count both begin at 1.
        QCOMPARE(started.at(0).at(0).toULongLong(), 1ull); // the document's first task
        QCOMPARE(rig.doc.taskCount(), 1ull);
        QVERIFY(rig.ui.viewLocked);
        QVERIFY(rig.doc.isEditable()); // released when the data was collected
        // The document takes edits again while isDocLocked still holds. documentUnlocked is
        // emitted once, with the build report further down.
        QVERIFY(rig->isDocLocked());
        QString broken;
        QVERIFY2(rig->checkInvariants(&broken), qPrintable(broken));
        rig.build(10, 0);
        QCOMPARE(rig->state(), State::Marking);
        QVERIFY(rig.ui.viewLocked);
        QCOMPARE(unlocked.count(), 1);
        QCOMPARE(unlocked.at(0).at(1).value<Unlock>(), Unlock::BuildFinished);
        QCOMPARE(unlocked.at(0).at(2).toBool(), false);
        QCOMPARE(rig.journalTypes().last(), TaskEventType::BuildFinished);
        // value2 holds the build time; a build that took 0 ms must be recorded as 0.
        QCOMPARE(rig->journal()->all().last().value2, qint64(0));
        // Three reports: the full count, one beyond the total and one with a total of 0. Together
        // they leave a single SendFinished in the journal and a single progress(1) on the bar.
        emit rig.fake.markingProgressChanged(10, 10);
        emit rig.fake.markingProgressChanged(11, 10);
        emit rig.fake.markingProgressChanged(5, 0);
        QCOMPARE(rig->journal()->eventCount(TaskEventType::SendFinished), 1);
        rig.fake.finishJob();
        QCOMPARE(rig->state(), State::Idle);
        QVERIFY(!rig.ui.viewLocked);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(3).value<Finish>(), Finish::Completed);
        // The whole order counts. lock(1) comes first, and lock(0) follows the progress call, so
        // the view stays locked through building and marking and is freed with the end report.
        QCOMPARE(rig.ui.calls,
                 (QStringList{"lock(1)", "preparing(1)", "redGuide(0)", "loop(0)", "preparing(0)", "preparing(0)",
                              "progress(1)", "lock(0)", "preparing(0)", "redGuide(0)", "loop(0)"}));
        // readyForNextSession comes from the event loop after the session has ended, so it is
        // waited for and not expected on return from finishJob.
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(1).value<Finish>(), Finish::Completed);
    }

    void locksTakenOnceAndReleased()
    {
        Rig rig;
        NumberingController numbering;
        rig.useNumbering(numbering);
        const quint64 textId = addNumberedText(rig.doc);
        const quint64 lockedId = addNumberedText(rig.doc);
        rig.doc.findById(lockedId)->setLocked(true); // locked by the user: stays locked
        QSignalSpy unlocked(rig.coordinator.get(), &MarkCoordinator::documentUnlocked);
        // Called twice and without a session: the second call must add nothing, so that one
        // unlockAll is enough to free everything.
        rig->lockAll();
        rig->lockAll();
        QVERIFY(!rig.doc.isEditable());
        QVERIFY(rig.doc.findById(textId)->isLocked());
        QVERIFY(NumberingSourcePool::instance()->markingInProgress);
        rig->unlockAll(Unlock::Forced);
        QVERIFY(rig.doc.isEditable());
        QVERIFY(!rig.doc.findById(textId)->isLocked());
        QVERIFY(rig.doc.findById(lockedId)->isLocked());
        QVERIFY(!NumberingSourcePool::instance()->markingInProgress);
        // Two lock calls are answered by one unlock signal.
        QCOMPARE(unlocked.count(), 1);
        QCOMPARE(unlocked.at(0).at(2).toBool(), true);
        // With nothing locked any more a further unlock is not announced.
        rig->unlockAll(Unlock::Forced);
        QCOMPARE(unlocked.count(), 1);
    }

    void emptyBuildAndBuildFailure_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("no packets") << true;
        QTest::newRow("build failed") << false;
    }
    void emptyBuildAndBuildFailure()
    {
        QFETCH(bool, empty);
        AppSettings::instance()->setLockUiDuringMark(true);
        Rig rig;
        QSignalSpy unlocked(rig.coordinator.get(), &MarkCoordinator::documentUnlocked);
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QVERIFY(rig.start());
        rig.fake.idleOnAbort = false; // as the TCP controller: an abort request leaves it Busy
        // build(0, 0) is a build that succeeds with no packets; the other row reports the failure
        // itself.
        if (empty)
            rig.build(0, 0);
        else
            emit rig.fake.markingBuildFailed(QStringLiteral("坏了"));
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(finished.last().at(3).value<Finish>(), Finish::BuildFailed);
        QVERIFY(rig.journalTypes().contains(TaskEventType::BuildFailed));
        QVERIFY(!rig.ui.viewLocked);
        if (empty) {
            // An empty build is unlocked twice: first as BuildFinished, because the report as such
            // is a good one, then as BuildFailed, when the missing packets end the session.
            QCOMPARE(unlocked.count(), 2);
            QCOMPARE(unlocked.at(0).at(1).value<Unlock>(), Unlock::BuildFinished);
            QCOMPARE(unlocked.at(1).at(1).value<Unlock>(), Unlock::BuildFailed);
            QVERIFY(rig.status.contains("■ 分片构建未产生任何数据|3000"));
        } else {
            QVERIFY(rig.status.contains("❌ 打标启动失败：坏了|5000"));
        }
    }

    void linkLossAndErrors_data()
    {
        // what selects the way the link fails: 0 drops the connection, 1 puts it into the error
        // state, 2 emits an error message while the connection state stays as it was.
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("finish");
        QTest::addColumn<int>("event");
        QTest::newRow("disconnected") << 0 << int(Finish::Disconnected) << int(TaskEventType::Disconnected);
        QTest::newRow("link error") << 1 << int(Finish::ControllerError) << int(TaskEventType::ControllerError);
        QTest::newRow("error message") << 2 << int(Finish::ControllerError) << int(TaskEventType::ControllerError);
    }
    void linkLossAndErrors()
    {
        QFETCH(int, what);
        QFETCH(int, finish);
        QFETCH(int, event);
        Rig rig;
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        MarkOptions opts;
        // Started as a loop to show that any of the three failures ends the loop too, and not just
        // the round.
        opts.loop = true;
        QVERIFY(rig.start(opts));
        rig.build();
        rig.fake.idleOnAbort = true;
        if (what == 0)
            rig.fake.setConnection(Conn::Disconnected);
        else if (what == 1)
            rig.fake.setConnection(Conn::Error);
        else
            emit rig.fake.errorOccurred(QStringLiteral("断了"));
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(finished.last().at(3).value<Finish>(), Finish(finish));
        QVERIFY(!rig.loopActive);
        QVERIFY(rig.journalTypes().contains(TaskEventType(event)));
        QCOMPARE(rig.fake.abortCalls, 1); // the busy controller was asked to stop
    }

    // The card's end report can overtake the build report.
    void endReportBeforeBuildReport()
    {
        Rig rig;
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QVERIFY(rig.start());
        rig.fake.finishJob();
        // The early end report does not change the state. It is written to the journal and takes
        // effect only with the build report.
        QCOMPARE(rig->state(), State::Building);
        QCOMPARE(rig.journalTypes().last(), TaskEventType::DeviceMarkEndReceived);
        // Now both reports are there, so the session goes through to Idle within this one call
        // instead of waiting in Marking for an end that has already come.
        rig.build();
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(3).value<Finish>(), Finish::Completed);
        QCOMPARE(rig.journalTypes().last(), TaskEventType::Finished);
        // A stale end report does not carry over to the next session.
        QTRY_VERIFY(!rig->abortGuardActive());
        QVERIFY(rig.start());
        rig.build();
        // Staying in Marking shows that the early end report of the first session has been
        // forgotten.
        QCOMPARE(rig->state(), State::Marking);
    }

    // A job ends before the geometry rebuilds its numbering advance queued.
    void readinessWaitsForPendingRebuilds()
    {
        Rig rig;
        // 200 ms keep the rebuild requested below pending until after the job has ended.
        rig.doc.setGeometryDebounceMs(200);
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        QVERIFY(rig.start());
        rig.build();
        rig.doc.scheduleGeometryRebuild(rig.objectId, false);
        QVERIFY(rig.doc.hasPendingGeometryRebuilds());
        rig.fake.finishJob();
        QTRY_COMPARE(ready.count(), 1);
        // The rebuild has run by the time readiness is reported, so a next session would not build
        // from outdated geometry.
        QVERIFY(!rig.doc.hasPendingGeometryRebuilds());
        QCOMPARE(ready.at(0).at(0).toULongLong(), 1ull);
    }

    void noReadinessWhileNotReady_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("disconnected") << "disconnected";
        QTest::newRow("not editable") << "locked";
    }
    void noReadinessWhileNotReady()
    {
        QFETCH(QString, why);
        Rig rig;
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        QVERIFY(rig.start());
        rig.build();
        // The obstacle is put up only after the build, so the session itself runs normally and
        // just the readiness check meets it.
        if (why == "disconnected")
            rig.fake.conn = Conn::Disconnected;
        else
            rig.doc.setEditable(false);
        rig.fake.finishJob();
        // A signal that must not come can only be given time to come; the wait keeps the event
        // loop running meanwhile.
        QTest::qWait(120);
        QCOMPARE(ready.count(), 0);
    }

    // A loop aborted right after a round's end: the round's readiness check
    // is overtaken by the aborted round's own, which alone reports.
    void loopAbortedJustAfterARoundIsReadyOnce()
    {
        Rig rig;
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        // The spy was connected before this lambda, so its count already includes the start being
        // reported, and 2 means the loop's first restart. The zero timer moves the abort out of
        // the signal, to after requestStart has returned.
        connect(rig.coordinator.get(), &MarkCoordinator::sessionStarted, this, [&] {
            if (started.count() == 2)
                QTimer::singleShot(0, rig.coordinator.get(), [&] { rig->requestAbortAndPark(); });
        });
        MarkOptions opts;
        opts.loop = true;
        QVERIFY(rig.start(opts));
        rig.build();
        rig.fake.finishJob();
        QTRY_COMPARE(rig->lastFinishReason(), Finish::Aborted);
        QCOMPARE(started.count(), 2);
        QVERIFY(!rig.loopActive);
        // The abort guard outlasts both checks.
        QTRY_VERIFY(!rig->abortGuardActive());
        // Two sessions have ended, but only one readiness report comes, and it carries the id of
        // the second.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toULongLong(), rig->sessionId());
        QCOMPARE(ready.at(0).at(1).value<Finish>(), Finish::Aborted);
    }

    void abortGuardRefusesStartsFor100Ms()
    {
        Rig rig;
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        QElapsedTimer clock;
        clock.start();
        // No session is running. The abort still parks, tells the operator and sets the guard that
        // holds back the next start.
        rig->requestAbortAndPark();
        QVERIFY(rig.status.contains("■ 已归位到停泊点|3000"));
        QVERIFY(!rig.start());
        QVERIFY(rig.status.contains("刚执行了中止，请稍候再启动|1000"));
        // A start turned away by the guard shows a status text only: no startRejected signal and
        // no journal entry, unlike a pre-check refusal.
        QCOMPARE(rejected.count(), 0);
        QVERIFY(rig.journalTypes().isEmpty());
        QTRY_VERIFY(!rig->abortGuardActive());
        // Only the lower bound is checked, since a loaded machine may take longer than the 100 ms.
        QVERIFY(clock.elapsed() >= 100);
        QCOMPARE(rig.logCount("[Coordinator] abortGuard 已释放"), 1);
        // The same start goes through once the guard has been released.
        QVERIFY(rig.start());
    }

    void abortOfASessionEndsAtOnce()
    {
        Rig rig;
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QVERIFY(rig.start());
        rig.build();
        rig->requestAbortAndPark();
        // Idle is reached within the call; the session does not wait for the controller to confirm
        // the stop.
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(finished.last().at(3).value<Finish>(), Finish::Aborted);
        const auto events = rig->journal()->all();
        // The journal notes the broken-off sending first and the end of the session after it.
        QCOMPARE(events.at(events.size() - 2).type, TaskEventType::SendAborted);
        QCOMPARE(events.last().type, TaskEventType::Aborted);
        QCOMPARE(events.last().detail, QStringLiteral("Aborted"));
    }

    // A controller still busy when the abort time limit has run out is asked
    // again and the operator is told.
    void abortTimeLimit_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<bool>("newSession");
        QTest::newRow("stuck controller") << true << false;
        QTest::newRow("controller stopped") << false << false;
        QTest::newRow("new session started") << true << true;
    }
    void abortTimeLimit()
    {
        QFETCH(bool, stuck);
        QFETCH(bool, newSession);
        Rig rig;
        // Shortened from the coordinator's own limit to keep the test quick, but longer than the
        // 100 ms guard, so that a new session fits in before it runs out.
        rig->setAbortTimeLimitMs(200);
        QSignalSpy warnings(rig.coordinator.get(), &MarkCoordinator::warningRequested);
        QVERIFY(rig.start());
        rig.build();
        // A stuck controller takes the abort request and stays Busy.
        rig.fake.idleOnAbort = !stuck;
        QElapsedTimer clock;
        clock.start();
        rig->requestAbortAndPark();
        QCOMPARE(rig->lastFinishReason(), Finish::Aborted);
        // The number of calls made by the abort itself is not what is tested here; it serves as
        // the base for the one extra call below.
        const int callsAfterAbort = rig.fake.abortCalls;
        if (newSession) {
            QTRY_VERIFY(!rig->abortGuardActive());
            // Idle for a moment, so the busy check lets the new session start.
            rig.fake.op = Op::Idle;
            QVERIFY(rig.start());
            // Busy again, so that the time limit of the old abort, when it runs out, meets a busy
            // controller that is working for the new session and must be left alone.
            rig.fake.op = Op::Busy;
        }
        // 50 ms beyond the limit of 200, so a check due at the limit has had time to run.
        QTest::qWait(250);
        if (!stuck || newSession) {
            // The one Aborted event is from the abort itself. A time limit that took effect would
            // have added a second.
            QCOMPARE(rig->journal()->eventCount(TaskEventType::Aborted), 1);
            QVERIFY(warnings.isEmpty());
            QVERIFY(rig->lastFinishReason() != Finish::AbortTimeout);
            return;
        }
        QTRY_COMPARE(rig->lastFinishReason(), Finish::AbortTimeout);
        QVERIFY(clock.elapsed() >= 200);
        // The controller is asked to stop exactly once more; it is not asked over and over while
        // it stays busy.
        QCOMPARE(rig.fake.abortCalls, callsAfterAbort + 1);
        TaskEventRecord last;
        QVERIFY(rig->journal()->lastEventOfType(TaskEventType::Aborted, &last));
        QCOMPARE(last.detail, QStringLiteral("AbortTimeout"));
        QCOMPARE(warnings.count(), 1);
        QVERIFY(!rig.status.filter("中止超时").isEmpty());
    }

    void loopRestarts_data()
    {
        QTest::addColumn<bool>("red");
        QTest::newRow("marking loop") << false;
        QTest::newRow("red-light loop") << true;
    }
    void loopRestarts()
    {
        QFETCH(bool, red);
        Rig rig;
        NumberingController numbering;
        rig.useNumbering(numbering);
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        MarkOptions opts;
        opts.loop = true;
        opts.redGuide = red;
        QVERIFY(rig.start(opts));
        // Hiding the square and showing it again leaves the document as it was, but with steps
        // that can be undone.
        rig.doc.executor()->setVisible(rig.objectId, false); // leaves an undo step
        rig.doc.executor()->setVisible(rig.objectId, true);
        const bool hadUndo = rig.doc.executor()->canUndo();
        rig.build();
        QElapsedTimer clock;
        clock.start();
        rig.fake.finishJob();
        // Between two rounds the coordinator is Idle, just as after a last round; what tells the
        // loop gap apart is the LoopNextRequested event.
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(rig.journalTypes().last(), TaskEventType::LoopNextRequested);
        QCOMPARE(started.count(), 1); // never synchronously
        QTRY_COMPARE(started.count(), 2);
        // A marking loop pauses for at least 10 ms between rounds. No pause is asked of a
        // red-light loop.
        if (!red)
            QVERIFY(clock.elapsed() >= 10);
        QCOMPARE(started.at(1).at(3).value<MarkOptions>().redGuide, red);
        // A new marking round clears the undo history, a round of red-light preview leaves it.
        // With red false the expected value is false whatever hadUndo says.
        QCOMPARE(rig.doc.executor()->canUndo(), red && hadUndo);
        // The gap between rounds is not reported as readiness, or a waiting caller would start a
        // job in the middle of a loop.
        QCOMPARE(ready.count(), 0);
    }

    void loopRestartRetriesThenStops()
    {
        AppSettings::instance()->setLockUiDuringMark(true);
        Rig rig;
        MarkOptions opts;
        opts.loop = true;
        QVERIFY(rig.start(opts));
        rig.build();
        rig.fake.conn = Conn::Disconnected; // every restart is refused by the pre-check
        QElapsedTimer clock;
        clock.start();
        rig.fake.finishJob();
        // The session is over but the loop is not, so the view stays locked through the gap and
        // the retries.
        QVERIFY(rig.ui.viewLocked);
        QTRY_VERIFY_WITH_TIMEOUT(rig.logCount("循环重启 5 次全部失败，停止循环") == 1, 5000);
        // Attempt n waits n × 50 ms, so the five retries take at least 750 ms in all.
        QVERIFY(clock.elapsed() >= 50 + 100 + 150 + 200 + 250);
        QCOMPARE(rig.logCount("循环重启首次失败，开始重试"), 1);
        for (int attempt = 1; attempt <= 5; ++attempt)
            QCOMPARE(rig.logCount(QStringLiteral("循环重启第 %1 次重试失败").arg(attempt)), 1);
        QVERIFY(!rig.loopActive);
        QVERIFY(!rig.ui.viewLocked);
        QVERIFY(rig.status.contains("⚠ 循环打标已停止（重启失败）|3000"));
        QVERIFY(rig.status.filter("控制器未连接").isEmpty()); // no texts inside a loop
    }

    void loopBuildRetriesThenRetryExhausted()
    {
        Rig rig;
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        MarkOptions opts;
        opts.loop = true;
        QVERIFY(rig.start(opts));
        // Three failed builds are each followed by a new start after at least 500 ms; the fourth
        // failure, below the loop, finds the retries used up.
        for (int round = 1; round <= 3; ++round) {
            // Put to idle by hand, so that the retry cannot be refused as busy.
            rig.fake.op = Op::Idle;
            QElapsedTimer clock;
            clock.start();
            emit rig.fake.markingBuildFailed(QStringLiteral("失败"));
            QCOMPARE(finished.last().at(3).value<Finish>(), Finish::BuildFailed);
            QVERIFY(rig.loopActive);
            // One first start and one for each retry: round 1 waits for a count of 2, round 3 for
            // 4.
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), round + 1, 3000);
            QVERIFY(clock.elapsed() >= 500);
        }
        emit rig.fake.markingBuildFailed(QStringLiteral("失败"));
        // The last failure is told as RetryExhausted and no longer as BuildFailed, which is how a
        // final end differs from one that will be retried.
        QCOMPARE(finished.last().at(3).value<Finish>(), Finish::RetryExhausted);
        QVERIFY(!rig.loopActive);
        TaskEventRecord ended;
        QVERIFY(rig->journal()->lastEventOfType(TaskEventType::LoopEnded, &ended));
        QCOMPARE(ended.detail, QStringLiteral("重试耗尽（3 次）"));
    }

    void abortInALoopGapStopsTheLoop_data()
    {
        QTest::addColumn<bool>("park");
        QTest::newRow("abort and park") << true;
        QTest::newRow("abort") << false;
    }
    void abortInALoopGapStopsTheLoop()
    {
        QFETCH(bool, park);
        AppSettings::instance()->setLockUiDuringMark(true);
        Rig rig;
        QSignalSpy started(rig.coordinator.get(), &MarkCoordinator::sessionStarted);
        MarkOptions opts;
        opts.loop = true;
        opts.redGuide = true;
        QVERIFY(rig.start(opts));
        rig.build();
        // The restart comes from the event loop, which does not run between this line and the
        // abort, so the abort always falls into the gap between two rounds.
        rig.fake.finishJob();
        if (park)
            rig->requestAbortAndPark();
        else
            rig->requestAbort();
        // The forced end that releases the loop's view lock also clears loopAborted.
        QCOMPARE(rig.loopAborted, !park);
        QVERIFY(!rig.loopActive);
        TaskEventRecord aborted;
        QVERIFY(rig->journal()->lastEventOfType(TaskEventType::Aborted, &aborted));
        QCOMPARE(aborted.detail, park ? QStringLiteral("用户中止（红光预览·循环间隙）") : QStringLiteral("用户中止（循环间隙）"));
        // The run ends aborted, not with the reason of its last round.
        QCOMPARE(rig->lastFinishReason(), MarkCoordinator::FinishReason::Aborted);
        QCOMPARE(rig.ui.viewLocked, !park); // the plain abort leaves the loop's view lock
        // Long enough for a restart still queued to show itself; the count of 1 says that it was
        // cancelled.
        QTest::qWait(50);
        QCOMPARE(started.count(), 1);
    }

    // Numbers of jobs the card ran stay used; only the rounds above the last
    // executed task come back. The operator is told how many, in a form that
    // fits the count.
    void rollbackAfterAbortingASingleJob_data()
    {
        // Both rows expect the singular wording for one round. The number after the bar is the
        // display time in milliseconds.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("done");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QStringLiteral("中止中，跳号待回滚 1 轮（勿立即 F2）|2000")
                                 << QStringLiteral("已回滚 1 轮跳号|3000");
        QTest::newRow("English") << QStringLiteral("en_US")
                                 << QStringLiteral("Aborting, 1 numbering round to roll back (do not press F2 yet)|2000")
                                 << QStringLiteral("Rolled back 1 numbering round|3000");
    }
    void rollbackAfterAbortingASingleJob()
    {
        QFETCH(QString, language);
        QFETCH(QString, announced);
        QFETCH(QString, done);
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());
        // Declared before the rig, since the coordinator inside the rig keeps a pointer to it.
        AcceptingTcpController tcp;
        Rig rig(&tcp);
        NumberingController numbering;
        rig.useNumbering(numbering);
        const quint64 textId = addNumberedText(rig.doc);
        // Has the text show its first number, 001, before any job has been built.
        numbering.syncTextsAfterLoad(&rig.doc);
        // Looks the object up by its id each time, so no pointer is held across the rebuilds
        // between the jobs.
        auto shown = [&] { return static_cast<MarkText*>(rig.doc.findById(textId))->text(); };
        QCOMPARE(shown(), QStringLiteral("001"));
        // Each build uses the number shown and moves the text on to the next one: after three jobs
        // 001 has become 004.
        for (int job = 1; job <= 3; ++job) {
            QTRY_VERIFY(!rig->abortGuardActive());
            QVERIFY(rig.start());
            rig.build();
            // Nothing else makes this controller idle after a job, and the next start would be
            // refused as busy.
            tcp.busy = false;
            emit tcp.markingFinished();
            QCOMPARE(rig->state(), State::Idle);
        }
        QCOMPARE(shown(), QStringLiteral("004"));
        QVERIFY(rig.start());
        rig.build();
        // The fourth job was built with 004, so the text already shows 005, the number for a job
        // after it.
        QCOMPARE(shown(), QStringLiteral("005"));
        // The worker sent nothing in this test, so its counters are set by hand: task 4 handed
        // over, task 3 the last one run. 4 - 3 = 1 round is to be given back.
        tcp.worker()->dispatchedTaskNo = 4;
        tcp.worker()->executedTaskNo = 3;
        rig->requestAbortAndPark();
        QVERIFY2(rig.status.contains(announced), qPrintable(rig.status.join(QLatin1Char('\n'))));
        // Settled before the abort returns: the card's answer was not needed,
        // the job's end had not gone out.
        QVERIFY(!rig->settlingAbort());
        // One step back from 005. Had all four rounds been rolled back, the numbers of the three
        // finished jobs would be used twice.
        QCOMPARE(shown(), QStringLiteral("004"));
        QCOMPARE(rig.logCount("[Coordinator] [TaskCounter] 回滚检查：dispatched=4, executed=3, pending=1"), 1);
        QCOMPARE(rig.logCount("[Coordinator] [TaskCounter] 回滚成功：executed=3，回滚 1 步"), 1);
        QVERIFY2(rig.status.contains(done), qPrintable(rig.status.join(QLatin1Char('\n'))));
    }

    // The rollback is never dropped: it is done before a new job can start,
    // and the new job marks the serial given back.
    void rollbackDoneBeforeANewSessionStarts()
    {
        AcceptingTcpController tcp;
        Rig rig(&tcp);
        NumberingController numbering;
        rig.useNumbering(numbering);
        const quint64 textId = addNumberedText(rig.doc);
        numbering.syncTextsAfterLoad(&rig.doc);
        auto shown = [&] { return static_cast<MarkText*>(rig.doc.findById(textId))->text(); };
        QVERIFY(rig.start());
        rig.build();
        QCOMPARE(shown(), QStringLiteral("002"));
        // executedTaskNo is left at its starting value 0, so 1 - 0 = 1 round comes back and the
        // text returns to 001.
        tcp.worker()->dispatchedTaskNo = 1;
        rig->requestAbortAndPark();
        QCOMPARE(shown(), QStringLiteral("001"));
        QTRY_VERIFY(!rig->abortGuardActive());
        QVERIFY(rig.start());
        rig.build();
        // The second job was built with the 001 given back, and the text moves on to 002 as it did
        // the first time.
        QCOMPARE(shown(), QStringLiteral("002"));
        // The second start must not roll back again, which would hand out the same number once
        // more.
        QCOMPARE(rig.logCount("[Coordinator] [TaskCounter] 回滚成功：executed=0，回滚 1 步"), 1);
    }

    void inputStartTrigger()
    {
        // With polarity 0 the trigger is active when the input's bit is cleared.
        AppSettings::instance()->setMarkStartInputPolarity(0);
        AppSettings::instance()->setMarkStartDebounceMs(100);
        AppSettings::instance()->setMarkStartInputPort(3);
        Rig rig;
        // All 24 bits set except bit 3, which gives 0xFFFFF7: input 3 active, the others at rest.
        rig.fake.inputPort = 0xFFFFFF & ~(1u << 3);
        QElapsedTimer clock;
        clock.start();
        // A glitch shorter than the debounce starts nothing.
        emit rig.fake.ioStateChanged(rig.fake.inputPort, 0);
        // All bits set again with no time in between, so the input was active for far less than
        // the 100 ms.
        emit rig.fake.ioStateChanged(0xFFFFFF, 0);
        QTest::qWait(150);
        QCOMPARE(rig.fake.startCalls, 0);
        // Restarted so that the 100 ms are measured from the second change, the one that lasts.
        clock.restart();
        emit rig.fake.ioStateChanged(rig.fake.inputPort, 0);
        QTRY_COMPARE(rig.fake.startCalls, 1);
        QVERIFY(clock.elapsed() >= 100);
        rig.build();
        // The job is ended first, so a missing second start is due to the held input and not to a
        // busy session.
        rig.fake.finishJob();
        // Still held: no second start until the input goes back.
        emit rig.fake.ioStateChanged(rig.fake.inputPort, 0);
        QTest::qWait(150);
        QCOMPARE(rig.fake.startCalls, 1);
        // Returning to rest arms the trigger again, and the next change to active counts as a new
        // one.
        emit rig.fake.ioStateChanged(0xFFFFFF, 0);
        emit rig.fake.ioStateChanged(rig.fake.inputPort, 0);
        QTRY_COMPARE(rig.fake.startCalls, 2);
    }

    void inputStartRefusals_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("text");
        QTest::newRow("not connected") << "disconnected" << "IO 触发开始失败：控制器未连接|1500";
        QTest::newRow("document locked") << "locked" << "IO 触发开始失败：文档已锁定|1500";
        QTest::newRow("nothing selected") << "nothing" << "IO 触发开始失败：未选中任何对象|1500";
    }
    void inputStartRefusals()
    {
        QFETCH(QString, why);
        QFETCH(QString, text);
        Rig rig;
        if (why == "disconnected")
            rig.fake.conn = Conn::Disconnected;
        else if (why == "locked")
            rig.doc.setEditable(false);
        // An empty optional stands for nothing selected. The provider is asked for options at the
        // trigger, so the job uses the selection of that moment.
        rig->setOptionsProvider([why]() -> std::optional<MarkOptions> {
            if (why == "nothing")
                return std::nullopt;
            return MarkOptions();
        });
        rig->triggerStartFromIo();
        // The list is compared as a whole: the operator gets this one text and not the usual
        // refusal text on top of it.
        QCOMPARE(rig.status, QStringList{text});
        QCOMPARE(rig.fake.startCalls, 0);
        // Refused triggers open no session, so the next job still gets the first id.
        QCOMPARE(rig->sessionId(), 0ull);
    }

    void sessionsOnTheSimulatedController()
    {
        MockMarkController mock;
        // The simulated device runs on this clock. While it stands at 0 a job stays in Marking, so
        // the state can be checked without a race.
        std::atomic<qint64> nowMs{0};
        mock.setClock([&nowMs] { return nowMs.load(); });
        Rig rig(&mock);
        QVERIFY(mock.connectToDevice(QString(), 0));
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        QSignalSpy ready(rig.coordinator.get(), &MarkCoordinator::readyForNextSession);
        QVERIFY(rig.start());
        QTRY_COMPARE(rig->state(), State::Marking);
        // A jump of 1000 seconds, far beyond what one small square needs, ends the job without
        // real waiting.
        nowMs = 1000000;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(3).value<Finish>(), Finish::Completed);
        QTRY_COMPARE(ready.count(), 1);
        QVERIFY(rig.start());
        QTRY_COMPARE(rig->state(), State::Marking);
        // The clock has stood still since the second start, so this job cannot have ended by
        // itself before the abort.
        rig->requestAbortAndPark();
        QCOMPARE(finished.last().at(3).value<Finish>(), Finish::Aborted);
        QCOMPARE(mock.operationState(), Op::Idle);
        QTRY_COMPARE(ready.count(), 2);
        // The finished and the aborted session each count as a task in the journal.
        QCOMPARE(rig->journal()->taskCount(), 2);
    }

    // The build decides what a job marks, with the rules it marks by: a
    // preview marks every layer with layer 0's parameters and shows no
    // steps; I/O steps alone are a job.
    void theBuildDecidesWhetherThereIsAnythingToMark_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("redGuide");
        QTest::addColumn<bool>("taken");
        QTest::newRow("invisible") << "invisible" << false << false;
        QTest::newRow("layer repeat 0") << "layer 3 off" << false << false;
        QTest::newRow("layer repeat 0, red-light preview") << "layer 3 off" << true << true;
        QTest::newRow("layer 0 repeat 0, red-light preview") << "layer 0 off" << true << false;
        QTest::newRow("output step alone") << "step" << false << true;
        QTest::newRow("output step alone, red-light preview") << "step" << true << false;
    }
    void theBuildDecidesWhetherThereIsAnythingToMark()
    {
        QFETCH(QString, setup);
        QFETCH(bool, redGuide);
        QFETCH(bool, taken);
        MockMarkController mock;
        Rig rig(&mock);
        QVERIFY(mock.connectToDevice(QString(), 0));
        MarkObject* square = rig.doc.findById(rig.objectId);
        // Replaces the whole parameter block of the slot with defaults, flagged as set, and a
        // repeat count of 0, with which the layer marks nothing.
        auto switchOff = [&rig](int slot) {
            MarkParams block;
            block.marker = MarkParams::kMarkerSet;
            block.laser.repeatCount = 0;
            rig.doc.setParams(slot, block);
        };
        if (setup == "invisible") {
            square->setVisible(false);
        } else if (setup == "layer 3 off") {
            square->setLayerId(3);
            switchOff(3);
        } else if (setup == "layer 0 off") {
            switchOff(0);
        } else if (setup == "step") {
            // The rig's square is hidden, so the step is the only thing left that could make up a
            // job.
            square->setVisible(false);
            auto step = std::make_unique<MarkIO>(MarkIO::Output);
            step->setPort(2);
            rig.doc.addObject(std::move(step));
        }
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        MarkOptions opts;
        opts.redGuide = redGuide;
        opts.loop = redGuide;
        QCOMPARE(rig.start(opts, true), taken);
        if (taken) {
            QVERIFY(rejected.isEmpty());
            // Stops the job just taken, so that none is running when the rig is torn down.
            rig->requestAbortAndPark();
            return;
        }
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.last().at(1).value<Reject>(), Reject::NoMarkableContent);
        QCOMPARE(rejected.last().at(2).toString(), QStringLiteral("文档没有可打标内容"));
        QCOMPARE(rig->state(), State::Idle);
        QCOMPARE(mock.operationState(), Op::Idle);
        QVERIFY(rig.doc.isEditable());
    }

    // Which objects are in the way of a start for reaching beyond the mark
    // area, and whether a next session can start at all, is what the build
    // marks: an object it marks nothing of never refuses a start with
    // "outside the mark area", one it marks always does.
    void outsideAreaAndReadinessFollowTheBuild_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outside");
        QTest::addColumn<bool>("canStart");
        // Every kind that marks nothing is expected the same way: it never counts as outside the
        // area, and on its own it gives no job.
        for (const QString& kind : NothingToMark::kinds())
            QTest::newRow(qPrintable(kind)) << kind << 0 << false;
        QTest::newRow("square") << "square" << 1 << true;
        QTest::newRow("text") << "text" << 1 << true;
        QTest::newRow("hatch alone") << "hatch alone" << 1 << true;
        QTest::newRow("group of a text and an empty text") << "group of a text and an empty text" << 1 << true;
        QTest::newRow("layer off but taking layer 0's parameters") << "layer 0's parameters" << 1 << true;
        // A step has no place on the part, wherever the object list shows it.
        QTest::newRow("output step") << "output step" << 0 << true;
    }
    void outsideAreaAndReadinessFollowTheBuild()
    {
        QFETCH(QString, kind);
        QFETCH(int, outside);
        QFETCH(bool, canStart);
        AppSettings::instance()->setMarkAreaSize(100, 100);
        Rig rig;
        // Takes away the rig's own square, so that the kind under test alone decides the result.
        rig.doc.removeObject(rig.objectId);
        auto text = [](const QString& content) {
            auto t = std::make_unique<MarkText>();
            t->setText(content);
            return t;
        };
        auto hatch = [](quint64 fillLayer) {
            auto square = NothingToMark::square();
            // The outline is repeated 0 times, so only the hatch lines can be marked, and they
            // alone must make the square count.
            square->setOutlineRepeatCount(0);
            FillParams fill;
            fill.type = FillParams::Parallel;
            fill.spacing = 0.5;
            fill.fillLayer = int(fillLayer);
            square->setFillParams(0, fill);
            return square;
        };
        if (kind == "square") {
            rig.doc.addObject(NothingToMark::square());
        } else if (kind == "text") {
            rig.doc.addObject(text(QStringLiteral("A")));
        } else if (kind == "hatch alone") {
            rig.doc.addObject(hatch(0));
        } else if (kind == "group of a text and an empty text") {
            auto group = std::make_unique<MarkGroup>();
            MarkGroup* raw = group.get();
            const quint64 groupId = rig.doc.addObject(std::move(group));
            // One child with content and one empty. The expected count is 1, so the empty child
            // adds nothing.
            for (const QString& content : {QStringLiteral("A"), QString()}) {
                const quint64 child = rig.doc.addObject(text(content));
                // The link is kept on both sides, the child's group id and the group's list of
                // children, and both have to be set.
                rig.doc.findById(child)->setParentGroupId(groupId);
                raw->addChild(child);
            }
        } else if (kind == "layer 0's parameters") {
            NothingToMark::switchLayerOff(rig.doc, NothingToMark::kOffLayer);
            // Starts from the block just switched off and changes only useLayer0, so the layer's
            // own settings still say off while layer 0's apply.
            MarkParams block = rig.doc.params(NothingToMark::kOffLayer);
            block.laser.useLayer0 = true;
            rig.doc.setParams(NothingToMark::kOffLayer, block);
            rig.doc.addObject(NothingToMark::square(NothingToMark::kOffLayer));
        } else {
            NothingToMark::fill(rig.doc, kind);
        }
        // Asked while everything is still where it was put, so the answer depends on content alone
        // and not on the position.
        QCOMPARE(rig->canStartNextSession(), canStart);

        // Everything far beyond the area's corner.
        for (const auto& o : rig.doc.objects())
            if (o->parentGroupId() == 0)
                o->setPosition(o->position() + QPointF(400, 400));
        // The member and the static function must agree, as callers may use either to warn before
        // a start.
        QCOMPARE(rig->objectsOutsideMarkArea(MarkOptions()), outside);
        QCOMPARE(MarkCoordinator::objectsOutsideMarkArea(rig.doc, MarkOptions()), outside);
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        const bool taken = rig.start();
        // Of all rows only the output step is taken after the move: it has something to do and
        // nothing that could lie outside.
        QCOMPARE(taken, outside == 0 && canStart);
        if (taken) {
            rig->requestAbortAndPark();
            return;
        }
        QCOMPARE(rejected.count(), 1);
        // Being outside is the first refusal to apply; no content is the reason only where nothing
        // counted as outside.
        QCOMPARE(rejected.last().at(1).value<Reject>(),
                 outside > 0 ? Reject::ObjectsOutsideMarkArea : Reject::NoMarkableContent);
        QCOMPARE(rig.fake.startCalls, 0);
    }

    // A start refused while nothing runs started no job: what a wait is told
    // of the last job is that none started, whichever check refused it. A
    // loop's own restart, or a start refused while an import is about to add
    // its objects (busy), leave the job before as it ended.
    void refusedStartLeavesNoJobToWaitFor_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("origin");
        QTest::addColumn<MarkCoordinator::JobEnd>("after");
        using End = MarkCoordinator::JobEnd;
        QTest::newRow("nothing to mark") << "nothing" << int(TaskOrigin::User) << End::NoJob;
        QTest::newRow("nothing to mark, programmatic") << "nothing" << int(TaskOrigin::Programmatic) << End::NoJob;
        QTest::newRow("outside the mark area") << "outside" << int(TaskOrigin::User) << End::NoJob;
        QTest::newRow("not connected") << "disconnected" << int(TaskOrigin::User) << End::NoJob;
        QTest::newRow("loop restart, nothing to mark") << "nothing" << int(TaskOrigin::LoopRestart) << End::Finished;
        QTest::newRow("import running") << "import" << int(TaskOrigin::User) << End::Finished;
    }
    void refusedStartLeavesNoJobToWaitFor()
    {
        QFETCH(QString, refusal);
        QFETCH(int, origin);
        QFETCH(MarkCoordinator::JobEnd, after);
        AppSettings::instance()->setMarkAreaSize(100, 100);
        MockMarkController mock;
        std::atomic<qint64> nowMs{0};
        mock.setClock([&nowMs] { return nowMs.load(); });
        Rig rig(&mock);
        QVERIFY(mock.connectToDevice(QString(), 0));
        QSignalSpy finished(rig.coordinator.get(), &MarkCoordinator::sessionFinished);
        // One job is run to its end first, so there is an earlier outcome that the refused start
        // can either wipe out or leave.
        QVERIFY(rig.start());
        QTRY_COMPARE(rig->state(), State::Marking);
        nowMs = 1000000;
        QTRY_COMPARE(finished.count(), 1);
        // The starting point for every row; the rows expecting NoJob must see this value replaced.
        QCOMPARE(rig->jobOutcome().end, MarkCoordinator::JobEnd::Finished);

        MarkObject* square = rig.doc.findById(rig.objectId);
        if (refusal == "nothing")
            square->setVisible(false);
        else if (refusal == "outside")
            square->setPosition(square->position() + QPointF(400, 400));
        else if (refusal == "disconnected")
            mock.disconnectFromDevice();
        else if (refusal == "import")
            rig->setImportProbe([] { return true; });
        QSignalSpy rejected(rig.coordinator.get(), &MarkCoordinator::startRejected);
        QVERIFY(!rig->requestStart(MarkOptions(), TaskOrigin(origin), true));
        QCOMPARE(rejected.count(), 1);
        // The refusal adds no second sessionFinished, so a caller waiting for that signal would
        // wait in vain; jobOutcome is where the refusal shows.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(rig->jobOutcome().end, after);
    }

    // A red-light preview loops; a start trigger still replaces it.
    void inputStartReplacesARedLightPreview()
    {
        Rig rig;
        MarkOptions preview;
        preview.loop = true;
        preview.redGuide = true;
        QVERIFY(rig.start(preview));
        // The preview has got as far as Marking, so the trigger meets a running session.
        rig.build();
        rig->setOptionsProvider([]() -> std::optional<MarkOptions> { return MarkOptions(); });
        rig->triggerStartFromIo();
        // The preview's start and the job's. The second has been made when the trigger call
        // returns, so it does not wait for the 100 ms after an abort.
        QCOMPARE(rig.fake.startCalls, 2);
        QVERIFY(!rig.fake.startedOptions.last().redGuide);
        QCOMPARE(rig->state(), State::Building);
        // The options from the provider have no loop, so the preview's loop flag must be gone with
        // it.
        QVERIFY(!rig.loopActive);
        // The first task id goes to the real job; the preview before it used none up.
        QCOMPARE(rig->currentTaskId(), 1ull);
    }
};

QTEST_MAIN(TstMarkCoordinator)
#include "tst_markcoordinator.moc"
