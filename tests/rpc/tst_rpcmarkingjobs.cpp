// Marking jobs driven by a client on the RPC line against the window and the
// card simulator, the simulator's job records taken as the truth: what the
// card marked whole, how a wait is told a job ended, the red-light preview
// and the progress events.
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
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

using namespace RpcWindowTest;

namespace {

// One job the card recorded: how it ended and what it marked.
struct CardJob
{
    QString end;     // "done": the end command ran; "aborted": stopped before it
    QByteArray marks; // the marked segments, in order
    quint64 task = 0; // the job's task number, as the batch head carried it
};

QStringList recordFiles(const QString& recordDir)
{
    return QDir(recordDir).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
}

QList<CardJob> cardJobs(const QString& recordDir, qsizetype from = 0)
{
    QList<CardJob> jobs;
    const QDir dir(recordDir);
    for (const QString& name : recordFiles(recordDir).mid(from)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        CardJob job;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            const QString type = line.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("job")) {
                job.end = line.value(QStringLiteral("end")).toString();
                job.task = quint64(line.value(QStringLiteral("task")).toInteger());
            }
            else if (type == QLatin1String("mark"))
                job.marks += QJsonDocument(QJsonArray{line.value(QStringLiteral("from")), line.value(QStringLiteral("to"))})
                                 .toJson(QJsonDocument::Compact);
        }
        jobs << job;
    }
    return jobs;
}

std::unique_ptr<MarkText> serialText(const QString& text)
{
    auto object = std::make_unique<MarkText>();
    object->setText(text);
    object->setFontPixelSize(MarkText::pixelSizeForCapHeightMM(2.0, object->fontSpec().font.family()));
    return object;
}

MarkText* addSerial(MarkDocument& doc, const QString& source)
{
    NumberingConfig c;
    c.enabled = true;
    c.prefix = QStringLiteral("SN");
    c.padding = 5;
    c.startValue = 1;
    c.sourceLogicalId = source;
    auto text = serialText(QStringLiteral("SN00001"));
    text->setNumberingConfig(c);
    MarkText* raw = text.get();
    doc.addObject(std::move(text));
    return raw;
}

QString serialName(int value)
{
    return QStringLiteral("SN%1").arg(value, 5, 10, QLatin1Char('0'));
}

// What the object shows between jobs: the serial the next job marks.
QString shownSerial(RpcTestClient& client, const MarkObject* object)
{
    return result(client, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(object->id()) + "}}")
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

// Runs the event loop flat out until the condition holds: the abort times of
// the scan are finer than a timed wait's steps.
bool spinUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

QJsonObject replyWithId(RpcTestClient& client, const QByteArray& id)
{
    for (const QByteArray& line : replies(client)) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (reply.value(QStringLiteral("id")).toString().toUtf8() == id)
            return reply;
    }
    return {};
}

QList<QJsonObject> events(RpcTestClient& client, const QString& name)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : client.lines()) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value(QStringLiteral("event")).toString() == name)
            out << record.value(QStringLiteral("data")).toObject();
    }
    return out;
}

const QJsonObject kAborted{{"result", false}, {"error", "marking aborted"}, {"errorCode", 20}};
const QJsonObject kAbortedGivenBack{{"result", false}, {"error", "marking aborted, serial numbers given back"}, {"errorCode", 20}};
const QJsonObject kAbortedKept{{"result", false}, {"error", "marking aborted, serial numbers kept"}, {"errorCode", 20}};

bool says(const QJsonObject& reply, const char* what)
{
    return reply.value(QStringLiteral("error")).toString().endsWith(QLatin1String(what));
}
const QJsonObject kLinkLost{{"result", false}, {"error", "card link lost"}, {"errorCode", 21}};
const QJsonObject kNoJob{{"result", false}, {"error", "no job started"}, {"errorCode", 23}};

QJsonObject withoutId(QJsonObject reply)
{
    reply.remove(QStringLiteral("id"));
    return reply;
}

