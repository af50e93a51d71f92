/*
 * Checks how polylines become jump and mark segments: merging of short steps, corner delays,
 * joining of close ends and simple-mode runs. The merge criteria are tested directly on
 * mergeShortSegments; the other tests set AppSettings or LaserParams, build a snapshot and inspect
 * the segments. Settings are read from a shared singleton, so init renews them before each test.
 * The builder starts at (0, 0) by default, and a path beginning there needs no first jump, which
 * the expected segment counts rely on.
 */
#include "sequencetesthelpers.h"

using namespace SequenceTest;

namespace {

QList<QPointF> straight(int n, double step)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i * step, 0));
    return points;
}

QList<Segment> marksOf(const Sequence& s)
{
    QList<Segment> marks;
    for (const Segment& seg : s.segments) {
        if (!seg.isJump)
            marks.append(seg);
    }
    return marks;
}

// Closed by repeating the first point: five points, four marks, three corners passed on the way.
// The corner at the closing point has no mark after it.
const QList<QPointF> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

} // namespace

class TestPathEmission : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void init() { useFreshSettings(m_dir); }

    void mergeCriteria_data();
    void mergeCriteria();
    void minimumFromSpeed_data();
    void minimumFromSpeed();
    void cornerDelayFilter_data();
    void cornerDelayFilter();
    void closeEndsJoin_data();
    void closeEndsJoin();
    void simpleModeSquareGivesFourRuns();
    void redPreviewNeverUsesSimpleMode();
    void budgetEndsBetweenPaths();
};

