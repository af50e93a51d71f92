/*
 * Calls the dispatcher directly, with no server or window, to check what it decides before and
 * around a method: the busy gate during an import, waits that answer at once, and replies when the
 * context has no components. A test fills an RpcContext with just what it needs, sends a JSON
 * request through the dispatch() helper and compares the encoded reply byte for byte.
 */
#include "common/fakemarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/rpcdispatcher.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Encodes the reply with the server's own function, so the tests see the bytes a client would get;
// chop(1) drops the single byte that ends a record. Keys come out sorted, as QJsonObject keeps
// them, and that fixes their order in the expected texts.
QByteArray dispatch(RpcContext& context, const QByteArray& request)
{
    QByteArray line = TarvexRpcServer::encodeRecord(
        RpcDispatcher::dispatch(context, QJsonDocument::fromJson(request).object()));
    line.chop(1);
    return line;
}

} // namespace

class TestRpcDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void mutationSetHasEveryDocumentChangingMethod()
    {
        const QSet<QString>& names = RpcDispatcher::mutationMethods();
        // The exact size makes adding or dropping a guarded method a deliberate step: the number
        // has to change with the set. The names below are samples, so the count is what notices a
        // method that isn't among them.
        QCOMPARE(names.size(), 75);
        for (const char* guarded : {"clearDocument", "loadDocument", "saveDocument", "setCurrentLayer",
                                    "setMarkAreaSize", "setDocumentParams"})
            QVERIFY2(names.contains(QLatin1String(guarded)), guarded);
        // Allowed while busy: they check the session themselves or touch
        // no document.
        for (const char* free : {"startMarking", "abortMarking", "setOutputPort", "setLaserType", "objectCount"})
            QVERIFY2(!names.contains(QLatin1String(free)), free);
    }

    // While an import runs, every method that changes the document or its
    // settings gets the busy reply before anything is read; the others answer.
    void importRefusesEveryChangingMethod_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray busy = R"x({"error":"Document is busy (import in progress)","errorCode":7,"id":3})x";
        // The changing requests carry values that would leave a trace, such as an area of 50 x 50
        // where the test later expects a width of 100, or a rectangle where it expects no objects.
        QTest::newRow("setDocumentParams")
            << QByteArray(R"({"id":3,"method":"setDocumentParams","params":{"endTcUs":300}})") << busy;
        QTest::newRow("setMarkAreaSize")
            << QByteArray(R"({"id":3,"method":"setMarkAreaSize","params":{"w":50,"h":50}})") << busy;
        QTest::newRow("addRect") << QByteArray(R"({"id":3,"method":"addRect","params":{"w":5,"h":5}})") << busy;
        // The file needn't exist: the busy reply has to come before the path is looked at.
        QTest::newRow("importCad") << QByteArray(R"({"id":3,"method":"importCad","params":{"path":"/tmp/a.dxf"}})")
                                   << busy;
        QTest::newRow("objectCount") << QByteArray(R"({"id":3,"method":"objectCount"})")
                                     << QByteArray(R"({"id":3,"result":0})");
        QTest::newRow("markAreaSize") << QByteArray(R"({"id":3,"method":"markAreaSize"})")
                                      << QByteArray(R"({"id":3,"result":{"h":100,"w":100}})");
    }
    void importRefusesEveryChangingMethod()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // The settings are one instance for the whole process, so they are put back first; the
        // markAreaSize row and the width check below both count on 100.
        AppSettings::instance()->resetForTest();
        MarkDocument document;
        RpcContext context;
        context.document = &document;
        // The dispatcher learns of a running import through this callback alone; no real import is
        // started.
        context.importRunning = [] { return true; };
        // Held by value, so that it keeps the old parameters if the request changes the
        // document's.
        const DocumentMarkParams before = document.documentParams();
        QCOMPARE(dispatch(context, request), reply);
        QCOMPARE(document.documentParams().endTcUs, before.endTcUs);
        QCOMPARE(AppSettings::instance()->markAreaWidth(), 100.0);
        QCOMPARE(int(document.objects().size()), 0);
    }

    // A direct call, which the server never makes for a wait, answers the
    // state at once.
    void waitsCalledDirectlyAnswerNow_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("result");
        // Connected answers true while operation 1 is going on, and the idle row answers true with
        // connection 0: one wait looks at the connection, the other at the operation.
        QTest::newRow("connected") << QByteArray("waitForConnected") << 2 << 1 << true;
        QTest::newRow("connecting") << QByteArray("waitForConnected") << 1 << 0 << false;
        QTest::newRow("idle") << QByteArray("waitForIdle") << 0 << 0 << true;
        QTest::newRow("busy") << QByteArray("waitForMarkingFinished") << 2 << 1 << false;
    }

    void waitsCalledDirectlyAnswerNow()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, connection);
        QFETCH(int, operation);
        QFETCH(bool, result);
        FakeMarkController controller;
        // The fake reports whatever state is put in its fields, so the plain numbers from the
        // table are cast to the controller's enums here.
        controller.conn = MarkController::ConnectionState(connection);
        controller.op = MarkController::OperationState(operation);
        RpcContext context;
        context.controller = &controller;
        // No "timeout" is sent and no event loop is run by the test, so the answer has to come
        // from the state at the time of the call. For the busy row it is {"id":1,"result":false}.
        QCOMPARE(dispatch(context, R"({"id":1,"method":")" + method + R"("})"),
                 QByteArray(R"({"id":1,"result":)") + (result ? "true" : "false") + "}");
    }

    void missingComponentsGiveNeutralAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("objectCount") << QByteArray(R"({"method":"objectCount"})") << QByteArray(R"({"result":0})");
        QTest::newRow("operationState") << QByteArray(R"({"method":"operationState"})") << QByteArray(R"({"result":0})");
        QTest::newRow("setOutputPort") << QByteArray(R"({"method":"setOutputPort","params":{"port":1}})")
                                       << QByteArray(R"({"result":false})");
        // startMarking is the one row whose reply has an error and a result together; the others
        // answer with the plain neutral value.
        QTest::newRow("startMarking") << QByteArray(R"({"method":"startMarking"})")
                                      << QByteArray(R"({"error":"无法开始打标","errorCode":16,"result":false})");
        QTest::newRow("loadDocument") << QByteArray(R"({"method":"loadDocument","params":{"path":"x"}})")
                                      << QByteArray(R"({"result":false})");
    }

    void missingComponentsGiveNeutralAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // The context stays as constructed, with neither document nor controller set, so a method
        // that used one without checking would crash here. Requests without an id get replies
        // without one.
        RpcContext context;
        QCOMPARE(dispatch(context, request), reply);
    }
};

QTEST_MAIN(TestRpcDispatcher)
#include "tst_rpcdispatcher.moc"
