/*
 * Sends RPC requests for text layout through a TextRig and checks the reply, the text in the
 * document and the undo stack together. A test usually builds a new rig, adds a text, asks a
 * method by name with JSON parameters in which @id stands for the text, and then reads the state
 * back through textInfo or the object itself. Refused calls must leave the state and the undo
 * stack as they were, and accepted ones must leave the expected undo steps. The window settings
 * have to be set up once before the first rig is built.
 */
#include "rpctextrig.h"

#include "objects/texttesthelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace RpcTextTest;

namespace {

// Methods that take the id of a text and share one check for it. textInfo changes nothing, but it
// is listed because it must answer in the same way when the id is not a text.
const QStringList kLayoutSetters{"setTextCharSpacing", "setTextCharSpacingMode", "setTextLineSpacing",
                                 "setTextLayoutMode",  "setTextAlign",           "setTextArc",
                                 "setTextStrictBaseline", "setTextPerCharFill",  "textInfo"};

// The tolerance applies to x and y separately and is absolute, so it suits positions of ordinary
// size in millimetres. A NaN on either side gives false.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Turns the x, y, w, h object of a reply back into a rectangle. Missing keys read as 0, so a reply
// without bounds gives an empty rectangle and not an error.
QRectF rectOf(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    return QRectF(o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(), o.value("h").toDouble());
}

// Returns a piece of JSON, not a whole object: "font":{...} without outer braces. Callers put it
// after a comma and add the closing brace themselves.
QByteArray dejaVuFont(int pixelSize)
{
    return put(put(R"("font":{"family":"@f","pixelSize":@s})", "@f", TextTest::dejaVuFamily().toUtf8()), "@s",
               QByteArray::number(pixelSize));
}

} // namespace

