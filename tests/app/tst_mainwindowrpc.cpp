/*
 * Runs a MainWindow over a fake controller and an empty document and checks, through a TCP client,
 * what its RPC server puts on the wire. Signals are emitted by hand on the controller or the
 * document; the window turns them into JSON event lines, which the client collects and the tests
 * compare byte for byte. Where events are tested, a round trip before the first signal makes sure
 * the server knows the client, and one after the signals gives the events time to come in. Replies
 * to requests that name no existing method are checked as well.
 */
#include "app/mainwindow.h"
#include "common/fakemarkcontroller.h"
#include "common/rpctestclient.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QTcpSocket>
#include <QtTest>

namespace {

// Sends a request and waits for its reply, so that every event sent before
// it has arrived too.
bool roundTrip(RpcTestClient& client)
{
    if (!client.waitConnected())
        return false;
    // The count is taken before sending, so that lines left from an earlier round trip in the same
    // test do not end the wait at once.
    const int before = client.lines().size();
    client.send("{\"id\":\"sync\",\"method\":\"sync\"}\n");
    return QTest::qWaitFor([&] { return client.lines().size() > before; }, 5000);
}

QList<QByteArray> events(RpcTestClient& client)
{
    QList<QByteArray> out;
    for (const QByteArray& line : client.lines()) {
        // QJsonObject writes its keys in sorted order, so an event starts with "data", ahead of
        // "event", while a reply starts with "error", "id" or "result". The prefix is enough to
        // drop the sync replies.
        if (line.startsWith("{\"data\""))
            out << line;
    }
    return out;
}

// Reports a state change while the window asks for the state during its
// set-up, before the RPC server exists.
class EarlyReportingController : public FakeMarkController
{
public:
    ConnectionState connectionState() const override
    {
        // The flag is set before the emit: a slot that asks for the state again would otherwise
        // emit again, without end. The method is const, hence the mutable flag and the const_cast.
        if (!reported) {
            reported = true;
            emit const_cast<EarlyReportingController*>(this)->connectionStateChanged(conn);
        }
        return conn;
    }
    mutable bool reported = false;
};

} // namespace

