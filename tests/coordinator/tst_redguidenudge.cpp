/*
 * Feeds key events straight into a red guide nudge controller and watches how it turns them into
 * preview restarts. An arrow press adds a step to a pending matrix and starts a short delay; when
 * that runs out, a restart request carries the collected offset and the matrix returns to
 * identity. If a session is running, it is aborted first and the request waits a further delay.
 * The tests follow the offset between matrix, request and applied total, and check the timing
 * against a clock started with the preview. The coordinator is real, the mark controller a fake.
 */
#include "common/fakemarkcontroller.h"
#include "common/testobjects.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/redguidenudgecontroller.h"
#include "document/markdocument.h"
#include "settings/appsettings.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

struct Nudge
{
    Nudge()
    {
        auto o = std::make_unique<TestObject>();
        o->setPath(TestObject::rect(0, 0, 5, 5));
        doc.addObject(std::move(o));
        coordinator = std::make_unique<MarkCoordinator>(&doc, &fake, nullptr, nullptr, &lastOptions, &loopActive,
                                                        &loopAborted, &counter, nullptr);
        nudge = std::make_unique<RedGuideNudgeController>(coordinator.get());
        QObject::connect(nudge.get(), &RedGuideNudgeController::matrixChanged, [this](const QTransform& t) {
            if (!t.isIdentity())
                nudges << clock.elapsed();
        });
        nudge->setEnabled(true);
        MarkOptions preview;
        preview.loop = true;
        preview.redGuide = true;
        preview.docTransform = QTransform::fromTranslate(9, 9);
        nudge->beginPreview(preview);
        clock.start();
    }
    // Calls the filter directly, so no window or focus is needed. True means the key was consumed,
    // false that it goes on to its target.
    bool key(QEvent::Type type, int key, bool autoRepeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
        QObject target;
        return nudge->eventFilter(&target, &e);
    }
    QTimer* timer(const char* name) const { return nudge->findChild<QTimer*>(QLatin1String(name)); }

    // The order matters for destruction: the nudge controller goes first, then the coordinator,
    // and after them the document, the fake and the flags whose addresses the coordinator was
    // given.
    MarkDocument doc;
    FakeMarkController fake;
    MarkOptions lastOptions;
    bool loopActive = false;
    bool loopAborted = false;
    quint64 counter = 0;
    std::unique_ptr<MarkCoordinator> coordinator;
    std::unique_ptr<RedGuideNudgeController> nudge;
    QElapsedTimer clock;
    QList<qint64> nudges; // elapsed ms of every non-identity matrix report
};

} // namespace

class TstRedGuideNudge : public QObject
{
    Q_OBJECT

private slots:
    // The expected offsets below, such as 0.1 and 0.3, are multiples of this step.
    void initTestCase() { AppSettings::instance()->setRedGuideNudgeStepMM(0.1); }

    void disabledOrWithoutPreviewPassesKeysOn_data()
    {
        QTest::addColumn<bool>("disable");
        QTest::newRow("disabled") << true;
        QTest::newRow("no preview") << false;
    }
    void disabledOrWithoutPreviewPassesKeysOn()
    {
        QFETCH(bool, disable);
        Nudge n;
        if (disable)
            n.nudge->setEnabled(false);
        else
            n.nudge->endPreview();
        QVERIFY(!n.key(QEvent::KeyPress, Qt::Key_Right));
        QVERIFY(n.nudges.isEmpty());
        QVERIFY(n.nudge->matrix().isIdentity());
    }

    void otherKeysAndAutoRepeat()
    {
        Nudge n;
        QVERIFY(!n.key(QEvent::KeyPress, Qt::Key_A));
        // The system's own repeat of an arrow is consumed yet moves nothing, since the controller
        // repeats with its own timer.
        QVERIFY(n.key(QEvent::KeyPress, Qt::Key_Right, true));
        QVERIFY(n.nudges.isEmpty());
    }

