/*
 * Checks how image objects turn into dot segments: dot rate, grey, scan order, pitch, layers,
 * frames and limits. A typical test makes a snapshot over a small black image, adjusts its flags,
 * wraps it in a bundle with laser parameters, builds it and reads the resulting segments in
 * marking order. Dots, jumps and frame marks share one segment list, so the tests separate them by
 * isDot and isJump. Most images use a 0.05 mm pitch, which the expected speeds and positions are
 * derived from. Warnings are announced before the build that raises them.
 */
#include "sequencetesthelpers.h"

#include <QImage>
#include <QRegularExpression>
#include <QTransform>

using namespace SequenceTest;

namespace {

// An image object whose dots cover rect (local mm); its frame is the rect.
ObjectSnapshot bitmapSnapshot(quint64 id, const QImage& image, const QRectF& rect, quint64 layer = 0)
{
    ObjectSnapshot s;
    s.id = id;
    s.type = qint32(MarkObjectType::Image);
    s.layerId = layer;
    s.bitmapLayer = layer;
    s.isBitmap = true;
    s.bitmap = image;
    QPainterPath frame;
    frame.addRect(rect);
    s.localPath = s.localMarkPath = frame;
    s.localBounds = rect;
    // Zero passes leave the frame out, so a build gives dots and jumps alone. Tests that need the
    // frame raise this count.
    s.outlineRepeatCount = 0;
    return s;
}

QImage filled(int w, int h, QRgb rgb = qRgb(0, 0, 0))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

LaserParams atFrequency(double kHz, int repeat = 1)
{
    LaserParams p;
    p.frequency = kHz;
    p.repeatCount = repeat;
    return p;
}

QList<Segment> dotsOf(const Sequence& s)
{
    QList<Segment> dots;
    for (const Segment& seg : s.segments) {
        if (seg.isDot)
            dots.append(seg);
    }
    return dots;
}

Sequence buildWith(const SnapshotBundle& bundle, const ChunkedBuilderOptions& options, double field)
{
    ChunkedBuilder b(bundle, options);
    // The field is set after construction but before the first slice, because a snapped pitch
    // depends on the field's width.
    b.fieldWidthMm = b.fieldHeightMm = field;
    while (b.processChunk(100000)) {
    }
    return b.finalize();
}

// Dot centres in marking order, as "x,y" in units of the 0.05 mm pitch.
QStringList dotCells(const Sequence& s)
{
    QStringList cells;
    // Centres lie mid-cell, so rounding errors do not upset the floor: 0.125 / 0.05 is about 2.5
    // and gives cell 2.
    for (const Segment& seg : dotsOf(s))
        cells << QStringLiteral("%1,%2").arg(std::floor(seg.start.x() / 0.05)).arg(std::floor(seg.start.y() / 0.05));
    return cells;
}

} // namespace

class TestBitmapRows : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this before every data row, so a setting changed by one row, such as simple
    // mark mode, does not reach the next.
    void init() { useFreshSettings(m_dir); }

    void dotPeriodFollowsTheFrequency_data();
    void dotPeriodFollowsTheFrequency();
    void greyAndAlphaPerPixel();
    void scanOrder_data();
    void scanOrder();
    void scanOptimisationSnapsThePitch_data();
    void scanOptimisationSnapsThePitch();
    void simpleModeLeadUsesTheSnappedPitch_data();
    void simpleModeLeadUsesTheSnappedPitch();
    void separateBitmapLayer_data();
    void separateBitmapLayer();
    void frameOrder_data();
    void frameOrder();
    void missingBitmapIsSkipped();
    void displayRecordIsPlacedOnce();
    void redPreviewTracesLines();
    void tooFastDotsWarnThreeTimes();
    void rowsResumeUnderABudget();
    void hugeBitmapJobIsRefused_data();
    void hugeBitmapJobIsRefused();
};

