/*
 * Tests MarkText from its defaults through layout, fallback outline, font lookup, barcode link and
 * length cap to cloning and conversion into a shape. Geometry is built on demand: a setter marks
 * it stale and localPath() lays the text out, which also fills charCaches(), so tests call
 * localPath() before they look at the characters. geometryVersion() serves as the witness that a
 * setter changed nothing. initTestCase() installs the content reader that linked texts use. Fonts
 * come from the helpers in TextTest, and layout works only on the GUI thread.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "objects/textbarcodelink.h"
#include "texttesthelpers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace TextTest;

namespace {

// Refused by comparisons such as value > 0 as well as value < 0, so setters need to handle it on
// its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Barcodes of the tests: TestObjects of the barcode type whose content is
// their name.
bool testBarcodeContent(const MarkObject& object, QString* content)
{
    *content = object.name();
    // Succeeds for whatever object it is given. The empty text expected for a link to a shape must
    // therefore come from the link and not from this reader.
    return true;
}

// A plain box used as fallback outline: its bounds are exact, so a test can tell it from laid-out
// text by the bounding rectangle alone.
QPainterPath square(double side)
{
    QPainterPath p;
    p.addRect(0, 0, side, side);
    return p;
}

// Runs f on a thread of its own and waits for it.
template <typename F>
void offGuiThread(F f)
{
    std::unique_ptr<QThread> thread(QThread::create(f));
    thread->start();
    // Waits at most 30 seconds. Until f has ended, locals that it captured by reference are in use
    // on the other thread.
    QVERIFY(thread->wait(30000));
}

} // namespace

// Texts are local to their slot; the data directory and the reader installed in TextBarcodeLink
// are shared by the whole run. Rows of the _data slots often carry just a name, and the slot maps
// that name to the call under test, with the last name handled by a plain else in some of them.
class TestMarkText : public QObject
{
    Q_OBJECT
private:
    // Deleted together with this object, so TARVEX_DATA_DIR stays valid for as long as the tests
    // run.
    QTemporaryDir m_data;

private slots:
    // Runs before the other slots, and a failure here skips them. The font check comes first in
    // importance: without the DejaVu family the layout tests would measure some substitute font.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("TARVEX_DATA_DIR", m_data.path().toUtf8());
        QVERIFY(!dejaVuFamily().isEmpty());
        // Installed once for the whole run and not taken back, since the reader belongs to the
        // class and not to one text.
        TextBarcodeLink::setContentReader(testBarcodeContent);
    }

    void newTextHasTheDefaults()
    {
        MarkText t;
        QCOMPARE(t.type(), MarkObjectType::Text);
        QCOMPARE(t.fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(t.fontSpec().font.family(), QStringLiteral("Arial"));
        QCOMPARE(t.fontSpec().font.pixelSize(), 20);
        QCOMPARE(t.layoutMode(), MarkText::Horizontal);
        QCOMPARE(t.charSpacingMode(), MarkText::Advance);
        QCOMPARE(t.textAlign(), 1);
        QCOMPARE(t.charSpacing(), 0.0);
        QCOMPARE(t.charAngle(), 0.0);
        QCOMPARE(t.charAngleAspect(), 1.0);
        QCOMPARE(t.lineSpacing(), 2.0);
        QCOMPARE(t.arcDiameter(), 100.0);
        QCOMPARE(t.arcBaseAngle(), 90.0);
        QCOMPARE(t.arcTotalAngle(), 90.0);
        QVERIFY(!t.arcLimitAngle());
        QVERIFY(t.strictBaselineAlign());
        QVERIFY(t.bitmapFill());
        QVERIFY(!t.isBitmap());
        // -1 stands for "not set". strokeMetricsStoreUnsetForBadValues() expects the same number
        // for refused input.
        QCOMPARE(t.nuvCharWidth(), -1.0);
        QCOMPARE(t.nuvHeight(), -1.0);
        QCOMPARE(t.dotSpacingH(), MarkText::kDefaultDotSpacing);
        QCOMPARE(t.dotSpacingV(), MarkText::kDefaultDotSpacing);
        QCOMPARE(t.longSideMM(), 20.0);
        QCOMPARE(t.sourceLongSidePx(), 512);
        // Id 0 means that the text is not linked to a barcode and shows its own text.
        QCOMPARE(t.sourceBarcodeId(), quint64(0));
        QVERIFY(t.numberingConfig() == NumberingConfig());
        // A new text has no characters, so there is nothing to draw.
        QVERIFY(t.localPath().isEmpty());
    }

    // Three groups of calls must leave the geometry alone: those that repeat the current value,
    // those with a value that is refused, such as pixel size 0 or NaN spacing, and those with a
    // value the current layout does not use, such as the arc diameter of a horizontal text.
    void refusedOrUnchangedValuesRebuildNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("same text") << "text";
        QTest::newRow("pixel size 0") << "px0";
        QTest::newRow("same pixel size") << "pxSame";
        QTest::newRow("NaN spacing") << "nanSpacing";
        QTest::newRow("aspect 0") << "aspect0";
        QTest::newRow("same metrics") << "metrics";
        QTest::newRow("arc diameter while horizontal") << "arcDiameter";
        QTest::newRow("per-character fill") << "perChar";
        QTest::newRow("same scale") << "scale";
        QTest::newRow("clear an absent fallback") << "clearFallback";
        QTest::newRow("same numbering") << "numbering";
    }
    void refusedOrUnchangedValuesRebuildNothing()
    {
        QFETCH(QString, what);
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        // Set before the version is read, so that the "metrics" row repeats a value already held.
        t.setNuvMetrics(2, 3);
        // Taken after the setup calls, which may raise the version themselves. Only the one call
        // below is measured.
        const quint64 revision = t.geometryVersion();
        if (what == QLatin1String("text"))
            t.setText(QStringLiteral("A"));
        else if (what == QLatin1String("px0"))
            t.setFontPixelSize(0);
        else if (what == QLatin1String("pxSame"))
            t.setFontPixelSize(20);
        else if (what == QLatin1String("nanSpacing"))
            t.setCharSpacing(kNaN);
        else if (what == QLatin1String("aspect0"))
            t.setCharAngleAspect(0);
        else if (what == QLatin1String("metrics"))
            t.setNuvMetrics(2, 3);
        else if (what == QLatin1String("arcDiameter"))
            t.setArcDiameter(50);
        else if (what == QLatin1String("perChar"))
            t.setPerCharFill(true);
        else if (what == QLatin1String("scale"))
            t.setScale(QPointF(1, 1));
        else if (what == QLatin1String("clearFallback"))
            t.clearFallbackPath();
        else if (what == QLatin1String("numbering"))
            t.setNumberingConfig(NumberingConfig());
        QCOMPARE(t.geometryVersion(), revision);
    }

    // Width and height are judged separately: the NaN width becomes -1 while the height 5 is
    // stored. The second call then replaces that 5 with -1, so a bad value clears the old one and
    // does not keep it.
    void strokeMetricsStoreUnsetForBadValues()
    {
        MarkText t;
        t.setNuvMetrics(kNaN, 5);
        QCOMPARE(t.nuvCharWidth(), -1.0);
        QCOMPARE(t.nuvHeight(), 5.0);
        t.setNuvMetrics(2, -3);
        QCOMPARE(t.nuvHeight(), -1.0);
    }

    void arcDiameterIsStoredWhileHorizontalAndUsedOnTheArc()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        t.setArcDiameter(50);
        QCOMPARE(t.arcDiameter(), 50.0);
        t.setLayoutMode(MarkText::Arc);
        // Called for its side effect: it lays the text out and fills charCaches(), which the next
        // line reads.
        t.localPath();
        const QPointF anchor = t.charCaches().at(0).center;
        // The diameter of 50 puts the character's anchor 50 / 2 = 25 away from the arc centre,
        // which is the local zero.
        QVERIFY(std::abs(std::hypot(anchor.x(), anchor.y()) - 25.0) < 1e-9);
    }

    // Scaling by 2 divides the stored diameter of an arc by 2, from the default 100 to 50, so the
    // drawn circle stays 50 * 2 = 100 wide. A horizontal text keeps 100, because its diameter
    // isn't in use.
    void scalingAnArcTextKeepsItsWorldDiameter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("diameter");
        QTest::newRow("arc") << int(MarkText::Arc) << 50.0;
        QTest::newRow("horizontal") << int(MarkText::Horizontal) << 100.0;
    }
    void scalingAnArcTextKeepsItsWorldDiameter()
    {
        QFETCH(int, mode);
        QFETCH(double, diameter);
        MarkText t;
        // The mode must be set before the scale, as the diameter is adjusted only while the text
        // is on an arc.
        t.setLayoutMode(MarkText::LayoutMode(mode));
        t.setScale(QPointF(2, 2));
        QCOMPARE(t.arcDiameter(), diameter);
    }

    void controlPointIsTheArcCentre()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        // A horizontal text has no control points, and the call that moves point 0 below is
        // ignored.
        QVERIFY(t.controlPoints().isEmpty());
        t.setControlPoint(0, QPointF(3, 4));
        QCOMPARE(t.position(), QPointF(0, 0));

        t.setLayoutMode(MarkText::Arc);
        QCOMPARE(t.controlPoints(), QList<QPointF>{QPointF(0, 0)});
        QCOMPARE(t.controlPointCursor(0), Qt::SizeAllCursor);
        // There is one point, so index 1 is out of range and must not move the text.
        t.setControlPoint(1, QPointF(3, 4));
        QCOMPARE(t.position(), QPointF(0, 0));
        t.setPosition(QPointF(10, 10));
        t.setRotation(90);
        // Switched off so that the two scale factors can differ.
        t.setKeepAspect(false);
        t.setScale(QPointF(2, 1));
        // The drag offset (3, 4) goes through rotation and scale: (-4, 6).
        t.setControlPoint(0, QPointF(3, 4));
        // Scale (2, 1) turns (3, 4) into (6, 4), and the rotation by 90 degrees turns that into
        // (-4, 6). Added to the old position (10, 10) this gives (6, 16).
        QVERIFY(std::abs(t.position().x() - 6.0) < 1e-9);
        QVERIFY(std::abs(t.position().y() - 16.0) < 1e-9);
    }

    // setText() with the same text leaves the fallback alone, but setTextAndFont() clears it even
    // if the text has not changed.
    void newTextOrFontClearsTheFallbackOutline_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("same text") << "sameText" << false;
        QTest::newRow("other text") << "otherText" << true;
        QTest::newRow("other font") << "font" << true;
        QTest::newRow("text and font") << "textAndFont" << true;
        QTest::newRow("text and font, same text") << "textAndFontSame" << true;
    }
    void newTextOrFontClearsTheFallbackOutline()
    {
        QFETCH(QString, edit);
        QFETCH(bool, cleared);
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        t.setFallbackPath(square(7), true);
        // Confirms that the box is in use before the edit, so that the comparison after it means
        // something.
        QCOMPARE(t.localPath().boundingRect(), QRectF(0, 0, 7, 7));
        if (edit == QLatin1String("sameText"))
            t.setText(QStringLiteral("A"));
        else if (edit == QLatin1String("otherText"))
            t.setText(QStringLiteral("B"));
        else if (edit == QLatin1String("font"))
            t.setFontSpec(dejaVuSpec(30));
        else if (edit == QLatin1String("textAndFont"))
            t.setTextAndFont(QStringLiteral("B"), dejaVu(30));
        else
            t.setTextAndFont(QStringLiteral("A"), dejaVu(20));
        QCOMPARE(t.fallbackPath().isEmpty(), cleared);
        QCOMPARE(t.isFallbackInUse(), !cleared);
        // The box of exactly 7 by 7 serves as the mark of the fallback: laid-out text would have
        // other bounds.
        QCOMPARE(t.localPath().boundingRect() == QRectF(0, 0, 7, 7), !cleared);
    }

    // The fallback stands in when it is marked active or when the font can't be rendered. An
    // inactive one behind a working font stays unused.
    void fallbackReplacesTheLayoutWhenActiveOrWhenTheFontCannotRender_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("renderable");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("active") << true << true << true;
        QTest::newRow("inactive, font renders") << false << true << false;
        QTest::newRow("inactive, font missing") << false << false << true;
    }
    void fallbackReplacesTheLayoutWhenActiveOrWhenTheFontCannotRender()
    {
        QFETCH(bool, active);
        QFETCH(bool, renderable);
        QFETCH(bool, inUse);
        MarkText t;
        t.setText(QStringLiteral("A"));
        // A made-up family that no installed font should match, so rendering it would need a
        // substitute.
        QFont font(renderable ? dejaVuFamily() : QStringLiteral("NoSuchFamilyQz"));
        font.setPixelSize(20);
        t.setFontSpec(FontSpec::makeSystem(font));
        t.setFallbackPath(square(7), active);
        QCOMPARE(t.fallbackActive(), active);
        // fallbackUsable() is false for a stored outline that isn't needed, so it answers more
        // than whether an outline exists.
        QCOMPARE(t.fallbackUsable(), inUse);
        QCOMPARE(t.isFallbackInUse(), inUse);
        QCOMPARE(t.localPath().boundingRect() == QRectF(0, 0, 7, 7), inUse);
        QCOMPARE(t.localBounds() == QRectF(0, 0, 7, 7), inUse);
    }

    void emptyFallbackIsNeverActive()
    {
        MarkText t;
        // The active flag is refused together with the empty path. Otherwise the text would count
        // as replaced by nothing and vanish.
        t.setFallbackPath(QPainterPath(), true);
        QVERIFY(!t.fallbackActive());
        QVERIFY(!t.fallbackUsable());
    }

    // A family that Qt would quietly replace counts as unavailable, and so does a blank name,
    // since the result would not be the font that was asked for.
    void fontRenderAvailability_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("available");
        QTest::newRow("registered family") << "dejavu" << true;
        QTest::newRow("substituted family") << "substituted" << false;
        QTest::newRow("blank family") << "blank" << false;
        QTest::newRow("shx present") << "shx" << true;
        QTest::newRow("shx missing") << "shxMissing" << false;
        QTest::newRow("stroke font present") << "nuv" << true;
        QTest::newRow("stroke font missing") << "nuvMissing" << false;
    }
    void fontRenderAvailability()
    {
        QFETCH(QString, what);
        QFETCH(bool, available);
        FontSpec spec;
        if (what == QLatin1String("dejavu")) {
            spec = dejaVuSpec(20);
        } else if (what == QLatin1String("substituted")) {
            spec = FontSpec::makeSystem(QFont(QStringLiteral("NoSuchFamilyQz")));
        } else if (what == QLatin1String("blank")) {
            spec = FontSpec::makeSystem(QFont(QStringLiteral("  ")));
        } else if (what == QLatin1String("shx")) {
            // A font made for the test with a single glyph, for code 0x41, the letter A. One glyph
            // is enough to count as available.
            spec = shxFont(QStringLiteral("avail.shx"), {{0x41, QByteArray::fromHex("848000")}}, 8, 2, 20);
        } else if (what == QLatin1String("shxMissing")) {
            // Names a library font that this test has not created.
            spec = librarySpec(FontSpec::kShx, QStringLiteral("gone.shx"), 20);
        } else if (what == QLatin1String("nuv")) {
            spec = strokeFont(QStringLiteral("avail.stf"), {box('A', 1)}, 20);
        } else {
            spec = librarySpec(FontSpec::kNuv, QStringLiteral("gone.stf"), 20);
        }
        QCOMPARE(MarkText::fontRenderAvailable(spec), available);
    }

    void pixelSizeForCapHeight_data()
    {
        QTest::addColumn<double>("mm");
        QTest::newRow("7 mm") << 7.0;
        QTest::newRow("2.5 mm") << 2.5;
        QTest::newRow("40 mm") << 40.0;
    }
    // Sized by the marked outline of "H", which the cap height reported for
    // the chosen size matches.
    void pixelSizeForCapHeight()
    {
        QFETCH(double, mm);
        QFont probe(dejaVuFamily());
        probe.setPixelSize(100);
        const double cap = TextTest::markedCapHeight(probe);
        // Guards the division below: without a measurable H the expected size would be
        // meaningless.
        QVERIFY(cap > 1);
        const int px = MarkText::pixelSizeForCapHeightMM(mm, dejaVuFamily());
        // Cap height grows in proportion to the pixel size, so the 100 px probe gives the size
        // directly. If H were 70 high at 100 px, 7 mm would need 7 * 100 / 70 = 10 px. The result
        // is rounded to the nearest whole pixel.
        QCOMPARE(px, int(std::lround(mm * 100 / cap)));
        const QFont chosen = dejaVu(px);
        QVERIFY2(TextTest::sameCapHeight(MarkText::capHeightOf(chosen), TextTest::markedCapHeight(chosen)),
                 qPrintable(QString::number(MarkText::capHeightOf(chosen))));
    }

    // The cap height is read off the outline the layout draws, below the
    // outline size and above it, for any weight.
    void capHeightIsTheMarkedOne_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("10 px") << 10 << false;
        QTest::newRow("7 px") << 7 << false;
        QTest::newRow("33 px") << 33 << false;
        QTest::newRow("10 px bold") << 10 << true;
        QTest::newRow("300 px") << 300 << false;
    }
    void capHeightIsTheMarkedOne()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFont font = dejaVu(pixelSize);
        font.setBold(bold);
        const double cap = MarkText::capHeightOf(font);
        // The tolerance lies in sameCapHeight(). On failure the message shows both heights, which
        // the plain condition would hide.
        QVERIFY2(TextTest::sameCapHeight(cap, TextTest::markedCapHeight(font)),
                 qPrintable(QStringLiteral("%1 against %2").arg(cap).arg(TextTest::markedCapHeight(font))));
    }

    void pixelSizeForNoCapHeightIsOne_data()
    {
        QTest::addColumn<double>("mm");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -3.0;
        QTest::newRow("NaN") << kNaN;
        QTest::newRow("tiny") << 1e-9;
    }
    // Pixel size 1 is the lower limit. Zero, negative and NaN heights go straight to it, and 1e-9
    // mm would round to 0 and is raised to 1.
    void pixelSizeForNoCapHeightIsOne()
    {
        QFETCH(double, mm);
        QCOMPARE(MarkText::pixelSizeForCapHeightMM(mm, dejaVuFamily()), 1);
    }

    void linkedTextShowsTheBarcodeContent()
    {
        MarkDocument doc;
        auto barcode = std::make_unique<TestObject>(MarkObjectType::Barcode);
        // The name serves as the content, because testBarcodeContent() returns the object's name.
        barcode->setName(QStringLiteral("4006381333931"));
        const quint64 barcodeId = doc.addObject(std::move(barcode));
        auto shape = std::make_unique<TestObject>(MarkObjectType::Shape);
        shape->setName(QStringLiteral("not a barcode"));
        const quint64 shapeId = doc.addObject(std::move(shape));
        auto owned = std::make_unique<MarkText>();
        // The document takes over ownership below, so a plain pointer is kept to go on working
        // with the text. It stays valid as long as the document holds the object.
        MarkText* t = owned.get();
        t->setFontSpec(dejaVuSpec(20));
        t->setText(QStringLiteral("own"));
        doc.addObject(std::move(owned));

        t->setSourceBarcodeId(barcodeId);
        QCOMPARE(t->text(), QStringLiteral("4006381333931"));
        QVERIFY(!t->localPath().isEmpty());
        // While the link is set, new text is ignored and the own text is kept for the time after
        // the link.
        t->setText(QStringLiteral("ignored"));
        QCOMPARE(t->ownText(), QStringLiteral("own"));

        // The link accepts the id of a shape but yields an empty text, because the target is not a
        // barcode.
        t->setSourceBarcodeId(shapeId);
        QCOMPARE(t->text(), QString());
        t->setSourceBarcodeId(barcodeId);
        doc.removeObject(barcodeId);
        // The text still holds the id of the removed barcode. The refresh drops the content
        // derived from it, and the outline becomes empty as well.
        t->refreshDerivedContent();
        QCOMPARE(t->text(), QString());
        QVERIFY(t->localPath().isEmpty());
        t->warmUpForBuild(); // ends at once for a dangling link

        // Taking the link away brings back the text set before it, untouched by the call that was
        // ignored.
        t->setSourceBarcodeId(0);
        QCOMPARE(t->text(), QStringLiteral("own"));
    }

    void overlongTextIsCutAtTheCap_data()
    {
        QTest::addColumn<bool>("viaTextAndFont");
        QTest::newRow("setText") << false;
        QTest::newRow("setTextAndFont") << true;
    }
    void overlongTextIsCutAtTheCap()
    {
        QFETCH(bool, viaTextAndFont);
        // Anchored to the start of the message, with the brackets escaped because they are special
        // in a regular expression.
        const QRegularExpression warning(QStringLiteral("^\\[MarkText\\] 文本过长，已截断"));
        MarkText t;
        const QString longText(MarkText::kMaxTextLength + 100, QLatin1Char('7'));
        QTest::ignoreMessage(QtWarningMsg, warning);
        if (viaTextAndFont)
            t.setTextAndFont(longText, dejaVu(20));
        else
            t.setText(longText);
        QCOMPARE(t.ownText().size(), qsizetype(MarkText::kMaxTextLength));

        // A surrogate pair across the cap is dropped whole.
        QString pair = QString(MarkText::kMaxTextLength - 1, QLatin1Char('a'));
        // This character takes two UTF-16 units, so the string is cap - 1 + 2 = cap + 1 long. A
        // cut at the cap would keep half of the pair, so the result has to end one unit earlier,
        // at cap - 1.
        pair += QString::fromUcs4(U"\U0001F600");
        // Registered again, since one call to ignoreMessage() covers one message.
        QTest::ignoreMessage(QtWarningMsg, warning);
        t.setText(pair);
        QCOMPARE(t.ownText().size(), qsizetype(MarkText::kMaxTextLength - 1));

        // A text of exactly the cap passes whole: the limit is inclusive.
        const QString exact(MarkText::kMaxTextLength, QLatin1Char('b'));
        t.setText(exact);
        QCOMPARE(t.ownText(), exact);
    }

    void geometryOffTheGuiThreadIsEmptyAndStaysStale()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("A"));
        // Fills made per character go through a path of their own, so they need the thread check
        // as well as the outline does.
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 0.5;
        t.setFillParams(0, p);
        QTest::ignoreMessage(QtWarningMsg, "[MarkText] rebuildPath 在非 GUI 线程调用");
        QTest::ignoreMessage(QtWarningMsg, "[MarkText] buildTextPath 在非 GUI 线程调用，返回空路径。");
        // The thread only records what it saw in these flags. The checks follow on the test's own
        // thread once the other one has ended.
        bool pathEmpty = false;
        bool fillEmpty = false;
        offGuiThread([&] {
            pathEmpty = t.localPath().isEmpty();
            fillEmpty = t.localFillPath(0).isEmpty();
            t.buildTextPath();
        });
        QVERIFY(pathEmpty);
        QVERIFY(fillEmpty);
        // The empty results must not have been stored as finished geometry: the same object,
        // unchanged, has to produce its outline and fill here.
        QVERIFY(!t.localPath().isEmpty());
        QVERIFY(!t.localFillPath(0).isEmpty());
    }

    void cloneCopiesEveryMemberButNoCache()
    {
        MarkText t;
        // The values below differ from the defaults listed in newTextHasTheDefaults(), so a member
        // that clone() forgets shows up as a default in the copy. A new member of MarkText needs a
        // line here and a comparison further down.
        t.setId(42);
        t.setFontSpec(dejaVuSpec(24));
        t.setText(QStringLiteral("AB\nC"));
        t.setLayoutMode(MarkText::Vertical);
        t.setCharSpacingMode(MarkText::Bounds);
        t.setCharSpacing(0.5);
        t.setCharAngle(10);
        t.setCharAngleAspect(0.8);
        t.setLineSpacing(3);
        t.setTextAlign(2);
        t.setPerCharFill(true);
        t.setArcDiameter(80);
        t.setArcBaseAngle(45);
        t.setArcLimitAngle(true);
        t.setArcTotalAngle(120);
        t.setNuvMetrics(1.5, 2.5);
        // Stored but inactive, so localPath() still returns the laid-out text and not the box.
        t.setFallbackPath(square(3), false);
        t.setDotSpacingH(0.05);
        t.setDotSpacingV(0.06);
        t.setBidirectional(true);
        t.setVerticalScan(true);
        t.setScanOptimize(true);
        t.setLongSideMM(33);
        t.setSourceLongSidePx(700);
        t.setBitmapFill(false);
        t.setStrictBaselineAlign(false);
        NumberingConfig n;
        n.enabled = true;
        n.prefix = QStringLiteral("SN");
        n.currentValue = 17;
        t.setNumberingConfig(n);
        // Also fills the caches of the source. Only then does an empty cache in the copy prove
        // that caches are left out.
        const QPainterPath original = t.localPath();

        const std::unique_ptr<MarkObject> copy = t.clone();
        const auto* c = dynamic_cast<const MarkText*>(copy.get());
        QVERIFY(c);
        QCOMPARE(c->id(), quint64(42));
        QCOMPARE(c->type(), MarkObjectType::Text);
        QCOMPARE(c->ownText(), t.ownText());
        QVERIFY(c->fontSpec() == t.fontSpec());
        QCOMPARE(c->layoutMode(), t.layoutMode());
        QCOMPARE(c->charSpacingMode(), t.charSpacingMode());
        QCOMPARE(c->charSpacing(), t.charSpacing());
        QCOMPARE(c->charAngle(), t.charAngle());
        QCOMPARE(c->charAngleAspect(), t.charAngleAspect());
        QCOMPARE(c->lineSpacing(), t.lineSpacing());
        QCOMPARE(c->textAlign(), t.textAlign());
        QCOMPARE(c->perCharFill(), t.perCharFill());
        QCOMPARE(c->arcDiameter(), t.arcDiameter());
        QCOMPARE(c->arcBaseAngle(), t.arcBaseAngle());
        QCOMPARE(c->arcLimitAngle(), t.arcLimitAngle());
        QCOMPARE(c->arcTotalAngle(), t.arcTotalAngle());
        QCOMPARE(c->nuvCharWidth(), t.nuvCharWidth());
        QCOMPARE(c->nuvHeight(), t.nuvHeight());
        QCOMPARE(c->fallbackPath(), t.fallbackPath());
        QCOMPARE(c->fallbackActive(), t.fallbackActive());
        QCOMPARE(c->dotSpacingH(), t.dotSpacingH());
        QCOMPARE(c->dotSpacingV(), t.dotSpacingV());
        QCOMPARE(c->bidirectional(), true);
        QCOMPARE(c->verticalScan(), true);
        QCOMPARE(c->scanOptimize(), true);
        QCOMPARE(c->longSideMM(), 33.0);
        QCOMPARE(c->sourceLongSidePx(), 700);
        QCOMPARE(c->bitmapFill(), false);
        QCOMPARE(c->strictBaselineAlign(), false);
        QVERIFY(c->numberingConfig() == n);
        // Has to come before localPath() on the next line, which lays the copy out and fills this
        // cache.
        QVERIFY(c->charCaches().isEmpty());
        // The copy has to build the same outline by itself from the members it was given.
        QCOMPARE(c->localPath(), original);
    }

    // The outline repeat count is reduced to 1 if there was one at all. A count of 0, an outline
    // that isn't marked, stays 0.
    void editableShapeKeepsIdentityAndFills_data()
    {
        QTest::addColumn<int>("outlineRepeat");
        QTest::addColumn<int>("expectedRepeat");
        QTest::newRow("count 3 gives 1") << 3 << 1;
        QTest::newRow("count 0 gives 0") << 0 << 0;
    }
    void editableShapeKeepsIdentityAndFills()
    {
        QFETCH(int, outlineRepeat);
        QFETCH(int, expectedRepeat);
        MarkText t;
        t.setId(7);
        t.setFontSpec(dejaVuSpec(10));
        t.setText(QStringLiteral("O"));
        t.setPosition({3, 4});
        t.setOutlineRepeatCount(outlineRepeat);
        t.setFillFirst(true);
        FillParams fill;
        fill.type = FillParams::Parallel;
        fill.spacing = 0.2;
        // Uses fill slot 1 and not 0, so a conversion that copies only the first slot would fail.
        t.setFillParams(1, fill);

        const std::unique_ptr<MarkObject> converted = t.toEditableShape();
        QVERIFY(converted);
        QCOMPARE(converted->type(), MarkObjectType::Shape);
        QCOMPARE(converted->id(), quint64(7));
        QCOMPARE(converted->position(), QPointF(3, 4));
        QCOMPARE(converted->outlineRepeatCount(), expectedRepeat);
        QVERIFY(converted->fillFirst());
        QVERIFY(converted->fillParams(1) == fill);
        // The curves of the glyph are flattened: no curve element survives.
        const QPainterPath& outline = converted->localPath();
        QVERIFY(!outline.isEmpty());
        for (int i = 0; i < outline.elementCount(); ++i)
            QVERIFY(outline.elementAt(i).type != QPainterPath::CurveToElement);
        // Flattening replaces curves by short lines that can fall slightly inside them, so the
        // width may differ by up to 0.05.
        QVERIFY(std::abs(outline.boundingRect().width() - t.localPath().boundingRect().width()) < 0.05);
    }

    // A bitmap text returns a null pointer here, so callers have to test the result before using
    // it.
    void bitmapTextHasNoEditableShape()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(10));
        t.setText(QStringLiteral("O"));
        t.setIsBitmap(true);
        QVERIFY(!t.toEditableShape());
    }

    void bitmapSettersRefuseNonPositiveValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("NaN") << kNaN;
    }
    void bitmapSettersRefuseNonPositiveValues()
    {
        QFETCH(double, value);
        MarkText t;
        t.setDotSpacingH(value);
        t.setDotSpacingV(value);
        t.setLongSideMM(value);
        // Converting NaN to int is undefined, so the NaN row passes 0 here, which must be refused
        // just the same.
        t.setSourceLongSidePx(int(std::isfinite(value) ? value : 0));
        // Refused values leave the old ones in place, here the defaults, unlike setNuvMetrics(),
        // which stores -1.
        QCOMPARE(t.dotSpacingH(), MarkText::kDefaultDotSpacing);
        QCOMPARE(t.dotSpacingV(), MarkText::kDefaultDotSpacing);
        QCOMPARE(t.longSideMM(), 20.0);
        QCOMPARE(t.sourceLongSidePx(), 512);
    }

    void fullRebuildAsksTheDocumentForAGeometryRebuild()
    {
        MarkDocument doc;
        auto owned = std::make_unique<MarkText>();
        MarkText* t = owned.get();
        t->setFontSpec(dejaVuSpec(20));
        doc.addObject(std::move(owned));
        t->setText(QStringLiteral("A"));
        // The cache is expected to be valid as soon as this call returns, without running an event
        // loop.
        doc.scheduleGeometryRebuild(t->id(), true);
        QVERIFY(t->isGeometryCacheValid());
        // A layout setter on a text that sits in a document has to make its geometry cache invalid
        // at once. The cache was valid a line earlier, so the change can only come from this call.
        t->setCharSpacing(1);
        QVERIFY(!t->isGeometryCacheValid());
    }
};

// Unlike the shape record test, this one starts a full GUI application, because fonts and text
// layout depend on it.
QTEST_MAIN(TestMarkText)
#include "tst_marktext.moc"
