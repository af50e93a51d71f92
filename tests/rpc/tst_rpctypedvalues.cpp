/*
 * Sends JSON requests as raw text to a running window's RPC server and checks how it treats values
 * of the wrong JSON kind, with a few right ones for contrast. Document and settings methods run
 * against one rig built in initTestCase, and a refusal there is proved by comparing a byte
 * snapshot from before the request with one from after it. Card methods get a new simulator rig
 * for each data row, where the simulator's counters and job records serve as proof. The shared rig
 * keeps its state from one test function to the next, so the order of the slots matters: the last
 * test reads a laser power that an earlier one wrote.
 */
#include "common/rpcwindowrig.h"
#include "coordinator/markcoordinator.h"
#include "document/markparams.h"
#include "sequence/sequencetesthelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace RpcWindowTest;

// A setter that gets a value of the wrong kind ("power": "90") refuses the
// whole request with 4 and changes nothing: a client's string is never
// written as 0.
class TestRpcTypedValues : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built in initTestCase and not with the class, because prepareSettings has to run first. It
    // is declared after m_dir, so it is destroyed before the temporary directory is removed.
    std::unique_ptr<Rig> m_rig;
    // Ids in the shared document, filled in by initTestCase. 0 means not created.
    qint64 m_rect = 0;
    qint64 m_text = 0;
    qint64 m_barcode = 0;

    // The params are spliced in as text and not built from a QJsonObject, so the kind written in a
    // test is exactly the kind sent: "90" stays a string. A reply that is not a JSON object comes
    // back as an empty one, whose value("result") is undefined and so equals no expected value.
    QJsonObject ask(const QByteArray& method, const QByteArray& params)
    {
        return QJsonDocument::fromJson(
                   call(m_rig->client, R"({"method":")" + method + R"(","params":)" + params + "}"))
            .object();
    }

    // "@R", "@T" and "@B" stand for the rectangle, the text and the barcode.
    QByteArray withIds(QByteArray params) const
    {
        // This is plain text replacement done before any JSON is parsed, so the quotes around a
        // placeholder decide its kind. With a text id of 2, [@T] becomes the number list [2],
        // while "ids":"@T" becomes the string "2": a valid id of the wrong kind.
        return params.replace("@R", QByteArray::number(m_rect))
            .replace("@T", QByteArray::number(m_text))
            .replace("@B", QByteArray::number(m_barcode));
    }

    // Everything the methods below could change: the document as saved,
    // its undo steps, and the two settings.
    QByteArray state()
    {
        // Each call overwrites the same file. Comparing two snapshots relies on an unchanged
        // document being saved as the same bytes both times.
        const QString path = m_dir.filePath(QStringLiteral("state.nuv"));
        if (!m_rig->document.saveToFile(path))
            return "not saved";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "not read";
        const AppSettings* s = AppSettings::instance();
        // The undo count also catches a request that leaves the document looking the same but
        // pushes an undo step. The settings part is there for the setMarkAreaSize and setLaserType
        // rows. The tail reads like "|undo=3|area=120x120|laser=1".
        return file.readAll() + "|undo=" + QByteArray::number(m_rig->undoCount()) + "|area="
            + QByteArray::number(s->markAreaWidth()) + "x" + QByteArray::number(s->markAreaHeight())
            + "|laser=" + QByteArray::number(s->laserType());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Comes before the Rig is built, so that whatever the Rig reads from the settings at
        // construction is already in place.
        prepareSettings(m_dir.path());
        m_rig = std::make_unique<Rig>();
        m_rect = ask("addRect", R"({"w":10,"h":6,"cx":5,"cy":5})").value("result").toInteger();
        m_text = ask("addText", R"({"text":"SN","cx":-10,"cy":0})").value("result").toInteger();
        m_barcode = ask("addBarcode", R"({"text":"12345678","type":20,"cx":20,"cy":0})").value("result").toInteger();
        // toInteger() gives 0 when a reply has no result, so a failed add is caught here. A
        // failure in initTestCase makes QtTest skip the test functions, which would otherwise run
        // with useless ids.
        QVERIFY(m_rect > 0 && m_text > 0 && m_barcode > 0);
        // 60 differs from the 90 and 70 used in the rows below, so a power written by mistake
        // would show up in state().
        QCOMPARE(ask("setLayerLaserParams", R"({"layer":5,"power":60})").value("result"), QJsonValue(true));
    }

    // Some rows mix right and wrong values to prove that nothing is applied halfway: "power":70
    // comes with "speed":null, and the power must not change either. The import rows name files
    // that do not exist, yet expect the parameter error, so the kinds have to be checked before
    // the file is opened.
    void wrongKindIsRefusedAndChangesNothing_data()
    {
        addRefusalColumns();
        // Each row holds its name, the method, the params and the key the error must name. For
        // nested objects that is the inner key, "spacing" and not "params", but a bad coordinate
        // inside a polyline is reported as "points". The layer colour rows also cover a missing
        // key and a negative number, which are refused in the same way.
        const RefusalRow rows[] = {
            {"laser power as a string", "setLayerLaserParams", R"({"layer":5,"power":"90"})", "power"},
            {"laser speed null", "setLayerLaserParams", R"({"layer":5,"power":70,"speed":null})", "speed"},
            {"laser repeat count a fraction", "setLayerLaserParams", R"({"layer":5,"repeatCount":1.5})",
             "repeatCount"},
            {"laser switch as a string", "setLayerLaserParams", R"({"layer":5,"simpleMode":"true"})", "simpleMode"},
            {"position x as a string", "setObjectPosition", R"({"id":@R,"x":"10","y":5})", "x"},
            {"rotation null", "setObjectRotation", R"({"id":@R,"deg":null})", "deg"},
            {"scale as a string", "setObjectScale", R"({"id":@R,"s":"2"})", "s"},
            {"visibility as a string", "setObjectVisible", R"({"id":@R,"v":"false"})", "v"},
            {"mark area as a string", "setMarkAreaSize", R"({"w":"120","h":120})", "w"},
            {"document end delay as a string", "setDocumentParams", R"({"endTcUs":"5"})", "endTcUs"},
            {"laser type as a string", "setLaserType", R"({"type":"1"})", "type"},
            {"fill spacing as a string", "setFillParams",
             R"({"id":@R,"group":0,"params":{"type":1,"spacing":"0.1","repeatCount":1}})", "spacing"},
            {"fill group as a string", "setFillParams", R"({"id":@R,"group":"0","params":{"type":1}})", "group"},
            {"numbering start not a number", "setNumbering", R"({"id":@T,"startValue":"abc"})", "startValue"},
            {"numbering padding as a string", "setNumbering", R"({"id":@T,"enabled":true,"padding":"4"})", "padding"},
            {"numbering switch as a number", "setNumbering", R"({"id":@T,"enabled":1})", "enabled"},
            {"numbering prefix as a number", "setNumbering", R"({"id":@T,"prefix":5})", "prefix"},
            {"new rectangle width as a string", "addRect", R"({"w":"10","h":5})", "w"},
            {"new line end null", "addLine", R"({"x1":0,"y1":0,"x2":null,"y2":5})", "x2"},
            {"polyline point as a string", "addPolyline", R"({"points":[{"x":"1","y":2},{"x":3,"y":4}]})", "points"},
            {"array columns as a string", "arrayObjects", R"({"ids":[@R],"cols":"3","rows":1,"dx":12,"dy":0})",
             "cols"},
            {"duplicate offset as a string", "duplicateObjects", R"({"ids":[@R],"ox":"5","oy":0})", "ox"},
            {"text spacing as a string", "setTextCharSpacing", R"({"id":@T,"mm":"1"})", "mm"},
            {"text pixel size as a string", "setTextPixelSize", R"({"id":@T,"px":"40"})", "px"},
            {"text font size as a string", "setTextFontSystem", R"({"id":@T,"font":{"pixelSize":"40"}})",
             "pixelSize"},
            {"new text line spacing as a string", "addText", R"({"text":"A","lineSpacing":"2"})", "lineSpacing"},
            {"bar height as a string", "setBarcodeBarHeightMM", R"({"id":@B,"mm":"8"})", "mm"},
            {"dot style as a string", "setBarcodeDotStyle", R"({"id":@B,"style":"1"})", "style"},
            {"image centre as a string", "importImage", R"({"path":"/nonexistent.png","cx":"5","cy":0})", "cx"},
            {"import centre as a string", "importCad",
             R"({"path":"/nonexistent.dxf","options":{"targetCenterX":"5"}})", "targetCenterX"},
            {"import mode as a string", "importCad", R"({"path":"/nonexistent.dxf","options":{"mode":"1"}})",
             "mode"},
            // Each of these was once taken as a default and answered as done.
            {"barcode bitmap as no", "setBarcodeProps", R"({"id":@B,"props":{"isBitmap":"no"}})", "isBitmap"},
            {"barcode dot size as a string", "setBarcodeProps", R"({"id":@B,"props":{"dotSizePercent":"50"}})",
             "dotSizePercent"},
            {"barcode bar height as a string", "setBarcodeProps", R"({"id":@B,"props":{"barHeightMM":"3"}})",
             "barHeightMM"},
            {"new barcode bitmap as no", "addBarcode", R"({"text":"1","type":20,"props":{"isBitmap":"no"}})",
             "isBitmap"},
            {"layer colour as a word", "setLayerColor", R"({"layer":5,"color":"red"})", "color"},
            {"layer colour null", "setLayerColor", R"({"layer":5,"color":null})", "color"},
            {"layer colour missing", "setLayerColor", R"({"layer":5})", "color"},
            {"layer colour negative", "setLayerColor", R"({"layer":5,"color":-1})", "color"},
            {"import keeps position as a string", "importCad",
             R"({"path":"/nonexistent.dxf","options":{"preservePosition":"true"}})", "preservePosition"},
            {"new text size as a string", "addText", R"({"text":"A","font":{"pixelSize":"200"}})", "pixelSize"},
            {"font not an object", "setFont", R"({"id":@T,"font":"24"})", "font"},
            {"system font not an object", "setTextFontSystem", R"({"id":@T,"font":24})", "font"},
            {"text as a number", "setText", R"({"id":@T,"text":42})", "text"},
            {"text as an array", "setText", R"({"id":@T,"text":["SN"]})", "text"},
            {"text null", "setText", R"({"id":@T,"text":null})", "text"},
            {"barcode text as a number", "setBarcodeText", R"({"id":@B,"text":12345678})", "text"},
            {"new text as a number", "addText", R"({"text":42})", "text"},
            {"advance ids as a string", "numberingAdvance", R"({"ids":"@T"})", "ids"},
            {"current layer as a string", "setCurrentLayer", R"({"layer":"3"})", "layer"},
            {"object layer as a string", "setObjectLayerId", R"({"id":@R,"layer":"3"})", "layer"},
            {"bitmap layer as a string", "setBitmapLayer", R"({"id":@R,"layer":"3"})", "layer"},
            {"objects layer as a string", "setObjectsLayer", R"({"ids":[@R],"layer":"3"})", "layer"},
            {"group layer as a string", "groupObjects", R"({"ids":[@R,@T],"layer":"3"})", "layer"},
        };
        for (const auto& r : rows)
            addRefusalRow(r.row, r);
    }

    void wrongKindIsRefusedAndChangesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QString, key);
        // Taken anew for each row, since all rows share one rig. A row that did change something
        // fails by itself and does not make the following rows fail.
        const QByteArray before = state();
        const QJsonObject reply = ask(method, withIds(params));
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ") + key);
        QCOMPARE(reply.value("errorCode").toInt(), 4);
        // These methods send no result at all with the error, unlike startMarking, which answers
        // false beside it.
        QVERIFY(!reply.contains("result"));
        QCOMPARE(state(), before);
    }

    // The rule refuses the wrong kind only: right values, 64-bit values as
    // decimal strings and absent keys behave as before.
    void rightKindsStillApply()
    {
        QCOMPARE(ask("setLayerLaserParams", R"({"layer":5,"power":90})").value("result"), QJsonValue(true));
        // Read straight from the document and not through RPC, so the value is known to have been
        // stored and not just echoed.
        QCOMPARE(readLaserParams(m_rig->document.params(5)).power, 90.0);
        QCOMPARE(ask("setLayerLaserParams", R"({"layer":5,"speed":800})").value("result"), QJsonValue(true));
        QCOMPARE(readLaserParams(m_rig->document.params(5)).power, 90.0); // an absent key keeps its value

        // startValue is taken as a decimal string, so "7" is accepted where the row with "abc" is
        // refused. It reads back as the number 7.
        QCOMPARE(ask("setNumbering", withIds(R"({"id":@T,"startValue":"7","step":1})")).value("result"),
                 QJsonValue(true));
        QCOMPARE(ask("numberingInfo", withIds(R"({"id":@T})")).value("result").toObject().value("startValue"),
                 QJsonValue(7));

        // Moves the rectangle and returns the x of its bounds. That x need not equal the position
        // sent, so the test compares two moves: going from 30 to 40 must shift the bounds by 10,
        // whatever the offset between the two.
        const auto leftAt = [&](const QByteArray& x) {
            ask("setObjectPosition", withIds(R"({"id":@R,"x":)" + x + R"(,"y":4})"));
            return ask("objectBounds", withIds(R"({"id":@R})")).value("result").toObject().value("x").toDouble();
        };
        // Stored first because both calls move the same rectangle, and the order of two calls
        // within one expression is not something to rely on.
        const double at30 = leftAt("30");
        QCOMPARE(leftAt("40") - at30, 10.0);
    }

    // What the named cases do with the right kinds, so that the refusals
    // above are the kinds' and not the values'.
    void namedCasesApplyWithTheRightKind()
    {
        // Uses keys that the setBarcodeProps rows refuse, this time with a boolean and a number,
        // then reads both back through barcodeInfo.
        QCOMPARE(ask("setBarcodeProps", withIds(R"({"id":@B,"props":{"isBitmap":false,"dotSizePercent":50}})"))
                     .value("result"),
                 QJsonValue(true));
        const QJsonObject info = ask("barcodeInfo", withIds(R"({"id":@B})")).value("result").toObject();
        QCOMPARE(info.value("isBitmap"), QJsonValue(false));
        QCOMPARE(info.value("dotSizePercent").toDouble(), 50.0);
        QCOMPARE(ask("setLayerColor", R"({"layer":6,"color":"4278190335"})").value("result"), QJsonValue(true));
        // 4278190335 is above 2147483647, the largest int, so it is read with toInteger(); toInt()
        // would fall back to 0.
        QCOMPARE(ask("layerColor", R"({"layer":6})").value("result").toInteger(), qint64(4278190335));
        QCOMPARE(ask("setCurrentLayer", R"({"layer":3})").value("result"), QJsonValue(true));
        QCOMPARE(ask("currentLayer", "{}").value("result").toInt(), 3);
        // Shows that 0 is accepted as a layer, and leaves the shared rig on layer 0 and not on 3
        // for the tests that follow.
        QCOMPARE(ask("setCurrentLayer", R"({"layer":0})").value("result"), QJsonValue(true));
    }

    // "redGuide": "true" once started a real marking job. A start, a port
    // command or a connection of the wrong kind reaches no card: the
    // simulator records no job and takes no output command, the link stays,
    // and a wait after a refused start says that no job was started.
    void cardMethodsOfTheWrongKindTouchNoCard_data()
    {
        // Values whose meaning would be harmless are refused too, such as "redGuide":"false". In
        // several rows one key is right and another wrong, for example "loop":false with
        // "redGuide":[true], so one good key must not let the request through.
        addRefusalColumns();        const RefusalRow rows[] = {
            {"red guide as a string", "startMarking", R"({"redGuide":"true"})", "redGuide"},
            {"red guide as 1", "startMarking", R"({"redGuide":1})", "redGuide"},
            {"red guide null", "startMarking", R"({"redGuide":null})", "redGuide"},
            {"red guide false as a string", "startMarking", R"({"redGuide":"false"})", "redGuide"},
            {"loop as a string", "startMarking", R"({"loop":"true"})", "loop"},
            {"loop as an object", "startMarking", R"({"loop":{}})", "loop"},
            {"loop right, red guide wrong", "startMarking", R"({"loop":false,"redGuide":[true]})", "redGuide"},
            {"port as a string", "setOutputPort", R"({"port":"3","on":true})", "port"},
            {"port switch as a string", "setOutputPort", R"({"port":3,"on":"true"})", "on"},
            {"port duty as a string", "setOutputPort", R"({"port":14,"on":true,"pwm":"50"})", "pwm"},
            {"port mask as a string", "setOutputPorts", R"({"mask":"8"})", "mask"},
            {"port duty null", "setOutputPorts", R"({"mask":8,"pwm14":null})", "pwm14"},
            {"card port as a string", "connectToDevice", R"({"host":"127.0.0.1","port":"1"})", "port"},
            {"card host as a number", "connectToDevice", R"({"host":5,"port":1})", "host"},
        };
        for (const auto& r : rows)
            addRefusalRow(r.row, r);
    }

    void cardMethodsOfTheWrongKindTouchNoCard()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, params);
        QFETCH(QString, key);
        // Declared before the card rig, so the directory outlives the simulator that records into
        // it.
        QTemporaryDir records;
        CardRig card(20000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        // Gives the document something to mark for the valid start at the end.
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        // Taken after connecting, so the link made above is already counted and the connection
        // count must not move from here on.
        const CardSimulator::Counters before = card.sim.simulator()->counters();

        // Built like ask(), which cannot be used here because it talks to the shared rig's client.
        const QJsonObject reply = QJsonDocument::fromJson(
                                      call(c, R"({"method":")" + method + R"(","params":)" + params + "}"))
                                      .object();
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Invalid parameter: ") + key);
        QCOMPARE(reply.value("errorCode").toInt(), 4);
        if (method == "startMarking") {
            QCOMPARE(reply.value("result"), QJsonValue(false));
            const QJsonObject wait = QJsonDocument::fromJson(
                                         call(c, R"({"method":"waitForMarkingFinished","params":{"timeout":5000}})"))
                                         .object();
            QCOMPARE(wait.value("errorCode").toInt(), 23);
        }
        // Matters most for the connectToDevice rows: the refusal has to come before the existing
        // link is touched.
        QCOMPARE(result(c, R"({"method":"connectionState"})").toInt(), 2);

        // A right port command behind it: once the card has it, any command
        // sent before it would have arrived too.
        QCOMPARE(result(c, R"({"method":"setOutputPort","params":{"port":5,"on":true}})"), QJsonValue(true));
        // Port 5 is bit 5, so the whole mask must equal 32. Had a refused command for port 3 got
        // through, bit 3 would be set as well and the mask would be 40. The check is retried
        // because the command reaches the simulator after the reply.
        QTRY_COMPARE(card.sim.simulator()->counters().outputPorts, quint16(1u << 5));
        // Counts commands and not just their effect, so a leaked command that left the mask
        // unchanged would still be noticed. It is exact only because the line above has waited for
        // the last command to arrive.
        QCOMPARE(card.sim.simulator()->counters().outputCommands, before.outputCommands + 1);
        // And a right start: taken at once, the only job the card records.
        QCOMPARE(result(c, R"({"method":"startMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})"), QJsonValue(true));
        // The record file can appear a little after the wait returns, hence the retry. A job begun
        // by the refused start would leave a second file.
        QTRY_COMPARE(QDir(records.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size(), 1);
        const CardSimulator::Counters after = card.sim.simulator()->counters();
        QCOMPARE(after.jobsEnded, before.jobsEnded + 1);
        QCOMPARE(after.connections, before.connections);
    }

    // The right kinds still start and stop: a red-light preview for true.
    void redGuideOfTheRightKindStartsThePreview()
    {
        QTemporaryDir records;
        CardRig card(20000, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        SequenceTest::addRect(card.rig.document, QRectF(-10, -10, 20, 20));
        QCOMPARE(result(c, R"({"method":"startMarking","params":{"redGuide":true,"loop":false}})"), QJsonValue(true));
        // The preview counts as an active loop even though the request said "loop":false. It may
        // become active only after the reply, so this is polled.
        QTRY_VERIFY(card.rig.window.coordinator()->loopActive());
        QCOMPARE(result(c, R"({"method":"abortMarking"})"), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"waitForIdle","params":{"timeout":10000}})"), QJsonValue(true));
        // Needs no retry, since waitForIdle has already returned true.
        QVERIFY(!card.rig.window.coordinator()->loopActive());
    }

    // Methods that only read take a wrong kind as absent, as before.
    void readersTakeTheDefault()
    {
        const QJsonObject reply = ask("layerLaserParams", R"({"layer":5,"power":"x"})");
        QVERIFY(!reply.contains("error"));
        // 90 is the power that rightKindsStillApply stored on layer 5. QtTest runs the slots in
        // the order they are declared, so this one has to stay behind it; without that test the
        // value would still be the 60 from initTestCase.
        QCOMPARE(reply.value("result").toObject().value("power").toDouble(), 90.0);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp and
// not in a header.
QTEST_MAIN(TestRpcTypedValues)
#include "tst_rpctypedvalues.moc"