// A period n stands for a dot rate of 100 / n kHz, with n from 1 to 5, and the rows expect the
// rate nearest to the layer's. For 40 kHz, 33.3 is 6.7 away and 50 is 10 away, so n is 3. 75 kHz
// is 25 away from both 50 and 100, and the faster rate wins. 10 kHz stops at 5, and 200 kHz at 1.
void TestBitmapRows::dotPeriodFollowsTheFrequency_data()
{
    QTest::addColumn<double>("kHz");
    QTest::addColumn<int>("period");
    QTest::newRow("40 kHz") << 40.0 << 3;
    QTest::newRow("75 kHz: tie to the faster") << 75.0 << 1;
    QTest::newRow("10 kHz") << 10.0 << 5;
    QTest::newRow("20 kHz") << 20.0 << 5;
    QTest::newRow("50 kHz") << 50.0 << 2;
    QTest::newRow("30 kHz") << 30.0 << 3;
    QTest::newRow("200 kHz") << 200.0 << 1;
}

void TestBitmapRows::dotPeriodFollowsTheFrequency()
{
    QFETCH(double, kHz);
    QFETCH(int, period);
    const Sequence s = build(bundleOf({bitmapSnapshot(1, filled(2, 1), QRectF(0, 0, 0.1, 0.05))},
                                      {{0, atFrequency(kHz)}}));
    const QList<Segment> dots = dotsOf(s);
    QCOMPARE(dots.size(), 2 * period);
    for (int i = 0; i < dots.size(); ++i) {
        // Each dot is a run of period segments. At 40 kHz the two dots give six: dotFirst is set
        // at indices 0 and 3, while dotLast is set at index 5 alone, the end of the line.
        QCOMPARE(dots[i].dotCount, period);
        QCOMPARE(dots[i].dotFirst, i % period == 0);
        QCOMPARE(dots[i].frequency, kHz); // the layer's, not the dot rate
        QCOMPARE(dots[i].dotLast, i == dots.size() - 1);
        // Dot rate times pitch: period 3 gives 33.33 kHz * 0.05 mm, about 1666.7 mm/s.
        QCOMPARE(dots[i].speed, 100.0 / period * 0.05 * 1000);
        QCOMPARE(dots[i].kind, Segment::kVector);
    }
}

void TestBitmapRows::greyAndAlphaPerPixel()
{
    QImage image(5, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(2, 0, qRgb(128, 128, 128));
    image.setPixel(3, 0, qRgb(255, 0, 0));
    image.setPixel(4, 0, qRgba(255, 255, 255, 0)); // alpha ignored
    SnapshotBundle bundle = bundleOf({bitmapSnapshot(1, image, QRectF(0, 0, 0.25, 0.05))},
                                     {{0, atFrequency(100)}});
    bundle.layerColors = {{0, QColor(10, 20, 30)}};
    const QList<Segment> dots = dotsOf(build(bundle));
    QCOMPARE(dots.size(), 5);
    // Grey is the weighted qGray value: pure red gives 255 * 11 / 32 = 87. The transparent white
    // pixel counts as white.
    const QList<int> grey{0, 255, 128, 87, 255};
    // The alphas fit 255 - grey * 215 / 255 in integer arithmetic: grey 128 gives 255 - 107 = 148,
    // and white still keeps 40, so its dots stay visible.
    const QList<int> alpha{255, 40, 148, 182, 40};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(int(dots[i].grey), grey[i]);
        QCOMPARE(dots[i].color.alpha(), alpha[i]);
        // rgb() leaves the alpha out, so this checks the layer's colour apart from the shade
        // tested above.
        QCOMPARE(dots[i].color.rgb(), QColor(10, 20, 30).rgb());
    }
}

// Cells are "column,row". Each of the three lines is reached by a jump, even in bidirectional
// mode, where the next line starts beside the dot just marked.
void TestBitmapRows::scanOrder_data()
{
    QTest::addColumn<bool>("bidirectional");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("jumps");
    QTest::newRow("rows") << false << false
                          << QStringList{"0,0", "1,0", "2,0", "0,1", "1,1", "2,1", "0,2", "1,2", "2,2"} << 3;
    QTest::newRow("bidirectional rows")
        << true << false << QStringList{"0,0", "1,0", "2,0", "2,1", "1,1", "0,1", "0,2", "1,2", "2,2"} << 3;
    QTest::newRow("columns") << false << true
                             << QStringList{"0,0", "0,1", "0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2"} << 3;
    QTest::newRow("bidirectional columns")
        << true << true << QStringList{"0,0", "0,1", "0,2", "1,2", "1,1", "1,0", "2,0", "2,1", "2,2"} << 3;
}

