#include "common/rpcwindowrig.h"
#include "document/markgroup.h"
#include "document/markparams.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace RpcWindowTest;

namespace {

constexpr int kCode128 = 20;

// A layer slot is a whole number, and only that: every method that takes one
// reads it the same way. "3", true and 3.5 name no slot; a method answers them
// as it answers a slot outside 0..255.
struct Scene
{
    Scene()
    {
        a = SequenceTest::addRect(rig.document, QRectF(-1, -1, 2, 2));
        b = SequenceTest::addRect(rig.document, QRectF(4, -1, 2, 2));
        SequenceTest::addRect(rig.document, QRectF(8, -1, 2, 2), 3);
        auto code = std::make_unique<MarkBarcode>();
        code->setBarcodeParams(QStringLiteral("12345678"), kCode128, 2, false, false);
        barcode = rig.document.executor()->addObject(std::move(code), QStringLiteral("add"));
        rig.document.executor()->setBarcodeHrtMode(barcode, MarkBarcode::HrtCustomText);
        // Slots 0, 1 and 3 told apart by power and colour.
        ask("setLayerLaserParams", R"({"layer":1,"power":11})");
        ask("setLayerLaserParams", R"({"layer":3,"power":33})");
        ask("setLayerColor", R"({"layer":0,"color":4278190335})");
        ask("setLayerColor", R"({"layer":1,"color":4278255360})");
        ask("setLayerColor", R"({"layer":3,"color":4294901760})");
        rig.stack()->clear();
    }

    QJsonObject ask(const QByteArray& method, const QByteArray& params)
    {
        return QJsonDocument::fromJson(
                   call(rig.client, R"({"method":")" + method + R"(","params":)" + params + "}"))
            .object();
    }

    quint64 customText() const
    {
        const auto* code = dynamic_cast<const MarkBarcode*>(rig.document.findById(barcode));
        return code ? code->customHrtTextId() : 0;
    }

    // What the methods can change, in one line.
    QString state() const
    {
        const MarkDocument& doc = rig.document;
        const MarkObject* text = doc.findById(customText());
        QStringList groups;
        for (const auto& object : doc.objects()) {
            if (dynamic_cast<const MarkGroup*>(object.get()))
                groups << QString::number(object->layerId());
        }
        return QStringLiteral("a=%1/%2 b=%3/%4 hrt=%5 fill=%6 cur=%7 p1=%8 p3=%9 c0=%10 c1=%11 c3=%12 groups=%13")
            .arg(a->layerId())
            .arg(a->bitmapLayer())
            .arg(b->layerId())
            .arg(b->bitmapLayer())
            .arg(text ? text->layerId() : 999)
            .arg(text ? text->fillParams(0).spacing : -1.0)
            .arg(doc.currentLayer())
            .arg(readLaserParams(doc.params(1)).power)
            .arg(readLaserParams(doc.params(3)).power)
            .arg(doc.params(0).color, 0, 16)
            .arg(doc.params(1).color, 0, 16)
            .arg(doc.params(3).color, 0, 16)
            .arg(groups.join(QLatin1Char(',')));
    }

    Rig rig;
    TestObject* a = nullptr;
    TestObject* b = nullptr;
    quint64 barcode = 0;
};

const QString kBefore = QStringLiteral(
    "a=0/0 b=0/0 hrt=0 fill=1 cur=0 p1=11 p3=33 c0=ff0000ff c1=ff00ff00 c3=ffff0000 groups=");

// kBefore with some of its fields replaced, as "field=value" pairs.
QString after(const QStringList& changes)
{
    QStringList fields = kBefore.split(QLatin1Char(' '));
    for (const QString& change : changes) {
        const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        for (QString& field : fields) {
            if (field.startsWith(key))
                field = change;
        }
    }
    return fields.join(QLatin1Char(' '));
}

const QJsonValue kNoCheck = QJsonValue(QJsonValue::Undefined);
const char* const kWrongLayer = "Invalid parameter: layer";

} // namespace

