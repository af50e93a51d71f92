/*
 * Checks where MarkText puts each character, in rows, in columns and on an arc, with system,
 * stroke and SHX fonts, and how per-character hatching follows that placement. A test sets up its
 * own MarkText, calls localPath() to run the layout and then reads charCaches(), whose entries
 * hold a character's placed path and, on the arc, its anchor and angle. The path call comes first,
 * even when its result is dropped, so that the entries match the latest settings. Most expected
 * values are worked out from box glyphs of known width.
 */
#include "objects/marktext.h"
#include "texttesthelpers.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <cmath>

using namespace TextTest;

namespace {

constexpr double kEps = 1e-6;

// Exposes the base's per-group fill flag.
class ProbeText : public MarkText
{
public:
    // Lets a test tell an empty fill that is settled from one that still counts as stale; the
    // returned path is empty in both cases.
    bool fillDirty(int group) const { return groupFillPathStale(group); }
};

// The messages begin with "[MarkText]"; unescaped, the brackets would be read as a character
// class. Only the start is anchored, so other text may follow.
QRegularExpression startsWith(const QString& text)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(text));
}

// Counts one type only. QPainterPath stores a cubic segment as one CurveToElement followed by two
// CurveToDataElement entries, so counting the first type gives the number of curves.
int countElements(const QPainterPath& p, QPainterPath::ElementType type)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).type == type ? 1 : 0;
    return n;
}

// Stroke font of two boxes with advances 10 and 6 at pixel size 20
// (width x 20 plus the 0.05 x 20 gap).
FontSpec boxFont(int pixelSize = 20)
{
    // 0.45 x 20 + 1 = 10 and 0.25 x 20 + 1 = 6. The ink is narrower than the advance by the gap: 9
    // and 5.
    return strokeFont(QStringLiteral("boxes.stf"), {box('A', 0.45), box('B', 0.25), box('C', 0.45)},
                      pixelSize);
}

// y grows downwards in the local frame, so it is negated to give a counter-clockwise angle: (0,
// -50), the top of the circle, gives pi/2.
double angleOf(const QPointF& p)
{
    return std::atan2(-p.y(), p.x());
}

} // namespace

