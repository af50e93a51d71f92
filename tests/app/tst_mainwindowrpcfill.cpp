/*
 * Checks the remote calls that edit what is already in the document: fills, outline switches,
 * copies, removal, undo macros and layer settings. Objects are put straight into the document by
 * addRect, which records no undo step, so the stack holds only what later edits put there.
 * Requests then go through the rig's client, and the tests compare the replies with the objects,
 * the layer parameters and the undo stack.
 */
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "commands/commandexecutor.h"
#include "common/rpctestclient.h"
#include "common/testobjects.h"
#include "controller/tcpmarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/tarvexrpcserver.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace RpcWindowTest;

namespace {

using SequenceTest::addRect;

} // namespace

// Many requests name ids 1 and 2 literally. That rests on a fresh document numbering its objects
// from 1 in the order they are added, so an extra object added earlier would shift them.
class TestMainWindowRpcFill : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RpcWindowTest::prepareSettings(m_dir.path());
    }

    void fillGroupIsOneNamedStep_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("stepName");
        // Groups count from 0 but the step names count from 1, and the first has no number: group
        // 1 reads as 2 and group 2 as 3.
        QTest::newRow("group 0") << 0 << QStringLiteral("修改填充");
        QTest::newRow("group 1") << 1 << QStringLiteral("修改填充 2");
        QTest::newRow("group 2") << 2 << QStringLiteral("修改填充 3");
    }

    void fillGroupIsOneNamedStep()
    {
        QFETCH(int, group);
        QFETCH(QString, stepName);
        Rig rig;
        TestObject* a = addRect(rig.document, QRectF(0, 0, 4, 4));
        // The outer params pick the object and the group, while the nested params hold the fill
        // values themselves.
        const QByteArray request = R"({"id":1,"method":"setFillParams","params":{"id":1,"group":)"
            + QByteArray::number(group) + R"(,"params":{"type":1,"spacing":0.1,"angle":45}}})";
        QCOMPARE(call(rig.client, request), QByteArray(R"({"id":1,"result":true})"));
        // The repeated request changes nothing. It is still answered with true, but the stack
        // stays at one step.
        QCOMPARE(call(rig.client, request), QByteArray(R"({"id":1,"result":true})"));
        QCOMPARE(rig.stack()->count(), 1);
        QCOMPARE(rig.stack()->text(0), stepName);
        QCOMPARE(a->fillParams(group).spacing, 0.1);
        QCOMPARE(a->fillParams(group).angle, 45.0);
    }

    void fillGroupIsReplacedWhole()
    {
        Rig rig;
        addRect(rig.document, QRectF(0, 0, 4, 4));
        // Without a group the call works on group 0, which is read back below as the first array
        // element.
        QCOMPARE(result(rig.client, R"({"method":"setFillParams","params":{"id":1,"params":{"type":1,"spacing":0.2}}})"),
                 QJsonValue(true));
        // Leaves out the spacing set just before. The value must fall back to 0 instead of staying
        // at 0.2, because a request replaces the group and does not merge into it.
        QCOMPARE(result(rig.client, R"({"method":"setFillParams","params":{"id":1,"params":{"type":1}}})"),
                 QJsonValue(true));
        const QJsonObject group = result(rig.client, R"({"method":"fillParams","params":{"id":1}})").toArray().at(0).toObject();
        QCOMPARE(group.value(QStringLiteral("spacing")).toDouble(), 0.0);
        QCOMPARE(group.value(QStringLiteral("enabled")), QJsonValue(false));
    }

    void unchangedSwitchesRecordNothing()
    {
        Rig rig;
        TestObject* a = addRect(rig.document, QRectF(0, 0, 4, 4));
        // A repeat count of 1 means the outline is already on, which makes the first request below
        // a change to nothing.
        QCOMPARE(a->outlineRepeatCount(), 1);
        QCOMPARE(result(rig.client, R"({"method":"setDrawOutline","params":{"id":1,"enable":true}})"), QJsonValue(true));
        // A missing enable counts as false, and fill-first is already off.
        QCOMPARE(result(rig.client, R"({"method":"setFillFirst","params":{"id":1}})"), QJsonValue(true));
        QCOMPARE(rig.stack()->count(), 0);
        // The same default now makes a difference: false turns the outline off, so the repeat
        // count goes from 1 to 0 and one step is recorded.
        QCOMPARE(result(rig.client, R"({"method":"setDrawOutline","params":{"id":1}})"), QJsonValue(true));
        QCOMPARE(a->outlineRepeatCount(), 0);
        QCOMPARE(rig.stack()->text(0), QStringLiteral("修改轮廓次数"));
        // An empty id list succeeds without removing anything or adding a step.
        QCOMPARE(result(rig.client, R"({"method":"removeObjects","params":{"ids":[]}})"), QJsonValue(true));
        QCOMPARE(int(rig.document.objects().size()), 1);
        QCOMPARE(rig.stack()->count(), 1);
    }

    void duplicateSkipsMissingIds()
    {
        Rig rig;
        TestObject* a = addRect(rig.document, QRectF(0, 0, 4, 4));
        TestObject* b = addRect(rig.document, QRectF(10, 0, 4, 4));
        // The unknown id 999 stands between two real ones, to show that it neither stops the call
        // nor leaves a gap in the reply.
        const QByteArray request = R"({"method":"duplicateObjects","params":{"ids":[)" + QByteArray::number(a->id())
            + ",999," + QByteArray::number(b->id()) + "]}}";
        const QJsonArray created = result(rig.client, request).toArray();
        QCOMPARE(created.size(), 2);
        // The new ids come back in the order of the request, so the first belongs to the copy of
        // a.
        const MarkObject* copyA = rig.document.findById(quint64(created.at(0).toInteger()));
        const MarkObject* copyB = rig.document.findById(quint64(created.at(1).toInteger()));
        QVERIFY(copyA && copyB);
        // Copies stay exactly on top of their originals; no offset is applied.
        QCOMPARE(copyA->worldBounds(), a->worldBounds());
        QCOMPARE(copyB->worldBounds(), b->worldBounds());
        // When no id is found the reply is an empty array, not an error.
        QCOMPARE(result(rig.client, R"({"method":"duplicateObjects","params":{"ids":[999]}})"), QJsonValue(QJsonArray()));
    }

    void removalAndUndoRedo()
    {
        Rig rig;
        addRect(rig.document, QRectF(0, 0, 4, 4));
        // With an empty history undo still answers true, so a client has to ask canUndo to learn
        // whether there is anything to take back.
        QCOMPARE(result(rig.client, R"({"method":"undo"})"), QJsonValue(true));
        QCOMPARE(result(rig.client, R"({"method":"canUndo"})"), QJsonValue(false));
        QCOMPARE(result(rig.client, R"({"method":"removeObject","params":{"id":1}})"), QJsonValue(true));
        QVERIFY(rig.document.objects().empty());
        QCOMPARE(rig.stack()->text(0), QStringLiteral("删除对象"));
        QCOMPARE(result(rig.client, R"({"method":"canUndo"})"), QJsonValue(true));
        QCOMPARE(result(rig.client, R"({"method":"undo"})"), QJsonValue(true));
        QCOMPARE(int(rig.document.objects().size()), 1);
        QCOMPARE(result(rig.client, R"({"method":"canRedo"})"), QJsonValue(true));
        QCOMPARE(result(rig.client, R"({"method":"redo"})"), QJsonValue(true));
        QVERIFY(rig.document.objects().empty());
        // Clearing drops the steps themselves, hence the check of the count and not just of
        // canUndo.
        QCOMPARE(result(rig.client, R"({"method":"clearUndoHistory"})"), QJsonValue(true));
        QCOMPARE(rig.stack()->count(), 0);
    }

    void macroIsOneUndoStep()
    {
        Rig rig;
        TestObject* a = addRect(rig.document, QRectF(0, 0, 4, 4));
        TestObject* b = addRect(rig.document, QRectF(10, 0, 4, 4));
        // The name given here becomes the text of the finished undo step.
        QCOMPARE(result(rig.client, R"({"method":"beginMacro","params":{"name":"两个"}})"), QJsonValue(true));
        QCOMPARE(result(rig.client, R"({"method":"setFillFirst","params":{"id":1,"enable":true}})"), QJsonValue(true));
        QCOMPARE(result(rig.client, R"({"method":"setFillFirst","params":{"id":2,"enable":true}})"), QJsonValue(true));
        // Two changes have been made, but nothing can be undone while the macro is open.
        QCOMPARE(result(rig.client, R"({"method":"canUndo"})"), QJsonValue(false));
        QCOMPARE(result(rig.client, R"({"method":"endMacro"})"), QJsonValue(true));
        // A second endMacro with no macro open also answers true and leaves the stack as it was.
        QCOMPARE(result(rig.client, R"({"method":"endMacro"})"), QJsonValue(true));
        QCOMPARE(rig.stack()->count(), 1);
        QCOMPARE(rig.stack()->text(0), QStringLiteral("两个"));
        // One undo takes back the changes to both objects.
        QCOMPARE(result(rig.client, R"({"method":"undo"})"), QJsonValue(true));
        QVERIFY(!a->fillFirst());
        QVERIFY(!b->fillFirst());
    }

    // A client gone with its macro open must not swallow the operator's edits.
    void macroOfLostClientIsClosed()
    {
        Rig rig;
        TestObject* a = addRect(rig.document, QRectF(0, 0, 4, 4));
        TestObject* b = addRect(rig.document, QRectF(10, 0, 4, 4));
        // A second connection to the same server, held by pointer so that it can be dropped while
        // the rig's own client stays.
        auto other = std::make_unique<RpcTestClient>(rig.window.rpcServer()->serverPort());
        QCOMPARE(result(*other, R"({"method":"beginMacro","params":{"name":"远程"}})"), QJsonValue(true));
        QCOMPARE(result(*other, R"({"method":"setFillFirst","params":{"id":1,"enable":true}})"), QJsonValue(true));
        // Asked by the other client: an open macro blocks undo for everyone, not just for the
        // client that began it.
        QCOMPARE(result(rig.client, R"({"method":"canUndo"})"), QJsonValue(false));
        other.reset();
        // The server learns of the lost connection only as events are processed, so this keeps the
        // event loop running until the rig's client is the only one left.
        QTRY_COMPARE(rig.window.rpcServer()->clientCount(), 1);
        QVERIFY(rig.document.executor()->setFillFirst(b->id(), true));
        // One step is the macro, closed when its client went, and the other is the local edit,
        // which would have joined the macro had it stayed open.
        QCOMPARE(rig.stack()->count(), 2);
        QCOMPARE(rig.stack()->text(1), QStringLiteral("先加工填充"));
        // Undo takes back the local edit alone. The lost client's change to a is kept, not rolled
        // back.
        QVERIFY(rig.document.executor()->undo());
        QVERIFY(a->fillFirst());
        QVERIFY(!b->fillFirst());
    }

    void laserLayerOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("reply");
        // A missing layer is reported as -1, so it is refused and does not silently mean layer 0.
        QTest::newRow("absent") << QByteArray("{}") << QByteArray(R"({"error":"Invalid layer: -1","errorCode":15,"id":1})");
        QTest::newRow("256") << QByteArray(R"({"layer":256})")
                             << QByteArray(R"({"error":"Invalid layer: 256","errorCode":15,"id":1})");
    }

    void laserLayerOutOfRange()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, reply);
        Rig rig;
        // Reading and writing must refuse a bad layer with the very same reply.
        QCOMPARE(call(rig.client, R"({"id":1,"method":"layerLaserParams","params":)" + params + "}"), reply);
        QCOMPARE(call(rig.client, R"({"id":1,"method":"setLayerLaserParams","params":)" + params + "}"), reply);
    }

    void layerParamsAndColour()
    {
        Rig rig;
        // A layer that was never set reads back as default-constructed parameters.
        const QJsonObject defaults = laserParamsToJson(LaserParams());
        QCOMPARE(result(rig.client, R"({"method":"layerLaserParams","params":{"layer":3}})").toObject(), defaults);
        // This value is above 2147483647, the largest signed 32-bit integer, so the colour has to
        // be read back as a 64-bit number.
        QCOMPARE(result(rig.client, R"({"method":"setLayerColor","params":{"layer":3,"color":4294901760}})"),
                 QJsonValue(true));
        // Setting a colour does not mark the layer's parameters as set; only the laser call below
        // does that.
        QCOMPARE(rig.document.params(3).marker, quint64(0));
        QCOMPARE(result(rig.client, R"({"method":"setLayerLaserParams","params":{"layer":3,"power":80}})"),
                 QJsonValue(true));
        // Only power was sent, so every other field must still hold its default.
        QJsonObject expected = defaults;
        expected.insert(QStringLiteral("power"), 80.0);
        QCOMPARE(result(rig.client, R"({"method":"layerLaserParams","params":{"layer":3}})").toObject(), expected);
        QCOMPARE(rig.document.params(3).marker, MarkParams::kMarkerSet);
        QCOMPARE(result(rig.client, R"({"method":"layerColor","params":{"layer":3}})").toInteger(), qint64(4294901760));
        // The colour call answers true for layer 300, while the laser calls refuse 256.
        QCOMPARE(result(rig.client, R"({"method":"setLayerColor","params":{"layer":300,"color":1}})"), QJsonValue(true));
        // The power stays at 80 after the undo, since layer settings are not part of the undo
        // history.
        QCOMPARE(result(rig.client, R"({"method":"undo"})"), QJsonValue(true));
        QCOMPARE(rig.document.params(3).laser.power, 80.0);
    }
};

QTEST_MAIN(TestMainWindowRpcFill)
#include "tst_mainwindowrpcfill.moc"