class TestRpcLayerNumbers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        prepareSettings(m_dir.path());
    }

    void layerIsAWholeNumber_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");   // "@v" stands for the layer
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("refused");     // the error, empty when answered
        QTest::addColumn<QString>("pick");         // a member of the result, or the result itself
        QTest::addColumn<QJsonValue>("result");
        QTest::addColumn<QString>("state");

        struct Method
        {
            const char* name;
            QByteArray params;
            const char* noSlot;          // the error for a layer of the wrong kind; empty: answered
            QString pick;
            QJsonValue onSlot3;          // the answer for layer 3
            QJsonValue onNoSlot;         // the answer otherwise (when not refused)
            QStringList changesOnSlot3;  // what layer 3 changes
        };
        const QList<Method> methods = {
            // A query without a real slot has nothing to read.
            {"layerLaserParams", R"({"layer":@v})", "Invalid layer: -1", "power", 33, kNoCheck, {}},
            // The setters refuse a layer of the wrong kind as such ("3"
            // was once answered "Invalid layer: -1", or true and ignored).
            {"setLayerLaserParams", R"({"layer":@v,"power":44})", kWrongLayer, "", true, kNoCheck, {"p3=44"}},
            {"setObjectLayerId", R"({"id":1,"layer":@v})", kWrongLayer, "", true, kNoCheck, {"a=3/0"}},
            {"setBitmapLayer", R"({"id":1,"layer":@v})", kWrongLayer, "", true, kNoCheck, {"a=0/3"}},
            {"setObjectsLayer", R"({"ids":[1,2],"layer":@v})", kWrongLayer, "", 2, kNoCheck, {"a=3/0", "b=3/0"}},
            {"groupObjects", R"({"ids":[1,2],"layer":@v})", kWrongLayer, "", kNoCheck, kNoCheck, {"groups=3"}},
            {"setHrtFill", R"({"id":4,"group":0,"params":{"type":1,"spacing":0.5},"layer":@v})", kWrongLayer, "",
             true, kNoCheck, {"hrt=3", "fill=0.5"}},
            {"setLayerColor", R"({"layer":@v,"color":4294967295})", kWrongLayer, "", true, kNoCheck, {"c3=ffffffff"}},
            {"setCurrentLayer", R"({"layer":@v})", kWrongLayer, "", true, kNoCheck, {"cur=3"}},
            // The queries read a slot outside 0..255 without an error.
            {"layerColor", R"({"layer":@v})", "", "", qint64(0xffff0000), qint64(0xff0000ff), {}},
            {"layerObjectCount", R"({"layer":@v})", "", "", 1, 0, {}},
        };
        const QList<QByteArray> noSlot = {R"("3")", "true", "3.5", "null"};
        for (const Method& m : methods) {
            for (const QByteArray& value : {QByteArray("3"), QByteArray("3.0")}) {
                QTest::addRow("%s %s", m.name, value.constData())
                    << QByteArray(m.name) << m.params << value << QString() << m.pick << m.onSlot3
                    << after(m.changesOnSlot3);
            }
            for (const QByteArray& value : noSlot) {
                QTest::addRow("%s %s", m.name, value.constData())
                    << QByteArray(m.name) << m.params << value << QString::fromUtf8(m.noSlot) << QString() << m.onNoSlot
                    << kBefore;
            }
        }
    }

    void layerIsAWholeNumber()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, value);
        QFETCH(QString, refused);
        QFETCH(QString, pick);
        QFETCH(QJsonValue, result);
        QFETCH(QString, state);
        Scene scene;
        QCOMPARE(scene.state(), kBefore);
        const QJsonObject reply = scene.ask(method, params.replace("@v", value));
        if (!refused.isEmpty()) {
            QCOMPARE(reply.value("error").toString(), refused);
            QCOMPARE(reply.value("errorCode").toInt(), refused == QLatin1String(kWrongLayer) ? 4 : 15);
            QVERIFY(!reply.contains("result"));
        } else {
            QVERIFY2(!reply.contains("error"), qPrintable(reply.value("error").toString()));
            if (!result.isUndefined()) {
                const QJsonValue got = pick.isEmpty() ? reply.value("result")
                                                      : reply.value("result").toObject().value(pick);
                QCOMPARE(got, result);
            }
        }
        QCOMPARE(scene.state(), state);
        if (state == kBefore)
            QCOMPARE(scene.rig.undoCount(), 0);
    }

    // Ids keep their reading of a digit string; a switch names no object
    // (true once named object 1).
    void idsStillReadDigitStrings()
    {
        Scene scene;
        QCOMPARE(scene.ask("setObjectLayerId", R"({"id":"1","layer":2})").value("result"), QJsonValue(true));
        QCOMPARE(scene.a->layerId(), quint64(2));
        const quint64 bitmapLayer = scene.a->bitmapLayer();
        QCOMPARE(scene.ask("setBitmapLayer", R"({"id":true,"layer":5})").value("error"),
                 QJsonValue(QStringLiteral("Invalid parameter: id")));
        QCOMPARE(scene.a->bitmapLayer(), bitmapLayer);
    }
};

QTEST_MAIN(TestRpcLayerNumbers)
#include "tst_rpclayernumbers.moc"
