/*
 * Checks how a NumberingConfig is defaulted, validated, compared and carried through its two
 * stored forms. The JSON form leaves out the counter position, so reading it keeps whatever
 * position the target already has; the QVariantMap form carries the position too. Both readers
 * replace values they cannot use, but not in the same way: a missing startValue reads as 1 from
 * JSON and as 0 from a map. Several tests start from sample(), whose settings differ from the
 * defaults, so that a field lost on the way shows up.
 */
#include "numbering/numberingconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

namespace {

// startValue sits at the bottom of the qint64 range and currentValue needs more than 32 bits, so a
// round trip that narrows either one fails. The prefix takes non-Latin text along as well.
NumberingConfig sample()
{
    NumberingConfig c;
    c.enabled = true;
    c.sourceLogicalId = QStringLiteral("serial_1");
    c.format = QStringLiteral("{n:hex}-{date:yyyy}");
    c.prefix = QStringLiteral("批次");
    c.suffix = QStringLiteral("/X");
    c.padding = 8;
    c.startValue = std::numeric_limits<qint64>::min();
    c.step = -7;
    c.currentValue = 123456789012345;
    return c;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the slot of the same name without that ending.
class TestNumberingConfig : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        const NumberingConfig c;
        QVERIFY(!c.enabled);
        QCOMPARE(c.sourceLogicalId, QStringLiteral("local"));
        QCOMPARE(c.format, QStringLiteral("{prefix}{n}{suffix}"));
        QVERIFY(c.prefix.isEmpty());
        QVERIFY(c.suffix.isEmpty());
        QCOMPARE(c.padding, 3);
        QCOMPARE(c.startValue, qint64(1));
        QCOMPARE(c.step, qint64(1));
        // Position 0 does not mean that counting begins at 0: while no position is set, the first
        // number is startValue, here 1.
        QCOMPARE(c.currentValue, qint64(0));
        QVERIFY(c.isValid());
    }

    // A valid config has a step other than 0 and a padding of 0 or more. Counting down is allowed.
    void validity_data()
    {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("valid");
        QTest::newRow("defaults") << qint64(1) << 3 << true;
        QTest::newRow("step 0") << qint64(0) << 3 << false;
        QTest::newRow("negative padding") << qint64(1) << -1 << false;
        QTest::newRow("counting down, no padding") << qint64(-2) << 0 << true;
    }
    void validity()
    {
        QFETCH(qint64, step);
        QFETCH(int, padding);
        QFETCH(bool, valid);
        NumberingConfig c;
        c.step = step;
        c.padding = padding;
        QCOMPARE(c.isValid(), valid);
    }

    void equalityIncludesTheCounterPosition()
    {
        NumberingConfig a = sample();
        NumberingConfig b = a;
        QVERIFY(a == b);
        // The two differ in nothing else, so a comparison that skipped the position would fail
        // here.
        b.currentValue += 1;
        QVERIFY(a != b);
    }

    void jsonRoundTripLeavesOutTheCounterPosition()
    {
        const NumberingConfig c = sample();
        QJsonObject json;
        // A key already in the object must survive, because serialize adds to the object it is
        // given. The size of 9 below is this key plus eight settings.
        json.insert(QStringLiteral("other"), 5);
        c.serialize(json);
        QCOMPARE(json.value("other").toInt(), 5);
        QCOMPARE(json.size(), 9);
        QVERIFY(!json.contains("currentValue"));
        // The 64-bit settings travel as decimal text, since JSON readers that hold numbers as
        // doubles are exact only up to 2^53. Padding is small enough to stay a number.
        QCOMPARE(json.value("startValue").toString(), QStringLiteral("-9223372036854775808"));
        QCOMPARE(json.value("step").toString(), QStringLiteral("-7"));
        QVERIFY(json.value("padding").isDouble());

        // Going through the written text, not just the object in memory, also covers escaping and
        // encoding.
        const QJsonObject read = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        NumberingConfig d;
        // 4 is neither the default nor the sample's position, so finding it afterwards proves that
        // deserialize did not touch the field.
        d.currentValue = 4;
        d.deserialize(read);
        NumberingConfig expected = c;
        expected.currentValue = 4; // left as it was
        QVERIFY(d == expected);
    }

    void emptyObjectReadsAsTheDefaults()
    {
        NumberingConfig c = sample();
        // Set by hand because deserialize leaves the position alone. The other fields must fall
        // back to their defaults: a missing key resets its field and does not keep the old value.
        c.currentValue = 0;
        c.deserialize(QJsonObject());
        QVERIFY(c == NumberingConfig());
    }

