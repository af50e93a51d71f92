/*
 * Tests the DXF reader by writing small drawings as text, reading them and comparing the geometry
 * with hand-worked values or with reference code kept here. Helpers nest: group pairs make
 * entities, entities fill sections, and sections make a drawing that DxfParser::parseContent, or
 * parseFile through a temporary file, turns into a ReaderResult. Tests of one entity pass pairs
 * straight to buildLocalPath or layOutText and get points in the drawing's Y-up frame, while a
 * whole read gives Y-down elements centred on their own middle. The text tests rely on the font
 * that initTestCase sets, because the reference outlines are drawn with the application's default
 * font.
 */
#include "import/dxfparser.h"
#include "import/dxfparserentities.h"
#include "import/readerpaths.h"

#include "common/filetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPolygonF>
#include <QRegularExpression>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace DxfEntities;

namespace {

// Group pairs from alternating code and value strings, one line each.
QString lines(const QStringList& items) { return items.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// The body must already end in a newline, or the code line of ENDSEC would run on from its last
// value. Text made with lines() does. An empty body gives a section that opens and closes with
// nothing inside, which is how the "empty ENTITIES" case is made.
QString section(const QString& name, const QString& body)
{
    return lines({QStringLiteral("0"), QStringLiteral("SECTION"), QStringLiteral("2"), name}) + body
           + lines({QStringLiteral("0"), QStringLiteral("ENDSEC")});
}

// HEADER and BLOCKS are left out when their text is empty, but ENTITIES and EOF are written even
// for a drawing with no entities. A test that needs another section, such as TABLES or a padded
// HEADER, puts its text in front of the string returned here.
QString drawing(const QString& entities, const QString& blocks = QString(), const QString& header = QString())
{
    QString out;
    if (!header.isEmpty())
        out += section(QStringLiteral("HEADER"), header);
    if (!blocks.isEmpty())
        out += section(QStringLiteral("BLOCKS"), blocks);
    return out + section(QStringLiteral("ENTITIES"), entities) + lines({QStringLiteral("0"), QStringLiteral("EOF")});
}

// QString::number keeps six significant digits by default, so coordinates must be short enough to
// survive that: 199.5 and 1e10 (written "1e+10") do, while 1234567 would be written "1.23457e+06"
// and read back as another number.
QString line(double x1, double y1, double x2, double y2, const QString& layer = QString())
{
    QStringList l{QStringLiteral("0"), QStringLiteral("LINE")};
    // Null and empty differ here. The default null string writes no group 8 at all, so the reader
    // has to supply layer "0" itself; an empty but non-null name would still write the group, with
    // an empty value.
    if (!layer.isNull())
        l << QStringLiteral("8") << layer;
    l << QStringLiteral("10") << QString::number(x1) << QStringLiteral("20") << QString::number(y1)
      << QStringLiteral("11") << QString::number(x2) << QStringLiteral("21") << QString::number(y2);
    return lines(l);
}

// The pairs are a list and not a map because order and repetition carry meaning: an LWPOLYLINE
// repeats 10 and 20 for each vertex, and a 42 belongs to the vertex written before it.
QString entity(const QString& type, const QList<QPair<int, QString>>& pairs)
{
    QStringList l{QStringLiteral("0"), type};
    for (const auto& [code, value] : pairs)
        l << QString::number(code) << value;
    return lines(l);
}

// The base point (bx, by) is the point of the block that lands on a reference's insertion point.
// The entities stand between BLOCK and ENDBLK in the block's own coordinates, so a line from (5,
// 5) in a block based at (5, 5) starts exactly at the insertion point.
QString block(const QString& name, double bx, double by, const QString& entities)
{
    return entity(QStringLiteral("BLOCK"), {{2, name}, {10, QString::number(bx)}, {20, QString::number(by)}})
           + entities + lines({QStringLiteral("0"), QStringLiteral("ENDBLK")});
}

// Pairs view their values, as the reader's view the file's text: the
// strings are kept for the test's life.
QList<GroupPair> toPairs(const QList<QPair<int, QString>>& pairs)
{
    // The list has to be static: a local one would free the strings when the function returns, and
    // the pairs would view freed memory. When it grows, the QString objects may move, but the
    // character data they point to stays where it is, so views handed out by earlier calls remain
    // valid.
    static QStringList kept;
    QList<GroupPair> out;
    for (const auto& [code, value] : pairs) {
        // The view is taken from the stored string and not from the argument, whose list is
        // usually a temporary that dies at the end of the caller's statement.
        kept.append(value);
        out.append({code, kept.last()});
    }
    return out;
}

// Flattens a path to its element coordinates in order. The element types are dropped, so a move
// and a line look alike and curve control points are listed among the rest; tests that care about
// types use pathDifference or isMoveTo.
QList<QPointF> points(const QPainterPath& p)
{
    QList<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i)
        out.append(QPointF(p.elementAt(i).x, p.elementAt(i).y));
    return out;
}

// The tolerance holds for each axis separately, not for the distance. A NaN coordinate makes the
// comparison false, so a path that went wrong cannot count as near.
bool near(const QPointF& a, const QPointF& b, double tol = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol;
}

QString str(const QPointF& p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

using Pairs = QList<QPair<int, QString>>;

// The reading the reader had before it read numbers from the characters
// itself: the reference every value must still match, bit for bit.
double referenceReal(const QString& value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Compares representations because == would call 0.0 and -0.0 equal. With memcmp, "-0" has to come
// back with its sign, and a result one unit off in the last place is a difference.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The lines of every sample sheet, by file name; empty when none is installed.
QList<QPair<QString, QStringList>> sampleSheetLines()
{
    QList<QPair<QString, QStringList>> out;
    const QDir sheets(QStringLiteral("/usr/share/librecad/library/sheets"));
    for (const QString& name : sheets.entryList({QStringLiteral("*.dxf")}, QDir::Files, QDir::Name)) {
        QFile f(sheets.filePath(name));
        // A sheet that cannot be opened is passed over. In the pattern "\r\n" stands before the
        // single characters, so a CR LF is one break; otherwise it would leave an empty line
        // between code and value and shift the pairing of all lines after it.
        if (f.open(QIODevice::ReadOnly))
            out.append({name, DxfParser::decode(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))});
    }
    return out;
}

// The text in one line at 100 pixels, unhinted, in the layout given.
QTextLine referenceLine(QTextLayout& layout)
{
    QFont font;
    font.setPixelSize(100);
    // Hinting would pull the outlines onto the pixel grid of the 100 pixel size, and scaling them
    // down to a drawing's height would then keep those shifts instead of giving the font's true
    // shape.
    font.setHintingPreference(QFont::PreferNoHinting);
    layout.setFont(font);
    layout.beginLayout();
    // No width is set on the line, so the text is not wrapped. The returned QTextLine refers to
    // data inside the layout, which is why the caller creates the layout and must keep it alive
    // for as long as it uses the line.
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

// Text outlines the way the reader made them before it placed glyphs in one
// path: a laid-out line, each glyph outline loaded anew, moved as a copy,
// joined, then scaled; lines moved down as copies, joined and placed.
QPainterPath referenceOutline(const QString& text, double pixelSize)
{
    // The result has its baseline at y = 0 with y growing downwards, so capitals lie at negative y
    // and descenders at positive y. referenceCapHeight relies on this when it negates the top of
    // the box of "H".
    QTextLayout layout(text);
    const QTextLine line = referenceLine(layout);
    if (!line.isValid())
        return QPainterPath();
    QList<QPainterPath> placed;
    // A text can come as several runs, since characters the font lacks are taken from another one.
    // Each run therefore supplies its own raw font for its glyph indexes, which mean nothing in a
    // different font.
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath glyph = run.rawFont().pathForGlyph(glyphs.at(i));
            // Blanks have no outline and add nothing, but their width is already contained in the
            // positions of the glyphs after them. Positions count from the top of the line, so
            // taking off the ascent puts the baseline at 0.
            if (!glyph.isEmpty())
                placed.append(glyph.translated(positions.at(i).x(), positions.at(i).y() - line.ascent()));
        }
    }
    const double s = pixelSize / 100;
    return QTransform::fromScale(s, s).map(ReaderPaths::joinedPaths(placed));
}

// The bytes read as a user's file is read. A file that could not be written
// fails the test where it is written, and reads as no file.
ReaderResult parsedFile(const QByteArray& bytes)
{
    // The directory and the file in it are removed when this function returns, after parseFile has
    // finished and its result is ready to be handed back.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.dxf"));
    TestFiles::writeFile(path, bytes);
    return DxfParser::parseFile(path);
}

// The height of a capital "H" outlined at 100 pixels, as the reference
// outlines draw it.
double referenceCapHeight() { return -referenceOutline(QStringLiteral("H"), 100).boundingRect().top(); }

// How far a line of text at 100 pixels moves the pen, blanks included.
double referenceAdvance(const QString& text)
{
    QTextLayout layout(text);
    const QTextLine line = referenceLine(layout);
    return line.isValid() ? line.horizontalAdvance() : 0;
}

// Lines whose capitals stand h tall, baselines five thirds of h apart, the
// first baseline at the point or, as an MTEXT of the default top-left
// attachment stands, its capitals' top.
enum class FirstLine { BaselineAtPoint, TopAtPoint };
// Builds the expected outline of a whole text in the drawing's Y-up frame. An empty entry in the
// list draws nothing but still takes up its line, because the offset goes by the index. Compare it
// with buildLocalPath as it is, and flip it first when comparing with an element of a full read.
QPainterPath referenceText(const QStringList& lines, double h, double rotationDeg, const QPointF& at,
                           FirstLine first = FirstLine::BaselineAtPoint)
{
    // Turns a capital height into a font pixel size. If capitals stood 73 high at 100 pixels, h =
    // 5 would need 5 / 73 * 100, about 6.85 pixels.
    const double pixelSize = h / referenceCapHeight() * 100;
    const double drop = first == FirstLine::TopAtPoint ? h : 0;
    QList<QPainterPath> outlines;
    // Offsets are in the Y-down frame of the outlines. With h = 5 the baselines lie at 0, 8.33 and
    // 16.67; with TopAtPoint they are all 5 lower, which brings the first line's capitals' top to
    // y = 0.
    for (int i = 0; i < lines.size(); ++i)
        outlines.append(referenceOutline(lines.at(i), pixelSize).translated(0, 5.0 / 3.0 * h * i + drop));
    // QTransform products apply the left factor first: flip to Y-up, turn about the origin, then
    // move to the point. Turning before the flip would reverse the sense of the angle, and moving
    // before the turn would swing the text around the origin.
    const QTransform t
        = ReaderPaths::flipY() * QTransform().rotate(rotationDeg) * QTransform::fromTranslate(at.x(), at.y());
    return t.map(ReaderPaths::joinedPaths(outlines));
}

// Element by element: fill rule, count and element types exactly, and the
// points exactly too unless a share of the expected outline's extent is
// allowed them.
QString pathDifference(const QPainterPath& got, const QPainterPath& expected, double share = 0)
{
    if (got.fillRule() != expected.fillRule())
        return QStringLiteral("fill rule");
    // The counts must agree before the loop, which reads both paths with the same index. An empty
    // string is returned when the paths match, so callers test isEmpty() and print the text
    // otherwise.
    if (got.elementCount() != expected.elementCount())
        return QStringLiteral("%1 elements, not %2").arg(got.elementCount()).arg(expected.elementCount());
    const QRectF extent = expected.boundingRect();
    const double tolerance = share * std::max(extent.width(), extent.height());
    // Written as a negated "not further than", so that a NaN on either side counts as a
    // difference. With share 0 the values must be equal; with 1e-9 and an outline 20 units wide
    // they may differ by 2e-8.
    const auto apart = [tolerance](double a, double b) {
        return tolerance == 0 ? a != b : !(std::abs(a - b) <= tolerance);
    };
    for (int i = 0; i < got.elementCount(); ++i) {
        const QPainterPath::Element a = got.elementAt(i);
        const QPainterPath::Element b = expected.elementAt(i);
        if (a.type != b.type || apart(a.x, b.x) || apart(a.y, b.y))
            return QStringLiteral("element %1: %2 %3, not %4 %5")
                .arg(i)
                .arg(int(a.type))
                .arg(str(QPointF(a.x, a.y)))
                .arg(int(b.type))
                .arg(str(QPointF(b.x, b.y)));
    }
    return QString();
}

} // namespace

