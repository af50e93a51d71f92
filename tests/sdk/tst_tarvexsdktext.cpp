/*
 * Exercises the text setters and getters of TarvexSDK through tables of rows: a function ending in
 * _data builds the rows, and the slot of the same name runs once for each. Rows made with addCase
 * hold an operation, the expected result, error code, error message and step count, and a check on
 * the document afterwards; they run locally, remotely or both. Rows of SdkPeerTest, and the two
 * tests with a ScriptedRpcPeer, look at the wire instead: which request goes out and how a reply
 * becomes a return value or an error. initTestCase must come first, because it writes the font
 * files in m_dir whose paths the rows carry.
 */
#include "sdk/sdkpeercases.h"
#include "sdk/sdkpropertyfixture.h"
#include "sdk/tarvexsdkjson.h"

#include "fonts/fontpaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

using namespace SdkPropertyTest;
using Kind = TarvexSDK::TextFontKind;
using Layout = TarvexSDK::TextLayoutMode;
using Spacing = TarvexSDK::CharSpacingMode;
using Align = TarvexSDK::TextAlign;

namespace {

// NaN compares false with any number, so a range test such as mm <= 0 does not catch it. The rows
// using it need an explicit check for finite values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


// The local SDK's wording for an id that exists but names another kind of object. The application
// words the same refusal differently, so rows that meet it are split into a local and a remote
// one.
QString notAText(quint64 id)
{
    return QStringLiteral("对象不是文字：id=%1").arg(id);
}

} // namespace


