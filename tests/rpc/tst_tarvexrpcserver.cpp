/*
 * Runs a TarvexRpcServer inside the test process, talks to it through client connections and
 * compares the reply lines byte for byte. Two factories supply the dispatcher callback: one echoes
 * the method name, the other also answers the server's state polls from plain members and gives it
 * a clock that the tests move by hand. These members and the request log are shared by the test
 * functions, so init() puts them back each time, together with the listen address and port.
 * Replies arrive through the event loop, so tests wait with the QTRY_ macros or morePolls() before
 * they check one.
 */
#include "common/rpctestclient.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using Client = RpcTestClient;

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, with init() before each row.
class TestTarvexRpcServer : public QObject
{
    Q_OBJECT

    // Each request is answered with what the dispatcher saw.
    std::unique_ptr<TarvexRpcServer> makeServer()
    {
        // The callback captures this and writes to requests, so the server must not outlive the
        // test object; the tests keep it in a local variable.
        return std::make_unique<TarvexRpcServer>(
            [this](const QJsonObject& request) {
                // Logged before the reply is built, so the size of requests tells how many lines
                // got as far as the dispatcher.
                requests << request;
                // Only the method is echoed, not the id: {"id":1,"method":"next"} gives
                // {"result":"next"}.
                return QJsonObject{{QStringLiteral("result"), request.value(QStringLiteral("method"))}};
            },
            nullptr);
    }

    QList<QJsonObject> requests;

    // The states the waits poll, a count of the polls and a clock the test
    // moves by hand.
    int operation = 1;
    // waitForIdle and waitForMarkingFinished need operation to be 0, and waitForConnected needs
    // connection to be 2, so the starting values 1 and 0 keep all three pending.
    int connection = 0;
    int polls = 0;
    // In milliseconds, like the timeouts. It moves only by assignment, so a test can stop exactly
    // one millisecond short of a deadline.
    qint64 now = 1000000;

    std::unique_ptr<TarvexRpcServer> makeWaitServer()
    {
        auto server = std::make_unique<TarvexRpcServer>(
            [this](const QJsonObject& request) {
                const QString method = request.value(QStringLiteral("method")).toString();
                // State polls are counted but kept out of requests, so a test can still require an
                // empty log after the server has polled.
                if (method == QLatin1String("operationState") || method == QLatin1String("connectionState")) {
                    ++polls;
                    // The first letter tells the two polls apart: operationState gets operation,
                    // connectionState gets connection.
                    return QJsonObject{{QStringLiteral("result"), method.startsWith('o') ? operation : connection}};
                }
                requests << request;
                return QJsonObject{{QStringLiteral("result"), method}};
            },
            nullptr);
        // Set before any client connects, so a wait's start and its later checks are read from the
        // same clock. The lambda reads the member on each call, so a change to now counts from the
        // server's next look.
        server->setClock([this] { return now; });
        return server;
    }

    // Lets the server poll a few more times.
    bool morePolls(int count = 3)
    {
        // The target is relative to the polls so far: at 7 polls, a count of 3 waits for the
        // tenth. After a true result the server has looked at the states again, so a reply that is
        // still absent means the wait is being held, not that the server was slow. False means
        // five seconds went by without enough polls.
        const int target = polls + count;
        return QTest::qWaitFor([&] { return polls >= target; }, 5000);
    }

private slots:
    void init()
    {
        requests.clear();
        operation = 1;
        connection = 0;
        polls = 0;
        now = 1000000;
        // The settings object is shared by all tests and some of them change the address or port,
        // so both are set again here, before the test builds its server.
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port, which is why clients ask the server for
        // serverPort().
        AppSettings::instance()->setRpcListenPort(0);
    }

