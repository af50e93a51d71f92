/*
 * Drives a MainWindow through its RPC port and checks the methods that arrange objects: property
 * setters, layers, groups, selection, alignment, distribution and arrays, along with the view.
 * Tests build a fresh rig, put squares into its document, send JSON through the client and compare
 * the reply with what became of the document, often with the undo count too. Ids run from 1 in the
 * order of adding, so requests name objects by plain numbers. A second kind of rig, with a job
 * running, shows which requests are refused during marking.
 */
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "cardsimthread.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "common/rpctestclient.h"
#include "common/testobjects.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "objects/markshape.h"
#include "rpc/tarvexrpcserver.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <cmath>

using namespace RpcWindowTest;

namespace {

QList<quint64> ids(const QJsonValue& value)
{
    // A value that is not an array gives an empty list, so a refused call reads the same as one
    // that made nothing.
    QList<quint64> out;
    for (const QJsonValue& v : value.toArray())
        out << quint64(v.toInteger());
    return out;
}

using SequenceTest::addRect;

// A 2 × 2 mm square whose local origin is its centre, placed at (x, y).
TestObject* addSquare(MarkDocument& doc, double x, double y, quint64 layer = 0)
{
    TestObject* object = addRect(doc, QRectF(-1, -1, 2, 2), layer);
    object->setPosition(QPointF(x, y));
    return object;
}

double angleOf(const QPointF& p)
{
    // The result lies between -180 and 180 degrees, so a point straight below the x axis in value,
    // such as (0, -10), gives -90 and not 270.
    return std::atan2(p.y(), p.x()) * 180.0 / M_PI;
}

} // namespace

