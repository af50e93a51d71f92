/*
 * Runs numbered mark jobs end to end: a coordinator drives the real TCP controller against a card
 * simulator on loopback, and the tests compare the text a job takes, the text shown afterwards and
 * the numbering state. The link is built and connected first, then the document and numbering,
 * then the session that joins them. Jobs run one after another, waiting until the coordinator can
 * start again. One test checks the sequence for several setups and directions; the other aborts a
 * job midway and follows serial and task numbers through the rollback.
 */
#include "cardsimthread.h"
#include "common/coordinatorsession.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numberingtesthelpers.h"
#include "objects/marktext.h"
#include "sequence/sequencetesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The real TCP controller linked to a fast card simulator on loopback, with
// fresh settings and no number sources but "local".
struct CardLink
{
    CardLink()
        : sim([] {
            CardSimConfig config;
            // Port 0 lets the system pick a free port, so parallel runs do not collide; connect()
            // therefore asks the simulator for its port after start().
            config.port = 0;
            config.packetsPerSecond = 100000;
            return config;
        }())
    {
        SequenceTest::useFreshSettings(dir);
        NumberingTest::resetNumbering();
    }

    bool connect()
    {
        if (!sim.start())
            return false;
        tcp.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        // Waits up to 5 s for two conditions, since being connected does not yet mean that the
        // worker has set freeNodesKnown. Returns false on timeout.
        return QTest::qWaitFor(
            [&] {
                return tcp.connectionState() == MarkController::ConnectionState::Connected
                    && tcp.worker()->freeNodesKnown.load();
            },
            5000);
    }

    QTemporaryDir dir;
    CardSimThread sim;
    TcpMarkController tcp;
};

// A coordinator over the document and link with numbering on.
struct NumberedSession : CoordinatorSession
{
    NumberedSession(MarkDocument* doc, TcpMarkController* tcp, NumberingController* numbering)
        : CoordinatorSession(doc, tcp)
    {
        coordinator.setNumberingController(numbering);
        coordinator.setNumberingEnabled(true);
    }
};

} // namespace

