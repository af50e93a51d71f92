/*
 * Sends one JSON request per table row through the dispatcher and compares the encoded reply with
 * the expected bytes. The requests cover view, selection, layers, grouping and the radial array.
 * The context is newly built for each row, so no row depends on another. The table is therefore
 * the record of what a client reads when there is nothing to act on: mostly an empty or true
 * result, and an error for grouping and ungrouping.
 */
#include "rpc/rpcdispatcher.h"
#include "rpc/tarvexrpcserver.h"

#include <QJsonDocument>
#include <QtTest>

// The family over a context without a window: no document, no canvas.
class TestRpcArrangeMethods : public QObject
{
    Q_OBJECT

private slots:
    void withoutWindowAnswersNeutrally_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray yes(R"({"result":true})");
        QTest::newRow("viewState") << QByteArray(R"({"method":"viewState"})") << QByteArray(R"({"result":{}})");
        QTest::newRow("viewZoomToFit") << QByteArray(R"({"method":"viewZoomToFit"})") << yes;
        QTest::newRow("viewResetZoom") << QByteArray(R"({"method":"viewResetZoom"})") << yes;
        QTest::newRow("viewFitMarkArea") << QByteArray(R"({"method":"viewFitMarkArea"})") << yes;
        QTest::newRow("selectObjects") << QByteArray(R"({"method":"selectObjects","params":{"ids":[1]}})")
                                       << QByteArray(R"({"result":0})");
        QTest::newRow("selectedObjects") << QByteArray(R"({"method":"selectedObjects"})") << QByteArray(R"({"result":[]})");
        QTest::newRow("clearSelection") << QByteArray(R"({"method":"clearSelection"})") << yes;
        QTest::newRow("setObjectPosition") << QByteArray(R"({"method":"setObjectPosition","params":{"id":1}})") << yes;
        QTest::newRow("layerIds") << QByteArray(R"({"method":"layerIds"})") << QByteArray(R"({"result":[]})");
        // Two ids go in and 2 comes back although no object exists, while selectObjects above
        // answers 0 for its one id. The number here follows the request and does not tell how many
        // objects were found.
        QTest::newRow("setObjectsLayer") << QByteArray(R"({"method":"setObjectsLayer","params":{"ids":[1,2],"layer":1}})")
                                         << QByteArray(R"({"result":2})");
        QTest::newRow("groupObjects") << QByteArray(R"({"method":"groupObjects","params":{"ids":[1,2]}})")
                                      << QByteArray(R"({"error":"groupObjects failed","errorCode":15})");
        // The id is sent as a string and comes back unquoted inside the message.
        QTest::newRow("ungroupObject") << QByteArray(R"({"method":"ungroupObject","params":{"id":"7"}})")
                                       << QByteArray(R"({"error":"Object is not a group: 7","errorCode":15})");
        QTest::newRow("arrayRadial") << QByteArray(R"({"method":"arrayRadial","params":{"ids":[1]}})")
                                     << QByteArray(R"({"result":[]})");
    }

    void withoutWindowAnswersNeutrally()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        RpcContext context;
        QByteArray line = TarvexRpcServer::encodeRecord(
            RpcDispatcher::dispatch(context, QJsonDocument::fromJson(request).object()));
        // The record ends with one byte that is not part of the JSON. It is cut off so that the
        // rows can hold plain JSON text.
        line.chop(1);
        QCOMPARE(line, reply);
    }
};

QTEST_MAIN(TestRpcArrangeMethods)
#include "tst_rpcarrangemethods.moc"
