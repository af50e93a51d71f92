#include "cardsimrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

// How the simulator's job record merges 10 us steps into segments.
class TestCardSimRecorder : public QObject
{
    Q_OBJECT

private slots:
    void straightMoveIsOneSegment_data();
    void straightMoveIsOneSegment();
    void turnStartsASegment_data();
    void turnStartsASegment();
    void polygonKeepsEveryEdge();
    void dotInPlaceIsAMark();
    void recordStopsAtTheCap();
    void unwritableFolderLeavesNoFile();
};

namespace {

// A linear galvo: 655.36 codes per mm around the centre.
CardSimRecorder::Point at(double x, double y)
{
    CardSimRecorder::Point p;
    // Coordinates travel as float32 on the wire.
    p.mm = QPointF(double(float(x)), double(float(y)));
    p.mmKnown = true;
    p.daX = quint16(std::lround(32768 + x * 655.36));
    p.daY = quint16(std::lround(32768 + y * 655.36));
    return p;
}

// Steps of `step` mm from `from` along `angleDeg`, `n` of them; returns the end.
QPointF walk(CardSimRecorder& rec, CardSimRecorder::Point& pen, QPointF from, double angleDeg, double step,
             int n, bool mark)
{
    const double a = qDegreesToRadians(angleDeg);
    const QPointF d(std::cos(a) * step, std::sin(a) * step);
    QPointF p = from;
    for (int i = 1; i <= n; ++i) {
        p = from + d * double(i);
        const CardSimRecorder::Point next = at(p.x(), p.y());
        rec.step(pen, next, mark);
        pen = next;
    }
    return p;
}

} // namespace

void TestCardSimRecorder::straightMoveIsOneSegment_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("steps");
    QTest::newRow("jump along x") << QPointF(-50, 0) << 0.0 << 0.02 << 5000;
    QTest::newRow("slow mark, steps below one code") << QPointF(10, 10) << 90.0 << 0.0001 << 20000;
    QTest::newRow("diagonal far from the centre") << QPointF(70, -70) << 126.87 << 0.01 << 10000;
}

void TestCardSimRecorder::straightMoveIsOneSegment()
{
    QFETCH(QPointF, start);
    QFETCH(double, angle);
    QFETCH(double, step);
    QFETCH(int, steps);
    CardSimRecorder rec;
    rec.begin(1, 0);
    CardSimRecorder::Point pen = at(start.x(), start.y());
    walk(rec, pen, start, angle, step, steps, true);
    const QVector<CardSimRecorder::Segment> segs = rec.segments();
    QCOMPARE(segs.size(), 1);
    QCOMPARE(segs[0].packets, quint32(steps));
    QCOMPARE(segs[0].to.mm, pen.mm);
}

void TestCardSimRecorder::turnStartsASegment_data()
{
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("step");
    QTest::newRow("1 degree") << 1.0 << 0.01;
    QTest::newRow("45 degrees") << 45.0 << 0.01;
    QTest::newRow("45 degrees, slow") << 45.0 << 0.0001;
    QTest::newRow("back along the line") << 180.0 << 0.01;
}

void TestCardSimRecorder::turnStartsASegment()
{
    QFETCH(double, turn);
    QFETCH(double, step);
    CardSimRecorder rec;
    rec.begin(1, 0);
    CardSimRecorder::Point pen = at(0, 0);
    const QPointF corner = walk(rec, pen, QPointF(0, 0), 30.0, step, 300, true);
    walk(rec, pen, corner, 30.0 + turn, step, 300, true);
    const QVector<CardSimRecorder::Segment> segs = rec.segments();
    QCOMPARE(segs.size(), 2);
    QCOMPARE(segs[0].packets + segs[1].packets, quint32(600));
    QCOMPARE(segs[1].from.mm, segs[0].to.mm);
    // The split lies at the corner, or a step past it when the step is no
    // longer than the straightness tolerance allows to tell apart.
    const QPointF miss = segs[0].to.mm - corner;
    QVERIFY2(std::hypot(miss.x(), miss.y()) <= step + 1e-6, qPrintable(QString::number(segs[0].packets)));
}

void TestCardSimRecorder::polygonKeepsEveryEdge()
{
    // A circle flattened into 360 edges, marked at 1000 mm/s.
    CardSimRecorder rec;
    rec.begin(1, 0);
    const double r = 10;
    CardSimRecorder::Point pen = at(r, 0);
    for (int k = 0; k < 360; ++k) {
        const QPointF a(r * std::cos(qDegreesToRadians(double(k))), r * std::sin(qDegreesToRadians(double(k))));
        const QPointF b(r * std::cos(qDegreesToRadians(double(k + 1))),
                        r * std::sin(qDegreesToRadians(double(k + 1))));
        const QPointF d = b - a;
        const int n = int(std::hypot(d.x(), d.y()) / 0.01);
        for (int i = 1; i <= n; ++i) {
            const QPointF p = i == n ? b : a + d * (double(i) / n);
            const CardSimRecorder::Point next = at(p.x(), p.y());
            rec.step(pen, next, true);
            pen = next;
        }
    }
    QCOMPARE(rec.segments().size(), 360);
}

void TestCardSimRecorder::dotInPlaceIsAMark()
{
    CardSimRecorder rec;
    rec.begin(1, 0);
    CardSimRecorder::Point pen = at(0, 0);
    walk(rec, pen, QPointF(0, 0), 0.0, 0.02, 50, false);
    rec.step(pen, pen, false); // a dwell: part of the jump
    rec.step(pen, pen, true);  // the laser fires in place
    const QVector<CardSimRecorder::Segment> segs = rec.segments();
    QCOMPARE(segs.size(), 2);
    QCOMPARE(segs[0].kind, CardSimRecorder::Kind::Jump);
    QCOMPARE(segs[0].packets, quint32(51));
    QCOMPARE(segs[1].kind, CardSimRecorder::Kind::Mark);
    QCOMPARE(segs[1].from.mm, segs[1].to.mm);
    QCOMPARE(rec.packets(), qint64(52));
}

void TestCardSimRecorder::recordStopsAtTheCap()
{
    CardSimRecorder rec;
    rec.begin(1, 0);
    CardSimRecorder::Point pen = at(0, 0);
    for (int i = 1; i <= CardSimRecorder::kMaxSegments + 1; ++i) {
        // Alternating kinds: every step is a segment of its own.
        const CardSimRecorder::Point next = at((i % 2) * 0.01, 0);
        rec.step(pen, next, i % 2 == 0);
        pen = next;
    }
    QCOMPARE(rec.segmentCount(), qint64(CardSimRecorder::kMaxSegments) + 1);
    QCOMPARE(rec.segments().size(), CardSimRecorder::kMaxSegments);
    QVERIFY(rec.truncated());
}

void TestCardSimRecorder::unwritableFolderLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString blocker = dir.filePath(QStringLiteral("jobs"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    CardSimRecorder rec;
    rec.begin(3, 7);
    CardSimRecorder::Point pen = at(0, 0);
    walk(rec, pen, QPointF(0, 0), 0.0, 0.01, 10, true);
    QString error;
    QVERIFY(!rec.finish(blocker, QStringLiteral("done"), nullptr, &error));
    QVERIFY(error.contains(blocker));
    QVERIFY(!rec.isOpen());
}

QTEST_GUILESS_MAIN(TestCardSimRecorder)
#include "tst_cardsimrecorder.moc"
