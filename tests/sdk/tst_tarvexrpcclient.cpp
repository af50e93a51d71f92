/*
 * Connects a TarvexRpcClient to a ScriptedRpcPeer on loopback and compares what call() returns
 * with the bytes the peer was told to send. A script is a lambda that gets the request and its
 * zero-based index and returns the lines to write; an empty list leaves the request unanswered.
 * call() blocks its thread, so where something must happen during the wait the call goes to a
 * std::thread, peer.received() shows when its request has arrived, and join() comes before the
 * reply is read. Peers and clients are local to a case, so ids start at 1 again in the next one.
 */
#include "sdk/scriptedrpcpeer.h"
#include "sdk/tarvexrpcclient.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// What call() itself returns when no reply came: exactly these two members, so a comparison also
// fails on an extra "id" or "result". The cases expect code 1 for a missing or lost link and 11
// for a time-out.
QJsonObject errorObject(const QString& text, int code)
{
    return QJsonObject{{"error", text}, {"errorCode", code}};
}

// Answers every request at once with its own method name as the result.
QByteArrayList echoMethod(const QJsonObject& request, int)
{
    return {ScriptedRpcPeer::resultFor(request, request.value("method"))};
}

} // namespace

// The client against a scripted peer: the request line, the reply forms it
// accepts, concurrent callers, the loss of the link and the time-outs.
class TstTarvexRpcClient : public QObject
{
    Q_OBJECT

private slots:
    void firstRequestIsOneCompactLine()
    {
        ScriptedRpcPeer peer(echoMethod);
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        const QJsonObject reply = client.call("m", QJsonObject(), 300);
        QCOMPARE(reply.value("result").toString(), QString("m"));
        // The raw bytes are compared: keys in the sorted order QJsonObject keeps, no spaces, empty
        // params still written out, and one newline as the end of the request.
        QCOMPARE(peer.received(), QByteArrayList{"{\"id\":1,\"method\":\"m\",\"params\":{}}\n"});
    }

    void callBeforeConnectingUsesNoId()
    {
        ScriptedRpcPeer peer(echoMethod);
        TarvexRpcClient client;
        QCOMPARE(client.call("m", QJsonObject(), 300), errorObject("未连接到 TARVEX 主程序", 1));
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        client.call("m", QJsonObject(), 300);
        QCOMPARE(peer.requests().size(), 1);
        // Had the refused call used up an id, this would be 2.
        QCOMPARE(peer.requests().first().value("id").toInt(), 1);
    }

    void connectToClosedPortFails()
    {
        quint16 port = 0;
        {
            // The system picks a free port for the probe, and the probe closes at the end of this
            // block, so the client then tries a port that was just given up.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TarvexRpcClient client;
        QVERIFY(!client.connectToHost("127.0.0.1", port));
        QVERIFY(!client.isConnected());
    }

    void repliesInReverseOrderReachTheirCallers()
    {
        // Holds the first request until the second arrives, then answers both, second first.
        QJsonObject held;
        // The script refers to held, so held is declared before the peer and outlives it.
        ScriptedRpcPeer peer([&held](const QJsonObject& request, int index) -> QByteArrayList {
            if (index == 0) {
                held = request;
                return {};
            }
            return {ScriptedRpcPeer::resultFor(request, request.value("method")),
                    ScriptedRpcPeer::resultFor(held, held.value("method"))};
        });
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        QJsonObject replyA, replyB;
        std::thread a([&] { replyA = client.call("a", QJsonObject(), 2000); });
        // Caller b may start only when a's request has arrived. Otherwise b could come first, be
        // the one held at index 0, and the ids compared below would belong to the wrong callers.
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 2000);
        std::thread b([&] { replyB = client.call("b", QJsonObject(), 2000); });
        a.join();
        b.join();
        QCOMPARE(replyA.value("result").toString(), QString("a"));
        QCOMPARE(replyB.value("result").toString(), QString("b"));
        const QList<QJsonObject> requests = peer.requests();
        QCOMPARE(requests.at(1).value("id").toInt(), requests.at(0).value("id").toInt() + 1);
    }

