// Aborts around the card's end driven by a client on the RPC line against the
// window and the card simulator, the simulator's job records taken as the
// truth, on both kinds of card.
#include "markingjobtest.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "sequence/sequencetesthelpers.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace MarkingJobTest;

class TestRpcAbortScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
        QVERIFY(NamedSourceStore::instance()->ensureDir(nullptr));
    }

    // Aborts from 50 ms before to 50 ms after the moment the card runs the
    // job's end, on both kinds of card: whatever the card finished keeps its
    // serial, whatever it stopped short of gives it back or, where the
    // card's word cannot tell, keeps it and the wait says so. No serial is
    // marked whole twice and none is skipped unsaid. Replies that come
    // late (a loaded host or card: many requests open at once, the card's
    // end seen only after the abort) must not be taken for later requests'.
    void abortAroundTheCardsEndNeverRepeatsASerial_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<int>("replyDelay");
        QTest::newRow("document counter") << QStringLiteral("document") << false << 0;
        QTest::newRow("named counter") << QStringLiteral("named") << false << 0;
        QTest::newRow("per-object counter") << QStringLiteral("per-object") << false << 0;
        QTest::newRow("document counter, card reporting every stop") << QStringLiteral("document") << true << 0;
        QTest::newRow("named counter, card reporting every stop") << QStringLiteral("named") << true << 0;
        QTest::newRow("per-object counter, replies 150 ms late") << QStringLiteral("per-object") << false << 150;
        QTest::newRow("named counter, replies 150 ms late") << QStringLiteral("named") << false << 150;
        QTest::newRow("document counter, card reporting every stop, replies 150 ms late")
            << QStringLiteral("document") << true << 150;
        QTest::newRow("named counter, card reporting every stop, replies 150 ms late")
            << QStringLiteral("named") << true << 150;
    }

    void abortAroundTheCardsEndNeverRepeatsASerial()
    {
        QFETCH(QString, counter);
        QFETCH(bool, stopWord);
        QFETCH(int, replyDelay);
        QTemporaryDir records;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        card.sim.simulator()->setStopReportedAfterEveryStop(stopWord);
        card.sim.simulator()->setReplyDelay(replyDelay);
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20)); // 8000 packets, 160 ms on this card
        MarkText* serial = nullptr;
        if (counter == QLatin1String("named")) {
            const QString name = QStringLiteral("line-%1").arg(QDateTime::currentMSecsSinceEpoch());
            QVERIFY(NamedSourceStore::instance()->create(name, true, nullptr));
            QVERIFY(NumberingSourcePool::instance()->exists(name));
            serial = addSerial(doc, name);
        } else {
            serial = addSerial(doc, QStringLiteral("local"));
            if (counter == QLatin1String("per-object"))
                QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        }
        QVERIFY(serial->numberingConfig().sourceLogicalId != QLatin1String("local") || counter == "document");
        MarkCoordinator* coordinator = card.rig.window.coordinator();
        QVERIFY(coordinator);
        int decisions = 0;
        connect(coordinator, &MarkCoordinator::debugLogMessage, this, [&](const QString& line) {
            if (line.startsWith(QStringLiteral("[Coordinator] [TaskCounter] 回滚检查")))
                ++decisions;
        });
        QElapsedTimer clock;
        clock.start();
        qint64 startedAt = -1;
        connect(&card.rig.controller, &MarkController::markingStarted, this, [&] { startedAt = clock.elapsed(); });
        auto endsSeen = [&] { return card.sim.simulator()->counters().jobsEnded; };

        // Whole jobs tell how long the card takes from the first packet
        // written to its end; the quickest of three, the first carries start-up.
        qint64 jobMs = -1;
        for (int whole = 0; whole < 3; ++whole) {
            const QString before = shownSerial(c, serial);
            QVERIFY(QTest::qWaitFor([&] { return coordinator->canStartNextSession(); }, 10000));
            const qint64 endsBefore = endsSeen();
            startedAt = -1;
            QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
            QVERIFY(spinUntil([&] { return startedAt >= 0; }, 10000));
            QVERIFY(spinUntil([&] { return endsSeen() > endsBefore; }, 10000));
            const qint64 ms = clock.elapsed() - startedAt;
            jobMs = jobMs < 0 ? ms : std::min(jobMs, ms);
            QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
            QVERIFY(shownSerial(c, serial) != before);
        }

        // One abort early in the job whatever the calibration says: a
        // loaded machine can make the whole jobs above look slow.
        QList<int> offsets{20 - int(jobMs), -int(jobMs / 2)};
        for (int ms = -50; ms <= 50; ms += 10)
            offsets << ms;
        // Where a card that reports every stop looks the same whether or not
        // the end ran.
        if (stopWord) {
            for (int ms = -20; ms <= 5; ms += 3)
                offsets << ms;
        }
        int doneByCard = 0;
        int stoppedByCard = 0;
        int abortedAfterTheEnd = 0;
        int keptUnsure = 0;
        for (int offset : offsets) {
            QVERIFY(QTest::qWaitFor(
                [&] { return coordinator->canStartNextSession() && !coordinator->abortGuardActive(); }, 10000));
            const QString before = shownSerial(c, serial);
            const int jobsBefore = int(cardJobs(records.path()).size());
            const int decisionsBefore = decisions;
            startedAt = -1;
            QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
            QVERIFY(spinUntil([&] { return startedAt >= 0; }, 10000));
            QVERIFY(spinUntil([&] { return clock.elapsed() >= startedAt + jobMs + offset; }, 10000));
            const bool sessionRan = coordinator->state() != MarkCoordinator::State::Idle;
            QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
            QTRY_COMPARE_WITH_TIMEOUT(int(cardJobs(records.path()).size()), jobsBefore + 1, 10000);
            if (sessionRan && coordinator->lastFinishReason() == MarkCoordinator::FinishReason::Aborted)
                QVERIFY2(QTest::qWaitFor([&] { return decisions > decisionsBefore; }, 5000),
                         qPrintable(QStringLiteral("offset %1 ms: no rollback decision").arg(offset)));
            const CardJob job = cardJobs(records.path()).last();
            const QString after = shownSerial(c, serial);
            // A job the card finished is finished, however late the abort.
            const QJsonObject reply =
                QJsonDocument::fromJson(call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"))
                    .object();
            const QJsonValue waited = reply.value(QStringLiteral("result"));
            QVERIFY2(waited == QJsonValue(job.end == QLatin1String("done")),
                     qPrintable(QStringLiteral("offset %1 ms: card %2, wait %3").arg(offset).arg(job.end).arg(waited.toBool())));
            if (job.end == QLatin1String("done")) {
                ++doneByCard;
                if (coordinator->lastFinishReason() == MarkCoordinator::FinishReason::Aborted)
                    ++abortedAfterTheEnd;
                QVERIFY2(after != before, qPrintable(QStringLiteral("offset %1 ms: a finished job gave %2 back")
                                                         .arg(offset)
                                                         .arg(before)));
            } else {
                ++stoppedByCard;
                QCOMPARE(job.end, QStringLiteral("aborted"));
                const bool kept = says(reply, "kept");
                keptUnsure += kept ? 1 : 0;
                QVERIFY2((after == before) != kept,
                         qPrintable(QStringLiteral("offset %1 ms: a stopped job kept %2 (now %3), the wait: %4")
                                        .arg(offset)
                                        .arg(before, after, reply.value(QStringLiteral("error")).toString())));
            }
        }
        QSet<QByteArray> whole;
        for (const CardJob& job : cardJobs(records.path())) {
            if (job.end != QLatin1String("done"))
                continue;
            QVERIFY(!job.marks.isEmpty());
            QVERIFY2(!whole.contains(job.marks), "a serial was marked whole twice");
            whole.insert(job.marks);
        }
        qInfo().noquote() << QStringLiteral("[Scan] %1%7%9: %2 aborts, card end ran in %3 (%4 of them after the session was "
                                            "aborted), stopped short in %5 (%8 of them kept, the card's word unsure); "
                                            "job %6 ms")
                                 .arg(counter)
                                 .arg(offsets.size())
                                 .arg(doneByCard)
                                 .arg(abortedAfterTheEnd)
                                 .arg(stoppedByCard)
                                 .arg(jobMs)
                                 .arg(stopWord ? QStringLiteral(", card reporting every stop") : QString())
                                 .arg(keptUnsure)
                                 .arg(replyDelay > 0 ? QStringLiteral(", replies %1 ms late").arg(replyDelay) : QString());
        QVERIFY(stoppedByCard > 0); // the early abort at least
    }
};

QTEST_MAIN(TestRpcAbortScan)
#include "tst_rpcabortscan.moc"
