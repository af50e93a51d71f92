/*
 * Checks the fill generator from end to end and by its building blocks. An outline and its
 * parameters go through generate() to a pattern, with an optional walk edge appended last; the
 * direct calls to parallelFill, bowFill and contourFill pin where rows and rings lie, which way
 * rows run and when neighbouring rows are bridged. The later slots cover the closing of outlines
 * and compare it with a local reference built on Qt's simplified(). Each slot builds its own
 * shapes, and many expected numbers follow from a 10 mm square at spacing 1.
 */
#include "document/pathutils.h"
#include "fill/fillalgorithm.h"
#include "fill/fillinternal.h"
#include "fill/simplerings.h"

#include "filltesthelpers.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

// Fields other than type and spacing keep their FillParams defaults, so a test relying on angle,
// inset, direction or walkEdge sets it itself.
FillParams params(int type, double spacing = 1.0)
{
    FillParams p;
    p.type = type;
    p.spacing = spacing;
    return p;
}

QPainterPath polygon(const QList<QPointF>& points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(points));
    p.closeSubpath();
    return p;
}

// What closing used to give: every point list closed, then Qt's simplification.
QPainterPath formerClose(const QPainterPath& outline)
{
    QPainterPath closed;
    for (const QList<QPointF>& list : PathUtils::pathToPoints(outline)) {
        if (list.size() < 2)
            continue;
        closed.moveTo(list.first());
        for (qsizetype k = 1; k < list.size(); ++k)
            closed.lineTo(list.at(k));
        closed.lineTo(list.first());
    }
    // simplified() works under the fill rule of closed, a fresh path with Qt's odd-even default,
    // so a rule set on outline has no influence here.
    return closed.simplified();
}

// Area of the even-odd region, sampled on a grid over box.
double evenOddArea(const QPainterPath& path, const QRectF& box, int steps = 200)
{
    QPainterPath even = path;
    even.setFillRule(Qt::OddEvenFill);
    int inside = 0;
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j < steps; ++j) {
            // Samples sit at cell centres, which keeps them off the box edges. For a 12 x 12 box
            // and 200 steps each hit stands for 144 / 40000 = 0.0036 of area, so the result is an
            // estimate to be compared with a tolerance.
            const QPointF p(box.left() + (i + 0.5) * box.width() / steps,
                            box.top() + (j + 0.5) * box.height() / steps);
            inside += even.contains(p) ? 1 : 0;
        }
    }
    return inside * box.width() * box.height() / (double(steps) * steps);
}

// Reads one end per line, which describes a row only while the rows are horizontal, as at angle 0.
QList<double> rowYs(const QList<QLineF>& lines)
{
    QList<double> ys;
    for (const QLineF& l : lines)
        ys.append(l.y1());
    return ys;
}

} // namespace