QByteArray pathRequest(const char* method, const QString& path)
{
    return QJsonDocument(QJsonObject{{"method", QString::fromLatin1(method)}, {"params", QJsonObject{{"path", path}}}})
        .toJson(QJsonDocument::Compact);
}

QString nextText(RpcTestClient& client, quint64 id)
{
    return result(client, R"({"method":"numberingInfo","params":{"id":)" + QByteArray::number(id) + "}}")
        .toObject()
        .value(QStringLiteral("nextText"))
        .toString();
}

// Sends until the server takes it: 7 (busy) is the one refusal a client
// retries; any other ends the wait with that reply.
QJsonObject untilTaken(RpcTestClient& client, const QByteArray& request, int* busyReplies)
{
    QJsonObject reply;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        reply = QJsonDocument::fromJson(call(client, request)).object();
        if (reply.value(QStringLiteral("errorCode")).toInt() != 7)
            return reply;
        ++*busyReplies;
    }
    return reply;
}

// What the card marked, told apart by the marks alone: the document is
// replaced by plain texts of the serial's look, one job per candidate
// serial; a finished record that contains a candidate's marks marked that
// serial. Run after the jobs under test: the document is left empty.
QList<QByteArray> candidateMarks(RpcWindowTest::CardRig& card, const QString& recordDir, int upTo)
{
    QList<QByteArray> byValue{QByteArray()}; // index = serial value
    MarkDocument& doc = card.rig.document;
    RpcTestClient& c = card.rig.client;
    card.sim.simulator()->setPacketsPerSecond(0);
    QList<quint64> ids;
    for (const auto& object : doc.objects())
        ids << object->id();
    doc.executor()->removeObjects(ids);
    for (int value = 1; value <= upTo; ++value) {
        const quint64 id = doc.executor()->addObject(serialText(serialName(value)), QStringLiteral("add"));
        const qsizetype before = recordFiles(recordDir).size();
        int busy = 0;
        if (untilTaken(c, R"({"method":"startMarking"})", &busy).value(QStringLiteral("result")) != QJsonValue(true)
            || result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})") != QJsonValue(true)
            || !QTest::qWaitFor([&] { return recordFiles(recordDir).size() == before + 1; }, 10000))
            return {};
        byValue << cardJobs(recordDir, before).value(0).marks;
        doc.executor()->removeObjects({id});
    }
    return byValue;
}

// The one candidate serial whose marks the record holds; -1 for none or
// more than one.
int serialOf(const CardJob& job, const QList<QByteArray>& candidates)
{
    int found = -1;
    for (int value = 1; value < candidates.size(); ++value) {
        if (candidates.at(value).isEmpty() || !job.marks.contains(candidates.at(value)))
            continue;
        if (found > 0)
            return -1;
        found = value;
    }
    return found;
}

