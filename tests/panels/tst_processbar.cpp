/*
 * Drives a ProcessBar through its signals and slots and compares the buttons, progress value and
 * label texts the operator would see. A Rig puts the bar in a window with a controller double, a
 * document and a settable clock. Tests either call the bar directly or add a Session, whose
 * coordinator turns a start request and the controller's signals into calls on the bar. Time moves
 * only when a test adds to the rig's clock, so expected durations and percentages are exact.
 * Waiting macros appear where the bar's timer, its layout or the coordinator needs the event loop
 * to run.
 */
#include "common/coordinatorsession.h"
#include "common/languagetexts.h"
#include "common/fakemarkcontroller.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "panels/processbar.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"
#include "common/testobjects.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Conn = MarkController::ConnectionState;
using Op = MarkController::OperationState;

namespace {

// A bar on a controller double and a document, with a clock the test sets.
struct Rig
{
    // Members are destroyed in reverse order: the document and the controller go first, and the
    // bar last, with the window that owns it. The bar therefore has to outlive both objects it was
    // given.
    QMainWindow window;
    ProcessBar* bar = new ProcessBar(&window);
    FakeMarkController controller;
    MarkDocument document;
    // In milliseconds. Tests only ever add to it, and the expected texts depend on differences,
    // not on the starting value.
    qint64 now = 1000;

