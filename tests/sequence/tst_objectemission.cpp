/*
 * Checks the segments ChunkedBuilder emits for an object's outline, fills, border box and bitmap
 * rows. Most tests set up an ObjectSnapshot, wrap it with bundleOf, run build and compare the
 * marks with reference lines, often taken straight from FillAlgorithm::FillIterator. Two tests
 * start from a live MarkDocument instead and expect the hatch stored in the object. Fills go to
 * layer kFillSlot while outlines stay on layer 0, which lets markLines and stagesOf tell them
 * apart. The last two tests cut the work into small time slices and require the same segments as
 * an uncut build.
 */
#include "sequencetesthelpers.h"

#include "document/pathutils.h"
#include "fill/fillalgorithm.h"

#include <QTransform>

using namespace SequenceTest;

namespace {

// Must differ from the outline's layer 0, or outline marks would be counted as fill lines.
constexpr int kFillSlot = 3;

// Jumps and other layers are dropped and the order of emission is kept, so the result can be
// compared line by line with a reference list.
QList<QLineF> markLines(const Sequence& s, int layer)
{
    QList<QLineF> lines;
    for (const Segment& seg : s.segments) {
        if (!seg.isJump && seg.layer == layer)
            lines.append(QLineF(seg.start, seg.end));
    }
    return lines;
}

// Order and direction count: a line from p2 to p1 is not the same as one from p1 to p2.
bool sameLines(const QList<QLineF>& a, const QList<QLineF>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!samePoint(a[i].p1(), b[i].p1()) || !samePoint(a[i].p2(), b[i].p2()))
            return false;
    }
    return true;
}

// O for an outline mark, F for a fill mark, runs collapsed.
QString stagesOf(const Sequence& s)
{
    QString out;
    // Two outline passes followed by a hatch read OF, however many lines each has. An outline, a
    // fill and another outline would read OFO.
    for (const Segment& seg : s.segments) {
        if (seg.isJump)
            continue;
        const QChar c = seg.layer == kFillSlot ? QLatin1Char('F') : QLatin1Char('O');
        if (out.isEmpty() || out.back() != c)
            out += c;
    }
    return out;
}

FillParams fillOf(int type, double spacing, double angle = 0.0)
{
    // The fields not set here keep their defaults, among them one pass and no edge walk.
    FillParams f;
    f.type = type;
    f.spacing = spacing;
    f.angle = angle;
    f.fillLayer = kFillSlot;
    return f;
}

ObjectSnapshot squareSnapshot(quint64 id, double size = 10.0)
{
    // The last point repeats the first, so the outline is already closed and gives exactly four
    // sides.
    return polylineSnapshot(id, {{0, 0}, {size, 0}, {size, size}, {0, size}, {0, 0}});
}

// The lines the generator gives for an outline in job coordinates.
QList<QLineF> iteratorLines(const QPainterPath& outline, const FillParams& fill)
{
    FillAlgorithm::FillIterator it;
    // Open subpaths are closed before hatching, so the reference is built on a closed area.
    it.begin(FillAlgorithm::closeOpenSubpaths(outline), fill);
    QList<QLineF> lines;
    // nextChunk adds to the list and returns true once the generator has finished, so the loop
    // body stays empty.
    while (!it.nextChunk(lines, 100000)) {
    }
    return lines;
}

QList<QLineF> squareEdge(double size)
{
    return {QLineF(0, 0, size, 0), QLineF(size, 0, size, size), QLineF(size, size, 0, size),
            QLineF(0, size, 0, 0)};
}

// A side of the square, either way round.
bool isEdgeLine(const QLineF& l, double size)
{
    for (const QLineF& e : squareEdge(size)) {
        if ((samePoint(l.p1(), e.p1()) && samePoint(l.p2(), e.p2()))
            || (samePoint(l.p1(), e.p2()) && samePoint(l.p2(), e.p1())))
            return true;
    }
    return false;
}

} // namespace

