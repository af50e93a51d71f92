/*
 * Drives TarvexSDK over a loopback connection to a ScriptedRpcPeer that answers its JSON requests
 * with canned replies. One large table pairs calls with the method name, the params, the scripted
 * result and the value the call should return; the other tests build their own peer and look at
 * error handling, long waits, macros and a dropped link. In those tests the peer is created before
 * the SDK, because the SDK is constructed with the peer's port. They keep no state between them,
 * so each can run alone. Qt Test calls a slot ending in _data first and then runs its partner once
 * per row.
 */
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdkpeercases.h"
#include "sdk/tarvexsdk.h"

#include <QJsonArray>
#include <QSizeF>
#include <QtTest>
#include <functional>

using Op = PeerOp;

namespace {

// Turns an id list into a JSON array so that a row can compare it as one value. QJsonValue has no
// unsigned 64-bit constructor, hence the cast to qint64; an id above 2^63-1 would come out
// negative. An empty list gives an empty array.
QJsonArray idsJson(const QList<quint64>& ids)
{
    QJsonArray out;
    for (quint64 id : ids)
        out.append(qint64(id));
    return out;
}

} // namespace

// A remote SDK against a scripted peer: the request each operation sends and
// how it reads the reply. The application's own answers are checked where a
// running application is at hand.
class TstTarvexSdkRemote : public QObject
{
    Q_OBJECT

private slots:
    // Columns of a row, in order: row name, the call to make, the expected method name, the
    // expected params, the result the peer sends back, and the value the call should yield. Where
    // the last two differ, the row also pins how the reply is converted.
    void requestShapes_data()
    {
        SdkPeerTest::addShapeColumns();
        const auto row = &SdkPeerTest::addShape;
        // Marks rows whose SDK call returns nothing. It is Undefined, which is a different JSON
        // type from the Null that their lambdas return through QJsonValue().
        const QJsonValue none = QJsonValue::Undefined;

        // device
        row("connectToDevice", [](TarvexSDK& s) { return QJsonValue(s.connectToDevice("10.1.2.3", 8888)); },
            "connectToDevice", {{"host", "10.1.2.3"}, {"port", 8888}}, true, true);
        row("disconnectFromDevice", [](TarvexSDK& s) { s.disconnectFromDevice(); return QJsonValue(); },
            "disconnectFromDevice", {}, true, none);
        row("connectionState", [](TarvexSDK& s) { return QJsonValue(int(s.connectionState())); }, "connectionState",
            {}, 2, 2);
        row("connectedHost", [](TarvexSDK& s) { return QJsonValue(s.connectedHost()); }, "connectedHost", {},
            "192.168.1.10", "192.168.1.10");
        row("connectedPort", [](TarvexSDK& s) { return QJsonValue(int(s.connectedPort())); }, "connectedPort", {},
            8888, 8888);
        row("setMarkAreaSize", [](TarvexSDK& s) { s.setMarkAreaSize(110, 120.5); return QJsonValue(); },
            "setMarkAreaSize", {{"w", 110}, {"h", 120.5}}, true, none);
        // The reply is an object with w and h, while the SDK returns a QSizeF. The lambda flattens
        // that to [width, height], so {"w": 110, "h": 120.5} has to arrive as [110, 120.5].
        row("markAreaSize",
            [](TarvexSDK& s) {
                const QSizeF z = s.markAreaSize();
                return QJsonValue(QJsonArray{z.width(), z.height()});
            },
            "markAreaSize", {}, QJsonObject{{"w", 110}, {"h", 120.5}}, QJsonArray{110.0, 120.5});
        row("setLaserType", [](TarvexSDK& s) { s.setLaserType(2); return QJsonValue(); }, "setLaserType",
            {{"type", 2}}, true, none);
        row("laserType", [](TarvexSDK& s) { return QJsonValue(s.laserType()); }, "laserType", {}, 2, 2);
        row("waitForConnected", [](TarvexSDK& s) { return QJsonValue(s.waitForConnected(300)); }, "waitForConnected",
            {{"timeout", 300}}, true, true);

        // marking
        row("startMarking",
            [](TarvexSDK& s) {
                // Only loop and redGuide are expected in the params. redGuide is never set here,
                // so the row also pins its default of false; borderPreview is set to true and must
                // still not appear in the request.
                MarkOptions o;
                o.loop = true;
                o.filterIds = {5}; // not sent: the application marks the whole document
                o.borderPreview = true;
                return QJsonValue(s.startMarking(o));
            },
            "startMarking", {{"loop", true}, {"redGuide", false}}, true, true);
        row("abortMarking", [](TarvexSDK& s) { s.abortMarking(); return QJsonValue(); }, "abortMarking", {}, true,
            none);
        // isMarking() has no request of its own name: it asks for operationState and turns the
        // number 1 into true.
        row("operationState", [](TarvexSDK& s) { return QJsonValue(s.isMarking()); }, "operationState", {}, 1, true);
        row("markingPhase", [](TarvexSDK& s) { return QJsonValue(int(s.markingPhase())); }, "markingPhase", {}, 0, 0);
        // The port word comes as a decimal string. 4294967295 is 2^32-1, all 32 bits set, so
        // parsing it through a signed int would lose the value.
        row("lastInputPort", [](TarvexSDK& s) { return QJsonValue(qint64(s.lastInputPort())); }, "lastInputPort",
            {}, "4294967295", qint64(4294967295));
        row("lastOutputPort", [](TarvexSDK& s) { return QJsonValue(int(s.lastOutputPort())); }, "lastOutputPort",
            {}, 16385, 16385);
        row("setOutputPort", [](TarvexSDK& s) { return QJsonValue(s.setOutputPort(16, true, 50)); },
            "setOutputPort", {{"port", 16}, {"on", true}, {"pwm", 50}}, true, true);
        // 0x4001 has bits 0 and 14 set. Bit 15 is clear, yet pwm15 is still expected in the
        // request: both duty values are sent whatever the mask holds.
        row("setOutputPorts", [](TarvexSDK& s) { return QJsonValue(s.setOutputPorts(0x4001, 30, 70)); },
            "setOutputPorts", {{"mask", 0x4001}, {"pwm14", 30}, {"pwm15", 70}}, true, true);
        row("controllerLaserType", [](TarvexSDK& s) { return QJsonValue(s.controllerLaserType()); },
            "controllerLaserType", {}, 4, 4);
        row("waitForMarkingFinished", [](TarvexSDK& s) { return QJsonValue(s.waitForMarkingFinished(300)); },
            "waitForMarkingFinished", {{"timeout", 300}}, true, true);
        // A negative timeout is passed on unchanged, not clamped or dropped from the params.
        row("waitForIdle", [](TarvexSDK& s) { return QJsonValue(s.waitForIdle(-1)); }, "waitForIdle",
            {{"timeout", -1}}, true, true);

        // document
        row("clearDocument", [](TarvexSDK& s) { s.clearDocument(); return QJsonValue(); }, "clearDocument", {}, true,
            none);
        row("isModified", [](TarvexSDK& s) { return QJsonValue(s.isModified()); }, "isModified", {}, true, true);
        row("objectCount", [](TarvexSDK& s) { return QJsonValue(s.objectCount()); }, "objectCount", {}, 3, 3);
        row("documentFilePath", [](TarvexSDK& s) { return QJsonValue(s.documentFilePath()); }, "documentFilePath",
            {}, "/a.nuv", "/a.nuv");
        // The getter fetches the document's parameter object and picks endTcUs out of it; the
        // setter in the next row sends an object with that one key.
        row("documentEndTcUs", [](TarvexSDK& s) { return QJsonValue(s.documentEndTcUs()); }, "getDocumentParams",
            {}, QJsonObject{{"endTcUs", 12.5}}, 12.5);
        row("setDocumentEndTcUs", [](TarvexSDK& s) { return QJsonValue(s.setDocumentEndTcUs(5)); },
            "setDocumentParams", {{"endTcUs", 5}}, true, true);
        row("loadDocument", [](TarvexSDK& s) { return QJsonValue(s.loadDocument("/x.nuv")); }, "loadDocument",
            {{"path", "/x.nuv"}}, true, true);
        row("saveDocument", [](TarvexSDK& s) { return QJsonValue(s.saveDocument("/y.nuv")); }, "saveDocument",
            {{"path", "/y.nuv"}}, true, true);
        // Ids travel as strings in the params, here 7 as "7". JSON numbers are commonly read as
        // doubles, which are exact only up to 2^53, while an id has 64 bits.
        row("objectExists", [](TarvexSDK& s) { return QJsonValue(s.objectExists(7)); }, "objectExists",
            {{"id", "7"}}, true, true);
        row("findFirstObjectByName", [](TarvexSDK& s) { return QJsonValue(qint64(s.findFirstObjectByName("a"))); },
            "findFirstObjectByName", {{"name", "a"}}, 9, 9);
        // The reply mixes a number and a string on purpose: ids must be read in both forms, so [3,
        // "4"] gives 3 and 4.
        row("findObjectsByName", [](TarvexSDK& s) { return QJsonValue(idsJson(s.findObjectsByName("a"))); },
            "findObjectsByName", {{"name", "a"}}, QJsonArray{3, "4"}, QJsonArray{3, 4});
        // The enum goes over the wire as its number, so this row breaks if ObjectType::IO stops
        // being 7.
        row("objectCountByType",
            [](TarvexSDK& s) { return QJsonValue(s.objectCountByType(TarvexSDK::ObjectType::IO)); },
            "objectCountByType", {{"type", 7}}, 2, 2);
        row("groupChildren", [](TarvexSDK& s) { return QJsonValue(idsJson(s.groupChildren(7))); }, "groupChildren",
            {{"id", "7"}}, QJsonArray{8, 9}, QJsonArray{8, 9});
        // The application lists group members too, in list order.
        row("objectIds", [](TarvexSDK& s) { return QJsonValue(idsJson(s.objectIds())); }, "objectIds", {},
            QJsonArray{7, 8, 9, 1}, QJsonArray{7, 8, 9, 1});
        // The reply's key "objects" fills the field count, which is why each entry is unpacked
        // into [layer, count] for the comparison.
        row("layerIds",
            [](TarvexSDK& s) {
                QJsonArray out;
                for (const TarvexSDK::LayerUsage& u : s.layerIds())
                    out.append(QJsonArray{u.layer, u.count});
                return QJsonValue(out);
            },
            "layerIds", {}, QJsonArray{QJsonObject{{"layer", 3}, {"objects", 3}}}, QJsonArray{QJsonArray{3, 3}});
        // Each item is flattened in a fixed order: id, type, name, parent, mark order. The reply's
        // key "parent" ends up in parentId.
        row("objectTree",
            [](TarvexSDK& s) {
                QJsonArray out;
                for (const TarvexSDK::ObjectTreeItem& t : s.objectTree())
                    out.append(QJsonArray{qint64(t.id), int(t.type), t.name, qint64(t.parentId), t.markOrder});
                return QJsonValue(out);
            },
            "objectTree", {},
            QJsonArray{QJsonObject{{"id", 8}, {"type", 2}, {"name", "n"}, {"parent", 7}, {"markOrder", 1}}},
            QJsonArray{QJsonArray{8, 2, "n", 7, 1}});

        // undo
        row("canUndo", [](TarvexSDK& s) { return QJsonValue(s.canUndo()); }, "canUndo", {}, true, true);
        row("canRedo", [](TarvexSDK& s) { return QJsonValue(s.canRedo()); }, "canRedo", {}, true, true);
        row("undo", [](TarvexSDK& s) { s.undo(); return QJsonValue(); }, "undo", {}, true, none);
        row("redo", [](TarvexSDK& s) { s.redo(); return QJsonValue(); }, "redo", {}, true, none);
        row("clearUndoHistory", [](TarvexSDK& s) { s.clearUndoHistory(); return QJsonValue(); }, "clearUndoHistory",
            {}, true, none);
        // The value compared is isMacroOpen() after the call, since beginMacro itself returns
        // nothing.
        row("beginMacro", [](TarvexSDK& s) { s.beginMacro("x"); return QJsonValue(s.isMacroOpen()); }, "beginMacro",
            {{"name", "x"}}, true, true);
        // No beginMacro comes first in this lambda, and the endMacro request is still expected.
        row("endMacro", [](TarvexSDK& s) { s.endMacro(); return QJsonValue(s.isMacroOpen()); }, "endMacro", {},
            true, false);
    }

