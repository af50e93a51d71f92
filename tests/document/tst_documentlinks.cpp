/*
 * Builds small documents from a text, a barcode and sometimes a shape, sets links by object id,
 * and checks which ids and mode bits remain. The first two tests call resolveLinks() directly on
 * links that may be wrong or one-sided, while the last sends a consistent pair through a file. A
 * link id of 0 means no link.
 */
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QTemporaryDir>
#include <QtTest>

// Links between barcodes and their custom human-readable texts, repaired
// after a load whatever the file said.
class TestDocumentLinks : public QObject
{
    Q_OBJECT
private slots:
    void textLinkToNothingIsCleared_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing id") << "missing";
        QTest::newRow("not a barcode") << "shape";
        QTest::newRow("a barcode") << "barcode";
    }
    void textLinkToNothingIsCleared()
    {
        QFETCH(QString, target);
        MarkDocument doc;
        const quint64 shapeId = doc.addObject(std::make_unique<MarkShape>());
        const quint64 barcodeId = doc.addObject(std::make_unique<MarkBarcode>());
        auto text = std::make_unique<MarkText>();
        // addObject() takes over the unique_ptr, so the raw pointer is taken first. It is usable
        // only while the document keeps the object.
        MarkText* t = text.get();
        doc.addObject(std::move(text));
        // 999 stands for an id that none of the three objects has.
        const quint64 named = target == "missing" ? 999 : target == "shape" ? shapeId : barcodeId;
        t->setSourceBarcodeId(named);
        doc.resolveLinks();
        // The barcode was never pointed back at the text, yet the text's link to it is kept. Only
        // a target that is absent or of another type resets it to 0.
        QCOMPARE(t->sourceBarcodeId(), target == "barcode" ? barcodeId : quint64(0));
    }

    void barcodeLinkIsMadeMutualOrDropped_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("modeBefore");
        QTest::addColumn<int>("modeAfter");
        QTest::newRow("text: made mutual") << "text" << 3 << 3;
        // The mode is a set of bits in which 2 marks the custom text: 3 without it leaves 1, and 2
        // without it leaves 0. The other bit has to survive the repair.
        QTest::newRow("missing: custom bit dropped") << "missing" << 3 << 1;
        QTest::newRow("shape: custom bit dropped") << "shape" << 2 << 0;
    }
    void barcodeLinkIsMadeMutualOrDropped()
    {
        QFETCH(QString, target);
        QFETCH(int, modeBefore);
        QFETCH(int, modeAfter);
        MarkDocument doc;
        const quint64 shapeId = doc.addObject(std::make_unique<MarkShape>());
        auto text = std::make_unique<MarkText>();
        MarkText* t = text.get();
        const quint64 textId = doc.addObject(std::move(text));
        auto barcode = std::make_unique<MarkBarcode>();
        MarkBarcode* b = barcode.get();
        const quint64 barcodeId = doc.addObject(std::move(barcode));
        const quint64 named = target == "text" ? textId : target == "shape" ? shapeId : 999;
        // Only the barcode's side is set, so in the text row the way back has to come from
        // resolveLinks().
        b->setCustomHrtTextId(named);
        b->setHrtMode(MarkBarcode::HrtMode(modeBefore));
        doc.resolveLinks();
        QCOMPARE(int(b->hrtMode()), modeAfter);
        if (target == "text") {
            QCOMPARE(b->customHrtTextId(), textId);
            QCOMPARE(t->sourceBarcodeId(), barcodeId);
        } else {
            QCOMPARE(b->customHrtTextId(), quint64(0));
            // A dropped link must not attach the barcode to the unrelated text that is also in the
            // document.
            QCOMPARE(t->sourceBarcodeId(), quint64(0));
        }
    }

    void linksSurviveASaveAndLoad()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("links.nuv"));
        {
            // The inner scope destroys this document before the load, so what is checked later
            // comes from the file.
            MarkDocument doc;
            auto text = std::make_unique<MarkText>();
            MarkText* t = text.get();
            const quint64 textId = doc.addObject(std::move(text));
            auto barcode = std::make_unique<MarkBarcode>();
            MarkBarcode* b = barcode.get();
            const quint64 barcodeId = doc.addObject(std::move(barcode));
            b->setCustomHrtTextId(textId);
            b->setHrtMode(MarkBarcode::HrtCustomText);
            t->setSourceBarcodeId(barcodeId);
            QString error;
            QVERIFY2(doc.saveToFile(path, &error), qPrintable(error));
        }
        MarkDocument loaded;
        QString error;
        QVERIFY2(loaded.loadFromFile(path, &error), qPrintable(error));
        QCOMPARE(int(loaded.objects().size()), 2);
        // Objects are expected back in the order they were added. A wrong type gives a null
        // pointer, which the QVERIFY below catches before it is used.
        const auto* t = dynamic_cast<const MarkText*>(loaded.objects().at(0).get());
        const auto* b = dynamic_cast<const MarkBarcode*>(loaded.objects().at(1).get());
        QVERIFY(t && b);
        // Compared with the loaded objects' own ids, not the saved ones, so the test asks only
        // that the pair still points at each other.
        QCOMPARE(t->sourceBarcodeId(), b->id());
        QCOMPARE(b->customHrtTextId(), t->id());
        QCOMPARE(int(b->hrtMode()), int(MarkBarcode::HrtCustomText));
    }
};

QTEST_MAIN(TestDocumentLinks)
#include "tst_documentlinks.moc"