void TestPathEmission::mergeCriteria_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("maxAngle");
    QTest::addColumn<int>("criterion");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QList<int>>("kept"); // indexes into points

    // 1/16 mm steps are exact in binary, so accumulated lengths hit the
    // thresholds exactly.
    const QList<QPointF> line = straight(9, 1.0 / 16);
    QTest::newRow("minimum 0: unchanged") << line << 0.0 << 2.0 << 15.0 << 0 << 0.01
                                          << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("minimum 1e-6: unchanged") << line << 1e-6 << 2.0 << 15.0 << 0 << 0.01
                                             << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("two points: unchanged") << straight(2, 0.001) << 0.01 << 2.0 << 15.0 << 0 << 0.01
                                           << QList<int>{0, 1};
    // The threshold is the minimum times the factor, and reaching it is enough: 1/16 x 2 = 1/8,
    // which is two steps, so every second vertex is kept.
    QTest::newRow("length at threshold 1/8") << line << 1.0 / 16 << 2.0 << 15.0 << 0 << 0.01
                                             << QList<int>{0, 2, 4, 6, 8};
    // The threshold 3/32 lies between one and two steps, so the second step is the first to reach
    // it.
    QTest::newRow("length factor 1.5") << line << 1.0 / 16 << 1.5 << 15.0 << 0 << 0.01
                                       << QList<int>{0, 2, 4, 6, 8};
    // Three steps reach 3/16, giving 0, 3 and 6. The two steps left over are too short, but the
    // last point is kept regardless.
    QTest::newRow("length factor 3, end kept") << line << 1.0 / 16 << 3.0 << 15.0 << 0 << 0.01
                                               << QList<int>{0, 3, 6, 8};
    QTest::newRow("length factor 1: the minimum") << line << 1.0 / 16 << 1.0 << 15.0 << 0 << 0.01
                                                  << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Twice the minimum is now slightly more than 1/8, so two steps fall short and a third is
    // needed.
    QTest::newRow("length just below") << line << 1.0 / 16 + 1e-9 << 2.0 << 15.0 << 0 << 0.01
                                       << QList<int>{0, 3, 6, 8};

    const QList<QPointF> corner{{0, 0}, {1.0 / 16, 0}, {1.0 / 16, 1.0 / 16}, {1.0 / 16, 2.0 / 16}};
    // The turn at vertex 1 exceeds 15 degrees, so it is kept although only 1/16 has built up.
    // Counting restarts there, vertex 2 is again too close, and the end is kept.
    QTest::newRow("90 degree corner kept") << corner << 1.0 / 16 << 2.0 << 15.0 << 0 << 0.01
                                           << QList<int>{0, 1, 3};
    // A turn equal to the limit is no corner. Length is summed along the path: at vertex 2 it is
    // 1/8 and reaches the threshold, while the straight distance of about 0.088 would not.
    QTest::newRow("90 degrees at max angle 90: merged") << corner << 1.0 / 16 << 2.0 << 90.0 << 0 << 0.01
                                                        << QList<int>{0, 2, 3};
    QTest::newRow("90 degrees at max angle 89.9: kept") << corner << 1.0 / 16 << 2.0 << 89.9 << 0 << 0.01
                                                        << QList<int>{0, 1, 3};
    // Even a tolerance far larger than the figure does not override the corner rule.
    QTest::newRow("corner kept under the chord rule") << corner << 1.0 / 16 << 2.0 << 15.0 << 1 << 1.0
                                                      << QList<int>{0, 1, 3};

    const QList<QPointF> bump{{0, 0}, {1, 0.1}, {2, 0}, {3, 0}};
    // The chord from 0 to 2 misses vertex 1 by 0.1, over the tolerance of 0.05, so vertex 1 is
    // kept. From there the chord to the end misses vertex 2 by just under 0.05, so that one is
    // dropped.
    QTest::newRow("chord over tolerance keeps the vertex before")
        << bump << 0.5 << 2.0 << 90.0 << 1 << 0.05 << QList<int>{0, 1, 3};
    QTest::newRow("chord within tolerance drops") << bump << 0.5 << 2.0 << 90.0 << 1 << 0.2
                                                  << QList<int>{0, 3};
    QTest::newRow("chord: cut factor plays no part") << bump << 0.5 << 5.0 << 90.0 << 1 << 0.2
                                                     << QList<int>{0, 3};
    // The deviation must exceed the tolerance to force a cut; equal is still within it.
    QTest::newRow("chord deviation 0.1 at tolerance 0.1: dropped")
        << bump << 0.5 << 2.0 << 90.0 << 1 << 0.1 << QList<int>{0, 3};
    const QList<QPointF> peak{{0, 0}, {1, 0.3}, {2, 0}};
    // The cut is found only when the chord reaches the end, so vertex 1 must be added before the
    // last point.
    QTest::newRow("chord cut at the last point keeps both")
        << peak << 0.5 << 2.0 << 90.0 << 1 << 0.05 << QList<int>{0, 1, 2};
    // Without a usable tolerance the chord rule falls back to the length rule, and the result
    // matches the rows above with the same threshold.
    QTest::newRow("chord tolerance 0 acts as length") << line << 1.0 / 16 << 2.0 << 15.0 << 1 << 0.0
                                                      << QList<int>{0, 2, 4, 6, 8};
    QTest::newRow("chord tolerance 1e-9 acts as length") << line << 1.0 / 16 << 3.0 << 15.0 << 1 << 1e-9
                                                         << QList<int>{0, 3, 6, 8};
}

void TestPathEmission::mergeCriteria()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, minimum);
    QFETCH(double, factor);
    QFETCH(double, maxAngle);
    QFETCH(int, criterion);
    QFETCH(double, tolerance);
    QFETCH(QList<int>, kept);
    QList<QPointF> expected;
    for (int i : kept)
        expected.append(points[i]);
    QCOMPARE(mergeShortSegments(points, minimum, factor, maxAngle, criterion, tolerance), expected);
}

void TestPathEmission::minimumFromSpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("marks");
    // Vertices 0.003 mm apart, factor 2: 1000 mm/s -> 0.01 -> a vertex kept
    // every 0.021 mm; 500 mm/s -> 0.005 -> every 0.012 mm.
    QTest::newRow("1000 mm/s") << 1000.0 << 6;
    QTest::newRow("500 mm/s") << 500.0 << 10;
}

void TestPathEmission::minimumFromSpeed()
{
    QFETCH(double, speed);
    QFETCH(int, marks);
    AppSettings::instance()->setPathMinSegmentFromSpeed(true);
    // If this value were used, the whole line of 0.12 mm would stay below the threshold and become
    // a single mark.
    AppSettings::instance()->setPathMinSegmentMM(0.4); // not used
    LaserParams p;
    p.speed = speed;
    const QList<QPointF> line = straight(41, 0.003);
    const Sequence s = build(bundleOf({polylineSnapshot(1, line)}, {{0, p}}));
    QCOMPARE(marksOf(s).size(), marks);
}