// The text property operations in both modes (local on the SDK's own
// document, remote against a main window), the requests a remote SDK sends
// and what it makes of the replies.
class TstTarvexSdkText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before any data function and skips the tests if it fails, so rows are
    // never built on a missing font or folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both families are needed: the cap height rows compare the metrics of one with the other,
        // and a substituted font would give other pixel sizes.
        QVERIFY2(useDataFolder(m_dir), "DejaVu Sans or Liberation Sans (fonts-liberation2) is not installed");
        // The font rows only name these two files by path, so they have to be on disk before the
        // first row runs.
        QVERIFY(writeShx(shxPath()));
        QVERIFY(writeStf(stfPath()));
    }

    // ---- setters ----------------------------------------------------------------

    void setters_data()
    {
        // Qt Test needs the columns before the first row is added.
        addCaseColumns();
        const QString dejaVu = TextTest::dejaVuFamily();
        const QString liberation = liberationFamily();
        const QString shx = shxPath();
        const QString stf = stfPath();
        // Looks up a text, kText unless another id is given. The checks capture this helper and
        // the strings by value, since they run after setters_data has returned and references to
        // its locals would dangle.
        auto text = [](MarkDocument& doc, quint64 id = kText) { return textIn(doc, id); };

        // Refusals by the executor still succeed and change nothing.
        addCase("text-only setter on a locked text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kLocked, 0.5)); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc, kLocked)->charSpacing(), 0.0); });
        // The prepare step blocks editing before the operation. The setter still answers true with
        // code 0, so a caller cannot tell from the return value that the line spacing stayed at
        // 2.0.
        addCase("setter while the document is not editable", Modes::Both,
                [](MarkDocument& doc) { doc.setEditable(false); },
                [](TarvexSDK& s) { return QVariant(s.setTextLineSpacing(kText, 5.0)); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->lineSpacing(), 2.0); });
        // A long side applies only to the bitmap form. The vector text keeps its 20.0, again with
        // a true result and no error.
        addCase("long side of a vector text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextLongSide(kText, 33.0)); }, true, 0, "", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->longSideMM(), 20.0); });
        // kText starts with a spacing of 0.0, so this sets what is already there. The call
        // succeeds, but the step count must stay 0.
        addCase("equal value records no step", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kText, 0.0)); }, true, 0, "", 0, {});
        // A barcode is passed over quietly here, while setTextCharSpacing on the same object is an
        // error further down. The setters therefore fall into two groups, and a change must not
        // move one to the other.
        addCase("pixel size of a barcode", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextPixelSize(kCode128, 20)); }, true, 0, "", 0, {});

        // Content.
        addCase("setText on a text", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setText(kText, "Hello")); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->text(), QString("Hello")); });
        // setText is not limited to texts: a barcode takes the string as its content, in one step.
        addCase("setText on a barcode changes its content", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setText(kCode128, "999")); }, true, 0, "", 1,
                [](MarkDocument& doc) { QCOMPARE(barcodeIn(doc, kCode128)->text(), QString("999")); });

        // Content longer than a text keeps is refused whole, as the
        // application refuses it; the longest is kept whole.
        const QString longest(MarkText::kMaxTextLength, QLatin1Char('A'));
        // One character over the limit, the smallest length that must fail. With longest, it pins
        // the boundary from both sides.
        const QString tooLong = longest + QLatin1Char('A');
        // The lengths above follow kMaxTextLength, but this wording has 4096 written out. A
        // changed limit needs the message changed here and in refusedChecksSendNothing_data.
        const QString tooLongMessage = QStringLiteral("text too long (max 4096 characters)");
        // Code 4 is the InvalidArgument that the last test names. The text must still read ABC:
        // the content is neither cut to fit nor partly written.
        addCase("setText longer than a text keeps", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setText(kText, tooLong)); }, false, 4, tooLongMessage, 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->text(), QString("ABC")); });
        // The limit of a text holds for a barcode too, since the length is judged without regard
        // to the kind of object.
        addCase("setText longer than a text keeps, on a barcode", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setText(kCode128, tooLong)); }, false, 4, tooLongMessage, 0,
                [](MarkDocument& doc) { QCOMPARE(barcodeIn(doc, kCode128)->text(), QString("12345")); });
        addCase("setText of the longest text", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setText(kText, longest)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->text(), longest); });

        // Fonts.
        addCase("system font", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontSystem(kText, fontOf(liberation, 12))); }, true, 0,
                "", 1, [=](MarkDocument& doc) {
                    // Kind, family and size are checked one by one, because a setter that changed
                    // only some of them would still record its single step.
                    QCOMPARE(text(doc)->fontSpec().kind, FontSpec::kSystem);
                    QCOMPARE(text(doc)->fontSpec().font.family(), liberation);
                    QCOMPARE(text(doc)->fontSpec().font.pixelSize(), 12);
                });
        // Uses 14 where the row before uses 12, so the check cannot pass on a size left over from
        // there. requestShapes_data shows that both names send the same request.
        addCase("setFont is the system font setter", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setFont(kText, fontOf(liberation, 14))); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->fontSpec().font.pixelSize(), 14); });
        addCase("SHX font file", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Shx, shx, 12)); }, true, 0, "", 1,
                [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->fontSpec().kind, FontSpec::kShx);
                    // The font spec keeps the bare file name and not the path it came from. The
                    // file is therefore found again only through the copy in the font library,
                    // which the last check of this row looks for.
                    QCOMPARE(text(doc)->fontSpec().fileName, QFileInfo(shx).fileName());
                    QCOMPARE(text(doc)->fontSpec().font.pixelSize(), 12);
                    QVERIFY(QFile::exists(FontPaths::libraryFilePath(QFileInfo(shx).fileName())));
                });
        // The kind is passed by the caller as Nuv and is stored in the spec as kNuv, again with
        // the bare file name.
        addCase("stroke font file", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Nuv, stf, 9)); }, true, 0, "", 1,
                [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->fontSpec().kind, FontSpec::kNuv);
                    QCOMPARE(text(doc)->fontSpec().fileName, QFileInfo(stf).fileName());
                });
        // The message ends with the path as it was passed in, so the expected text has to repeat
        // it exactly. No step may be recorded.
        addCase("missing font file", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Shx, "/nonexistent/x.shx", 9)); },
                false, 4, "字库文件不存在：/nonexistent/x.shx", 0, {});
        // A file that does not load as the font its suffix names is refused
        // and not copied.
        const QString tinyShx = m_dir.filePath(QStringLiteral("tiny.shx"));
        {
            // The inner block closes the file at its end, which flushes the five bytes to disk
            // before a row tries to load it.
            QFile tiny(tinyShx);
            // On failure QVERIFY returns from setters_data at once, so the rows below would not be
            // added.
            QVERIFY(tiny.open(QIODevice::WriteOnly) && tiny.write("12345") == 5);
        }
        // The file exists, so this gets past the test for a missing file and fails on its
        // contents. The check looks into the library folder because a copy made before the load
        // test would stay behind there.
        addCase("unusable SHX font file", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Shx, tinyShx, 9)); }, false, 4,
                QStringLiteral("不是可用的 SHX 字库文件（无法读出字形）：%1").arg(tinyShx), 0,
                [](MarkDocument&) { QVERIFY(!QFile::exists(FontPaths::libraryDir() + QStringLiteral("/tiny.shx"))); });
        // The path is a usable font file, so the refusal can come only from the kind. System fonts
        // have a setter of their own, which the message points to.
        addCase("font file of kind System", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::System, shx, 9)); }, false, 4,
                "System 字体请用 setTextFontSystem", 0, {});
        // An empty path gets its own message and not the one for a missing file, which would end
        // in nothing.
        addCase("font file without a path", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Shx, "", 9)); }, false, 4,
                "filePath 不能为空", 0, {});
        // Kind and path are both good, leaving the size as the one reason to refuse. Zero is the
        // largest size that must fail.
        addCase("font file of pixel size 0", Modes::Both, {},
                [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kText, Kind::Nuv, stf, 0)); }, false, 4,
                "pixelSize 必须为正数", 0, {});
        addCase("pixel size 0", Modes::Both, {}, [](TarvexSDK& s) { return QVariant(s.setTextPixelSize(kText, 0)); },
                false, 4, "pixelSize 必须为正数", 0, {});
        addCase("pixel size", Modes::Both, {}, [](TarvexSDK& s) { return QVariant(s.setTextPixelSize(kText, 25)); },
                true, 0, "", 1, [=](MarkDocument& doc) { QCOMPARE(text(doc)->fontSpec().font.pixelSize(), 25); });

        // Cap height: the size computed from the family, the cap height read after the change.
        auto capCase = [](quint64 id, double mm) {
            // Packs the result and both out-values into one list for comparison. They start at -1,
            // which no successful call yields, so an expected {false, -1, -1.0} proves that a
            // refused call left the caller's variables alone.
            return [=](TarvexSDK& s) {
                int px = -1;
                double cap = -1.0;
                const bool ok = s.setTextCapHeight(id, mm, &px, &cap);
                return QVariant(QVariantList{ok, px, cap});
            };
        };
        // The expected size is worked out from the family and the height by the fixture, so the
        // rows hold on machines whose font metrics differ.
        const int dejaVuPx = capPixelSize(7.0, dejaVu);
        // Another family and size: the family's own metrics count.
        const int liberationPx = capPixelSize(20.0, liberation);
        // Guards the Liberation row. If both families gave the same size for 20 mm, a setter that
        // used the metrics of the wrong family would pass unnoticed.
        QVERIFY(liberationPx != capPixelSize(20.0, dejaVu));
        // The reported cap height is the marked one, not the hinted metrics.
        const auto marked = [](const QString& family, int px) {
            // Tests the expected number itself. The rows compare the setter with capHeightAt, and
            // this compares capHeightAt with the height TextTest measures for the same font, so
            // both cannot be wrong in the same way unnoticed.
            return TextTest::sameCapHeight(capHeightAt(family, px), TextTest::markedCapHeight(fontOf(family, px)));
        };
        // Asks for 7 mm and expects back the computed size together with the height that size
        // really gives. Pixel sizes are whole numbers, so that height may differ a little from the
        // 7 mm asked for.
        addCase("cap height in DejaVu", Modes::Both, {}, capCase(kText, 7.0),
                QVariantList{true, dejaVuPx, capHeightAt(dejaVu, dejaVuPx)}, 0, "", 1, [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->fontSpec().font.pixelSize(), dejaVuPx);
                    QVERIFY(marked(dejaVu, dejaVuPx));
                });
        // kLiberation is a text in the other family. Its row fails if the setter ignores the font
        // of the text it is given.
        addCase("cap height in Liberation", Modes::Both, {}, capCase(kLiberation, 20.0),
                QVariantList{true, liberationPx, capHeightAt(liberation, liberationPx)}, 0, "", 1,
                [=](MarkDocument&) { QVERIFY(marked(liberation, liberationPx)); });
        // The two out-values do not belong together here: the size is the one computed for 7 mm,
        // while the height is read from the font the locked text still has, at 30 pixels.
        addCase("cap height of a locked text reports the unchanged font", Modes::Both, {}, capCase(kLocked, 7.0),
                QVariantList{true, dejaVuPx, capHeightAt(dejaVu, 30)}, 0, "", 0, {});
        // Either out-pointer may be null. The change is made all the same, with the same size as
        // in the DejaVu row.
        addCase("cap height without out-pointers", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCapHeight(kText, 7.0, nullptr, nullptr)); }, true, 0, "",
                1, [=](MarkDocument& doc) { QCOMPARE(text(doc)->fontSpec().font.pixelSize(), dejaVuPx); });
        addCase("cap height 0", Modes::Both, {}, capCase(kText, 0.0), QVariantList{false, -1, -1.0}, 4,
                "mm 必须是 > 0 的有限数值", 0, {});
        // Locally the SDK refuses with code 5. Remotely the application does so with code 15 and
        // an English message, hence two rows. The out-values stay untouched in both.
        addCase("cap height of a barcode", Modes::LocalOnly, {}, capCase(kCode128, 7.0), QVariantList{false, -1, -1.0},
                5, notAText(kCode128), 0, {});
        addCase("cap height of a barcode", Modes::RemoteOnly, {}, capCase(kCode128, 7.0),
                QVariantList{false, -1, -1.0}, 15, "Object is not a text: 4", 0, {});

        // Spacing and layout.
        addCase("text-only setter on a barcode", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kCode128, 1.0)); }, false, 5,
                notAText(kCode128), 0, {});
        addCase("text-only setter on a barcode", Modes::RemoteOnly, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kCode128, 1.0)); }, false, 15,
                "Object is not a text: 4", 0, {});
        // One call, but spacing and mode are recorded as separate steps, so taking the whole call
        // back needs two undos.
        addCase("spacing with its mode is two steps", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kText, 0.3, Spacing::Bounds)); }, true, 0, "",
                2, [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->charSpacing(), 0.3);
                    QCOMPARE(text(doc)->charSpacingMode(), MarkText::Bounds);
                });
        addCase("spacing not finite", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kText, kNaN)); }, false, 4,
                "mm 必须是有限数值", 0, {});
        // The cast makes an enum value outside the two named ones, as a caller could with an
        // integer. 2 is the first value past Bounds(1).
        addCase("spacing mode 2", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacingMode(kText, Spacing(2))); }, false, 4,
                "mode 必须是 Advance(0) 或 Bounds(1)", 0, {});
        // Both arguments are checked before anything is written. The valid 0.3 must not reach the
        // text when the mode is bad, so the spacing stays 0.0.
        addCase("spacing with mode -1", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kText, 0.3, Spacing(-1))); }, false, 4,
                "mode 必须是 Advance(0) 或 Bounds(1)", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->charSpacing(), 0.0); });
        // Line spacing must not be negative, unlike character spacing, for which
        // requestShapes_data sends -0.5.
        addCase("line spacing -1", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextLineSpacing(kText, -1.0)); }, false, 4,
                "mm 必须是 >= 0 的有限数值", 0, {});
        addCase("layout mode -1", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextLayoutMode(kText, Layout(-1))); }, false, 4,
                "mode 必须是 Horizontal(0)/Vertical(1)/Arc(2)", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->layoutMode(), MarkText::Horizontal); });
        addCase("layout mode vertical", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextLayoutMode(kText, Layout::Vertical)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->layoutMode(), MarkText::Vertical); });
        addCase("align 3", Modes::Both, {}, [](TarvexSDK& s) { return QVariant(s.setTextAlign(kText, Align(3))); },
                false, 4, "align 必须是 Left(0)/Center(1)/Right(2)", 0, {});
        // The document holds the alignment as a plain integer, where Right is 2.
        addCase("align right", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextAlign(kText, Align::Right)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->textAlign(), 2); });
        // The four steps are diameter, base angle, total angle and limit flag, each recorded on
        // its own. The layout is no part of the call, so the text stays horizontal while the arc
        // values are stored.
        addCase("arc on a horizontal text keeps the layout", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextArc(kText, 50.0, 30.0, 120.0, true)); }, true, 0, "", 4,
                [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->layoutMode(), MarkText::Horizontal);
                    QCOMPARE(text(doc)->arcDiameter(), 50.0);
                    QCOMPARE(text(doc)->arcBaseAngle(), 30.0);
                    QCOMPARE(text(doc)->arcTotalAngle(), 120.0);
                    QVERIFY(text(doc)->arcLimitAngle());
                });
        addCase("arc settings show once the layout is Arc", Modes::Both, {},
                [](TarvexSDK& s) {
                    // The layout is changed only if the arc was accepted. Four steps again: the
                    // limit flag is already false and records nothing, which leaves three arc
                    // values plus the layout.
                    return QVariant(s.setTextArc(kText, 50.0, 30.0, 120.0, false)
                                    && s.setTextLayoutMode(kText, Layout::Arc));
                },
                true, 0, "", 4, [=](MarkDocument& doc) {
                    QCOMPARE(text(doc)->layoutMode(), MarkText::Arc);
                    QCOMPARE(text(doc)->arcDiameter(), 50.0);
                });
        addCase("arc diameter 0", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextArc(kText, 0.0, 30.0, 120.0, false)); }, false, 4,
                "diameter 必须是 > 0 的有限数值", 0, {});
        // The diameter of 50.0 is valid, yet the text must keep 100.0: the angles are checked
        // before the first value is stored.
        addCase("arc angle not finite", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextArc(kText, 50.0, 30.0, kNaN, false)); }, false, 4,
                "baseAngle/totalAngle 必须是有限数值", 0,
                [=](MarkDocument& doc) { QCOMPARE(text(doc)->arcDiameter(), 100.0); });
        addCase("strict baseline off", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextStrictBaseline(kText, false)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QVERIFY(!text(doc)->strictBaselineAlign()); });
        addCase("per-character fill", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextPerCharFill(kText, true)); }, true, 0, "", 1,
                [=](MarkDocument& doc) { QVERIFY(text(doc)->perCharFill()); });

        // Bitmap form.
        addCase("bitmap text takes a long side", Modes::Both, {},
                [](TarvexSDK& s) { return QVariant(s.setTextIsBitmap(kText, true) && s.setTextLongSide(kText, 33.0)); },
                true, 0, "", 2, [=](MarkDocument& doc) {
                    // The order of the two calls matters. A vector text ignores a long side, so
                    // setting 33.0 first would leave only the change of form.
                    QVERIFY(text(doc)->isBitmap());
                    QCOMPARE(text(doc)->longSideMM(), 33.0);
                });
        // kText is a vector text, for which 33.0 was quietly ignored. Zero is an error even so,
        // because the argument is checked before the form of the text.
        addCase("long side 0", Modes::Both, {}, [](TarvexSDK& s) { return QVariant(s.setTextLongSide(kText, 0.0)); },
                false, 4, "mm 必须是 > 0 的有限数值", 0, {});
    }

    void setters() { runCase(); }

    // What each setter answers for an id that names nothing: locally the
    // SDK's own refusal, remotely the application's answer.
    void missingId_data()
    {
        addCaseColumns();
        const QString shx = shxPath();
        // The number is the value of kMissing, written out in both messages. A change of the
        // constant must be carried over here.
        const QString missing = QStringLiteral("对象不存在：id=999");
        const QString notText = QStringLiteral("Object is not a text: 999");
        // One setter with its remote answer. The local answer is the same for all of them and
        // needs no field.
        struct Setter
        {
            const char* name;
            Op op;
            bool remoteResult; // when the application answers without an error
            bool remoteError;  // the application answers code 15
        };
        // Three remote answers occur. Setters that also accept other objects report success,
        // setTextIsBitmap returns false without an error, and the text-only setters fail with code
        // 15. Locally an unknown id is refused by every one.
        const QList<Setter> setters{
            {"setText", [](TarvexSDK& s) { return QVariant(s.setText(kMissing, "x")); }, true, false},
            {"setTextFontSystem",
             [](TarvexSDK& s) { return QVariant(s.setTextFontSystem(kMissing, fontOf(TextTest::dejaVuFamily(), 9))); },
             true, false},
            {"setTextFontFile",
             [=](TarvexSDK& s) { return QVariant(s.setTextFontFile(kMissing, Kind::Shx, shx, 9)); }, true, false},
            {"setTextPixelSize", [](TarvexSDK& s) { return QVariant(s.setTextPixelSize(kMissing, 9)); }, true, false},
            {"setTextLongSide", [](TarvexSDK& s) { return QVariant(s.setTextLongSide(kMissing, 9.0)); }, true, false},
            {"setTextIsBitmap", [](TarvexSDK& s) { return QVariant(s.setTextIsBitmap(kMissing, true)); }, false, false},
            {"setTextCharSpacing", [](TarvexSDK& s) { return QVariant(s.setTextCharSpacing(kMissing, 1.0)); }, false,
             true},
            {"setTextCharSpacingMode",
             [](TarvexSDK& s) { return QVariant(s.setTextCharSpacingMode(kMissing, Spacing::Bounds)); }, false, true},
            {"setTextLineSpacing", [](TarvexSDK& s) { return QVariant(s.setTextLineSpacing(kMissing, 1.0)); }, false,
             true},
            {"setTextLayoutMode", [](TarvexSDK& s) { return QVariant(s.setTextLayoutMode(kMissing, Layout::Arc)); },
             false, true},
            {"setTextAlign", [](TarvexSDK& s) { return QVariant(s.setTextAlign(kMissing, Align::Left)); }, false, true},
            {"setTextArc", [](TarvexSDK& s) { return QVariant(s.setTextArc(kMissing, 10, 0, 90, false)); }, false, true},
            {"setTextStrictBaseline", [](TarvexSDK& s) { return QVariant(s.setTextStrictBaseline(kMissing, false)); },
             false, true},
            {"setTextPerCharFill", [](TarvexSDK& s) { return QVariant(s.setTextPerCharFill(kMissing, true)); }, false,
             true},
            {"setTextCapHeight",
             [](TarvexSDK& s) { return QVariant(s.setTextCapHeight(kMissing, 5.0, nullptr, nullptr)); }, false, true},
        };
        // Gives two rows for each entry, so the 15 setters make 30 rows.
        for (const Setter& setter : setters) {
            addCase(setter.name, Modes::LocalOnly, {}, setter.op, false, 5, missing, 0, {});
            // For setTextIsBitmap this expects false, code 0 and an empty message. A false result
            // therefore does not always come with an error to read.
            addCase(setter.name, Modes::RemoteOnly, {}, setter.op, setter.remoteResult, setter.remoteError ? 15 : 0,
                    setter.remoteError ? notText : QString(), 0, {});
        }
    }

    void missingId() { runCase(); }

    // ---- getters ------------------------------------------------------------------------

    void getters_data()
    {
        addCaseColumns();
        // Each value set here differs from the default a missing id gives, such as 0.25 against
        // 0.0, so a getter that fell back to its default would show.
        const Prepare shaped = [](MarkDocument& doc) {
            MarkText* t = textIn(doc, kText);
            // The final argument, 17, is the pixel size that textPixelSize must return, and the
            // first is the name expected from textFontFile.
            t->setFontSpec(TextTest::shxFont(QStringLiteral("getter.shx"), {{0x41, QByteArray::fromHex("848000")}}, 8,
                                             2, 17));
            t->setCharSpacing(0.25);
            t->setCharSpacingMode(MarkText::Bounds);
            t->setIsBitmap(true);
            t->setLongSideMM(12.5);
        };
        // Collects eight getters in one list, with the enums cast to int so that they compare as
        // plain numbers.
        const Op all = [](TarvexSDK& s) {
            return QVariant(QVariantList{int(s.textFontKind(kText)), s.textFontFile(kText), s.textPixelSize(kText),
                                         s.textCharSpacing(kText), int(s.textCharSpacingMode(kText)),
                                         s.textIsBitmap(kText), s.textLongSide(kText), s.textContent(kText)});
        };
        addCase("a text's properties", Modes::Both, shaped, all,
                QVariantList{1, "getter.shx", 17, 0.25, 1, true, 12.5, "ABC"}, 0, "", -1, {});
        const Op missing = [](TarvexSDK& s) {
            // Layout(7) is refused for its mode before the id is looked up, which is why the
            // expected message speaks of the mode. The getters that follow must neither clear nor
            // replace that error.
            s.setTextLayoutMode(kMissing, Layout(7)); // an error the getters leave standing
            return QVariant(QVariantList{int(s.textFontKind(kMissing)), s.textFontFile(kMissing),
                                         s.textPixelSize(kMissing), s.textCharSpacing(kMissing),
                                         int(s.textCharSpacingMode(kMissing)), s.textIsBitmap(kMissing),
                                         s.textLongSide(kMissing), s.textContent(kMissing)});
        };
        // These defaults are also values a real text can have, and no new error is set, so a
        // caller cannot recognise a missing id from the getters alone.
        addCase("defaults for a missing id", Modes::Both, {}, missing, QVariantList{0, "", 0, 0.0, 0, false, 0.0, ""},
                4, "mode 必须是 Horizontal(0)/Vertical(1)/Arc(2)", -1, {});
        // Locally only texts answer; the application also gives a barcode's content.
        addCase("content of a barcode", Modes::LocalOnly, {},
                [](TarvexSDK& s) { return QVariant(s.textContent(kCode128)); }, "", 0, "", -1, {});
        // The same call gives an empty string locally and 12345 remotely. Code that must work in
        // both modes cannot rely on it for barcodes.
        addCase("content of a barcode", Modes::RemoteOnly, {},
                [](TarvexSDK& s) { return QVariant(s.textContent(kCode128)); }, "12345", 0, "", -1, {});
    }

    void getters() { runCase(); }

    // ---- remote requests and replies -------------------------------------------------------

    void requestShapes_data()
    {
        // Each shape row holds the call, the method and parameters it must send, the result the
        // peer replies with, and the value the call must then return.
        SdkPeerTest::addShapeColumns();
        const auto row = SdkPeerTest::addShape;
        QFont font(TextTest::dejaVuFamily());
        font.setPixelSize(12);
        font.setBold(true);
        // The expected JSON comes from TarvexSdkJson itself, so the font rows check that the font
        // is sent under the right key, not that the encoding is right.
        const QJsonObject fontJson = TarvexSdkJson::fontToJson(font);

        // The id travels as a string. A JSON number read as a double is exact only up to 2^53,
        // while a quint64 id can be larger.
        row("setText", [](TarvexSDK& s) { return QJsonValue(s.setText(7, "A")); }, "setText",
            {{"id", "7"}, {"text", "A"}}, true, true);
        row("setTextFontSystem", [=](TarvexSDK& s) { return QJsonValue(s.setTextFontSystem(7, font)); },
            "setTextFontSystem", {{"id", "7"}, {"font", fontJson}}, true, true);
        row("setFont sends setTextFontSystem", [=](TarvexSDK& s) { return QJsonValue(s.setFont(7, font)); },
            "setTextFontSystem", {{"id", "7"}, {"font", fontJson}}, true, true);
        // The path goes out as it was given and the kind as its number, 2 for Nuv.
        row("setTextFontFile", [](TarvexSDK& s) { return QJsonValue(s.setTextFontFile(7, Kind::Nuv, "/f.stf", 12)); },
            "setTextFontFile", {{"id", "7"}, {"kind", 2}, {"path", "/f.stf"}, {"pixelSize", 12}}, true, true);
        row("setTextPixelSize", [](TarvexSDK& s) { return QJsonValue(s.setTextPixelSize(7, 20)); }, "setTextPixelSize",
            {{"id", "7"}, {"px", 20}}, true, true);
        // Without a mode argument the key is left out altogether, so the request does not ask for
        // the mode to change. The next row passes Bounds and gains "mode": 1.
        row("setTextCharSpacing", [](TarvexSDK& s) { return QJsonValue(s.setTextCharSpacing(7, 0.5)); },
            "setTextCharSpacing", {{"id", "7"}, {"mm", 0.5}}, true, true);
        row("setTextCharSpacing with mode",
            [](TarvexSDK& s) { return QJsonValue(s.setTextCharSpacing(7, -0.5, Spacing::Bounds)); },
            "setTextCharSpacing", {{"id", "7"}, {"mm", -0.5}, {"mode", 1}}, true, true);
        row("setTextCharSpacingMode", [](TarvexSDK& s) { return QJsonValue(s.setTextCharSpacingMode(7, Spacing::Advance)); },
            "setTextCharSpacingMode", {{"id", "7"}, {"mode", 0}}, true, true);
        // Zero is the lowest line spacing allowed, so it has to be sent, whereas -1 is refused.
        row("setTextLineSpacing", [](TarvexSDK& s) { return QJsonValue(s.setTextLineSpacing(7, 0.0)); },
            "setTextLineSpacing", {{"id", "7"}, {"mm", 0.0}}, true, true);
        row("setTextLayoutMode", [](TarvexSDK& s) { return QJsonValue(s.setTextLayoutMode(7, Layout::Arc)); },
            "setTextLayoutMode", {{"id", "7"}, {"mode", 2}}, true, true);
        row("setTextAlign", [](TarvexSDK& s) { return QJsonValue(s.setTextAlign(7, Align::Center)); }, "setTextAlign",
            {{"id", "7"}, {"align", 1}}, true, true);
        // All five values go in a single request. The base angle may be negative, as it needs only
        // to be finite.
        row("setTextArc", [](TarvexSDK& s) { return QJsonValue(s.setTextArc(7, 40, -10, 200, true)); }, "setTextArc",
            {{"id", "7"}, {"diameter", 40}, {"baseAngle", -10}, {"totalAngle", 200}, {"limitAngle", true}}, true, true);
        row("setTextStrictBaseline", [](TarvexSDK& s) { return QJsonValue(s.setTextStrictBaseline(7, false)); },
            "setTextStrictBaseline", {{"id", "7"}, {"enable", false}}, true, true);
        row("setTextPerCharFill", [](TarvexSDK& s) { return QJsonValue(s.setTextPerCharFill(7, true)); },
            "setTextPerCharFill", {{"id", "7"}, {"enable", true}}, true, true);
        // The peer replies false here, and the setter must return that false. This shows that the
        // result is read from the reply and not taken as true whenever no error came.
        row("setTextIsBitmap", [](TarvexSDK& s) { return QJsonValue(s.setTextIsBitmap(7, true)); }, "setTextIsBitmap",
            {{"id", "7"}, {"enable", true}}, false, false);
        row("setTextLongSide", [](TarvexSDK& s) { return QJsonValue(s.setTextLongSide(7, 3.5)); }, "setTextLongSide",
            {{"id", "7"}, {"mm", 3.5}}, true, true);
        // The reply is an object and not a bool: the call returns true and copies 33 and 7.02 to
        // the out-values. Both start at 0, so a value that was not copied would show.
        row("setTextCapHeight reads the result object",
            [](TarvexSDK& s) {
                int px = 0;
                double cap = 0;
                const bool ok = s.setTextCapHeight(7, 7.0, &px, &cap);
                return QJsonValue(QJsonArray{ok, px, cap});
            },
            "setTextCapHeight", {{"id", "7"}, {"mm", 7.0}}, QJsonObject{{"pixelSize", 33}, {"capHeight", 7.02}},
            QJsonArray{true, 33, 7.02});
        // The kind 7 lies outside the named values and still comes back as 7. A caller that
        // switches on the kind has to expect others.
        row("textFontKind without a range check", [](TarvexSDK& s) { return QJsonValue(int(s.textFontKind(7))); },
            "textFontKind", {{"id", "7"}}, 7, 7);
        row("textFontFile", [](TarvexSDK& s) { return QJsonValue(s.textFontFile(7)); }, "textFontFile", {{"id", "7"}},
            "a.shx", "a.shx");
        row("textPixelSize", [](TarvexSDK& s) { return QJsonValue(s.textPixelSize(7)); }, "textPixelSize",
            {{"id", "7"}}, 21, 21);
        // The spacing has no request of its own. The getter asks for textInfo and picks one field
        // out of the reply.
        row("textCharSpacing reads textInfo", [](TarvexSDK& s) { return QJsonValue(s.textCharSpacing(7)); },
            "textInfo", {{"id", "7"}}, QJsonObject{{"charSpacing", 0.75}}, 0.75);
        row("textCharSpacingMode reads textInfo",
            [](TarvexSDK& s) { return QJsonValue(int(s.textCharSpacingMode(7))); }, "textInfo", {{"id", "7"}},
            QJsonObject{{"charSpacingMode", 1}}, 1);
        // Unlike the font kind, the mode is narrowed: 3 becomes 0, so a caller sees only Advance
        // or Bounds.
        row("textCharSpacingMode other than 1 is Advance",
            [](TarvexSDK& s) { return QJsonValue(int(s.textCharSpacingMode(7))); }, "textInfo", {{"id", "7"}},
            QJsonObject{{"charSpacingMode", 3}}, 0);
        row("textIsBitmap", [](TarvexSDK& s) { return QJsonValue(s.textIsBitmap(7)); }, "textIsBitmap", {{"id", "7"}},
            true, true);
        row("textLongSide", [](TarvexSDK& s) { return QJsonValue(s.textLongSide(7)); }, "textLongSide", {{"id", "7"}},
            4.5, 4.5);
        row("textContent", [](TarvexSDK& s) { return QJsonValue(s.textContent(7)); }, "textContent", {{"id", "7"}},
            "abc", "abc");
    }

    void requestShapes() { SdkPeerTest::runShape(); }

    // In remote mode the SDK checks arguments before it sends anything, with the same messages as
    // in local mode. These rows keep the checks from being left to the application.
    void refusedChecksSendNothing_data()
    {
        SdkPeerTest::addRefusedColumns();
        const auto row = SdkPeerTest::addRefused;
        row("layout mode -1", [](TarvexSDK& s) { return s.setTextLayoutMode(1, Layout(-1)); },
            "mode 必须是 Horizontal(0)/Vertical(1)/Arc(2)");
        row("font file System", [](TarvexSDK& s) { return s.setTextFontFile(1, Kind::System, "/a.shx", 9); },
            "System 字体请用 setTextFontSystem");
        row("font file empty path", [](TarvexSDK& s) { return s.setTextFontFile(1, Kind::Shx, "", 9); },
            "filePath 不能为空");
        row("font file pixel size 0", [](TarvexSDK& s) { return s.setTextFontFile(1, Kind::Shx, "/a.shx", 0); },
            "pixelSize 必须为正数");
        row("pixel size 0", [](TarvexSDK& s) { return s.setTextPixelSize(1, 0); }, "pixelSize 必须为正数");
        // Infinity complements the NaN of the setter rows: a test of mm != mm would catch NaN but
        // let infinity through.
        row("spacing infinite",
            [](TarvexSDK& s) { return s.setTextCharSpacing(1, std::numeric_limits<double>::infinity()); },
            "mm 必须是有限数值");
        // The spacing of 0.1 is valid, so the mode alone must stop the request.
        row("spacing mode 2", [](TarvexSDK& s) { return s.setTextCharSpacing(1, 0.1, Spacing(2)); },
            "mode 必须是 Advance(0) 或 Bounds(1)");
        row("line spacing -1", [](TarvexSDK& s) { return s.setTextLineSpacing(1, -1); }, "mm 必须是 >= 0 的有限数值");
        row("align -1", [](TarvexSDK& s) { return s.setTextAlign(1, Align(-1)); },
            "align 必须是 Left(0)/Center(1)/Right(2)");
        row("arc diameter -1", [](TarvexSDK& s) { return s.setTextArc(1, -1, 0, 90, false); },
            "diameter 必须是 > 0 的有限数值");
        // mm <= 0 is false for NaN, so a range test alone would send it. Null out-pointers must
        // not matter when the call is refused.
        row("cap height NaN", [](TarvexSDK& s) { return s.setTextCapHeight(1, kNaN, nullptr, nullptr); },
            "mm 必须是 > 0 的有限数值");
        row("long side 0", [](TarvexSDK& s) { return s.setTextLongSide(1, 0); }, "mm 必须是 > 0 的有限数值");
        // Builds a string one character over the limit, 4097 by the number in the message, which
        // must be turned away before it is sent.
        row("text too long",
            [](TarvexSDK& s) { return s.setText(1, QString(MarkText::kMaxTextLength + 1, QLatin1Char('A'))); },
            "text too long (max 4096 characters)");
    }

    void refusedChecksSendNothing() { SdkPeerTest::runRefused(); }

    void errorReplyIsRecordedWithItsCode()
    {
        // Answers each request with the same error. The id is copied from the request so that the
        // SDK can match the reply to its call.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::line({{"id", request.value("id")}, {"error", "busy"}, {"errorCode", 7}})};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // A spy counts only what is emitted after it is created, so it has to come before the
        // first call.
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        int px = -1;
        QVERIFY(!sdk.setTextCapHeight(1, 5.0, &px, nullptr));
        // An error reply must leave the out-value as it was, like a refused argument.
        QCOMPARE(px, -1);
        // The code from the reply is taken over as its number, 7, and compared as an int, without
        // needing a named ErrorCode.
        QCOMPARE(int(sdk.lastErrorCode()), 7);
        QCOMPARE(sdk.lastError(), QString("busy"));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!sdk.setTextAlign(1, Align::Left));
        // The second failure carries the same code and text, and the signal still fires again: it
        // is sent per failed call and not per change of the error.
        QCOMPARE(errors.count(), 2);
    }

    // setText is the exception to the test above: the same error reply makes it return false, but
    // it is neither recorded nor signalled.
    void setTextErrorReplyLeavesTheLastError()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::line({{"id", request.value("id")}, {"error", "busy"}, {"errorCode", 7}})};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Plants a known error without any traffic, since Align(5) is refused inside the SDK. The
        // spy is created after it, so that this refusal cannot add to its count.
        QVERIFY(!sdk.setTextAlign(1, Align(5)));
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        QVERIFY(!sdk.setText(1, "x"));
        // The code and message are still those of the align call, which shows that "busy" was
        // dropped and that setText did not clear the older error either.
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::InvalidArgument);
        QCOMPARE(sdk.lastError(), QString("align 必须是 Left(0)/Center(1)/Right(2)"));
        QCOMPARE(errors.count(), 0);
        // The single request is that of setText. It proves that the text was really sent and that
        // the refused alignment was not.
        QCOMPARE(peer.requests().size(), 1);
    }

private:
    // Shared by initTestCase, which writes the file, and the data functions, which put its path
    // into rows, so that both name the same file.
    QString shxPath() const { return m_dir.filePath(QStringLiteral("sdk.shx")); }
    QString stfPath() const { return m_dir.filePath(QStringLiteral("sdk.stf")); }

    // Lives as long as the test object and deletes the folder with its contents when destroyed, so
    // rows may use the paths until the end of the run.
    QTemporaryDir m_dir;
};

// This macro creates the application object that QFont and the font database need before any test
// runs. The moc file is included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TstTarvexSdkText)
#include "tst_tarvexsdktext.moc"
