/*
 * Checks the thin-plate-spline corrector from fitting to lookup. build fits the filled nodes of a
 * table and stores the spline in the table's algorithm data; lookup works from that data and
 * answers with a pair of DA values. The tests place points, build, and then either compare lookups
 * with the position the correction should aim at or replace a stored entry and look again. Where
 * no usable spline is stored, the expected answer is the centre, 524288 on both axes.
 */
#include "ftheta/fthetacorrector_tps.h"

#include "fthetatesthelpers.h"

#include <QtTest>

#include <limits>

using namespace FThetaTest;

namespace {

FThetaTable::MeasurePoint point(double x, double y, double ex, double ey)
{
    FThetaTable::MeasurePoint p;
    p.theoX = x;
    p.theoY = y;
    p.realX = x + ex;
    p.realY = y + ey;
    p.filled = true;
    return p;
}

// The points follow no grid: row, column, counts and field size keep their defaults, so the fit
// has to work from the positions.
FThetaTable scatter(const QList<FThetaTable::MeasurePoint>& points)
{
    FThetaTable t;
    t.measures = points;
    return t;
}

// DA values of the position the correction aims at for a measured point.
QPointF aimed(const FThetaTable& t, const FThetaTable::MeasurePoint& p)
{
    // That is theo minus the error: a point at -30 that lands at -29.9 is aimed at -30.1.
    return linearDa(t, 2 * p.theoX - p.realX, 2 * p.theoY - p.realY);
}

bool near(const QPointF& a, const QPointF& b, double tol = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol;
}

} // namespace

class TestFThetaTps : public QObject
{
    Q_OBJECT
private slots:
    // The spline passes through every measured point: aimed at (theo), the
    // correction sends 2·theo − real.
    void interpolatesEveryMeasuredPoint()
    {
        FThetaTable t = grid(5, 5);
        for (int k = 0; k < t.measures.size(); ++k) {
            FThetaTable::MeasurePoint& p = t.measures[k];
            // Skips k = 1, 4, ..., 22, which is 8 of 25 nodes and leaves the 17 expected below;
            // points and weights then hold two values for each, 34.
            p.filled = k % 3 != 1; // a part of the grid only
            p.realX = p.theoX + wavyError(p).x();
            p.realY = p.theoY + wavyError(p).y();
        }
        FThetaCorrectorTPS c;
        // The empty function is enough for this corrector; calling it would throw
        // std::bad_function_call.
        QVERIFY(c.build(t, {}));
        QCOMPARE(t.correctionAlgorithmId, QStringLiteral("tps"));
        QVERIFY(!t.lutDirty);
        const int n = 17;
        QCOMPARE(t.algorithmDataValue(QStringLiteral("count"), {}).toInt(), n);
        QCOMPARE(t.algorithmDataValue(QStringLiteral("points"), {}).toList().size(), 2 * n);
        QCOMPARE(t.algorithmDataValue(QStringLiteral("weights"), {}).toList().size(), 2 * n);
        QCOMPARE(t.algorithmDataValue(QStringLiteral("affine"), {}).toList().size(), 6);
        for (const FThetaTable::MeasurePoint& p : t.measures) {
            if (p.filled)
                QVERIFY(near(c.lookup(t, p.theoX, p.theoY), aimed(t, p)));
        }
    }

    // Three points fit an affine field: no kernel weight, and a point between
    // them gets the interpolated displacement.
    void threePointsFitAnAffineField()
    {
        // An affine field has three coefficients per axis, so three points off a common line fix
        // it and leave nothing for the kernels to bend.
        FThetaTable t = scatter({point(-30, -20, 0.1, 0.0), point(30, -20, 0.0, 0.2), point(0, 30, -0.1, 0.1)});
        FThetaCorrectorTPS c;
        QVERIFY(c.build(t, {}));
        for (const QVariant& w : t.algorithmDataValue(QStringLiteral("weights"), {}).toList())
            QVERIFY(std::abs(w.toDouble()) < 1e-12);
        for (const FThetaTable::MeasurePoint& p : t.measures)
            QVERIFY(near(c.lookup(t, p.theoX, p.theoY), aimed(t, p)));
        // The midpoint of the first two: the mean of their displacements.
        QVERIFY(near(c.lookup(t, 0, -20), linearDa(t, 0 - 0.05, -20 - 0.1)));
    }

