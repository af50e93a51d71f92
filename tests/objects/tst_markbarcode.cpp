/*
 * Drives MarkBarcode through its setters and reads back outlines, bitmaps, limits and saved state.
 * Two factories supply symbols of known module count, so sizes in millimetres and pixels can be
 * calculated: modules times module width for the outline, length divided by dot pitch for the
 * bitmap. Most tests use a barcode on its own, first as an outline and then as a bitmap; two near
 * the end hand it to a MarkDocument to check the link to a text object and the change signal.
 */
#include "barcodetesthelpers.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"

#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

using BarcodeTest::rectanglesOf;

namespace {

constexpr int kCode128 = 20;
constexpr int kQr = 58;
constexpr int kPostnet = 40; // encodes wrong lengths with a warning only
constexpr double kPitch = MarkBarcode::kDefaultDotSpacing;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// "ABC" is 68 modules of Code 128; "hello" a 21 x 21 QR code.
std::unique_ptr<MarkBarcode> code128(bool showHrt = false)
{
    auto b = std::make_unique<MarkBarcode>();
    // The arguments are content, symbology, scale, the flag for readable text and the flag for
    // bitmap mode.
    b->setBarcodeParams("ABC", kCode128, 2, showHrt, false);
    return b;
}

std::unique_ptr<MarkBarcode> qr(bool bitmap = false)
{
    auto b = std::make_unique<MarkBarcode>();
    b->setBarcodeParams("hello", kQr, 2, false, bitmap);
    return b;
}

// The tolerance is inclusive, and a NaN on either side makes the result false, so a broken size
// cannot pass.
bool near(double a, double b, double tol = 1e-9)
{
    return std::abs(a - b) <= tol;
}

} // namespace

class TestMarkBarcode : public QObject
{
    Q_OBJECT
private slots:
    void newBarcodeGeneratesNothing()
    {
        MarkBarcode b;
        QCOMPARE(b.type(), MarkObjectType::Barcode);
        QCOMPARE(b.symbology(), 0);
        QCOMPARE(b.barcodeScale(), 2);
        QCOMPARE(b.outlineRepeatCount(), 1);
        QVERIFY(b.localPath().isEmpty());
        QCOMPARE(b.localBounds(), QRectF());
        QVERIFY(!b.hasBitmap());
        QVERIFY(b.toBitmap().isNull());
        // (-1, -1) is Qt's invalid default QSize, which differs from an empty image of 0 x 0.
        QCOMPARE(b.sourceBitmapSize(), QSize(-1, -1));
        QVERIFY(b.dependentObjectIds().isEmpty());
    }

