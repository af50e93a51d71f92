/*
 * Exercises the two ways a text object is saved and brought back: the JSON record (serialize and
 * deserialize) and the in-memory snapshot (captureState and restoreState). The usual pattern is to
 * set up one object, pass its state through one of these forms, sometimes with a key altered or
 * removed, and compare a second object's getters with the expected values. The helpers in the
 * anonymous namespace supply the filled object, the member comparison and the records.
 * initTestCase has to run first, because it sets the data directory and registers the process-wide
 * reader through which linked texts get barcode content.
 */
#include "common/documenttesthelpers.h"
#include "common/limitscope.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markpathjson.h"
#include "objects/marktext.h"
#include "objects/textbarcodelink.h"
#include "texttesthelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace TextTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest 64-bit id. A double holds integers exactly only up to 2^53, so this value shows
// whether an id passes through a floating-point JSON number on its way.
constexpr quint64 kMaxId = std::numeric_limits<quint64>::max();

// The text's own record keys. The writer test demands exactly this set and the snapshot test
// demands that each one is present, so a key added to the writer must be added here too. Order is
// free because both sides are sorted before comparing. Note that "arcBaselineAlign" is the key for
// the member reached through strictBaselineAlign().
const QStringList kTextKeys = {
    "text", "sourceBarcodeId", "fontSpec", "nuvCharWidth", "nuvHeight", "fallbackPath",
    "fallbackActive", "layoutMode", "charSpacing", "charAngle", "charAngleAspect", "lineSpacing",
    "textAlign", "perCharFill", "charSpacingMode", "arcDiameter", "arcBaseAngle", "arcLimitAngle",
    "arcTotalAngle", "isBitmap", "dotSpacingH", "dotSpacingV", "bidirectional", "verticalScan",
    "scanOptimize", "longSideMM", "sourceLongSidePx", "bitmapFill", "arcBaselineAlign", "numbering"};

// Takes the object's name as its barcode content, so a plain TestObject with a chosen name can
// play the barcode in the link test.
bool testBarcodeContent(const MarkObject& object, QString* content)
{
    *content = object.name();
    return true;
}

// Uses a move, a line, a cubic curve and a closing segment, so a path format that drops or
// confuses one of these element kinds changes the outline. The curve ends away from the start
// point, so closing the subpath adds a real line.
QPainterPath sampleOutline()
{
    QPainterPath p;
    p.moveTo(0.125, 0.25);
    p.lineTo(3.5, 0.25);
    p.cubicTo(4, 1, 5, 2, 6, 3.75);
    p.closeSubpath();
    return p;
}

// A text with every member away from its default.
void fill(MarkText& t)
{
    t.setText(QStringLiteral("第一行\nline 2"));
    t.setFontSpec(dejaVuSpec(27));
    t.setNuvMetrics(1.25, 2.75);
    // The outline and its active flag go in together; the reader turns the flag off when a record
    // has no outline.
    t.setFallbackPath(sampleOutline(), true);
    t.setLayoutMode(MarkText::Arc);
    t.setCharSpacing(-0.3);
    t.setCharAngle(12.5);
    t.setCharAngleAspect(0.7);
    t.setLineSpacing(1.1);
    t.setTextAlign(2);
    t.setPerCharFill(true);
    t.setCharSpacingMode(MarkText::Bounds);
    t.setArcDiameter(77.7);
    t.setArcBaseAngle(30.25);
    t.setArcLimitAngle(true);
    t.setArcTotalAngle(200.5);
    t.setIsBitmap(true);
    t.setDotSpacingH(0.051);
    t.setDotSpacingV(0.0613);
    t.setBidirectional(true);
    t.setVerticalScan(true);
    t.setScanOptimize(true);
    t.setLongSideMM(31.4);
    t.setSourceLongSidePx(640);
    t.setBitmapFill(false);
    // The tests expect true as the default, so false is the value that reveals a lost setting.
    t.setStrictBaselineAlign(false);
    // The counter position and the barcode id are not set in this helper. Tests that depend on
    // them set them on their own.
    NumberingConfig n;
    n.enabled = true;
    n.sourceLogicalId = QStringLiteral("line-1");
    n.prefix = QStringLiteral("A-");
    n.suffix = QStringLiteral("-Z");
    n.padding = 6;
    n.startValue = -5;
    n.step = 3;
    t.setNumberingConfig(n);
}

