/*
 * Runs one table of SDK operations against TarvexSDK and checks three results of each call: the
 * value it returns, the last error code and text, and the state it leaves in the document.
 * operations_data() stores every case as closures plus expected values, and operations() builds
 * the same scene for each row before running the closure. A local row calls the SDK on the test
 * thread and inspects the SDK's own document. A remote row calls it from a second thread while the
 * test thread keeps the window's event loop running, then inspects the window's document. Undo
 * history and the modified flag are reset between building the scene and the call, so the checks
 * count just what the operation did.
 */
#include "common/rpcwindowrig.h"
#include "common/testobjects.h"
#include "document/markgroup.h"
#include "objects/markbarcode.h"
#include "sdk/sdktestaccess.h"
#include "sdk/sdkvalueforms.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using Code = TarvexSDK::ErrorCode;
using namespace SdkValueForms;

namespace {

// The objects every case starts from.
struct Scene
{
    quint64 a = 0;      // at (0, 0) on layer 2, named "A"
    quint64 b = 0;      // at (4, 0) on layer 1
    quint64 locked = 0; // at (40, 40), locked
    quint64 group = 0;  // a group on layer 3 ...
    quint64 member = 0; // ... of this member and one more, both on layer 3
    quint64 empty = 0;  // an object without outline
    quint64 barcode = 0; // a barcode with its own human-readable text object
    quint64 hrtText = 0;
    static constexpr quint64 x = 900001; // ids no object has
    static constexpr quint64 y = 900002;
};

// Selects the TarvexSDK constructor that operations() uses: the default one for Local, the one
// taking host and port for Remote.
enum class Mode { Local, Remote };
// Idle; the document not editable; the application marking (remote only).
enum class State { Idle, Locked, Marking };

using Op = std::function<QJsonValue(TarvexSDK&, const Scene&)>;
// Runs on the test's thread after the operation, with the operation's value.
using Check = std::function<void(MarkDocument&, const Scene&, const QJsonValue&)>;

} // namespace

// The macro has to stand at global scope, so the unnamed namespace is closed here and reopened
// below. QTest::addColumn and QFETCH need these declarations to carry the types through the data
// table.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(State)

namespace {

// The outline is 2 x 2 and centred on the object's own origin, so the position is also the centre.
// A square placed at (4, 0) covers x from 3 to 5 and y from -1 to 1, and the alignment cases rely
// on that.
TestObject* addSquare(MarkDocument& doc, double x, double y, quint64 layer = 0)
{
    TestObject* object = SequenceTest::addRect(doc, QRectF(-1, -1, 2, 2), layer);
    object->setPosition(QPointF(x, y));
    return object;
}

// Works on the document directly in both modes, so no SDK call is involved before the tested one.
// The order of creation matters: "A" comes first and has to get id 1, which some expected error
// texts contain.
Scene buildScene(MarkDocument& doc)
{
    Scene s;
    TestObject* a = addSquare(doc, 0, 0, 2);
    a->setName(QStringLiteral("A"));
    s.a = a->id();
    s.b = addSquare(doc, 4, 0, 1)->id();
    TestObject* locked = addSquare(doc, 40, 40); // inside the mark area: the scene is marked too
    locked->setLocked(true);
    s.locked = locked->id();
    s.member = addSquare(doc, 20, 20, 3)->id();
    const quint64 other = addSquare(doc, 24, 20, 3)->id();
    s.group = doc.executor()->groupObjects({s.member, other}, 3);
    s.empty = doc.addObject(std::make_unique<TestObject>());
    // The barcode has to be in the document before its text mode is set, because the executor
    // finds it by id. The text object's id can be read from the barcode after that.
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(QStringLiteral("12345"));
    // Ownership moves to the document on the next line. The raw pointer is taken first so that the
    // text id can still be read from the same object.
    MarkBarcode* rawBarcode = barcode.get();
    s.barcode = doc.addObject(std::move(barcode));
    doc.executor()->setBarcodeHrtMode(s.barcode, MarkBarcode::HrtCustomText);
    s.hrtText = rawBarcode->customHrtTextId();
    doc.executor()->clearHistory();
    return s;
}

// Turns an id array returned by an operation back into a list. toInteger() keeps 64-bit integers
// exact, and a value that is not an array gives an empty list, which the size checks then catch.
QList<quint64> idList(const QJsonValue& value)
{
    QList<quint64> out;
    for (const QJsonValue& v : value.toArray())
        out.append(quint64(v.toInteger()));
    return out;
}

// Compared element by element with the array that laser() builds, so the order here has to follow
// that function. Expected wherever a slot has not been set, the slot number is refused, or a write
// did not take effect.
QJsonValue defaultLaser()
{
    return QJsonArray{60, 1000, 50, 1, 70, 2, 2000, 5, 150, 150, 150, 200, false, 0, false};
}

// Degrees in the range -180 to 180, so a point at 270 degrees such as (0, -10) comes back as -90.
// Compare the result with sameAngle(), not with ==.
double angleOf(const QPointF& p)
{
    return std::atan2(p.y(), p.x()) * 180.0 / M_PI;
}

// std::remainder folds the difference into -180 to 180, so whole turns vanish: -90 against 270
// differs by -360, which becomes 0 and counts as equal.
bool sameAngle(double a, double b)
{
    return std::abs(std::remainder(a - b, 360.0)) < 1e-6;
}

// Takes the newest command on the stack, or an empty string when there is none, so a check can
// name the step without testing for an empty stack first.
QString lastUndoText(MarkDocument& doc)
{
    QUndoStack* stack = doc.executor()->undoStack();
    return stack->count() > 0 ? stack->text(stack->count() - 1) : QString();
}

// count() also includes commands that have been undone but can be redone. Checks therefore compare
// this number before they call undo().
int undoCount(MarkDocument& doc)
{
    return doc.executor()->undoStack()->count();
}

// Records an error that no case produces, so that a case can show the last
// error kept. Refused before either mode sends anything.
void prime(TarvexSDK& sdk)
{
    // The cast makes a mode outside the enumeration. The refusal leaves InvalidArgument and the
    // text in kPrimed as the last error.
    sdk.alignObjects({}, TarvexSDK::AlignMode(9));
}

// A primed row expecting this text proves that the operation left the last error alone. A primed
// row expecting an empty text proves that the operation cleared it.
const QString kPrimed = QStringLiteral("无效的对齐模式：9");

} // namespace

