/*
 * Checks the conversion of glyphs into pen strokes at several levels: name and number formatting,
 * thinning and tracing of small hand-drawn rasters, polyline simplification, the geometry helpers,
 * and whole conversions written to a file. The raster tests draw their input as text rows, so the
 * expected pixel paths can be read off the picture. Tests that need real glyphs share one font
 * loaded before the first test and are skipped when it could not be loaded. The file tests write
 * into a temporary directory of their own, then compare the return value, the finished signal and
 * the bytes on disk, which have to agree.
 */
#include "fonts/nuvfont.h"
#include "fonts/stfformat.h"
#include "fonts/strokefontconverter.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using Raster = QList<unsigned char>;
using Polylines = QList<QPolygonF>;

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Rows of '#' (ink) and '.' (blank), all of one width.
Raster rasterFrom(const QStringList& rows, int* width, int* height)
{
    *height = int(rows.size());
    *width = rows.isEmpty() ? 0 : int(rows.first().size());
    // Pixels are stored row by row, so (x, y) sits at index y * width + x. The width is taken from
    // the first row alone; a row of another length would shift the pixels after it.
    Raster raster;
    for (const QString& row : rows)
        for (const QChar c : row)
            raster.append(c == QLatin1Char('#') ? 1 : 0);
    return raster;
}

// The parameter type lets callers write nested braces such as {{0, 0}, {2, 0}} and have each inner
// pair become a QPointF.
QPolygonF points(std::initializer_list<QPointF> list)
{
    return QPolygonF(QList<QPointF>(list));
}