    void requestShapes() { SdkPeerTest::runShape(); }

    // The same bare error reply is handled in three ways, depending on the call: its text is
    // recorded, it is ignored in favour of a default value, or it is replaced by the SDK's own
    // message.
    void errorRepliesByHandling()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, QJsonObject{{"error", "x"}});
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QVERIFY(!sdk.connectToDevice("h", 1)); // error-reporting: the text, code 0
        QCOMPARE(int(sdk.lastErrorCode()), 0);
        QCOMPARE(sdk.lastError(), QString("x"));
        // Starts the following checks from an empty error state, so that what they read cannot be
        // left over from connectToDevice.
        sdk.clearError();
        QVERIFY(!sdk.isModified()); // result-only: the default, nothing recorded
        QCOMPARE(sdk.objectCount(), 0);
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        // Third way: the peer's "x" is dropped, and the call records Internal with a fixed text of
        // its own.
        QVERIFY(!sdk.setDocumentEndTcUs(1));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Internal);
        QCOMPARE(sdk.lastError(), QString("远程设置结束延时失败"));
    }

    // When the reply carries an errorCode, both the number and the text must come through
    // lastErrorCode() and lastError() unaltered.
    void refusedStartKeepsTheApplicationsCode()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return ScriptedRpcPeer::replyFor(request, QJsonObject{{"result", false}, {"error", "忙"}, {"errorCode", 7}});
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        QVERIFY(!sdk.startMarking());
        QCOMPARE(int(sdk.lastErrorCode()), 7);
        QCOMPARE(sdk.lastError(), QString("忙"));
    }

    // The error column holds what the caller's string should contain after the failed call, not
    // what lastError() returns.
    void fileRepliesGoToTheCallersText_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("busy") << QJsonObject{{"error", "Document is busy (marking in progress)"}, {"errorCode", 7}}
                              << "Document is busy (marking in progress)";
        // With no error text in the reply the caller's string must keep its old content, not be
        // cleared.
        QTest::newRow("false without error") << QJsonObject{{"result", false}} << "untouched";
    }

    void fileRepliesGoToTheCallersText()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) { return ScriptedRpcPeer::replyFor(request, reply); });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // The starting text is a marker: it tells "never written" apart from "set to empty".
        QString loadText = "untouched";
        QString saveText = "untouched";
        QVERIFY(!sdk.loadDocument("/a.nuv", &loadText));
        QVERIFY(!sdk.saveDocument("/a.nuv", &saveText));
        QCOMPARE(loadText, error);
        QCOMPARE(saveText, error);
        // The failure is reported only through the return value and the caller's string. Even the
        // busy reply with errorCode 7 leaves the SDK's own error state at None.
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
    }

    // The remote wait for a job follows the server's reply: true only for a
    // finished job; otherwise false with the reply's error recorded.
    void markingWaitFollowsTheReply_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // A finished job leaves no trace in the error state: code 0 and empty text.
        QTest::newRow("finished") << QJsonObject{{"result", true}} << true << 0 << QString();
        QTest::newRow("aborted") << QJsonObject{{"result", false}, {"error", "marking aborted"}, {"errorCode", 20}}
                                 << false << 20 << "marking aborted";
        QTest::newRow("link lost") << QJsonObject{{"result", false}, {"error", "card link lost"}, {"errorCode", 21}}
                                   << false << 21 << "card link lost";
        QTest::newRow("card error")
            << QJsonObject{{"result", false}, {"error", "card error: [TCP] 控制卡关闭了连接"}, {"errorCode", 22}} << false
            << 22 << "card error: [TCP] 控制卡关闭了连接";
        QTest::newRow("no job") << QJsonObject{{"result", false}, {"error", "no job started"}, {"errorCode", 23}}
                                << false << 23 << "no job started";
        // This reply has no errorCode, so the SDK supplies Timeout itself. That is particular to
        // the wait; connectToDevice in errorRepliesByHandling gets code 0 from a reply without
        // one.
        QTest::newRow("server timeout") << QJsonObject{{"result", false}, {"error", "wait timeout"}} << false
                                        << int(TarvexSDK::ErrorCode::Timeout) << "wait timeout";
    }

    void markingWaitFollowsTheReply()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QString, error);
        ScriptedRpcPeer peer([reply](const QJsonObject& request, int) { return ScriptedRpcPeer::replyFor(request, reply); });
        // A new SDK for each row keeps one row's error from showing up in the next.
        TarvexSDK sdk("127.0.0.1", peer.port());
        QCOMPARE(sdk.waitForMarkingFinished(300), ok);
        QCOMPARE(int(sdk.lastErrorCode()), code);
        QCOMPARE(sdk.lastError(), error);
    }

    // Each name must have a matching branch in the test below. An unknown name falls into the last
    // branch and would run waitForIdle instead.
    void waitAnswerAtTheApplicationsLimitArrives_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("waitForConnected") << "waitForConnected";
        QTest::newRow("waitForMarkingFinished") << "waitForMarkingFinished";
        QTest::newRow("waitForIdle") << "waitForIdle";
    }

    void waitAnswerAtTheApplicationsLimitArrives()
    {
        QFETCH(QString, method);
        // The application answers as its own 300 ms run out, a little later on the wire.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return QByteArrayList{ScriptedRpcPeer::resultFor(request, true)};
        });
        // The answer arrives about 200 ms after the 300 ms given to the call. The SDK therefore
        // has to listen longer than the timeout it sends, or it would give up on a valid answer.
        peer.setReplyDelay(500);
        TarvexSDK sdk("127.0.0.1", peer.port());
        bool ok = false;
        if (method == "waitForConnected")
            ok = sdk.waitForConnected(300);
        else if (method == "waitForMarkingFinished")
            ok = sdk.waitForMarkingFinished(300);
        else
            ok = sdk.waitForIdle(300);
        QVERIFY(ok);
        // The extra listening time stays local: the peer must still see exactly 300. The
        // parentheses keep the preprocessor from splitting the macro argument at the comma inside
        // the braces.
        QCOMPARE(peer.requests().first().value("params").toObject(), (QJsonObject{{"timeout", 300}}));
    }

    void slowFileOperationsAreAwaited()
    {
        // Longer than the ordinary 5000 ms limit.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return QByteArrayList{ScriptedRpcPeer::resultFor(request, true)};
        });
        // File operations need a longer limit than ordinary calls; with 5000 ms this answer would
        // come 300 ms too late. The test takes at least this long to run.
        peer.setReplyDelay(5300);
        TarvexSDK sdk("127.0.0.1", peer.port());
        QString error;
        QVERIFY2(sdk.loadDocument("/big.nuv", &error), qPrintable(error));
    }

    // Opening a macro twice does not count up: both begin requests are sent, but a single endMacro
    // closes the lot.
    void remoteMacrosDoNotNest()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return QByteArrayList{ScriptedRpcPeer::resultFor(request, true)};
        });
        {
            // The inner scope destroys the SDK while the peer is still alive, so the request sent
            // by the destructor is recorded before the list is read.
            TarvexSDK sdk("127.0.0.1", peer.port());
            sdk.beginMacro("a");
            sdk.beginMacro("b");
            QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
            QVERIFY(sdk.isMacroOpen());
        } // the destructor closes it
        QStringList methods;
        for (const QJsonObject& r : peer.requests())
            methods << r.value("method").toString();
        // Exact order and number matter. The list also shows that isMacroOpen() is answered
        // locally, since it adds no request.
        QCOMPARE(methods, (QStringList{"beginMacro", "beginMacro", "endMacro"}));
    }

    void lostConnectionReportsNotConnected()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) {
            return QByteArrayList{ScriptedRpcPeer::resultFor(request, true)};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // Shows that the link works before it is cut, so the later failures come from the close
        // and not from a connection that never existed.
        QVERIFY(sdk.isModified());
        peer.closeClient();
        // A call already under way when the close is seen gets "连接已断开"; later ones are refused at once.
        QVERIFY(QTest::qWaitFor(
            [&] { return !sdk.connectToDevice("h", 1) && sdk.lastError() == QString("未连接到 TARVEX 主程序"); }, 2000));
        // The wait above ends only once a call is refused with the not-connected text, so this
        // code belongs to that refusal.
        QCOMPARE(int(sdk.lastErrorCode()), 1);
        // The peer answered true earlier; false here is the default for a failed call, not a
        // remembered value.
        QVERIFY(!sdk.isModified());
        QCOMPARE(sdk.connectionState(), TarvexSDK::ConnectionState::Disconnected);
    }
};

// The guiless main creates a QCoreApplication, which gives an event loop without needing a
// display. The moc include after it is required because a class with Q_OBJECT is defined in this
// .cpp.
QTEST_GUILESS_MAIN(TstTarvexSdkRemote)
#include "tst_tarvexsdkremote.moc"