    void is2DSymbology_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<bool>("twoD");
        for (int s : {55, 56, 57, 58, 71, 84, 92, 97, 115, 116, 119, 141, 142, 143, 144, 145})
            QTest::newRow(qPrintable(QString::number(s))) << s << true;
        // Fixed-ratio matrix codes: HIBC Data Matrix, HIBC QR, HIBC Aztec, Aztec Runes.
        for (int s : {102, 104, 112, 128})
            QTest::newRow(qPrintable(QString::number(s))) << s << true;
        // These values sit around the accepted ones: 140 and 146 enclose 141..145, 54 and 85 are
        // next to listed codes, and -58 shows that the sign is not dropped.
        for (int s : {0, -58, 20, 13, 15, 140, 146, 54, 85, 98, 999})
            QTest::newRow(qPrintable(QString::number(s))) << s << false;
    }
    void is2DSymbology()
    {
        QFETCH(int, symbology);
        QFETCH(bool, twoD);
        QCOMPARE(MarkBarcode::is2DSymbology(symbology), twoD);
    }

    // 68 modules of 0.25 mm make 17 mm, with or without text. The 10 mm bar height covers the bars
    // alone; readable text makes the whole box higher, and the box including the text stays
    // centred on the origin.
    void linearSizeFromModules_data()
    {
        QTest::addColumn<bool>("showHrt");
        QTest::newRow("no text") << false;
        QTest::newRow("with text") << true;
    }
    void linearSizeFromModules()
    {
        QFETCH(bool, showHrt);
        auto b = code128(showHrt);
        QCOMPARE(b->widthModules(), 68);
        QCOMPARE(b->moduleWidthMM(), 0.25);
        const QPainterPath path = b->localPath();
        const QRectF box = path.boundingRect();
        QVERIFY(near(box.width(), 17.0));
        const QList<QPolygonF> bars = rectanglesOf(path);
        QVERIFY(!bars.isEmpty());
        for (const QPolygonF& bar : bars)
            QVERIFY(near(bar.boundingRect().height(), 10.0));
        QVERIFY(near(box.center().x(), 0.0));
        QVERIFY(near(box.center().y(), 0.0));
        QCOMPARE(showHrt, box.height() > 10.0 + 1e-6);
    }

    void fixedTotalWidth()
    {
        auto b = code128();
        b->setOneDFixedWidth(true);
        QCOMPARE(b->oneDTotalWidthMM(), 17.0);
        b->setOneDTotalWidthMM(34);
        // 34 mm / 68 modules = 0.5 mm.
        QVERIFY(near(b->moduleWidthMM(), 0.5));
        QVERIFY(near(b->localPath().boundingRect().width(), 34.0));
        // The module width follows the total: a direct setting is ignored.
        b->setModuleWidthMM(0.3);
        QVERIFY(near(b->moduleWidthMM(), 0.5));
    }

    void switchingToFixedWidthTakesTheCurrentWidth_data()
    {
        QTest::addColumn<double>("module");
        QTest::addColumn<double>("total");
        QTest::newRow("0.25 mm") << 0.25 << 17.0;
        // 68 * 0.05 = 3.4 mm is below the smallest total width, so 5 mm is stored.
        QTest::newRow("0.05 mm (3.4 limited)") << 0.05 << 5.0;
    }
    void switchingToFixedWidthTakesTheCurrentWidth()
    {
        QFETCH(double, module);
        QFETCH(double, total);
        auto b = code128();
        // The module width has to be set before the switch, because it is ignored once the total
        // width is fixed.
        b->setModuleWidthMM(module);
        b->setOneDFixedWidth(true);
        QVERIFY(near(b->oneDTotalWidthMM(), total));
    }

    void fixedWidthAfterContentChangeUsesTheNewSymbol()
    {
        auto b = code128();
        // Reading the count first makes sure that 68 has been worked out before the text changes.
        // If that old count were reused, the total would be 17 mm instead of 19.75 mm.
        QCOMPARE(b->widthModules(), 68);
        b->setText("ABCD"); // 79 modules
        b->setOneDFixedWidth(true);
        QVERIFY(near(b->oneDTotalWidthMM(), 79 * 0.25));
    }

    // Two kinds of bad input are told apart: a negative width is refused with a warning and the
    // old value stays, while a width that is merely too large is limited to 5 mm.
    void moduleWidthRefusals()
    {
        auto b = code128();
        b->setId(4);
        // The expected message must be announced before the call, and the test fails if it never
        // arrives. The id is set first because the message ends with it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[setModuleWidthMM\\] 拒绝非法入参： -1  id= 4$"));
        b->setModuleWidthMM(-1);
        QCOMPARE(b->moduleWidthMM(), 0.25);
        b->setModuleWidthMM(9);
        QCOMPARE(b->moduleWidthMM(), 5.0);
    }

    void refusedLengths_data()
    {
        // The number selects the setter in the switch of refusedLengths(), and the tag is the name
        // that the warning must start with. A new row needs a matching case there.
        QTest::addColumn<int>("setter");
        QTest::addColumn<QString>("tag");
        QTest::newRow("bar height") << 0 << "setBarHeightMM";
        QTest::newRow("total width") << 1 << "setOneDTotalWidthMM";
        QTest::newRow("long side") << 2 << "setLongSideMM";
        QTest::newRow("dot spacing h") << 3 << "setDotSpacingH";
        QTest::newRow("dot spacing v") << 4 << "setDotSpacingV";
    }
    void refusedLengths()
    {
        QFETCH(int, setter);
        QFETCH(QString, tag);
        for (double bad : {0.0, -2.0, kNaN, std::numeric_limits<double>::infinity()}) {
            // Each bad value gets a new barcode, so one accepted by mistake cannot affect the next
            // round.
            MarkBarcode b;
            const QVariantMap before = b.captureState().extras;
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[%1\\] 拒绝非法入参：").arg(tag)));
            switch (setter) {
            case 0: b.setBarHeightMM(bad); break;
            case 1: b.setOneDTotalWidthMM(bad); break;
            case 2: b.setLongSideMM(bad); break;
            case 3: b.setDotSpacingH(bad); break;
            case 4: b.setDotSpacingV(bad); break;
            }
            // Comparing the whole saved state also shows that a refused value changes no other
            // stored setting.
            QCOMPARE(b.captureState().extras, before);
        }
    }

    // Values out of range are moved to the nearest limit: -5..10 for the text gap, 10..120 for the
    // dot size, 0.5..200 for the bar height. The checks build on each other, so their order
    // matters where a later one expects an earlier value to remain.
    void limitsOfSetters()
    {
        MarkBarcode b;
        b.setHrtTextGap(kNaN);
        QCOMPARE(b.hrtTextGap(), 1.0);
        b.setHrtTextGap(-8);
        QCOMPARE(b.hrtTextGap(), -5.0);
        b.setHrtTextGap(12);
        QCOMPARE(b.hrtTextGap(), 10.0);
        b.setDotSizePercent(200);
        QCOMPARE(b.dotSizePercent(), 120.0);
        b.setDotSizePercent(1);
        QCOMPARE(b.dotSizePercent(), 10.0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[setDotSizePercent\\] 拒绝 NaN/Inf："));
        b.setDotSizePercent(kNaN);
        // Still 10 from the limited value above, so the refused NaN left it alone.
        QCOMPARE(b.dotSizePercent(), 10.0);
        b.setDotStyle(5);
        QCOMPARE(b.dotStyle(), 1);
        b.setDotStyle(-5);
        QCOMPARE(b.dotStyle(), 0);
        b.setBarHeightMM(0.1);
        QCOMPARE(b.barHeightMM(), 0.5);
        b.setBarHeightMM(1000);
        QCOMPARE(b.barHeightMM(), 200.0);
        b.setOneDTotalWidthMM(2);
        QCOMPARE(b.oneDTotalWidthMM(), 5.0);
        b.setLongSideMM(5000); // no upper limit
        QCOMPARE(b.longSideMM(), 5000.0);
        // setBarcodeScale(0) keeps the old scale of 2, whereas setBarcodeParams raises -4 to 1.
        b.setBarcodeScale(0);
        QCOMPARE(b.barcodeScale(), 2);
        b.setBarcodeParams("x", kCode128, -4, false, false);
        QCOMPARE(b.barcodeScale(), 1);
    }

    void sourceLongSideLimits()
    {
        MarkBarcode b;
        b.setSourceLongSidePx(10);
        QCOMPARE(b.sourceLongSidePx(), 64);
        // Zero is treated like any other small value and becomes 64; it does not mean "automatic".
        b.setSourceLongSidePx(0);
        QCOMPARE(b.sourceLongSidePx(), 64);
        b.setSourceLongSidePx(100000);
        QCOMPARE(b.sourceLongSidePx(), 8192);
    }

    // The mode is a set of two bits: 1 for the built-in text and 2 for the linked text object.
    // Unknown bits are removed, so 7 becomes 3. setShowHrt and the flag of setBarcodeParams touch
    // bit 1 only, which is why switching it off leaves 2.
    void hrtModeBits()
    {
        MarkBarcode b;
        b.setHrtMode(MarkBarcode::HrtMode(7));
        QCOMPARE(int(b.hrtMode()), 3);
        b.setShowHrt(false);
        QCOMPARE(int(b.hrtMode()), 2);
        b.setShowHrt(true);
        QCOMPARE(int(b.hrtMode()), 3);
        b.setBarcodeParams("ABC", kCode128, 2, false, false);
        QCOMPARE(int(b.hrtMode()), 2);
    }

    void outlineChangesRaiseTheGeometryRevision()
    {
        auto b = code128();
        quint64 rev = b->geometryVersion();
        b->setBarHeightMM(12);
        QVERIFY(b->geometryVersion() > rev);
        rev = b->geometryVersion();
        // Setting the same height again must not count as a change, and neither must the following
        // settings, which leave the outline as it is.
        b->setBarHeightMM(12);
        b->setBidirectional(true);
        b->setScanOptimize(true);
        b->setCustomHrtTextId(9);
        // code128() starts without built-in text, so selecting the linked text alone leaves that
        // bit off and the outline unchanged.
        b->setHrtMode(MarkBarcode::HrtCustomText); // built-in bit unchanged
        QCOMPARE(b->geometryVersion(), rev);
        b->setShowHrt(true);
        QVERIFY(b->geometryVersion() > rev);
    }

    void twoDLongSide()
    {
        auto b = qr();
        QCOMPARE(b->effectiveLongSideMM(), 20.0);
        QRectF box = b->localPath().boundingRect();
        QVERIFY(near(qMax(box.width(), box.height()), 20.0));
        b->setTwoDFixedLongSide(false);
        b->setModuleWidthMM(0.5);
        QCOMPARE(b->widthModules(), 21);
        // 21 modules * 0.5 mm = 10.5 mm.
        QVERIFY(near(b->effectiveLongSideMM(), 10.5));
        box = b->localPath().boundingRect();
        QVERIFY(near(box.width(), 10.5));
        QVERIFY(near(box.center().x(), 0.0));
        // With no content, or content the symbology cannot encode, there is no module count to
        // multiply. The result is then 20 mm, the same as with the fixed long side.
        b->setText(QString());
        QCOMPARE(b->effectiveLongSideMM(), 20.0);
        b->setText("cannot encode");
        b->setSymbology(119);
        QCOMPARE(b->effectiveLongSideMM(), 20.0);
    }

    // The source needs at least one pixel per dot, rounded up: 10 / 0.0423333 = 236.2 gives 237.
    // At scale 2 the side is 20 mm, or 472.4 dots, which gives 473.
    void bitmapQrSourceFollowsTheDotPitch()
    {
        auto b = qr(true);
        b->setLongSideMM(10);
        QCOMPARE(b->sourceLongSidePx(), 237);
        QCOMPARE(b->sourceBitmapSize(), QSize(237, 237));
        b->setScale(QPointF(2, 2));
        b->ensureSourceResolution();
        QCOMPARE(b->sourceLongSidePx(), 473);
        QCOMPARE(b->sourceBitmapSize(), QSize(473, 473));
    }

    void bitmapQrBoundsAndMarkImage()
    {
        auto b = qr(true);
        b->setLongSideMM(10);
        QVERIFY(b->hasBitmap() && b->prefersBitmap());
        QCOMPARE(b->outlineRepeatCount(), 1); // setBarcodeParams leaves the repeat count
        const QRectF bounds = b->localBounds();
        QVERIFY(near(bounds.width(), 10.0));
        QVERIFY(near(bounds.center().x(), 0.0));
        QCOMPARE(b->localPath().boundingRect(), bounds);
        // The mark image is rounded to the nearest dot, so it is one pixel smaller than the
        // source.
        QCOMPARE(b->markImageSize(), QSize(236, 236)); // 10 / 0.0423333 = 236.2
        QCOMPARE(b->toBitmap().size(), QSize(236, 236));
        // The mark path is the symbol geometry, not the bitmap frame.
        const QPainterPath mark = b->localMarkPath();
        // A plain frame has five elements, one move and four lines. More than five means that the
        // modules themselves are in the path.
        QVERIFY(mark.elementCount() > 5);
        QVERIFY(near(mark.boundingRect().width(), 10.0));
    }

    void bitmapLinearBarArea()
    {
        auto b = code128();
        b->setIsBitmap(true);
        // Switching to bitmap mode through setIsBitmap sets the outline repeat count to 0, and
        // switching back restores 1. setBarcodeParams does not do this, as
        // bitmapQrBoundsAndMarkImage shows.
        QCOMPARE(b->outlineRepeatCount(), 0);
        // 10 mm / 0.0423333 mm = 236 rows, + 7 = 243, down to a multiple of 8.
        QCOMPARE(b->sourceBitmapSize().height(), 240);
        QCOMPARE(b->localBounds().size(), QSizeF(17, 10));
        const QImage src = b->toBitmap();
        // toBitmap() returns the image at marking size, 402 x 236, not the source with its 240
        // rows.
        QCOMPARE(src.size(), QSize(qRound(17 / kPitch), qRound(10 / kPitch)));
        b->setIsBitmap(false);
        QCOMPARE(b->outlineRepeatCount(), 1);
    }

    // The text is added below or above the bars as extra pixel rows, so both the source height and
    // the bounds grow while the width stays 17 mm.
    void bitmapLinearWithTextAddsRows()
    {
        auto b = code128(true);
        b->setIsBitmap(true);
        const QSize src = b->sourceBitmapSize();
        QVERIFY(src.height() > 240);
        const QRectF bounds = b->localBounds();
        QVERIFY(near(bounds.width(), 17.0));
        QVERIFY(bounds.height() > 10.0);
        // Rows and millimetres scale alike: 240 rows are the 10 mm of bars.
        QVERIFY(std::abs(src.height() / 240.0 - bounds.height() / 10.0) < 0.01);
        // The mark path lines up with the bitmap: centred on the full width.
        const QRectF mark = b->localMarkPath().boundingRect();
        QVERIFY(near(mark.left(), -8.5));
        QVERIFY(near(mark.right(), 8.5));
    }

    void markImageFollowsANewSource()
    {
        auto b = code128();
        b->rebuildMarkImage(); // vector mode: nothing to build
        QVERIFY(b->toBitmap().isNull());
        // Switching the mode is enough; no explicit rebuild is needed before the image is read.
        b->setIsBitmap(true);
        QCOMPARE(b->toBitmap().size(), b->markImageSize());
    }

    void bitmapInvertInvertsTheSource()
    {
        auto b = code128();
        b->setIsBitmap(true);
        b->rebuildSourceBitmap();
        // The top left pixel belongs to the start bar because the image has no quiet zone, which
        // makes it a reliable place to see the inversion.
        QCOMPARE(b->toBitmap().pixelColor(0, 0), QColor(Qt::black)); // start bar
        b->setBitmapInvert(true);
        QCOMPARE(b->toBitmap().pixelColor(0, 0), QColor(Qt::white));
    }

    void fallbackOutline()
    {
        QPainterPath imported;
        imported.addRect(-1, -1, 2, 2);
        MarkBarcode b;
        b.setBarcodeParams("ABC", kCode128, 2, false, false);
        // An active outline takes precedence even though "ABC" could be generated.
        b.setFallbackPath(imported, true);
        QVERIFY(b.isFallbackInUse());
        QCOMPARE(b.localPath(), imported);
        QCOMPARE(b.localMarkPath(), imported);
        QCOMPARE(b.localBounds(), QRectF(-1, -1, 2, 2));

        // New content can be generated: the imported outline goes.
        b.setText("1");
        b.setSymbology(kPostnet);
        QVERIFY(b.localPath().isEmpty());
        QVERIFY(!b.isFallbackInUse());
        // The stored outline is dropped for good, not just switched off, so it does not come back
        // when the new symbol has an empty path.
        QVERIFY(b.fallbackPath().isEmpty());

        // An inactive outline stands in only while generation fails.
        b.setFallbackPath(imported, false);
        // fallbackActive() is the stored flag, while isFallbackInUse() tells whether the outline
        // is what localPath() returns. Here the first is false and the second true.
        QVERIFY(!b.fallbackActive());
        QCOMPARE(b.localPath(), imported);
        QVERIFY(b.isFallbackInUse());
        b.clearFallbackPath();
        QVERIFY(b.localPath().isEmpty());
        QVERIFY(!b.isFallbackInUse());

        // An empty outline cannot be active.
        b.setFallbackPath(QPainterPath(), true);
        QVERIFY(!b.fallbackActive());
    }

    // Settings are moved away from their defaults first, because a field forgotten by clone()
    // would otherwise look the same in both objects. The copy also keeps the id, and its outline
    // has to match.
    void cloneKeepsEverything()
    {
        MarkBarcode b;
        b.setId(21);
        b.setBarcodeParams("ABC", kCode128, 3, true, false);
        b.setHrtBoldText(true);
        b.setHrtSmallText(true);
        b.setHrtTextGap(3);
        b.setCustomHrtTextId(77);
        b.setHrtMode(MarkBarcode::HrtBoth);
        b.setBarHeightMM(12);
        b.setDotSizePercent(55);
        NumberingConfig n;
        n.enabled = true;
        n.currentValue = 42;
        b.setNumberingConfig(n);
        const auto copy = b.clone();
        // clone() is checked by its dynamic type: a copy of another class would give null here.
        const auto* c = dynamic_cast<const MarkBarcode*>(copy.get());
        QVERIFY(c);
        QCOMPARE(c->id(), quint64(21));
        QCOMPARE(c->captureState().extras, b.captureState().extras);
        QCOMPARE(c->numberingConfig().currentValue, 42);
        QCOMPARE(c->customHrtTextId(), quint64(77));
        QCOMPARE(c->dependentObjectIds(), QList<quint64>{77});
        QCOMPARE(c->localPath(), b.localPath());
    }

    void toEditableShape()
    {
        auto b = code128();
        b->setIsBitmap(true);
        // There is no editable outline in bitmap mode, so the conversion returns null and callers
        // have to check for it.
        QVERIFY(!b->toEditableShape());
        b->setIsBitmap(false);
        b->setId(5);
        FillParams fill = b->fillParams(1);
        fill.type = FillParams::Parallel;
        fill.spacing = 0.2;
        b->setFillParams(1, fill);
        // The repeat count is not carried over: the shape starts at 1 although the barcode has 3.
        // Id and fill settings are kept.
        b->setOutlineRepeatCount(3);
        const auto converted = b->toEditableShape();
        const auto* shape = dynamic_cast<const MarkShape*>(converted.get());
        QVERIFY(shape);
        QCOMPARE(shape->type(), MarkObjectType::Shape);
        QCOMPARE(shape->kind(), MarkShape::Polyline);
        QCOMPARE(shape->id(), quint64(5));
        QVERIFY(shape->fillParams(1) == fill);
        QCOMPARE(shape->outlineRepeatCount(), 1);
        const QRectF bounds = shape->worldPath().boundingRect();
        QVERIFY(near(bounds.width(), 17.0, 1e-6));
        QVERIFY(near(bounds.height(), 10.0, 1e-6));
    }

    void linkedTextFollowsTheContent()
    {
        MarkDocument doc;
        auto ownedBarcode = code128();
        // The document takes ownership, so the raw pointers are kept for access only and stay
        // valid while doc holds the objects.
        MarkBarcode* barcode = ownedBarcode.get();
        const quint64 barcodeId = doc.addObject(std::move(ownedBarcode));
        // The link is set before the text exists, on the assumption that the document hands out
        // the next id; the comparison at its addObject call confirms this. The dependency is
        // reported even though the target is still missing and the mode is not yet set.
        barcode->setCustomHrtTextId(barcodeId + 1);
        QCOMPARE(barcode->dependentObjectIds(), QList<quint64>{barcodeId + 1});
        auto ownedText = std::make_unique<MarkText>();
        MarkText* text = ownedText.get();
        QCOMPARE(doc.addObject(std::move(ownedText)), barcodeId + 1);
        text->setSourceBarcodeId(barcodeId);
        // Selecting this mode already passes the content to the text object, before any later
        // setText().
        barcode->setHrtMode(MarkBarcode::HrtCustomText);
        QCOMPARE(text->text(), QStringLiteral("ABC"));
        const QPainterPath before = text->localPath();
        QVERIFY(!before.isEmpty());
        barcode->setText("WXYZ");
        QCOMPARE(text->text(), QStringLiteral("WXYZ"));
        // The new string alone is not enough: the text must also drop its old outline.
        QVERIFY(text->localPath() != before);
    }

    void warmUpBuildsTheBitmap()
    {
        auto b = qr(true);
        b->warmUpForBuild();
        // Only the existence of the image is checked here; its size is covered by the bitmap tests
        // above.
        QVERIFY(!b->toBitmap().isNull());
    }

    void numberingIsCopiedSilently()
    {
        MarkDocument doc;
        auto owned = code128();
        MarkBarcode* b = owned.get();
        doc.addObject(std::move(owned));
        // The spy is created after addObject, so signals sent while adding are not counted.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        const quint64 rev = b->geometryVersion();
        NumberingConfig n;
        n.prefix = "SN";
        b->setNumberingConfig(n);
        QCOMPARE(b->numberingConfig().prefix, QStringLiteral("SN"));
        QCOMPARE(changed.count(), 0);
        // Numbering settings do not alter the current outline, so neither the signal nor the
        // revision may announce a change.
        QCOMPARE(b->geometryVersion(), rev);
    }
};

// Unlike the geometry tests, this needs a GUI application, because text outlines depend on Qt's
// fonts.
QTEST_MAIN(TestMarkBarcode)
#include "tst_markbarcode.moc"