// The font is left out where the two sides take it from different defaults.
void compareMembers(const MarkText& a, const MarkText& b, bool withFont = true)
{
    // Compares ownText() and not text(), since text() can return the linked barcode's content.
    // Numbering is left to the callers, because the record drops the counter position while the
    // snapshot keeps it. A failed QCOMPARE returns from this helper only; the calling test is
    // marked as failed but continues with its next statement.
    QCOMPARE(a.ownText(), b.ownText());
    QCOMPARE(a.sourceBarcodeId(), b.sourceBarcodeId());
    if (withFont)
        QVERIFY(a.fontSpec() == b.fontSpec());
    // QCOMPARE on doubles is a fuzzy comparison, so a difference in the last bits does not fail
    // here.
    QCOMPARE(a.nuvCharWidth(), b.nuvCharWidth());
    QCOMPARE(a.nuvHeight(), b.nuvHeight());
    QCOMPARE(a.fallbackPath(), b.fallbackPath());
    QCOMPARE(a.fallbackActive(), b.fallbackActive());
    QCOMPARE(a.layoutMode(), b.layoutMode());
    QCOMPARE(a.charSpacing(), b.charSpacing());
    QCOMPARE(a.charAngle(), b.charAngle());
    QCOMPARE(a.charAngleAspect(), b.charAngleAspect());
    QCOMPARE(a.lineSpacing(), b.lineSpacing());
    QCOMPARE(a.textAlign(), b.textAlign());
    QCOMPARE(a.perCharFill(), b.perCharFill());
    QCOMPARE(a.charSpacingMode(), b.charSpacingMode());
    QCOMPARE(a.arcDiameter(), b.arcDiameter());
    QCOMPARE(a.arcBaseAngle(), b.arcBaseAngle());
    QCOMPARE(a.arcLimitAngle(), b.arcLimitAngle());
    QCOMPARE(a.arcTotalAngle(), b.arcTotalAngle());
    QCOMPARE(a.isBitmap(), b.isBitmap());
    QCOMPARE(a.dotSpacingH(), b.dotSpacingH());
    QCOMPARE(a.dotSpacingV(), b.dotSpacingV());
    QCOMPARE(a.bidirectional(), b.bidirectional());
    QCOMPARE(a.verticalScan(), b.verticalScan());
    QCOMPARE(a.scanOptimize(), b.scanOptimize());
    QCOMPARE(a.longSideMM(), b.longSideMM());
    QCOMPARE(a.sourceLongSidePx(), b.sourceLongSidePx());
    QCOMPARE(a.bitmapFill(), b.bitmapFill());
    QCOMPARE(a.strictBaselineAlign(), b.strictBaselineAlign());
}

QJsonObject record(const MarkText& t)
{
    QJsonObject json;
    t.serialize(json);
    return json;
}

QJsonObject baseOnlyRecord()
{
    // Has the Text type but is not a MarkText, so its record carries the common keys and none from
    // kTextKeys. It serves both to subtract the common keys from a full record and as a record in
    // which all the text's own keys are absent.
    TestObject o(MarkObjectType::Text);
    QJsonObject json;
    o.serialize(json);
    return json;
}

// Through the bytes of a file, as the document writer and loader see it.
QJsonObject throughBytes(const QJsonObject& json)
{
    // Writing and parsing again leaves only what JSON text can express, so a value that survives
    // merely inside a live QJsonObject does not pass.
    return QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object();
}

} // namespace