    Rig()
    {
        window.addToolBar(Qt::BottomToolBarArea, bar);
        // The lambda reads the member at each call, so a later change of now reaches the bar
        // without setting the clock again. It holds this, which ties the clock to this very Rig.
        bar->setClock([this] { return now; });
        bar->setController(&controller);
        bar->setDocument(&document);
    }
    // These lookups go by object name through all nested children. They give null for a name the
    // bar does not have, and the tests use the result unchecked, so a renamed control crashes the
    // test instead of failing a comparison.
    QAction* action(const char* name) const { return bar->findChild<QAction*>(QLatin1String(name)); }
    QCheckBox* box(const char* name) const { return bar->findChild<QCheckBox*>(QLatin1String(name)); }
    QProgressBar* progress() const { return bar->findChild<QProgressBar*>(QStringLiteral("progressBar")); }
    QLabel* time() const { return bar->findChild<QLabel*>(QStringLiteral("timeLabel")); }
    // The controls the operator cannot see whole in the bar, and the
    // extension button when it shows.
    QStringList hiddenControls() const
    {
        // An empty list means that everything is visible in full. Otherwise each entry names a
        // control with its position and size, so a failed comparison against an empty list tells
        // which control was cut off and where.
        QStringList hidden;
        // This is the name Qt itself gives to the button a toolbar shows when its items do not
        // fit.
        const QWidget* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
        if (more && more->isVisible())
            hidden << QStringLiteral("extension button");
        QList<QWidget*> shown;
        for (QAction* a : bar->actions()) {
            // Actions without a widget on the bar give null, and separators have a widget but
            // nothing to read, so both are left out.
            if (QWidget* w = bar->widgetForAction(a); w && !a->isSeparator())
                shown << w;
        }
        // The bar's boxes hold some controls side by side or stacked.
        shown << progress() << time() << box("loopCheck") << box("selectCheck");
        for (QWidget* w : shown) {
            // Controls may sit in nested boxes, where their own position is relative to the box.
            // Mapping to the bar puts all of them in one coordinate system before the test for
            // containment.
            const QRect r(w->mapTo(bar, QPoint(0, 0)), w->size());
            // Three ways to be lost: not shown, partly outside the bar, or squeezed below the
            // minimum width at which the content still fits. The last would pass a pure position
            // check.
            if (!w->isVisible() || !bar->contentsRect().contains(r) || w->width() < w->minimumSizeHint().width())
                hidden << QStringLiteral("%1 at %2,%3 %4x%5")
                              .arg(w->objectName())
                              .arg(r.x())
                              .arg(r.y())
                              .arg(r.width())
                              .arg(r.height());
        }
        return hidden;
    }
    void addObject()
    {
        // The shape does not matter here; one object is enough to make the document non-empty,
        // which is what the start and red light buttons depend on. The document takes over
        // ownership.
        auto o = std::make_unique<TestObject>();
        o->setPath(TestObject::rect(0, 0, 1, 1));
        document.addObject(std::move(o));
    }
    // start, red light, loop, select, border, abort
    QString enabled() const
    {
        // One digit per control in a fixed order, so a whole state is one string: "100001" means
        // that only start and abort are enabled. Reordering the names breaks each expected string
        // in the tests below.
        QString s;
        for (const char* a : {"startAction", "redGuideAction"})
            s += action(a)->isEnabled() ? '1' : '0';
        for (const char* b : {"loopCheck", "selectCheck", "borderCheck"})
            s += box(b)->isEnabled() ? '1' : '0';
        s += action("abortAction")->isEnabled() ? '1' : '0';
        return s;
    }
};

// A coordinator driving the rig's bar.
struct Session : CoordinatorSession
{
    // The base class gets pointers into the rig, so a Session has to be declared after its Rig and
    // destroyed before it.
    explicit Session(Rig& rig)
        : CoordinatorSession(&rig.document, &rig.controller, rig.bar)
    {
    }
    // Returns whether the coordinator took the request. A refusal is a normal result right after
    // an abort, which is why one test calls this repeatedly until it succeeds.
    bool start(bool loopRun = false, bool redGuide = false)
    {
        MarkOptions start;
        start.loop = loopRun;
        start.redGuide = redGuide;
        // Set before the request, so the session already knows whether this is a loop run when the
        // coordinator starts to act on it.
        loopActive = loopRun;
        return coordinator.requestStart(start, TaskOrigin::User, true);
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row if a slot with the same name and the
// ending _data fills a table. Each test that needs a bar builds its own Rig, so no bar state
// passes from one test or row to the next.
class TstProcessBar : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local, so that the directory exists until the last test has run; it
    // is removed with the test object.
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this once before the first test, so the settings are prepared before any bar
    // is built.
    void initTestCase()
    {
        SequenceTest::useFreshSettings(m_dir);
    }

    void formatsDurations_data()
    {
        // The rows fix three rules. Tenths are cut off, not rounded: 3599999 ms stays 59:59.9
        // instead of becoming 60:00.0. Minutes run on past 59 without an hours field, so 7500000
        // ms is 125:00.0. Negative durations show as zero.
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00.0";
        QTest::newRow("99 ms") << qint64(99) << "00:00.0";
        QTest::newRow("100 ms") << qint64(100) << "00:00.1";
        QTest::newRow("61.234 s") << qint64(61234) << "01:01.2";
        QTest::newRow("hour less 1 ms") << qint64(3599999) << "59:59.9";
        QTest::newRow("125 min") << qint64(7500000) << "125:00.0";
        QTest::newRow("negative") << qint64(-5) << "00:00.0";
    }
    void formatsDurations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ProcessBar::formatMsDuration(ms), text);
    }

    void progressFollowsPacketsAndTimeAndNeverGoesBack()
    {
        // The bar shows the larger of two shares, packets sent and expected time passed, on a
        // scale that stops at 99 until the job's end is reported. With 50 of 100 packets, 10 % of
        // the time gives 49 from the packets; at 80 % the time leads and gives 79.
        Rig rig;
        rig.controller.setOperation(Op::Busy);
        QCOMPARE(rig.time()->text(), QStringLiteral("00:00.0"));
        rig.bar->startProgress(10000);
        rig.now += 1000; // 10 % of the expected time
        emit rig.controller.markingProgressChanged(50, 100);
        QCOMPARE(rig.progress()->value(), 49);
        rig.now += 7000; // 80 %
        emit rig.controller.markingProgressChanged(50, 100);
        QCOMPARE(rig.progress()->value(), 79);
        emit rig.controller.markingProgressChanged(10, 100); // fewer packets: never lower
        QCOMPARE(rig.progress()->value(), 79);
        // All packets sent is not yet the end of the job, so the value halts at 99. Only
        // markingFinished brings 100.
        emit rig.controller.markingProgressChanged(100, 100);
        QCOMPARE(rig.progress()->value(), 99);
        // The clock has now moved 1000 + 7000 + 1234 = 9234 ms since the start, which the finish
        // label cuts to 00:09.2.
        rig.now += 1234;
        emit rig.controller.markingFinished();
        QCOMPARE(rig.progress()->value(), 100);
        QCOMPARE(rig.time()->text(), QStringLiteral("00:09.2 / 完成"));
    }

