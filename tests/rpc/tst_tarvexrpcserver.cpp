#include "common/rpctestclient.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using Client = RpcTestClient;

class TestTarvexRpcServer : public QObject
{
    Q_OBJECT

    // Each request is answered with what the dispatcher saw.
    std::unique_ptr<TarvexRpcServer> makeServer()
    {
        return std::make_unique<TarvexRpcServer>(
            [this](const QJsonObject& request) {
                requests << request;
                return QJsonObject{{QStringLiteral("result"), request.value(QStringLiteral("method"))}};
            },
            nullptr);
    }

    QList<QJsonObject> requests;

private slots:
    void init()
    {
        requests.clear();
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
    }

    void splitRequestAnsweredOnceComplete()
    {
        auto server = makeServer();
        QVERIFY(server->isListening());
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send(R"({"method":)");
        client.send(R"("a"})");
        client.send("\n" R"({"method":"b"})" "\n" R"({"method":"c"})" "\r\n");
        QTRY_COMPARE(client.lines().size(), 3);
        QCOMPARE(client.received, (QList<QByteArray>{R"({"result":"a"})", R"({"result":"b"})", R"({"result":"c"})"}));
        QCOMPARE(requests.size(), 3);
    }

    void blankLinesAnswerNothing()
    {
        auto server = makeServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send("\r\n   \n\t\n" R"({"method":"x"})" "\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"result":"x"})"));
        QCOMPARE(requests.size(), 1);
    }

    void malformedLineIsInvalidJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("cut short") << QByteArray(R"({"method":"a")");
        QTest::newRow("trailing text") << QByteArray(R"({"method":"a"} x)");
        QTest::newRow("garbage bytes") << QByteArray("\x01\xff\xfe");
    }

    void malformedLineIsInvalidJson()
    {
        QFETCH(QByteArray, line);
        auto server = makeServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send(line + "\n" + R"({"id":1,"method":"next"})" + "\n");
        QTRY_COMPARE(client.lines().size(), 2);
        QCOMPARE(client.received.at(0), QByteArray(R"({"error":"invalid JSON","errorCode":4})"));
        // The connection stays and the next line is served.
        QCOMPARE(client.received.at(1), QByteArray(R"({"result":"next"})"));
        QCOMPARE(requests.size(), 1);
    }

    void recordsAreCompactWithSortedKeys()
    {
        TarvexRpcServer server(
            [](const QJsonObject&) {
                return QJsonObject{{QStringLiteral("zeta"), 1},
                                   {QStringLiteral("alpha"), QJsonObject{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}},
                                   {QStringLiteral("id"), qint64(9007199254740993LL)}};
            },
            nullptr);
        Client client(server.serverPort());
        QVERIFY(client.waitConnected());
        client.send("{}\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"alpha":{"a":1,"b":2},"id":9007199254740993,"zeta":1})"));
    }

    void eventsReachEveryClientInOrder()
    {
        auto server = makeServer();
        Client first(server->serverPort());
        Client second(server->serverPort());
        QVERIFY(first.waitConnected());
        QVERIFY(second.waitConnected());
        // Both accepted before the event goes out.
        first.send(R"({"method":"ping"})" "\n");
        second.send(R"({"method":"ping"})" "\n");
        QTRY_COMPARE(first.lines().size(), 1);
        QTRY_COMPARE(second.lines().size(), 1);
        server->broadcastEvent(QStringLiteral("objectAdded"), {{QStringLiteral("id"), 3}});
        server->broadcastEvent(QStringLiteral("markingStarted"), {});
        const QList<QByteArray> expected = {R"({"result":"ping"})", R"({"data":{"id":3},"event":"objectAdded"})",
                                            R"({"data":{},"event":"markingStarted"})"};
        QTRY_COMPARE(first.lines(), expected);
        QTRY_COMPARE(second.lines(), expected);
    }

    void longCompleteLineIsServed()
    {
        auto server = makeServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        const QByteArray padding(1024 * 1024, ' ');
        client.send(R"({"method":"big",)" + padding + R"("pad":1})" "\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"result":"big"})"));
    }

    void overlongUnfinishedLineDropsOnlyThatClient()
    {
        auto server = makeServer();
        Client flooder(server->serverPort());
        Client other(server->serverPort());
        QVERIFY(flooder.waitConnected());
        QVERIFY(other.waitConnected());
        flooder.send(QByteArray(TarvexRpcServer::kMaxLineBytes + 1, 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(flooder.socket.state() == QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(requests.size(), 0);
        other.send(R"({"method":"still"})" "\n");
        QTRY_COMPARE(other.lines().size(), 1);
        QCOMPARE(other.received.first(), QByteArray(R"({"result":"still"})"));
    }

    void listenAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("bound");
        QTest::newRow("loopback") << "127.0.0.1" << true << "127.0.0.1";
        QTest::newRow("0.0.0.0 is every interface") << "0.0.0.0" << true << QHostAddress(QHostAddress::Any).toString();
        QTest::newRow("Any is every interface") << "Any" << true << QHostAddress(QHostAddress::Any).toString();
        QTest::newRow("lower-case any is no address") << "any" << false << "";
        QTest::newRow("a host name is no address") << "localhost" << false << "";
    }

    void listenAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, listening);
        QFETCH(QString, bound);
        AppSettings::instance()->setRpcListenIp(address);
        if (!listening)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[RPC Server\\] 启动失败！端口 0 ")));
        auto server = makeServer();
        QCOMPARE(server->isListening(), listening);
        if (listening)
            QCOMPARE(server->serverAddress().toString(), bound);
    }

    void portInUseLeavesServerIdle()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        AppSettings::instance()->setRpcListenPort(holder.serverPort());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[RPC Server] 启动失败！端口 %1 可能被其他程序占用。")
                                                          .arg(holder.serverPort())));
        auto server = makeServer();
        QVERIFY(!server->isListening());
    }
};

QTEST_MAIN(TestTarvexRpcServer)
#include "tst_tarvexrpcserver.moc"
