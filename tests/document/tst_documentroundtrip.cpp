/*
 * Checks that a document saved to disk and loaded again holds the same objects and parameters. One
 * builder fills a document with every object class; the first test saves it, loads it, saves the
 * loaded copy and loads that too. Objects are compared through the JSON record each one
 * serializes, so a mismatch can name the object and the key. The second test adds several hundred
 * objects and swaps the file's object section for one array converted in a single call, which must
 * give the very same bytes.
 */
#include "common/documenttesthelpers.h"
#include "common/imagetesthelpers.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// One object of every class, two of them in a group, with fills and layers.
void fill(MarkDocument& doc)
{
    // The order of the addObject calls fixes the indices: rectangle 0, ellipse 1, group 2, text 3,
    // barcode 4, image 5, IO 6, timer 7. The first test fetches the image by index 5, so an object
    // put in ahead of it must change that index too.
    auto rect = std::make_unique<MarkShape>();
    rect->setRect(QRectF(0, 0, 20, 10));
    FillParams hatch;
    hatch.type = FillParams::Cross;
    hatch.spacing = 0.5;
    hatch.angle = 30;
    hatch.fillLayer = 3;
    rect->setFillParams(0, hatch);
    rect->setLayerId(2);
    // The pointer is moved into the document here, so from now on the rectangle is reached through
    // its id and findById.
    const quint64 rectId = doc.addObject(std::move(rect));

    auto ellipse = std::make_unique<MarkShape>();
    ellipse->setEllipse(QRectF(-5, -5, 10, 10));
    const quint64 ellipseId = doc.addObject(std::move(ellipse));

    auto group = std::make_unique<MarkGroup>();
    group->addChild(rectId);
    group->addChild(ellipseId);
    const quint64 groupId = doc.addObject(std::move(group));
    // A group link has two halves, the group's child list and each child's parent id. The group's
    // id is known only once addObject has returned it, so the parent ids come last.
    doc.findById(rectId)->setParentGroupId(groupId);
    doc.findById(ellipseId)->setParentGroupId(groupId);

    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("Tarvex 标刻"));
    text->setPosition({10, 30});
    text->setRotation(15);
    text->setLayoutMode(MarkText::Arc);
    text->setIsBitmap(true);
    text->setDotSpacingV(0.07);
    text->setVerticalScan(true);
    doc.addObject(std::move(text));

    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setSymbology(20); // Code 128
    barcode->setText(QStringLiteral("ABC-123"));
    barcode->setScale({1.5, 2});
    barcode->setScanOptimize(true);
    barcode->setDotSpacingH(0.06);
    doc.addObject(std::move(barcode));

    // 32-bit ARGB, the form every loaded image takes, so the bytes can repeat.
    // 6000 x 6000 lies above the image reader's default allocation limit,
    // which once made such an image load back empty.
    auto bitmap = std::make_unique<MarkImage>();
    // At 4 bytes a pixel this is 144,000,000 bytes of pixel data, about 137 MiB.
    bitmap->setImage(ImageTest::patterned(6000, 6000));
    bitmap->setDotSpacingH(0.05);
    bitmap->setBidirectional(true);
    bitmap->setBitmapInvert(true);
    doc.addObject(std::move(bitmap));

    auto io = std::make_unique<MarkIO>(MarkIO::WaitInput);
    io->setPort(5);
    doc.addObject(std::move(io));
    doc.addObject(std::make_unique<MarkTimer>(250));

    // The block is copied out, changed and set back, so its other values stay as the document had
    // them.
    MarkParams block = doc.params(2);
    block.marker = MarkParams::kMarkerSet;
    block.laser.power = 42;
    doc.setParams(2, block);
    DocumentMarkParams p;
    p.endTcUs = 1500;
    doc.setDocumentParams(p);
}

QJsonObject recordOf(const MarkObject& object)
{
    QJsonObject record;
    object.serialize(record);
    return record;
}

// Each object's whole record, key by key, with the object and key named on
// a mismatch.
void compareRecords(const MarkDocument& expected, const MarkDocument& actual, const char* stage)
{
    // The loop indexes both documents with the same i, so the counts must agree first. A failing
    // check here leaves only this helper; the caller goes on unless it asks
    // QTest::currentTestFailed().
    QCOMPARE(actual.objects().size(), expected.objects().size());
    for (std::size_t i = 0; i < expected.objects().size(); ++i) {
        const QJsonObject a = recordOf(*expected.objects().at(i));
        const QJsonObject b = recordOf(*actual.objects().at(i));
        const QString what = QStringLiteral("%1: object %2 (type %3)")
                                 .arg(QLatin1String(stage))
                                 .arg(i)
                                 .arg(a.value(QLatin1String("type")).toInt());
        // The loop below walks the expected keys only and would miss a surplus key in the loaded
        // record. Comparing the key lists first covers that; QJsonObject keeps its keys sorted, so
        // insertion order plays no part.
        QVERIFY2(b.keys() == a.keys(), qPrintable(what + QStringLiteral(": keys")));
        for (auto it = a.begin(); it != a.end(); ++it) {
            QVERIFY2(b.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: key \"%2\"").arg(what, it.key())));
        }
    }
    QVERIFY2(DocumentTest::blocksOf(actual) == DocumentTest::blocksOf(expected), stage);
    QCOMPARE(actual.documentParams().endTcUs, expected.documentParams().endTcUs);
}

