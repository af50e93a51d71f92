/*
 * Runs SerialPortTransaction against a LaserSourcePeer, whose slaveName() is opened as the serial
 * port, and checks how a request can end: by byte count, terminator, idle gap, time limit, abort
 * or loss of the device. A typical case scripts the peer with setReply or setSilent, opens the
 * port with openOn, submits a request and inspects the Reply. The signal transactionFinished
 * carries the request id first and the Reply second, so tests with several queued requests read
 * the spy by position. Replies need a running event loop, which the spy waits and the QTRY macros
 * provide.
 */
#include "serial/serialporttransaction.h"

#include "lasersourcepeer.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

using Tx = SerialPortTransaction;

namespace {

// Ends a frame at a carriage return and leaves the other fields at Config's defaults; tests that
// need an idle gap or a minimum set it on the returned copy. Tests where the limit must not expire
// pass 5000 or 30000 instead of the 300 ms default.
Tx::Config terminated(int timeoutMs = 300)
{
    Tx::Config cfg;
    cfg.terminator = "\r";
    cfg.timeoutMs = timeoutMs;
    return cfg;
}

// Returns the result instead of asserting, because a QVERIFY in a helper leaves the helper and not
// the test. The reason is logged here, since the caller's QVERIFY shows just that the call gave
// false.
bool openOn(Tx& tx, const LaserSourcePeer& peer, int baud = 9600)
{
    QString error;
    const bool ok = tx.open(peer.slaveName(), baud, 8, 0, 1, 0, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

// The reply of one submitted request, waited for on its signal.
Tx::Reply exchange(Tx& tx, const QByteArray& request, const Tx::Config& cfg)
{
    // The spy exists before the request is sent, so even a signal emitted during sendRequest would
    // be recorded. The isEmpty() test below covers that case, because wait() returns true for a
    // further emission and not for an earlier one.
    QSignalSpy spy(&tx, &Tx::transactionFinished);
    const quint64 id = tx.sendRequest(request, cfg);
    // An id of 0 means the request was refused and no signal will follow, so waiting would just
    // use up the time.
    if (id == 0)
        return {};
    // The wait is 2000 ms longer than the transaction's own limit, so a request that times out
    // still delivers its reply here: a limit of 200 ms gives a wait of 2200 ms.
    if (spy.isEmpty() && !spy.wait(cfg.timeoutMs + 2000))
        return {};
    return spy.first().at(1).value<Tx::Reply>();
}

} // namespace

// Qt Test runs the private slots as cases; a slot with the suffix _data fills the table for its
// namesake. Where a test has both a peer and a port, the peer is declared first, so the port is
// destroyed while the other end still exists.
class TestSerialPortTransaction : public QObject
{
    Q_OBJECT

private slots:
    // The answers run on past the expected end of the frame, so a row fails if the reply simply
    // holds whatever one read delivered.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exactBytes");
        QTest::addColumn<QByteArray>("terminator");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("byExact");
        QTest::newRow("exact 4 of 6") << QByteArray("ABCDEF") << 4 << QByteArray() << QByteArray("ABCD") << true;
        QTest::newRow("terminator") << QByteArray("A\rB") << -1 << QByteArray("\r") << QByteArray("A\r") << false;
        // Both rules could end this frame. The terminator is complete after 2 bytes, yet the count
        // of 3 decides: the frame is A, carriage return, B, and it is reported as ended by count.
        QTest::newRow("exact before terminator")
            << QByteArray("A\rBC") << 3 << QByteArray("\r") << QByteArray("A\rB") << true;
        // The two bytes must match together: x, y, carriage return and line feed form the frame,
        // and z is left out.
        QTest::newRow("two-byte terminator")
            << QByteArray("xy\r\nz") << -1 << QByteArray("\r\n") << QByteArray("xy\r\n") << false;
    }
    void framing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exactBytes);
        QFETCH(QByteArray, terminator);
        QFETCH(QByteArray, data);
        QFETCH(bool, byExact);
        LaserSourcePeer peer;
        // The peer is keyed by the command without the carriage return that the request carries on
        // the line, and received() lists it in the same form.
        peer.setReply("Q", answer);
        Tx tx;
        QVERIFY(openOn(tx, peer));
        Tx::Config cfg;
        cfg.exactBytes = exactBytes;
        cfg.terminator = terminator;
        const Tx::Reply reply = exchange(tx, "Q\r", cfg);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.data, data);
        QCOMPARE(reply.byExactBytes, byExact);
        // The two reasons exclude each other, even in the row where both rules match.
        QCOMPARE(reply.byTerminator, !byExact);
        QCOMPARE(peer.received(), QByteArrayList{"Q"});
    }

    // 4100 bytes without a terminator pass the limit of 4096 by 4. The request fails, but the
    // first 4096 bytes are still handed over.
    void overflowKeepsTheLimit()
    {
        LaserSourcePeer peer;
        peer.setReply("Q", QByteArray(4100, 'x'));
        Tx tx;
        QVERIFY(openOn(tx, peer));
        const Tx::Reply reply = exchange(tx, "Q\r", terminated(1000));
        QVERIFY(!reply.ok);
        // Just the fixed ends of the text are compared, because the number of bytes a single read
        // delivers is up to the system.
        QVERIFY2(reply.error.startsWith(QStringLiteral("数据超长（")) && reply.error.endsWith(" > 4096 字节）"),
                 qPrintable(reply.error));
        QCOMPARE(reply.data, QByteArray(4096, 'x'));
    }

    // One config names nothing that could end a frame, the other has a terminator but no time to
    // wait for it.
    void refusedSubmissions_data()
    {
        QTest::addColumn<bool>("frameEnd");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("no frame end") << false << 100;
        QTest::newRow("timeout 0") << true << 0;
    }
    void refusedSubmissions()
    {
        QFETCH(bool, frameEnd);
        QFETCH(int, timeoutMs);
        LaserSourcePeer peer;
        Tx tx;
        QVERIFY(openOn(tx, peer));
        Tx::Config cfg;
        if (frameEnd)
            cfg.terminator = "\r";
        cfg.timeoutMs = timeoutMs;
        QSignalSpy spy(&tx, &Tx::transactionFinished);
        // ignoreMessage also makes the warning mandatory: the case fails if no matching message is
        // logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("拒绝发起事务"));
        // A refusal shows in the returned 0: nothing is queued and no signal follows later. Code
        // that waits for transactionFinished must test the id first, as exchange does.
        QCOMPARE(tx.sendRequest("Q\r", cfg), quint64(0));
        QCOMPARE(tx.pendingCount(), 0);
        QVERIFY(!spy.wait(100));
    }

    // A closed port is not a refusal. The request gets a real id and then fails through the signal
    // like other failed requests.
    void closedPortAnswersLater()
    {
        Tx tx;
        QSignalSpy spy(&tx, &Tx::transactionFinished);
        const quint64 id = tx.sendRequest("Q\r", terminated());
        QVERIFY(id != 0);
        // The failure must not be signalled from inside sendRequest, because the caller does not
        // have the id yet and could not match the signal to its request.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toULongLong(), id);
        const auto reply = spy.first().at(1).value<Tx::Reply>();
        QVERIFY(!reply.ok);
        QCOMPARE(reply.error, QStringLiteral("串口未打开"));
    }

    // The second open must leave the first in place and must also accept a null error pointer.
    void openTwiceRefused()
    {
        LaserSourcePeer peer;
        Tx tx;
        QSignalSpy state(&tx, &Tx::serialStateChanged);
        QVERIFY(openOn(tx, peer));
        QCOMPARE(state.count(), 1);
        QString error;
        QVERIFY(!tx.open(peer.slaveName(), 9600, 8, 0, 1, 0, &error));
        QCOMPARE(error, QStringLiteral("串口已打开：%1").arg(peer.slaveName()));
        QVERIFY(!tx.open(peer.slaveName(), 9600, 8, 0, 1, 0, nullptr));
    }

    // A character takes 10 bits on the line, start and stop bit included. At 9600 baud it lasts
    // 1.04 ms, so 3.5 characters last 3.65 ms and the gap becomes 4. If idleMs is set as well, the
    // larger value counts: 5 wins over 4, and 4 wins over 2.
    void idleGap_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<double>("idleChars");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("warned");
        QTest::newRow("9600, 3.5 chars") << 9600 << 3.5 << 0 << 4 << false;
        QTest::newRow("9600, 3.5 chars, 5 ms") << 9600 << 3.5 << 5 << 5 << false;
        QTest::newRow("9600, 3.5 chars, 2 ms") << 9600 << 3.5 << 2 << 4 << false;
        // Here 3.5 characters last 0.30 ms, less than a timer step of one millisecond. The gap
        // becomes 1 ms and a warning is due.
        QTest::newRow("115200, 3.5 chars") << 115200 << 3.5 << 0 << 1 << true;
        QTest::newRow("ms only") << 9600 << 0.0 << 7 << 7 << false;
        QTest::newRow("none") << 9600 << 0.0 << 0 << 0 << false;
    }
    void idleGap()
    {
        QFETCH(int, baud);
        QFETCH(double, idleChars);
        QFETCH(int, idleMs);
        QFETCH(int, gap);
        QFETCH(bool, warned);
        LaserSourcePeer peer;
        Tx tx;
        QVERIFY(openOn(tx, peer, baud));
        Tx::Config cfg;
        cfg.idleChars = idleChars;
        cfg.idleMs = idleMs;
        cfg.terminator = "\r";
        QCOMPARE(tx.computeEffectiveIdleMs(cfg), gap);
        // The warning is armed after computeEffectiveIdleMs has run, so it has to come from
        // sendRequest.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("idleChars 目标.*低于定时器精度"));
        QVERIFY(tx.sendRequest("Q\r", cfg) != 0);
        tx.abortAll();
    }

    // Without an open port there is no baud rate to turn characters into time: charTimeMs() is 0
    // and the plain idleMs of 6 is used.
    void idleCharsOnClosedPortFallsBack()
    {
        Tx tx;
        Tx::Config cfg;
        cfg.idleChars = 3.5;
        cfg.idleMs = 6;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("idleChars 已设置但串口未打开"));
        QCOMPARE(tx.computeEffectiveIdleMs(cfg), 6);
        QCOMPARE(tx.charTimeMs(), 0.0);
    }

    // Neither a terminator nor a count is set, so the 20 ms of silence after hello is what
    // completes the frame.
    void idleGapClosesFrame()
    {
        LaserSourcePeer peer;
        peer.setReply("Q", "hello");
        Tx tx;
        QVERIFY(openOn(tx, peer));
        Tx::Config cfg;
        cfg.idleMs = 20;
        const Tx::Reply reply = exchange(tx, "Q\r", cfg);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QVERIFY(reply.byIdleGap);
        QCOMPARE(reply.data, QByteArray("hello"));
    }

    // What a request reports when its limit runs out. With an idle gap configured, the bytes
    // received so far count as a frame. Without one they are stray, because the carriage return
    // did not come: 1234567 is reported as 7 bytes of noise.
    void timeLimit_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("minBytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("frameAtTimeout");
        QTest::addColumn<QString>("error");
        QTest::newRow("idle framing with data") << QByteArray("AB") << 5000 << 1 << true << true << QString();
        QTest::newRow("stray bytes") << QByteArray("1234567") << 0 << 1 << false << false
                                     << QStringLiteral("超时且未命中帧界定（7 字节，疑似噪声/日志）");
        QTest::newRow("nothing") << QByteArray() << 0 << 1 << false << false
                                 << QStringLiteral("数据不足（0 < 1 字节）");
        QTest::newRow("nothing, idle framing") << QByteArray() << 5000 << 1 << false << false
                                               << QStringLiteral("数据不足（0 < 1 字节）");
        // Without a minimum, silence must still not count as a reply.
        QTest::newRow("nothing, no minimum") << QByteArray() << 0 << 0 << false << false
                                             << QStringLiteral("数据不足（0 < 1 字节）");
        // A minimum of -3 is raised to 1, which is why the text reads 0 < 1.
        QTest::newRow("nothing, negative minimum") << QByteArray() << 5000 << -3 << false << false
                                                   << QStringLiteral("数据不足（0 < 1 字节）");
    }
    void timeLimit()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, idleMs);
        QFETCH(int, minBytes);
        QFETCH(bool, ok);
        QFETCH(bool, frameAtTimeout);
        QFETCH(QString, error);
        LaserSourcePeer peer;
        if (!answer.isEmpty())
            peer.setReply("Q", answer);
        Tx tx;
        QVERIFY(openOn(tx, peer));
        // The limit of 200 ms is shorter than the idle gap of 5000 ms, so the gap cannot end a
        // request first.
        Tx::Config cfg = terminated(200);
        cfg.idleMs = idleMs;
        cfg.minBytes = minBytes;
        const Tx::Reply reply = exchange(tx, "Q\r", cfg);
        QVERIFY(reply.timedOut);
        QCOMPARE(reply.ok, ok);
        QCOMPARE(reply.frameAtTimeout, frameAtTimeout);
        QCOMPARE(reply.error, error);
        // Received bytes are handed over even if the request fails.
        QCOMPARE(reply.data, answer);
    }

    void validator_data()
    {
        QTest::addColumn<bool>("accepts");
        QTest::newRow("accepts") << true;
        QTest::newRow("refuses") << false;
    }
    void validator()
    {
        QFETCH(bool, accepts);
        LaserSourcePeer peer;
        peer.setReply("Q", "5;1\r");
        Tx tx;
        QVERIFY(openOn(tx, peer));
        Tx::Config cfg = terminated();
        QByteArray seen;
        // The callback gets the whole frame with its carriage return, and its answer decides ok.
        // Code that parses the data must allow for the terminator.
        cfg.validator = [&](const QByteArray& data) {
            seen = data;
            return accepts;
        };
        const Tx::Reply reply = exchange(tx, "Q\r", cfg);
        QCOMPARE(seen, QByteArray("5;1\r"));
        QCOMPARE(reply.ok, accepts);
        QCOMPARE(reply.validatorPassed, accepts);
        QCOMPARE(reply.error, accepts ? QString() : QStringLiteral("数据校验未通过"));
    }

    void abortAllSkipsQueued()
    {
        LaserSourcePeer peer;
        // A silent peer keeps A running, so B and C stay queued behind it; one request uses the
        // line at a time.
        peer.setSilent(true);
        Tx tx;
        QVERIFY(openOn(tx, peer));
        QSignalSpy spy(&tx, &Tx::transactionFinished);
        const quint64 a = tx.sendRequest("A\r", terminated(5000));
        const quint64 b = tx.sendRequest("B\r", terminated(5000));
        const quint64 c = tx.sendRequest("C\r", terminated(5000));
        QCOMPARE(tx.pendingCount(), 3);
        QTRY_COMPARE(peer.received(), QByteArrayList{"A"});
        tx.abortAll();
        QCOMPARE(tx.pendingCount(), 0);
        // All three signals are emitted before abortAll returns, in the order of submission. The
        // running request and the ones not yet started get different texts.
        QCOMPARE(spy.count(), 3);
        const QList<quint64> ids{a, b, c};
        const QStringList errors{"事务被中止", "事务被中止（未开始）", "事务被中止（未开始）"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(spy.at(i).at(0).toULongLong(), ids.at(i));
            const auto reply = spy.at(i).at(1).value<Tx::Reply>();
            QVERIFY(reply.aborted);
            QVERIFY(!reply.ok);
            QCOMPARE(reply.error, errors.at(i));
        }
        // The queued requests were never written.
        QVERIFY(!spy.wait(200));
        QCOMPARE(peer.received(), QByteArrayList{"A"});
    }

    void abortOne()
    {
        LaserSourcePeer peer;
        peer.setSilent(true);
        Tx tx;
        QVERIFY(openOn(tx, peer));
        QSignalSpy spy(&tx, &Tx::transactionFinished);
        const quint64 a = tx.sendRequest("A\r", terminated(5000));
        const quint64 b = tx.sendRequest("B\r", terminated(5000));
        // 0 marks a refused request and b + 100 belongs to none, so both calls must change nothing
        // and signal nothing.
        tx.abortTransaction(0);
        tx.abortTransaction(b + 100);
        QCOMPARE(tx.pendingCount(), 2);
        QCOMPARE(spy.count(), 0);
        // The queued request is aborted first, which must not disturb the running one: a stays
        // pending until its own abort.
        tx.abortTransaction(b);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).value<Tx::Reply>().error, QStringLiteral("事务被中止（未开始）"));
        tx.abortTransaction(a);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(1).value<Tx::Reply>().error, QStringLiteral("事务被中止"));
        QCOMPARE(tx.pendingCount(), 0);
    }

    void resourceErrorFailsPending()
    {
        LaserSourcePeer peer;
        peer.setSilent(true);
        Tx tx;
        QVERIFY(openOn(tx, peer));
        QSignalSpy finished(&tx, &Tx::transactionFinished);
        QSignalSpy errors(&tx, &Tx::serialError);
        // Created after openOn, so the single change counted below is the closing.
        QSignalSpy state(&tx, &Tx::serialStateChanged);
        for (const char* r : {"A\r", "B\r", "C\r"})
            QVERIFY(tx.sendRequest(r, terminated(5000)) != 0);
        // invokeMethod called from the object's own thread runs the slot directly, so its effects
        // are visible on the next line. It finds the slot by name, which must therefore stay
        // invokable as onErrorOccurred(int).
        QVERIFY(QMetaObject::invokeMethod(&tx, "onErrorOccurred", Q_ARG(int, int(QSerialPort::ResourceError))));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("资源错误（USB转串口可能被拔出）"));
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first().at(0).toBool(), false);
        QVERIFY(!tx.isOpen());
        QCOMPARE(finished.count(), 3);
        for (const auto& args : finished) {
            const auto reply = args.at(1).value<Tx::Reply>();
            QVERIFY(!reply.ok);
            // The loss of the device is not flagged as an abort, so a caller can tell it from a
            // request that was cancelled.
            QVERIFY(!reply.aborted);
            QCOMPARE(reply.error, QStringLiteral("串口硬件已断开：资源错误（USB转串口可能被拔出）"));
        }
        QCOMPARE(tx.pendingCount(), 0);
    }

    void nonFatalErrorLeavesPortAlone()
    {
        LaserSourcePeer peer;
        Tx tx;
        QVERIFY(openOn(tx, peer));
        QSignalSpy errors(&tx, &Tx::serialError);
        QSignalSpy state(&tx, &Tx::serialStateChanged);
        QVERIFY(QMetaObject::invokeMethod(&tx, "onErrorOccurred", Q_ARG(int, 8)));
        // Code 0 is QSerialPort::NoError and must not be reported, so the two calls give one
        // signal. Code 8 is reported but leaves the port open.
        QVERIFY(QMetaObject::invokeMethod(&tx, "onErrorOccurred", Q_ARG(int, 0)));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("串口错误：8"));
        QCOMPARE(state.count(), 0);
        QVERIFY(tx.isOpen());
    }

    // A pseudo-terminal whose master closes mid-request fails the port's
    // reads: the device is gone, so the running request ends at once with the
    // disconnect (not by its time limit) and so does everything queued.
    void vanishedPeerEndsTheRequestAtOnce()
    {
        // Held by pointer so that a second peer can take its place while tx stays the same object.
        auto peer = std::make_unique<LaserSourcePeer>();
        peer->setSilent(true);
        Tx tx;
        QVERIFY(openOn(tx, *peer));
        QSignalSpy finished(&tx, &Tx::transactionFinished);
        QSignalSpy errors(&tx, &Tx::serialError);
        QSignalSpy state(&tx, &Tx::serialStateChanged);
        for (const char* r : {"A\r", "B\r", "C\r"})
            QVERIFY(tx.sendRequest(r, terminated(30000)) != 0);
        // One command has arrived, so A is running and B and C are still queued when the line is
        // cut.
        QTRY_COMPARE(peer->received().size(), 1);
        peer->vanish();
        // Well inside the 30 s limit the requests would otherwise wait out.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
        for (const auto& args : finished) {
            const auto reply = args.at(1).value<Tx::Reply>();
            QVERIFY(!reply.ok);
            QVERIFY(!reply.timedOut);
            QCOMPARE(reply.error, QStringLiteral("串口硬件已断开：读错误"));
        }
        QVERIFY(!tx.isOpen());
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first().at(0).toBool(), false);
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("读错误"));
        // A port left listening to its dead line would flood this signal.
        QVERIFY2(errors.count() < 10, qPrintable(QString::number(errors.count())));
        QVERIFY(!errors.wait(300));

        // Closing and opening a fresh source works again.
        tx.close();
        // The silent mode set above belongs to the old peer and goes with it.
        peer = std::make_unique<LaserSourcePeer>();
        peer->setReply("Q", "ok\r");
        QVERIFY(openOn(tx, *peer));
        const Tx::Reply reply = exchange(tx, "Q\r", terminated());
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.data, QByteArray("ok\r"));
    }

    void blockingFromWorkerThread()
    {
        LaserSourcePeer peer;
        peer.setReply("Q", "42\r");
        Tx tx;
        QVERIFY(openOn(tx, peer));
        // transaction() blocks its caller until the reply is in, while the port needs the event
        // loop of the thread that owns tx. Called from that thread it would wait for itself, so it
        // has to fail at once.
        const Tx::Reply own = tx.transaction("Q\r", terminated());
        QVERIFY(!own.ok);
        QCOMPARE(own.error, QStringLiteral("同步 transaction() 不能在本对象所属线程调用"));

        Tx::Reply reply;
        std::atomic<bool> done{false};
        QThread* worker = QThread::create([&] {
            reply = tx.transaction("Q\r", terminated());
            done = true;
        });
        worker->start();
        // The macro keeps this thread's event loop running, which the worker's request depends on.
        // A bare worker->wait() at this point would block both threads.
        QTRY_VERIFY(done.load());
        worker->wait();
        delete worker;
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.data, QByteArray("42\r"));
    }

    // Bytes nobody asked for are dropped as they come in, not hoarded until
    // the next transaction starts.
    void chatterBetweenTransactionsIsDropped()
    {
        LaserSourcePeer peer;
        peer.setReply("Q", "ok\r");
        Tx tx;
        QVERIFY(openOn(tx, peer));
        // Relies on the port being a QObject child of tx; it gives the test a view of the read
        // buffer.
        auto* port = tx.findChild<QSerialPort*>();
        QVERIFY(port);
        std::atomic<bool> sent{false};
        // 200000 bytes are more than a pseudo-terminal buffers, so the write can block until tx
        // reads. It needs its own thread, because tx reads while this thread runs its event loop.
        std::thread device([&] {
            sent = peer.sendUnasked(QByteArray(200000, 'n'));
        });
        QTRY_VERIFY_WITH_TIMEOUT(sent.load(), 10000);
        device.join();
        // An empty buffer with no request pending shows that the bytes were taken and thrown away.
        // The exchange after it shows that none of them reach the next reply.
        QTRY_COMPARE(port->bytesAvailable(), qint64(0));
        const Tx::Reply reply = exchange(tx, "Q\r", terminated());
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.data, QByteArray("ok\r"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortTransaction)
#include "tst_serialporttransaction.moc"
