/*
 * Checks that a MarkShape comes back unchanged from a JSON record and from an in-memory snapshot,
 * and that damaged input is cut, defaulted or dropped in a fixed way. sample() builds one shape
 * per kind, record() and reloaded() carry it through JSON, and readShape() lays a hand-written
 * fragment over the base fields of a TestObject. The snapshot tests use captureState() and
 * restoreState() and edit the extras map in between. Test rows name their expectation by a short
 * string that the test body branches on, so a row and its branch must change together.
 * initTestCase() has to run first, because expected element counts build on its segment setting.
 */
#include "common/testobjects.h"
#include "document/fillparams.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

const double kPi = 3.141592653589793;
// A QJsonValue keeps infinity and NaN in memory, but the text form writes them as null. Rows
// therefore feed both kInf or kNaN and an explicit null.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keys that a bare TestObject writes, taken as the fields common to all objects. shapeKeys()
// subtracts them to leave what the shape itself adds.
QStringList baseRecordKeys()
{
    TestObject o;
    QJsonObject json;
    o.serialize(json);
    return json.keys();
}

// The same baseline for snapshots, read from the extras map of a captured state instead of a
// record.
QStringList baseSnapshotKeys()
{
    return TestObject().captureState().extras.keys();
}

// Returns the keys of all that base lacks, sorted so that they compare equal to the lists in
// addKindRows() whatever order the source had. With all = {path, id, kind} and base = {id} the
// result is {kind, path}. A shape key that base also holds would not show up here.
QStringList shapeKeys(const QStringList& all, const QStringList& base)
{
    QStringList out;
    for (const QString& k : all) {
        if (!base.contains(k))
            out << k;
    }
    out.sort();
    return out;
}

// Takes the list by value, so the caller's list keeps its order.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Starts from an empty object, so the returned keys are exactly those that serialize() wrote.
QJsonObject record(const MarkShape& s)
{
    QJsonObject json;
    s.serialize(json);
    return json;
}

// Through the file's text form, as a document save and load does.
std::unique_ptr<MarkShape> reloaded(const MarkShape& s)
{
    // Goes through text and not just the QJsonObject, because only the text form turns a
    // non-finite number into null and prints the doubles as digits.
    const QByteArray text = QJsonDocument(record(s)).toJson();
    auto copy = std::make_unique<MarkShape>();
    copy->deserialize(QJsonDocument::fromJson(text).object());
    return copy;
}

// Reads only the shape part over a fresh shape, like the loader does.
std::unique_ptr<MarkShape> readShape(const QJsonObject& shapePart)
{
    // The base fields come from a real TestObject, so a test row needs to hold only the shape keys
    // it is about.
    QJsonObject json;
    TestObject().serialize(json);
    // Written after the base fields, so the record claims to be a shape whatever type the
    // TestObject stored.
    json["type"] = int(MarkObjectType::Shape);
    // Copied last: a key in shapePart replaces a base key of the same name.
    for (auto it = shapePart.begin(); it != shapePart.end(); ++it)
        json[it.key()] = it.value();
    auto s = std::make_unique<MarkShape>();
    s->deserialize(json);
    return s;
}

// Searches depth first through nested arrays and objects and stops at the first null. An empty
// array or object counts as free of nulls.
bool containsNull(const QJsonValue& v)
{
    if (v.isNull())
        return true;
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray()) {
            if (containsNull(e))
                return true;
        }
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (containsNull(it.value()))
                return true;
        }
    }
    return false;
}

// One path element as the record stores it: type, x, y. The types follow QPainterPath: 0 is a
// move, 1 a line, 2 the start of a curve and 3 one of the two curve points that must follow it.
QJsonArray entry(int type, double x, double y)
{
    return QJsonArray{type, x, y};
}

// A node with both handles at zero and without an "auto" key. bezierRecords() depends on that
// missing key to see autoSmooth read as true, so don't add it here.
QJsonObject node(double x, double y)
{
    return QJsonObject{{"x", x}, {"y", y}, {"ix", 0}, {"iy", 0}, {"ox", 0}, {"oy", 0}};
}

// One shape of every kind, each with parameters away from their defaults.
std::unique_ptr<MarkShape> sample(const QString& kind)
{
    auto s = std::make_unique<MarkShape>();
    s->setId(9);
    // Switched off before the uneven scale of 1.5 by 2 is set, so that keeping the aspect has no
    // part in the result.
    s->setKeepAspect(false);
    s->setPosition(QPointF(3, 4));
    s->setRotation(20);
    s->setScale(QPointF(1.5, 2));
    if (kind == "path") {
        QPainterPath p;
        // One move, one cubic held as three elements, and one line: five elements that take both
        // segment types through the record.
        p.moveTo(0, 0);
        p.cubicTo(5, 10, 15, -10, 20, 0);
        p.lineTo(20, 8);
        s->setPath(p);
    } else if (kind == "rect") {
        s->setRect(QRectF(0, 0, 20, 10));
        // The last radius, 50, is larger than both sides of the 20 by 10 rectangle. The tests
        // compare getter with getter, so they hold for whatever value the setter keeps.
        s->setCornerRadii(1, 2, 3, 50);
    } else if (kind == "ellipse") {
        s->setEllipse(QRectF(0, 0, 20, 10));
    } else if (kind == "line") {
        s->setLine(QLineF(1, 2, 11, 7));
    } else if (kind == "polyline") {
        // The last point repeats the first, so the outline ends where it began while the kind
        // stays a polyline.
        s->setPolyline({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 0)});
    } else if (kind == "polygon") {
        s->setPolygon(7, 20, 12, 0.3);
        s->setPolygonStar(true);
        s->setPolygonInnerRatio(0.45);
    } else if (kind == "bezier") {
        s->setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 12)}, true);
        // Gives node 1 handles set by hand. snapshotValueTypes() reads this node and expects its
        // "auto" to be false.
        s->setBezierNodeHandles(1, QPointF(-2, -1), QPointF(2, 3));
    } else if (kind == "unknown") {
        // Kind 9 is reached by reading a record. The shape prepared above, with its id, position,
        // rotation and scale, is dropped here and the one from readShape() is returned.
        QJsonObject part{{"kind", 9}, {"path", QJsonArray{entry(0, -1, 0), entry(1, 1, 0)}}};
        return readShape(part);
    }
    return s;
}