// The object, layer and structure operations of the SDK, one table of cases
// run in both modes: locally on the SDK's own document, and remotely against
// a main window in the same test. Rows that hold in one mode only say so in
// their names.
class TstTarvexSdkEditing : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all rows. The fresh settings are put in place first, so that the listening
    // address and port below are written to them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SequenceTest::useFreshSettings(m_dir);
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        // Port 0 asks the system for a free port, so test runs do not collide. The actual number
        // is read back from the window's server when a remote row connects.
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
    }

    void operations_data();
    void operations();

private:
    // Has to outlive all rows because the settings are set up in it. QTemporaryDir removes the
    // directory when the test object is destroyed.
    QTemporaryDir m_dir;
};

namespace {

// Holds no data and only shapes the calls that fill the table. Where the two modes differ in
// value, code, text or undo step name, a case needs one local() and one remote() row instead of
// both().
struct RowAdder
{
    // Both modes, one row each.
    void both(const char* name, State state, bool primed, const Op& op, const QJsonValue& result, Code code,
              const QString& text, const Check& check = Check()) const
    {
        add(Mode::Local, name, state, primed, op, result, code, text, check);
        add(Mode::Remote, name, state, primed, op, result, code, text, check);
    }

    void local(const char* name, State state, bool primed, const Op& op, const QJsonValue& result, Code code,
               const QString& text, const Check& check = Check()) const
    {
        add(Mode::Local, name, state, primed, op, result, code, text, check);
    }

    void remote(const char* name, State state, bool primed, const Op& op, const QJsonValue& result, Code code,
                const QString& text, const Check& check = Check()) const
    {
        add(Mode::Remote, name, state, primed, op, result, code, text, check);
    }

    static void add(Mode mode, const char* name, State state, bool primed, const Op& op, const QJsonValue& result,
                    Code code, const QString& text, const Check& check)
    {
        // The prefix keeps the two rows made by both() apart and lets one mode be picked by tag on
        // the command line.
        const QByteArray tag = QByteArray(mode == Mode::Local ? "local: " : "remote: ") + name;
        // The streamed values have to match the columns of operations_data() in order and exact
        // type. That is why the code is converted to int here.
        QTest::newRow(tag.constData()) << mode << state << primed << op << result << int(code) << text << check;
    }
};

} // namespace

