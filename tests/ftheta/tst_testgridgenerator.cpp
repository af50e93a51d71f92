/*
 * Checks the test pattern generator: which strokes it emits and in what order, the estimated
 * marking time, and the marking parameters made from a Config. Strokes come as start and end point
 * pairs, so most tests count pairs or look at fixed indices. Those indices depend on the emission
 * order of frame, centre cross, grid lines, point crosses, then arrowhead and letter for X and for
 * Y. Adding or reordering strokes means recomputing them.
 */
#include "ftheta/testgridgenerator.h"

#include <QLineF>
#include <QtTest>

#include <cmath>

using Config = TestGridGenerator::Config;

namespace {

// Adds up the drawn strokes alone; the travel between one pair and the next is not included.
double totalLength(const QList<std::pair<QPointF, QPointF>>& pairs)
{
    double sum = 0;
    for (const auto& p : pairs)
        sum += QLineF(p.first, p.second).length();
    return sum;
}

// Clears the drawing switches and leaves the other fields at their defaults, so a test can turn on
// just the part it studies.
Config allOff()
{
    Config c;
    c.drawBorder = c.drawCenterCross = c.drawGridLines = false;
    c.drawPointCrosses = c.drawAxisLabels = c.drawAxisArrows = false;
    return c;
}

} // namespace

Q_DECLARE_METATYPE(TestGridGenerator::Config)

class TestTestGridGenerator : public QObject
{
    Q_OBJECT
private slots:
    void defaultGrid()
    {
        const Config c;
        const auto pairs = TestGridGenerator::generateSegments(c);
        // 4 frame, 2 centre cross, 4 + 4 grid lines, 50 cross strokes, 4 arrow
        // and 5 letter strokes.
        QCOMPARE(pairs.size(), 73);
        // The expected length is given to three decimals, hence a tolerance of half the last
        // digit.
        QVERIFY(std::abs(totalLength(pairs) - 1524.998) < 5e-4);
        QCOMPARE(TestGridGenerator::estimateDurationMs(c), qint64(1639));
        // y is flipped: the first frame line runs along y = +hh.
        QCOMPARE(pairs.first().first, QPointF(-50, 50));
        QCOMPARE(pairs.first().second, QPointF(50, 50));
        // ... and the Y arrowhead's tip lies on the negative side.
        // (frame, cross, lines, point crosses, X arrowhead and letter come first)
        QCOMPARE(pairs.at(68).second, QPointF(0, 0.08 * 50 - 50));
        // Both strokes of the head end at the tip. 4 + 2 + 8 + 50 pairs come first, then two for
        // the X arrowhead and two for the letter X, so the Y arrowhead has indices 68 and 69.
        QCOMPARE(pairs.at(69).second, QPointF(0, -46));
        // The centre cross's horizontal line keeps y = -0 after the flip.
        QVERIFY(std::signbit(pairs.at(4).first.y()));
    }

    void pairCounts_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<int>("pairs");
        Config c3;
        // 4 frame, 2 centre cross, 2 + 2 grid lines, 18 cross strokes and 9 for arrows and letters
        // make 37.
        c3.cols = c3.rows = 3;
        QTest::newRow("3x3: middle lines are the centre cross") << c3 << 37;
        Config even;
        even.cols = 4;
        // An even column count puts no line at x = 0, so all 4 vertical lines stay, while the 5
        // rows still lose their middle one.
        QTest::newRow("4 columns: none at x = 0") << even << 4 + 2 + 4 + 4 + 40 + 9;
        Config noCross;
        noCross.drawCenterCross = false;
        QTest::newRow("no centre cross: lines at 0 drawn") << noCross << 4 + 5 + 5 + 50 + 9;
        Config one = allOff();
        one.cols = one.rows = 1;
        one.drawPointCrosses = true;
        QTest::newRow("1x1 crosses only") << one << 2;
        QTest::newRow("all off") << allOff() << 0;
        Config none;
        none.cols = 0;
        none.drawAxisLabels = none.drawAxisArrows = false;
        // Without columns there are no vertical lines and no point crosses, but the rows still
        // give 4 horizontal lines besides the middle one.
        QTest::newRow("no columns") << none << 4 + 2 + 4;
    }
    void pairCounts()
    {
        QFETCH(Config, config);
        QFETCH(int, pairs);
        QCOMPARE(TestGridGenerator::generateSegments(config).size(), pairs);
    }

    void singleCrossSitsAtTheOrigin()
    {
        Config c = allOff();
        c.cols = c.rows = 1;
        c.drawPointCrosses = true;
        const auto pairs = TestGridGenerator::generateSegments(c);
        // The flip can turn y = 0 into -0, which compares equal to 0, so the sign does not matter
        // here.
        QCOMPARE(pairs.at(0).first, QPointF(-1, 0));
        QCOMPARE(pairs.at(0).second, QPointF(1, 0));
        QCOMPARE(pairs.at(1).first, QPointF(0, 1));
        QCOMPARE(pairs.at(1).second, QPointF(0, -1));
    }

    void estimate_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("zero speed") << 0.0 << qint64(0);
        QTest::newRow("negative speed") << -5.0 << qint64(0);
        // An empty pattern still takes 100 ms, whereas a speed of zero or below gives 0.
        QTest::newRow("nothing to mark") << 1000.0 << qint64(100);
    }
    void estimate()
    {
        QFETCH(double, speed);
        QFETCH(qint64, ms);
        Config c = allOff();
        c.speed = speed;
        QCOMPARE(TestGridGenerator::estimateDurationMs(c), ms);
    }

    void params()
    {
        Config c;
        c.power = 35;
        c.speed = 800;
        c.frequency = 40;
        c.releaseTime = 3;
        c.cols = 9; // grid fields do not matter
        const MarkSequence::Segment s = TestGridGenerator::makeParams(c);
        QCOMPARE(s.power, 35.0);
        QCOMPARE(s.speed, 800.0);
        // The jump speed comes out equal to the marking speed set above.
        QCOMPARE(s.jumpSpeed, 800.0);
        QCOMPARE(s.frequency, 40.0);
        QCOMPARE(s.releaseTime, 3.0);
        // From here on the expected values are ones this test never put into the config.
        QCOMPARE(s.keepPower, 20.0);
        QCOMPARE(s.jumpDelay, 150.0);
        QCOMPARE(s.laserOnDelay, 150.0);
        QCOMPARE(s.laserOffDelay, 150.0);
        QCOMPARE(s.cornerDelay, 0.0);
        QCOMPARE(s.pulseWidthNs, 0.0);
        QVERIFY(s.dotFirst);
        QCOMPARE(s.dotCount, 1);
        QCOMPARE(s.kind, 24);
        QVERIFY(!s.color.isValid());
        // The result carries parameters without geometry: both ends stay at the origin and no
        // packets are attached.
        QCOMPARE(s.start, QPointF());
        QCOMPARE(s.end, QPointF());
        QVERIFY(!s.isJump && !s.isDot && !s.isAuxiliary && !s.simpleMode && !s.dotLast);
        QCOMPARE(s.grey, quint8(0));
        QCOMPARE(s.layer, 0);
        QVERIFY(s.packets.isEmpty());
    }
};

// The generator needs no widgets or screen, so a core application is enough.
QTEST_GUILESS_MAIN(TestTestGridGenerator)
#include "tst_testgridgenerator.moc"