class TestFillAlgorithm : public QObject
{
    Q_OBJECT
private slots:
    void inactiveGroupGivesNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("inset");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("type 0") << 0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("spacing 1e-6") << 1 << 1e-6 << 0.0 << 0.0;
        QTest::newRow("spacing 0") << 3 << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative spacing") << 1 << -1.0 << 0.0 << 0.0;
        QTest::newRow("NaN spacing") << 1 << nan << 0.0 << 0.0;
        QTest::newRow("infinite spacing") << 4 << inf << 0.0 << 0.0;
        QTest::newRow("NaN angle") << 1 << 1.0 << nan << 0.0;
        QTest::newRow("NaN inset") << 3 << 1.0 << 0.0 << nan;
        QTest::newRow("infinite inset") << 5 << 1.0 << 0.0 << inf;
    }
    void inactiveGroupGivesNothing()
    {
        QFETCH(int, type);
        QFETCH(double, spacing);
        QFETCH(double, angle);
        QFETCH(double, inset);
        FillParams p = params(type, spacing);
        p.angle = angle;
        p.inset = inset;
        p.walkEdge = true; // not even the walk edge
        QVERIFY(FA::generate(square(10), p).isEmpty());
    }

    void emptyOutlineGivesNothing()
    {
        for (int type = 0; type <= 9; ++type) {
            FillParams p = params(type);
            p.walkEdge = true;
            QVERIFY2(FA::generate(QPainterPath(), p).isEmpty(), qPrintable(QString::number(type)));
        }
    }

    void unknownTypeGivesOnlyTheWalkEdge()
    {
        // Type 12 matches no pattern, yet it is not inactive like type 0: the walk edge is still
        // drawn, at the inset of 1, hence from 1 to 9.
        FillParams p = params(12);
        QVERIFY(FA::generate(square(10), p).isEmpty());
        p.walkEdge = true;
        p.inset = 1.0;
        const QPainterPath edge = FA::generate(square(10), p);
        QCOMPARE(subpaths(edge).size(), 1);
        QVERIFY(nearRect(edge.boundingRect(), QRectF(1, 1, 8, 8)));
    }

    void walkEdgeFollowsThePattern()
    {
        FillParams p = params(FillParams::Parallel);
        p.walkEdge = true;
        const QList<QList<QPointF>> sps = subpaths(FA::generate(square(10), p));
        // Ten rows plus one closed walk edge. The edge comes last, so the rows keep indices 0 to
        // 9.
        QCOMPARE(sps.size(), 11);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(sps.at(i).size(), 2);
        QVERIFY(sps.last().size() >= 4);
        QCOMPARE(sps.last().first(), sps.last().last());
    }

    void parallelRowPlacement_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("align");
        QTest::addColumn<QList<double>>("rows");
        QList<double> edgeRows, centredRows;
        for (int i = 0; i < 10; ++i) {
            // Edge alignment starts half a spacing from the top. Centring splits what is left
            // over: ten rows span 9, so a height of 10.2 leaves 1.2, or 0.6 at each end, while a
            // height of 10 leaves 0.5 and matches the edge rows.
            edgeRows.append(0.5 + i);
            centredRows.append(0.6 + i);
        }
        QTest::newRow("10 edge") << 0.0 << 10.0 << int(FillAlignEdge) << edgeRows;
        QTest::newRow("10 centred") << 0.0 << 10.0 << int(FillAlignCenter) << edgeRows;
        QTest::newRow("10.2 edge") << 0.0 << 10.2 << int(FillAlignEdge) << edgeRows;
        QTest::newRow("10.2 centred") << 0.0 << 10.2 << int(FillAlignCenter) << centredRows;
        QList<double> shifted;
        for (double y : centredRows)
            shifted.append(y + 3.0);
        QTest::newRow("10.2 centred at top 3") << 3.0 << 10.2 << int(FillAlignCenter) << shifted;
        // At a height of 0.5 the edge-aligned row would lie on the far edge, where
        // intersectHorizontal finds no crossings, as crossings_data shows for y = 10. Centring
        // puts one row at 0.25 instead; below half a spacing both give none.
        QTest::newRow("half spacing edge") << 0.0 << 0.5 << int(FillAlignEdge) << QList<double>{};
        QTest::newRow("half spacing centred") << 0.0 << 0.5 << int(FillAlignCenter) << QList<double>{0.25};
        QTest::newRow("below half edge") << 0.0 << 0.4 << int(FillAlignEdge) << QList<double>{};
        QTest::newRow("below half centred") << 0.0 << 0.4 << int(FillAlignCenter) << QList<double>{};
    }
    void parallelRowPlacement()
    {
        QFETCH(double, top);
        QFETCH(double, height);
        QFETCH(int, align);
        QFETCH(QList<double>, rows);
        bool twoPoint = false;
        const QList<QLineF> lines =
            segments(FA::parallelFill(rect(0, top, 10, height), 1.0, 0.0, 0.0, false, FillAlign(align)), &twoPoint);
        QVERIFY(twoPoint);
        const QList<double> ys = rowYs(lines);
        QCOMPARE(ys.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY2(near(ys.at(i), rows.at(i), 1e-12), qPrintable(QString("row %1: %2").arg(i).arg(ys.at(i))));
            QCOMPARE(lines.at(i).x1(), 0.0);
            QCOMPARE(lines.at(i).x2(), 10.0);
        }
    }

    void parallelDirections_data()
    {
        QTest::addColumn<bool>("bidirectional");
        QTest::newRow("one-way") << false;
        QTest::newRow("back-and-forth") << true;
    }
    void parallelDirections()
    {
        QFETCH(bool, bidirectional);
        const QList<QLineF> lines = segments(FA::parallelFill(square(10), 1.0, 0.0, 0.0, bidirectional, FillAlignEdge));
        QCOMPARE(lines.size(), 10);
        for (int i = 0; i < lines.size(); ++i) {
            const bool reversed = bidirectional && i % 2 == 1;
            QCOMPARE(lines.at(i).x1(), reversed ? 10.0 : 0.0);
            QCOMPARE(lines.at(i).x2(), reversed ? 0.0 : 10.0);
        }
    }

    void directionFlipsOnlyOnRowsWithCrossings()
    {
        // Rows at 0.5, 1.5, 2.5 (the gap), 3.5, 4.5.
        QPainterPath two = rect(0, 0, 10, 2);
        two.addRect(0, 3, 10, 2);
        const QList<QLineF> lines = segments(FA::parallelFill(two, 1.0, 0.0, 0.0, true, FillAlignEdge));
        // Rows are flipped by how many carried segments, not by their index. The row at 2.5 meets
        // nothing, so 3.5 is the third drawn row and runs forward, although its index of 3 would
        // reverse it.
        QCOMPARE(rowYs(lines), (QList<double>{0.5, 1.5, 3.5, 4.5}));
        QCOMPARE(lines.at(0).x1(), 0.0);
        QCOMPARE(lines.at(1).x1(), 10.0);
        QCOMPARE(lines.at(2).x1(), 0.0);
        QCOMPARE(lines.at(3).x1(), 10.0);
    }

    void rowsRunAlongTheAngle()
    {
        const QList<QLineF> lines = segments(FA::parallelFill(square(10), 1.0, 90.0, 0.0, false, FillAlignEdge));
        QCOMPARE(lines.size(), 10);
        for (const QLineF& l : lines) {
            // The cosine of 90 degrees does not come out as exactly 0 in doubles, hence the
            // tolerance.
            QVERIFY(near(l.x1(), l.x2(), 1e-9));
            QVERIFY(near(l.y1(), 0.0, 1e-9));
            QVERIFY(near(l.y2(), 10.0, 1e-9)); // direction (cos 90, sin 90)
        }
    }

    void crossFillConcatenatesBothAngles()
    {
        FillParams p = params(FillParams::Cross);
        p.direction = 1;
        const QList<QLineF> lines = segments(FA::generate(square(10), p));
        // Ten rows at the first angle come first and ten at a right angle to it follow. At index
        // 11, the second row of its set, the direction is reversed and the line starts at y = 10.
        QCOMPARE(lines.size(), 20);
        for (int i = 0; i < 10; ++i)
            QVERIFY(near(lines.at(i).y1(), lines.at(i).y2()));
        for (int i = 10; i < 20; ++i)
            QVERIFY(near(lines.at(i).x1(), lines.at(i).x2(), 1e-9));
        // Each set starts forward.
        QCOMPARE(lines.at(0).x1(), 0.0);
        QVERIFY(near(lines.at(10).y1(), 0.0, 1e-9));
        QVERIFY(near(lines.at(11).y1(), 10.0, 1e-9));
    }

    void crossings_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<double>("y");
        QTest::addColumn<QList<double>>("xs");
        QPainterPath diamond;
        diamond.moveTo(0, 0);
        diamond.lineTo(5, -5);
        diamond.lineTo(10, 0);
        diamond.lineTo(5, 5);
        diamond.lineTo(0, 0);
        // An edge counts from its smaller y up to but not including its larger y. At y = 0 the two
        // diamond edges coming from negative y are skipped and the two going on to y = 5 count,
        // giving 0 and 10 once each instead of twice.
        QTest::newRow("through vertices") << diamond << 0.0 << QList<double>{0, 10};
        QTest::newRow("on a horizontal edge") << square(10) << 0.0 << QList<double>{0, 10};
        // Both vertical edges end at y = 10 and that end is excluded, so nothing is hit, while y =
        // 0 hits both; the horizontal edges add nothing.
        QTest::newRow("on the top edge") << square(10) << 10.0 << QList<double>{};
        QPainterPath zigzag;
        zigzag.moveTo(0, 0);
        zigzag.lineTo(1, 10);
        zigzag.lineTo(2, 0);
        zigzag.lineTo(3, 10);
        // The crossings are 0.5, 1.5 and 2.5. Spans are formed from pairs, so the unpaired last
        // one is dropped.
        QTest::newRow("odd count loses the largest") << zigzag << 5.0 << QList<double>{0.5, 1.5};
        QPainterPath open;
        open.moveTo(0, 0);
        open.lineTo(10, 0);
        open.lineTo(10, 10);
        // The path is not closed for the search: the one crossing, at x = 10, has no partner and
        // is dropped as well.
        QTest::newRow("no closing edge") << open << 5.0 << QList<double>{};
    }
    void crossings()
    {
        QFETCH(QPainterPath, path);
        QFETCH(double, y);
        QFETCH(QList<double>, xs);
        QCOMPARE(FA::intersectHorizontal(path, y), xs);
        QList<QLineF> edges;
        for (const QLineF& l : pathLines(path))
            edges.append(l);
        QCOMPARE(FA::FillIterator::intersectEdges(edges, y), xs);
    }

    void nearlyEmptyPairsGiveNoSegment()
    {
        QPainterPath p = square(10);
        p.addRect(20, 0, 5e-7, 10); // a sliver narrower than 1e-6
        const QList<QLineF> lines = segments(FA::parallelFill(p, 1.0, 0.0, 0.0, false, FillAlignEdge));
        QCOMPARE(lines.size(), 10);
        for (const QLineF& l : lines)
            QCOMPARE(l.x2(), 10.0);
    }

    void bowIgnoresDirection()
    {
        const QPainterPath star = starWithHole(7, 20, 9, 4);
        const QPainterPath a = FA::bowFill(star, 0.7, 30.0, 0.2, false, FillAlignCenter);
        const QPainterPath b = FA::bowFill(star, 0.7, 30.0, 0.2, true, FillAlignCenter);
        QVERIFY(!a.isEmpty());
        QCOMPARE(pathLines(a), pathLines(b));
        FillParams p = params(FillParams::Bow, 0.7);
        const QPainterPath c = FA::generate(star, p);
        p.direction = 1;
        QCOMPARE(pathLines(FA::generate(star, p)), pathLines(c));
    }

    void bowConvexOutlineIsOneSerpentine()
    {
        const QList<QList<QPointF>> sps = subpaths(FA::bowFill(square(10), 1.0, 0.0, 0.0, false, FillAlignEdge));
        QCOMPARE(sps.size(), 19); // ten rows and nine bridges
        // Even indices are rows and odd ones the bridges between them. Each piece must begin where
        // the one before ended, which makes the whole one continuous line even though it is stored
        // as separate two-point subpaths.
        for (int i = 1; i < sps.size(); ++i) {
            QCOMPARE(sps.at(i).size(), 2);
            QVERIFY(nearPoint(sps.at(i).first(), sps.at(i - 1).last()));
        }
        QCOMPARE(sps.at(0).first(), QPointF(0, 0.5));
        QCOMPARE(sps.at(2).first(), QPointF(10, 1.5)); // the second row runs back
    }

    void bowBridgeReach_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("bridged");
        // Row 1 ends at (0, 1.5), row 2 starts at (t, 2.5) on the slanted
        // left side: the bridge is hypot(t, 1) long, 2.5 near t = 2.2913.
        QTest::newRow("2.4997 spacings") << 2.291 << true;
        QTest::newRow("2.5007 spacings") << 2.292 << false;
    }
    void bowBridgeReach()
    {
        QFETCH(double, t);
        QFETCH(bool, bridged);
        QPainterPath shape;
        shape.moveTo(0, 0);
        shape.lineTo(20, 0);
        shape.lineTo(20, 3.5);
        shape.lineTo(2 * t, 3.5);
        // The slanted side runs from (2t, 3.5) to (0, 1.5), so at y = 2.5, halfway, it is at x =
        // t.
        shape.lineTo(0, 1.5);
        shape.closeSubpath();
        const QList<QList<QPointF>> sps = subpaths(FA::bowFill(shape, 1.0, 0.0, 0.0, false, FillAlignEdge));
        // Three rows and the bridge from row 0 to row 1 make 4; the bridge under test is the fifth
        // piece and comes before row 2, at index 3.
        QCOMPARE(sps.size(), bridged ? 5 : 4);
        if (bridged)
            QCOMPARE(sps.at(3), (QList<QPointF>{QPointF(0, 1.5), QPointF(t, 2.5)}));
        else
            QCOMPARE(sps.at(3).first(), QPointF(t, 2.5));
    }

    void bridgeCandidatesAreStrictlyWithinReach()
    {
        // Distances of exactly 2.5 spacings cannot arise from rows on the
        // 0.001 mm grid, so the rule is pinned on the pool search itself.
        const QList<QPointF> pool{QPointF(2.5, 0), QPointF(0, 2.4), QPointF(-2.4, 0)};
        // The point at 2.5 is not closer than the reach and drops out. The other two tie at 2.4
        // and the earlier index wins; -1 stands for no candidate.
        QCOMPARE(FA::nearestPoolPoint(pool, QPointF(0, 0), 2.5), 1); // first of the equally near
        QCOMPARE(FA::nearestPoolPoint({QPointF(2.5, 0)}, QPointF(0, 0), 2.5), -1);
        QCOMPARE(FA::nearestPoolPoint({}, QPointF(0, 0), 2.5), -1);
    }

    void bowEndIsBridgedOnlyOnce()
    {
        // A bar with two legs hanging below it; the row through the legs has
        // two segments that both lie within reach of the one previous end.
        QPainterPath shape;
        // The slot between the legs spans x = 1 to 1.2 and starts at y = 2.45, just short of the
        // row at 2.5. Row 1 ends at (0, 1.5); the leg segments start at (0, 2.5) and (1.2, 2.5), 1
        // and about 1.56 away, both under 2.5.
        shape.moveTo(0, 0);
        shape.lineTo(3, 0);
        shape.lineTo(3, 5);
        shape.lineTo(1.2, 5);
        shape.lineTo(1.2, 2.45);
        shape.lineTo(1, 2.45);
        shape.lineTo(1, 5);
        shape.lineTo(0, 5);
        shape.closeSubpath();
        const QList<QList<QPointF>> sps = subpaths(FA::bowFill(shape, 1.0, 0.0, 0.0, false, FillAlignEdge));
        // Row 0, bridge, row 1, bridge, leg segment, second leg segment, ...
        QVERIFY(sps.size() >= 6);
        QCOMPARE(sps.at(3), (QList<QPointF>{QPointF(0, 1.5), QPointF(0, 2.5)}));
        QCOMPARE(sps.at(4), (QList<QPointF>{QPointF(0, 2.5), QPointF(1, 2.5)}));
        // The end at (0, 1.5) has been used up by the first leg, so the second leg's segment
        // starts without a bridge.
        QCOMPARE(sps.at(5), (QList<QPointF>{QPointF(1.2, 2.5), QPointF(3, 2.5)}));
        // The next row bridges each leg to its own end above.
        QCOMPARE(sps.at(6), (QList<QPointF>{QPointF(3, 2.5), QPointF(3, 3.5)}));
    }

    void bowBridgeDoesNotCrossANotch()
    {
        QPainterPath notched;
        notched.moveTo(0, 0);
        notched.lineTo(10, 0);
        notched.lineTo(10, 0.9);
        // The notch cuts in from x = 10 to x = 5 between y = 0.9 and 1.1. Row 0 ends at (10, 0.5)
        // and row 1 starts at (10, 1.5), just 1 apart, but the straight bridge would cross the
        // gap, so the rows stay unjoined.
        notched.lineTo(5, 0.9);
        notched.lineTo(5, 1.1);
        notched.lineTo(10, 1.1);
        notched.lineTo(10, 2);
        notched.lineTo(0, 2);
        notched.closeSubpath();
        const QList<QList<QPointF>> sps = subpaths(FA::bowFill(notched, 1.0, 0.0, 0.0, false, FillAlignEdge));
        QCOMPARE(sps.size(), 2);
        QCOMPARE(sps.at(1).first(), QPointF(10, 1.5));
    }

    void bowFillsRegionsOneAfterAnother()
    {
        QPainterPath two = square(10);
        // The second region starts at y = 0.3, so its first row belongs at 0.3 + 0.5 = 0.8. Rows
        // laid out for both regions together would run at 0.5, 1.5 and so on, which makes the
        // shift a check that each region is placed by itself.
        two.addRect(20, 0.3, 10, 5);
        const QList<QList<QPointF>> sps = subpaths(FA::bowFill(two, 1.0, 0.0, 0.0, false, FillAlignEdge));
        // 19 subpaths for the first square, then 5 rows and 4 bridges.
        QCOMPARE(sps.size(), 19 + 9);
        QList<QPointF> firstOfSecond;
        for (const QList<QPointF>& sp : sps) {
            if (sp.first().x() >= 20) {
                firstOfSecond = sp;
                break;
            }
        }
        QCOMPARE(firstOfSecond, (QList<QPointF>{QPointF(20, 0.8), QPointF(30, 0.8)}));
        for (const QList<QPointF>& sp : sps)
            QVERIFY((sp.first().x() >= 20) == (sp.last().x() >= 20)); // no bridge between them
    }

    void bowKeepsIslandsFilledAndHolesEmpty()
    {
        QPainterPath p = square(20);
        p.addRect(5, 5, 10, 10);
        p.addRect(8, 8, 4, 4);
        const QList<QLineF> lines = segments(FA::bowFill(p, 1.0, 0.0, 0.0, false, FillAlignEdge));
        QList<QLineF> row;
        for (const QLineF& l : lines) {
            if (l.y1() == 10.5 && l.y2() == 10.5)
                row.append(l);
        }
        QCOMPARE(row.size(), 3);
        for (const QLineF& l : row) {
            // The ends are sorted because a bow row may run either way. The three pieces are the
            // outer band left of the hole, the island and the band on the right.
            const double lo = std::min(l.x1(), l.x2());
            const double hi = std::max(l.x1(), l.x2());
            QVERIFY((lo == 0 && hi == 5) || (lo == 8 && hi == 12) || (lo == 15 && hi == 20));
        }
    }

    void closeOpenSubpaths()
    {
        QPainterPath open;
        open.moveTo(0, 0);
        open.lineTo(10, 0);
        open.lineTo(10, 10);
        const QPainterPath closed = FA::closeOpenSubpaths(open);
        const QList<QList<QPointF>> sps = subpaths(closed);
        QCOMPARE(sps.size(), 1);
        QCOMPARE(sps.first().first(), sps.first().last());
        QVERIFY(closed.contains(QPointF(8, 2)));
        QVERIFY(!closed.contains(QPointF(2, 8)));

        QVERIFY(FA::closeOpenSubpaths(QPainterPath()).isEmpty());

        QPainterPath points;
        points.moveTo(1, 1);
        points.moveTo(5, 5);
        QCOMPARE(FA::closeOpenSubpaths(points), points);
    }

    void closedOutlinesResolveTheEvenOddRegion_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<bool>("pointsKept"); // rings that neither cross nor touch
        QTest::addColumn<double>("area");

        QPainterPath holed = square(10);
        holed.addRect(2, 2, 4, 4);
        QTest::newRow("square with a hole") << holed << true << 84.0;
        QPainterPath sameTurn = square(10);
        sameTurn.addPolygon(QPolygonF({QPointF(2, 2), QPointF(6, 2), QPointF(6, 6), QPointF(2, 6)}));
        sameTurn.closeSubpath();
        // The inner square turns the same way as the outer one, so a winding rule would fill it;
        // even-odd leaves 100 - 16 = 84 in both hole rows.
        QTest::newRow("hole turning the same way") << sameTurn << true << 84.0;
        // The coordinates are finer than 0.001 mm and should come through without being moved onto
        // the grid. The expected area is half the cross product of two edges, about 36.9.
        QTest::newRow("off-grid fractions")
            << polygon({QPointF(0.12345678, 0.1), QPointF(9.87654321, 0.3), QPointF(5.5, 7.7777777)}) << true
            << 0.5 * std::abs((9.87654321 - 0.12345678) * (7.7777777 - 0.1) - (5.5 - 0.12345678) * (0.3 - 0.1));
        QPainterPath overlapping = square(10);
        overlapping.addRect(5, 5, 10, 10);
        // Each square loses the 5 x 5 overlap: 100 + 100 - 2 * 25 = 150.
        QTest::newRow("overlapping squares cancel") << overlapping << false << 150.0;
        // The two triangles meeting at (5, 5) have an area of 25 each.
        QTest::newRow("bow tie") << polygon({QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10)})
                                 << false << 50.0;
        QPainterPath sharedEdge = square(10);
        sharedEdge.addRect(10, 0, 10, 10);
        QTest::newRow("squares sharing an edge") << sharedEdge << false << 200.0;
        // The spike to (15, 0) and back has no width, so the area is that of the triangle, 50.
        QTest::newRow("spike folds back") << polygon({QPointF(0, 0), QPointF(10, 0), QPointF(15, 0), QPointF(10, 0),
                                                       QPointF(10, 10)})
                                           << false << 50.0;
    }
    void closedOutlinesResolveTheEvenOddRegion()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(bool, pointsKept);
        QFETCH(double, area);
        const QPainterPath closed = FA::closeOpenSubpaths(outline);
        const QRectF box = outline.boundingRect().adjusted(-1, -1, 1, 1);
        // The sampled area may be 2 percent off. The reference is measured the same way, so a
        // wrong expected number would show up there too.
        QVERIFY(std::abs(evenOddArea(closed, box) - area) < 0.02 * area);
        QVERIFY(std::abs(evenOddArea(formerClose(outline), box) - area) < 0.02 * area);
        // Where rings cross or touch, the resolved points may differ from the reference, so the
        // point-by-point comparison is limited to the rows with pointsKept.
        if (pointsKept) {
            // What the former simplification gave, point for point.
            QCOMPARE(closed, formerClose(outline));
            QCOMPARE(subpaths(closed).size(), subpaths(outline).size());
            for (const QList<QPointF>& ring : subpaths(closed))
                QCOMPARE(ring.first(), ring.last());
        }
    }

    void ringsAreSimpleOnlyWhenNothingMeets_data()
    {
        QTest::addColumn<QList<QList<QPointF>>>("rings");
        QTest::addColumn<bool>("simple");
        // The list omits the closing point; closedRings takes rings with it or without it, as the
        // second row shows.
        const QList<QPointF> sq{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
        QTest::newRow("square") << QList<QList<QPointF>>{sq} << true;
        QTest::newRow("closing point repeated") << QList<QList<QPointF>>{sq + QList<QPointF>{sq.first()}} << true;
        QTest::newRow("repeated vertex") << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(10, 0), QPointF(10, 0),
                                                                   QPointF(10, 10)}}
                                         << true;
        QTest::newRow("collinear vertex") << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(5, 0), QPointF(10, 0),
                                                                    QPointF(10, 10)}}
                                          << true;
        QTest::newRow("nested") << QList<QList<QPointF>>{sq, {QPointF(2, 2), QPointF(3, 2), QPointF(3, 3)}} << true;
        QTest::newRow("two points") << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(1, 1)}} << false;
        QTest::newRow("flat triangle") << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(10, 0), QPointF(20, 0)}}
                                       << false;
        QTest::newRow("bow tie") << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(10, 10), QPointF(10, 0),
                                                           QPointF(0, 10)}}
                                 << false;
        // The corner (10, 5) lies on the square's side x = 10. Touching without crossing is enough
        // to rule rings out, as it is for the shared corner (10, 10) and the point (5, 5) visited
        // twice.
        QTest::newRow("vertex on another ring's edge")
            << QList<QList<QPointF>>{sq, {QPointF(10, 5), QPointF(15, 2), QPointF(15, 8)}} << false;
        QTest::newRow("shared corner") << QList<QList<QPointF>>{sq, {QPointF(10, 10), QPointF(20, 10),
                                                                      QPointF(20, 20), QPointF(10, 20)}}
                                       << false;
        QTest::newRow("ring touching itself")
            << QList<QList<QPointF>>{{QPointF(0, 0), QPointF(10, 0), QPointF(5, 5), QPointF(10, 10), QPointF(0, 10),
                                      QPointF(5, 5)}}
            << false;
        QTest::newRow("crossing rings") << QList<QList<QPointF>>{sq, {QPointF(5, 5), QPointF(15, 5), QPointF(15, 15)}}
                                        << false;
    }
    void ringsAreSimpleOnlyWhenNothingMeets()
    {
        QFETCH(QList<QList<QPointF>>, rings);
        QFETCH(bool, simple);
        QCOMPARE(FA::ringsAreSimple(FA::closedRings(rings)), simple);
    }

    void crossingRingsOfManyMinimaAreResolvedAsBefore()
    {
        // A star of 20000 points crossed by a bar: the grid union would merge
        // its 5000 minima one by one, so Qt's simplification resolves it.
        QPolygonF star;
        for (int i = 0; i < 20000; ++i) {
            const double a = 2 * M_PI * i / 20000;
            const double r = (i % 2 == 0) ? 50.0 : 48.0;
            star.append(QPointF(r * std::cos(a), r * std::sin(a)));
        }
        QPainterPath outline;
        outline.addPolygon(star);
        outline.closeSubpath();
        // The bar reaches from -60 to 60 and so passes both sides of the star, whose radius is 50;
        // without crossings the points would simply be kept.
        outline.addRect(-60, -1, 120, 2);
        // Confirms first that the estimated merge work is above 1e8, so the comparison below
        // exercises the route through Qt's simplification.
        QVERIFY(FA::unionMergeWork(FA::closedRings(PathUtils::pathToPoints(outline))) > 1e8);
        QCOMPARE(FA::closeOpenSubpaths(outline), formerClose(outline));
    }

    void aStarOfTwoMillionVerticesKeepsItsPoints()
    {
        // Where the former simplification never ended.
        QPolygonF star;
        const int n = 2000000;
        for (int i = 0; i < n; ++i) {
            // At radius 50 neighbouring directions are about 0.00016 mm apart, finer than the
            // 0.001 mm grid, so keeping each point means the star cannot have been snapped to it.
            const double a = 2 * M_PI * i / n;
            const double r = (i % 2 == 0) ? 50.0 : 49.0;
            star.append(QPointF(r * std::cos(a), r * std::sin(a)));
        }
        QPainterPath outline;
        outline.addPolygon(star);
        const QPainterPath closed = FA::closeOpenSubpaths(outline);
        // One moveTo, n - 1 lines and one closing line make n + 1 elements, with the last equal to
        // the first.
        QCOMPARE(closed.elementCount(), n + 1);
        QCOMPARE(QPointF(closed.elementAt(n - 1)), star.last());
        QCOMPARE(QPointF(closed.elementAt(n)), star.first());
    }

    void insetOutlineIsTheFillBoundary()
    {
        QVERIFY(nearRect(FA::insetOutline(square(10), 2.0).boundingRect(), QRectF(2, 2, 6, 6)));
        QVERIFY(FA::insetOutline(square(10), 5.5).isEmpty());
    }

    void contourFillRings()
    {
        QVERIFY(FA::contourFill(QPainterPath(), 1.0, 0.0).isEmpty());
        QVERIFY(FA::contourFill(square(10), 1e-6, 0.0).isEmpty());

        const QList<QRectF> rings = ringBounds(FA::contourFill(square(10), 1.0, 0.0));
        QCOMPARE(rings.size(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(nearRect(rings.at(i), QRectF(i, i, 10 - 2 * i, 10 - 2 * i)));
    }

    void contourFillCollapsesAThinRing()
    {
        const QList<QList<QPointF>> sps = subpaths(FA::contourFill(rect(0, 0, 10, 3), 1.0, 0.0));
        QCOMPARE(sps.size(), 2);
        QVERIFY(nearRect(QPolygonF(sps.at(0)).boundingRect(), QRectF(0, 0, 10, 3)));
        // The dash between the first leftmost and first rightmost corner of
        // the 8 x 1 ring, closed: there and back.
        const QList<QPointF> dash = sps.at(1);
        QCOMPARE(dash.size(), 3);
        QCOMPARE(dash.first(), dash.last());
        // The ring spans x = 1 to 9, hence 8. Which of two corners sharing an x is met first
        // depends on where the ring starts, so the loop below takes either y, 1 or 2.
        QCOMPARE(std::fabs(dash.at(1).x() - dash.at(0).x()), 8.0);
        for (const QPointF& p : dash)
            QVERIFY(p.y() == 1.0 || p.y() == 2.0);
    }
};

QTEST_GUILESS_MAIN(TestFillAlgorithm)
#include "tst_fillalgorithm.moc"
