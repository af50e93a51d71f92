/*
 * Checks how a MarkText in bitmap mode turns its text into an image: the pixel size, the ink, and
 * the outline and bounds it reports. Many tests read an image, change one setting or move to
 * another thread, and read again, so a stale cache shows up as an old size or colour. Most sizes
 * start from one 20 x 5 mm box, 472 x 118 pixels at the default dot pitch. Each test has its own
 * MarkText; the temporary data folder is shared and has to be in place before a font is built.
 */
#include "objects/marktext.h"
#include "texttesthelpers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace TextTest;

namespace {

// A stroke font whose "A" is a 20 x 5 mm box at pixel size 5, "W" a 400 mm
// wide box and "X" two crossing strokes over 20 x 5 mm.
FontSpec boxFont()
{
    return strokeFont(QStringLiteral("bitmapboxes.stf"),
                      {box('A', 4.0), box('W', 80.0),
                       {'X', {poly({{0, 0}, {4, 1}}), poly({{0, 1}, {4, 0}})}, {}}},
                      5);
}

// Touches neither scale nor dot pitch, so the default "A" gives 472 x 118 pixels until a test
// changes one of them.
void makeBitmapText(MarkText& t, const QString& text = QStringLiteral("A"))
{
    t.setFontSpec(boxFont());
    t.setText(text);
    t.setIsBitmap(true);
}

bool dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

} // namespace

