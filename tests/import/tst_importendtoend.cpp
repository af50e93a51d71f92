/*
 * Takes files from disk through parseFile and importToDocument and compares the resulting objects
 * with the parsed geometry. Installed sample files are imported twice, each time into a fresh
 * document: merged into one object at a target centre, then element by element in place. Small
 * files written by the tests themselves check that reader warnings arrive in the import result,
 * that a lone line survives, and that an EZD job keeps its marking order. An installed sample that
 * is missing skips its row instead of failing it.
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "common/filetesthelpers.h"
#include "document/markdocument.h"
#include "import/ezd/ezdtestwriter.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktimer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Real files of other tools' Debian packages (see scripts/packages.sh),
// read through parseFile and imported whole; EZD files from the test-side
// writer.
namespace {

const QString kLibrecad = QStringLiteral("/usr/share/librecad/library/");
const QString kOpenscad = QStringLiteral("/usr/share/openscad/testdata/dxf/");
const QString kHpTests = QStringLiteral("/usr/share/doc/hp2xx/hp-tests/");
const QString kGerbv = QStringLiteral("/usr/share/doc/gerbv/examples/");
const QString kRsvg = QStringLiteral("/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1/");

// Compares the four edges instead of position and size. Without a given tolerance it allows one
// millionth of the larger side of b, but at least 1e-6: a box 200 wide may be off by 2e-4. The
// floor keeps boxes of little or no size comparable.
bool near(const QRectF& a, const QRectF& b, double tol = -1)
{
    if (tol < 0)
        tol = 1e-6 * std::max({1.0, b.width(), b.height()});
    return std::abs(a.left() - b.left()) < tol && std::abs(a.top() - b.top()) < tol
        && std::abs(a.right() - b.right()) < tol && std::abs(a.bottom() - b.bottom()) < tol;
}

// Counts the elements that should become objects in a per-element import, since those with an
// empty path are left out.
int nonEmptyElements(const ImportGeometry& g)
{
    return int(std::count_if(g.elements.cbegin(), g.elements.cend(),
                             [](const ImportGeometry::Element& e) { return !e.localPath.isEmpty(); }));
}

} // namespace

class TestImportEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // Each sample is copied under a new name because the reader is picked by suffix: arcs.hp is
    // read as arcs.plt, and layers.DXF checks that upper case works too.
    void samples_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name"); // the sample under a suffix the importer knows
        QTest::newRow("tux.dxf") << kLibrecad + QStringLiteral("misc/tux.dxf") << QStringLiteral("tux.dxf");
        QTest::newRow("multiple-layers.dxf") << kOpenscad + QStringLiteral("multiple-layers.dxf")
                                             << QStringLiteral("layers.DXF");
        QTest::newRow("arcs.hp") << kHpTests + QStringLiteral("arcs.hp") << QStringLiteral("arcs.plt");
        QTest::newRow("top-cop.gbx") << kGerbv + QStringLiteral("eaglecad1/top-cop.gbx") << QStringLiteral("top.gtl");
        // Lone straight tracks, each its own object.
        QTest::newRow("LED.frontsilk.gbr") << kGerbv + QStringLiteral("pick-and-place/LED.frontsilk.gbr")
                                           << QStringLiteral("LED.frontsilk.gto");
        QTest::newRow("paths-data-01-t.svg") << kRsvg + QStringLiteral("paths-data-01-t.svg")
                                             << QStringLiteral("paths.svg");
    }
    void samples()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        // The samples come from installed packages, so a machine without them skips the row and
        // the message says how to get them.
        if (!QFile::exists(source))
            QSKIP(qPrintable(source + QStringLiteral(" missing: run scripts/packages.sh")));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The copy goes to a temporary directory that is removed with dir at the end of the row;
        // the installed file is left untouched.
        QVERIFY(QFile::copy(source, path));
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        const ImportGeometry& g = parsed.geometry;
        // The format is reported in two places, on the result and in the geometry, and they must
        // agree.
        QCOMPARE(parsed.format, g.format);
        // The placement checks below need a drawing with a real extent in both directions.
        QVERIFY(g.bounds.width() > 0 && g.bounds.height() > 0);

        {
            // First pass: with the mode left at its default the whole drawing becomes one object,
            // centred on the target point.
            MarkDocument doc;
            ImportOptions o;
            o.targetCenterX = 50;
            o.targetCenterY = -20;
            const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, o);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.objectIds.size(), 1);
            // The whole drawing moves by target minus its own centre. With a centre of (10, 10)
            // the offset would be (40, -30), and every edge must shift by that much.
            const QPointF offset = QPointF(50, -20) - g.bounds.center();
            const QRectF world = doc.findById(r.objectIds.first())->worldPath().boundingRect();
            QVERIFY2(near(world, g.bounds.translated(offset)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                             .arg(world.x())
                                                                             .arg(world.y())
                                                                             .arg(world.width())
                                                                             .arg(world.height())));
            // A single undo has to take the import back completely.
            QVERIFY(doc.executor()->undo());
            QVERIFY(doc.objects().empty());
        }
        {
            // Second pass, in a new document so that the counts start from zero: each element
            // becomes its own object and stays at its file position.
            MarkDocument doc;
            ImportOptions o;
            o.mode = ImportOptions::PerElement;
            o.preservePosition = true;
            const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, o);
            QVERIFY2(r.ok, qPrintable(r.error));
            const int n = nonEmptyElements(g);
            QCOMPARE(r.objectIds.size(), n);
            QCOMPARE(int(doc.objects().size()), n);
            // Each element where the file put it; circles become ellipses of
            // their outline's box (a polygon of it, so a little inside).
            int i = 0;
            // The ids follow the order of the elements, but i moves on only for an element with a
            // path. Advancing it for a skipped one would compare every later object with the wrong
            // element.
            for (const ImportGeometry::Element& e : g.elements) {
                if (e.localPath.isEmpty())
                    continue;
                // localPath is drawn around the element's centre, so the centre is added to get
                // the place in the file.
                const QRectF expected = e.localPath.boundingRect().translated(e.center);
                const QRectF world = doc.findById(r.objectIds.at(i++))->worldPath().boundingRect();
                // The allowance for circles is 2 percent of the larger side, so an outline 10 wide
                // may differ by 0.2.
                if (e.type == ImportGeometry::Element::Circle)
                    QVERIFY(near(world, expected, 0.02 * std::max(expected.width(), expected.height())));
                else
                    QVERIFY(near(world, expected));
            }
            // The single-step check is limited to imports of fewer than 1000 objects.
            if (n < 1000) {
                QCOMPARE(doc.executor()->undoStack()->count(), 1);
                QVERIFY(doc.executor()->undo());
                QVERIFY(doc.objects().empty());
            }
        }
    }

    // What the reader assumed is told with the import.
    void gerberUnitAssumptionIsTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outline.gm1"));
        // The format 2.4 puts four digits after the point, so X20000 is 2.0000. Read as inches
        // that is 2 * 25.4 = 50.8 mm, the width checked below; read as millimetres it would be 2.
        TestFiles::writeFile(path, "%FSLAX24Y24*%\nX0Y0D02*\nX20000D01*\nY10000D01*\nM02*\n");
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QVERIFY(qAbs(parsed.geometry.bounds.width() - 50.8) < 1e-9);
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, parsed.geometry, ImportOptions());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.warning, QStringLiteral("Gerber 文件未指定单位（无 %MO、G70 或 G71），已按英寸读取"));
    }

    // What a reader could not apply reaches the import's warning.
    void readerWarningsReachTheImport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clipped.svg"));
        // Neither #c nor #gone is defined in this file. The rectangle still has to come in as the
        // one object, while the clip path and the dangling use each leave a warning.
        TestFiles::writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
                                   "<rect width=\"50\" height=\"20\" clip-path=\"url(#c)\"/>"
                                   "<use href=\"#gone\"/></svg>");
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, parsed.geometry, ImportOptions());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectIds.size(), 1);
        // Several warnings arrive in one string, one to a line. Splitting it lets each be looked
        // up as a whole line, whatever their order.
        const QStringList lines = r.warning.split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("SVG 文件中的剪切路径（clip-path）未应用，导入的图形可能与原图不同")),
                 qPrintable(r.warning));
        QVERIFY2(lines.contains(QStringLiteral("已跳过 1 个引用了不存在的图形的 <use>")), qPrintable(r.warning));
    }

    // A drawing of one straight line comes in as one object of that line.
    void loneSvgLineBecomesAnObject()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rule.svg"));
        // The page is 100 mm wide for 100 viewBox units, so one unit is one millimetre and the
        // line from 20 to 80 must come out 60 mm long.
        TestFiles::writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
                                   "viewBox=\"0 0 100 100\"><path d=\"M20 50 L80 50\" stroke=\"black\"/></svg>");
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        MarkDocument doc;
        ImportOptions o;
        o.preservePosition = true;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, parsed.geometry, o);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectIds.size(), 1);
        const QRectF world = doc.findById(r.objectIds.first())->worldPath().boundingRect();
        // The expected box has no height. A check that drops objects with an empty bounding box
        // would lose this line.
        QVERIFY2(near(world, QRectF(20, 50, 60, 0)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(world.x())
                                                                  .arg(world.y())
                                                                  .arg(world.width())
                                                                  .arg(world.height())));
    }

    // The file holds a rectangle, a delay, a circle and a bitmap in that order. Objects are
    // created in another order, grouped by kind, so markOrder has to carry the order of the file.
    void ezdFileInFileOrder()
    {
        using namespace EzdTest;
        File f;
        f.stream = rect(QPointF(0, 0), QPointF(20, 10)) + delay(40) + circle(QPointF(30, 0), 2)
                   + bitmap(bmp(8, 4), 4, 2, QString(), 0, QPointF(50, 0));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.ezd"));
        TestFiles::writeFile(path, f.build());
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        MarkDocument doc;
        ImportOptions o;
        o.mode = ImportOptions::PerElement;
        o.preservePosition = true;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, parsed.geometry, o);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectIds.size(), 4);
        QCOMPARE(r.circleCount, 1);
        // Created shapes first, then steps, then images.
        auto* rectangle = dynamic_cast<MarkShape*>(doc.findById(r.objectIds.at(0)));
        auto* circle = dynamic_cast<MarkShape*>(doc.findById(r.objectIds.at(1)));
        auto* timer = dynamic_cast<MarkTimer*>(doc.findById(r.objectIds.at(2)));
        auto* image = dynamic_cast<MarkImage*>(doc.findById(r.objectIds.at(3)));
        // A failed dynamic_cast gives null, so this checks the kind of all four objects before
        // they are used.
        QVERIFY(rectangle && circle && timer && image);
        QCOMPARE(rectangle->kind(), MarkShape::Rect);
        QCOMPARE(circle->kind(), MarkShape::Ellipse);
        QCOMPARE(timer->delayMs(), quint32(40));
        // Marked in the file's order.
        QCOMPARE(rectangle->markOrder(), 0);
        QCOMPARE(timer->markOrder(), 1);
        // The circle is the second id but the third thing marked, because the delay stands before
        // it in the file. Marking by order of creation would run the delay too late.
        QCOMPARE(circle->markOrder(), 2);
        QCOMPARE(image->markOrder(), 3);
        // Shapes, timer and image share one undo step, although they are different kinds of
        // objects.
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestImportEndToEnd)
#include "tst_importendtoend.moc"
