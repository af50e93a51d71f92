/*
 * Builds small EZD object streams in memory, parses them and checks the geometry, warnings and
 * errors that come out. Apart from one check of the bitmap writer itself, the tests share one
 * path: record writers such as rect() or curve() yield bytes, parse() hands them on together with
 * the temporary directory, and the assertions read the returned Result. The y axis points up in
 * the file and down in the result, so expected y values and rotation angles change sign. Where a
 * record is meant to be skipped or to fail, a delay control often stands beside it: it keeps the
 * file importable and shows how far the parser read.
 */
#include "ezdtestparse.h"

#include <QtTest>

#include <climits>
#include <cmath>

using namespace EzdTest;

namespace {

using Element = ImportGeometry::Element;

// Says that the file holds no importable graphics. Tests compare it with the whole of
// Result.error, so the parser's text and this one must change together.
const QString kNothing = QStringLiteral("文件中不含可导入的图形");

// The tolerance is absolute, while QCOMPARE compares doubles relatively, so this also works where
// the expected value is 0. A NaN on either side gives false.
bool near(double a, double b, double eps = 1e-6)
{
    return std::abs(a - b) <= eps;
}

// Each subpath begins with one MoveTo element, so counting those counts the subpaths. An empty
// path gives 0.
int subpathCount(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isMoveTo();
    return n;
}

// The path must not be empty, or the index becomes -1. For a path ending in a cubic the last
// element is the curve's end point, not a control point.
QPointF lastPoint(const QPainterPath& p)
{
    return p.elementAt(p.elementCount() - 1);
}

// A run-length (8-bit) BMP whose few data bytes stand for a whole image.
QByteArray rleBomb(qint32 w, qint32 h)
{
    // 256 colours of 4 bytes each, the full table of an 8-bit BMP.
    const QByteArray palette(256 * 4, '\0');
    // The length is passed explicitly because the first byte is NUL, which would otherwise end the
    // literal at once.
    const QByteArray rle("\x00\x01", 2); // end of bitmap
    // 14 bytes of file header and 40 of info header come before the palette, so the pixel data
    // starts at 54 + 1024 = 1078.
    const quint32 offset = 54 + quint32(palette.size());
    QByteArray b = "BM" + le32(offset + quint32(rle.size())) + le32(0) + le32(offset);
    // 8 bits per pixel with compression 1 is RLE8. The image size field holds the 2 bytes really
    // stored, so the record stays near a kilobyte whatever w and h claim.
    b += le32(40) + i32(w) + i32(h) + le16(1) + le16(8) + le32(1) + le32(quint32(rle.size())) + le32(2835)
         + le32(2835) + le32(0) + le32(0);
    return b + palette + rle;
}

} // namespace

// QtTest runs each private slot, and a slot with a matching _data slot once per row of it. Streams
// and results are local to a slot; only the temporary directory is shared between them.
class TestEzdShapes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The Result comes back by value. Tests that hold references into r.geometry must not use them
    // after assigning a new result to r.
    EzdParser::Result parse(const QByteArray& stream) { return parseStream(m_dir, stream); }

