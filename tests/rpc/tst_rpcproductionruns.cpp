// A production line driven by a client on the RPC line against the window
// and the card simulator, the simulator's job records taken as the truth:
// parts, loop runs, reloads and lost status replies, on both kinds of card.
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

class TestRpcProductionRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
        QVERIFY(NamedSourceStore::instance()->ensureDir(nullptr));
    }

    // A production line as a client runs it: parts aborted 0 to 300 ms
    // after their start (before and after the card's end), parts started
    // right after an abort, loop runs stopped in a round, the template
    // reloaded between parts, status replies lost after the stops or all of
    // them late, on both kinds of card. What the card finished carries each serial once; a
    // serial the card did not mark comes back with the next start, or the
    // wait's answer said it was kept; the wait says true only for a part
    // the card finished, and "markingFinished" comes once per finished round.
    void productionLoopAgreesWithTheCard_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<int>("lostReplies");
        QTest::addColumn<int>("replyDelay");
        QTest::newRow("per-object counter") << QStringLiteral("per-object") << false << 0 << 0;
        QTest::newRow("named counter, card reporting every stop") << QStringLiteral("named") << true << 0 << 0;
        QTest::newRow("per-object counter, replies lost") << QStringLiteral("per-object") << false << 20 << 0;
        QTest::newRow("named counter, card reporting every stop, replies lost")
            << QStringLiteral("named") << true << 20 << 0;
        QTest::newRow("per-object counter, replies lost and 150 ms late")
            << QStringLiteral("per-object") << false << 20 << 150;
        QTest::newRow("named counter, card reporting every stop, replies lost and 150 ms late")
            << QStringLiteral("named") << true << 20 << 150;
    }

    void productionLoopAgreesWithTheCard()
    {
        QFETCH(QString, counter);
        QFETCH(bool, stopWord);
        QFETCH(int, lostReplies);
        QFETCH(int, replyDelay);
        QTemporaryDir records;
        QTemporaryDir files;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        CardSimulator* sim = card.sim.simulator();
        sim->setStopReportedAfterEveryStop(stopWord);
        sim->setReplyDelay(replyDelay);
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20));
        quint64 id = 0;
        if (counter == QLatin1String("named")) {
            const QString name = QStringLiteral("prod-%1").arg(QDateTime::currentMSecsSinceEpoch());
            QVERIFY(NamedSourceStore::instance()->create(name, true, nullptr));
            id = addSerial(doc, name)->id();
        } else {
            id = addSerial(doc, QStringLiteral("local"))->id();
            QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        }
        const QString path = files.filePath(QStringLiteral("label.nuv"));
        QCOMPARE(result(c, pathRequest("saveDocument", path)), QJsonValue(true));
        // Every part marks the loaded template, the first one too.
        QCOMPARE(result(c, pathRequest("loadDocument", path)), QJsonValue(true));
        MarkCoordinator* coordinator = card.rig.window.coordinator();
        auto serialValue = [](const QString& text) { return text.mid(2).toInt(); };

        struct Logged
        {
            qsizetype firstRecord = 0; // the card's records of this part
            qsizetype endRecord = 0;
            int serial = 0; // "nextText" before the start
            bool loop = false;
            QJsonObject waited;
        };
        QList<Logged> log;
        int busy = 0;
        constexpr int kRounds = 30;
        QElapsedTimer clock;
        for (int round = 0; round < kRounds; ++round) {
            // Two rounds in three the client waits for idle first; the
            // third starts right after the wait on the abort before it.
            if (round % 3 != 2)
                QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
            if (round % 5 == 4) {
                const QJsonObject loaded = untilTaken(c, pathRequest("loadDocument", path), &busy);
                QCOMPARE(loaded.value("result"), QJsonValue(true));
            }
            if (lostReplies > 0 && round % 2 == 0)
                sim->loseRepliesAfterStop(2 + (round * 7) % (lostReplies - 1));
            Logged entry;
            entry.loop = round % 6 == 5;
            entry.serial = serialValue(nextText(c, id));
            const qsizetype recordsBefore = recordFiles(records.path()).size();
            const QJsonObject started = untilTaken(
                c, entry.loop ? R"({"method":"startMarking","params":{"loop":true}})" : R"({"method":"startMarking"})",
                &busy);
            QVERIFY2(started.value("result") == QJsonValue(true), QJsonDocument(started).toJson(QJsonDocument::Compact));
            clock.start();
            entry.firstRecord = recordsBefore;
            QVERIFY(coordinator->currentTaskId() != 0);
            if (entry.loop) {
                // Two rounds whole, the third stopped somewhere in it.
                QTRY_VERIFY_WITH_TIMEOUT(recordFiles(records.path()).size() >= recordsBefore + 2, 10000);
                clock.start();
                const int offset = (round * 53) % 200;
                QVERIFY(spinUntil([&] { return clock.elapsed() >= offset; }, 10000));
                QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
            } else if (round % 4 != 3) {
                const int offset = (round * 97) % 301;
                QVERIFY(spinUntil([&] { return clock.elapsed() >= offset; }, 10000));
                QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
            }
            entry.waited = QJsonDocument::fromJson(
                               call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"))
                               .object();
            entry.waited.remove(QStringLiteral("id"));
            // The card has ended the part's jobs before its word came.
            entry.endRecord = recordFiles(records.path()).size();
            QVERIFY2(entry.waited.value("result") == QJsonValue(true) || entry.waited.value("errorCode").toInt() == 20,
                     QJsonDocument(entry.waited).toJson(QJsonDocument::Compact));
            log << entry;
        }
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
        const int last = serialValue(nextText(c, id));
        QTRY_VERIFY_WITH_TIMEOUT(sim->counters().bufferedPackets == 0, 10000);
        const QList<CardJob> jobs = cardJobs(records.path());
        const int finishedEvents = int(events(c, QStringLiteral("markingFinished")).size());

        const QList<QByteArray> candidates = candidateMarks(card, records.path(), last + 1);
        QCOMPARE(candidates.size(), last + 2);
        // Each serial the card finished, once.
        QList<int> marked;
        int done = 0;
        int stopped = 0;
        for (const CardJob& job : jobs) {
            if (job.end == QLatin1String("done")) {
                ++done;
                const int serial = serialOf(job, candidates);
                QVERIFY2(serial > 0, qPrintable(QStringLiteral("task %1 marked no serial").arg(job.task)));
                QVERIFY2(!marked.contains(serial), qPrintable(QStringLiteral("%1 marked twice").arg(serialName(serial))));
                marked << serial;
            } else {
                ++stopped;
            }
        }
        int gaps = 0;
        int givenBack = 0;
        for (qsizetype i = 0; i < log.size(); ++i) {
            const Logged& entry = log.at(i);
            QList<int> ownMarks;
            for (const CardJob& job : jobs.mid(entry.firstRecord, entry.endRecord - entry.firstRecord)) {
                if (job.end == QLatin1String("done"))
                    ownMarks << serialOf(job, candidates);
            }
            std::sort(ownMarks.begin(), ownMarks.end());
            QList<int> expected;
            for (int k = 0; k < int(ownMarks.size()); ++k)
                expected << entry.serial + k;
            const QString what = QStringLiteral("part %1, records %2-%3 (%4): ")
                                     .arg(i)
                                     .arg(entry.firstRecord)
                                     .arg(entry.endRecord)
                                     .arg(QString::fromUtf8(QJsonDocument(entry.waited).toJson(QJsonDocument::Compact)));
            QVERIFY2(ownMarks == expected, qPrintable(what + QStringLiteral("the rounds did not mark the serials in turn")));
            // True only for a part the card finished; a loop is stopped.
            if (!entry.loop)
                QVERIFY2((entry.waited.value("result") == QJsonValue(true)) == (ownMarks.size() == 1),
                         qPrintable(what + QStringLiteral("the wait and the card disagree")));
            const int next = i + 1 < log.size() ? log.at(i + 1).serial : last;
            const int unmarked = next - entry.serial - int(ownMarks.size());
            const bool kept = says(entry.waited, "kept");
            QVERIFY2(unmarked == (kept ? 1 : 0),
                     qPrintable(what + QStringLiteral("%1 serials went unmarked, the next is %2").arg(unmarked).arg(next)));
            gaps += unmarked;
            givenBack += says(entry.waited, "given back") ? 1 : 0;
        }
        QCOMPARE(finishedEvents, done);
        qInfo().noquote() << QStringLiteral("[Production] %1%2%3: %4 parts (%5 loop runs), %6 rounds finished by the "
                                            "card, %7 stopped short; %8 serials given back, %9 kept and said so "
                                            "(0 marked twice, 0 skipped unsaid); %10 busy replies retried")
                                 .arg(counter)
                                 .arg(stopWord ? QStringLiteral(", card reporting every stop") : QString())
                                 .arg((lostReplies > 0 ? QStringLiteral(", replies lost") : QString())
                                      + (replyDelay > 0 ? QStringLiteral(", replies %1 ms late").arg(replyDelay) : QString()))
                                 .arg(kRounds)
                                 .arg(kRounds / 6)
                                 .arg(done)
                                 .arg(stopped)
                                 .arg(givenBack)
                                 .arg(gaps)
                                 .arg(busy);
    }
};

QTEST_MAIN(TestRpcProductionRuns)
#include "tst_rpcproductionruns.moc"
