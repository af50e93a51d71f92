/*
 * Runs a TcpWorker against a TestCardPeer on the loopback address and checks what it writes, how
 * it reads status records and how it counts jobs. Tests that need a link call connectWorker, which
 * builds both ends on the test thread; the peer's public fields then decide what the card answers,
 * and clockMs stands in for the worker's clock so that timeouts need no real waiting. queueJob
 * feeds the mark queue. As everything runs through one event loop, results are polled with waits
 * that keep that loop turning, and cleanup drops both ends before the next test.
 */
#include "common/testcardpeer.h"
#include "controller/tcpworker.h"
#include "settings/appsettings.h"

#include <QFile>
#include <QSettings>

#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Value initialisation zeroes the whole packet first, so data beyond the first eight bytes stays 0
// and packet(C_VECTOR) carries task number 0. The number is stored in host byte order.
mc_inp_t packet(quint16 cmd, quint64 taskNo = 0)
{
    mc_inp_t p{};
    p.cmd = cmd;
    p.cdn = 4;
    std::memcpy(p.data, &taskNo, sizeof taskNo);
    return p;
}

// The offset counts from the start of the packet, not from its data field, and offset + 4 must
// stay within the packet. memcpy allows offsets that are not aligned for a quint32.
quint32 u32At(const mc_inp_t& p, int offset)
{
    quint32 v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + offset, sizeof v);
    return v;
}

// Queues one job the way a builder does: head, n vectors, end.
void queueJob(TcpWorker& w, quint64 taskNo, int vectors)
{
    // Head and end carry the same task number while the vectors between them carry 0. queueJob(w,
    // 1, 10) queues 12 packets.
    w.enqueueMark(packet(C_BATCH_HEAD, taskNo));
    for (int i = 0; i < vectors; ++i)
        w.enqueueMark(packet(C_VECTOR));
    w.enqueueMark(packet(C_MARK_END, taskNo));
    // Set last, so the flag is not up before the end packet it speaks of is in the queue.
    w.endQueued = true;
}

} // namespace

// Qt Test runs the private slots as tests; a slot with the suffix _data supplies the rows for the
// test of the same name, and cleanup runs after each row as well.
class TstTcpWorker : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCardPeer> peer;
    std::unique_ptr<TcpWorker> worker;
    // Time in milliseconds as the worker sees it. It stands at 0 until a test moves it, so a slow
    // machine cannot trigger a timeout by itself.
    std::atomic<qint64> clockMs{0};

    // A worker on the test thread, connected to a fresh peer.
    bool connectWorker(bool answering = true)
    {
        peer = std::make_unique<TestCardPeer>();
        peer->answering = answering;
        worker = std::make_unique<TcpWorker>();
        // Installed ahead of doStartWorker and doConnect, so that no time is taken from another
        // clock before the test's own is in place.
        worker->setClock([this] { return clockMs.load(); });
        worker->doStartWorker();
        worker->doConnect(QStringLiteral("127.0.0.1"), peer->port());
        // Waits for both ends, as the worker reaching state 2 (connected) and the peer holding its
        // client need not happen in the same turn of the event loop. Gives false after 5 seconds.
        return QTest::qWaitFor([this] { return worker->connectionState.load() == 2 && peer->hasClient(); }, 5000);
    }

    // Lets the peer answer a few more status requests.
    bool waitReplies(int n)
    {
        // The target is counted from the requests seen at the call: with 7 so far, waitReplies(3)
        // returns at 10. Requests count even when the peer leaves them unanswered, so this also
        // serves tests with answering off.
        const qint64 target = peer->statusRequests + n;
        return QTest::qWaitFor([&] { return peer->statusRequests >= target; }, 5000);
    }

