/*
 * Runs the DXF and SVG readers over installed sample files and checks the resulting geometry.
 * Functions with the _data suffix build rows of paths and expected values, and the matching test
 * fetches one row at a time, skips it when the file is absent, parses, and hands the result to
 * shared checks. Intact files must read, and some must also match known counts, layers or sizes in
 * mm. Fixtures from crash folders and samples that are cut short or altered in memory may fail
 * instead, provided the error begins with one of the texts listed for that reader. The application
 * font is fixed before any of this runs.
 */
#include "import/dxfparser.h"
#include "import/svgparser.h"

#include "common/filetesthelpers.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSet>
#include <QtTest>

// Real DXF and SVG files of other tools' Debian packages (see
// scripts/packages.sh).
namespace {

// These directory prefixes are joined to relative names with a plain +, so each must keep its
// trailing slash.
const QString kLibrecad = QStringLiteral("/usr/share/librecad/library/");
const QString kOpenscad = QStringLiteral("/usr/share/openscad/testdata/dxf/");
const QString kRsvg = QStringLiteral("/usr/libexec/installed-tests/RSVG/fixtures/");
const QString kClipart = QStringLiteral("/usr/share/openclipart/svg/");
const QString kTutorials = QStringLiteral("/usr/share/inkscape/tutorials/");

// Used both to build the sample path and, through endsWith, to recognise that row in samplesRead,
// where this one file may be refused.
const QString kDecimalComma = QStringLiteral("nothing-decimal-comma-separated.dxf");

QStringList dxfSamples()
{
    QStringList out;
    for (const char* n : {"misc/tux.dxf", "sheets/A0H.dxf", "elektro/power/pe25.dxf", "plan/air_water/aw21.dxf",
                          "sheets/A1_1_draw.dxf", "plan/architect/Complete-Lib-V.dxf"})
        out << kLibrecad + QString::fromLatin1(n);
    for (const char* n : {"arc.dxf", "ellipse-arc-rot.dxf", "lwpolyline-closed.dxf", "transform-insert.dxf",
                          "multiple-layers.dxf"})
        out << kOpenscad + QString::fromLatin1(n);
    out << kOpenscad + kDecimalComma;
    return out;
}

// A directory that does not exist gives an empty list, so files found by pattern simply add no
// rows when absent, while paths written out by name still make a row that reports a skip. Sorting
// by name keeps the row order stable.
QStringList filesIn(const QString& dir, const QStringList& patterns)
{
    QStringList out;
    const QDir d(dir);
    for (const QString& f : d.entryList(patterns, QDir::Files, QDir::Name))
        out << d.filePath(f);
    return out;
}

QStringList svgSamples()
{
    QStringList out = filesIn(kRsvg + QStringLiteral("reftests/svg1.1/"),
                              {QStringLiteral("paths-data-*.svg"), QStringLiteral("coords-trans-*.svg")});
    out << kClipart + QStringLiteral("plants/bamboo_01.svg")
        << kClipart + QStringLiteral("people/clothing/hats/jacob_leisler_mo_01.svg");
    // The star also matches nothing, so this takes the plain .svg as well as names with a part in
    // between, such as a language code.
    out << filesIn(kTutorials, {QStringLiteral("tutorial-tracing-pixelart.*svg")});
    return out;
}

bool isSvg(const QString& path) { return path.endsWith(QLatin1String(".svg")); }

// The path only selects the reader by its suffix; the content comes from bytes, which lets callers
// pass altered data under the original name. DXF bytes are decoded to text first, while the SVG
// reader gets them raw.
ReaderResult parseBytes(const QString& path, const QByteArray& bytes)
{
    return isSvg(path) ? SvgParser::parseContent(bytes) : DxfParser::parseContent(DxfParser::decode(bytes));
}

// The texts each reader may fail with (up to their numbers).
bool isReaderText(const QString& path, const QString& error)
{
    const QStringList svgTexts{QStringLiteral("找不到 <svg> 根元素（不是有效的 SVG 文件）"),
                               QStringLiteral("SVG 解析错误："), QStringLiteral("SVG 文件中无可导入的图形"),
                               QStringLiteral("SVG 文件的图形点数超过上限（"), QStringLiteral("SVG 元素嵌套过深（"),
                               QStringLiteral("SVG 文件的图形尺寸超出范围（")};
    const QStringList dxfTexts{QStringLiteral("DXF 内容为空"), QStringLiteral("DXF 文件不含 ENTITIES 段或段内无实体"),
                               QStringLiteral("DXF 文件中无可导入的几何（共 "),
                               QStringLiteral("DXF 文件的图形点数超过上限（")};
    const QStringList& prefixes = isSvg(path) ? svgTexts : dxfTexts;
    // Only the start is compared, because counts or details may follow it. An empty error matches
    // no prefix, so a reader that fails without a message fails the test. A new reader message has
    // to be added to the lists above.
    for (const QString& p : prefixes) {
        if (error.startsWith(p))
            return true;
    }
    return false;
}

// A macro rather than a function because QSKIP returns from the function it is written in: here it
// must leave the test itself, and it then skips only the current data row. The do/while makes it a
// single statement that takes a semicolon.
#define REQUIRE_FILE(path)                                                                                             \
    do {                                                                                                               \
        if (!QFile::exists(path))                                                                                      \
            QSKIP(qPrintable(path + QStringLiteral(" missing: run scripts/packages.sh")));                             \
    } while (false)

// A failed QVERIFY returns from this helper only, so the caller carries on, though the test is
// already marked as failed.
void checkModel(const ReaderResult& r)
{
    QVERIFY(r.error.isEmpty());
    QVERIFY(!r.geometry.elements.isEmpty());
    // One extent may be zero: a drawing of a single horizontal line has width but no height and
    // still counts.
    QVERIFY(r.geometry.bounds.width() > 0 || r.geometry.bounds.height() > 0);
    for (const ImportGeometry::Element& e : r.geometry.elements) {
        QVERIFY(e.layerIndex >= 0);
        QVERIFY(r.geometry.layerNames.contains(e.layerName));
    }
}

// Damaged input may read or fail, but only with its reader's own text.
void checkOkOrReaderText(const QString& path, const ReaderResult& r)
{
    if (r.ok)
        checkModel(r);
    else
        QVERIFY2(isReaderText(path, r.error), qPrintable(r.error));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// _data, so the two must be renamed together.
class TestVectorSamples : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        // QFontInfo reports the family actually matched, not the one asked for, so a missing font
        // is caught here. When initTestCase fails, the other tests do not run, which keeps text
        // sizes from being compared under a substitute font.
        QCOMPARE(QFontInfo(QFont()).family(), QStringLiteral("DejaVu Sans"));
    }

