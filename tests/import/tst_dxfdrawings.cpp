// Drawings as CAD programs write them (tests/import/dxfdata, written with
// python3-ezdxf by write_fixtures.py there), read against the geometry ezdxf
// itself gives them; and drawings built here where the point is one rule.
#include "dxftestfiles.h"
#include "import/dxfparser.h"
#include "import/dxfparserentities.h"
#include "import/readerpaths.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace DxfEntities;

namespace {

QString fixture(const QString& name)
{
    return qEnvironmentVariable("TARVEX_SOURCE_DIR") + QStringLiteral("/tests/import/dxfdata/") + name;
}

using namespace DxfTestFiles;

QString square(double x, double y, double side)
{
    const QString x0 = QString::number(x), y0 = QString::number(y);
    const QString x1 = QString::number(x + side), y1 = QString::number(y + side);
    return entity(QStringLiteral("LWPOLYLINE"),
                  {{90, "4"}, {70, "1"}, {10, x0}, {20, y0}, {10, x1}, {20, y0}, {10, x1}, {20, y1}, {10, x0}, {20, y1}});
}

// The drawing's box in the file's own frame (y up), as ezdxf reports it.
QRectF yUp(const QRectF& sceneBounds)
{
    return QRectF(sceneBounds.left(), -sceneBounds.bottom(), sceneBounds.width(), sceneBounds.height());
}

bool near(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

QString describe(const QRectF& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

int closedSubpaths(const QPainterPath& path)
{
    int closed = 0;
    QPointF start;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const bool endsSubpath = i + 1 == path.elementCount() || path.elementAt(i + 1).isMoveTo();
        if (e.isMoveTo())
            start = e;
        else if (endsSubpath && QLineF(start, e).length() < 1e-9)
            ++closed;
    }
    return closed;
}

double distanceToPath(const QPainterPath& path, const QPointF& p)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 1; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo())
            continue;
        const QPointF a = path.elementAt(i - 1), b = path.elementAt(i);
        const QPointF d = b - a;
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, QLineF(p, a + t * d).length());
    }
    return best;
}

using Pairs = QList<QPair<int, QString>>;

// A drawing ezdxf writes from the lines of Python given (a document `doc`
// and its model space `msp` at hand), and the box ezdxf gives each entity of
// the model space read back (y up), in order; for an MTEXT also the
// baseline of its last line where ezdxf's explosion into TEXT lines puts it
// (NaN for other entities).
struct EzdxfDrawing
{
    QString path;
    QList<QRectF> boxes;
    QList<double> lastBaselines;
};

QString writeWithEzdxf(const QString& body, const QTemporaryDir& dir, EzdxfDrawing* out)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        return QStringLiteral("python3 is part of the package list");
    const QString script = QStringLiteral(R"PY(
import json, sys, ezdxf
from ezdxf import bbox
from ezdxf.math import Vec2
from ezdxf.render import mleader
path = sys.argv[1]
doc = ezdxf.new("R2010", units=4)
msp = doc.modelspace()
%1
doc.saveas(path)
from ezdxf.addons import MTextExplode
boxes = []
for e in ezdxf.readfile(path).modelspace():
    b = bbox.extents([e], flatten=0.001)
    boxes.append([b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y, None])
scratch = ezdxf.readfile(path).modelspace()
with MTextExplode(scratch) as xpl:
    for i, e in enumerate(list(scratch)):
        if e.dxftype() != "MTEXT":
            continue
        known = set(x.dxf.handle for x in scratch)
        xpl.explode(e)
        ys = [x.dxf.insert.y for x in scratch if x.dxf.handle not in known and x.dxftype() == "TEXT"]
        boxes[i][4] = min(ys) if ys else None
print(json.dumps(boxes))
)PY").arg(body);
    out->path = dir.filePath(QStringLiteral("drawing.dxf"));
    QProcess writer;
    writer.start(python, {QStringLiteral("-c"), script, out->path});
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0)
        return QString::fromUtf8(writer.readAllStandardError());
    for (const QJsonValue& v : QJsonDocument::fromJson(writer.readAllStandardOutput()).array()) {
        const QJsonArray b = v.toArray();
        out->boxes.append(QRectF(QPointF(b.at(0).toDouble(), b.at(1).toDouble()),
                                 QPointF(b.at(2).toDouble(), b.at(3).toDouble())));
        out->lastBaselines.append(b.at(4).isDouble() ? b.at(4).toDouble() : qQNaN());
    }
    return QString();
}

// An element's box in the file's frame (y up).
QRectF elementBox(const ImportGeometry::Element& e) { return yUp(e.localBounds.translated(e.center)); }

} // namespace