// A file that cannot be opened reads as an empty array, so comparing the result with non-empty
// content also fails when the file has vanished.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot of the same name without the suffix then runs once per row, fetching its columns by
// name.
class TestStrokeFontConverter : public QObject
{
    Q_OBJECT
private:
    QFont m_font;
    // Stays false when the font file is missing or rejected. Tests that use m_font must check it
    // first, because m_font is then only a default font with unknown glyphs.
    bool m_haveFont = false;

private slots:
    // Qt Test calls this slot once before the other tests, so the font is registered for the whole
    // run.
    void initTestCase()
    {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kDejaVuSans));
        // addApplicationFont returns -1 on failure, while 0 is a valid id.
        if (id >= 0) {
            m_font = QFont(QFontDatabase::applicationFontFamilies(id).value(0));
            m_haveFont = true;
        }
    }

    // Only the stroke width differs from the default parameters here, so the rest of the suffix is
    // the same in each row. A whole width is written without decimals (4.0 gives s4), a fractional
    // one with them (2.5 gives s2.5).
    void outputFileName_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("strokeWidth");
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces replaced") << QStringLiteral("Noto Sans CJK SC") << 4.0
                                         << QStringLiteral("Noto_Sans_CJK_SC_256x256_s4_g4.stf");
        QTest::newRow("plain family") << QStringLiteral("Arial") << 4.0 << QStringLiteral("Arial_256x256_s4_g4.stf");
        QTest::newRow("fractional stroke") << QStringLiteral("Arial") << 2.5 << QStringLiteral("Arial_256x256_s2.5_g4.stf");
        // Replacement works per character: the two ideographs give two underscores and the dot
        // gives one, while the hyphen and the existing underscore stay, hence "__-A_b_c".
        QTest::newRow("non-ascii and punctuation") << QStringLiteral("宋体-A.b_c") << 4.0
                                                   << QStringLiteral("__-A_b_c_256x256_s4_g4.stf");
        // Without a family the name starts with "font" instead of a bare underscore.
        QTest::newRow("empty family") << QString() << 4.0 << QStringLiteral("font_256x256_s4_g4.stf");
    }
    void outputFileName()
    {
        QFETCH(QString, family);
        QFETCH(double, strokeWidth);
        QFETCH(QString, name);
        QFont font;
        font.setFamilies(family.isEmpty() ? QStringList() : QStringList{family});
        // A font built without families may still report one. The fallback name cannot be reached
        // then, so the row is skipped rather than failed.
        if (family.isEmpty() && !font.family().isEmpty())
            QSKIP("the platform gives every font a default family");
        StrokeFontConverter::Params params;
        params.strokeWidth = strokeWidth;
        QCOMPARE(StrokeFontConverter::makeOutputFileName(font, params), name);
    }

    void defaultParamsMatchTheDialogDefaults()
    {
        const StrokeFontConverter::Params p;
        QCOMPARE(p.rasterWidth, 256);
        QCOMPARE(p.rasterHeight, 256);
        // Both ends belong to the range, as the three-glyph run over 0x41 to 0x43 further down
        // shows, so the default covers 0x9FEF - 0x4E00 + 1 = 20976 code points.
        QCOMPARE(p.firstCode, 0x4E00);
        QCOMPARE(p.lastCode, 0x9FEF);
        QVERIFY(p.onlyInFont);
        QVERIFY(p.extraRanges.isEmpty());
    }

    // The hex part is padded with zeros to at least four digits and grows when the code needs
    // more: 0x41 gives U+0041, 0x1F600 gives U+1F600. The font reader finds glyphs by these keys,
    // so the form is part of the file format.
    void glyphKeyIsUpperCaseHex_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("A") << 0x41u << QStringLiteral("U+0041");
        QTest::newRow("e acute") << 0xE9u << QStringLiteral("U+00E9");
        QTest::newRow("cjk") << 0x4E2Du << QStringLiteral("U+4E2D");
        QTest::newRow("beyond bmp") << 0x1F600u << QStringLiteral("U+1F600");
    }
    void glyphKeyIsUpperCaseHex()
    {
        QFETCH(uint, code);
        QFETCH(QString, key);
        QCOMPARE(StfFormat::glyphKey(code), key);
    }

    void coordinatesKeepThreeDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("cut") << 0.12345 << QByteArray("0.123");
        // Separates rounding from cutting: 0.0005 * 1000 is 0.5, which rounds up to 1 and is
        // written as 0.001, where cutting would give 0.
        QTest::newRow("half up") << 0.0005 << QByteArray("0.001");
        // Negative halves move away from zero too. Rounding by floor(x + 0.5) would turn -0.5 into
        // 0 and fail this row.
        QTest::newRow("half away from zero") << -0.0005 << QByteArray("-0.001");
        QTest::newRow("whole") << 1.0 << QByteArray("1");
    }
    void coordinatesKeepThreeDecimals()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        // A glyph is an array of strokes, a stroke an array of points and a point an [x, y] pair,
        // so one stroke of one point yields three nested brackets.
        const QJsonArray glyph = StfFormat::strokesToJson({points({QPointF(value, 0.5)})},
                                                          StrokeFontConverter::kCoordinateDecimals);
        const QByteArray text = QJsonDocument(glyph).toJson(QJsonDocument::Compact);
        // Compares the text rather than the parsed number, so that surplus digits left by the
        // rounding arithmetic would show.
        QCOMPARE(text, "[[[" + written + ",0.5]]]");
    }

    void tinyInkIsDroppedByTracing_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("single pixel") << QStringList{".....", ".....", "..#..", ".....", "....."};
        // Two touching pixels are still too few for a traced line, although a finished stroke may
        // well have two points: simplification runs on lines that have already passed this limit.
        QTest::newRow("isolated pair") << QStringList{".....", ".....", "..##.", ".....", "....."};
        QTest::newRow("no ink") << QStringList{"....", "....", "...."};
    }
    void tinyInkIsDroppedByTracing()
    {
        QFETCH(QStringList, rows);
        int w = 0, h = 0;
        const Raster raster = rasterFrom(rows, &w, &h);
        StrokeFontConverter converter;
        QVERIFY(converter.skeletonizeRaster(raster, w, h).isEmpty());
    }

    // The bar covers rows 1 to 3, so its centre line is y = 2, and both long sides have to be worn
    // away evenly to end there.
    void thickBarThinsToOneLine()
    {
        int w = 0, h = 0;
        const Raster raster = rasterFrom({"............",
                                          ".##########.",
                                          ".##########.",
                                          ".##########.",
                                          "............"}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QCOMPARE(lines.size(), 1);
        // Thinning may also eat into the ends of the ten-pixel bar, so only a lower bound on the
        // length is checked.
        QVERIFY(lines.first().size() >= 6);
        for (const QPointF& p : lines.first())
            QCOMPARE(p.y(), 2.0);
    }

    // The ink touches the top, left and right edges of the raster. Row 0 has to survive in full
    // even though the same three-row bar with a blank margin shrinks to its middle row.
    void borderPixelsAreNeverRemoved()
    {
        int w = 0, h = 0;
        const Raster raster = rasterFrom({"########",
                                          "########",
                                          "########",
                                          "........",
                                          "........"}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QVERIFY(!lines.isEmpty());
        // Tracing begins at the top-left pixel and runs right along the edge, so point x of the
        // first line is (x, 0). What the line does after the first w points is left open.
        const QPolygonF top = lines.first();
        for (int x = 0; x < w; ++x)
            QCOMPARE(top.at(x), QPointF(x, 0));
    }

    // With only two rows each pixel lies on the border, so none may be removed. The one line has
    // to visit all 5 * 2 = 10 pixels.
    void narrowRasterIsTracedUnthinned()
    {
        int w = 0, h = 0;
        const Raster raster = rasterFrom({"#####", "#####"}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().size(), 10);
    }

    void plusSignFollowsNeighbourOrder()
    {
        // Thinning leaves a one-pixel plus alone. From the top arm the walk
        // reaches (3,2), whose down-right neighbour (4,3) comes before the
        // centre below it, so the first line cuts the corner into the right
        // arm; the left arm then runs through the centre into the lower arm.
        int w = 0, h = 0;
        const Raster raster = rasterFrom({".......",
                                          "...#...",
                                          "...#...",
                                          ".#####.",
                                          "...#...",
                                          "...#...",
                                          "......."}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), points({{3, 1}, {3, 2}, {4, 3}, {5, 3}}));
        // Starts at (1,3), the first unused pixel in row order. The two lines hold 4 + 5 = 9
        // points, which is the number of ink pixels in the plus: a pixel used by one line is not
        // used again by the other.
        QCOMPARE(lines.at(1), points({{1, 3}, {2, 3}, {3, 3}, {3, 4}, {3, 5}}));
    }

    void squareRingTracesAsOneOpenLine()
    {
        int w = 0, h = 0;
        const Raster raster = rasterFrom({"......",
                                          ".####.",
                                          ".#..#.",
                                          ".#..#.",
                                          ".####.",
                                          "......"}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QCOMPARE(lines.size(), 1);
        // The route pins the neighbour order: from (1,1) right wins over down, from (3,1) right
        // wins over down-right, and from (4,3) down wins over down-left. The line ends at (1,2),
        // next to its start, and the start is not repeated, so the ring stays open by one step.
        QCOMPARE(lines.first(), points({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                                        {3, 4}, {2, 4}, {1, 4}, {1, 3}, {1, 2}}));
    }

    void skeletonPixelsStayInsideTheInk()
    {
        int w = 0, h = 0;
        const Raster raster = rasterFrom({"..........",
                                          ".########.",
                                          ".########.",
                                          ".###..###.",
                                          ".###..###.",
                                          ".########.",
                                          ".########.",
                                          ".........."}, &w, &h);
        StrokeFontConverter converter;
        const Polylines lines = converter.skeletonizeRaster(raster, w, h);
        QVERIFY(!lines.isEmpty());
        for (const QPolygonF& line : lines) {
            for (qsizetype i = 0; i < line.size(); ++i) {
                const QPointF p = line.at(i);
                // Traced points are whole pixel coordinates, so they index the original raster
                // directly. Thinning may only remove ink; a point on a blank pixel would mean that
                // it had added some.
                QCOMPARE(raster.at(int(p.y()) * w + int(p.x())), 1);
                if (i > 0) {
                    // Consecutive points are 8-neighbours.
                    QVERIFY(std::abs(p.x() - line.at(i - 1).x()) <= 1);
                    QVERIFY(std::abs(p.y() - line.at(i - 1).y()) <= 1);
                }
            }
        }
    }

    // The end points are kept, and an inner point survives only if its distance from the chord is
    // greater than the tolerance; equal is not enough.
    void rdpSimplification_data()
    {
        QTest::addColumn<QPolygonF>("in");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QPolygonF>("out");
        QTest::newRow("collinear") << points({{0, 0}, {1, 0}, {2, 0}}) << 0.01 << points({{0, 0}, {2, 0}});
        QTest::newRow("exactly at tolerance") << points({{0, 0}, {1, 0.01}, {2, 0}}) << 0.01
                                              << points({{0, 0}, {2, 0}});
        QTest::newRow("beyond tolerance") << points({{0, 0}, {1, 0.02}, {2, 0}}) << 0.01
                                          << points({{0, 0}, {1, 0.02}, {2, 0}});
        QTest::newRow("two points unchanged") << points({{0, 0}, {0, 0}}) << 0.01 << points({{0, 0}, {0, 0}});
        // The corner (2,0) is farthest from the chord (0,0)-(2,2), at about 1.41, so the line is
        // split there. In both halves the middle point lies on the new chord, at distance 0, and
        // is dropped.
        QTest::newRow("corner kept") << points({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}) << 0.01
                                     << points({{0, 0}, {2, 0}, {2, 2}});
        // The first and last points coincide, so the chord has no length and distance is measured
        // to that point: 1 for (1,0) and about 1.41 for (1,1). The split falls at (1,1), and (1,0)
        // is then about 0.71 from the chord (0,0)-(1,1), so it stays as well.
        QTest::newRow("closed loop keeps farthest") << points({{0, 0}, {1, 0}, {1, 1}, {0, 0}}) << 0.01
                                                    << points({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
        // With tolerance 0 a distance of 0 still does not exceed it, so the middle point goes. The
        // equal end points are not merged.
        QTest::newRow("all distances zero") << points({{0, 0}, {0, 0}, {0, 0}}) << 0.0
                                            << points({{0, 0}, {0, 0}});
    }
    void rdpSimplification()
    {
        QFETCH(QPolygonF, in);
        QFETCH(double, tolerance);
        QFETCH(QPolygonF, out);
        // Filled beforehand with a stray point to show that the output is replaced, not appended
        // to.
        QPolygonF result = points({{9, 9}});
        StrokeFontConverter::rdpSimplify(in, tolerance, result);
        QCOMPARE(result, out);
    }

    void geometryHelpers()
    {
        using S = StrokeFontConverter;
        QCOMPARE(S::distance(QPointF(0, 0), QPointF(3, 4)), 5.0);
        QCOMPARE(S::lerp(QPointF(0, 0), QPointF(2, 4), 0.25), QPointF(0.5, 1));
        // The four points are two vectors, each given as start and end. Only their directions
        // count, which is why the pair starting at (5,5) below gives 0.
        QCOMPARE(S::vecAngle(QPointF(0, 0), QPointF(1, 0), QPointF(0, 0), QPointF(-2, 0)), M_PI);
        // A vector of zero length has no direction; the result is fixed at a right angle instead
        // of a NaN from dividing by zero.
        QCOMPARE(S::vecAngle(QPointF(0, 0), QPointF(0, 0), QPointF(0, 0), QPointF(1, 0)), M_PI / 2);
        QCOMPARE(S::vecAngle(QPointF(0, 0), QPointF(1, 0), QPointF(5, 5), QPointF(7, 5)), 0.0);

        QPointF hit;
        // Segments that merely share an end point count as intersecting.
        QVERIFY(S::lineIntersect(QPointF(0, 0), QPointF(1, 1), QPointF(1, 1), QPointF(2, 0), &hit));
        QCOMPARE(hit, QPointF(1, 1));
        QVERIFY(S::lineIntersect(QPointF(0, 0), QPointF(2, 2), QPointF(0, 2), QPointF(2, 0), &hit));
        QCOMPARE(hit, QPointF(1, 1));
        QVERIFY(!S::lineIntersect(QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)));
        // The lines through these segments would meet at (3,3), but the first segment ends at
        // (1,1), so there is no hit. The output pointer may be left out.
        QVERIFY(!S::lineIntersect(QPointF(0, 0), QPointF(1, 1), QPointF(3, 0), QPointF(3, 5)));

        // For a point on the segment's line, gives how far it lies past the nearer end: -3 is 3
        // before the start, 12 is 2 beyond the end at 10, and inside the segment the value is 0.
        QCOMPARE(S::onlineValue(QPointF(-3, 0), QPointF(0, 0), QPointF(10, 0)), 3.0);
        QCOMPARE(S::onlineValue(QPointF(12, 0), QPointF(0, 0), QPointF(10, 0)), 2.0);
        QCOMPARE(S::onlineValue(QPointF(5, 0), QPointF(0, 0), QPointF(10, 0)), 0.0);

        // The foot is the projection on the infinite line and is not clamped to the segment:
        // (14,3) projects to (14,0), 3 away, and the overshoot is 14 - 10 = 4.
        const S::SegmentProjection beyond = S::pt2seg(QPointF(14, 3), QPointF(0, 0), QPointF(10, 0));
        QCOMPARE(beyond.foot, QPointF(14, 0));
        QCOMPARE(beyond.distance, 3.0);
        QCOMPARE(beyond.overshoot, 4.0);
        // A segment without length acts as a point: the foot is that point, and distance and
        // overshoot are both the plain distance, here 5 from the 3-4-5 triangle.
        const S::SegmentProjection degenerate = S::pt2seg(QPointF(3, 4), QPointF(0, 0), QPointF(0, 0));
        QCOMPARE(degenerate.foot, QPointF(0, 0));
        QCOMPARE(degenerate.distance, 5.0);
        QCOMPARE(degenerate.overshoot, 5.0);
    }

    void rasterHasTheRequestedSize()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        StrokeFontConverter converter;
        const Raster a = converter.rasterizeChar(QLatin1Char('A'), m_font, 64, 48);
        QCOMPARE(a.size(), 64 * 48);
        QVERIFY(a.contains(1));
        for (const unsigned char v : a)
            QVERIFY(v == 0 || v == 1);
        // A character without ink still gives a raster of full size filled with zeros, not an
        // empty list.
        const Raster space = converter.rasterizeChar(QLatin1Char(' '), m_font, 64, 48);
        QCOMPARE(space.size(), 64 * 48);
        QVERIFY(!space.contains(1));
    }

    void characterStrokesLieInTheCell()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        StrokeFontConverter converter;
        StrokeFontConverter::Params params;
        params.rasterWidth = 128;
        params.rasterHeight = 128;
        // Coordinates come back as fractions of the cell, not as pixels, so the bounds are 0 and 1
        // whatever the raster size.
        const Polylines strokes = converter.convertChar(QLatin1Char('H'), m_font, params);
        QVERIFY(!strokes.isEmpty());
        for (const QPolygonF& stroke : strokes) {
            QVERIFY(stroke.size() > 1);
            for (const QPointF& p : stroke) {
                QVERIFY(p.x() >= 0.0 && p.x() <= 1.0);
                QVERIFY(p.y() >= 0.0 && p.y() <= 1.0);
            }
        }
        QVERIFY(converter.convertChar(QLatin1Char(' '), m_font, params).isEmpty());
    }

    void convertedFontIsAValidStrokeFont()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.stf"));
        StrokeFontConverter converter;
        QSignalSpy finished(&converter, &StrokeFontConverter::finished);
        StrokeFontConverter::Params params;
        params.rasterWidth = 96;
        params.rasterHeight = 96;
        params.firstCode = 0x41;
        params.lastCode = 0x43;
        // The main range gives A, B and C, and the extra ranges add the space and é, which makes
        // five codes in total.
        params.extraRanges = {{0x20, 0x20}, {0xE9, 0xE9}};
        QList<int> indices;
        QList<int> totals;
        QString chars;
        const bool ok = converter.convertFontToJson(
            m_font, path, params,
            [&](int current, int total, QChar ch) {
                indices.append(current);
                totals.append(total);
                chars.append(ch);
            },
            [] { return false; });
        QVERIFY(ok);
        // Progress counts from 1 and is reported once per code, main range first and then the
        // extra ranges in the order given. The space is counted although it leaves nothing in the
        // file.
        QCOMPARE(indices, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(totals, (QList<int>{5, 5, 5, 5, 5}));
        QCOMPARE(chars, QStringLiteral("ABC é"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("转换完成：") + path);

        const QJsonObject root = QJsonDocument::fromJson(readAll(path)).object();
        // Only characters with strokes get an entry, so the space is missing. QJsonObject returns
        // its keys sorted.
        QCOMPARE(root.keys(), (QStringList{"U+0041", "U+0042", "U+0043", "U+00E9"}));
        for (const QString& key : root.keys()) {
            const QJsonArray strokes = root.value(key).toArray();
            QVERIFY(!strokes.isEmpty());
            for (const QJsonValue& stroke : strokes) {
                QVERIFY(stroke.toArray().size() > 1);
                for (const QJsonValue& point : stroke.toArray()) {
                    const QJsonArray xy = point.toArray();
                    QCOMPARE(xy.size(), 2);
                    for (const QJsonValue& v : xy) {
                        // The default of -1 makes a value that is not a number fail the range
                        // check below.
                        const double c = v.toDouble(-1);
                        QVERIFY(c >= 0.0 && c <= 1.0);
                        // A value with at most three decimals is unchanged by rounding to
                        // thousandths, whereas 0.1234 would become 0.123 and fail.
                        QCOMPARE(std::round(c * 1000) / 1000, c);
                    }
                }
            }
        }
        NuvFont font;
        // Reads the file back through the font loader, so that writer and reader are held to the
        // same format.
        QVERIFY(font.load(path));
        QCOMPARE(font.span, 0.0);
        QCOMPARE(font.glyphs.size(), 4);
        // The flags of a character hold the value 2 once for each of its strokes, so counting it
        // must give the number of polylines stored under the character's code.
        QCOMPARE(font.strokeFlags(QLatin1Char('A')).count(2), font.glyphs.value(0x41).size());
    }

    // The total is the sum of last - first + 1 over the ranges, with no clamping at zero. The main
    // range adds 1; 0x50 to 0x4F adds 0 and leaves 1, while 0x50 to 0x4E adds -1 and leaves 0.
    void progressTotalCountsInvertedRanges_data()
    {
        QTest::addColumn<int>("extraFirst");
        QTest::addColumn<int>("extraLast");
        QTest::addColumn<int>("total");
        QTest::newRow("empty range") << 0x50 << 0x4F << 1;
        QTest::newRow("inverted range") << 0x50 << 0x4E << 0;
    }
    void progressTotalCountsInvertedRanges()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        QFETCH(int, extraFirst);
        QFETCH(int, extraLast);
        QFETCH(int, total);
        QTemporaryDir dir;
        StrokeFontConverter converter;
        StrokeFontConverter::Params params;
        params.rasterWidth = params.rasterHeight = 64;
        params.firstCode = params.lastCode = 0x49;
        params.extraRanges = {{extraFirst, extraLast}};
        QList<int> totals;
        QVERIFY(converter.convertFontToJson(m_font, dir.filePath(QStringLiteral("i.stf")), params,
                                            [&](int, int t, QChar) { totals.append(t); }));
        // Progress is reported exactly once in both rows, for the single code of the main range,
        // so a backward range contributes no characters.
        QCOMPARE(totals, QList<int>{total});
    }

    // cancelAt is the number of the poll that answers yes. With 3, two polls let the work go on
    // before the third stops it; with 0 no poll matches, since counting starts at 1, and the run
    // fails because a space yields no strokes.
    void failureLeavesExistingFileUnchanged_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel at once") << 1 << 0x41 << 0x44 << QStringLiteral("已取消");
        QTest::newRow("cancel after a partial run") << 3 << 0x41 << 0x44 << QStringLiteral("已取消");
        QTest::newRow("no glyph at all") << 0 << 0x20 << 0x20 << QString();
    }
    void failureLeavesExistingFileUnchanged()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        QFETCH(int, cancelAt);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.stf"));
        const QByteArray before = R"({"U+0041": [[[0,0],[1,1]]]})";
        {
            // The inner scope closes the file, and so flushes its content, before the converter
            // works on the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        StrokeFontConverter converter;
        QSignalSpy finished(&converter, &StrokeFontConverter::finished);
        StrokeFontConverter::Params params;
        params.rasterWidth = params.rasterHeight = 64;
        params.firstCode = first;
        params.lastCode = last;
        int polls = 0;
        // The progress callback is passed empty, so the conversion has to run without one.
        QVERIFY(!converter.convertFontToJson(m_font, path, params, {},
                                             [&] { return ++polls == cancelAt; }));
        QCOMPARE(readAll(path), before);
        // A failed run also emits finished exactly once, so a listener that waits for it is
        // released.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        // The row without a message leaves the wording open and checks only that success was not
        // announced.
        if (!message.isEmpty())
            QCOMPARE(finished.first().at(1).toString(), message);
        else
            QVERIFY(finished.first().at(1).toString() != QStringLiteral("转换完成：") + path);

        // Nothing appears where there was no file before either.
        const QString fresh = dir.filePath(QStringLiteral("fresh.stf"));
        // The counter has to start over, or it would already be at or past cancelAt and the second
        // run would not be cancelled.
        polls = 0;
        QVERIFY(!converter.convertFontToJson(m_font, fresh, params, {},
                                             [&] { return ++polls == cancelAt; }));
        QVERIFY(!QFile::exists(fresh));
    }

    void unwritableOutputIsReported()
    {
        if (!m_haveFont)
            QSKIP("DejaVu Sans is not installed");
        QTemporaryDir dir;
        // The parent folders are not created, neither here nor by the converter, so opening the
        // output fails even though the glyph itself converts.
        const QString path = dir.filePath(QStringLiteral("missing/folder/x.stf"));
        StrokeFontConverter converter;
        QSignalSpy finished(&converter, &StrokeFontConverter::finished);
        StrokeFontConverter::Params params;
        params.rasterWidth = params.rasterHeight = 64;
        params.firstCode = params.lastCode = 0x4C;
        // Both callbacks are optional; this call leaves them out altogether.
        QVERIFY(!converter.convertFontToJson(m_font, path, params));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toString(), QStringLiteral("无法写入文件：") + path);
    }
};

QTEST_MAIN(TestStrokeFontConverter)
#include "tst_strokefontconverter.moc"