    void samplesRead_data()
    {
        QTest::addColumn<QString>("path");
        // Section -2 keeps the last two path parts, so the row for tux.dxf is named misc/tux.dxf.
        for (const QString& p : dxfSamples() + svgSamples())
            QTest::newRow(qPrintable(p.section(QLatin1Char('/'), -2))) << p;
    }
    void samplesRead()
    {
        QFETCH(QString, path);
        REQUIRE_FILE(path);
        const ReaderResult r = isSvg(path) ? SvgParser::parseFile(path) : DxfParser::parseFile(path);
        // A refusal is accepted for this file alone, and only with a known reader text. If it does
        // read, it falls through to the same checks as the others.
        if (path.endsWith(kDecimalComma) && !r.ok) {
            QVERIFY2(isReaderText(path, r.error), qPrintable(r.error));
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        checkModel(r);
        QCOMPARE(r.geometry.format, isSvg(path) ? QStringLiteral("SVG") : QStringLiteral("DXF"));
    }

    void dxfCounters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<int>("value");
        QTest::newRow("tux arcs") << kLibrecad + QStringLiteral("misc/tux.dxf") << "arc" << 87;
        QTest::newRow("transform-insert blocks") << kOpenscad + QStringLiteral("transform-insert.dxf") << "block" << 6;
        QTest::newRow("A1_1_draw texts") << kLibrecad + QStringLiteral("sheets/A1_1_draw.dxf") << "text" << 69;
    }
    void dxfCounters()
    {
        QFETCH(QString, path);
        QFETCH(QString, counter);
        QFETCH(int, value);
        REQUIRE_FILE(path);
        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        // Any name other than arc or block selects the text count, so a row for a further counter
        // needs its own branch here.
        const int got = counter == QLatin1String("arc")     ? g.arcCount
                        : counter == QLatin1String("block") ? g.blockCount
                                                            : g.textCount;
        QCOMPARE(got, value);
    }

