/*
 * Drives the control points of MarkShape: which points and roles a kind offers, and what dragging,
 * inserting and removing them does. The editing calls take local coordinates, and an accepted edit
 * recentres the shape, so results are mapped to world coordinates, where the untouched points must
 * stay. Shapes built around the origin need no mapping on the way in. Where an edit must be
 * refused, the tests look for the same outline and often the same geometryVersion().
 */
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

using Role = MarkShape::ControlPointRole;
// QtTest carries column values by meta type, so the role list used in the rows must be a known
// one. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<MarkShape::ControlPointRole>)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool near(const QPointF& a, const QPointF& b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

QPointF worldOf(const MarkShape& s, const QPointF& local)
{
    return s.worldTransform().map(local);
}

// Each subpath given as its points; "closed" subpaths end on their first point.
QPainterPath polylinePath(const QList<QList<QPointF>>& subpaths)
{
    QPainterPath p;
    for (const QList<QPointF>& sub : subpaths) {
        // first() requires a subpath with at least one point. Nothing closes a subpath here;
        // repeating the first point does it, so the path keeps one element for each given point.
        p.moveTo(sub.first());
        for (int i = 1; i < sub.size(); ++i)
            GeometryUtils::appendLine(p, sub.at(i));
    }
    return p;
}

// A polyline at the given world coordinates (recentring moves its position).
std::unique_ptr<MarkShape> polyline(const QList<QList<QPointF>>& subpaths)
{
    auto s = std::make_unique<MarkShape>();
    s->setDiscretizedPath(polylinePath(subpaths), 16);
    return s;
}

// Points of the outline in world coordinates, one list per subpath.
QList<QPointF> worldElements(const MarkShape& s)
{
    // All subpaths share one flat list in path order, so an index here is the index of the same
    // polyline control point.
    QList<QPointF> out;
    const QPainterPath w = s.worldPath();
    for (int i = 0; i < w.elementCount(); ++i)
        out << QPointF(w.elementAt(i));
    return out;
}

} // namespace

