/*
 * Checks the converters that turn laser, fill and numbering records into JSON objects and back.
 * Most tests build a record, write it, and compare the result with an exact key list, with the
 * record read back, or with a row of a data table. The three readers follow different rules for
 * bad input, and the tables pin those rules down. The laser reader keeps the old field, the fill
 * reader builds a fresh record from defaults, and the numbering reader overwrites a present key
 * with an empty or zero value. Each test makes its own records, so no state passes from one to the
 * next.
 */
#include "numbering/numberingformat.h"
#include "rpc/rpcjsonforms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

namespace {

// Malformed text, or text whose top level is not an object, ends up as an empty object. A mistyped
// row therefore behaves like {} and shows up only through the value the row expects.
QJsonObject parse(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    return doc.object();
}

// Compares the fifteen fields one by one and with exact equality, so a change of even the last bit
// counts. A field added to the record must be added here too, or the round-trip test will not
// notice its loss.
bool sameLaser(const LaserParams& a, const LaserParams& b)
{
    return a.power == b.power && a.speed == b.speed && a.frequency == b.frequency
        && a.repeatCount == b.repeatCount && a.keepPower == b.keepPower
        && a.releaseTime == b.releaseTime && a.jumpSpeed == b.jumpSpeed
        && a.cornerDelay == b.cornerDelay && a.jumpDelay == b.jumpDelay
        && a.laserOnDelay == b.laserOnDelay && a.laserOffDelay == b.laserOffDelay
        && a.pulseWidthNs == b.pulseWidthNs && a.simpleMode == b.simpleMode
        && a.zHeight == b.zHeight && a.useLayer0 == b.useLayer0;
}

// A record with no field at its default, so a key that is read shows.
LaserParams oddLaser()
{
    LaserParams p;
    p.power = 11.5;
    p.speed = 222.25;
    p.frequency = 33.0;
    p.repeatCount = 4;
    p.keepPower = 55.0;
    p.releaseTime = 6.5;
    p.jumpSpeed = 7777.0;
    p.cornerDelay = 8.0;
    p.jumpDelay = 99.0;
    p.laserOnDelay = 101.0;
    p.laserOffDelay = 102.0;
    // Zero tells a read field from an unread one only while the default of this field is something
    // else.
    p.pulseWidthNs = 0.0;
    p.simpleMode = true;
    p.zHeight = -1.25;
    p.useLayer0 = true;
    return p;
}

// QJsonObject::keys() returns its keys in sorted order, so the expected lists are sorted the same
// way and can be written in field order. The list is taken by value, which leaves the caller's
// copy alone.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills
// the rows for the slot of the same name without that ending, so such a pair must be renamed
// together.
class TestRpcJsonForms : public QObject
{
    Q_OBJECT

private slots:
    void laserWritesTheFifteenFieldKeys()
    {
        const QJsonObject json = laserParamsToJson(oddLaser());
        // Comparing the whole key list catches an extra key as well as a missing one.
        QCOMPARE(json.keys(),
                 sorted({"power", "speed", "frequency", "repeatCount", "keepPower", "releaseTime",
                         "jumpSpeed", "cornerDelay", "jumpDelay", "laserOnDelay", "laserOffDelay",
                         "pulseWidthNs", "simpleMode", "zHeight", "useLayer0"}));
        QVERIFY(json.value("repeatCount").isDouble());
        QCOMPARE(json.value("repeatCount").toInteger(), 4);
        QVERIFY(json.value("simpleMode").isBool());
        QVERIFY(json.value("useLayer0").isBool());
        QCOMPARE(json.value("zHeight").toDouble(), -1.25);
    }

    // The target starts as a default record, so a key lost by the writer or the reader leaves a
    // default behind and sameLaser fails. Going through compact text also covers the formatting
    // and parsing of the numbers.
    void laserRoundTripsThroughText()
    {
        const LaserParams in = oddLaser();
        const QByteArray text = QJsonDocument(laserParamsToJson(in)).toJson(QJsonDocument::Compact);
        LaserParams out;
        applyLaserJson(QJsonDocument::fromJson(text).object(), out);
        QVERIFY(sameLaser(in, out));
    }

