/*
 * Table-driven Qt tests that run SDK calls over a local link and compare what comes back. Each row
 * holds an operation that takes the SDK and folds its result into a QJsonValue, so booleans, ids,
 * points, fill settings and laser settings fit one column. A scripted peer stands in for the
 * application: it answers with canned replies and records the requests it got. The first test
 * pairs a request with a successful reply, the second proves that some arguments never reach the
 * link, and the third follows error replies into the return value and the last error. The fourth
 * builds the SDK on a closed port, so no peer takes part.
 */
#include "document/fillparams.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkpeercases.h"
#include "sdk/sdkvalueforms.h"
#include "sdk/tarvexsdk.h"

#include <QJsonArray>
#include <QtTest>
#include <functional>

using Code = TarvexSDK::ErrorCode;
using namespace SdkValueForms;
using Op = PeerOp;

namespace {

// A fill record with six members set, used on both sides of the link. It is the argument that
// setFillParams must turn into its "params" object, and also the canned reply that fillParams must
// read back into an equal record. Changing a value here changes both sides together.
FillParams sampleFill()
{
    FillParams p;
    p.type = FillParams::Parallel;
    p.spacing = 0.05;
    p.angle = 30;
    p.fillLayer = 4;
    p.repeatCount = 2;
    p.walkEdge = true;
    return p;
}

// Records an error that the operations under test do not produce; the
// alignment check refuses it before anything is sent.
void prime(TarvexSDK& sdk)
{
    // Mode 6 is the first number past the six that the align rows accept, 0 to 5. The refusal
    // leaves a known code and text in the SDK, so a later call that leaves the last error alone
    // can be told from one that clears or replaces it.
    sdk.alignObjects({}, TarvexSDK::AlignMode(6));
}

// Must match, character for character, the text the SDK builds for the mode number used in
// prime(). Changing the mode there means changing the 6 here, or the rows that expect the old
// error to survive fail.
const char* const kPrimed = "无效的对齐模式：6";

} // namespace