    void multipleLayersNamed()
    {
        const QString path = kOpenscad + QStringLiteral("multiple-layers.dxf");
        REQUIRE_FILE(path);
        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.geometry.layerNames.size() >= 2);
        // Counts the layers that elements really lie on; a reader that listed several names but
        // put everything on one layer would pass the size check above and fail at the end.
        QSet<int> used;
        for (const ImportGeometry::Element& e : r.geometry.elements) {
            QCOMPARE(r.geometry.layerNames.at(e.layerIndex), e.layerName);
            used.insert(e.layerIndex);
        }
        QVERIFY(used.size() >= 2);
    }

    // Drawing sizes an independent SVG renderer gives these files (the
    // extent of its outlines, mm). Neither root has a viewBox: user units
    // are CSS pixels however the width and height are written.
    void svgSizesMatchReference_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("scale_01.svg (width 210mm)") << kClipart + QStringLiteral("science/scale_01.svg") << 189.677
                                                    << 79.568;
        // At 96 px per inch one px is 25.4 / 96 mm, so these sizes are 280 px and 80 px: 280 *
        // 25.4 / 96 = 74.083.
        QTest::newRow("718-rect-negative-rx-ry.svg (width 300)")
            << kRsvg + QStringLiteral("reftests/bugs/718-rect-negative-rx-ry.svg") << 74.083 << 21.167;
    }
    void svgSizesMatchReference()
    {
        QFETCH(QString, path);
        QFETCH(double, width);
        QFETCH(double, height);
        REQUIRE_FILE(path);
        const ReaderResult r = SvgParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QSizeF size = r.geometry.bounds.size();
        // The tolerance of 0.05 mm is about 0.2 px, enough for rounding of the reference values
        // but not for a wrong unit scale.
        QVERIFY2(qAbs(size.width() - width) < 0.05 && qAbs(size.height() - height) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(size.width()).arg(size.height())));
    }

    // Three lines per text, each a tspan with its own x, y and dy; the
    // reference renderer's lowest ink lies at 240.28 px (63.574 mm), on the
    // last baseline. The white backdrop is left out so the texts are the
    // drawing. Their font size (20 px, in a style) is the renderer's; the
    // blank kept before each line of the second text makes them 1.6 mm wider
    // than there.
    void svgTspanLinesSample()
    {
        const QString path = kRsvg + QStringLiteral("reftests/bugs/642-nested-tspan-dx-dy.svg");
        REQUIRE_FILE(path);
        QByteArray bytes = TestFiles::readFile(path);
        const qsizetype rect = bytes.indexOf("<rect");
        QVERIFY(rect > 0);
        // The length runs from the tag's start through the two characters of its end: with the tag
        // at 100 and "/>" at 140, 42 bytes go. Only the first rect is removed.
        bytes.remove(rect, bytes.indexOf("/>", rect) + 2 - rect);
        const ReaderResult r = SvgParser::parseContent(bytes);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF b = r.geometry.bounds;
        QVERIFY2(qAbs(b.bottom() - 63.574) < 0.1, qPrintable(QString::number(b.bottom())));
        // 26.458 mm is 100 px.
        QVERIFY2(qAbs(b.left() - 26.458) < 0.2, qPrintable(QString::number(b.left())));
        // Six lines of at most " three" (13.8 mm there): narrow, not one
        // long line.
        QVERIFY2(b.width() > 13.5 && b.width() < 16, qPrintable(QString::number(b.width())));
    }

    void malformedFixturesEndCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList files = filesIn(kRsvg + QStringLiteral("crash/"), {QStringLiteral("*.svg")})
                                  + filesIn(kRsvg + QStringLiteral("render-crash/"), {QStringLiteral("*.svg")});
        // With no fixtures found, one row carries the directory itself, so the absence shows up as
        // a skip.
        if (files.isEmpty())
            QTest::newRow("crash fixtures") << kRsvg + QStringLiteral("crash/");
        for (const QString& p : files)
            QTest::newRow(qPrintable(p.section(QLatin1Char('/'), -2))) << p;
    }
    void malformedFixturesEndCleanly()
    {
        QFETCH(QString, path);
        REQUIRE_FILE(path);
        // The existence check above also accepts a directory, so a crash folder that is present
        // but holds no SVG file fails here.
        QVERIFY(QFileInfo(path).isFile());
        checkOkOrReaderText(path, SvgParser::parseFile(path));
    }

    void samplesCutShortEndCleanly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("cut");
        QStringList files = dxfSamples();
        files << kRsvg + QStringLiteral("reftests/svg1.1/paths-data-01-t.svg")
              << kRsvg + QStringLiteral("reftests/svg1.1/coords-trans-01-b.svg")
              << kClipart + QStringLiteral("plants/bamboo_01.svg")
              << kClipart + QStringLiteral("people/clothing/hats/jacob_leisler_mo_01.svg")
              << kTutorials + QStringLiteral("tutorial-tracing-pixelart.svg");
        for (const QString& p : files) {
            // Cut 0.0 passes empty input and 0.999 loses only the tail, where closing tags or end
            // markers stand.
            for (const double cut : {0.0, 0.01, 0.13, 0.5, 0.77, 0.999})
                QTest::addRow("%s at %g", qPrintable(p.section(QLatin1Char('/'), -1)), cut) << p << cut;
        }
    }
    void samplesCutShortEndCleanly()
    {
        QFETCH(QString, path);
        QFETCH(double, cut);
        REQUIRE_FILE(path);
        const QByteArray bytes = TestFiles::readFile(path);
        QVERIFY(!bytes.isEmpty());
        // The conversion drops the fraction: 2050 bytes at 0.13 give 266. The cut is made in raw
        // bytes, so it can fall inside a tag, a number or a multi-byte character.
        checkOkOrReaderText(path, parseBytes(path, bytes.left(qsizetype(bytes.size() * cut))));
    }

    void samplesGarbledEndCleanly_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& p : dxfSamples())
            QTest::newRow(qPrintable(p.section(QLatin1Char('/'), -1))) << p;
        QTest::newRow("bamboo_01.svg") << kClipart + QStringLiteral("plants/bamboo_01.svg");
    }
    void samplesGarbledEndCleanly()
    {
        QFETCH(QString, path);
        REQUIRE_FILE(path);
        QByteArray bytes = TestFiles::readFile(path);
        // Changes 39 evenly spaced bytes; in a file of 4000 bytes these are 100, 200 and so on to
        // 3900. Multiplying before dividing keeps the spacing even, and k below 40 keeps the index
        // inside the array. XOR with a non-zero value always alters the byte: the digit 0 becomes
        // j, and a line feed becomes P, which joins two lines.
        for (int k = 1; k < 40; ++k)
            bytes[bytes.size() * k / 40] = char(bytes.at(bytes.size() * k / 40) ^ 0x5A);
        checkOkOrReaderText(path, parseBytes(path, bytes));
    }
};

// The generated main creates the application object that the font setup needs. The moc output is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVectorSamples)
#include "tst_vectorsamples.moc"
