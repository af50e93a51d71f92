// The correctors that fill the 256 x 256 lookup table: bilinear, bicubic and
// B-spline.

#include "ftheta/fthetacorrector_bicubic.h"
#include "ftheta/fthetacorrector_bilinear.h"
#include "ftheta/fthetacorrector_bspline.h"

#include "fthetatesthelpers.h"

#include <QtTest>

using namespace FThetaTest;

namespace {

const QStringList kLutIds = {QStringLiteral("bilinear"), QStringLiteral("bicubic"),
                             QStringLiteral("bspline")};

// Field position of a lookup-table node.
double nodePos(int i, double size)
{
    return (i / 255.0 * 2 - 1) * size / 2;
}

FThetaTable::Cell cell(const FThetaTable& t, int c, int r)
{
    return t.lut.at(r * 256 + c);
}

QPointF cellPoint(const FThetaTable& t, int c, int r)
{
    const FThetaTable::Cell k = cell(t, c, r);
    return QPointF(k.daX, k.daY);
}

void addLutIds()
{
    QTest::addColumn<QString>("id");
    for (const QString& id : kLutIds)
        QTest::newRow(qPrintable(id)) << id;
}

} // namespace

class TestFThetaGridCorrectors : public QObject
{
    Q_OBJECT
private slots:
    // Cell r * 256 + c holds the mapping of the node at column c, row r, with
    // row 0 at y = -h / 2; the field is not square so x and y cannot mix.
    void lutLayout_data() { addLutIds(); }
    void lutLayout()
    {
        QFETCH(QString, id);
        FThetaTable t;
        t.initMeasureGrid(5, 5, 120, 80);
        QVERIFY(corrector(id)->build(t, rawMap(120, 80)));
        QCOMPARE(t.lut.size(), 65536);
        const auto map = rawMap(120, 80);
        for (const auto& [c, r] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {17, 200}, {128, 3}}) {
            const QPointF want = map(QPointF(nodePos(c, 120), nodePos(r, 80)));
            QCOMPARE(cellPoint(t, c, r), want);
        }
        QCOMPARE(cell(t, 0, 0).daX, 1u); // -60 mm maps to 0.5, rounded up
        QCOMPARE(cell(t, 255, 255).daY, 1048575u);
    }

    // The grid interpolators truncate their cells, the B-spline rounds them;
    // both keep to 0..1048575.
    void cellConversion_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QPointF>("mapped");
        QTest::addColumn<QPointF>("cell");
        for (const QString& id : kLutIds) {
            const bool rounds = id == QLatin1String("bspline");
            QTest::addRow("%s fractions", qPrintable(id))
                << id << QPointF(1000.7, 2000.5) << (rounds ? QPointF(1001, 2001) : QPointF(1000, 2000));
            QTest::addRow("%s below half", qPrintable(id))
                << id << QPointF(1000.2, 7.49) << QPointF(1000, 7);
            QTest::addRow("%s out of range", qPrintable(id))
                << id << QPointF(-3.7, 2e6) << QPointF(0, 1048575);
            QTest::addRow("%s just above the top", qPrintable(id))
                << id << QPointF(1048575.4, 1048575.6) << QPointF(1048575, 1048575);
        }
    }
    void cellConversion()
    {
        QFETCH(QString, id);
        QFETCH(QPointF, mapped);
        QFETCH(QPointF, cell);
        FThetaTable t = grid(5, 5);
        QVERIFY(corrector(id)->build(t, [mapped](const QPointF&) { return mapped; }));
        QCOMPARE(cellPoint(t, 0, 0), cell);
        QCOMPARE(cellPoint(t, 100, 200), cell);
    }

    // Lookups interpolate the cells; a table whose LUT is not exactly 65536
    // cells answers the centre.
    void lookupReadsCells_data() { addLutIds(); }
    void lookupReadsCells()
    {
        QFETCH(QString, id);
        const auto c = corrector(id);
        FThetaTable t = grid(5, 5, 100, QPointF(0.02, -0.01));
        QVERIFY(c->build(t, rawMap(100, 100)));
        QCOMPARE(c->lookup(t, nodePos(40, 100), nodePos(90, 100)), cellPoint(t, 40, 90));
        QCOMPARE(c->lookup(t, 50, 50), cellPoint(t, 255, 255));
        QCOMPARE(c->lookup(t, -50, 50), cellPoint(t, 0, 255));
        // Beyond the field the edge cells hold.
        QCOMPARE(c->lookup(t, 400, -400), cellPoint(t, 255, 0));
        // Halfway between two nodes.
        const QPointF mid = c->lookup(t, (nodePos(40, 100) + nodePos(41, 100)) / 2, nodePos(90, 100));
        QCOMPARE(mid, (cellPoint(t, 40, 90) + cellPoint(t, 41, 90)) / 2);

        for (const int size : {0, 1, 65535, 65537}) {
            FThetaTable odd = t;
            odd.lut.resize(size);
            QCOMPARE(c->lookup(odd, 10, 10), QPointF(524288, 524288));
        }
    }

    void unbuiltTableLooksUpStoredCells_data() { addLutIds(); }
    void unbuiltTableLooksUpStoredCells()
    {
        QFETCH(QString, id);
        FThetaTable t;
        QCOMPARE(corrector(id)->lookup(t, 12, -30), QPointF(524288, 524288));
        t.lut[5 * 256 + 7] = FThetaTable::Cell{1000, 2000};
        // At the node itself, up to the rounding of the position.
        const QPointF r = corrector(id)->lookup(t, nodePos(7, 100), nodePos(5, 100));
        QVERIFY(std::abs(r.x() - 1000) < 1e-6 && std::abs(r.y() - 2000) < 1e-6);
    }

    // A build on a table with a LUT of another size brings it to 65536 cells.
    void buildRestoresLutSize()
    {
        FThetaTable t = grid(5, 5);
        t.lut.resize(70000);
        QVERIFY(FThetaCorrectorBilinear().build(t, rawMap(100, 100)));
        QCOMPARE(t.lut.size(), 65536);
        t.lut.resize(10);
        t.gridCols = 1; // too small: only the size is put right
        QVERIFY(!FThetaCorrectorBilinear().build(t, rawMap(100, 100)));
        QCOMPARE(t.lut.size(), 65536);
        QCOMPARE(cellPoint(t, 255, 255), QPointF(524288, 524288));
    }

    // A 0.1 mm error in x at an interior node moves the target there by
    // -0.1 mm, falling off linearly to the neighbouring nodes.
    void bilinearErrorInfluence()
    {
        FThetaTable t = grid(5, 5, 100, QPointF(), false);
        FThetaTable::MeasurePoint& p = t.measures[2 * 5 + 2]; // the centre node
        p.realX = p.theoX + 0.1;
        p.filled = true;
        const double pitch = 0.7 / 2; // one grid step in normalised field units
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, 0, 0), QPointF(0.1, 0));
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, pitch / 2, 0).x(), 0.05);
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, pitch / 4, -pitch / 2).x(), 0.075 * 0.5);
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, pitch, 0), QPointF(0, 0));
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, 0, pitch), QPointF(0, 0));
    }

    // The ratio maps the field onto the measured area: 0.2 acts as 0.3 and 1.5
    // as 1, and beyond the area the nearest edge of the grid holds.
    void samplersFollowTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("actsAs");
        QTest::newRow("0.2 as 0.3") << 0.2 << 0.3;
        QTest::newRow("1.5 as 1") << 1.5 << 1.0;
        QTest::newRow("0.7") << 0.7 << 0.7;
    }
    void samplersFollowTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(double, actsAs);
        FThetaTable t = grid(5, 5);
        for (FThetaTable::MeasurePoint& p : t.measures) {
            p.realX = p.theoX + wavyError(p).x();
            p.realY = p.theoY + wavyError(p).y();
        }
        FThetaTable ref = t;
        t.correctionRatio = ratio;
        ref.correctionRatio = actsAs;
        for (const double u : {-1.0, -0.55, -0.1, 0.2, 0.33, 0.9, 1.0}) {
            QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, u, -u / 2),
                     FThetaCorrectorBilinear::sampleOffset(ref, u, -u / 2));
            QCOMPARE(FThetaCorrectorBicubic::sampleOffsetBicubic(t, u, -u / 2),
                     FThetaCorrectorBicubic::sampleOffsetBicubic(ref, u, -u / 2));
        }
        // Beyond the measured area: the edge of the grid.
        const double s = actsAs;
        QCOMPARE(FThetaCorrectorBilinear::sampleOffset(t, 1, 1), FThetaCorrectorBilinear::sampleOffset(t, s, s));
        QCOMPARE(FThetaCorrectorBicubic::sampleOffsetBicubic(t, -1, 1),
                 FThetaCorrectorBicubic::sampleOffsetBicubic(t, -s, s));
    }

    void catmullRomWeights_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QList<double>>("weights");
        QTest::newRow("0") << 0.0 << QList<double>{0, 1, 0, 0};
        QTest::newRow("1") << 1.0 << QList<double>{0, 0, 1, 0};
        QTest::newRow("0.5") << 0.5 << QList<double>{-0.0625, 0.5625, 0.5625, -0.0625};
    }
    void catmullRomWeights()
    {
        QFETCH(double, t);
        QFETCH(QList<double>, weights);
        double w[4];
        FThetaCorrectorBicubic::catmullRomWeights(t, w[0], w[1], w[2], w[3]);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(w[k] + 1.0, weights.at(k) + 1.0);
    }

    // Both grid samplers and the B-spline surface pass through every node's
    // error, the last row and column included.
    void interpolatorsReproduceNodeErrors()
    {
        FThetaTable t = grid(5, 6, 100, QPointF(), true);
        for (FThetaTable::MeasurePoint& p : t.measures) {
            p.realX = p.theoX + wavyError(p).x();
            p.realY = p.theoY + wavyError(p).y();
        }
        QVERIFY(FThetaCorrectorBSpline().build(t, rawMap(100, 100)));
        QList<QPointF> net;
        const QVariantList ctrl = t.algorithmDataValue(QStringLiteral("ctrlPts"), {}).toList();
        QCOMPARE(ctrl.size(), 2 * 5 * 6);
        for (int k = 0; k < ctrl.size(); k += 2)
            net.append(QPointF(ctrl.at(k).toDouble(), ctrl.at(k + 1).toDouble()));
        const QList<double> ku = FThetaCorrectorBSpline::makeKnots(5);
        const QList<double> kv = FThetaCorrectorBSpline::makeKnots(6);
        for (const FThetaTable::MeasurePoint& p : t.measures) {
            const QPointF e(p.realX - p.theoX, p.realY - p.theoY);
            const double u = (p.col / 4.0 * 2 - 1) * 0.7;
            const double v = (p.row / 5.0 * 2 - 1) * 0.7;
            const QPointF lin = FThetaCorrectorBilinear::sampleOffset(t, u, v);
            const QPointF cub = FThetaCorrectorBicubic::sampleOffsetBicubic(t, u, v);
            const QPointF bsp = FThetaCorrectorBSpline::eval2D(net, 5, 6, ku, kv, p.col / 4.0, p.row / 5.0);
            for (const QPointF& got : {lin, cub, bsp}) {
                QVERIFY2(std::abs(got.x() - e.x()) < 1e-9 && std::abs(got.y() - e.y()) < 1e-9,
                         qPrintable(QStringLiteral("node %1,%2").arg(p.col).arg(p.row)));
            }
        }
    }

    void bsplineKnots_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<double>>("knots");
        QTest::newRow("4") << 4 << QList<double>{0, 0, 0, 0, 1, 1, 1, 1};
        QTest::newRow("5") << 5 << QList<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1};
        QTest::newRow("7") << 7 << QList<double>{0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1};
    }
    void bsplineKnots()
    {
        QFETCH(int, n);
        QFETCH(QList<double>, knots);
        QCOMPARE(FThetaCorrectorBSpline::makeKnots(n), knots);
    }

    void bsplineBasisAtTheEnd()
    {
        const QList<double> k = FThetaCorrectorBSpline::makeKnots(4);
        QVERIFY(std::abs(FThetaCorrectorBSpline::basis(3, 1.0, k) - 1) < 1e-9);
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(FThetaCorrectorBSpline::basis(i, 1.0, k)) < 1e-9);
        // Out of reach of the knots: no basis, and no read beyond them.
        QCOMPARE(FThetaCorrectorBSpline::basis(-1, 0.5, k), 0.0);
        QCOMPARE(FThetaCorrectorBSpline::basis(10, 0.5, k), 0.0);
        QCOMPARE(FThetaCorrectorBSpline::basis(0, 0.5, {0, 0, 1}), 0.0);
    }

    void bsplineInterpolation()
    {
        QVERIFY(FThetaCorrectorBSpline::interp1D({1, 2, 3}).isEmpty());
        // A constant gives a constant control net (the basis sums to one).
        const QList<double> c = FThetaCorrectorBSpline::interp1D({0.3, 0.3, 0.3, 0.3, 0.3});
        QCOMPARE(c.size(), 5);
        for (double v : c)
            QVERIFY(std::abs(v - 0.3) < 1e-12);
    }

    void bsplineData()
    {
        FThetaTable t = grid(5, 5, 100, QPointF(0.04, -0.03));
        QVERIFY(FThetaCorrectorBSpline().build(t, rawMap(100, 100)));
        const QVariantList ctrl = t.algorithmDataValue(QStringLiteral("ctrlPts"), {}).toList();
        QCOMPARE(ctrl.size(), 50);
        for (int k = 0; k < ctrl.size(); k += 2) {
            QVERIFY(std::abs(ctrl.at(k).toDouble() - 0.04) < 1e-12);
            QVERIFY(std::abs(ctrl.at(k + 1).toDouble() + 0.03) < 1e-12);
        }
        QCOMPARE(t.algorithmDataValue(QStringLiteral("cols"), {}).toInt(), 5);
        QCOMPARE(t.algorithmDataValue(QStringLiteral("rows"), {}).toInt(), 5);
        QVERIFY(!t.lutDirty);
    }

    void solverRefusesSingularAndMismatchedSystems()
    {
        QVERIFY(FThetaCorrectorBSpline::solveLinearSystem({}, {}).isEmpty());
        QVERIFY(FThetaCorrectorBSpline::solveLinearSystem({{1, 0}, {0, 1}}, {1}).isEmpty());
        QVERIFY(FThetaCorrectorBSpline::solveLinearSystem({{1, 2}, {2, 4}}, {1, 2}).isEmpty());
        QVERIFY(FThetaCorrectorBSpline::solveLinearSystem({{1, 2}, {3}}, {1, 2}).isEmpty());
        const QList<double> x = FThetaCorrectorBSpline::solveLinearSystem({{0, 2}, {3, 1}}, {4, 5});
        QCOMPARE(x, (QList<double>{1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestFThetaGridCorrectors)
#include "tst_fthetagridcorrectors.moc"
