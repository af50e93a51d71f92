#include "common/documenttesthelpers.h"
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
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One object of every class, two of them in a group, with fills and layers.
void fill(MarkDocument& doc)
{
    auto rect = std::make_unique<MarkShape>();
    rect->setRect(QRectF(0, 0, 20, 10));
    FillParams hatch;
    hatch.type = FillParams::Cross;
    hatch.spacing = 0.5;
    hatch.angle = 30;
    hatch.fillLayer = 3;
    rect->setFillParams(0, hatch);
    rect->setLayerId(2);
    const quint64 rectId = doc.addObject(std::move(rect));

    auto ellipse = std::make_unique<MarkShape>();
    ellipse->setEllipse(QRectF(-5, -5, 10, 10));
    const quint64 ellipseId = doc.addObject(std::move(ellipse));

    auto group = std::make_unique<MarkGroup>();
    group->addChild(rectId);
    group->addChild(ellipseId);
    const quint64 groupId = doc.addObject(std::move(group));
    doc.findById(rectId)->setParentGroupId(groupId);
    doc.findById(ellipseId)->setParentGroupId(groupId);

    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("Tarvex 标刻"));
    text->setPosition({10, 30});
    doc.addObject(std::move(text));

    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setSymbology(20); // Code 128
    barcode->setText(QStringLiteral("ABC-123"));
    doc.addObject(std::move(barcode));

    // 32-bit ARGB, the form every loaded image takes, so the bytes can repeat.
    QImage image(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, x * 30, x * 30));
    auto bitmap = std::make_unique<MarkImage>();
    bitmap->setImage(image);
    doc.addObject(std::move(bitmap));

    auto io = std::make_unique<MarkIO>(MarkIO::WaitInput);
    io->setPort(5);
    doc.addObject(std::move(io));
    doc.addObject(std::make_unique<MarkTimer>(250));

    MarkParams block = doc.params(2);
    block.marker = MarkParams::kMarkerSet;
    block.laser.power = 42;
    doc.setParams(2, block);
    DocumentMarkParams p;
    p.endTcUs = 1500;
    doc.setDocumentParams(p);
}

} // namespace

class TestDocumentRoundTrip : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(loaded.objects().size(), doc.objects().size());
        for (std::size_t i = 0; i < doc.objects().size(); ++i) {
            const MarkObject* a = doc.objects().at(i).get();
            const MarkObject* b = loaded.objects().at(i).get();
            QCOMPARE(b->type(), a->type());
            QCOMPARE(b->id(), a->id());
            QCOMPARE(b->parentGroupId(), a->parentGroupId());
            QVERIFY2(b->worldBounds() == a->worldBounds(),
                     qPrintable(QStringLiteral("object %1 moved").arg(a->id())));
        }
        QCOMPARE(loaded.params(2).laser.power, 42.0);
        QCOMPARE(loaded.documentParams().endTcUs, 1500.0);

        // A second save of what was loaded writes the same bytes.
        QVERIFY2(loaded.saveToFile(second, &error), qPrintable(error));
        QCOMPARE(DocumentTest::readFile(second), DocumentTest::readFile(first));
    }
};

QTEST_MAIN(TestDocumentRoundTrip)
#include "tst_documentroundtrip.moc"
