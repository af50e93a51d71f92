/*
 * Checks the geometry that finds the stretch of an outline under the pointer, up to the cuts made
 * by other outlines. The helper hover chains the steps: the target becomes segments, the others
 * give cut points, the segments are split there, and the span nearest the pointer grows until cuts
 * stop it. The remaining tests call single steps directly.
 */
#include "canvas/trimhover.h"

#include <QtTest>

using namespace TrimHover;

namespace {

constexpr double kTol = 0.01;

// The first point is repeated at the end, which gives the fourth edge, from (0, 10) to (0, 0).
const PointLists kRect{{QPointF(0, 0), QPointF(20, 0), QPointF(20, 10), QPointF(0, 10), QPointF(0, 0)}};

// The hover run at p over the target crossed by the others.
QList<QLineF> hover(const PointLists& target, const QList<PointLists>& others, const QPointF& p,
                    double reach = 1.0)
{
    const QList<QLineF> segments = segmentsOf(target);
    const QList<QPointF> cuts = cutPoints(segments, others, kTol);
    const QList<QLineF> spans = splitSpans(segments, cuts);
    // growRun needs the cuts again, because spans also meet at plain corners, where the run must
    // go on.
    return growRun(spans, nearestSpan(spans, p, reach), cuts, kTol);
}

bool sameLine(const QLineF& a, const QLineF& b)
{
    // Direction counts: the same line with its ends swapped is a different one.
    return QLineF(a.p1(), b.p1()).length() < 1e-9 && QLineF(a.p2(), b.p2()).length() < 1e-9;
}

} // namespace

class TestTrimHover : public QObject
{
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void parallelOverlapCutsAtItsMiddle();
    void endPointNearAnEdgeCutsAtItsFoot();
    void degenerateSegmentsNeverCut();
    void runPathIsOneLinePerSpan();
};

void TestTrimHover::runs_data()
{
    QTest::addColumn<QList<PointLists>>("others");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QList<QLineF>>("run");
    const PointLists vertical{{QPointF(10, -5), QPointF(10, 15)}};
    // The cuts are at (10, 0) and (10, 10). The run lists the span under the pointer first, then
    // its neighbours, and runs() compares in that order.
    QTest::newRow("left edge of a crossed rectangle")
        << QList<PointLists>{vertical} << QPointF(0.2, 5)
        << QList<QLineF>{QLineF(0, 10, 0, 0), QLineF(10, 10, 0, 10), QLineF(0, 0, 10, 0)};
    // The cut on the top edge also divides the bottom edge at its projection.
    QTest::newRow("single cut: the whole outline")
        << QList<PointLists>{{{QPointF(10, -5), QPointF(10, 5)}}} << QPointF(0.2, 5)
        << QList<QLineF>{QLineF(0, 10, 0, 0),   QLineF(10, 10, 0, 10), QLineF(0, 0, 10, 0),
                         QLineF(20, 10, 10, 10), QLineF(20, 0, 20, 10), QLineF(10, 0, 20, 0)};
    QTest::newRow("between two crossings of one edge")
        << QList<PointLists>{vertical, {{QPointF(14, -5), QPointF(14, 5)}}} << QPointF(12, 0.2)
        << QList<QLineF>{QLineF(10, 0, 14, 0)};
    // (50, 50) is 50 away from the nearest corner (20, 10), far past the reach of 1.
    QTest::newRow("far pointer: nothing") << QList<PointLists>{vertical} << QPointF(50, 50) << QList<QLineF>{};
}

void TestTrimHover::runs()
{
    QFETCH(QList<PointLists>, others);
    QFETCH(QPointF, pointer);
    QFETCH(QList<QLineF>, run);
    const QList<QLineF> got = hover(kRect, others, pointer);
    // Sizes are compared first so that at(i) below stays in range.
    QCOMPARE(got.size(), run.size());
    for (int i = 0; i < run.size(); ++i)
        QVERIFY2(sameLine(got.at(i), run.at(i)), qPrintable(QString::number(i)));
}

void TestTrimHover::parallelOverlapCutsAtItsMiddle()
{
    const QList<QPointF> cuts = cutPoints(segmentsOf(kRect), {{{QPointF(4, 0), QPointF(8, 0)}}}, kTol);
    // The overlap runs from x = 4 to x = 8 and has no single crossing, so its middle stands for
    // it.
    QVERIFY(cuts.contains(QPointF(6, 0)));
}

void TestTrimHover::endPointNearAnEdgeCutsAtItsFoot()
{
    // The line stops 0.005 short of the bottom edge, within kTol, and the cut lies on the edge,
    // not at the line's end.
    const QList<QPointF> cuts = cutPoints(segmentsOf(kRect), {{{QPointF(7, -5), QPointF(7, -0.005)}}}, kTol);
    QCOMPARE(cuts.size(), 1);
    QVERIFY(QLineF(cuts.first(), QPointF(7, 0)).length() < 1e-9);
}

void TestTrimHover::degenerateSegmentsNeverCut()
{
    QPointF hit;
    QVERIFY(!crossing(QLineF(0, 0, 10, 0), QLineF(5, 0, 5, 0), kTol, &hit));
    QVERIFY(!crossing(QLineF(5, 0, 5, 0), QLineF(0, 0, 10, 0), kTol, &hit));
    const QList<QLineF> spans = splitSpans({QLineF(3, 3, 3, 3)}, {QPointF(3, 3)});
    // A cut on a segment without length neither splits nor drops it.
    QCOMPARE(spans.size(), 1);
}

void TestTrimHover::runPathIsOneLinePerSpan()
{
    const QPainterPath path = runPath({QLineF(0, 0, 1, 0), QLineF(1, 0, 1, 1)});
    // Each line adds a move and a line element, even where it starts at the previous one's end.
    QCOMPARE(path.elementCount(), 4);
    QVERIFY(path.elementAt(0).isMoveTo() && path.elementAt(2).isMoveTo());
}

QTEST_MAIN(TestTrimHover)
#include "tst_trimhover.moc"