// The object, layer and structure operations of a remote SDK against a
// scripted peer: what each request carries, how each reply is read, and
// where nothing may be sent at all.
class TstTarvexSdkEditRequests : public QObject
{
    Q_OBJECT

private slots:
    // The arguments of a row are its name, the call, the method name and the parameters the
    // request must carry, the result the peer sends back, and the value the call must then return.
    // The last two are equal where the reply is passed on unchanged, and differ where the SDK
    // converts or defaults something.
    void requestShapes_data()
    {
        // QTest needs the columns before the first row is added, so this call stays at the top.
        SdkPeerTest::addShapeColumns();
        const auto row = &SdkPeerTest::addShape;
        // Object ids leave as decimal strings, while layers, groups and counts leave as numbers. A
        // double holds whole numbers exactly only up to 2^53, so a large 64-bit id could change
        // its value if sent as a JSON number.
        const QJsonArray two{"7", "8"};

        // object properties
        row("setObjectPosition", [](TarvexSDK& s) { return QJsonValue(s.setObjectPosition(7, {1.5, -2})); },
            "setObjectPosition", {{"id", "7"}, {"x", 1.5}, {"y", -2}}, true, true);
        row("setObjectRotation", [](TarvexSDK& s) { return QJsonValue(s.setObjectRotation(7, 30)); },
            "setObjectRotation", {{"id", "7"}, {"deg", 30}}, true, true);
        // Setting takes one factor, sent as "s", but objectScale further down reads separate x and
        // y factors, so the two calls do not mirror each other.
        row("setObjectScale", [](TarvexSDK& s) { return QJsonValue(s.setObjectScale(7, 0.5)); }, "setObjectScale",
            {{"id", "7"}, {"s", 0.5}}, true, true);
        row("setObjectVisible", [](TarvexSDK& s) { return QJsonValue(s.setObjectVisible(7, false)); },
            "setObjectVisible", {{"id", "7"}, {"v", false}}, true, true);
        row("setObjectName", [](TarvexSDK& s) { return QJsonValue(s.setObjectName(7, "名")); }, "setObjectName",
            {{"id", "7"}, {"name", "名"}}, true, true);
        row("setObjectLayerId", [](TarvexSDK& s) { return QJsonValue(s.setObjectLayerId(7, 3)); },
            "setObjectLayerId", {{"id", "7"}, {"layer", 3}}, true, true);
        // Group 5 goes out as given. The reading side differs: fillParams answers groups 3 and -1
        // itself without sending, as the refusal test shows.
        row("setFillParams, any group passed on",
            [](TarvexSDK& s) { return QJsonValue(s.setFillParams(7, 5, sampleFill())); }, "setFillParams",
            {{"id", "7"}, {"group", 5}, {"params", fill(sampleFill())}}, true, true);
        row("setDrawOutline", [](TarvexSDK& s) { return QJsonValue(s.setDrawOutline(7, false)); }, "setDrawOutline",
            {{"id", "7"}, {"enable", false}}, true, true);
        row("setFillFirst", [](TarvexSDK& s) { return QJsonValue(s.setFillFirst(7, true)); }, "setFillFirst",
            {{"id", "7"}, {"enable", true}}, true, true);
        row("setBitmapLayer", [](TarvexSDK& s) { return QJsonValue(s.setBitmapLayer(7, 3)); }, "setBitmapLayer",
            {{"id", "7"}, {"layer", 3}}, true, true);
        // The result is a number rather than a yes or no: 2 is handed back as 2, and a refused
        // call gives 0.
        row("setObjectsLayer", [](TarvexSDK& s) { return QJsonValue(s.setObjectsLayer({7, 8}, 3)); },
            "setObjectsLayer", {{"ids", two}, {"layer", 3}}, 2, 2);
        {
            // Group 1 picks the second element of the reply. The request names only the object, so
            // the peer returns the array of groups and the SDK does the picking. The empty first
            // element would give plain defaults, so a wrong index shows up as a type other than 2.
            FillParams expected;
            expected.type = 2;
            expected.spacing = 0.5;
            expected.fillLayer = 3;
            row("fillParams, missing members take the defaults",
                [](TarvexSDK& s) { return fill(s.fillParams(7, 1)); }, "fillParams", {{"id", "7"}},
                QJsonArray{QJsonObject(), QJsonObject{{"type", 2}, {"spacing", 0.5}, {"fillLayer", 3},
                                                      {"repeatCount", 0}, {"enabled", true}}},
                fill(expected));
        }
        // Group 2 is a valid group, so the request is sent, but the reply holds only elements 0
        // and 1. The result is a default record, not the last element; both elements hold sample
        // values so that a clamped index would be noticed.
        row("fillParams beyond a short array", [](TarvexSDK& s) { return fill(s.fillParams(7, 2)); }, "fillParams",
            {{"id", "7"}}, QJsonArray{fill(sampleFill()), fill(sampleFill())}, fill(FillParams()));
        row("fillParams", [](TarvexSDK& s) { return fill(s.fillParams(7, 0)); }, "fillParams", {{"id", "7"}},
            QJsonArray{fill(sampleFill())}, fill(sampleFill()));
        row("objectPosition", [](TarvexSDK& s) { return point(s.objectPosition(7)); }, "objectPosition",
            {{"id", "7"}}, QJsonObject{{"x", 1}, {"y", -2.5}}, point({1, -2.5}));
        row("objectRotation", [](TarvexSDK& s) { return QJsonValue(s.objectRotation(7)); }, "objectRotation",
            {{"id", "7"}}, 12.5, 12.5);
        row("objectScale", [](TarvexSDK& s) { return point(s.objectScale(7)); }, "objectScale", {{"id", "7"}},
            QJsonObject{{"x", 2}, {"y", 3}}, point({2, 3}));
        row("objectVisible", [](TarvexSDK& s) { return QJsonValue(s.objectVisible(7)); }, "objectVisible",
            {{"id", "7"}}, true, true);
        row("objectDrawOutline", [](TarvexSDK& s) { return QJsonValue(s.objectDrawOutline(7)); },
            "objectDrawOutline", {{"id", "7"}}, true, true);
        row("objectBounds",
            [](TarvexSDK& s) {
                // The reply uses the short keys w and h. The rectangle is flattened to x, y,
                // width, height, so swapped members would show in the comparison.
                const QRectF r = s.objectBounds(7);
                return QJsonValue(QJsonArray{r.x(), r.y(), r.width(), r.height()});
            },
            "objectBounds", {{"id", "7"}}, QJsonObject{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}},
            QJsonArray{1, 2, 3, 4});
        // A layer of -1 in a reply is passed through as it is. That keeps it apart from a refused
        // request, which yields 0.
        row("objectLayerId", [](TarvexSDK& s) { return QJsonValue(s.objectLayerId(7)); }, "objectLayerId",
            {{"id", "7"}}, -1, -1);
        row("objectName", [](TarvexSDK& s) { return QJsonValue(s.objectName(7)); }, "objectName", {{"id", "7"}},
            "n", "n");
        row("objectType", [](TarvexSDK& s) { return QJsonValue(int(s.objectType(7))); }, "objectType",
            {{"id", "7"}}, 4, 4);
        // The peer answers -1 and the caller gets 0, the same value a refused request gives, so a
        // caller cannot tell the two apart by the type alone.
        row("objectType of a missing object", [](TarvexSDK& s) { return QJsonValue(int(s.objectType(7))); },
            "objectType", {{"id", "7"}}, -1, 0);
        // The negative layer is sent unchanged here, unlike in groupObjects below, where -3
        // becomes 0.
        row("layerObjectCount", [](TarvexSDK& s) { return QJsonValue(s.layerObjectCount(-3)); }, "layerObjectCount",
            {{"layer", -3}}, 2, 2);

