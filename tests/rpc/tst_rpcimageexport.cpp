/*
 * Exports small documents to image files and reads them back, judging the result by size and by
 * single pixels. Most tests go through exportTo(), which calls exportDocumentImage() directly and
 * fills in a path in the temporary folder; the refusals go through the dispatcher, to see the
 * error and its code as a client does. The scale ties the tests together: image width divided by
 * the width of the content's box gives pixels per unit, and the height follows from it.
 */
#include "rpc/rpcimageexport.h"

#include "common/filetesthelpers.h"
#include "common/testobjects.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markparams.h"
#include "rpc/rpccontext.h"
#include "rpc/rpcdispatcher.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

// "exportImage": image size, placement, what is drawn in which colour, the
// refusals with their order and bounds, and the save-file write.
class TestRpcImageExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The document takes ownership; the returned pointer stays usable for as long as the document
    // keeps the object. The layer picks the colour the object is drawn in.
    TestObject* addRect(MarkDocument& doc, double x, double y, double w, double h, int layer = 0)
    {
        auto o = std::make_unique<TestObject>();
        o->setPath(TestObject::rect(x, y, w, h));
        o->setLayerId(layer);
        TestObject* raw = o.get();
        doc.addObject(std::move(o));
        return raw;
    }

    TestObject* addLine(MarkDocument& doc, QPointF a, QPointF b)
    {
        auto o = std::make_unique<TestObject>();
        QPainterPath p(a);
        p.lineTo(b);
        o->setPath(p);
        TestObject* raw = o.get();
        doc.addObject(std::move(o));
        return raw;
    }

    // Reads the slot, changes the colour and writes it back, so the slot's other parameters stay
    // as they were.
    static void setLayerColour(MarkDocument& doc, int slot, QRgb colour)
    {
        MarkParams p = doc.params(slot);
        p.color = colour;
        doc.setParams(slot, p);
    }

    // `params` is a copy, so adding the path doesn't touch the caller's object. A path given by
    // the test wins over `name`. The reply comes straight from the export function and so has no
    // "id".
    QJsonObject exportTo(MarkDocument& doc, QJsonObject params, const QString& name = "out.png")
    {
        if (!params.contains("path"))
            params.insert("path", m_dir.filePath(name));
        return exportDocumentImage(doc, params);
    }

    // A file that is missing or unreadable gives a null image of size 0 x 0, which fails the size
    // checks.
    QImage written(const QString& name = "out.png") { return QImage(m_dir.filePath(name)); }

    // Anything but pure white counts as drawn, including the pale edge pixels of a smoothed line.
    // It therefore only suits images with a white background.
    static bool drawn(const QImage& image, int x, int y) { return image.pixel(x, y) != qRgb(255, 255, 255); }

    static int drawnCount(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += drawn(image, x, y);
        return n;
    }

