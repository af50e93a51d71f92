/*
 * Checks the polynomial fit that build stores in a table and that lookup later reads back from
 * there. The tests fill a grid with known errors, run build, and compare the order and the ten
 * coefficients per axis with values worked out by hand. Since the results live in the table and
 * not in the corrector, a temporary corrector is enough for a single call. The last test calls the
 * least squares solver directly, where an empty list means there is no solution.
 */
#include "ftheta/fthetacorrector_polynomial.h"

#include "fthetatesthelpers.h"

#include <QtTest>

using namespace FThetaTest;

namespace {

// A missing key yields an empty list, so callers check the size or use at only after a build that
// succeeded.
QList<double> coefficients(const FThetaTable& t, const QString& key)
{
    QList<double> out;
    for (const QVariant& v : t.algorithmDataValue(key, {}).toList())
        out.append(v.toDouble());
    return out;
}

// The first `count` nodes of a grid in a scattered order (steps of 7 through
// the node list), with errors that differ from node to node.
FThetaTable scattered(int cols, int rows, int count)
{
    FThetaTable t = grid(cols, rows, 100, QPointF(), false);
    const int n = int(t.measures.size()); // 7 and n share no factor, or count is n
    for (int k = 0; k < count; ++k) {
        FThetaTable::MeasurePoint& p = t.measures[count >= n ? k : (k * 7) % n];
        p.filled = true;
        p.realX = p.theoX + wavyError(p).x();
        p.realY = p.theoY + wavyError(p).y();
    }
    return t;
}

} // namespace