        // layers
        {
            LaserParams expected;
            expected.power = 12;
            expected.repeatCount = 3;
            expected.useLayer0 = true;
            row("layerLaserParams, the members present over the defaults",
                [](TarvexSDK& s) { return laser(s.layerLaserParams(4)); }, "layerLaserParams", {{"layer", 4}},
                QJsonObject{{"power", 12}, {"repeatCount", 3}, {"useLayer0", true}}, laser(expected));
        }
        {
            // Sixteen keys: the layer number that selects the target plus the fifteen settings.
            // The numbers must agree with what sampleLaser() returns, so a change to that sample
            // has to be repeated here.
            QJsonObject all{{"layer", 4},          {"power", 33},        {"speed", 450},         {"frequency", 20},
                            {"repeatCount", 3},    {"keepPower", 71},    {"releaseTime", 3},     {"jumpSpeed", 2500},
                            {"cornerDelay", 6},    {"jumpDelay", 99},    {"laserOnDelay", 140},  {"laserOffDelay", 160},
                            {"pulseWidthNs", 100}, {"simpleMode", true}, {"zHeight", 1.5},       {"useLayer0", true}};
            row("setLayerLaserParams sends all fifteen members",
                [](TarvexSDK& s) {
                    // The setter returns nothing, so the row reports the last error code instead;
                    // 0 shows that the peer's true was taken as success.
                    s.setLayerLaserParams(4, sampleLaser());
                    return QJsonValue(int(s.lastErrorCode()));
                },
                "setLayerLaserParams", all, true, 0);
        }
        // Colours travel as one number in the order alpha, red, green, blue: 0xFF0000FF is opaque
        // blue. It does not fit a signed 32-bit int, so the rows widen it to qint64 before it goes
        // into a QJsonValue.
        row("layerColor", [](TarvexSDK& s) { return QJsonValue(qint64(s.layerColor(2).rgba())); }, "layerColor",
            {{"layer", 2}}, qint64(0xFF0000FFu), qint64(0xFF0000FFu));
        // 4278190335 is 0xFF0000FF written in decimal, so the reply may hold the colour as a
        // number or as a string and gives the same result.
        row("layerColor as a decimal string", [](TarvexSDK& s) { return QJsonValue(qint64(s.layerColor(2).rgba())); },
            "layerColor", {{"layer", 2}}, "4278190335", qint64(0xFF0000FFu));
        // Alpha 128 is 0x80 and lands in the top byte, giving 0x80FF0000. A setter that dropped
        // the alpha would send 0xFF0000 or 0xFF0000FF-style opaque values and fail the row.
        row("setLayerColor", [](TarvexSDK& s) { s.setLayerColor(2, QColor(255, 0, 0, 128)); return QJsonValue(); },
            "setLayerColor", {{"layer", 2}, {"color", qint64(0x80FF0000u)}}, true, QJsonValue::Undefined);
        row("currentLayer", [](TarvexSDK& s) { return QJsonValue(s.currentLayer()); }, "currentLayer", {}, 5, 5);
        row("setCurrentLayer, no range check here", [](TarvexSDK& s) { s.setCurrentLayer(300); return QJsonValue(); },
            "setCurrentLayer", {{"layer", 300}}, true, QJsonValue::Undefined);

