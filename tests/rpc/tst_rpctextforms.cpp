/*
 * Feeds JSON to the free functions that read text layout, fonts and measurements for RPC calls,
 * and checks what they set, report and leave alone. Most tests are pairs: a data function lists
 * raw JSON with the expected value or message, and the test of the same name runs once per row.
 * Calls go straight to the functions, so a failure here points at the parsing or measuring and not
 * at a window or an undo stack. Font tests also touch the disk: source files are made in one
 * temporary folder, and the font library folder is then searched for a copy.
 */
#include "objects/texttesthelpers.h"
#include "rpc/rpctextforms.h"

#include "../fonts/shxbuilder.h"
#include "fonts/fontpaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <limits>

namespace {

// Malformed text gives a null document and so an empty object. A typing error in a row's JSON
// therefore behaves like "{}" and shows up as a wrong result, not as a parse error.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// QJsonObject::keys() returns its keys in sorted order, so an expected list must be sorted before
// the two can be compared as lists.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// True only if the file opened and the full byte count was accepted. The QFile closes when the
// function returns, so the bytes are flushed before the caller hands the path to a reader.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The temporary folder is shared by the font file tests and lives as long as the test object. File
// names differ from row to row, so a file left by one row cannot satisfy or block another, either
// here or in the font library.
class TestRpcTextForms : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the test functions, so the later ones
        // can write into the folder without asking again.
        QVERIFY(m_dir.isValid());
        // Sizes below are computed from the outlines of this font. Without it the comparisons
        // would measure some substitute font.
        QVERIFY(!TextTest::dejaVuFamily().isEmpty());
    }

    // Values are kept as JSON text so that the parser decides their kind: 2, "2", 1.0 and true
    // reach the reader exactly as they would from a client.
    void layoutModeReader_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected"); // -1: refused
        // Spaces around a name and capital letters are tolerated, so " ARC " reads as arc, which
        // is 2.
        QTest::newRow("padded upper-case arc") << QByteArray(R"(" ARC ")") << 2;
        // A fraction is refused rather than cut down: 2.5 must not turn into 2, while 1.0 further
        // down is whole and reads as 1.
        QTest::newRow("fraction") << QByteArray("2.5") << -1;
        QTest::newRow("boolean") << QByteArray("true") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
        QTest::newRow("array") << QByteArray("[2]") << -1;
        QTest::newRow("whole double") << QByteArray("1.0") << 1;
        QTest::newRow("3 out of range") << QByteArray("3") << -1;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("h") << QByteArray(R"("h")") << 0;
        QTest::newRow("Vertical") << QByteArray(R"("Vertical")") << 1;
        // A number written as a string is accepted for modes. The text keys checked in
        // layoutKeys_data are stricter: there textAlign "1" is refused.
        QTest::newRow("digit string") << QByteArray(R"("2")") << 2;
        // Having "h" as a short name does not mean that any first letter will do; "a" stays
        // unknown although "arc" exists.
        QTest::newRow("a not a name") << QByteArray(R"("a")") << -1;
        // Converting a double of this size to int is undefined behaviour in C++, so the range has
        // to be tested while the value is still a double.
        QTest::newRow("huge") << QByteArray("1e300") << -1;
    }

    void layoutModeReader()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        // The value is wrapped in an object because a JSON document is read here as an object; a
        // bare true or 3 could not be fetched by key.
        const QJsonValue v = parse("{\"v\":" + value + "}").value("v");
        // The start value is what a refused row must find afterwards: "3" has to leave Vertical in
        // place, neither clamping to 2 nor falling back to 0.
        MarkText::LayoutMode mode = MarkText::Vertical;
        QCOMPARE(textJsonLayoutMode(v, &mode), expected >= 0);
        QCOMPARE(int(mode), expected >= 0 ? expected : int(MarkText::Vertical));
    }

    // The same reading rules as for the layout mode, with two values instead of three: advance is
    // 0 and bounds, also spelled bbox, is 1.
    void spacingModeReader_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.0 is bounds") << QByteArray("1.0") << 1;
        QTest::newRow("upper-case BBOX") << QByteArray(R"("BBOX")") << 1;
        // The first -1 is the JSON value and the second is the marker for a refusal; they have
        // nothing to do with each other.
        QTest::newRow("-1 refused") << QByteArray("-1") << -1;
        QTest::newRow("2 refused") << QByteArray("2") << -1;
        QTest::newRow("advance") << QByteArray(R"(" advance")") << 0;
        QTest::newRow("bounds") << QByteArray(R"("bounds")") << 1;
        QTest::newRow("digit 0") << QByteArray(R"("0")") << 0;
        // A boolean is not taken for a number, so false does not become mode 0.
        QTest::newRow("false") << QByteArray("false") << -1;
        QTest::newRow("object") << QByteArray("{}") << -1;
    }

    void spacingModeReader()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        const QJsonValue v = parse("{\"v\":" + value + "}").value("v");
        MarkText::CharSpacingMode mode = MarkText::Advance;
        // The result is kept because mode is compared against a different value in each outcome:
        // the row's number after success, the untouched Advance after a refusal.
        const bool ok = textJsonSpacingMode(v, &mode);
        QCOMPARE(ok, expected >= 0);
        if (ok)
            QCOMPARE(int(mode), expected);
        else
            QCOMPARE(mode, MarkText::Advance);
        // A missing value names nothing.
        QVERIFY(!textJsonSpacingMode(QJsonValue(QJsonValue::Undefined), &mode));
    }

    // Two families of messages are told apart. A value of the wrong JSON kind gives "Invalid
    // parameter" with the key, while a value of the right kind outside its range gives a sentence
    // naming the allowed values.
    void layoutKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("none") << QByteArray("{}") << "";
        QTest::newRow("align as string") << QByteArray(R"({"textAlign":"1"})") << "Invalid parameter: textAlign";
        QTest::newRow("align 3") << QByteArray(R"({"textAlign":3})") << "textAlign must be 0|1|2";
        QTest::newRow("align 2") << QByteArray(R"({"textAlign":2})") << "";
        QTest::newRow("line spacing 0") << QByteArray(R"({"lineSpacing":0})") << "";
        // Zero is the lower end for the line spacing and is allowed, as the row before shows; for
        // the arc diameter zero itself is refused.
        QTest::newRow("line spacing negative") << QByteArray(R"({"lineSpacing":-0.1})") << "lineSpacing must be >= 0";
        // The kind is tested before the range: "-1" as a string gets the message for a wrong kind,
        // not "must be >= 0".
        QTest::newRow("line spacing as a string") << QByteArray(R"({"lineSpacing":"-1"})") << "Invalid parameter: lineSpacing";
        QTest::newRow("arc diameter 0") << QByteArray(R"({"arcDiameter":0})") << "arcDiameter must be > 0";
        // A key that is present with null counts as a wrong value. Only leaving the key out means
        // "keep what is there".
        QTest::newRow("arc diameter null") << QByteArray(R"({"arcDiameter":null})") << "Invalid parameter: arcDiameter";
        QTest::newRow("arc diameter 50") << QByteArray(R"({"arcDiameter":50})") << "";
        // A number is the right kind for a mode, so 2.5 gets the list of allowed names. The
        // boolean in the next row is the wrong kind and gets the general message.
        QTest::newRow("layout 2.5") << QByteArray(R"({"layoutMode":2.5})") << "layoutMode must be horizontal|vertical|arc|0|1|2";
        QTest::newRow("layout true") << QByteArray(R"({"layoutMode":true})") << "Invalid parameter: layoutMode";
        QTest::newRow("spacing mode -1") << QByteArray(R"({"charSpacingMode":-1})") << "charSpacingMode must be advance|bounds|0|1";
        QTest::newRow("string char spacing") << QByteArray(R"({"charSpacing":"x"})") << "Invalid parameter: charSpacing";
        QTest::newRow("number as a switch") << QByteArray(R"({"perCharFill":1})") << "Invalid parameter: perCharFill";
        // Both keys are wrong and one message comes back. A QJsonObject iterates in key order and
        // would meet arcDiameter first, so the expected text pins a fixed order of checks in which
        // textAlign comes earlier.
        QTest::newRow("first failure wins") << QByteArray(R"({"textAlign":9,"arcDiameter":0})") << "textAlign must be 0|1|2";
        // Both numbers are close to the limit of a double but still finite, and finite is the one
        // condition put on angles.
        QTest::newRow("huge angles accepted") << QByteArray(R"({"arcBaseAngle":1e308,"arcTotalAngle":-1e308})") << "";
    }

    void layoutKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        MarkText text;
        QString message = QStringLiteral("untouched");
        const bool ok = applyTextLayoutJson(text, parse(json), &message);
        // An empty error column stands for acceptance, so one column gives both the expected
        // return value and the expected text. After success the message is not looked at.
        QCOMPARE(ok, error.isEmpty());
        if (!ok)
            QCOMPARE(message, error);
    }

    // One call carries the whole set of layout keys, which shows that none of them gets in the way
    // of another. The values are then read back from the text itself.
    void layoutKeysApplyTheirValues()
    {
        MarkText text;
        // Set to something other than the 0 in the JSON, so that a zero which is skipped as "not
        // given" would be noticed.
        text.setCharSpacing(1.0);
        QString error;
        QVERIFY(applyTextLayoutJson(text, parse(R"({"charSpacing":0,"charSpacingMode":"bbox",
            "lineSpacing":0,"layoutMode":" ARC ","textAlign":0,"strictBaselineAlign":true,
            "perCharFill":false,"arcDiameter":40,"arcBaseAngle":30,"arcTotalAngle":120,
            "arcLimitAngle":true})"), &error));
        QCOMPARE(text.charSpacing(), 0.0);
        QCOMPARE(text.charSpacingMode(), MarkText::Bounds);
        QCOMPARE(text.lineSpacing(), 0.0);
        QCOMPARE(text.layoutMode(), MarkText::Arc);
        QCOMPARE(text.textAlign(), 0);
        QCOMPARE(text.strictBaselineAlign(), true);
        QCOMPARE(text.perCharFill(), false);
        QCOMPARE(text.arcDiameter(), 40.0);
        QCOMPARE(text.arcBaseAngle(), 30.0);
        QCOMPARE(text.arcTotalAngle(), 120.0);
        QCOMPARE(text.arcLimitAngle(), true);
    }

    // Applying is not all or nothing: values are written while the keys are being read. A caller
    // that must not leave a half-changed text has to check first or work on a scratch text.
    void layoutKeysBeforeTheFailureStayApplied()
    {
        MarkText text;
        QString error;
        // The spacing of 0.3 is valid and is written before the alignment of 5 fails, so 0.3
        // remains while the alignment keeps a new text's value of 1.
        QVERIFY(!applyTextLayoutJson(text, parse(R"({"charSpacing":0.3,"textAlign":5})"), &error));
        QCOMPARE(error, QStringLiteral("textAlign must be 0|1|2"));
        QCOMPARE(text.charSpacing(), 0.3);
        QCOMPARE(text.textAlign(), 1);
    }

    void layoutKeysRefuseNonFiniteValues()
    {
        // Text cannot carry them, callers building objects in code can.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Infinity needs its own test because it passes a plain lower bound, and NaN because
        // comparisons with it are false: a check written as "refuse if v < 0" would let NaN
        // through.
        const double inf = std::numeric_limits<double>::infinity();
        // The two keys with a lower bound keep their range message for these values too, even for
        // plus infinity, which would satisfy the words of the message.
        const QList<QPair<QString, QString>> cases = {
            {"charSpacing", "charSpacing must be finite"},
            {"lineSpacing", "lineSpacing must be >= 0"},
            {"arcDiameter", "arcDiameter must be > 0"},
            {"arcBaseAngle", "arcBaseAngle must be finite"},
            {"arcTotalAngle", "arcTotalAngle must be finite"},
        };
        for (const auto& c : cases) {
            for (double v : {nan, inf, -inf}) {
                // Five keys with three values make fifteen refusals, and a fresh text for each
                // keeps them independent.
                MarkText text;
                QString error;
                QVERIFY(!applyTextLayoutJson(text, QJsonObject{{c.first, v}}, &error));
                QCOMPARE(error, c.second);
            }
        }
    }

    // In these rows code 4 goes with a bad parameter and 9 with a font file that cannot be used.
    // The code column is 0 for accepted rows and is not compared there.
    void fontChoice_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("pixelSize"); // 0: refused
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("default 32") << QByteArray("{}") << 32 << 0 << "";
        // Pixel sizes are rounded to the nearest whole number, 7.5 to 8, and then raised to at
        // least 1: 0.2 rounds to 0 and becomes 1, and so does -40.
        QTest::newRow("7.5 rounds up") << QByteArray(R"({"font":{"pixelSize":7.5}})") << 8 << 0 << "";
        QTest::newRow("0.2 becomes 1") << QByteArray(R"({"font":{"pixelSize":0.2}})") << 1 << 0 << "";
        QTest::newRow("negative becomes 1") << QByteArray(R"({"font":{"pixelSize":-40}})") << 1 << 0 << "";
        QTest::newRow("string size refused") << QByteArray(R"({"font":{"pixelSize":"7"}})") << 0 << 4 << "Invalid parameter: pixelSize";
        QTest::newRow("font not an object") << QByteArray(R"({"font":[1,2]})") << 0 << 4 << "Invalid parameter: font";
        // A size in millimetres beats the pixel size inside the font: 7 is used and 50 is dropped.
        // In em mode one millimetre is one pixel.
        QTest::newRow("sizeMM 7") << QByteArray(R"({"font":{"pixelSize":50},"sizeMM":7})") << 7 << 0 << "";
        QTest::newRow("sizeMM em height") << QByteArray(R"({"sizeMM":7.4,"sizeMode":" EmHeight "})") << 7 << 0 << "";
        // Zero and negative millimetres are refused, unlike a zero or negative pixel size, which
        // is raised to 1.
        QTest::newRow("sizeMM 0") << QByteArray(R"({"sizeMM":0})") << 0 << 4 << "sizeMM must be > 0";
        QTest::newRow("sizeMM negative") << QByteArray(R"({"sizeMM":-2})") << 0 << 4 << "sizeMM must be > 0";
        QTest::newRow("sizeMM as string") << QByteArray(R"({"sizeMM":"7"})") << 0 << 4 << "Invalid parameter: sizeMM";
        // The size in millimetres is validated even if a fontSpec supplies the font, so a bad one
        // is not silently ignored.
        QTest::newRow("sizeMM 0 beside a fontSpec") << QByteArray(R"({"sizeMM":0,"fontSpec":{"kind":"system"}})") << 0 << 4 << "sizeMM must be > 0";
        QTest::newRow("unknown size mode") << QByteArray(R"({"sizeMM":7,"sizeMode":"pt"})") << 0 << 4 << "sizeMode must be em|cap";
        QTest::newRow("size mode not a string") << QByteArray(R"({"sizeMM":7,"sizeMode":1})") << 0 << 4 << "Invalid parameter: sizeMode";
        QTest::newRow("tiny sizeMM becomes 1") << QByteArray(R"({"sizeMM":0.01})") << 1 << 0 << "";
        // Sizes are doubles on the wire; past the cap they are refused
        // instead of overflowing the conversion to a pixel size.
        QTest::newRow("huge sizeMM") << QByteArray(R"({"sizeMM":1e12})") << 0 << 4 << "pixelSize must be <= 100000";
        QTest::newRow("huge cap height") << QByteArray(R"({"sizeMM":1e12,"sizeMode":"cap"})") << 0 << 4 << "pixelSize must be <= 100000";
        QTest::newRow("huge font pixel size") << QByteArray(R"({"font":{"pixelSize":1e12}})") << 0 << 4 << "pixelSize must be <= 100000";
        QTest::newRow("largest accepted") << QByteArray(R"({"font":{"pixelSize":100000}})") << 100000 << 0 << "";
        // This size still fits a 32-bit int, so it is the cap of 100000 that refuses it and not a
        // failed conversion.
        QTest::newRow("huge fontSpec size") << QByteArray(R"({"fontSpec":{"kind":"shx","file":"a.shx","pixelSize":1000000000}})") << 0 << 4 << "pixelSize must be <= 100000";
        // With a fontSpec the plain font object is not used for the size: its 1e12 would be
        // refused alone, yet the result is 20.
        QTest::newRow("fontSpec keeps its size") << QByteArray(R"({"font":{"pixelSize":1e12},"fontSpec":{"kind":"shx","file":"a.shx","pixelSize":20}})") << 20 << 0 << "";
        // A valid size in millimetres overrides the fontSpec as well, giving 9 instead of 20.
        QTest::newRow("fontSpec with sizeMM") << QByteArray(R"({"sizeMM":9,"fontSpec":{"kind":"shx","file":"a.shx","pixelSize":20}})") << 9 << 0 << "";
        QTest::newRow("fontSpec not an object") << QByteArray(R"({"fontSpec":5})") << 0 << 4 << "Invalid parameter: fontSpec";
        QTest::newRow("isShx as a string") << QByteArray(R"({"isShx":"true","shxPath":"/nonexistent/a.shx"})") << 0 << 4 << "Invalid parameter: isShx";
        QTest::newRow("missing shx file") << QByteArray(R"({"isShx":true,"shxPath":"/nonexistent/a.shx"})") << 0 << 9 << "字库文件不存在：/nonexistent/a.shx";
        // No path is given at all. It is treated as an empty one, which is why the message ends at
        // the colon.
        QTest::newRow("missing stroke font") << QByteArray(R"({"isNuv":true})") << 0 << 9 << "字库文件不存在：";
    }

    void fontChoice()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, pixelSize);
        QFETCH(int, code);
        QFETCH(QString, error);
        // 77 is a size that no row asks for. Finding it after a refusal proves that the caller's
        // font was not partly overwritten.
        FontSpec spec = TextTest::dejaVuSpec(77);
        QString message;
        // -5 is not a code used in any row, so it shows whether the function wrote a code.
        int errorCode = -5;
        const bool ok = makeTextFontSpec(parse(json), &spec, &message, &errorCode);
        QCOMPARE(ok, pixelSize > 0);
        if (ok) {
            QCOMPARE(spec.font.pixelSize(), pixelSize);
            QCOMPARE(errorCode, -5); // written only on failure
        } else {
            QCOMPARE(errorCode, code);
            QCOMPARE(message, error);
            QCOMPARE(spec.font.pixelSize(), 77);
        }
    }

    // A cap height in millimetres gives different pixel sizes for different families, so the size
    // can be worked out only after the family is known.
    void fontChoiceCapHeightSizeFollowsTheFamily()
    {
        // For Arial no font object is sent, so the first pass goes through the default family. The
        // second names the family explicitly.
        for (const QString& family : {QStringLiteral("Arial"), TextTest::dejaVuFamily()}) {
            FontSpec spec;
            QString error;
            int code = 4;
            QJsonObject params{{"sizeMM", 7}, {"sizeMode", "Cap"}};
            if (family != QLatin1String("Arial"))
                params.insert("font", QJsonObject{{"family", family}});
            QVERIFY(makeTextFontSpec(params, &spec, &error, &code));
            // The size is compared with the test helper and with the function of MarkText, so the
            // two cannot drift apart unnoticed.
            QCOMPARE(spec.font.pixelSize(), TextTest::capPixelSize(7, family));
            QCOMPARE(spec.font.pixelSize(), MarkText::pixelSizeForCapHeightMM(7, family));
        }
    }

    void fontChoiceSystemFont()
    {
        FontSpec spec;
        QString error;
        int code = 4;
        QVERIFY(makeTextFontSpec(parse(R"({"font":{"family":"DejaVu Sans","bold":true,"italic":true,"pixelSize":12}})"),
                                 &spec, &error, &code));
        QCOMPARE(spec.kind, FontSpec::kSystem);
        QCOMPARE(spec.font.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(spec.font.weight(), QFont::Bold);
        QVERIFY(spec.font.italic());
        // The same spec is used again after a bold italic DejaVu. Arial, normal and upright must
        // come out, so the result replaces the old font and does not merge with it.
        QVERIFY(makeTextFontSpec(parse(R"({"font":{"pixelSize":12}})"), &spec, &error, &code));
        QCOMPARE(spec.font.family(), QStringLiteral("Arial"));
        QCOMPARE(spec.font.weight(), QFont::Normal);
        QVERIFY(!spec.font.italic());
        // Switches of the wrong kind were once read as off.
        QVERIFY(!makeTextFontSpec(parse(R"({"font":{"bold":1,"italic":"yes"}})"), &spec, &error, &code));
        // Both switches are of the wrong kind; bold is the one reported because it is checked
        // before italic.
        QCOMPARE(error, QStringLiteral("Invalid parameter: bold"));
        QCOMPARE(code, 4);
    }

    void fontChoiceLibraryFiles_data()
    {
        QTest::addColumn<QString>("keys");     // "shx", "nuv" or "both"
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("kind");          // -1: refused with 9
        QTest::newRow("shx") << "shx" << "rpc-a.shx" << int(FontSpec::kShx);
        QTest::newRow("stroke font") << "nuv" << "rpc-b.stf" << int(FontSpec::kNuv);
        // Both flags are set and both paths name the same file, so only the order of preference
        // decides the kind.
        QTest::newRow("shx wins over stroke") << "both" << "rpc-c.shx" << int(FontSpec::kShx);
        // A stroke font file offered as SHX. The suffix is judged against the requested kind,
        // although the contents are a usable font.
        QTest::newRow("wrong extension") << "shx" << "rpc-d.stf" << -1;
    }

    void fontChoiceLibraryFiles()
    {
        QFETCH(QString, keys);
        QFETCH(QString, fileName);
        QFETCH(int, kind);
        const QString path = m_dir.filePath(fileName);
        // A usable font of the kind the suffix names: an unusable one is refused.
        const QByteArray bytes = fileName.endsWith(QLatin1String(".shx"))
                                     ? ShxBuilder::oneGlyphFont(0x41)
                                     : QByteArray(R"({"U+0041": [[[0,0],[1,1]]]})");
        QVERIFY(writeFile(path, bytes));
        // 12.4 rounds down to 12, which shows that the pixel size from the font object also
        // applies to library fonts.
        QJsonObject params{{"font", QJsonObject{{"pixelSize", 12.4}}}};
        // Written as "not the other one" so that "both" passes this condition and the next one.
        if (keys != QLatin1String("nuv")) {
            params.insert("isShx", true);
            params.insert("shxPath", path);
        }
        if (keys != QLatin1String("shx")) {
            params.insert("isNuv", true);
            params.insert("nuvPath", path);
        }
        FontSpec spec;
        QString error;
        int code = 4;
        const bool ok = makeTextFontSpec(params, &spec, &error, &code);
        QCOMPARE(ok, kind >= 0);
        if (!ok) {
            QCOMPARE(code, 9);
            QVERIFY(error.startsWith(QStringLiteral("文件扩展名不符")));
            // A refused file must not leave a copy behind, so the suffix has to be judged before
            // anything is copied into the library.
            QVERIFY(!QFile::exists(FontPaths::libraryDir() + '/' + fileName));
            return;
        }
        QCOMPARE(spec.kind, kind);
        // The spec holds the bare name and not the source path. The font is found again through
        // the library, so the original file may disappear later.
        QCOMPARE(spec.fileName, fileName);
        QCOMPARE(spec.font.pixelSize(), 12);
        QVERIFY(!FontPaths::libraryFilePath(fileName).isEmpty());
    }

    // A folder and a FIFO are reported like a missing file, since neither is a regular file to
    // read. Files over the size limit get a message of their own.
    void fontChoiceRefusesWhatTheReadersRefuse_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("folder") << "folder" << "字库文件不存在：";
        QTest::newRow("fifo") << "fifo" << "字库文件不存在：";
        QTest::newRow("shx past the reader's limit") << "bigshx" << "字库文件过大：";
        QTest::newRow("stroke font past the reader's limit") << "bigstf" << "字库文件过大：";
    }

    void fontChoiceRefusesWhatTheReadersRefuse()
    {
        QFETCH(QString, what);
        QFETCH(QString, errorStart);
        const bool stroke = what == QLatin1String("bigstf");
        // The suffix matches the requested kind in each row, so a refusal cannot come from the
        // extension check.
        const QString name = QStringLiteral("rpc-refused-%1.%2").arg(what, stroke ? "stf" : "shx");
        const QString path = m_dir.filePath(name);
        if (what == QLatin1String("folder")) {
            // A folder may carry a file's suffix; a plain test for existence would accept it.
            QVERIFY(QDir().mkpath(path));
        } else if (what == QLatin1String("fifo")) {
            // Copying a FIFO would block until a writer comes.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // A sparse file one byte past the limit takes no disk space.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The two kinds have separate limits, and the file has to exceed the one for its own
            // kind. The QFile closes at the end of this block, before the path is checked.
            QVERIFY(file.resize((stroke ? StfFormat::kMaxFileBytes : FontPaths::kMaxFontFileBytes) + 1));
        }
        const QString flag = stroke ? "isNuv" : "isShx";
        const QString pathKey = stroke ? "nuvPath" : "shxPath";
        FontSpec spec;
        QString error;
        int code = 4;
        QVERIFY(!makeTextFontSpec(QJsonObject{{flag, true}, {pathKey, path}}, &spec, &error, &code));
        QCOMPARE(code, 9);
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
        // Nothing may have been copied: the refusal has to come before the library is touched.
        QVERIFY(!QFileInfo::exists(FontPaths::libraryDir() + '/' + name));
    }

    // The counterpart of the oversized rows: exactly the limit is allowed and one byte more is
    // not, so the comparison must be "greater than".
    void fontFileCheckAcceptsAFileAtTheLimit()
    {
        const QString path = m_dir.filePath("rpc-limit.shx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(FontPaths::kMaxFontFileBytes));
        file.close();
        QString error;
        // The file is full of zeros and named .shx, yet it passes for both kinds. This check does
        // not vouch for the suffix or the contents; those are judged elsewhere.
        QVERIFY(checkRpcFontFile(path, FontSpec::kShx, &error));
        QVERIFY(checkRpcFontFile(path, FontSpec::kNuv, &error));
    }

    void measureReportsTheLaidOutSize()
    {
        const QJsonObject params{{"text", "AB"},
                                 {"font", QJsonObject{{"family", TextTest::dejaVuFamily()}, {"pixelSize", 10}}},
                                 {"charSpacing", 1.5},
                                 {"lineSpacing", 0.5}};
        QJsonObject reply;
        QString error;
        int code = 4;
        QVERIFY(measureTextJson(params, &reply, &error, &code));
        // The complete key list is compared, so adding or removing a key in the reply fails here
        // until the list is updated.
        QCOMPARE(reply.keys(), sorted({"fontKind", "pixelSize", "capHeight", "width", "height", "bounds",
                                       "charSpacing", "charSpacingMode", "lineSpacing", "layoutMode",
                                       "textAlign"}));
        // The reference is laid out by hand from the same settings. The line spacing is left out
        // because "AB" is a single horizontal line and has no gap between lines.
        MarkText text;
        text.setFontSpec(TextTest::dejaVuSpec(10));
        text.setText("AB");
        text.setCharSpacing(1.5);
        const QRectF expected = text.localPath().boundingRect();
        // Guards the comparisons below: with no outline, both sides would be 0 and would agree for
        // the wrong reason.
        QVERIFY(expected.width() > 0.0);
        QCOMPARE(reply.value("width").toDouble(), expected.width());
        QCOMPARE(reply.value("height").toDouble(), expected.height());
        QCOMPARE(reply.value("bounds").toObject(), textBoundsJson(expected));
        QCOMPARE(reply.value("pixelSize").toInt(), 10);
        QCOMPARE(reply.value("fontKind").toInt(), 0);
        // Cap heights are compared through a helper that allows a tolerance, against the height of
        // the real outline rather than the font metrics.
        QVERIFY(TextTest::sameCapHeight(reply.value("capHeight").toDouble(), TextTest::markedCapHeight(TextTest::dejaVu(10))));
        QCOMPARE(reply.value("charSpacing").toDouble(), 1.5);
        QCOMPARE(reply.value("lineSpacing").toDouble(), 0.5);
        QCOMPARE(reply.value("textAlign").toInt(), 1);
    }

    // One row for each stage that can refuse: the layout keys, the font size and the font file.
    // The last is the one that answers with 9.
    void measureRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("layout key") << QByteArray(R"({"text":"A","layoutMode":7})") << 4 << "layoutMode must be horizontal|vertical|arc|0|1|2";
        QTest::newRow("font size") << QByteArray(R"({"text":"A","sizeMM":-1})") << 4 << "sizeMM must be > 0";
        QTest::newRow("font file") << QByteArray(R"({"text":"A","isShx":true,"shxPath":""})") << 9 << "字库文件不存在：";
    }

    void measureRefusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, code);
        QFETCH(QString, error);
        // The reply already holds a key. After a refusal it must be exactly this object, so
        // nothing is added to it or cleared from it.
        QJsonObject reply{{"kept", true}};
        QString message;
        int errorCode = 4;
        QVERIFY(!measureTextJson(parse(json), &reply, &message, &errorCode));
        QCOMPARE(errorCode, code);
        QCOMPARE(message, error);
        QCOMPARE(reply, QJsonObject({{"kept", true}}));
    }

    void measureOfNothingIsEmpty()
    {
        QJsonObject reply;
        QString error;
        int code = 4;
        // A text that is not a string counts as no text and is not an error. The width is then 0,
        // and the size is still the default of 32.
        QVERIFY(measureTextJson(parse(R"({"text":5})"), &reply, &error, &code));
        QCOMPARE(reply.value("width").toDouble(), 0.0);
        QCOMPARE(reply.value("pixelSize").toInt(), 32);
    }

    void hostileValuesNeverCrash()
    {
        // Two thousand nested objects would exhaust the stack of a reader that recursed heavily
        // into unknown levels.
        QJsonValue deep = QJsonObject();
        for (int i = 0; i < 2000; ++i)
            deep = QJsonObject{{"font", deep}};
        const QList<QJsonValue> values = {deep,
                                          QJsonValue(std::numeric_limits<double>::quiet_NaN()),
                                          QJsonValue(std::numeric_limits<double>::infinity()),
                                          QJsonValue(-1e308),
                                          QJsonValue(1e308),
                                          QJsonValue(QJsonValue::Null),
                                          QJsonValue(QJsonArray{1, 2}),
                                          QJsonValue(QString(10000, QLatin1Char('W')))};
        const QStringList keys = {"font", "sizeMM", "sizeMode", "fontSpec", "isShx", "shxPath", "isNuv",
                                  "nuvPath", "charSpacing", "charSpacingMode", "lineSpacing", "layoutMode",
                                  "textAlign", "strictBaselineAlign", "perCharFill", "arcDiameter",
                                  "arcBaseAngle", "arcTotalAngle", "arcLimitAngle"};
        for (const QJsonValue& v : values) {
            // Eight values under nineteen keys give 152 calls. The aim is not a particular answer
            // but that each call returns with a consistent one.
            for (const QString& key : keys) {
                QJsonObject params{{"text", "A1"}, {key, v}};
                // This replaces any font set on the line above. For other keys the value also goes
                // into the size, family and bold of a font object, so the inner fields meet it
                // too.
                params.insert("font", key == QLatin1String("font")
                                          ? v
                                          : QJsonValue(QJsonObject{{"pixelSize", v}, {"family", v},
                                                                   {"bold", v}}));
                QJsonObject reply;
                QString error;
                int code = 4;
                // Either outcome is fine, but it must be complete: success with a size from 1 to
                // the cap, or a refusal with a message and one of the two known codes.
                if (measureTextJson(params, &reply, &error, &code)) {
                    QVERIFY(reply.value("pixelSize").toInt() >= 1);
                    QVERIFY(reply.value("pixelSize").toInt() <= kRpcMaxTextPixelSize);
                } else {
                    QVERIFY(!error.isEmpty());
                    QVERIFY(code == 4 || code == 9);
                }
            }
        }
    }

    void boundsObject()
    {
        // The object carries the top left corner and the size, not two corners: the right edge of
        // this rectangle is 1.5 and does not appear. A negative x is passed on unchanged.
        const QJsonObject json = textBoundsJson(QRectF(-1.5, 2.0, 3.0, 4.25));
        QCOMPARE(json, QJsonObject({{"x", -1.5}, {"y", 2.0}, {"w", 3.0}, {"h", 4.25}}));
    }

    void infoOfNullTextIsEmpty()
    {
        // A null pointer is a permitted argument and gives an object without keys.
        QCOMPARE(textInfoJson(nullptr), QJsonObject());
    }

    void infoReportsEveryProperty()
    {
        MarkText text;
        text.setName(QStringLiteral("标签"));
        // Kept in a variable because the cap height is later measured from this same bold font;
        // the regular one has another outline.
        QFont font = TextTest::dejaVu(12);
        font.setBold(true);
        text.setFontSpec(FontSpec::makeSystem(font));
        text.setText(QStringLiteral("Hi"));
        text.setCharSpacing(0.25);
        text.setLayoutMode(MarkText::Vertical);
        text.setTextAlign(2);
        // Moves the text off the origin so that local and world bounds differ; otherwise swapping
        // the two in the reply would go unnoticed.
        text.setPosition(QPointF(10, 20));
        QPainterPath fallback;
        fallback.addRect(0, 0, 1, 1);
        // A fallback is stored but not switched on, which separates "has one" from "is active" in
        // the reply.
        text.setFallbackPath(fallback, false);
        const QJsonObject info = textInfoJson(&text);
        // These 29 keys are the whole contract of the reply. The window tests for textInfo count
        // them again, so a new key needs a change in both places.
        QCOMPARE(info.keys(),
                 sorted({"id", "name", "text", "fontKind", "family", "pixelSize", "bold", "italic",
                         "capHeight", "charSpacing", "charAngle", "charAngleAspect", "charSpacingMode",
                         "lineSpacing", "layoutMode", "textAlign", "strictBaselineAlign", "perCharFill",
                         "isBitmap", "longSide", "arcDiameter", "arcBaseAngle", "arcTotalAngle",
                         "arcLimitAngle", "hasFallbackPath", "fallbackActive", "fallbackInUse", "bounds",
                         "worldBounds"}));
        QCOMPARE(info.value("name").toString(), QStringLiteral("标签"));
        QCOMPARE(info.value("text").toString(), QStringLiteral("Hi"));
        QCOMPARE(info.value("family").toString(), TextTest::dejaVuFamily());
        QCOMPARE(info.value("pixelSize").toInt(), 12);
        QCOMPARE(info.value("bold").toBool(), true);
        QCOMPARE(info.value("italic").toBool(), false);
        QVERIFY(TextTest::sameCapHeight(info.value("capHeight").toDouble(), TextTest::markedCapHeight(font)));
        QCOMPARE(info.value("charSpacing").toDouble(), 0.25);
        QCOMPARE(info.value("layoutMode").toInt(), 1);
        QCOMPARE(info.value("textAlign").toInt(), 2);
        QCOMPARE(info.value("hasFallbackPath").toBool(), true);
        QCOMPARE(info.value("fallbackActive").toBool(), false);
        // Compared with the text's own answer, since whether the fallback is in use is decided by
        // the text and not by this test.
        QCOMPARE(info.value("fallbackInUse").toBool(), text.isFallbackInUse());
        QCOMPARE(info.value("bounds").toObject(), textBoundsJson(text.localBounds()));
        QCOMPARE(info.value("worldBounds").toObject(), textBoundsJson(text.worldBounds()));
        QVERIFY(info.value("worldBounds").toObject().value("x").toDouble()
                != info.value("bounds").toObject().value("x").toDouble());
    }
};

QTEST_MAIN(TestRpcTextForms)
#include "tst_rpctextforms.moc"