class TestDxfDrawings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QVERIFY2(QFile::exists(fixture(QStringLiteral("minsert.dxf"))), qPrintable(fixture(QStringLiteral("minsert.dxf"))));
    }

    // ezdxf's extents of each drawing's model space (y up), and the closed
    // outlines it is made of.
    void drawingsAsEzdxfReadsThem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRectF>("extents");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("elements");
        QTest::addColumn<int>("closed");
        // the sheet's frame and title block are paper space
        QTest::newRow("paper space of a R2000 drawing") << "paperspace2000.dxf" << QRectF(40, 40, 20, 20) << 0.01 << 1
                                                        << 1;
        QTest::newRow("paper space of a R12 drawing") << "paperspace12.dxf" << QRectF(40, 40, 20, 20) << 0.01 << 1
                                                      << 1;
        QTest::newRow("array reference: 3 x 4 turned squares")
            << "minsert.dxf" << QRectF(-4, 20, 34.7846, 36.2487) << 0.001 << 1 << 12;
        QTest::newRow("spline through fit points and end tangents")
            << "splinefittangents.dxf" << QRectF(0, 0, 100, 40.4552) << 0.3 << 1 << 0;
        QTest::newRow("spline through fit points alone")
            << "splinefit.dxf" << QRectF(0, 0, 100, 40.6684) << 0.5 << 1 << 0;
        QTest::newRow("rational spline: its weight lifts the peak")
            << "splinerational.dxf" << QRectF(0, 0, 100, 75) << 0.05 << 1 << 0;
        QTest::newRow("hatch of a bulged polyline: its boundary")
            << "hatchpolyline.dxf" << QRectF(0, 0, 50, 20) << 0.05 << 1 << 1;
        QTest::newRow("hatch of line, arc, elliptic arc and spline edges")
            << "hatchedges.dxf" << QRectF(0, 0, 60, 27.5) << 0.05 << 1 << 1;
    }
    void drawingsAsEzdxfReadsThem()
    {
        QFETCH(QString, file);
        QFETCH(QRectF, extents);
        QFETCH(double, tolerance);
        QFETCH(int, elements);
        QFETCH(int, closed);
        const ReaderResult r = DxfParser::parseFile(fixture(file));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF got = yUp(r.geometry.bounds);
        QVERIFY2(near(got.left(), extents.left(), tolerance) && near(got.top(), extents.top(), tolerance)
                     && near(got.right(), extents.right(), tolerance)
                     && near(got.bottom(), extents.bottom(), tolerance),
                 qPrintable(describe(got) + QStringLiteral(" not ") + describe(extents)));
        QCOMPARE(r.geometry.elements.size(), elements);
        QCOMPARE(closedSubpaths(r.geometry.combinedPath), closed);
    }

    // Neither a paper-space reference with its attributes nor a reference
    // to a layout's block joins the model; a paper-space entity's layer
    // takes no number.
    void paperSpaceStaysOut_data()
    {
        QTest::addColumn<QString>("entities");
        QTest::addColumn<QStringList>("layers");
        const QString attribute = entity(QStringLiteral("ATTRIB"), {{8, "PAPER"}, {40, "5"}, {1, "REV A"}, {2, "R"}});
        const QString seqend = lines({QStringLiteral("0"), QStringLiteral("SEQEND")});
        QTest::newRow("flagged reference and its attributes")
            << entity(QStringLiteral("INSERT"), {{8, "PAPER"}, {67, "1"}, {66, "1"}, {2, "FRAME"}}) + attribute + seqend
            << QStringList{"0"};
        QTest::newRow("flagged line") << entity(QStringLiteral("LINE"), {{8, "PAPER"}, {67, "1"}, {11, "400"}})
                                      << QStringList{"0"};
        QTest::newRow("reference to the layout's block")
            << entity(QStringLiteral("INSERT"), {{8, "PAPER"}, {2, "*Paper_Space0"}}) << QStringList{"PAPER", "0"};
        QTest::newRow("reference to it, other case")
            << entity(QStringLiteral("INSERT"), {{8, "PAPER"}, {2, "*PAPER_SPACE"}}) << QStringList{"PAPER", "0"};
    }
    void paperSpaceStaysOut()
    {
        QFETCH(QString, entities);
        QFETCH(QStringList, layers);
        const QString frame = entity(QStringLiteral("LINE"), {{11, "400"}, {21, "300"}});
        const QString blocks = block(QStringLiteral("FRAME"), frame) + block(QStringLiteral("*Paper_Space0"), frame)
                               + block(QStringLiteral("*PAPER_SPACE"), frame);
        const ReaderResult r = DxfParser::parseContent(
            drawing(entities + entity(QStringLiteral("CIRCLE"), {{10, "50"}, {20, "50"}, {40, "10"}}), blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(yUp(r.geometry.bounds), QRectF(40, 40, 20, 20));
        QCOMPARE(r.geometry.layerNames, layers);
    }

    // The squares of a 3 x 4 array as its cells: the spacing runs along the
    // reference's turned axes and is not scaled with the block.
    void arrayReferenceMakesEveryCell_data()
    {
        QTest::addColumn<Pairs>("reference");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QPointF>("lastCell"); // the far corner's copy of the block's origin, y up
        QTest::newRow("3 x 4") << Pairs{{70, "3"}, {71, "4"}, {44, "10"}, {45, "8"}} << 12 << QPointF(20, 24);
        QTest::newRow("turned 90 degrees") << Pairs{{70, "3"}, {71, "4"}, {44, "10"}, {45, "8"}, {50, "90"}} << 12
                                           << QPointF(-24, 20);
        QTest::newRow("scaled: spacing kept")
            << Pairs{{70, "2"}, {71, "1"}, {44, "10"}, {41, "3"}, {42, "3"}} << 2 << QPointF(10, 0);
        QTest::newRow("moved") << Pairs{{10, "100"}, {20, "50"}, {70, "2"}, {71, "2"}, {44, "5"}, {45, "5"}} << 4
                               << QPointF(105, 55);
        QTest::newRow("counts of 0 are one cell") << Pairs{{70, "0"}, {71, "0"}, {44, "10"}} << 1 << QPointF(0, 0);
        QTest::newRow("negative counts are one cell") << Pairs{{70, "-3"}, {71, "-1"}} << 1 << QPointF(0, 0);
    }
    void arrayReferenceMakesEveryCell()
    {
        QFETCH(Pairs, reference);
        QFETCH(int, cells);
        QFETCH(QPointF, lastCell);
        // a line from the block's origin, so that each copy's start is its cell
        const QString blocks = block(QStringLiteral("B"), entity(QStringLiteral("LINE"), {{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
        const ReaderResult r
            = DxfParser::parseContent(drawing(entity(QStringLiteral("INSERT"), Pairs{{2, "B"}} + reference), blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QPainterPath& p = r.geometry.combinedPath;
        QCOMPARE(p.elementCount(), 2 * cells);
        const QPointF last(p.elementAt(p.elementCount() - 2).x, -p.elementAt(p.elementCount() - 2).y);
        QVERIFY2(QLineF(last, lastCell).length() < 1e-9,
                 qPrintable(QStringLiteral("%1, %2").arg(last.x()).arg(last.y())));
    }

    // An array past the cap is refused as soon as it is seen, not made.
    void hugeArrayRefused()
    {
        const QString blocks = block(QStringLiteral("B"), square(0, 0, 1));
        const ReaderResult r = DxfParser::parseContent(drawing(
            entity(QStringLiteral("INSERT"), {{2, "B"}, {70, "2000000000"}, {71, "2000000000"}, {44, "1"}}), blocks));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(kMaxDrawingPoints));
    }

    // A spline given by fit points runs through every one of them, leaving
    // its ends along the tangents the file gives.
    void fitPointSplinePassesItsPoints_data()
    {
        QTest::addColumn<Pairs>("tangents");
        QTest::addColumn<QPointF>("startDirection"); // null: not checked
        QTest::newRow("without tangents") << Pairs() << QPointF();
        QTest::newRow("tangents up and down") << Pairs{{12, "0"}, {22, "1"}, {13, "0"}, {23, "-1"}} << QPointF(0, 1);
        QTest::newRow("tangents of any length") << Pairs{{12, "-30"}, {22, "30"}, {13, "5"}, {23, "0"}}
                                                << QPointF(-M_SQRT1_2, M_SQRT1_2);
    }
    void fitPointSplinePassesItsPoints()
    {
        QFETCH(Pairs, tangents);
        QFETCH(QPointF, startDirection);
        const QList<QPointF> fit{{0, 0}, {20, 30}, {45, 10}, {45, 10}, {70, 40}, {100, 0}};
        Pairs pairs{{71, "3"}, {74, QString::number(fit.size())}};
        for (const QPointF& f : fit)
            pairs << qMakePair(11, QString::number(f.x())) << qMakePair(21, QString::number(f.y()));
        pairs += tangents;
        const ReaderResult r = DxfParser::parseContent(drawing(entity(QStringLiteral("SPLINE"), pairs)));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QPainterPath yUpPath = QTransform::fromScale(1, -1).map(r.geometry.combinedPath);
        for (const QPointF& f : fit)
            // within the chords' sag at 8 samples a control point
            QVERIFY2(distanceToPath(yUpPath, f) < 0.15, qPrintable(QStringLiteral("%1, %2: %3").arg(f.x()).arg(f.y()).arg(distanceToPath(yUpPath, f))));
        QVERIFY(QLineF(yUpPath.elementAt(0), fit.first()).length() < 1e-9);
        QVERIFY(QLineF(yUpPath.elementAt(yUpPath.elementCount() - 1), fit.last()).length() < 1e-9);
        if (!startDirection.isNull()) {
            const QLineF first(yUpPath.elementAt(0), yUpPath.elementAt(1));
            const QPointF d = (first.p2() - first.p1()) / first.length();
            // the first chord already bends a little away from the tangent
            QVERIFY2(QPointF::dotProduct(d, startDirection) > 0.98,
                     qPrintable(QStringLiteral("%1, %2").arg(d.x()).arg(d.y())));
        }
    }

    // Weights of one leave the curve as it was; a weight above one pulls it
    // towards its control point, exactly as the rational curve's formula.
    void rationalSplineFollowsItsWeights_data()
    {
        QTest::addColumn<QString>("middleWeight");
        QTest::addColumn<double>("peak");
        QTest::newRow("weights of one") << "1" << 50.0;
        QTest::newRow("weight 3") << "3" << 75.0;
        QTest::newRow("weight 0.5") << "0.5" << 100.0 * 0.5 * 0.5 / (0.25 + 0.5 * 0.5 + 0.25);
        QTest::newRow("a weight of 0 is not usable: plain curve") << "0" << 50.0;
    }
    void rationalSplineFollowsItsWeights()
    {
        QFETCH(QString, middleWeight);
        QFETCH(double, peak);
        Pairs pairs{{70, "4"}, {71, "2"}, {72, "6"}, {73, "3"}};
        for (const char* k : {"0", "0", "0", "1", "1", "1"})
            pairs << qMakePair(40, QString::fromLatin1(k));
        pairs << Pairs{{10, "0"}, {20, "0"}, {41, "1"}, {10, "50"}, {20, "100"}, {41, middleWeight}, {10, "100"},
                       {20, "0"}, {41, "1"}};
        const ReaderResult r = DxfParser::parseContent(drawing(entity(QStringLiteral("SPLINE"), pairs)));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QPainterPath p = QTransform::fromScale(1, -1).map(r.geometry.combinedPath);
        // 24 steps: the middle sample is the curve's peak
        QCOMPARE(p.elementCount(), 25);
        QVERIFY2(near(p.elementAt(12).y, peak, 1e-9), qPrintable(QString::number(p.elementAt(12).y)));
        QVERIFY(near(p.elementAt(12).x, 50, 1e-9));
    }

    // The serial of a tag block comes in as a text; the invisible order
    // number and the block's attribute definitions draw nothing.
    void visibleAttributesComeInAsTexts()
    {
        const ReaderResult r = DxfParser::parseFile(fixture(QStringLiteral("attribs.dxf")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.textCount, 1);
        // ezdxf's extents of the frame; the serial stands inside it
        QCOMPARE(yUp(r.geometry.elements.at(0).localBounds.translated(r.geometry.elements.at(0).center)),
                 QRectF(100, 50, 60, 20));
        const QRectF serial
            = yUp(r.geometry.elements.at(1).localBounds.translated(r.geometry.elements.at(1).center));
        QVERIFY2(near(serial.left(), 105, 0.5) && near(serial.top(), 58, 0.1) && serial.height() > 2
                     && serial.right() < 160,
                 qPrintable(describe(serial)));
    }

    // An attribute is laid out by the TEXT rules: its 74 is TEXT's 73, its
    // own 73 (field length) and 70 play no part.
    void attributeIsLaidOutAsText_data()
    {
        QTest::addColumn<Pairs>("attribute");
        QTest::addColumn<Pairs>("text");
        const Pairs common{{10, "12"}, {20, "-4"}, {40, "3.5"}, {1, "SN 123"}};
        QTest::newRow("plain") << (common + Pairs{{2, "SERIAL"}, {70, "0"}}) << common;
        QTest::newRow("turned and aligned") << (common + Pairs{{50, "30"}, {72, "1"}, {11, "20"}, {21, "0"}, {2, "T"},
                                                               {70, "8"}, {73, "12"}, {74, "2"}})
                                            << (common + Pairs{{50, "30"}, {72, "1"}, {11, "20"}, {21, "0"}, {73, "2"}});
        QTest::newRow("embedded copy after 101 left out")
            << (common + Pairs{{2, "T"}, {101, "Embedded Object"}, {10, "500"}, {20, "500"}, {1, "OTHER"}}) << common;
    }
    void attributeIsLaidOutAsText()
    {
        QFETCH(Pairs, attribute);
        QFETCH(Pairs, text);
        const ReaderResult a = DxfParser::parseContent(drawing(entity(QStringLiteral("ATTRIB"), attribute)));
        const ReaderResult t = DxfParser::parseContent(drawing(entity(QStringLiteral("TEXT"), text)));
        QVERIFY2(a.ok && t.ok, qPrintable(a.error + t.error));
        QVERIFY(!t.geometry.combinedPath.isEmpty());
        QCOMPARE(a.geometry.combinedPath, t.geometry.combinedPath);
        QCOMPARE(a.geometry.textCount, 1);
    }

    void hiddenAttributesAndDefinitionsDrawNothing_data()
    {
        QTest::addColumn<QString>("entities");
        QTest::addColumn<QString>("blocks");
        const Pairs value{{10, "0"}, {20, "0"}, {40, "5"}, {1, "HIDDEN"}, {2, "TAG"}};
        QTest::newRow("invisible attribute") << entity(QStringLiteral("ATTRIB"), value + Pairs{{70, "1"}})
                                             << QString();
        QTest::newRow("invisible and constant") << entity(QStringLiteral("ATTRIB"), value + Pairs{{70, "3"}})
                                                << QString();
        QTest::newRow("definition in a block")
            << entity(QStringLiteral("INSERT"), {{2, "B"}})
            << block(QStringLiteral("B"), entity(QStringLiteral("ATTDEF"), value + Pairs{{3, "Prompt"}, {70, "0"}}));
    }
    void hiddenAttributesAndDefinitionsDrawNothing()
    {
        QFETCH(QString, entities);
        QFETCH(QString, blocks);
        const ReaderResult r = DxfParser::parseContent(
            drawing(entities + entity(QStringLiteral("LINE"), {{11, "1"}}), blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.textCount, 0);
        QCOMPARE(r.geometry.combinedPath.elementCount(), 2);
    }

    // A dimension comes in as its block's lines, ticks and text: the lines'
    // extents are ezdxf's, the text stands just above them.
    // The point beside it is named in the notes.
    void dimensionAsItsBlockPointNamed()
    {
        const ReaderResult r = DxfParser::parseFile(fixture(QStringLiteral("dimension.dxf")));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        const ImportGeometry::Element& dim = r.geometry.elements.at(1);
        const QRectF box = yUp(dim.localBounds.translated(dim.center));
        // ezdxf's ticks include their width
        QVERIFY2(near(box.left(), -0.0968, 0.02) && near(box.right(), 80.0968, 0.02) && near(box.top(), 0.125, 0.001)
                     && box.bottom() > 15.375 && box.bottom() < 20,
                 qPrintable(describe(box)));
        QCOMPARE(r.geometry.warnings, QStringList{QStringLiteral("1 个点（POINT）无轮廓，未导入")});
    }

    void dimensionPlacedByItsCloneOffset()
    {
        const QString blocks = block(QStringLiteral("*D1"), entity(QStringLiteral("LINE"), {{10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}}));
        // 10/20 is the definition point and 70 the dimension's type: neither moves nor repeats it
        const ReaderResult r = DxfParser::parseContent(drawing(
            entity(QStringLiteral("DIMENSION"), {{2, "*D1"}, {10, "50"}, {20, "50"}, {12, "3"}, {22, "4"}, {70, "32"},
                                                 {44, "7"}, {71, "5"}}),
            blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.combinedPath.elementCount(), 2);
        QCOMPARE(yUp(r.geometry.bounds), QRectF(3, 4, 10, 0));
    }

    // Each boundary path is one closed outline; the notes say the fill was
    // not taken.
    void hatchBoundariesAsClosedOutlines_data()
    {
        QTest::addColumn<Pairs>("boundary");
        QTest::addColumn<QRectF>("extents");
        QTest::addColumn<int>("closed");
        const Pairs square{{92, "2"}, {72, "0"}, {73, "1"}, {93, "4"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"},
                           {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}, {97, "0"}};
        QTest::newRow("polyline") << (Pairs{{91, "1"}} + square) << QRectF(0, 0, 10, 10) << 1;
        Pairs hole{{92, "2"}, {72, "1"}, {73, "1"}, {93, "2"}, {10, "3"}, {20, "5"}, {42, "1"}, {10, "7"}, {20, "5"},
                   {42, "1"}, {97, "0"}};
        QTest::newRow("polyline and a round hole") << (Pairs{{91, "2"}} + square + hole) << QRectF(0, 0, 10, 10) << 2;
        // a quarter circle of radius 5 closed by its chord; a clockwise
        // edge's angles are written as 360 - angle, so 0..90 is the quarter
        // from 270 to 360
        const auto quarter = [](const char* ccw, const char* x0, const char* y0, const char* x1, const char* y1) {
            return Pairs{{91, "1"}, {92, "1"}, {93, "2"}, {72, "2"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "0"},
                         {51, "90"}, {73, ccw}, {72, "1"}, {10, x0}, {20, y0}, {11, x1}, {21, y1}, {97, "0"}};
        };
        QTest::newRow("counter-clockwise arc edge") << quarter("1", "0", "5", "5", "0") << QRectF(0, 0, 5, 5) << 1;
        QTest::newRow("clockwise arc edge") << quarter("0", "0", "-5", "5", "0") << QRectF(0, -5, 5, 5) << 1;
        const Pairs ellipse{{91, "1"}, {92, "1"}, {93, "2"}, {72, "3"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
                            {40, "0.5"}, {50, "0"}, {51, "180"}, {73, "1"}, {72, "1"}, {10, "-10"}, {20, "0"},
                            {11, "10"}, {21, "0"}, {97, "0"}};
        QTest::newRow("half ellipse edge") << ellipse << QRectF(-10, 0, 20, 5) << 1;
        // the pattern's lines and the seed point reuse the boundary's codes
        const Pairs pattern{{75, "1"}, {76, "1"}, {52, "0"}, {41, "1"}, {77, "0"}, {78, "1"}, {53, "45"}, {43, "0"},
                            {44, "0"}, {45, "-100"}, {46, "100"}, {79, "0"}, {98, "1"}, {10, "500"}, {20, "500"}};
        QTest::newRow("pattern and seed after it") << (Pairs{{91, "1"}} + square + pattern) << QRectF(0, 0, 10, 10)
                                                   << 1;
    }
    void hatchBoundariesAsClosedOutlines()
    {
        QFETCH(Pairs, boundary);
        QFETCH(QRectF, extents);
        QFETCH(int, closed);
        // the elevation point comes first, as files write it
        const Pairs head{{10, "0"}, {20, "0"}, {30, "0"}, {2, "ANSI31"}, {70, "0"}, {71, "0"}};
        const ReaderResult r = DxfParser::parseContent(drawing(entity(QStringLiteral("HATCH"), head + boundary)));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF got = yUp(r.geometry.bounds);
        QVERIFY2(near(got.left(), extents.left(), 0.01) && near(got.top(), extents.top(), 0.01)
                     && near(got.right(), extents.right(), 0.01) && near(got.bottom(), extents.bottom(), 0.01),
                 qPrintable(describe(got)));
        QCOMPARE(closedSubpaths(r.geometry.combinedPath), closed);
        QCOMPARE(r.geometry.fillCount, 1);
        QCOMPARE(r.geometry.warnings, QStringList{QStringLiteral("1 个填充只导入了边界轮廓，填充图案未导入")});
    }

    // A point of a nested block is charged once, not at every level: 100,000
    // pads in three levels are 500,000 points and import whole.
    void nestedPanelImports()
    {
        const QString pad = block(QStringLiteral("PAD"), square(0, 0, 0.8));
        QString row, tile, entities;
        for (int i = 0; i < 10; ++i)
            row += entity(QStringLiteral("INSERT"), {{2, "PAD"}, {10, QString::number(i * 1.1)}});
        for (int j = 0; j < 10; ++j)
            tile += entity(QStringLiteral("INSERT"), {{2, "ROW"}, {20, QString::number(j * 1.1)}});
        for (int t = 0; t < 1000; ++t)
            entities += entity(QStringLiteral("INSERT"), {{2, "TILE"}, {10, QString::number(t % 40 * 11.1)},
                                                          {20, QString::number(t / 40 * 6.96)}});
        const ReaderResult r = DxfParser::parseContent(
            drawing(entities, pad + block(QStringLiteral("ROW"), row) + block(QStringLiteral("TILE"), tile)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1000);
        QCOMPARE(r.geometry.combinedPath.elementCount(), 100000 * 5);
    }

    // Half the cap's points three references deep: charged at each level
    // they would pass it.
    void nestedPointsChargedOnce()
    {
        const int controls = int(kMaxDrawingPoints / 16);
        QStringList l{QStringLiteral("0"), QStringLiteral("SPLINE"), QStringLiteral("71"), QStringLiteral("1")};
        l.reserve(4 + 4 * controls);
        for (int i = 0; i < controls; ++i)
            l << QStringLiteral("10") << QString::number(i) << QStringLiteral("20") << QStringLiteral("0");
        const QString blocks = block(QStringLiteral("S"), lines(l))
                               + block(QStringLiteral("L1"), entity(QStringLiteral("INSERT"), {{2, "S"}}))
                               + block(QStringLiteral("L2"), entity(QStringLiteral("INSERT"), {{2, "L1"}}));
        const ReaderResult r = DxfParser::parseContent(drawing(entity(QStringLiteral("INSERT"), {{2, "L2"}}), blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.combinedPath.elementCount(), 8 * controls + 1);
    }

    // 60,000 rounded rectangles, 4.62 million points: an ordinary large
    // drawing within the memory the cap stands for.
    void largeDrawingImports()
    {
        constexpr int kRectangles = 60000;
        QString text;
        text.reserve(kRectangles * 220);
        const QString b = QStringLiteral("0.41421356237");
        for (int i = 0; i < kRectangles; ++i) {
            const double x = i % 300 * 14.0, y = i / 300 * 9.0;
            const auto n = [](double v) { return QString::number(v); };
            text += entity(QStringLiteral("LWPOLYLINE"),
                           {{90, "8"}, {70, "1"}, {10, n(x + 1)}, {20, n(y)}, {10, n(x + 9)}, {20, n(y)}, {42, b},
                            {10, n(x + 10)}, {20, n(y + 1)}, {10, n(x + 10)}, {20, n(y + 5)}, {42, b},
                            {10, n(x + 9)}, {20, n(y + 6)}, {10, n(x + 1)}, {20, n(y + 6)}, {42, b}, {10, n(x)},
                            {20, n(y + 5)}, {10, n(x)}, {20, n(y + 1)}, {42, b}});
        }
        const ReaderResult r = DxfParser::parseContent(drawing(text));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), kRectangles);
        // a quarter circle is 18 steps: 2 + 4 * 18 + 3 points each
        QCOMPARE(r.geometry.combinedPath.elementCount(), qint64(kRectangles) * 77);
    }
    // ---- text layout and leaders, against ezdxf -------------------------

    // An MTEXT stands by its attachment point (71) as ezdxf places it: its
    // top the first line's capitals, its middle halfway to the last line's
    // descender line, its bottom the last line's baseline (the "pp" reach
    // below the point), each line from the point (left), centred on it or
    // ending at it. The fonts differ: the pen starts a bearing left of the
    // ink, and ezdxf's descender is a third of the height where the outline
    // font's is less.
    void mtextPlacedByAttachmentAsEzdxfPlacesIt_data()
    {
        QTest::addColumn<int>("attachment");
        QTest::addColumn<QString>("text");
        const char* names[] = {"top left",    "top centre",    "top right",   "middle left", "middle centre",
                               "middle right", "bottom left", "bottom centre", "bottom right"};
        for (int a = 1; a <= 9; ++a)
            QTest::newRow(names[a - 1]) << a << QStringLiteral("HHpp");
        for (const int a : {1, 5, 9})
            QTest::addRow("two lines, %s", names[a - 1]) << a << QStringLiteral("HHpp\\\\PHp");
    }
    void mtextPlacedByAttachmentAsEzdxfPlacesIt()
    {
        QFETCH(int, attachment);
        QFETCH(QString, text);
        QTemporaryDir dir;
        EzdxfDrawing written;
        const QString failure = writeWithEzdxf(
            QStringLiteral("msp.add_mtext('%1', dxfattribs={'char_height': 3, 'insert': (16, 8), 'attachment_point': %2})")
                .arg(text)
                .arg(attachment),
            dir, &written);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(written.boxes.size(), 1);
        const QRectF want = written.boxes.first();
        const ReaderResult r = DxfParser::parseFile(written.path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const QRectF got = elementBox(r.geometry.elements.first());
        const QString seen = describe(got) + QStringLiteral(", ezdxf ") + describe(want);
        const double h = 3;
        const int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
        // QRectF's bottom() is the top here (y up)
        if (column == 0)
            QVERIFY2(got.left() >= want.left() && near(got.left(), want.left(), 0.2 * h), qPrintable(seen));
        else if (column == 1)
            QVERIFY2(near(got.center().x(), want.center().x(), 1e-3), qPrintable(seen));
        else
            QVERIFY2(near(got.right(), want.right(), 1e-3), qPrintable(seen));
        if (row == 0)
            QVERIFY2(near(got.bottom(), want.bottom(), 1e-3), qPrintable(seen));
        else if (row == 1)
            QVERIFY2(near(got.center().y(), want.center().y(), 0.06 * h), qPrintable(seen));
        else
        {
            // the "p" reaches the outline font's descender below the baseline
            const ReaderPaths::TextMetrics font = ReaderPaths::textMetrics();
            const double depth = h * font.descender / font.capHeight;
            QVERIFY2(near(got.top(), written.lastBaselines.first() - depth, 0.02 * h), qPrintable(seen));
        }
    }

    // The dots an R12 writer leaves as LINEs whose ends are one point draw
    // nothing and are counted in the warning, as POINTs are; the drawing's
    // other lines keep ezdxf's extents.
    void zeroLengthLinesCountedInTheWarning_data()
    {
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("points");
        QTest::newRow("two dots") << 2 << 0;
        QTest::newRow("one dot and a point") << 1 << 1;
        QTest::newRow("none") << 0 << 0;
    }
    void zeroLengthLinesCountedInTheWarning()
    {
        QFETCH(int, dots);
        QFETCH(int, points);
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python))
            QSKIP("python3 is part of the package list");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dots.dxf"));
        const QString script = QStringLiteral(R"PY(
import json, sys, ezdxf
from ezdxf import bbox
path, dots, points = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_line((0, 0), (30, 0))
for i in range(dots):
    msp.add_line((10 + i, 5), (10 + i, 5))
for i in range(points):
    msp.add_point((12 + i, 6))
msp.add_line((0, 0), (0, 20))
doc.saveas(path)
back = ezdxf.readfile(path).modelspace()
zero = sum(1 for e in back.query("LINE") if e.dxf.start.isclose(e.dxf.end))
lines = [e for e in back.query("LINE") if not e.dxf.start.isclose(e.dxf.end)]
b = bbox.extents(lines)
print(json.dumps([zero, b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y]))
)PY");
        QProcess writer;
        writer.start(python, {QStringLiteral("-c"), script, path, QString::number(dots), QString::number(points)});
        QVERIFY2(writer.waitForFinished(60000) && writer.exitCode() == 0, writer.readAllStandardError().constData());
        const QJsonArray ezdxf = QJsonDocument::fromJson(writer.readAllStandardOutput()).array();
        QCOMPARE(ezdxf.at(0).toInt(), dots);
        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(yUp(r.geometry.bounds), QRectF(QPointF(ezdxf.at(1).toDouble(), ezdxf.at(2).toDouble()),
                                                QPointF(ezdxf.at(3).toDouble(), ezdxf.at(4).toDouble())));
        QStringList notes;
        if (points > 0)
            notes << QStringLiteral("%1 个点（POINT）无轮廓，未导入").arg(points);
        if (dots > 0)
            notes << QStringLiteral("%1 条长度为零的直线（LINE）无轮廓，未导入").arg(dots);
        QCOMPARE(r.geometry.warnings, notes);
    }

    // An R2000 drawing in a DOS double-byte page, written by ezdxf in that
    // page and labelled the way other CAD programs label it: its layer and
    // text read as ezdxf reads them back, where they came in as Latin-1.
    void dosCodePagesReadAsEzdxfReadsThem_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("DOS936") << QStringLiteral("DOS936") << QStringLiteral("gbk") << QStringLiteral("中文");
        QTest::newRow("DOS950") << QStringLiteral("DOS950") << QStringLiteral("cp950") << QStringLiteral("中文");
        QTest::newRow("DOS932") << QStringLiteral("DOS932") << QStringLiteral("cp932") << QStringLiteral("レーザー");
        QTest::newRow("DOS949") << QStringLiteral("DOS949") << QStringLiteral("cp949") << QStringLiteral("레이저");
    }
    void dosCodePagesReadAsEzdxfReadsThem()
    {
        QFETCH(QString, label);
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python))
            QSKIP("python3 is part of the package list");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.dxf"));
        const QString script = QStringLiteral(R"PY(
import json, sys, ezdxf
path, label, encoding, text = sys.argv[1:5]
doc = ezdxf.new("R2000")
doc.encoding = encoding
doc.layers.add(text)
doc.modelspace().add_line((0, 0), (10, 0), dxfattribs={"layer": text})
doc.modelspace().add_text(text, dxfattribs={"height": 5, "layer": text})
doc.saveas(path)
raw = open(path, "rb").read()
page = doc.header["$DWGCODEPAGE"].encode()
open(path, "wb").write(raw.replace(b"\n" + page + b"\n", b"\n" + label.encode() + b"\n", 1))
back = ezdxf.readfile(path)
print(json.dumps([back.header["$DWGCODEPAGE"], [e.dxf.layer for e in back.modelspace()],
                  [e.dxf.text for e in back.modelspace().query("TEXT")]]))
)PY");
        QProcess writer;
        writer.start(python, {QStringLiteral("-c"), script, path, label, encoding, text});
        QVERIFY2(writer.waitForFinished(60000) && writer.exitCode() == 0, writer.readAllStandardError().constData());
        const QJsonArray ezdxf = QJsonDocument::fromJson(writer.readAllStandardOutput()).array();
        QCOMPARE(ezdxf.at(0).toString(), label);
        QCOMPARE(ezdxf.at(1).toArray().at(0).toString(), text);
        QCOMPARE(ezdxf.at(2).toArray().at(0).toString(), text);
        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, QStringList{text});
        QCOMPARE(r.geometry.warnings, QStringList());
        QCOMPARE(r.geometry.textCount, 1);
    }

    // The bottom rows stand the last line's baseline on the point, where
    // ezdxf's explosion of the MTEXT into lines of TEXT puts it: "HXH" of
    // height 10 at the bottom left stood 2.85 mm above its point, its
    // descender line there. The top row puts the capitals' line there.
    void mtextBottomRowsStandOnTheLastBaseline_data()
    {
        QTest::addColumn<int>("attachment");
        QTest::addColumn<QString>("text");
        QTest::newRow("bottom left") << 7 << QStringLiteral("HXH");
        QTest::newRow("bottom centre") << 8 << QStringLiteral("HXH");
        QTest::newRow("bottom right") << 9 << QStringLiteral("HXH");
        QTest::newRow("bottom left, two lines") << 7 << QStringLiteral("HXH\\\\PXHX");
        QTest::newRow("bottom right, last line with descenders") << 9 << QStringLiteral("HXH\\\\PHHpp");
        QTest::newRow("top left") << 1 << QStringLiteral("HXH");
    }
    void mtextBottomRowsStandOnTheLastBaseline()
    {
        QFETCH(int, attachment);
        QFETCH(QString, text);
        QTemporaryDir dir;
        EzdxfDrawing written;
        const QString failure = writeWithEzdxf(
            QStringLiteral("msp.add_mtext('%1', dxfattribs={'char_height': 10, 'insert': (40, 25), 'attachment_point': %2})")
                .arg(text)
                .arg(attachment),
            dir, &written);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(written.lastBaselines.size(), 1);
        const double baseline = written.lastBaselines.first();
        QVERIFY2(!std::isnan(baseline), "ezdxf exploded no line");
        const ReaderResult r = DxfParser::parseFile(written.path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const QPainterPath ink = r.geometry.elements.first().localPath.translated(r.geometry.elements.first().center);
        // y up; the last line's capitals stand on its baseline
        double lowestCapital = std::numeric_limits<double>::max();
        const QRectF box = elementBox(r.geometry.elements.first());
        const QString seen = describe(box) + QStringLiteral(", ezdxf's last baseline ") + QString::number(baseline);
        if (attachment == 1) {
            QVERIFY2(near(baseline, 25 - 10, 1e-6), qPrintable(seen));
            QVERIFY2(near(box.bottom(), 25, 0.01), qPrintable(seen));
            return;
        }
        for (int i = 0; i < ink.elementCount(); ++i) {
            const QPointF p = ink.elementAt(i);
            if (p.x() < box.left() + 6) // the last line's first capital
                lowestCapital = std::min(lowestCapital, -p.y());
        }
        QVERIFY2(near(baseline, 25, 1e-6), qPrintable(seen));
        QVERIFY2(near(lowestCapital, baseline, 0.01), qPrintable(seen + QStringLiteral(", lowest capital ")
                                                               + QString::number(lowestCapital)));
    }

    // A sentence in a 60 mm box wraps within the box ezdxf gives it, where
    // it came in as one line three times as long.
    void mtextWrappedWithinItsBoxAsEzdxf()
    {
        QTemporaryDir dir;
        EzdxfDrawing written;
        const QString failure = writeWithEzdxf(
            QStringLiteral("msp.add_mtext('Engrave serial numbers on every anodised housing', "
                           "dxfattribs={'char_height': 5, 'insert': (10, 100), 'width': 60})"),
            dir, &written);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QRectF want = written.boxes.first();
        QVERIFY2(near(want.width(), 60, 1e-6) && want.height() > 3 * 5, qPrintable(describe(want)));
        const ReaderResult r = DxfParser::parseFile(written.path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const QRectF got = elementBox(r.geometry.elements.first());
        const QString seen = describe(got) + QStringLiteral(", ezdxf ") + describe(want);
        QVERIFY2(got.left() >= want.left() && got.right() <= want.right(), qPrintable(seen));
        // attached at its top: the capitals' line at the point, the
        // ascenders of "l" and "b" a little above it
        QVERIFY2(got.bottom() >= want.bottom() && near(got.bottom(), want.bottom(), 0.1 * 5), qPrintable(seen));
        // three lines at least: baselines five thirds of the height apart
        QVERIFY2(got.height() > 5 + 2 * 5 * 5.0 / 3.0, qPrintable(seen));
    }

    // A drawing of leaders alone imports: a LEADER's vertices as ezdxf draws
    // its line, a MULTILEADER's line from its arrow over the landing and the
    // dogleg, and its text where ezdxf puts it.
    void leadersAsEzdxfDrawsThem()
    {
        QTemporaryDir dir;
        EzdxfDrawing written;
        const QString failure = writeWithEzdxf(QStringLiteral(R"PY(
msp.add_leader([(0, 0), (10, 10), (20, 10)])
ml = msp.add_multileader_mtext("Standard")
ml.set_content("Hi there", char_height=2.5)
ml.add_leader_line(mleader.ConnectionSide.left, [Vec2(-20, -15)])
ml.build(insert=Vec2(30, 20))
)PY"),
                                               dir, &written);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(written.boxes.size(), 2);
        const ReaderResult r = DxfParser::parseFile(written.path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.polylineCount, 2);

        const ImportGeometry::Element& leader = r.geometry.elements.at(0);
        const QPainterPath line = leader.localPath.translated(leader.center);
        QCOMPARE(line.elementCount(), 3);
        const QList<QPointF> vertices{{0, 0}, {10, -10}, {20, -10}}; // y down
        for (int i = 0; i < 3; ++i)
            QVERIFY2(QLineF(line.elementAt(i), vertices.at(i)).length() < 1e-9, qPrintable(QString::number(i)));
        QCOMPARE(elementBox(leader), written.boxes.at(0));

        const ImportGeometry::Element& multi = r.geometry.elements.at(1);
        const QPainterPath drawn = multi.localPath.translated(multi.center);
        // the arrow's vertex, the landing point and the dogleg's end
        for (const QPointF& p : {QPointF(-20, 15), QPointF(20, -18.75), QPointF(28, -18.75)})
            QVERIFY2(distanceToPath(drawn, p) < 1e-9, qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
        const QRectF got = elementBox(multi), want = written.boxes.at(1);
        const QString seen = describe(got) + QStringLiteral(", ezdxf ") + describe(want);
        QVERIFY2(near(got.left(), want.left(), 1e-9) && near(got.top(), want.top(), 1e-9), qPrintable(seen));
        // the text's capitals' line at its point (the "h" reaches a little
        // above), its end where the fonts allow
        QVERIFY2(got.bottom() >= want.bottom() && near(got.bottom(), want.bottom(), 0.1 * 2.5), qPrintable(seen));
        QVERIFY2(got.right() > 30 + 2.5 && near(got.right(), want.right(), 5), qPrintable(seen));
    }
};

QTEST_MAIN(TestDxfDrawings)
#include "tst_dxfdrawings.moc"
