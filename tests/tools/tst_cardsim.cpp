#include "cardpeer.h"
#include "cardsimthread.h"
#include "common/cardsimrecords.h"
#include "controller/cardauth.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <limits>
#include <memory>

using namespace CardPeerTest;
using CardSimRecords::readJsonLines;

// The card simulator on its own thread, driven over loopback by packets the
// test builds itself.
class TestCardSim : public QObject
{
    Q_OBJECT

private slots:
    void statusReplyCarriesOnlyTheCardFields();
    void statusReplyReportsCardState();
    void curCmdIsEndUntilTheNextJobStarts();
    void stopReportsWhetherItStoppedAJob_data();
    void stopReportsWhetherItStoppedAJob();
    void urgentCommandsOvertakeTheBuffer();
    void outputPortsBecomeBits_data();
    void outputPortsBecomeBits();
    void delayHoldsTheBufferUntilStop();
    void delayEnds();
    void endAndStopPackets_data();
    void endAndStopPackets();
    void setRateHoldsPackets();
    void fullBufferStopsReading();
    void faultNoAnswer();
    void faultRepliesLate();
    void faultGarbageBeforeRecord_data();
    void faultGarbageBeforeRecord();
    void faultBadAuthentication();
    void faultStopReading();
    void faultReadingOffNearTheEnd();
    void faultDropAfterPackets();
    void faultInputsAtGivenTimes();
    void newConnectionTakesOver();
    void jobIsRecorded();
    void abortedJobIsRecorded();
    void guideLaserIsRecordedAsMark();
    void garbagePacketsLoseNothing();

private:
    struct Rig
    {
        std::unique_ptr<CardSimThread> sim;
        CardPeer peer;
        CardSimulator* card() const { return sim->simulator(); }
    };
    static CardSimConfig fastConfig()
    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = 0;
        return c;
    }
    static CardSimConfig recordingInto(const QString& dir)
    {
        CardSimConfig c = fastConfig();
        c.recordDir = dir;
        return c;
    }
    // Starts a simulator and connects the peer to it.
    static bool start(Rig& rig, const CardSimConfig& config = fastConfig())
    {
        rig.sim = std::make_unique<CardSimThread>(config);
        return rig.sim->start() && rig.peer.connectTo(rig.sim->port());
    }
};

namespace {

bool bytesZeroOutside(const StaPack_t& s)
{
    // Every byte that is not a named field must be 0.
    auto zero = [](const quint8* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0)
                return false;
        return true;
    };
    return zero(s.reserved0, sizeof s.reserved0) && zero(s.reserved1, sizeof s.reserved1)
        && zero(s.reserved2, sizeof s.reserved2) && zero(s.reserved3, sizeof s.reserved3)
        && zero(s.reserved4, sizeof s.reserved4) && zero(s.reserved5, sizeof s.reserved5)
        && zero(s.reserved6, sizeof s.reserved6) && zero(s.reserved7, sizeof s.reserved7)
        && zero(s.reserved8, sizeof s.reserved8) && zero(s.reserved9, sizeof s.reserved9);
}

QVector<mc_inp_t> straightMark(int steps, float y, quint16 daY)
{
    QVector<mc_inp_t> v;
    for (int i = 1; i <= steps; ++i)
        v << vector(0.01f * float(i), y, quint16(32768 + 7 * i), daY, true);
    return v;
}

} // namespace

void TestCardSim::statusReplyCarriesOnlyTheCardFields()
{
    Rig rig;
    QVERIFY(start(rig));

    StaPack_t first;
    StaPack_t second;
    QVERIFY(rig.peer.status(&first));
    QVERIFY(rig.peer.status(&second));
    for (const StaPack_t* s : {&first, &second}) {
        QCOMPARE(s->head, StaPack_t::kHead);
        QCOMPARE(s->tail, StaPack_t::kTail);
        QVERIFY(CardAuth::blockIsValid(s->authBlock));
        QCOMPARE(s->freeNodes, 200000);
        QCOMPARE(s->curCmd, quint16(0));
        QCOMPARE(s->outputPorts, quint16(0));
        QCOMPARE(s->inputPorts, 0u);
        QCOMPARE(s->galvoPosX, 32768);
        QCOMPARE(s->galvoPosY, 32768);
        QCOMPARE(s->laserType, quint16(0));
        QCOMPARE(s->laserInputPort, quint8(0));
        QVERIFY(bytesZeroOutside(*s));
    }
    // The free words change from reply to reply.
    QVERIFY(std::memcmp(first.authBlock, second.authBlock, sizeof first.authBlock) != 0);
}