// The serial of every finished job of these records, by task; -1 for one
// that marks none of the candidates.
QHash<quint64, int> finishedSerials(const QList<CardJob>& jobs, const QList<QByteArray>& candidates)
{
    QHash<quint64, int> serials;
    for (const CardJob& job : jobs) {
        if (job.end == QLatin1String("done"))
            serials.insert(job.task, serialOf(job, candidates));
    }
    return serials;
}

} // namespace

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

    // Aborts from 50 ms before to 50 ms after the moment the card runs the
    // job's end, on both kinds of card: whatever the card finished keeps its
    // serial, whatever it stopped short of gives it back or, where the
    // card's word cannot tell, keeps it and the wait says so. No serial is
    // marked whole twice and none is skipped unsaid.
    void abortAroundTheCardsEndNeverRepeatsASerial_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("stopWord");
        QTest::newRow("document counter") << QStringLiteral("document") << false;
        QTest::newRow("named counter") << QStringLiteral("named") << false;
        QTest::newRow("per-object counter") << QStringLiteral("per-object") << false;
        QTest::newRow("document counter, card reporting every stop") << QStringLiteral("document") << true;
        QTest::newRow("named counter, card reporting every stop") << QStringLiteral("named") << true;
    }

    void abortAroundTheCardsEndNeverRepeatsASerial()
    {
        QFETCH(QString, counter);
        QFETCH(bool, stopWord);
        QTemporaryDir records;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        card.sim.simulator()->setStopReportedAfterEveryStop(stopWord);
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
        // written to its end; the quicker of two, the first carries start-up.
        qint64 jobMs = -1;
        for (int whole = 0; whole < 2; ++whole) {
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

        QList<int> offsets{-int(jobMs / 2)};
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
        qInfo().noquote() << QStringLiteral("[Scan] %1%7: %2 aborts, card end ran in %3 (%4 of them after the session was "
                                            "aborted), stopped short in %5 (%8 of them kept, the card's word unsure); "
                                            "job %6 ms")
                                 .arg(counter)
                                 .arg(offsets.size())
                                 .arg(doneByCard)
                                 .arg(abortedAfterTheEnd)
                                 .arg(stoppedByCard)
                                 .arg(jobMs)
                                 .arg(stopWord ? QStringLiteral(", card reporting every stop") : QString())
                                 .arg(keptUnsure);
        QVERIFY(stoppedByCard > 0); // the early abort at least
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

    // A production line as a client runs it: parts aborted 0 to 300 ms
    // after their start (before and after the card's end), parts started
    // right after an abort, loop runs stopped in a round, the template
    // reloaded between parts, status replies lost after the stops, on both
    // kinds of card. What the card finished carries each serial once; a
    // serial the card did not mark comes back with the next start, or the
    // wait's answer said it was kept; the wait says true only for a part
    // the card finished, and "markingFinished" comes once per finished round.
    void productionLoopAgreesWithTheCard_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<int>("lostReplies");
        QTest::newRow("per-object counter") << QStringLiteral("per-object") << false << 0;
        QTest::newRow("named counter, card reporting every stop") << QStringLiteral("named") << true << 0;
        QTest::newRow("per-object counter, replies lost") << QStringLiteral("per-object") << false << 20;
        QTest::newRow("named counter, card reporting every stop, replies lost") << QStringLiteral("named") << true << 20;
    }

    void productionLoopAgreesWithTheCard()
    {
        QFETCH(QString, counter);
        QFETCH(bool, stopWord);
        QFETCH(int, lostReplies);
        QTemporaryDir records;
        QTemporaryDir files;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
        CardSimulator* sim = card.sim.simulator();
        sim->setStopReportedAfterEveryStop(stopWord);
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
                                 .arg(lostReplies > 0 ? QStringLiteral(", replies lost") : QString())
                                 .arg(kRounds)
                                 .arg(kRounds / 6)
                                 .arg(done)
                                 .arg(stopped)
                                 .arg(givenBack)
                                 .arg(gaps)
                                 .arg(busy);
    }

    // The card's word on an aborted job whose end had gone out comes from a
    // status asked behind the stop. Until it comes the job is still the
    // running one: a new start and document edits are refused with 7 (busy),
    // the waits do not answer. The card ran the end meanwhile: the part is
    // finished and keeps its serial; it stopped the job: the serial comes
    // back; it never answers: after 3 s the serial stays used (a gap).
    void abortSettlesOnTheCardsWordAfterTheStop_data()
    {
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QJsonObject>("waited");
        QTest::addColumn<QString>("cardEnd");
        QTest::addColumn<int>("nextSerial");
        // Both kinds of card: one that reports the stop after every stop,
        // one that leaves an end run before the stop reported.
        for (const bool stopWord : {false, true}) {
            const char* kind = stopWord ? ", card reporting every stop" : "";
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1String(kind))) << stopWord;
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

    void abortSettlesOnTheCardsWordAfterTheStop()
    {
        QFETCH(bool, stopWord);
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
        if (fault == QLatin1String("silent"))
            sim->setAnswering(false);
        else
            sim->setReading(false);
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
