/*
 * Tests how shape code turns into polylines, bounds and an advance. Each test writes a few bytes
 * of code as a font, loads it and compares the glyph for one shape, mostly through shapeGlyph(),
 * which runs the code as shape 1 of a shape file. Shape code has y pointing up and glyphs have it
 * pointing down, so expected y values are negated. The advance is the x position at which the code
 * ends. The last tests feed in code that recurses or overflows and check that the result stays
 * bounded and finite.
 */
#include "fonts/shxfont.h"
#include "shxbuilder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using ShxBuilder::Shape;

namespace {

using Points = QList<QPointF>;

// Loads `bytes` as they are written and returns the font.
std::unique_ptr<ShxFont> loadBytes(const QTemporaryDir& dir, const QByteArray& bytes)
{
    // Counts across all calls, so fonts written to the same directory get different names. A
    // failed write or load gives a null pointer, which callers have to check.
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("f%1.shx").arg(++serial));
    if (!ShxBuilder::writeFile(path, bytes))
        return {};
    auto font = std::make_unique<ShxFont>();
    if (!font->load(path))
        return {};
    return font;
}

// Shape 1 of a shape file (above 8, below 2, so no em measurement).
ShxGlyph shapeGlyph(const QByteArray& code, bool vertical = false, const QList<Shape>& extra = {})
{
    // Declared before the font, so the font is destroyed first and the directory is deleted after
    // it.
    QTemporaryDir dir;
    QList<Shape> shapes{{1, code}};
    shapes += extra;
    auto font = loadBytes(dir, ShxBuilder::shapeFile(shapes, ShxBuilder::shapeDescription(8, 2)));
    if (!font)
        return {};
    // Returned as a copy, because the glyph in the cache goes away with the font at the end of
    // this function.
    return font->glyph(1, vertical);
}

// Uses an absolute tolerance for points that come from sines and cosines, where a coordinate meant
// to be 0 may be off by a tiny amount.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

int totalPoints(const ShxGlyph& g)
{
    int n = 0;
    for (const QPolygonF& p : g.polylines)
        n += p.size();
    return n;
}

} // namespace

