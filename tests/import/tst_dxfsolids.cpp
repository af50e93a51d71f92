// Filled corner entities (SOLID, TRACE, 3DFACE) as an independent writer
// and reader (python3-ezdxf, in the package list) make them, and the
// refusal of a drawing that holds nothing the reader draws.
#include "dxftestfiles.h"
#include "import/dxfparser.h"
#include "import/geometryimporter.h"

#include "common/filetesthelpers.h"
#include "document/markdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString kFaceNote = QStringLiteral("%1 个实心区域（SOLID、TRACE、3DFACE）只导入了轮廓，填充未导入");

// Writes the drawing the Python lines build on `msp` (and `doc`) with ezdxf
// and reads it back with ezdxf: per model-space entity the corners it gives
// in the drawing's frame (blocks' contents placed), and the model's extents.
struct Written
{
    QList<QList<QPointF>> corners;
    QRectF extents; // y up
};

bool writeWithEzdxf(const QString& build, const QString& path, Written* out, QString* error)
{
    const QByteArray script = R"PY(
import json, sys, ezdxf
from ezdxf import bbox
build, path = sys.argv[1:3]
doc = ezdxf.new("R2000", units=4)
msp = doc.modelspace()
exec(build)
doc.saveas(path)
back = ezdxf.readfile(path)
def corners(e):
    if e.dxftype() in ("SOLID", "TRACE", "3DFACE"):
        return [[p.x, p.y] for p in e.wcs_vertices()]
    out = []
    if e.dxftype() == "INSERT":
        for sub in e.virtual_entities():
            out += corners(sub)
    return out
ext = bbox.extents(back.modelspace())
print(json.dumps({"corners": [corners(e) for e in back.modelspace()],
                  "extents": [ext.extmin.x, ext.extmin.y, ext.extmax.x, ext.extmax.y]}))
)PY";
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), build, path});
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0) {
        *error = QString::fromUtf8(writer.readAllStandardError());
        return false;
    }
    const QJsonObject o = QJsonDocument::fromJson(writer.readAllStandardOutput()).object();
    for (const QJsonValue& entity : o.value(QStringLiteral("corners")).toArray()) {
        QList<QPointF> points;
        for (const QJsonValue& p : entity.toArray())
            points.append(QPointF(p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble()));
        out->corners.append(points);
    }
    const QJsonArray e = o.value(QStringLiteral("extents")).toArray();
    out->extents = QRectF(QPointF(e.at(0).toDouble(), e.at(1).toDouble()), QPointF(e.at(2).toDouble(), e.at(3).toDouble()));
    return true;
}

// The corners of each closed outline of an element, y up as the file has
// them, without the point that closes it.
QList<QPointF> outlineCorners(const ImportGeometry::Element& e)
{
    QList<QPointF> out;
    const QPainterPath placed = e.localPath.translated(e.center);
    QPointF start;
    for (int i = 0; i < placed.elementCount(); ++i) {
        const QPainterPath::Element el = placed.elementAt(i);
        const QPointF p(el.x, -el.y);
        const bool closes = i + 1 == placed.elementCount() || placed.elementAt(i + 1).isMoveTo();
        if (el.isMoveTo())
            start = p;
        if (closes && !el.isMoveTo() && QLineF(p, start).length() < 1e-9)
            continue;
        out.append(p);
    }
    return out;
}

QString describe(const QList<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
    return parts.join(QLatin1Char(' '));
}

bool sameCorners(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QLineF(a.at(i), b.at(i)).length() > 1e-9)
            return false;
    }
    return true;
}

using namespace DxfTestFiles;

} // namespace

