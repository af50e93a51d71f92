/*
 * Drives the shape-adding remote calls of the main window through a connected client and checks
 * what ends up in the document. Each test function builds a fresh rig, sends a request as JSON
 * text, and then either looks up the new shape by the id in the reply or compares the raw reply
 * byte for byte. Tables of rows feed the same test body with several requests. The settings are
 * prepared once, before the first rig is built.
 */
#include "app/mainwindow.h"
#include "common/rpcwindowrig.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/rpctestclient.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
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

// Adds through the RPC and finds the new shape (null when none came).
struct CreateRig : RpcWindowTest::Rig
{
    // The params text is spliced into the request as it stands, so it must be a complete JSON
    // value. The reply's value is read as an integer id, and a value that is no integer becomes 0.
    // The cast also gives null when the id belongs to an object of another type.
    MarkShape* add(const QByteArray& method, const QByteArray& params)
    {
        const QJsonValue id = result(client, R"({"method":")" + method + R"(","params":)" + params + "}");
        return dynamic_cast<MarkShape*>(document.findById(quint64(id.toInteger())));
    }
};

// Lays the points out in rows of 50, so that neighbours in the list never coincide: point 49 is
// (49,0) and point 50 is (0,1). A count of 0 gives an empty array.
QByteArray pointList(int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ",{\"x\":" : "{\"x\":") + QByteArray::number(i % 50) + ",\"y\":" + QByteArray::number(i / 50) + "}";
    return out + "]";
}

// Compares edges with an absolute tolerance, because the expected values include 0, where a
// relative one would be useless. A default QRectF counts as the rectangle 0,0 0x0.
bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) < 1e-9 && std::abs(a.top() - b.top()) < 1e-9
        && std::abs(a.right() - b.right()) < 1e-9 && std::abs(a.bottom() - b.bottom()) < 1e-9;
}

} // namespace

