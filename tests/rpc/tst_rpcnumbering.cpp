#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "coordinator/markcoordinator.h"
#include "sequence/sequencetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace RpcWindowTest;

namespace {

NumberingConfig serial(qint64 start = 100, qint64 step = 1)
{
    NumberingConfig c;
    c.enabled = true;
    c.prefix = QStringLiteral("SN-");
    c.padding = 5;
    c.startValue = start;
    c.step = step;
    return c;
}

template <typename Numbered>
Numbered* add(MarkDocument& doc, const QString& text, const NumberingConfig& config)
{
    auto object = std::make_unique<Numbered>();
    object->setText(text);
    object->setNumberingConfig(config);
    Numbered* raw = object.get();
    doc.addObject(std::move(object));
    return raw;
}

MarkText* addText(MarkDocument& doc, const QString& text, const NumberingConfig& config = NumberingConfig())
{
    return add<MarkText>(doc, text, config);
}

MarkBarcode* addBarcode(MarkDocument& doc, const QString& text, const NumberingConfig& config = NumberingConfig())
{
    return add<MarkBarcode>(doc, text, config);
}

QByteArray idOf(const MarkObject* object)
{
    return QByteArray::number(object->id());
}

QJsonObject info(RpcTestClient& client, const MarkObject* object)
{
    return result(client, R"({"method":"numberingInfo","params":{"id":)" + idOf(object) + "}}").toObject();
}

QJsonObject advance(RpcTestClient& client, const QByteArray& ids = QByteArray())
{
    const QByteArray params = ids.isEmpty() ? QByteArray("{}") : "{\"ids\":" + ids + "}";
    return result(client, R"({"method":"numberingAdvance","params":)" + params + "}").toObject();
}

// The marked segments of each job the card recorded, in job order.
QList<QByteArray> markedSegments(const QString& recordDir)
{
    QList<QByteArray> jobs;
    const QDir dir(recordDir);
    for (const QString& name : dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray marks;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            const QJsonObject segment = QJsonDocument::fromJson(line).object();
            if (segment.value(QStringLiteral("type")).toString() == QLatin1String("mark"))
                marks += QJsonDocument(QJsonArray{segment.value(QStringLiteral("from")),
                                                  segment.value(QStringLiteral("to"))})
                             .toJson(QJsonDocument::Compact);
        }
        jobs << marks;
    }
    return jobs;
}

} // namespace

