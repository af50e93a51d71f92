/*
 * Checks how ChunkedBuilder turns object snapshots, layer parameters and options into one sequence
 * of jump, mark and step segments. A test makes a bundle, or a document that the builder snapshots
 * itself, calls processChunk until it returns false, then reads the result from finalize; the
 * build helper serves where slicing is not the subject. Results are compared as letter strings
 * from marksOf, as single segment fields, or against a second build of the same bundle.
 * Application settings are shared state, so they are reset before each test runs.
 */
#include "sequencetesthelpers.h"

#include "document/pathutils.h"

#include <QTransform>

using namespace SequenceTest;

namespace {

// One letter per marked object pass or step: marks are named by the x of
// the first point of their object, steps are "S"; jumps are left out.
QString marksOf(const Sequence& s, const QHash<int, QChar>& names)
{
    // For two lines separated by a step the result is "ASB". A jump writes nothing but ends the
    // current letter, so a second pass over a line, which has to jump back, gives a second letter:
    // three passes read "AAA".
    QString out;
    // True while marks follow one another without a jump or step. Objects joined end to end
    // therefore share the letter of the first one, which is why tests using these strings keep
    // their objects apart.
    bool inObject = false;
    for (const Segment& seg : s.segments) {
        if (seg.kind != Segment::kVector) {
            out += QLatin1Char('S');
            inObject = false;
        } else if (seg.isJump) {
            inObject = false;
        } else if (!inObject) {
            // The x is cut to a whole number before the lookup, so 10.9 would also find the name
            // of 10. A start that is not in the table shows as '?' and makes the string comparison
            // fail visibly.
            out += names.value(int(seg.start.x()), QLatin1Char('?'));
            inObject = true;
        }
    }
    return out;
}

// A comb of many short polylines, so a 1 ms slice can end inside it.
ObjectSnapshot comb(quint64 id, double x0, int teeth)
{
    // The line only supplies a filled-in snapshot; its path and bounds are replaced below.
    ObjectSnapshot s = lineSnapshot(id, {x0, 0}, {x0, 1});
    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        // Each moveTo starts a new polyline of 20 edges. The x alternates by 0.005 while y climbs
        // to 1, so neighbouring edges never lie on one straight line.
        path.moveTo(x0 + i * 0.01, 0);
        for (int k = 1; k <= 20; ++k)
            path.lineTo(x0 + i * 0.01 + (k % 2) * 0.005, k * 0.05);
    }
    // Both paths and the bounds are replaced together, so that the snapshot does not describe two
    // different shapes.
    s.localPath = s.localMarkPath = path;
    s.localBounds = path.boundingRect();
    return s;
}

} // namespace

class TestChunkedBuilder : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { useFreshSettings(m_dir); }
    // Runs before every test function and every data row, so a value written by one row, such as
    // the red preview speed, does not reach the next.
    void init() { useFreshSettings(m_dir); }

    void emptyBundleBuildsNothing();
    void failedBundleMakesAnInvalidBuilder();
    void budgetBelowOneCountsAsOne_data();
    void budgetBelowOneCountsAsOne();
    void layerRepeatRepeatsEachObjectInPlace();
    void layerWithoutRepeatIsSkipped();
    void stepSitsBetweenItsNeighbours();
    void useLayerZero_data();
    void useLayerZero();
    void redLightPreview_data();
    void redLightPreview();
    void redLightPreviewsRepeatZeroLayersWithLayerZero();
    void outlineRepeatMarksEachPassFromTheFirstPolyline();
    void outlineUsesTheMarkPathThroughTheWorldTransform();
    void documentFormMarksTheCanvasOutline();
    void documentTransformActsOnce_data();
    void documentTransformActsOnce();
    void oneMillisecondSlicesGiveTheOneSliceSequence();
    void sliceEndingInsideAnOutlineResumesAtTheNextPolyline();
    void closeEndsAreJoinedWithoutAJump();
};

void TestChunkedBuilder::emptyBundleBuildsNothing()
{
    // With nothing to do the builder is at its end from construction, and finalize has to work
    // without any slice having done work before it.
    ChunkedBuilder b(bundleOf({}), {});
    QVERIFY(b.atEnd());
    QVERIFY(!b.processChunk(20));
    const Sequence s = b.finalize();
    QVERIFY(s.segments.isEmpty());
    QVERIFY(s.timesMs.isEmpty());
    QCOMPARE(s.totalMs, qint64(0));
    QVERIFY(!b.invalidBundle);
    QVERIFY(b.error.isEmpty());
}

