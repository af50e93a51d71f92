/*
 * Checks how MarkBarcode reads, repairs and writes its state in two forms: the JSON record of the
 * document file and the in-memory ObjectState snapshot. Reading tests start from load(), which
 * builds a record holding the base keys plus just the barcode keys a test names, so a missing key
 * is really missing. Round-trip tests start from fullySet(), which moves the settings to
 * distinctive values. Results are mostly compared through the snapshot extras, where a property
 * has the same key as in the file. The two forms differ on purpose in places: the file drops the
 * numbering counter and the snapshot keeps it.
 */
#include "objects/markbarcode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int kCode128 = 20;
constexpr int kQr = 58;
// Taken from the class rather than written as a number, so the spacing row follows a change of the
// default.
constexpr double kPitch = MarkBarcode::kDefaultDotSpacing;

// A record as the document file holds it: base keys plus the barcode's.
QJsonObject recordOf(const MarkBarcode& b)
{
    QJsonObject json;
    b.serialize(json);
    return json;
}

// Builds an object from a record with chosen barcode keys. A default object is serialized first so
// that the base keys are real ones, then the barcode keys are removed and the given ones put in. A
// new barcode key in the record must be added to the removal list too, or tests of older records
// would see its default value instead of a missing key.
std::unique_ptr<MarkBarcode> load(const QJsonObject& barcodeKeys)
{
    QJsonObject json = recordOf(MarkBarcode());
    for (const QString& key : {"text", "symbology", "scale", "showHrt", "hrtMode", "hrtTextId",
                               "hrtSmallText", "hrtBoldText", "hrtEanGuard", "hrtTextGap",
                               "isBitmap", "barHeightMM", "dotSpacingH", "dotSpacingV",
                               "bidirectional", "verticalScan", "scanOptimize", "longSideMM",
                               "sourceLongSidePx", "moduleWidthMM", "oneDFixedWidth",
                               "oneDTotalWidthMM", "twoDFixedLongSide", "dotStyle",
                               "dotSizePercent", "numbering", "fallbackPath", "fallbackActive"})
        json.remove(key);
    for (auto it = barcodeKeys.begin(); it != barcodeKeys.end(); ++it)
        json.insert(it.key(), it.value());
    auto b = std::make_unique<MarkBarcode>();
    b->deserialize(json);
    return b;
}

// Reads the properties through the snapshot, so one map compares everything at once and a test can
// look a value up by its key.
QVariantMap propertiesOf(const MarkBarcode& b)
{
    QVariantMap p = b.captureState().extras;
    return p;
}