class TestObjectEmission : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Simple mark mode is set on the shared AppSettings, so the settings are renewed before each
    // test.
    void init() { useFreshSettings(m_dir); }

    void borderBoxOfARotatedSquare();
    void borderBoxOfAFlatLineIsNothing();
    void stageOrder_data();
    void stageOrder();
    void generatedFillIsTheIterators();
    void repeatedFillWalksItsEdgeEachPass();
    void repeatCountBelowOneIsOnePass_data();
    void repeatCountBelowOneIsOnePass();
    void generatorsThatEndWithTheEdgeAreNotTracedAgain_data();
    void generatorsThatEndWithTheEdgeAreNotTracedAgain();
    void insetAboveTheThresholdOnly_data();
    void insetAboveTheThresholdOnly();
    void onlyTheActiveGroupIsEmitted();
    void modelHatchIsReplayed_data();
    void modelHatchIsReplayed();
    void modelHatchRepeatsWithItsEdge();
    void simpleModeFillLines();
    void fillsResumeUnderABudget();
    void everyEmissionInOneMillisecondSlices();
};

void TestObjectEmission::borderBoxOfARotatedSquare()
{
    ObjectSnapshot s = squareSnapshot(1);
    QTransform w;
    // QTransform applies the later call first: a point is rotated, then moved. Corner (10, 0) goes
    // to about (7.07, 7.07), then (27.07, 12.07), and the document transform adds 1 to x.
    w.translate(20, 5);
    w.rotate(45);
    s.worldTransform = w;
    s.outlineRepeatCount = 3;
    s.fills[0] = fillOf(FillParams::Parallel, 1.0);
    ChunkedBuilderOptions options;
    options.borderPreview = true;
    options.docTransform = QTransform::fromTranslate(1, 0);
    const Sequence seq = build(bundleOf({s}), options);
    const QList<QPointF> corners{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // One jump and the four sides of the rotated box, once, whatever the
    // object's passes and fills; the document transform after the world one.
    QCOMPARE(seq.segments.size(), 5);
    QVERIFY(seq.segments[0].isJump);
    for (int k = 0; k < 4; ++k) {
        const Segment& side = seq.segments[k + 1];
        QVERIFY(!side.isJump);
        // The box is the object's own rectangle carried through the transforms, so it turns with
        // the object; an upright box around the rotated square would fail here.
        QVERIFY(samePoint(side.start, w.map(corners[k]) + QPointF(1, 0)));
        QVERIFY(samePoint(side.end, w.map(corners[k + 1]) + QPointF(1, 0)));
    }
}

void TestObjectEmission::borderBoxOfAFlatLineIsNothing()
{
    ChunkedBuilderOptions options;
    options.borderPreview = true;
    // The line's bounds have no height, and then not even the jump is emitted.
    QVERIFY(build(bundleOf({lineSnapshot(1, {0, 3}, {10, 3})}), options).segments.isEmpty());
}

void TestObjectEmission::stageOrder_data()
{
    QTest::addColumn<bool>("fillFirst");
    QTest::addColumn<QString>("stages");
    QTest::newRow("outline first") << false << QStringLiteral("OF");
    QTest::newRow("fills first") << true << QStringLiteral("FO");
}

void TestObjectEmission::stageOrder()
{
    QFETCH(bool, fillFirst);
    QFETCH(QString, stages);
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 2;
    s.fillFirst = fillFirst;
    // The fill sits in the second group with the first one empty, so a group of type None must be
    // skipped without ending the stage.
    s.fills[1] = fillOf(FillParams::Parallel, 1.0);
    const Sequence seq = build(bundleOf({s}));
    QCOMPARE(stagesOf(seq), stages);
    const QList<QLineF> outline = markLines(seq, 0);
    QCOMPARE(outline.size(), 8); // two passes, each from the first side
    QVERIFY(sameLines(outline.mid(0, 4), squareEdge(10)));
    QVERIFY(sameLines(outline.mid(4, 4), squareEdge(10)));
    // Guards against a fill stage that emits jumps but no marks.
    QVERIFY(!markLines(seq, kFillSlot).isEmpty());
}

void TestObjectEmission::generatedFillIsTheIterators()
{
    // Rotated by 30 degrees, fill angle 10: hatched at 40 in job coordinates.
    ObjectSnapshot s = squareSnapshot(1);
    QTransform w;
    w.translate(5, 5);
    w.rotate(30);
    s.worldTransform = w;
    // No outline passes, so every segment in the sequence belongs to the fill and the loop below
    // can check them all.
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(FillParams::Parallel, 0.7, 10);
    s.fills[0].direction = 1;
    QHash<int, LaserParams> params{{0, LaserParams()}, {kFillSlot, LaserParams()}};
    // Layer 0 keeps the default power, so 33 can come only from the fill's layer.
    params[kFillSlot].power = 33;
    SnapshotBundle bundle = bundleOf({s}, params);
    bundle.layerColors = {{kFillSlot, Qt::blue}};
    const Sequence seq = build(bundle);

    // The reference hatches the already rotated outline, so the object's rotation is added to the
    // fill angle: 30 + 10 = 40. The other fill values, direction included, carry over unchanged.
    FillParams at40 = s.fills[0];
    at40.angle = 40;
    const QList<QLineF> expected = iteratorLines(w.map(s.localPath), at40);
    // Keeps the comparison from passing on two short or empty lists.
    QVERIFY(expected.size() > 10);
    QVERIFY(sameLines(markLines(seq, kFillSlot), expected));
    for (const Segment& seg : seq.segments) {
        // Jumps are checked as well as marks: they carry the fill's layer, power and colour too.
        QCOMPARE(seg.layer, kFillSlot);
        QCOMPARE(seg.power, 33.0);
        QCOMPARE(seg.color, QColor(Qt::blue));
    }
}

void TestObjectEmission::repeatedFillWalksItsEdgeEachPass()
{
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(FillParams::Parallel, 1.0);
    s.fills[0].walkEdge = true;
    s.fills[0].repeatCount = 3;
    // For this parallel fill the builder adds the four sides after the generator's lines, in every
    // pass and not just the last, which makes a pass hatch.size() + 4 lines long.
    const QList<QLineF> hatch = iteratorLines(s.localPath, s.fills[0]);
    const QList<QLineF> lines = markLines(build(bundleOf({s})), kFillSlot);
    QCOMPARE(lines.size(), 3 * (hatch.size() + 4));
    const qsizetype pass = hatch.size() + 4;
    for (int p = 0; p < 3; ++p) {
        QVERIFY(sameLines(lines.mid(p * pass, hatch.size()), hatch));
        // The closed square's point list ends on its first point: no extra
        // closing line.
        for (int k = 0; k < 4; ++k)
            QVERIFY(isEdgeLine(lines[p * pass + hatch.size() + k], 10));
    }
}

void TestObjectEmission::repeatCountBelowOneIsOnePass_data()
{
    QTest::addColumn<int>("repeat");
    QTest::newRow("0") << 0;
    QTest::newRow("-3") << -3;
}

void TestObjectEmission::repeatCountBelowOneIsOnePass()
{
    QFETCH(int, repeat);
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(FillParams::Parallel, 1.0);
    // A fill count below one still gives one pass, unlike outlineRepeatCount, where 0 leaves the
    // outline out.
    s.fills[0].repeatCount = repeat;
    QCOMPARE(markLines(build(bundleOf({s})), kFillSlot).size(),
             iteratorLines(s.localPath, s.fills[0]).size());
}

void TestObjectEmission::generatorsThatEndWithTheEdgeAreNotTracedAgain_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("spiral") << int(FillParams::Spiral);
    QTest::newRow("wave") << int(FillParams::Wave);
    QTest::newRow("isoline") << int(FillParams::Isoline);
    QTest::newRow("Hilbert") << int(FillParams::Hilbert);
}