class TestDxfSolids : public QObject
{
    Q_OBJECT
private slots:
    // Each entity one closed outline through the corners ezdxf gives it, in
    // its order (a SOLID's and a TRACE's 1, 2, 4, 3), a triangle where the
    // last two corners are one; the plane of a SOLID or TRACE (its
    // extrusion) places it, a 3DFACE is flattened. The warning says the fill
    // was left out, also for those inside blocks.
    void cornerEntitiesAsEzdxfReadsThem_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QList<int>>("cornerCounts"); // per element
        QTest::addColumn<int>("faces");               // named in the warning
        QTest::newRow("SOLID box") << "msp.add_solid([(0, 0), (10, 0), (0, 5), (10, 5)])" << QList<int>{4} << 1;
        QTest::newRow("SOLID of three corners") << "msp.add_solid([(0, 0), (10, 0), (5, 8)])" << QList<int>{3} << 1;
        QTest::newRow("SOLID whose last corners coincide")
            << "msp.add_solid([(0, 0), (10, 0), (5, 8), (5, 8)])" << QList<int>{3} << 1;
        QTest::newRow("TRACE") << "msp.add_trace([(2, 1), (12, 3), (1, 6), (11, 9)])" << QList<int>{4} << 1;
        QTest::newRow("SOLID mirrored by its extrusion")
            << "msp.add_solid([(1, 0), (10, 0), (1, 5), (10, 6)], dxfattribs={'extrusion': (0, 0, -1)})"
            << QList<int>{4} << 1;
        QTest::newRow("TRACE in a tilted plane at an elevation")
            << "msp.add_trace([(0, 0, 2), (10, 0, 2), (0, 5, 2), (10, 5, 2)], dxfattribs={'extrusion': (0.6, 0.2, 0.77)})"
            << QList<int>{4} << 1;
        QTest::newRow("SOLID in a plane near the pole")
            << "msp.add_solid([(0, 0), (10, 0), (0, 5), (10, 5)], dxfattribs={'extrusion': (0.01, 0.01, 1)})"
            << QList<int>{4} << 1;
        QTest::newRow("3DFACE flattened")
            << "msp.add_3dface([(0, 0, 1), (10, 0, 5), (12, 6, -3), (-1, 5, 2)])" << QList<int>{4} << 1;
        QTest::newRow("3DFACE triangle") << "msp.add_3dface([(0, 0, 0), (10, 0, 1), (4, 7, 2), (4, 7, 2)])"
                                         << QList<int>{3} << 1;
        // A dia-like chip: a body and two pins in a block placed twice,
        // turned and scaled, beside a line that is no face.
        QTest::newRow("SOLIDs in a block")
            << "chip = doc.blocks.new('CHIP', base_point=(1, 1))\n"
               "chip.add_solid([(1, 1), (21, 1), (1, 11), (21, 11)])\n"
               "chip.add_solid([(3, 11), (5, 11), (3, 14), (5, 14)])\n"
               "chip.add_trace([(15, 11), (17, 11), (15, 14), (17, 14)])\n"
               "msp.add_blockref('CHIP', (30, 40))\n"
               "msp.add_blockref('CHIP', (80, 40), dxfattribs={'rotation': 30, 'xscale': 0.5, 'yscale': 0.5})\n"
               "msp.add_line((0, 0), (5, 5))"
            << QList<int>{12, 12, 2} << 6;
    }
    void cornerEntitiesAsEzdxfReadsThem()
    {
        QFETCH(QString, build);
        QFETCH(QList<int>, cornerCounts);
        QFETCH(int, faces);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("faces.dxf"));
        Written written;
        QString error;
        QVERIFY2(writeWithEzdxf(build, path, &written, &error), qPrintable(error));

        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), cornerCounts.size());
        for (qsizetype i = 0; i < cornerCounts.size(); ++i) {
            const QList<QPointF> got = outlineCorners(r.geometry.elements.at(i));
            QCOMPARE(got.size(), cornerCounts.at(i));
            // ezdxf keeps a coincident fourth corner of a 3DFACE; a
            // triangle is three.
            QList<QPointF> want = written.corners.at(i);
            if (want.size() == 4 && cornerCounts.at(i) == 3 && QLineF(want.at(2), want.at(3)).length() < 1e-9)
                want.removeLast();
            if (!want.isEmpty())
                QVERIFY2(sameCorners(got, want), qPrintable(describe(got) + QStringLiteral(" / ezdxf ") + describe(want)));
        }
        const QRectF yUp(r.geometry.bounds.left(), -r.geometry.bounds.bottom(), r.geometry.bounds.width(),
                         r.geometry.bounds.height());
        QVERIFY2(std::abs(yUp.left() - written.extents.left()) < 1e-6
                     && std::abs(yUp.right() - written.extents.right()) < 1e-6
                     && std::abs(yUp.top() - written.extents.top()) < 1e-6
                     && std::abs(yUp.bottom() - written.extents.bottom()) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(yUp.left())
                                .arg(yUp.top())
                                .arg(yUp.right())
                                .arg(yUp.bottom())));
        QVERIFY2(r.geometry.warnings.contains(kFaceNote.arg(faces)), qPrintable(r.geometry.warnings.join(QLatin1Char('|'))));
    }

    // A drawing of faces alone comes in, and what the reader left out
    // reaches the import's warning, as the window and "importCad" show it.
    void faceNoteReachesTheImport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pads.dxf"));
        Written written;
        QString error;
        QVERIFY2(writeWithEzdxf(QStringLiteral("for i in range(4):\n"
                                               "    msp.add_solid([(i * 10, 0), (i * 10 + 6, 0), (i * 10, 4), (i * 10 + 6, 4)])"),
                                path, &written, &error),
                 qPrintable(error));
        const GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        MarkDocument doc;
        ImportOptions o;
        o.mode = ImportOptions::PerElement;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, parsed.geometry, o);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.objectIds.size(), 4);
        QVERIFY2(r.warning.split(QLatin1Char('\n')).contains(kFaceNote.arg(4)), qPrintable(r.warning));
    }

    // A drawing with nothing drawable names the kinds of entity in it that
    // the reader does not draw, in the order they first appear, those inside
    // the blocks it places too.
    void refusalNamesTheKindsNotDrawn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString solid3d = entity(QStringLiteral("3DSOLID"), {{8, "0"}, {1, "acis"}});
        const QString region = entity(QStringLiteral("REGION"), {{8, "0"}});
        const QString image = entity(QStringLiteral("IMAGE"), {{8, "0"}, {10, "0"}, {20, "0"}});
        const QString point = entity(QStringLiteral("POINT"), {{10, "1"}, {20, "1"}});
        const QString prefix = QStringLiteral("DXF 文件中无可导入的几何（共 %1 个实体，%2 个填充被忽略），不支持的实体类型：%3");
        QTest::newRow("3DSOLID, REGION, IMAGE") << drawing(solid3d + region + solid3d + image)
                                                << prefix.arg(4).arg(0).arg(QStringLiteral("3DSOLID, REGION, IMAGE"));
        QTest::newRow("points") << drawing(point + point) << prefix.arg(2).arg(0).arg(QStringLiteral("POINT"));
        QTest::newRow("inside a placed block")
            << drawing(entity(QStringLiteral("INSERT"), {{2, "B"}}) + region,
                       block(QStringLiteral("B"), entity(QStringLiteral("BODY"), {{8, "0"}}) + entity(QStringLiteral("MESH"), {})))
            << prefix.arg(2).arg(0).arg(QStringLiteral("BODY, MESH, REGION"));
        // Kinds the reader draws that drew nothing are not named.
        QTest::newRow("known kinds only")
            << drawing(entity(QStringLiteral("CIRCLE"), {{40, "0"}}) + entity(QStringLiteral("HATCH"), {{8, "0"}}))
            << QStringLiteral("DXF 文件中无可导入的几何（共 2 个实体，1 个填充被忽略）");
    }
    void refusalNamesTheKindsNotDrawn()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nothing.dxf"));
        TestFiles::writeFile(path, text.toUtf8());
        const GeometryImporter::ParseResult r = GeometryImporter::parseFile(path);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
    }
};

QTEST_GUILESS_MAIN(TestDxfSolids)
#include "tst_dxfsolids.moc"
