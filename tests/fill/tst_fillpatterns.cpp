/*
 * Checks the geometry of the spiral, isoline, wave and Hilbert fills, and of the PathContainment
 * point test, on shapes small enough to work out by hand. Each test calls a fill function
 * directly, takes the returned path apart with subpaths() or ringBounds(), and compares the pieces
 * with rectangles, counts or a formula. The tests share no state, so their order is free. Lengths
 * are in millimetres, and coordinates have the origin at a corner of the square and rect shapes.
 */
#include "fill/fillalgorithm.h"
#include "fill/pathcontainment.h"

#include "filltesthelpers.h"

#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

// The hole comes from the fill rule alone: a QPainterPath is odd-even by default, so the inner
// rectangle, being covered twice, counts as outside. A further rectangle within the hole would be
// filled again, which the isoline island test uses.
QPainterPath holedSquare(double side, double holeAt, double holeSide)
{
    QPainterPath p = square(side);
    p.addRect(holeAt, holeAt, holeSide, holeSide);
    return p;
}

} // namespace

class TestFillPatterns : public QObject
{
    Q_OBJECT
private slots:
    // ---- spiral

    void spiralOfASquare()
    {
        const QPainterPath hatch = FA::spiralFill(square(10), 1.0, 0.0);
        const QList<QList<QPointF>> sps = subpaths(hatch);
        QCOMPARE(sps.size(), 5);
        for (const QList<QPointF>& sp : sps) {
            QCOMPARE(sp.size(), 5); // closed by repeating the first point
            QCOMPARE(sp.first(), sp.last());
        }
        const QList<QRectF> rings = ringBounds(hatch);
        // The first ring is the outline itself and each next one lies one spacing further in, with
        // sides of 10, 8, 6, 4 and 2. A sixth would have side 0, which is why there are five.
        for (int i = 0; i < 5; ++i)
            QVERIFY(nearRect(rings.at(i), QRectF(i, i, 10 - 2 * i, 10 - 2 * i)));
    }

