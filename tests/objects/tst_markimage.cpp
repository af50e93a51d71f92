/*
 * Checks MarkImage from its source pixels to the image that is marked. Local geometry is in pixels
 * around the origin, and the scale turns pixels into millimetres. The length of an axis divided by
 * the dot spacing gives its sample count, held to 8192 per side, and imageMark() delivers the
 * source at that size. Further tests cover which files and records are refused, what a failed read
 * leaves behind, and how records, snapshots and clones carry the image. Expected warnings are
 * announced before the call that logs them, and a test fails if an announced one never comes.
 */
#include "common/fifotesthelpers.h"
#include "common/imagetesthelpers.h"
#include "objects/markimage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr double kPitch = MarkImage::kDefaultDotSpacing;

// Makes the four extra hooks public, so a test can feed them a record or map with just the keys it
// cares about.
class ImageProbe : public MarkImage
{
public:
    using MarkImage::captureExtra;
    using MarkImage::deserializeExtra;
    using MarkImage::restoreExtra;
    using MarkImage::serializeExtra;
};

// Colours change along both axes, so a flipped, shifted or rescaled picture does not compare
// equal. Pixel (1, 2), for instance, is (7, 26, 3).
QImage gradient(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 7) % 256, (y * 13) % 256, (x + y) % 256));
    return img;
}

// The CRC-32 that PNG chunks use, worked out bit by bit: start with all ones, shift right,
// complement at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        // Through quint8, since char may be signed: a byte such as 0x89 would otherwise be
        // sign-extended and flip the upper bits of the sum as well.
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 when it is not, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid small PNG whose header claims another size, with a correct CRC.
QByteArray pngClaiming(int w, int h)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    gradient(4, 4).save(&buf, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4)...
    const auto put32 = [&png](int at, quint32 v) {
        // PNG numbers are big-endian, so the highest byte goes first: 20000 is written as 00 00 4e
        // 20.
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, quint32(w));
    put32(20, quint32(h));
    // Must come after both sizes are in place. The sum covers the chunk type and its 13 data
    // bytes, 17 bytes from offset 12, and is stored right behind them at 29.
    put32(29, crc32(png.mid(12, 17)));
    return png;
}

} // namespace

class TestMarkImage : public QObject
{
    Q_OBJECT
private slots:
    void newObject()
    {
        ImageProbe img;
        QCOMPARE(img.type(), MarkObjectType::Image);
        QVERIFY(img.image().isNull());
        QCOMPARE(img.localBounds(), QRectF(0, 0, 0, 0));
        QVERIFY(img.localPath().isEmpty());
        QCOMPARE(img.outlineRepeatCount(), 0);
        // Without an image there is no sample size at all, rather than a size of 0 x 0, while the
        // spacing still reads as the default.
        QVERIFY(!img.markImageSize().isValid());
        QCOMPARE(img.effectiveDotSpacing(), QPointF(kPitch, kPitch));
        QVERIFY(!img.isDotSpacingDegraded());
        QVERIFY(img.imageMark().isNull());
        // True even without pixels: it tells the kind of object, not whether an image is loaded.
        QVERIFY(img.hasBitmap());
        QVERIFY(img.prefersBitmap());
        QJsonObject json;
        img.serializeExtra(json);
        // An object without an image writes no extra keys, not even its spacing.
        QVERIFY(json.isEmpty());
    }

    // The outline ignores dot spacing and is centred on the origin, so 400 pixels run from -200 to
    // 200.
    void localGeometryIsPixels()
    {
        MarkImage img;
        img.setImage(gradient(400, 200));
        QCOMPARE(img.localBounds(), QRectF(-200, -100, 400, 200));
        QCOMPARE(img.localPath().boundingRect(), QRectF(-200, -100, 400, 200));
    }

    void samplesFollowPitch()
    {
        // Rounding to whole samples shifts the pitch a little even here. That must not count as
        // degraded, so the degradation warning fails the test.
        QTest::failOnWarning(QRegularExpression("点距退化"));
        MarkImage img;
        img.setImage(gradient(400, 200));
        img.setScale(QPointF(0.05, 0.05));
        // 400 px * 0.05 is 20 mm. At the default pitch of about 0.0423 mm that rounds to 472
        // samples, and the 10 mm height to 236.
        QCOMPARE(img.markImageSize(), QSize(472, 236));
        QVERIFY(!img.isDotSpacingDegraded());
        const QPointF eff = img.effectiveDotSpacing();
        // The effective spacing comes from the rounded count, 20 / 472, not from the value that
        // was set.
        QVERIFY(std::abs(eff.x() - 20.0 / 472) < 1e-12);
        QCOMPARE(img.imageMark().size(), QSize(472, 236));
        QCOMPARE(img.toBitmap().size(), QSize(472, 236));
    }

