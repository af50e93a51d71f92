/*
 * Checks the conversion of JSF fonts into stroke font files: which input is refused, how the glyph
 * table is found, which entries become characters and what the written JSON holds. JsfBuilder
 * assembles the bytes, write() stores them in m_dir, convert() puts the result into the library
 * folder, and readJson or NuvFont reads it back. m_dir lasts for the whole run, while init removes
 * the library folder and clears NuvFontCache before each test and data row. Without that, a
 * Font.stf left by one test would clash with the different font of the next.
 */
#include "jsfbuilder.h"

#include "fonts/jsffontconverter.h"
#include "fonts/nuvfont.h"
#include "fonts/stfformat.h"
#include "fonts/strokefontconverter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using Stroke = JsfBuilder::Stroke;

namespace {

// Type 2 is the ordinary stroke: a font made only of these gets no _strokeFlags entry.
Stroke line(double x0, double y0, double x1, double y1, quint8 type = 2)
{
    return Stroke{type, {QPointF(x0, y0), QPointF(x1, y1)}};
}

// Four glyphs on four records, enough for a conversion: A B C D.
void addLatinGlyphs(JsfBuilder& b)
{
    b.setEntry(0x41, b.addGlyph({line(10, 0, 20, 30), line(20, 30, 30, 0)}));
    b.setEntry(0x42, b.addGlyph({line(5, 0, 5, 30)}));
    b.setEntry(0x43, b.addGlyph({line(2, 10, 8, 20)}));
    b.setEntry(0x44, b.addGlyph({line(1, 1, 2, 2)}));
}

QString libraryFile(const QString& name)
{
    return StrokeFontConverter::defaultFontDir() + QLatin1Char('/') + name;
}

// A missing or broken file gives an empty object, so the checks for expected keys fail instead of
// crashing.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves out the entries that describe the font, such as _span and _family. QJsonObject returns
// its keys sorted, so the expected lists have to be in ascending order.
QStringList glyphKeys(const QJsonObject& root)
{
    QStringList keys;
    for (const QString& key : root.keys())
        if (key.startsWith(QLatin1String("U+")))
            keys.append(key);
    return keys;
}

} // namespace