    void spiralNothingToFill_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("inset");
        QTest::newRow("empty") << QPainterPath() << 1.0 << 0.0;
        QTest::newRow("spacing 0") << square(10) << 0.0 << 0.0;
        // An inset of 5.5 on both sides takes 11 mm from a 10 mm square. The same three cases go
        // through all five fill functions called below.
        QTest::newRow("inset past half") << square(10) << 1.0 << 5.5;
    }
    void spiralNothingToFill()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(double, spacing);
        QFETCH(double, inset);
        QVERIFY(FA::spiralFill(outline, spacing, inset).isEmpty());
        QVERIFY(FA::isolineFill(outline, spacing, inset).isEmpty());
        QVERIFY(FA::stippleFill(outline, spacing, inset).isEmpty());
        QVERIFY(FA::hilbertFill(outline, spacing, 0.0, inset).isEmpty());
        QVERIFY(FA::waveFill(outline, spacing, 0.0, inset, false, FillAlignEdge).isEmpty());
    }

    void spiralFillsShapesOneAfterAnother()
    {
        QPainterPath two = square(10);
        two.addRect(20, 0, 4, 4);
        const QList<QList<QPointF>> sps = subpaths(FA::spiralFill(two, 1.0, 0.0));
        // The 10 mm square gives rings of 10, 8, 6, 4 and 2, the 4 mm square rings of 4 and 2.
        QCOMPARE(sps.size(), 5 + 2);
        int switches = 0;
        // Adds 1 whenever two neighbouring rings start on different shapes; x >= 20 tells the
        // second square from the first. One switch in total means that a shape is finished before
        // the other begins, while alternating rings would give more.
        for (int i = 1; i < sps.size(); ++i)
            switches += (sps.at(i).first().x() >= 20) != (sps.at(i - 1).first().x() >= 20);
        QCOMPARE(switches, 1);
    }

    void spiralCapsRingSetsPerShape()
    {
        // Far finer than the shape needs: 500 ring sets, no more.
        const QList<QList<QPointF>> sps = subpaths(FA::spiralFill(square(10), 1e-5, 0.0));
        QCOMPARE(sps.size(), 500);
        // The last ring is 499 steps in, because the first sits on the outline. Its offset of
        // 0.499 makes the step 0.001, not the 1e-5 asked for, which would have ended at 0.00499.
        QVERIFY(nearRect(QPolygonF(sps.last()).boundingRect(), QRectF(0.499, 0.499, 9.002, 9.002), 1e-9));
    }

    void spiralHolesGrowAsOutersShrink()
    {
        const QList<QRectF> rings = ringBounds(FA::spiralFill(holedSquare(20, 6, 8), 1.0, 0.0));
        // Outer 20, 18, 16; hole 8, 10, 12; then the two meet.
        QCOMPARE(rings.size(), 6);
        // The boxes run from large to small here: 20, 18, 16, 12, 10, 8. Index 3 is therefore the
        // hole grown by 2 mm on each side, and index 5 the hole at its own size. One more step
        // would bring both to 14.
        QVERIFY(nearRect(rings.at(0), QRectF(0, 0, 20, 20)));
        QVERIFY(nearRect(rings.at(3), QRectF(4, 4, 12, 12)));
        QVERIFY(nearRect(rings.at(5), QRectF(6, 6, 8, 8)));
    }

    // ---- isoline

    void isolineRingsOfATwelveMillimetreSquare()
    {
        const QPainterPath hatch = FA::isolineFill(square(12), 1.0, 0.0);
        const QList<QRectF> rings = ringBounds(hatch);
        // Distances of the rings from the outline. The gaps are uneven, 1.2, 0.8, 1 and 1, so an
        // implementation that moves in by a fixed spacing fails at the second ring, which it would
        // put at 2.0. The outline itself is not drawn.
        const QList<double> insideBy{1.0, 2.2, 3.0, 4.0, 5.0};
        QCOMPARE(rings.size(), insideBy.size());
        for (int i = 0; i < rings.size(); ++i) {
            const double d = insideBy.at(i);
            QVERIFY2(nearRect(rings.at(i), QRectF(d, d, 12 - 2 * d, 12 - 2 * d), 1e-9),
                     qPrintable(QString("ring %1 at %2").arg(i).arg(rings.at(i).left())));
        }
        for (const QList<QPointF>& sp : subpaths(hatch))
            QCOMPARE(sp.first(), sp.last()); // closed
    }

    void isolineSkipsTinyRingsButKeepsOffsetting_data()
    {
        QTest::addColumn<double>("island");
        QTest::addColumn<int>("firstSetRings");
        // The island shrinks to 0.3 mm square (0.09 mm2, below 0.1) or 0.5 mm.
        QTest::newRow("tiny island") << 2.3 << 2;
        QTest::newRow("island drawn") << 2.5 << 3;
    }
    void isolineSkipsTinyRingsButKeepsOffsetting()
    {
        QFETCH(double, island);
        QFETCH(int, firstSetRings);
        QPainterPath p = holedSquare(20, 6, 8);
        p.addRect(10 - island / 2, 10 - island / 2, island, island);
        const QList<QRectF> rings = ringBounds(FA::isolineFill(p, 1.0, 0.0));
        int atOne = 0;
        for (const QRectF& r : rings) {
            // Counts the rings of the first set, one spacing from each boundary: the outer square
            // shrunk to 18, the hole grown from 8 to 10, and the island shrunk by 2. With the 2.3
            // mm island the third box is 0.3 mm wide and has to be absent, giving 2; with 2.5 mm
            // it is 0.5 mm wide and gives 3.
            atOne += nearRect(r, QRectF(1, 1, 18, 18)) || nearRect(r, QRectF(5, 5, 10, 10))
                || nearRect(r, QRectF(10 - island / 2 + 1, 10 - island / 2 + 1, island - 2, island - 2), 1e-9);
        }
        QCOMPARE(atOne, firstSetRings);
        QVERIFY(rings.size() > firstSetRings); // later sets still come
        for (const QRectF& r : rings)
            QVERIFY(!nearRect(r, QRectF(0, 0, 20, 20))); // never the outline itself
    }

    void isolineBelowTheGridStepStillEnds()
    {
        // 0.2 x 0.001 mm is below half a grid unit: the step is raised to one
        // unit so that the rings move and the loop ends.
        const QList<QRectF> rings = ringBounds(FA::isolineFill(square(1), 0.001, 0.0));
        // Half the side is 0.5 mm, so steps of 0.001 leave room for fewer than 500 rings. The
        // first one still lies a full spacing inside the outline.
        QVERIFY(rings.size() > 400);
        QVERIFY(rings.size() < 500);
        QVERIFY(nearRect(rings.first(), QRectF(0.001, 0.001, 0.998, 0.998), 1e-9));
    }

    // ---- wave

    void waveFollowsItsSine()
    {
        const QPainterPath hatch = FA::waveFill(rect(0, 0, 40, 1), 1.0, 0.0, 0.0, false, FillAlignEdge);
        const QList<QList<QPointF>> sps = subpaths(hatch);
        QCOMPARE(sps.size(), 1);
        const QList<QPointF> pts = sps.first();
        QCOMPARE(pts.size(), 33); // 40 mm at a pitch of 1.25 mm
        for (const QPointF& p : pts) {
            // The swing grows linearly over the 3 mm next to either end. At x = 1.25 the factor is
            // 0.417 and the sine 0.707, so y = 0.5 + 0.35 * 0.417 * 0.707, about 0.603. At both
            // ends the factor is 0, which puts the first and last points on the row's centre line.
            const double e = std::min(40.0 - p.x(), p.x());
            const double f = e < 3.0 ? e / 3.0 : 1.0; // full swing 3 mm from each end
            QVERIFY(near(p.y(), 0.5 + 0.35 * f * std::sin(2 * M_PI * p.x() / 10.0), 1e-12));
        }
        QCOMPARE(pts.first(), QPointF(0, 0.5));
        QCOMPARE(pts.last(), QPointF(40, 0.5));
        QVERIFY(near(pts.at(10).y(), 0.85, 1e-12)); // x = 12.5: a crest at full amplitude
    }

    void waveSpans_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("points");
        QTest::newRow("0.2 mm span at 0.01") << 0.2 << 0.01 << 3;
        QTest::newRow("span below 0.1 mm") << 0.09 << 0.01 << 0;
    }
    void waveSpans()
    {
        QFETCH(double, width);
        QFETCH(double, spacing);
        QFETCH(int, points);
        // The rectangle is one spacing high, so it holds a single row at mid height and the
        // element count is that of one span.
        const QPainterPath hatch = FA::waveFill(rect(0, 0, width, spacing), spacing, 0.0, 0.0, false, FillAlignEdge);
        QCOMPARE(hatch.elementCount(), points);
    }

    void waveWithoutRows()
    {
        // The first row would lie at 0.5, below the 0.4 mm high shape. The line after it has no
        // height at all.
        QVERIFY(FA::waveFill(rect(0, 0, 10, 0.4), 1.0, 0.0, 0.0, false, FillAlignEdge).isEmpty());
        QPainterPath line;
        line.moveTo(0, 0);
        line.lineTo(10, 0);
        QVERIFY(FA::waveFill(line, 1.0, 0.0, 0.0, false, FillAlignEdge).isEmpty());
    }

    void waveReversesOddRowsEvenWithoutCrossings()
    {
        // Row 0 (y = 0.5) misses both shapes; rows 1 and 3 run back.
        QPainterPath p = rect(0, 1, 40, 3);
        // The small rectangle only moves the top of the bounds to y = 0, so that the rows lie at
        // 0.5, 1.5, 2.5 and 3.5. The first falls into the gap between 0.4 and 1. Direction follows
        // the row number, not the number of rows drawn; otherwise the first drawn row would start
        // at x = 0.
        p.addRect(50, 0, 1, 0.4);
        const QList<QList<QPointF>> sps = subpaths(FA::waveFill(p, 1.0, 0.0, 0.0, true, FillAlignEdge));
        QCOMPARE(sps.size(), 3);
        const QList<QPointF> row1 = sps.at(0);
        QCOMPARE(row1.first(), QPointF(40, 1.5));
        QCOMPARE(row1.last(), QPointF(0, 1.5));
        // Point 22 of the reversed row is at x = 40 - 22 * 1.25 = 12.5, where y = 1.5 - 0.35 =
        // 1.15. A forward row has its crest at this x, a reversed one its trough.
        QVERIFY(near(row1.at(22).y(), 1.5 - 0.35 * std::sin(2 * M_PI * row1.at(22).x() / 10.0), 1e-12));
        QCOMPARE(sps.at(1).first(), QPointF(0, 2.5));
        QCOMPARE(sps.at(2).first(), QPointF(40, 3.5));
    }

    void waveBreaksAtANarrowNotch()
    {
        QPainterPath p;
        p.moveTo(0, 0);
        p.lineTo(40, 0);
        p.lineTo(40, 1);
        p.lineTo(13.5, 1);
        p.lineTo(13.5, 0.6);
        p.lineTo(11.5, 0.6);
        p.lineTo(11.5, 1);
        p.lineTo(0, 1);
        p.closeSubpath();
        // The notch spans x = 11.5 to 13.5 and y = 0.6 to 1, so the row's centre line at 0.5
        // passes it untouched. Of the wave's points only the crest at x = 12.5, y = 0.85 falls
        // inside; its neighbours are at 11.25 and 13.75. The break shows that the curve's own
        // points are tested, not just the row. The plain rectangle is the control.
        QCOMPARE(subpaths(FA::waveFill(rect(0, 0, 40, 1), 1.0, 0.0, 0.0, false, FillAlignEdge)).size(), 1);
        QCOMPARE(subpaths(FA::waveFill(p, 1.0, 0.0, 0.0, false, FillAlignEdge)).size(), 2);
    }

    // ---- Hilbert

    void hilbertGrid_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("order");
        QTest::newRow("1 mm at 0.5") << 1.0 << 0.5 << 2;
        QTest::newRow("8 mm at 1") << 8.0 << 1.0 << 8;
        // In these cases the number of grid points per side is side / spacing raised to a power of
        // two: 10 becomes 16, 20 becomes 32, while 8 and 256 stay. The last case asks for 10000
        // and gets 512, the upper limit.
        QTest::newRow("10 mm at 1") << 10.0 << 1.0 << 16;
        QTest::newRow("20 mm at 1") << 20.0 << 1.0 << 32;
        QTest::newRow("25.6 mm at 0.1") << 25.6 << 0.1 << 256;
        QTest::newRow("1000 mm at 0.1") << 1000.0 << 0.1 << 512;
    }
    void hilbertGrid()
    {
        QFETCH(double, side);
        QFETCH(double, spacing);
        QFETCH(int, order);
        const QPainterPath hatch = FA::hilbertFill(square(side), spacing, 0.0, 0.0);
        // Grid points on the right and bottom edges fall outside by the
        // odd-even rule: (g - 1)^2 points remain, one step apart.
        QCOMPARE(hatch.elementCount(), (order - 1) * (order - 1));
        // The grid spans the side from edge to edge, so 16 points have 15 gaps: for 10 mm the step
        // is 0.667, 15 * 15 = 225 points remain, and the largest x is 14 * 0.667 = 9.33.
        const double step = side / (order - 1);
        QCOMPARE(QPointF(hatch.elementAt(0).x, hatch.elementAt(0).y), QPointF(0, 0));
        double maxX = 0.0;
        for (int i = 0; i < hatch.elementCount(); ++i) {
            const QPainterPath::Element e = hatch.elementAt(i);
            QVERIFY(near(e.x / step, std::round(e.x / step), 1e-6));
            QVERIFY(near(e.y / step, std::round(e.y / step), 1e-6));
            maxX = std::max(maxX, e.x);
        }
        QVERIFY(near(maxX, (order - 2) * step, 1e-9));
    }

    void hilbertIsOneCurveBrokenByHoles()
    {
        // The far column and row of the grid lie on the outline's edge and
        // already break the curve; a hole breaks it further.
        const qsizetype solid = subpaths(FA::hilbertFill(square(10), 1.0, 0.0, 0.0)).size();
        const qsizetype holed = subpaths(FA::hilbertFill(holedSquare(10, 3, 4), 1.0, 0.0, 0.0)).size();
        QVERIFY(holed > solid);
    }

    void hilbertTurnsWithTheAngle()
    {
        const QPainterPath outline = starWithHole(5, 10, 5, 2);
        const QPainterPath hatch = FA::hilbertFill(outline, 0.3, 30.0, 0.0);
        QVERIFY(hatch.elementCount() > 100);
        // The stroker's default width of 1 adds 0.5 mm around the outline, so a point that
        // rounding in the rotation pushes just over an edge still passes. A curve turned by a
        // wrong angle would leave this margin.
        const QPainterPath grown = QPainterPathStroker().createStroke(outline).united(outline);
        for (int i = 0; i < hatch.elementCount(); ++i)
            QVERIFY(grown.contains(QPointF(hatch.elementAt(i).x, hatch.elementAt(i).y)));
    }

    // ---- containment

    void containmentAgreesWithQt()
    {
        const QPainterPath star = starWithHole(11, 20, 8, 3);
        QPainterPathStroker stroker;
        stroker.setWidth(0.4);
        const QPainterPath region = star.united(stroker.createStroke(star));
        const FA::PathContainment byPath(region);
        const QList<QPolygonF> polygons = star.toFillPolygons();
        const FA::PathContainment byPolygons(polygons, Qt::OddEvenFill);
        // A fixed seed gives the same points in every run, so a failure can be repeated. They
        // cover -25 to 25 on both axes and fall inside as well as outside the star.
        QRandomGenerator rng(7);
        for (int i = 0; i < 20000; ++i) {
            const QPointF p(rng.bounded(50.0) - 25.0, rng.bounded(50.0) - 25.0);
            QCOMPARE(byPath.contains(p), region.contains(p));
            // The polygon form has to accept a point if at least one polygon contains it under the
            // odd-even rule, each polygon being judged by itself.
            bool any = false;
            for (const QPolygonF& poly : polygons)
                any = any || poly.containsPoint(p, Qt::OddEvenFill);
            QCOMPARE(byPolygons.contains(p), any);
        }
        // Vertices and points on edges too, where the rule's details matter.
        for (int i = 0; i < region.elementCount(); ++i) {
            const QPointF v(region.elementAt(i).x, region.elementAt(i).y);
            QCOMPARE(byPath.contains(v), region.contains(v));
        }
    }
};

QTEST_GUILESS_MAIN(TestFillPatterns)
#include "tst_fillpatterns.moc"
