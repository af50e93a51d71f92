#include "cardsimthread.h"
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

// Numbered jobs through the real TCP controller on the card simulator: an
// aborted job gives back only its own round.
class TstMarkCoordinatorCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }

    void abortedJobRollsBackOnlyItsOwnRound()
    {
        QTemporaryDir dir;
        SequenceTest::useFreshSettings(dir);
        NumberingTest::resetNumbering();
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = 100000;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        TcpMarkController tcp;
        tcp.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp.connectionState() == MarkController::ConnectionState::Connected
                                     && tcp.worker()->freeNodesKnown.load(),
                                 5000);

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

        MarkOptions last;
        bool loopActive = false;
        bool loopAborted = false;
        quint64 sessions = 0;
        QMetaObject::Connection buildConnection;
        MarkCoordinator coordinator(&doc, &tcp, nullptr, nullptr, &last, &loopActive, &loopAborted, &sessions,
                                    &buildConnection);
        coordinator.setNumberingController(&numbering);
        coordinator.setNumberingEnabled(true);
        QStringList log;
        connect(&coordinator, &MarkCoordinator::debugLogMessage, this, [&](const QString& l) { log << l; });
        QSignalSpy finished(&coordinator, &MarkCoordinator::sessionFinished);

        QStringList marked;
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
        QCOMPARE(shown(), QStringLiteral("005"));
        coordinator.requestAbortAndPark();
        QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(), MarkCoordinator::FinishReason::Aborted);
        QTRY_COMPARE(log.filter(QStringLiteral("[TaskCounter] 回滚成功")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("[Coordinator] [TaskCounter] 回滚检查：dispatched=4, executed=3, pending=1")));
        QCOMPARE(shown(), QStringLiteral("004"));

        sim.simulator()->setPacketsPerSecond(100000);
        QVERIFY(startJob());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 5, 10000);
        QCOMPARE(finished.last().at(3).value<MarkCoordinator::FinishReason>(), MarkCoordinator::FinishReason::Completed);
        QCOMPARE(marked.last(), QStringLiteral("004"));
        QCOMPARE(tcp.worker()->executedTaskNo.load(), quint64(5));
    }
};

QTEST_MAIN(TstMarkCoordinatorCard)
#include "tst_markcoordinatorcard.moc"
