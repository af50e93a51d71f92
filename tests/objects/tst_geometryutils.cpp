/*
 * Checks the path builders of geometry_utils: ellipses, polygons, stars, rectangles with rounded
 * corners and Bezier curves. The builders are called with small round sizes so that the expected
 * points can be worked out by hand, and the results are compared by element count, single points
 * and bounding box. Slots ending in _data feed rows to the slot of the same name, mostly to cover
 * limits, NaN and degenerate sizes. The tests share no state; two helpers count curves and build
 * node lists.
 */
#include "objects/geometry_utils.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

const double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Qt stores a cubic as one CurveTo element followed by two data elements, so counting isCurveTo()
// counts each cubic once. Zero means the path has only moves and lines.
int curveElements(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isCurveTo() ? 1 : 0;
    return n;
}

// Both offsets stay zero and the last flag is true. With that flag the control points come from
// the neighbouring anchors: automaticOffsetsFollowTheNeighbours expects a non-zero offset for
// nodes built here.
QList<BezierNode> autoNodes(const QList<QPointF>& pts)
{
    QList<BezierNode> nodes;
    for (const QPointF& p : pts)
        nodes.append(BezierNode{p, {}, {}, true});
    return nodes;
}

} // namespace

class TestGeometryUtils : public QObject
{
    Q_OBJECT
private slots:
    void ellipseIsAPolygonFromTheRightmostPoint()
    {
        const QPainterPath p = GeometryUtils::ellipsePath(QPointF(1, 2), 10, 5, 128);
        // One move plus 128 lines.
        QCOMPARE(p.elementCount(), 129);
        QCOMPARE(curveElements(p), 0);
        const QPainterPath::Element first = p.elementAt(0);
        // The first vertex lies at angle 0: centre x 1 + radius 10 = 11, at the height of the
        // centre.
        QCOMPARE(QPointF(first), QPointF(11, 2));
        QCOMPARE(QPointF(p.elementAt(128)), QPointF(11, 2)); // closed back to vertex 0
        // Vertex 32 of 128 is a quarter turn on, below the centre (y downwards).
        QVERIFY(std::abs(p.elementAt(32).x - 1) < 1e-9);
        QVERIFY(std::abs(p.elementAt(32).y - 7) < 1e-9);
    }

