/*
 * Checks how TarvexSDK reads the record of a text object and how it measures a text that need not
 * be in any document. Table rows run one call through a Rig, in local and in remote mode, and
 * compare the answer with a MarkText that the test holds or lays out itself. Where the traffic
 * matters, a ScriptedRpcPeer answers from a lambda and the requests it recorded are compared
 * afterwards. Failure cases put a marker value into the out struct before the call, so that a
 * partly written answer would show. Font files are written to one temporary directory shared by
 * the whole run.
 */
#include "commands/commandexecutor.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "objects/texttesthelpers.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkbothmodes.h"
#include "sdk/sdkpropertyfixture.h"
#include "sdk/tarvexsdkjson.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QUndoStack>
#include <cmath>
#include <limits>

using SdkModes::Mode;
using SdkModes::Rig;
using Code = TarvexSDK::ErrorCode;
using Request = TarvexSDK::TextMeasureRequest;
using Kind = TarvexSDK::TextFontKind;

// Lets a request travel through a QVariant, which addColumn and QFETCH need. The macro has to
// stand at global scope and before the first use as a column type, hence its place above the
// unnamed namespace.
Q_DECLARE_METATYPE(TarvexSDK::TextMeasureRequest)

namespace {

// The modes the tables run in.
const QList<Mode> kModes{Mode::Local, Mode::Remote};

Request request(const QString& text, const QFont& font)
{
    // Whatever the caller does not set stays at the SDK's defaults. The tables rely on this: a
    // line spacing that is left alone counts as not given.
    Request r;
    r.text = text;
    r.font = font;
    return r;
}

Request libraryRequest(const QString& text, Kind kind, const QString& file, int px)
{
    // The family stays empty because a library font is named by its file; of the QFont only the
    // pixel size counts. measureRequestShapes accordingly expects the sent font object to hold
    // pixelSize and nothing else.
    Request r = request(text, SdkPropertyTest::fontOf(QString(), px));
    r.fontKind = kind;
    r.fontFile = file;
    return r;
}

// Where the test's font files wait before the library copies them in.
QString fontSourceDir()
{
    // Static, so the directory lives until the process ends: the _data functions write the files,
    // and the test functions read them later. Since it is shared, each file needs a name of its
    // own.
    static QTemporaryDir dir;
    return dir.path();
}

// An SHX shape font of one box glyph "A" outside the library; its path.
QString shxSource(const QString& name)
{
    const QString path = fontSourceDir() + QLatin1Char('/') + name;
    // 0x41 is the character code of "A", the one glyph given here, so texts for this font should
    // use that letter alone, as "AAA" does in measure.
    ShxBuilder::writeFile(path, ShxBuilder::shapeFile({{0x41, QByteArray::fromHex("848000")}},
                                                      ShxBuilder::shapeDescription(8, 2)));
    return path;
}

// A stroke font of two box glyphs outside the library; its path.
QString stfSource(const QString& name)
{
    const QString path = fontSourceDir() + QLatin1Char('/') + name;
    QFile file(path);
    // A failed open is not reported here; the path is returned all the same and the measuring row
    // fails later. The QFile closes on return, which flushes the data before anyone reads the
    // file.
    if (file.open(QIODevice::WriteOnly))
        file.write(TextTest::stf({TextTest::box(QLatin1Char('A'), 0.6), TextTest::box(QLatin1Char('B'), 0.8)}));
    return path;
}

// The text the request describes, laid out here as a fresh text would be.
std::unique_ptr<MarkText> laidOut(const Request& r)
{
    // A system font is taken over whole. For a library font the spec gets the bare file name,
    // while the request carries the full path; measure builds this text after the SDK has been
    // handed that path.
    FontSpec spec;
    if (r.fontKind == Kind::System)
        spec = FontSpec::makeSystem(r.font);
    else
        spec = TextTest::librarySpec(r.fontKind == Kind::Shx ? FontSpec::kShx : FontSpec::kNuv,
                                     QFileInfo(r.fontFile).fileName(), r.font.pixelSize());
    auto text = std::make_unique<MarkText>();
    text->setFontSpec(spec);
    text->setText(r.text);
    text->setCharSpacing(r.charSpacing);
    // The SDK enums are carried over by number here and below, so their enumerators must keep the
    // same values as those of MarkText. For alignment the number 2 is Right, as textInfoOfAText
    // shows.
    text->setCharSpacingMode(MarkText::CharSpacingMode(int(r.charSpacingMode)));
    // A negative line spacing means "not given" and leaves the default of MarkText in place, which
    // the measure table reports as 2.0. Zero is a real value and is set.
    if (r.lineSpacing >= 0)
        text->setLineSpacing(r.lineSpacing);
    text->setLayoutMode(MarkText::LayoutMode(int(r.layoutMode)));
    text->setTextAlign(int(r.textAlign));
    // The rows of measure leave strictBaselineAlign, perCharFill and arcLimitAngle alone, and this
    // copy passes over them; a row that sets one of them needs it set here too.
    text->setArcDiameter(r.arcDiameter);
    text->setArcBaseAngle(r.arcBaseAngle);
    text->setArcTotalAngle(r.arcTotalAngle);
    return text;
}

// The tolerance is relative to b, the expected value, but never below 1e-6: for b = 0.5 it is
// 0.000001, for b = 1000 it is 0.001. A NaN on either side compares as false, so it fails the
// check.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

// Each component is judged on its own scale, so a large width does not loosen the check of a small
// x.
bool nearRect(const QRectF& a, const QRectF& b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

} // namespace

// Text information and measuring in both modes: the same cases against a
// local SDK and against a window's RPC port, the application's own answers
// as rows of their own; the refusals and the request shapes against a
// scripted peer, which shows what is sent and that a refusal sends nothing.
class TstTarvexSdkTextInfo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tables and gives up on the whole class if it fails. The
    // settings come first, before any Rig exists. Both families must be installed, since Qt would
    // otherwise substitute another font without saying so and the metrics would prove nothing.
    void initTestCase()
    {
        SdkModeRig::prepareSettings();
        QVERIFY(!TextTest::dejaVuFamily().isEmpty());
        QVERIFY(!SdkPropertyTest::liberationFamily().isEmpty());
    }