void TestCardSim::statusReplyReportsCardState()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({laserType(9), axisMove(2, 12.5f, 100.0f), axisMove(7, 3.0f, 100.0f),
                   axisMove(1, 4.0f, 0.0f)});
    // Inputs above line 23 do not exist.
    rig.card()->setInputPorts(0xFF000005u);
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.laserType == 9 && r.inputPorts == 5; }, &s));
    QCOMPARE(s.axisPos[2], 12.5f);
    QCOMPARE(s.axisPos[1], 0.0f); // refused: speed 0
    QCOMPARE(s.curCmd, C_AXIS_MOVE);
    QVERIFY(bytesZeroOutside(s));
}

void TestCardSim::curCmdIsEndUntilTheNextJobStarts()
{
    Rig rig;
    QVERIFY(start(rig));

    QVector<mc_inp_t> job{packet(C_MARK_START), batchHead(5)};
    job << straightMark(50, 0, 32768) << endPacket(C_MARK_END, false);
    rig.peer.send(job);
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes == 200000 && r.curCmd == C_MARK_END; }, &s));
    // Still the end, poll after poll, while nothing new runs.
    QVERIFY(rig.peer.status(&s));
    QCOMPARE(s.curCmd, C_MARK_END);

    rig.peer.send(packet(C_MARK_START));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_MARK_START; }));
    rig.peer.send(batchHead(6));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_BATCH_HEAD; }));
}

// What the status asked right behind a stop reports: a stop with nothing
// left to stop leaves the end reported, unless the card is one that
// reports every stop.
void TestCardSim::stopReportsWhetherItStoppedAJob_data()
{
    QTest::addColumn<bool>("stopWord");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("reported");
    QTest::newRow("job ran whole") << false << false << int(C_MARK_END);
    QTest::newRow("job still running") << false << true << int(C_STOP);
    QTest::newRow("job ran whole, card reporting every stop") << true << false << int(C_STOP);
    QTest::newRow("job still running, card reporting every stop") << true << true << int(C_STOP);
}

void TestCardSim::stopReportsWhetherItStoppedAJob()
{
    QFETCH(bool, stopWord);
    QFETCH(bool, held);
    QFETCH(int, reported);
    Rig rig;
    QVERIFY(start(rig));
    rig.card()->setStopReportedAfterEveryStop(stopWord);

    QVector<mc_inp_t> job{packet(C_MARK_START), batchHead(5)};
    job << straightMark(50, 0, 32768);
    if (held)
        job << waitInput(3, true);
    job << endPacket(C_MARK_END, false);
    rig.peer.send(job);
    if (held)
        QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_WAIT_INPUT; }));
    else
        QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes == 200000 && r.curCmd == C_MARK_END; }));
    rig.peer.send(packet(C_STOP));
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes == 200000 && r.curCmd != C_WAIT_INPUT; }, &s));
    QCOMPARE(int(s.curCmd), reported);
    QVERIFY(rig.peer.status(&s));
    QCOMPARE(int(s.curCmd), reported);
    QCOMPARE(rig.card()->counters().jobsEnded, 1);
}

void TestCardSim::urgentCommandsOvertakeTheBuffer()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({waitInput(2, true), output(C_SET_OUTPUT_INBUF, 1, true), output(C_SET_OUTPUT, 3, true)});
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == (1u << 3); }, &s));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_WAIT_INPUT; }, &s));
    // The buffered output waits behind the wait for input.
    QCOMPARE(s.outputPorts, quint16(1u << 3));
    QCOMPARE(s.freeNodes, 200000 - 1);

    rig.card()->setInputPorts(1u << 2);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == ((1u << 1) | (1u << 3)); }, &s));
    QCOMPARE(s.freeNodes, 200000);
    QCOMPARE(s.curCmd, C_SET_OUTPUT_INBUF);
}

