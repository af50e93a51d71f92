#include "fill/fillalgorithm.h"
#include "fill/fillinternal.h"

#include "filltesthelpers.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace FillTest;
namespace FA = FillAlgorithm;

// Whatever a record, an RPC call or an import asks for, a fill ends with a
// bounded result. These tests only check the bounds; how long a fill takes
// is measured by bench_fill, not asserted here.
class TestFillCaps : public QObject
{
    Q_OBJECT
private:
    static double elementBound(int type)
    {
        using namespace FA::Caps;
        switch (type) {
        case FillParams::Parallel:
            return 2.0 * kMaxRows + 2.0 * kMaxCrossings;
        case FillParams::Cross:
            return 4.0 * kMaxRows + 4.0 * kMaxCrossings;
        case FillParams::Bow:
            return 4.0 * kMaxCrossings;
        case FillParams::Contour:
        case FillParams::Spiral:
        case FillParams::Isoline:
            return 3.0 * kMaxRingPoints;
        case FillParams::Wave:
            return 2.0 * kMaxWaveSamples;
        case FillParams::Stipple:
            return 2.0 * kMaxStippleDots;
        case FillParams::Hilbert:
            return double(kHilbertMaxOrder) * kHilbertMaxOrder;
        }
        return 0.0;
    }

    // capped: the caps make the fill coarser here, and it must still give
    // lines; except lists the types for which nothing is expected of it.
    static void addTypes(const char* name, const QPainterPath& outline, double spacing, double angle,
                         double inset, bool capped, const QList<int>& except = {})
    {
        for (int type = 1; type <= 9; ++type) {
            QTest::newRow(qPrintable(QString("%1, type %2").arg(name).arg(type)))
                << outline << type << spacing << angle << inset << (capped && !except.contains(type));
        }
    }

private slots:
    void fillsStayWithinTheirCaps_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("inset");
        QTest::addColumn<bool>("lines");

        addTypes("10 mm at 1e-5", square(10), 1e-5, 0.0, 0.0, true);
        addTypes("1e6 mm at 1e-5", square(1e6), 1e-5, 10.0, 0.0, true);
        // Only bounded and finite: the grid cannot hold these.
        addTypes("off the grid", rect(-1e100, -1e100, 2e100, 2e100), 1.0, 0.0, 0.0, false);
        addTypes("off the grid, inset", rect(-1e100, -1e100, 2e100, 2e100), 1.0, 0.0, 0.5, false);
        // The hair is thinner than an isoline step; the wave's rows and the
        // Hilbert samples, spread out by their caps, all miss it.
        addTypes("a hair 1e6 long", rect(0, 0, 1e6, 0.002), 0.001, 0.0, 0.0, true,
                 {FillParams::Wave, FillParams::Isoline, FillParams::Hilbert});
        addTypes("huge angle and inset", square(50), 0.5, 1e300, 1e300, false);

        QPainterPath nanCorner = starWithHole(20, 30, 12, 5);
        nanCorner.setElementPositionAt(3, std::numeric_limits<double>::quiet_NaN(), 1.0);
        nanCorner.setElementPositionAt(7, 2.0, std::numeric_limits<double>::infinity());
        addTypes("NaN and infinite corners", nanCorner, 0.2, 0.0, 0.0, false);

        QPainterPath many;
        for (int i = 0; i < 400; ++i)
            many.addRect(10.0 * (i % 20), 10.0 * (i / 20), 6, 6);
        addTypes("400 squares at 1e-4", many, 1e-4, 0.0, 0.0, true);
    }
    void fillsStayWithinTheirCaps()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(int, type);
        QFETCH(double, spacing);
        QFETCH(double, angle);
        QFETCH(double, inset);
        QFETCH(bool, lines);
        FillParams p;
        p.type = type;
        p.spacing = spacing;
        p.angle = angle;
        p.inset = inset;
        p.direction = 1;
        const QPainterPath hatch = FA::generate(outline, p);
        QVERIFY2(hatch.elementCount() <= elementBound(type), qPrintable(QString::number(hatch.elementCount())));
        for (int i = 0; i < hatch.elementCount(); ++i) {
            const QPainterPath::Element e = hatch.elementAt(i);
            if (!std::isfinite(e.x) || !std::isfinite(e.y))
                QFAIL("non-finite point in a fill");
        }
        // An empty hatch is within every bound: a capped fill must still fill.
        if (lines)
            QVERIFY(!pathLines(hatch).isEmpty());
    }

    void rowsAreCapped()
    {
        // 10^11 rows asked for: the spacing is raised until 100000 remain.
        const QList<QLineF> lines = segments(FA::parallelFill(square(1e6), 1e-5, 0.0, 0.0, false, FillAlignEdge));
        QCOMPARE(lines.size(), FA::Caps::kMaxRows);
        QVERIFY(near(lines.at(1).y1() - lines.at(0).y1(), 10.0, 1e-6));
    }

    void spacingIsAtLeastTheEditorsMinimum()
    {
        const QList<QLineF> lines = segments(FA::parallelFill(rect(0, 0, 1, 0.01), 1e-5, 0.0, 0.0, false, FillAlignEdge));
        QCOMPARE(lines.size(), 10); // 0.001 mm apart, not 1e-5
        QVERIFY(near(lines.at(1).y1() - lines.at(0).y1(), 0.001, 1e-12));
    }

    void ringSetsAreCapped()
    {
        // A square 1e6 mm wide at the minimum spacing would need 5e8 rings.
        QList<QPainterPath> layers;
        const int count = FA::contourLayersClipper(square(1e6), 0.001, 0.0, layers);
        QVERIFY(count > 1);
        QVERIFY(count * (4 + FA::Caps::kOffsetCallCost) <= FA::Caps::kMaxRingWork * 1.01);

        FA::FillIterator it;
        FillParams p;
        p.type = FillParams::Contour;
        p.spacing = 0.001;
        it.begin(square(1e6), p);
        QList<QLineF> lines;
        int chunks = 0;
        while (!it.nextChunk(lines, 1000000))
            ++chunks;
        QVERIFY(lines.size() > 4); // more than the boundary
        QVERIFY(lines.size() <= 4 * FA::Caps::kMaxContourLayers);
    }

    void crossingsAreCapped()
    {
        // A comb of 2000 teeth: every row crosses 4000 edges.
        QPainterPath comb;
        comb.moveTo(0, 0);
        for (int i = 0; i < 2000; ++i) {
            comb.lineTo(2.0 * i, 100);
            comb.lineTo(2.0 * i + 1, 100);
            comb.lineTo(2.0 * i + 1, 0);
        }
        comb.closeSubpath();
        const QPainterPath hatch = FA::parallelFill(comb, 0.001, 0.0, 0.0, false, FillAlignEdge);
        QVERIFY(hatch.elementCount() <= 2 * FA::Caps::kMaxCrossings / 2 + 2);
        QVERIFY(hatch.elementCount() > FA::Caps::kMaxCrossings / 2);
    }
};

QTEST_GUILESS_MAIN(TestFillCaps)
#include "tst_fillcaps.moc"