    void laserReadsPresentKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("field");
        // One double column serves all field types: counts are widened, and switches are given as
        // 1 or 0.
        QTest::addColumn<double>("expected");
        // The expected values of rows that change nothing are those of oddLaser, such as 11.5 for
        // power.
        QTest::newRow("empty object changes nothing") << QByteArray("{}") << QByteArray("power") << 11.5;
        QTest::newRow("string power keeps the field") << QByteArray(R"({"power":"x"})") << QByteArray("power") << 11.5;
        // The reader does no range check: a number of the right type is stored even when it makes
        // no sense for a laser.
        QTest::newRow("negative power kept") << QByteArray(R"({"power":-10})") << QByteArray("power") << -10.0;
        QTest::newRow("huge speed kept") << QByteArray(R"({"speed":1e308})") << QByteArray("speed") << 1e308;
        QTest::newRow("null frequency keeps the field") << QByteArray(R"({"frequency":null})") << QByteArray("frequency") << 33.0;
        QTest::newRow("object zHeight keeps the field") << QByteArray(R"({"zHeight":{"a":[1]}})") << QByteArray("zHeight") << -1.25;
        QTest::newRow("fraction repeat count keeps the field") << QByteArray(R"({"repeatCount":2.5})") << QByteArray("repeatCount") << 4.0;
        // 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits. Expecting 4
        // shows that the value is refused and not wrapped.
        QTest::newRow("repeat count past 32 bits keeps the field") << QByteArray(R"({"repeatCount":4294967296})") << QByteArray("repeatCount") << 4.0;
        QTest::newRow("string repeat count keeps the field") << QByteArray(R"({"repeatCount":"3"})") << QByteArray("repeatCount") << 4.0;
        QTest::newRow("negative repeat count kept") << QByteArray(R"({"repeatCount":-2})") << QByteArray("repeatCount") << -2.0;
        QTest::newRow("number simpleMode keeps the field") << QByteArray(R"({"simpleMode":1})") << QByteArray("simpleMode") << 1.0;
        QTest::newRow("useLayer0 false") << QByteArray(R"({"useLayer0":false})") << QByteArray("useLayer0") << 0.0;
        // Keys are case-sensitive, so "Power" does not reach power.
        QTest::newRow("unknown key ignored") << QByteArray(R"({"Power":5})") << QByteArray("power") << 11.5;
    }