void TestPathEmission::cornerDelayFilter_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("precision");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<QList<double>>("delays");

    // The delay sits on the mark that leaves a corner. The first mark has no mark before it and
    // gets 0, the other three each follow a right angle and get 7.
    QTest::newRow("square") << kSquare << true << true << 30.0 << QList<double>{0, 7, 7, 7};
    // The turn must be greater than the threshold; a turn of exactly 90 degrees is not.
    QTest::newRow("threshold 90: right angles are no corners") << kSquare << true << true << 90.0
                                                               << QList<double>{0, 0, 0, 0};
    QTest::newRow("threshold 89") << kSquare << true << true << 89.0 << QList<double>{0, 7, 7, 7};
    // With either switch off, every mark keeps the layer's delay, the first one included.
    QTest::newRow("filter off") << kSquare << true << false << 30.0 << QList<double>{7, 7, 7, 7};
    QTest::newRow("precision off") << kSquare << false << true << 30.0 << QList<double>{7, 7, 7, 7};
    // The divisor turns degrees into radians. The second leg is 10 long and ends near (19.40,
    // 3.42), a bend of 20 degrees: below the threshold of 30, above that of 15.
    const double c = std::cos(20.0 / 57.29577951308232);
    const double s = std::sin(20.0 / 57.29577951308232);
    QTest::newRow("20 degree bend") << QList<QPointF>{{0, 0}, {10, 0}, {10 + 10 * c, 10 * s}} << true
                                    << true << 30.0 << QList<double>{0, 0};
    QTest::newRow("20 degree bend, threshold 15")
        << QList<QPointF>{{0, 0}, {10, 0}, {10 + 10 * c, 10 * s}} << true << true << 15.0
        << QList<double>{0, 7};
}

void TestPathEmission::cornerDelayFilter()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, precision);
    QFETCH(bool, filter);
    QFETCH(double, threshold);
    QFETCH(QList<double>, delays);
    AppSettings* settings = AppSettings::instance();
    settings->setPathPrecisionEnabled(precision);
    settings->setCornerDelayEnabled(filter);
    settings->setCornerDelayThresholdDeg(threshold);
    LaserParams p;
    p.cornerDelay = 7;
    ChunkedBuilderOptions options;
    // A start away from the path forces a first jump. It arrives at 45 degrees to the square's
    // first side, yet the first mark still gets no delay, so the turn out of a jump does not count
    // as a corner.
    options.startPos = QPointF(-5, -5);
    const Sequence s = build(bundleOf({polylineSnapshot(1, points)}, {{0, p}}), options);
    QList<double> got;
    for (const Segment& seg : marksOf(s))
        got.append(seg.cornerDelay);
    QCOMPARE(got, delays);
    QCOMPARE(s.segments.first().cornerDelay, 7.0); // the jump keeps the layer's
}

void TestPathEmission::closeEndsJoin_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("jump");
    QTest::newRow("5e-7: joined") << 5e-7 << false;
    // The limit itself still counts as joined.
    QTest::newRow("1e-6: joined") << 1e-6 << false;
    QTest::newRow("2e-6: jump") << 2e-6 << true;
}

void TestPathEmission::closeEndsJoin()
{
    QFETCH(double, gap);
    QFETCH(bool, jump);
    ObjectSnapshot s = polylineSnapshot(1, {{0, 0}, {5, 0}});
    QPainterPath path = s.localMarkPath;
    path.moveTo(5, gap);
    path.lineTo(5, 5);
    // Both paths are replaced together so that the snapshot stays consistent.
    s.localPath = s.localMarkPath = path;
    const Sequence seq = build(bundleOf({s}));
    // The path begins at the default start position, so there is no first jump: two marks when
    // joined, a third segment when a jump lies between them.
    QCOMPARE(seq.segments.size(), jump ? 3 : 2);
    QCOMPARE(seq.segments[1].isJump, jump);
    QCOMPARE(seq.segments.last().end, QPointF(5, 5));
}