class TestMarkTextRecord : public QObject
{
    Q_OBJECT
private:
    // Deleted together with its contents when the test object is destroyed, so the directory named
    // in the environment variable exists for all the tests.
    QTemporaryDir m_data;

private slots:
    // Runs once before the other slots; if a check fails here, Qt Test skips the test functions.
    // That suits the font check, since the outline tests build their texts with DejaVu.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("TARVEX_DATA_DIR", m_data.path().toUtf8());
        QVERIFY(!dejaVuFamily().isEmpty());
        TextBarcodeLink::setContentReader(testBarcodeContent);
    }

    // Removes the common keys from a full record and requires the rest to equal kTextKeys. The
    // comparison works both ways: a key that is no longer written fails, and so does a new key
    // that is not listed.
    void writerEmitsAllThirtyKeys()
    {
        MarkText t;
        fill(t);
        const QJsonObject json = record(t);
        const QJsonObject base = baseOnlyRecord();
        QStringList own;
        for (const QString& key : json.keys()) {
            if (!base.contains(key))
                own << key;
        }
        QStringList expected = kTextKeys;
        expected.sort();
        own.sort();
        QCOMPARE(own, expected);
        QCOMPARE(kTextKeys.size(), 30);
        QVERIFY(json.value("sourceBarcodeId").isString());
        QVERIFY(json.value("arcBaselineAlign").isBool());
        QCOMPARE(json.value("arcBaselineAlign").toBool(), false);
        QVERIFY(json.value("fontSpec").isObject());
        QVERIFY(json.value("fallbackPath").isArray());
        QVERIFY(json.value("numbering").isObject());
        // QJsonValue::toVariant() gives LongLong for a whole number stored as an integer, and
        // Double for a fraction. The charSpacing check relies on the -0.3 set by fill(), which
        // cannot be held as an integer.
        QCOMPARE(json.value("layoutMode").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(json.value("sourceLongSidePx").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(json.value("charSpacing").toVariant().typeId(), QMetaType::Double);
    }

    // The receiving object starts at its defaults while the source was moved away from them, so a
    // key that is not written or not read shows up as a default value in the comparison.
    void recordRoundTripReproducesEveryMember()
    {
        MarkText t;
        fill(t);
        t.setSourceBarcodeId(kMaxId);
        const QJsonObject json = throughBytes(record(t));
        // The id travels as a decimal string, here 2^64 - 1, and so keeps all its digits.
        QCOMPARE(json.value("sourceBarcodeId").toString(), QStringLiteral("18446744073709551615"));
        MarkText u;
        u.deserialize(json);
        compareMembers(t, u);
        QCOMPARE(u.sourceBarcodeId(), kMaxId);
        // The counter position is run-time state and is not saved.
        NumberingConfig expected = t.numberingConfig();
        expected.currentValue = 0;
        QVERIFY(u.numberingConfig() == expected);
    }

    void baseOnlyRecordGivesTheDefaults()
    {
        MarkText u;
        // Filled first so that the reader has something to overwrite. If it merely skipped absent
        // keys, these values would remain and the comparison with a fresh text would fail.
        fill(u);
        u.deserialize(baseOnlyRecord());
        MarkText fresh;
        compareMembers(u, fresh, false);
        QVERIFY(u.numberingConfig() == NumberingConfig());
        // The font of a record without one is what FontSpec::fromJson gives for an empty object,
        // not the font of a newly constructed text. That is why the comparison above leaves the
        // font out.
        QVERIFY(u.fontSpec() == FontSpec::fromJson(QJsonObject()));
    }

    // Each row names the key to overwrite, the value put there, the getter to read afterwards and
    // the result expected from it. "strict" stands for strictBaselineAlign(), whose key has a
    // different name.
    void readerRepairs_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("nuvCharWidth 0") << "nuvCharWidth" << QJsonValue(0) << "nuvCharWidth" << QVariant(-1.0);
        QTest::newRow("nuvHeight -4") << "nuvHeight" << QJsonValue(-4) << "nuvHeight" << QVariant(-1.0);
        QTest::newRow("charAngleAspect -2") << "charAngleAspect" << QJsonValue(-2) << "charAngleAspect" << QVariant(1.0);
        // This row and the next enclose the lower limit: 0.05 is replaced by 20, while 0.1 is
        // accepted as it stands.
        QTest::newRow("longSideMM 0.05") << "longSideMM" << QJsonValue(0.05) << "longSideMM" << QVariant(20.0);
        QTest::newRow("longSideMM 0.1 kept") << "longSideMM" << QJsonValue(0.1) << "longSideMM" << QVariant(0.1);
        QTest::newRow("dotSpacingV 0") << "dotSpacingV" << QJsonValue(0) << "dotSpacingV"
                                       << QVariant(MarkText::kDefaultDotSpacing);
        // A number inside a string is not converted: "0.5" would be a valid pitch, yet the default
        // is expected.
        QTest::newRow("dotSpacingH string") << "dotSpacingH" << QJsonValue("0.5") << "dotSpacingH"
                                            << QVariant(MarkText::kDefaultDotSpacing);
        // A default-constructed QJsonValue is JSON null, so the key is present but holds no
        // number, and the default 2.0 applies.
        QTest::newRow("lineSpacing null") << "lineSpacing" << QJsonValue() << "lineSpacing" << QVariant(2.0);
        // The id is accepted as a string of digits only. The number 12, "12a" and "-3" all become
        // 0, whereas "77" is read as 77.
        QTest::newRow("sourceBarcodeId number") << "sourceBarcodeId" << QJsonValue(12) << "sourceBarcodeId"
                                                << QVariant(quint64(0));
        QTest::newRow("sourceBarcodeId 12a") << "sourceBarcodeId" << QJsonValue("12a") << "sourceBarcodeId"
                                             << QVariant(quint64(0));
        QTest::newRow("sourceBarcodeId signed") << "sourceBarcodeId" << QJsonValue("-3") << "sourceBarcodeId"
                                                << QVariant(quint64(0));
        // One more than the largest quint64, so the conversion overflows and must give 0 rather
        // than a wrapped or clamped id.
        QTest::newRow("sourceBarcodeId 2^64") << "sourceBarcodeId" << QJsonValue("18446744073709551616")
                                              << "sourceBarcodeId" << QVariant(quint64(0));
        QTest::newRow("sourceBarcodeId 77") << "sourceBarcodeId" << QJsonValue("77") << "sourceBarcodeId"
                                            << QVariant(quint64(77));
        // A whole number is kept even when it is no known layout mode, while 1.5 is not an integer
        // and falls back to 0. The rows for textAlign -4 and sourceLongSidePx 0 likewise show
        // integers passing without a range check.
        QTest::newRow("layoutMode 7 kept") << "layoutMode" << QJsonValue(7) << "layoutMode" << QVariant(7);
        QTest::newRow("layoutMode 1.5") << "layoutMode" << QJsonValue(1.5) << "layoutMode" << QVariant(0);
        QTest::newRow("textAlign -4 kept") << "textAlign" << QJsonValue(-4) << "textAlign" << QVariant(-4);
        QTest::newRow("sourceLongSidePx 0 kept") << "sourceLongSidePx" << QJsonValue(0) << "sourceLongSidePx"
                                                 << QVariant(0);
        // The number 0 is not a JSON boolean, so the default true is expected; a loose conversion
        // would give false.
        QTest::newRow("bitmapFill wrong type") << "bitmapFill" << QJsonValue(0) << "bitmapFill" << QVariant(true);
        QTest::newRow("arcBaselineAlign false") << "arcBaselineAlign" << QJsonValue(false) << "strict"
                                                << QVariant(false);
        QTest::newRow("arcBaselineAlign wrong type") << "arcBaselineAlign" << QJsonValue("no") << "strict"
                                                     << QVariant(true);
    }
    void readerRepairs()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, member);
        QFETCH(QVariant, expected);
        MarkText t;
        // Starts from the complete record of a default text and replaces one key, so the altered
        // value is the only thing the reader has to repair.
        QJsonObject json = record(t);
        json[key] = value;
        MarkText u;
        u.deserialize(json);
        // Stays an invalid QVariant if no branch matches, so a misspelled member name in a row
        // fails the comparison instead of passing unnoticed.
        QVariant got;
        if (member == "nuvCharWidth")
            got = u.nuvCharWidth();
        else if (member == "nuvHeight")
            got = u.nuvHeight();
        else if (member == "charAngleAspect")
            got = u.charAngleAspect();
        else if (member == "longSideMM")
            got = u.longSideMM();
        else if (member == "dotSpacingV")
            got = u.dotSpacingV();
        else if (member == "dotSpacingH")
            got = u.dotSpacingH();
        else if (member == "lineSpacing")
            got = u.lineSpacing();
        else if (member == "sourceBarcodeId")
            got = QVariant(u.sourceBarcodeId());
        else if (member == "layoutMode")
            got = int(u.layoutMode());
        else if (member == "textAlign")
            got = u.textAlign();
        else if (member == "sourceLongSidePx")
            got = u.sourceLongSidePx();
        else if (member == "bitmapFill")
            got = u.bitmapFill();
        else if (member == "strict")
            got = u.strictBaselineAlign();
        QCOMPARE(got, expected);
    }

    // The active flag depends on a second key. Both an empty outline array and an absent one must
    // turn it off, even though the record says true.
    void activeFallbackWithoutAnOutlineReadsInactive_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::newRow("empty array") << true;
        QTest::newRow("missing") << false;
    }
    void activeFallbackWithoutAnOutlineReadsInactive()
    {
        QFETCH(bool, withKey);
        QJsonObject json = record(MarkText());
        json["fallbackActive"] = true;
        if (withKey)
            json["fallbackPath"] = QJsonArray();
        else
            json.remove("fallbackPath");
        MarkText u;
        u.deserialize(json);
        QVERIFY(!u.fallbackActive());
    }

    // The receiver already has numbering enabled and a counter at 9, and loading must clear both.
    // A snapshot without the key behaves the opposite way; see
    // snapshotWithoutNumberingKeepsTheCurrentOne.
    void recordWithoutNumberingResetsIt()
    {
        MarkText t;
        QJsonObject json = record(t);
        json.remove("numbering");
        MarkText u;
        NumberingConfig n;
        n.enabled = true;
        n.currentValue = 9;
        u.setNumberingConfig(n);
        u.deserialize(json);
        QVERIFY(u.numberingConfig() == NumberingConfig());
    }

    void loadingRebuildsTheOutlineFromTheReadValues()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        // Asking for the path before loading makes t build its size 20 outline, so an outline kept
        // past deserialize() would be caught below.
        const QPainterPath small = t.localPath();
        MarkText big;
        big.setFontSpec(dejaVuSpec(40));
        big.setText(QStringLiteral("A"));
        t.deserialize(record(big));
        QCOMPARE(t.localPath(), big.localPath());
        // Guards the comparison above: if both font sizes gave the same outline, equality would
        // say nothing about rebuilding.
        QVERIFY(t.localPath() != small);
    }

    // Separates the stored text from the displayed one. The record holds "mine" and the barcode
    // id; after loading, ownText() is still "mine", and once the object is in the document that
    // holds the barcode, text() gives "(01)123".
    void linkedTextSavesItsOwnTextAndShowsTheBarcodeAfterLoading()
    {
        MarkDocument doc;
        auto barcode = std::make_unique<TestObject>(MarkObjectType::Barcode);
        barcode->setName(QStringLiteral("(01)123"));
        const quint64 barcodeId = doc.addObject(std::move(barcode));
        MarkText t;
        t.setText(QStringLiteral("mine"));
        t.setSourceBarcodeId(barcodeId);
        const QJsonObject json = throughBytes(record(t));
        QCOMPARE(json.value("text").toString(), QStringLiteral("mine"));
        QCOMPARE(json.value("sourceBarcodeId").toString(), QString::number(barcodeId));

        auto loaded = std::make_unique<MarkText>();
        loaded->deserialize(json);
        // The raw pointer is taken before ownership moves to the document. It stays usable because
        // the document, declared earlier in this function, keeps the object alive.
        MarkText* u = loaded.get();
        QCOMPARE(u->ownText(), QStringLiteral("mine"));
        doc.addObject(std::move(loaded));
        QCOMPARE(u->text(), QStringLiteral("(01)123"));
    }

    // A long text is laid out on the GUI thread: a million characters took
    // most of a minute. Every path into a text keeps the setter's cap.
    void overlongTextIsCutOnEveryPathIn_data()
    {
        QTest::addColumn<QString>("path");
        // The row names double as the path names that the test compares to pick its branch, so the
        // two must be changed together. "paste" has no comparison of its own and is reached
        // through the last else.
        for (const char* path : {"record", "document file", "snapshot", "clone", "paste"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void overlongTextIsCutOnEveryPathIn()
    {
        QFETCH(QString, path);
#ifdef Q_OS_LINUX
        // Laying out the uncut text took gigabytes: a regression fails here
        // instead of taking the machine's memory.
        const rlim_t now = TestLimits::currentAddressSpace();
        QVERIFY(now > 0);
        // Allows 2^30 bytes, 1 GiB, above the address space in use at this point. The object is
        // local to the whole function, not to an inner block, so it lives until the test returns
        // and covers the branches below.
        TestLimits::LimitScope cap(RLIMIT_AS, now + (rlim_t(1) << 30));
        QVERIFY(cap.ok());
#endif
        const QString million(1000000, QLatin1Char('9'));
        const QString capped(MarkText::kMaxTextLength, QLatin1Char('9'));
        const QRegularExpression warning(QStringLiteral("^\\[MarkText\\] 文本过长，已截断"));
        QJsonObject json = record(MarkText());
        json["id"] = QStringLiteral("5");
        json["text"] = million;
        // Hides the expected warning and also demands it: Qt Test fails a test in which an
        // announced message does not appear. It has to be set up before the text is read.
        QTest::ignoreMessage(QtWarningMsg, warning);

        QString got;
        if (path == "record") {
            MarkText t;
            t.deserialize(json);
            got = t.ownText();
        } else if (path == "document file") {
            QTemporaryDir dir;
            const QString file = dir.filePath("long.nuv");
            // The object section is a JSON array holding the one overlong record, so the text
            // enters through the document loader and not through a direct deserialize() call.
            DocumentTest::writeFile(file, DocumentTest::container(
                                              "{}", QJsonDocument(QJsonArray{json}).toJson()));
            MarkDocument doc;
            QString error;
            QVERIFY2(doc.loadFromFile(file, &error), qPrintable(error));
            // Must come before front(), which is undefined on an empty container.
            QCOMPARE(doc.objects().size(), std::size_t(1));
            got = static_cast<const MarkText*>(doc.objects().front().get())->ownText();
        } else if (path == "snapshot") {
            MarkText t;
            ObjectState s = t.captureState();
            // Writes the long string straight into the captured state, bypassing setText(), so
            // restoreState() has to apply the limit itself.
            s.extras["text"] = million;
            t.restoreState(s);
            got = t.ownText();
        } else {
            // The source is already cut while being read here. Clone and paste then show that the
            // copies come out at the same capped length.
            MarkText source;
            source.deserialize(json);
            if (path == "clone") {
                // The temporary clone lives until the end of this statement, long enough for its
                // text to be copied into got.
                got = static_cast<const MarkText*>(source.clone().get())->ownText();
            } else {
                MarkDocument doc;
                std::vector<std::unique_ptr<MarkObject>> clipboard;
                clipboard.push_back(source.clone());
                const QList<quint64> pasted = doc.executor()->pasteObjects(clipboard, {0, 0}, 0);
                // Checked before first(), which needs a non-empty list. The id it returns leads to
                // the pasted object inside the document.
                QCOMPARE(pasted.size(), 1);
                got = static_cast<const MarkText*>(doc.findById(pasted.first()))->ownText();
            }
        }
        // With the sizes compared first, a wrong length is reported as two numbers and not as two
        // very long strings.
        QCOMPARE(got.size(), capped.size());
        QCOMPARE(got, capped);
    }

    // Snapshot counterpart of the record round trip. The main difference is the counter position,
    // set to 41 here, which a snapshot must bring back while a record drops it.
    void snapshotRoundTripRestoresEveryMember()
    {
        MarkText t;
        fill(t);
        t.setSourceBarcodeId(kMaxId);
        NumberingConfig n = t.numberingConfig();
        n.currentValue = 41;
        t.setNumberingConfig(n);
        const ObjectState s = t.captureState();
        // Snapshot values keep native variant types: the id is an unsigned 64-bit integer and not
        // a string as in the record, the outline is a list and the numbering a map.
        QCOMPARE(s.extras.value("sourceBarcodeId").typeId(), QMetaType::ULongLong);
        QCOMPARE(s.extras.value("fallbackPath").typeId(), QMetaType::QVariantList);
        QCOMPARE(s.extras.value("numbering").typeId(), QMetaType::QVariantMap);
        QCOMPARE(s.extras.value("layoutMode").typeId(), QMetaType::Int);
        for (const QString& key : kTextKeys)
            QVERIFY2(s.extras.contains(key), qPrintable(key));

        MarkText u;
        u.restoreState(s);
        compareMembers(t, u);
        QVERIFY(u.numberingConfig() == n); // the counter position included
        // Capturing the restored object must give an equal state, which also covers parts of
        // ObjectState that compareMembers does not look at.
        QVERIFY(u.captureState() == s);
    }

    // Here an absent key means "leave as is": the enabled numbering and its counter of 5 survive
    // the restore, whereas loading a record without the key resets them.
    void snapshotWithoutNumberingKeepsTheCurrentOne()
    {
        MarkText t;
        ObjectState s = t.captureState();
        s.extras.remove("numbering");
        MarkText u;
        NumberingConfig n;
        n.enabled = true;
        n.currentValue = 5;
        u.setNumberingConfig(n);
        u.restoreState(s);
        QVERIFY(u.numberingConfig() == n);
    }

    // An invalid QVariant in the value column means that the key is removed, not that an empty
    // value is stored. NaN is tested on this route because a double in a snapshot can hold it,
    // while JSON has no number for it.
    void snapshotRepairsAndDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("NaN spacing") << "charSpacing" << QVariant(kNaN) << "charSpacing" << QVariant(0.0);
        QTest::newRow("NaN arc diameter") << "arcDiameter" << QVariant(kNaN) << "arcDiameter" << QVariant(100.0);
        QTest::newRow("aspect 0") << "charAngleAspect" << QVariant(0.0) << "charAngleAspect" << QVariant(1.0);
        QTest::newRow("dot pitch -1") << "dotSpacingH" << QVariant(-1.0) << "dotSpacingH"
                                      << QVariant(MarkText::kDefaultDotSpacing);
        QTest::newRow("long side 0.01") << "longSideMM" << QVariant(0.01) << "longSideMM" << QVariant(20.0);
        QTest::newRow("missing text align") << "textAlign" << QVariant() << "textAlign" << QVariant(1);
        QTest::newRow("missing bitmap fill") << "bitmapFill" << QVariant() << "bitmapFill" << QVariant(true);
        QTest::newRow("missing strict") << "arcBaselineAlign" << QVariant() << "strict" << QVariant(true);
        QTest::newRow("missing long side px") << "sourceLongSidePx" << QVariant() << "sourceLongSidePx"
                                              << QVariant(512);
        QTest::newRow("missing line spacing") << "lineSpacing" << QVariant() << "lineSpacing" << QVariant(2.0);
    }
    void snapshotRepairsAndDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, member);
        QFETCH(QVariant, expected);
        MarkText t;
        // The snapshot comes from a filled text, so removing a key also removes a non-default
        // value: without textAlign the expected result is 1, not the 2 that fill() had set.
        fill(t);
        ObjectState s = t.captureState();
        if (value.isValid())
            s.extras[key] = value;
        else
            s.extras.remove(key);
        MarkText u;
        u.restoreState(s);
        QVariant got;
        if (member == "charSpacing")
            got = u.charSpacing();
        else if (member == "arcDiameter")
            got = u.arcDiameter();
        else if (member == "charAngleAspect")
            got = u.charAngleAspect();
        else if (member == "dotSpacingH")
            got = u.dotSpacingH();
        else if (member == "longSideMM")
            got = u.longSideMM();
        else if (member == "textAlign")
            got = u.textAlign();
        else if (member == "bitmapFill")
            got = u.bitmapFill();
        else if (member == "strict")
            got = u.strictBaselineAlign();
        else if (member == "sourceLongSidePx")
            got = u.sourceLongSidePx();
        else if (member == "lineSpacing")
            got = u.lineSpacing();
        QCOMPARE(got, expected);
    }

    void restoringASnapshotRebuildsTheOutline()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        const ObjectState before = t.captureState();
        // Read before the text changes, to serve as the reference. The check after switching to
        // "W" proves that the two letters differ in outline, so the final equality can only come
        // from a rebuild for "A".
        const QPainterPath a = t.localPath();
        t.setText(QStringLiteral("W"));
        QVERIFY(t.localPath() != a);
        t.restoreState(before);
        QCOMPARE(t.ownText(), QStringLiteral("A"));
        QCOMPARE(t.localPath(), a);
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMarkTextRecord)
#include "tst_marktextrecord.moc"