// Qt Test calls this before any row runs, when no scene exists yet. The closures therefore receive
// the ids through Scene at run time, and whatever they capture is captured by value, because the
// locals here are gone by then.
void TstTarvexSdkEditing::operations_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("primed");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QJsonValue>("result"); // undefined: not compared
    // An int rather than the enumeration, so rows can also expect plain numbers such as Code(15)
    // and a failed comparison prints the number.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Check>("check");
    const RowAdder rows;
    // Used where the result contains ids that are known only after the call. The row's check
    // examines the value instead.
    const QJsonValue any = QJsonValue::Undefined;
    const State idle = State::Idle;
    const Code none = Code::None;
    const Code argument = Code::InvalidArgument;

    // ---- object properties, fills and layer membership ------------------------------
    rows.local("setObjectScale 0", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectScale(c.a, 0)); }, false, argument,
               "缩放必须为正数");
    // Both the id and the factor are bad. ObjectNotFound is expected, so the lookup has to come
    // before the check of the factor.
    rows.local("setObjectScale of a missing id, negative", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setObjectScale(Scene::x, -1)); }, false,
               Code::ObjectNotFound, "对象不存在：id=900001");
    // The application refuses the factor; a result-only reply records nothing.
    rows.remote("setObjectScale 0", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectScale(c.a, 0)); }, false, none, "");
    rows.both("setObjectScale 2", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  const bool ok = s.setObjectScale(c.a, 2);
                  return QJsonValue(QJsonArray{ok, point(s.objectScale(c.a))});
              },
              QJsonArray{true, point({2, 2})}, none, "");
    // A factor the shape refuses is not done: nothing moves, no step; the
    // local side says why, the remote one answers false.
    const Op refusedScale = [](TarvexSDK& s, const Scene&) {
        // The width would become 20 x 6000 = 120000 mm, past the 100000 mm named in the error
        // text, while the height would be 15 x 6000 = 90000. The scale and position read
        // afterwards have to be the old ones.
        const quint64 id = s.addRect(QPointF(3, 4), 20, 15);
        // Two getters follow this call, and the local row still expects its error text at the end.
        // Reading a property successfully must not clear the last error.
        const bool ok = s.setObjectScale(id, 6000);
        return QJsonValue(QJsonArray{ok, point(s.objectScale(id)), point(s.objectPosition(id))});
    };
    const Check noScaleStep = [](MarkDocument& doc, const Scene&, const QJsonValue&) {
        // The single step is the one that added the rectangle. The text is compared as well, to
        // show that this step is not a scaling one.
        QCOMPARE(undoCount(doc), 1);
        QVERIFY(lastUndoText(doc) != QStringLiteral("缩放"));
    };
    rows.local("setObjectScale past a shape's width limit", idle, false, refusedScale,
               QJsonArray{false, point({1, 1}), point({3, 4})}, argument,
               "宽度 120000.00 mm 超过上限 100000 mm，未缩放", noScaleStep);
    rows.remote("setObjectScale past a shape's width limit", idle, false, refusedScale,
                QJsonArray{false, point({1, 1}), point({3, 4})}, none, "", noScaleStep);
    // Values below and above the accepted layers are both refused locally with InvalidArgument.
    // The remote row further down gets just false, with no error recorded.
    rows.local("setObjectLayerId 256", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectLayerId(c.a, 256)); }, false,
               argument, "层号超出范围：256");
    rows.local("setObjectLayerId -1", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectLayerId(c.a, -1)); }, false,
               argument, "层号超出范围：-1");
    rows.remote("setObjectLayerId 256", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectLayerId(c.a, 256)); }, false, none,
                "");
    // The member starts on layer 3 along with its group, so reading 9 from both shows that the
    // change reached the member and not just the group object.
    rows.both("setObjectLayerId of a group moves its members", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  const bool ok = s.setObjectLayerId(c.group, 9);
                  return QJsonValue(QJsonArray{ok, s.objectLayerId(c.group), s.objectLayerId(c.member)});
              },
              QJsonArray{true, 9, 9}, none, "");
    // This row and the next two fix the order of the checks. All three use a missing id: a locked
    // document is reported before it, a bad layer is reported before it, and ObjectNotFound
    // appears when neither applies.
    rows.local("setBitmapLayer, document locked, missing id", State::Locked, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setBitmapLayer(Scene::x, 3)); }, false,
               Code::Busy, "文档已锁定");
    rows.local("setBitmapLayer 300 before the lookup", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setBitmapLayer(Scene::x, 300)); }, false,
               argument, "层号超出范围：300");
    rows.local("setBitmapLayer of a missing id", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setBitmapLayer(Scene::x, 3)); }, false,
               Code::ObjectNotFound, "对象不存在：id=900001");
    // The application's refusal arrives with its own code and English text, so this case cannot
    // share a row with the local one.
    rows.remote("setBitmapLayer 300", idle, false,
                [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setBitmapLayer(Scene::x, 300)); }, false,
                Code(15), "Invalid layer: 300");
    // The bitmap layer is separate from the object's own layer: after the call it is 7 while
    // layerId() is still 2. The primed error is cleared by the success.
    rows.both("setBitmapLayer 7", idle, true,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setBitmapLayer(c.a, 7)); }, true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QCOMPARE(doc.findById(c.a)->bitmapLayer(), quint64(7));
                  QCOMPARE(doc.findById(c.a)->layerId(), quint64(2));
              });
    // True means that the call was accepted, not that something moved. The locked object stays at
    // (40, 40) and no undo step appears, in both modes.
    rows.both("setObjectPosition of a locked object", idle, false,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectPosition(c.locked, {1, 1})); }, true,
              none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QCOMPARE(doc.findById(c.locked)->position(), QPointF(40, 40));
                  QCOMPARE(undoCount(doc), 0);
              });
    rows.local("setObjectPosition of a missing id", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setObjectPosition(Scene::x, {1, 1})); }, false,
               Code::ObjectNotFound, "对象不存在：id=900001");
    // The application answers true without looking for the object.
    rows.remote("setObjectPosition of a missing id", idle, false,
                [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setObjectPosition(Scene::x, {1, 1})); }, true,
                none, "");
    rows.both("setters and getters of one object", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  // Elements of a braced list are evaluated from left to right, so all five
                  // setters have run before the getters on the following lines read the values
                  // back.
                  QJsonArray out{s.setObjectPosition(c.a, {3, -2}), s.setObjectRotation(c.a, 30),
                                 s.setObjectVisible(c.a, false), s.setObjectName(c.a, QStringLiteral("Z")),
                                 s.setFillFirst(c.a, true)};
                  out << point(s.objectPosition(c.a)) << s.objectRotation(c.a) << s.objectVisible(c.a)
                      << s.objectName(c.a) << int(s.objectType(c.a)) << int(s.objectType(c.group));
                  return QJsonValue(out);
              },
              QJsonArray{true, true, true, true, true, point({3, -2}), 30, false, "Z", 2, 6}, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QVERIFY(doc.findById(c.a)->fillFirst());
              });
    // Shows that the outline switch is stored as a repeat count: off gives 0 and on gives 1, which
    // the check reads directly from the objects.
    rows.both("setDrawOutline off and on", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  QJsonArray out{s.setDrawOutline(c.a, false), s.objectDrawOutline(c.a)};
                  // Relies on the operands of << being evaluated from left to right, as C++17
                  // guarantees. Otherwise the getter could run before the outline is switched back
                  // on.
                  out << s.setDrawOutline(c.b, false) << s.setDrawOutline(c.b, true) << s.objectDrawOutline(c.b);
                  return QJsonValue(out);
              },
              QJsonArray{true, false, true, true, true}, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QCOMPARE(doc.findById(c.a)->outlineRepeatCount(), 0);
                  QCOMPARE(doc.findById(c.b)->outlineRepeatCount(), 1);
              });
    // An empty list is a success that changes nothing: the count is 0 and the earlier error is
    // gone.
    rows.both("setObjectsLayer of no ids clears the error", idle, true,
              [](TarvexSDK& s, const Scene&) { return QJsonValue(s.setObjectsLayer({}, 3)); }, 0, none, "");
    // The returned count is that of the ids passed, 2 here, although one of them does not exist.
    // Only the existing object moves, in one undo step.
    rows.local("setObjectsLayer with a missing id", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a, Scene::x}, 7)); }, 2,
               none, "",
               [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                   QCOMPARE(doc.findById(c.a)->layerId(), quint64(7));
                   QCOMPARE(undoCount(doc), 1);
                   QCOMPARE(lastUndoText(doc), QString("SDK 移动到层"));
               });
    rows.remote("setObjectsLayer with a missing id", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a, Scene::x}, 7)); }, 2,
                none, "",
                [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                    QCOMPARE(doc.findById(c.a)->layerId(), quint64(7));
                    QCOMPARE(undoCount(doc), 1);
                    // The step name starts with RPC here and with SDK in the local row, which is
                    // why the two modes have separate rows.
                    QCOMPARE(lastUndoText(doc), QString("RPC 移动到层"));
                });
    rows.local("setObjectsLayer 256", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a}, 256)); }, 0, argument,
               "层号超出范围：256");
    rows.remote("setObjectsLayer 256", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a}, 256)); }, 0, Code(15),
                "Invalid layer: 256");
    rows.local("setObjectsLayer, document locked", State::Locked, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a}, 3)); }, 0, Code::Busy,
               "文档已锁定");
    {
        FillParams p;
        p.type = FillParams::Cross;
        p.spacing = 0.25;
        p.angle = 45;
        p.inset = 0.1;
        p.direction = 1;
        p.align = FillAlignCenter;
        p.fillLayer = 4;
        p.repeatCount = 2;
        p.drawOutline = false;
        p.walkEdge = true;
        // Group 1 is written and group 0 read as well, to show that a neighbouring fill group
        // keeps its defaults. The parameters are captured by value because p ends with this block.
        rows.both("setFillParams reads back", idle, false,
                  [p](TarvexSDK& s, const Scene& c) {
                      const bool ok = s.setFillParams(c.a, 1, p);
                      return QJsonValue(QJsonArray{ok, fill(s.fillParams(c.a, 1)), fill(s.fillParams(c.a, 0))});
                  },
                  QJsonArray{true, fill(p), fill(kDefaultFillParams[0])}, none, "");
    }
    // Group numbers on either side of the valid ones give default parameters. The primed error
    // survives, so a caller cannot detect a bad group number from the last error.
    rows.both("fillParams of groups 3 and -1", idle, true,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(QJsonArray{fill(s.fillParams(c.a, 3)), fill(s.fillParams(c.a, -1))});
              },
              QJsonArray{fill(FillParams()), fill(FillParams())}, argument, kPrimed);
    // Each getter has a fixed neutral answer for an id that does not exist: scale 1, layer -1,
    // type 0, and otherwise zero, false, empty or default values. None of them records or clears
    // an error.
    rows.both("getters of a missing id", idle, true,
              [](TarvexSDK& s, const Scene&) {
                  const quint64 x = Scene::x;
                  return QJsonValue(QJsonArray{point(s.objectScale(x)), s.objectLayerId(x), int(s.objectType(x)),
                                               point(s.objectPosition(x)), s.objectRotation(x), s.objectVisible(x),
                                               s.objectDrawOutline(x), s.objectName(x),
                                               fill(s.fillParams(x, 0))});
              },
              QJsonArray{point({1, 1}), -1, 0, point({0, 0}), 0, false, false, "", fill(FillParams())}, argument,
              kPrimed);
    // The square at the origin gives its own outline as bounds. An object without outline gives a
    // null rectangle, so callers have to test for that before using the position.
    rows.both("objectBounds", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  const QRectF a = s.objectBounds(c.a);
                  const QRectF empty = s.objectBounds(c.empty);
                  return QJsonValue(QJsonArray{a.x(), a.y(), a.width(), a.height(), empty.isNull(), empty.x()});
              },
              QJsonArray{-1, -1, 2, 2, true, 0}, none, "");
    // Layer 3 holds the group object and its two members, which makes 3. Layer 2 holds just the
    // first square, and an invalid layer counts as 0.
    rows.both("layerObjectCount counts a group and its members", idle, false,
              [](TarvexSDK& s, const Scene&) {
                  return QJsonValue(QJsonArray{s.layerObjectCount(3), s.layerObjectCount(2), s.layerObjectCount(-1)});
              },
              QJsonArray{3, 1, 0}, none, "");

    // ---- layer parameters and current layer -------------------------------------------
    rows.both("layerLaserParams of an unset slot", idle, true,
              [](TarvexSDK& s, const Scene&) { return laser(s.layerLaserParams(7)); }, defaultLaser(), argument,
              kPrimed);
    // A layer number out of range reads the same as a slot that was never set: default parameters,
    // with the last error untouched.
    rows.both("layerLaserParams 256", idle, true,
              [](TarvexSDK& s, const Scene&) { return laser(s.layerLaserParams(256)); }, defaultLaser(), argument,
              kPrimed);
    rows.both("layerLaserParams -1", idle, true,
              [](TarvexSDK& s, const Scene&) { return laser(s.layerLaserParams(-1)); }, defaultLaser(), argument,
              kPrimed);
    // Writing slot 5 must keep that slot's colour and must not spill into slot 6. The slot gets
    // marked as set, but no undo step is made, so undo() does not take this change back.
    rows.both("setLayerLaserParams 5 reads back", idle, false,
              [](TarvexSDK& s, const Scene&) {
                  const QColor before = s.layerColor(5);
                  s.setLayerLaserParams(5, sampleLaser());
                  return QJsonValue(QJsonArray{laser(s.layerLaserParams(5)), s.layerColor(5) == before,
                                               laser(s.layerLaserParams(6))});
              },
              QJsonArray{laser(sampleLaser()), true, defaultLaser()}, none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue&) {
                  QCOMPARE(doc.params(5).marker, MarkParams::kMarkerSet);
                  QCOMPARE(undoCount(doc), 0);
              });
    // The setter returns nothing and locally records nothing either. Slot 0 is read to show that
    // the refused number did not fall back to it.
    rows.local("setLayerLaserParams 300 keeps the last error", idle, true,
               [](TarvexSDK& s, const Scene&) {
                   s.setLayerLaserParams(300, sampleLaser());
                   return laser(s.layerLaserParams(0));
               },
               defaultLaser(), argument, kPrimed);
    // Here the refusal does get recorded, and reading slot 0 afterwards leaves it in place. The
    // slot must still hold the defaults.
    rows.remote("setLayerLaserParams -1", idle, false,
                [](TarvexSDK& s, const Scene&) {
                    s.setLayerLaserParams(-1, sampleLaser());
                    return laser(s.layerLaserParams(0));
                },
                defaultLaser(), argument, "Invalid layer: -1");
    // rgba() packs alpha, red, green and blue: 255, 10, 20, 30 are FF, 0A, 14, 1E. The value does
    // not fit a signed 32-bit int, hence qint64 on both sides.
    rows.both("setLayerColor and layerColor", idle, false,
              [](TarvexSDK& s, const Scene&) {
                  s.setLayerColor(9, QColor(10, 20, 30));
                  return QJsonValue(qint64(s.layerColor(9).rgba()));
              },
              qint64(0xFF0A141Eu), none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue&) { QVERIFY(doc.isModified()); });
    // Setting the colour a slot already shows must leave the document unmodified and the slot's
    // marker at 0, so the slot does not count as set.
    rows.both("setLayerColor with the present colour changes nothing", idle, false,
              [](TarvexSDK& s, const Scene&) {
                  s.setLayerColor(3, s.layerColor(3));
                  return QJsonValue(s.isModified());
              },
              false, none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue&) { QCOMPARE(doc.params(3).marker, quint64(0)); });
    rows.local("layerColor 256 is invalid", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.layerColor(256).isValid()); }, false, none, "");
    rows.remote("layerColor 256 is slot 0's", idle, false,
                [](TarvexSDK& s, const Scene&) {
                    // Slot 0 gets a recognisable colour first. Layer 256 answering 0xFF010203 then
                    // proves that the value comes from slot 0.
                    s.setLayerColor(0, QColor(1, 2, 3));
                    return QJsonValue(qint64(s.layerColor(256).rgba()));
                },
                qint64(0xFF010203u), none, "");
    rows.both("setCurrentLayer 4", idle, false,
              [](TarvexSDK& s, const Scene&) {
                  s.setCurrentLayer(4);
                  return QJsonValue(s.currentLayer());
              },
              4, none, "");
    // Layer 2 is chosen first, so the final value shows that the refused call kept the current
    // layer.
    rows.local("setCurrentLayer 256", idle, false,
               [](TarvexSDK& s, const Scene&) {
                   s.setCurrentLayer(2);
                   s.setCurrentLayer(256);
                   return QJsonValue(s.currentLayer());
               },
               2, argument, "层号超出范围：256");
    // The primed error is still there after a good call and an ignored one, so remotely this
    // setter neither clears nor records an error.
    rows.remote("setCurrentLayer 256 is ignored there", idle, true,
                [](TarvexSDK& s, const Scene&) {
                    s.setCurrentLayer(2);
                    s.setCurrentLayer(256);
                    return QJsonValue(s.currentLayer());
                },
                2, argument, kPrimed);

    // ---- structure editing ----------------------------------------------------------------
    rows.both("arrayObjects 3 x 2", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayObjects({c.a, c.b}, 3, 2, 10, 5)); }, any, none,
              "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue& result) {
                  const QList<quint64> made = idList(result);
                  // 3 columns x 2 rows = 6 cells of two objects each, which makes 12 ids. The
                  // first cell is the originals themselves, so 10 objects are new.
                  QCOMPARE(made.size(), 12);
                  QCOMPARE(made.mid(0, 2), (QList<quint64>{c.a, c.b}));
                  // Offsets of the five new cells in the order they are returned: along the first
                  // row, then along the second.
                  const QList<QPointF> offsets{{10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
                  // Each cell contributes the copy of a and then that of b. For k = 3 the offset
                  // is (10, 5), so index 8 is a's copy at (10, 5) and index 9 is b's copy at (14,
                  // 5).
                  for (int k = 0; k < offsets.size(); ++k) {
                      QCOMPARE(doc.findById(made.at(2 + 2 * k))->position(), QPointF(0, 0) + offsets.at(k));
                      QCOMPARE(doc.findById(made.at(3 + 2 * k))->position(), QPointF(4, 0) + offsets.at(k));
                  }
                  QCOMPARE(undoCount(doc), 1);
                  // One undo has to remove all 10 copies together and leave both originals in
                  // place.
                  const size_t before = doc.objects().size();
                  doc.executor()->undo();
                  QCOMPARE(doc.objects().size(), before - 10);
                  QVERIFY(doc.findById(c.a) && doc.findById(c.b));
              });
    // A single cell is a success without work: the original id comes back, no undo step is made,
    // and the earlier error is cleared.
    rows.both("arrayObjects 1 x 1", idle, true,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayObjects({c.a}, 1, 1, 10, 0)); }, any, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue& result) {
                  QCOMPARE(idList(result), QList<quint64>{c.a});
                  QCOMPARE(undoCount(doc), 0);
              });
    rows.both("arrayObjects without spacing", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayObjects({c.a}, 2, 1, 0, 0)); }, QJsonArray(),
              argument, "矩形阵列失败：参数无效或无有效对象");
    // 50 x 21 = 1050 cells are refused as a whole. The caller gets an empty list, not a shortened
    // array.
    rows.both("arrayObjects of 1050 cells", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayObjects({c.a}, 50, 21, 1, 1)); }, QJsonArray(),
              argument, "矩形阵列失败：参数无效或无有效对象");
    rows.local("arrayObjects, document locked", State::Locked, false,
               [](TarvexSDK& s, const Scene& c) { return ids(s.arrayObjects({c.a}, 2, 1, 5, 0)); }, QJsonArray(),
               Code::Busy, "文档已锁定");
    // The object sits at (0, 0) and the centre at (-10, 0), so the radius is 10 and the starting
    // angle is 0. The angles expected below are therefore the turns of the copies themselves.
    const auto radial = [](double total, bool rotate) -> Op {
        return [total, rotate](TarvexSDK& s, const Scene& c) {
            return ids(s.arrayRadial({c.a}, 4, QPointF(-10, 0), total, rotate));
        };
    };
    // Takes the expected angles of the three copies, without the original at angle 0, in the order
    // in which the ids are returned.
    const auto radialCheck = [](const QList<double>& angles, bool rotate) -> Check {
        return [angles, rotate](MarkDocument& doc, const Scene& c, const QJsonValue& result) {
            const QList<quint64> made = idList(result);
            QCOMPARE(made.size(), 4);
            QCOMPARE(made.first(), c.a);
            // Index 0 is the original, so copy k is compared with angle k - 1.
            for (int k = 1; k < 4; ++k) {
                const MarkObject* copy = doc.findById(made.at(k));
                const QPointF offset = copy->position() - QPointF(-10, 0);
                QVERIFY2(sameAngle(angleOf(offset), angles.at(k - 1)), qPrintable(QString::number(angleOf(offset))));
                QVERIFY(std::abs(std::hypot(offset.x(), offset.y()) - 10) < 1e-9);
                // The original has rotation 0, so a turned copy has exactly its angle on the
                // circle as rotation. Without turning, it keeps 0 and only its position changes.
                QVERIFY(sameAngle(copy->rotation(), rotate ? angles.at(k - 1) : 0.0));
            }
            QCOMPARE(undoCount(doc), 1);
        };
    };
    // A full turn is divided by the count: 360 / 4 = 90. Dividing by the three gaps between four
    // objects would put the last copy on top of the original.
    rows.both("arrayRadial 4 at 360", idle, false, radial(360, true), any, none, "",
              radialCheck({90, 180, 270}, true));
    // A partial arc is divided by the gaps between the objects: 90 / 3 = 30, so the last copy
    // lands on the end of the arc at 90.
    rows.both("arrayRadial 4 at 90", idle, false, radial(90, true), any, none, "",
              radialCheck({30, 60, 90}, true));
    rows.both("arrayRadial without rotation", idle, false, radial(360, false), any, none, "",
              radialCheck({90, 180, 270}, false));
    // A count of 1 is an error here, unlike arrayObjects, where a 1 x 1 grid returns the original.
    rows.both("arrayRadial count 1", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayRadial({c.a}, 1, {}, 360, true)); }, QJsonArray(),
              argument, "环形阵列失败：参数无效或无有效对象");
    rows.both("arrayRadial count 1001", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.arrayRadial({c.a}, 1001, {}, 360, true)); },
              QJsonArray(), argument, "环形阵列失败：参数无效或无有效对象");
    // The list holds only the new ids, not the originals as arrayObjects does. Callers cannot
    // match it to their input by index, because a locked object leaves no entry.
    rows.both("duplicateObjects passes a locked object over", idle, false,
              [](TarvexSDK& s, const Scene& c) { return ids(s.duplicateObjects({c.a, c.locked}, {5, 5})); }, any,
              none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue& result) {
                  const QList<quint64> made = idList(result);
                  QCOMPARE(made.size(), 1);
                  QCOMPARE(doc.findById(made.first())->position(), QPointF(5, 5));
                  QCOMPARE(undoCount(doc), 1);
              });
    rows.local("duplicateObjects of a locked object only", idle, false,
               [](TarvexSDK& s, const Scene& c) { return ids(s.duplicateObjects({c.locked}, {5, 5})); },
               QJsonArray(), Code::Internal, "复制失败");
    // With nothing to copy the remote call returns an empty list and leaves the earlier error
    // standing, so the error text says nothing about this call.
    rows.remote("duplicateObjects of a locked object only", idle, true,
                [](TarvexSDK& s, const Scene& c) { return ids(s.duplicateObjects({c.locked}, {5, 5})); },
                QJsonArray(), argument, kPrimed);
    // A locked document is reported as Internal with the general copy failure text, not as Busy as
    // arrayObjects does.
    rows.local("duplicateObjects, document locked", State::Locked, false,
               [](TarvexSDK& s, const Scene& c) { return ids(s.duplicateObjects({c.a}, {5, 5})); }, QJsonArray(),
               Code::Internal, "复制失败");
    rows.local("groupObjects of one id", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a}, 0))); }, 0,
               argument, "组合至少需要 2 个对象");
    rows.remote("groupObjects of one id", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a}, 0))); }, 0,
                Code(15), "Need at least 2 ids");
    // A negative layer makes the group take the layer of the first id in the list: a is on 2 and b
    // on 1, so the group ends up on 2. The children keep the order of the list.
    rows.both("groupObjects on layer -7 takes the first member's", idle, true,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a, c.b}, -7))); }, any,
              none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue& result) {
                  const auto* group = dynamic_cast<const MarkGroup*>(doc.findById(quint64(result.toInteger())));
                  QVERIFY(group);
                  QCOMPARE(group->layerId(), quint64(2));
                  QCOMPARE(group->children(), (QList<quint64>{c.a, c.b}));
              });
    // An object that already belongs to a group cannot join another one. The local text names
    // three possible causes, so it does not tell them apart.
    rows.local("groupObjects with a group member", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a, c.member}, 0))); },
               0, Code::Internal, "groupObjects 失败（对象无效、已属于组合或文档锁定）");
    rows.remote("groupObjects with a group member", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a, c.member}, 0))); },
                0, Code(15), "groupObjects failed");
    rows.local("groupObjects, document locked", State::Locked, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a, c.b}, 0))); }, 0,
               Code::Busy, "文档已锁定");
    // The id in the expected text is that of the first square, which operations() verifies to be 1
    // before the call.
    rows.local("ungroupObject of a shape", idle, false,
               [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.ungroupObject(c.a)); }, false,
               Code::ObjectNotFound, "对象不是组合：id=1");
    rows.remote("ungroupObject of a shape", idle, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.ungroupObject(c.a)); }, false, Code(15),
                "Object is not a group: 1");
    // Ungrouping deletes the group object but keeps its members. One undo has to bring the group
    // back under the same id and link the member to it again.
    rows.both("ungroupObject of a group", idle, true,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.ungroupObject(c.group)); }, true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QVERIFY(!doc.findById(c.group));
                  QVERIFY(doc.findById(c.member));
                  QCOMPARE(doc.findById(c.member)->parentGroupId(), quint64(0));
                  doc.executor()->undo();
                  QVERIFY(dynamic_cast<const MarkGroup*>(doc.findById(c.group)));
                  QCOMPARE(doc.findById(c.member)->parentGroupId(), c.group);
              });
    rows.both("alignObjects mode 9", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.alignObjects({c.a, c.b}, TarvexSDK::AlignMode(9)));
              },
              false, argument, "无效的对齐模式：9");
    // An enumeration value cast from an unknown number gives the same code and the same text in
    // both modes, so one both() row covers it.
    rows.both("distributeObjects direction 2", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.distributeObjects({c.a, c.b}, TarvexSDK::DistributeMode(2),
                                                        TarvexSDK::DistributeSpacing::Center));
              },
              false, argument, "无效的分布方向：2");
    rows.both("distributeObjects spacing -1", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.distributeObjects({c.a, c.b}, TarvexSDK::DistributeMode::Vertical,
                                                        TarvexSDK::DistributeSpacing(-1)));
              },
              false, argument, "无效的分布间距模式：-1");
    // A lone object is already aligned, so the call succeeds without an undo step and clears the
    // primed error.
    rows.both("alignObjects of one object changes nothing", idle, true,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.alignObjects({c.b}, TarvexSDK::AlignMode::Left)); },
              true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QCOMPARE(doc.findById(c.b)->position(), QPointF(4, 0));
                  QCOMPARE(undoCount(doc), 0);
              });
    // The right edges are at 1 for a and 5 for b. Aligning to the rightmost one moves a by 4, so
    // its position becomes (4, 0), and b stays.
    rows.both("alignObjects right", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.alignObjects({c.a, c.b}, TarvexSDK::AlignMode::Right));
              },
              true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QCOMPARE(doc.findById(c.a)->position(), QPointF(4, 0));
                  QCOMPARE(undoCount(doc), 1);
              });
    // Two objects have nothing between them to space out, so the call succeeds without an undo
    // step.
    rows.both("distributeObjects of two objects changes nothing", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.distributeObjects({c.a, c.b}, TarvexSDK::DistributeMode::Horizontal,
                                                        TarvexSDK::DistributeSpacing::Edge));
              },
              true, none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue&) { QCOMPARE(undoCount(doc), 0); });
    // The vertical centres are 0, 0 and 20, which is uneven, so something has to move. The group
    // takes part as one object, and the whole change is a single undo step.
    rows.both("distributeObjects of three objects", idle, false,
              [](TarvexSDK& s, const Scene& c) {
                  return QJsonValue(s.distributeObjects({c.a, c.b, c.group}, TarvexSDK::DistributeMode::Vertical,
                                                        TarvexSDK::DistributeSpacing::Center));
              },
              true, none, "",
              [](MarkDocument& doc, const Scene&, const QJsonValue&) { QCOMPARE(undoCount(doc), 1); });
    rows.local("alignObjects, document locked", State::Locked, false,
               [](TarvexSDK& s, const Scene& c) {
                   return QJsonValue(s.alignObjects({c.a, c.b}, TarvexSDK::AlignMode::Left));
               },
               false, Code::Busy, "文档已锁定");
    rows.local("removeObjects of no ids", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.removeObjects({})); }, false, argument,
               "ID 列表为空");
    // Both ids are missing, which is an error locally. A list with at least one existing id
    // succeeds, as a later row shows.
    rows.local("removeObjects of missing ids", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.removeObjects({Scene::x, Scene::y})); }, false,
               Code::ObjectNotFound, "所有 ID 都不存在");
    // The application answers true whatever happened; the error is not read.
    rows.remote("removeObjects of no ids", idle, true,
                [](TarvexSDK& s, const Scene&) { return QJsonValue(s.removeObjects({})); }, true, argument, kPrimed);
    rows.remote("removeObjects of missing ids", idle, true,
                [](TarvexSDK& s, const Scene&) { return QJsonValue(s.removeObjects({Scene::x, Scene::y})); }, true,
                argument, kPrimed);
    // The missing id is passed over without an error, and the existing object is removed in one
    // undo step.
    rows.both("removeObjects with a missing id", idle, false,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.removeObjects({c.a, Scene::x})); }, true, none,
              "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QVERIFY(!doc.findById(c.a));
                  QCOMPARE(undoCount(doc), 1);
              });
    rows.both("removeObject of a group takes its members", idle, false,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.removeObject(c.group)); }, true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  QVERIFY(!doc.findById(c.group));
                  QVERIFY(!doc.findById(c.member));
              });
    rows.both("removeObject of a barcode takes its text", idle, false,
              [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.removeObject(c.barcode)); }, true, none, "",
              [](MarkDocument& doc, const Scene& c, const QJsonValue&) {
                  // Makes sure the scene really had a text object. Otherwise the lookup of its id
                  // further down could pass without proving anything.
                  QVERIFY(c.hrtText != 0);
                  QVERIFY(!doc.findById(c.barcode));
                  QVERIFY(!doc.findById(c.hrtText));
                  QCOMPARE(undoCount(doc), 1);
              });
    rows.local("removeObject of a missing id", idle, false,
               [](TarvexSDK& s, const Scene&) { return QJsonValue(s.removeObject(Scene::x)); }, false,
               Code::ObjectNotFound, "对象不存在：id=900001");

    // ---- the application marking ------------------------------------------------------------
    rows.remote("removeObject while marking", State::Marking, true,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.removeObject(c.a)); }, false, argument,
                kPrimed, [](MarkDocument& doc, const Scene& c, const QJsonValue&) { QVERIFY(doc.findById(c.a)); });
    // During a job this call records the busy text with Code(7), whereas removeObject above
    // returns false and leaves the earlier error in place.
    rows.remote("groupObjects while marking", State::Marking, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(qint64(s.groupObjects({c.a, c.b}, 0))); }, 0,
                Code(7), "Document is busy (marking in progress)");
    rows.remote("setObjectsLayer while marking", State::Marking, false,
                [](TarvexSDK& s, const Scene& c) { return QJsonValue(s.setObjectsLayer({c.a}, 3)); }, 0, Code(7),
                "Document is busy (marking in progress)");
    // The setter has no return value, so the recorded text is the sign of the refusal. It comes
    // with InvalidArgument, not the Code(7) of the rows above. Slot 5 must still read as default.
    rows.remote("setLayerLaserParams while marking", State::Marking, false,
                [](TarvexSDK& s, const Scene&) {
                    s.setLayerLaserParams(5, sampleLaser());
                    return laser(s.layerLaserParams(5));
                },
                defaultLaser(), argument, "Document is busy (marking in progress)");
    // A refused copy during a job looks the same as one with nothing to copy: an empty list and
    // the earlier error unchanged.
    rows.remote("duplicateObjects while marking", State::Marking, true,
                [](TarvexSDK& s, const Scene& c) { return ids(s.duplicateObjects({c.a}, {1, 1})); }, QJsonArray(),
                argument, kPrimed);
}