private slots:
    // The worker goes first, while the peer it is connected to still exists. The clock returns to
    // 0 once no worker is left to read it.
    void cleanup()
    {
        worker.reset();
        peer.reset();
        clockMs = 0;
    }

    void connectSendsLaserModeThenStatusRequests()
    {
        QVERIFY(connectWorker());
        // Five packets are the laser configuration and at least four status requests, enough to
        // show that nothing else is sent while the queues are empty.
        QTRY_VERIFY(peer->packets.size() >= 5);
        const mc_inp_t first = peer->packets.first();
        QCOMPARE(first.cmd, C_SET_P_LASER_CFG);
        // Offset 8 is counted from the packet's first byte, whereas data[4] below counts from the
        // start of the data field.
        QCOMPARE(u32At(first, 8), 0xA5A5A5A5u);
        QCOMPARE(first.data[4], quint8(1));
        for (int i = 1; i < peer->packets.size(); ++i)
            QCOMPARE(peer->packets[i].cmd, C_GET_STATUS);
        // cardFreeNodes means something only after an accepted status has set freeNodesKnown, so
        // the wait has to come before the comparison.
        QTRY_VERIFY(worker->freeNodesKnown.load());
        QCOMPARE(worker->cardFreeNodes.load(), peer->freeNodes);
    }

    void connectWhileConnectedIsRefused()
    {
        QVERIFY(connectWorker());
        // The spies are attached after the first connection is up, so its own log lines and state
        // changes are not counted.
        QSignalSpy log(worker.get(), &TcpWorker::logMessage);
        QSignalSpy states(worker.get(), &TcpWorker::connectionStateChanged);
        const qint64 sent = worker->bytesWritten.load();
        worker->doConnect(QStringLiteral("127.0.0.1"), peer->port());
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.first().first().toString(), QStringLiteral("[TCP] 拒绝：已连接或连接中"));
        QVERIFY(states.isEmpty());
        // Status polling may raise the byte count, so equality is not asked for; a drop would mean
        // that the refused call had reset the running link's counter.
        QVERIFY(worker->bytesWritten.load() >= sent);
        QCOMPARE(worker->connectionState.load(), 2);
    }

    void realignsAfterGarbage_data()
    {
        QTest::addColumn<int>("garbage");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("3 bytes") << 3;
        QTest::newRow("200 bytes") << 200;
    }

    // Each bad record costs 497 bytes, so g stray bytes cost g records.
    void realignsAfterGarbage()
    {
        QFETCH(int, garbage);
        // With the peer silent, the bytes sent below are the only ones the worker reads, which
        // makes the exact counts possible.
        QVERIFY(connectWorker(false));
        QSignalSpy raw(worker.get(), &TcpWorker::rawStaPackReceived);
        QByteArray bytes(garbage, '\x5A');
        // With 3 stray bytes, 8 records are sent. Reads start at 0, 497 and 994 and fail, the next
        // starts at 1491 = 3 + 3 × 496, a record's first byte, and 5 good records remain.
        const int records = garbage + 5;
        for (int i = 0; i < records; ++i)
            bytes += peer->status();
        peer->send(bytes);
        // Once the last byte has been read the number of records is final, so raw can be compared
        // without a further wait.
        QTRY_COMPARE(worker->bytesRead.load(), qint64(bytes.size()));
        QCOMPARE(raw.count(), 5);
        QVERIFY(worker->freeNodesKnown.load());
    }

    // The host checks the card against the constants in its settings.
    void authenticityConstantsFromSettings()
    {
        {
            // The QSettings object lives in its own block because its destructor writes the value
            // to the file, which has to happen before resetForTest runs.
            QSettings s(AppSettings::configFilePath(), QSettings::IniFormat);
            s.setValue(QStringLiteral("network/cardAuthKey2"), QStringLiteral("0x1234"));
        }
        AppSettings::instance()->resetForTest();
        QVERIFY(connectWorker());
        QSignalSpy raw(worker.get(), &TcpWorker::rawStaPackReceived);
        QVERIFY(waitReplies(10));
        // Records must really have come in, or freeNodesKnown would be false merely for want of an
        // answer. A record that fails the check is still passed on through rawStaPackReceived.
        QTRY_VERIFY(raw.count() >= 5);
        QVERIFY(!worker->freeNodesKnown.load());
        // Removes the changed constant for the tests that follow: first the file, then the
        // instance that had taken it over.
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
    }

    // Failures count only in an unbroken row. 99 bad, 1 good and 99 bad records add up to 198
    // failures and keep the link; one more makes 100 in a row and drops it with a single error.
    void hundredInvalidStatusesInARowDisconnect()
    {
        QVERIFY(connectWorker(false));
        QSignalSpy errors(worker.get(), &TcpWorker::errorOccurred);
        QSignalSpy raw(worker.get(), &TcpWorker::rawStaPackReceived);
        // badAuth must be set before status() builds the records. raw counts failing records too,
        // so the wait ends when all n have been taken in, whatever their verdict.
        auto sendStatuses = [&](int n, bool bad) {
            peer->badAuth = bad;
            QByteArray b;
            for (int i = 0; i < n; ++i)
                b += peer->status();
            const int before = raw.count();
            peer->send(b);
            return QTest::qWaitFor([&] { return raw.count() == before + n; }, 5000);
        };
        QVERIFY(sendStatuses(99, true));
        QVERIFY(sendStatuses(1, false));
        QVERIFY(sendStatuses(99, true));
        QCOMPARE(worker->connectionState.load(), 2);
        QVERIFY(errors.isEmpty());
        QVERIFY(sendStatuses(1, true));
        QCOMPARE(worker->connectionState.load(), 0);
        QCOMPARE(errors.count(), 1);
    }

    void lowFreeNodesLetOnlyTheBatchHeadOut_data()
    {
        QTest::addColumn<int>("freeNodes");
        // The boundary belongs to the held-back side: at exactly 50000 free nodes the job's
        // remaining packets still wait.
        QTest::newRow("reserve exactly") << 50000;
        QTest::newRow("below reserve") << 1000;
        QTest::newRow("none") << 0;
    }

    // 102 packets are queued, the head, 100 vectors and the end, and packetsSent must stay at 1.
    void lowFreeNodesLetOnlyTheBatchHeadOut()
    {
        QFETCH(int, freeNodes);
        QVERIFY(connectWorker());
        peer->freeNodes = freeNodes;
        // The worker has to know the low figure before the job is queued, or it would still send
        // by the earlier, larger one.
        QTRY_COMPARE(worker->cardFreeNodes.load(), freeNodes);
        queueJob(*worker, 0, 100);
        QTRY_COMPARE(worker->packetsSent.load(), qint64(1));
        // Ten more status requests give the held packets every chance to go out, so an unchanged
        // count means held back and not merely late.
        QVERIFY(waitReplies(10));
        QCOMPARE(worker->packetsSent.load(), qint64(1));
        const QList<mc_inp_t> cmds = peer->commands();
        // commands() leaves out the status requests: index 0 is the configuration sent on
        // connecting, index 1 the batch head.
        QCOMPARE(cmds.size(), 2);
        QCOMPARE(cmds[1].cmd, C_BATCH_HEAD);
    }

    void silentCardTimesOutOnce()
    {
        QVERIFY(connectWorker(false));
        QSignalSpy errors(worker.get(), &TcpWorker::errorOccurred);
        QSignalSpy states(worker.get(), &TcpWorker::connectionStateChanged);
        QTRY_VERIFY(peer->statusRequests >= 2); // the silence window has started
        // One millisecond short of the limit the link must hold, although no answer has ever come;
        // at 5000 it drops.
        clockMs = 4999;
        QVERIFY(waitReplies(3));
        QCOMPARE(worker->connectionState.load(), 2);
        clockMs = 5000;
        QTRY_COMPARE(worker->connectionState.load(), 0);
        // Another jump past the limit must not raise a second error for a link that is already
        // down.
        clockMs = 20000;
        QTest::qWait(50);
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().contains(QStringLiteral("链路超时")));
    }

    void brokenCardTimesOutLikeASilentOne_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("badAuth");
        QTest::newRow("random bytes") << int(TestCardPeer::Answer::RandomBytes) << false;
        QTest::newRow("failing record") << int(TestCardPeer::Answer::Record) << true;
        QTest::newRow("half records") << int(TestCardPeer::Answer::HalfRecord) << false;
    }

    // Bytes keep arriving, but none of them is a valid status: the link is
    // timed from the last valid one and dies as a silent card's does. A
    // reconnect to a sound card then works.
    void brokenCardTimesOutLikeASilentOne()
    {
        QFETCH(int, answer);
        QFETCH(bool, badAuth);
        QVERIFY(connectWorker());
        QTRY_VERIFY(worker->freeNodesKnown.load()); // a valid record at clock 0
        QSignalSpy errors(worker.get(), &TcpWorker::errorOccurred);
        peer->answer = TestCardPeer::Answer(answer);
        peer->badAuth = badAuth;
        // The clock moves on only once broken bytes have arrived at the
        // previous time, so they would have restarted the timeout each time.
        const auto advanceTo = [&](qint64 t) {
            clockMs = t;
            const qint64 read = worker->bytesRead.load();
            // A lost link also ends the wait, because in the step to 5000 the worker may
            // disconnect before any more bytes are read.
            return QTest::qWaitFor(
                [&] { return worker->bytesRead.load() > read || worker->connectionState.load() != 2; }, 5000);
        };
        // The valid record came at 0, so 4000 is within the limit. Had broken bytes restarted the
        // timing, 5000 would be only 1000 ms after the last of them and the link would survive.
        for (qint64 t = 1000; t <= 4000; t += 1000) {
            QVERIFY(advanceTo(t));
            QCOMPARE(worker->connectionState.load(), 2);
        }
        QVERIFY(advanceTo(5000));
        QTRY_COMPARE(worker->connectionState.load(), 0);
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.first().first().toString().contains(QStringLiteral("链路超时")),
                 qPrintable(errors.first().first().toString()));

        peer->answer = TestCardPeer::Answer::Record;
        peer->badAuth = false;
        // The same worker reconnects with the clock still at 5000. If the new link were timed from
        // the old record at 0, it would be over the limit at once.
        worker->doConnect(QStringLiteral("127.0.0.1"), peer->port());
        QTRY_COMPARE(worker->connectionState.load(), 2);
        QTRY_VERIFY(worker->freeNodesKnown.load());
    }

    void clearQueuesKeepsUrgentAndLogsOutsideTheLock()
    {
        // This worker is never connected, so nothing drains its queues and the counts depend on
        // the calls below alone.
        TcpWorker w;
        w.enqueueUrgent(packet(C_STOP));
        w.enqueueUrgent(packet(C_SET_LASER_CFG));
        for (int i = 0; i < 5; ++i)
            w.enqueueMark(packet(C_VECTOR));
        QList<qint64> seen;
        // A log receiver that reads the queue would hang if the lock were held.
        connect(&w, &TcpWorker::logMessage, &w, [&] { seen.append(w.pendingPackets()); }, Qt::DirectConnection);
        w.clearQueues();
        // Seven packets were queued. Both log lines read 2, so both were emitted after the five
        // mark packets had gone.
        QCOMPARE(seen, (QList<qint64>{2, 2}));
        QCOMPARE(w.pendingPackets(), qint64(2));
        QCOMPARE(w.urgentQueue.front().cmd, C_STOP);
    }

    void clearedUrgentPacketsStillReachTheCard()
    {
        // The peer never answers, so the free nodes stay unknown. Urgent packets go out regardless
        // of that.
        QVERIFY(connectWorker(false));
        worker->enqueueUrgent(packet(C_STOP));
        worker->enqueueMark(packet(C_BATCH_HEAD));
        worker->clearQueues();
        worker->flushTxBuffer();
        QTRY_VERIFY(!peer->commands().isEmpty() && peer->commands().last().cmd == C_STOP);
        QCOMPARE(worker->pendingPackets(), qint64(0));
    }

    void queuesRefuseWhenFull()
    {
        TcpWorker w;
        for (int i = 0; i < TcpWorker::kUrgentQueueCapacity; ++i)
            QVERIFY(w.enqueueUrgent(packet(C_SET_OUTPUT)));
        QVERIFY(!w.enqueueUrgent(packet(C_STOP)));
        const std::vector<mc_inp_t> half(size_t(TcpWorker::kNormalQueueCapacity / 2), packet(C_VECTOR));
        QVERIFY(w.enqueueMarkPackets(half.data(), qsizetype(half.size())));
        // One packet more than the room left: the block is refused as a whole and none of it is
        // taken, as the unchanged room on the next line shows.
        QVERIFY(!w.enqueueMarkPackets(half.data(), qsizetype(half.size()) + 1));
        QCOMPARE(w.normalQueueRoom(), TcpWorker::kNormalQueueCapacity / 2);
        QVERIFY(w.enqueueMarkPackets(half.data(), qsizetype(half.size())));
        QVERIFY(!w.enqueueMark(packet(C_VECTOR)));
        QCOMPARE(w.pendingPackets(), TcpWorker::kNormalQueueCapacity + TcpWorker::kUrgentQueueCapacity);
    }

    // The card still reports the previous job's end while the next one has
    // not run: only an end report armed by this job finishes it.
    void backToBackJobsConfirmedAfterTheirOwnEnd()
    {
        QVERIFY(connectWorker());
        QSignalSpy finished(worker.get(), &TcpWorker::markingFinished);
        QTRY_VERIFY(worker->freeNodesKnown.load());

        // 150000 lies above the 50000 at which packets are held back, so the job is written in
        // full, and below the 200000 that stand for an empty buffer here.
        peer->freeNodes = 150000;
        peer->curCmd = C_VECTOR; // job 1 running
        queueJob(*worker, 1, 10);
        // batchesDone counts jobs whose end packet has been written, which says nothing about the
        // card having run them; finished must still be 0 three answers later.
        QTRY_COMPARE(worker->batchesDone.load(), qint64(1));
        QVERIFY(waitReplies(3));
        QCOMPARE(finished.count(), 0);
        peer->curCmd = C_MARK_END;
        peer->freeNodes = 200000;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(worker->batchesConfirmed.load(), qint64(1));
        QCOMPARE(worker->executedTaskNo.load(), quint64(1));

        // Job 2 is written while the card still shows job 1's end.
        peer->freeNodes = 150000;
        queueJob(*worker, 2, 10);
        QTRY_COMPARE(worker->batchesDone.load(), qint64(2));
        // The card shows C_MARK_END throughout, but 150000 free nodes mean that its buffer is in
        // use, so ten such answers must leave job 2 open.
        QVERIFY(waitReplies(10));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(worker->executedTaskNo.load(), quint64(1));
        QVERIFY(worker->batchOpen.load());

        // A status with another command shows the card at work on job 2; the next C_MARK_END is
        // then a new one and counts for it.
        peer->curCmd = C_VECTOR;
        QVERIFY(waitReplies(3));
        QCOMPARE(finished.count(), 1);
        peer->curCmd = C_MARK_END;
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(worker->batchesStarted.load(), qint64(2));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(2));
        QCOMPARE(worker->executedTaskNo.load(), quint64(2));
        QCOMPARE(worker->dispatchedTaskNo.load(), quint64(2));
        QVERIFY(!worker->batchOpen.load());
    }

    // A job that ran entirely between two polls: the card never showed it
    // running, but its buffer is back to idle after the end was written.
    void shortJobBetweenPollsStillEnds()
    {
        QVERIFY(connectWorker());
        // The reported command stays the same during the whole test, so the end can only be told
        // from the free nodes, which keep the peer's starting value.
        peer->curCmd = C_MARK_END;
        QSignalSpy finished(worker.get(), &TcpWorker::markingFinished);
        QTRY_VERIFY(worker->freeNodesKnown.load());
        queueJob(*worker, 7, 3);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(worker->executedTaskNo.load(), quint64(7));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(1));
    }

    void uncountedJobsLeaveTheCounters_data()
    {
        QTest::addColumn<quint64>("taskNo");
        QTest::addColumn<bool>("testFrame");
        QTest::addColumn<bool>("preview");
        QTest::newRow("task 0") << quint64(0) << false << false;
        QTest::newRow("test frame") << quint64(5) << true << false;
        QTest::newRow("preview") << quint64(5) << false << true;
    }

    // Such jobs still report markingFinished, but no batch is opened for them and no counter
    // moves, even where the task number is 5.
    void uncountedJobsLeaveTheCounters()
    {
        QFETCH(quint64, taskNo);
        QFETCH(bool, testFrame);
        QFETCH(bool, preview);
        QVERIFY(connectWorker());
        peer->curCmd = C_MARK_END;
        QSignalSpy finished(worker.get(), &TcpWorker::markingFinished);
        QTRY_VERIFY(worker->freeNodesKnown.load());
        // Both flags are set before the job is queued, so they already hold when its head goes
        // out.
        worker->testFrameRun = testFrame;
        worker->previewRun = preview;
        queueJob(*worker, taskNo, 3);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(worker->batchesStarted.load(), qint64(0));
        QCOMPARE(worker->batchesDone.load(), qint64(0));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(0));
        QCOMPARE(worker->executedTaskNo.load(), quint64(0));
        QVERIFY(!worker->batchOpen.load());
        // A disconnect counts an open batch as aborted, so 0 afterwards confirms that none had
        // been opened.
        worker->doDisconnect();
        QCOMPARE(worker->batchesAborted.load(), qint64(0));
    }

    void abortAndDisconnectCountOpenBatches()
    {
        QVERIFY(connectWorker());
        peer->freeNodes = 150000;
        peer->curCmd = C_VECTOR;
        QTRY_VERIFY(worker->freeNodesKnown.load());
        queueJob(*worker, 3, 3);
        QTRY_VERIFY(worker->batchOpen.load());
        peer->freeNodes = 149000; // the job still in the card's buffer
        worker->doAbortMark();
        // Counted once the card has answered the request sent with the stop.
        QTRY_COMPARE(worker->batchesAborted.load(), qint64(1));
        QTRY_VERIFY(!peer->commands().isEmpty() && peer->commands().last().cmd == C_STOP);

        queueJob(*worker, 4, 3);
        QTRY_VERIFY(worker->batchOpen.load());
        peer.reset(); // the card goes away
        QTRY_COMPARE(worker->connectionState.load(), 0);
        // One abort came from the stop, the second from the link lost with job 4 open.
        QCOMPARE(worker->batchesAborted.load(), qint64(2));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(0));
    }

    // An abort of a job whose end had gone out is judged from what the card
    // protocol says of its status only: the end reported means the end
    // ran; the job's packets still in the card's buffer when it was asked
    // right ahead of the stop mean it did not; anything else cannot tell,
    // and the job stays unsettled (its numbers kept). The stop word itself
    // says nothing: a card may report it after every stop.
    void abortJudgedFromTheDocumentedFields_data()
    {
        QTest::addColumn<quint16>("curCmd");
        QTest::addColumn<qint32>("freeNodes");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("job still in the buffer") << quint16(C_STOP) << 150000 << QStringLiteral("stopped");
        // Measured against 200000, 199998 leaves two packets: the end and at least one vector
        // before it, so the job did not finish. 199999 leaves one, which may be the end alone, and
        // the vectors may all have run.
        QTest::newRow("two packets of it left") << quint16(C_VECTOR) << 199998 << QStringLiteral("stopped");
        QTest::newRow("only its end left") << quint16(C_STOP) << 199999 << QStringLiteral("unknown");
        QTest::newRow("buffer drained, the stop reported") << quint16(C_STOP) << 200000 << QStringLiteral("unknown");
        QTest::newRow("end reported") << quint16(C_MARK_END) << 200000 << QStringLiteral("ran");
    }

    void abortJudgedFromTheDocumentedFields()
    {
        QFETCH(quint16, curCmd);
        QFETCH(qint32, freeNodes);
        QFETCH(QString, verdict);
        QVERIFY(connectWorker());
        QTRY_VERIFY(worker->freeNodesKnown.load());
        QSignalSpy told(worker.get(), &TcpWorker::abortVerdictReached);
        peer->freeNodes = 150000;
        peer->curCmd = C_VECTOR; // job 9 running
        queueJob(*worker, 9, 3);
        QTRY_COMPARE(worker->batchesDone.load(), qint64(1));
        QVERIFY(waitReplies(3));
        // What the card says when asked ahead of the stop and behind it.
        peer->curCmd = curCmd;
        peer->freeNodes = freeNodes;
        worker->doAbortMark();
        // The abort returns before the card has answered, and until then task 9 is kept as
        // unsettled.
        QVERIFY(worker->abortVerdictPending.load());
        QCOMPARE(worker->unsettledTaskNo.load(), quint64(9));
        QTRY_VERIFY(!worker->abortVerdictPending.load());
        QCOMPARE(told.count(), 1);
        // "ran" gives executed 9, confirmed 1 and aborted 0. "stopped" gives executed 0 and
        // aborted 1. "unknown" counts like "stopped" but leaves 9 in unsettledTaskNo.
        QCOMPARE(worker->executedTaskNo.load(), verdict == QLatin1String("ran") ? quint64(9) : quint64(0));
        QCOMPARE(worker->unsettledTaskNo.load(), verdict == QLatin1String("unknown") ? quint64(9) : quint64(0));
        QCOMPARE(worker->batchesConfirmed.load(), qint64(verdict == QLatin1String("ran") ? 1 : 0));
        QCOMPARE(worker->batchesAborted.load(), qint64(verdict == QLatin1String("ran") ? 0 : 1));
    }

    void flushFromAnotherThreadRunsOnTheWorkersThread()
    {
        QVERIFY(connectWorker());
        QTRY_VERIFY(worker->freeNodesKnown.load());
        peer->answering = false; // only the posted flush can write now
        QVERIFY(waitReplies(2));
        worker->enqueueUrgent(packet(C_SET_OUTPUT));
        std::unique_ptr<QThread> t(QThread::create([this] { worker->flushTxBuffer(); }));
        t->start();
        // This blocks the thread the worker lives on, so the flush call must only post its work
        // and return. A call waiting for the worker would run into the 5 seconds.
        QVERIFY(t->wait(5000));
        QTRY_VERIFY(!peer->commands().isEmpty() && peer->commands().last().cmd == C_SET_OUTPUT);
    }
};

QTEST_MAIN(TstTcpWorker)
#include "tst_tcpworker.moc"