class TestFThetaPolynomial : public QObject
{
    Q_OBJECT
private slots:
    // The order follows the number of measured points. A grid with only three
    // distinct columns or rows cannot carry a cubic term, so its fit steps
    // down to order 2 instead of failing; points on one line fail every order.
    void orderFollowsPoints_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("filled");
        QTest::addColumn<int>("order"); // 0: the build fails
        // An order starts at twice its number of terms: 6 points for 3 terms, 10 points for order
        // 2 and 20 for the 10 terms of order 3.
        QTest::newRow("5 points") << 5 << 5 << 5 << 0;
        QTest::newRow("6 points") << 5 << 5 << 6 << 1;
        QTest::newRow("9 points") << 5 << 5 << 9 << 1;
        QTest::newRow("10 points") << 5 << 5 << 10 << 2;
        QTest::newRow("19 points") << 5 << 5 << 19 << 2;
        QTest::newRow("20 points") << 5 << 5 << 20 << 3;
        // 21 points would suffice for order 3, but with columns at -a, 0 and a the cube of x
        // equals a * a * x at each node, so the cubic column depends on the linear one.
        QTest::newRow("3x7 grid") << 3 << 7 << 21 << 2;
        QTest::newRow("7x3 grid") << 7 << 3 << 21 << 2;
        QTest::newRow("3x3 grid") << 3 << 3 << 9 << 1;
    }
    void orderFollowsPoints()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, filled);
        QFETCH(int, order);
        FThetaTable t = scattered(cols, rows, filled);
        // Cleared beforehand so that the check after a failed build proves that build set it.
        t.lutDirty = false;
        QCOMPARE(FThetaCorrectorPolynomial().build(t, {}), order > 0);
        // The id is written even when the fit fails, hence the check before the early return.
        QCOMPARE(t.correctionAlgorithmId, QStringLiteral("polynomial3"));
        if (order == 0) {
            QVERIFY(t.algorithmData.isEmpty());
            QVERIFY(t.lutDirty);
            return;
        }
        QCOMPARE(t.algorithmDataValue(QStringLiteral("order"), {}).toInt(), order);
        // Counts the terms up to the given order: 3, 6 or 10. The stored list keeps ten entries
        // for any order, and those past the count must be zero.
        const int terms = (order + 1) * (order + 2) / 2;
        for (const QString key : {QStringLiteral("coeffsX"), QStringLiteral("coeffsY")}) {
            const QList<double> c = coefficients(t, key);
            QCOMPARE(c.size(), 10);
            for (int k = terms; k < 10; ++k)
                QCOMPARE(c.at(k), 0.0);
        }
    }

    // The stepped-down fit of a 3 x 7 grid is a true quadratic fit: errors
    // that are a quadratic of the position come back as its coefficients.
    void steppedDownFitIsExact()
    {
        FThetaTable t = grid(3, 7);
        for (FThetaTable::MeasurePoint& p : t.measures) {
            // Dividing by 50 puts the position in the units the fit uses, so the factors below
            // come back unchanged as coefficients.
            const double u = p.theoX / 50;
            const double v = p.theoY / 50;
            p.realX = p.theoX + 0.01 + 0.02 * u - 0.03 * v * v + 0.015 * u * v;
            p.realY = p.theoY - 0.02 * u * u + 0.005 * v;
        }
        QVERIFY(FThetaCorrectorPolynomial().build(t, {}));
        // The terms run 1, u, v, u², uv, v², then the cubic ones. So 0.015 for u * v stands at
        // index 4 and -0.03 for v * v at index 5.
        const QList<double> want[2] = {{0.01, 0.02, 0, 0, 0.015, -0.03, 0, 0, 0, 0},
                                       {0, 0, 0.005, -0.02, 0, 0, 0, 0, 0, 0}};
        const QList<double> got[2] = {coefficients(t, QStringLiteral("coeffsX")),
                                      coefficients(t, QStringLiteral("coeffsY"))};
        for (int a = 0; a < 2; ++a) {
            for (int k = 0; k < 10; ++k)
                QVERIFY2(std::abs(got[a].at(k) - want[a].at(k)) < 1e-12, qPrintable(QString::number(k)));
        }
    }

    void pointsOnOneLineFail_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::newRow("one column") << true;
        QTest::newRow("one row") << false;
    }
    void pointsOnOneLineFail()
    {
        QFETCH(bool, vertical);
        FThetaTable t = grid(5, 5, 100, QPointF(0.01, 0.01), false);
        for (FThetaTable::MeasurePoint& p : t.measures)
            p.filled = vertical ? p.col == 1 : p.row == 3;
        // Five points would fail on their count alone; repeat the line.
        t.measures += t.measures;
        // Doubling twice turns the 5 filled nodes into 20, enough for order 3 by count. What
        // remains is that one coordinate is constant, which makes its column a multiple of the
        // constant term even at order 1.
        t.measures += t.measures;
        QVERIFY(!FThetaCorrectorPolynomial().build(t, {}));
        QVERIFY(t.algorithmData.isEmpty());
    }

    void uniformError()
    {
        FThetaTable t = grid(5, 5, 100, QPointF(0.05, -0.02));
        FThetaCorrectorPolynomial c;
        QVERIFY(c.build(t, {}));
        const QList<double> cx = coefficients(t, QStringLiteral("coeffsX"));
        const QList<double> cy = coefficients(t, QStringLiteral("coeffsY"));
        QVERIFY(std::abs(cx.at(0) - 0.05) < 1e-12);
        QVERIFY(std::abs(cy.at(0) + 0.02) < 1e-12);
        // A constant error belongs wholly to the constant term; anything in the others would bend
        // the field.
        for (int k = 1; k < 10; ++k)
            QVERIFY(std::abs(cx.at(k)) < 1e-12 && std::abs(cy.at(k)) < 1e-12);
        const QPointF r = c.lookup(t, 0, 0);
        // lookup moves against the error: from the centre 524288, an error of 0.05 shifts x by
        // -524.2875 and -0.02 shifts y by +209.715, both at 10485.75 per unit.
        QVERIFY(std::abs(r.x() - 523763.7125) < 1e-6);
        QVERIFY(std::abs(r.y() - 524497.715) < 1e-6);
    }

    void missingOrShortCoefficientsAnswerTheCentre_data()
    {
        QTest::addColumn<QVariant>("coeffsX");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("nine") << QVariant(QVariantList{0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTest::newRow("not a list") << QVariant(3.0);
    }
    void missingOrShortCoefficientsAnswerTheCentre()
    {
        QFETCH(QVariant, coeffsX);
        FThetaTable t;
        // The y list is valid with its ten zeros, so only coeffsX can cause the fallback.
        t.setAlgorithmData(QStringLiteral("coeffsY"), QVariantList(10, 0.0));
        if (coeffsX.isValid())
            t.setAlgorithmData(QStringLiteral("coeffsX"), coeffsX);
        // The position is off centre on purpose: treating the missing terms as zero would give a
        // point away from 524288, so the centre proves that the fallback was taken.
        QCOMPARE(FThetaCorrectorPolynomial().lookup(t, 10, 10), QPointF(524288, 524288));
    }

    void leastSquares()
    {
        // Overdetermined: y = 1 + 2x through four points.
        const QList<QList<double>> a = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};
        const QList<double> c = FThetaCorrectorPolynomial::solveLeastSquares(a, {1, 3, 5, 7}, 2);
        QCOMPARE(c.size(), 2);
        QVERIFY(std::abs(c.at(0) - 1) < 1e-12 && std::abs(c.at(1) - 2) < 1e-12);
        // The solver refuses five unknowns from four rows, then a second column that is twice the
        // first, though its right side fits, and lastly two right-hand values for four rows.
        QVERIFY(FThetaCorrectorPolynomial::solveLeastSquares(a, {1, 3, 5, 7}, 5).isEmpty());
        QVERIFY(FThetaCorrectorPolynomial::solveLeastSquares({{1, 2}, {2, 4}, {3, 6}}, {1, 2, 3}, 2).isEmpty());
        QVERIFY(FThetaCorrectorPolynomial::solveLeastSquares(a, {1, 3}, 2).isEmpty());
    }
};

// Nothing here draws, so the core application object is enough and no display is needed.
QTEST_GUILESS_MAIN(TestFThetaPolynomial)
#include "tst_fthetapolynomial.moc"