    // Samples are counted along the image's own axes. Taking the bounding box of the rotated shape
    // would give a larger size.
    void rotationKeepsSamples()
    {
        MarkImage img;
        img.setImage(gradient(400, 200));
        img.setScale(QPointF(0.05, 0.05));
        img.setRotation(37);
        QCOMPARE(img.markImageSize(), QSize(472, 236));
    }

    void capDegradesAndSaysSo()
    {
        MarkImage img;
        img.setImage(gradient(1000, 100));
        img.setScale(QPointF(0.5, 0.5)); // 500 x 50 mm
        // 500 mm would need about 11800 samples and is cut to 8192. The 50 mm height needs 1181
        // and stays: each axis is capped by itself, so the spacings of the two axes differ
        // afterwards.
        QCOMPARE(img.markImageSize(), QSize(8192, 1181));
        const QPointF eff = img.effectiveDotSpacing();
        QVERIFY(std::abs(eff.x() - 500.0 / 8192) < 1e-12);
        QVERIFY(img.isDotSpacingDegraded());
        const QRegularExpression line("\\[MarkImage\\] 点距退化：.*samples=.*8192.*超过 8192 单边采样上限");
        QTest::ignoreMessage(QtWarningMsg, line);
        QCOMPARE(img.imageMark().size(), QSize(8192, 1181));
        // Dropping the built image makes the next call build it again, and the warning comes with
        // the build. It has to be announced a second time.
        img.invalidateMarkImage();
        QTest::ignoreMessage(QtWarningMsg, line);
        QCOMPARE(img.imageMark().width(), 8192);
    }

    void roundingDegrades()
    {
        MarkImage img;
        img.setImage(gradient(10, 10));
        img.setScale(QPointF(0.1, 0.1)); // 1 mm
        img.setDotSpacingH(0.3);
        img.setDotSpacingV(0.3);
        // 1 / 0.3 is 3.33 and rounds to 3, so the dots are 0.333 mm apart instead of 0.3. That is
        // far enough from the request to be reported, even with no cap involved.
        QCOMPARE(img.markImageSize(), QSize(3, 3));
        QVERIFY(img.isDotSpacingDegraded());
    }

    void equalSizeIsNotResampled()
    {
        MarkImage img;
        img.setImage(gradient(100, 50));
        img.setScale(QPointF(kPitch, kPitch));
        QCOMPARE(img.markImageSize(), QSize(100, 50));
        // Equal cache keys mean both images share the same pixel data. With one sample per pixel
        // the source is handed out as it is.
        QCOMPARE(img.imageMark().cacheKey(), img.image().cacheKey());
    }