void TestBitmapRows::scanOrder()
{
    QFETCH(bool, bidirectional);
    QFETCH(bool, vertical);
    QFETCH(QStringList, cells);
    QFETCH(int, jumps);
    ObjectSnapshot s = bitmapSnapshot(1, filled(3, 3), QRectF(0, 0, 0.15, 0.15));
    s.bidirectional = bidirectional;
    s.verticalScan = vertical;
    LaserParams p = atFrequency(100);
    // An unusual value, so a jump speed taken from anywhere but the layer's parameters would show.
    p.jumpSpeed = 4321;
    const Sequence seq = build(bundleOf({s}, {{0, p}}));
    QCOMPARE(dotCells(seq), cells);
    int jumpCount = 0;
    for (qsizetype i = 0; i < seq.segments.size(); ++i) {
        const Segment& seg = seq.segments[i];
        if (seg.isJump) {
            ++jumpCount;
            QCOMPARE(seg.speed, 4321.0);
        } else {
            // Each line ends with the laser off.
            const bool lineEnd = i + 1 == seq.segments.size() || seq.segments[i + 1].isJump;
            QCOMPARE(seg.dotLast, lineEnd);
        }
    }
    QCOMPARE(jumpCount, jumps);
}

// On a 100 mm field one DA step is 100 / 65535 mm. The 0.05 mm pitch is 32.77 such steps and
// rounds to 33, which makes 0.0503548 mm.
void TestBitmapRows::scanOptimisationSnapsThePitch_data()
{
    QTest::addColumn<bool>("optimise");
    QTest::addColumn<double>("pitch");
    QTest::newRow("snapped to 33 DA steps") << true << 3300.0 / 65535;
    QTest::newRow("off") << false << 0.05;
}

void TestBitmapRows::scanOptimisationSnapsThePitch()
{
    QFETCH(bool, optimise);
    QFETCH(double, pitch);
    ObjectSnapshot s = bitmapSnapshot(1, filled(10, 2), QRectF(0, 0, 0.5, 0.1));
    s.scanOptimize = optimise;
    const QList<Segment> dots = dotsOf(buildWith(bundleOf({s}, {{0, atFrequency(100)}}), {}, 100.0));
    QCOMPARE(dots.size(), 20);
    QVERIFY(std::abs(pitch - (optimise ? 0.0503548 : 0.05)) < 1e-7);
    for (int j = 0; j < 10; ++j) {
        // Centres are laid out from the image's corner with the snapped pitch, so the image grows
        // a little: the tenth dot sits at 0.47837 mm rather than 0.475.
        QVERIFY(std::abs(dots[j].start.x() - (j + 0.5) * pitch) < 1e-12);
        QVERIFY(std::abs(dots[j].start.y() - 0.5 * pitch) < 1e-12);
    }
    // The speed follows the snapped pitch too, about 5035.5 mm/s instead of 5000, which keeps the
    // dots at 100 kHz.
    QVERIFY(std::abs(dots[0].speed - 100 * pitch * 1000) < 1e-9);
}

void TestBitmapRows::simpleModeLeadUsesTheSnappedPitch_data()
{
    QTest::addColumn<bool>("optimise");
    QTest::addColumn<double>("pitch");
    QTest::newRow("plain: lead 0.7") << false << 0.05;
    QTest::newRow("snapped") << true << 3300.0 / 65535;
}