        // structure
        row("removeObject", [](TarvexSDK& s) { return QJsonValue(s.removeObject(7)); }, "removeObject",
            {{"id", "7"}}, true, true);
        row("removeObjects", [](TarvexSDK& s) { return QJsonValue(s.removeObjects({7, 8})); }, "removeObjects",
            {{"ids", two}}, true, true);
        row("groupObjects sends a negative layer as 0",
            [](TarvexSDK& s) { return QJsonValue(qint64(s.groupObjects({7, 8}, -3))); }, "groupObjects",
            {{"ids", two}, {"layer", 0}}, 9, 9);
        // The string is 2^64 - 1, the largest unsigned 64-bit id, which a double cannot hold
        // exactly. Cast to qint64 it becomes -1, and that is the value compared.
        row("groupObjects reads a string id", [](TarvexSDK& s) { return QJsonValue(qint64(s.groupObjects({7, 8}, 4))); },
            "groupObjects", {{"ids", two}, {"layer", 4}}, "18446744073709551615", qint64(-1));
        row("ungroupObject", [](TarvexSDK& s) { return QJsonValue(s.ungroupObject(9)); }, "ungroupObject",
            {{"id", "9"}}, true, true);
        // The position of a word is the numeric value of its AlignMode, so 0 must stay "left" and
        // 5 "bottom". Reordering either the enum or this list breaks the match.
        const char* alignWords[] = {"left", "hcenter", "right", "top", "vcenter", "bottom"};
        // The loop variable is captured by value because the operation runs only after this data
        // function has returned; a reference would dangle by then. The joined row name is a
        // temporary that lives until the row call ends.
        for (int m = 0; m < 6; ++m)
            row((QByteArray("alignObjects ") + alignWords[m]).constData(),
                [m](TarvexSDK& s) { return QJsonValue(s.alignObjects({7, 8}, TarvexSDK::AlignMode(m))); },
                "alignObjects", {{"ids", two}, {"mode", alignWords[m]}}, true, true);
        const char* modeWords[] = {"horizontal", "vertical"};
        const char* spacingWords[] = {"center", "edge"};
        // Two directions by two spacing modes give four rows, from "horizontal center" to
        // "vertical edge". As with alignment, the index into each word list is the enum value.
        for (int m = 0; m < 2; ++m)
            for (int sp = 0; sp < 2; ++sp)
                row((QByteArray("distributeObjects ") + modeWords[m] + " " + spacingWords[sp]).constData(),
                    [m, sp](TarvexSDK& s) {
                        return QJsonValue(s.distributeObjects({7, 8}, TarvexSDK::DistributeMode(m),
                                                              TarvexSDK::DistributeSpacing(sp)));
                    },
                    "distributeObjects", {{"ids", two}, {"mode", modeWords[m]}, {"spacing", spacingWords[sp]}}, true,
                    true);
        // The reply mixes a number and a string on purpose: 7 and "10" must both be read as ids,
        // giving 7 and 10.
        row("arrayObjects", [](TarvexSDK& s) { return ids(s.arrayObjects({7}, 3, 2, 1.5, 2.5)); }, "arrayObjects",
            {{"ids", QJsonArray{"7"}}, {"cols", 3}, {"rows", 2}, {"dx", 1.5}, {"dy", 2.5}}, QJsonArray{7, "10"},
            QJsonArray{7, 10});
        // The centre point is split into cx and cy, and the reply's four ids include the source
        // object 7, which stays in the returned list.
        row("arrayRadial", [](TarvexSDK& s) { return ids(s.arrayRadial({7}, 4, {1, 2}, 180, false)); },
            "arrayRadial",
            {{"ids", QJsonArray{"7"}}, {"count", 4}, {"cx", 1}, {"cy", 2}, {"totalAngle", 180}, {"rotate", false}},
            QJsonArray{7, 11, 12, 13}, QJsonArray{7, 11, 12, 13});
        row("duplicateObjects", [](TarvexSDK& s) { return ids(s.duplicateObjects({7}, {5, -6})); },
            "duplicateObjects", {{"ids", QJsonArray{"7"}}, {"ox", 5}, {"oy", -6}}, QJsonArray{11}, QJsonArray{11});
    }

    // Runs once for each row added above; the shared helper fetches the columns that
    // addShapeColumns declared.
    void requestShapes() { SdkPeerTest::runShape(); }

    // Calls the SDK must settle by itself. The fillParams rows are not errors: a group outside 0
    // to 2 gives a default record and leaves the error code at 0 with no text. The align and
    // distribute rows return false with an invalid-argument code and a text that names the bad
    // number.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The values are wrapped in Op, QJsonValue and QString because QTest requires the type
        // streamed into a column to be the declared one.
        QTest::newRow("fillParams group 3") << Op([](TarvexSDK& s) { return fill(s.fillParams(7, 3)); })
                                            << fill(FillParams()) << 0 << QString();
        QTest::newRow("fillParams group -1") << Op([](TarvexSDK& s) { return fill(s.fillParams(7, -1)); })
                                             << fill(FillParams()) << 0 << QString();
        QTest::newRow("alignObjects mode 9")
            << Op([](TarvexSDK& s) { return QJsonValue(s.alignObjects({7, 8}, TarvexSDK::AlignMode(9))); })
            << QJsonValue(false) << int(Code::InvalidArgument) << QString("无效的对齐模式：9");
        QTest::newRow("alignObjects mode -1")
            << Op([](TarvexSDK& s) { return QJsonValue(s.alignObjects({7, 8}, TarvexSDK::AlignMode(-1))); })
            << QJsonValue(false) << int(Code::InvalidArgument) << QString("无效的对齐模式：-1");
        // Both arguments are out of range here, and the text names the direction. This fixes the
        // order of the checks: direction first, then spacing, which the next row reaches with a
        // valid direction.
        QTest::newRow("distributeObjects direction 2")
            << Op([](TarvexSDK& s) {
                   return QJsonValue(s.distributeObjects({7, 8, 9}, TarvexSDK::DistributeMode(2),
                                                         TarvexSDK::DistributeSpacing(7)));
               })
            << QJsonValue(false) << int(Code::InvalidArgument) << QString("无效的分布方向：2");
        QTest::newRow("distributeObjects spacing 7")
            << Op([](TarvexSDK& s) {
                   return QJsonValue(s.distributeObjects({7, 8, 9}, TarvexSDK::DistributeMode::Horizontal,
                                                         TarvexSDK::DistributeSpacing(7)));
               })
            << QJsonValue(false) << int(Code::InvalidArgument) << QString("无效的分布间距模式：7");
    }

    void refusedBeforeAnythingIsSent()
    {
        QFETCH(Op, op);
        QFETCH(QJsonValue, expected);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The peer would answer any request with a one-element array, so a call that was wrongly
        // sent still gets a reply instead of hanging on a silent link.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            return {ScriptedRpcPeer::resultFor(request, QJsonArray{QJsonObject{{"type", 3}}})};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // The result and the last error are read before objectCount is called, so they describe
        // the operation under test and not the probe after it.
        QCOMPARE(op(sdk), expected);
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), text);
        QCOMPARE(sdk.objectCount(), 0); // the link works: this one is sent
        const QList<QJsonObject> requests = peer.requests();
        // The count is the real proof. Had fillParams asked for group 3, the one-element reply
        // would also have given defaults, and the value alone would not show that a request went
        // out. One request, and that one objectCount, means the operation sent none.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("method").toString(), QString("objectCount"));
    }

    // Rows give the whole reply rather than just a result, so they can hold an error, an error
    // without a code, or nothing. The code and text columns are what the last error must be after
    // a call that started with the primed one in place.
    void replyHandling_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The code 15 and the text "x" differ from the primed error, so the outcome shows whether
        // a call kept the old error or took over the reply's.
        const QJsonObject refused{{"error", "x"}, {"errorCode", 15}};
        const QJsonObject noCode{{"error", "y"}};
        const QJsonObject emptyList{{"result", QJsonArray()}};
        const QString kept = QString::fromUtf8(kPrimed);
        // The parameter types do the conversions: a plain false, 0 or "x" becomes the QJsonValue
        // or QString its column was declared with before it is streamed.
        auto row = [](const char* name, Op op, const QJsonObject& reply, const QJsonValue& expected, int code,
                      const QString& text) { QTest::newRow(name) << op << reply << expected << code << text; };

        // Result-only: the default, the last error kept.
        row("setObjectPosition refused", [](TarvexSDK& s) { return QJsonValue(s.setObjectPosition(7, {})); },
            refused, false, int(Code::InvalidArgument), kept);
        row("setFillParams refused", [](TarvexSDK& s) { return QJsonValue(s.setFillParams(7, 0, FillParams())); },
            refused, false, int(Code::InvalidArgument), kept);
        row("objectScale refused", [](TarvexSDK& s) { return point(s.objectScale(7)); }, refused, point({0, 0}),
            int(Code::InvalidArgument), kept);
        row("objectLayerId refused", [](TarvexSDK& s) { return QJsonValue(s.objectLayerId(7)); }, refused, 0,
            int(Code::InvalidArgument), kept);
        row("objectType refused", [](TarvexSDK& s) { return QJsonValue(int(s.objectType(7))); }, refused, 0,
            int(Code::InvalidArgument), kept);
        row("objectBounds refused",
            [](TarvexSDK& s) { return QJsonValue(s.objectBounds(7) == QRectF(0, 0, 0, 0)); }, refused, true,
            int(Code::InvalidArgument), kept);
        row("fillParams refused", [](TarvexSDK& s) { return fill(s.fillParams(7, 0)); }, refused, fill(FillParams()),
            int(Code::InvalidArgument), kept);
        row("layerLaserParams refused", [](TarvexSDK& s) { return laser(s.layerLaserParams(7)); }, refused,
            laser(LaserParams()), int(Code::InvalidArgument), kept);
        // The expected 0 means that alpha is zero too. A default-constructed QColor would give
        // 0xFF000000, opaque black, so the fallback here is a real colour and not an invalid one.
        row("layerColor refused, transparent black", [](TarvexSDK& s) { return QJsonValue(qint64(s.layerColor(1).rgba())); },
            refused, 0, int(Code::InvalidArgument), kept);
        row("currentLayer refused", [](TarvexSDK& s) { return QJsonValue(s.currentLayer()); }, refused, 0,
            int(Code::InvalidArgument), kept);
        row("removeObject refused", [](TarvexSDK& s) { return QJsonValue(s.removeObject(7)); }, refused, false,
            int(Code::InvalidArgument), kept);
        row("removeObjects refused", [](TarvexSDK& s) { return QJsonValue(s.removeObjects({7})); }, refused, false,
            int(Code::InvalidArgument), kept);
        row("duplicateObjects refused", [](TarvexSDK& s) { return ids(s.duplicateObjects({7}, {})); }, refused,
            QJsonArray(), int(Code::InvalidArgument), kept);
        // An empty list counts as a normal answer for this call and leaves the earlier error
        // standing. The two array calls below treat the same reply as a failure and set their own
        // text.
        row("duplicateObjects made nothing", [](TarvexSDK& s) { return ids(s.duplicateObjects({7}, {})); },
            emptyList, QJsonArray(), int(Code::InvalidArgument), kept);

        // Error-reporting: the reply's code unchanged, 0 when it has none.
        row("setBitmapLayer refused", [](TarvexSDK& s) { return QJsonValue(s.setBitmapLayer(7, 3)); }, refused,
            false, 15, "x");
        // The call returns false although the code is 0, so for these calls a zero code alone does
        // not mean success; the text or the return value has to be checked as well.
        row("setBitmapLayer without a code", [](TarvexSDK& s) { return QJsonValue(s.setBitmapLayer(7, 3)); }, noCode,
            false, 0, "y");
        row("setObjectsLayer refused", [](TarvexSDK& s) { return QJsonValue(s.setObjectsLayer({7}, 3)); }, refused,
            0, 15, "x");
        row("groupObjects refused", [](TarvexSDK& s) { return QJsonValue(qint64(s.groupObjects({7, 8}, 0))); },
            refused, 0, 15, "x");
        row("ungroupObject refused", [](TarvexSDK& s) { return QJsonValue(s.ungroupObject(7)); }, refused, false, 15,
            "x");
        row("alignObjects refused",
            [](TarvexSDK& s) { return QJsonValue(s.alignObjects({7, 8}, TarvexSDK::AlignMode::Top)); }, refused, false,
            15, "x");
        row("distributeObjects refused",
            [](TarvexSDK& s) {
                return QJsonValue(s.distributeObjects({7, 8}, TarvexSDK::DistributeMode::Horizontal,
                                                      TarvexSDK::DistributeSpacing::Center));
            },
            refused, false, 15, "x");
        row("arrayObjects refused", [](TarvexSDK& s) { return ids(s.arrayObjects({7}, 2, 1, 1, 0)); }, refused,
            QJsonArray(), 15, "x");
        row("arrayRadial refused", [](TarvexSDK& s) { return ids(s.arrayRadial({7}, 2, {}, 360, true)); }, refused,
            QJsonArray(), 15, "x");
        row("arrayObjects made nothing", [](TarvexSDK& s) { return ids(s.arrayObjects({7}, 2, 1, 1, 0)); }, emptyList,
            QJsonArray(), int(Code::InvalidArgument), "矩形阵列失败：参数无效或无有效对象");
        row("arrayRadial made nothing", [](TarvexSDK& s) { return ids(s.arrayRadial({7}, 2, {}, 360, true)); },
            emptyList, QJsonArray(), int(Code::InvalidArgument), "环形阵列失败：参数无效或无有效对象");
        // A successful reply wipes the primed error: the code goes to 0 and the text is emptied.
        row("groupObjects answered", [](TarvexSDK& s) { return QJsonValue(qint64(s.groupObjects({7, 8}, 0))); },
            QJsonObject{{"result", 9}}, 9, 0, "");

        // setLayerLaserParams: any error is an invalid argument; false is the SDK's own.
        row("setLayerLaserParams refused",
            [](TarvexSDK& s) { s.setLayerLaserParams(1, LaserParams()); return QJsonValue(); }, refused,
            QJsonValue::Undefined, int(Code::InvalidArgument), "x");
        row("setLayerLaserParams answered false",
            [](TarvexSDK& s) { s.setLayerLaserParams(1, LaserParams()); return QJsonValue(); },
            QJsonObject{{"result", false}}, QJsonValue::Undefined, int(Code::Internal), "setLayerLaserParams 失败");
        // A reply with neither an error nor a result ends the same way as an explicit false, so
        // only a true result counts as done.
        row("setLayerLaserParams without a result",
            [](TarvexSDK& s) { s.setLayerLaserParams(1, LaserParams()); return QJsonValue(); }, QJsonObject(),
            QJsonValue::Undefined, int(Code::Internal), "setLayerLaserParams 失败");
        row("setLayerLaserParams answered true",
            [](TarvexSDK& s) { s.setLayerLaserParams(1, LaserParams()); return QJsonValue(); },
            QJsonObject{{"result", true}}, QJsonValue::Undefined, 0, "");
    }

    void replyHandling()
    {
        QFETCH(Op, op);
        QFETCH(QJsonObject, reply);
        QFETCH(QJsonValue, expected);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The canned reply is captured by copy, so the peer holds its own for as long as it runs.
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, reply);
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Has to come after construction and before the operation, since the rows without an error
        // of their own expect this one to be still there.
        prime(sdk);
        const QJsonValue got = op(sdk);
        // Undefined marks calls that return nothing; their operations yield a null QJsonValue,
        // which would not equal Undefined.
        if (!expected.isUndefined())
            QCOMPARE(got, expected);
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), text);
        // Exactly one request: priming sent nothing, and the operation was sent once, without a
        // retry after an error reply.
        QCOMPARE(peer.requests().size(), 1);
    }

    // An SDK whose application could not be reached has neither a document
    // nor a link: the local path's refusals and empty values.
    void withoutDocument_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Two texts exist because some calls report only the executor as absent while others name
        // the document and the executor together; the rows fix which call uses which.
        const QString executor = "executor 为空";
        const QString both = "document 或 executor 为空";
        auto row = [](const char* name, Op op, const QJsonValue& expected, Code code, const QString& text) {
            QTest::newRow(name) << op << expected << int(code) << text;
        };
        row("setObjectPosition", [](TarvexSDK& s) { return QJsonValue(s.setObjectPosition(1, {})); }, false,
            Code::Internal, executor);
        // Layer 300 and, in the next row, an empty id list are given on purpose: the absent
        // document is reported before any complaint about the arguments.
        row("setBitmapLayer", [](TarvexSDK& s) { return QJsonValue(s.setBitmapLayer(1, 300)); }, false,
            Code::Internal, both);
        row("setObjectsLayer", [](TarvexSDK& s) { return QJsonValue(s.setObjectsLayer({}, 300)); }, 0,
            Code::Internal, both);
        row("removeObjects", [](TarvexSDK& s) { return QJsonValue(s.removeObjects({})); }, false, Code::Internal,
            executor);
        row("duplicateObjects", [](TarvexSDK& s) { return ids(s.duplicateObjects({1}, {})); }, QJsonArray(),
            Code::Internal, executor);
        row("groupObjects", [](TarvexSDK& s) { return QJsonValue(qint64(s.groupObjects({1}, 0))); }, 0,
            Code::Internal, both);
        row("ungroupObject", [](TarvexSDK& s) { return QJsonValue(s.ungroupObject(1)); }, false, Code::Internal,
            both);
        row("arrayRadial", [](TarvexSDK& s) { return ids(s.arrayRadial({1}, 2, {}, 360, true)); }, QJsonArray(),
            Code::Internal, both);
        // The query calls from here on fall back to a value and leave the error untouched. The
        // fallbacks are not those of a refused remote call: the current layer is -1 instead of 0,
        // the scale is (1, 1) instead of (0, 0), and the colour is invalid instead of transparent
        // black.
        row("currentLayer", [](TarvexSDK& s) { return QJsonValue(s.currentLayer()); }, -1, Code::None, "");
        row("setCurrentLayer 300 does nothing",
            [](TarvexSDK& s) { s.setCurrentLayer(300); return QJsonValue(s.currentLayer()); }, -1, Code::None, "");
        row("layerColor", [](TarvexSDK& s) { return QJsonValue(s.layerColor(0).isValid()); }, false, Code::None,
            "");
        row("layerLaserParams", [](TarvexSDK& s) { return laser(s.layerLaserParams(0)); }, laser(LaserParams()),
            Code::None, "");
        row("objectScale", [](TarvexSDK& s) { return point(s.objectScale(1)); }, point({1, 1}), Code::None, "");
        row("layerObjectCount", [](TarvexSDK& s) { return QJsonValue(s.layerObjectCount(0)); }, 0, Code::None, "");
    }

    void withoutDocument()
    {
        QFETCH(Op, op);
        QFETCH(QJsonValue, expected);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The constructor must return even though nothing answers on the port, and must leave no
        // error behind, since the last rows expect code None and an empty text after their call.
        TarvexSDK sdk("127.0.0.1", ScriptedRpcPeer::closedPort());
        QCOMPARE(op(sdk), expected);
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), text);
    }
};

// Runs the tests with a QCoreApplication and no window system; QColor and QRectF are plain values
// and need none. The moc include after it is required because the Q_OBJECT class is defined in a
// source file rather than a header.
QTEST_GUILESS_MAIN(TstTarvexSdkEditRequests)
#include "tst_tarvexsdkeditrequests.moc"