void TestChunkedBuilder::failedBundleMakesAnInvalidBuilder()
{
    // The bundle holds a line that could be marked, so the empty result below comes from the ok
    // flag and not from a lack of objects.
    SnapshotBundle bundle = bundleOf({lineSnapshot(1, {0, 0}, {1, 0})});
    bundle.ok = false;
    bundle.error = QStringLiteral("文档 tryLock 失败（被其它线程占用）");
    ChunkedBuilder b(bundle, {});
    QVERIFY(b.invalidBundle);
    QCOMPARE(b.error, bundle.error);
    // An invalid builder reports its end at once. Callers that loop on processChunk therefore stop
    // without a special case, and have to look at invalidBundle to tell a failure from an empty
    // job.
    QVERIFY(b.atEnd());
    QVERIFY(!b.processChunk(20));
    QVERIFY(b.finalize().segments.isEmpty());

    // The cast picks the constructor that takes a document. That one makes its own snapshots, so
    // the refusal of a null document has to arrive in the builder's error.
    ChunkedBuilder fromNoDocument(static_cast<MarkDocument*>(nullptr), {});
    QVERIFY(fromNoDocument.invalidBundle);
    QCOMPARE(fromNoDocument.error, QStringLiteral("doc == nullptr"));
}

void TestChunkedBuilder::budgetBelowOneCountsAsOne_data()
{
    QTest::addColumn<int>("budget");
    QTest::newRow("0") << 0;
    QTest::newRow("-5") << -5;
}

void TestChunkedBuilder::budgetBelowOneCountsAsOne()
{
    QFETCH(int, budget);
    const SnapshotBundle bundle = bundleOf({lineSnapshot(1, {1, 0}, {2, 0}), lineSnapshot(2, {3, 0}, {4, 0})});
    ChunkedBuilder b(bundle, {});
    // processChunk returns true while work remains. If a budget of 0 or -5 let no work through,
    // this loop would never end, so even such a slice must make progress.
    while (b.processChunk(budget)) {
    }
    QVERIFY(sameSegments(b.finalize().segments, build(bundle).segments));
}

void TestChunkedBuilder::layerRepeatRepeatsEachObjectInPlace()
{
    // The repeat count acts on one object before the next begins: "AAASBBB", not "ASBASBASB". The
    // step is on the same layer with a count of 3 and still appears once.
    const SnapshotBundle bundle = bundleOf(
        {lineSnapshot(1, {10, 0}, {20, 0}, 1), stepSnapshot(2, 1), lineSnapshot(3, {30, 0}, {40, 0}, 1)},
        {{0, LaserParams()}, {1, withRepeat(3)}});
    const Sequence s = build(bundle);
    QCOMPARE(marksOf(s, {{10, 'A'}, {30, 'B'}}), QStringLiteral("AAASBBB"));
    for (const Segment& seg : s.segments) {
        if (seg.kind == Segment::kVector)
            QCOMPARE(seg.layer, 1);
    }
}

void TestChunkedBuilder::layerWithoutRepeatIsSkipped()
{
    // A repeat count of 0 on layer 2 removes the step as well as line B, since both are on that
    // layer. Layer 1 objects on either side of them stay in order.
    const SnapshotBundle bundle = bundleOf(
        {lineSnapshot(1, {10, 0}, {20, 0}, 1), stepSnapshot(2, 2), lineSnapshot(3, {30, 0}, {40, 0}, 2),
         lineSnapshot(4, {50, 0}, {60, 0}, 1)},
        {{1, LaserParams()}, {2, withRepeat(0)}});
    QCOMPARE(marksOf(build(bundle), {{10, 'A'}, {30, 'B'}, {50, 'C'}}), QStringLiteral("AC"));
}

