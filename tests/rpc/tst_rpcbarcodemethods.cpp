/*
 * Drives the barcode methods through an RPC client on a window rig, then checks both the reply and
 * what the document really holds. Most tests first add a barcode, which leaves one object and one
 * undo step, so a count still at 1 later proves that a refused call left nothing behind. Refusals
 * come in two forms, a plain false or an error with a code, and the tests tell them apart.
 * BarcodeRig builds the request text and finds the objects, and the tests then read the barcode
 * directly or through the info methods. The last test wraps a card rig instead, to have a job
 * running.
 */
#include "commands/commandtestsupport.h"
#include "common/rpcwindowrig.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "settings/appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>
#include <optional>

using namespace RpcWindowTest;

namespace {

// The symbology numbers of the barcode library.
constexpr int kCode128 = 20;
constexpr int kQrCode = 58;

// The window rig, its own or one inside a card rig, with barcode helpers.
struct BarcodeRig
{
    // Works only because own is declared before base: members are set up in the order of
    // declaration, so the rig exists when base is bound to it.
    BarcodeRig()
        : own(std::make_unique<Rig>())
        , base(*own)
    {
    }
    // Borrows a rig that lives elsewhere and leaves own null. The borrowed rig must outlive this
    // object, as base, document and client all refer into it.
    explicit BarcodeRig(Rig& rig)
        : base(rig)
    {
    }

    std::unique_ptr<Rig> own;
    Rig& base;
    // Bound through base by both constructors, so it must stay below base in the declaration
    // order.
    MarkDocument& document = base.document;
    RpcTestClient& client = base.client;

    QUndoStack* stack() const { return base.stack(); }
    int undoCount() const { return base.undoCount(); }
    // Gives the whole reply, for tests that look at the error and its code. The params must be a
    // complete JSON object, since they are pasted into the request as they are. Text that does not
    // parse as a JSON object would come back as an empty object.
    QJsonObject reply(const QByteArray& method, const QByteArray& params)
    {
        return QJsonDocument::fromJson(call(client, R"({"method":")" + method + R"(","params":)" + params + "}"))
            .object();
    }
    // Gives only the result. An error reply has none, so the value is undefined and equals neither
    // true nor false: a test expecting false does not pass on an error by accident.
    QJsonValue answer(const QByteArray& method, const QByteArray& params)
    {
        return reply(method, params).value(QStringLiteral("result"));
    }
    // Adds through the RPC and finds the new barcode (null when none came).
    MarkBarcode* add(const QByteArray& params = R"({"text":"HELLO","type":58})")
    {
        return barcode(quint64(answer("addBarcode", params).toInteger()));
    }
    // Null both when the id is unknown and when it belongs to an object of another kind.
    MarkBarcode* barcode(quint64 id) { return dynamic_cast<MarkBarcode*>(document.findById(id)); }
    // Puts the id in front of further members, which are written without outer braces. For id 1
    // and "mode":7 this gives {"id":1,"mode":7}; with nothing more the comma is left out as well.
    QByteArray idParams(const MarkObject* o, const QByteArray& more = QByteArray())
    {
        return "{\"id\":" + QByteArray::number(o->id()) + (more.isEmpty() ? "" : "," + more) + "}";
    }
    QJsonObject info(const MarkBarcode* b) { return answer("barcodeInfo", idParams(b)).toObject(); }
    QJsonObject hrtInfo(const MarkBarcode* b) { return answer("barcodeHrtInfo", idParams(b)).toObject(); }
    int objectCount() const { return int(document.objects().size()); }
    QString undoText(int index) const { return stack()->text(index); }
};

// The full error reply, compared as a whole, so an extra or missing member fails the test too.
QJsonObject error(const QString& text, int code)
{
    return QJsonObject{{QStringLiteral("error"), text}, {QStringLiteral("errorCode"), code}};
}

const QString kInvalidNumbering = QStringLiteral("Invalid numbering config (step must be non-zero, padding >= 0)");

// A JSON string of the given number of digits with its quotes included, so it can be pasted after
// a key. The length counts the content only: 4097 gives 4099 bytes.
QByteArray longText(int length)
{
    return "\"" + QByteArray(length, '7') + "\"";
}

} // namespace

