#include "numbering/numberingconfig.h"

#include <QJsonObject>
#include <QtTest>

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
        QCOMPARE(c.padding, 3);
        QCOMPARE(c.startValue, 1);
        QCOMPARE(c.step, 1);
        QCOMPARE(c.currentValue, 0);
        QVERIFY(c.isValid());
        NumberingConfig fromEmpty;
        fromEmpty.padding = 9;
        fromEmpty.deserialize(QJsonObject());
        QCOMPARE(fromEmpty, c);
    }

    void fileFormReads_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("padding");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("step");
        QTest::newRow("blank source") << QJsonObject{{"sourceLogicalId", "  "}} << "local" << 3 << qint64(1) << qint64(1);
        QTest::newRow("trimmed source") << QJsonObject{{"sourceLogicalId", " csv1 "}} << "csv1" << 3 << qint64(1) << qint64(1);
        QTest::newRow("fractional padding") << QJsonObject{{"padding", 2.5}} << "local" << 3 << qint64(1) << qint64(1);
        QTest::newRow("strings") << QJsonObject{{"startValue", "-9000000000"}, {"step", "0"}} << "local" << 3
                                 << qint64(-9000000000) << qint64(1);
        QTest::newRow("numbers truncate") << QJsonObject{{"startValue", 7.9}, {"step", -2.5}} << "local" << 3
                                          << qint64(7) << qint64(-2);
        QTest::newRow("unparsable") << QJsonObject{{"startValue", "x"}, {"step", true}} << "local" << 3
                                    << qint64(0) << qint64(1);
    }
    void fileFormReads()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, source);
        QFETCH(int, padding);
        QFETCH(qint64, start);
        QFETCH(qint64, step);
        NumberingConfig c;
        c.deserialize(json);
        QCOMPARE(c.sourceLogicalId, source);
        QCOMPARE(c.padding, padding);
        QCOMPARE(c.startValue, start);
        QCOMPARE(c.step, step);
    }

    void roundTrips()
    {
        NumberingConfig c;
        c.enabled = true;
        c.sourceLogicalId = "net";
        c.format = "{n:hex}";
        c.prefix = "A";
        c.suffix = "Z";
        c.padding = 6;
        c.startValue = -5;
        c.step = 3;
        c.currentValue = 40;
        QJsonObject json;
        c.serialize(json);
        QCOMPARE(json.value("startValue").toString(), QStringLiteral("-5"));
        QVERIFY(!json.contains("currentValue"));
        NumberingConfig file;
        file.deserialize(json);
        NumberingConfig expected = c;
        expected.currentValue = 0;
        QCOMPARE(file, expected);
        NumberingConfig snap;
        snap.fromVariant(c.toVariant());
        QCOMPARE(snap, c);
        QVERIFY(snap != file);
    }

    void variantFormDefaults()
    {
        NumberingConfig c;
        c.fromVariant(QVariantMap{{"step", 0}, {"sourceLogicalId", ""}});
        QCOMPARE(c.step, 1);
        QCOMPARE(c.startValue, 0);
        QCOMPARE(c.sourceLogicalId, QStringLiteral("local"));
    }
};

QTEST_MAIN(TestNumberingConfig)
#include "tst_numberingconfig.moc"