// The temporary folder outlives the rigs, which are local to the test functions. Building a rig
// per row also means that undo steps and objects start from nothing each time.
class TestRpcTextLayoutMethods : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(!TextTest::dejaVuFamily().isEmpty());
        // Has to come before any TextRig exists, because the rigs are built on the assumption that
        // this setup is done.
        setUpWindowSettings(m_data.path());
    }

    // The text check comes first, even before invalid values.
    void notATextComesFirst_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target"); // "barcode", "shape", "none"
        // Nine methods with three kinds of target give 27 rows, named like "setTextAlign shape".
        for (const QString& m : kLayoutSetters) {
            for (const char* target : {"barcode", "shape", "none"})
                QTest::newRow(qPrintable(m + ' ' + target)) << m.toUtf8() << QString::fromLatin1(target);
        }
    }

    void notATextComesFirst()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        TextRig rig;
        // No object in a new document has this id, so it serves the "none" target unchanged; the
        // two branches below replace it with a real object that is not a text.
        quint64 id = 42;
        if (target == QLatin1String("barcode"))
            id = rig.addBarcode(false);
        else if (target == QLatin1String("shape"))
            id = quint64(rig.ask("addRect", R"({"w":2,"h":2})").value("result").toInteger());
        // One parameter object serves all the methods: each takes the keys it knows, and most of
        // those values are invalid. If values were checked first, the answer would be a parameter
        // error with code 4.
        const QJsonObject reply =
            rig.ask(method, R"({"id":@id,"mm":"x","mode":"middle","align":9,"diameter":0,"enable":false})", id);
        QCOMPARE(errorOf(reply), QStringLiteral("Object is not a text: %1").arg(id));
        QCOMPARE(codeOf(reply), 15);
    }

    // Unlike the JSON helper that applies keys one by one, these methods must check their
    // parameters before they change anything. Several rows therefore pair a good value with a bad
    // one.
    void refusedValuesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        // The spacing of 0.3 is valid, but the mode is not, so the spacing must not be set either.
        QTest::newRow("spacing with a bad mode") << QByteArray("setTextCharSpacing")
                                                 << QByteArray(R"({"id":@id,"mm":0.3,"mode":"middle"})")
                                                 << "mode must be advance|bounds|0|1";
        // Leaving the mode out is allowed for this method and keeps the current one; null counts
        // as given and is refused.
        QTest::newRow("spacing with mode null") << QByteArray("setTextCharSpacing")
                                                << QByteArray(R"({"id":@id,"mm":0.3,"mode":null})")
                                                << "Invalid parameter: mode";
        // Here the mode is the whole point of the call, so its absence is an error and gets the
        // same message as an unknown name.
        QTest::newRow("spacing mode absent") << QByteArray("setTextCharSpacingMode") << QByteArray(R"({"id":@id})")
                                             << "mode must be advance|bounds|0|1";
        QTest::newRow("spacing mode 2") << QByteArray("setTextCharSpacingMode") << QByteArray(R"({"id":@id,"mode":2})")
                                        << "mode must be advance|bounds|0|1";
        QTest::newRow("line spacing -1") << QByteArray("setTextLineSpacing") << QByteArray(R"({"id":@id,"mm":-1})")
                                         << "mm must be >= 0";
        QTest::newRow("layout absent") << QByteArray("setTextLayoutMode") << QByteArray(R"({"id":@id})")
                                       << "mode must be horizontal|vertical|arc|0|1|2";
        QTest::newRow("layout diagonal") << QByteArray("setTextLayoutMode")
                                         << QByteArray(R"({"id":@id,"mode":"diagonal"})")
                                         << "mode must be horizontal|vertical|arc|0|1|2";
        QTest::newRow("align absent") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id})") << "align must be 0|1|2";
        // A value of the wrong kind was once read as 0 or as the default and set.
        QTest::newRow("per-char fill enable as a string") << QByteArray("setTextPerCharFill")
                                                          << QByteArray(R"({"id":@id,"enable":"no"})")
                                                          << "Invalid parameter: enable";
        // Both angles are wrong and the first one checked is reported.
        QTest::newRow("arc angles not numbers")
            << QByteArray("setTextArc") << QByteArray(R"({"id":@id,"baseAngle":"x","totalAngle":null})")
            << "Invalid parameter: baseAngle";
        // The diameter of 60 is fine and limitAngle is the last key. An implementation that
        // applied values as it went would already have resized the arc.
        QTest::newRow("arc limit not a boolean")
            << QByteArray("setTextArc") << QByteArray(R"({"id":@id,"diameter":60,"limitAngle":1})")
            << "Invalid parameter: limitAngle";
        // Three is a whole number out of range and gets the range message. The 1.5 in the next row
        // is not a whole number and is treated as the wrong kind.
        QTest::newRow("align 3") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":3})")
                                 << "align must be 0|1|2";
        QTest::newRow("align 1.5") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":1.5})")
                                   << "Invalid parameter: align";
        QTest::newRow("align as string") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":"2"})")
                                         << "Invalid parameter: align";
        // One message covers the diameter and both angles, so it mentions the angles even if the
        // diameter alone is at fault.
        QTest::newRow("arc diameter 0 with an angle")
            << QByteArray("setTextArc") << QByteArray(R"({"id":@id,"diameter":0,"totalAngle":120})")
            << "diameter must be > 0; angles must be finite";
        QTest::newRow("arc diameter not a number")
            << QByteArray("setTextArc") << QByteArray(R"({"id":@id,"diameter":"50","baseAngle":10})")
            << "Invalid parameter: diameter";
    }

    void refusedValuesChangeNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        TextRig rig;
        const quint64 id = rig.addText();
        // A full snapshot through the public method. Comparing it afterwards catches a change in
        // any reported property, not just the one the call was about.
        const QJsonObject before = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
        const QJsonObject reply = rig.ask(method, params, id);
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(codeOf(reply), 4);
        // Zero also shows that rig.addText leaves no undo step of its own, so the counts in these
        // tests begin with the method under test.
        QCOMPARE(rig.undoCount(), 0);
        QCOMPARE(rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject(), before);
    }

    // Each row gives the properties to look for afterwards and the exact list of undo texts. An
    // empty list means that the call succeeded without changing anything.
    void acceptedValues_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("expected"); // textInfo keys after the call
        QTest::addColumn<QStringList>("undoTexts");
        // One call with two settings makes two undo steps, spacing first and then its mode, so
        // undoing the whole call takes two undos.
        QTest::newRow("spacing and mode") << QByteArray("setTextCharSpacing")
                                          << QByteArray(R"({"id":@id,"mm":0.3,"mode":"bounds"})")
                                          << QByteArray(R"({"charSpacing":0.3,"charSpacingMode":1})")
                                          << QStringList{"修改字间距", "修改字间距基准"};
        QTest::newRow("spacing alone keeps the mode") << QByteArray("setTextCharSpacing")
                                                      << QByteArray(R"({"id":@id,"mm":0.3})")
                                                      << QByteArray(R"({"charSpacing":0.3,"charSpacingMode":0})")
                                                      << QStringList{"修改字间距"};
        // Character spacing may be negative and then pulls the letters together; line spacing may
        // not, as the refused rows show.
        QTest::newRow("negative spacing") << QByteArray("setTextCharSpacing") << QByteArray(R"({"id":@id,"mm":-0.5})")
                                          << QByteArray(R"({"charSpacing":-0.5})") << QStringList{"修改字间距"};
        QTest::newRow("spacing mode 1") << QByteArray("setTextCharSpacingMode") << QByteArray(R"({"id":@id,"mode":1})")
                                        << QByteArray(R"({"charSpacingMode":1})") << QStringList{"修改字间距基准"};
        QTest::newRow("spacing mode BBOX") << QByteArray("setTextCharSpacingMode")
                                           << QByteArray(R"({"id":@id,"mode":" BBOX"})")
                                           << QByteArray(R"({"charSpacingMode":1})") << QStringList{"修改字间距基准"};
        QTest::newRow("line spacing 0") << QByteArray("setTextLineSpacing") << QByteArray(R"({"id":@id,"mm":0})")
                                        << QByteArray(R"({"lineSpacing":0})") << QStringList{"修改行/列间距"};
        QTest::newRow("vertical") << QByteArray("setTextLayoutMode") << QByteArray(R"({"id":@id,"mode":"v"})")
                                  << QByteArray(R"({"layoutMode":1})") << QStringList{"修改排布方向"};
        QTest::newRow("arc by number") << QByteArray("setTextLayoutMode") << QByteArray(R"({"id":@id,"mode":2})")
                                       << QByteArray(R"({"layoutMode":2})") << QStringList{"修改排布方向"};
        QTest::newRow("align right") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":2})")
                                     << QByteArray(R"({"textAlign":2})") << QStringList{"修改对齐方式"};
        // A new text is already centred with alignment 1. Setting the same value succeeds and
        // leaves no undo step that would do nothing.
        QTest::newRow("align unchanged") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":1})")
                                         << QByteArray(R"({"textAlign":1})") << QStringList();
        QTest::newRow("strict baseline off") << QByteArray("setTextStrictBaseline")
                                             << QByteArray(R"({"id":@id,"enable":false})")
                                             << QByteArray(R"({"strictBaselineAlign":false})")
                                             << QStringList{"修改严格对齐"};
        // A missing enable means true. Strict alignment is on by default, so nothing changes and
        // no step is made.
        QTest::newRow("strict baseline without enable stays on") << QByteArray("setTextStrictBaseline")
                                                                 << QByteArray(R"({"id":@id})")
                                                                 << QByteArray(R"({"strictBaselineAlign":true})")
                                                                 << QStringList();
        // The same default as above, but per-character fill starts off, so here the call does
        // change the text and makes a step.
        QTest::newRow("per-char fill without enable") << QByteArray("setTextPerCharFill") << QByteArray(R"({"id":@id})")
                                                      << QByteArray(R"({"perCharFill":true})")
                                                      << QStringList{"修改文字填充模式"};
        // With no key given there is nothing to set; the call is accepted and the defaults of 100
        // and 90 stay.
        QTest::newRow("arc without keys") << QByteArray("setTextArc") << QByteArray(R"({"id":@id})")
                                          << QByteArray(R"({"arcDiameter":100,"arcTotalAngle":90})") << QStringList();
    }

    void acceptedValues()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, undoTexts);
        TextRig rig;
        const quint64 id = rig.addText();
        // The whole reply is compared, so an extra field beside the result fails as well.
        QCOMPARE(rig.ask(method, params, id), QJsonObject({{"result", true}}));
        const QJsonObject info = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
        const QJsonObject want = QJsonDocument::fromJson(expected).object();
        // Only the keys named in the row are checked. Properties outside the row are not compared
        // here.
        for (auto it = want.begin(); it != want.end(); ++it)
            QCOMPARE(info.value(it.key()), it.value());
        QCOMPARE(rig.undoTexts(), undoTexts);
    }

    // While laid out on an arc, the arc's centre stays where it is on the canvas.
    void arcKeepsItsCentre()
    {
        TextRig rig;
        // Placed away from the origin, because a centre at (0, 0) could stay put by accident.
        const quint64 id = rig.addText(R"({"text":"ARC TEXT","cx":12,"cy":-7,)" + dejaVuFont(5) + "}");
        QCOMPARE(rig.ask("setTextLayoutMode", R"({"id":@id,"mode":"arc"})", id).value("result"), QJsonValue(true));
        // Points at the live object in the document, so the later calls are visible through it
        // without another lookup.
        const MarkText* text = rig.text(id);
        // Measured after the switch to arc layout, since that is the state in which the centre is
        // to be held. It is mapped to canvas coordinates because the local centre may move while
        // the position compensates.
        const QPointF centre = text->worldTransform().map(text->arcCenterLocal());
        const QRectF bounds = text->worldBounds();
        // All four arc settings change at once: diameter from 100 to 50, total angle from 90 to
        // 120, plus the base angle and the limit.
        QCOMPARE(rig.ask("setTextArc",
                         R"({"id":@id,"diameter":50,"baseAngle":90,"totalAngle":120,"limitAngle":true})", id)
                     .value("result"),
                 QJsonValue(true));
        QCOMPARE(text->arcDiameter(), 50.0);
        QCOMPARE(text->arcBaseAngle(), 90.0);
        QCOMPARE(text->arcTotalAngle(), 120.0);
        QVERIFY(text->arcLimitAngle());
        // The first step belongs to the layout change. The arc call adds three: the diameter, one
        // step shared by both angles, and the limit.
        QCOMPARE(rig.undoTexts(), (QStringList{"修改排布方向", "修改圆弧直径", "修改角度范围", "限制角度范围"}));
        const QPointF after = text->worldTransform().map(text->arcCenterLocal());
        QVERIFY2(near(after, centre), qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
        // Proves that the text was really laid out anew. If the arc call had done nothing, the
        // centre would trivially have stayed.
        QVERIFY(bounds != text->worldBounds());
        // The angles alone keep it too.
        rig.ask("setTextArc", R"({"id":@id,"baseAngle":45,"totalAngle":200})", id);
        QVERIFY(near(text->worldTransform().map(text->arcCenterLocal()), centre));
    }

    void textInfoBounds()
    {
        TextRig rig;
        // The position is chosen so that world bounds are the local ones moved by (30, -10), with
        // no rotation or scaling involved.
        const quint64 id = rig.addText(R"({"text":"Hello","cx":30,"cy":-10,)" + dejaVuFont(8) + "}");
        const QJsonObject info = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
        QCOMPARE(info.value("id").toInteger(), qint64(id));
        QCOMPARE(info.value("text"), QJsonValue("Hello"));
        QCOMPARE(info.value("family").toString(), TextTest::dejaVuFamily());
        QCOMPARE(info.value("pixelSize"), QJsonValue(8));
        QVERIFY(TextTest::sameCapHeight(info.value("capHeight").toDouble(), TextTest::markedCapHeight(TextTest::dejaVu(8))));
        const QRectF local = rectOf(info.value("bounds"));
        const QRectF world = rectOf(info.value("worldBounds"));
        // Without this check two empty rectangles could satisfy the comparisons that follow.
        QVERIFY(!local.isEmpty());
        QCOMPARE(local, rig.text(id)->localBounds());
        QCOMPARE(world, rig.text(id)->worldBounds());
        // The centres are compared instead of the corners, and the tolerance is wider because the
        // numbers have passed through JSON and a transform.
        QVERIFY(near(world.center(), local.center() + QPointF(30, -10), 1e-6));
        // Counts the keys of the reply, so a property that is added to or dropped from textInfo is
        // noticed here too.
        QCOMPARE(info.size(), 29);
    }

    void addTextPlacesIt()
    {
        TextRig rig;
        // Must be set before the call: a new text takes the current layer both as its own layer
        // and as its bitmap layer.
        rig.document.setCurrentLayer(4);
        // Asked directly and not through rig.addText, so that the undo step of the addition is
        // still on the stack for the check below.
        const QJsonObject reply = rig.ask("addText", R"({"text":"AB","cx":5,"cy":6,"charSpacing":0.5,)"
                                                     R"("layoutMode":"V",)" + dejaVuFont(9) + "}");
        const quint64 id = quint64(reply.value("result").toInteger());
        const MarkText* text = rig.text(id);
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("AB"));
        QCOMPARE(text->position(), QPointF(5, 6));
        QCOMPARE(text->layerId(), quint64(4));
        QCOMPARE(text->bitmapLayer(), quint64(4));
        QCOMPARE(text->fontSpec().font.family(), TextTest::dejaVuFamily());
        QCOMPARE(text->fontSpec().font.pixelSize(), 9);
        QCOMPARE(text->charSpacing(), 0.5);
        QCOMPARE(int(text->layoutMode()), int(MarkText::Vertical));
        // Keys not given keep a new text's values.
        QCOMPARE(text->lineSpacing(), 2.0);
        // Alignment 1, strict baseline on and an arc diameter of 100 are the values of a new text.
        // The line spacing above is one of them too.
        QCOMPARE(text->textAlign(), 1);
        QVERIFY(text->strictBaselineAlign());
        QCOMPARE(text->arcDiameter(), 100.0);
        QCOMPARE(rig.undoTexts(), QStringList{"RPC 添加文字"});
        // Adding is a single undo step even though font, position and layout were given, so one
        // undo empties the document. The text pointer is not used after this.
        rig.stack()->undo();
        QVERIFY(rig.document.objects().empty());
    }

    // A font without a family keeps its size and family through a later
    // step's undo, which restores the text from its description.
    void addTextWithoutFamilySurvivesUndo()
    {
        TextRig rig;
        // The family is present but empty, which is different from leaving it out.
        const quint64 id = rig.addText(R"({"text":"AB","font":{"family":"","pixelSize":12,"bold":true}})");
        const FontSpec added = rig.text(id)->fontSpec();
        // The font that is stored already has a real family name, so a description written from it
        // can be read back to the same font.
        QVERIFY(!added.font.family().isEmpty());
        QCOMPARE(added.font.pixelSize(), 12);
        // A second step is needed, since undoing the addition itself would just remove the text.
        rig.ask("setTextAlign", R"({"id":@id,"align":0})", id);
        rig.stack()->undo();
        // The text is looked up again by id instead of keeping a pointer from before the undo,
        // which may have put another object in its place.
        QCOMPARE(rig.text(id)->fontSpec(), added);
        QVERIFY(rig.text(id)->fontSpec().font.bold());
    }

    void addTextSizes_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("pixelSize"); // -1: the cap-height size of DejaVu at 7 mm; 0: refused
        QTest::newRow("pixelSize 7.5") << QByteArray(R"({"font":{"pixelSize":7.5}})") << 8;
        QTest::newRow("pixelSize 0.2") << QByteArray(R"({"font":{"pixelSize":0.2}})") << 1;
        QTest::newRow("sizeMM 7") << QByteArray(R"({"sizeMM":7})") << 7;
        // The expected size depends on the outline of the installed font, so the row holds a
        // marker and the test works out the number.
        QTest::newRow("sizeMM 7 cap") << QByteArray(R"({"sizeMM":7,"sizeMode":"Cap","font":{"family":"@family"}})")
                                      << -1;
        // Once read as off and answered with a new text of the default size.
        QTest::newRow("isShx as a string") << QByteArray(R"({"isShx":"true","shxPath":"/nonexistent/a.shx"})") << 0;
        QTest::newRow("pixelSize as a string") << QByteArray(R"({"font":{"pixelSize":"200"}})") << 0;
    }

    void addTextSizes()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, pixelSize);
        const QString family = TextTest::dejaVuFamily();
        // The fetched column is a local copy, so it can be overwritten with the real size here.
        if (pixelSize < 0)
            pixelSize = capPixelSize(7, family);
        TextRig rig;
        // QByteArray::replace changes params in place and returns it; rows without the marker pass
        // through unchanged.
        const QJsonObject reply = rig.ask("addText", params.replace("@family", family.toUtf8()));
        if (pixelSize == 0) {
            // Two different keys are refused in these rows, so only the common beginning of the
            // message is compared.
            QVERIFY(errorOf(reply).startsWith(QStringLiteral("Invalid parameter: ")));
            QCOMPARE(codeOf(reply), 4);
            QVERIFY(rig.document.objects().empty());
            return;
        }
        const MarkText* text = rig.text(quint64(reply.value("result").toInteger()));
        QVERIFY(text);
        QCOMPARE(text->fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(text->fontSpec().font.pixelSize(), pixelSize);
    }

    // Every cap height the methods report is that of the marked outline: a
    // text "H" laid out in the chosen font is as high as reported, within
    // half a per cent, and the size chosen for a cap height is the whole
    // pixel size nearest to it. (The hinted font metrics are a pixel off at
    // small sizes: 8 mm for DejaVu Sans at 10 px, whose "H" is 7.29 mm.)
    void reportedCapHeightIsTheMarkedOne_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<double>("mm");
        // The family name is filled in by the test, because the helper finds out at run time what
        // the installed font is called.
        const QByteArray dejaVu = R"({"family":"@family"})";
        const QByteArray bold = R"({"family":"@family","bold":true})";
        // Three methods with five fonts and heights give fifteen rows. addRow formats its name
        // like printf, which keeps the rows apart.
        for (const char* method : {"addText", "measureText", "setTextCapHeight"}) {
            QTest::addRow("%s DejaVu 7 mm", method) << QByteArray(method) << dejaVu << 7.0;
            QTest::addRow("%s DejaVu 2.5 mm", method) << QByteArray(method) << dejaVu << 2.5;
            QTest::addRow("%s DejaVu 200 mm", method) << QByteArray(method) << dejaVu << 200.0;
            QTest::addRow("%s DejaVu bold 7 mm", method) << QByteArray(method) << bold << 7.0;
            QTest::addRow("%s Arial 7 mm", method) << QByteArray(method) << QByteArray(R"({"family":"Arial"})") << 7.0;
        }
    }

    void reportedCapHeightIsTheMarkedOne()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, font);
        QFETCH(double, mm);
        font.replace("@family", TextTest::dejaVuFamily().toUtf8());
        const QByteArray size = QByteArray::number(mm);
        // The branches below fill in the same three numbers, so the checks at the end are
        // identical for all three methods.
        TextRig rig;
        double reported = 0;
        int pixelSize = 0;
        double marked = 0; // the laid-out "H"
        // Measuring adds no object to the document, so the height of the "H" comes from the reply
        // itself.
        if (method == "measureText") {
            const QJsonObject r = rig.ask(method, R"({"text":"H","sizeMM":)" + size + R"(,"sizeMode":"cap","font":)"
                                                      + font + "}")
                                      .value("result")
                                      .toObject();
            reported = r.value("capHeight").toDouble();
            pixelSize = r.value("pixelSize").toInt();
            marked = r.value("height").toDouble();
        } else {
            quint64 id = 0;
            if (method == "addText") {
                id = rig.addText(R"({"text":"H","sizeMM":)" + size + R"(,"sizeMode":"cap","font":)" + font + "}");
            } else {
                // The font text ends with a brace; it is cut off so that a size can be added,
                // turning {"family":"X"} into {"family":"X","pixelSize":30}. The last brace closes
                // the request. The text starts at 30 px, and the method then has to pick a new
                // size.
                id = rig.addText(R"({"text":"H","font":)" + font.left(font.size() - 1) + R"(,"pixelSize":30}})");
                const QJsonObject r =
                    rig.ask(method, R"({"id":@id,"mm":)" + size + "}", id).value("result").toObject();
                // The height in the method's own reply and the one textInfo gives afterwards must
                // be the same number, not merely close.
                QCOMPARE(r.value("capHeight").toDouble(),
                         rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject().value("capHeight").toDouble());
            }
            QVERIFY(rig.text(id));
            const QJsonObject info = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
            reported = info.value("capHeight").toDouble();
            pixelSize = info.value("pixelSize").toInt();
            // Taken from the local outline, so the position of the text plays no part in the
            // height.
            marked = rig.text(id)->localPath().boundingRect().height();
        }
        QVERIFY2(TextTest::sameCapHeight(reported, marked),
                 qPrintable(QStringLiteral("reported %1, marked %2").arg(reported).arg(marked)));
        // The nearest whole size: one pixel more or fewer is further from mm
        // (up to what hinting moves the outline of a large size).
        QVERIFY(pixelSize > 0);
        // The cap height that one pixel of size is worth. If 10 px gives 7.29 mm, this is 0.729
        // mm, and for 7 mm the allowed distance is 0.3645 + 0.035, about 0.40. Ten pixels miss by
        // 0.29 and pass; nine would give about 6.56, miss by 0.44 and fail.
        const double perPixel = marked / pixelSize;
        QVERIFY2(std::abs(marked - mm) <= perPixel / 2 + 0.005 * mm,
                 qPrintable(QStringLiteral("%1 px gives %2 mm for %3").arg(pixelSize).arg(marked).arg(mm)));
    }

    // These cover each stage of building a text: size, font file and layout. A failure at any of
    // them must come before the object enters the document.
    void addTextRefusalsAddNothing_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        QTest::newRow("sizeMM 0") << QByteArray(R"({"text":"A","sizeMM":0})") << "sizeMM must be > 0" << 4;
        QTest::newRow("sizeMM 0 beside a fontSpec") << QByteArray(R"({"sizeMM":0,"fontSpec":{"kind":"system"}})")
                                                    << "sizeMM must be > 0" << 4;
        QTest::newRow("size mode pt") << QByteArray(R"({"sizeMM":3,"sizeMode":"pt"})") << "sizeMode must be em|cap" << 4;
        QTest::newRow("huge sizeMM") << QByteArray(R"({"sizeMM":1e12})") << "pixelSize must be <= 100000" << 4;
        QTest::newRow("missing shx file") << QByteArray(R"({"isShx":true,"shxPath":"/nonexistent/a.shx"})")
                                          << "字库文件不存在：/nonexistent/a.shx" << 9;
        QTest::newRow("layout arc spelled wrong") << QByteArray(R"({"layoutMode":"arcs"})")
                                                  << "layoutMode must be horizontal|vertical|arc|0|1|2" << 4;
        // The spacing is accepted and the alignment then fails. The half-configured text must be
        // dropped and must not appear in the document.
        QTest::newRow("align after spacing") << QByteArray(R"({"charSpacing":0.3,"textAlign":5})")
                                             << "textAlign must be 0|1|2" << 4;
        QTest::newRow("arc diameter 0") << QByteArray(R"({"arcDiameter":0})") << "arcDiameter must be > 0" << 4;
    }

    void addTextRefusalsAddNothing()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(int, code);
        TextRig rig;
        const QJsonObject reply = rig.ask("addText", params);
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(codeOf(reply), code);
        QVERIFY(rig.document.objects().empty());
        // An empty document is not proof enough: an addition that was made and taken back would
        // leave a step on the stack.
        QCOMPARE(rig.undoCount(), 0);
    }

    // The measure is the one of the same text in the document.
    void measureMatchesAnAddedText()
    {
        TextRig rig;
        // The same parameters go to both methods, so the comparison fails if one of them ignores
        // or defaults a key that the other reads.
        const QByteArray params = R"({"text":"Wide text","charSpacing":1,"charSpacingMode":"bbox","textAlign":0,)"
            + dejaVuFont(6) + "}";
        const QJsonObject measured = rig.ask("measureText", params).value("result").toObject();
        // Checked before the text is added, since afterwards the document would no longer show
        // whether measuring had put something there.
        QVERIFY(rig.document.objects().empty());
        const quint64 id = rig.addText(params);
        // The bounds of the outline itself, without the position, because a measured text has no
        // place on the canvas.
        const QRectF path = rig.text(id)->localPath().boundingRect();
        QCOMPARE(rectOf(measured.value("bounds")), path);
        QCOMPARE(measured.value("width").toDouble(), path.width());
        QCOMPARE(measured.value("height").toDouble(), path.height());
        QCOMPARE(measured.value("pixelSize"), QJsonValue(6));
        QCOMPARE(measured.value("charSpacingMode"), QJsonValue(1));
        QCOMPARE(measured.value("textAlign"), QJsonValue(0));
        QVERIFY(TextTest::sameCapHeight(measured.value("capHeight").toDouble(),
                                        TextTest::markedCapHeight(TextTest::dejaVu(6))));
    }

    void measureRefusals_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        // The rows have no text key. Size, layout and font file are refused even if there is
        // nothing to lay out.
        QTest::newRow("sizeMM 0") << QByteArray(R"({"sizeMM":0})") << "sizeMM must be > 0" << 4;
        QTest::newRow("line spacing") << QByteArray(R"({"lineSpacing":-0.1})") << "lineSpacing must be >= 0" << 4;
        QTest::newRow("missing stroke font") << QByteArray(R"({"isNuv":true,"nuvPath":"/nonexistent/b.stf"})")
                                             << "字库文件不存在：/nonexistent/b.stf" << 9;
    }

    void measureRefusals()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(int, code);
        TextRig rig;
        const QJsonObject reply = rig.ask("measureText", params);
        QCOMPARE(errorOf(reply), error);
        QCOMPARE(codeOf(reply), code);
    }

    // The dividing line is whether a method changes the document: those that do are refused during
    // marking, while reading and measuring go on.
    void whileMarking_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("refused");
        QTest::newRow("setTextCharSpacing") << QByteArray("setTextCharSpacing") << QByteArray(R"({"id":@id,"mm":1})")
                                            << true;
        QTest::newRow("setTextCharSpacingMode") << QByteArray("setTextCharSpacingMode")
                                                << QByteArray(R"({"id":@id,"mode":1})") << true;
        QTest::newRow("setTextLineSpacing") << QByteArray("setTextLineSpacing") << QByteArray(R"({"id":@id,"mm":1})")
                                            << true;
        QTest::newRow("setTextLayoutMode") << QByteArray("setTextLayoutMode") << QByteArray(R"({"id":@id,"mode":1})")
                                           << true;
        QTest::newRow("setTextAlign") << QByteArray("setTextAlign") << QByteArray(R"({"id":@id,"align":0})") << true;
        QTest::newRow("setTextArc") << QByteArray("setTextArc") << QByteArray(R"({"id":@id,"diameter":20})") << true;
        QTest::newRow("setTextStrictBaseline") << QByteArray("setTextStrictBaseline")
                                               << QByteArray(R"({"id":@id,"enable":false})") << true;
        // The parameters of the refused rows are valid, so the answer can come only from the
        // running job.
        QTest::newRow("setTextPerCharFill") << QByteArray("setTextPerCharFill") << QByteArray(R"({"id":@id})") << true;
        QTest::newRow("addText") << QByteArray("addText") << QByteArray(R"({"text":"x"})") << true;
        QTest::newRow("textInfo") << QByteArray("textInfo") << QByteArray(R"({"id":@id})") << false;
        QTest::newRow("measureText") << QByteArray("measureText") << QByteArray(R"({"text":"Busy","sizeMM":4})")
                                     << false;
    }

    void whileMarking()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(bool, refused);
        // Declared before the TextRig that is built on its window, so that it is destroyed after
        // it.
        RpcWindowTest::CardRig card;
        TextRig rig(card.rig);
        // The text has to be added before the job starts, because addText is itself refused while
        // marking.
        const quint64 id = rig.addText();
        const QJsonObject before = rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject();
        QVERIFY(card.startJob());
        const size_t count = rig.document.objects().size();
        const QJsonObject reply = rig.ask(method, params, id);
        if (refused) {
            QCOMPARE(errorOf(reply), QStringLiteral("Document is busy (marking in progress)"));
            QCOMPARE(codeOf(reply), 7);
        } else {
            // For methods that are allowed, a non-empty result object is enough; their contents
            // are checked in the tests above.
            QVERIFY(reply.value("result").isObject());
            QVERIFY(!reply.value("result").toObject().isEmpty());
        }
        // Checked for both outcomes: a refused call must add nothing, and an allowed one only
        // reads.
        QCOMPARE(rig.document.objects().size(), count);
        QCOMPARE(rig.undoCount(), 0);
        QCOMPARE(rig.ask("textInfo", R"({"id":@id})", id).value("result").toObject(), before);
        // The job is ended while both rigs are still alive, so that the window is not taken down
        // in the middle of marking.
        QVERIFY(rig.abortJob());
    }
};

// Defines a main() of its own, so this source has to be built as a separate test program and
// cannot be linked together with another test that does the same.
QTEST_MAIN(TestRpcTextLayoutMethods)
#include "tst_rpctextlayoutmethods.moc"