void TestChunkedBuilder::stepSitsBetweenItsNeighbours()
{
    const SnapshotBundle bundle = bundleOf(
        {lineSnapshot(1, {10, 0}, {20, 0}), stepSnapshot(2, 0, C_WAIT_INPUT), lineSnapshot(3, {30, 0}, {40, 0})});
    const Sequence s = build(bundle);
    // jump, mark A, step, jump, mark B
    QCOMPARE(s.segments.size(), 5);
    const Segment& step = s.segments[2];
    QCOMPARE(s.segments[1].end, QPointF(20, 0));
    QCOMPARE(step.kind, Segment::kWaitInput);
    QCOMPARE(step.packets.size(), 1);
    QCOMPARE(step.packets[0].cmd, C_WAIT_INPUT);
    // A step has no geometry: both ends are the origin and not the pen position (20, 0). Code that
    // follows the pen must not take its position from a step.
    QCOMPARE(step.start, QPointF(0, 0));
    QCOMPARE(step.end, QPointF(0, 0));
    QVERIFY(!step.color.isValid());
    // A step still fills the laser fields of its segment, so these values are fixed here for
    // whoever reads them without looking at the kind first.
    QCOMPARE(step.power, 50.0);
    QCOMPARE(step.speed, 1000.0);
    QCOMPARE(step.keepPower, 20.0);
    QCOMPARE(step.frequency, 20.0);
    QCOMPARE(step.cornerDelay, 0.0);
    QCOMPARE(step.pulseWidthNs, 0.0);
    QVERIFY(step.dotFirst && !step.isJump && !step.isDot && !step.simpleMode);
    // The pen stays where mark A ended: the next jump starts there.
    QVERIFY(s.segments[3].isJump);
    QCOMPARE(s.segments[3].start, QPointF(20, 0));
}

void TestChunkedBuilder::useLayerZero_data()
{
    QTest::addColumn<bool>("slotZeroEntry");
    QTest::addColumn<double>("power");
    QTest::newRow("slot 0 present: its parameters") << true << 30.0;
    QTest::newRow("slot 0 missing: the slot's own") << false << 80.0;
}

void TestChunkedBuilder::useLayerZero()
{
    QFETCH(bool, slotZeroEntry);
    QFETCH(double, power);
    // The two powers differ so that the result shows which slot was used: 30 comes from slot 0, 80
    // from slot 5 itself.
    LaserParams five;
    five.power = 80;
    five.useLayer0 = true;
    five.zHeight = 7;
    LaserParams zero;
    zero.power = 30;
    QHash<int, LaserParams> params{{5, five}};
    if (slotZeroEntry)
        params.insert(0, zero);
    else
        QTest::ignoreMessage(QtWarningMsg, "[Builder] 层 5 勾选取0层参数，但 0 层参数缺失");
    const Sequence s = build(bundleOf({lineSnapshot(1, {1, 0}, {2, 0}, 5)}, params));
    // Without this check an empty sequence would pass the loop below without testing anything.
    QVERIFY(!s.segments.isEmpty());
    for (const Segment& seg : s.segments) {
        QCOMPARE(seg.power, power);
        // Only the parameters are borrowed from slot 0; the segment keeps the object's layer
        // number.
        QCOMPARE(seg.layer, 5);
    }
}

void TestChunkedBuilder::redLightPreview_data()
{
    QTest::addColumn<double>("setting");
    QTest::addColumn<double>("speed");
    // The lower limit is 10 mm/s: a setting of 4 gives 10, while 5000 passes through unchanged.
    QTest::newRow("4 mm/s is raised to 10") << 4.0 << 10.0;
    QTest::newRow("5000 mm/s") << 5000.0 << 5000.0;
}