class TestMainWindowRpcCreate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The directory has to exist before its path goes into the settings. As a member it stays
        // on disk until the test object is destroyed.
        QVERIFY(m_dir.isValid());
        RpcWindowTest::prepareSettings(m_dir.path());
    }

    // The expected bounds are in world coordinates, worked out by hand from each request.
    void shapesLandWhereAsked_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QString>("undoText");
        // The request gives the centre, so the left edge is 5 - 20/2 = -5 and the top is -3 - 10/2
        // = -8.
        QTest::newRow("rect") << QByteArray("addRect") << QByteArray(R"({"w":20,"h":10,"cx":5,"cy":-3})")
                              << int(MarkShape::Rect) << QRectF(-5, -8, 20, 10) << QStringLiteral("RPC 添加矩形");
        // Missing sizes and centre count as 0, and a shape is still created.
        QTest::newRow("rect without sizes") << QByteArray("addRect") << QByteArray("{}") << int(MarkShape::Rect)
                                            << QRectF(0, 0, 0, 0) << QStringLiteral("RPC 添加矩形");
        // Radii are half sizes: the left edge is 1 - 4 = -3 and the width is 2 * 4 = 8.
        QTest::newRow("ellipse") << QByteArray("addEllipse") << QByteArray(R"({"rx":4,"ry":2,"cx":1,"cy":1})")
                                 << int(MarkShape::Ellipse) << QRectF(-3, -1, 8, 4) << QStringLiteral("RPC 添加椭圆");
        QTest::newRow("line") << QByteArray("addLine") << QByteArray(R"({"x1":10,"y1":0,"x2":20,"y2":10})")
                              << int(MarkShape::Line) << QRectF(10, 0, 10, 10) << QStringLiteral("RPC 添加直线");
        // The points span 10 to 20 both ways. The shape is moved so that the middle of that box,
        // (15,15), falls on the origin, whereas a line keeps the coordinates it was given.
        QTest::newRow("polyline recentred")
            << QByteArray("addPolyline") << QByteArray(R"({"points":[{"x":10,"y":10},{"x":20,"y":10},{"x":20,"y":20}]})")
            << int(MarkShape::Polyline) << QRectF(-5, -5, 10, 10) << QStringLiteral("RPC 添加多段线");
        QTest::newRow("polygon") << QByteArray("addPolygon")
                                 << QByteArray(R"({"points":[{"x":0,"y":0},{"x":4,"y":0},{"x":4,"y":2}]})")
                                 << int(MarkShape::Polyline) << QRectF(-2, -1, 4, 2) << QStringLiteral("RPC 添加多边形");
        // A missing ry follows rx, and missing angles give a quarter circle. Its 5x5 box is
        // centred on the origin, not the centre of the circle.
        QTest::newRow("quarter arc from rx alone") << QByteArray("addArc") << QByteArray(R"({"rx":5})")
                                                   << int(MarkShape::Path) << QRectF(-2.5, -2.5, 5, 5)
                                                   << QStringLiteral("RPC 添加圆弧");
        QTest::newRow("bezier") << QByteArray("addBezier")
                                << QByteArray(R"({"points":[{"x":0,"y":0},{"x":10,"y":0}],"closed":true})")
                                << int(MarkShape::Bezier) << QRectF(-5, 0, 10, 0) << QStringLiteral("RPC 添加贝塞尔");
        // One point makes no segment, so the result is an empty Path rather than a Polyline, yet
        // it is still an object with its own undo step.
        QTest::newRow("polyline of one point stays empty")
            << QByteArray("addPolyline") << QByteArray(R"({"points":[{"x":3,"y":3}]})") << int(MarkShape::Path)
            << QRectF() << QStringLiteral("RPC 添加多段线");
    }

    void shapesLandWhereAsked()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(int, kind);
        QFETCH(QRectF, bounds);
        QFETCH(QString, undoText);
        CreateRig rig;
        // Set before the request, so that the two layer checks below show the shape taking the
        // document's current layer.
        rig.document.setCurrentLayer(7);
        MarkShape* shape = rig.add(method, params);
        QVERIFY(shape);
        QCOMPARE(int(shape->kind()), kind);
        QVERIFY2(near(shape->worldBounds(), bounds),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shape->worldBounds().x()).arg(shape->worldBounds().y())
                                .arg(shape->worldBounds().width()).arg(shape->worldBounds().height())));
        QCOMPARE(shape->layerId(), quint64(7));
        QCOMPARE(shape->bitmapLayer(), quint64(7));
        // One request makes exactly one undo step, and undoing it empties the document. All reads
        // of the shape come before that undo.
        QCOMPARE(rig.undoCount(), 1);
        QCOMPARE(rig.document.executor()->undoStack()->text(0), undoText);
        rig.document.executor()->undoStack()->undo();
        QVERIFY(rig.document.objects().empty());
    }

    void rectCorners_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<double>("radius");
        // Leaving the radius out must give the same square corners as an explicit 0.
        QTest::newRow("no radius") << QByteArray(R"({"w":20,"h":10})") << 0.0;
        QTest::newRow("radius 0") << QByteArray(R"({"w":20,"h":10,"radius":0})") << 0.0;
        QTest::newRow("radius 2") << QByteArray(R"({"w":20,"h":10,"radius":2})") << 2.0;
    }

    void rectCorners()
    {
        QFETCH(QByteArray, params);
        QFETCH(double, radius);
        CreateRig rig;
        MarkShape* shape = rig.add("addRect", params);
        QVERIFY(shape);
        // The single radius of the request applies to all four corners.
        QCOMPARE(shape->cornerTL(), radius);
        QCOMPARE(shape->cornerTR(), radius);
        QCOMPARE(shape->cornerBR(), radius);
        QCOMPARE(shape->cornerBL(), radius);
    }

    void lineEndsOnItsPoints()
    {
        CreateRig rig;
        MarkShape* shape = rig.add("addLine", R"({"x1":10,"y1":0,"x2":20,"y2":10})");
        QVERIFY(shape);
        // The position is the midpoint, (10+20)/2 and (0+10)/2, and the ends are stored relative
        // to it, here (-5,-5) and (5,5). Only the sum gives back the requested points.
        QCOMPARE(shape->position(), QPointF(15, 5));
        QCOMPARE(shape->position() + shape->lineP1(), QPointF(10, 0));
        QCOMPARE(shape->position() + shape->lineP2(), QPointF(20, 10));
    }

    void polygonClosesFromThreePoints()
    {
        CreateRig rig;
        MarkShape* triangle = rig.add("addPolygon", R"({"points":[{"x":0,"y":0},{"x":4,"y":0},{"x":4,"y":2}]})");
        QVERIFY(triangle);
        const QPainterPath& closed = triangle->localPath();
        // Closing shows in the path itself: its last element returns to the first point.
        QCOMPARE(QPointF(closed.elementAt(closed.elementCount() - 1)), QPointF(closed.elementAt(0)));
        // Two points enclose nothing, so the shape stays an open polyline with just those two
        // control points.
        MarkShape* two = rig.add("addPolygon", R"({"points":[{"x":0,"y":0},{"x":4,"y":0}]})");
        QVERIFY(two);
        QCOMPARE(int(two->kind()), int(MarkShape::Polyline));
        QCOMPARE(two->controlPoints().size(), 2);
        const QPainterPath& path = two->localPath();
        QVERIFY(QPointF(path.elementAt(0)) != QPointF(path.elementAt(path.elementCount() - 1)));
    }

    void arcCoversItsSpan()
    {
        CreateRig rig;
        MarkShape* shape = rig.add("addArc", R"({"rx":5})");
        QVERIFY(shape);
        // A quarter of a circle of radius 5: from (5, 0) to (0, -5) about the circle's centre.
        const QPainterPath& path = shape->localPath();
        const QPointF first = path.elementAt(0);
        const QPointF last = path.elementAt(path.elementCount() - 1);
        // The chord of a quarter circle is r * sqrt(2), about 7.07. A three-quarter arc has the
        // same chord, so the length check that follows is what tells them apart: 7.85 against
        // 23.56.
        QVERIFY(std::abs(QLineF(first, last).length() - 5 * std::sqrt(2.0)) < 1e-9);
        // The tolerance is wider here because the path approximates the circle with curves and its
        // length is measured numerically.
        QVERIFY2(std::abs(path.length() - 5 * M_PI / 2) < 0.05, qPrintable(QString::number(path.length())));
    }

    void bezierClosesFromThreePoints_data()
    {
        QTest::addColumn<QByteArray>("points");
        QTest::addColumn<bool>("closed");
        QTest::newRow("two points") << QByteArray(R"([{"x":0,"y":0},{"x":10,"y":0}])") << false;
        QTest::newRow("three points") << QByteArray(R"([{"x":0,"y":0},{"x":10,"y":0},{"x":5,"y":5}])") << true;
    }

    void bezierClosesFromThreePoints()
    {
        QFETCH(QByteArray, points);
        QFETCH(bool, closed);
        CreateRig rig;
        // Closing is requested in both rows, so a false result for two points comes from the point
        // count alone.
        MarkShape* shape = rig.add("addBezier", R"({"closed":true,"points":)" + points + "}");
        QVERIFY(shape);
        QCOMPARE(shape->bezierClosed(), closed);
    }

    // A point that is no object was once taken as the origin: refused, and
    // nothing is added.
    void pointElementsThatAreNoObjectsAreRefused()
    {
        CreateRig rig;
        // The second element is a valid point, so this shows that one bad element refuses the
        // whole list instead of being skipped.
        QVERIFY(!rig.add("addPolyline", R"({"points":[7,{"x":10,"y":4}]})"));
        QVERIFY(rig.document.objects().empty());
    }

    void tooManyPointsAddNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("added");
        // The limit is inclusive: 10000 points are accepted and 10001 refused, alike for the three
        // methods that take a point list.
        for (const char* method : {"addPolyline", "addPolygon", "addBezier"}) {
            QTest::newRow(QByteArray(method).append(" 10000").constData()) << QByteArray(method) << 10000 << true;
            QTest::newRow(QByteArray(method).append(" 10001").constData()) << QByteArray(method) << 10001 << false;
        }
    }

    void tooManyPointsAddNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, count);
        QFETCH(bool, added);
        CreateRig rig;
        // Uses the raw reply instead of add(), since the error text and code matter here as well
        // as the missing shape.
        const QByteArray reply =
            call(rig.client, R"({"id":1,"method":")" + method + R"(","params":{"points":)" + pointList(count) + "}}");
        if (added) {
            // The first object of a fresh document gets id 1.
            QCOMPARE(reply, QByteArray(R"({"id":1,"result":1})"));
            QCOMPARE(rig.document.objects().size(), size_t(1));
        } else {
            QCOMPARE(reply, QByteArray(R"({"error":"too many points","errorCode":4,"id":1})"));
            QVERIFY(rig.document.objects().empty());
            // A refused request must not leave an empty step on the undo stack either.
            QCOMPARE(rig.undoCount(), 0);
        }
    }

    void whileMarking_data()
    {
        QTest::addColumn<QByteArray>("request");
        // One set of params serves all seven methods, so it carries sizes and points together and
        // each method finds what it needs or falls back on defaults.
        for (const char* method : {"addRect", "addEllipse", "addLine", "addPolyline", "addPolygon", "addArc", "addBezier"})
            QTest::newRow(method) << QByteArray("{\"id\":1,\"method\":\"") + method
                    + "\",\"params\":{\"w\":2,\"h\":2,\"points\":[{\"x\":0,\"y\":0},{\"x\":1,\"y\":1}]}}";
    }

    void whileMarking()
    {
        QFETCH(QByteArray, request);
        CardRig card;
        // The job must be running before the request goes out, or the busy answer would not come.
        QVERIFY(card.startJob());
        RpcTestClient& c = card.rig.client;
        QCOMPARE(call(c, request), QByteArray("{\"error\":\"Document is busy (marking in progress)\",\"errorCode\":7,\"id\":1}"));
        // A refused call that still added its shape would show up as a second object.
        QCOMPARE(card.rig.document.objects().size(), size_t(1));
        // Abort first, then wait for idle, so that the job has ended before the rig is torn down.
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":20000}})"), QJsonValue(true));
    }
};

QTEST_MAIN(TestMainWindowRpcCreate)
#include "tst_mainwindowrpccreate.moc"