class TestRpcNumbering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareSettings(); }

    void infoByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("barcode") << QStringLiteral("barcode");
        QTest::newRow("shape") << QString();
    }

    void infoByKind()
    {
        QFETCH(QString, kind);
        Rig rig;
        const MarkObject* object = nullptr;
        if (kind == QLatin1String("text"))
            object = addText(rig.document, QStringLiteral("ABC"), serial());
        else if (kind == QLatin1String("barcode"))
            object = addBarcode(rig.document, QStringLiteral("ABC"), serial());
        else
            object = SequenceTest::addRect(rig.document, QRectF(0, 0, 4, 4));
        const QJsonObject reply = info(rig.client, object);
        if (kind.isEmpty()) {
            QCOMPARE(reply, QJsonObject());
            return;
        }
        QCOMPARE(reply.size(), 12);
        QCOMPARE(reply.value("kind").toString(), kind);
        QCOMPARE(reply.value("text").toString(), QStringLiteral("ABC"));
        QCOMPARE(reply.value("nextText").toString(), QStringLiteral("SN-00100"));
        QCOMPARE(reply.value("enabled"), QJsonValue(true));
        QCOMPARE(reply.value("currentValue").toInteger(), 0);
    }

    void infoOfALinkedTextShowsTheBarcode()
    {
        Rig rig;
        const MarkBarcode* b = addBarcode(rig.document, QStringLiteral("LINKED"));
        MarkText* t = addText(rig.document, QStringLiteral("own"), serial());
        t->setSourceBarcodeId(b->id());
        QCOMPARE(info(rig.client, t).value("text").toString(), QStringLiteral("LINKED"));
    }

    void infoOfMissingObjectIsEmpty()
    {
        Rig rig;
        QCOMPARE(call(rig.client, R"({"id":3,"method":"numberingInfo","params":{"id":999}})"),
                 QByteArray(R"({"id":3,"result":{}})"));
        QCOMPARE(call(rig.client, R"({"id":4,"method":"numberingInfo"})"), QByteArray(R"({"id":4,"result":{}})"));
    }

    void setNumberingRefusals_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray invalid(R"x({"error":"Invalid numbering config (step must be non-zero, padding >= 0)","errorCode":15})x");
        QTest::newRow("step 0") << QByteArray(R"({"id":1,"step":0})") << invalid;
        QTest::newRow("step not a number") << QByteArray(R"({"id":1,"step":"x"})")
                                           << QByteArray(R"({"error":"Invalid parameter: step","errorCode":4})");
        QTest::newRow("negative padding") << QByteArray(R"({"id":1,"padding":-1})") << invalid;
        QTest::newRow("missing id") << QByteArray(R"({"id":999,"enabled":true})")
                                    << QByteArray(R"({"error":"Object is not text/barcode: 999","errorCode":15})");
        QTest::newRow("a shape") << QByteArray(R"({"id":2,"enabled":true})")
                                 << QByteArray(R"({"error":"Object is not text/barcode: 2","errorCode":15})");
        QTest::newRow("no id") << QByteArray(R"({"enabled":true})")
                               << QByteArray(R"({"error":"Object is not text/barcode: 0","errorCode":15})");
    }

    void setNumberingRefusals()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, reply);
        Rig rig;
        const MarkText* t = addText(rig.document, QStringLiteral("A"), serial());
        SequenceTest::addRect(rig.document, QRectF(0, 0, 4, 4));
        const NumberingConfig before = t->numberingConfig();
        const int steps = rig.undoCount();
        QCOMPARE(call(rig.client, R"({"method":"setNumbering","params":)" + params + "}"), reply);
        QCOMPARE(t->numberingConfig(), before);
        QCOMPARE(rig.undoCount(), steps);
    }

    void setNumberingChangesOnlyTheKeysSent()
    {
        Rig rig;
        MarkText* t = addText(rig.document, QStringLiteral("A"));
        NumberingConfig custom = serial(7, 3);
        custom.enabled = false;
        custom.suffix = QStringLiteral("-X");
        custom.format = QStringLiteral("{prefix}{n:04d}{suffix}");
        t->setNumberingConfig(custom);
        const QByteArray request = R"({"method":"setNumbering","params":{"id":)" + idOf(t) + R"(,"enabled":true}})";
        QCOMPARE(result(rig.client, request), QJsonValue(true));
        NumberingConfig expected = custom;
        expected.enabled = true;
        QCOMPARE(t->numberingConfig(), expected);
        QCOMPARE(rig.undoCount(), 1);
        QCOMPARE(rig.stack()->text(0), QStringLiteral("修改跳号配置"));
        // The text shows at once what the next job marks; unchanged settings
        // record nothing.
        QCOMPARE(t->text(), QStringLiteral("SN-0007-X"));
        QCOMPARE(info(rig.client, t).value("nextText").toString(), t->text());
        QCOMPARE(result(rig.client, request), QJsonValue(true));
        QCOMPARE(rig.undoCount(), 1);

        QCOMPARE(result(rig.client, R"({"method":"setNumbering","params":{"id":)" + idOf(t)
                                        + R"(,"source":"  ","currentValue":"9007199254740993","nextText":"Z"}})"),
                 QJsonValue(true));
        QCOMPARE(t->numberingConfig().sourceLogicalId, QStringLiteral("local"));
        QCOMPARE(t->numberingConfig().currentValue, 9007199254740993LL);
    }

    void setNumberingOnABarcode()
    {
        Rig rig;
        MarkBarcode* b = addBarcode(rig.document, QStringLiteral("123"));
        QCOMPARE(result(rig.client, R"({"method":"setNumbering","params":{"id":)" + idOf(b)
                                        + R"(,"enabled":true,"startValue":5,"step":"2"}})"),
                 QJsonValue(true));
        QCOMPARE(b->numberingConfig().enabled, true);
        QCOMPARE(b->numberingConfig().startValue, 5);
        QCOMPARE(b->numberingConfig().step, 2);
    }

    void resetCountsTheIdsGiven_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("answer");
        QTest::newRow("duplicates and a missing id") << QByteArray(R"({"ids":[1,1,999]})") << 3;
        QTest::newRow("as strings") << QByteArray(R"({"ids":["1"]})") << 1;
        QTest::newRow("no ids") << QByteArray("{}") << -1;
        QTest::newRow("empty list") << QByteArray(R"({"ids":[]})") << -1;
    }

    // A list of the wrong kind was once read as none, which means every
    // counter: refused, and no counter moves.
    void countersKeepTheirValueForIdsOfTheWrongKind_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("ids");
        for (const char* method : {"numberingReset", "numberingAdvance"}) {
            QTest::addRow("%s not a list", method) << QByteArray(method) << QByteArray("1");
            QTest::addRow("%s a string", method) << QByteArray(method) << QByteArray(R"("1")");
            QTest::addRow("%s null", method) << QByteArray(method) << QByteArray("null");
            QTest::addRow("%s an object", method) << QByteArray(method) << QByteArray("{}");
            QTest::addRow("%s an element a switch", method) << QByteArray(method) << QByteArray("[true]");
        }
    }

    void countersKeepTheirValueForIdsOfTheWrongKind()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, ids);
        Rig rig;
        MarkText* t = addText(rig.document, QStringLiteral("A"), serial(10));
        NumberingConfig moved = t->numberingConfig();
        moved.currentValue = 15;
        moved.currentValueSet = true;
        t->setNumberingConfig(moved);
        const QJsonObject reply = QJsonDocument::fromJson(
            call(rig.client, R"({"method":")" + method + R"(","params":{"ids":)" + ids + "}}")).object();
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ids"));
        QCOMPARE(reply.value("errorCode").toInt(), 4);
        QCOMPARE(t->numberingConfig().currentValue, 15);
        QCOMPARE(t->text(), QStringLiteral("A"));
    }

    void resetCountsTheIdsGiven()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, answer);
        Rig rig;
        MarkText* t = addText(rig.document, QStringLiteral("A"), serial(10));
        NumberingConfig moved = t->numberingConfig();
        moved.currentValue = 15;
        moved.currentValueSet = true;
        t->setNumberingConfig(moved);
        QCOMPARE(result(rig.client, R"({"method":"numberingReset","params":)" + params + "}"), QJsonValue(answer));
        // It shows the start value, which the next job marks, and counts on
        // from the one after it.
        QCOMPARE(t->text(), QStringLiteral("SN-00010"));
        QCOMPARE(info(rig.client, t).value("nextText").toString(), QStringLiteral("SN-00010"));
        QCOMPARE(t->numberingConfig().currentValue, 11);
        QCOMPARE(rig.undoCount(), 0);
    }

    void resetLeavesOthersAlone()
    {
        Rig rig;
        MarkText* a = addText(rig.document, QStringLiteral("A"), serial(10));
        MarkText* b = addText(rig.document, QStringLiteral("B"), serial(10));
        for (MarkText* t : {a, b}) {
            NumberingConfig moved = t->numberingConfig();
            moved.currentValue = 15;
            moved.currentValueSet = true;
            t->setNumberingConfig(moved);
        }
        QCOMPARE(result(rig.client, R"({"method":"numberingReset","params":{"ids":[)" + idOf(b) + "]}}"),
                 QJsonValue(1));
        QCOMPARE(a->numberingConfig().currentValue, 15);
        QCOMPARE(b->numberingConfig().currentValue, 11);
    }

    void advanceTakesOnlyTheIdsGiven()
    {
        Rig rig;
        MarkText* a = addText(rig.document, QStringLiteral("A"), serial(100));
        MarkText* b = addText(rig.document, QStringLiteral("B"), serial(200));
        QJsonObject reply = advance(rig.client, "[" + idOf(b) + "]");
        QCOMPARE(reply.value("advanced").toInt(), 1);
        QCOMPARE(reply.value("objects").toArray(),
                 QJsonArray({QJsonObject{{"id", qint64(b->id())}, {"kind", "text"}, {"text", "SN-00200"},
                                         {"currentValue", 201}}}));
        QCOMPARE(a->text(), QStringLiteral("A"));
        QCOMPARE(a->numberingConfig().currentValue, 0);

        reply = advance(rig.client);
        QCOMPARE(reply.value("advanced").toInt(), 2);
        const QJsonArray objects = reply.value("objects").toArray();
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0).toObject().value("text").toString(), QStringLiteral("SN-00100"));
        QCOMPARE(objects.at(1).toObject().value("text").toString(), QStringLiteral("SN-00201"));
        QCOMPARE(objects.at(1).toObject().value("currentValue").toInteger(), 202);
    }

    void advanceListsSkippedObjectsUnchanged()
    {
        Rig rig;
        addText(rig.document, QStringLiteral("plain"));
        MarkBarcode* shown = addBarcode(rig.document, QStringLiteral("x"), serial(1));
        MarkText* hidden = addText(rig.document, QStringLiteral("H"), serial(50));
        hidden->setVisible(false);
        const QJsonObject reply = advance(rig.client);
        QCOMPARE(reply.value("advanced").toInt(), 1);
        QCOMPARE(reply.value("objects").toArray(),
                 QJsonArray({QJsonObject{{"id", qint64(shown->id())}, {"kind", "barcode"}, {"text", "SN-00001"},
                                         {"currentValue", 2}},
                             QJsonObject{{"id", qint64(hidden->id())}, {"kind", "text"}, {"text", "H"},
                                         {"currentValue", 0}}}));
    }

    void advanceWithoutNumberedObjects()
    {
        Rig rig;
        addText(rig.document, QStringLiteral("plain"));
        QCOMPARE(call(rig.client, R"({"method":"numberingAdvance"})"),
                 QByteArray(R"({"result":{"advanced":0,"objects":[]}})"));
    }

    // The next job prints what the object shows; "nextText" must say so,
    // not the value the counter has already moved on to.
    void nextTextIsTheShownText_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("step");
        QTest::newRow("counting up") << qint64(100) << qint64(1);
        QTest::newRow("by five") << qint64(100) << qint64(5);
        QTest::newRow("countdown through zero") << qint64(1) << qint64(-1);
    }

    void nextTextIsTheShownText()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, step);
        Rig rig;
        NumberingConfig config = serial(start, step);
        config.padding = 0;
        MarkText* t = addText(rig.document, QStringLiteral("A"), config);
        for (int round = 0; round < 3; ++round) {
            advance(rig.client);
            QCOMPARE(t->text(), QStringLiteral("SN-") + QString::number(start + round * step));
            const QJsonObject reply = info(rig.client, t);
            QCOMPARE(reply.value("text").toString(), t->text());
            QCOMPARE(reply.value("nextText").toString(), t->text());
        }
    }

    // A script switches numbering on and marks three parts: each part gets
    // its own serial, and between jobs the object shows, and "nextText"
    // names, the serial of the next part.
    void threeJobsAfterSetNumbering_data()
    {
        QTest::addColumn<QString>("textBefore");
        QTest::newRow("text not yet a serial") << QStringLiteral("A");
        QTest::newRow("text already the start") << QStringLiteral("SN-0042");
    }

    void threeJobsAfterSetNumbering()
    {
        QFETCH(QString, textBefore);
        QTemporaryDir records;
        CardRig card(100000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkText* t = addText(card.rig.document, textBefore);
        QCOMPARE(result(c, R"({"method":"setNumbering","params":{"id":)" + idOf(t)
                               + R"(,"enabled":true,"startValue":42,"format":"SN-{n:04d}"}})"),
                 QJsonValue(true));
        QCOMPARE(info(c, t).value("nextText").toString(), QStringLiteral("SN-0042"));
        MarkCoordinator* coordinator = card.rig.window.coordinator();
        QVERIFY(coordinator);
        QStringList shown;
        QList<qint64> counters;
        for (int job = 1; job <= 3; ++job) {
            QVERIFY(QTest::qWaitFor([&] { return coordinator->canStartNextSession(); }, 10000));
            QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
            QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
            QTRY_COMPARE_WITH_TIMEOUT(markedSegments(records.path()).size(), job, 10000);
            const QJsonObject now = info(c, t);
            shown << now.value("text").toString();
            counters << now.value("currentValue").toInteger();
            QCOMPARE(now.value("nextText").toString(), shown.last());
        }
        const QList<QByteArray> jobs = markedSegments(records.path());
        QVERIFY(!jobs.at(0).isEmpty());
        QVERIFY2(jobs.at(0) != jobs.at(1) && jobs.at(1) != jobs.at(2) && jobs.at(0) != jobs.at(2),
                 "two jobs marked the same serial");
        QCOMPARE(shown, (QStringList{"SN-0043", "SN-0044", "SN-0045"}));
        QCOMPARE(counters, (QList<qint64>{44, 45, 46}));
    }

    void numberingMethodsWaitWhileMarking()
    {
        CardRig card;
        MarkText* t = addText(card.rig.document, QStringLiteral("A"), serial());
        QVERIFY(card.startJob());
        const QByteArray busy(R"x({"error":"Document is busy (marking in progress)","errorCode":7})x");
        const QByteArray id = idOf(t);
        for (const QByteArray& request :
             {R"({"method":"setNumbering","params":{"id":)" + id + R"(,"step":3}})",
              QByteArray(R"({"method":"numberingReset"})"), QByteArray(R"({"method":"numberingAdvance"})")})
            QCOMPARE(call(card.rig.client, request), busy);
        QCOMPARE(t->numberingConfig().step, 1);
        QCOMPARE(info(card.rig.client, t).value("step").toInteger(), 1);
        QCOMPARE(result(card.rig.client, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(card.rig.client, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }
};

QTEST_MAIN(TestRpcNumbering)
#include "tst_rpcnumbering.moc"
