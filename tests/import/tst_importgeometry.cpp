/*
 * Pins down the defaults of the import data types and the two helper functions that judge a model,
 * without reading a file or touching a document. Readers and importer meet in these structs, so a
 * changed default would alter what a field left unset means. The model tests build small
 * geometries by hand and ask whether they hold something to import and whether a child reference
 * finds its target. The last test checks that a copied model can be edited apart from its source.
 */
#include "import/importgeometry.h"

#include <QtTest>

class TestImportGeometry : public QObject
{
    Q_OBJECT
private slots:
    void defaultElementIsClosedPolyline()
    {
        const ImportGeometry::Element e;
        // The type is stored as a plain int, and QCOMPARE wants the same type on both sides, hence
        // the cast of the enum value.
        QCOMPARE(e.type, int(ImportGeometry::Element::Polyline));
        QVERIFY(e.closed);
        QVERIFY(!e.fromOpenLine);
        // An identity mirror leaves an element as it is, so a reader that knows no mirroring need
        // not set it.
        QVERIFY(e.mirror.isIdentity());
        QCOMPARE(e.polygonSides, 3);
        QCOMPARE(e.polygonInnerRatio, 0.5);
        QCOMPARE(e.layerIndex, 0);
        QVERIFY(e.localPath.isEmpty());
        QVERIFY(e.localBounds.isNull());
        QVERIFY(e.fills.isEmpty());
    }

    void defaultTextIsPlainTextWithoutOutline()
    {
        const ImportGeometry::TextElement t;
        QCOMPARE(t.barcodeSym, -1);
        QCOMPARE(t.height, 10.0);
        QCOMPARE(t.lineSpacing, -1.0);
        QCOMPARE(t.arcDiameter, 10.0);
        QCOMPARE(t.arcBaseAngle, 90.0);
        QCOMPARE(t.arcTotalAngle, 90.0);
        QCOMPARE(t.scaleX, 1.0);
        QCOMPARE(t.scaleY, 1.0);
        // The outline is a start and a count. A start of -1 cannot be mistaken for the first
        // entry, as 0 could, and a count of 0 makes the range empty.
        QCOMPARE(t.outlineFirst, -1);
        QCOMPARE(t.outlineCount, 0);
        QCOMPARE(t.containerGroup, -1);
        QVERIFY(!t.hasFallbackOutline);
        QVERIFY(t.fallbackOutline.closed);
    }

    void defaultControlIsZeroDelayWithHighLevel()
    {
        const ImportGeometry::ControlObject c;
        QCOMPARE(c.kind, int(ImportGeometry::ControlObject::Delay));
        QCOMPARE(c.delayMs, quint32(0));
        QVERIFY(c.level);
    }

    // Both result types start as not ok, so a result that is returned before anything was filled
    // in reads as a failure.
    void defaultOptionsAndResults()
    {
        const ImportOptions o;
        QCOMPARE(o.mode, ImportOptions::OneObject);
        QVERIFY(o.circleAsEllipse);
        QVERIFY(!o.mapLayerToLayer);
        const ImageImportOptions io;
        QCOMPARE(io.targetWidth, 0.0);
        QCOMPARE(io.maxWidth, 0.0);
        const GeometryImporter::ParseResult p;
        QVERIFY(!p.ok);
        QCOMPARE(p.endTcUs, 0.0);
        const ReaderResult r;
        QVERIFY(!r.ok);
        QVERIFY(r.error.isEmpty());
        QVERIFY(!hasImportableContent(r.geometry));
    }

    // Groups, nested texts and root child references alone give nothing to import. A path,
    // element, text, control or image is enough by itself.
    void importableContent_data()
    {
        QTest::addColumn<ImportGeometry>("model");
        QTest::addColumn<bool>("importable");
        ImportGeometry g;
        QTest::newRow("empty") << g << false;
        g.groups.append(ImportGeometry::GroupElement());
        QTest::newRow("groups only") << g << false;
        // The model is emptied between rows so that each row holds one kind of content. Without
        // this an earlier entry would decide the later answers.
        g = {};
        g.nestedTexts.append(ImportGeometry::NestedText());
        QTest::newRow("nested texts only") << g << false;
        g = {};
        g.rootChildren.append(ImportGeometry::ChildRef());
        QTest::newRow("root children only") << g << false;
        g = {};
        g.combinedPath.addRect(0, 0, 1, 1);
        QTest::newRow("combined path") << g << true;
        g = {};
        // This element has an empty path and still counts: the check asks whether the list has
        // entries, not whether they draw anything.
        g.elements.append(ImportGeometry::Element());
        QTest::newRow("element") << g << true;
        g = {};
        g.texts.append(ImportGeometry::TextElement());
        QTest::newRow("text") << g << true;
        g = {};
        g.controls.append(ImportGeometry::ControlObject());
        QTest::newRow("control") << g << true;
        g = {};
        g.images.append(ImportGeometry::ImageElement());
        QTest::newRow("image") << g << true;
    }
    void importableContent()
    {
        QFETCH(ImportGeometry, model);
        QFETCH(bool, importable);
        QCOMPARE(hasImportableContent(model), importable);
    }

    // Kinds 0 and 1 look for a matching srcId, while the group, image and control rows treat ref
    // as a list index. So element 7 resolves in a list of one entry, and group 1 does not.
    void childRefs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ref");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("element srcId present") << 0 << 7 << true;
        QTest::newRow("element srcId absent") << 0 << 8 << false;
        QTest::newRow("text srcId present") << 1 << 9 << true;
        QTest::newRow("group in range") << 2 << 0 << true;
        QTest::newRow("group out of range") << 2 << 1 << false;
        QTest::newRow("image negative") << 3 << -1 << false;
        // The model built below has no controls, so even index 0 is out of range.
        QTest::newRow("control out of range") << 4 << 0 << false;
        QTest::newRow("unknown kind") << 5 << 0 << false;
    }
    void childRefs()
    {
        QFETCH(int, kind);
        QFETCH(int, ref);
        QFETCH(bool, resolves);
        ImportGeometry g;
        ImportGeometry::Element e;
        e.srcId = 7;
        g.elements.append(e);
        ImportGeometry::TextElement t;
        t.srcId = 9;
        g.texts.append(t);
        g.groups.append(ImportGeometry::GroupElement());
        g.images.append(ImportGeometry::ImageElement());
        QCOMPARE(childRefResolves(g, {kind, ref}), resolves);
    }

    void copyIsIndependent()
    {
        ImportGeometry a;
        a.elements.append(ImportGeometry::Element());
        a.format = QStringLiteral("PLT");
        ImportGeometry b = a;
        // Writing through b must detach its list from a's, or the change would show up in both
        // models.
        b.elements[0].layerIndex = 4;
        b.fillCount = 2;
        QCOMPARE(a.elements.at(0).layerIndex, 0);
        QCOMPARE(a.fillCount, 0);
        QCOMPARE(b.format, QStringLiteral("PLT"));
    }
};

QTEST_GUILESS_MAIN(TestImportGeometry)
#include "tst_importgeometry.moc"
