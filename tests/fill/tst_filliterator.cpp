/*
 * Checks that FillAlgorithm::FillIterator, which hands out a fill in time-limited pieces, yields
 * the same lines as the one-shot fill functions. Tests call begin() with an outline and
 * FillParams, then repeat nextChunk() with a budget in milliseconds until it returns true;
 * runAll() is that loop and records what each call added. Where a test depends on the number of
 * calls, setClock() puts in a fake clock, so the result does not vary with machine speed. Expected
 * values come from generate() and bowFill(), or from lines counted by hand on a 10 mm square.
 */
#include "fill/fillalgorithm.h"

#include "filltesthelpers.h"

#include <QtTest>

#include <memory>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

FillParams params(int type, double spacing = 1.0)
{
    FillParams p;
    p.type = type;
    p.spacing = spacing;
    return p;
}

// A clock that moves on by `tick` ms every time it is read, so that every
// budget test inside the iterator sees time passing, however fast the machine.
FA::FillIterator::Clock tickingClock(qint64 tick)
{
    // The counter sits behind a shared_ptr so that copies of the clock go on from one common time;
    // held by value, each copy would count on its own. The first read gives `tick`, not 0.
    auto t = std::make_shared<qint64>(0);
    return [t, tick] { return *t += tick; };
}

struct Run
{
    QList<QLineF> lines;
    QList<int> chunkSizes; // lines added by each call
    int calls = 0;
};

// Passes one growing list to every call, so nextChunk() has to append to it, and takes each
// chunk's size from the growth. The last entry of chunkSizes belongs to the finishing call and may
// be 0. maxCalls stops the loop if completion is not reported; a result with fewer calls than that
// ended by itself.
Run runAll(FA::FillIterator& it, int budget, int maxCalls = 1000000)
{
    Run run;
    for (;;) {
        const qsizetype before = run.lines.size();
        const bool done = it.nextChunk(run.lines, budget);
        ++run.calls;
        run.chunkSizes.append(int(run.lines.size() - before));
        if (done || run.calls >= maxCalls)
            return run;
    }
}

QPainterPath testShape()
{
    // Many vertices, a hole, concave notches: rows split into several
    // segments and bridges that are refused.
    return starWithHole(9, 20, 9, 4);
}

} // namespace