    void ellipseUsesCurvesWithoutSegmentsOrForADegenerateRadius_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<double>("rx");
        QTest::newRow("segment count 0") << 0 << 10.0;
        // A tiny radius switches to curves even though 128 segments are requested.
        QTest::newRow("radius 1e-7") << 128 << 1e-7;
    }
    void ellipseUsesCurvesWithoutSegmentsOrForADegenerateRadius()
    {
        QFETCH(int, segments);
        QFETCH(double, rx);
        const QPainterPath p = GeometryUtils::ellipsePath(QPointF(0, 0), rx, 5, segments);
        QPainterPath expected;
        expected.addEllipse(QRectF(-rx, -5, 2 * rx, 10));
        QCOMPARE(p, expected);
        QVERIFY(curveElements(p) > 0);
    }

    // A regular polygon does not fill a box by itself. A triangle with its tip up on a unit circle
    // is 1.732 wide and 1.5 high, and reaches from y -1 to 0.5, so it has to be stretched per axis
    // and also recentred to give 20 x 10 around the origin.
    void polygonFillsItsBoxExactly_data()
    {
        QTest::addColumn<int>("sides");
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("star");
        QTest::addColumn<int>("vertices");
        QTest::newRow("hexagon") << 6 << kPi / 2 << false << 6;
        // The number of sides is limited to 3..1024 instead of being refused.
        QTest::newRow("triangle from 2 sides") << 2 << -kPi / 2 << false << 3;
        QTest::newRow("1024 from 5000 sides") << 5000 << 0.0 << false << 1024;
        // A star has an outer and an inner vertex per side, hence 10 for 5.
        QTest::newRow("five-point star") << 5 << -kPi / 2 << true << 10;
    }
    void polygonFillsItsBoxExactly()
    {
        QFETCH(int, sides);
        QFETCH(double, angle);
        QFETCH(bool, star);
        QFETCH(int, vertices);
        const QPainterPath p = GeometryUtils::polygonPath(sides, 20, 10, angle, star, 0.381966);
        // The extra element is the one that closes the outline.
        QCOMPARE(p.elementCount(), vertices + 1);
        const QRectF b = p.boundingRect();
        QVERIFY(std::abs(b.width() - 20) < 1e-9);
        QVERIFY(std::abs(b.height() - 10) < 1e-9);
        QVERIFY(std::abs(b.center().x()) < 1e-9);
        QVERIFY(std::abs(b.center().y()) < 1e-9);
    }

    // With y pointing down, pi/2 is below the centre. Angles that are not finite fall back to a
    // first vertex above it, as -pi/2 would give.
    void polygonStartAngleChoosesTheFirstVertex_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("ySign");
        QTest::newRow("pi/2 below the centre") << kPi / 2 << 1.0;
        QTest::newRow("NaN above the centre") << kNaN << -1.0;
        QTest::newRow("infinity above the centre") << std::numeric_limits<double>::infinity() << -1.0;
    }
    void polygonStartAngleChoosesTheFirstVertex()
    {
        QFETCH(double, angle);
        QFETCH(double, ySign);
        const QPainterPath p = GeometryUtils::polygonPath(6, 20, 10, angle, false, 0.5);
        const QPainterPath::Element v0 = p.elementAt(0);
        QVERIFY(std::abs(v0.x) < 1e-9);
        QVERIFY(std::abs(v0.y - ySign * 5) < 1e-9);
    }

    void starAlternatesOuterAndInnerVertices()
    {
        // Equal scale in x and y keeps the radii comparable.
        const QPainterPath p = GeometryUtils::polygonPath(4, 10, 10, 0.0, true, 0.5);
        QCOMPARE(p.elementCount(), 9);
        const double outer = QLineF(QPointF(0, 0), p.elementAt(0)).length();
        for (int k = 0; k < 8; ++k) {
            const double r = QLineF(QPointF(0, 0), p.elementAt(k)).length();
            QVERIFY(std::abs(r - (k % 2 ? outer * 0.5 : outer)) < 1e-9);
        }
    }

    void polygonBelowTheMinimumSizeIsEmpty_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::newRow("narrow") << 1e-7 << 10.0;
        QTest::newRow("flat") << 10.0 << 1e-7;
        // NaN compares false with any limit, so a plain "smaller than" check would let it through.
        QTest::newRow("NaN") << kNaN << 10.0;
    }
    void polygonBelowTheMinimumSizeIsEmpty()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QVERIFY(GeometryUtils::polygonPath(6, w, h, 0.0, false, 0.5).isEmpty());
        QVERIFY(makePolygonPathScene(6, w, h, QPointF(3, 4)).isEmpty());
    }

    // The ratio is kept within 0.01..0.99, and NaN ends at the lower limit.
    void innerRatioIsClamped_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("above") << 1.5 << 0.99;
        QTest::newRow("zero") << 0.0 << 0.01;
        QTest::newRow("NaN") << kNaN << 0.01;
        QTest::newRow("inside") << 0.5 << 0.5;
    }
    void innerRatioIsClamped()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(GeometryUtils::clampStarInnerRatio(in), out);
    }

    // Each radius is limited to half the shorter side, here 10 / 2 = 5. Negative and NaN radii
    // count as square corners.
    void rectangleCorners_data()
    {
        QTest::addColumn<QList<double>>("radii");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << "plain";
        QTest::newRow("negative and NaN") << QList<double>{-1, kNaN, 0, -3} << "plain";
        QTest::newRow("all five") << QList<double>{5, 5, 5, 5} << "rounded5";
        QTest::newRow("all too big") << QList<double>{50, 60, 70, 80} << "rounded5";
        // The limit does not depend on the neighbours: 50 becomes 5 although the other corners are
        // square.
        QTest::newRow("one corner too big") << QList<double>{50, 0, 0, 0} << "topLeft5";
    }
    void rectangleCorners()
    {
        QFETCH(QList<double>, radii);
        QFETCH(QString, expected);
        const QRectF r(-10, -5, 20, 10);
        const QPainterPath p = GeometryUtils::rectWithCorners(r, radii[0], radii[1], radii[2], radii[3]);
        QPainterPath want;
        if (expected == "plain")
            want.addRect(r);
        else if (expected == "rounded5")
            want.addRoundedRect(r, 5, 5, Qt::AbsoluteSize);
        else
            want = GeometryUtils::makeRoundedRectPath(r, 5, 0, 0, 0);
        QCOMPARE(p, want);
        QCOMPARE(p.boundingRect(), r);
    }

    void perCornerOutlineRunsClockwiseFromTheTopEdge()
    {
        const QPainterPath p = GeometryUtils::makeRoundedRectPath(QRectF(0, 0, 20, 10), 5, 0, 0, 0);
        QCOMPARE(QPointF(p.elementAt(0)), QPointF(5, 0));
        QCOMPARE(QPointF(p.elementAt(1)), QPointF(20, 0));
        QCOMPARE(QPointF(p.elementAt(2)), QPointF(20, 10));
        QCOMPARE(curveElements(p), 1); // only the top-left arc
        // The arc's centre is (5, 5). The point (0.2, 0.2) is about 6.8 away from it, beyond the
        // radius of 5, so it is cut off.
        QVERIFY(!p.contains(QPointF(0.2, 0.2)));
        QVERIFY(p.contains(QPointF(19.8, 0.2)));
        QVERIFY(GeometryUtils::makeRoundedRectPath(QRectF(0, 0, 0, 10), 1, 1, 1, 1).isEmpty());
    }

    // Expected counts are one move plus 128 lines per span: 1 + 2 * 128 = 257 for three open
    // nodes, 1 + 3 * 128 = 385 when closed. Closing takes at least three nodes.
    void bezierFlattensEverySpanInto128Lines_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("elements");
        QTest::newRow("one node") << 1 << false << 0;
        QTest::newRow("two nodes open") << 2 << false << 129;
        QTest::newRow("two nodes flagged closed stay open") << 2 << true << 129;
        QTest::newRow("three nodes open") << 3 << false << 257;
        QTest::newRow("three nodes closed") << 3 << true << 385;
    }
    void bezierFlattensEverySpanInto128Lines()
    {
        QFETCH(int, nodes);
        QFETCH(bool, closed);
        QFETCH(int, elements);
        const QList<QPointF> pts{{0, 0}, {10, 0}, {10, 10}};
        const QPainterPath p = GeometryUtils::bezierPathFromNodes(autoNodes(pts.mid(0, nodes)), closed);
        QCOMPARE(p.elementCount(), elements);
        QCOMPARE(curveElements(p), 0);
        if (elements > 0)
            QCOMPARE(QPointF(p.elementAt(elements - 1)), closed && nodes > 2 ? pts[0] : pts[nodes - 1]);
    }

    // The offset is (next - previous) / 6. Node 1 gives ((12, 6) - (0, 0)) / 6 = (2, 1). At an
    // open end the node itself replaces the missing neighbour; a closed path wraps round, so node
    // 0 gives ((6, 0) - (0, 12)) / 6 = (1, -2).
    void automaticOffsetsFollowTheNeighbours()
    {
        const QList<BezierNode> nodes = autoNodes({{0, 0}, {6, 0}, {12, 6}, {0, 12}});
        QCOMPARE(GeometryUtils::bezierAutoOffset(nodes, 0, false), QPointF(1, 0));
        QCOMPARE(GeometryUtils::bezierAutoOffset(nodes, 1, false), QPointF(2, 1));
        QCOMPARE(GeometryUtils::bezierAutoOffset(nodes, 3, false), QPointF(-2, 1));
        QCOMPARE(GeometryUtils::bezierAutoOffset(nodes, 0, true), QPointF(1, -2));
        const CubicSpan s = GeometryUtils::bezierSpan(nodes, false, 0);
        QCOMPARE(s.p1, QPointF(1, 0));
        // The incoming control point subtracts the offset of the end node: (6, 0) - (2, 1) = (4,
        // -1).
        QCOMPARE(s.p2, QPointF(4, -1));
    }

    void coincidentAnchorsDrawALine()
    {
        QList<BezierNode> nodes = autoNodes({{0, 0}, {5e-7, 0}, {10, 0}});
        const QPainterPath p = GeometryUtils::bezierPathFromNodes(nodes, false);
        // The move, a single line for the 5e-7 span, then 128 lines for the normal one.
        QCOMPARE(p.elementCount(), 1 + 1 + 128);
    }

    void polygonPreviewIsCentredOnTheGivenPoint()
    {
        const QPainterPath p = makePolygonPathScene(5, 20, 10, QPointF(30, 40));
        QCOMPARE(p.elementCount(), 6);
        const QRectF b = p.boundingRect();
        QVERIFY(std::abs(b.width() - 20) < 1e-9 && std::abs(b.height() - 10) < 1e-9);
        QVERIFY(std::abs(b.center().x() - 30) < 1e-9 && std::abs(b.center().y() - 40) < 1e-9);
        QVERIFY(std::abs(p.elementAt(0).x - 30) < 1e-9);
        QVERIFY(std::abs(p.elementAt(0).y - 35) < 1e-9); // first vertex above the centre
    }

    // Unlike bezierPathFromNodes, the preview keeps its curves. Each cubic takes three elements,
    // so two spans give 1 + 2 * 3 = 7, and two points stay open here too.
    void bezierPreviewUsesTrueCubics_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("elements");
        QTest::newRow("one point") << 1 << false << 0;
        QTest::newRow("two points flagged closed") << 2 << true << 4;
        QTest::newRow("three open") << 3 << false << 7;
        QTest::newRow("three closed") << 3 << true << 10;
    }
    void bezierPreviewUsesTrueCubics()
    {
        QFETCH(int, points);
        QFETCH(bool, closed);
        QFETCH(int, elements);
        const QList<QPointF> pts = QList<QPointF>{{0, 0}, {12, 0}, {12, 12}}.mid(0, points);
        const QPainterPath p = makeBezierPathScene(pts, closed);
        QCOMPARE(p.elementCount(), elements);
        if (points == 3 && !closed) {
            QVERIFY(p.elementAt(1).isCurveTo());
            QCOMPARE(QPointF(p.elementAt(1)), QPointF(2, 0)); // A + (next - prev) / 6
            // B - (next - prev) / 6 = (12, 0) - (2, 2).
            QCOMPARE(QPointF(p.elementAt(2)), QPointF(10, -2));
        }
    }
};

// Painter paths need no GUI application, so the core one is enough.
QTEST_GUILESS_MAIN(TestGeometryUtils)
#include "tst_geometryutils.moc"