void TestChunkedBuilder::redLightPreview()
{
    QFETCH(double, setting);
    QFETCH(double, speed);
    // The preview speed comes from the settings and not from the bundle, so it must be written
    // before the build.
    AppSettings::instance()->setRedPreviewSpeed(setting);
    LaserParams zero;
    zero.power = 12;
    LaserParams three;
    three.power = 90;
    SnapshotBundle bundle = bundleOf(
        {lineSnapshot(1, {10, 0}, {20, 0}, 3), stepSnapshot(2, 3), lineSnapshot(3, {30, 0}, {40, 0}, 3)},
        {{0, zero}, {3, three}});
    bundle.layerColors = {{0, Qt::red}, {3, Qt::green}};
    ChunkedBuilderOptions options;
    options.redGuide = true;
    const Sequence s = build(bundle, options);
    // The step between the lines is left out of a preview, so no output is switched while the
    // outline is shown: "AB" here against "ASB" in the normal build below.
    QCOMPARE(marksOf(s, {{10, 'A'}, {30, 'B'}}), QStringLiteral("AB"));
    for (const Segment& seg : s.segments) {
        QCOMPARE(seg.kind, Segment::kVector);
        // Jumps are in this loop too. Marks and jumps move at the same speed and all four delays
        // are zero, whatever the layers say.
        QCOMPARE(seg.speed, speed);
        QCOMPARE(seg.jumpSpeed, speed);
        // Power comes from slot 0, which has 12, and not from the object's layer 3, which has 90.
        // The colour below goes the other way.
        QCOMPARE(seg.power, 12.0);
        QCOMPARE(seg.cornerDelay, 0.0);
        QCOMPARE(seg.jumpDelay, 0.0);
        QCOMPARE(seg.laserOnDelay, 0.0);
        QCOMPARE(seg.laserOffDelay, 0.0);
        QVERIFY(!seg.simpleMode);
        QCOMPARE(seg.color, QColor(Qt::green)); // the object's own layer colour
    }

    // Without the flag the same bundle marks with the layer's own values.
    const Sequence normal = build(bundle);
    // Segment 0 is the jump to line A, so index 1 is its mark.
    QCOMPARE(marksOf(normal, {{10, 'A'}, {30, 'B'}}), QStringLiteral("ASB"));
    QCOMPARE(normal.segments[1].power, 90.0);
}

void TestChunkedBuilder::redLightPreviewsRepeatZeroLayersWithLayerZero()
{
    // Layer 0's repeat count applies to every object of a preview.
    LaserParams zero = withRepeat(2);
    const SnapshotBundle bundle = bundleOf({lineSnapshot(1, {10, 0}, {20, 0}, 4)}, {{0, zero}, {4, withRepeat(0)}});
    ChunkedBuilderOptions options;
    options.redGuide = true;
    // Layer 4 has a count of 0 and layer 0 a count of 2. The preview uses the 2, giving "AA"; the
    // normal build uses the 0 and gives nothing.
    QCOMPARE(marksOf(build(bundle, options), {{10, 'A'}}), QStringLiteral("AA"));
    QCOMPARE(marksOf(build(bundle), {{10, 'A'}}), QString());
}

void TestChunkedBuilder::outlineRepeatMarksEachPassFromTheFirstPolyline()
{
    // One object with two separate polylines, at x 10 and x 30. The gap forces a jump, so marksOf
    // gives each polyline its own letter.
    ObjectSnapshot two = polylineSnapshot(1, {{10, 0}, {11, 0}});
    QPainterPath path = two.localMarkPath;
    path.moveTo(30, 0);
    path.lineTo(31, 0);
    two.localPath = two.localMarkPath = path;
    two.outlineRepeatCount = 2;
    // A repeat runs through the whole outline before starting over: "ABAB". Repeating each
    // polyline on the spot would give "AABB".
    QCOMPARE(marksOf(build(bundleOf({two})), {{10, 'A'}, {30, 'B'}}), QStringLiteral("ABAB"));

    // Zero means no pass at all; it is not raised to one.
    two.outlineRepeatCount = 0;
    QVERIFY(build(bundleOf({two})).segments.isEmpty());
}

void TestChunkedBuilder::outlineUsesTheMarkPathThroughTheWorldTransform()
{
    ObjectSnapshot s = lineSnapshot(1, {0, 0}, {1, 0});
    QPainterPath other;
    other.moveTo(0, 5);
    other.lineTo(0, 6);
    s.localPath = other; // the mark path, not the display outline, is marked
    // The matrix maps x to 10 - x and y to 2y, so the mark path from (0, 0) to (1, 0) runs from
    // (10, 0) to (9, 0). The display outline would have started at (0, 5), which maps to (10, 10).
    s.worldTransform = QTransform(-1, 0, 0, 2, 10, 0); // mirrored and stretched
    const Sequence seq = build(bundleOf({s}));
    QCOMPARE(seq.segments.size(), 2);
    QCOMPARE(seq.segments[1].start, QPointF(10, 0));
    QCOMPARE(seq.segments[1].end, QPointF(9, 0));
}

