/*
 * Tests BarcodeGenerator's vector paths, raster images, metrics and error texts. Results are held
 * either to fixed values, such as module counts, pixel sizes and messages, or to a second encoding
 * that Reference makes with zint directly and whose vector lists are compared with the generator's
 * path. The last error is state that outlives a call, so a test reads it right after the call it
 * belongs to, and some tests plant an error first to see whether it is cleared or kept.
 */
#include "barcodetesthelpers.h"
#include "objects/barcodegenerator.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QtTest>

#include <zint.h>

#include <cmath>
#include <limits>
#include <memory>

using BarcodeTest::rectanglesOf;

namespace {

// Symbology numbers for the generator and, through Reference, for zint. kEan13 goes to the
// generator alone: where its result is compared with the library, Reference is given kEanx
// instead.
constexpr int kQr = 58;
constexpr int kCode128 = 20;
constexpr int kEan13 = 15;
constexpr int kEanx = 13;
constexpr int kEan8 = 10;
constexpr int kMaxiCode = 57;
constexpr int kDataMatrix = 71;
constexpr int kPostnet = 40;

// NaN makes every ordered comparison false and infinity passes a plain "greater than zero" test,
// so argument checks need rows for both.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// All options but show keep their defaults; tests that need another gap or descent change the
// returned copy.
BarcodeHrtOptions hrt(bool show = true)
{
    BarcodeHrtOptions o;
    o.show = show;
    return o;
}

// A reference encoding straight from the library, for the relations the
// generator must keep with the library's own vector output.
struct Reference
{
    struct Deleter
    {
        void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
    };
    // ZBarcode_Delete frees the vector lists along with the symbol, so pointers obtained through
    // v() are valid only while the Reference lives.
    std::unique_ptr<zint_symbol, Deleter> symbol;

    // Encodes first and builds the vector output second, the order the library needs. If encoding
    // returns anything but 0, a mere warning included, no vector is built and v() returns null.
    Reference(int symbology, const QByteArray& data, bool dotty = false, bool show = true)
        : symbol(ZBarcode_Create())
    {
        symbol->symbology = symbology;
        symbol->scale = 1;
        symbol->show_hrt = show ? 1 : 0;
        if (dotty)
            symbol->output_options = 0x100;
        const int rc = ZBarcode_Encode(symbol.get(),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       int(data.size()));
        if (rc == 0)
            ZBarcode_Buffer_Vector(symbol.get(), 0);
    }
    const zint_vector* v() const { return symbol->vector; }
    // Bounding box of the rectangles alone; strings, circles and hexagons do not count. It can be
    // narrower than the vector's width, which also holds quiet zones. Needs a non-null v().
    QRectF geometry() const
    {
        QPainterPath p;
        for (auto* r = v()->rectangles; r; r = r->next)
            p.addRect(r->x, r->y, r->width, r->height);
        return p.boundingRect();
    }
    // The count tells textControlRect how many leading path elements to skip. Needs a non-null
    // v().
    int rectCount() const
    {
        int n = 0;
        for (auto* r = v()->rectangles; r; r = r->next)
            ++n;
        return n;
    }
};

// The glyph outlines a string of the library's output gets with a family.
QPainterPath expectedText(const zint_vector* v, const QString& family, bool bold = false)
{
    QPainterPath out;
    for (auto* s = v->strings; s; s = s->next) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
        if (text.isEmpty())
            continue;
        QFont f;
        f.setFamily(family);
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        // The library gives the size as a float, while a QFont pixel size is a whole number above
        // zero; hence the rounding and the floor of 1.
        f.setPixelSize(qMax(1, int(std::lround(s->fsize))));
        const double adv = QFontMetricsF(f).horizontalAdvance(text);
        // Turns the string's anchor into the left end of its baseline: halign 1 starts at x, 2
        // ends there, anything else is centred. With an advance of 30 the shifts are 0, -30 and
        // -15.
        const double dx = s->halign == 1 ? 0.0 : s->halign == 2 ? -adv : -adv / 2;
        QPainterPath g;
        g.addText(QPointF(0, 0), f, text);
        out.addPath(QTransform::fromTranslate(s->x + dx, s->y).map(g));
    }
    return out;
}