void TestBitmapRows::simpleModeLeadUsesTheSnappedPitch()
{
    QFETCH(bool, optimise);
    QFETCH(double, pitch);
    // Must come before the builder is made; init() clears it again for the next row.
    AppSettings::instance()->setSimpleMarkMode(true);
    ObjectSnapshot s = bitmapSnapshot(1, filled(3, 1), QRectF(0, 0, 0.15, 0.05));
    s.scanOptimize = optimise;
    LaserParams p = atFrequency(100);
    p.speed = 800;
    ChunkedBuilderOptions options;
    options.startPos = QPointF(-5, 0);
    const Sequence seq = buildWith(bundleOf({s}, {{0, p}}), options, 100.0);
    // The distance covered in 14 steps of 10 us at the dot speed. With the snapped pitch it is
    // about 0.70497 mm, so a lead worked out from the plain pitch would fail the second row.
    const double lead = 100 * pitch * 1000 * 14 * 0.00001; // 0.7 mm at 0.05 mm
    const QPointF c(0.5 * pitch, 0.5 * pitch);
    QCOMPARE(seq.segments.size(), 5); // jump, run-in, three dots
    const Segment& jump = seq.segments[0];
    QVERIFY(jump.isJump && jump.simpleMode);
    QCOMPARE(jump.speed, 800.0); // the layer's mark speed
    QVERIFY(samePoint(jump.end, c - QPointF(lead, 0)));
    // The run-in passes straight over the first dot's nominal centre, from one lead before it to
    // one lead after it.
    const Segment& runIn = seq.segments[1];
    QVERIFY(runIn.isAuxiliary && runIn.simpleMode);
    QVERIFY(samePoint(runIn.start, c - QPointF(lead, 0)));
    QVERIFY(samePoint(runIn.end, c + QPointF(lead, 0)));
    QVERIFY(std::abs(runIn.speed - 100 * pitch * 1000) < 1e-9);
    for (int j = 0; j < 3; ++j) {
        const Segment& dot = seq.segments[2 + j];
        // The dots are shifted forward by the lead, so the first begins where the run-in ends. In
        // this mode even the last dot of the line does not carry dotLast.
        QVERIFY(dot.isDot && dot.simpleMode && !dot.dotLast);
        QVERIFY(samePoint(dot.start, c + QPointF(j * pitch + lead, 0)));
    }
}

// The object is on layer 1 and its dots on layer 2. At 20 kHz layer 2 gives five segments per dot;
// when its parameters are absent, layer 1 at 100 kHz gives one, and slot and colour fall back with
// it.
void TestBitmapRows::separateBitmapLayer_data()
{
    QTest::addColumn<bool>("layerPresent");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("period");
    QTest::newRow("bitmap layer's parameters and slot") << true << 2 << 5;
    QTest::newRow("fallback: the object's") << false << 1 << 1;
}

void TestBitmapRows::separateBitmapLayer()
{
    QFETCH(bool, layerPresent);
    QFETCH(int, slot);
    QFETCH(int, period);
    ObjectSnapshot s = bitmapSnapshot(9, filled(2, 2), QRectF(0, 0, 0.1, 0.1), 1);
    s.bitmapLayer = 2;
    s.outlineRepeatCount = 1;
    QHash<int, LaserParams> params{{1, atFrequency(100)}};
    // The fallback row must also produce the warning: ignoreMessage fails the test if the message
    // does not arrive.
    if (layerPresent)
        params.insert(2, atFrequency(20));
    else
        QTest::ignoreMessage(QtWarningMsg, "[Builder] 位图独立层参数缺失，回退轮廓层参数 id=9 bitmapLayer=2 layerId=1");
    SnapshotBundle bundle = bundleOf({s}, params);
    bundle.layerColors = {{1, Qt::red}, {2, Qt::green}};
    const Sequence seq = build(bundle);
    const QColor dotColor = slot == 2 ? QColor(Qt::green) : QColor(Qt::red);
    int dots = 0;
    for (const Segment& seg : seq.segments) {
        if (seg.isDot) {
            ++dots;
            QCOMPARE(seg.layer, slot);
            QCOMPARE(seg.dotCount, period);
            // Compared without alpha, which depends on the pixel's grey rather than on the layer.
            QCOMPARE(seg.color.rgb(), dotColor.rgb());
        } else if (!seg.isJump) {
            QCOMPARE(seg.layer, 1); // the frame keeps the object's layer
            QCOMPARE(seg.color, QColor(Qt::red));
        }
    }
    QCOMPARE(dots, 4 * period);
}

void TestBitmapRows::frameOrder_data()
{
    QTest::addColumn<bool>("fillFirst");
    QTest::addColumn<QString>("order");
    QTest::newRow("fillFirst: frame first") << true << QStringLiteral("FD");
    QTest::newRow("dots first") << false << QStringLiteral("DF");
}

