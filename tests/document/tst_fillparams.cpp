/*
 * Pins down how fill parameters start out, compare, and travel through JSON and variant maps. Two
 * of the tests are driven by data tables: one feeds JSON text to deserialize on an object that
 * already holds other values, the other changes one field at a time and asks for equality. The
 * round trip then relies on that same equality to judge its result.
 */
#include "document/fillparams.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
QJsonObject parse(const char* json)
{
    // Text that does not parse gives an empty object rather than an error, so a typing slip in a
    // table row would behave like the "empty" row.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class TestFillParams : public QObject
{
    Q_OBJECT
private slots:
    void defaultRecord()
    {
        const FillParams p;
        QCOMPARE(p.type, 0);
        QCOMPARE(p.spacing, 1.0);
        QCOMPARE(p.repeatCount, 1);
        QVERIFY(p.drawOutline);
        QVERIFY(!p.walkEdge);
        QVERIFY(!p.isActive());
        // The shared default table must agree with a freshly constructed object, entry by entry.
        for (const FillParams& d : kDefaultFillParams)
            QVERIFY(d == p);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("repeatCount");
        QTest::addColumn<bool>("drawOutline");
        QTest::addColumn<bool>("walkEdge");
        QTest::newRow("empty") << QByteArray("{}") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("repeat 0") << QByteArray(R"({"repeatCount":0})") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("repeat -5") << QByteArray(R"({"repeatCount":-5})") << 0 << 1.0 << 1 << true << false;
        // A count that is not a whole number is not cut down to 2; it falls back to the default of
        // 1, as zero and negative counts do.
        QTest::newRow("repeat 2.5") << QByteArray(R"({"repeatCount":2.5})") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("repeat 4") << QByteArray(R"({"repeatCount":4})") << 0 << 1.0 << 4 << true << false;
        QTest::newRow("outline false") << QByteArray(R"({"drawOutline":false})") << 0 << 1.0 << 1 << false << false;
        QTest::newRow("outline string") << QByteArray(R"({"drawOutline":"no"})") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("walkEdge string") << QByteArray(R"({"walkEdge":"yes"})") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("walkEdge true") << QByteArray(R"({"walkEdge":true})") << 0 << 1.0 << 1 << true << true;
        // Strings are not converted: the text "0.5" leaves the spacing at 1.0.
        QTest::newRow("spacing string") << QByteArray(R"({"spacing":"0.5"})") << 0 << 1.0 << 1 << true << false;
        QTest::newRow("type 1.5") << QByteArray(R"({"type":1.5})") << 0 << 1.0 << 1 << true << false;
        // Whole numbers are not checked against the known types, and a negative spacing passes
        // through as well. Code that uses a loaded record has to cope with both.
        QTest::newRow("type 12 kept") << QByteArray(R"({"type":12,"spacing":-2})") << 12 << -2.0 << 1 << true << false;
    }
    void reading()
    {
        QFETCH(QByteArray, json);
        FillParams p;
        // These start away from their defaults on purpose. The "empty" row still expects type 0,
        // count 1 and no edge walk, so deserialize has to reset fields whose key is absent instead
        // of leaving them alone.
        p.type = 3;
        p.repeatCount = 9;
        p.walkEdge = true;
        p.deserialize(parse(json.constData()));
        QTEST(int(p.type), "type");
        QTEST(p.spacing, "spacing");
        QTEST(int(p.repeatCount), "repeatCount");
        QTEST(p.drawOutline, "drawOutline");
        QTEST(p.walkEdge, "walkEdge");
    }

    void equality_data()
    {
        QTest::addColumn<double>("spacingB");
        QTest::addColumn<double>("angleB");
        QTest::addColumn<int>("repeatB");
        QTest::addColumn<bool>("walkB");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << 1.0 << 0.0 << 1 << false << true;
        // Together with the next row this brackets the tolerance: a difference of 1e-13 is equal,
        // one of 1e-6 is not.
        QTest::newRow("spacing +1e-13") << 1.0 + 1e-13 << 0.0 << 1 << false << true;
        QTest::newRow("spacing 1.000001") << 1.000001 << 0.0 << 1 << false << false;
        // One side is exactly zero here. A purely relative comparison such as qFuzzyCompare would
        // call 0 and 1e-13 different, so equality needs an absolute margin.
        QTest::newRow("angle 1e-13") << 1.0 << 1e-13 << 1 << false << true;
        QTest::newRow("repeat differs") << 1.0 << 0.0 << 2 << false << false;
        QTest::newRow("walkEdge differs") << 1.0 << 0.0 << 1 << true << false;
    }
    void equality()
    {
        QFETCH(double, spacingB);
        QFETCH(double, angleB);
        QFETCH(int, repeatB);
        QFETCH(bool, walkB);
        FillParams a;
        FillParams b;
        b.spacing = spacingB;
        b.angle = angleB;
        b.repeatCount = repeatB;
        b.walkEdge = walkB;
        QTEST(a == b, "equal");
    }

    void jsonAndVariantRoundTrip()
    {
        // Ten fields are set, as many as the keys counted below. A field whose key got lost would
        // come back as its default, and spacing 1.0 instead of 0.07 would then fail the
        // comparison.
        FillParams r;
        r.type = FillParams::Hilbert;
        r.spacing = 0.07;
        r.angle = -33.25;
        r.inset = 0.4;
        r.direction = 1;
        r.align = FillAlignCenter;
        r.fillLayer = 12;
        r.repeatCount = 3;
        r.drawOutline = false;
        r.walkEdge = true;

        QJsonObject json;
        json.insert(QStringLiteral("other"), 5);
        r.serialize(json);
        QCOMPARE(json.size(), 11); // ten keys plus the caller's own
        QCOMPARE(json.value(QStringLiteral("other")).toInt(), 5);
        FillParams fromJson;
        fromJson.deserialize(json);
        QVERIFY(fromJson == r);

        const QVariantMap map = r.toVariant();
        QCOMPARE(map.size(), 10);
        // A flag stored as a number would still convert back to true, so the stored type is
        // checked apart from the round trip.
        QCOMPARE(map.value(QStringLiteral("walkEdge")).typeId(), QMetaType::Bool);
        FillParams fromMap;
        fromMap.fromVariant(map);
        QVERIFY(fromMap == r);
    }

    void labels()
    {
        // Plain numbers are used instead of the enum names, so renumbering the enum cannot slip
        // past this test. Type 10 has no label and yields an empty string.
        QCOMPARE(FillParams::typeLabel(5), QStringLiteral("叠层"));
        QCOMPARE(FillParams::typeLabel(7), QStringLiteral("等距"));
        QCOMPARE(FillParams::typeLabel(8), QStringLiteral("磨砂"));
        QCOMPARE(FillParams::typeLabel(9), QStringLiteral("科技迷宫"));
        QVERIFY(FillParams::typeLabel(10).isEmpty());
    }
};

// A QCoreApplication is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFillParams)
#include "tst_fillparams.moc"