// An object whose values can be told apart after a round trip. A setting left at its default would
// pass even if it were never written or read.
std::unique_ptr<MarkBarcode> fullySet()
{
    auto b = std::make_unique<MarkBarcode>();
    b->setId(3);
    b->setBarcodeParams("ABC-123", kCode128, 3, true, true);
    b->setHrtMode(MarkBarcode::HrtBoth);
    // This is 18446744073709551610, far above 2^53. A JSON number read as a double could not hold
    // it exactly, which is why the record has to carry it as text.
    b->setCustomHrtTextId(std::numeric_limits<quint64>::max() - 5);
    b->setHrtSmallText(true);
    b->setHrtBoldText(true);
    b->setHrtEanGuard(true);
    b->setHrtTextGap(2.5);
    b->setBarHeightMM(12.5);
    b->setDotSpacingH(0.05);
    b->setDotSpacingV(0.06);
    b->setBidirectional(true);
    b->setVerticalScan(true);
    b->setScanOptimize(true);
    b->setLongSideMM(15);
    b->setSourceLongSidePx(700);
    b->setModuleWidthMM(0.3);
    b->setOneDTotalWidthMM(44);
    b->setTwoDFixedLongSide(false);
    b->setDotStyle(1);
    b->setDotSizePercent(66);
    NumberingConfig n;
    n.enabled = true;
    n.prefix = "P";
    n.startValue = 100;
    n.step = -2;
    // Two steps of -2 from 100. It differs from the start value and from 0, so a test can tell
    // whether the counter was carried over, reset or restarted.
    n.currentValue = 96;
    b->setNumberingConfig(n);
    QPainterPath fallback;
    fallback.moveTo(0, 0);
    fallback.lineTo(3, 4);
    // The flag goes in together with a path that is not empty. The tests below show that an active
    // flag without a path is dropped on reading.
    b->setFallbackPath(fallback, true);
    return b;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without the
// ending, which then runs once per row.
class TestMarkBarcodeRecord : public QObject
{
    Q_OBJECT
private slots:
    // Older records have just the showHrt flag, newer ones the hrtMode number. The flag counts
    // only when hrtMode is missing.
    void modeFromOlderRecords_data()
    {
        QTest::addColumn<QJsonObject>("keys");
        QTest::addColumn<int>("mode");
        QTest::newRow("showHrt only") << QJsonObject{{"showHrt", true}} << 1;
        QTest::newRow("showHrt false") << QJsonObject{{"showHrt", false}} << 0;
        // Only the low two bits count: 7 & 3 is 3. This row alone could also be a clamp to 3;
        // restoreRepairsLikeTheFile() rules that out with 6, which gives 2.
        QTest::newRow("hrtMode 7") << QJsonObject{{"hrtMode", 7}} << 3;
        QTest::newRow("both: showHrt ignored") << QJsonObject{{"hrtMode", 2}, {"showHrt", true}} << 2;
        // The key being present decides, not its being readable. A text "3" gives mode 0 and does
        // not fall back to showHrt.
        QTest::newRow("hrtMode not a number") << QJsonObject{{"hrtMode", "3"}, {"showHrt", true}} << 0;
        QTest::newRow("neither") << QJsonObject() << 0;
    }
    void modeFromOlderRecords()
    {
        QFETCH(QJsonObject, keys);
        QFETCH(int, mode);
        QCOMPARE(int(load(keys)->hrtMode()), mode);
    }

    // One bad stored value per row and what it must become. Values above a range go to its upper
    // bound, while those below it go to the lower bound or to the default, depending on the key.
    // The type of the last column also picks the comparison in repairedValues().
    void repairedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("scale 0") << "scale" << QJsonValue(0) << QVariant(2);
        QTest::newRow("scale text") << "scale" << QJsonValue("5") << QVariant(2);
        // Too small gives the default of 10 mm, not the lower bound, while the next row, too
        // large, is cut to the upper bound of 200 mm.
        QTest::newRow("bar height 0.2") << "barHeightMM" << QJsonValue(0.2) << QVariant(10.0);
        QTest::newRow("bar height 500") << "barHeightMM" << QJsonValue(500) << QVariant(200.0);
        QTest::newRow("long side 0.05") << "longSideMM" << QJsonValue(0.05) << QVariant(20.0);
        QTest::newRow("source 20000") << "sourceLongSidePx" << QJsonValue(20000) << QVariant(8192);
        // Here a value below the range goes to the lower bound, unlike the bar height and the long
        // side.
        QTest::newRow("source 3") << "sourceLongSidePx" << QJsonValue(3) << QVariant(64);
        QTest::newRow("spacing 0") << "dotSpacingH" << QJsonValue(0) << QVariant(kPitch);
        QTest::newRow("total width 2") << "oneDTotalWidthMM" << QJsonValue(2) << QVariant(5.0);
        QTest::newRow("text gap 12") << "hrtTextGap" << QJsonValue(12) << QVariant(10.0);
        QTest::newRow("dot style 4") << "dotStyle" << QJsonValue(4) << QVariant(1);
        QTest::newRow("dot size 500") << "dotSizePercent" << QJsonValue(500) << QVariant(120.0);
        QTest::newRow("module width 9") << "moduleWidthMM" << QJsonValue(9) << QVariant(5.0);
        QTest::newRow("module width text") << "moduleWidthMM" << QJsonValue("x") << QVariant(0.25);
        // The id must arrive as text with all its digits. The next row shows that a plain number
        // is not accepted, even a small one, and reads as 0.
        QTest::newRow("text id") << "hrtTextId" << QJsonValue("18446744073709551610")
                                 << QVariant(quint64(18446744073709551610ull));
        QTest::newRow("text id number") << "hrtTextId" << QJsonValue(12) << QVariant(quint64(0));
    }
    void repairedValues()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, read);
        const auto b = load(QJsonObject{{key, stored}});
        const QVariantMap p = propertiesOf(*b);
        const QString snapshotKey = key;
        QVERIFY2(p.contains(snapshotKey), qPrintable(key));
        // Compares in the type of the expected value. The text id does not fit an int, so toInt()
        // would not compare it, and doubles need QCOMPARE's tolerant comparison.
        if (read.typeId() == QMetaType::Double)
            QCOMPARE(p.value(snapshotKey).toDouble(), read.toDouble());
        else if (read.typeId() == QMetaType::ULongLong)
            QCOMPARE(p.value(snapshotKey).toULongLong(), read.toULongLong());
        else
            QCOMPARE(p.value(snapshotKey).toInt(), read.toInt());
    }

    void fixedLongSideOfOlderRecords()
    {
        QVERIFY(load(QJsonObject())->twoDFixedLongSide());
        QVERIFY(!load(QJsonObject{{"twoDFixedLongSide", false}})->twoDFixedLongSide());
        // The number 0 is not a JSON boolean, so it counts as missing and gives the default of
        // true.
        QVERIFY(load(QJsonObject{{"twoDFixedLongSide", 0}})->twoDFixedLongSide());
    }

    // A linear code without moduleWidthMM gets the width that keeps the symbol's proportions at
    // its bar height, so an older document keeps its look.
    void moduleWidthOfOlderLinearRecord()
    {
        const auto b = load(QJsonObject{{"text", "ABC"}, {"symbology", kCode128}, {"barHeightMM", 10}});
        // Code 128 uses 11 modules for the start, for each character and for the check symbol, and
        // 13 for the stop: 11 + 3 * 11 + 11 + 13 = 68.
        QCOMPARE(b->widthModules(), 68);
        const double aspect = b->metricsAspect();
        QVERIFY(aspect > 1.0);
        QVERIFY(std::abs(b->moduleWidthMM() - aspect * 10 / 68) < 1e-12);
        // The total width is the symbol's width scaled uniformly to the bar height.
        QVERIFY(std::abs(b->localPath().boundingRect().width() - aspect * 10) < 1e-9);
        // A record that has the key keeps it.
        const auto kept = load(QJsonObject{{"text", "ABC"}, {"symbology", kCode128}, {"moduleWidthMM", 0.4}});
        QCOMPARE(kept->moduleWidthMM(), 0.4);
    }

    // Path elements are stored as type, x and y, with 0 for a move and 1 for a line as in
    // QPainterPath. The flag is stored as true in both rows, so the empty path alone turns it off.
    void fallbackOfRecord_data()
    {
        QTest::addColumn<QJsonArray>("path");
        QTest::addColumn<bool>("active");
        QTest::newRow("two points") << QJsonArray{QJsonArray{0, 0, 0}, QJsonArray{1, 5, 5}} << true;
        QTest::newRow("empty") << QJsonArray() << false;
    }
    void fallbackOfRecord()
    {
        QFETCH(QJsonArray, path);
        QFETCH(bool, active);
        const auto b = load(QJsonObject{{"text", "ABC"}, {"symbology", kCode128},
                                        {"fallbackPath", path}, {"fallbackActive", true}});
        QCOMPARE(b->fallbackActive(), active);
        QCOMPARE(b->isFallbackInUse(), active);
        if (active)
            QCOMPARE(b->localPath().boundingRect(), QRectF(0, 0, 5, 5));
        else
            QVERIFY(!b->localPath().isEmpty()); // generated
    }

    void recordRoundTrip()
    {
        const auto b = fullySet();
        const QJsonObject json = recordOf(*b);
        QCOMPARE(json.value("hrtTextId").toString(), QString::number(b->customHrtTextId()));
        QCOMPARE(json.value("showHrt").toBool(), true);
        MarkBarcode back;
        back.deserialize(json);
        QVariantMap expected = propertiesOf(*b);
        QVariantMap got = propertiesOf(back);
        // The file form does not carry the counter position.
        QVariantMap n = expected.value("numbering").toMap();
        // The object written stood at 96 and reads back as 0. The expected map is patched so that
        // the whole maps can still be compared.
        n.insert("currentValue", qint64(0));
        expected.insert("numbering", n);
        QCOMPARE(got, expected);
        QCOMPARE(back.numberingConfig().currentValue, 0);
    }

    void snapshotHasTheBarcodeKeys()
    {
        const auto b = fullySet();
        const QVariantMap extras = b->captureState().extras;
        const QStringList keys{"text", "symbology", "scale", "showHrt", "hrtMode", "hrtTextId",
                               "hrtSmallText", "hrtBoldText", "hrtEanGuard", "hrtTextGap",
                               "isBitmap", "dotStyle", "dotSizePercent", "barHeightMM",
                               "scanOptimize", "bidirectional", "verticalScan", "dotSpacingH",
                               "dotSpacingV", "longSideMM", "numbering", "moduleWidthMM",
                               "sourceLongSidePx", "oneDFixedWidth", "oneDTotalWidthMM",
                               "twoDFixedLongSide", "fallbackPath", "fallbackActive"};
        // Guards the list above against a lost entry. Further keys in the snapshot do not fail
        // this test.
        QCOMPARE(keys.size(), 28);
        for (const QString& k : keys)
            QVERIFY2(extras.contains(k), qPrintable(k));
        // The snapshot keeps the id as a number of full width, while the file form holds it as
        // text.
        QCOMPARE(extras.value("hrtTextId").typeId(), QMetaType::ULongLong);
        QCOMPARE(extras.value("fallbackPath").typeId(), QMetaType::QVariantList);
    }

    // Unlike the file form, the snapshot keeps the counter at 96. Capturing again must give an
    // equal state, so restoring loses or alters nothing that a snapshot holds.
    void snapshotRoundTrip()
    {
        const auto b = fullySet();
        const ObjectState state = b->captureState();
        MarkBarcode back;
        back.restoreState(state);
        QCOMPARE(propertiesOf(back), propertiesOf(*b));
        QCOMPARE(back.numberingConfig().currentValue, 96);
        QVERIFY(back.isFallbackInUse());
        QCOMPARE(back.captureState(), state);
    }

    // A snapshot without the numbering key leaves the current numbering alone instead of resetting
    // it to defaults.
    void snapshotWithoutNumberingKeepsIt()
    {
        MarkBarcode b;
        NumberingConfig n;
        n.prefix = "KEEP";
        b.setNumberingConfig(n);
        ObjectState s = b.captureState();
        s.extras.remove("numbering");
        b.restoreState(s);
        QCOMPARE(b.numberingConfig().prefix, QStringLiteral("KEEP"));
    }

    // The drawn width depends on text and module width together: 68 * 0.25 = 17 mm for ABC. One
    // more character adds 11 modules, so ABCD has 79 and is 19.75 mm wide. A width left over from
    // ABCD after the restore would fail the last check.
    void restoringContentRecomputesTheWidth()
    {
        MarkBarcode b;
        b.setBarcodeParams("ABC", kCode128, 2, false, false);
        const ObjectState abc = b.captureState();
        QVERIFY(std::abs(b.localPath().boundingRect().width() - 17.0) < 1e-9);
        b.setText("ABCD");
        QVERIFY(std::abs(b.localPath().boundingRect().width() - 79 * 0.25) < 1e-9);
        b.restoreState(abc);
        QCOMPARE(b.widthModules(), 68);
        QVERIFY(std::abs(b.localPath().boundingRect().width() - 17.0) < 1e-9);
    }

    // Snapshots go through the same repairs as records. NaN can be tested just here, since JSON
    // has no such number.
    void restoreRepairsLikeTheFile()
    {
        MarkBarcode b;
        ObjectState s = b.captureState();
        s.extras.insert("scale", 0);
        s.extras.insert("sourceLongSidePx", 20000);
        s.extras.insert("barHeightMM", std::numeric_limits<double>::quiet_NaN());
        s.extras.insert("hrtMode", 6);
        // No fallback path was set on this object, so the flag must not survive the restore.
        s.extras.insert("fallbackActive", true);
        s.extras.insert("symbology", kQr);
        b.restoreState(s);
        QCOMPARE(b.barcodeScale(), 2);
        QCOMPARE(b.sourceLongSidePx(), 8192);
        QCOMPARE(b.barHeightMM(), 10.0);
        QCOMPARE(int(b.hrtMode()), 2);
        QVERIFY(!b.fallbackActive());
        QCOMPARE(b.symbology(), kQr);
    }
};

// Defines main(), so this file builds into a program of its own. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestMarkBarcodeRecord)
#include "tst_markbarcoderecord.moc"