    void elapsedTimeTicksWithTheInjectedClock()
    {
        Rig rig;
        // The elapsed time counts from here. Starting the progress later does not restart it,
        // which is why the label below reads 1.5 s although the clock stands still after
        // startProgress.
        rig.bar->setPreparing(true);
        QCOMPARE(rig.progress()->maximum(), 0); // busy indicator
        rig.now += 1500;
        rig.bar->setPreparing(false);
        // An expected time of zero is raised to 1 ms, which avoids a division by zero. The 1500 ms
        // already passed are far beyond that, so the value is at its limit of 99 at once.
        rig.bar->startProgress(0); // at least 1 ms expected
        QCOMPARE(rig.progress()->value(), 99);
        // The label is refreshed by a timer, so the text may need a turn of the event loop to
        // appear.
        QTRY_COMPARE(rig.time()->text(), QStringLiteral("00:01.5"));
        rig.controller.setOperation(Op::Busy);
        // Going from Busy to Idle stops the clock. If it still ran, the extra 60000 ms would turn
        // the label into 01:01.5 during the wait.
        rig.controller.setOperation(Op::Idle);
        rig.now += 60000;
        QTest::qWait(250); // ticks after the clock stopped change nothing
        QCOMPARE(rig.time()->text(), QStringLiteral("00:01.5"));
    }

    void enablingFollowsLinkAndDocument_data()
    {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("objects");
        QTest::addColumn<bool>("redGuide");
        QTest::addColumn<QString>("enabled"); // start, red light, loop, select, border, abort
        // Start and the red light need a connected link and at least one object; the three boxes
        // need only the link and an idle card.
        QTest::newRow("connected idle empty") << int(Conn::Connected) << int(Op::Idle) << false << false << "001111";
        QTest::newRow("connected idle objects") << int(Conn::Connected) << int(Op::Idle) << true << false << "111111";
        // During a red light preview start stays enabled, so a job can be requested straight from
        // the preview, while the red light button and the boxes are locked.
        QTest::newRow("busy red light objects") << int(Conn::Connected) << int(Op::Busy) << true << true << "100001";
        QTest::newRow("busy objects") << int(Conn::Connected) << int(Op::Busy) << true << false << "000001";
        // Idle without a card there is nothing to abort.
        QTest::newRow("disconnected") << int(Conn::Disconnected) << int(Op::Idle) << true << false << "000000";
        QTest::newRow("error") << int(Conn::Error) << int(Op::Idle) << true << true << "000000";
        // Abort is enabled while connected or while busy, whichever holds. A running job can thus
        // still be aborted after the link is gone.
        QTest::newRow("link lost while busy") << int(Conn::Disconnected) << int(Op::Busy) << true << false << "000001";
    }
    void enablingFollowsLinkAndDocument()
    {
        QFETCH(int, connection);
        QFETCH(int, operation);
        QFETCH(bool, objects);
        QFETCH(bool, redGuide);
        QFETCH(QString, enabled);
        Rig rig;
        if (objects)
            rig.addObject();
        rig.bar->setRedGuideMode(redGuide);
        rig.controller.setOperation(Op(operation));
        rig.controller.setConnection(Conn(connection));
        QCOMPARE(rig.enabled(), enabled);
    }