    void jsonReadCorrections_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("step string 0") << "step" << QJsonValue("0") << QVariant(qint64(1));
        QTest::newRow("step number 0") << "step" << QJsonValue(0) << QVariant(qint64(1));
        QTest::newRow("step abc") << "step" << QJsonValue("abc") << QVariant(qint64(1));
        QTest::newRow("step number -3") << "step" << QJsonValue(-3) << QVariant(qint64(-3));
        // Text that is no number gives 0, although a missing key gives the default 1.
        QTest::newRow("start abc") << "startValue" << QJsonValue("abc") << QVariant(qint64(0));
        // Fractions are cut towards zero: -2.9 becomes -2, where rounding down would give -3.
        QTest::newRow("start 2.9") << "startValue" << QJsonValue(2.9) << QVariant(qint64(2));
        QTest::newRow("start -2.9") << "startValue" << QJsonValue(-2.9) << QVariant(qint64(-2));
        QTest::newRow("start bool") << "startValue" << QJsonValue(true) << QVariant(qint64(1));
        // This is 2^53 + 1. A double would turn it into 9007199254740992, so the text must be
        // parsed as an integer.
        QTest::newRow("start decimal") << "startValue" << QJsonValue("9007199254740993")
                                       << QVariant(qint64(9007199254740993LL));
        // These three rows fall back to 3: text is not converted, 2.5 is not whole, and 2^32 does
        // not fit an int and would become 0 if its upper bits were dropped.
        QTest::newRow("padding string") << "padding" << QJsonValue("5") << QVariant(3);
        QTest::newRow("padding fraction") << "padding" << QJsonValue(2.5) << QVariant(3);
        QTest::newRow("padding too large") << "padding" << QJsonValue(4294967296.0) << QVariant(3);
        // Reading keeps a padding that isValid() refuses, so validity has to be checked separately
        // after a read.
        QTest::newRow("padding -1 kept") << "padding" << QJsonValue(-1) << QVariant(-1);
        QTest::newRow("source blank") << "sourceLogicalId" << QJsonValue("  ") << QVariant(QStringLiteral("local"));
        QTest::newRow("source trimmed") << "sourceLogicalId" << QJsonValue(" csv1 ") << QVariant(QStringLiteral("csv1"));
        QTest::newRow("source number") << "sourceLogicalId" << QJsonValue(3) << QVariant(QStringLiteral("local"));
        // An empty format is a legal setting; the default replaces a value of the wrong type, as
        // in the next row.
        QTest::newRow("format empty kept") << "format" << QJsonValue("") << QVariant(QString(""));
        QTest::newRow("format number") << "format" << QJsonValue(1)
                                       << QVariant(QStringLiteral("{prefix}{n}{suffix}"));
        QTest::newRow("prefix number") << "prefix" << QJsonValue(1) << QVariant(QString());
        QTest::newRow("enabled number") << "enabled" << QJsonValue(1) << QVariant(false);
    }
    void jsonReadCorrections()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, expected);
        QJsonObject json;
        json.insert(key, value);
        NumberingConfig c;
        c.deserialize(json);
        // toVariant names its entries like the JSON keys, which lets one body check whichever
        // field the row names.
        const QVariantMap m = c.toVariant();
        QCOMPARE(m.value(key), expected);
    }

    void variantRoundTripKeepsEveryField()
    {
        const NumberingConfig c = sample();
        const QVariantMap m = c.toVariant();
        // Eight settings plus currentValue. The position flag is false in the sample and then has
        // no entry.
        QCOMPARE(m.size(), 9);
        QCOMPARE(m.value("currentValue").typeId(), QMetaType::LongLong);
        QCOMPARE(m.value("padding").typeId(), QMetaType::Int);
        NumberingConfig d;
        d.fromVariant(m);
        QVERIFY(d == c);
    }

    // An empty "remove" takes nothing out of the map, and an invalid "value" puts nothing in.
    void variantReadDefaults_data()
    {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("no start value") << "startValue" << "startValue" << QVariant() << QVariant(qint64(0));
        QTest::newRow("no step") << "step" << "step" << QVariant() << QVariant(qint64(1));
        QTest::newRow("step 0") << "" << "step" << QVariant(qint64(0)) << QVariant(qint64(1));
        QTest::newRow("no source") << "sourceLogicalId" << "sourceLogicalId" << QVariant()
                                   << QVariant(QStringLiteral("local"));
        QTest::newRow("blank source") << "" << "sourceLogicalId" << QVariant(QStringLiteral(" "))
                                      << QVariant(QStringLiteral("local"));
        QTest::newRow("no format") << "format" << "format" << QVariant()
                                   << QVariant(QStringLiteral("{prefix}{n}{suffix}"));
        QTest::newRow("no padding") << "padding" << "padding" << QVariant() << QVariant(3);
        QTest::newRow("no counter") << "currentValue" << "currentValue" << QVariant() << QVariant(qint64(0));
        QTest::newRow("step as text") << "" << "step" << QVariant(QStringLiteral("5")) << QVariant(qint64(5));
    }
    void variantReadDefaults()
    {
        QFETCH(QString, remove);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // The sample holds step -7 and padding 8, so an expected 1 or 3 cannot be a value left
        // over from it.
        QVariantMap m = sample().toVariant();
        if (!remove.isEmpty())
            m.remove(remove);
        if (value.isValid())
            m.insert(key, value);
        NumberingConfig c;
        c.fromVariant(m);
        QCOMPARE(c.toVariant().value(key), expected);
    }

    void positionFlagInVariantAndEquality()
    {
        NumberingConfig a;
        NumberingConfig b;
        b.currentValueSet = true;
        QVERIFY(a != b);
        QVERIFY(!a.toVariant().contains(QStringLiteral("currentValueSet")));
        QCOMPARE(b.toVariant().value(QStringLiteral("currentValueSet")), QVariant(true));
        NumberingConfig c;
        c.fromVariant(b.toVariant());
        QVERIFY(c == b);
        // The map of a has no flag entry, and c still holds true from b. Reading must take the
        // missing entry as false, or c would keep a position it no longer has.
        c.fromVariant(a.toVariant());
        QVERIFY(c == a);
        QJsonObject json;
        b.serialize(json);
        QVERIFY(!json.contains(QStringLiteral("currentValueSet")));
    }
};

// The class is declared in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestNumberingConfig)
#include "tst_numberingconfig.moc"