// Handles one row: build the scene, set the state, reset the history, run the operation, then
// compare the value, the error and the document in that order.
void TstTarvexSdkEditing::operations()
{
    QFETCH(Mode, mode);
    QFETCH(State, state);
    QFETCH(bool, primed);
    QFETCH(Op, op);
    QFETCH(QJsonValue, result);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(Check, check);

    // Declared before the SDK because locals are destroyed in reverse order: a remote SDK object
    // goes away before the window it is connected to.
    std::unique_ptr<RpcWindowTest::CardRig> card;
    std::unique_ptr<TarvexSDK> sdk;
    MarkDocument* doc = nullptr;
    // The local SDK has to exist before the scene, since the scene is built in its document. The
    // remote one is created later, once the window's document is ready.
    if (mode == Mode::Local) {
        sdk = std::make_unique<TarvexSDK>();
        doc = TarvexSdkTestAccess::document(*sdk);
    } else {
        card = std::make_unique<RpcWindowTest::CardRig>();
        doc = &card->rig.document;
    }
    const Scene scene = buildScene(*doc);
    QCOMPARE(scene.a, quint64(1)); // some texts name it
    // Comes after the scene is built, so that the objects and the group are created in an editable
    // document.
    if (state == State::Locked)
        doc->setEditable(false);
    if (state == State::Marking)
        QVERIFY(card->startJob());
    // Discards what building the scene and setting the state left behind. Without this, checks
    // such as an undo count of 0 or isModified() would also see the preparation.
    doc->executor()->clearHistory();
    doc->setModified(false);

    QJsonValue got;
    if (mode == Mode::Local) {
        if (primed)
            prime(*sdk);
        got = op(*sdk, scene);
    } else {
        // The window answers on this thread, so the blocking calls go from another.
        sdk = std::make_unique<TarvexSDK>(QStringLiteral("127.0.0.1"), card->rig.window.rpcServer()->serverPort());
        // Atomic because the test thread polls it while the other thread sets it. The plain
        // variable got needs no such protection, because it is read only after join().
        std::atomic<bool> done{false};
        std::thread caller([&] {
            if (primed)
                prime(*sdk);
            got = op(*sdk, scene);
            done = true;
        });
        // Waiting this way keeps processing events, which the window needs in order to answer.
        // Joining straight away would block both threads: the caller waiting for a reply, and this
        // thread for the caller.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
        // Has to come before QVERIFY, which returns from the function on failure. Destroying a
        // std::thread that has not been joined ends the program.
        caller.join();
        QVERIFY(finished);
    }

    if (!result.isUndefined())
        QCOMPARE(got, result);
    QCOMPARE(int(sdk->lastErrorCode()), code);
    QCOMPARE(sdk->lastError(), text);
    // Runs last because some checks call undo() and so change the document. It works on this
    // thread, which owns the document in both modes.
    if (check)
        check(*doc, scene, got);
    // The job is still running at this point. It is aborted and the window becomes idle before the
    // rig is destroyed at the end of the function.
    if (state == State::Marking) {
        QCOMPARE(RpcWindowTest::result(card->rig.client, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(RpcWindowTest::result(card->rig.client, R"({"method":"waitForIdle","params":{"timeout":20000}})"),
                 QJsonValue(true));
    }
}

// Supplies main() with the application object that the window needs. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstTarvexSdkEditing)
#include "tst_tarvexsdkediting.moc"
