// Marking jobs driven by a client on the RPC line against the window and the
// card simulator, the simulator's job records taken as the truth: what the
// card marked whole, how a wait is told a job ended, the red-light preview
// and the progress events.
#include "markingjobtest.h"

#include "common/nothingtomark.h"
#include "common/testobjects.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberingconfig.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "objects/marktext.h"
#include "sequence/sequencetesthelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace MarkingJobTest;

class TestRpcMarkingJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
        QVERIFY(NamedSourceStore::instance()->ensureDir(nullptr));
    }

    // A template whose local counter is migrated to a counter of its own:
    // "nextText" names what the next job marks, and the card marks every
    // serial in turn, none skipped.
    void migratedCounterMarksTheNextSerial_data()
    {
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<int>("jobsBefore");
        QTest::newRow("loaded template") << true << 0;
        QTest::newRow("after a job") << false << 1;
        QTest::newRow("loaded after a job") << true << 1;
    }

    void migratedCounterMarksTheNextSerial()
    {
        QFETCH(bool, reloaded);
        QFETCH(int, jobsBefore);
        QTemporaryDir records;
        QTemporaryDir files;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        quint64 id = addSerial(doc, QStringLiteral("local"))->id();
        auto finish = [&] {
            return QTest::qWaitFor([&] { return card.rig.window.coordinator()->canStartNextSession(); }, 10000)
                && result(c, R"({"method":"startMarking"})") == QJsonValue(true)
                && result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})") == QJsonValue(true);
        };
        for (int i = 0; i < jobsBefore; ++i)
            QVERIFY(finish());
        if (reloaded) {
            const QString path = files.filePath(QStringLiteral("label.nuv"));
            QCOMPARE(result(c, pathRequest("saveDocument", path)), QJsonValue(true));
            QCOMPARE(result(c, pathRequest("loadDocument", path)), QJsonValue(true));
            id = doc.objects().front()->id();
        }
        // A loaded document's own counter starts again at its start value.
        const int first = reloaded ? 1 : jobsBefore + 1;
        const QJsonObject before = result(c, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(id) + "}}")
                                       .toObject();
        QCOMPARE(before.value("text").toString(), serialName(first));
        QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        QStringList named;
        for (int job = 0; job < 2; ++job) {
            named << nextText(c, id);
            QVERIFY(finish());
        }
        QCOMPARE(named, (QStringList{serialName(first), serialName(first + 1)}));
        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.size(), jobsBefore + 2);
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), first + 2);
        QCOMPARE(candidates.size(), first + 3);
        QList<int> marked;
        for (const CardJob& job : jobs.mid(jobsBefore))
            marked << serialOf(job, candidates);
        QCOMPARE(marked, (QList<int>{first, first + 1}));
    }

    // The card's word on an aborted job whose end had gone out comes from
    // the statuses asked right ahead of the stop and behind it, however many
    // replies after the stop are lost. Until it comes the job is still the
    // running one: a new start and document edits are refused with 7 (busy),
    // the waits do not answer. The card ran the end meanwhile: the part is
    // finished and keeps its serial; it stopped the job: the serial comes
    // back and the wait says so; it never answers: after 3 s the serial
    // stays used (a gap) and the wait says it was kept. Replies that all
    // come late (a loaded host or card) change none of it.
    void abortSettlesOnTheCardsWordAfterTheStop_data()
    {
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<int>("replyDelay");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QJsonObject>("waited");
        QTest::addColumn<QString>("cardEnd");
        QTest::addColumn<int>("nextSerial");
        // Both kinds of card: one that reports the stop after every stop,
        // one that leaves an end run before the stop reported.
        for (const int replyDelay : {0, 150}) {
            for (const bool stopWord : {false, true}) {
                const QString kind = QLatin1String(stopWord ? ", card reporting every stop" : "")
                                     + (replyDelay > 0 ? QStringLiteral(", replies %1 ms late").arg(replyDelay) : QString());
                auto row = [&](const char* name) -> QTestData& {
                    return QTest::newRow(qPrintable(QString::fromLatin1(name) + kind)) << stopWord << replyDelay;
                };
                row("card reads the stop while it still runs")
                    << QStringLiteral("paused") << 0 << kAbortedGivenBack << QStringLiteral("aborted") << 1;
                row("card ran the end before it read the stop")
                    << QStringLiteral("paused past the end") << 0 << QJsonObject{{"result", true}} << QStringLiteral("done")
                    << 2;
                row("card never answers") << QStringLiteral("silent") << 0 << kAbortedKept << QStringLiteral("aborted") << 2;
                // Replies to the requests read after the stop are lost: the next
                // one, also from after the stop, decides.
                for (const int lost : {1, 2, 20}) {
                    row(qPrintable(QStringLiteral("%1 replies after the stop lost").arg(lost)))
                        << QStringLiteral("replies lost") << lost << kAbortedGivenBack << QStringLiteral("aborted") << 1;
                    row(qPrintable(QStringLiteral("%1 replies after the stop lost, the end ran before it").arg(lost)))
                        << QStringLiteral("replies lost past the end") << lost << QJsonObject{{"result", true}}
                        << QStringLiteral("done") << 2;
                }
            }
        }
    }

    void abortSettlesOnTheCardsWordAfterTheStop()
    {
        QFETCH(bool, stopWord);
        QFETCH(int, replyDelay);
        QFETCH(QString, fault);
        QFETCH(int, lost);
        QFETCH(QJsonObject, waited);
        QFETCH(QString, cardEnd);
        QFETCH(int, nextSerial);
        QTemporaryDir records;
        CardRig card(20000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        CardSimulator* sim = card.sim.simulator();
        sim->setStopReportedAfterEveryStop(stopWord);
        sim->setReplyDelay(replyDelay);
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        addSerial(card.rig.document, QStringLiteral("local"));
        MarkCoordinator* coordinator = card.rig.window.coordinator();
        qint64 fakeNow = 0;
        coordinator->setClock([&] { return fakeNow; });
        const CardSimulator::Counters atStart = sim->counters();
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        c.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":20000}})" "\n");
        // The whole job is in the card's buffer, the card still runs it.
        QTRY_VERIFY(sim->counters().packetsReceived >= atStart.packetsReceived + 16000);
        QVERIFY(sim->counters().bufferedPackets > 0);
        if (fault == QLatin1String("silent")) {
            sim->setAnswering(false);
        } else if (fault.endsWith(QLatin1String("past the end"))) {
            // Off with the end a few packets away, so the card stays silent
            // only briefly, well short of the link's give-up on a slow host.
            sim->setReadingOffNearTheEnd(100);
            QTRY_VERIFY_WITH_TIMEOUT(!sim->counters().reading, 20000);
        } else {
            sim->setReading(false);
        }
        if (lost > 0)
            sim->loseRepliesAfterStop(lost);
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QVERIFY(coordinator->settlingAbort());
        const QJsonObject refused = QJsonDocument::fromJson(call(c, R"({"method":"startMarking"})")).object();
        QCOMPARE(refused.value("errorCode").toInt(), 7);
        QCOMPARE(QJsonDocument::fromJson(call(c, R"({"method":"addRect","params":{"w":5,"h":5}})")).object().value("errorCode").toInt(), 7);
        QCOMPARE(withoutId(QJsonDocument::fromJson(call(c, R"({"method":"waitForIdle","params":{"timeout":100}})")).object()),
                 (QJsonObject{{"result", false}, {"error", "wait timeout"}}));
        QVERIFY(replyWithId(c, "w").isEmpty());
        if (fault.endsWith(QLatin1String("past the end")))
            QTRY_COMPARE_WITH_TIMEOUT(sim->counters().jobsEnded, atStart.jobsEnded + 1, 10000);
        // The link rightly drops a card silent for 5 s. (A card that never
        // answers is dropped too, to the same verdict.)
        QVERIFY2(fault == QLatin1String("silent") || card.rig.controller.connectionState() == MarkController::ConnectionState::Connected,
                 "the link went while the card was not reading: the host was too slow for this row");
        if (fault == QLatin1String("silent"))
            fakeNow += MarkCoordinator::kVerdictWaitMs;
        else
            sim->setReading(true);
        QTRY_VERIFY_WITH_TIMEOUT(!replyWithId(c, "w").isEmpty(), 10000);
        QCOMPARE(withoutId(replyWithId(c, "w")), waited);
        QVERIFY(!coordinator->settlingAbort());
        sim->setAnswering(true);

        int busy = 0;
        QCOMPARE(untilTaken(c, R"({"method":"startMarking"})", &busy).value("result"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(cardJobs(records.path()).size(), 2, 10000);
        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.at(0).end, cardEnd);
        QCOMPARE(jobs.at(1).end, QStringLiteral("done"));
        QCOMPARE(int(events(c, QStringLiteral("markingFinished")).size()), cardEnd == QLatin1String("done") ? 2 : 1);
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 3);
        QCOMPARE(candidates.size(), 4);
        if (cardEnd == QLatin1String("done"))
            QCOMPARE(serialOf(jobs.at(0), candidates), 1);
        QCOMPARE(serialOf(jobs.at(1), candidates), nextSerial);
    }

    // A loop run is one job from its start to its stop: between two rounds
    // the document takes no edits and no second start, and every round
    // marks the same document.
    void loopRunRefusesEditsUntilStopped()
    {
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-5, -5, 10, 10));
        QCOMPARE(result(c, R"({"method":"startMarking","params":{"loop":true}})"), QJsonValue(true));
        int accepted = 0;
        int refused = 0;
        QSet<int> otherCodes;
        while (recordFiles(records.path()).size() < 30) {
            for (const QByteArray& request : {QByteArray(R"({"method":"addRect","params":{"w":3,"h":3}})"),
                                              QByteArray(R"({"method":"startMarking"})")}) {
                const QJsonObject reply = QJsonDocument::fromJson(call(c, request)).object();
                if (reply.value("errorCode").toInt() == 7)
                    ++refused;
                else if (reply.contains("errorCode"))
                    otherCodes << reply.value("errorCode").toInt();
                else
                    ++accepted;
            }
        }
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
        QCOMPARE(accepted, 0);
        QVERIFY(otherCodes.isEmpty());
        QVERIFY(refused > 0);
        const QList<CardJob> jobs = cardJobs(records.path());
        for (const CardJob& job : jobs) {
            if (job.end == QLatin1String("done"))
                QCOMPARE(job.marks, jobs.first().marks);
        }
        int busy = 0;
        QVERIFY(untilTaken(c, R"({"method":"addRect","params":{"w":3,"h":3}})", &busy).value("result").toInteger() > 0);
        qInfo() << "[Loop]" << jobs.size() << "rounds," << refused << "requests refused while the loop ran";
    }

    // The link goes before the card has said whether the aborted job's end
    // ran: its serial stays used, a gap rather than a serial twice.
    void abortWithoutTheCardsAnswerKeepsTheSerial()
    {
        QTemporaryDir records;
        CardRig card(20000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        MarkText* serial = addSerial(card.rig.document, QStringLiteral("local"));
        const QString before = shownSerial(c, serial);
        const CardSimulator::Counters atStart = card.sim.simulator()->counters();
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        c.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":20000}})" "\n");
        // The whole job is in the card's buffer, the card still runs it.
        QTRY_VERIFY(card.sim.simulator()->counters().packetsReceived >= atStart.packetsReceived + 16000);
        QVERIFY(card.sim.simulator()->counters().bufferedPackets > 0);
        QStringList decisions;
        connect(card.rig.window.coordinator(), &MarkCoordinator::debugLogMessage, this, [&](const QString& line) {
            if (line.contains(QStringLiteral("[TaskCounter]")))
                decisions << line;
        });
        card.sim.simulator()->setAnswering(false);
        card.sim.simulator()->setDropAfter(1); // the stop is the last packet the card takes
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(cardJobs(records.path()).size(), 1, 10000);
        QCOMPARE(cardJobs(records.path()).first().end, QStringLiteral("aborted"));
        QTRY_VERIFY(result(c, R"({"method":"connectionState"})").toInt() != 2);
        QTRY_VERIFY_WITH_TIMEOUT(!decisions.filter(QStringLiteral("不回滚")).isEmpty(), 5000);
        QVERIFY(decisions.filter(QStringLiteral("回滚成功")).isEmpty());
        QVERIFY(shownSerial(c, serial) != before);
        QCOMPARE(withoutId(replyWithId(c, "w")), kAbortedKept);
    }

    // The guide's rule on 7: "waitForIdle", then start again. Once the wait
    // has answered true, the start is taken, the moment after an abort
    // included.
    void startAfterWaitForIdleIsTaken_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("abort while marking") << QStringLiteral("job");
        QTest::newRow("abort with nothing running") << QStringLiteral("idle");
        QTest::newRow("abort of a loop run") << QStringLiteral("loop");
    }

    void startAfterWaitForIdleIsTaken()
    {
        QFETCH(QString, what);
        QTemporaryDir records;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        addSerial(card.rig.document, QStringLiteral("local"));
        const QByteArray start = what == QLatin1String("loop") ? QByteArray(R"({"method":"startMarking","params":{"loop":true}})")
                                                                 : QByteArray(R"({"method":"startMarking"})");
        QElapsedTimer clock;
        QList<int> refused;
        for (int round = 0; round < 8; ++round) {
            if (what != QLatin1String("idle")) {
                const QJsonObject started = QJsonDocument::fromJson(call(c, start)).object();
                if (started.value("result") != QJsonValue(true))
                    refused << started.value("errorCode").toInt();
                clock.start();
                QVERIFY(spinUntil([&] { return clock.elapsed() >= 20 + round * 30; }, 10000));
            }
            QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
            QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
            if (what == QLatin1String("idle")) {
                const QJsonObject started = QJsonDocument::fromJson(call(c, start)).object();
                if (started.value("result") != QJsonValue(true))
                    refused << started.value("errorCode").toInt();
                QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
            }
        }
        QCOMPARE(refused, QList<int>());
    }

    // A loop run stopped in its third round: the card finished two rounds
    // and stopped the third; that round's serial comes back, as a single
    // job's does, on both kinds of card.
    void loopStoppedMidRoundGivesTheRoundsSerialBack_data()
    {
        QTest::addColumn<bool>("stopWord");
        QTest::newRow("card reporting the end") << false;
        QTest::newRow("card reporting every stop") << true;
    }

    void loopStoppedMidRoundGivesTheRoundsSerialBack()
    {
        QFETCH(bool, stopWord);
        QTemporaryDir records;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        card.sim.simulator()->setStopReportedAfterEveryStop(stopWord);
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20)); // 160 ms a round
        const quint64 id = addSerial(card.rig.document, QStringLiteral("local"))->id();
        QCOMPARE(nextText(c, id), serialName(1));
        QCOMPARE(result(c, R"({"method":"startMarking","params":{"loop":true}})"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(int(recordFiles(records.path()).size()), 2, 10000);
        // The third round is in the card, half of it run.
        CardSimulator* sim = card.sim.simulator();
        const qint64 executed = sim->counters().packetsExecuted;
        QVERIFY(spinUntil([&] { return sim->counters().packetsExecuted >= executed + 4000; }, 10000));
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        const QJsonObject waited =
            QJsonDocument::fromJson(call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})")).object();
        QCOMPARE(withoutId(waited), kAbortedGivenBack);
        QTRY_COMPARE_WITH_TIMEOUT(int(recordFiles(records.path()).size()), 3, 10000);
        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.at(0).end, QStringLiteral("done"));
        QCOMPARE(jobs.at(1).end, QStringLiteral("done"));
        QCOMPARE(jobs.at(2).end, QStringLiteral("aborted"));
        QCOMPARE(nextText(c, id), serialName(3));
        QCOMPARE(int(events(c, QStringLiteral("markingFinished")).size()), 2);
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 3);
        QCOMPARE(serialOf(jobs.at(0), candidates), 1);
        QCOMPARE(serialOf(jobs.at(1), candidates), 2);
    }

    // How "waitForMarkingFinished", sent while the job runs, is told it
    // ended: true only when the card finished it.
    void waitSaysHowTheJobEnded_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("cardEnd");
        QTest::newRow("finished") << QStringLiteral("none") << QJsonObject{{"result", true}} << QStringLiteral("done");
        QTest::newRow("aborted") << QStringLiteral("abort") << kAborted << QStringLiteral("aborted");
        QTest::newRow("link dropped mid-job") << QStringLiteral("drop") << kLinkLost << QStringLiteral("disconnected");
    }

    void waitSaysHowTheJobEnded()
    {
        QFETCH(QString, ending);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, cardEnd);
        QTemporaryDir records;
        CardRig card(20000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        if (ending == QLatin1String("drop"))
            card.sim.simulator()->setDropAfter(5000); // in the job's second write, once the card runs it
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        c.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":20000}})" "\n");
        if (ending == QLatin1String("abort")) {
            QTRY_VERIFY(card.rig.controller.worker()->dispatchedTaskNo.load() > 0);
            QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!replyWithId(c, "w").isEmpty(), 20000);
        QCOMPARE(withoutId(replyWithId(c, "w")), reply);
        QTRY_COMPARE_WITH_TIMEOUT(cardJobs(records.path()).size(), 1, 10000);
        QCOMPARE(cardJobs(records.path()).first().end, cardEnd);
        // Asked again later, the same job gets the same answer.
        QCOMPARE(withoutId(QJsonDocument::fromJson(call(c, R"({"method":"waitForMarkingFinished"})")).object()), reply);
    }

    // A refused start leaves no job to wait for, even after one finished.
    void waitAfterARefusedStartSaysNoJob_data()
    {
        QTest::addColumn<bool>("jobBefore");
        QTest::newRow("first start refused") << false;
        QTest::newRow("refused after a finished job") << true;
    }

    void waitAfterARefusedStartSaysNoJob()
    {
        QFETCH(bool, jobBefore);
        CardRig card(100000);
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        if (jobBefore) {
            QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
            QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        }
        QCOMPARE(result(c, R"({"method":"disconnectFromDevice"})"), QJsonValue(true));
        QTRY_COMPARE(result(c, R"({"method":"connectionState"})").toInt(), 0);
        const QJsonObject refused = QJsonDocument::fromJson(call(c, R"({"method":"startMarking"})")).object();
        QCOMPARE(refused.value("result"), QJsonValue(false));
        QCOMPARE(QJsonDocument::fromJson(call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"))
                     .object(),
                 kNoJob);
    }

    // "redGuide" over the line repeats the preview until "abortMarking", as
    // F1 does in the window; its wait then says it was aborted.
    void redGuideRepeatsUntilAborted()
    {
        QTemporaryDir records;
        CardRig card(100000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        QCOMPARE(result(c, R"({"method":"startMarking","params":{"redGuide":true}})"), QJsonValue(true));
        c.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":30000}})" "\n");
        QTRY_VERIFY_WITH_TIMEOUT(cardJobs(records.path()).size() >= 3, 20000);
        QVERIFY(replyWithId(c, "w").isEmpty());
        for (const CardJob& job : cardJobs(records.path()))
            QCOMPARE(job.end, QStringLiteral("done"));
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QTRY_VERIFY_WITH_TIMEOUT(!replyWithId(c, "w").isEmpty(), 10000);
        QCOMPARE(withoutId(replyWithId(c, "w")), kAborted);
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":10000}})"), QJsonValue(true));
        QVERIFY(!card.rig.window.coordinator()->loopActive());
    }

    // A start aborted in the same breath, before its first packet reached
    // the card, then a reload, which counts the document's jobs from 0
    // again: every job still gets a task number of its own, above every
    // number handed out before, on the link and on the card.
    void taskNumbersRiseAcrossEarlyAbortsAndReloads_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::newRow("single job") << false;
        QTest::newRow("loop run") << true;
    }

    void taskNumbersRiseAcrossEarlyAbortsAndReloads()
    {
        QFETCH(bool, loop);
        QTemporaryDir records;
        QTemporaryDir files;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        addSerial(card.rig.document, QStringLiteral("local"));
        const QString path = files.filePath(QStringLiteral("label.nuv"));
        QCOMPARE(result(c, pathRequest("saveDocument", path)), QJsonValue(true));
        QList<quint64> handedOut;
        const QMetaObject::Connection spy = connect(card.rig.window.coordinator(), &MarkCoordinator::sessionStarted,
                                                    this, [&](qulonglong task) { handedOut << task; });
        const QByteArray start = loop ? QByteArray(R"({"method":"startMarking","params":{"loop":true}})")
                                      : QByteArray(R"({"method":"startMarking"})");
        int unseen = 0;
        for (int round = 0; round < 12; ++round) {
            const qsizetype seen = recordFiles(records.path()).size();
            const int before = int(replies(c).size());
            c.send(start + "\n" R"({"method":"abortMarking"})" "\n");
            QVERIFY(QTest::qWaitFor([&] { return replies(c).size() >= before + 2; }, 10000));
            QCOMPARE(QJsonDocument::fromJson(replies(c).at(before)).object().value("result"), QJsonValue(true));
            QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
            unseen += recordFiles(records.path()).size() == seen ? 1 : 0;
            QCOMPARE(result(c, pathRequest("loadDocument", path)), QJsonValue(true));
            // A whole job between: the card's last task is known to the link.
            if (round % 3 == 2) {
                QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
                QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
                QCOMPARE(result(c, pathRequest("loadDocument", path)), QJsonValue(true));
            }
        }
        disconnect(spy);
        qInfo() << "[TaskNo]" << unseen << "of 12 aborted starts left no card record; numbers" << handedOut;
        QCOMPARE(int(handedOut.size()), 16);
        for (qsizetype i = 1; i < handedOut.size(); ++i)
            QVERIFY2(handedOut.at(i) > handedOut.at(i - 1), qPrintable(QStringLiteral("job %1").arg(i)));
        const QList<CardJob> jobs = cardJobs(records.path());
        QVERIFY(jobs.size() >= 4);
        for (qsizetype i = 1; i < jobs.size(); ++i)
            QVERIFY2(jobs.at(i).task > jobs.at(i - 1).task, qPrintable(QStringLiteral("card job %1").arg(i)));
    }

    // A job whose build gives nothing to mark is refused at the start with
    // its reason, before anything goes to the card; the wait after it knows
    // of no job, and the next real job is taken and marked.
    void nothingToMarkIsRefusedAtTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("params");
        for (const QString& kind : NothingToMark::kinds()) {
            QTest::newRow(qPrintable(kind)) << kind << QByteArray("{}");
            QTest::newRow(qPrintable(kind + ", loop")) << kind << QByteArray(R"({"loop":true})");
        }
        // A preview shows no steps: a document of steps alone has nothing to show.
        QTest::newRow("output step, red-light preview") << "output step" << QByteArray(R"({"redGuide":true})");
        QTest::newRow("empty text, red-light preview") << "empty text" << QByteArray(R"({"redGuide":true})");
    }

    void nothingToMarkIsRefusedAtTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, params);
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        NothingToMark::fill(doc, kind);
        const CardSimulator::Counters before = card.sim.simulator()->counters();
        QSignalSpy started(card.rig.window.coordinator(), &MarkCoordinator::sessionStarted);

        const QJsonObject refused =
            withoutId(QJsonDocument::fromJson(call(c, R"({"method":"startMarking","params":)" + params + "}"))
                          .object());
        QCOMPARE(refused, (QJsonObject{{"result", false}, {"error", "文档没有可打标内容"}, {"errorCode", 12}}));
        QCOMPARE(withoutId(QJsonDocument::fromJson(
                               call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"))
                               .object()),
                 kNoJob);
        QCOMPARE(result(c, R"({"method":"operationState"})"), QJsonValue(0));
        QVERIFY(!card.rig.window.loopActive());
        QCOMPARE(started.count(), 0);
        // Status replies after the refusal: whatever was written before them
        // has reached the card, and nothing was.
        QVERIFY(QTest::qWaitFor(
            [&] { return card.sim.simulator()->counters().statusReplies >= before.statusReplies + 3; }, 5000));
        const CardSimulator::Counters after = card.sim.simulator()->counters();
        QCOMPARE(after.curCmd, before.curCmd);
        QCOMPARE(after.packetsExecuted, before.packetsExecuted);
        QCOMPARE(after.bufferedPackets, 0);
        QCOMPARE(recordFiles(records.path()).size(), 0);

        doc.executor()->addObject(serialText(QStringLiteral("AB1")), QStringLiteral("add"));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":10000}})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(recordFiles(records.path()).size(), 1, 10000);
        const CardJob job = cardJobs(records.path()).value(0);
        QCOMPARE(job.end, QStringLiteral("done"));
        QVERIFY(!job.marks.isEmpty());
    }

    // A start refused for whatever reason shows no job to anyone: no session
    // opened and closed, no lock taken and given back, no busy state nor
    // "markingStarted" on the event stream, no task number used; the wait
    // after it knows of no job. What the build marks nothing of is never in
    // the way for reaching beyond the mark area.
    void refusedStartShowsNoJob_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("farOutside");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("code");
        for (const QString& kind : NothingToMark::kinds()) {
            QTest::newRow(qPrintable(kind)) << kind << true << false << QByteArray("{}") << 12;
            QTest::newRow(qPrintable(kind + ", far outside the area")) << kind << true << true << QByteArray("{}") << 12;
        }
        QTest::newRow("output step, red-light preview")
            << "output step" << true << false << QByteArray(R"({"redGuide":true})") << 12;
        QTest::newRow("square far outside the area") << "square" << true << true << QByteArray("{}") << 17;
        QTest::newRow("square, loop, far outside the area")
            << "square" << true << true << QByteArray(R"({"loop":true})") << 17;
        QTest::newRow("square, not connected") << "square" << false << false << QByteArray("{}") << 10;
        QTest::newRow("square, red-light preview, not connected")
            << "square" << false << false << QByteArray(R"({"redGuide":true})") << 10;
    }

    void refusedStartShowsNoJob()
    {
        QFETCH(QString, kind);
        QFETCH(bool, connected);
        QFETCH(bool, farOutside);
        QFETCH(QByteArray, params);
        QFETCH(int, code);
        AppSettings::instance()->setMarkAreaSize(100, 100);
        CardRig card(0);
        if (connected)
            QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        if (kind == QLatin1String("square"))
            doc.addObject(NothingToMark::square());
        else
            NothingToMark::fill(doc, kind);
        if (farOutside) {
            for (const auto& o : doc.objects())
                if (o->parentGroupId() == 0)
                    o->setPosition(o->position() + QPointF(400, 400));
        }
        MarkCoordinator* coordinator = card.rig.window.coordinator();
        QSignalSpy started(coordinator, &MarkCoordinator::sessionStarted);
        QSignalSpy finished(coordinator, &MarkCoordinator::sessionFinished);
        QSignalSpy unlocked(coordinator, &MarkCoordinator::documentUnlocked);
        QSignalSpy busy(&card.rig.controller, &MarkController::operationStateChanged);
        QSignalSpy editable(&doc, &MarkDocument::editableChanged);
        const quint64 tasks = doc.taskCount();
        const qsizetype stateEvents = events(c, QStringLiteral("operationStateChanged")).size();

        const QJsonObject refused =
            withoutId(QJsonDocument::fromJson(call(c, R"({"method":"startMarking","params":)" + params + "}"))
                          .object());
        QCOMPARE(refused.value("result"), QJsonValue(false));
        QCOMPARE(refused.value("errorCode").toInt(), code);
        QCOMPARE(withoutId(QJsonDocument::fromJson(
                               call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"))
                               .object()),
                 kNoJob);
        // Events go out ahead of the replies that follow them.
        QCOMPARE(result(c, R"({"method":"operationState"})"), QJsonValue(0));
        QCOMPARE(events(c, QStringLiteral("operationStateChanged")).size(), stateEvents);
        QVERIFY(events(c, QStringLiteral("markingStarted")).isEmpty());
        QVERIFY(events(c, QStringLiteral("markingProgress")).isEmpty());
        QCOMPARE(started.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(unlocked.count(), 0);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(editable.count(), 0);
        QCOMPARE(doc.taskCount(), tasks);
        QVERIFY(doc.isEditable());
        QVERIFY(!card.rig.window.loopActive());
    }

    // I/O and delay steps are content of their own: a job of steps alone
    // is taken and run to its end; a preview of an object on a layer that
    // is off shows it with the preview's own parameters.
    void stepsAloneAndPreviewsAreTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("redGuide");
        QTest::newRow("output step") << "output step" << false;
        QTest::newRow("delay step") << "delay step" << false;
        QTest::newRow("layer off, red-light preview") << "layer off" << true;
    }

    void stepsAloneAndPreviewsAreTaken()
    {
        QFETCH(QString, kind);
        QFETCH(bool, redGuide);
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        NothingToMark::fill(card.rig.document, kind);
        CardSimulator* sim = card.sim.simulator();
        if (redGuide) {
            QCOMPARE(result(c, R"({"method":"startMarking","params":{"redGuide":true}})"), QJsonValue(true));
            QTRY_VERIFY_WITH_TIMEOUT(sim->counters().packetsExecuted > 0, 10000);
            QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
            QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":10000}})"), QJsonValue(true));
            return;
        }
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(recordFiles(records.path()).size(), 1, 10000);
        QCOMPARE(cardJobs(records.path()).value(0).end, QStringLiteral("done"));
        if (kind == QLatin1String("output step"))
            QVERIFY(sim->counters().outputPorts & (1u << 3));
    }

    // A job still building sends progress before its size is known: the
    // events carry no "total" then, never 0.
    void progressNeverCarriesTotalZero()
    {
        CardRig card(0);
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        for (int i = 0; i < 40; ++i) // 320000 packets: streamed while the build still runs
            SequenceTest::addRect(card.rig.document, QRectF(-10 + 0.01 * i, -10, 20, 20));
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":60000}})"), QJsonValue(true));
        QTRY_VERIFY(!events(c, QStringLiteral("markingProgress")).isEmpty());
        const QList<QJsonObject> progress = events(c, QStringLiteral("markingProgress"));
        bool withoutTotal = false;
        for (const QJsonObject& data : progress) {
            QVERIFY(data.value("sent").toInteger() > 0);
            if (!data.contains("total")) {
                withoutTotal = true;
                continue;
            }
            QVERIFY2(data.value("total").toInteger() > 0, QJsonDocument(data).toJson(QJsonDocument::Compact));
        }
        QVERIFY(progress.last().value("total").toInteger() > 0);
        qInfo() << "[Progress]" << progress.size() << "events, some before the total was known:" << withoutTotal;
    }
};

QTEST_MAIN(TestRpcMarkingJobs)
#include "tst_rpcmarkingjobs.moc"