void TestPathEmission::simpleModeSquareGivesFourRuns()
{
    AppSettings::instance()->setSimpleMarkMode(true);
    LaserParams p;
    p.speed = 1000;
    p.jumpSpeed = 3000;
    p.cornerDelay = 7;
    const Sequence s = build(bundleOf({polylineSnapshot(1, kSquare, 4)}, {{4, p}}));
    // Every side becomes a jump, a run-in and a mark: 4 x 3 = 12 segments.
    QCOMPARE(s.segments.size(), 12);
    const double lead = 0.14; // 14 syncs x 10 us x 1000 mm/s
    for (int run = 0; run < 4; ++run) {
        const QPointF from = kSquare[run];
        const QPointF to = kSquare[run + 1];
        // The sides are 10 long, so dividing by 10 gives a unit direction.
        const QPointF d = (to - from) / 10.0;
        const Segment& jump = s.segments[run * 3];
        const Segment& runIn = s.segments[run * 3 + 1];
        const Segment& mark = s.segments[run * 3 + 2];
        QVERIFY(jump.isJump && !jump.isAuxiliary);
        QCOMPARE(jump.speed, 3000.0);
        // On the first side the jump ends at x = -0.14, the run-in goes on to 0.14 and the mark
        // runs to 10.14. The next jump then goes from there to (10, -0.14), in line with the
        // second side.
        QVERIFY(samePoint(jump.end, from - lead * d));
        QVERIFY(runIn.isAuxiliary && !runIn.isJump);
        QVERIFY(samePoint(runIn.start, from - lead * d));
        QVERIFY(samePoint(runIn.end, from + lead * d));
        QCOMPARE(runIn.speed, 1000.0);
        QCOMPARE(runIn.cornerDelay, 7.0);
        QVERIFY(!mark.isAuxiliary && !mark.isJump);
        QVERIFY(samePoint(mark.start, from + lead * d));
        QVERIFY(samePoint(mark.end, to + lead * d));
        // The corner delay has moved to the run-in, so the mark must not carry it again.
        QCOMPARE(mark.cornerDelay, 0.0);
        for (const Segment* seg : {&jump, &runIn, &mark}) {
            QVERIFY(seg->simpleMode);
            QCOMPARE(seg->layer, 4);
        }
    }

    // The layer's own switch does the same with the setting off.
    AppSettings::instance()->setSimpleMarkMode(false);
    p.simpleMode = true;
    QCOMPARE(build(bundleOf({polylineSnapshot(1, kSquare, 4)}, {{4, p}})).segments.size(), 12);
}

void TestPathEmission::redPreviewNeverUsesSimpleMode()
{
    AppSettings::instance()->setSimpleMarkMode(true);
    ChunkedBuilderOptions options;
    options.redGuide = true;
    // A start away from the square makes the first jump appear, so the count covers both kinds of
    // segment.
    options.startPos = QPointF(-1, -1);
    const Sequence s = build(bundleOf({polylineSnapshot(1, kSquare)}), options);
    QCOMPARE(s.segments.size(), 5); // a jump, four marks
    for (const Segment& seg : s.segments)
        QVERIFY(!seg.simpleMode && !seg.isAuxiliary);
}

void TestPathEmission::budgetEndsBetweenPaths()
{
    // Three polylines of one object; the clock moves 1 ms per reading, so
    // a 2 ms budget is spent after the first polyline of each slice.
    ObjectSnapshot s = polylineSnapshot(1, {{0, 0}, {1, 0}});
    QPainterPath path = s.localMarkPath;
    path.moveTo(0, 1);
    path.lineTo(1, 1);
    path.moveTo(0, 2);
    path.lineTo(1, 2);
    s.localPath = s.localMarkPath = path;
    qint64 now = 0;
    ChunkedBuilder b(bundleOf({s}), {});
    b.setClock([&now] { return now++; });
    QList<qsizetype> sizes;
    while (b.processChunk(2))
        sizes << b.sequence.segments.size();
    // The call that returns false has also added segments, so its size is taken after the loop.
    sizes << b.sequence.segments.size();
    // The first polyline starts at the start position and adds one mark; each later one adds a
    // jump and a mark. The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(sizes, (QList<qsizetype>{1, 3, 5}));
}

QTEST_GUILESS_MAIN(TestPathEmission)
#include "tst_pathemission.moc"
