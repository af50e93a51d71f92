/*
 * Checks the clipper-based part of FillAlgorithm, which turns painter paths in millimetres into
 * integer polygons, 1000 units to the millimetre, offsets or groups them and converts back. Qt
 * Test calls a slot ending in _data first and then runs its partner once per row, so column names
 * and types there must match the QFETCH calls. The path-level slots go through insetOutlineClipper
 * and splitComponentsClipper, while the last ones work on raw grid units. The slots share no
 * state.
 */
#include "fill/clipper2offset.h"
#include "fill/fillalgorithm.h"

#include "filltesthelpers.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

// Scales each coordinate to grid units and accepts it within 1e-6 of a whole number, because most
// multiples of 0.001 have no exact double form. A path without elements passes, so a caller must
// check isEmpty() itself.
bool onGrid(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        for (double v : {e.x, e.y}) {
            const double units = v * 1000.0;
            if (std::fabs(units - std::round(units)) > 1e-6)
                return false;
        }
    }
    return true;
}

QList<int> ringCounts(const QList<FA::Component>& components)
{
    QList<int> counts;
    for (const FA::Component& c : components)
        counts.append(int(c.size()));
    return counts;
}

} // namespace

class TestClipperBridge : public QObject
{
    Q_OBJECT
private slots:
    void tinyInsetKeepsTheOutline()
    {
        QPainterPath outline;
        // A curve cannot survive conversion to grid polygons, so equality with the input shows
        // that insets of 0 and 1e-6 skip that conversion.
        outline.moveTo(0.00012, 0);
        outline.cubicTo(5, -3, 8, 3, 10.0004, 0);
        outline.lineTo(5, 7);
        outline.closeSubpath();
        QCOMPARE(FA::insetOutlineClipper(outline, 1e-6), outline);
        QCOMPARE(FA::insetOutlineClipper(outline, 0.0), outline);

        // Above 1e-6 the outline is normalised onto the grid, but an offset of
        // less than half a unit leaves the polygons where they are.
        const QPainterPath normalised = FA::insetOutlineClipper(outline, 2e-6);
        QVERIFY(!normalised.isEmpty());
        QVERIFY(onGrid(normalised));
        // An inset of 0.0004 mm is 0.4 units, under the half-unit limit, so both results should
        // have the same bounds.
        QVERIFY(nearRect(normalised.boundingRect(), FA::insetOutlineClipper(outline, 0.0004).boundingRect()));
        // The tip at 10.0004 mm is 10000.4 units and rounds to 10000, which is 10.0 mm.
        QVERIFY(std::fabs(normalised.boundingRect().right() - 10.0) < 1e-9);
    }

    void insetShrinksWithMitredCorners()
    {
        const QPainterPath inner = FA::insetOutlineClipper(square(10), 1.5);
        QCOMPARE(subpaths(inner).size(), 1);
        QVERIFY(nearRect(inner.boundingRect(), QRectF(1.5, 1.5, 7, 7)));
        QCOMPARE(inner.elementCount(), 5); // four corners and the close
    }

    void insetConsumingTheOutlineIsEmpty_data()
    {
        QTest::addColumn<double>("inset");
        // The square vanishes at an inset of 5, half its side. The larger rows check that an inset
        // far beyond what 64-bit units can hold, or an infinite one, also ends in an empty path.
        QTest::newRow("just past half") << 5.01;
        QTest::newRow("far past") << 1e6;
        QTest::newRow("absurd") << 1e300;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }
    void insetConsumingTheOutlineIsEmpty()
    {
        QFETCH(double, inset);
        QVERIFY(FA::insetOutlineClipper(square(10), inset).isEmpty());
    }