    // Points on one line leave the affine part undetermined, and a repeated point gives two equal
    // rows in the equations, so neither case has a single solution. Two points are below the three
    // that an affine part needs.
    void degeneratePointsFail_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("three on a line") << QList<QPointF>{{-30, -30}, {0, 0}, {30, 30}};
        QTest::newRow("five on a line") << QList<QPointF>{{-20, 5}, {-10, 5}, {0, 5}, {10, 5}, {20, 5}};
        QTest::newRow("two coinciding") << QList<QPointF>{{-30, -20}, {30, -20}, {0, 30}, {30, -20}};
        QTest::newRow("two points") << QList<QPointF>{{-30, -20}, {30, -20}};
    }
    void degeneratePointsFail()
    {
        QFETCH(QList<QPointF>, points);
        QList<FThetaTable::MeasurePoint> m;
        for (const QPointF& p : points)
            m.append(point(p.x(), p.y(), 0.01, -0.02));
        FThetaTable t = scatter(m);
        t.lutDirty = false;
        QVERIFY(!FThetaCorrectorTPS().build(t, {}));
        QVERIFY(t.algorithmData.isEmpty());
        QVERIFY(t.lutDirty);
        QCOMPARE(FThetaCorrectorTPS().lookup(t, 1, 2), QPointF(524288, 524288));
    }

    // The spline's data may come from a file: a count that is not a whole
    // number 1..1024, or lists too short for it, answer the centre instead of
    // reading past the lists.
    void hostileDataAnswerTheCentre_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("count 0") << QStringLiteral("count") << QVariant(0);
        QTest::newRow("count -3") << QStringLiteral("count") << QVariant(-3);
        QTest::newRow("count 1025") << QStringLiteral("count") << QVariant(1025);
        // Cut to 32 bits this would be 3, the true count, so the range has to be checked on the
        // wide value.
        QTest::newRow("count 2^32 + 3") << QStringLiteral("count") << QVariant(qlonglong(4294967299LL));
        // Doubled for the list lengths, this exceeds a 32-bit int.
        QTest::newRow("count 1.5e9") << QStringLiteral("count") << QVariant(1.5e9);
        QTest::newRow("count 2.5") << QStringLiteral("count") << QVariant(2.5);
        QTest::newRow("count NaN") << QStringLiteral("count") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("count text") << QStringLiteral("count") << QVariant(QStringLiteral("three"));
        QTest::newRow("count missing") << QStringLiteral("count") << QVariant();
        // Three points call for 6 values in points and 6 in weights; affine also takes 6.
        QTest::newRow("points short") << QStringLiteral("points") << QVariant(QVariantList{0, 0, 1, 1, 2});
        QTest::newRow("weights short") << QStringLiteral("weights") << QVariant(QVariantList{0, 0});
        QTest::newRow("affine short") << QStringLiteral("affine") << QVariant(QVariantList{0, 0, 0, 0, 0});
    }
    void hostileDataAnswerTheCentre()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        FThetaTable t = scatter({point(-30, -20, 0.1, 0.0), point(30, -20, 0.0, 0.2), point(0, 30, -0.1, 0.1)});
        FThetaCorrectorTPS c;
        QVERIFY(c.build(t, {}));
        if (value.isValid())
            t.setAlgorithmData(key, value);
        else
            t.algorithmData.remove(key);
        QCOMPARE(c.lookup(t, 5, 5), QPointF(524288, 524288));
    }

    // A count read back from a file as a whole-valued double still counts.
    void wholeDoubleCountIsRead()
    {
        FThetaTable t = scatter({point(-30, -20, 0.1, 0.0), point(30, -20, 0.0, 0.2), point(0, 30, -0.1, 0.1)});
        FThetaCorrectorTPS c;
        QVERIFY(c.build(t, {}));
        const QPointF before = c.lookup(t, 5, 5);
        t.setAlgorithmData(QStringLiteral("count"), 3.0);
        QCOMPARE(c.lookup(t, 5, 5), before);
    }

    void buildRefusesMoreThan1024Points()
    {
        QList<FThetaTable::MeasurePoint> m;
        // One point over the limit. In hundredths, x runs through 731 * k modulo 9000, which
        // repeats only after 9000 steps, so no points coincide and the count is left as the reason
        // for the refusal.
        for (int k = 0; k < 1025; ++k)
            m.append(point(std::fmod(k * 7.31, 90) - 45, std::fmod(k * 3.17, 90) - 45, 0.01, 0));
        FThetaTable t = scatter(m);
        t.lutDirty = false;
        QVERIFY(!FThetaCorrectorTPS().build(t, {}));
        QVERIFY(t.lutDirty);
        QVERIFY(t.algorithmData.isEmpty());
    }

    // The values follow r² · ln r: 4 · ln 2 at 2 and 0 at 1. At 0 the formula would give NaN, so
    // tiny radii have to be answered with 0 directly; for 1e-13 it must be exactly 0, since
    // QCOMPARE's relative tolerance vanishes against 0.
    void kernel()
    {
        QCOMPARE(FThetaCorrectorTPS::kernel(0), 0.0);
        QCOMPARE(FThetaCorrectorTPS::kernel(1e-13), 0.0);
        QCOMPARE(FThetaCorrectorTPS::kernel(1), 0.0);
        QCOMPARE(FThetaCorrectorTPS::kernel(2), 4 * std::log(2.0));
    }
};

QTEST_GUILESS_MAIN(TestFThetaTps)
#include "tst_fthetatps.moc"