// Kind, outline, position and the parameters of the shape's kind.
void compareShapes(const MarkShape& a, const MarkShape& b)
{
    // A failing QCOMPARE returns from this helper only, so the calling test goes on to its next
    // statement even though the failure is recorded.
    QCOMPARE(a.kind(), b.kind());
    QCOMPARE(a.localPath(), b.localPath());
    QCOMPARE(a.position(), b.position());
    // Compared with zero and not with b: snapshotRoundTrip() moves the origin to (5, 5) before it
    // restores, and the restore has to bring it back to zero.
    QCOMPARE(a.origin(), QPointF(0, 0));
    switch (b.kind()) {
    case MarkShape::Rect:
        QCOMPARE(a.cornerTL(), b.cornerTL());
        QCOMPARE(a.cornerTR(), b.cornerTR());
        QCOMPARE(a.cornerBR(), b.cornerBR());
        QCOMPARE(a.cornerBL(), b.cornerBL());
        break;
    case MarkShape::Ellipse:
        QCOMPARE(a.ellipseRx(), b.ellipseRx());
        QCOMPARE(a.ellipseRy(), b.ellipseRy());
        break;
    case MarkShape::Line:
        QCOMPARE(a.lineP1(), b.lineP1());
        QCOMPARE(a.lineP2(), b.lineP2());
        break;
    case MarkShape::Polygon:
        QCOMPARE(a.polySides(), b.polySides());
        QCOMPARE(a.polyW(), b.polyW());
        QCOMPARE(a.polyH(), b.polyH());
        QCOMPARE(a.polyStartAngle(), b.polyStartAngle());
        QCOMPARE(a.polyStar(), b.polyStar());
        QCOMPARE(a.polyInner(), b.polyInner());
        break;
    case MarkShape::Bezier:
        QCOMPARE(a.bezierNodes(), b.bezierNodes());
        QCOMPARE(a.bezierClosed(), b.bezierClosed());
        break;
    // Paths, polylines and unknown kinds carry nothing beyond the kind and the outline, which are
    // compared above.
    default:
        break;
    }
}

// Shared by the record and the snapshot round trip, which ties both forms to the same key set per
// kind. The lists must be in sorted order, as shapeKeys() returns them, so "polyStar" comes before
// "polyStartAngle". A new kind needs a row here and a branch in sample(), which otherwise returns
// a default shape for the unknown name.
void addKindRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("path") << "path" << QStringList{"kind", "path"};
    QTest::newRow("rect") << "rect"
                          << QStringList{"cornerBL", "cornerBR", "cornerTL", "cornerTR", "kind", "path"};
    QTest::newRow("ellipse") << "ellipse" << QStringList{"ellipseRx", "ellipseRy", "kind", "path"};
    QTest::newRow("line") << "line"
                          << QStringList{"kind", "lineP1x", "lineP1y", "lineP2x", "lineP2y", "path"};
    QTest::newRow("polyline") << "polyline" << QStringList{"kind", "path"};
    QTest::newRow("polygon") << "polygon"
                             << QStringList{"kind", "path", "polyH", "polyInner", "polySides",
                                            "polyStar", "polyStartAngle", "polyW"};
    QTest::newRow("bezier") << "bezier" << QStringList{"bezierClosed", "bezierNodes", "kind", "path"};
    // An unknown kind keeps its number and outline through a round trip and gains no other keys.
    QTest::newRow("unknown kind 9") << "unknown" << QStringList{"kind", "path"};
}

} // namespace

