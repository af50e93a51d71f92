/*
 * Checks the SDK's barcode calls with tables: a _data slot adds rows that carry the call as a
 * lambda, and the slot of the same name runs them. The setter and reader rows work on a prepared
 * document in local mode, remote mode or both, and compare the return value, the last error, the
 * undo steps and the document afterwards. For several operations the two modes differ, and the
 * same row name then appears once for each mode. The later tests look at the exchange itself: the
 * JSON a call sends, the arguments refused beforehand, and how a scripted reply or a silent peer
 * turns into a result and an error.
 */
#include "objects/marktext.h"
#include "sdk/sdkpeercases.h"
#include "sdk/sdkpropertyfixture.h"
#include "sdk/tarvexsdkjson.h"

#include "document/fillparams.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace SdkPropertyTest;

namespace {


// The text that goes with code 5 both for a missing id and for an object of another kind. Bar
// height and the property bundle also have texts of their own for this, so they do not use it
// everywhere.
QString notABarcode(quint64 id)
{
    return QStringLiteral("对象不是条码：id=%1").arg(id);
}

// The custom text of the Code 128 symbol, through the executor as an operator would.
void customHrt(MarkDocument& doc, int mode = 2)
{
    // This makes an undo step itself, yet rows prepared with it expect only the steps of the
    // tested call. In the rows below the modes act like two flags: 1 is the built-in text, 2 the
    // custom one, 3 both. A failing QVERIFY here returns from this helper only, and the failure is
    // still recorded.
    QVERIFY(doc.executor()->setBarcodeHrtMode(kCode128, mode));
}

// The custom text is an object of its own that the barcode refers to by id, so its fill, layer and
// visibility can differ from the barcode's. Gives null when the id does not lead to a barcode.
MarkText* customTextOf(MarkDocument& doc, quint64 id = kCode128)
{
    const MarkBarcode* barcode = barcodeIn(doc, id);
    return barcode ? textIn(doc, barcode->customHrtTextId()) : nullptr;
}

// The fill shared by the HRT rows. The setter checks repeat 0.1 and 45.0 as literals, so a new
// value here has to be entered there as well.
FillParams hatch()
{
    FillParams p;
    p.type = FillParams::Parallel;
    p.spacing = 0.1;
    p.angle = 45.0;
    return p;
}

// kInfoKeys is sorted the same way, so two key lists are equal exactly when they hold the same
// names.
QStringList sortedKeys(const QJsonObject& o)
{
    QStringList keys = o.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The full set of members that barcodeInfo() gives. The comparison is exact: a member added to the
// answer or dropped from it fails until this list follows. The lambda lets the list be written in
// reading order and sorted once.
const QStringList kInfoKeys = [] {
    QStringList keys{"id", "name", "text", "symbology", "scale", "isBitmap", "hasFallbackPath", "fallbackActive",
                     "fallbackInUse", "barHeightMM", "moduleWidthMM", "oneDFixedWidth", "oneDTotalWidthMM",
                     "twoDFixedLongSide", "longSideMM", "dotStyle", "dotSizePercent", "dotSpacingH", "dotSpacingV",
                     "bidirectional", "verticalScan", "scanOptimize", "sourceLongSidePx", "hrtMode", "zintHrtOn",
                     "customHrtOn", "hrtSmallText", "hrtBoldText", "hrtEanGuard", "hrtTextGap", "hrtTextId",
                     "numbering", "layerId", "bitmapLayer", "position", "rotation", "scaleXY", "visible", "locked",
                     "bounds"};
    std::sort(keys.begin(), keys.end());
    return keys;
}();

} // namespace


// The barcode property operations in both modes (local on the SDK's own
// document, remote against a main window), the requests a remote SDK sends
// and what it makes of the replies.
class TstTarvexSdkBarcode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // When initTestCase() fails, Qt Test runs none of the tests, so a missing font shows up as
        // this one message and not as a string of odd failures.
        QVERIFY2(useDataFolder(m_dir), "DejaVu Sans or Liberation Sans (fonts-liberation2) is not installed");
    }

    // Each row gives, in order: name, modes, preparation of the document, call, expected return
    // value, error code, error text, undo steps added by the call, and a check of the document
    // afterwards. An empty {} in place of the preparation or the check means that there is none.
    void setters_data()
    {
        addCaseColumns();
        const Prepare notEditable = [](MarkDocument& doc) { doc.setEditable(false); };
        // The custom text has to be made before editing is switched off, because the executor that
        // makes it refuses afterwards.
        const Prepare hrtNotEditable = [](MarkDocument& doc) {
            customHrt(doc);
            doc.setEditable(false);
        };
        // Looks the barcode up when a check runs, since the document of a row does not exist yet
        // while the table is built. The checks capture these lambdas by copy, because they are
        // called after this function has returned.
        auto code128 = [](MarkDocument& doc) { return barcodeIn(doc, kCode128); };
        auto qr = [](MarkDocument& doc) { return barcodeIn(doc, kQr); };

        // Content and bitmap form: changed in place, no undo step.
        addCase("barcode text on a text", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeText(kText, "x")); }, false, 5, notABarcode(kText), 0,
                {});
        // The application takes it as setText, for any object.
        addCase("barcode text on a text", Modes::RemoteOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeText(kText, "x")); }, true, 0, "", 1,
                [](MarkDocument& doc) { QCOMPARE(textIn(doc, kText)->text(), QString("x")); });
        // Content longer than a barcode keeps is refused whole, in both modes.
        const QString tooLong(MarkText::kMaxTextLength + 1, QLatin1Char('7'));
        // The text is one character over the limit, 4097 against the 4096 named in the message.
        // The old content 12345 must still be there, not a shortened new one.
        addCase("barcode text longer than a barcode keeps", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setBarcodeText(kCode128, tooLong)); }, false, 4,
                QStringLiteral("text too long (max 4096 characters)"), 0,
                [=](MarkDocument& doc) { QCOMPARE(code128(doc)->text(), QString("12345")); });
        addCase("barcode text on a missing id", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeText(kMissing, "x")); }, false, 5,
                notABarcode(kMissing), 0, {});
        // The local call changes the content in place, so it works although editing is off. The
        // custom text must follow to 777, or it would show a number that the symbol no longer
        // holds. As there is no undo step, isModified() is what tells that the document changed.
        addCase("barcode text while not editable", Modes::LocalOnly,
                hrtNotEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeText(kCode128, "777")); }, true, 0, "", 0,
                [=](MarkDocument& doc) {
                    QCOMPARE(code128(doc)->text(), QString("777"));
                    QVERIFY(customTextOf(doc));
                    QCOMPARE(customTextOf(doc)->text(), QString("777"));
                    QVERIFY(doc.isModified());
                });
        // The application goes through its executor, which refuses silently.
        addCase("barcode text while not editable", Modes::RemoteOnly,
                hrtNotEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeText(kCode128, "777")); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(code128(doc)->text(), QString("12345")); });
        addCase("bitmap form while not editable", Modes::Both, notEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeIsBitmap(kQr, true)); }, true, 0, "", 0,
                [=](MarkDocument& doc) {
                    // Unlike the content, the bitmap form is changed in both modes while editing
                    // is off, and the outline repeat count is 0 afterwards.
                    QVERIFY(qr(doc)->isBitmap());
                    QCOMPARE(qr(doc)->outlineRepeatCount(), 0);
                });

        // Bar height.
        addCase("bar height of a QR code", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeBarHeightMM(kQr, 15.0)); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(qr(doc)->barHeightMM(), 10.0); });
        // The Code 128 symbol takes the new height as one undo step. The QR code in the row above
        // also answers true but keeps its 10.0 and adds no step, so true does not prove that
        // something changed.
        addCase("bar height", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeBarHeightMM(kCode128, 15.0)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(code128(doc)->barHeightMM(), 15.0); });
        addCase("bar height of a missing id", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeBarHeightMM(kMissing, 15.0)); }, false, 5,
                "对象不存在：id=999", 0, {});
        // The application answers true here and no error is recorded, so a remote true does not
        // show that the object exists; the local call reports code 5.
        addCase("bar height of a missing id", Modes::RemoteOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeBarHeightMM(kMissing, 15.0)); }, true, 0, "", 0, {});

        // Dots.
        addCase("dot size 200 is held to 120", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotSizePercent(kQr, 200.0)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(qr(doc)->dotSizePercent(), 120.0); });
        // A value out of range is brought to the nearest limit and the call still succeeds. The
        // style goes from 0 to 1 here, which is a real change and so counts as one undo step.
        addCase("dot style 5 is held to 1", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotStyle(kQr, 5)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(qr(doc)->dotStyle(), 1); });
        addCase("dot style while not editable", Modes::LocalOnly, notEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotStyle(kQr, 1)); }, false, 3, "文档已锁定", 0,
                [=](MarkDocument& doc) { QCOMPARE(qr(doc)->dotStyle(), 0); });
        // Through the application the refusal does not show in the result: the call returns true
        // without an error and the style stays 0. Locally the same call gives code 3.
        addCase("dot style while not editable", Modes::RemoteOnly, notEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotStyle(kQr, 1)); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(qr(doc)->dotStyle(), 0); });
        addCase("dot style of a text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotStyle(kText, 1)); }, false, 5, notABarcode(kText), 0,
                {});
        addCase("dot size of a missing id", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeDotSizePercent(kMissing, 50)); }, false, 5,
                notABarcode(kMissing), 0, {});

        // HRT mode and the legacy setter.
        addCase("HRT mode 2 creates the custom text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeHrtMode(kCode128, 2)); }, true, 0, "", 1,
                [=](MarkDocument& doc) {
                    // The new text must be visible at once and start with the content of the
                    // barcode.
                    QCOMPARE(int(code128(doc)->hrtMode()), 2);
                    QVERIFY(customTextOf(doc) && customTextOf(doc)->isVisible());
                    QCOMPARE(customTextOf(doc)->text(), QString("12345"));
                });
        // The arguments after the text are type 20, scale 0, showHrt true and isBitmap false.
        // Scale 0 is raised to 1, and showHrt turns on the built-in text alone, so mode 0 becomes
        // 1. The changes are made in place without an undo step.
        addCase("legacy setter from HRT mode 0", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeParams(kCode128, "A1", 20, 0, true, false)); }, true,
                0, "", 0, [=](MarkDocument& doc) {
                    QCOMPARE(code128(doc)->text(), QString("A1"));
                    QCOMPARE(code128(doc)->barcodeScale(), 1);
                    QCOMPARE(int(code128(doc)->hrtMode()), 1);
                    QVERIFY(doc.isModified());
                });
        // showHrt touches only the built-in part of the mode and leaves the custom text on, so 2
        // becomes 3. The custom text takes over the new content A1.
        addCase("legacy setter from HRT mode 2", Modes::Both, [](MarkDocument& doc) { customHrt(doc); },
                [](TarvexSDK& s) { return QVariant(s.setBarcodeParams(kCode128, "A1", 20, 0, true, false)); }, true,
                0, "", 0, [=](MarkDocument& doc) {
                    QCOMPARE(int(code128(doc)->hrtMode()), 3);
                    QCOMPARE(customTextOf(doc)->text(), QString("A1"));
                });
        addCase("legacy setter on a shape", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeParams(kRect, "A1", 20, 2, false, false)); }, false, 5,
                notABarcode(kRect), 0, {});

        // The property bundle.
        addCase("empty bundle", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kCode128, {})); }, false, 4, "props 不能为空", 0,
                {});
        addCase("bar height and HRT mode are one step", Modes::Both, {},
                [](TarvexSDK& s) {
                    return QVariant(s.setBarcodeProps(kCode128, {{"barHeightMM", 15}, {"hrtMode", 2}}));
                },
                true, 0, "", 1, [=](MarkDocument& doc) {
                    QCOMPARE(code128(doc)->barHeightMM(), 15.0);
                    QCOMPARE(int(code128(doc)->hrtMode()), 2);
                    QVERIFY(customTextOf(doc) && customTextOf(doc)->isVisible());
                    // A single undo has to bring back both values, the height to 10.0 and the mode
                    // to 0; with two steps one of them would remain. The custom text may then be
                    // gone or merely hidden, and either passes.
                    QVERIFY(doc.executor()->undo());
                    QCOMPARE(code128(doc)->barHeightMM(), 10.0);
                    QCOMPARE(int(code128(doc)->hrtMode()), 0);
                    QVERIFY(!customTextOf(doc) || !customTextOf(doc)->isVisible());
                });
        // Gives the barcode a source that is not the local counter, so the next rows can tell a
        // source that was replaced from one that was kept.
        const Prepare namedSource = [](MarkDocument& doc) {
            NumberingConfig config;
            config.sourceLogicalId = QStringLiteral("line7");
            barcodeIn(doc, kCode128)->setNumberingConfig(config);
        };
        // An empty source is an instruction, not a gap: it selects the local counter and replaces
        // line7.
        addCase("numbering with an empty source uses the local counter", Modes::Both, namedSource,
                [](TarvexSDK& s) {
                    return QVariant(
                        s.setBarcodeProps(kCode128, {{"numbering", QJsonObject{{"enabled", true}, {"source", ""}}}}));
                },
                true, 0, "", 1, [=](MarkDocument& doc) {
                    QVERIFY(code128(doc)->numberingConfig().enabled);
                    QCOMPARE(code128(doc)->numberingConfig().sourceLogicalId, QString("local"));
                });
        // A source that is left out means no change, so line7 must survive. This is the
        // counterpart of the row above.
        addCase("numbering without a source keeps it", Modes::Both, namedSource,
                [](TarvexSDK& s) {
                    return QVariant(s.setBarcodeProps(kCode128, {{"numbering", QJsonObject{{"enabled", true}}}}));
                },
                true, 0, "", 1, [=](MarkDocument& doc) {
                    QCOMPARE(code128(doc)->numberingConfig().sourceLogicalId, QString("line7"));
                });
        const QString badNumbering = QStringLiteral("无效的跳号配置（step 必须非 0，padding >= 0）");
        // Compares the whole numbering with a default one and the height with its first value, so
        // a refused bundle must not have left a part of itself behind.
        const Check numberingKept = [=](MarkDocument& doc) {
            QCOMPARE(code128(doc)->numberingConfig(), NumberingConfig());
            QCOMPARE(code128(doc)->barHeightMM(), 10.0);
        };
        // The height of 15 is valid on its own but must not be applied either: the bundle is
        // accepted or refused as a whole.
        addCase("numbering step 0", Modes::Both, {},
                [](TarvexSDK& s) {
                    return QVariant(s.setBarcodeProps(
                        kCode128, {{"barHeightMM", 15}, {"numbering", QJsonObject{{"enabled", true}, {"step", 0}}}}));
                },
                false, 4, badNumbering, 0, numberingKept);
        // 0.4 is not 0, but it becomes 0 as an integer. The check therefore has to look at the
        // value that would be stored, or a fraction would bring in a step of 0.
        addCase("numbering step 0.4 would be stored as 0", Modes::Both, {},
                [](TarvexSDK& s) {
                    return QVariant(s.setBarcodeProps(kCode128, {{"numbering", QJsonObject{{"step", 0.4}}}}));
                },
                false, 4, badNumbering, 0, numberingKept);
        addCase("numbering padding -1", Modes::Both, {},
                [](TarvexSDK& s) {
                    return QVariant(s.setBarcodeProps(kCode128, {{"numbering", QJsonObject{{"padding", -1}}}}));
                },
                false, 4, badNumbering, 0, numberingKept);
        // Only 0 is refused as a step, so negative numbers count down. Padding 0 is the lowest
        // value allowed, next to the -1 refused above.
        addCase("numbering step -1 counts down", Modes::Both, {},
                [](TarvexSDK& s) {
                    return QVariant(
                        s.setBarcodeProps(kCode128, {{"numbering", QJsonObject{{"step", -1}, {"padding", 0}}}}));
                },
                true, 0, "", 1, [=](MarkDocument& doc) {
                    QCOMPARE(code128(doc)->numberingConfig().step, qint64(-1));
                    QCOMPARE(code128(doc)->numberingConfig().padding, 0);
                });
        addCase("bundle on a text", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kText, {{"scale", 3}})); }, false, 5,
                notABarcode(kText), 0, {});
        // The application's plain false gives no reason, so the remote SDK puts its own text to
        // it; the row "bundle, false" in replyHandling_data() shows the same text.
        addCase("bundle on a text", Modes::RemoteOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kText, {{"scale", 3}})); }, false, 5,
                "setBarcodeProps 失败：对象不存在或不是条码（id=1）", 0, {});
        // Locks one object, whereas notEditable closes the whole document. The local SDK keeps the
        // two apart with codes 10 and 3; through the application both come back as code 5 with the
        // same text.
        const Prepare locked = [](MarkDocument& doc) { barcodeIn(doc, kCode128)->setLocked(true); };
        addCase("bundle on a locked barcode", Modes::LocalOnly, locked,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kCode128, {{"scale", 3}})); }, false, 10,
                "applyBarcodeProps 失败：id=4", 0, {});
        addCase("bundle on a locked barcode", Modes::RemoteOnly, locked,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kCode128, {{"scale", 3}})); }, false, 5,
                "setBarcodeProps 失败：对象不存在或不是条码（id=4）", 0, {});
        addCase("bundle while not editable", Modes::LocalOnly, notEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kCode128, {{"scale", 3}})); }, false, 3,
                "文档已锁定", 0, {});
        addCase("bundle while not editable", Modes::RemoteOnly, notEditable,
                [](TarvexSDK& s) { return QVariant(s.setBarcodeProps(kCode128, {{"scale", 3}})); }, false, 5,
                "setBarcodeProps 失败：对象不存在或不是条码（id=4）", 0, {});

        // Fill and layer of the custom text.
        addCase("HRT fill group 3", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, 3, hatch(), -1)); }, false, 4,
                "填充组必须在 0..2 之间：3", 0, {});
        // Groups run from 0 to 2; this row and the one before take the first value outside at each
        // end.
        addCase("HRT fill group -1", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, -1, hatch(), -1)); }, false, 4,
                "填充组必须在 0..2 之间：-1", 0, {});
        // A layer that is too high is an error, while a negative one is allowed and means that the
        // layer is to be left as it is.
        addCase("HRT fill layer 256", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, 0, hatch(), 256)); }, false, 4,
                "层号超出范围：256", 0, {});
        // The barcode starts in HRT mode 0 and so has no custom text to fill.
        addCase("HRT fill without a custom text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, 0, hatch(), -1)); }, false, 5,
                "条码没有自定义 HRT 文字：id=4", 0, {});
        // The fill and the layer are recorded separately, so undoing this one call takes two
        // undos.
        addCase("HRT fill and layer are two steps on the text", Modes::Both, [](MarkDocument& doc) { customHrt(doc); },
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, 1, hatch(), 4)); }, true, 0, "", 2,
                [=](MarkDocument& doc) {
                    const MarkText* text = customTextOf(doc);
                    QCOMPARE(text->fillParams(1).spacing, 0.1);
                    QCOMPARE(text->fillParams(1).angle, 45.0);
                    QCOMPARE(text->layerId(), quint64(4));
                    // The barcode's own fill and layer must be untouched, as the call is meant for
                    // the text object alone.
                    QCOMPARE(code128(doc)->fillParams(1).type, qint32(FillParams::None));
                    QCOMPARE(code128(doc)->layerId(), quint64(0));
                });
        // With no layer to set, only the fill is recorded: one step where the row above has two.
        addCase("HRT fill with a negative layer keeps the layer", Modes::Both,
                [](MarkDocument& doc) { customHrt(doc); },
                [](TarvexSDK& s) { return QVariant(s.setHrtFill(kCode128, 0, hatch(), -1)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(customTextOf(doc)->layerId(), quint64(0)); });
    }

    void setters() { runCase(); }

    // A row holds a single expected value, so calls that check several members pack them into a
    // list or a map in a fixed order.
    void readers_data()
    {
        addCaseColumns();
        // Mode 3 shows the built-in and the custom text together, so both flags must read true.
        const Prepare bothHrt = [](MarkDocument& doc) { customHrt(doc, 3); };
        // Compares the complete key list along with a few values. In the expected list 7 is the id
        // of the custom text made by the preparation, 20 the symbology of the Code 128 symbol and
        // 10.0 its unchanged bar height.
        addCase("info of a mode-3 barcode", Modes::Both, bothHrt,
                [](TarvexSDK& s) {
                    const QJsonObject o = s.barcodeInfo(kCode128);
                    return QVariant(QVariantList{sortedKeys(o), o.value("hrtMode").toInt(),
                                                 o.value("zintHrtOn").toBool(), o.value("customHrtOn").toBool(),
                                                 o.value("hrtTextId").toInt(), o.value("text").toString(),
                                                 o.value("symbology").toInt(), o.value("barHeightMM").toDouble()});
                },
                QVariantList{kInfoKeys, 3, true, true, 7, "12345", 20, 10.0}, 0, "", -1, {});
        addCase("HRT info of a mode-3 barcode", Modes::Both, bothHrt,
                [](TarvexSDK& s) { return QVariant(s.barcodeHrtInfo(kCode128).toVariantMap()); },
                QVariantMap{{"mode", 3},
                            {"zintOn", true},
                            {"customOn", true},
                            {"textId", 7},
                            {"textExists", true},
                            {"textVisible", true},
                            {"textContent", "12345"},
                            {"derived", true}},
                0, "", -1, {});
        // Going from mode 3 to 1 hides the custom text but keeps the object, so textExists stays
        // true while textVisible turns false.
        addCase("HRT info after switching the custom text off", Modes::Both, bothHrt,
                [](TarvexSDK& s) {
                    s.setBarcodeHrtMode(kCode128, 1);
                    const QJsonObject o = s.barcodeHrtInfo(kCode128);
                    return QVariant(QVariantList{o.value("textVisible").toBool(), o.value("textExists").toBool(),
                                                 o.value("mode").toInt()});
                },
                QVariantList{false, true, 1}, 0, "", -1, {});
        // The readers give an empty object for a missing id and record the error without a signal.
        // The spy is made inside the call because the SDK object is first at hand there.
        const Op missing = [](TarvexSDK& s) {
            QSignalSpy errors(&s, &TarvexSDK::errorOccurred);
            const bool empty = s.barcodeInfo(kMissing).isEmpty() && s.barcodeHrtInfo(kMissing).isEmpty();
            return QVariant(QVariantList{empty, int(errors.count())});
        };
        addCase("missing id", Modes::Both, {}, missing, QVariantList{true, 0}, 5, notABarcode(kMissing), -1, {});
        addCase("info of a text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.barcodeInfo(kText).isEmpty()); }, true, 5, notABarcode(kText),
                -1, {});
        // The empty bundle leaves code 4 behind. The successful read after it must reset the code
        // to 0 and the text to empty, so that an old failure is not taken for one of the reader.
        addCase("a reader clears the last error", Modes::Both, {},
                [](TarvexSDK& s) {
                    s.setBarcodeProps(kCode128, {});
                    return QVariant(s.barcodeInfo(kQr).value("symbology").toInt());
                },
                58, 0, "", -1, {});
    }

    void readers() { runCase(); }

    // The application's read-back and the local one agree on every member.
    void infoIsTheSameInBothModes()
    {
        // Index 0 takes the local answer and 1 the remote one. Each round builds a new rig and
        // fills it alike, so the ids agree and the two objects can be compared whole.
        QJsonObject info[2];
        for (int remote = 0; remote < 2; ++remote) {
            SdkModeRig rig(remote == 1);
            QVERIFY(rig.ready());
            QVERIFY(populate(rig.document()));
            customHrt(rig.document(), 3);
            // Gives a geometric member a value chosen here, so that the comparison covers more
            // than the values the objects start with.
            barcodeIn(rig.document(), kCode128)->setRotation(30.0);
            QVERIFY(rig.run([&](TarvexSDK& sdk) { info[remote] = sdk.barcodeInfo(kCode128); }));
        }
        // The first check ties the local answer to the key list; the second then extends this to
        // the remote answer, values included.
        QCOMPARE(sortedKeys(info[0]), kInfoKeys);
        QCOMPARE(info[1], info[0]);
    }

    // ---- remote requests and replies -------------------------------------------------------

    void requestShapes_data()
    {
        // Each row names a call, the method and parameters that must go out, the result in the
        // reply and the value the call must return. Ids travel as strings, "4" for 4, which keeps
        // 64-bit ids exact where a double would be exact only up to 2^53.
        SdkPeerTest::addShapeColumns();
        const auto row = SdkPeerTest::addShape;
        const QJsonObject fill = TarvexSdkJson::fillParamsToJson(hatch());
        row("setBarcodeText", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeText(4, "A")); }, "setBarcodeText",
            {{"id", "4"}, {"text", "A"}}, true, true);
        // The result false is used here to show that the reply's value is passed on, not a fixed
        // true.
        row("setBarcodeIsBitmap", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeIsBitmap(4, true)); },
            "setBarcodeIsBitmap", {{"id", "4"}, {"enable", true}}, false, false);
        row("setBarcodeBarHeightMM", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeBarHeightMM(4, 12.5)); },
            "setBarcodeBarHeightMM", {{"id", "4"}, {"mm", 12.5}}, true, true);
        // Style 7 is sent as given. The remote SDK does not hold it to the range; that is left to
        // the application, which turns a 5 into 1 in the setter rows.
        row("setBarcodeDotStyle", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeDotStyle(4, 7)); },
            "setBarcodeDotStyle", {{"id", "4"}, {"style", 7}}, true, true);
        row("setBarcodeDotSizePercent", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeDotSizePercent(4, 55.5)); },
            "setBarcodeDotSizePercent", {{"id", "4"}, {"percent", 55.5}}, true, true);
        row("setBarcodeHrtMode", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeHrtMode(4, 6)); },
            "setBarcodeHrtMode", {{"id", "4"}, {"mode", 6}}, true, true);
        row("setBarcodeParams", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeParams(4, "T", 58, 3, true, true)); },
            "setBarcodeParams",
            {{"id", "4"}, {"text", "T"}, {"type", 58}, {"scale", 3}, {"showHrt", true}, {"isBitmap", true}}, true,
            true);
        row("setBarcodeProps", [](TarvexSDK& s) { return QJsonValue(s.setBarcodeProps(4, {{"scale", 2}})); },
            "setBarcodeProps", {{"id", "4"}, {"props", QJsonObject{{"scale", 2}}}}, true, true);
        // The SDK itself writes the empty source as "local" before it sends the request, and
        // leaves the step as it was.
        row("setBarcodeProps with an empty source",
            [](TarvexSDK& s) {
                return QJsonValue(s.setBarcodeProps(4, {{"numbering", QJsonObject{{"source", ""}, {"step", 2}}}}));
            },
            "setBarcodeProps", {{"id", "4"}, {"props", QJsonObject{{"numbering", QJsonObject{{"source", "local"}, {"step", 2}}}}}},
            true, true);
        // A number read as a string is empty in Qt's JSON classes, so this source is replaced just
        // like an empty one.
        row("setBarcodeProps with a source that is not a string",
            [](TarvexSDK& s) { return QJsonValue(s.setBarcodeProps(4, {{"numbering", QJsonObject{{"source", 5}}}})); },
            "setBarcodeProps", {{"id", "4"}, {"props", QJsonObject{{"numbering", QJsonObject{{"source", "local"}}}}}},
            true, true);
        row("setBarcodeProps with a named source",
            [](TarvexSDK& s) {
                return QJsonValue(s.setBarcodeProps(4, {{"numbering", QJsonObject{{"source", "line7"}}}}));
            },
            "setBarcodeProps", {{"id", "4"}, {"props", QJsonObject{{"numbering", QJsonObject{{"source", "line7"}}}}}},
            true, true);
        // Without an object there is no source to fill in and no step to check, so the value goes
        // out unchanged.
        row("setBarcodeProps with numbering that is not an object",
            [](TarvexSDK& s) { return QJsonValue(s.setBarcodeProps(4, {{"numbering", 3}})); }, "setBarcodeProps",
            {{"id", "4"}, {"props", QJsonObject{{"numbering", 3}}}}, true, true);
        row("setHrtFill with a layer", [](TarvexSDK& s) { return QJsonValue(s.setHrtFill(4, 2, hatch(), 0)); },
            "setHrtFill", {{"id", "4"}, {"group", 2}, {"params", fill}, {"layer", 0}}, true, true);
        // Layer 0 in the row above is a real layer and is sent. A negative one is not sent as a
        // number; the member is left out, which tells the receiver to keep the layer.
        row("setHrtFill without a layer", [](TarvexSDK& s) { return QJsonValue(s.setHrtFill(4, 0, hatch(), -3)); },
            "setHrtFill", {{"id", "4"}, {"group", 0}, {"params", fill}}, true, true);
        row("barcodeInfo", [](TarvexSDK& s) { return QJsonValue(s.barcodeInfo(4)); }, "barcodeInfo", {{"id", "4"}},
            QJsonObject{{"hrtMode", 1}}, QJsonObject{{"hrtMode", 1}});
        row("barcodeHrtInfo", [](TarvexSDK& s) { return QJsonValue(s.barcodeHrtInfo(4)); }, "barcodeHrtInfo",
            {{"id", "4"}}, QJsonObject{{"mode", 2}}, QJsonObject{{"mode", 2}});
    }

    void requestShapes() { SdkPeerTest::runShape(); }

    // These arguments are refused in the remote SDK itself, with the same texts as in the setter
    // rows, so a wrong call costs no round trip and does not depend on the application.
    void refusedChecksSendNothing_data()
    {
        SdkPeerTest::addRefusedColumns();
        const auto row = SdkPeerTest::addRefused;
        row("empty props", [](TarvexSDK& s) { return s.setBarcodeProps(4, {}); }, "props 不能为空");
        row("numbering step 0",
            [](TarvexSDK& s) { return s.setBarcodeProps(4, {{"numbering", QJsonObject{{"step", 0}}}}); },
            "无效的跳号配置（step 必须非 0，padding >= 0）");
        // A step that is not a number is refused like 0, not replaced by a default.
        row("numbering step as text",
            [](TarvexSDK& s) { return s.setBarcodeProps(4, {{"numbering", QJsonObject{{"step", "x"}}}}); },
            "无效的跳号配置（step 必须非 0，padding >= 0）");
        row("numbering padding -1",
            [](TarvexSDK& s) { return s.setBarcodeProps(4, {{"numbering", QJsonObject{{"padding", -1}}}}); },
            "无效的跳号配置（step 必须非 0，padding >= 0）");
        row("fill group 3", [](TarvexSDK& s) { return s.setHrtFill(4, 3, hatch(), -1); }, "填充组必须在 0..2 之间：3");
        row("fill layer 256", [](TarvexSDK& s) { return s.setHrtFill(4, 0, hatch(), 256); }, "层号超出范围：256");
    }

    void refusedChecksSendNothing() { SdkPeerTest::runRefused(); }

    // How each group of operations reads a reply: result-only ones leave the
    // last error alone, reporting ones take the reply's error or their own
    // text for a false result, the readers record without errorOccurred.
    void replyHandling_data()
    {
        QTest::addColumn<PeerOp>("op");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("code"); // -1: the preset error stays
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("signalCount");
        // A reply with a reason: a reporting call must take over both the code 7 and the text
        // unchanged.
        const QJsonObject busy{{"error", "Document is busy (marking in progress)"}, {"errorCode", 7}};
        // A reply without a reason, for which the reporting calls and the readers have to supply
        // code 5 and a text of their own.
        const QJsonObject no{{"result", false}};
        const QString busyText = busy.value("error").toString();
        auto row = [](const char* name, PeerOp op, QJsonObject reply, QJsonValue expected, int code, QString message,
                      int signalCount) {
            QTest::newRow(name) << op << reply << expected << code << message << signalCount;
        };
        const PeerOp text = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeText(4, "A")); };
        const PeerOp bitmap = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeIsBitmap(4, true)); };
        const PeerOp bar = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeBarHeightMM(4, 9)); };
        const PeerOp dot = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeDotStyle(4, 1)); };
        const PeerOp params = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeParams(4, "A", 20, 2, false, false)); };
        const PeerOp props = [](TarvexSDK& s) { return QJsonValue(s.setBarcodeProps(4, {{"scale", 2}})); };
        const PeerOp fill = [](TarvexSDK& s) { return QJsonValue(s.setHrtFill(4, 0, hatch(), -1)); };
        const PeerOp info = [](TarvexSDK& s) { return QJsonValue(s.barcodeInfo(4)); };
        const PeerOp hrt = [](TarvexSDK& s) { return QJsonValue(s.barcodeHrtInfo(4)); };
        // For this and the next three rows -1 stands in the code column: the call returns false,
        // but the error recorded before it must still be there.
        row("barcode text, busy", text, busy, false, -1, "", 0);
        row("bitmap form, busy", bitmap, busy, false, -1, "", 0);
        row("bar height, busy", bar, busy, false, -1, "", 0);
        row("bar height, false", bar, no, false, -1, "", 0);
        row("dot style, busy", dot, busy, false, 7, busyText, 1);
        row("dot style, false", dot, no, false, 5, notABarcode(4), 1);
        // Success also counts as news for a reporting call: it clears the preset error to code 0
        // and an empty text.
        row("dot style, true", dot, {{"result", true}}, true, 0, "", 0);
        row("legacy setter, false", params, no, false, 5, notABarcode(4), 1);
        row("bundle, busy", props, busy, false, 7, busyText, 1);
        row("bundle, false", props, no, false, 5, "setBarcodeProps 失败：对象不存在或不是条码（id=4）", 1);
        row("HRT fill, false", fill, no, false, 5, "条码没有自定义 HRT 文字：id=4", 1);
        row("info, busy", info, busy, QJsonObject(), 7, busyText, 0);
        row("info, false", info, no, QJsonObject(), 5, notABarcode(4), 0);
        row("HRT info, false", hrt, no, QJsonObject(), 5, notABarcode(4), 0);
        // An error without errorCode keeps code 0, so here only the text and the empty object tell
        // of the failure.
        row("HRT info, an error without a code", hrt, {{"error", "x"}}, QJsonObject(), 0, "x", 0);
    }

    void replyHandling()
    {
        QFETCH(PeerOp, op);
        QFETCH(QJsonObject, reply);
        QFETCH(QJsonValue, expected);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, signalCount);
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, reply);
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Refused before sending, this call leaves code 4 and its text behind. Without it, a call
        // that leaves the last error alone would look the same as one that clears it.
        QVERIFY(!sdk.setBarcodeProps(4, {})); // the preset error
        // Made after the preset call, so that a signal from that one is not counted.
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        QCOMPARE(op(sdk), expected);
        // A row with -1 is compared with the preset code 4 and its text; otherwise the row's own
        // values count, such as 7 for the busy reply.
        QCOMPARE(int(sdk.lastErrorCode()), code < 0 ? 4 : code);
        QCOMPARE(sdk.lastError(), code < 0 ? QString("props 不能为空") : message);
        QCOMPARE(errors.count(), signalCount);
    }

    // Shows the same two kinds of handling when there is no reply at all. The order matters: the
    // text call has to come between the preset error and the dot style call, because the latter
    // overwrites the error that the former must leave alone.
    void timeOutsByHandling()
    {
        ScriptedRpcPeer peer; // never answers
        TarvexSDK sdk("127.0.0.1", peer.port());
        QVERIFY(!sdk.setBarcodeProps(4, {}));
        QVERIFY(!sdk.setBarcodeText(4, "A"));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::InvalidArgument);
        QCOMPARE(sdk.lastError(), QString("props 不能为空"));
        QVERIFY(!sdk.setBarcodeDotStyle(4, 1));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Timeout);
        // The text names the limit that ran out, 5000 ms, so this test takes at least that long.
        QCOMPARE(sdk.lastError(), QString("RPC 调用超时（5000 ms）"));
    }

private:
    // Lives as long as the test object and is deleted with it, so the data folder set in
    // initTestCase() is there for all tests of this class.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TstTarvexSdkBarcode)
#include "tst_tarvexsdkbarcode.moc"