void TestObjectEmission::generatorsThatEndWithTheEdgeAreNotTracedAgain()
{
    QFETCH(int, type);
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(type, 1.0);
    s.fills[0].walkEdge = true;
    const QList<QLineF> expected = iteratorLines(s.localPath, s.fills[0]);
    // The same fill without the edge walk serves as the baseline: the square's edge must account
    // for at least four more lines.
    FillParams without = s.fills[0];
    without.walkEdge = false;
    // The generator's own lines end with the edge; it is not traced again.
    QVERIFY(expected.size() >= iteratorLines(s.localPath, without).size() + 4);
    QVERIFY(sameLines(markLines(build(bundleOf({s})), kFillSlot), expected));
}

void TestObjectEmission::insetAboveTheThresholdOnly_data()
{
    QTest::addColumn<double>("inset");
    QTest::addColumn<bool>("applied");
    // An inset this small counts as none, so the outline is hatched as it stands.
    QTest::newRow("1e-9") << 1e-9 << false;
    QTest::newRow("0.5") << 0.5 << true;
}

void TestObjectEmission::insetAboveTheThresholdOnly()
{
    QFETCH(double, inset);
    QFETCH(bool, applied);
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(FillParams::Parallel, 1.0);
    s.fills[0].inset = inset;
    FillParams plain = s.fills[0];
    // The reference fill has its inset cleared and receives it only through insetOutline, so it is
    // not applied twice.
    plain.inset = 0.0;
    QPainterPath area = FillAlgorithm::closeOpenSubpaths(s.localPath);
    if (applied)
        area = FillAlgorithm::insetOutline(area, inset);
    QVERIFY(sameLines(markLines(build(bundleOf({s})), kFillSlot), iteratorLines(area, plain)));
}