    // Values that cannot be a distance. They are refused with a warning and the old spacing stays,
    // unlike a record, where a bad value gives the default.
    void spacingRefusals_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -0.1;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }
    void spacingRefusals()
    {
        QFETCH(double, value);
        MarkImage img;
        img.setId(7);
        // The pattern ends with the object's id, so the log line tells which object was given the
        // bad value.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[setDotSpacingH\\] 拒绝非法入参：.* id= 7$"));
        img.setDotSpacingH(value);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[setDotSpacingV\\] 拒绝非法入参："));
        img.setDotSpacingV(value);
        QCOMPARE(img.dotSpacingH(), kPitch);
        QCOMPARE(img.dotSpacingV(), kPitch);
    }

    // A tiny spacing is stored as given, but the sample count is worked out with at least 1e-4 mm.
    // The second size proves it: 0.5 / 1e-4 is 5000, whereas 0.5 / 1e-5 would be 50000 and end at
    // the cap.
    void tinySpacingUsesWorkingMinimum()
    {
        MarkImage img;
        img.setImage(gradient(10, 10));
        img.setScale(QPointF(0.1, 0.1)); // 1 mm
        img.setDotSpacingH(1e-5);
        QCOMPARE(img.dotSpacingH(), 1e-5);
        QCOMPARE(img.markImageSize().width(), 8192); // 1 mm / 1e-4 = 10000, capped
        img.setScale(QPointF(0.05, 0.05)); // 0.5 mm
        QCOMPARE(img.markImageSize().width(), 5000);
    }

    void equalSpacingChangesNothing()
    {
        MarkImage img;
        img.setImage(gradient(400, 200));
        img.setScale(QPointF(0.05, 0.05));
        const qint64 key = img.imageMark().cacheKey();
        const quint64 revision = img.geometryVersion();
        // Differs by far less than a real change, such as rounding leaves behind. It must not
        // raise the geometry version or cause the mark image to be built again.
        img.setDotSpacingH(kPitch * (1 + 1e-14));
        QCOMPARE(img.geometryVersion(), revision);
        QCOMPARE(img.imageMark().cacheKey(), key);
        img.setDotSpacingH(0.04);
        QVERIFY(img.geometryVersion() > revision);
        QVERIFY(img.imageMark().cacheKey() != key);
    }

    void invertedMarkImage()
    {
        MarkImage img;
        QImage src(2, 1, QImage::Format_RGB32);
        src.setPixelColor(0, 0, Qt::black);
        src.setPixelColor(1, 0, QColor(10, 20, 30));
        img.setImage(src);
        // One sample per pixel, so no resampling blends the two colours and they can be compared
        // exactly.
        img.setScale(QPointF(kPitch, kPitch));
        QCOMPARE(img.imageMark().pixelColor(0, 0), QColor(Qt::black));
        img.setBitmapInvert(true);
        const QImage mark = img.imageMark();
        QCOMPARE(mark.format(), QImage::Format_ARGB32);
        QCOMPARE(mark.pixelColor(0, 0), QColor(Qt::white));
        // Each channel becomes 255 minus its value: 10, 20, 30 turns into 245, 235, 225.
        QCOMPARE(mark.pixelColor(1, 0), QColor(245, 235, 225));
        QCOMPARE(img.imageDisplay().pixelColor(0, 0), QColor(Qt::white));
        // Switching back gives black again, so inverting works on what is handed out and leaves
        // the source pixels alone.
        img.setBitmapInvert(false);
        QCOMPARE(img.imageMark().pixelColor(0, 0), QColor(Qt::black));
    }

    // setImage() takes the format as it comes. Loading a file, a record or a snapshot converts to
    // ARGB32, as the tests below check.
    void setImageKeepsItsFormat()
    {
        MarkImage img;
        img.setImage(gradient(3, 3, QImage::Format_Grayscale8));
        QCOMPARE(img.image().format(), QImage::Format_Grayscale8);
    }

    void keepWorldSize()
    {
        MarkImage img;
        img.setImage(gradient(400, 200));
        img.setScale(QPointF(0.05, 0.05));
        img.setImageKeepWorldSize(gradient(800, 400));
        // 400 px * 0.05 is 20 mm, and 20 / 800 gives 0.025. The sample count stays the same
        // because it depends on millimetres, not on source pixels.
        QCOMPARE(img.scale(), QPointF(0.025, 0.025));
        QVERIFY(img.keepAspect());
        QCOMPARE(img.image().width(), 800);
        QCOMPARE(img.markImageSize(), QSize(472, 236));

        // A null image is ignored. There would be no pixel count to divide the length by.
        img.setImageKeepWorldSize(QImage());
        QCOMPARE(img.image().width(), 800);
        // Different proportions: each axis keeps its length.
        img.setImageKeepWorldSize(gradient(100, 100));
        // The object is still 20 x 10 mm, so 100 x 100 pixels need 0.2 across and 0.1 down.
        QCOMPARE(img.scale(), QPointF(0.2, 0.1));
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pic.png");
        QVERIFY(gradient(30, 20, QImage::Format_RGB32).save(path));
        MarkImage img;
        QVERIFY(img.loadFromFileAt(path, QPointF(5, 6)));
        QCOMPARE(img.image().size(), QSize(30, 20));
        QCOMPARE(img.image().format(), QImage::Format_ARGB32);
        QCOMPARE(img.position(), QPointF(5, 6));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[MarkImage\\]"));
        // A failed load returns false and keeps the earlier image, so the object never ends up
        // half changed.
        QVERIFY(!img.loadFromFile(dir.filePath("missing.png")));
        QCOMPARE(img.image().size(), QSize(30, 20));
    }

    // A FIFO would block the caller (the GUI thread) until someone writes to it.
    void loadRefusesWhatIsNoRegularFile_data() { NonRegularPath::addRows(); }

    void loadRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, ".png");
        QVERIFY(target.isValid());
        MarkImage img;
        img.setImage(gradient(2, 2));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("不是普通文件，拒绝读取"));
        QVERIFY(!img.loadFromFile(target.path()));
        // The refusal must come before any open, since opening is what would block.
        QVERIFY(!target.wasOpened());
        QCOMPARE(img.image().size(), QSize(2, 2));
    }

    // The header promises 400 million pixels but just 12 bytes follow. The expected pixel limit
    // warning shows that the size in the header decided, not the missing data.
    void oversizedFileIsRefusedFromItsHeader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.ppm");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("P6\n20000 20000\n255\n");
        f.write(QByteArray(12, '\x7f'));
        // Closed before the load, so that the buffered bytes are in the file when it is read.
        f.close();
        MarkImage img;
        img.setImage(gradient(2, 2));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("图像像素超过上限"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("无法读取图像文件"));
        QVERIFY(!img.loadFromFile(path));
        QCOMPARE(img.image().size(), QSize(2, 2));
    }

    void recordRoundTrip()
    {
        ImageProbe img;
        img.setImage(gradient(7, 5, QImage::Format_RGB32));
        img.setDotSpacingH(0.05);
        img.setDotSpacingV(0.06);
        img.setBidirectional(true);
        img.setScanOptimize(true);
        img.setBitmapInvert(true);
        QJsonObject json;
        img.serializeExtra(json);
        QCOMPARE(json.value("imageFormat").toString(), QStringLiteral("PNG"));
        QCOMPARE(json.value("imageWidth").toInt(), 7);
        QCOMPARE(json.value("imageHeight").toInt(), 5);
        QCOMPARE(json.value("inverted").toBool(), true);
        ImageProbe back;
        back.deserializeExtra(json);
        QCOMPARE(back.image().format(), QImage::Format_ARGB32);
        // The source was RGB32 and the record always reads back as ARGB32, so the original is
        // converted before the two are compared.
        QCOMPARE(back.image(), img.image().convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(back.dotSpacingH(), 0.05);
        QCOMPARE(back.dotSpacingV(), 0.06);
        QCOMPARE(back.bidirectional(), true);
        QCOMPARE(back.verticalScan(), false);
        QCOMPARE(back.scanOptimize(), true);
        QCOMPARE(back.localBounds(), QRectF(-3.5, -2.5, 7, 5));
    }

    void recordReads_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<double>("spacingH");
        QTest::addColumn<bool>("hasImage");
        QTest::newRow("no keys") << QJsonObject() << kPitch << false;
        QTest::newRow("spacing 0") << QJsonObject{{"dotSpacingH", 0}} << kPitch << false;
        QTest::newRow("spacing string") << QJsonObject{{"dotSpacingH", "0.1"}} << kPitch << false;
        QTest::newRow("spacing ok") << QJsonObject{{"dotSpacingH", 0.1}} << 0.1 << false;
        QTest::newRow("garbage image") << QJsonObject{{"image", "!!notbase64png"}} << kPitch << false;
        QTest::newRow("image not a string") << QJsonObject{{"image", 5}} << kPitch << false;
    }
    void recordReads()
    {
        QFETCH(QJsonObject, record);
        QFETCH(double, spacingH);
        QFETCH(bool, hasImage);
        // Starts with an image and a spacing of 0.2, both different from what the rows expect. A
        // key that is missing or unreadable must reset the property, not leave the old value.
        ImageProbe img;
        img.setImage(gradient(3, 3)); // a record without an image clears it
        img.setDotSpacingH(0.2);
        img.deserializeExtra(record);
        QCOMPARE(img.dotSpacingH(), spacingH);
        QCOMPARE(img.dotSpacingV(), kPitch);
        QCOMPARE(!img.image().isNull(), hasImage);
        QVERIFY(img.localPath().isEmpty());
        QJsonObject again;
        img.serializeExtra(again);
        QVERIFY(again.isEmpty());
    }

    // Above about 5790 x 5790 pixels Qt's default reader limit refused the
    // decode: such an image saved, loaded back empty and was then lost.
    void largeImageKeepsEveryPixel_data()
    {
        QTest::addColumn<bool>("throughFile");
        QTest::newRow("record") << false;
        QTest::newRow("file") << true;
    }
    void largeImageKeepsEveryPixel()
    {
        QFETCH(bool, throughFile);
        // 48 million pixels, against about 33.5 million for 5790 x 5790, yet below the limit that
        // refuses 400 million.
        const QImage large = ImageTest::patterned(8000, 6000);
        ImageProbe back;
        if (throughFile) {
            QTemporaryDir dir;
            const QString path = dir.filePath("large.png");
            QVERIFY(large.save(path));
            QVERIFY(back.loadFromFile(path));
        } else {
            ImageProbe img;
            img.setImage(large);
            QJsonObject json;
            img.serializeExtra(json);
            back.deserializeExtra(json);
        }
        QCOMPARE(back.image().size(), QSize(8000, 6000));
        QVERIFY(back.image() == large);
    }

    void oversizedRecordImageIsRefusedFromItsHeader()
    {
        const QByteArray png = pngClaiming(20000, 20000);
        QImage probe;
        // The same patching with the true size still loads. The refusal below therefore comes from
        // the claimed size and not from a broken checksum.
        QVERIFY(probe.loadFromData(pngClaiming(4, 4), "PNG")); // the patching keeps it valid
        ImageProbe img;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("图像像素超过上限"));
        img.deserializeExtra(QJsonObject{{"image", QString::fromLatin1(png.toBase64())}});
        QVERIFY(img.image().isNull());
    }

    void snapshotRoundTrip()
    {
        ImageProbe img;
        img.setImage(gradient(6, 4));
        img.setDotSpacingV(0.07);
        img.setVerticalScan(true);
        const QVariantMap map = img.captureExtra();
        // A new key in the snapshot changes this count on purpose: check that restoreExtra() reads
        // it too.
        QCOMPARE(map.size(), 8);
        QCOMPARE(map.value("imageWidth").toInt(), 6);
        ImageProbe back;
        back.restoreExtra(map);
        QCOMPARE(back.image(), img.image());
        QCOMPARE(back.dotSpacingV(), 0.07);
        QCOMPARE(back.verticalScan(), true);
        QCOMPARE(back.localBounds(), QRectF(-3, -2, 6, 4));
    }

    void snapshotWithOtherImageChangesOutline()
    {
        ImageProbe img;
        img.setImage(gradient(6, 4));
        // Asks for the outline before the restore. An outline kept from the 6 x 4 image would show
        // up in the checks after it.
        QCOMPARE(img.localPath().boundingRect(), QRectF(-3, -2, 6, 4));
        QVariantMap map = img.captureExtra();
        // The snapshot holds the image itself, not encoded bytes. Here it has another size and
        // format, and restoring converts it to ARGB32.
        map.insert("image", gradient(10, 2, QImage::Format_RGB32));
        map.remove("dotSpacingH");
        img.restoreExtra(map);
        QCOMPARE(img.image().format(), QImage::Format_ARGB32);
        QCOMPARE(img.localPath().boundingRect(), QRectF(-5, -1, 10, 2));
        QCOMPARE(img.localBounds(), QRectF(-5, -1, 10, 2));
        QCOMPARE(img.dotSpacingH(), kPitch);
        // An empty map means no image, so restoring it clears the one that was there.
        img.restoreExtra(QVariantMap());
        QVERIFY(img.image().isNull());
    }

    void cloneCopiesSourceAndSettings()
    {
        MarkImage img;
        img.setId(12);
        img.setImage(gradient(5, 5));
        img.setDotSpacingH(0.09);
        img.setBidirectional(true);
        img.setScale(QPointF(0.2, 0.2));
        const auto copy = img.clone();
        const auto* c = dynamic_cast<const MarkImage*>(copy.get());
        QVERIFY(c);
        QCOMPARE(c->id(), quint64(12));
        // The clone shares the pixel data with the original, so copying a large image costs no
        // second buffer. The id is copied as well; giving the copy a new one is up to the caller.
        QCOMPARE(c->image().cacheKey(), img.image().cacheKey());
        QCOMPARE(c->dotSpacingH(), 0.09);
        QCOMPARE(c->bidirectional(), true);
        QCOMPARE(c->markImageSize(), img.markImageSize());
        QCOMPARE(c->outlineRepeatCount(), 0);
    }

    // Both patterns are anchored at each end, so a field added to the line fails the test. Without
    // an image the line is short and has no sizes.
    void diagnosticsLine()
    {
        MarkImage img;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[MarkImage\\] \"probe\" image null$"));
        img.dumpDiagnostics("probe");
        img.setImage(gradient(400, 200));
        img.setScale(QPointF(0.05, 0.05));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^\\[MarkImage\\] \"probe\" srcSize\\(px\\)=.*samples=.*472.*degraded= no inverted= no$"));
        img.dumpDiagnostics("probe");
    }
};

QTEST_MAIN(TestMarkImage)
#include "tst_markimage.moc"