class TestJsfFontConverter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // The file name decides the name in the library: Font.jsf becomes Font.stf. Writing the same
    // name again replaces the earlier input, and a failure gives an empty path.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("Font.jsf"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // Deletes the folder that defaultFontDir() names with everything in it; a test that places
        // a file there beforehand has to create the folder again.
        QDir(StrokeFontConverter::defaultFontDir()).removeRecursively();
        NuvFontCache::cache().clear();
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok") << 0 << QString();
        QTest::newRow("not found") << 1 << QStringLiteral("找不到文件");
        QTest::newRow("invalid") << 2 << QStringLiteral("不是有效的 JSF 字库文件");
        QTest::newRow("no glyphs") << 3 << QStringLiteral("字库中没有可用字形");
        QTest::newRow("write failed") << 4 << QStringLiteral("字库导入失败");
        // 99 matches no enumerator, so the cast in the test reaches the fallback text.
        QTest::newRow("unknown") << 99 << QStringLiteral("未知错误");
    }
    void errorTexts()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(JsfFontConverter::lastErrorString(static_cast<JsfFontConverter::Result>(result)), text);
    }

    void refusesWhatIsNoJsfFont_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        JsfBuilder good;
        addLatinGlyphs(good);
        const QByteArray valid = good.build();
        JsfBuilder lower = good;
        lower.magic = "jcz SINGLE FONT";
        JsfBuilder changed = good;
        changed.magic = "JCZ SINGLE FONX";
        JsfBuilder noRun = good;
        // An offset of 255 makes the header's table unusable, and 7 filler bytes are one too few
        // for the scan, so both ways to the glyph table are closed.
        noRun.headerOffset = 255;
        noRun.fillerRun = 7;
        QTest::newRow("511 bytes") << valid.left(511) << int(JsfFontConverter::InvalidFormat);
        QTest::newRow("magic in lower case") << lower.build() << int(JsfFontConverter::InvalidFormat);
        QTest::newRow("last magic byte differs") << changed.build() << int(JsfFontConverter::InvalidFormat);
        QTest::newRow("no table and no filler run") << noRun.build() << int(JsfFontConverter::InvalidFormat);
    }
    void refusesWhatIsNoJsfFont()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        // The markers here and in the two variables below show what a refusal touches: the error
        // text is set, while the output path and the glyph count keep their values.
        QString error = QStringLiteral("untouched");
        QString stf = QStringLiteral("untouched");
        int count = -7;
        QCOMPARE(int(JsfFontConverter::convert(write(bytes), &stf, &count, &error)), result);
        QCOMPARE(error, JsfFontConverter::lastErrorString(static_cast<JsfFontConverter::Result>(result)));
        QCOMPARE(stf, QStringLiteral("untouched"));
        QCOMPARE(count, -7);
        QVERIFY(!QFile::exists(libraryFile(QStringLiteral("Font.stf"))));
    }

    void missingFileIsNotFound()
    {
        QString error;
        // The pointers for path and count may be null; the error text is filled in all the same.
        QCOMPARE(JsfFontConverter::convert(m_dir.filePath(QStringLiteral("none.jsf")), nullptr, nullptr, &error),
                 JsfFontConverter::FileNotFound);
        QCOMPARE(error, QStringLiteral("找不到文件"));
    }

    void oversizedFileIsRefusedUnread()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        const QString path = write(b.build(), QStringLiteral("huge.jsf"));
        QFile file(path);
        // Growing the file to 536870912 bytes leaves its start a convertible font, so only the
        // size can cause the refusal.
        QVERIFY(file.resize(qint64(512) * 1024 * 1024)); // sparse
        QCOMPARE(JsfFontConverter::convert(path), JsfFontConverter::InvalidFormat);
    }

    void unusableHeaderTableFallsBackToScan_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("offset 255") << qint64(-1) << qint64(255);
        QTest::newRow("count 0") << qint64(0) << qint64(-1);
        QTest::newRow("table beyond the file") << qint64(100000) << qint64(-1);
        // 256 + 4 x 0x40000000 wraps to 256 in 32 bits.
        QTest::newRow("count wrapping 32 bits") << qint64(0x40000000) << qint64(256);
        // As a signed 32-bit number this would be -2147483648, which a plain "larger than the
        // file" check would let through.
        QTest::newRow("offset of 2^31") << qint64(-1) << qint64(0x80000000LL);
    }
    void unusableHeaderTableFallsBackToScan()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, offset);
        JsfBuilder b;
        addLatinGlyphs(b);
        b.headerCount = count;
        b.headerOffset = offset;
        // Eight filler bytes are the shortest run the scan accepts; a run of 7 is refused in
        // refusesWhatIsNoJsfFont.
        b.fillerRun = 8;
        int glyphs = 0;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), nullptr, &glyphs), JsfFontConverter::Ok);
        // All four glyphs must turn up although the header is unusable, which shows that the scan
        // found the same table.
        QCOMPARE(glyphs, 4);
    }

    void scanUsesTheLastFillerRun()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        b.headerOffset = 255;
        b.fillerRun = 9;
        QByteArray bytes = b.build();
        // An earlier run, followed by the header's zero bytes.
        for (int i = 182; i < 190; ++i)
            bytes[i] = char(0xCC);
        int glyphs = 0;
        QCOMPARE(JsfFontConverter::convert(write(bytes), nullptr, &glyphs), JsfFontConverter::Ok);
        QCOMPARE(glyphs, 4);
    }

    void scannedTableKeepsEmptySlotsAndStopsAtSmallEntries()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        // Zero marks an empty slot: it gives no glyph, but the table goes on behind it.
        b.setRawEntry(0x40, 0);
        // 100 is not zero, yet too small for the position of a record, so the scanned table ends
        // here. The glyph at 0x46 is sound but lies behind that end, which is why U+0046 is
        // missing from the result.
        b.setRawEntry(0x45, 100);
        b.setEntry(0x46, b.addGlyph({line(0, 0, 1, 1)}));
        b.headerOffset = 255;
        b.fillerRun = 8;
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        QCOMPARE(glyphKeys(readJson(stf)), (QStringList{"U+0041", "U+0042", "U+0043", "U+0044"}));
    }

    // The limit counts different records and not table entries. All 26 letters are mapped in both
    // rows, yet three records give NoGlyphs and four give Ok.
    void distinctRecordsDecide_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("result");
        QTest::newRow("three records") << 3 << int(JsfFontConverter::NoGlyphs);
        QTest::newRow("four records") << 4 << int(JsfFontConverter::Ok);
    }
    void distinctRecordsDecide()
    {
        QFETCH(int, records);
        QFETCH(int, result);
        JsfBuilder b;
        QList<int> ids;
        for (int i = 0; i < records; ++i)
            ids.append(b.addGlyph({line(i, 0, i + 1, 5)}));
        // Many entries, few records.
        for (int code = 0x41; code <= 0x5A; ++code)
            b.setEntry(code, ids.at(code % records));
        QString error;
        QCOMPARE(int(JsfFontConverter::convert(write(b.build()), nullptr, nullptr, &error)), result);
        if (result == JsfFontConverter::NoGlyphs)
            QCOMPARE(error, QStringLiteral("字库中没有可用字形"));
    }

    void entriesMapToCharacters()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        const int glyph = b.addGlyph({line(0, 0, 3, 3)});
        b.setEntry(0xB0A1, glyph);   // GBK for 啊
        b.setEntry(0x4142, glyph);   // lead byte below 0x80: two characters, skipped
        // Cut to 16 bits this would be 0x41 and collide with A.
        b.setEntry(0x10041, glyph);  // beyond 16 bits, skipped
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        QCOMPARE(glyphKeys(readJson(stf)), (QStringList{"U+0041", "U+0042", "U+0043", "U+0044", "U+554A"}));
    }

    void higherEntryWinsForOneCharacter()
    {
        // 0xA4 is U+00A4 in the Latin-1 range; GBK A1 E8 decodes to it too.
        JsfBuilder b;
        addLatinGlyphs(b);
        b.setEntry(0xA4, b.addGlyph({line(0, 0, 1, 1)}));
        // Two strokes against one in the entry above tell which of them was kept; the stroke count
        // of 2 below means that 0xA1E8 won.
        b.setEntry(0xA1E8, b.addGlyph({line(0, 0, 1, 1), line(1, 1, 2, 0)}));
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        QCOMPARE(readJson(stf).value(QStringLiteral("U+00A4")).toArray().size(), 2);
    }

    void malformedStrokesEndOrDropTheGlyph_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("strokes");
        // The last argument is the point count written into the stroke, which may differ from the
        // number of points given. That is how the broken strokes below are made.
        const QByteArray good = JsfBuilder::strokeBytes(2, {QPointF(0, 0), QPointF(4, 4)}, 2);
        const QByteArray empty = JsfBuilder::strokeBytes(2, {}, 0);
        const QByteArray tooMany = JsfBuilder::strokeBytes(2, {QPointF(0, 0)}, 1001);
        // Announces two points but supplies one. As the last stroke of its record, it reaches
        // beyond the end.
        const QByteArray truncated = JsfBuilder::strokeBytes(2, {QPointF(0, 0)}, 2);
        auto point = [](double x, double y) { return JsfBuilder::strokeBytes(2, {QPointF(x, y), QPointF(0, 0)}, 2); };
        // Two bytes stand before the first stroke of a record.
        const QByteArray head(2, '\0');
        // A count of 0 stops the reading, so the good stroke behind it is lost, while the one
        // before it is kept.
        QTest::newRow("count 0 ends the list") << head + good + empty + good << 1;
        QTest::newRow("count 1001 ends the list") << head + good + tooMany + good << 1;
        QTest::newRow("stroke beyond the record") << head + good + truncated << 1;
        // The list ends before any stroke was read. A glyph without strokes is left out, so its
        // key does not appear at all.
        QTest::newRow("first stroke empty") << head + empty + good << 0;
        // The limit of 10000 is inclusive in both directions.
        QTest::newRow("coordinate 10000 accepted") << head + good + point(10000, -10000) << 2;
        // A bad coordinate is treated more strictly than a bad count: the whole glyph goes,
        // including the good stroke already read.
        QTest::newRow("coordinate 10000.5 drops the glyph") << head + good + point(10000.5, 0) << 0;
        QTest::newRow("infinity drops the glyph")
            << head + good + point(0, std::numeric_limits<double>::infinity()) << 0;
        // Comparisons with NaN are false, so a check of the form "value > limit" alone would let
        // it pass.
        QTest::newRow("nan drops the glyph") << head + good + point(std::nan(""), 0) << 0;
        QTest::newRow("record too short") << QByteArray(4, '\0') << 0;
    }
    void malformedStrokesEndOrDropTheGlyph()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, strokes);
        JsfBuilder b;
        // These four keep the conversion at Ok even when the tested glyph is dropped; on its own
        // it would fall short of the four records needed.
        addLatinGlyphs(b);
        // 0x5A is Z, which addLatinGlyphs leaves free.
        b.setEntry(0x5A, b.addRecord(record));
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        const QJsonObject root = readJson(stf);
        QCOMPARE(root.contains(QStringLiteral("U+005A")), strokes > 0);
        QCOMPARE(root.value(QStringLiteral("U+005A")).toArray().size(), strokes);
    }

    void strokeFlagsOnlyForGlyphsWithOtherTypes()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        // A type other than 2 on one stroke is enough to give the whole glyph its flags.
        Stroke curve{3, {QPointF(0, 0), QPointF(1, 2), QPointF(2, 2), QPointF(3, 0)}};
        b.setEntry(0x45, b.addGlyph({line(0, 0, 1, 1), curve, line(1, 1, 2, 2)}));
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        const QJsonObject flags = readJson(stf).value(QStringLiteral("_strokeFlags")).toObject();
        // A to D consist of type 2 strokes only and are not listed, although they are in the same
        // font.
        QCOMPARE(flags.keys(), QStringList{QStringLiteral("U+0045")});
        // One flag for each stroke in drawing order, so the 3 stands at the place of the curve.
        QCOMPARE(flags.value(QStringLiteral("U+0045")).toArray(), (QJsonArray{2, 3, 2}));

        NuvFont font;
        QVERIFY(font.load(stf));
        // The loader must hand back the same list, which ties the written form to what NuvFont
        // reads.
        QCOMPARE(font.strokeFlags(QLatin1Char('E')), (QList<unsigned char>{2, 3, 2}));

        JsfBuilder plain;
        addLatinGlyphs(plain);
        // Needs its own name: Font.stf already exists with other glyphs, and the default name
        // would end in NameClash.
        QCOMPARE(JsfFontConverter::convert(write(plain.build(), QStringLiteral("Plain.jsf")), &stf),
                 JsfFontConverter::Ok);
        QVERIFY(!readJson(stf).contains(QStringLiteral("_strokeFlags")));
    }

    void flatFontGetsMinimalSpan()
    {
        JsfBuilder b;
        // All points lie at y = 7, so the height of the font is 7 - 7 = 0. The smallest span of
        // 0.000001 takes its place, since coordinates are divided by the span.
        for (int i = 0; i < 4; ++i)
            b.setEntry(0x41 + i, b.addGlyph({line(i, 7, i + 2, 7)}));
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf), JsfFontConverter::Ok);
        QCOMPARE(readJson(stf).value(QStringLiteral("_span")).toDouble(), 0.000001);
    }

    void binFileBecomesNormalisedStrokeFont()
    {
        JsfBuilder b;
        b.name = "Test Hei";
        // Span 3 in JSF units (y from -1 to 2), so most coordinates are thirds.
        b.setEntry(0x41, b.addGlyph({line(10, -1, 11, 2), line(11, 2, 12, -1)}));
        b.setEntry(0x42, b.addGlyph({line(-5, 0, -5, 1), line(-5, 1, -4.5, 0.5)}));
        b.setEntry(0x43, b.addGlyph({line(0.1, 0.2, 0.7, 1.3)}));
        b.setEntry(0x44, b.addGlyph({line(100, 0, 101, 0)}));
        QString stf;
        int count = 0;
        QString error = QStringLiteral("untouched");
        // The suffix does not matter for recognising the font, so a .bin file is converted too.
        QCOMPARE(JsfFontConverter::convert(write(b.build(), QStringLiteral("Font.bin")), &stf, &count, &error),
                 JsfFontConverter::Ok);
        QCOMPARE(stf, libraryFile(QStringLiteral("Font.stf")));
        QCOMPARE(count, 4);
        QCOMPARE(error, QStringLiteral("untouched"));

        const QJsonObject root = readJson(stf);
        // The source is recorded with a .jsf ending although the file read was Font.bin.
        QCOMPARE(root.value(QStringLiteral("_source")).toString(), QStringLiteral("Font.jsf"));
        QCOMPARE(root.value(QStringLiteral("_family")).toString(), QStringLiteral("Test Hei"));
        QCOMPARE(root.value(QStringLiteral("_generator")).toString(),
                 QStringLiteral("jsf2stf/6 (gbk, y-down, span, curves)"));
        QCOMPARE(root.value(QStringLiteral("_glyphs")).toInt(), 4);
        // The highest y is 2 and the lowest -1, both from A, so the span is 2 - (-1) = 3.
        QCOMPARE(root.value(QStringLiteral("_span")).toDouble(), 3.0);

        double fontMinY = 1e9;
        double fontMaxY = -1e9;
        for (const QString& key : glyphKeys(root)) {
            double glyphMinX = 1e9;
            for (const QJsonValue& stroke : root.value(key).toArray()) {
                for (const QJsonValue& point : stroke.toArray()) {
                    const QJsonArray xy = point.toArray();
                    QCOMPARE(xy.size(), 2);
                    for (const QJsonValue& v : xy)
                        QCOMPARE(std::round(v.toDouble() * 100000) / 100000, v.toDouble());
                    glyphMinX = std::min(glyphMinX, xy.at(0).toDouble());
                    fontMinY = std::min(fontMinY, xy.at(1).toDouble());
                    fontMaxY = std::max(fontMaxY, xy.at(1).toDouble());
                }
            }
            // Each glyph is shifted on its own so that its leftmost point lies at x = 0, be it B
            // starting at -5 or D starting at 100.
            QCOMPARE(glyphMinX, 0.0);
        }
        // Height is measured across the whole font, which keeps the glyphs on a common baseline:
        // y' = (2 - y) / 3, so y = 2 gives 0 and y = -1 gives 1. The point (0.7, 1.3) of C becomes
        // x' = (0.7 - 0.1) / 3 = 0.2 and y' = 0.23333.
        QCOMPARE(fontMinY, 0.0);
        QCOMPARE(fontMaxY, 1.0);
        // (x 11, y 2) of A: x' = 1/3 to five decimals, y' = 0 (the highest point).
        const QJsonArray firstStroke = root.value(QStringLiteral("U+0041")).toArray().at(0).toArray();
        QCOMPARE(firstStroke.at(1).toArray(), (QJsonArray{0.33333, 0.0}));
        // Looks at the text itself, as the rounding also has to keep longer digit strings out of
        // the file.
        QVERIFY(readBytes(stf).contains("0.33333"));
        QVERIFY(!readBytes(stf).contains("0.333333"));
    }

    void outputNameKeepsInnerDots()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build(), QStringLiteral("My.Font.jsf")), &stf), JsfFontConverter::Ok);
        // Only the last suffix is replaced; cutting at the first dot would give My.stf.
        QCOMPARE(stf, libraryFile(QStringLiteral("My.Font.stf")));
        QCOMPARE(readJson(stf).value(QStringLiteral("_source")).toString(), QStringLiteral("My.Font.jsf"));
    }

    void fontNameBecomesFamily_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("family");
        QTest::newRow("ascii, trimmed") << QByteArray(" \tRoman Simplex \r\n") << QStringLiteral("Roman Simplex");
        QTest::newRow("gbk") << QByteArray("\xBA\xDA\xCC\xE5") << QStringLiteral("黑体");
        // The length of 9 is needed because a QByteArray made from the bare literal would end at
        // the zero byte.
        QTest::newRow("cut at zero") << QByteArray("Sans\0junk", 9) << QStringLiteral("Sans");
        // Nothing is left after trimming, so the _family entry is omitted instead of being written
        // empty.
        QTest::newRow("spaces only") << QByteArray("     ") << QString();
        QTest::newRow("starts with zero") << QByteArray("\0Sans", 5) << QString();
    }
    void fontNameBecomesFamily()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, family);
        JsfBuilder b;
        addLatinGlyphs(b);
        b.name = name;
        QString stf;
        QCOMPARE(JsfFontConverter::convert(write(b.build(), QStringLiteral("Named.jsf")), &stf), JsfFontConverter::Ok);
        const QJsonObject root = readJson(stf);
        QCOMPARE(root.contains(QStringLiteral("_family")), !family.isEmpty());
        QCOMPARE(root.value(QStringLiteral("_family")).toString(), family);
        // The registry was refreshed and finds the font by its family.
        if (!family.isEmpty())
            QCOMPARE(NuvFontCache::filePathForFamily(family), stf);
    }

    void cachedFontIsReloadedAfterImport()
    {
        const QString target = libraryFile(QStringLiteral("Font.stf"));
        // The file does not exist yet, so the cache hands out a font that is not loaded. If
        // convert() left that object in place, the lookup after the import would return it again.
        const QSharedPointer<NuvFont> before = NuvFontCache::findOrLoad(target);
        QVERIFY(!before->loaded);
        JsfBuilder b;
        addLatinGlyphs(b);
        QCOMPARE(JsfFontConverter::convert(write(b.build())), JsfFontConverter::Ok);
        const QSharedPointer<NuvFont> after = NuvFontCache::findOrLoad(target);
        QVERIFY(after->loaded);
        QCOMPARE(after->glyphs.size(), 4);
    }

    void sameNamedDifferentFontIsNeverOverwritten()
    {
        // init has removed the folder, and QFile would not create it.
        QDir().mkpath(StrokeFontConverter::defaultFontDir());
        // This is the name that convert() derives from Font.jsf, so the two fonts meet at the same
        // path.
        const QString target = libraryFile(QStringLiteral("Font.stf"));
        const QByteArray mine = R"({"U+0041": [[[0,0],[1,1]]], "_family": "Mine"})";
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mine);
        }
        JsfBuilder b;
        addLatinGlyphs(b);
        QString error;
        QString stf = QStringLiteral("untouched");
        QCOMPARE(JsfFontConverter::convert(write(b.build()), &stf, nullptr, &error), JsfFontConverter::NameClash);
        // Unlike the fixed error texts, this one names the file that is in the way.
        QVERIFY(error.contains(target));
        QVERIFY(error.startsWith(QStringLiteral("字库目录中已存在同名但内容不同的文件")));
        QCOMPARE(stf, QStringLiteral("untouched"));
        // The font that was there first must keep every byte.
        QCOMPARE(readBytes(target), mine);
    }

    void reimportingTheSameFontReusesTheFile()
    {
        JsfBuilder b;
        addLatinGlyphs(b);
        const QString path = write(b.build());
        QString stf;
        QCOMPARE(JsfFontConverter::convert(path, &stf), JsfFontConverter::Ok);
        const QByteArray first = readBytes(stf);
        // Equal bytes alone would not show whether the file was written again; the unchanged time
        // does.
        const QDateTime written = QFileInfo(stf).lastModified();
        int count = 0;
        QCOMPARE(JsfFontConverter::convert(path, &stf, &count), JsfFontConverter::Ok);
        // The glyph count is reported on reuse as well, not only after writing.
        QCOMPARE(count, 4);
        QCOMPARE(readBytes(stf), first);
        QCOMPARE(QFileInfo(stf).lastModified(), written);
    }
};

QTEST_GUILESS_MAIN(TestJsfFontConverter)
#include "tst_jsffontconverter.moc"
