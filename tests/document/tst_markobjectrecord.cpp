/*
 * Checks how MarkObject's base fields are written to JSON and read back, with TestObject as the
 * concrete class, and how MarkPathJson turns a QPainterPath into an array of [type, x, y] triples.
 * Object tests build a QJsonObject in memory and pass it through read(), or take one from a live
 * object through record(), then look at the getters. The tables spell out what replaces a missing,
 * malformed or non-finite value, and which of those replacements must log a warning. One test
 * reads into an object already owned by a MarkDocument, to see what the document is told.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markpathjson.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <limits>

namespace {

// JSON text has no notation for NaN or infinity, but a QJsonValue in memory can hold them, so the
// tests hand QJsonObjects over directly and never go through text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr quint64 kMaxId = std::numeric_limits<quint64>::max();

// Starts from an empty object, so each key a test finds in the result was put there by
// serialize().
QJsonObject record(const TestObject& o)
{
    QJsonObject json;
    o.serialize(json);
    return json;
}

// Reads into a newly built object. A field the JSON leaves out therefore shows either what
// deserialize() falls back to or what the constructor left behind.
std::unique_ptr<TestObject> read(const QJsonObject& json)
{
    auto o = std::make_unique<TestObject>();
    o->deserialize(json);
    return o;
}

// Every base field the record carries.
void compareBase(const MarkObject& a, const MarkObject& b)
{
    // A failing QCOMPARE returns from this helper only, not from the calling test, so roundTrip()
    // calls it as its last step. Doubles are compared with a relative tolerance here; bit-exact
    // matrix entries are checked in extraTransformEntriesAreKeptExactly().
    QCOMPARE(a.id(), b.id());
    QCOMPARE(a.type(), b.type());
    QCOMPARE(a.name(), b.name());
    QCOMPARE(a.layerId(), b.layerId());
    QCOMPARE(a.bitmapLayer(), b.bitmapLayer());
    QCOMPARE(a.bitmapInvert(), b.bitmapInvert());
    QCOMPARE(a.parentGroupId(), b.parentGroupId());
    QCOMPARE(a.isVisible(), b.isVisible());
    QCOMPARE(a.isLocked(), b.isLocked());
    QCOMPARE(a.zOrder(), b.zOrder());
    QCOMPARE(a.markOrder(), b.markOrder());
    QCOMPARE(a.position(), b.position());
    QCOMPARE(a.rotation(), b.rotation());
    QCOMPARE(a.scale(), b.scale());
    QCOMPARE(a.origin(), b.origin());
    QCOMPARE(a.keepAspect(), b.keepAspect());
    QCOMPARE(a.extraTransform(), b.extraTransform());
    for (int g = 0; g < 3; ++g)
        QVERIFY(a.fillParams(g) == b.fillParams(g));
    QCOMPARE(a.fillFirst(), b.fillFirst());
    QCOMPARE(a.outlineRepeatCount(), b.outlineRepeatCount());
}

// One cubicTo() adds three elements to the path, the curve element and two data elements, so with
// the moveTo() this path has four.
QPainterPath cubicPath()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.cubicTo(1, 2, 3, 4, 5, 6);
    return p;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills a table,
// and the slot of the same name without the suffix then runs once per row, fetching columns by
// name.
class TestMarkObjectRecord : public QObject
{
    Q_OBJECT
private slots:
    void recordWithOnlyType()
    {
        const auto o = read(QJsonObject{{"type", 2}});
        QCOMPARE(o->id(), quint64(0));
        QCOMPARE(o->type(), MarkObjectType::Shape);
        QCOMPARE(o->layerId(), quint64(0));
        // With no bitmapLayer key the value is taken from the layer id, which is itself 0 here.
        QCOMPARE(o->bitmapLayer(), quint64(0));
        QVERIFY(o->isVisible());
        QVERIFY(!o->isLocked());
        // deserialize() has to clear this flag actively when the key is missing; leaving the
        // constructor's value alone would fail here.
        QVERIFY(!o->keepAspect()); // unlike a new object
        QCOMPARE(o->scale(), QPointF(1, 1));
        QVERIFY(o->extraTransform().isIdentity());
        for (int g = 0; g < 3; ++g)
            QVERIFY(o->fillParams(g) == FillParams());
        QCOMPARE(o->outlineRepeatCount(), 1);
    }

    void identifierFields_data()
    {
        // Ids travel as decimal strings because a JSON number is usually handled as a double,
        // which is exact only up to 2^53, while ids use all 64 bits. Whatever does not parse as an
        // unsigned 64-bit decimal becomes 0, and so does a real JSON number, even one as small as
        // 42.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("decimal string") << QJsonValue("42") << quint64(42);
        QTest::newRow("largest id") << QJsonValue("18446744073709551615") << kMaxId;
        QTest::newRow("one past the largest") << QJsonValue("18446744073709551616") << quint64(0);
        QTest::newRow("JSON number") << QJsonValue(42) << quint64(0);
        QTest::newRow("negative") << QJsonValue("-1") << quint64(0);
        QTest::newRow("not a number") << QJsonValue("abc") << quint64(0);
        // Undefined marks the row in which the test leaves the key out altogether.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << quint64(0);
    }
    void identifierFields()
    {
        QFETCH(QJsonValue, value);
        QFETCH(quint64, expected);
        // All four id keys must follow the same parsing rule, so each row is tried on each key in
        // a record of its own. Because layerId is absent while bitmapLayer is tried, the fallback
        // to the layer also gives 0.
        for (const char* key : {"id", "layerId", "bitmapLayer", "parentGroupId"}) {
            QJsonObject json{{"type", 2}};
            if (!value.isUndefined())
                json[key] = value;
            const auto o = read(json);
            const quint64 got = QByteArray(key) == "id"        ? o->id()
                : QByteArray(key) == "layerId"                 ? o->layerId()
                : QByteArray(key) == "bitmapLayer"             ? o->bitmapLayer()
                                                               : o->parentGroupId();
            QCOMPARE(got, expected);
        }
    }

    void roundTrip_data()
    {
        QTest::addColumn<quint64>("id");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QTransform>("extra");
        QTest::addColumn<int>("repeat");
        QTest::newRow("small id, neutral") << quint64(1) << QPointF(0, 0) << QPointF(1, 1)
                                           << QTransform() << 1;
        QTest::newRow("largest id, mirrored")
            << kMaxId << QPointF(-12.5, 3.25) << QPointF(-2, 0.5) << QTransform::fromScale(-1, 1)
            << 3;
        // 9007199254740993 is 2^53 + 1. Passing through a double would turn it into
        // 9007199254740992, so this row fails if an id is ever stored as a number.
        QTest::newRow("sheared, outline off")
            << quint64(9007199254740993) // not representable as a double
            << QPointF(1e-9, 1e9) << QPointF(0, 1) << QTransform(1, 0.5, 0, 0.25, 1, 0, 7, -8, 1)
            << 0;
    }
    void roundTrip()
    {
        QFETCH(quint64, id);
        QFETCH(QPointF, position);
        QFETCH(QPointF, scale);
        QFETCH(QTransform, extra);
        QFETCH(int, repeat);
        TestObject o(MarkObjectType::Text);
        o.setId(id);
        o.setName("名字 name");
        o.setLayerId(id);
        // In the first row this gives bitmap layer 0 next to layer 1. The record must carry that 0
        // explicitly, since a missing key would be read back as the layer id, 1.
        o.setBitmapLayer(id - 1);
        o.setBitmapInvert(true);
        o.setParentGroupId(id);
        o.setVisible(false);
        o.setLocked(true);
        o.setZOrder(-3.5);
        o.setMarkOrder(-7);
        o.setPosition(position);
        o.setRotation(33.3);
        o.setKeepAspect(false);
        o.setScale(scale);
        o.setOrigin({0.1, -0.2});
        o.setExtraTransform(extra);
        FillParams f;
        f.type = FillParams::Cross;
        f.spacing = 0.05;
        f.angle = 45;
        f.inset = 0.2;
        f.fillLayer = 12;
        f.repeatCount = 2;
        // Only the middle group is changed. Groups 0 and 2 keep their defaults, so a shifted or
        // swapped index shows up in compareBase().
        o.setFillParams(1, f);
        o.setFillFirst(true);
        o.setOutlineRepeatCount(repeat);

        const QJsonObject json = record(o);
        QVERIFY(json.value("id").isString());
        // Both outline keys are written. drawOutline is derived from the count, so 3 gives true
        // and 0 gives false, and a reader that knows only the flag still gets on or off.
        QVERIFY(json.contains("drawOutline"));
        QVERIFY(json.contains("outlineRepeatCount"));
        QCOMPARE(json.value("drawOutline").toBool(), repeat > 0);
        QCOMPARE(json.value("fills").toArray().size(), 3);
        // The nine entries are in QTransform's constructor order, m11 to m33 row by row, with the
        // translation at indexes 6 and 7. They are written for the identity too, as the first row
        // shows.
        QCOMPARE(json.value("extraTransform").toArray().size(), 9);

        const auto back = read(json);
        compareBase(*back, o);
    }

    void serializeReplacesBaseKeysAndKeepsOthers()
    {
        // serialize() writes into an object that may already hold data: its own keys are
        // overwritten, and foreign keys have to survive.
        QJsonObject json{{"id", "stale"}, {"custom", 5}};
        TestObject o;
        o.setId(3);
        o.serialize(json);
        QCOMPARE(json.value("id").toString(), QString("3"));
        QCOMPARE(json.value("custom").toInt(), 5);
    }

    void legacyAndFallbackKeys_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<quint64>("bitmapLayer");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("repeat");
        // The bitmap layer falls back to the layer id only when its own key is missing; the next
        // row has both keys, and 5 wins over 3.
        QTest::newRow("bitmap layer follows the layer")
            << QJsonObject{{"layerId", "3"}} << quint64(3) << false << 1;
        QTest::newRow("own bitmap layer")
            << QJsonObject{{"layerId", "3"}, {"bitmapLayer", "5"}} << quint64(5) << false << 1;
        // The older key inverted counts only while bitmapInvert is absent. In the next row an
        // explicit false beats the older true.
        QTest::newRow("legacy inverted") << QJsonObject{{"inverted", true}} << quint64(0) << true << 1;
        QTest::newRow("bitmapInvert wins over inverted")
            << QJsonObject{{"inverted", true}, {"bitmapInvert", false}} << quint64(0) << false << 1;
        // Without a repeat count, the flag alone decides: false becomes 0 passes and true becomes
        // 1.
        QTest::newRow("drawOutline false") << QJsonObject{{"drawOutline", false}} << quint64(0)
                                           << false << 0;
        QTest::newRow("drawOutline true") << QJsonObject{{"drawOutline", true}} << quint64(0)
                                          << false << 1;
        // Negative counts are clamped to 0, which is the same as outline off.
        QTest::newRow("negative repeat") << QJsonObject{{"outlineRepeatCount", -2}} << quint64(0)
                                         << false << 0;
        // When both keys are present the count decides alone, so 4 stays 4 although drawOutline is
        // false.
        QTest::newRow("repeat count wins")
            << QJsonObject{{"outlineRepeatCount", 4}, {"drawOutline", false}} << quint64(0) << false
            << 4;
    }
    void legacyAndFallbackKeys()
    {
        QFETCH(QJsonObject, json);
        QFETCH(quint64, bitmapLayer);
        QFETCH(bool, invert);
        QFETCH(int, repeat);
        const auto o = read(json);
        QCOMPARE(o->bitmapLayer(), bitmapLayer);
        QCOMPARE(o->bitmapInvert(), invert);
        QCOMPARE(o->outlineRepeatCount(), repeat);
    }

    void nonFiniteNumbersBecomeNeutral_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("warning"); // empty: none expected
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<bool>("identity");
        // A value of the wrong JSON type is treated like a missing one: sx takes its default 1
        // without a warning, and sy keeps its 2.
        QTest::newRow("scale as a string") << QJsonObject{{"sx", "abc"}, {"sy", 2}} << QString()
                                           << QPointF(0, 0) << QPointF(1, 2) << true;
        // One infinite factor resets the pair. The finite sy of 2 is given up as well, so the
        // result is (1, 1) and not (1, 2).
        QTest::newRow("one scale factor infinite")
            << QJsonObject{{"sx", kInf}, {"sy", 2}} << "\\[deserialize\\] scale 含 NaN/Inf，置 1。"
            << QPointF(0, 0) << QPointF(1, 1) << true;
        // The same pairwise rule holds for the position: px is a usable 4, yet both coordinates go
        // to 0.
        QTest::newRow("position NaN")
            << QJsonObject{{"px", 4}, {"py", kNaN}} << "\\[deserialize\\] position 含 NaN/Inf，归零。"
            << QPointF(0, 0) << QPointF(1, 1) << true;
        // An array that does not have nine entries is ignored silently; only a non-finite entry in
        // a full array is worth a warning.
        QTest::newRow("extra transform of 6 values")
            << QJsonObject{{"extraTransform", QJsonArray{2, 0, 0, 2, 0, 0}}} << QString()
            << QPointF(0, 0) << QPointF(1, 1) << true;
        QTest::newRow("extra transform with NaN")
            << QJsonObject{{"extraTransform", QJsonArray{2, 0, 0, 0, 2, 0, kNaN, 0, 1}}}
            << "\\[deserialize\\] extraTransform 含 NaN/Inf，置单位。" << QPointF(0, 0)
            << QPointF(1, 1) << true;
        QTest::newRow("extra transform of 9 values")
            << QJsonObject{{"extraTransform", QJsonArray{2, 0, 0, 0, 2, 0, 1, 1, 1}}} << QString()
            << QPointF(0, 0) << QPointF(1, 1) << false;
    }
    void nonFiniteNumbersBecomeNeutral()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, warning);
        QFETCH(QPointF, position);
        QFETCH(QPointF, scale);
        QFETCH(bool, identity);
        // This must be set up before read(). An expected message that never arrives also fails the
        // test, so the warning is required here and not just tolerated.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        // An expected message is consumed once, before this pattern is tried. A second warning, or
        // one in a row that lists none, therefore fails the row.
        QTest::failOnWarning(QRegularExpression("deserialize"));
        const auto o = read(json);
        QCOMPARE(o->position(), position);
        QCOMPARE(o->scale(), scale);
        QCOMPARE(o->extraTransform().isIdentity(), identity);
    }

    // Every entry as read, bit for bit, through the record, a copy and a
    // snapshot: the identity is not kept as a matrix, what is near it is.
    void extraTransformEntriesAreKeptExactly_data()
    {
        QTest::addColumn<QJsonArray>("entries");
        QTest::newRow("identity") << QJsonArray{1, 0, 0, 0, 1, 0, 0, 0, 1};
        // QTransform::isIdentity() allows a deviation of about 1e-12, so this matrix and the next
        // two count as the identity although their bits differ from it. Dropping a matrix on that
        // test alone would lose the 1e-14.
        QTest::newRow("shift below the fuzzy bound") << QJsonArray{1, 0, 0, 0, 1, 0, 1e-14, 0, 1};
        QTest::newRow("scale a hair off one") << QJsonArray{1 + 1e-15, 0, 0, 0, 1, 0, 0, 0, 1};
        QTest::newRow("projective a hair off one") << QJsonArray{1, 0, 0, 0, 1, 0, 0, 0, 1 - 1e-15};
        QTest::newRow("shear") << QJsonArray{1, 0, 0, 0.5, 1, 0, 0, 0, 1};
    }
    void extraTransformEntriesAreKeptExactly()
    {
        QFETCH(QJsonArray, entries);
        // Compares through the record, so the entries are seen as they would be saved. The cast
        // relies on the object passed in being a TestObject.
        const auto same = [&entries](const MarkObject& o) {
            const QJsonArray got = record(static_cast<const TestObject&>(o)).value("extraTransform").toArray();
            if (got.size() != entries.size())
                return false;
            for (qsizetype i = 0; i < got.size(); ++i) {
                const double a = got.at(i).toDouble();
                const double b = entries.at(i).toDouble();
                // memcmp instead of ==, because == takes 0.0 and -0.0 as equal and QCOMPARE would
                // accept neighbouring doubles.
                if (std::memcmp(&a, &b, sizeof a) != 0)
                    return false;
            }
            return true;
        };
        const auto o = read(QJsonObject{{"extraTransform", entries}});
        QVERIFY(same(*o));
        QVERIFY(same(*o->clone()));
        TestObject restored;
        restored.restoreState(o->captureState());
        QVERIFY(same(restored));

        // This target already holds a translation, so restoring must also remove an existing
        // matrix. In the identity row a restore that merely skipped the missing matrix would leave
        // the shift (1, 2) in place.
        TestObject moved;
        moved.setExtraTransform(QTransform::fromTranslate(1, 2));
        moved.restoreState(o->captureState());
        QVERIFY(same(moved));
        // Clearing leaves what already counts as the identity as it is.
        moved.clearExtraTransform();
        QVERIFY(moved.extraTransform().isIdentity());
        // In the four rows that count as the identity, clearing changes nothing and the entries
        // still match. The shear is really replaced, so there both sides are false.
        QCOMPARE(same(moved), o->extraTransform().isIdentity());
    }

    void nonFiniteScalars()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[deserialize\\] zOrder 含 NaN/Inf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[deserialize\\] rotation 含 NaN/Inf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[deserialize\\] origin 含 NaN/Inf"));
        // Only ox is NaN, but the origin is reset as a pair, so the valid oy of 1 is lost too.
        const auto o = read(
            QJsonObject{{"id", "8"}, {"zOrder", kInf}, {"rotation", kNaN}, {"ox", kNaN}, {"oy", 1}});
        QCOMPARE(o->zOrder(), 0.0);
        QCOMPARE(o->rotation(), 0.0);
        QCOMPARE(o->origin(), QPointF(0, 0));
    }

    void fillsShorterThanThree()
    {
        QJsonObject group;
        group["type"] = 3;
        group["spacing"] = 0.3;
        // One group in the array fills index 0, and the groups without an entry get the FillParams
        // defaults.
        const auto o = read(QJsonObject{{"fills", QJsonArray{group}}});
        QCOMPARE(o->fillParams(0).type, 3);
        QCOMPARE(o->fillParams(0).spacing, 0.3);
        QVERIFY(o->fillParams(1) == FillParams());
        QVERIFY(o->fillParams(2) == FillParams());
    }

    void readingInvalidatesWithoutReporting()
    {
        MarkDocument doc;
        auto owned = std::make_unique<TestObject>();
        // Taken before the move. The document owns the object afterwards, and this pointer remains
        // usable for as long as doc keeps it.
        TestObject* o = owned.get();
        doc.addObject(std::move(owned));
        QJsonObject json = record(*o);
        // Created after addObject(), so that only signals caused by deserialize() are counted.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        const quint64 version = o->geometryVersion();
        const int dirty = o->markDirtyCalls();
        o->deserialize(json);
        // One read bumps the version once and marks the object dirty once, however many fields it
        // sets. The document hears nothing and queues no rebuild, so code that reads into an
        // object already in a document has to report the change itself.
        QCOMPARE(o->geometryVersion(), version + 1);
        QCOMPARE(o->markDirtyCalls(), dirty + 1);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!doc.hasPendingGeometryRebuilds());
    }

    // ---- path form ---------------------------------------------------------------

    void pathRoundTrip_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QList<int>>("types");
        // The numbers are QPainterPath's element types: 0 move, 1 line, 2 curve, 3 curve data. A
        // rectangle is one move and four lines, the last one returning to the start.
        QTest::newRow("rectangle") << TestObject::rect(1, 2, 3, 4) << QList<int>{0, 1, 1, 1, 1};
        QTest::newRow("one cubic") << cubicPath() << QList<int>{0, 2, 3, 3};
        QTest::newRow("empty") << QPainterPath() << QList<int>{};
    }
    void pathRoundTrip()
    {
        QFETCH(QPainterPath, path);
        QFETCH(QList<int>, types);
        const QJsonArray json = MarkPathJson::toJson(path);
        QList<int> got;
        for (const QJsonValue v : json)
            got << v.toArray().at(0).toInt();
        QCOMPARE(got, types);
        QCOMPARE(MarkPathJson::fromJson(json), path);
    }

    void pathReading_data()
    {
        QTest::addColumn<QJsonArray>("json");
        QTest::addColumn<int>("elements");
        const QJsonArray move{0, 0, 0};
        const QJsonArray line{1, 5, 0};
        // Reading ends at the bad triple, so the valid line behind it is not added: move and line
        // make 2, where skipping would have given 3.
        QTest::newRow("NaN in the third triple stops")
            << QJsonArray{move, line, QJsonArray{1, kNaN, 0}, QJsonArray{1, 5, 5}} << 2;
        // A curve needs its own triple and the two after it. With none left, nothing of the curve
        // is added.
        QTest::newRow("lone curve triple at the end is dropped")
            << QJsonArray{move, line, QJsonArray{2, 1, 1}} << 2;
        // The second triple of the curve has only two values. The curve is not added and reading
        // ends, leaving just the move.
        QTest::newRow("short curve data stops")
            << QJsonArray{move, QJsonArray{2, 1, 1}, QJsonArray{3, 2}, QJsonArray{3, 3, 3}} << 1;
        // Outside a curve, a malformed triple costs only itself and reading goes on with the next
        // one.
        QTest::newRow("short triple is skipped") << QJsonArray{move, QJsonArray{1, 2}, line} << 2;
        QTest::newRow("unknown type is skipped") << QJsonArray{move, QJsonArray{7, 2, 2}, line} << 2;
        // The two triples after a curve are taken as its points whatever their type says, here 0
        // and 1. The move plus three curve elements make 4.
        QTest::newRow("curve data types are not examined")
            << QJsonArray{move, QJsonArray{2, 1, 1}, QJsonArray{0, 2, 2}, QJsonArray{1, 3, 3}} << 4;
    }
    void pathReading()
    {
        QFETCH(QJsonArray, json);
        QFETCH(int, elements);
        QCOMPARE(MarkPathJson::fromJson(json).elementCount(), elements);
    }

    void pathWritingDropsNonFiniteElements()
    {
        QPainterPath p;
        p.moveTo(0, 0);
        p.lineTo(1, 1);
        p.lineTo(2, 2);
        p.setElementPositionAt(1, kInf, 1); // lineTo itself refuses such points
        const QJsonArray json = MarkPathJson::toJson(p);
        // The middle one of three elements is left out, so the entry at index 1 is now the point
        // (2, 2).
        QCOMPARE(json.size(), 2);
        QCOMPARE(json.at(1).toArray().at(1).toDouble(), 2.0);
    }
};

// No GUI application is created, since QPainterPath and QTransform are plain value types. The moc
// include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestMarkObjectRecord)
#include "tst_markobjectrecord.moc"