    void holdingAKeyRepeatsAndRestarts()
    {
        Nudge n;
        QSignalSpy restart(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested);
        // Timeline from the press: one step at once, the restart after 200 ms, the first repeat
        // after 300 ms, then further repeats at kRepeatIntervalMs until the release.
        QVERIFY(n.key(QEvent::KeyPress, Qt::Key_Right));
        QCOMPARE(n.nudges.size(), 1);
        QCOMPARE(n.nudge->matrix(), QTransform::fromTranslate(0.1, 0));
        QCOMPARE(n.timer("repeatTimer")->interval(), RedGuideNudgeController::kRepeatDelayMs);
        QVERIFY(n.timer("repeatTimer")->isActive());
        QCOMPARE(n.timer("restartTimer")->interval(), RedGuideNudgeController::kRestartDelayMs);

        QTRY_COMPARE(restart.count(), 1);
        QVERIFY(n.clock.elapsed() >= 200);
        const MarkOptions opts = restart.at(0).at(0).value<MarkOptions>();
        QVERIFY(opts.redGuide && opts.loop);
        // Carries the step alone, not the 9, 9 the preview began with; the absolute position is in
        // appliedOffset().
        QCOMPARE(opts.docTransform, QTransform::fromTranslate(0.1, 0));
        QVERIFY(n.nudge->matrix().isIdentity());
        QCOMPARE(n.nudges.size(), 1); // no repeat before 300 ms

        QTRY_VERIFY(n.nudges.size() >= 3);
        QVERIFY(n.nudges.at(1) >= 300);
        QCOMPARE(n.timer("repeatTimer")->interval(), RedGuideNudgeController::kRepeatIntervalMs);
        QVERIFY(n.key(QEvent::KeyRelease, Qt::Key_Right));
        QVERIFY(!n.timer("repeatTimer")->isActive());
    }

    void oppositeNudgesCancel()
    {
        Nudge n;
        QSignalSpy restart(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested);
        n.key(QEvent::KeyPress, Qt::Key_Left);
        n.key(QEvent::KeyRelease, Qt::Key_Left);
        n.key(QEvent::KeyPress, Qt::Key_Right);
        n.key(QEvent::KeyRelease, Qt::Key_Right);
        // Left and Right add up to identity, so the delay runs out without a request.
        QTRY_VERIFY(!n.timer("restartTimer")->isActive());
        QCOMPARE(restart.count(), 0);
    }

    // A running preview is aborted first; the restart follows 300 ms later.
    void restartBehindAnAbort()
    {
        Nudge n;
        MarkOptions preview;
        preview.loop = true;
        preview.redGuide = true;
        n.loopActive = true;
        QVERIFY(n.coordinator->requestStart(preview, TaskOrigin::Programmatic, false));
        // Building is enough to count as running: the restart has something to abort.
        QCOMPARE(n.coordinator->state(), MarkCoordinator::State::Building);
        QSignalSpy restart(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested);
        n.key(QEvent::KeyPress, Qt::Key_Down);
        n.key(QEvent::KeyRelease, Qt::Key_Down);
        QTRY_VERIFY(n.nudge->isRestartPending());
        QVERIFY(n.clock.elapsed() >= 200);
        QCOMPARE(n.coordinator->state(), MarkCoordinator::State::Idle);
        QCOMPARE(n.fake.abortCalls, 1);
        // A nudge while pending waits in the matrix.
        n.key(QEvent::KeyPress, Qt::Key_Up);
        n.key(QEvent::KeyRelease, Qt::Key_Up);
        QTRY_COMPARE(restart.count(), 1);
        // 200 ms of delay before the abort plus 300 ms behind it.
        QVERIFY(n.clock.elapsed() >= 500);
        // The request keeps the Down step it was made for, +0.1 in y; the later Up stays behind as
        // -0.1 and is not netted against it.
        QCOMPARE(restart.at(0).at(0).value<MarkOptions>().docTransform, QTransform::fromTranslate(0, 0.1));
        QCOMPARE(n.nudge->matrix(), QTransform::fromTranslate(0, -0.1));
        QVERIFY(!n.nudge->isRestartPending());
    }