// What the writer once did: every record into one array, converted at once.
QByteArray singleArrayText(const MarkDocument& doc)
{
    QJsonArray records;
    for (const auto& object : doc.objects())
        records.append(recordOf(*object));
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

// The file with its object section replaced.
QByteArray withObjectSection(const QByteArray& file, const QByteArray& objects)
{
    // The metadata length is a big-endian 32-bit number at offset 12 and the metadata starts at
    // 16. The object section follows with a length of its own: a metadata length of 100 puts that
    // length at 116 and the records at 120.
    const quint32 metaLength = qFromBigEndian<quint32>(file.constData() + 12);
    const qsizetype objectsAt = 16 + metaLength;
    const quint32 objectLength = qFromBigEndian<quint32>(file.constData() + objectsAt);
    // The length in front of the section is written anew from the replacement; everything before
    // and after the old section is copied unchanged.
    return file.left(objectsAt) + DocumentTest::be32(quint32(objects.size())) + objects
        + file.mid(objectsAt + 4 + objectLength);
}

} // namespace

class TestDocumentRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    // Both loads are compared with the document built in memory, not with each other, so a loss
    // that repeats on each pass still shows.
    void everyClassSurvivesSaveAndLoad()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath(QStringLiteral("a.nuv"));
        const QString second = dir.filePath(QStringLiteral("b.nuv"));
        QString error;

        MarkDocument doc;
        fill(doc);
        QVERIFY2(doc.saveToFile(first, &error), qPrintable(error));

        MarkDocument loaded;
        QVERIFY2(loaded.loadFromFile(first, &error), qPrintable(error));
        compareRecords(doc, loaded, "first load");
        // A failed check inside compareRecords does not end this test by itself. The loop below
        // relies on equal object counts, so it must not run after a failure.
        if (QTest::currentTestFailed())
            return;
        for (std::size_t i = 0; i < doc.objects().size(); ++i) {
            const MarkObject* a = doc.objects().at(i).get();
            const MarkObject* b = loaded.objects().at(i).get();
            // QRectF's == allows for rounding, so this finds an object that landed elsewhere, not
            // a difference in the last bit.
            QVERIFY2(b->worldBounds() == a->worldBounds(),
                     qPrintable(QStringLiteral("object %1 moved").arg(a->id())));
        }
        // The cast gives null if another class sits at index 5, which is checked before the
        // pointer is used.
        const auto* image = dynamic_cast<const MarkImage*>(loaded.objects().at(5).get());
        QVERIFY(image);
        QCOMPARE(image->image().size(), QSize(6000, 6000));
        QCOMPARE(loaded.params(2).laser.power, 42.0);
        QCOMPARE(loaded.documentParams().endTcUs, 1500.0);

        // A second save of what was loaded writes the same bytes and loads
        // the same records again.
        QVERIFY2(loaded.saveToFile(second, &error), qPrintable(error));
        QCOMPARE(DocumentTest::readFile(second), DocumentTest::readFile(first));
        MarkDocument again;
        QVERIFY2(again.loadFromFile(second, &error), qPrintable(error));
        compareRecords(doc, again, "second load");
    }

    // Records are written and read in runs on several threads; enough of
    // them here to make several runs, every class among them.
    void recordsReadBackAsFromASingleArray()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ours = dir.filePath(QStringLiteral("ours.nuv"));
        const QString single = dir.filePath(QStringLiteral("single.nuv"));
        QString error;

        MarkDocument doc;
        fill(doc);
        // The remainder by 3 picks the class, which adds 200 texts, 200 barcodes and 200 ellipses
        // to the eight objects from fill, 608 records in all.
        for (int i = 0; i < 600; ++i) {
            std::unique_ptr<MarkObject> object;
            if (i % 3 == 0) {
                auto text = std::make_unique<MarkText>();
                // Quotes, a backslash, brackets and a comma inside a string value look like JSON
                // structure. Splitting the text into runs must not take them for the end of a
                // record.
                text->setText(QStringLiteral("第 %1 行 \"quoted\" \\ {[,]}").arg(i));
                object = std::move(text);
            } else if (i % 3 == 1) {
                auto barcode = std::make_unique<MarkBarcode>();
                barcode->setSymbology(20);
                barcode->setText(QStringLiteral("SN%1").arg(i));
                object = std::move(barcode);
            } else {
                auto shape = std::make_unique<MarkShape>();
                // The width differs for each ellipse, from 1.02 at i = 2 to 6.99 at i = 599, so
                // records that changed places cannot compare equal.
                shape->setEllipse(QRectF(0, 0, 1 + i * 0.01, 2));
                object = std::move(shape);
            }
            object->setPosition({i * 0.5, -i * 0.25});
            doc.addObject(std::move(object));
        }
        QVERIFY2(doc.saveToFile(ours, &error), qPrintable(error));

        const QByteArray ourFile = DocumentTest::readFile(ours);
        // Only the object section is exchanged, so equal files mean that joining the runs leaves
        // no extra separator, space or line break compared with one compact conversion.
        const QByteArray singleFile = withObjectSection(ourFile, singleArrayText(doc));
        QCOMPARE(singleFile, ourFile);
        DocumentTest::writeFile(single, singleFile);

        MarkDocument fromOurs;
        QVERIFY2(fromOurs.loadFromFile(ours, &error), qPrintable(error));
        MarkDocument fromSingle;
        QVERIFY2(fromSingle.loadFromFile(single, &error), qPrintable(error));
        compareRecords(fromSingle, fromOurs, "read back");
        if (QTest::currentTestFailed())
            return;
        compareRecords(doc, fromOurs, "against the saved document");
    }
};

QTEST_MAIN(TestDocumentRoundTrip)
#include "tst_documentroundtrip.moc"
