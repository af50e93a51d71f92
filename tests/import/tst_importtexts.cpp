/*
 * Checks how texts and barcodes of an import model become MarkText and MarkBarcode objects, and
 * how the contours that duplicate them are cleaned away. Some tests call the functions of
 * GeometryImporterDetail directly with hand-made plans and elements; the others run
 * importToDocument and look at the created objects, the warning and the undo stack. The helpers
 * build texts, barcodes, lines and plans with known sizes, so the expected positions can be worked
 * out by hand. Many expectations depend on DejaVu Sans being installed, and on the invented
 * families not being there. Fallbacks get much of the attention: fonts that are missing, codes
 * that cannot be made, boxes without a size.
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "fonts/fontpaths.h"
#include "fonts/nuvfont.h"
#include "importertesthelpers.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QDir>
#include <QFile>
#include <QUndoStack>
#include <QtTest>

#include <cmath>

// Lets a QTest column carry a list of elements, as unlinkedTextCover does. It has to stand at
// global scope, ahead of that use.
Q_DECLARE_METATYPE(ImportGeometry::Element)

using namespace ImporterTest;
using GeometryImporterDetail::TextPlan;
using TextElement = ImportGeometry::TextElement;

namespace {

// %1 takes the missing families, each named once and in the order in which they first appear.
const QString kMissingNotice = QStringLiteral("字体未安装，已保留可编辑文字（安装字体后重新导入可恢复）：%1");
const QString kBarcodeNotice =
    QStringLiteral("条码/二维码无法重新生成，已按 EZD 源轮廓路径兜底显示（对象保留为可编辑条码/文字）");

// The default family is an installed one, so a test has to ask for a missing font on purpose.
TextElement textElement(const QString& text, const QString& family = QStringLiteral("DejaVu Sans"))
{
    TextElement t;
    t.text = text;
    t.fontFamily = family;
    t.height = 5;
    t.center = QPointF(20, 10);
    return t;
}

TextElement barcodeElement(int symbology, const QString& data, const QRectF& box)
{
    TextElement t;
    t.text = data;
    t.barcodeSym = symbology;
    t.symbolBounds = box;
    // Set even for a box of zero size, so that the importer's handling of empty boxes is reached.
    // The box, not the caller, decides the centre unless a test overwrites it.
    t.hasSymbolBounds = true;
    t.center = box.center();
    return t;
}

ImportGeometry textModel(const QList<TextElement>& texts, const QList<Element>& elements = {})
{
    ImportGeometry g = modelOf(elements);
    g.texts = texts;
    return g;
}

// Follows the order of objectIds. Callers check r.ok first, because several of them take first()
// of the list.
QList<MarkObject*> created(const MarkDocument& doc, const GeometryImporter::Result& r)
{
    QList<MarkObject*> out;
    for (const quint64 id : r.objectIds)
        out.append(doc.findById(id));
    return out;
}

// Objects of another type are passed over, so the size of the result counts the created objects of
// type T.
template <typename T>
QList<T*> createdOf(const MarkDocument& doc, const GeometryImporter::Result& r)
{
    QList<T*> out;
    for (MarkObject* o : created(doc, r)) {
        if (auto* t = dynamic_cast<T*>(o))
            out.append(t);
    }
    return out;
}

// An element's path is kept relative to its centre. A line from (1, 5) to (9, 5) gets centre (5,
// 5) and a path from (-4, 0) to (4, 0), whose bounds have no height.
Element openLine(QPointF a, QPointF b, int srcId = 0)
{
    Element e;
    e.srcId = srcId;
    e.closed = false;
    const QPointF c = (a + b) / 2;
    QPainterPath p(a - c);
    p.lineTo(b - c);
    e.localPath = p;
    e.localBounds = p.boundingRect();
    e.center = c;
    return e;
}

// With the defaults -1 and 0 the text has no linked run of outline elements, and only its box can
// claim contours.
TextPlan placedPlan(const QRectF& bounds, int outlineFirst = -1, int outlineCount = 0)
{
    TextPlan plan;
    plan.hasBounds = true;
    plan.bounds = bounds;
    plan.element.outlineFirst = outlineFirst;
    plan.element.outlineCount = outlineCount;
    return plan;
}

// Moves the local bounds back by the centre, so expectations can be written in scene coordinates.
QList<QRectF> sceneRects(const ImportGeometry& g)
{
    QList<QRectF> out;
    for (const Element& e : g.elements)
        out.append(e.localBounds.translated(e.center));
    return out;
}

bool fuzzy(double a, double b, double tol = 1e-6)
{
    // The tolerance is absolute, and a NaN on either side gives false.
    return std::abs(a - b) < tol;
}

// Height of a capital H of the text's font at scale 1.
double measuredH(const QString& family)
{
    MarkText text;
    QFont font(family);
    // Pixel size 5 as in sizingFactors; a different size there would make this measure useless.
    font.setPixelSize(5);
    text.setFontSpec(FontSpec::makeSystem(font));
    text.setText(QStringLiteral("H"));
    return text.worldPath().boundingRect().height();
}

} // namespace

class TestImportTexts : public QObject
{
    Q_OBJECT
private slots:
    // ---- helpers --------------------------------------------------------------------------

    void groupsAreRebuiltDeepestFirst()
    {
        QList<Element> elements;
        ImportGeometry g;
        for (int i = 0; i < 4; ++i)
            elements.append(pathElement(QRectF(i * 10, 0, 5, 5), i + 1));
        g = modelOf(elements);
        // Depths are 0, 1, 2, 1. The deepest group, g2, is made first; of the two at depth 1 the
        // higher index goes first, so g3 comes before g1.
        const int parents[] = {-1, 0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            ImportGeometry::GroupElement group;
            group.name = QStringLiteral("g%1").arg(i);
            group.parent = parents[i];
            group.childSrcIds = {i + 1};
            g.groups.append(group);
        }
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QUndoStack* stack = doc.executor()->undoStack();
        QStringList pushed;
        // Starts at 1 because step 0 is the import of the shapes.
        for (int i = 1; i < stack->count(); ++i)
            pushed << stack->text(i);
        QCOMPARE(pushed, (QStringList{"g2", "g3", "g1", "g0"}));
    }

    void groupDepth_data()
    {
        QTest::addColumn<QList<int>>("parents");
        QTest::addColumn<QList<int>>("depths");
        QTest::newRow("chain") << QList<int>{-1, 0, 1, 0} << QList<int>{0, 1, 2, 1};
        // A group that is its own parent counts as a root.
        QTest::newRow("own parent") << QList<int>{0} << QList<int>{0};
        // Parent 5 does not exist, so group 0 is a root; group 1 names itself and is one too.
        QTest::newRow("beyond the list") << QList<int>{5, 1} << QList<int>{0, 0};
        // The walk stops on returning to the group it began with, after one step.
        QTest::newRow("naming each other") << QList<int>{1, 0} << QList<int>{1, 1};
        // From group 0 the walk enters the loop between 1 and 2 and does not come back to 0, so
        // the limit of 64 ends it. Groups 1 and 2 return to themselves after one step.
        QTest::newRow("loop elsewhere") << QList<int>{1, 2, 1} << QList<int>{64, 1, 1};
    }
    void groupDepth()
    {
        QFETCH(QList<int>, parents);
        QFETCH(QList<int>, depths);
        QList<ImportGeometry::GroupElement> groups;
        for (const int p : parents) {
            ImportGeometry::GroupElement g;
            g.parent = p;
            groups.append(g);
        }
        QList<int> got;
        for (int i = 0; i < groups.size(); ++i)
            got.append(GeometryImporterDetail::groupDepth(groups, i));
        QCOMPARE(got, depths);
    }

    // The mode selects which of the two source values is used: 1 takes textSpacing, 1.5, and 0
    // takes charSpacing, 0.2. Both are set in either row, so a mix-up would show.
    void textLayoutSpacing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("spacing");
        QTest::newRow("by bounds") << 1 << 1.5;
        QTest::newRow("by advance") << 0 << 0.2;
    }
    void textLayoutSpacing()
    {
        QFETCH(int, mode);
        QFETCH(double, spacing);
        TextElement t = textElement(QStringLiteral("A"));
        t.charSpacingMode = mode;
        t.charSpacing = 0.2;
        t.textSpacing = 1.5;
        MarkText text;
        GeometryImporterDetail::applyEzCadTextLayout(text, t);
        QCOMPARE(text.charSpacing(), spacing);
        QCOMPARE(int(text.charSpacingMode()), mode);
        QVERIFY(!text.strictBaselineAlign());
    }

    void textLayoutAspect_data()
    {
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<double>("aspect");
        QTest::newRow("2 by 1") << 1.0 << 2.0;
        // A zero scaleY cannot be divided by, so the aspect falls back to 1.
        QTest::newRow("flat") << 0.0 << 1.0;
    }
    void textLayoutAspect()
    {
        QFETCH(double, scaleY);
        QFETCH(double, aspect);
        TextElement t = textElement(QStringLiteral("A"));
        t.scaleX = 2;
        t.scaleY = scaleY;
        MarkText text;
        GeometryImporterDetail::applyEzCadTextLayout(text, t);
        QCOMPARE(text.charAngleAspect(), aspect);
    }

    void textLayoutMode()
    {
        TextElement t = textElement(QStringLiteral("A"));
        MarkText text;
        // Set beforehand to show that source mode 0 leaves the text's layout as it is and does not
        // reset it.
        text.setLayoutMode(MarkText::Vertical);
        t.layoutMode = 0;
        GeometryImporterDetail::applyEzCadTextLayout(text, t);
        QCOMPARE(int(text.layoutMode()), int(MarkText::Vertical));
        // Source mode 2 becomes Arc, and the arc values are carried over with it.
        t.layoutMode = 2;
        t.arcDiameter = 42;
        t.arcBaseAngle = 33;
        t.arcLimitAngle = true;
        t.arcTotalAngle = 120;
        GeometryImporterDetail::applyEzCadTextLayout(text, t);
        QCOMPARE(int(text.layoutMode()), int(MarkText::Arc));
        QCOMPARE(text.arcDiameter(), 42.0);
        QCOMPARE(text.arcBaseAngle(), 33.0);
        QVERIFY(text.arcLimitAngle());
        QCOMPARE(text.arcTotalAngle(), 120.0);
    }

    void fallbackLocalPath()
    {
        Element outline;
        outline.localPath.addRect(QRectF(0, 0, 1, 1));
        outline.center = QPointF(10, 5);
        MarkShape shape;
        shape.setPath(outline.localPath);
        shape.setPosition(QPointF(11, 6));
        // The outline's place is its centre (10, 5) plus the offset (1, 1), which is (11, 6). The
        // shape stands there too, so in its local coordinates the rectangle is back at (0, 0).
        const QPainterPath local = GeometryImporterDetail::fallbackLocalPath(&shape, outline, QPointF(1, 1));
        QCOMPARE(local.boundingRect(), QRectF(0, 0, 1, 1));
        // Without an object there is nothing to be local to, and the path stays in scene
        // coordinates.
        const QPainterPath world = GeometryImporterDetail::fallbackLocalPath(nullptr, outline, QPointF(1, 1));
        QCOMPARE(world.boundingRect(), QRectF(11, 6, 1, 1));
        // An element without a path gives an empty path even when there is an object.
        QVERIFY(GeometryImporterDetail::fallbackLocalPath(&shape, Element(), QPointF()).isEmpty());
    }

    // ---- texts -----------------------------------------------------------------------------

    void missingFontSubstitutedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("substitute");
        QTest::newRow("substituted") << true;
        QTest::newRow("kept out") << false;
    }
    void missingFontSubstitutedOnlyWhenAsked()
    {
        QFETCH(bool, substitute);
        // NoSuchFontA is used twice to show that the notice names it once. The extra contour
        // leaves something to import when every text is kept out.
        const ImportGeometry g = textModel({textElement(QStringLiteral("AB"), QStringLiteral("NoSuchFontA")),
                                            textElement(QStringLiteral("CD"), QStringLiteral("NoSuchFontB")),
                                            textElement(QStringLiteral("EF"), QStringLiteral("NoSuchFontA"))},
                                           {pathElement(QRectF(0, 0, 4, 4))});
        ImportOptions options = perElement();
        options.substituteMissingFont = substitute;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, options);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<MarkText*> texts = createdOf<MarkText>(doc, r);
        if (substitute) {
            QCOMPARE(texts.size(), 3);
            // The Windows families are absent here; the platform's own come next.
            QCOMPARE(texts.first()->fontSpec().font.family(), QStringLiteral("WenQuanYi Micro Hei"));
            QVERIFY(r.warning.isEmpty());
        } else {
            // None of the texts is created, although the import as a whole succeeds.
            QVERIFY(texts.isEmpty());
            QCOMPARE(r.warning, kMissingNotice.arg(QStringLiteral("NoSuchFontA、NoSuchFontB")));
        }
    }

    void missingFontWithOutlineIsNotSubstituted()
    {
        TextElement t = textElement(QStringLiteral("AB"), QStringLiteral("NoSuchFontA"));
        t.hasFallbackOutline = true;
        // Its centre is (34, 42), away from the text's own centre (20, 10), so the position shows
        // which of the two was used.
        t.fallbackOutline = pathElement(QRectF(30, 40, 8, 4));
        ImportOptions options = perElement();
        options.substituteMissingFont = true;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({t}), options);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<MarkText*> texts = createdOf<MarkText>(doc, r);
        QCOMPARE(texts.size(), 1);
        // With an outline at hand the text can show its true shape, so the missing family is kept
        // even though substitution is on.
        QCOMPARE(texts.first()->fontSpec().font.family(), QStringLiteral("NoSuchFontA"));
        QVERIFY(texts.first()->fallbackActive());
        QCOMPARE(texts.first()->position(), QPointF(34, 42));
        QCOMPARE(r.warning, kMissingNotice.arg(QStringLiteral("NoSuchFontA")));
    }

    void pixelSizeFromHeight_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("pixelSize");
        // The size is rounded to whole pixels, 2.5 giving 3, and does not go below 1, where 0.2
        // would otherwise round to 0.
        QTest::newRow("2.5") << 2.5 << 3;
        QTest::newRow("0.2") << 0.2 << 1;
    }
    void pixelSizeFromHeight()
    {
        QFETCH(double, height);
        QFETCH(int, pixelSize);
        TextElement t = textElement(QStringLiteral("AB"));
        t.height = height;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({t}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<MarkText*> texts = createdOf<MarkText>(doc, r);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->fontSpec().font.pixelSize(), pixelSize);
    }

    void sizingFactors_data()
    {
        QTest::addColumn<double>("verticalFactor"); // wanted of the H measure
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("charWidth");
        QTest::addColumn<double>("expectY");
        QTest::addColumn<int>("signX");
        QTest::newRow("in range") << 2.0 << 1.0 << 0.0 << 2.0 << 1;
        // A factor of 7 is taken as implausible, and the vertical scale stays at 1.
        QTest::newRow("7 out of range") << 7.0 << 1.0 << 0.0 << 1.0 << 1;
        // The width is fitted from charWidth, but the minus sign of scaleX has to survive the fit.
        QTest::newRow("mirrored x") << 1.0 << -1.0 << 3.0 << 1.0 << -1;
    }
    void sizingFactors()
    {
        QFETCH(double, verticalFactor);
        QFETCH(double, scaleX);
        QFETCH(double, charWidth);
        QFETCH(double, expectY);
        QFETCH(int, signX);
        TextElement t = textElement(QStringLiteral("HH"));
        t.scaleX = scaleX;
        t.charWidth = charWidth;
        // Chosen so that height × 0.695 / H gives the wanted factor. If H measured 3.5, a factor
        // of 2 would need a height of about 10.07.
        t.height = verticalFactor * measuredH(t.fontFamily) / 0.695;
        MarkText text;
        QFont font(t.fontFamily);
        font.setPixelSize(5);
        text.setFontSpec(FontSpec::makeSystem(font));
        text.setText(t.text);
        GeometryImporterDetail::applyEzCadTextSizing(text, t, QPointF(7, 9), false);
        // The scale is checked on both axes, and below that the drawn text must still be centred
        // on the given point (7, 9), mirrored or not.
        QVERIFY(fuzzy(text.scale().y(), expectY, 1e-6));
        QCOMPARE(text.scale().x() < 0 ? -1 : 1, signX);
        QVERIFY(text.keepAspect());
        QVERIFY(fuzzy(text.worldPath().boundingRect().center().x(), 7, 1e-6));
        QVERIFY(fuzzy(text.worldPath().boundingRect().center().y(), 9, 1e-6));
    }

    void zeroCharWidthKeepsTheSourceScale()
    {
        TextElement t = textElement(QStringLiteral("HH"));
        t.scaleX = 1.3;
        // Zero means no width is known, so scaleX is used as it stands and no fit takes place.
        t.charWidth = 0;
        MarkText text;
        text.setText(t.text);
        GeometryImporterDetail::applyEzCadTextSizing(text, t, QPointF(), false);
        QVERIFY(fuzzy(text.scale().x(), 1.3));
    }

    // A w by h box turned by 45° has bounds of (w + h)/√2 on both sides, so w and h cannot be
    // worked out from them. The fit is left out there.
    void creationFitSkippedNearFortyFive_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("fitted");
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("45") << 45.0 << false;
    }
    void creationFitSkippedNearFortyFive()
    {
        QFETCH(double, rotation);
        QFETCH(bool, fitted);
        TextElement t = textElement(QStringLiteral("ABC"));
        t.rotationDeg = rotation;
        // 40 by 20, a shape the plain text would not have by itself, so hitting it shows that the
        // fit took place.
        t.outlineBounds = QRectF(0, 0, 40, 20);
        t.hasOutlineBounds = true;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({t}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<MarkText*> texts = createdOf<MarkText>(doc, r);
        QCOMPARE(texts.size(), 1);
        const QRectF b = texts.first()->worldPath().boundingRect();
        // Tolerance 0.1 mm. The 45° row expects this to be false, meaning the text keeps its own
        // size.
        const bool onTarget = fuzzy(b.width(), 40, 0.1) && fuzzy(b.height(), 20, 0.1) && fuzzy(b.center().x(), 20, 0.1);
        QCOMPARE(onTarget, fitted);
    }

    void textNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Without a name of its own the object is called after the first 8 characters of the ten
        // in the text.
        QTest::newRow("from the text") << QString() << QStringLiteral("ABCDEFGH");
        QTest::newRow("own name") << QStringLiteral("Serial") << QStringLiteral("Serial");
    }
    void textNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TextElement t = textElement(QStringLiteral("ABCDEFGHIJ"));
        t.name = name;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({t}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(created(doc, r).first()->name(), expected);
    }

    void mirrorGoesToTextsAndBarcodes()
    {
        // Flips x only. It must arrive unchanged as the extra transform, for a text and for a
        // barcode alike.
        const QTransform mirror(-1, 0, 0, 1, 0, 0);
        TextElement t = textElement(QStringLiteral("AB"));
        t.mirror = mirror;
        TextElement b = barcodeElement(58, QStringLiteral("HELLO"), QRectF(0, 0, 20, 20));
        b.mirror = mirror;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({t, b}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectIds.size(), 2);
        for (MarkObject* o : created(doc, r))
            QCOMPARE(o->extraTransform(), mirror);
    }

    void libraryFontThatDoesNotLoad()
    {
        // The font file has to exist while the library is scanned and be gone when the import
        // loads it. That order produces a family that is known but cannot be loaded.
        const QString dir = FontPaths::libraryDir();
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/x.stf");
        // Holds a single glyph, U+0041, the letter A that is imported below.
        TestFiles::writeFile(path, R"({"U+0041": [[[0, 0], [1, 1]]]})");
        NuvFontCache::scanAndRegister();
        QVERIFY(!GeometryImporterDetail::nuvFontPathForFamily(QStringLiteral("x")).isEmpty());
        QFile::remove(path); // registered, then gone before the import
        // If the lookup no longer finds the removed file, the case cannot be set up, and the test
        // is skipped instead of failed.
        if (GeometryImporterDetail::nuvFontPathForFamily(QStringLiteral("x")).isEmpty())
            QSKIP("the font library forgets a removed file at once");
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(
            &doc, textModel({textElement(QStringLiteral("A"), QStringLiteral("x"))}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.warning, QStringLiteral("字库加载失败，已使用默认字体：x.stf"));
        const QList<MarkText*> texts = createdOf<MarkText>(doc, r);
        QCOMPARE(texts.size(), 1);
        // The text is still created, with a system font in place of the library one.
        QCOMPARE(texts.first()->fontSpec().kind, FontSpec::kSystem);
    }

    // ---- barcodes --------------------------------------------------------------------------

    void qrCodeFillsItsBox()
    {
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(
            &doc, textModel({barcodeElement(58, QStringLiteral("HELLO"), QRectF(10, 10, 20, 20))}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<MarkBarcode*> codes = createdOf<MarkBarcode>(doc, r);
        QCOMPARE(codes.size(), 1);
        MarkBarcode* code = codes.first();
        // The long side comes from the box, 20, and local bounds times scale must fill the same 20
        // both ways. The position is the box's centre, (10 + 10, 10 + 10).
        QCOMPARE(code->longSideMM(), 20.0);
        const QRectF lb = code->localBounds();
        QVERIFY(fuzzy(lb.width() * code->scale().x(), 20, 1e-9));
        QVERIFY(fuzzy(lb.height() * code->scale().y(), 20, 1e-9));
        QCOMPARE(code->position(), QPointF(20, 20));
        QCOMPARE(code->symbology(), 58);
        QVERIFY(!code->showHrt());
        QVERIFY(!code->isBitmap());
    }

    void rotatedSymbolBodyIsSolved()
    {
        // A 10 mm square turned by 30° fills a box of 10·(cos + sin) a side.
        const double side = 10 * (std::cos(M_PI / 6) + std::sin(M_PI / 6));
        // The side is about 13.66, the upright bounds of the turned symbol. The importer has to
        // divide by cos 30° + sin 30°, about 1.366, to get back to 10.
        TextElement b = barcodeElement(58, QStringLiteral("HELLO"), QRectF(0, 0, side, side));
        b.rotationDeg = 30;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({b}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        MarkBarcode* code = createdOf<MarkBarcode>(doc, r).first();
        const QRectF lb = code->localBounds();
        QVERIFY(fuzzy(lb.width() * code->scale().x(), 10, 1e-9));
        QVERIFY(fuzzy(lb.height() * code->scale().y(), 10, 1e-9));
        QCOMPARE(code->rotation(), 30.0);
    }

    void barcodeSizes_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("barHeight");  // 0: a two-dimensional symbol
        QTest::addColumn<double>("totalWidth"); // 0: not fixed
        QTest::addColumn<double>("longSide");
        // A linear code takes its bar height and fixed total width from the box.
        QTest::newRow("Code 128") << 20 << QRectF(0, 0, 40, 12) << 5.0 << 12.0 << 40.0 << 0.0;
        // The box has no height and the text height is 0.5, so the bars get the least height of 1.
        QTest::newRow("flat box") << 20 << QRectF(0, 0, 40, 0) << 0.5 << 1.0 << 40.0 << 0.0;
        // Stacked code: no fixed width, and the longer side of the box, 30, sets the size.
        QTest::newRow("MicroPDF417") << 84 << QRectF(0, 0, 30, 10) << 5.0 << 0.0 << 0.0 << 30.0;
        // No box size and a text height of 0.4 end at the least long side of 1.
        QTest::newRow("QR without box") << 58 << QRectF(5, 5, 0, 0) << 0.4 << 0.0 << 0.0 << 1.0;
    }
    void barcodeSizes()
    {
        QFETCH(int, symbology);
        QFETCH(QRectF, box);
        QFETCH(double, height);
        QFETCH(double, barHeight);
        QFETCH(double, totalWidth);
        QFETCH(double, longSide);
        TextElement b = barcodeElement(symbology, QStringLiteral("12345"), box);
        b.height = height;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({b}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        MarkBarcode* code = createdOf<MarkBarcode>(doc, r).first();
        if (barHeight > 0)
            QCOMPARE(code->barHeightMM(), barHeight);
        QCOMPARE(code->oneDFixedWidth(), totalWidth > 0);
        if (totalWidth > 0)
            QCOMPARE(code->oneDTotalWidthMM(), totalWidth);
        // A 0 in this column means the long side is not checked for that row.
        if (longSide > 0)
            QCOMPARE(code->longSideMM(), longSide);
    }

    void emptyBoxPlacesAtTheCentre()
    {
        TextElement b = barcodeElement(58, QStringLiteral("HELLO"), QRectF(5, 5, 0, 0));
        // Moved away from the box at (5, 5), so the result shows that the element's centre is used
        // and not the empty box.
        b.center = QPointF(30, 40);
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, textModel({b}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(created(doc, r).first()->position(), QPointF(30, 40));
    }

    void undecodableBarcodeFallsBackToItsOutline_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unnamed") << QString() << QStringLiteral("ABCDEFGH");
        QTest::newRow("named") << QStringLiteral("Lot") << QStringLiteral("Lot");
    }
    void undecodableBarcodeFallsBackToItsOutline()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // EAN-13 takes digits only.
        TextElement b = barcodeElement(13, QStringLiteral("ABCDEFGHIJ"), QRectF(0, 0, 30, 10));
        b.name = name;
        b.rotationDeg = 20;
        b.srcId = 9;
        b.hasFallbackOutline = true;
        b.fallbackOutline = pathElement(QRectF(50, 60, 30, 10));
        // Names the contour that is the barcode's own drawing, which must not also be imported as
        // a separate shape.
        b.fallbackSrcIds = {7};
        // Makes sure that this data really gives no symbol for this type; otherwise the fallback
        // below would not be tested at all.
        MarkBarcode probe;
        probe.setBarcodeParams(b.text, b.barcodeSym, 2, false, false);
        QVERIFY(probe.localPath().isEmpty());
        const ImportGeometry g = textModel({b}, {pathElement(QRectF(0, 0, 4, 4), 7), pathElement(QRectF(90, 0, 4, 4), 8)});
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.warning, kBarcodeNotice);
        const QList<MarkBarcode*> codes = createdOf<MarkBarcode>(doc, r);
        QCOMPARE(codes.size(), 1);
        QVERIFY(codes.first()->fallbackActive());
        // The outline is already drawn in its final place, so the source's 20° must not be applied
        // on top of it. Its centre (65, 65) becomes the position.
        QCOMPARE(codes.first()->rotation(), 0.0);
        QCOMPARE(codes.first()->position(), QPointF(65, 65));
        QCOMPARE(codes.first()->name(), expected);
        QCOMPARE(createdOf<MarkShape>(doc, r).size(), 1); // the source contour 7 went
    }

    // ---- clean-up --------------------------------------------------------------------------

    void textBoxTakesItsOutlineAndWhatLiesInIt()
    {
        // The first seven contours are the text's linked outline, elements 0 to 6, and go whatever
        // their place. The others are judged by the box alone.
        QList<Element> elements;
        for (int i = 0; i < 7; ++i)
            elements.append(pathElement(QRectF(i * 1.4, 1, 1, 3)));
        elements.append(pathElement(QRectF(-0.3, 0.5, 0.2, 4)));  // 4 mm tall, 0.3 mm left
        // Reaches from y -1 to 6 while the grown box covers -0.5 to 5.5, so 6 of its 7 mm lie
        // inside, about 86 %, and it stays.
        elements.append(pathElement(QRectF(-0.3, -1, 0.2, 7)));   // 7 mm tall
        elements.append(pathElement(QRectF(30, 0, 2, 2)));        // elsewhere
        ImportGeometry work = modelOf(elements);
        // Copied before the call, because the clean-up changes work.
        const ImportGeometry source = work;
        QStringList warnings;
        GeometryImporterDetail::cleanUpElements(work, source, {placedPlan(QRectF(0, 0, 10, 5), 0, 7)}, perElement(),
                                                warnings);
        QCOMPARE(sceneRects(work), (QList<QRectF>{QRectF(-0.3, -1, 0.2, 7), QRectF(30, 0, 2, 2)}));
        // The combined path must be rebuilt from what is left: x from -0.3 to 32, y from -1 to 6.
        QCOMPARE(work.combinedPath.boundingRect(), QRectF(-0.3, -1, 32.3, 7));
        // Counts just the contour removed for its position, not the seven linked ones.
        QCOMPARE(warnings, QStringList{QStringLiteral("文字位置上的 1 个图元已作为文字轮廓移除")});
    }

    void unlinkedTextCover_data()
    {
        QTest::addColumn<QList<Element>>("elements");
        QTest::addColumn<int>("kept");
        // Box (0, 0, 10, 5) grown by 0.5: right edge at 10.5.
        QTest::newRow("90 % covered") << QList<Element>{pathElement(QRectF(9.5, 0, 1.0 / 0.9, 1))} << 0;
        // Spans 10 to 11 with 0.5 inside, so it stays.
        QTest::newRow("half covered") << QList<Element>{pathElement(QRectF(10, 0, 1, 1))} << 1;
        // Each sub-path lies in a different text's box. They are judged one by one, so the element
        // goes although no single box holds it.
        Element twoParts;
        twoParts.localPath.addRect(QRectF(1, 1, 2, 2));
        twoParts.localPath.addRect(QRectF(31, 1, 2, 2));
        twoParts.localBounds = twoParts.localPath.boundingRect();
        QTest::newRow("sub-paths in two boxes") << QList<Element>{twoParts} << 0;
        // One rectangle from x 1 to 33. The gap between the grown boxes, 10.5 to 29.5, leaves 19
        // of its 32 mm uncovered, so it stays.
        Element onePart;
        onePart.localPath.addRect(QRectF(1, 1, 32, 2));
        onePart.localBounds = onePart.localPath.boundingRect();
        QTest::newRow("one polygon across both") << QList<Element>{onePart} << 1;
    }
    void unlinkedTextCover()
    {
        QFETCH(QList<Element>, elements);
        QFETCH(int, kept);
        ImportGeometry work = modelOf(elements);
        QStringList warnings;
        GeometryImporterDetail::cleanUpElements(
            work, work, {placedPlan(QRectF(0, 0, 10, 5)), placedPlan(QRectF(30, 0, 10, 5))}, perElement(), warnings);
        QCOMPARE(work.elements.size(), kept);
        // A warning appears only when something was removed.
        QCOMPARE(warnings.size(), kept == 0 ? 1 : 0);
    }

    void fallbackContoursGo_data()
    {
        QTest::addColumn<int>("barcodeSym");
        QTest::addColumn<bool>("notice");
        QTest::newRow("barcode") << 58 << true;
        QTest::newRow("text") << -1 << false;
    }
    void fallbackContoursGo()
    {
        QFETCH(int, barcodeSym);
        QFETCH(bool, notice);
        TextPlan plan;
        plan.hasBounds = true;
        plan.useFallback = true;
        plan.barcodeSym = barcodeSym;
        // The 0 stands for no source id. It must not match the element whose srcId is 0 as well,
        // which therefore stays.
        plan.element.fallbackSrcIds = {5, 0};
        // Contours of nested fills go together with the fallback ones, so 5 and 6 are removed.
        plan.element.nestedFillSrcIds = {6};
        ImportGeometry work = modelOf({pathElement(QRectF(0, 0, 1, 1), 5), pathElement(QRectF(2, 0, 1, 1), 0),
                                       pathElement(QRectF(4, 0, 1, 1), 6), pathElement(QRectF(6, 0, 1, 1), 7)});
        QStringList warnings;
        ImportOptions options;
        GeometryImporterDetail::cleanUpElements(work, work, {plan}, options, warnings);
        QCOMPARE(sceneRects(work), (QList<QRectF>{QRectF(2, 0, 1, 1), QRectF(6, 0, 1, 1)}));
        QCOMPARE(work.combinedPath.boundingRect(), QRectF(2, 0, 5, 1));
        // The contours go in both rows, but the notice is about barcodes and is not given for a
        // plain text.
        QCOMPARE(warnings, notice ? QStringList{kBarcodeNotice} : QStringList());
    }

    void fillLineFilter_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::addColumn<bool>("fromOpenLine");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("keepEnv");
        QTest::addColumn<int>("kept");
        // Three elements go in: a square, a line inside it and a line beside it. Of these, only
        // the inner line looks like hatching.
        QTest::newRow("hatch line dropped") << true << false << false << false << 2;
        // A line marked fromOpenLine was drawn as such and is kept even inside a closed contour.
        QTest::newRow("drawn open line stays") << true << true << false << false << 3;
        QTest::newRow("model with a text") << true << false << true << false << 3;
        QTest::newRow("switched off") << false << false << false << false << 3;
        QTest::newRow("EZD_KEEP_FILL_LINES") << true << false << false << true << 3;
    }
    void fillLineFilter()
    {
        QFETCH(bool, filter);
        QFETCH(bool, fromOpenLine);
        QFETCH(bool, withText);
        QFETCH(bool, keepEnv);
        QFETCH(int, kept);
        // Declared outside the if so that the variable stays set during the clean-up call.
        std::unique_ptr<EnvScope> env;
        if (keepEnv)
            env = std::make_unique<EnvScope>("EZD_KEEP_FILL_LINES");
        // Runs from (1, 5) to (9, 5), wholly inside the 10 by 10 square; the other line, from x 20
        // to 30, lies outside.
        Element inside = openLine(QPointF(1, 5), QPointF(9, 5));
        inside.fromOpenLine = fromOpenLine;
        ImportGeometry work = modelOf({pathElement(QRectF(0, 0, 10, 10)), inside,
                                       openLine(QPointF(20, 5), QPointF(30, 5))});
        ImportGeometry source = work;
        // The text is added to source and not to work, so the filter has to look at the source
        // model to find it.
        if (withText)
            source.texts.append(TextElement());
        ImportOptions options;
        options.filterFillLines = filter;
        QStringList warnings;
        GeometryImporterDetail::cleanUpElements(work, source, {}, options, warnings);
        QCOMPARE(work.elements.size(), kept);
    }

    void closedOnlyLeavesNothingOfOpenLines()
    {
        // With this variable set, open contours are left out. Both elements are open, so nothing
        // remains and the import must fail with an error instead of succeeding empty.
        const EnvScope env("EZD_CLOSED_ONLY");
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(
            &doc, modelOf({openLine(QPointF(0, 0), QPointF(5, 5)), openLine(QPointF(0, 5), QPointF(5, 0))}),
            perElement());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("无可导入的图元"));
        QVERIFY(doc.objects().empty());
    }

    void textOnlyModelIsImported()
    {
        MarkDocument doc;
        // A model without elements is not an empty import as long as it has a text; compare the
        // failing case above.
        const GeometryImporter::Result r = GeometryImporter::importToDocument(
            &doc, textModel({textElement(QStringLiteral("AB"))}), perElement());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectCount, 1);
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
    }
};

// Texts need fonts, so a GUI application is created for the run.
QTEST_MAIN(TestImportTexts)
#include "tst_importtexts.moc"