    void overlapsCancelUnderEvenOdd()
    {
        QPainterPath two = square(10);
        two.addRect(5, 5, 10, 10);
        two.setFillRule(Qt::WindingFill); // ignored: the fills use even-odd
        const QPainterPath normalised = FA::insetOutlineClipper(two, 2e-6);
        // The overlap from 5 to 10 is covered twice and so counts as outside, leaving an L-shaped
        // piece of each square.
        QVERIFY(normalised.contains(QPointF(2, 2)));
        QVERIFY(normalised.contains(QPointF(12, 12)));
        QVERIFY(!normalised.contains(QPointF(7, 7)));
        const QPainterPath inset = FA::insetOutlineClipper(two, 0.5);
        QVERIFY(!inset.contains(QPointF(7, 7)));
        QVERIFY(inset.contains(QPointF(2, 2)));
    }

    void components_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<QList<int>>("rings");
        QPainterPath holed = square(20);
        holed.addRect(5, 5, 10, 10);
        QTest::newRow("square in a square is a hole") << holed << QList<int>{2};
        QPainterPath island = holed;
        island.addRect(8, 8, 4, 4);
        // The island from 8 to 12 lies inside the hole from 5 to 15 and stays with the surrounding
        // component, giving one entry of 3 instead of 2 and 1.
        QTest::newRow("island in the hole") << island << QList<int>{3};
        QPainterPath disjoint = square(10);
        disjoint.addRect(20, 0, 5, 5);
        QTest::newRow("two disjoint squares") << disjoint << QList<int>{1, 1};
        QPainterPath points;
        points.moveTo(1, 1);
        points.moveTo(3, 3);
        QTest::newRow("single points") << points << QList<int>{};
        QTest::newRow("empty") << QPainterPath() << QList<int>{};
    }
    void components()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(QList<int>, rings);
        QList<int> counts = ringCounts(FA::splitComponentsClipper(outline));
        // Sorting takes the component order out of the comparison, so the expected lists must be
        // written in ascending order.
        std::sort(counts.begin(), counts.end());
        QCOMPARE(counts, rings);
    }

    void componentRingsComeOuterFirst()
    {
        QPainterPath p = square(20);
        p.addRect(5, 5, 10, 10);
        p.addRect(8, 8, 4, 4);
        const QList<FA::Component> components = FA::splitComponentsClipper(p);
        QCOMPARE(components.size(), 1);
        const FA::Component c = components.first();
        QVERIFY(nearRect(QPolygonF(c.at(0)).boundingRect(), QRectF(0, 0, 20, 20)));
        QVERIFY(nearRect(QPolygonF(c.at(1)).boundingRect(), QRectF(5, 5, 10, 10)));
        QVERIFY(nearRect(QPolygonF(c.at(2)).boundingRect(), QRectF(8, 8, 4, 4)));
    }

    void singlePointsGiveNoPolygon()
    {
        QPainterPath points;
        points.moveTo(1, 1);
        points.moveTo(3, 3);
        QVERIFY(FA::insetOutlineClipper(points, 1.0).isEmpty());
    }

    void quantisation_data()
    {
        QTest::addColumn<double>("mm");
        QTest::addColumn<qint64>("units");
        // Multiplying by 1000 gives 0.4, 0.5, -0.5 and 12345.6 units; halves round away from zero,
        // hence 0, 1, -1 and 12346.
        QTest::newRow("0.0004") << 0.0004 << qint64(0);
        QTest::newRow("0.0005") << 0.0005 << qint64(1);
        QTest::newRow("-0.0005") << -0.0005 << qint64(-1);
        QTest::newRow("12.3456") << 12.3456 << qint64(12346);
    }
    void quantisation()
    {
        QFETCH(double, mm);
        QFETCH(qint64, units);
        // The start value 99 matches no expected result, so a call that left its output untouched
        // would fail.
        qint64 got = 99;
        QVERIFY(FA::toGridUnits(mm, got));
        QCOMPARE(got, units);
        // The same rounding on the way through the component split.
        const QList<FA::Component> c = FA::splitComponentsClipper(rect(mm, 0, 10, 10));
        QCOMPARE(c.size(), 1);
        QCOMPARE(QPolygonF(c.first().first()).boundingRect().left(), double(units) / 1000.0);
    }

    void pointsOffTheGridAreDropped_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("beyond the grid") << 1e100;
    }
    void pointsOffTheGridAreDropped()
    {
        QFETCH(double, value);
        qint64 units = 0;
        QVERIFY(!FA::toGridUnits(value, units));

        // A square with one bad corner keeps the other three: a triangle.
        QPainterPath p = square(10);
        p.setElementPositionAt(2, value, value);
        const QList<FA::Component> c = FA::splitComponentsClipper(p);
        QCOMPARE(c.size(), 1);
        QCOMPARE(c.first().size(), 1);
        QCOMPARE(c.first().first().size(), 3);
        QVERIFY(!FA::insetOutlineClipper(p, 0.5).isEmpty());

        // Nothing left at all: nothing to fill.
        QPainterPath bad;
        bad.moveTo(0, 0);
        bad.lineTo(1, 0);
        bad.lineTo(1, 1);
        for (int i = 0; i < bad.elementCount(); ++i)
            bad.setElementPositionAt(i, value, value);
        QVERIFY(FA::insetOutlineClipper(bad, 0.5).isEmpty());
        QVERIFY(FA::splitComponentsClipper(bad).isEmpty());
    }

    void farCoordinatesStillOffset()
    {
        // 1e8 mm is 1e11 grid units: beyond the library's fast 32-bit-safe
        // range, within its full one.
        const QPainterPath far = rect(1e8, 1e8, 10, 10);
        const QPainterPath inner = FA::insetOutlineClipper(far, 1.0);
        // Doubles near 1e8 are about 1.5e-8 apart, so the comparison passes an explicit tolerance
        // of 1e-6.
        QVERIFY(nearRect(inner.boundingRect(), QRectF(1e8 + 1, 1e8 + 1, 8, 8), 1e-6));
    }

    void offsetBelowHalfAUnitReturnsItsInput()
    {
        // The values here are grid units, so the square is 1 mm wide. The offset is in units too,
        // and a negative one shrinks, whereas insetOutlineClipper takes a positive inset in
        // millimetres.
        const FA::Paths64 square64{FA::Path64{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
        QCOMPARE(FA::offsetPaths64(square64, -0.49, FA::kDefaultOffset), square64);
        QCOMPARE(FA::offsetPaths64(square64, 0.3, FA::kInsetOffset), square64);
        const FA::Paths64 shrunk = FA::offsetPaths64(square64, -100, FA::kDefaultOffset);
        QCOMPARE(shrunk.size(), 1);
        // An offset of -100 takes 100 units off each side: 1000 - 200 = 800.
        QCOMPARE(FA::absArea64(shrunk.first()), 800.0 * 800.0);
        QVERIFY(FA::offsetPaths64(square64, -1e30, FA::kDefaultOffset).isEmpty());
        QVERIFY(FA::offsetPaths64(square64, std::numeric_limits<double>::quiet_NaN(), FA::kDefaultOffset).isEmpty());
    }

    void lineSegmentsIncludeTheClosingEdge()
    {
        const FA::Paths64 paths{FA::Path64{{0, 0}, {1000, 0}, {1000, 1000}}, FA::Path64{{5, 5}, {6, 5}}};
        const QList<QLineF> lines = FA::paths64ToLineSegments(paths);
        // The triangle gives 3 lines and the two-point ring 2, with units divided by 1000 on the
        // way out.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(2), QLineF(1, 1, 0, 0));
        QCOMPARE(lines.at(3), QLineF(0.005, 0.005, 0.006, 0.005));
        QCOMPARE(lines.at(4), QLineF(0.006, 0.005, 0.005, 0.005)); // a dash: there and back
    }
};

// Runs the slots without a GUI application object, since QPainterPath geometry needs none. The moc
// include below is required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestClipperBridge)
#include "tst_clipperbridge.moc"