class TestMarkTextBitmap : public QObject
{
    Q_OBJECT
private:
    // A member, because QTemporaryDir deletes its folder when destroyed and the environment
    // variable refers to it for the whole run.
    QTemporaryDir m_data;

private slots:
    // Runs before the other tests. If a check fails here, Qt Test runs none of them, so no test
    // starts without a data folder or the DejaVu font.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("TARVEX_DATA_DIR", m_data.path().toUtf8());
        QVERIFY(!dejaVuFamily().isEmpty());
    }

    void imageSizeFollowsTheWorldSizeAtTheDotPitch_data()
    {
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        // 20 / 0.0423333 = 472.44, 5 / 0.0423333 = 118.11, 40 / 0.0423333 = 944.88
        QTest::newRow("20 x 5 mm") << QPointF(1, 1) << QStringLiteral("A") << QSize(472, 118);
        QTest::newRow("scaled (2, 1)") << QPointF(2, 1) << QStringLiteral("A") << QSize(945, 118);
        // 400 / 0.0423333 would be 9449 pixels. The width stops at 8192 while the height keeps its
        // 118, so clamping one axis does not shrink the other.
        QTest::newRow("400 mm clamped") << QPointF(1, 1) << QStringLiteral("W") << QSize(8192, 118);
    }
    void imageSizeFollowsTheWorldSizeAtTheDotPitch()
    {
        QFETCH(QPointF, scale);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        MarkText t;
        // The scaled row stretches x alone, so the aspect lock is turned off before setScale().
        t.setKeepAspect(false);
        makeBitmapText(t, text);
        t.setScale(scale);
        QCOMPARE(t.markImageSize(), size);
        QCOMPARE(t.sourceBitmapSize(), size);
        const QImage image = t.toBitmap();
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
    }

    void scaleChangeRendersAgain()
    {
        MarkText t;
        t.setKeepAspect(false);
        makeBitmapText(t);
        QCOMPARE(t.toBitmap().size(), QSize(472, 118));
        t.setScale(QPointF(2, 1));
        QCOMPARE(t.toBitmap().size(), QSize(945, 118));
    }

    void dotPitchChangeRendersAgain()
    {
        MarkText t;
        makeBitmapText(t);
        QCOMPARE(t.toBitmap().size(), QSize(472, 118));
        // 20 / 0.1 = 200 and 5 / 0.05 = 100: each axis has its own pitch.
        t.setDotSpacingH(0.1);
        t.setDotSpacingV(0.05);
        QCOMPARE(t.toBitmap().size(), QSize(200, 100));
        // Zero and negative pitches are ignored and the last valid value stays; the pitch is a
        // divisor in the image size.
        t.setDotSpacingH(0);
        t.setDotSpacingH(-1);
        QCOMPARE(t.dotSpacingH(), 0.1);
    }

    void vectorTextHasNoImage()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setText(QStringLiteral("A"));
        QCOMPARE(t.markImageSize(), QSize(-1, -1));
        QCOMPARE(t.sourceBitmapSize(), QSize(-1, -1));
        QVERIFY(t.toBitmap().isNull());
        QVERIFY(!t.hasBitmap());
        QVERIFY(!t.prefersBitmap());
    }

    void emptyBitmapTextHasNoImage()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setIsBitmap(true);
        // The bitmap flags follow the mode, not the content: both are true although there is
        // nothing to draw.
        QVERIFY(t.hasBitmap());
        QVERIFY(t.prefersBitmap());
        // The two getters part here: markImageSize() reports (-1, -1), as for vector text, but
        // sourceBitmapSize() reports (0, 0). One test for "no image" does not fit both.
        QCOMPARE(t.markImageSize(), QSize(-1, -1));
        QCOMPARE(t.sourceBitmapSize(), QSize(0, 0));
        QVERIFY(t.toBitmap().isNull());
        QVERIFY(t.localPath().isEmpty());
    }

    // In bitmap mode localPath() covers the bounds of the text, while localMarkPath() keeps the
    // real strokes. Their bounding boxes are equal, so the subpaths have to be counted to
    // recognise the strokes.
    void outlineIsTheBoundsWhileTheMarkPathIsTheText()
    {
        MarkText t;
        makeBitmapText(t, QStringLiteral("X"));
        const QPainterPath outline = t.localPath();
        QCOMPARE(outline.boundingRect(), QRectF(-10, -2.5, 20, 5));
        QCOMPARE(t.localBounds(), QRectF(-10, -2.5, 20, 5));
        const QPainterPath mark = t.localMarkPath();
        int moves = 0;
        for (int i = 0; i < mark.elementCount(); ++i)
            moves += mark.elementAt(i).isMoveTo() ? 1 : 0;
        QCOMPARE(moves, 2); // the two strokes, not a rectangle
        QCOMPARE(mark.boundingRect(), QRectF(-10, -2.5, 20, 5));
        t.setIsBitmap(false);
        QCOMPARE(t.localMarkPath(), t.localPath());
    }

    void outlinesAreStrokedUnlessASystemFontIsFilled_data()
    {
        QTest::addColumn<bool>("systemFont");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<bool>("centreDark");
        QTest::addColumn<bool>("edgeDark");
        QTest::newRow("stroke font, fill on: stroked") << false << true << false << false << true;
        QTest::newRow("stroke font inverted") << false << true << true << true << false;
        QTest::newRow("system font filled") << true << true << false << true << true;
        QTest::newRow("system font, fill off: stroked") << true << false << false << false << true;
        QTest::newRow("system font filled, inverted") << true << true << true << false << false;
    }
    // The box outline runs along the image border, so a stroked glyph is dark at the edge and
    // light in the centre. The fill flag changes this for the system font only; inverting swaps
    // dark and light.
    void outlinesAreStrokedUnlessASystemFontIsFilled()
    {
        QFETCH(bool, systemFont);
        QFETCH(bool, fill);
        QFETCH(bool, invert);
        QFETCH(bool, centreDark);
        QFETCH(bool, edgeDark);
        MarkText t;
        if (systemFont) {
            // A plain bar: its ink fills the whole image.
            t.setFontSpec(dejaVuSpec(20));
            t.setText(QStringLiteral("I"));
            t.setIsBitmap(true);
        } else {
            makeBitmapText(t);
        }
        t.setBitmapFill(fill);
        t.setBitmapInvert(invert);
        const QImage image = t.toBitmap();
        QVERIFY(!image.isNull());
        const int cx = image.width() / 2;
        const int cy = image.height() / 2;
        QCOMPARE(dark(image, cx, cy), centreDark);
        QCOMPARE(dark(image, 0, cy), edgeDark);
        QCOMPARE(qAlpha(image.pixel(cx, cy)), 255);
    }

    void invertingAfterRenderingRendersAgain()
    {
        MarkText t;
        makeBitmapText(t);
        const QImage plain = t.toBitmap();
        t.setBitmapInvert(true);
        const QImage inverted = t.toBitmap();
        QVERIFY(!dark(plain, plain.width() / 2, plain.height() / 2));
        QVERIFY(dark(inverted, inverted.width() / 2, inverted.height() / 2));
    }

    void imageAskedOffTheGuiThreadIsRenderedOnTheNextGuiCall()
    {
        MarkText t;
        makeBitmapText(t);
        // Has to be set before the thread starts. The expected warning is swallowed, and the test
        // fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, "[MarkText] rebuildSourceBitmap 在非 GUI 线程调用");
        bool nullImage = false;
        std::unique_ptr<QThread> thread(QThread::create([&] { nullImage = t.toBitmap().isNull(); }));
        thread->start();
        QVERIFY(thread->wait(30000));
        QVERIFY(nullImage);
        // The failed request must not leave the cache marked clean, or this call would return the
        // null image again.
        QCOMPARE(t.toBitmap().size(), QSize(472, 118));
    }

    void boundsOffTheGuiThreadAreEmptyAndStayStale()
    {
        MarkText t;
        makeBitmapText(t);
        QTest::ignoreMessage(QtWarningMsg, "[MarkText] computeLocalBounds 在非 GUI 线程调用");
        // Starts non-empty, so the zero rectangle below can only come from the call.
        QRectF offThread(1, 1, 1, 1);
        std::unique_ptr<QThread> thread(QThread::create([&] { offThread = t.localBounds(); }));
        thread->start();
        QVERIFY(thread->wait(30000));
        QCOMPARE(offThread, QRectF(0, 0, 0, 0));
        QCOMPARE(t.localBounds(), QRectF(-10, -2.5, 20, 5));
    }

    void arcBitmapBoundsAreTheLayoutsOwn()
    {
        MarkText t;
        makeBitmapText(t);
        t.setLayoutMode(MarkText::Arc);
        const QRectF b = t.localBounds();
        QVERIFY(b.width() > 0);
        // On the arc the bounds stay where the layout put them: above the centre.
        QVERIFY(b.bottom() < 0);
    }

    // Unlike in the two thread tests above, the caches are filled on the GUI thread first, so the
    // worker only reads them.
    void warmUpBuildsWhatAJobReads()
    {
        MarkText t;
        makeBitmapText(t);
        t.warmUpForBuild();
        // Every cache is clean: reading them off the GUI thread logs nothing.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("MarkText")));
        QSize size;
        bool outline = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            size = t.toBitmap().size();
            outline = !t.localMarkPath().isEmpty() && !t.localPath().isEmpty();
        }));
        thread->start();
        QVERIFY(thread->wait(30000));
        QCOMPARE(size, QSize(472, 118));
        QVERIFY(outline);
    }
};

QTEST_MAIN(TestMarkTextBitmap)
#include "tst_marktextbitmap.moc"