    // Presses that come while a restart waits behind the abort are not lost:
    // they make the next restart, and every step ends up applied once.
    void pressesWhileARestartWaitsFollowInTheNext()
    {
        Nudge n;
        MarkOptions preview;
        preview.loop = true;
        preview.redGuide = true;
        n.loopActive = true;
        QVERIFY(n.coordinator->requestStart(preview, TaskOrigin::Programmatic, false));
        QSignalSpy restart(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested);
        n.key(QEvent::KeyPress, Qt::Key_Down);
        n.key(QEvent::KeyRelease, Qt::Key_Down);
        QTRY_VERIFY(n.nudge->isRestartPending());
        // No events are processed in this loop, so both presses land while the first restart is
        // still pending: the requests carry 0.1 and then 0.2.
        for (int i = 0; i < 2; ++i) {
            n.key(QEvent::KeyPress, Qt::Key_Down);
            n.key(QEvent::KeyRelease, Qt::Key_Down);
        }
        QTRY_COMPARE(restart.count(), 2);
        // Multiplying pure translations adds their offsets. The sum is compared fuzzily because
        // steps of 0.1 need not add up to exactly 0.3 in binary.
        QTransform applied;
        for (const QList<QVariant>& args : std::as_const(restart))
            applied = args.at(0).value<MarkOptions>().docTransform * applied;
        QVERIFY(qFuzzyCompare(applied.dy(), 0.3));
        QCOMPARE(applied.dx(), 0.0);
        QVERIFY(n.nudge->matrix().isIdentity());
        // The preview began 9, 9 away; the restarts moved it on.
        QVERIFY(qFuzzyCompare(n.nudge->appliedOffset().y(), 9.3));
        QCOMPARE(n.nudge->appliedOffset().x(), 9.0);
    }

    // A restart the coordinator refuses gives its offset back to the
    // presses still to apply: the next restart carries both.
    void aRefusedRestartKeepsItsOffset()
    {
        Nudge n;
        QList<MarkOptions> asked;
        connect(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested, this, [&](const MarkOptions& opts) {
            asked << opts;
            if (asked.size() == 1)
                n.nudge->restartRefused(opts);
        });
        n.key(QEvent::KeyPress, Qt::Key_Right);
        n.key(QEvent::KeyRelease, Qt::Key_Right);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(n.nudge->matrix(), QTransform::fromTranslate(0.1, 0));
        QCOMPARE(n.nudge->appliedOffset(), QPointF(9, 9));
        QVERIFY(!n.timer("restartTimer")->isActive()); // no retry of its own
        n.key(QEvent::KeyPress, Qt::Key_Right);
        n.key(QEvent::KeyRelease, Qt::Key_Right);
        QTRY_COMPARE(asked.size(), 2);
        // The refused 0.1 and the new 0.1 travel together, and the applied x goes from 9 to 9.2 in
        // one go.
        QVERIFY(qFuzzyCompare(asked.at(1).docTransform.dx(), 0.2));
        QVERIFY(n.nudge->matrix().isIdentity());
        QVERIFY(qFuzzyCompare(n.nudge->appliedOffset().x(), 9.2));
    }

    void endPreviewDropsEverything()
    {
        Nudge n;
        QSignalSpy restart(n.nudge.get(), &RedGuideNudgeController::previewRestartRequested);
        QSignalSpy matrix(n.nudge.get(), &RedGuideNudgeController::matrixChanged);
        n.key(QEvent::KeyPress, Qt::Key_Right);
        // Ends while the key is still held, so both timers are running and must be stopped here.
        n.nudge->endPreview();
        QVERIFY(!n.timer("repeatTimer")->isActive());
        QVERIFY(!n.timer("restartTimer")->isActive());
        // The matrix outlives the preview until resetMatrix(). The two reports counted below are
        // the press and that reset; resetting an identity matrix reports nothing.
        QVERIFY(!n.nudge->matrix().isIdentity());
        n.nudge->resetMatrix();
        QVERIFY(n.nudge->matrix().isIdentity());
        QCOMPARE(matrix.count(), 2);
        n.nudge->resetMatrix();
        QCOMPARE(matrix.count(), 2);
        QCOMPARE(restart.count(), 0);
    }
};

QTEST_MAIN(TstRedGuideNudge)
#include "tst_redguidenudge.moc"
