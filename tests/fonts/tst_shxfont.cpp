/*
 * Tests ShxFont and ShxFontCache with fonts that ShxBuilder assembles in memory, written to a
 * temporary directory and loaded back from disk. The three sample fonts give shape 0x41 the same
 * upward stroke, so one assertion serves all three formats. Many tests damage one count, size or
 * offset of a valid sample to reach a single check in the reader. Expected warnings are registered
 * before the load that emits them, because QTest fails a test whose ignored message does not
 * arrive. The truncation and corruption tests replace the global message handler instead.
 */
#include "fonts/fontpaths.h"
#include "fonts/shxfont.h"
#include "shxbuilder.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using ShxBuilder::Shape;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Swallows the reader's own warnings while hostile files are loaded and
// counts anything else, which would be a fault.
int g_foreignMessages = 0;
// Set while a ReaderWarningsSwallowed object is alive. It receives the messages that are not
// swallowed, so they still reach the test log.
QtMessageHandler g_previousHandler = nullptr;

void swallowReaderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Both conditions must hold for a message to be dropped. A critical message with this prefix,
    // or a warning raised by Qt itself, is counted and passed on.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("ShxFont: ")))
        return;
    ++g_foreignMessages;
    g_previousHandler(type, context, text);
}

// Installs the filter for the lifetime of one scope. Only one object may exist at a time: a nested
// one would store swallowReaderWarnings as its own previous handler, and the first foreign message
// would then recurse without end.
class ReaderWarningsSwallowed
{
public:
    ReaderWarningsSwallowed()
    {
        // The count starts again with each object, so a test has to read it before another object
        // is created.
        g_foreignMessages = 0;
        g_previousHandler = qInstallMessageHandler(swallowReaderWarnings);
    }
    // Runs on every exit from the test, including the early return of a failing QVERIFY, so the
    // filter does not leak into later tests.
    ~ReaderWarningsSwallowed() { qInstallMessageHandler(g_previousHandler); }
};

// Matches a message by its beginning and leaves the rest open, for warnings that go on with a path
// or numbers. The text is escaped so that its punctuation is not read as pattern syntax.
QRegularExpression startsWith(const char* text)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QLatin1String(text)));
}

// In a vector byte the high digit is the length and the low digit the direction: 0x14 is length 1
// in direction 4, up, and 0x10 is length 1 in direction 0, right. The 00 after it ends the shape.
const QByteArray kUp = hex("1400");     // one unit up
const QByteArray kRight = hex("1000");  // one unit right

// Shape 0x43 is a full circle of radius 1 and comes last in the file, which the test that cuts off
// the final bytes relies on. The description 8 above and 2 below gives an em height of 10.
QByteArray sampleShapeFile()
{
    return ShxBuilder::shapeFile({{0x41, kUp}, {0x42, kRight}, {0x43, hex("0a010000")}},
                                 ShxBuilder::shapeDescription(8, 2));
}

// Shape 0xD6D0 draws nothing itself. It calls 0x8140 through the two-byte form and then 0x41
// through the zero form with offset and size all zero, so it goes one right and one up. The
// description has five bytes with a zero second byte, which selects the extended form.
QByteArray sampleBigFont()
{
    return ShxBuilder::bigFont({{0x41, kUp}, {0xD6D0, hex("078140070000410000000000")}, {0x8140, kRight}},
                               ShxBuilder::bigDescription(hex("0a00020900")));
}

// Shape 0x4E2D calls 0x0041 and then 0x2D4E, both stored high byte first. 0x2D4E is 0x4E2D with
// its bytes swapped, so a reader that tried the swapped number first would call the shape itself
// instead of the stroke to the right.
QByteArray sampleUniFont()
{
    return ShxBuilder::uniFont({{0x41, kUp}, {0x4E2D, hex("070041072d4e00")}, {0x2D4E, kRight}}, 8, 2);
}

} // namespace

