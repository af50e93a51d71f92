/*
 * Drives a MockMarkView without a real timer and checks what it reports and what it paints. Most
 * tests install a clock lambda over a local variable, hand play() a hand-made sequence, move the
 * variable, call tick() once and then grab the widget into an image. World points go through
 * worldToView() before pixels are probed, so the probes follow the current fit, zoom and pan.
 * Tests of start() and build() instead wait in the event loop, because the result arrives there
 * later. Mark area size and simple mode live in the shared AppSettings, which init() sets up again
 * before each test.
 */
#include "canvas/markscene.h"
#include "canvas/mockmarkview.h"
#include "common/recordingprompts.h"
#include "sequence/sequencetesthelpers.h"

#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

using namespace MarkSequence;

namespace {

// Makes a segment with both laser delays at zero, so a test that looks for laser-on or laser-off
// markers has to set the delays itself. The default blue is what several tests probe for without
// naming it.
Segment seg(QPointF a, QPointF b, QColor c = QColor(0, 0, 255), bool jump = false)
{
    Segment s;
    s.start = a;
    s.end = b;
    s.color = c;
    s.isJump = jump;
    s.laserOnDelay = 0;
    s.laserOffDelay = 0;
    return s;
}

// A sequence whose segments end at the given times.
Sequence sequenceOf(const QList<Segment>& segments, const QList<qint64>& times, double mark = 0, double jump = 0)
{
    // times holds one end time per segment, counted from the start of playback: {100, 200} means
    // the second segment runs from 100 to 200 ms. The last entry doubles as the total, so the list
    // must ascend. The two lengths are taken as given and not computed from the segments.
    Sequence s;
    s.segments = segments;
    s.timesMs = times;
    s.totalMs = times.isEmpty() ? 0 : times.last();
    s.markLength = mark;
    s.jumpLength = jump;
    return s;
}

// Sends one wheel event straight to the widget, so its effect is complete on return. A dy of 120
// is one notch in and -120 one notch out.
void wheel(QWidget& w, QPointF pos, int dy)
{
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(&w, &e);
}

void tick(MockMarkView& v)
{
    // The slot is reached by name through the meta-object, so renaming it breaks this at run time
    // and not at compile time. The direct connection makes the call finish before tick() returns,
    // and the caller can read the new state at once.
    QMetaObject::invokeMethod(&v, "onTick", Qt::DirectConnection);
}

// Tells whether another thread could take the document's lock right now. The try runs on a second
// thread so that a lock held by the calling thread counts as taken, and a lock that was gained is
// given back at once.
bool lockFree(MarkDocument& doc)
{
    bool taken = false;
    std::unique_ptr<QThread> t(QThread::create([&] {
        taken = doc.tryLock();
        if (taken)
            doc.unlock();
    }));
    t->start();
    // The wait has to come before the return, since the thread writes the local variable that is
    // returned.
    t->wait();
    return taken;
}

QColor pixel(const QImage& img, QPointF p)
{
    // The position is rounded to the nearest whole pixel and used directly as an image index,
    // which holds where one widget pixel is one image pixel.
    return img.pixelColor(p.toPoint());
}

// The colour within one pixel of p (lines fall on a pixel edge).
bool near(const QImage& img, QPointF p, const QColor& colour)
{
    // The comparison is exact over a 3 x 3 block, so a blended edge pixel does not count as a hit.
    const QPoint c = p.toPoint();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixelColor(c + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

// The colour anywhere within r pixels of p (marker outlines sit a few pixels off their centre).
bool within(const QImage& img, QPointF p, const QColor& colour, int r)
{
    // The search covers a square of 2r + 1 pixels a side: r = 4 looks at 81 pixels. Probed points
    // must therefore lie further apart than that, or one marker would answer for its neighbour.
    const QPoint c = p.toPoint();
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (img.pixelColor(c + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

// Counts exact matches over the whole image, which shows that a marker colour is absent everywhere
// and not just at the probed points.
int countOf(const QImage& img, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

// A job with every kind of segment and marker, and strokes of different
// colours over each other: a stroke marked in three segments, a lead-in,
// zigzag hatch rows 0.2 mm apart (their markers overlap) joined by jumps, a
// line across the hatch in another colour, a jump back across everything and
// a row of dots. With `rows` beyond 2500 the marker caps are passed.
Sequence everyKind(int rows)
{
    // The stroke colours differ from every marker pen below, so a pixel of one is not mistaken for
    // the other.
    const QColor blue(0, 0, 255), red(255, 0, 0), green(0, 200, 0), dotGreen(0, 120, 0);
    QList<Segment> segments;
    auto add = [&](QPointF a, QPointF b, QColor c, bool jump = false) {
        Segment s = seg(a, b, c, jump);
        s.laserOnDelay = 100;
        s.laserOffDelay = 120;
        segments.append(s);
        // The pointer is good only until the next append, which may move the list's storage.
        // Callers use it at once to set a flag.
        return &segments.last();
    };
    add({-40, -40}, {-35, -40}, blue)->isAuxiliary = true;
    add({-35, -40}, {0, -40}, blue);
    add({0, -40}, {0, -10}, blue);
    add({0, -10}, {-35, -10}, blue);
    add({-35, -10}, {5, 0}, green, true);
    for (int r = 0; r < rows; ++r) {
        // The rows wrap after 200, so y runs from 0 to 39.8 and row 200 is drawn over row 0 again.
        // That keeps any number of rows inside the mark area.
        const double y = (r % 200) * 0.2;
        // Even rows run from x = 5 to 40 and odd rows back, so the jump after a row only has to
        // step in y to reach the next start.
        const bool forward = r % 2 == 0;
        const QPointF a(forward ? 5 : 40, y), b(forward ? 40 : 5, y);
        add(a, b, red);
        add(b, QPointF(b.x(), ((r + 1) % 200) * 0.2), green, true);
    }
    add({20, -5}, {20, 45}, blue);
    add({20, 45}, {-30, -45}, green, true);
    for (int i = 0; i < 30; ++i) {
        Segment* dot = add({-40.0 + i, 35}, {-40.0 + i, 35}, dotGreen);
        dot->isDot = true;
    }
    QList<qint64> times;
    // Each segment takes 4 ms whatever its length, which makes moments easy to place: segment i
    // runs from 4i to 4(i + 1). With 100 rows there are 5 + 200 + 2 + 30 = 237 segments and a
    // total of 948 ms.
    for (int i = 0; i < segments.size(); ++i)
        times.append(4 * (i + 1));
    return sequenceOf(segments, times, 100, 50);
}

// How many pixels two frames differ in, and the first of them.
int differing(const QImage& a, const QImage& b, QPoint* first)
{
    // Frames of different size give -1, which the caller's check for zero also rejects. The first
    // point is written only when at least one pixel differs.
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The counter sits behind the &&, so it grows only for a differing pixel, and the
            // point is stored only while the count is still zero.
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
                *first = QPoint(x, y);
        }
    }
    return n;
}

// These must equal the pens the view paints its markers with, because the tests compare colours
// exactly.
const QColor kStartPen(0, 160, 0);
const QColor kJointPen(180, 140, 0);
const QColor kEndPen(160, 0, 0);
const QColor kLaserOnPen(0, 190, 200);
const QColor kLaserOffPen(200, 0, 200);

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name. Every test builds its own document and view, so what they share is the settings.
class TestMockMarkView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. Tests that change the area or
    // simple mode therefore need not restore them.
    void init()
    {
        SequenceTest::useFreshSettings(m_dir);
        AppSettings::instance()->setMarkAreaWidth(100.0);
        AppSettings::instance()->setMarkAreaHeight(100.0);
    }

    // Two reasons must keep start() from building: a document that is not editable, and a lock
    // held by another thread. Each gives its own message, starts no build and leaves the lock
    // free. The rectangle makes sure that an empty document is not the cause.
    void refusals()
    {
        RecordingPrompts prompts;
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(0, 0, 20, 10));
        MockMarkView view(&doc);
        doc.setEditable(false);
        view.start(false);
        QCOMPARE(prompts.calls, QStringList{QStringLiteral(
                                    "message2|无法开始模拟|文档已锁定，请先在调试面板解锁后再模拟打标。")});
        QVERIFY(!view.isBuilding());
        QVERIFY(lockFree(doc));
        doc.setEditable(true);

        // The two semaphores fix the order: the holder has the lock before start() is tried, and
        // keeps it until start() has returned. Without the first one the try could come too early
        // and find the lock free.
        QSemaphore locked, release;
        std::unique_ptr<QThread> holder(QThread::create([&] {
            doc.tryLock();
            locked.release();
            release.acquire();
            doc.unlock();
        }));
        holder->start();
        locked.acquire();
        // The recorder collects calls, so the first refusal has to go before the second is
        // compared.
        prompts.calls.clear();
        view.start(false);
        release.release();
        // The holder must have finished its unlock before lockFree() asks below, or the answer
        // would depend on timing.
        holder->wait();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral(
                                    "message2|无法开始模拟|文档正在被其它线程更新，数据暂不可用。\n请稍后重试。")});
        QVERIFY(!view.isBuilding());
        QCOMPARE(view.segmentCount(), 0);
        QVERIFY(lockFree(doc));
    }

    void statusTexts()
    {
        MockMarkView view(nullptr);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        QCOMPARE(view.statusText(), QStringLiteral("等待开始（滚轮缩放 / 中键平移）"));
        // An empty sequence does not start playback and leaves the idle text in place.
        view.play(Sequence());
        QCOMPARE(view.statusText(), QStringLiteral("等待开始（滚轮缩放 / 中键平移）"));
        QVERIFY(!view.isPlaying());

        // The numbers are chosen to read off in the text: 250 of 1000 ms is 25%, and 30 marked out
        // of 30 + 10 in total is 75.0%. The lengths are free values here and do not match the two
        // 10 mm segments.
        const Sequence job = sequenceOf({seg({0, 0}, {10, 0}), seg({10, 0}, {10, 10})}, {400, 1000}, 30, 10);
        view.play(job);
        clock = 250;
        tick(view);
        QCOMPARE(view.statusText(),
                 QStringLiteral("打标中 25%  (250 / 1000 ms)   缩放 100%    出光比 75.0%  出光 30.0 / 总 40.0"));
        view.stop();
        QCOMPARE(view.statusText(),
                 QStringLiteral("已中止  (250 / 1000 ms)   缩放 100%    出光比 75.0%  出光 30.0 / 总 40.0"));
        // Both lengths are zero this time, so the ratio must come out as 0.0% and not as a
        // division by zero.
        view.play(sequenceOf(job.segments, job.timesMs));
        // The clock goes well past the end, and the elapsed time is held at the total of 1000 ms.
        clock = 5000;
        tick(view);
        QCOMPARE(view.elapsedMs(), qint64(1000));
        QVERIFY(!view.isPlaying());
        QCOMPARE(view.statusText(),
                 QStringLiteral("打标完成，总时长 1000 ms   缩放 100%    出光比 0.0%  出光 0.0 / 总 0.0"));
    }

    // Checks that start() returns before the sequence exists, that the document is not locked
    // meanwhile, and that a result which comes too late is dropped. Nothing is delivered until the
    // test enters the event loop, so the lines between start() and a QTRY or qWait see the view
    // still building.
    void buildIsOffTheGuiThread()
    {
        RecordingPrompts prompts;
        MarkDocument doc;
        for (int i = 0; i < 400; ++i)
            SequenceTest::addRect(doc, QRectF(-40 + (i % 20) * 4, -40 + (i / 20) * 4, 2, 2));
        MockMarkView view(&doc);
        bool timerFired = false;
        bool playingWhenFired = true;
        // A zero timer fires on the first turn of the event loop. Finding the view not yet playing
        // there shows that start() did not do the build before returning.
        QTimer::singleShot(0, this, [&] {
            timerFired = true;
            playingWhenFired = view.isPlaying();
            // An edit meanwhile must not reach what plays.
            SequenceTest::addRect(doc, QRectF(0, 0, 10, 10));
        });
        view.start(false);
        // Asked directly after start(), so the build must work on data already taken from the
        // document and not hold its lock.
        QVERIFY(lockFree(doc));
        QTRY_VERIFY(view.isPlaying());
        QVERIFY(timerFired);
        QVERIFY(!playingWhenFired);
        const int played = view.segmentCount();

        MockMarkView other(&doc);
        // This takes away the rectangle the timer added, which brings the document back to the
        // first 400. If a new build then gives the same segment count, the edit did not get into
        // the first one.
        doc.removeObject(doc.objects().back()->id());
        other.start(false);
        QTRY_VERIFY(other.isPlaying());
        QCOMPARE(other.segmentCount(), played);

        // Cleared during the build: stays empty, the late result is dropped.
        other.start(false);
        // No events are handled between start() and clear(), so the result cannot have been
        // delivered before the clear. The wait that follows gives it every chance to arrive and be
        // ignored.
        other.clear();
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(other.segmentCount(), 0);
        QVERIFY(!other.isPlaying());
        QVERIFY(prompts.calls.isEmpty());

        // Destroyed during a build: the thread does not outlive it.
        auto doomed = std::make_unique<MockMarkView>(&doc);
        doomed->start(false);
        // Deletes the view while its build may still be running.
        doomed.reset();
        QVERIFY(lockFree(doc));
    }

    // Hands build() a bundle directly, leaving the document out of it. A job over the bound must
    // end like a failed allocation: one message, no segments and the idle text.
    void tooLargeWarnsAsOutOfMemory()
    {
        RecordingPrompts prompts;
        MarkDocument doc;
        MockMarkView view(&doc);
        // 1000 x 1000 dots, three times, at 5 steps per dot: over the dot bound.
        LaserParams thrice;
        thrice.repeatCount = 3;
        thrice.frequency = 10.0;
        ObjectSnapshot image;
        image.id = 1;
        image.type = qint32(MarkObjectType::Image);
        image.layerId = image.bitmapLayer = 1;
        image.isBitmap = true;
        image.bitmap = QImage(1000, 1000, QImage::Format_RGB32);
        image.bitmap.fill(qRgb(0, 0, 0));
        QPainterPath frame;
        frame.addRect(0, 0, 50, 50);
        image.localPath = image.localMarkPath = frame;
        image.localBounds = frame.boundingRect();
        image.outlineRepeatCount = 0;
        // Must be registered before the build starts. It also works as a check, since Qt Test
        // fails the test if the expected warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("位图点数超过上限")));
        view.build(SequenceTest::bundleOf({image}, {{1, thrice}}));
        QTRY_VERIFY(!view.isBuilding());
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|内存不足|打标数据过大，内存分配失败。\n"
                                                           "请降低填充密度、减少重复次数或减少对象数量后重试。")});
        QCOMPARE(view.segmentCount(), 0);
        QCOMPARE(view.statusText(), QStringLiteral("等待开始（滚轮缩放 / 中键平移）"));
    }

    void fitAndZoom()
    {
        MockMarkView view(nullptr);
        QCOMPARE(view.size(), QSize(600, 620));
        QCOMPARE(view.windowTitle(), QStringLiteral("模拟打标视图"));
        // The 560 px square leaves 20 px on either side of the 600 px width and is centred in the
        // 620 px height, (620 - 560) / 2 = 30. For the 100 mm area that is 5.6 px per mm.
        QCOMPARE(view.currentViewRect(), QRectF(20, 30, 560, 560));
        QCOMPARE(view.worldToView().mapRect(MarkScene::markAreaRect()), QRectF(20, 30, 560, 560));

        const QPointF cursor(200, 150);
        // Zooming out shows no bar, so the room stays and the point stays put.
        const QPointF world = view.worldToView().inverted().map(cursor);
        wheel(view, cursor, -120);
        const QPointF kept = view.worldToView().map(world);
        QVERIFY(qAbs(kept.x() - cursor.x()) < 1e-6 && qAbs(kept.y() - cursor.y()) < 1e-6);
        // Back to zoom 1, so that the step counts below start from a known value.
        view.resetView();

        for (int i = 0; i < 32; ++i)
            wheel(view, cursor, 120);
        // Each notch multiplies by 1.15, and 1.15 to the power of 32 is 87.5651. One more would
        // give about 100.7; that step is dropped as a whole and not cut down to a limit, so the
        // zoom stays where it was.
        QVERIFY(qAbs(view.zoom() - 87.5651) < 1e-3);
        // The view is never shown here, so isVisible() would be false for the bars in any case.
        // isHidden() tells whether the bar itself was hidden.
        QVERIFY(!view.horizontalScrollBar()->isHidden() && !view.verticalScrollBar()->isHidden());
        wheel(view, cursor, 120);
        QVERIFY(qAbs(view.zoom() - 87.5651) < 1e-3);
        // A horizontal scroll changes nothing.
        QWheelEvent side(cursor, cursor, QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QCoreApplication::sendEvent(&view, &side);
        QVERIFY(qAbs(view.zoom() - 87.5651) < 1e-3);

        view.resetView();
        QVERIFY(view.horizontalScrollBar()->isHidden() && view.verticalScrollBar()->isHidden());
        for (int i = 0; i < 16; ++i)
            wheel(view, cursor, -120);
        // 1.15 to the power of -16 is 0.10687. The next step would give about 0.093 and is dropped
        // in the same way.
        QVERIFY(qAbs(view.zoom() - 0.10687) < 1e-4);
        wheel(view, cursor, -120);
        QVERIFY(qAbs(view.zoom() - 0.10687) < 1e-4);
    }

    void scrollBarsCascade()
    {
        MockMarkView view(nullptr);
        view.resize(600, 600);
        // Wider than tall: a 2:1 area at a zoom where it just overflows the width.
        AppSettings::instance()->setMarkAreaWidth(100.0);
        AppSettings::instance()->setMarkAreaHeight(50.0);
        // The view reads the new area size when the fit is made again, so the reset has to follow
        // the settings.
        view.resetView();
        // The area is 560 px wide at zoom 1 and 644 px after the step, more than the 600 px
        // window, while its height of 322 px still fits.
        wheel(view, QPointF(300, 300), 120);
        QVERIFY(!view.horizontalScrollBar()->isHidden());
        QVERIFY(view.verticalScrollBar()->isHidden());
        // The middle of the range centres the area.
        view.updateScrollBars();
        QScrollBar* bar = view.horizontalScrollBar();
        // Moving the bar moves the pan: at 0 the left end of the area shows, which takes a shift
        // to the right by half the overflow, (644 - 600) / 2 = 22 px.
        bar->setValue(0);
        QVERIFY(view.panOffset().x() > 1);
        // The value is a whole number, so with an odd maximum the exact middle cannot be set and
        // up to half a pixel of pan remains.
        bar->setValue((bar->maximum() + 1) / 2);
        QVERIFY(qAbs(view.panOffset().x()) <= 0.5);
    }

    void paintsWhatPlays()
    {
        MarkDocument doc;
        SequenceTest::setLayer(doc, 0, LaserParams(), qRgb(0, 0, 255));
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        const QColor blue(0, 0, 255);
        // A 20 x 10 rectangle, one edge per 100 ms.
        const Sequence job = sequenceOf({seg({0, 0}, {20, 0}, blue), seg({20, 0}, {20, 10}, blue),
                                         seg({20, 10}, {0, 10}, blue), seg({0, 10}, {0, 0}, blue)},
                                        {100, 200, 300, 400}, 60, 0);
        view.play(job);
        // Exactly the end of the second edge: the first two edges must be there and the third not
        // started.
        clock = 200;
        tick(view);
        const QTransform t = view.worldToView();
        QImage half = view.grab().toImage();
        QVERIFY(near(half, t.map(QPointF(10, 0)), blue));
        QVERIFY(near(half, t.map(QPointF(20, 5)), blue));
        QVERIFY(!near(half, t.map(QPointF(10, 10)), blue));
        QCOMPARE(pixel(half, t.map(QPointF(10, 5))), QColor(Qt::white));
        // This point lies left of the mark area, which starts at x = 20, so it shows the window's
        // background.
        QCOMPARE(pixel(half, QPointF(5, 590)), QColor(60, 60, 60));

        clock = 1000;
        tick(view);
        const QImage done = view.grab().toImage();
        for (const QPointF p : {QPointF(10, 0), QPointF(20, 5), QPointF(10, 10), QPointF(0, 5)})
            QVERIFY(near(done, t.map(p), blue));
    }

    void documentRectanglePlays_data()
    {
        QTest::addColumn<bool>("redBorder");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("layer colour") << false << QColor(0, 0, 255);
        QTest::newRow("red border preview") << true << QColor(255, 50, 50);
    }
    // Takes the whole way from a document through the build to the picture, once in the layer's
    // colour and once in the red preview. The probes are the middles of the four edges, clear of
    // the markers at the corners.
    void documentRectanglePlays()
    {
        QFETCH(bool, redBorder);
        QFETCH(QColor, colour);
        MarkDocument doc;
        SequenceTest::setLayer(doc, 0, LaserParams(), qRgb(0, 0, 255));
        SequenceTest::addRect(doc, QRectF(-10, -5, 20, 10));
        MockMarkView view(&doc);
        qint64 clock = 0;
        // The clock goes in before start(), because playback begins inside the event loop as soon
        // as the build is done.
        view.setClock([&] { return clock; });
        view.start(redBorder);
        QTRY_VERIFY(view.isPlaying());
        // The total is known only after the build, and one millisecond more ends the playback.
        clock = view.totalMs() + 1;
        tick(view);
        QVERIFY(!view.isPlaying());
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        for (const QPointF p : {QPointF(0, -5), QPointF(10, 0), QPointF(0, 5), QPointF(-10, 0)})
            QVERIFY2(near(img, t.map(p), colour), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QCOMPARE(pixel(img, t.map(QPointF(3, 2))), QColor(Qt::white));
    }

    void jumpsOnlyWhenShown()
    {
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        const Sequence job = sequenceOf(
            {seg({-30, -30}, {30, -30}), seg({30, -30}, {30, 30}, QColor(0, 200, 0), true)}, {100, 200});
        view.play(job);
        clock = 500;
        tick(view);
        const QTransform t = view.worldToView();
        QImage img = view.grab().toImage();
        QVERIFY(near(img, t.map(QPointF(0, -30)), QColor(0, 0, 255)));
        // Dashed: some pixel along the jump is green.
        auto jumpDrawn = [&](const QImage& image) {
            // The scan stops 10 mm short of both ends of the jump. One green pixel is enough,
            // since a sample may fall into a gap between dashes.
            for (int y = -20; y <= 20; ++y)
                if (pixel(image, t.map(QPointF(30, y))) == QColor(0, 200, 0))
                    return true;
            return false;
        };
        QVERIFY(jumpDrawn(img));
        view.setShowRapidLines(false);
        // There is no tick in between: the switch alone has to change the next picture, even after
        // playback has finished.
        QVERIFY(!jumpDrawn(view.grab().toImage()));
    }

    void strokeMarkers_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QList<QPointF>>("starts");
        QTest::addColumn<QList<QPointF>>("joints");
        QTest::addColumn<QList<QPointF>>("ends");
        const QPointF a(-30, -20), b(0, -20), c(0, 10), d(30, 10);
        QTest::newRow("one polyline") << QList<Segment>{seg(a, b), seg(b, c), seg(c, d)} << QList<QPointF>{a}
                                      << QList<QPointF>{b, c} << QList<QPointF>{d};
        // The jump ends one stroke at b and begins another at c, so neither point is a joint. The
        // row after it shows that a plain gap between end and start does the same.
        QTest::newRow("two strokes across a jump")
            << QList<Segment>{seg(a, b), seg(b, c, QColor(0, 200, 0), true), seg(c, d)} << QList<QPointF>{a, c}
            << QList<QPointF>{} << QList<QPointF>{b, d};
        QTest::newRow("gap without a jump") << QList<Segment>{seg(a, b), seg(c, d)} << QList<QPointF>{a, c}
                                            << QList<QPointF>{} << QList<QPointF>{b, d};
    }
    void strokeMarkers()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QList<QPointF>, starts);
        QFETCH(QList<QPointF>, joints);
        QFETCH(QList<QPointF>, ends);
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        QList<qint64> times;
        for (int i = 0; i < segments.size(); ++i)
            times.append(100 * (i + 1));
        view.play(sequenceOf(segments, times));
        clock = 10000;
        tick(view);
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        const QList<QPointF> all{QPointF(-30, -20), QPointF(0, -20), QPointF(0, 10), QPointF(30, 10)};
        const QList<std::pair<QColor, QList<QPointF>>> kinds{{kStartPen, starts}, {kJointPen, joints}, {kEndPen, ends}};
        for (const auto& [pen, at] : kinds) {
            for (const QPointF p : all) {
                // Each pen is looked for at all four points, also where it must be missing. A
                // marker of the wrong kind therefore fails the test just as a missing one does.
                QVERIFY2(within(img, t.map(p), pen, 4) == at.contains(p),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(pen.name()).arg(p.x()).arg(p.y())));
            }
        }
    }

    // The last played segment ends its stroke and its laser-on run until the
    // next one is played: then its end becomes a joint.
    void lastPlayedSegmentEndsTheStroke_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("endAtB");
        // The segments end at 100, 200, 300 and 400 ms. At 250 the stroke a to b is complete and b
        // to c is half drawn, so b still carries the end marker.
        QTest::newRow("b reached, c under way") << qint64(250) << true;
        QTest::newRow("c reached, d under way") << qint64(350) << false;
        QTest::newRow("finished") << qint64(450) << false;
    }
    void lastPlayedSegmentEndsTheStroke()
    {
        QFETCH(qint64, at);
        QFETCH(bool, endAtB);
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        // A jump to a, then one stroke a, b, c, d.
        const QPointF a(-30, -20), b(0, -20), c(0, 20), d(30, 20);
        QList<Segment> segments{seg(QPointF(-40, -40), a, QColor(0, 200, 0), true), seg(a, b), seg(b, c), seg(c, d)};
        // The laser-off marker appears only with a delay above zero, so one is set for the check
        // at b.
        for (Segment& s : segments)
            s.laserOffDelay = 120;
        view.play(sequenceOf(segments, {100, 200, 300, 400}));
        // Frame by frame, as the window plays.
        for (clock = 0; clock < at; clock += MockMarkView::kTickMs) {
            tick(view);
            view.grab();
        }
        clock = at;
        tick(view);
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        QCOMPARE(within(img, t.map(b), kEndPen, 4), endAtB);
        QCOMPARE(within(img, t.map(b), kJointPen, 3), !endAtB);
        // The laser-off marker follows the end marker: both sit at b only while a to b is the last
        // complete segment.
        QCOMPARE(within(img, t.map(b), kLaserOffPen, 5), endAtB);
        QCOMPARE(within(img, t.map(c), kEndPen, 4), at == 350);
        QCOMPARE(within(img, t.map(d), kEndPen, 4), at == 450);
    }

    void imagesOnlyBeforePlaybackAdvanced_data()
    {
        QTest::addColumn<qint64>("playedMs");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("shown");
        QTest::newRow("playing, not advanced") << qint64(0) << false << false;
        // The only row that shows the pictures is the one stopped before a tick has moved playback
        // on. Being stopped is not enough after an advance, and being at 0 ms is not enough while
        // playing.
        QTest::newRow("stopped before the first tick") << qint64(0) << true << true;
        QTest::newRow("playing, advanced") << qint64(50) << false << false;
        QTest::newRow("stopped after advancing") << qint64(50) << true << false;
        QTest::newRow("finished") << qint64(5000) << false << false;
    }
    void imagesOnlyBeforePlaybackAdvanced()
    {
        QFETCH(qint64, playedMs);
        QFETCH(bool, stopped);
        QFETCH(bool, shown);
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        Sequence job = sequenceOf({seg({-30, -30}, {30, -30}), seg({30, -30}, {30, 30})}, {100, 200});
        const QColor green(0, 200, 0);
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(green);
        // Only the first of the three can be drawn. The second has no picture and the third a
        // target of zero width; both have to be passed over.
        job.images = {Image{picture, QRectF(0, 0, 20, 20)}, Image{QImage(), QRectF(-20, 0, 10, 10)},
                      Image{picture, QRectF(-20, -20, 0, 10)}};
        view.play(job);
        if (playedMs > 0) {
            clock = playedMs;
            tick(view);
        }
        if (stopped)
            view.stop();
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        // The probes are the middle and a spot near a corner, so the 10 x 10 picture must be
        // stretched over the whole 20 x 20 mm target.
        QCOMPARE(pixel(img, t.map(QPointF(10, 10))) == green, shown);
        QCOMPARE(pixel(img, t.map(QPointF(1, 19))) == green, shown);
        // Outside the target rectangle the sheet stays white.
        QCOMPARE(pixel(img, t.map(QPointF(25, 10))), QColor(Qt::white));
        // This lies inside the target of the entry without a picture.
        QCOMPARE(pixel(img, t.map(QPointF(-15, 5))), QColor(Qt::white));
    }

    void headKeepsItsColourUnderRedBorder_data()
    {
        QTest::addColumn<bool>("redBorder");
        QTest::newRow("layer colour") << false;
        QTest::newRow("red border preview") << true;
    }
    // In the red preview the completed segments turn red, while the segment under way keeps its
    // own colour. The rows differ only in the flag given to start().
    void headKeepsItsColourUnderRedBorder()
    {
        QFETCH(bool, redBorder);
        RecordingPrompts prompts;
        MarkDocument doc;
        MockMarkView view(&doc);
        // Run on an empty document just to set the mode; the sequence played afterwards is handed
        // in directly. The build has to be over first, or its result could still arrive during the
        // test.
        view.start(redBorder);
        QTRY_VERIFY(!view.isBuilding());
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        const QColor blue(0, 0, 255), red(255, 50, 50);
        view.play(sequenceOf({seg({-30, -20}, {30, -20}, blue), seg({-30, 20}, {30, 20}, blue)}, {100, 200}));
        clock = 150; // the head halfway along the second line
        tick(view);
        QVERIFY(view.isPlaying());
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        QVERIFY(near(img, t.map(QPointF(10, -20)), redBorder ? red : blue));
        QVERIFY(!near(img, t.map(QPointF(10, -20)), redBorder ? blue : red));
        // At 150 ms the second line is drawn from x = -30 to 0. So x = -10 shows the part under
        // way and x = 10, probed below, is still white.
        QVERIFY(near(img, t.map(QPointF(-10, 20)), blue));
        QVERIFY(!near(img, t.map(QPointF(-10, 20)), red));
        QCOMPARE(pixel(img, t.map(QPointF(10, 20))), QColor(Qt::white));
    }

    void laserMarkers_data()
    {
        QTest::addColumn<bool>("simple");
        QTest::addColumn<double>("onDelay");
        QTest::addColumn<double>("offDelay");
        QTest::newRow("delays") << false << 100.0 << 120.0;
        QTest::newRow("on delay only") << false << 100.0 << 0.0;
        QTest::newRow("off delay only") << false << 0.0 << 120.0;
        QTest::newRow("no delays") << false << 0.0 << 0.0;
        QTest::newRow("simple mode") << true << 100.0 << 120.0;
    }
    // The laser-on marker belongs at the start of each run and the laser-off marker at its end,
    // each only if its delay is above zero and simple mode is off.
    void laserMarkers()
    {
        QFETCH(bool, simple);
        QFETCH(double, onDelay);
        QFETCH(double, offDelay);
        AppSettings::instance()->setSimpleMarkMode(simple);
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        // Two runs of two segments each, split by a jump.
        const QPointF a(-30, -20), b(0, -20), c(0, 10), d(30, 10), e(30, 30);
        QList<Segment> segments{seg(a, b), seg(b, c), seg(c, d, QColor(0, 200, 0), true), seg(d, e),
                                seg(e, QPointF(-30, 30))};
        for (Segment& s : segments) {
            s.laserOnDelay = onDelay;
            s.laserOffDelay = offDelay;
        }
        view.play(sequenceOf(segments, {100, 200, 300, 400, 500}));
        clock = 10000;
        tick(view);
        const QTransform t = view.worldToView();
        const QImage img = view.grab().toImage();
        const bool on = !simple && onDelay > 0;
        const bool off = !simple && offDelay > 0;
        for (const QPointF p : {a, d})
            QCOMPARE(within(img, t.map(p), kLaserOnPen, 5), on);
        for (const QPointF p : {c, QPointF(-30, 30)})
            QCOMPARE(within(img, t.map(p), kLaserOffPen, 5), off);
        // Inside a run neither marker appears.
        for (const QPointF p : {b, e}) {
            QVERIFY(!within(img, t.map(p), kLaserOnPen, 5));
            QVERIFY(!within(img, t.map(p), kLaserOffPen, 5));
        }
        // The count over the whole image catches a marker painted anywhere else, which the point
        // probes would miss.
        QCOMPARE(countOf(img, kLaserOnPen) > 0, on);
        QCOMPARE(countOf(img, kLaserOffPen) > 0, off);
    }

    // A window that has painted every frame of the playback so far shows
    // exactly what a window painting the same moment from nothing shows: the
    // frames draw only what is new, and the look stays.
    void framesMatchAPictureDrawnAtOnce_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<qint64>>("moments");
        QTest::addColumn<qint64>("zoomAt"); // -1: no zoom
        QTest::addColumn<bool>("simple");
        // Mid-stroke, mid-hatch, on the dots, and the end.
        const QList<qint64> mixed{10, 14, 402, 816, 900, 2000};
        QTest::newRow("every kind") << 100 << mixed << qint64(-1) << false;
        QTest::newRow("simple mode") << 100 << mixed << qint64(-1) << true;
        QTest::newRow("zoomed half way") << 100 << mixed << qint64(300) << false;
        // 2500 rows fill the stroke and laser marker caps.
        QTest::newRow("past the marker caps") << 2600 << QList<qint64>{19980, 20020, 20500, 30000} << qint64(-1)
                                              << false;
    }
    void framesMatchAPictureDrawnAtOnce()
    {
        QFETCH(int, rows);
        QFETCH(QList<qint64>, moments);
        QFETCH(qint64, zoomAt);
        QFETCH(bool, simple);
        AppSettings::instance()->setSimpleMarkMode(simple);
        const Sequence job = everyKind(rows);
        const QPointF cursor(250, 300);
        MarkDocument doc;
        MockMarkView played(&doc);
        qint64 clock = 0;
        played.setClock([&] { return clock; });
        played.play(job);
        for (const qint64 moment : moments) {
            // The clock goes on from one moment to the next, so the played view keeps all it has
            // painted. The last step is cut short to land on the moment itself.
            while (clock < moment) {
                const qint64 before = clock;
                clock = std::min(clock + MockMarkView::kTickMs, moment);
                // True for exactly one step, the one that reaches or passes zoomAt, so the played
                // view is zoomed once and before that step's tick.
                if (zoomAt >= 0 && before < zoomAt && clock >= zoomAt)
                    wheel(played, cursor, 120);
                tick(played);
                played.grab();
            }
            MockMarkView fresh(&doc);
            qint64 freshClock = 0;
            fresh.setClock([&] { return freshClock; });
            // The fresh view gets the same zoom only if the moment is past it, and before it
            // plays, so nothing was painted at the old scale.
            if (zoomAt >= 0 && moment >= zoomAt)
                wheel(fresh, cursor, 120);
            fresh.play(job);
            freshClock = moment;
            tick(fresh);
            // Checked first, since pictures of two different moments could not be expected to
            // match.
            QCOMPARE(fresh.elapsedMs(), played.elapsedMs());
            QPoint first;
            const int n = differing(played.grab().toImage(), fresh.grab().toImage(), &first);
            QVERIFY2(n == 0, qPrintable(QStringLiteral("at %1 ms: %2 pixels differ, the first at %3,%4")
                                            .arg(moment)
                                            .arg(n)
                                            .arg(first.x())
                                            .arg(first.y())));
        }
    }

    void closingStopsAndKeepsThePicture()
    {
        MarkDocument doc;
        MockMarkView view(&doc);
        qint64 clock = 0;
        view.setClock([&] { return clock; });
        const QColor blue(0, 0, 255);
        // The edges are 60, 40 and 60 mm long, which gives the 160 of marking in the status text
        // below. With no jumps the ratio is 100.0%.
        view.play(sequenceOf({seg({-30, -20}, {30, -20}, blue), seg({30, -20}, {30, 20}, blue),
                              seg({30, 20}, {-30, 20}, blue)},
                             {100, 200, 300}, 160, 0));
        view.show();
        // The window is really shown and exposed, so that close() acts on a visible window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        clock = 150;
        tick(view);
        const QTransform t = view.worldToView();
        const QImage before = view.grab().toImage();
        QVERIFY(view.close());
        QVERIFY(!view.isPlaying());
        QCOMPARE(view.segmentCount(), 3);
        QCOMPARE(view.elapsedMs(), qint64(150));
        QCOMPARE(view.statusText(),
                 QStringLiteral("已中止  (150 / 300 ms)   缩放 100%    出光比 100.0%  出光 160.0 / 总 160.0"));
        clock = 1000;
        // A late tick after closing must not move playback on, though the clock has passed the
        // end. The first line stays in the picture and the third one, never reached, stays out.
        tick(view);
        QCOMPARE(view.elapsedMs(), qint64(150));
        const QImage after = view.grab().toImage();
        QVERIFY(near(after, t.map(QPointF(0, -20)), blue));
        QVERIFY(!near(after, t.map(QPointF(0, 20)), blue));
        QCOMPARE(after.pixelColor(t.map(QPointF(0, -20)).toPoint()), before.pixelColor(t.map(QPointF(0, -20)).toPoint()));
    }

    // One wheel step in at the window's centre (zoom 1.15) on a mark area of
    // the given size; cw and ch are its pixels then, before any bar.
    void barsCascade_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        // 560 px per 100 mm at zoom 1 in a 600 x 620 window: 644 px after the step.
        QTest::newRow("wide: horizontal only") << QSize(600, 620) << QSizeF(100, 50) << true << false;
        QTest::newRow("tall: vertical only") << QSize(600, 620) << QSizeF(50, 100) << false << true;
        // 612 px fit 620 but not 620 - t: the horizontal bar brings the vertical one.
        QTest::newRow("horizontal brings vertical") << QSize(600, 620) << QSizeF(100, 95) << true << true;
        // And the other way round in a window wider than tall.
        QTest::newRow("vertical brings horizontal") << QSize(620, 600) << QSizeF(95, 100) << true << true;
        QTest::newRow("both on their own") << QSize(600, 620) << QSizeF(100, 100) << true << true;
    }

    void barsCascade()
    {
        QFETCH(QSize, window);
        QFETCH(QSizeF, area);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        AppSettings::instance()->setMarkAreaWidth(area.width());
        AppSettings::instance()->setMarkAreaHeight(area.height());
        MockMarkView view(nullptr);
        view.resize(window);
        view.resetView();
        QScrollBar* hBar = view.horizontalScrollBar();
        QScrollBar* vBar = view.verticalScrollBar();
        QVERIFY(hBar->isHidden() && vBar->isHidden());
        const int t = view.scrollBarThickness();
        QVERIFY2(t >= 12 && t < 32, "the rows assume a bar of 12 to 31 px");
        // Read after the settings were changed, so it is the area of this row.
        const QRectF a = MarkScene::markAreaRect();
        const QPointF cursor(window.width() / 2.0, window.height() / 2.0);
        // Taken before the step, to be compared after it. The cursor is the window's centre.
        const QPointF world = view.worldToView().inverted().map(cursor);
        wheel(view, cursor, 120);
        QVERIFY(qAbs(view.zoom() - 1.15) < 1e-12);
        QCOMPARE(!hBar->isHidden(), horizontal);
        QCOMPARE(!vBar->isHidden(), vertical);
        // The bars narrowed the room and so the fit, yet the point under the
        // cursor stayed there.
        const QPointF kept = view.worldToView().map(world);
        QVERIFY(qAbs(kept.x() - cursor.x()) < 1e-6 && qAbs(kept.y() - cursor.y()) < 1e-6);

        // Asked again (as every pan does), the bars and the picture stay.
        const QRectF drawn = view.worldToView().mapRect(a);
        // A second update has to reach the same result as the first. If the bars' own size were
        // counted differently each time, they could flicker or the picture could creep.
        for (int i = 0; i < 3; ++i) {
            view.updateScrollBars();
            QCOMPARE(!hBar->isHidden(), horizontal);
            QCOMPARE(!vBar->isHidden(), vertical);
            QCOMPARE(view.worldToView().mapRect(a), drawn);
        }

        const int W = window.width();
        const int H = window.height();
        // Each bar takes its thickness from the room on the other axis, and both bars end where
        // the corner they share begins.
        const int rw = vertical ? W - t : W;
        const int rh = horizontal ? H - t : H;
        // The bars measure the area as it is drawn.
        const int cw = int(drawn.width() + 0.5);
        const int ch = int(drawn.height() + 0.5);
        const QPointF pan = view.panOffset();
        if (horizontal) {
            QCOMPARE(hBar->geometry(), QRect(0, H - t, rw, t));
            QCOMPARE(hBar->minimum(), 0);
            QCOMPARE(hBar->maximum(), std::max(0, cw - rw));
            QCOMPARE(hBar->pageStep(), rw);
            QCOMPARE(hBar->singleStep(), rw / 20);
            // A positive pan moves the area to the right, which means a smaller bar value. In the
            // wide row the overflow is 644 - 600 = 44 px, so an unpanned area sits at 22.
            QCOMPARE(hBar->value(), std::clamp(int((cw - rw) / 2.0 - pan.x() + 0.5), 0, hBar->maximum()));
        }
        if (vertical) {
            QCOMPARE(vBar->geometry(), QRect(W - t, 0, t, rh));
            QCOMPARE(vBar->maximum(), std::max(0, ch - rh));
            QCOMPARE(vBar->pageStep(), rh);
            QCOMPARE(vBar->singleStep(), rh / 20);
            QCOMPARE(vBar->value(), std::clamp(int((ch - rh) / 2.0 - pan.y() + 0.5), 0, vBar->maximum()));
        }

        // A bar at an end shows that end of the area; in the middle it
        // centres the area in the room on that axis.
        const auto ends = [&](QScrollBar* bar, bool x, double roomPx) {
            const auto along = [&](QPointF p) { return x ? view.worldToView().map(p).x() : view.worldToView().map(p).y(); };
            if (bar->maximum() == 0) // shown for the other bar's sake; the area fits
                return (x ? drawn.width() : drawn.height()) <= roomPx;
            bar->setValue(0);
            const bool first = qAbs(along(a.topLeft())) < 1.0;
            bar->setValue(bar->maximum());
            const bool last = qAbs(along(a.bottomRight()) - roomPx) < 1.0;
            // Integer halving and whole bar values may leave the centre up to a pixel off.
            bar->setValue(bar->maximum() / 2);
            const bool middle = qAbs(along(a.center()) - roomPx / 2) <= 1.0;
            return first && last && middle;
        };
        if (horizontal)
            QVERIFY(ends(hBar, true, rw));
        if (vertical)
            QVERIFY(ends(vBar, false, rh));

        // Back at zoom 1 the area fits again and both bars go.
        view.resetView();
        QVERIFY(hBar->isHidden() && vBar->isHidden());
    }

private:
    // Lives as long as the test object, so each init() gets the same folder. Qt removes it when
    // the object is destroyed.
    QTemporaryDir m_dir;
};

// Creates the application object that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMockMarkView)
#include "tst_mockmarkview.moc"