void TestChunkedBuilder::documentFormMarksTheCanvasOutline()
{
    MarkDocument doc;
    setLayer(doc, 2, LaserParams(), 0xFF00FF00u);
    TestObject* a = addRect(doc, QRectF(1, 2, 4, 3), 2);
    // Rotation with a mirrored, uneven scale makes a missing or misordered part of the object's
    // transform show up in the corner points.
    a->setRotation(30);
    a->setScale(QPointF(-1, 2));
    ChunkedBuilder b(&doc, {});
    QVERIFY(!b.invalidBundle);
    while (b.processChunk(20)) {
    }
    const Sequence s = b.finalize();

    const QList<QList<QPointF>> outline = PathUtils::pathToPoints(a->worldMarkPath());
    QCOMPARE(outline.size(), 1);
    // An outline of n points has n - 1 edges, and the jump to its first point brings the count
    // back to n.
    QCOMPARE(s.segments.size(), outline[0].size()); // a jump, then one mark per edge
    QVERIFY(s.segments[0].isJump);
    for (qsizetype k = 1; k < s.segments.size(); ++k) {
        // Index 0 is the jump, so segment k runs from outline point k - 1 to point k.
        QVERIFY(samePoint(s.segments[k].start, outline[0][k - 1]));
        QVERIFY(samePoint(s.segments[k].end, outline[0][k]));
        QCOMPARE(s.segments[k].color, QColor::fromRgba(0xFF00FF00u));
        QCOMPARE(s.segments[k].layer, 2);
    }
    // The builder is still alive here, so this also shows that it does not hold the document lock
    // for its lifetime.
    QVERIFY(!doc.isLocked());
}

void TestChunkedBuilder::documentTransformActsOnce_data()
{
    QTest::addColumn<QTransform>("doc");
    QTest::newRow("translation (1, 0)") << QTransform::fromTranslate(1, 0);
    QTransform r;
    r.translate(3, -2);
    r.rotate(30);
    QTest::newRow("rotation") << r;
}

void TestChunkedBuilder::documentTransformActsOnce()
{
    QFETCH(QTransform, doc);
    ObjectSnapshot moved = polylineSnapshot(1, {{5, 5}, {8, 5}, {8, 9}});
    moved.worldTransform = QTransform::fromTranslate(2, 1);
    // Mirrored and turned, so its world transform does not commute with a rotation: applying the
    // document transform before the world transform would give other points.
    ObjectSnapshot turned = polylineSnapshot(3, {{-4, 2}, {-6, 7}});
    QTransform w;
    w.rotate(45);
    w.scale(1, -1);
    turned.worldTransform = w;
    const SnapshotBundle bundle = bundleOf({moved, stepSnapshot(2), turned});

    ChunkedBuilderOptions plain;
    // The park point lies away from all objects, so the sequence opens with a jump whose start can
    // be checked.
    plain.startPos = QPointF(-20, -20);
    ChunkedBuilderOptions transformed = plain;
    transformed.docTransform = doc;

    // The same bundle without a document transform is the reference. Each of its points, mapped
    // once, must equal the transformed result; with the translation (1, 0), a double application
    // would be off by 1 in x.
    ChunkedBuilder reference(bundle, plain);
    while (reference.processChunk(1000)) {
    }
    const Sequence identity = reference.finalize();
    ChunkedBuilder builder(bundle, transformed);
    while (builder.processChunk(1000)) {
    }
    const Sequence once = builder.finalize();
    // finalize is called again on the same builder, because a transform applied in place on each
    // call would move the points a second time.
    const Sequence twice = builder.finalize();

    QCOMPARE(once.segments.size(), identity.segments.size());
    QVERIFY(once.segments.size() > 4);
    for (qsizetype i = 0; i < once.segments.size(); ++i) {
        const Segment& a = identity.segments[i];
        const Segment& b = once.segments[i];
        // The pen starts at the park point, which is in job coordinates already.
        const QPointF start = i == 0 ? plain.startPos : doc.map(a.start);
        QVERIFY2(samePoint(b.start, start), qPrintable(QString::number(i)));
        QVERIFY2(samePoint(b.end, doc.map(a.end)), qPrintable(QString::number(i)));
        QVERIFY(samePoint(twice.segments[i].end, b.end));
    }
    QCOMPARE(once.segments[0].start, plain.startPos);
    // The first object has three points, hence a jump at 0, marks at 1 and 2, and the step at 3.
    // Its origin is mapped like any other point: (1, 0) for the translation, (3, -2) for the
    // rotation.
    const Segment& step = once.segments[3];
    QCOMPARE(step.kind, Segment::kOutput);
    QVERIFY(samePoint(step.start, doc.map(QPointF(0, 0))));
}