class TestMainWindowRpcArrange : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Checked first, since the settings are prepared with the path of this directory, which
        // has to exist.
        QVERIFY(m_dir.isValid());
        RpcWindowTest::prepareSettings(m_dir.path());
    }

    void settersChangeOneProperty()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        TestObject* a = addSquare(rig.document, 3, 4);
        const QByteArray ok(R"({"id":1,"result":true})");
        // Only x is given. The missing y counts as 0 and does not keep its old value, so the
        // square goes from (3, 4) to (5, 0).
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectPosition","params":{"id":1,"x":5}})"), ok);
        QCOMPARE(a->position(), QPointF(5, 0));
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectRotation","params":{"id":1,"deg":30}})"), ok);
        QCOMPARE(a->rotation(), 30.0);
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectScale","params":{"id":1,"s":2}})"), ok);
        QCOMPARE(a->scale(), QPointF(2, 2));
        // With no flag in the parameters the call hides the object: a missing switch counts as
        // false.
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectVisible","params":{"id":1}})"), ok);
        QVERIFY(!a->isVisible());
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectName","params":{"id":1,"name":"铭牌"}})"), ok);
        QCOMPARE(a->name(), QStringLiteral("铭牌"));
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectLayerId","params":{"id":1,"layer":255}})"), ok);
        QCOMPARE(a->layerId(), quint64(255));
        // The id is sent as the string "1" here, and is taken like the number.
        QCOMPARE(call(c, R"({"id":1,"method":"setBitmapLayer","params":{"id":"1","layer":7}})"), ok);
        QCOMPARE(a->bitmapLayer(), quint64(7));

        // A missing object: nothing changes, the answer is true all the same.
        const int steps = rig.undoCount();
        QCOMPARE(call(c, R"({"id":1,"method":"setObjectName","params":{"id":9,"name":"x"}})"), ok);
        // An undo step for an id that does not exist would leave the user with an undo that does
        // nothing.
        QCOMPARE(rig.undoCount(), steps);
    }

    void settersRefuseWhatTheExecutorWould_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("layer id 300") << QByteArray(R"({"id":1,"method":"setObjectLayerId","params":{"id":1,"layer":300}})")
                                      << QByteArray(R"({"error":"Invalid layer: 300","errorCode":15,"id":1})");
        // 256 is the first value past the last slot, 255, which the setter test above shows to be
        // accepted. Cut down to one byte it would become 0 and pass for a valid layer.
        QTest::newRow("layer id 256") << QByteArray(R"({"id":1,"method":"setObjectLayerId","params":{"id":1,"layer":256}})")
                                      << QByteArray(R"({"error":"Invalid layer: 256","errorCode":15,"id":1})");
        QTest::newRow("layer id -1") << QByteArray(R"({"id":1,"method":"setObjectLayerId","params":{"id":1,"layer":-1}})")
                                     << QByteArray(R"({"error":"Invalid layer: -1","errorCode":15,"id":1})");
        QTest::newRow("bitmap layer 300") << QByteArray(R"({"id":1,"method":"setBitmapLayer","params":{"id":1,"layer":300}})")
                                          << QByteArray(R"({"error":"Invalid layer: 300","errorCode":15,"id":1})");
        QTest::newRow("bitmap layer -2") << QByteArray(R"({"id":1,"method":"setBitmapLayer","params":{"id":1,"layer":-2}})")
                                         << QByteArray(R"({"error":"Invalid layer: -2","errorCode":15,"id":1})");
        // A missing s is answered like s = 0, with the range message, while a value of the wrong
        // kind, as in the string row below, gets the message for an invalid parameter.
        QTest::newRow("scale missing") << QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1}})")
                                       << QByteArray(R"({"error":"s must be > 0","errorCode":4,"id":1})");
        QTest::newRow("scale 0") << QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1,"s":0}})")
                                 << QByteArray(R"({"error":"s must be > 0","errorCode":4,"id":1})");
        QTest::newRow("scale negative") << QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1,"s":-2}})")
                                        << QByteArray(R"({"error":"s must be > 0","errorCode":4,"id":1})");
        QTest::newRow("scale as a string") << QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1,"s":"2"}})")
                                           << QByteArray(R"({"error":"Invalid parameter: s","errorCode":4,"id":1})");
    }

    void settersRefuseWhatTheExecutorWould()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        Rig rig;
        // Layer 4 and bitmap layer 5 differ from each other and from the values asked for, so a
        // refused request that still wrote something would show.
        TestObject* a = addSquare(rig.document, 0, 0, 4);
        a->setBitmapLayer(5);
        QCOMPARE(call(rig.client, request), reply);
        QCOMPARE(a->layerId(), quint64(4));
        QCOMPARE(a->bitmapLayer(), quint64(5));
        QCOMPARE(a->scale(), QPointF(1, 1));
        QCOMPARE(rig.undoCount(), 0);
    }

    // A factor the shape refuses is answered with the reason, and changes
    // nothing; the limit holds for the scale the shape would store, after
    // the mean of its keep-aspect flag, not for the factor asked.
    void setObjectScaleKeepsToTheShapeLimit_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<double>("s");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QPointF>("after");
        // The width would be 20 × 6000 = 120000 mm, past the limit of 100000 mm.
        QTest::newRow("past the width") << QSizeF(20, 15) << QPointF(1, 1) << 6000.0
                                        << QByteArray(R"({"error":"宽度 120000.00 mm 超过上限 100000 mm，未缩放","errorCode":4,"id":1})")
                                        << QPointF(1, 1);
        // (900, 900) asked, (454.5, 45450) stored.
        QTest::newRow("the aspect mean past the height")
            << QSizeF(10, 10) << QPointF(1, 100) << 900.0
            << QByteArray(R"({"error":"高度 454500.00 mm 超过上限 100000 mm，未缩放","errorCode":4,"id":1})")
            << QPointF(1, 100);
        // (10500, 10500) asked, 105 m wide; (7875, 15750) stored, 78.75 m.
        QTest::newRow("the aspect mean within the limit") << QSizeF(10, 1) << QPointF(0.5, 1) << 10500.0
                                                          << QByteArray(R"({"id":1,"result":true})")
                                                          << QPointF(7875, 15750);
    }
    void setObjectScaleKeepsToTheShapeLimit()
    {
        QFETCH(QSizeF, size);
        QFETCH(QPointF, start);
        QFETCH(double, s);
        QFETCH(QByteArray, reply);
        QFETCH(QPointF, after);
        Rig rig;
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
        // The flag is off while the uneven start scale is set. With it on, the mean would even out
        // the axes: (1, 100) set on a scale of (1, 1) would be stored as (50.5, 50.5).
        shape->setKeepAspect(false);
        shape->setScale(start);
        shape->setKeepAspect(true);
        shape->setPosition(QPointF(3, 4));
        // The document takes over the shape in the next step, so the plain pointer needed for the
        // checks is fetched before the move.
        MarkShape* raw = shape.get();
        const quint64 id = rig.document.addObject(std::move(shape));
        QCOMPARE(id, quint64(1));
        const QByteArray request = QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1,"s":)")
            + QByteArray::number(s) + "}}";
        QCOMPARE(call(rig.client, request), reply);
        // A scale must leave the position alone, whether it is carried out or refused.
        QCOMPARE(raw->position(), QPointF(3, 4));
        QVERIFY(std::abs(raw->scale().x() - after.x()) < 1e-9 && std::abs(raw->scale().y() - after.y()) < 1e-9);
        QCOMPARE(rig.undoCount(), reply.contains("error") ? 0 : 1);
    }

    void viewFitsTheMarkArea()
    {
        Rig rig;
        rig.window.resize(1000, 800);
        rig.window.show();
        // Until the window is exposed the viewport may not have its final size, and the scale
        // expected below is worked out from that size.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        RpcTestClient& c = rig.client;
        // The fit may show the scroll bars: it fits into the viewport it had.
        const QSize fitted = rig.window.view()->viewport()->size();
        QCOMPARE(result(c, R"({"method":"viewFitMarkArea"})"), QJsonValue(true));
        const QJsonObject state = result(c, R"({"method":"viewState"})").toObject();
        QCOMPARE(state.size(), 5);
        // The reply is compared with the viewport as it is now, which can be smaller than the size
        // noted before the fit if scroll bars have appeared.
        QCOMPARE(state.value(QStringLiteral("viewportW")).toInt(), rig.window.view()->viewport()->width());
        QCOMPARE(state.value(QStringLiteral("viewportH")).toInt(), rig.window.view()->viewport()->height());
        QVERIFY(fitted.width() > 100 && fitted.height() > 100);
        // The view keeps a 2-pixel margin inside its viewport.
        const QRectF area = MarkScene::markAreaRect();
        // The tighter direction decides, so the whole area stays in sight. The factor 1.05 leaves
        // 5 % of room around the area, and the 4 pixels are the 2-pixel margin on both sides.
        const double expected = std::min((fitted.width() - 4) / (area.width() * 1.05),
                                         (fitted.height() - 4) / (area.height() * 1.05));
        const double scale = state.value(QStringLiteral("scale")).toDouble();
        QVERIFY2(std::abs(scale - expected) < 1e-6 * expected, qPrintable(QString::number(scale)));
        // m31 and m32 are the translation part of the view's transform.
        QCOMPARE(state.value(QStringLiteral("dx")).toDouble(), rig.window.view()->transform().m31());
        QCOMPARE(state.value(QStringLiteral("dy")).toDouble(), rig.window.view()->transform().m32());
    }

    void viewIgnoresZoomWhileLocked()
    {
        Rig rig;
        rig.window.resize(1000, 800);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        RpcTestClient& c = rig.client;
        addSquare(rig.document, 0, 0);
        // Gives the view a known zoom that differs from the one fitting the square; otherwise the
        // last check could not tell a fit from no change.
        QCOMPARE(result(c, R"({"method":"viewResetZoom"})"), QJsonValue(true));
        const QJsonValue before = result(c, R"({"method":"viewState"})");
        rig.window.view()->setUiLockedDuringMark(true);
        // The request is answered with true even while the lock keeps the zoom from changing, so a
        // client has to read the state to see whether it took effect.
        QCOMPARE(result(c, R"({"method":"viewZoomToFit"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"viewState"})"), before);
        rig.window.view()->setUiLockedDuringMark(false);
        // The same request after unlocking does change the state, which shows that the lock was
        // what held it back.
        QCOMPARE(result(c, R"({"method":"viewZoomToFit"})"), QJsonValue(true));
        QVERIFY(result(c, R"({"method":"viewState"})") != before);
    }

    void layerCounts()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        QCOMPARE(call(c, R"({"id":1,"method":"layerIds"})"), QByteArray(R"({"id":1,"result":[]})"));
        // A call without a layer asks about layer 0.
        QCOMPARE(result(c, R"({"method":"layerObjectCount"})"), QJsonValue(0));
        addSquare(rig.document, 0, 0, 3);
        addSquare(rig.document, 5, 0, 3);
        addSquare(rig.document, 9, 0, 1);
        // The group is an object of its own on layer 3 and is counted next to its two members: 2 +
        // 1 = 3.
        QVERIFY(rig.document.executor()->groupObjects({1, 2}, 3) != 0);
        // Layers come in ascending order, although objects were added to layer 3 first, and layers
        // without objects are left out.
        QCOMPARE(call(c, R"({"id":1,"method":"layerIds"})"),
                 QByteArray(R"({"id":1,"result":[{"layer":1,"objects":1},{"layer":3,"objects":3}]})"));
        QCOMPARE(result(c, R"({"method":"layerObjectCount","params":{"layer":3}})"), QJsonValue(3));
        QCOMPARE(result(c, R"({"method":"layerObjectCount","params":{"layer":2}})"), QJsonValue(0));
    }

    void setObjectsLayer_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("steps");
        // The layer is checked before the ids: even an empty list, which would change nothing, is
        // refused with a bad layer.
        QTest::newRow("256, no ids") << QByteArray(R"({"id":1,"method":"setObjectsLayer","params":{"layer":256,"ids":[]}})")
                                     << QByteArray(R"({"error":"Invalid layer: 256","errorCode":15,"id":1})") << 0;
        QTest::newRow("-1") << QByteArray(R"({"id":1,"method":"setObjectsLayer","params":{"layer":-1,"ids":[1]}})")
                            << QByteArray(R"({"error":"Invalid layer: -1","errorCode":15,"id":1})") << 0;
        QTest::newRow("2, no ids") << QByteArray(R"({"id":1,"method":"setObjectsLayer","params":{"layer":2,"ids":[]}})")
                                   << QByteArray(R"({"id":1,"result":0})") << 0;
        // The answer is the number of ids asked for, 3, and not the 2 objects moved; the missing
        // id 9 does not stop the others.
        QTest::newRow("one id missing") << QByteArray(R"({"id":1,"method":"setObjectsLayer","params":{"layer":2,"ids":[1,9,2]}})")
                                        << QByteArray(R"({"id":1,"result":3})") << 1;
    }

    void setObjectsLayer()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, steps);
        Rig rig;
        TestObject* a = addSquare(rig.document, 0, 0);
        TestObject* b = addSquare(rig.document, 5, 0);
        QCOMPARE(call(rig.client, request), reply);
        QCOMPARE(rig.undoCount(), steps);
        // The squares start on layer 0, so a row that makes no undo step must leave them there.
        QCOMPARE(a->layerId(), quint64(steps ? 2 : 0));
        QCOMPARE(b->layerId(), quint64(steps ? 2 : 0));
        if (steps) {
            QCOMPARE(rig.document.executor()->undoStack()->text(0), QStringLiteral("RPC 移动到层"));
            // One undo must bring back both squares, as the move of several objects is a single
            // step.
            QVERIFY(rig.document.executor()->undo());
            QCOMPARE(a->layerId(), quint64(0));
            QCOMPARE(b->layerId(), quint64(0));
        }
    }

    void groups()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        addSquare(rig.document, 0, 0);
        addSquare(rig.document, 5, 0);
        addSquare(rig.document, 9, 0);
        QCOMPARE(call(c, R"({"id":1,"method":"groupObjects","params":{"ids":[1]}})"),
                 QByteArray(R"({"error":"Need at least 2 ids","errorCode":15,"id":1})"));
        const QJsonValue group = result(c, R"({"method":"groupObjects","params":{"ids":[2,1]}})");
        // The squares hold ids 1 to 3, so a new object must have a higher one.
        QVERIFY(group.toInteger() > 3);
        const QByteArray groupId = QByteArray::number(group.toInteger());
        // The children come back in the order of the request, 2 before 1, not sorted by id.
        QCOMPARE(ids(result(c, R"({"method":"groupChildren","params":{"id":)" + groupId + "}}")),
                 (QList<quint64>{2, 1}));
        // Both squares already belong to a group, and a member cannot be taken into a second one.
        QCOMPARE(call(c, R"({"id":1,"method":"groupObjects","params":{"ids":[1,2]}})"),
                 QByteArray(R"({"error":"groupObjects failed","errorCode":15,"id":1})"));
        // Asking for the children of a plain object is no error, unlike ungrouping it: the list is
        // just empty.
        QCOMPARE(call(c, R"({"id":1,"method":"groupChildren","params":{"id":3}})"), QByteArray(R"({"id":1,"result":[]})"));
        QCOMPARE(call(c, R"({"id":1,"method":"ungroupObject","params":{"id":3}})"),
                 QByteArray(R"({"error":"Object is not a group: 3","errorCode":15,"id":1})"));
        // A missing id gets the same message as an object that is not a group.
        QCOMPARE(call(c, R"({"id":1,"method":"ungroupObject","params":{"id":99}})"),
                 QByteArray(R"({"error":"Object is not a group: 99","errorCode":15,"id":1})"));
        QCOMPARE(result(c, R"({"method":"ungroupObject","params":{"id":)" + groupId + "}}"), QJsonValue(true));
        // Ungrouping removes the group object and frees its members, which stay in the document
        // with a parent id of 0.
        QVERIFY(!rig.document.findById(quint64(group.toInteger())));
        QCOMPARE(rig.document.findById(1)->parentGroupId(), quint64(0));
    }

    // The group's layer is a slot as for every other layer method: anything
    // outside 0..255 is refused and nothing is grouped.
    void groupObjectsTakesOnlyASlot_data()
    {
        QTest::addColumn<QByteArray>("layer");
        QTest::addColumn<QByteArray>("reply"); // empty: a group on that slot
        QTest::newRow("256") << QByteArray("256") << QByteArray(R"({"error":"Invalid layer: 256","errorCode":15,"id":1})");
        QTest::newRow("300") << QByteArray("300") << QByteArray(R"({"error":"Invalid layer: 300","errorCode":15,"id":1})");
        QTest::newRow("-1") << QByteArray("-1") << QByteArray(R"({"error":"Invalid layer: -1","errorCode":15,"id":1})");
        // The highest slot: it must pass, so that the refusal at 256 marks the exact edge.
        QTest::newRow("255") << QByteArray("255") << QByteArray();
    }
    void groupObjectsTakesOnlyASlot()
    {
        QFETCH(QByteArray, layer);
        QFETCH(QByteArray, reply);
        Rig rig;
        addSquare(rig.document, 0, 0);
        addSquare(rig.document, 5, 0);
        const QByteArray answer =
            call(rig.client, R"({"id":1,"method":"groupObjects","params":{"ids":[1,2],"layer":)" + layer + "}}");
        if (!reply.isEmpty()) {
            QCOMPARE(answer, reply);
            QCOMPARE(rig.undoCount(), 0);
            QCOMPARE(rig.document.findById(1)->parentGroupId(), quint64(0));
            return;
        }
        // The group is looked up through its first member, which also proves that the member was
        // linked to it.
        const quint64 group = rig.document.findById(1)->parentGroupId();
        QVERIFY2(group != 0, answer.constData());
        QCOMPARE(rig.document.findById(group)->layerId(), quint64(255));
    }

    void selection()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        for (int i = 0; i < 5; ++i)
            addSquare(rig.document, 4 * i, 0);
        const quint64 group = rig.document.executor()->groupObjects({1, 2}, 0);
        QVERIFY(group != 0);
        // Each entry of the list that finds an item is counted, so the repeated 5 answers 2 while
        // the selection holds it once.
        QCOMPARE(result(c, R"({"method":"selectObjects","params":{"ids":[5,5]}})"), QJsonValue(2));
        QCOMPARE(call(c, R"({"id":1,"method":"selectedObjects"})"), QByteArray(R"({"id":1,"result":[5]})"));
        QCOMPARE(rig.document.executor()->selection(), QList<quint64>{5});
        // Group members, missing ids and 0 have no item of their own.
        const QByteArray request = R"({"method":"selectObjects","params":{"ids":[1,99,0,4,)"
                                   + QByteArray::number(group) + "]}}";
        // Of the five entries only 4 and the group count. The new selection also replaces the old
        // one, as 5 is no longer in it.
        QCOMPARE(result(c, request), QJsonValue(2));
        QCOMPARE(ids(result(c, R"({"method":"selectedObjects"})")), (QList<quint64>{4, group}));
        QCOMPARE(result(c, R"({"method":"clearSelection"})"), QJsonValue(true));
        QCOMPARE(call(c, R"({"id":1,"method":"selectedObjects"})"), QByteArray(R"({"id":1,"result":[]})"));
    }

    void align()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        TestObject* a = addSquare(rig.document, 0, 0);
        TestObject* b = addSquare(rig.document, 10, 7);
        // The mode is turned into lower case before it is looked up, as the message shows, so
        // "HCenter" further down is accepted.
        QCOMPARE(call(c, R"({"id":1,"method":"alignObjects","params":{"ids":[1,2],"mode":"Middle"}})"),
                 QByteArray(R"({"error":"Invalid align mode: middle","errorCode":15,"id":1})"));
        QCOMPARE(rig.undoCount(), 0);
        QCOMPARE(result(c, R"({"method":"alignObjects","params":{"ids":[1,2],"mode":"HCenter"}})"), QJsonValue(true));
        // The squares span x from -1 to 11, and the middle of that, 5, becomes the centre of both.
        // Their y values stay at 0 and 7.
        QCOMPARE(a->position(), QPointF(5, 0));
        QCOMPARE(b->position(), QPointF(5, 7));
        // A single object has nothing to line up with; the call still answers true.
        QCOMPARE(result(c, R"({"method":"alignObjects","params":{"ids":[1],"mode":"top"}})"), QJsonValue(true));
    }

    void distribute_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("middleY");
        const QByteArray invalid(R"({"error":"Invalid mode/spacing","errorCode":15,"id":1})");
        const QByteArray ok(R"({"id":1,"result":true})");
        // The outer centres lie at y = 0 and y = 20 and stay there; the middle one moves from 3 to
        // (0 + 20) / 2 = 10.
        QTest::newRow("vertical, centres") << QByteArray(R"({"ids":[1,2,3],"mode":"vertical"})") << ok << 10.0;
        QTest::newRow("VERTICAL, Center") << QByteArray(R"({"ids":[1,2,3],"mode":"VERTICAL","spacing":"Center"})") << ok << 10.0;
        // Once read as the empty spacing, centres, and distributed.
        QTest::newRow("spacing not a string") << QByteArray(R"({"ids":[1,2,3],"mode":"vertical","spacing":3})")
                                              << QByteArray(R"({"error":"Invalid parameter: spacing","errorCode":4,"id":1})")
                                              << 3.0;
        // The squares all lie at x = 0, so spreading them along x must leave the middle one at y =
        // 3.
        QTest::newRow("horizontal") << QByteArray(R"({"ids":[1,2,3],"mode":"horizontal"})") << ok << 3.0;
        QTest::newRow("gap") << QByteArray(R"({"ids":[1,2,3],"mode":"vertical","spacing":"gap"})") << invalid << 3.0;
        // A valid spacing does not make up for a bad mode, and one message serves for either of
        // them.
        QTest::newRow("bad mode, good spacing") << QByteArray(R"({"ids":[1,2,3],"mode":"diagonal","spacing":"edge"})") << invalid << 3.0;
        QTest::newRow("no mode") << QByteArray(R"({"ids":[1,2,3]})") << invalid << 3.0;
        // With two ids there is nothing between the ends to move, yet the answer is true. The
        // third square, left out of the list, plays no part.
        QTest::newRow("two ids") << QByteArray(R"({"ids":[1,2],"mode":"vertical"})") << ok << 3.0;
    }

    void distribute()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, reply);
        QFETCH(double, middleY);
        Rig rig;
        addSquare(rig.document, 0, 0);
        TestObject* middle = addSquare(rig.document, 0, 3);
        addSquare(rig.document, 0, 20);
        QCOMPARE(call(rig.client, R"({"id":1,"method":"distributeObjects","params":)" + params + "}"), reply);
        QCOMPARE(middle->position().y(), middleY);
    }

    void arrayRadial_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QList<double>>("angles"); // of the instances about the centre
        QTest::addColumn<bool>("rotated");
        // A full circle is divided by the count, 360 / 4 = 90, because the end falls on the start.
        // The instance at 270 degrees reads as -90 here.
        QTest::newRow("4 at 360") << QByteArray(R"("count":4)") << QList<double>{0, 90, 180, -90} << true;
        // On an open arc both ends are used, so the step is 180 / (4 - 1) = 60 and the last
        // instance stands at 180.
        QTest::newRow("4 at 180") << QByteArray(R"("count":4,"totalAngle":180)") << QList<double>{0, 60, 120, 180} << true;
        // Once read as true and rotated: a switch of the wrong kind makes nothing.
        QTest::newRow("rotate 0 refused") << QByteArray(R"("count":2,"rotate":0)") << QList<double>{} << false;
        QTest::newRow("rotate false") << QByteArray(R"("count":2,"rotate":false)") << QList<double>{0, 180} << false;
        QTest::newRow("count 1") << QByteArray(R"("count":1)") << QList<double>{} << false;
        QTest::newRow("count 1001") << QByteArray(R"("count":1001)") << QList<double>{} << false;
    }

    void arrayRadial()
    {
        QFETCH(QByteArray, params);
        QFETCH(QList<double>, angles);
        QFETCH(bool, rotated);
        Rig rig;
        // Placed 10 mm to the right of the centre (2, 2): the source itself is the instance at
        // angle 0 with radius 10.
        addSquare(rig.document, 12, 2);
        const QList<quint64> made = ids(
            result(rig.client, R"({"method":"arrayRadial","params":{"ids":[1],"cx":2,"cy":2,)" + params + "}}"));
        QCOMPARE(made.size(), angles.size());
        // The source is among the instances, so four of them mean four objects in the document.
        // When nothing is made, the source alone remains, hence the lower bound of 1.
        QCOMPARE(rig.document.objects().size(), size_t(std::max<qsizetype>(1, angles.size())));
        for (int i = 0; i < made.size(); ++i) {
            const MarkObject* object = rig.document.findById(made.at(i));
            QVERIFY(object);
            const QPointF offset = object->position() - QPointF(2, 2);
            // The remainder drops whole turns, so that -180 and 180 count as the same angle.
            QVERIFY2(std::abs(std::remainder(angleOf(offset) - angles.at(i), 360.0)) < 1e-6, qPrintable(QString::number(angleOf(offset))));
            QVERIFY(std::abs(std::hypot(offset.x(), offset.y()) - 10) < 1e-9);
            // The first instance stands at angle 0 and has no rotation in either case, so it tells
            // nothing about the switch.
            if (i > 0)
                QCOMPARE(object->rotation() != 0.0, rotated);
        }
    }

    void whileMarking_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("refused");
        QTest::newRow("setObjectPosition") << QByteArray(R"({"id":1,"method":"setObjectPosition","params":{"id":1,"x":5}})") << true;
        // The scale is missing as well, but the reply is still the busy error: the check for a
        // running job comes before the parameters are checked.
        QTest::newRow("setObjectScale bad s") << QByteArray(R"({"id":1,"method":"setObjectScale","params":{"id":1}})") << true;
        QTest::newRow("setBitmapLayer") << QByteArray(R"({"id":1,"method":"setBitmapLayer","params":{"id":1,"layer":3}})") << true;
        QTest::newRow("setObjectsLayer") << QByteArray(R"({"id":1,"method":"setObjectsLayer","params":{"ids":[1],"layer":3}})") << true;
        QTest::newRow("arrayObjects") << QByteArray(R"({"id":1,"method":"arrayObjects","params":{"ids":[1],"cols":2,"dx":30}})") << true;
        QTest::newRow("viewState") << QByteArray(R"({"id":1,"method":"viewState"})") << false;
        QTest::newRow("viewFitMarkArea") << QByteArray(R"({"id":1,"method":"viewFitMarkArea"})") << false;
        QTest::newRow("layerIds") << QByteArray(R"({"id":1,"method":"layerIds"})") << false;
        // Selecting changes no object, so it stays allowed during a job, like the view methods.
        QTest::newRow("selectObjects") << QByteArray(R"({"id":1,"method":"selectObjects","params":{"ids":[1]}})") << false;
    }

    void whileMarking()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, refused);
        CardRig card;
        QVERIFY(card.startJob());
        RpcTestClient& c = card.rig.client;
        const QByteArray reply = call(c, request);
        if (refused) {
            QCOMPARE(reply, QByteArray("{\"error\":\"Document is busy (marking in progress)\",\"errorCode\":7,\"id\":1}"));
            QCOMPARE(card.rig.document.objects().size(), size_t(1));
            QCOMPARE(card.rig.document.findById(1)->position(), QPointF(0, 0));
            QCOMPARE(card.rig.document.findById(1)->layerId(), quint64(0));
        } else {
            // The values differ from row to row, so it is enough that a result came and no error
            // code.
            QVERIFY2(reply.contains("\"result\":") && !reply.contains("errorCode"), reply.constData());
        }
        // The job is stopped and waited for, so that the rig is not torn down in the middle of
        // marking.
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }

    void arrayObjects_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("objects");
        // Both offsets count as 0 when missing, which would put every copy on top of its source;
        // nothing is made and the answer is empty.
        QTest::newRow("no offsets") << QByteArray(R"({"ids":[1,2],"cols":3,"rows":2})") << 0 << 2;
        // Columns and rows default to 1, so no copy is made. The answer lists the sources that
        // exist, 1 and 2, without the missing 9.
        QTest::newRow("1 x 1") << QByteArray(R"({"ids":[1,9,2],"dx":10})") << 2 << 2;
        // 3 × 2 = 6 cells for each of 2 sources make 12 objects; the sources fill the first cell
        // and are part of the answer.
        QTest::newRow("3 x 2") << QByteArray(R"({"ids":[1,2],"cols":3,"rows":2,"dx":10,"dy":5})") << 12 << 12;
    }

    void arrayObjects()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, answered);
        QFETCH(int, objects);
        Rig rig;
        addSquare(rig.document, 0, 0);
        addSquare(rig.document, 0, 3);
        const QList<quint64> made = ids(result(rig.client, R"({"method":"arrayObjects","params":)" + params + "}"));
        QCOMPARE(made.size(), answered);
        QCOMPARE(rig.document.objects().size(), size_t(objects));
        // Only the 3 x 2 row makes copies, so the order and the offsets can be checked there
        // alone.
        if (answered > 2) {
            // The answer goes cell by cell with the sources in order inside each cell, so the last
            // two ids belong to the last cell. The first of them sits at (2 × 10, 1 × 5) from the
            // source at (0, 0).
            QCOMPARE(made.mid(0, 2), (QList<quint64>{1, 2}));
            // The copy of column 2, row 1 of the first source.
            QCOMPARE(rig.document.findById(made.at(made.size() - 2))->position(), QPointF(20, 5));
        }
    }
};

QTEST_MAIN(TestMainWindowRpcArrange)
#include "tst_mainwindowrpcarrange.moc"