// Shapes are local to their slot; what the slots share is the settings singleton and the data
// directory prepared by initTestCase(). A slot with a twin named _data runs once per row of that
// twin. The slots fall into a group for JSON records and a group for ObjectState snapshots.
class TestMarkShapeRecord : public QObject
{
    Q_OBJECT
private:
    // A member, because the directory is deleted together with this object while TARVEX_DATA_DIR
    // points at it for the whole run.
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this once before the other slots and skips them if it fails. The variable is
    // set before the settings are reset, so a reset that looks at it finds the temporary
    // directory.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toLocal8Bit());
        AppSettings::instance()->resetForTest();
        // Pinned because element counts are compared exactly: an ellipse is expected as one move
        // plus 128 lines.
        AppSettings::instance()->setCircleSegments(128);
    }

    // ---- record ------------------------------------------------------------------

    void recordRoundTrip_data() { addKindRows(); }
    // Compares the key set first, so a field gained or lost fails even where the values still
    // agree. Then it compares the reloaded shape with the source, and last the record of the
    // reloaded shape with the first record, which catches values that drift on each save.
    void recordRoundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        const auto s = sample(kind);
        const QJsonObject json = record(*s);
        QCOMPARE(shapeKeys(json.keys(), baseRecordKeys()), keys);
        const auto back = reloaded(*s);
        compareShapes(*back, *s);
        // Saving again writes the same record; a bezier's outline is rebuilt
        // from its nodes, equal up to rounding (compared above).
        QJsonObject again = record(*back);
        QJsonObject first = json;
        if (kind == "bezier") {
            again.remove("path");
            first.remove("path");
        }
        QCOMPARE(again, first);
    }

    void rectRecordStartsAtTheRecentredCorner()
    {
        MarkShape s;
        s.setScale(QPointF(2, 2));
        s.setRect(QRectF(10, 20, 30, 40));
        const QJsonArray path = record(s).value("path").toArray();
        // A move and four lines, the last of them back at the start.
        QCOMPARE(path.size(), 5);
        // The centre of the rectangle, (10 + 30 / 2, 20 + 40 / 2) = (25, 40), becomes the local
        // zero. The first corner is then (10 - 25, 20 - 40) = (-15, -20).
        QCOMPARE(path.at(0).toArray(), (QJsonArray{0, -15, -20}));
        // The position takes up the shift in scaled units, 25 * 2 = 50 and 40 * 2 = 80. The drawn
        // corner stays at 50 - 15 * 2 = 20, which is 10 * 2 as before recentring.
        QCOMPARE(record(s).value("px").toDouble(), 50.0);
        QCOMPARE(record(s).value("py").toDouble(), 80.0);
    }

    void ellipseRecordHoldsItsPolygon()
    {
        MarkShape s;
        s.setEllipse(QRectF(0, 0, 20, 10));
        const QJsonObject json = record(s);
        // One move and 128 lines, from the segment count set in initTestCase().
        QCOMPARE(json.value("path").toArray().size(), 129);
        // The number of the kind is what a saved record holds, so renumbering the kinds would
        // change how existing records read.
        QCOMPARE(json.value("kind").toInt(), 2);
        QCOMPARE(json.value("ellipseRx").toDouble(), 10.0);
    }

    void bezierRecordHoldsNodesAndFlattenedPath()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false);
        const QJsonObject json = record(s);
        // Three open nodes make two spans of 128 lines each: 1 + 2 * 128 = 257.
        QCOMPARE(json.value("path").toArray().size(), 257);
        const QJsonArray nodes = json.value("bezierNodes").toArray();
        QCOMPARE(nodes.size(), 3);
        QCOMPARE(sorted(nodes.at(0).toObject().keys()),
                 (QStringList{"auto", "ix", "iy", "ox", "oy", "x", "y"}));
        // Nodes given as bare points, without handles, are stored as automatic.
        QCOMPARE(nodes.at(0).toObject().value("auto").toBool(), true);
        QCOMPARE(json.value("bezierClosed").toBool(), false);
    }

    // The text in "check" selects the branch in partialRecords() by exact match or by prefix. A
    // text that matches nothing ends up in the last branch, which expects kind Path.
    void partialRecords_data()
    {
        QTest::addColumn<QJsonObject>("part");
        QTest::addColumn<QString>("check");
        // A closed 20 by 10 outline around zero, used for every row whatever its kind. A
        // regenerated ellipse or polygon would change the element count or the bounds, so the test
        // can tell that the stored outline was kept.
        const QJsonArray rect{entry(0, -10, -5), entry(1, 10, -5), entry(1, 10, 5), entry(1, -10, 5),
                              entry(1, -10, -5)};
        QTest::newRow("rect without corners") << QJsonObject{{"kind", 1}, {"path", rect}} << "radii 0";
        // The digits after "radii" are the expected values of cornerTL, cornerTR, cornerBR and
        // cornerBL in that order. Here one is given and three default to 0.
        QTest::newRow("rect with cornerTL only")
            << QJsonObject{{"kind", 1}, {"path", rect}, {"cornerTL", 3}} << "radii 3000";
        // An infinite corner reads as 0 without harming its neighbours: cornerBR keeps its 2.
        QTest::newRow("rect with an infinite corner")
            << QJsonObject{{"kind", 1}, {"path", rect}, {"cornerTL", kInf}, {"cornerBR", 2}} << "radii 0020";
        QTest::newRow("polygon sides 2000") << QJsonObject{{"kind", 5}, {"path", rect}, {"polySides", 2000}}
                                            << "sides 1024";
        QTest::newRow("polygon sides not a number")
            << QJsonObject{{"kind", 5}, {"path", rect}, {"polySides", "x"}} << "sides 6";
        // With polySides present the polygon is read from its keys alone, so a missing size gets a
        // tiny default and is not measured from the outline.
        QTest::newRow("polygon without angle and inner ratio")
            << QJsonObject{{"kind", 5}, {"path", rect}, {"polySides", 5}} << "polygon defaults";
        // Null and missing differ here: the null width reads as 10, the missing height as 0.001.
        QTest::newRow("polygon with null size")
            << QJsonObject{{"kind", 5}, {"path", rect}, {"polySides", 5}, {"polyW", QJsonValue()}}
            << "polyW 10";
        // Without polySides the size comes from the outline, 20 by 10, and the number of sides
        // falls back to 6.
        QTest::newRow("polygon without polySides") << QJsonObject{{"kind", 5}, {"path", rect}}
                                                   << "polygon from outline";
        // lineP1x alone marks the ends as stored. The missing second end then reads as (0, 0) and
        // is not taken from the outline.
        QTest::newRow("line with lineP1x only")
            << QJsonObject{{"kind", 3}, {"path", rect}, {"lineP1x", 2}, {"lineP1y", 1}} << "p2 zero";
        // The NaN coordinate falls back to -1 and the missing lineP1y to 0, giving (-1, 0). The
        // second end keeps its 4.
        QTest::newRow("line with a NaN end")
            << QJsonObject{{"kind", 3}, {"path", rect}, {"lineP1x", kNaN}, {"lineP2x", 4}} << "p1 fallback";
        QTest::newRow("line without ends") << QJsonObject{{"kind", 3}, {"path", rect}} << "line from outline";
        QTest::newRow("ellipse without radii") << QJsonObject{{"kind", 2}, {"path", rect}} << "ellipse 10x5";
        // The two radii are repaired separately: null becomes 1, while the valid 3 stays.
        QTest::newRow("ellipse with a null radius")
            << QJsonObject{{"kind", 2}, {"path", rect}, {"ellipseRx", QJsonValue()}, {"ellipseRy", 3}}
            << "ellipse 1x3";
        QTest::newRow("kind 9") << QJsonObject{{"kind", 9}, {"path", rect}} << "kind 9";
        QTest::newRow("no kind") << QJsonObject{{"path", rect}} << "kind 0";
    }
    void partialRecords()
    {
        QFETCH(QJsonObject, part);
        QFETCH(QString, check);
        // Filling in a default has to be silent, so a warning from deserializeExtra fails the row.
        QTest::failOnWarning(QRegularExpression("deserializeExtra"));
        const auto s = readShape(part);
        QCOMPARE(s->localPath().elementCount(), 5); // the stored outline, never rebuilt
        QCOMPARE(s->localPath().boundingRect(), QRectF(-10, -5, 20, 10));
        if (check.startsWith("radii")) {
            // "radii 0" is short for four zeros. Otherwise mid(6) skips "radii " with its space,
            // so "radii 3000" leaves "3000".
            const QString r = check == "radii 0" ? "0000" : check.mid(6);
            QCOMPARE(s->cornerTL(), double(r[0].digitValue()));
            QCOMPARE(s->cornerTR(), double(r[1].digitValue()));
            QCOMPARE(s->cornerBR(), double(r[2].digitValue()));
            QCOMPARE(s->cornerBL(), double(r[3].digitValue()));
        } else if (check.startsWith("sides")) {
            QCOMPARE(s->polySides(), check.mid(6).toInt());
        } else if (check == "polygon defaults") {
            QCOMPARE(s->polyStartAngle(), -kPi / 2);
            QCOMPARE(s->polyInner(), 0.381966);
            QCOMPARE(s->polyW(), 0.001);
            QVERIFY(!s->polyStar());
        } else if (check == "polyW 10") {
            QCOMPARE(s->polyW(), 10.0);
            QCOMPARE(s->polyH(), 0.001);
        } else if (check == "polygon from outline") {
            QCOMPARE(s->polyW(), 20.0);
            QCOMPARE(s->polyH(), 10.0);
            QCOMPARE(s->polySides(), 6);
        } else if (check == "p2 zero") {
            QCOMPARE(s->lineP1(), QPointF(2, 1));
            QCOMPARE(s->lineP2(), QPointF(0, 0));
        } else if (check == "p1 fallback") {
            QCOMPARE(s->lineP1(), QPointF(-1, 0));
            QCOMPARE(s->lineP2(), QPointF(4, 0));
        } else if (check == "line from outline") {
            // The outline is closed, so its first and last points coincide and both ends of the
            // line land on (-10, -5).
            QCOMPARE(s->lineP1(), QPointF(-10, -5));
            QCOMPARE(s->lineP2(), QPointF(-10, -5));
        } else if (check == "ellipse 10x5") {
            QCOMPARE(s->ellipseRx(), 10.0);
            QCOMPARE(s->ellipseRy(), 5.0);
        } else if (check == "ellipse 1x3") {
            QCOMPARE(s->ellipseRx(), 1.0);
            QCOMPARE(s->ellipseRy(), 3.0);
        } else if (check == "kind 9") {
            // The unknown number is kept and not mapped to Path, and such a shape offers nothing
            // to drag.
            QCOMPARE(int(s->kind()), 9);
            QVERIFY(s->controlPoints().isEmpty());
        } else {
            QCOMPARE(s->kind(), MarkShape::Path);
        }
    }

    // "elements" is the number of path elements that must remain after reading. An empty "warning"
    // means that none may be logged; otherwise the text is a regular expression, which is why the
    // parentheses in it are escaped.
    void damagedPaths_data()
    {
        QTest::addColumn<QJsonArray>("path");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QString>("warning");
        // A type 2 entry needs two type 3 entries after it. Without them the curve is left out and
        // the move and the line remain.
        QTest::newRow("ends in a curve start")
            << QJsonArray{entry(0, 0, 0), entry(1, 5, 0), entry(2, 6, 1)} << 2 << "";
        // Reading ends at the bad point, so the valid entry (6, 6) behind it is lost as well: two
        // of four entries survive.
        QTest::newRow("infinite third entry")
            << QJsonArray{entry(0, 0, 0), entry(1, 5, 0), entry(1, kInf, 0), entry(1, 6, 6)} << 2
            << "path 含 NaN/Inf 点，截断。id=0 index=2 \\(inf, 0\\)";
        QTest::newRow("null coordinate, as NaN is written")
            << QJsonArray{entry(0, 0, 0), entry(1, 5, 0), QJsonArray{1, QJsonValue(), 0}, entry(1, 6, 6)} << 2
            << "path 含 NaN/Inf 点，截断。";
        // The last point of the curve is null, so the whole curve goes, including its two good
        // entries. Only the move and the line are left.
        QTest::newRow("curve with a null end")
            << QJsonArray{entry(0, 0, 0), entry(1, 5, 0), entry(2, 6, 1), entry(3, 7, 1),
                          QJsonArray{3, QJsonValue(), 0}}
            << 2 << "curve 控制点含 NaN/Inf，截断。";
        QTest::newRow("complete curve")
            << QJsonArray{entry(0, 0, 0), entry(2, 1, 1), entry(3, 2, 1), entry(3, 3, 0)} << 4 << "";
        // A string, an array that is too short, a stray curve point and an unknown type are passed
        // over without a warning. Unlike a non-finite point, they don't end the reading: the line
        // after them is kept.
        QTest::newRow("junk entries skipped")
            << QJsonArray{entry(0, 0, 0), "x", QJsonArray{1, 2}, entry(3, 9, 9), entry(7, 9, 9), entry(1, 5, 0)}
            << 2 << "";
        // A lone move draws nothing and is cleared with a warning, while an empty array is
        // accepted without one.
        QTest::newRow("a single move") << QJsonArray{entry(0, 0, 0)} << 0 << "元素数 < 2，清空。id=";
        QTest::newRow("empty") << QJsonArray{} << 0 << "";
    }
    void damagedPaths()
    {
        QFETCH(QJsonArray, path);
        QFETCH(int, elements);
        QFETCH(QString, warning);
        // ignoreMessage() also demands that the message appears: the test fails if the expected
        // warning is missing.
        if (warning.isEmpty())
            QTest::failOnWarning(QRegularExpression("deserializeExtra"));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        const auto s = readShape(QJsonObject{{"kind", 0}, {"path", path}});
        QCOMPARE(s->localPath().elementCount(), elements);
    }

    // "closed" is what the record asks for and "closedAfter" what the shape must report. In
    // "kind", 6 is a bezier and 4 the polyline it falls back to.
    void bezierRecords_data()
    {
        QTest::addColumn<QJsonArray>("nodes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QJsonArray>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("nodeCount");
        QTest::addColumn<bool>("closedAfter");
        const QJsonArray five{entry(0, 10, 10), entry(1, 20, 10), entry(1, 20, 20), entry(1, 10, 20),
                              entry(1, 10, 10)};
        QTest::newRow("three nodes closed")
            << QJsonArray{node(0, 0), node(10, 0), node(10, 10)} << true << QJsonArray{} << 6 << 3 << true;
        // Closing takes at least three nodes, so the flag of a record with two is dropped.
        QTest::newRow("two nodes closed read open")
            << QJsonArray{node(0, 0), node(10, 0)} << true << QJsonArray{} << 6 << 2 << false;
        // One node makes no curve. The stored outline is used instead and the kind turns into a
        // polyline.
        QTest::newRow("one node falls back to the outline")
            << QJsonArray{node(0, 0)} << false << five << 4 << 0 << false;
        // With no outline to fall back on, the kind stays a bezier and the path is empty.
        QTest::newRow("one node, no outline") << QJsonArray{node(0, 0)} << false << QJsonArray{} << 6 << 0
                                              << false;
        // The list ends at the bad node, so the good node (5, 5) after it is lost too: four become
        // two.
        QTest::newRow("non-finite node ends the list")
            << QJsonArray{node(0, 0), node(10, 0), node(kInf, 0), node(5, 5)} << false << QJsonArray{} << 6
            << 2 << false;
        // Cutting the list leaves two nodes, and with that the closed flag goes as well.
        QTest::newRow("null node coordinate ends the list")
            << QJsonArray{node(0, 0), node(10, 0), QJsonObject{{"x", QJsonValue()}, {"y", 1}}} << true
            << QJsonArray{} << 6 << 2 << false;
    }
    void bezierRecords()
    {
        QFETCH(QJsonArray, nodes);
        QFETCH(bool, closed);
        QFETCH(QJsonArray, path);
        QFETCH(int, kind);
        QFETCH(int, nodeCount);
        QFETCH(bool, closedAfter);
        // Picks the two rows whose list is cut at a bad node: 4 - 2 = 2 lost nodes in one, three
        // nodes reduced to two in the other. The rows with a single node lose 1 - 0 = 1 and are
        // left out, because they log the other warning below.
        if (nodes.size() - nodeCount > 1 || (nodeCount == 2 && nodes.size() == 3))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bezier 节点含 NaN/Inf，截断。id="));
        if (nodeCount < 2)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bezier 节点不足，降级为多段线。id="));
        const auto s = readShape(
            QJsonObject{{"kind", 6}, {"bezierNodes", nodes}, {"bezierClosed", closed}, {"path", path}});
        QCOMPARE(int(s->kind()), kind);
        QCOMPARE(s->bezierNodes().size(), nodeCount);
        QCOMPARE(s->bezierClosed(), closedAfter);
        if (nodeCount >= 2) {
            // These rows store an empty path, so the outline can only have come from the nodes.
            QCOMPARE(s->localPath(), GeometryUtils::bezierPathFromNodes(s->bezierNodes(), closedAfter));
            QVERIFY(s->bezierNodes().first().autoSmooth); // no "auto" key
        } else if (kind == 4) {
            QCOMPARE(s->localPath().elementCount(), 5);
            // The stored square runs from 10 to 20 with its centre at (15, 15), so the local
            // points run from 10 - 15 = -5 to 20 - 15 = 5.
            QCOMPARE(s->localPath().boundingRect(), QRectF(-5, -5, 10, 10));
            QCOMPARE(s->position(), QPointF(15, 15)); // recentred with compensation
        } else {
            QVERIFY(s->localPath().isEmpty());
        }
    }

    void recordNeverHoldsNonFiniteNumbers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("NaN in the outline") << "path";
        QTest::newRow("NaN in a curve") << "curve";
        QTest::newRow("NaN ellipse radius") << "ellipse";
    }
    void recordNeverHoldsNonFiniteNumbers()
    {
        QFETCH(QString, fault);
        MarkShape s;
        if (fault == "path" || fault == "curve") {
            QPainterPath p;
            p.moveTo(0, 0);
            p.lineTo(10, 0);
            if (fault == "curve")
                p.cubicTo(12, 4, 14, 4, 16, 0);
            p.lineTo(10, 10);
            // Set afterwards, since QPainterPath refuses NaN in lineTo() and cubicTo(). Element 2
            // is the line to (10, 10); in the curve case the cubic holds elements 2 to 4, so index
            // 3 is its second control point.
            p.setElementPositionAt(fault == "curve" ? 3 : 2, kNaN, 3);
            // setPath() recentres the outline and warns about the bad point, but still takes the
            // path. The cut happens when the record is written.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("centerGeometry"));
            s.setPath(p);
        } else {
            s.setEllipse(QRectF(0, 0, kNaN, 4));
        }
        const QJsonObject json = record(s);
        QVERIFY(!containsNull(json));
        const QByteArray text = QJsonDocument(json).toJson();
        // The check that finds NaN: in memory it is still a number and not null, and it becomes
        // null only once it is written as text.
        QVERIFY(!text.contains("null"));
        auto back = std::make_unique<MarkShape>();
        back->deserialize(QJsonDocument::fromJson(text).object());
        if (fault == "ellipse") {
            // The NaN width gives the fallback radius 1, while the height 4 gives 4 / 2 = 2 as
            // usual.
            QCOMPARE(back->ellipseRx(), 1.0);
            QCOMPARE(back->ellipseRy(), 2.0);
        } else {
            // Written up to the bad point; a curve is never cut in half.
            QCOMPARE(back->localPath().elementCount(), 2);
        }
    }

    void recordCapsTheNodeList()
    {
        QJsonArray nodes;
        // Runs one past the cap, so exactly one node has to be cut. i % 2 makes a zigzag, which
        // keeps the nodes off one straight line.
        for (int i = 0; i <= MarkShape::kMaxRecordBezierNodes; ++i)
            nodes.append(node(i, i % 2));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bezier 节点过多，截断。"));
        const auto s = readShape(QJsonObject{{"kind", 6}, {"bezierNodes", nodes}});
        QCOMPARE(s->bezierNodes().size(), MarkShape::kMaxRecordBezierNodes);
        // The record has no closed flag and reads as open, so n nodes make n - 1 spans of 128
        // lines, plus the move.
        QCOMPARE(s->localPath().elementCount(), 1 + (MarkShape::kMaxRecordBezierNodes - 1) * 128);
    }

    void recordCapsThePath()
    {
        // Entries share one array value, so the test stays small in memory.
        QJsonArray path;
        path.append(entry(0, 0, 0));
        const QJsonArray line = entry(1, 1, 1);
        for (int i = 0; i < MarkShape::kMaxRecordPathElements + 10; ++i)
            path.append(line);
        // This message is the proof that the cap took effect, since the repeated points would
        // leave two elements with or without it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("path 元素过多，截断。"));
        const auto s = readShape(QJsonObject{{"kind", 4}, {"path", path}});
        QVERIFY(s->localPath().elementCount() <= MarkShape::kMaxRecordPathElements);
        QCOMPARE(s->localPath().elementCount(), 2); // repeated points collapse
    }

    void recordAtThePathCapRebuildsItsGeometry()
    {
        // A star with as many points as a record may hold: closing its
        // outline once took longer than any user waits.
        const int n = MarkShape::kMaxRecordPathElements;
        QJsonArray path;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            // Alternating radii make every point a corner that differs from its neighbours, so
            // none of them collapses as in recordCapsThePath().
            const double r = (i % 2 == 0) ? 50.0 : 49.5;
            path.append(entry(i == 0 ? 0 : 1, r * std::cos(a), r * std::sin(a)));
        }
        const auto s = readShape(QJsonObject{{"kind", 0}, {"path", path}});
        // Lets go of the large array before the rebuild, which no longer needs it.
        path = QJsonArray();
        QCOMPARE(s->localPath().elementCount(), n);

        FillParams fill;
        fill.type = FillParams::Parallel;
        fill.spacing = 1.0;
        s->setFillParams(0, fill);
        s->rebuildGeometryCache();
        QVERIFY(s->isGeometryCacheValid());
        const QPainterPath& closed = s->cachedClosedPath();
        QCOMPARE(closed.elementCount(), n + 1); // every point kept, and the closing one
        QCOMPARE(QPointF(closed.elementAt(n)), QPointF(closed.elementAt(0)));
        // The outer radius of 50 gives a width of 2 * 50 = 100, up to rounding.
        QVERIFY(std::abs(closed.boundingRect().width() - 100.0) < 1e-6);
        // Compares addresses: the fill has to use the cached closed path itself and not a copy of
        // it.
        QCOMPARE(&s->getFillBoundary(0), &closed);
        // The rows of the fill cross the rebuilt outline.
        const QPainterPath& hatch = s->localFillPath(0);
        // Rows 1.0 apart over a height of about 100 give at least 99 rows inside, each made of a
        // move and a line.
        QVERIFY(hatch.elementCount() >= 2 * 99);
        QVERIFY(hatch.boundingRect().width() > 98.0);
    }

    // ---- snapshot ----------------------------------------------------------------

    void snapshotRoundTrip_data() { addKindRows(); }
    // The shape is turned into a different kind and then restored, so members left over from the
    // ellipse would show up in the comparison.
    void snapshotRoundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        const auto s = sample(kind);
        const ObjectState state = s->captureState();
        QCOMPARE(shapeKeys(state.extras.keys(), baseSnapshotKeys()), keys);
        // Taken before the shape is changed below. clone() returns a pointer to the base class, so
        // release() hands the object over to a pointer of the real type.
        const auto reference = std::unique_ptr<MarkShape>(static_cast<MarkShape*>(s->clone().release()));

        s->setEllipse(QRectF(0, 0, 3, 3)); // something else entirely
        s->setOrigin(QPointF(5, 5));
        s->restoreState(state);
        compareShapes(*s, *reference);
        // Capturing once more has to give an equal state, which covers the state beyond what
        // compareShapes() looks at.
        QVERIFY(s->captureState() == state);
    }

    // A snapshot holds native values, unlike a record: the path is a QPainterPath and not an
    // array. Readers that unpack the variants depend on these types.
    void snapshotValueTypes()
    {
        const auto s = sample("bezier");
        const QVariantMap extras = s->captureState().extras;
        QCOMPARE(extras.value("path").metaType(), QMetaType::fromType<QPainterPath>());
        QCOMPARE(extras.value("kind").typeId(), QMetaType::Int);
        QCOMPARE(extras.value("bezierClosed").typeId(), QMetaType::Bool);
        const QVariantList nodes = extras.value("bezierNodes").toList();
        QCOMPARE(nodes.size(), 4);
        const QVariantMap n = nodes.at(1).toMap();
        QCOMPARE(sorted(n.keys()), (QStringList{"auto", "ix", "iy", "ox", "oy", "x", "y"}));
        QCOMPARE(n.value("ix").typeId(), QMetaType::Double);
        QCOMPARE(n.value("auto").toBool(), false);
        const QVariantMap poly = sample("polygon")->captureState().extras;
        QCOMPARE(poly.value("polySides").typeId(), QMetaType::Int);
        QCOMPARE(poly.value("polyStar").typeId(), QMetaType::Bool);
    }

    // Walks through undo and redo between two kinds. The rectangle's snapshot holds no nodes, so
    // restoring it leaves the old nodes in memory, and the bezier snapshot must afterwards win
    // over everything the rectangle set.
    void undoingABezierConversionRestoresTheRectangle()
    {
        MarkShape s;
        s.setRect(QRectF(0, 0, 20, 10));
        s.setCornerRadii(2, 2, 2, 2);
        const ObjectState rect = s.captureState();
        s.setBezierNodes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, true);
        const ObjectState bezier = s.captureState();

        s.restoreState(rect);
        QCOMPARE(s.kind(), MarkShape::Rect);
        QCOMPARE(s.cornerTL(), 2.0);
        QCOMPARE(s.localPath(), rect.extras.value("path").value<QPainterPath>());
        QCOMPARE(s.bezierNodes().size(), 3); // still in memory, ignored by a rectangle

        s.restoreState(bezier);
        QCOMPARE(s.kind(), MarkShape::Bezier);
        QCOMPARE(s.localPath(), GeometryUtils::bezierPathFromNodes(s.bezierNodes(), true));
        QVERIFY(s.captureState() == bezier);
    }

    void damagedBezierSnapshots_data()
    {
        QTest::addColumn<QVariantList>("nodes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("warnings");
        // Builds a node from its anchor only. Handles and "auto" are left out and must get
        // defaults.
        auto n = [](double x, double y) { return QVariantMap{{"x", x}, {"y", y}}; };
        // A snapshot drops just the bad node and keeps the good one after it, whereas a record
        // ends its list there. Two nodes are left, too few to stay closed.
        QTest::newRow("one infinite anchor dropped")
            << QVariantList{n(0, 0), n(kInf, 0), n(10, 10)} << true << 2
            << QStringList{"bezier 节点含 NaN/Inf，丢弃。id="};
        QTest::newRow("no nodes") << QVariantList{} << false << 0
                                  << QStringList{"bezier 节点不足，清空。id="};
        QTest::newRow("three good nodes") << QVariantList{n(0, 0), n(10, 0), n(10, 10)} << true << 3
                                          << QStringList{};
    }
    void damagedBezierSnapshots()
    {
        QFETCH(QVariantList, nodes);
        QFETCH(bool, closed);
        QFETCH(int, kept);
        QFETCH(QStringList, warnings);
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(5, 0), QPointF(5, 5)}, false);
        ObjectState state = s.captureState();
        const QPainterPath snapshotPath = state.extras.value("path").value<QPainterPath>();
        // The row without nodes takes the key out of the map instead of storing an empty list.
        if (nodes.isEmpty())
            state.extras.remove("bezierNodes");
        else
            state.extras["bezierNodes"] = nodes;
        state.extras["bezierClosed"] = closed;
        for (const QString& w : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(w));
        // Expected messages are consumed by ignoreMessage() first, so this catches only a
        // restoreExtra warning that the row didn't announce.
        QTest::failOnWarning(QRegularExpression("restoreExtra"));
        s.restoreState(state);
        QCOMPARE(s.bezierNodes().size(), kept);
        QCOMPARE(s.bezierClosed(), kept > 2 && closed);
        // Without usable nodes the outline of the snapshot stays in place and is not cleared with
        // them.
        if (kept < 2)
            QCOMPARE(s.localPath(), snapshotPath);
        else
            QVERIFY(s.bezierNodes().first().autoSmooth); // a map without "auto"
    }

    void polygonSnapshotRepairs_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("check");
        QTest::newRow("sides 2000") << QVariantMap{{"polySides", 2000}} << "sides";
        QTest::newRow("width -5") << QVariantMap{{"polySides", 6}, {"polyW", -5.0}} << "width";
        QTest::newRow("inner 1.5") << QVariantMap{{"polySides", 6}, {"polyInner", 1.5}} << "inner";
        QTest::newRow("NaN angle") << QVariantMap{{"polySides", 6}, {"polyStartAngle", kNaN}} << "angle";
        QTest::newRow("missing angle and inner") << QVariantMap{{"polySides", 6}} << "defaults";
        QTest::newRow("infinite height") << QVariantMap{{"polySides", 6}, {"polyH", kInf}} << "height";
    }
    void polygonSnapshotRepairs()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QString, check);
        MarkShape s;
        s.setPolygon(5, 10, 10, 0.7);
        s.setPolygonInnerRatio(0.5);
        ObjectState state = s.captureState();
        // All polygon keys are removed before those of the row go in, so the row alone decides
        // which are present.
        for (const QString& k : {"polySides", "polyW", "polyH", "polyStartAngle", "polyStar", "polyInner"})
            state.extras.remove(k);
        for (auto it = values.begin(); it != values.end(); ++it)
            state.extras[it.key()] = it.value();
        s.restoreState(state);
        if (check == "sides")
            QCOMPARE(s.polySides(), 1024);
        else if (check == "width")
            QCOMPARE(s.polyW(), 0.001);
        else if (check == "inner")
            QCOMPARE(s.polyInner(), 0.99);
        else if (check == "angle")
            QCOMPARE(s.polyStartAngle(), -kPi / 2);
        else if (check == "height")
            QCOMPARE(s.polyH(), 10.0);
        else {
            // The shape held 0.7 and 0.5 before the restore, so these values are the defaults and
            // not leftovers.
            QCOMPARE(s.polyStartAngle(), -kPi / 2);
            QCOMPARE(s.polyInner(), 0.381966);
        }
        QCOMPARE(s.kind(), MarkShape::Polygon);
    }

    void snapshotWithANonFinitePathRestoresAnEmptyOne()
    {
        MarkShape s;
        s.setRect(QRectF(0, 0, 4, 4));
        ObjectState state = s.captureState();
        QPainterPath p = state.extras.value("path").value<QPainterPath>();
        p.setElementPositionAt(2, kNaN, 0);
        state.extras["path"] = QVariant::fromValue(p);
        state.origin = QPointF(3, 3);
        // The pattern ends in $ to pin the message to index 2, the corner changed above.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("path 含 NaN/Inf 点，丢弃。id=0 index=2$"));
        s.restoreState(state);
        // A snapshot with one bad point loses its whole path, while a record keeps the part before
        // that point. The origin of (3, 3) is reset too.
        QVERIFY(s.localPath().isEmpty());
        QCOMPARE(s.origin(), QPointF(0, 0));
    }

    void snapshotWithoutSemanticsDerivesThemFromThePath()
    {
        MarkShape s;
        s.setEllipse(QRectF(0, 0, 20, 10));
        ObjectState state = s.captureState();
        state.extras.remove("ellipseRx");
        state.extras.remove("ellipseRy");
        // Puts other radii in place first, so a restore that merely kept the current ones would
        // fail. The expected 10 and 5 are half of the outline's 20 by 10.
        s.setEllipseRadius(1, 1);
        s.restoreState(state);
        QCOMPARE(s.ellipseRx(), 10.0);
        QCOMPARE(s.ellipseRy(), 5.0);
    }
};

// Runs with a plain QCoreApplication, as the paths and JSON used here need no window system. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMarkShapeRecord)
#include "tst_markshaperecord.moc"