void TestCardSim::outputPortsBecomeBits_data()
{
    QTest::addColumn<int>("cmd");
    QTest::newRow("at once") << int(C_SET_OUTPUT);
    QTest::newRow("buffered") << int(C_SET_OUTPUT_INBUF);
}

void TestCardSim::outputPortsBecomeBits()
{
    QFETCH(int, cmd);
    Rig rig;
    QVERIFY(start(rig));

    const quint16 c = quint16(cmd);
    rig.peer.send({output(c, 0, true), output(c, 5, true), output(c, 14, true, 40), output(c, 16, true)});
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == 0x4021; }));
    rig.peer.send(output(c, 5, false));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == 0x4001; }));
}

void TestCardSim::delayHoldsTheBufferUntilStop()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({batchHead(1), delay(600000), output(C_SET_OUTPUT_INBUF, 2, true)});
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_DELAY; }, &s));
    QCOMPARE(s.outputPorts, quint16(0));
    QCOMPARE(s.freeNodes, 200000 - 1);

    rig.peer.send(packet(C_STOP));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_STOP; }, &s));
    QCOMPARE(s.freeNodes, 200000);
    QCOMPARE(s.outputPorts, quint16(0)); // discarded with the buffer
    QCOMPARE(rig.card()->counters().jobsEnded, 1);
}

void TestCardSim::delayEnds()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({delay(20), output(C_SET_OUTPUT_INBUF, 2, true)});
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == (1u << 2); }));
}

void TestCardSim::endAndStopPackets_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<bool>("withPark");
    QTest::addColumn<int>("expectX");
    QTest::addColumn<int>("expectY");
    QTest::newRow("end parks") << int(C_MARK_END) << true << 1000 << 2000;
    QTest::newRow("end without park block stays") << int(C_MARK_END) << false << 40000 << 41000;
    QTest::newRow("buffered stop parks") << int(STOP_INBUF) << true << 1000 << 2000;
}

void TestCardSim::endAndStopPackets()
{
    QFETCH(int, cmd);
    QFETCH(bool, withPark);
    QFETCH(int, expectX);
    QFETCH(int, expectY);
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({batchHead(3), vector(5, 6, 40000, 41000, false),
                   endPacket(quint16(cmd), withPark, 1000, 2000, 13.107f)});
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([cmd](const StaPack_t& r) { return r.curCmd == cmd; }, &s));
    QCOMPARE(s.galvoPosX, expectX);
    QCOMPARE(s.galvoPosY, expectY);
    QCOMPARE(s.freeNodes, 200000);
    QCOMPARE(rig.card()->counters().jobsEnded, 1);
}

void TestCardSim::setRateHoldsPackets()
{
    Rig rig;
    CardSimConfig config = fastConfig();
    config.packetsPerSecond = 10;
    QVERIFY(start(rig, config));

    QVector<mc_inp_t> job{batchHead(0)};
    job << straightMark(2000, 0, 32768);
    rig.peer.send(job);
    StaPack_t s;
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes < 200000; }, &s));
    // Ten packets a second: most of the job is still waiting.
    QVERIFY2(s.freeNodes <= 200000 - 1000, qPrintable(QString::number(s.freeNodes)));

    rig.card()->setPacketsPerSecond(0);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes == 200000; }));
    QCOMPARE(rig.card()->counters().packetsExecuted, 2001);
}

void TestCardSim::fullBufferStopsReading()
{
    Rig rig;
    CardSimConfig config = fastConfig();
    config.bufferNodes = 100;
    QVERIFY(start(rig, config));

    // The wait holds the buffer; 150 packets do not fit behind it.
    QVector<mc_inp_t> job{waitInput(0, true)};
    job << straightMark(150, 0, 32768) << packet(C_GET_STATUS);
    rig.peer.send(job);
    QTRY_VERIFY(rig.card()->counters().readingPaused && rig.card()->counters().packetsReceived == 101);
    CardSimulator::Counters c = rig.card()->counters();
    QCOMPARE(c.bufferedPackets, 100);
    QCOMPARE(c.packetsReceived, 101);
    QCOMPARE(c.statusReplies, 0); // the request waits unread behind the job

    rig.card()->setInputPorts(1);
    StaPack_t s;
    QVERIFY(rig.peer.readStatus(&s)); // the request queued behind the job
    QCOMPARE(s.head, StaPack_t::kHead);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.freeNodes == 100; }));
    c = rig.card()->counters();
    QCOMPARE(c.packetsExecuted, 151);
    QVERIFY(!c.readingPaused);
}