void TestObjectEmission::onlyTheActiveGroupIsEmitted()
{
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[2] = fillOf(FillParams::Parallel, 2.0);
    // The tiny spacing makes this group inactive although its type is set. It comes before the
    // active group and has its own layer 7, so any line it emitted would show up there.
    s.fills[0] = fillOf(FillParams::Parallel, 1e-6); // not active
    s.fills[0].fillLayer = 7;
    const Sequence seq = build(bundleOf({s}));
    QVERIFY(sameLines(markLines(seq, kFillSlot), iteratorLines(s.localPath, s.fills[2])));
    QVERIFY(markLines(seq, 7).isEmpty());
}

void TestObjectEmission::modelHatchIsReplayed_data()
{
    QTest::addColumn<QTransform>("doc");
    QTest::newRow("identity") << QTransform();
    QTransform t;
    t.translate(1, -2);
    t.rotate(15);
    QTest::newRow("document transform") << t;
}

void TestObjectEmission::modelHatchIsReplayed()
{
    // A mirrored, unevenly scaled object is hatched as the canvas shows it.
    QFETCH(QTransform, doc);
    MarkDocument model;
    TestObject* a = addRect(model, QRectF(1, 2, 6, 4));
    a->setRotation(25);
    // With a mirror and uneven scaling the world angle of the hatch is no longer the fill angle
    // plus the rotation, so the sum used in generatedFillIsTheIterators would not hold here.
    a->setScale(QPointF(-1, 2));
    FillParams f = fillOf(FillParams::Parallel, 0.5, 20);
    a->setFillParams(0, f);
    a->setOutlineRepeatCount(0);
    // Flushed before the builder is created, so that it and worldFillPath below work from the same
    // rebuilt hatch.
    model.flushPendingGeometryRebuilds();
    ChunkedBuilderOptions options;
    options.docTransform = doc;
    ChunkedBuilder b(&model, options);
    // processChunk returns true while work remains; finalize is called once it has returned false.
    while (b.processChunk(20)) {
    }
    const Sequence seq = b.finalize();

    // The stored hatch is already in world coordinates, so just the document transform is applied
    // on top.
    const QList<QLineF> expected = PathUtils::pathToLines(doc.map(a->worldFillPath(0)));
    QVERIFY(expected.size() >= 4);
    QVERIFY(sameLines(markLines(seq, kFillSlot), expected));
}