// The elements that follow the rectangles: the text, in the generator's order.
QRectF textControlRect(const QPainterPath& path, int rectCount)
{
    // addRect stores five elements for a rectangle, a move and four lines, so after 30 rectangles
    // the text begins at element 150. The raw elements include the control points of curves, which
    // is why the result is compared with a controlPointRect() and not with a boundingRect().
    QPolygonF pts;
    for (int i = rectCount * 5; i < path.elementCount(); ++i)
        pts << QPointF(path.elementAt(i).x, path.elementAt(i).y);
    return pts.boundingRect();
}

// Compares all four edges, so a shift counts as much as a change of size.
bool rectNear(const QRectF& a, const QRectF& b, double tol = 1e-6)
{
    return std::abs(a.left() - b.left()) < tol && std::abs(a.top() - b.top()) < tol
        && std::abs(a.right() - b.right()) < tol && std::abs(a.bottom() - b.bottom()) < tol;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads the
// columns with QFETCH.
class TestBarcodeGenerator : public QObject
{
    Q_OBJECT
private slots:
    // op selects the entry point in the switch below; all four must end in the same message.
    void emptyContentFails_data()
    {
        QTest::addColumn<int>("op");
        QTest::newRow("vector") << 0;
        QTest::newRow("normalised") << 1;
        QTest::newRow("raster") << 2;
        QTest::newRow("raster 1-D") << 3;
    }
    void emptyContentFails()
    {
        QFETCH(int, op);
        switch (op) {
        case 0: QVERIFY(BarcodeGenerator::generateVector({}, kQr, 1).isEmpty()); break;
        case 1:
            QVERIFY(BarcodeGenerator::generateVectorNormalized1D({}, kCode128, 1, hrt(), false, 80, 40,
                                                                 10, false)
                        .isEmpty());
            break;
        case 2: QVERIFY(BarcodeGenerator::generate({}, kQr, 1, 0, 0).isNull()); break;
        case 3:
            QVERIFY(BarcodeGenerator::generate1D({}, kCode128, 1, 100, 2, hrt(), false, 80, 0).isNull());
            break;
        }
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("输入内容为空"));
    }

    void successClearsError()
    {
        // Plants an error first. Without it the final check would also pass if success left the
        // old error standing.
        BarcodeGenerator::generateVector({}, kQr, 1);
        QVERIFY(!BarcodeGenerator::lastError().isEmpty());
        QVERIFY(!BarcodeGenerator::generateVector("hello", kQr, 1).isEmpty());
        QVERIFY(BarcodeGenerator::lastError().isEmpty());
    }

    void libraryWarningIsAFailure()
    {
        // A POSTNET code of the wrong length encodes with a warning only.
        QVERIFY(BarcodeGenerator::generateVector("1", kPostnet, 1).isEmpty());
        // The vector and the raster call must report the same text. It is checked for being
        // non-empty first, so that the comparison cannot succeed on two empty strings.
        const QString warning = BarcodeGenerator::lastError();
        QVERIFY(!warning.isEmpty());
        QVERIFY(BarcodeGenerator::generate("1", kPostnet, 1, 0, 0).isNull());
        QCOMPARE(BarcodeGenerator::lastError(), warning);
    }

    void unknownSymbologyHasClearError()
    {
        QVERIFY(!BarcodeGenerator::isSymbologyAvailable(119));
        QVERIFY(!BarcodeGenerator::isSymbologyAvailable(0));
        QVERIFY(BarcodeGenerator::generateVector("abc", 119, 1).isEmpty());
        // The message has to contain the rejected number, not just say that something failed.
        QVERIFY(BarcodeGenerator::lastError().contains(QStringLiteral("119")));
        QVERIFY(!BarcodeGenerator::barcodeMetrics("abc", 119, 1).valid);
    }

    void eanFormsKeepTheirForm_data()
    {
        // modules is the width without quiet zones, and 0 means refused. EAN-13 has 3 + 6*7 + 5 +
        // 6*7 + 3 = 95 and EAN-8 has 3 + 4*7 + 5 + 4*7 + 3 = 67. Short content must reach the full
        // width of its form; if it were taken for a smaller form, the width would differ.
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("modules");
        QTest::newRow("EAN-13 full") << kEan13 << "123456789012" << 95;
        QTest::newRow("EAN-13 short is padded") << kEan13 << "123" << 95;
        QTest::newRow("EAN-8") << kEan8 << "1234567" << 67;
        QTest::newRow("EAN-8 short is padded") << kEan8 << "12" << 67;
        QTest::newRow("EAN-8 too long") << kEan8 << "123456789" << 0;
    }
    void eanFormsKeepTheirForm()
    {
        QFETCH(int, symbology);
        QFETCH(QString, content);
        QFETCH(int, modules);
        QVERIFY(BarcodeGenerator::isSymbologyAvailable(symbology));
        const BarcodeMetrics m = BarcodeGenerator::barcodeMetrics(content, symbology, 1);
        QCOMPARE(m.widthModules, modules);
        // A refused content must show both as zero modules and as an invalid result.
        QCOMPARE(m.valid, modules > 0);
    }

    void textGapAndGuardDescentAreClamped_data()
    {
        // "same" is the in-range value that has to give the identical path. The gap is held to
        // -5..10 and the descent to 0..50, while a non-finite value falls back to 1 or 5 instead
        // of going to a bound: an infinite descent gives 5, not 50.
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("gap"); // else guard descent
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("same");
        QTest::newRow("gap NaN") << kCode128 << "ABC" << true << kNaN << 1.0;
        QTest::newRow("gap -7") << kCode128 << "ABC" << true << -7.0 << -5.0;
        QTest::newRow("gap 12") << kCode128 << "ABC" << true << 12.0 << 10.0;
        QTest::newRow("descent inf") << kEanx << "123456789012" << false << kInf << 5.0;
        QTest::newRow("descent -1") << kEanx << "123456789012" << false << -1.0 << 0.0;
        QTest::newRow("descent 60") << kEanx << "123456789012" << false << 60.0 << 50.0;
    }
    void textGapAndGuardDescentAreClamped()
    {
        QFETCH(int, symbology);
        QFETCH(QString, content);
        QFETCH(bool, gap);
        QFETCH(double, given);
        QFETCH(double, same);
        BarcodeHrtOptions a = hrt();
        BarcodeHrtOptions b = hrt();
        (gap ? a.textGap : a.guardDescent) = given;
        (gap ? b.textGap : b.guardDescent) = same;
        const QPainterPath pa = BarcodeGenerator::generateVector(content, symbology, 1, a);
        // Two failed calls would return equal empty paths, so success is required before the
        // comparison.
        QVERIFY2(!pa.isEmpty(), qPrintable(BarcodeGenerator::lastError()));
        const QPainterPath pb = BarcodeGenerator::generateVector(content, symbology, 1, b);
        QCOMPARE(pa, pb);
    }

    void textGapMovesTextByModules()
    {
        BarcodeHrtOptions one = hrt();
        BarcodeHrtOptions ten = hrt();
        // The other options object keeps the default gap of 1, so the text must move by 10 - 1 = 9
        // modules.
        ten.textGap = 10;
        const BarcodeMetrics m1 = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, one);
        const BarcodeMetrics m10 = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, ten);
        QVERIFY(m1.valid && m10.valid);
        const double module = m1.vectorWidth / m1.widthModules; // Code 128 has no quiet zones
        QVERIFY(std::abs(m10.textExtraHeight - m1.textExtraHeight - 9 * module) < 1e-3);
        // The gap belongs to the text's share of the height; the bars must not change with it.
        QCOMPARE(m10.geometryHeight, m1.geometryHeight);
    }

    void guardDescentLengthensGuards()
    {
        BarcodeHrtOptions a = hrt();
        BarcodeHrtOptions b = hrt();
        // geometryHeight reaches down to the lowest bar end, here that of the guards, so raising
        // the descent from 0 to 10 must add exactly 10 modules to it.
        a.guardDescent = 0;
        b.guardDescent = 10;
        const BarcodeMetrics ma = BarcodeGenerator::barcodeMetrics("123456789012", kEan13, 1, a);
        const BarcodeMetrics mb = BarcodeGenerator::barcodeMetrics("123456789012", kEan13, 1, b);
        QVERIFY(ma.valid && mb.valid);
        // EAN-13's width holds its quiet zones; Code 128 at the same scale has
        // none, so its width over its modules is the module.
        const BarcodeMetrics plain = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, a);
        QVERIFY(plain.valid);
        const double module = plain.vectorWidth / plain.widthModules;
        QVERIFY(ma.vectorWidth > ma.widthModules * module); // the quiet zones
        QVERIFY(std::abs(mb.geometryHeight - ma.geometryHeight - 10 * module) < 1e-3);
    }

    void dotSizeIsClamped_data()
    {
        // The size is a percentage held to 1..2000; "same" is the bound that the given value must
        // fall back to.
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("same");
        QTest::newRow("0.5 %") << 0.5 << 1.0;
        QTest::newRow("3000 %") << 3000.0 << 2000.0;
    }
    void dotSizeIsClamped()
    {
        QFETCH(double, given);
        QFETCH(double, same);
        const QPainterPath a =
            BarcodeGenerator::generateVector("hello", kDataMatrix, 1, hrt(), true, given);
        QVERIFY2(!a.isEmpty(), qPrintable(BarcodeGenerator::lastError()));
        QCOMPARE(a, BarcodeGenerator::generateVector("hello", kDataMatrix, 1, hrt(), true, same));
        // Also compares with an ordinary size. If the argument had no effect at all, the equality
        // above would hold without any clamping.
        QVERIFY(a != BarcodeGenerator::generateVector("hello", kDataMatrix, 1, hrt(), true, 80));
    }

    void dottyMatrixGivesDiscs()
    {
        // The reference needs the dotty flag as well, otherwise the library would give rectangles
        // and its circle list would be empty.
        const Reference ref(kDataMatrix, "hello", true);
        QVERIFY(ref.v() && ref.v()->circles);
        const QPainterPath path = BarcodeGenerator::generateVector("hello", kDataMatrix, 1, hrt(), true, 80);
        int discs = 0;
        for (auto* c = ref.v()->circles; c; c = c->next) {
            ++discs;
            QVERIFY(path.contains(QPointF(c->x, c->y)));
        }
        // Every library circle was found filled above; equal counts now show that the path holds
        // no further subpaths.
        QCOMPARE(path.toSubpathPolygons().size(), discs);
    }

    void maxiCodeHexagonsAndRings()
    {
        const Reference ref(kMaxiCode, "hello");
        QVERIFY(ref.v() && ref.v()->hexagons);
        const QPainterPath path = BarcodeGenerator::generateVector("hello", kMaxiCode, 1);
        QList<QPointF> centres;
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            // A hexagon is six corners plus the closing point, hence seven points. The mean of the
            // six corners is its centre, so the repeated first corner must be left out.
            if (poly.size() == 7 && poly.first() == poly.last()) {
                QPointF c;
                for (int i = 0; i < 6; ++i)
                    c += poly[i] / 6.0;
                centres << c;
            }
        }
        int hexagons = 0;
        for (auto* h = ref.v()->hexagons; h; h = h->next) {
            ++hexagons;
            bool found = false;
            // Matches by position and not by index, so the order in which the path holds its
            // hexagons does not matter.
            for (const QPointF& c : centres) {
                if (std::abs(c.x() - h->x) < 1e-4 && std::abs(c.y() - h->y) < 1e-4)
                    found = true;
            }
            QVERIFY2(found, qPrintable(QStringLiteral("hexagon at %1,%2").arg(h->x).arg(h->y)));
        }
        // The loop shows that no hexagon is missing, this count that there are none too many.
        QCOMPARE(centres.size(), hexagons);
        int rings = 0;
        for (auto* c = ref.v()->circles; c; c = c->next) {
            if (c->width <= 0)
                continue;
            ++rings;
            // The probe lies half the line width inside the radius: a diameter of 10 and a width
            // of 2 give a point 5 - 1 = 4 to the right of the centre.
            const double r = c->diameter / 2;
            QVERIFY(path.contains(QPointF(c->x + r - c->width / 2, c->y)));
        }
        // Without a ring the loop above would have checked nothing.
        QVERIFY(rings > 0);
        // The bull's-eye centre lies inside the innermost hole.
        QVERIFY(!path.contains(QPointF(ref.v()->circles->x, ref.v()->circles->y)));
    }

    void fontsAreTheRegisteredFamilies()
    {
        const QString normal = BarcodeGenerator::hrtFontFamilyNormal();
        const QString upcean = BarcodeGenerator::hrtFontFamilyUpcEan();
        QVERIFY(normal != QStringLiteral("Courier New"));
        QVERIFY(upcean != QStringLiteral("Courier New"));
        QVERIFY(normal != upcean);
        // Qt silently substitutes another font for a family it does not know, so both names must
        // really be listed in the font database.
        QVERIFY(QFontDatabase::families().contains(normal));
        QVERIFY(QFontDatabase::families().contains(upcean));
    }

    void textUsesFamilyOfSymbology_data()
    {
        // libraryId is the number for Reference and differs from the generator's only for EAN-13.
        // upcean tells which of the two families is expected: symbology 34 takes the UPC/EAN one,
        // 35 the normal one.
        QTest::addColumn<int>("symbology");
        QTest::addColumn<int>("libraryId");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("upcean");
        QTest::newRow("EAN-13") << kEan13 << kEanx << "123456789012" << true;
        QTest::newRow("UPC-A") << 34 << 34 << "12345678901" << true;
        QTest::newRow("Code 128") << kCode128 << kCode128 << "ABC" << false;
        QTest::newRow("UPC-A with check digit") << 35 << 35 << "123456789012" << false;
    }
    void textUsesFamilyOfSymbology()
    {
        QFETCH(int, symbology);
        QFETCH(int, libraryId);
        QFETCH(QString, content);
        QFETCH(bool, upcean);
        const Reference ref(libraryId, content.toUtf8());
        QVERIFY(ref.v() && ref.v()->strings);
        const QPainterPath path = BarcodeGenerator::generateVector(content, symbology, 1);
        // With default options the generator must leave the text where the library puts it, so the
        // box can be compared directly with outlines built from the library's strings.
        const QRectF got = textControlRect(path, ref.rectCount());
        const QString right = upcean ? BarcodeGenerator::hrtFontFamilyUpcEan()
                                     : BarcodeGenerator::hrtFontFamilyNormal();
        // The other family must not match, otherwise the check could not tell the two fonts apart.
        const QString wrong = upcean ? BarcodeGenerator::hrtFontFamilyNormal()
                                     : BarcodeGenerator::hrtFontFamilyUpcEan();
        QVERIFY(rectNear(got, expectedText(ref.v(), right).controlPointRect(), 1e-3));
        QVERIFY(!rectNear(got, expectedText(ref.v(), wrong).controlPointRect(), 1e-3));
    }

    void normalisedPathHasExactSize_data()
    {
        QTest::addColumn<bool>("show");
        QTest::newRow("no text") << false;
        QTest::newRow("with text") << true;
    }
    void normalisedPathHasExactSize()
    {
        QFETCH(bool, show);
        // The target is 40 wide with bars 10 high. Code 128 has no quiet zones, so centring puts
        // the edges at exactly -20 and 20.
        const QPainterPath path = BarcodeGenerator::generateVectorNormalized1D(
            "ABC", kCode128, 1, hrt(show), false, 80, 40, 10, true);
        QVERIFY(!path.isEmpty());
        const QRectF b = path.boundingRect();
        QCOMPARE(b.left(), -20.0);
        QCOMPARE(b.right(), 20.0);
        const QList<QPolygonF> bars = rectanglesOf(path);
        QVERIFY(!bars.isEmpty());
        // The height of 10 applies to the bars alone; text comes on top of it, as the last checks
        // require.
        for (const QPolygonF& bar : bars)
            QVERIFY(std::abs(bar.boundingRect().height() - 10.0) < 1e-9);
        if (show)
            QVERIFY(b.height() > 10.0 + 1e-6);
        else
            QVERIFY(std::abs(b.height() - 10.0) < 1e-9);
    }

    void normalisedWidthIncludesQuietZones()
    {
        // Encoded without text, like the paths below, so that both sides contain nothing but bars.
        const Reference ref(kEanx, "123456789012", false, false);
        const QRectF g = ref.geometry();
        // The whole symbol's width, quiet zones included. It is this width that is scaled to 40,
        // not the width of the bars.
        const double W = ref.v()->width;
        const QPainterPath centred = BarcodeGenerator::generateVectorNormalized1D(
            "123456789012", kEan13, 1, hrt(false), false, 80, 40, 10, true);
        QVERIFY(!centred.isEmpty());
        const QRectF b = centred.boundingRect();
        // The bars start after the scaled left quiet zone. If W were 200 and the first bar stood
        // at 20, the left edge would be -20 + 20 * 40 / 200 = -16.
        QVERIFY(std::abs(b.left() - (-20 + g.left() * 40 / W)) < 1e-6);
        QVERIFY(std::abs(b.width() - g.width() * 40 / W) < 1e-6);
        QVERIFY(std::abs(b.height() - 10) < 1e-9);
        // Without the flag the path is centred on its own box.
        const QRectF own = BarcodeGenerator::generateVectorNormalized1D(
            "123456789012", kEan13, 1, hrt(false), false, 80, 40, 10, false).boundingRect();
        QVERIFY(std::abs(own.center().x()) < 1e-9);
        QVERIFY(std::abs(own.center().y()) < 1e-9);
    }

    void normalisedTextKeepsProportionToWidth()
    {
        // Total height less the bars leaves what the text and its gap add. It must be the same for
        // bars of 10 and 30, because the text scales with the width and must not stretch with the
        // bar height.
        const auto textHeight = [](double barHeight) {
            const QPainterPath with = BarcodeGenerator::generateVectorNormalized1D(
                "ABC", kCode128, 1, hrt(true), false, 80, 40, barHeight, false);
            return with.boundingRect().height() - barHeight;
        };
        QVERIFY(std::abs(textHeight(10) - textHeight(30)) < 1e-6);
    }

    void normalisedRefusesBadTargets_data()
    {
        // Each row spoils one of the two sizes and keeps the other valid, so neither check can
        // hide behind the other.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("zero width") << 0.0 << 10.0;
        QTest::newRow("negative height") << 40.0 << -1.0;
        QTest::newRow("NaN width") << kNaN << 10.0;
        QTest::newRow("infinite height") << 40.0 << kInf;
    }
    void normalisedRefusesBadTargets()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QVERIFY(BarcodeGenerator::generateVectorNormalized1D("ABC", kCode128, 1, hrt(), false, 80,
                                                             width, height, false)
                    .isEmpty());
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("目标物理尺寸无效"));
    }

    void rasterSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("expected");
        // A QR code is square: every rule below keeps that.
        QTest::newRow("default") << 0 << 0 << 0.0 << QSize(512, 512);
        QTest::newRow("width only") << 300 << 0 << 0.0 << QSize(300, 300);
        QTest::newRow("height only") << 0 << 90 << 0.0 << QSize(90, 90);
        // 184 * 0.6 = 110.4, rounded to 110; the width of 284 leaves room for that.
        QTest::newRow("height factor") << 284 << 184 << 0.6 << QSize(110, 110);
        // 184 * 0.9 = 165.6 would be wider than the 100 allowed, so the width decides.
        QTest::newRow("factor bounded by width") << 100 << 184 << 0.9 << QSize(100, 100);
        // Without a factor the symbol is fitted into the box, and a square one takes the shorter
        // side.
        QTest::newRow("fit height-bound") << 300 << 200 << 0.0 << QSize(200, 200);
    }
    void rasterSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, factor);
        QFETCH(QSize, expected);
        const QImage img = BarcodeGenerator::generate("hello", kQr, 1, width, height, hrt(), factor);
        QCOMPARE(img.size(), expected);
        QCOMPARE(img.format(), QImage::Format_ARGB32);
    }

    void rasterOfWideSymbolFollowsAspect()
    {
        const BarcodeMetrics m = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, hrt());
        QVERIFY(m.aspect > 1.0);
        QImage img = BarcodeGenerator::generate("ABC", kCode128, 1, 0, 0);
        // With no size given the width is 512 and the height follows from the aspect that the
        // metrics report: an aspect of 2 would give 256 rows.
        QCOMPARE(img.size(), QSize(512, int(std::lround(512 / m.aspect))));
        img = BarcodeGenerator::generate("ABC", kCode128, 1, 300, 0);
        QCOMPARE(img.size(), QSize(300, int(std::lround(300 / m.aspect))));
        // Start bar at the left edge, white background.
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));
    }

    void rasterIsCapped_data()
    {
        // Only one side is given and the other is derived from it, so the limit has to hold for
        // either. Too large a request gives a null image and is not scaled down.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("width") << 20000 << 0;
        QTest::newRow("height") << 0 << 20000;
    }
    void rasterIsCapped()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(BarcodeGenerator::generate("hello", kQr, 1, width, height).isNull());
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("条码尺寸超过上限"));
    }

    void raster1DSize()
    {
        // The width is the bar rows times the aspect: 100 * 200 = 20000, beyond the limit.
        QImage img = BarcodeGenerator::generate1D("ABC", kCode128, 1, 100, 200, hrt(), false, 80, 0);
        QVERIFY(img.isNull());
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("条码尺寸超过上限"));
        // 100 * 2 gives 200 columns. The text adds 25.5 to the 100 bar rows, and 125.5 becomes
        // 126, so the part row is not lost.
        img = BarcodeGenerator::generate1D("ABC", kCode128, 1, 100, 2, hrt(), false, 80, 25.5);
        QCOMPARE(img.size(), QSize(200, 126));
        // The start bar fills exactly the bar rows.
        QCOMPARE(img.pixelColor(1, 0), QColor(Qt::black));
        QCOMPARE(img.pixelColor(1, 99), QColor(Qt::black));
        // The bar rows are 0 to 99, so row 100 is the first one below them.
        QCOMPARE(img.pixelColor(1, 100), QColor(Qt::white));
    }

    void raster1DRefusesBadArguments_data()
    {
        // One argument is bad in each row. A text value of 0 is allowed: raster1DSize passes it
        // and gets the size limit's message, not this one.
        QTest::addColumn<int>("bars");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("text");
        QTest::newRow("no bar rows") << 0 << 2.0 << 0.0;
        QTest::newRow("NaN aspect") << 100 << kNaN << 0.0;
        QTest::newRow("zero aspect") << 100 << 0.0 << 0.0;
        QTest::newRow("negative text") << 100 << 2.0 << -1.0;
        QTest::newRow("infinite text") << 100 << 2.0 << kInf;
    }
    void raster1DRefusesBadArguments()
    {
        QFETCH(int, bars);
        QFETCH(double, aspect);
        QFETCH(double, text);
        QVERIFY(BarcodeGenerator::generate1D("ABC", kCode128, 1, bars, aspect, hrt(), false, 80, text)
                    .isNull());
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("条区像素或目标宽高比无效"));
    }

    void metricsOfNothing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("symbology");
        QTest::newRow("empty content") << QString() << kCode128;
        QTest::newRow("symbology 0") << "ABC" << 0;
    }
    void metricsOfNothing()
    {
        QFETCH(QString, content);
        QFETCH(int, symbology);
        BarcodeGenerator::generateVector({}, kQr, 1); // leaves an error behind
        const BarcodeMetrics m = BarcodeGenerator::barcodeMetrics(content, symbology, 1);
        QVERIFY(!m.valid);
        // An invalid result still carries an aspect of 1, so dividing by it stays harmless.
        QCOMPARE(m.aspect, 1.0);
        QCOMPARE(m.widthModules, 0);
        QCOMPARE(m.heightModules, 0);
        QCOMPARE(m.vectorWidth, 0.0);
        QCOMPARE(m.geometryHeight, 0.0);
        QCOMPARE(m.textExtraHeight, 0.0);
        // Metrics must leave the last error alone. The row with symbology 0 proves it: its content
        // is not empty, yet the message planted above is still there.
        QCOMPARE(BarcodeGenerator::lastError(), QStringLiteral("输入内容为空"));
    }

    void metricsOfCode128()
    {
        const Reference ref(kCode128, "ABC");
        const BarcodeMetrics with = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, hrt(true));
        QVERIFY(with.valid);
        // Code 128 takes 11 modules for the start, each of the three characters and the check, and
        // 13 for the stop: 5 * 11 + 13 = 68.
        QCOMPARE(with.widthModules, 68);
        QCOMPARE(with.vectorWidth, double(ref.v()->width));
        // The aspect uses the full height with text, whereas geometryHeight below covers the bars
        // alone.
        QVERIFY(std::abs(with.aspect - double(ref.v()->width) / ref.v()->height) < 1e-9);
        QCOMPARE(with.geometryHeight, ref.geometry().height());
        QVERIFY(with.textExtraHeight > 0);
        const BarcodeMetrics without = BarcodeGenerator::barcodeMetrics("ABC", kCode128, 1, hrt(false));
        QCOMPARE(without.textExtraHeight, 0.0);
    }
};

// Creates the application object that the font classes need before running the slots. The moc file
// is included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBarcodeGenerator)
#include "tst_barcodegenerator.moc"