void TestCardSim::faultNoAnswer()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.card()->setAnswering(false);
    rig.peer.send(packet(C_GET_STATUS));
    QTRY_COMPARE(rig.card()->counters().packetsReceived, 1);
    rig.card()->setAnswering(true);
    StaPack_t s;
    QVERIFY(rig.peer.status(&s));
    QCOMPARE(rig.card()->counters().packetsReceived, 2);
    QCOMPARE(rig.card()->counters().statusReplies, 1);
    QCOMPARE(rig.peer.socket.bytesAvailable(), 0);
}

// Late replies come in order, each telling the card as it was when its
// request was read.
void TestCardSim::faultRepliesLate()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.card()->setReplyDelay(2000);
    rig.peer.send({axisMove(2, 1.0f, 100.0f), packet(C_GET_STATUS), axisMove(2, 2.0f, 100.0f), packet(C_GET_STATUS)});
    QTRY_COMPARE(rig.card()->counters().statusReplies, 2);
    QCOMPARE(rig.peer.socket.bytesAvailable(), 0);
    StaPack_t first;
    StaPack_t second;
    QVERIFY(rig.peer.readStatus(&first));
    QVERIFY(rig.peer.readStatus(&second));
    QCOMPARE(first.axisPos[2], 1.0f);
    QCOMPARE(second.axisPos[2], 2.0f);
    rig.card()->setReplyDelay(0);
    StaPack_t now;
    QVERIFY(rig.peer.status(&now));
    QCOMPARE(now.axisPos[2], 2.0f);
}

void TestCardSim::faultGarbageBeforeRecord_data()
{
    QTest::addColumn<bool>("onConnect");
    QTest::addColumn<int>("bytes");
    QTest::newRow("next record") << false << 10;
    QTest::newRow("first record of a connection") << true << 497;
}

void TestCardSim::faultGarbageBeforeRecord()
{
    QFETCH(bool, onConnect);
    QFETCH(int, bytes);
    Rig rig;
    rig.sim = std::make_unique<CardSimThread>(fastConfig());
    QVERIFY(rig.sim->start());
    if (onConnect)
        rig.card()->setGarbageOnConnect(bytes);
    QVERIFY(rig.peer.connectTo(rig.sim->port()));
    if (!onConnect) {
        StaPack_t clean;
        QVERIFY(rig.peer.status(&clean));
        rig.card()->injectGarbage(bytes);
    }

    rig.peer.send(packet(C_GET_STATUS));
    QByteArray raw;
    QVERIFY(rig.peer.readExactly(bytes + int(sizeof(StaPack_t)), &raw));
    StaPack_t s;
    std::memcpy(&s, raw.constData() + bytes, sizeof s);
    QCOMPARE(s.head, StaPack_t::kHead);
    QCOMPARE(s.tail, StaPack_t::kTail);
    QVERIFY(CardAuth::blockIsValid(s.authBlock));
    quint32 headAtStart;
    std::memcpy(&headAtStart, raw.constData(), sizeof headAtStart);
    QVERIFY(headAtStart != StaPack_t::kHead);
    // Only once.
    QVERIFY(rig.peer.status(&s));
    QCOMPARE(s.head, StaPack_t::kHead);
}

void TestCardSim::faultBadAuthentication()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.card()->setBadAuthentication(true);
    StaPack_t s;
    QVERIFY(rig.peer.status(&s));
    QCOMPARE(s.head, StaPack_t::kHead);
    QCOMPARE(s.tail, StaPack_t::kTail);
    QVERIFY(!CardAuth::blockIsValid(s.authBlock));
    rig.card()->setBadAuthentication(false);
    QVERIFY(rig.peer.status(&s));
    QVERIFY(CardAuth::blockIsValid(s.authBlock));
}