// Numbered jobs through the real TCP controller on the card simulator: each
// job marks its own serial, and an aborted job gives back only its own round.
class TstMarkCoordinatorCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }

    // What each of three jobs in a row marks, whichever way the serial was set
    // up: never a value twice, and between jobs the text shows what the next
    // job marks.
    void threeJobsMarkThreeSerials_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("textBefore");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("step");
        QTest::newRow("after a load") << "load" << QString() << qint64(42) << qint64(1);
        // The negative step gives the serials 3, 2 and 1; after the last job the text shows 0 and
        // the counter stands at -1.
        QTest::newRow("counting down after a load") << "load" << QString() << qint64(3) << qint64(-1);
        QTest::newRow("switched on, text not yet a serial") << "set" << "A" << qint64(42) << qint64(1);
        QTest::newRow("switched on, text already the start") << "set" << "SN-0042" << qint64(42) << qint64(1);
        QTest::newRow("switched on, step five") << "set" << "SN-0042" << qint64(42) << qint64(5);
        QTest::newRow("reset right after a load") << "reset" << QString() << qint64(42) << qint64(1);
    }

    void threeJobsMarkThreeSerials()
    {
        QFETCH(QString, setup);
        QFETCH(QString, textBefore);
        QFETCH(qint64, start);
        QFETCH(qint64, step);
        CardLink link;
        QVERIFY(link.connect());
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20));
        const quint64 textId = NumberingTest::addText(
            doc, NumberingTest::numbered(QStringLiteral("local"), start, step, QStringLiteral("SN-{n:04d}")));
        NumberingTest::text(doc, textId)->setText(textBefore);
        NumberingController numbering;
        // In the "set" rows no sync runs here, so the text keeps its old value until the session
        // is in charge; the first job must still mark SN-0042 even when the text was "A".
        if (setup != QLatin1String("set"))
            numbering.syncTextsAfterLoad(&doc);
        if (setup == QLatin1String("reset"))
            numbering.resetOne(&doc, textId);
        auto shown = [&] { return NumberingTest::text(doc, textId)->text(); };
        // Pads to four digits as the {n:04d} format does: start 42, step 5 and k 2 give SN-0052.
        auto serial = [&](int k) { return QStringLiteral("SN-%1").arg(start + k * step, 4, 10, QLatin1Char('0')); };

        // The job's data are taken before this signal; connected ahead of the
        // coordinator, the slot sees the text the job marks.
        QStringList marked;
        connect(&link.tcp, &MarkController::markingDataCollected, this, [&] { marked << shown(); });
        NumberedSession session(&doc, &link.tcp, &numbering);
        MarkCoordinator& coordinator = session.coordinator;
        QSignalSpy finished(&coordinator, &MarkCoordinator::sessionFinished);

        QStringList shownAfter;
        QList<qint64> counterAfter;
        for (int job = 1; job <= 3; ++job) {
            QVERIFY(QTest::qWaitFor([&] { return coordinator.canStartNextSession(); }, 5000));
            QVERIFY(coordinator.requestStart(MarkOptions(), TaskOrigin::User, false));
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), job, 10000);
            QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(),
                     MarkCoordinator::FinishReason::Completed);
            shownAfter << shown();
            counterAfter << NumberingTest::configOf(doc, textId).currentValue;
        }
        QCOMPARE(marked, (QStringList{serial(0), serial(1), serial(2)}));
        QCOMPARE(shownAfter, (QStringList{serial(1), serial(2), serial(3)}));
        // The counter runs one step ahead of the shown text: with start 42 and step 1, after the
        // first job the text is SN-0043 and the counter 44.
        QCOMPARE(counterAfter, (QList<qint64>{start + 2 * step, start + 3 * step, start + 4 * step}));
    }

    void abortedJobRollsBackOnlyItsOwnRound()
    {
        CardLink link;
        QVERIFY(link.connect());
        CardSimThread& sim = link.sim;
        TcpMarkController& tcp = link.tcp;
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20)); // 8000 packets, 80 ms on the card
        NumberingConfig numbered;
        numbered.enabled = true;
        numbered.format = QStringLiteral("{n}");
        auto text = std::make_unique<MarkText>();
        text->setNumberingConfig(numbered);
        const quint64 textId = doc.addObject(std::move(text));
        NumberingController numbering;
        numbering.syncTextsAfterLoad(&doc);
        auto shown = [&] { return static_cast<MarkText*>(doc.findById(textId))->text(); };

        NumberedSession session(&doc, &tcp, &numbering);
        MarkCoordinator& coordinator = session.coordinator;
        QStringList log;
        connect(&coordinator, &MarkCoordinator::debugLogMessage, this, [&](const QString& l) { log << l; });
        QSignalSpy finished(&coordinator, &MarkCoordinator::sessionFinished);

        QStringList marked;
        // Reports failure as a bool because a QVERIFY in here would leave just the lambda, not the
        // test. It also waits for the abort guard to clear, which matters for the job that follows
        // the abort.
        auto startJob = [&] {
            if (!QTest::qWaitFor([&] { return coordinator.canStartNextSession() && !coordinator.abortGuardActive(); },
                                 5000))
                return false;
            marked << shown(); // the job takes the text as it stands at its start
            return coordinator.requestStart(MarkOptions(), TaskOrigin::User, false);
        };
        for (int job = 1; job <= 3; ++job) {
            QVERIFY(startJob());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), job, 10000);
            QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(),
                     MarkCoordinator::FinishReason::Completed);
        }
        QCOMPARE(marked, (QStringList{"001", "002", "003"}));
        QCOMPARE(tcp.worker()->executedTaskNo.load(), quint64(3));

        // The fourth job runs slowly enough to be aborted midway.
        sim.simulator()->setPacketsPerSecond(2000);
        QVERIFY(startJob());
        QTRY_COMPARE_WITH_TIMEOUT(tcp.worker()->dispatchedTaskNo.load(), quint64(4), 5000);
        QTRY_VERIFY(coordinator.state() == MarkCoordinator::State::Marking);
        // The text has already moved on to the next serial while job 4 marks 004, so an abort has
        // one step to undo.
        QCOMPARE(shown(), QStringLiteral("005"));
        coordinator.requestAbortAndPark();
        // Read without waiting: the session must have finished inside the abort call, or last()
        // would still be the Completed entry of job 3.
        QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(), MarkCoordinator::FinishReason::Aborted);
        // The rollback may come later than the finish, so the log is polled. The counts explain
        // its size: 4 dispatched minus 3 executed leaves 1 pending, so 005 goes back to 004 while
        // 001 to 003 stay used.
        QTRY_COMPARE(log.filter(QStringLiteral("[TaskCounter] 回滚成功")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("[Coordinator] [TaskCounter] 回滚检查：dispatched=4, executed=3, pending=1")));
        QCOMPARE(shown(), QStringLiteral("004"));

        sim.simulator()->setPacketsPerSecond(100000);
        QVERIFY(startJob());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 5, 10000);
        QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(), MarkCoordinator::FinishReason::Completed);
        QCOMPARE(marked.last(), QStringLiteral("004"));
        // Task numbers are not given back with the serial: the repeat of 004 runs as task 5.
        QCOMPARE(tcp.worker()->executedTaskNo.load(), quint64(5));
    }
};

QTEST_MAIN(TstMarkCoordinatorCard)
#include "tst_markcoordinatorcard.moc"