private slots:
    void flipsYAndCountsSrcIds()
    {
        const EzdParser::Result r = parse(rect(QPointF(0, 4), QPointF(2, 6)) + circle(QPointF(0, 0), 1)
                                          + ellipse(QPointF(0, 0), QPointF(4, 2)));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.format, QStringLiteral("EZD"));
        QCOMPARE(r.geometry.elements.size(), 3);
        // The box (0, 4) to (2, 6) has its centre at (1, 5), and the flip turns that into (1, -5).
        QCOMPARE(r.geometry.elements.at(0).center, QPointF(1, -5));
        // srcId starts at 1 and follows the order of the records, across different shape types.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(r.geometry.elements.at(i).srcId, i + 1);
        QCOMPARE(r.geometry.rootChildren.size(), 3);
        QCOMPARE(r.geometry.rootChildren.at(2).kind, int(ImportGeometry::ChildRef::ElementSrc));
        // An ElementSrc child refers to an element by its srcId, so the third one has ref 3 and
        // not index 2.
        QCOMPARE(r.geometry.rootChildren.at(2).ref, 3);
        QCOMPARE(r.geometry.circleCount, 1);
        // The rectangle and the ellipse both count as polylines; only the circle has a counter of
        // its own here.
        QCOMPARE(r.geometry.polylineCount, 2);
        // The rectangle's edge at y = 6 becomes the top at -6, and the circle's lowest point at y
        // = -1 becomes the bottom at 1.
        QVERIFY(near(r.geometry.bounds.top(), -6));
        QVERIFY(near(r.geometry.bounds.bottom(), 1));
    }

    void layersFollowPens_data()
    {
        QTest::addColumn<int>("pen");
        QTest::addColumn<int>("layer");
        QTest::addColumn<QStringList>("names");
        // The name list is filled from PEN_0 up to the pen in use, so pen 3 alone gives four names
        // and layerIndex can index the list directly.
        QTest::newRow("pen 3") << 3 << 3
                               << QStringList{QStringLiteral("PEN_0"), QStringLiteral("PEN_1"), QStringLiteral("PEN_2"),
                                              QStringLiteral("PEN_3")};
        // A negative pen falls back to layer 0 instead of becoming a negative index.
        QTest::newRow("pen -2") << -2 << 0 << QStringList{QStringLiteral("PEN_0")};
        // Beyond the 256 pens a number is damage; it must not grow a list of a
        // thousand million layer names.
        QTest::newRow("pen 10^9") << 1000000000 << 0 << QStringList{QStringLiteral("PEN_0")};
    }

    void layersFollowPens()
    {
        QFETCH(int, pen);
        const EzdParser::Result r = parse(rect(QPointF(0, 0), QPointF(1, 1), QTransform(), {0, 0, 0, 0}, pen));
        QVERIFY(r.ok);
        QTEST(r.geometry.elements.first().layerIndex, "layer");
        QTEST(r.geometry.layerNames, "names");
        // With a single record the list ends at that record's own pen, so its layer name must be
        // the last one.
        QCOMPARE(r.geometry.elements.first().layerName, r.geometry.layerNames.last());
    }

    // A rectangle without height has no area, so its path is widened into a band 0.1 high, while
    // the type and size fields still describe the record.
    void zeroHeightRectangleIsStroked()
    {
        const EzdParser::Result r = parse(rect(QPointF(0, 0), QPointF(10, 0)));
        QVERIFY(r.ok);
        const Element& e = r.geometry.elements.first();
        QVERIFY(e.closed);
        // It looks like a line but comes from a closed shape, so it must not be marked as an open
        // one.
        QVERIFY(!e.fromOpenLine);
        QVERIFY(near(e.localBounds.height(), 0.1, 1e-6));
        // Miter joins at the two turns reach a little past the ends.
        QVERIFY2(e.localBounds.width() >= 10 && e.localBounds.width() <= 10.5,
                 qPrintable(QString::number(e.localBounds.width())));
        QCOMPARE(e.type, int(Element::Rect));
        // The height as recorded, not the 0.1 of the stroked band.
        QCOMPARE(e.rectH, 0.0);
    }

    // Only an open curve that is a single straight line gets fromOpenLine. Direction does not
    // matter, but a third point off the line or the closed flag rules it out.
    void marksOpenLines_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("fromOpenLine");
        QTest::addColumn<int>("pointCount");
        QTest::newRow("horizontal open") << QList<QPointF>{{0, 0}, {10, 0}} << false << true << 2;
        QTest::newRow("diagonal open") << QList<QPointF>{{0, 0}, {3, 4}} << false << true << 2;
        QTest::newRow("zigzag open") << QList<QPointF>{{0, 0}, {1, 1}, {2, 0}} << false << false << 3;
        // The 3 counts both points and the return to the first, that is the source path before it
        // was widened by the stroke.
        QTest::newRow("horizontal closed, stroked") << QList<QPointF>{{0, 0}, {10, 0}} << true << false << 3;
    }

    void marksOpenLines()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, closed);
        const EzdParser::Result r = parse(curve({polySegment(points)}, closed, 0, QStringLiteral("c1")));
        QVERIFY(r.ok);
        const Element& e = r.geometry.elements.first();
        QTEST(e.fromOpenLine, "fromOpenLine");
        QTEST(e.sourcePointCount, "pointCount");
        // The closed flag is passed through from the record, also for the two-point line that
        // encloses nothing.
        QCOMPARE(e.closed, closed);
        QCOMPARE(e.name, QStringLiteral("c1"));
        QCOMPARE(e.ezdType, 1);
    }

    // localPath is stored relative to center: (0, 0) to (10, 0) has its centre at (5, 0), which
    // leaves -5 and 5. Two elements mean that an open line is not widened as the closed one is.
    void horizontalOpenLineIsCentred()
    {
        const EzdParser::Result r = parse(curve({polySegment({{0, 0}, {10, 0}})}, false));
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.center, QPointF(5, 0));
        QCOMPARE(e.localPath.elementCount(), 2);
        QCOMPARE(QPointF(e.localPath.elementAt(0)), QPointF(-5, 0));
        QCOMPARE(QPointF(e.localPath.elementAt(1)), QPointF(5, 0));
    }

    void curveSegments()
    {
        // One point adds nothing and the record still succeeds.
        EzdParser::Result r = parse(curve({polySegment({{1, 1}})}, false));
        // The stream holds no other record, so a curve that adds nothing leaves the file without
        // anything to import, and that is an error rather than a warning.
        QCOMPARE(r.error, kNothing);

        // The second segment starts exactly where the first one ends, so it continues the same
        // subpath.
        r = parse(curve({polySegment({{0, 0}, {1, 0}}), polySegment({{1, 0}, {1, 1}})}, false));
        QCOMPARE(subpathCount(r.geometry.elements.first().localPath), 1);
        // A gap of 1e-6 is already enough to start a new subpath, so any tolerance for joining
        // segments has to stay below that.
        r = parse(curve({polySegment({{0, 0}, {1, 0}}), polySegment({{1 + 1e-6, 0}, {1, 1}})}, false));
        QCOMPARE(subpathCount(r.geometry.elements.first().localPath), 2);

        // A closed curve of two separate polylines: two closed subpaths.
        r = parse(curve({polySegment({{0, 0}, {1, 0}, {1, 1}}), polySegment({{5, 5}, {6, 5}, {6, 6}})}, true));
        const QPainterPath& p = r.geometry.elements.first().localPath;
        QCOMPARE(subpathCount(p), 2);
        QCOMPARE(p.toSubpathPolygons().size(), 2);
        // A subpath that returns to its start yields a polygon whose first and last points are
        // equal.
        for (const QPolygonF& poly : p.toSubpathPolygons())
            QCOMPARE(poly.first(), poly.last());
    }

    void bezierSegments()
    {
        // Quadratic: (p1, p2) pairs, an unpaired last point dropped.
        EzdParser::Result r = parse(curve({polySegment({{0, 0}, {1, 2}, {2, 0}, {3, 3}}, 2)}, false));
        const Element& q = r.geometry.elements.first();
        // (0, 0) is the start and (1, 2), (2, 0) form the one complete pair; (3, 3) has no
        // partner.
        QCOMPARE(q.sourcePointCount, 4); // move + one cubic (three elements)
        // Adding the centre turns the local x back into a scene x. An end at 2 shows that (3, 3)
        // was dropped.
        QVERIFY(near(lastPoint(q.localPath).x() + q.center.x(), 2));
        // Cubic: one or two left-over points dropped.
        r = parse(curve({polySegment({{0, 0}, {1, 2}, {2, 2}, {3, 0}, {9, 9}}, 3)}, false));
        const Element& c = r.geometry.elements.first();
        // (0, 0) and the next three points make one cubic ending at (3, 0), so an end at x = 3
        // shows that (9, 9) was left out.
        QVERIFY(near(lastPoint(c.localPath).x() + c.center.x(), 3));
        // Kind 2 with two points is a straight line.
        r = parse(curve({polySegment({{0, 0}, {4, 0}}, 2)}, false));
        // With only two points there is no pair to build a curve from, and the result is marked
        // like any other straight open line.
        QVERIFY(r.geometry.elements.first().fromOpenLine);
    }

    // Arc angles are given in radians. The checks read combinedPath, which is in scene
    // coordinates, so no centre has to be added.
    void arcs()
    {
        EzdParser::Result r = parse(curve({arcSegment(QPointF(0, 0), 10, 0, M_PI / 2)}, false));
        QVERIFY(r.ok);
        const QPainterPath& scene = r.geometry.combinedPath;
        QCOMPARE(scene.elementAt(0).type, QPainterPath::MoveToElement);
        QVERIFY(near(scene.elementAt(0).x, 10) && near(scene.elementAt(0).y, 0));
        QCOMPARE(scene.elementAt(1).type, QPainterPath::CurveToElement); // no chord before the arc
        QVERIFY(near(lastPoint(scene).x(), 0) && near(lastPoint(scene).y(), -10)); // (0, 10) in the file
        // Counter-clockwise in the file: the middle of the arc lies at 45°.
        QVERIFY(scene.boundingRect().bottom() <= 1e-6);

        // An arc this close to 360° is taken as a full circle. Left as it is, a gap of 0.05° at
        // radius 1 would keep the ends about 0.0009 apart and the equality below would fail.
        r = parse(curve({arcSegment(QPointF(0, 0), 1, 0, qDegreesToRadians(359.95))}, false));
        // Copied, not bound by reference, because r is assigned again further down.
        const QPainterPath full = r.geometry.combinedPath;
        QVERIFY(near(full.boundingRect().width(), 2) && near(full.boundingRect().height(), 2));
        QCOMPARE(QPointF(full.elementAt(0)), lastPoint(full));
        // 0.2° short of a full turn stays an open arc, so the limit for closing lies between
        // 359.8° and 359.95°.
        r = parse(curve({arcSegment(QPointF(0, 0), 1, 0, qDegreesToRadians(359.8))}, false));
        QVERIFY(QPointF(r.geometry.combinedPath.elementAt(0)) != lastPoint(r.geometry.combinedPath));
        // A radius of 1e-9 adds nothing.
        r = parse(curve({arcSegment(QPointF(0, 0), 1e-9, 0, 1)}, false));
        QCOMPARE(r.error, kNothing);
    }

    // Each body is the content of a type 1 record: a segment count, then per segment a short
    // header and its data. The rows damage one of these at a time.
    void brokenCurvesFail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("100001 segments") << le32(100001) + le32(0);
        // Three points are declared but only two follow.
        QTest::newRow("points past the end") << le32(1) + le32(0) + QByteArray(2, '\0') + le16(0) + le16(0) + i32(3)
                                                    + point({}) + point({});
        QTest::newRow("point count 0") << le32(1) + le32(0) + QByteArray(2, '\x01') + le16(0) + le16(0) + i32(0);
        // The data ends after one 8-byte number, too little for an arc.
        QTest::newRow("arc cut") << le32(1) + le32(0) + QByteArray(2, '\0') + le16(0) + le16(0) + f64(1);
    }

    void brokenCurvesFail()
    {
        QFETCH(QByteArray, body);
        // The delay in front keeps the file importable, so ok stays true although the curve fails.
        // The bytes behind it are filler with no record to go on with.
        const EzdParser::Result r = parse(delay(1) + object(1, body) + QByteArray(8, '\x09'));
        QVERIFY(r.ok);
        QVERIFY(r.geometry.elements.isEmpty());
        QVERIFY2(r.warning.startsWith(QStringLiteral("Object stream interrupted at offset")) || r.warning.isEmpty(),
                 qPrintable(r.warning));
    }

    // Corner values are percentages of half the shorter side, here 10 / 2 = 5, in the order BL,
    // BR, TR, TL. 50 gives 2.5 and 0 gives 0, while 150 is cut to 100 % = 5 and -5 is raised to 0.
    void rectangleCorners()
    {
        const EzdParser::Result r = parse(rect(QPointF(0, 0), QPointF(20, 10), QTransform(), {50, 0, 150, -5}));
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(Element::Rect));
        QCOMPARE(e.ezdType, 3);
        QCOMPARE(e.rectW, 20.0);
        QCOMPARE(e.rectH, 10.0);
        QCOMPARE(e.cornerBL, 2.5);
        QCOMPARE(e.cornerBR, 0.0);
        QCOMPARE(e.cornerTR, 5.0);
        QCOMPARE(e.cornerTL, 0.0);
    }

    void rectangleMatrices_data()
    {
        QTest::addColumn<QTransform>("m");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QTransform>("mirror");
        QTest::addColumn<double>("w");
        // One negative axis cannot be reached by turning, so it is reported as a separate mirror
        // and the width stays positive.
        QTest::newRow("scale(-1, 1) mirrors") << QTransform::fromScale(-1, 1) << 0.0 << QTransform::fromScale(-1, 1)
                                              << 4.0;
        // Two negative axes equal a half turn, so no mirror is reported.
        QTest::newRow("scale(-1, -1) turns") << QTransform::fromScale(-1, -1) << -180.0 << QTransform() << 4.0;
        // The flip of y reverses the sense of rotation, so 30 becomes -30. The scale goes into the
        // size: 4 * 2 = 8.
        QTest::newRow("rotate 30 scale 2") << QTransform().rotate(30).scale(2, 2) << -30.0 << QTransform() << 8.0;
    }

    void rectangleMatrices()
    {
        QFETCH(QTransform, m);
        const EzdParser::Result r = parse(rect(QPointF(0, 0), QPointF(4, 2), m));
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(Element::Rect));
        QFETCH(double, rotation);
        QVERIFY2(near(e.rotationDeg, rotation), qPrintable(QString::number(e.rotationDeg)));
        QTEST(e.mirror, "mirror");
        QFETCH(double, w);
        QVERIFY(near(e.rectW, w));
    }

    // A shear cannot be split into rotation, scale and mirror, so the rectangle parameters are
    // dropped and the shape becomes a polyline. The matrix maps x to x + 0.5 y, which widens the
    // box to 4 + 0.5 * 2 = 5.
    void shearedRectangleKeepsOnlyItsPath()
    {
        const EzdParser::Result r = parse(rect(QPointF(0, 0), QPointF(4, 2), QTransform(1, 0, 0.5, 1, 0, 0)));
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(Element::Polyline));
        QCOMPARE(e.rectW, 0.0);
        QVERIFY(near(e.localBounds.width(), 5));
    }

    void circles_data()
    {
        QTest::addColumn<QTransform>("m");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("rx");
        QTest::addColumn<double>("ry");
        // The radius 1.5 is scaled per axis to 3 and 4.5, and unequal radii turn the circle into
        // an ellipse.
        QTest::newRow("scale(2, 3)") << QTransform::fromScale(2, 3) << int(Element::Ellipse) << 3.0 << 4.5;
        QTest::newRow("scale(2, 2)") << QTransform::fromScale(2, 2) << int(Element::Circle) << 3.0 << 3.0;
        // This matrix cannot be split into rotation and scale. Both radii are 1.5 * 2 = 3, the
        // factor of the x axis alone, and the type stays Circle.
        QTest::newRow("sheared") << QTransform(2, 0, 1, 1, 0, 0) << int(Element::Circle) << 3.0 << 3.0;
    }

    void circles()
    {
        QFETCH(QTransform, m);
        // The radius is negative on purpose: its magnitude counts, so the expected radii are
        // positive.
        const EzdParser::Result r = parse(circle(QPointF(1, 1), -1.5, m));
        QVERIFY(r.ok);
        const Element& e = r.geometry.elements.first();
        QTEST(e.type, "type");
        QTEST(e.ellipseRx, "rx");
        QTEST(e.ellipseRy, "ry");
        QCOMPARE(e.ezdType, 4);
    }

    // A circle with radius 0 or with a radius field of 4 bytes instead of 8 is read to its end but
    // adds no element. That is not damage, so there is no warning and the delay behind it is still
    // found.
    void circlesWithoutRadiusAddNothing()
    {
        QByteArray noRadius = object(4, structOf({point({}), f64(0)}));
        QByteArray shortRadius = object(4, structOf({point({}), i32(3)}));
        const EzdParser::Result r = parse(noRadius + shortRadius + delay(1));
        QVERIFY(r.ok);
        QVERIFY(r.geometry.elements.isEmpty());
        QCOMPARE(r.geometry.controls.size(), 1);
        QVERIFY(r.warning.isEmpty());
    }

    void ellipses()
    {
        // The corners come in reverse order, which must not give negative radii. The second
        // ellipse has both corners at x = 1, hence no width, and adds nothing.
        const EzdParser::Result r = parse(ellipse(QPointF(4, 2), QPointF(0, 0), QTransform().rotate(90))
                                          + ellipse(QPointF(1, 1), QPointF(1, 5)) + delay(1));
        QCOMPARE(r.geometry.elements.size(), 1);
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(Element::Ellipse));
        // Half of the 4 by 2 box. The quarter turn shows only in rotationDeg and does not swap the
        // radii.
        QVERIFY(near(e.ellipseRx, 2) && near(e.ellipseRy, 1));
        QVERIFY(near(e.rotationDeg, -90));
    }

    // Side counts are limited to 3 to 256. A star's inner ratio is inner / 255 but at least 0.02,
    // so 1 / 255 = 0.0039 is raised; 255 itself does not give 1 but the fixed 0.381966. Without a
    // star the ratio is 0.5.
    void polygons_data()
    {
        QTest::addColumn<int>("sides");
        QTest::addColumn<bool>("star");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("expectedSides");
        QTest::addColumn<double>("ratio");
        QTest::newRow("sides 2") << 2 << false << 0 << 3 << 0.5;
        QTest::newRow("sides 1000") << 1000 << false << 0 << 256 << 0.5;
        QTest::newRow("sides 6") << 6 << false << 0 << 6 << 0.5;
        QTest::newRow("star ratio 255") << 5 << true << 255 << 5 << 0.381966;
        QTest::newRow("star ratio 100") << 5 << true << 100 << 5 << 100 / 255.0;
        QTest::newRow("star ratio 1") << 5 << true << 1 << 5 << 0.02;
    }

    void polygons()
    {
        QFETCH(int, sides);
        QFETCH(bool, star);
        QFETCH(int, inner);
        const EzdParser::Result r = parse(polygon(QPointF(0, 0), QPointF(10, 10), sides, star, inner));
        const Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(Element::Polygon));
        QTEST(e.polygonSides, "expectedSides");
        QCOMPARE(e.polygonStar, star);
        QFETCH(double, ratio);
        QVERIFY(near(e.polygonInnerRatio, ratio));
        // A star alternates outer and inner points, so it has two per side: 5 sides give 2 * 5 + 1
        // = 11.
        QCOMPARE(e.sourcePointCount, (star ? 2 : 1) * e.polygonSides + 1); // the points, then back to the first
        QVERIFY(e.polygonW > 0 && e.polygonW <= 10 + 1e-9);
        // A star starts at a tip pointing along negative y; a plain polygon starts half a step
        // round, for 6 sides at 30°.
        QCOMPARE(e.polygonStartAngleRad, star ? -M_PI / 2 : M_PI / e.polygonSides);
    }

    void bitmapLengths_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("images");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("warning");
        // A row takes 100 * 3 = 300 bytes, already a multiple of 4, so the file is 54 + 50 * 300 =
        // 15054 bytes long.
        QTest::newRow("100 x 50, 24 bits: 15054 bytes") << bmp(100, 50) << 1 << QSize(100, 50) << QString();
        // In a BMP a negative height means that rows run from top to bottom; the image is still 50
        // pixels high.
        QTest::newRow("negative height") << bmp(100, -50) << 1 << QSize(100, 50) << QString();
        // 10 pixels take 30 bytes, padded to 32 per row, so 10 rows give the 320 passed as the
        // image size.
        QTest::newRow("image size given") << bmp(10, 10, 24, 320) << 1 << QSize(10, 10) << QString();
        // Multiplied in 32 bits, w·b and |INT_MIN| wrap; the file size as
        // written takes over, and the declared size keeps it from the decoder.
        const QString tooBig = QStringLiteral("跳过了 1 个超出像素上限的位图");
        QTest::newRow("h = INT_MIN") << bmp(100, INT_MIN, 24, 0, 0, 64) << 0 << QSize() << tooBig;
        QTest::newRow("w·b past 32 bits") << bmp(0x7FFFFFFF, 2, 32, 0, 0, 64) << 0 << QSize() << tooBig;
    }

    void bitmapLengths()
    {
        QFETCH(QByteArray, file);
        const EzdParser::Result r = parse(bitmap(file) + delay(9));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The delay behind the bitmap is found only when the length was right.
        QCOMPARE(r.geometry.controls.size(), 1);
        QCOMPARE(r.geometry.controls.first().delayMs, 9u);
        // The cast is needed because QTEST wants the value to have exactly the type of its column,
        // which is int.
        QTEST(int(r.geometry.images.size()), "images");
        // The oversized rows leave the list empty, and first() must not be called on an empty
        // list.
        if (!r.geometry.images.isEmpty()) {
            QTEST(r.geometry.images.first().image.size(), "size");
        }
        QTEST(r.warning, "warning");
    }

    void bmp100x50IsTakenAs15054Bytes()
    {
        // Pins the size that the writer produces, on which the first row of bitmapLengths relies.
        QCOMPARE(bmp(100, 50).size(), 15054);
    }

    void bitmapFields()
    {
        // The path does not exist, so the picture can come only from the bytes in the record.
        const QString source = m_dir.filePath(QStringLiteral("no/such/picture.bmp"));
        const EzdParser::Result r = parse(bitmap(bmp(8, 4), 0, 2.5, source, 7, QPointF(3, 4)));
        QVERIFY(r.ok);
        const ImportGeometry::ImageElement& img = r.geometry.images.first();
        QCOMPARE(img.ezdType, 0x40);
        QCOMPARE(img.name, QStringLiteral("bmp"));
        QCOMPARE(img.sourcePath, source); // data only: the image is the embedded one
        QCOMPARE(img.center, QPointF(3, -4));
        QCOMPARE(img.widthMM, 8.0); // width field 0: the pixel width
        QCOMPARE(img.heightMM, 2.5);
        QCOMPARE(img.dpi, 300.0);
        QCOMPARE(img.layerIndex, 7);
        // The image keeps pen 7 as its layer index but adds no layer names, unlike the shapes in
        // layersFollowPens.
        QVERIFY(r.geometry.layerNames.isEmpty());
        QCOMPARE(r.geometry.rootChildren.size(), 1);
        QCOMPARE(r.geometry.rootChildren.first().kind, int(ImportGeometry::ChildRef::Image));
        // An image child refers to its position in images, counted from 0, not to a srcId as
        // elements do.
        QCOMPARE(r.geometry.rootChildren.first().ref, 0);
    }

    // The bytes behind the fields start with XM instead of the BMP signature BM. The bitmap's
    // length then cannot be read, so the stream is interrupted; the delay read before it keeps ok
    // true.
    void bitmapWithoutBmpFails()
    {
        const EzdParser::Result r = parse(delay(1) + object(0x40, structOf({{}}) + "XM" + QByteArray(60, '\0')));
        QVERIFY(r.ok);
        QVERIFY(r.geometry.images.isEmpty());
        QVERIFY(r.warning.startsWith(QStringLiteral("Object stream interrupted at offset")));
    }

    void undecodableBmpIsSkippedSilently()
    {
        QByteArray broken = bmp(4, 4, 24, 48);
        // Offset 30 is the compression field. The length can still be worked out from the header,
        // so the parser steps over the bitmap and reads the delay.
        broken.replace(30, 4, le32(9)); // no such compression
        const EzdParser::Result r = parse(bitmap(broken) + delay(1));
        QVERIFY(r.ok);
        QVERIFY(r.geometry.images.isEmpty());
        // Unlike a bitmap above the pixel limit, one that fails to decode is not counted in the
        // warning.
        QVERIFY(r.warning.isEmpty());
    }

    void runLengthBombsAreBounded()
    {
        // Each record is about a kilobyte; decoded, 64 million pixels.
        const QByteArray huge = bitmap(rleBomb(9000, 9000)); // past 8192² px: refused from the header
        const QByteArray big = bitmap(rleBomb(8000, 8000));
        const EzdParser::Result r = parse(huge + big + big + big + delay(1));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.controls.size(), 1);
        // Each 8000 by 8000 image has 64 million pixels and passes the limit for one image, but
        // there is also one for the whole file: two fit, the third does not.
        QCOMPARE(r.geometry.images.size(), 2);
        QCOMPARE(r.geometry.images.first().image.size(), QSize(8000, 8000));
        // The count of 2 is made up of the 9000 by 9000 image and the third of the smaller ones.
        QCOMPARE(r.warning, QStringLiteral("跳过了 2 个超出像素上限的位图"));
    }

    // Covers the three control types with complete, short and missing fields: 0x2000 is a delay,
    // 0x3000 waits for an input, 0x4000 sets an output.
    void controls()
    {
        const QByteArray stream =
            control(0x2000, {i32(-5)}, 2, QStringLiteral("d"), QPointF(1, 2)) + control(0x2000, {le16(30)})
            + control(0x3000, {i32(3)}) + control(0x3000, {i32(4), utf16(QStringLiteral(" 等待 "))})
            + control(0x4000, {i32(1), le16(0)}) + control(0x4000, {i32(5), i32(0), {}, {}, f64(2.5)});
        const EzdParser::Result r = parse(stream);
        QVERIFY(r.ok);
        using C = ImportGeometry::ControlObject;
        const QList<C>& c = r.geometry.controls;
        QCOMPARE(c.size(), 6);
        QCOMPARE(c[0].kind, int(C::Delay));
        // The stored -5 becomes 0. Converted straight to unsigned it would be a delay of weeks.
        QCOMPARE(c[0].delayMs, 0u);
        QCOMPARE(c[0].name, QStringLiteral("d"));
        QCOMPARE(c[0].center, QPointF(1, -2));
        QCOMPARE(c[0].layerIndex, 2);
        QCOMPARE(c[0].ezdType, 0x2000);
        QVERIFY(c[0].level);
        QCOMPARE(c[1].delayMs, 0u); // not 4 bytes
        QCOMPARE(c[2].kind, int(C::WaitInput));
        QCOMPARE(c[2].port, 3);
        QCOMPARE(c[2].description, QString());
        // The spaces around the stored text are trimmed.
        QCOMPARE(c[3].description, QStringLiteral("等待"));
        QCOMPARE(c[4].kind, int(C::Output));
        QVERIFY(c[4].level); // a 2-byte level reads as high
        QCOMPARE(c[5].port, 5);
        // A full 4-byte 0 reads as low, in contrast to the 2-byte 0 above.
        QVERIFY(!c[5].level);
        // The hold time is the fifth field; the two empty fields before it are passed over.
        QCOMPARE(c[5].holdMs, 2.5);
        QCOMPARE(r.geometry.rootChildren.size(), 6);
        QCOMPARE(r.geometry.rootChildren.last().kind, int(ImportGeometry::ChildRef::Control));
        // Control children, like images, are referred to by position from 0, so the sixth has ref
        // 5.
        QCOMPARE(r.geometry.rootChildren.last().ref, 5);
    }

    // An output needs at least port and level. At the top level a failed record ends the reading,
    // so the second delay is lost; a child list would go on behind the broken record.
    void outputWithOneFieldFails()
    {
        const EzdParser::Result r = parse(delay(1) + control(0x4000, {i32(1)}) + delay(2));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.controls.size(), 1);
        QVERIFY(r.warning.startsWith(QStringLiteral("Object stream interrupted at offset")));
    }
};

// Starts a QCoreApplication, so the tests need no display and must not use classes that need a
// QGuiApplication, such as QPixmap. The moc include below is required because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestEzdShapes)
#include "tst_ezdshapes.moc"