void TestCardSim::faultStopReading()
{
    Rig rig;
    QVERIFY(start(rig));

    StaPack_t s;
    QVERIFY(rig.peer.status(&s));
    rig.card()->setReading(false);
    QTRY_VERIFY(!rig.card()->counters().reading);
    rig.peer.send({packet(C_GET_STATUS), output(C_SET_OUTPUT, 4, true)});
    QTest::qWait(50); // give a reading card the chance to answer
    QCOMPARE(rig.card()->counters().packetsReceived, 1);
    QCOMPARE(rig.peer.socket.bytesAvailable(), 0);

    rig.card()->setReading(true);
    QVERIFY(rig.peer.readStatus(&s));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == (1u << 4); }));
}

// Reading goes off with the end still to run, a few packets ahead of it,
// whatever the host's speed: the end runs, what the host sends next waits.
void TestCardSim::faultReadingOffNearTheEnd()
{
    CardSimConfig config = fastConfig();
    config.packetsPerSecond = 2000;
    Rig rig;
    QVERIFY(start(rig, config));

    QVector<mc_inp_t> job{packet(C_MARK_START), batchHead(7)};
    job << straightMark(400, 0, 32768) << packet(C_MARK_END);
    rig.card()->setReadingOffNearTheEnd(20);
    rig.peer.send(job);
    // Far from the end the card still reads and answers.
    StaPack_t s;
    QVERIFY(rig.peer.status(&s));
    QVERIFY(rig.card()->counters().reading);
    QTRY_VERIFY(!rig.card()->counters().reading);
    const CardSimulator::Counters off = rig.card()->counters();
    QVERIFY(off.bufferedPackets <= 21);
    rig.peer.send({packet(C_GET_STATUS), output(C_SET_OUTPUT, 4, true)});
    QTRY_COMPARE(rig.card()->counters().jobsEnded, 1);
    QCOMPARE(rig.card()->counters().packetsReceived, off.packetsReceived);
    QCOMPARE(rig.peer.socket.bytesAvailable(), 0);

    rig.card()->setReading(true);
    QVERIFY(rig.peer.readStatus(&s));
    QCOMPARE(s.curCmd, quint16(C_MARK_END));
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.outputPorts == (1u << 4); }));
}

void TestCardSim::faultDropAfterPackets()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.card()->setDropAfter(3);
    // Status requests do not count.
    rig.peer.send({output(C_SET_OUTPUT, 0, true), packet(C_GET_STATUS), output(C_SET_OUTPUT, 1, true)});
    StaPack_t s;
    QVERIFY(rig.peer.readStatus(&s));
    QCOMPARE(rig.peer.socket.state(), QAbstractSocket::ConnectedState);
    rig.peer.send(output(C_SET_OUTPUT, 2, true));
    QVERIFY(rig.peer.socket.state() == QAbstractSocket::UnconnectedState
            || rig.peer.socket.waitForDisconnected(CardPeer::kTimeoutMs));

    // Each connection gets the same count; the card's outputs stay.
    CardPeer again;
    QVERIFY(again.connectTo(rig.sim->port()));
    again.send(output(C_SET_OUTPUT, 2, false));
    QVERIFY(again.waitStatus([](const StaPack_t& r) { return r.outputPorts == 0x3; }));
    QCOMPARE(rig.card()->counters().connections, 2);
}

void TestCardSim::faultInputsAtGivenTimes()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.card()->setInputPorts(0x5);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.inputPorts == 0x5; }));
    rig.card()->setInputPorts(0x9, 30);
    rig.card()->setInputPorts(0x800000, 60);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.inputPorts == 0x800000; }));
}

void TestCardSim::newConnectionTakesOver()
{
    Rig rig;
    QVERIFY(start(rig));

    rig.peer.send({batchHead(8), waitInput(0, true)});
    QTRY_COMPARE(rig.card()->counters().packetsReceived, 2);
    CardPeer second;
    QVERIFY(second.connectTo(rig.sim->port()));
    StaPack_t s;
    QVERIFY(second.waitStatus([](const StaPack_t& r) { return r.freeNodes == 200000; }, &s));
    QVERIFY(rig.peer.socket.state() == QAbstractSocket::UnconnectedState
            || rig.peer.socket.waitForDisconnected(CardPeer::kTimeoutMs));
    QCOMPARE(rig.card()->counters().jobsEnded, 1); // the old link's job ended with it
}

