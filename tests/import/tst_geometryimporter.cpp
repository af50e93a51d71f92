/*
 * Checks the importer from file name to finished document. Parse tests write small files into a
 * temporary directory and look at the format, error and end delay that come back. Grouping tests
 * hand-build a model and pass it to buildGroups for each import mode. The remaining tests run
 * importToDocument on such a model and look the created objects up again through the ids in its
 * result, in the order of those ids. Test data rows live in the slot of the same name ending in
 * _data, and documents are created afresh inside each test that needs one.
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"
#include "import/ezd/ezdtestwriter.h"
#include "importertesthelpers.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktimer.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Lets a list of fills travel through a QVariant, which fillRule needs because it uses one as a
// test data column.
Q_DECLARE_METATYPE(QList<FillParams>)

using namespace ImporterTest;
using GeometryImporterDetail::buildGroups;

namespace {

// Turns the i-th created id into its object. An index past the end gives null instead of tripping
// the assertion in at(), so a test that got too few objects can fail on its own check.
MarkObject* objectAt(const MarkDocument& doc, const GeometryImporter::Result& r, int i)
{
    return i < r.objectIds.size() ? doc.findById(r.objectIds.at(i)) : nullptr;
}

// Null stands for two cases, no object at that index and an object that is no MarkShape, so one
// QVERIFY on the result covers both.
MarkShape* shapeAt(const MarkDocument& doc, const GeometryImporter::Result& r, int i)
{
    return dynamic_cast<MarkShape*>(objectAt(doc, r, i));
}

// Sets four fields and leaves the rest at their defaults. The angle is the same for every fill
// made here, so rows differ just in type, spacing and outline.
FillParams fill(int type, double spacing, bool drawOutline)
{
    FillParams f;
    f.type = type;
    f.spacing = spacing;
    f.drawOutline = drawOutline;
    f.angle = 30;
    return f;
}

// Compares each axis on its own with an absolute limit of 1e-9, tighter than the 1e-6 of the
// rectangle version below.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// Compares the four edges rather than position and size, so an error in the width shows up at the
// right edge. Callers may widen the limit, as circleAsEllipse does for curved outlines.
bool near(const QRectF& a, const QRectF& b, double tol = 1e-6)
{
    return std::abs(a.left() - b.left()) < tol && std::abs(a.top() - b.top()) < tol
        && std::abs(a.right() - b.right()) < tol && std::abs(a.bottom() - b.bottom()) < tol;
}

// Splits a log into lines so that the size of the list is the number of lines written: "a\nb\n"
// gives two entries, not three.
QStringList logLines(const QString& path)
{
    QString text = QString::fromUtf8(TestFiles::readFile(path));
    // Without this the final line break would add an empty last entry and the exact line counts in
    // the callers would be one too high.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string yields one empty entry, so an empty log is turned into an empty
    // list by hand.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

// QtTest calls the private slots one by one. A slot ending in _data is not a test itself; it fills
// the table whose rows its namesake reads with QFETCH, so column names and types must agree
// between the two.
class TestGeometryImporter : public QObject
{
    Q_OBJECT
private slots:
    // ---- format detection and parsing ------------------------------------------------

    void detectFormatBySuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("format");
        // Suffixes are matched without regard to case, and the upper and mixed case rows below
        // hold that down for other formats too.
        QTest::newRow("Logo.PLT") << "Logo.PLT" << "PLT";
        QTest::newRow("part.HPGL") << "dir/part.HPGL" << "PLT";
        QTest::newRow("hgl") << "a.hgl" << "PLT";
        // Just the part after the last dot counts; "b.dxf" would match nothing.
        QTest::newRow("a.b.dxf") << "a.b.dxf" << "DXF";
        QTest::newRow("dwg") << "drawing.dwg" << "DWG";
        QTest::newRow("svg") << "/tmp/x.Svg" << "SVG";
        // The numbered suffixes need their digits: g1, g12, gm1 and GM15 are artwork, while the
        // next loop expects plain g and gm to give no format. gx1 is refused there as well, so a
        // letter followed by g and a digit is not enough.
        for (const char* s : {"gbr", "gerber", "GTL", "gbl", "gto", "gbo", "gts", "gbs", "grb", "GBX", "ger", "pho",
                              "art", "gko", "gm1", "GM15", "gtp", "gbp", "g1", "g12", "gp1", "gg1", "gd1", "gdo", "top",
                              "bot", "sst", "ssb", "smt", "smb", "ast", "asb", "cmp", "sol", "plc", "stc", "gml", "GML",
                              "mil", "Mil"})
            QTest::newRow(s) << QStringLiteral("board.%1").arg(QLatin1String(s)) << "GBR";
        // Drill files share the boards' folders but are no artwork.
        for (const char* s : {"drl", "exc", "g", "gm", "gx1", "gbrjob"})
            QTest::newRow(s) << QStringLiteral("board.%1").arg(QLatin1String(s)) << "";
        QTest::newRow("dst") << "flower.dst" << "DST";
        QTest::newRow("ezd") << "job.EZD" << "EZD";
        QTest::newRow("txt") << "notes.txt" << "";
        QTest::newRow("no dot") << "README" << "";
        // The suffix has to come from the file name alone. Cutting the whole path at its last dot
        // would give "dir/README" here.
        QTest::newRow("dot in folder only") << "my.dir/README" << "";
        // hp is close to the accepted hpgl and hgl but has no format of its own.
        QTest::newRow("hp") << "arcs.hp" << "";
    }
    void detectFormatBySuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, format);
        QCOMPARE(GeometryImporter::detectFormat(path), format);
    }

    void parseFileRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("error");
        // A known but unsupported format is still reported in the format field and named in the
        // error. An unknown one leaves the format empty, and its error names the file instead.
        QTest::newRow("dwg") << "drawing.dwg" << "DWG" << QStringLiteral("暂不支持该格式：DWG");
        QTest::newRow("txt") << "notes.txt" << "" << QStringLiteral("无法识别的文件格式：notes.txt");
        QTest::newRow("no dot") << "README" << "" << QStringLiteral("无法识别的文件格式：README");
    }
    void parseFileRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The content is the same for all rows and looks like the start of a DXF, so the refusal
        // and its wording rest on the suffix and not on what the file holds.
        TestFiles::writeFile(path, "0\nSECTION\n");
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
        QVERIFY(!r.ok);
        QCOMPARE(r.format, format);
        // The path passed in is absolute, yet the expected text has the bare file name, so the
        // folder must be dropped from the message.
        QCOMPARE(r.error, error);
        QCOMPARE(r.endTcUs, 0.0);
    }

    void parseFileKeepsTheReadersError()
    {
        QTemporaryDir dir;
        // The file is deliberately not created, so the DXF reader itself has to fail.
        const QString path = dir.filePath(QStringLiteral("missing.dxf"));
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
        QVERIFY(!r.ok);
        // The format was settled from the suffix before reading began and must survive the
        // failure. The error is the reader's own, with the full path, unlike the bare name in the
        // refusals above.
        QCOMPARE(r.format, QStringLiteral("DXF"));
        QCOMPARE(r.error, QStringLiteral("无法打开文件：%1").arg(path));
    }

    void parseFileEndDelay_data()
    {
        QTest::addColumn<QList<double>>("endDelays");
        QTest::addColumn<double>("endTcUs");
        QTest::newRow("all 0") << QList<double>{0, 0} << 0.0;
        // The maximum over all pens is wanted. It sits in the middle, so taking the first pen
        // (120), the last (50) or the sum (470) would fail.
        QTest::newRow("largest") << QList<double>{120, 300, 50} << 300.0;
    }
    void parseFileEndDelay()
    {
        QFETCH(QList<double>, endDelays);
        QFETCH(double, endTcUs);
        EzdTest::File f;
        // A single delay step gives the file something to import; it comes back as the one control
        // counted below. The pens alone carry the values under test.
        f.stream = EzdTest::delay(5);
        for (const double d : endDelays) {
            QList<QByteArray> pen = EzdTest::penFields();
            // Entry 10 of the pen's fields is the one the importer reads back as endTcUs; the
            // other fields keep what penFields supplies.
            pen[10] = EzdTest::f64(d);
            f.pens << EzdTest::structOf(pen);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.ezd"));
        TestFiles::writeFile(path, f.build());
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.format, QStringLiteral("EZD"));
        QCOMPARE(r.geometry.controls.size(), 1);
        QCOMPARE(r.endTcUs, endTcUs);
    }

    void parseFilePltHasNoEndDelay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("square.PLT"));
        // The pen returns to its starting point, so this is a closed square. The upper case suffix
        // of the path also takes detection through its case handling.
        TestFiles::writeFile(path, "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;");
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.format, QStringLiteral("PLT"));
        QVERIFY(!r.geometry.elements.isEmpty());
        // End delays come from the pens of an EZD job; for a plotter file the result stays at 0.
        QCOMPARE(r.endTcUs, 0.0);
    }

    // Without a GUI application only the library's stroke fonts count.
    void fontAvailabilityWithoutGuiApplication()
    {
        // A precondition for the last check of this test: with a GUI application the system's
        // fonts might count, and the answer for DejaVu Sans would depend on the machine.
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        // The library's font folder need not exist yet, and writing the font would fail without
        // it.
        QDir().mkpath(StrokeFontConverter::defaultFontDir());
        // One glyph for the letter A is enough to make a font. The base name of the file,
        // ImpStroke, is the name asked for below.
        TestFiles::writeFile(StrokeFontConverter::defaultFontDir() + QStringLiteral("/ImpStroke.stf"),
                             R"({"U+0041": [[[0, 0], [1, 1]]]})");
        // Has to come after the file is written, since the scan is what makes the font known to
        // the cache.
        NuvFontCache::scanAndRegister();
        QVERIFY(GeometryImporter::isFontAvailable(QStringLiteral("ImpStroke")));
        // Blanks around a font name are ignored, but a name that is nothing except blanks counts
        // as no name and is not available.
        QVERIFY(GeometryImporter::isFontAvailable(QStringLiteral("  ImpStroke ")));
        QVERIFY(!GeometryImporter::isFontAvailable(QStringLiteral("   ")));
        QVERIFY(!GeometryImporter::isFontAvailable(QString()));
        QVERIFY(!GeometryImporter::isFontAvailable(QStringLiteral("DejaVu Sans")));
    }

    // ---- grouping ----------------------------------------------------------------------

    void oneObjectWithoutCombinedPathMakesNothing()
    {
        ImportGeometry g = modelOf({pathElement(QRectF(0, 0, 5, 5))});
        // The element stays in the model. The empty result therefore shows that this mode takes
        // its outline from combinedPath and does not fall back on the elements.
        g.combinedPath = QPainterPath();
        QVERIFY(buildGroups(g, ImportOptions::OneObject).isEmpty());
    }

    void perLayerInAscendingLayerOrder()
    {
        QList<Element> elements;
        // Layer 3 comes first and appears twice, so groups in order of first appearance would run
        // 3, 0, 1 instead of the 0, 1, 3 checked below.
        const QList<int> layers{3, 0, 3, 1};
        for (int i = 0; i < layers.size(); ++i) {
            Element e = pathElement(QRectF(10 * i, 0, 5, 5), i + 1, layers.at(i));
            // The index in the name tells which element a group took it from. The two elements of
            // layer 3 are named L3-0 and L3-2, and the first one met must win.
            e.layerName = QStringLiteral("L%1-%2").arg(layers.at(i)).arg(i);
            elements << e;
        }
        const QList<GeometryImporterDetail::Group> groups = buildGroups(modelOf(elements), ImportOptions::PerLayer);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups.at(0).layerIndex, 0);
        QCOMPARE(groups.at(1).layerIndex, 1);
        QCOMPARE(groups.at(2).layerIndex, 3);
        QCOMPARE(groups.at(2).layerName, QStringLiteral("L3-0"));
        // Both outlines of layer 3, one after the other, in scene coordinates.
        QCOMPARE(groups.at(2).path.elementCount(), 10);
        // The elements of layer 3 are numbers 0 and 2, spanning x from 0 to 5 and from 20 to 25.
        // Together they reach from 0 to 25, and the group's centre is the middle of that box,
        // 12.5, not the mean of anything else on the sheet.
        QCOMPARE(groups.at(2).path.boundingRect(), QRectF(0, 0, 25, 5));
        QCOMPARE(groups.at(2).center, QPointF(12.5, 2.5));
    }

    // Overlapping outlines stay two outlines: a union would merge them.
    void perLayerAddsOutlinesWithoutUnitingThem()
    {
        const QList<GeometryImporterDetail::Group> groups = buildGroups(
            modelOf({pathElement(QRectF(0, 0, 10, 10)), pathElement(QRectF(5, 5, 10, 10))}), ImportOptions::PerLayer);
        QCOMPARE(groups.size(), 1);
        // The squares share the area from (5, 5) to (10, 10). Uniting them would leave one polygon
        // and change what gets marked.
        QCOMPARE(groups.at(0).path.toSubpathPolygons().size(), 2);
    }

    void onlyPerElementKeepsElementData_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("kept");
        QTest::newRow("one object") << int(ImportOptions::OneObject) << false;
        QTest::newRow("per layer") << int(ImportOptions::PerLayer) << false;
        QTest::newRow("per element") << int(ImportOptions::PerElement) << true;
    }
    void onlyPerElementKeepsElementData()
    {
        QFETCH(int, mode);
        QFETCH(bool, kept);
        // A rectangle centred on (4, 5), 8 wide and 2 high, with source id 7. The fields set after
        // it are ones that a group of several elements could not hold a single value for.
        Element e = rectElement(QPointF(4, 5), 8, 2, 7);
        e.name = QStringLiteral("frame");
        e.fills = {fill(FillParams::Parallel, 0.1, true)};
        e.cornerTR = 1;
        e.rotationDeg = 15;
        const QList<GeometryImporterDetail::Group> groups = buildGroups(modelOf({e}), ImportOptions::Mode(mode));
        QCOMPARE(groups.size(), 1);
        const GeometryImporterDetail::Group& g = groups.first();
        QCOMPARE(g.name.isEmpty(), !kept);
        QCOMPARE(g.fills.isEmpty(), !kept);
        // Merged groups are typed as plain polylines, so nothing later tries to rebuild a
        // rectangle from parameters that belong to one element.
        QCOMPARE(g.type, kept ? int(Element::Rect) : int(Element::Polyline));
        QCOMPARE(g.rectW, kept ? 8.0 : 0.0);
        QCOMPARE(g.cornerTR, kept ? 1.0 : 0.0);
        QCOMPARE(g.rotationDeg, kept ? 15.0 : 0.0);
        QCOMPARE(g.srcId, kept ? 7 : 0);
        // Holds in all three modes: with a single element the centre of the merged outline and the
        // element's own centre are the same point.
        QCOMPARE(g.center, QPointF(4, 5));
    }

    void emptyPathsAreSkipped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("per layer") << int(ImportOptions::PerLayer);
        QTest::newRow("per element") << int(ImportOptions::PerElement);
    }
    void emptyPathsAreSkipped()
    {
        QFETCH(int, mode);
        Element empty;
        // Layer 4 is used by no other element. If the empty path were not skipped, grouping by
        // layer would add a second group, and grouping by element would put one with layer 4
        // first.
        empty.layerIndex = 4;
        const QList<GeometryImporterDetail::Group> groups =
            buildGroups(modelOf({empty, pathElement(QRectF(0, 0, 1, 1))}), ImportOptions::Mode(mode));
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().layerIndex, 0);
    }

    void circleIsMarkedEllipseIsNot()
    {
        Element circle = pathElement(QRectF(0, 0, 6, 6));
        circle.type = Element::Circle;
        // Just 4 high, so it is no circle by shape either. The expected result follows the
        // element's type, and its circle box stays null.
        Element ellipse = pathElement(QRectF(0, 0, 6, 4));
        ellipse.type = Element::Ellipse;
        const QList<GeometryImporterDetail::Group> groups =
            buildGroups(modelOf({circle, ellipse}), ImportOptions::PerElement);
        QCOMPARE(groups.size(), 2);
        QVERIFY(groups.at(0).isCircle);
        // The box is relative to the group's centre, not in scene coordinates: a circle drawn from
        // (0, 0) to (6, 6) has its centre at (3, 3) and so runs from -3 to 3.
        QCOMPARE(groups.at(0).circleBounds, QRectF(-3, -3, 6, 6));
        QVERIFY(!groups.at(1).isCircle);
        QVERIFY(groups.at(1).circleBounds.isNull());
    }

    void unknownModeMakesNothing()
    {
        // 7 is none of the three modes. A value that matches no mode must give an empty list
        // rather than quietly act as one of them.
        QVERIFY(buildGroups(modelOf({pathElement(QRectF(0, 0, 1, 1))}), ImportOptions::Mode(7)).isEmpty());
    }

    // ---- the driver --------------------------------------------------------------------

    void refusalsLeaveTheDocumentAlone_data()
    {
        QTest::addColumn<bool>("nullDocument");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("content"); // 0 a rectangle, 1 nothing, 2 groups, nested texts and root refs only
        QTest::addColumn<QString>("error");
        QTest::newRow("null document") << true << false << 0 << QStringLiteral("MarkDocument 为空");
        // Rows with two reasons at once fix the order of the checks: a null document is reported
        // before an empty model, and so is a locked one in the row for that.
        QTest::newRow("null document, empty model") << true << false << 1 << QStringLiteral("MarkDocument 为空");
        QTest::newRow("locked") << false << true << 0 << QStringLiteral("文档已锁定，无法导入");
        QTest::newRow("locked, empty model") << false << true << 1 << QStringLiteral("文档已锁定，无法导入");
        QTest::newRow("empty model") << false << false << 1 << QStringLiteral("无可导入的图元");
        // A group, a nested text and a root reference only arrange other content, so a model
        // holding just these counts as empty.
        QTest::newRow("structure only") << false << false << 2 << QStringLiteral("无可导入的图元");
    }
    void refusalsLeaveTheDocumentAlone()
    {
        QFETCH(bool, nullDocument);
        QFETCH(bool, locked);
        QFETCH(int, content);
        QFETCH(QString, error);
        ImportGeometry g;
        // Content 1 takes neither branch and leaves the model as constructed, with nothing in it.
        if (content == 0)
            g = modelOf({pathElement(QRectF(0, 0, 4, 4))});
        if (content == 2) {
            g.groups.append(ImportGeometry::GroupElement());
            g.nestedTexts.append(ImportGeometry::NestedText());
            g.rootChildren.append({ImportGeometry::ChildRef::Group, 0});
        }
        MarkDocument doc;
        // Editing is switched off before the import; this is what the importer reports as a locked
        // document.
        doc.setEditable(!locked);
        const GeometryImporter::Result r =
            GeometryImporter::importToDocument(nullDocument ? nullptr : &doc, g, ImportOptions());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QVERIFY(r.objectIds.isEmpty());
        QCOMPARE(r.objectCount, 0);
        QVERIFY(doc.objects().empty());
        // A refusal must not leave an empty step behind, or the user's next undo would appear to
        // do nothing.
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void refusalAndSuccessAreTimed()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("ezd.log"));
        // Points the log at the temporary file for the length of this test, so its lines can be
        // counted without output from other tests.
        const EnvScope env("EZD_LOG_FILE", log.toLocal8Bit());
        ImportGeometry g = modelOf({pathElement(QRectF(0, 0, 4, 4)), pathElement(QRectF(5, 0, 4, 4))},
                                   QStringLiteral("DXF"));
        MarkDocument doc;
        QVERIFY(GeometryImporter::importToDocument(&doc, g, perElement()).ok);
        // Locking comes after the first import, because that one has to succeed. The second call
        // with the same model is then refused.
        doc.setEditable(false);
        QVERIFY(!GeometryImporter::importToDocument(&doc, g, perElement()).ok);
        const QStringList lines = logLines(log);
        // Exactly one line per call, whether it succeeded or not.
        QCOMPARE(lines.size(), 2);
        // The time varies, so it matches any digits. The pattern is anchored at its end but not at
        // its start, which leaves room for a prefix before the tag.
        const QRegularExpression ok(QStringLiteral(
            R"(\[TIME\] import format="DXF" ms=\d+ created=2 objects=2 elems=2 texts=0 groups=0 error=""$)"));
        QVERIFY2(ok.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        // elems counts what the model offered and stays 2, while created and objects are 0 because
        // nothing reached the document.
        const QRegularExpression refused(QStringLiteral(
            R"(\[TIME\] import format="DXF" ms=\d+ created=0 objects=0 elems=2 texts=0 groups=0 error="文档已锁定，无法导入"$)"));
        QVERIFY2(refused.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    }

    void belowThresholdOneUndoStep_data()
    {
        QTest::addColumn<QString>("undoText");
        QTest::addColumn<QString>("expected");
        // An empty undo text falls back to the default wording; a given one is used as it is.
        QTest::newRow("default") << QString() << QStringLiteral("导入图形");
        QTest::newRow("given") << QStringLiteral("导入 tux.dxf") << QStringLiteral("导入 tux.dxf");
    }
    void belowThresholdOneUndoStep()
    {
        QFETCH(QString, undoText);
        QFETCH(QString, expected);
        QList<Element> elements;
        // 999 is the largest count that still goes in as a single undo step; the next test uses
        // 1000. The squares are 0.5 wide on a grid of 40 columns with spacing 1, so they don't
        // touch: number 999 - 1 lands in column 38 of row 24.
        for (int i = 0; i < 999; ++i)
            elements << pathElement(QRectF(i % 40, i / 40, 0.5, 0.5), i + 1);
        ImportOptions o = perElement();
        o.undoText = undoText;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf(elements), o);
        QVERIFY(r.ok);
        QCOMPARE(r.objectCount, 999);
        QCOMPARE(r.objectIds.size(), 999);
        QCOMPARE(int(doc.objects().size()), 999);
        QUndoStack* stack = doc.executor()->undoStack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), expected);
        // One undo has to take back all 999 objects, not just the last of them.
        QVERIFY(doc.executor()->undo());
        QVERIFY(doc.objects().empty());
    }

    void fromThresholdShapesGoInOneBatch()
    {
        QList<Element> elements;
        // The first count that takes the batch route. Source ids run from 1 to 1000 and are what
        // the group below refers to.
        for (int i = 0; i < 1000; ++i)
            elements << pathElement(QRectF(i % 40, i / 40, 0.5, 0.5), i + 1);
        ImportGeometry g = modelOf(elements);
        ImportGeometry::ControlObject wait;
        wait.kind = ImportGeometry::ControlObject::WaitInput;
        // The default control is a delay, which becomes a timer; the second is a wait for input.
        g.controls << ImportGeometry::ControlObject() << wait;
        // The batch's ids find their source ids again.
        ImportGeometry::GroupElement group;
        // Names the first and the last shape, so a shift by one anywhere in matching ids to source
        // ids would show at one end.
        group.childSrcIds = {1, 1000};
        g.groups << group;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        QCOMPARE(r.objectCount, 1002);
        // The ids cover 2 steps and 1000 shapes. The document holds one object more, the group,
        // which is not listed in the result.
        QCOMPARE(r.objectIds.size(), 1002);
        QCOMPARE(int(doc.objects().size()), 1003);
        // The steps are their own undo steps; the shapes record none and come last.
        QUndoStack* stack = doc.executor()->undoStack();
        // Two steps and the grouping make three entries. There is no entry for the shapes, unlike
        // below the threshold, where one undo removes everything.
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->text(0), QStringLiteral("导入图形"));
        QCOMPARE(stack->text(2), QStringLiteral("组合 2 个对象"));
        // The two steps take places 0 and 1, so shape 1 is at place 2 and shape 1000 at place
        // 1001.
        const MarkObject* first = doc.findById(r.objectIds.at(2));
        QVERIFY(first->parentGroupId() != 0);
        QCOMPARE(doc.findById(r.objectIds.at(1001))->parentGroupId(), first->parentGroupId());
        QCOMPARE(doc.findById(r.objectIds.at(0))->type(), MarkObjectType::Timer);
        QCOMPARE(doc.findById(r.objectIds.at(1))->type(), MarkObjectType::IO);
        for (int i = 2; i < r.objectIds.size(); ++i)
            QCOMPARE(doc.findById(r.objectIds.at(i))->type(), MarkObjectType::Shape);
    }

    void placementMovesEverythingOntoTheTarget_data()
    {
        QTest::addColumn<bool>("preserve");
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("to origin") << false << QPointF(0, 0) << QPointF(-10, -20);
        // The shift is the target minus the centre of the shapes: (100, 50) - (10, 20) = (90, 30).
        // With the position preserved the same target is ignored.
        QTest::newRow("to (100, 50)") << false << QPointF(100, 50) << QPointF(90, 30);
        QTest::newRow("preserved") << true << QPointF(100, 50) << QPointF(0, 0);
    }
    void placementMovesEverythingOntoTheTarget()
    {
        QFETCH(bool, preserve);
        QFETCH(QPointF, target);
        QFETCH(QPointF, shift);
        // Union (0, 15)..(20, 25): centre (10, 20).
        ImportGeometry g = modelOf({pathElement(QRectF(0, 15, 10, 10)), pathElement(QRectF(14, 18, 6, 4))});
        ImportGeometry::ControlObject delay;
        // The step here and the image below lie off the shapes' centre. They move by the same
        // shift but do not take part in the centre, otherwise it would no longer be (10, 20).
        delay.center = QPointF(3, 4);
        g.controls << delay;
        ImportGeometry::ImageElement image;
        image.image = QImage(4, 2, QImage::Format_RGB32);
        image.center = QPointF(-5, 7);
        g.images << image;
        ImportOptions o = perElement();
        o.preservePosition = preserve;
        o.targetCenterX = target.x();
        o.targetCenterY = target.y();
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, o);
        QVERIFY(r.ok);
        // With so few elements the shapes come first in the ids, then the step, then the image.
        QCOMPARE(r.objectIds.size(), 4);
        QVERIFY(near(objectAt(doc, r, 0)->worldPath().boundingRect(), QRectF(0, 15, 10, 10).translated(shift)));
        QVERIFY(near(objectAt(doc, r, 1)->worldPath().boundingRect(), QRectF(14, 18, 6, 4).translated(shift)));
        QVERIFY(near(objectAt(doc, r, 2)->position(), QPointF(3, 4) + shift));
        QVERIFY(near(objectAt(doc, r, 3)->position(), QPointF(-5, 7) + shift));
    }

    void layerRule_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("map");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("sourceLayer");
        QTest::addColumn<int>("shapeLayer");
        QTest::addColumn<int>("stepLayer");
        QTest::addColumn<int>("mapped");
        const int one = ImportOptions::OneObject;
        const int layer = ImportOptions::PerLayer;
        const int element = ImportOptions::PerElement;
        QTest::newRow("mapping off") << element << false << 2 << 3 << 9 << 9 << 0;
        // The layer is the start layer plus the source layer, 2 + 3 = 5, for the shape and the
        // step alike, and both are counted as mapped.
        QTest::newRow("per element") << element << true << 2 << 3 << 5 << 5 << 2;
        QTest::newRow("per layer") << layer << true << 1 << 3 << 4 << 4 << 2;
        // One shape may hold outlines from many layers, so it gets the default layer 9 and is not
        // counted. The step still has a layer of its own: 2 + 3 = 5.
        QTest::newRow("one object: shape on default") << one << true << 2 << 3 << 9 << 5 << 1;
        // 10 + 250 = 260 is held at 255, and in the next row -5 + 3 = -2 is held at 0. A clamped
        // object still counts as mapped.
        QTest::newRow("clamped to 255") << element << true << 10 << 250 << 255 << 255 << 2;
        QTest::newRow("clamped to 0") << element << true << -5 << 3 << 0 << 0 << 2;
    }
    void layerRule()
    {
        QFETCH(int, mode);
        QFETCH(bool, map);
        QFETCH(int, start);
        QFETCH(int, sourceLayer);
        QFETCH(int, shapeLayer);
        QFETCH(int, stepLayer);
        QFETCH(int, mapped);
        ImportGeometry g = modelOf({pathElement(QRectF(0, 0, 4, 4), 0, sourceLayer)});
        ImportGeometry::ControlObject step;
        step.layerIndex = sourceLayer;
        g.controls << step;
        ImportOptions o = perElement();
        o.mode = ImportOptions::Mode(mode);
        o.mapLayerToLayer = map;
        o.startLayer = start;
        // 9 is not the outcome of any mapping row, so a fall back to the default can't be taken
        // for a mapped layer.
        o.defaultLayerId = 9;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, o);
        QVERIFY(r.ok);
        QCOMPARE(r.objectIds.size(), 2);
        QCOMPARE(objectAt(doc, r, 0)->layerId(), quint64(shapeLayer));
        QCOMPARE(objectAt(doc, r, 1)->layerId(), quint64(stepLayer));
        QCOMPARE(r.layerMappedCount, mapped);
    }

    void fillRule_data()
    {
        QTest::addColumn<QList<FillParams>>("fills");
        QTest::addColumn<QList<bool>>("set");
        QTest::addColumn<int>("repeat");
        // Two ways for a fill to be inactive: no fill type, or a spacing so small that it counts
        // as none.
        const FillParams off = fill(FillParams::None, 0.5, true);
        const FillParams flat = fill(FillParams::Parallel, 1e-7, true);
        // Inactive fills are not copied, so their slots keep the default parameters. They also
        // have no say in the outline: both ask for one, yet the count is 0 because the single
        // active fill does not.
        QTest::newRow("one active, no outline")
            << QList<FillParams>{fill(FillParams::Cross, 0.2, false), off, flat} << QList<bool>{true, false, false} << 0;
        // The first fill wants no outline and the last one does, so the count is 1.
        QTest::newRow("last active decides")
            << QList<FillParams>{fill(FillParams::Cross, 0.2, false), fill(FillParams::Contour, 0.3, true)}
            << QList<bool>{true, true, false} << 1;
        // An object has three slots here. The fourth fill is active and asks for no outline, but
        // it neither lands in a slot nor changes the count from 1.
        QTest::newRow("fourth ignored")
            << QList<FillParams>{off, off, off, fill(FillParams::Parallel, 0.2, false)} << QList<bool>{false, false, false}
            << 1;
    }
    void fillRule()
    {
        QFETCH(QList<FillParams>, fills);
        QFETCH(QList<bool>, set);
        QFETCH(int, repeat);
        Element e = pathElement(QRectF(0, 0, 4, 4));
        e.fills = fills;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({e}), perElement());
        QVERIFY(r.ok);
        MarkObject* object = objectAt(doc, r, 0);
        QVERIFY(object);
        for (int i = 0; i < 3; ++i) {
            // The list may be shorter than the three slots, as in the second row, so it is read
            // just where a fill is expected.
            if (set.at(i))
                QCOMPARE(object->fillParams(i), fills.at(i));
            else
                QCOMPARE(object->fillParams(i), FillParams());
        }
        QCOMPARE(object->outlineRepeatCount(), repeat);
    }

    // ---- shapes, steps, images -------------------------------------------------------------

    void rectangleFromItsParameters_data()
    {
        QTest::addColumn<double>("cornerBL");
        QTest::newRow("no radii") << 0.0;
        QTest::newRow("bottom left 2") << 2.0;
    }
    void rectangleFromItsParameters()
    {
        QFETCH(double, cornerBL);
        Element e = rectElement(QPointF(30, 40), 20, 10);
        // One corner differs from the others, so a mix-up in the order of the four radii would
        // show below.
        e.cornerBL = cornerBL;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({e}), perElement());
        MarkShape* shape = shapeAt(doc, r, 0);
        QVERIFY(shape);
        QCOMPARE(shape->kind(), MarkShape::Rect);
        QCOMPARE(shape->cornerTL(), 0.0);
        QCOMPARE(shape->cornerTR(), 0.0);
        QCOMPARE(shape->cornerBR(), 0.0);
        QCOMPARE(shape->cornerBL(), cornerBL);
        QVERIFY(near(shape->position(), QPointF(30, 40)));
        // Half the size is taken off the centre: 30 - 10 = 20 and 40 - 5 = 35. A rounded corner
        // still touches both edges, so the box is the same in both rows.
        QVERIFY(near(shape->worldPath().boundingRect(), QRectF(20, 35, 20, 10)));
    }

    void parametricKindWithoutSizeKeepsItsPath()
    {
        Element e = rectElement(QPointF(1, 2), 20, 10);
        // Without a width no rectangle can be rebuilt, but the outline that came with the element
        // is still 20 by 10 and is used as a plain path.
        e.rectW = 0;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({e}), perElement());
        MarkShape* shape = shapeAt(doc, r, 0);
        QVERIFY(shape);
        QCOMPARE(shape->kind(), MarkShape::Path);
        // 1 - 10 = -9 and 2 - 5 = -3: the kept path is placed at the element's centre just as a
        // rebuilt shape would be.
        QVERIFY(near(shape->worldPath().boundingRect(), QRectF(-9, -3, 20, 10)));
    }

    void circleAsEllipse_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("asEllipse");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("counted");
        QTest::newRow("per element") << int(ImportOptions::PerElement) << true << int(MarkShape::Ellipse) << 1;
        QTest::newRow("per element, option off") << int(ImportOptions::PerElement) << false << int(MarkShape::Path)
                                                 << 0;
        // In this mode the outline is the combined path, which no longer says that it was a
        // circle, so the option has no effect and nothing is counted.
        QTest::newRow("one object") << int(ImportOptions::OneObject) << true << int(MarkShape::Path) << 0;
    }
    void circleAsEllipse()
    {
        QFETCH(int, mode);
        QFETCH(bool, asEllipse);
        QFETCH(int, kind);
        QFETCH(int, counted);
        Element circle;
        circle.type = Element::Circle;
        // Drawn around the origin, because a local path is relative to the centre set on the next
        // line.
        circle.localPath.addEllipse(QPointF(0, 0), 3, 3);
        circle.center = QPointF(10, 10);
        circle.ellipseRx = circle.ellipseRy = 3;
        ImportOptions o = perElement();
        o.mode = ImportOptions::Mode(mode);
        o.circleAsEllipse = asEllipse;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({circle}), o);
        MarkShape* shape = shapeAt(doc, r, 0);
        QVERIFY(shape);
        QCOMPARE(int(shape->kind()), kind);
        QCOMPARE(r.circleCount, counted);
        if (kind == MarkShape::Ellipse) {
            QCOMPARE(shape->ellipseRx(), 3.0);
            QCOMPARE(shape->ellipseRy(), 3.0);
        }
        // The place and size must be the same whether an ellipse or a path was made. The limit is
        // wider because the outline is curved.
        QVERIFY(near(shape->worldPath().boundingRect(), QRectF(7, 7, 6, 6), 1e-3));
    }

    void starWithItsRatio()
    {
        Element e = pathElement(QRectF(0, 0, 10, 10));
        e.type = Element::Polygon;
        e.polygonSides = 5;
        // Both sizes have to be set, as a polygon without a size falls back to its path.
        e.polygonW = e.polygonH = 10;
        e.polygonStar = true;
        e.polygonInnerRatio = 0.3;
        e.rotationDeg = 20;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({e}), perElement());
        MarkShape* shape = shapeAt(doc, r, 0);
        QVERIFY(shape);
        QCOMPARE(shape->kind(), MarkShape::Polygon);
        QCOMPARE(shape->polySides(), 5);
        QVERIFY(shape->polyStar());
        QCOMPARE(shape->polyInner(), 0.3);
        // The angle goes to the object's own rotation and stays editable there.
        QCOMPARE(shape->rotation(), 20.0);
    }

    // The path of a file already holds its mirror: a parametric element that
    // falls back to its path must not be mirrored a second time.
    void mirrorOnlyForShapesBuiltFromParameters_data()
    {
        QTest::addColumn<double>("polygonW");
        QTest::addColumn<bool>("extra");
        // The height is 10 in both rows, so a width of 0 is enough to give up the parameters and
        // keep the path.
        QTest::newRow("rebuilt polygon") << 10.0 << true;
        QTest::newRow("polygon of size 0, its path") << 0.0 << false;
    }
    void mirrorOnlyForShapesBuiltFromParameters()
    {
        QFETCH(double, polygonW);
        QFETCH(bool, extra);
        Element e;
        e.type = Element::Polygon;
        e.polygonSides = 3;
        e.polygonW = polygonW;
        e.polygonH = 10;
        e.mirror = QTransform::fromScale(-1, 1);
        // A triangle pointing left: the mirrored form of one pointing right.
        e.localPath.moveTo(5, -5);
        e.localPath.lineTo(5, 5);
        e.localPath.lineTo(-5, 0);
        e.localPath.closeSubpath();
        e.center = QPointF(20, 0);
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, modelOf({e}), perElement());
        MarkShape* shape = shapeAt(doc, r, 0);
        QVERIFY(shape);
        // The result must equal the expectation both ways: the rebuilt polygon carries the mirror,
        // and the one made from its path must not.
        QCOMPARE(shape->extraTransform() == e.mirror, extra);
        if (!extra) {
            QCOMPARE(shape->extraTransform(), QTransform());
            // The path may only be moved to its centre. Applying the mirror again would turn the
            // triangle to point right.
            QCOMPARE(shape->worldPath(), e.localPath.translated(e.center));
        }
    }

    void imageScale_data()
    {
        QTest::addColumn<double>("widthMM");
        QTest::addColumn<double>("heightMM");
        QTest::addColumn<QPointF>("scale");
        // 50 mm over 1000 pixels is 0.05 per pixel. With no height given the same scale serves
        // both axes, which keeps the proportions.
        QTest::newRow("width 50") << 50.0 << 0.0 << QPointF(0.05, 0.05);
        // With no size at all the image stays at scale 1.
        QTest::newRow("both 0") << 0.0 << 0.0 << QPointF(1, 1);
        QTest::newRow("width 50, height 25") << 50.0 << 25.0 << QPointF(0.05, 0.05);
    }
    void imageScale()
    {
        QFETCH(double, widthMM);
        QFETCH(double, heightMM);
        QFETCH(QPointF, scale);
        ImportGeometry g;
        ImportGeometry::ImageElement none;
        ImportGeometry::ImageElement image;
        image.image = QImage(1000, 500, QImage::Format_Grayscale8);
        image.image.fill(0);
        image.widthMM = widthMM;
        image.heightMM = heightMM;
        image.center = QPointF(5, 6);
        image.name = QStringLiteral("logo");
        // The null image stands first, so if it were not skipped, the one with a name would not be
        // found at index 0.
        g.images << none << image;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        QCOMPARE(r.objectIds.size(), 1); // the null image is skipped
        auto* object = dynamic_cast<MarkImage*>(objectAt(doc, r, 0));
        QVERIFY(object);
        QVERIFY(near(object->scale(), scale));
        QVERIFY(near(object->position(), QPointF(5, 6)));
        QCOMPARE(object->name(), QStringLiteral("logo"));
    }

    void ioAndDelaySteps()
    {
        using Control = ImportGeometry::ControlObject;
        ImportGeometry g;
        Control delay;
        delay.delayMs = 250;
        Control wait;
        wait.kind = Control::WaitInput;
        wait.port = 3;
        // Set for the wait as well as for the output below, since the two are expected to treat it
        // differently.
        wait.level = false;
        wait.name = QStringLiteral("等待");
        Control out;
        out.kind = Control::Output;
        out.port = 2;
        out.level = false;
        g.controls << delay << wait << out;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        QCOMPARE(r.objectIds.size(), 3);
        auto* timer = dynamic_cast<MarkTimer*>(objectAt(doc, r, 0));
        QVERIFY(timer);
        QCOMPARE(timer->delayMs(), quint32(250));
        auto* waitIo = dynamic_cast<MarkIO*>(objectAt(doc, r, 1));
        QVERIFY(waitIo);
        QCOMPARE(waitIo->kind(), MarkIO::WaitInput);
        QCOMPARE(waitIo->port(), 3);
        // The expected value is that of a newly built wait, not one worked out from the level in
        // the model.
        QCOMPARE(waitIo->value(), MarkIO(MarkIO::WaitInput).value());
        QCOMPARE(waitIo->name(), QStringLiteral("等待"));
        auto* outIo = dynamic_cast<MarkIO*>(objectAt(doc, r, 2));
        QVERIFY(outIo);
        QCOMPARE(outIo->kind(), MarkIO::Output);
        QCOMPARE(outIo->port(), 2);
        // For an output the level does carry over and becomes its value.
        QVERIFY(!outIo->value());
    }

    void pointsDump()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("points.txt"));
        // The variable names the file the importer writes the points of its objects to; it is set
        // for this test alone.
        const EnvScope env("EZD_POINTS_DUMP", path.toLocal8Bit());
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(
            &doc, modelOf({pathElement(QRectF(0.125, 0, 4, 4)), pathElement(QRectF(10, 0, 1, 1.5))}), perElement());
        QVERIFY(r.ok);
        const QStringList lines = logLines(path);
        // A running position in the dump. It moves on with every line checked, so the objects must
        // appear in the order of their ids.
        int at = 0;
        for (const quint64 id : r.objectIds) {
            const QPainterPath& wp = doc.findById(id)->worldPath();
            QVERIFY(at < lines.size());
            // A head line gives the object's id and how many point lines follow it.
            QCOMPARE(lines.at(at++), QStringLiteral("E %1 %2").arg(id).arg(wp.elementCount()));
            for (int i = 0; i < wp.elementCount(); ++i) {
                // Point lines hold the mark, the index within the path, the kind of path element
                // and the two coordinates, taken from the path as it lies in the document.
                const QStringList f = lines.at(at++).split(QLatin1Char(' '));
                QCOMPARE(f.size(), 5);
                QCOMPARE(f.at(0), QStringLiteral("P"));
                QCOMPARE(f.at(1).toInt(), i);
                QCOMPARE(f.at(2).toInt(), int(wp.elementAt(i).type));
                QCOMPARE(f.at(3).toDouble(), wp.elementAt(i).x);
                QCOMPARE(f.at(4).toDouble(), wp.elementAt(i).y);
            }
        }
        // The position must end exactly at the last line, so extra lines in the dump fail too.
        QCOMPARE(at, lines.size());
        QCOMPARE(lines.at(1), QStringLiteral("P 0 0 0.125 0"));
    }
};

// Starts a core application without a GUI, on which fontAvailabilityWithoutGuiApplication depends.
// The moc include after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestGeometryImporter)
#include "tst_geometryimporter.moc"
