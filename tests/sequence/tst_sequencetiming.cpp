/*
 * Checks the pure timing of a segment list and, at the end, the same timing reached through the
 * builder. Hand-made segments go into a Sequence, computeSequenceTiming fills in end times, total
 * and lengths, and these are compared with expected values. The times are running totals cut to
 * whole milliseconds, so many rows pick lengths just below a millisecond edge, where one extra or
 * absent delay changes the result.
 */
#include "sequencetesthelpers.h"

using namespace SequenceTest;

namespace {

enum Role { Mark, Jump, Dot, Aux, Step };

// Segments are not joined end to end: only the end point is set here, and each one is measured by
// itself. A Dot gets its start back as its end, so its length is zero whatever len says.
Segment seg(Role role, double len, bool simple = false)
{
    Segment s;
    s.end = QPointF(len, 0);
    s.isJump = role == Jump;
    s.isDot = role == Dot;
    s.isAuxiliary = role == Aux;
    s.simpleMode = simple;
    if (role == Dot)
        s.end = s.start;
    if (role == Step)
        s.kind = Segment::kOutput;
    return s;
}

} // namespace

// Lets addColumn and QFETCH carry the list; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<Segment>)

class TestSequenceTiming : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before the other slots. QTemporaryDir removes its directory when
    // destroyed, so it is a member and lasts for all tests.
    void initTestCase() { useFreshSettings(m_dir); }
    void times_data();
    void times();
    void lengthsLeaveOutAuxiliaryMoves();
    void repeatedTimingGivesTheSameResult();
    void builderTimesAJumpThenAMark();
};

void TestSequenceTiming::times_data()
{
    QTest::addColumn<QList<Segment>>("segments");
    QTest::addColumn<QList<qint64>>("expected");

    // Defaults: speed 1000, jumpSpeed 2000, laser-on/off and jump delay 150 us, corner 5 us.
    QTest::newRow("none") << QList<Segment>{} << QList<qint64>{};
    // 10 ms of travel plus 0.15 ms gives 10.15, cut to 10.
    QTest::newRow("first mark adds laser-on delay") << QList<Segment>{seg(Mark, 10)} << QList<qint64>{10};
    QTest::newRow("jump then mark adds jump and laser-on delay")
        << QList<Segment>{seg(Jump, 20), seg(Mark, 10)} << QList<qint64>{10, 20};
    {
        Segment slow = seg(Mark, 1);
        slow.speed = 0;
        QTest::newRow("speed 0 counts as 0.1 mm/s") << QList<Segment>{slow} << QList<qint64>{10000};
    }
    {
        // 0.99 ms of travel: only the delays push it over 1 ms.
        Segment a = seg(Mark, 0.99);
        QTest::newRow("laser-on delay carries into the truncation") << QList<Segment>{a}
                                                                    << QList<qint64>{1};
        a.simpleMode = true;
        QTest::newRow("simple mode adds no delay") << QList<Segment>{a} << QList<qint64>{0};
    }
    // Jump after a mark: 0.95 + 0.995 + laser-off 0.15 crosses 2 ms.
    QTest::newRow("jump after a mark adds laser-off delay")
        << QList<Segment>{seg(Mark, 0.8), seg(Jump, 1.99)} << QList<qint64>{0, 2};
    // 0.8 + 0.995 = 1.795 ms, so the second time stays at 1.
    QTest::newRow("jump after a simple mark adds nothing")
        << QList<Segment>{seg(Mark, 0.8, true), seg(Jump, 1.99, true)} << QList<qint64>{0, 1};
    {
        // A 1 ms corner delay shows wherever it is added.
        Segment dot = seg(Dot, 0);
        dot.cornerDelay = 1000;
        Segment mark = seg(Mark, 0.5);
        mark.cornerDelay = 1000;
        QTest::newRow("dot after a dot adds only its step")
            << QList<Segment>{dot, dot} << QList<qint64>{0, 0};
        // The mark's 0.5 ms of travel alone would leave the time at 0; the 1 ms corner lifts it to
        // 1.
        QTest::newRow("mark after a dot adds the corner delay")
            << QList<Segment>{dot, mark} << QList<qint64>{0, 1};
    }
    {
        // Were the chain broken, the last mark would count as a first one
        // (no delay here) instead of a corner of 1 ms.
        Segment last = seg(Mark, 0.0);
        last.cornerDelay = 1000;
        last.laserOnDelay = 0;
        last.jumpDelay = 0;
        // 0.845 + 0.15 = 0.995 ms after the first mark, and the last one's corner makes 1.995. As
        // a first mark it would add nothing and leave 0.
        QTest::newRow("step takes no time and keeps the corner chain")
            << QList<Segment>{seg(Mark, 0.845), seg(Step, 0), last} << QList<qint64>{0, 0, 1};
    }
}

void TestSequenceTiming::times()
{
    QFETCH(QList<Segment>, segments);
    QFETCH(QList<qint64>, expected);
    Sequence s;
    s.segments = segments;
    computeSequenceTiming(s);
    QCOMPARE(s.timesMs, expected);
    QCOMPARE(s.totalMs, expected.isEmpty() ? qint64(0) : expected.last());
}

void TestSequenceTiming::lengthsLeaveOutAuxiliaryMoves()
{
    Sequence s;
    s.segments = {seg(Jump, 3), seg(Aux, 4), seg(Mark, 5), seg(Jump, 6)};
    computeSequenceTiming(s);
    QCOMPARE(s.markLength, 5.0);
    // Only the two jumps count: 3 + 6.
    QCOMPARE(s.jumpLength, 9.0);
    // The auxiliary move still takes its time: 4 mm at 1000 mm/s after a jump.
    QVERIFY(s.timesMs[1] >= 5);
}

void TestSequenceTiming::repeatedTimingGivesTheSameResult()
{
    // Timing the same object twice shows that sums restart instead of growing.
    Sequence s;
    s.segments = {seg(Jump, 20), seg(Mark, 10), seg(Step, 0), seg(Mark, 7)};
    computeSequenceTiming(s);
    const QList<qint64> first = s.timesMs;
    const double mark = s.markLength;
    computeSequenceTiming(s);
    QCOMPARE(s.timesMs, first);
    QCOMPARE(s.markLength, mark);
}

void TestSequenceTiming::builderTimesAJumpThenAMark()
{
    LaserParams p;
    p.jumpSpeed = 2000;
    p.speed = 1000;
    p.jumpDelay = 150;
    p.laserOnDelay = 150;
    // The line starts at x = 20, so the builder has to put a 20 mm jump before the 10 mm mark.
    const Sequence s = build(bundleOf({lineSnapshot(1, {20, 0}, {30, 0})}, {{0, p}}));
    QCOMPARE(s.segments.size(), 2);
    QVERIFY(s.segments[0].isJump);
    QCOMPARE(s.timesMs, (QList<qint64>{10, 20}));
    QCOMPARE(s.totalMs, qint64(20));
    QCOMPARE(s.jumpLength, 20.0);
    QCOMPARE(s.markLength, 10.0);
}

QTEST_GUILESS_MAIN(TestSequenceTiming)
#include "tst_sequencetiming.moc"