void TestCardSim::jobIsRecorded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    QVERIFY(start(rig, recordingInto(dir.filePath(QStringLiteral("jobs")))));

    QVector<mc_inp_t> job{packet(C_MARK_START), batchHead(42)};
    // A jump of 4 steps, a straight mark of 100 steps, a corner, 50 steps up.
    for (int i = 1; i <= 4; ++i)
        job << vector(0, 0.25f * float(i), 32768, quint16(32768 + 160 * i), false);
    job << vector(0, 1, 32768, 33408, true, 100); // the corner's dwell
    for (int i = 1; i <= 100; ++i)
        job << vector(0.01f * float(i), 1, quint16(32768 + 6 * i), 33408, true);
    for (int i = 1; i <= 50; ++i)
        job << vector(1, 1 + 0.02f * float(i), 33368, quint16(33408 + 13 * i), true);
    job << vector(0, 0, 33368, 34058, false, 500); // end dwell: no move
    job << endPacket(C_MARK_END, true, 32768, 32768, 13.107f);
    rig.peer.send(job);
    QTRY_COMPARE(rig.card()->counters().jobsEnded, 1);

    const QString base = dir.filePath(QStringLiteral("jobs/job-000001-task-42"));
    const QList<QJsonObject> lines = readJsonLines(base + QStringLiteral(".jsonl"));
    QCOMPARE(lines.size(), 1 + 4);
    QCOMPARE(lines[0].value("type").toString(), QStringLiteral("job"));
    QCOMPARE(lines[0].value("task").toInt(), 42);
    QCOMPARE(lines[0].value("end").toString(), QStringLiteral("done"));
    QCOMPARE(lines[0].value("packets").toInt(), 4 + 1 + 100 + 50 + 1);
    QCOMPARE(lines[0].value("truncated").toBool(), false);

    struct Expect { const char* type; int packets; double x1, y1; int daX1, daY1; };
    // The first jump step starts where the card was at power-on (no
    // millimetres known), so it stands alone; the mark at the jump's end
    // point (its on delay) opens the mark run.
    const Expect expect[] = {
        {"jump", 1, 0, 0.25, 32768, 32928},
        {"jump", 3, 0, 1, 32768, 33408},
        {"mark", 101, 1, 1, 33368, 33408},
        {"mark", 51, 1, 2, 33368, 34058}, // 50 steps and the end dwell
    };
    for (int i = 0; i < 4; ++i) {
        const QJsonObject o = lines[i + 1];
        QCOMPARE(o.value("type").toString(), QString::fromLatin1(expect[i].type));
        QCOMPARE(o.value("packets").toInt(), expect[i].packets);
        QCOMPARE(o.value("to").toArray().at(0).toDouble(), expect[i].x1);
        QCOMPARE(o.value("to").toArray().at(1).toDouble(), expect[i].y1);
        QCOMPARE(o.value("daTo").toArray().at(0).toInt(), expect[i].daX1);
        QCOMPARE(o.value("daTo").toArray().at(1).toInt(), expect[i].daY1);
    }
    QVERIFY(lines[1].value("from").isNull());
    QCOMPARE(lines[3].value("from").toArray().at(1).toDouble(), 1.0);

    QFile svg(base + QStringLiteral(".svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QString marks;
    QString jumps;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("path")) {
            const QString id = xml.attributes().value("id").toString();
            (id == QLatin1String("marks") ? marks : jumps) = xml.attributes().value("d").toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(marks.count(QLatin1Char('M')), 1); // one connected polyline
    QCOMPARE(marks.count(QLatin1Char('L')), 2);
    QCOMPARE(jumps.count(QLatin1Char('L')), 1);
}

void TestCardSim::abortedJobIsRecorded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    QVERIFY(start(rig, recordingInto(dir.path())));

    QVector<mc_inp_t> job{batchHead(9)};
    job << straightMark(10, 0, 32768) << waitInput(3, true) << straightMark(10, 5, 40000);
    rig.peer.send(job);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.curCmd == C_WAIT_INPUT; }));
    rig.peer.send(packet(C_STOP));
    QTRY_COMPARE(rig.card()->counters().jobsEnded, 1);
    const QList<QJsonObject> lines = readJsonLines(dir.filePath(QStringLiteral("job-000001-task-9.jsonl")));
    QCOMPARE(lines.size(), 1 + 2); // the first step from the power-on place stands alone
    QCOMPARE(lines[0].value("end").toString(), QStringLiteral("aborted"));
    QCOMPARE(lines[0].value("packets").toInt(), 10);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("job-000001-task-9.svg"))));
}