void TestObjectEmission::modelHatchRepeatsWithItsEdge()
{
    MarkDocument model;
    TestObject* a = addRect(model, QRectF(0, 0, 10, 10));
    FillParams f = fillOf(FillParams::Parallel, 1.0);
    f.walkEdge = true;
    f.repeatCount = 3;
    a->setFillParams(0, f);
    a->setOutlineRepeatCount(0);
    model.flushPendingGeometryRebuilds();
    ChunkedBuilder b(&model, {});
    while (b.processChunk(20)) {
    }
    const QList<QLineF> hatch = PathUtils::pathToLines(a->worldFillPath(0));
    int edges = 0;
    for (const QLineF& l : hatch)
        edges += isEdgeLine(l, 10) ? 1 : 0;
    QVERIFY(edges >= 4); // the model's hatch carries its edge
    const QList<QLineF> lines = markLines(b.finalize(), kFillSlot);
    // Each pass replays the stored hatch whole. Its edge is part of it and is not traced a second
    // time, in contrast to the generated fill in repeatedFillWalksItsEdgeEachPass.
    QVERIFY(sameLines(lines, hatch + hatch + hatch));
}

void TestObjectEmission::simpleModeFillLines()
{
    AppSettings::instance()->setSimpleMarkMode(true);
    ObjectSnapshot s = squareSnapshot(1);
    s.outlineRepeatCount = 0;
    s.fills[0] = fillOf(FillParams::Parallel, 2.0);
    const QList<QLineF> hatch = iteratorLines(s.localPath, s.fills[0]);
    LaserParams p;
    p.speed = 500;
    const Sequence seq = build(bundleOf({s}, {{kFillSlot, p}}));
    // The lead grows with the mark speed: 14 x 0.00001 s x 500 mm/s = 0.07 mm.
    const double lead = 14 * 0.00001 * 500;
    int runs = 0;
    for (qsizetype i = 0; i < seq.segments.size(); ++i) {
        const Segment& seg = seq.segments[i];
        QVERIFY(seg.simpleMode);
        QCOMPARE(seg.layer, kFillSlot);
        if (!seg.isAuxiliary)
            continue;
        // Each auxiliary segment opens one hatch line, so counting them pairs the runs with the
        // reference in order.
        const QLineF& line = hatch[runs++];
        const QPointF d = (line.p2() - line.p1()) / line.length();
        // The run-in is centred on the line's start and the mark overshoots its end. For a line
        // from x = 0 to x = 10 the run-in goes from -0.07 to 0.07 and the mark ends at 10.07.
        QVERIFY(samePoint(seg.start, line.p1() - lead * d));
        QVERIFY(samePoint(seg.end, line.p1() + lead * d));
        const Segment& mark = seq.segments[i + 1];
        QVERIFY(!mark.isJump && !mark.isAuxiliary);
        QVERIFY(samePoint(mark.end, line.p2() + lead * d));
    }
    // Every hatch line got its own run; none was merged or left out.
    QCOMPARE(runs, hatch.size());
}

