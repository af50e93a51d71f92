/*
 * Checks how GridExtent derives its bounds from the theoretical positions in a table. The data
 * rows cover empty, single-point, flat and NaN input, and two further tests cover a null table and
 * a grid made by initMeasureGrid(). Filled and unfilled points count alike.
 */
#include "ftheta/fthetatable.h"
#include "ftheta/gridextent.h"

#include <QtTest>

#include <limits>

namespace {

// The 40 mm shift makes a mix-up visible: at(3, -2) would give an extent around 43 instead of 3.
FThetaTable::MeasurePoint at(double x, double y, bool filled = false)
{
    FThetaTable::MeasurePoint p;
    p.theoX = x;
    p.theoY = y;
    p.realX = x + 40; // measured positions never stretch the extent
    p.realY = y - 40;
    p.filled = filled;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(FThetaTable::MeasurePoint)

class TestGridExtent : public QObject
{
    Q_OBJECT
private slots:
    void noTable()
    {
        const GridExtent e = GridExtent::fromTable(nullptr);
        QCOMPARE(e.minX, 0.0);
        QCOMPARE(e.maxX, 1.0);
        QCOMPARE(e.minY, 0.0);
        QCOMPARE(e.maxY, 1.0);
    }

    void fromPoints_data()
    {
        QTest::addColumn<QList<FThetaTable::MeasurePoint>>("points");
        QTest::addColumn<QRectF>("extent"); // minX, minY, width, height
        // NaN is dropped per coordinate, not per point: in the "not a number" row (nan, 5) still
        // sets minY to 5 and (-1, nan) still sets minX to -1.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("no points") << QList<FThetaTable::MeasurePoint>{} << QRectF(0, 0, 1, 1);
        // An axis with no width is widened to 1 around its value, so x = 3 becomes 2.5 to 3.5.
        QTest::newRow("one point") << QList{at(3, -2)} << QRectF(2.5, -2.5, 1, 1);
        QTest::newRow("one column") << QList{at(4, -10), at(4, 0), at(4, 10, true)}
                                    << QRectF(3.5, -10, 1, 20);
        QTest::newRow("filled or not") << QList{at(-35, -30, true), at(35, 30)} << QRectF(-35, -30, 70, 60);
        // A point without a place is left out; with none left the axis keeps 0..1.
        QTest::newRow("not a number") << QList{at(nan, 5), at(-1, nan), at(2, 7)}
                                      << QRectF(-1, 5, 3, 2);
        QTest::newRow("no finite x") << QList{at(nan, 5), at(nan, 6)} << QRectF(0, 5, 1, 1);
    }
    void fromPoints()
    {
        QFETCH(QList<FThetaTable::MeasurePoint>, points);
        QFETCH(QRectF, extent);
        FThetaTable t;
        t.measures = points;
        const GridExtent e = GridExtent::fromTable(&t);
        QCOMPARE(e.minX, extent.left());
        QCOMPARE(e.maxX, extent.right());
        QCOMPARE(e.minY, extent.top());
        // QRectF's bottom() is top plus height, so here it is the largest y.
        QCOMPARE(e.maxY, extent.bottom());
    }

    void initialisedGrid()
    {
        FThetaTable t;
        t.initMeasureGrid(5, 7, 100, 60);
        const GridExtent e = GridExtent::fromTable(&t);
        // The nodes span the middle 70 percent of each side: 100 gives -35 to 35 and 60 gives -21
        // to 21.
        QCOMPARE(e.minX, -35.0);
        QCOMPARE(e.maxX, 35.0);
        QCOMPARE(e.minY, -21.0);
        QCOMPARE(e.maxY, 21.0);
    }
};

QTEST_GUILESS_MAIN(TestGridExtent)
#include "tst_gridextent.moc"