    void withoutControllerNothingIsEnabled()
    {
        // The object is there so that the missing controller is the only thing that can keep start
        // and the red light off.
        Rig rig;
        rig.addObject();
        rig.bar->setController(nullptr);
        QCOMPARE(rig.enabled(), QStringLiteral("000000"));
        rig.controller.setConnection(Conn::Connected); // no longer followed
        QCOMPARE(rig.enabled(), QStringLiteral("000000"));
    }

    // The abort button follows the link: idle without a card it is off, and
    // it comes on with the card.
    void abortButtonFollowsTheLink()
    {
        Rig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QSignalSpy abort(rig.bar, &ProcessBar::abortMarkRequested);
        // This is the tool button the toolbar made for the action. Clicking it, rather than
        // triggering the action, shows that the enabled state reaches what the operator presses.
        QWidget* button = rig.bar->widgetForAction(rig.action("abortAction"));
        QVERIFY(button);
        rig.controller.setConnection(Conn::Disconnected);
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(abort.count(), 0);
        rig.controller.setConnection(Conn::Connected);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(abort.count(), 1);
    }

    void documentChangesReapplyTheRule()
    {
        Rig rig;
        rig.controller.setConnection(Conn::Connected);
        // Only the first two digits, start and red light, are compared, because the document's
        // content affects just these.
        QCOMPARE(rig.enabled().left(2), QStringLiteral("00"));
        rig.addObject();
        QCOMPARE(rig.enabled().left(2), QStringLiteral("11"));
        rig.document.reset();
        QCOMPARE(rig.enabled().left(2), QStringLiteral("00"));
    }

    void f2EmitsOnlyWhileStartIsEnabled()
    {
        Rig rig;
        rig.window.show();
        // Shortcuts are delivered only to a window that is shown, so without this wait the zero
        // counts below could pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QSignalSpy start(rig.bar, &ProcessBar::startMarkRequested);
        QSignalSpy red(rig.bar, &ProcessBar::redGuideRequested);
        rig.controller.setConnection(Conn::Connected);
        QVERIFY(!rig.action("startAction")->isEnabled());
        // F2 belongs to start and F1 to the red light. With an empty document both actions are
        // disabled and their shortcuts must emit nothing; after an object is added the same keys
        // emit once each.
        QTest::keyClick(&rig.window, Qt::Key_F2);
        QTest::keyClick(&rig.window, Qt::Key_F1);
        QCOMPARE(start.count(), 0);
        QCOMPARE(red.count(), 0);
        rig.addObject();
        QTest::keyClick(&rig.window, Qt::Key_F2);
        QTest::keyClick(&rig.window, Qt::Key_F1);
        QCOMPARE(start.count(), 1);
        QCOMPARE(red.count(), 1);
    }

    void redLightModeSurvivesTheJobEnd()
    {
        // While the red light mode is on, the bar ignores preparing, progress and the job's end,
        // and keeps its own two texts. Leaving the mode gives the idle look, not a finished job.
        Rig rig;
        rig.bar->setRedGuideMode(true);
        QCOMPARE(rig.progress()->format(), QStringLiteral("红光预览"));
        rig.bar->setPreparing(true); // ignored in red light
        rig.bar->startProgress(500);
        emit rig.controller.markingFinished();
        QCOMPARE(rig.progress()->format(), QStringLiteral("红光预览"));
        QCOMPARE(rig.time()->text(), QStringLiteral("循环中..."));
        rig.bar->setRedGuideMode(false);
        QCOMPARE(rig.progress()->format(), QStringLiteral("%p%"));
        QCOMPARE(rig.time()->text(), QStringLiteral("--:--.-"));
    }