// Every test function builds its own rig, so objects and undo steps never carry over from one row
// to the next. Only the settings directory is shared.
class TestRpcBarcodeMethods : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs once before the tests. If the directory cannot be made, Qt Test runs none of them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RpcWindowTest::prepareSettings(m_dir.path());
    }

    // ---- reading ----------------------------------------------------------------

    void readersAnswerFalseForOtherObjects_data()
    {
        // The rows take in setters as well as the two readers, as both kinds give the same answer
        // for an id that is not a barcode.
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("barcodeInfo") << QByteArray("barcodeInfo");
        QTest::newRow("barcodeHrtInfo") << QByteArray("barcodeHrtInfo");
        QTest::newRow("setBarcodeProps") << QByteArray("setBarcodeProps");
        QTest::newRow("setBarcodeDotStyle") << QByteArray("setBarcodeDotStyle");
        QTest::newRow("setBarcodeDotSizePercent") << QByteArray("setBarcodeDotSizePercent");
        QTest::newRow("setBarcodeHrtMode") << QByteArray("setBarcodeHrtMode");
        QTest::newRow("setBarcodeParams") << QByteArray("setBarcodeParams");
        QTest::newRow("setHrtFill") << QByteArray("setHrtFill");
    }

    void readersAnswerFalseForOtherObjects()
    {
        QFETCH(QByteArray, method);
        BarcodeRig rig;
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("ABC"));
        const quint64 textId = rig.document.executor()->addObject(std::move(text), QStringLiteral("t"));
        QVERIFY(textId != 0);
        // Holds the parameters of several setters side by side, so that one request text serves
        // all rows.
        const QByteArray props = R"("props":{"scale":3},"style":1,"percent":50,"mode":1)";
        QCOMPARE(rig.answer(method, "{\"id\":" + QByteArray::number(textId) + "," + props + "}"), QJsonValue(false));
        // No object has the id 999. A missing object gets the same false as one of another kind,
        // so a client cannot tell the two apart.
        QCOMPARE(rig.answer(method, "{\"id\":999," + props + "}"), QJsonValue(false));
        // The one step is the adding of the text object; no refused call pushed another.
        QCOMPARE(rig.undoCount(), 1);
    }

    void barcodeInfoReportsTheBarcode()
    {
        BarcodeRig rig;
        // Must come before the add, because the new barcode takes the layer that is current at
        // that moment. Both layer values checked below are 4 for this reason.
        rig.document.setCurrentLayer(4);
        MarkBarcode* b = rig.add(R"({"text":"HELLO","type":58,"cx":3,"cy":-2})");
        QVERIFY(b);
        const QJsonObject info = rig.info(b);
        // Pins the number of keys in the reply. A key added to or dropped from barcodeInfo fails
        // here, and the number has to be changed with it.
        QCOMPARE(info.size(), 40);
        QCOMPARE(info.value("id").toInteger(), qint64(b->id()));
        QCOMPARE(info.value("text").toString(), QStringLiteral("HELLO"));
        QCOMPARE(info.value("symbology").toInt(), kQrCode);
        QCOMPARE(info.value("scale").toInt(), 2);
        QCOMPARE(info.value("dotStyle").toInt(), 0);
        QCOMPARE(info.value("dotSizePercent").toDouble(), 80.0);
        QCOMPARE(info.value("isBitmap").toBool(), false);
        // No fallback path stored: all three switches off.
        QCOMPARE(info.value("hasFallbackPath").toBool(), false);
        QCOMPARE(info.value("fallbackActive").toBool(), false);
        QCOMPARE(info.value("fallbackInUse").toBool(), false);
        QCOMPARE(info.value("hrtMode").toInt(), 0);
        QCOMPARE(info.value("hrtTextId").toInteger(), 0);
        QCOMPARE(info.value("layerId").toInt(), 4);
        QCOMPARE(info.value("bitmapLayer").toInt(), 4);
        QCOMPARE(info.value("position").toObject(), (QJsonObject{{"x", 3.0}, {"y", -2.0}}));
        QCOMPARE(info.value("scaleXY").toObject(), (QJsonObject{{"x", 1.0}, {"y", 1.0}}));
        QCOMPARE(info.value("visible").toBool(), true);
        QCOMPARE(info.value("locked").toBool(), false);
        const QJsonObject numbering = info.value("numbering").toObject();
        // QJsonObject returns its keys sorted, so this list must be kept in alphabetical order and
        // not in the order in which they are written.
        QCOMPARE(numbering.keys(), (QStringList{"current", "enabled", "format", "padding", "prefix", "source",
                                                 "start", "step", "suffix"}));
        QCOMPARE(numbering.value("step").toInteger(), 1);
        // The symbol's world outline, centred on the position.
        const QJsonObject bounds = info.value("bounds").toObject();
        const QRectF world = b->worldPath().boundingRect();
        // Makes sure there is a real outline first; with an empty one the comparisons of the width
        // below would say little.
        QVERIFY(world.width() > 1.0);
        QCOMPARE(bounds.value("w").toDouble(), world.width());
        // The left edge plus half the width is the centre. With a width of 10, for example, x
        // would have to be -2 to give the cx of 3 that was sent.
        QCOMPARE(bounds.value("x").toDouble() + bounds.value("w").toDouble() / 2, 3.0);
    }

    // ---- the property bundle ------------------------------------------------------

    void propsAreClampedByTheBarcode_data()
    {
        QTest::addColumn<QByteArray>("props");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        QTest::newRow("dot size above the range") << QByteArray(R"({"dotSizePercent":500})")
                                                  << QStringLiteral("dotSizePercent") << 120.0;
        QTest::newRow("source side below the range") << QByteArray(R"({"sourceLongSidePx":10})")
                                                     << QStringLiteral("sourceLongSidePx") << 64.0;
        QTest::newRow("text gap above the range") << QByteArray(R"({"hrtTextGap":20})") << QStringLiteral("hrtTextGap")
                                                  << 10.0;
        // A scale of 0 is not raised to a lower limit but dropped, so the default of 2 stays. The
        // older setBarcodeParams differs: it stores 1 for the same 0.
        QTest::newRow("scale 0 ignored") << QByteArray(R"({"scale":0})") << QStringLiteral("scale") << 2.0;
        QTest::newRow("dot style above 1") << QByteArray(R"({"dotStyle":4})") << QStringLiteral("dotStyle") << 1.0;
    }

    void propsAreClampedByTheBarcode()
    {
        QFETCH(QByteArray, props);
        QFETCH(QString, key);
        QFETCH(double, stored);
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        // The answer is true even where the value sent was changed or dropped. A client that needs
        // the stored value has to read it back, as the next line does.
        QCOMPARE(rig.answer("setBarcodeProps", rig.idParams(b, "\"props\":" + props)), QJsonValue(true));
        QCOMPARE(rig.info(b).value(key).toDouble(), stored);
    }

    void propsRefusedWithoutAnEffect_data()
    {
        QTest::addColumn<QByteArray>("props");
        // Names what is done to the barcode or the document before the call. It is empty where the
        // parameters alone are the ground for the refusal.
        QTest::addColumn<QString>("state");
        QTest::newRow("empty") << QByteArray(R"("props":{})") << QString();
        QTest::newRow("absent") << QByteArray(R"("other":1)") << QString();
        QTest::newRow("locked barcode") << QByteArray(R"("props":{"scale":5})") << QStringLiteral("locked");
        QTest::newRow("document not editable") << QByteArray(R"("props":{"scale":5})")
                                               << QStringLiteral("not editable");
        QTest::newRow("document lock held") << QByteArray(R"("props":{"scale":5})") << QStringLiteral("lock held");
    }

    void propsRefusedWithoutAnEffect()
    {
        QFETCH(QByteArray, props);
        QFETCH(QString, state);
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        // The states are set only after the barcode is in, since a document that is not editable
        // would refuse the add itself.
        b->setLocked(state == QLatin1String("locked"));
        rig.document.setEditable(state != QLatin1String("not editable"));
        // Built for one row only, but declared out here so that the lock is held until the test
        // ends and not just to the end of the if block. It stands after the rig and so is
        // destroyed before the document it refers to.
        std::optional<ForeignLockHolder> lock;
        if (state == QLatin1String("lock held")) {
            lock.emplace(rig.document);
            // Without a lock really held the call would meet a free document, and the row would
            // test nothing.
            QVERIFY(lock->holds());
        }
        QCOMPARE(rig.answer("setBarcodeProps", rig.idParams(b, props)), QJsonValue(false));
        QCOMPARE(b->barcodeScale(), 2);
        QCOMPARE(rig.undoCount(), 1);
    }

    // A property of the wrong kind was once applied ("isBitmap": "no"
    // turned bitmap mode on, "dotSizePercent": "50" was set): the map is
    // refused whole and the barcode keeps every value.
    void propsOfTheWrongKindAreRefused_data()
    {
        // Supplies the method, params and key columns that the test below fetches; each row of the
        // table fills them in that order after its name.
        addRefusalColumns();
        // The last value is the key the error must name. For nested values it is the inner one: a
        // bad start inside numbering is reported as "start". The row with scale 4 before a bad
        // hrtMode shows that a right value ahead of a wrong one is not stored either.
        const RefusalRow rows[] = {
            {"bitmap as no", "setBarcodeProps", R"("props":{"isBitmap":"no"})", "isBitmap"},
            {"dot size as text", "setBarcodeProps", R"("props":{"dotSizePercent":"50"})", "dotSizePercent"},
            {"bar height as text", "setBarcodeProps", R"("props":{"barHeightMM":"3"})", "barHeightMM"},
            {"scale as a string of digits", "setBarcodeProps", R"("props":{"scale":"3"})", "scale"},
            {"scale a fraction", "setBarcodeProps", R"("props":{"scale":2.5})", "scale"},
            {"text as a number", "setBarcodeProps", R"("props":{"text":42})", "text"},
            {"wrong one after right ones", "setBarcodeProps", R"("props":{"scale":4,"hrtMode":"1"})", "hrtMode"},
            {"numbering start as a switch", "setBarcodeProps", R"("props":{"numbering":{"start":true}})", "start"},
            {"numbering not an object", "setBarcodeProps", R"("props":{"numbering":5})", "numbering"},
            {"props not an object", "setBarcodeProps", R"("props":[1])", "props"},
            {"text as a number", "setBarcodeText", R"("text":12345678)", "text"},
            {"text null", "setBarcodeText", R"("text":null)", "text"},
            {"old setter's text as a number", "setBarcodeParams", R"("text":5,"type":20)", "text"},
        };
        // The method goes in front of the name because "text as a number" occurs for two methods
        // and would otherwise name two rows alike.
        for (const auto& r : rows)
            addRefusalRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(r.method), QLatin1String(r.row))), r);
    }

    void propsOfTheWrongKindAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QString, key);
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        // Takes every value barcodeInfo reports, so the comparison after the call also notices a
        // change to a property that the row does not mention.
        const QJsonObject before = rig.info(b);
        const int undoBefore = rig.undoCount();
        const QJsonObject reply = rig.reply(method, rig.idParams(b, params));
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ") + key);
        // Code 4 stands with the message about a wrong parameter. Numbering values of the right
        // kind that break the numbering rule get 15 instead.
        QCOMPARE(reply.value("errorCode").toInt(), 4);
        QCOMPARE(rig.info(b), before);
        QCOMPARE(rig.undoCount(), undoBefore);
    }

    void propsAreOneUndoStep()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QCOMPARE(rig.answer("setBarcodeProps", rig.idParams(b, R"("props":{"text":"NEW","scale":4,"isBitmap":true})")),
                 QJsonValue(true));
        QCOMPARE(b->text(), QStringLiteral("NEW"));
        QCOMPARE(b->barcodeScale(), 4);
        QVERIFY(b->isBitmap());
        // One step for the add and one for all three properties together. A step per property
        // would make 4 here, and a single undo would then bring back only the last one.
        QCOMPARE(rig.undoCount(), 2);
        QCOMPARE(rig.undoText(1), QStringLiteral("修改条码属性"));
        rig.stack()->undo();
        QCOMPARE(b->text(), QStringLiteral("HELLO"));
        QCOMPARE(b->barcodeScale(), 2);
    }

    // Follows the text object that belongs to mode 2. Switching the mode on creates it and shows
    // the barcode's content; switching it off only hides it, so it stays in the document under the
    // same id.
    void customTextFollowsTheMode()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QCOMPARE(rig.answer("setBarcodeProps", rig.idParams(b, R"("props":{"hrtMode":2})")), QJsonValue(true));
        QJsonObject hrt = rig.hrtInfo(b);
        QCOMPARE(hrt.value("mode").toInt(), 2);
        // Mode 2 turns on the custom text alone. The built-in text is the other bit, with the
        // value 1.
        QCOMPARE(hrt.value("zintOn").toBool(), false);
        QCOMPARE(hrt.value("customOn").toBool(), true);
        QCOMPARE(hrt.value("textExists").toBool(), true);
        QCOMPARE(hrt.value("textVisible").toBool(), true);
        QCOMPARE(hrt.value("derived").toBool(), true);
        QCOMPARE(hrt.value("textContent").toString(), QStringLiteral("HELLO"));
        const qint64 textId = hrt.value("textId").toInteger();
        QVERIFY(textId != 0);
        QCOMPARE(rig.info(b).value("hrtTextId").toInteger(), textId);

        QCOMPARE(rig.answer("setBarcodeProps", rig.idParams(b, R"("props":{"hrtMode":0})")), QJsonValue(true));
        hrt = rig.hrtInfo(b);
        QCOMPARE(hrt.value("customOn").toBool(), false);
        QCOMPARE(hrt.value("textExists").toBool(), true);
        QCOMPARE(hrt.value("textVisible").toBool(), false);
        // The same id as before: the text was hidden and not deleted and made anew.
        QCOMPARE(hrt.value("textId").toInteger(), textId);
        QVERIFY(rig.document.findById(quint64(textId)));
    }

    // A step of 0 or a negative padding would stop or break the serial; the
    // bundle is held to the rule of "setNumbering".
    void invalidNumberingChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("numbering");
        QTest::newRow("step 0") << QByteArray(R"({"enabled":true,"step":0})");
        QTest::newRow("negative padding") << QByteArray(R"({"padding":-1})");
        // Digits in a string are read as a number here, so this fails on the numbering rule with
        // code 15 and not as a value of the wrong kind with code 4.
        QTest::newRow("step 0 as a string") << QByteArray(R"({"step":"0"})");
    }

    void invalidNumberingChangesNothing()
    {
        QFETCH(QByteArray, numbering);
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        const NumberingConfig before = b->numberingConfig();
        // A valid scale of 5 travels with the bad numbering. The scale still being 2 afterwards
        // shows that the bundle is checked before any of it is applied. The added brace closes
        // props, and idParams closes the outer object.
        QCOMPARE(rig.reply("setBarcodeProps", rig.idParams(b, R"("props":{"scale":5,"numbering":)" + numbering + "}")),
                 error(kInvalidNumbering, 15));
        QCOMPARE(b->numberingConfig(), before);
        QCOMPARE(b->barcodeScale(), 2);
        QCOMPARE(rig.undoCount(), 1);

        // Creation is held to the same rule. A refusal must not leave a barcode without its
        // numbering, so the object count stays at the one already there.
        QCOMPARE(rig.reply("addBarcode", R"({"text":"X","props":{"numbering":)" + numbering + "}}"),
                 error(kInvalidNumbering, 15));
        QCOMPARE(rig.objectCount(), 1);
        QCOMPARE(rig.undoCount(), 1);
    }

    // The allowed side of the rule: counting down with a step of -2 and a padding of exactly 0
    // both pass. The "source" key ends up in sourceLogicalId, and this test never creates a source
    // called line2.
    void validNumberingIsStored()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QCOMPARE(rig.answer("setBarcodeProps",
                            rig.idParams(b, R"("props":{"numbering":{"enabled":true,"step":-2,"padding":0,"source":"line2"}})")),
                 QJsonValue(true));
        QCOMPARE(b->numberingConfig().step, -2);
        QCOMPARE(b->numberingConfig().padding, 0);
        QVERIFY(b->numberingConfig().enabled);
        QCOMPARE(b->numberingConfig().sourceLogicalId, QStringLiteral("line2"));
    }

    // Content is held to the length a text object keeps.
    void overlongContentRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        // 4097 is one character over the limit. The rows that place the text inside props need the
        // extra closing brace; the ones with the text at the top level do not.
        QTest::newRow("setBarcodeProps") << QByteArray("setBarcodeProps") << QByteArray(R"("props":{"text":)" + longText(4097) + "}");
        QTest::newRow("setBarcodeParams") << QByteArray("setBarcodeParams") << QByteArray(R"("text":)" + longText(4097));
        QTest::newRow("addBarcode") << QByteArray("addBarcode") << QByteArray(R"("text":)" + longText(4097));
        QTest::newRow("addBarcode props") << QByteArray("addBarcode") << QByteArray(R"("props":{"text":)" + longText(4097) + "}");
    }

    void overlongContentRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        // The addBarcode rows get an id in front too, which lets one line serve all rows; they
        // still have to be refused for the length.
        QCOMPARE(rig.reply(method, rig.idParams(b, params)), error(QStringLiteral("text too long (max 4096 characters)"), 4));
        QCOMPARE(b->text(), QStringLiteral("HELLO"));
        QCOMPARE(rig.objectCount(), 1);
        QCOMPARE(rig.undoCount(), 1);
    }

    // The other side of the limit: 4096 characters are kept whole, neither refused nor cut. Only
    // the stored content is checked, not whether a symbol can be made from it.
    void contentOfTheLongestTextAccepted()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add(R"({"type":20,"text":)" + longText(4096) + "}");
        QVERIFY(b);
        QCOMPARE(b->text().size(), 4096);
    }

    // ---- single setters -----------------------------------------------------------

    void dotStyleIsSquareOrRound_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("stored");
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("-3") << -3 << 0;
        QTest::newRow("1") << 1 << 1;
    }

    void dotStyleIsSquareOrRound()
    {
        QFETCH(int, style);
        QFETCH(int, stored);
        BarcodeRig rig;
        // Starts with style 1 so that a stored 0 is a real change. With the default of 0 the row
        // for -3 could not show that anything was written.
        MarkBarcode* b = rig.add(R"({"text":"A","type":58,"dotStyle":1})");
        QVERIFY(b);
        QCOMPARE(b->dotStyle(), 1);
        QCOMPARE(rig.answer("setBarcodeDotStyle", rig.idParams(b, "\"style\":" + QByteArray::number(style))),
                 QJsonValue(true));
        QCOMPARE(b->dotStyle(), stored);
        // A value that ends up the same adds no undo step. 5 becomes 1, which is already set, so
        // the add remains the only step; -3 becomes 0 and makes a second one.
        QCOMPARE(rig.undoCount(), stored == 1 ? 1 : 2);
    }

    void dotSizeClamped()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        // 5 is raised to the lower limit of 10. The upper limit, 120, is covered by the rows for
        // the property bundle.
        QCOMPARE(rig.answer("setBarcodeDotSizePercent", rig.idParams(b, R"("percent":5)")), QJsonValue(true));
        QCOMPARE(b->dotSizePercent(), 10.0);
        // A locked barcode is not changed, and the answer stays true.
        b->setLocked(true);
        // Here the single setter differs from setBarcodeProps, which answers false for a locked
        // barcode. True from this method does not mean that the size was changed.
        QCOMPARE(rig.answer("setBarcodeDotSizePercent", rig.idParams(b, R"("percent":50)")), QJsonValue(true));
        QCOMPARE(b->dotSizePercent(), 10.0);
    }

    void hrtModeKeepsTwoBits()
    {
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QCOMPARE(rig.answer("setBarcodeHrtMode", rig.idParams(b, R"("mode":7)")), QJsonValue(true));
        // Only the two low bits count: 7 is 111 in binary and leaves 011, which is 3, built-in and
        // custom text together.
        QCOMPARE(int(b->hrtMode()), 3);
        QVERIFY(b->customHrtTextId() != 0);
        // The mode and the text object it brings along share one step after the add. One undo
        // therefore takes back both, and the object count falls to 1 again.
        QCOMPARE(rig.undoCount(), 2);
        QCOMPARE(rig.undoText(1), QStringLiteral("条码 HRT 设置"));
        rig.stack()->undo();
        QCOMPARE(int(b->hrtMode()), 0);
        QCOMPARE(rig.objectCount(), 1);
    }

    void barHeightOnlyForLinearSymbols()
    {
        BarcodeRig rig;
        MarkBarcode* qr = rig.add();
        QVERIFY(qr);
        const double before = qr->barHeightMM();
        // A QR code has no bar height to set. The call still answers true, but it stores nothing
        // and adds no undo step.
        QCOMPARE(rig.answer("setBarcodeBarHeightMM", rig.idParams(qr, R"("mm":25)")), QJsonValue(true));
        QCOMPARE(qr->barHeightMM(), before);
        QCOMPARE(rig.undoCount(), 1);

        MarkBarcode* linear = rig.add(R"({"text":"12345","type":20})");
        QVERIFY(linear);
        QCOMPARE(rig.answer("setBarcodeBarHeightMM", rig.idParams(linear, R"("mm":25)")), QJsonValue(true));
        QCOMPARE(linear->barHeightMM(), 25.0);
        QCOMPARE(rig.undoText(rig.undoCount() - 1), QStringLiteral("条码条高"));
        // True even for an id that no object has, so the answer of this method never shows whether
        // a height was set.
        QCOMPARE(rig.answer("setBarcodeBarHeightMM", R"({"id":999,"mm":25})"), QJsonValue(true));
    }

    // ---- the older five-value setter ------------------------------------------------

    void paramsApplyEveryValue_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("symbology");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("showHrt");
        QTest::addColumn<bool>("isBitmap");
        // With nothing but the id, the missing values are not left alone but replaced by defaults:
        // the text becomes empty, the symbology 0, the scale 2, and the built-in text goes off.
        QTest::newRow("only id") << QByteArray() << QString() << 0 << 2 << false << false;
        // Here a scale of 0 is raised to 1, unlike in the property bundle, which drops it.
        QTest::newRow("scale 0") << QByteArray(R"("text":"9","type":20,"scale":0,"showHrt":true,"isBitmap":true)")
                                 << QStringLiteral("9") << kCode128 << 1 << true << true;
    }

    void paramsApplyEveryValue()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, text);
        QFETCH(int, symbology);
        QFETCH(int, scale);
        QFETCH(bool, showHrt);
        QFETCH(bool, isBitmap);
        BarcodeRig rig;
        // The scale of 3 and the built-in text differ from the defaults, so the row with only an
        // id can show that they are overwritten and not kept.
        MarkBarcode* b = rig.add(R"({"text":"HELLO","type":58,"props":{"hrtMode":1,"scale":3}})");
        QVERIFY(b);
        QVERIFY(b->showHrt());
        // The add has already marked the document as changed. The flag is cleared so that the
        // check at the end speaks for this call alone.
        rig.document.setModified(false);
        QCOMPARE(rig.answer("setBarcodeParams", rig.idParams(b, params)), QJsonValue(true));
        QCOMPARE(b->text(), text);
        QCOMPARE(b->symbology(), symbology);
        QCOMPARE(b->barcodeScale(), scale);
        QCOMPARE(b->showHrt(), showHrt);
        QCOMPARE(b->isBitmap(), isBitmap);
        // Not undoable, but the document knows it changed.
        QCOMPARE(rig.undoCount(), 1);
        QVERIFY(rig.document.isModified());
    }

    // ---- the custom text's fill -----------------------------------------------------

    void hrtFillNeedsACustomText()
    {
        // A new barcode has mode 0 and so no text object to fill. The answer is a plain false,
        // without an error code.
        BarcodeRig rig;
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QCOMPARE(rig.answer("setHrtFill", rig.idParams(b, R"("params":{"type":1,"spacing":0.5})")), QJsonValue(false));
        QCOMPARE(rig.undoCount(), 1);
    }

    void hrtFillSetsTheTextsGroup()
    {
        BarcodeRig rig;
        // Mode 2 makes the text object during creation; the fill calls below act on that text and
        // not on the barcode.
        MarkBarcode* b = rig.add(R"({"text":"HELLO","type":58,"props":{"hrtMode":2}})");
        QVERIFY(b);
        auto* text = dynamic_cast<MarkText*>(rig.document.findById(b->customHrtTextId()));
        QVERIFY(text);
        // A group read from {"type":1} has spacing 0, so it stays inactive.
        QCOMPARE(rig.answer("setHrtFill", rig.idParams(b, R"("group":1,"params":{"type":1})")), QJsonValue(true));
        QCOMPARE(text->fillParams(1).type, 1);
        QCOMPARE(text->fillParams(1).spacing, 0.0);
        QVERIFY(!text->fillParams(1).isActive());
        // The groups count from 0 in the request, but from 1 in the undo text, so group 1 is shown
        // as 2.
        QCOMPARE(rig.undoText(rig.undoCount() - 1), QStringLiteral("修改填充 2"));

        // Without a "group" key the fill goes to group 0. The layer in the same call moves the
        // text object itself to layer 7.
        QCOMPARE(rig.answer("setHrtFill", rig.idParams(b, R"("params":{"type":1,"spacing":0.2},"layer":7)")),
                 QJsonValue(true));
        QVERIFY(text->fillParams(0).isActive());
        QCOMPARE(text->layerId(), quint64(7));
    }

    void hrtFillRefusesAnInvalidLayer_data()
    {
        QTest::addColumn<QByteArray>("layer");
        QTest::addColumn<QString>("message");
        QTest::newRow("256") << QByteArray("256") << QStringLiteral("Invalid layer: 256");
        QTest::newRow("-1") << QByteArray("-1") << QStringLiteral("Invalid layer: -1");
    }

    void hrtFillRefusesAnInvalidLayer()
    {
        QFETCH(QByteArray, layer);
        QFETCH(QString, message);
        BarcodeRig rig;
        MarkBarcode* b = rig.add(R"({"text":"HELLO","type":58,"props":{"hrtMode":2}})");
        QVERIFY(b);
        const MarkObject* text = rig.document.findById(b->customHrtTextId());
        QVERIFY(text);
        // Read here and not assumed to be 1, since creating a barcode with custom text takes two
        // steps.
        const int steps = rig.undoCount();
        QCOMPARE(rig.reply("setHrtFill", rig.idParams(b, R"("params":{"type":1,"spacing":0.2},"layer":)" + layer)),
                 error(message, 15));
        // The fill sent along was valid. Its absence shows that the layer is checked before
        // anything is written, so a bad layer leaves no half-done change.
        QVERIFY(!text->fillParams(0).isActive());
        QCOMPARE(rig.undoCount(), steps);
    }

    // ---- creation -----------------------------------------------------------------

    void addBarcodeDefaults()
    {
        BarcodeRig rig;
        // Leaves out the scale, the dot values and the text mode, so the checks below pin their
        // defaults: 2, style 0, 80 percent and no built-in text.
        MarkBarcode* b = rig.add(R"({"text":"42","type":20,"isBitmap":true,"cx":5,"cy":6})");
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("42"));
        QCOMPARE(b->symbology(), kCode128);
        QCOMPARE(b->barcodeScale(), 2);
        QVERIFY(b->isBitmap());
        QVERIFY(!b->showHrt());
        QCOMPARE(b->dotStyle(), 0);
        QCOMPARE(b->dotSizePercent(), 80.0);
        QCOMPARE(b->position(), QPointF(5, 6));
        QCOMPARE(rig.undoCount(), 1);
        QCOMPARE(rig.undoText(0), QStringLiteral("RPC 添加条码"));
        rig.stack()->undo();
        QCOMPARE(rig.objectCount(), 0);
    }

    void addBarcodePropsOverrideTheKeys()
    {
        BarcodeRig rig;
        // The same values are given twice on purpose: those inside props win, so 70 replaces 50
        // and "B" replaces "A".
        MarkBarcode* b = rig.add(R"({"text":"A","type":58,"dotSizePercent":50,"props":{"dotSizePercent":70,"text":"B"}})");
        QVERIFY(b);
        QCOMPARE(b->dotSizePercent(), 70.0);
        QCOMPARE(b->text(), QStringLiteral("B"));
    }

    void addBarcodeCustomTextInASecondStep_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("objects");
        // Mode 3 has the custom bit set, so a text object joins the barcode and needs a step of
        // its own: 2 steps and 2 objects. Mode 1 lacks that bit and stays at one of each.
        QTest::newRow("both") << 3 << 2 << 2;
        QTest::newRow("built-in only") << 1 << 1 << 1;
        QTest::newRow("custom only") << 2 << 2 << 2;
    }

    void addBarcodeCustomTextInASecondStep()
    {
        QFETCH(int, mode);
        QFETCH(int, steps);
        QFETCH(int, objects);
        BarcodeRig rig;
        MarkBarcode* b = rig.add(R"({"text":"HELLO","type":20,"props":{"hrtMode":)" + QByteArray::number(mode) + "}}");
        QVERIFY(b);
        QCOMPARE(int(b->hrtMode()), mode);
        QCOMPARE(rig.undoCount(), steps);
        QCOMPARE(rig.undoText(0), QStringLiteral("RPC 添加条码"));
        QCOMPARE(rig.objectCount(), objects);
        const QJsonObject hrt = rig.hrtInfo(b);
        // A count of 2 can only mean barcode plus custom text, so the column also tells whether
        // the text must exist and follow the barcode's content.
        QCOMPARE(hrt.value("textExists").toBool(), objects == 2);
        QCOMPARE(hrt.value("derived").toBool(), objects == 2);
        if (steps == 2)
            QCOMPARE(rig.undoText(1), QStringLiteral("条码 HRT 设置"));
    }

    void addRefusedByTheDocumentAddsNothing()
    {
        BarcodeRig rig;
        rig.document.setEditable(false);
        // The refused add answers with the id 0 and no error. Mode 3 also asks for a custom text,
        // and that must not be left behind without its barcode.
        QCOMPARE(rig.answer("addBarcode", R"({"text":"A","props":{"hrtMode":3}})"), QJsonValue(0));
        QCOMPARE(rig.objectCount(), 0);
    }

    // ---- during a job -------------------------------------------------------------

    void settersRefusedWhileMarking_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::newRow("addBarcode") << QByteArray("addBarcode") << QByteArray(R"("text":"X")");
        QTest::newRow("setBarcodeProps") << QByteArray("setBarcodeProps") << QByteArray(R"("props":{"scale":5})");
        QTest::newRow("setBarcodeParams") << QByteArray("setBarcodeParams") << QByteArray(R"("scale":5)");
        QTest::newRow("setBarcodeHrtMode") << QByteArray("setBarcodeHrtMode") << QByteArray(R"("mode":2)");
        // Layer 300 would be refused on its own, but the reply must be the busy error. This shows
        // that the running job is checked before the parameters.
        QTest::newRow("setHrtFill") << QByteArray("setHrtFill") << QByteArray(R"("layer":300)");
    }

    void settersRefusedWhileMarking()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        CardRig card;
        BarcodeRig rig(card.rig);
        // The barcode has to be in before the job starts, since addBarcode is one of the methods
        // refused while it runs.
        MarkBarcode* b = rig.add();
        QVERIFY(b);
        QVERIFY(card.startJob());
        const int objects = rig.objectCount();
        // Code 7 marks the refusal as a matter of the moment, apart from 4 and 15 for the content
        // of a request.
        QCOMPARE(rig.reply(method, rig.idParams(b, params)),
                 error(QStringLiteral("Document is busy (marking in progress)"), 7));
        QCOMPARE(b->barcodeScale(), 2);
        QCOMPARE(rig.objectCount(), objects);
        // The readers still answer.
        QCOMPARE(rig.info(b).value("text").toString(), QStringLiteral("HELLO"));
        QCOMPARE(rig.hrtInfo(b).value("mode").toInt(), 0);
    }
};

// The class is declared in this source file, so its generated meta-object code has to be included
// after it, below the main function made here.
QTEST_MAIN(TestRpcBarcodeMethods)
#include "tst_rpcbarcodemethods.moc"