class TestShxFont : public QObject
{
    Q_OBJECT
private:
    // Removed together with the test object, so files written by one test stay on disk until the
    // whole run ends.
    QTemporaryDir m_dir;
    int m_serial = 0;

    // Gives each font a file name of its own by counting m_serial up. Returns an empty path if the
    // file could not be written.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("font%1.shx").arg(++m_serial));
        if (!ShxBuilder::writeFile(path, bytes))
            return {};
        return path;
    }

private slots:
    // QTest calls this after every test function and every data row. Clearing the shared cache
    // keeps a font loaded by one test from being handed to the next.
    void cleanup() { ShxFontCache::clear(); }

    void newFontIsEmpty()
    {
        ShxFont font;
        QVERIFY(!font.isLoaded());
        QCOMPARE(font.fileType(), qint32(ShxFont::NotLoaded));
        // The em height of a font without data. A failed load has to bring this value back, see
        // failedLoadForgetsThePreviousFont().
        QCOMPARE(font.emHeight(), 1024.0f);
        QVERIFY(font.availableCodes().isEmpty());
    }

    void loadsEachVariant_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("shapeCount");
        QTest::newRow("shape-file") << sampleShapeFile() << int(ShxFont::ShapeFile) << 3;
        QTest::newRow("big-font") << sampleBigFont() << int(ShxFont::BigFont) << 3;
        QTest::newRow("unicode-font") << sampleUniFont() << int(ShxFont::UnicodeFont) << 3;
    }
    void loadsEachVariant()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(int, shapeCount);
        ShxFont font;
        const QString path = write(bytes);
        QVERIFY(font.load(path));
        QVERIFY(font.isLoaded());
        QCOMPARE(font.fileType(), type);
        QCOMPARE(font.filePath(), path);
        QCOMPARE(font.availableCodes().size(), shapeCount);
        QVERIFY(font.hasGlyph(0x41));
        QVERIFY(!font.hasGlyph(0x44));
        // The stroke goes up in the shape's own coordinates, but glyphs have y pointing down, so
        // it ends at -1.
        QCOMPARE(font.glyph(0x41).polylines.first().last(), QPointF(0, -1));
        // The shape file and the unicode font add 8 above and 2 below. The big font states a
        // height of 0x0a, which is 10 as well.
        QCOMPARE(font.emHeight(), 10.0f);
    }

    void subshapesResolveInEachVariant()
    {
        // Extended big font: 7 hi lo, then the zero form 7 0 hi lo x y w h.
        ShxFont big;
        QVERIFY(big.load(write(sampleBigFont())));
        // Right through 0x8140, then up through 0x41. The single polyline also shows that a
        // subshape call does not lift the pen.
        QCOMPARE(big.glyph(0xD6D0).polylines.first(), QPolygonF(QList<QPointF>{{0, 0}, {1, 0}, {1, -1}}));
        ShxFont uni;
        QVERIFY(uni.load(write(sampleUniFont())));
        QCOMPARE(uni.glyph(0x4E2D).polylines.first(), QPolygonF(QList<QPointF>{{0, 0}, {0, -1}, {1, -1}}));
    }

    // The shape number of a character depends on the kind of font loaded. U+4E2D is D6 D0 in GBK:
    // a big font wants the high byte first, 0xD6D0, a shape file the low byte first, 0xD0D6, and a
    // unicode font the character itself. U+00E9 is A8 A6 in GBK, yet a shape file keeps it as
    // 0xE9. Without a font the low-first GBK number is used for both.
    void charactersMapToShapeNumbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("ch");
        QTest::addColumn<uint>("code");
        QTest::newRow("shape-file-hanzi") << sampleShapeFile() << 0x4E2Du << 0xD0D6u;
        QTest::newRow("big-font-hanzi") << sampleBigFont() << 0x4E2Du << 0xD6D0u;
        QTest::newRow("unicode-font-hanzi") << sampleUniFont() << 0x4E2Du << 0x4E2Du;
        QTest::newRow("shape-file-e-acute") << sampleShapeFile() << 0xE9u << 0xE9u;
        QTest::newRow("big-font-e-acute") << sampleBigFont() << 0xE9u << 0xA8A6u;
        QTest::newRow("unicode-font-e-acute") << sampleUniFont() << 0xE9u << 0xE9u;
        QTest::newRow("shape-file-ascii") << sampleShapeFile() << 0x41u << 0x41u;
        QTest::newRow("big-font-ascii") << sampleBigFont() << 0x41u << 0x41u;
        QTest::newRow("shape-file-unmapped") << sampleShapeFile() << 0x0E01u << 0u;
        // The code page has the euro sign as one byte above ASCII, which is no two-byte big font
        // number, so the result is 0.
        QTest::newRow("big-font-euro-single-byte") << sampleBigFont() << 0x20ACu << 0u;
        QTest::newRow("not-loaded-hanzi") << QByteArray() << 0x4E2Du << 0xD0D6u;
        QTest::newRow("not-loaded-e-acute") << QByteArray() << 0xE9u << 0xA6A8u;
    }
    void charactersMapToShapeNumbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, ch);
        QFETCH(uint, code);
        ShxFont font;
        // Empty bytes stand for a font that was not loaded at all, not for an empty file.
        if (!bytes.isEmpty())
            QVERIFY(font.load(write(bytes)));
        // QCOMPARE needs the same type on both sides, hence the cast to the uint of the data
        // column.
        QCOMPARE(uint(font.codeForChar(QChar(char16_t(ch)))), code);
    }

    // toShxCode() is static and knows no font, so its results agree with the not-loaded rows
    // above. A character without a GBK code gives 0, the same result as the nul character.
    void toShxCodeUsesLowFirstGbk_data()
    {
        QTest::addColumn<uint>("ch");
        QTest::addColumn<uint>("code");
        QTest::newRow("nul") << 0u << 0u;
        QTest::newRow("ascii") << 0x7Au << 0x7Au;
        QTest::newRow("hanzi") << 0x4E2Du << 0xD0D6u;
        QTest::newRow("latin1") << 0xE9u << 0xA6A8u;
        QTest::newRow("unmapped") << 0x0E01u << 0u;
    }
    void toShxCodeUsesLowFirstGbk()
    {
        QFETCH(uint, ch);
        QFETCH(uint, code);
        QCOMPARE(uint(ShxFont::toShxCode(QChar(char16_t(ch)))), code);
    }

    void refusesBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("warning");
        // One byte less than the smallest size that gets past the size check. The count-0 row
        // below has exactly 40 bytes and fails only later, in parsing.
        QByteArray small = sampleShapeFile().left(39);
        QTest::newRow("39-bytes") << small << QStringLiteral("ShxFont: file too small");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("ShxFont: file too small");
        QTest::newRow("unknown-header") << QByteArray(64, 'x') << QStringLiteral("ShxFont: unsupported header");
        // The shape count follows the 28-byte header, so padding with zeros yields a file of 40
        // bytes that declares no shapes.
        QByteArray noShapes = ShxBuilder::header("TEST shapes 1.0", 28);
        noShapes.resize(40, '\0');
        QTest::newRow("40-bytes-count-0") << noShapes << QStringLiteral("ShxFont: parse failed");
        QByteArray tag = QByteArray(40, 'x');
        // Only seven bytes remain from position 33, so the eight-byte tag makes the array one byte
        // longer and ends at index 40. It is therefore not complete within the first 40 bytes, and
        // the header counts as unsupported.
        tag.replace(33, 8, " shapes ");
        QTest::newRow("tag-beyond-40-bytes") << tag + QByteArray(20, '\0')
                                             << QStringLiteral("ShxFont: unsupported header");
    }
    void refusesBrokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, warning);
        ShxFont font;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
        QVERIFY(!font.load(write(bytes)));
        QVERIFY(!font.isLoaded());
        QCOMPARE(font.fileType(), qint32(ShxFont::NotLoaded));
    }

    void tooSmallWarningNamesTheSize()
    {
        ShxFont font;
        // The plain text overload compares the whole message, so the size has to be there and
        // nothing may follow it.
        QTest::ignoreMessage(QtWarningMsg, "ShxFont: file too small 39");
        QVERIFY(!font.load(write(QByteArray(39, ' '))));
    }

    // Loads a good font and then a bad one into the same object. The failure must wipe shapes,
    // type and em height, or the caller would go on drawing with the old font under a new path.
    void failedLoadForgetsThePreviousFont()
    {
        ShxFont font;
        QVERIFY(font.load(write(sampleShapeFile())));
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: parse failed"));
        QByteArray noShapes = ShxBuilder::header("TEST shapes 1.0", 28);
        noShapes.resize(40, '\0');
        QVERIFY(!font.load(write(noShapes)));
        QVERIFY(!font.isLoaded());
        QVERIFY(!font.hasGlyph(0x41));
        QCOMPARE(font.fileType(), qint32(ShxFont::NotLoaded));
        QCOMPARE(font.emHeight(), 1024.0f);
    }

    void missingFileCannotBeOpened()
    {
        ShxFont font;
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: cannot open"));
        QVERIFY(!font.load(m_dir.filePath(QStringLiteral("absent.shx"))));
    }

    void oversizedFileIsNotRead()
    {
        // The file begins with a valid sample, so its size is the only reason to refuse it. One
        // byte above the limit is the smallest size that must fail.
        const QString path = m_dir.filePath(QStringLiteral("huge.shx"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sampleShapeFile());
            QVERIFY(f.resize(FontPaths::kMaxFontFileBytes + 1)); // sparse, cheap
        }
        ShxFont font;
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: file too large"));
        QVERIFY(!font.load(path));
        QFile::remove(path);
    }

    // 512 escape ranges are the most a big font may declare. With 513 the header check warns
    // first, naming the count, and the general parse failure follows, so both messages are
    // registered in that order.
    void bigFontEscapeRangeLimit_data()
    {
        QTest::addColumn<int>("ranges");
        QTest::addColumn<bool>("loads");
        QTest::newRow("512") << 512 << true;
        QTest::newRow("513") << 513 << false;
    }
    void bigFontEscapeRangeLimit()
    {
        QFETCH(int, ranges);
        QFETCH(bool, loads);
        const QByteArray bytes = ShxBuilder::bigFont({{0x8140, kUp}}, ShxBuilder::bigDescription(hex("0a00")),
                                                     quint16(ranges));
        ShxFont font;
        if (!loads) {
            QTest::ignoreMessage(QtWarningMsg, "ShxFont: bad bigfont header 2 513");
            QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: parse failed"));
        }
        QCOMPARE(font.load(write(bytes)), loads);
    }

    void bigFontIndexBeyondFileIsRefused()
    {
        QByteArray bytes = ShxBuilder::bigFont({{0x8140, kUp}}, ShxBuilder::bigDescription(hex("0a00")));
        // The index takes eight bytes per entry, so 65535 entries need 524280 bytes, far more than
        // this small file has. The count has to be checked against the file size before the index
        // is read.
        ShxBuilder::setU16(bytes, 27, 0xFFFF); // index would need 512 KiB
        ShxFont font;
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: bigfont index overflow 35 65535"));
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: parse failed"));
        QVERIFY(!font.load(write(bytes)));
    }

    void bigFontWrappingOffsetIsPassedOver()
    {
        // offset + count wraps to a small number in 32 bits; it must not read.
        QByteArray bytes = ShxBuilder::bigFont({{0x8140, kUp}, {0x8141, kRight}},
                                               ShxBuilder::bigDescription(hex("0a00")));
        // An index entry holds the number, then the size at +2 and the offset at +4. Here
        // 0xFFFFFFF0 + 0x40 is 0x100000030, which cut to 32 bits is only 48 and would pass a naive
        // check against the file size. Only this entry is dropped, and the first shape stays
        // usable.
        const qsizetype entry = ShxBuilder::bigIndexEntry(1, 2);
        ShxBuilder::setU16(bytes, entry + 2, 0x0040);
        ShxBuilder::setU32(bytes, entry + 4, 0xFFFFFFF0u);
        ShxFont font;
        QVERIFY(font.load(write(bytes)));
        QVERIFY(font.hasGlyph(0x8140));
        QVERIFY(!font.hasGlyph(0x8141));
    }

    void shapeSizeLimit_data()
    {
        QTest::addColumn<bool>("bigFont");
        QTest::newRow("shape-file") << false;
        QTest::newRow("big-font") << true;
    }
    // The limit is 4096 bytes for a whole entry: 4094 + 2 just fits, 4095 + 2 is dropped. The
    // shape behind the dropped one must still be found. In a shape file this depends on adding the
    // size of the dropped entry too, because positions there follow from the sizes before them.
    void shapeSizeLimit()
    {
        QFETCH(bool, bigFont);
        // Name "S" and its zero take two bytes of each entry.
        const Shape exact{0x8141, QByteArray(4094, char(0x10))};
        const Shape over{0x8142, QByteArray(4095, char(0x10))};
        const Shape after{0x8143, kUp};
        const QList<Shape> shapes{exact, over, after};
        const QByteArray bytes = bigFont ? ShxBuilder::bigFont(shapes, ShxBuilder::bigDescription(hex("0a00")))
                                         : ShxBuilder::shapeFile(shapes, ShxBuilder::shapeDescription(8, 2));
        ShxFont font;
        QVERIFY(font.load(write(bytes)));
        QVERIFY(font.hasGlyph(0x8141));
        QVERIFY(!font.hasGlyph(0x8142));
        QVERIFY(font.hasGlyph(0x8143));
        QCOMPARE(font.glyph(0x8143).polylines.first().last(), QPointF(0, -1));
    }

    // The first entry goes right and the second up, so an end at (0, -1) shows that the later one
    // replaced the earlier.
    void laterEntryWithSameNumberWins_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QList<Shape> shapes{{0x41, kRight}, {0x41, kUp}};
        QTest::newRow("shape-file") << ShxBuilder::shapeFile(shapes, ShxBuilder::shapeDescription(8, 2));
        QTest::newRow("big-font") << ShxBuilder::bigFont(shapes, ShxBuilder::bigDescription(hex("0a00")));
        QTest::newRow("unicode-font") << ShxBuilder::uniFont(shapes, 8, 2);
    }
    void laterEntryWithSameNumberWins()
    {
        QFETCH(QByteArray, bytes);
        ShxFont font;
        QVERIFY(font.load(write(bytes)));
        QCOMPARE(font.glyph(0x41).polylines.first().last(), QPointF(0, -1));
    }

    void shapeFileEntriesWithoutNameAreWholeShapes()
    {
        // Entry bytes with no zero byte at all: the whole entry is the code.
        QByteArray bytes = ShxBuilder::header("TEST shapes 1.0", 28);
        // Two entries follow, each a number and a size: 0x41 with two bytes, 0x42 with one. Their
        // data is two strokes of one unit for the first and a stroke of four units for the second,
        // hence the heights 2 and 4.
        ShxBuilder::putU16(bytes, 2);
        ShxBuilder::putU16(bytes, 0x41);
        ShxBuilder::putU16(bytes, 2);
        ShxBuilder::putU16(bytes, 0x42);
        ShxBuilder::putU16(bytes, 1);
        bytes += hex("1414") + hex("44");
        bytes.resize(48, '\0');
        ShxFont font;
        QVERIFY(font.load(write(bytes)));
        QCOMPARE(font.glyph(0x41).bounds.height(), 2.0);
        QCOMPARE(font.glyph(0x42).bounds.height(), 4.0);
    }

    // A described height of at least 10 is taken as it is: 8 + 2 gives 10, 20 + 5 gives 25.
    // Anything less, or no description, makes the font measure its shapes, and the tallest has to
    // exceed 5 units to count. Otherwise the em height falls back to 100.
    void emHeight_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<float>("em");
        const QList<Shape> tall{{0x41, hex("8400")}, {0x42, kUp}}; // 8 units high
        const QList<Shape> flat{{0x41, hex("5400")}, {0x42, kUp}}; // 5 units high
        QTest::newRow("described-8-2") << ShxBuilder::shapeFile(tall, ShxBuilder::shapeDescription(8, 2)) << 10.0f;
        QTest::newRow("described-6-2-measured") << ShxBuilder::shapeFile(tall, ShxBuilder::shapeDescription(6, 2)) << 8.0f;
        QTest::newRow("no-description-measured") << ShxBuilder::shapeFile(tall) << 8.0f;
        QTest::newRow("nothing-taller-than-5") << ShxBuilder::shapeFile(flat) << 100.0f;
        QTest::newRow("unicode-described") << ShxBuilder::uniFont(tall, 20, 5) << 25.0f;
        QTest::newRow("unicode-measured") << ShxBuilder::uniFont(tall, 3, 1) << 8.0f;
        QTest::newRow("big-extended-height")
            << ShxBuilder::bigFont(tall, ShxBuilder::bigDescription(hex("1800000c00"))) << 24.0f;
    }
    void emHeight()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(float, em);
        ShxFont font;
        QVERIFY(font.load(write(bytes)));
        QCOMPARE(font.emHeight(), em);
    }

    void emMeasurementSamplesAtMost200Shapes()
    {
        QList<Shape> shapes;
        for (quint16 n = 1; n <= 200; ++n)
            shapes.append({n, kUp});
        // The 200 shapes before it are one unit high and so too low to count. Were this one
        // measured, the result would be 8 instead of the fallback 100.
        shapes.append({0x4000, hex("8400")}); // tall, but beyond the sample
        ShxFont font;
        QVERIFY(font.load(write(ShxBuilder::shapeFile(shapes))));
        QCOMPARE(font.emHeight(), 100.0f);
    }

    void bigFontDescriptionForms_data()
    {
        // Observed through the em height (above + below when 10 or more) and
        // the advance of a shape ending at x = 0 (width, else above).
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<float>("em");
        QTest::addColumn<float>("advance");
        // With no description the shape itself is measured. It is only 8 units high at most and
        // the expected fallback shows it did not count, while the advance ends at its last resort,
        // 1.
        QTest::newRow("k0") << QByteArray() << 100.0f << 1.0f;
        QTest::newRow("k1") << hex("0c") << 12.0f << 12.0f;
        QTest::newRow("k3-no-below") << hex("0c0505") << 12.0f << 12.0f;
        // From four bytes on the second byte is the part below the baseline: 12 + 5 is 17. With
        // three bytes it is left out.
        QTest::newRow("k4") << hex("0c050600") << 17.0f << 12.0f;
        QTest::newRow("k5-byte1-set") << hex("0c05060700") << 17.0f << 12.0f;
        // Five bytes with a zero second byte are the extended form. The fourth byte is then the
        // width, 7, and replaces the height as the advance.
        QTest::newRow("k5-extended") << hex("0c00060700") << 12.0f << 7.0f;
    }
    void bigFontDescriptionForms()
    {
        QFETCH(QByteArray, info);
        QFETCH(float, em);
        QFETCH(float, advance);
        ShxFont font;
        QVERIFY(font.load(write(ShxBuilder::bigFont({{0x8140, hex("0144024400")}},
                                                    ShxBuilder::bigDescription(info)))));
        QCOMPARE(font.emHeight(), em);
        QCOMPARE(font.glyph(0x8140).advance, advance);
    }

    // The record count is at 25, the description size at 29 and the description itself from 31 on.
    // A description under 6 bytes, or one that leaves no room for records, refuses the font. A
    // count that is too high does not, since reading ends with the file and the records found by
    // then are kept.
    void unicodeFontLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        const QByteArray good = sampleUniFont();
        QByteArray shortDesc = good;
        ShxBuilder::setU16(shortDesc, 29, 5);
        QTest::newRow("description-below-6") << shortDesc << false;
        QByteArray longDesc = good;
        ShxBuilder::setU16(longDesc, 29, quint16(good.size() - 31));
        QTest::newRow("description-fills-file") << longDesc << false;
        QByteArray hugeCount = good;
        ShxBuilder::setU32(hugeCount, 25, 0xFFFFFFFFu);
        QTest::newRow("huge-record-count") << hugeCount << true;
        QTest::newRow("last-record-cut") << good.left(good.size() - 1) << true;
    }
    void unicodeFontLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        ShxFont font;
        if (!loads)
            QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: parse failed"));
        QCOMPARE(font.load(write(bytes)), loads);
        if (loads)
            QVERIFY(font.hasGlyph(0x41));
    }

    void shapeFileWithHugeCountIsRefused()
    {
        QByteArray bytes = sampleShapeFile();
        // At four bytes per index entry, 65535 shapes need 262140 bytes. Unlike the unicode font,
        // whose records are read one after another, a shape file with such a count is refused as a
        // whole.
        ShxBuilder::setU16(bytes, 28, 0xFFFF);
        ShxFont font;
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: parse failed"));
        QVERIFY(!font.load(write(bytes)));
    }

    void shapeFileStopsAtAnEntryBeyondTheFile()
    {
        const QByteArray bytes = sampleShapeFile();
        ShxFont font;
        QVERIFY(font.load(write(bytes.left(bytes.size() - 2)))); // last shape cut
        QVERIFY(font.hasGlyph(0x41));
        QVERIFY(font.hasGlyph(0x42));
        QVERIFY(!font.hasGlyph(0x43));
    }

    void everyTruncationIsHandled_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("shape-file") << sampleShapeFile();
        QTest::newRow("big-font") << sampleBigFont();
        QTest::newRow("unicode-font") << sampleUniFont();
    }
    // Tries every length from 0 to the full file. A load may fail or succeed, but each shape it
    // then lists must give a valid glyph, and nothing except the reader's own warnings may be
    // logged.
    void everyTruncationIsHandled()
    {
        QFETCH(QByteArray, bytes);
        ReaderWarningsSwallowed swallowed;
        for (qsizetype n = 0; n <= bytes.size(); ++n) {
            ShxFont font;
            const bool ok = font.load(write(bytes.left(n)));
            if (ok) {
                for (quint16 code : font.availableCodes())
                    QVERIFY(font.glyph(code).valid);
            }
        }
        QCOMPARE(g_foreignMessages, 0);
    }

    void randomCorruptionNeverCrashes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("shape-file") << sampleShapeFile();
        QTest::newRow("big-font") << sampleBigFont();
        QTest::newRow("unicode-font") << sampleUniFont();
    }
    void randomCorruptionNeverCrashes()
    {
        QFETCH(QByteArray, bytes);
        // The fixed seed repeats the same mutations on each run, so a failing round can be
        // reproduced.
        QRandomGenerator random(20240607);
        const QString path = m_dir.filePath(QStringLiteral("fuzz.shx"));
        ReaderWarningsSwallowed swallowed;
        for (int round = 0; round < 1500; ++round) {
            QByteArray mutated = bytes;
            // Between one and six writes per round. They may hit the same position twice or write
            // the value already there.
            const int flips = 1 + int(random.bounded(6));
            for (int k = 0; k < flips; ++k)
                mutated[random.bounded(int(mutated.size()))] = char(random.bounded(256));
            QVERIFY(ShxBuilder::writeFile(path, mutated));
            ShxFont font;
            if (font.load(path)) {
                for (quint16 code : font.availableCodes()) {
                    // The reference points into the glyph cache, so it is used before the next
                    // glyph() call, which can evict entries.
                    const ShxGlyph& h = font.glyph(code, false);
                    QVERIFY(std::isfinite(h.advance));
                    font.glyph(code, true);
                }
            }
        }
        QCOMPARE(g_foreignMessages, 0);
    }

    void glyphCacheStaysBounded()
    {
        // Thirty runaway shapes, each near the per-glyph point limit.
        QByteArray circles;
        // 1360 circles of three bytes make 4080 bytes. With the three bytes of the self-call and
        // the two of the name, the entry has 4085 bytes and stays below the 4096 limit, beyond
        // which the shape would be dropped.
        while (circles.size() < 4080)
            circles += hex("0a0100");
        QList<Shape> shapes;
        // The number has to fit into one byte, because each shape calls itself through the
        // one-byte subshape form.
        for (quint16 n = 1; n <= 30; ++n)
            shapes.append({n, circles + hex("07") + QByteArray(1, char(n)) + hex("00")});
        ShxFont font;
        QVERIFY(font.load(write(ShxBuilder::shapeFile(shapes, ShxBuilder::shapeDescription(8, 2)))));
        for (quint16 n = 1; n <= 30; ++n) {
            const ShxGlyph& g = font.glyph(n);
            qint64 points = 0;
            for (const QPolygonF& p : g.polylines)
                points += p.size();
            QVERIFY(points > 100000);
            QVERIFY(points <= ShxFont::kMaxGlyphPoints);
            // Checked after each glyph, so the total may not pass the limit even briefly between
            // calls.
            QVERIFY(font.cachedPointCount() <= ShxFont::kMaxCachedPoints);
        }
        // An evicted glyph is rebuilt alike.
        const int first = font.glyph(1).polylines.size();
        QCOMPARE(font.glyph(1).polylines.size(), first);
    }

    // The same file is reached by an absolute and a relative path. Both must lead to one font
    // object, and the font reports the absolute path.
    void cacheSharesOneFontPerFile()
    {
        const QString path = write(sampleShapeFile());
        const QString relative = QDir::current().relativeFilePath(path);
        const QSharedPointer<ShxFont> a = ShxFontCache::findOrLoad(path);
        const QSharedPointer<ShxFont> b = ShxFontCache::findOrLoad(relative);
        QVERIFY(a);
        QCOMPARE(a.data(), b.data());
        QCOMPARE(a->filePath(), QFileInfo(path).absoluteFilePath());
    }

    void cacheDoesNotRememberFailures()
    {
        const QString path = m_dir.filePath(QStringLiteral("later.shx"));
        QTest::ignoreMessage(QtWarningMsg, startsWith("ShxFont: cannot open"));
        QVERIFY(!ShxFontCache::findOrLoad(path));
        QVERIFY(!ShxFontCache::findOrLoad(QString()));
        // The path that just failed now holds a font. Had the cache stored the failure, the next
        // call would still return null.
        QVERIFY(ShxBuilder::writeFile(path, sampleShapeFile()));
        QVERIFY(ShxFontCache::findOrLoad(path));
    }

    void clearKeepsFontsHeldByCallers()
    {
        const QString path = write(sampleShapeFile());
        const QSharedPointer<ShxFont> held = ShxFontCache::findOrLoad(path);
        ShxFontCache::clear();
        QVERIFY(held->isLoaded());
        const QSharedPointer<ShxFont> fresh = ShxFontCache::findOrLoad(path);
        // The held pointer keeps the old font alive, so the new one cannot be given the same
        // address and the comparison is meaningful.
        QVERIFY(fresh.data() != held.data());
    }
};

// Provides a main() with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestShxFont)
#include "tst_shxfont.moc"