void TestObjectEmission::fillsResumeUnderABudget()
{
    // Generated, replayed and repeated groups with an outline, sliced by a
    // clock that moves 1 ms per reading, give the one-slice sequence.
    ObjectSnapshot a = squareSnapshot(1);
    a.outlineRepeatCount = 2;
    a.fills[0] = fillOf(FillParams::Parallel, 0.2, 30);
    a.fills[0].walkEdge = true;
    a.fills[0].repeatCount = 2;
    a.fills[1] = fillOf(FillParams::Contour, 0.5);
    a.fills[2] = fillOf(FillParams::Bow, 0.4, 10);
    ObjectSnapshot b = squareSnapshot(2, 8);
    b.fillFirst = true;
    b.fills[1] = fillOf(FillParams::Parallel, 0.3);
    b.fills[1].repeatCount = 2;
    QPainterPath hatch;
    for (int i = 0; i < 40; ++i) {
        hatch.moveTo(0, i * 0.2);
        hatch.lineTo(8, i * 0.2);
    }
    // A path stored in the snapshot is replayed, whereas groups without one are generated from
    // their outline.
    b.fillPaths[1] = hatch;
    const SnapshotBundle bundle = bundleOf({a, b}, {{0, withRepeat(2)}});
    const Sequence whole = build(bundle);

    qint64 now = 0;
    ChunkedBuilder sliced(bundle, {});
    // The clock is set before the first chunk, so that every slice is timed by it and the cuts
    // fall in the same places on each run.
    sliced.setClock([&now] { return now++; });
    int slices = 0;
    while (sliced.processChunk(2))
        ++slices;
    const Sequence s = sliced.finalize();
    // Proves that the build really was cut up, since a build done in one go would match trivially.
    QVERIFY(slices > 100);
    QVERIFY(sameSegments(s.segments, whole.segments));
    // The replayed hatch of b, twice per pass of the layer.
    QVERIFY(markLines(s, kFillSlot).size() > 4 * 40);
}

void TestObjectEmission::everyEmissionInOneMillisecondSlices()
{
    // Outline passes, generated, replayed and edge-walked hatches and bitmap
    // rows, built in 1 ms slices of the real clock, give the one-slice
    // sequence.
    ObjectSnapshot a = squareSnapshot(1, 30);
    a.outlineRepeatCount = 2;
    a.fills[0] = fillOf(FillParams::Parallel, 0.02, 30);
    a.fills[0].walkEdge = true;
    a.fills[1] = fillOf(FillParams::Hilbert, 0.5);
    a.fills[1].walkEdge = true;
    ObjectSnapshot b = squareSnapshot(2, 8);
    b.fillFirst = true;
    QPainterPath hatch;
    // 4000 lines at a step of 0.002 cover the height of 8, enough work to spread over several
    // slices.
    for (int i = 0; i < 4000; ++i) {
        hatch.moveTo(0, i * 0.002);
        hatch.lineTo(8, i * 0.002);
    }
    b.fillPaths[0] = hatch;
    b.fills[0] = fillOf(FillParams::Parallel, 0.002);
    b.fills[0].repeatCount = 2;
    ObjectSnapshot c;
    c.id = 3;
    c.type = qint32(MarkObjectType::Image);
    c.isBitmap = true;
    c.bitmap = QImage(300, 200, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised, so they need a fixed colour for the two builds to
    // agree.
    c.bitmap.fill(qRgb(20, 40, 60));
    // 300 x 200 pixels on 15 x 10 mm give 20 pixels per mm in both directions.
    c.localBounds = QRectF(40, 0, 15, 10);
    c.localPath.addRect(c.localBounds);
    c.localMarkPath = c.localPath;
    const SnapshotBundle bundle = bundleOf({a, b, c});
    const Sequence whole = build(bundle, {}, 1000000);

    ChunkedBuilder sliced(bundle, {});
    // With the real clock the cuts fall in different places from run to run, so the result must
    // not depend on where a slice ends.
    while (sliced.processChunk(1)) {
    }
    const Sequence s = sliced.finalize();
    QVERIFY(whole.segments.size() > 100000);
    QVERIFY(sameSegments(s.segments, whole.segments));
    // The bitmap is registered once, even if its rows are spread over several slices.
    QCOMPARE(s.images.size(), 1);
    QCOMPARE(s.totalMs, whole.totalMs);
}

QTEST_GUILESS_MAIN(TestObjectEmission)
#include "tst_objectemission.moc"
