/*
 * Checks how a MarkShape rebuilds its outline, keeps its place on the mark area, and refuses or
 * clamps bad numbers. A typical test sets a transform or a kind, calls one setter, then compares
 * the local path, position and stored parameters with values worked out by hand. The recurring
 * rule is that a new outline is shifted so its bounding box centre sits at the local origin, and
 * the position takes up the shift. Shapes are built fresh in each test, but the AppSettings
 * singleton is shared, so a test that changes the circle segment count has to put it back.
 */
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

const double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Compares each axis on its own with an absolute tolerance. A NaN coordinate makes the comparison
// false, so a broken point can't pass as near.
bool near(const QPointF& a, const QPointF& b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

// Comparing two opposite corners covers position and size together.
bool nearRect(const QRectF& a, const QRectF& b, double eps = 1e-9)
{
    return near(a.topLeft(), b.topLeft(), eps) && near(a.bottomRight(), b.bottomRight(), eps);
}

// Uses the box centre of the drawn outline. The 1e-6 tolerance leaves room for a residual offset
// that recentring deliberately leaves in place, such as the 0.0000005 in
// nearlyCentredOutlineOnlyClearsTheOrigin.
bool centred(const MarkShape& s)
{
    const QPointF c = s.localPath().boundingRect().center();
    return std::abs(c.x()) <= 1e-6 && std::abs(c.y()) <= 1e-6;
}

// A path with an arbitrary element list, as a stream can carry it.
QPainterPath rawPath(const QList<std::pair<int, QPointF>>& elements)
{
    // The path is written by hand in the QPainterPath stream layout and read back, because moveTo,
    // lineTo and cubicTo can't produce a malformed element order. The inner scope ends the writing
    // stream before the bytes are read.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Element count first, then type, x and y for each element. Types are 0 for a move, 1 for
        // a line, 2 for the start of a curve and 3 for its further points. The integer and double
        // widths must match what the reader expects.
        out << int(elements.size());
        for (const auto& [type, p] : elements)
            out << type << double(p.x()) << double(p.y());
        // The trailer holds the index of the element that starts the current subpath, then the
        // fill rule. Without it the reader would run out of data.
        out << 0 << int(Qt::OddEvenFill);
    }
    QPainterPath p;
    QDataStream in(bytes);
    in >> p;
    return p;
}

// Builds a shape that has a transform but no outline yet, so a test can record the world transform
// before the outline arrives.
std::unique_ptr<MarkShape> placed(const QPointF& pos, double rotation, const QPointF& scale)
{
    auto s = std::make_unique<MarkShape>();
    // Aspect locking goes off before the scale is set, so that unequal factors such as (2, 3) are
    // taken as given.
    s->setKeepAspect(false);
    s->setPosition(pos);
    s->setRotation(rotation);
    s->setScale(scale);
    return s;
}

} // namespace