class TestMainWindowRpc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; the tests ask the server which port it got.
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
    }

    void eventLines_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("connection") << 0 << QByteArray(R"({"data":{"state":3},"event":"connectionStateChanged"})");
        QTest::newRow("operation") << 1 << QByteArray(R"({"data":{"state":2},"event":"operationStateChanged"})");
        QTest::newRow("started") << 2 << QByteArray(R"({"data":{},"event":"markingStarted"})");
        // 4294967294 is 0xFFFFFFFE: sent through a signed 32-bit integer it would come out as -2.
        QTest::newRow("io") << 3 << QByteArray(R"({"data":{"input":4294967294,"output":65534},"event":"ioStateChanged"})");
        QTest::newRow("galvo") << 4 << QByteArray(R"({"data":{"x":-5,"y":70000},"event":"galvaPosChanged"})");
        QTest::newRow("build finished")
            << 5 << QByteArray(R"({"data":{"ms":12,"packets":5000000000},"event":"markingBuildFinished"})");
        QTest::newRow("build failed") << 6 << QByteArray(R"({"data":{"reason":"无内容"},"event":"markingBuildFailed"})");
        QTest::newRow("modified") << 7 << QByteArray(R"({"data":{"modified":true},"event":"documentModifiedChanged"})");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; an id that went through a
        // double would arrive as 9007199254740992.
        QTest::newRow("added") << 8 << QByteArray(R"({"data":{"id":9007199254740993},"event":"objectAdded"})");
        QTest::newRow("removed") << 9 << QByteArray(R"({"data":{"id":4},"event":"objectRemoved"})");
        QTest::newRow("finished") << 10 << QByteArray(R"({"data":{},"event":"markingFinished"})");
        QTest::newRow("progress") << 11 << QByteArray(R"({"data":{"sent":3,"total":10},"event":"markingProgress"})");
        QTest::newRow("error") << 12 << QByteArray("{\"data\":{\"message\":\"a \\\"b\\\"\"},\"event\":\"errorOccurred\"}");
    }

    void eventLines()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, line);
        MarkDocument document;
        FakeMarkController controller;
        // Declared after the document and the controller it points to, so that it is destroyed
        // before them.
        MainWindow window(&document, &controller);
        QVERIFY(window.rpcServer() && window.rpcServer()->isListening());
        RpcTestClient client(window.rpcServer()->serverPort());
        // Without this round trip the signal could be emitted before the server has taken the
        // connection, and the line would reach nobody.
        QVERIFY(roundTrip(client));
        switch (signal) {
        case 0: emit controller.connectionStateChanged(MarkController::ConnectionState::Error); break;
        case 1: emit controller.operationStateChanged(MarkController::OperationState::Paused); break;
        case 2: emit controller.markingStarted(); break;
        case 3: emit controller.ioStateChanged(0xFFFFFFFEu, 0xFFFE); break;
        case 4: emit controller.galvaPosChanged(-5, 70000); break;
        case 5: emit controller.markingBuildFinished(12, 5000000000LL); break;
        case 6: emit controller.markingBuildFailed(QStringLiteral("无内容")); break;
        case 7: emit document.modifiedChanged(true); break;
        case 8: emit document.objectAdded(9007199254740993ULL); break;
        case 9: emit document.objectRemoved(4); break;
        case 10: emit controller.markingFinished(); break;
        case 11: emit controller.markingProgressChanged(3, 10); break;
        case 12: emit controller.errorOccurred(QStringLiteral("a \"b\"")); break;
        }
        QVERIFY(roundTrip(client));
        // The whole list is compared, so a signal that produced a second event would fail here
        // too.
        QCOMPARE(events(client), QList<QByteArray>{line});
    }

    void repeatedStatesAndIoPairsSentOnce()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        RpcTestClient client(window.rpcServer()->serverPort());
        QVERIFY(roundTrip(client));
        emit controller.ioStateChanged(1, 2);
        emit controller.ioStateChanged(1, 2);
        // The input is the same as before and only the output differs: a pair counts as a repeat
        // when both halves match.
        emit controller.ioStateChanged(1, 3);
        emit controller.operationStateChanged(MarkController::OperationState::Busy);
        emit controller.operationStateChanged(MarkController::OperationState::Busy);
        emit controller.connectionStateChanged(MarkController::ConnectionState::Connected);
        emit controller.connectionStateChanged(MarkController::ConnectionState::Connected);
        QVERIFY(roundTrip(client));
        QCOMPARE(events(client), (QList<QByteArray>{
                                      R"({"data":{"input":1,"output":2},"event":"ioStateChanged"})",
                                      R"({"data":{"input":1,"output":3},"event":"ioStateChanged"})",
                                      R"({"data":{"state":1},"event":"operationStateChanged"})",
                                      R"({"data":{"state":2},"event":"connectionStateChanged"})",
                                  }));
    }

    void galvoPositionsThinned()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        RpcTestClient client(window.rpcServer()->serverPort());
        QVERIFY(roundTrip(client));
        // Ten positions at once: only the first goes out.
        for (int i = 0; i < 10; ++i)
            emit controller.galvaPosChanged(i, i);
        QVERIFY(roundTrip(client));
        QCOMPARE(events(client), QList<QByteArray>{R"({"data":{"x":0,"y":0},"event":"galvaPosChanged"})"});
        // A later one goes out once the interval has passed.
        int n = 100;
        // The test does not know the moment the interval ends, so each poll emits another position
        // until a second event shows up. The counter keeps the positions distinct, so none of them
        // can be held back as a repeat.
        QVERIFY(QTest::qWaitFor(
            [&] {
                emit controller.galvaPosChanged(n, n);
                ++n;
                client.lines();
                return events(client).size() == 2;
            },
            5000));
    }

    void notificationsBeforeServerDropped()
    {
        MarkDocument document;
        EarlyReportingController controller;
        controller.conn = MarkController::ConnectionState::Connected;
        MainWindow window(&document, &controller);
        // Guards the premise: if the window did not ask for the state during set-up, the rest
        // would pass without testing anything.
        QVERIFY(controller.reported);
        RpcTestClient client(window.rpcServer()->serverPort());
        QVERIFY(roundTrip(client));
        // The state seen during set-up was not remembered as sent.
        emit controller.connectionStateChanged(MarkController::ConnectionState::Connected);
        QVERIFY(roundTrip(client));
        // Had the early Connected been stored as the last state sent, this equal one would be
        // dropped as a repeat and the list would be empty.
        QCOMPARE(events(client), QList<QByteArray>{R"({"data":{"state":2},"event":"connectionStateChanged"})"});
    }

    void requestsFindNoMethodYet_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("with id") << QByteArray(R"({"id":5,"method":"noSuchMethod"})")
                                 << QByteArray(R"({"error":"Method not found: noSuchMethod","errorCode":9,"id":5})");
        QTest::newRow("string id") << QByteArray(R"({"id":"a","method":"noSuchMethod","params":{}})")
                                   << QByteArray(R"({"error":"Method not found: noSuchMethod","errorCode":9,"id":"a"})");
        // An empty object still parses, so it counts as a request with an empty method name; with
        // no id to echo, the reply has none.
        QTest::newRow("no id, no method") << QByteArray(R"({})")
                                          << QByteArray(R"({"error":"Method not found: ","errorCode":9})");
        // The id stands in text that cannot be parsed, so it is not echoed, and the code is 4
        // instead of 9.
        QTest::newRow("not JSON") << QByteArray(R"({"id":1,)") << QByteArray(R"({"error":"invalid JSON","errorCode":4})");
    }

    void requestsFindNoMethodYet()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        RpcTestClient client(window.rpcServer()->serverPort());
        // Waits for the connection only: a round trip would add a reply of its own, and the count
        // of 1 below would not hold.
        QVERIFY(client.waitConnected());
        client.send(request + "\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), reply);
        QVERIFY(document.objects().size() == 0);
    }
};

QTEST_MAIN(TestMainWindowRpc)
#include "tst_mainwindowrpc.moc"