private slots:
    // The tests share one folder and mostly one file name. Without this, an image left by an
    // earlier test could pass for the output of an export that wrote nothing.
    void init() { QFile::remove(m_dir.filePath("out.png")); }

    // The box is 40 x 20 units, so a width of 1000 means 25 pixels per unit and a height of 500.
    // The probes at x 0 and 999 and y 0 show that the outline stays visible on the outermost
    // pixels, and the two inner points show that it isn't filled.
    void rectangleFillsTheImageAlongItsBorder()
    {
        MarkDocument doc;
        addRect(doc, -20, -10, 40, 20);
        QCOMPARE(exportTo(doc, {{"width", 1000}}), (QJsonObject{{"result", true}}));
        const QImage image = written();
        QCOMPARE(image.size(), QSize(1000, 500));
        QVERIFY(drawn(image, 0, 250));   // left edge
        QVERIFY(drawn(image, 999, 250)); // right edge
        QVERIFY(drawn(image, 500, 0));   // top edge
        QVERIFY(!drawn(image, 500, 250));
        QVERIFY(!drawn(image, 20, 20));
    }

    void derivedHeights_data()
    {
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("size");
        // A line along an axis has a box with no height or no width, so the ratio alone can't give
        // an image size. The horizontal row expects a quarter of the width, 800 to 200, and the
        // vertical row a square.
        QTest::newRow("horizontal line") << QLineF(-10, 5, 30, 5) << 800 << QSize(800, 200);
        QTest::newRow("vertical line") << QLineF(3, -4, 3, 16) << 300 << QSize(300, 300);
        // 100 * 10 / 30 is 33.33, so the height is rounded to 33.
        QTest::newRow("diagonal rounds") << QLineF(0, 0, 30, 10) << 100 << QSize(100, 33);
    }

    void derivedHeights()
    {
        QFETCH(QLineF, line);
        QFETCH(int, width);
        QFETCH(QSize, size);
        MarkDocument doc;
        addLine(doc, line.p1(), line.p2());
        QCOMPARE(exportTo(doc, {{"width", width}}).value("result"), QJsonValue(true));
        QCOMPARE(written().size(), size);
    }

    // Through the dispatcher, each with its own reason.
    void refusals_data()
    {
        QTest::addColumn<bool>("content");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("No markable content or invalid width");
        const QString tooLarge = QStringLiteral("Image too large: at most 16384 pixels a side and 64 Mpx");
        QTest::newRow("empty document") << false << QJsonObject{} << 12 << none;
        // Two things are wrong in this row and the reply names the path, which fixes the order of
        // the checks.
        QTest::newRow("empty path before empty document") << false << QJsonObject{{"path", ""}} << 15
                                                          << "path required";
        QTest::newRow("path not a string") << true << QJsonObject{{"path", 3}} << 15 << "path required";
        QTest::newRow("width 0") << true << QJsonObject{{"width", 0}} << 12 << none;
        QTest::newRow("width 20000") << true << QJsonObject{{"width", 20000}} << 12 << tooLarge;
        // One pixel past the limit of 16384; largestAllowedImageIsWritten() covers the limit
        // itself.
        QTest::newRow("width 16385") << true << QJsonObject{{"width", 16385}} << 12 << tooLarge;
        QTest::newRow("height 20000") << true << QJsonObject{{"width", 100}, {"height", 20000}} << 12 << tooLarge;
        QTest::newRow("derived height 16385") << true << QJsonObject{{"width", 10}} << 12 << tooLarge;
        // Both sides are allowed on their own, but 16384 * 16384 is about 268 million pixels, so
        // only the limit on the area can refuse it.
        QTest::newRow("too many pixels") << true << QJsonObject{{"width", 16384}, {"height", 16384}} << 12
                                         << tooLarge;
    }

    void refusals()
    {
        QFETCH(bool, content);
        QFETCH(QJsonObject, params);
        QFETCH(int, code);
        QFETCH(QString, error);
        MarkDocument doc;
        // For the tall strip, 10 x 16385 units at width 10 is one pixel per unit, so the derived
        // height is 16385 and just past the limit although no height was asked for.
        if (content) {
            // A tall strip where the height is derived from the width.
            if (QTest::currentDataTag() == QByteArray("derived height 16385"))
                addRect(doc, 0, 0, 10, 16385);
            else
                addRect(doc, 0, 0, 10, 10);
        }
        if (!params.contains("path"))
            params.insert("path", m_dir.filePath("out.png"));
        RpcContext context;
        context.document = &doc;
        const QJsonObject reply =
            RpcDispatcher::dispatch(context, {{"id", 5}, {"method", "exportImage"}, {"params", params}});
        // The whole reply is compared, so a refusal has no "result" key, and no file may be left
        // behind either.
        QCOMPARE(reply, (QJsonObject{{"id", 5}, {"error", error}, {"errorCode", code}}));
        QVERIFY(!QFile::exists(m_dir.filePath("out.png")));
    }

    // 16384 pixels over 64 units is 256 per unit, so 4 units give 1024 rows. That is 16 million
    // pixels, within the area limit, with the width exactly on the side limit.
    void largestAllowedImageIsWritten()
    {
        MarkDocument doc;
        addRect(doc, 0, 0, 64, 4);
        QCOMPARE(exportTo(doc, {{"width", 16384}}, "big.png").value("result"), QJsonValue(true));
        // QImageReader takes the size from the file's header, so the big image needn't be decoded.
        QCOMPARE(QImageReader(m_dir.filePath("big.png")).size(), QSize(16384, 1024));
    }

    void penWidthThatIsNoNumberIsZero()
    {
        MarkDocument doc;
        addRect(doc, 0, 0, 40, 20);
        exportTo(doc, {{"width", 400}, {"penWidth", "x"}}, "x.png");
        exportTo(doc, {{"width", 400}, {"penWidth", 0}}, "zero.png");
        exportTo(doc, {{"width", 400}, {"penWidth", 2}}, "wide.png");
        QCOMPARE(written("x.png"), written("zero.png"));
        // Guards against a pen width that is ignored altogether, which would also make the first
        // two images equal.
        QVERIFY(drawnCount(written("wide.png")) > 4 * drawnCount(written("zero.png")));
    }

    // With "drawFill" the hatch replaces the outline. The inset of 2 units keeps the hatch off the
    // border, so a drawn pixel on the border could only come from the outline.
    void drawFillDrawsHatchLinesInsteadOfTheOutline()
    {
        MarkDocument doc;
        TestObject* filled = addRect(doc, 0, 0, 40, 20);
        FillParams hatch;
        hatch.type = FillParams::Parallel;
        hatch.spacing = 2;
        hatch.inset = 2;
        filled->setFillParams(0, hatch); // its hatch cache is stale until asked for
        const QJsonObject reply = exportTo(doc, {{"width", 400}, {"drawFill", true}});
        QCOMPARE(reply.value("result"), QJsonValue(true));
        const QImage image = written();
        QVERIFY(!drawn(image, 0, 100)); // no outline on the border
        QVERIFY(!drawn(image, 200, 0));
        QVERIFY(drawnCount(image) > 0); // but hatch lines inside
        // Without "drawFill" the outline is there.
        exportTo(doc, {{"width", 400}}, "outline.png");
        QVERIFY(drawn(written("outline.png"), 0, 100));
    }

    // The box runs from 0 to 40 units because the hidden object still counts, so 400 pixels give
    // 10 per unit and a height of 100. The hidden square would take columns 300 to 399, and the
    // middle row is searched there.
    void hiddenObjectWidensTheBoxButIsNotDrawn()
    {
        MarkDocument doc;
        addRect(doc, 0, 0, 10, 10);
        TestObject* hidden = addRect(doc, 30, 0, 10, 10);
        hidden->setVisible(false);
        exportTo(doc, {{"width", 400}});
        const QImage image = written();
        QCOMPARE(image.size(), QSize(400, 100));
        QVERIFY(drawn(image, 0, 50));
        for (int x = 300; x < 400; ++x)
            QVERIFY(!drawn(image, x, 50));
    }

    // The children sit on layer 1 (red) and the group on layer 2 (blue), so the colour tells which
    // layer was used.
    void groupIsDrawnInItsOwnLayerColour()
    {
        MarkDocument doc;
        setLayerColour(doc, 1, qRgb(255, 0, 0));
        setLayerColour(doc, 2, qRgb(0, 0, 255));
        TestObject* a = addRect(doc, 0, 0, 10, 10, 1);
        TestObject* b = addRect(doc, 20, 0, 10, 10, 1);
        auto group = std::make_unique<MarkGroup>();
        MarkGroup* g = group.get();
        g->setLayerId(2);
        doc.addObject(std::move(group));
        // Membership is recorded on both sides, in the child and in the group, and both have to be
        // set.
        for (TestObject* child : {a, b}) {
            child->setParentGroupId(g->id());
            g->addChild(child->id());
        }
        exportTo(doc, {{"width", 300}, {"background", "#FFFFFF"}});
        const QImage image = written();
        int blue = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (p == qRgb(255, 255, 255))
                    continue;
                // Blue smoothed into white still has more blue than red, while red or a blend of
                // it has less, so this holds for edge pixels too.
                QVERIFY2(qBlue(p) > qRed(p), qPrintable(QString("%1,%2").arg(x).arg(y)));
                ++blue;
            }
        }
        // Without this an image with nothing drawn would pass, since the loop skips white pixels.
        QVERIFY(blue > 0);
    }

    void backgroundColour()
    {
        MarkDocument doc;
        addRect(doc, 0, 0, 40, 20);
        exportTo(doc, {{"width", 100}, {"background", "#102030"}});
        // At width 100 the image is 100 x 50, so this is its centre, well away from the outline.
        QCOMPARE(written().pixel(50, 25), qRgb(0x10, 0x20, 0x30));
    }

    void failedWritesKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown suffix") << "old.unknownformat";
        QTest::newRow("missing folder") << "no/such/folder/out.png";
    }

    void failedWritesKeepTheOldFile()
    {
        QFETCH(QString, name);
        MarkDocument doc;
        addRect(doc, 0, 0, 40, 20);
        const QString path = m_dir.filePath(name);
        // Only the first row has a folder to put an old file in. For the second row nothing is
        // written beforehand, and the check at the end is that the export didn't create the folder
        // on its own.
        if (QDir().exists(QFileInfo(path).path()))
            TestFiles::writeFile(path, "old");
        // A failed write is a plain false result without an error text, unlike the refusals.
        QCOMPARE(exportTo(doc, {{"path", path}}), (QJsonObject{{"result", false}}));
        if (QFileInfo::exists(path))
            QCOMPARE(TestFiles::readFile(path), QByteArray("old"));
        else
            QVERIFY(!QDir(m_dir.filePath("no")).exists());
    }

    void existingFileIsReplaced()
    {
        MarkDocument doc;
        addRect(doc, 0, 0, 40, 20);
        // The old content isn't an image, so a readable 100 x 50 picture afterwards can only come
        // from the export.
        TestFiles::writeFile(m_dir.filePath("out.png"), "old");
        QCOMPARE(exportTo(doc, {{"width", 100}}).value("result"), QJsonValue(true));
        QCOMPARE(written().size(), QSize(100, 50));
    }
};

QTEST_MAIN(TestRpcImageExport)
#include "tst_rpcimageexport.moc"
