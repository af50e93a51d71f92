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
};

QList<CardJob> cardJobs(const QString& recordDir)
{
    QList<CardJob> jobs;
    const QDir dir(recordDir);
    for (const QString& name : dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        CardJob job;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            const QString type = line.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("job"))
                job.end = line.value(QStringLiteral("end")).toString();
            else if (type == QLatin1String("mark"))
                job.marks += QJsonDocument(QJsonArray{line.value(QStringLiteral("from")), line.value(QStringLiteral("to"))})
                                 .toJson(QJsonDocument::Compact);
        }
        jobs << job;
    }
    return jobs;
}

MarkText* addSerial(MarkDocument& doc, const QString& source)
{
    NumberingConfig c;
    c.enabled = true;
    c.prefix = QStringLiteral("SN");
    c.padding = 5;
    c.startValue = 1;
    c.sourceLogicalId = source;
    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("SN00001"));
    text->setFontPixelSize(MarkText::pixelSizeForCapHeightMM(2.0, text->fontSpec().font.family()));
    text->setNumberingConfig(c);
    MarkText* raw = text.get();
    doc.addObject(std::move(text));
    return raw;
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
const QJsonObject kLinkLost{{"result", false}, {"error", "card link lost"}, {"errorCode", 21}};
const QJsonObject kNoJob{{"result", false}, {"error", "no job started"}, {"errorCode", 23}};

QJsonObject withoutId(QJsonObject reply)
{
    reply.remove(QStringLiteral("id"));
    return reply;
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
    // job's end: whatever the card finished keeps its serial, whatever it
    // stopped short of gives it back, so no serial is marked whole twice
    // and none is skipped.
    void abortAroundTheCardsEndNeverRepeatsASerial_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::newRow("document counter") << QStringLiteral("document");
        QTest::newRow("named counter") << QStringLiteral("named");
        QTest::newRow("per-object counter") << QStringLiteral("per-object");
    }

    void abortAroundTheCardsEndNeverRepeatsASerial()
    {
        QFETCH(QString, counter);
        QTemporaryDir records;
        CardRig card(50000, records.path());
        QVERIFY(card.connect());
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
        int doneByCard = 0;
        int stoppedByCard = 0;
        int abortedAfterTheEnd = 0;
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
                QVERIFY2(after == before, qPrintable(QStringLiteral("offset %1 ms: a stopped job kept %2 (now %3)")
                                                         .arg(offset)
                                                         .arg(before, after)));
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
        qInfo().noquote() << QStringLiteral("[Scan] %1: %2 aborts, card end ran in %3 (%4 of them after the session was "
                                            "aborted), stopped short in %5; job %6 ms")
                                 .arg(counter)
                                 .arg(offsets.size())
                                 .arg(doneByCard)
                                 .arg(abortedAfterTheEnd)
                                 .arg(stoppedByCard)
                                 .arg(jobMs);
        QVERIFY(stoppedByCard > 0); // the early abort at least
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
        QCOMPARE(withoutId(replyWithId(c, "w")), kAborted);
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