class TestMarkShapeControl : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toLocal8Bit());
        AppSettings::instance()->resetForTest();
        // The ellipse tests measure the bounding box of the outline, so the segment count is fixed
        // and not left to a default.
        AppSettings::instance()->setCircleSegments(128);
    }

    void controlPointsPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<QPointF>>("points");
        // A 20 x 10 rectangle recentred on the origin. Corners run top-left, top-right,
        // bottom-right, bottom-left, so corner i lies opposite corner (i + 2) % 4.
        QTest::newRow("rect") << "rect" << QList<QPointF>{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}};
        // Six sides, yet four points: a polygon is handled by the corners of its box and not by
        // its vertices.
        QTest::newRow("polygon") << "polygon" << QList<QPointF>{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}};
        QTest::newRow("ellipse") << "ellipse" << QList<QPointF>{{10, 0}};
        QTest::newRow("line") << "line" << QList<QPointF>{{-10, -5}, {10, 5}};
        // Only the number of these points is used; the test compares the anchors with world
        // positions of its own.
        QTest::newRow("bezier") << "bezier" << QList<QPointF>{{-10, -5}, {10, -5}, {10, 5}};
        QTest::newRow("free path") << "path" << QList<QPointF>{};
        QTest::newRow("flat rect") << "flatRect" << QList<QPointF>{};
    }
    void controlPointsPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(QList<QPointF>, points);
        MarkShape s;
        if (kind == "rect") s.setRect(QRectF(0, 0, 20, 10));
        else if (kind == "polygon") s.setPolygon(6, 20, 10, 0);
        else if (kind == "ellipse") s.setEllipse(QRectF(0, 0, 20, 10));
        else if (kind == "line") s.setLine(QLineF(0, 0, 20, 10));
        else if (kind == "bezier")
            s.setBezierNodes({QPointF(0, 0), QPointF(20, 0), QPointF(20, 10)}, false);
        else if (kind == "path") s.setPath(polylinePath({{{0, 0}, {20, 10}}}));
        else s.setRect(QRectF(0, 0, 20, 0));
        const QList<QPointF> got = s.controlPoints();
        QCOMPARE(got.size(), points.size());
        if (kind == "bezier") {
            // The outline bulges beyond the anchors; compare in the world.
            for (int i = 0; i < got.size(); ++i)
                QVERIFY(near(worldOf(s, got[i]), QList<QPointF>{{0, 0}, {20, 0}, {20, 10}}[i]));
            return;
        }
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i], points[i], 1e-9), qPrintable(QString::number(i)));
    }

    void polylineRoles_data()
    {
        QTest::addColumn<QList<QList<QPointF>>>("subpaths");
        QTest::addColumn<QList<Role>>("roles");
        QTest::newRow("open") << QList<QList<QPointF>>{{{0, 0}, {10, 0}, {10, 10}}}
                              << QList<Role>{Role::Start, Role::Normal, Role::End};
        // The closing node repeats the first point but stays a control point of its own with the
        // role End: four elements, four roles.
        QTest::newRow("closed triangle keeps its closing node")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}
            << QList<Role>{Role::Start, Role::Normal, Role::Normal, Role::End};
        QTest::newRow("two subpaths")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}}, {{0, 5}, {5, 5}, {10, 5}}}
            << QList<Role>{Role::Start, Role::End, Role::Start, Role::Normal, Role::End};
    }
    void polylineRoles()
    {
        QFETCH(QList<QList<QPointF>>, subpaths);
        QFETCH(QList<Role>, roles);
        auto s = polyline(subpaths);
        QCOMPARE(s->kind(), MarkShape::Polyline);
        QCOMPARE(s->controlPointRoles(), roles);
        QCOMPARE(s->controlPoints().size(), roles.size());
    }

    void bezierRoles()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false);
        QCOMPARE(s.controlPointRoles(), (QList<Role>{Role::Start, Role::Normal, Role::End}));
        s.setBezierClosed(true);
        // Closing the chain adds no node. The first one becomes ClosedStart and no End remains,
        // unlike a closed polyline, whose last node stays End.
        QCOMPARE(s.controlPointRoles(), (QList<Role>{Role::ClosedStart, Role::Normal, Role::Normal}));
        MarkShape rect;
        rect.setRect(QRectF(0, 0, 1, 1));
        QVERIFY(rect.controlPointRoles().isEmpty());
    }

    // Dragging a corner of the 20 x 10 rectangle (-10, -5)..(10, 5); results in
    // world coordinates (the shape is recentred and its position moves).
    void rectCornerDrag_data()
    {
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("result");
        // The opposite corner, (-10, -5), stays put. The drag asks for 30 x 10, which is a scale
        // of 1.5 and 1; the larger one is used for both sides and gives 30 x 15.
        QTest::newRow("keep aspect, bottom-right") << true << 2 << QPointF(20, 5) << QRectF(-10, -5, 30, 15);
        QTest::newRow("free, bottom-right") << false << 2 << QPointF(20, 5) << QRectF(-10, -5, 30, 10);
        // The fixed corner is (10, 5), and the sides 10 and 6 are scales of 0.5 and 0.6. The
        // larger gives 12 x 6, so the top-left lands on (-2, -1) and not on the dragged point.
        QTest::newRow("keep aspect, top-left inwards") << true << 0 << QPointF(0, -1) << QRectF(-2, -1, 12, 6);
        // The dragged corner passes the fixed one at (10, 5). The result is put in order again,
        // from (10, 5) to (20, 15), with no negative size.
        QTest::newRow("top-left turned over") << false << 0 << QPointF(20, 15) << QRectF(10, 5, 10, 10);
        // Against the fixed corner (-10, 5) the width would be 0.005; the whole drag is refused,
        // the usable height included.
        QTest::newRow("too thin") << false << 1 << QPointF(-9.995, -20) << QRectF(-10, -5, 20, 10);
        QTest::newRow("index 4") << false << 4 << QPointF(30, 30) << QRectF(-10, -5, 20, 10);
        QTest::newRow("NaN") << false << 2 << QPointF(kNaN, 3) << QRectF(-10, -5, 20, 10);
    }
    void rectCornerDrag()
    {
        QFETCH(bool, keepAspect);
        QFETCH(int, index);
        QFETCH(QPointF, to);
        QFETCH(QRectF, result);
        MarkShape s;
        s.setRect(QRectF(-10, -5, 20, 10));
        s.setKeepAspect(keepAspect);
        s.setControlPoint(index, to);
        const QRectF world = s.worldPath().boundingRect();
        QVERIFY2(near(world.topLeft(), result.topLeft(), 1e-9) && near(world.bottomRight(), result.bottomRight(), 1e-9),
                 qPrintable(QString("%1 %2 %3 %4").arg(world.x()).arg(world.y()).arg(world.width()).arg(world.height())));
        QCOMPARE(s.kind(), MarkShape::Rect);
        const QPointF c = s.localPath().boundingRect().center();
        QVERIFY(std::abs(c.x()) < 1e-9 && std::abs(c.y()) < 1e-9);
    }

    void turnedOverRectangleRenamesItsCorners()
    {
        MarkShape s;
        s.setKeepAspect(false);
        s.setRect(QRectF(-10, -5, 20, 10));
        // Corner 0 goes past corner 2. Afterwards the dragged point is corner 2 and the fixed one
        // corner 0, so an index kept from before the drag names another corner.
        s.setControlPoint(0, QPointF(20, 15));
        const QList<QPointF> pts = s.controlPoints();
        QVERIFY(near(worldOf(s, pts[0]), QPointF(10, 5)));
        QVERIFY(near(worldOf(s, pts[2]), QPointF(20, 15)));
    }

    void rectRadiiComeBackWhenItGrows()
    {
        MarkShape s;
        s.setKeepAspect(false);
        s.setRect(QRectF(-5, -5, 10, 10));
        s.setCornerRadii(3, 3, 3, 3);
        s.setControlPoint(2, QPointF(-1, 5)); // 4 x 10
        // The stored radius stays 3, while the outline is drawn with 2, half of the width 4.
        // Storing the limited value would lose the 3 when the box grows again.
        QCOMPARE(s.cornerTL(), 3.0);
        QPainterPath r2;
        r2.addRoundedRect(QRectF(-2, -5, 4, 10), 2, 2, Qt::AbsoluteSize);
        QCOMPARE(s.localPath(), r2);
        const QList<QPointF> pts = s.controlPoints();
        // After recentring, corner 0 is (-2, -5), so the target is (8, 5) and the box measures 10
        // x 10.
        s.setControlPoint(2, pts[0] + QPointF(10, 10)); // 10 x 10 again
        QPainterPath r3;
        r3.addRoundedRect(QRectF(-5, -5, 10, 10), 3, 3, Qt::AbsoluteSize);
        QCOMPARE(s.localPath(), r3);
    }

    void polygonCornerDragResizesTheBox()
    {
        MarkShape s;
        s.setKeepAspect(false);
        s.setPolygon(5, 20, 10, -1.5707963267948966);
        s.setPolygonStar(true);
        // Index 2 is the bottom-right of the box and not a star vertex. From (-10, -5) to (20, 15)
        // the box becomes 30 x 20.
        s.setControlPoint(2, QPointF(20, 15));
        QCOMPARE(s.kind(), MarkShape::Polygon);
        QVERIFY(std::abs(s.polyW() - 30) < 1e-9);
        QVERIFY(std::abs(s.polyH() - 20) < 1e-9);
        QCOMPARE(s.localPath().elementCount(), 11);
        const QRectF world = s.worldPath().boundingRect();
        QVERIFY(near(world.topLeft(), QPointF(-10, -5), 1e-9));
        QVERIFY(near(world.bottomRight(), QPointF(20, 15), 1e-9));
    }

    void ellipseHandle_data()
    {
        QTest::addColumn<QRectF>("ellipse");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QSizeF>("size");
        // The larger of |x| and |y| counts, here 7, and not the straight distance of about 8.6:
        // radius 7, size 14.
        QTest::newRow("circle takes the larger distance") << QRectF(-5, -5, 10, 10) << QPointF(5, 7)
                                                         << QSizeF(14, 14);
        // The scale 12 / 5 = 2.4 applies to both radii: 5 and 2 become 12 and 4.8.
        QTest::newRow("ellipse keeps its proportions") << QRectF(-5, -2, 10, 4) << QPointF(12, 0)
                                                       << QSizeF(24, 9.6);
        // A scale of 0 would collapse the ellipse; the drag is refused and the size stays.
        QTest::newRow("at the centre") << QRectF(-5, -2, 10, 4) << QPointF(0, 0) << QSizeF(10, 4);
        QTest::newRow("below the minimum radius") << QRectF(-5, -5, 10, 10) << QPointF(0.005, 0)
                                                  << QSizeF(10, 10);
    }
    void ellipseHandle()
    {
        QFETCH(QRectF, ellipse);
        QFETCH(QPointF, to);
        QFETCH(QSizeF, size);
        MarkShape s;
        s.setEllipse(ellipse);
        s.setControlPoint(0, to);
        const QRectF b = s.localPath().boundingRect();
        QVERIFY2(std::abs(b.width() - size.width()) < 1e-9 && std::abs(b.height() - size.height()) < 1e-9,
                 qPrintable(QString("%1 x %2").arg(b.width()).arg(b.height())));
        QVERIFY(std::abs(s.ellipseRx() - size.width() / 2) < 1e-9);
        QVERIFY(std::abs(s.ellipseRy() - size.height() / 2) < 1e-9);
        QCOMPARE(s.kind(), MarkShape::Ellipse);
    }

    void lineEnds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("worldP1");
        QTest::addColumn<QPointF>("worldP2");
        // The new middle is (-5, 0), so the local ends become (-15, 0) and (15, 0), while the
        // second end stays at (10, 0) in the world.
        QTest::newRow("first end") << 0 << QPointF(-20, 0) << QPointF(-20, 0) << QPointF(10, 0);
        QTest::newRow("second end") << 1 << QPointF(10, 10) << QPointF(-10, 0) << QPointF(10, 10);
        QTest::newRow("too close to the other end") << 1 << QPointF(-9.995, 0) << QPointF(-10, 0)
                                                    << QPointF(10, 0);
        QTest::newRow("index 2") << 2 << QPointF(30, 0) << QPointF(-10, 0) << QPointF(10, 0);
    }
    void lineEnds()
    {
        QFETCH(int, index);
        QFETCH(QPointF, to);
        QFETCH(QPointF, worldP1);
        QFETCH(QPointF, worldP2);
        MarkShape s;
        s.setLine(QLineF(-10, 0, 10, 0));
        s.setControlPoint(index, to);
        QVERIFY(near(worldOf(s, s.lineP1()), worldP1));
        QVERIFY(near(worldOf(s, s.lineP2()), worldP2));
        QCOMPARE(QPointF(s.localPath().elementAt(0)), s.lineP1());
        QCOMPARE(QPointF(s.localPath().elementAt(1)), s.lineP2());
        QCOMPARE(s.lineP1(), -s.lineP2()); // recentred
    }

    void polylineMove_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<QPointF>>("world");
        // The closing node lies on the first one and follows it, so the outline stays closed.
        QTest::newRow("first node drags the closing node")
            << 0 << QList<QPointF>{{-2, -3}, {10, 0}, {10, 10}, {-2, -3}};
        // This does not work the other way round: moving the last node leaves the first where it
        // is.
        QTest::newRow("closing node alone opens the outline")
            << 3 << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {-2, -3}};
        QTest::newRow("middle node") << 1 << QList<QPointF>{{0, 0}, {-2, -3}, {10, 10}, {0, 0}};
        QTest::newRow("index out of range") << 4 << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    }
    void polylineMove()
    {
        QFETCH(int, index);
        QFETCH(QList<QPointF>, world);
        auto s = polyline({{{0, 0}, {10, 0}, {10, 10}, {0, 0}}});
        s->setControlPoint(index, s->inverseWorldTransform().map(QPointF(-2, -3)));
        const QList<QPointF> got = worldElements(*s);
        QCOMPARE(got.size(), world.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i], world[i]), qPrintable(QString::number(i)));
    }

    void polylineInsert_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QList<Role>>("roles");
        QTest::newRow("before the first node") << 0 << 5 << QList<Role>{};
        // Nodes 0 and 1 form the first subpath, 2 to 4 the second. An insertion goes before the
        // node at the index, which is refused at a subpath start, so the first subpath cannot be
        // extended past its End.
        QTest::newRow("before a subpath start") << 2 << 5 << QList<Role>{};
        QTest::newRow("inside the first subpath")
            << 1 << 6 << QList<Role>{Role::Start, Role::Normal, Role::End, Role::Start, Role::Normal, Role::End};
        // Index 5 equals the node count, so the new node is appended and takes over the role End.
        QTest::newRow("appended to the last subpath")
            << 5 << 6 << QList<Role>{Role::Start, Role::End, Role::Start, Role::Normal, Role::Normal, Role::End};
        QTest::newRow("beyond the end") << 6 << 5 << QList<Role>{};
    }
    void polylineInsert()
    {
        QFETCH(int, index);
        QFETCH(int, elements);
        QFETCH(QList<Role>, roles);
        auto s = polyline({{{0, 0}, {10, 0}}, {{0, 5}, {5, 5}, {10, 5}}});
        const QList<QPointF> before = worldElements(*s);
        s->insertControlPoint(index, s->inverseWorldTransform().map(QPointF(20, 20)));
        QCOMPARE(s->localPath().elementCount(), elements);
        // An empty role list marks a row where the insertion is refused and the outline must stay
        // as it was.
        if (roles.isEmpty()) {
            QCOMPARE(worldElements(*s), before);
            return;
        }
        QCOMPARE(s->controlPointRoles(), roles);
        QVERIFY(near(worldElements(*s).at(index), QPointF(20, 20)));
    }

    void polylineRemove_data()
    {
        QTest::addColumn<QList<QList<QPointF>>>("subpaths");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<QPointF>>("world");
        QTest::newRow("two-node polyline refuses")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}}} << 1 << QList<QPointF>{{0, 0}, {10, 0}};
        QTest::newRow("first node of a subpath hands over the start")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}, {10, 10}}} << 0
            << QList<QPointF>{{10, 0}, {10, 10}};
        // Index 4 is the second node of the two-node subpath. The remaining (0, 5) has no partner,
        // so one removal takes five nodes down to three.
        QTest::newRow("lone node left behind goes too")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}, {10, 10}}, {{0, 5}, {5, 5}}} << 4
            << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}};
        QTest::newRow("middle node")
            << QList<QList<QPointF>>{{{0, 0}, {10, 0}, {10, 10}}} << 1
            << QList<QPointF>{{0, 0}, {10, 10}};
    }
    void polylineRemove()
    {
        QFETCH(QList<QList<QPointF>>, subpaths);
        QFETCH(int, index);
        QFETCH(QList<QPointF>, world);
        auto s = polyline(subpaths);
        s->removeControlPoint(index);
        const QList<QPointF> got = worldElements(*s);
        QCOMPARE(got.size(), world.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i], world[i]), qPrintable(QString::number(i)));
    }

    void polylineWithCurvesCannotBeEdited()
    {
        MarkShape s;
        QPainterPath p;
        p.moveTo(0, 0);
        // A cubic takes three path elements, so with the move there are four, and controlPoints()
        // counts the curve's control points too.
        p.cubicTo(5, 5, 10, 5, 15, 0);
        // A stored polyline may hold curves (a record or snapshot says so).
        ObjectState os = s.captureState();
        os.extras["path"] = QVariant::fromValue(p);
        os.extras["kind"] = int(MarkShape::Polyline);
        s.restoreState(os);
        QCOMPARE(s.kind(), MarkShape::Polyline);
        QCOMPARE(s.controlPoints().size(), 4);
        QVERIFY(s.controlPointRoles().isEmpty());
        const quint64 version = s.geometryVersion();
        // Indices 0 and 1 exist, so only the curve can be the reason why these calls do nothing.
        // Inserting or removing a single element would break up the three that make a cubic.
        s.setControlPoint(0, QPointF(1, 1));
        s.insertControlPoint(1, QPointF(1, 1));
        s.removeControlPoint(1);
        QCOMPARE(s.localPath(), p);
        QCOMPARE(s.geometryVersion(), version);
    }

    void freePathHasNoPoints()
    {
        MarkShape s;
        // The same straight lines would be editable as a polyline. As a free path they have no
        // control points, and the edits below must leave path and version alone.
        s.setPath(polylinePath({{{0, 0}, {10, 0}, {10, 10}}}));
        QVERIFY(s.controlPoints().isEmpty());
        const QPainterPath before = s.localPath();
        const quint64 version = s.geometryVersion();
        s.setControlPoint(0, QPointF(3, 3));
        s.insertControlPoint(1, QPointF(3, 3));
        s.removeControlPoint(1);
        QCOMPARE(s.localPath(), before);
        QCOMPARE(s.geometryVersion(), version);
    }

    void bezierNodeInsertAndRemove()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false);
        s.removeControlPoint(1);
        QCOMPARE(s.bezierNodes().size(), 2);
        s.removeControlPoint(0);
        QCOMPARE(s.bezierNodes().size(), 2); // an open chain keeps two nodes

        // An index far past the end appends here, whereas a polyline refuses it. The new node
        // starts with auto-smooth on and zero handles.
        s.insertControlPoint(99, s.inverseWorldTransform().map(QPointF(0, 10)));
        QCOMPARE(s.bezierNodes().size(), 3);
        const BezierNode added = s.bezierNodes().last();
        QVERIFY(added.autoSmooth);
        QCOMPARE(added.inCtrl, QPointF(0, 0));
        QCOMPARE(added.outCtrl, QPointF(0, 0));
        QVERIFY(near(worldOf(s, added.anchor), QPointF(0, 10)));

        s.setBezierClosed(true);
        s.removeControlPoint(1);
        QCOMPARE(s.bezierNodes().size(), 3); // a closed chain keeps three
    }

    void movingABezierAnchorKeepsItsHandles()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(20, 0)}, false);
        s.setBezierNodeHandles(1, QPointF(-2, 1), QPointF(2, -1));
        const quint64 version = s.geometryVersion();
        s.setControlPoint(1, s.bezierNodes().at(1).anchor);
        QCOMPARE(s.geometryVersion(), version); // unchanged point
        // Handles are offsets from the anchor, so they go along with it unchanged and the node
        // stays manual.
        s.setControlPoint(1, s.inverseWorldTransform().map(QPointF(10, 8)));
        QVERIFY(near(worldOf(s, s.bezierNodes().at(1).anchor), QPointF(10, 8)));
        QCOMPARE(s.bezierNodes().at(1).inCtrl, QPointF(-2, 1));
        QCOMPARE(s.bezierNodes().at(1).outCtrl, QPointF(2, -1));
        QVERIFY(!s.bezierNodes().at(1).autoSmooth);
    }
};

QTEST_GUILESS_MAIN(TestMarkShapeControl)
#include "tst_markshapecontrol.moc"