class TestMarkTextLayout : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("TARVEX_DATA_DIR", m_data.path().toUtf8());
        QVERIFY(!dejaVuFamily().isEmpty());
    }

    void emptyTextsHaveNoOutline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("entries");
        QTest::newRow("empty") << QString() << 0;
        // The newline splits the text into two empty lines; neither adds a cache entry.
        QTest::newRow("newline only") << QStringLiteral("\n") << 0;
    }
    void emptyTextsHaveNoOutline()
    {
        QFETCH(QString, text);
        QFETCH(int, entries);
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(text);
        QVERIFY(t.localPath().isEmpty());
        QCOMPARE(t.charCaches().size(), entries);
    }

    void singlePlainLineTakesTheWholeLineShortcut()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        // This switch selects the shortcut: with strict alignment left on, the same line is laid
        // out character by character and fills the caches.
        t.setStrictBaselineAlign(false);
        t.setText(QStringLiteral("AV"));
        const QPainterPath p = t.localPath();
        QVERIFY(t.charCaches().isEmpty());

        // The whole line in one call at 256 px, scaled down and centred.
        QFont big = dejaVu(256);
        // Hinting could fit the outline to the 256 pixel grid and change its proportions before it
        // is scaled by 20 / 256 = 0.078125.
        big.setHintingPreference(QFont::PreferNoHinting);
        QPainterPath expected;
        expected.addText(0, 0, big, QStringLiteral("AV"));
        expected = QTransform::fromScale(20.0 / 256, 20.0 / 256).map(expected);
        const QRectF e = expected.boundingRect();
        QCOMPARE(p.boundingRect().size(), e.size());
        QVERIFY(std::abs(p.boundingRect().center().x()) < kEps);
        QVERIFY(std::abs(p.boundingRect().center().y()) < kEps);
    }

    void theDefaultsTakeThePerCharacterPath()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("AV"));
        t.localPath();
        QCOMPARE(t.charCaches().size(), 2);
    }

    void secondCentredLineStartsHalfTheDifferenceFurtherRight()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setText(QStringLiteral("A\nB"));
        const QPainterPath p = t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 2);
        // Widths 10 and 6: the lines start at -5 and -3 before the centring.
        const double first = cc.at(0).path.boundingRect().left();
        const double second = cc.at(1).path.boundingRect().left();
        // (10 - 6) / 2 = 2. Centring the whole text moves both lines by the same amount, so it
        // cancels out in the difference.
        QVERIFY2(std::abs(second - first - 2.0) < kEps, qPrintable(QString::number(second - first)));
        QVERIFY(std::abs(p.boundingRect().center().x()) < kEps);
        QVERIFY(std::abs(p.boundingRect().center().y()) < kEps);
        // Second line one line height (1.2 em) plus the line spacing lower.
        const double drop = cc.at(1).path.boundingRect().bottom() - cc.at(0).path.boundingRect().bottom();
        QVERIFY(std::abs(drop - (24.0 + 2.0)) < kEps);
    }

    void boundsModeAdvancesOverASpaceBySpacingOnly()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setCharSpacingMode(MarkText::Bounds);
        t.setCharSpacing(1.0);
        t.setText(QStringLiteral("I I"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 3);
        QVERIFY(cc.at(1).path.isEmpty());
        const double gap = cc.at(2).path.boundingRect().left() - cc.at(0).path.boundingRect().right();
        QVERIFY2(std::abs(gap - 2.0) < 1e-4, qPrintable(QString::number(gap)));
    }

    void advanceModeUsesTheFontAdvance()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setCharSpacing(0.5);
        t.setText(QStringLiteral("AB"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        const double step = cc.at(1).path.boundingRect().left() - cc.at(0).path.boundingRect().left();
        // Both boxes begin at the same offset within their advance, so the distance between the
        // left edges is the step: 10 + 0.5 = 10.5.
        QVERIFY(std::abs(step - 10.5) < kEps);
    }

    void verticalColumnsAlignAndGrowToTheRight_data()
    {
        QTest::addColumn<int>("align");
        QTest::newRow("left: tops aligned") << 0;
        QTest::newRow("right: ends aligned at y = 0") << 2;
    }
    // The first line is the left column and holds A and B; C starts a second column to its right.
    // Being one character shorter, that column shows which end the two share.
    void verticalColumnsAlignAndGrowToTheRight()
    {
        QFETCH(int, align);
        MarkText t;
        t.setFontSpec(boxFont());
        t.setLayoutMode(MarkText::Vertical);
        t.setTextAlign(align);
        t.setText(QStringLiteral("AB\nC"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 3);
        const QRectF a = cc.at(0).path.boundingRect();
        const QRectF b = cc.at(1).path.boundingRect();
        const QRectF c = cc.at(2).path.boundingRect();
        QVERIFY(c.left() > a.right());
        // Character step = line height 24; each box is 20 high on its baseline.
        QVERIFY(std::abs(b.bottom() - a.bottom() - 24.0) < kEps);
        if (align == 0)
            QVERIFY(std::abs(a.top() - c.top()) < kEps);
        else
            QVERIFY(std::abs(b.bottom() - c.bottom()) < kEps);
        // Strict alignment puts each ink's right edge on the column's edge.
        QVERIFY(std::abs(a.right() - b.right()) < kEps);
    }

    // Angles count counter-clockwise from the positive x axis, so reading order means falling
    // angles. The first line takes 3 x 0.2 = 0.6 rad and begins at pi/2 + 0.3. Each anchor sits in
    // the middle of its advance, so the first one is at pi/2 + 0.2.
    void arcAnchorsRunClockwiseFromLeftOfTheTop()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setLayoutMode(MarkText::Arc);
        t.setText(QStringLiteral("AAA\nA"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 4);
        // Advance 10 on radius 50: 0.2 rad per character, centred on 90 degrees.
        const double m0 = M_PI / 2 + 0.2;
        QVERIFY(std::abs(cc.at(0).center.x() - 50 * std::cos(m0)) < kEps);
        QVERIFY(std::abs(cc.at(0).center.y() + 50 * std::sin(m0)) < kEps);
        QVERIFY(cc.at(0).center.x() < 0);
        QVERIFY(cc.at(0).center.x() < cc.at(1).center.x());
        QVERIFY(cc.at(1).center.x() < cc.at(2).center.x());
        QVERIFY(std::abs(cc.at(1).center.x()) < kEps);
        // The rotation is measured from upright at the top: pi/2 + 0.2 is 101.46 degrees, so the
        // first character turns by -11.46.
        QVERIFY(std::abs(cc.at(0).angle - (90.0 - qRadiansToDegrees(m0))) < kEps);
        // The second ring is smaller by line height (24) plus line spacing (2).
        QVERIFY(std::abs(std::hypot(cc.at(3).center.x(), cc.at(3).center.y()) - 24.0) < kEps);
        QCOMPARE(t.arcCenterLocal(), QPointF(0, 0));
        QCOMPARE(t.controlPoints(), QList<QPointF>{QPointF(0, 0)});
    }

    void arcLimitSpreadsALineOverTheTotalAngle()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setLayoutMode(MarkText::Arc);
        t.setText(QStringLiteral("AAA"));
        t.localPath();
        // The middle character stands upright at the top in both layouts, so its box can be
        // compared directly.
        const QRectF upright = t.charCaches().at(1).path.boundingRect();
        t.setArcLimitAngle(true);
        t.setArcTotalAngle(180);
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        // Three equal steps of 60 degrees from 180 down to 0.
        QVERIFY(std::abs(angleOf(cc.at(0).center) - 5 * M_PI / 6) < kEps);
        // 180 / 3 = 60 degrees per character; the anchors lie in the middle of each step, at 150,
        // 90 and 30.
        QVERIFY(std::abs(angleOf(cc.at(1).center) - M_PI / 2) < kEps);
        QVERIFY(std::abs(angleOf(cc.at(2).center) - M_PI / 6) < kEps);
        // The characters keep their size.
        QVERIFY(std::abs(cc.at(1).path.boundingRect().width() - upright.width()) < kEps);
        QVERIFY(std::abs(cc.at(1).path.boundingRect().height() - upright.height()) < kEps);
    }

    void arcAlignOutsideTheRangeStartsAtAngleZero()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setLayoutMode(MarkText::Arc);
        t.setTextAlign(5);
        t.setText(QStringLiteral("A"));
        t.localPath();
        // The line starts at angle 0 and runs clockwise; half the advance, 5 on radius 50, puts
        // the anchor at -0.1 rad.
        QVERIFY(std::abs(angleOf(t.charCaches().at(0).center) + 0.1) < kEps);
    }

    // Each ring is 26 smaller than the one before: 20, then -6. The first line that does not fit
    // ends the layout, so the third is dropped as well and no character lands on a negative
    // radius.
    void arcTooSmallForALineDropsItAndTheRest()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setLayoutMode(MarkText::Arc);
        t.setArcDiameter(40); // radius 20: the second ring would be at -6
        t.setText(QStringLiteral("A\nA\nA"));
        t.localPath();
        QCOMPARE(t.charCaches().size(), 1);
        // A radius of 1e-6 counts as no circle at all, so even the first line is dropped.
        t.setArcDiameter(2e-6);
        QVERIFY(t.localPath().isEmpty());
    }

    void slantHoldsItsWorldAngleUnderScale_data()
    {
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<double>("localFactor");
        const double k = std::tan(qDegreesToRadians(15.0));
        QTest::newRow("unscaled") << QPointF(1, 1) << k;
        // Stretching x by 2 doubles the lean, so the local slant is halved: tan 15 = 0.268 becomes
        // 0.134, and 2 x 0.134 gives 15 degrees again in the world.
        QTest::newRow("scaled (2, 1)") << QPointF(2, 1) << k * 0.5;
    }
    void slantHoldsItsWorldAngleUnderScale()
    {
        QFETCH(QPointF, scale);
        QFETCH(double, localFactor);
        MarkText t;
        t.setKeepAspect(false);
        t.setFontSpec(strokeFont(QStringLiteral("stem.stf"),
                                 {{'I', {poly({{0, 0}, {0, 1}})}, {}}}, 20));
        t.setCharAngle(15);
        t.setText(QStringLiteral("I"));
        // Builds the unscaled outline first, so that the scale change has an earlier result to
        // replace.
        t.localPath();
        t.setScale(scale); // rebuilds: the slant depends on the scale ratio
        const QPainterPath p = t.localPath();
        QCOMPARE(p.elementCount(), 2);
        const QPointF top = p.elementAt(0);
        const QPointF bottom = p.elementAt(1);
        QVERIFY(top.y() < bottom.y());
        // Tops lean towards +x: x' = x - k*y.
        QVERIFY(std::abs((top.x() - bottom.x()) / (bottom.y() - top.y()) - localFactor) < kEps);
        const QPainterPath w = QTransform::fromScale(scale.x(), scale.y()).map(p);
        const QPointF d = w.elementAt(0) - QPointF(w.elementAt(1));
        QVERIFY(std::abs(qRadiansToDegrees(std::atan2(d.x(), -d.y())) - 15.0) < 1e-9);
    }

    void strokeFlaggedAsCubicNeedsThreePointsPerSegment_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("curves");
        QTest::addColumn<int>("lines");
        QTest::newRow("7 points flagged 3") << 7 << 3 << 2 << 0;
        QTest::newRow("6 points flagged 3") << 6 << 3 << 0 << 5;
        QTest::newRow("4 points flagged 3") << 4 << 3 << 1 << 0;
        QTest::newRow("3 points flagged 3") << 3 << 3 << 0 << 2;
        QTest::newRow("7 points flagged 2") << 7 << 2 << 0 << 6;
    }
    // A cubic stroke needs 1 + 3n points: 7 give two curves and 4 give one. With 6 or 3 points, or
    // with flag 2, the points are joined by lines instead, one fewer than there are points.
    void strokeFlaggedAsCubicNeedsThreePointsPerSegment()
    {
        QFETCH(int, points);
        QFETCH(int, flag);
        QFETCH(int, curves);
        QFETCH(int, lines);
        QPolygonF stroke;
        for (int i = 0; i < points; ++i)
            stroke << QPointF(0.1 * i, (i % 2) ? 0.0 : 1.0);
        MarkText t;
        t.setFontSpec(strokeFont(QStringLiteral("curve%1_%2.stf").arg(points).arg(flag),
                                 {{'S', {stroke}, {flag}}}, 20));
        t.setText(QStringLiteral("S"));
        const QPainterPath p = t.localPath();
        QCOMPARE(countElements(p, QPainterPath::MoveToElement), 1);
        QCOMPARE(countElements(p, QPainterPath::CurveToElement), curves);
        QCOMPARE(countElements(p, QPainterPath::LineToElement), lines);
    }

    void strokeFontMetricsScaleGlyphsAndGaps()
    {
        MarkText t;
        // span 8, width 2, height 4: x scale 8*2/8 = 2, y scale 8*4/16 = 2, gap 0.8.
        t.setFontSpec(strokeFont(QStringLiteral("metric.stf"), {box('A', 0.5)}, 20, 8.0));
        // These metrics take the place of the pixel size: the 20 given above enters none of the
        // expected values.
        t.setNuvMetrics(2.0, 4.0);
        t.setText(QStringLiteral("AA\nA"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 3);
        const QRectF a = cc.at(0).path.boundingRect();
        // 0.5 x 2 = 1 wide and 1 x 2 = 2 high; the advance is 1.0 + 0.8 = 1.8.
        QVERIFY(std::abs(a.width() - 1.0) < kEps);
        QVERIFY(std::abs(a.height() - 2.0) < kEps);
        QVERIFY(std::abs(cc.at(1).path.boundingRect().left() - a.left() - 1.8) < kEps);
        // Line height is the stroke height alone (no descent) plus spacing 2.
        QVERIFY(std::abs(cc.at(2).path.boundingRect().bottom() - a.bottom() - 6.0) < kEps);
    }

    void strokeGlyphMissingFromTheFontGivesABlankAdvance()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setText(QStringLiteral("AZA"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QVERIFY(cc.at(1).path.isEmpty());
        // 10 for A plus 0.4 x 20 for the missing Z.
        QVERIFY(std::abs(cc.at(2).path.boundingRect().left() - cc.at(0).path.boundingRect().left() - 18.0)
                < kEps);
    }

    void shxEmHeightSetsTheScale_data()
    {
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::addColumn<double>("divisor");
        QTest::newRow("em 510 above the limit: pixel size / 100") << 255 << 255 << 100.0;
        QTest::newRow("em 300: pixel size / 300") << 250 << 50 << 300.0;
    }
    // 60 / 100 = 0.6 makes the 8 unit glyph 4.8 high, and 60 / 300 = 0.2 makes it 1.6. Above the
    // limit the divisor is 100 instead of the em height.
    void shxEmHeightSetsTheScale()
    {
        QFETCH(int, above);
        QFETCH(int, below);
        QFETCH(double, divisor);
        // 'A': 8 units up, then 8 right; advance 8 units.
        const FontSpec spec = shxFont(QStringLiteral("em%1.shx").arg(above + below),
                                      {{0x41, QByteArray::fromHex("848000")}}, quint8(above),
                                      quint8(below), 60);
        MarkText t;
        t.setFontSpec(spec);
        t.setText(QStringLiteral("AA"));
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 2);
        const double s = 60.0 / divisor;
        QVERIFY(std::abs(cc.at(0).path.boundingRect().height() - 8 * s) < 1e-5);
        QVERIFY(std::abs(cc.at(0).path.boundingRect().width() - 8 * s) < 1e-5);
        QVERIFY(std::abs(cc.at(1).path.boundingRect().left() - cc.at(0).path.boundingRect().left() - 8 * s)
                < 1e-5);
        QVERIFY(MarkText::fontRenderAvailable(spec));
    }

    void missingLibraryFontLogsPerLineAndFallsBackToASystemFont_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("shx") << int(FontSpec::kShx) << QStringLiteral("[MarkText] 缺失 SHX 字库:");
        QTest::newRow("stroke") << int(FontSpec::kNuv) << QStringLiteral("[MarkText] 缺失 NUV 字库:");
    }
    void missingLibraryFontLogsPerLineAndFallsBackToASystemFont()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        MarkText t;
        t.setFontSpec(librarySpec(kind, QStringLiteral("absent.font"), 20));
        t.setText(QStringLiteral("I\nI"));
        const QRegularExpression warning(startsWith(message + QStringLiteral(" \"absent.font\"")));
        // Each line of the text warns by itself, hence two lines and two expected messages. One
        // ignoreMessage() call covers a single message, and the test fails if an expected one does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QTest::ignoreMessage(QtWarningMsg, warning);
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QCOMPARE(cc.size(), 2);
        // Where Arial is not installed, Qt picks a replacement for this font too, so the
        // comparison does not depend on Arial itself being there.
        QFont substitute(QStringLiteral("Arial"));
        substitute.setPixelSize(20);
        QPainterPath expected;
        expected.addText(0, 0, substitute, QStringLiteral("I"));
        QCOMPARE(cc.at(0).path.boundingRect().size(), expected.boundingRect().size());
    }

    void layoutModeOutsideTheRangeGivesAnEmptyOutline()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setText(QStringLiteral("AB"));
        QVERIFY(!t.localPath().isEmpty());
        // Files store any integer; only the three known modes place anything.
        t.setLayoutMode(MarkText::LayoutMode(7));
        QVERIFY(t.localPath().isEmpty());
        // The entries of the earlier valid layout have to be gone too, not just the path.
        QVERIFY(t.charCaches().isEmpty());
    }

    void alignmentOutsideTheRangeIsLeft()
    {
        MarkText t;
        t.setFontSpec(boxFont());
        t.setText(QStringLiteral("A\nAA"));
        // The lines are 10 and 20 wide: centring would set their left edges 5 apart, right
        // alignment 10.
        t.setTextAlign(9);
        t.localPath();
        const QList<MarkText::CharCache> cc = t.charCaches();
        QVERIFY(std::abs(cc.at(0).path.boundingRect().left() - cc.at(1).path.boundingRect().left()) < kEps);
    }

    void perCharacterFillOfAnInactiveGroupIsEmptyAndClean()
    {
        ProbeText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("II"));
        t.setPerCharFill(true);
        // Group 1 was given no fill, so empty is its final answer and the group counts as up to
        // date.
        QVERIFY(t.localFillPath(1).isEmpty());
        QVERIFY(!t.fillDirty(1));
    }

    void perCharacterFillPutsEdgesAfterAllHatches()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("II"));
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 0.5;
        t.setFillParams(0, p);
        const QPainterPath hatch = t.localFillPath(0);
        QVERIFY(!hatch.isEmpty());
        p.walkEdge = true;
        t.setFillParams(0, p);
        const QPainterPath withEdges = t.localFillPath(0);
        QVERIFY(withEdges.elementCount() > hatch.elementCount());
        // The edges may only be appended. If they were mixed in character by character, the second
        // hatch would move back and these comparisons would fail.
        for (int i = 0; i < hatch.elementCount(); ++i) {
            QCOMPARE(withEdges.elementAt(i).type, hatch.elementAt(i).type);
            QVERIFY(std::abs(withEdges.elementAt(i).x - hatch.elementAt(i).x) < 1e-9);
            QVERIFY(std::abs(withEdges.elementAt(i).y - hatch.elementAt(i).y) < 1e-9);
        }
        // Each edge is a closed outline of one character.
        const QPainterPath edges = [&] {
            QPainterPath e;
            for (int i = hatch.elementCount(); i < withEdges.elementCount(); ++i) {
                const QPainterPath::Element el = withEdges.elementAt(i);
                if (el.isMoveTo())
                    e.moveTo(el);
                else
                    e.lineTo(el);
            }
            return e;
        }();
        const QRectF box = edges.boundingRect();
        QVERIFY(box.intersects(t.charCaches().at(0).path.boundingRect()));
        QVERIFY(box.intersects(t.charCaches().at(1).path.boundingRect()));
    }

    void perCharacterHatchTurnsWithItsArcCharacter()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setLayoutMode(MarkText::Arc);
        t.setTextAlign(0);
        t.setArcBaseAngle(60);
        t.setText(QStringLiteral("I"));
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 0.5;
        p.angle = 0;
        t.setFillParams(0, p);
        const QPainterPath hatch = t.localFillPath(0);
        QVERIFY(hatch.elementCount() >= 2);
        const double charAngle = t.charCaches().at(0).angle;
        // A nearly upright character would let an unturned hatch pass.
        QVERIFY(std::abs(charAngle) > 1.0);
        const QLineF seg(hatch.elementAt(0), hatch.elementAt(1));
        // A line has no direction, so angles 180 degrees apart are equal. Adding 360 keeps the
        // value positive for fmod(), and a result just under 180 is then folded to just under 0.
        double a = std::fmod(qRadiansToDegrees(std::atan2(seg.dy(), seg.dx())) - charAngle + 360.0, 180.0);
        if (a > 90.0)
            a -= 180.0;
        QVERIFY2(std::abs(a) < 1e-6, qPrintable(QString::number(a)));
    }

    void perCharacterHatchKeepsItsPitchInWorldMillimetres()
    {
        MarkText t;
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("I"));
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 0.5;
        t.setFillParams(0, p);
        const int unscaled = t.localFillPath(0).elementCount();
        // The hatch is returned in local units, so its local pitch has to drop from 0.5 to 0.25
        // for the world pitch to stay 0.5.
        t.setScale(QPointF(2, 2));
        const int scaled = t.localFillPath(0).elementCount();
        // Twice the world height holds about twice the rows.
        QVERIFY2(scaled > unscaled * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(unscaled).arg(scaled)));
    }

    void perCharacterFillOfASingularTransformIsEmptyAndStale()
    {
        ProbeText t;
        t.setKeepAspect(false);
        t.setFontSpec(dejaVuSpec(20));
        t.setText(QStringLiteral("I"));
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 0.5;
        t.setFillParams(0, p);
        // With x scaled to 0 the transform has no inverse, so a pitch in world units cannot be
        // carried back to local ones.
        t.setScale(QPointF(0, 1));
        QVERIFY(t.localFillPath(0).isEmpty());
        // Unlike the inactive group above, this one stays stale: the empty path is not a final
        // answer and must not be kept once the scale is valid again.
        QVERIFY(t.fillDirty(0));
    }

    void strokeFontCharactersAreClosedBeforeTheyAreHatched()
    {
        MarkText t;
        // An open U: closing it makes a fillable cup.
        t.setFontSpec(strokeFont(QStringLiteral("cup.stf"),
                                 {{'U', {poly({{0, 0}, {0, 1}, {1, 1}, {1, 0}})}, {}}}, 20));
        // The stroke runs down, across and up but leaves the top open; hatching needs the added
        // closing line from (1, 0) to (0, 0).
        t.setText(QStringLiteral("U"));
        t.setPerCharFill(true);
        FillParams p;
        p.type = FillParams::Parallel;
        p.spacing = 1.0;
        t.setFillParams(0, p);
        QVERIFY(!t.localFillPath(0).isEmpty());
    }
};

QTEST_MAIN(TestMarkTextLayout)
#include "tst_marktextlayout.moc"