void TestChunkedBuilder::oneMillisecondSlicesGiveTheOneSliceSequence()
{
    ObjectSnapshot a = comb(1, 0, 400);
    // Repeats of the outline and of the layer are combined, so a slice can also end between passes
    // of either kind.
    a.outlineRepeatCount = 2;
    const SnapshotBundle bundle = bundleOf({a, stepSnapshot(2), comb(3, 10, 400), comb(4, 20, 400)},
                                           {{0, withRepeat(2)}});
    // The budget is so large that the reference is in effect built in one slice.
    const Sequence whole = build(bundle, {}, 1000000);
    ChunkedBuilder sliced(bundle, {});
    int slices = 0;
    qsizetype seen = 0;
    while (sliced.processChunk(1)) {
        ++slices;
        // What was streamed after a slice never changes afterwards.
        QVERIFY(sliced.sequence.segments.size() >= seen);
        // The size may stay equal after a slice but must not shrink, since a reader may already
        // have taken the segments up to here.
        seen = sliced.sequence.segments.size();
    }
    const Sequence s = sliced.finalize();
    // One pass over each of the three combs is 3 * 400 * 20 = 24000 edges. Repeats and jumps bring
    // the total above that, which makes the input large enough to be sliced.
    QVERIFY(whole.segments.size() > 3 * 400 * 20);
    QVERIFY(sameSegments(s.segments, whole.segments));
    // Times are compared as well, because they run on from segment to segment and a slice border
    // must not restart them.
    QCOMPARE(s.timesMs, whole.timesMs);
    QCOMPARE(s.totalMs, whole.totalMs);
}

void TestChunkedBuilder::sliceEndingInsideAnOutlineResumesAtTheNextPolyline()
{
    ObjectSnapshot a = comb(1, 0, 10);
    // Two passes over 10 teeth plus one over the 10 of the second comb make the 30 polylines
    // counted below.
    a.outlineRepeatCount = 2;
    const SnapshotBundle bundle = bundleOf({a, comb(2, 5, 10)});
    const Sequence whole = build(bundle);

    // A clock that moves 1 ms whenever it is read: every budget check after
    // the first one in a slice finds the budget spent.
    qint64 now = 0;
    ChunkedBuilder b(bundle, {});
    // The clock must be set before the first slice. The lambda holds a reference to now, which
    // therefore has to outlive the builder's use of it. With real time, where the slices end would
    // depend on the machine.
    b.setClock([&now] { return now++; });
    QList<qsizetype> sizes;
    while (b.processChunk(2))
        sizes << b.sequence.segments.size();
    const Sequence s = b.finalize();

    // 30 polylines, about one per slice: the slices ended inside the objects
    // (a pass that ends does not test the budget before the next one starts).
    QVERIFY(sizes.size() >= 20);
    // Strictly growing sizes mean that every slice which reports more work has added something
    // itself.
    for (qsizetype i = 1; i < sizes.size(); ++i)
        QVERIFY(sizes[i] > sizes[i - 1]);
    // Equal segments show that resuming neither repeats nor loses a polyline, also across the two
    // passes of the first comb.
    QVERIFY(sameSegments(s.segments, whole.segments));
}

void TestChunkedBuilder::closeEndsAreJoinedWithoutAJump()
{
    const Sequence s = build(bundleOf(
        {lineSnapshot(1, {0, 0}, {1, 0}), lineSnapshot(2, {1 + 5e-7, 0}, {2, 0}), lineSnapshot(3, {2.1, 0}, {3, 0})}));
    QCOMPARE(s.segments.size(), 4);
    QVERIFY(!s.segments[0].isJump && !s.segments[1].isJump);
    QVERIFY(s.segments[2].isJump);
    QCOMPARE(s.segments[2].start, QPointF(2, 0));
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it
// or the program does not link.
QTEST_GUILESS_MAIN(TestChunkedBuilder)
#include "tst_chunkedbuilder.moc"