    // ---- textInfo -----------------------------------------------------------------

    void textInfoOfAText_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("arc");
        // Two rows per mode, four runs in all. The order of the streamed values has to follow the
        // order of the addColumn calls.
        for (Mode mode : kModes) {
            const char* m = SdkModes::modeName(mode);
            QTest::addRow("%s: DejaVu horizontal", m) << mode << TextTest::dejaVuFamily() << false;
            QTest::addRow("%s: Liberation on an arc", m) << mode << SdkPropertyTest::liberationFamily() << true;
        }
    }

    void textInfoOfAText()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, family);
        QFETCH(bool, arc);
        Rig rig(mode);
        QVERIFY(rig.ready());
        auto owned = std::make_unique<MarkText>();
        // Ownership moves to the document in addObject below; this plain pointer stays usable for
        // the expected values as long as the rig's document keeps the object.
        MarkText* text = owned.get();
        QFont font = SdkPropertyTest::fontOf(family, 24);
        font.setBold(true);
        text->setFontSpec(FontSpec::makeSystem(font));
        text->setText(QStringLiteral("Lot 42"));
        text->setName(QStringLiteral("label"));
        // The numbers differ from each other, so that two swapped fields would show: 60, 45 and
        // 120 for the arc, 1.25 and 3.0 for the spacings. The arc values are set in the horizontal
        // row as well, because the record has to report them whatever the layout mode is.
        text->setCharSpacing(1.25);
        text->setCharSpacingMode(MarkText::Bounds);
        text->setLineSpacing(3.0);
        text->setStrictBaselineAlign(false);
        text->setPerCharFill(true);
        text->setTextAlign(2);
        text->setArcDiameter(60.0);
        text->setArcBaseAngle(45.0);
        text->setArcTotalAngle(120.0);
        text->setArcLimitAngle(true);
        if (arc)
            text->setLayoutMode(MarkText::Arc);
        // Moves the text off the origin, so that world and local bounds differ. The last check of
        // this test depends on it.
        text->setPosition(QPointF(12.5, -4.0));
        const quint64 id = rig.document().addObject(std::move(owned));
        QSignalSpy errors(&rig.sdk(), &TarvexSDK::errorOccurred);

        TarvexSDK::TextInfo info;
        QVERIFY(rig.run([&](TarvexSDK& sdk) { return sdk.textInfo(id, &info); }));
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(info.id, id);
        QCOMPARE(info.name, QString("label"));
        QCOMPARE(info.text, QString("Lot 42"));
        QCOMPARE(info.fontKind, Kind::System);
        QCOMPARE(info.family, family);
        QCOMPARE(info.pixelSize, 24);
        QVERIFY(info.bold);
        QVERIFY(!info.italic);
        QVERIFY(TextTest::sameCapHeight(info.capHeight, TextTest::markedCapHeight(text->fontSpec().font)));
        // A plain range for a 24 pixel font. Without it, a cap height of 0 on both sides would
        // satisfy the comparison above.
        QVERIFY(info.capHeight > 10 && info.capHeight < 24);
        QCOMPARE(info.charSpacing, 1.25);
        QCOMPARE(info.charSpacingMode, TarvexSDK::CharSpacingMode::Bounds);
        QCOMPARE(info.lineSpacing, 3.0);
        QCOMPARE(info.layoutMode, arc ? TarvexSDK::TextLayoutMode::Arc : TarvexSDK::TextLayoutMode::Horizontal);
        QCOMPARE(info.textAlign, TarvexSDK::TextAlign::Right);
        QVERIFY(!info.strictBaselineAlign);
        QVERIFY(info.perCharFill);
        QCOMPARE(info.arcDiameter, 60.0);
        QCOMPARE(info.arcBaseAngle, 45.0);
        QCOMPARE(info.arcTotalAngle, 120.0);
        QVERIFY(info.arcLimitAngle);
        QCOMPARE(info.charAngleAspect, 1.0);
        QCOMPARE(info.longSide, text->longSideMM());
        QVERIFY(!info.hasFallbackPath && !info.fallbackActive && !info.fallbackInUse);
        QVERIFY(!info.bounds.isEmpty());
        QVERIFY(nearRect(info.bounds, text->localBounds()));
        QVERIFY(nearRect(info.worldBounds, text->worldBounds()));
        // Makes sure the two rectangles were not filled from the same source; with the text at the
        // origin they could agree by chance.
        QVERIFY(!nearRect(info.worldBounds, info.bounds));
    }

    void textInfoRefusals_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("target"); // "barcode", "missing"
        // An int and not the enum, because the remote code is a number that comes from the
        // application.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // %1: the id
        // Both targets give the same refusal within a mode, but the modes differ: the local SDK
        // reports 5 with its own wording, the remote one 15 with the application's. For the
        // missing object the remote message becomes "Object is not a text: 4711".
        for (const char* target : {"barcode", "missing"}) {
            QTest::addRow("local: %s", target) << Mode::Local << target << 5 << "对象不是文字：id=%1";
            QTest::addRow("remote: %s", target) << Mode::Remote << target << 15 << "Object is not a text: %1";
        }
    }

    void textInfoRefusals()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, message);
        Rig rig(mode);
        QVERIFY(rig.ready());
        // No object is added in the "missing" case, so this id refers to nothing. The barcode case
        // replaces it with the id of a real object that also carries a text, yet is of the wrong
        // kind.
        quint64 id = 4711;
        if (target == "barcode") {
            auto barcode = std::make_unique<MarkBarcode>();
            barcode->setText(QStringLiteral("123"));
            id = rig.document().addObject(std::move(barcode));
        }
        QSignalSpy errors(&rig.sdk(), &TarvexSDK::errorOccurred);
        TarvexSDK::TextInfo info;
        info.name = QStringLiteral("untouched");
        QVERIFY(!rig.run([&](TarvexSDK& sdk) { return sdk.textInfo(id, &info); }));
        QCOMPARE(int(rig.sdk().lastErrorCode()), code);
        QCOMPARE(rig.sdk().lastError(), message.arg(id));
        QCOMPARE(info.name, QString("untouched"));
        QCOMPARE(errors.count(), 0);
    }

    void textInfoWithoutOutSendsNothing()
    {
        // The peer would answer with success, so a request that slipped out would not fail by
        // itself; it would be found in received() at the end.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, QJsonObject())};
        });
        TarvexSDK remote("127.0.0.1", peer.port());
        TarvexSDK local;
        for (TarvexSDK* sdk : {&remote, &local}) {
            QSignalSpy errors(sdk, &TarvexSDK::errorOccurred);
            QVERIFY(!sdk->textInfo(1, nullptr));
            QCOMPARE(sdk->lastErrorCode(), Code::InvalidArgument);
            QCOMPARE(sdk->lastError(), QString("out 不能为空"));
            QCOMPARE(errors.count(), 0);
        }
        QVERIFY(peer.received().isEmpty());
    }

    void textInfoReadsTheApplicationsRecord()
    {
        // The id is a string because JSON numbers are commonly read as doubles, which cannot hold
        // every 64-bit integer exactly. The enums travel as numbers: fontKind 2 is read as Nuv,
        // charSpacingMode 1 as Bounds, layoutMode 1 as Vertical.
        const QJsonObject record{{"id", "12"},          {"name", "n"},           {"text", "t"},
                                 {"fontKind", 2},       {"family", "F"},         {"pixelSize", 30},
                                 {"capHeight", 21.5},   {"bold", true},          {"charSpacingMode", 1},
                                 {"layoutMode", 1},     {"textAlign", 0},        {"strictBaselineAlign", false},
                                 {"lineSpacing", 4},    {"isBitmap", true},      {"fallbackInUse", true},
                                 {"bounds", QJsonObject{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}};
        ScriptedRpcPeer peer([record](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, record)};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        TarvexSDK::TextInfo info;
        QVERIFY(sdk.textInfo(12, &info));
        // Compares the whole params object, so an additional key would fail as well as a wrong id.
        QCOMPARE(peer.requests().first().value("params").toObject(), (QJsonObject{{"id", "12"}}));
        QCOMPARE(info.id, quint64(12));
        QCOMPARE(info.fontKind, Kind::Nuv);
        QCOMPARE(info.pixelSize, 30);
        QCOMPARE(info.capHeight, 21.5);
        QVERIFY(info.bold && info.isBitmap && info.fallbackInUse && !info.strictBaselineAlign);
        QCOMPARE(info.charSpacingMode, TarvexSDK::CharSpacingMode::Bounds);
        QCOMPARE(info.layoutMode, TarvexSDK::TextLayoutMode::Vertical);
        QCOMPARE(info.bounds, QRectF(1, 2, 3, 4));
        // Keys left out keep the record's defaults.
        QCOMPARE(info.charAngleAspect, 1.0);
        QCOMPARE(info.arcDiameter, 10.0);
        QCOMPARE(info.longSide, 20.0);
        QVERIFY(info.worldBounds.isNull());
    }

    // ---- measureText: refusals ------------------------------------------------------

    void measureRefusals_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("message");
        const QFont dejaVu = TextTest::dejaVu(20);
        // A QFont sized in points reports -1 as its pixel size, which is how this row fails the
        // check for a size above 0.
        QFont points(TextTest::dejaVuFamily());
        points.setPointSize(12);
        QTest::newRow("size in points") << request("A", points) << "font.pixelSize 必须 > 0";
        Request r = request("A", dejaVu);
        // The arc diameter is checked in every layout mode, even where no arc is drawn. Streaming
        // a row stores a copy of r, so changing r afterwards leaves the earlier rows as they were.
        r.arcDiameter = 0;
        QTest::newRow("horizontal with arc diameter 0") << r << "arcDiameter 必须 > 0";
        r.arcDiameter = -3;
        r.layoutMode = TarvexSDK::TextLayoutMode::Vertical;
        QTest::newRow("vertical with a negative arc diameter") << r << "arcDiameter 必须 > 0";
        // A file name of nothing but spaces counts as no file at all.
        QTest::newRow("SHX with a blank file") << libraryRequest("A", Kind::Shx, "   ", 20)
                                               << "SHX/NUV 字体必须提供 fontFile";
        QTest::newRow("stroke font without a file") << libraryRequest("A", Kind::Nuv, "", 20)
                                                    << "SHX/NUV 字体必须提供 fontFile";
        // Starts from a fresh request, as the next rows do, so that each row has exactly one thing
        // wrong and its message is unambiguous.
        r = request("A", dejaVu);
        r.charSpacing = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("spacing not a number") << r << "排版参数必须是有限数值";
        r = request("A", dejaVu);
        r.arcTotalAngle = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite arc angle") << r << "排版参数必须是有限数值";
        r = request("A", dejaVu);
        // Line spacing has a message of its own. The infinity is positive here, so it cannot be
        // taken for the negative "not given".
        r.lineSpacing = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite line spacing") << r << "lineSpacing 必须是有限数值";
        // One character over the limit. The expected message spells out 4096, so a change of
        // kMaxTextLength has to be made in that text too.
        QTest::newRow("text longer than a text keeps")
            << request(QString(MarkText::kMaxTextLength + 1, QLatin1Char('A')), dejaVu)
            << "text too long (max 4096 characters)";
    }

    // Refused alike in both modes, and nothing reaches the application.
    void measureRefusals()
    {
        QFETCH(Request, request);
        QFETCH(QString, message);
        ScriptedRpcPeer peer([](const QJsonObject& r, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(r, QJsonObject())};
        });
        TarvexSDK remote("127.0.0.1", peer.port());
        TarvexSDK local;
        for (TarvexSDK* sdk : {&local, &remote}) {
            QSignalSpy errors(sdk, &TarvexSDK::errorOccurred);
            TarvexSDK::TextMetrics metrics;
            // A marker: 77 must still be there after the refusal, which shows that the out struct
            // is left alone.
            metrics.pixelSize = 77;
            QVERIFY(!sdk->measureText(request, &metrics));
            QCOMPARE(sdk->lastErrorCode(), Code::InvalidArgument);
            QCOMPARE(sdk->lastError(), message);
            QCOMPARE(metrics.pixelSize, 77);
            QCOMPARE(errors.count(), 0);
            // With both a bad request and no out pointer, the missing pointer is what gets
            // reported, not the message of the row.
            QVERIFY(!sdk->measureText(request, nullptr));
            QCOMPARE(sdk->lastError(), QString("out 不能为空"));
        }
        QVERIFY(peer.received().isEmpty());
    }

    // ---- measureText: results ---------------------------------------------------------

    void measure_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Request>("request");
        // A column of its own because the answer holds the spacing really used: a request without
        // one reports 2.0, while 3.5 and 0 come back as given.
        QTest::addColumn<double>("lineSpacing"); // reported
        for (Mode mode : kModes) {
            const char* m = SdkModes::modeName(mode);
            // A QString, so that the file names below can be joined with +. It gives each mode its
            // own font files in the shared directory.
            const QString tag = SdkModes::modeName(mode);
            // Two lines of text, since line spacing has no effect on the bounds of a single one.
            QTest::addRow("%s: DejaVu, line spacing not given", m)
                << mode << request("Hello\nWorld", TextTest::dejaVu(20)) << 2.0;
            Request r = request("AB\nBA", SdkPropertyTest::fontOf(SdkPropertyTest::liberationFamily(), 16));
            r.lineSpacing = 3.5;
            r.charSpacing = 1.5;
            r.charSpacingMode = TarvexSDK::CharSpacingMode::Bounds;
            r.textAlign = TarvexSDK::TextAlign::Right;
            QTest::addRow("%s: Liberation, spacings and alignment", m) << mode << r << 3.5;
            // Assigning a new request drops the spacings and the alignment of the previous row.
            r = request("Arc text", TextTest::dejaVu(10));
            r.layoutMode = TarvexSDK::TextLayoutMode::Arc;
            r.arcDiameter = 50;
            r.arcTotalAngle = 180;
            QTest::addRow("%s: on an arc", m) << mode << r << 2.0;
            r = request("V1", TextTest::dejaVu(12));
            r.layoutMode = TarvexSDK::TextLayoutMode::Vertical;
            // Zero must be taken as given and not replaced by the default, hence the expected 0.0.
            r.lineSpacing = 0;
            QTest::addRow("%s: vertical, line spacing 0", m) << mode << r << 0.0;
            QTest::addRow("%s: SHX file", m)
                << mode << libraryRequest("AAA", Kind::Shx, shxSource("measure-" + tag + ".shx"), 18) << 2.0;
            QTest::addRow("%s: stroke font file", m)
                << mode << libraryRequest("ABBA", Kind::Nuv, stfSource("measure-" + tag + ".stf"), 25) << 2.0;
        }
    }

    void measure()
    {
        QFETCH(Mode, mode);
        QFETCH(Request, request);
        QFETCH(double, lineSpacing);
        Rig rig(mode);
        QVERIFY(rig.ready());
        MarkDocument& doc = rig.document();
        // An object is added through the executor, so that the document and the undo stack both
        // have something that measuring could disturb.
        auto present = std::make_unique<MarkText>();
        present->setText(QStringLiteral("kept"));
        const quint64 kept = doc.executor()->addObject(std::move(present), QStringLiteral("add"));
        QVERIFY(kept != 0);
        // Marks the present step as the saved state. The counts and the modified flag are recorded
        // after it and serve as the baseline for the checks at the end.
        doc.executor()->undoStack()->setClean();
        const int objects = int(doc.objects().size());
        const int steps = doc.executor()->undoStack()->count();
        const bool modified = doc.isModified();
        // The spies are created after the setup, so the object added above is not counted.
        QSignalSpy added(&doc, &MarkDocument::objectAdded);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);

        TarvexSDK::TextMetrics metrics;
        QVERIFY(rig.run([&](TarvexSDK& sdk) { return sdk.measureText(request, &metrics); }));
        QCOMPARE(rig.sdk().lastErrorCode(), Code::None);

        const std::unique_ptr<MarkText> expected = laidOut(request);
        const QRectF bounds = expected->localPath().boundingRect();
        // An empty expected box would make the comparison below meaningless, as an empty answer
        // would then pass.
        QVERIFY(!bounds.isEmpty());
        // On failure the message shows the rectangle that came back, as "x,y widthxheight".
        QVERIFY2(nearRect(metrics.bounds, bounds), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(metrics.bounds.x())
                                                                  .arg(metrics.bounds.y())
                                                                  .arg(metrics.bounds.width())
                                                                  .arg(metrics.bounds.height())));
        QVERIFY(near(metrics.width, bounds.width()));
        QVERIFY(near(metrics.height, bounds.height()));
        QCOMPARE(metrics.fontKind, request.fontKind);
        QCOMPARE(metrics.pixelSize, request.font.pixelSize());
        QVERIFY(TextTest::sameCapHeight(metrics.capHeight, TextTest::markedCapHeight(expected->fontSpec().font)));
        // Compared with the column and not with the request, which may hold the negative "not
        // given". The values below must come back just as they were requested.
        QCOMPARE(metrics.lineSpacing, lineSpacing);
        QCOMPARE(metrics.charSpacing, request.charSpacing);
        QCOMPARE(metrics.charSpacingMode, request.charSpacingMode);
        QCOMPARE(metrics.layoutMode, request.layoutMode);
        QCOMPARE(metrics.textAlign, request.textAlign);

        // Measuring leaves the document as it was.
        QCOMPARE(int(doc.objects().size()), objects);
        QCOMPARE(doc.executor()->undoStack()->count(), steps);
        QCOMPARE(doc.isModified(), modified);
        QCOMPARE(added.count(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void measureWithAMissingFontFile_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("code");
        // Only the code depends on the mode; the message, checked below with the path filled in,
        // is the same in both.
        QTest::newRow("local") << Mode::Local << 6;
        QTest::newRow("remote") << Mode::Remote << 9; // the application's "unusable font file"
    }

    void measureWithAMissingFontFile()
    {
        QFETCH(Mode, mode);
        QFETCH(int, code);
        Rig rig(mode);
        QVERIFY(rig.ready());
        // The directory exists but no helper writes a file of this name, so the refusal is about
        // the file alone.
        const QString path = fontSourceDir() + QStringLiteral("/absent.shx");
        TarvexSDK::TextMetrics metrics;
        metrics.width = 5;
        QVERIFY(!rig.run([&](TarvexSDK& sdk) {
            return sdk.measureText(libraryRequest("A", Kind::Shx, path, 10), &metrics);
        }));
        QCOMPARE(int(rig.sdk().lastErrorCode()), code);
        QCOMPARE(rig.sdk().lastError(), QStringLiteral("字库文件不存在：%1").arg(path));
        QCOMPARE(metrics.width, 5.0);
    }

    // A remote SDK that found no application has no document: measuring
    // still works, reading a text does not.
    void measureWithoutADocument()
    {
        TarvexSDK sdk("127.0.0.1", ScriptedRpcPeer::closedPort());
        TarvexSDK::TextMetrics metrics;
        // Needs only the request and the font engine of this process, so it succeeds although
        // nothing listens on the port.
        QVERIFY(sdk.measureText(request("A", TextTest::dejaVu(20)), &metrics));
        QVERIFY(metrics.width > 0);
        TarvexSDK::TextInfo info;
        QVERIFY(!sdk.textInfo(1, &info));
        QCOMPARE(sdk.lastErrorCode(), Code::Internal);
        QCOMPARE(sdk.lastError(), QString("document 为空"));
    }

    // ---- measureText: what is sent and read ------------------------------------------

    void measureRequestShapes_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QJsonObject>("params");
        // The JSON form of the values that withLayout sets on the request; the two have to be
        // changed together. Bounds is sent as 1, Arc as 2 and Left as 0.
        const QJsonObject layout{{"charSpacing", 0.5},        {"charSpacingMode", 1},    {"layoutMode", 2},
                                 {"textAlign", 0},            {"strictBaselineAlign", false},
                                 {"perCharFill", true},       {"arcDiameter", 40},       {"arcBaseAngle", 10},
                                 {"arcTotalAngle", 200},      {"arcLimitAngle", true}};
        auto withLayout = [](Request r) {
            r.charSpacing = 0.5;
            r.charSpacingMode = TarvexSDK::CharSpacingMode::Bounds;
            r.layoutMode = TarvexSDK::TextLayoutMode::Arc;
            r.textAlign = TarvexSDK::TextAlign::Left;
            r.strictBaselineAlign = false;
            r.perCharFill = true;
            r.arcDiameter = 40;
            r.arcBaseAngle = 10;
            r.arcTotalAngle = 200;
            r.arcLimitAngle = true;
            return r;
        };
        // Takes its argument by value and adds the layout keys to that copy. A key present in both
        // would end up with the value from layout.
        auto merged = [&](QJsonObject extra) {
            for (auto it = layout.begin(); it != layout.end(); ++it)
                extra.insert(it.key(), it.value());
            return extra;
        };
        QFont font = SdkPropertyTest::fontOf(SdkPropertyTest::liberationFamily(), 14);
        font.setItalic(true);
        QTest::newRow("system font: neither file key, no line spacing")
            << withLayout(request("x", font))
            << merged({{"text", "x"}, {"font", TarvexSdkJson::fontToJson(font)}});
        // The spaces around the path must arrive unchanged: the blank check seen in
        // measureRefusals may not trim what is sent. A line spacing of 0 is sent too, whereas the
        // row above, which gives none, expects no such key.
        Request r = withLayout(libraryRequest("y", Kind::Shx, " /fonts/a.shx ", 22));
        r.lineSpacing = 0;
        QTest::newRow("SHX: isShx and the path as given")
            << r
            << merged({{"text", "y"}, {"font", QJsonObject{{"pixelSize", 22}}}, {"isShx", true},
                       {"shxPath", " /fonts/a.shx "}, {"lineSpacing", 0}});
        r = withLayout(libraryRequest("z", Kind::Nuv, "/fonts/b.stf", 9));
        r.lineSpacing = 1.5;
        QTest::newRow("stroke font: isNuv")
            << r
            << merged({{"text", "z"}, {"font", QJsonObject{{"pixelSize", 9}}}, {"isNuv", true},
                       {"nuvPath", "/fonts/b.stf"}, {"lineSpacing", 1.5}});
    }

    void measureRequestShapes()
    {
        QFETCH(Request, request);
        QFETCH(QJsonObject, params);
        // The same reply serves every row and disagrees with the requests on purpose. A row that
        // asks for a system font on an arc still has to report Shx and Horizontal, which shows
        // that the metrics are read from the answer and not copied from the request.
        ScriptedRpcPeer peer([](const QJsonObject& r, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(
                r, QJsonObject{{"fontKind", 1},
                               {"pixelSize", 22},
                               {"capHeight", 15.5},
                               {"width", 30},
                               {"height", 20},
                               {"bounds", QJsonObject{{"x", -15}, {"y", -10}, {"w", 30}, {"h", 20}}},
                               {"lineSpacing", 2}})};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        TarvexSDK::TextMetrics metrics;
        QVERIFY(sdk.measureText(request, &metrics));
        const QList<QJsonObject> requests = peer.requests();
        // Exactly one, so neither creating the SDK nor measuring may send a further request.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("method").toString(), QString("measureText"));
        QCOMPARE(requests.first().value("params").toObject(), params);
        QCOMPARE(metrics.fontKind, Kind::Shx);
        QCOMPARE(metrics.capHeight, 15.5);
        QCOMPARE(metrics.bounds, QRectF(-15, -10, 30, 20));
        QCOMPARE(metrics.width, 30.0);
        QCOMPARE(metrics.lineSpacing, 2.0);
        QCOMPARE(metrics.charSpacing, 0.0); // left out: 0
        QCOMPARE(metrics.layoutMode, TarvexSDK::TextLayoutMode::Horizontal);
    }

    void remoteErrorsAreStoredWithoutSignal_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("the application's refusal")
            << QJsonObject{{"error", "Object is not a text: 3"}, {"errorCode", 15}} << 15 << "Object is not a text: 3";
        // A reply without a code still fails the call and stores its message, with code 0. Callers
        // therefore have to go by the returned false and not by the code.
        QTest::newRow("no code") << QJsonObject{{"error", "x"}} << 0 << "x";
    }

    void remoteErrorsAreStoredWithoutSignal()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        ScriptedRpcPeer peer([reply](const QJsonObject& r, int) { return ScriptedRpcPeer::replyFor(r, reply); });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        TarvexSDK::TextInfo info;
        info.pixelSize = 3;
        QVERIFY(!sdk.textInfo(3, &info));
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), message);
        QCOMPARE(info.pixelSize, 3);
        // The second call gets the same reply, so leftovers of the first would satisfy its checks.
        // Clearing makes sure that measureText stores the error itself.
        sdk.clearError();
        TarvexSDK::TextMetrics metrics;
        metrics.pixelSize = 3;
        QVERIFY(!sdk.measureText(request("A", TextTest::dejaVu(20)), &metrics));
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), message);
        QCOMPARE(metrics.pixelSize, 3);
        // One spy covers both calls.
        QCOMPARE(errors.count(), 0);
    }
};

QTEST_MAIN(TstTarvexSdkTextInfo)
#include "tst_tarvexsdktextinfo.moc"