// QTest runs the private slots in declaration order, with initTestCase before the others.
class TestMarkShape : public QObject
{
    Q_OBJECT
private:
    // A member rather than a local, because the directory is deleted when this object is destroyed
    // and has to outlast the tests.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The environment is set before AppSettings is used here, and the segment count comes
        // after the reset so that the reset can't undo it. The 129 elements expected of an ellipse
        // depend on this 128.
        qputenv("TARVEX_DATA_DIR", m_dir.path().toLocal8Bit());
        AppSettings::instance()->resetForTest();
        AppSettings::instance()->setCircleSegments(128);
    }

    void newShapeIsAnEmptyPath()
    {
        MarkShape s;
        QCOMPARE(s.type(), MarkObjectType::Shape);
        QCOMPARE(s.kind(), MarkShape::Path);
        QVERIFY(s.localPath().isEmpty());
        // The polygon parameters have defaults even while the kind is Path.
        QCOMPARE(s.polySides(), 6);
        QCOMPARE(s.polyStartAngle(), -kPi / 2);
        QCOMPARE(s.polyInner(), 0.381966);
        QVERIFY(s.controlPoints().isEmpty());
    }

    void setRectRecentresAndCompensatesThePosition()
    {
        MarkShape s;
        s.setScale(QPointF(2, 2));
        s.setRect(QRectF(10, 20, 30, 40));
        QCOMPARE(s.kind(), MarkShape::Rect);
        // The rect's centre is (25, 40). Scaled by 2 this is (50, 80), which the position must
        // gain so that the outline doesn't move once it is centred.
        QCOMPARE(s.position(), QPointF(50, 80));
        // One move, three lines and the closing line back to the start.
        QCOMPARE(s.localPath().elementCount(), 5);
        QCOMPARE(QPointF(s.localPath().elementAt(0)), QPointF(-15, -20));
        QCOMPARE(s.localPath().boundingRect(), QRectF(-15, -20, 30, 40));
    }

    // Whatever replaces the outline, the shape stays where it was on the mark
    // area and its outline ends centred on the local origin.
    void replacingTheOutlineKeepsItInPlace_data()
    {
        // QTest calls the function ending in _data first, then runs the test once for each row.
        // Here a row carries only the name of the setter to call.
        QTest::addColumn<QString>("op");
        const QStringList ops{"path", "trimmed", "rect", "ellipse", "line", "polyline",
                              "discretized"};
        for (const QString& op : ops)
            QTest::newRow(qPrintable(op)) << op;
    }
    void replacingTheOutlineKeepsItInPlace()
    {
        QFETCH(QString, op);
        auto s = placed(QPointF(5, 7), 30, QPointF(2, 3));
        // The shear makes the compensation depend on the whole matrix. A position shift worked out
        // from scale and rotation alone would miss.
        s->setExtraTransform(QTransform().shear(0.2, 0));
        s->setOrigin(QPointF(4, 4)); // ignored by shapes, cleared by recentring
        // Taken after the transform is complete and before the outline changes, so it shows where
        // the given points lie in the world.
        const QTransform before = s->worldTransform();

        const QRectF r(10, 20, 30, 40);
        const QList<QPointF> pts{QPointF(10, 20), QPointF(40, 25), QPointF(20, 60)};
        QPainterPath given;
        given.moveTo(pts[0]);
        given.lineTo(pts[1]);
        given.lineTo(pts[2]);
        // The three points span x 10 to 40 and y 20 to 60, the same box as r. Most branches can
        // therefore share one expected size.
        QRectF expected = given.boundingRect();
        if (op == "path")
            s->setPath(given);
        else if (op == "trimmed")
            s->setTrimmedPath(given);
        else if (op == "discretized")
            s->setDiscretizedPath(given, 8);
        else if (op == "polyline")
            s->setPolyline(pts);
        else if (op == "line")
            s->setLine(QLineF(pts[0], pts[2]));
        else if (op == "rect")
            s->setRect(r);
        else
            s->setEllipse(r);
        // The line uses only the first and last point, so its box is 10 wide instead of 30.
        if (op == "line")
            expected = QRectF(pts[0], pts[2]).normalized();
        else if (op == "rect" || op == "ellipse")
            expected = r;

        QVERIFY(centred(*s));
        // Recentring must clear the origin of (4, 4) set above.
        QCOMPARE(s->origin(), QPointF(0, 0));
        QCOMPARE(s->effectiveOrigin(), QPointF(0, 0));
        const QRectF local = s->localPath().boundingRect();
        QVERIFY(std::abs(local.width() - expected.width()) < 1e-9);
        QVERIFY(std::abs(local.height() - expected.height()) < 1e-9);
        // The local centre lands where the given outline's centre was.
        QVERIFY(near(s->worldTransform().map(QPointF(0, 0)), before.map(expected.center()), 1e-9));
    }

    // Compares the elements one by one, curve control points included. A check of the bounding box
    // alone would miss control points that were shifted differently from the end points.
    void curvedOutlineStaysInPlace()
    {
        auto s = placed(QPointF(5, 7), 30, QPointF(2, 3));
        // Mapping the given path through the old transform yields the expected world outline,
        // independent of how the shape later splits it between local path and position.
        const QTransform before = s->worldTransform();
        QPainterPath given;
        given.moveTo(10, 20);
        given.cubicTo(20, 0, 30, 60, 40, 30);
        const QPainterPath expectedWorld = before.map(given);
        s->setPath(given);
        QVERIFY(centred(*s));
        const QPainterPath world = s->worldPath();
        QCOMPARE(world.elementCount(), expectedWorld.elementCount());
        for (int i = 0; i < world.elementCount(); ++i)
            QVERIFY(near(world.elementAt(i), expectedWorld.elementAt(i), 1e-9));
    }

    void nearlyCentredOutlineOnlyClearsTheOrigin()
    {
        MarkShape s;
        s.setOrigin(QPointF(3, 3));
        QPainterPath p;
        // The centre offset of 0.0000005 is below the 1e-6 threshold, so the path must be stored
        // untouched and the position must stay at zero.
        p.addRect(QRectF(-9.9999995, -5, 20, 10)); // centre (0.0000005, 0)
        s.setPath(p);
        QCOMPARE(s.localPath(), p);
        QCOMPARE(s.position(), QPointF(0, 0));
        QCOMPARE(s.origin(), QPointF(0, 0));
    }

    void recentringRefusesNonFiniteGeometry_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("bbox") << "bbox" << "[centerGeometry] bbox 含 NaN/Inf，跳过居中。";
        QTest::newRow("delta") << "delta" << "[centerGeometry] 位置补偿 delta 含 NaN/Inf，回滚。";
        QTest::newRow("position") << "position" << "[centerGeometry] 位置补偿后 pos 含 NaN/Inf，回滚。";
    }
    // The three rows overflow at successive stages of recentring: in the bounding box, in the
    // shift derived from it, and in the sum of shift and position. In each case the new path is
    // kept as given, while the position stays as it was.
    void recentringRefusesNonFiniteGeometry()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        MarkShape s;
        s.setKeepAspect(false);
        QPainterPath p;
        if (fault == "bbox") {
            p.addRect(QRectF(0, 0, 10, 10));
            // The element is overwritten after the rect is built, which puts an infinite x into an
            // otherwise ordinary outline.
            p.setElementPositionAt(2, kInf, 10);
        } else if (fault == "delta") {
            s.setScale(QPointF(1e300, 1)); // accepted: an empty outline has no width
            // The box itself is finite, but its centre x of about 1e10 times the scale of 1e300
            // gives 1e310, beyond the largest double of about 1.8e308.
            p.addRect(QRectF(1e10, 0, 10, 10));
        } else {
            // The path library refuses coordinates from 1e128 on: the
            // overflow has to come from scale and position.
            s.setScale(QPointF(1e188, 1));
            // The centre x is 1e120, and times 1e188 the shift is a finite 1e308. Only adding it
            // to 1.7e308 overflows, so the check on the shift passes and the one on the position
            // has to catch it.
            s.setPosition(QPointF(1.7e308, 0));
            p.addRect(QRectF(0.9e120, 0, 0.2e120, 10));
        }
        const QPointF pos = s.position();
        // An expected message that doesn't arrive fails the test, so this also proves which check
        // stopped the recentring. The text is escaped because its square brackets would otherwise
        // form a character class.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
        s.setPath(p);
        QCOMPARE(s.position(), pos);
        QCOMPARE(s.origin(), QPointF(0, 0));
        QCOMPARE(s.localPath().elementCount(), p.elementCount());
        QCOMPARE(s.localPath().boundingRect().x(), p.boundingRect().x()); // not translated
    }

    // Comparisons with NaN are false, so a bounding box can stay finite although a point is NaN.
    // The expected message therefore comes from a check of the points themselves and names the
    // index of the bad one.
    void nonFinitePointStopsRecentring()
    {
        MarkShape s;
        QPainterPath p;
        p.moveTo(10, 10);
        p.lineTo(20, 10);
        p.lineTo(20, 20);
        p.setElementPositionAt(1, kNaN, 10);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("路径含 NaN/Inf 点，跳过居中。.*index=1"));
        s.setPath(p);
        QCOMPARE(s.position(), QPointF(0, 0));
        QCOMPARE(QPointF(s.localPath().elementAt(2)), QPointF(20, 20));
    }

    // The limit is on physical size, not on the factor. The test rect is 2 wide and 4 high, so
    // 50000 gives exactly 100000 and passes, 50001 gives 100002 and fails, and 25001 in y gives
    // 100004 and fails.
    void scaleGuard_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("request");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("message");
        QTest::newRow("NaN") << QPointF(0, 0) << QPointF(kNaN, 1) << false << "收到 NaN/Inf，拒绝";
        QTest::newRow("both zero") << QPointF(0, 0) << QPointF(0, 0) << false << "收到零倍率，拒绝";
        // One zero factor is accepted. Only the pair of zeros is refused.
        QTest::newRow("one zero") << QPointF(0, 0) << QPointF(0, 1) << true << "";
        QTest::newRow("100000 mm wide") << QPointF(0, 0) << QPointF(50000, 1) << true << "";
        QTest::newRow("100002 mm wide") << QPointF(0, 0) << QPointF(50001, 1) << false << "物理宽度过大，拒绝";
        QTest::newRow("too high") << QPointF(0, 0) << QPointF(1, 25001) << false << "物理高度过大，拒绝";
        // This row and the next request a scale equal to the position, which must not be mistaken
        // for an unchanged value.
        QTest::newRow("equal to the position") << QPointF(12.5, 30) << QPointF(12.5, 30) << true << "";
        QTest::newRow("back to one at (1, 1)") << QPointF(1, 1) << QPointF(1, 1) << true << "";
    }
    void scaleGuard()
    {
        QFETCH(QPointF, position);
        QFETCH(QPointF, request);
        QFETCH(bool, applied);
        QFETCH(QString, message);
        MarkShape s;
        s.setKeepAspect(false);
        // Already centred, so setRect leaves the position at zero and the row's position is then
        // the only offset.
        s.setRect(QRectF(-1, -2, 2, 4));
        s.setPosition(position);
        s.setScale(QPointF(3, 3)); // start away from the request
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
        s.setScale(request);
        // A refused request must leave the whole previous scale of (3, 3), not just the offending
        // axis.
        QCOMPARE(s.scale(), applied ? request : QPointF(3, 3));
    }

    // Sides are held to 3 to 1024, the inner ratio to 0.01 to 0.99 and the size to at least 0.001.
    // NaN turns into the lower bound for ratio and width, but a NaN angle is ignored and the old
    // angle stays.
    void polygonSettersClampAndKeepTheirKind_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("sides 2") << "sides" << 2.0 << 3.0;
        QTest::newRow("sides 5000") << "sides" << 5000.0 << 1024.0;
        QTest::newRow("sides 8") << "sides" << 8.0 << 8.0;
        QTest::newRow("inner 1.5") << "inner" << 1.5 << 0.99;
        QTest::newRow("inner 0") << "inner" << 0.0 << 0.01;
        QTest::newRow("inner NaN") << "inner" << kNaN << 0.01;
        QTest::newRow("width 0") << "width" << 0.0 << 0.001;
        QTest::newRow("width NaN") << "width" << kNaN << 0.001;
        QTest::newRow("angle NaN ignored") << "angle" << kNaN << -kPi / 2;
        QTest::newRow("angle 1") << "angle" << 1.0 << 1.0;
    }
    void polygonSettersClampAndKeepTheirKind()
    {
        QFETCH(QString, setter);
        QFETCH(double, value);
        QFETCH(double, stored);
        MarkShape s;
        s.setPolygon(6, 20, 10, -kPi / 2);
        // The star setting doubles the vertices, and the flag must survive the later setter.
        s.setPolygonStar(true);
        if (setter == "sides") {
            s.setPolygonSides(int(value));
            QCOMPARE(double(s.polySides()), stored);
            // A star with n sides has 2n vertices plus the closing line, so 5000 sides clamped to
            // 1024 give 2049 elements.
            QCOMPARE(s.localPath().elementCount(), 2 * int(stored) + 1);
        } else if (setter == "inner") {
            s.setPolygonInnerRatio(value);
            QCOMPARE(s.polyInner(), stored);
        } else if (setter == "width") {
            s.setPolygonSize(value, 5);
            QCOMPARE(s.polyW(), stored);
            QCOMPARE(s.polyH(), 5.0);
        } else {
            s.setPolygonStartAngle(value);
            QCOMPARE(s.polyStartAngle(), stored);
        }
        QCOMPARE(s.kind(), MarkShape::Polygon);
    }

    void settersOfAnotherKindDoNothing_data()
    {
        QTest::addColumn<QString>("setter");
        const QStringList setters{"sides", "size", "angle", "star", "inner", "closed", "radii",
                                  "ellipse", "lineEnds"};
        for (const QString& name : setters)
            QTest::newRow(qPrintable(name)) << name;
    }
    // The geometry version is compared as well as the path, because a setter that rebuilt an
    // identical outline would still trigger needless work downstream.
    void settersOfAnotherKindDoNothing()
    {
        QFETCH(QString, setter);
        MarkShape s;
        s.setPolyline({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});
        const QPainterPath path = s.localPath();
        const quint64 version = s.geometryVersion();
        if (setter == "sides") s.setPolygonSides(8);
        else if (setter == "size") s.setPolygonSize(4, 4);
        else if (setter == "angle") s.setPolygonStartAngle(1);
        else if (setter == "star") s.setPolygonStar(true);
        else if (setter == "inner") s.setPolygonInnerRatio(0.5);
        else if (setter == "closed") s.setBezierClosed(true);
        else if (setter == "radii") s.setCornerRadii(1, 1, 1, 1);
        else if (setter == "ellipse") s.setEllipseRadius(3, 3);
        else s.setLineEndpoints(QPointF(0, 0), QPointF(3, 3));
        QCOMPARE(s.kind(), MarkShape::Polyline);
        QCOMPARE(s.localPath(), path);
        QCOMPARE(s.geometryVersion(), version);
    }

    // Passing the value already stored must not raise the geometry version.
    void unchangedParameterTouchesNothing()
    {
        MarkShape s;
        s.setPolygon(6, 20, 10, 0.5);
        const quint64 version = s.geometryVersion();
        s.setPolygonSides(6);
        s.setPolygonSize(20, 10);
        s.setPolygonStartAngle(0.5);
        s.setPolygonStar(false);
        s.setPolygonInnerRatio(0.381966);
        QCOMPARE(s.geometryVersion(), version);
        // A real change, to show that the counter does move and that the equality above means
        // something.
        s.setPolygonSides(7);
        QVERIFY(s.geometryVersion() > version);
    }

    void setPolygonBuildsABoxedPolygon_data()
    {
        QTest::addColumn<int>("sides");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("storedSides");
        QTest::addColumn<double>("storedW");
        QTest::addColumn<double>("storedAngle");
        // The expected y of the first vertex. Y grows downwards, so an angle of pi/2 puts it at
        // +5, half the height of 10, and -pi/2 puts it at -5.
        QTest::addColumn<double>("firstY");
        QTest::newRow("hexagon pointing down") << 6 << 20.0 << kPi / 2 << 6 << 20.0 << kPi / 2 << 5.0;
        QTest::newRow("NaN angle points up") << 6 << 20.0 << kNaN << 6 << 20.0 << -kPi / 2 << -5.0;
        QTest::newRow("sides clamped") << 1 << 20.0 << -kPi / 2 << 3 << 20.0 << -kPi / 2 << -5.0;
        QTest::newRow("NaN width") << 6 << kNaN << -kPi / 2 << 6 << 0.001 << -kPi / 2 << -5.0;
    }
    void setPolygonBuildsABoxedPolygon()
    {
        QFETCH(int, sides);
        QFETCH(double, w);
        QFETCH(double, angle);
        QFETCH(int, storedSides);
        QFETCH(double, storedW);
        QFETCH(double, storedAngle);
        QFETCH(double, firstY);
        MarkShape s;
        s.setPolygon(sides, w, 10, angle);
        QCOMPARE(s.kind(), MarkShape::Polygon);
        QCOMPARE(s.polySides(), storedSides);
        QCOMPARE(s.polyW(), storedW);
        QCOMPARE(s.polyStartAngle(), storedAngle);
        QVERIFY(!s.polyStar());
        const QRectF b = s.localPath().boundingRect();
        // The vertices are stretched to fill the requested box. A plain triangle inscribed in an
        // ellipse would cover only three quarters of its height and fail the height check.
        QVERIFY(std::abs(b.width() - storedW) < 1e-9);
        QVERIFY(std::abs(b.height() - 10) < 1e-9);
        QVERIFY(centred(s));
        QVERIFY(std::abs(s.localPath().elementAt(0).y - firstY) < 1e-9);
    }

    // Each curve segment contributes 128 points after the initial move. Two nodes give 129
    // elements, three open nodes 257, and closing adds a third segment for 385.
    void bezierClosedNeedsThreeNodes()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0)}, false);
        // With two nodes the request is dropped, and both the flag and the outline stay as they
        // were.
        s.setBezierClosed(true);
        QVERIFY(!s.bezierClosed());
        QCOMPARE(s.localPath().elementCount(), 129);
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false);
        QCOMPARE(s.localPath().elementCount(), 257);
        s.setBezierClosed(true);
        QVERIFY(s.bezierClosed());
        QCOMPARE(s.localPath().elementCount(), 385);
    }

    // Radii are given as top-left, top-right, bottom-right, bottom-left. The stored and drawn
    // values are separate: 50 is remembered as entered but drawn as 5, half the rect's height of
    // 10, whereas NaN and negative radii are already stored as 0.
    void cornerRadii_data()
    {
        QTest::addColumn<QList<double>>("radii");
        QTest::addColumn<QList<double>>("stored");
        QTest::addColumn<QList<double>>("drawn");
        QTest::newRow("all five") << QList<double>{5, 5, 5, 5} << QList<double>{5, 5, 5, 5}
                                  << QList<double>{5, 5, 5, 5};
        QTest::newRow("top-left too big") << QList<double>{50, 0, 0, 0} << QList<double>{50, 0, 0, 0}
                                          << QList<double>{5, 0, 0, 0};
        QTest::newRow("NaN and negative") << QList<double>{kNaN, -2, 1, 0} << QList<double>{0, 0, 1, 0}
                                          << QList<double>{0, 0, 1, 0};
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << QList<double>{0, 0, 0, 0}
                                  << QList<double>{0, 0, 0, 0};
    }
    void cornerRadii()
    {
        QFETCH(QList<double>, radii);
        QFETCH(QList<double>, stored);
        QFETCH(QList<double>, drawn);
        MarkShape s;
        s.setRect(QRectF(0, 0, 20, 10));
        s.setCornerRadii(1, 2, 3, 4); // so that every row changes something
        s.setCornerRadii(radii[0], radii[1], radii[2], radii[3]);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QList<double>{s.cornerTL(), s.cornerTR(), s.cornerBR(), s.cornerBL()}), stored);
        const QRectF b(-10, -5, 20, 10);
        // The expected outline is built around the centred box, since setRect has moved the rect
        // from (0, 0) to (-10, -5).
        QCOMPARE(s.localPath(), GeometryUtils::rectWithCorners(b, drawn[0], drawn[1], drawn[2], drawn[3]));
        if (drawn == QList<double>{0, 0, 0, 0})
            QCOMPARE(s.localPath().elementCount(), 5);
        QCOMPARE(s.position(), QPointF(10, 5));
    }

    void ellipseFollowsTheCircleSegmentCount()
    {
        MarkShape s;
        s.setEllipse(QRectF(0, 0, 20, 10));
        QCOMPARE(s.ellipseRx(), 10.0);
        QCOMPARE(s.ellipseRy(), 5.0);
        // One move plus 128 line segments, the last of which returns to the start.
        QCOMPARE(s.localPath().elementCount(), 129);
        QCOMPARE(QPointF(s.localPath().elementAt(0)), QPointF(10, 0));

        // With a count of 0 ellipses are built from real curves. The setting is read when an
        // outline is built, so the change shows only after setEllipseRadius.
        AppSettings::instance()->setCircleSegments(0);
        QCOMPARE(s.localPath().elementCount(), 129); // existing outlines stay
        s.setEllipseRadius(8, 4);
        QVERIFY(s.localPath().elementAt(1).isCurveTo());
        QCOMPARE(s.localPath().boundingRect(), QRectF(-8, -4, 16, 8));
        // Restored because later tests share this settings object.
        AppSettings::instance()->setCircleSegments(128);

        s.setEllipseRadius(0, kNaN);
        QCOMPARE(s.ellipseRx(), 0.001);
        QCOMPARE(s.ellipseRy(), 0.001);
    }

    // A last point 0.0005 from the first counts as closing the ring, while one 0.1 away is a
    // vertex of its own. One point isn't enough for a polyline and leaves the shape an empty Path.
    void setPolyline_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("elements");
        QTest::addColumn<bool>("changed");
        QTest::newRow("closing triangle")
            << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0.0005, 0}} << 4 << true;
        QTest::newRow("open") << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0.1, 0}} << 4 << true;
        QTest::newRow("single point") << QList<QPointF>{{3, 3}} << 0 << false;
        QTest::newRow("two identical points") << QList<QPointF>{{3, 3}, {3, 3}} << 2 << true;
    }
    void setPolyline()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, elements);
        QFETCH(bool, changed);
        MarkShape s;
        s.setPolyline(points);
        QCOMPARE(s.kind(), changed ? MarkShape::Polyline : MarkShape::Path);
        QCOMPARE(s.localPath().elementCount(), elements);
        // Both four-point rows end with 4 elements, so the count can't tell a closed ring from an
        // open one. Comparing the last element with the first does.
        if (QTest::currentDataTag() == QByteArray("closing triangle")) {
            const QPainterPath& p = s.localPath();
            QCOMPARE(QPointF(p.elementAt(3)), QPointF(p.elementAt(0))); // closed subpath
            QCOMPARE(s.position(), QPointF(5, 5));
        }
    }

    // All rows start from the line (-1, -1) to (1, 1). Equal points are refused silently and NaN
    // with a warning, and both leave the line as it was. The valid row has its midpoint at (5, 0),
    // which becomes the position and leaves ends at -5 and 5.
    void lineEndpoints_data()
    {
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        QTest::addColumn<QPointF>("end1");
        QTest::addColumn<QPointF>("end2");
        QTest::addColumn<QPointF>("position");
        QTest::newRow("equal points") << QPointF(2, 2) << QPointF(2, 2) << QPointF(-1, -1)
                                      << QPointF(1, 1) << QPointF(0, 0);
        QTest::newRow("moved") << QPointF(0, 0) << QPointF(10, 0) << QPointF(-5, 0) << QPointF(5, 0)
                               << QPointF(5, 0);
        QTest::newRow("NaN refused") << QPointF(kNaN, 0) << QPointF(10, 0) << QPointF(-1, -1)
                                     << QPointF(1, 1) << QPointF(0, 0);
    }
    void lineEndpoints()
    {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(QPointF, end1);
        QFETCH(QPointF, end2);
        QFETCH(QPointF, position);
        MarkShape s;
        s.setLine(QLineF(-1, -1, 1, 1));
        if (!std::isfinite(p1.x()))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("端点含 NaN/Inf，拒绝"));
        s.setLineEndpoints(p1, p2);
        QCOMPARE(s.lineP1(), end1);
        QCOMPARE(s.lineP2(), end2);
        QCOMPARE(QPointF(s.localPath().elementAt(0)), end1);
        QCOMPARE(QPointF(s.localPath().elementAt(1)), end2);
        QCOMPARE(s.position(), position);
    }

    void setLineReportsTheRecentredEnds()
    {
        MarkShape s;
        s.setLine(QLineF(10, 20, 30, 20));
        QCOMPARE(s.kind(), MarkShape::Line);
        QCOMPARE(s.lineP1(), QPointF(-10, 0));
        QCOMPARE(s.lineP2(), QPointF(10, 0));
        QCOMPARE(s.position(), QPointF(20, 20));
    }

    void discretizingDropsAnIncompleteCurve()
    {
        // The curve start at (12, 5) should be followed by two more points but has only one.
        // Discretizing must drop that remainder without reading past the end, which leaves the
        // move and the line.
        const QPainterPath p = rawPath({{0, {0, 0}}, {1, {10, 0}}, {2, {12, 5}}, {3, {14, 8}}});
        // Confirms that the stream kept the truncated curve, otherwise the rest would test
        // nothing.
        QCOMPARE(p.elementCount(), 4);
        MarkShape s;
        s.setDiscretizedPath(p, 16);
        QCOMPARE(s.kind(), MarkShape::Polyline);
        QCOMPARE(s.localPath().elementCount(), 2);
        QCOMPARE(s.localPath().boundingRect(), QRectF(-5, 0, 10, 0));
    }

    void discretizingFlattensCurvesAndClosesRings()
    {
        QPainterPath p;
        p.moveTo(0, 0);
        p.cubicTo(0, 10, 10, 10, 10, 0);
        p.lineTo(0.0001, 0);
        MarkShape s;
        s.setDiscretizedPath(p, 16);
        // 1 move + 16 curve points; the last point closes the ring instead.
        QCOMPARE(s.localPath().elementCount(), 18);
        // Keeping the point at x 0.0001 would also give 18 elements, so this comparison is what
        // proves that the ring was closed exactly.
        QCOMPARE(QPointF(s.localPath().elementAt(17)), QPointF(s.localPath().elementAt(0)));
        MarkShape none;
        // An empty path is ignored and doesn't change the kind.
        none.setDiscretizedPath(QPainterPath(), 16);
        QCOMPARE(none.kind(), MarkShape::Path);
    }

    // Polylines and free paths yield a null result, while parametric shapes yield a polyline copy.
    // The outline repeat count is reduced to at most 1, so 3 becomes 1 and 0 stays 0.
    void toEditableShape_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("result");
        QTest::newRow("polyline") << "polyline" << 1 << false;
        QTest::newRow("free path") << "path" << 1 << false;
        QTest::newRow("ellipse, repeat 3") << "ellipse" << 3 << true;
        QTest::newRow("ellipse, repeat 0") << "ellipse" << 0 << true;
        QTest::newRow("bezier") << "bezier" << 1 << true;
    }
    void toEditableShape()
    {
        QFETCH(QString, kind);
        QFETCH(int, repeat);
        QFETCH(bool, result);
        MarkShape s;
        s.setId(42);
        s.setPosition(QPointF(3, 4));
        if (kind == "polyline")
            s.setPolyline({QPointF(0, 0), QPointF(4, 4)});
        else if (kind == "path")
            s.setPath(QPainterPath(QPointF(1, 1)));
        else if (kind == "ellipse")
            s.setEllipse(QRectF(0, 0, 10, 6));
        else
            s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false);
        FillParams f = s.fillParams(1);
        f.spacing = 0.3;
        f.type = 1;
        s.setFillParams(1, f);
        s.setOutlineRepeatCount(repeat);
        s.setFillFirst(true);
        const std::unique_ptr<MarkObject> copy = s.toEditableShape();
        QCOMPARE(bool(copy), result);
        // For the rows that expect no copy the test ends here, as there is nothing to inspect.
        if (!copy)
            return;
        auto* shape = dynamic_cast<MarkShape*>(copy.get());
        QVERIFY(shape);
        QCOMPARE(shape->kind(), MarkShape::Polyline);
        // The copy keeps the id, so it can stand in for the original.
        QCOMPARE(shape->id(), quint64(42));
        QVERIFY(shape->fillParams(1) == s.fillParams(1));
        QCOMPARE(shape->outlineRepeatCount(), repeat > 0 ? 1 : 0);
        QVERIFY(shape->fillFirst());
        QCOMPARE(shape->position(), s.position());
        QCOMPARE(shape->localPath().boundingRect(), s.localPath().boundingRect());
    }

    void cloneCopiesEverything()
    {
        MarkShape s;
        s.setId(7);
        s.setName("s");
        // The kind is set first, because the star and inner ratio setters have no effect on a
        // shape that isn't a polygon.
        s.setPolygon(5, 10, 8, 0.25);
        s.setPolygonStar(true);
        s.setPolygonInnerRatio(0.4);
        s.setRotation(15);
        const std::unique_ptr<MarkObject> copy = s.clone();
        auto* c = dynamic_cast<MarkShape*>(copy.get());
        QVERIFY(c);
        QCOMPARE(c->id(), quint64(7));
        QCOMPARE(c->kind(), MarkShape::Polygon);
        QCOMPARE(c->localPath(), s.localPath());
        QCOMPARE(c->polyInner(), 0.4);
        QVERIFY(c->polyStar());
        QCOMPARE(c->polyStartAngle(), 0.25);
        QCOMPARE(c->rotation(), 15.0);
    }

    // Corner handles 0 and 2 lie on one diagonal and 1 and 3 on the other, hence the two diagonal
    // cursors. Index 4 of a rect gets the move cursor.
    void controlPointCursor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("cursor");
        QTest::newRow("line") << "line" << 1 << int(Qt::CrossCursor);
        QTest::newRow("ellipse") << "ellipse" << 0 << int(Qt::SizeHorCursor);
        QTest::newRow("rect 0") << "rect" << 0 << int(Qt::SizeFDiagCursor);
        QTest::newRow("rect 2") << "rect" << 2 << int(Qt::SizeFDiagCursor);
        QTest::newRow("polygon 1") << "polygon" << 1 << int(Qt::SizeBDiagCursor);
        QTest::newRow("rect 3") << "rect" << 3 << int(Qt::SizeBDiagCursor);
        QTest::newRow("rect 4") << "rect" << 4 << int(Qt::SizeAllCursor);
        QTest::newRow("polyline") << "polyline" << 0 << int(Qt::SizeAllCursor);
    }
    void controlPointCursor()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(int, cursor);
        MarkShape s;
        if (kind == "line") s.setLine(QLineF(0, 0, 1, 1));
        else if (kind == "ellipse") s.setEllipse(QRectF(0, 0, 2, 2));
        else if (kind == "rect") s.setRect(QRectF(0, 0, 2, 2));
        else if (kind == "polygon") s.setPolygon(5, 2, 2, 0);
        else s.setPolyline({QPointF(0, 0), QPointF(1, 1)});
        QCOMPARE(int(s.controlPointCursor(index)), cursor);
    }

    void bakeTransformFoldsTheTransformIntoTheOutline()
    {
        // A quarter turn with unequal scale swaps and stretches the axes, so baking in the wrong
        // order would give a different box.
        auto s = placed(QPointF(20, 30), 90, QPointF(2, 1));
        s->setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 4)}, false);
        const QRectF before = s->worldPath().boundingRect();
        // Recorded before baking, since the nodes and the transform are both rewritten by it.
        const QPointF anchorWorld = s->worldTransform().map(s->bezierNodes().at(1).anchor);
        s->bakeTransform(QPointF(2, 2));
        QCOMPARE(s->rotation(), 0.0);
        QCOMPARE(s->scale(), QPointF(1, 1));
        QVERIFY(s->extraTransform().isIdentity());
        QVERIFY(centred(*s));
        const QRectF after = s->worldPath().boundingRect();
        QVERIFY(near(after.center(), before.center(), 1e-9));
        QVERIFY(std::abs(after.width() - 2 * before.width()) < 1e-9);
        QVERIFY(std::abs(after.height() - 2 * before.height()) < 1e-9);
        // The nodes follow: rebuilding from them gives the baked outline.
        const QPointF c = before.center();
        // Baking scales about the centre of the world box, so an anchor ends twice as far from
        // that centre in the same direction.
        QVERIFY(near(s->worldTransform().map(s->bezierNodes().at(1).anchor), c + (anchorWorld - c) * 2, 1e-9));
        const QPainterPath baked = s->localPath();
        s->rebuildPathFromSemantics();
        // Every 32nd of the 257 points is enough of a sample. It includes both ends and the joint
        // between the segments at 128.
        for (int i = 0; i < baked.elementCount(); i += 32)
            QVERIFY(near(s->localPath().elementAt(i), baked.elementAt(i), 1e-9));
    }

    // There are no points to fold the factor into, so it has to go into the scale instead of being
    // lost.
    void bakeTransformOfAnEmptyOutlineScales()
    {
        MarkShape s;
        s.setKeepAspect(false);
        s.bakeTransform(QPointF(2, 3));
        QCOMPARE(s.scale(), QPointF(2, 3));
    }

    void geometryChangeSchedulesARebuildWithoutReporting()
    {
        MarkDocument doc;
        // A minute of delay keeps the timer from firing during the test, so the pending state can
        // be observed.
        doc.setGeometryDebounceMs(60000);
        auto shape = std::make_unique<MarkShape>();
        // The raw pointer is taken before ownership moves to the document and is valid as long as
        // the document holds the shape.
        MarkShape* s = shape.get();
        s->setRect(QRectF(0, 0, 10, 10));
        doc.addObject(std::move(shape));
        // Clears whatever adding the shape has scheduled. The pending rebuild seen below can then
        // only come from setCornerRadii, and the spy starts with nothing outstanding.
        doc.flushPendingGeometryRebuilds();
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        const quint64 version = s->geometryVersion();
        s->setCornerRadii(1, 1, 1, 1);
        QVERIFY(doc.hasPendingGeometryRebuilds());
        QVERIFY(s->geometryVersion() > version);
        // The edit itself must not emit objectChanged.
        QCOMPARE(changed.count(), 0);
    }
};

// Paths and transforms are plain values that need no window system, so a core application is
// enough. The moc output is included below because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestMarkShape)
#include "tst_markshape.moc"