    void laserReadsPresentKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, field);
        QFETCH(double, expected);
        LaserParams p = oddLaser();
        applyLaserJson(parse(json.constData()), p);
        // Writing the record out again lets the test look up a field by the name given in the row,
        // without a branch for each member.
        const QJsonObject after = laserParamsToJson(p);
        // Through the variant, so that a switch reads as 1 or 0.
        QCOMPARE(after.value(QLatin1String(field)).toVariant().toDouble(), expected);
        // Every other field is untouched.
        const QJsonObject before = laserParamsToJson(oddLaser());
        for (const QString& key : before.keys()) {
            if (key != QLatin1String(field))
                QCOMPARE(after.value(key), before.value(key));
        }
    }

    // Ten of the keys mirror the fields set here. The eleventh, enabled, is not set on the record:
    // the writer derives it, and a Cross fill with spacing 0.05 counts as active.
    void fillWritesElevenKeys()
    {
        FillParams p;
        p.type = FillParams::Cross;
        p.spacing = 0.05;
        p.angle = 45.0;
        p.inset = 0.2;
        p.direction = 1;
        p.align = FillAlignCenter;
        p.fillLayer = 7;
        p.repeatCount = 3;
        p.drawOutline = false;
        p.walkEdge = true;
        const QJsonObject json = fillParamsToJson(p);
        QCOMPARE(json.keys(), sorted({"type", "spacing", "angle", "inset", "direction", "align",
                                      "fillLayer", "repeatCount", "drawOutline", "walkEdge",
                                      "enabled"}));
        QCOMPARE(json.value("enabled").toBool(), true);
        QCOMPARE(fillParamsFromJson(json), p);
    }

    // Unlike the laser reader, this one has no earlier record to fall back on. A missing or
    // unusable key gives type 0, spacing 0, repeat count 0 and drawOutline true.
    void fillReadBuildsWholeGroup_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("repeatCount");
        QTest::addColumn<bool>("drawOutline");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("type only: spacing 0, inactive") << QByteArray(R"({"type":1})") << 1 << 0.0 << 0 << true << false;
        QTest::newRow("type and spacing: active") << QByteArray(R"({"type":1,"spacing":0.1})") << 1 << 0.1 << 0 << true << true;
        // The limit itself is excluded: spacing must be greater than 1e-6 for the fill to be
        // active.
        QTest::newRow("spacing at the threshold") << QByteArray(R"({"type":1,"spacing":1e-6})") << 1 << 1e-6 << 0 << true << false;
        QTest::newRow("type 0 with spacing") << QByteArray(R"({"type":0,"spacing":0.1})") << 0 << 0.1 << 0 << true << false;
        // A number is not taken as a switch, so 0 leaves drawOutline at true. Only a real false
        // turns it off, as the next row shows.
        QTest::newRow("drawOutline number 0") << QByteArray(R"({"drawOutline":0})") << 0 << 0.0 << 0 << true << false;
        QTest::newRow("drawOutline false") << QByteArray(R"({"drawOutline":false})") << 0 << 0.0 << 0 << false << false;
        // 1.5 is not cut down to 1 but falls back to type 0, which makes the fill inactive
        // although its spacing of 0.1 is read.
        QTest::newRow("fraction type") << QByteArray(R"({"type":1.5,"spacing":0.1})") << 0 << 0.1 << 0 << true << false;
        // A number in quotes is not parsed here. The bad key does not stop the others: type 2 and
        // repeat count 5 still arrive.
        QTest::newRow("string spacing") << QByteArray(R"({"type":2,"spacing":"0.1","repeatCount":5})") << 2 << 0.0 << 5 << true << false;
        QTest::newRow("empty object") << QByteArray("{}") << 0 << 0.0 << 0 << true << false;
    }

    void fillReadBuildsWholeGroup()
    {
        QFETCH(QByteArray, json);
        const FillParams p = fillParamsFromJson(parse(json.constData()));
        QTEST(int(p.type), "type");
        QTEST(p.spacing, "spacing");
        QTEST(int(p.repeatCount), "repeatCount");
        QTEST(p.drawOutline, "drawOutline");
        QTEST(fillParamsToJson(p).value("enabled").toBool(), "enabled");
        // No row carries walkEdge, so its default must hold in all of them.
        QCOMPARE(p.walkEdge, false);
    }

    void numberingWritesTenKeys()
    {
        NumberingConfig c;
        c.prefix = QStringLiteral("SN-");
        c.padding = 5;
        c.startValue = 100;
        const QJsonObject json = numberingToJson(c);
        QCOMPARE(json.keys(), sorted({"enabled", "source", "format", "prefix", "suffix", "padding",
                                      "startValue", "step", "currentValue", "nextText"}));
        // The JSON key source stands for the field sourceLogicalId, and a record that names no
        // source is written as "local".
        QCOMPARE(json.value("source").toString(), QStringLiteral("local"));
        // The counter has not been set, so the text shows the start value: 100 padded to five
        // digits gives 00100 after the prefix.
        QCOMPARE(json.value("nextText").toString(), QStringLiteral("SN-00100"));
    }

    void numberingNextTextFollowsTheCounter_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("currentSet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not initialised: the start value") << qint64(0) << false << "SN-100";
        // The counter runs one step ahead of the text the next job prints.
        QTest::newRow("counter moved on") << qint64(102) << true << "SN-103";
        // The step is -1, so the text shows 0 - (-1) = 1, padded to three digits. The first row
        // also has a counter of 0, but there the flag is false and the start value 100 is shown
        // instead.
        QTest::newRow("countdown at zero") << qint64(0) << true << "SN-001";
        QTest::newRow("countdown past zero") << qint64(-1) << true << "SN-000";
    }

    void numberingNextTextFollowsTheCounter()
    {
        QFETCH(qint64, current);
        QFETCH(bool, currentSet);
        NumberingConfig c;
        c.prefix = QStringLiteral("SN-");
        c.startValue = 100;
        c.step = -1;
        c.currentValue = current;
        c.currentValueSet = currentSet;
        const QString next = numberingToJson(c).value("nextText").toString();
        QTEST(next, "expected");
        // Ties the written text to the numbering functions themselves, so the JSON cannot drift
        // from what they produce.
        QCOMPARE(next, Numbering::formatText(c, Numbering::shownValue(c), {}));
    }

    void numberingRoundTripKeepsTheRecord_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("currentSet");
        QTest::newRow("not initialised") << qint64(0) << false;
        QTest::newRow("at 41") << qint64(41) << true;
        QTest::newRow("countdown at zero") << qint64(0) << true;
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A detour
        // through double would bring back 9007199254740992.
        QTest::newRow("past 2^53") << qint64(9007199254740993LL) << true;
    }

    void numberingRoundTripKeepsTheRecord()
    {
        QFETCH(qint64, current);
        QFETCH(bool, currentSet);
        NumberingConfig c;
        c.enabled = true;
        // The outer spaces must survive: the name is stored as it stands, not trimmed.
        c.sourceLogicalId = QStringLiteral(" line A ");
        // The placeholders must come back as text. Only nextText holds the expanded form.
        c.format = QStringLiteral("{prefix}{n}-{date}");
        c.prefix = QStringLiteral("号");
        c.suffix = QStringLiteral("x");
        c.padding = 7;
        // Start and step are both odd and beyond 2^53 in size, so neither survives a conversion to
        // double.
        c.startValue = -9007199254740993LL;
        c.step = 9007199254740995LL;
        c.currentValue = current;
        c.currentValueSet = currentSet;
        const QByteArray text = QJsonDocument(numberingToJson(c)).toJson();
        NumberingConfig back;
        // The receiving record starts at the same counter position, so the test shows that reading
        // a record's own JSON leaves it equal. One row does this at position 0, whereas a 0 that
        // arrives at position 150 clears it in numberingCurrentValueZeroClearsThePosition.
        back.currentValue = current;
        back.currentValueSet = currentSet;
        applyNumberingJson(QJsonDocument::fromJson(text).object(), back);
        QCOMPARE(back, c);
    }

    void numberingReadsPresentKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Blank text counts as no source and becomes "local", yet " a " below keeps its spaces.
        // Trimming may decide whether the name is blank but must not alter what is stored.
        QTest::newRow("blank source is local") << QByteArray(R"({"source":"   "})") << "source" << "local";
        QTest::newRow("empty source is local") << QByteArray(R"({"source":""})") << "source" << "local";
        QTest::newRow("number source is local") << QByteArray(R"({"source":5})") << "source" << "local";
        QTest::newRow("padded source kept") << QByteArray(R"({"source":" a "})") << "source" << " a ";
        // A present key of the wrong type empties the field here, where the laser reader would
        // keep the old value.
        QTest::newRow("number prefix empties") << QByteArray(R"({"prefix":1})") << "prefix" << "";
        QTest::newRow("null format empties") << QByteArray(R"({"format":null})") << "format" << "";
        QTest::newRow("number enabled is false") << QByteArray(R"({"enabled":1})") << "enabled" << "0";
        QTest::newRow("enabled true") << QByteArray(R"({"enabled":true})") << "enabled" << "1";
        QTest::newRow("string padding gives 0") << QByteArray(R"({"padding":"4"})") << "padding" << "0";
        QTest::newRow("negative padding stored") << QByteArray(R"({"padding":-2})") << "padding" << "-2";
        // Step accepts digits in a string, while padding two rows above turns "4" into 0. Text
        // lets a sender pass 64-bit values that its own number type might round.
        QTest::newRow("step as digits") << QByteArray(R"({"step":"7"})") << "step" << "7";
        QTest::newRow("step not a number") << QByteArray(R"({"step":"seven"})") << "step" << "0";
        QTest::newRow("step as array") << QByteArray(R"({"step":[1]})") << "step" << "0";
        QTest::newRow("step true") << QByteArray(R"({"step":true})") << "step" << "1";
        QTest::newRow("step fraction") << QByteArray(R"({"step":2.5})") << "step" << "0";
        QTest::newRow("negative step") << QByteArray(R"({"step":-3})") << "step" << "-3";
        QTest::newRow("start past 2^53 as digits") << QByteArray(R"({"startValue":"9007199254740993"})") << "startValue" << "9007199254740993";
        QTest::newRow("start past 2^53 as number") << QByteArray(R"({"startValue":9007199254740993})") << "startValue" << "9007199254740993";
        QTest::newRow("start at the 64-bit minimum") << QByteArray(R"({"startValue":"-9223372036854775808"})") << "startValue" << "-9223372036854775808";
        // This is one more than the largest signed 64-bit value, 9223372036854775807, so it gives
        // 0. The minimum in the row above still fits.
        QTest::newRow("start digits past 64 bits") << QByteArray(R"({"startValue":"9223372036854775808"})") << "startValue" << "0";
        // A plain conversion would wrap such a value round to the negative end.
        QTest::newRow("huge start") << QByteArray(R"({"startValue":1e30})") << "startValue" << "0";
        QTest::newRow("huge negative step") << QByteArray(R"({"step":-1e300})") << "step" << "0";
        QTest::newRow("current set") << QByteArray(R"({"currentValue":"42"})") << "currentValue" << "42";
        QTest::newRow("nextText ignored") << QByteArray(R"({"nextText":"X-999"})") << "prefix" << "P";
    }

    void numberingReadsPresentKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        NumberingConfig c;
        // A prefix that is not empty lets the rows tell an emptied field from an untouched one.
        c.prefix = QStringLiteral("P");
        const NumberingConfig before = c;
        applyNumberingJson(parse(json.constData()), c);
        const QVariantMap after = c.toVariant();
        const QString key = field == QLatin1String("source") ? QStringLiteral("sourceLogicalId") : field;
        QString value = after.value(key).toString();
        // A bool variant turns into "true" or "false" as text, so it is mapped to the 1 and 0 used
        // in the rows.
        if (after.value(key).typeId() == QMetaType::Bool)
            value = after.value(key).toBool() ? "1" : "0";
        QCOMPARE(value, expected);
        // The other fields are untouched.
        QVariantMap rest = after;
        QVariantMap restBefore = before.toVariant();
        rest.remove(key);
        restBefore.remove(key);
        // A new currentValue can change this flag along with the number, so the flag is left out
        // of the comparison on both sides.
        rest.remove("currentValueSet");
        restBefore.remove("currentValueSet");
        QCOMPARE(rest, restBefore);
    }

    void numberingNextTextChangesNothing()
    {
        NumberingConfig c;
        applyNumberingJson(parse(R"({"nextText":"X-999"})"), c);
        QCOMPARE(c, NumberingConfig());
    }

    // Zero means "no position": the counter at 150 is dropped and localValue falls back to the
    // start value 100. A later 120 sets a position again.
    void numberingCurrentValueZeroClearsThePosition()
    {
        NumberingConfig c;
        c.startValue = 100;
        c.currentValue = 150;
        c.currentValueSet = true;
        applyNumberingJson(parse(R"({"currentValue":0})"), c);
        QCOMPARE(Numbering::localValue(c), qint64(100));
        applyNumberingJson(parse(R"({"currentValue":120})"), c);
        QCOMPARE(Numbering::localValue(c), qint64(120));
    }

    // The reader stores the bad values, step 0 and padding -1, and does not refuse them. A caller
    // finds out by asking isValid afterwards.
    void numberingBadStepFailsTheValidityCheck()
    {
        NumberingConfig c;
        applyNumberingJson(parse(R"({"step":"x","padding":-1})"), c);
        QVERIFY(!c.isValid());
    }

    void convertersSurviveHostileInput()
    {
        // Deep nesting, NaN and infinities built in code (text cannot carry
        // them) and every JSON type under every key.
        QJsonValue deep = QJsonObject();
        for (int i = 0; i < 2000; ++i)
            deep = QJsonArray{deep};
        const QList<QJsonValue> values = {deep,
                                          QJsonValue(std::numeric_limits<double>::quiet_NaN()),
                                          QJsonValue(std::numeric_limits<double>::infinity()),
                                          QJsonValue(-std::numeric_limits<double>::infinity()),
                                          QJsonValue(-0.0),
                                          QJsonValue(1e308),
                                          QJsonValue(QJsonValue::Null),
                                          QJsonValue(QString(100000, QLatin1Char('9')))};
        // The keys come from what the writers emit for default records, so a newly written key
        // joins this test by itself. Names shared by two records, such as repeatCount and enabled,
        // occur twice, but the second insert just replaces the first.
        QStringList keys = laserParamsToJson({}).keys() + fillParamsToJson({}).keys()
            + numberingToJson({}).keys();
        for (const QJsonValue& v : values) {
            QJsonObject json;
            for (const QString& key : keys)
                json.insert(key, v);
            LaserParams laser;
            applyLaserJson(json, laser);
            const FillParams fill = fillParamsFromJson(json);
            NumberingConfig numbering;
            applyNumberingJson(json, numbering);
            // The main point is that the readers and writers get this far with such values; the
            // checks on the output are deliberately loose.
            QVERIFY(!laserParamsToJson(laser).isEmpty());
            QVERIFY(!fillParamsToJson(fill).isEmpty());
            QVERIFY(!numberingToJson(numbering).isEmpty());
            // Negative zero reads as 0, and none of the other values is a whole number that fits
            // an int, so the count stays at its default.
            QCOMPARE(fill.repeatCount, 0);
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include must follow
// the class, because Q_OBJECT in a .cpp file needs its generated code in the same translation
// unit.
QTEST_GUILESS_MAIN(TestRpcJsonForms)
#include "tst_rpcjsonforms.moc"
