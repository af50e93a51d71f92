/*
 * Imports the same four elements twice in one process, first as separate objects and then as one,
 * and checks the names they get. Numbering runs on from the first import to the second, so the
 * order of the two calls matters.
 */
#include "import/geometryimporter.h"

#include "document/markdocument.h"
#include "importertesthelpers.h"

#include <QtTest>

using namespace ImporterTest;

// The automatic shape names count once per process, so this test runs alone
// in its own.
class TestImportAutoNames : public QObject
{
    Q_OBJECT
private slots:
    void namesCountAcrossImports()
    {
        Element empty;
        empty.type = Element::Rect;
        Element named = pathElement(QRectF(20, 0, 4, 4));
        named.type = Element::Ellipse;
        named.name = QStringLiteral("logo");
        const ImportGeometry g =
            modelOf({empty, rectElement(QPointF(0, 0), 20, 10), pathElement(QRectF(30, 0, 2, 2)), named});
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        // The element without a path gives no object and uses up no number.
        QCOMPARE(r.objectIds.size(), 3);
        QCOMPARE(doc.findById(r.objectIds.at(0))->name(), QStringLiteral("矩形1"));
        // Rectangles and other shapes share one counter: the rectangle took 1, so this path gets
        // 2.
        QCOMPARE(doc.findById(r.objectIds.at(1))->name(), QStringLiteral("图形2"));
        QCOMPARE(doc.findById(r.objectIds.at(2))->name(), QStringLiteral("logo"));

        ImportOptions one = perElement();
        one.mode = ImportOptions::OneObject;
        const GeometryImporter::Result again = GeometryImporter::importToDocument(&doc, g, one);
        QVERIFY(again.ok);
        // The element named "logo" took no number, so the merged object gets 3.
        QCOMPARE(doc.findById(again.objectIds.first())->name(), QStringLiteral("图形3"));
    }
};

QTEST_GUILESS_MAIN(TestImportAutoNames)
#include "tst_importautonames.moc"
