/*
 * Imports one grey bitmap at a time through importImageToDocument and checks the scale, place,
 * layer and undo history that result. The data-driven test runs sizes through a fresh document and
 * reads the object back by the id in the result. The other tests cover a caller's own undo text,
 * refusals that must leave the document empty, and an import made from a second thread while the
 * first holds the document's lock. Expected error and undo texts are compared literally, so
 * rewording one in the importer means changing it here too.
 */
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "import/importgeometry.h"
#include "objects/markimage.h"

#include <QUndoStack>
#include <QtTest>

namespace {

// The pixel size drives the scale rows, so the content is one flat grey. The caller owns the image
// until it hands it to the importer.
std::unique_ptr<MarkImage> imageOf(int w, int h)
{
    QImage pixels(w, h, QImage::Format_Grayscale8);
    pixels.fill(128);
    auto image = std::make_unique<MarkImage>();
    image->setImage(pixels);
    return image;
}

} // namespace

class TestImageImport : public QObject
{
    Q_OBJECT
private slots:
    // The scale is wanted size over pixels: 50 / 2000 = 0.025. A box takes the smaller ratio so
    // that both sides fit: min(40 / 2000, 40 / 1000) = 0.02.
    void scalesPlacesAndAddsOneStep_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("targetWidth");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("maxHeight");
        QTest::addColumn<double>("scale");
        QTest::newRow("target width") << 2000 << 1000 << 50.0 << 0.0 << 0.0 << 0.025;
        QTest::newRow("fit in a box") << 2000 << 1000 << 0.0 << 40.0 << 40.0 << 0.02;
        QTest::newRow("target wins over the box") << 2000 << 1000 << 50.0 << 40.0 << 40.0 << 0.025;
        // A box with one side left at 0 does not scale at all; both sides must be given.
        QTest::newRow("only a box width") << 2000 << 1000 << 0.0 << 40.0 << 0.0 << 1.0;
        QTest::newRow("no sizes") << 2000 << 1000 << 0.0 << 0.0 << 0.0 << 1.0;
        // The bare ratio would be 0.00001 / 1000 = 1e-8, which is raised to 1e-4. In the next row
        // 1e9 / 10 = 1e8 is lowered to 1e4.
        QTest::newRow("tiny target clamped") << 1000 << 10 << 0.00001 << 0.0 << 0.0 << 1e-4;
        QTest::newRow("huge target clamped") << 10 << 10 << 1e9 << 0.0 << 0.0 << 1e4;
        // A bitmap one pixel wide or high keeps scale 1 even though a target width is given.
        QTest::newRow("one pixel wide") << 1 << 100 << 50.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("one pixel high") << 100 << 1 << 50.0 << 0.0 << 0.0 << 1.0;
    }
    void scalesPlacesAndAddsOneStep()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, targetWidth);
        QFETCH(double, maxWidth);
        QFETCH(double, maxHeight);
        QFETCH(double, scale);
        MarkDocument doc;
        ImageImportOptions options;
        options.position = QPointF(12, -7);
        options.targetWidth = targetWidth;
        options.maxWidth = maxWidth;
        options.maxHeight = maxHeight;
        options.layerId = 5;
        const GeometryImporter::Result r = GeometryImporter::importImageToDocument(&doc, imageOf(w, h), options);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectCount, 1);
        QCOMPARE(r.objectIds.size(), 1);
        QVERIFY(r.error.isEmpty() && r.warning.isEmpty());
        QCOMPARE(r.circleCount, 0);
        QCOMPARE(r.layerMappedCount, 0);
        const auto* image = dynamic_cast<MarkImage*>(doc.findById(r.objectIds.first()));
        QVERIFY(image);
        QCOMPARE(image->scale(), QPointF(scale, scale));
        QCOMPARE(image->position(), QPointF(12, -7));
        QCOMPARE(image->layerId(), quint64(5));
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("导入位图"));
    }

    void namesTheUndoStepAsAsked()
    {
        MarkDocument doc;
        ImageImportOptions options;
        options.undoText = QStringLiteral("RPC 导入");
        QVERIFY(GeometryImporter::importImageToDocument(&doc, imageOf(4, 4), options).ok);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("RPC 导入"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("error");
        QTest::newRow("no document") << 0 << "MarkDocument 为空";
        QTest::newRow("no image") << 1 << "MarkImage 为空";
        QTest::newRow("locked") << 2 << "文档已锁定，无法导入";
    }
    void refusals()
    {
        QFETCH(int, which);
        QFETCH(QString, error);
        MarkDocument doc;
        // The document is locked just for row 2, so each row has a single reason to be refused.
        doc.setEditable(which != 2);
        std::unique_ptr<MarkImage> image = which == 1 ? nullptr : imageOf(8, 8);
        const GeometryImporter::Result r =
            GeometryImporter::importImageToDocument(which == 0 ? nullptr : &doc, std::move(image), {});
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QCOMPARE(r.objectCount, 0);
        QVERIFY(r.objectIds.isEmpty());
        // A refusal must leave neither an object nor an undo step behind.
        QVERIFY(doc.objects().empty());
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void heldLockFailsTheAdd()
    {
        MarkDocument doc;
        QVERIFY(doc.tryLock());
        // Another thread holds the lock: the add is refused.
        bool ok = true;
        QString error;
        QThread* other = QThread::create([&] {
            const auto r = GeometryImporter::importImageToDocument(&doc, imageOf(8, 8), {});
            ok = r.ok;
            error = r.error;
        });
        other->start();
        // The wait comes before the unlock, so the lock is held for the whole import, and before
        // ok and error are read, so the two threads do not touch them at once.
        other->wait();
        delete other;
        doc.unlock();
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("addObject 失败"));
    }
};

QTEST_MAIN(TestImageImport)
#include "tst_imageimport.moc"