// Qt Test runs initTestCase first and then each other private slot as a test. A slot whose name
// ends in _data fills the table of rows for the slot of the same name without it, which then runs
// once per row. The names and types given to addColumn and QFETCH have to agree, or the test
// aborts at run time. The class has no fields, so one test cannot leave results in it for the
// next.
class TestDxfParser : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the font behind every text outline, since referenceLine starts from a
    // default-constructed QFont. QFontInfo reports the family really in use: if the font is absent
    // and Qt substitutes another, the run stops here with one clear failure instead of many
    // puzzling ones.
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QCOMPARE(QFontInfo(QFont()).family(), QStringLiteral("DejaVu Sans"));
    }

    // ---- numbers ---------------------------------------------------------

    void numbersReadAsQtReadsThem_data()
    {
        // The rows sit where a hand-written number reader could part from Qt: the ends of the
        // range, denormal results, half-written exponents, surrounding blanks, digits outside
        // ASCII, and more digits than an integer holds. 9007199254740993 is 2^53 + 1, which no
        // double can represent, so it tests the rounding of a tie.
        QTest::addColumn<QString>("text");
        for (const char* t : {"1e3", "-.5", " 12.0 ", "\t7\r", "1.#QNAN", "+3", "0x10", "1e400", "-1e400", "4e-320",
                              "1e-400", "-0", "-0.0", "5.", ".", "-", "", "  ", "1e", "1e+03", "1E-3", "+1e3",
                              "0.1000000000000000055511151231257827", "123456789012345678901234567890",
                              "nan", "inf", "-INF", "1,5", "1.5.2", "--1", "1e3e4", "00012", "  -0012.500  ",
                              "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623159e308",
                              "9007199254740993", "\u00a012", "１２"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void numbersReadAsQtReadsThem()
    {
        QFETCH(QString, text);
        const double expected = referenceReal(text);
        const double got = toReal(text);
        // Prints 17 significant digits because that is enough to tell any two doubles apart; with
        // fewer, a failure in the last bit would show the same number twice.
        QVERIFY2(sameBits(got, expected), qPrintable(QStringLiteral("%1 gave %2, not %3")
                                                         .arg(text)
                                                         .arg(got, 0, 'g', 17)
                                                         .arg(expected, 0, 'g', 17)));
        // The same texts are read as whole numbers too. Whether the reading succeeds must agree in
        // every row, but the value is compared only on success: "00012" has to give 12, while
        // "12.0", "1e3" and "0x10" have to be refused in base 10.
        bool okExpected = false;
        const int intExpected = text.trimmed().toInt(&okExpected, 10);
        int intGot = 0;
        QCOMPARE(toInt(text, &intGot), okExpected);
        if (okExpected)
            QCOMPARE(intGot, intExpected);
    }

    // Every value line of every sample sheet, read both ways.
    void sampleSheetValuesReadAsBefore()
    {
        const QList<QPair<QString, QStringList>> sheets = sampleSheetLines();
        if (sheets.isEmpty())
            QSKIP("librecad-data is not installed");
        qint64 checked = 0;
        for (const auto& [name, fileLines] : sheets) {
            // Codes and values go through both readings alike, without being paired up, so names
            // and keywords also check that text which is no number gives 0 for a real and a
            // refusal for an integer.
            for (const QString& lineText : fileLines) {
                const double expected = referenceReal(lineText);
                const double got = toReal(lineText);
                // Compares by hand and calls QFAIL only on a difference, so the message with its
                // formatted numbers is built for a failing line and not for each of the many
                // thousands that pass.
                if (!sameBits(got, expected))
                    QFAIL(qPrintable(QStringLiteral("%1: \"%2\" gave %3, not %4")
                                         .arg(name, lineText)
                                         .arg(got, 0, 'g', 17)
                                         .arg(expected, 0, 'g', 17)));
                bool okExpected = false;
                const int intExpected = lineText.trimmed().toInt(&okExpected, 10);
                int intGot = 0;
                if (toInt(lineText, &intGot) != okExpected || (okExpected && intGot != intExpected))
                    QFAIL(qPrintable(QStringLiteral("%1: code \"%2\"").arg(name, lineText)));
                ++checked;
            }
        }
        // Guards against passing on next to nothing, for example if the sheets could be listed but
        // not opened.
        QVERIFY(checked > 100000);
    }

    // ---- structure -------------------------------------------------------

    void lineEndingsGiveSamePairs_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("CRLF") << QStringLiteral("\r\n");
        QTest::newRow("LF") << QStringLiteral("\n");
        QTest::newRow("CR") << QStringLiteral("\r");
    }
    void lineEndingsGiveSamePairs()
    {
        QFETCH(QString, ending);
        QString text = drawing(line(0, 0, 10, 20, QStringLiteral("A")) + line(5, 5, 6, 6, QStringLiteral("B")));
        // Replaces the line ends of the finished text, including the one after EOF, so the whole
        // file uses one kind.
        text.replace(QLatin1Char('\n'), ending);
        const ReaderResult r = DxfParser::parseContent(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The scene's y axis points down: the line to (10, 20) ends at y = -20, so the box starts
        // at (0, -20) and is 10 wide and 20 high. The shorter line to (6, 6) lies inside it.
        QCOMPARE(r.geometry.bounds, QRectF(0, -20, 10, 20));
    }

    // Line ends of every kind in one file, after lines of every length from
    // 1 to 19 characters, so that ends fall at each place of the reader's
    // eight-character looks and a CR LF straddles one; the file's own end
    // after nothing, a CR, an LF or an empty last line.
    void mixedLineEndsGiveSamePairs_data()
    {
        QTest::addColumn<QStringList>("endings");
        QTest::addColumn<QString>("tail");
        const QStringList mixed{QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n")};
        const QStringList reversed{QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"),
                                   QStringLiteral("\r\n")};
        QTest::newRow("CRLF") << QStringList{QStringLiteral("\r\n")} << QString();
        QTest::newRow("mixed, no end") << mixed << QString();
        QTest::newRow("mixed, CR at the end") << mixed << QStringLiteral("\r");
        QTest::newRow("mixed, LF at the end") << mixed << QStringLiteral("\n");
        QTest::newRow("mixed, empty last line") << reversed << QStringLiteral("\r\n\r\n");
        QTest::newRow("CR, empty last line") << QStringList{QStringLiteral("\r")} << QStringLiteral("\r\r");
    }
    void mixedLineEndsGiveSamePairs()
    {
        QFETCH(QStringList, endings);
        QFETCH(QString, tail);
        QString entities;
        QStringList layers;
        // The names run from "b" for length 1 to nineteen times "t", so each layer differs from
        // the rest. A line end missed or counted twice anywhere would shift codes against values
        // and show up as a wrong layer list.
        for (int length = 1; length < 20; ++length) {
            layers.append(QString(length, QLatin1Char('a' + length)));
            entities += line(length, -length, 10.5 * length, 0.25, layers.last());
        }
        QStringList fileLines = drawing(entities).split(QLatin1Char('\n'));
        // The text ends in a newline, so the split leaves one empty string at the end. It is taken
        // off so that the row's tail alone decides how the file ends.
        QCOMPARE(fileLines.takeLast(), QString());
        QString text;
        for (qsizetype i = 0; i < fileLines.size(); ++i)
            text += fileLines.at(i) + (i + 1 < fileLines.size() ? endings.at(i % endings.size()) : tail);
        // The same lines joined with plain LF and no final newline serve as the yardstick, and the
        // hand-worked values below keep the two readings from agreeing on something wrong.
        const ReaderResult expected = DxfParser::parseContent(fileLines.join(QLatin1Char('\n')));
        QVERIFY2(expected.ok, qPrintable(expected.error));
        const ReaderResult r = DxfParser::parseContent(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, layers);
        QCOMPARE(r.geometry.layerNames, expected.geometry.layerNames);
        QCOMPARE(r.geometry.elements.size(), 19);
        QCOMPARE(r.geometry.bounds, expected.geometry.bounds);
        QCOMPARE(pathDifference(r.geometry.combinedPath, expected.geometry.combinedPath), QString());
        QList<QPointF> ends;
        // The points of the lines written above, with y negated. For length 2 the line from (2,
        // -2) to (21, 0.25) has to appear as (2, 2) and (21, -0.25).
        for (int length = 1; length < 20; ++length)
            ends << QPointF(length, length) << QPointF(10.5 * length, -0.25);
        QCOMPARE(points(r.geometry.combinedPath), ends);
    }

    void decodingByMarkOrLatin1_data()
    {
        QTest::addColumn<QByteArray>("layerBytes");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("layer");
        // These files name neither a version nor a code page. With the mark they are UTF-8;
        // without it, bytes that form valid UTF-8 are read as such. E4 FC does not, since E4 would
        // need continuation bytes after it, and so is taken as Latin-1.
        QTest::newRow("mark, UTF-8") << QByteArray("Schicht \xC3\xA4 \xE5\x9B\xBE") << true
                                     << QStringLiteral("Schicht ä 图");
        QTest::newRow("plain UTF-8") << QByteArray("\xE5\x9B\xBE\xE5\xB1\x82") << false << QStringLiteral("图层");
        QTest::newRow("Latin-1") << QByteArray("Schicht \xE4\xFC") << false << QStringLiteral("Schicht äü");
    }
    void decodingByMarkOrLatin1()
    {
        QFETCH(QByteArray, layerBytes);
        QFETCH(bool, mark);
        QFETCH(QString, layer);
        QByteArray bytes = mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        // The drawing is built as ASCII with a placeholder, and the raw bytes are put in
        // afterwards. Passing them through a QString would decode them on the way, and the test
        // would no longer control what stands in the file.
        bytes += drawing(line(0, 0, 1, 1, QStringLiteral("@LAYER@"))).toLatin1();
        bytes.replace("@LAYER@", layerBytes);
        const ReaderResult r = parsedFile(bytes);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, QStringList{layer});
        QCOMPARE(r.geometry.elements.first().layerName, layer);
    }

    // Drawings before R2007 store their texts in the code page their header
    // names, as CAD programs write them; R2007 and later are UTF-8. The bytes
    // are the code pages' own, as Python's codecs write them.
    void olderDrawingsDecodedByCodePage_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("meant");
        const QString chinese = QStringLiteral("激光打标 铭牌");
        const QByteArray gbk("\xBC\xA4\xB9\xE2\xB4\xF2\xB1\xEA\x20\xC3\xFA\xC5\xC6");
        QTest::newRow("GBK") << QByteArray("AC1015") << QByteArray("ANSI_936") << gbk << chinese;
        QTest::newRow("GBK, R2004, page in lower case")
            << QByteArray("AC1018") << QByteArray("ansi_936") << gbk << chinese;
        // In the double-byte pages a second byte can have the value of an ASCII character: the
        // first pair here ends in 0x70, a "p", and 0x81 0x5B in the next row ends in "[". The
        // pairs have to be decoded together, not byte by byte.
        QTest::newRow("Big5") << QByteArray("AC1015") << QByteArray("ANSI_950")
                              << QByteArray("\xB9\x70\xAE\x67\xA5\xB4\xBC\xD0") << QStringLiteral("雷射打標");
        QTest::newRow("Shift-JIS") << QByteArray("AC1018") << QByteArray("ANSI_932")
                                   << QByteArray("\x83\x8C\x81\x5B\x83\x55\x81\x5B\x8D\x8F\x88\xF3")
                                   << QStringLiteral("レーザー刻印");
        QTest::newRow("Korean") << QByteArray("AC1015") << QByteArray("ANSI_949")
                                << QByteArray("\xB7\xB9\xC0\xCC\xC0\xFA\x20\xB0\xA2\xC0\xCE")
                                << QStringLiteral("레이저 각인");
        QTest::newRow("windows-1251") << QByteArray("AC1015") << QByteArray("ANSI_1251")
                                      << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << QStringLiteral("Привет");
        QTest::newRow("windows-1252") << QByteArray("AC1009") << QByteArray("ANSI_1252")
                                      << QByteArray("\x47\x72\xF6\xDF\x65") << QStringLiteral("Größe");
        QTest::newRow("windows-1250") << QByteArray("AC1015") << QByteArray("ANSI_1250")
                                      << QByteArray("\xA3\xF3\x64\x9F") << QStringLiteral("Łódź");
        QTest::newRow("no version") << QByteArray() << QByteArray("ANSI_936") << gbk << chinese;
        // From here the header still names a code page while the text is UTF-8, so the version has
        // to outweigh the page. The rows above leave the decision to the page.
        QTest::newRow("R2007 is UTF-8") << QByteArray("AC1021") << QByteArray("ANSI_936") << chinese.toUtf8()
                                        << chinese;
        QTest::newRow("R2018 is UTF-8") << QByteArray("AC1032") << QByteArray("ANSI_1252") << chinese.toUtf8()
                                        << chinese;
        QTest::newRow("UTF-8 throughout kept") << QByteArray("AC1015") << QByteArray("ANSI_1252")
                                               << QByteArray("Gr\xC3\xB6\xC3\x9F" "e") << QStringLiteral("Größe");
        QTest::newRow("unknown page is Latin-1") << QByteArray("AC1015") << QByteArray("ANSI_9999")
                                                 << QByteArray("Gr\xF6\xDF" "e") << QStringLiteral("Größe");
        // The page is the file's, not each text's: GBK's "停止" is also
        // valid UTF-8 ("\u05B9\u0363"), and is still GBK.
        QTest::newRow("GBK that is valid UTF-8") << QByteArray("AC1015") << QByteArray("ANSI_936")
                                                 << QByteArray("\xCD\xA3\xD6\xB9") << QStringLiteral("停止");
        QTest::newRow("GBK that is valid UTF-8, no version")
            << QByteArray() << QByteArray("ANSI_936") << QByteArray("\xCD\xA3\xD6\xB9") << QStringLiteral("停止");
        // Only the default page may hold UTF-8; another single-byte page is
        // that page, as other readers take it.
        QTest::newRow("UTF-8 bytes under windows-1250") << QByteArray("AC1015") << QByteArray("ANSI_1250")
                                                        << QByteArray("Gr\xC3\xB6\xC3\x9F" "e")
                                                        << QStringLiteral("GrĂ¶Ăźe");
    }
    void olderDrawingsDecodedByCodePage()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, written);
        QFETCH(QString, meant);
        QString header;
        // An empty version writes no $ACADVER at all. Those rows check that the code page counts
        // even when the file does not say how old it is.
        if (!version.isEmpty())
            header += lines({QStringLiteral("9"), QStringLiteral("$ACADVER"), QStringLiteral("1"),
                             QString::fromLatin1(version)});
        header += lines({QStringLiteral("9"), QStringLiteral("$DWGCODEPAGE"), QStringLiteral("3"),
                         QString::fromLatin1(codePage)});
        QByteArray bytes
            = drawing(entity(QStringLiteral("TEXT"), {{8, QStringLiteral("@LAYER@")}, {1, QStringLiteral("@TEXT@")}, {40, "5"}}),
                      QString(), header)
                  .toLatin1();
        bytes.replace("@LAYER@", written);
        // an escape beside the page's bytes stays the character it names
        bytes.replace("@TEXT@", written + "\\U+4E2D");
        const ReaderResult r = parsedFile(bytes);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, QStringList{meant});
        QCOMPARE(r.geometry.textCount, 1);
        // referenceText gives a Y-up outline and the element is Y-down, hence the flip. The
        // element's path is relative to its centre, so it is moved back before the comparison;
        // centring and undoing it rounds, and the billionth of the extent allows for that.
        const QPainterPath expected
            = ReaderPaths::flipY().map(referenceText({meant + QStringLiteral("中")}, 5, 0, QPointF()));
        const ImportGeometry::Element& e = r.geometry.elements.first();
        const QString difference = pathDifference(e.localPath.translated(e.center), expected, 1e-9);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The labels other programs write: DOS pages (the East Asian ones the
    // double-byte pages of the same number) and page names. A sequence the
    // page does not hold is replaced and counted; a label not known here is
    // named. The bytes are the pages' own, as Python's codecs write them.
    void otherCodePageLabelsRead_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("meant");
        QTest::addColumn<QString>("warning"); // empty: none about the text's bytes
        const QByteArray gbk("\xD6\xD0\xCE\xC4");
        const QString chinese = QStringLiteral("中文");
        QTest::newRow("DOS936") << QByteArray("DOS936") << gbk << chinese << QString();
        QTest::newRow("GB2312") << QByteArray("GB2312") << gbk << chinese << QString();
        QTest::newRow("DOS950") << QByteArray("DOS950") << QByteArray("\xA4\xA4\xA4\xE5") << chinese << QString();
        QTest::newRow("BIG5, lower case") << QByteArray("big5") << QByteArray("\xA4\xA4\xA4\xE5") << chinese
                                          << QString();
        QTest::newRow("DOS932") << QByteArray("DOS932") << QByteArray("\x83\x8C\x81\x5B\x83\x55\x81\x5B")
                                << QStringLiteral("レーザー") << QString();
        QTest::newRow("DOS949") << QByteArray("DOS949") << QByteArray("\xB7\xB9\xC0\xCC\xC0\xFA")
                                << QStringLiteral("레이저") << QString();
        QTest::newRow("KSC5601") << QByteArray("KSC5601") << QByteArray("\xB7\xB9\xC0\xCC\xC0\xFA")
                                 << QStringLiteral("레이저") << QString();
        QTest::newRow("DOS437") << QByteArray("DOS437") << QByteArray("Gr\x94\xE1" "e") << QStringLiteral("Größe")
                                << QString();
        QTest::newRow("DOS850") << QByteArray("DOS850") << QByteArray("\xA5" "and\xA3") << QStringLiteral("Ñandú")
                                << QString();
        QTest::newRow("DOS852") << QByteArray("DOS852") << QByteArray("\x9D\xA2" "d\xAB") << QStringLiteral("Łódź")
                                << QString();
        QTest::newRow("DOS866") << QByteArray("DOS866") << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2")
                                << QStringLiteral("Привет") << QString();
        QTest::newRow("ISO8859-7") << QByteArray("ISO8859-7") << QByteArray("\xC1\xE8\xDE\xED\xE1")
                                   << QStringLiteral("Αθήνα") << QString();
        // The byte D6 opens a pair, but the blank after it cannot close one. Only D6 is replaced
        // and the blank and the "x" survive, so a broken pair does not swallow the character that
        // follows.
        QTest::newRow("DOS936, a lead byte without its trail")
            << QByteArray("DOS936") << QByteArray(gbk + "\xD6 x") << QStringLiteral("中文\uFFFD x")
            << QStringLiteral("DXF 文件中有 1 处字节不是代码页 DOS936 中的字符，已各自替换为“\uFFFD”");
        // Two separate faults in one name: A0 stands for nothing in this page, and 83 opens a pair
        // that the blank does not complete. Both are replaced and the warning counts 2, while "B",
        // the blank and "C" are kept.
        QTest::newRow("DOS932, two bytes it does not hold")
            << QByteArray("DOS932") << QByteArray("A\xA0" "B\x83 C") << QStringLiteral("A\uFFFDB\uFFFD C")
            << QStringLiteral("DXF 文件中有 2 处字节不是代码页 DOS932 中的字符，已各自替换为“\uFFFD”");
        QTest::newRow("DOS857, a byte it does not hold")
            << QByteArray("DOS857") << QByteArray("x\xD5y") << QStringLiteral("x\uFFFDy")
            << QStringLiteral("DXF 文件中有 1 处字节不是代码页 DOS857 中的字符，已各自替换为“\uFFFD”");
        QTest::newRow("unknown label, Latin-1")
            << QByteArray("XYZ_1") << QByteArray("Gr\xF6\xDF" "e") << QStringLiteral("Größe")
            << QStringLiteral("DXF 文件的代码页 XYZ_1 无法识别，其中的非 ASCII 文字按 Latin-1 读取，可能不正确");
        // With an unknown label the bytes themselves decide: this name is valid UTF-8 and is read
        // so, while the Latin-1 name in the row above is not. The warning has to name the reading
        // that was used.
        QTest::newRow("unknown label, UTF-8")
            << QByteArray("ANSI_9999") << QByteArray("Gr\xC3\xB6\xC3\x9F" "e") << QStringLiteral("Größe")
            << QStringLiteral("DXF 文件的代码页 ANSI_9999 无法识别，其中的非 ASCII 文字按 UTF-8 读取，可能不正确");
        // Pure ASCII reads the same either way, so an unknown label has no effect on this file and
        // must not cause a warning.
        QTest::newRow("unknown label, only ASCII") << QByteArray("XYZ_1") << QByteArray("Plate") << QStringLiteral("Plate")
                                                   << QString();
    }
    void otherCodePageLabelsRead()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, written);
        QFETCH(QString, meant);
        QFETCH(QString, warning);
        const QString header = lines({QStringLiteral("9"), QStringLiteral("$ACADVER"), QStringLiteral("1"),
                                      QStringLiteral("AC1015"), QStringLiteral("9"), QStringLiteral("$DWGCODEPAGE"),
                                      QStringLiteral("3"), QString::fromLatin1(codePage)});
        // A LINE with nothing but its end's x is enough for a drawing that can be read: the other
        // coordinates count as 0, which makes it a line from (0, 0) to (5, 0). The test is about
        // the layer name and the warnings.
        QByteArray bytes
            = drawing(entity(QStringLiteral("LINE"), {{8, QStringLiteral("@LAYER@")}, {11, "5"}}), QString(), header)
                  .toLatin1();
        bytes.replace("@LAYER@", written);
        const ReaderResult r = parsedFile(bytes);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, QStringList{meant});
        // Collects the warnings that mention a code page or UTF-8 and compares the whole list, so
        // a second or a wrongly worded one fails too. Warnings about other matters are left aside.
        QStringList aboutBytes;
        for (const QString& w : r.geometry.warnings) {
            if (w.contains(QStringLiteral("代码页")) || w.contains(QLatin1String("UTF-8")))
                aboutBytes << w;
        }
        QCOMPARE(aboutBytes, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    // A drawing of R2007 or later (or one with a byte-order mark) is UTF-8
    // throughout: a byte that is none becomes U+FFFD alone, every other text
    // keeps its characters, and the warning says how many were replaced.
    void utf8DrawingReplacesOnlyItsBadBytes_data()
    {
        QTest::addColumn<QByteArray>("version"); // empty: none, and a byte-order mark
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("replaced");
        QTest::newRow("R2007, one bad byte") << QByteArray("AC1021") << QByteArray("A\xFF" "B")
                                             << QStringLiteral("A\uFFFDB") << 1;
        // each byte of a cut sequence on its own
        QTest::newRow("R2018, a cut sequence and a stray byte") << QByteArray("AC1032") << QByteArray("\xE5\x9B" "x\x80")
                                                                << QStringLiteral("\uFFFD\uFFFDx\uFFFD") << 3;
        QTest::newRow("byte-order mark, one bad byte") << QByteArray() << QByteArray("A\xFE") << QStringLiteral("A\uFFFD")
                                                       << 1;
        QTest::newRow("R2007, a replacement character written as such")
            << QByteArray("AC1021") << QByteArray("A\xEF\xBF\xBD") << QStringLiteral("A\uFFFD") << 0;
    }
    void utf8DrawingReplacesOnlyItsBadBytes()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, broken);
        QFETCH(QString, read);
        QFETCH(int, replaced);
        // Drawings with a version also name ANSI_1252 as their page. Both versions used here are
        // from R2007 on, so the label has to be ignored; following it would turn the Chinese texts
        // into Latin letters.
        const QString header = version.isEmpty()
                                   ? QString()
                                   : lines({QStringLiteral("9"), QStringLiteral("$ACADVER"), QStringLiteral("1"),
                                            QString::fromLatin1(version), QStringLiteral("9"),
                                            QStringLiteral("$DWGCODEPAGE"), QStringLiteral("3"),
                                            QStringLiteral("ANSI_1252")});
        QByteArray bytes = version.isEmpty() ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        // One undamaged text and one damaged one in the same file. The first has to keep its
        // characters, which it would lose if a single bad byte made the reader fall back to
        // another encoding for the whole file.
        bytes += drawing(entity(QStringLiteral("TEXT"), {{8, QStringLiteral("@LAYER@")}, {1, QStringLiteral("@GOOD@")}, {40, "5"}})
                             + entity(QStringLiteral("TEXT"), {{8, QStringLiteral("0")}, {1, QStringLiteral("@BAD@")}, {40, "5"}}),
                         QString(), header)
                     .toLatin1();
        bytes.replace("@LAYER@", QStringLiteral("图层").toUtf8());
        bytes.replace("@GOOD@", QStringLiteral("停止").toUtf8());
        bytes.replace("@BAD@", broken);

        DxfParser::Decoding how;
        // Starts from a value that no row expects, so a decode() that left the field untouched
        // could not pass for one that counted 0.
        how.badBytes = -1;
        const QString text = DxfParser::decode(bytes, &how);
        QCOMPARE(int(how.badBytes), replaced);
        // The newlines around the text make this a check of a whole value line, so leftovers
        // before or after it would be noticed.
        QVERIFY2(text.contains(QStringLiteral("\n停止\n")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1Char('\n') + read + QLatin1Char('\n')), qPrintable(text));

        const ReaderResult r = parsedFile(bytes);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("图层"), QStringLiteral("0")}));
        QCOMPARE(r.geometry.textCount, 2);
        const QPainterPath expected = ReaderPaths::flipY().map(referenceText({QStringLiteral("停止")}, 5, 0, QPointF()));
        const ImportGeometry::Element& e = r.geometry.elements.first();
        const QString difference = pathDifference(e.localPath.translated(e.center), expected, 1e-9);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QString note = QStringLiteral("DXF 文件中有 %1 个字节不是有效的 UTF-8，已各自替换为“\uFFFD”").arg(replaced);
        // In the row that replaces nothing, the note would speak of 0 bytes and must be absent.
        // The loop below goes further: with nothing replaced, no warning may mention UTF-8, even
        // though the text contains U+FFFD as a character of its own.
        QCOMPARE(r.geometry.warnings.contains(note), replaced > 0);
        for (const QString& w : r.geometry.warnings)
            QVERIFY2(!w.contains(QLatin1String("UTF-8")) || replaced > 0, qPrintable(w));
    }

    void missingFileFails()
    {
        const ReaderResult r = DxfParser::parseFile(QStringLiteral("/nonexistent/x.dxf"));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("无法打开文件：/nonexistent/x.dxf"));
    }

    void paddedCodesReadKeywordsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Codes are padded to a fixed width with leading blanks, as DXF writers do, and must read
        // as the bare numbers.
        QTest::newRow("padded codes") << QStringLiteral("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 20\n0\n"
                                                        " 11\n5\n 21\n5\n  0\nENDSEC\n")
                                      << true;
        // The blank after "LINE" makes it a different word. The entity is still counted, as the 1
        // in the expected error shows, but nothing is drawn for it, so the file has no geometry
        // and the read fails.
        QTest::newRow("keyword with a space") << QStringLiteral("0\nSECTION\n2\nENTITIES\n0\nLINE \n10\n0\n20\n0\n"
                                                                "11\n5\n21\n5\n0\nENDSEC\n")
                                              << false;
    }
    void paddedCodesReadKeywordsExact()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const ReaderResult r = DxfParser::parseContent(text);
        QCOMPARE(r.ok, ok);
        if (!ok)
            QCOMPARE(r.error, QStringLiteral("DXF 文件中无可导入的几何（共 1 个实体，0 个填充被忽略）"));
    }

    void insUnitsScaleLine_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<double>("width");
        // Writes the variable's name, then gap unrelated pairs, then its value. With a gap of 8
        // the value is the ninth pair after the name and is still found; with 9 it is the tenth,
        // and the drawing is read as if it had no unit.
        const auto units = [](const QString& v, int gap = 0) {
            QStringList l{QStringLiteral("9"), QStringLiteral("$INSUNITS")};
            for (int i = 0; i < gap; ++i)
                l << QStringLiteral("5") << QStringLiteral("x");
            l << QStringLiteral("70") << v;
            return lines(l);
        };
        // The line is 10 units long, so inches give 10 * 25.4 = 254 and centimetres 10 * 10 = 100.
        // Unitless, unknown and unreadable values leave the scale at 1, the same as millimetres.
        QTest::newRow("inches") << units(QStringLiteral("1")) << 254.0;
        QTest::newRow("centimetres") << units(QStringLiteral("5")) << 100.0;
        QTest::newRow("millimetres") << units(QStringLiteral("4")) << 10.0;
        QTest::newRow("unitless") << units(QStringLiteral("0")) << 10.0;
        QTest::newRow("unknown 21") << units(QStringLiteral("21")) << 10.0;
        QTest::newRow("not a number") << units(QStringLiteral("in")) << 10.0;
        QTest::newRow("missing") << QString() << 10.0;
        QTest::newRow("eight pairs between") << units(QStringLiteral("1"), 8) << 254.0;
        QTest::newRow("ten pairs later") << units(QStringLiteral("1"), 9) << 10.0;
    }
    void insUnitsScaleLine()
    {
        QFETCH(QString, header);
        QFETCH(double, width);
        const ReaderResult r = DxfParser::parseContent(drawing(line(0, 0, 10, 0), QString(), header));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.bounds.width(), width);
    }

    void laterBlockOfSameNameWins()
    {
        // The first definition is 1 wide and the second 7, so the width tells which one a
        // reference used. Both references have to show 7.
        const QString blocks = block(QStringLiteral("B"), 0, 0, line(0, 0, 1, 0))
                               + block(QStringLiteral("B"), 0, 0, line(0, 0, 7, 0));
        const QString insert = entity(QStringLiteral("INSERT"), {{2, QStringLiteral("B")}});
        const ReaderResult r = DxfParser::parseContent(drawing(insert + insert, blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        for (const ImportGeometry::Element& e : r.geometry.elements)
            QCOMPARE(e.localBounds.width(), 7.0);
        QCOMPARE(r.geometry.blockCount, 2);
    }

    void layersNumberedByFirstAppearance()
    {
        // the hatch draws nothing but its layer still gets a number
        const QString hatch = entity(QStringLiteral("HATCH"), {{8, QStringLiteral("H")}});
        // Expected numbering: "B" is 0 and "A" is 1; " B " with its blanks is the same layer as
        // "B"; the line without a layer goes to "0", which becomes number 2. The hatch's layer
        // comes last and no element carries its number.
        const ReaderResult r = DxfParser::parseContent(
            drawing(line(0, 0, 1, 1, QStringLiteral("B")) + line(0, 0, 2, 2, QStringLiteral("A"))
                    + line(0, 0, 3, 3, QStringLiteral(" B ")) + line(0, 0, 4, 4) + hatch));
        QVERIFY2(r.ok, qPrintable(r.error));
        QList<int> indices;
        for (const ImportGeometry::Element& e : r.geometry.elements)
            indices << e.layerIndex;
        QCOMPARE(indices, (QList<int>{0, 1, 0, 2}));
        QCOMPARE(r.geometry.layerNames,
                 (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("H")}));
        QCOMPARE(r.geometry.fillCount, 1);
    }

    void failuresHaveTheirTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString hatch = entity(QStringLiteral("HATCH"), {{8, QStringLiteral("0")}});
        // A hatch counts both as an entity and as an ignored fill, hence 2 and 2. The two numbers
        // in the message let a user tell a drawing made of hatches from one with other contents
        // that could not be drawn.
        QTest::newRow("hatches only") << drawing(hatch + hatch)
                                      << QStringLiteral("DXF 文件中无可导入的几何（共 2 个实体，2 个填充被忽略）");
        QTest::newRow("no ENTITIES") << section(QStringLiteral("HEADER"), lines({"9", "$ACADVER", "1", "AC1015"}))
                                     << QStringLiteral("DXF 文件不含 ENTITIES 段或段内无实体");
        QTest::newRow("empty ENTITIES") << drawing(QString()) << QStringLiteral("DXF 文件不含 ENTITIES 段或段内无实体");
        QTest::newRow("empty") << QString() << QStringLiteral("DXF 内容为空");
        // The first line of a pair must be a number. "SECTION" is none, so no pair is formed and
        // the text counts as empty, even though it has lines.
        QTest::newRow("no code line") << QStringLiteral("SECTION\nENTITIES\nLINE\n")
                                      << QStringLiteral("DXF 内容为空");
        // The entities of this row and the next are known types that yield no outline: a circle
        // without extent and a reference to a block that is not defined. They count as entities,
        // which sets them apart from an empty section.
        QTest::newRow("circle of radius 0")
            << drawing(entity(QStringLiteral("CIRCLE"), {{10, "1"}, {20, "1"}, {40, "0"}}))
            << QStringLiteral("DXF 文件中无可导入的几何（共 1 个实体，0 个填充被忽略）");
        QTest::newRow("undefined block")
            << drawing(entity(QStringLiteral("INSERT"), {{2, QStringLiteral("NONE")}}))
            << QStringLiteral("DXF 文件中无可导入的几何（共 1 个实体，0 个填充被忽略）");
    }
    void failuresHaveTheirTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const ReaderResult r = DxfParser::parseContent(text);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // A failed read must not hand over half a drawing, so the elements have to be empty
        // besides the error being set.
        QVERIFY(r.geometry.elements.isEmpty());
    }

    void polylineWithVerticesIsOneElement()
    {
        // The vertices and SEQEND follow the POLYLINE as separate entities but belong to it.
        // Together they make one element, and the LINE after SEQEND has to be recognised as the
        // second one instead of being taken for part of the polyline.
        const QString poly = entity(QStringLiteral("POLYLINE"), {{8, "P"}, {66, "1"}, {10, "0"}, {20, "0"}, {70, "1"}})
                             + entity(QStringLiteral("VERTEX"), {{10, "0"}, {20, "0"}})
                             + entity(QStringLiteral("VERTEX"), {{10, "10"}, {20, "0"}})
                             + entity(QStringLiteral("VERTEX"), {{10, "10"}, {20, "10"}})
                             + entity(QStringLiteral("SEQEND"), {{8, "P"}});
        const ReaderResult r = DxfParser::parseContent(drawing(poly + line(0, 0, 1, 0)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.polylineCount, 2);
        // closed: three sides, back to the start
        const QList<QPointF> pts = points(r.geometry.elements.first().localPath);
        // Flag 70 = 1 closes the outline, so three vertices give four points: (0, 0), (10, 0),
        // (10, 10) and (0, 0) again.
        QCOMPARE(pts.size(), 4);
        QCOMPARE(r.geometry.elements.first().localBounds.size(), QSizeF(10, 10));
    }

    void lineBecomesCentredElement()
    {
        const ReaderResult r = DxfParser::parseContent(drawing(line(0, 0, 10, 20)));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry::Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, int(ImportGeometry::Element::Polyline));
        // The line covers x 0 to 10 and, after the flip, y 0 to -20, so its middle is (5, -10).
        // Taking that off the ends (0, 0) and (10, -20) gives the local points (-5, 10) and (5,
        // -10), while combinedPath keeps scene coordinates.
        QCOMPARE(e.center, QPointF(5, -10));
        QCOMPARE(points(e.localPath), (QList<QPointF>{QPointF(-5, 10), QPointF(5, -10)}));
        QCOMPARE(points(r.geometry.combinedPath), (QList<QPointF>{QPointF(0, 0), QPointF(10, -20)}));
        QCOMPARE(r.geometry.format, QStringLiteral("DXF"));
        QVERIFY(e.closed);
    }

    // A union would close the open outlines into one region or erase lines
    // that lie on each other; the outlines are laid one after another.
    // A drawing of some megabytes has its entities read from its text as
    // they are built, in runs of pairs, and reads as the same drawing made
    // small: polylines whose vertices cross the runs' ends, paper-space
    // references with their attributes, block references, dots and points,
    // layers and the unit.
    void largeDrawingReadAsTheSameDrawingSmall()
    {
        const auto n = [](double v) { return QString::number(v); };
        QString entities;
        for (int i = 0; i < 3000; ++i) {
            // This POLYLINE has no flag 66 to announce its vertices, unlike the one in
            // polylineWithVerticesIsOneElement. The vertices have to be gathered all the same, up
            // to SEQEND.
            entities += entity(QStringLiteral("POLYLINE"), {{8, QStringLiteral("L%1").arg(i % 7)}, {70, "1"}});
            for (int v = 0; v < 3; ++v)
                entities += entity(QStringLiteral("VERTEX"), {{10, n(i + v)}, {20, n(v * 2)}});
            entities += entity(QStringLiteral("SEQEND"), {});
            // Every hundredth round, 30 in all, adds a paper-space reference with an attribute, a
            // model-space reference, a line of no length and a point. Of these only the
            // model-space reference becomes an element, which gives the 3000 + 30 below.
            if (i % 100 == 0) {
                entities += entity(QStringLiteral("INSERT"), {{2, "SQ"}, {67, "1"}, {66, "1"}, {10, n(i)}})
                            + entity(QStringLiteral("ATTRIB"), {{1, "x"}, {40, "2"}, {67, "1"}})
                            + entity(QStringLiteral("SEQEND"), {{67, "1"}});
                entities += entity(QStringLiteral("INSERT"), {{2, "SQ"}, {8, "B"}, {10, n(i)}, {20, "50"}});
                entities += entity(QStringLiteral("LINE"), {{10, n(i)}, {20, "9"}, {11, n(i)}, {21, "9"}});
                entities += entity(QStringLiteral("POINT"), {{10, n(i)}});
            }
        }
        const QString blocks
            = block(QStringLiteral("SQ"), 0, 0,
                    entity(QStringLiteral("LWPOLYLINE"), {{90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"},
                                                          {10, "1"}, {20, "1"}, {10, "0"}, {20, "1"}}));
        // Group 999 is a comment in DXF, so padding there makes the file large without changing
        // its meaning. The large version gets 3 * 2^20 characters, about three million, in a
        // single value line.
        const auto header = [](const QString& padding) {
            QStringList h{QStringLiteral("0"), QStringLiteral("SECTION"), QStringLiteral("2"), QStringLiteral("HEADER")};
            if (!padding.isEmpty())
                h << QStringLiteral("999") << padding;
            h << QStringLiteral("9") << QStringLiteral("$INSUNITS") << QStringLiteral("70") << QStringLiteral("1")
              << QStringLiteral("0") << QStringLiteral("ENDSEC");
            return lines(h);
        };
        const ReaderResult small = DxfParser::parseContent(header(QString()) + drawing(entities, blocks));
        const ReaderResult large
            = DxfParser::parseContent(header(QString(3 << 20, QLatin1Char('x'))) + drawing(entities, blocks));
        QVERIFY2(small.ok, qPrintable(small.error));
        QVERIFY2(large.ok, qPrintable(large.error));
        // every polyline and the model-space references; no paper space
        QCOMPARE(small.geometry.elements.size(), 3000 + 30);
        QCOMPARE(large.geometry.elements.size(), small.geometry.elements.size());
        QCOMPARE(large.geometry.layerNames, small.geometry.layerNames);
        QCOMPARE(large.geometry.layerNames.size(), 7 + 2); // "B" and "0" beside the seven
        QCOMPARE(large.geometry.warnings, small.geometry.warnings);
        // The lines without length are not dropped silently: they are counted together into one
        // warning, here 30.
        QVERIFY2(large.geometry.warnings.contains(QStringLiteral("30 条长度为零的直线（LINE）无轮廓，未导入")),
                 qPrintable(large.geometry.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(large.geometry.blockCount, small.geometry.blockCount);
        QCOMPARE(large.geometry.polylineCount, small.geometry.polylineCount);
        QCOMPARE(large.geometry.combinedPath, small.geometry.combinedPath);
        // inches: a polyline 4 units tall is 101.6 mm
        QCOMPARE(large.geometry.bounds, small.geometry.bounds);
        QVERIFY2(std::abs(large.geometry.elements.first().localBounds.height() - 4 * 25.4) < 1e-9,
                 qPrintable(QString::number(large.geometry.elements.first().localBounds.height())));
    }

    void combinedPathKeepsEveryOutline()
    {
        // Two identical closed squares and a line through them, which a union of shapes would
        // merge. Each square has five elements, the start, three corners and the way back, so the
        // line's two points are numbers 10 and 11 of the combined path.
        const QString square = entity(
            QStringLiteral("LWPOLYLINE"),
            {{70, "1"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"}, {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}});
        const ReaderResult r = DxfParser::parseContent(drawing(square + square + line(0, 5, 10, 5)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.combinedPath.elementCount(), 5 + 5 + 2);
        const QList<QPointF> pts = points(r.geometry.combinedPath);
        QCOMPARE(pts.mid(10), (QList<QPointF>{QPointF(0, -5), QPointF(10, -5)}));
    }

    void countersByType()
    {
        // One entity of each kind. The POINT adds to none of the four counters checked below: the
        // one polyline counted is the LINE.
        const QString all = line(0, 0, 1, 1) + entity(QStringLiteral("CIRCLE"), {{40, "1"}})
                            + entity(QStringLiteral("ARC"), {{40, "1"}, {50, "0"}, {51, "90"}})
                            + entity(QStringLiteral("TEXT"), {{1, "Hi"}, {40, "5"}})
                            + entity(QStringLiteral("POINT"), {{10, "1"}, {20, "1"}});
        const ReaderResult r = DxfParser::parseContent(drawing(all));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.polylineCount, 1);
        QCOMPARE(r.geometry.circleCount, 1);
        QCOMPARE(r.geometry.arcCount, 1);
        QCOMPARE(r.geometry.textCount, 1);
        QCOMPARE(r.geometry.elements.at(1).type, int(ImportGeometry::Element::Circle));
    }

    // ---- geometry --------------------------------------------------------

    void bulgeArcs_data()
    {
        QTest::addColumn<double>("bulge");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("radius");
        // A bulge is the tangent of a quarter of the arc's angle: tan(45) = 1 is a semicircle,
        // tan(67.5) = 2.414 is 270 degrees and tan(22.5) = 0.414 is 90 degrees. One step covers 5
        // degrees, so these take 36, 54 and 18 steps. The chord is 2 long, which makes the radius
        // 1 / sin(45), the root of 2, for the last two angles.
        QTest::newRow("semicircle") << 1.0 << 36 << QPointF(0, 0) << 1.0;
        QTest::newRow("270 degrees") << 2.414 << 54 << QPointF(0, -1) << std::sqrt(2.0);
        QTest::newRow("90 degrees") << 0.414 << 18 << QPointF(0, 1) << std::sqrt(2.0);
        QTest::newRow("clockwise semicircle") << -1.0 << 36 << QPointF(0, 0) << 1.0;
    }
    void bulgeArcs()
    {
        QFETCH(double, bulge);
        QFETCH(int, steps);
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        QPainterPath p;
        appendBulgeArc(p, QPointF(-1, 0), QPointF(1, 0), bulge, true);
        const QList<QPointF> pts = points(p);
        // The first point plus one per step, with both ends landing on the given points. The
        // radius is allowed 2e-3 because the bulges in the rows are rounded to three decimals.
        QCOMPARE(pts.size(), steps + 1);
        QVERIFY(near(pts.first(), QPointF(-1, 0)));
        QVERIFY(near(pts.last(), QPointF(1, 0)));
        for (const QPointF& q : pts)
            QVERIFY2(std::abs(QLineF(q, centre).length() - radius) < 2e-3, qPrintable(str(q)));
        // positive bulges turn counter-clockwise: from (-1, 0) the arc first goes down
        QVERIFY(bulge > 0 ? pts.at(1).y() < 0 : pts.at(1).y() > 0);
    }

    void coincidentVerticesAddNothing()
    {
        QPainterPath p;
        // With equal ends the chord has no length and no arc is defined by it, whatever the bulge.
        // Starting a path leaves just its first point, and going on from an existing one, as the
        // second call does, adds no element.
        appendBulgeArc(p, QPointF(3, 4), QPointF(3, 4), 1.0, true);
        QCOMPARE(points(p), QList<QPointF>{QPointF(3, 4)});
        appendBulgeArc(p, QPointF(3, 4), QPointF(3, 4), 0.5, false);
        QCOMPARE(p.elementCount(), 1);
    }

    void squareWithBulgedSide()
    {
        // The 42 follows the second vertex and so bends the side from (10, 0) to (10, 10). Bulge 1
        // makes it a semicircle of radius 5 about (10, 5), which reaches x = 15 halfway; that is
        // the width the box below expects.
        const auto pairs = toPairs({{70, "1"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"}, {42, "1"},
                                    {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}});
        ReaderPaths::PointBudget budget;
        const QPainterPath p = buildLocalPath(QStringLiteral("LWPOLYLINE"), pairs, {}, 0, budget);
        // side 1: line, side 2: 36 steps (its line to its own first point,
        // the current point, adds nothing), sides 3 and 4: one line each
        QCOMPARE(p.elementCount(), 2 + 36 + 1 + 1);
        // the second side runs up from (10, 0); a positive bulge goes right of it
        QCOMPARE(p.boundingRect(), QRectF(0, 0, 15, 10));
        const auto plain = toPairs({{70, "1"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"},
                                    {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}});
        const QPainterPath square = buildLocalPath(QStringLiteral("LWPOLYLINE"), plain, {}, 0, budget);
        QCOMPARE(points(square), (QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10),
                                                QPointF(0, 0)}));
    }

    void curveSteps_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<int>("steps");
        using P = Pairs;
        const QString ARC = QStringLiteral("ARC"), CIRCLE = QStringLiteral("CIRCLE"),
                      ELLIPSE = QStringLiteral("ELLIPSE");
        // Arcs take one step per 5 degrees: from 350 to 10 is 20 degrees over the zero direction,
        // so 4 steps. Equal or absent angles mean a full circle of 72. A tiny arc still gets 3
        // steps.
        QTest::newRow("arc 350 to 10") << ARC << P{{40, "1"}, {50, "350"}, {51, "10"}} << 4;
        QTest::newRow("arc equal angles") << ARC << P{{40, "1"}, {50, "45"}, {51, "45"}} << 72;
        QTest::newRow("arc without angles") << ARC << P{{40, "1"}} << 72;
        QTest::newRow("arc of 0.1 degree") << ARC << P{{40, "1"}, {50, "0"}, {51, "0.1"}} << 3;
        QTest::newRow("circle") << CIRCLE << P{{40, "2"}} << 72;
        QTest::newRow("ellipse half") << ELLIPSE << P{{11, "2"}, {40, "0.5"}, {41, "4.71238898038469"},
                                                        {42, "1.5707963267948966"}} << 36;
        QTest::newRow("ellipse full") << ELLIPSE << P{{11, "2"}, {40, "0.5"}} << 72;
        // 30 degrees would be 6 steps at 5 degrees each, but a partial ellipse gets at least 16.
        QTest::newRow("ellipse 30 degrees") << ELLIPSE << P{{11, "2"}, {41, "0"}, {42, "0.5235987755982988"}} << 16;
        // Angles far out are reduced to directions: no endless loop, no flood
        // of samples.
        QTest::newRow("arc angle near 1e18") << ARC << P{{40, "1"}, {50, "1e18"}, {51, "0"}} << -72;
        // 1e9 degrees is 2777777 full turns and 280 degrees, so the arc from 0 takes 280 / 5 = 56
        // steps. The next row swaps the ends and covers the remaining 80 degrees in 16 steps.
        QTest::newRow("arc of 1e9 degrees") << ARC << P{{40, "1"}, {50, "0"}, {51, "1e9"}} << 56;
        QTest::newRow("arc of -1e9 degrees") << ARC << P{{40, "1"}, {50, "1e9"}, {51, "0"}} << 16;
        QTest::newRow("ellipse parameter near -1e18")
            << ELLIPSE << P{{11, "2"}, {41, "-1e18"}, {42, "0"}} << -72;
        QTest::newRow("ellipse of 1e9 radians") << ELLIPSE << P{{11, "2"}, {41, "0"}, {42, "1e9"}} << -72;
        QTest::newRow("ellipse of two turns") << ELLIPSE << P{{11, "2"}, {41, "0"}, {42, "12.566370614359172"}}
                                              << 72;
    }
    // A negative count is an upper bound.
    void curveSteps()
    {
        QFETCH(QString, type);
        QFETCH(Pairs, pairs);
        QFETCH(int, steps);
        ReaderPaths::PointBudget budget;
        const QPainterPath p = buildLocalPath(type, toPairs(pairs), {}, 0, budget);
        // A path has one element more than it has steps. For a row with -72 the path may have up
        // to 73 elements but must have more than one, so drawing nothing does not pass either.
        if (steps > 0)
            QCOMPARE(p.elementCount(), steps + 1);
        else
            QVERIFY2(p.elementCount() > 1 && p.elementCount() <= 1 - steps,
                     qPrintable(QString::number(p.elementCount())));
    }

    void arcRunsCounterClockwise()
    {
        QPainterPath p;
        // From 350 to 10 counter-clockwise the samples are 350, 355, 0, 5 and 10 degrees, so
        // element 4 is the end. Going clockwise would take the long way of 340 degrees, and
        // element 4 would be somewhere else.
        appendArcSegments(p, QPointF(0, 0), 1, 350, 10);
        QVERIFY(near(QPointF(p.elementAt(0).x, p.elementAt(0).y), QPointF(std::cos(qDegreesToRadians(350.0)),
                                                                            std::sin(qDegreesToRadians(350.0)))));
        QVERIFY(near(QPointF(p.elementAt(4).x, p.elementAt(4).y), QPointF(std::cos(qDegreesToRadians(10.0)),
                                                                            std::sin(qDegreesToRadians(10.0)))));
    }

    void halfEllipseOnPositiveSide()
    {
        ReaderPaths::PointBudget budget;
        // The long half-axis is 2 along x and the ratio 0.5 makes the short one 1. From parameter
        // 270 to 90 degrees the curve passes 0, the right-hand side, so about (5, 5) it spans x
        // from 5 to 7 and is 2 high. Swapped ends would give the left half.
        const QPainterPath p = buildLocalPath(QStringLiteral("ELLIPSE"),
                                              toPairs({{10, "5"}, {20, "5"}, {11, "2"}, {40, "0.5"},
                                                       {41, "4.71238898038469"}, {42, "1.5707963267948966"}}),
                                              {}, 0, budget);
        QCOMPARE(p.boundingRect().left(), 5.0);
        QVERIFY(std::abs(p.boundingRect().right() - 7) < 1e-9);
        QVERIFY(std::abs(p.boundingRect().height() - 2) < 1e-9);
    }

    void splines_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("onEnds");
        using P = Pairs;
        const P ctrl{{10, "0"}, {20, "0"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "2"}, {10, "4"}, {20, "0"}};
        P clamped{{71, "3"}};
        for (const char* k : {"0", "0", "0", "0", "1", "1", "1", "1"})
            clamped << qMakePair(40, QString::fromLatin1(k));
        clamped << ctrl;
        // Four control points yield 32 steps and so 33 points. Degree 3 needs 4 + 3 + 1 = 8 knots;
        // with the ends repeated four times, the curve starts and ends on the outer control
        // points.
        QTest::newRow("clamped knots") << clamped << 33 << true;
        QTest::newRow("without knots") << (P{{71, "3"}} + ctrl) << 33 << false;
        // The fit point lies far outside at (50, 50). If it entered the curve, the box check at
        // the end of the test would fail.
        P fit = clamped;
        fit << qMakePair(11, QStringLiteral("50")) << qMakePair(21, QStringLiteral("50"));
        QTest::newRow("fit points ignored") << fit << 33 << true;
        // Knots must not decrease, and these fall from 1 back to 0. They are set aside for evenly
        // spaced ones, so the curve is the same kind as without knots and does not reach its end
        // control points.
        P wrongOrder{{71, "3"}};
        for (const char* k : {"0", "0", "0", "1", "0", "1", "1", "1"})
            wrongOrder << qMakePair(40, QString::fromLatin1(k));
        QTest::newRow("knots out of order: uniform") << (wrongOrder + ctrl) << 33 << false;
        // These rows draw nothing: one point makes no curve, and the degree has to lie between its
        // bounds, which -1 and 26 do not.
        QTest::newRow("one control point") << P{{71, "3"}, {10, "1"}, {20, "1"}} << 0 << false;
        QTest::newRow("negative degree") << (P{{71, "-1"}} + ctrl) << 0 << false;
        QTest::newRow("degree beyond the cap") << (P{{71, "26"}} + ctrl) << 0 << false;
    }
    void splines()
    {
        QFETCH(Pairs, pairs);
        QFETCH(int, count);
        QFETCH(bool, onEnds);
        ReaderPaths::PointBudget budget;
        const QPainterPath p = buildLocalPath(QStringLiteral("SPLINE"), toPairs(pairs), {}, 0, budget);
        const QList<QPointF> pts = points(p);
        QCOMPARE(pts.size(), count);
        if (count == 0)
            return;
        // This is an equality and not just a requirement, so a spline with uniform knots must stay
        // clear of its ends. The check after it uses that a B-spline stays within the hull of its
        // control points, here x up to 4 and y up to 2.
        QCOMPARE(near(pts.first(), QPointF(0, 0)) && near(pts.last(), QPointF(4, 0)), onEnds);
        QVERIFY(p.boundingRect().right() <= 4 && p.boundingRect().bottom() <= 2);
    }

    void splineOfTooHighDegreeStaysOnFirstPoint()
    {
        ReaderPaths::PointBudget budget;
        // Degree 3 takes at least four control points and only three are given. The curve has no
        // valid span, and whatever the path contains must be the first control point, not a stray
        // line to the origin.
        const QPainterPath p = buildLocalPath(
            QStringLiteral("SPLINE"),
            toPairs({{71, "3"}, {10, "1"}, {20, "2"}, {10, "5"}, {20, "5"}, {10, "9"}, {20, "0"}}), {}, 0, budget);
        // the path drops lines to the point it stands on
        const QList<QPointF> pts = points(p);
        QVERIFY(!pts.isEmpty());
        for (const QPointF& q : pts)
            QCOMPARE(q, QPointF(1, 2));
    }

    void insertPlacesBlock()
    {
        const QString blocks = block(QStringLiteral("L"), 5, 5, line(5, 5, 15, 5));
        // The base point is taken off first, which makes the block's line (0, 0) to (10, 0).
        // Scaling by 2 gives (20, 0), the quarter turn (0, 20), and the move (100, 20). Another
        // order would, for example, scale the insertion point too.
        const QString insert = entity(QStringLiteral("INSERT"), {{2, "L"}, {10, "100"}, {20, "0"}, {41, "2"},
                                                                  {42, "2"}, {50, "90"}});
        const ReaderResult r = DxfParser::parseContent(drawing(insert, blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<QPointF> pts = points(r.geometry.combinedPath);
        QCOMPARE(pts.size(), 2);
        // y up (100, 0) to (100, 20) is y down (100, 0) to (100, -20)
        QVERIFY2(near(pts.at(0), QPointF(100, 0)) && near(pts.at(1), QPointF(100, -20)),
                 qPrintable(str(pts.at(0)) + str(pts.at(1))));
        QCOMPARE(r.geometry.polylineCount, 1);
        QCOMPARE(r.geometry.blockCount, 1);
    }

    void selfInsertStopsAtDepthEight()
    {
        // The block contains a reference to itself, one unit to the right. Eight levels each draw
        // the line of two points, at x = 1 to 8, which gives 16 elements and a width of 7. Then
        // the nesting stops without failing the file.
        const QString self = entity(QStringLiteral("INSERT"), {{2, "S"}, {10, "1"}});
        const QString blocks = block(QStringLiteral("S"), 0, 0, line(0, 0, 0, 1) + self);
        const ReaderResult r = DxfParser::parseContent(drawing(self, blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.combinedPath.elementCount(), 2 * 8);
        QCOMPARE(r.geometry.bounds.width(), 7.0);
    }

    // Twenty self references expand 20^8 times within the depth rule: the file
    // fails with a clear text instead of running for days.
    void selfInsertFloodFails()
    {
        // The line gives each copy of the block something to draw. 20^8 is 25.6 billion copies, so
        // the depth limit alone would not end the work in useful time; the count of points across
        // the whole drawing does.
        QString body = line(0, 0, 0, 1);
        for (int i = 0; i < 20; ++i)
            body += entity(QStringLiteral("INSERT"), {{2, "S"}, {10, QString::number(i)}});
        const ReaderResult r = DxfParser::parseContent(
            drawing(entity(QStringLiteral("INSERT"), {{2, "S"}}), block(QStringLiteral("S"), 0, 0, body)));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(kMaxDrawingPoints));
        QVERIFY(r.geometry.elements.isEmpty());
    }

    void pointCapPerFile()
    {
        QStringList l{QStringLiteral("0"), QStringLiteral("SPLINE"), QStringLiteral("71"), QStringLiteral("1")};
        // Eight points are spent per control point, so one more than an eighth of the limit goes
        // over it whatever the division leaves: (limit / 8 + 1) * 8 is greater than the limit. A
        // single long entity must be stopped just as nested blocks are.
        const int n = int(kMaxDrawingPoints / 8) + 1;
        l.reserve(4 + 4 * n);
        for (int i = 0; i < n; ++i)
            l << QStringLiteral("10") << QString::number(i) << QStringLiteral("20") << QStringLiteral("0");
        const ReaderResult r = DxfParser::parseContent(drawing(lines(l)));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(kMaxDrawingPoints));
    }

    void bulgedPolylineCapped()
    {
        // semicircles of 36 steps each, one more than the cap holds
        QStringList l{QStringLiteral("0"), QStringLiteral("LWPOLYLINE")};
        const int n = int(kMaxDrawingPoints / 36) + 1;
        for (int i = 0; i < n; ++i)
            l << QStringLiteral("10") << QString::number(i) << QStringLiteral("42") << QStringLiteral("1");
        const ReaderResult r = DxfParser::parseContent(drawing(lines(l)));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DXF 文件的图形点数超过上限（%1 个），无法导入").arg(kMaxDrawingPoints));
    }

    void nonFiniteNumbersReadAsZero()
    {
        // Three of the four coordinates cannot be used and count as 0, which leaves a line from
        // (0, 0) to (4, 0). A NaN let through would spread into the bounds of the whole drawing.
        const ReaderResult r = DxfParser::parseContent(drawing(lines({"0", "LINE", "10", "nan", "20", "inf", "11",
                                                                      "4", "21", "1e999"})));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.bounds, QRectF(0, 0, 4, 0));
    }

    // A reference's scale overflows the outline to infinity: it is left out.
    void overflowingOutlineLeftOut()
    {
        const QString blocks = block(QStringLiteral("L"), 0, 0, line(0, 0, 1e10, 0));
        // 1e10 * 1e300 is 1e310, above the largest double of about 1.8e308. Both inputs are
        // finite, so checking the numbers as they are read is not enough and the finished outline
        // has to be looked at. The reference still counts as a block.
        const QString insert = entity(QStringLiteral("INSERT"), {{2, "L"}, {41, "1e300"}, {42, "1e300"}});
        const ReaderResult r = DxfParser::parseContent(drawing(insert + line(0, 0, 1, 1), blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.bounds, QRectF(0, -1, 1, 1));
        QCOMPARE(r.geometry.blockCount, 1);
    }

    // A reference scaled to nothing is one point, a box of no size: the
    // drawing's box still reaches it.
    void pointElementCountsInBounds()
    {
        const QString blocks = block(QStringLiteral("L"), 0, 0, line(0, 0, 1, 0));
        const QString insert = entity(QStringLiteral("INSERT"), {{2, "L"}, {10, "50"}, {20, "50"}, {41, "0"}, {42, "0"}});
        const ReaderResult r = DxfParser::parseContent(drawing(line(0, 0, 1, 1) + insert, blocks));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.elements.at(1).center, QPointF(50, -50));
        // The box spans (0, 0) and (50, -50). QRectF::united ignores a rectangle whose width and
        // height are both 0, so a plain union of the elements' boxes would lose the point and end
        // at the line.
        QCOMPARE(r.geometry.bounds, QRectF(0, -50, 50, 50));
    }

    // ---- text ------------------------------------------------------------

    // A drawing's text height is its capitals' height: a capital "H" comes
    // in exactly as tall, not at a whole pixel size nor at the font's size
    // (which made it a quarter short).
    void textHeightIsExact_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("height");
        for (const char* t : {"TEXT", "MTEXT"}) {
            for (const double h : {2.5, 0.4, 3.5, 10.0})
                QTest::addRow("%s %g", t, h) << QString::fromLatin1(t) << h;
        }
    }
    void textHeightIsExact()
    {
        QFETCH(QString, type);
        QFETCH(double, height);
        // "H" suits the measurement because its stems end flat on the baseline and at the capital
        // line. A round letter such as "O" usually reaches slightly beyond both and would blur the
        // result.
        const ReaderResult r = DxfParser::parseContent(
            drawing(entity(type, {{1, "H"}, {40, QString::number(height)}})));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.textCount, 1);
        // a whole pixel size would be 20 % off at 2.5 and 150 % at 0.4, the
        // font's size 24 % at every height
        const double got = r.geometry.elements.first().localBounds.height();
        QVERIFY2(std::abs(got - height) < 1e-3 * height, qPrintable(QString::number(got)));
    }

    void absurdTextHeightIsHeld()
    {
        // The height is lowered to kMaxTextHeight and the text is still imported. Used as written,
        // it would put coordinates near the end of what a double can hold.
        const ReaderResult r
            = DxfParser::parseContent(drawing(entity(QStringLiteral("TEXT"), {{1, "H"}, {40, "1e300"}})));
        QVERIFY2(r.ok, qPrintable(r.error));
        const double got = r.geometry.elements.first().localBounds.height();
        QVERIFY2(std::abs(got - kMaxTextHeight) < 1e-3 * kMaxTextHeight, qPrintable(QString::number(got)));
    }

    // A TEXT stands where its alignment (72, 73) puts it about its alignment
    // point (11, 21), widened (41), slanted (51) and mirrored (71) as written.
    // Boxes of "HH" at height 10 in the drawing's frame (y up), as another
    // reader of the format places them: horizontally by the ink's box, LEFT
    // from the pen's start; vertically by the capital line, the baseline and
    // the descender line; ALIGNED and FIT between the two points; widening,
    // slant and mirroring about the aligned point.
    void textPlacedByAlignment_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QRectF>("box");
        // The expected boxes are computed from the font in use and not typed in. l and r are the
        // ink's left and right edges counted from the pen's start, w its width, and d the depth of
        // "p" below the baseline, which stands for the descender line.
        const double pixelSize = 10 / referenceCapHeight() * 100;
        const QRectF ink = referenceOutline(QStringLiteral("HH"), pixelSize).boundingRect();
        const double l = ink.left(), r = ink.right(), w = ink.width();
        const double d = referenceOutline(QStringLiteral("p"), pixelSize).boundingRect().bottom();
        QVERIFY(w > 5 && d > 1);
        // Takes edges in the Y-up frame, where the lower edge has the smaller y and so lands in
        // QRectF::top(). The measured boxes come from Y-up paths and follow the same convention,
        // so the two can be compared edge by edge.
        const auto box = [](double left, double bottom, double right, double top) {
            return QRectF(QPointF(left, bottom), QPointF(right, top));
        };
        const Pairs text{{1, "HH"}, {40, "10"}};
        // CAD programs write the insertion point too, which an aligned text
        // does not go by
        const auto aligned = [&](int h, int v, double x, double y) {
            return text + Pairs{{10, "3"}, {20, "-4"}, {11, QString::number(x)}, {21, QString::number(y)},
                                {72, QString::number(h)}, {73, QString::number(v)}};
        };
        QTest::newRow("LEFT at the insertion point") << text + Pairs{{10, "10"}, {20, "20"}}
                                                     << box(10 + l, 20, 10 + r, 30);
        QTest::newRow("CENTER") << aligned(1, 0, 50, 50) << box(50 - w / 2, 50, 50 + w / 2, 60);
        QTest::newRow("RIGHT ends at the point") << aligned(2, 0, 100, 0) << box(100 - w, 0, 100, 10);
        QTest::newRow("MIDDLE CENTER") << aligned(1, 2, 50, 50) << box(50 - w / 2, 45, 50 + w / 2, 55);
        QTest::newRow("TOP LEFT") << aligned(0, 3, 0, 50) << box(l, 40, r, 50);
        QTest::newRow("TOP RIGHT") << aligned(2, 3, 100, 100) << box(100 - w, 90, 100, 100);
        QTest::newRow("BOTTOM CENTER") << aligned(1, 1, 50, 0) << box(50 - w / 2, d, 50 + w / 2, d + 10);
        // The text's full height, from descender to capital line, is 10 + d and is centred on the
        // point. The baseline lies d above its lower edge, at 50 - (10 + d) / 2 + d, which is 50 +
        // (d - 10) / 2. With d = 3 the capitals would run from 46.5 to 56.5.
        QTest::newRow("MIDDLE") << aligned(4, 0, 50, 50)
                                << box(50 - w / 2, 50 + (d - 10) / 2, 50 + w / 2, 50 + (d + 10) / 2);
        QTest::newRow("MIDDLE ignores 73") << aligned(4, 3, 50, 50)
                                           << box(50 - w / 2, 50 + (d - 10) / 2, 50 + w / 2, 50 + (d + 10) / 2);
        const Pairs fromOrigin{{10, "0"}, {20, "0"}, {11, "100"}, {21, "0"}};
        // FIT stretches only the width to reach from one point to the other and keeps the height
        // of 10. ALIGNED scales both alike: if the ink were 20 wide, filling 100 would make it 50
        // high.
        QTest::newRow("FIT 0 to 100") << text + fromOrigin + Pairs{{72, "5"}} << box(0, 0, 100, 10);
        QTest::newRow("ALIGNED 0 to 100") << text + fromOrigin + Pairs{{72, "3"}} << box(0, 0, 100, 10 * 100 / w);
        QTest::newRow("FIT ignores width and rotation")
            << text + fromOrigin + Pairs{{72, "5"}, {41, "0.5"}, {50, "30"}} << box(0, 0, 100, 10);
        // The second point (60, 80) is 100 away from the first at about 53.13 degrees. QTransform
        // applies the last call first, so the box is moved to be centred on the origin and then
        // turned; the row moves it on to the midpoint (30, 40). The ink of "HH" reaches the
        // corners of its box, so turning the box gives the same bounds as turning the outline.
        const QRectF sloped
            = QTransform().rotate(qRadiansToDegrees(std::atan2(80.0, 60.0))).translate(-50, 0).mapRect(box(0, 0, 100, 10));
        QTest::newRow("FIT along a slope")
            << text + Pairs{{10, "0"}, {20, "0"}, {11, "60"}, {21, "80"}, {72, "5"}} << sloped.translated(30, 40);
        // Without an alignment point the stretch has no length, so neither a scale nor a direction
        // follows from it. The text keeps its size and is centred on the one point there is.
        QTest::newRow("ALIGNED on one point stays unstretched")
            << text + Pairs{{10, "50"}, {20, "0"}, {72, "3"}} << box(50 - w / 2, 0, 50 + w / 2, 10);
        QTest::newRow("CENTER without its point goes by the insertion point")
            << text + Pairs{{10, "50"}, {20, "0"}, {72, "1"}} << box(50 - w / 2, 0, 50 + w / 2, 10);
        QTest::newRow("unknown alignment is LEFT BASELINE")
            << text + Pairs{{10, "0"}, {20, "0"}, {11, "50"}, {21, "50"}, {72, "9"}, {73, "7"}} << box(l, 0, r, 10);
        // The factor applies from the pen's start, so the small gap before the first letter
        // shrinks too: l / 2, not l. In the centred row after it the ink shrinks about the point,
        // which leaves a quarter of w on either side.
        QTest::newRow("width factor 0.5") << text + Pairs{{41, "0.5"}} << box(l / 2, 0, r / 2, 10);
        QTest::newRow("width factor about the centre")
            << aligned(1, 0, 50, 0) + Pairs{{41, "0.5"}} << box(50 - w / 4, 0, 50 + w / 4, 10);
        // The slant moves a point sideways by its height times the tangent. The feet stay where
        // they are and the tops of the capitals move by 10 * tan(30), about 5.77, to the right, so
        // only the right edge changes; with -15 only the left edge does, by about 2.68.
        QTest::newRow("oblique 30") << text + Pairs{{51, "30"}} << box(l, 0, r + 10 * std::tan(qDegreesToRadians(30.0)), 10);
        QTest::newRow("oblique -15") << text + Pairs{{51, "-15"}}
                                     << box(l - 10 * std::tan(qDegreesToRadians(15.0)), 0, r, 10);
        QTest::newRow("backward") << text + Pairs{{71, "2"}} << box(-r, 0, -l, 10);
        QTest::newRow("upside down") << text + Pairs{{71, "4"}} << box(l, -10, r, 0);
        QTest::newRow("backward and upside down") << text + Pairs{{71, "6"}} << box(-r, -10, -l, 0);
        // The text first ends at x = 100 and is then mirrored about that point, so it runs from
        // 100 to the right. Mirroring about its own middle would leave the box unchanged.
        QTest::newRow("backward RIGHT mirrors about its point")
            << aligned(2, 0, 100, 0) + Pairs{{71, "2"}} << box(100, 0, 100 + w, 10);
        // Turned by 90 degrees, the text reads upwards along x = 50. Its capitals stand to the
        // left, from 40 to 50, and its width is spread evenly about y = 50.
        QTest::newRow("CENTER turned 90") << aligned(1, 0, 50, 50) + Pairs{{50, "90"}}
                                          << box(40, 50 - w / 2, 50, 50 + w / 2);
    }
    void textPlacedByAlignment()
    {
        QFETCH(Pairs, pairs);
        QFETCH(QRectF, box);
        const double tolerance = 1e-6 * 100;
        const auto apart = [&](const QRectF& got) {
            return std::abs(got.left() - box.left()) > tolerance || std::abs(got.right() - box.right()) > tolerance
                   || std::abs(got.top() - box.top()) > tolerance || std::abs(got.bottom() - box.bottom()) > tolerance;
        };
        const auto describe = [](const QRectF& b) {
            return QStringLiteral("x %1..%2 y %3..%4").arg(b.left()).arg(b.right()).arg(b.top()).arg(b.bottom());
        };
        ReaderPaths::PointBudget budget;
        // The placement is checked twice: here on the entity's own outline in Y-up coordinates,
        // then on the element of a full read, which is flipped back for the same expected box. The
        // element's stored box and the box measured from its path are compared separately, because
        // they are obtained in different ways.
        const QRectF local = buildLocalPath(QStringLiteral("TEXT"), toPairs(pairs), {}, 0, budget).boundingRect();
        QVERIFY2(!apart(local), qPrintable(describe(local) + QStringLiteral(", want ") + describe(box)));
        // the element the reader makes, Y down, boxed without measuring
        const ReaderResult r = DxfParser::parseContent(drawing(entity(QStringLiteral("TEXT"), pairs)));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry::Element& e = r.geometry.elements.first();
        const QRectF scene = ReaderPaths::flipY().mapRect(e.localBounds.translated(e.center));
        QVERIFY2(!apart(scene), qPrintable(describe(scene) + QStringLiteral(", want ") + describe(box)));
        QVERIFY2(!apart(ReaderPaths::flipY().mapRect(e.localPath.boundingRect().translated(e.center))),
                 "element outline");
    }

    // An attribute's value is laid out as a TEXT with the same groups, its
    // vertical alignment read from 74, where its 73 is the field length.
    void attributePlacedAsText_data()
    {
        QTest::addColumn<Pairs>("attribute");
        QTest::addColumn<Pairs>("text");
        const Pairs common{{1, "A-0042"}, {2, "SERIAL"}, {40, "10"}, {10, "3"}, {20, "4"}, {11, "50"}, {21, "50"}};
        // The attribute's 73 of 5 is its field length and must have no effect, while its 74 of 3
        // has to act as the 73 of 3 does in the TEXT. In the third row 73 has a value that would
        // mean top alignment in a TEXT, and without a 74 the attribute stays on its baseline.
        QTest::newRow("TOP CENTER") << common + Pairs{{72, "1"}, {73, "5"}, {74, "3"}}
                                    << common + Pairs{{72, "1"}, {73, "3"}};
        QTest::newRow("MIDDLE RIGHT") << common + Pairs{{72, "2"}, {73, "1"}, {74, "2"}}
                                      << common + Pairs{{72, "2"}, {73, "2"}};
        QTest::newRow("field length is no alignment") << common + Pairs{{72, "1"}, {73, "3"}}
                                                      << common + Pairs{{72, "1"}};
    }
    void attributePlacedAsText()
    {
        QFETCH(Pairs, attribute);
        QFETCH(Pairs, text);
        // Returns an empty box when the text was not laid out as exactly one line. The check on
        // the wanted box below is needed for that reason: two failed layouts would otherwise
        // compare equal.
        const auto placedBox = [](const QString& type, const Pairs& pairs) {
            ReaderPaths::PointBudget budget;
            TextLines laidOut;
            if (!layOutText(type, toPairs(pairs), budget, &laidOut) || laidOut.lines.size() != 1)
                return QRectF();
            return laidOut.lineTransform(0).mapRect(laidOut.lines.first().bounds);
        };
        const QRectF want = placedBox(QStringLiteral("TEXT"), text);
        QVERIFY(!want.isEmpty());
        for (const char* type : {"ATTRIB", "ATTDEF"})
            QCOMPARE(placedBox(QString::fromLatin1(type), attribute), want);
    }

    void rotatedTextReadsUpwards()
    {
        ReaderPaths::PointBudget budget;
        // The expected limits are loose because this test is about direction: a turn the wrong way
        // would put the text below y = 0, and a missing one would make the box wider than high.
        const QPainterPath p = buildLocalPath(QStringLiteral("TEXT"),
                                              toPairs({{1, "HHHH"}, {10, "10"}, {40, "5"}, {50, "90"}}), {}, 0, budget);
        const QRectF b = p.boundingRect();
        // baseline along +y from (10, 0); glyphs stand to its left (-x)
        QVERIFY2(b.height() > b.width(), qPrintable(str(b.topLeft()) + str(b.bottomRight())));
        QVERIFY(b.bottom() > 10 && b.top() >= -0.5);
        QVERIFY(b.right() <= 10.5 && b.left() < 8);
    }

    void mtextLinesAndCodes()
    {
        ReaderPaths::PointBudget budget;
        const double h = 5;
        const auto build = [&](const char* s) {
            return buildLocalPath(QStringLiteral("MTEXT"), toPairs({{1, QString::fromLatin1(s)}, {40, "5"}}), {}, 0,
                                  budget);
        };
        const QPainterPath two = build("H\\PH");
        // In this Y-up frame QRectF::top() is the smallest y, the foot of the lowest line. A
        // second line takes it down by 5 / 3 * 5, about 8.33, and spacing factor 2 takes it down
        // by 16.67. bottom() is the capitals' top of the first line and does not move.
        const QPainterPath one = build("H");
        // baselines five thirds of the capital height apart
        QVERIFY(std::abs(two.boundingRect().top() - (one.boundingRect().top() - 5.0 / 3.0 * h)) < 1e-6);
        QCOMPARE(two.boundingRect().bottom(), one.boundingRect().bottom());
        // times the spacing factor (44)
        const QPainterPath wide = buildLocalPath(
            QStringLiteral("MTEXT"), toPairs({{1, QStringLiteral("H\\PH")}, {40, "5"}, {44, "2"}}), {}, 0, budget);
        QVERIFY(std::abs(wide.boundingRect().top() - (one.boundingRect().top() - 2 * 5.0 / 3.0 * h)) < 1e-6);
        // "\~" is a space
        QCOMPARE(build("A\\~B").boundingRect(), build("A B").boundingRect());
        // code 3 comes before code 1, in file order
        const QPainterPath joined = buildLocalPath(QStringLiteral("MTEXT"),
                                                   toPairs({{3, "A "}, {1, "B"}, {40, "5"}}), {}, 0, budget);
        QCOMPARE(joined.boundingRect(), build("A B").boundingRect());
    }
    // MTEXT format codes shape the text; what is outlined is its plain text,
    // as another reader of the format gives it (ezdxf's plain_text()).
    void mtextOutlinedAsItsPlainText_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("meant"); // one entry per line
        const auto row = [](const char* name, const char* written, const char* meant) {
            QTest::newRow(name) << QString::fromUtf8(written)
                                << QString::fromUtf8(meant).split(QLatin1Char('\n'));
        };
        row("font group", "{\\fArial|b1|i0|c0|p34;ACME PUMP}", "ACME PUMP");
        row("font without options", "{\\fArial;H}", "H");
        row("shape font", "\\FromanS.shx;Rev", "Rev");
        row("colour", "\\C1;red", "red");
        row("true colour", "\\c16711680;red", "red");
        row("alignment", "\\A1;mid", "mid");
        row("slant", "\\Q15;slant", "slant");
        row("tracking", "\\T1.2;track", "track");
        row("paragraph", "\\pxi-3,l3,t4;para", "para");
        row("underline", "\\LUnder\\l", "Under");
        row("overline", "\\OOver\\o", "Over");
        row("strike-through", "\\KStrike\\k", "Strike");
        // A stack is not drawn as a raised fraction but set in line with its own separator, so "1"
        // followed by the stack 1/2 and an inch mark reads 11/2". In the tolerance row the blank
        // after "^" is dropped.
        row("stack with slash", "1\\S1/2;\"", "11/2\"");
        row("stack with hash", "\\S1#2;", "1#2");
        row("tolerance stack", "%%c10\\S+0.1^ -0.2;", "Ø10+0.1^-0.2");
        row("nested groups", "{\\fArial;{\\C1;red} and {\\LUnder\\l}}", "red and Under");
        row("escaped braces", "a\\{b\\}c", "a{b}c");
        row("codes on two lines", "{\\fArial;\\LTitle\\l}\\P\\C3;Serial A-0042", "Title\nSerial A-0042");
        // the hard space is a space here, where that reader's quick form
        // leaves it as written
        row("hard space, backslash, symbols", "A\\~B \\\\ 90%%d", "A B \\ 90°");
        row("column break", "Left\\NRight", "Left Right");
        // A colour code needs a semicolon to end its value. Without one there is no telling where
        // the value stops, so the characters are drawn as they are and nothing the user wrote
        // disappears.
        row("value without its end outlined as written", "\\C1red", "\\C1red");
    }
    void mtextOutlinedAsItsPlainText()
    {
        QFETCH(QString, written);
        QFETCH(QStringList, meant);
        ReaderPaths::PointBudget budget;
        const QPainterPath got = buildLocalPath(QStringLiteral("MTEXT"), toPairs({{1, written}, {40, "5"}}), {}, 0, budget);
        const QString difference = pathDifference(got, referenceText(meant, 5, 0, QPointF(0, 0), FirstLine::TopAtPoint));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // "\H" sets the capital height of what follows ("2x" times the current
    // one, a plain number in drawing units) and "\W" its width factor, up to
    // the end of their group; a taller line stands further from its
    // neighbours. Boxes of MTEXT at height 5 in the drawing's frame (y up).
    void mtextHeightAndWidthCodesApplied_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QRectF>("box");
        // the ink and the advance of "H" per unit of capital height
        const double cap = referenceCapHeight();
        const QRectF ink = referenceOutline(QStringLiteral("H"), 100).boundingRect();
        // Left edge, right edge and advance of "H" for a capital height of 1. An "H" of height c
        // has ink from L * c to R * c and moves the pen by A * c, so the rows can place letters of
        // different heights next to each other.
        const double L = ink.left() / cap, R = ink.right() / cap, A = referenceAdvance(QStringLiteral("H")) / cap;
        QVERIFY(R > L && A > R);
        const auto box = [](double left, double bottom, double right, double top) {
            return QRectF(QPointF(left, bottom), QPointF(right, top));
        };
        // The distance between two lines goes by the taller one. Where one line is 5 and its
        // neighbour 10 high, the step is 5 / 3 * 10 = 16.67 instead of 8.33, whichever of the two
        // comes first.
        const double step = 5.0 / 3.0 * 10;
        QTest::newRow("relative height") << QStringLiteral("\\H2.5x;H") << box(L * 12.5, 0, R * 12.5, 12.5);
        QTest::newRow("absolute height") << QStringLiteral("\\H7;H") << box(L * 7, 0, R * 7, 7);
        // Relative heights multiply what is in force: 5 * 2 = 10, then 10 * 1.5 = 15. Applying the
        // second factor to the entity's own height would give 7.5.
        QTest::newRow("heights compound") << QStringLiteral("\\H2x;\\H1.5x;H") << box(L * 15, 0, R * 15, 15);
        QTest::newRow("width") << QStringLiteral("\\W0.5;H") << box(L * 2.5, 0, R * 2.5, 5);
        // The first "H" is 10 high and moves the pen by A * 10. After the closing brace the height
        // is 5 again, so the second one's ink ends R * 5 further on.
        QTest::newRow("group ends the height") << QStringLiteral("{\\H2x;H}H") << box(L * 10, 0, A * 10 + R * 5, 10);
        QTest::newRow("group ends the width") << QStringLiteral("{\\W2;H}H") << box(L * 10, 0, A * 10 + R * 5, 5);
        QTest::newRow("taller second line stands further")
            << QStringLiteral("H\\P{\\H2x;H}") << box(L * 5, -step, R * 10, 5);
        QTest::newRow("taller first line stands further")
            << QStringLiteral("{\\H2x;H}\\PH") << box(L * 5, -step, R * 10, 10);
        // A height of 0 would make the text vanish and a word has no value, so in this row and the
        // next the code is dropped and the height before it stays.
        QTest::newRow("height 0 changes nothing") << QStringLiteral("\\H0;H") << box(L * 5, 0, R * 5, 5);
        QTest::newRow("height that is no number changes nothing")
            << QStringLiteral("\\Hbig;H") << box(L * 5, 0, R * 5, 5);
    }
    void mtextHeightAndWidthCodesApplied()
    {
        QFETCH(QString, written);
        QFETCH(QRectF, box);
        // attached at the top left: the first line's capitals stand at the
        // point, however tall they are
        box.translate(0, -box.bottom());
        ReaderPaths::PointBudget budget;
        const QRectF got
            = buildLocalPath(QStringLiteral("MTEXT"), toPairs({{1, written}, {40, "5"}}), {}, 0, budget).boundingRect();
        const double tolerance = 1e-6 * 100;
        QVERIFY2(std::abs(got.left() - box.left()) < tolerance && std::abs(got.right() - box.right()) < tolerance
                     && std::abs(got.top() - box.top()) < tolerance && std::abs(got.bottom() - box.bottom()) < tolerance,
                 qPrintable(QStringLiteral("x %1..%2 y %3..%4, want x %5..%6 y %7..%8")
                                .arg(got.left()).arg(got.right()).arg(got.top()).arg(got.bottom())
                                .arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom())));
    }

    // Each line of an MTEXT stands by the attachment point (71): from the
    // point, centred on it or ending at it by its ink; the block's top is
    // the first line's capitals, its middle halfway to the last line's
    // descender line, its bottom the last line's baseline.
    // Boxes of the lines of "HH\PHHHH" at height 10 about (50, 50), y up.
    void mtextLinesPlacedByAttachment_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QList<QRectF>>("boxes");
        const double pixelSize = 10 / referenceCapHeight() * 100;
        const QRectF two = referenceOutline(QStringLiteral("HH"), pixelSize).boundingRect();
        const QRectF four = referenceOutline(QStringLiteral("HHHH"), pixelSize).boundingRect();
        const double d = referenceOutline(QStringLiteral("p"), pixelSize).boundingRect().bottom();
        const double step = 5.0 / 3.0 * 10;
        // The attachment's vertical positions refer to different edges. With d = 3 the block is 10
        // + 16.67 + 3 = 29.67 high, so a middle attachment puts the top at 50 + 14.83. A bottom
        // attachment leaves out d, and the last baseline stands at the point.
        const double height = 10 + step + d; // capitals' top to the last descender line
        const auto lineBox = [](const QRectF& ink, int column, double baseline) {
            // Column 0 starts the pen at the point, so the ink begins a little to its right. The
            // other two go by the ink itself, half of it or all of it to the left of the point.
            const double left = column == 0 ? 50 + ink.left() : column == 1 ? 50 - ink.width() / 2 : 50 - ink.width();
            return QRectF(QPointF(left, baseline), QPointF(left + ink.width(), baseline + 10));
        };
        const char* names[] = {"top left",    "top centre",    "top right",   "middle left", "middle centre",
                               "middle right", "bottom left", "bottom centre", "bottom right"};
        const Pairs text{{1, "HH\\PHHHH"}, {10, "50"}, {20, "50"}, {40, "10"}};
        for (int a = 1; a <= 9; ++a) {
            // Attachment numbers run along the rows from the top left. For example 6 gives column
            // 5 % 3 = 2 and row 5 / 3 = 1, the middle right.
            const int column = (a - 1) % 3, row = (a - 1) / 3;
            const double top = row == 0 ? 50 : row == 1 ? 50 + height / 2 : 50 + 10 + step;
            QTest::newRow(names[a - 1]) << text + Pairs{{71, QString::number(a)}}
                                        << QList<QRectF>{lineBox(two, column, top - 10),
                                                         lineBox(four, column, top - 10 - step)};
        }
        const QList<QRectF> topLeft{lineBox(two, 0, 40), lineBox(four, 0, 40 - step)};
        // No attachment, 0 and 10 are treated like 1, so an MTEXT with a value outside 1 to 9 is
        // still placed and not rejected.
        QTest::newRow("none given is top left") << text << topLeft;
        QTest::newRow("0 is top left") << text + Pairs{{71, "0"}} << topLeft;
        QTest::newRow("10 is top left") << text + Pairs{{71, "10"}} << topLeft;
    }
    void mtextLinesPlacedByAttachment()
    {
        QFETCH(Pairs, pairs);
        QFETCH(QList<QRectF>, boxes);
        ReaderPaths::PointBudget budget;
        TextLines laidOut;
        QVERIFY(layOutText(QStringLiteral("MTEXT"), toPairs(pairs), budget, &laidOut));
        QCOMPARE(laidOut.lines.size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i) {
            // Each line is laid out in its own frame with its box, and lineTransform carries that
            // frame into the drawing. The lines are checked one by one, because their common box
            // would hide a shorter line standing in the wrong column.
            const QRectF got = laidOut.lineTransform(i).mapRect(laidOut.lines.at(i).bounds);
            const QRectF& want = boxes.at(i);
            QVERIFY2(std::abs(got.left() - want.left()) < 1e-6 && std::abs(got.right() - want.right()) < 1e-6
                         && std::abs(got.top() - want.top()) < 1e-6 && std::abs(got.bottom() - want.bottom()) < 1e-6,
                     qPrintable(QStringLiteral("line %1: x %2..%3 y %4..%5, want x %6..%7 y %8..%9")
                                    .arg(i)
                                    .arg(got.left()).arg(got.right()).arg(got.top()).arg(got.bottom())
                                    .arg(want.left()).arg(want.right()).arg(want.top()).arg(want.bottom())));
        }
    }

    // An MTEXT with a box width (41) breaks its lines at blanks, and between
    // any two characters of Chinese or Japanese, so that no line is wider
    // than the box; a word wider than the box keeps a line of its own,
    // whole; "\P" still breaks. Widths are the pen's advance, blanks at a
    // line's end not counted. Outlined exactly as the lines meant.
    void mtextWrappedToItsBoxWidth_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("meant");
        const double h = 5;
        // The pen's advance of a text at capital height 5, the measure by which lines are broken.
        // The rows add or take off 1e-6, so that a line that just fits and one that just does not
        // are told apart without depending on rounding.
        const auto width = [h](const char* s) { return referenceAdvance(QString::fromUtf8(s)) / referenceCapHeight() * h; };
        const auto row = [](const char* name, const char* written, double w, const char* meant) {
            QTest::newRow(name) << QString::fromUtf8(written) << w << QString::fromUtf8(meant).split(QLatin1Char('\n'));
        };
        row("two words fit", "HH HH HH", width("HH HH") + 1e-6, "HH HH\nHH");
        row("a hair too narrow for two", "HH HH HH", width("HH HH") - 1e-6, "HH\nHH\nHH");
        row("a sentence of 48 characters", "Engrave serial numbers on every anodised housing",
            width("Engrave serial numbers") + 1e-6, "Engrave serial numbers\non every anodised\nhousing");
        // The long word starts a new line, since it does not fit beside the first "H", and then
        // overruns the box in one piece. The last "H" has to go to a third line and not be
        // squeezed in behind it.
        row("a word wider than the box stays whole", "H HHHHHHHH H", width("HHH"), "H\nHHHHHHHH\nH");
        row("blanks at the break are not counted", "HH    HH", width("HH") + 1e-6, "HH\nHH");
        row("line breaks still break", "HH\\PHH HH HH", width("HH HH") + 1e-6, "HH\nHH HH\nHH");
        // A hard space is drawn like a blank but offers no place to break, so the first two words
        // stay together even though the box has room for only one.
        row("a hard space does not break", "HH\\~HH HH", width("HH") + 1e-6, "HH HH\nHH");
        row("Chinese between any two characters", "激光打标机器", width("激光打") + 1e-6, "激光打\n标机器");
        row("Chinese beside Latin", "AA激光AA", width("AA激光") + 1e-6, "AA激光\nAA");
        row("wide enough: one line", "HH HH HH", width("HH HH HH") + 1e-6, "HH HH HH");
        row("no box: one line", "HH HH HH", 0.0, "HH HH HH");
    }
    void mtextWrappedToItsBoxWidth()
    {
        QFETCH(QString, written);
        QFETCH(double, width);
        QFETCH(QStringList, meant);
        ReaderPaths::PointBudget budget;
        // The width is written with 17 digits, which reads back as the very same double. The usual
        // six digits could round away the 1e-6 that separates fitting from not fitting.
        const QPainterPath got = buildLocalPath(
            QStringLiteral("MTEXT"), toPairs({{1, written}, {40, "5"}, {41, QString::number(width, 'g', 17)}}), {}, 0,
            budget);
        const QString difference = pathDifference(got, referenceText(meant, 5, 0, QPointF(0, 0), FirstLine::TopAtPoint));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A text takes its style's width factor (41) and slant (50) from the
    // STYLE table, by name in any case, unless it sets its own (TEXT 41,
    // 51); an MTEXT's width codes count from the style's width. Each drawing
    // must come in as the one written with the values spelt out.
    void textStyleWidthAndSlantApplied_data()
    {
        QTest::addColumn<QString>("styled");
        QTest::addColumn<QString>("spelt");
        QTest::addColumn<bool>("styleShows"); // unlike the drawing without its table
        const auto text = [](const Pairs& own) {
            return entity(QStringLiteral("TEXT"), Pairs{{1, "HHHH"}, {10, "5"}, {20, "5"}, {40, "10"}} + own);
        };
        // spelt out in a style that changes nothing
        const auto spelt = [&text](const Pairs& own) { return text(Pairs{{7, "PLAIN"}} + own); };
        const auto mtext = [](const QString& s, const Pairs& own) {
            return entity(QStringLiteral("MTEXT"), Pairs{{1, s}, {10, "5"}, {20, "5"}, {40, "10"}} + own);
        };
        QTest::newRow("TEXT, width 0.5") << text({{7, "NARROW"}}) << spelt({{41, "0.5"}}) << true;
        QTest::newRow("TEXT, style named in other case") << text({{7, "narrow"}}) << spelt({{41, "0.5"}}) << true;
        // An own value wins over the style's. The result then equals the drawing read without the
        // table, so styleShows is false. The upright row further down does the same for a slant of
        // 0, where the presence of the group has to count and not its being different from 0.
        QTest::newRow("TEXT, its own width wins") << text({{7, "NARROW"}, {41, "2"}}) << spelt({{41, "2"}}) << false;
        QTest::newRow("TEXT, slant 15") << text({{7, "SLANTED"}}) << spelt({{51, "15"}}) << true;
        QTest::newRow("TEXT, its own upright slant wins") << text({{7, "SLANTED"}, {51, "0"}}) << spelt({}) << false;
        QTest::newRow("TEXT, both") << text({{7, "BOTH"}}) << spelt({{41, "0.5"}, {51, "15"}}) << true;
        QTest::newRow("TEXT without a style takes Standard's") << text({}) << spelt({{41, "0.8"}}) << true;
        QTest::newRow("TEXT of an undefined style is plain") << text({{7, "NONE"}}) << spelt({}) << false;
        QTest::newRow("TEXT in a block") << entity(QStringLiteral("INSERT"), {{2, "TAG"}, {10, "30"}})
                                         << entity(QStringLiteral("INSERT"), {{2, "SPELT"}, {10, "30"}}) << true;
        QTest::newRow("MTEXT, width 0.5") << mtext(QStringLiteral("HHHH"), {{7, "NARROW"}})
                                          << mtext(QStringLiteral("\\W0.5;HHHH"), {{7, "PLAIN"}}) << true;
        // The relative code doubles the style's 0.5 to 1, so the text looks as it would with width
        // 1 in a plain style. Counting from 1 would make it twice as wide.
        QTest::newRow("MTEXT, relative width code") << mtext(QStringLiteral("\\W2x;HHHH"), {{7, "NARROW"}})
                                                    << mtext(QStringLiteral("\\W1;HHHH"), {{7, "PLAIN"}}) << true;
    }
    void textStyleWidthAndSlantApplied()
    {
        QFETCH(QString, styled);
        QFETCH(QString, spelt);
        QFETCH(bool, styleShows);
        const auto style = [](const char* name, const char* width, const char* slant) {
            return entity(QStringLiteral("STYLE"), {{2, QString::fromLatin1(name)}, {70, "0"}, {40, "0"},
                                                    {41, QString::fromLatin1(width)}, {50, QString::fromLatin1(slant)},
                                                    {3, "txt"}});
        };
        // The table is written with "Narrow" while the rows ask for "NARROW" and "narrow", so both
        // depend on names being compared without regard to case. It stands in front of the
        // drawing, before the blocks and entities that use the styles.
        const QString tables = section(
            QStringLiteral("TABLES"),
            entity(QStringLiteral("TABLE"), {{2, "STYLE"}, {70, "5"}}) + style("Standard", "0.8", "0")
                + style("Narrow", "0.5", "0") + style("SLANTED", "1", "15") + style("BOTH", "0.5", "15")
                + style("PLAIN", "1", "0") + lines({QStringLiteral("0"), QStringLiteral("ENDTAB")}));
        const QString blocks = block(QStringLiteral("TAG"), 0, 0,
                                     entity(QStringLiteral("TEXT"), {{1, "HH"}, {40, "10"}, {7, "BOTH"}}))
                               + block(QStringLiteral("SPELT"), 0, 0,
                                       entity(QStringLiteral("TEXT"), {{1, "HH"}, {40, "10"}, {41, "0.5"}, {51, "15"}}));
        const ReaderResult a = DxfParser::parseContent(tables + drawing(styled, blocks));
        const ReaderResult b = DxfParser::parseContent(tables + drawing(spelt, blocks));
        QVERIFY2(a.ok && b.ok, qPrintable(a.error + b.error));
        QCOMPARE(a.geometry.elements.size(), b.geometry.elements.size());
        for (qsizetype i = 0; i < a.geometry.elements.size(); ++i) {
            const ImportGeometry::Element& got = a.geometry.elements.at(i);
            const ImportGeometry::Element& want = b.geometry.elements.at(i);
            // Both drawings are laid out by the same code with the same numbers, so the outlines
            // must agree exactly, with no tolerance.
            QCOMPARE(got.center, want.center);
            QCOMPARE(got.localBounds, want.localBounds);
            const QString difference = pathDifference(got.localPath, want.localPath);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        // Reads the styled drawing again without its table. Where the style is meant to show, the
        // box must change; otherwise the comparison above could pass with styles ignored on both
        // sides.
        const ReaderResult plain = DxfParser::parseContent(drawing(styled, blocks));
        QVERIFY(plain.ok);
        QCOMPARE(plain.geometry.bounds != a.geometry.bounds, styleShows);
    }

    // A LEADER is its vertices, in order, arrow flag or not; a MULTILEADER
    // its lines from the arrow over the landing point and along the dogleg,
    // and its text at its point; an invisible leader type draws no line, a
    // block content no text. Points y up.
    void leadersDrawnAsPolylines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QList<QPointF>>("line");
        QTest::addColumn<bool>("text");
        QTest::newRow("LEADER") << QStringLiteral("LEADER")
                                << Pairs{{3, "Standard"}, {71, "1"}, {76, "3"}, {10, "0"}, {20, "0"}, {10, "10"},
                                         {20, "10"}, {10, "20"}, {20, "10"}}
                                << QList<QPointF>{{0, 0}, {10, 10}, {20, 10}} << false;
        QTest::newRow("LEADER of one vertex") << QStringLiteral("LEADER") << Pairs{{76, "1"}, {10, "5"}, {20, "5"}}
                                              << QList<QPointF>{} << false;
        // The meaning of a code depends on the braces it stands in. Outside the leader 41 is the
        // text's height, 304 its content and 12, 22 its point. Inside, 10 and 20 are the landing
        // point, 11 and 21 the dogleg's direction and 40 its length, and 304 opens the line, whose
        // own 10 and 20 are its vertices.
        const Pairs context{{300, "CONTEXT_DATA{"}, {40, "1"}, {41, "2.5"}, {290, "1"}, {304, "Hi"}, {12, "30"},
                            {22, "20"}, {13, "1"}, {23, "0"}, {171, "1"}, {302, "LEADER{"}, {10, "20"}, {20, "18"},
                            {11, "1"}, {21, "0"}, {40, "8"}, {304, "LEADER_LINE{"}, {10, "-20"}, {20, "-15"},
                            {10, "-10"}, {20, "0"}, {305, "}"}, {303, "}"}, {301, "}"}};
        // The landing point (20, 18) is written before the line's vertices but drawn after them.
        // The dogleg then goes on by 8 along (1, 0) to (28, 18).
        const QList<QPointF> leaderLine{{-20, -15}, {-10, 0}, {20, 18}, {28, 18}};
        QTest::newRow("MULTILEADER") << QStringLiteral("MULTILEADER") << context + Pairs{{170, "1"}, {291, "1"}}
                                     << leaderLine << true;
        QTest::newRow("MULTILEADER without dogleg") << QStringLiteral("MULTILEADER") << context + Pairs{{291, "0"}}
                                                    << leaderLine.first(3) << true;
        QTest::newRow("MULTILEADER, invisible leader") << QStringLiteral("MULTILEADER") << context + Pairs{{170, "0"}}
                                                       << QList<QPointF>{} << true;
        QTest::newRow("MULTILEADER of block content") << QStringLiteral("MULTILEADER") << context + Pairs{{172, "1"}}
                                                      << leaderLine << false;
    }
    void leadersDrawnAsPolylines()
    {
        QFETCH(QString, type);
        QFETCH(Pairs, pairs);
        QFETCH(QList<QPointF>, line);
        QFETCH(bool, text);
        ReaderPaths::PointBudget budget;
        const QPainterPath got = buildLocalPath(type, toPairs(pairs), {}, 0, budget);
        QList<QPointF> drawn = points(got);
        if (text) {
            // the text "Hi" at height 2.5, attached at its top left to (30, 20)
            QVERIFY2(drawn.size() > line.size(), qPrintable(QString::number(drawn.size())));
            // The leader's points come first, so what follows them belongs to the glyphs. The
            // limits leave some room because the dot of an "i" need not end at the capital line
            // and the first letter starts a little right of the point.
            const QRectF glyphs = QPolygonF(drawn.mid(line.size())).boundingRect();
            QVERIFY2(std::abs(glyphs.bottom() - 20) < 0.1 * 2.5 && glyphs.top() > 20 - 2.5 - 0.1
                         && glyphs.left() >= 30 && glyphs.left() < 30 + 0.5,
                     qPrintable(str(glyphs.topLeft()) + str(glyphs.bottomRight())));
            drawn = drawn.first(line.size());
        }
        QCOMPARE(drawn, line);
        if (!line.isEmpty())
            QVERIFY(got.elementAt(0).isMoveTo());
    }

    // Characters a drawing's code page lacks come as "\\U+hhhh", drafting
    // symbols as "%%" codes: outlined as the characters they stand for.
    void escapedCharactersOutlinedAsThemselves_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("meant"); // one entry per line
        const QString cyrillic = QStringLiteral("\u0414\u0430\u0442\u0430");
        for (const char* t : {"TEXT", "MTEXT"}) {
            const QString type = QString::fromLatin1(t);
            QTest::addRow("%s cyrillic", t) << type << QStringLiteral("\\U+0414\\U+0430\\U+0442\\U+0430")
                                            << QStringList{cyrillic};
            QTest::addRow("%s lower hex, lower u", t)
                << type << QStringLiteral("\\u+00e4x") << QStringList{QStringLiteral("\u00e4x")};
            QTest::addRow("%s among letters", t)
                << type << QStringLiteral("N\\U+00BA 5") << QStringList{QStringLiteral("N\u00ba 5")};
            QTest::addRow("%s degree, plus-minus, diameter", t)
                << type << QStringLiteral("90%%d %%p0.1 %%C12")
                << QStringList{QStringLiteral("90\u00b0 \u00b10.1 \u00d812")};
            QTest::addRow("%s percent", t) << type << QStringLiteral("50%%%") << QStringList{QStringLiteral("50%")};
            // Four hex digits are required, so "12G4" and "12" are no escapes, and "%%q" is no
            // known symbol. They are drawn as typed and do not lose characters.
            QTest::addRow("%s broken escapes as written", t)
                << type << QStringLiteral("\\U+12G4 \\U+12 %%q") << QStringList{QStringLiteral("\\U+12G4 \\U+12 %%q")};
        }
        // These codes switch lines under, over or through the text on and off. Only the letters
        // are outlined, in either case of the code letter.
        QTest::newRow("TEXT line toggles left out")
            << QStringLiteral("TEXT") << QStringLiteral("%%uSERIAL%%U %%oA%%o %%kB%%K")
            << QStringList{QStringLiteral("SERIAL A B")};
        QTest::newRow("TEXT knows no line break")
            << QStringLiteral("TEXT") << QStringLiteral("A\\PB") << QStringList{QStringLiteral("A\\PB")};
        // The two backslashes are read together as one literal backslash, so the "P" after them is
        // a letter. Replacing the line-break code first, in a pass of its own, would find it
        // inside this text and break the line.
        QTest::newRow("MTEXT escaped backslash is no line break")
            << QStringLiteral("MTEXT") << QStringLiteral("A\\\\PB") << QStringList{QStringLiteral("A\\PB")};
        QTest::newRow("MTEXT escape then line break")
            << QStringLiteral("MTEXT") << QStringLiteral("\\U+0414\\P%%d")
            << QStringList{QStringLiteral("\u0414"), QStringLiteral("\u00b0")};
    }
    void escapedCharactersOutlinedAsThemselves()
    {
        QFETCH(QString, type);
        QFETCH(QString, written);
        QFETCH(QStringList, meant);
        ReaderPaths::PointBudget budget;
        const QPainterPath got = buildLocalPath(type, toPairs({{1, written}, {40, "5"}}), {}, 0, budget);
        const QString difference = pathDifference(
            got, referenceText(meant, 5, 0, QPointF(0, 0),
                               type == QLatin1String("MTEXT") ? FirstLine::TopAtPoint : FirstLine::BaselineAtPoint));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Drawings as an independent writer makes them (python3-ezdxf, in the
    // package list): each in its version's encoding, a layer and a TEXT named
    // in the script, and an MTEXT whose codes that writer's reader strips;
    // the texts must come in as that reader reads them.
    void ezdxfDrawingsReadAsWritten_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text");
        const QString chinese = QStringLiteral("激光打标 铭牌");
        QTest::newRow("R2000 GBK") << QStringLiteral("R2000") << QStringLiteral("gbk") << chinese;
        QTest::newRow("R2004 GBK") << QStringLiteral("R2004") << QStringLiteral("gbk") << chinese;
        QTest::newRow("R2000 Big5") << QStringLiteral("R2000") << QStringLiteral("cp950") << QStringLiteral("雷射打標");
        QTest::newRow("R2000 Shift-JIS") << QStringLiteral("R2000") << QStringLiteral("cp932")
                                         << QStringLiteral("レーザー刻印");
        QTest::newRow("R2000 Korean") << QStringLiteral("R2000") << QStringLiteral("cp949")
                                      << QStringLiteral("레이저 각인");
        QTest::newRow("R2000 windows-1251") << QStringLiteral("R2000") << QStringLiteral("cp1251")
                                            << QStringLiteral("Привет");
        QTest::newRow("R2018 UTF-8") << QStringLiteral("R2018") << QStringLiteral("utf8") << chinese;
        // GBK bytes that are also valid UTF-8 are read as the page says.
        QTest::newRow("R2000 GBK valid as UTF-8") << QStringLiteral("R2000") << QStringLiteral("gbk")
                                                  << QStringLiteral("停止");
    }
    void ezdxfDrawingsReadAsWritten()
    {
        QFETCH(QString, version);
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        const QString python = QStringLiteral("/usr/bin/python3");
        // This is a failure and not a skip, unlike the tests on the sample sheets: Python and its
        // library count as required for the test run, so their absence should be noticed.
        QVERIFY2(QFileInfo::exists(python), "python3 is part of the package list");
        // A raw string, so the doubled backslashes reach Python as written, and Python makes
        // single ones of them. The arguments after the script arrive as sys.argv[1:5] in the order
        // start() lists them. Unit 4 is millimetres, so the reader's scale is 1.
        const QByteArray script = R"PY(
import json, sys, ezdxf
version, encoding, text, path = sys.argv[1:5]
doc = ezdxf.new(version, units=4)
if encoding != "utf8":
    doc.encoding = encoding
doc.layers.add(text)
msp = doc.modelspace()
msp.add_text(text, dxfattribs={"height": 5, "layer": text})
msp.add_mtext("{\\fArial|b1;" + text + "}\\P\\C1;\\LA-0042\\l \\S1/2;", dxfattribs={"char_height": 5, "layer": "0"})
doc.saveas(path)
back = ezdxf.readfile(path)
print(json.dumps([back.modelspace().query("MTEXT")[0].plain_text(split=True)]))
)PY";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("written.dxf"));
        QProcess writer;
        writer.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), version, encoding, text, path});
        QVERIFY(writer.waitForFinished(60000));
        QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
        // The script prints a list holding one list, the MTEXT's lines. json.dumps writes
        // non-ASCII characters as escapes, so the result does not depend on the encoding of the
        // child process's output.
        const QJsonArray lines = QJsonDocument::fromJson(writer.readAllStandardOutput()).array().at(0).toArray();
        QStringList plain;
        for (const QJsonValue& l : lines)
            plain.append(l.toString());
        QCOMPARE(plain.size(), 2);
        // Makes sure the text survived the writer's own round trip. If this fails, the encoding
        // chosen for the row is at fault and not the reader under test.
        QCOMPARE(plain.first(), text);

        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(r.geometry.layerNames.contains(text), qPrintable(r.geometry.layerNames.join(QLatin1Char('|'))));
        QCOMPARE(r.geometry.textCount, 2);
        QCOMPARE(r.geometry.elements.size(), 2);
        // The elements follow the order in which the script added them: first the TEXT, one line
        // standing on its baseline, then the MTEXT with the two lines its writer reported,
        // attached at its top.
        const QList<QStringList> meant{{text}, plain};
        for (int i = 0; i < 2; ++i) {
            const ImportGeometry::Element& e = r.geometry.elements.at(i);
            // the MTEXT as that writer writes it, attached at its top left
            const QPainterPath expected = ReaderPaths::flipY().map(
                referenceText(meant.at(i), 5, 0, QPointF(), i == 0 ? FirstLine::BaselineAtPoint : FirstLine::TopAtPoint));
            const QString difference = pathDifference(e.localPath.translated(e.center), expected, 1e-9);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("text %1: %2").arg(i).arg(difference)));
        }
    }

    // The sample sheets write their Cyrillic labels as escapes.
    void sampleSheetLabelsReadAsCyrillic()
    {
        const QString path = QStringLiteral("/usr/share/librecad/library/sheets/A4_2_text.dxf");
        if (!QFileInfo::exists(path))
            QSKIP("librecad-data is not installed");
        const ReaderResult r = DxfParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        // "\\U+041b\\U+0438\\U+0441\\U+0442" outlined as "\u041b\u0438\u0441\u0442": four glyphs,
        // not the twenty-eight of the escapes
        ReaderPaths::PointBudget budget;
        // The sheet's label is rebuilt on its own and compared with its meaning by box. The sheet
        // as a whole is checked by the number of elements, because an escape that is outlined
        // letter by letter gives seven characters for one.
        const QPainterPath label = buildLocalPath(
            QStringLiteral("MTEXT"),
            toPairs({{1, QStringLiteral("\\U+041b\\U+0438\\U+0441\\U+0442")}, {40, "3.5"}}), {}, 0, budget);
        const QPainterPath meant
            = referenceText({QStringLiteral("\u041b\u0438\u0441\u0442")}, 3.5, 0, QPointF(), FirstLine::TopAtPoint);
        QVERIFY(!meant.isEmpty());
        QCOMPARE(label.boundingRect(), meant.boundingRect());
        qint64 elements = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements)
            elements += e.localPath.elementCount();
        // each of the sheet's labels would be several times as long written out
        QVERIFY2(elements < 7000, qPrintable(QString::number(elements)));
    }

    // The side-column labels of a sample sheet (MTEXT turned 90.0, and two
    // at 180.0) stand as another reader draws them: each label's box is its
    // unturned box turned by the written number of degrees.
    void sampleSheetMTextTurnedByDegrees()
    {
        QStringList lines;
        for (const auto& [name, fileLines] : sampleSheetLines()) {
            if (name == QLatin1String("A4_1_text.dxf"))
                lines = fileLines;
        }
        if (lines.isEmpty())
            QSKIP("librecad-data is not installed");
        int turned = 0;
        // A DXF file alternates code and value lines from the first line on, so stepping by two
        // keeps to codes. The inner loop gathers the entity's pairs up to the next code 0, where
        // another entity begins.
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            if (lines.at(i).trimmed() != QLatin1String("0") || lines.at(i + 1).trimmed() != QLatin1String("MTEXT"))
                continue;
            Pairs pairs;
            double degrees = 0;
            for (qsizetype j = i + 2; j + 1 < lines.size() && lines.at(j).trimmed() != QLatin1String("0"); j += 2) {
                const int code = lines.at(j).trimmed().toInt();
                // The angle is kept out of the pairs so that the same label can be built unturned
                // first. It is appended afterwards for the turned one, and the two then differ in
                // nothing else.
                if (code == 50)
                    degrees = lines.at(j + 1).trimmed().toDouble();
                else
                    pairs.append({code, lines.at(j + 1).trimmed()});
            }
            if (degrees == 0)
                continue;
            ReaderPaths::PointBudget budget;
            const QPainterPath flat = buildLocalPath(QStringLiteral("MTEXT"), toPairs(pairs), {}, 0, budget);
            pairs.append({50, QString::number(degrees)});
            const QPainterPath got = buildLocalPath(QStringLiteral("MTEXT"), toPairs(pairs), {}, 0, budget);
            const auto value = [&pairs](int code) {
                for (const auto& [c, v] : pairs) {
                    if (c == code)
                        return referenceReal(v);
                }
                return 0.0;
            };
            const QPointF at(value(10), value(20));
            // The last call is applied first: move the insertion point to the origin, turn, move
            // back. Turning a box instead of the outline gives the right bounds here because the
            // labels stand at multiples of 90 degrees.
            const QRectF want
                = QTransform().translate(at.x(), at.y()).rotate(degrees).translate(-at.x(), -at.y()).mapRect(flat.boundingRect());
            const QRectF box = got.boundingRect();
            const double tol = 1e-6 * std::max(want.width(), want.height());
            QVERIFY2(std::abs(box.left() - want.left()) < tol && std::abs(box.top() - want.top()) < tol
                         && std::abs(box.width() - want.width()) < tol && std::abs(box.height() - want.height()) < tol,
                     qPrintable(QStringLiteral("%1 degrees: box %2 %3 %4 %5, want %6 %7 %8 %9")
                                    .arg(degrees)
                                    .arg(box.left()).arg(box.top()).arg(box.width()).arg(box.height())
                                    .arg(want.left()).arg(want.top()).arg(want.width()).arg(want.height())));
            ++turned;
        }
        // The number of turned labels in this one sheet. It shows that the search found the labels
        // and that the loop did not pass without comparing any.
        QCOMPARE(turned, 10);
    }

    // Outlines are placed in one path now; every point must be where the
    // copies put it, first outlined or reused, in whatever script.
    void textOutlinedAsGlyphCopies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        // "Hello World" is listed twice on purpose, so that the second time its glyphs have been
        // outlined before. The braces and the font code are outlined as plain characters, since
        // textOutline() gets finished text and knows nothing of MTEXT codes.
        for (const char* t : {"H", "Hello World", "Hello World", "  leading and trailing  ", "A B C",
                              "{\\fArial;H}", "Ääß €", "中文标题", "mixed 中文 and Latin", "0123456789.,-+",
                              " ", "iii WWW"}) {
            for (const double size : {2.5, 0.4, 100.0, 7.0})
                QTest::addRow("%s @ %g", t, size) << QString::fromUtf8(t) << size;
        }
    }
    void textOutlinedAsGlyphCopies()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        const QString difference = pathDifference(ReaderPaths::textOutline(text, size), referenceOutline(text, size));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void mtextPlacedAsLineCopies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rotation");
        QTest::newRow("one line") << QStringLiteral("Title") << 0.0;
        QTest::newRow("three lines") << QStringLiteral("A\\PBB\\PCCC") << 0.0;
        // Empty lines draw nothing but keep their height. "D" is the fourth line, so at height 3.5
        // its baseline is 3 * 5 / 3 * 3.5 = 17.5 below the first.
        QTest::newRow("empty lines kept") << QStringLiteral("A\\P\\P\\PD") << 0.0;
        QTest::newRow("turned") << QStringLiteral("Rev\\PDate") << 30.0;
        QTest::newRow("upright side label") << QStringLiteral("Rev\\PDate") << 90.0;
    }
    void mtextPlacedAsLineCopies()
    {
        QFETCH(QString, text);
        QFETCH(double, rotation);
        ReaderPaths::PointBudget budget;
        const QPainterPath got = buildLocalPath(
            QStringLiteral("MTEXT"),
            toPairs({{1, text}, {10, "12.5"}, {20, "-3"}, {40, "3.5"}, {50, QString::number(rotation)}}), {}, 0,
            budget);
        // A copy that can be changed, because replace() works in place and the fetched text is
        // const-like input for the row. The result is compared with no tolerance, rotation
        // included.
        QString lines = text;
        const QPainterPath expected = referenceText(lines.replace(QLatin1String("\\P"), QLatin1String("\n")).split(QLatin1Char('\n')),
                                                    3.5, rotation, QPointF(12.5, -3), FirstLine::TopAtPoint);
        const QString difference = pathDifference(got, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Every string (code 1) of every sample sheet, at two heights.
    void sampleSheetTextsOutlinedAsBefore()
    {
        const QList<QPair<QString, QStringList>> sheets = sampleSheetLines();
        if (sheets.isEmpty())
            QSKIP("librecad-data is not installed");
        qint64 checked = 0;
        for (const auto& [name, fileLines] : sheets) {
            for (qsizetype i = 0; i + 1 < fileLines.size(); i += 2) {
                // Code lines with 1 are followed by a string's value. It is outlined as it stands,
                // escapes and format codes included, since this test compares two ways of drawing
                // characters and not the reading of codes.
                if (fileLines.at(i).trimmed() != QLatin1String("1"))
                    continue;
                const QString text = fileLines.at(i + 1).trimmed();
                for (const double size : {2.5, 3.5}) {
                    const QString difference
                        = pathDifference(ReaderPaths::textOutline(text, size), referenceOutline(text, size));
                    if (!difference.isEmpty())
                        QFAIL(qPrintable(QStringLiteral("%1: \"%2\": %3").arg(name, text, difference)));
                }
                ++checked;
            }
        }
        QVERIFY(checked > 100);
    }
    // A drawing repeats its labels; each one read must still be outlined
    // at its own height, as alone. The reader places each line in one step
    // where the outline alone is moved step by step, so the points may differ
    // in their last bits: a billionth of the label's extent.
    void repeatedLabelsOutlinedAsAlone()
    {
        // One word at heights 2.5, 5 and 0.4, at 0, 30 and 90 degrees, and as two lines of an
        // MTEXT. A height or turn carried over from an earlier label to a later one would show in
        // the comparison with the label built by itself.
        const QList<QPair<QString, Pairs>> texts = {
            {QStringLiteral("TEXT"), {{1, "Rev"}, {40, "2.5"}}},
            {QStringLiteral("TEXT"), {{1, "Rev"}, {10, "50"}, {40, "2.5"}}},
            {QStringLiteral("TEXT"), {{1, "Rev"}, {10, "100"}, {40, "5"}}},
            {QStringLiteral("TEXT"), {{1, "Rev"}, {10, "150"}, {40, "2.5"}, {50, "90"}}},
            {QStringLiteral("MTEXT"), {{1, "Rev\\PRev"}, {10, "200"}, {40, "2.5"}}},
            {QStringLiteral("TEXT"), {{1, "Rev"}, {10, "250"}, {40, "0.4"}}},
            {QStringLiteral("TEXT"), {{1, "Rev"}, {10, "300"}, {40, "2.5"}, {50, "30"}}},
            {QStringLiteral("MTEXT"), {{1, "Rev\\PRev"}, {10, "350"}, {40, "5"}, {50, "30"}}},
        };
        QString entities;
        for (const auto& [type, pairs] : texts)
            entities += entity(type, pairs);
        const ReaderResult r = DxfParser::parseContent(drawing(entities));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ReaderPaths::PointBudget budget;
            const QPainterPath alone = buildLocalPath(texts.at(i).first, toPairs(texts.at(i).second), {}, 0, budget);
            // The same steps a full read applies to an entity: the Y-up outline is flipped and
            // then centred. The centre and the box must agree as well as the path.
            const ImportGeometry::Element expected = ReaderPaths::centredElement(ReaderPaths::flipY().map(alone));
            const ImportGeometry::Element& got = r.geometry.elements.at(i);
            QCOMPARE(got.center, expected.center);
            const QString difference = pathDifference(got.localPath, expected.localPath, 1e-9);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("text %1: %2").arg(i).arg(difference)));
            QCOMPARE(got.localBounds, expected.localBounds);
        }
    }

    // An element's box comes from its glyphs' boxes or its outline, and the
    // drawing's from its elements' boxes: each must still be the box of the
    // outline it stands for.
    void sampleSheetBoundsAreTheOutlines()
    {
        const QDir sheets(QStringLiteral("/usr/share/librecad/library/sheets"));
        const QStringList names = sheets.entryList({QStringLiteral("*.dxf")}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QSKIP("librecad-data is not installed");
        const auto apart = [](const QRectF& got, const QRectF& expected) {
            // The tolerance follows the size of the box. The tiny third value keeps it from being
            // 0 by definition, but for an outline without extent it still asks for practically
            // equal edges.
            const double tolerance = 1e-9 * std::max({expected.width(), expected.height(), 1e-300});
            return std::abs(got.left() - expected.left()) > tolerance || std::abs(got.top() - expected.top()) > tolerance
                   || std::abs(got.right() - expected.right()) > tolerance
                   || std::abs(got.bottom() - expected.bottom()) > tolerance;
        };
        int texts = 0;
        for (const QString& name : names) {
            const ReaderResult r = DxfParser::parseFile(sheets.filePath(name));
            QVERIFY2(r.ok, qPrintable(name + QStringLiteral(": ") + r.error));
            qint64 elements = 0;
            // The loop variable has to be a reference: the failure message finds the element's
            // number by subtracting the list's first address from the address of e, which a copy
            // would not allow.
            for (const ImportGeometry::Element& e : r.geometry.elements) {
                const QRectF outline = e.localPath.boundingRect();
                // Three things are checked for each element: its box is that of its outline, this
                // still holds after both are moved to the element's place, and the outline's
                // middle is at the origin, on which the move by center depends.
                if (apart(e.localBounds, outline) || apart(e.localBounds.translated(e.center), outline.translated(e.center))
                    || std::abs(outline.center().x()) > 1e-9 * std::max(outline.width(), 1.0)
                    || std::abs(outline.center().y()) > 1e-9 * std::max(outline.height(), 1.0))
                    QFAIL(qPrintable(QStringLiteral("%1: element %2 of %3 elements: box %4 %5, outline %6 %7")
                                         .arg(name)
                                         .arg(&e - r.geometry.elements.constData())
                                         .arg(e.localPath.elementCount())
                                         .arg(str(e.localBounds.topLeft()), str(e.localBounds.bottomRight()),
                                              str(outline.topLeft()), str(outline.bottomRight()))));
                elements += e.localPath.elementCount();
            }
            texts += r.geometry.textCount;
            // The combined path must hold exactly the elements of the single outlines, none
            // dropped or merged, and the drawing's box must be the box of that path.
            QCOMPARE(r.geometry.combinedPath.elementCount(), elements);
            QVERIFY2(!apart(r.geometry.bounds, r.geometry.combinedPath.boundingRect()), qPrintable(name));
        }
        QVERIFY(texts > 100);
    }
};

// Creates the application object before the tests run, which fonts and text layout need. The
// include after it brings in moc's output, necessary because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestDxfParser)
#include "tst_dxfparser.moc"