    void splitRequestAnsweredOnceComplete()
    {
        auto server = makeServer();
        QVERIFY(server->isListening());
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        // The first request comes in pieces and gets its line feed only with the third send, which
        // also carries two whole requests, the last ended by CR LF. The server must therefore keep
        // an unfinished line between reads and take several lines out of one read.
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
        // Three blank lines of different whitespace come before the request. As replies keep the
        // order of the lines, the one reply to x shows that the blank ones were passed over in
        // silence.
        client.send("\r\n   \n\t\n" R"({"method":"x"})" "\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"result":"x"})"));
        QCOMPARE(requests.size(), 1);
    }

    void malformedLineIsInvalidJson_data()
    {
        QTest::addColumn<QByteArray>("line");
        // This row and the next are valid JSON but not objects; the remaining rows do not parse at
        // all.
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("number") << QByteArray("42");
        // The line feed ends the request even though its brace is still open, so the server must
        // not join it with the following line.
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
        // Only the second line reached the dispatcher; the error for the first is the server's own
        // reply.
        QCOMPARE(requests.size(), 1);
    }

    void recordsAreCompactWithSortedKeys()
    {
        TarvexRpcServer server(
            [](const QJsonObject&) {
                // The keys are out of order at both levels. The id is 2^53 + 1, which a double
                // would round to 9007199254740992, so the expected text also shows that large
                // integers keep their last digit.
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
        // A connection can be established on the client's side while it still queues at the
        // server. The reply proves that the server has taken the client; a broadcast sent earlier
        // could miss it.
        QTRY_COMPARE(first.lines().size(), 1);
        QTRY_COMPARE(second.lines().size(), 1);
        server->broadcastEvent(QStringLiteral("objectAdded"), {{QStringLiteral("id"), 3}});
        server->broadcastEvent(QStringLiteral("markingStarted"), {});
        // Sorting puts data before event, and an event without data still carries an empty object.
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
        // Spaces between members are legal JSON, so the line grows past 1 MiB while the parsed
        // request stays tiny.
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
        // One byte over the cap and no line feed, so there is never a complete line to answer and
        // closing the connection is the only visible result.
        flooder.send(QByteArray(TarvexRpcServer::kMaxLineBytes + 1, 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(flooder.socket.state() == QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(requests.size(), 0);
        other.send(R"({"method":"still"})" "\n");
        QTRY_COMPARE(other.lines().size(), 1);
        QCOMPARE(other.received.first(), QByteArray(R"({"result":"still"})"));
    }

    void waitAnsweredAtOnceWhenConditionHolds_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // The id comes back with its own JSON type, number or string, and a request without an id
        // gets a reply without one.
        QTest::newRow("idle") << QByteArray(R"({"id":1,"method":"waitForIdle"})") << QByteArray(R"({"id":1,"result":true})");
        QTest::newRow("finished without id") << QByteArray(R"({"method":"waitForMarkingFinished"})")
                                             << QByteArray(R"({"result":true})");
        QTest::newRow("connected") << QByteArray(R"({"id":"c","method":"waitForConnected"})")
                                   << QByteArray(R"({"id":"c","result":true})");
    }

    void waitAnsweredAtOnceWhenConditionHolds()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // Both states are set before the request is sent, so each row's condition holds at the
        // server's first look and the clock need not move.
        operation = 0;
        connection = 2;
        auto server = makeWaitServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send(request + "\n");
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), reply);
        // The dispatcher saw only the poll, never the wait itself.
        QVERIFY(requests.isEmpty());
    }

    // With the job's outcome known to the server, the wait for a job ends
    // only once the job has ended, and says how; the other waits ignore it.
    void markingWaitEndsWithTheJobsOutcome_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("reply");
        // The job wait's reply is the outcome object with the request's id added, while the idle
        // wait gets a plain true even for an aborted job.
        const QByteArray aborted(R"({"error":"marking aborted","errorCode":20,"id":"w","result":false})");
        QTest::newRow("job wait") << QByteArray("waitForMarkingFinished") << aborted;
        QTest::newRow("idle wait") << QByteArray("waitForIdle") << QByteArray(R"({"id":"w","result":true})");
    }

    void markingWaitEndsWithTheJobsOutcome()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, reply);
        // The controller is idle from the start, so the unsettled outcome is the only thing that
        // can hold back either wait.
        operation = 0;
        auto server = makeWaitServer();
        // An empty object stands for a job that has not ended. The server gets the outcome through
        // a reference, so the later assignment is seen without another setJobOutcome().
        QJsonObject outcome; // the job still runs
        server->setJobOutcome([&] { return outcome; });
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send(R"({"id":"w","method":")" + method + R"(","params":{"timeout":0}})" "\n");
        // Neither wait answers while the job is not settled, though the
        // controller is idle already.
        QVERIFY(morePolls());
        QCOMPARE(client.lines().size(), 0);
        outcome = QJsonObject{{"result", false}, {"error", "marking aborted"}, {"errorCode", 20}};
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), reply);
    }

    void waitTimesOutAtItsDeadlineAfterLaterRequests()
    {
        auto server = makeWaitServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        // The request behind the wait is answered first: a pending wait does not hold up its
        // connection.
        client.send(R"({"id":"w","method":"waitForMarkingFinished","params":{"timeout":200}})" "\n"
                    R"({"id":2,"method":"next"})" "\n");
        // This reply also shows that the wait was taken while the clock stood at 1000000. Moving
        // the clock earlier could shift the deadline.
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"result":"next"})"));
        // The deadline is 1000000 + 200. At 1000199 the wait must still be open, and the next
        // millisecond ends it.
        now += 199;
        QVERIFY(morePolls());
        QCOMPARE(client.lines().size(), 1);
        now += 1;
        QTRY_COMPARE(client.lines().size(), 2);
        QCOMPARE(client.received.at(1), QByteArray(R"({"error":"wait timeout","id":"w","result":false})"));
    }

    void waitDeadline_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<qint64>("deadline"); // ms after the request; 0 = none
        // Only an absent key, or params that are no object, gives the default of 5000 ms. A key
        // that is present but not a positive whole number, null included, means no deadline.
        QTest::newRow("no timeout key") << QByteArray("{}") << qint64(5000);
        QTest::newRow("zero") << QByteArray(R"({"timeout":0})") << qint64(0);
        QTest::newRow("negative") << QByteArray(R"({"timeout":-5})") << qint64(0);
        QTest::newRow("fraction") << QByteArray(R"({"timeout":2.5})") << qint64(0);
        QTest::newRow("string") << QByteArray(R"({"timeout":"x"})") << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"timeout":null})") << qint64(0);
        // Longer timeouts are cut to one hour: 5000000 becomes 3600000.
        QTest::newRow("above an hour") << QByteArray(R"({"timeout":5000000})") << qint64(3600000);
        QTest::newRow("params not an object") << QByteArray("[1]") << qint64(5000);
    }

    void waitDeadline()
    {
        QFETCH(QByteArray, params);
        QFETCH(qint64, deadline);
        auto server = makeWaitServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        const qint64 start = now;
        client.send(R"({"id":7,"method":"waitForIdle","params":)" + params + "}\n");
        // The wait must be registered at start before the clock jumps, or its deadline would count
        // from the later time.
        QVERIFY(morePolls());
        // With a deadline of 5000 the clock stops at start + 4999. Without one it jumps 2^40 ms,
        // almost 35 years, and the wait must still be open.
        now = start + (deadline > 0 ? deadline - 1 : qint64(1) << 40);
        QVERIFY(morePolls());
        QCOMPARE(client.lines().size(), 0);
        if (deadline > 0) {
            now = start + deadline;
            QTRY_COMPARE(client.lines().size(), 1);
            QCOMPARE(client.received.first(), QByteArray(R"({"error":"wait timeout","id":7,"result":false})"));
        } else {
            // With no deadline only the condition can end the wait, which also shows that it was
            // still alive after the jump.
            operation = 0;
            QTRY_COMPARE(client.lines().size(), 1);
            QCOMPARE(client.received.first(), QByteArray(R"({"id":7,"result":true})"));
        }
    }

    void conditionAndDeadlineAtOneTickIsTrue()
    {
        auto server = makeWaitServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        client.send(R"({"id":1,"method":"waitForConnected","params":{"timeout":100}})" "\n");
        QVERIFY(morePolls());
        // The event loop does not run between these two assignments, so the next poll finds the
        // deadline reached and the condition met together; the condition must win.
        now += 100;
        connection = 2;
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"id":1,"result":true})"));
    }

    void clientGoneMidWaitLeavesOthersServed()
    {
        auto server = makeWaitServer();
        auto gone = std::make_unique<Client>(server->serverPort());
        Client other(server->serverPort());
        QVERIFY(gone->waitConnected());
        QVERIFY(other.waitConnected());
        // Without a deadline this wait is certain to be pending when its client goes away.
        gone->send(R"({"id":1,"method":"waitForIdle","params":{"timeout":0}})" "\n");
        QVERIFY(morePolls());
        gone.reset();
        // The server must have noticed the loss before the condition turns true, since that is
        // when a wait left behind would be answered.
        QTRY_COMPARE(server->clientCount(), 1);
        operation = 0;
        other.send(R"({"id":2,"method":"waitForIdle"})" "\n");
        QTRY_COMPARE(other.lines().size(), 1);
        QCOMPARE(other.received.first(), QByteArray(R"({"id":2,"result":true})"));
    }

    // A request the dispatcher answers later ("slow" here) holds the lines
    // its connection sent after it, so that the connection's replies keep
    // its requests' order; another connection is served meanwhile, and the
    // held lines are answered once the late reply is out.
    void lateReplyKeepsItsConnectionsOrder()
    {
        QList<TarvexRpcServer::Answer> pending;
        QStringList seen;
        TarvexRpcServer server(
            [&](const QJsonObject& request, const TarvexRpcServer::Answer& later) -> std::optional<QJsonObject> {
                const QString method = request.value(QStringLiteral("method")).toString();
                seen << method;
                const QJsonObject reply{{QStringLiteral("id"), request.value(QStringLiteral("id"))},
                                        {QStringLiteral("result"), method}};
                if (method != QLatin1String("slow"))
                    return reply;
                // The stored function ignores its argument and sends the reply built here, so
                // calling it with an empty object still yields id 1 and "slow". later is captured
                // by value because the reference may not outlive this call.
                pending << [later, reply](const QJsonObject&) { later(reply); };
                return std::nullopt;
            },
            nullptr);
        Client slow(server.serverPort());
        Client other(server.serverPort());
        QVERIFY(slow.waitConnected() && other.waitConnected());
        slow.send(R"({"id":1,"method":"slow"})" "\n" R"({"id":2,"method":"after"})" "\n");
        QTRY_COMPARE(pending.size(), 1);
        other.send(R"({"id":3,"method":"meanwhile"})" "\n");
        QTRY_COMPARE(other.lines().size(), 1);
        QCOMPARE(other.received.first(), QByteArray(R"({"id":3,"result":"meanwhile"})"));
        // "after" came in the same send as "slow", yet the dispatcher has not seen it: held lines
        // are not even dispatched.
        QCOMPARE(seen, (QStringList{QStringLiteral("slow"), QStringLiteral("meanwhile")}));
        QVERIFY(slow.lines().isEmpty());
        pending.first()(QJsonObject());
        pending.first()(QJsonObject()); // a second answer is dropped
        QTRY_COMPARE(slow.lines().size(), 2);
        QCOMPARE(slow.received,
                 (QList<QByteArray>{R"({"id":1,"result":"slow"})", R"({"id":2,"result":"after"})"}));
        QCOMPARE(seen.last(), QStringLiteral("after"));
    }

    // Lines sent behind a late reply wait unread; a client that piles up more
    // than one line's cap meanwhile is dropped, as a too-long line is.
    void pileBehindALateReplyIsCapped()
    {
        QList<TarvexRpcServer::Answer> pending;
        TarvexRpcServer server(
            [&](const QJsonObject& request, const TarvexRpcServer::Answer& later) -> std::optional<QJsonObject> {
                if (request.value(QStringLiteral("method")).toString() != QLatin1String("slow"))
                    return QJsonObject{{QStringLiteral("result"), true}};
                pending << later;
                return std::nullopt;
            },
            nullptr);
        Client flooder(server.serverPort());
        Client other(server.serverPort());
        QVERIFY(flooder.waitConnected() && other.waitConnected());
        flooder.send(R"({"id":1,"method":"slow"})" "\n");
        // The slow request must be with the dispatcher first, so that the lines sent next pile up
        // behind it.
        QTRY_COMPARE(pending.size(), 1);
        QByteArray lines;
        // Each line is 19 bytes, so a round adds 77824 bytes and the loop stops just past the cap.
        // Each line is short and complete; only their sum is too large.
        while (lines.size() <= TarvexRpcServer::kMaxLineBytes)
            lines += QByteArray(R"({"method":"after"})" "\n").repeated(4096);
        flooder.send(lines);
        QTRY_VERIFY_WITH_TIMEOUT(flooder.socket.state() == QAbstractSocket::UnconnectedState, 20000);
        pending.first()(QJsonObject{{QStringLiteral("result"), true}}); // its client is gone: nothing to write
        other.send(R"({"method":"still"})" "\n");
        QTRY_COMPARE(other.lines().size(), 1);
    }

    void seventeenthPendingWaitRefused()
    {
        auto server = makeWaitServer();
        Client client(server->serverPort());
        QVERIFY(client.waitConnected());
        QByteArray batch;
        // One wait more than allowed, none with a deadline. The literals 16, 17 and 18 below rest
        // on kMaxPendingWaits being 16 and must change with it.
        for (int i = 1; i <= TarvexRpcServer::kMaxPendingWaits + 1; ++i)
            batch += R"({"id":)" + QByteArray::number(i) + R"(,"method":"waitForIdle","params":{"timeout":0}})" "\n";
        client.send(batch);
        // The refusal arrives alone, while the sixteen accepted waits are still held.
        QTRY_COMPARE(client.lines().size(), 1);
        QCOMPARE(client.received.first(), QByteArray(R"({"error":"too many pending waits","errorCode":4,"id":17})"));
        operation = 0;
        QTRY_COMPARE(client.lines().size(), 17);
        // The replies are looked up by content, so the order in which pending waits are answered
        // is left open.
        for (int i = 1; i <= 16; ++i)
            QVERIFY(client.received.contains(R"({"id":)" + QByteArray::number(i) + R"(,"result":true})"));
        // Once answered they no longer count: new waits are taken again.
        operation = 1;
        client.send(R"({"id":18,"method":"waitForIdle","params":{"timeout":0}})" "\n");
        QVERIFY(morePolls());
        operation = 0;
        QTRY_COMPARE(client.lines().size(), 18);
        QCOMPARE(client.received.last(), QByteArray(R"({"id":18,"result":true})"));
    }

    void flooderAndNonReaderDroppedOthersServed()
    {
        const QByteArray payload(1024 * 1024, 'p');
        TarvexRpcServer server(
            [&](const QJsonObject& request) {
                const QString method = request.value(QStringLiteral("method")).toString();
                return QJsonObject{{QStringLiteral("result"),
                                    method == QLatin1String("big") ? QString::fromLatin1(payload) : method}};
            },
            nullptr);
        Client flooder(server.serverPort());
        Client silent(server.serverPort());
        Client third(server.serverPort());
        QVERIFY(flooder.waitConnected());
        QVERIFY(silent.waitConnected());
        QVERIFY(third.waitConnected());
        // The silent client takes in no more than a few bytes.
        silent.socket.setReadBufferSize(1024);
        QByteArray bigRequests;
        // 64 requests for 1 MiB each call for 64 MiB of replies, far more than the small read
        // buffer takes in, so the output piles up until the server drops the client.
        for (int i = 0; i < 64; ++i)
            bigRequests += R"({"method":"big"})" "\n";
        silent.send(bigRequests);
        flooder.send(QByteArray(TarvexRpcServer::kMaxLineBytes + 1, 'x'));
        for (int i = 0; i < 5; ++i)
            third.send(R"({"method":"small"})" "\n");
        // Both misbehaving clients must be gone, which leaves only the third.
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, 20000);
        QTRY_COMPARE(third.lines().size(), 5);
        third.send(R"({"method":"after"})" "\n");
        QTRY_COMPARE(third.lines().size(), 6);
        QCOMPARE(third.received.last(), QByteArray(R"({"result":"after"})"));
    }

    void connectionsBeyondTheCapClosed()
    {
        auto server = makeServer();
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < TarvexRpcServer::kMaxClients; ++i) {
            clients.push_back(std::make_unique<Client>(server->serverPort()));
            // Each client is counted before the next one connects, so the connections do not crowd
            // the listen queue.
            QTRY_COMPARE(server->clientCount(), i + 1);
        }
        QTRY_COMPARE(server->clientCount(), TarvexRpcServer::kMaxClients);
        // Must be announced before the connection that triggers the warning; the test fails if the
        // warning does not come. The pattern contains the number 64, so it is tied to kMaxClients.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[RPC Server\\] 连接数已达上限 64")));
        Client extra(server->serverPort());
        QTRY_COMPARE(extra.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server->clientCount(), TarvexRpcServer::kMaxClients);
        // Everyone admitted is still served, and a freed place is taken again.
        clients.back()->send(R"({"method":"last"})" "\n");
        QTRY_COMPARE(clients.back()->lines().size(), 1);
        clients.front().reset();
        QTRY_COMPARE(server->clientCount(), TarvexRpcServer::kMaxClients - 1);
        Client late(server->serverPort());
        QVERIFY(late.waitConnected());
        late.send(R"({"method":"late"})" "\n");
        QTRY_COMPARE(late.lines().size(), 1);
        QCOMPARE(late.received.first(), QByteArray(R"({"result":"late"})"));
    }

    void defaultListensOnLoopbackOnly()
    {
        // Drops the address set by init(), so the check below sees the real default. The port has
        // to be set to 0 again after it.
        AppSettings::instance()->resetForTest();
        QCOMPARE(AppSettings::instance()->rpcListenIp(), QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        auto server = makeServer();
        QVERIFY(server->isListening());
        QCOMPARE(server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QHostAddress outside;
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                outside = a;
        }
        // The loopback checks above have already run; only the attempt from outside needs another
        // address.
        if (outside.isNull())
            QSKIP("the host has no non-loopback IPv4 address");
        QTcpSocket socket;
        socket.connectToHost(outside, server->serverPort());
        QVERIFY(!socket.waitForConnected(5000));
        // The address belongs to this host, so a refusal means that nothing listens there on that
        // port; a mere timeout would not show that.
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void listenAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("bound");
        QTest::newRow("loopback") << "127.0.0.1" << true << "127.0.0.1";
        // Both spellings must bind to QHostAddress::Any, Qt's address for IPv4 and IPv6 together,
        // rather than to the IPv4-only AnyIPv4.
        QTest::newRow("0.0.0.0 is every interface") << "0.0.0.0" << true << QHostAddress(QHostAddress::Any).toString();
        QTest::newRow("Any is every interface") << "Any" << true << QHostAddress(QHostAddress::Any).toString();
        // The word is matched with its case, and host names such as the one in the next row are
        // not resolved.
        QTest::newRow("lower-case any is no address") << "any" << false << "";
        QTest::newRow("a host name is no address") << "localhost" << false << "";
    }

    void listenAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, listening);
        QFETCH(QString, bound);
        AppSettings::instance()->setRpcListenIp(address);
        // The server tries to listen while it is being built, so the expected warning is announced
        // before makeServer().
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
        // The holder keeps its port for the whole test, on the same loopback address that init()
        // gave the server, so the two must collide.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        AppSettings::instance()->setRpcListenPort(holder.serverPort());
        // Given as a string rather than a pattern, so the whole message must match, port number
        // included.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[RPC Server] 启动失败！端口 %1 可能被其他程序占用。")
                                                          .arg(holder.serverPort())));
        auto server = makeServer();
        QVERIFY(!server->isListening());
    }
};

// Provides main() with an application object, which the event loop behind the sockets and waits
// needs. The class is defined in this source file, so its moc output is included after it.
QTEST_MAIN(TestTarvexRpcServer)
#include "tst_tarvexrpcserver.moc"