class TestShxInterpreter : public QObject
{
    Q_OBJECT
private slots:
    void oneVectorUpIsFlippedDown()
    {
        const ShxGlyph g = shapeGlyph(hex("1400"));
        QVERIFY(g.valid);
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{0, 0}, {0, -1}}));
        QCOMPARE(g.bounds, QRectF(0, -1, 0, 1));
        QCOMPARE(g.advance, 0.0f);
    }

    // Pen up, 8 right, pen down, 4 up. The move with the pen up is not part of the polyline or of
    // the bounds, but it does count for the advance.
    void penUpMoveThenLine()
    {
        const ShxGlyph g = shapeGlyph(hex("0280014400"));
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{8, 0}, {8, -4}}));
        QCOMPARE(g.advance, 8.0f);
        QCOMPARE(g.bounds, QRectF(8, -4, 0, 4));
    }

    void vectorsFollowTheSixteenDirections_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPointF>("end"); // y up, before the flip
        // The longer component is 1 in every direction, so slanted strokes are longer than their
        // stated length. Direction 5 with length 2, for example, goes to (-1, 2) and is expected
        // at (-1, -2) after the flip.
        const QPointF dirs[16] = {{1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1},
                                  {-1, 1}, {-1, 0.5},  {-1, 0},  {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                  {0, -1}, {0.5, -1},  {1, -1},  {1, -0.5}};
        for (int d = 0; d < 16; ++d)
            QTest::addRow("dir%d", d) << d << dirs[d] * 2;
    }
    void vectorsFollowTheSixteenDirections()
    {
        QFETCH(int, direction);
        QFETCH(QPointF, end);
        // The high digit 2 is the length and the low digit the direction; the zero byte ends the
        // shape.
        const QByteArray code = QByteArray(1, char(0x20 | direction)) + QByteArray(1, '\0');
        const ShxGlyph g = shapeGlyph(code);
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first().last(), QPointF(end.x(), -end.y()));
    }

    void scaleFactors_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<float>("advance");
        QTest::newRow("multiply") << hex("04031000") << 3.0f;
        QTest::newRow("divide") << hex("03021000") << 0.5f;
        QTest::newRow("multiply-by-zero-ignored") << hex("04001000") << 1.0f;
        QTest::newRow("divide-by-zero-ignored") << hex("03001000") << 1.0f;
        // The last byte is the y part of the displacement and not an end code. The shape ends
        // because its bytes run out, after moving 3 * 2 = 6 to the right.
        QTest::newRow("scales-displacement") << hex("0402080300") << 6.0f;
        // The factor is missing after 04, so the shape ends there with the one unit already
        // covered.
        QTest::newRow("truncated-factor-stops") << hex("1004") << 1.0f;
    }
    void scaleFactors()
    {
        QFETCH(QByteArray, code);
        QFETCH(float, advance);
        QCOMPARE(shapeGlyph(code).advance, advance);
    }

    // A bulge of 127 is a half circle over the chord, here of length 2, so the centre is (1, 0)
    // and the radius 1. With 24 segments for 180 degrees each covers 7.5 degrees, and point 12 is
    // the middle of the arc.
    void bulgeOf127OverTwoUnitsIsASemicircleOf24Segments()
    {
        const ShxGlyph g = shapeGlyph(hex("0c02007f00"));
        QCOMPARE(g.polylines.size(), 1);
        const QPolygonF arc = g.polylines.first();
        QCOMPARE(arc.size(), 25); // start + 24 segments
        QCOMPARE(arc.first(), QPointF(0, 0));
        QVERIFY(near(arc.last(), QPointF(2, 0)));
        for (const QPointF& p : arc)
            QVERIFY(std::abs(std::hypot(p.x() - 1, p.y()) - 1) < 1e-9);
        // Counter-clockwise from (0,0) to (2,0) passes (1,-1) with y up.
        QVERIFY(near(arc.at(12), QPointF(1, 1)));
        QCOMPARE(g.advance, 2.0f);
    }

    void negativeBulgeTurnsClockwise()
    {
        const ShxGlyph g = shapeGlyph(hex("0c02008000")); // -128 reads as -127
        const QPolygonF arc = g.polylines.first();
        QCOMPARE(arc.size(), 25);
        // Clockwise, the arc rises above the chord with y up, which is -1 after the flip.
        QVERIFY(near(arc.at(12), QPointF(1, -1)));
    }

    void zeroBulgeIsAStraightMove()
    {
        const ShxGlyph g = shapeGlyph(hex("0c03040000"));
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{0, 0}, {3, -4}}));
    }

    void bulgeSequenceEndsAtZeroPairWithoutBulgeByte()
    {
        // Two quarter... semicircles, then (0,0) ends the mode, then one vector.
        const ShxGlyph g = shapeGlyph(hex("0d02007f02007f00001000"));
        // Each half circle moves 2 to the right and the last vector 1, which gives 5. If a bulge
        // byte were read after the closing zero pair, it would swallow the vector and the advance
        // would stay at 4.
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first().size(), 1 + 24 + 24 + 1);
        QCOMPARE(g.advance, 5.0f);
    }

    // The pairs (1,1) and (2,1) are added up to (3,2), the zero pair ends the mode, and 10 is read
    // as a vector again, to (4,2).
    void displacementSequenceEndsAtZeroPair()
    {
        const ShxGlyph g = shapeGlyph(hex("0901010201000010"));
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{0, 0}, {1, -1}, {3, -2}, {4, -2}}));
    }

    // A count of zero octants means all eight. The arc starts at 0 degrees, so the centre lies one
    // radius to the left, at (-2, 0). 72 steps and one closing point follow the start, and that
    // last point has to match the start so that later strokes do not drift.
    void octantFullCircleReturnsToItsStart()
    {
        const ShxGlyph g = shapeGlyph(hex("0a020000"));
        QCOMPARE(g.polylines.size(), 1);
        const QPolygonF circle = g.polylines.first();
        QCOMPARE(circle.size(), 1 + 72 + 1);
        QCOMPARE(circle.first(), QPointF(0, 0));
        QCOMPARE(circle.last(), QPointF(0, 0));
        for (const QPointF& p : circle)
            QVERIFY(std::abs(std::hypot(p.x() + 2, p.y()) - 2) < 1e-9);
        QCOMPARE(g.advance, 0.0f);
    }

    void circleWithPenUpDoesNothing()
    {
        // The advance of 1 comes from the vector after the circle, so both operands of the circle
        // were consumed although nothing was drawn.
        const ShxGlyph g = shapeGlyph(hex("020a02001000"));
        QVERIFY(g.polylines.isEmpty());
        QCOMPARE(g.advance, 1.0f);
    }

    void octantArcQuarterFrom45Degrees()
    {
        // radius 1, start octant 1, two octants counter-clockwise: 45 to 135 degrees.
        const ShxGlyph g = shapeGlyph(hex("0a011200"));
        const QPolygonF arc = g.polylines.first();
        QCOMPARE(arc.size(), 1 + 12); // 90 degrees in 7.5-degree steps
        // The current point is the 45-degree point of the circle, which puts the centre at x =
        // -sqrt(0.5). The arc ends at 135 degrees, another sqrt(0.5) to the left, so the advance
        // is -sqrt(2).
        QVERIFY(std::abs(g.advance + float(std::sqrt(2.0))) < 1e-6f);
        const QPointF centre(-std::sqrt(0.5), std::sqrt(0.5)); // flipped
        for (const QPointF& p : arc)
            QVERIFY(std::abs(std::hypot(p.x() - centre.x(), p.y() - centre.y()) - 1) < 1e-9);
    }

    void fractionalArcHalfCircle()
    {
        // start 0, end 45 (byte 0), radius 2, octant 0 count 4: 0 to 180 degrees.
        const ShxGlyph g = shapeGlyph(hex("0b000000020400"));
        const QPolygonF arc = g.polylines.first();
        QCOMPARE(arc.size(), 25);
        QCOMPARE(g.advance, -4.0f);
        // The centre is (-2, 0) and the radius 2. Halfway through the 24 segments the arc is at 90
        // degrees, directly above the centre.
        QVERIFY(near(arc.at(12), QPointF(-2, -2)));
    }

    void fractionalArcOfEightOctantsIsAFullCircle()
    {
        const ShxGlyph g = shapeGlyph(hex("0b000000010000"));
        QCOMPARE(g.polylines.first().size(), 74);
        QCOMPARE(g.polylines.first().last(), QPointF(0, 0));
    }

    // The glyph's own run and 16 nested ones each draw one unit before calling on, so 17 strokes
    // give 18 points and a height of 17. The call one level deeper is ignored and the glyph stays
    // valid.
    void selfReferenceStopsAfterSixteenNestedLevels()
    {
        // One unit up, then itself: the glyph's own run plus 16 nested ones.
        const ShxGlyph g = shapeGlyph(hex("14070100"));
        QVERIFY(g.valid);
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first().size(), 18);
        QCOMPARE(g.bounds.height(), 17.0);
    }

    // After the call, the caller's vector of length 1 covers 2 units and draws no line.
    void subshapeSharesStateWithItsCaller()
    {
        // Shape 2 lifts the pen and doubles the scale; the caller keeps both.
        const ShxGlyph g = shapeGlyph(hex("070210"), false, {{2, hex("020402")}});
        QVERIFY(g.polylines.isEmpty());
        QCOMPARE(g.advance, 2.0f);
    }

    // The number 09 is consumed with the call even though no such shape exists, so the vector
    // after it runs normally.
    void missingSubshapeIsIgnored()
    {
        const ShxGlyph g = shapeGlyph(hex("07091000"));
        QCOMPARE(g.advance, 1.0f);
    }

    void stackKeepsSixtyFourPositions()
    {
        QByteArray code = hex("02");
        // The 65th push meets a full stack and is dropped. The 64 pops then go from position 64
        // down to 1, and one step right gives 2. Had the oldest entry been dropped instead, the
        // last of these pops would return to 2 and the result would be 3.
        for (int k = 0; k < 65; ++k)
            code += hex("1005"); // move right, push: positions 1..65
        for (int k = 0; k < 64; ++k)
            code += hex("06");
        code += hex("1006"); // one right, then a pop on the empty stack
        code += hex("00");
        QCOMPARE(shapeGlyph(code).advance, 2.0f);
    }

    // The pop jumps back to the origin. Without a new polyline the jump would show up as a line
    // from (1, 0) to (0, 0).
    void popWithPenDownEndsThePolyline()
    {
        const ShxGlyph g = shapeGlyph(hex("0510064400"));
        QCOMPARE(g.polylines.size(), 2);
        QCOMPARE(g.polylines.at(0), QPolygonF(Points{{0, 0}, {1, 0}}));
        QCOMPARE(g.polylines.at(1), QPolygonF(Points{{0, 0}, {0, -4}}));
    }

    // Skipping has to know the length of each command. If operand bytes were left over, they would
    // run as commands of their own and change the single stroke expected here. The two sequence
    // commands have no fixed length and are skipped up to their zero pair.
    void verticalOnlySkipsTheWholeNextCommand_data()
    {
        QTest::addColumn<QByteArray>("skipped");
        QTest::newRow("pen-up") << hex("02");
        QTest::newRow("push") << hex("05");
        // The second 0e is itself the command being skipped, so it does not go on to skip the
        // vector behind it.
        QTest::newRow("another-14") << hex("0e");
        QTest::newRow("vector") << hex("44");
        QTest::newRow("divide") << hex("0302");
        QTest::newRow("multiply") << hex("0405");
        QTest::newRow("subshape") << hex("0702");
        QTest::newRow("displacement") << hex("080505");
        QTest::newRow("displacements") << hex("09010102020000");
        QTest::newRow("octant-arc") << hex("0a0112");
        QTest::newRow("fractional-arc") << hex("0b0000000204");
        QTest::newRow("bulge") << hex("0c02007f");
        QTest::newRow("bulges") << hex("0d02007f02007f0000");
    }
    void verticalOnlySkipsTheWholeNextCommand()
    {
        QFETCH(QByteArray, skipped);
        const QByteArray code = hex("0e") + skipped + hex("1000");
        // Shape 2 exists so that a subshape call that was run by mistake would be visible as a
        // stroke of four units.
        const ShxGlyph g = shapeGlyph(code, false, {{2, hex("4400")}});
        QCOMPARE(g.polylines.size(), 1);
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{0, 0}, {1, 0}}));
        QCOMPARE(g.advance, 1.0f);
    }

    void verticalOnlyRunsWhenVertical()
    {
        const QByteArray code = hex("0e090101000010");
        const ShxGlyph horizontal = shapeGlyph(code, false);
        QCOMPARE(horizontal.polylines.first(), QPolygonF(Points{{0, 0}, {1, 0}}));
        const ShxGlyph vertical = shapeGlyph(code, true);
        QCOMPARE(vertical.polylines.first(), QPolygonF(Points{{0, 0}, {1, -1}, {2, -1}}));
    }

    // The end code takes effect even as the skipped command. If it were passed over, the vector
    // behind it would run and the advance would be 1.
    void verticalOnlyBeforeEndEndsTheShape()
    {
        const ShxGlyph g = shapeGlyph(hex("0e001000"));
        QVERIFY(g.valid);
        QVERIFY(g.polylines.isEmpty());
        QCOMPARE(g.advance, 0.0f);
    }

    void truncatedCommandsEndTheirShapeOnly_data()
    {
        QTest::addColumn<QByteArray>("sub");
        QTest::newRow("displacement") << hex("1008");
        QTest::newRow("bulge") << hex("100c0102");
        QTest::newRow("fractional-arc") << hex("100b0000");
        QTest::newRow("octant-arc") << hex("100a");
        QTest::newRow("displacements") << hex("10090101");
        QTest::newRow("bulges") << hex("100d01017f01");
    }
    void truncatedCommandsEndTheirShapeOnly()
    {
        // The caller continues after its subshape was cut short.
        QFETCH(QByteArray, sub);
        const ShxGlyph g = shapeGlyph(hex("07021000"), false, {{2, sub}});
        QVERIFY(g.valid);
        // One unit from the subshape and one from the caller make 2. The comparison allows more,
        // since a sequence may have applied complete pairs before the cut.
        QVERIFY(g.advance >= 2.0f);
    }

    void missingShapeIsAnInvalidCachedGlyph()
    {
        QTemporaryDir dir;
        auto font = loadBytes(dir, ShxBuilder::shapeFile({{1, hex("1000")}},
                                                         ShxBuilder::shapeDescription(8, 2)));
        QVERIFY(font);
        const ShxGlyph& first = font->glyph(77);
        QVERIFY(!first.valid);
        QVERIFY(first.polylines.isEmpty());
        QCOMPARE(first.bounds, QRectF());
        const ShxGlyph& again = font->glyph(77);
        // Equal addresses show that the failed lookup is cached too, and is not repeated for every
        // use of a missing character.
        QCOMPARE(&again, &first);
    }

    // The second vector counts only in vertical mode, giving 1 and 2. The third call checks that
    // the vertical glyph did not replace the horizontal one.
    void horizontalAndVerticalAreCachedApart()
    {
        QTemporaryDir dir;
        auto font = loadBytes(dir, ShxBuilder::shapeFile({{1, hex("0e101000")}},
                                                         ShxBuilder::shapeDescription(8, 2)));
        QVERIFY(font);
        QCOMPARE(font->glyph(1, false).advance, 1.0f);
        QCOMPARE(font->glyph(1, true).advance, 2.0f);
        QCOMPARE(font->glyph(1, false).advance, 1.0f);
    }

    // The shape only moves up and ends at x = 0, so it has no advance of its own. The font then
    // supplies the width of an extended description, else the height, and 1 if that is zero too.
    void bigFontAdvanceAtZero_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<float>("advance");
        // extended: height, 0, modes, width, 0
        QTest::newRow("extended-width") << hex("0c00000900") << 9.0f;
        QTest::newRow("extended-width-zero-uses-height") << hex("0c00000000") << 12.0f;
        QTest::newRow("plain-above") << hex("0703") << 7.0f;
        QTest::newRow("all-zero") << hex("00") << 1.0f;
    }
    void bigFontAdvanceAtZero()
    {
        QFETCH(QByteArray, info);
        QFETCH(float, advance);
        QTemporaryDir dir;
        auto font = loadBytes(dir, ShxBuilder::bigFont({{0x8140, hex("0144024400")}},
                                                       ShxBuilder::bigDescription(info)));
        QVERIFY(font);
        QCOMPARE(font->glyph(0x8140).advance, advance);
    }

    void bigFontSubshapeForms_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QPointF>("last");
        const QByteArray plain = hex("0a0000");
        const QByteArray extended = hex("0a00000a00");
        // Shape 0x8141 draws one unit right.
        QTest::newRow("one-byte") << plain << hex("074100") << QPointF(1, 0);
        QTest::newRow("extended-two-bytes") << extended << hex("07814100") << QPointF(1, 0);
        // There is no shape 0x4181, so the number is tried with its bytes swapped, which finds
        // 0x8141.
        QTest::newRow("extended-swapped") << extended << hex("07418100") << QPointF(1, 0);
        // The subshape is placed at offset (2, 3) and draws one unit to the right, ending at (3,
        // 3) before the flip.
        QTest::newRow("zero-form-offset") << plain << hex("0700814102030a00") << QPointF(3, -3);
        // The size 10 by 10 equals the font's own height and width, so the unit stroke keeps its
        // length.
        QTest::newRow("zero-form-extended") << extended << hex("0700814100000a0a00") << QPointF(1, 0);
    }
    void bigFontSubshapeForms()
    {
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, code);
        QFETCH(QPointF, last);
        QTemporaryDir dir;
        auto font = loadBytes(dir, ShxBuilder::bigFont({{0x8140, code}, {0x8141, hex("1000")}, {0x41, hex("1000")}},
                                                       ShxBuilder::bigDescription(info)));
        QVERIFY(font);
        const ShxGlyph& g = font->glyph(0x8140);
        QCOMPARE(g.polylines.size(), 1);
        QVERIFY(near(g.polylines.first().last(), last));
    }

    // The call names 0x4200, which does not exist, so 0x0042 is used: 4 up, then the caller's unit
    // to the right.
    void unicodeSubshapeTriesSwappedNumber()
    {
        QTemporaryDir dir;
        auto font = loadBytes(dir, ShxBuilder::uniFont({{0x4E2D, hex("0742001000")}, {0x0042, hex("4400")}}, 8, 2));
        QVERIFY(font);
        const ShxGlyph& g = font->glyph(0x4E2D);
        QCOMPARE(g.polylines.first(), QPolygonF(Points{{0, 0}, {0, -4}, {1, -4}}));
    }

    void runawayShapeIsBoundedPerGlyph()
    {
        // Full circles then itself: stopped by the step budget, not by memory.
        QByteArray code;
        while (code.size() < 4080)
            code += hex("0a0100");
        code += hex("070100");
        const ShxGlyph g = shapeGlyph(code);
        QVERIFY(g.valid);
        QVERIFY(totalPoints(g) <= ShxFont::kMaxGlyphPoints);
        // The lower bound makes sure that the limit does not cut shapes far too early, which an
        // upper bound alone would not notice.
        QVERIFY(totalPoints(g) > 100000);
    }

    void hugeScaleStopsInsteadOfProducingInfinities()
    {
        QByteArray code;
        // 200 factors of 255 multiply to about 10^481, beyond the largest double of about 1.8 *
        // 10^308, so an unchecked scale would become infinite.
        for (int k = 0; k < 200; ++k)
            code += hex("04ff");
        code += hex("10100a0100070200");
        // Shape 1 draws a circle after shape 3 returns. As the scale is shared with the caller,
        // that circle also has to cope with whatever scale shape 3 left behind.
        const ShxGlyph g = shapeGlyph(hex("1007030a010000"), false, {{3, code}, {2, hex("0700ff01")}});
        QVERIFY(g.valid);
        QVERIFY(std::isfinite(g.advance));
        QVERIFY(std::isfinite(g.bounds.width()) && std::isfinite(g.bounds.height()));
        for (const QPolygonF& p : g.polylines) {
            for (const QPointF& q : p)
                QVERIFY(std::isfinite(q.x()) && std::isfinite(q.y()));
        }
    }
};

QTEST_GUILESS_MAIN(TestShxInterpreter)
#include "tst_shxinterpreter.moc"