    void coordinatorDrivesTheBarThroughAJob()
    {
        Rig rig;
        rig.addObject();
        Session session(rig);
        MarkCoordinator& coordinator = session.coordinator;
        // The start request alone puts the bar into its preparing state. The controller's build
        // signal then carries the expected time, 4000 ms, and the packet total, 100, and switches
        // the bar to percentages.
        QVERIFY(session.start());
        QCOMPARE(rig.progress()->maximum(), 0); // preparing
        QCOMPARE(rig.progress()->format(), QStringLiteral("准备中..."));
        QCOMPARE(rig.time()->text(), QStringLiteral("00:00.0"));
        emit rig.controller.markingBuildFinished(4000, 100);
        QCOMPARE(rig.progress()->maximum(), 100);
        QCOMPARE(rig.progress()->format(), QStringLiteral("%p%"));
        rig.now += 2000;
        emit rig.controller.markingProgressChanged(50, 100);
        QCOMPARE(rig.progress()->value(), 49);
        rig.now += 1000;
        rig.controller.finishJob();
        QCOMPARE(coordinator.state(), MarkCoordinator::State::Idle);
        QCOMPARE(rig.progress()->value(), 100); // kept after the coordinator released its locks
        QVERIFY(rig.time()->text().endsWith(QStringLiteral(" / 完成")));
    }

    // The card reports Idle just before the job's end: the finish label
    // shows the time the job took, not the build's estimate.
    void finishLabelShowsTheElapsedTime()
    {
        Rig rig;
        rig.addObject();
        Session session(rig);
        QVERIFY(session.start());
        // The estimate is far below the 9300 ms the job runs, so a label built from the estimate
        // would read 00:00.2 and be caught.
        emit rig.controller.markingBuildFinished(200, 100);
        rig.now += 9300;
        rig.controller.finishJob();
        QCOMPARE(rig.time()->text(), QStringLiteral("00:09.3 / 完成"));
        QCOMPARE(rig.progress()->value(), 100);
    }

    // A build held back by the card's flow control runs as long as the job:
    // from the first packets the card takes the bar shows the marking, by the
    // clock against the job's estimate (a loop round has its first round's)
    // until the build's total is known.
    void heldBackBuildShowsTheMarkingFromItsFirstPackets_data()
    {
        QTest::addColumn<bool>("loopRound");
        QTest::addColumn<QString>("estimate"); // when the build reports its time: none, before or after the first packets
        QTest::addColumn<int>("value");
        // Without an estimate or a packet total there is nothing to measure against, so the value
        // stays 0. In the other rows 2000 of 4000 ms have passed, which gives 49.
        QTest::newRow("a single job, no estimate yet") << false << "none" << 0;
        QTest::newRow("a single job, estimated before its first packets") << false << "before" << 49;
        QTest::newRow("a single job, estimated after its first packets") << false << "after" << 49;
        QTest::newRow("a loop's second round") << true << "none" << 49;
    }
    void heldBackBuildShowsTheMarkingFromItsFirstPackets()
    {
        QFETCH(bool, loopRound);
        QFETCH(QString, estimate);
        QFETCH(int, value);
        Rig rig;
        rig.addObject();
        Session session(rig);
        QVERIFY(session.start(loopRound));
        if (loopRound) {
            // Plays the loop's whole first round. The coordinator starts the second by itself
            // through the event loop, hence the wait for the session count; the first round's 4000
            // ms stay as the estimate for the next.
            emit rig.controller.markingBuildFinished(4000, 100);
            rig.now += 4000;
            rig.controller.finishJob();
            QTRY_COMPARE(session.sessions, quint64(2));
        }
        QCOMPARE(rig.progress()->format(), QStringLiteral("准备中..."));
        rig.now += 2000;
        emit rig.controller.markingProgressChanged(0, 0); // nothing taken yet
        QCOMPARE(rig.progress()->format(), QStringLiteral("准备中..."));
        if (estimate == QLatin1String("before")) {
            emit rig.controller.markingTimeEstimated(4000);
            QCOMPARE(rig.progress()->format(), QStringLiteral("准备中..."));
        }
        // A total of 0 means that the total is not known yet. Packets above zero are enough to
        // leave the preparing look, but they give no share, so only the clock moves the value.
        emit rig.controller.markingProgressChanged(3000, 0);
        QCOMPARE(rig.progress()->format(), QStringLiteral("%p%"));
        QCOMPARE(rig.progress()->maximum(), 100);
        if (estimate == QLatin1String("after")) {
            QCOMPARE(rig.progress()->value(), 0);
            emit rig.controller.markingTimeEstimated(4000);
        }
        QCOMPARE(rig.progress()->value(), value);
        // In the loop row this also shows that the clock restarts with each round: counted from
        // the first round it would read 00:06.0.
        QCOMPARE(rig.time()->text(), QStringLiteral("00:02.0"));
        // The bar already shows marking while the coordinator still builds; the two change at
        // different moments, and the coordinator follows only at the build's end.
        QCOMPARE(session.coordinator.state(), MarkCoordinator::State::Building);
        // The build's end gives the total; the bar goes on from there.
        emit rig.controller.markingBuildFinished(4000, 100000);
        rig.now += 1000;
        emit rig.controller.markingProgressChanged(60000, 100000);
        // 3000 of 4000 ms is 75 % and gives 74, ahead of the 60 % of the packets.
        QCOMPARE(rig.progress()->value(), 74);
        QCOMPARE(session.coordinator.state(), MarkCoordinator::State::Marking);
        // A late estimate (the build has ended) changes nothing.
        emit rig.controller.markingTimeEstimated(100);
        // Had the estimate of 100 ms been taken over, the 3000 ms already run would have pushed
        // the value to 99.
        QCOMPARE(rig.progress()->value(), 74);
    }