void TestBitmapRows::frameOrder()
{
    QFETCH(bool, fillFirst);
    QFETCH(QString, order);
    ObjectSnapshot s = bitmapSnapshot(1, filled(2, 2), QRectF(0, 0, 0.1, 0.1));
    s.outlineRepeatCount = 2;
    s.fillFirst = fillFirst;
    const Sequence seq = build(bundleOf({s}, {{0, atFrequency(100)}}));
    QString got;
    int frameMarks = 0;
    for (const Segment& seg : seq.segments) {
        if (seg.isJump)
            continue;
        frameMarks += seg.isDot ? 0 : 1;
        const QChar c = seg.isDot ? QLatin1Char('D') : QLatin1Char('F');
        // Runs of the same kind collapse to one letter, so "FD" means that both frame passes come
        // before the first dot. A mixed order would give a longer string.
        if (got.isEmpty() || got.back() != c)
            got += c;
    }
    QCOMPARE(got, order);
    QCOMPARE(frameMarks, 8); // two passes of the four sides
}

void TestBitmapRows::missingBitmapIsSkipped()
{
    ObjectSnapshot s = bitmapSnapshot(4, QImage(), QRectF(0, 0, 1, 1));
    // The frame is switched on, so the empty result shows that the whole object is skipped and not
    // just its dots.
    s.outlineRepeatCount = 1;
    QTest::ignoreMessage(QtWarningMsg, "[Builder] 位图缓存未就绪，跳过对象 id=4 type=3");
    const Sequence seq = build(bundleOf({s}));
    QVERIFY(seq.segments.isEmpty());
    QVERIFY(seq.images.isEmpty());
}

void TestBitmapRows::displayRecordIsPlacedOnce()
{
    ObjectSnapshot s = bitmapSnapshot(1, filled(4, 2), QRectF(0, 0, 0.2, 0.1));
    s.worldTransform = QTransform::fromTranslate(3, 4);
    ChunkedBuilderOptions options;
    options.docTransform = QTransform::fromTranslate(1, 0);
    const Sequence seq = build(bundleOf({s}, {{0, atFrequency(100)}}), options);
    QCOMPARE(seq.images.size(), 1);
    QCOMPARE(seq.images[0].image, s.bitmap);
    const QRectF r = seq.images[0].rect;
    // The object's shift (3, 4) and the document's (1, 0) add up to (4, 4). Applying them a second
    // time would put the corner at (8, 8).
    QVERIFY(samePoint(r.topLeft(), QPointF(4, 4)));
    QVERIFY(samePoint(r.bottomRight(), QPointF(4.2, 4.1)));
    QVERIFY(samePoint(dotsOf(seq).first().start, QPointF(4.025, 4.025)));
}

void TestBitmapRows::redPreviewTracesLines()
{
    ChunkedBuilderOptions options;
    options.redGuide = true;
    const Sequence seq = build(bundleOf({bitmapSnapshot(1, filled(4, 10), QRectF(0, 0, 0.2, 0.5))}), options);
    int lines = 0;
    for (const Segment& seg : seq.segments) {
        QVERIFY(!seg.isDot && !seg.simpleMode);
        if (seg.isJump)
            continue;
        // A preview line runs between the centres of its first and last dots, not between the
        // image's edges: four dots of 0.05 mm give x from 0.025 to 0.175.
        QVERIFY(samePoint(seg.start, QPointF(0.025, (lines + 0.5) * 0.05)));
        QVERIFY(samePoint(seg.end, QPointF(0.175, (lines + 0.5) * 0.05)));
        QCOMPARE(seg.dotCount, 1);
        QVERIFY(seg.dotFirst);
        ++lines;
    }
    QCOMPARE(lines, 10);
}

void TestBitmapRows::tooFastDotsWarnThreeTimes()
{
    // 0.2 mm at 100 kHz: 20000 mm/s, above the galvo's 10000.
    const QRegularExpression warning(QStringLiteral("^\\[Bitmap\\] 速度超振镜限速: spacingWorld=0.2 "
                                                    "actualFreqKHz=100 effectiveSpeed=20000 galvoMax=10000$"));
    // Each call absorbs one message, so exactly three warnings are both required and allowed.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, warning);
    // Five objects break the limit, so a fourth warning would find no ignored message left and
    // fail here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("速度超振镜限速")));
    QList<ObjectSnapshot> objects;
    for (int i = 0; i < 5; ++i)
        objects << bitmapSnapshot(quint64(i + 1), filled(2, 1), QRectF(i, 0, 0.4, 0.2));
    const Sequence seq = build(bundleOf(objects, {{0, atFrequency(100)}}));
    QCOMPARE(dotsOf(seq).size(), 10); // marked all the same
}