    void acceptedReplyForms_data()
    {
        // Bytes sent ahead of the reply as an array of their own; empty where the row needs none.
        // In "reply", %1 stands for the id of the request.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("spaces and carriage return") << QByteArray() << QByteArray("   {\"id\":%1,\"result\":5}\r\n");
        // Four lines that answer nobody: broken JSON, an empty line, an array and an object
        // without an id. The client must pass over them and keep both the link and the waiting
        // call.
        QTest::newRow("garbage line first") << QByteArray("{not json\n\n[1,2]\n{}\n")
                                            << QByteArray("{\"id\":%1,\"result\":5}\n");
        QTest::newRow("id as decimal string") << QByteArray() << QByteArray("{\"id\":\"%1\",\"result\":5}\n");
        // The first part has no newline, so the client has to keep it and join it to the second:
        // {"id": and 7,"result":5} make one reply.
        QTest::newRow("split over two writes") << QByteArray("{\"id\":") << QByteArray("%1,\"result\":5}\n");
    }

    void acceptedReplyForms()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, reply);
        // The seventh call gets the reply under test; the first six are answered plainly.
        ScriptedRpcPeer peer([&](const QJsonObject& request, int index) -> QByteArrayList {
            if (index < 6)
                return {ScriptedRpcPeer::resultFor(request, 0)};
            const QByteArray id = QByteArray::number(request.value("id").toInteger());
            // replace() changes the array it is called on, so it works on a copy of the row's
            // bytes. With id 7 the decimal string row becomes {"id":"7","result":5}.
            return {before, QByteArray(reply).replace("%1", id)};
        });
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        // These calls take ids 1 to 6, which leaves 7 for the call under test.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(client.call("warm", QJsonObject(), 300).value("result").toInt(), 0);
        const QJsonObject answer = client.call("m", QJsonObject(), 300);
        QCOMPARE(answer.value("result").toInt(), 5);
        QCOMPARE(peer.requests().last().value("id").toInt(), 7);
        QVERIFY(client.isConnected());
    }

    void eventWithIdIsAnEvent()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            // The event carries the id of the waiting call. A client that matched by id before
            // looking for "event" would end the call with this line; the time-out expected below
            // shows that it does not.
            return {ScriptedRpcPeer::line(
                QJsonObject{{"event", "objectAdded"}, {"id", request.value("id")}, {"data", QJsonObject{{"id", 9}}}})};
        });
        TarvexRpcClient client;
        // Events are emitted on the socket thread: a receiver on this thread
        // has them queued here, as an application's window would.
        QObject receiver;
        QList<QPair<QString, QJsonObject>> events;
        connect(&client, &TarvexRpcClient::eventReceived, &receiver,
                [&events](const QString& name, const QJsonObject& data) { events.append({name, data}); });
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        QCOMPARE(client.call("m", QJsonObject(), 300), errorObject("RPC 调用超时（300 ms）", 11));
        // The queued delivery needs this thread's event loop, which the macro runs while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 2000);
        QCOMPARE(events.first().first, QString("objectAdded"));
        QCOMPARE(events.first().second, (QJsonObject{{"id", 9}}));
    }

    void peerClosingEndsTheWait()
    {
        ScriptedRpcPeer peer([](const QJsonObject&, int) -> QByteArrayList { return {}; });
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        QJsonObject reply;
        std::thread caller([&] { reply = client.call("m", QJsonObject(), 5000); });
        // Closing before the request arrived could make the call fail at its start, with the "not
        // connected" text, instead of ending a wait.
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 2000);
        peer.closeClient();
        caller.join();
        // Both failures have code 1 and differ in their text: this call lost its link while
        // waiting, the one below finds none. A close that went unnoticed would end in code 11
        // after 5 s.
        QCOMPARE(reply, errorObject("连接已断开", 1));
        QVERIFY(!client.isConnected());
        QCOMPARE(client.call("m", QJsonObject(), 300), errorObject("未连接到 TARVEX 主程序", 1));
    }

    void timeOutHoldsDespiteOtherReplies()
    {
        // "slow" is never answered; "busy" is answered after 100 ms, so the
        // slow caller is woken again and again while it waits.
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            if (request.value("method").toString() == "slow")
                return {};
            return {ScriptedRpcPeer::resultFor(request, true)};
        });
        peer.setReplyDelay(100);
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        std::atomic<bool> slowDone{false};
        QJsonObject slowReply;
        std::thread slow([&] {
            slowReply = client.call("slow", QJsonObject(), 300);
            slowDone = true;
        });
        // The slow call must be waiting before the first busy one, or the early replies would not
        // wake it.
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 2000);
        int busyCalls = 0;
        // Each busy call wakes the slow caller once; 40 of them span 4 s.
        while (!slowDone && busyCalls < 40) {
            QCOMPARE(client.call("busy", QJsonObject(), 2000).value("result").toBool(), true);
            ++busyCalls;
        }
        slow.join();
        // With a reply every 100 ms, a 300 ms limit runs out after about three busy calls. If a
        // wake-up started the 300 ms afresh, the limit would never be reached while the busy calls
        // go on, and the loop would stop at 40.
        QCOMPARE(slowReply, errorObject("RPC 调用超时（300 ms）", 11));
        QVERIFY2(busyCalls < 40, "the slow call outlived forty wake-ups");
    }

    void lateReplyIsNotKept()
    {
        QJsonObject first;
        ScriptedRpcPeer peer([&first](const QJsonObject& request, int index) -> QByteArrayList {
            // The script keeps the first request so that its answer can be sent after the caller
            // has given up.
            if (index == 0) {
                first = request;
                return {};
            }
            // The late answer to the first call, then this one's.
            return {ScriptedRpcPeer::resultFor(first, 1), ScriptedRpcPeer::resultFor(request, 2),
                    ScriptedRpcPeer::line(QJsonObject{{"id", 999}, {"result", 3}})};
        });
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        QCOMPARE(client.call("a", QJsonObject(), 300).value("errorCode").toInt(), 11);
        // The answer to id 1 arrives ahead of the one to id 2. A client that took the next reply,
        // whatever its id, would return 1 here.
        QCOMPARE(client.call("b", QJsonObject(), 300).value("result").toInt(), 2);
        // A third round trip makes sure the unknown id 999 was read too.
        QCOMPARE(client.call("c", QJsonObject(), 300).value("result").toInt(), 2);
        // Calls b and c bring three lines apiece, of which one has a waiting caller; the late id 1
        // and the unknown 999 must not be stored for somebody to collect.
        QCOMPARE(client.pendingReplyCount(), 0);
    }

    void endlessLineDropsTheLink()
    {
        // This peer has no script; the case writes to the link itself through send().
        ScriptedRpcPeer peer;
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", peer.port()));
        QJsonObject reply;
        // The wait is long: 64 MB take their time on a slow machine, and the
        // drop, not the clock, must end the call.
        std::thread caller([&] { reply = client.call("m", QJsonObject(), 60000); });
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 1, 2000);
        // One byte over the limit and no newline, so the client can neither finish the line nor go
        // on buffering it.
        peer.send(QByteArray(TarvexRpcClient::kMaxLineBytes + 1, 'x'));
        caller.join();
        QCOMPARE(reply, errorObject("连接已断开", 1));
        QVERIFY(!client.isConnected());
    }

    void reconnectKeepsCountingIds()
    {
        ScriptedRpcPeer first(echoMethod);
        ScriptedRpcPeer second(echoMethod);
        TarvexRpcClient client;
        QVERIFY(client.connectToHost("127.0.0.1", first.port()));
        client.call("m", QJsonObject(), 300);
        client.call("m", QJsonObject(), 300);
        // Connecting again without a disconnect in between moves the client to the second peer.
        QVERIFY(client.connectToHost("127.0.0.1", second.port()));
        QCOMPARE(client.call("m", QJsonObject(), 300).value("result").toString(), QString("m"));
        // Ids 1 and 2 went to the first peer; the count belongs to the client and not to the link.
        QCOMPARE(second.requests().first().value("id").toInt(), 3);
    }
};

// The client needs an event loop but no GUI, so a QCoreApplication is enough. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstTarvexRpcClient)
#include "tst_tarvexrpcclient.moc"
