#include "common/fakemarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/rpcdispatcher.h"
#include "rpc/tarvexrpcserver.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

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
        QCOMPARE(names.size(), 73);
        for (const char* guarded : {"clearDocument", "loadDocument", "saveDocument", "setCurrentLayer"})
            QVERIFY2(names.contains(QLatin1String(guarded)), guarded);
        // Allowed while marking: they check the session themselves or touch
        // no document.
        for (const char* free : {"startMarking", "abortMarking", "setOutputPort", "setMarkAreaSize",
                                 "setLaserType", "setDocumentParams", "objectCount"})
            QVERIFY2(!names.contains(QLatin1String(free)), free);
    }

    // A direct call, which the server never makes for a wait, answers the
    // state at once.
    void waitsCalledDirectlyAnswerNow_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("result");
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
        controller.conn = MarkController::ConnectionState(connection);
        controller.op = MarkController::OperationState(operation);
        RpcContext context;
        context.controller = &controller;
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
        QTest::newRow("startMarking") << QByteArray(R"({"method":"startMarking"})")
                                      << QByteArray(R"({"error":"无法开始打标","errorCode":16,"result":false})");
        QTest::newRow("loadDocument") << QByteArray(R"({"method":"loadDocument","params":{"path":"x"}})")
                                      << QByteArray(R"({"result":false})");
    }

    void missingComponentsGiveNeutralAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        RpcContext context;
        QCOMPARE(dispatch(context, request), reply);
    }
};

QTEST_MAIN(TestRpcDispatcher)
#include "tst_rpcdispatcher.moc"