void TestBitmapRows::rowsResumeUnderABudget()
{
    ObjectSnapshot a = bitmapSnapshot(1, filled(50, 60, qRgb(90, 90, 90)), QRectF(0, 0, 2.5, 3));
    a.outlineRepeatCount = 1;
    a.bidirectional = true;
    ObjectSnapshot b = bitmapSnapshot(2, filled(30, 20), QRectF(5, 0, 1.5, 1));
    b.verticalScan = true;
    b.fillFirst = true;
    b.outlineRepeatCount = 1;
    const SnapshotBundle bundle = bundleOf({a, b}, {{0, atFrequency(40, 2)}});
    const Sequence whole = build(bundle);

    // The fake clock moves on by one at every reading, so slices end after a fixed number of
    // readings and do not depend on the machine's speed.
    qint64 now = 0;
    ChunkedBuilder sliced(bundle, {});
    sliced.setClock([&now] { return now++; });
    QList<qsizetype> sizes;
    while (sliced.processChunk(2))
        sizes << sliced.sequence.segments.size();
    const Sequence s = sliced.finalize();
    // About one line per slice: 2 x (60 rows + 30 columns).
    QVERIFY(sizes.size() >= 150);
    // A slice that added nothing would mean the builder could spend its budget without getting
    // further.
    for (qsizetype i = 1; i < sizes.size(); ++i)
        QVERIFY(sizes[i] > sizes[i - 1]);
    // Two passes over 3000 + 600 dots, three segments each at 40 kHz, make 21600; jumps and frames
    // come on top.
    QVERIFY(whole.segments.size() > 2 * (50 * 60 + 30 * 20) * 3);
    QVERIFY(sameSegments(s.segments, whole.segments));
    // One display record for each object in each of the two passes, however the work was sliced.
    QCOMPARE(s.images.size(), 4);
    QCOMPARE(whole.images.size(), 4);
}

void TestBitmapRows::hugeBitmapJobIsRefused_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<double>("bitmapLayerKHz"); // 0: no separate layer
    QTest::addColumn<bool>("redGuide");
    QTest::addColumn<bool>("refused");
    // 1000 x 1000 dots at 10 kHz: 5 segments per dot.
    QTest::newRow("15 000 000") << 3 << 0.0 << false << true;
    QTest::newRow("10 000 000: at the limit") << 2 << 0.0 << false << false;
    // The count goes by the bitmap layer's own rate: at 100 kHz a dot is one segment, so even
    // three passes of a million dots stay below the limit.
    QTest::newRow("bitmap layer at 100 kHz") << 3 << 100.0 << false << false;
    QTest::newRow("red-light preview") << 3 << 0.0 << true << false;
}

void TestBitmapRows::hugeBitmapJobIsRefused()
{
    QFETCH(int, repeat);
    QFETCH(double, bitmapLayerKHz);
    QFETCH(bool, redGuide);
    QFETCH(bool, refused);
    ObjectSnapshot s = bitmapSnapshot(1, filled(1000, 1000), QRectF(0, 0, 50, 50), 1);
    QHash<int, LaserParams> params{{1, atFrequency(10, repeat)}};
    if (bitmapLayerKHz > 0) {
        s.bitmapLayer = 2;
        params.insert(2, atFrequency(bitmapLayerKHz));
    }
    const QString message = QStringLiteral("[Bitmap] 位图点数超过上限：15000000 点（上限 10000000）");
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    ChunkedBuilderOptions options;
    options.redGuide = redGuide;
    // The limit is checked in the constructor, so the fields below are already set before any
    // slice runs. Accepted jobs are constructed but not built here.
    ChunkedBuilder b(bundleOf({s, lineSnapshot(2, {0, 0}, {1, 0}, 1)}, params), options);
    QCOMPARE(b.invalidBundle, refused);
    QCOMPARE(b.error, refused ? message : QString());
    QCOMPARE(b.atEnd(), refused);
    if (refused) {
        // Refusal covers the whole bundle: the harmless line next to the image is not built
        // either.
        QVERIFY(!b.processChunk(20));
        QVERIFY(b.finalize().segments.isEmpty());
    }
}

// No GUI application is needed, since QImage and QPainterPath work without one.
QTEST_GUILESS_MAIN(TestBitmapRows)
#include "tst_bitmaprows.moc"