void TestCardSim::guideLaserIsRecordedAsMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    QVERIFY(start(rig, recordingInto(dir.path())));

    // A red-light preview: laser off, guide laser on.
    QVector<mc_inp_t> job{batchHead(0), vector(0, 0, 32768, 32768, false)};
    for (int i = 1; i <= 20; ++i) {
        mc_inp_t p = vector(0.01f * float(i), 0, quint16(32768 + 7 * i), 32768, false);
        mc_laser_op_t op;
        std::memcpy(&op, reinterpret_cast<const char*>(&p) + 28, sizeof op);
        op.Q_sw = 0;
        op.laser_online_sw = 0;
        op.red_guide_sw = 1;
        put<mc_laser_op_t>(p, 28, op);
        job << p;
    }
    job << endPacket(C_MARK_END, false);
    rig.peer.send(job);
    QTRY_COMPARE(rig.card()->counters().jobsEnded, qint64(1));
    const QList<QJsonObject> lines = readJsonLines(dir.filePath(QStringLiteral("job-000001-task-0.jsonl")));
    // The first step leaves the power-on place, whose millimetres the card
    // does not know: a segment of its own.
    QCOMPARE(lines.size(), 1 + 2);
    QCOMPARE(lines[1].value("type").toString(), QStringLiteral("mark"));
    QCOMPARE(lines[2].value("type").toString(), QStringLiteral("mark"));
    QCOMPARE(lines[2].value("packets").toInt(), 19);
}

void TestCardSim::garbagePacketsLoseNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Rig rig;
    QVERIFY(start(rig, recordingInto(dir.path())));

    // Known and unknown command words with random payloads, including
    // vectors whose coordinates are not numbers.
    const quint16 codes[] = {C_BATCH_HEAD, C_VECTOR, C_VECTOR, C_VECTOR, C_MARK_END, STOP_INBUF,
                             C_SET_OUTPUT_INBUF, C_WAIT_INPUT, C_DELAY, C_SET_OUTPUT, C_SET_LASER_CFG,
                             C_AXIS_MOVE, C_SET_P_LASER_CFG, C_MARK_START, 0x1234, 0x7FFF, 0x4FFF};
    QRandomGenerator random(7);
    QVector<mc_inp_t> junk;
    for (int i = 0; i < 300; ++i) {
        mc_inp_t p = packet(0);
        random.fillRange(reinterpret_cast<quint32*>(&p), int(sizeof p / sizeof(quint32)));
        p.cmd = codes[random.bounded(int(std::size(codes)))];
        if (p.cmd == C_VECTOR && i % 3 == 0)
            put<float>(p, 8, std::numeric_limits<float>::quiet_NaN());
        // Waits and delays that end, so the whole stream runs.
        if (p.cmd == C_DELAY)
            put<quint32>(p, 8, random.bounded(3u));
        if (p.cmd == C_WAIT_INPUT)
            put<quint32>(p, 12, 1);
        junk << p;
    }
    junk << batchHead(1) << vector(1, 1, 100, 100, true) << endPacket(C_MARK_END, false);
    rig.card()->setInputPorts(0xFFFFFF);
    QVERIFY(rig.peer.waitStatus([](const StaPack_t& r) { return r.inputPorts == 0xFFFFFF; }));
    rig.peer.send(junk);
    const qint64 buffered = std::count_if(junk.begin(), junk.end(),
                                          [](const mc_inp_t& p) { return (p.cmd & 0xC000) == 0; });
    QTRY_COMPARE(rig.card()->counters().packetsExecuted, buffered);
    StaPack_t s;
    QVERIFY(rig.peer.status(&s));
    QVERIFY(CardAuth::blockIsValid(s.authBlock));
    QCOMPARE(s.curCmd, C_MARK_END);
    QCOMPARE(s.freeNodes, 200000);

    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            QJsonParseError error;
            QJsonDocument::fromJson(f.readLine(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(name + ": " + error.errorString()));
        }
    }
}

QTEST_GUILESS_MAIN(TestCardSim)
#include "tst_cardsim.moc"