class TestFillIterator : public QObject
{
    Q_OBJECT
private slots:
    void nothingToDoFinishesAtOnce_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::newRow("type 0") << square(10) << 0 << 1.0;
        QTest::newRow("spacing 1e-6") << square(10) << 1 << 1e-6;
        QTest::newRow("empty outline") << QPainterPath() << 3 << 1.0;
        QTest::newRow("NaN spacing") << square(10) << 4 << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("outside the outline") << square(0.2) << 1 << 1.0;
    }
    void nothingToDoFinishesAtOnce()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(int, type);
        QFETCH(double, spacing);
        FA::FillIterator it;
        QList<QLineF> lines;
        QVERIFY(it.nextChunk(lines, 10)); // fresh iterators are finished
        it.begin(outline, params(type, spacing));
        QVERIFY(it.nextChunk(lines, 10));
        QVERIFY(lines.isEmpty());
    }

    void chunksConcatenateToTheWholeFill_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("budget");
        QTest::addColumn<bool>("ticking");
        for (int type : {1, 2, 4, 5, 6, 7, 9}) {
            // A budget of 0 or -5 is used up before the call starts, so these cases end only if a
            // call does some work regardless of the time left.
            for (int budget : {-5, 0, 1, 3, 1000000}) {
                QTest::newRow(qPrintable(QString("type %1 budget %2 ticking").arg(type).arg(budget)))
                    << type << budget << true;
            }
            // The steady cases keep the iterator's own clock. How many calls they take depends on
            // the machine, so only their lines are compared.
            QTest::newRow(qPrintable(QString("type %1 budget 0 steady").arg(type))) << type << 0 << false;
            QTest::newRow(qPrintable(QString("type %1 large budget steady").arg(type))) << type << 1000000 << false;
        }
    }
    void chunksConcatenateToTheWholeFill()
    {
        QFETCH(int, type);
        QFETCH(int, budget);
        QFETCH(bool, ticking);
        FillParams p = params(type, 0.7);
        p.angle = 25.0;
        p.inset = 0.3;
        p.direction = 1;
        p.align = FillAlignCenter;
        // generate() gets the outline with its open subpaths closed, while begin() below gets it
        // as it is. The lines can match only if the iterator treats open subpaths the same way.
        const QPainterPath closed = FA::closeOpenSubpaths(testShape());
        const QList<QLineF> whole = pathLines(FA::generate(closed, p));
        QVERIFY(!whole.isEmpty());

        FA::FillIterator it;
        if (ticking)
            it.setClock(tickingClock(1));
        it.begin(testShape(), p);
        const Run run = runAll(it, budget);
        QVERIFY2(nearLines(run.lines, whole, 1e-9),
                 qPrintable(QString("%1 lines, expected %2").arg(run.lines.size()).arg(whole.size())));
        if (ticking && budget < 1000000)
            QVERIFY(run.calls > 1);
    }

    void contourChunksGiveTheRingsAsLines()
    {
        FA::FillIterator it;
        it.setClock(tickingClock(1));
        it.begin(square(10), params(FillParams::Contour));
        const Run run = runAll(it, 0);
        QCOMPARE(run.lines.size(), 20); // rings of 10, 8, 6, 4 and 2 mm, four lines each
        for (int ring = 0; ring < 5; ++ring) {
            QPolygonF pts;
            for (int k = 0; k < 4; ++k)
                pts << run.lines.at(ring * 4 + k).p1() << run.lines.at(ring * 4 + k).p2();
            QVERIFY(nearRect(pts.boundingRect(), QRectF(ring, ring, 10 - 2 * ring, 10 - 2 * ring)));
        }
        // Same rings as the whole fill, here where the corner style cannot matter.
        QCOMPARE(run.lines, pathLines(FA::generate(square(10), params(FillParams::Contour))));
    }

    void everyCallMakesProgress_data()
    {
        QTest::addColumn<int>("type");
        for (int type = 1; type <= 9; ++type)
            QTest::newRow(qPrintable(QString("type %1").arg(type))) << type;
    }
    void everyCallMakesProgress()
    {
        QFETCH(int, type);
        FA::FillIterator it;
        it.setClock(tickingClock(1000)); // every row takes far longer than the budget
        it.begin(testShape(), params(type, 0.9));
        const Run run = runAll(it, 1, 100000);
        QVERIFY(!run.lines.isEmpty());
        QVERIFY(run.calls < 100000);
        // The last call is left out, as it may finish without adding a line. Parallel, Cross and
        // Bow work by whole rows, and a row of this shape can hold several segments, so their
        // chunk sizes are not checked.
        for (int i = 0; i + 1 < run.chunkSizes.size(); ++i) {
            if (type == FillParams::Contour)
                QVERIFY(run.chunkSizes.at(i) <= 1); // one line, or one computed layer
            else if (type != FillParams::Parallel && type != FillParams::Cross && type != FillParams::Bow)
                QCOMPARE(run.chunkSizes.at(i), 1); // one handed-out line
        }
        if (type == FillParams::Contour)
            QVERIFY(run.chunkSizes.contains(0)); // a call that only computed a layer
    }

    // A 10 mm square at a spacing of 1 has ten rows of one line each. Ten calls return false with
    // 1 to 10 lines collected, and the eleventh returns true without adding any.
    void rowsModeReturnsAfterEveryRow()
    {
        FA::FillIterator it;
        it.setClock(tickingClock(1));
        it.begin(square(10), params(FillParams::Parallel));
        QList<QLineF> lines;
        for (int row = 0; row < 10; ++row) {
            QVERIFY(!it.nextChunk(lines, 1)); // the budget runs out after each row
            QCOMPARE(lines.size(), row + 1);
        }
        // Out of time right after the last row: the next call only finishes.
        QVERIFY(it.nextChunk(lines, 1));
        QCOMPARE(lines.size(), 10);
        QVERIFY(it.nextChunk(lines, 1));
        QCOMPARE(lines.size(), 10);
    }

    void crossGivesAllOfOneAngleFirst()
    {
        FillParams p = params(FillParams::Cross);
        p.direction = 1;
        FA::FillIterator it;
        it.begin(square(10), p);
        const Run run = runAll(it, 1000000);
        QCOMPARE(run.lines.size(), 20);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(run.lines.at(i).y1(), run.lines.at(i).y2());
        QCOMPARE(run.lines.at(0).x1(), 0.0);
        QCOMPARE(run.lines.at(1).x1(), 10.0);
        QVERIFY(near(run.lines.at(10).y1(), 0.0, 1e-9)); // the second angle starts forward
        QVERIFY(near(run.lines.at(11).y1(), 10.0, 1e-9));
    }

    void bowIgnoresDirectionAndMatchesTheWholeFill()
    {
        FillParams p = params(FillParams::Bow, 0.6);
        p.angle = -35.0;
        QPainterPath two = testShape();
        two.addRect(30, 5, 8, 3); // a second region with rows of its own
        FA::FillIterator it;
        it.begin(two, p);
        const Run oneWay = runAll(it, 1000000);
        p.direction = 1;
        // The same iterator is started again after a finished run, so state left over from the
        // first fill would show up as a difference here too.
        it.begin(two, p);
        const Run backAndForth = runAll(it, 1000000);
        QCOMPARE(oneWay.lines, backAndForth.lines);
        const QList<QLineF> whole = segments(FA::bowFill(FA::closeOpenSubpaths(two), 0.6, -35.0, 0.0, false, FillAlignEdge));
        QVERIFY(nearLines(oneWay.lines, whole, 1e-9));
    }

    void wholePathModeCarriesTheWalkEdge()
    {
        FillParams p = params(FillParams::Hilbert);
        p.walkEdge = true;
        p.inset = 1.0;
        FA::FillIterator it;
        it.begin(square(10), p);
        const Run run = runAll(it, 1000000);
        const QPainterPath whole = FA::generate(square(10), p);
        QCOMPARE(run.lines, pathLines(whole));
        // The boundary at the inset closes the list.
        QPolygonF last;
        // The edge is a closed ring of four lines, each starting at a different corner, so the
        // four p1() points are enough to give its box: 1 to 9 on both axes, the outline moved in
        // by the inset of 1.
        for (qsizetype i = run.lines.size() - 4; i < run.lines.size(); ++i)
            last << run.lines.at(i).p1();
        QVERIFY(nearRect(last.boundingRect(), QRectF(1, 1, 8, 8)));
    }

    void rowModesNeverCarryTheWalkEdge()
    {
        FillParams p = params(FillParams::Parallel);
        p.walkEdge = true;
        FA::FillIterator it;
        it.begin(square(10), p);
        // Ten rows and nothing else; the four sides of the square would make it 14.
        QCOMPARE(runAll(it, 1000000).lines.size(), 10);
    }

    void completedIteratorLeavesTheListAlone()
    {
        FA::FillIterator it;
        it.begin(square(10), params(FillParams::Stipple));
        runAll(it, 1000000);
        QList<QLineF> lines{QLineF(1, 2, 3, 4)};
        QVERIFY(it.nextChunk(lines, 0));
        QCOMPARE(lines, (QList<QLineF>{QLineF(1, 2, 3, 4)}));
    }

    void beginRestartsAtAnyTime()
    {
        FA::FillIterator it;
        it.setClock(tickingClock(1));
        it.begin(square(10), params(FillParams::Parallel));
        QList<QLineF> lines;
        QVERIFY(!it.nextChunk(lines, 1));
        it.begin(square(10), params(FillParams::Bow));
        const Run run = runAll(it, 1000000);
        // Ten rows plus the nine bridges that join neighbouring rows. Rows left over from the
        // abandoned Parallel fill would raise the count.
        QCOMPARE(run.lines.size(), 19);
    }

    void prepareParallelPlansRows()
    {
        FA::FillIterator::ParallelState st;
        QVERIFY(FA::FillIterator::prepareParallel(rect(0, 0, 10, 10.2), 1.0, 0.0, 0.0, FillAlignCenter, st));
        QCOMPARE(st.rowCount, 10);
        // Ten rows a spacing of 1 apart span 9 mm. Of the 10.2 mm height 1.2 is left over, and
        // centring puts half of it, 0.6, above the first row.
        QVERIFY(near(st.start, 0.6, 1e-12));
        QCOMPARE(st.bottom, 10.2);
        QCOMPARE(st.currentRow, 0);
        QVERIFY(st.forward);
        // Half a spacing high: one row planned, on the bottom edge, so nextChunk
        // ends it without output.
        QVERIFY(FA::FillIterator::prepareParallel(rect(0, 0, 10, 0.5), 1.0, 0.0, 0.0, FillAlignEdge, st));
        QCOMPARE(st.rowCount, 1);
        // With edge alignment the first row would lie at 0.5, below the bottom at 0.4. The same
        // state object held a count of 1 from the call before, so the 0 shows that a refused plan
        // resets it.
        QVERIFY(!FA::FillIterator::prepareParallel(rect(0, 0, 10, 0.4), 1.0, 0.0, 0.0, FillAlignEdge, st));
        QCOMPARE(st.rowCount, 0);
        QVERIFY(!FA::FillIterator::prepareParallel(square(10), 1e-6, 0.0, 0.0, FillAlignEdge, st));
        // An inset of 6 from both sides needs more than the 10 mm there are, so no region is left
        // to plan.
        QVERIFY(!FA::FillIterator::prepareParallel(square(10), 1.0, 0.0, 6.0, FillAlignEdge, st));
    }
};

QTEST_GUILESS_MAIN(TestFillIterator)
#include "tst_filliterator.moc"