    // The abort button mid-job, as the window wires it: the bar says the job
    // was aborted, keeps how far it got and the time it ran, and stays so
    // (no ticking clock, no late end report) until the next start.
    void abortShowsHowFarTheJobGotAndItsTime_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("time");
        QTest::newRow("while preparing") << "preparing" << 0 << "已中止" << "00:01.5 / 已中止";
        // The time is read at the abort, 2000 + 500 ms, but the value stays at the 49 last shown;
        // worked out anew for 2500 of 4000 ms it would be 61.
        QTest::newRow("while marking") << "marking" << 49 << "已中止" << "00:02.5 / 已中止";
        // Value and time belong to the round that was aborted, so nothing of the finished first
        // round remains: 700 ms since its start and no progress.
        QTest::newRow("a loop's second round") << "loop" << 0 << "已中止" << "00:00.7 / 已中止";
        // A preview is no job: the bar goes back to its idle look.
        QTest::newRow("red-light preview") << "red" << 0 << "%p%" << "--:--.-";
    }
    void abortShowsHowFarTheJobGotAndItsTime()
    {
        QFETCH(QString, stage);
        QFETCH(int, value);
        QFETCH(QString, format);
        QFETCH(QString, time);
        Rig rig;
        rig.addObject();
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        Session session(rig);
        connect(rig.bar, &ProcessBar::abortMarkRequested, &session.coordinator,
                &MarkCoordinator::requestAbortAndPark);
        QVERIFY(session.start(stage == QLatin1String("loop"), stage == QLatin1String("red")));
        if (stage == QLatin1String("preparing") || stage == QLatin1String("red")) {
            rig.now += 1500;
        } else if (stage == QLatin1String("marking")) {
            emit rig.controller.markingBuildFinished(4000, 100);
            rig.now += 2000;
            emit rig.controller.markingProgressChanged(50, 100);
            QCOMPARE(rig.progress()->value(), 49);
            rig.now += 500;
        } else {
            emit rig.controller.markingBuildFinished(4000, 100);
            rig.now += 4000;
            rig.controller.finishJob();
            // The clock may move on only once the second round has begun. Added earlier, the 700
            // ms would fall before the round's start and be missing from its time.
            QTRY_COMPARE(session.sessions, quint64(2));
            rig.now += 700;
        }
        QTest::mouseClick(rig.bar->widgetForAction(rig.action("abortAction")), Qt::LeftButton);
        QCOMPARE(session.coordinator.lastFinishReason(), MarkCoordinator::FinishReason::Aborted);
        // A failed comparison returns from the lambda only, not from the test. That is why the
        // test asks for a failure itself after the second call, before it goes on to the next job.
        const auto shows = [&] {
            QCOMPARE(rig.progress()->maximum(), 100);
            QCOMPARE(rig.progress()->value(), value);
            QCOMPARE(rig.progress()->format(), format);
            QCOMPARE(rig.time()->text(), time);
        };
        shows();
        if (stage == QLatin1String("red"))
            return;
        // The clock stands, and the card's late report of the job's end
        // does not turn it into a finished one.
        for (const QTimer* timer : rig.bar->findChildren<QTimer*>())
            QVERIFY(!timer->isActive());
        // A clock still running would now show three seconds more than the row expects.
        rig.now += 3000;
        emit rig.controller.markingFinished();
        shows();
        if (QTest::currentTestFailed())
            return;
        // The next job starts from a clean bar (once the coordinator takes
        // starts again, a moment after an abort).
        QVERIFY(QTest::qWaitFor([&] { return session.start(); }));
        // The preparing look has to replace the aborted text and time completely, and the value
        // has to be back at 0 once the build ends, whatever the aborted job had reached.
        QCOMPARE(rig.progress()->format(), QStringLiteral("准备中..."));
        QCOMPARE(rig.time()->text(), QStringLiteral("00:00.0"));
        emit rig.controller.markingBuildFinished(4000, 100);
        QCOMPARE(rig.progress()->format(), QStringLiteral("%p%"));
        QCOMPARE(rig.progress()->value(), 0);
    }

    // The bar's labels show their whole text in both languages and every
    // state, and no control hides behind the bar's extension button, in a
    // window as wide as the operator's screen, as it opens there and at the
    // window's narrowest.
    void labelsFitTheirTextsInEveryState_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        // Three widths, two languages and six states make 36 rows, each with its own window.
        for (const int width : {1366, 1256, 1024}) {
            for (const char* language : {"zh_CN", "en_US"}) {
                for (const char* state : {"idle", "preparing", "marking", "finished", "aborted", "red light"})
                    QTest::addRow("%d, %s, %s", width, language, state)
                        << QString::fromLatin1(language) << QString::fromLatin1(state) << width;
            }
        }
    }
    void labelsFitTheirTextsInEveryState()
    {
        QFETCH(QString, language);
        QFETCH(QString, state);
        QFETCH(int, width);
        // Declared before the rig, so the language is in place while the bar builds its texts and
        // stays until the bar is gone.
        const LanguageTexts shownIn(language);
        QVERIFY(shownIn.ready());
        Rig rig;
        rig.addObject();
        Session session(rig);
        connect(rig.bar, &ProcessBar::abortMarkRequested, &session.coordinator,
                &MarkCoordinator::requestAbortAndPark);
        rig.window.resize(width, 200);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        if (state != QLatin1String("idle")) {
            QVERIFY(session.start(false, state == QLatin1String("red light")));
            // Gives the labels realistic digits to fit. A finished job ends at 6400 + 100 + 60000
            // = 66500 ms, so its label has minutes and seconds as well as the finish text.
            rig.now += 6400;
        }
        if (state == QLatin1String("marking") || state == QLatin1String("finished")) {
            emit rig.controller.markingBuildFinished(8000, 100);
            rig.now += 100;
            emit rig.controller.markingProgressChanged(50, 100);
        }
        if (state == QLatin1String("finished")) {
            rig.now += 60000;
            rig.controller.finishJob();
        } else if (state == QLatin1String("aborted")) {
            QTest::mouseClick(rig.bar->widgetForAction(rig.action("abortAction")), Qt::LeftButton);
        }
        // Lets pending layout and text changes take effect, since the label sizes below are
        // measured once without retrying.
        QCoreApplication::processEvents();
        QLabel* area = rig.bar->findChild<QLabel*>(QStringLiteral("areaLabel"));
        for (QLabel* label : {rig.time(), area}) {
            QVERIFY(label->isVisible());
            // Line breaks count: a stacked label has two lines.
            const QSize need = label->fontMetrics().size(0, label->text());
            QVERIFY2(need.width() <= label->contentsRect().width() && need.height() <= label->contentsRect().height(),
                     qPrintable(QStringLiteral("%1 \"%2\": %3x%4 px in %5x%6").arg(label->objectName(), label->text())
                                    .arg(need.width()).arg(need.height()).arg(label->contentsRect().width())
                                    .arg(label->contentsRect().height())));
        }
        QTRY_COMPARE(rig.hiddenControls(), QStringList());
        QProgressBar* bar = rig.progress();
        QFont barFont = bar->font();
        // The red light text is measured in bold and all others in normal weight, whatever weight
        // the widget's own font reports. Bold text is usually wider, so measuring it in normal
        // weight could miss a cut-off.
        barFont.setBold(state == QLatin1String("red light"));
        // The text here is the format with its placeholder filled in, so the width is that of the
        // drawn percentage and not of the raw %p%.
        const int need = QFontMetrics(barFont).horizontalAdvance(bar->text());
        QVERIFY2(need <= bar->contentsRect().width(),
                 qPrintable(QStringLiteral("progress \"%1\": %2 px in %3").arg(bar->text()).arg(need)
                                .arg(bar->contentsRect().width())));
    }

    // Narrowed and widened again, the bar gives the progress bar its 200 px
    // and the time label its place beside it once more.
    void widenedBarPutsTheTimeBesideTheProgress()
    {
        const LanguageTexts shownIn(QStringLiteral("en_US"));
        QVERIFY(shownIn.ready());
        Rig rig;
        rig.window.resize(1600, 200);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        // Beside means that the label starts further right than the progress bar and less than 18
        // px below its top. A label moved underneath fails this.
        const auto beside = [&rig] {
            return rig.time()->mapTo(rig.bar, QPoint(0, 0)).x() > rig.progress()->mapTo(rig.bar, QPoint(0, 0)).x()
                   && rig.time()->mapTo(rig.bar, QPoint(0, 0)).y() < rig.progress()->mapTo(rig.bar, QPoint(0, 0)).y() + 18;
        };
        QTRY_VERIFY(beside());
        QCOMPARE(rig.progress()->width(), 200);
        rig.window.resize(1256, 200);
        // The layout reacts to a resize through the event loop, so each arrangement is awaited. At
        // 1256 px the time label has to leave its place, yet no control may be hidden.
        QTRY_VERIFY(!beside());
        QTRY_COMPARE(rig.hiddenControls(), QStringList());
        rig.window.resize(1600, 200);
        QTRY_VERIFY(beside());
        QTRY_COMPARE(rig.progress()->width(), 200);
        QTRY_COMPARE(rig.hiddenControls(), QStringList());
    }

    void markAreaLabelRoundsTheSizes()
    {
        // The bar exists before the sizes change, so the label has to follow the settings and not
        // just read them once. 109.6 becomes 110, which cutting off the decimals would make 109,
        // and 110.4 also becomes 110, which rounding up would make 111.
        Rig rig;
        AppSettings::instance()->setMarkAreaWidth(110.4);
        AppSettings::instance()->setMarkAreaHeight(109.6);
        QCOMPARE(rig.bar->findChild<QLabel*>(QStringLiteral("areaLabel"))->text(),
                 QStringLiteral("加工范围：110 × 110 mm"));
    }
};

// Supplies a main function with the QApplication that widgets need. The include after it is
// required because the Q_OBJECT class is defined in a source file, so its generated code has to be
// compiled in here.
QTEST_MAIN(TstProcessBar)
#include "tst_processbar.moc"
